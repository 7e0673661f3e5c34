#pragma once

#include "platform/UnicodeString.h"

#include <QStringConverter>
#include <QStringList>

// Whole text files as the ini and XML documents read and write them.
namespace RyFile {

// The lines of the file in the encoding: a leading byte-order mark is dropped, lines end with
// CR LF, LF or CR, and a last line break adds no empty line. Throws RyFile::Exception with the
// system's message when the file cannot be read.
QStringList ReadTextLines(const UnicodeString& path, QStringConverter::Encoding encoding);

// Replaces the file by the bytes through a temporary file that takes its place only once all of
// it is written, so a failure (a full disk, a missing folder) keeps the previous file. Throws
// RyFile::Exception with the system's message.
void ReplaceFile(const UnicodeString& path, const QByteArray& bytes);

} // namespace RyFile

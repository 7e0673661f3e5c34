#include "file/TextFile.h"

#include "file/FileException.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace RyFile {

QStringList ReadTextLines(const UnicodeString& path, QStringConverter::Encoding encoding) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(file.errorString());
    QStringDecoder decoder(encoding); // drops a leading byte-order mark
    UnicodeString text = decoder.decode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void ReplaceFile(const UnicodeString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // commit() renames even when the last buffered write failed (seen with Qt 6.4 on a full
    // disk), which would put a cut file in place of the old one: flush and check first.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        file.error() != QFileDevice::NoError) {
        const UnicodeString message = file.errorString();
        file.cancelWriting();
        throw Exception(message);
    }
    if (!file.commit())
        throw Exception(file.errorString());
}

} // namespace RyFile

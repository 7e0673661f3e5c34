#pragma once

#include "platform/UnicodeString.h"

#include <cstdint>
#include <string>

// Pieces of SQL texts written straight into one UTF-8 buffer, which the writer of many
// statements keeps and reuses: no intermediate text is made per value.
namespace RyFile {

// The text as UTF-8; a lone surrogate becomes EF BF BD, as everywhere else SQL is encoded.
void AppendUtf8(std::string& sql, QStringView text);
// The same with every single quote doubled: the body of an SQL string literal.
void AppendQuotedUtf8(std::string& sql, QStringView text);
// The decimal text of the number.
void AppendNumber(std::string& sql, std::int64_t number);

} // namespace RyFile

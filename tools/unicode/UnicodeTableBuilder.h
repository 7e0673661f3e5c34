#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Derives the character tables of the Unicode SQL functions from ICU and writes them as C++ source.
// Only characters and targets that existed in Unicode 5.2 take part, so that the tables keep the
// behaviour that stored indexes and existing filters were built with, whatever ICU release runs.
namespace UnicodeTableBuilder {

// One entry per code point U+0000 to U+FFFF; an empty entry leaves the character unchanged.
using TMapping = std::vector<std::u16string>;

enum class TKind { Fold, Lower, Upper, Title, Unaccent };

TMapping Mapping(TKind kind);

// The whole generated source file, byte for byte.
std::string TablesSource();

} // namespace UnicodeTableBuilder

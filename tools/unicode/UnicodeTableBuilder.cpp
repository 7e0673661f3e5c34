/*
 * Builds, for five kinds of character mapping, one entry per code point up to U+FFFF from ICU
 * data, keeping only characters assigned by Unicode 5.2. It then packs each mapping into a
 * two-level block table and writes all the tables as C++ source text. Mapping picks an entry for
 * each character: CaseEntry gives single-unit case targets, and UnaccentEntry gives the base
 * letters from an NFKD decomposition with the marks dropped, strokes resolved to their base letter
 * and ligatures split. WriteTable shares identical blocks and stores each block's entries back to
 * back with byte offsets. TablesSource writes the arrays for each kind, then the table objects
 * that refer to them by name.
 */
#include "UnicodeTableBuilder.h"

#include <cstdio>
#include <map>
#include <regex>
#include <stdexcept>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace UnicodeTableBuilder {
namespace {

// Only the BMP is covered, so each code point and each single-unit target fits in one char16_t.
constexpr int CodeCount = 0x10000;

bool InUnicode52(UChar32 c) {
    UVersionInfo age;
    // u_charAge gives the version that first assigned c; versions 5.0 to 5.2 and anything below 5
    // are accepted.
    u_charAge(c, age);
    if (age[0] == 0 && age[1] == 0 && age[2] == 0 && age[3] == 0)
        return false; // not assigned at all
    return age[0] < 5 || (age[0] == 5 && age[1] <= 2);
}

bool IsMark(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

bool IsHangulSyllable(UChar32 c) {
    return c >= 0xAC00 && c <= 0xD7A3;
}

std::string Name(UChar32 c) {
    char buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(c, U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
    // Any ICU error yields an empty name, and none of the name patterns below match an empty name.
    return U_SUCCESS(status) ? std::string(buffer, length) : std::string();
}

UChar32 FromName(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    const UChar32 c = u_charFromName(U_UNICODE_CHAR_NAME, name.c_str(), &status);
    // Returns -1 for unknown names, characters above U+FFFF and characters newer than 5.2, so
    // callers treat such a base as absent.
    return U_SUCCESS(status) && c <= 0xFFFF && InUnicode52(c) ? c : -1;
}

// A letter named "... WITH STROKE", "... WITH DIAGONAL STROKE", "... WITH BAR" and the like has no
// decomposition, yet reads as its base letter; the base is the character named by what precedes "WITH".
UChar32 StrokeBase(UChar32 c) {
    const std::string name = Name(c);
    const std::size_t with = name.find(" WITH ");
    if (with == std::string::npos || name.find(" LETTER ") == std::string::npos)
        return -1;
    // STROKE or BAR must stand as a whole word after WITH, so "WITH DIAGONAL STROKE" matches but a
    // word such as BARRED would not.
    static const std::regex strokeOrBar("(^| )(STROKE|BAR)( |$)");
    if (!std::regex_search(name.substr(with + 6), strokeOrBar))
        return -1;
    // The text before " WITH ", for example "LATIN SMALL LETTER D" from "LATIN SMALL LETTER D WITH
    // STROKE", names the base, which must also be alphabetic.
    const UChar32 base = FromName(name.substr(0, with));
    return base >= 0 && u_isalpha(base) ? base : -1;
}

// The Latin ligatures and two-letter letters (AE, OE, OI, ...) have no decomposition either; they
// read as their two letters.
std::u16string LigatureLetters(UChar32 c) {
    static const std::regex ligature("LATIN (CAPITAL|SMALL) (LETTER|LIGATURE) ([A-Z])([A-Z])");
    std::smatch match;
    const std::string name = Name(c);
    if (!std::regex_match(name, match, ligature))
        return {};
    // regex_match needs the whole name, so exactly two capitals end it; "LATIN SMALL LIGATURE OE"
    // looks up "LATIN SMALL LETTER O" and "LATIN SMALL LETTER E". The prefix always says LETTER,
    // even for a LIGATURE name.
    const std::string prefix = "LATIN " + match[1].str() + " LETTER ";
    const UChar32 first = FromName(prefix + match[3].str());
    const UChar32 second = FromName(prefix + match[4].str());
    if (first < 0 || second < 0)
        return {};
    return {static_cast<char16_t>(first), static_cast<char16_t>(second)};
}

// The base letters of one character that is not itself a mark: its compatibility decomposition
// without marks, each letter with stroke replaced by its base and each ligature by its letters.
std::u16string BaseLetters(UChar32 c, int depth = 0) {
    // A stroke base is decomposed again, and a fifth nested level throws rather than recursing
    // further.
    if (depth > 4)
        throw std::runtime_error("unaccent derivation does not settle");
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status))
        throw std::runtime_error("ICU has no NFKD data");
    const icu::UnicodeString decomposed = nfkd->normalize(icu::UnicodeString(c), status);
    if (U_FAILURE(status))
        throw std::runtime_error("ICU failed to decompose");
    std::u16string result;
    // moveIndex32 and char32At step by whole code points, so a surrogate pair is read as one
    // character.
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 d = decomposed.char32At(i);
        if (IsMark(d))
            continue;
        if (const UChar32 base = StrokeBase(d); base >= 0) {
            result += BaseLetters(base, depth + 1);
        } else if (const std::u16string letters = LigatureLetters(d); !letters.empty()) {
            result += letters;
        } else {
            result += icu::UnicodeString(d).getTerminatedBuffer();
        }
    }
    return result;
}

std::u16string UnaccentEntry(UChar32 c) {
    // ASCII, marks and Hangul syllables get no entry; NFKD would split each Hangul syllable into
    // conjoining jamo, which are not marks.
    if (c < 0x80 || IsMark(c) || IsHangulSyllable(c))
        return {};
    const std::u16string letters = BaseLetters(c);
    // A result equal to the character itself means no change, so it is left empty. Every unit of
    // the result must also date from 5.2 or earlier.
    if (letters.empty() || letters == std::u16string(1, static_cast<char16_t>(c)))
        return {};
    for (const char16_t unit : letters)
        if (!InUnicode52(unit))
            return {};
    return letters;
}

std::u16string CaseEntry(TKind kind, UChar32 c) {
    UChar32 target = c;
    switch (kind) {
    case TKind::Fold:
        target = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        break;
    case TKind::Lower:
        target = u_tolower(c);
        break;
    case TKind::Upper:
        target = u_toupper(c);
        break;
    case TKind::Title:
        target = u_totitle(c);
        break;
    case TKind::Unaccent:
        break;
    }
    // Only simple one-to-one mappings are used; a target above U+FFFF or newer than 5.2 gives no
    // entry. TKind::Unaccent leaves target equal to c, so it yields empty.
    if (target == c || target > 0xFFFF || !InUnicode52(target))
        return {};
    return std::u16string(1, static_cast<char16_t>(target));
}

const char* KindName(TKind kind) {
    switch (kind) {
    case TKind::Fold:
        return "Fold";
    case TKind::Lower:
        return "Lower";
    case TKind::Upper:
        return "Upper";
    case TKind::Title:
        return "Title";
    case TKind::Unaccent:
        return "Unaccent";
    }
    return "";
}

// Blocks of 32 code points keep the sparse tables small; upper and title mappings cluster well
// enough for blocks of 64.
int BlockShift(TKind kind) {
    return kind == TKind::Upper || kind == TKind::Title ? 6 : 5;
}

template <typename T>
void WriteArray(std::string& out, const char* type, const std::string& name, const std::vector<T>& values) {
    out += "const " + std::string(type) + " " + name + "[" + std::to_string(values.size()) + "] = {";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += i % 12 == 0 ? "\n   " : "";
        char text[16];
        // Bytes print as two hex digits and wider values as at least four, twelve values to a
        // line.
        std::snprintf(text, sizeof text, sizeof(T) == 1 ? " 0x%02X," : " 0x%04X,",
                      static_cast<unsigned>(values[i]));
        out += text;
    }
    out += "\n};\n";
}

// BlockIndex has one entry per block of the BMP, 2048 blocks at shift 5 and 1024 at shift 6, each
// giving the number of a distinct block. Distinct blocks are numbered in order of first
// appearance, and that is also the order in which their ValueStarts and Offsets are appended.
// Offsets holds size+1 bytes per distinct block, so entry i of block b runs from
// Offsets[b*(size+1)+i] to the next offset, counted from ValueStarts[b].
void WriteTable(std::string& out, TKind kind) {
    const TMapping mapping = Mapping(kind);
    const int shift = BlockShift(kind);
    const int size = 1 << shift;
    std::vector<std::uint16_t> blockIndex;
    std::vector<std::uint8_t> offsets;
    std::vector<std::uint32_t> valueStarts;
    std::vector<std::uint16_t> values;
    std::map<std::vector<std::u16string>, std::uint16_t> known;
    for (int first = 0; first < CodeCount; first += size) {
        const std::vector<std::u16string> block(mapping.begin() + first, mapping.begin() + first + size);
        // known.size() is read before the insertion, so a new block gets the next number; for a
        // block already seen, the existing number is used.
        auto [at, added] = known.emplace(block, static_cast<std::uint16_t>(known.size()));
        blockIndex.push_back(at->second);
        if (!added)
            continue;
        valueStarts.push_back(static_cast<std::uint32_t>(values.size()));
        std::size_t offset = 0;
        for (const std::u16string& entry : block) {
            offsets.push_back(static_cast<std::uint8_t>(offset));
            // An empty entry is stored as the single unit 0xFFFF, so every entry occupies at least
            // one value.
            const std::u16string stored = entry.empty() ? std::u16string(1, u'\xFFFF') : entry;
            values.insert(values.end(), stored.begin(), stored.end());
            offset += stored.size();
            // Offsets are bytes, so the block's total, including its final offset, must stay at or
            // below 255.
            if (offset > 0xFF)
                throw std::runtime_error("a block holds more than 255 values");
        }
        offsets.push_back(static_cast<std::uint8_t>(offset));
    }
    const std::string name = KindName(kind);
    out += "\n";
    WriteArray(out, "std::uint16_t", name + "BlockIndex", blockIndex);
    WriteArray(out, "std::uint8_t", name + "Offsets", offsets);
    WriteArray(out, "std::uint32_t", name + "ValueStarts", valueStarts);
    WriteArray(out, "std::uint16_t", name + "Values", values);
}

} // namespace

TMapping Mapping(TKind kind) {
    TMapping mapping(CodeCount);
    for (UChar32 c = 0; c < CodeCount; ++c) {
        if (!InUnicode52(c))
            continue;
        // Code points not assigned by 5.2 keep an empty entry.
        mapping[c] = kind == TKind::Unaccent ? UnaccentEntry(c) : CaseEntry(kind, c);
    }
    return mapping;
}

std::string TablesSource() {
    std::string out = "// Generated by tools/unicode from ICU's character data, limited to Unicode 5.2.\n"
                      "// Rebuild with the target unicode_tables; never edit by hand.\n"
                      "// clang-format off\n"
                      "#include \"file/UnicodeTables.h\"\n"
                      "\n"
                      "namespace RyFile {\n"
                      "namespace {\n";
    // This order fixes the order of the arrays and tables in the output, so the same ICU data
    // always gives the same text.
    const TKind kinds[] = {TKind::Fold, TKind::Lower, TKind::Upper, TKind::Title, TKind::Unaccent};
    for (const TKind kind : kinds)
        WriteTable(out, kind);
    out += "\n} // namespace\n\n";
    for (const TKind kind : kinds) {
        const std::string name = KindName(kind);
        out += "const TUnicodeTable Unicode" + name + "Table = {" + std::to_string(BlockShift(kind)) + ", " +
               name + "BlockIndex, " + name + "Offsets, " + name + "ValueStarts, " + name + "Values};\n";
    }
    out += "\n} // namespace RyFile\n";
    return out;
}

} // namespace UnicodeTableBuilder

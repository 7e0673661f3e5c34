/*
 * Checks the generated case and unaccent tables in RyFile against UnicodeTableBuilder, which
 * derives the expected mappings from ICU. The committed source must equal the generator output,
 * and every BMP lookup must agree with the builder's mapping. CaseMapOf routes a TKind to the
 * single-code-point case functions. UnaccentOf turns the count-and-pointer result of
 * UnicodeUnaccentLookup into a UTF-16 string, which is empty when nothing replaces the character.
 * Reference cases then pin known letters, the Unicode 5.2 cutoff, surrogate units, code points
 * beyond the BMP and UnicodeCharKey.
 */
#include "UnicodeTableBuilder.h"
#include "file/UnicodeSql.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

using UnicodeTableBuilder::TKind;

namespace {

// A missing file reads as an empty string, which the test catches with ASSERT_FALSE.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Unaccent maps to a text rather than to one code point, so it has no entry here. Its 0 is never
// compared, because the callers leave Unaccent to UnaccentOf.
std::uint32_t CaseMapOf(TKind kind, std::uint32_t code) {
    switch (kind) {
    case TKind::Fold:
        return RyFile::UnicodeFold(code);
    case TKind::Lower:
        return RyFile::UnicodeLower(code);
    case TKind::Upper:
        return RyFile::UnicodeUpper(code);
    case TKind::Title:
        return RyFile::UnicodeTitle(code);
    case TKind::Unaccent:
        break;
    }
    return 0;
}

// With count 0 the lookup must return the code itself and leave values null. Otherwise values
// holds count units, and the return value is the first of them.
std::u16string UnaccentOf(std::uint32_t code) {
    int count = -1;
    const std::uint16_t* values = nullptr;
    const std::uint32_t first = RyFile::UnicodeUnaccentLookup(code, &count, &values);
    if (count == 0) {
        EXPECT_EQ(first, code);
        EXPECT_EQ(values, nullptr);
        return {};
    }
    EXPECT_EQ(first, values[0]);
    return std::u16string(values, values + count);
}

} // namespace

// The committed tables are exactly what the generator makes of ICU's data today.
TEST(UnicodeTables, CommittedSourceIsTheGeneratorOutput) {
    const std::string committed = ReadText(TARVEX_SOURCE_DIR "/src/file/UnicodeTables.cpp");
    ASSERT_FALSE(committed.empty());
    // Comparing the two sources as one bool keeps a failure from printing both files.
    EXPECT_TRUE(committed == UnicodeTableBuilder::TablesSource())
        << "src/file/UnicodeTables.cpp differs from the generator output; rebuild the target unicode_tables";
}

// Every lookup through the block storage gives ICU's mapping, filtered to Unicode 5.2.
TEST(UnicodeTables, LookupsGiveTheIcuMappingOfEveryBmpCharacter) {
    for (const TKind kind : {TKind::Fold, TKind::Lower, TKind::Upper, TKind::Title}) {
        const UnicodeTableBuilder::TMapping mapping = UnicodeTableBuilder::Mapping(kind);
        int mismatches = 0;
        for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
            // An empty builder entry means the character maps to itself. The case functions give
            // one code point, so only the first unit counts.
            const std::uint32_t expected = mapping[c].empty() ? c : mapping[c][0];
            // Only the first four mismatches are reported, while all of them are counted.
            if (CaseMapOf(kind, c) != expected && ++mismatches < 5)
                ADD_FAILURE() << "kind " << static_cast<int>(kind) << " code " << std::hex << c;
        }
        EXPECT_EQ(mismatches, 0);
    }
    const UnicodeTableBuilder::TMapping unaccent = UnicodeTableBuilder::Mapping(TKind::Unaccent);
    int mismatches = 0;
    for (std::uint32_t c = 0; c <= 0xFFFF; ++c)
        if (UnaccentOf(c) != unaccent[c] && ++mismatches < 5)
            ADD_FAILURE() << "unaccent code " << std::hex << c;
    EXPECT_EQ(mismatches, 0);
}

TEST(UnicodeTables, CaseMapsOfTheReferenceCharacters) {
    struct Case {
        TKind kind;
        std::uint32_t code;
        std::uint32_t expected;
    };
    // Fold pairs case variants such as ς with σ, or the Kelvin sign with k, but leaves İ alone,
    // which lower turns into i. Title maps ǆ, Ǆ and ǅ all to ǅ.
    for (const Case& c :
         {Case{TKind::Fold, 0x03C2, 0x03C3}, Case{TKind::Fold, 0x212A, 0x006B},
          Case{TKind::Fold, 0x1E9E, 0x00DF}, Case{TKind::Fold, 0x0130, 0x0130},
          Case{TKind::Fold, 0x0041, 0x0061}, Case{TKind::Fold, 0x00C9, 0x00E9},
          Case{TKind::Lower, 0x0130, 0x0069}, Case{TKind::Lower, 0x00C9, 0x00E9},
          Case{TKind::Upper, 0x00DF, 0x00DF}, Case{TKind::Upper, 0x00E9, 0x00C9},
          Case{TKind::Upper, 0x01C6, 0x01C4}, Case{TKind::Title, 0x0061, 0x0041},
          Case{TKind::Title, 0x01C4, 0x01C5}, Case{TKind::Title, 0x01C5, 0x01C5},
          Case{TKind::Title, 0x01C6, 0x01C5},
          // Letters that gained case mappings after Unicode 5.2 keep the 5.2 behaviour.
          Case{TKind::Upper, 0x10D0, 0x10D0}, Case{TKind::Lower, 0x13A0, 0x13A0},
          Case{TKind::Upper, 0x0265, 0x0265},
          // Surrogate units have no mapping, so paired characters beyond U+FFFF pass the case maps.
          Case{TKind::Upper, 0xD801, 0xD801}, Case{TKind::Fold, 0xDC28, 0xDC28}}) {
        EXPECT_EQ(CaseMapOf(c.kind, c.code), c.expected)
            << "kind " << static_cast<int>(c.kind) << " code " << std::hex << c.code;
    }
}

// A lookup by the low 16 bits alone would turn U+10041 into U+10061; beyond the tables nothing maps.
TEST(UnicodeTables, CaseMapsLeaveCharactersBeyondTheBmpUnchanged) {
    for (const std::uint32_t code : {0x10041u, 0x10428u, 0x1D538u, 0x10FFFFu}) {
        EXPECT_EQ(RyFile::UnicodeFold(code), code);
        EXPECT_EQ(RyFile::UnicodeLower(code), code);
        EXPECT_EQ(RyFile::UnicodeUpper(code), code);
        EXPECT_EQ(RyFile::UnicodeTitle(code), code);
        EXPECT_EQ(UnaccentOf(code), u"");
        // With nothing to fold or unaccent, the key is the code point itself.
        EXPECT_EQ(RyFile::UnicodeCharKey(code), code);
    }
}

TEST(UnicodeTables, UnaccentOfTheReferenceCharacters) {
    struct Case {
        std::uint32_t code;
        std::u16string expected; // empty: not replaced
    };
    // A replacement may be one character or several: ligatures split, full-width and circled forms
    // become ASCII, and no-break and ideographic spaces become a plain space.
    for (const Case& c :
         {Case{0x00E9, u"e"}, Case{0x00C5, u"A"}, Case{0x00D8, u"O"}, Case{0x0110, u"D"}, Case{0x0141, u"L"},
          Case{0x00C6, u"AE"}, Case{0x0152, u"OE"}, Case{0x01C5, u"Dz"}, Case{0xFB01, u"fi"},
          Case{0x2122, u"TM"}, Case{0x00BC, u"1\u20444"}, Case{0x00BD, u"1\u20442"}, Case{0x00A0, u" "},
          Case{0x3000, u" "}, Case{0xFF21, u"A"}, Case{0x2460, u"1"}, Case{0x03AC, u"\u03B1"},
          Case{0x01FF, u"o"},
          Case{0xFDFA, u"\u0635\u0644\u0649 \u0627\u0644\u0644\u0647 \u0639\u0644\u064A\u0647 "
                       u"\u0648\u0633\u0644\u0645"},
          // Not replaced: ASCII, combining marks, Hangul syllables, typographic quotes and dashes, sharp s.
          Case{0x0041, u""}, Case{0x0301, u""}, Case{0xAC00, u""}, Case{0xD7A3, u""}, Case{0x2018, u""},
          Case{0x201C, u""}, Case{0x2013, u""}, Case{0x2014, u""}, Case{0x00DF, u""}}) {
        EXPECT_TRUE(UnaccentOf(c.code) == c.expected) << std::hex << c.code;
    }
    int count = 0;
    // With a null values pointer only the count is asked for. 18 is the unit count of the expected
    // text above: 3 + 1 + 4 + 1 + 4 + 1 + 4.
    RyFile::UnicodeUnaccentLookup(0xFDFA, &count, nullptr);
    EXPECT_EQ(count, 18);
}

TEST(UnicodeTables, CharacterKeyFoldsCaseAndAccents) {
    // The key of É, é, E, e and Ế is e, so both case and accents are dropped.
    for (const std::uint32_t code : {0x00C9u, 0x00E9u, 0x0045u, 0x0065u, 0x1EBEu})
        EXPECT_EQ(RyFile::UnicodeCharKey(code), 0x0065u) << std::hex << code;
    EXPECT_EQ(RyFile::UnicodeCharKey(0x00C6), 0x0061u); // only the first letter of AE
    // ß has no unaccent replacement, so it keeps its own key.
    EXPECT_EQ(RyFile::UnicodeCharKey(0x00DF), 0x00DFu);
    EXPECT_EQ(RyFile::UnicodeCharKey(0x212A), 0x006Bu);
}

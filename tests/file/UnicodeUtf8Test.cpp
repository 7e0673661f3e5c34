/*
 * Checks the byte-level UTF-8 helpers directly. Utf8ReadChar decodes one code point and sets where
 * the next one starts, stopping at an end pointer or, when given nullptr, at a zero byte.
 * Utf8CharCount counts characters up to a byte limit, or up to a zero byte when the limit is -1.
 * UnicodePatternCompare matches using the wildcards and folding that its TUnicodePattern names.
 * Overlong forms, surrogates, U+FFFE, U+FFFF and values past U+10FFFF read as U+FFFD over their
 * whole length. A bad lead byte reads as U+FFFD of one byte, and a stray continuation byte reads
 * as its own value.
 */
#include "file/UnicodeSql.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(UnicodeUtf8, ReadCharDecodesAndReplacesMalformedForms) {
    struct Case {
        std::string bytes;
        std::uint32_t code;
        std::size_t length;
    };
    for (const Case& c : {Case{"A", 0x41, 1}, Case{"\xC3\xA9", 0xE9, 2}, Case{"\xE2\x82\xAC", 0x20AC, 3},
                          Case{"\xF0\x9D\x94\xB8", 0x1D538, 4}, Case{"\x80", 0x80, 1},
                          Case{"\xBF\xBF", 0xBF, 1}, Case{"\xC0\x80", 0xFFFD, 2}, Case{"\xC1\xBF", 0xFFFD, 2},
                          Case{"\xED\xA0\x80", 0xFFFD, 3}, Case{"\xEF\xBF\xBE", 0xFFFD, 3},
                          Case{"\xEF\xBF\xBF", 0xFFFD, 3}, Case{"\xF4\x90\x80\x80", 0xFFFD, 4},
                          Case{"\xC3"
                               "A",
                               0xFFFD, 1},
                          Case{"\xE9"
                               "A",
                               0xFFFD, 1},
                          Case{"\xFF", 0xFFFD, 1}}) {
        const auto* text = reinterpret_cast<const unsigned char*>(c.bytes.data());
        const unsigned char* next = nullptr;
        EXPECT_EQ(RyFile::Utf8ReadChar(text, text + c.bytes.size(), &next), c.code) << c.bytes;
        EXPECT_EQ(static_cast<std::size_t>(next - text), c.length) << c.bytes;
        // Zero-terminated, the terminator ends a sequence the same way.
        EXPECT_EQ(RyFile::Utf8ReadChar(text, nullptr, &next), c.code) << c.bytes;
    }
}

// Continuation bytes are taken for as long as they come: the code only wraps in 32 bits and ends
// as U+FFFD, never as an overflow or a value beyond Unicode.
TEST(UnicodeUtf8, DecodingOfEndlessContinuationRunsDoesNotOverflow) {
    // Lead bytes of every sequence length, and bytes that lead no valid sequence, each swallow all
    // 40 continuation bytes as one character.
    for (const unsigned char lead : {0xC2, 0xE1, 0xF1, 0xF9, 0xFD, 0xFE}) {
        std::string bytes(1, static_cast<char>(lead));
        bytes += std::string(40, '\xBF');
        const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
        const unsigned char* next = nullptr;
        EXPECT_EQ(RyFile::Utf8ReadChar(text, text + bytes.size(), &next), 0xFFFDu) << int(lead);
        EXPECT_EQ(next, text + bytes.size());
        EXPECT_EQ(RyFile::Utf8CharCount(text, -1), 1);
    }
}

// Malformed text must not lead the reader past the bytes it was given.
TEST(UnicodeUtf8, ReadingStopsAtTheByteLimitOfMalformedText) {
    std::vector<unsigned char> bytes = {'a', 0xE2, 0x82};
    // With no spare capacity, the byte after the last one lies outside the vector, so an overrun
    // would read beyond it.
    bytes.shrink_to_fit();
    const unsigned char* end = bytes.data() + bytes.size();
    const unsigned char* next = nullptr;
    EXPECT_EQ(RyFile::Utf8ReadChar(bytes.data() + 1, end, &next), 0x82u);
    EXPECT_EQ(next, end);
    EXPECT_EQ(RyFile::Utf8CharCount(bytes.data(), 3), 2);
    // A limit that ends inside the sequence starting at the second byte still counts that
    // character, so the count stays 2.
    EXPECT_EQ(RyFile::Utf8CharCount(bytes.data(), 2), 2);
    EXPECT_EQ(RyFile::Utf8CharCount(bytes.data(), 0), 0);
}

TEST(UnicodeUtf8, CharCountStopsAtZeroOrTheLimit) {
    struct Case {
        const char* text;
        int limit;
        int count;
    };
    // The limit counts bytes, and a character whose first byte lies within it counts in full: €
    // with limit 1 counts 1.
    for (const Case& c : {Case{"", -1, 0}, Case{"abc", -1, 3}, Case{"é", -1, 1}, Case{"éé", -1, 2},
                          Case{"a\xC3\xA9"
                               "b",
                               2, 2},
                          Case{"\x80\x80", -1, 2}, Case{"€", 1, 1}, Case{"ab", 1, 1}})
        EXPECT_EQ(RyFile::Utf8CharCount(reinterpret_cast<const unsigned char*>(c.text), c.limit), c.count)
            << c.text;
}

TEST(UnicodeUtf8, PatternCompareWithoutFolding) {
    // exact uses * and ? without folding, while folded uses % and _ with folding, so A%C matches
    // abc only under folded.
    const RyFile::TUnicodePattern exact = {'*', '?', false};
    const RyFile::TUnicodePattern folded = {'%', '_', true};
    const auto match = [](const char* pattern, const char* text, const RyFile::TUnicodePattern& description,
                          std::uint32_t escape = 0) {
        return RyFile::UnicodePatternCompare(reinterpret_cast<const unsigned char*>(pattern),
                                             reinterpret_cast<const unsigned char*>(text), description,
                                             escape);
    };
    EXPECT_EQ(match("a*c", "abc", exact), 1);
    EXPECT_EQ(match("A*C", "abc", exact), 0);
    EXPECT_EQ(match("a?c", "abc", exact), 1);
    EXPECT_EQ(match("a%c", "abc", exact), 0);
    EXPECT_EQ(match("A%C", "abc", folded), 1);
    EXPECT_EQ(match("a\\%", "a%", folded, '\\'), 1);
    EXPECT_EQ(match("a\\%", "ab", folded, '\\'), 0);
}

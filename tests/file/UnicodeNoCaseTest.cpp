#include "QtPrinters.h"
#include "UnicodeSqlTestDb.h"
#include "UnicodeTableBuilder.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using UnicodeTableBuilder::TKind;

namespace {

std::u32string Decode(const std::string& text) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end)
        out += static_cast<char32_t>(RyFile::Utf8ReadChar(p, end, &p));
    return out;
}

std::u16string Utf16(const std::string& text) {
    std::u16string out;
    for (const char32_t c : Decode(text)) {
        if (c > 0xFFFF) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// The NOCASE order worked out from ICU's mappings: the key sequences decide, then the length in
// the database's units (UTF-8 bytes or UTF-16 units).
class TReferenceOrder {
public:
    explicit TReferenceOrder(bool utf16)
        : Utf16Units(utf16), Fold(UnicodeTableBuilder::Mapping(TKind::Fold)),
          Unaccent(UnicodeTableBuilder::Mapping(TKind::Unaccent)) {}

    int Compare(const std::string& a, const std::string& b) const {
        const std::vector<char32_t> keys1 = Keys(a);
        const std::vector<char32_t> keys2 = Keys(b);
        if (keys1 != keys2)
            return keys1 < keys2 ? -1 : 1;
        const std::size_t length1 = Utf16Units ? Utf16(a).size() : a.size();
        const std::size_t length2 = Utf16Units ? Utf16(b).size() : b.size();
        return length1 < length2 ? -1 : length1 > length2 ? 1 : 0;
    }

private:
    std::vector<char32_t> Keys(const std::string& text) const {
        std::vector<char32_t> keys;
        for (const char32_t c : Decode(text)) {
            if (c > 0xFFFF) {
                keys.push_back(c);
                continue;
            }
            const char16_t first = Unaccent[c].empty() ? static_cast<char16_t>(c) : Unaccent[c][0];
            keys.push_back(Fold[first].empty() ? first : Fold[first][0]);
        }
        return keys;
    }

    bool Utf16Units;
    UnicodeTableBuilder::TMapping Fold;
    UnicodeTableBuilder::TMapping Unaccent;
};

// Every text of up to maxLength letters over a small alphabet that mixes case, accents, a
// two-letter letter, a character beyond U+FFFF and a Hangul syllable.
std::vector<std::string> AllWords(int maxLength) {
    const std::vector<std::string> alphabet = {"e", "É", "a", "B", "ǆ", Utf8(0x1D538), Utf8(0xD538)};
    std::vector<std::string> words = {""};
    std::vector<std::string> previous = {""};
    for (int length = 1; length <= maxLength; ++length) {
        std::vector<std::string> next;
        for (const std::string& word : previous)
            for (const std::string& letter : alphabet)
                next.push_back(word + letter);
        words.insert(words.end(), next.begin(), next.end());
        previous = next;
    }
    for (const char* extra : {"é", "ea", "eb", "E", "ab", "abc", "ABC", "Æther", "aether", "Straße",
                              "STRASSE", "ǅemal", "dzemal", "Łódź", "lodz", "Ø", "o"})
        words.push_back(extra);
    return words;
}

int Sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

int Compare(bool utf16, const std::string& a, const std::string& b) {
    if (!utf16)
        return Sign(RyFile::UnicodeNoCaseCompare8(static_cast<int>(a.size()), a.data(),
                                                  static_cast<int>(b.size()), b.data()));
    const std::u16string a16 = Utf16(a);
    const std::u16string b16 = Utf16(b);
    return Sign(RyFile::UnicodeNoCaseCompare16(static_cast<int>(a16.size() * 2), a16.data(),
                                               static_cast<int>(b16.size() * 2), b16.data()));
}

} // namespace

TEST(UnicodeNoCase, OrdersTheReferenceTexts) {
    struct Case {
        const char* a;
        const char* b;
        int utf8;
        int utf16;
    };
    for (const Case& c : {Case{"abc", "ABC", 0, 0}, Case{"ab", "abc", -1, -1}, Case{"e", "é", -1, 0},
                          Case{"É", "é", 0, 0}, Case{"Æ", "a", 1, 0}, Case{"ß", "ss", 1, 1},
                          Case{"", "a", -1, -1}, Case{"Ǆ", "ǅ", 0, 0}, Case{"b", "Á", 1, 1}}) {
        EXPECT_EQ(Compare(false, c.a, c.b), c.utf8) << c.a << " " << c.b;
        EXPECT_EQ(Compare(false, c.b, c.a), -c.utf8) << c.a << " " << c.b;
        EXPECT_EQ(Compare(true, c.a, c.b), c.utf16) << c.a << " " << c.b;
        EXPECT_EQ(Compare(true, c.b, c.a), -c.utf16) << c.a << " " << c.b;
    }
    const int utf8 = SQLITE_UTF8;
    EXPECT_EQ(RyFile::UnicodeNoCaseCompare(const_cast<int*>(&utf8), 1, "e", 2, "é"), -1);
}

// Stopping at the shorter byte length made "é" equal to both "ea" and "eb" although "ea" < "eb";
// SQLite's indexes need one consistent order.
TEST(UnicodeNoCase, NoCaseIsOneConsistentOrderOverTextsOfDifferentByteLengths) {
    EXPECT_EQ(Compare(false, "é", "ea"), -1);
    EXPECT_EQ(Compare(false, "ea", "eb"), -1);
    EXPECT_EQ(Compare(false, "é", "eb"), -1);
    const std::vector<std::string> words = AllWords(2);
    for (const bool utf16 : {false, true}) {
        int faults = 0;
        for (const std::string& a : words)
            for (const std::string& b : words) {
                const int ab = Compare(utf16, a, b);
                if (ab != -Compare(utf16, b, a) && ++faults < 5)
                    ADD_FAILURE() << "not antisymmetric: " << a << " " << b;
                for (const std::string& c : words) {
                    const int bc = Compare(utf16, b, c);
                    // a <= b <= c must give a <= c, and a = c only when both steps are equal.
                    if (ab <= 0 && bc <= 0 && Compare(utf16, a, c) != (ab < 0 || bc < 0 ? -1 : 0) &&
                        ++faults < 5)
                        ADD_FAILURE() << "not transitive: " << a << " " << b << " " << c;
                }
            }
        EXPECT_EQ(faults, 0) << (utf16 ? "UTF-16" : "UTF-8");
    }
}

// ORDER BY and an index over NOCASE give the order worked out from ICU, in both text encodings, and
// the index finds every row again after the file is reopened.
TEST(UnicodeNoCase, OrderByAndIndexFollowTheIcuOrder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::vector<std::string> words = AllWords(3);
    for (const bool utf16 : {false, true}) {
        const std::string path = folder.filePath(utf16 ? "utf16.db" : "utf8.db").toStdString();
        {
            TUnicodeSqlTestDb db(path);
            db.Exec(utf16 ? "PRAGMA encoding = 'UTF-16'" : "PRAGMA encoding = 'UTF-8'");
            db.Exec("CREATE TABLE T(W TEXT); CREATE INDEX I ON T(W COLLATE NOCASE);");
            db.Exec("BEGIN");
            sqlite3_stmt* insert = nullptr;
            ASSERT_EQ(
                sqlite3_prepare_v2(db.Db, "INSERT INTO T(rowid, W) VALUES (?, ?)", -1, &insert, nullptr),
                SQLITE_OK);
            // Inserted in a scrambled order, so that the index has to sort.
            for (std::size_t i = 0; i < words.size(); ++i) {
                const std::size_t at = (i * 7919) % words.size();
                sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(at + 1));
                sqlite3_bind_text(insert, 2, words[at].data(), static_cast<int>(words[at].size()),
                                  SQLITE_STATIC);
                ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
            db.Exec("COMMIT");
        }
        const TReferenceOrder reference(utf16);
        std::vector<std::string> expected = words; // rowid order, which breaks ties
        std::stable_sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
            return reference.Compare(a, b) < 0;
        });
        std::string expectedText;
        for (const std::string& word : expected)
            expectedText += word + "|";

        TUnicodeSqlTestDb db(path);
        EXPECT_EQ(db.Value("PRAGMA integrity_check"), "ok");
        const char* orders[] = {
            "SELECT group_concat(W || '|', '') FROM (SELECT W FROM T NOT INDEXED ORDER BY W "
            "COLLATE NOCASE, rowid)",
            "SELECT group_concat(W || '|', '') FROM (SELECT W FROM T INDEXED BY I ORDER BY W "
            "COLLATE NOCASE, rowid)"};
        for (const char* order : orders)
            EXPECT_EQ(db.Value(order), expectedText) << (utf16 ? "UTF-16 " : "UTF-8 ") << order;

        sqlite3_stmt* find = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.Db, "SELECT count(*) FROM T INDEXED BY I WHERE W = ? COLLATE NOCASE",
                                     -1, &find, nullptr),
                  SQLITE_OK);
        int faults = 0;
        for (const std::string& word : words) {
            const auto count = std::count_if(words.begin(), words.end(), [&](const std::string& other) {
                return reference.Compare(word, other) == 0;
            });
            sqlite3_bind_text(find, 1, word.data(), static_cast<int>(word.size()), SQLITE_STATIC);
            EXPECT_EQ(sqlite3_step(find), SQLITE_ROW);
            if (sqlite3_column_int64(find, 0) != count && ++faults < 5)
                ADD_FAILURE() << "index lookup of " << word;
            sqlite3_reset(find);
        }
        sqlite3_finalize(find);
        EXPECT_EQ(faults, 0);
    }
}

// SQLite hands the keys with their lengths, not terminated: the comparison reads nothing beyond.
TEST(UnicodeNoCase, NoCaseReadsNoFurtherThanTheKeyLengths) {
    struct Case {
        std::vector<unsigned char> key1;
        std::vector<unsigned char> key2;
        int expected;
    };
    for (const Case& c : {Case{{'a', 0xC3}, {'a'}, 1}, Case{{'a', 0xE2, 0x82}, {'A', 0xE2, 0x82}, 0},
                          Case{{0xF0, 0x9D, 0x94}, {0xF0, 0x9D, 0x94}, 0}, Case{{0xC3}, {0xC3, 0xA9}, 1},
                          Case{{'e'}, {0xC3, 0xA9}, -1}}) {
        // Heap copies of exactly the key lengths, so that a read beyond them is caught.
        std::vector<unsigned char> key1(c.key1);
        std::vector<unsigned char> key2(c.key2);
        key1.shrink_to_fit();
        key2.shrink_to_fit();
        EXPECT_EQ(Sign(RyFile::UnicodeNoCaseCompare8(static_cast<int>(key1.size()), key1.data(),
                                                     static_cast<int>(key2.size()), key2.data())),
                  c.expected);
    }
}

// The length of a UTF-16 key may end between the two units of a pair; the unit after the end is
// not part of the key.
TEST(UnicodeNoCase, NoCase16KeepsAPairCutByTheKeyLengthAsALoneUnit) {
    const char16_t cut[] = {u'X', 0xD835, 0xDD38};
    const char16_t lone[] = {u'X', 0xD835, u'a'};
    // Cut after the high surrogate, the key is a prefix of "X", U+D835, "a".
    EXPECT_EQ(Sign(RyFile::UnicodeNoCaseCompare16(4, cut, 6, lone)), -1);
    // Whole, its pair is U+1D538, above every unit of the Basic Multilingual Plane.
    EXPECT_EQ(Sign(RyFile::UnicodeNoCaseCompare16(6, cut, 6, lone)), 1);
    // An odd byte length leaves the half unit out.
    EXPECT_EQ(Sign(RyFile::UnicodeNoCaseCompare16(5, cut, 4, cut)), 0);
}

TEST(UnicodeNoCase, NoCase16ReadsKeysAtOddAddresses) {
    alignas(2) unsigned char buffer[9] = {};
    const char16_t text[] = {u'É', u'c'};
    std::memcpy(buffer + 1, text, sizeof text);
    const char16_t folded[] = {u'e', u'C'};
    EXPECT_EQ(RyFile::UnicodeNoCaseCompare16(4, buffer + 1, 4, folded), 0);
}

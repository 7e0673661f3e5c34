/*
 * Runs the Unicode SQL functions through real SQLite connections from TUnicodeSqlTestDb, which
 * calls RyFile::UnicodeSqlInit unless registerFunctions is false. Each test sends SQL and compares
 * the first value, the error text or a UTF-16 result with what it expects. The tests cover how
 * registration replaces SQLite's built-ins, what a refused registration leaves behind, and
 * automatic registration of new connections. They also cover LIKE with and without ESCAPE, its
 * NULL, error and backtracking limits, characters beyond the BMP, and fold, lower, upper, title
 * and unaccent. The last test sends every BMP unit through SQL and compares the result with the
 * UnicodeTableBuilder mapping.
 */
#include "UnicodeSqlTestDb.h"
#include "UnicodeTableBuilder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using UnicodeTableBuilder::TKind;

TEST(UnicodeSql, RegistersTheFunctionsInPlaceOfTheBuiltIns) {
    TUnicodeSqlTestDb db;
    EXPECT_EQ(db.Value("SELECT unicode_version()"), "5.2.0.15");
    // Both conversions must work outside ASCII, where É and é differ; SQLite's own lower and upper
    // leave them unchanged, as the later test that expects 0 shows.
    EXPECT_EQ(db.Value("SELECT lower('ÉCOLE') || upper('école')"), "écoleÉCOLE");
    EXPECT_EQ(db.Value("SELECT 'É' = 'é' COLLATE NOCASE"), "1");
    EXPECT_EQ(db.Value("SELECT 'ÉCOLE' LIKE 'ecole'"), "1");

    // Registering a second time on the same connection replaces the first registration.
    EXPECT_EQ(RyFile::UnicodeSqlInit(db.Db), SQLITE_OK);
    // fold exists only through registration, so a working call after the second UnicodeSqlInit
    // shows that the connection still has a usable set of functions.
    EXPECT_EQ(db.Value("SELECT fold('ÉCOLE')"), "école");
}

// SQLite refuses to replace a function (its own like included) while a statement runs: that stops
// the later functions, while the collations are registered all the same and give the result.
TEST(UnicodeSql, AFailedRegistrationStopsTheLaterFunctionsButNotTheCollations) {
    // Registration is left off so that UnicodeSqlInit can be called while a statement of this
    // connection is still running.
    TUnicodeSqlTestDb db(":memory:", false);
    db.Exec("CREATE TABLE T(C); INSERT INTO T VALUES (1), (2);");
    sqlite3_stmt* running = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.Db, "SELECT C FROM T", -1, &running, nullptr), SQLITE_OK);
    // One step leaves the statement unfinished, so it stays active across the UnicodeSqlInit call
    // below.
    ASSERT_EQ(sqlite3_step(running), SQLITE_ROW);
    EXPECT_EQ(RyFile::UnicodeSqlInit(db.Db), SQLITE_OK); // the UTF-16 NOCASE is new, so it succeeds
    sqlite3_finalize(running);

    EXPECT_EQ(db.Value("SELECT unicode_version()"), "5.2.0.15");         // before the failure
    EXPECT_EQ(db.Value("SELECT 'É' LIKE 'é' OR lower('É') = 'é'"), "0"); // SQLite's own ASCII versions
    // Comparing these UTF-8 literals under NOCASE still gives 0, the same answer as SQLite's
    // ASCII-only folding.
    EXPECT_EQ(db.Value("SELECT 'É' = 'é' COLLATE NOCASE"), "0");
    sqlite3_stmt* statement = nullptr;
    // fold comes after the refused replacement, so it was never registered, and preparing the
    // statement fails with SQLite's own error text.
    EXPECT_EQ(sqlite3_prepare_v2(db.Db, "SELECT fold('é')", -1, &statement, nullptr), SQLITE_ERROR);
    EXPECT_STREQ(sqlite3_errmsg(db.Db), "no such function: fold");
}

// Connections opened with registerFunctions false still get the functions while auto registration
// is on. The reset keeps this from reaching connections opened afterwards, including those of
// later tests.
TEST(UnicodeSql, AutoRegisterReachesEveryNewConnectionUntilReset) {
    ASSERT_EQ(RyFile::UnicodeSqlAutoRegister(), SQLITE_OK);
    {
        TUnicodeSqlTestDb db(":memory:", false);
        EXPECT_EQ(db.Value("SELECT unicode_version() || lower('É')"), "5.2.0.15é");
    }
    RyFile::UnicodeSqlAutoReset();
    TUnicodeSqlTestDb db(":memory:", false);
    EXPECT_EQ(db.Value("SELECT lower('É')"), "É");
}

TEST(UnicodeSql, LikeFoldsCaseAndAccents) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* expected;
    };
    TUnicodeSqlTestDb db;
    // Each pattern character matches exactly one text character through a key that drops case and
    // accents, and nothing expands. STRASSE fails on ß, while capital ẞ matches it. Æ and ﬁ match
    // only their first letter, so a% matches and ae% does not. ǅ cannot stand for both d and z. In
    // the last two cases $ is an ordinary character and Ñ matches n.
    for (const Case& c : {Case{"ÉCOLE", "ecole", "1"},
                          Case{"école", "ÉCOLE", "1"},
                          Case{"Straße", "STRASSE", "0"},
                          Case{"Straße", "STRAẞE", "1"},
                          Case{"Æther", "a%", "1"},
                          Case{"Æther", "ae%", "0"},
                          Case{"Łódź", "lodz", "1"},
                          Case{"Ångström", "%ANGSTROM%", "1"},
                          Case{"ǅemal", "dz%", "0"},
                          Case{"ǅemal", "d_emal", "0"},
                          Case{"ǆemal", "Ǆ%", "1"},
                          Case{"ﬁle", "f%", "1"},
                          Case{"abc", "abc", "1"},
                          Case{"abc", "ab", "0"},
                          Case{"ab", "abc", "0"},
                          Case{"abc", "a_c", "1"},
                          Case{"abc", "%c", "1"},
                          Case{"abc", "%b", "0"},
                          Case{"abc", "%b%", "1"},
                          Case{"abc", "a%%%", "1"},
                          Case{"abc", "%_%_%_%", "1"},
                          Case{"abc", "%_%_%_%_%", "0"},
                          Case{"", "%", "1"},
                          Case{"", "_", "0"},
                          Case{"a", "_", "1"},
                          Case{"a", "a%", "1"},
                          Case{"x", "%", "1"},
                          Case{"", "", "1"},
                          Case{"a", "", "0"},
                          Case{"TRACK Ñ", "%$$%", "0"},
                          Case{"track ñ", "%N", "1"}}) {
        const std::string like = std::string("'") + c.text + "' LIKE '" + c.pattern + "'";
        EXPECT_EQ(db.Value("SELECT " + like), c.expected) << like;
        // The function form takes the pattern first and the text second, the reverse of the
        // operator, and both forms must agree.
        EXPECT_EQ(db.Value(std::string("SELECT like('") + c.pattern + "', '" + c.text + "')"), c.expected)
            << like;
    }
}

TEST(UnicodeSql, LikeWithEscape) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* escape;
        const char* expected;
    };
    TUnicodeSqlTestDb db;
    // The escape makes the next pattern character literal. !! matches a single !, and a trailing !
    // with nothing after it to escape fails. A two-byte é works as the escape just as a one-byte
    // character does: with it, aé% matches A% through a literal %, but it does not match Ab.
    for (const Case& c :
         {Case{"100%", "100!%", "!", "1"}, Case{"1000", "100!%", "!", "0"}, Case{"a_b", "a!_b", "!", "1"},
          Case{"axb", "a!_b", "!", "0"}, Case{"a!", "a!!", "!", "1"}, Case{"abc", "abc!", "!", "0"},
          Case{"ab%", "%!%", "!", "1"}, Case{"ab", "%!%", "!", "0"}, Case{"ab", "%!", "!", "0"},
          Case{"A%", "aé%", "é", "1"}, Case{"Ab", "aé%", "é", "0"}, Case{"É_x", "e#_%", "#", "1"}}) {
        const std::string like =
            std::string("'") + c.text + "' LIKE '" + c.pattern + "' ESCAPE '" + c.escape + "'";
        EXPECT_EQ(db.Value("SELECT " + like), c.expected) << like;
        EXPECT_EQ(
            db.Value(std::string("SELECT like('") + c.pattern + "', '" + c.text + "', '" + c.escape + "')"),
            c.expected)
            << like;
    }
}

TEST(UnicodeSql, LikeNullsAndErrors) {
    TUnicodeSqlTestDb db;
    EXPECT_EQ(db.Value("SELECT NULL LIKE 'a'"), std::nullopt);
    EXPECT_EQ(db.Value("SELECT 'a' LIKE NULL"), std::nullopt);
    EXPECT_EQ(db.Value("SELECT 'a' LIKE 'a' ESCAPE NULL"), std::nullopt);
    EXPECT_EQ(db.Value("SELECT like('a', 'a', NULL)"), std::nullopt);
    // The escape is looked at before the operands.
    EXPECT_EQ(db.Error("SELECT NULL LIKE 'a' ESCAPE 'ab'"), "ESCAPE expression must be a single character");
    EXPECT_EQ(db.Error("SELECT 'a' LIKE 'a' ESCAPE ''"), "ESCAPE expression must be a single character");
    // 'éé' is refused while a single é is accepted in the escape test, so the escape's length
    // counts characters, not bytes.
    EXPECT_EQ(db.Error("SELECT like('a', 'a', 'éé')"), "ESCAPE expression must be a single character");

    // 50000 percent signs are accepted while one more character brings SQLite's
    // pattern-too-complex error, so the length limit lies exactly between the two.
    const std::string limit(50000, '%');
    EXPECT_EQ(db.Value("SELECT 'abc' LIKE '" + limit + "'"), "1");
    EXPECT_EQ(db.Error("SELECT 'abc' LIKE '" + limit + "_'"), "LIKE or GLOB pattern too complex");
    // The length check comes first of all: even with a NULL operand and a bad escape, the error is
    // about the pattern length.
    EXPECT_EQ(db.Error("SELECT NULL LIKE '" + limit + "_' ESCAPE 'ab'"), "LIKE or GLOB pattern too complex");
}

// Every "%" of such a pattern can start at many places; without cutting off hopeless tries the
// matcher would take longer than the age of the universe on this text.
TEST(UnicodeSql, LikeWithManyWildcardsAvoidsExponentialBacktracking) {
    TUnicodeSqlTestDb db;
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "%a";
    const std::string text(2000, 'a');
    // 2000 a's with no b can never match. The matcher must give up early instead of trying every
    // way to split the text among the 41 % signs.
    EXPECT_EQ(db.Value("SELECT '" + text + "' LIKE '" + pattern + "%b'"), "0");
    EXPECT_EQ(db.Value("SELECT '" + text + "b' LIKE '" + pattern + "%b'"), "1");
    // The 40 a's of the pattern and the final _ take 41 of the 2000 a's, and the % signs absorb
    // the rest.
    EXPECT_EQ(db.Value("SELECT '" + text + "' LIKE '" + pattern + "_'"), "1");
}

// U+1D538 and the Hangul syllable U+D538 share their low 16 bits; they are different letters.
TEST(UnicodeSql, LikeTellsCharactersBeyondTheBmpFromTheirLow16Bits) {
    TUnicodeSqlTestDb db;
    // x and X fold together, so the result depends on the second characters alone, and these two
    // must count as different.
    EXPECT_EQ(db.Value("SELECT 'x' || char(0x1D538) LIKE 'X' || char(0xD538)"), "0");
    EXPECT_EQ(db.Value("SELECT 'x' || char(0x1D538) LIKE 'X' || char(0x1D538)"), "1");
    // _ takes the whole character beyond the BMP, four bytes in UTF-8, which leaves b to match B.
    EXPECT_EQ(db.Value("SELECT char(0x1D538) || 'b' LIKE '_B'"), "1");
    EXPECT_EQ(db.Value("SELECT char(0x1D538) = char(0xD538) COLLATE NOCASE"), "0");
}

TEST(UnicodeSql, TextFunctionsOfTheReferenceTexts) {
    TUnicodeSqlTestDb db;
    for (const char* function : {"fold", "lower", "upper", "title", "unaccent"}) {
        EXPECT_EQ(db.Value(std::string("SELECT ") + function + "(NULL)"), std::nullopt) << function;
        EXPECT_EQ(db.Value(std::string("SELECT ") + function + "('')"), "") << function;
    }
    // Mappings are one character to one character: ß has no single-character uppercase form, so
    // upper leaves it in place.
    EXPECT_EQ(db.Value("SELECT upper('straße')"), "STRAßE");
    // title maps every character to its titlecase form, not just the first: ǆ becomes ǅ and the
    // remaining letters become uppercase.
    EXPECT_EQ(db.Value("SELECT title('ǆemal')"), "ǅEMAL");
    EXPECT_EQ(db.Value("SELECT lower('İSTANBUL')"), "istanbul");
    EXPECT_EQ(db.Value("SELECT fold('ΣΊΣΥΦΟΣ ς')"), "σίσυφοσ σ");
    EXPECT_EQ(db.Value("SELECT unaccent('Æsop')"), "AEsop");
    EXPECT_EQ(db.Value("SELECT unaccent(char(0xBD))"), "1⁄2");
    EXPECT_EQ(db.Value("SELECT unaccent('Ærø ﬁ ǅ ™ Ŀ')"), "AEro fi Dz TM L·");
    EXPECT_EQ(
        db.Value("SELECT unaccent(char(0xFDFA)) = char(0x635, 0x644, 0x649, 32, 0x627, 0x644, 0x644, 0x647, "
                 "32, 0x639, 0x644, 0x64A, 0x647, 32, 0x648, 0x633, 0x644, 0x645)"),
        "1");
    // Beyond U+FFFF nothing is mapped; a number is read as its text.
    EXPECT_EQ(db.Value("SELECT upper(char(0x10428) || 'x') = char(0x10428) || 'X'"), "1");
    // The é after it is still unaccented, so the character beyond the BMP is passed over whole and
    // not as two separate surrogate units.
    EXPECT_EQ(db.Value("SELECT unaccent(char(0x1D538) || 'é') = char(0x1D538) || 'e'"), "1");
    EXPECT_EQ(db.Value("SELECT upper(12.5)"), "12.5");
}

// A UTF-16 result that begins with U+FEFF loses it to SQLite's byte-order-mark rule; a stored
// name beginning with one would then filter and sort as if it were not there.
TEST(UnicodeSql, TextFunctionsKeepALeadingFeff) {
    TUnicodeSqlTestDb db;
    struct Case {
        const char* function;
        const char* hex;
    };
    for (const Case& c :
         {Case{"fold", "EFBBBF616263"}, Case{"lower", "EFBBBF616263"}, Case{"upper", "EFBBBF414243"},
          Case{"title", "EFBBBF414243"}, Case{"unaccent", "EFBBBF616263"}}) {
        // hex shows the bytes, so a lost leading U+FEFF would show up as a shorter result.
        EXPECT_EQ(db.Value(std::string("SELECT hex(") + c.function + "(char(0xFEFF) || 'abc'))"), c.hex)
            << c.function;
        EXPECT_EQ(db.Value(std::string("SELECT hex(") + c.function + "(char(0xFEFF, 0xFEFF)))"),
                  "EFBBBFEFBBBF")
            << c.function;
        // A character beyond U+FFFF, a surrogate pair in UTF-16, stays whole.
        EXPECT_EQ(db.Call16(c.function, u"\xD835\xDD38"), u"\xD835\xDD38") << c.function;
    }
}

// The whole plane through SQL, in one text, against the mappings taken from ICU.
TEST(UnicodeSql, TextFunctionsMapTheWholeBmpAsIcuDoes) {
    // Without surrogates, and without U+FFFE and U+FFFF, which SQLite's own UTF-8 reader replaces.
    std::u16string plane;
    for (char32_t c = 1; c <= 0xFFFD; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            plane += static_cast<char16_t>(c);
    TUnicodeSqlTestDb db;
    struct Case {
        const char* function;
        TKind kind;
    };
    for (const Case& c : {Case{"fold", TKind::Fold}, Case{"lower", TKind::Lower}, Case{"upper", TKind::Upper},
                          Case{"title", TKind::Title}, Case{"unaccent", TKind::Unaccent}}) {
        const UnicodeTableBuilder::TMapping mapping = UnicodeTableBuilder::Mapping(c.kind);
        std::u16string expected;
        for (const char16_t unit : plane)
            expected += mapping[unit].empty() ? std::u16string(1, unit) : mapping[unit];
        const std::u16string actual = db.Call16(c.function, plane);
        // at becomes the index of the first differing unit. It is reported instead of dumping two
        // texts of about 63000 units each.
        std::size_t at = 0;
        while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
            ++at;
        EXPECT_TRUE(actual == expected) << c.function << " first differs at unit " << at;
    }
}

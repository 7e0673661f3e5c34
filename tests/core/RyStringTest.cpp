/*
 * Tests the RyString text helpers: code-unit reversal, UTF-8 conversion by ToAnsiString and
 * FromAnsiString, SQL quoting, trims, first and all replacement, splitting into fields and lines
 * under a 999 limit, control trimming and AssignNumber. Refusals go to the debug reports that
 * TDebugCapture collects and never to stdout or stderr. Several tests check both the returned text
 * and the report lines.
 */
#include "core/RyString.h"

#include "DebugCapture.h"
#include "QtPrinters.h"

#include <climits>
#include <gtest/gtest.h>
#include <limits>

using namespace RyString;

namespace {

const QString Cr = QStringLiteral("\r");
const QString Lf = QStringLiteral("\n");
const QString Tab = QStringLiteral("\t");

// A text of `count` copies of `piece`.
QString Repeat(const QString& piece, int count) {
    return piece.repeated(count);
}

} // namespace

// Reversal swaps UTF-16 code units, so a character outside the BMP comes out with its surrogates
// swapped, low before high; reversing again restores it.
TEST(RyString, ReverseStringWorksOnCodeUnits) {
    struct Case {
        QString text;
        QString reversed;
    };
    const QString gClef = QString::fromUcs4(U"\U0001D11E");
    for (const Case& c : {Case{"abc", "cba"}, Case{"", ""}, Case{"a", "a"}, Case{"ab'c", "c'ba"},
                          Case{"x" + gClef, QString(gClef[1]) + gClef[0] + "x"}}) {
        EXPECT_EQ(ReverseString(c.text), c.reversed) << c.text.toStdString();
        EXPECT_EQ(ReverseString(ReverseString(c.text)), c.text) << "reversing twice restores the text";
    }
}

TEST(RyString, Utf8ConversionsRoundTripAndReplaceWhatTheyCannotConvert) {
    // ToAnsiString encodes as UTF-8 and FromAnsiString decodes it, so U+00E9 becomes C3 A9 and
    // back.
    EXPECT_EQ(ToAnsiString(QString(QChar(0x00E9))), QByteArray("\xC3\xA9"));
    EXPECT_EQ(FromAnsiString(QByteArray("\xC3\xA9")), QString(QChar(0x00E9)));
    EXPECT_TRUE(ToAnsiString("").isEmpty());
    EXPECT_TRUE(FromAnsiString(QByteArray()).isEmpty());

    const QString gClef = QString::fromUcs4(U"\U0001D11E");
    EXPECT_EQ(ToAnsiString(gClef), QByteArray("\xF0\x9D\x84\x9E")) << "a surrogate pair is one sequence";
    EXPECT_EQ(FromAnsiString("\xF0\x9D\x84\x9E"), gClef);

    // A lone surrogate anywhere, even last, where a chunked encoder would keep it back.
    const QChar high(0xD834);
    const QChar low(0xDD1E);
    struct EncodeCase {
        QString text;
        QByteArray bytes;
    };
    // A lone surrogate becomes the replacement character's three bytes EF BF BD, and a BOM is kept
    // as ordinary text. The literals are split because a hex escape would otherwise take a
    // following hex digit such as b or a into itself.
    for (const EncodeCase& c :
         {EncodeCase{QString(high), "\xEF\xBF\xBD"}, EncodeCase{QString("a") + high, "a\xEF\xBF\xBD"},
          EncodeCase{QString(low) + "b", "\xEF\xBF\xBD"
                                         "b"},
          EncodeCase{QString(low) + high, "\xEF\xBF\xBD\xEF\xBF\xBD"},
          EncodeCase{QString(QChar(0xFEFF)) + "a", "\xEF\xBB\xBF"
                                                   "a"}})
        EXPECT_EQ(ToAnsiString(c.text), c.bytes) << c.bytes.toHex().toStdString();

    const QString fffd(QChar(0xFFFD));
    struct DecodeCase {
        QByteArray bytes;
        QString text;
    };
    // Decoding turns an invalid byte, or a sequence cut off at the end, into U+FFFD. It keeps a
    // BOM as U+FEFF and keeps an embedded NUL, which is why that byte array is built with an
    // explicit length of 3.
    for (const DecodeCase& c : {DecodeCase{"\xEF\xBB\xBF"
                                           "a",
                                           QString(QChar(0xFEFF)) + "a"},
                                DecodeCase{"a\xFF"
                                           "b",
                                           "a" + fffd + "b"},
                                DecodeCase{"a\xC3", "a" + fffd},
                                DecodeCase{QByteArray("a\0b", 3), QString("a") + QChar(0) + "b"}}) {
        EXPECT_EQ(FromAnsiString(c.bytes), c.text) << c.bytes.toHex().toStdString();
    }
    EXPECT_TRUE(FromAnsiString("\xED\xA0\x80").contains(fffd)) << "an encoded surrogate is not valid UTF-8";
    EXPECT_FALSE(FromAnsiString("\xC0\xAF").contains(u'/')) << "an overlong form is not a slash";
}

// Only single quotes are doubled, while double quotes and backslashes pass through. The injection
// case shows its quote doubled, so it stays inside the literal.
TEST(RyString, QuoteSqlDoublesSingleQuotesOnly) {
    struct Case {
        QString text;
        QString quoted;
    };
    for (const Case& c : {Case{"it's", "it''s"}, Case{"''", "''''"}, Case{"abc", "abc"}, Case{"", ""},
                          Case{"say \"hi\" \\", "say \"hi\" \\"}, Case{"'", "''"},
                          Case{"a'b'c'", "a''b''c''"}, Case{"x'); DROP TABLE T;--", "x''); DROP TABLE T;--"}})
        EXPECT_EQ(QuoteSql(c.text), c.quoted) << c.text.toStdString();
}

// Only space, tab, CR and LF are trimmed. A no-break space and a form feed stay, and so does any
// blank between other characters.
TEST(RyString, TrimsRemoveOnlyBlankCrLfAndTab) {
    const QString nbsp(QChar(0x00A0));
    const QString formFeed(QChar(0x000C));
    struct Case {
        QString text;
        QString both;
        QString left;
        QString right;
    };
    for (const Case& c : {
             Case{Tab + "a b" + Cr + Lf, "a b", "a b" + Cr + Lf, Tab + "a b"},
             Case{"  a  ", "a", "a  ", "  a"},
             Case{"   ", "", "", ""},
             Case{Tab + Cr + Lf, "", "", ""},
             Case{"", "", "", ""},
             Case{"a", "a", "a", "a"},
             Case{nbsp + "a" + nbsp, nbsp + "a" + nbsp, nbsp + "a" + nbsp, nbsp + "a" + nbsp},
             Case{formFeed + " a " + formFeed, formFeed + " a " + formFeed, formFeed + " a " + formFeed,
                  formFeed + " a " + formFeed},
             Case{" a" + Tab + "b ", "a" + Tab + "b", "a" + Tab + "b ", " a" + Tab + "b"},
         }) {
        EXPECT_EQ(TrimBlanks(c.text), c.both) << c.text.toStdString();
        EXPECT_EQ(TrimBlanksLeft(c.text), c.left) << c.text.toStdString();
        EXPECT_EQ(TrimBlanksRight(c.text), c.right) << c.text.toStdString();
    }
}

// The search is case-sensitive and takes the leftmost match, so in aaa the key aa is found at
// position 0 and the result is ba. An empty or missing key returns the text unchanged.
TEST(RyString, ReplaceFirstReplacesOnlyTheLeftmostOccurrence) {
    struct Case {
        QString text;
        QString key;
        QString newKey;
        QString result;
    };
    for (const Case& c : {
             Case{"x and x", "x", "y", "y and x"},
             Case{"abc", "b", "bb", "abbc"},
             Case{"abc", "", "z", "abc"},
             Case{"abc", "b", "b", "abc"},
             Case{"abc", "z", "y", "abc"},
             Case{"abc", "B", "y", "abc"},
             Case{"abc", "abc", "", ""},
             Case{"", "a", "b", ""},
             Case{" WHERE CSECTION='%s1' AND CIDENT='%s2'", "%s1", "COMMON",
                  " WHERE CSECTION='COMMON' AND CIDENT='%s2'"},
             Case{" LIKE '%$$%'", "$$", "a$$b", " LIKE '%a$$b%'"},
             Case{"aaa", "aa", "b", "ba"},
         })
        EXPECT_EQ(ReplaceFirst(c.text, c.key, c.newKey), c.result)
            << c.text.toStdString() << " / " << c.key.toStdString() << " / " << c.newKey.toStdString();
}

// After each replacement the search starts again from the beginning, so occurrences the
// replacement forms are replaced too. aabb with ab removed becomes ab and then empty; aab with ab
// turned into bba goes through abba and bbaba to bbbbaa.
TEST(RyString, ReplaceAllRescansFromTheStart) {
    TDebugCapture capture;
    struct Case {
        QString text;
        QString key;
        QString newKey;
        QString result;
    };
    for (const Case& c : {
             Case{"aXbXc", "X", "Y", "aYbYc"},
             Case{"aabb", "ab", "", ""},
             Case{"abc", "b", "b", "abc"},
             Case{"abc", "", "z", "abc"},
             Case{"abc", "z", "y", "abc"},
             Case{"", "z", "y", ""},
             Case{"TSESSIONS_V2_V2", "_V2", "_V1", "TSESSIONS_V1_V1"},
             Case{"C:\\Tools\\TARVEX\\TARVEX\\", "TARVEX\\", "", "C:\\Tools\\"},
             Case{"%s km/h%s", "%s", "", " km/h"},
             Case{"xxxx", "x", "yy", "yyyyyyyy"},
             // Same length, each replacement forms the next occurrence: the key moves to the end.
             Case{"aaab", "ab", "ba", "baaa"},
             Case{"aaaabbbb", "ab", "ba", "bbbbaaaa"},
             // Longer new text forming new occurrences that still comes to an end.
             Case{"aab", "ab", "bba", "bbbbaa"},
         })
        EXPECT_EQ(ReplaceAll(c.text, c.key, c.newKey), c.result)
            << c.text.toStdString() << " / " << c.key.toStdString() << " / " << c.newKey.toStdString();
    // None of these cases reports anything, not even the one whose new key equals its key.
    EXPECT_TRUE(capture.Reports.empty()) << capture.Lines().join('\n').toStdString();
}

// A key found inside a different new key would be found again after every replacement, so the text
// comes back unchanged with a warning.
TEST(RyString, ReplaceAllRefusesAKeyInsideTheNewKeyWithAWarning) {
    TDebugCapture capture;
    EXPECT_EQ(ReplaceAll("abc", "b", "bb"), "abc");
    EXPECT_EQ(ReplaceAll("a%sb", "%s", "<%s>"), "a%sb");
    ASSERT_EQ(capture.Reports.size(), 2u);
    EXPECT_EQ(capture.Reports[0].Level, RyDebug::TLevel::Warning);
    EXPECT_EQ(capture.Lines(), (QStringList{"RyString|ReplaceAll|Key in newkey - key=b newkey=bb",
                                            "RyString|ReplaceAll|Key in newkey - key=%s newkey=<%s>"}));
}

TEST(RyString, ReplaceAllStopsAReplacementThatWouldNeverEnd) {
    // Each replacement of "ab" by "bbaa" forms a new "ab" with the character before it, so the
    // text would grow for ever; the same holds for "ba" by "aabb".
    TDebugCapture capture;
    // The result is the original text, not a partly replaced one.
    EXPECT_EQ(ReplaceAll("aab", "ab", "bbaa"), "aab");
    EXPECT_EQ(ReplaceAll("xbaa", "ba", "aabb"), "xbaa");
    EXPECT_EQ(capture.Lines(), (QStringList{"RyString|ReplaceAll|Endless replacement - key=ab newkey=bbaa",
                                            "RyString|ReplaceAll|Endless replacement - key=ba newkey=aabb"}));
}

// The field count is the number of occurrences plus one, found left to right without overlap, so
// baaa split at aa gives b and a. An empty text or an empty delimiter gives 0 fields, and GetField
// outside 1..count gives an empty text.
TEST(RyString, CountFieldsAndGetFieldAgree) {
    struct Case {
        QString text;
        QString delimiter;
        QStringList fields; // empty when CountFields gives 0
    };
    for (const Case& c : {
             Case{"a,b,c", ",", {"a", "b", "c"}},
             Case{"abc", ",", {"abc"}},
             Case{",a", ",", {"", "a"}},
             Case{"a,", ",", {"a", ""}},
             Case{",,", ",", {"", "", ""}},
             Case{"baaa", "aa", {"b", "a"}},
             Case{"", ",", {}},
             Case{"a", "", {}},
             Case{"a%sb", "%s", {"a", "b"}},
             Case{"5|#|abc|#|", "|#|", {"5", "abc", ""}},
             Case{"DEVICE 12_CODE", "_", {"DEVICE 12", "CODE"}},
             Case{"name=\"value\"", "=\"", {"name", "value\""}},
             Case{"a,b", "A", {"a,b"}},
         }) {
        EXPECT_EQ(CountFields(c.text, c.delimiter), c.fields.size()) << c.text.toStdString();
        for (int n = 1; n <= c.fields.size(); ++n)
            EXPECT_EQ(GetField(c.text, c.delimiter, n), c.fields[n - 1]) << c.text.toStdString() << " #" << n;
        for (int n : {0, -1, INT_MIN, int(c.fields.size()) + 1, INT_MAX})
            EXPECT_EQ(GetField(c.text, c.delimiter, n), "") << c.text.toStdString() << " #" << n;
    }
}

TEST(RyString, FieldOneOfTextStartingWithDelimiterTailStaysIntact) {
    // A text may start with the last character of a longer delimiter, or with the whole
    // delimiter: field 1 is still what stands before the first occurrence.
    struct Case {
        QString text;
        QString delimiter;
        QStringList fields;
    };
    for (const Case& c : {
             Case{"|#|abc", "|#|", {"", "abc"}},
             Case{"sab%sc", "%s", {"sab", "c"}},
             Case{"||a", "||", {"", "a"}},
             Case{"s%s", "%s", {"s", ""}},
             Case{"|x|#|y", "|#|", {"|x", "y"}},
         }) {
        EXPECT_EQ(CountFields(c.text, c.delimiter), c.fields.size()) << c.text.toStdString();
        for (int n = 1; n <= c.fields.size(); ++n)
            EXPECT_EQ(GetField(c.text, c.delimiter, n), c.fields[n - 1]) << c.text.toStdString() << " #" << n;
    }
}

TEST(RyString, CountFieldsStopsAtItsLimitButGetFieldDoesNot) {
    // 998 commas make 999 fields, the most CountFields reports; 1000 fields or more give 0.
    EXPECT_EQ(CountFields(Repeat(",", 998), ","), 999);
    EXPECT_EQ(CountFields(Repeat(",", 999), ","), 0);
    EXPECT_EQ(CountFields(Repeat(",", 5000), ","), 0);

    QStringList values;
    for (int i = 1; i <= 1200; ++i)
        values << QString::number(i);
    const QString row = values.join(',');
    EXPECT_EQ(CountFields(row, ","), 0);
    // GetField has no such limit and reaches field 1200.
    EXPECT_EQ(GetField(row, ",", 1000), "1000");
    EXPECT_EQ(GetField(row, ",", 1200), "1200");
    EXPECT_EQ(GetField(row, ",", 1201), "");
}

// If CR LF occurs anywhere, the text is split only there, so a lone LF stays inside a line;
// otherwise LF splits. A lone CR never splits, a trailing separator adds an empty last line, and
// more than 999 lines give 0.
TEST(RyString, CountLinesSplitsAtCrLfWhenPresentElseAtLf) {
    struct Case {
        QString text;
        int lines;
    };
    for (const Case& c : {
             Case{"", 0},
             Case{"abc", 1},
             Case{"a" + Cr + Lf + "b", 2},
             Case{"a" + Lf + "b" + Lf, 3},
             Case{"a" + Cr + Lf + "b" + Lf + "c", 2},
             Case{"a" + Cr + "b", 1},
             Case{Lf, 2},
             Case{Cr + Lf, 2},
             Case{Repeat("x" + Lf, 998) + "x", 999},
             Case{Repeat("x" + Lf, 999) + "x", 0},
             Case{Repeat("x" + Cr + Lf, 998) + "x", 999},
             Case{Repeat("x" + Cr + Lf, 999) + "x", 0},
         })
        EXPECT_EQ(CountLines(c.text), c.lines) << c.text.left(20).toStdString();
}

TEST(RyString, HelpersPrintNothing) {
    // Each call below warns, refuses or replaces something, and none of them may write to stdout
    // or stderr.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    (void)ReplaceAll("abc", "b", "bb");
    (void)ReplaceAll("aab", "ab", "bbaa");
    (void)FromAnsiString("\xFF\xFE");
    (void)ToAnsiString(QString(QChar(0xD800)));
    (void)CountFields(Repeat(",", 999), ",");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(RyString, TrimControlsTakesEveryCodeUpToTheSpaceOffBothEnds) {
    // Every code unit up to U+0020, including tab, CR, LF and the other controls, is cut from both
    // ends. The no-break space lies above that and stays.
    EXPECT_EQ(RyString::TrimControls(QString::fromUtf16(u"\x01\t a b \x1f\n")), "a b");
    EXPECT_EQ(RyString::TrimControls(QString::fromUtf16(u"\u00a0x\u00a0")),
              QString::fromUtf16(u"\u00a0x\u00a0"));
    EXPECT_EQ(RyString::TrimControls(" \r\n"), "");
}

// A record's texts are filled again for every row: the text becomes the number's, whatever it
// held, and a copy taken before keeps its own.
TEST(RyString, AssignNumberGivesTheDecimalTextInTheRoomTheTextHas) {
    UnicodeString text = "a longer text than any number";
    const UnicodeString copy = text;
    // The minimum int64 has the longest decimal text, 20 characters, so the storage it leaves is
    // enough for every later number.
    RyString::AssignNumber(text, std::numeric_limits<std::int64_t>::min()); // the longest number
    EXPECT_EQ(copy, "a longer text than any number") << "a copy keeps its own text";
    // The capacity is taken after the longest number, so each later assignment must reuse this
    // storage without growing it.
    const qsizetype room = text.capacity();
    for (const std::int64_t n :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{48512345}, std::numeric_limits<std::int64_t>::min(),
          std::numeric_limits<std::int64_t>::max()}) {
        RyString::AssignNumber(text, n);
        EXPECT_EQ(text, UnicodeString::number(n));
    }
    EXPECT_EQ(text.capacity(), room) << "filled in place";
    UnicodeString empty;
    // A text that has no storage yet still receives the number.
    RyString::AssignNumber(empty, 7);
    EXPECT_EQ(empty, "7");
}

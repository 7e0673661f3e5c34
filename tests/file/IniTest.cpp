/*
 * Checks TIni against real files in the fixture's temporary folder. It covers where Write places a
 * line, how Read and ReadSection parse headers and idents, which writes are refused or skipped,
 * the encodings read and written, reloading after another program's change, and batch and failed
 * saves. Each test writes its bytes with WriteFile, works through one TIni, and compares the bytes
 * on disk with ReadFile; TDebugCapture collects the reported debug lines.
 */
#include "file/Ini.h"

#include "DebugCapture.h"
#include "DocumentTestSupport.h"
#include "FileSizeLimit.h"
#include "QtPrinters.h"
#include "core/NotifyEventObserver.h"
#include "core/System.h"

#include <gtest/gtest.h>

namespace {

using RyFile::TIni;
using IniFixture = DocumentFixture;

TEST_F(IniFixture, WritePlacesLinesByTheLineRules) {
    struct Case {
        const char* before;
        const char* section;
        const char* ident;
        const char* value;
        const char* after;
    };
    // The cases show the rules. A new section goes at the end after one blank line. A new ident
    // goes after the last ident of its section, before the blank lines. Only the first matching
    // ident is replaced. Sections and idents match case-sensitively. Lines above the first header
    // belong to no section. "[]" and the unclosed "[T" are not headers. Text after "]" is allowed.
    // A value is written as given, spaces and "=" included.
    for (const Case& c : {
             Case{"", "S", "a", "1", "[S]\na=1\n"},
             Case{"x\n", "S", "a", "1", "x\n\n[S]\na=1\n"},
             Case{"[S]\na=1\n\n\n[T]\nb=2\n", "S", "c", "3", "[S]\na=1\nc=3\n\n\n[T]\nb=2\n"},
             Case{"[S]\n\n\n[T]\n", "S", "a", "1", "[S]\na=1\n\n\n[T]\n"},
             Case{"[S]\na=1\n", "S", "a", "9", "[S]\na=9\n"},
             Case{"[S]\na=b=c\n", "S", "a", "x=y", "[S]\na=x=y\n"},
             Case{"[S]\n[]\nx=1\n[T\n", "S", "y", "2", "[S]\n[]\nx=1\n[T\ny=2\n"},
             Case{"[S]\nA=1\n", "S", "a", "2", "[S]\nA=1\na=2\n"},
             Case{"[S]\na=1\na=2\n", "S", "a", "3", "[S]\na=3\na=2\n"},
             Case{"a=1\n[S]\n", "S", "a", "2", "a=1\n[S]\na=2\n"},
             Case{"[S] note\nk=1\n", "S", "k", " 2 ", "[S] note\nk= 2 \n"},
             Case{"[s]\nk=1\n", "S", "k", "2", "[s]\nk=1\n\n[S]\nk=2\n"},
         }) {
        const QString path = PathOf(QStringLiteral("rules.ini"));
        QFile::remove(path);
        if (*c.before)
            WriteFile(path, c.before);
        TIni ini(path);
        EXPECT_TRUE(
            ini.Write(QString::fromUtf8(c.section), QString::fromUtf8(c.ident), QString::fromUtf8(c.value)));
        EXPECT_EQ(ReadFile(path), QByteArray(c.after)) << c.before;
    }
}

TEST_F(IniFixture, ReadFollowsTheLineRules) {
    const QString path = PathOf(QStringLiteral("read.ini"));
    WriteFile(path, "top=0\n[S]\na=b=c\nA=upper\ndup=1\ndup=2\n[]\nafter=empty\n[x\nafter2=open\n=noident\n"
                    "no equals\n\n[T]\nt=1\n");
    TIni ini(path);
    TDebugCapture debug;
    struct Case {
        const char* section;
        const char* ident;
        const char* value;
    };
    // A value is everything after the first "=", the first of two equal idents wins, and a missing
    // section or ident gives the default.
    for (const Case& c : {Case{"S", "a", "b=c"}, Case{"S", "A", "upper"}, Case{"S", "dup", "1"},
                          Case{"S", "after", "empty"}, Case{"S", "after2", "open"}, Case{"S", "t", "default"},
                          Case{"S", "top", "default"}, Case{"T", "t", "1"}, Case{"s", "a", "default"},
                          Case{"missing", "a", "default"}, Case{"", "a", ""}, Case{"S", "", ""}}) {
        EXPECT_EQ(
            ini.Read(QString::fromUtf8(c.section), QString::fromUtf8(c.ident), QStringLiteral("default")),
            QString::fromUtf8(c.value))
            << c.section << "/" << c.ident;
    }
    // An empty section or ident gives an empty text instead of the default, and reports one of
    // these lines.
    EXPECT_EQ(debug.Lines(), (QStringList{"TIni|Read|section=, ident=a", "TIni|Read|section=S, ident="}));

    Ry::TList<UnicodeString> idents;
    idents.Add(QStringLiteral("emptied first"));
    // ReadSection empties the list first, then lists the section's idents in file order with
    // duplicates, leaving out "=noident" and "no equals".
    ini.ReadSection(QStringLiteral("S"), idents);
    QStringList listed;
    for (int i = 1; i <= idents.Count(); ++i)
        listed << idents[i];
    EXPECT_EQ(listed, (QStringList{"a", "A", "dup", "dup", "after", "after2"}));
    ini.ReadSection(QString(), idents);
    EXPECT_EQ(idents.Count(), 0);
    // Line indexes start at 0: "[T]" is the fourteenth line of the file, index 13. Index 6 is the
    // "[]" line, and 99 lies past the end.
    EXPECT_EQ(ini.FindSection(QStringLiteral("T")), 13);
    EXPECT_EQ(ini.SectionOfLine(6), QString());
    EXPECT_EQ(ini.IdentOfLine(99), QString());
}

TEST_F(IniFixture, RefusedOrUnchangedWritesTouchNothing) {
    const QString path = PathOf(QStringLiteral("settings.ini"));
    TIni ini(path);
    EXPECT_EQ(ini.Read(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(QFile::exists(path)); // a missing file reads as empty
    ASSERT_TRUE(ini.Write(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("1")));
    const QByteArray saved = ReadFile(path);

    MoveDate(path, -10);
    const TTimeValue date = RySystem::GetFileDateTime(path);
    TDebugCapture debug;
    EXPECT_TRUE(ini.Write(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("1"))); // already stored
    EXPECT_EQ(RySystem::GetFileDateTime(path), date);                                      // not saved
    // Line breaks in a value, an empty section and an empty ident are each refused with false, and
    // none of them reaches the file.
    EXPECT_FALSE(ini.Write(QStringLiteral("S"), QStringLiteral("b"), QStringLiteral("two\nlines")));
    EXPECT_FALSE(ini.Write(QStringLiteral("S"), QStringLiteral("b"), QStringLiteral("two\r\nlines")));
    EXPECT_FALSE(ini.Write(QString(), QStringLiteral("b"), QStringLiteral("v")));
    EXPECT_FALSE(ini.Write(QStringLiteral("S"), QString(), QStringLiteral("v")));
    EXPECT_EQ(ReadFile(path), saved);
    EXPECT_EQ(debug.Lines(),
              (QStringList{"TIni|Write|several line fortwo\nlines", "TIni|Write|several line fortwo\r\nlines",
                           "TIni|Write|section=, ident=b", "TIni|Write|section=S, ident="}));
}

TEST_F(IniFixture, ReadsUtf8WithMarkAndCrLfAndWritesLf) {
    const QString path = PathOf(QStringLiteral("marked.ini"));
    // The bytes start with the UTF-8 byte order mark and end lines with CR LF. After a Write, the
    // whole file comes back without the mark and with LF only.
    WriteFile(path, "\xef\xbb\xbf[S\xc3\xa9]\r\nk=v\xc3\xa9\r\n");
    TIni ini(path);
    EXPECT_EQ(ini.Read(QStringLiteral("Sé"), QStringLiteral("k"), {}), QStringLiteral("vé"));
    ini.Write(QStringLiteral("Sé"), QStringLiteral("n"), QStringLiteral("2"));
    EXPECT_EQ(ReadFile(path), QByteArray("[S\xc3\xa9]\nk=v\xc3\xa9\nn=2\n"));
}

TEST_F(IniFixture, ReloadsWhenTheFileChangedAndFailsWhenItWentAway) {
    const QString path = PathOf(QStringLiteral("watched.ini"));
    WriteFile(path, "[S]\na=1\n");
    MoveDate(path, -20);
    TIni ini(path);
    int changes = 0;
    int reloads = 0;
    Ry::TNotifyEventObserver changed([&](QObject*) { ++changes; }, &ini.ChangeObservable());
    Ry::TNotifyEventObserver reloaded([&](QObject*) { ++reloads; }, &ini.ExternUpdateObservable());
    EXPECT_EQ(ini.Read(QStringLiteral("S"), QStringLiteral("a"), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.Read(QStringLiteral("S"), QStringLiteral("a"), {}), QStringLiteral("1"));
    // Only the first read loads; the second does not reload an unchanged file.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(ini.FileDate(), RySystem::GetFileDateTime(path).TimeOfDay().Value());

    WriteFile(path, "[S]\na=2\n");
    // The new content gets a date the first never had, so the next Read reloads it. Each load also
    // notifies ChangeObservable, hence two of each.
    MoveDate(path, -10);
    EXPECT_EQ(ini.Read(QStringLiteral("S"), QStringLiteral("a"), {}), QStringLiteral("2"));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(reloads, 2);

    TDebugCapture debug;
    // Once the file is gone, the next Read throws, with only the file's name in the message.
    QFile::remove(path);
    EXPECT_EQ(ErrorOf([&] { ini.Read(QStringLiteral("S"), QStringLiteral("a"), {}); }),
              QStringLiteral("watched.ini : load failed"));
    EXPECT_EQ(debug.Lines(), QStringList{"TIni|Load|watched.ini : load failed"});
}

TEST_F(IniFixture, BatchSavesOnceAtItsEnd) {
    const QString path = PathOf(QStringLiteral("batch.ini"));
    TIni ini(path);
    ASSERT_TRUE(ini.BeginUpdate());
    EXPECT_FALSE(ini.BeginUpdate());
    ini.Write(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("1"));
    ini.Write(QStringLiteral("S"), QStringLiteral("b"), QStringLiteral("2"));
    // Writes inside the batch stay in memory; only EndUpdate creates the file.
    EXPECT_FALSE(QFile::exists(path));
    ini.EndUpdate();
    EXPECT_FALSE(ini.IsUpdating());
    EXPECT_EQ(ReadFile(path), QByteArray("[S]\na=1\nb=2\n"));
}

TEST_F(IniFixture, FailedSaveKeepsTheOldFile) {
    const QString path = PathOf(QStringLiteral("full.ini"));
    TIni ini(path);
    ini.Write(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("1"));
    const QByteArray saved = ReadFile(path);
    TDebugCapture debug;
    {
        // The limit holds only inside this block and allows no file larger than the one already
        // saved, so the longer save fails.
        TFileSizeLimit full(static_cast<rlim_t>(saved.size()));
        EXPECT_EQ(ErrorOf([&] { ini.Write(QStringLiteral("S"), QStringLiteral("b"), QString(5000, u'x')); }),
                  QStringLiteral("full.ini : save failed"));
    }
    EXPECT_EQ(ReadFile(path), saved);
    EXPECT_EQ(debug.Lines(), QStringList{"TIni|Save|full.ini : save failed"});
    ini.Save(); // the change is still to be saved
    EXPECT_TRUE(ReadFile(path).endsWith(QByteArray(5000, 'x') + '\n'));
}

} // namespace

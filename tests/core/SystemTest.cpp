/*
 * Tests RySystem's process-wide helpers: capture of the start-up directory, locale separators and
 * the short date format, the canvas class check, path splitting under a backslash and a slash
 * rule, and file-system queries and deletion. TCurrentDirectory and TUnprivilegedFiles change the
 * current directory and the file-system user for a block and undo the change in their destructors.
 * TLocaleScope, TPathRuleScope and TCanvasClassScope are used the same way to choose a locale,
 * path rule or canvas class name per case. Several tests call Finalize and then Initialize to
 * capture state again. Files, links and times are made inside QTemporaryDir folders with POSIX
 * calls.
 */
#include "core/System.h"

#include "CanvasClassScope.h"
#include "CiSkip.h"
#include "LocaleScope.h"
#include "PathRuleScope.h"
#include "QtPrinters.h"
#include "platform/CanvasClass.h"
#include "platform/InOutError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteFile(const QString& path, const QByteArray& content = "x") {
    QFile file(path);
    // An ASSERT inside a void helper ends only the helper on failure, and the calling test goes
    // on. The QFile destructor closes the file, so its content is on disk before the helper
    // returns.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

void Symlink(const QString& target, const QString& link) {
    // The link stores the target text as given, so the target need not exist; the dangling link
    // relies on this.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// Sets the modification time of the entry itself (a link is not followed) to a local time.
void SetLocalModificationTime(const QString& path, int year, int month, int day, int hour, int minute,
                              int second, int millisecond) {
    struct tm local {};
    // tm_year counts from 1900 and tm_mon from 0, so 2014-01-15 becomes 114 and 0.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // With -1, mktime decides whether daylight saving applies on that date, so January and July
    // both come out as 10:20:30 local time.
    local.tm_isdst = -1;
    ::tzset();
    // Access and modification times are both set; milliseconds become nanoseconds, for example 250
    // becomes 250000000.
    const struct timespec times[2] = {{std::mktime(&local), millisecond * 1000000L},
                                      {std::mktime(&local), millisecond * 1000000L}};
    // AT_SYMLINK_NOFOLLOW sets the time on the link itself, so link.ini can carry a time different
    // from the file it points to.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Changes the current directory for the test's scope.
class TCurrentDirectory {
public:
    // The previous directory is saved before the change, so the destructor can return to it.
    explicit TCurrentDirectory(const QString& path) : FPrevious(QDir::currentPath()) {
        QDir::setCurrent(path);
    }
    ~TCurrentDirectory() { QDir::setCurrent(FPrevious); }

private:
    QString FPrevious;
};

// File-system checks as an unprivileged user for the scope (the tests run as root, who may
// delete anything); false when the process cannot switch.
class TUnprivilegedFiles {
public:
    // FRoot is set only when the effective user is root; for anyone else the checks are already
    // unprivileged.
    TUnprivilegedFiles() : FRoot(::geteuid() == 0) {
        if (FRoot) {
            ::setfsuid(Nobody);
            // setfsuid returns the previous file-system uid, not a status, so the second identical
            // call reports the uid now in force, which equals Nobody only if the first call took
            // effect.
            FSwitched = static_cast<uid_t>(::setfsuid(Nobody)) == Nobody;
        }
    }
    ~TUnprivilegedFiles() {
        // Switching back is needed only when the process started as root.
        if (FRoot)
            ::setfsuid(0);
    }
    // True for a non-root process, or for root after a successful switch.
    bool Active() const { return !FRoot || FSwitched; }

private:
    static constexpr uid_t Nobody = 65534;
    bool FRoot;
    bool FSwitched = false;
};

} // namespace

TEST(System, StartUpCapturesTheCurrentDirectoryOnce) {
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    // The canonical path resolves links in the temporary path, so it compares equal with the
    // captured directory, which always ends in "/".
    const QString firstPath = QFileInfo(first.path()).canonicalFilePath();
    WriteFile(firstPath + "/data.db");
    {
        const TCurrentDirectory current(firstPath);
        RySystem::Finalize();
        RySystem::Initialize();
    }
    const TCurrentDirectory current(second.path());
    // The directory captured inside the finished scope stays, even though the current directory is
    // now the second one.
    EXPECT_EQ(RySystem::GetStartupDirectory(), firstPath + "/");
    EXPECT_TRUE(RySystem::IsExistingFile(RySystem::GetStartupDirectory() + "data.db"));

    // Without the start-up step the first reader captures the directory.
    RySystem::Finalize();
    // After Finalize, this first read captures the current (second) directory.
    EXPECT_EQ(RySystem::GetStartupDirectory(), QFileInfo(second.path()).canonicalFilePath() + "/");
    QDir::setCurrent(firstPath);
    // Once captured, the value ignores later changes of the current directory.
    EXPECT_EQ(RySystem::GetStartupDirectory(), QFileInfo(second.path()).canonicalFilePath() + "/");
    // Finalize again, so later tests capture their own directory.
    RySystem::Finalize();
}

TEST(System, StartupDirectoryOfTheRootIsTheRoot) {
    const TCurrentDirectory current("/");
    RySystem::Finalize();
    RySystem::Initialize();
    // The trailing separator is not doubled for the root: the result is "/", not "//".
    EXPECT_EQ(RySystem::GetStartupDirectory(), QStringLiteral("/"));
    RySystem::Finalize();
}

TEST(System, SeparatorsAreOneCharacterOfTheUserLocale) {
    struct Case {
        QLocale locale;
        const char16_t* decimal;
        const char16_t* thousand;
        const char* shortDate;
    };
    for (const Case& c : {
             Case{QLocale::c(), u".", u",", "d mmm yyyy"},
             Case{QLocale(QLocale::German, QLocale::Germany), u",", u".", "dd.mm.yy"},
             Case{QLocale(QLocale::English, QLocale::UnitedStates), u".", u",", "m/d/yy"},
         }) {
        const TLocaleScope scope(c.locale);
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(RySystem::GetDecimalSeparator(), QString::fromUtf16(c.decimal));
        EXPECT_EQ(RySystem::GetThousandSeparator(), QString::fromUtf16(c.thousand));
        EXPECT_EQ(RySystem::GetShortDateFormat(), QString::fromUtf8(c.shortDate));
        // GetLocaleSettings returns the locale currently in force.
        EXPECT_EQ(RySystem::GetLocaleSettings(), c.locale);
    }
    // Every locale Qt knows gives one character each.
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyCountry)) {
        const TLocaleScope scope(locale);
        // size() counts UTF-16 code units, so each separator must be a single code unit.
        EXPECT_EQ(RySystem::GetDecimalSeparator().size(), 1) << locale.name().toStdString();
        EXPECT_EQ(RySystem::GetThousandSeparator().size(), 1) << locale.name().toStdString();
    }
}

// The ctest runs set LC_ALL; the captured settings must come from it, not from the C locale.
TEST(System, LocaleSettingsComeFromTheEnvironment) {
    const QByteArray name = qgetenv("LC_ALL");
    // A value such as "de_DE.UTF-8" becomes "de_DE"; the codeset after the dot plays no part.
    const QByteArray language = name.split('.').front();
    struct Case {
        const char* language;
        const char* decimal;
        const char* thousand;
    };
    for (const Case& c : {Case{"de_DE", ",", "."}, Case{"en_US", ".", ","}, Case{"C", ".", ","}}) {
        if (language == c.language) {
            // Finalize and Initialize capture the settings again from the environment.
            RySystem::Finalize();
            RySystem::Initialize();
            EXPECT_EQ(RySystem::GetDecimalSeparator(), QString::fromUtf8(c.decimal));
            EXPECT_EQ(RySystem::GetThousandSeparator(), QString::fromUtf8(c.thousand));
            return;
        }
    }
    // Reached only when LC_ALL matches none of the three cases.
    SKIP_OR_FAIL_IN_CI("LC_ALL names no locale of this test");
}

TEST(System, IsDirect2DCanvasComparesTheWholeClassName) {
    // With no scope, the default canvas class counts as Direct2D.
    EXPECT_TRUE(RySystem::IsDirect2DCanvas());
    // Only the exact name "TCanvasD2D" counts, so a different case, an extra suffix or an empty
    // name is rejected.
    for (const char* name : {"TCanvasGpu", "tcanvasd2d", "TCanvasD2D2", ""}) {
        const TCanvasClassScope scope(name);
        EXPECT_FALSE(RySystem::IsDirect2DCanvas()) << name;
    }
    const TCanvasClassScope scope("TCanvasD2D");
    EXPECT_TRUE(RySystem::IsDirect2DCanvas());
}

namespace {

// One path and what each path helper gives for it.
struct TPathCase {
    const char* path;
    const char* withSeparator;
    const char* directory;
    const char* title;
    const char* titleWithExtension;
    const char* extension;
};

// SCOPED_TRACE names the path in any failure; ExtractFileTitle's second argument keeps the
// extension.
void CheckPathCase(const TPathCase& c) {
    const QString path = QString::fromUtf8(c.path);
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RySystem::WithTrailingBackslash(path), QString::fromUtf8(c.withSeparator));
    EXPECT_EQ(RySystem::ExtractDirectory(path), QString::fromUtf8(c.directory));
    EXPECT_EQ(RySystem::ExtractFileTitle(path, false), QString::fromUtf8(c.title));
    EXPECT_EQ(RySystem::ExtractFileTitle(path, true), QString::fromUtf8(c.titleWithExtension));
    EXPECT_EQ(RySystem::ExtractExtension(path), QString::fromUtf8(c.extension));
}

} // namespace

TEST(System, PathHelpersUnderTheBackslashRule) {
    const TPathRuleScope rule(TPathRuleScope::Backslash());
    for (const TPathCase& c : {
             // Text after the last dot becomes the extension only when it has one to five
             // characters, and it is lower-cased ("TVX" gives "tvx"): "file." and "notes.backup"
             // have none, and "readme" after "v1.2" is too long. A dot in a folder counts too, so
             // "a.b\\cd" gives "b\\cd". A separator is always appended, even after "/". A bare
             // drive gives "C:\\" as its directory, and a relative path gives an empty directory
             // while its title keeps the folder.
             TPathCase{"", "", "", "", "", ""},
             TPathCase{"C:\\Data", "C:\\Data\\", "C:\\", "Data", "Data", ""},
             TPathCase{"C:\\Data\\", "C:\\Data\\", "C:\\Data\\", "", "", ""},
             TPathCase{"C:/Data/", "C:/Data/\\", "C:\\", "Data/", "Data/", ""},
             TPathCase{"C:\\Data\\data.db", "C:\\Data\\data.db\\", "C:\\Data\\", "data", "data.db", "db"},
             TPathCase{"C:\\data.db", "C:\\data.db\\", "C:\\", "data", "data.db", "db"},
             TPathCase{"C:", "C:\\", "C:\\", "", "", ""},
             TPathCase{"C:\\My Data\\x.db", "C:\\My Data\\x.db\\", "C:\\My Data\\", "x", "x.db", "db"},
             TPathCase{"\\\\server\\share\\x.db", "\\\\server\\share\\x.db\\", "\\\\server\\share\\", "x",
                       "x.db", "db"},
             TPathCase{"data.db", "data.db\\", "", "data", "data.db", "db"},
             TPathCase{"My Data\\x.db", "My Data\\x.db\\", "", "My Data\\x", "My Data\\x.db", "db"},
             TPathCase{"C:\\Data\\Session 12.tvx", "C:\\Data\\Session 12.tvx\\", "C:\\Data\\", "Session 12",
                       "Session 12.tvx", "tvx"},
             TPathCase{"archive.tar.gz", "archive.tar.gz\\", "", "archive.tar", "archive.tar.gz", "gz"},
             TPathCase{"notes.backup", "notes.backup\\", "", "notes.backup", "notes.backup", ""},
             TPathCase{"C:\\Data\\file.", "C:\\Data\\file.\\", "C:\\Data\\", "file.", "file.", ""},
             TPathCase{"C:\\Data\\.db", "C:\\Data\\.db\\", "C:\\Data\\", "", ".db", "db"},
             TPathCase{"C:\\Data\\Session.TVX", "C:\\Data\\Session.TVX\\", "C:\\Data\\", "Session",
                       "Session.TVX", "tvx"},
             TPathCase{"photo.jpeg", "photo.jpeg\\", "", "photo", "photo.jpeg", "jpeg"},
             TPathCase{"C:\\a.b\\cd", "C:\\a.b\\cd\\", "C:\\a.b\\", "cd", "cd", "b\\cd"},
             TPathCase{"C:\\v1.2\\readme", "C:\\v1.2\\readme\\", "C:\\v1.2\\", "readme", "readme", ""},
             TPathCase{"file", "file\\", "", "file", "file", ""},
         }) {
        CheckPathCase(c);
    }
}

TEST(System, PathHelpersUnderTheLinuxRule) {
    const TPathRuleScope rule(TPathRuleScope::Slash());
    const TLocaleScope locale(QLocale::c());
    for (const TPathCase& c : {
             // The root stays "/" for both the separator and the directory, with an empty title.
             TPathCase{"/", "/", "/", "", "", ""},
             TPathCase{"/home/rider", "/home/rider/", "/home/", "rider", "rider", ""},
             TPathCase{"/home/rider/", "/home/rider/", "/home/rider/", "", "", ""},
             TPathCase{"/home/rider/data.db", "/home/rider/data.db/", "/home/rider/", "data", "data.db",
                       "db"},
             TPathCase{"/data.db", "/data.db/", "/", "data", "data.db", "db"},
             TPathCase{"/home/My Data/Session 12.tvx", "/home/My Data/Session 12.tvx/", "/home/My Data/",
                       "Session 12", "Session 12.tvx", "tvx"},
             TPathCase{"My Data/x.db", "My Data/x.db/", "", "My Data/x", "My Data/x.db", "db"},
             TPathCase{"rider/x.db", "rider/x.db/", "rider/", "x", "x.db", "db"},
             TPathCase{"//server/x.db", "//server/x.db/", "//server/", "x", "x.db", "db"},
             TPathCase{"/a//x.db", "/a//x.db/", "/a//", "x", "x.db", "db"},
             // A colon and a backslash are ordinary characters of a Linux name.
             TPathCase{"C:", "C:/", "", "C:", "C:", ""},
             TPathCase{"/laps/12:30 run.tvx", "/laps/12:30 run.tvx/", "/laps/", "12:30 run", "12:30 run.tvx",
                       "tvx"},
             TPathCase{"/laps/a\\b.TVX", "/laps/a\\b.TVX/", "/laps/", "a\\b", "a\\b.TVX", "tvx"},
             TPathCase{"/v1.2/readme", "/v1.2/readme/", "/v1.2/", "readme", "readme", ""},
             TPathCase{"/a.b/cd", "/a.b/cd/", "/a.b/", "cd", "cd", "b/cd"},
             TPathCase{"/music/Sommer.ÉTÉ", "/music/Sommer.ÉTÉ/", "/music/", "Sommer", "Sommer.ÉTÉ", "été"},
         }) {
        CheckPathCase(c);
    }
}

TEST(System, FileTitleKeepsTheNameWhenLowerCasingLengthensTheExtension) {
    // A capital I with a dot lower-cases to two code units; the title still loses exactly the
    // dot and the extension as written.
    const QString dottedI(QChar(0x0130));
    const TPathRuleScope rule(TPathRuleScope::Slash());
    struct Case {
        QString path;
        QString title;
    };
    // The result must not depend on the locale.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        const TLocaleScope scope(locale);
        for (const Case& c : {
                 Case{"/laps/ab." + dottedI, "ab"},
                 Case{"/laps/Session." + dottedI + "X", "Session"},
                 // Five characters as written count, even though their lower case has eight.
                 Case{"/laps/run." + dottedI + dottedI + dottedI + "ab", "run"},
             }) {
            SCOPED_TRACE(c.path.toStdString());
            EXPECT_EQ(RySystem::ExtractFileTitle(c.path, false), c.title);
        }
    }
}

// The directory link and the dangling link must both be false, while the file link is followed.
TEST(System, FileTestsFollowLinksOnlyForFiles) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString dir = temp.path();
    WriteFile(dir + "/data.db");
    QDir(dir).mkdir("Trackwright");
    Symlink(dir + "/data.db", dir + "/file-link");
    Symlink(dir + "/Trackwright", dir + "/dir-link");
    Symlink(dir + "/missing", dir + "/dangling");

    struct Case {
        QString path;
        bool dirExists, isExistingFile;
    };
    for (const Case& c : {
             Case{"", false, false},
             Case{dir + "/data.db", false, true},
             Case{dir + "/Trackwright", true, false},
             Case{dir + "/Trackwright/", true, false},
             Case{dir + "/file-link", false, true},
             Case{dir + "/dir-link", false, false},
             Case{dir + "/dangling", false, false},
             Case{dir + "/missing", false, false},
             // A NUL would cut the path short and name another entry.
             Case{dir + "/data.db" + QChar(u'\0') + "x", false, false},
             Case{dir + "/Trackwright" + QChar(u'\0') + "x", false, false},
         }) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(RySystem::DirExists(c.path), c.dirExists);
        EXPECT_EQ(RySystem::IsExistingFile(c.path), c.isExistingFile);
    }
}

TEST(System, GetFileDateTimeGivesTheLocalTimeOfTheEntryItself) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString dir = temp.path();
    WriteFile(dir + "/winter.ini");
    WriteFile(dir + "/summer.ini");
    Symlink(dir + "/winter.ini", dir + "/link.ini");
    SetLocalModificationTime(dir + "/winter.ini", 2014, 1, 15, 10, 20, 30, 250);
    SetLocalModificationTime(dir + "/summer.ini", 2014, 7, 15, 10, 20, 30, 999);
    // The link gets its own 2013 time; the expected results below show that the link's time is
    // read, not the 2014 time of winter.ini.
    SetLocalModificationTime(dir + "/link.ini", 2013, 3, 2, 0, 0, 1, 0);

    struct Case {
        QString path;
        TTimeValue expected;
    };
    for (const Case& c : {
             Case{dir + "/winter.ini",
                  TTimeValue::FromDate(2014, 1, 15) + TTimeValue::FromTime(10, 20, 30, 250000)},
             Case{dir + "/summer.ini",
                  TTimeValue::FromDate(2014, 7, 15) + TTimeValue::FromTime(10, 20, 30, 999000)},
             Case{dir + "/link.ini", TTimeValue::FromDate(2013, 3, 2) + TTimeValue::FromTime(0, 0, 1, 0)},
             Case{dir + "/missing.ini", TTimeValue()},
             Case{dir, TTimeValue()},
             Case{"", TTimeValue()},
         }) {
        EXPECT_EQ(RySystem::GetFileDateTime(c.path).Value(), c.expected.Value()) << c.path.toStdString();
    }
}

TEST(System, DeleteFileIfExistsRemovesOnlyAFile) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString dir = temp.path();
    WriteFile(dir + "/old.tvx");
    WriteFile(dir + "/target.tvx");
    Symlink(dir + "/target.tvx", dir + "/link.tvx");
    QDir(dir).mkdir("folder.tvx");

    // A missing or empty path ends without an exception.
    EXPECT_NO_THROW(RySystem::DeleteFileIfExists(dir + "/missing.tvx"));
    EXPECT_NO_THROW(RySystem::DeleteFileIfExists(""));
    EXPECT_NO_THROW(RySystem::DeleteFileIfExists(dir + "/old.tvx"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/old.tvx"));
    // The link goes, the file it points to stays.
    EXPECT_NO_THROW(RySystem::DeleteFileIfExists(dir + "/link.tvx"));
    EXPECT_FALSE(QFileInfo(dir + "/link.tvx").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(dir + "/target.tvx"));
    // A directory is left in place, and no exception is thrown.
    EXPECT_NO_THROW(RySystem::DeleteFileIfExists(dir + "/folder.tvx"));
    EXPECT_TRUE(QFileInfo(dir + "/folder.tvx").isDir());
}

TEST(System, DeleteFileIfExistsThrowsWhenTheFileStaysSoAnExportNeverKeepsTheOldFile) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString locked = temp.path() + "/locked";
    ASSERT_TRUE(QDir(temp.path()).mkdir("locked"));
    const QString file = locked + "/session.tvx";
    WriteFile(file);
    // Readable for everybody, but nobody may remove an entry of the locked folder.
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);

    bool thrown = false;
    QString message;
    int errorCode = 0;
    {
        const TUnprivilegedFiles unprivileged;
        // Skips when the user cannot be switched, or when the switched user cannot see the file.
        if (!unprivileged.Active() || !RySystem::IsExistingFile(file))
            GTEST_SKIP() << "cannot test files as an unprivileged user here";
        try {
            RySystem::DeleteFileIfExists(file);
        } catch (const Exception& e) {
            thrown = true;
            message = e.Message();
            if (const auto* io = dynamic_cast<const EInOutError*>(&e))
                errorCode = io->ErrorCode();
        }
    }
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(errorCode, EACCES);
    // The message is the system error text for EACCES, and the file must still exist.
    EXPECT_EQ(message, QString::fromLocal8Bit(std::strerror(EACCES)));
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST(System, HelpersWriteNothingToTheConsole) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // Both streams are captured around every helper, including lookups of a missing entry and a
    // delete that has nothing to remove.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    RySystem::Finalize();
    RySystem::Initialize();
    RySystem::GetStartupDirectory();
    RySystem::GetDecimalSeparator();
    RySystem::IsExistingFile(temp.path() + "/none");
    RySystem::DirExists(temp.path());
    RySystem::GetFileDateTime(temp.path() + "/none");
    RySystem::DeleteFileIfExists(temp.path() + "/none");
    RySystem::ExtractFileTitle("/a/b.c", false);
    RySystem::IsDirect2DCanvas();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

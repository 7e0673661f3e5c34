// tarvex-download's arguments, list lines and runs against the simulated logger.
#include "DownloadTool.h"

#include "FileSizeLimit.h"
#include "LoggerLink.h"
#include "PeerConnection.h"
#include "QtPrinters.h"
#include "SessionGenerator.h"
#include "TerminalProcess.h"
#include "data/DbSessions.h"
#include "file/DbSqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace LoggerSim;

TEST(DownloadTool, Arguments) {
    struct Case {
        QStringList Arguments;
        bool Ok;
        int Com;
        const char* Bluetooth;
        int Download = 0;
        const char* Db = "";
    };
    const Case cases[] = {
        {{"--com", "3", "--list"}, true, 3, ""},
        {{"--list", "--bluetooth", "TARVEX 1"}, true, 0, "TARVEX 1"},
        {{"--com", "0", "--list"}, false, 0, ""},
        {{"--com", "49", "--list"}, false, 0, ""},
        {{"--com", "x", "--list"}, false, 0, ""},
        {{"--com", "3"}, false, 0, ""},
        {{"--com", "3", "--bluetooth", "A", "--list"}, false, 0, ""},
        {{"--list"}, false, 0, ""},
        {{"--bluetooth", "", "--list"}, false, 0, ""},
        {{"--code", "1234", "--com", "3", "--list"}, false, 0, ""}, // the code never comes as an argument
        {{"--com"}, false, 0, ""},
        {{"--com", "3", "--download", "2", "--db", "a|b/data.db"}, true, 3, "", 2, "a|b/data.db"},
        {{"--db", "x.db", "--bluetooth", "T", "--download", "1"}, true, 0, "T", 1, "x.db"},
        {{"--com", "3", "--download", "2"}, false, 0, ""},
        {{"--com", "3", "--db", "x.db"}, false, 0, ""},
        {{"--com", "3", "--list", "--download", "1", "--db", "x.db"}, false, 0, ""},
        {{"--com", "3", "--download", "0", "--db", "x.db"}, false, 0, ""},
        {{"--com", "3", "--download", "x", "--db", "x.db"}, false, 0, ""},
        {{"--com", "3", "--download", "1", "--db", ""}, false, 0, ""},
        {{"--com=4", "--list"}, true, 4, ""},
        {{"--com", "3", "--list", "extra"}, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
        DownloadTool::TOptions options;
        UnicodeString error;
        EXPECT_EQ(DownloadTool::ParseArguments(c.Arguments, options, error), c.Ok);
        EXPECT_EQ(error.isEmpty(), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(options.Com, c.Com);
            EXPECT_EQ(options.Bluetooth, QString::fromUtf8(c.Bluetooth));
            EXPECT_EQ(options.List, c.Download == 0);
            EXPECT_EQ(options.Download, c.Download);
            EXPECT_EQ(options.Db, QString::fromUtf8(c.Db));
        }
    }
}

TEST(DownloadTool, HelpAndVersionAreAnsweredWithoutALogger) {
    for (const char* asked : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(asked);
        DownloadTool::TOptions options;
        UnicodeString error;
        ASSERT_TRUE(DownloadTool::ParseArguments({QString::fromLatin1(asked), QStringLiteral("--list")},
                                                 options, error));
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(options.Com, 0);
        if (std::string(asked) == "--version") {
            EXPECT_EQ(options.Information, QStringLiteral("tarvex-download 1.0.5\n"));
            continue;
        }
        for (const char* named :
             {"--com <N>", "--bluetooth <NAME>", "--list", "--download <K>", "--db <PATH>", "standard input"})
            EXPECT_TRUE(options.Information.contains(QString::fromLatin1(named))) << named;
    }
}

TSessionDescription At(std::uint8_t day, std::uint8_t hour, const char* driver, std::uint32_t bestMs) {
    TSessionDescription s;
    s.Day = day, s.Month = 3, s.Year = 25, s.Hour = hour, s.Minute = 4, s.Second = 9;
    s.Driver = driver;
    s.Track = "CIRCUIT";
    s.TrackNumber = 0xFF;
    s.LapCount = 7;
    s.BestMs = bestMs;
    return s;
}

TEST(DownloadTool, ListsTheSessionsNewestFirst) {
    TLoggerImage image;
    image.AddSession(At(2, 9, "ANN", 61'712));
    image.AddSession(At(5, 17, "BOB", 125'003));
    image.AddSession(At(2, 15, "CY", 59'050));
    TPtyLogger link(image);
    link.Simulator.SetPersonalCode("1234");
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    DownloadTool::TOptions options;
    options.Com = 7;
    options.List = true;
    EXPECT_EQ(DownloadTool::Run(options, *link.Device, QStringLiteral("1234"), outStream, errStream), 0);
    outStream.flush();
    EXPECT_EQ(out, QStringLiteral("2\t2025-03-05 17:04:09\tBOB\tCIRCUIT\t7\t2:05.003\n"
                                  "3\t2025-03-02 15:04:09\tCY\tCIRCUIT\t7\t0:59.050\n"
                                  "1\t2025-03-02 09:04:09\tANN\tCIRCUIT\t7\t1:01.712\n"));
    EXPECT_FALSE(err.contains(QStringLiteral("1234"))) << "the code is never shown";
}

TEST(DownloadTool, RefusedCodeAndSilentLoggerFail) {
    TLoggerImage image;
    image.AddSession(At(2, 9, "ANN", 61'712));
    TSocketLogger link(image);
    link.Simulator.SetPersonalCode("1234");
    DownloadTool::TOptions options;
    options.Com = 7;
    options.List = true;
    for (const char* expected : {"Personal code refused.\n", "The device is not responding.\n"}) {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        if (std::string(expected).starts_with("The device"))
            link.Simulator.SetFailure({TFailureMode::Silence, 0x2B});
        const UnicodeString code =
            std::string(expected).starts_with("Personal") ? QStringLiteral("9999") : QStringLiteral("1234");
        EXPECT_EQ(DownloadTool::Run(options, *link.Device, code, outStream, errStream), 1);
        errStream.flush();
        EXPECT_TRUE(err.endsWith(QString::fromLatin1(expected))) << err.toStdString();
        EXPECT_TRUE(out.isEmpty());
    }
}

// Two generated sessions on the logger; the tool stores the second into a new file.
class DownloadToFile : public ::testing::Test {
protected:
    static TLoggerImage Image() {
        TLoggerImage image;
        for (std::uint32_t seed : {1u, 2u}) {
            TGeneratedShape shape;
            shape.Samples = 400;
            shape.Laps = 4;
            shape.Seed = seed;
            TSessionDescription session = GenerateSession(shape);
            session.Hour = static_cast<std::uint8_t>(9 + seed);
            image.AddSession(session);
        }
        return image;
    }

    int Download(int number, QString& err) {
        DownloadTool::TOptions options;
        options.Com = 7;
        options.Download = number;
        options.Db = Path;
        QString out;
        QTextStream outStream(&out), errStream(&err);
        const int status =
            DownloadTool::Run(options, *Link.Device, QStringLiteral("1234"), outStream, errStream);
        errStream.flush();
        outStream.flush();
        EXPECT_TRUE(out.isEmpty());
        EXPECT_FALSE(err.contains(QStringLiteral("1234"))) << "the code is never shown";
        return status;
    }

    void SetUp() override { Link.Simulator.SetPersonalCode("1234"); }

    QByteArray Contents() const {
        QFile file(Path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    }

    QTemporaryDir Folder;
    // A "|" is part of the file's name, not the end of a spec.
    QString Path = Folder.filePath("a|b.db");
    TSocketLogger Link{Image()};
};

TEST_F(DownloadToFile, StoresTheSessionThroughTheSessionTablesAndRefusesItTheSecondTime) {
    QString err;
    ASSERT_EQ(Download(2, err), 0) << err.toStdString();
    EXPECT_TRUE(err.startsWith("Downloading session 2\n")) << err.toStdString();
    EXPECT_TRUE(err.endsWith("Stored session 2: 4 laps, 400 samples\n")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Folder.filePath("a")));

    // What the device decodes for session 2 is what the file holds.
    Data::TSession session;
    Data::TSessionDownload body;
    ASSERT_TRUE(Link.Device->GetSession(2, session));
    Link.Device->GetSessionInfos(session, body);
    TPeer peer(Path);
    EXPECT_EQ(peer.Value("SELECT CDATETIME FROM TSESSIONS_V3"),
              QStringLiteral("integer:%1").arg(session.DateTime.Value()));
    EXPECT_EQ(peer.Value("SELECT CDRIVER FROM TSESSIONS_V3"), "text:" + session.Driver);
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TS1_REC_V2"),
              QStringLiteral("integer:%1").arg(body.Records.Count()));
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TS1_PTS_V2"), "integer:11");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_LAPS_V1 WHERE CSESSION=1"),
              QStringLiteral("integer:%1").arg(body.Laps.Count()));
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TKEYS WHERE CNAME='TSESSIONS'"), "integer:1");

    QString again;
    EXPECT_EQ(Download(2, again), 1);
    EXPECT_TRUE(again.endsWith(
        QString::fromUtf8("Le champ CDATETIME (%1) est déjà utilisé. Impossible d'insérer cette "
                          "fiche.\n")
            .arg(session.DateTime.Value())))
        << again.toStdString();
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_V3"), "integer:1");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM sqlite_master WHERE name LIKE 'TS2%'"), "integer:0");

    QString first;
    EXPECT_EQ(Download(1, first), 0) << first.toStdString();
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_V3"), "integer:2");
}

// Before, a session left half-way round its fourth lap was stored with that lap's part for its
// best time ("4 laps", best 26.37 s on the circuit, 18.90 s on the stage) where the logger
// lists 3 laps and the best of those.
TEST(DownloadTool, SessionEndingMidLapStoresTheLoggersBestAndCountAndKeepsItsUnfinishedLap) {
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "circuit" : "stage");
        // 1000 samples: a period of 330 ms.
        const TSessionDescription s = GenerateSession({1000, 4, true, closed, 3, true});
        TLoggerImage image;
        image.AddSession(s);
        TSocketLogger link(image);
        link.Simulator.SetPersonalCode("1234");
        QTemporaryDir folder;
        DownloadTool::TOptions options;
        options.Com = 7;
        const auto run = [&](QString& out, QString& err) {
            QTextStream outStream(&out), errStream(&err);
            const int status =
                DownloadTool::Run(options, *link.Device, QStringLiteral("1234"), outStream, errStream);
            outStream.flush();
            errStream.flush();
            return status;
        };
        const QString best = QStringLiteral("%1:%2.%3")
                                 .arg(s.BestMs / 60'000)
                                 .arg(s.BestMs / 1000 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(s.BestMs % 1000, 3, 10, QLatin1Char('0'));
        QString list, listErr;
        options.List = true;
        ASSERT_EQ(run(list, listErr), 0) << listErr.toStdString();
        EXPECT_TRUE(list.endsWith(QStringLiteral("\t3\t") + best + u'\n')) << list.toStdString();

        options.List = false;
        options.Download = 1;
        options.Db = folder.filePath("data.db");
        QString out, err;
        ASSERT_EQ(run(out, err), 0) << err.toStdString();
        EXPECT_TRUE(err.endsWith("Stored session 1: 3 laps and 1 unfinished, 1000 samples\n"))
            << err.toStdString();
        TPeer peer(options.Db);
        EXPECT_EQ(peer.Value("SELECT CBESTTIME FROM TSESSIONS_V3"),
                  QStringLiteral("integer:%1").arg(s.BestMs));
        EXPECT_EQ(peer.Value("SELECT CLAPS FROM TSESSIONS_V3"), "integer:3");
        EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_LAPS_V1"), "integer:4") << "the last lap kept";
        // Its part of a lap, the shortest time of all, ends on the session's last sample.
        EXPECT_EQ(peer.Value("SELECT CEND FROM TSESSIONS_LAPS_V1 ORDER BY CIDX DESC LIMIT 1"),
                  "integer:1000");
        EXPECT_EQ(peer.Value("SELECT CIDX FROM TSESSIONS_LAPS_V1 ORDER BY CTIME LIMIT 1"), "integer:4");
    }
}

// Before, a session left before the logger closed any lap was stored with the logger's best
// (none: 0), which the next read of its laps wrote over with 99 hours: a change of the file that
// nothing made, which every other program took for one.
TEST(DownloadTool, SessionWithoutAClosedLapIsStoredWithTheBestItsReadFindsSoThatReadingWritesNothing) {
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "circuit" : "stage");
        TGeneratedShape shape;
        shape.Samples = 400;
        shape.Laps = 1;
        shape.Closed = closed;
        shape.EndsMidLap = true;
        TLoggerImage image;
        image.AddSession(GenerateSession(shape));
        TSocketLogger link(image);
        link.Simulator.SetPersonalCode("1234");
        QTemporaryDir folder;
        DownloadTool::TOptions options;
        options.Com = 7;
        options.Download = 1;
        options.Db = folder.filePath("data.db");
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        ASSERT_EQ(DownloadTool::Run(options, *link.Device, QStringLiteral("1234"), outStream, errStream), 0);
        errStream.flush();
        EXPECT_TRUE(err.endsWith("Stored session 1: 0 laps and 1 unfinished, 400 samples\n"))
            << err.toStdString();

        TPeer peer(options.Db);
        EXPECT_EQ(peer.Value("SELECT CBESTTIME FROM TSESSIONS_V3"), "integer:356400000");
        const QString version = peer.Value("PRAGMA data_version");
        {
            // The program, started on the file.
            RyFile::TDbSqlite db;
            db.ConnectFile(options.Db, false);
            Data::TDbSessions sessions;
            sessions.Open(&db, RyFile::TDbList::dmWholeTable);
            Ry::TList<Data::TLap> laps;
            Data::TLapClosing closing;
            sessions.LoadLaps(1, laps, &closing);
            EXPECT_EQ(laps.Count(), 1);
            EXPECT_EQ(closing.FinishedCount(laps), 0);
            sessions.LoadLaps(1, laps);
            sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
        }
        EXPECT_EQ(peer.Value("PRAGMA data_version"), version) << "the read wrote";
        EXPECT_EQ(peer.Value("SELECT CBESTTIME FROM TSESSIONS_V3"), "integer:356400000");
    }
}

TEST_F(DownloadToFile, FailedDownloadOrMissingSessionStoresNothing) {
    QString missing;
    EXPECT_EQ(Download(3, missing), 1);
    EXPECT_TRUE(missing.endsWith("The device holds no session 3 (2 sessions).\n")) << missing.toStdString();

    Link.Simulator.SetFailure({TFailureMode::Silence, 0x17});
    QString silent;
    EXPECT_EQ(Download(1, silent), 1);
    EXPECT_TRUE(silent.endsWith("The device is not responding.\n")) << silent.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path));
}

// Before, the erased header had the tool read 16 MB for 15 s and store 835,566 samples of
// erased flash with exit status 0.
TEST_F(DownloadToFile, ErasedOrDamagedHeaderFailsAtOnceAndStoresNothing) {
    struct Case {
        const char* Name;
        std::uint32_t End; // the header's end address
        const char* Message;
    };
    const std::uint32_t start = Link.Simulator.Image().Placement(1).Start;
    const Case cases[] = {
        {"erased", 0xFFFFFF, "The session header is erased (end address FFFFFF): nothing was downloaded.\n"},
        {"end before the body", start + 100,
         "The session header is damaged (its end lies before its body): nothing was downloaded.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Link.Simulator.Image().SetFlash(start + 4, {static_cast<std::uint8_t>(c.End & 0xFF),
                                                    static_cast<std::uint8_t>(c.End >> 8 & 0xFF),
                                                    static_cast<std::uint8_t>(c.End >> 16)});
        const std::uint64_t began = Link.Time.Now;
        QString err;
        EXPECT_EQ(Download(1, err), 1);
        EXPECT_TRUE(err.endsWith(QString::fromLatin1(c.Message))) << err.toStdString();
        EXPECT_LT(Link.Time.Now - began, 1000u) << "refused before the body is read";
        for (const TFrameLog& frame : Link.Simulator.Frames())
            EXPECT_NE(frame.Bytes[0], 0x17) << "no body read";
        EXPECT_FALSE(QFileInfo::exists(Path));
    }
}

// The samples' count and sums, as another program sums the rows the tool stored.
struct TSampleSums {
    std::int64_t Count = 0, Speeds = 0, Latitudes = 0, Longitudes = 0;
    bool operator==(const TSampleSums&) const = default;
};

TSampleSums SumsOf(const TSessionDescription& s) {
    TSampleSums sums;
    for (const TStreamItem& item : s.Stream)
        if (const auto* r = std::get_if<TRecord>(&item)) {
            ++sums.Count;
            sums.Speeds += r->Speed;
            sums.Latitudes += r->Latitude;
            sums.Longitudes += r->Longitude;
        }
    return sums;
}

TSampleSums StoredSums(const QString& path, int id) {
    TPeer peer(path);
    const auto value = [&](const char* what) {
        return peer.Value(QStringLiteral("SELECT %1 FROM TS%2_REC_V2").arg(QString::fromLatin1(what)).arg(id))
            .section(u':', 1)
            .toLongLong();
    };
    return {value("count(*)"), value("sum(CSPD)"), value("sum(CLAT)"), value("sum(CLON)")};
}

// --- The program on a terminal, as a user runs it ----------------------------------------------

// A folder to start the program in, whose "com7" is the given path.
class ToolOnATerminal : public ::testing::Test {
protected:
    void LinkCom7(const std::string& target) {
        ASSERT_EQ(
            ::symlink(target.c_str(), Folder.filePath(QStringLiteral("com7")).toLocal8Bit().constData()), 0);
    }
    TTerminalProcess& Run(const QStringList& arguments) {
        Program = std::make_unique<TTerminalProcess>(QStringLiteral(TARVEX_DOWNLOAD_PROGRAM), arguments,
                                                     Folder.path());
        return *Program;
    }

    // Nobody can write a file of mode 0444 but the superuser: a test run as root runs the program
    // as an ordinary user, in the folder made readable for it. That user may not reach the build
    // folder (a checkout in root's home, a clone in a "mktemp -d" folder): the program runs from a
    // copy in a folder of its own, with the leak checker's suppressions, which the sanitizer build
    // reads at the end, copied beside it. The program needs nothing else of the build at run time.
    TTerminalProcess& RunAsAnOrdinaryUser(const QStringList& arguments) {
        if (::geteuid() != 0)
            return Run(arguments);
        EXPECT_EQ(::chmod(Folder.path().toLocal8Bit().constData(), 0755), 0);
        EXPECT_EQ(::chmod(Copies.path().toLocal8Bit().constData(), 0755), 0);
        const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther;
        const QString program = Copies.filePath(QStringLiteral("tarvex-download"));
        if (!QFileInfo::exists(program)) {
            EXPECT_TRUE(QFile::copy(QStringLiteral(TARVEX_DOWNLOAD_PROGRAM), program));
            EXPECT_TRUE(QFile::setPermissions(program, everyone | QFileDevice::ExeOwner |
                                                           QFileDevice::ExeGroup | QFileDevice::ExeOther));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QStringList leakOptions = environment.value(QStringLiteral("LSAN_OPTIONS")).split(u':');
        for (QString& option : leakOptions) {
            const QString key = QStringLiteral("suppressions=");
            if (!option.startsWith(key))
                continue;
            const QString suppressions = Copies.filePath(QStringLiteral("lsan.supp"));
            if (!QFileInfo::exists(suppressions)) {
                EXPECT_TRUE(QFile::copy(option.mid(key.size()), suppressions));
                EXPECT_TRUE(QFile::setPermissions(suppressions, everyone));
            }
            option = key + suppressions;
        }
        if (environment.contains(QStringLiteral("LSAN_OPTIONS")))
            environment.insert(QStringLiteral("LSAN_OPTIONS"), leakOptions.join(u':'));
        const auto becomeNobody = [] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        };
        Program =
            std::make_unique<TTerminalProcess>(program, arguments, Folder.path(), becomeNobody, environment);
        return *Program;
    }

    QTemporaryDir Folder;
    QTemporaryDir Copies;
    std::unique_ptr<TTerminalProcess> Program;
};

// Before, the code was asked first: a missing port was found only after it was typed.
TEST_F(ToolOnATerminal, MissingPortIsSaidBeforeTheCodeIsAsked) {
    LinkCom7("/nonexistent/tty");
    TTerminalProcess& tool = Run({QStringLiteral("--com"), QStringLiteral("7"), QStringLiteral("--list")});
    EXPECT_TRUE(tool.ReadUntil("Unable to connect device COM7")) << tool.Output;
    ASSERT_TRUE(tool.Finish());
    EXPECT_EQ(tool.Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.Process.exitCode(), 1);
    EXPECT_EQ(tool.Output.find("Personal code"), std::string::npos) << tool.Output;
}

// Before, Ctrl-C at the prompt left the user's terminal without echo.
TEST_F(ToolOnATerminal, TerminalEchoesAgainHoweverThePromptEnds) {
    struct Case {
        const char* Name;
        std::function<void(TTerminalProcess&)> End;
        QProcess::ExitStatus Status;
        int ExitCode; // for a normal exit
        const char* Said;
    };
    const Case cases[] = {
        {"code typed", [](TTerminalProcess& t) { t.Type("1234\n"); }, QProcess::NormalExit, 0, "\tANN\t"},
        {"end of input", [](TTerminalProcess& t) { t.Type("\x04"); }, QProcess::NormalExit, 1,
         "Personal code refused."},
        {"Ctrl-C", [](TTerminalProcess& t) { t.Type("\x03"); }, QProcess::CrashExit, 0, ""},
        {"killed", [](TTerminalProcess& t) { t.Signal(SIGTERM); }, QProcess::CrashExit, 0, ""},
        {"hung up", [](TTerminalProcess& t) { t.Signal(SIGHUP); }, QProcess::CrashExit, 0, ""},
    };
    TLoggerImage image;
    image.AddSession(At(2, 9, "ANN", 61'712));
    TSimulator logger(image);
    logger.SetPersonalCode("1234");
    LinkCom7(logger.StartPty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTerminalProcess& tool =
            Run({QStringLiteral("--com"), QStringLiteral("7"), QStringLiteral("--list")});
        ASSERT_TRUE(tool.ReadUntil("Personal code: ")) << tool.Output;
        EXPECT_FALSE(tool.Echoes()) << "the code is typed unseen";
        c.End(tool);
        ASSERT_TRUE(tool.Finish());
        EXPECT_TRUE(tool.Echoes());
        EXPECT_EQ(tool.Process.exitStatus(), c.Status);
        if (c.Status == QProcess::NormalExit) {
            EXPECT_EQ(tool.Process.exitCode(), c.ExitCode);
        }
        EXPECT_NE(tool.Output.find(c.Said), std::string::npos) << tool.Output;
        EXPECT_EQ(tool.Output.find("1234"), std::string::npos) << "the code is never shown";
    }
}

// The logger is full: its newest session goes round the top of the 16 MB flash and writes over
// the oldest. Before, "--download 3" said its header was damaged (its end lies below its start),
// and the oldest, its header the newest one's samples, was listed with a date in 1900 and a
// track of stray bytes and stored by "--download 1", exit status 0.
TEST_F(ToolOnATerminal, FullLoggerStoresTheNewestSessionWholeAndRefusesTheOneItWroteOver) {
    const TSessionDescription sessions[] = {GenerateSession({400, 4, true, true, 1}),
                                            GenerateSession({400, 4, true, true, 2}),
                                            GenerateSession({400, 4, true, false, 3})};
    TLoggerImage image;
    image.AddSession(sessions[0]);
    image.AddSession(sessions[1]);
    image.SetNextAddress(TLoggerImage::FlashSize - 1000);
    image.AddSession(sessions[2]);
    ASSERT_GT(image.Placement(3).End, image.Placement(1).Start) << "round the top over the oldest";
    TSimulator logger(image);
    logger.SetPersonalCode("1234");
    LinkCom7(logger.StartPty());
    const QString db = Folder.filePath(QStringLiteral("data.db"));
    struct Case {
        QStringList Arguments;
        int ExitCode;
        const char* Said;
    };
    const Case cases[] = {
        {{"--list"},
         0,
         "3\t2024-06-04 14:30:05\tSIM\tSIM STAGE\t4\t0:46.530\r\n"
         "2\t2024-06-03 14:30:05\tSIM\tSIM CIRCUIT\t4\t1:27.220\r\n"
         "1\tWritten over by a newer session: it cannot be downloaded.\r\n"},
        {{"--download", "1", "--db", db},
         1,
         "The session was written over by a newer session: nothing was downloaded.\r\n"},
        {{"--download", "3", "--db", db}, 0, "Stored session 3: 4 laps, 400 samples\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
        const bool refusal = c.ExitCode == 1;
        TTerminalProcess& tool = Run(QStringList{QStringLiteral("--com"), QStringLiteral("7")} + c.Arguments);
        tool.Type("1234\n");
        EXPECT_TRUE(tool.ReadUntil(c.Said)) << tool.Output;
        ASSERT_TRUE(tool.Finish());
        EXPECT_EQ(tool.Process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.Process.exitCode(), c.ExitCode) << tool.Output;
        if (refusal) {
            // The database check may leave the file it made, empty: nothing is stored in it.
            EXPECT_EQ(QFileInfo(db).size(), 0);
            for (const TFrameLog& frame : logger.Frames())
                EXPECT_NE(frame.Bytes[0], 0x17) << "no body read";
        }
    }
    EXPECT_EQ(StoredSums(db, 1), SumsOf(sessions[2]));
    EXPECT_EQ(TPeer(db).Value("SELECT count(*) FROM TSESSIONS_V3"), "integer:1");
}

// An empty file (made by "touch", or by an SQLite shell that only read) is a new database: the
// session goes in. A store that fails leaves the file byte for byte as it was: it changed from
// 0 to 8192 bytes, the counter tables and an empty session table made, though nothing was stored.
TEST_F(DownloadToFile, EmptyFileTakesTheSessionAndAFailedStoreLeavesAnExistingFileAsItWas) {
    // The disk is full that many bytes past the file's size (0: not full). A new file takes 24 KB
    // for its counter and session tables and 48 KB with the session.
    struct Case {
        const char* name;
        bool holdsASession;
        int room;
        int status;
    };
    const Case cases[] = {
        {"empty", false, 0, 0},
        {"empty, disk full", false, 32 * 1024, 1},
        {"holding a session, disk full", true, 8 * 1024, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path);
        if (c.holdsASession) {
            QString first;
            ASSERT_EQ(Download(1, first), 0) << first.toStdString();
        } else {
            QFile empty(Path);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        }
        const QByteArray before = Contents();
        QString err;
        {
            std::optional<TFileSizeLimit> full;
            if (c.room != 0)
                full.emplace(static_cast<rlim_t>(before.size() + c.room));
            EXPECT_EQ(Download(2, err), c.status) << err.toStdString();
        }
        if (c.status == 0) {
            TPeer peer(Path);
            EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_V3"), "integer:1");
            EXPECT_EQ(peer.Value("SELECT CVALUE FROM TKEYS WHERE CNAME='TSESSIONS'"), "integer:1");
        } else {
            EXPECT_TRUE(err.contains("Some kind of disk I/O error occurred / COMMIT TRANSACTION TR"))
                << err.toStdString();
            EXPECT_EQ(Contents(), before);
            EXPECT_FALSE(QFileInfo::exists(Path + "-journal"));
        }
    }
}

// The check of the --db file writes nothing into it: a file it had to make stays empty, as does an
// empty file (the store sets it up in its own batch), and a database keeps its bytes. The file it
// made is not removed again: the program, or another download, may have opened it meanwhile.
TEST(DownloadTool, DatabaseCheckLeavesEveryFileAsItWas) {
    QTemporaryDir folder;
    const QString missing = folder.filePath("new.db");
    const QString empty = folder.filePath("empty.db");
    const QString database = folder.filePath("data.db");
    QFile(empty).open(QIODevice::WriteOnly);
    {
        RyFile::TDbSqlite db;
        db.ConnectFile(database, true);
    }
    // The check passes and says nothing.
    const auto check = [](const QString& path) {
        DownloadTool::TOptions options;
        options.Download = 1;
        options.Db = path;
        QString err;
        QTextStream errStream(&err);
        EXPECT_TRUE(DownloadTool::CheckDatabase(options, errStream));
        errStream.flush();
        EXPECT_EQ(err, QString());
    };
    for (const QString& path : {missing, empty, database}) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
        file.close();
        check(path);
        EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing"),
                  path == missing ? QByteArray() : before);
        EXPECT_FALSE(QFileInfo::exists(path + "-journal"));
    }
    // A link to a file not made yet stays a link: the store makes the file it points at.
    const QString link = folder.filePath("link.db");
    ASSERT_TRUE(QFile::link(folder.filePath("later.db"), link));
    check(link);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// Before, the tool took the code and downloaded the whole session (13 flash reads here), and only
// then found that the file could not take it.
TEST_F(ToolOnATerminal, DatabaseThatCannotTakeTheSessionFailsBeforeThePortAndTheCode) {
    TLoggerImage image;
    image.AddSession(At(2, 9, "ANN", 61'712));
    TSimulator logger(image);
    logger.SetPersonalCode("1234");
    LinkCom7(logger.StartPty());
    const QString text = Folder.filePath("notes.txt");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("lap times\n");
    }
    const QString readOnly = Folder.filePath("read-only.db");
    {
        RyFile::TDbSqlite db;
        db.ConnectFile(readOnly, true);
    }
    ASSERT_EQ(::chmod(readOnly.toLocal8Bit().constData(), 0444), 0);
    struct Case {
        const char* Name;
        QString Db;
        bool OrdinaryUser; // root writes any file
        const char* Said;
    };
    const Case cases[] = {
        {"text file", text, false, "File opened that is not a database file"},
        {"missing folder", Folder.filePath("missing/data.db"), false, "unable to create or open database "},
        {"read-only file", readOnly, true, "Attempt to write a readonly database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile file(c.Db);
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
        file.close();
        const QStringList arguments = {QStringLiteral("--com"),      QStringLiteral("7"),
                                       QStringLiteral("--download"), QStringLiteral("1"),
                                       QStringLiteral("--db"),       c.Db};
        TTerminalProcess& tool = c.OrdinaryUser ? RunAsAnOrdinaryUser(arguments) : Run(arguments);
        tool.Type("1234\n"); // typed ahead: a tool that asks for the code gets it
        ASSERT_TRUE(tool.Finish());
        EXPECT_EQ(tool.Process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.Process.exitCode(), 1);
        EXPECT_NE(tool.Output.find(c.Said), std::string::npos) << tool.Output;
        EXPECT_EQ(tool.Output.find("Personal code"), std::string::npos) << tool.Output;
        EXPECT_TRUE(logger.Frames().empty()) << "nothing is sent to the logger";
        EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing"), before);
        EXPECT_FALSE(QFileInfo::exists(c.Db + "-journal"));
    }
    EXPECT_FALSE(QFileInfo::exists(Folder.filePath("missing")));
}

} // namespace

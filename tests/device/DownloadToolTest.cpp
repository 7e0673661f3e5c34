// tarvex-download's arguments, list lines and runs against the simulated logger.
#include "DownloadTool.h"

#include "FileSizeLimit.h"
#include "LoggerLink.h"
#include "PeerConnection.h"
#include "QtPrinters.h"
#include "SessionGenerator.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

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

} // namespace

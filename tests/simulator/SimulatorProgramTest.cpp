// tarvex-simulator run as a user runs it: the link it makes in the folder it starts in, the
// entries it leaves alone, and its frame log.
#include "HostEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class SimulatorProgram : public ::testing::Test {
protected:
    ~SimulatorProgram() override {
        if (Program.state() != QProcess::NotRunning) {
            Program.kill();
            Program.waitForFinished();
        }
    }

    QString Com7() const { return Folder.filePath(QStringLiteral("com7")); }

    void Start(const QStringList& more = {}) {
        Program.setWorkingDirectory(Folder.path());
        Program.start(
            QStringLiteral(TARVEX_SIMULATOR_PROGRAM),
            QStringList{QStringLiteral("--com"), QStringLiteral("7")} +
                (more.isEmpty() ? QStringList{QStringLiteral("--sessions"), QStringLiteral("1")} : more));
        ASSERT_TRUE(Program.waitForStarted());
    }

    // The program's first line: the path of its port.
    QString PortPath() {
        while (!Program.canReadLine() && Program.waitForReadyRead(10'000)) {
        }
        return QString::fromLocal8Bit(Program.readLine()).trimmed();
    }

    // Ends the program as Ctrl-C or a kill does; its exit code and its frame log.
    int Stop(QStringList& log) {
        Program.terminate();
        EXPECT_TRUE(Program.waitForFinished(10'000));
        log = QString::fromLocal8Bit(Program.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        return Program.exitStatus() == QProcess::NormalExit ? Program.exitCode() : -1;
    }

    bool Exists(const QString& path) const {
        struct stat entry {};
        return ::lstat(QFile::encodeName(path).constData(), &entry) == 0;
    }

    QTemporaryDir Folder;
    QProcess Program;
};

// Before, the frame log showed the first bytes of the personal code the host sent.
TEST_F(SimulatorProgram, ServesThroughItsLinkLogsNoCodeAndRemovesOnlyItsOwnLink) {
    struct Case {
        const char* Name;
        std::function<void(const QString& com7)> Meanwhile; // what the user does while it runs
        bool LinkLeft;
    };
    const Case cases[] = {
        {"nothing", [](const QString&) {}, false},
        {"replaces the link with a file of theirs",
         [](const QString& com7) {
             QFile::remove(com7);
             QFile file(com7);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("mine");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Start();
        const QString path = PortPath();
        ASSERT_TRUE(path.startsWith(QStringLiteral("/dev/")));
        EXPECT_EQ(QFileInfo(Com7()).symLinkTarget(), path);
        {
            THostEnd host = THostEnd::OpenPort(Com7().toStdString());
            host.Send(Frame({0x2D, '6', '5', '4', '3', '2', '1'}));
            EXPECT_EQ(host.Read(1), TBytes({0x00}));
            host.Send(Frame({0x2B, 0x0F, 0x00, 0x35, 0x02}));
            EXPECT_EQ(host.Read(3), TBytes({0x01, 0x00, 0x01}));
        }
        c.Meanwhile(Com7());
        QStringList log;
        EXPECT_EQ(Stop(log), 0);
        EXPECT_EQ(log, QStringList({QStringLiteral("frame 1: 2D personal code (not shown), answered"),
                                    QStringLiteral("frame 2: 2B 0F 00 35 02 ... xor 13, answered")}));
        EXPECT_EQ(Exists(Com7()), c.LinkLeft);
        QFile::remove(Com7());
        Program.close();
    }
}

// Before, whatever "com7" was (the user's link to a real logger, a regular file) was replaced
// and then deleted when the simulator ended.
TEST_F(SimulatorProgram, ExistingComIsRefusedAndLeftAsItWas) {
    struct Case {
        const char* Name;
        std::function<void(const QString& com7)> Make;
        std::function<void(const QString& com7)> Check;
    };
    const Case cases[] = {
        {"a link to the user's logger",
         [](const QString& com7) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/ttyUSB0"), com7)); },
         [](const QString& com7) {
             EXPECT_EQ(QFileInfo(com7).symLinkTarget(), QStringLiteral("/dev/ttyUSB0"));
         }},
        {"a regular file",
         [](const QString& com7) {
             QFile file(com7);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("notes");
         },
         [](const QString& com7) {
             QFile file(com7);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             EXPECT_EQ(file.readAll(), QByteArray("notes"));
         }},
        {"a folder", [](const QString& com7) { ASSERT_TRUE(QDir().mkdir(com7)); },
         [](const QString& com7) { EXPECT_TRUE(QFileInfo(com7).isDir()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Make(Com7());
        Start();
        ASSERT_TRUE(Program.waitForFinished(10'000));
        EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Program.exitCode(), 1);
        EXPECT_EQ(
            QString::fromLocal8Bit(Program.readAllStandardError()),
            QStringLiteral("com7 already exists and is not replaced: remove it first, or choose another "
                           "--com\n"));
        c.Check(Com7());
        QFile::remove(Com7());
        QDir().rmdir(Com7());
        Program.close();
    }
}

// The logger's table entry of each session (bytes 6 and 7 to 9: lap count and best lap) says
// what a real logger's says of a session left half-way round its last lap: the laps it closed.
TEST_F(SimulatorProgram, EndMidLapServesSessionsWhoseTableCountsTheClosedLapsOnly) {
    Start({QStringLiteral("--sessions"), QStringLiteral("2"), QStringLiteral("--samples"),
           QStringLiteral("400"), QStringLiteral("--laps"), QStringLiteral("4"),
           QStringLiteral("--end-mid-lap")});
    ASSERT_TRUE(PortPath().startsWith(QStringLiteral("/dev/")));
    {
        THostEnd host = THostEnd::OpenPort(Com7().toStdString());
        host.Send(Frame({0x2D, '6', '5', '4', '3', '2', '1'}));
        EXPECT_EQ(host.Read(1), TBytes({0x00}));
        for (std::uint8_t session : {1, 2}) {
            SCOPED_TRACE(session);
            host.Send(Frame({0x2B, static_cast<std::uint8_t>(179 + session), 0x00, 0x00, 0x0A}));
            const TBytes entry = host.Read(11);
            ASSERT_EQ(entry.size(), 11u);
            EXPECT_EQ(entry[6], 3) << "laps";
            const int bestMs = entry[7] | entry[8] << 8 | entry[9] << 16;
            // A whole lap: about 95 s on the circuit (session 1), 60 s on the stage.
            EXPECT_GT(bestMs, session == 1 ? 70'000 : 40'000);
        }
    }
    QStringList log;
    EXPECT_EQ(Stop(log), 0);
}

// A user trying the shapes: --help lists them, a shape given wrongly is refused with the usage,
// and the shapes given rightly are served.
TEST_F(SimulatorProgram, HelpListsTheShapesAndAShapeGivenWronglyIsRefused) {
    struct Case {
        QStringList Arguments;
        int Exit;
        const char* Says; // on standard output, or standard error when refused
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "--finish-beside M"},
        {{QStringLiteral("--help")}, 0, "--pit-lane LAP,M,ASIDE,KMH"},
        {{QStringLiteral("--help")}, 0, "--paddock M,KMH,S"},
        {{QStringLiteral("--help")}, 0, "--line-stop LAP,M,S"},
        {{QStringLiteral("--pit-lane"), QStringLiteral("2,600,30")}, 2, "usage: tarvex-simulator"},
        {{QStringLiteral("--paddock"), QStringLiteral("300")}, 2, "usage: tarvex-simulator"},
        {{QStringLiteral("--line-stop"), QStringLiteral("2,0.75")}, 2, "usage: tarvex-simulator"},
        {{QStringLiteral("--help")}, 0, "--missed-line LAP"},
        {{QStringLiteral("--missed-line"), QStringLiteral("2,3")}, 2, "usage: tarvex-simulator"},
        {{QStringLiteral("--stray-run"), QStringLiteral("2,50,70")}, 2, "usage: tarvex-simulator"},
        {{QStringLiteral("--queue"), QStringLiteral("20")}, 2, "usage: tarvex-simulator"},
        {{QStringLiteral("--pit"), QStringLiteral("2,60")}, 2, "usage: tarvex-simulator"},
        {{QStringLiteral("--wander"), QStringLiteral("far")}, 2, "usage: tarvex-simulator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
        Start(c.Arguments);
        ASSERT_TRUE(Program.waitForFinished(10'000));
        EXPECT_EQ(Program.exitCode(), c.Exit);
        const QByteArray said =
            c.Exit == 0 ? Program.readAllStandardOutput() : Program.readAllStandardError();
        EXPECT_TRUE(said.contains(c.Says)) << said.toStdString();
        EXPECT_FALSE(Exists(Com7()));
        Program.close();
    }
    Start({QStringLiteral("--sessions"), QStringLiteral("2"),           QStringLiteral("--wander"),
           QStringLiteral("1.5"),        QStringLiteral("--dropouts"),  QStringLiteral("200"),
           QStringLiteral("--stray"),    QStringLiteral("200"),         QStringLiteral("--queue"),
           QStringLiteral("20,20"),      QStringLiteral("--pit"),       QStringLiteral("2,60,30"),
           QStringLiteral("--waits"),    QStringLiteral("4.5,10,45"),   QStringLiteral("--finish-beside"),
           QStringLiteral("15"),         QStringLiteral("--stray-run"), QStringLiteral("2,50"),
           QStringLiteral("--pit-lane"), QStringLiteral("3,600,30,60"), QStringLiteral("--paddock"),
           QStringLiteral("300,30,10"),  QStringLiteral("--line-stop"), QStringLiteral("4,0.75,1.5")});
    EXPECT_TRUE(PortPath().startsWith(QStringLiteral("/dev/")));
    QStringList log;
    EXPECT_EQ(Stop(log), 0);
}

} // namespace

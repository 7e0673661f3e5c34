// The window's settings in a "data.db" that another window shares, or that fails under it: what
// one window's user chose stays when the other closes, and a failing file never hangs the window
// nor leaves an action half done.
#include "MainWindowFixture.h"
#include "ModalAnswers.h"
#include "PeerConnection.h"
#include "core/NotifyEventObserver.h"
#include "display/Engine.h"
#include "platform/Exception.h"
#include "ui/TrackBar.h"

#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set in the second window's process: the folder of the first window's "data.db".
const char* const SecondWindowFolder = "TARVEX_TEST_SECOND_WINDOW_FOLDER";

class SharedSettings : public MainWindowFixture {
protected:
    SharedSettings() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    TMainForm& Shown() {
        TMainForm& form = Start();
        form.setWindowState(Qt::WindowNoState);
        form.resize(1280, 700);
        form.show();
        return form;
    }
    void Tick(int lapId) { ClickElement(Item(lapId), TSessionTreeDelegate::eCheckBox); }
    // The setting in "data.db", as another program reads it.
    QString Stored(const char* section, const char* key) {
        TPeer peer(Folder.PathOf("data.db"));
        return peer.Value(QStringLiteral("SELECT CVALUE FROM TPARAMETERS WHERE CSECTION='%1' AND CIDENT='%2'")
                              .arg(QLatin1String(section), QLatin1String(key)));
    }

    // Ends the window's own process: status 0 when every check held; what was seen on standard
    // error, where the test reads it.
    [[noreturn]] static void End(bool held, const QString& seen) {
        std::fprintf(stderr, "%s\n", seen.toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(held ? 0 : 1);
    }

    // The folder and "data.db" made an ordinary user's, who this process becomes when it runs as
    // root: only then can the folder be made read-only for it.
    void BecomeTheFolderOwner() {
        if (::geteuid() != 0)
            return;
        const uid_t nobody = 65534;
        const gid_t nobodyGroup = 65534;
        ::chmod(QFile::encodeName(Folder.Parent()).constData(), 0755);
        for (const QString& path : {Folder.Path(), Folder.PathOf("data.db")})
            if (::chown(QFile::encodeName(path).constData(), nobody, nobodyGroup) != 0)
                End(false, QStringLiteral("cannot give ") + path + QStringLiteral(" away"));
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0)
            End(false, QStringLiteral("cannot become an ordinary user"));
    }
    void SetFolderMode(mode_t mode) { ::chmod(QFile::encodeName(Folder.Path()).constData(), mode); }

    // The second window of TwoWindowsKeepWhatTheOtherChose, in a process of its own on the first
    // one's folder: it shows a lap, changes the unit, the refresh rate and the track's zoom, and
    // closes.
    void RunSecondWindow(const QString& folder) {
        QDir::setCurrent(folder);
        RySystem::Finalize();
        RySystem::Initialize();
        TMainForm& form = Shown();
        Data::TDbSessions* sessions = Data::TManager::Instance()->GetDbSessions();
        Tick(LapIds(sessions->CidxList().GetRef(1)).at(0));
        form.RBSpeed1->setChecked(true);
        form.TBRefreshRate->SetValue(0);
        form.TrackBarZoom->SetValue(80);
        Form.reset();
    }
};

} // namespace

// The window that closed last wrote back every setting it had loaded, once its change watch had
// seen the other's: one window set "Mph" and closed, the other, which never touched the unit,
// closed later and put km/h back. Two windows in two processes on one "data.db".
TEST_F(SharedSettings, TwoWindowsKeepWhatTheOtherChose) {
    if (const QString folder = qEnvironmentVariable(SecondWindowFolder); !folder.isEmpty()) {
        RunSecondWindow(folder);
        return;
    }
    const int session = StoreSession("Kart", "Ann", At(1, 10, 0));
    Shown();
    Tick(LapIds(session).at(0));
    ASSERT_EQ(Displayed().size(), 1u);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(SecondWindowFolder), Folder.Path());
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=SharedSettings.TwoWindowsKeepWhatTheOtherChose")});
    ASSERT_TRUE(second.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(second.readAll());
    ASSERT_EQ(second.exitStatus(), QProcess::NormalExit) << output.toStdString();
    ASSERT_EQ(second.exitCode(), 0) << output.toStdString();
    ASSERT_EQ(Stored("COMMON", "USE_MPH"), "text:1") << output.toStdString();

    // This window's change watch sees the other's settings, then the window closes.
    Timers.Advance(13000);
    Form.reset();
    EXPECT_EQ(Stored("COMMON", "USE_MPH"), "text:1");
    EXPECT_EQ(Stored("COMMON", "REFRESH_RATE"), "text:0");
    EXPECT_EQ(Stored("Kart", "ZOOM"), "text:40");
}

// "data.db" overwritten by a copy that is no database while the window runs: at the close the
// settings' message came back within 0.15 s of every OK, for ever, since the replay timer still
// ticked under it, built the engine again and failed on the file at each tick. The window closes
// with its one message.
TEST_F(SharedSettings, ADataDbReplacedByATextFileClosesTheWindowWithOneMessage) {
    const int session = StoreSession("Kart", "Ann", At(1, 10, 0));
    EXPECT_EXIT(
        {
            TMainForm& form = Shown();
            Tick(LapIds(session).at(0));
            form.RBSpeed1->setChecked(true);
            {
                QFile file(Folder.PathOf("data.db"));
                if (!file.open(QIODevice::ReadWrite) ||
                    file.write(QByteArray("not a database\n").repeated(1 << 12)) < 0)
                    End(false, QStringLiteral("cannot overwrite data.db"));
            }
            // While the message shows, a second of the window's timers passes.
            TModalAnswers answers([this] { Timers.Advance(1000); });
            Form.reset();
            End(answers.Seen.size() == 1 && answers.Seen[0].startsWith("Some settings could not be stored"),
                QStringLiteral("closed, %1 message(s): ").arg(answers.Seen.size()) +
                    answers.Seen.join(" | "));
        },
        ::testing::ExitedWithCode(0),
        "closed, 1 message\\(s\\): Some settings could not be stored in data.db");
}

// Its folder made read-only while laps were ticked: unticking lap 1 told the failed settings
// write and left the lap in the lap table and on the map though the tree showed it unticked, and
// Download told it and never opened the device dialog. The untick, the Download and a switch to
// all laps go through, each telling what could not be stored once.
TEST_F(SharedSettings, AReadOnlyFolderLetsTheUntickTheDownloadAndAModeSwitchGoThrough) {
    const int session = StoreSession("Kart", "Ann", At(1, 10, 0));
    EXPECT_EXIT(
        {
            BecomeTheFolderOwner();
            const std::vector<int> laps = LapIds(session);
            TMainForm& form = Shown();
            Tick(laps.at(0));
            Tick(laps.at(1));
            form.TrackBarZoom->SetValue(80);
            SetFolderMode(0555);
            QStringList failed;
            const auto check = [&failed](bool held, const QString& what) {
                if (!held)
                    failed << what;
            };

            TModalAnswers answers;
            Tick(laps.at(0));
            check(Displayed() == std::vector<int>{laps.at(1)}, "lap 1 left the replay");
            check(!Checked(Item(laps.at(0))) && Checked(Item(laps.at(1))), "the tree agrees");
            check(form.LayoutData->height() == 18 * 1 + 23, "the lap table shows one lap");
            check(answers.Seen.size() == 1 && answers.Seen.last().contains("ZOOM"), "the untick told once");

            form.TrackBarZoom->SetValue(70);
            form.BtnDownload->click();
            check(answers.Seen.size() == 3 && answers.Seen[1].contains("ZOOM") &&
                      answers.Seen[2] == "dialog Download",
                  "Download told once and opened the device dialog");
            check(Displayed().empty(), "the replay cleared for the download");

            Tick(laps.at(0));
            form.TrackBarZoom->SetValue(60);
            Tree().setCurrentItem(Item(-session));
            form.MenuDisplayAllLaps->trigger();
            check(Displayed() == laps, "all laps shown");
            check(answers.Seen.size() == 4 && answers.Seen[3].contains("ZOOM"), "the switch told once");

            SetFolderMode(0755);
            Form.reset();
            End(failed.isEmpty(), QStringLiteral("failed: ") + failed.join(", ") +
                                      QStringLiteral("\nseen: ") + answers.Seen.join(" | "));
        },
        ::testing::ExitedWithCode(0), "failed: \n");
}

// A failure met under the replay's 10 ms timer was told in a new box at every tick, the timer
// ticking on under each box: it is told once.
TEST_F(SharedSettings, AFailureUnderTheReplayTimerIsToldOnce) {
    const int session = StoreSession("Kart", "Ann", At(1, 10, 0));
    Shown();
    Tick(LapIds(session).at(0));
    const auto run = [this](int milliseconds) {
        for (int t = 0; t < milliseconds; t += 10) {
            Time.Advance(10);
            Timers.Advance(10);
        }
    };
    Display::TEngine* engine = Display::TEngine::Instance();
    Ry::TNotifyEventObserver failing([](QObject*) { throw Exception(QStringLiteral("frame refused")); },
                                     &engine->GetFrameObservable());
    engine->StartStop();
    TModalAnswers answers([&run] { run(1000); });
    run(200);
    EXPECT_EQ(answers.Seen, QStringList{QStringLiteral("frame refused")});
}

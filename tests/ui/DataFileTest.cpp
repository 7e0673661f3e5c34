// "data.db" in states a user leaves it in: made empty ("touch data.db", or an SQLite shell that
// only read), or read-only. The program starts, is used and closed in a process of its own,
// which must end with status 0: a failure at close used to end it with an abort.
#include "MainWindowFixture.h"
#include "PeerConnection.h"

#include <QFile>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DataFile : public MainWindowFixture {
protected:
    DataFile() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // Accepts each message box as it opens, keeping its text.
    void KeepBoxes(TModalScript& script, int count) {
        for (int i = 0; i < count; ++i)
            script.Then([this](QWidget* modal) {
                auto* box = dynamic_cast<QMessageBox*>(modal);
                Shown << (box ? box->text() : QStringLiteral("not a message box"));
                if (box)
                    box->accept();
            });
    }

    // Ends the program's process: with status 0 when every check held, else 1; what was seen
    // goes to standard error, where the test reads it.
    [[noreturn]] void End(bool held, const QString& seen) {
        std::fprintf(stderr, "%s\nshown: %s\n", seen.toUtf8().constData(),
                     Shown.join(" | ").toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(held ? 0 : 1);
    }

    // Nobody can write a file of mode 0444 but the superuser: a test run by root becomes an
    // ordinary user here, in the program's own process, after the folder was made readable.
    void BecomeAnOrdinaryUser() {
        if (::geteuid() != 0)
            return;
        for (const QString& folder : {Folder.Parent(), Folder.Path()})
            ::chmod(folder.toLocal8Bit().constData(), 0755);
        const gid_t nobodyGroup = 65534;
        const uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0)
            End(false, QStringLiteral("cannot become an ordinary user"));
    }

    QStringList Shown;
};

} // namespace

// The empty file was taken for a database without the counter tables: every store failed, and
// the close aborted on the settings it could not write.
TEST_F(DataFile, EmptyDataDbIsANewDatabaseThatStoresAndClosesNormally) {
    {
        QFile empty(Folder.PathOf("data.db"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    EXPECT_EXIT(
        {
            Start();
            QString stored;
            try {
                stored = QString::number(StoreSession("Kart", "Ann", At(1, 10, 0)));
            } catch (const Exception& e) {
                stored = e.Message();
            }
            SetUseMph(true);
            TModalScript script;
            KeepBoxes(script, 1); // none is expected; one that opens must not hang the test
            Form.reset();
            TPeer peer(Folder.PathOf("data.db"));
            const QString sessions = peer.Value("SELECT count(*) FROM TSESSIONS_V3");
            const QString mph =
                peer.Value("SELECT CVALUE FROM TPARAMETERS WHERE CSECTION='COMMON' AND CIDENT='USE_MPH'");
            End(stored == "1" && sessions == "integer:1" && mph == "text:1" && Shown.isEmpty(),
                "stored " + stored + ", sessions " + sessions + ", mph " + mph);
        },
        ::testing::ExitedWithCode(0), "stored 1, sessions integer:1, mph text:1");
}

// A read-only "data.db" started without a word and the close aborted: the engine's destructor
// threw on the first setting it could not write.
TEST_F(DataFile, ReadOnlyDataDbIsSaidAtStartUpItsLapsReplayAndTheCloseEndsNormally) {
    // A first run: a session stored, and the program's settings written at its close.
    const int session = StoreSession("Kart", "Ann", At(1, 10, 0));
    SetUseMph(false);
    const UnicodeString unstored = DeleteEngine();
    ASSERT_TRUE(unstored.isEmpty()) << unstored.toStdString();
    Data::TManager::DeleteInstance();
    ASSERT_EQ(::chmod(Folder.PathOf("data.db").toLocal8Bit().constData(), 0444), 0);
    EXPECT_EXIT(
        {
            BecomeAnOrdinaryUser();
            TModalScript script;
            KeepBoxes(script, 3); // two are expected
            TMainForm& form = Start();
            form.setWindowState(Qt::WindowNoState);
            form.resize(1280, 700);
            form.show();
            const std::vector<int> laps = LapIds(session);
            QTreeWidgetItem* const lap = Item(laps.at(0));
            if (lap)
                ClickElement(lap, TSessionTreeDelegate::eCheckBox);
            const std::vector<int> displayed = Displayed();
            // A change of the user's, which the close cannot store.
            SetUseMph(true);
            Form.reset();
            const bool replayed = displayed == std::vector<int>{laps.at(0)};
            End(replayed && Shown.size() == 2 && Shown[0].contains("data.db cannot be written") &&
                    Shown[1].contains("Some settings could not be stored in data.db"),
                replayed ? QStringLiteral("replayed")
                         : QStringLiteral("not replayed: %1 laps, %2 displayed, item %3")
                               .arg(laps.size())
                               .arg(displayed.size())
                               .arg(lap != nullptr));
        },
        ::testing::ExitedWithCode(0),
        "replayed\nshown: data.db cannot be written \\(Attempt to write a readonly database\\): its sessions "
        "can "
        "be viewed and replayed.* \\| Some settings could not be stored in data.db:");
}

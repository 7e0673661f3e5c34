#include "data/Manager.h"

#include "DbFixture.h"
#include "ManualTime.h"
#include "OpenCounter.h"
#include "StartupFolder.h"
#include "SyntheticCircuit.h"
#include "data/DbSessions.h"
#include "file/Parameters.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using Data::TManager;

namespace {

// The manager's instance goes with the test, whatever the test left.
class ManagerTest : public ::testing::Test {
protected:
    ~ManagerTest() override { TManager::DeleteInstance(); }

    static QStringList Tables(TPeer& peer) {
        QStringList names;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(peer.Db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1,
                           &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return names;
    }

    // Stores the circuit's session, started at that time, in the tables; gives its key.
    static int Store(Data::TDbSessions& sessions, const Synthetic::TCircuit& circuit, std::int64_t start) {
        Data::TSession session = circuit.Session();
        session.DateTime = TTimeValue(start);
        Data::TSessionDownload body = circuit.Download();
        return sessions.InsertSession(session, body);
    }

    TManualTimers Timers;
    TScriptedRandom Random;
    TManualTime Time;
};

} // namespace

TEST_F(ManagerTest, FreshFolderGetsDataDbWithTheCounterTablesAndAnEmptySessionTable) {
    const TStartupFolder folder;
    TManager* manager = TManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(TManager::Instance(), manager);
    ASSERT_TRUE(QFileInfo::exists(folder.PathOf("data.db")));
    // It may come to hold personal codes: only its owner reads it.
    struct stat status {};
    ASSERT_EQ(::stat(folder.PathOf("data.db").toUtf8().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    TPeer peer(folder.PathOf("data.db"));
    EXPECT_EQ(Tables(peer), QStringList({"TKEYS", "TSESSIONS_V3", "TUPDATES"}));
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_V3"), "integer:0");

    RyFile::TParameters* common = manager->GetParameters("COMMON");
    EXPECT_EQ(Tables(peer), QStringList({"TKEYS", "TPARAMETERS", "TSESSIONS_V3", "TUPDATES"}));
    EXPECT_EQ(manager->GetParameters("COMMON"), common);
    EXPECT_NE(manager->GetParameters("common"), common);
    EXPECT_EQ(common->Mode(), RyFile::TParameters::cmOnLoad);
    EXPECT_EQ(manager->GetDbSessions()->Mode(), RyFile::TDbList::dmWholeTable);
}

TEST_F(ManagerTest, SettingsAndSessionsSurviveANewInstance) {
    const TStartupFolder folder;
    Data::TSession session;
    session.DateTime = TTimeValue(1000);
    session.Driver = "Ann";
    Data::TSessionDownload body;
    TManager::Instance()->GetParameters("COMMON")->SetValue("USE_MPH", "1");
    const int n = TManager::Instance()->GetDbSessions()->InsertSession(session, body);
    TManager::DeleteInstance();
    TManager::DeleteInstance(); // without an instance: nothing

    TManager* manager = TManager::Instance();
    EXPECT_EQ(manager->GetParameters("COMMON")->ReadValue("USE_MPH", "0"), "1");
    Data::TSession loaded;
    manager->GetDbSessions()->LoadSession(n, loaded);
    EXPECT_EQ(loaded.Driver, "Ann");
    EXPECT_EQ(manager->GetDbSessions()->CidxList().Count(), 1);
}

TEST_F(ManagerTest, FileOpenedAheadIsTakenOverOnlyByAnInstanceOfTheSameStartupFolder) {
    const TStartupFolder first;
    TManager::Instance()->GetParameters("COMMON")->SetValue("USE_MPH", "1");
    TManager::DeleteInstance();

    TManager::OpenAhead();
    {
        // The start-up folder changed meanwhile: its own "data.db" is made, the other is left.
        const TStartupFolder second;
        EXPECT_EQ(TManager::Instance()->GetParameters("COMMON")->ReadValue("USE_MPH", "0"), "0");
        EXPECT_TRUE(QFileInfo::exists(second.PathOf("data.db")));
        TManager::DeleteInstance();
    }

    TOpenCounter counter;
    TManager::OpenAhead();
    TManager::OpenAhead(); // one is under way: nothing more
    EXPECT_EQ(TManager::Instance()->GetParameters("COMMON")->ReadValue("USE_MPH", "0"), "1");
    TManager::OpenAhead(); // an instance exists: nothing
    EXPECT_EQ(TOpenCounter::Opened, 1);
}

TEST_F(ManagerTest, StartupDirectoryWithABarOpensExactlyItsOwnDataDb) {
    // "a|b": a cut at the bar would open, or create, the file "a" beside it.
    const TStartupFolder folder("a|b");
    TManager::Instance()->GetDbSessions();
    EXPECT_TRUE(QFileInfo::exists(folder.PathOf("data.db")));
    EXPECT_FALSE(QFileInfo::exists(folder.Parent() + "/a"));
}

TEST_F(ManagerTest, FailingConstructorKeepsNoInstanceAndTheNextCallTriesAgain) {
    const TStartupFolder folder;
    // A folder where the file should be: SQLite cannot open it.
    ASSERT_TRUE(QDir().mkpath(folder.PathOf("data.db")));
    QString error;
    try {
        TManager::Instance();
    } catch (const RyFile::Exception& e) {
        error = e.Message();
    }
    EXPECT_TRUE(error.contains("unable to create or open database " + folder.PathOf("data.db")))
        << error.toStdString();

    ASSERT_TRUE(QDir().rmdir(folder.PathOf("data.db")));
    EXPECT_NE(TManager::Instance(), nullptr);
    EXPECT_TRUE(QFileInfo(folder.PathOf("data.db")).isFile());
}

// data.db removed while the program ran: the connection kept the deleted file, every store then
// failed with "Attempt to write a readonly database", and a file made anew would have lacked
// the session, lap and settings tables the program made only at its start.
TEST_F(ManagerTest, DataDbRemovedWhileRunningIsMadeAnewWithItsTablesAndStoresTheNextSessionThere) {
    const TStartupFolder folder;
    TManager* manager = TManager::Instance();
    Data::TDbSessions* sessions = manager->GetDbSessions();
    Synthetic::TCircuit circuit;
    const auto store = [&](std::int64_t start) { return Store(*sessions, circuit, start); };
    store(1000);
    RyFile::TParameters* devices = manager->GetParameters("DEVICES");
    devices->SetValue("COM7_DT", "1000");
    EXPECT_EQ(manager->TakeDataFileNotice(), QString());

    ASSERT_TRUE(QFile::remove(folder.PathOf("data.db")));
    sessions->LookAtFile();
    EXPECT_TRUE(manager->TakeDataFileNotice().startsWith("data.db was removed while the program ran"));
    EXPECT_EQ(manager->TakeDataFileNotice(), QString()) << "told once";
    EXPECT_EQ(sessions->Count(), 0);
    EXPECT_EQ(devices->GetValue("COM7_DT", "none"), "none");

    const int stored = store(2000);
    devices->SetValue("COM7_DT", "2000");
    TPeer peer(folder.PathOf("data.db"));
    EXPECT_EQ(peer.Value("SELECT GROUP_CONCAT(CIDX) FROM TSESSIONS_V3"),
              QStringLiteral("text:%1").arg(stored));
    EXPECT_EQ(
        peer.Value(
            QStringLiteral("SELECT COUNT(*) > 0 FROM TSESSIONS_LAPS_V1 WHERE CSESSION = %1").arg(stored)),
        "integer:1");
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TPARAMETERS WHERE CIDENT = 'COM7_DT'"), "text:2000");
}

// data.db removed, or a copy renamed over it, while the logger sent a session: the store met the
// file at the path only at its first statement, with views that held the file that had left, and
// failed with "SQL error or missing database / SELECT CIDX FROM TSESSIONS_V3 ..." or "... /
// INSERT INTO TS1_PTS_V2 ..." (no such table there). It goes whole into the file at the path.
TEST_F(ManagerTest, StoreMeetingDataDbRemovedOrReplacedGoesWholeIntoTheFileAtThePath) {
    struct Case {
        const char* Name;
        // A copy of data.db as it stood before its first session, renamed over it; else removed.
        bool Replaced;
        // The change watch read the file at the path before the store.
        bool Watched;
        const char* Notice;
    };
    const char* const removed = "data.db was removed while the program ran";
    for (const Case& c :
         {Case{"removed", false, false, removed},
          Case{"removed, and seen by the change watch", false, true, removed},
          Case{"an older copy renamed over it", true, false, "data.db was replaced by another file"}}) {
        SCOPED_TRACE(c.Name);
        const TStartupFolder folder;
        TManager* manager = TManager::Instance();
        Data::TDbSessions* sessions = manager->GetDbSessions();
        const QString dataDb = folder.PathOf("data.db");
        ASSERT_TRUE(QFile::copy(dataDb, folder.PathOf("copy.db")));
        Synthetic::TCircuit circuit;
        const auto store = [&](std::int64_t start) { return Store(*sessions, circuit, start); };
        // Its samples read, as a replay reads them: the view of its tables is kept.
        const int first = store(1000);
        Ry::TList<Data::TGpsCoordinate> samples;
        sessions->LoadRecords(first, samples);
        ASSERT_GT(samples.Count(), 0);

        if (c.Replaced)
            ASSERT_EQ(Platform::ReplaceFile(folder.PathOf("copy.db"), dataDb), 0);
        else
            ASSERT_TRUE(QFile::remove(dataDb));
        if (c.Watched)
            Timers.Advance(RyFile::TDb::BaseWatchInterval + RyFile::TDb::WatchIntervalSpread);
        const int second = store(2000);
        EXPECT_TRUE(manager->TakeDataFileNotice().startsWith(c.Notice));
        TPeer peer(dataDb);
        EXPECT_EQ(peer.Value("SELECT GROUP_CONCAT(CIDX) FROM TSESSIONS_V3"),
                  QStringLiteral("text:%1").arg(second));
        EXPECT_EQ(peer.Value(QStringLiteral("SELECT COUNT(*) FROM TS%1_REC_V2").arg(second)),
                  QStringLiteral("integer:%1").arg(circuit.Download().Records.Count()));
        EXPECT_EQ(peer.Value(QStringLiteral("SELECT COUNT(*) FROM TS%1_PTS_V2").arg(second)), "integer:11");
        EXPECT_EQ(
            peer.Value(
                QStringLiteral("SELECT COUNT(*) > 0 FROM TSESSIONS_LAPS_V1 WHERE CSESSION = %1").arg(second)),
            "integer:1");
        EXPECT_EQ(peer.Value("PRAGMA integrity_check"), "text:ok");
        TManager::DeleteInstance();
    }
}

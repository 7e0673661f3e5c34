// The engine's settings in a "data.db" that another program shares, or that fails under it.
#include "EngineFixture.h"

#include <QFile>

using Display::TEngine;
using Strings = std::vector<std::string>;

namespace {

class EngineSettingsTest : public EngineFixture {
protected:
    // Another program's window storing settings through a connection of its own.
    void StoreElsewhere(const char* section, const char* key, const char* value) {
        RyFile::TDbSqlite db;
        db.Connect(Circuits.Folder.PathOf("data.db"), false);
        RyFile::TParameters parameters(QStringLiteral("TPARAMETERS"), QString::fromLatin1(section));
        parameters.SetFile(&db, RyFile::TParameters::cmOnLoad);
        parameters.SetValue(QString::fromLatin1(key), QString::fromLatin1(value));
        parameters.SetFile(nullptr, RyFile::TParameters::cmOnLoad);
    }

    // Makes every settings write of "data.db" fail, as a folder made read-only does.
    void RefuseSettings() {
        TPeer peer(Circuits.Folder.PathOf("data.db"));
        ASSERT_EQ(peer.Exec("CREATE TRIGGER REFUSED BEFORE INSERT ON TPARAMETERS BEGIN SELECT "
                            "RAISE(ABORT, 'refused'); END"),
                  SQLITE_OK);
    }
};

} // namespace

// A window that closed wrote back every setting it had loaded: another window's unit, refresh
// rate and track view chosen meanwhile were put back as the first had found them, once its
// change watch had seen them. What this engine's user left as it was is never written.
TEST_F(EngineSettingsTest, SettingsLeftAsLoadedNeverOverwriteAnotherProgramsNewerOnes) {
    const std::vector<int> laps = StoreCircuit("Circle");
    struct Case {
        const char* Step;
        std::function<void(TEngine&)> Leave;
    };
    const Case cases[] = {
        {"lap 1 removed", [&](TEngine& e) { e.RemoveLap(laps[0]); }},
        {"laps cleared", [](TEngine& e) { e.ClearLaps(); }},
        {"all laps shown", [&](TEngine& e) { e.AddLap(laps[1], true); }},
        {"engine deleted", [](TEngine&) { TEngine::DeleteInstance(); }},
    };
    int zoom = 150;
    for (const Case& c : cases) {
        Engine().AddLap(laps[0], false);
        Engine().SetFollow(false); // a change of this user's, stored as it goes
        const QByteArray newer = QByteArray::number(++zoom);
        StoreElsewhere("COMMON", "USE_MPH", "1");
        StoreElsewhere("COMMON", "REFRESH_RATE", "0");
        StoreElsewhere("Circle", "ZOOM", newer.constData());
        // The change watch looks at the file: the other program's writes reach the caches.
        Timers.Advance(13000);
        c.Leave(Engine());
        TEngine::DeleteInstance();
        EXPECT_EQ(Stored("COMMON", "USE_MPH"), "text:1") << c.Step;
        EXPECT_EQ(Stored("COMMON", "REFRESH_RATE"), "text:0") << c.Step;
        EXPECT_EQ(Stored("Circle", "ZOOM"), "text:" + newer) << c.Step;
        EXPECT_EQ(Stored("Circle", "FOLLOW"), "text:0") << c.Step;
        Section("Circle").Delete(QStringLiteral("FOLLOW"));
    }
}

// A refresh rate outside the controls goes back as the controls show it, but only in place of
// what was loaded: a value another program stored meanwhile is its user's choice and stays. A
// track's view held to the controls is never written back: neither the other program's zoom nor
// the rotation past a turn the store still holds is touched.
TEST_F(EngineSettingsTest,
       AHeldRefreshRateGoesBackOnlyWhereTheStoreStillHoldsWhatWasLoadedAndAHeldViewNever) {
    const std::vector<int> laps = StoreCircuit("Circle");
    StoreElsewhere("Circle", "ZOOM", "0");
    StoreElsewhere("Circle", "ROTATION", "540");
    StoreElsewhere("COMMON", "REFRESH_RATE", "7");
    // Read by an engine made once the change watch has seen them.
    Timers.Advance(13000);
    TEngine::DeleteInstance();
    Engine().AddLap(laps[0], false);
    EXPECT_EQ(Engine().GetZoom(), 0.02);
    EXPECT_EQ(Engine().GetRotation(), 180);
    StoreElsewhere("Circle", "ZOOM", "120");
    StoreElsewhere("COMMON", "REFRESH_RATE", "1");
    Timers.Advance(13000);
    TEngine::DeleteInstance();
    EXPECT_EQ(Stored("Circle", "ZOOM"), "text:120");
    EXPECT_EQ(Stored("COMMON", "REFRESH_RATE"), "text:1");
    EXPECT_EQ(Stored("Circle", "ROTATION"), "text:540");
}

// A settings write that "data.db" refused ended the step half done: lap 1 removed from the tree
// but still displayed, the laps never cleared, the other mode never shown. Each step goes through
// and the refused settings are kept to be told once.
TEST_F(EngineSettingsTest, ARefusedSettingsWriteNeverStopsTheStepOfTheLapList) {
    const std::vector<int> laps = StoreCircuit("Circle");
    Engine();
    RefuseSettings();
    struct Case {
        const char* Step;
        std::function<void(TEngine&)> Run;
        std::vector<int> Displayed;
    };
    const Case cases[] = {
        {"lap 1 removed", [&](TEngine& e) { e.RemoveLap(laps[0]); }, {laps[1]}},
        {"laps cleared", [](TEngine& e) { e.ClearLaps(); }, {}},
        {"all laps shown", [&](TEngine& e) { e.AddLap(laps[2], true); }, {laps[2]}},
    };
    for (const Case& c : cases) {
        TEngine& engine = Engine();
        engine.AddLap(laps[0], false);
        engine.AddLap(laps[1], false);
        engine.SetZoom(1.5);
        TNotificationLog log(engine);
        c.Run(engine);
        std::vector<int> displayed;
        for (int i = 1; i <= engine.GetLaps().Count(); ++i)
            displayed.push_back(engine.GetLaps().GetRef(i)->GetLapId());
        EXPECT_EQ(displayed, c.Displayed) << c.Step;
        EXPECT_NE(std::find(log.Log.begin(), log.Log.end(), "laps"), log.Log.end()) << c.Step;
        const UnicodeString unstored = engine.TakeUnstoredSettings();
        EXPECT_TRUE(unstored.contains("INSERT") && unstored.contains("ZOOM"))
            << c.Step << ' ' << unstored.toStdString();
        EXPECT_TRUE(engine.TakeUnstoredSettings().isEmpty()) << c.Step << ": taken once";
        TEngine::DeleteInstance();
    }
    EXPECT_EQ(Stored("Circle", "ZOOM"), "none");
}

// "data.db" overwritten by a file that is no database while laps are shown: an unchanged view is
// not written, a view that cannot be read is the track's default, and the lap still goes.
TEST_F(EngineSettingsTest, AFileThatIsNoLongerADatabaseNeverStopsTheRemovalOfLap1) {
    const std::vector<int> alpha = StoreCircuit("Alpha", 2);
    const std::vector<int> beta = StoreCircuit("Beta", 2);
    StoreElsewhere("Beta", "ZOOM", "150");
    TEngine& engine = Engine();
    engine.AddLap(alpha[0], false);
    engine.AddLap(beta[0], false);
    {
        QFile file(Circuits.Folder.PathOf("data.db"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray text = QByteArray("not a database\n").repeated(1 << 12);
        ASSERT_EQ(file.write(text), text.size());
    }
    TNotificationLog log(engine);
    engine.RemoveLap(alpha[0]);
    EXPECT_EQ(engine.GetLaps().Count(), 1);
    EXPECT_EQ(engine.GetSectionName(), "Beta");
    EXPECT_EQ(engine.GetZoom(), 0.75) << "Beta's stored view cannot be read";
    EXPECT_EQ(log.Take(), (Strings{"play", "settings", "laps"}));
    EXPECT_TRUE(engine.TakeUnstoredSettings().isEmpty());
    // Left as it came: nothing to store at the close either.
    EXPECT_TRUE(TEngine::DeleteInstance().isEmpty());
}

#include "EngineFixture.h"
#include "file/Db.h"

#include <algorithm>
#include <functional>

using Display::TEngine;
using Strings = std::vector<std::string>;

namespace {

class EngineFollowStore : public EngineFixture {
protected:
    static int SessionOf(int lap) {
        return Data::TManager::Instance()->GetDbSessions()->Laps()->GetValueAsInt(lap,
                                                                                  Data::TDbLaps::fSession);
    }
    // Another program's connection makes its changes; then the program looks at the file and
    // the engine follows it.
    void Changed(const std::function<void(Data::TDbSessions& other)>& change) {
        RyFile::TDbSqlite db;
        db.ConnectFile(Circuits.Folder.PathOf("data.db"), false);
        Data::TDbSessions other;
        other.Open(&db, RyFile::TDbList::dmWholeTable);
        change(other);
        other.Open(nullptr, RyFile::TDbList::dmNoCache);
        Data::TDbSessions& sessions = *Data::TManager::Instance()->GetDbSessions();
        sessions.LookAtFile();
        Engine().FollowStore(sessions);
    }
    static std::vector<int> Displayed() {
        std::vector<int> ids;
        for (int i = 1; i <= Engine().GetLaps().Count(); ++i)
            ids.push_back(Engine().GetLaps().GetRef(i)->GetLapId());
        return ids;
    }
};

} // namespace

TEST_F(EngineFollowStore, LapsWhoseRowsWentLeaveInOneChangeAndTheOthersTakeTheirSessionsNames) {
    const std::vector<int> a = StoreCircuit("Alpha", 2);
    const std::vector<int> b = StoreCircuit("Beta", 2);
    const std::vector<int> c = StoreCircuit("Gamma", 2);
    Section("Beta").SetValue("ZOOM", "200");
    TEngine& engine = Engine();
    for (const int lap : {a[0], b[0], a[1], c[0], b[1]})
        engine.AddLap(lap, false);
    engine.SetZoom(0.5);
    TNotificationLog log(engine);

    // Lap 1's session, another lap's row, and a session renamed.
    Changed([&](Data::TDbSessions& other) {
        other.DeleteSession(SessionOf(a[0]));
        Ry::TList<int> row;
        row.Add(b[1]);
        other.Laps()->Delete(row, true);
        other.Update(SessionOf(c[0]),
                     {{Data::TDbSessions::fDriver, "Zed"}, {Data::TDbSessions::fTrack, "Delta"}});
    });
    EXPECT_EQ(Displayed(), std::vector<int>({b[0], c[0]}));
    EXPECT_EQ(log.Take(), (Strings{"play", "settings", "laps"}));
    EXPECT_EQ(Stored("Alpha", "ZOOM"), "text:50") << "lap 1's view, stored under its track as it left";
    EXPECT_EQ(engine.GetSectionName(), "Beta");
    EXPECT_EQ(engine.GetZoom(), 2);
    EXPECT_EQ(engine.GetLaps().GetRef(2)->GetSession().Driver, "Zed");
    EXPECT_EQ(engine.GetLaps().GetRef(2)->GetTrackName(), "Delta");

    // Lap 1's track renamed: the view of the new name is shown, and the old name's stays its own.
    Changed([&](Data::TDbSessions& other) {
        other.Update(SessionOf(b[0]), {{Data::TDbSessions::fTrack, "Bravo"}});
    });
    EXPECT_EQ(log.Take(), (Strings{"settings"}));
    EXPECT_EQ(engine.GetSectionName(), "Bravo");
    EXPECT_EQ(engine.GetZoom(), 0.75);

    // Every lap gone while the replay plays.
    engine.StartStop();
    log.Take();
    Changed([&](Data::TDbSessions& other) {
        other.DeleteSession(SessionOf(b[0]));
        other.DeleteSession(SessionOf(c[0]));
    });
    EXPECT_TRUE(Displayed().empty());
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_EQ(log.Take(), (Strings{"laps", "play"}));
    EXPECT_EQ(Stored("Bravo", "ZOOM"), "none");
    EXPECT_EQ(Stored("Beta", "ZOOM"), "text:200");
}

// A session's track renamed, while its lap was lap 1, to the name of another track whose view the
// user had set: the view shown, loaded for the old name, was written over the other track's at
// the next untick (zoom 150 to 75, rotation 90 to 0), though the user changed nothing. What the
// user changed goes under the name it was changed for, the other track's view is shown from the
// rename on without stopping the replay, and its stored rows stay byte for byte as they were.
TEST_F(EngineFollowStore, ALap1TrackRenamedToAnotherTracksNameLeavesThatTracksStoredViewAsItWas) {
    const auto renameHere = [](int session) {
        Data::TDbSessions& sessions = *Data::TManager::Instance()->GetDbSessions();
        sessions.Update(session, {{Data::TDbSessions::fTrack, "Spa"}});
        Engine().FollowStore(sessions);
    };
    const auto renameElsewhere = [this](int session) {
        Changed([&](Data::TDbSessions& other) {
            other.Update(session, {{Data::TDbSessions::fTrack, "Spa"}});
        });
    };
    struct Case {
        const char* By;
        std::function<void(int session)> Rename;
    };
    for (const Case& c : {Case{"this program", renameHere}, Case{"another program", renameElsewhere}}) {
        for (const auto& [key, value] : {std::pair{"ZOOM", "150"},
                                         {"ROTATION", "90"},
                                         {"ORIENTATION", "1"},
                                         {"FOLLOW", "0"},
                                         {"TRANSLATE_X", "-58"},
                                         {"TRANSLATE_Y", "116"}})
            Section("Spa").SetValue(key, value);
        const QString spa = StoredRows("Spa");
        const std::vector<int> kart = StoreCircuit("Kart", 2);
        TEngine& engine = Engine();
        engine.AddLap(kart[0], false);
        engine.AddLap(kart[1], false);
        engine.SetRotation(30); // the user's change, made for Kart
        engine.Seek(2);
        engine.StartStop();
        TNotificationLog log(engine);

        c.Rename(SessionOf(kart[0]));
        EXPECT_EQ(log.Take(), (Strings{"settings"})) << c.By;
        EXPECT_EQ(Stored("Kart", "ROTATION"), "text:30") << c.By;
        EXPECT_EQ(engine.GetSectionName(), "Spa") << c.By;
        EXPECT_EQ(engine.GetZoom(), 1.5) << c.By;
        EXPECT_EQ(engine.GetRotation(), 90) << c.By;
        EXPECT_EQ(engine.GetOrientation(), 1) << c.By;
        EXPECT_FALSE(engine.GetFollow()) << c.By;
        EXPECT_DOUBLE_EQ(engine.GetPanX(), -0.58) << c.By;
        EXPECT_DOUBLE_EQ(engine.GetPanY(), 1.16) << c.By;
        EXPECT_TRUE(engine.IsPlaying()) << c.By;
        EXPECT_EQ(engine.GetPosition(), 2) << c.By;

        engine.RemoveLap(kart[0]);
        EXPECT_EQ(StoredRows("Spa"), spa) << c.By << ": the untick";
        TEngine::DeleteInstance();
        EXPECT_EQ(StoredRows("Spa"), spa) << c.By << ": the close";
        Section("Kart").Delete(QStringLiteral("ROTATION"));
    }
}

// data.db renamed over by another file, or removed and another file copied to its path (a backup
// put back), while laps replay: the replay kept the removed file's rows for every key the new
// file also held (its lap times over the new file's trace, another session's lap among them),
// mixing two files. Each lap is read again from the file at the path and is the lap of its
// session's start and number there, or leaves.
TEST_F(EngineFollowStore, AnotherFileAtThePathReplaysOnlyItsRowsAndALapItHoldsForAnotherSessionLeaves) {
    struct Case {
        const char* Name;
        bool RemoveFirst;
        const char* Zoom;
    };
    for (const Case& c :
         {Case{"renamed over data.db", false, "150"}, Case{"data.db removed, then copied", true, "160"}}) {
        SCOPED_TRACE(c.Name);
        const std::vector<int> a = StoreCircuit("Alpha", 3);
        const std::vector<int> b = StoreCircuit("Beta", 2);
        const std::vector<int> k = StoreCircuit("Kappa", 2);
        Data::TDbSessions& sessions = *Data::TManager::Instance()->GetDbSessions();
        TEngine& engine = Engine();
        engine.ClearLaps();
        // Told as the main window is: before any view of a lap's tables, so first of all.
        Ry::TNotifyEventObserver window(
            [&](QObject*) {
                sessions.Follow();
                engine.FollowStore(sessions);
            },
            &sessions.Database()->ExternUpdateObservable());
        for (const int lap : {a[1], a[2], b[0], k[0]})
            engine.AddLap(lap, false);
        engine.SetDistanceMode(true);
        const Display::TDisplayLap* unchanged = engine.GetLaps().GetRef(4).Get();
        const std::int32_t speed = engine.GetLaps().GetRef(1)->GetCoordinates().GetRef(1).Speed;

        // The other file: Alpha's first lap row deleted, its samples and its last lap's time
        // other; Beta's key holds a session of another start; Alpha's view set there.
        const QString alpha = QString::number(SessionOf(a[0]));
        ASSERT_TRUE(
            PutChangedCopy({"DELETE FROM TSESSIONS_LAPS_V1 WHERE CIDX = " + QString::number(a[0]),
                            "UPDATE TS" + alpha + "_REC_V2 SET CSPD = CSPD + 500",
                            "UPDATE TSESSIONS_LAPS_V1 SET CTIME = 5432 WHERE CIDX = " + QString::number(a[2]),
                            "UPDATE TSESSIONS_V3 SET CDATETIME = CDATETIME + 1 WHERE CIDX = " +
                                QString::number(SessionOf(b[0])),
                            "DELETE FROM TPARAMETERS WHERE CSECTION = 'Alpha' AND CIDENT = 'ZOOM'",
                            QString("INSERT INTO TPARAMETERS VALUES ('Alpha', 'ZOOM', '%1')").arg(c.Zoom)},
                           c.RemoveFirst));
        TNotificationLog log(engine);
        Timers.Advance(RyFile::TDb::BaseWatchInterval + RyFile::TDb::WatchIntervalSpread);

        ASSERT_EQ(Displayed(), std::vector<int>({a[1], a[2], k[0]}));
        const Display::TDisplayLap& lap1 = *engine.GetLaps().GetRef(1);
        EXPECT_EQ(lap1.GetCoordinates().GetRef(1).Speed, speed + 500);
        EXPECT_NEAR(lap1.SpeedSample(1), (speed + 500) * 0.1, 1e-9);
        EXPECT_EQ(engine.GetLaps().GetRef(2)->GetLap().Time, TTimeValue(5432000));
        EXPECT_EQ(engine.GetLaps().GetRef(2)->GetCoordinates().GetRef(1).Speed, speed + 500);
        EXPECT_EQ(engine.GetLaps().GetRef(3).Get(), unchanged) << "a lap whose rows stand as they were stays";
        EXPECT_TRUE(engine.IsDistanceMode());
        EXPECT_TRUE(engine.GetLaps().GetRef(2)->DistanceAligned &&
                    engine.GetLaps().GetRef(3)->DistanceAligned);
        EXPECT_EQ(engine.GetZoom(), QString(c.Zoom).toDouble() / 100)
            << "lap 1's view, as the file at the path holds it";
        EXPECT_NE(std::find(log.Log.begin(), log.Log.end(), "laps"), log.Log.end());
        EXPECT_NE(std::find(log.Log.begin(), log.Log.end(), "settings"), log.Log.end());

        // The next look finds nothing more to change.
        log.Take();
        Timers.Advance(RyFile::TDb::BaseWatchInterval + RyFile::TDb::WatchIntervalSpread);
        EXPECT_EQ(Displayed(), std::vector<int>({a[1], a[2], k[0]}));
        EXPECT_TRUE(log.Take().empty());
    }
}

// Another program changed a replayed lap's row in the file (its time and a sector): the lap
// took only its session's driver and track, and the lap table went on showing the times the
// lap was loaded with.
TEST_F(EngineFollowStore, AnotherProgramsChangeToAReplayedLapsTimesReachesTheLapTable) {
    const std::vector<int> a = StoreCircuit("Alpha", 2);
    TEngine& engine = Engine();
    engine.AddLap(a[0], false);
    engine.AddLap(a[1], false);
    const Display::TDisplayLap* before = engine.GetLaps().GetRef(2).Get();
    TNotificationLog log(engine);

    Changed([&](Data::TDbSessions& other) {
        other.Laps()->Update(a[1], {{Data::TDbLaps::fTime, "5432"}, {Data::TDbLaps::fSector1 + 1, "2100"}});
    });
    EXPECT_EQ(log.Take(), (Strings{"laps"}));
    const Display::TDisplayLap& lap = *engine.GetLaps().GetRef(2);
    EXPECT_EQ(&lap, before) << "its samples stand as they were";
    EXPECT_EQ(lap.GetLap().Time, TTimeValue(5432000));
    EXPECT_EQ(lap.GetLap().SectorTimes[1], TTimeValue(2100000));
}

// A lap ticked after another file took over at the path, before the replay followed that file
// (the look put off while the tree was being built): a row of the same positions as a displayed
// lap took that lap's samples, read from the file that left.
TEST_F(EngineFollowStore, ALapAddedBeforeTheReplayFollowedAnotherFileTakesNoSamplesOfTheFileThatLeft) {
    const std::vector<int> a = StoreCircuit("Alpha", 2);
    TEngine& engine = Engine();
    engine.AddLap(a[0], false);
    const Display::TDisplayLap& shown = *engine.GetLaps().GetRef(1);
    Data::TLap row = shown.GetLap();
    const int again = Data::TManager::Instance()->GetDbSessions()->Laps()->InsertLap(row);
    const std::int32_t speed = shown.GetCoordinates().GetRef(1).Speed;

    ASSERT_TRUE(PutChangedCopy({QString("UPDATE TS%1_REC_V2 SET CSPD = CSPD + 500").arg(row.Session)}));
    Data::TManager::Instance()->GetDbSessions()->LookAtFile();

    const Display::TDisplayLap* added = engine.AddLap(again, false);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetCoordinates().GetRef(1).Speed, speed + 500);
}

#include "EngineFixture.h"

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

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

    // Lap 1's track renamed: its view is the one shown, under the new name.
    Changed([&](Data::TDbSessions& other) {
        other.Update(SessionOf(b[0]), {{Data::TDbSessions::fTrack, "Bravo"}});
    });
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(engine.GetSectionName(), "Bravo");
    EXPECT_EQ(engine.GetZoom(), 2);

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
    EXPECT_EQ(Stored("Bravo", "ZOOM"), "text:200");
}

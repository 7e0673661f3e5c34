// A session table that another program's connection changes: what a look at the file takes in.
#include "SessionStoreFixture.h"

namespace {

class FollowFile : public SessionStoreFixture {
protected:
    int Store(std::int64_t start) {
        Synthetic::TCircuit circuit = Circuit(3, 20);
        Data::TSession session = circuit.Session();
        session.DateTime = TTimeValue(start);
        Data::TSessionDownload body = circuit.Download();
        return Sessions.InsertSession(session, body);
    }
    std::vector<int> LapIds(int session) {
        Ry::TList<Data::TLap> laps;
        Sessions.LoadLaps(session, laps);
        std::vector<int> ids;
        for (int i = 1; i <= laps.Count(); ++i)
            ids.push_back(laps.GetRef(i).Id);
        return ids;
    }
};

} // namespace

// The views kept what they held: a deleted session still read whole, its samples from the
// view's cache, and a lap row's key said nothing of whose lap it was.
TEST_F(FollowFile, LookAtFileTakesInAnotherConnectionsDeleteAndModifyAndReadsNothingOfADeletedSession) {
    const int gone = Store(1000);
    const int kept = Store(2000);
    const std::vector<int> goneLaps = LapIds(gone);
    const std::vector<int> keptLaps = LapIds(kept);
    Ry::TList<Data::TGpsCoordinate> samples;
    Sessions.LoadRecords(gone, samples);
    ASSERT_EQ(samples.Count(), 61);
    const Data::TDbSessions::TSeen before = Sessions.Seen();

    {
        RyFile::TDbSqlite other;
        Open(other);
        Data::TDbSessions sessions;
        sessions.Open(&other, RyFile::TDbList::dmWholeTable);
        sessions.DeleteSession(gone);
        sessions.Update(kept, {{Data::TDbSessions::fDriver, QStringLiteral("Zed")}});
        Ry::TList<int> row;
        row.Add(keptLaps[1]);
        sessions.Laps()->Delete(row, true);
        sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    }
    EXPECT_TRUE(Sessions.HoldsLap(gone, goneLaps[0])) << "nothing is taken in before the look";

    Sessions.LookAtFile();
    EXPECT_NE(Sessions.Seen(), before);
    EXPECT_FALSE(Sessions.Contains(gone));
    EXPECT_EQ(Sessions.GetValue(kept, Data::TDbSessions::fDriver), "Zed");
    struct Case {
        int session;
        int lap;
        bool held;
    };
    for (const Case& c :
         {Case{gone, goneLaps[0], false}, Case{kept, keptLaps[0], true}, Case{kept, keptLaps[1], false},
          Case{kept, goneLaps[0], false}, Case{gone, keptLaps[0], false}, Case{0, keptLaps[0], false}})
        EXPECT_EQ(Sessions.HoldsLap(c.session, c.lap), c.held) << c.session << " " << c.lap;
    samples.Clear();
    Sessions.LoadRecords(gone, samples);
    EXPECT_EQ(samples.Count(), 0) << "the samples of a deleted session came from the view's copy";

    // A look that finds nothing new changes nothing.
    const Data::TDbSessions::TSeen seen = Sessions.Seen();
    Sessions.LookAtFile();
    EXPECT_EQ(Sessions.Seen(), seen);
}

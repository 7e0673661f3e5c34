#include "HeapInUse.h"
#include "LapRows.h"
#include "PainterFixture.h"
#include "data/DbSessions.h"
#include "display/Displayserver.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

using Display::TDisplayLap;

namespace {

constexpr std::size_t MB = 1024 * 1024;

// One session of 20,001 samples (100 ms apart, 33 min) whose lap table a hand edit or a damaged
// file filled with rows of any start and end, shown as the main window's "Display all laps"
// shows a session: the laps cleared, then every lap row of the session added in all-laps mode.
class AllLapsTest : public PainterFixture {
protected:
    static constexpr int Samples = 20001;

    // The session with its one logged lap (all its samples, 20,001 unless told) and the rows
    // after it.
    int StoreSession(const std::vector<std::pair<int, int>>& rows, int samples = Samples) {
        Synthetic::TCircuit circuit;
        circuit.LapCount = 1;
        circuit.SamplesPerLap = samples - 1;
        circuit.Track = "Long";
        circuit.Gforce = true;
        const int session = Circuits.Store(circuit);
        Data::TDbLaps& laps = *Circuits.Sessions().Laps();
        for (const auto& [start, end] : rows) {
            Data::TLap lap;
            lap.Session = session;
            lap.Start = start;
            lap.End = end;
            lap.Time = TTimeValue(60 * TTimeValue::OneSecond);
            laps.InsertLap(lap);
        }
        return session;
    }

    // The session's rows after its logged lap replaced by count rows, row n from the sample of
    // the SQL expression start to that of end; the store is opened again to read them.
    int ReplaceRows(int session, int count, const char* start, const char* end) {
        Data::TManager::DeleteInstance();
        const QString dataDb = Circuits.Folder.PathOf("data.db");
        TPeer(dataDb).Exec(
            QStringLiteral("DELETE FROM TSESSIONS_LAPS_V1 WHERE CSESSION = %1 AND CIDX > (SELECT "
                           "MIN(CIDX) FROM TSESSIONS_LAPS_V1 WHERE CSESSION = %1)")
                .arg(session));
        return AddLapRows(dataDb, session, count, start, end);
    }

    // What the menu entry does; the number of laps displayed.
    int DisplayAll(int session) {
        Engine().ClearLaps();
        for (int id : Circuits.LapIds(session))
            Engine().AddLap(id, true);
        return Engine().GetLaps().Count();
    }

    // Trace segments one paint of the track panel draws, its layer included.
    int TraceSegmentsOfOnePaint() {
        Canvas.Calls.clear();
        Engine().PaintTrack(Canvas, {0, 0, 1000, 600});
        return Canvas.Count("DrawLine");
    }

    // Dots and peaks one paint of the g-force panel copies onto it.
    int GforceDiscsOfOnePaint() {
        Canvas.Calls.clear();
        Engine().PaintGForce(Canvas, {0, 0, 300, 300});
        int discs = 0;
        for (const TCanvasCall& c : Canvas.Calls)
            discs += c.Target == 0 && c.Name == "DrawBitmap";
        return discs;
    }

    // The samples the displayed laps hold, each copy counted.
    static std::int64_t SamplesHeld() {
        std::vector<const Data::TGpsCoordinate*> copies;
        std::int64_t held = 0;
        for (int i = 1; i <= Engine().GetLaps().Count(); ++i) {
            const TDisplayLap& lap = *Engine().GetLaps().GetRef(i);
            const Data::TGpsCoordinate* first = &lap.GetCoordinates().GetRef(1);
            if (std::find(copies.begin(), copies.end(), first) != copies.end())
                continue;
            copies.push_back(first);
            held += lap.GetCoordinates().Count();
        }
        return held;
    }
};

} // namespace

TEST_F(AllLapsTest, RowsThatEachSpanTheWholeSessionShareOneCopyOfItsSamplesAndOneTrace) {
    const int session = StoreSession(std::vector<std::pair<int, int>>(299, {1, Samples}));
    // One lap alone: what a paint of the session's trace costs.
    ASSERT_NE(Engine().AddLap(Circuits.LapIds(session).front(), true), nullptr);
    const int oneTrace = TraceSegmentsOfOnePaint();
    ASSERT_GT(oneTrace, 0);
    Engine().Seek(60);
    const int oneLapsDiscs = GforceDiscsOfOnePaint();
    ASSERT_GT(oneLapsDiscs, 0);
    Engine().ClearLaps();

    const std::size_t before = HeapInUse();
    // A logger's session holds 255 laps at most: the rows past them are not shown.
    ASSERT_EQ(DisplayAll(session), 255);
    const std::size_t grown = HeapInUse() - std::min(before, HeapInUse());
    // One lap holds about 2 MB: a copy per row would take 600 MB.
    EXPECT_LT(grown, 32 * MB);
    EXPECT_EQ(SamplesHeld(), Samples);
    EXPECT_EQ(Lap(255).GetLap().Id, Circuits.LapIds(session)[254]);

    // Every frame of the replay draws the session's trace and its dots once at most, not once
    // a row.
    Engine().Seek(60);
    Engine().StartStop();
    double position = Engine().GetPosition();
    for (int frame = 0; frame < 5; ++frame) {
        Time.Advance(100);
        Engine().Tick();
        EXPECT_GT(Engine().GetPosition(), position);
        position = Engine().GetPosition();
        EXPECT_LE(TraceSegmentsOfOnePaint(), oneTrace) << frame;
        EXPECT_EQ(Canvas.Count("FillEllipse"), 0);
        EXPECT_LE(GforceDiscsOfOnePaint(), oneLapsDiscs + 1) << frame;
    }
    EXPECT_TRUE(Engine().IsPlaying());
    EXPECT_DOUBLE_EQ(Engine().MaxLapDuration(), Lap(1).GetDuration());

    // Distance mode: the rows follow lap 1 by one time map, made once, not one each.
    const std::size_t beforeDistance = HeapInUse();
    Engine().SetDistanceMode(true);
    const std::size_t distanceGrown = HeapInUse() - std::min(beforeDistance, HeapInUse());
    EXPECT_LT(distanceGrown, 4 * MB);
    EXPECT_TRUE(Lap(255).DistanceAligned);
    EXPECT_EQ(&Lap(2).TimeMap, &Lap(255).TimeMap);
    EXPECT_GT(Lap(255).TimeMap.Count(), 0);
    Time.Advance(100);
    Engine().Tick();
    EXPECT_LE(TraceSegmentsOfOnePaint(), oneTrace);
    // Lap 1's dots, and once those of the rows that follow it by their one map.
    EXPECT_LE(GforceDiscsOfOnePaint(), 2 * oneLapsDiscs + 1);
    Engine().SetDistanceMode(false);
    EXPECT_FALSE(Lap(255).DistanceAligned);
    EXPECT_EQ(Lap(2).MapTime(12.5), 12.5);
}

// Another file put at the path of data.db holds other samples for the session: each lap read
// again took a copy of its own, a row of the session's samples each, past what loading them
// ever holds.
TEST_F(AllLapsTest, RowsOnOneCopyOfTheSamplesReadAgainFromAnotherFileStayOnOneCopy) {
    constexpr int Held = 2001;
    const int session = StoreSession(std::vector<std::pair<int, int>>(40, {1, Held}), Held);
    ASSERT_EQ(DisplayAll(session), 41);
    Engine().SetDistanceMode(true);
    const std::int32_t speed = Lap(41).GetCoordinates().GetRef(1).Speed;

    ASSERT_TRUE(PutChangedCopy({QStringLiteral("UPDATE TS%1_REC_V2 SET CSPD = CSPD + 100").arg(session)}));
    Data::TDbSessions& sessions = Circuits.Sessions();
    sessions.LookAtFile();
    Engine().FollowStore(sessions);

    ASSERT_EQ(Engine().GetLaps().Count(), 41);
    EXPECT_EQ(Lap(1).GetCoordinates().GetRef(1).Speed, speed + 100);
    EXPECT_EQ(&Lap(41).GetSamples(), &Lap(1).GetSamples());
    EXPECT_EQ(SamplesHeld(), Held);
    // The rows follow lap 1 by one time map again.
    EXPECT_TRUE(Lap(41).DistanceAligned);
    EXPECT_EQ(&Lap(2).TimeMap, &Lap(41).TimeMap);
}

TEST_F(AllLapsTest, OverlappingRowsOfAnyRangeHoldAtMostTwiceTheSessionsSamples) {
    // Rows that each start one sample later and end one earlier, rows past the samples,
    // reversed and one-sample rows, and repeats of the logged lap among them.
    std::vector<std::pair<int, int>> rows;
    for (int k = 1; k <= 200; ++k)
        rows.push_back({k, Samples - k});
    for (const auto& odd : std::vector<std::pair<int, int>>{
             {1, Samples + 1}, {0, 10}, {-5, 3}, {Samples, 1}, {500, 499}, {700, 700}, {1, Samples}})
        rows.push_back(odd);
    const int session = StoreSession(rows);

    const std::size_t before = HeapInUse();
    const int shown = DisplayAll(session);
    const std::size_t grown = HeapInUse() - std::min(before, HeapInUse());
    EXPECT_LT(grown, 32 * MB);
    EXPECT_LE(SamplesHeld(), 2 * Samples);
    // The logged lap and its repeat, the one-sample row, and overlapping rows up to the bound.
    EXPECT_GE(shown, 3);
    for (int i = 1; i <= shown; ++i) {
        const Data::TLap& lap = Lap(i).GetLap();
        EXPECT_EQ(Lap(i).GetCoordinates().Count(), lap.End - lap.Start + 1) << i;
    }

    // The replay still plays what is shown, painting each copy of the samples once a frame.
    const std::int64_t held = SamplesHeld();
    Engine().StartStop();
    for (int frame = 0; frame < 3; ++frame) {
        Time.Advance(100);
        Engine().Tick();
        EXPECT_LE(TraceSegmentsOfOnePaint(), held) << frame;
    }
    EXPECT_GT(Engine().GetPosition(), 0);
}

TEST_F(AllLapsTest, ComparedLapsOfTheSameRowsShareTheirSamplesYetKeepTheirOwnColours) {
    const int session = StoreSession({{1, Samples}, {1, Samples}, {1, Samples}});
    const std::vector<int> ids = Circuits.LapIds(session);
    for (int id : ids)
        ASSERT_NE(Engine().AddLap(id, false), nullptr);
    EXPECT_EQ(SamplesHeld(), Samples);
    EXPECT_NE(Lap(1).Colour, Lap(2).Colour);
    EXPECT_EQ(Lap(2).GetLapId(), ids[1]);
    // Each lap has its own place in time: aligning moves the others, never lap 1.
    Engine().Seek(30);
    Engine().SetAlign(true);
    EXPECT_EQ(Lap(1).TimeOffset, Lap(1).BaseOffset);
    Engine().RemoveLap(ids[0]);
    EXPECT_EQ(Engine().GetLaps().Count(), 3);
    EXPECT_EQ(Lap(1).GetCoordinates().Count(), Samples);
}

// A file may hold any count of lap rows for a session (a hand edit, a damaged or crafted file):
// a hundred thousand of them held the replay for minutes, each row a displayed lap that every
// later click and every frame walked. All-laps mode shows what a logger's session can hold at
// most, and what follows costs what those laps cost.
TEST_F(AllLapsTest, AHundredThousandLapRowsShowAtMostALoggersLapsAndEveryLaterStepStaysBounded) {
    constexpr int Rows = 100000;
    struct Case {
        const char* Rows;
        const char* Start;
        const char* End;
    };
    // A session of 2,001 samples (200 s): the rows, not the samples, are what this counts.
    const Case cases[] = {
        {"repeats of the logged lap", "1", "2001"},
        {"laps of two samples one after another", "1 + n % 2000", "2 + n % 2000"},
        {"laps each a sample longer", "1", "2 + n % 2000"},
    };
    const int session = StoreSession({}, 2001);
    TRecordingChart chart(8);
    for (const Case& c : cases) {
        Engine().ClearLaps();
        ASSERT_EQ(ReplaceRows(session, Rows, c.Start, c.End), 0) << c.Rows;
        const std::vector<int> ids = Circuits.LapIds(session);
        ASSERT_EQ(ids.size(), std::size_t{Rows + 1});
        const std::size_t before = HeapInUse();
        for (std::size_t row = 0; row < ids.size(); ++row) {
            Engine().AddLap(ids[row], true);
            ASSERT_LE(Engine().GetLaps().Count(), Display::TEngine::MaxAllLaps) << c.Rows << ", row " << row;
        }
        const int shown = Engine().GetLaps().Count();
        EXPECT_GT(shown, 1) << c.Rows;
        // The logged lap first, then the rows in their order.
        EXPECT_EQ(Lap(1).GetLapId(), ids[0]) << c.Rows;
        EXPECT_EQ(Lap(2).GetLapId(), ids[1]) << c.Rows;

        Engine().SetDistanceMode(true);
        EXPECT_TRUE(Lap(shown).DistanceAligned) << c.Rows;
        Engine().FillChart(chart);
        Engine().StartStop();
        for (int frame = 0; frame < 5; ++frame) {
            Time.Advance(100);
            Engine().Tick();
            Canvas.Calls.clear();
            Engine().PaintTrack(Canvas, {0, 0, 1000, 600});
            Engine().PaintGForce(Canvas, {0, 0, 300, 300});
            Engine().PaintData(Canvas, {0, 0, 750, 18.0f * shown + 23});
            Engine().PaintLiveData(Canvas, {0, 0, 250, 113});
        }
        EXPECT_GT(Engine().GetPosition(), 0.4) << c.Rows;
        EXPECT_FALSE(Display::TDisplayServer::Answer(QStringLiteral("?TRACK_GPS")).isEmpty());
        Engine().SetAlign(true);
        EXPECT_TRUE(Engine().IsAligned()) << c.Rows;
        const std::size_t after = HeapInUse();
        EXPECT_LT(after - std::min(before, after), 300 * MB) << c.Rows;
        Engine().RemoveLap(ids[0]);
        EXPECT_EQ(Engine().GetLaps().Count(), shown - 1) << c.Rows;
    }
}

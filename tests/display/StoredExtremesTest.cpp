#include "HeapInUse.h"
#include "PainterFixture.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

// A hand-edited "data.db", an older version or a damaged file may hold any value a column
// takes. Whatever they hold, filling the chart, lining laps up by distance and playing them take
// the memory and the steps of an ordinary lap: nothing grows with the size of a stored value.
namespace {

constexpr std::int32_t Largest = std::numeric_limits<std::int32_t>::max();
// Far more than the steps and points of any bounded fill or map, far less than the runaway
// ones (millions).
constexpr std::size_t MostChartPoints = 50000;
// What an ordinary lap's fill, maps and paints leave on the heap is well under this.
constexpr std::size_t FewMegabytes = std::size_t{8} << 20;

struct TStoredCase {
    const char* Name;
    int Period; // ms
    // Sample j's (1-based over the session) stored speed, tenths of km/h.
    std::function<std::int32_t(int)> Speed;
    // Coordinates, g-forces, lap and sector times at the ends of their ranges.
    bool Extremes = false;
};

const TStoredCase Cases[] = {
    {"speeds of 2,147,483,647", 100, [](int) { return Largest; }},
    {"speeds alternating 0 and 2,147,483,647", 100, [](int j) { return j % 2 == 0 ? Largest : 0; }},
    {"a period of 10,000,000 ms", 10000000, [](int) { return 850; }},
    {"a period of 2,147,483,647 ms", Largest, [](int) { return 850; }},
    {"a period of 2,147,483,647 ms at 2,147,483,647", Largest, [](int) { return Largest; }},
    {"coordinates, g-forces and times at their ends", 100, [](int) { return 850; }, true},
};

class StoredExtremesTest : public PainterFixture {
protected:
    // Two laps of 400 samples of the case's session, both on display as compared laps.
    void ShowTwoLaps(const TStoredCase& c) {
        Synthetic::TCircuit circuit;
        circuit.Period = c.Period;
        circuit.SamplesPerLap = 400;
        circuit.Gforce = true;
        Data::TSession session = circuit.Session();
        // Each case's session starts an hour after the one before.
        session.DateTime = session.DateTime + TTimeValue(Stored++ * 3600 * TTimeValue::OneSecond);
        Data::TSessionDownload body = circuit.Download();
        {
            for (int i = 0; i < body.Records.Count(); ++i) {
                Data::TGpsCoordinate s = body.Records[i];
                s.Speed = c.Speed(i + 1);
                if (c.Extremes) {
                    const bool high = i % 2 == 0;
                    s.Latitude = high ? Largest : std::numeric_limits<std::int32_t>::min() + 1;
                    s.Longitude = high ? std::numeric_limits<std::int32_t>::min() + 1 : Largest;
                    s.Gforce.X = high ? std::numeric_limits<std::int16_t>::max()
                                      : std::numeric_limits<std::int16_t>::min();
                    s.Gforce.Y = s.Gforce.X;
                }
                body.Records.Set(i, s);
            }
            if (c.Extremes)
                for (int k = 0; k < body.Laps.Count(); ++k) {
                    Data::TLap lap = body.Laps[k];
                    lap.Time = TTimeValue(std::numeric_limits<std::int64_t>::max());
                    for (TTimeValue& sector : lap.SectorTimes)
                        sector = TTimeValue(std::numeric_limits<std::int64_t>::min());
                    body.Laps.Set(k, lap);
                }
        }
        const std::vector<int> ids = Circuits.LapIds(Circuits.Sessions().InsertSession(session, body));
        ASSERT_EQ(ids.size(), 2u);
        for (int id : ids)
            ASSERT_NE(Engine().AddLap(id, false), nullptr);
    }

    int Stored = 0;
};

} // namespace

TEST_F(StoredExtremesTest, AnyStoredSpeedOrPeriodFillsBothModesWithAFewHundredLabelsInAFewMegabytes) {
    for (const TStoredCase& c : Cases)
        for (const bool mph : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.Name << (mph ? " in mph" : " in km/h"));
            Engine().ClearLaps();
            ShowTwoLaps(c);
            Engine().SetUseMph(mph);
            for (const bool distance : {false, true}) {
                SCOPED_TRACE(distance ? "distance" : "time");
                const std::size_t heapBefore = HeapInUse();
                TRecordingChart chart;
                chart.MostPoints = MostChartPoints;
                // Two laps ticked, then "Distance": lap 2 is lined up on lap 1 along its duration.
                Engine().SetDistanceMode(distance);
                ASSERT_NO_THROW(Engine().FillChart(chart));
                EXPECT_LE(HeapInUse(), heapBefore + FewMegabytes);

                const auto& labels = chart.Series(7).Points;
                EXPECT_GE(labels.size(), 2u) << "the axis is still labelled";
                EXPECT_LE(labels.size(), 401u);
                for (std::size_t k = 1; k < labels.size(); ++k)
                    ASSERT_GT(labels[k].X, labels[k - 1].X)
                        << "label " << k << ": " << labels[k].Label.toStdString();
                for (int s = 0; s < 2; ++s) {
                    const auto& curve = chart.Series(s).Points;
                    EXPECT_GE(curve.size(), 300u) << s;
                    EXPECT_LE(curve.size(), 20001u) << s;
                    for (const auto& p : curve)
                        ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y))
                            << s << ": " << p.X << ", " << p.Y;
                }
                EXPECT_EQ(Lap(2).DistanceAligned, distance);
                EXPECT_LE(Lap(2).TimeMap.Count(), 20001);
            }
            Engine().SetDistanceMode(false);
        }
}

TEST_F(StoredExtremesTest, TwoLapsOfAnyStoredPeriodLinedUpByDistanceStandWhereLapOneStands) {
    // The laps of the circuit run round one circle: lined up, lap 2's marker covers lap 1's
    // however coarse the steps of its map over a long lap, and so does the marker of a lap that
    // shares lap 2's samples and map.
    for (const TStoredCase& c : Cases) {
        if (c.Extremes)
            continue;
        SCOPED_TRACE(c.Name);
        Engine().ClearLaps();
        ShowTwoLaps(c);
        // Lap 2 compared with itself: lap 3 follows the map lap 2 made, read at that map's steps.
        Data::TLap repeated = Lap(2).Lap;
        ASSERT_NE(Engine().AddLap(Circuits.Sessions().Laps()->InsertLap(repeated), false), nullptr);
        ASSERT_EQ(&Lap(3).GetSamples(), &Lap(2).GetSamples());
        const std::size_t heapBefore = HeapInUse();
        Engine().SetDistanceMode(true);
        EXPECT_LE(HeapInUse(), heapBefore + FewMegabytes);
        for (int i = 2; i <= 3; ++i) {
            ASSERT_TRUE(Lap(i).DistanceAligned) << i;
            EXPECT_LE(Lap(i).TimeMap.Count(), 20001) << i;
        }
        // Path coordinates in metres.
        for (int i = 1; i <= 3; ++i)
            Lap(i).SetPathTransform(i, 1, Lap(1).GetCentre());
        const double duration = Lap(1).GetDuration();
        for (const double share : {0.25, 0.5, 0.75}) {
            const double t = duration * share;
            const RyGeometry::TPoint3D p1 = Lap(1).PathPositionAt(t);
            ASSERT_GT(std::hypot(p1.x, p1.y), 100) << "lap 1 runs round the circle";
            for (int i = 2; i <= 3; ++i) {
                const RyGeometry::TPoint3D p = Lap(i).PathPositionAt(t);
                EXPECT_LT(std::hypot(p1.x - p.x, p1.y - p.y), 5)
                    << "lap " << i << " at " << share << " of lap 1";
            }
        }
        Engine().SetDistanceMode(false);
    }
}

TEST_F(StoredExtremesTest, ASessionOfAnyStoredValuesPlaysRewindsAndPaintsEveryPanelInAFewMegabytes) {
    for (const TStoredCase& c : Cases)
        for (const bool distance : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.Name << (distance ? " in distance mode" : ""));
            Engine().ClearLaps();
            ShowTwoLaps(c);
            const std::size_t heapBefore = HeapInUse();
            Engine().SetDistanceMode(distance);
            Engine().SetRefreshRate(1);
            Engine().SetFollow(true);
            Engine().ToggleLiveGap();
            TRecordingChart chart;
            chart.MostPoints = MostChartPoints;
            int frames = 0;
            Ry::TNotifyEventObserver painter(
                [&](QObject*) {
                    ++frames;
                    Canvas.Calls.clear();
                    Engine().PaintTrack(Canvas, {0, 0, 600, 400});
                    Engine().PaintGForce(Canvas, {0, 0, 200, 200});
                    Engine().PaintLiveData(Canvas, {0, 0, 300, 60});
                    Engine().PaintData(Canvas, {0, 0, 500, 60});
                    EXPECT_LT(Canvas.Calls.size(), 5000u) << "a frame's drawing";
                },
                &Engine().GetFrameObservable());
            const auto run = [&](int milliseconds) {
                for (int elapsed = 0; elapsed < milliseconds; elapsed += 10) {
                    Time.Advance(10);
                    Engine().Tick();
                }
            };

            // Played from the start, then from the end backwards, the chart filled on the way.
            Engine().StartStop();
            run(300);
            ASSERT_NO_THROW(Engine().FillChart(chart));
            Engine().Seek(Engine().MaxLapDuration());
            Engine().RewindPress();
            run(300);
            Engine().RewindRelease();
            Engine().StartStop();
            run(200);
            EXPECT_GE(frames, 10);
            EXPECT_TRUE(std::isfinite(Engine().GetPosition()));
            EXPECT_FALSE(Engine().GetPositionText().isEmpty());
            EXPECT_LE(HeapInUse(), heapBefore + FewMegabytes);
            Engine().SetDistanceMode(false);
        }
}

TEST_F(StoredExtremesTest, PaintingFarPastTheLapsOrAtAnyZoomEndsEveryLoopOfTheFrame) {
    // A time so far out that 0.05 s no longer moves it, and a scale so large that a grid step no
    // longer moves a coordinate in single precision: each would have held a loop for ever.
    struct Case {
        double Position;
        double Zoom;
    };
    ShowTwoLaps(Cases[0]);
    // 2^50 s and beyond: a step of 0.25 s between two doubles; a zoom that puts the grid step
    // just under the largest float and the circuit's edges beyond it.
    for (const Case& c : {Case{1.2e15, 0.75}, Case{-1.2e15, 0.75}, Case{10, 4e-38}, Case{1.2e15, 4e-38}}) {
        SCOPED_TRACE(testing::Message() << "position " << c.Position << ", zoom " << c.Zoom);
        Engine().Seek(c.Position);
        Engine().SetZoom(c.Zoom);
        Canvas.Calls.clear();
        Engine().PaintTrack(Canvas, {0, 0, 600, 400});
        Engine().PaintGForce(Canvas, {0, 0, 200, 200});
        EXPECT_LT(Canvas.Calls.size(), 5000u);
        for (int i = 1; i <= 2; ++i)
            EXPECT_LT(Lap(i).GridPath.Get() ? Lap(i).GridPath->Path().elementCount() : 0, 70000) << i;
    }
}

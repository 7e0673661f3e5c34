#include "PainterFixture.h"
#include "StageBuilders.h"
#include "display/Displayserver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

class StageStartTest : public PainterFixture {
protected:
    void Live() { Engine().PaintLiveData(Canvas, {0, 0, 250, 130}); }
    void Fill() { Engine().FillChart(Chart); }

    TRecordingChart Chart;
};

// The speed a run's first sample reads: its own on the first run, its second's on a later one
// (the first is where the run before finished).
double OwnStartSpeed(const Display::TDisplayLap& lap) {
    return lap.GetCoordinates().GetRef(lap.GetLap().Start == 1 ? 1 : 2).Speed / 10.0;
}

const Data::TGforceXYZ& OwnStartGforce(const Display::TDisplayLap& lap) {
    return lap.GetCoordinates().GetRef(lap.GetLap().Start == 1 ? 1 : 2).Gforce;
}

} // namespace

// A stage's later run begins on the sample where the run before finished, at some 190 km/h. At
// replay time 0 every run reads as on its own start line in every value the panels show: the
// live panel's speed and distance, the chart's first points over time and over distance, the
// marker's outline, the trace's first colour and the g-force panel's dot, in time mode, after
// Align at 0 and in distance mode, whichever run is lap 1. A later run's own start is its second
// sample, a period into its run: lined up on one, the first run is taken there from its first.
// Before, a loop stage finishing 15 m or 25 m beside its start had its later runs read the
// finish's speed, distance, braking and g there: their first sample lay too near their start
// to be told from it by distance.
TEST_F(StageStartTest, EveryRunOfAStageReadsAsOnItsOwnStartAtReplayTimeZeroHoweverNearItsFinishLies) {
    struct Case {
        int Period;    // ms
        double Beside; // the finish's metres from the start; 0: the simulator's stage, 104 m
    };
    for (const Case& c : {Case{10, 0}, Case{100, 0}, Case{500, 0}, Case{100, 15}, Case{530, 25}}) {
        const int period = c.Period;
        const StageBuilders::TSession stage =
            StageBuilders::FromDescription(c.Beside > 0 ? StageBuilders::LoopStage(period, c.Beside)
                                                        : StageBuilders::SimulatorStage(period));
        Data::TSession header = StageBuilders::StoredHeader(stage);
        header.DateTime =
            header.DateTime + TTimeValue((period + 60 * static_cast<int>(c.Beside)) * TTimeValue::OneSecond);
        const std::vector<int> ids = StoreDownload(header, stage.Body);
        ASSERT_EQ(ids.size(), 5u);
        for (const std::vector<int>& order :
             {std::vector<int>{1, 2, 3, 4, 5}, std::vector<int>{3, 1, 2, 4, 5}}) {
            Engine().ClearLaps();
            for (int run : order)
                ASSERT_NE(Engine().AddLap(ids[static_cast<std::size_t>(run - 1)], false), nullptr);
            for (const char* mode : {"time", "aligned at 0", "distance"}) {
                SCOPED_TRACE(testing::Message() << period << " ms, finish " << c.Beside << " m beside, run "
                                                << order[0] << " as lap 1, " << mode);
                if (mode[0] == 'a') {
                    Engine().SetAlign(true);
                    EXPECT_FALSE(Engine().IsAligned());
                } else if (mode[0] == 'd') {
                    Engine().SetDistanceMode(true);
                    ASSERT_TRUE(Engine().IsDistanceMode());
                }
                Canvas.Calls.clear();
                Live();
                Fill();
                EXPECT_EQ(Text(1, 2, 83), "0") << "lap 1's distance";
                if (mode[0] == 'd') {
                    EXPECT_EQ(Engine().GetPositionText(), "0.000");
                }
                for (int i = 1; i <= 5; ++i) {
                    SCOPED_TRACE(testing::Message()
                                 << "lap " << i << ", run " << order[static_cast<std::size_t>(i - 1)]);
                    const Display::TDisplayLap& lap = Lap(i);
                    const double own = OwnStartSpeed(lap);
                    const double second = lap.GetCoordinates().GetRef(2).Speed / 10.0;
                    EXPECT_EQ(lap.DistanceSample(1), 0);
                    EXPECT_LT(lap.DistanceAt(0), 0.003);
                    const double shown = Text(i, 0, 83).toInt();
                    EXPECT_GE(shown, std::min(own, second) - 3);
                    EXPECT_LE(shown, std::max(own, second) + 3);
                    if (i > 1) {
                        EXPECT_EQ(Text(i, 2, 83), "<none>") << "no distance gap at 0";
                    }
                    const TRecordingChartSeries::TPoint first = Chart.Series(i - 1).Points.front();
                    if (mode[0] == 'd') {
                        EXPECT_EQ(first.X, 0);
                        EXPECT_GE(first.Y, std::min(own, second) - 3);
                        EXPECT_LE(first.Y, std::max(own, second) + 3);
                    } else {
                        EXPECT_LE(std::abs(first.Y - own), 3);
                    }
                    // Driving off: neither braking on the marker's outline nor on the trace.
                    EXPECT_EQ(lap.AccelColourAt(0), 0xFF000000u);
                    EXPECT_GE(lap.AccelSample(1), 0);
                    EXPECT_EQ(lap.AccelColour(1) >> 8 & 0xFF, 0xFFu) << std::hex << lap.AccelColour(1);
                    // The g of the start, pushed back as the car drives off, not of a finish.
                    const Data::TGforceXYZ g = lap.GforceAt(0);
                    EXPECT_LE(std::abs(g.X - OwnStartGforce(lap).X), 8) << g.X;
                    EXPECT_LE(std::abs(g.Y - OwnStartGforce(lap).Y), 8) << g.Y;
                }
            }
            Engine().SetDistanceMode(false);
        }
        Engine().ClearLaps();
    }
}

// tarvex-simulator's stage as served with a real fix and driver (--pit 2,60,30 --dropouts 200
// --stray 200 --wander 1.5 --queue 20,20 --waits 4.5,10,45, its session 2): a dropout covers run
// 4's first samples, so that they repeat the run before's finish, its place and its 175 km/h, as a
// receiver holds its last fix while logging resumes. Whichever run is lap 1, every run reads its
// own start at replay time 0 in time mode, aligned there and in distance mode: the live panel's
// speed and distance and no gap, the chart's first point, its marker where it starts; and the
// display server gives lap 1's samples from there. Before, run 4 read 175 km/h at 0 and 0.1 s with
// its marker at the finish, 100 m from the others, and aligned or in distance mode 2 to 5 m up its
// queue.
TEST_F(StageStartTest, ARunWhoseFirstFixesHoldTheRunBeforesFinishReadsItsOwnStartInEveryMode) {
    LoggerSim::TGeneratedShape shape;
    shape.Closed = false;
    shape.Seed = 2;
    shape.DropoutEvery = 200;
    shape.StrayEvery = 200;
    shape.WanderMetres = 1.5;
    shape.QueueSeconds = 20;
    shape.QueueMetres = 20;
    shape.StartWaits = {4.5, 10, 45};
    const StageBuilders::TSession stage = StageBuilders::FromDescription(LoggerSim::GenerateSession(shape));
    const std::vector<int> ids = StoreDownload(StageBuilders::StoredHeader(stage), stage.Body);
    ASSERT_EQ(ids.size(), 5u);
    // A later run's own start: its first sample past those repeating the run before's finish.
    const auto ownStart = [](const Display::TDisplayLap& lap) {
        const Ry::TList<Data::TGpsCoordinate>& c = lap.GetCoordinates();
        if (lap.GetLap().Start == 1)
            return 1;
        int own = 2;
        while (own < c.Count() && c.GetRef(own).Latitude == c.GetRef(1).Latitude &&
               c.GetRef(own).Longitude == c.GetRef(1).Longitude && c.GetRef(own).Speed == c.GetRef(1).Speed)
            ++own;
        return own;
    };
    for (std::size_t first = 0; first < ids.size(); ++first) {
        Engine().ClearLaps();
        ASSERT_NE(Engine().AddLap(ids[first], false), nullptr);
        for (std::size_t k = 0; k < ids.size(); ++k)
            if (k != first)
                ASSERT_NE(Engine().AddLap(ids[k], false), nullptr);
        int held = 0;
        for (int i = 1; i <= 5; ++i)
            held = std::max(held, ownStart(Lap(i)) - 2);
        ASSERT_GE(held, 2) << "a run whose first fixes hold the finish";

        // The server's samples of lap 1: its own from its start.
        const QStringList points = Display::TDisplayServer::Answer(QStringLiteral("?TRACK_GPS")).split(u'|');
        const Display::TDisplayLap& lap1 = Lap(1);
        ASSERT_EQ(points.size(), 1 + lap1.GetCoordinates().Count() - ownStart(lap1) + 1);
        const Data::TGpsCoordinate& start = lap1.GetCoordinates().GetRef(ownStart(lap1));
        EXPECT_EQ(points[1],
                  QString("%1,%2,%3").arg(start.Longitude).arg(start.Latitude).arg(start.Altitude));

        for (const char* mode : {"time", "aligned at 0", "distance"}) {
            SCOPED_TRACE(testing::Message() << "run " << first + 1 << " as lap 1, " << mode);
            if (mode[0] == 'a')
                Engine().SetAlign(true);
            else if (mode[0] == 'd')
                Engine().SetDistanceMode(true);
            Canvas.Calls.clear();
            Live();
            Fill();
            EXPECT_EQ(Text(1, 2, 83), "0") << "lap 1's distance";
            for (int i = 1; i <= 5; ++i) {
                Display::TDisplayLap& lap = Lap(i);
                const int own = ownStart(lap);
                SCOPED_TRACE(testing::Message() << "lap " << i << ", its own start sample " << own);
                const double speed = lap.GetCoordinates().GetRef(own).Speed / 10.0;
                EXPECT_LE(std::abs(Text(i, 0, 83).toInt() - speed), 3);
                EXPECT_LE(std::abs(Chart.Series(i - 1).Points.front().Y - speed), 3);
                // Distance mode reads each lap where lap 1 is a tenth of a second on, by the fixes.
                const double metres = mode[0] == 'd' ? 2 : 0.5;
                EXPECT_LT(lap.DistanceAt(lap.MapTime(0)) * 1000, metres) << "nothing covered";
                lap.SetPathTransform(lap.ListIndex, 1, RyGeometry::TPoint3D());
                const RyGeometry::TPoint3D marker = lap.PathPositionAt(0);
                EXPECT_LT(LapBuilders::PlaneDistance(marker, lap.PointSample(own)), metres)
                    << "the marker at its start";
                if (i > 1) {
                    EXPECT_EQ(Text(i, 1, 83), "0.00") << "side by side";
                }
            }
            Engine().SetAlign(false);
            Engine().SetDistanceMode(false);
        }
    }
}

#include "PainterFixture.h"
#include "StageBuilders.h"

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

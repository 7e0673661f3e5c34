#include "PainterFixture.h"

#include <cmath>

namespace {

class FillChartTest : public PainterFixture {
protected:
    void Fill() { Engine().FillChart(Chart); }

    TRecordingChart Chart;
};

} // namespace

TEST_F(FillChartTest, NoLapClearsEverySeriesAndSetsTheTimeAxes) {
    Chart.Series(0).AddXY(1, 2, "", 0);
    Fill();
    for (int s = 0; s < 8; ++s) {
        EXPECT_TRUE(Chart.Series(s).Points.empty()) << s;
        EXPECT_EQ(Chart.Series(s).ClearCount, 1);
    }
    EXPECT_EQ(Chart.Log.front(), "BeginUpdate");
    EXPECT_EQ(Chart.Log.back(), "EndUpdate");
    EXPECT_EQ(Chart.UpdateDepth, 0);
    EXPECT_EQ(Chart.BottomAxis().Minimum(), 0);
    EXPECT_EQ(Chart.BottomAxis().Maximum(), 60);
    EXPECT_EQ(Chart.LeftAxis().Minimum(), 0);
    EXPECT_EQ(Chart.LeftAxis().Maximum(), 100);
    EXPECT_EQ(Chart.BottomAxis().Title(), "Time");
}

TEST_F(FillChartTest, ALapOf95SecondsGivesNineteenTimeLabels) {
    Show(1, false, 950);
    ASSERT_GT(Engine().MaxLapDuration(), 90);
    ASSERT_LE(Engine().MaxLapDuration(), 95);
    Fill();
    const QStringList labels = Chart.Series(7).Labels();
    ASSERT_EQ(labels.size(), 19);
    EXPECT_EQ(labels[0], "0 00");
    EXPECT_EQ(labels[1], "5 05");
    EXPECT_EQ(labels[11], "55 55");
    EXPECT_EQ(labels[12], "60 1:00");
    EXPECT_EQ(labels[13], "65 1:05");
    EXPECT_TRUE(Chart.Series(7).LinePoints().empty()) << "label points draw nothing";

    // One point per sample, where the replay clock puts the sample.
    const auto& curve = Chart.Series(0).Points;
    ASSERT_EQ(static_cast<int>(curve.size()), Lap(1).Speeds.Count());
    EXPECT_NEAR(curve[0].X, -Lap(1).TimeOffset, 1e-9);
    EXPECT_NEAR(curve[10].X, 1.0 - Lap(1).TimeOffset, 1e-9);
    EXPECT_NEAR(curve[10].Y, Lap(1).SpeedAt(curve[10].X), 1e-6) << "the cursor reads the same place";
    EXPECT_EQ(Chart.BottomAxis().Maximum(), 60);
}

TEST_F(FillChartTest, ALapOf1250MetresGivesThirteenDistanceLabels) {
    Synthetic::TCircuit circuit;
    circuit.LapCount = 2;
    circuit.Radius = 1250 / (2 * Synthetic::Pi) * 1.0005;
    ASSERT_NE(Engine().AddLap(Store(circuit)[0], false), nullptr);
    ASSERT_GE(Engine().MaxLapDistance(), 1.2);
    ASSERT_LT(Engine().MaxLapDistance(), 1.3);
    Engine().SetDistanceMode(true);
    Fill();
    QStringList expected;
    double d = 0;
    for (int k = 0; k <= 12; ++k, d += 0.1)
        expected << QString::number(d, 'g', 10) + " " + QString::number(k / 10.0, 'f', 1);
    EXPECT_EQ(Chart.Series(7).Labels(), expected);
    EXPECT_EQ(Chart.BottomAxis().Maximum(), 1);
    EXPECT_EQ(Chart.BottomAxis().Title(), "Distance");

    // One point every 0.1 s of lap 1's replay, t = 0 included, over lap 1's distance.
    const auto& curve = Chart.Series(0).Points;
    const double duration = Lap(1).GetDuration();
    int count = 0;
    for (double t = 0; t <= duration; t += 0.1)
        ++count;
    ASSERT_EQ(static_cast<int>(curve.size()), count);
    EXPECT_EQ(curve[5].X, Lap(1).DistanceAt(0.5));
}

TEST_F(FillChartTest, MphScalesEveryValueAndEachSeriesTakesItsLapsDarkColour) {
    Show(3);
    Fill();
    std::vector<std::vector<double>> kmh;
    for (int s = 0; s < 3; ++s) {
        std::vector<double> ys;
        for (const auto& p : Chart.Series(s).Points)
            ys.push_back(p.Y);
        kmh.push_back(ys);
        EXPECT_EQ(Chart.Series(s).SeriesColor(), Lap(s + 1).DarkColour) << s;
        for (const auto& p : Chart.Series(s).Points)
            EXPECT_EQ(p.Colour, Lap(s + 1).DarkColour);
    }
    EXPECT_TRUE(Chart.Series(3).Points.empty());
    Engine().SetUseMph(true);
    Fill();
    for (int s = 0; s < 3; ++s) {
        const auto& points = Chart.Series(s).Points;
        ASSERT_EQ(points.size(), kmh[s].size());
        for (std::size_t k = 0; k < points.size(); ++k)
            EXPECT_DOUBLE_EQ(points[k].Y, kmh[s][k] * 0.621371192237334);
    }
    EXPECT_EQ(Chart.LeftAxis().Maximum(), 100);
}

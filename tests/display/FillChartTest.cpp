#include "PainterFixture.h"
#include "platform/QtChart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

class FillChartTest : public PainterFixture {
protected:
    // The left axis steps by 10, as on the main window.
    FillChartTest() { Chart.LeftAxis().SetIncrement(10); }

    void Fill() { Engine().FillChart(Chart); }

    // Displays one lap of a circle driven at kmh for the given seconds (0.1 s samples).
    void ShowLapAt(double kmh, double seconds) {
        Synthetic::TCircuit circuit;
        circuit.SamplesPerLap = static_cast<int>(seconds * 10);
        circuit.Radius = kmh / 3.6 * seconds / (2 * Synthetic::Pi);
        ASSERT_NE(Engine().AddLap(Store(circuit)[0], false), nullptr);
    }

    // The bottom axis's labels as "x text", as the chart on screen holds them.
    static QStringList BottomLabels(const TQtChart& chart) {
        QStringList labels;
        for (const QString& label : chart.BottomCategories()->categoriesLabels())
            labels << QString::number(chart.BottomCategories()->endValue(label), 'g', 10) + " " + label;
        return labels;
    }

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
    // These laps run at over 500 km/h: the axis follows the unit shown.
    const double fastest = Chart.Series(0).MaxYValue();
    EXPECT_GT(fastest, 300);
    EXPECT_EQ(Chart.LeftAxis().Maximum(), std::ceil(fastest / 10) * 10);
}

TEST_F(FillChartTest, LeftAxisWidensToTheFastestCurveSoThatNoSpeedIsCutOff) {
    struct Case {
        double kmh;
        bool mph;
        bool distance;
        double top;
    };
    for (const Case& c :
         {Case{95, false, false, 100}, Case{95, true, true, 100}, Case{150.5, false, false, 160},
          Case{150.5, true, false, 100}, Case{232, false, true, 240}, Case{232, true, false, 150},
          Case{232, true, true, 150}}) {
        SCOPED_TRACE(testing::Message()
                     << c.kmh << (c.mph ? " mph" : " km/h") << (c.distance ? " distance" : " time"));
        Engine().ClearLaps();
        ShowLapAt(c.kmh, 75);
        Engine().SetUseMph(c.mph);
        Engine().SetDistanceMode(c.distance);
        Fill();
        const double fastest = Chart.Series(0).MaxYValue();
        EXPECT_NEAR(fastest, c.mph ? c.kmh * 0.621371192237334 : c.kmh, 0.5);
        EXPECT_EQ(Chart.LeftAxis().Minimum(), 0);
        EXPECT_EQ(Chart.LeftAxis().Maximum(), c.top);
        EXPECT_GE(Chart.LeftAxis().Maximum(), fastest) << "every point of the curve lies on the plot";
        EXPECT_EQ(Chart.BottomAxis().Maximum(), c.distance ? 1 : 60) << "the bottom axis keeps its range";
    }
}

TEST_F(FillChartTest, BottomLabelsBeyondTheAxisRangeWaitForAZoomThatOpensThem) {
    TQtChart chart(8);
    chart.LeftAxis().SetIncrement(10);
    chart.resize(800, 300);
    struct Case {
        bool distance;
        double seconds;
        double kmh;
        QStringList shown;               // at the fill, bottom axis 0-60 s or 0-1 km
        QString zoomedFirst, zoomedLast; // zoomed on the right of that range, then scrolled past it
    };
    QStringList minutes, kilometres;
    for (int t = 0; t <= 60; t += 5)
        minutes << QStringLiteral("%1 %2").arg(t).arg(
            t < 60 ? QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0')) : QStringLiteral("1:00"));
    double d = 0;
    for (int k = 0; k <= 10; ++k, d += 0.1)
        kilometres << QString::number(d, 'g', 10) + " " + QString::number(k / 10.0, 'f', 1);
    for (const Case& c : {Case{false, 75, 45, minutes, "45 45", "70 1:10"},
                          Case{true, 40, 117.1, kilometres, "0.8 0.8", "1.2 1.2"}}) { // 1.3 km in 40 s
        SCOPED_TRACE(c.distance ? "1.3 km in distance mode" : "75 s in time mode");
        Engine().ClearLaps();
        ShowLapAt(c.kmh, c.seconds);
        Engine().SetDistanceMode(c.distance);
        Engine().FillChart(chart);
        EXPECT_EQ(BottomLabels(chart), c.shown);

        // A rectangle dragged over the right 55 % of the plot (27-60 s, 0.45-1 km), then the
        // view scrolled on by half its width (to 43.5-76.5 s, 0.725-1.275 km).
        (void)chart.grab();
        const QRectF plot = chart.chart()->plotArea();
        chart.chart()->zoomIn(plot.adjusted(plot.width() * 0.45, 0, 0, 0));
        chart.chart()->scroll(plot.width() / 2, 0);
        const QStringList zoomed = BottomLabels(chart);
        ASSERT_FALSE(zoomed.isEmpty());
        EXPECT_EQ(zoomed.front(), c.zoomedFirst);
        EXPECT_EQ(zoomed.back(), c.zoomedLast);
        chart.UndoZoom();
        EXPECT_EQ(BottomLabels(chart), c.shown) << "undoing the zoom";
    }
}

TEST_F(FillChartTest, ALapAtTheLargestStoredSpeedGivesTheSpeedAxisAFewDozenLabels) {
    // A hand-edited file may hold any speed a sample's integer can. QtCharts makes a label for
    // every step of the range it lays out, and lays a new range out at the step in force.
    Synthetic::TCircuit circuit;
    circuit.SamplesPerLap = 200;
    const std::vector<int> ids = Store(circuit, [](Data::TSessionDownload& body) {
        for (int i = 0; i < body.Records.Count(); ++i) {
            Data::TGpsCoordinate c = body.Records[i];
            c.Speed = std::numeric_limits<std::int32_t>::max();
            body.Records.Set(i, c);
        }
    });
    ASSERT_NE(Engine().AddLap(ids[0], false), nullptr);
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "chart on screen" : "chart never laid out");
        TQtChart chart(8);
        chart.LeftAxis().SetIncrement(10);
        if (shown) {
            chart.resize(800, 300);
            (void)chart.grab();
        }
        QValueAxis* axis = chart.LeftValues();
        // The labels QtCharts is about to lay out: a range's ends are announced before it does,
        // a step after. A failure is told at once, before the labels take their time.
        double most = 0;
        const auto count = [&] {
            const double labels = (axis->max() - axis->min()) / axis->tickInterval();
            if (labels > 60 && most <= 60)
                ADD_FAILURE() << labels << " labels of " << axis->tickInterval() << " up to " << axis->max();
            most = std::max(most, labels);
        };
        QObject::connect(axis, &QValueAxis::minChanged, count);
        QObject::connect(axis, &QValueAxis::maxChanged, count);
        QObject::connect(axis, &QValueAxis::tickIntervalChanged, count);

        Engine().FillChart(chart);
        const double fastest = chart.Series(0).MaxYValue();
        EXPECT_NEAR(fastest, 214748364.7, 1e-3);
        EXPECT_GE(chart.LeftAxis().Maximum(), fastest) << "the curve stays on the plot";
        EXPECT_GE(most, 5) << "the axis still carries labels";
        (void)chart.grab();
        // A zoom into the low speeds and back to the whole range.
        const QRectF plot = chart.chart()->plotArea();
        chart.chart()->zoomIn(plot.adjusted(0, plot.height() * 0.99, 0, 0));
        chart.UndoZoom();
        EXPECT_EQ(axis->max(), chart.LeftAxis().Maximum());
        EXPECT_LE(most, 60);
    }
}

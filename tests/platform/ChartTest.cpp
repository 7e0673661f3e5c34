/*
 * Exercises TQtChart, drawn through Qt Charts, and TRecordingChart, which logs its calls and keeps
 * its points. Within the outermost BeginUpdate/EndUpdate pair, clears and points are held back and
 * then reach each QLineSeries in one replace; outside an update they apply at once. Points that
 * carry text become bottom-axis category labels at their x, kept per series. Other tests check
 * axis and colour settings, value-to-pixel mapping, drawing after the chart, UndoZoom, and value
 * labels that are never elided and stay evenly spaced.
 */
#include "ChartTexts.h"
#include "QtPrinters.h"
#include "RecordingChart.h"
#include "platform/Canvas.h"
#include "platform/QtChart.h"

#include <QCategoryAxis>
#include <QLineSeries>
#include <QValueAxis>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Counts how the points reach a Qt line series.
struct TLineSpy {
    // The lambdas capture this, so a spy must not move once built; the test keeps each in a
    // unique_ptr. A bulk hand-over counts in Replaced, a point-by-point one in Added.
    explicit TLineSpy(QLineSeries* line) {
        QObject::connect(line, &QXYSeries::pointsReplaced, [this] { ++Replaced; });
        QObject::connect(line, &QXYSeries::pointAdded, [this] { ++Added; });
    }
    int Replaced = 0;
    int Added = 0;
};

} // namespace

TEST(QtChart, FillInAnUpdateReachesEachSeriesInOneReplace) {
    TQtChart chart(8);
    ASSERT_EQ(chart.SeriesCount(), 8);
    std::vector<std::unique_ptr<TLineSpy>> spies;
    for (int s = 0; s < 8; ++s)
        spies.push_back(std::make_unique<TLineSpy>(chart.Series(s).Line()));

    // Fill 0 puts y at s*10 and fill 1 at s*10 + 1, so the final points show which fill arrived.
    for (int fill = 0; fill < 2; ++fill) {
        chart.BeginUpdate();
        for (int s = 0; s < 8; ++s)
            chart.Series(s).Clear();
        for (int s = 0; s < 5; ++s)
            for (int k = 1; k <= 2250; ++k)
                chart.Series(s).AddXY(k * 0.1, s * 10 + fill, "", 0xFF000000);
        chart.BeginUpdate(); // nested: only the outermost update hands the points over
        chart.EndUpdate();
        // The Clear waits too: after the first fill the line is still empty, and after the second
        // it still shows the first fill's 2250 points.
        EXPECT_EQ(chart.Series(0).Line()->count(), fill == 0 ? 0 : 2250) << "nothing before the end";
        chart.EndUpdate();
    }

    for (int s = 0; s < 5; ++s) {
        // Each fill's clear and points come as one replace, and none as single additions.
        EXPECT_EQ(spies[s]->Replaced, 2) << "one replace per fill, series " << s;
        EXPECT_EQ(spies[s]->Added, 0);
        const QLineSeries* line = chart.Series(s).Line();
        ASSERT_EQ(line->count(), 2250);
        // k = 1 gives x 0.1 and k = 2250 gives x 225; y is the second fill's.
        EXPECT_EQ(line->at(0), QPointF(0.1, s * 10 + 1));
        EXPECT_EQ(line->at(2249), QPointF(225, s * 10 + 1));
    }
    EXPECT_EQ(chart.Series(7).Line()->count(), 0);
}

TEST(QtChart, OutsideAnUpdatePointsAndClearsApplyAtOnce) {
    TQtChart chart(2);
    chart.Series(0).AddXY(1, 2, "", 0);
    chart.Series(0).AddXY(3, 4, "", 0);
    EXPECT_EQ(chart.Series(0).Line()->points(), (QList<QPointF>{{1, 2}, {3, 4}}));
    chart.Series(0).Clear();
    EXPECT_EQ(chart.Series(0).Line()->count(), 0);
    chart.EndUpdate(); // an unmatched end changes nothing
    EXPECT_EQ(chart.Series(0).Line()->count(), 0);
}

// t = 0, 5, ..., 90 gives 19 null points with two-digit texts "00" to "90"; series 0's point has
// empty text and adds no label.
TEST(QtChart, LabelPointsBecomeBottomLabelsAtTheirX) {
    TQtChart chart(8);
    chart.BottomAxis().SetMaximum(100);
    TQtChartSeries& labels = chart.Series(7);
    chart.BeginUpdate();
    for (int t = 0; t < 95; t += 5)
        labels.AddNullXY(t, 0, QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0')));
    chart.Series(0).AddXY(2.5, 50, "", 0);
    chart.EndUpdate();

    QCategoryAxis* axis = chart.BottomCategories();
    // Labels stand on their values, not between category bounds, so "05" ends at 5.
    EXPECT_EQ(axis->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);
    const QStringList texts = axis->categoriesLabels();
    ASSERT_EQ(texts.size(), 19);
    EXPECT_EQ(texts.front(), "00");
    EXPECT_EQ(texts.back(), "90");
    EXPECT_EQ(axis->endValue("05"), 5);
    EXPECT_EQ(axis->endValue("90"), 90);
    EXPECT_EQ(labels.Line()->count(), 0) << "a label point draws nothing";
    EXPECT_EQ(chart.Series(0).Line()->count(), 1);

    // A second text at the same x, or the same text again, cannot stand on a category axis.
    labels.AddNullXY(5, 0, "dup");
    labels.AddNullXY(95, 0, "00");
    chart.Series(0).AddXY(100, 1, "100", 0);
    // The 19 labels plus series 0's "100": the "dup" at x 5 and the repeated "00" at 95 were both
    // dropped.
    EXPECT_EQ(axis->categoriesLabels().size(), 20);
    EXPECT_EQ(axis->endValue("100"), 100);

    // Only the labels series 7 brought go; series 0's label stays until that series is cleared.
    labels.Clear();
    EXPECT_EQ(axis->categoriesLabels(), QStringList{"100"});
    chart.Series(0).Clear();
    EXPECT_TRUE(axis->categoriesLabels().isEmpty());
}

// Colours are ARGB words passed through QColor::fromRgba; an increment of 10 gives the left axis
// dynamic ticks 10 apart.
TEST(QtChart, ColourAxesAndTitlesReachTheQtChart) {
    TQtChart chart(8);
    chart.Series(2).SetSeriesColor(0xFF00F700);
    EXPECT_EQ(chart.Series(2).SeriesColor(), 0xFF00F700u);
    EXPECT_EQ(chart.Series(2).Line()->color(), QColor::fromRgba(0xFF00F700));
    chart.Series(7).SetLineVisible(false);
    EXPECT_FALSE(chart.Series(7).Line()->isVisible());

    chart.BottomAxis().SetMinimum(0);
    chart.BottomAxis().SetMaximum(60);
    chart.BottomAxis().SetTitle("Time");
    chart.LeftAxis().SetMinimum(0);
    chart.LeftAxis().SetMaximum(100);
    chart.LeftAxis().SetTitle("Speed");
    chart.LeftAxis().SetIncrement(10);
    EXPECT_EQ(chart.BottomCategories()->min(), 0);
    EXPECT_EQ(chart.BottomCategories()->max(), 60);
    EXPECT_EQ(chart.BottomAxis().Title(), "Time");
    EXPECT_EQ(chart.BottomCategories()->titleText(), "Time");
    EXPECT_EQ(chart.LeftValues()->max(), 100);
    EXPECT_EQ(chart.LeftValues()->titleText(), "Speed");
    EXPECT_EQ(chart.LeftValues()->tickType(), QValueAxis::TicksDynamic);
    EXPECT_EQ(chart.LeftValues()->tickInterval(), 10);

    // Distance mode after time mode: the maximum can fall below the old minimum's range.
    chart.BottomAxis().SetMinimum(0);
    chart.BottomAxis().SetMaximum(1);
    EXPECT_EQ(chart.BottomAxis().Maximum(), 1);
    EXPECT_EQ(chart.BottomCategories()->max(), 1);

    chart.resize(400, 300);
    EXPECT_FALSE(chart.grab().isNull());
}

// Points are kept, not logged, and the colour is logged as eight lower-case hex digits. Series 7's
// null point makes no line point, only one label of its x and text, both 0.1.
TEST(RecordingChart, KeepsPointsLabelsAndTheOrderOfCalls) {
    TRecordingChart chart;
    chart.BeginUpdate();
    chart.Series(0).Clear();
    chart.BottomAxis().SetMinimum(0);
    chart.BottomAxis().SetTitle("Distance");
    chart.Series(0).SetSeriesColor(0xFF7F0000);
    chart.Series(0).AddXY(0.5, 80, "", chart.Series(0).SeriesColor());
    chart.Series(7).AddNullXY(0.1, 0, "0.1");
    chart.EndUpdate();

    EXPECT_EQ(chart.Log, (QStringList{"BeginUpdate", "Clear 0", "Bottom.Minimum 0", "Bottom.Title Distance",
                                      "Colour 0 ff7f0000", "EndUpdate"}));
    ASSERT_EQ(chart.Series(0).LinePoints().size(), 1u);
    EXPECT_EQ(chart.Series(0).Points[0].Colour, 0xFF7F0000u);
    EXPECT_TRUE(chart.Series(7).LinePoints().empty());
    EXPECT_EQ(chart.Series(7).Labels(), QStringList{"0.1 0.1"});
    EXPECT_EQ(chart.UpdateDepth, 0);
}

TEST(QtChart, SeriesPlaceValuesOnThePlotAndTheAfterDrawHandlerDrawsOverIt) {
    TQtChart chart(8);
    chart.resize(400, 300);
    chart.BottomAxis().SetMaximum(60);
    chart.LeftAxis().SetMaximum(100);
    int drawn = 0;
    chart.SetOnAfterDraw([&](TCanvas& canvas) {
        ++drawn;
        const float x = static_cast<float>(chart.Series(0).CalcXPosValue(30));
        canvas.Stroke.Color = 0xFFFF0000;
        canvas.StrokeThickness = 3;
        canvas.DrawLine({x, 0}, {x, 300}, 1);
    });
    const QImage image = chart.grab().toImage();
    EXPECT_GE(drawn, 1);

    const QRectF plot = chart.chart()->plotArea();
    const TQtChartSeries& series = chart.Series(0);
    // Each axis end maps to its plot edge within half a pixel.
    EXPECT_NEAR(series.CalcXPosValue(0), plot.left(), 0.5);
    EXPECT_NEAR(series.CalcXPosValue(60), plot.right(), 0.5);
    EXPECT_NEAR(series.CalcYPosValue(0), plot.bottom(), 0.5);
    EXPECT_NEAR(series.CalcYPosValue(100), plot.top(), 0.5);
    const int x = qRound(series.CalcXPosValue(30));
    EXPECT_EQ(QColor(image.pixel(x, qRound(plot.center().y()))), QColor(Qt::red))
        << "drawn over the chart at the value's x";
    // The line asked from the chart's top to its bottom: above and below the plot lie the
    // axes' titles and labels, which it leaves alone.
    ASSERT_GT(plot.top(), 6);
    ASSERT_LT(plot.bottom(), 294);
    // The asserts above keep rows 5 and 295 off the plot, so all four rows sampled here lie in the
    // margins.
    for (const int y : {5, qRound(plot.top()) - 2, qRound(plot.bottom()) + 2, 295})
        EXPECT_EQ(QColor(image.pixel(x, y)), QColor(Qt::white)) << "off the plot at " << y;
}

// The grab renders the chart at its size before zooming; zoom(2) narrows the 60-unit range to
// about 30, and UndoZoom must bring back 0 to 60.
TEST(QtChart, UndoZoomBringsBackTheAxisRange) {
    TQtChart chart(1);
    chart.resize(400, 300);
    chart.BottomAxis().SetMaximum(60);
    (void)chart.grab();
    chart.chart()->zoom(2);
    EXPECT_LT(chart.BottomCategories()->max() - chart.BottomCategories()->min(), 59);
    chart.UndoZoom();
    EXPECT_NEAR(chart.BottomCategories()->min(), 0, 1e-9);
    EXPECT_NEAR(chart.BottomCategories()->max(), 60, 1e-9);
}

// The y answers imply a plot from 10 (value 100) down to 290 (value 0), 2.8 px per unit.
TEST(RecordingChart, PlacesValuesLinearlyOnItsPlotArea) {
    TRecordingChart chart;
    chart.BottomAxis().SetMaximum(60);
    chart.LeftAxis().SetMaximum(100);
    EXPECT_EQ(chart.Series(0).CalcXPosValue(30), 240);
    EXPECT_EQ(chart.Series(0).CalcYPosValue(0), 290);
    EXPECT_EQ(chart.Series(0).CalcYPosValue(50), 150);
}

TEST(QtChart, ValueLabelsAreNeverCutToDotsHoweverShortThePlot) {
    struct Case {
        int height;
        double top;
        double step; // between the labels drawn; 0: any whole number of increments, the same throughout
    };
    // From a full window's chart down to the splitter's smallest graph area.
    for (const Case& c : {Case{600, 100, 10}, Case{600, 240, 0}, Case{260, 100, 0}, Case{260, 240, 0},
                          Case{200, 100, 0}, Case{150, 240, 0}, Case{130, 240, 0}, Case{110, 100, 0}}) {
        SCOPED_TRACE(testing::Message() << c.height << " px high, 0 to " << c.top);
        TQtChart chart(1);
        chart.resize(500, c.height);
        chart.LeftAxis().SetTitle("Speed");
        chart.LeftAxis().SetIncrement(10);
        chart.LeftAxis().SetMinimum(0);
        chart.LeftAxis().SetMaximum(c.top);
        auto labels = DrawnChartTexts(chart);
        for (const auto& [text, box] : labels)
            EXPECT_FALSE(text.contains("...")) << text.toStdString();
        // The axis title is drawn text too; only the values are left to read.
        std::erase_if(labels, [](const auto& label) { return label.first == "Speed"; });
        ASSERT_GE(labels.size(), 2u) << "at least two values to read the scale by";
        std::vector<double> values;
        for (const auto& [text, box] : labels) {
            bool number = false;
            values.push_back(text.toDouble(&number));
            ASSERT_TRUE(number) << "drawn as \"" << text.toStdString() << "\"";
        }
        // An open step is taken from the first gap, say 100 then 80 gives 20, and every later gap
        // must match it.
        const double step = c.step > 0 ? c.step : values[0] - values[1];
        // Only whole multiples of the increment pass: 20, not 25.
        EXPECT_EQ(std::fmod(step, 10), 0) << step;
        for (std::size_t i = 1; i < labels.size(); ++i) {
            EXPECT_EQ(values[i - 1] - values[i], step) << values[i];
            // The + 1 lets neighbouring boxes share one pixel row.
            EXPECT_LE(labels[i - 1].second.bottom(), labels[i].second.top() + 1)
                << values[i] << " overlaps the label above";
        }
        // Values fall from top to bottom, so the last is the minimum, 0.
        EXPECT_EQ(values.back(), 0);
    }
}

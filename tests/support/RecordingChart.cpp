/*
 * Implements the recording chart's series and axes. Series keep every point as added and write
 * clears and colour changes into the chart's shared Log. Axes log each minimum, maximum and title
 * set on them. Positions map values linearly onto PlotArea using the axes' current range.
 */
#include "RecordingChart.h"

#include <algorithm>
#include <stdexcept>

namespace {

QString ChartNumber(double value) {
    // Ten significant digits with no trailing zeros, so 2.0 logs as "2" and 0.25 as "0.25".
    return QString::number(value, 'g', 10);
}

// value's place from `from` (at the axis minimum) to `to` (at its maximum).
double Place(const TChartAxis& axis, double value, double from, double to) {
    const double range = axis.Maximum() - axis.Minimum();
    // A zero range (both bounds still 0 by default) puts every value at `from` instead of dividing
    // by zero.
    if (range == 0)
        return from;
    // Example: minimum 0, maximum 100, value 25, from 40 to 440 gives 40 + 0.25 * 400 = 140.
    return from + (value - axis.Minimum()) / range * (to - from);
}

} // namespace

void TRecordingChartSeries::Clear() {
    Points.clear();
    ++ClearCount;
    FLog << QStringLiteral("Clear %1").arg(FIndex);
}

void TRecordingChartSeries::SetSeriesColor(TAlphaColor colour) {
    FColour = colour;
    // The colour as eight zero-padded hex digits, as in "Colour 0 ff00f700".
    FLog << QStringLiteral("Colour %1 %2").arg(FIndex).arg(colour, 8, 16, QLatin1Char('0'));
}

void TRecordingChartSeries::Take(const TPoint& point) {
    // Checked before the push, so Points never holds more than MostPoints; the default of the
    // largest size_t lets any count through.
    if (Points.size() >= FChart.MostPoints)
        throw std::length_error("more points than the chart takes");
    Points.push_back(point);
}

void TRecordingChartSeries::AddXY(double x, double y, const UnicodeString& label, TAlphaColor colour) {
    Take({x, y, label, colour, false});
}

void TRecordingChartSeries::AddNullXY(double x, double y, const UnicodeString& label) {
    // Null points are left out of LinePoints and MaxYValue but still give a line in Labels.
    Take({x, y, label, 0, true});
}

std::vector<TRecordingChartSeries::TPoint> TRecordingChartSeries::LinePoints() const {
    std::vector<TPoint> line;
    for (const TPoint& p : Points)
        if (!p.Null)
            line.push_back(p);
    return line;
}

double TRecordingChartSeries::CalcXPosValue(double value) const {
    return Place(FChart.BottomAxis(), value, FChart.PlotArea.Left, FChart.PlotArea.Right);
}

double TRecordingChartSeries::CalcYPosValue(double value) const {
    // Bottom is passed as `from`, so the axis minimum lands on PlotArea.Bottom and the maximum on
    // PlotArea.Top.
    return Place(FChart.LeftAxis(), value, FChart.PlotArea.Bottom, FChart.PlotArea.Top);
}

double TRecordingChartSeries::MaxYValue() const {
    const std::vector<TPoint> line = LinePoints();
    // With no drawable point the maximum reported is 0.
    if (line.empty())
        return 0;
    return std::max_element(line.begin(), line.end(),
                            [](const TPoint& a, const TPoint& b) { return a.Y < b.Y; })
        ->Y;
}

QStringList TRecordingChartSeries::Labels() const {
    QStringList labels;
    for (const TPoint& p : Points)
        if (!p.Label.isEmpty())
            labels << ChartNumber(p.X) + QLatin1Char(' ') + p.Label;
    return labels;
}

void TRecordingChartAxis::SetMinimum(double value) {
    FMinimum = value;
    FLog << FName + QStringLiteral(".Minimum ") + ChartNumber(value);
}

void TRecordingChartAxis::SetMaximum(double value) {
    FMaximum = value;
    FLog << FName + QStringLiteral(".Maximum ") + ChartNumber(value);
}

void TRecordingChartAxis::SetTitle(const UnicodeString& title) {
    FTitle = title;
    FLog << FName + QStringLiteral(".Title ") + title;
}

TRecordingChart::TRecordingChart(int seriesCount) : FBottom(Log, "Bottom"), FLeft(Log, "Left") {
    // Series get indexes 0 to seriesCount - 1 and all log into this chart's Log.
    for (int i = 0; i < seriesCount; ++i)
        FSeries.push_back(std::make_unique<TRecordingChartSeries>(*this, Log, i));
}

void TRecordingChart::BeginUpdate() {
    ++UpdateDepth;
    Log << QStringLiteral("BeginUpdate");
}

void TRecordingChart::EndUpdate() {
    --UpdateDepth;
    Log << QStringLiteral("EndUpdate");
}

#include "core/Numbers.h"
#include "display/Engine.h"
#include "platform/Chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Display {

namespace {

// A distance in km with one decimal, rounded, always with a point: std::to_chars, unlike
// printf, does not follow the user's locale.
UnicodeString DistanceLabel(double km) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, km, std::chars_format::fixed, 1);
    return UnicodeString::fromLatin1(text, static_cast<int>(result.ptr - text));
}

// The bottom axis carries a few hundred labels at most: more never stand side by side at any
// width a window takes, and a stored period or speed may make a lap a million times longer than
// a circuit's.
constexpr double MostBottomLabels = 400;

// The smallest of 1, 2 and 5 times a power of ten that is at least the given positive value.
double RoundStep(double least) {
    const double decade = std::pow(10.0, std::floor(std::log10(least)));
    for (const double times : {1.0, 2.0, 5.0})
        if (times * decade >= least)
            return times * decade;
    return 10 * decade;
}

// The step between two labels over a span: the usual step, or the first wider one that keeps
// the span to the most labels. Distances widen to 0.2, 0.5, 1, 2, 5 ... km; times to steps a
// clock reads easily up to an hour, then to 2, 5, 10, 20 ... hours. A NaN span keeps the usual
// step and gets no label.
double DistanceLabelStep(double span) {
    constexpr double Usual = 0.1;
    const double least = span / MostBottomLabels;
    return least > Usual ? RoundStep(least) : Usual;
}

double TimeLabelStep(double span) {
    constexpr double Usual = 5;
    constexpr double Hour = 3600;
    const double least = span / MostBottomLabels;
    if (!(least > Usual))
        return Usual;
    for (const double step : {10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, Hour})
        if (step >= least)
            return step;
    return RoundStep(least / Hour) * Hour;
}

// The left axis's top: 100, or the highest speed plotted rounded up to the axis's increment
// when the laps run faster, so that no curve runs off the plot.
double SpeedAxisMaximum(double highest, double increment) {
    const double top = increment > 0 ? std::ceil(highest / increment) * increment : highest;
    return std::max(100.0, top);
}

} // namespace

void TEngine::FillChart(TChart& chart) {
    // The series take their points in one replace each when the update ends.
    chart.BeginUpdate();
    try {
        for (int s = 0; s < chart.SeriesCount(); ++s)
            chart.Series(s).Clear();
        TChartAxis& bottom = chart.BottomAxis();
        TChartAxis& left = chart.LeftAxis();
        bottom.SetMinimum(0);
        bottom.SetMaximum(DistanceMode ? 1 : 60);
        left.SetMinimum(0);
        bottom.SetTitle(DistanceMode ? QStringLiteral("Distance") : QStringLiteral("Time"));

        const int last = chart.SeriesCount() - 1;
        double highest = 0;
        for (int s = 0; s <= last; ++s) {
            TChartSeries& series = chart.Series(s);
            if (s < Laps.Count()) {
                const TDisplayLap& lap = *Laps.GetRef(s + 1);
                series.SetSeriesColor(lap.DarkColour);
                lap.FillSpeedSeries(series, UseMph);
                highest = std::max(highest, series.MaxYValue());
            }
            if (s != last)
                continue;
            // The count ends each loop too: a length that is not finite has no step that would.
            if (DistanceMode) {
                const double longest = MaxLapDistance();
                const double step = DistanceLabelStep(longest);
                int labels = 0;
                for (double d = 0; d < longest && labels <= MostBottomLabels; d += step, ++labels)
                    series.AddNullXY(d, 0, DistanceLabel(d));
            } else {
                const double longest = MaxLapDuration();
                const double step = TimeLabelStep(longest);
                int labels = 0;
                for (double t = 0; t < longest && labels <= MostBottomLabels; t += step, ++labels)
                    series.AddNullXY(
                        t, 0, TTimeValue(TruncToInt64(t * 1000000)).FormatTime(QStringLiteral("h:m:S")));
            }
        }
        left.SetMaximum(SpeedAxisMaximum(highest, left.Increment()));
    } catch (...) {
        chart.EndUpdate();
        throw;
    }
    chart.EndUpdate();
}

} // namespace Display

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
            if (DistanceMode) {
                const double longest = MaxLapDistance();
                for (double d = 0; d < longest; d += 0.1)
                    series.AddNullXY(d, 0, DistanceLabel(d));
            } else {
                const double longest = MaxLapDuration();
                for (double t = 0; t < longest; t += 5)
                    series.AddNullXY(t, 0,
                                     TTimeValue(static_cast<std::int64_t>(t * 1000000))
                                         .FormatTime(QStringLiteral("h:m:S")));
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

#include "display/DisplayLap.h"
#include "display/Engine.h"
#include "platform/Chart.h"

namespace Display {

void TDisplayLap::FillSpeedSeries(TChartSeries& series, bool useMph) const {
    const double factor = useMph ? 0.621371192237334 : 1.0;
    TEngine& engine = *TEngine::Instance();
    const TAlphaColor colour = series.SeriesColor();
    if (engine.IsDistanceMode()) {
        // Every curve runs over lap 1's distance, sampled every 0.1 s of lap 1's replay time, or
        // in the most steps distance mode takes when lap 1 lasts longer.
        const TDisplayLap& lap1 = *engine.GetLaps().GetRef(1);
        const double duration = lap1.GetDuration();
        const double step = DistanceModeStep(duration);
        int points = 0;
        for (double t = 0; t <= duration && points <= MostDistanceSteps; t += step, ++points)
            series.AddXY(lap1.DistanceAt(t), SpeedAt(t) * factor, UnicodeString(), colour);
        return;
    }
    // Sample k stands where the replay clock and the chart's cursor put it.
    const double period = Session.Period / 1000.0;
    for (int k = 1; k <= Speeds.Count(); ++k)
        series.AddXY((k - 1) * period - TimeOffset, Speeds.GetRef(k) * factor, UnicodeString(), colour);
}

} // namespace Display

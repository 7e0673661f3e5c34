#include "data/LapClosing.h"

namespace Data {

TLapClosing::TLapClosing(const TGpsCoordinate* points, bool closed) {
    int last = 0;
    for (int j = 1; j <= 5; ++j)
        if (!points[j].IsEmpty())
            last = j;
    FSector = closed ? last + 1 : last;
}

bool TLapClosing::IsFinished(const TLap& lap) const {
    if (FSector < 0 || FSector > 5)
        return true;
    bool timed = false;
    for (const TTimeValue& time : lap.SectorTimes)
        timed = timed || time != TTimeValue();
    if (!timed)
        return true;
    return FSector != 0 && lap.SectorTimes[FSector - 1] != TTimeValue();
}

int TLapClosing::FinishedCount(const Ry::TList<TLap>& laps) const {
    int count = 0;
    for (int i = 1; i <= laps.Count(); ++i)
        count += IsFinished(laps.GetRef(i)) ? 1 : 0;
    return count;
}

std::optional<TTimeValue> TLapClosing::BestTime(const Ry::TList<TLap>& laps) const {
    std::optional<TTimeValue> best;
    for (int i = 1; i <= laps.Count(); ++i) {
        const TLap& lap = laps.GetRef(i);
        if (IsFinished(lap) && (!best || lap.Time.Value() < best->Value()))
            best = lap.Time;
    }
    return best;
}

} // namespace Data

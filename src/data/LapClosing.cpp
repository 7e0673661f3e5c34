/*
 * Works out from a session's track points which sector ends a lap, and from that which laps are
 * finished and the best time among them. KnownClosed and KnownUnfinished judge only the last lap,
 * from its sector times set against the lap before.
 */
#include "data/LapClosing.h"

namespace Data {

namespace {

bool Timed(const TLap& lap, int sector) {
    return lap.SectorTimes[sector - 1] != TTimeValue();
}

bool Timed(const TLap& lap) {
    for (int sector = 1; sector <= 5; ++sector)
        if (Timed(lap, sector))
            return true;
    return false;
}

} // namespace

// points is read at 1 to 5. With points 1-3 set, FSector is 3, or 4 when closed; closed with all
// five gives 6, which IsFinished treats as every lap finished.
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
    if (!Timed(lap))
        return true;
    // With FSector 0 (no points, not closed), a timed lap is never finished.
    return FSector != 0 && Timed(lap, FSector);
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
        // The strict < keeps the earliest lap on ties; the result is empty when no lap is
        // finished.
        if (IsFinished(lap) && (!best || lap.Time.Value() < best->Value()))
            best = lap.Time;
    }
    return best;
}

bool TLapClosing::KnownClosed(const Ry::TList<TLap>& laps, int i) {
    const TLap& lap = laps.GetRef(i);
    if (i < laps.Count() || !Timed(lap))
        return true;
    if (i == 1)
        return false;
    const TLap& before = laps.GetRef(i - 1);
    if (!Timed(before))
        return false;
    for (int sector = 1; sector <= 5; ++sector)
        if (Timed(before, sector) && !Timed(lap, sector))
            return false;
    return true;
}

bool TLapClosing::KnownUnfinished(const Ry::TList<TLap>& laps, int i) {
    if (i != laps.Count() || i < 2 || !Timed(laps.GetRef(i)) || !Timed(laps.GetRef(i - 1)))
        return false;
    return !KnownClosed(laps, i);
}

} // namespace Data

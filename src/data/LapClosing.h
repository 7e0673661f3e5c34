#pragma once

#include "core/List.h"
#include "data/GpsCoordinate.h"
#include "data/Lap.h"

#include <optional>

namespace Data {

// Which sector's block closes a lap of a session, as the body decoder finds it, and so which
// of its laps the logger closed. A session mostly ends part-way round a lap, the driver gone
// into the pits after a sector point: the decoder keeps that last lap, timed up to its last
// sector, so that it can be replayed, but its time is no lap time. It is never the session's
// best and never counts as one of its laps; the logger's own table leaves it out alike.
//
// The closing sector follows from the sector points and the closed-circuit flag alone, which
// every session stores, so a lap stored by any version is told finished or not when it is read.
//
//   const Data::TLapClosing closing(body.Points, session.Closed);
//   if (closing.IsFinished(lap)) ...
class TLapClosing {
public:
    // Nothing is known of the session's track points: every lap counts, as it always did.
    TLapClosing() = default;
    // points: the 11 track points in stored order, 1 to 5 the sector points as the decoder
    // leaves them (a stage's last point moved down behind the last valid one).
    TLapClosing(const TGpsCoordinate* points, bool closed);

    // The decoder's closing sector C: on a closed circuit the sector after the last valid
    // sector point (1 without any, 6 past the fifth), on a point-to-point track the last valid
    // sector point (0 without any). -1 when not known.
    int Sector() const { return FSector; }

    // Whether the logger closed the lap: its closing sector has a time. A lap without any
    // sector time was not timed by the logger's blocks (a row made by hand): nothing tells,
    // and it counts. On a stage without sector points no run ever closes: the decoder's one
    // lap spans every run of the session, timed by whichever block came last, and is no lap.
    // A circuit's sixth sector has no time in a lap record: nothing tells there either, and
    // its laps count as they always did.
    bool IsFinished(const TLap& lap) const;
    int FinishedCount(const Ry::TList<TLap>& laps) const;
    // The shortest time of the finished laps; none when no lap is finished.
    std::optional<TTimeValue> BestTime(const Ry::TList<TLap>& laps) const;

    // Whether the lap at position i (from 1) of a session's laps is closed, known from the laps
    // alone: the decoder keeps a lap before the session's end only once the block of its closing
    // sector timed it, so every lap but the last is closed, and so is a last lap timed at every
    // sector the lap before it was (the closing sector is among them); a lap without any sector
    // time counts anyway. Rows made by hand need not keep this: where it matters, the sector
    // points decide (IsFinished).
    static bool KnownClosed(const Ry::TList<TLap>& laps, int i);
    // Whether the lap at position i looks, from the laps alone, like the session's unfinished
    // last lap: the last of two or more, timed, that lacks a sector the closed lap before it was
    // timed at (the driver gone into the pits part-way round). Only a hint: blocks the logger
    // sent past a lap's closing sector can make a closed lap look so, and only the sector points
    // tell for sure (IsFinished).
    static bool KnownUnfinished(const Ry::TList<TLap>& laps, int i);

private:
    int FSector = -1;
};

} // namespace Data

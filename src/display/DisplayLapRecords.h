#pragma once

#include "core/List.h"
#include "data/GpsCoordinate.h"
#include "data/Lap.h"
#include "data/Session.h"
#include "display/LapDistances.h"
#include "platform/Exception.h"

#include <algorithm>

namespace Display {

// Everything a displayed lap is built from, as the session store gives it: the lap, its
// session, the session's eleven track points and the lap's own GPS samples.
struct TDisplayLapRecords {
    Data::TSession Session;
    Data::TLap Lap;
    // 0 the finish line, 1 to 5 the sector points, 6 to 10 the speed points.
    Data::TGpsCoordinate TrackPoints[11];
    Ry::TList<Data::TGpsCoordinate> Coordinates;
    // On a point-to-point track: the lap's first sample is the one that ended the run before it.
    // The logger lays a session out so: every lap after the session's first begins on the sample
    // that closed the lap before, at a stage's finish however near its start that lies. It is
    // told by the layout alone, whatever lap rows remain: a run whose run before was deleted, or
    // whose row another program changed, still begins on that finish. False for the session's
    // first run (its first sample is the session's first) and on a circuit.
    bool StartsOnLapBefore = false;
    // On a circuit whose lap begins or ends in a fix the receiver held: the session's samples just
    // before the lap's first and after its last, so that the dropout is bridged from where the car
    // was before it to where it was after it (LapDistances). Empty otherwise.
    Ry::TList<Data::TGpsCoordinate> Before;
    Ry::TList<Data::TGpsCoordinate> After;
};

// A circuit's laps join one another: a fix the receiver held across the line belongs to both
// laps, and each is bridged from where the car was on the other side of it. Read only where the
// lap's first or last two samples repeat one fix; a point-to-point track's runs do not join.
template <typename TReader> void LoadHeldFixSides(TReader& reader, TDisplayLapRecords& records) {
    const Ry::TList<Data::TGpsCoordinate>& samples = records.Coordinates;
    const int n = samples.Count();
    const std::int64_t reach = HeldFixReach(records.Session.Period);
    if (!records.Session.Closed || n < 2 || reach <= 0)
        return;
    const Data::TLap& lap = records.Lap;
    if (lap.Start > 1 && SameFix(samples.GetRef(1), samples.GetRef(2))) {
        Data::TLap before = lap;
        before.Start = static_cast<std::int32_t>(std::max<std::int64_t>(lap.Start - reach, 1));
        before.End = lap.Start - 1;
        reader.LoadLapRecords(before, records.Before);
    }
    if (SameFix(samples.GetRef(n - 1), samples.GetRef(n))) {
        const std::int64_t count = reader.SampleCount(lap.Session);
        if (count > lap.End) {
            Data::TLap after = lap;
            after.Start = lap.End + 1;
            after.End =
                static_cast<std::int32_t>(std::min<std::int64_t>(count, std::int64_t{lap.End} + reach));
            reader.LoadLapRecords(after, records.After);
        }
    }
}

// The load step of a displayed lap: reads the lap, and only when it belongs to a session, the
// session, its track points and the lap's samples, and on a circuit whose lap begins or ends in a
// held fix the samples beside it. The reader offers the session store's five reads:
//   GetLap (lap id, Data::TLap&), LoadSession (session id, Data::TSession&),
//   LoadTrackPoints (session id, Data::TGpsCoordinate[11]),
//   LoadLapRecords (const Data::TLap&, Ry::TList<Data::TGpsCoordinate>&),
//   SampleCount (session id): how many samples the session holds.
// A failure of the store passes through as it is. The displayed lap built from a lap id reads
// through the data manager's session tables (TStoreLapReader).
template <typename TReader> TDisplayLapRecords LoadDisplayLapRecords(TReader& reader, int lapId) {
    TDisplayLapRecords records;
    reader.GetLap(lapId, records.Lap);
    if (records.Lap.Session == 0)
        throw Exception(QStringLiteral("No Session associated for this lap"));
    reader.LoadSession(records.Lap.Session, records.Session);
    reader.LoadTrackPoints(records.Lap.Session, records.TrackPoints);
    reader.LoadLapRecords(records.Lap, records.Coordinates);
    records.StartsOnLapBefore = !records.Session.Closed && records.Lap.Start > 1;
    LoadHeldFixSides(reader, records);
    return records;
}

} // namespace Display

#pragma once

#include "core/List.h"
#include "data/GpsCoordinate.h"
#include "data/Lap.h"
#include "data/Session.h"
#include "platform/Exception.h"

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
};

// The load step of a displayed lap: reads the lap, and only when it belongs to a session, the
// session, its track points and the lap's samples. The reader offers the session store's four
// reads:
//   GetLap (lap id, Data::TLap&), LoadSession (session id, Data::TSession&),
//   LoadTrackPoints (session id, Data::TGpsCoordinate[11]),
//   LoadLapRecords (const Data::TLap&, Ry::TList<Data::TGpsCoordinate>&).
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
    return records;
}

} // namespace Display

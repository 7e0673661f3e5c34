/*
 * Passes each read of a displayed lap straight to the session store held by reference from
 * construction, adding no checks, caching or conversion of its own.
 */
#include "display/StoreLapReader.h"

#include "data/DbSessions.h"

namespace Display {

void TStoreLapReader::GetLap(int lapId, Data::TLap& lap) {
    Sessions.Laps()->GetLap(lapId, lap);
}

void TStoreLapReader::LoadSession(int sessionId, Data::TSession& session) {
    Sessions.LoadSession(sessionId, session);
}

// The caller's fixed array of 11 coordinates is handed on as it is, so the store fills it in
// place.
void TStoreLapReader::LoadTrackPoints(int sessionId, Data::TGpsCoordinate (&points)[11]) {
    Sessions.LoadTrackPoints(sessionId, points);
}

void TStoreLapReader::LoadLapRecords(const Data::TLap& lap, Ry::TList<Data::TGpsCoordinate>& out) {
    Sessions.LoadLapRecords(lap, out);
}

// The session's sample count is the store's RecordCount for that session.
int TStoreLapReader::SampleCount(int sessionId) {
    return Sessions.RecordCount(sessionId);
}

} // namespace Display

#include "display/StoreLapReader.h"

#include "data/DbSessions.h"

namespace Display {

void TStoreLapReader::GetLap(int lapId, Data::TLap& lap) {
    Sessions.Laps()->GetLap(lapId, lap);
}

void TStoreLapReader::LoadSession(int sessionId, Data::TSession& session) {
    Sessions.LoadSession(sessionId, session);
}

void TStoreLapReader::LoadTrackPoints(int sessionId, Data::TGpsCoordinate (&points)[11]) {
    Sessions.LoadTrackPoints(sessionId, points);
}

void TStoreLapReader::LoadLapRecords(const Data::TLap& lap, Ry::TList<Data::TGpsCoordinate>& out) {
    Sessions.LoadLapRecords(lap, out);
}

void TStoreLapReader::LoadSessionLaps(int sessionId, Ry::TList<Data::TLap>& out) {
    out.Clear();
    Data::TDbLaps* laps = Sessions.Laps();
    int first = 0;
    int count = 0;
    laps->SessionRun(sessionId, first, count);
    const Ry::TQuickFindList<int>& keys = laps->CidxList();
    Data::TLap lap;
    for (int position = first; position < first + count; ++position) {
        laps->GetLap(keys.GetRef(position), lap);
        out.Add(lap);
    }
}

} // namespace Display

#pragma once

#include "core/List.h"
#include "data/GpsCoordinate.h"
#include "data/Lap.h"
#include "data/Session.h"

namespace Data {
class TDbSessions;
}

namespace Display {

// The reads of a displayed lap (LoadDisplayLapRecords) from a session store: the lap from its lap
// table, the session, its track points, the lap's samples and how many samples the session holds.
class TStoreLapReader {
public:
    explicit TStoreLapReader(Data::TDbSessions& sessions) : Sessions(sessions) {}

    void GetLap(int lapId, Data::TLap& lap);
    void LoadSession(int sessionId, Data::TSession& session);
    void LoadTrackPoints(int sessionId, Data::TGpsCoordinate (&points)[11]);
    void LoadLapRecords(const Data::TLap& lap, Ry::TList<Data::TGpsCoordinate>& out);
    int SampleCount(int sessionId);

private:
    Data::TDbSessions& Sessions;
};

} // namespace Display

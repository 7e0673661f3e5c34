// The displayed laps after another program deleted or modified their rows.
#include "data/DbSessions.h"
#include "display/Engine.h"

namespace Display {

void TEngine::FollowStore(Data::TDbSessions& sessions) {
    Ry::TList<int> gone;
    for (int n = 1; n <= Laps.Count(); ++n) {
        TDisplayLap& lap = *Laps.GetRef(n);
        if (!sessions.HoldsLap(lap.Lap.Session, lap.Lap.Id)) {
            gone.Add(n);
            continue;
        }
        // A session's driver and track are all of its row that is ever changed.
        const UnicodeString driver = sessions.GetValue(lap.Lap.Session, Data::TDbSessions::fDriver);
        const UnicodeString track = sessions.GetValue(lap.Lap.Session, Data::TDbSessions::fTrack);
        lap.Session.Driver = driver;
        lap.Session.Track = track;
    }
    if (gone.Count() > 0)
        RemoveLapsAt(gone);
    // Lap 1 stayed, but its track is called otherwise now: the view shown is the old name's.
    if (Laps.Count() > 0 && Laps.GetRef(1)->GetTrackName() != SectionName)
        FollowTrackRename();
}

} // namespace Display

#include "data/DbCoordinates.h"
#include "data/DbLaps.h"
#include "data/DbSessions.h"
#include "data/Manager.h"
#include "display/Engine.h"
#include "file/Db.h"

#include <cstdint>

namespace Display {

namespace {

// A logger's laps follow one another and share only their boundary samples, so all the laps
// of a session hold less than twice its samples. Lap rows that overlap further (a hand edit,
// a damaged or crafted file) are not displayed past that: all-laps mode holds what the session
// holds, not what its rows claim.
constexpr std::int64_t HeldSamplesPerSessionSample = 2;

} // namespace

int TEngine::FileGeneration(const Data::TDbSessions& sessions) {
    const RyFile::TDb* database = sessions.Database();
    return database ? database->FileGeneration() : 0;
}

TDisplayLap::TStoredAt TEngine::StoredAtNow(Data::TDbSessions& sessions, const Data::TLap& row,
                                            int generation) {
    TDisplayLap::TStoredAt at;
    at.FileGeneration = generation;
    at.PointsVersion = sessions.Points(row.Session)->Version();
    at.RecordsVersion = sessions.Records(row.Session)->Version();
    at.Number = sessions.LapNumber(row.Id);
    return at;
}

Ry::TPtr<TDisplayLap> TEngine::LoadLap(int lapId) {
    Data::TDbSessions& sessions = *Data::TManager::Instance()->GetDbSessions();
    // Taken before the rows are read: a file that takes over at the path meanwhile leaves the
    // lap marked as read from the one before, and the next look at the file reads it again.
    const int generation = FileGeneration(sessions);
    Data::TLap row;
    sessions.Laps()->GetLap(lapId, row);
    double held = 0;
    for (int n = 1; n <= Laps.Count(); ++n) {
        const TDisplayLap& shown = *Laps.GetRef(n);
        // Samples read from another file than the one at the path are not this row's, whatever
        // its key and positions say.
        if (shown.HoldsSamplesOf(row) && shown.StoredAt.FileGeneration == generation) {
            Ry::TPtr<TDisplayLap> lap(new TDisplayLap(row, shown));
            lap->StoredAt = shown.StoredAt;
            lap->StoredAt.Number = sessions.LapNumber(lapId);
            return lap;
        }
        // Each lap counts its share of the samples it holds with others: a copy counts once.
        if (shown.GetLap().Session == row.Session)
            held += static_cast<double>(shown.GetCoordinates().Count()) / shown.SamplesHolders();
    }
    const std::int64_t wanted = static_cast<std::int64_t>(row.End) - row.Start + 1;
    if (AllLaps && row.Session != 0 && wanted > 0) {
        const std::int64_t samples = sessions.Records(row.Session)->Count();
        if (held + static_cast<double>(wanted) > static_cast<double>(HeldSamplesPerSessionSample * samples))
            return {};
    }
    Ry::TPtr<TDisplayLap> lap(new TDisplayLap(lapId));
    lap->StoredAt = StoredAtNow(sessions, lap->GetLap(), generation);
    return lap;
}

} // namespace Display

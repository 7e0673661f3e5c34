#include "data/DbCoordinates.h"
#include "data/DbLaps.h"
#include "data/DbSessions.h"
#include "data/Manager.h"
#include "display/Engine.h"

#include <cstdint>

namespace Display {

namespace {

// A logger's laps follow one another and share only their boundary samples, so all the laps
// of a session hold less than twice its samples. Lap rows that overlap further (a hand edit,
// a damaged or crafted file) are not displayed past that: all-laps mode holds what the session
// holds, not what its rows claim.
constexpr std::int64_t HeldSamplesPerSessionSample = 2;

} // namespace

Ry::TPtr<TDisplayLap> TEngine::LoadLap(int lapId) {
    Data::TDbSessions& sessions = *Data::TManager::Instance()->GetDbSessions();
    Data::TLap row;
    sessions.Laps()->GetLap(lapId, row);
    double held = 0;
    for (int n = 1; n <= Laps.Count(); ++n) {
        const TDisplayLap& shown = *Laps.GetRef(n);
        if (shown.HoldsSamplesOf(row))
            return Ry::TPtr<TDisplayLap>(new TDisplayLap(row, shown));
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
    return Ry::TPtr<TDisplayLap>(new TDisplayLap(lapId));
}

} // namespace Display

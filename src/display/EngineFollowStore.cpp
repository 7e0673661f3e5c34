// The displayed laps after another program deleted or modified their rows, or another file
// took over at the path (a backup put back, data.db removed and another file copied there).
#include "data/DbSessions.h"
#include "display/DisplayLapRecords.h"
#include "display/Engine.h"
#include "display/StoreLapReader.h"

#include <vector>

namespace Display {

namespace {

bool SameGforce(const Data::TGforceXYZ& a, const Data::TGforceXYZ& b) {
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.Spare == b.Spare;
}

bool SameCoordinate(const Data::TGpsCoordinate& a, const Data::TGpsCoordinate& b) {
    return a.Latitude == b.Latitude && a.Longitude == b.Longitude && a.Altitude == b.Altitude &&
           a.Speed == b.Speed && SameGforce(a.Gforce, b.Gforce);
}

// The records give the lap everything it was derived from: its session's period, circuit and
// g-force flags, its positions, its track points and its samples.
bool SameSamples(const TDisplayLapRecords& records, const TDisplayLap& lap) {
    const Data::TSession& session = lap.GetSession();
    if (records.Session.Period != session.Period || records.Session.Closed != session.Closed ||
        records.Session.Gforce != session.Gforce || records.Lap.Start != lap.GetLap().Start ||
        records.Lap.End != lap.GetLap().End)
        return false;
    for (int i = 0; i < 11; ++i) {
        // A displayed lap's track points stand at altitude 0, whatever is stored.
        Data::TGpsCoordinate point = records.TrackPoints[i];
        point.Altitude = 0;
        if (!SameCoordinate(point, lap.GetTrackPoints()[i]))
            return false;
    }
    const Ry::TList<Data::TGpsCoordinate>& held = lap.GetCoordinates();
    if (held.Count() != records.Coordinates.Count())
        return false;
    for (int i = 1; i <= held.Count(); ++i)
        if (!SameCoordinate(held.GetRef(i), records.Coordinates.GetRef(i)))
            return false;
    return true;
}

// What the lap table shows of a lap row.
bool SameTimes(const Data::TLap& a, const Data::TLap& b) {
    if (a.Time != b.Time)
        return false;
    for (int i = 0; i < 5; ++i)
        if (a.SectorTimes[i] != b.SectorTimes[i] || a.Speeds[i].GetValue(3) != b.Speeds[i].GetValue(3))
            return false;
    return true;
}

} // namespace

void TEngine::FollowStore(Data::TDbSessions& sessions) {
    const int generation = FileGeneration(sessions);
    Ry::TList<int> gone;
    bool rebuilt = false;
    bool timesChanged = false;
    std::vector<bool> followed;
    followed.reserve(static_cast<std::size_t>(Laps.Count()));
    for (int n = 1; n <= Laps.Count(); ++n) {
        const TLapFollow result = FollowLap(sessions, n, generation, followed);
        followed.push_back(result != TLapFollow::Gone);
        if (result == TLapFollow::Gone)
            gone.Add(n);
        rebuilt = rebuilt || result == TLapFollow::Rebuilt;
        timesChanged = timesChanged || result == TLapFollow::TimesChanged;
    }
    if (gone.Count() > 0)
        RemoveLapsAt(gone);
    if (rebuilt) {
        MaxLapDurationCache = -1;
        AlignAgain();
    }
    // Removing laps told the lap list's observers already, unless a lap was rebuilt after it.
    if (rebuilt || (timesChanged && gone.Count() == 0)) {
        LastFrame = -1;
        LapsObservable.Notify();
    }
    // Lap 1 stayed, but its track is called otherwise now, or its view was read from another
    // file: the view shown is not the one the file holds.
    if (Laps.Count() > 0 && (Laps.GetRef(1)->GetTrackName() != SectionName || ViewGeneration != generation))
        FollowTrackView();
}

TEngine::TLapFollow TEngine::FollowLap(Data::TDbSessions& sessions, int n, int generation,
                                       const std::vector<bool>& followed) {
    TDisplayLap& lap = *Laps.GetRef(n);
    const Data::TLap held = lap.GetLap();
    if (!sessions.HoldsLap(held.Session, held.Id))
        return TLapFollow::Gone;
    // A table that could not be read again still holds what it read before: rows of this very
    // file wait for the next look, another file's rows are not shown beside this one's.
    if (!sessions.Follows(held.Session))
        return lap.StoredAt.FileGeneration == generation ? TLapFollow::Same : TLapFollow::Gone;
    Data::TSession session;
    sessions.LoadSession(held.Session, session);
    Data::TLap row;
    sessions.Laps()->GetLap(held.Id, row);
    // A key alone does not tell whose lap a row is, since a file put at the path counts its keys
    // on its own: the lap is its session's (by the session's start) of its number there. A lap
    // row deleted before it in its session moves its number, not its samples.
    if (session.DateTime != lap.GetSession().DateTime ||
        (sessions.LapNumber(held.Id) != lap.StoredAt.Number &&
         (row.Start != held.Start || row.End != held.End)))
        return TLapFollow::Gone;
    TDisplayLap::TStoredAt now = StoredAtNow(sessions, row, generation);

    const bool samplesMayDiffer =
        now.FileGeneration != lap.StoredAt.FileGeneration ||
        now.PointsVersion != lap.StoredAt.PointsVersion ||
        now.RecordsVersion != lap.StoredAt.RecordsVersion || row.Start != held.Start || row.End != held.End ||
        session.Period != lap.GetSession().Period || session.Closed != lap.GetSession().Closed ||
        session.Gforce != lap.GetSession().Gforce;
    if (samplesMayDiffer) {
        Ry::TPtr<TDisplayLap> rebuilt;
        // A lap followed before it in this look may hold its samples as the file holds them now.
        const TDisplayLap* sharer = nullptr;
        for (int k = 1; k < n && !sharer; ++k)
            if (followed[static_cast<std::size_t>(k - 1)] && Laps.GetRef(k)->HoldsSamplesOf(row))
                sharer = Laps.GetRef(k).Get();
        if (sharer) {
            if (&sharer->GetSamples() != &lap.GetSamples()) {
                rebuilt = Ry::TPtr<TDisplayLap>(new TDisplayLap(row, *sharer));
                now = sharer->StoredAt;
                now.Number = sessions.LapNumber(row.Id);
            }
        } else {
            TStoreLapReader reader(sessions);
            try {
                TDisplayLapRecords records = LoadDisplayLapRecords(reader, held.Id);
                if (!SameSamples(records, lap))
                    rebuilt = Ry::TPtr<TDisplayLap>(new TDisplayLap(std::move(records)));
            } catch (...) {
                // The file at the path holds the lap's rows but not what replays them.
                return TLapFollow::Gone;
            }
        }
        if (rebuilt.Get()) {
            rebuilt->Colour = lap.Colour;
            rebuilt->DarkColour = lap.DarkColour;
            rebuilt->StoredAt = now;
            rebuilt->SetOrientation(Orientation);
            Laps.Ref(n) = rebuilt;
            return TLapFollow::Rebuilt;
        }
    }
    // The lap stands as it was derived; its rows take what the file holds (its session's driver
    // and track, the lap's times).
    const bool timesChanged = !SameTimes(row, held);
    lap.Lap = row;
    lap.Session = session;
    lap.StoredAt = now;
    return timesChanged ? TLapFollow::TimesChanged : TLapFollow::Same;
}

void TEngine::AlignAgain() {
    if (Laps.Count() == 0)
        return;
    const Ry::TPtr<TDisplayLap> lap1 = Laps.Get(1);
    if (Aligned)
        for (int n = 2; n <= Laps.Count(); ++n)
            Laps.GetRef(n)->AlignAt(AlignTime, *lap1);
    if (DistanceMode) {
        const double longest = MaxLapDuration();
        // Every map is made again: laps on the same samples share one, which lap 1 may have
        // changed under them.
        for (int n = 1; n <= Laps.Count(); ++n)
            Laps.GetRef(n)->ClearDistanceAlign();
        for (int n = 2; n <= Laps.Count(); ++n)
            AlignLapByDistance(*Laps.GetRef(n), *lap1, longest);
    }
}

} // namespace Display

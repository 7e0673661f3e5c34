#include "display/DisplayLap.h"

#include "core/System.h"
#include "data/Manager.h"
#include "display/StoreLapReader.h"

#include <algorithm>
#include <span>
#include <vector>

namespace Display {

TDisplayLap::TDisplayLap(Ry::TPtr<TDisplayLapSamples> samples)
    : FSamples(std::move(samples)), UseDirect2D(RySystem::IsDirect2DCanvas()),
      Coordinates(FSamples->Coordinates), FlatCoordinates(FSamples->FlatCoordinates),
      PlaneOrigin(FSamples->PlaneOrigin), PlaneU(FSamples->PlaneU), PlaneV(FSamples->PlaneV),
      PlaneNormal(FSamples->PlaneNormal), Points(FSamples->Points), Min(FSamples->Min), Max(FSamples->Max),
      Centre(FSamples->Centre), Gforces(FSamples->Gforces), Speeds(FSamples->Speeds),
      Accels(FSamples->Accels), Distances(FSamples->Distances), BaseOffset(FSamples->BaseOffset),
      TimeMap(FSamples->TimeMap), TimeMapStep(FSamples->TimeMapStep) {}

TDisplayLap::TDisplayLap(TDisplayLapRecords records)
    : TDisplayLap(Ry::TPtr<TDisplayLapSamples>(new TDisplayLapSamples)) {
    Session = std::move(records.Session);
    Lap = records.Lap;
    Coordinates = std::move(records.Coordinates);
    for (int i = 0; i < 11; ++i)
        TrackPoints[i] = records.TrackPoints[i];
    if (Session.Period == 0 || Coordinates.Count() == 0)
        throw Exception(QStringLiteral("No Records for this lap"));
    DeriveSeries(records);
}

TDisplayLap::TDisplayLap(const Data::TLap& lap, const TDisplayLap& sharer) : TDisplayLap(sharer.FSamples) {
    Session = sharer.Session;
    Lap = lap;
    for (int i = 0; i < 11; ++i)
        TrackPoints[i] = sharer.TrackPoints[i];
}

namespace {

TDisplayLapRecords LoadFromStore(int lapId) {
    TStoreLapReader reader(*Data::TManager::Instance()->GetDbSessions());
    return LoadDisplayLapRecords(reader, lapId);
}

} // namespace

TDisplayLap::TDisplayLap(int lapId) : TDisplayLap(LoadFromStore(lapId)) {}

namespace {

std::span<const Data::TGpsCoordinate> Samples(const Ry::TList<Data::TGpsCoordinate>& list) {
    if (list.Count() == 0)
        return {};
    return {&list.GetRef(1), static_cast<std::size_t>(list.Count())};
}

// The 3-tap speed filter at 1-based position i of count values (at least 2), reading the
// unsmoothed values through raw: the first and the last lean on their one neighbour.
template <typename TRaw> double SmoothedSpeed(const TRaw& raw, int count, int i) {
    if (i == 1)
        return 0.75 * raw(1) + 0.25 * raw(2);
    if (i == count)
        return 0.25 * raw(count - 1) + 0.75 * raw(count);
    return 0.25 * raw(i - 1) + 0.5 * raw(i) + 0.25 * raw(i + 1);
}

} // namespace

void TDisplayLap::DeriveSeries(const TDisplayLapRecords& records) {
    for (Data::TGpsCoordinate& point : TrackPoints)
        point.Altitude = 0;
    // Every series is allocated once at its final size: a lap holds thousands of samples and is
    // built whenever the user adds it to the view.
    FlatCoordinates = Coordinates;
    const int n = FlatCoordinates.Count();
    Data::TGpsCoordinate* flat = &FlatCoordinates.Ref(1);
    for (int i = 0; i < n; ++i)
        flat[i].Altitude = 0;

    // A stage's later run begins on the sample that closed the run before, at its finish, at the
    // speed and g it finished with: the session's laps tell it (the logger shares that sample),
    // however near its start the finish lies. Its own start (its second sample, a period or a
    // standing start later) stands in for it in every series and in place, so that the run starts
    // from its own start line: at its own speed, its distance counted from there, its first
    // acceleration and g its own. A session's first run and a run whose first sample is its own
    // read that sample. On a circuit the lap before closed on the same car at the same moment:
    // its values stay. A first sample farther from the second than the car could have gone (a fix
    // gone astray as the lap before closed, on any track) is put in place only. Decided once: the
    // projection for any hemisphere and every series below read it.
    // A receiver that lost the sky as logging resumed holds the finish's fix, speed and place,
    // into the run's next samples: those are not where the run starts either, however many there
    // are. The first sample that differs from the finish is the run's own start. A car standing
    // still repeats its fix too, at no speed: it stands there.
    const bool runBefore = records.StartsOnLapBefore && !Session.Closed && n >= 2;
    int own = 1;
    if (runBefore) {
        const Data::TGpsCoordinate& finish = flat[0];
        own = 2;
        while (own < n && finish.Speed > TLapCourse::StandingKmh * 10 &&
               flat[own - 1].Speed == finish.Speed && SameFix(flat[own - 1], finish))
            ++own;
    }
    FSamples->OwnStart = runBefore ? own : (FirstSampleElsewhere() ? 2 : 1);
    FSamples->OwnValuesStart = own;
    const auto rawSpeed = [flat, own](int i) { return flat[std::max(i, own) - 1].Speed * 0.1; };

    // Distances come from the speeds as logged, bridged over fixes the receiver held: smoothing
    // is for display only. A first sample that stands for the run's start covers nothing.
    FSamples->FirstFixBehindKm =
        LapDistances({Samples(records.Before), Samples(FlatCoordinates), Samples(records.After)}, own,
                     Session.Period, Distances);
    const bool smooth = Session.Period == 100 && n >= 5;
    Speeds.Reserve(n);
    for (int i = 1; i <= n; ++i)
        Speeds.Add(smooth ? SmoothedSpeed(rawSpeed, n, i) : rawSpeed(i));

    // The accelerometer goes on through a held fix: only the finish's own g is the run before's.
    if (Session.Gforce) {
        const int ownG = std::min(own, 2);
        Gforces.Reserve(n);
        for (int i = 0; i < n; ++i)
            Gforces.Add(flat[std::max(i, ownG - 1)].Gforce);
        SmoothGforce(Gforces);
    }

    // A speed change per sample, not per second: the trace colours braking alike at any period.
    const double* speeds = &Speeds.GetRef(1);
    Accels.Reserve(n);
    float accel = 0;
    for (int i = 0; i < n - 1; ++i) {
        accel = 0.6f * static_cast<float>(speeds[i + 1] - speeds[i]);
        if (i < n - 2)
            accel = 0.3f * static_cast<float>(speeds[i + 2] - speeds[i]) + 0.5f * accel;
        if (accel > 1)
            accel = 1;
        if (accel < -1)
            accel = -1;
        Accels.Add(accel);
    }
    // The last sample repeats the one before it; a lap of one sample gets 0.
    Accels.Add(accel);
}

void TDisplayLap::SmoothSpeeds(Ry::TList<double>& list) {
    const int count = list.Count();
    if (count < 5)
        return;
    Ry::TList<double> smoothed;
    smoothed.Reserve(count);
    const auto raw = [&list](int i) { return list.GetRef(i); };
    for (int i = 1; i <= count; ++i)
        smoothed.Add(SmoothedSpeed(raw, count, i));
    list = std::move(smoothed);
}

namespace {

struct TWeighted {
    double Weight;
    int Index;
};

// The three axes of a filter's output as plain sums.
struct TAxisSums {
    int X = 0;
    int Y = 0;
    int Z = 0;

    void Add(double weight, const Data::TGforceXYZ& g) {
        X += static_cast<int>(weight * g.X);
        Y += static_cast<int>(weight * g.Y);
        Z += static_cast<int>(weight * g.Z);
    }
    // Each axis keeps the 16-bit sum of its terms.
    Data::TGforceXYZ Sample() const {
        Data::TGforceXYZ out;
        out.X = static_cast<std::int16_t>(X);
        out.Y = static_cast<std::int16_t>(Y);
        out.Z = static_cast<std::int16_t>(Z);
        return out;
    }
};

// Each term is truncated on its own; g holds the samples 1 to c at g[0] to g[c - 1].
Data::TGforceXYZ Filtered(const Data::TGforceXYZ* g, std::initializer_list<TWeighted> terms) {
    TAxisSums sums;
    for (const TWeighted& term : terms)
        sums.Add(term.Weight, g[term.Index - 1]);
    return sums.Sample();
}

} // namespace

void TDisplayLap::SmoothGforce(Ry::TList<Data::TGforceXYZ>& list) {
    const int c = list.Count();
    if (c < 10)
        return;
    const Data::TGforceXYZ* g = &list.GetRef(1);
    // Every inner sample is the sum of a fifth of each of five, each fifth truncated alike
    // wherever it stands: taken once per sample instead of five times.
    std::vector<TAxisSums> fifths(static_cast<std::size_t>(c));
    for (int j = 0; j < c; ++j)
        fifths[static_cast<std::size_t>(j)].Add(0.2, g[j]);
    Ry::TList<Data::TGforceXYZ> smoothed;
    smoothed.Reserve(c);
    smoothed.Add(Filtered(g, {{0.6, 1}, {0.2, 2}, {0.2, 3}}));
    smoothed.Add(Filtered(g, {{0.4, 1}, {0.2, 2}, {0.2, 3}, {0.2, 4}}));
    for (int i = 3; i <= c - 2; ++i) {
        TAxisSums sums;
        for (int j = i - 3; j <= i + 1; ++j) {
            sums.X += fifths[static_cast<std::size_t>(j)].X;
            sums.Y += fifths[static_cast<std::size_t>(j)].Y;
            sums.Z += fifths[static_cast<std::size_t>(j)].Z;
        }
        smoothed.Add(sums.Sample());
    }
    smoothed.Add(Filtered(g, {{0.4, c}, {0.2, c - 1}, {0.2, c - 2}, {0.2, c - 3}}));
    smoothed.Add(Filtered(g, {{0.6, c}, {0.2, c - 1}, {0.2, c - 2}}));
    list = std::move(smoothed);
}

namespace {

// Points defined one after the other from the first, up to the first empty one.
int DefinedRun(const Data::TGpsCoordinate* points, int count) {
    int n = 0;
    while (n < count && !points[n].IsEmpty())
        ++n;
    return n;
}

} // namespace

int TDisplayLap::SectorCount() const {
    const int n = DefinedRun(TrackPoints + 1, 5);
    if (n == 0)
        return 0;
    // On a closed circuit the finish line closes the last sector.
    if (Session.Closed)
        return n + 1;
    return n == 1 ? 0 : n;
}

int TDisplayLap::SpeedPointCount() const {
    return DefinedRun(TrackPoints + 6, 5);
}

double TDisplayLap::GetDuration() const {
    return (FlatCoordinates.Count() - 1) * static_cast<double>(Session.Period) / 1000 - TimeOffset;
}

double TDisplayLap::GetLength() const {
    return Distances.GetRef(Distances.Count());
}

RyGeometry::TPoint3D TDisplayLap::GetScaledMin() const {
    return {(Min.x - PathOffset.x) * PathScale, (Min.y - PathOffset.y) * PathScale,
            (Min.z - PathOffset.z) * PathScale};
}

RyGeometry::TPoint3D TDisplayLap::GetScaledMax() const {
    return {(Max.x - PathOffset.x) * PathScale, (Max.y - PathOffset.y) * PathScale,
            (Max.z - PathOffset.z) * PathScale};
}

} // namespace Display

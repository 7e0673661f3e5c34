/*
 * Times how long the display code takes to build and project one stored lap, against a floor that
 * computes the same series in plain code. Setup writes one synthetic circuit lap to a SQLite
 * database in a temporary folder, loads the session's lap list and reads that lap's display
 * records once. Each timed round then only constructs the display lap and sets its orientation.
 * The floor, TPlainLap, does the same work on the same coordinates: degree conversion, ellipsoid
 * positions, a tangent-plane projection, the bounding box, and the distance, speed and
 * acceleration series.
 */
#include "Baseline.h"
#include "SyntheticCircuit.h"
#include "data/DbSessions.h"
#include "display/DisplayLap.h"
#include "display/StoreLapReader.h"
#include "file/DbSqlite.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// What building and projecting a lap computes, in plain code over the same samples: the
// samples copied, each one's coded degrees turned into radians and its position on the WGS-84
// ellipsoid, that position on a plane through the first sample, the lap's box, and the
// distance, smoothed speed and acceleration series.
struct TPlainLap {
    std::vector<Data::TGpsCoordinate> Samples;
    std::vector<double> X, Y, Distances, Speeds, Accels;
    double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;

    explicit TPlainLap(const Ry::TList<Data::TGpsCoordinate>& samples) {
        const int n = samples.Count();
        // The copy treats the list's elements from GetRef(1) onward as one contiguous run, and
        // Samples[0] is read below as the projection origin, so the lap must hold at least one
        // sample.
        Samples.assign(&samples.GetRef(1), &samples.GetRef(1) + n);
        const auto radians = [](std::int32_t coded) {
            // The digits above the last six are whole degrees and the rest are ten-thousandths of
            // a minute, so 48305000 gives 48 + 30.5/60 = 48.5083 degrees; truncating division
            // gives both parts the same sign for negative values.
            return (coded / 1000000 + (coded % 1000000) / 10000.0 / 60.0) * M_PI / 180.0;
        };
        const double phi0 = radians(Samples[0].Latitude);
        const double lambda0 = radians(Samples[0].Longitude);
        // These are the east and north unit vectors of the plane tangent at the first sample; each
        // position's dot product with them gives its X and Y.
        const double east[3] = {-std::sin(lambda0), std::cos(lambda0), 0};
        const double north[3] = {-std::sin(phi0) * std::cos(lambda0), -std::sin(phi0) * std::sin(lambda0),
                                 std::cos(phi0)};
        X.resize(n);
        Y.resize(n);
        Distances.resize(n);
        Speeds.resize(n);
        Accels.resize(n);
        // The extreme starting values let the first sample set the box.
        MinX = MinY = 1e300;
        MaxX = MaxY = -1e300;
        double distance = 0;
        for (int i = 0; i < n; ++i) {
            const Data::TGpsCoordinate& c = Samples[i];
            const double phi = radians(c.Latitude);
            const double lambda = radians(c.Longitude);
            const double h = c.Altitude * 0.1;
            const double s = std::sin(phi);
            // This is the ellipsoid's prime-vertical radius at this latitude, and heights are
            // added in tenths of a metre.
            const double radius = 6378137.0 / std::sqrt(1 - 0.00669438000426084 * s * s);
            const double p[3] = {(radius + h) * std::cos(phi) * std::cos(lambda),
                                 (radius + h) * std::cos(phi) * std::sin(lambda),
                                 (radius * (1 - 0.00669438000426084) + h) * s};
            X[i] = p[0] * east[0] + p[1] * east[1] + p[2] * east[2];
            Y[i] = p[0] * north[0] + p[1] * north[1] + p[2] * north[2];
            MinX = std::min(MinX, X[i]);
            MinY = std::min(MinY, Y[i]);
            MaxX = std::max(MaxX, X[i]);
            MaxY = std::max(MaxY, Y[i]);
            // Each sample adds its speed times 100 ms, so coded 720 adds 72 × 100 / 3,600,000 =
            // 0.002.
            distance += c.Speed * 0.1 * 100 / 3600000.0;
            Distances[i] = distance;
        }
        for (int i = 0; i < n; ++i)
            Speeds[i] = 0.25 * Samples[std::max(i - 1, 0)].Speed * 0.1 + 0.5 * Samples[i].Speed * 0.1 +
                        0.25 * Samples[std::min(i + 1, n - 1)].Speed * 0.1;
        // The last sample has no successor, so its acceleration keeps the zero that resize gave
        // it; every other difference is scaled by 0.6 and clamped to ±1.
        for (int i = 0; i + 1 < n; ++i)
            Accels[i] = std::clamp(0.6 * (Speeds[i + 1] - Speeds[i]), -1.0, 1.0);
    }
};

} // namespace

// Ticking a lap builds it from its loaded records and projects it: a lap of 2,250 samples
// (3 min 45 s at 100 ms). The floor computes the same series in plain code.
static void DisplayLapBuildAndProject(benchmark::State& state) {
    Synthetic::TCircuit circuit;
    circuit.SamplesPerLap = 2249;
    circuit.LapCount = 1;
    circuit.Radius = 900;

    QTemporaryDir dir;
    RyFile::TDbSqlite db;
    db.Connect(dir.filePath("data.db"), true);
    Data::TDbSessions sessions;
    sessions.Open(&db, RyFile::TDbList::dmWholeTable);
    Data::TSession session = circuit.Session();
    Data::TSessionDownload body = circuit.Download();
    const int stored = sessions.InsertSession(session, body);
    Ry::TList<Data::TLap> laps;
    sessions.LoadLaps(stored, laps);
    Display::TStoreLapReader reader(sessions);
    // The records are read once before timing, so the store's reads are not part of any timed
    // round.
    const Display::TDisplayLapRecords records = Display::LoadDisplayLapRecords(reader, laps.GetRef(1).Id);

    MeasureAgainstBaselines(state,
                            [&] {
                                Display::TDisplayLap lap(records);
                                lap.SetOrientation(0);
                                benchmark::DoNotOptimize(lap.BaseOffset);
                            },
                            {{"plain_projection", [&] {
                                  TPlainLap lap(records.Coordinates);
                                  benchmark::DoNotOptimize(lap.MaxX);
                                  benchmark::ClobberMemory();
                              }}});
    // The items counted are samples, so the reported throughput is samples per second.
    state.SetItemsProcessed(state.iterations() * records.Coordinates.Count());
}
BENCHMARK(DisplayLapBuildAndProject)->UseManualTime()->Unit(benchmark::kMicrosecond);

#include "../tests/display/StageBuilders.h"
#include "Baseline.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Lining five laps up on lap 1 on the simulator's drives as a real fix and driver make them:
// time alignment pressed every second of lap 1, and distance mode's map, each time with placing
// the laps along lap 1's course (worked out once for a lap 1 and kept). The floor: finding,
// for each moment, where each lap had covered what lap 1 has (one halving search of its
// distances) and reading its point there: lining up by distance alone, without a look at the
// positions.
namespace {

struct TFollowShape {
    const char* Name;
    LoggerSim::TGeneratedShape Shape;
};

LoggerSim::TGeneratedShape Drive(bool closed) {
    LoggerSim::TGeneratedShape shape;
    shape.Closed = closed;
    shape.Samples = closed ? 4501 : 2351;
    return shape;
}

std::vector<TFollowShape> Shapes() {
    std::vector<TFollowShape> shapes;
    shapes.push_back({"circuit", Drive(true)});
    TFollowShape pit{"circuit_pit_stop", Drive(true)};
    pit.Shape.PitLap = 1;
    pit.Shape.PitCrawlMetres = 60;
    pit.Shape.PitStandSeconds = 30;
    shapes.push_back(pit);
    TFollowShape queue{"stage_queue", Drive(false)};
    queue.Shape.QueueSeconds = 20;
    queue.Shape.QueueMetres = 20;
    shapes.push_back(queue);
    TFollowShape standing{"stage_standing_wander", Drive(false)};
    standing.Shape.StartWaits = {4.5, 45, 10.8, 27, 6.75};
    standing.Shape.WanderMetres = 2;
    shapes.push_back(standing);
    for (bool closed : {true, false}) {
        TFollowShape wander{closed ? "circuit_wander" : "stage_wander", Drive(closed)};
        wander.Shape.WanderMetres = 1.5;
        shapes.push_back(wander);
        TFollowShape dropout{closed ? "circuit_dropouts" : "stage_dropouts", Drive(closed)};
        dropout.Shape.DropoutEvery = 150;
        shapes.push_back(dropout);
        TFollowShape stray{closed ? "circuit_stray" : "stage_stray", Drive(closed)};
        stray.Shape.StrayEvery = 200;
        shapes.push_back(stray);
    }
    // A row of two laps (the logger missed a line) among the circuit's laps, and a stage run logged
    // on its way from the paddock.
    TFollowShape missed{"circuit_missed_line", Drive(true)};
    missed.Shape.MissedLine = 1;
    shapes.push_back(missed);
    TFollowShape paddock{"stage_paddock", Drive(false)};
    paddock.Shape.PaddockMetres = 300;
    shapes.push_back(paddock);
    // The sessions tarvex-simulator serves with these shapes (5,000 samples; session k drawn with
    // seed k, the odd ones circuits): a run driven up to its start from the paddock, two laps in
    // one row, a car standing just past the line, a stage whose run begins on the run before's
    // held finish, a queue crawling up to the start, a lap at its finish while lap 1 runs on; and
    // a 2 Hz logger holding its fix for 15 samples.
    const auto served = [](bool closed, std::uint32_t seed) {
        LoggerSim::TGeneratedShape shape;
        shape.Closed = closed;
        shape.Seed = seed;
        return shape;
    };
    TFollowShape roadToStart{"served_stage_paddock", served(false, 2)};
    roadToStart.Shape.PaddockMetres = 300;
    roadToStart.Shape.PaddockKmh = 30;
    roadToStart.Shape.PaddockStandSeconds = 10;
    shapes.push_back(roadToStart);
    TFollowShape twoLaps{"served_circuit_missed_line_2", served(true, 1)};
    twoLaps.Shape.MissedLine = 2;
    shapes.push_back(twoLaps);
    TFollowShape lineStop{"served_circuit_line_stop", served(true, 1)};
    lineStop.Shape.LineStopLap = 3;
    lineStop.Shape.LineStopMetres = 0.75;
    lineStop.Shape.LineStopSeconds = 1.5;
    lineStop.Shape.WanderMetres = 1.5;
    shapes.push_back(lineStop);
    TFollowShape heldStart{"served_stage_held_start", served(false, 2)};
    heldStart.Shape.DropoutEvery = 200;
    heldStart.Shape.StrayEvery = 200;
    heldStart.Shape.WanderMetres = 1.5;
    heldStart.Shape.QueueSeconds = 20;
    heldStart.Shape.QueueMetres = 20;
    heldStart.Shape.StartWaits = {4.5, 10, 45};
    shapes.push_back(heldStart);
    TFollowShape crawl{"served_stage_queue_crawl", served(false, 2)};
    crawl.Shape.QueueSeconds = 24;
    crawl.Shape.QueueMetres = 20;
    crawl.Shape.WanderMetres = 1.5;
    shapes.push_back(crawl);
    TFollowShape held{"circuit_2hz_held_15", served(true, 1)};
    held.Shape.Samples = 901;
    held.Shape.DropoutEvery = 60;
    held.Shape.DropoutSamples = 15;
    shapes.push_back(held);
    TFollowShape wide{"served_circuit_wander_3", served(true, 3)};
    wide.Shape.WanderMetres = 3;
    shapes.push_back(wide);
    return shapes;
}

// The five laps of a shape (its lap rows, four where two laps share one), each loaded and
// projected as the engine does.
struct TFiveLaps {
    explicit TFiveLaps(const LoggerSim::TGeneratedShape& shape)
        : Session(StageBuilders::FromDescription(LoggerSim::GenerateSession(shape))) {
        for (int k = 1; k <= std::min(5, Session.LapCount()); ++k)
            Laps.push_back(Session.Lap(k));
        for (const auto& lap : Laps)
            Longest = std::max(Longest, lap->GetDuration());
    }
    StageBuilders::TSession Session;
    std::vector<std::unique_ptr<Display::TDisplayLap>> Laps;
    double Longest = 0;
};

// Where each lap 2..5 had covered what lap 1 has at each moment, its point read there.
double ByDistanceAlone(const TFiveLaps& laps, double step) {
    const Display::TDisplayLap& lap1 = *laps.Laps[0];
    double sum = 0;
    for (double t = step; t <= laps.Longest; t += step) {
        const double km = lap1.DistanceAt(t);
        for (std::size_t k = 1; k < laps.Laps.size(); ++k) {
            const Display::TDisplayLap& lap = *laps.Laps[k];
            const double* first = &lap.Distances.GetRef(1);
            const int n = lap.Distances.Count();
            const int at = static_cast<int>(std::lower_bound(first, first + n, km) - first);
            sum += lap.PointSample(at + 1).x;
        }
    }
    return sum;
}

// Forgets where each lap lies along lap 1's course, as a new lap 1 would.
void Forget(const TFiveLaps& laps) {
    for (const auto& lap : laps.Laps)
        const_cast<Display::TDisplayLapSamples&>(lap->GetSamples()).Along = {};
}

} // namespace

static void AlignFiveLapsEverySecond(benchmark::State& state) {
    const TFollowShape shape = Shapes()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(shape.Name);
    TFiveLaps laps(shape.Shape);
    const Display::TDisplayLap& lap1 = *laps.Laps[0];
    const double end = lap1.GetDuration();
    double sink = 0;
    MeasureAgainstBaselines(state,
                            [&] {
                                Forget(laps);
                                for (double t = 1; t < end; t += 1)
                                    for (std::size_t k = 1; k < laps.Laps.size(); ++k) {
                                        laps.Laps[k]->AlignAt(t, lap1);
                                        sink += laps.Laps[k]->TimeOffset;
                                    }
                            },
                            {{"by_distance_alone", [&] { sink += ByDistanceAlone(laps, 1); }}});
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(AlignFiveLapsEverySecond)->DenseRange(0, 18)->UseManualTime()->Unit(benchmark::kMillisecond);

static void DistanceModeMapOfFiveLaps(benchmark::State& state) {
    const TFollowShape shape = Shapes()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(shape.Name);
    TFiveLaps laps(shape.Shape);
    const Display::TDisplayLap& lap1 = *laps.Laps[0];
    double sink = 0;
    MeasureAgainstBaselines(state,
                            [&] {
                                Forget(laps);
                                for (std::size_t k = 1; k < laps.Laps.size(); ++k) {
                                    laps.Laps[k]->AlignByDistance(lap1, laps.Longest);
                                    sink += laps.Laps[k]->TimeMap.Count();
                                }
                            },
                            {{"by_distance_alone", [&] { sink += ByDistanceAlone(laps, 0.1); }}});
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(DistanceModeMapOfFiveLaps)->DenseRange(0, 18)->UseManualTime()->Unit(benchmark::kMillisecond);

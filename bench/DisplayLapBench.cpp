#include "Baseline.h"
#include "SyntheticCircuit.h"
#include "display/DisplayLap.h"

#include <vector>

// Ticking a lap builds it from its loaded records and projects it: a lap of 2,250 samples
// (3 min 45 s at 100 ms). The floor is the plain copy of the same samples into a std::vector,
// the least that handing them over can cost, until the session store's read of them can be
// measured here instead.
static void DisplayLapBuildAndProject(benchmark::State& state) {
    Synthetic::TCircuit circuit;
    circuit.SamplesPerLap = 2249;
    circuit.LapCount = 1;
    circuit.Radius = 900;
    Synthetic::TMemoryLapReader reader(circuit);
    const Display::TDisplayLapRecords records = Display::LoadDisplayLapRecords(reader, circuit.FirstLapId);
    std::vector<Data::TGpsCoordinate> samples;
    for (int i = 1; i <= records.Coordinates.Count(); ++i)
        samples.push_back(records.Coordinates.GetRef(i));

    MeasureAgainstBaselines(state,
                            [&] {
                                Display::TDisplayLap lap(records);
                                lap.SetOrientation(0);
                                benchmark::DoNotOptimize(lap.BaseOffset);
                            },
                            {{"vector_copy", [&] {
                                  std::vector<Data::TGpsCoordinate> copy = samples;
                                  benchmark::DoNotOptimize(copy.data());
                                  benchmark::ClobberMemory();
                              }}});
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
}
BENCHMARK(DisplayLapBuildAndProject)->UseManualTime()->Unit(benchmark::kMicrosecond);

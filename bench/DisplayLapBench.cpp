#include "SyntheticCircuit.h"
#include "display/DisplayLap.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

// A lap of 2,250 samples: 3 min 45 s at 100 ms, as the logger records a long circuit.
Display::TDisplayLapRecords LongLap() {
    Synthetic::TCircuit circuit;
    circuit.SamplesPerLap = 2249;
    circuit.LapCount = 1;
    circuit.Radius = 900;
    Synthetic::TMemoryLapReader reader(circuit);
    return Display::LoadDisplayLapRecords(reader, circuit.FirstLapId);
}

std::vector<Data::TGpsCoordinate> PlainSamples(const Display::TDisplayLapRecords& records) {
    std::vector<Data::TGpsCoordinate> samples;
    for (int i = 1; i <= records.Coordinates.Count(); ++i)
        samples.push_back(records.Coordinates.GetRef(i));
    return samples;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

// Ticking a lap builds it from its loaded records and projects it. The floor, timed in the same
// iterations and left out of the reported time, is the plain copy of the same samples into a
// std::vector: the least that handing the samples over can cost, until the session store's
// read of them can be measured here instead.
static void DisplayLapBuildAndProject(benchmark::State& state) {
    const Display::TDisplayLapRecords records = LongLap();
    const std::vector<Data::TGpsCoordinate> source = PlainSamples(records);
    double floor = 0;
    double lap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        std::vector<Data::TGpsCoordinate> copy = source;
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        floor += Seconds(std::chrono::steady_clock::now() - start);
        state.ResumeTiming();

        const auto built = std::chrono::steady_clock::now();
        Display::TDisplayLap displayed(records);
        displayed.SetOrientation(0);
        benchmark::DoNotOptimize(displayed.BaseOffset);
        lap += Seconds(std::chrono::steady_clock::now() - built);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
    state.counters["floor_us"] = floor / static_cast<double>(state.iterations()) * 1e6;
    state.counters["ratio"] = floor > 0 ? lap / floor : 0;
}
BENCHMARK(DisplayLapBuildAndProject)->Unit(benchmark::kMicrosecond);

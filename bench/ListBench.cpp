#include "core/QuickFindList.h"
#include "data/GpsCoordinate.h"

#include <benchmark/benchmark.h>

// A table view refills its row keys with Clear and Add on every reload and then looks keys
// up: the index must stay current through Add so that no lookup rebuilds it.
static void QuickFindRefillAndLookup(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Ry::TQuickFindList<int> keys;
    for (auto _ : state) {
        keys.Clear();
        for (int key = 1; key <= rows; ++key)
            keys.Add(key * 7);
        int found = 0;
        for (int key = 1; key <= rows; ++key)
            found += keys.FindInIndex(key * 7) > 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(QuickFindRefillAndLookup)->Arg(1000)->Arg(100000);

// A downloaded session holds tens of thousands of GPS samples, appended one at a time.
static void GpsSamplesAppend(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Ry::TList<Data::TGpsCoordinate> records;
        Data::TGpsCoordinate sample;
        for (int i = 0; i < samples; ++i) {
            sample.Latitude = i;
            records.Add(sample);
        }
        benchmark::DoNotOptimize(records.Count());
    }
    state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(GpsSamplesAppend)->Arg(50000);

#include "Baseline.h"
#include "core/QuickFindList.h"
#include "data/GpsCoordinate.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// A table view refills its row keys with Clear and Add on every reload and then looks keys
// up: the index must stay current through Add so that no lookup rebuilds it. The floor: the
// vector of keys and the hashed index from key to position that the list keeps, filled and
// searched the same way with the standard containers alone.
static void QuickFindRefillAndLookup(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Ry::TQuickFindList<int> keys;
    std::vector<int> plainKeys;
    std::unordered_map<int, std::uint32_t> plainIndex;
    MeasureAgainstBaselines(state,
                            [&] {
                                keys.Clear();
                                for (int key = 1; key <= rows; ++key)
                                    keys.Add(key * 7);
                                int found = 0;
                                for (int key = 1; key <= rows; ++key)
                                    found += keys.FindInIndex(key * 7) > 0;
                                benchmark::DoNotOptimize(found);
                            },
                            {{"std_unordered_map", [&] {
                                  plainKeys.clear();
                                  plainIndex.clear();
                                  for (int key = 1; key <= rows; ++key) {
                                      plainKeys.push_back(key * 7);
                                      plainIndex[key * 7] = static_cast<std::uint32_t>(plainKeys.size());
                                  }
                                  int found = 0;
                                  for (int key = 1; key <= rows; ++key)
                                      found += plainIndex.find(key * 7) != plainIndex.end();
                                  benchmark::DoNotOptimize(found);
                              }}});
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(QuickFindRefillAndLookup)->Arg(1000)->Arg(100000)->UseManualTime();

// A downloaded session holds tens of thousands of GPS samples, appended one at a time. The
// floor: the same samples appended to a std::vector. Both keep their storage from one round to
// the next and append into room grown once: a new buffer each round is new memory from the
// kernel, whose page faults cost both sides alike, have nothing to do with appending and made
// up most of each side's time.
static void GpsSamplesAppend(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    auto appendAll = [samples](auto append) {
        Data::TGpsCoordinate sample;
        for (int i = 0; i < samples; ++i) {
            sample.Latitude = i;
            append(sample);
        }
    };
    Ry::TList<Data::TGpsCoordinate> records;
    std::vector<Data::TGpsCoordinate> plainRecords;
    MeasureAgainstBaselines(
        state,
        [&] {
            records.Clear();
            appendAll([&](const Data::TGpsCoordinate& sample) { records.Add(sample); });
            benchmark::DoNotOptimize(records.Count());
        },
        {{"std_vector", [&] {
              plainRecords.clear();
              appendAll([&](const Data::TGpsCoordinate& sample) { plainRecords.push_back(sample); });
              benchmark::DoNotOptimize(plainRecords.size());
          }}});
    state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(GpsSamplesAppend)->Arg(50000)->UseManualTime();

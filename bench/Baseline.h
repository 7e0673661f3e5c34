#pragma once

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// A plain library call that does the same work as the measured code: on a shared, noisy
// machine a time means something only beside its floor, measured in the same run.
struct TBaseline {
    const char* Name;
    std::function<void()> Run;
};

// Runs the subject and then every baseline once per iteration. The benchmark's own time is
// the subject's (register it with UseManualTime()); each baseline adds two counters: its
// seconds per iteration ("<name>_s") and the ratio of the subject's time to its own
// ("<name>_ratio"). The untimed step, when given, runs after each iteration (a window closed,
// say).
inline void MeasureAgainstBaselines(benchmark::State& state, const std::function<void()>& subject,
                                    const std::vector<TBaseline>& baselines,
                                    const std::function<void()>& untimed = {}) {
    auto secondsOf = [](const std::function<void()>& run) {
        const auto start = std::chrono::steady_clock::now();
        run();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double subjectTotal = 0;
    std::vector<double> totals(baselines.size(), 0.0);
    for (auto _ : state) {
        const double seconds = secondsOf(subject);
        subjectTotal += seconds;
        state.SetIterationTime(seconds);
        for (std::size_t i = 0; i < baselines.size(); ++i)
            totals[i] += secondsOf(baselines[i].Run);
        if (untimed)
            untimed();
    }
    for (std::size_t i = 0; i < baselines.size(); ++i) {
        const std::string name = baselines[i].Name;
        state.counters[name + "_s"] = benchmark::Counter(totals[i], benchmark::Counter::kAvgIterations);
        state.counters[name + "_ratio"] = totals[i] > 0 ? subjectTotal / totals[i] : 0.0;
    }
}

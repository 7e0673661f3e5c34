#pragma once

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

// Runs the baseline (the plain library call) a few times in the same run as the benchmark and
// reports the benchmark's time per iteration over the baseline's as the counter "ratio".
class TBaseline {
public:
    template <class F> explicit TBaseline(F&& baseline, int runs = 20) {
        baseline(); // warm up
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < runs; ++i)
            baseline();
        FNanoseconds = static_cast<double>(timer.nsecsElapsed()) / runs;
        FTimer.start();
    }

    // Call after the benchmark's loop.
    void Report(benchmark::State& state) const {
        const double perIteration = static_cast<double>(FTimer.nsecsElapsed()) / state.iterations();
        state.counters["baseline_ms"] = FNanoseconds / 1e6;
        state.counters["ratio"] = perIteration / FNanoseconds;
    }

private:
    double FNanoseconds = 1;
    QElapsedTimer FTimer;
};

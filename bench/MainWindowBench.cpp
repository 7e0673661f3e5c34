#include "ManualTime.h"
#include "ManualTimers.h"
#include "ScriptedRandom.h"
#include "StartupFolder.h"
#include "SyntheticCircuit.h"
#include "data/DbSessions.h"
#include "data/Manager.h"
#include "ui/UnitMain.h"

#include <QMainWindow>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>

namespace {

// A start-up folder whose "data.db" holds a thousand sessions on ten tracks, three laps each.
void StoreThousandSessions() {
    Synthetic::TCircuit circuit;
    circuit.LapCount = 3;
    circuit.SamplesPerLap = 10;
    Data::TDbSessions* sessions = Data::TManager::Instance()->GetDbSessions();
    for (int i = 0; i < 1000; ++i) {
        Data::TSession session = circuit.Session();
        session.Track = QStringLiteral("Track %1").arg(i % 10);
        session.Driver = QStringLiteral("Driver %1").arg(i % 7);
        session.DateTime += TTimeValue(static_cast<std::int64_t>(i) * 5 * 3600 * TTimeValue::OneSecond);
        Data::TSessionDownload body = circuit.Download();
        sessions->InsertSession(session, body);
    }
}

} // namespace

// The main window's start-up on a thousand sessions to its first paint, beside an empty Qt main
// window to its first paint. The splash's deliberate three seconds are left out: each wait of
// the start-up moves the manual clock past them.
static void MainWindowStartOnThousandSessions(benchmark::State& state) {
    TStartupFolder folder;
    TManualTimers timers;
    TScriptedRandom random;
    TManualTime time;
    TPumpHook pump([&] { timers.Advance(3000); });
    StoreThousandSessions();
    Data::TManager::DeleteInstance();

    // The window is shut down between runs, outside the measured time.
    const auto secondsOf = [](const std::function<void()>& run) {
        const auto start = std::chrono::steady_clock::now();
        run();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double mainTotal = 0;
    double emptyTotal = 0;
    for (auto _ : state) {
        std::unique_ptr<TMainForm> form;
        const double seconds = secondsOf([&] {
            form = std::make_unique<TMainForm>();
            form->show();
            benchmark::DoNotOptimize(form->grab());
        });
        state.SetIterationTime(seconds);
        mainTotal += seconds;
        form.reset();
        emptyTotal += secondsOf([] {
            QMainWindow window;
            window.resize(1280, 700);
            window.show();
            benchmark::DoNotOptimize(window.grab());
        });
    }
    state.counters["empty_main_window_s"] =
        benchmark::Counter(emptyTotal, benchmark::Counter::kAvgIterations);
    state.counters["empty_main_window_ratio"] = emptyTotal > 0 ? mainTotal / emptyTotal : 0.0;
}
BENCHMARK(MainWindowStartOnThousandSessions)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

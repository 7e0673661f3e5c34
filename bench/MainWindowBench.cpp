#include "Baseline.h"
#include "ManualTime.h"
#include "ManualTimers.h"
#include "ScriptedRandom.h"
#include "StartupFolder.h"
#include "SyntheticCircuit.h"
#include "data/DbSessions.h"
#include "data/Manager.h"
#include "ui/UnitMain.h"

#include <QMainWindow>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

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

void EmptyMainWindow() {
    QMainWindow window;
    window.resize(1280, 700);
    window.show();
    benchmark::DoNotOptimize(window.grab());
}

// What the tree needs of "data.db" through SQLite alone: the file opened (its whole schema
// read, a table per session's points and records) and every value of the session and lap
// tables stepped through.
void ReadWithSqlite(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open data.db");
    }
    for (const char* sql : {"SELECT * FROM TSESSIONS_V3 ORDER BY CDATETIME DESC",
                            "SELECT * FROM TSESSIONS_LAPS_V1 ORDER BY CIDX"}) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            throw std::runtime_error(sql);
        }
        std::int64_t sum = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                sum += sqlite3_column_type(statement, column) == SQLITE_INTEGER
                           ? sqlite3_column_int64(statement, column)
                           : sqlite3_column_bytes(statement, column);
        benchmark::DoNotOptimize(sum);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

// Starts a probe program in the folder and waits until it says its first paint is done.
void RunToFirstPaint(const char* program, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QString::fromUtf8(program), {});
    std::string said;
    while (said.find("painted") == std::string::npos) {
        if (!process.waitForReadyRead(30000))
            throw std::runtime_error(std::string(program) + " did not paint");
        said += process.readAllStandardOutput().toStdString();
    }
    process.waitForFinished(30000);
}

// The main window rebuilt in this process, to its first paint, beside an empty Qt main window
// and SQLite alone reading what the tree needs. A first round of each, untimed, pays what a
// process pays once (font database, style, plug-ins), which would otherwise fall on whichever
// ran first: the times are those of our own code.
void MeasureMainWindowInProcess(benchmark::State& state, bool thousandSessions) {
    TStartupFolder folder;
    TManualTimers timers;
    TScriptedRandom random;
    TManualTime time;
    TPumpHook pump([&] { timers.Advance(3000); });
    if (thousandSessions)
        StoreThousandSessions();
    Data::TManager::DeleteInstance();
    const QString dataDb = folder.PathOf(QStringLiteral("data.db"));

    std::unique_ptr<TMainForm> form;
    const auto start = [&] {
        form = std::make_unique<TMainForm>();
        form->show();
        benchmark::DoNotOptimize(form->grab());
    };
    start();
    form.reset();
    EmptyMainWindow();

    std::vector<TBaseline> baselines{{"empty_main_window", EmptyMainWindow}};
    if (thousandSessions)
        baselines.push_back({"sqlite_read", [&] { ReadWithSqlite(dataDb); }});
    MeasureAgainstBaselines(state, start, baselines, [&] { form.reset(); });
}

} // namespace

// The program's start-up as a user meets it: a fresh process on a "data.db" of a thousand
// sessions until the main window's first paint is done, beside a fresh process showing an
// empty Qt main window. The splash's deliberate three seconds are left out (the program's
// timers are manual there). The process start, library loading and Qt's own first uses fall
// on both.
static void MainWindowStartOnThousandSessions(benchmark::State& state) {
    TStartupFolder folder;
    {
        TManualTimers timers;
        TScriptedRandom random;
        TManualTime time;
        StoreThousandSessions();
        Data::TManager::DeleteInstance();
    }
    const QString path = folder.Path();
    MeasureAgainstBaselines(state, [&] { RunToFirstPaint(TARVEX_START_PROBE, path); },
                            {{"empty_main_window", [&] { RunToFirstPaint(TARVEX_EMPTY_PROBE, path); }}});
}
BENCHMARK(MainWindowStartOnThousandSessions)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

static void MainWindowInProcessOnThousandSessions(benchmark::State& state) {
    MeasureMainWindowInProcess(state, true);
}
BENCHMARK(MainWindowInProcessOnThousandSessions)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// The same window on a "data.db" without sessions: what the window itself costs.
static void MainWindowInProcessOnEmptyStore(benchmark::State& state) {
    MeasureMainWindowInProcess(state, false);
}
BENCHMARK(MainWindowInProcessOnEmptyStore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

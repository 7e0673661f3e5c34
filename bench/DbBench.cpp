#include "file/DbQuery.h"
#include "file/DbSqlite.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void CreateSamples(RyFile::TDbSqlite& db) {
    db.Execute("CREATE TABLE TBENCH (CIDX INTEGER PRIMARY KEY, CLAT INTEGER, CLON INTEGER, CNAME TEXT)");
}

} // namespace

// Storing a downloaded session writes its samples in one batch; with the disk-safe
// synchronous setting the batch pays for its commit once, not per row.
static void StoreSamplesInOneBatch(benchmark::State& state) {
    QTemporaryDir dir;
    RyFile::TDbSqlite db;
    db.Connect(dir.filePath("bench.db"), true);
    CreateSamples(db);
    const int rows = static_cast<int>(state.range(0));
    int key = 0;
    for (auto _ : state) {
        db.BeginUpdate();
        for (int i = 0; i < rows; ++i, ++key)
            db.Execute(QStringLiteral("INSERT INTO TBENCH VALUES (%1, %2, %3, 'Sample')")
                           .arg(key)
                           .arg(48512345 + i)
                           .arg(2212345 + i));
        db.EndUpdate();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(StoreSamplesInOneBatch)->Arg(10000)->Unit(benchmark::kMillisecond);

// The session tree's track filter compares names through the Unicode LIKE.
static void UnicodeLikeOverTrackNames(benchmark::State& state) {
    QTemporaryDir dir;
    RyFile::TDbSqlite db;
    db.Connect(dir.filePath("bench.db"), true);
    CreateSamples(db);
    db.BeginUpdate();
    for (int i = 0; i < 10000; ++i)
        db.Execute(QStringLiteral("INSERT INTO TBENCH VALUES (%1, 0, 0, 'Circuit de l''Écluse %1')").arg(i));
    db.EndUpdate();
    for (auto _ : state) {
        RyFile::TDbQuery query;
        db.ExecuteQuery("SELECT CIDX FROM TBENCH WHERE CNAME LIKE '%ecluse 99%'", query);
        benchmark::DoNotOptimize(query.RowCount());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(UnicodeLikeOverTrackNames)->Unit(benchmark::kMillisecond);

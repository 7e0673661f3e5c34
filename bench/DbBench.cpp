#include "Baseline.h"
#include "file/DbQuery.h"
#include "file/DbSqlite.h"

#include <QTemporaryDir>
#include <sqlite3.h>
#include <stdexcept>

namespace {

const char* const CreateSamples =
    "CREATE TABLE TBENCH (CIDX INTEGER PRIMARY KEY, CLAT INTEGER, CLON INTEGER, CNAME TEXT)";

// A connection through SQLite's own interface, set up as the program's (full synchronous
// writes) but without the Unicode functions: the floor that the program's connection is
// measured against.
class TPlainDb {
public:
    explicit TPlainDb(const QString& path) {
        if (sqlite3_open(path.toUtf8().constData(), &Db) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path.toStdString());
        Exec("PRAGMA synchronous = FULL");
    }
    ~TPlainDb() { sqlite3_close(Db); }
    TPlainDb(const TPlainDb&) = delete;
    TPlainDb& operator=(const TPlainDb&) = delete;

    // A failure throws: a benchmark that measures a failing statement must fail CI.
    void Exec(const char* sql) {
        if (sqlite3_exec(Db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(Db)) + ": " + sql);
    }

    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(Db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(Db)) + ": " + sql);
        return statement;
    }

    sqlite3* Db = nullptr;
};

// The statement text of one stored sample, the same for the program and for the floor.
QString SampleInsert(int key, int i) {
    return QStringLiteral("INSERT INTO TBENCH VALUES (%1, %2, %3, 'Sample')")
        .arg(key)
        .arg(48512345 + i)
        .arg(2212345 + i);
}

} // namespace

// Storing a downloaded session writes its samples in one batch; with the disk-safe
// synchronous setting the batch pays for its commit once, not per row. The floors: the same
// statement texts through sqlite3_exec in one transaction, and one prepared statement.
static void StoreSamplesInOneBatch(benchmark::State& state) {
    QTemporaryDir dir;
    RyFile::TDbSqlite db;
    db.Connect(dir.filePath("bench.db"), true);
    db.Execute(CreateSamples);
    TPlainDb texts(dir.filePath("texts.db"));
    texts.Exec(CreateSamples);
    TPlainDb prepared(dir.filePath("prepared.db"));
    prepared.Exec(CreateSamples);
    sqlite3_stmt* insert = prepared.Prepare("INSERT INTO TBENCH VALUES (?, ?, ?, 'Sample')");

    const int rows = static_cast<int>(state.range(0));
    int key = 0;
    int textsKey = 0;
    int preparedKey = 0;
    MeasureAgainstBaselines(state,
                            [&] {
                                db.BeginUpdate();
                                for (int i = 0; i < rows; ++i, ++key)
                                    db.Execute(SampleInsert(key, i));
                                db.EndUpdate();
                            },
                            {{"exec",
                              [&] {
                                  texts.Exec("BEGIN");
                                  for (int i = 0; i < rows; ++i, ++textsKey)
                                      texts.Exec(SampleInsert(textsKey, i).toUtf8().constData());
                                  texts.Exec("COMMIT");
                              }},
                             {"prepared", [&] {
                                  prepared.Exec("BEGIN");
                                  for (int i = 0; i < rows; ++i, ++preparedKey) {
                                      sqlite3_bind_int(insert, 1, preparedKey);
                                      sqlite3_bind_int(insert, 2, 48512345 + i);
                                      sqlite3_bind_int(insert, 3, 2212345 + i);
                                      if (sqlite3_step(insert) != SQLITE_DONE)
                                          throw std::runtime_error(sqlite3_errmsg(prepared.Db));
                                      sqlite3_reset(insert);
                                  }
                                  prepared.Exec("COMMIT");
                              }}});
    sqlite3_finalize(insert);
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(StoreSamplesInOneBatch)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The session tree's track filter compares names through the Unicode LIKE. The floor:
// SQLite's built-in LIKE (ASCII case only) over the same rows, through a second connection.
static void UnicodeLikeOverTrackNames(benchmark::State& state) {
    QTemporaryDir dir;
    RyFile::TDbSqlite db;
    db.Connect(dir.filePath("bench.db"), true);
    db.Execute(CreateSamples);
    db.BeginUpdate();
    for (int i = 0; i < 10000; ++i)
        db.Execute(QStringLiteral("INSERT INTO TBENCH VALUES (%1, 0, 0, 'Circuit de l''Écluse %1')").arg(i));
    db.EndUpdate();
    const char* const select = "SELECT CIDX FROM TBENCH WHERE CNAME LIKE '%ecluse 99%'";
    TPlainDb plain(dir.filePath("bench.db"));
    sqlite3_stmt* builtIn = plain.Prepare(select);
    MeasureAgainstBaselines(state,
                            [&] {
                                RyFile::TDbQuery query;
                                db.ExecuteQuery(select, query);
                                benchmark::DoNotOptimize(query.RowCount());
                            },
                            {{"builtin_like", [&] {
                                  int rows = 0;
                                  while (sqlite3_step(builtIn) == SQLITE_ROW)
                                      ++rows;
                                  sqlite3_reset(builtIn);
                                  benchmark::DoNotOptimize(rows);
                              }}});
    sqlite3_finalize(builtIn);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(UnicodeLikeOverTrackNames)->Unit(benchmark::kMillisecond)->UseManualTime();

// Every statement outside a batch first asks whether the file is still the one at its path (one
// stat of the path). Measured: lookups of one row, as the tree's reads of a session's laps are,
// through the program's connection. The floors: the same lookups through SQLite's own interface,
// and that check alone as many times.
static void LookupsOutsideABatch(benchmark::State& state) {
    constexpr int Lookups = 1000;
    QTemporaryDir dir;
    RyFile::TDbSqlite db;
    db.Connect(dir.filePath("bench.db"), true);
    db.Execute(CreateSamples);
    db.BeginUpdate();
    for (int i = 0; i < Lookups; ++i)
        db.Execute(SampleInsert(i + 1, i));
    db.EndUpdate();
    TPlainDb plain(dir.filePath("bench.db"));
    const auto lookup = [](int key) {
        return QStringLiteral("SELECT CLAT FROM TBENCH WHERE CIDX = %1").arg(key).toUtf8();
    };
    MeasureAgainstBaselines(state,
                            [&] {
                                for (int key = 1; key <= Lookups; ++key)
                                    benchmark::DoNotOptimize(
                                        db.ExecuteSingleResultQuery(QString::fromUtf8(lookup(key)), {}));
                            },
                            {{"plain_lookup",
                              [&] {
                                  for (int key = 1; key <= Lookups; ++key) {
                                      sqlite3_stmt* statement = plain.Prepare(lookup(key).constData());
                                      if (sqlite3_step(statement) == SQLITE_ROW)
                                          benchmark::DoNotOptimize(sqlite3_column_int(statement, 0));
                                      sqlite3_finalize(statement);
                                  }
                              }},
                             {"path_check", [&] {
                                  for (int key = 1; key <= Lookups; ++key) {
                                      int moved = 0;
                                      sqlite3_file_control(plain.Db, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
                                      benchmark::DoNotOptimize(moved);
                                  }
                              }}});
    state.SetItemsProcessed(state.iterations() * Lookups);
}
BENCHMARK(LookupsOutsideABatch)->Unit(benchmark::kMillisecond)->UseManualTime();

#include "file/DbList.h"
#include "file/DbSqlite.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 45000;
constexpr int Columns = 6;

Ry::TPtr<RyFile::TDbListFields> SampleFields() {
    Ry::TPtr<RyFile::TDbListFields> fields(new RyFile::TDbListFields);
    for (const char* name : {"CLAT", "CLON", "CALT", "CSPEED", "CGX", "CGY"})
        fields->AddField(RyFile::ftInteger, name);
    return fields;
}

// Values of the kind a downloaded session holds: coordinates, altitude, speed, g-force.
std::int64_t SampleValue(int row, int column) {
    static constexpr std::int64_t bases[Columns] = {48512345, 2212345, 1200, 0, -300, 150};
    return bases[column] + (row * (column + 7)) % 5000;
}

// The statements the list writes, as SQLite starts them.
class TInsertCapture : public RyFile::TDbStatementTrace {
public:
    void Statement(const RyFile::TDbSqlite&, const UnicodeString& sql) override {
        if (sql.startsWith(QStringLiteral("INSERT INTO TBENCH")))
            Texts.push_back(sql.toStdString());
    }
    std::vector<std::string> Texts;
};

// Stores the samples through a list in one list batch.
void InsertThroughList(RyFile::TDbList& list) {
    list.BeginUpdate();
    for (int row = 0; row < Rows; ++row) {
        RyFile::TDbValueMap values;
        for (int column = 0; column < Columns; ++column)
            values.emplace(column + 1, UnicodeString::number(SampleValue(row, column)));
        list.Insert(values, row + 1);
    }
    list.EndUpdate();
}

// A new file with the empty table, made by the list itself.
void CreateTable(const QString& path) {
    RyFile::TDbSqlite db;
    db.Connect(path, true);
    RyFile::TDbList list(QStringLiteral("TBENCH"), SampleFields());
    list.Open(&db, RyFile::TDbList::dmWholeTable);
}

double Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::vector<std::string> CaptureTexts(const QTemporaryDir& dir) {
    TInsertCapture capture;
    RyFile::TDbStatementTrace* previous = RyFile::TDbSqlite::SetStatementTrace(&capture);
    {
        RyFile::TDbSqlite db;
        db.Connect(dir.filePath("capture.db"), true);
        RyFile::TDbList list(QStringLiteral("TBENCH"), SampleFields());
        list.Open(&db, RyFile::TDbList::dmWholeTable);
        InsertThroughList(list);
    }
    RyFile::TDbSqlite::SetStatementTrace(previous);
    return std::move(capture.Texts);
}

} // namespace

// A downloaded session stores tens of thousands of GPS samples through the sample table's list
// in one batch. The floor is SQLite running the very same INSERT texts in one transaction, and
// one prepared statement with bound integers; the list's own cost is building each statement
// and keeping the row in its cache.
static void StoreSamplesThroughList(benchmark::State& state) {
    QTemporaryDir dir;
    const std::vector<std::string> texts = CaptureTexts(dir);
    if (texts.size() != static_cast<std::size_t>(Rows))
        state.SkipWithError("the trace did not capture every insert");
    double listMs = 0, textsMs = 0, preparedMs = 0;
    int run = 0;
    for (auto _ : state) {
        ++run;
        const QString listPath = dir.filePath(QStringLiteral("list%1.db").arg(run));
        const QString textsPath = dir.filePath(QStringLiteral("texts%1.db").arg(run));
        const QString preparedPath = dir.filePath(QStringLiteral("prepared%1.db").arg(run));
        for (const QString& path : {listPath, textsPath, preparedPath})
            CreateTable(path);

        {
            RyFile::TDbSqlite db;
            db.Connect(listPath, true);
            RyFile::TDbList list(QStringLiteral("TBENCH"), SampleFields());
            list.Open(&db, RyFile::TDbList::dmWholeTable);
            const auto start = std::chrono::steady_clock::now();
            InsertThroughList(list);
            const double ms = Milliseconds(std::chrono::steady_clock::now() - start);
            listMs += ms;
            state.SetIterationTime(ms / 1000.0);
            if (list.Count() != Rows)
                state.SkipWithError("rows missing");
        }
        {
            sqlite3* db = nullptr;
            sqlite3_open(textsPath.toUtf8().constData(), &db);
            const auto start = std::chrono::steady_clock::now();
            int failed = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (const std::string& text : texts)
                failed |= sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr);
            failed |= sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            if (failed != SQLITE_OK)
                state.SkipWithError("the captured texts failed");
            textsMs += Milliseconds(std::chrono::steady_clock::now() - start);
            sqlite3_close(db);
        }
        {
            sqlite3* db = nullptr;
            sqlite3_open(preparedPath.toUtf8().constData(), &db);
            const auto start = std::chrono::steady_clock::now();
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO TBENCH VALUES (?,?,?,?,?,?,?)", -1, &insert, nullptr);
            int failed = SQLITE_OK;
            for (int row = 0; row < Rows; ++row) {
                sqlite3_bind_int64(insert, 1, row + 1);
                for (int column = 0; column < Columns; ++column)
                    sqlite3_bind_int64(insert, column + 2, SampleValue(row, column));
                if (sqlite3_step(insert) != SQLITE_DONE)
                    failed = SQLITE_ERROR;
                sqlite3_reset(insert);
            }
            if (failed != SQLITE_OK)
                state.SkipWithError("the prepared insert failed");
            sqlite3_finalize(insert);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            preparedMs += Milliseconds(std::chrono::steady_clock::now() - start);
            sqlite3_close(db);
        }
    }

    // The row cache alone: a memory-only list keeps the same rows without any database.
    const std::size_t before = mallinfo2().uordblks;
    std::size_t after = before;
    {
        RyFile::TDbList memory(QStringLiteral("TBENCH"), SampleFields());
        memory.Open(nullptr, RyFile::TDbList::dmMemoryOnly);
        InsertThroughList(memory);
        after = mallinfo2().uordblks;
    }

    const double runs = static_cast<double>(run);
    // Named as the other benchmarks name their floors (bench/Baseline.h).
    state.counters["texts_s"] = textsMs / runs / 1000.0;
    state.counters["texts_ratio"] = listMs / textsMs;
    state.counters["prepared_s"] = preparedMs / runs / 1000.0;
    state.counters["prepared_ratio"] = listMs / preparedMs;
    state.counters["heap_bytes_per_row"] = static_cast<double>(after - before) / Rows;
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(StoreSamplesThroughList)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

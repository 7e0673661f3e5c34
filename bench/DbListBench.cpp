#include "file/DbList.h"
#include "file/DbSqlite.h"
#include "file/SqliteOpen.h"

#include <QTemporaryDir>
#include <algorithm>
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

// Every statement the list's batch sends, as SQLite starts them: its BEGIN, the inserts, the
// change counter's raise and its COMMIT.
class TCapture : public RyFile::TDbStatementTrace {
public:
    void Statement(const RyFile::TDbSqlite&, const UnicodeString& sql) override {
        if (Recording)
            Texts.push_back(sql.toStdString());
    }
    bool Recording = false;
    std::vector<std::string> Texts;
};

// The records as the list's caller hands them over, made before anything is timed: the list's
// work starts at the record.
std::vector<RyFile::TDbValueMap> SampleRecords() {
    std::vector<RyFile::TDbValueMap> records(Rows);
    for (int row = 0; row < Rows; ++row)
        for (int column = 0; column < Columns; ++column)
            records[static_cast<std::size_t>(row)].emplace(column + 1,
                                                           UnicodeString::number(SampleValue(row, column)));
    return records;
}

// Stores the samples through a list in one list batch.
void InsertThroughList(RyFile::TDbList& list, const std::vector<RyFile::TDbValueMap>& records) {
    list.BeginUpdate();
    for (int row = 0; row < Rows; ++row)
        list.Insert(records[static_cast<std::size_t>(row)], row + 1);
    list.EndUpdate();
}

// A connection opened as the library opens its own.
sqlite3* OpenLikeTheLibrary(const QString& path) {
    sqlite3* db = nullptr;
    RyFile::OpenSqliteConnection(path, false, &db);
    return db;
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

std::vector<std::string> CaptureTexts(const QTemporaryDir& dir,
                                      const std::vector<RyFile::TDbValueMap>& records) {
    TCapture capture;
    RyFile::TDbStatementTrace* previous = RyFile::TDbSqlite::SetStatementTrace(&capture);
    {
        RyFile::TDbSqlite db;
        db.Connect(dir.filePath("capture.db"), true);
        RyFile::TDbList list(QStringLiteral("TBENCH"), SampleFields());
        list.Open(&db, RyFile::TDbList::dmWholeTable);
        capture.Recording = true;
        InsertThroughList(list, records);
        capture.Recording = false;
    }
    RyFile::TDbSqlite::SetStatementTrace(previous);
    return std::move(capture.Texts);
}

} // namespace

// A downloaded session stores tens of thousands of GPS samples through the sample table's list
// in one batch. The floor is SQLite running the very same statements (the batch's BEGIN, every
// INSERT, the change counter's raise, the COMMIT) on a connection opened as the list's is, and
// one prepared statement with bound integers; the list's own cost is turning each record into
// its statement and keeping the row in its cache.
static void StoreSamplesThroughList(benchmark::State& state) {
    QTemporaryDir dir;
    const std::vector<RyFile::TDbValueMap> records = SampleRecords();
    const std::vector<std::string> texts = CaptureTexts(dir, records);
    if (std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
            return text.rfind("INSERT INTO TBENCH", 0) == 0;
        }) != Rows)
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
            InsertThroughList(list, records);
            const double ms = Milliseconds(std::chrono::steady_clock::now() - start);
            listMs += ms;
            state.SetIterationTime(ms / 1000.0);
            if (list.Count() != Rows)
                state.SkipWithError("rows missing");
        }
        {
            sqlite3* db = OpenLikeTheLibrary(textsPath);
            const auto start = std::chrono::steady_clock::now();
            int failed = SQLITE_OK;
            for (const std::string& text : texts)
                failed |= sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr);
            if (failed != SQLITE_OK)
                state.SkipWithError("the captured texts failed");
            textsMs += Milliseconds(std::chrono::steady_clock::now() - start);
            sqlite3_close(db);
        }
        {
            sqlite3* db = OpenLikeTheLibrary(preparedPath);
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
        InsertThroughList(memory, records);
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

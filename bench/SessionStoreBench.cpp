#include "Baseline.h"
#include "SyntheticCircuit.h"
#include "data/DbSessions.h"
#include "file/DbSqlite.h"
#include "file/SqliteOpen.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// A download of 45,001 samples with g-force in 20 laps (2,250 samples a lap at 100 ms).
Synthetic::TCircuit LargeCircuit() {
    Synthetic::TCircuit circuit;
    circuit.LapCount = 20;
    circuit.SamplesPerLap = 2250;
    circuit.Gforce = true;
    return circuit;
}

// Every statement the store sends, as SQLite starts them.
class TStoreCapture : public RyFile::TDbStatementTrace {
public:
    void Statement(const RyFile::TDbSqlite&, const UnicodeString& sql) override {
        Texts.push_back(sql.toStdString());
    }
    std::vector<std::string> Texts;
};

// A "data.db" that already holds one small session, as at every download but the first.
void MakeFileWithOneSession(const QString& path) {
    RyFile::TDbSqlite db;
    db.Connect(path, true);
    Data::TDbSessions sessions;
    sessions.Open(&db, RyFile::TDbList::dmWholeTable);
    Synthetic::TCircuit small;
    small.LapCount = 2;
    small.SamplesPerLap = 50;
    Data::TSession session = small.Session();
    session.DateTime = TTimeValue(1000);
    Data::TSessionDownload body = small.Download();
    sessions.InsertSession(session, body);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// A connection opened as the library opens its own.
sqlite3* OpenStoreLikeTheLibrary(const QString& path) {
    sqlite3* db = nullptr;
    RyFile::OpenSqliteConnection(path, false, &db);
    return db;
}

// The same rows as the store writes, through prepared statements with bound integers.
int StorePrepared(sqlite3* db, const Data::TSession& session, const Data::TSessionDownload& body) {
    int failed = Exec(db, "BEGIN");
    failed |=
        Exec(db, "CREATE TABLE TS2_PTS_V2 (CIDX INTEGER NOT NULL, CLAT INTEGER, CLON INTEGER, CALT INTEGER, "
                 "CSPD INTEGER, CG INTEGER, PRIMARY KEY(CIDX))");
    failed |=
        Exec(db, "CREATE TABLE TS2_REC_V2 (CIDX INTEGER NOT NULL, CLAT INTEGER, CLON INTEGER, CALT INTEGER, "
                 "CSPD INTEGER, CG INTEGER, PRIMARY KEY(CIDX))");
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO TSESSIONS_V3 VALUES (2,?,?,?,?,?,?,?,?,?,?)", -1, &row, nullptr);
    sqlite3_bind_int64(row, 1, session.DateTime.Value());
    sqlite3_bind_text(row, 2, session.Driver.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(row, 3, session.Track.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    for (int i = 4; i <= 10; ++i)
        sqlite3_bind_int64(row, i, i);
    failed |= sqlite3_step(row) != SQLITE_DONE;
    sqlite3_finalize(row);
    const auto insertCoordinates = [&](const char* sql, const Data::TGpsCoordinate* coordinates, int count,
                                       const int* keys) {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &insert, nullptr);
        for (int i = 0; i < count; ++i) {
            const Data::TGpsCoordinate& c = coordinates[i];
            sqlite3_bind_int64(insert, 1, keys ? keys[i] : i + 1);
            sqlite3_bind_int64(insert, 2, c.Latitude);
            sqlite3_bind_int64(insert, 3, c.Longitude);
            sqlite3_bind_int64(insert, 4, c.Altitude);
            sqlite3_bind_int64(insert, 5, c.Speed);
            sqlite3_bind_int64(insert, 6, Data::GforceToInt64(c.Gforce));
            failed |= sqlite3_step(insert) != SQLITE_DONE;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    };
    static const int pointKeys[11] = {1, 11, 12, 13, 14, 15, 21, 22, 23, 24, 25};
    insertCoordinates("INSERT INTO TS2_PTS_V2 VALUES (?,?,?,?,?,?)", body.Points, 11, pointKeys);
    std::vector<Data::TGpsCoordinate> samples;
    samples.reserve(static_cast<std::size_t>(body.Records.Count()));
    for (int i = 1; i <= body.Records.Count(); ++i)
        samples.push_back(body.Records.GetRef(i));
    insertCoordinates("INSERT INTO TS2_REC_V2 VALUES (?,?,?,?,?,?)", samples.data(),
                      static_cast<int>(samples.size()), nullptr);
    sqlite3_stmt* lap = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO TSESSIONS_LAPS_V1 VALUES (?,2,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &lap,
                       nullptr);
    for (int i = 1; i <= body.Laps.Count(); ++i) {
        const Data::TLap& l = body.Laps.GetRef(i);
        sqlite3_bind_int64(lap, 1, 100 + i);
        sqlite3_bind_int64(lap, 2, l.Start);
        sqlite3_bind_int64(lap, 3, l.End);
        sqlite3_bind_int64(lap, 4, l.Time.Value() / 1000);
        for (int s = 0; s < 5; ++s) {
            sqlite3_bind_int64(lap, 5 + s, l.SectorTimes[s].Value() / 1000);
            sqlite3_bind_int64(lap, 10 + s, l.Speeds[s].GetValue(3));
        }
        failed |= sqlite3_step(lap) != SQLITE_DONE;
        sqlite3_reset(lap);
    }
    sqlite3_finalize(lap);
    failed |= Exec(db, "COMMIT");
    return failed;
}

} // namespace

// Storing a downloaded session: 45,001 samples with g-force, 20 laps and 11 track points
// through InsertSession into a "data.db" that holds a session already. Floors: the very same
// statement texts (captured by the statement trace) run by sqlite3_exec on a copy of the same
// file, opened as the library opens it, and the same rows through prepared statements. Also prints the heap a
// cached sample row costs once the session is read back.
static void StoreSession(benchmark::State& state) {
    QTemporaryDir dir;
    const QString prior = dir.filePath("prior.db");
    MakeFileWithOneSession(prior);
    const Synthetic::TCircuit circuit = LargeCircuit();
    const Data::TSession session = circuit.Session();
    const Data::TSessionDownload body = circuit.Download();

    // The texts of one store, captured on a copy of its own before anything is timed.
    std::vector<std::string> texts;
    {
        const QString capturePath = dir.filePath("capture.db");
        QFile::copy(prior, capturePath);
        TStoreCapture capture;
        RyFile::TDbStatementTrace* previous = RyFile::TDbSqlite::SetStatementTrace(&capture);
        RyFile::TDbSqlite db;
        db.Connect(capturePath, false);
        Data::TDbSessions sessions;
        sessions.Open(&db, RyFile::TDbList::dmWholeTable);
        capture.Texts.clear();
        Data::TSession s = session;
        Data::TSessionDownload b = body;
        sessions.InsertSession(s, b);
        RyFile::TDbSqlite::SetStatementTrace(previous);
        texts = std::move(capture.Texts);
    }
    double storeSeconds = 0, textsSeconds = 0, preparedSeconds = 0;
    int run = 0;
    for (auto _ : state) {
        ++run;
        const QString storePath = dir.filePath(QStringLiteral("store%1.db").arg(run));
        const QString textsPath = dir.filePath(QStringLiteral("texts%1.db").arg(run));
        const QString preparedPath = dir.filePath(QStringLiteral("prepared%1.db").arg(run));
        for (const QString& path : {storePath, textsPath, preparedPath})
            QFile::copy(prior, path);
        {
            RyFile::TDbSqlite db;
            db.Connect(storePath, false);
            Data::TDbSessions sessions;
            sessions.Open(&db, RyFile::TDbList::dmWholeTable);
            Data::TSession s = session;
            Data::TSessionDownload b = body;
            const auto start = std::chrono::steady_clock::now();
            sessions.InsertSession(s, b);
            const double seconds = SecondsSince(start);
            storeSeconds += seconds;
            state.SetIterationTime(seconds);
        }
        {
            sqlite3* db = OpenStoreLikeTheLibrary(textsPath);
            const auto start = std::chrono::steady_clock::now();
            int failed = SQLITE_OK;
            for (const std::string& text : texts)
                failed |= Exec(db, text.c_str());
            textsSeconds += SecondsSince(start);
            if (failed != SQLITE_OK)
                state.SkipWithError("the captured texts failed");
            sqlite3_close(db);
        }
        {
            sqlite3* db = OpenStoreLikeTheLibrary(preparedPath);
            const auto start = std::chrono::steady_clock::now();
            const int failed = StorePrepared(db, session, body);
            preparedSeconds += SecondsSince(start);
            if (failed != 0)
                state.SkipWithError("the prepared insert failed");
            sqlite3_close(db);
        }
    }

    // The heap a session's sample view holds once read back whole.
    std::size_t before = 0, after = 0;
    {
        RyFile::TDbSqlite db;
        db.Connect(dir.filePath("store1.db"), false);
        Data::TDbSessions sessions;
        sessions.Open(&db, RyFile::TDbList::dmWholeTable);
        before = mallinfo2().uordblks;
        const int rows = sessions.Records(2)->Count();
        after = mallinfo2().uordblks;
        state.counters["cached_bytes_per_sample"] = static_cast<double>(after - before) / rows;
    }
    const double runs = run;
    state.counters["texts_s"] = textsSeconds / runs;
    state.counters["texts_ratio"] = storeSeconds / textsSeconds;
    state.counters["prepared_s"] = preparedSeconds / runs;
    state.counters["prepared_ratio"] = storeSeconds / preparedSeconds;
    state.counters["statements"] = static_cast<double>(texts.size());
    state.SetItemsProcessed(state.iterations() * body.Records.Count());
}
BENCHMARK(StoreSession)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace {

constexpr int TreeSessions = 1000;
constexpr int TreeLaps = 20;

// A "data.db" of 1000 sessions of 20 laps each, every session with its two tables (11 track
// points, a few samples), best times consistent with the laps so that reading writes nothing.
// Made with plain SQL in one transaction: storing them one by one would take minutes. Ended
// mid-lap, each session's last lap is timed at its first sector only, the driver gone into the
// pits, and is no best: its circuit then has two sector points, so that the laps close in the
// third sector.
void MakeTreeFile(const QString& path, bool endedMidLap = false) {
    {
        RyFile::TDbSqlite db;
        db.Connect(path, true);
        Data::TDbSessions sessions;
        sessions.Open(&db, RyFile::TDbList::dmWholeTable);
        sessions.Laps();
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    Exec(db, "BEGIN");
    std::string sql;
    int lapKey = 0;
    for (int s = 1; s <= TreeSessions; ++s) {
        const std::string n = std::to_string(s);
        int best = 0;
        sql.clear();
        for (int l = 1; l <= TreeLaps; ++l) {
            const bool unfinished = endedMidLap && l == TreeLaps;
            const int time = unfinished ? 20000 : 60000 + (s * 7 + l * 13) % 5000;
            if (!unfinished)
                best = l == 1 ? time : std::min(best, time);
            sql += "INSERT INTO TSESSIONS_LAPS_V1 VALUES (" + std::to_string(++lapKey) + "," + n + "," +
                   std::to_string(l * 10) + "," + std::to_string(l * 10 + 10) + "," + std::to_string(time) +
                   (unfinished ? ",20000,0,0" : ",20000,20000,20000") + ",0,0,120000,130000,0,0,0);";
        }
        sql += "INSERT INTO TSESSIONS_V3 VALUES (" + n + "," +
               std::to_string(45000000000000LL + s * 3600000000LL) + ",'Driver " + n + "','Track " +
               std::to_string(s % 12) + "',0," + std::to_string(best) + "," + std::to_string(TreeLaps) +
               ",100,1,1,9);";
        for (const char* kind : {"PTS", "REC"}) {
            const std::string table = "TS" + n + "_" + kind + "_V2";
            sql += "CREATE TABLE " + table +
                   " (CIDX INTEGER NOT NULL, CLAT INTEGER, CLON INTEGER, CALT INTEGER, CSPD INTEGER, CG "
                   "INTEGER, "
                   "PRIMARY KEY(CIDX));";
            sql += "INSERT INTO TUPDATES VALUES ('" + table + "', 1);";
            for (int k : {1, 11, 12, 13, 14, 15, 21, 22, 23, 24, 25})
                sql += "INSERT INTO " + table + " VALUES (" + std::to_string(k) +
                       (endedMidLap && k >= 13 && k <= 15 ? ",-1,-1" : ",48512345,2212345") +
                       ",1200,1500,0);";
        }
        Exec(db, sql.c_str());
    }
    // Every writer raises the table's change counter; a list reads a table whose counter it has
    // seen already as unchanged.
    Exec(db, "UPDATE TUPDATES SET CVALUE=CVALUE+1 WHERE CNAME IN ('TSESSIONS_V3', 'TSESSIONS_LAPS_V1')");
    Exec(db, "INSERT OR IGNORE INTO TUPDATES VALUES ('TSESSIONS_V3', 1), ('TSESSIONS_LAPS_V1', 1)");
    Exec(db,
         ("UPDATE TKEYS SET CVALUE=" + std::to_string(TreeSessions) + " WHERE CNAME='TSESSIONS'").c_str());
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

// The plain read of the same rows: one SELECT per table through the C API, every column read
// as what it holds. No track point table is among them: the laps alone show a stored best right.
std::int64_t ReadTablesPlainly(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    std::int64_t sum = 0;
    for (const char* sql :
         {"SELECT * FROM TSESSIONS_V3 ORDER BY CDATETIME DESC", "SELECT * FROM TSESSIONS_LAPS_V1"}) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c)
                if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
                    sum += sqlite3_column_bytes(statement, c);
                else
                    sum += sqlite3_column_int64(statement, c);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return sum;
}

} // namespace

// Binds the session table in mode 2, then reads the laps of every key of its key list (and its
// row, withRows), on a file of 1000 sessions of 20 laps (some 2000 tables, whose schema is part
// of the cost). Floor: the same rows by one plain SELECT per table.
static void MeasureLapsOfEverySession(benchmark::State& state, bool withRows, bool endedMidLap = false) {
    QTemporaryDir dir;
    const QString path = dir.filePath("data.db");
    MakeTreeFile(path, endedMidLap);
    int laps = 0;
    MeasureAgainstBaselines(state,
                            [&] {
                                RyFile::TDbSqlite db;
                                db.Connect(path, false);
                                Data::TDbSessions sessions;
                                sessions.Open(&db, RyFile::TDbList::dmWholeTable);
                                const Ry::TQuickFindList<int>& keys = sessions.CidxList();
                                Data::TSession session;
                                Ry::TList<Data::TLap> lapList;
                                laps = 0;
                                for (int i = 1; i <= keys.Count(); ++i) {
                                    if (withRows)
                                        sessions.LoadSession(keys.GetRef(i), session);
                                    sessions.LoadLaps(keys.GetRef(i), lapList);
                                    laps += lapList.Count();
                                }
                            },
                            {{"plain_select", [&] { benchmark::DoNotOptimize(ReadTablesPlainly(path)); }}});
    if (laps != TreeSessions * TreeLaps)
        state.SkipWithError("laps missing");
}

// The laps of every session read through the session table, as an export of every session or
// any walk over the sessions reads them.
static void LapsOfEverySession(benchmark::State& state) {
    MeasureLapsOfEverySession(state, false);
}
BENCHMARK(LapsOfEverySession)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same, every session ended part-way round its last lap, as most are.
static void LapsOfEverySessionEndedMidLap(benchmark::State& state) {
    MeasureLapsOfEverySession(state, false, true);
}
BENCHMARK(LapsOfEverySessionEndedMidLap)->UseManualTime()->Unit(benchmark::kMillisecond);

// The session tree with every session opened: each session's row and laps.
static void SessionTree(benchmark::State& state) {
    MeasureLapsOfEverySession(state, true);
}
BENCHMARK(SessionTree)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace {

// The reads and the counter step of a key, as plain SQL through the C API: every name of the
// schema, the largest key of the session table, the largest session of the lap table, the
// counter raised, in one transaction.
int NewKeyPlainly(sqlite3* db) {
    int failed = Exec(db, "BEGIN IMMEDIATE");
    std::int64_t largest = 0;
    for (const char* sql : {"SELECT name FROM sqlite_master", "SELECT MAX(CIDX) FROM TSESSIONS_V3",
                            "SELECT CAST(MAX(CSESSION) AS INTEGER) FROM TSESSIONS_LAPS_V1 WHERE CSESSION "
                            "BETWEEN 1 AND 2147483647",
                            "SELECT CVALUE FROM TKEYS WHERE CNAME='TSESSIONS'"}) {
        sqlite3_stmt* statement = nullptr;
        failed |= sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            largest = std::max<std::int64_t>(largest, sqlite3_column_bytes(statement, 0) +
                                                          sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
    }
    failed |= Exec(db, "UPDATE TKEYS SET CVALUE = CVALUE + 1 WHERE CNAME='TSESSIONS'");
    failed |= Exec(db, "COMMIT");
    return failed | static_cast<int>(largest == 0);
}

} // namespace

// The key of a new session in a file of 1000 sessions of 20 laps (some 2000 tables): every
// table that may name a session is looked at. Floor: the same reads and counter step as plain
// SQL.
static void NewSessionKey(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("data.db");
    MakeTreeFile(path);
    RyFile::TDbSqlite db;
    db.Connect(path, false);
    Data::TDbSessions sessions;
    sessions.Open(&db, RyFile::TDbList::dmWholeTable);
    sqlite3* plain = OpenStoreLikeTheLibrary(path);
    // The reads are measured, not the disk: a store takes its key inside its own transaction.
    db.Execute("PRAGMA synchronous = OFF");
    Exec(plain, "PRAGMA synchronous = OFF");
    int key = 0;
    int failed = 0;
    MeasureAgainstBaselines(state, [&] { key = sessions.NewKey({}); },
                            {{"plain_sql", [&] { failed |= NewKeyPlainly(plain); }}});
    sqlite3_close(plain);
    sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    if (key <= TreeSessions || failed != 0)
        state.SkipWithError("no key past the sessions");
}
BENCHMARK(NewSessionKey)->UseManualTime()->Unit(benchmark::kMicrosecond);

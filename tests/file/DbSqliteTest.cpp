/*
 * Tests RyFile::TDbSqlite, the SQLite connection behind the program's files: how it sets up a file
 * with its counter tables TKEYS and TUPDATES, how a batch (BeginUpdate, EndUpdate, CancelUpdate)
 * opens its transaction only with its first statement, how it waits out another program's lock,
 * and how its query, blob, bound-statement and result-text helpers behave on success and on
 * failure. The fixture's Trace records the statements sent, TPeer is a second plain connection
 * that checks the file from outside, ErrorOf returns the message of what a call threw (empty when
 * nothing), and Random and BusyTime script the transaction names and the lock waits.
 * TReadOnlyConnections and TSchemaChanger hook into every SQLite connection opened while they
 * live, through sqlite3_auto_extension, to make a set-up fail or to change the schema under a
 * statement.
 */
#include "file/DbSqlite.h"

#include "DbFixture.h"
#include "core/NotifyEventObserver.h"
#include "file/DbQuery.h"
#include "file/DbStatementValues.h"
#include "file/DbTable.h"

#include <QFile>
#include <QFileInfo>
#include <numeric>
#include <optional>
#include <string>

namespace {

// The exact text TDbSqlite sends to make the key counter table, compared word for word against the
// trace.
const QString CreateKeys = QStringLiteral(
    "CREATE TABLE TKEYS (CNAME VARCHAR(64) NOT NULL, CVALUE INTEGER NOT NULL, PRIMARY KEY(CNAME))");
// Same columns and key as TKEYS; only the table name differs, so the trace tells the two creations
// apart.
const QString CreateUpdates = QStringLiteral(
    "CREATE TABLE TUPDATES (CNAME VARCHAR(64) NOT NULL, CVALUE INTEGER NOT NULL, PRIMARY KEY(CNAME))");

// Puts every connection opened while it lives into query-only mode, so that creating the
// counter tables of a new file fails.
class TReadOnlyConnections {
public:
    // The registration holds for every connection opened in the process after this point, not for
    // those already open; the cast is the plain function-pointer type the API takes.
    TReadOnlyConnections() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&MakeQueryOnly)); }
    // Cancelling stops later connections from being made query-only; connections opened while this
    // lived keep query_only on.
    ~TReadOnlyConnections() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&MakeQueryOnly)); }

private:
    static int MakeQueryOnly(sqlite3* db, const char**, const sqlite3_api_routines*) {
        return sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    }
};

// Another program that adds a table each time a connection opened while this lives compiles a
// statement (SQLite asks the authorizer as it compiles), while it is switched on: each of
// SQLite's own recompiles of a statement then meets a schema changed once more.
class TSchemaChanger {
public:
    // Peer is built in the initializer list, before Install is registered, so the peer's own
    // connection gets no authorizer and its CREATE TABLE does not call back into Authorize.
    explicit TSchemaChanger(const QString& path) : Peer(path) {
        Current = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Install));
    }
    // Registration is cancelled before Current is cleared; connections that already carry the
    // authorizer still call Authorize, which then sees a null Current and does nothing.
    ~TSchemaChanger() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Install));
        Current = nullptr;
    }

    // Only while this is true does Authorize add tables, so statements compiled for setting up and
    // checking run on an unchanging schema.
    bool On = false;
    // Also numbers the next table: with 3 added the next is TS4_REC_V2, so no CREATE meets a name
    // already taken.
    int Added = 0;

private:
    // Puts Authorize on each connection opened while the changer lives.
    static int Install(sqlite3* db, const char**, const sqlite3_api_routines*) {
        return sqlite3_set_authorizer(db, &Authorize, nullptr);
    }
    // SQLite asks the authorizer for each action while compiling, so one compile can add several
    // tables; each goes through the peer's separate connection, making the schema the compiling
    // connection read out of date. A CREATE that fails leaves Added as it was and the next call
    // tries the same name; SQLITE_OK is always returned, so nothing is denied.
    static int Authorize(void*, int, const char*, const char*, const char*, const char*) {
        if (Current && Current->On &&
            Current->Peer.Exec(
                QStringLiteral("CREATE TABLE TS%1_REC_V2 (CIDX INTEGER)").arg(Current->Added + 1)) ==
                SQLITE_OK)
            ++Current->Added;
        return SQLITE_OK;
    }

    // A connection of its own, opened before Install is registered, whose statements change the
    // schema from outside.
    TPeer Peer;
    // Static because the callbacks receive no pointer to the object; one changer at a time.
    static inline TSchemaChanger* Current = nullptr;
};

} // namespace

using DbSqlite = DbFixture;

TEST_F(DbSqlite, NewFileIsSetUpInOrderWithItsCounterTables) {
    RyFile::TDbSqlite db;
    Open(db);
    EXPECT_EQ(db.FileName(), PathOf("data.db"));
    EXPECT_EQ(db.ClassName(), "TDbSqlite");
    // Looked for before the write, and each again inside it: another program may be setting up
    // the same new file.
    const QString keys = "SELECT name FROM sqlite_master WHERE name='TKEYS'";
    const QString updates = "SELECT name FROM sqlite_master WHERE name='TUPDATES'";
    // The whole set-up commits as one transaction after the write lock is taken, and the last
    // statement reads the update counters only once both tables exist.
    EXPECT_EQ(Trace.Take(),
              QStringList({"PRAGMA synchronous = FULL;", keys, "BEGIN IMMEDIATE", keys, CreateKeys, updates,
                           CreateUpdates, "COMMIT", "SELECT * FROM TUPDATES"}));
    // Read from a separate connection, so both tables were committed and not only visible inside
    // the connection that made them.
    TPeer peer(PathOf("data.db"));
    EXPECT_EQ(peer.Value("SELECT count(*) FROM sqlite_master WHERE name IN ('TKEYS', 'TUPDATES')"),
              "integer:2");
}

TEST_F(DbSqlite, WritesWaitForTheDiskSoAPowerLossCannotCorruptTheFile) {
    RyFile::TDbSqlite db;
    Open(db);
    EXPECT_EQ(db.ExecuteSingleResultQuery("PRAGMA synchronous", {}), "2"); // FULL
}

// A file that holds a database but lacks a counter table (made by another tool, or left half
// set up): every store into it failed until it was mended by hand.
TEST_F(DbSqlite, ExistingFileGetsTheCounterTablesItLacks) {
    struct Case {
        const char* name;
        const char* made;
    };
    // Two starting shapes: a database with no counter table, and one with TKEYS alone. Both must
    // end with T, TKEYS, TUPDATES in the order they were made.
    for (const Case& c : {Case{"none", "CREATE TABLE T (A)"},
                          Case{"keys only", "CREATE TABLE T (A); CREATE TABLE TKEYS (CNAME VARCHAR(64) NOT "
                                            "NULL, CVALUE INTEGER NOT NULL, PRIMARY KEY(CNAME))"}}) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, its name with spaces turned to underscores: "keys only"
        // gives keys_only.db.
        const QString path = PathOf(QString::fromLatin1(c.name).replace(' ', '_') + ".db");
        {
            TPeer peer(path);
            ASSERT_EQ(peer.Exec(c.made), SQLITE_OK);
        }
        RyFile::TDbSqlite db;
        db.Connect(path, true);
        ASSERT_TRUE(db.IsConnected());
        TPeer peer(path);
        EXPECT_EQ(peer.Value("SELECT group_concat(name) FROM sqlite_master WHERE type='table'"),
                  "text:T,TKEYS,TUPDATES");
        // The counter table works straight after Connect: the first key drawn for A is 1.
        EXPECT_EQ(db.NextKey("A"), 1);
    }
    // Opened without create, a file is never written.
    {
        TPeer peer(PathOf("other.db"));
        ASSERT_EQ(peer.Exec("CREATE TABLE T (A)"), SQLITE_OK);
    }
    RyFile::TDbSqlite db;
    // The file exists, so it opens without create, but nothing is added to it.
    db.Connect(PathOf("other.db"), false);
    ASSERT_TRUE(db.IsConnected());
    EXPECT_FALSE(db.TableExists("TKEYS"));
}

// "touch data.db", or an SQLite shell that only read, leaves a file of no page: it is a new
// database where a missing file would be made, set up in one transaction, and a set-up that
// fails, or a batch opened before Connect that is cancelled, gives the file back empty.
TEST_F(DbSqlite, EmptyFileIsSetUpAsANewDatabaseAndAFailedSetUpLeavesItEmpty) {
    enum TBatch { none, committed, cancelled };
    struct Case {
        const char* name;
        bool create, readOnly;
        TBatch batch;
        const char* error;
        const char* counterTables;
    };
    // Per case: the create flag, whether connections are query-only during Connect, a batch begun
    // before Connect and how it ends, the expected Connect error, and how many counter tables the
    // file holds afterwards.
    const Case cases[] = {
        {"created", true, false, none, "", "integer:2"},
        {"opened only", false, false, none, "", "integer:0"},
        {"read only", true, true, none,
         "TDbSqlite [] (Connect) : TDbSqlite [] (Execute) : Attempt to write a readonly database / BEGIN "
         "IMMEDIATE",
         "integer:0"},
        {"batch committed", true, false, committed, "", "integer:2"},
        {"batch cancelled", true, false, cancelled, "", "integer:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = PathOf(QString::fromLatin1(c.name) + ".db");
        {
            QFile empty(path);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        }
        RyFile::TDbSqlite db;
        // The expected counts show the set-up joins a batch opened earlier: committed keeps both
        // tables, cancelled leaves none.
        if (c.batch != none)
            db.BeginUpdate();
        QString error;
        {
            // The query-only hook is registered only for the read-only case, and only around
            // Connect, so EndUpdate, Disconnect and the peer below run on ordinary connections.
            std::optional<TReadOnlyConnections> readOnly;
            if (c.readOnly)
                readOnly.emplace();
            error = ErrorOf([&] { db.Connect(path, c.create); });
        }
        EXPECT_EQ(error, c.error);
        // Connected exactly when Connect threw nothing.
        EXPECT_EQ(db.IsConnected(), error.isEmpty());
        if (c.batch == committed)
            db.EndUpdate();
        else if (c.batch == cancelled)
            db.CancelUpdate();
        db.Disconnect();
        // Every case, the failing one included, leaves the file at its path.
        ASSERT_TRUE(QFile::exists(path)) << "the user's file is never deleted";
        TPeer peer(path);
        EXPECT_EQ(peer.Value("SELECT count(*) FROM sqlite_master WHERE name IN ('TKEYS', 'TUPDATES')"),
                  c.counterTables);
        // Compared as std::string because counterTables is a const char*; comparing the pointers
        // would test addresses, not text.
        if (c.counterTables != std::string("integer:2")) {
            // Where the set-up did not stay, the file is back to zero bytes, not a database of
            // empty pages.
            EXPECT_EQ(QFileInfo(path).size(), 0);
        }
    }
}

TEST_F(DbSqlite, MissingFileWithoutCreateStaysClosed) {
    RyFile::TDbSqlite db;
    // The file does not exist and may not be made: no connection, no name, no file, and no
    // statement traced.
    db.Connect(PathOf("missing.db"), false);
    EXPECT_FALSE(db.IsConnected());
    EXPECT_EQ(db.FileName(), "");
    EXPECT_FALSE(QFile::exists(PathOf("missing.db")));
    EXPECT_TRUE(Trace.Take().isEmpty());
}

TEST_F(DbSqlite, SpecOpensThePathBeforeTheBar) {
    RyFile::TDbSqlite db;
    // Only the text before the bar names the file; FileName drops the rest.
    db.Connect(PathOf("data.db") + "|rest", true);
    EXPECT_TRUE(db.IsConnected());
    EXPECT_EQ(db.FileName(), PathOf("data.db"));
    EXPECT_TRUE(QFile::exists(PathOf("data.db")));
}

// Under the leak checker this also shows that the handle of the failed open is closed.
TEST_F(DbSqlite, FailedOpenNamesTheWholeSpecAndReleasesItsHandle) {
    RyFile::TDbSqlite db;
    // The folder does not exist, so even with create the open fails; the message names the whole
    // spec, bar and rest included, while the connection's name stays empty.
    const QString spec = PathOf("no/such/folder/data.db") + "|rest";
    EXPECT_EQ(ErrorOf([&] { db.Connect(spec, true); }),
              "TDbSqlite [] (Connect) : unable to create or open database " + spec);
    EXPECT_FALSE(db.IsConnected());
}

// The file was deleted once its set-up failed, though another program that started at the same
// moment may have opened it meanwhile and stored into it: that program's sessions were lost.
TEST_F(DbSqlite, FailedSetUpClosesTheFileAndLeavesItForTheNextConnect) {
    RyFile::TDbSqlite db;
    {
        TReadOnlyConnections readOnly;
        // BEGIN IMMEDIATE is the first write of the set-up, so it is where query_only stops it.
        EXPECT_EQ(
            ErrorOf([&] { db.Connect(PathOf("new.db"), true); }),
            "TDbSqlite [] (Connect) : TDbSqlite [] (Execute) : Attempt to write a readonly database / BEGIN "
            "IMMEDIATE");
    }
    EXPECT_FALSE(db.IsConnected());
    EXPECT_EQ(db.FileName(), "");
    // SQLite has already made the file when the set-up fails; it is left there, empty, rather than
    // deleted.
    ASSERT_TRUE(QFile::exists(PathOf("new.db")));
    EXPECT_EQ(QFileInfo(PathOf("new.db")).size(), 0);
    // An ordinary connect on the same empty file then sets it up fully.
    Open(db, "new.db");
    EXPECT_TRUE(db.TableExists("TKEYS"));
    EXPECT_TRUE(db.TableExists("TUPDATES"));
}

TEST_F(DbSqlite, ConnectAgainClosesTheFirstFileAndItsBatch) {
    RyFile::TDbSqlite db;
    Open(db, "one.db");
    db.BeginUpdate();
    db.Execute("INSERT INTO TKEYS VALUES('A', 1)");
    // Connecting again ends the batch of the first file by rolling it back, so its uncommitted row
    // never reaches one.db.
    Open(db, "two.db");
    EXPECT_FALSE(db.IsUpdating());
    EXPECT_EQ(db.FileName(), PathOf("two.db"));
    TPeer peer(PathOf("one.db"));
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TKEYS"), "integer:0");
    db.Disconnect();
    EXPECT_FALSE(db.IsConnected());
    EXPECT_EQ(db.FileName(), "");
}

TEST_F(DbSqlite, UnicodeFunctionsAreRegisteredOnEveryConnection) {
    RyFile::TDbSqlite created;
    Open(created);
    RyFile::TDbSqlite second;
    second.Connect(PathOf("data.db"), false);
    for (RyFile::TDbSqlite* db : {&created, &second}) {
        // SQLite's built-in LIKE and NOCASE fold case only for ASCII, so these accented
        // comparisons come out as 1 only with the connection's own functions, on the creating
        // connection and on one opened later alike.
        EXPECT_EQ(db->ExecuteSingleResultQuery(QString::fromUtf8("SELECT 'ÉCOLE' LIKE 'ecole'"), {}), "1");
        EXPECT_EQ(db->ExecuteSingleResultQuery(QString::fromUtf8("SELECT 'Été' = 'éTÉ' COLLATE NOCASE"), {}),
                  "1");
    }
}

TEST_F(DbSqlite, BatchBeginsWithItsFirstStatementAndCommitsOnlyThen) {
    RyFile::TDbSqlite db;
    Open(db);
    TPeer peer(PathOf("data.db"));
    // Only this connection's statements are recorded, not the peer's.
    Trace.Only = &db;
    Trace.Take();
    Random.Script = {16384}; // the middle of 0..99999

    EXPECT_TRUE(db.BeginUpdate());
    // A second BeginUpdate returns false and leaves the batch with the transaction name it already
    // has.
    EXPECT_FALSE(db.BeginUpdate()); // the name stays
    EXPECT_TRUE(db.IsUpdating());
    // BeginUpdate alone takes no lock, so another connection can still write.
    EXPECT_EQ(peer.Exec("INSERT INTO TKEYS VALUES('PEER', 1)"), SQLITE_OK)
        << "no transaction holds the file yet";

    // The first statement of the batch sends BEGIN IMMEDIATE before itself; until EndUpdate the
    // peer cannot see the row.
    db.Execute("INSERT INTO TKEYS VALUES('MINE', 1)");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TKEYS WHERE CNAME='MINE'"), "integer:0");
    db.EndUpdate();
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TKEYS WHERE CNAME='MINE'"), "integer:1");
    EXPECT_FALSE(db.IsUpdating());
    EXPECT_EQ(Trace.Take(),
              QStringList({"BEGIN IMMEDIATE TRANSACTION TR50000", "INSERT INTO TKEYS VALUES('MINE', 1)",
                           "COMMIT TRANSACTION TR50000"}));

    // A batch that runs no statement sends nothing.
    db.BeginUpdate();
    // Neither ending sends anything for a batch that never began a transaction.
    db.EndUpdate();
    db.BeginUpdate();
    db.CancelUpdate();
    EXPECT_TRUE(Trace.Take().isEmpty());
}

TEST_F(DbSqlite, CancelRollsBackAndTellsTheWatchersOnlyWhenBegun) {
    RyFile::TDbSqlite db;
    Open(db);
    int notified = 0;
    // Counts each notification the connection gives on its ExternUpdateObservable.
    Ry::TNotifyEventObserver observer([&](QObject*) { ++notified; }, &db.ExternUpdateObservable());
    Trace.Only = &db;
    Trace.Take();

    db.BeginUpdate();
    // Nothing was begun: no rollback, no notification.
    db.CancelUpdate();
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(Trace.Take().isEmpty());

    db.BeginUpdate();
    db.Execute("INSERT INTO TKEYS VALUES('A', 1)");
    // A rollback changes what the file holds for this connection's readers, so watchers are told
    // once and the update counters are read again, as the trace's last statement shows.
    db.CancelUpdate();
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(db.IsUpdating());
    EXPECT_EQ(Trace.Take(),
              QStringList({"BEGIN IMMEDIATE TRANSACTION TR0", "INSERT INTO TKEYS VALUES('A', 1)",
                           "ROLLBACK TRANSACTION TR0", "SELECT * FROM TUPDATES"}));
    EXPECT_EQ(db.ExecuteSingleResultQuery("SELECT count(*) FROM TKEYS", {}), "0");
}

// The wait for another program's lock was 80 ms, shorter than one store of a long session.
TEST_F(DbSqlite, LockHeldByAnotherConnectionIsWaitedForAndReportedOnlyWhenHeldThroughTheWait) {
    RyFile::TDbSqlite db;
    Open(db);
    TPeer peer(PathOf("data.db"));
    // An exclusive lock blocks this connection's reads as well as its writes.
    ASSERT_EQ(peer.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    // Sums the scripted sleeps and clears them, so each call measures the waiting of one
    // statement.
    const auto waited = [&] {
        const int total = std::accumulate(BusyTime.Sleeps.begin(), BusyTime.Sleeps.end(), 0);
        BusyTime.Sleeps.clear();
        return total;
    };
    // Drops sleeps made before the lock was taken.
    waited();
    bool lockTimeout = false;
    try {
        db.Execute("INSERT INTO TKEYS VALUES('A', 1)");
    } catch (const RyFile::TLockTimeout& e) {
        lockTimeout = true;
        EXPECT_EQ(
            e.Message(),
            "TDbSqlite [data.db] (Execute) : The database file is locked / INSERT INTO TKEYS VALUES('A', 1)");
    }
    EXPECT_TRUE(lockTimeout);
    // A lock held all the way through is waited for exactly BusyTimeout in total, then thrown as
    // TLockTimeout naming the statement.
    EXPECT_EQ(waited(), RyFile::TDbSqlite::BusyTimeout);
    // A read waits the same time and fails with the same words under its own method name.
    EXPECT_EQ(ErrorOf([&] { db.ExecuteSingleResultQuery("SELECT count(*) FROM TKEYS", {}); }),
              "TDbSqlite [data.db] (ExecuteSingleResultQuery) : The database file is locked / "
              "SELECT count(*) FROM TKEYS");
    EXPECT_EQ(waited(), RyFile::TDbSqlite::BusyTimeout);

    // Released 9 seconds into the wait: the write goes through then.
    BusyTime.OnSleep = [&](int) {
        // Once the scripted clock reaches 9000 ms the peer commits; the autocommit check lets
        // COMMIT run only once.
        if (BusyTime.Now >= 9000 && !sqlite3_get_autocommit(peer.Db))
            peer.Exec("COMMIT");
    };
    // Restarts the scripted time so the 9000 ms count from this statement.
    BusyTime.Now = 0;
    EXPECT_EQ(ErrorOf([&] { db.Execute("INSERT INTO TKEYS VALUES('A', 1)"); }), "");
    // The insert succeeds after at least 9 s of waiting, so the wait allowed reaches past 9 s.
    EXPECT_GE(waited(), 9000);
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TKEYS"), "integer:1");
}

TEST_F(DbSqlite, FailedCommitLeavesTheBatchOpenForItsRollback) {
    RyFile::TDbSqlite db;
    Open(db);
    TPeer peer(PathOf("data.db"));
    db.BeginUpdate();
    db.Execute("INSERT INTO TKEYS VALUES('A', 1)");
    // A reader in the middle of its own transaction keeps the file from being written.
    ASSERT_EQ(peer.Exec("BEGIN"), SQLITE_OK);
    // The read inside the peer's transaction takes the shared lock; BEGIN alone takes none.
    ASSERT_EQ(peer.Value("SELECT count(*) FROM TUPDATES"), "integer:0");
    // COMMIT needs the file to itself, so the peer's shared lock makes it fail as locked.
    EXPECT_EQ(ErrorOf([&] { db.EndUpdate(); }),
              "TDbSqlite [data.db] (Execute) : The database file is locked / COMMIT TRANSACTION TR0");
    // The batch stays open after the failed commit, so the caller can still roll it back.
    EXPECT_TRUE(db.IsUpdating());
    ASSERT_EQ(peer.Exec("COMMIT"), SQLITE_OK);
    db.CancelUpdate();
    EXPECT_FALSE(db.IsUpdating());
    // The rollback after the peer let go leaves no row stored.
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TKEYS"), "integer:0");
}

TEST_F(DbSqlite, FailedBeginIsReportedAndLeavesTheBatchUnbegun) {
    RyFile::TDbSqlite db;
    Open(db);
    // Executed outside any batch, so the batch knows nothing of this open transaction.
    db.Execute("BEGIN"); // a transaction the batch does not know about
    Random.Script = {3}; // "TR9"
    db.BeginUpdate();
    // The batch's own BEGIN fails because a transaction is already open, and is reported under
    // StartTransaction before the statement runs.
    EXPECT_EQ(ErrorOf([&] { db.Execute("SELECT 1"); }),
              "TDbSqlite [data.db] (StartTransaction) : SQL error or missing database / BEGIN IMMEDIATE "
              "TRANSACTION TR9");
    Trace.Take();
    db.CancelUpdate(); // never begun: nothing sent
    EXPECT_TRUE(Trace.Take().isEmpty());
    // Ends the transaction begun by hand above.
    db.Execute("COMMIT");
}

TEST_F(DbSqlite, SingleResultQueryCases) {
    RyFile::TDbSqlite db;
    Open(db);
    db.Execute("CREATE TABLE T (A, B); INSERT INTO T VALUES(1, NULL); INSERT INTO T VALUES(2, 'x')");
    struct Case {
        const char* sql;
        const char* result; // or the error detail
    };
    // A result must be exactly one row of one column: a second row or a second column is an error,
    // a statement with no result columns too, and no row, or no text at all, gives the default.
    const Case cases[] = {
        {"SELECT A FROM T WHERE A = 1", "1"},
        {"SELECT B FROM T WHERE A = 1", ""}, // NULL is empty, not the default
        {"SELECT B FROM T WHERE A = 3", "default"},
        {"SELECT B FROM T WHERE A = 2; DELETE FROM T", "x"}, // the rest of the text is not run
        {"SELECT A FROM T", "error:step > 1 / SELECT A FROM T"},
        {"SELECT A, B FROM T", "error:col != 1 / SELECT A, B FROM T"},
        {"DELETE FROM T WHERE A = 9", "error:col != 1 / DELETE FROM T WHERE A = 9"},
        {"SELEC A FROM T", "error:SQL error or missing database / SELEC A FROM T"},
        {"", "default"},
    };
    for (const Case& c : cases) {
        QString result;
        const QString error = ErrorOf([&] { result = db.ExecuteSingleResultQuery(c.sql, "default"); });
        const QString prefix = "TDbSqlite [data.db] (ExecuteSingleResultQuery) : ";
        // Compares a result or the error's detail with its prefix cut off, so one table holds both
        // outcomes.
        EXPECT_EQ(error.isEmpty() ? result : "error:" + error.mid(prefix.size()), QString::fromUtf8(c.result))
            << c.sql;
        if (!error.isEmpty()) {
            EXPECT_TRUE(error.startsWith(prefix)) << error.toStdString();
        }
    }
    // Still two rows: the DELETE after the semicolon in the case above never ran.
    EXPECT_EQ(db.ExecuteSingleResultQuery("SELECT count(*) FROM T", {}), "2");
    db.Disconnect();
    // A closed connection returns the default instead of throwing.
    EXPECT_EQ(db.ExecuteSingleResultQuery("SELECT 1", "closed"), "closed");
}

TEST_F(DbSqlite, QueryReadsNamesAndRowsAsText) {
    RyFile::TDbSqlite db;
    Open(db);
    db.Execute(
        QString::fromUtf8("CREATE TABLE T (CIDX INTEGER, CNAME TEXT); INSERT INTO T VALUES(1, 'Pau-Arnos'); "
                          "INSERT INTO T VALUES(2, NULL); INSERT INTO T VALUES(3, 'Nürburgring')"));
    RyFile::TDbQuery query;
    db.ExecuteQuery("SELECT CIDX, CNAME, CIDX * 1.5 AS CHALF FROM T ORDER BY CIDX", query);
    ASSERT_EQ(query.ColumnCount(), 3);
    // Columns are counted from 1.
    EXPECT_EQ(query.ColumnName(1), "CIDX");
    EXPECT_EQ(query.ColumnName(3), "CHALF");
    ASSERT_EQ(query.RowCount(), 3);
    // Value takes the column first, then the row, both from 1: column 2 of row 1 is CNAME of CIDX
    // 1.
    EXPECT_EQ(query.Value(2, 1), "Pau-Arnos");
    EXPECT_EQ(query.Value(2, 2), "");
    EXPECT_EQ(query.Value(2, 3), QString::fromUtf8("Nürburgring"));
    // CHALF of row 2 is 2 * 1.5 = 3, read back as the text of a real, "3.0".
    EXPECT_EQ(query.Value(3, 2), "3.0");

    EXPECT_EQ(ErrorOf([&] { db.ExecuteQuery("SELECT * FROM NOWHERE", query); }),
              "TDbSqlite [data.db] (ExecuteQuery) : SQL error or missing database / SELECT * FROM NOWHERE");
    // A failed query leaves the result with no rows and no columns, not what the last good one
    // held.
    EXPECT_EQ(query.RowCount(), 0);
    EXPECT_EQ(query.ColumnCount(), 0);
}

TEST_F(DbSqlite, StatementsWithoutTextOrConnectionAreSkipped) {
    RyFile::TDbSqlite db;
    TDebugCapture debug;
    RyFile::TDbQuery query;
    TMemoryStream stream;

    // Execute is the one helper that writes no debug line, closed or with empty text.
    db.Execute("CREATE TABLE T (A)"); // closed: silently nothing
    db.ExecuteQuery("SELECT 1", query);
    EXPECT_EQ(db.GetBlob("SELECT 1"), nullptr);
    db.SetBlob("SELECT ?", stream);
    Open(db);
    db.Execute("");
    db.ExecuteQuery("", query);
    EXPECT_EQ(db.GetBlob(""), nullptr);
    db.SetBlob("", stream);
    EXPECT_EQ(debug.Lines(),
              QStringList({"TDbSqlite|ExecuteQuery|database not connected - SELECT 1",
                           "TDbSqlite|GetBlob|database not connected - SELECT 1",
                           "TDbSqlite|SetBlob|database not connected - SELECT ?",
                           "TDbSqlite|ExecuteQuery|sql is empty", "TDbSqlite|GetBlob|sql is empty",
                           "TDbSqlite|SetBlob|sql is empty"}));
    EXPECT_EQ(query.RowCount(), 0);
}

TEST_F(DbSqlite, TableNamesAndExistence) {
    RyFile::TDbSqlite db;
    Open(db);
    db.Execute("CREATE TABLE TSESSIONS_V3 (CIDX INTEGER)");
    Ry::TList<UnicodeString> names;
    names.Add("kept");
    // Names are appended after what the list already holds, in sqlite_master order, with the
    // indexes SQLite makes for primary keys; the list is read from 1.
    db.GetTableNames(names);
    QStringList listed;
    for (int i = 1; i <= names.Count(); ++i)
        listed << names[i];
    EXPECT_EQ(listed, QStringList({"kept", "TKEYS", "sqlite_autoindex_TKEYS_1", "TUPDATES",
                                   "sqlite_autoindex_TUPDATES_1", "TSESSIONS_V3"}));

    EXPECT_TRUE(db.TableExists("TSESSIONS_V3"));
    // Matched exactly, so a name in other case is not found.
    EXPECT_FALSE(db.TableExists("tsessions_v3"));
    EXPECT_FALSE(db.TableExists(""));
    EXPECT_FALSE(db.TableExists("TS1_PTS_V2"));
}

TEST_F(DbSqlite, TableNameWithAQuoteIsLookedUpAsText) {
    RyFile::TDbSqlite db;
    Open(db);
    db.Execute("CREATE TABLE \"O'BRIEN\" (A)");
    Trace.Take();
    EXPECT_TRUE(db.TableExists("O'BRIEN"));
    EXPECT_FALSE(db.TableExists("X' OR name LIKE '%"));
    // Single quotes in the name are doubled, so the second text is looked up as a name that does
    // not exist, not as part of the condition.
    EXPECT_EQ(Trace.Take(),
              QStringList({"SELECT name FROM sqlite_master WHERE name='O''BRIEN'",
                           "SELECT name FROM sqlite_master WHERE name='X'' OR name LIKE ''%'"}));
}

TEST_F(DbSqlite, CreateTableWritesTypesAndKeys) {
    RyFile::TDbSqlite db;
    Open(db);
    RyFile::TDbTable test("TEST");
    test.AddColumn("CIDX", RyFile::dtInteger, 0, true);
    test.AddColumn("CNAME", RyFile::dtText, 64, false);
    RyFile::TDbTable all("TALL");
    all.AddColumn("CSECTION", RyFile::dtString, 0, true);
    all.AddColumn("CIDENT", RyFile::dtString, 0, true);
    all.AddColumn("CBIG", RyFile::dtInt64, 0, false);
    all.AddColumn("CDATA", RyFile::dtBlob, 0, false);
    all.AddColumn("CANY", 9, 0, false);
    RyFile::TDbTable bare("TBARE");
    bare.AddColumn("CVALUE", RyFile::dtText, 0, false);
    Trace.Take();
    db.CreateTable(test);
    db.CreateTable(all);
    db.CreateTable(bare);
    // Integer types give INTEGER, text and string types TEXT, blob BLOB, and a type code with no
    // name here gives no type word at all, hence "CANY ,"; a length of 64 is not written; key
    // columns get NOT NULL and one PRIMARY KEY clause in order, and a table without keys gets
    // none.
    EXPECT_EQ(Trace.Take(),
              QStringList({"CREATE TABLE TEST (CIDX INTEGER NOT NULL, CNAME TEXT, PRIMARY KEY(CIDX))",
                           "CREATE TABLE TALL (CSECTION TEXT NOT NULL, CIDENT TEXT NOT NULL, CBIG INTEGER, "
                           "CDATA BLOB, CANY , PRIMARY KEY(CSECTION, CIDENT))",
                           "CREATE TABLE TBARE (CVALUE TEXT)"}));
}

TEST_F(DbSqlite, VacuumRunsOutsideABatchAndFailsInsideOne) {
    RyFile::TDbSqlite db;
    Open(db);
    db.Vacuum();
    db.BeginUpdate();
    db.Execute("INSERT INTO TKEYS VALUES('A', 1)");
    // After the batch has written, its transaction is open and VACUUM cannot run inside it.
    EXPECT_EQ(ErrorOf([&] { db.Vacuum(); }),
              "TDbSqlite [data.db] (Execute) : SQL error or missing database / VACUUM");
    db.CancelUpdate();
}

TEST_F(DbSqlite, BlobsRoundTripAndEmptyOnesReadAsNull) {
    RyFile::TDbSqlite db;
    Open(db);
    db.Execute("CREATE TABLE B (CIDX INTEGER, CDATA BLOB)");
    // The length is given, so the zero byte counts as data and does not end the text.
    const QByteArray bytes("\x00\x01\xfe\xff tail", 9);
    TMemoryStream stream;
    stream.Write(bytes.constData(), bytes.size()); // left at its end: SetBlob rewinds it
    db.SetBlob("INSERT INTO B VALUES(1, ?)", stream);
    TMemoryStream empty;
    // An empty stream is stored, but reads back as null below.
    db.SetBlob("INSERT INTO B VALUES(2, ?)", empty);

    const std::unique_ptr<TMemoryStream> read = db.GetBlob("SELECT CDATA FROM B WHERE CIDX = 1");
    ASSERT_NE(read, nullptr);
    // The read stream starts at its beginning, ready to be read.
    EXPECT_EQ(read->GetPosition(), 0);
    EXPECT_EQ(QByteArray(read->Memory(), static_cast<int>(read->GetSize())), bytes);
    EXPECT_EQ(db.GetBlob("SELECT CDATA FROM B WHERE CIDX = 2"), nullptr);
    // A missing row gives nullptr too, the same as an empty blob.
    EXPECT_EQ(db.GetBlob("SELECT CDATA FROM B WHERE CIDX = 3"), nullptr);

    EXPECT_EQ(
        ErrorOf([&] { db.SetBlob("INSERT INTO NOWHERE VALUES(?)", stream); }),
        "TDbSqlite [data.db] (SetBlob) : SQL error or missing database / INSERT INTO NOWHERE VALUES(?)");
    // SELECT 1 has no parameter, so binding the stream fails with the range error.
    EXPECT_EQ(ErrorOf([&] { db.SetBlob("SELECT 1", stream); }),
              "TDbSqlite [data.db] (SetBlob) : 2nd parameter to sqlite3_bind out of range / SELECT 1");
    EXPECT_EQ(ErrorOf([&] { db.GetBlob("SELECT CDATA FROM NOWHERE"); }),
              "TDbSqlite [data.db] (GetBlob) : SQL error or missing database / SELECT CDATA FROM NOWHERE");
}

TEST_F(DbSqlite, ResultCodesInWords) {
    const char* const texts[] = {"Successful result",
                                 "SQL error or missing database",
                                 "An internal logic error in SQLite",
                                 "Access permission denied",
                                 "Callback routine requested an abort",
                                 "The database file is locked",
                                 "A table in the database is locked",
                                 "A malloc() failed",
                                 "Attempt to write a readonly database",
                                 "Operation terminated by sqlite_interrupt()",
                                 "Some kind of disk I/O error occurred",
                                 "The database disk image is malformed",
                                 "(Internal Only) Table or record not found",
                                 "Insertion failed because database is full",
                                 "Unable to open the database file",
                                 "Database lock protocol error",
                                 "(Internal Only) Database table is empty",
                                 "The database schema changed",
                                 "Too much data for one row of a table",
                                 "Abort due to contraint violation",
                                 "Data type mismatch",
                                 "Library used incorrectly",
                                 "Uses OS features not supported on host",
                                 "Authorization denied",
                                 "Auxiliary database format error",
                                 "2nd parameter to sqlite3_bind out of range",
                                 "File opened that is not a database file"};
    // Codes 0 to 26 each have their own text, in this order.
    for (int code = 0; code <= 26; ++code)
        EXPECT_EQ(RyFile::TDbSqlite::ResultText(code), texts[code]) << code;
    EXPECT_EQ(RyFile::TDbSqlite::ResultText(100), "sqlite_step() has another row ready");
    EXPECT_EQ(RyFile::TDbSqlite::ResultText(101), "sqlite_step() has finished executing");
    // Every other code, negative or above 101, falls to the one text.
    for (int code : {27, 99, 102, -1, 2067})
        EXPECT_EQ(RyFile::TDbSqlite::ResultText(code), "SQL Error N.C") << code;
}

TEST_F(DbSqlite, QueriesAfterAnotherConnectionAddedTablesDoNotFail) {
    RyFile::TDbSqlite db;
    Open(db);
    TPeer peer(PathOf("data.db"));
    RyFile::TDbQuery query;
    TMemoryStream stream;
    const std::function<void()> statements[] = {
        [&] { EXPECT_EQ(db.ExecuteSingleResultQuery("SELECT count(*) FROM TKEYS", {}), "0"); },
        [&] { db.ExecuteQuery("SELECT * FROM TKEYS", query); },
        [&] { db.GetBlob("SELECT CVALUE FROM TKEYS"); },
        [&] { db.SetBlob("UPDATE TKEYS SET CVALUE = ?", stream); },
    };
    int table = 0;
    for (const auto& statement : statements) {
        // A new table before each helper, so each runs after another connection changed the
        // schema; the numbers keep the names from repeating.
        ASSERT_EQ(peer.Exec(QStringLiteral("CREATE TABLE TS%1_PTS_V2 (CIDX INTEGER)").arg(++table)),
                  SQLITE_OK);
        EXPECT_EQ(ErrorOf(statement), "") << table;
    }
}

TEST_F(DbSqlite, WriteProblemNamesWhyNothingCanBeStoredAndLeavesTheFileAsItWas) {
    {
        RyFile::TDbSqlite maker;
        Open(maker);
        // A value that WriteProblem's probe must leave as it is.
        maker.Execute("PRAGMA user_version = 7");
    }
    RyFile::TDbSqlite db;
    Open(db);
    EXPECT_EQ(db.WriteProblem(), "");
    TPeer peer(PathOf("data.db"));
    ASSERT_EQ(peer.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    EXPECT_EQ(db.WriteProblem(), "") << "another program writing says nothing about this one";
    ASSERT_EQ(peer.Exec("COMMIT"), SQLITE_OK);
    {
        TReadOnlyConnections readOnly;
        RyFile::TDbSqlite readOnlyDb;
        Open(readOnlyDb);
        // A connection that cannot write names the reason in SQLite's words.
        EXPECT_EQ(readOnlyDb.WriteProblem(), "Attempt to write a readonly database");
    }
    // The probes changed nothing in the file and left no journal beside it.
    EXPECT_EQ(peer.Value("PRAGMA user_version"), "integer:7");
    EXPECT_FALSE(QFile::exists(PathOf("data.db-journal")));
}

// A statement whose values are bound runs, shows in the trace and fails as the text with its
// values in their quotes: what the statement trace and the messages always showed.
TEST_F(DbSqlite, BoundStatementIsTracedAndFailsAsItsExpandedText) {
    RyFile::TDbSqlite db;
    Open(db);
    db.Execute("CREATE TABLE T (CIDX INTEGER NOT NULL, A TEXT, B INTEGER, PRIMARY KEY(CIDX))");
    Trace.Only = &db;
    Trace.Take();
    RyFile::TDbStatementValues values;
    const auto insert = [&](std::int64_t key, const QString& a, std::int64_t b) {
        // Cleared before each row, then filled in the order of the question marks.
        values.Clear();
        values.AddNumber(key);
        values.AddText(a);
        values.AddNumber(b);
        db.ExecuteBound("INSERT INTO T VALUES (?,?,?)", values);
    };
    insert(12, "Bay's End", -4);
    insert(13, QString::fromUtf8("Nürburgring ?"), 7);
    // The trace shows the text with each value put in quotes, inner quotes doubled as in Bay''s
    // End; a question mark inside a value stays as it is.
    EXPECT_EQ(Trace.Take(),
              QStringList({"INSERT INTO T VALUES ('12','Bay''s End','-4')",
                           QString::fromUtf8("INSERT INTO T VALUES ('13','Nürburgring ?','7')")}));
    TPeer peer(PathOf("data.db"));
    // The quotes are only in the shown text: the numbers are stored as integers.
    EXPECT_EQ(
        peer.Value("SELECT group_concat(typeof(CIDX) || typeof(A) || typeof(B) || ':' || A || B) FROM T"),
        QString::fromUtf8("text:integertextinteger:Bay's End-4,integertextinteger:Nürburgring ?7"));
    // Key 12 is taken, so the insert fails, and the message shows the expanded text with its
    // values.
    EXPECT_EQ(ErrorOf([&] { insert(12, "again", 0); }),
              "TDbSqlite [data.db] (Execute) : Abort due to contraint violation / INSERT INTO T VALUES "
              "('12','again','0')");
    values.Clear();
    // No values bound and an unknown table: the statement cannot compile, so the message shows the
    // raw text.
    EXPECT_EQ(ErrorOf([&] { db.ExecuteBound("INSERT INTO NONE VALUES (?)", values); }),
              "TDbSqlite [data.db] (Execute) : SQL error or missing database / INSERT INTO NONE VALUES (?)");
    // More shapes than are kept: the statements are compiled again, and still run.
    db.BeginUpdate();
    // Each shape is a different text, two more than are kept; with the two rows above the table
    // ends with CachedStatements + 4 rows.
    for (int shape = 0; shape < static_cast<int>(RyFile::TDbSqlite::CachedStatements) + 2; ++shape) {
        values.Clear();
        values.AddNumber(100 + shape);
        db.ExecuteBound("INSERT INTO T (CIDX, B) VALUES (?, " + std::to_string(shape) + ")", values);
    }
    db.EndUpdate();
    EXPECT_EQ(peer.Value("SELECT count(*) FROM T"),
              QStringLiteral("integer:%1").arg(RyFile::TDbSqlite::CachedStatements + 4));
    db.Disconnect(); // every kept statement finalized: the file closes
    EXPECT_FALSE(db.IsConnected());
}

// A program storing session after session into a file of a thousand sessions adds tables faster
// than SQLite compiled a statement of another program's start again: after its fiftieth
// recompile the statement failed with "The database schema changed", and the program did not
// start.
TEST_F(DbSqlite, StatementWhoseEveryRecompileMeetsAnotherSchemaChangeRunsOnceTheSchemaIsHeld) {
    RyFile::TDbSqlite db;
    Open(db);
    db.Execute("INSERT INTO TKEYS VALUES('A', 1)");
    // Auto extensions reach only connections opened afterwards, so the connection is opened again
    // after the changer exists.
    TSchemaChanger changer(PathOf("data.db"));
    db.Disconnect();
    Open(db);
    RyFile::TDbQuery query;
    int rows = 0;
    TMemoryStream stream;
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"single result",
         [&] { EXPECT_EQ(db.ExecuteSingleResultQuery("SELECT count(*) FROM TKEYS", {}), "1"); }},
        {"query", [&] { db.ExecuteQuery("SELECT * FROM TKEYS", query); }},
        {"rows",
         [&] { db.VisitRows("SELECT * FROM TKEYS", [&](const std::vector<RyFile::TDbCell>&) { ++rows; }); }},
        {"blob", [&] { db.GetBlob("SELECT CNAME FROM TKEYS"); }},
        {"write", [&] { db.Execute("UPDATE TKEYS SET CVALUE = CVALUE + 1"); }},
        {"blob write", [&] { db.SetBlob("UPDATE TKEYS SET CNAME = ?", stream); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = changer.Added;
        // On only around the call, so the peers opened for the checks below, which also carry the
        // authorizer, add nothing.
        changer.On = true;
        EXPECT_EQ(ErrorOf(c.run), "");
        changer.On = false;
        // At least one table was added while the statement was being compiled or run.
        EXPECT_GT(changer.Added, before) << "the schema changed under the statement";
        EXPECT_TRUE(sqlite3_get_autocommit(TPeer(PathOf("data.db")).Db)) << "no transaction left open";
    }
    EXPECT_EQ(query.RowCount(), 1);
    EXPECT_EQ(rows, 1);
    TPeer peer(PathOf("data.db"));
    // CVALUE went from 1 to 2: the write ran once, however often its statement met a changed
    // schema.
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TKEYS"), "integer:2");
    // Succeeds only if no connection still holds a write lock on the file.
    EXPECT_EQ(peer.Exec("BEGIN IMMEDIATE"), SQLITE_OK) << "no lock left behind";
    peer.Exec("ROLLBACK");
}

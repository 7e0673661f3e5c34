/*
 * Tests the key counters and update tracking of a SQLite database connection. NextKey hands out
 * numbers per name from TKEYS. MarkUpdated, UpdateCount and DeleteUpdates keep per-name counts in
 * TUPDATES alongside a cached copy, and a watch timer rereads TUPDATES to announce writes made by
 * other connections. Each test opens a new file through DbFixture, records this connection's
 * statements with Trace and inspects the file through TPeer, a second raw sqlite3 connection. The
 * manual Clock fires the watch ticks and Random fixes their interval and batch names, so every run
 * is deterministic.
 */
#include "file/Db.h"

#include "DbFixture.h"
#include "core/NotifyEventObserver.h"
#include "file/Transaction.h"

namespace {

// Counts the notifications of a database's ExternUpdateObservable.
struct TExternCounter {
    explicit TExternCounter(RyFile::TDb& db)
        : Observer([this](QObject*) { ++Count; }, &db.ExternUpdateObservable()) {}
    int Count = 0;
    // Declared after Count, so Count is already 0 when the observer is built and can start calling
    // back.
    Ry::TNotifyEventObserver Observer;
};

} // namespace

using DbCounters = DbFixture;

// Outside a batch, each NextKey runs in its own immediate transaction. The first call for a name
// inserts 1 and later calls add one, with each name counting on its own. After DeleteKey removes
// the row, the name starts again at 1.
TEST_F(DbCounters, NextKeyCountsFromOneInItsOwnBatch) {
    RyFile::TDbSqlite db;
    Open(db);
    // Only limits the record to this connection, and Take drops the statements Open produced, so
    // the expected list begins at the first NextKey.
    Trace.Only = &db;
    Trace.Take();
    EXPECT_EQ(db.NextKey("TSESSIONS"), 1);
    EXPECT_EQ(db.NextKey("TSESSIONS"), 2);
    EXPECT_EQ(db.NextKey("TSESSIONS_LAPS_V1"), 1);
    EXPECT_EQ(Trace.Take(), QStringList({
                                "BEGIN IMMEDIATE TRANSACTION TR0",
                                "SELECT CVALUE FROM TKEYS WHERE CNAME='TSESSIONS'",
                                "INSERT INTO TKEYS VALUES('TSESSIONS', '1')",
                                "COMMIT TRANSACTION TR0",
                                "BEGIN IMMEDIATE TRANSACTION TR0",
                                "SELECT CVALUE FROM TKEYS WHERE CNAME='TSESSIONS'",
                                "UPDATE TKEYS SET CVALUE = CVALUE + 1 WHERE CNAME='TSESSIONS'",
                                "COMMIT TRANSACTION TR0",
                                "BEGIN IMMEDIATE TRANSACTION TR0",
                                "SELECT CVALUE FROM TKEYS WHERE CNAME='TSESSIONS_LAPS_V1'",
                                "INSERT INTO TKEYS VALUES('TSESSIONS_LAPS_V1', '1')",
                                "COMMIT TRANSACTION TR0",
                            }));
    // Read through the peer, the values show that each counter's transaction was committed to the
    // file.
    TPeer peer(PathOf("data.db"));
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TKEYS WHERE CNAME='TSESSIONS'"), "integer:2");
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TKEYS WHERE CNAME='TSESSIONS_LAPS_V1'"), "integer:1");

    db.DeleteKey("TSESSIONS");
    EXPECT_EQ(Trace.Take(), QStringList({"DELETE FROM TKEYS WHERE CNAME='TSESSIONS'"}));
    EXPECT_EQ(db.NextKey("TSESSIONS"), 1);
}

// Inside an open TTransaction, NextKey starts no batch of its own. Leaving the scope without
// Commit rolls back both raises, and the counters are reread, as the trailing SELECT shows. The
// next key is therefore 2 again, the value that followed the first committed call.
TEST_F(DbCounters, NextKeyJoinsAnOpenBatchAndGoesBackWithIt) {
    RyFile::TDbSqlite db;
    Open(db);
    EXPECT_EQ(db.NextKey("T"), 1);
    Trace.Only = &db;
    Trace.Take();
    {
        RyFile::TTransaction outer(&db);
        outer.Start();
        EXPECT_EQ(db.NextKey("T"), 2);
        EXPECT_EQ(db.NextKey("T"), 3);
    } // left without commit
    EXPECT_EQ(Trace.Take(),
              QStringList({"BEGIN IMMEDIATE TRANSACTION TR0", "SELECT CVALUE FROM TKEYS WHERE CNAME='T'",
                           "UPDATE TKEYS SET CVALUE = CVALUE + 1 WHERE CNAME='T'",
                           "SELECT CVALUE FROM TKEYS WHERE CNAME='T'",
                           "UPDATE TKEYS SET CVALUE = CVALUE + 1 WHERE CNAME='T'", "ROLLBACK TRANSACTION TR0",
                           "SELECT * FROM TUPDATES"}));
    EXPECT_EQ(db.NextKey("T"), 2);
}

// A counter edited to the largest 32-bit key was raised by one in an int (undefined, and a
// negative key in practice); a wish past it was handed out as it stood.
TEST_F(DbCounters, NextKeyStopsAtTheLargestKey) {
    RyFile::TDbSqlite db;
    Open(db);
    TPeer peer(PathOf("data.db"));
    // counter is the stored value as an SQL literal, atLeast the lowest key wished for, key the
    // expected result and stored the row read back afterwards.
    struct Case {
        const char* counter;
        int atLeast;
        int key;
        const char* stored;
    };
    // Traced: 2147483647 stays at 2147483647; 2147483646 plus one reaches it; a wish of 2147483647
    // over a counter of 5 gives 2147483647; a stored 2147483648, beyond a 32-bit int, is replaced
    // by the wish 7.
    for (const Case& c :
         {Case{"2147483647", 1, 2147483647, "integer:2147483647"},
          Case{"2147483646", 1, 2147483647, "integer:2147483647"},
          Case{"5", 2147483647, 2147483647, "integer:2147483647"}, Case{"2147483648", 7, 7, "integer:7"}}) {
        // Labels any failure with the case's counter text.
        SCOPED_TRACE(c.counter);
        ASSERT_EQ(peer.Exec(QStringLiteral("DELETE FROM TKEYS; INSERT INTO TKEYS VALUES ('T', %1)")
                                .arg(QLatin1String(c.counter))),
                  SQLITE_OK);
        EXPECT_EQ(db.NextKey("T", c.atLeast), c.key);
        EXPECT_EQ(peer.Value("SELECT CVALUE FROM TKEYS WHERE CNAME='T'"), c.stored);
    }
}

// Without a connection, NextKey answers 1 and UpdateCount 0. MarkUpdated only raises the cached
// copy, and no statement reaches SQLite.
TEST_F(DbCounters, CountersOnAClosedConnectionRunNothing) {
    RyFile::TDbSqlite db;
    EXPECT_EQ(db.NextKey("T"), 1);
    EXPECT_EQ(db.UpdateCount("T"), 0);
    db.MarkUpdated("T"); // nothing stored, only remembered
    EXPECT_EQ(db.CachedUpdateCount("T"), 1);
    EXPECT_FALSE(db.IsUpdating());
    EXPECT_TRUE(Trace.Take().isEmpty());
}

// MarkUpdated inserts 1 on first use and then adds one, raising the cached copy each time.
// UpdateCount reads the table on every call and gives 0 for an absent row. DeleteUpdates removes
// the row but leaves the cached copy at 2.
TEST_F(DbCounters, MarkUpdatedRaisesTableAndCopyTogether) {
    RyFile::TDbSqlite db;
    Open(db);
    Trace.Only = &db;
    Trace.Take();
    db.MarkUpdated("TSESSIONS_V3");
    db.MarkUpdated("TSESSIONS_V3");
    EXPECT_EQ(db.CachedUpdateCount("TSESSIONS_V3"), 2);
    EXPECT_EQ(db.UpdateCount("TSESSIONS_V3"), 2);
    EXPECT_EQ(db.UpdateCount("TPARAMETERS.COMMON"), 0);
    EXPECT_EQ(db.CachedUpdateCount("TPARAMETERS.COMMON"), 0);
    db.DeleteUpdates("TSESSIONS_V3");
    EXPECT_EQ(db.UpdateCount("TSESSIONS_V3"), 0);
    EXPECT_EQ(db.CachedUpdateCount("TSESSIONS_V3"), 2);
    EXPECT_EQ(Trace.Take(), QStringList({
                                "INSERT INTO TUPDATES VALUES('TSESSIONS_V3', '1')",
                                "UPDATE TUPDATES SET CVALUE = CVALUE + 1 WHERE CNAME='TSESSIONS_V3'",
                                "SELECT CVALUE FROM TUPDATES WHERE CNAME='TSESSIONS_V3'",
                                "SELECT CVALUE FROM TUPDATES WHERE CNAME='TPARAMETERS.COMMON'",
                                "DELETE FROM TUPDATES WHERE CNAME='TSESSIONS_V3'",
                                "SELECT CVALUE FROM TUPDATES WHERE CNAME='TSESSIONS_V3'",
                            }));
}

// Quotes, a semicolon and a comment marker in a name end up doubled inside a string literal. TKEYS
// survives, and the counter is stored under the exact name.
TEST_F(DbCounters, CounterNamesWithQuotesAreStoredAsTextNeverRunAsSql) {
    RyFile::TDbSqlite db;
    Open(db);
    TPeer peer(PathOf("data.db"));
    // A settings section named after a track as the user typed it.
    const QString hostile = "TPARAMETERS.Circuit d'Albi'; DROP TABLE TKEYS; --";
    Trace.Only = &db;
    Trace.Take();

    EXPECT_EQ(db.NextKey(hostile), 1);
    EXPECT_EQ(db.NextKey(hostile), 2);
    db.MarkUpdated(hostile);
    db.MarkUpdated(hostile);
    EXPECT_EQ(db.UpdateCount(hostile), 2);
    EXPECT_EQ(peer.Value("SELECT count(*) FROM sqlite_master WHERE name = 'TKEYS'"), "integer:1");
    EXPECT_EQ(
        peer.Value(
            "SELECT CVALUE FROM TKEYS WHERE CNAME = 'TPARAMETERS.Circuit d''Albi''; DROP TABLE TKEYS; --'"),
        "integer:2");
    EXPECT_TRUE(
        Trace.Take().contains("INSERT INTO TUPDATES VALUES('TPARAMETERS.Circuit d''Albi''; DROP TABLE TKEYS; "
                              "--', '1')"));

    db.DeleteKey(hostile);
    db.DeleteUpdates(hostile);
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TKEYS"), "integer:0");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TUPDATES"), "integer:0");
}

// The peer's row already exists, so MarkUpdated's insert cannot add it; the test expects the
// increment to land inside the same batch. KEPT commits with it, and the row goes from 5 to 6. The
// cached copy counts only this connection's raise, so the next CheckUpdates treats 6 as news.
TEST_F(DbCounters, MarkUpdatedAfterAnotherConnectionMadeTheRowKeepsTheBatch) {
    RyFile::TDbSqlite db;
    Open(db);
    TExternCounter extern_(db);
    TPeer peer(PathOf("data.db"));
    ASSERT_EQ(peer.Exec("INSERT INTO TUPDATES VALUES('TSESSIONS_V3', 5)"), SQLITE_OK); // not yet seen here

    {
        RyFile::TTransaction transaction(&db);
        transaction.Start();
        db.Execute("INSERT INTO TKEYS VALUES('KEPT', 1)");
        db.MarkUpdated("TSESSIONS_V3");
        transaction.Commit();
    }
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TKEYS WHERE CNAME = 'KEPT'"), "integer:1");
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TUPDATES WHERE CNAME = 'TSESSIONS_V3'"), "integer:6");
    EXPECT_EQ(db.CachedUpdateCount("TSESSIONS_V3"), 1);
    // The other connection's write is still news for this one.
    db.CheckUpdates(nullptr);
    EXPECT_EQ(extern_.Count, 1);
    EXPECT_EQ(db.CachedUpdateCount("TSESSIONS_V3"), 6);
}

// With TUPDATES gone, the insert error reaches the caller as a RyFile::Exception carrying the
// statement, and the cached copy is not raised.
TEST_F(DbCounters, MarkUpdatedPassesOnFailuresOtherThanAnExistingRow) {
    RyFile::TDbSqlite db;
    Open(db);
    db.Execute("DROP TABLE TUPDATES");
    EXPECT_EQ(ErrorOf([&] { db.MarkUpdated("T"); }), "TDbSqlite [data.db] (Execute) : SQL error or missing "
                                                     "database / INSERT INTO TUPDATES VALUES('T', '1')");
    EXPECT_EQ(db.CachedUpdateCount("T"), 0);
}

TEST_F(DbCounters, WatchNoticesOnlyWhatOtherConnectionsWrote) {
    // Interval traced: 10000 base plus 1250 from this draw gives 11250.
    Random.Script = {16384}; // the watch interval's draw: 1250 of 0..2500
    RyFile::TDbSqlite db;
    Open(db);
    ASSERT_NE(db.GetWatchTimer(), nullptr);
    EXPECT_EQ(db.GetWatchTimer()->GetInterval(), 11250);
    TExternCounter extern_(db);
    TPeer peer(PathOf("data.db"));

    // The own write keeps the table and the cached copy both at 1, so the next tick finds nothing
    // to announce.
    db.MarkUpdated("TSESSIONS_V3"); // this connection's own write
    Clock.Advance(11250);
    EXPECT_EQ(extern_.Count, 0);

    // Two writes of another connection between two ticks: one notification.
    ASSERT_EQ(peer.Exec("UPDATE TUPDATES SET CVALUE = CVALUE + 1"), SQLITE_OK);
    ASSERT_EQ(peer.Exec("UPDATE TUPDATES SET CVALUE = CVALUE + 1"), SQLITE_OK);
    // Both peer updates take the row from 1 to 3 before one tick compares, which yields a single
    // notification and a cached copy of 3.
    Clock.Advance(11250);
    EXPECT_EQ(extern_.Count, 1);
    EXPECT_EQ(db.CachedUpdateCount("TSESSIONS_V3"), 3);
    Clock.Advance(11250);
    EXPECT_EQ(extern_.Count, 1);

    // A new counter of another connection, its name padded with blanks.
    ASSERT_EQ(peer.Exec("INSERT INTO TUPDATES VALUES('TPARAMETERS.COMMON  ', 4)"), SQLITE_OK);
    Clock.Advance(11250);
    EXPECT_EQ(extern_.Count, 2);
    EXPECT_EQ(db.CachedUpdateCount("TPARAMETERS.COMMON"), 4);
}

// While BeginUpdate holds a batch, ticks run no statement. After EndUpdate, a tick reads TUPDATES
// and announces the peer's row. After Disconnect the timer keeps running, but its ticks do
// nothing.
TEST_F(DbCounters, WatchReadsNothingInsideABatchOrWhileClosed) {
    RyFile::TDbSqlite db;
    Open(db);
    TExternCounter extern_(db);
    TPeer peer(PathOf("data.db"));
    ASSERT_EQ(peer.Exec("INSERT INTO TUPDATES VALUES('T', 1)"), SQLITE_OK);
    Trace.Only = &db;
    Trace.Take();

    db.BeginUpdate();
    Clock.Advance(10000);
    EXPECT_TRUE(Trace.Take().isEmpty());
    EXPECT_EQ(extern_.Count, 0);
    db.EndUpdate();
    Clock.Advance(10000);
    EXPECT_EQ(Trace.Take(), QStringList({"SELECT * FROM TUPDATES"}));
    EXPECT_EQ(extern_.Count, 1);

    db.Disconnect();
    EXPECT_EQ(Clock.RunningCount(), 1); // the watch stays, idle
    Clock.Advance(10000);
    EXPECT_TRUE(Trace.Take().isEmpty());
}

// CancelUpdate rolls back and rereads the counters before notifying. The observer therefore sees T
// back at 1, NEW is 0 again, and the next tick has nothing new.
TEST_F(DbCounters, RolledBackCounterIsReadBackBeforeTheRollbackIsAnnounced) {
    RyFile::TDbSqlite db;
    Open(db);
    db.MarkUpdated("T");
    TExternCounter extern_(db);
    int seenByObserver = -1;
    Ry::TNotifyEventObserver observer([&](QObject*) { seenByObserver = db.CachedUpdateCount("T"); },
                                      &db.ExternUpdateObservable());
    db.BeginUpdate();
    db.MarkUpdated("T");
    db.MarkUpdated("NEW");
    db.CancelUpdate();
    EXPECT_EQ(extern_.Count, 1); // the rollback itself
    // The raises of the abandoned batch are gone before anyone hears of the rollback.
    EXPECT_EQ(seenByObserver, 1);
    EXPECT_EQ(db.CachedUpdateCount("NEW"), 0);
    Clock.Advance(10000);
    EXPECT_EQ(extern_.Count, 1);
    EXPECT_EQ(db.CachedUpdateCount("T"), 1);
}

// A tick that cannot read TUPDATES leaves the cached copy alone. An exception from an observer is
// caught and logged as "TDb|CheckUpdates|message", and the cached copy still takes the new value
// 7.
TEST_F(DbCounters, WatchStepNeverThrows) {
    RyFile::TDbSqlite db;
    Open(db);
    db.MarkUpdated("T");
    TPeer peer(PathOf("data.db"));

    // An unreadable table: the step ends quietly and the copy stays.
    ASSERT_EQ(peer.Exec("DROP TABLE TUPDATES"), SQLITE_OK);
    EXPECT_NO_THROW(Clock.Advance(10000));
    EXPECT_EQ(db.CachedUpdateCount("T"), 1);

    // A watcher that fails: reported to the debug log, not thrown into the event loop.
    ASSERT_EQ(peer.Exec("CREATE TABLE TUPDATES (CNAME, CVALUE); INSERT INTO TUPDATES VALUES('T', 7)"),
              SQLITE_OK);
    Ry::TNotifyEventObserver failing([](QObject*) { throw RyFile::Exception("refresh failed"); },
                                     &db.ExternUpdateObservable());
    TDebugCapture debug;
    EXPECT_NO_THROW(Clock.Advance(10000));
    EXPECT_EQ(debug.Lines(), QStringList({"TDb|CheckUpdates|refresh failed"}));
    EXPECT_EQ(db.CachedUpdateCount("T"), 7);
}

// Reconnecting reads every counter afresh, finds A at 9 and notifies once. The draw 32767 adds
// 2500 to give 12500, and exactly one watch timer is left running.
TEST_F(DbCounters, ConnectRestartsTheWatchWithAFreshCopy) {
    RyFile::TDbSqlite db;
    Open(db);
    db.MarkUpdated("A");
    {
        TPeer peer(PathOf("data.db"));
        ASSERT_EQ(peer.Exec("UPDATE TUPDATES SET CVALUE = 9"), SQLITE_OK);
    }
    TExternCounter extern_(db);
    Random.Script = {32767}; // the largest draw: 2500 ms more
    db.Connect(PathOf("data.db"), false);
    EXPECT_EQ(extern_.Count, 1); // the first read finds every counter new
    EXPECT_EQ(db.CachedUpdateCount("A"), 9);
    EXPECT_EQ(db.GetWatchTimer()->GetInterval(), 12500);
    EXPECT_EQ(Clock.RunningCount(), 1);
}

/*
 * Tests the read side of a list that mirrors an SQLite table through caches. Opening creates the
 * table once, and the open mode decides how much is queried and kept. A per-table counter in
 * TUPDATES tells the list when another connection wrote. Batches raise that counter once. The
 * fixture provides the connection Db, a statement Trace, a fake Clock that drives the watch, a
 * fake Time that records sleeps, and TPeer, a second connection to the same file that writes
 * behind the list's back. Each test empties the trace just before the step it checks, so only that
 * step's statements are compared.
 */
#include "file/DbList.h"

#include "DbListFixture.h"
#include "core/Numbers.h"
#include "file/DbQuery.h"
#include "file/Transaction.h"

#include <QRegularExpression>
#include <numeric>

using RyFile::TDbList;
using RyFile::TDbListOrder;

namespace {

// The exact statement Open is expected to issue for the session fields. It is compared both with
// the trace and with the sql that sqlite_master keeps, so column order and spacing must match what
// the list generates.
const QString CreateSessions = QStringLiteral(
    "CREATE TABLE TSESSIONS_V3 (CIDX INTEGER NOT NULL, CDATETIME INTEGER, CDRIVER TEXT, CTRACK TEXT, "
    "CLAPS INTEGER, CBESTTIME INTEGER, CGF INTEGER, PRIMARY KEY(CIDX))");

} // namespace

using DbListRead = DbListFixture;

TEST_F(DbListRead, OpenCreatesTheTableWithCidxAndTheStoredColumnsOnce) {
    auto fields = SessionFields();
    // The table statement has no CNAME column, which shows that computed fields are left out of
    // CREATE TABLE.
    fields->AddField(RyFile::ftComputed, "CNAME"); // no column of its own
    TTestList list(QStringLiteral("TSESSIONS_V3"), fields);
    TListWatch watch(list);
    list.Open(&Db, TDbList::dmWholeTable);
    // The table is looked up once outside the transaction and again inside BEGIN IMMEDIATE before
    // CREATE. A second opener that finds the table on the first lookup never starts a transaction.
    EXPECT_EQ(Trace.Take(), QStringList({"SELECT name FROM sqlite_master WHERE name='TSESSIONS_V3'",
                                         "BEGIN IMMEDIATE TRANSACTION TR0",
                                         "SELECT name FROM sqlite_master WHERE name='TSESSIONS_V3'",
                                         CreateSessions, "COMMIT TRANSACTION TR0"}));
    EXPECT_EQ(list.Hooks, QStringList({"OnTableCreated"}));
    // A freshly created table's counter is 0, and Version follows it.
    EXPECT_EQ(list.Version(), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(watch.Order.isEmpty());
    TPeer peer(PathOf("data.db"));
    EXPECT_EQ(peer.Value("SELECT sql FROM sqlite_master WHERE name='TSESSIONS_V3'"),
              "text:" + CreateSessions);

    // A second list on the existing table issues only the lookup and calls no creation hook.
    TTestList again;
    again.Open(&Db, TDbList::dmWholeTable);
    EXPECT_TRUE(again.Hooks.isEmpty());
    EXPECT_EQ(Trace.Take(), QStringList({"SELECT name FROM sqlite_master WHERE name='TSESSIONS_V3'"}));
    EXPECT_EQ(again.Count(), 0); // counter 0: nothing read, nothing counted
}

TEST_F(DbListRead, WholeTableModeLoadsOnceWhenTheCounterMoved) {
    TPeer peer(PathOf("data.db"));
    // The peer writes two rows and sets the table's counter to 5 directly, so the list has
    // something to load when it opens.
    ASSERT_EQ(
        peer.Exec("CREATE TABLE TSESSIONS_LAPS_V1 (CIDX INTEGER NOT NULL, CLAP INTEGER, PRIMARY KEY(CIDX));"
                  "INSERT INTO TSESSIONS_LAPS_V1 VALUES (4, 1), (2, 2);"
                  "INSERT INTO TUPDATES VALUES ('TSESSIONS_LAPS_V1', 5)"),
        SQLITE_OK);
    // The watch's tick passes before any list exists, so no later tick re-reads this table.
    Clock.Advance(10000); // the watch takes the counter over; no list listens yet
    Trace.Take();
    Ry::TPtr<RyFile::TDbListFields> fields(new RyFile::TDbListFields);
    fields->AddField(RyFile::ftInteger, "CLAP");
    TTestList laps(QStringLiteral("TSESSIONS_LAPS_V1"), fields);
    TListWatch watch(laps);
    laps.Open(&Db, TDbList::dmWholeTable);
    EXPECT_EQ(Trace.Take(), QStringList({"SELECT name FROM sqlite_master WHERE name='TSESSIONS_LAPS_V1'",
                                         "SELECT * FROM TSESSIONS_LAPS_V1 ORDER BY CIDX"}));
    // Version is taken from the counter row the peer wrote.
    EXPECT_EQ(laps.Version(), 5);
    // A load first notifies a change and then the extern update.
    EXPECT_EQ(watch.Order, QStringList({"change", "extern"}));
    // Rows come back in CIDX order (2 before 4), because no order was set.
    EXPECT_EQ(Keys(laps), std::vector<int>({2, 4}));
    EXPECT_EQ(laps.GetValueAsInt(4, 1), 1);
    // Field 1 is an integer, so a key the list lacks reads as "0".
    EXPECT_EQ(laps.GetValue(3, 1), "0"); // a key the list does not hold reads as defaults
    EXPECT_EQ(laps.GetValue(2, 0), "2"); // column 0 is the key
    EXPECT_TRUE(Trace.Take().isEmpty());
}

TEST_F(DbListRead, AnotherConnectionsWriteReachesTheListAtTheNextWatchTick) {
    TTestList list;
    // Field 1 is CDATETIME, which is why the reload below orders by CDATETIME DESC.
    list.SetOrder(1, TDbListOrder::soDescending);
    list.Open(&Db, TDbList::dmWholeTable);
    TListWatch watch(list);
    TPeer peer(PathOf("data.db"));
    ASSERT_EQ(peer.Exec("INSERT INTO TSESSIONS_V3 VALUES (1, 100, 'Blue', 'Spa', 3, 0, 1);"
                        "INSERT INTO TSESSIONS_V3 VALUES (2, 200, 'Red', 'Monza', 5, 0, 0);"
                        "INSERT INTO TUPDATES VALUES ('TSESSIONS_V3', 1)"),
              SQLITE_OK);
    Trace.Take();
    // 9999 ms is one short of the watch period, so nothing is read yet. The extra 1 ms reaches it:
    // the watch reads TUPDATES and the list reloads in its own order.
    Clock.Advance(9999);
    EXPECT_EQ(list.Count(), 0);
    Clock.Advance(1);
    EXPECT_EQ(Trace.Take(),
              QStringList({"SELECT * FROM TUPDATES", "SELECT * FROM TSESSIONS_V3 ORDER BY CDATETIME DESC"}));
    EXPECT_EQ(watch.Order, QStringList({"change", "extern"}));
    // Time 200 sorts before 100 in descending order, so the keys come back as 2, 1.
    EXPECT_EQ(Keys(list), std::vector<int>({2, 1}));
    EXPECT_EQ(list.GetValue(1, 2), "Blue");
    // Field 6 (CGF) holds 1 for row 1 and displays as "X".
    EXPECT_EQ(list.GetDisplayValue(1, 6), "X");
    EXPECT_EQ(list.Version(), 1);
}

TEST_F(DbListRead, KeyListIsReadInTheListsOrderOnlyWhenTheCountsAgree) {
    TTestList list;
    list.SetOrder(1, TDbListOrder::soDescending);
    list.Open(&Db, TDbList::dmWholeTable);
    list.Insert(Session("300"), 1);
    list.Insert(Session("500"), 2);
    Trace.Take();
    // Positions start at 1: descending times 500 and 300 give keys 2 and 1, so position 1 is key
    // 2. The key list is queried once and adopted, because its 2 keys match the 2 cached rows.
    EXPECT_EQ(list.CidxAt(1), 2);
    EXPECT_EQ(Trace.Take(), QStringList({"SELECT CIDX FROM TSESSIONS_V3 ORDER BY CDATETIME DESC"}));
    EXPECT_EQ(Keys(list), std::vector<int>({2, 1}));
    EXPECT_TRUE(Trace.Take().isEmpty());

    // A row the list does not know of yet: the counts differ and nothing is adopted. The list
    // keeps the keys of its rows, its own store among them, as it had them.
    list.Insert(Session("400"), 3);
    TPeer peer(PathOf("data.db"));
    // Row 4 is written by the peer only, so the database now holds 4 rows while the list knows 3.
    ASSERT_EQ(peer.Exec("INSERT INTO TSESSIONS_V3 (CIDX, CDATETIME) VALUES (4, 450)"), SQLITE_OK);
    Trace.Take();
    EXPECT_EQ(list.CidxAt(1), 2);
    EXPECT_EQ(list.CidxList().Count(), 3);
    // CidxAt and CidxList each queried the key list again, and each found the counts differing.
    EXPECT_EQ(Trace.Take().count(), 2); // asked again on the next positional read
    // Key 3 was appended by Insert and stays at the end, even though time 400 would sort it before
    // key 1.
    EXPECT_EQ(Keys(list), std::vector<int>({2, 1, 3}));
    // Position 0 is below the first position and answers 0.
    EXPECT_EQ(list.CidxAt(0), 0);
}

TEST_F(DbListRead, ReadsByModeAnswerDefaultsAndQueryAsLittleAsTheModeAllows) {
    TPeer peer(PathOf("data.db"));
    {
        TTestList create;
        create.Open(&Db, TDbList::dmWholeTable);
    }
    // The peer adds row 7 without raising the counter, so no list reloads because of it.
    ASSERT_EQ(peer.Exec("INSERT INTO TSESSIONS_V3 VALUES (7, 100, 'Blue', 'Spa', 3, 0, 1)"), SQLITE_OK);
    Trace.Take();
    struct Case {
        int mode;
        int queriesForKnownRow;   // two reads of row 7
        int queriesForMissingRow; // two reads of row 8
    };
    // Each case counts queries for two reads of an existing and of a missing row: mode 0 asks
    // every time, mode 1 asks once and remembers even a miss, and mode 2 never asks.
    for (const Case& c : {Case{0, 2, 2}, Case{1, 1, 1}, Case{2, 0, 0}}) {
        SCOPED_TRACE(c.mode);
        TTestList list;
        list.Open(&Db, c.mode);
        Trace.Take();
        // Key 0 answers defaults without a query: "0" for the integer field 4 and "" for the text
        // field 2.
        EXPECT_EQ(list.GetValue(0, 4), "0");
        EXPECT_EQ(list.GetValue(0, 2), "");
        EXPECT_TRUE(Trace.Take().isEmpty());
        // Mode 2 read the table when it opened: the counter was 0, so it holds nothing.
        const QString laps = c.mode == 2 ? "0" : "3";
        EXPECT_EQ(list.GetValue(7, 4), laps);
        EXPECT_EQ(list.GetValue(7, 4), laps);
        EXPECT_EQ(Trace.Take().count(), c.queriesForKnownRow);
        EXPECT_EQ(list.GetValue(8, 4), "0");
        EXPECT_EQ(list.GetValue(8, 2), "");
        EXPECT_EQ(Trace.Take().count(), c.queriesForMissingRow);
        // None of these lists holds positional keys, so position 1 answers 0.
        EXPECT_EQ(list.CidxAt(1), 0);
    }
    TTestList rows;
    rows.Open(&Db, TDbList::dmRowsOnDemand);
    Trace.Take();
    rows.GetValue(7, 1);
    // Rows-on-demand fetches the whole row by its key, and the key is quoted as text.
    EXPECT_EQ(Trace.Take(), QStringList({"SELECT * FROM TSESSIONS_V3 WHERE CIDX='7'"}));
    TTestList none;
    none.Open(&Db, TDbList::dmNoCache);
    Trace.Take();
    EXPECT_EQ(none.GetValue(7, 3), "Spa");
    EXPECT_EQ(none.Count(), 0); // counted as 0 by Open: the counter has not moved
    // No-cache fetches only the asked column.
    EXPECT_EQ(Trace.Take(), QStringList({"SELECT CTRACK FROM TSESSIONS_V3 WHERE CIDX='7'"}));
}

TEST_F(DbListRead, ComputedFieldAndRecordTextAndFlagsReadFromTheCache) {
    // TComputedFields makes field 7 a computed join of fields 2 and 3.
    Ry::TPtr<RyFile::TDbListFields> fields(new TComputedFields);
    TTestList list(QStringLiteral("T"), fields);
    list.Open(nullptr, TDbList::dmMemoryOnly);
    const int cidx = list.Insert({{1, "100"}, {2, "Blue"}, {3, "Spa"}, {4, "3"}}, 0);
    EXPECT_EQ(list.GetValue(cidx, 7), "Blue - Spa");
    EXPECT_EQ(list.GetDisplayValue(cidx, 7), "Blue - Spa");
    // The text form lists stored fields 1 to 6, each followed by "|#|". Unset fields 5 and 6 give
    // "0", and the computed field 7 has no place in it.
    EXPECT_EQ(list.RecordToText(cidx), "100|#|Blue|#|Spa|#|3|#|0|#|0|#|");

    struct Case {
        QString stored;
        bool flag;
    };
    // Only the exact text "1" reads as true; "true", "01" and "" are false.
    for (const Case& c : {Case{"1", true}, Case{"true", false}, Case{"01", false}, Case{"", false}}) {
        SCOPED_TRACE(c.stored.toStdString());
        // Field 1 gets a different value in each round.
        const int key = list.Insert({{1, "1" + c.stored}, {6, c.stored}}, 0);
        EXPECT_EQ(list.GetValueAsBool(key, 6), c.flag);
    }
    const int big = list.Insert({{1, "9223372036854775807"}, {4, " 12"}}, 0);
    EXPECT_EQ(list.GetValueAsInt64(big, 1), INT64_MAX);
    // INT64_MAX does not fit an int, so the int read gives 0, while the int64 read gives the
    // value.
    EXPECT_EQ(list.GetValueAsInt(big, 1), 0); // not a 32-bit number
    EXPECT_EQ(list.GetValueAsInt(big, 4), 0); // no blanks around a number
    // The text stays as given even though it does not read as a number.
    EXPECT_EQ(list.GetValue(big, 4), " 12");
}

TEST_F(DbListRead, MemoryOnlyKeepsWhatTheCachesHeldAndCountsOnFromTheLargestKey) {
    TTestList list;
    list.Open(&Db, TDbList::dmWholeTable);
    for (int key : {3, 7, 5})
        list.Insert(Session(QString::number(key * 100)), key);
    // Reopening as memory-only keeps the cached rows, drops the database and unregisters the
    // observer.
    list.Open(&Db, TDbList::dmMemoryOnly);
    EXPECT_EQ(list.Database(), nullptr);
    EXPECT_EQ(Db.ExternUpdateObservable().GetObservers().Count(), 0);
    EXPECT_EQ(Keys(list), std::vector<int>({3, 7, 5}));
    // In memory-only mode Version holds the next key: the largest key 7 plus 1 gives 8, and
    // ExternVersion is one past it.
    EXPECT_EQ(list.Version(), 8);
    EXPECT_EQ(list.ExternVersion(), 9);
    Trace.Take();
    // Key 0 takes 8 and moves Version to 9 without any statement.
    EXPECT_EQ(list.Insert(Session("800"), 0), 8);
    EXPECT_EQ(list.Version(), 9);
    EXPECT_TRUE(Trace.Take().isEmpty());
}

TEST_F(DbListRead, OpenWithoutDatabaseDetachesAndEmptiesTheCaches) {
    TTestList list;
    list.Open(&Db, TDbList::dmWholeTable);
    list.Insert(Session("100", "Blue"), 1);
    EXPECT_EQ(Db.ExternUpdateObservable().GetObservers().Count(), 1);
    EXPECT_EQ(list.FileName(), PathOf("data.db"));
    // Opening without a database unregisters the observer, empties the caches and clears the file
    // name.
    list.Open(nullptr, TDbList::dmNoCache);
    EXPECT_EQ(Db.ExternUpdateObservable().GetObservers().Count(), 0);
    EXPECT_EQ(list.GetValue(1, 2), "");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FileName(), "");
    // ExternVersion stays one past Version, as it does after a memory-only open.
    EXPECT_EQ(list.ExternVersion(), list.Version() + 1);
    // A detached list refuses the insert and returns key 0.
    EXPECT_EQ(list.Insert(Session("200"), 0), 0);
}

// Each try waits the whole busy wait: five of them kept the program from starting five times
// as long.
TEST_F(DbListRead, OpenOnAFileLockedThroughTheBusyWaitPassesTheFailureOnWithoutTryingAgain) {
    TPeer peer(PathOf("data.db"));
    // The peer holds an exclusive lock, so Open's first lookup meets a busy database.
    ASSERT_EQ(peer.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    TTestList list;
    const QString error = ErrorOf([&] { list.Open(&Db, TDbList::dmWholeTable); });
    EXPECT_EQ(error, "TDbSqlite [data.db] (ExecuteSingleResultQuery) : The database file is locked / "
                     "SELECT name FROM sqlite_master WHERE name='TSESSIONS_V3'");
    // The recorded sleeps add up to exactly one BusyTimeout, which shows the failure was not
    // retried.
    EXPECT_EQ(std::accumulate(Time.Sleeps.begin(), Time.Sleeps.end(), 0), RyFile::TDbSqlite::BusyTimeout);
    EXPECT_EQ(Db.ExternUpdateObservable().GetObservers().Count(), 0); // the observer comes last

    // Released while Open waits: it goes through.
    Time.Sleeps.clear();
    // The lock is released during the third sleep, so the waiting lookup goes through after sleeps
    // of 1, 2 and 5.
    Time.OnSleep = [&](int) {
        if (Time.Sleeps.size() == 3)
            peer.Exec("COMMIT");
    };
    list.Open(&Db, TDbList::dmWholeTable);
    EXPECT_EQ(Time.Sleeps, std::vector<int>({1, 2, 5}));
    // The table is created only on this second, successful Open.
    EXPECT_EQ(list.Hooks, QStringList({"OnTableCreated"}));
    EXPECT_EQ(Db.ExternUpdateObservable().GetObservers().Count(), 1);
}

TEST_F(DbListRead, BatchRaisesVersionAndCounterOnceAndNotifiesOnce) {
    TTestList list;
    list.Open(&Db, TDbList::dmWholeTable);
    TListWatch watch(list);
    Trace.Take();
    // Only the outermost BeginUpdate returns true; a nested one returns false.
    EXPECT_TRUE(list.BeginUpdate());
    EXPECT_FALSE(list.BeginUpdate());
    // ExternVersion is taken once when the batch begins.
    EXPECT_EQ(list.ExternVersion(), 1);
    for (int key = 1; key <= 3; ++key)
        list.Insert(Session(QString::number(key)), key);
    EXPECT_EQ(list.ExternVersion(), 1); // read once per batch
    EXPECT_TRUE(watch.Order.isEmpty());
    list.EndUpdate();
    const QStringList statements = Trace.Take();
    // Three inserts share one transaction and write the counter once.
    EXPECT_EQ(statements.filter(QRegularExpression("^(INSERT INTO|UPDATE) TUPDATES")).count(), 1);
    EXPECT_EQ(statements.first(), "BEGIN IMMEDIATE TRANSACTION TR0");
    EXPECT_EQ(statements.last(), "COMMIT TRANSACTION TR0");
    EXPECT_EQ(list.Version(), 1);
    // The connection's cached counter matches the list's Version.
    EXPECT_EQ(Db.CachedUpdateCount("TSESSIONS_V3"), 1);
    EXPECT_EQ(watch.Order, QStringList({"change"}));
    TPeer peer(PathOf("data.db"));
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TUPDATES WHERE CNAME='TSESSIONS_V3'"), "integer:1");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_V3"), "integer:3");

    EXPECT_TRUE(list.BeginUpdate());
    list.EndUpdate();
    // An empty batch issues no statement and sends no notification.
    EXPECT_EQ(watch.Changes(), 1); // a batch without writes notifies nothing
    EXPECT_TRUE(Trace.Take().isEmpty());
    Clock.Advance(10000);
    // On the watch tick the counter equals Version, so no re-read happens.
    EXPECT_EQ(watch.Order, QStringList({"change"})); // the watch finds nothing to re-read
}

TEST_F(DbListRead, CancelledBatchIsDroppedFromTheCachesByTheRollback) {
    TTestList list;
    list.Open(&Db, TDbList::dmWholeTable);
    list.Insert(Session("100"), 1);
    TListWatch watch(list);
    {
        // The transaction is started but never committed, so leaving the scope rolls it back.
        RyFile::TTransaction batch(&list);
        batch.Start();
        list.Insert(Session("200"), 2);
        list.Insert(Session("300"), 3);
    }
    EXPECT_FALSE(list.IsUpdating());
    EXPECT_EQ(Keys(list), std::vector<int>({1}));
    EXPECT_EQ(list.Version(), 1);
    // The rollback makes the list re-read the table, and that re-read gives "change" and "extern".
    EXPECT_EQ(watch.Order, QStringList({"change", "extern"})); // the re-read, not the batch
}

TEST_F(DbListRead, ListWriteInsideARolledBackOuterBatchIsGoneFromTheList) {
    TTestList list;
    list.Open(&Db, TDbList::dmWholeTable);
    list.Insert(Session("100"), 1);
    {
        // The transaction belongs to the database, not to the list, so the list is not in a batch.
        RyFile::TTransaction outer(&Db);
        outer.Start();
        list.Insert(Session("200"), 2); // outside a batch of the list: it raises the counter itself
        EXPECT_EQ(Keys(list), std::vector<int>({1, 2}));
    }
    // Rolling back the outer transaction also drops the list's row 2 from its caches.
    EXPECT_EQ(Keys(list), std::vector<int>({1}));
    EXPECT_EQ(list.GetValue(2, 1), "0");
    // After the rollback, Version agrees with the connection's cached counter.
    EXPECT_EQ(list.Version(), Db.CachedUpdateCount("TSESSIONS_V3"));
    TPeer peer(PathOf("data.db"));
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TUPDATES WHERE CNAME='TSESSIONS_V3'"), "integer:1");
}

TEST_F(DbListRead, CachedValuesComeBackExactlyAsGivenWhetherKeptAsNumbersOrTexts) {
    Ry::TPtr<RyFile::TDbListFields> fields(new RyFile::TDbListFields);
    fields->AddField(RyFile::ftText, "A");
    TTestList list(QStringLiteral("T"), fields);
    list.Open(nullptr, TDbList::dmMemoryOnly);
    // Each value must come back exactly as given, including forms such as "+7", "007" and "-0".
    // The int64 read must agree with TryStrToInt64, which leaves 0 when parsing fails.
    for (const QString value : {"0", "-1", "42", "+7", "007", "-0", " 5", "9223372036854775807",
                                "-9223372036854775808", "9223372036854775808", "1e3", "x"}) {
        SCOPED_TRACE(value.toStdString());
        const int cidx = list.Insert({{1, value}}, 0);
        EXPECT_EQ(list.GetValue(cidx, 1), value);
        std::int64_t expected = 0;
        TryStrToInt64(value, expected);
        EXPECT_EQ(list.GetValueAsInt64(cidx, 1), expected);
    }
}

TEST_F(DbListRead, FailedReloadChangesNothingAndIsRetriedByTheObserver) {
    TTestList list;
    list.Open(&Db, TDbList::dmWholeTable);
    list.Insert(Session("100"), 1);
    TListWatch watch(list);
    TPeer peer(PathOf("data.db"));
    // The table is renamed away while the counter moves to 5, so the tick's reload fails.
    ASSERT_EQ(peer.Exec("ALTER TABLE TSESSIONS_V3 RENAME TO TMOVED;"
                        "UPDATE TUPDATES SET CVALUE = 5 WHERE CNAME='TSESSIONS_V3'"),
              SQLITE_OK);
    Clock.Advance(10000);
    // The failed reload leaves the rows, Version and the watch untouched.
    EXPECT_EQ(Keys(list), std::vector<int>({1}));
    EXPECT_EQ(list.Version(), 1);
    EXPECT_TRUE(watch.Order.isEmpty());

    ASSERT_EQ(peer.Exec("ALTER TABLE TMOVED RENAME TO TSESSIONS_V3;"
                        "INSERT INTO TSESSIONS_V3 (CIDX, CDATETIME) VALUES (2, 200)"),
              SQLITE_OK);
    // After the table is restored, the observer's retry 2000 ms later loads both rows and takes
    // counter 5.
    Clock.Advance(2000); // the observer's first retry
    EXPECT_EQ(Keys(list), std::vector<int>({1, 2}));
    EXPECT_EQ(list.Version(), 5);
    EXPECT_EQ(watch.Order, QStringList({"change", "extern"}));
}

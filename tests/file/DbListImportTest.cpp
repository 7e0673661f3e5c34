/*
 * Tests taking rows over from an older table into a list's table with TDbListImportFromTable,
 * either from the table-creation hook during Open or by calling Import directly. TFailingImport
 * throws at a chosen key to stand for a database failure partway through the rows. TMigratingList
 * runs that import whenever TSESSIONS_V2 exists when its own table is made. A second connection
 * checks the outcome: which tables remain, their TKEYS and TUPDATES entries, the sleeps recorded
 * when an Open fails, and how old columns are matched to the list's fields.
 */
#include "DbListFixture.h"
#include "file/DbListImportFromTable.h"
#include "file/FileException.h"
#include "file/Transaction.h"

using RyFile::TDbList;
using RyFile::TDbListImportFromTable;

namespace {

// An import whose database fails when it reaches the row of a given key.
class TFailingImport : public TDbListImportFromTable {
public:
    // The source is always TSESSIONS_V2 in the list's own database.
    TFailingImport(RyFile::TDbList* target, RyFile::TDb* source, int failingKey)
        : TDbListImportFromTable(target, source, QStringLiteral("TSESSIONS_V2")), FailingKey(failingKey) {}
    // Called for each row with its key. Throwing here fails the import after some rows have
    // already been handled, which the failure tests rely on.
    void BeforeImportRow(int& cidx, RyFile::TDbValueMap&) override {
        if (cidx == FailingKey)
            throw RyFile::Exception(QStringLiteral("disk I/O error"));
    }

private:
    int FailingKey;
};

// A session table whose table-creation hook takes over "TSESSIONS_V2" when it exists, as the
// session tables do; the database fails at the row of FailingKey (0: never).
class TMigratingList : public TTestList {
public:
    // The base call first records "OnTableCreated" in Hooks, which the failure tests count to see
    // how often the table creation ran.
    void OnTableCreated() override {
        TTestList::OnTableCreated();
        if (!Database()->TableExists(QStringLiteral("TSESSIONS_V2")))
            return;
        TFailingImport import(this, Database(), FailingKey);
        import.Import();
    }

    int FailingKey = 0;
};

// The old table has a column the list lacks (COLD) and none for CTRACK. Its key counter of 12 and
// update counter of 3 let the tests check that the counters are removed with it. Each test appends
// its own rows.
const char* const OldSessions =
    "CREATE TABLE TSESSIONS_V2 (CIDX INTEGER NOT NULL, CDATETIME INTEGER, CDRIVER TEXT, "
    "COLD TEXT);"
    "INSERT INTO TKEYS VALUES ('TSESSIONS_V2', 12);"
    "INSERT INTO TUPDATES VALUES ('TSESSIONS_V2', 3);";

} // namespace

using DbListImport = DbListFixture;

// Key 12 is the largest imported, so the insert after the import receives 14. TKEYS and TUPDATES
// lose the old table's rows when it is dropped.
TEST_F(DbListImport, OldTableIsTakenOverWithItsKeysAndDropped) {
    TPeer peer(PathOf("data.db"));
    ASSERT_EQ(peer.Exec(QString::fromLatin1(OldSessions) +
                        "INSERT INTO TSESSIONS_V2 VALUES (9, 200, 'Red', 'x'), (5, 100, 'Blue', 'y'), "
                        "(12, 300, NULL, 'z')"),
              SQLITE_OK);
    TMigratingList list;
    TListWatch watch(list);
    list.Open(&Db, TDbList::dmWholeTable);
    EXPECT_EQ(Keys(list), std::vector<int>({9, 5, 12}));
    EXPECT_EQ(list.GetValue(5, 2), "Blue");
    EXPECT_EQ(list.GetValue(12, 3), "");             // no old column: the default
    // A whole import raises a single change notification and no extern-update one.
    EXPECT_EQ(watch.Order, QStringList({"change"})); // once, for the whole batch
    EXPECT_EQ(list.Version(), 1);
    EXPECT_EQ(peer.Value("SELECT count(*) FROM sqlite_master WHERE name='TSESSIONS_V2'"), "integer:0");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TKEYS WHERE CNAME='TSESSIONS_V2'"), "integer:0");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TUPDATES WHERE CNAME='TSESSIONS_V2'"), "integer:0");
    EXPECT_EQ(peer.Value("SELECT group_concat(CIDX) FROM (SELECT CIDX FROM TSESSIONS_V3 ORDER BY CIDX)"),
              "text:5,9,12");
    // The key counter's synchronisation spends one key past the largest imported one.
    EXPECT_EQ(list.Insert(Session("600"), 0), 14);
    EXPECT_TRUE(Time.Sleeps.empty());
}

// No row of the old table is lost: a row that cannot be taken over stays in it, and so the old
// table stays whole, with its counters; every other row is taken over. The next key is past
// the left row's key too: handed out again, it would name the left row's own tables.
TEST_F(DbListImport, RowsThatCannotBeTakenOverKeepTheOldTableWholeAndTheirKeys) {
    // Each case puts one row that cannot be taken over between keys 5 and 9. The list gets 5 and
    // 9, while the old table keeps all three rows and its counter. nextKey is 12 only when the
    // left row's key is 11, above both taken keys.
    struct Case {
        const char* row;
        const char* why;
        int nextKey;
    };
    const Case cases[] = {
        {"(0, 400, 'Zero', '')", "key 0", 11},
        {"('x', 500, 'Text', '')", "no number for a key", 11},
        {"(NULL, 500, 'Null', '')", "no key", 11},
        {"(7, 0, NULL, NULL)", "only default values", 11},
        {"(11, 0, NULL, NULL)", "only default values, the largest key", 12},
        {"(7, 100, 'Twin', '')", "a unique value another row holds", 11},
        {"(11, 100, 'Twin', '')", "a unique value another row holds, the largest key", 12},
        {"(5, 600, 'Again', '')", "a key taken already", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case drops the new table and clears both counter tables first, so every Open below
        // is a first start that creates the table and migrates.
        TPeer peer(PathOf("data.db"));
        ASSERT_EQ(
            peer.Exec(QStringLiteral("DROP TABLE IF EXISTS TSESSIONS_V3; DELETE FROM TKEYS; DELETE FROM "
                                     "TUPDATES; CREATE TABLE TSESSIONS_V2 (CIDX INTEGER, CDATETIME INTEGER, "
                                     "CDRIVER TEXT, COLD TEXT);"
                                     "INSERT INTO TKEYS VALUES ('TSESSIONS_V2', 12);"
                                     "INSERT INTO TSESSIONS_V2 VALUES (5, 100, 'Blue', 'y'), ") +
                      c.row + ", (9, 200, 'Red', 'x')"),
            SQLITE_OK);
        TMigratingList list;
        list.Open(&Db, TDbList::dmWholeTable);
        EXPECT_EQ(Keys(list), std::vector<int>({5, 9}));
        EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_V2"), "integer:3");
        EXPECT_EQ(peer.Value("SELECT count(*) FROM TKEYS WHERE CNAME='TSESSIONS_V2'"), "integer:1");
        EXPECT_EQ(peer.Value("PRAGMA integrity_check"), "text:ok");
        EXPECT_TRUE(Time.Sleeps.empty());
        EXPECT_EQ(list.Insert(Session("700"), 0), c.nextKey);
        // The old table is dropped so the next case can create it again.
        ASSERT_EQ(peer.Exec("DROP TABLE TSESSIONS_V2"), SQLITE_OK);
    }
}

// While the import fails, Open ends with the database's error. The recorded sleeps and the hook
// count show each try ran the migration again. The new table and its key counter are gone
// afterwards, the old table keeps both rows and its counter, and the list holds nothing.
TEST_F(DbListImport, FailedMigrationKeepsTheOldTableAndMigratesOnceItIsMended) {
    TPeer peer(PathOf("data.db"));
    ASSERT_EQ(peer.Exec(QString::fromLatin1(OldSessions) +
                        "INSERT INTO TSESSIONS_V2 VALUES (5, 100, 'Blue', ''), (9, 200, 'Red', '')"),
              SQLITE_OK);
    TMigratingList list;
    list.FailingKey = 9;
    EXPECT_EQ(ErrorOf([&] { list.Open(&Db, TDbList::dmWholeTable); }), "disk I/O error");
    EXPECT_EQ(Time.Sleeps, std::vector<int>({80, 80, 80, 80, 80}));
    EXPECT_EQ(list.Hooks.count("OnTableCreated"), 5); // every try migrates again
    EXPECT_EQ(peer.Value("SELECT count(*) FROM sqlite_master WHERE name='TSESSIONS_V3'"), "integer:0");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_V2"), "integer:2");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TKEYS WHERE CNAME='TSESSIONS_V2'"), "integer:1");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TKEYS WHERE CNAME='TSESSIONS_V3'"), "integer:0");
    EXPECT_EQ(Keys(list), std::vector<int>());

    // The next start, the database mended.
    TMigratingList next;
    // Without a failing key, a later Open on the same database migrates both rows and drops the
    // old table.
    next.Open(&Db, TDbList::dmWholeTable);
    EXPECT_EQ(Keys(next), std::vector<int>({5, 9}));
    EXPECT_EQ(peer.Value("SELECT count(*) FROM sqlite_master WHERE name='TSESSIONS_V2'"), "integer:0");
}

// Inside a transaction the caller has started, the failure reaches the caller at once. No sleep is
// recorded and the hook runs once, and after the outer transaction ends the old table is whole
// with no new table.
TEST_F(DbListImport, FailedMigrationInsideAnOpenBatchGoesToTheCallerAtOnce) {
    TPeer peer(PathOf("data.db"));
    ASSERT_EQ(peer.Exec(QString::fromLatin1(OldSessions) +
                        "INSERT INTO TSESSIONS_V2 VALUES (5, 100, 'Blue', ''), (9, 200, 'Red', '')"),
              SQLITE_OK);
    TMigratingList list;
    list.FailingKey = 9;
    {
        RyFile::TTransaction outer(&Db);
        outer.Start();
        EXPECT_NE(ErrorOf([&] { list.Open(&Db, TDbList::dmWholeTable); }), "");
    }
    EXPECT_TRUE(Time.Sleeps.empty());
    EXPECT_EQ(list.Hooks.count("OnTableCreated"), 1);
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_V2"), "integer:2");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM sqlite_master WHERE name='TSESSIONS_V3'"), "integer:0");
}

// Columns match field names exactly: "cdriver" in lower case is not taken, X reaches CDRIVER only
// through MapColumn, and CGONE has no field and is dropped.
TEST_F(DbListImport, ColumnsMatchByExactNameUnlessMapped) {
    TPeer peer(PathOf("data.db"));
    ASSERT_EQ(peer.Exec("CREATE TABLE TOLD (CIDX INTEGER, cdriver TEXT, X TEXT, CTRACK TEXT, CGONE TEXT);"
                        "INSERT INTO TOLD VALUES (3, 'lower', 'mapped', 'Spa', 'dropped')"),
              SQLITE_OK);
    TTestList list;
    list.Open(&Db, TDbList::dmWholeTable);
    TDbListImportFromTable import(&list, &Db, QStringLiteral("TOLD"));
    import.MapColumn(QStringLiteral("X"), QStringLiteral("CDRIVER"));
    EXPECT_EQ(import.SourceColumn("CDRIVER"), "X");
    EXPECT_EQ(import.SourceColumn("CTRACK"), "CTRACK");
    import.Import();
    // CDATETIME had no source column, so it holds 0. The other unsent fields show their defaults
    // too.
    EXPECT_EQ(list.RecordToText(3), "0|#|mapped|#|Spa|#|0|#|0|#|0|#|");
    // The first import dropped TOLD, so a second one fails on its SELECT.
    EXPECT_TRUE(ErrorOf([&] { import.Import(); }).endsWith("SELECT * FROM TOLD")); // the old table is gone

    TDbListImportFromTable itself(&list, &Db, QStringLiteral("TSESSIONS_V3"));
    Trace.Take();
    // Importing from the list's own table sends no statement at all.
    itself.Import();
    EXPECT_TRUE(Trace.Take().isEmpty());
}

// An empty old table raises no notification. It still sets the list's key counter to 1 and is
// dropped.
TEST_F(DbListImport, EmptyOldTableSpendsOneKeyAndIsDropped) {
    TPeer peer(PathOf("data.db"));
    ASSERT_EQ(peer.Exec("CREATE TABLE TEMPTY (CIDX INTEGER, CDRIVER TEXT)"), SQLITE_OK);
    TTestList list;
    list.Open(&Db, TDbList::dmWholeTable);
    TListWatch watch(list);
    TDbListImportFromTable(&list, &Db, QStringLiteral("TEMPTY")).Import();
    EXPECT_TRUE(watch.Order.isEmpty());
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TKEYS WHERE CNAME='TSESSIONS_V3'"), "integer:1");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM sqlite_master WHERE name='TEMPTY'"), "integer:0");
}

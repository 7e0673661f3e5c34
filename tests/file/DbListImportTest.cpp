#include "DbListFixture.h"
#include "file/DbListImportFromTable.h"
#include "file/Transaction.h"

using RyFile::TDbList;
using RyFile::TDbListImportFromTable;

namespace {

// A session table whose table-creation hook takes over "TSESSIONS_V2" when it exists, as the
// session tables do.
class TMigratingList : public TTestList {
public:
    void OnTableCreated() override {
        TTestList::OnTableCreated();
        if (!Database()->TableExists(QStringLiteral("TSESSIONS_V2")))
            return;
        TDbListImportFromTable import(this, Database(), QStringLiteral("TSESSIONS_V2"));
        import.Import();
    }
};

const char* const OldSessions =
    "CREATE TABLE TSESSIONS_V2 (CIDX INTEGER NOT NULL, CDATETIME INTEGER, CDRIVER TEXT, "
    "COLD TEXT);"
    "INSERT INTO TKEYS VALUES ('TSESSIONS_V2', 12);"
    "INSERT INTO TUPDATES VALUES ('TSESSIONS_V2', 3);";

} // namespace

using DbListImport = DbListFixture;

TEST_F(DbListImport, OldTableIsTakenOverWithItsKeysAndDropped) {
    TPeer peer(PathOf("data.db"));
    ASSERT_EQ(peer.Exec(QString::fromLatin1(OldSessions) +
                        "INSERT INTO TSESSIONS_V2 VALUES (9, 200, 'Red', 'x'), (5, 100, 'Blue', 'y'), "
                        "(12, 300, NULL, 'z'), (0, 400, 'Zero', ''), ('x', 500, 'Text', '')"),
              SQLITE_OK);
    TMigratingList list;
    TListWatch watch(list);
    list.Open(&Db, TDbList::dmWholeTable);
    EXPECT_EQ(Keys(list), std::vector<int>({9, 5, 12}));
    EXPECT_EQ(list.GetValue(5, 2), "Blue");
    EXPECT_EQ(list.GetValue(12, 3), "");             // no old column: the default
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

TEST_F(DbListImport, FailedMigrationKeepsTheOldTableAndMigratesOnceItIsMended) {
    TPeer peer(PathOf("data.db"));
    ASSERT_EQ(peer.Exec(QString::fromLatin1(OldSessions) +
                        "INSERT INTO TSESSIONS_V2 VALUES (5, 100, 'Blue', ''), (9, 100, 'Red', '')"),
              SQLITE_OK);
    TMigratingList list;
    EXPECT_EQ(
        ErrorOf([&] { list.Open(&Db, TDbList::dmWholeTable); }),
        QString::fromUtf8("Le champ CDATETIME (100) est déjà utilisé. Impossible d'insérer cette fiche."));
    EXPECT_EQ(Time.Sleeps, std::vector<int>({80, 80, 80, 80, 80}));
    EXPECT_EQ(list.Hooks.count("OnTableCreated"), 5); // every try migrates again
    EXPECT_EQ(peer.Value("SELECT count(*) FROM sqlite_master WHERE name='TSESSIONS_V3'"), "integer:0");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_V2"), "integer:2");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TKEYS WHERE CNAME='TSESSIONS_V2'"), "integer:1");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TKEYS WHERE CNAME='TSESSIONS_V3'"), "integer:0");
    EXPECT_EQ(Keys(list), std::vector<int>());

    // The next start, after the duplicate was mended.
    ASSERT_EQ(peer.Exec("UPDATE TSESSIONS_V2 SET CDATETIME=200 WHERE CIDX=9"), SQLITE_OK);
    TMigratingList next;
    next.Open(&Db, TDbList::dmWholeTable);
    EXPECT_EQ(Keys(next), std::vector<int>({5, 9}));
    EXPECT_EQ(peer.Value("SELECT count(*) FROM sqlite_master WHERE name='TSESSIONS_V2'"), "integer:0");
}

TEST_F(DbListImport, FailedMigrationInsideAnOpenBatchGoesToTheCallerAtOnce) {
    TPeer peer(PathOf("data.db"));
    ASSERT_EQ(peer.Exec(QString::fromLatin1(OldSessions) +
                        "INSERT INTO TSESSIONS_V2 VALUES (5, 100, 'Blue', ''), (9, 100, 'Red', '')"),
              SQLITE_OK);
    TMigratingList list;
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
    EXPECT_EQ(list.RecordToText(3), "0|#|mapped|#|Spa|#|0|#|0|#|0|#|");
    EXPECT_TRUE(ErrorOf([&] { import.Import(); }).endsWith("SELECT * FROM TOLD")); // the old table is gone

    TDbListImportFromTable itself(&list, &Db, QStringLiteral("TSESSIONS_V3"));
    Trace.Take();
    itself.Import();
    EXPECT_TRUE(Trace.Take().isEmpty());
}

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

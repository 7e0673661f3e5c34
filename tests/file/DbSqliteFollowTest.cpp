// A database file replaced at its path while a connection holds it open (a backup put back, a
// folder kept in step by another program renaming its copy over the file, the file removed): the
// connection goes on with the file at the path, and nothing is stored into the one that left it.
#include "DbListFixture.h"
#include "MovedDataFile.h"
#include "file/Parameters.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

namespace {

using TFollowed = RyFile::TDbSqlite::TFollowed;

const QString MovedText = QStringLiteral("the file was replaced or removed at its path while this was being "
                                         "stored: nothing of it was stored");
} // namespace

class DbSqliteFollow : public DbListFixture {
protected:
    // A copy of the followed file as it stands, changed by the statements, ready to be renamed
    // over it.
    QString CopyChanged(const QStringList& statements) {
        const QString copy = PathOf(QStringLiteral("copy.db"));
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(PathOf(QStringLiteral("data.db")), copy));
        TPeer peer(copy);
        for (const QString& sql : statements)
            EXPECT_EQ(peer.Exec(sql), SQLITE_OK) << sql.toStdString();
        return copy;
    }

    void RenameOverDataDb(const QString& from) {
        ASSERT_EQ(Platform::ReplaceFile(from, PathOf(QStringLiteral("data.db"))), 0);
    }

    QString AtPath(const QString& sql) { return TPeer(PathOf(QStringLiteral("data.db"))).Value(sql); }
};

// The copy renamed over data.db holds the same counters as the file it replaced but other rows
// and settings: the watch kept reading the old, deleted file, and every write then failed with
// "Attempt to write a readonly database" until the program was restarted.
TEST_F(DbSqliteFollow, ViewsAndSectionsReadTheFileRenamedOverTheirsEvenAtEqualCountersAndWriteThere) {
    TTestList list;
    list.Open(&Db, RyFile::TDbList::dmWholeTable);
    const int first = list.Insert(Session("100", "OLD"), 0);
    RyFile::TParameters section(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    section.SetFile(&Db, RyFile::TParameters::cmOnLoad);
    section.SetValue(QStringLiteral("UNIT"), QStringLiteral("km"));
    ASSERT_EQ(list.GetValue(first, 2), QStringLiteral("OLD"));

    RenameOverDataDb(CopyChanged({QStringLiteral("UPDATE TSESSIONS_V3 SET CDRIVER = 'NEW'"),
                                  QStringLiteral("UPDATE TPARAMETERS SET CVALUE = 'mph'")}));
    TListWatch watch(list);
    // Noticed by the watch alone, no action of the user's needed.
    Clock.Advance(RyFile::TDb::BaseWatchInterval + RyFile::TDb::WatchIntervalSpread);
    EXPECT_EQ(watch.Externs(), 1);
    EXPECT_EQ(list.GetValue(first, 2), QStringLiteral("NEW"));
    EXPECT_EQ(section.ReadValue(QStringLiteral("UNIT"), {}), QStringLiteral("mph"));
    EXPECT_EQ(Db.TakeFollowed(), TFollowed::Replaced);
    EXPECT_EQ(Db.TakeFollowed(), TFollowed::Nothing) << "told once";

    const int second = list.Insert(Session("200", "NEXT"), 0);
    section.SetValue(QStringLiteral("UNIT"), QStringLiteral("m/s"));
    EXPECT_EQ(AtPath(QStringLiteral("SELECT CDRIVER FROM TSESSIONS_V3 WHERE CIDX = %1").arg(second)),
              QStringLiteral("text:NEXT"));
    EXPECT_EQ(AtPath(QStringLiteral("SELECT CVALUE FROM TPARAMETERS WHERE CIDENT = 'UNIT'")),
              QStringLiteral("text:m/s"));
    EXPECT_EQ(list.Count(), 2);
}

// What stands at the path when the next statement runs: a file that is no database is told by
// that statement, and the one put back after it is used; a removed file is made anew when the
// connection may create it, else every statement says it cannot open it until a file returns.
TEST_F(DbSqliteFollow, StatementsGoToWhateverStandsAtThePathAndTellWhatFails) {
    const QString dataDb = PathOf(QStringLiteral("data.db"));
    const QString textFile = PathOf(QStringLiteral("text.db"));
    const QString table = QStringLiteral("CREATE TABLE T (A INTEGER)");
    const QString count = QStringLiteral("SELECT COUNT(*) FROM T");
    ASSERT_EQ(ErrorOf([&] { Db.Execute(table); }), QString());
    const QString healthy = CopyChanged({QStringLiteral("INSERT INTO T VALUES (1), (2)")});

    {
        QFile text(textFile);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        ASSERT_GT(text.write(QByteArray("not a database\n").repeated(1 << 10)), 0);
    }
    RenameOverDataDb(textFile);
    EXPECT_EQ(ErrorOf([&] { Db.ExecuteSingleResultQuery(count, {}); }), MovedDataFile::NotADatabase);
    RenameOverDataDb(healthy);
    EXPECT_EQ(Db.ExecuteSingleResultQuery(count, {}), QStringLiteral("2"));
    EXPECT_EQ(Db.TakeFollowed(), TFollowed::Replaced);

    ASSERT_TRUE(QFile::remove(dataDb));
    Db.Execute(table);
    EXPECT_EQ(AtPath(count), QStringLiteral("integer:0")) << "made anew, with the table";
    EXPECT_EQ(AtPath(QStringLiteral("SELECT COUNT(*) FROM TUPDATES")), QStringLiteral("integer:0"));
    EXPECT_EQ(Db.TakeFollowed(), TFollowed::Created);

    RyFile::TDbSqlite reader;
    reader.ConnectFile(dataDb, false);
    const QString back = CopyChanged({});
    ASSERT_TRUE(QFile::remove(dataDb));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ErrorOf([&] { reader.ExecuteSingleResultQuery(count, {}); }),
                  MovedDataFile::Missing(dataDb));
    EXPECT_FALSE(QFile::exists(dataDb));
    RenameOverDataDb(back);
    EXPECT_EQ(ErrorOf([&] { reader.ExecuteSingleResultQuery(count, {}); }), QString());
}

// A batch under way when another file is renamed over the one it writes: its COMMIT went into
// the deleted file and the batch was told stored; a batch that wrote first after the swap was
// refused as "Attempt to write a readonly database". Either is told as what it is, nothing of it
// reaches either file, no journal of the old file is left beside the new one, and the next
// batch stores into the file at the path.
TEST_F(DbSqliteFollow, BatchUnderWayWhenTheFileIsReplacedFailsWholeAndTheNextOneStoresAtThePath) {
    ASSERT_EQ(ErrorOf([&] { Db.Execute(QStringLiteral("CREATE TABLE T (A INTEGER)")); }), QString());
    struct Case {
        const char* Name;
        bool WrittenBeforeTheSwap;
        const char* Method;
    };
    for (const Case& c : {Case{"written before the swap", true, "EndUpdate"},
                          Case{"begun before the swap, written after it", false, "Execute"}}) {
        SCOPED_TRACE(c.Name);
        const QString replacement = CopyChanged({QStringLiteral("DELETE FROM T")});
        const QString insert = QStringLiteral("INSERT INTO T VALUES (7)");
        ASSERT_TRUE(Db.BeginUpdate());
        if (c.WrittenBeforeTheSwap)
            Db.Execute(insert);
        else
            Db.StartTransaction();
        RenameOverDataDb(replacement);
        const QString error = ErrorOf([&] {
            if (!c.WrittenBeforeTheSwap)
                Db.Execute(insert);
            Db.EndUpdate();
        });
        Db.CancelUpdate();
        EXPECT_TRUE(error.startsWith(QStringLiteral("TDbSqlite [data.db] (%1) : ").arg(c.Method) + MovedText))
            << error.toStdString();
        EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("data.db-journal"))));
        EXPECT_EQ(AtPath(QStringLiteral("SELECT COUNT(*) FROM T")), QStringLiteral("integer:0"));

        ASSERT_TRUE(Db.BeginUpdate());
        Db.Execute(insert);
        Db.EndUpdate();
        EXPECT_EQ(AtPath(QStringLiteral("SELECT COUNT(*) FROM T")), QStringLiteral("integer:1"));
        EXPECT_EQ(Db.TakeFollowed(), TFollowed::Replaced);
    }
}

// A section whose values another program wrote without raising its counter (a file put together
// in the sqlite3 shell) reads 0 for it in either file: the copy renamed over the file left the
// section with the values read from the file that left, since no counter moved.
TEST_F(DbSqliteFollow, ASectionNeitherFileCountsReadsTheFileRenamedOverIt) {
    RyFile::TParameters section(QStringLiteral("TPARAMETERS"), QStringLiteral("Kart"));
    section.SetFile(&Db, RyFile::TParameters::cmOnLoad);
    ASSERT_EQ(TPeer(PathOf(QStringLiteral("data.db")))
                  .Exec(QStringLiteral("INSERT INTO TPARAMETERS VALUES ('Kart', 'ZOOM', '150')")),
              SQLITE_OK);
    ASSERT_EQ(section.ReadValue(QStringLiteral("ZOOM"), {}), QStringLiteral("150"));

    RenameOverDataDb(CopyChanged({QStringLiteral("UPDATE TPARAMETERS SET CVALUE = '90'")}));
    Clock.Advance(RyFile::TDb::BaseWatchInterval + RyFile::TDb::WatchIntervalSpread);
    EXPECT_EQ(Db.TakeFollowed(), TFollowed::Replaced);
    EXPECT_EQ(section.ReadValue(QStringLiteral("ZOOM"), {}), QStringLiteral("90"));
}

// data.db's folder renamed away: the connection let go of its file to open the path, failed with
// "TDbSqlite [] (Connect) : unable to create or open database ...", its name lost; once the
// folder was renamed back it took its own file for "another file" and read everything again.
// Meanwhile each statement and batch says in words where the file was, and its own file is used
// again, unchanged and untold, when it is back.
TEST_F(DbSqliteFollow, FileWhoseFolderWasRenamedAwayIsToldMissingAndUsedAgainAsItWasWhenItIsBack) {
    const QString dataDb = PathOf(QStringLiteral("data.db"));
    const QString folder = Folder.path();
    const QString away = folder + QStringLiteral("_away");
    ASSERT_EQ(ErrorOf([&] { Db.Execute(QStringLiteral("CREATE TABLE T (A INTEGER)")); }), QString());
    TTestList list;
    list.Open(&Db, RyFile::TDbList::dmWholeTable);
    list.Insert(Session("100", "KEPT"), 0);
    const auto folderBack = qScopeGuard([&] { QDir().rename(away, folder); });
    ASSERT_TRUE(QDir().rename(folder, away));

    const QString missing = MovedDataFile::Missing(dataDb);
    try {
        Db.ExecuteSingleResultQuery(QStringLiteral("SELECT COUNT(*) FROM T"), {});
        ADD_FAILURE() << "read from a file away from its path";
    } catch (const RyFile::TFileMoved& e) {
        EXPECT_EQ(e.Kind(), RyFile::TFileMoved::TKind::Missing);
        EXPECT_EQ(e.Message(), missing);
    }
    ASSERT_TRUE(Db.BeginUpdate());
    EXPECT_EQ(ErrorOf([&] { Db.Execute(QStringLiteral("INSERT INTO T VALUES (1)")); }), missing);
    Db.CancelUpdate();
    EXPECT_EQ(ErrorOf([&] { list.Insert(Session("200", "AWAY"), 0); }), missing);
    EXPECT_FALSE(QFile::exists(dataDb)) << "nothing made in a folder of that name";
    EXPECT_TRUE(Db.IsConnected());

    ASSERT_TRUE(QDir().rename(away, folder));
    Db.Execute(QStringLiteral("INSERT INTO T VALUES (2)"));
    EXPECT_EQ(Db.TakeFollowed(), TFollowed::Nothing) << "its own file is no other file";
    EXPECT_EQ(AtPath(QStringLiteral("SELECT GROUP_CONCAT(A) FROM T")), QStringLiteral("text:2"));
    TListWatch watch(list);
    Clock.Advance(RyFile::TDb::BaseWatchInterval + RyFile::TDb::WatchIntervalSpread);
    EXPECT_EQ(watch.Externs(), 0) << "nothing to read again";
    EXPECT_EQ(list.Count(), 1);
    list.Insert(Session("300", "BACK"), 0);
    EXPECT_EQ(AtPath(QStringLiteral("SELECT GROUP_CONCAT(CDRIVER) FROM TSESSIONS_V3")),
              QStringLiteral("text:KEPT,BACK"));
}

// data.db removed, and its section's next read, write or delete the first statement to meet the
// path: the connection made the file anew there, but the statement went to a table the new file
// lacked, "SQL error or missing database / SELECT CIDENT FROM TPARAMETERS ...", until a change
// watch's step made it. Each goes into the new file, its table made first.
TEST_F(DbSqliteFollow, SectionsFirstStatementAfterTheFileWasRemovedGoesIntoTheNewFileWithItsTable) {
    struct Case {
        const char* Name;
        std::function<void(RyFile::TParameters&)> Act;
        const char* Stored;
    };
    const Case cases[] = {
        {"the list of idents",
         [](RyFile::TParameters& s) {
             Ry::TList<UnicodeString> idents;
             s.GetParamList(idents);
             EXPECT_EQ(idents.Count(), 0);
         },
         "null:"},
        {"a value not read before",
         [](RyFile::TParameters& s) {
             EXPECT_EQ(s.ReadValue(QStringLiteral("NEW"), QStringLiteral("none")), "none");
         },
         "null:"},
        {"a value written",
         [](RyFile::TParameters& s) { s.SetValue(QStringLiteral("UNIT"), QStringLiteral("mph")); },
         "text:UNIT"},
        {"a value deleted", [](RyFile::TParameters& s) { s.Delete(QStringLiteral("UNIT")); }, "null:"},
    };
    const QString dataDb = PathOf(QStringLiteral("data.db"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each on a connection of its own that has followed nothing yet.
        Db.Disconnect();
        ASSERT_TRUE(QFile::remove(dataDb));
        Open(Db);
        RyFile::TParameters section(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
        section.SetFile(&Db, RyFile::TParameters::cmOnLoad);
        section.SetValue(QStringLiteral("UNIT"), QStringLiteral("km"));
        ASSERT_TRUE(QFile::remove(dataDb));
        EXPECT_EQ(ErrorOf([&] { c.Act(section); }), QString());
        EXPECT_EQ(Db.TakeFollowed(), TFollowed::Created);
        EXPECT_EQ(AtPath(QStringLiteral("SELECT GROUP_CONCAT(CIDENT) FROM TPARAMETERS")),
                  QString::fromLatin1(c.Stored));
    }
}

#include "file/DbSqliteOpening.h"

#include "DbFixture.h"
#include "OpenCounter.h"
#include "file/SqliteOpen.h"

#include <QFile>
#include <sqlite3.h>

namespace {

class DbSqliteOpening : public DbFixture {
protected:
    // A file with its counter tables, as a program left it.
    QString Existing(const QString& name = QStringLiteral("data.db")) {
        RyFile::TDbSqlite db;
        Open(db, name);
        db.Disconnect();
        Trace.Take();
        return PathOf(name);
    }

    // The opening's thread reads the file in real time: a wait for its lock is a real wait.
    TSeamScope<Platform::TSleeper> RealSleep{Platform::SetSleeper, nullptr};
    TSeamScope<Platform::TTickSource> RealTick{Platform::SetTickSource, nullptr};
};

} // namespace

TEST_F(DbSqliteOpening, ConnectionOpenedAheadIsTakenOverAndSetUpAsAnyOther) {
    const QString path = Existing();
    TOpenCounter counter;
    RyFile::TDbSqliteOpening opening(path);
    RyFile::TDbSqlite db;
    db.ConnectOpened(opening, false);
    ASSERT_TRUE(db.IsConnected());
    EXPECT_EQ(TOpenCounter::Opened, 1);
    EXPECT_EQ(db.FileName(), path);
    EXPECT_EQ(Trace.Take(), QStringList({"PRAGMA synchronous = FULL;", "SELECT * FROM TUPDATES"}));
    EXPECT_EQ(db.ExecuteSingleResultQuery("PRAGMA synchronous", {}), "2");
    EXPECT_EQ(opening.Take(), nullptr); // taken once
}

TEST_F(DbSqliteOpening, MissingFileIsLeftToTheConnectionWhichMakesItWithItsCounterTables) {
    TOpenCounter counter;
    RyFile::TDbSqliteOpening opening(PathOf("data.db"));
    EXPECT_EQ(opening.Take(), nullptr);
    EXPECT_EQ(TOpenCounter::Opened, 0);
    EXPECT_FALSE(QFile::exists(PathOf("data.db")));

    RyFile::TDbSqlite db;
    db.ConnectOpened(opening, true);
    ASSERT_TRUE(db.IsConnected());
    EXPECT_TRUE(db.TableExists("TKEYS"));
    EXPECT_TRUE(db.TableExists("TUPDATES"));
}

// A file that goes away between the check and the thread's open is never made by the thread:
// the connection makes it, with its counter tables.
TEST_F(DbSqliteOpening, OpenedAheadNeverCreatesAFile) {
    sqlite3* connection = nullptr;
    EXPECT_EQ(RyFile::OpenSqliteConnection(PathOf("gone.db"), false, &connection), SQLITE_CANTOPEN);
    EXPECT_EQ(connection, nullptr);
    EXPECT_FALSE(QFile::exists(PathOf("gone.db")));
}

TEST_F(DbSqliteOpening, FileRemovedAfterTheOpeningIsMadeAfreshWithItsCounterTables) {
    const QString path = Existing();
    RyFile::TDbSqliteOpening opening(path);
    {
        RyFile::TDbSqlite peer;
        peer.ConnectFile(path, false);
        peer.Execute("CREATE TABLE OLD (A)");
    }
    ASSERT_TRUE(QFile::remove(path));
    RyFile::TDbSqlite db;
    db.ConnectOpened(opening, true);
    ASSERT_TRUE(db.IsConnected());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(db.TableExists("TUPDATES"));
    EXPECT_FALSE(db.TableExists("OLD"));
}

// The thread gives up on it; the connection then opens the file itself, as without an opening.
TEST_F(DbSqliteOpening, FileThatIsNoDatabaseFaresAsWithAPlainConnect) {
    QFile text(PathOf("notes.db"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    const QByteArray bytes(4096, 'x');
    text.write(bytes);
    text.close();
    const auto outcome = [&](const std::function<void(RyFile::TDbSqlite&)>& connect) {
        RyFile::TDbSqlite db;
        const QString connectError = ErrorOf([&] { connect(db); });
        const QString readError =
            ErrorOf([&] { db.ExecuteSingleResultQuery("SELECT count(*) FROM sqlite_master", {}); });
        return QStringList{connectError, db.IsConnected() ? "connected" : "closed", readError};
    };
    const QStringList plain =
        outcome([&](RyFile::TDbSqlite& db) { db.ConnectFile(PathOf("notes.db"), true); });
    EXPECT_FALSE(plain.join("").isEmpty());
    RyFile::TDbSqliteOpening opening(PathOf("notes.db"));
    EXPECT_EQ(outcome([&](RyFile::TDbSqlite& db) { db.ConnectOpened(opening, true); }), plain);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), bytes);
}

// Under the leak checker: a connection opened ahead and never taken is closed.
TEST_F(DbSqliteOpening, OpeningNeverTakenClosesItsConnection) {
    const QString path = Existing();
    { RyFile::TDbSqliteOpening opening(path); }
    // Nothing holds the file: a write lock is had at once.
    TPeer peer(path);
    EXPECT_EQ(peer.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    EXPECT_EQ(peer.Exec("COMMIT"), SQLITE_OK);
}

#include "SessionStoreFixture.h"

using Data::TDbSessions;

namespace {

// A "data.db" made by an older program: the counter tables and whatever the case adds, with
// no "TSESSIONS_V3" yet.
class SessionMigration : public DbFixture {
protected:
    void SetUp() override {
        RyFile::TDbSqlite maker;
        Open(maker);
        maker.Disconnect();
        Peer = std::make_unique<TPeer>(PathOf("data.db"));
    }

    std::unique_ptr<TPeer> Peer;
    TManualTime Time;
};

const char* const SessionsV2 =
    "CREATE TABLE TSESSIONS_V2 (CIDX INTEGER NOT NULL, CDATETIME INTEGER, CDRIVER TEXT, CTRACK TEXT, "
    "CBESTTIME INTEGER, CLAPS INTEGER, PRIMARY KEY(CIDX));"
    "INSERT INTO TSESSIONS_V2 VALUES (3, 300, 'Ann', 'Nord', 61000, 4), (7, 700, 'Bob', 'Sud', 0, 2);"
    "INSERT INTO TKEYS VALUES ('TSESSIONS', 7);"
    "INSERT INTO TUPDATES VALUES ('TSESSIONS_V2', 5);";

const char* const SessionsV1 =
    "CREATE TABLE TSESSIONS_V1 (CIDX INTEGER NOT NULL, CDATETIME INTEGER, CDRIVER TEXT, PRIMARY KEY(CIDX));"
    "INSERT INTO TSESSIONS_V1 VALUES (1, 100, 'Old');";

} // namespace

TEST_F(SessionMigration, SessionsV2BecomesV3WithItsKeysAndV1BesideItStays) {
    ASSERT_EQ(Peer->Exec(QString::fromLatin1(SessionsV2) + SessionsV1), SQLITE_OK);
    RyFile::TDbSqlite db;
    Open(db);
    TDbSessions sessions;
    sessions.Open(&db, RyFile::TDbList::dmWholeTable);

    EXPECT_EQ(Peer->Value("SELECT count(*) FROM sqlite_master WHERE name='TSESSIONS_V2'"), "integer:0");
    EXPECT_EQ(
        Peer->Value(
            "SELECT group_concat(CIDX || ':' || CDATETIME || ':' || CDRIVER || ':' || CTRACK || ':' "
            "|| CBESTTIME || ':' || CLAPS || ':' || CES) FROM (SELECT * FROM TSESSIONS_V3 ORDER BY CIDX)"),
        "text:3:300:Ann:Nord:61000:4:0,7:700:Bob:Sud:0:2:0");
    EXPECT_EQ(Peer->Value("SELECT group_concat(CIDX || CDRIVER) FROM TSESSIONS_V1"), "text:1Old");
    EXPECT_EQ(Peer->Value("SELECT count(*) FROM TUPDATES WHERE CNAME='TSESSIONS_V2'"), "integer:0");
    // Newest first.
    ASSERT_EQ(sessions.CidxList().Count(), 2);
    EXPECT_EQ(sessions.CidxList()[1], 7);
    EXPECT_EQ(sessions.CidxList()[2], 3);

    Data::TSession session;
    session.DateTime = TTimeValue(900);
    Data::TSessionDownload body;
    EXPECT_GE(sessions.InsertSession(session, body), 8);
}

// The old table was dropped even when rows were not taken over: a session equal to the
// defaults, or under the key 0, was lost with its samples' table.
TEST_F(SessionMigration, RowsNotTakenOverStayInTheOldTableWithTheirTablesAndNoRowIsLost) {
    ASSERT_EQ(
        Peer->Exec(QString::fromLatin1(SessionsV2) +
                   "INSERT INTO TSESSIONS_V2 VALUES (4, 0, '', '', 0, 0), (0, 500, 'Zed', 'Ouest', 0, 1);"
                   "CREATE TABLE TS4_REC_V1 (CIDX INTEGER NOT NULL, CLAT INTEGER, PRIMARY KEY(CIDX));"
                   "INSERT INTO TS4_REC_V1 VALUES (1, 48512345);"),
        SQLITE_OK);
    const QString before = Peer->Value("SELECT group_concat(CIDX || ':' || CDATETIME || ':' || CDRIVER) FROM "
                                       "(SELECT * FROM TSESSIONS_V2 ORDER BY CIDX)");
    RyFile::TDbSqlite db;
    Open(db);
    TDbSessions sessions;
    sessions.Open(&db, RyFile::TDbList::dmWholeTable);

    EXPECT_EQ(Peer->Value("SELECT group_concat(CIDX) FROM (SELECT CIDX FROM TSESSIONS_V3 ORDER BY CIDX)"),
              "text:3,7");
    EXPECT_EQ(Peer->Value("SELECT group_concat(CIDX || ':' || CDATETIME || ':' || CDRIVER) FROM "
                          "(SELECT * FROM TSESSIONS_V2 ORDER BY CIDX)"),
              before);
    EXPECT_EQ(before, "text:0:500:Zed,3:300:Ann,4:0:,7:700:Bob");
    EXPECT_EQ(Peer->Value("SELECT CLAT FROM TS4_REC_V1"), "integer:48512345");
    EXPECT_EQ(Peer->Value("PRAGMA integrity_check"), "text:ok");
    // Taken over once: the next start finds the new table and leaves the old one alone.
    TDbSessions again;
    again.Open(&db, RyFile::TDbList::dmWholeTable);
    EXPECT_EQ(again.CidxList().Count(), 2);
    EXPECT_EQ(Peer->Value("SELECT count(*) FROM TSESSIONS_V2"), "integer:4");
    again.Open(nullptr, RyFile::TDbList::dmNoCache);
    sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
}

TEST_F(SessionMigration, SessionsV1IsTakenOverWhenThereIsNoV2) {
    ASSERT_EQ(Peer->Exec(SessionsV1), SQLITE_OK);
    RyFile::TDbSqlite db;
    Open(db);
    TDbSessions sessions;
    sessions.Open(&db, RyFile::TDbList::dmWholeTable);
    EXPECT_EQ(Peer->Value("SELECT count(*) FROM sqlite_master WHERE name='TSESSIONS_V1'"), "integer:0");
    EXPECT_EQ(sessions.GetValue(1, TDbSessions::fDriver), "Old");
    Data::TSession session;
    session.DateTime = TTimeValue(900);
    Data::TSessionDownload body;
    EXPECT_GE(sessions.InsertSession(session, body), 2);
}

TEST_F(SessionMigration, OldTrackPointTableIsTakenOverByTheNewOne) {
    ASSERT_EQ(Peer->Exec("CREATE TABLE TS5_PTS_V1 (CIDX INTEGER NOT NULL, CLAT INTEGER, CLON INTEGER, "
                         "PRIMARY KEY(CIDX));"
                         "INSERT INTO TS5_PTS_V1 VALUES (1, 48512345, 2210000), (11, -1, -1), (25, 7, 8);"),
              SQLITE_OK);
    RyFile::TDbSqlite db;
    Open(db);
    TDbSessions sessions;
    sessions.Open(&db, RyFile::TDbList::dmWholeTable);
    Data::TGpsCoordinate points[11];
    sessions.LoadTrackPoints(5, points);
    EXPECT_EQ(points[0].Latitude, 48512345);
    EXPECT_EQ(points[0].Longitude, 2210000);
    EXPECT_TRUE(points[1].IsEmpty());
    EXPECT_EQ(points[10].Longitude, 8);
    EXPECT_EQ(Peer->Value("SELECT count(*) FROM sqlite_master WHERE name='TS5_PTS_V1'"), "integer:0");
    EXPECT_EQ(
        Peer->Value("SELECT group_concat(CIDX || ':' || CLAT || ':' || CSPD || ':' || CG) FROM TS5_PTS_V2"),
        "text:1:48512345:0:0,11:-1:0:0,25:7:0:0");
    // A load for a key without tables makes its tables, empty.
    Ry::TList<Data::TGpsCoordinate> records;
    sessions.LoadRecords(6, records);
    EXPECT_EQ(records.Count(), 0);
    EXPECT_EQ(Peer->Value("SELECT count(*) FROM sqlite_master WHERE name='TS6_REC_V2'"), "integer:1");
}

// Row 9 of an old session table was left behind, and the key counter stood past the rows taken
// over only: the next session got key 9, and its new tables took over the left row's
// "TS9_PTS_V1" (a key collision: every later store failed) or "TS9_REC_V1" (the old samples
// mixed into the new session, their table dropped).
TEST_F(SessionMigration, StoresAfterAnImportThatLeftARowSucceedAndTheLeftRowKeepsItsTables) {
    struct Case {
        const char* why;
        const char* left; // the old table that keeps row 9, with what the case adds
        const char* table;
        int firstKey;
    };
    const char* const pointsV1 =
        "CREATE TABLE TS9_PTS_V1 (CIDX INTEGER NOT NULL, CLAT INTEGER, CLON INTEGER, PRIMARY KEY(CIDX));"
        "INSERT INTO TS9_PTS_V1 VALUES (1, 48000001, 2000001), (11, 48000011, 2000011), (25, -1, -1);";
    const char* const recordsV1 =
        "CREATE TABLE TS9_REC_V1 (CIDX INTEGER NOT NULL, CLAT INTEGER, CSPD INTEGER, PRIMARY KEY(CIDX));"
        "INSERT INTO TS9_REC_V1 VALUES (1, 47000001, 90000), (2, 47000002, 91000);";
    const Case cases[] = {
        {"the start of row 7 again", "INSERT INTO TSESSIONS_V2 VALUES (9, 700, 'Bob', 'Sud', 0, 2);",
         "TSESSIONS_V2", 10},
        {"only default values", "INSERT INTO TSESSIONS_V2 VALUES (9, 0, '', '', 0, 0);", "TSESSIONS_V2", 10},
        {"a row of TSESSIONS_V1, which stays beside TSESSIONS_V2",
         "CREATE TABLE TSESSIONS_V1 (CIDX INTEGER NOT NULL, CDATETIME INTEGER, PRIMARY KEY(CIDX));"
         "INSERT INTO TSESSIONS_V1 VALUES (9, 900);",
         "TSESSIONS_V1", 9},
    };
    for (const Case& c : cases) {
        for (const bool withPoints : {true, false}) {
            SCOPED_TRACE(std::string(c.why) + (withPoints ? ", track points and samples" : ", samples only"));
            ASSERT_EQ(Peer->Exec("DROP TABLE IF EXISTS TSESSIONS_V3; DROP TABLE IF EXISTS TSESSIONS_V2;"
                                 "DROP TABLE IF EXISTS TSESSIONS_V1; DROP TABLE IF EXISTS TS9_PTS_V1;"
                                 "DROP TABLE IF EXISTS TS9_REC_V1; DELETE FROM TKEYS; DELETE FROM TUPDATES;"),
                      SQLITE_OK);
            for (const char* table : {"TS8", "TS9", "TS10", "TS11"})
                for (const char* kind : {"_PTS_V2", "_REC_V2"})
                    ASSERT_EQ(Peer->Exec(QStringLiteral("DROP TABLE IF EXISTS ") + table + kind), SQLITE_OK);
            ASSERT_EQ(Peer->Exec(QString::fromLatin1(SessionsV2) + c.left + (withPoints ? pointsV1 : "") +
                                 recordsV1),
                      SQLITE_OK);
            // The left row, its track points and its samples.
            const auto leftRow = [&] {
                QStringList all{
                    Peer->Value(QStringLiteral("SELECT count(*) FROM ") + c.table + " WHERE CIDX=9")};
                for (const char* table : {"TS9_PTS_V1", "TS9_REC_V1"})
                    all << Peer->Value(QStringLiteral("SELECT group_concat(CIDX || ':' || CLAT) FROM ") +
                                       table);
                return all;
            };
            const QStringList before = leftRow();
            EXPECT_EQ(before,
                      QStringList({"integer:1", withPoints ? "text:1:48000001,11:48000011,25:-1" : "error:1",
                                   "text:1:47000001,2:47000002"}));

            RyFile::TDbSqlite db;
            Open(db);
            TDbSessions sessions;
            sessions.Open(&db, RyFile::TDbList::dmWholeTable);
            ASSERT_EQ(sessions.CidxList().Count(), 2);
            Synthetic::TCircuit circuit;
            circuit.LapCount = 2;
            circuit.SamplesPerLap = 8;
            for (int store = 0; store < 2; ++store) {
                Data::TSession session = circuit.Session();
                session.DateTime = TTimeValue(5000 + store);
                Data::TSessionDownload body = circuit.Download();
                int key = 0;
                EXPECT_EQ(ErrorOf([&] { key = sessions.InsertSession(session, body); }), "");
                EXPECT_EQ(key, c.firstKey + store);
                // The new session reads back its own samples and track points only.
                Ry::TList<Data::TGpsCoordinate> records;
                sessions.LoadRecords(key, records);
                ASSERT_EQ(records.Count(), body.Records.Count());
                EXPECT_EQ(records.GetRef(1).Latitude, body.Records.GetRef(1).Latitude);
                Data::TGpsCoordinate points[11];
                sessions.LoadTrackPoints(key, points);
                EXPECT_EQ(points[0].Latitude, body.Points[0].Latitude);
            }
            EXPECT_EQ(leftRow(), before);
            EXPECT_EQ(Peer->Value("PRAGMA integrity_check"), "text:ok");
            sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
        }
    }
}

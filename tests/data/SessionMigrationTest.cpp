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

    // The counter tables alone, empty, as a new file has them.
    void StartOver() {
        ASSERT_EQ(Peer->Exec("DELETE FROM TKEYS; DELETE FROM TUPDATES;"), SQLITE_OK);
        const char* const next =
            "SELECT name FROM sqlite_master WHERE type='table' AND name NOT IN ('TKEYS', 'TUPDATES')";
        for (QString table = Peer->Value(next); table != "none"; table = Peer->Value(next))
            ASSERT_EQ(Peer->Exec("DROP TABLE " + table.mid(table.indexOf(u':') + 1)), SQLITE_OK);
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

// Two laps of eight samples: a session small enough to store many times over.
Synthetic::TCircuit TwoShortLaps() {
    Synthetic::TCircuit circuit;
    circuit.LapCount = 2;
    circuit.SamplesPerLap = 8;
    return circuit;
}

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
// mixed into the new session, their table dropped). The import spends key 10 as it raises the
// counter past row 9.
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
         "TSESSIONS_V2", 11},
        {"only default values", "INSERT INTO TSESSIONS_V2 VALUES (9, 0, '', '', 0, 0);", "TSESSIONS_V2", 11},
        {"a row of TSESSIONS_V1, which stays beside TSESSIONS_V2",
         "CREATE TABLE TSESSIONS_V1 (CIDX INTEGER NOT NULL, CDATETIME INTEGER, PRIMARY KEY(CIDX));"
         "INSERT INTO TSESSIONS_V1 VALUES (9, 900);",
         "TSESSIONS_V1", 11},
    };
    for (const Case& c : cases) {
        for (const bool withPoints : {true, false}) {
            SCOPED_TRACE(std::string(c.why) + (withPoints ? ", track points and samples" : ", samples only"));
            ASSERT_EQ(Peer->Exec("DROP TABLE IF EXISTS TSESSIONS_V3; DROP TABLE IF EXISTS TSESSIONS_V2;"
                                 "DROP TABLE IF EXISTS TSESSIONS_V1; DROP TABLE IF EXISTS TS9_PTS_V1;"
                                 "DROP TABLE IF EXISTS TS9_REC_V1; DROP TABLE IF EXISTS TSESSIONS_LAPS_V1;"
                                 "DELETE FROM TKEYS; DELETE FROM TUPDATES;"),
                      SQLITE_OK);
            for (const char* table : {"TS8", "TS9", "TS10", "TS11", "TS12"})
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
            const Synthetic::TCircuit circuit = TwoShortLaps();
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

namespace {

const char* const LapTable =
    "CREATE TABLE TSESSIONS_LAPS_V1 (CIDX INTEGER NOT NULL, CSESSION INTEGER, CSTART INTEGER, CEND INTEGER, "
    "CTIME INTEGER, CS1 INTEGER, CS2 INTEGER, CS3 INTEGER, CS4 INTEGER, CS5 INTEGER, CSP1 INTEGER, "
    "CSP2 INTEGER, CSP3 INTEGER, CSP4 INTEGER, CSP5 INTEGER, PRIMARY KEY(CIDX));";
// The lap of session 9 (55 s over samples 2 to 30), then a row of session 3: the laps stored
// next are apart from it.
const char* const OldLapApart = "INSERT INTO TSESSIONS_LAPS_V1 (CIDX, CSESSION, CSTART, CEND, CTIME) "
                                "VALUES (1, 9, 2, 30, 55000), (2, 3, 1, 5, 61000);";
// The same lap last in the table: the laps stored next lie beside it.
const char* const OldLapBeside = "INSERT INTO TSESSIONS_LAPS_V1 (CIDX, CSESSION, CSTART, CEND, CTIME) "
                                 "VALUES (1, 3, 1, 5, 61000), (2, 9, 2, 30, 55000);";

// Everything of key 9 that the file held before the stores.
QString KeyNineLeftovers(TPeer& peer) {
    QStringList all;
    for (const char* sql :
         {"SELECT group_concat(CIDX || ':' || CSTART || ':' || CEND || ':' || CTIME) FROM TSESSIONS_LAPS_V1 "
          "WHERE CSESSION=9",
          "SELECT group_concat(CIDX || ':' || CDATETIME) FROM TSESSIONS_V1",
          "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE name LIKE 'TS9\\_%' ESCAPE "
          "'\\' ORDER BY name)"})
        all << peer.Value(QString::fromLatin1(sql));
    for (const char* table : {"TS9_PTS_V1", "TS9_REC_V1", "TS9_PTS_V2", "TS9_REC_V2"})
        all << peer.Value(QStringLiteral("SELECT group_concat(CIDX || ':' || CLAT) FROM ") + table);
    return all.join(u'|');
}

} // namespace

// A key that a table of the file already used for a session was handed to a new session: after
// an import that kept a "TSESSIONS_V1" row 9 beside the new table, or with lap rows of a deleted
// session 9, the second store took key 9 and showed the old lap as its own (its start and end
// indexing the new samples, its 55 s written back as the best time, also after a restart); with
// a per-session table of key 9 left, the store failed or mixed the old samples in.
TEST_F(SessionMigration, NewSessionsTakeNoKeyAnyTableUsesAndShowOnlyTheirOwnLapsAndBestTime) {
    const char* const recordsV1 =
        "CREATE TABLE TS9_REC_V1 (CIDX INTEGER NOT NULL, CLAT INTEGER, PRIMARY KEY(CIDX));"
        "INSERT INTO TS9_REC_V1 VALUES (1, 47000001), (2, 47000002);";
    const char* const rowV1 =
        "CREATE TABLE TSESSIONS_V1 (CIDX INTEGER NOT NULL, CDATETIME INTEGER, PRIMARY KEY(CIDX));"
        "INSERT INTO TSESSIONS_V1 VALUES (9, 900);";
    struct Case {
        const char* why;
        QString file; // added to "TSESSIONS_V2" with rows 3 and 7, the counter at 7, and the lap table
    };
    const auto coordinates = [](const char* table) {
        return QStringLiteral(
                   "CREATE TABLE %1 (CIDX INTEGER NOT NULL, CLAT INTEGER, CLON INTEGER, CALT INTEGER, "
                   "CSPD INTEGER, CG INTEGER, PRIMARY KEY(CIDX));"
                   "INSERT INTO %1 VALUES (1, 46000001, 0, 0, 0, 0), (2, 46000002, 0, 0, 0, 0);")
            .arg(QLatin1String(table));
    };
    const Case cases[] = {
        {"a TSESSIONS_V1 row with its lap apart", QString(rowV1) + OldLapApart + recordsV1},
        {"a TSESSIONS_V1 row with its lap beside", QString(rowV1) + OldLapBeside},
        {"a TSESSIONS_V2 row left, of defaults only, with its lap",
         QStringLiteral("INSERT INTO TSESSIONS_V2 VALUES (9, 0, '', '', 0, 0);") + OldLapBeside},
        {"the lap rows of a deleted session, apart", QString(OldLapApart)},
        {"the lap rows of a deleted session, beside", QString(OldLapBeside)},
        {"a sample table of version 1", QString(recordsV1)},
        {"a track point table of version 1", coordinates("TS9_PTS_V1")},
        {"a sample table of version 2", coordinates("TS9_REC_V2")},
        {"a track point table of version 2", coordinates("TS9_PTS_V2")},
        {"a sample table named in lower case", coordinates("ts9_rec_v2")},
    };
    const std::int64_t stored[2][2] = {{800, 900}, {950, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_NO_FATAL_FAILURE(StartOver());
        ASSERT_EQ(Peer->Exec(QString::fromLatin1(SessionsV2) + LapTable + c.file), SQLITE_OK);
        const QString leftovers = KeyNineLeftovers(*Peer);

        int keys[2] = {};
        Data::TSessionDownload bodies[2];
        // Each session shows its own laps, with their start and end in its own samples, and
        // its own best time, as stored and as read back.
        const auto checkOwn = [&](TDbSessions& sessions) {
            for (int store = 0; store < 2; ++store) {
                SCOPED_TRACE(store);
                Ry::TList<Data::TLap> laps;
                sessions.LoadLaps(keys[store], laps);
                ASSERT_EQ(laps.Count(), 2);
                for (int i = 1; i <= 2; ++i) {
                    EXPECT_EQ(laps.GetRef(i).Time.Value(), stored[store][i - 1] * 1000);
                    EXPECT_EQ(laps.GetRef(i).Start, bodies[store].Laps.GetRef(i).Start);
                    EXPECT_EQ(laps.GetRef(i).End, bodies[store].Laps.GetRef(i).End);
                }
                Ry::TList<Data::TGpsCoordinate> samples;
                sessions.LoadLapRecords(laps.GetRef(1), samples);
                ASSERT_GT(samples.Count(), 0);
                EXPECT_EQ(samples.GetRef(1).Latitude,
                          bodies[store].Records.GetRef(bodies[store].Laps.GetRef(1).Start).Latitude);
                Ry::TList<Data::TGpsCoordinate> records;
                sessions.LoadRecords(keys[store], records);
                EXPECT_EQ(records.Count(), bodies[store].Records.Count());
                Data::TGpsCoordinate points[11];
                sessions.LoadTrackPoints(keys[store], points);
                EXPECT_EQ(points[0].Latitude, bodies[store].Points[0].Latitude);
                const std::int64_t best = std::min(stored[store][0], stored[store][1]);
                Data::TSession session;
                sessions.LoadSession(keys[store], session);
                EXPECT_EQ(session.BestTime.Value(), best * 1000);
                EXPECT_EQ(
                    Peer->Value(
                        QStringLiteral("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1").arg(keys[store])),
                    QStringLiteral("integer:%1").arg(best));
            }
        };
        {
            RyFile::TDbSqlite db;
            Open(db);
            TDbSessions sessions;
            sessions.Open(&db, RyFile::TDbList::dmWholeTable);
            const Synthetic::TCircuit circuit = TwoShortLaps();
            for (int store = 0; store < 2; ++store) {
                Data::TSession session = circuit.Session();
                session.DateTime = TTimeValue(5000 + store);
                bodies[store] = circuit.Download();
                for (int i = 1; i <= 2; ++i)
                    bodies[store].Laps.Ref(i).Time = TTimeValue(stored[store][i - 1] * 1000);
                Data::TSessionDownload body = bodies[store];
                EXPECT_EQ(ErrorOf([&] { keys[store] = sessions.InsertSession(session, body); }), "");
                EXPECT_GT(keys[store], 9);
            }
            EXPECT_NE(keys[0], keys[1]);
            checkOwn(sessions);
            sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
        }
        // The next start.
        RyFile::TDbSqlite db;
        Open(db);
        TDbSessions sessions;
        sessions.Open(&db, RyFile::TDbList::dmWholeTable);
        checkOwn(sessions);
        sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
        EXPECT_EQ(KeyNineLeftovers(*Peer), leftovers);
        EXPECT_EQ(Peer->Value("PRAGMA integrity_check"), "text:ok");
    }
}

// A session taken over from an older session table keeps the older names of its tables until it
// is first opened: its delete dropped "TS3_PTS_V2" only (missing, so "TS3_REC_V2" was not tried
// either) and left "TS3_PTS_V1" and "TS3_REC_V1" in the file.
TEST_F(SessionMigration, DeleteOfAnImportedSessionDropsItsTablesOfEveryVersionAndKeepsItsLaps) {
    struct Case {
        const char* why;
        const char* tables; // of session 3, besides those of other sessions
        int opened;         // 0: not opened; 1: its track points read; 2: its laps' samples read too
    };
    const Case cases[] = {
        {"never opened", "TS3_PTS_V1 TS3_REC_V1", 0},
        {"its track points read", "TS3_PTS_V1 TS3_REC_V1", 1},
        {"opened", "TS3_PTS_V1 TS3_REC_V1", 2},
        {"samples only, never opened", "TS3_REC_V1", 0},
        {"tables of both versions, never opened", "TS3_PTS_V1 TS3_REC_V1 TS3_PTS_V2 TS3_REC_V2", 0},
        {"a table named in lower case", "ts3_rec_v1", 0},
    };
    // Tables of sessions 30 and 7 and one that only looks like session 3's.
    const QStringList others = {"TS03_REC_V1", "TS30_REC_V1", "TS7_PTS_V1", "TS7_REC_V2"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_NO_FATAL_FAILURE(StartOver());
        QString file = QString::fromLatin1(SessionsV2) + LapTable +
                       "INSERT INTO TSESSIONS_LAPS_V1 (CIDX, CSESSION, CSTART, CEND, CTIME) VALUES "
                       "(1, 3, 1, 2, 61000), (2, 3, 2, 3, 62000), (3, 7, 1, 2, 63000);"
                       "INSERT INTO TUPDATES VALUES ('TSESSIONS_LAPS_V1', 1);";
        for (const QString& table : QString::fromLatin1(c.tables).split(u' ') + others)
            file += QStringLiteral("CREATE TABLE %1 (CIDX INTEGER NOT NULL, CLAT INTEGER, PRIMARY KEY(CIDX));"
                                   "INSERT INTO %1 VALUES (1, 1), (2, 2), (3, 3);")
                        .arg(table);
        ASSERT_EQ(Peer->Exec(file), SQLITE_OK);

        RyFile::TDbSqlite db;
        Open(db);
        TDbSessions sessions;
        sessions.Open(&db, RyFile::TDbList::dmWholeTable);
        ASSERT_TRUE(sessions.Contains(3));
        if (c.opened >= 1) {
            Data::TGpsCoordinate points[11];
            sessions.LoadTrackPoints(3, points);
        }
        if (c.opened >= 2) {
            Ry::TList<Data::TLap> laps;
            sessions.LoadLaps(3, laps);
            ASSERT_EQ(laps.Count(), 2);
            Ry::TList<Data::TGpsCoordinate> samples;
            sessions.LoadLapRecords(laps.GetRef(1), samples);
            EXPECT_EQ(samples.Count(), 2);
        }
        EXPECT_EQ(ErrorOf([&] { sessions.DeleteSession(3); }), "");
        EXPECT_FALSE(sessions.Contains(3));
        EXPECT_EQ(
            Peer->Value("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE name LIKE "
                        "'TS%' AND name NOT LIKE 'TSESSIONS%' ORDER BY name)"),
            "text:" + others.join(u','));
        EXPECT_EQ(Peer->Value("SELECT group_concat(CIDX) FROM TSESSIONS_LAPS_V1"), "text:1,2,3");
        EXPECT_EQ(Peer->Value("SELECT group_concat(CIDX) FROM TSESSIONS_V3"), "text:7");
        EXPECT_EQ(Peer->Value("PRAGMA integrity_check"), "text:ok");
        sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    }
}

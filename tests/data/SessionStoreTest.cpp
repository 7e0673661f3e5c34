/*
 * Stores synthetic sessions through the fixture's `TDbSessions` and checks the result through the
 * peer connection: the schema, the typed rows, the key and change counters, and what a second
 * connection reads back. Stores that must be refused are compared against a `Snapshot` taken
 * before, so any partial write shows up. Several tests make lists of their own on the same
 * connection, or a file per case, to compare a list that has built its lap view with one that has
 * not. Others count the statements caught in `Trace` to show how many SQL reads and writes happen.
 */
#include "SessionStoreFixture.h"
#include "file/FileException.h"

#include <cstdint>
#include <string>
#include <vector>

using Data::TDbSessions;

namespace {

// The sample texts the table must hold for a coordinate: CLAT|CLON|CALT|CSPD|CG.
QString SampleText(const Data::TGpsCoordinate& c) {
    // The columns in table order, joined by "|" as `Rows` joins them, so a built line can be
    // compared directly with a row read back. G-force goes through `GforceToInt64`, the same
    // integer encoding the CG column holds.
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(c.Latitude)
        .arg(c.Longitude)
        .arg(c.Altitude)
        .arg(c.Speed)
        .arg(Data::GforceToInt64(c.Gforce));
}

// G-force is compared through its integer encoding. A coordinate read back then equals the one
// stored whenever both encode to the same stored value.
bool SameCoordinate(const Data::TGpsCoordinate& a, const Data::TGpsCoordinate& b) {
    return a.Latitude == b.Latitude && a.Longitude == b.Longitude && a.Altitude == b.Altitude &&
           a.Speed == b.Speed && Data::GforceToInt64(a.Gforce) == Data::GforceToInt64(b.Gforce);
}

} // namespace

using SessionStore = SessionStoreFixture;

// Checks the first store on an empty file: key 1, the exact schemas, every column's value and
// type, both counters, and the same data read back by a second list on its own connection.
TEST_F(SessionStore, StoredSessionReadsBackFieldByFieldThroughAnotherConnection) {
    const Synthetic::TCircuit circuit = Circuit();
    Data::TSession session = circuit.Session();
    Data::TSessionDownload body = circuit.Download();
    // Times with microseconds: the store keeps milliseconds, truncated.
    body.Laps.Ref(2).Time = TTimeValue(body.Laps.GetRef(2).Time.Value() - 1500);
    // This value lands in CSP2 of lap 2 (`Speeds[1]` maps to CSP2), which is the 123456 in the
    // second lap row below.
    body.Laps.Ref(2).Speeds[1].SetValue(123456, 3);
    session.Track = "Circle-3";
    session.Es = 3;

    // The file is empty before this store, so the first key handed out is 1.
    const int n = Sessions.InsertSession(session, body);
    EXPECT_EQ(n, 1);
    // The synthetic laps last 4000000 µs each. Lap 2 becomes 3998500 µs, is kept as 3998 ms, and
    // is given back as 3998000 µs, which is 4000000 - 2000.
    EXPECT_EQ(session.BestTime.Value(), 4000000 - 2000) << "given back as its row keeps it";
    for (int i = 1; i <= body.Laps.Count(); ++i)
        EXPECT_EQ(body.Laps.GetRef(i).Session, 1);

    EXPECT_EQ(
        Rows("SELECT sql FROM sqlite_master WHERE name='TSESSIONS_V3'"),
        QStringList{"CREATE TABLE TSESSIONS_V3 (CIDX INTEGER NOT NULL, CDATETIME INTEGER, CDRIVER TEXT, "
                    "CTRACK TEXT, CES INTEGER, CBESTTIME INTEGER, CLAPS INTEGER, CPERIOD INTEGER, "
                    "CCLOSED INTEGER, CGF INTEGER, CSAT INTEGER, PRIMARY KEY(CIDX))"});
    EXPECT_EQ(Rows("SELECT sql FROM sqlite_master WHERE name='TS1_PTS_V2'"),
              QStringList{"CREATE TABLE TS1_PTS_V2 (CIDX INTEGER NOT NULL, CLAT INTEGER, CLON INTEGER, "
                          "CALT INTEGER, CSPD INTEGER, CG INTEGER, PRIMARY KEY(CIDX))"});
    EXPECT_EQ(
        Rows("SELECT sql FROM sqlite_master WHERE name='TSESSIONS_LAPS_V1'"),
        QStringList{"CREATE TABLE TSESSIONS_LAPS_V1 (CIDX INTEGER NOT NULL, CSESSION INTEGER, CSTART "
                    "INTEGER, CEND INTEGER, CTIME INTEGER, CS1 INTEGER, CS2 INTEGER, CS3 INTEGER, CS4 "
                    "INTEGER, CS5 INTEGER, CSP1 INTEGER, CSP2 INTEGER, CSP3 INTEGER, CSP4 INTEGER, CSP5 "
                    "INTEGER, PRIMARY KEY(CIDX))"});
    // The values in row order are key 1, start, driver, track, Es 3, best 3998 ms, 3 laps, period
    // 100, closed, g-force, and 8 satellites.
    const QString start = QString::number(session.DateTime.Value());
    EXPECT_EQ(Rows("SELECT * FROM TSESSIONS_V3"),
              QStringList{"1|" + start + "|Synth|Circle-3|3|3998|3|100|1|1|8"});
    // Checks the storage classes, not only the texts: the start, Es, best time and g-force flag
    // must be integers and the driver text.
    EXPECT_EQ(Rows("SELECT DISTINCT typeof(CDATETIME) || typeof(CES) || typeof(CBESTTIME) || typeof(CGF) "
                   "|| typeof(CDRIVER) FROM TSESSIONS_V3"),
              QStringList{"integerintegerintegerintegertext"});
    // The last session key and the last lap key: neither is ever given again.
    EXPECT_EQ(Rows("SELECT CNAME, CVALUE FROM TKEYS ORDER BY CNAME"),
              QStringList({"TSESSIONS|1", "TSESSIONS_LAPS_V1|3"}));
    // One change per table for the whole store, which other programs see at their next watch.
    EXPECT_EQ(Rows("SELECT CNAME, CVALUE FROM TUPDATES ORDER BY CNAME"),
              QStringList({"TS1_PTS_V2|1", "TS1_REC_V2|1", "TSESSIONS_LAPS_V1|1", "TSESSIONS_V3|1"}));

    // Track points: 11 rows, the finish line, sectors and speed points; absent ones empty.
    QStringList points;
    // Point keys are 1 for `Points[0]`, 11 to 15 for `Points[1..5]` and 21 to 25 for
    // `Points[6..10]`.
    points << "1|" + SampleText(body.Points[0]);
    for (int i = 1; i <= 5; ++i)
        points << QString::number(10 + i) + '|' + SampleText(body.Points[i]);
    for (int i = 1; i <= 5; ++i)
        points << QString::number(20 + i) + '|' + SampleText(body.Points[5 + i]);
    EXPECT_EQ(Rows("SELECT * FROM TS1_PTS_V2 ORDER BY CIDX"), points);
    // `Points[5]`, key 15, is one of the circuit's empty points; it is stored as -1 in both
    // coordinates.
    EXPECT_EQ(Rows("SELECT CLAT, CLON FROM TS1_PTS_V2 WHERE CIDX=15"), QStringList{"-1|-1"});

    QStringList samples;
    for (int i = 1; i <= body.Records.Count(); ++i)
        samples << QString::number(i) + '|' + SampleText(body.Records.GetRef(i));
    EXPECT_EQ(Rows("SELECT * FROM TS1_REC_V2 ORDER BY CIDX"), samples);
    EXPECT_EQ(Rows("SELECT DISTINCT typeof(CLAT) || typeof(CG) FROM TS1_REC_V2"),
              QStringList{"integerinteger"});

    // Starts and ends are 1–41, 41–81 and 81–121: each lap ends on the sample where the next one
    // starts. Sector times of 1333 ms appear in CS1 to CS3 only.
    EXPECT_EQ(Rows("SELECT * FROM TSESSIONS_LAPS_V1 ORDER BY CIDX"),
              QStringList({"1|1|1|41|4000|1333|1333|1333|0|0|0|0|0|0|0",
                           "2|1|41|81|3998|1333|1333|1333|0|0|0|123456|0|0|0",
                           "3|1|81|121|4000|1333|1333|1333|0|0|0|0|0|0|0"}));

    // Read back through a table view of its own on a second connection.
    RyFile::TDbSqlite other;
    // A second connection on the same file, so nothing cached by the storing list can hide what
    // was actually written.
    Open(other);
    TDbSessions reader;
    reader.Open(&other, RyFile::TDbList::dmWholeTable);
    Data::TSession loaded;
    reader.LoadSession(1, loaded);
    EXPECT_EQ(loaded.DateTime, session.DateTime);
    EXPECT_EQ(loaded.Driver, "Synth");
    EXPECT_EQ(loaded.Track, "Circle-3");
    EXPECT_EQ(loaded.Es, 3);
    EXPECT_EQ(loaded.BestTime.Value(), 3998000);
    EXPECT_EQ(loaded.LapCount, 3);
    EXPECT_EQ(loaded.Period, 100);
    EXPECT_TRUE(loaded.Closed);
    EXPECT_TRUE(loaded.Gforce);
    EXPECT_EQ(loaded.Sat, 8);

    Data::TGpsCoordinate loadedPoints[11];
    reader.LoadTrackPoints(1, loadedPoints);
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(SameCoordinate(loadedPoints[i], body.Points[i])) << i;

    Ry::TList<Data::TGpsCoordinate> records;
    reader.LoadRecords(1, records);
    ASSERT_EQ(records.Count(), body.Records.Count());
    for (int i = 1; i <= records.Count(); ++i)
        ASSERT_TRUE(SameCoordinate(records.GetRef(i), body.Records.GetRef(i))) << i;

    Ry::TList<Data::TLap> laps;
    reader.LoadLaps(1, laps);
    ASSERT_EQ(laps.Count(), 3);
    for (int i = 1; i <= 3; ++i) {
        const Data::TLap& lap = laps.GetRef(i);
        const Data::TLap& given = body.Laps.GetRef(i);
        EXPECT_EQ(lap.Id, i);
        EXPECT_EQ(lap.Session, 1);
        EXPECT_EQ(lap.Start, given.Start);
        EXPECT_EQ(lap.End, given.End);
        // Lap and sector times come back truncated to whole milliseconds, for example 3998500 µs
        // becomes 3998000 µs.
        EXPECT_EQ(lap.Time.Value(), given.Time.Value() / 1000 * 1000);
        for (int s = 0; s < 5; ++s) {
            EXPECT_EQ(lap.SectorTimes[s].Value(), given.SectorTimes[s].Value() / 1000 * 1000);
            EXPECT_EQ(lap.Speeds[s].GetValue(3), given.Speeds[s].GetValue(3));
        }
    }

    Ry::TList<Data::TGpsCoordinate> lapRecords;
    reader.LoadLapRecords(laps.GetRef(2), lapRecords);
    // Lap 2 runs from sample 41 to sample 81 inclusive, which is 81 - 41 + 1 = 41 samples.
    ASSERT_EQ(lapRecords.Count(), 41); // the boundary samples are shared with both neighbours
    EXPECT_TRUE(SameCoordinate(lapRecords.GetRef(1), body.Records.GetRef(41)));
    EXPECT_TRUE(SameCoordinate(lapRecords.GetRef(41), body.Records.GetRef(81)));
}

// A start already stored is refused with the table's French message, and the file stays
// byte-for-byte the same in schema, rows and counters.
TEST_F(SessionStore, SecondSessionWithTheSameStartIsRefusedAndChangesNothing) {
    const Synthetic::TCircuit circuit = Circuit();
    Data::TSession session = circuit.Session();
    Data::TSessionDownload body = circuit.Download();
    ASSERT_EQ(Sessions.InsertSession(session, body), 1);
    const QStringList before = Snapshot();

    Data::TSession again = circuit.Session();
    again.Driver = "Other";
    Data::TSessionDownload secondBody = circuit.Download();
    EXPECT_EQ(ErrorOf([&] { Sessions.InsertSession(again, secondBody); }),
              QString::fromUtf8("Le champ CDATETIME (%1) est déjà utilisé. Impossible d'insérer cette fiche.")
                  .arg(session.DateTime.Value()));
    // Equality with the earlier snapshot shows that the refused store made no tables, rows or
    // counter changes.
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Sessions.CidxList().Count(), 1);

    // Two sessions without a start are two sessions.
    Data::TSession undated = circuit.Session();
    // An empty start takes no part in the uniqueness check.
    undated.DateTime = TTimeValue();
    Data::TSessionDownload undatedBody;
    // Keys 2 and 3 follow key 1 directly, so the refused store above spent no key.
    EXPECT_EQ(Sessions.InsertSession(undated, undatedBody), 2);
    EXPECT_EQ(Sessions.InsertSession(undated, undatedBody), 3);
}

// A session whose every field is a default, even with one default sample, is refused before
// anything is written.
TEST_F(SessionStore, SessionOfDefaultsOnlyIsRefusedAndWritesNothing) {
    const QStringList before = Snapshot();
    Data::TSession session;
    Data::TSessionDownload body;
    body.Records.Add(Data::TGpsCoordinate());
    EXPECT_EQ(ErrorOf([&] { Sessions.InsertSession(session, body); }),
              "The session holds no data: nothing was stored.");
    EXPECT_EQ(Snapshot(), before);
    // The check includes tables named with key 0: none is created for the refused session.
    EXPECT_EQ(Peer().Value("SELECT count(*) FROM sqlite_master WHERE name LIKE 'TS0%'"), "integer:0");
}

// Once a table of the file names the largest key there is, no key is left above it: the key
// handed out would have been that one again, the new session taking the rows that name it. A
// number that no 32-bit key can equal names no session.
TEST_F(SessionStore, StoreIsRefusedOnceATableNamesTheLargestKeyAndChangesNothing) {
    // Each case edits the file after a first store, then tries up to two more stores.
    struct Case {
        const char* why;
        const char* file;
        // With a nonzero value, the first store after the edit must succeed with this key.
        int firstKey; // 0: refused at once
    };
    // Key values stored past 32 bits (2147483648) leave the next key at 2, while any record naming
    // 2147483647 blocks every store. The counter alone at 2147483647 still lets one store take
    // that key.
    const Case cases[] = {
        {"the key counter at the largest key", "UPDATE TKEYS SET CVALUE=2147483647 WHERE CNAME='TSESSIONS'",
         2147483647},
        {"a lap row of the largest key",
         "INSERT INTO TSESSIONS_LAPS_V1 (CIDX, CSESSION) VALUES (1000, 2147483647)", 0},
        {"a sample table of the largest key",
         "CREATE TABLE TS2147483647_REC_V2 (CIDX INTEGER NOT NULL, PRIMARY KEY(CIDX))", 0},
        {"a lap row past 32 bits", "INSERT INTO TSESSIONS_LAPS_V1 (CIDX, CSESSION) VALUES (1000, 2147483648)",
         2},
        {"a sample table past 32 bits",
         "CREATE TABLE TS2147483648_REC_V2 (CIDX INTEGER NOT NULL, PRIMARY KEY(CIDX))", 2},
    };
    const Synthetic::TCircuit circuit = Circuit(1, 10);
    // Each case uses a file of its own, so the edits of one case never reach the next.
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString name = QStringLiteral("case%1.db").arg(++file);
        RyFile::TDbSqlite db;
        Open(db, name);
        Data::TDbSessions sessions;
        sessions.Open(&db, RyFile::TDbList::dmWholeTable);
        TPeer peer(PathOf(name));
        // Captures table names, counters, session keys and the lap row count. A refused store must
        // leave all four unchanged.
        const auto snapshot = [&] {
            QStringList all;
            for (const char* sql :
                 {"SELECT group_concat(name) FROM (SELECT name FROM sqlite_master ORDER BY name)",
                  "SELECT group_concat(CNAME || '=' || CVALUE) FROM TKEYS",
                  "SELECT group_concat(CIDX) FROM TSESSIONS_V3", "SELECT count(*) FROM TSESSIONS_LAPS_V1"})
                all << peer.Value(QString::fromLatin1(sql));
            return all.join(u'|');
        };
        // A store makes the lap table and the counter; the case then edits the file.
        Data::TSession first = circuit.Session();
        first.DateTime = TTimeValue(1000);
        Data::TSessionDownload firstBody = circuit.Download();
        ASSERT_EQ(sessions.InsertSession(first, firstBody), 1);
        // The edit is made after the first store, because that store creates the lap table and the
        // counter row the edits touch.
        ASSERT_EQ(peer.Exec(c.file), SQLITE_OK);
        for (int store = 0; store < 2; ++store) {
            Data::TSession session = circuit.Session();
            session.DateTime = TTimeValue(2000 + store);
            const QString before = snapshot();
            Data::TSessionDownload body = circuit.Download();
            int key = 0;
            const QString error = ErrorOf([&] { key = sessions.InsertSession(session, body); });
            // A refusal happens either at once or, in the counter case, on the second store after
            // the largest key was used.
            if (c.firstKey == 0 || store == 1) {
                EXPECT_EQ(error, "Every session key is in use in this file: nothing was stored.");
                EXPECT_EQ(snapshot(), before);
                break;
            }
            EXPECT_EQ(error, "");
            EXPECT_EQ(key, c.firstKey);
            // Only the counter case tries a second store; the cases past 32 bits stop after
            // showing that key 2 was handed out.
            if (c.firstKey != 2147483647)
                break;
        }
        sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    }
}

// Makes the store fail after its session row and tables would already be written, then checks that
// the file and the list's cache are as before, and that a retry gets the same key.
TEST_F(SessionStore, FailedStoreLeavesNothingAndForgetsItsViewsSoTheNextStoreGetsTheKey) {
    // Two ways to fail late: the lap insert aborted by another program's trigger (the lap table
    // exists already), and the lap table's change counter refused (the store made that table).
    struct Case {
        const char* name;
        bool lapTableFirst;
        const char* trigger;
    };
    for (const Case& c :
         {Case{"lap insert", true,
               "CREATE TRIGGER NOLAPS BEFORE INSERT ON TSESSIONS_LAPS_V1 BEGIN SELECT RAISE(ABORT, 'no'); "
               "END"},
          Case{"new lap table", false,
               "CREATE TRIGGER NOLAPS BEFORE INSERT ON TUPDATES WHEN NEW.CNAME='TSESSIONS_LAPS_V1' "
               "BEGIN SELECT RAISE(ABORT, 'no'); END"}}) {
        SCOPED_TRACE(c.name);
        Synthetic::TCircuit circuit = Circuit(2, 20);
        // The failed store spends no key, so the retry gets 1 on an empty file, or 2 after the
        // first store.
        int expectedKey = 1;
        Data::TDbSessions sessions;
        RyFile::TDbSqlite db;
        const QString file = QString::fromLatin1(c.name).replace(' ', '_') + ".db";
        Open(db, file);
        sessions.Open(&db, RyFile::TDbList::dmWholeTable);
        TPeer peer(PathOf(file));
        // Storing first creates the lap table, so the trigger on it can exist before the failing
        // store.
        if (c.lapTableFirst) {
            Data::TSession first = circuit.Session();
            Data::TSessionDownload firstBody = circuit.Download();
            ASSERT_EQ(sessions.InsertSession(first, firstBody), 1);
            expectedKey = 2;
        }
        ASSERT_EQ(peer.Exec(c.trigger), SQLITE_OK);
        const auto tables = [&] {
            return peer.Value(
                "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master ORDER BY name)");
        };
        const QString tablesBefore = tables();
        const QString keysBefore = peer.Value("SELECT group_concat(CNAME || CVALUE) FROM TKEYS");

        Data::TSession session = circuit.Session();
        // The start is moved one hour later (3600000000 µs), so the first session's start does not
        // refuse this store for a duplicate start.
        session.DateTime = TTimeValue(session.DateTime.Value() + 3600000000LL);
        Data::TSessionDownload body = circuit.Download();
        EXPECT_NE(ErrorOf([&] { sessions.InsertSession(session, body); }), "");
        EXPECT_EQ(tables(), tablesBefore);
        EXPECT_EQ(peer.Value("SELECT group_concat(CNAME || CVALUE) FROM TKEYS"), keysBefore);
        // Only the first session's row remains; the failed store's row did not survive.
        EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_V3"),
                  c.lapTableFirst ? "integer:1" : "integer:0");
        // The list's own key list also drops the failed row, not only the file.
        EXPECT_EQ(sessions.CidxList().Count(), c.lapTableFirst ? 1 : 0);

        ASSERT_EQ(peer.Exec("DROP TRIGGER NOLAPS"), SQLITE_OK);
        Data::TSessionDownload retry = circuit.Download();
        // The retry reuses the failed store's key and its table names, so it runs into no
        // leftovers.
        ASSERT_EQ(sessions.InsertSession(session, retry), expectedKey);
        const QString samples = QStringLiteral("TS%1_REC_V2").arg(expectedKey);
        // Keys 1 to the sample count with no extra rows: nothing of the failed attempt was mixed
        // in.
        EXPECT_EQ(peer.Value("SELECT count(*) || ',' || min(CIDX) || ',' || max(CIDX) FROM " + samples),
                  QStringLiteral("text:%1,1,%1").arg(retry.Records.Count()));
        EXPECT_EQ(
            peer.Value(
                QStringLiteral("SELECT count(*) FROM TSESSIONS_LAPS_V1 WHERE CSESSION=%1").arg(expectedKey)),
            "integer:2");
        Ry::TList<Data::TLap> laps;
        sessions.LoadLaps(expectedKey, laps);
        EXPECT_EQ(laps.Count(), 2);
        Ry::TList<Data::TGpsCoordinate> records;
        sessions.LoadRecords(expectedKey, records);
        EXPECT_EQ(records.Count(), retry.Records.Count());
    }
}

// A delete removes the session row and both of its tables but keeps its lap rows. Deleting again
// reports nothing, and the deleted key is not handed out again.
TEST_F(SessionStore, DeleteSessionDropsTheRowAndBothTablesKeepsTheLapsAndIsSilentTheSecondTime) {
    Synthetic::TCircuit circuit = Circuit(2, 10);
    Data::TSession session = circuit.Session();
    Data::TSessionDownload body = circuit.Download();
    const int n = Sessions.InsertSession(session, body);
    Sessions.DeleteSession(n);
    EXPECT_EQ(Peer().Value("SELECT count(*) FROM TSESSIONS_V3"), "integer:0");
    // The LIKE pattern matches every table of key 1: `TS1_PTS_V2` and `TS1_REC_V2`.
    EXPECT_EQ(Peer().Value("SELECT count(*) FROM sqlite_master WHERE name LIKE 'TS1_%'"), "integer:0");
    EXPECT_EQ(Peer().Value("SELECT count(*) FROM TSESSIONS_LAPS_V1"), "integer:2");
    EXPECT_EQ(Sessions.CidxList().Count(), 0);
    EXPECT_EQ(ErrorOf([&] { Sessions.DeleteSession(n); }), "");

    // Keys are never given again.
    Data::TSessionDownload next = circuit.Download();
    // Key 2 rather than 1: the deleted session's key stays used.
    EXPECT_EQ(Sessions.InsertSession(session, next), 2);
}

// The two drops shared one try: when the first failed, the second was not run, and nothing was
// said. A foreign key of another table makes a drop fail here, as SQLite refuses to drop a table
// whose rows are still referred to.
TEST_F(SessionStore, FailedDropOfOneTableOfADeletedSessionIsReportedAndTheOthersGo) {
    // Each case names the tables of the new session that a `HOLD` table will refer to by foreign
    // key.
    struct Case {
        std::vector<const char*> held; // the tables another table refers to
    };
    const Case cases[] = {{{"TS%1_PTS_V2"}}, {{"TS%1_REC_V2"}}, {{"TS%1_PTS_V2", "TS%1_REC_V2"}}};
    // The connection must enforce foreign keys for the drops of held tables to fail.
    ASSERT_NO_THROW(Db.Execute("PRAGMA foreign_keys = ON"));
    const Synthetic::TCircuit circuit = Circuit(2, 10);
    int start = 0;
    for (const Case& c : cases) {
        Data::TSession session = circuit.Session();
        // A distinct start for each case, so no store is refused as a duplicate.
        session.DateTime = TTimeValue(++start);
        Data::TSessionDownload body = circuit.Download();
        const int n = Sessions.InsertSession(session, body);
        SCOPED_TRACE(n);
        QStringList expected;
        for (const char* held : c.held) {
            const QString table = QString::fromLatin1(held).arg(n);
            // A row in `HOLD` that refers to row 1 of the session's table makes SQLite refuse to
            // drop that table.
            ASSERT_EQ(Peer().Exec(QStringLiteral("CREATE TABLE HOLD%1 (X INTEGER REFERENCES %1(CIDX));"
                                                 "INSERT INTO HOLD%1 VALUES (1);")
                                      .arg(table)),
                      SQLITE_OK);
            // One reported line is expected per held table, and each line ends with the failed
            // statement.
            expected << "/ DROP TABLE " + table;
        }
        // Called after the peer's schema change and before `Db` acts again, as the tests here do
        // after every write by the peer.
        Db.CheckUpdates(nullptr);
        const QString error = ErrorOf([&] { Sessions.DeleteSession(n); });
        QStringList reported;
        // Only the part of each line from its last "/" is kept. That part is the statement, so
        // each line can be compared with the expected one.
        for (const QString& line : error.split(u'\n'))
            reported << line.mid(line.lastIndexOf(u'/'));
        EXPECT_EQ(reported, expected) << error.toStdString();
        // The row and every table not held are gone, committed; the laps stay.
        const QString tables =
            QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master "
                           "WHERE name LIKE 'TS%1\\_%' ESCAPE '\\' ORDER BY name)")
                .arg(n);
        // Only the held tables remain: one in the first two cases, both in the third.
        EXPECT_EQ(Peer().Value(tables),
                  "text:" +
                      QString::fromLatin1(c.held.size() == 2 ? "TS%1_PTS_V2,TS%1_REC_V2" : c.held[0]).arg(n));
        EXPECT_EQ(Peer().Value(QStringLiteral("SELECT count(*) FROM TSESSIONS_V3 WHERE CIDX=%1").arg(n)),
                  "integer:0");
        EXPECT_EQ(
            Peer().Value(QStringLiteral("SELECT count(*) FROM TSESSIONS_LAPS_V1 WHERE CSESSION=%1").arg(n)),
            "integer:2");
        EXPECT_FALSE(Sessions.Contains(n));
        // No transaction is left open by the failed drop.
        EXPECT_FALSE(Db.IsUpdating());
    }
}

// With no laps, both the returned and the stored best time are the no-lap value, whatever the
// caller passed. `LoadLaps` writes the row only when its stored value differs.
TEST_F(SessionStore, LoadLapsWritesTheBestTimeOnlyWhenItDiffers) {
    Synthetic::TCircuit circuit = Circuit(0, 10);
    Data::TSession session = circuit.Session();
    session.BestTime = TTimeValue(5000000);
    Data::TSessionDownload body = circuit.Download();
    const int n = Sessions.InsertSession(session, body);
    // No laps: the best the read finds, not the caller's.
    EXPECT_EQ(session.BestTime.Value(), Data::TDbSessions::NoBestTime);
    EXPECT_EQ(Peer().Value("SELECT CBESTTIME FROM TSESSIONS_V3"), "integer:356400000");
    // What an older program stored.
    Sessions.SetValueAsInt64(n, Data::TDbSessions::fBestTime, 5000);

    Ry::TList<Data::TLap> laps;
    // The list starts with one entry and is empty afterwards, so `LoadLaps` replaces its contents
    // rather than appending.
    laps.Add(Data::TLap());
    Trace.Take();
    Sessions.LoadLaps(n, laps);
    EXPECT_EQ(laps.Count(), 0);
    EXPECT_EQ(Peer().Value("SELECT CBESTTIME FROM TSESSIONS_V3"), "integer:356400000");
    // Exactly one UPDATE puts 356400000 back; the second call below finds the value already right
    // and writes nothing.
    EXPECT_EQ(Trace.Take().filter("UPDATE TSESSIONS_V3").count(), 1);
    Sessions.LoadLaps(n, laps);
    EXPECT_TRUE(Trace.Take().filter("UPDATE").isEmpty());
    // A key without a row: nothing to correct, and no change announced to other programs.
    Sessions.LoadLaps(n + 1, laps);
    EXPECT_TRUE(Trace.Take().filter("UPDATE").isEmpty());
}

// Lap times of 62.5 s, 61.25 s and 63 s: the best is lap 2. It is stored as 61250 ms and returned
// in µs, and a later `LoadLaps` has nothing to correct.
TEST_F(SessionStore, BestLapOfTheBodyIsStoredAndGivenBack) {
    Synthetic::TCircuit circuit = Circuit(3, 10);
    Data::TSession session = circuit.Session();
    Data::TSessionDownload body = circuit.Download();
    const std::int64_t times[] = {62500000, 61250000, 63000000};
    for (int i = 1; i <= 3; ++i)
        body.Laps.Ref(i).Time = TTimeValue(times[i - 1]);
    Sessions.InsertSession(session, body);
    EXPECT_EQ(session.BestTime.Value(), 61250000);
    EXPECT_EQ(Peer().Value("SELECT CBESTTIME FROM TSESSIONS_V3"), "integer:61250");
    Trace.Take();
    Ry::TList<Data::TLap> laps;
    Sessions.LoadLaps(1, laps);
    EXPECT_TRUE(Trace.Take().filter("UPDATE").isEmpty());
}

// Lap keys 1 to 4 go to sessions 1, 1, 2, 1. A session's laps are its first unbroken run in key
// order, so session 1 gets keys 1 and 2 but not 4.
TEST_F(SessionStore, LoadLapsFindsTheFirstRunOfTheSessionOnly) {
    // Lap rows written by hand: session 1's run, then 2's, then a late row of 1.
    Data::TDbLaps* laps = Sessions.Laps();
    for (int session : {1, 1, 2, 1}) {
        Data::TLap lap;
        lap.Session = session;
        // Each lap time is one second longer than the one before, so no two rows are equal.
        lap.Time = TTimeValue(60000000 + laps->Count() * 1000000);
        laps->InsertLap(lap);
    }
    Ry::TList<Data::TLap> found;
    Sessions.LoadLaps(1, found);
    ASSERT_EQ(found.Count(), 2);
    EXPECT_EQ(found.GetRef(1).Id, 1);
    EXPECT_EQ(found.GetRef(2).Id, 2);
    Sessions.LoadLaps(2, found);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(found.GetRef(1).Id, 3);

    // A new run of session 3 is seen at once; a lap table changed by another program too.
    Data::TLap lap;
    lap.Session = 3;
    // Key 5, a new run of session 3, is visible at once to this list, which wrote it.
    laps->InsertLap(lap);
    Sessions.LoadLaps(3, found);
    EXPECT_EQ(found.Count(), 1);
    // The peer moves row 4 to session 3 and bumps the lap table's change counter. That change
    // counter is what `CheckUpdates` reacts to.
    ASSERT_EQ(Peer().Exec("UPDATE TSESSIONS_LAPS_V1 SET CSESSION=3 WHERE CIDX=4;"
                          "UPDATE TUPDATES SET CVALUE=CVALUE+1 WHERE CNAME='TSESSIONS_LAPS_V1'"),
              SQLITE_OK);
    Db.CheckUpdates(nullptr);
    Sessions.LoadLaps(3, found);
    // Rows 4 and 5 now form one run of session 3.
    EXPECT_EQ(found.Count(), 2);
}

// A lap row whose key the view reads as 0 (a hand edit) was a lap of its session when read alone
// and none through the view: the session showed 2 laps, then 1.
TEST_F(SessionStore, LapsReadAloneBeforeTheLapViewIsMadeAreThoseTheViewFindsWhateverTheKeys) {
    // Five sessions, then lap rows written by another program: session 1's run broken by a
    // row of 2 and a late row of 1, session 3's run, values the integer reads turn into 0 (a
    // text, a number past 32 bits) and a session without laps. Keys the view reads as 0 (0 and
    // numbers past 32 bits): one before session 1's run, one before every run of session 4,
    // one after its run.
    Synthetic::TCircuit circuit = Circuit(0, 1);
    // Sessions 1 to 5 are stored one second apart and without laps, so all lap rows come from the
    // peer's insert below.
    for (int i = 0; i < 5; ++i) {
        Data::TSession session = circuit.Session();
        session.DateTime = TTimeValue(session.DateTime.Value() + i * TTimeValue::OneSecond);
        Data::TSessionDownload body;
        Sessions.InsertSession(session, body);
    }
    // Read in key order, session 1's run is rows 3 and 5: row 0 before it is not counted, and row
    // 7 comes after row 6 of session 2. Session 4's laps are rows 20 and 21.
    ASSERT_EQ(Peer().Exec("INSERT INTO TSESSIONS_LAPS_V1 VALUES "
                          "(3, 1, 1, 9, 61250, 1, 2, 3, 4, 5, 100, 200, 300, 400, 500),"
                          "(5, 1, 9, 17, 60000, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0),"
                          "(6, 2, 1, 5, 'fast', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),"
                          "(7, 1, 17, 20, 59000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),"
                          "(9, 3, 5000000000, 2, 70000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),"
                          "(12, 3, 2, 4, 65000, 0, 0, 0, 0, 0, 0, 0, 0, 0, -7),"
                          "(0, 1, 1, 9, 58000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),"
                          "(-5000000000, 4, 1, 5, 50000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),"
                          "(20, 4, 1, 5, 66000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),"
                          "(21, 4, 5, 9, 64500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),"
                          "(5000000000, 4, 9, 12, 51000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);"
                          "INSERT OR REPLACE INTO TUPDATES VALUES ('TSESSIONS_LAPS_V1', 5)"),
              SQLITE_OK);
    // Picks up the peer's insert, signalled through the bumped counter of `TSESSIONS_LAPS_V1`.
    Db.CheckUpdates(nullptr);
    // Renders every field of each lap, so the two reading paths must agree on keys, bounds, times,
    // sectors and speeds, not only on counts.
    const auto text = [](const Ry::TList<Data::TLap>& laps) {
        QStringList rows;
        for (int i = 1; i <= laps.Count(); ++i) {
            const Data::TLap& lap = laps.GetRef(i);
            QStringList values{QString::number(lap.Id), QString::number(lap.Session),
                               QString::number(lap.Start), QString::number(lap.End),
                               QString::number(lap.Time.Value())};
            for (int s = 0; s < 5; ++s)
                values << QString::number(lap.SectorTimes[s].Value())
                       << QString::number(lap.Speeds[s].GetValue(3));
            rows << values.join(u',');
        }
        return rows;
    };

    struct Case {
        int session;
        int laps;
        const char* bestTime;
    };
    // Best times follow the worked runs: session 1 min(61250, 60000), session 2 0 from the text
    // 'fast', session 3 min(70000, 65000), session 4 min(66000, 64500). Session 5 has no laps.
    for (const Case& c : {Case{1, 2, "integer:60000"}, Case{2, 1, "integer:0"}, Case{3, 2, "integer:65000"},
                          Case{4, 2, "integer:64500"}, Case{5, 0, "integer:356400000"}}) {
        // A new list for each case, so each read happens before any lap view exists.
        Data::TDbSessions alone;
        alone.Open(&Db, RyFile::TDbList::dmWholeTable);
        Trace.Take();
        Ry::TList<Data::TLap> read;
        alone.LoadLaps(c.session, read);
        // The read alone must not read the whole lap table.
        EXPECT_TRUE(Trace.Take().filter("SELECT * FROM TSESSIONS_LAPS_V1 ORDER BY CIDX").isEmpty())
            << c.session;
        EXPECT_EQ(
            Peer().Value(QStringLiteral("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1").arg(c.session)),
            c.bestTime);

        Data::TDbSessions throughView;
        throughView.Open(&Db, RyFile::TDbList::dmWholeTable);
        // Building the view here makes the second read go through it, for comparison with the read
        // alone.
        throughView.Laps();
        Ry::TList<Data::TLap> viewed;
        throughView.LoadLaps(c.session, viewed);
        EXPECT_EQ(read.Count(), c.laps) << c.session;
        EXPECT_EQ(text(read), text(viewed)) << c.session;
    }
}

// Each session read alone scanned the whole lap table for its first row and its count: reading
// every session of a "data.db" cost a scan of the lap table per session.
TEST_F(SessionStore, LapsOfManySessionsReadTheLapTableOnceFromTheSecondSessionOn) {
    // Four sessions of three laps each, so session s owns lap keys 3s-2 to 3s.
    Synthetic::TCircuit circuit = Circuit(3, 4);
    for (int i = 0; i < 4; ++i) {
        Data::TSession session = circuit.Session();
        session.DateTime = TTimeValue(session.DateTime.Value() + i * TTimeValue::OneSecond);
        Data::TSessionDownload body = circuit.Download();
        Sessions.InsertSession(session, body);
    }
    Data::TDbSessions reader;
    reader.Open(&Db, RyFile::TDbList::dmWholeTable);
    Trace.Take();
    struct Case {
        int session;
        int lapTableReads; // of the whole table
        int statements;    // on the lap table, whether it exists included
    };
    // The first read, for session 4, needs two statements and no whole-table read. The second, for
    // session 2, reads the lap table once. Every later read issues no statement on the lap table.
    for (const Case& c : {Case{4, 0, 2}, Case{2, 1, 2}, Case{1, 0, 0}, Case{3, 0, 0}, Case{2, 0, 0}}) {
        Ry::TList<Data::TLap> laps;
        reader.LoadLaps(c.session, laps);
        const QStringList statements = Trace.Take().filter("TSESSIONS_LAPS_V1");
        EXPECT_EQ(statements.filter("SELECT * FROM TSESSIONS_LAPS_V1 ORDER BY CIDX").count(), c.lapTableReads)
            << c.session;
        EXPECT_EQ(statements.count(), c.statements)
            << c.session << ": " << statements.join(u'\n').toStdString();
        ASSERT_EQ(laps.Count(), 3) << c.session;
        // For example, session 3's first lap is key 3·3-2 = 7.
        EXPECT_EQ(laps.GetRef(1).Id, 3 * c.session - 2);
    }
    reader.Open(nullptr, RyFile::TDbList::dmNoCache);
}

// A later run of a session's rows, however long, is never joined to its first run.
TEST_F(SessionStore, LoadLapsKeepsTheFirstRunWhateverTheLaterRunsOfTheSession) {
    // Each case lists the lap rows' sessions in key order, with the lap keys that session should
    // get.
    struct Case {
        std::vector<int> sessions; // of the lap rows, in key order
        int session;
        std::vector<int> ids;
    };
    // In the last case, session 3 keeps only key 1, even though its later run of keys 4 to 6 is
    // longer.
    const Case cases[] = {
        {{1, 1, 2, 1, 1}, 1, {1, 2}},       {{1, 1, 2, 1, 1}, 2, {3}},    {{1, 2, 2, 1, 1, 1, 2}, 1, {1}},
        {{1, 2, 2, 1, 1, 1, 2}, 2, {2, 3}}, {{3, 1, 1, 3, 3, 3}, 3, {1}},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.sessions) + " session " + std::to_string(c.session));
        RyFile::TDbSqlite db;
        Open(db, QStringLiteral("laps%1.db").arg(++file));
        Data::TDbSessions sessions;
        sessions.Open(&db, RyFile::TDbList::dmWholeTable);
        for (int session : c.sessions) {
            Data::TLap lap;
            lap.Session = session;
            sessions.Laps()->InsertLap(lap);
        }
        // Through the lap view, and read alone by a list that has not made its view yet.
        Data::TDbSessions alone;
        alone.Open(&db, RyFile::TDbList::dmWholeTable);
        // Both reading paths must give the same first run.
        for (Data::TDbSessions* reader : {&sessions, &alone}) {
            Ry::TList<Data::TLap> found;
            reader->LoadLaps(c.session, found);
            std::vector<int> ids;
            for (int i = 1; i <= found.Count(); ++i)
                ids.push_back(found.GetRef(i).Id);
            EXPECT_EQ(ids, c.ids) << (reader == &alone ? "read alone" : "through the view");
        }
        alone.Open(nullptr, RyFile::TDbList::dmNoCache);
        sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    }
}

// `LoadRecords` appends to what the list already holds. `LoadLapRecords` takes samples from start
// to end inclusive, and stops with an error at the first position past the stored samples.
TEST_F(SessionStore, LoadRecordsAppendsAndLoadLapRecordsChecksThePositions) {
    Synthetic::TCircuit circuit = Circuit(1, 5);
    Data::TSession session = circuit.Session();
    Data::TSessionDownload body = circuit.Download();
    const int n = Sessions.InsertSession(session, body);
    Ry::TList<Data::TGpsCoordinate> out;
    Sessions.LoadRecords(n, out);
    Sessions.LoadRecords(n, out);
    // One lap of 5 samples stores 6, and two loads append 6 + 6 = 12.
    EXPECT_EQ(out.Count(), 12);

    struct Case {
        int start, end;
        int appended;
        const char* error;
    };
    // 1–6 gives all six samples. 3–2 ends before it starts and gives none, without error. 5–7
    // appends samples 5 and 6, then fails at 7. 0–1 fails at once.
    for (const Case& c : {Case{1, 6, 6, ""}, Case{3, 2, 0, ""}, Case{5, 7, 2, "TList : GetRef out of index"},
                          Case{0, 1, 0, "TList : GetRef out of index"}}) {
        Data::TLap lap;
        lap.Session = n;
        lap.Start = c.start;
        lap.End = c.end;
        Ry::TList<Data::TGpsCoordinate> samples;
        QString error;
        try {
            Sessions.LoadLapRecords(lap, samples);
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error) << c.start << "-" << c.end;
        // On an error, the samples appended before it stay in the list.
        EXPECT_EQ(samples.Count(), c.appended) << c.start << "-" << c.end;
    }
}

// Shows what the columns do to out-of-range values: texts cut to 16 characters, negative speed and
// lap time raised to 0, and a sector time of 1999 µs kept as 1 ms.
TEST_F(SessionStore, ValuesAreClampedAndCutAsTheColumnsSay) {
    Data::TSession session;
    session.DateTime = TTimeValue(42);
    session.Driver = "ABCDEFGHIJKLMNOPQRST";
    // The apostrophe is stored as written, so the track text is bound as a value.
    session.Track = "O'Hara circuit of the west";
    // A circuit without sector points: its one lap, timed, is closed, and its time as its row
    // keeps it is the best.
    session.Closed = true;
    Data::TSessionDownload body;
    Data::TGpsCoordinate sample;
    sample.Altitude = -35;
    sample.Speed = -4;
    sample.Gforce.X = -1;
    // The altitude of -35 is stored as is, while the speed of -4 becomes 0.
    body.Records.Add(sample);
    Data::TLap lap;
    lap.Start = lap.End = 1;
    lap.Time = TTimeValue(-5000);
    lap.SectorTimes[0] = TTimeValue(1999);
    body.Laps.Add(lap);

    const int n = Sessions.InsertSession(session, body);
    EXPECT_EQ(Peer().Value("SELECT CDRIVER FROM TSESSIONS_V3"), "text:ABCDEFGHIJKLMNOP");
    EXPECT_EQ(Peer().Value("SELECT CTRACK FROM TSESSIONS_V3"), "text:O'Hara circuit o");
    // The lap time of -5000 µs is stored as 0, and being the only timed lap it is also the best
    // time.
    EXPECT_EQ(Peer().Value("SELECT CBESTTIME FROM TSESSIONS_V3"), "integer:0");
    EXPECT_EQ(
        Peer().Value("SELECT CLAT || ',' || CLON || ',' || CALT || ',' || CSPD || ',' || CG FROM TS1_REC_V2"),
        "text:-1,-1,-35,0,65535");
    EXPECT_EQ(Peer().Value("SELECT CTIME || ',' || CS1 FROM TSESSIONS_LAPS_V1"), "text:0,1");

    Data::TGpsCoordinate missing[11];
    // Removes the row of key 11, the point read into `missing[1]`.
    Sessions.Points(n)->Delete(
        [] {
            Ry::TList<int> keys;
            keys.Add(11);
            return keys;
        }(),
        true);
    Sessions.LoadTrackPoints(n, missing);
    // A row removed from the table reads as the column defaults, 0 and 0, not as an empty point
    // like `missing[0]`.
    EXPECT_EQ(missing[1].Latitude, 0); // a missing row reads as the column defaults
    EXPECT_EQ(missing[1].Longitude, 0);
    EXPECT_TRUE(missing[0].IsEmpty());
}

// Each new lap key is one past the largest key stored in the table, read when the list makes its
// lap view.
TEST_F(SessionStore, LapKeysFollowTheLargestStoredKey) {
    Data::TDbLaps* laps = Sessions.Laps();
    Data::TLap lap;
    lap.Session = 1;
    EXPECT_EQ(laps->InsertLap(lap), 1);

    ASSERT_EQ(Peer().Exec("INSERT INTO TSESSIONS_LAPS_V1 (CIDX, CSESSION) VALUES (40, 2)"), SQLITE_OK);
    Data::TDbSessions other;
    other.Open(&Db, RyFile::TDbList::dmWholeTable);
    // The peer's row 40 is the largest key, so the next key is 41.
    EXPECT_EQ(other.Laps()->InsertLap(lap), 41);
    ASSERT_EQ(Peer().Exec("DELETE FROM TSESSIONS_LAPS_V1 WHERE CIDX > 1 AND CIDX < 41"), SQLITE_OK);
    Data::TDbSessions third;
    third.Open(&Db, RyFile::TDbList::dmWholeTable);
    // Rows 2 to 40 are gone and 41 is now the largest, so 42 follows, even though lower keys are
    // free.
    EXPECT_EQ(third.Laps()->InsertLap(lap), 42);
}

// When the largest lap key cannot be read because its table is gone, the insert throws rather than
// starting again at key 1.
TEST_F(SessionStore, FailedReadOfTheLargestLapKeyThrowsInsteadOfStartingAtOne) {
    Data::TDbLaps* laps = Sessions.Laps();
    ASSERT_EQ(Peer().Exec("DROP TABLE TSESSIONS_LAPS_V1"), SQLITE_OK);
    Data::TLap lap;
    lap.Session = 1;
    EXPECT_NE(ErrorOf([&] { laps->InsertLap(lap); }), "");
}

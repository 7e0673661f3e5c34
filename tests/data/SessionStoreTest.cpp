#include "SessionStoreFixture.h"
#include "file/FileException.h"

#include <cstdint>

using Data::TDbSessions;

namespace {

// The sample texts the table must hold for a coordinate: CLAT|CLON|CALT|CSPD|CG.
QString SampleText(const Data::TGpsCoordinate& c) {
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(c.Latitude)
        .arg(c.Longitude)
        .arg(c.Altitude)
        .arg(c.Speed)
        .arg(Data::GforceToInt64(c.Gforce));
}

bool SameCoordinate(const Data::TGpsCoordinate& a, const Data::TGpsCoordinate& b) {
    return a.Latitude == b.Latitude && a.Longitude == b.Longitude && a.Altitude == b.Altitude &&
           a.Speed == b.Speed && Data::GforceToInt64(a.Gforce) == Data::GforceToInt64(b.Gforce);
}

} // namespace

using SessionStore = SessionStoreFixture;

TEST_F(SessionStore, StoredSessionReadsBackFieldByFieldThroughAnotherConnection) {
    const Synthetic::TCircuit circuit = Circuit();
    Data::TSession session = circuit.Session();
    Data::TSessionDownload body = circuit.Download();
    // Times with microseconds: the store keeps milliseconds, truncated.
    body.Laps.Ref(2).Time = TTimeValue(body.Laps.GetRef(2).Time.Value() - 1500);
    body.Laps.Ref(2).Speeds[1].SetValue(123456, 3);
    session.Track = "Circle-3";
    session.Es = 3;

    const int n = Sessions.InsertSession(session, body);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(session.BestTime.Value(), 4000000 - 1500);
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
    const QString start = QString::number(session.DateTime.Value());
    EXPECT_EQ(Rows("SELECT * FROM TSESSIONS_V3"),
              QStringList{"1|" + start + "|Synth|Circle-3|3|3998|3|100|1|1|8"});
    EXPECT_EQ(Rows("SELECT DISTINCT typeof(CDATETIME) || typeof(CES) || typeof(CBESTTIME) || typeof(CGF) "
                   "|| typeof(CDRIVER) FROM TSESSIONS_V3"),
              QStringList{"integerintegerintegerintegertext"});
    EXPECT_EQ(Rows("SELECT CNAME, CVALUE FROM TKEYS ORDER BY CNAME"), QStringList{"TSESSIONS|1"});

    // Track points: 11 rows, the finish line, sectors and speed points; absent ones empty.
    QStringList points;
    points << "1|" + SampleText(body.Points[0]);
    for (int i = 1; i <= 5; ++i)
        points << QString::number(10 + i) + '|' + SampleText(body.Points[i]);
    for (int i = 1; i <= 5; ++i)
        points << QString::number(20 + i) + '|' + SampleText(body.Points[5 + i]);
    EXPECT_EQ(Rows("SELECT * FROM TS1_PTS_V2 ORDER BY CIDX"), points);
    EXPECT_EQ(Rows("SELECT CLAT, CLON FROM TS1_PTS_V2 WHERE CIDX=15"), QStringList{"-1|-1"});

    QStringList samples;
    for (int i = 1; i <= body.Records.Count(); ++i)
        samples << QString::number(i) + '|' + SampleText(body.Records.GetRef(i));
    EXPECT_EQ(Rows("SELECT * FROM TS1_REC_V2 ORDER BY CIDX"), samples);
    EXPECT_EQ(Rows("SELECT DISTINCT typeof(CLAT) || typeof(CG) FROM TS1_REC_V2"),
              QStringList{"integerinteger"});

    EXPECT_EQ(Rows("SELECT * FROM TSESSIONS_LAPS_V1 ORDER BY CIDX"),
              QStringList({"1|1|1|41|4000|1333|1333|1333|0|0|0|0|0|0|0",
                           "2|1|41|81|3998|1333|1333|1333|0|0|0|123456|0|0|0",
                           "3|1|81|121|4000|1333|1333|1333|0|0|0|0|0|0|0"}));

    // Read back through a table view of its own on a second connection.
    RyFile::TDbSqlite other;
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
        EXPECT_EQ(lap.Time.Value(), given.Time.Value() / 1000 * 1000);
        for (int s = 0; s < 5; ++s) {
            EXPECT_EQ(lap.SectorTimes[s].Value(), given.SectorTimes[s].Value() / 1000 * 1000);
            EXPECT_EQ(lap.Speeds[s].GetValue(3), given.Speeds[s].GetValue(3));
        }
    }

    Ry::TList<Data::TGpsCoordinate> lapRecords;
    reader.LoadLapRecords(laps.GetRef(2), lapRecords);
    ASSERT_EQ(lapRecords.Count(), 41); // the boundary samples are shared with both neighbours
    EXPECT_TRUE(SameCoordinate(lapRecords.GetRef(1), body.Records.GetRef(41)));
    EXPECT_TRUE(SameCoordinate(lapRecords.GetRef(41), body.Records.GetRef(81)));
}

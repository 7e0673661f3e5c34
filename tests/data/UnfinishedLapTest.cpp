// The lap a session ends in, the driver gone into the pits part-way round: kept as a row to
// replay, never the session's best and never one of its laps, on circuits and stages, for
// sessions stored now and sessions stored before.
#include "SessionStoreFixture.h"
#include "data/LapClosing.h"

#include <QRegularExpression>
#include <functional>
#include <initializer_list>

namespace {

using Data::TLapClosing;

Data::TGpsCoordinate Point(int j) {
    Data::TGpsCoordinate c;
    c.Latitude = 45'000'000 + j;
    c.Longitude = 5'000'000 + j;
    return c;
}

// The 11 track points of a session with those sector points valid.
struct TPoints {
    TPoints(std::initializer_list<int> sectorPoints) {
        Points[0] = Point(0);
        for (int j : sectorPoints)
            Points[j] = Point(j);
    }
    Data::TGpsCoordinate Points[11];
};

Data::TLap Timed(std::initializer_list<int> sectorMs) {
    Data::TLap lap;
    int i = 0;
    for (int ms : sectorMs) {
        lap.SectorTimes[i++] = TTimeValue(ms * 1000LL);
        lap.Time += TTimeValue(ms * 1000LL);
    }
    return lap;
}

TEST(LapClosing, ClosingSectorAndFinishedLapsOfEveryShapeOfTrack) {
    struct Case {
        const char* Name;
        bool Closed;
        TPoints Points;
        int Closing;
        std::initializer_list<int> LapMs; // a lap's sector times
        bool Finished;
    };
    const Case cases[] = {
        {"circuit, two sector points, a whole lap", true, {1, 2}, 3, {20'000, 21'000, 19'000}, true},
        {"circuit, two sector points, ended after the second", true, {1, 2}, 3, {20'000, 21'000}, false},
        {"circuit, points 1 and 3: the sector after the last", true, {1, 3}, 4, {9, 9, 9, 9}, true},
        {"circuit without sector points", true, {}, 1, {61'000}, true},
        {"circuit with five points: a sixth sector no record times",
         true,
         {1, 2, 3, 4, 5},
         6,
         {9, 9, 9, 9, 9},
         true},
        {"stage, finish moved down to 3, a whole run", false, {1, 2, 3}, 3, {15'000, 16'000, 17'000}, true},
        {"stage, ended after its first sector point", false, {1, 2, 3}, 3, {15'000}, false},
        {"stage with all five points", false, {1, 2, 3, 4, 5}, 5, {9, 9, 9, 9, 9}, true},
        {"stage without sector points: no run ever closes", false, {}, 0, {0, 0, 0, 0, 49'300}, false},
        {"a row no sector block timed (made by hand)", true, {1, 2}, 3, {0, 0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TLapClosing closing(c.Points.Points, c.Closed);
        EXPECT_EQ(closing.Sector(), c.Closing);
        EXPECT_EQ(closing.IsFinished(Timed(c.LapMs)), c.Finished);
    }
    // Nothing known of the track: every lap counts.
    EXPECT_TRUE(TLapClosing().IsFinished(Timed({20'000})));
    EXPECT_EQ(TLapClosing().Sector(), -1);
}

TEST(LapClosing, BestAndCountAreThoseOfTheFinishedLaps) {
    const TPoints points{1, 2};
    const TLapClosing closing(points.Points, true);
    Ry::TList<Data::TLap> laps;
    for (std::initializer_list<int> lap :
         {std::initializer_list<int>{30, 31, 29}, {30, 30, 30}, {31, 30, 30}, {20, 5}})
        laps.Add(Timed(lap));
    EXPECT_EQ(closing.FinishedCount(laps), 3);
    ASSERT_TRUE(closing.BestTime(laps).has_value());
    EXPECT_EQ(closing.BestTime(laps)->Value(), 90'000) << "the 25 ms of the last lap are no lap time";
    while (laps.Count() > 1)
        laps.Delete(1);
    EXPECT_EQ(closing.FinishedCount(laps), 0);
    EXPECT_FALSE(closing.BestTime(laps).has_value());
}

// Four laps of the circuit or runs of the stage, lap 2 the fastest; the session ends half-way
// round the last, past its first sector point, as the logger leaves it.
class UnfinishedLap : public SessionStoreFixture {
protected:
    static constexpr std::int64_t FastestMs = 5'000;
    static constexpr std::int64_t PartMs = 2'000; // the first sector: all the last lap has

    static Synthetic::TCircuit Shape(bool closed) {
        Synthetic::TCircuit circuit = Circuit(4, 60);
        circuit.Closed = closed;
        // The stage's finish is its last sector point, which the decoder moves down behind
        // the others: points 1, 2 and 3.
        if (!closed)
            circuit.SectorFractions = {1.0 / 3, 2.0 / 3, 1.0};
        return circuit;
    }
    static Data::TSessionDownload EndedMidLap(const Synthetic::TCircuit& circuit) {
        Data::TSessionDownload body = circuit.Download();
        body.Laps.Ref(2).Time = TTimeValue(FastestMs * 1000);
        Data::TLap& last = body.Laps.Ref(body.Laps.Count());
        last.End = last.Start + circuit.SamplesPerLap / 2;
        for (TTimeValue& sector : last.SectorTimes)
            sector = TTimeValue();
        last.SectorTimes[0] = last.Time = TTimeValue(PartMs * 1000);
        while (body.Records.Count() > last.End)
            body.Records.Delete(body.Records.Count());
        return body;
    }
    int Store(bool closed, int hour) {
        const Synthetic::TCircuit circuit = Shape(closed);
        Data::TSession session = circuit.Session();
        session.DateTime = session.DateTime + TTimeValue::FromTime(hour, 0, 0, 0);
        session.LapCount = 3; // the logger's own count
        Data::TSessionDownload body = EndedMidLap(circuit);
        const int n = Sessions.InsertSession(session, body);
        EXPECT_EQ(session.BestTime.Value(), FastestMs * 1000);
        return n;
    }
    QString Value(const char* sql, int session) {
        return Peer().Value(QString::fromLatin1(sql).arg(session));
    }
};

// Before, the store took the last lap's 2 s for the session's best.
TEST_F(UnfinishedLap, StoreKeepsEveryRowAndTakesTheBestOfTheFinishedLapsOnCircuitAndStage) {
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "circuit" : "stage");
        const int n = Store(closed, closed ? 1 : 2);
        EXPECT_EQ(Value("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1", n), "integer:5000");
        EXPECT_EQ(Value("SELECT CLAPS FROM TSESSIONS_V3 WHERE CIDX=%1", n), "integer:3");
        EXPECT_EQ(Value("SELECT group_concat(CTIME) FROM TSESSIONS_LAPS_V1 WHERE CSESSION=%1", n),
                  "text:6000,5000,6000,2000");

        Trace.Take();
        Ry::TList<Data::TLap> laps;
        Sessions.LoadLaps(n, laps);
        ASSERT_EQ(laps.Count(), 4);
        EXPECT_TRUE(Trace.Take().filter("UPDATE").isEmpty()) << "the stored best is right";
        const TLapClosing closing = Sessions.LapClosing(n);
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(closing.IsFinished(laps.GetRef(i)), i < 4) << "lap " << i;
    }
}

// Before, the read found the stored 2 s right and kept it.
TEST_F(UnfinishedLap, SessionStoredBeforeKeepsItsRowsAndGetsTheRightBestAtItsNextRead) {
    const int circuit = Store(true, 1);
    const int stage = Store(false, 2);
    // What the older store wrote: the unfinished lap's time as the best. The stage's track
    // points are still in the table of an older version, not opened since.
    ASSERT_EQ(Peer().Exec(QStringLiteral("UPDATE TSESSIONS_V3 SET CBESTTIME=2000;"
                                         "ALTER TABLE TS%1_PTS_V2 RENAME TO TS%1_PTS_V1;")
                              .arg(stage)),
              SQLITE_OK);
    const QString schema = Peer().Value("SELECT group_concat(name) FROM sqlite_master");

    TOtherSessions other(*this);
    Data::TDbSessions& next = other.Sessions;
    for (int n : {circuit, stage}) {
        SCOPED_TRACE(n);
        Ry::TList<Data::TLap> laps;
        next.LoadLaps(n, laps);
        EXPECT_EQ(laps.Count(), 4);
        EXPECT_EQ(Value("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1", n), "integer:5000");
        EXPECT_EQ(Value("SELECT count(*) FROM TSESSIONS_LAPS_V1 WHERE CSESSION=%1", n), "integer:4");
        Data::TSession session;
        next.LoadSession(n, session);
        EXPECT_EQ(session.BestTime.Value(), FastestMs * 1000);
    }
    EXPECT_EQ(Peer().Value("SELECT group_concat(name) FROM sqlite_master"), schema) << "no table made";
}

// The correction of an old best is a write made while reading: a file that refuses it (made
// read-only, failing) refused every look at the session's laps, at each rebuild of the tree.
TEST_F(UnfinishedLap, ABestTheFileCannotTakeLeavesTheLapsReadAndIsCorrectedOnceItCan) {
    const int circuit = Store(true, 1);
    ASSERT_EQ(Peer().Exec(QStringLiteral("UPDATE TSESSIONS_V3 SET CBESTTIME=2000;"
                                         "CREATE TRIGGER REFUSED BEFORE UPDATE ON TSESSIONS_V3 BEGIN "
                                         "SELECT RAISE(ABORT, 'refused'); END")),
              SQLITE_OK);
    TOtherSessions other(*this);
    Data::TDbSessions& next = other.Sessions;
    Ry::TList<Data::TLap> laps;
    EXPECT_NO_THROW(next.LoadLaps(circuit, laps));
    EXPECT_EQ(laps.Count(), 4);
    EXPECT_EQ(Value("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1", circuit), "integer:2000");

    ASSERT_EQ(Peer().Exec(QStringLiteral("DROP TRIGGER REFUSED")), SQLITE_OK);
    next.LoadLaps(circuit, laps);
    EXPECT_EQ(laps.Count(), 4);
    EXPECT_EQ(Value("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1", circuit), "integer:5000");
}

TEST_F(UnfinishedLap, WithoutAFinishedLapNoBestAndWithoutTrackPointsEveryLapCounts) {
    struct Case {
        const char* Name;
        bool Closed;
        std::vector<double> SectorFractions;
        bool DropPoints;
        const char* Best; // what the next read leaves in "CBESTTIME"
    };
    const Case cases[] = {
        // The session's one lap left half-way: the logger's table says no lap, no best.
        {"circuit, one unfinished lap", true, {1.0 / 3, 2.0 / 3}, false, "integer:356400000"},
        // No sector point: no run ever closes; the one row spans the session.
        {"stage without sector points", false, {}, false, "integer:356400000"},
        // Nothing tells the lap unfinished: it counts, as it always did.
        {"track point table gone", true, {1.0 / 3, 2.0 / 3}, true, "integer:2000"},
    };
    int hour = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Synthetic::TCircuit circuit = Circuit(1, 60);
        circuit.Closed = c.Closed;
        circuit.SectorFractions = c.SectorFractions;
        Data::TSession session = circuit.Session();
        session.DateTime = session.DateTime + TTimeValue::FromTime(++hour, 0, 0, 0);
        session.LapCount = 0;
        session.BestTime = TTimeValue();
        Data::TSessionDownload body = circuit.Download();
        Data::TLap& only = body.Laps.Ref(1);
        for (TTimeValue& sector : only.SectorTimes)
            sector = TTimeValue();
        only.SectorTimes[c.SectorFractions.empty() ? 4 : 0] = only.Time = TTimeValue(PartMs * 1000);
        const int n = Sessions.InsertSession(session, body);
        EXPECT_EQ(session.BestTime.Value(), Data::TDbSessions::NoBestTime) << "no finished lap";
        if (c.DropPoints) {
            ASSERT_EQ(Peer().Exec(QStringLiteral("DROP TABLE TS%1_PTS_V2").arg(n)), SQLITE_OK);
        }

        TOtherSessions other(*this);
        Data::TDbSessions& next = other.Sessions;
        Ry::TList<Data::TLap> laps;
        next.LoadLaps(n, laps);
        EXPECT_EQ(laps.Count(), 1) << "kept, to be replayed";
        EXPECT_EQ(Value("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1", n), c.Best);
        EXPECT_EQ(Value("SELECT count(*) FROM sqlite_master WHERE name LIKE 'TS%1_PTS%%'", n),
                  c.DropPoints ? "integer:0" : "integer:1");
    }
}

// Before, a session without a finished lap was stored with the logger's best, which the next
// read of its laps wrote over with 99 hours: a read that changed the file, which every other
// program then took for a change (and a best past 99 hours, or a closing sector under a
// millisecond, which its row keeps as none, the same).
TEST_F(UnfinishedLap, StoredBestIsTheOneTheReadFindsSoThatReadingWritesNothing) {
    const auto none = [](Data::TLap& lap) {
        for (TTimeValue& sector : lap.SectorTimes)
            sector = TTimeValue();
    };
    struct Case {
        const char* Name;
        std::function<void(Synthetic::TCircuit&)> Track;
        std::function<void(Data::TSessionDownload&)> Laps;
        const char* Best;
    };
    const Case cases[] = {
        {"circuit, its one lap left half-way", [](Synthetic::TCircuit& c) { c.LapCount = 1; },
         [&](Data::TSessionDownload& b) {
             none(b.Laps.Ref(1));
             b.Laps.Ref(1).SectorTimes[0] = b.Laps.Ref(1).Time = TTimeValue(PartMs * 1000);
         },
         "integer:356400000"},
        {"stage without sector points: no run closes",
         [](Synthetic::TCircuit& c) {
             c.LapCount = 1;
             c.Closed = false;
             c.SectorFractions = {};
         },
         [&](Data::TSessionDownload& b) {
             none(b.Laps.Ref(1));
             b.Laps.Ref(1).SectorTimes[4] = b.Laps.Ref(1).Time = TTimeValue(PartMs * 1000);
         },
         "integer:356400000"},
        {"ended before its first sector point: no lap at all", [](Synthetic::TCircuit& c) { c.LapCount = 0; },
         [](Data::TSessionDownload&) {}, "integer:356400000"},
        {"circuit, its last lap left half-way", [](Synthetic::TCircuit&) {},
         [](Data::TSessionDownload& b) { b = EndedMidLap(Shape(true)); }, "integer:5000"},
        {"stage, its last run left half-way", [](Synthetic::TCircuit& c) { c = Shape(false); },
         [](Data::TSessionDownload& b) { b = EndedMidLap(Shape(false)); }, "integer:5000"},
        {"every lap closed, the last the shortest", [](Synthetic::TCircuit&) {},
         [](Data::TSessionDownload& b) { b.Laps.Ref(b.Laps.Count()).Time = TTimeValue(FastestMs * 1000); },
         "integer:5000"},
        {"closing sector under a millisecond: the row keeps no time for it", [](Synthetic::TCircuit&) {},
         [](Data::TSessionDownload& b) {
             b.Laps.Ref(2).SectorTimes[2] = TTimeValue(400);
             b.Laps.Ref(2).Time = TTimeValue(FastestMs * 1000 + 999);
         },
         "integer:6000"},
        {"every lap past 99 hours", [](Synthetic::TCircuit& c) { c.LapCount = 2; },
         [](Data::TSessionDownload& b) {
             for (int i = 1; i <= b.Laps.Count(); ++i)
                 b.Laps.Ref(i).Time = TTimeValue(100LL * 3600 * 1'000'000);
         },
         "integer:356400000"},
    };
    int hour = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Synthetic::TCircuit circuit = Circuit(4, 60);
        c.Track(circuit);
        Data::TSession session = circuit.Session();
        session.DateTime = session.DateTime + TTimeValue::FromTime(++hour, 0, 0, 0);
        // The logger's table: no lap, no best, or the best of the laps it closed.
        session.BestTime = TTimeValue(hour % 2 == 0 ? 0 : FastestMs * 1000);
        Data::TSessionDownload body = circuit.Download();
        c.Laps(body);
        const int n = Sessions.InsertSession(session, body);
        EXPECT_EQ(Value("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1", n), c.Best);
        EXPECT_EQ(QStringLiteral("integer:%1").arg(session.BestTime.Value() / 1000), c.Best) << "given back";

        // What another program sees of the file: SQLite's count of other connections' commits,
        // and the change counters the watch of this one follows.
        const QString version = Peer().Value("PRAGMA data_version");
        Sessions.LookAtFile();
        const Data::TDbSessions::TSeen seen = Sessions.Seen();
        Trace.Take();
        Ry::TList<Data::TLap> laps;
        Sessions.LoadLaps(n, laps);
        Data::TLapClosing closing;
        Sessions.LoadLaps(n, laps, &closing);
        {
            // The next start of the program, on a connection of its own.
            TOtherSessions other(*this);
            Data::TDbSessions& next = other.Sessions;
            next.LoadLaps(n, laps);
            next.LoadLaps(n, laps, &closing);
            Data::TSession read;
            next.LoadSession(n, read);
            EXPECT_EQ(read.BestTime, session.BestTime);
        }
        const QStringList writes =
            Trace.Take().filter(QRegularExpression(QStringLiteral("^(INSERT|UPDATE|DELETE|CREATE|DROP) ")));
        EXPECT_TRUE(writes.isEmpty()) << writes.join(u'\n').toStdString();
        EXPECT_EQ(Peer().Value("PRAGMA data_version"), version) << "the file was written";
        Sessions.LookAtFile();
        EXPECT_EQ(Sessions.Seen(), seen);
        EXPECT_EQ(Value("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1", n), c.Best);
    }
}

// Before, every read of a session's laps opened its track point table to tell its unfinished
// lap, a table per session: the read of a thousand sessions' laps took 2.4 times the read of
// their lap rows. The laps alone show the stored best right where its lap is one the logger
// closed; the points are read where only they can tell, and always for the closed laps asked.
TEST_F(UnfinishedLap, LapsAreReadWithoutTheTrackPointsWhereTheLapsAloneShowTheStoredBest) {
    struct Case {
        const char* Name;
        std::function<Data::TSessionDownload()> Body;
        const char* StoredBest; // written over the store's by an older program, "" for none
        bool PointsRead;
        const char* Best;
        int Finished;
    };
    const auto closedLaps = [](int count, std::int64_t lastMs) {
        return [=] {
            Data::TSessionDownload body = Shape(true).Download();
            while (body.Laps.Count() > count)
                body.Laps.Delete(body.Laps.Count());
            if (lastMs != 0)
                body.Laps.Ref(count).Time = TTimeValue(lastMs * 1000);
            return body;
        };
    };
    const Case cases[] = {
        {"every lap closed", closedLaps(4, 0), "", false, "integer:6000", 4},
        {"the last the shortest, timed as the one before", closedLaps(4, FastestMs), "", false,
         "integer:5000", 4},
        {"the last the shortest, left half-way", [] { return EndedMidLap(Shape(true)); }, "", false,
         "integer:5000", 3},
        {"the last the shortest, its middle sector untimed (a point its fix missed): only the points "
         "tell it closed",
         [&] {
             Data::TSessionDownload body = closedLaps(4, FastestMs)();
             body.Laps.Ref(4).SectorTimes[1] = TTimeValue();
             return body;
         },
         "", true, "integer:5000", 4},
        {"one lap only: nothing before it shows how laps close", closedLaps(1, 0), "", true, "integer:6000",
         1},
        {"an older store's best that no lap has", closedLaps(4, 0), "1", true, "integer:6000", 4},
        {"an older store's best: the unfinished lap's", [] { return EndedMidLap(Shape(true)); }, "2000", true,
         "integer:5000", 3},
    };
    int hour = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Data::TSession session = Shape(true).Session();
        session.DateTime = session.DateTime + TTimeValue::FromTime(++hour, 0, 0, 0);
        Data::TSessionDownload body = c.Body();
        const int n = Sessions.InsertSession(session, body);
        if (*c.StoredBest) {
            ASSERT_EQ(Peer().Exec(QStringLiteral("UPDATE TSESSIONS_V3 SET CBESTTIME=%1 WHERE CIDX=%2")
                                      .arg(QString::fromLatin1(c.StoredBest))
                                      .arg(n)),
                      SQLITE_OK);
        }

        TOtherSessions other(*this);
        Data::TDbSessions& next = other.Sessions;
        Trace.Take();
        Ry::TList<Data::TLap> laps;
        next.LoadLaps(n, laps);
        EXPECT_EQ(!Trace.Take().filter("_PTS_").isEmpty(), c.PointsRead);
        EXPECT_EQ(Value("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1", n), c.Best);
        Data::TLapClosing closing;
        next.LoadLaps(n, laps, &closing);
        EXPECT_FALSE(Trace.Take().filter("_PTS_").isEmpty()) << "which laps are closed is asked";
        EXPECT_EQ(closing.FinishedCount(laps), c.Finished);
    }
}

// Rows made by hand may have a lap unfinished before the last: the laps alone take it for closed
// and its time for a right best, and write nothing; the points correct it once asked, and no
// read of either kind writes over the other's afterwards.
TEST_F(UnfinishedLap, ReadsFromTheLapsAndFromThePointsNeverTakeTurnsWritingTheBest) {
    Data::TSession session = Shape(true).Session();
    Data::TSessionDownload body = Shape(true).Download();
    Data::TLap& second = body.Laps.Ref(2);
    second.SectorTimes[2] = TTimeValue();
    second.Time = TTimeValue(PartMs * 1000);
    const int n = Sessions.InsertSession(session, body);
    EXPECT_EQ(Value("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1", n), "integer:6000");
    ASSERT_EQ(Peer().Exec(QStringLiteral("UPDATE TSESSIONS_V3 SET CBESTTIME=2000")), SQLITE_OK);

    const auto readWrites = [&](bool askClosed) {
        TOtherSessions other(*this);
        Trace.Take();
        Ry::TList<Data::TLap> laps;
        Data::TLapClosing closing;
        other.Sessions.LoadLaps(n, laps, askClosed ? &closing : nullptr);
        return Trace.Take().filter(QRegularExpression(QStringLiteral("^UPDATE TSESSIONS_V3 "))).count();
    };
    EXPECT_EQ(readWrites(false), 0);
    EXPECT_EQ(Value("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1", n), "integer:2000");
    EXPECT_EQ(readWrites(true), 1);
    EXPECT_EQ(Value("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1", n), "integer:6000");
    for (bool askClosed : {false, true, false})
        EXPECT_EQ(readWrites(askClosed), 0);
    EXPECT_EQ(Value("SELECT CBESTTIME FROM TSESSIONS_V3 WHERE CIDX=%1", n), "integer:6000");
}

} // namespace

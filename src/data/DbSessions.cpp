#include "data/DbSessions.h"

#include "core/Numbers.h"
#include "data/LapClosing.h"
#include "data/SessionTables.h"
#include "file/Db.h"
#include "file/DbListImportFromTable.h"
#include "file/FileException.h"
#include "file/Transaction.h"

#include <algorithm>

namespace Data {

namespace {

Ry::TPtr<RyFile::TDbListFields> SessionFields() {
    Ry::TPtr<RyFile::TDbListFields> fields(new RyFile::TDbListFields);
    fields->AddField(RyFile::ftTime, QStringLiteral("CDATETIME"));
    fields->AddField(RyFile::ftText, QStringLiteral("CDRIVER"));
    fields->AddField(RyFile::ftText, QStringLiteral("CTRACK"));
    fields->AddField(RyFile::ftInteger, QStringLiteral("CES"));
    fields->AddField(RyFile::ftInteger, QStringLiteral("CBESTTIME"));
    fields->AddField(RyFile::ftInteger, QStringLiteral("CLAPS"));
    fields->AddField(RyFile::ftInteger, QStringLiteral("CPERIOD"));
    fields->AddField(RyFile::ftBool, QStringLiteral("CCLOSED"));
    fields->AddField(RyFile::ftBool, QStringLiteral("CGF"));
    fields->AddField(RyFile::ftInteger, QStringLiteral("CSAT"));
    fields->SetUnique(TDbSessions::fDateTime, true);
    fields->SetMaxLength(TDbSessions::fDriver, 16);
    fields->SetMaxLength(TDbSessions::fTrack, 16);
    return fields;
}

UnicodeString LapTableName() {
    return QStringLiteral("TSESSIONS_LAPS_V1");
}

UnicodeString Flag(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The best time a session's row holds for its laps, as read from their rows: the shortest
// finished lap, 99 hours when none is finished (nor any past that).
std::int64_t RowBestTime(const TLapClosing& closing, const Ry::TList<TLap>& laps) {
    const std::optional<TTimeValue> finished = closing.BestTime(laps);
    return finished ? std::min(finished->Value(), TDbSessions::NoBestTime) : TDbSessions::NoBestTime;
}

// Whether the row's best (µs) is the one its laps give, told from the laps alone; false when
// only the sector points can tell. The best is never shorter than the shortest lap but an
// unfinished last one (a session the driver ended in the pits, as most are), and is it when that
// lap is closed. The store wrote the best the points give: a last lap the laps only take for
// unfinished that was the best makes the two differ, and the points are asked.
bool BestKnownFromLaps(const Ry::TList<TLap>& laps, std::int64_t best) {
    std::int64_t shortest = TDbSessions::NoBestTime;
    bool closed = false;
    for (int i = 1; i <= laps.Count(); ++i) {
        if (TLapClosing::KnownUnfinished(laps, i))
            continue;
        const std::int64_t time = laps.GetRef(i).Time.Value();
        if (time < shortest)
            closed = false;
        if (time <= shortest) {
            shortest = time;
            closed = closed || TLapClosing::KnownClosed(laps, i);
        }
    }
    if (shortest == TDbSessions::NoBestTime)
        return best == TDbSessions::NoBestTime;
    return best == shortest && closed;
}

} // namespace

TDbSessions::TDbSessions() : TDbList(QStringLiteral("TSESSIONS_V3"), SessionFields()) {
    FOrder = Ry::TPtr<RyFile::TDbListOrder>(NewOrder());
    FOrder->Add(fDateTime, RyFile::TDbListOrder::soDescending);
}

TDbSessions::~TDbSessions() {
    FRecords.clear();
    FPoints.clear();
    FLaps = {};
}

void TDbSessions::OnTableCreated() {
    for (const char* oldName : {"TSESSIONS_V2", "TSESSIONS_V1"}) {
        const UnicodeString name = QString::fromLatin1(oldName);
        if (!Database()->TableExists(name))
            continue;
        RyFile::TDbListImportFromTable import(this, Database(), name);
        import.Import();
        return;
    }
}

int TDbSessions::NewKey(const RyFile::TDbValueMap&) {
    RyFile::TDb* database = Database();
    if (!database)
        return 0;
    // Read and counted in one batch: another program's store between the two would take the
    // same key.
    RyFile::TTransaction transaction(database);
    transaction.Start();
    const int largest = LargestSessionKeyInUse(*database);
    const int key =
        largest < MaxInt32Value() ? database->NextKey(QStringLiteral("TSESSIONS"), largest + 1) : 0;
    transaction.Commit();
    return key;
}

UnicodeString TDbSessions::PointsTableName(int session) {
    return QStringLiteral("TS%1_PTS_V2").arg(session);
}

UnicodeString TDbSessions::RecordsTableName(int session) {
    return QStringLiteral("TS%1_REC_V2").arg(session);
}

UnicodeString TDbSessions::LapsTableName() {
    return LapTableName();
}

TDbLaps* TDbSessions::Laps() {
    if (!FLaps.Get()) {
        Ry::TPtr<TDbLaps> laps(new TDbLaps(LapTableName()));
        laps->Open(Database(), dmWholeTable);
        FLaps = laps;
    }
    return FLaps.Get();
}

TDbCoordinates* TDbSessions::CoordinatesView(TViewMap& views, int session, const UnicodeString& tableName,
                                             TDbCoordinates::TOlderTable olderTable) {
    const auto found = views.find(session);
    if (found != views.end())
        return found->second.Get();
    // Kept only once bound: a view whose table could not be made is not handed out again.
    Ry::TPtr<TDbCoordinates> view(new TDbCoordinates(tableName, olderTable));
    view->Open(Database(), dmWholeTable);
    views.emplace(session, view);
    return view.Get();
}

TDbCoordinates* TDbSessions::Points(int session) {
    return CoordinatesView(FPoints, session, PointsTableName(session));
}

TDbCoordinates* TDbSessions::Records(int session) {
    return CoordinatesView(FRecords, session, RecordsTableName(session));
}

int TDbSessions::InsertSession(TSession& session, TSessionDownload& body) {
    // The lap the session ended in is no lap time: only the logger's closed laps are best. The
    // best is the one the next read of these laps finds (LoadLaps), from the laps as their rows
    // keep them, for a session without a finished lap too, whatever the logger's table said:
    // that read would otherwise write over it, and every other program take the file for changed.
    Ry::TList<TLap> stored;
    stored.Reserve(body.Laps.Count());
    TDbLaps::AsStored(body.Laps, stored);
    session.BestTime = TTimeValue(RowBestTime(TLapClosing(body.Points, session.Closed), stored));

    // Another file that took this one's place at its path (a backup put back, a new data.db where
    // it was removed during a download, made at the statement after a store it refused) takes the
    // store: the views read it, and make the tables it lacks, and the views of the file that left
    // go, before the batch writes through them.
    if (RyFile::TDb* const database = Database()) {
        database->LookAtPath();
        if (FileTakenOver())
            LookAtFile();
        else
            DropViewsOfSessionsGone();
    }

    const bool lapViewExisted = FLaps.Get() != nullptr;
    int n = 0;
    bool pointsExisted = false;
    bool recordsExisted = false;
    try {
        RyFile::TTransaction sessionScope(this);
        sessionScope.Start();
        const RyFile::TDbValueMap values{{fDateTime, UnicodeString::number(session.DateTime.Value())},
                                         {fDriver, session.Driver},
                                         {fTrack, session.Track},
                                         {fEs, UnicodeString::number(session.Es)},
                                         {fBestTime, UnicodeString::number(session.BestTime.Value() / 1000)},
                                         {fLapCount, UnicodeString::number(session.LapCount)},
                                         {fPeriod, UnicodeString::number(session.Period)},
                                         {fClosed, Flag(session.Closed)},
                                         {fGforce, Flag(session.Gforce)},
                                         {fSat, UnicodeString::number(session.Sat)}};
        // The table takes no row of defaults only (nor any row without a database) and answers
        // 0: the parts of such a session would otherwise be stored under the key 0, which no
        // session has. The best of no finished lap is the store's own, no data of the session's.
        RyFile::TDbValueMap given = values;
        if (session.BestTime.Value() == NoBestTime)
            given.erase(fBestTime);
        if (IsDefaultRecord(given) || !Database())
            throw RyFile::Exception(QStringLiteral("The session holds no data: nothing was stored."));
        // The key is asked for here, not by the insert: the table would take a row under 0 when
        // every key is used.
        const int key = NewKey(values);
        if (key == 0)
            throw RyFile::Exception(
                QStringLiteral("Every session key is in use in this file: nothing was stored."));
        n = Insert(values, key);
        pointsExisted = FPoints.count(n) != 0;
        recordsExisted = FRecords.count(n) != 0;

        // The tables of a new key are new: an older table of that name belongs to a row an
        // import left behind in an older session table, and keeps its rows.
        TDbCoordinates* points = CoordinatesView(FPoints, n, PointsTableName(n), TDbCoordinates::otLeave);
        RyFile::TTransaction pointsScope(points);
        pointsScope.Start();
        points->InsertCoordinate(body.Points[0], 1);
        for (int i = 1; i <= 5; ++i) {
            points->InsertCoordinate(body.Points[i], 10 + i);
            points->InsertCoordinate(body.Points[5 + i], 20 + i);
        }

        TDbCoordinates* records = CoordinatesView(FRecords, n, RecordsTableName(n), TDbCoordinates::otLeave);
        RyFile::TTransaction recordsScope(records);
        recordsScope.Start();
        for (int i = 1; i <= body.Records.Count(); ++i)
            records->InsertCoordinate(body.Records.GetRef(i), 0);

        TDbLaps* laps = Laps();
        RyFile::TTransaction lapsScope(laps);
        lapsScope.Start();
        for (int i = 1; i <= body.Laps.Count(); ++i) {
            body.Laps.Ref(i).Session = n;
            laps->InsertLap(body.Laps.GetRef(i));
        }

        lapsScope.Commit();
        recordsScope.Commit();
        pointsScope.Commit();
        sessionScope.Commit();
    } catch (...) {
        ForgetFailedStore(n, lapViewExisted, pointsExisted, recordsExisted);
        throw;
    }
    return n;
}

void TDbSessions::ForgetFailedStore(int session, bool lapViewExisted, bool pointsExisted,
                                    bool recordsExisted) {
    // The rollback took the session's key back with its tables (and the lap table, when this
    // store made it): the next store is given the same key, and must not find views of tables
    // that are gone, nor views that count keys past rows that are gone.
    if (!lapViewExisted)
        FLaps = {};
    else
        FLaps->ResetLastKey();
    if (session == 0)
        return;
    const auto forget = [session](TViewMap& views, bool existed) {
        const auto found = views.find(session);
        if (found == views.end())
            return;
        if (existed)
            found->second->ResetLastKey();
        else
            views.erase(found);
    };
    forget(FPoints, pointsExisted);
    forget(FRecords, recordsExisted);
}

void TDbSessions::LoadSession(int session, TSession& out) {
    out.DateTime = TTimeValue(GetValueAsInt64(session, fDateTime));
    out.Driver = GetValue(session, fDriver);
    out.Track = GetValue(session, fTrack);
    out.Es = GetValueAsInt(session, fEs);
    out.BestTime = TTimeValue(GetValueAsInt64(session, fBestTime) * 1000);
    out.LapCount = GetValueAsInt(session, fLapCount);
    out.Period = GetValueAsInt(session, fPeriod);
    out.Closed = GetValueAsBool(session, fClosed);
    out.Gforce = GetValueAsBool(session, fGforce);
    out.Sat = GetValueAsInt(session, fSat);
}

void TDbSessions::LoadTrackPoints(int session, TGpsCoordinate (&points)[11]) {
    TDbCoordinates* view = Points(session);
    view->GetCoordinate(1, points[0]);
    for (int i = 1; i <= 5; ++i) {
        view->GetCoordinate(10 + i, points[i]);
        view->GetCoordinate(20 + i, points[5 + i]);
    }
}

void TDbSessions::LoadRecords(int session, Ry::TList<TGpsCoordinate>& out) {
    TDbCoordinates* view = Records(session);
    const Ry::TQuickFindList<int>& keys = view->CidxList();
    TGpsCoordinate coordinate;
    for (int i = 1; i <= keys.Count(); ++i) {
        view->GetCoordinate(keys.GetRef(i), coordinate);
        out.Add(coordinate);
    }
}

void TDbSessions::LoadLaps(int session, Ry::TList<TLap>& out, TLapClosing* closing) {
    out.Clear();
    const auto take = [&](const TLap& lap) { out.Add(lap); };
    // The first session's laps are read alone: the view reads the laps of every session,
    // thousands of rows, and the tree opens one session at start-up. From the second session
    // on the view is made: a read alone finds the session's rows by a scan of the whole lap
    // table, so reading many sessions that way would cost a scan each. A missing table is the
    // view's to make, and a table without a change counter the view would take as read and
    // empty.
    RyFile::TDb* database = Database();
    if (!FLaps.Get() && !FLapsReadAlone && session > 0 && database &&
        database->CachedUpdateCount(LapTableName()) != 0 && database->TableExists(LapTableName())) {
        TDbLaps::ReadSessionRun(*database, LapTableName(), session, take);
        FLapsReadAlone = true;
    } else {
        TDbLaps* laps = Laps();
        // The laps of a session are one run of rows; the index of the runs is built once per
        // change of the lap table instead of a scan from its first row for every session.
        int first = 0;
        int count = 0;
        laps->SessionRun(session, first, count);
        const Ry::TQuickFindList<int>& keys = laps->CidxList();
        TLap lap;
        for (int position = first; position < first + count; ++position) {
            laps->GetLap(keys.GetRef(position), lap);
            take(lap);
        }
    }
    // A session stored before its unfinished last lap was told apart holds that lap's time when
    // it was the shortest, and one without a finished lap stored before its best was taken from
    // its laps the logger's best: corrected here, at the next read. The sector points are read
    // only when the laps cannot tell (or the caller asks which laps are closed): a table per
    // session, which a read of every session's laps would otherwise open a thousand times. What
    // the laps tell alone is never written, only what the points tell: the two cannot take turns
    // writing over each other, and a read after a store of the same laps writes nothing.
    const std::int64_t stored = GetValueAsInt64(session, fBestTime) * 1000;
    const bool ask = out.Count() > 0 && (closing || !BestKnownFromLaps(out, stored));
    const TLapClosing read = ask ? LapClosing(session) : TLapClosing();
    if (closing)
        *closing = read;
    const std::int64_t best = ask || out.Count() == 0 ? RowBestTime(read, out) : stored;
    // A key without a row has nothing to correct: the update would change no row, yet tell
    // every other program that the session table changed.
    if (best != stored && Contains(session)) {
        // The laps are read whether or not the file takes the correction: a read-only or failing
        // data.db would otherwise refuse every look at the session, at each rebuild of the tree.
        // It is tried again at the next read.
        try {
            SetValueAsInt64(session, fBestTime, best / 1000);
        } catch (const ::Exception&) {
        }
    }
}

TLapClosing TDbSessions::LapClosing(int session) {
    RyFile::TDb* database = Database();
    if (!database || session <= 0)
        return {};
    // Read straight from the table, without a view: the session tree reads the laps of one
    // session after another, and a view per session would read and keep every table. A row
    // the table lacks reads as the view reads it (0, 0).
    TGpsCoordinate points[11];
    for (int j = 1; j <= 5; ++j)
        points[j].Latitude = points[j].Longitude = 0;
    // A session not opened since an older version stored it still has its older table.
    for (const UnicodeString& table :
         {PointsTableName(session), QStringLiteral("TS%1_PTS_V1").arg(session)}) {
        try {
            database->VisitRows(QStringLiteral("SELECT CIDX, CLAT, CLON FROM ") + table +
                                    QStringLiteral(" WHERE CIDX BETWEEN 11 AND 15"),
                                [&](const std::vector<RyFile::TDbCell>& cells) {
                                    const int j = cells[0].AsInt() - 10;
                                    if (j >= 1 && j <= 5) {
                                        points[j].Latitude = cells[1].AsInt();
                                        points[j].Longitude = cells[2].AsInt();
                                    }
                                });
            return TLapClosing(points, GetValueAsBool(session, fClosed));
        } catch (const RyFile::Exception&) {
            // Only a table that is not there is passed over; any other failure is the read's.
            if (database->TableExists(table))
                throw;
        }
    }
    // No track points at all (a session whose tables are gone): nothing tells a lap unfinished.
    return {};
}

void TDbSessions::LoadLapRecords(const TLap& lap, Ry::TList<TGpsCoordinate>& out) {
    TDbCoordinates* view = Records(lap.Session);
    const Ry::TQuickFindList<int>& keys = view->CidxList();
    if (lap.Start <= lap.End && lap.Start >= 1 && lap.End <= keys.Count())
        out.Reserve(out.Count() + (lap.End - lap.Start + 1));
    TGpsCoordinate coordinate;
    for (int position = lap.Start; position <= lap.End; ++position) {
        view->GetCoordinate(keys.GetRef(position), coordinate);
        out.Add(coordinate);
    }
}

int TDbSessions::RecordCount(int session) {
    return Records(session)->CidxList().Count();
}

void TDbSessions::DeleteSession(int session) {
    RyFile::TTransaction transaction(this);
    transaction.Start();
    Ry::TList<int> keys;
    keys.Add(session);
    Delete(keys, true);
    // Every table of the session by the name it has in the file: one of a session taken over
    // from an older table keeps its older name until the session is first opened. Each drop
    // on its own: one that fails leaves the others to go.
    QStringList failures;
    for (const UnicodeString& table : TablesOfSession(*Database(), session)) {
        try {
            Database()->Execute(QStringLiteral("DROP TABLE ") + table);
        } catch (const RyFile::Exception& e) {
            failures << e.Message();
        }
    }
    transaction.Commit();
    if (!failures.isEmpty())
        throw RyFile::Exception(failures.join(u'\n'));
}

} // namespace Data

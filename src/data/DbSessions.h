#pragma once

#include "core/List.h"
#include "core/Ptr.h"
#include "data/DbCoordinates.h"
#include "data/DbLaps.h"
#include "data/LapClosing.h"
#include "data/Session.h"
#include "data/SessionDownload.h"
#include "file/DbList.h"

#include <map>

namespace Data {

// The session table "TSESSIONS_V3", one row per session, newest first, and the one entry
// point for storing and reading whole sessions: it owns the lap table's view and the views of
// each session's track point and sample tables ("TS%d_PTS_V2", "TS%d_REC_V2"), made on first
// use and kept as long as it lives. "data.db" and every ".tvx" file hold the same tables.
//
//   sessions.Open(&db, RyFile::TDbList::dmWholeTable);
//   const int n = sessions.InsertSession(session, body);
//   sessions.LoadLaps(n, laps);
class TDbSessions : public RyFile::TDbList {
public:
    enum TField : int {
        fDateTime = 1,
        fDriver,
        fTrack,
        fEs,
        fBestTime,
        fLapCount,
        fPeriod,
        fClosed,
        fGforce,
        fSat
    };

    // The best time of a session without a finished lap: 99 hours.
    static constexpr std::int64_t NoBestTime = 99LL * 3600 * 1000000;

    TDbSessions();
    // The sample views, the track point views, then the lap view.
    ~TDbSessions() override;

    // Takes over "TSESSIONS_V2", or else "TSESSIONS_V1"; never both.
    void OnTableCreated() override;
    // Session keys come from the counter "TSESSIONS", past the largest key that any table of
    // the file uses for a session (SessionTables.h), and are never reused; 0 when that key is
    // the largest there is.
    int NewKey(const RyFile::TDbValueMap& values) override;

    // The views, bound to this table's database in mode 2 on first use; a missing table is
    // created (and an older version of it taken over) then. The lap view is valid as long as
    // this view lives; a track point or sample view until LookAtFile finds its session gone.
    TDbLaps* Laps();
    TDbCoordinates* Points(int session);
    TDbCoordinates* Records(int session);

    // Stores the session with its track points, samples and laps in one transaction and
    // returns its key. Sets the session's BestTime to the one LoadLaps finds for these laps (its
    // best finished lap, NoBestTime without one) and each lap's Session to the key; the BestTime
    // it was given is not used. On any failure nothing is stored. A session whose every
    // value is a default (no date, driver, track, ..., no finished lap) is refused: it could not
    // be told apart from no session at all.
    int InsertSession(TSession& session, TSessionDownload& body);

    // A session row that does not exist reads as the column defaults.
    void LoadSession(int session, TSession& out);
    void LoadTrackPoints(int session, TGpsCoordinate (&points)[11]);
    // Appends every sample; out is not emptied first.
    void LoadRecords(int session, Ry::TList<TGpsCoordinate>& out);
    // Replaces out with the session's laps, and stores the best time of the finished ones in
    // "CBESTTIME" when the row holds another (NoBestTime for a session without finished laps).
    // The sector points are read only when the laps alone do not show the row's best right (it
    // is the shortest lap's, the unfinished last one left aside, and that lap one the logger
    // closed: TLapClosing::KnownUnfinished and KnownClosed).
    // With closing, which of them the logger closed goes there too (read once for both).
    void LoadLaps(int session, Ry::TList<TLap>& out, TLapClosing* closing = nullptr);
    // Which of the session's laps the logger closed, from its stored sector points and
    // closed-circuit flag; every lap counts for a session without track points. Reads the file,
    // makes no table.
    TLapClosing LapClosing(int session);
    // Appends the samples at positions lap.Start to lap.End of the lap's session; a position
    // outside its samples throws the list's exception, out keeping what was appended.
    void LoadLapRecords(const TLap& lap, Ry::TList<TGpsCoordinate>& out);
    // How many samples the session holds: the positions LoadLapRecords reads are 1 to that.
    int RecordCount(int session);
    // Deletes the row and drops every track point and sample table of the session, of any
    // version; its lap rows stay. A table that is already gone is no failure. Each drop is
    // tried on its own: the ones that fail are thrown together, once the rest is committed.
    void DeleteSession(int session);

    // The texts of the two per-session tables, and of the lap table.
    static UnicodeString PointsTableName(int session);
    static UnicodeString RecordsTableName(int session);
    static UnicodeString LapsTableName();

    // ---- Following the file (DbSessionsFollow.cpp) ----
    // What this connection last saw of the session and lap tables: their change counters as
    // the last look at the file found them. It moves with every write to either table, this
    // program's or another's.
    struct TSeen {
        int Sessions = -1;
        int Laps = -1;
        bool operator==(const TSeen&) const = default;
    };
    TSeen Seen() const;
    // Looks at the file now, as the change watch does at its tick (whose observers are told
    // what moved), and fails with the database's message when the file cannot be read. Then the
    // session and lap views hold what the file holds, and the track point and sample views of
    // sessions that are gone are dropped: nothing is read from them again.
    void LookAtFile();
    // Makes the session and lap views, and the track point and sample views of the sessions
    // still held, hold what the last look at the file found, whichever of their observers the
    // watch tells first. Failures are left to the views' own retries.
    void Follow();
    // The session's row, the lap rows and the session's track points and samples are held as the
    // last look at the file found them: false while a view could not read the file at the path.
    bool Follows(int session);
    // The lap row is in the file, as last looked at, and is the session's; false as well when
    // the session row is gone, since the lap rows of a deleted session stay.
    bool HoldsLap(int session, int lap);
    // The lap's number in its session: its place among the session's laps as LoadLaps reads
    // them, 1 for the first; 0 for a lap LoadLaps does not read.
    int LapNumber(int lap);

private:
    using TViewMap = std::map<int, Ry::TPtr<TDbCoordinates>>;

    TDbCoordinates* CoordinatesView(TViewMap& views, int session, const UnicodeString& tableName,
                                    TDbCoordinates::TOlderTable olderTable = TDbCoordinates::otTakeOver);
    // The track point and sample views of sessions the table does not hold (deleted, or of a
    // file that left the path): nothing is read from them or written through them again.
    void DropViewsOfSessionsGone();
    // After a failed store: views whose tables went with the rollback are dropped, the others
    // count their keys again.
    void ForgetFailedStore(int session, bool lapViewExisted, bool pointsExisted, bool recordsExisted);

    Ry::TPtr<TDbLaps> FLaps;
    // A session's laps were read without the lap view once: the next read makes the view.
    bool FLapsReadAlone = false;
    TViewMap FPoints;
    TViewMap FRecords;
};

} // namespace Data

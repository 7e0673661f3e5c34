#pragma once

#include "data/Lap.h"
#include "file/DbList.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace Data {

// The lap table "TSESSIONS_LAPS_V1": one row per lap of every session, all columns integers.
// The laps of one session are consecutive rows, since they are written together.
class TDbLaps : public RyFile::TDbList {
public:
    enum TField : int {
        fSession = 1,
        fStart,
        fEnd,
        fTime,
        fSector1,               // to fSector1 + 4
        fSpeed1 = fSector1 + 5, // to fSpeed1 + 4
    };

    explicit TDbLaps(const UnicodeString& tableName);

    // One more than the largest of the last key handed out, the table's largest key (read once
    // per batch of this list, at every call outside one) and the table's key counter in
    // "TKEYS", which it raises. A failed read throws: starting over at 1 would collide with the
    // stored laps.
    int NewKey(const RyFile::TDbValueMap& values) override;
    bool BeginUpdate() override;
    void CheckUnique(int cidx, const RyFile::TDbValueMap& values) override;
    bool IsDefaultRecord(const RyFile::TDbValueMap& values) override;

    void GetLap(int cidx, TLap& lap);
    // Stores the lap under the next key and returns it; the lap's Id is not used.
    int InsertLap(const TLap& lap);
    // Appends each lap as GetLap reads back what InsertLap stores of it: times in whole
    // milliseconds, every value as its column keeps it (32 bits, not below 0).
    static void AsStored(const Ry::TList<TLap>& laps, Ry::TList<TLap>& out);
    void ResetLastKey() { LastKey = -1; }

    // The first run of consecutive rows of the session in the key list: its first position
    // and its length (0 when the session has no row). Rows of the session after another
    // session's row are not part of it.
    void SessionRun(int session, int& firstPosition, int& count);
    // The same run of a session (session > 0) read straight from the table, without a view
    // and without reading the other sessions' rows; each lap as GetLap reads it.
    static void ReadSessionRun(RyFile::TDb& database, const UnicodeString& tableName, int session,
                               const std::function<void(const TLap&)>& take);

private:
    struct TRun {
        int First = 0;
        int Count = 0;
    };
    // Walks the key list once; kept until the list or its keys change.
    void IndexRuns();

    std::int32_t LastKey = -1;
    bool LargestReadInBatch = false;
    // The record of InsertLap, filled again for each lap in the room its texts already have.
    RyFile::TDbValueMap Record;
    std::unordered_map<int, TRun> Runs;
    int RunsVersion = -1;
    std::int32_t RunsKeysVersion = -1;
};

} // namespace Data

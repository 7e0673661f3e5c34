#include "data/DbLaps.h"

#include "core/Numbers.h"
#include "core/RyString.h"
#include "file/Db.h"

#include <algorithm>

namespace Data {

namespace {

Ry::TPtr<RyFile::TDbListFields> LapFields() {
    Ry::TPtr<RyFile::TDbListFields> fields(new RyFile::TDbListFields);
    for (const char* name : {"CSESSION", "CSTART", "CEND", "CTIME", "CS1", "CS2", "CS3", "CS4", "CS5", "CSP1",
                             "CSP2", "CSP3", "CSP4", "CSP5"})
        fields->AddField(RyFile::ftInteger, QString::fromLatin1(name));
    return fields;
}

} // namespace

TDbLaps::TDbLaps(const UnicodeString& tableName) : TDbList(tableName, LapFields()) {}

int TDbLaps::NewKey(const RyFile::TDbValueMap&) {
    // Read inside the write batch, whose lock keeps other programs from adding laps until it
    // ends: a key counted on from an earlier batch may have been taken by another program since.
    if (!LargestReadInBatch) {
        LastKey = std::max(LastKey, LargestKey());
        LargestReadInBatch = IsUpdating();
    }
    return ++LastKey;
}

bool TDbLaps::BeginUpdate() {
    if (!TDbList::BeginUpdate())
        return false;
    LargestReadInBatch = false;
    return true;
}

void TDbLaps::CheckUnique(int, const RyFile::TDbValueMap&) {}

bool TDbLaps::IsDefaultRecord(const RyFile::TDbValueMap&) {
    return false;
}

void TDbLaps::GetLap(int cidx, TLap& lap) {
    lap.Id = cidx;
    lap.Session = GetValueAsInt(cidx, fSession);
    lap.Start = GetValueAsInt(cidx, fStart);
    lap.End = GetValueAsInt(cidx, fEnd);
    lap.Time = TTimeValue(GetValueAsInt64(cidx, fTime) * 1000);
    for (int i = 0; i < 5; ++i) {
        lap.SectorTimes[i] = TTimeValue(GetValueAsInt64(cidx, fSector1 + i) * 1000);
        lap.Speeds[i].SetValue(GetValueAsInt(cidx, fSpeed1 + i), 3);
    }
}

int TDbLaps::InsertLap(const TLap& lap) {
    // Times are kept in milliseconds, truncated toward zero.
    RyString::AssignNumber(Record[fSession], lap.Session);
    RyString::AssignNumber(Record[fStart], lap.Start);
    RyString::AssignNumber(Record[fEnd], lap.End);
    RyString::AssignNumber(Record[fTime], lap.Time.Value() / 1000);
    for (int i = 0; i < 5; ++i) {
        RyString::AssignNumber(Record[fSector1 + i], lap.SectorTimes[i].Value() / 1000);
        RyString::AssignNumber(Record[fSpeed1 + i], lap.Speeds[i].GetValue(3));
    }
    return Insert(Record, 0);
}

void TDbLaps::IndexRuns() {
    const Ry::TQuickFindList<int>& keys = CidxList();
    if (RunsVersion == Version() && RunsKeysVersion == keys.GetVersion())
        return;
    Runs.clear();
    int previous = 0;
    bool extending = false;
    for (int position = 1; position <= keys.Count(); ++position) {
        const int session = GetValueAsInt(keys[position], fSession);
        if (session == previous && extending) {
            ++Runs[session].Count;
            continue;
        }
        // A session seen before keeps its first run; later rows of it are not found.
        const auto [run, inserted] = Runs.try_emplace(session, TRun{position, 1});
        extending = inserted;
        previous = session;
    }
    RunsVersion = Version();
    RunsKeysVersion = keys.GetVersion();
}

void TDbLaps::SessionRun(int session, int& firstPosition, int& count) {
    IndexRuns();
    const auto found = Runs.find(session);
    firstPosition = found == Runs.end() ? 0 : found->second.First;
    count = found == Runs.end() ? 0 : found->second.Count;
}

} // namespace Data

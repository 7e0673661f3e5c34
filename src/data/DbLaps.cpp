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

// A column the row lacks reads as 0, as the view reads it.
std::int32_t CellAsInt(const std::vector<RyFile::TDbCell>& cells, int column) {
    return column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)].AsInt() : 0;
}

std::int64_t CellAsInt64(const std::vector<RyFile::TDbCell>& cells, int column) {
    return column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)].AsInt64() : 0;
}

// The lap of key id from its fields' integer reads: times are kept in milliseconds.
template <typename TAsInt, typename TAsInt64>
void FillLap(TLap& lap, int id, const TAsInt& asInt, const TAsInt64& asInt64) {
    lap.Id = id;
    lap.Session = asInt(TDbLaps::fSession);
    lap.Start = asInt(TDbLaps::fStart);
    lap.End = asInt(TDbLaps::fEnd);
    lap.Time = TTimeValue(asInt64(TDbLaps::fTime) * 1000);
    for (int i = 0; i < 5; ++i) {
        lap.SectorTimes[i] = TTimeValue(asInt64(TDbLaps::fSector1 + i) * 1000);
        lap.Speeds[i].SetValue(asInt(TDbLaps::fSpeed1 + i), 3);
    }
}

// The texts InsertLap writes for the lap, in the room the record's texts already have. Times
// are kept in milliseconds, truncated toward zero.
void FillRecord(const TLap& lap, RyFile::TDbValueMap& record) {
    RyString::AssignNumber(record[TDbLaps::fSession], lap.Session);
    RyString::AssignNumber(record[TDbLaps::fStart], lap.Start);
    RyString::AssignNumber(record[TDbLaps::fEnd], lap.End);
    RyString::AssignNumber(record[TDbLaps::fTime], lap.Time.Value() / 1000);
    for (int i = 0; i < 5; ++i) {
        RyString::AssignNumber(record[TDbLaps::fSector1 + i], lap.SectorTimes[i].Value() / 1000);
        RyString::AssignNumber(record[TDbLaps::fSpeed1 + i], lap.Speeds[i].GetValue(3));
    }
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
    // Counted in "TKEYS" as well, as the session keys are: the key of a deleted top row is never
    // given again, by any program, so a window that still shows that lap never reaches another.
    LastKey = Database()->NextKey(TableName(), LastKey + 1);
    return LastKey;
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
    FillLap(
        lap, cidx, [&](int field) { return GetValueAsInt(cidx, field); },
        [&](int field) { return GetValueAsInt64(cidx, field); });
}

int TDbLaps::InsertLap(const TLap& lap) {
    FillRecord(lap, Record);
    return Insert(Record, 0);
}

void TDbLaps::AsStored(const Ry::TList<TLap>& laps, Ry::TList<TLap>& out) {
    const Ry::TPtr<RyFile::TDbListFields> fields = LapFields();
    RyFile::TDbValueMap record;
    TLap stored;
    for (int i = 1; i <= laps.Count(); ++i) {
        const TLap& lap = laps.GetRef(i);
        FillRecord(lap, record);
        // Each text as the table keeps it (parsed as 32 bits, clamped), then read as GetLap reads.
        const auto value = [&](int field) {
            std::int64_t number = 0;
            fields->StoredNumber(field, record[field], number);
            return number;
        };
        FillLap(
            stored, lap.Id, [&](int field) { return static_cast<std::int32_t>(value(field)); }, value);
        out.Add(stored);
    }
}

void TDbLaps::ReadSessionRun(RyFile::TDb& database, const UnicodeString& tableName, int session,
                             const std::function<void(const TLap&)>& take) {
    // SQLite finds the session's first row; the run, in key order from there, is never longer
    // than the session's rows. The lap table's columns are integers, so its comparison with
    // the key agrees with the strict parse of the view's reads. A key the view reads as 0 (0
    // itself or a number past 32 bits, a hand edit) is a row of no session there, whatever its
    // "CSESSION": it never starts the run, and it ends it as another session's row does.
    const UnicodeString rows = QStringLiteral(" FROM ") + tableName + QStringLiteral(" WHERE CSESSION=") +
                               UnicodeString::number(session) +
                               QStringLiteral(" AND CIDX<>0 AND CIDX BETWEEN -2147483648 AND 2147483647");
    const UnicodeString sql = QStringLiteral("SELECT * FROM ") + tableName +
                              QStringLiteral(" WHERE CIDX>=(SELECT MIN(CIDX)") + rows +
                              QStringLiteral(") ORDER BY CIDX LIMIT (SELECT COUNT(*)") + rows + u')';
    bool ended = false;
    TLap lap;
    database.VisitRows(sql, [&](const std::vector<RyFile::TDbCell>& cells) {
        // Columns by position, as the view keeps them: the key first, then the fields.
        const int cidx = CellAsInt(cells, 0);
        ended = ended || cidx == 0 || CellAsInt(cells, fSession) != session;
        if (ended)
            return;
        FillLap(
            lap, cidx, [&](int field) { return CellAsInt(cells, field); },
            [&](int field) { return CellAsInt64(cells, field); });
        take(lap);
    });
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

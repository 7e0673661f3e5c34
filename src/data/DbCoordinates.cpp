/*
 * Keeps one table of a session's GPS coordinates as rows of five columns, with the G-force as a
 * 64-bit number, and converts between a row and a TGpsCoordinate. Keys come from counting: NewKey
 * starts from the row count and counts on, and OnFileTakenOver or a reset makes it count the rows
 * again. A newly made table can take over the rows of its "_V1" table, and InsertCoordinate fills
 * one kept record again for each row.
 */
#include "data/DbCoordinates.h"

#include "core/Numbers.h"
#include "core/RyString.h"
#include "file/Db.h"
#include "file/DbListImportFromTable.h"

namespace Data {

namespace {

Ry::TPtr<RyFile::TDbListFields> CoordinateFields() {
    Ry::TPtr<RyFile::TDbListFields> fields(new RyFile::TDbListFields);
    fields->AddField(RyFile::ftInteger, QStringLiteral("CLAT"));
    fields->AddField(RyFile::ftInteger, QStringLiteral("CLON"));
    fields->AddField(RyFile::ftInteger, QStringLiteral("CALT"));
    fields->AddField(RyFile::ftInteger, QStringLiteral("CSPD"));
    // The G-force goes through GforceToInt64 and GforceFromInt64 on its way in and out.
    fields->AddField(RyFile::ftInt64, QStringLiteral("CG"));
    // The empty coordinate (-1, -1) and altitudes below sea level must survive the clamping.
    for (int field = TDbCoordinates::fLatitude; field <= TDbCoordinates::fAltitude; ++field)
        fields->SetMinimum(field, MinInt32Value());
    return fields;
}

} // namespace

TDbCoordinates::TDbCoordinates(const UnicodeString& tableName, TOlderTable olderTable)
    : TDbList(tableName, CoordinateFields()), OlderTable(olderTable) {}

void TDbCoordinates::OnTableCreated() {
    if (OlderTable == otLeave)
        return;
    // A name without "_V2" stays the same and takes over nothing.
    const UnicodeString oldName =
        RyString::ReplaceAll(TableName(), QStringLiteral("_V2"), QStringLiteral("_V1"));
    if (oldName == TableName() || !Database()->TableExists(oldName))
        return;
    RyFile::TDbListImportFromTable import(this, Database(), oldName);
    import.Import();
}

void TDbCoordinates::OnFileTakenOver() {
    ResetLastKey();
}

int TDbCoordinates::NewKey(const RyFile::TDbValueMap&) {
    // A table of 200 rows hands out 201, then 202: this matches keys that run from 1 to N without
    // gaps, as the samples' keys do.
    if (LastKey == -1)
        LastKey = Count();
    return ++LastKey;
}

void TDbCoordinates::CheckUnique(int, const RyFile::TDbValueMap&) {}

bool TDbCoordinates::IsDefaultRecord(const RyFile::TDbValueMap&) {
    return false;
}

void TDbCoordinates::GetCoordinate(int cidx, TGpsCoordinate& coordinate) {
    // The row is looked up once for its five values: a lap reads thousands of rows.
    const RyFile::TDbListRow* row = CachedRow(cidx);
    coordinate.Latitude = ValueAsInt(cidx, row, fLatitude);
    coordinate.Longitude = ValueAsInt(cidx, row, fLongitude);
    coordinate.Altitude = ValueAsInt(cidx, row, fAltitude);
    coordinate.Speed = ValueAsInt(cidx, row, fSpeed);
    coordinate.Gforce = GforceFromInt64(ValueAsInt64(cidx, row, fGforce));
}

int TDbCoordinates::InsertCoordinate(const TGpsCoordinate& coordinate, int cidx) {
    RyString::AssignNumber(Record[fLatitude], coordinate.Latitude);
    RyString::AssignNumber(Record[fLongitude], coordinate.Longitude);
    RyString::AssignNumber(Record[fAltitude], coordinate.Altitude);
    RyString::AssignNumber(Record[fSpeed], coordinate.Speed);
    RyString::AssignNumber(Record[fGforce], GforceToInt64(coordinate.Gforce));
    return Insert(Record, cidx);
}

} // namespace Data

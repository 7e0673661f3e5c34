#pragma once

#include "data/GpsCoordinate.h"
#include "file/DbList.h"

#include <cstdint>

namespace Data {

// One table of GPS coordinates of a session: its track points ("TS%d_PTS_V2", keys 1, 11 to
// 15 and 21 to 25) or its samples ("TS%d_REC_V2", keys 1 to N in logging order, so that a
// sample's key is the position the laps count in).
class TDbCoordinates : public RyFile::TDbList {
public:
    enum TField : int { fLatitude = 1, fLongitude, fAltitude, fSpeed, fGforce };

    // What a table made when the view is bound does with the "_V1" table of the same name.
    enum TOlderTable : int { otTakeOver, otLeave };

    explicit TDbCoordinates(const UnicodeString& tableName, TOlderTable olderTable = otTakeOver);

    // Takes over the rows of the "_V1" table of the same name, when there is one and the view
    // was made to take it over.
    void OnTableCreated() override;
    // A session's tables are in the file that holds the session: none is made for a session the
    // file lacks (its owner drops the view). Its rows are counted again.
    void OnFileTakenOver() override;
    // The row count when first asked, then one more at every call.
    int NewKey(const RyFile::TDbValueMap& values) override;
    // Any two samples may hold the same values.
    void CheckUnique(int cidx, const RyFile::TDbValueMap& values) override;
    // A sample of zeros is a sample still.
    bool IsDefaultRecord(const RyFile::TDbValueMap& values) override;

    void GetCoordinate(int cidx, TGpsCoordinate& coordinate);
    // cidx 0: the next key. Returns the key.
    int InsertCoordinate(const TGpsCoordinate& coordinate, int cidx);
    // The next NewKey counts the rows again: after a rollback took rows back out.
    void ResetLastKey() { LastKey = -1; }

private:
    TOlderTable OlderTable;
    std::int32_t LastKey = -1;
    // The record of InsertCoordinate, filled again for each of a session's thousands of samples
    // in the room its texts already have.
    RyFile::TDbValueMap Record;
};

} // namespace Data

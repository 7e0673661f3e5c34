#pragma once

#include "platform/UnicodeString.h"

#include <QStringList>

namespace RyFile {
class TDb;
}

namespace Data {

// The tables of a file that name sessions, whatever program version made them: the session
// tables ("TSESSIONS_V1" to "TSESSIONS_V3"), the lap table's "CSESSION" and the per-session
// track point and sample tables of every version ("TS12_PTS_V2", "TS3_REC_V1"). An import may
// leave an older table beside the new one, and a deleted session leaves its lap rows: a key
// any of them names is a session's, and a new session under it would take its rows as its own.

// The session key in the name of a track point or sample table of any version, 0 for any
// other name. Letter case does not count, as in SQLite's own names; digits do ("TS09_REC_V2"
// is no table of session 9).
int SessionOfTable(const UnicodeString& name);

// Every track point and sample table of the session in the file, whichever version, in name
// order. Each name has the shape SessionOfTable accepts, and so is safe in a statement.
QStringList TablesOfSession(RyFile::TDb& db, int session);

// The largest session key that any of those tables uses, 0 when none does. Values that no
// 32-bit key can equal are left out; a value that only starts with digits counts as its
// number, which costs at most a key never handed out.
int LargestSessionKeyInUse(RyFile::TDb& db);

} // namespace Data

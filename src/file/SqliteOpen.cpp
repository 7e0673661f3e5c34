#include "file/SqliteOpen.h"

#include "core/RyString.h"

#include <sqlite3.h>

namespace RyFile {

void ConfigureSqliteOnce() {
    // SQLite counts every allocation under a process-wide lock unless told not to before its
    // first use; nothing here reads those counts, and reading the schema of a "data.db" of a
    // thousand sessions is one allocation after another.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

int OpenSqliteConnection(const UnicodeString& path, bool create, sqlite3** connection) {
    ConfigureSqliteOnce();
    // A connection is used by one thread at a time: without SQLite's own lock on it, each
    // value read from a row costs a fraction.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int code = sqlite3_open_v2(RyString::ToAnsiString(path).constData(), connection, flags, nullptr);
    if (code != SQLITE_OK) {
        // SQLite hands out a handle even when the open fails; it has to be closed.
        sqlite3_close(*connection);
        *connection = nullptr;
    }
    return code;
}

} // namespace RyFile

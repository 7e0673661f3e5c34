#include "file/UnicodeSql.h"

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

// Entry point of the loadable extension: a database of this program can be opened in the sqlite3
// shell (".load") with the same LIKE, NOCASE and text functions, so that its NOCASE indexes keep
// their order there.
extern "C" int sqlite3_extension_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    return RyFile::UnicodeSqlInit(db, errorMessage, api);
}

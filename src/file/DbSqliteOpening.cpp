#include "file/DbSqliteOpening.h"

#include "core/System.h"
#include "file/SqliteOpen.h"

#include <sqlite3.h>
#include <system_error>

namespace RyFile {

namespace {

sqlite3* OpenAndReadSchema(const UnicodeString& path) {
    sqlite3* connection = nullptr;
    // Never created here: a file that went away meanwhile is the caller's to make, with its
    // counter tables and its mode.
    if (OpenSqliteConnection(path, false, &connection) != SQLITE_OK)
        return nullptr;
    // Compiling any statement reads the schema; the connection keeps it, and reads it again
    // only if another connection changes it in the meantime.
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(connection, "SELECT 1 FROM sqlite_master", -1, &statement, nullptr);
    sqlite3_finalize(statement);
    if (code != SQLITE_OK) {
        // A file that is no database: the caller's own open reports it.
        sqlite3_close(connection);
        return nullptr;
    }
    return connection;
}

} // namespace

TDbSqliteOpening::TDbSqliteOpening(const UnicodeString& path) : FPath(path) {
    if (!RySystem::IsExistingFile(path))
        return;
    ConfigureSqliteOnce();
    try {
        FConnection = std::async(std::launch::async, OpenAndReadSchema, path);
    } catch (const std::system_error&) {
        // No thread to be had: the caller opens the file itself, as it would without this.
    }
}

TDbSqliteOpening::~TDbSqliteOpening() {
    sqlite3_close(Take());
}

sqlite3* TDbSqliteOpening::Take() {
    return FConnection.valid() ? FConnection.get() : nullptr;
}

} // namespace RyFile

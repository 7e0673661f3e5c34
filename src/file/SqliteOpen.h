#pragma once

#include "platform/UnicodeString.h"

struct sqlite3;

namespace RyFile {

// SQLite's process-wide settings, made once before its first use (SQLite wants no other thread
// using it meanwhile: call it before starting one that does).
void ConfigureSqliteOnce();

// Opens the SQLite file at path (created when missing only if create) as every connection of
// ours is opened: read and write, for the use of one thread at a time. Gives SQLite's result
// code; on failure the handle SQLite hands out has been closed and *connection is null.
int OpenSqliteConnection(const UnicodeString& path, bool create, sqlite3** connection);

} // namespace RyFile

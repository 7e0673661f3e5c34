#pragma once

#include "platform/UnicodeString.h"

#include <future>

struct sqlite3;

namespace RyFile {

// An existing SQLite file opened, and its whole schema read, on a thread of its own while the
// caller goes on: in a file holding a table per session, reading the schema is most of the
// cost of opening it. TDbSqlite::ConnectOpened takes the connection over; one never taken is
// closed here. Nothing is started for a file that does not exist.
class TDbSqliteOpening {
public:
    explicit TDbSqliteOpening(const UnicodeString& path);
    ~TDbSqliteOpening();
    TDbSqliteOpening(const TDbSqliteOpening&) = delete;
    TDbSqliteOpening& operator=(const TDbSqliteOpening&) = delete;

    const UnicodeString& Path() const { return FPath; }
    // Waits for the opening: the connection, now the caller's, or nullptr when nothing was
    // started, it failed or it was taken already.
    sqlite3* Take();

private:
    UnicodeString FPath;
    std::future<sqlite3*> FConnection;
};

} // namespace RyFile

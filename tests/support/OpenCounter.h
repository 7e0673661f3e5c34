/*
 * SQLite runs every registered auto-extension as each new connection opens, so registering Count
 * makes each open bump the shared atomic, which the constructor resets to zero.
 */
#pragma once

#include <atomic>
#include <sqlite3.h>

// Counts the SQLite connections opened, on any thread, while it lives.
class TOpenCounter {
public:
    TOpenCounter() {
        Opened = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Count));
    }
    ~TOpenCounter() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Count)); }
    TOpenCounter(const TOpenCounter&) = delete;
    TOpenCounter& operator=(const TOpenCounter&) = delete;

    static inline std::atomic<int> Opened = 0;

private:
    static int Count(sqlite3*, const char**, const sqlite3_api_routines*) {
        ++Opened;
        return SQLITE_OK;
    }
};

#pragma once

#include "core/Ptr.h"
#include "platform/UnicodeString.h"

#include <map>
#include <memory>

namespace RyFile {
class TDbSqlite;
class TDbSqliteOpening;
class TParameters;
} // namespace RyFile

namespace Data {

class TDbSessions;

// The owner of the program's database "data.db" in the start-up directory: it opens (or
// creates) the file, binds the session tables to it and hands out the settings sections kept
// in its table "TPARAMETERS". Created on first use; the main window deletes it last, after the
// replay engine, which still writes its view settings through it.
class TManager {
public:
    // Creates the instance on the first call. When that fails, no instance is kept and the
    // exception goes to the caller.
    static TManager* Instance();
    // Deletes the instance, and a file opened ahead and not taken.
    static void DeleteInstance();
    // Starts opening an existing "data.db" on a thread of its own while the caller goes on
    // (reading a large file's schema takes a while); the instance created next takes that
    // connection over. Nothing happens once an instance exists.
    static void OpenAhead();

    // Detaches the session tables, releases the sections and the tables, then closes the file.
    virtual ~TManager();
    TManager(const TManager&) = delete;
    TManager& operator=(const TManager&) = delete;

    TDbSessions* GetDbSessions();
    // Why nothing can be stored in "data.db" (a read-only file or folder), in the database's
    // words; empty when it can be written.
    UnicodeString WriteProblem();
    // What to tell once when "data.db" was replaced by another file, or removed, while the
    // program ran (the program then goes on with the file at its path); empty otherwise, and
    // after it was taken.
    UnicodeString TakeDataFileNotice();
    // The section of that name (compared with case), the same object for the same name as long
    // as the manager lives. When the section cannot be attached the exception goes to the
    // caller, nothing is kept, and the next call tries again.
    RyFile::TParameters* GetParameters(const UnicodeString& section);

private:
    explicit TManager(std::unique_ptr<RyFile::TDbSqliteOpening> ahead);

    std::unique_ptr<RyFile::TDbSqlite> FDatabase;
    std::unique_ptr<TDbSessions> FSessions;
    std::map<UnicodeString, Ry::TPtr<RyFile::TParameters>> FSections;
};

} // namespace Data

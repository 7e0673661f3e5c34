#pragma once

#include "file/Db.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace RyFile {

class TDbSqlite;
class TDbSqliteOpening;

// Sees every SQL statement a connection starts, as SQLite runs it (the statements of a
// multi-statement text one by one). Only tests install one; the program never does, and then
// no connection is traced at all.
class TDbStatementTrace {
public:
    virtual void Statement(const TDbSqlite& db, const UnicodeString& sql) = 0;

protected:
    ~TDbStatementTrace() = default;
};

// One SQLite connection to one file ("data.db", or a ".tvx" file during export and import).
// A batch is a named SQL transaction whose BEGIN goes out only with the batch's first
// statement, so a batch that writes nothing costs no SQL; the BEGIN takes the write lock
// (waiting up to BusyTimeout for another writer), since a batch is there to write. Every SQLite
// failure is thrown as RyFile::Exception with its result code in words and the SQL text.
//
// A connection follows its file at its path: before each statement outside a batch, and before a
// batch begins, it looks whether the path still names the file it opened. When another database
// was renamed over it, or it was removed (and, with create, a new one made), the connection is
// made again to the path and every view bound to it reads again. When nothing usable stands there
// (no file, its folder gone, a text), the statement fails with TFileMoved and the connection
// keeps its own file, used again as it was should it come back. A batch is never moved: its
// COMMIT fails with TFileMoved when the file it wrote is no longer at the path, and nothing of it
// is stored anywhere.
class TDbSqlite : public TDb {
public:
    // How long each SQLite call waits, in all, for a lock held by another connection (ms): longer
    // than the longest store one logger session causes (a flash full of samples takes seconds
    // on a slow laptop), so that a program never fails for another's store. The wait goes
    // through the platform's tick and sleep.
    static constexpr int BusyTimeout = 10000;
    // Compiled statements of ExecuteBound kept at most: every record list writes a few shapes,
    // and a session adds two tables; past this many all are finalized and compiled again.
    static constexpr std::size_t CachedStatements = 32;

    TDbSqlite();
    ~TDbSqlite() override;

    UnicodeString ClassName() const override;
    UnicodeString FileName() const override;
    bool IsUpdating() const override;
    // Names a transaction; sends nothing.
    bool BeginUpdate() override;
    // COMMIT when the transaction was begun. A failing COMMIT leaves the batch open.
    void EndUpdate() override;
    // ROLLBACK when the transaction was begun, then ExternUpdateObservable is notified so that
    // whatever was read inside the batch is read again. The counter copies are read back from
    // "TUPDATES" first: raises made inside the batch are gone with it, and a list that still
    // matched them would keep rows the table no longer holds.
    void CancelUpdate() override;

    // With create, a missing file is made, and a file without its counter tables (new, empty,
    // or half set up) gets whichever it lacks, looked for inside the write that makes them. A
    // batch opened before Connect takes that set-up in, so that its rollback leaves the file as
    // it was. A file is never deleted, not even when its set-up fails: another program may
    // have opened it meanwhile.
    void Connect(const UnicodeString& spec, bool create) override;
    // Connect to exactly this file: a "|", legal in a Linux file or directory name, is part of
    // the path here. A failure names the path.
    void ConnectFile(const UnicodeString& path, bool create);
    // ConnectFile on the opening's path, taking over the connection it opened ahead when it
    // succeeded.
    void ConnectOpened(TDbSqliteOpening& opening, bool create);
    void Disconnect() override;
    // For a file from outside (an imported session file): connections opened from now on
    // refuse writes to the schema tables, run no function or virtual table that a schema could
    // misuse, and check cell sizes as they read, so a crafted file fails cleanly.
    void SetDefensive(bool defensive) { Defensive = defensive; }
    bool IsConnected() const override;
    void GetTableNames(Ry::TList<UnicodeString>& list) override;
    bool TableExists(const UnicodeString& name) override;
    void CreateTable(const TDbTable& table) override;
    void Execute(const UnicodeString& sql) override;
    void ExecuteUtf8(const std::string& sql) override;
    // The shape is compiled once and kept (up to CachedStatements shapes) until the
    // connection closes.
    void ExecuteBound(const std::string& shape, const TDbStatementValues& values) override;
    UnicodeString ExecuteSingleResultQuery(const UnicodeString& sql,
                                           const UnicodeString& defaultValue) override;
    void ExecuteQuery(const UnicodeString& sql, TDbQuery& query) override;
    void VisitRows(const UnicodeString& sql, const TDbRowVisitor& visit) override;
    void Vacuum() override;
    std::unique_ptr<TMemoryStream> GetBlob(const UnicodeString& sql) override;
    void SetBlob(const UnicodeString& sql, TMemoryStream& stream) override;

    // What a connection found at its path when the file it had opened there was gone from it.
    enum class TFollowed { Nothing, Replaced, Created };
    // What the connection followed since the last call: another file renamed over its own, or
    // a new one made where its own was removed. Once, for the caller to tell.
    TFollowed TakeFollowed() { return std::exchange(Followed, TFollowed::Nothing); }
    // Outside a begun batch, follows the path now when the file the connection opened left it.
    // Throws TFileMoved when nothing usable stands there.
    void LookAtPath() override;

    // Why nothing can be stored in the file (the words of SQLite's result, as "Attempt to write
    // a readonly database" for a read-only file or folder), found by a write that is taken back
    // at once; empty when it can be written, also while another connection is writing (which it
    // does not wait for). Not inside a batch.
    UnicodeString WriteProblem();

    // The words for an SQLite primary result code.
    static UnicodeString ResultText(int code);
    // Sends the deferred BEGIN of the open batch, once.
    void StartTransaction();

    // Installs the statement trace for connections opened from now on (nullptr: none) and
    // returns the one it replaces.
    static TDbStatementTrace* SetStatementTrace(TDbStatementTrace* trace);

private:
    // Before a statement: the deferred BEGIN when a batch is open.
    void PrepareForStatement();
    // Before a statement outside a begun batch: a connection whose file is no longer at its
    // path (or that was lost with it) is made again to the path. Throws when that fails; the
    // next statement tries again.
    void FollowFile();
    // A connection to the file at the path, when it can take the place of the one that left it
    // (a database, or a new file where create allows it); otherwise TFileMoved says what stands
    // there.
    sqlite3* OpenToFollow(const UnicodeString& path, bool existed, bool create);
    // The file the connection opened is no longer the one at its path.
    bool HasMoved() const;
    // Closes the connection, leaving the path it follows.
    void Close();
    // False, with a report to the debug log, for an empty text or a closed connection (after
    // following the file).
    bool CanRun(const UnicodeString& method, const UnicodeString& sql);
    // The first statement of the text compiled, after the deferred BEGIN; throws on failure.
    sqlite3_stmt* Compile(const UnicodeString& method, const UnicodeString& sql);
    // Runs a statement operation, and once more inside a transaction of its own when it failed
    // outside any for another connection's schema changes; a text of statements only when it
    // holds one.
    template <typename TRun>
    auto InSteadySchema(const TRun& run, const char* statements = nullptr) -> decltype(run());
    // ResultText of code, " / " and the SQL text; the code is kept as the last failure.
    [[noreturn]] void ThrowSqliteError(const UnicodeString& method, int code, const UnicodeString& sql) const;
    // The connection's settings, and with create the counter tables the file lacks. A failure
    // is thrown only for a file that held no database yet.
    void SetUp(bool existed, bool create);
    // SQLite's busy handler: another connection holds the lock asked for. Sleeps a little and
    // asks SQLite to try again, until BusyTimeout has passed since the first call of this wait.
    static int BusyWait(void* self, int calls);
    // Connect's work on the path it opens; failures name the spec.
    // With opened, that connection to the path is taken over (closed on every failure)
    // instead of opening one.
    void ConnectPath(const UnicodeString& path, bool create, const UnicodeString& spec,
                     sqlite3* opened = nullptr);

    // The compiled statement of the shape, kept for the next call; throws on failure.
    sqlite3_stmt* BoundStatement(const std::string& shape, const TDbStatementValues& values);
    void FinalizeStatements();

    UnicodeString FFileName;
    // The path the connection follows, and whether a file missing there is made: kept from a
    // successful connect until Disconnect.
    UnicodeString FollowedPath;
    bool FollowCreate = false;
    TFollowed Followed = TFollowed::Nothing;
    sqlite3* Connection = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> Statements;
    UnicodeString PendingTransaction;
    bool Begun = false;
    bool Defensive = false;
    // The tick at which the current lock wait began.
    std::uint64_t BusySince = 0;
    // The result code of the last SQLite failure thrown.
    mutable int LastFailure = 0;

    // Live objects: the first registers the Unicode functions for every new connection of
    // the process, the last one removes them.
    static int InstanceCount;
};

} // namespace RyFile

#pragma once

#include "core/List.h"
#include "core/Ptr.h"
#include "file/CustomFile.h"
#include "platform/MemoryStream.h"
#include "platform/Timer.h"
#include "platform/UnicodeString.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace RyFile {

class TDbQuery;
class TDbStatementValues;
class TDbTable;

// One value of a result row as a query steps through it: an integer as its number, anything
// else as its text (NULL: the empty text).
struct TDbCell {
    bool IsNumber = false;
    std::int64_t Number = 0;
    UnicodeString Text;

    // The cell as a list's integer reads give it: the stored integer (0 when it does not fit
    // AsInt's 32 bits), else the strict parse of the text, else 0.
    std::int32_t AsInt() const;
    std::int64_t AsInt64() const;
};
using TDbRowVisitor = std::function<void(const std::vector<TDbCell>& row)>;

// An SQL database connection with three services kept in two tables of every database the
// library makes: key counters ("TKEYS", the allocator of record keys), change counters
// ("TUPDATES", raised by every writer for the table it changed) and a change watch that
// re-reads "TUPDATES" on a timer and notifies ExternUpdateObservable when a counter moved
// that this connection did not move itself. Connections to one file, in one process or in
// several, thus see each other's writes.
class TDb : public TCustomFile {
public:
    // The watch re-reads "TUPDATES" every BaseWatchInterval ms plus a random part of up to
    // WatchIntervalSpread ms, so that several programs on one file do not poll in step.
    static constexpr int BaseWatchInterval = 10000;
    static constexpr int WatchIntervalSpread = 2500;

    TDb();
    ~TDb() override;

    // Throws RyFile::Exception with the message of ErrorMessage; never returns.
    [[noreturn]] virtual void ThrowError(const UnicodeString& method, const UnicodeString& text) const;
    // Creates "TKEYS", then "TUPDATES".
    virtual void CreateCounterTables();
    // Both counter tables are in the file.
    bool HasCounterTables();
    // Creates whichever of the counter tables the file lacks, each looked for again: called
    // inside the write that makes them, so that two programs setting up one new file at the
    // same moment both find them made.
    void CreateMissingCounterTables();
    // Creates the table when the file lacks it, with what fill puts in it, in one batch (which
    // joins an open one); false when the table was there. Looked for first without a write, and
    // again inside the write: another program may have made it in between.
    bool CreateTableIfMissing(const TDbTable& table, const std::function<void()>& fill = {});
    // Reloads the counter cache and (re)starts the watch timer.
    virtual void StartUpdateWatch();

    // Opens the file named by spec (the text before a "|"); with create, a missing file is made.
    virtual void Connect(const UnicodeString& spec, bool create) = 0;
    // A connection that follows its file at its path does so now, outside a begun batch: another
    // file that took its place is connected (its views read it at the next watch step, or when
    // looked at). Others follow nothing.
    virtual void LookAtPath() {}
    virtual void Disconnect() = 0;
    virtual bool IsConnected() const = 0;
    // Appends the name of every schema object; the list is not cleared first.
    virtual void GetTableNames(Ry::TList<UnicodeString>& list) = 0;
    virtual bool TableExists(const UnicodeString& name) = 0;
    virtual void CreateTable(const TDbTable& table) = 0;
    // Runs every statement of the text; none returns rows.
    virtual void Execute(const UnicodeString& sql) = 0;
    // Execute of a text already in UTF-8: writers of many statements build them in one reused
    // byte buffer.
    virtual void ExecuteUtf8(const std::string& sql);
    // Runs one statement whose values stand as "?" in its UTF-8 shape, bound as texts: a
    // writer of many rows of one shape has it compiled once. It is the statement of the
    // expanded text (ExpandStatement): fails, and shows in the statement trace, as that text
    // would. This base form runs the expanded text.
    virtual void ExecuteBound(const std::string& shape, const TDbStatementValues& values);
    // The one value of a one-column query; defaultValue when it has no row.
    virtual UnicodeString ExecuteSingleResultQuery(const UnicodeString& sql,
                                                   const UnicodeString& defaultValue) = 0;
    virtual void ExecuteQuery(const UnicodeString& sql, TDbQuery& query) = 0;
    // Runs a query and hands its rows to the visitor one at a time, keeping none: a whole
    // table read into a list's cache makes no text per number. Fails as ExecuteQuery does,
    // after the rows visited so far. This base form goes through ExecuteQuery (texts only).
    virtual void VisitRows(const UnicodeString& sql, const TDbRowVisitor& visit);
    virtual void Vacuum() = 0;
    // The first column of the first row; null when there is no row or the blob is empty.
    virtual std::unique_ptr<TMemoryStream> GetBlob(const UnicodeString& sql) = 0;
    // Runs the statement with the stream's whole content bound to its first parameter.
    virtual void SetBlob(const UnicodeString& sql, TMemoryStream& stream) = 0;

    // The next key of the named key counter, at least atLeast; the first key of a new counter
    // is 1. The counter is stored at the key handed out, so a counter behind the keys a table
    // holds is raised past them. Joins an open batch, otherwise runs in a batch of its own.
    int NextKey(const UnicodeString& name, int atLeast = 1);
    void DeleteKey(const UnicodeString& name);
    // Raises the named change counter by one, in the table and in this connection's copy.
    void MarkUpdated(const UnicodeString& name);
    // This connection's copy of the counter, 0 when it has none.
    int CachedUpdateCount(const UnicodeString& name) const;
    // The counter as stored (plus the base counted past a file that was replaced, as the copy
    // holds it), 0 when there is no row.
    int UpdateCount(const UnicodeString& name);
    // Removes the counter row; this connection's copy stays.
    void DeleteUpdates(const UnicodeString& name);
    // Makes this connection's copy of every counter the stored value again, without notifying.
    // After a rollback the copy may hold raises that the table no longer has; when "TUPDATES"
    // cannot be read the copy is dropped, so that every counter reads as changed.
    void ReloadUpdateCounts();
    // The watch step: notifies ExternUpdateObservable once when any stored counter differs
    // from this connection's copy. Returns at once while closed or inside a batch; never
    // throws, since it runs from the timer.
    void CheckUpdates(QObject* sender);

    // The watch timer, or null before the first StartUpdateWatch.
    TTimer* GetWatchTimer() const { return WatchTimer.Get(); }
    // Raised each time another file took over at the path: a view or section bound before makes
    // its table again in that file, as binding made it.
    int FileGeneration() const { return Generation; }

protected:
    // Another file now stands where this connection's file stood (a backup put back, a folder
    // kept in step by another program): its counters have nothing to do with the ones this
    // connection saw, and may well be equal to them while the data differs. From here on each
    // counter reads as stored plus a base past every value handed out so far, so that every
    // view and section finds its version changed and reads again; the next CheckUpdates
    // notifies even when no counter moves.
    void AnotherFileTakesOver();
    // While held, CheckUpdates keeps what it would notify for the next check (a connection being
    // replaced in the middle of a caller's statement tells no one from there).
    bool HoldNotification = false;
    // A check of the counters soon, from the event loop: views are told of the file that took
    // over once the caller that met it is done.
    void CheckUpdatesSoon();

private:
    // The stored counters, trailing blanks of the names removed; throws when unreadable.
    std::vector<std::pair<UnicodeString, int>> StoredCounts();
    // A stored counter as this connection counts it.
    int Counted(int stored) const;
    // Keeps the counter's value in this connection's copy.
    void SetCount(const UnicodeString& name, int value);

    // Counter name (exact, case-sensitive) to the value this connection last saw. Hashed: a
    // file holds a counter for each session's tables, thousands, all read at every start.
    std::unordered_map<UnicodeString, int> Counters;
    Ry::TPtr<TTimer> WatchTimer;
    Ry::TPtr<TTimer> SoonTimer;
    // Added to every stored counter: 0 until another file took over at the path.
    int CounterBase = 0;
    // The highest value this connection's copy ever held: no view can hold a higher version.
    int HighestCount = 0;
    // A change to notify that a check found while notification was held, or a file taken over.
    bool NotifyPending = false;
    int Generation = 0;
};

} // namespace RyFile

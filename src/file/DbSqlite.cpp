#include "file/DbSqlite.h"

#include "core/Debug.h"
#include "core/Numbers.h"
#include "core/RyString.h"
#include "core/System.h"
#include "file/DbQuery.h"
#include "file/DbSqliteOpening.h"
#include "file/DbStatementValues.h"
#include "file/DbTable.h"
#include "file/FileException.h"
#include "file/SqliteOpen.h"
#include "file/UnicodeSql.h"
#include "platform/Seam.h"
#include "platform/Sleep.h"
#include "platform/Tick.h"

#include <QScopeGuard>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <type_traits>
#include <utility>

namespace RyFile {

int TDbSqlite::InstanceCount = 0;

namespace {

Platform::TSeam<TDbStatementTrace> StatementTrace;

int TraceStatement(unsigned type, void* context, void* statement, void* text) {
    TDbStatementTrace* trace = StatementTrace.Get();
    if (type != SQLITE_TRACE_STMT || !trace || !text)
        return 0;
    // A statement with bound values is shown with them in their places, as the text it stands
    // for; a trigger's comment ("-- ...") as it comes.
    const char* const sql = static_cast<const char*>(text);
    char* const expanded = sql[0] == '-' && sql[1] == '-'
                               ? nullptr
                               : sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    trace->Statement(*static_cast<const TDbSqlite*>(context),
                     RyString::FromAnsiString(AnsiString(expanded ? expanded : sql)));
    sqlite3_free(expanded);
    return 0;
}

// A compiled statement, finalized on every path.
class TStatement {
public:
    explicit TStatement(sqlite3_stmt* handle) : Handle(handle) {}
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    ~TStatement() { Finalize(); }

    void Finalize() {
        if (Handle)
            sqlite3_finalize(std::exchange(Handle, nullptr));
    }
    sqlite3_stmt* Get() const { return Handle; }

private:
    sqlite3_stmt* Handle = nullptr;
};

// A column's text decoded from UTF-8; NULL is the empty text.
UnicodeString ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text)
        return {};
    // Decoded where SQLite holds it, without a copy in between: a table read holds thousands.
    return RyString::FromAnsiString(QByteArrayView(text, sqlite3_column_bytes(statement, column)));
}

// The pages the file holds, read outside any transaction: inside a write transaction an empty
// file already counts the page the transaction is about to make. -1 when unreadable.
int PageCount(sqlite3* connection) {
    sqlite3_stmt* statement = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(connection, "PRAGMA page_count", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

// Whether the text holds one statement only: a text of several that failed may have run the
// first ones already.
bool HoldsOneStatement(sqlite3* connection, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int code = sqlite3_prepare_v2(connection, sql, -1, &statement, &tail);
    sqlite3_finalize(statement);
    if (code != SQLITE_OK || !tail)
        return false;
    for (; *tail; ++tail)
        if (*tail != ';' && !std::isspace(static_cast<unsigned char>(*tail)))
            return false;
    return true;
}

// Why a write into a file no longer at its path failed.
UnicodeString MovedText() {
    return QStringLiteral("the file was replaced or removed at its path while this was being stored: "
                          "nothing of it was stored");
}

// The last component of the path: the file as the user knows it.
UnicodeString NameOf(const UnicodeString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Nothing stands at the path, and nothing could be made there.
TFileMoved MissingFile(const UnicodeString& path) {
    return TFileMoved(QStringLiteral("%1 is no longer at %2: it or its folder was moved or removed while the "
                                     "program ran. Nothing can be read from it or stored in it until it is "
                                     "back.")
                          .arg(NameOf(path), path),
                      TFileMoved::TKind::Missing);
}

// What stands at the path cannot be used in place of the file that was there.
TFileMoved UnusableFile(const UnicodeString& path, bool database) {
    return TFileMoved(
        QStringLiteral("%1 was replaced by a file that %2 while the program ran: nothing can be "
                       "read from it or stored in it until a database is back at its path.")
            .arg(NameOf(path),
                 database ? QStringLiteral("the program may not open") : QStringLiteral("is not a database")),
        TFileMoved::TKind::Unusable);
}

bool IsStepFailure(int code) {
    return code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE;
}

} // namespace

TDbSqlite::TDbSqlite() {
    if (++InstanceCount == 1)
        UnicodeSqlAutoRegister();
}

TDbSqlite::~TDbSqlite() {
    Disconnect();
    if (--InstanceCount == 0)
        UnicodeSqlAutoReset();
}

UnicodeString TDbSqlite::ClassName() const {
    return QStringLiteral("TDbSqlite");
}

UnicodeString TDbSqlite::FileName() const {
    return FFileName;
}

bool TDbSqlite::IsUpdating() const {
    return !PendingTransaction.isEmpty();
}

bool TDbSqlite::BeginUpdate() {
    if (!PendingTransaction.isEmpty())
        return false;
    PendingTransaction = QStringLiteral("TR") + UnicodeString::number(RandomInRange(0, 99999));
    Begun = false;
    return true;
}

void TDbSqlite::StartTransaction() {
    if (Begun || PendingTransaction.isEmpty())
        return;
    // The write lock is taken with the BEGIN, not at the batch's first write: a batch reads
    // before it writes (a uniqueness check, a key), and SQLite refuses a reader's later upgrade
    // to a writer at once, without the busy wait, when another connection is writing. Taken
    // here, the wait applies, and what the batch reads stays true until it commits.
    const UnicodeString sql = QStringLiteral("BEGIN IMMEDIATE TRANSACTION ") + PendingTransaction;
    const int code =
        sqlite3_exec(Connection, RyString::ToAnsiString(sql).constData(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        ThrowSqliteError(QStringLiteral("StartTransaction"), code, sql);
    Begun = true;
}

void TDbSqlite::EndUpdate() {
    if (PendingTransaction.isEmpty())
        return;
    // Committed into a file no longer at its path, the batch would be told stored and be lost
    // with that file; its rollback (the caller's, as for any failed COMMIT) leaves the path's
    // file untouched, and the next statement goes to that file.
    if (Begun && HasMoved())
        throw TFileMoved(ErrorMessage(QStringLiteral("EndUpdate"), MovedText()),
                         TFileMoved::TKind::StoreRefused);
    if (Begun)
        Execute(QStringLiteral("COMMIT TRANSACTION ") + PendingTransaction); // throws with the batch open
    PendingTransaction.clear();
    Begun = false;
}

void TDbSqlite::CancelUpdate() {
    if (PendingTransaction.isEmpty())
        return;
    const bool begun = std::exchange(Begun, false);
    const UnicodeString name = std::exchange(PendingTransaction, {});
    if (!begun)
        return;
    // Its result is not looked at: a failed rollback ends the transaction as well.
    sqlite3_exec(Connection,
                 RyString::ToAnsiString(QStringLiteral("ROLLBACK TRANSACTION ") + name).constData(), nullptr,
                 nullptr, nullptr);
    ReloadUpdateCounts();
    ExternUpdateObservable().Notify();
}

void TDbSqlite::Connect(const UnicodeString& spec, bool create) {
    ConnectPath(RyString::GetField(spec, QStringLiteral("|"), 1), create, spec);
}

void TDbSqlite::ConnectFile(const UnicodeString& path, bool create) {
    ConnectPath(path, create, path);
}

void TDbSqlite::ConnectOpened(TDbSqliteOpening& opening, bool create) {
    ConnectPath(opening.Path(), create, opening.Path(), opening.Take());
}

void TDbSqlite::ConnectPath(const UnicodeString& path, bool create, const UnicodeString& spec,
                            sqlite3* opened) {
    const auto close = [](sqlite3* connection) { sqlite3_close(connection); };
    std::unique_ptr<sqlite3, decltype(close)> ahead(opened, close);
    Disconnect();
    const bool existed = RySystem::IsExistingFile(path);
    if (!existed) {
        // The file went away since it was opened ahead: that connection is of no use.
        ahead.reset();
        if (!create)
            return;
    }

    sqlite3* connection = ahead.release();
    if (!connection && OpenSqliteConnection(path, true, &connection) != SQLITE_OK)
        ThrowError(QStringLiteral("Connect"), QStringLiteral("unable to create or open database ") + spec);
    Connection = connection;
    if (StatementTrace.Get())
        sqlite3_trace_v2(Connection, SQLITE_TRACE_STMT, TraceStatement, this);

    try {
        SetUp(existed, create);
    } catch (const Exception& e) {
        // The file stays, also one this call made: another program may have opened it since and
        // be storing into it. A file without its counter tables gets them at the next connect.
        sqlite3_close(std::exchange(Connection, nullptr));
        ThrowError(QStringLiteral("Connect"), e.Message());
    }

    FFileName = path;
    FollowedPath = path;
    FollowCreate = create;
    StartUpdateWatch();
}

void TDbSqlite::FollowFile() {
    if (FollowedPath.isEmpty() || Begun ||
        (Connection && (!sqlite3_get_autocommit(Connection) || !HasMoved())))
        return;
    const UnicodeString path = FollowedPath;
    const bool create = FollowCreate;
    const bool existed = RySystem::IsExistingFile(path);
    // What stands at the path is opened before this connection lets go of its own: nothing there
    // (its folder renamed away), a text or a file that cannot be opened takes no place of it. The
    // connection keeps its file and looks again at the next statement, so that its own file
    // coming back (the folder renamed back) is simply used again.
    sqlite3* const opened = OpenToFollow(path, existed, create);
    AnotherFileTakesOver();
    {
        // Whatever the connect meets, the connection goes on following the path: one lost with
        // its file tries again at each statement, none runs on nothing. A batch named but not
        // begun has written nothing yet: it goes on in the file at the path.
        const auto kept = qScopeGuard([this, path, create, pending = PendingTransaction] {
            HoldNotification = false;
            FollowedPath = path;
            FollowCreate = create;
            PendingTransaction = pending;
        });
        HoldNotification = true;
        ConnectPath(path, create, path, opened);
    }
    if (!Connection)
        throw MissingFile(path);
    Followed = existed ? TFollowed::Replaced : TFollowed::Created;
    CheckUpdatesSoon();
}

sqlite3* TDbSqlite::OpenToFollow(const UnicodeString& path, bool existed, bool create) {
    if (!existed && !create)
        throw MissingFile(path);
    sqlite3* opened = nullptr;
    if (OpenSqliteConnection(path, create, &opened) != SQLITE_OK) {
        if (!RySystem::IsExistingFile(path))
            throw MissingFile(path);
        throw UnusableFile(path, true);
    }
    sqlite3_busy_handler(opened, BusyWait, this);
    // Reading the schema is what fails for a file that is no database; a new, empty file has one.
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(opened, "SELECT 1 FROM sqlite_master", -1, &statement, nullptr);
    sqlite3_finalize(statement);
    if (code == SQLITE_OK)
        return opened;
    sqlite3_close(opened);
    if (code == SQLITE_NOTADB)
        throw UnusableFile(path, false);
    if (code == SQLITE_CANTOPEN || code == SQLITE_PERM || code == SQLITE_AUTH)
        throw UnusableFile(path, true);
    // Another program holding the file through the whole wait, or a disk failing: the next
    // statement looks again.
    ThrowSqliteError(QStringLiteral("Connect"), code, QStringLiteral("SELECT 1 FROM sqlite_master"));
}

void TDbSqlite::LookAtPath() {
    FollowFile();
}

bool TDbSqlite::HasMoved() const {
    if (!Connection)
        return false;
    // SQLite compares the file it holds open with the one at the path it opened (a VFS that
    // cannot tell says nothing).
    int moved = 0;
    return sqlite3_file_control(Connection, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
}

void TDbSqlite::SetUp(bool existed, bool create) {
    sqlite3_busy_handler(Connection, BusyWait, this);
    if (Defensive) {
        sqlite3_db_config(Connection, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(Connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_exec(Connection, "PRAGMA cell_size_check = ON;", nullptr, nullptr, nullptr);
    }
    // SQLite's own default, spelt out: without waiting for the disk, a power loss in the
    // middle of a write can leave "data.db" corrupt.
    sqlite3_exec(Connection, "PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr);
    UnicodeSqlInit(Connection);
    if (!create)
        return;
    // A file that held a database already is opened as it is where it cannot be completed (a
    // read-only file, or no database at all): its first use says what is wrong, as it always
    // did. A new file, or one of no page (made by "touch", or by an SQLite shell that only
    // read), is a database only once it has its counter tables.
    const bool heldDatabase = existed && PageCount(Connection) != 0;
    try {
        if (IsUpdating()) {
            // A batch opened before Connect takes the set-up in: its rollback gives the file
            // back as it was.
            CreateMissingCounterTables();
            return;
        }
        if (HasCounterTables())
            return;
        Execute(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            CreateMissingCounterTables();
            Execute(QStringLiteral("COMMIT"));
        } catch (const Exception&) {
            sqlite3_exec(Connection, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (const Exception& e) {
        if (!heldDatabase)
            throw;
        DebugError(ClassName(), QStringLiteral("Connect"), e.Message());
    }
}

int TDbSqlite::BusyWait(void* self, int calls) {
    // Short steps: most locks are another program's store of a short session, and one storing
    // session after session leaves the lock free only for a moment between two of them.
    static constexpr int Steps[] = {1, 2, 5};
    auto* const db = static_cast<TDbSqlite*>(self);
    const std::uint64_t now = Platform::GetTickCount64();
    if (calls == 0)
        db->BusySince = now;
    const std::uint64_t waited = now - db->BusySince;
    if (waited >= static_cast<std::uint64_t>(BusyTimeout))
        return 0;
    const int step = calls < static_cast<int>(std::size(Steps)) ? Steps[calls] : 10;
    Platform::Sleep(static_cast<int>(std::min<std::uint64_t>(step, BusyTimeout - waited)));
    return 1;
}

void TDbSqlite::Disconnect() {
    FollowedPath.clear();
    Close();
}

void TDbSqlite::Close() {
    if (!Connection)
        return;
    FinalizeStatements();
    sqlite3_close(std::exchange(Connection, nullptr));
    FFileName.clear();
    PendingTransaction.clear();
    Begun = false;
}

bool TDbSqlite::IsConnected() const {
    return Connection != nullptr;
}

void TDbSqlite::GetTableNames(Ry::TList<UnicodeString>& list) {
    TDbQuery query;
    ExecuteQuery(QStringLiteral("SELECT name FROM sqlite_master"), query);
    for (int row = 1; row <= query.RowCount(); ++row)
        list.Add(query.Value(1, row));
}

bool TDbSqlite::TableExists(const UnicodeString& name) {
    if (name.isEmpty())
        return false;
    return ExecuteSingleResultQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE name='") +
                                        RyString::QuoteSql(name) + u'\'',
                                    {}) == name;
}

void TDbSqlite::CreateTable(const TDbTable& table) {
    UnicodeString sql = QStringLiteral("CREATE TABLE ") + table.GetName() + QStringLiteral(" (");
    UnicodeString keys;
    for (int i = 1; i <= table.ColumnCount(); ++i) {
        if (i > 1)
            sql += QStringLiteral(", ");
        sql += table.ColumnName(i) + u' ';
        switch (table.ColumnType(i)) {
        case dtString:
        case dtText:
            sql += QStringLiteral("TEXT");
            break;
        case dtInteger:
        case dtInt64:
            sql += QStringLiteral("INTEGER");
            break;
        case dtBlob:
            sql += QStringLiteral("BLOB");
            break;
        default:
            break;
        }
        if (table.ColumnIsKey(i)) {
            sql += QStringLiteral(" NOT NULL");
            if (!keys.isEmpty())
                keys += QStringLiteral(", ");
            keys += table.ColumnName(i);
        }
    }
    if (!keys.isEmpty())
        sql += QStringLiteral(", PRIMARY KEY(") + keys + u')';
    sql += u')';
    Execute(sql);
}

template <typename TRun>
auto TDbSqlite::InSteadySchema(const TRun& run, const char* statements) -> decltype(run()) {
    LastFailure = SQLITE_OK;
    try {
        return run();
    } catch (const Exception&) {
        if (LastFailure != SQLITE_SCHEMA || !sqlite3_get_autocommit(Connection) ||
            (statements && !HoldsOneStatement(Connection, statements)))
            throw;
    }
    // Another program changed the schema each time SQLite had compiled the statement again
    // before it ran (it stores session after session, each adding tables, into a file whose
    // schema takes a while to read). Inside a transaction the lock it holds from the first
    // read keeps the schema as it is: the statement is compiled once more and runs.
    const int begun = sqlite3_exec(Connection, "BEGIN", nullptr, nullptr, nullptr);
    if (begun != SQLITE_OK)
        ThrowSqliteError(QStringLiteral("Execute"), begun, QStringLiteral("BEGIN"));
    const auto end = [this](const char* sql) {
        return sqlite3_exec(Connection, sql, nullptr, nullptr, nullptr);
    };
    try {
        if constexpr (std::is_void_v<decltype(run())>) {
            run();
            if (const int code = end("COMMIT"); code != SQLITE_OK)
                ThrowSqliteError(QStringLiteral("Execute"), code, QStringLiteral("COMMIT"));
        } else {
            auto result = run();
            if (const int code = end("COMMIT"); code != SQLITE_OK)
                ThrowSqliteError(QStringLiteral("Execute"), code, QStringLiteral("COMMIT"));
            return result;
        }
    } catch (...) {
        if (!sqlite3_get_autocommit(Connection))
            end("ROLLBACK");
        throw;
    }
}

void TDbSqlite::Execute(const UnicodeString& sql) {
    if (sql.isEmpty())
        return;
    FollowFile();
    if (!Connection)
        return;
    const AnsiString text = RyString::ToAnsiString(sql);
    InSteadySchema(
        [&] {
            PrepareForStatement();
            const int code = sqlite3_exec(Connection, text.constData(), nullptr, nullptr, nullptr);
            if (code != SQLITE_OK)
                ThrowSqliteError(QStringLiteral("Execute"), code, sql);
        },
        text.constData());
}

void TDbSqlite::ExecuteUtf8(const std::string& sql) {
    if (sql.empty())
        return;
    FollowFile();
    if (!Connection)
        return;
    InSteadySchema(
        [&] {
            PrepareForStatement();
            const int code = sqlite3_exec(Connection, sql.c_str(), nullptr, nullptr, nullptr);
            if (code != SQLITE_OK)
                ThrowSqliteError(QStringLiteral("Execute"), code,
                                 UnicodeString::fromUtf8(sql.data(), static_cast<qsizetype>(sql.size())));
        },
        sql.c_str());
}

void TDbSqlite::ExecuteBound(const std::string& shape, const TDbStatementValues& values) {
    if (shape.empty())
        return;
    FollowFile();
    if (!Connection)
        return;
    InSteadySchema([&] {
        PrepareForStatement();
        sqlite3_stmt* const statement = BoundStatement(shape, values);
        // Bound without a copy: the values outlive the step, and every "?" is bound again before
        // the next one.
        int code = SQLITE_OK;
        for (int i = 0; i < values.Count() && code == SQLITE_OK; ++i) {
            const std::string_view value = values.Value(i);
            code = sqlite3_bind_text(statement, i + 1, value.data(), static_cast<int>(value.size()),
                                     SQLITE_STATIC);
        }
        if (code == SQLITE_OK)
            code = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (code != SQLITE_DONE && code != SQLITE_ROW)
            ThrowSqliteError(QStringLiteral("Execute"), code,
                             QString::fromStdString(ExpandStatement(shape, values)));
    });
}

sqlite3_stmt* TDbSqlite::BoundStatement(const std::string& shape, const TDbStatementValues& values) {
    if (const auto kept = Statements.find(shape); kept != Statements.end())
        return kept->second;
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(Connection, shape.c_str(), static_cast<int>(shape.size()) + 1,
                                        &statement, nullptr);
    if (code != SQLITE_OK || !statement || sqlite3_bind_parameter_count(statement) != values.Count()) {
        sqlite3_finalize(statement);
        ThrowSqliteError(QStringLiteral("Execute"), code != SQLITE_OK ? code : SQLITE_RANGE,
                         QString::fromStdString(ExpandStatement(shape, values)));
    }
    if (Statements.size() >= CachedStatements)
        FinalizeStatements();
    Statements.emplace(shape, statement);
    return statement;
}

void TDbSqlite::FinalizeStatements() {
    for (const auto& [shape, statement] : Statements)
        sqlite3_finalize(statement);
    Statements.clear();
}

UnicodeString TDbSqlite::ExecuteSingleResultQuery(const UnicodeString& sql,
                                                  const UnicodeString& defaultValue) {
    if (sql.isEmpty())
        return defaultValue;
    FollowFile();
    if (!Connection)
        return defaultValue;
    return InSteadySchema([&] {
        const UnicodeString method = QStringLiteral("ExecuteSingleResultQuery");
        TStatement statement(Compile(method, sql));
        if (sqlite3_column_count(statement.Get()) != 1)
            ThrowError(method, QStringLiteral("col != 1 / ") + sql);
        int code = sqlite3_step(statement.Get());
        if (IsStepFailure(code))
            ThrowSqliteError(method, code, sql);
        if (code != SQLITE_ROW)
            return defaultValue;
        const UnicodeString value = ColumnText(statement.Get(), 0);
        code = sqlite3_step(statement.Get());
        statement.Finalize();
        if (code == SQLITE_ROW)
            ThrowError(method, QStringLiteral("step > 1 / ") + sql);
        if (IsStepFailure(code))
            ThrowSqliteError(method, code, sql);
        return value;
    });
}

void TDbSqlite::ExecuteQuery(const UnicodeString& sql, TDbQuery& query) {
    const UnicodeString method = QStringLiteral("ExecuteQuery");
    query.Clear();
    if (!CanRun(method, sql))
        return;
    InSteadySchema([&] {
        query.Clear();
        TStatement statement(Compile(method, sql));
        int code = SQLITE_OK;
        const int columns = sqlite3_column_count(statement.Get());
        for (int column = 0; column < columns; ++column)
            query.ColumnNames.Add(
                RyString::FromAnsiString(AnsiString(sqlite3_column_name(statement.Get(), column))));
        while ((code = sqlite3_step(statement.Get())) == SQLITE_ROW) {
            Ry::TPtr<TDbQuery::TRow> row(new TDbQuery::TRow);
            for (int column = 0; column < columns; ++column)
                row->Add(ColumnText(statement.Get(), column));
            query.Rows.Add(row);
        }
        statement.Finalize();
        if (IsStepFailure(code))
            ThrowSqliteError(method, code, sql); // the rows read so far stay
    });
}

void TDbSqlite::VisitRows(const UnicodeString& sql, const TDbRowVisitor& visit) {
    const UnicodeString method = QStringLiteral("ExecuteQuery");
    if (!CanRun(method, sql))
        return;
    InSteadySchema([&] {
        TStatement statement(Compile(method, sql));
        std::vector<TDbCell> cells(static_cast<std::size_t>(sqlite3_column_count(statement.Get())));
        int code = SQLITE_OK;
        while ((code = sqlite3_step(statement.Get())) == SQLITE_ROW) {
            for (std::size_t column = 0; column < cells.size(); ++column) {
                TDbCell& cell = cells[column];
                const int index = static_cast<int>(column);
                // The column's value is fetched once for its type and its number: each column call
                // costs its checks, and a table of samples holds tens of thousands of rows. The
                // connection holds no lock of its own, so its values need none either.
                sqlite3_value* value = sqlite3_column_value(statement.Get(), index);
                cell.IsNumber = sqlite3_value_type(value) == SQLITE_INTEGER;
                if (cell.IsNumber)
                    cell.Number = sqlite3_value_int64(value);
                else
                    cell.Text = ColumnText(statement.Get(), index);
            }
            visit(cells);
        }
        statement.Finalize();
        if (IsStepFailure(code))
            ThrowSqliteError(method, code, sql);
    });
}

void TDbSqlite::Vacuum() {
    Execute(QStringLiteral("VACUUM"));
}

std::unique_ptr<TMemoryStream> TDbSqlite::GetBlob(const UnicodeString& sql) {
    const UnicodeString method = QStringLiteral("GetBlob");
    if (!CanRun(method, sql))
        return nullptr;
    return InSteadySchema([&]() -> std::unique_ptr<TMemoryStream> {
        TStatement statement(Compile(method, sql));
        int code = sqlite3_step(statement.Get());
        if (IsStepFailure(code))
            ThrowSqliteError(method, code, sql);
        if (code != SQLITE_ROW)
            return nullptr;
        // The size is asked first: it fixes the form in which SQLite hands out the value.
        const int size = sqlite3_column_bytes(statement.Get(), 0);
        if (size == 0)
            return nullptr;
        auto stream = std::make_unique<TMemoryStream>();
        stream->SetSize(size);
        stream->Write(sqlite3_column_blob(statement.Get(), 0), size);
        stream->SetPosition(0);
        return stream;
    });
}

void TDbSqlite::SetBlob(const UnicodeString& sql, TMemoryStream& stream) {
    const UnicodeString method = QStringLiteral("SetBlob");
    if (!CanRun(method, sql))
        return;
    InSteadySchema([&] {
        TStatement statement(Compile(method, sql));
        stream.SetPosition(0);
        // Bound without a copy: the stream outlives the statement, which is finalized here.
        int code = sqlite3_bind_blob64(statement.Get(), 1, stream.Memory(),
                                       static_cast<sqlite3_uint64>(stream.GetSize()), SQLITE_STATIC);
        if (code != SQLITE_OK)
            ThrowSqliteError(method, code, sql);
        code = sqlite3_step(statement.Get());
        statement.Finalize();
        if (IsStepFailure(code))
            ThrowSqliteError(method, code, sql);
    });
}

UnicodeString TDbSqlite::WriteProblem() {
    if (IsUpdating())
        return {};
    try {
        FollowFile();
    } catch (const Exception& e) {
        return e.Message();
    }
    if (!Connection)
        return {};
    // The file's first page written again as it stands: that needs what every store needs,
    // the file writable and a journal made beside it.
    sqlite3_stmt* read = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(Connection, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK &&
        sqlite3_step(read) == SQLITE_ROW)
        version = sqlite3_column_int(read, 0);
    sqlite3_finalize(read);
    const std::string write = "PRAGMA user_version = " + std::to_string(version);
    // Without the busy wait: another program's lock would only be waited for to be ignored.
    sqlite3_busy_handler(Connection, nullptr, nullptr);
    int code = sqlite3_exec(Connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) {
        code = sqlite3_exec(Connection, write.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(Connection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_busy_handler(Connection, BusyWait, this);
    // A lock held by another program says nothing about this one.
    if (code == SQLITE_OK || code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return {};
    return ResultText(code);
}

UnicodeString TDbSqlite::ResultText(int code) {
    switch (code) {
    case 0:
        return QStringLiteral("Successful result");
    case 1:
        return QStringLiteral("SQL error or missing database");
    case 2:
        return QStringLiteral("An internal logic error in SQLite");
    case 3:
        return QStringLiteral("Access permission denied");
    case 4:
        return QStringLiteral("Callback routine requested an abort");
    case 5:
        return QStringLiteral("The database file is locked");
    case 6:
        return QStringLiteral("A table in the database is locked");
    case 7:
        return QStringLiteral("A malloc() failed");
    case 8:
        return QStringLiteral("Attempt to write a readonly database");
    case 9:
        return QStringLiteral("Operation terminated by sqlite_interrupt()");
    case 10:
        return QStringLiteral("Some kind of disk I/O error occurred");
    case 11:
        return QStringLiteral("The database disk image is malformed");
    case 12:
        return QStringLiteral("(Internal Only) Table or record not found");
    case 13:
        return QStringLiteral("Insertion failed because database is full");
    case 14:
        return QStringLiteral("Unable to open the database file");
    case 15:
        return QStringLiteral("Database lock protocol error");
    case 16:
        return QStringLiteral("(Internal Only) Database table is empty");
    case 17:
        return QStringLiteral("The database schema changed");
    case 18:
        return QStringLiteral("Too much data for one row of a table");
    // The words are kept as the program has always shown them, spelling included.
    case 19:
        return QStringLiteral("Abort due to contraint violation");
    case 20:
        return QStringLiteral("Data type mismatch");
    case 21:
        return QStringLiteral("Library used incorrectly");
    case 22:
        return QStringLiteral("Uses OS features not supported on host");
    case 23:
        return QStringLiteral("Authorization denied");
    case 24:
        return QStringLiteral("Auxiliary database format error");
    case 25:
        return QStringLiteral("2nd parameter to sqlite3_bind out of range");
    case 26:
        return QStringLiteral("File opened that is not a database file");
    case 100:
        return QStringLiteral("sqlite_step() has another row ready");
    case 101:
        return QStringLiteral("sqlite_step() has finished executing");
    default:
        return QStringLiteral("SQL Error N.C");
    }
}

TDbStatementTrace* TDbSqlite::SetStatementTrace(TDbStatementTrace* trace) {
    return StatementTrace.Set(trace);
}

bool TDbSqlite::CanRun(const UnicodeString& method, const UnicodeString& sql) {
    if (sql.isEmpty()) {
        DebugError(ClassName(), method, QStringLiteral("sql is empty"));
        return false;
    }
    FollowFile();
    if (!Connection) {
        DebugError(ClassName(), method, QStringLiteral("database not connected - ") + sql);
        return false;
    }
    return true;
}

sqlite3_stmt* TDbSqlite::Compile(const UnicodeString& method, const UnicodeString& sql) {
    PrepareForStatement();
    // Only the first statement of the text is compiled. The v2 form compiles again by itself
    // when another connection changed the schema since this one last read it (a session
    // stored by another program adds tables); the legacy form fails the statement instead.
    sqlite3_stmt* handle = nullptr;
    const int code =
        sqlite3_prepare_v2(Connection, RyString::ToAnsiString(sql).constData(), -1, &handle, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(handle);
        ThrowSqliteError(method, code, sql);
    }
    return handle;
}

void TDbSqlite::PrepareForStatement() {
    if (!Begun && !PendingTransaction.isEmpty())
        StartTransaction();
}

void TDbSqlite::ThrowSqliteError(const UnicodeString& method, int code, const UnicodeString& sql) const {
    LastFailure = code;
    // SQLite's words for it ("Attempt to write a readonly database") would send the user to the
    // file's rights.
    const bool moved = code == SQLITE_READONLY && Connection &&
                       sqlite3_extended_errcode(Connection) == SQLITE_READONLY_DBMOVED;
    const UnicodeString detail = (moved ? MovedText() : ResultText(code)) + QStringLiteral(" / ") + sql;
    if (code == SQLITE_BUSY)
        throw TLockTimeout(ErrorMessage(method, detail));
    if (moved)
        throw TFileMoved(ErrorMessage(method, detail), TFileMoved::TKind::StoreRefused);
    ThrowError(method, detail);
    // ThrowError never returns; the compiler cannot see that through the virtual call.
    throw Exception(ErrorMessage(method, detail));
}

} // namespace RyFile

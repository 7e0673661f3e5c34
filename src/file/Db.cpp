#include "file/Db.h"

#include "core/Debug.h"
#include "core/Numbers.h"
#include "core/RyString.h"
#include "file/DbQuery.h"
#include "file/DbStatementValues.h"
#include "file/DbTable.h"
#include "file/FileException.h"
#include "file/Transaction.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>
#include <vector>

namespace RyFile {

std::int32_t TDbCell::AsInt() const {
    if (IsNumber)
        return Number >= MinInt32Value() && Number <= MaxInt32Value() ? static_cast<std::int32_t>(Number) : 0;
    std::int32_t value = 0;
    TryStrToInt(Text, value);
    return value;
}

std::int64_t TDbCell::AsInt64() const {
    if (IsNumber)
        return Number;
    std::int64_t value = 0;
    TryStrToInt64(Text, value);
    return value;
}

namespace {

// A counter value as stored: 0 when it is not a decimal integer.
int ToCount(const UnicodeString& text) {
    std::int32_t value = 0;
    return TryStrToInt(text, value) ? value : 0;
}

// The counter tables, in the order they are made.
std::array<UnicodeString, 2> CounterTables() {
    return {QStringLiteral("TKEYS"), QStringLiteral("TUPDATES")};
}

UnicodeString CreateCounterTable(const UnicodeString& name) {
    return QStringLiteral("CREATE TABLE ") + name +
           QStringLiteral(" (CNAME VARCHAR(64) NOT NULL, CVALUE INTEGER NOT NULL, PRIMARY KEY(CNAME))");
}

// Counter names come from table names and settings sections, and a section may be named
// after a track: the name is always written as a quoted literal, never as SQL.
UnicodeString NameLiteral(const UnicodeString& name) {
    return u'\'' + RyString::QuoteSql(name) + u'\'';
}

} // namespace

TDb::TDb() = default;

TDb::~TDb() = default;

void TDb::ThrowError(const UnicodeString& method, const UnicodeString& text) const {
    throw Exception(ErrorMessage(method, text));
}

void TDb::CreateCounterTables() {
    for (const UnicodeString& name : CounterTables())
        Execute(CreateCounterTable(name));
}

bool TDb::HasCounterTables() {
    for (const UnicodeString& name : CounterTables())
        if (!TableExists(name))
            return false;
    return true;
}

void TDb::CreateMissingCounterTables() {
    for (const UnicodeString& name : CounterTables())
        if (!TableExists(name))
            Execute(CreateCounterTable(name));
}

bool TDb::CreateTableIfMissing(const TDbTable& table, const std::function<void()>& fill) {
    // Inside an open batch the first look already runs inside its write.
    const bool lookedInsideTheWrite = IsUpdating();
    if (TableExists(table.GetName()))
        return false;
    TTransaction transaction(this);
    transaction.Start();
    if (!lookedInsideTheWrite && TableExists(table.GetName())) {
        transaction.Commit();
        return false;
    }
    CreateTable(table);
    if (fill)
        fill();
    transaction.Commit();
    return true;
}

void TDb::StartUpdateWatch() {
    Counters.clear();
    CheckUpdates(nullptr);
    WatchTimer = Ry::TPtr<TTimer>(new TTimer);
    WatchTimer->SetInterval(BaseWatchInterval + static_cast<int>(RandomInRange(0, WatchIntervalSpread)));
    WatchTimer->SetOnTimer([this](QObject* sender) { CheckUpdates(sender); });
    WatchTimer->SetEnabled(true);
}

int TDb::NextKey(const UnicodeString& name, int atLeast) {
    TTransaction transaction(this);
    transaction.Start();
    const UnicodeString value = ExecuteSingleResultQuery(
        QStringLiteral("SELECT CVALUE FROM TKEYS WHERE CNAME=") + NameLiteral(name), {});
    // A counter at the largest key stays there (a hand edit): one more would not be a key.
    const std::int64_t next = std::int64_t{ToCount(value)} + 1;
    const int key =
        static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(next, atLeast), MaxInt32Value()));
    if (value.isEmpty())
        Execute(QStringLiteral("INSERT INTO TKEYS VALUES(") + NameLiteral(name) + QStringLiteral(", '") +
                UnicodeString::number(key) + QStringLiteral("')"));
    else if (key == next)
        Execute(QStringLiteral("UPDATE TKEYS SET CVALUE = CVALUE + 1 WHERE CNAME=") + NameLiteral(name));
    else
        Execute(QStringLiteral("UPDATE TKEYS SET CVALUE = '") + UnicodeString::number(key) +
                QStringLiteral("' WHERE CNAME=") + NameLiteral(name));
    transaction.Commit();
    return key;
}

void TDb::DeleteKey(const UnicodeString& name) {
    Execute(QStringLiteral("DELETE FROM TKEYS WHERE CNAME=") + NameLiteral(name));
}

void TDb::MarkUpdated(const UnicodeString& name) {
    const UnicodeString update =
        QStringLiteral("UPDATE TUPDATES SET CVALUE = CVALUE + 1 WHERE CNAME=") + NameLiteral(name);
    const auto cached = Counters.find(name);
    if (cached != Counters.end()) {
        Execute(update);
        SetCount(name, cached->second + 1);
        return;
    }
    try {
        Execute(QStringLiteral("INSERT INTO TUPDATES VALUES(") + NameLiteral(name) +
                QStringLiteral(", '1')"));
    } catch (const Exception&) {
        // Another connection made the row since this one last looked: a failed INSERT here
        // would roll back the caller's whole batch, so the row is raised instead. Any other
        // failure goes to the caller as it came.
        bool rowExists = false;
        try {
            rowExists =
                !ExecuteSingleResultQuery(
                     QStringLiteral("SELECT CVALUE FROM TUPDATES WHERE CNAME=") + NameLiteral(name), {})
                     .isEmpty();
        } catch (const Exception&) {
            // the INSERT's failure is the one the caller hears of
        }
        if (!rowExists)
            throw;
        Execute(update);
    }
    // The copy counts this connection's own raise only, so the other connection's write
    // still shows at the next check.
    SetCount(name, Counted(1));
}

int TDb::CachedUpdateCount(const UnicodeString& name) const {
    const auto cached = Counters.find(name);
    return cached != Counters.end() ? cached->second : 0;
}

int TDb::UpdateCount(const UnicodeString& name) {
    const UnicodeString stored = ExecuteSingleResultQuery(
        QStringLiteral("SELECT CVALUE FROM TUPDATES WHERE CNAME=") + NameLiteral(name), {});
    return stored.isEmpty() ? 0 : Counted(ToCount(stored));
}

void TDb::DeleteUpdates(const UnicodeString& name) {
    Execute(QStringLiteral("DELETE FROM TUPDATES WHERE CNAME=") + NameLiteral(name));
}

void TDb::VisitRows(const UnicodeString& sql, const TDbRowVisitor& visit) {
    TDbQuery query;
    ExecuteQuery(sql, query);
    std::vector<TDbCell> cells(static_cast<std::size_t>(query.ColumnCount()));
    for (int row = 1; row <= query.RowCount(); ++row) {
        for (int column = 1; column <= query.ColumnCount(); ++column)
            cells[static_cast<std::size_t>(column - 1)].Text = query.Value(column, row);
        visit(cells);
    }
}

void TDb::ExecuteUtf8(const std::string& sql) {
    Execute(UnicodeString::fromUtf8(sql.data(), static_cast<qsizetype>(sql.size())));
}

void TDb::ExecuteBound(const std::string& shape, const TDbStatementValues& values) {
    ExecuteUtf8(ExpandStatement(shape, values));
}

std::vector<std::pair<UnicodeString, int>> TDb::StoredCounts() {
    // Read row by row, without a table of texts in between: the table holds a counter per
    // session table, and the watch reads it again every few seconds.
    std::vector<std::pair<UnicodeString, int>> stored;
    VisitRows(QStringLiteral("SELECT * FROM TUPDATES"), [&](const std::vector<TDbCell>& cells) {
        const auto text = [&](std::size_t column) {
            if (column >= cells.size())
                return UnicodeString();
            return cells[column].IsNumber ? UnicodeString::number(cells[column].Number) : cells[column].Text;
        };
        stored.emplace_back(RyString::TrimBlanksRight(text(0)), ToCount(text(1)));
    });
    return stored;
}

void TDb::ReloadUpdateCounts() {
    std::vector<std::pair<UnicodeString, int>> stored;
    try {
        stored = StoredCounts();
    } catch (...) {
        Counters.clear();
        return;
    }
    Counters.clear();
    for (const auto& [name, count] : stored)
        SetCount(name, Counted(count));
}

int TDb::Counted(int stored) const {
    return static_cast<int>(std::min<std::int64_t>(std::int64_t{stored} + CounterBase, MaxInt32Value()));
}

void TDb::SetCount(const UnicodeString& name, int value) {
    Counters[name] = value;
    HighestCount = std::max(HighestCount, value);
}

void TDb::AnotherFileTakesOver() {
    ++Generation;
    // A counter at the largest int stays there (a hand edit): the views read again all the same,
    // told by the notification.
    CounterBase = HighestCount < MaxInt32Value() ? HighestCount + 1 : HighestCount;
    NotifyPending = true;
}

void TDb::CheckUpdatesSoon() {
    if (!SoonTimer.Get()) {
        SoonTimer = Ry::TPtr<TTimer>(new TTimer);
        SoonTimer->SetInterval(1);
        SoonTimer->SetOnTimer([this](QObject* sender) {
            SoonTimer->SetEnabled(false);
            CheckUpdates(sender);
        });
    }
    SoonTimer->SetEnabled(true);
}

void TDb::CheckUpdates(QObject*) {
    if (!IsConnected() || IsUpdating())
        return;
    std::vector<std::pair<UnicodeString, int>> stored;
    try {
        stored = StoredCounts();
    } catch (...) {
        return; // the next tick tries again
    }
    bool changed = NotifyPending;
    for (const auto& [name, value] : stored) {
        const int count = Counted(value);
        const auto cached = Counters.find(name);
        if (cached == Counters.end() || cached->second != count) {
            SetCount(name, count);
            changed = true;
        }
    }
    if (!changed)
        return;
    NotifyPending = HoldNotification;
    if (HoldNotification)
        return;
    // Called from the timer: an observer's failure must not leave through the event loop.
    try {
        ExternUpdateObservable().Notify();
    } catch (const ::Exception& e) {
        DebugError(QStringLiteral("TDb"), QStringLiteral("CheckUpdates"), e.Message());
    } catch (const std::exception& e) {
        DebugError(QStringLiteral("TDb"), QStringLiteral("CheckUpdates"), QString::fromUtf8(e.what()));
    }
}

} // namespace RyFile

#include "data/SessionTables.h"

#include "core/Numbers.h"
#include "file/Db.h"
#include "file/DbQuery.h"

#include <algorithm>
#include <cstdint>

namespace Data {

namespace {

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// SQLite folds the case of ASCII letters only in the names it compares.
bool SameAsciiLetter(QChar c, char upper) {
    return c == QLatin1Char(upper) || (upper >= 'A' && upper <= 'Z' && c == QLatin1Char(upper + ('a' - 'A')));
}

// Whether the word stands at the position, letter case aside; moves past it when it does.
bool Take(const UnicodeString& name, qsizetype& at, const char* word) {
    qsizetype i = at;
    for (const char* c = word; *c; ++c, ++i)
        if (i >= name.size() || !SameAsciiLetter(name[i], *c))
            return false;
    at = i;
    return true;
}

// The tables whose rows name sessions, and the column that does. The program makes the current
// session table and the lap table with integer columns, which hold numbers or texts that are
// none; an older table keeps whatever its program or a hand edit wrote (a key as text in a text
// column, say).
struct TKeyColumn {
    const char* Table;
    const char* Column;
    bool Older;
};
constexpr TKeyColumn KeyColumns[] = {{"TSESSIONS_V3", "CIDX", false},
                                     {"TSESSIONS_V2", "CIDX", true},
                                     {"TSESSIONS_V1", "CIDX", true},
                                     {"TSESSIONS_LAPS_V1", "CSESSION", false}};

bool HasColumn(RyFile::TDb& db, const UnicodeString& table, const UnicodeString& column) {
    RyFile::TDbQuery query;
    db.ExecuteQuery(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT 0"), query);
    for (int c = 1; c <= query.ColumnCount(); ++c)
        if (query.ColumnName(c).compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int LargestKeyIn(RyFile::TDb& db, const TKeyColumn& key) {
    const UnicodeString table = QLatin1String(key.Table);
    const UnicodeString column = QLatin1String(key.Column);
    if (!HasColumn(db, table, column))
        return 0;
    // A number of an integer column is compared as it stands: the lap table is read whole at
    // every store, and a conversion of each row would cost as much again. A text there is no
    // number the lists read as a key.
    const UnicodeString sql =
        key.Older
            ? QStringLiteral("SELECT MAX(k) FROM (SELECT CAST(") + column +
                  QStringLiteral(" AS INTEGER) AS k FROM ") + table +
                  QStringLiteral(") WHERE k BETWEEN 1 AND 2147483647")
            : QStringLiteral("SELECT CAST(MAX(") + column + QStringLiteral(") AS INTEGER) FROM ") + table +
                  QStringLiteral(" WHERE ") + column + QStringLiteral(" BETWEEN 1 AND 2147483647");
    std::int32_t largest = 0;
    TryStrToInt(db.ExecuteSingleResultQuery(sql, {}), largest);
    return largest;
}

} // namespace

int SessionOfTable(const UnicodeString& name) {
    qsizetype at = 0;
    if (!Take(name, at, "TS"))
        return 0;
    const qsizetype first = at;
    std::int64_t key = 0;
    for (; at < name.size() && IsAsciiDigit(name[at]); ++at) {
        key = key * 10 + (name[at].unicode() - u'0');
        if (key > MaxInt32Value())
            return 0;
    }
    // The program writes the key with no leading zero: "TS09_..." is another table.
    if (at == first || name[first] == u'0')
        return 0;
    if (!Take(name, at, "_PTS_V") && !Take(name, at, "_REC_V"))
        return 0;
    if (at == name.size())
        return 0;
    for (; at < name.size(); ++at)
        if (!IsAsciiDigit(name[at]))
            return 0;
    return static_cast<int>(key);
}

QStringList TablesOfSession(RyFile::TDb& db, int session) {
    QStringList tables;
    if (session <= 0)
        return tables;
    db.VisitRows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
                 [&](const std::vector<RyFile::TDbCell>& row) {
                     if (SessionOfTable(row[0].Text) == session)
                         tables << row[0].Text;
                 });
    return tables;
}

int LargestSessionKeyInUse(RyFile::TDb& db) {
    int largest = 0;
    // Every kind of schema object: a view or an index of a table's name stands in the way of
    // that table as well.
    std::vector<const TKeyColumn*> present;
    db.VisitRows(QStringLiteral("SELECT name FROM sqlite_master"),
                 [&](const std::vector<RyFile::TDbCell>& row) {
                     const UnicodeString& name = row[0].Text;
                     largest = std::max(largest, SessionOfTable(name));
                     for (const TKeyColumn& table : KeyColumns) {
                         qsizetype at = 0;
                         if (Take(name, at, table.Table) && at == name.size())
                             present.push_back(&table);
                     }
                 });
    for (const TKeyColumn* table : present)
        largest = std::max(largest, LargestKeyIn(db, *table));
    return largest;
}

} // namespace Data

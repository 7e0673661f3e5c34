#pragma once

#include "SeamScope.h"
#include "file/DbSqlite.h"

#include <QStringList>
#include <functional>
#include <utility>

// Records the statements of one connection (or of all of them) as SQLite starts them.
class TStatementRecorder : public RyFile::TDbStatementTrace {
public:
    void Statement(const RyFile::TDbSqlite& db, const UnicodeString& sql) override {
        if (!Only || Only == &db)
            Statements << sql;
    }

    // Returns the statements recorded so far and starts a new record.
    QStringList Take() { return std::exchange(Statements, {}); }

    const RyFile::TDbSqlite* Only = nullptr;
    QStringList Statements;

private:
    TSeamScope<RyFile::TDbStatementTrace> FScope{RyFile::TDbSqlite::SetStatementTrace, this};
};

// Runs an action as SQLite starts each statement of every connection opened while it lives: what
// another program or a hand does at that moment of a store.
class TOnStatement : public RyFile::TDbStatementTrace {
public:
    explicit TOnStatement(std::function<void(const QString&)> action) : Action(std::move(action)) {}
    void Statement(const RyFile::TDbSqlite&, const UnicodeString& sql) override { Action(sql); }

private:
    std::function<void(const QString&)> Action;
    TSeamScope<RyFile::TDbStatementTrace> FScope{RyFile::TDbSqlite::SetStatementTrace, this};
};

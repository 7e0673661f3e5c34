#pragma once

#include "DebugCapture.h"
#include "ManualTimers.h"
#include "QtPrinters.h"
#include "ScriptedRandom.h"
#include "SeamScope.h"
#include "file/DbSqlite.h"
#include "file/FileException.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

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

// A second connection through SQLite's own interface: what another program sees.
class TPeer {
public:
    explicit TPeer(const QString& path) {
        sqlite3_open(path.toUtf8().constData(), &Db);
        sqlite3_busy_timeout(Db, 0);
    }
    ~TPeer() { sqlite3_close(Db); }
    TPeer(const TPeer&) = delete;
    TPeer& operator=(const TPeer&) = delete;

    // SQLite's result code of the whole text.
    int Exec(const QString& sql) {
        return sqlite3_exec(Db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }

    // The first column of the first row as "type:text" ("integer:2", "text:a", "null:",
    // "none" without a row, "error:N" on failure).
    QString Value(const QString& sql) {
        sqlite3_stmt* statement = nullptr;
        int code = sqlite3_prepare_v2(Db, sql.toUtf8().constData(), -1, &statement, nullptr);
        if (code != SQLITE_OK)
            return QStringLiteral("error:%1").arg(code);
        QString result = QStringLiteral("none");
        code = sqlite3_step(statement);
        if (code == SQLITE_ROW) {
            static const char* const types[] = {"", "integer", "float", "text", "blob", "null"};
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            result = QString::fromLatin1(types[sqlite3_column_type(statement, 0)]) + u':' +
                     QString::fromUtf8(text ? text : "");
        } else if (code != SQLITE_DONE) {
            result = QStringLiteral("error:%1").arg(code);
        }
        sqlite3_finalize(statement);
        return result;
    }

    sqlite3* Db = nullptr;
};

// A temporary folder, a manual clock for the watch timers, scripted random draws (all 0
// unless a test lists others: batches are named "TR0", the watch ticks every 10000 ms) and
// the statement trace.
class DbFixture : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return Folder.filePath(name); }

    // A connected database on a new file of the folder.
    void Open(RyFile::TDbSqlite& db, const QString& name = QStringLiteral("data.db")) {
        db.Connect(PathOf(name), true);
        ASSERT_TRUE(db.IsConnected());
    }

    // The message of the RyFile::Exception the action throws, "" when it throws none.
    static QString ErrorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const RyFile::Exception& e) {
            return e.Message();
        }
        return {};
    }

    QTemporaryDir Folder;
    TManualTimers Clock;
    TScriptedRandom Random;
    TStatementRecorder Trace;
};

#pragma once

#include <QString>
#include <sqlite3.h>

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

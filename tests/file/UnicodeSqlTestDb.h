#pragma once

#include "file/UnicodeSql.h"

#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <string>

// A real SQLite connection with the Unicode functions registered, and small helpers that run one
// statement and hand back its first value or its error text.
class TUnicodeSqlTestDb {
public:
    explicit TUnicodeSqlTestDb(const std::string& path = ":memory:", bool registerFunctions = true) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &Db), SQLITE_OK);
        if (registerFunctions) {
            EXPECT_EQ(RyFile::UnicodeSqlInit(Db), SQLITE_OK);
        }
    }
    ~TUnicodeSqlTestDb() { sqlite3_close(Db); }
    TUnicodeSqlTestDb(const TUnicodeSqlTestDb&) = delete;
    TUnicodeSqlTestDb& operator=(const TUnicodeSqlTestDb&) = delete;

    void Exec(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << error;
        sqlite3_free(error);
    }

    // The first value of the first row as UTF-8 text; nullopt for NULL or no row.
    std::optional<std::string> Value(const std::string& sql) {
        std::optional<std::string> result;
        sqlite3_stmt* statement = Prepare(sql);
        if (statement == nullptr)
            return result;
        const int step = sqlite3_step(statement);
        EXPECT_TRUE(step == SQLITE_ROW || step == SQLITE_DONE) << sql << ": " << sqlite3_errmsg(Db);
        if (step == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return result;
    }

    // One function of one UTF-16 argument, bound as a parameter; the result as UTF-16.
    std::u16string Call16(const std::string& function, const std::u16string& argument) {
        std::u16string result;
        sqlite3_stmt* statement = Prepare("SELECT " + function + "(?)");
        if (statement == nullptr)
            return result;
        sqlite3_bind_text16(statement, 1, argument.data(), static_cast<int>(argument.size() * 2),
                            SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW) << function << ": " << sqlite3_errmsg(Db);
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, 0));
        if (text != nullptr)
            result.assign(text, sqlite3_column_bytes16(statement, 0) / 2);
        sqlite3_finalize(statement);
        return result;
    }

    // The error text of a statement that must fail.
    std::string Error(const std::string& sql) {
        sqlite3_stmt* statement = Prepare(sql);
        if (statement == nullptr)
            return sqlite3_errmsg(Db);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_ERROR) << sql;
        std::string error = sqlite3_errmsg(Db);
        sqlite3_finalize(statement);
        return error;
    }

    sqlite3* Db = nullptr;

private:
    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(Db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(Db);
        return statement;
    }
};

// UTF-8 of one code point, for building texts in tests.
inline std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

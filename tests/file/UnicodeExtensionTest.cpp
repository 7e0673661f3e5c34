/*
 * Tests the Unicode SQLite extension built as a loadable module. Loaded into a plain connection,
 * it must provide the version function, accent- and case-insensitive LIKE with ESCAPE, the case
 * and accent functions, and a NOCASE collation. A database written by the program must also pass
 * the integrity check in the sqlite3 shell and be sorted the same way there. Words and Ordered are
 * shared by both tests, so the two orders are compared on the same data.
 */
#include "CiSkip.h"
#include "QtPrinters.h"
#include "UnicodeSqlTestDb.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// Set under GCC's sanitizer macro or Clang's feature test, and used to skip the shell test.
#define TARVEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEX_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// Listed in a mixed order, so the index, not the insertion order, has to sort them.
const char* const Words =
    "INSERT INTO T(W) VALUES ('eb'), ('É'), ('ea'), ('e'), ('Æther'), ('aether'), ('ABC'), "
    "('ab'), ('Łódź'), ('lodz'), ('é'), ('E');";
// INDEXED BY forces the NOCASE index, and rowid breaks ties between texts the collation calls
// equal.
const char* const Ordered =
    "SELECT group_concat(W, ',') FROM (SELECT W FROM T INDEXED BY I ORDER BY W COLLATE NOCASE, rowid)";

} // namespace

TEST(UnicodeExtension, LoadsIntoAConnectionWithTheSameFunctions) {
    TUnicodeSqlTestDb db(":memory:", false);
    // Extension loading must be enabled on the connection before sqlite3_load_extension will load
    // the module.
    ASSERT_EQ(sqlite3_db_config(db.Db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr), SQLITE_OK);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_load_extension(db.Db, TARVEX_UNICODE_EXTENSION, nullptr, &error), SQLITE_OK) << error;
    EXPECT_EQ(db.Value("SELECT unicode_version()"), "5.2.0.15");
    // Expected 110: the accented upper-case word matches its plain lower-case form, the escaped
    // percent sign matches only a literal percent, so 100% matches and 1000 does not.
    EXPECT_EQ(db.Value("SELECT ('ÉCOLE' LIKE 'ecole') || ('100%' LIKE '100!%' ESCAPE '!') || ('1000' LIKE "
                       "'100!%' ESCAPE '!')"),
              "110");
    EXPECT_EQ(db.Value("SELECT upper('straße') || title('ǆ') || unaccent('Æsop')"), "STRAßEǅAEsop");
    // An ESCAPE of more than one character is an error, not a match.
    EXPECT_EQ(db.Error("SELECT 'a' LIKE 'a' ESCAPE 'ab'"), "ESCAPE expression must be a single character");
    db.Exec("CREATE TABLE T(W TEXT); CREATE INDEX I ON T(W COLLATE NOCASE);");
    db.Exec(Words);
    EXPECT_EQ(db.Value(Ordered), "ab,ABC,aether,Æther,e,E,É,é,ea,eb,lodz,Łódź");
}

// A database written by the program, opened in the sqlite3 shell with the extension, keeps its
// NOCASE index intact and sorted the same way.
TEST(UnicodeExtension, TheSqliteShellSeesTheProgramsNocaseOrder) {
#ifdef TARVEX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the extension of a sanitizer build cannot be loaded into the plain shell";
#endif
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        // Without the shell, this skips locally and fails in CI.
        SKIP_OR_FAIL_IN_CI("no sqlite3 shell");
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("data.db"));
    std::optional<std::string> expected;
    {
        // Scoped so the connection is closed before the shell opens the same file.
        TUnicodeSqlTestDb db(path.toStdString());
        db.Exec("CREATE TABLE T(W TEXT); CREATE INDEX I ON T(W COLLATE NOCASE);");
        db.Exec(Words);
        expected = db.Value(Ordered);
    }
    QProcess process;
    // The shell opens the file and runs each argument in turn, printing ok, the order, and 1 for
    // the index lookup of EA, which only ea matches.
    process.start(shell,
                  {path, QStringLiteral(".load ") + QStringLiteral(TARVEX_UNICODE_EXTENSION),
                   QStringLiteral("PRAGMA integrity_check;"), QString::fromUtf8(Ordered),
                   QStringLiteral("SELECT count(*) FROM T INDEXED BY I WHERE W = 'EA' COLLATE NOCASE;")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
              QStringLiteral("ok\n") + QString::fromStdString(expected.value_or("")) +
                  QStringLiteral("\n1\n"));
}

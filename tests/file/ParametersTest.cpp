/*
 * Drives TParameters, one named section of ident/value texts, against the fixture's SQLite
 * database and against XML and ini documents. It checks the SQL issued, quoting, the cut of long
 * section names, the cache modes, typed conversions and batches. SetFile must come before any read
 * or write; it picks the store and the mode, and calling it again starts the cache over. Each
 * database write raises a per-section counter in TUPDATES, which becomes the section's Version. A
 * second TDbSqlite connection or a raw TPeer on the same file writes behind the section's back, to
 * show how the watch tick brings such changes in.
 */
#include "file/Parameters.h"

#include "DbFixture.h"
#include "DebugCapture.h"
#include "ManualTime.h"
#include "QtPrinters.h"
#include "core/NotifyEventObserver.h"
#include "file/DbSqlite.h"
#include "file/Ini.h"
#include "file/Transaction.h"
#include "file/Xml.h"

#include <QFile>
#include <gtest/gtest.h>
#include <numeric>

namespace {

using RyFile::TParameters;

// Counts the notifications of one observable.
class TNotifyCounter {
public:
    // The lambda captures this, so a counter must stay where it was built. Count is declared
    // before Observer, so it is already zero before any notification can arrive.
    explicit TNotifyCounter(Ry::TObservable& observable)
        : Observer([this](QObject*) { ++Count; }, &observable) {}
    int Count = 0;

private:
    Ry::TNotifyEventObserver Observer;
};

class Parameters : public DbFixture {
protected:
    // Every test starts with Db open on the fixture's data.db.
    void SetUp() override { Open(Db); }

    // The statements on the settings table since the last call (the counter and batch
    // statements of the database core left out).
    QStringList SettingsStatements() {
        QStringList result;
        for (const QString& sql : Trace.Take())
            if (sql.contains(QStringLiteral("TPARAMETERS")) && !sql.contains(QStringLiteral("TUPDATES")))
                result << sql;
        return result;
    }

    RyFile::TDbSqlite Db;
};

TEST_F(Parameters, StatementTexts) {
    Trace.Only = &Db;
    TParameters section(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    section.SetFile(&Db, TParameters::cmNone);
    // In cmNone, SetFile looks for the table twice and, finding none, creates it with section and
    // ident as primary key.
    EXPECT_EQ(
        SettingsStatements(),
        QStringList({"SELECT name FROM sqlite_master WHERE name='TPARAMETERS'",
                     "SELECT name FROM sqlite_master WHERE name='TPARAMETERS'",
                     "CREATE TABLE TPARAMETERS (CSECTION TEXT NOT NULL, CIDENT TEXT NOT NULL, CVALUE TEXT, "
                     "PRIMARY KEY(CSECTION, CIDENT))"}));
    section.SetValue(QStringLiteral("USE_MPH"), QStringLiteral("1"));
    EXPECT_EQ(section.ReadValue(QStringLiteral("USE_MPH"), QStringLiteral("0")), QStringLiteral("1"));
    Ry::TList<UnicodeString> idents;
    section.GetParamList(idents);
    section.Delete(QStringLiteral("USE_MPH"));
    // SetValue replaces a row by DELETE then INSERT, and cmNone reads go to the table each time.
    // Every text is quoted inline in the statement.
    EXPECT_EQ(SettingsStatements(),
              QStringList({"DELETE FROM TPARAMETERS WHERE CSECTION='COMMON' AND CIDENT='USE_MPH'",
                           "INSERT INTO TPARAMETERS VALUES('COMMON', 'USE_MPH', '1')",
                           "SELECT CVALUE FROM TPARAMETERS WHERE CSECTION='COMMON' AND CIDENT='USE_MPH'",
                           "SELECT CIDENT FROM TPARAMETERS WHERE CSECTION='COMMON'",
                           "DELETE FROM TPARAMETERS WHERE CSECTION='COMMON' AND CIDENT='USE_MPH'"}));

    // With the table already there, cmFull checks it once and loads the whole section in one
    // SELECT, with no CREATE.
    TParameters full(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    full.SetFile(&Db, TParameters::cmFull);
    EXPECT_EQ(SettingsStatements(), QStringList({"SELECT name FROM sqlite_master WHERE name='TPARAMETERS'",
                                                 "SELECT * FROM TPARAMETERS WHERE CSECTION ='COMMON'"}));
}

TEST_F(Parameters, QuotesAndPlaceholdersInTextsRoundTripAndTouchNothingElse) {
    // Texts holding quotes and %s sequences, stored in two sections, must read back unchanged.
    const QString name = QStringLiteral("it's %s2");
    const QString ident = QStringLiteral("%s3 o'clock %s1");
    const QString value = QStringLiteral("'%s1' %s2 %s3 ''");
    TParameters other(QStringLiteral("TPARAMETERS"), QStringLiteral("OTHER"));
    other.SetFile(&Db, TParameters::cmNone);
    other.SetValue(ident, QStringLiteral("kept"));
    TParameters section(QStringLiteral("TPARAMETERS"), name);
    section.SetFile(&Db, TParameters::cmNone);
    section.SetValue(ident, value);

    TParameters reader(QStringLiteral("TPARAMETERS"), name);
    reader.SetFile(&Db, TParameters::cmNone);
    EXPECT_EQ(reader.ReadValue(ident, {}), value);
    Ry::TList<UnicodeString> idents;
    reader.GetParamList(idents);
    EXPECT_EQ(idents.Count(), 1);
    EXPECT_EQ(idents.Get(1), ident);
    EXPECT_EQ(other.ReadValue(ident, {}), QStringLiteral("kept"));

    TPeer peer(PathOf("data.db"));
    // There is one row per section; the raw query doubles the quote as SQL needs.
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TPARAMETERS"), "integer:2");
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TPARAMETERS WHERE CSECTION='it''s %s2'"), "text:" + value);
    // Each section has its own TUPDATES row named table.section, raised once by its one write.
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TUPDATES WHERE CNAME='TPARAMETERS.it''s %s2'"), "integer:1");
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TUPDATES WHERE CNAME='TPARAMETERS.OTHER'"), "integer:1");

    // Deleting in one section leaves the same ident in the other.
    section.Delete(ident);
    EXPECT_EQ(reader.ReadValue(ident, QStringLiteral("gone")), QStringLiteral("gone"));
    EXPECT_EQ(other.ReadValue(ident, {}), QStringLiteral("kept"));
}

TEST_F(Parameters, LongSectionNameIsCut) {
    TDebugCapture debug;
    const QString longName = QStringLiteral("TRACK_").append(QString(34, u'x'));
    TParameters first(QStringLiteral("TPARAMETERS"), longName);
    // TRACK_ plus 34 x is 40 characters. The name keeps the first 31, and a debug line reports the
    // whole name.
    EXPECT_EQ(first.Section(), longName.left(31));
    EXPECT_EQ(debug.Lines(),
              QStringList{QStringLiteral("TParameters|TParameters|section length > 31 - ") + longName});
    // This name is also cut to the same 31 characters, so both objects share one section's rows
    // and one counter row.
    TParameters second(QStringLiteral("TPARAMETERS"), longName.left(31) + QStringLiteral("other"));
    first.SetFile(&Db, TParameters::cmNone);
    second.SetFile(&Db, TParameters::cmNone);
    first.SetValue(QStringLiteral("ZOOM"), QStringLiteral("3"));
    EXPECT_EQ(second.ReadValue(QStringLiteral("ZOOM"), {}), QStringLiteral("3"));
    TPeer peer(PathOf("data.db"));
    EXPECT_EQ(peer.Value("SELECT CNAME FROM TUPDATES WHERE CNAME LIKE 'TPARAMETERS.%'"),
              "text:TPARAMETERS." + longName.left(31));
}

TEST_F(Parameters, CacheModesAnswerMissingIdents) {
    TParameters onLoad(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    onLoad.SetFile(&Db, TParameters::cmOnLoad);
    // cmOnLoad keeps the first default of a missing ident, so the second default is ignored until
    // SetFile starts the cache over.
    EXPECT_EQ(onLoad.ReadValue(QStringLiteral("A"), QStringLiteral("first")), QStringLiteral("first"));
    EXPECT_EQ(onLoad.ReadValue(QStringLiteral("A"), QStringLiteral("second")), QStringLiteral("first"));
    onLoad.SetFile(&Db, TParameters::cmOnLoad); // starts over
    EXPECT_EQ(onLoad.ReadValue(QStringLiteral("A"), QStringLiteral("second")), QStringLiteral("second"));

    TParameters full(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    full.SetFile(&Db, TParameters::cmFull);
    EXPECT_EQ(full.Mode(), TParameters::cmFull);
    // cmFull keeps no entry for a missing ident, so each read gives its own default.
    EXPECT_EQ(full.ReadValue(QStringLiteral("A"), QStringLiteral("first")), QStringLiteral("first"));
    EXPECT_EQ(full.ReadValue(QStringLiteral("A"), QStringLiteral("second")), QStringLiteral("second"));
    full.SetValue(QStringLiteral("B"), QStringLiteral("b"));
    Ry::TList<UnicodeString> idents;
    // Only B was stored; the defaults read for A never were.
    full.GetParamList(idents);
    EXPECT_EQ(idents.Count(), 1);

    TParameters memory(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    memory.SetFile(&Db, TParameters::cmMemory);
    TNotifyCounter changes(memory.ChangeObservable());
    // cmMemory raises Version without a ChangeObservable notification and without a database
    // write, and a refresh keeps the value in memory.
    memory.SetValue(QStringLiteral("B"), QStringLiteral("memory"));
    EXPECT_EQ(memory.Version(), 1);
    EXPECT_EQ(changes.Count, 0);
    EXPECT_TRUE(memory.OnExternUpdate());
    EXPECT_EQ(memory.ReadValue(QStringLiteral("B"), {}), QStringLiteral("memory"));
    EXPECT_EQ(full.GetValue(QStringLiteral("B"), {}), QStringLiteral("b")); // the store never saw it
}

TEST_F(Parameters, TypedValues) {
    TParameters section(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    section.SetFile(&Db, TParameters::cmNone);
    struct Case {
        const char* stored;
        bool asBool; // default true
        int asInt;   // default 7
    };
    // GetValueAsInt takes only a whole text that fits in int, with an optional sign. A leading
    // space, an empty text, trailing letters and 2147483648 (one past INT_MAX) all give the
    // default 7. Among these texts, only "0" reads as false.
    for (const Case& c : {Case{"0", false, 0}, Case{"1", true, 1}, Case{"true", true, 7}, Case{" 1", true, 7},
                          Case{"", true, 7}, Case{"12x", true, 7}, Case{"-5", true, -5},
                          Case{"+12", true, 12}, Case{"2147483648", true, 7}}) {
        section.SetValue(QStringLiteral("V"), QString::fromUtf8(c.stored));
        EXPECT_EQ(section.GetValueAsBool(QStringLiteral("V"), true), c.asBool) << c.stored;
        EXPECT_EQ(section.GetValueAsInt(QStringLiteral("V"), 7), c.asInt) << c.stored;
    }
    EXPECT_EQ(section.GetValueAsBool(QStringLiteral("MISSING"), false), false);
    // The same text that overflows int fits the 64-bit read.
    EXPECT_EQ(section.GetValueAsInt64(QStringLiteral("V"), 7), 2147483648LL);
    section.SetValueAsInt(QStringLiteral("I"), -5);
    // The lowest 64-bit value is written as -9223372036854775807 - 1 because 9223372036854775808
    // does not fit a long long literal before negation. It round-trips as text.
    section.SetValueAsInt64(QStringLiteral("L"), -9223372036854775807LL - 1);
    section.SetValueAsBool(QStringLiteral("B"), false);
    EXPECT_EQ(section.GetValue(QStringLiteral("I"), {}), QStringLiteral("-5"));
    EXPECT_EQ(section.GetValue(QStringLiteral("L"), {}), QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(section.GetValueAsInt64(QStringLiteral("L"), 0), -9223372036854775807LL - 1);
    EXPECT_EQ(section.GetValue(QStringLiteral("B"), {}), QStringLiteral("0"));
}

TEST_F(Parameters, BatchRaisesTheCounterOnceAndNotifiesOnce) {
    TParameters section(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    section.SetFile(&Db, TParameters::cmOnLoad);
    TNotifyCounter changes(section.ChangeObservable());

    // A single write outside a batch raises the counter and notifies once.
    section.SetValue(QStringLiteral("A"), QStringLiteral("1"));
    EXPECT_EQ(changes.Count, 1);
    EXPECT_EQ(section.Version(), 1);

    ASSERT_TRUE(section.BeginUpdate());
    EXPECT_FALSE(section.BeginUpdate());
    for (const char* ident : {"A", "B", "C"})
        section.SetValue(QString::fromUtf8(ident), QStringLiteral("2"));
    EXPECT_EQ(changes.Count, 1);
    // Three writes in the batch give one notification and one counter step, both at EndUpdate. The
    // database counter and its cached copy both read 2.
    section.EndUpdate();
    EXPECT_EQ(changes.Count, 2);
    EXPECT_EQ(section.Version(), 2);
    EXPECT_EQ(Db.UpdateCount(QStringLiteral("TPARAMETERS.COMMON")), 2);
    EXPECT_EQ(Db.CachedUpdateCount(QStringLiteral("TPARAMETERS.COMMON")), 2);

    // A batch without writes: no counter step, no notification.
    RyFile::TTransaction empty(&section);
    empty.Start();
    empty.Commit();
    EXPECT_EQ(changes.Count, 2);
    EXPECT_EQ(Db.UpdateCount(QStringLiteral("TPARAMETERS.COMMON")), 2);

    // Deleting an ident without a row still counts as a write.
    section.Delete(QStringLiteral("NONE"));
    EXPECT_EQ(changes.Count, 3);
    EXPECT_EQ(section.Version(), 3);
    EXPECT_EQ(Db.UpdateCount(QStringLiteral("TPARAMETERS.COMMON")), 3);

    // A cancelled batch writes nothing; the rollback makes the cache read again.
    {
        // Leaving this block without Commit cancels the batch.
        RyFile::TTransaction cancelled(&section);
        cancelled.Start();
        section.SetValue(QStringLiteral("A"), QStringLiteral("lost"));
    }
    EXPECT_EQ(section.ReadValue(QStringLiteral("A"), {}), QStringLiteral("2"));
}

TEST_F(Parameters, AnotherConnectionsWriteReachesCachedSectionsAtTheNextWatchTick) {
    TParameters onLoad(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    onLoad.SetFile(&Db, TParameters::cmOnLoad);
    TParameters full(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    full.SetFile(&Db, TParameters::cmFull);
    // The cmOnLoad section caches the default "0" here.
    EXPECT_EQ(onLoad.ReadValue(QStringLiteral("USE_MPH"), QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_EQ(full.ReadValue(QStringLiteral("USE_MPH"), QStringLiteral("0")), QStringLiteral("0"));
    TNotifyCounter onLoadChanges(onLoad.ChangeObservable());
    TNotifyCounter fullRefreshed(full.ExternUpdateObservable());

    RyFile::TDbSqlite second;
    Open(second);
    TParameters writer(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    writer.SetFile(&second, TParameters::cmOnLoad);
    writer.SetValue(QStringLiteral("USE_MPH"), QStringLiteral("1"));
    // The other connection's write is not seen before the watch tick, so the cached "0" is still
    // returned.
    EXPECT_EQ(onLoad.ReadValue(QStringLiteral("USE_MPH"), QStringLiteral("0")), QStringLiteral("0"));

    Clock.Advance(RyFile::TDb::BaseWatchInterval);
    // After one BaseWatchInterval, the cmOnLoad section tells ChangeObservable and the cmFull one
    // tells ExternUpdateObservable. Both take the counter value 1 as Version.
    EXPECT_EQ(onLoadChanges.Count, 1);
    EXPECT_EQ(fullRefreshed.Count, 1);
    EXPECT_EQ(onLoad.ReadValue(QStringLiteral("USE_MPH"), QStringLiteral("0")), QStringLiteral("1"));
    EXPECT_EQ(full.ReadValue(QStringLiteral("USE_MPH"), QStringLiteral("0")), QStringLiteral("1"));
    EXPECT_EQ(onLoad.Version(), 1);
    EXPECT_EQ(full.Version(), 1);
}

// Each try waits the whole busy wait: ten of them froze the window ten times as long.
TEST_F(Parameters, DatabaseLockedThroughTheBusyWaitLeavesTheSectionWithoutItsTableAtOnce) {
    // time.Sleeps collects the waits asked for while the database is busy.
    TManualTime time;
    TPeer peer(PathOf("data.db"));
    // The peer's exclusive lock keeps the database busy through the whole setup.
    ASSERT_EQ(peer.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    TParameters section(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    // ErrorOf gives an empty text, so SetFile does not throw. The sleeps add up to one
    // BusyTimeout, not one per try.
    EXPECT_EQ(ErrorOf([&] { section.SetFile(&Db, TParameters::cmOnLoad); }), QString());
    EXPECT_EQ(std::accumulate(time.Sleeps.begin(), time.Sleeps.end(), 0), RyFile::TDbSqlite::BusyTimeout);
    ASSERT_EQ(peer.Exec("COMMIT"), SQLITE_OK);
    // The table was never made, so the first read fails with SQLITE_ERROR and the statement text.
    EXPECT_EQ(
        ErrorOf([&] { section.ReadValue(QStringLiteral("USE_MPH"), {}); }),
        "TDbSqlite [data.db] (ExecuteSingleResultQuery) : " + RyFile::TDbSqlite::ResultText(SQLITE_ERROR) +
            " / SELECT CVALUE FROM TPARAMETERS WHERE CSECTION='COMMON' AND CIDENT='USE_MPH'");

    // A database that is free at once is not waited for.
    time.Sleeps.clear();
    // Once the lock is gone, SetFile makes the table without sleeping, and reads give defaults.
    section.SetFile(&Db, TParameters::cmOnLoad);
    EXPECT_TRUE(time.Sleeps.empty());
    EXPECT_EQ(section.ReadValue(QStringLiteral("USE_MPH"), QStringLiteral("0")), QStringLiteral("0"));
}

TEST_F(Parameters, WithoutStoreReadsGiveDefaultsAndWritesDoNothing) {
    TDebugCapture debug;
    TParameters section(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    // Without a store, cmFull is refused and cmOnLoad is taken, with a debug line.
    section.SetFile(nullptr, TParameters::cmFull);
    EXPECT_EQ(section.Mode(), TParameters::cmOnLoad);
    EXPECT_EQ(section.GetValue(QStringLiteral("A"), QStringLiteral("d")), QStringLiteral("d"));
    section.SetValue(QStringLiteral("A"), QStringLiteral("v"));
    section.Delete(QStringLiteral("A"));
    Ry::TList<UnicodeString> idents;
    idents.Add(QStringLiteral("kept"));
    // GetParamList leaves the list as it was, so "kept" stays.
    section.GetParamList(idents);
    EXPECT_EQ(idents.Count(), 1);
    EXPECT_EQ(section.Version(), 0);
    EXPECT_EQ(section.FileName(), QString());
    EXPECT_EQ(debug.Lines(),
              (QStringList{"TParameters|SetFile|mode cmFull not permit. mode cmOnLoad instead.",
                           "TParameters|GetValue|File Access is not initialized",
                           "TParameters|SetValue|File Access is not initialized",
                           "TParameters|Delete|File Access is not initialized",
                           "TParameters|GetParamList|File Access is not initialized"}));
}

TEST_F(Parameters, StoreOfAnotherKindIsNeitherReadNorWritten) {
    TParameters store(QStringLiteral("TPARAMETERS"), QStringLiteral("STORE"));
    TParameters section(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    // With another TParameters as store, SetValue and ReadValue do nothing and report nothing.
    // Delete reports the store as not managed, and Version stays 0.
    section.SetFile(&store, TParameters::cmNone);
    TDebugCapture debug;
    section.SetValue(QStringLiteral("A"), QStringLiteral("v"));
    EXPECT_EQ(section.ReadValue(QStringLiteral("A"), QStringLiteral("d")), QStringLiteral("d"));
    section.Delete(QStringLiteral("A"));
    EXPECT_EQ(section.Version(), 0);
    EXPECT_EQ(debug.Lines(), QStringList{"TParameters|Delete|File Access not managed"});
}

TEST_F(Parameters, RefreshReportsItsDebugTexts) {
    TDebugCapture debug;
    TParameters onLoad(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    onLoad.SetFile(&Db, TParameters::cmOnLoad);
    TParameters full(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    full.SetFile(&Db, TParameters::cmFull);
    onLoad.SetValue(QStringLiteral("A"), QStringLiteral("1"));
    TPeer peer(PathOf("data.db"));
    // The peer sets the counter to 5 directly, then locks the database so the next watch tick
    // cannot read it.
    ASSERT_EQ(peer.Exec("UPDATE TUPDATES SET CVALUE = 5 WHERE CNAME = 'TPARAMETERS.COMMON'"), SQLITE_OK);
    ASSERT_EQ(peer.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    debug.Reset();
    Clock.Advance(RyFile::TDb::BaseWatchInterval); // the watch itself cannot read: nothing
    ASSERT_EQ(peer.Exec("COMMIT"), SQLITE_OK);
    Clock.Advance(RyFile::TDb::BaseWatchInterval);
    // Only the cmOnLoad section reports a line; the cmFull one reloads without one and takes
    // Version 5.
    EXPECT_EQ(debug.Lines(), (QStringList{"TParameters|OnExternUpdate|TPARAMETERS.COMMON update (mode "
                                          "cmNone/cmOnLoad) = 5"}));
    EXPECT_EQ(full.Version(), 5);

    // A reload that cannot read the section is reported and retried.
    debug.Reset();
    ASSERT_EQ(peer.Exec("UPDATE TUPDATES SET CVALUE = 6 WHERE CNAME = 'TPARAMETERS.COMMON'"), SQLITE_OK);
    // With counter 6 and the table dropped, the cmFull reload cannot read the section. Version
    // stays 5, and a direct OnExternUpdate also returns false.
    ASSERT_EQ(peer.Exec("DROP TABLE TPARAMETERS"), SQLITE_OK);
    Clock.Advance(RyFile::TDb::BaseWatchInterval);
    EXPECT_TRUE(debug.Lines().contains(
        "TParameters|OnExternUpdate|TPARAMETERS.COMMON update failed (mode cmFull / Database) = 6"));
    EXPECT_EQ(full.Version(), 5);
    EXPECT_TRUE(full.OnExternUpdate() == false);
}

TEST_F(Parameters, CopyFromCopiesEveryParameterInOneBatch) {
    TParameters source(QStringLiteral("TPARAMETERS"), QStringLiteral("SOURCE"));
    source.SetFile(&Db, TParameters::cmOnLoad);
    TParameters target(QStringLiteral("TPARAMETERS"), QStringLiteral("TARGET"));
    target.SetFile(&Db, TParameters::cmOnLoad);
    TNotifyCounter changes(target.ChangeObservable());

    target.CopyFrom(source); // empty: nothing written, nothing told
    EXPECT_EQ(changes.Count, 0);
    EXPECT_EQ(target.Version(), 0);

    source.SetValue(QStringLiteral("A"), QStringLiteral("a"));
    source.SetValue(QStringLiteral("B"), QStringLiteral("b"));
    // Both values land in the target's own section.
    target.CopyFrom(source);
    EXPECT_EQ(target.GetValue(QStringLiteral("A"), {}), QStringLiteral("a"));
    EXPECT_EQ(target.GetValue(QStringLiteral("B"), {}), QStringLiteral("b"));
    EXPECT_EQ(changes.Count, 3); // each write, then the copy
}

// A program that wrote back the value it had loaded, changed or not, put another program's newer
// one back to its own at every close: only a value this program changed is written, and not
// when the section holds it already.
TEST_F(Parameters, StoreChangedWritesOnlyWhatThisProgramChangedSinceItLoadedIt) {
    const QString ident = QStringLiteral("USE_MPH");
    TParameters section(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    section.SetFile(&Db, TParameters::cmOnLoad);
    RyFile::TDbSqlite second;
    Open(second);
    TParameters other(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    other.SetFile(&second, TParameters::cmOnLoad);
    struct Case {
        const char* Held;   // as this program loaded it; null: never held
        const char* Other;  // stored by the other program since
        const char* Value;  // this program's value now
        const char* Stored; // what the section then holds
        bool Written;       // a statement wrote it
    };
    const Case cases[] = {
        {"0", "1", "0", "1", false}, // left as loaded: the other's newer value stays
        {"0", "1", "1", "1", false}, // changed to what the other stored already
        {"0", "1", "2", "2", true},  // changed
        {nullptr, "1", "2", "2", true}, {nullptr, "2", "2", "2", false},
    };
    for (const Case& c : cases) {
        // SetFile again starts each case with nothing held.
        section.SetFile(&Db, TParameters::cmOnLoad);
        // Hold records the value as this program loaded it.
        if (c.Held)
            section.Hold(ident, QString::fromLatin1(c.Held));
        other.SetValue(ident, QString::fromLatin1(c.Other));
        // Drops the other connection's statements, so the list taken below holds only those of
        // StoreChanged; a write shows as its INSERT.
        Trace.Take();
        // StoreChanged writes only when two things hold: the value differs from the held one (or
        // nothing is held), and the section does not hold the value already. In the third case,
        // held "0", stored "1" and value "2" all differ, so it writes.
        section.StoreChanged(ident, QString::fromLatin1(c.Value));
        const QStringList statements = SettingsStatements();
        EXPECT_EQ(other.GetValue(ident, {}), QString::fromLatin1(c.Stored)) << c.Value;
        EXPECT_EQ(!statements.filter(QStringLiteral("INSERT")).isEmpty(), c.Written) << c.Value;
        // Now held: the same value again writes nothing, whatever the other stores meanwhile.
        EXPECT_FALSE(section.Changed(ident, QString::fromLatin1(c.Value)));
        other.SetValue(ident, QStringLiteral("9"));
        // The other's 9 survives because the value matches what the last StoreChanged left held.
        section.StoreChanged(ident, QString::fromLatin1(c.Value));
        EXPECT_EQ(other.GetValue(ident, {}), QStringLiteral("9")) << c.Value;
    }

    // A batch that is cancelled stores nothing and holds nothing: the value is still a change.
    section.Hold(ident, QStringLiteral("0"));
    {
        RyFile::TTransaction batch(&section);
        batch.Start();
        section.StoreChanged(ident, QStringLiteral("5"));
    }
    EXPECT_EQ(other.GetValue(ident, {}), QStringLiteral("9"));
    EXPECT_TRUE(section.Changed(ident, QStringLiteral("5")));
    {
        RyFile::TTransaction batch(&section);
        batch.Start();
        section.StoreChanged(ident, QStringLiteral("5"));
        batch.Commit();
    }
    // Committed: the other connection reads 5, and the value is now held.
    EXPECT_EQ(other.GetValue(ident, {}), QStringLiteral("5"));
    EXPECT_FALSE(section.Changed(ident, QStringLiteral("5")));
}

// Unlike Parameters, it has no TDbSqlite of its own; these tests use only XML and ini documents.
class ParametersOnDocuments : public DbFixture {};

TEST_F(ParametersOnDocuments, XmlStoreKeepsTableSectionAndIdentElements) {
    RyFile::TXml xml(PathOf("settings.xml"));
    TParameters section(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    section.SetFile(&xml, TParameters::cmFull);
    // An XML store does not take cmFull, so the section falls back to cmOnLoad.
    EXPECT_EQ(section.Mode(), TParameters::cmOnLoad);
    TNotifyCounter changes(section.ChangeObservable());

    section.SetValue(QStringLiteral("USE_MPH"), QStringLiteral("1 < 2"));
    EXPECT_EQ(section.Version(), 4); // three elements made, one text set
    EXPECT_EQ(changes.Count, 1);
    // Setting the same value again leaves the document's count at 4, yet still notifies.
    section.SetValue(QStringLiteral("USE_MPH"), QStringLiteral("1 < 2"));
    EXPECT_EQ(section.Version(), 4);
    EXPECT_EQ(changes.Count, 2);
    section.SetValue(QStringLiteral("RATE"), QStringLiteral("20"));
    QFile file(PathOf("settings.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The document is written with a settings root, tab indents, CR LF line ends and "<" escaped
    // as &lt;, which the reader below gets back as "<".
    EXPECT_EQ(file.readAll(),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<settings>\r\n"
                         "\t<TPARAMETERS>\r\n\t\t<COMMON>\r\n\t\t\t<USE_MPH>1 &lt; 2</USE_MPH>\r\n"
                         "\t\t\t<RATE>20</RATE>\r\n\t\t</COMMON>\r\n\t</TPARAMETERS>\r\n"
                         "</settings>\r\n"));

    TParameters reader(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    reader.SetFile(&xml, TParameters::cmNone);
    EXPECT_EQ(reader.ReadValue(QStringLiteral("USE_MPH"), {}), QStringLiteral("1 < 2"));
    Ry::TList<UnicodeString> idents;
    reader.GetParamList(idents);
    EXPECT_EQ(idents.Count(), 2);
    EXPECT_EQ(idents.Get(2), QStringLiteral("RATE"));

    const int version = reader.Version(); // the document's modification count
    reader.Delete(QStringLiteral("USE_MPH"));
    reader.Delete(QStringLiteral("NONE")); // nothing to delete: nothing happens
    EXPECT_EQ(reader.ReadValue(QStringLiteral("USE_MPH"), QStringLiteral("d")), QStringLiteral("d"));
    // Only the delete that found an element raised the count.
    EXPECT_EQ(reader.Version(), version + 1);
}

TEST_F(ParametersOnDocuments, IniStoreCountsOnlyValuesItTook) {
    TDebugCapture debug;
    RyFile::TIni ini(PathOf("settings.ini"));
    TParameters section(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
    section.SetFile(&ini, TParameters::cmOnLoad);
    TNotifyCounter changes(section.ChangeObservable());
    section.SetValue(QStringLiteral("USE_MPH"), QStringLiteral("1"));
    EXPECT_EQ(section.Version(), 1);
    EXPECT_EQ(changes.Count, 1);

    // Refused by the ini: not stored, so neither counted nor cached.
    section.SetValue(QStringLiteral("NOTE"), QStringLiteral("two\nlines"));
    section.SetValue(QString(), QStringLiteral("x"));
    EXPECT_EQ(section.Version(), 1);
    EXPECT_EQ(changes.Count, 1);
    EXPECT_EQ(section.ReadValue(QStringLiteral("NOTE"), QStringLiteral("none")), QStringLiteral("none"));

    // Delete is not done on an ini: the value stays, and a debug line says so.
    section.Delete(QStringLiteral("USE_MPH"));
    EXPECT_EQ(section.GetValue(QStringLiteral("USE_MPH"), {}), QStringLiteral("1"));
    Ry::TList<UnicodeString> idents;
    idents.Add(QStringLiteral("emptied first"));
    // Unlike a section without a store, GetParamList on an ini empties the list first.
    section.GetParamList(idents);
    EXPECT_EQ(idents.Count(), 1);
    EXPECT_EQ(idents.Get(1), QStringLiteral("USE_MPH"));
    EXPECT_TRUE(debug.Lines().contains("TParameters|Delete|Delete with TIni not implemented"));
}

} // namespace

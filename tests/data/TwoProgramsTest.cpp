// Two programs on one "data.db", each a process of its own: what one stores, deletes or changes
// while the other writes is never refused for a lock that ends a moment later, never lost, and
// never takes a key the other used.
#include "ManualTimers.h"
#include "QtPrinters.h"
#include "SharedSessions.h"
#include "StartupFolder.h"
#include "data/DbSessions.h"
#include "data/Manager.h"
#include "data/SessionFile.h"
#include "file/DbSqlite.h"
#include "file/Parameters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace SharedSessions;
using Clock = std::chrono::steady_clock;

// The program's store on a connection of its own, bound as the data manager binds "data.db".
struct TProgramStore {
    explicit TProgramStore(const QString& path) {
        Db.ConnectFile(path, true);
        Sessions.Open(&Db, RyFile::TDbList::dmWholeTable);
    }
    ~TProgramStore() { Sessions.Open(nullptr, RyFile::TDbList::dmNoCache); }
    TProgramStore(const TProgramStore&) = delete;
    TProgramStore& operator=(const TProgramStore&) = delete;

    TStore Store() {
        return [this](Data::TSession& session, Data::TSessionDownload& body) {
            Sessions.InsertSession(session, body);
        };
    }

    RyFile::TDbSqlite Db;
    Data::TDbSessions Sessions;
};

std::int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class TwoPrograms : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return Folder.filePath(name); }

    // "data.db" as the program leaves it at its first start, with the short sessions of the marks.
    QString MakeDataDb(std::initializer_list<std::int64_t> marks = {}) {
        const QString path = PathOf("data.db");
        TProgramStore store(path);
        const Synthetic::TCircuit circuit = ShortCircuit();
        for (const std::int64_t mark : marks) {
            Data::TSession session = SessionAt(circuit, mark);
            Data::TSessionDownload body = circuit.Download();
            store.Sessions.InsertSession(session, body);
        }
        return path;
    }

    // Until the peer's write lock is held by someone else (a program started a moment ago).
    static bool WaitUntilWriteLocked(TPeer& peer) {
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < until) {
            if (peer.Exec("BEGIN IMMEDIATE") == SQLITE_BUSY)
                return true;
            peer.Exec("ROLLBACK");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Lets the program go on while the peer holds the file (a write being committed: readers wait
    // too) for longer than the wait once was, then lets the file go. The program's exit status.
    static int RunWhileHeld(TPeer& peer, TSecondProgram& program) {
        EXPECT_EQ(peer.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
        program.Go();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(peer.Exec("COMMIT"), SQLITE_OK);
        return program.Wait();
    }

    QTemporaryDir Folder;
    TManualTimers Timers;
};

} // namespace

TEST_F(TwoPrograms, StoreStartedWhileTheSqliteShellHoldsAWriteForASecondSucceedsOnceItEnds) {
    const QString path = MakeDataDb();
    TSecondProgram storer([&](TSecondProgram& self) {
        TProgramStore store(path);
        self.Pause();
        const Clock::time_point start = Clock::now();
        StoreWhile(self, store.Store(), 1, For(std::chrono::milliseconds(1)));
        self.Tell(QStringLiteral("took %1 ms").arg(MillisecondsSince(start)));
        return 0;
    });
    storer.Go();
    ASSERT_TRUE(storer.WaitPaused());
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path});
    ASSERT_TRUE(shell.waitForStarted()) << "the sqlite3 shell (tools/setup.sh installs it)";
    // Its own wait, in case the test's look at the lock holds it at that moment.
    shell.write(
        ".timeout 5000\nBEGIN IMMEDIATE;\nINSERT INTO TKEYS VALUES('SHELL', 1);\n.shell sleep 1\nCOMMIT;\n");
    ASSERT_TRUE(shell.waitForBytesWritten());
    shell.closeWriteChannel();
    TPeer peer(path);
    ASSERT_TRUE(WaitUntilWriteLocked(peer));
    storer.Go();
    EXPECT_EQ(storer.Wait(), 0);
    ASSERT_TRUE(shell.waitForFinished(10'000));
    TTold told;
    Collect(storer.Lines(), told);
    EXPECT_EQ(told.Stored, std::vector<std::int64_t>{1}) << told.Other.join('\n').toStdString();
    EXPECT_TRUE(told.Failed.empty());
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TKEYS WHERE CNAME='SHELL'"), "integer:1");
    EXPECT_EQ(FileProblems(path, told), QStringList());
}

TEST_F(TwoPrograms, TwoProgramsStoringOneRightAfterAnotherForSecondsNeverFailForTheOthersLock) {
    const QString path = MakeDataDb();
    const auto storing = [&](std::int64_t firstMark) {
        return [&path, firstMark](TSecondProgram& self) {
            TProgramStore store(path);
            return StoreWhile(self, store.Store(), firstMark, For(std::chrono::seconds(3)));
        };
    };
    TSecondProgram first(storing(0));
    TSecondProgram second(storing(1'000'000));
    first.Go();
    second.Go();
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    TTold told;
    Collect(first.Lines(), told);
    const std::size_t firstStored = told.Stored.size();
    Collect(second.Lines(), told);
    EXPECT_GT(firstStored, 0u);
    EXPECT_GT(told.Stored.size(), firstStored);
    EXPECT_TRUE(told.Failed.empty()) << told.Failed.size() << " of "
                                     << told.Failed.size() + told.Stored.size() << " failed, "
                                     << told.Other.join('\n').toStdString();
    EXPECT_EQ(FileProblems(path, told), QStringList());
}

// The largest session a long day leaves, stored into a file of a thousand sessions' tables while
// another program stores short sessions every 20 ms: each adds its tables, which changes the
// schema under the long store's start as well.
TEST_F(TwoPrograms, LongSessionStoredBesideShortStoresEvery20MsSucceedsAndSoDoTheShortOnes) {
    const QString path = MakeDataDb();
    {
        TPeer peer(path);
        QString tables = QStringLiteral("BEGIN;");
        for (int session = 1; session <= 600; ++session)
            tables += QStringLiteral("CREATE TABLE TS%1_PTS_V2 (CIDX INTEGER NOT NULL, CLAT INTEGER, "
                                     "PRIMARY KEY(CIDX));CREATE TABLE TS%1_REC_V2 (CIDX INTEGER NOT "
                                     "NULL, CLAT INTEGER, PRIMARY KEY(CIDX));")
                          .arg(session);
        ASSERT_EQ(peer.Exec(tables + QStringLiteral("COMMIT;")), SQLITE_OK);
    }
    const QString alonePath = PathOf("alone.db");
    ASSERT_TRUE(QFile::copy(path, alonePath));

    Synthetic::TCircuit longCircuit = ShortCircuit();
    longCircuit.LapCount = 5;
    longCircuit.SamplesPerLap = 9000;
    longCircuit.Track = "Long";
    const auto storingLong = [&](const QString& file, int delayMs) {
        return [&longCircuit, file, delayMs](TSecondProgram& self) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            Data::TSession session = SessionAt(longCircuit, 0);
            Data::TSessionDownload body = longCircuit.Download();
            const Clock::time_point start = Clock::now();
            std::int64_t opened = 0;
            try {
                // Its start is part of it: the program or the tool opens the file for the store.
                TProgramStore store(file);
                opened = MillisecondsSince(start);
                store.Sessions.InsertSession(session, body);
                self.Tell(QStringLiteral("stored 0"));
            } catch (const Exception& e) {
                self.Tell(QStringLiteral("failed 0: ") + e.Message());
            }
            self.Tell(QStringLiteral("took %1 ms (%2 ms to open the file)")
                          .arg(MillisecondsSince(start))
                          .arg(opened));
            return 0;
        };
    };
    const auto timeOf = [](const QStringList& lines) {
        return lines.filter(QStringLiteral("took ")).value(0);
    };

    TSecondProgram alone(storingLong(alonePath, 0));
    ASSERT_EQ(alone.Wait(), 0);

    const QString stop = PathOf("stop");
    TSecondProgram shortStores([&](TSecondProgram& self) {
        TProgramStore store(path);
        const auto running = For(std::chrono::seconds(60));
        // A few stores at least, however slowly this machine lets the two programs start.
        int made = 0;
        return StoreWhile(
            self, store.Store(), 1, [&] { return running() && (made++ < 4 || !QFile::exists(stop)); }, 20);
    });
    TSecondProgram longStore(storingLong(path, 200));
    shortStores.Go();
    longStore.Go();
    EXPECT_EQ(longStore.Wait(), 0);
    QFile(stop).open(QIODevice::WriteOnly);
    EXPECT_EQ(shortStores.Wait(), 0);

    std::printf("45,000-sample store: alone %s, beside short stores every 20 ms %s\n",
                qPrintable(timeOf(alone.Lines())), qPrintable(timeOf(longStore.Lines())));
    TTold longTold;
    Collect(longStore.Lines(), longTold);
    EXPECT_EQ(longTold.Stored, std::vector<std::int64_t>{0}) << longTold.Other.join('\n').toStdString();
    TTold shortTold;
    Collect(shortStores.Lines(), shortTold);
    EXPECT_GT(shortTold.Stored.size(), 3u);
    EXPECT_TRUE(shortTold.Failed.empty()) << shortTold.Other.join('\n').toStdString();
    EXPECT_EQ(FileProblems(path, longTold, longCircuit), QStringList());
    EXPECT_EQ(FileProblems(path, shortTold), QStringList());
}

// A lap row's key given again reached the other session's lap from every window that still
// showed the deleted one: ticked, it replayed the other's lap, and "Delete Lap" deleted it.
TEST_F(TwoPrograms, LapKeysAreNeverGivenAgainAfterTheTopLapRowIsDeleted) {
    struct Case {
        const char* name;
        bool deletedInTheShell;
    };
    for (const Case& c : {Case{"deleted by the program, then a store by another", false},
                          Case{"deleted in the shell, then a store by a new start", true}}) {
        SCOPED_TRACE(c.name);
        const QString path = PathOf(QString::fromLatin1(c.name).replace(' ', '_') + ".db");
        {
            TProgramStore store(path);
            const Synthetic::TCircuit circuit = ShortCircuit();
            for (std::int64_t mark : {1, 2}) {
                Data::TSession session = SessionAt(circuit, mark);
                Data::TSessionDownload body = circuit.Download();
                store.Sessions.InsertSession(session, body);
            }
            if (!c.deletedInTheShell) {
                Ry::TList<int> top;
                top.Add(4);
                store.Sessions.Laps()->Delete(top, true);
            }
        }
        TPeer peer(path);
        if (c.deletedInTheShell) {
            ASSERT_EQ(peer.Exec("DELETE FROM TSESSIONS_LAPS_V1 WHERE CIDX=4"), SQLITE_OK);
        }
        ASSERT_EQ(peer.Value("SELECT max(CIDX) FROM TSESSIONS_LAPS_V1"), "integer:3");

        TSecondProgram storer([&](TSecondProgram& self) {
            TProgramStore store(path);
            return StoreWhile(self, store.Store(), 3, For(std::chrono::milliseconds(1)));
        });
        EXPECT_EQ(storer.Wait(), 0);
        EXPECT_EQ(peer.Value("SELECT group_concat(CIDX) FROM TSESSIONS_LAPS_V1 WHERE CSESSION=3"),
                  "text:5,6");
        TTold told;
        Collect(storer.Lines(), told);
        EXPECT_EQ(FileProblems(path, told), QStringList());
    }
}

// Every action that reads or writes "data.db", started while another program holds the file
// (a write being committed: readers wait too), goes through once the other is done.
TEST_F(TwoPrograms, EveryActionStartedWhileAnotherProgramHoldsTheFileWaitsAndSucceeds) {
    const QString sessionFile = PathOf("import.tvx");
    {
        const Synthetic::TCircuit circuit = ShortCircuit();
        Data::TSessionFile::Write(SessionAt(circuit, 7), circuit.Download(), sessionFile);
    }
    using TAction = std::function<void(TProgramStore & program, RyFile::TParameters & common)>;
    struct Case {
        const char* name;
        TAction action;
        const char* check; // what another program sees afterwards
        const char* expected;
    };
    const Case cases[] = {
        {"store",
         [](TProgramStore& program, RyFile::TParameters&) {
             const Synthetic::TCircuit circuit = ShortCircuit();
             Data::TSession session = SessionAt(circuit, 5);
             Data::TSessionDownload body = circuit.Download();
             program.Sessions.InsertSession(session, body);
         },
         "SELECT count(*) FROM TSESSIONS_V3", "integer:2"},
        {"import",
         [&](TProgramStore& program, RyFile::TParameters&) {
             Data::TSession session;
             Data::TSessionDownload body;
             Data::TSessionFile::Read(sessionFile, session, body);
             program.Sessions.InsertSession(session, body);
         },
         "SELECT count(*) FROM TSESSIONS_V3", "integer:2"},
        {"delete session",
         [](TProgramStore& program, RyFile::TParameters&) { program.Sessions.DeleteSession(1); },
         "SELECT count(*) FROM TSESSIONS_V3", "integer:0"},
        {"delete lap",
         [](TProgramStore& program, RyFile::TParameters&) {
             Ry::TList<int> lap;
             lap.Add(1);
             program.Sessions.Laps()->Delete(lap, true);
         },
         "SELECT count(*) FROM TSESSIONS_LAPS_V1", "integer:1"},
        {"modify",
         [](TProgramStore& program, RyFile::TParameters&) {
             program.Sessions.Update(1, {{Data::TDbSessions::fDriver, QStringLiteral("Other")}});
         },
         "SELECT CDRIVER FROM TSESSIONS_V3", "text:Other"},
        {"settings",
         [](TProgramStore&, RyFile::TParameters& common) {
             common.SetValue(QStringLiteral("USE_MPH"), QStringLiteral("1"));
         },
         "SELECT CVALUE FROM TPARAMETERS WHERE CIDENT='USE_MPH'", "text:1"},
        {"display all laps and export",
         [&](TProgramStore& program, RyFile::TParameters&) {
             Data::TSession session;
             Data::TSessionDownload body;
             program.Sessions.LoadSession(1, session);
             program.Sessions.LoadTrackPoints(1, body.Points);
             program.Sessions.LoadLaps(1, body.Laps);
             program.Sessions.LoadRecords(1, body.Records);
             Ry::TList<Data::TGpsCoordinate> samples;
             for (int lap = 1; lap <= body.Laps.Count(); ++lap)
                 program.Sessions.LoadLapRecords(body.Laps.GetRef(lap), samples);
             if (samples.Count() != 18 || body.Records.Count() != 17)
                 throw Exception(QStringLiteral("%1 samples read").arg(samples.Count()));
             Data::TSessionFile::Write(session, body, sessionFile + QStringLiteral(".out"));
         },
         "SELECT count(*) FROM TS1_REC_V2", "integer:17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(PathOf("data.db"));
        const QString path = MakeDataDb({1});
        TPeer peer(path);
        TSecondProgram program([&](TSecondProgram& self) {
            // A program that has shown the session and its settings: their views are bound.
            TProgramStore store(path);
            store.Sessions.Laps();
            store.Sessions.Points(1);
            store.Sessions.Records(1);
            RyFile::TParameters common(QStringLiteral("TPARAMETERS"), QStringLiteral("COMMON"));
            common.SetFile(&store.Db, RyFile::TParameters::cmOnLoad);
            self.Pause();
            c.action(store, common);
            common.SetFile(nullptr, RyFile::TParameters::cmNone);
            self.Tell(QStringLiteral("done"));
            return 0;
        });
        program.Go();
        ASSERT_TRUE(program.WaitPaused());
        EXPECT_EQ(RunWhileHeld(peer, program), 0);
        EXPECT_EQ(program.Lines(), QStringList{"done"});
        EXPECT_EQ(peer.Value(c.check), c.expected);
        EXPECT_EQ(peer.Value("PRAGMA integrity_check"), "text:ok");
    }
}

// The program's start: the data manager opens "data.db" and binds the session table while
// another program holds the file.
TEST_F(TwoPrograms, ProgramStartedWhileAnotherProgramHoldsTheFileStartsOnceItIsDone) {
    const TStartupFolder folder;
    const QString path = folder.PathOf("data.db");
    ASSERT_TRUE(QFile::copy(MakeDataDb({1}), path));
    TPeer peer(path);
    TSecondProgram program([&](TSecondProgram& self) {
        const int sessions = Data::TManager::Instance()->GetDbSessions()->Count();
        Data::TManager::Instance()->GetParameters(QStringLiteral("COMMON"));
        self.Tell(QStringLiteral("%1 sessions").arg(sessions));
        return 0;
    });
    EXPECT_EQ(RunWhileHeld(peer, program), 0);
    EXPECT_EQ(program.Lines(), QStringList{"1 sessions"});
}

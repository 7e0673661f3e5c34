// "data.db" shared with other programs: the program and tarvex-download, or two windows, write
// sessions into one file, each through a connection of its own.
#include "SessionStoreFixture.h"

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using SharedFile = SessionStoreFixture;

// A session of the small circuit, told apart from the others by its start.
void StoreOne(Data::TDbSessions& sessions, std::int64_t start) {
    Synthetic::TCircuit circuit;
    circuit.LapCount = 2;
    circuit.SamplesPerLap = 8;
    Data::TSession session = circuit.Session();
    session.DateTime = TTimeValue(start);
    Data::TSessionDownload body = circuit.Download();
    sessions.InsertSession(session, body);
}

// A program of its own that opens the file as the program does and stores count sessions, one
// each time a byte comes on its start pipe, saying so with a byte on the done pipe. It exits
// with the number of stores that failed, their messages on the message pipe.
pid_t StoringProgram(const QString& path, std::int64_t firstStart, int count, int startFd, int doneFd,
                     int messageFd) {
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    // Another program waits for the other's lock in real time.
    Platform::SetSleeper(nullptr);
    Platform::SetTickSource(nullptr);
    int failed = 0;
    try {
        RyFile::TDbSqlite db;
        db.ConnectFile(path, true);
        Data::TDbSessions sessions;
        sessions.Open(&db, RyFile::TDbList::dmWholeTable);
        char byte = 0;
        for (int i = 0; i < count && ::read(startFd, &byte, 1) == 1; ++i) {
            try {
                StoreOne(sessions, firstStart + i);
            } catch (const Exception& e) {
                ++failed;
                const std::string message = e.Message().toStdString() + "\n";
                (void)!::write(messageFd, message.data(), message.size());
            }
            if (::write(doneFd, &byte, 1) != 1)
                ::_exit(100);
        }
        sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    } catch (...) {
        ::_exit(101);
    }
    ::_exit(failed);
}

} // namespace

// A plain BEGIN takes no write lock: the second program's uniqueness read came first, and SQLite
// refused its later upgrade to a writer at once, without the busy wait.
TEST_F(SharedFile, TwoProgramsStoringAtOnceStoreEverySessionAndLeaveTheFileWhole) {
    const QString path = PathOf("shared.db");
    {
        // Made beforehand, as the program makes "data.db" at its first start.
        RyFile::TDbSqlite maker;
        maker.ConnectFile(path, true);
    }
    // Both programs start each of their stores at the same moment: one waits for the other's
    // batch, which takes a few milliseconds, well within the busy wait.
    int startA[2], startB[2], done[2], messages[2];
    for (int* fds : {startA, startB, done, messages})
        ASSERT_EQ(::pipe(fds), 0);
    constexpr int PerProgram = 30;
    const pid_t first = StoringProgram(path, 1000, PerProgram, startA[0], done[1], messages[1]);
    const pid_t second = StoringProgram(path, 2000, PerProgram, startB[0], done[1], messages[1]);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ::close(messages[1]);
    for (int round = 0; round < PerProgram; ++round) {
        const char go = 'x';
        char finished[2];
        ASSERT_EQ(::write(startA[1], &go, 1), 1);
        ASSERT_EQ(::write(startB[1], &go, 1), 1);
        ASSERT_EQ(::read(done[0], finished, 1), 1);
        ASSERT_EQ(::read(done[0], finished + 1, 1), 1);
    }
    std::string failures;
    char buffer[512];
    for (ssize_t n; (n = ::read(messages[0], buffer, sizeof buffer)) > 0;)
        failures.append(buffer, static_cast<std::size_t>(n));
    for (const pid_t child : {first, second}) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << " " << failures;
    }
    for (int* fds : {startA, startB, done})
        ::close(fds[0]), ::close(fds[1]);
    ::close(messages[0]);

    TPeer peer(path);
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_V3"), "integer:60");
    EXPECT_EQ(peer.Value("SELECT count(DISTINCT CSESSION) FROM TSESSIONS_LAPS_V1"), "integer:60");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM sqlite_master WHERE name LIKE 'TS%_REC_V2'"), "integer:60");
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TKEYS WHERE CNAME='TSESSIONS'"), "integer:60");
    EXPECT_EQ(peer.Value("PRAGMA integrity_check"), "text:ok");
}

// The lap table's next key was read once, when the program first stored, and never again: the
// program's next store collided with the laps another program had stored meanwhile.
TEST_F(SharedFile, LongLivedConnectionStoresAfterAnotherProgramStoredWithoutAKeyCollision) {
    StoreOne(Sessions, 1000);
    {
        RyFile::TDbSqlite other;
        Open(other);
        Data::TDbSessions sessions;
        sessions.Open(&other, RyFile::TDbList::dmWholeTable);
        StoreOne(sessions, 2000);
        sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    }
    EXPECT_EQ(ErrorOf([&] { StoreOne(Sessions, 3000); }), "");
    EXPECT_EQ(Peer().Value("SELECT group_concat(CIDX || ':' || CSESSION) FROM TSESSIONS_LAPS_V1"),
              "text:1:1,2:1,3:2,4:2,5:3,6:3");
    Ry::TList<Data::TLap> laps;
    Db.CheckUpdates(nullptr);
    Sessions.LoadLaps(3, laps);
    ASSERT_EQ(laps.Count(), 2);
    EXPECT_EQ(laps.GetRef(1).Id, 5);
}

// A key counter behind the keys its table holds (edited by hand, a backup of "TKEYS" put back)
// failed every later store for good: each failure rolled the counter's raise back.
TEST_F(SharedFile, KeyCounterBehindTheTableIsRaisedPastItAndTheNextStoreSucceeds) {
    struct Case {
        const char* name;
        const char* edit;
    };
    for (const Case& c : {Case{"put back", "UPDATE TKEYS SET CVALUE=1 WHERE CNAME='TSESSIONS'"},
                          Case{"removed", "DELETE FROM TKEYS WHERE CNAME='TSESSIONS'"}}) {
        SCOPED_TRACE(c.name);
        RyFile::TDbSqlite db;
        const QString file = QString::fromLatin1(c.name).replace(' ', '_') + ".db";
        Open(db, file);
        Data::TDbSessions sessions;
        sessions.Open(&db, RyFile::TDbList::dmWholeTable);
        for (std::int64_t start : {1000, 2000, 3000})
            StoreOne(sessions, start);
        TPeer peer(PathOf(file));
        ASSERT_EQ(peer.Exec(c.edit), SQLITE_OK);
        EXPECT_EQ(ErrorOf([&] { StoreOne(sessions, 4000); }), "");
        EXPECT_EQ(peer.Value("SELECT max(CIDX) FROM TSESSIONS_V3"), "integer:4");
        EXPECT_EQ(peer.Value("SELECT CVALUE FROM TKEYS WHERE CNAME='TSESSIONS'"), "integer:4");
        EXPECT_EQ(ErrorOf([&] { StoreOne(sessions, 5000); }), "");
        EXPECT_EQ(peer.Value("SELECT max(CIDX) FROM TSESSIONS_V3"), "integer:5");
        sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    }
}

#include "SessionStoreFixture.h"

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the child: when the n-th statement starting with the prefix is about to run, says so
// through the pipe and waits for ever, so that the parent kills the process exactly there.
class TStopAt : public RyFile::TDbStatementTrace {
public:
    TStopAt(const char* prefix, int n, int signalFd, int waitFd)
        : Prefix(QString::fromLatin1(prefix)), N(n), SignalFd(signalFd), WaitFd(waitFd) {}
    void Statement(const RyFile::TDbSqlite&, const UnicodeString& sql) override {
        if (!sql.startsWith(Prefix) || ++Seen != N)
            return;
        char byte = 'x';
        if (::write(SignalFd, &byte, 1) != 1)
            ::_exit(3);
        ::read(WaitFd, &byte, 1); // the parent never writes
        ::_exit(4);
    }

private:
    QString Prefix;
    int N;
    int Seen = 0;
    int SignalFd;
    int WaitFd;
    TSeamScope<RyFile::TDbStatementTrace> Scope{RyFile::TDbSqlite::SetStatementTrace, this};
};

// Runs the work in a child process and kills it when the n-th statement with the prefix is
// about to run; false when the child never got there.
bool KilledAt(const char* prefix, int n, const std::function<void()>& work) {
    int toParent[2];
    int never[2];
    if (::pipe(toParent) != 0 || ::pipe(never) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        TStopAt stop(prefix, n, toParent[1], never[0]);
        try {
            work();
        } catch (...) {
            ::_exit(5);
        }
        ::_exit(6); // the stop was never reached
    }
    char byte = 0;
    const bool reached = child > 0 && ::read(toParent[0], &byte, 1) == 1;
    int status = 0;
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    for (int fd : {toParent[0], toParent[1], never[0], never[1]})
        ::close(fd);
    return reached && WIFSIGNALED(status);
}

} // namespace

using CrashSafety = SessionStoreFixture;

// A program killed while it stores a session leaves the session whole or absent, and the file
// passes SQLite's integrity check when it is next opened: the rollback journal takes back what
// the killed transaction wrote.
TEST_F(CrashSafety, ProgramKilledDuringAStoreLeavesTheFileWholeAndTheSessionAbsent) {
    const Synthetic::TCircuit circuit = Circuit(4, 500);
    {
        Data::TSession first = circuit.Session();
        first.DateTime = TTimeValue(1000);
        Data::TSessionDownload firstBody = circuit.Download();
        ASSERT_EQ(Sessions.InsertSession(first, firstBody), 1);
    }
    Sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    Db.Disconnect();
    PeerConnection.reset();
    const QString before = [&] {
        TPeer peer(PathOf("data.db"));
        return peer.Value("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master ORDER BY name)");
    }();

    struct Case {
        const char* prefix;
        int n;
    };
    for (const Case& c : {Case{"CREATE TABLE TS2_REC_V2", 1}, Case{"INSERT INTO TS2_REC_V2", 1},
                          Case{"INSERT INTO TS2_REC_V2", 1500}, Case{"INSERT INTO TSESSIONS_LAPS_V1", 3},
                          Case{"UPDATE TUPDATES", 2}, Case{"COMMIT", 1}}) {
        SCOPED_TRACE(std::string(c.prefix) + " #" + std::to_string(c.n));
        ASSERT_TRUE(KilledAt(c.prefix, c.n, [&] {
            RyFile::TDbSqlite db;
            db.Connect(PathOf("data.db"), true);
            Data::TDbSessions sessions;
            sessions.Open(&db, RyFile::TDbList::dmWholeTable);
            Data::TSession session = circuit.Session();
            Data::TSessionDownload body = circuit.Download();
            sessions.InsertSession(session, body);
        }));

        TPeer peer(PathOf("data.db"));
        EXPECT_EQ(peer.Value("PRAGMA integrity_check"), "text:ok");
        EXPECT_EQ(peer.Value("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master ORDER BY name)"),
                  before);
        EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_V3"), "integer:1");
        EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_LAPS_V1"), "integer:4");
        EXPECT_EQ(peer.Value("SELECT CVALUE FROM TKEYS WHERE CNAME='TSESSIONS'"), "integer:1");
    }

    // The next program stores the session whole.
    RyFile::TDbSqlite db;
    Open(db);
    Data::TDbSessions sessions;
    sessions.Open(&db, RyFile::TDbList::dmWholeTable);
    Data::TSession session = circuit.Session();
    Data::TSessionDownload body = circuit.Download();
    EXPECT_EQ(sessions.InsertSession(session, body), 2);
    TPeer peer(PathOf("data.db"));
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TS2_REC_V2"),
              QStringLiteral("integer:%1").arg(body.Records.Count()));
}

// Killed once the commit went through, the session is there, whole.
TEST_F(CrashSafety, ProgramKilledAfterTheCommitLeavesTheSessionWhole) {
    const Synthetic::TCircuit circuit = Circuit(2, 100);
    Sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    Db.Disconnect();
    PeerConnection.reset();
    // A statement of its own, once the store returned.
    ASSERT_TRUE(KilledAt("SELECT 'stored'", 1, [&] {
        RyFile::TDbSqlite db;
        db.Connect(PathOf("data.db"), true);
        Data::TDbSessions sessions;
        sessions.Open(&db, RyFile::TDbList::dmNoCache);
        Data::TSession session = circuit.Session();
        Data::TSessionDownload body = circuit.Download();
        sessions.InsertSession(session, body);
        db.ExecuteSingleResultQuery("SELECT 'stored'", {});
    }));
    TPeer peer(PathOf("data.db"));
    EXPECT_EQ(peer.Value("PRAGMA integrity_check"), "text:ok");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TS1_REC_V2"), "integer:201");
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_LAPS_V1"), "integer:2");
}

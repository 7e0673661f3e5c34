#include "platform/TcpServer.h"

#include "LoopbackClient.h"
#include "ManualTimers.h"
#include "platform/TcpListener.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <vector>

using Platform::TTcpClient;
using Platform::TTcpServer;

namespace {

// What the server told its owner, in order.
struct TEvents {
    explicit TEvents(TTcpServer& server) {
        server.OnClientConnect = [this, &server](TTcpClient* client) {
            Log.push_back("connect " + std::to_string(server.ClientCount()));
            client->OnDataAvailable = [this](TTcpClient* sender) {
                std::uint8_t buffer[4];
                // Small reads, until none are left: a text longer than one read still arrives whole.
                for (std::ptrdiff_t n; (n = sender->Receive(buffer, sizeof buffer)) > 0;)
                    Data.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
            };
        };
        server.OnClientDisconnect = [this, &server](TTcpClient* client) {
            Log.push_back("disconnect " + std::to_string(server.ClientCount()) +
                          (client->IsOpen() ? " open" : ""));
        };
    }
    std::vector<std::string> Log;
    std::string Data;
};

// Lowers the process's descriptor limit to just above the lowest free descriptor, so that one
// more descriptor can be opened and then none, and puts the limit back when it goes.
class TLastDescriptor {
public:
    TLastDescriptor() {
        ::getrlimit(RLIMIT_NOFILE, &Saved);
        const int next = ::dup(0);
        ::close(next);
        rlimit tight = Saved;
        tight.rlim_cur = static_cast<rlim_t>(next) + 1;
        Lowered = next >= 0 && ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
    }
    ~TLastDescriptor() { Restore(); }
    TLastDescriptor(const TLastDescriptor&) = delete;
    TLastDescriptor& operator=(const TLastDescriptor&) = delete;

    bool Restore() { return ::setrlimit(RLIMIT_NOFILE, &Saved) == 0; }

    bool Lowered = false;

private:
    rlimit Saved{};
};

} // namespace

TEST(TcpServerTest, ClientsComeTalkAndGoInOrder) {
    TTcpServer server;
    TEvents events(server);
    ASSERT_TRUE(server.Listen(0));
    ASSERT_NE(server.Port(), 0);

    TLoopbackClient first(server.Port());
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 1; }));
    TLoopbackClient second(server.Port());
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 2; }));
    EXPECT_EQ(events.Log, (std::vector<std::string>{"connect 1", "connect 2"}));

    ASSERT_TRUE(first.Send("a longer text than one read takes"));
    ASSERT_TRUE(WaitUntil([&] { return events.Data.size() == 33; }));
    EXPECT_EQ(events.Data, "a longer text than one read takes");

    // Sending is queued and leaves from the event loop; each client gets a copy of its own.
    const std::string text = "to both\n";
    for (TTcpClient* client : server.ClientsSnapshot())
        EXPECT_TRUE(client->SendStr(AnsiString(text.c_str())));
    ASSERT_TRUE(WaitUntil([&] {
        first.Pump();
        second.Pump();
        return first.Received == text && second.Received == text;
    }));

    first.Close();
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 1; }));
    // Told while the client is still counted, and it sends nothing more.
    EXPECT_EQ(events.Log.back(), "disconnect 2");
    EXPECT_FALSE(server.Client(1));
    EXPECT_TRUE(server.Client(0)->IsOpen());

    // Aborting from this side tells the owner at once.
    server.Client(0)->Abort();
    EXPECT_EQ(events.Log.back(), "disconnect 1");
    EXPECT_EQ(server.ClientCount(), 0);
    ASSERT_TRUE(WaitUntil([&] {
        second.Pump();
        return second.Closed;
    }));
}

TEST(TcpServerTest, APortInUseIsRefusedAndCloseDropsClientsSilently) {
    TTcpServer owner;
    ASSERT_TRUE(owner.Listen(0));
    TTcpServer late;
    EXPECT_FALSE(late.Listen(owner.Port()));
    EXPECT_EQ(late.Port(), 0);

    TEvents events(owner);
    TLoopbackClient client(owner.Port());
    ASSERT_TRUE(WaitUntil([&] { return owner.ClientCount() == 1; }));
    owner.Close();
    EXPECT_EQ(owner.ClientCount(), 0);
    EXPECT_EQ(owner.Port(), 0);
    EXPECT_EQ(events.Log, (std::vector<std::string>{"connect 1"}));
    ASSERT_TRUE(WaitUntil([&] {
        client.Pump();
        return client.Closed;
    }));
}

TEST(TcpServerTest, AcceptingResumesAfterRunningOutOfDescriptors) {
    TTcpServer server;
    TEvents events(server);
    ASSERT_TRUE(server.Listen(0));

    // The client's socket takes the last descriptor and the server's accept finds none.
    TLastDescriptor shortage;
    ASSERT_TRUE(shortage.Lowered);
    TLoopbackClient client(server.Port());
    const bool failed = WaitUntil([&] { return server.AcceptFailures() > 0; });
    ASSERT_TRUE(shortage.Restore());
    ASSERT_TRUE(client.IsOpen());
    ASSERT_TRUE(failed);
    EXPECT_EQ(server.ClientCount(), 0);

    // With descriptors free again, the waiting connection is taken and served.
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 1; }));
    ASSERT_TRUE(client.Send("x"));
    EXPECT_TRUE(WaitUntil([&] { return events.Data == "x"; }));
}

// A server that has accepted clients before must still see the shortage at its accept and
// pause, not try the waiting connection again on every pass of the event loop (a whole core
// for as long as the connection waits), while it goes on serving its clients.
TEST(TcpServerTest, OutOfDescriptorsAfterEarlierClientsAcceptingPausesUntilTheRetryOrAClientLeaves) {
    TManualTimers timers;
    TTcpServer server;
    TEvents events(server);
    ASSERT_TRUE(server.Listen(0));
    auto first = std::make_unique<TLoopbackClient>(server.Port());
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 1; }));

    TLastDescriptor shortage;
    ASSERT_TRUE(shortage.Lowered);
    TLoopbackClient waiting(server.Port());
    ASSERT_TRUE(waiting.IsOpen());
    ASSERT_TRUE(WaitUntil([&] { return server.AcceptFailures() > 0; }, 5000));
    // The clock stands still: no retry comes, and nothing else tries the connection again.
    for (int pass = 0; pass < 200; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(server.AcceptFailures(), 1);
    EXPECT_EQ(server.ClientCount(), 1);
    ASSERT_TRUE(first->Send("x"));
    ASSERT_TRUE(WaitUntil([&] { return events.Data == "x"; }));

    // The retry still finds no descriptor and pauses again.
    timers.Advance(Platform::TTcpListener::AcceptRetryDelay);
    ASSERT_TRUE(WaitUntil([&] { return server.AcceptFailures() == 2; }, 5000));
    for (int pass = 0; pass < 200; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(server.AcceptFailures(), 2);

    // A client that leaves frees a descriptor: the waiting connection is taken at once.
    first.reset();
    ASSERT_TRUE(WaitUntil([&] { return events.Log.size() == 3; }, 5000));
    EXPECT_EQ(events.Log, (std::vector<std::string>{"connect 1", "disconnect 1", "connect 1"}));
    ASSERT_TRUE(shortage.Restore());
    ASSERT_TRUE(waiting.Send("y"));
    EXPECT_TRUE(WaitUntil([&] { return events.Data == "xy"; }));
    EXPECT_EQ(server.AcceptFailures(), 2);
}

TEST(TcpServerTest, OneSharedBufferReachesEveryClientWithoutACopyOfItsOwn) {
    TTcpServer server;
    TEvents events(server);
    ASSERT_TRUE(server.Listen(0));
    TLoopbackClient first(server.Port());
    TLoopbackClient second(server.Port());
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 2; }));

    const auto bytes = std::make_shared<const QByteArray>(100000, 's');
    for (TTcpClient* client : server.ClientsSnapshot())
        EXPECT_TRUE(client->Send(bytes));
    // Held by each client, not copied, and written on a later pass rather than by the send.
    EXPECT_EQ(bytes.use_count(), 3);
    EXPECT_EQ(server.Client(1)->BytesToWrite(), 100000);
    ASSERT_TRUE(WaitUntil([&] {
        first.Pump();
        second.Pump();
        return first.Received.size() == 100000 && second.Received.size() == 100000;
    }));
    EXPECT_EQ(first.Received, std::string(100000, 's'));
    EXPECT_EQ(second.Received, first.Received);
    EXPECT_EQ(bytes.use_count(), 1);
    EXPECT_EQ(server.Client(0)->BytesToWrite(), 0);
}

TEST(TcpServerTest, APausedClientIsNotReadAndTheKernelHoldsItsSenderBack) {
    TTcpServer server;
    std::size_t received = 0;
    server.OnClientConnect = [&](TTcpClient* client) {
        client->OnDataAvailable = [&](TTcpClient* sender) {
            std::uint8_t buffer[65536];
            for (std::ptrdiff_t n; (n = sender->Receive(buffer, sizeof buffer)) > 0;)
                received += static_cast<std::size_t>(n);
        };
    };
    ASSERT_TRUE(server.Listen(0));
    TLoopbackClient client(server.Port());
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 1; }));
    server.Client(0)->PauseReading(true);

    // The sender hands the kernel what it takes, each pass, until the kernel takes no more.
    const std::string chunk(65536, 'p');
    std::size_t sent = 0;
    bool heldBack = false;
    for (int pass = 0; pass < 2000 && !heldBack; ++pass) {
        const ssize_t n = ::send(client.Fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        heldBack = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(heldBack);
    EXPECT_EQ(received, 0u);

    server.Client(0)->PauseReading(false);
    EXPECT_TRUE(WaitUntil([&] { return received == sent; })) << received << " of " << sent;
}

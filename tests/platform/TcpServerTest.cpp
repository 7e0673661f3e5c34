#include "platform/TcpServer.h"

#include "LoopbackClient.h"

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
                // Small reads: the socket is not told again about bytes it already holds.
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

    // Sending is queued and leaves from the event loop; each client gets its own copy.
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

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free descriptor: with the limit just above it, the client's socket takes the
    // last one and the server's accept finds none.
    const int next = ::dup(0);
    ASSERT_GE(next, 0);
    ::close(next);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(next) + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);

    TLoopbackClient client(server.Port());
    const bool failed = WaitUntil([&] { return server.AcceptFailures() > 0; });
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(client.IsOpen());
    ASSERT_TRUE(failed);
    EXPECT_EQ(server.ClientCount(), 0);

    // With descriptors free again, the waiting connection is taken and served.
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 1; }));
    ASSERT_TRUE(client.Send("x"));
    EXPECT_TRUE(WaitUntil([&] { return events.Data == "x"; }));
}

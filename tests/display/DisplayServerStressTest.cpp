#include "DescriptorLimit.h"
#include "EngineFixture.h"
#include "HeapInUse.h"
#include "LoopbackClient.h"
#include "core/RyString.h"
#include "display/Displayserver.h"
#include "display/SocketServer.h"
#include "platform/TcpServer.h"

#include <functional>
#include <set>
#include <sys/socket.h>

using Display::TDisplayServer;
using Display::TSocketServer;

namespace {

constexpr int Clients = 1000;
// Of which the first ones read everything they are sent, the next ones ask but never read,
// and the last ones send only what is not a request and never read either.
constexpr int Honest = 600;
constexpr int SlowReaders = 200;

class DisplayServerStressTest : public EngineFixture {
protected:
    ~DisplayServerStressTest() override { TDisplayServer::DeleteInstance(); }

    static TSocketServer& Socket() {
        return dynamic_cast<TSocketServer&>(*TDisplayServer::Instance()->GetTransport());
    }
    // Clients made by the given maker (from the index of each) and connected in batches the
    // listen queue takes at once; empty when the server does not see them all.
    using TMaker = std::function<std::unique_ptr<TLoopbackClient>(std::size_t index)>;
    static std::vector<std::unique_ptr<TLoopbackClient>> Connect(std::size_t count, const TMaker& make) {
        std::vector<std::unique_ptr<TLoopbackClient>> clients;
        while (clients.size() < count) {
            for (int k = 0; k < 40 && clients.size() < count; ++k)
                clients.push_back(make(clients.size()));
            if (!WaitUntil(
                    [&] { return Socket().GetServer()->ClientCount() == static_cast<int>(clients.size()); }))
                return {};
        }
        return clients;
    }

    TSeamValueScope<int> PortScope{Display::SetDisplayServerPort, 0};
};

// An honest client's check: every line it got is one of the three answers, whole.
struct TAnswerCheck {
    std::set<std::string> Valid;
    int Answers = 0;
    int Malformed = 0;

    void Take(TLoopbackClient& client) {
        client.Pump();
        std::size_t from = 0;
        for (std::size_t feed; (feed = client.Received.find('\n', from)) != std::string::npos;
             from = feed + 1) {
            if (Valid.count(client.Received.substr(from, feed - from)))
                ++Answers;
            else
                ++Malformed;
        }
        client.Received.erase(0, from);
    }
};

} // namespace

TEST_F(DisplayServerStressTest, AThousandClientsWithSlowReadersAndGarbageSendersStayServedWithinTheBound) {
    const TDescriptorLimit limit(2 * Clients + 256);
    if (!limit.Enough)
        GTEST_SKIP() << "the process may not open enough descriptors";

    const std::vector<int> laps = StoreCircuit("TRK", 1, 100, false, "ANN");
    Engine().AddLap(laps[0], false);
    TSocketServer& socket = Socket();
    ASSERT_TRUE(socket.IsListening());
    Platform::TTcpServer& server = *socket.GetServer();

    std::set<std::string> valid;
    std::int64_t largestAnswer = 0;
    for (const char* request : {"?TRACK_INF", "?TRACK_PTS", "?TRACK_GPS"}) {
        const std::string answer = RyString::ToAnsiString(TDisplayServer::Answer(request)).toStdString();
        largestAnswer = std::max<std::int64_t>(largestAnswer, static_cast<std::int64_t>(answer.size()));
        valid.insert(answer.substr(0, answer.size() - 1));
    }
    const std::int64_t bound = std::max(TSocketServer::MaxUnsentBytes, largestAnswer);

    std::vector<std::unique_ptr<TLoopbackClient>> clients = Connect(Clients, [&](std::size_t index) {
        return std::make_unique<TLoopbackClient>(socket.GetPort(), index < Honest ? 0 : 2048);
    });
    ASSERT_EQ(clients.size(), static_cast<std::size_t>(Clients));

    std::int64_t mostBuffered = 0;
    auto watch = [&] {
        for (Platform::TTcpClient* client : server.ClientsSnapshot())
            mostBuffered = std::max(mostBuffered, client->BytesToWrite());
    };
    std::vector<TAnswerCheck> honest(Honest, TAnswerCheck{valid});

    int requests = 0;
    const std::string junk(10000, '\x7f');
    for (int i = 0; i < Clients; ++i) {
        TLoopbackClient& client = *clients[static_cast<std::size_t>(i)];
        if (i < Honest + SlowReaders) {
            const char* request =
                i % 17 == 0 ? "?TRACK_GPS\n" : (i % 7 == 0 ? "?TRACK_PTS\n" : "?TRACK_INF\n");
            // Some requests come in two segments.
            if (i % 3 == 0) {
                ASSERT_TRUE(client.Send(std::string(request, 4)));
                QCoreApplication::processEvents();
                ASSERT_TRUE(client.Send(request + 4));
            } else {
                ASSERT_TRUE(client.Send(request));
            }
            ++requests;
        } else {
            ASSERT_TRUE(client.Send(junk + "\n?TRACK_INF\r\n?track_gps\n" + junk));
        }
        if (i % 50 == 0) {
            QCoreApplication::processEvents();
            watch();
            for (int h = 0; h < std::min(i, Honest); ++h)
                honest[static_cast<std::size_t>(h)].Take(*clients[static_cast<std::size_t>(h)]);
        }
    }

    const bool answered = WaitUntil(
        [&] {
            watch();
            bool all = true;
            for (int h = 0; h < Honest; ++h) {
                honest[static_cast<std::size_t>(h)].Take(*clients[static_cast<std::size_t>(h)]);
                all = all && honest[static_cast<std::size_t>(h)].Answers >= requests;
            }
            return all;
        },
        60000);
    ASSERT_TRUE(answered);

    for (int h = 0; h < Honest; ++h) {
        const TAnswerCheck& check = honest[static_cast<std::size_t>(h)];
        ASSERT_EQ(check.Malformed, 0) << "client " << h;
        ASSERT_EQ(check.Answers, requests) << "client " << h;
        ASSERT_FALSE(clients[static_cast<std::size_t>(h)]->Closed) << "client " << h;
    }
    EXPECT_LE(mostBuffered, bound);

    clients.clear();
    EXPECT_TRUE(WaitUntil([&] { return server.ClientCount() == 0; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A client that sends short lines as fast as the kernel takes them must find the server
// reading only as fast as it answers: the lines wait in the kernel, not in the server's
// memory, and a request of another client does not queue behind the flood. The flood is
// bounded by passes of the event loop (each pass the flooder hands the kernel what it takes,
// never waiting); the honest client's wait is counted in passes too, so nothing here depends
// on the machine's speed.
TEST_F(DisplayServerStressTest, AFloodOfShortLinesWaitsInTheKernelAndAnotherClientIsAnsweredAtOnce) {
    TSocketServer& socket = Socket();
    TLoopbackClient flooder(socket.GetPort());
    TLoopbackClient honest(socket.GetPort());
    ASSERT_TRUE(WaitUntil([&] { return socket.GetServer()->ClientCount() == 2; }));

    std::string flood;
    for (int i = 0; i < 32768; ++i)
        flood += "a\n";
    const std::size_t heapBefore = HeapInUse();
    std::size_t mostHeap = heapBefore;
    std::size_t mostQueued = 0;
    std::int64_t sent = 0;
    for (int pass = 0; pass < 60; ++pass) {
        const ssize_t n = ::send(flooder.Fd, flood.data(), flood.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        QCoreApplication::processEvents();
        mostHeap = std::max(mostHeap, HeapInUse());
        mostQueued = std::max(mostQueued, socket.Received().size());
    }
    ASSERT_GT(sent, 0);
    EXPECT_LE(mostHeap - heapBefore, std::size_t{4} << 20) << sent << " bytes sent";
    // At most the flooder's waiting lines of two bytes each.
    EXPECT_LE(mostQueued, 2u * TSocketServer::MaxWaitingLines) << sent << " bytes sent";

    // The flood has ended; what it left in the kernel is still being read.
    ASSERT_TRUE(honest.Send("?TRACK_INF\n"));
    std::string line;
    int passes = 0;
    while (!honest.TakeLine(line) && passes < 2000) {
        QCoreApplication::processEvents();
        ++passes;
    }
    EXPECT_EQ(line, "@TRACK_INF");
    EXPECT_LE(passes, 10);
    EXPECT_FALSE(flooder.Closed);
}

// A thousand clients that ask for the GPS answer of a displayed lap and never read: each one
// is dropped at its bound as before, but the answers they hold are one copy shared by all,
// so the server's memory stays small however many of them there are. The clients use the
// network's segment size, so that the kernel does not take megabytes of each connection
// before the server has to hold anything.
TEST_F(DisplayServerStressTest, AThousandClientsThatNeverReadShareOneCopyOfEachAnswer) {
    const TDescriptorLimit limit(2 * Clients + 256);
    if (!limit.Enough)
        GTEST_SKIP() << "the process may not open enough descriptors";

    Engine().AddLap(StoreCircuit("TRK", 1, 3000, false, "ANN")[0], false);
    TSocketServer& socket = Socket();
    Platform::TTcpServer& server = *socket.GetServer();
    const std::size_t heapBefore = HeapInUse();

    std::vector<std::unique_ptr<TLoopbackClient>> clients = Connect(Clients, [&](std::size_t) {
        return std::make_unique<TLoopbackClient>(socket.GetPort(), 2048, 1460);
    });
    ASSERT_EQ(clients.size(), static_cast<std::size_t>(Clients));
    // One request a pass, so that the memory is seen after each answer; a client dropped
    // meanwhile can no longer ask.
    std::size_t mostHeap = HeapInUse();
    std::int64_t mostUnsent = 0;
    auto watch = [&] {
        mostHeap = std::max(mostHeap, HeapInUse());
        mostUnsent = std::max(mostUnsent, socket.GetUnsentBytes());
    };
    for (const auto& client : clients) {
        client->Send("?TRACK_GPS\n");
        QCoreApplication::processEvents();
        watch();
    }
    ASSERT_TRUE(WaitUntil([&] {
        watch();
        return server.ClientCount() == 0;
    }));
    EXPECT_LE(mostHeap - heapBefore, std::size_t{100} << 20);
    // Each client is dropped before its backlog passes the bound; a buffer partly written
    // is still held whole.
    const auto answer = RyString::ToAnsiString(TDisplayServer::Answer("?TRACK_GPS")).size();
    EXPECT_LE(mostUnsent, TSocketServer::MaxUnsentBytes + answer);
    EXPECT_EQ(socket.GetUnsentBytes(), 0);

    clients.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Requests of many clients that arrive together are answered a bounded number a pass, however
// many data events the pass brings, so that the answers' writing never holds the replay long;
// the rest follow on the next passes, and every client gets every answer.
TEST_F(DisplayServerStressTest, RequestsArrivingTogetherAreAnsweredABoundedNumberAPass) {
    constexpr int Askers = 200;
    const TDescriptorLimit limit(2 * Askers + 256);
    if (!limit.Enough)
        GTEST_SKIP() << "the process may not open enough descriptors";

    Engine().AddLap(StoreCircuit("TRK", 1, 60, false, "ANN")[0], false);
    TSocketServer& socket = Socket();
    Platform::TTcpServer& server = *socket.GetServer();
    const std::vector<std::unique_ptr<TLoopbackClient>> clients =
        Connect(Askers, [&](std::size_t) { return std::make_unique<TLoopbackClient>(socket.GetPort()); });
    ASSERT_EQ(clients.size(), static_cast<std::size_t>(Askers));

    const std::string answer = RyString::ToAnsiString(TDisplayServer::Answer("?TRACK_INF")).toStdString();
    for (const auto& client : clients)
        ASSERT_TRUE(client->Send("?TRACK_INF\n"));
    // Every request is waiting in the kernel: one pass tells about all of them. What it
    // answers is still queued for the clients, whose writing comes on a later pass.
    QCoreApplication::processEvents();
    std::int64_t queued = 0;
    for (Platform::TTcpClient* client : server.ClientsSnapshot())
        queued += client->BytesToWrite();
    const std::int64_t answered = queued / static_cast<std::int64_t>(answer.size()) / Askers;
    EXPECT_GE(answered, 1);
    EXPECT_LE(answered, TDisplayServer::MaxLinesPerPass);

    std::string all;
    for (int i = 0; i < Askers; ++i)
        all += answer;
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& client : clients) {
            client->Pump();
            if (client->Received.size() < all.size())
                return false;
        }
        return true;
    }));
    for (const auto& client : clients)
        ASSERT_EQ(client->Received, all);
}

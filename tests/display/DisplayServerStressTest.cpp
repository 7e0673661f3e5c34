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

// Gives the connections the server accepts from now on this kernel send buffer: they take it
// from the listening socket, found among the process's descriptors by its port.
bool SetListenerSendBuffer(std::uint16_t port, int bytes) {
    for (int fd = 0; fd < static_cast<int>(::sysconf(_SC_OPEN_MAX)); ++fd) {
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port)
            return ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
    }
    return false;
}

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

// A thousand clients that ask for the GPS answer of a displayed lap and never read, beside
// one that reads: each of them is dropped at its bound as before, but the answers they hold
// are one copy shared by all, so the server's memory stays small however many of them there
// are. The clients use the network's segment size, so that the kernel does not take megabytes
// of each connection before the server has to hold anything. (Answers are made at the pace of
// the client taking them fastest: with nobody reading at all, the requests would simply wait.)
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
    TLoopbackClient reader(socket.GetPort());
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == Clients + 1; }));
    // One request a pass, so that the memory is seen after each answer; a client dropped
    // meanwhile can no longer ask.
    std::size_t mostHeap = HeapInUse();
    std::int64_t mostUnsent = 0;
    auto watch = [&] {
        mostHeap = std::max(mostHeap, HeapInUse());
        mostUnsent = std::max(mostUnsent, socket.GetUnsentBytes());
        reader.Pump();
        reader.Received.clear();
    };
    for (const auto& client : clients) {
        client->Send("?TRACK_GPS\n");
        QCoreApplication::processEvents();
        watch();
    }
    ASSERT_TRUE(WaitUntil([&] {
        watch();
        return server.ClientCount() == 1;
    }));
    EXPECT_FALSE(reader.Closed);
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
    // answers is written as it is made, each client's socket taking it whole.
    QCoreApplication::processEvents();
    std::int64_t written = 0;
    for (const auto& client : clients) {
        client->Pump();
        written += static_cast<std::int64_t>(client->Received.size());
    }
    for (Platform::TTcpClient* client : server.ClientsSnapshot())
        written += client->BytesToWrite();
    const std::int64_t answered = written / static_cast<std::int64_t>(answer.size()) / Askers;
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

// Every answer goes to every client, so requests of several clients arriving together pile
// up on each of them: clients that read what they are sent must get it all however large the
// pile grows (twenty answers of a long lap, megabytes for each client), while a client that
// never reads still falls behind and is dropped at its bound.
TEST_F(DisplayServerStressTest, ReadingClientsAskingTogetherAreAllAnsweredAndANonReaderAmongThemIsDropped) {
    constexpr int Readers = 20;
    Engine().AddLap(StoreCircuit("TRK", 1, 9000, false, "ANN")[0], false);
    TSocketServer& socket = Socket();
    Platform::TTcpServer& server = *socket.GetServer();
    const std::vector<std::unique_ptr<TLoopbackClient>> clients =
        Connect(Readers + 1, [&](std::size_t index) {
            return index == Readers ? std::make_unique<TLoopbackClient>(socket.GetPort(), 2048, 1460)
                                    : std::make_unique<TLoopbackClient>(socket.GetPort());
        });
    ASSERT_EQ(clients.size(), static_cast<std::size_t>(Readers + 1));

    const std::string answer = RyString::ToAnsiString(TDisplayServer::Answer("?TRACK_GPS")).toStdString();
    ASSERT_GT(static_cast<std::int64_t>(answer.size()) * Readers, 2 * TSocketServer::MaxUnsentBytes);
    for (int i = 0; i < Readers; ++i)
        ASSERT_TRUE(clients[static_cast<std::size_t>(i)]->Send("?TRACK_GPS\n"));
    const std::size_t all = answer.size() * Readers;
    ASSERT_TRUE(WaitUntil(
        [&] {
            bool done = true;
            for (int i = 0; i < Readers; ++i) {
                TLoopbackClient& client = *clients[static_cast<std::size_t>(i)];
                client.Pump();
                done = done && (client.Received.size() >= all || client.Closed);
            }
            return done;
        },
        60000));
    for (int i = 0; i < Readers; ++i) {
        const TLoopbackClient& client = *clients[static_cast<std::size_t>(i)];
        EXPECT_FALSE(client.Closed) << "reader " << i;
        ASSERT_EQ(client.Received.size(), all) << "reader " << i;
        for (std::size_t from = 0; from < all; from += answer.size())
            ASSERT_EQ(client.Received.compare(from, answer.size(), answer), 0) << "reader " << i;
    }
    EXPECT_TRUE(WaitUntil([&] { return server.ClientCount() == Readers; }));
}

// Clients that never read, beside a few that pipeline the shortest request as fast as the
// server takes it: each short answer must not cost a never-reading client a buffer and an
// entry of its own (about 2 MB per client at its bound, gigabytes for a thousand of them).
// Small kernel send buffers leave more of it to the program. The flood is bounded by passes
// of the event loop, and lasts until every non-reader has reached its bound.
TEST_F(DisplayServerStressTest,
       AThousandNonReadersBesideAPipelinedFloodHoldLittleMemoryWhateverTheSendBuffers) {
    const TDescriptorLimit limit(2 * Clients + 256);
    if (!limit.Enough)
        GTEST_SKIP() << "the process may not open enough descriptors";
    constexpr int Pipeliners = 8;
    constexpr std::size_t MostGrowth = std::size_t{100} << 20;
    std::string burst;
    for (int i = 0; i < 400; ++i)
        burst += "?TRACK_INF\n";

    for (const int sendBuffer : {0, 64 * 1024}) {
        TDisplayServer::DeleteInstance();
        TSocketServer& socket = Socket();
        Platform::TTcpServer& server = *socket.GetServer();
        if (sendBuffer > 0) {
            ASSERT_TRUE(SetListenerSendBuffer(socket.GetPort(), sendBuffer));
        }
        std::vector<std::unique_ptr<TLoopbackClient>> idle = Connect(Clients, [&](std::size_t) {
            return std::make_unique<TLoopbackClient>(socket.GetPort(), 2048, 1460);
        });
        ASSERT_EQ(idle.size(), static_cast<std::size_t>(Clients));
        std::vector<std::unique_ptr<TLoopbackClient>> pipeliners;
        for (int i = 0; i < Pipeliners; ++i)
            pipeliners.push_back(std::make_unique<TLoopbackClient>(socket.GetPort()));
        ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == Clients + Pipeliners; }));

        const std::size_t heapBefore = HeapInUse();
        std::size_t mostHeap = heapBefore;
        std::int64_t answers = 0;
        int pass = 0;
        for (; pass < 40000 && server.ClientCount() > Pipeliners && mostHeap - heapBefore <= MostGrowth;
             ++pass) {
            for (const auto& pipeliner : pipeliners)
                ::send(pipeliner->Fd, burst.data(), burst.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            QCoreApplication::processEvents();
            for (const auto& pipeliner : pipeliners) {
                pipeliner->Pump();
                answers += std::count(pipeliner->Received.begin(), pipeliner->Received.end(), '\n');
                pipeliner->Received.clear();
            }
            mostHeap = std::max(mostHeap, HeapInUse());
        }
        EXPECT_LE(mostHeap - heapBefore, MostGrowth) << sendBuffer << ": " << answers << " answers";
        EXPECT_EQ(server.ClientCount(), Pipeliners)
            << sendBuffer << ": " << pass << " passes, " << answers << " answers";
        for (const auto& pipeliner : pipeliners)
            EXPECT_FALSE(pipeliner->Closed) << sendBuffer;
        idle.clear();
        pipeliners.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

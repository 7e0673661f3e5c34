#include "EngineFixture.h"
#include "LoopbackClient.h"
#include "core/RyString.h"
#include "display/Displayserver.h"
#include "display/SocketServer.h"
#include "platform/TcpServer.h"

#include <set>
#include <sys/resource.h>

using Display::TDisplayServer;
using Display::TSocketServer;

namespace {

constexpr int Clients = 1000;
// Of which the first ones read everything they are sent, the next ones ask but never read,
// and the last ones send only what is not a request and never read either.
constexpr int Honest = 600;
constexpr int SlowReaders = 200;

// Lets the process hold a socket at each end of every connection.
class TDescriptorLimit {
public:
    explicit TDescriptorLimit(rlim_t wanted) {
        ::getrlimit(RLIMIT_NOFILE, &Saved);
        rlimit raised = Saved;
        raised.rlim_cur = std::min(wanted, Saved.rlim_max);
        Enough = ::setrlimit(RLIMIT_NOFILE, &raised) == 0 && raised.rlim_cur >= wanted;
    }
    ~TDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &Saved); }
    bool Enough = false;

private:
    rlimit Saved{};
};

class DisplayServerStressTest : public EngineFixture {
protected:
    ~DisplayServerStressTest() override { TDisplayServer::DeleteInstance(); }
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
    TSocketServer& socket = dynamic_cast<TSocketServer&>(*TDisplayServer::Instance()->GetTransport());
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

    // Connected in batches the listen queue takes at once.
    std::vector<std::unique_ptr<TLoopbackClient>> clients;
    while (clients.size() < static_cast<std::size_t>(Clients)) {
        for (int k = 0; k < 40 && clients.size() < static_cast<std::size_t>(Clients); ++k) {
            const bool honestClient = clients.size() < static_cast<std::size_t>(Honest);
            clients.push_back(std::make_unique<TLoopbackClient>(socket.GetPort(), honestClient ? 0 : 2048));
            ASSERT_TRUE(clients.back()->IsOpen());
        }
        ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == static_cast<int>(clients.size()); }));
    }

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

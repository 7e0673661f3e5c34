#include "Baseline.h"
#include "DescriptorLimit.h"
#include "LoopbackClient.h"
#include "core/RyString.h"
#include "display/SocketServer.h"
#include "platform/TcpServer.h"

#include <memory>
#include <vector>

namespace {

constexpr int Clients = 1000;

// The GPS answer of a 1,200-sample lap: the size of what an external display asks for.
UnicodeString GpsAnswer() {
    UnicodeString text = QStringLiteral("@TRACK_GPS");
    for (int i = 0; i < 1200; ++i)
        text += QStringLiteral("|%1,%2,%3").arg(7012345 + i).arg(45123456 - i).arg(1234 + i % 50);
    return text + QLatin1Char('\n');
}

// Reads and forgets whatever waits on the socket, so that the next round finds room again.
void Discard(int fd) {
    char buffer[65536];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

// A plain listening socket on loopback with a thousand accepted connections: the floor writes
// to these directly.
class TPlainSockets {
public:
    TPlainSockets() {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(Listener, 64) != 0 ||
            ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        for (int i = 0; i < Clients; ++i) {
            Peers.push_back(std::make_unique<TLoopbackClient>(ntohs(address.sin_port)));
            const int accepted = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted < 0)
                return;
            Accepted.push_back(accepted);
        }
    }
    ~TPlainSockets() {
        for (int fd : Accepted)
            ::close(fd);
        ::close(Listener);
    }
    TPlainSockets(const TPlainSockets&) = delete;
    TPlainSockets& operator=(const TPlainSockets&) = delete;

    int Listener = -1;
    std::vector<int> Accepted;
    std::vector<std::unique_ptr<TLoopbackClient>> Peers;
};

} // namespace

// One answer of the display server's size to a thousand connected clients, until every byte
// has left the server for the kernel, against the floor of writing the same bytes once to
// each of a thousand plain sockets. Both sets of clients empty their sockets between rounds.
static void SocketServerAnswerToAThousandClients(benchmark::State& state) {
    const TDescriptorLimit limit(4 * Clients + 256);
    if (!limit.Enough) {
        state.SkipWithError("the process may not open enough descriptors");
        return;
    }
    Display::TSocketServer server;
    server.Listen(0);
    Platform::TTcpServer& listening = *server.GetServer();
    std::vector<std::unique_ptr<TLoopbackClient>> clients;
    while (clients.size() < static_cast<std::size_t>(Clients)) {
        for (int k = 0; k < 40 && clients.size() < static_cast<std::size_t>(Clients); ++k)
            clients.push_back(std::make_unique<TLoopbackClient>(server.GetPort()));
        if (!WaitUntil([&] { return listening.ClientCount() == static_cast<int>(clients.size()); })) {
            state.SkipWithError("the clients could not connect");
            return;
        }
    }
    TPlainSockets plain;
    if (plain.Accepted.size() != static_cast<std::size_t>(Clients)) {
        state.SkipWithError("the plain sockets could not connect");
        return;
    }

    const UnicodeString answer = GpsAnswer();
    const AnsiString bytes = RyString::ToAnsiString(answer);
    auto allWritten = [&] {
        for (int i = 0; i < listening.ClientCount(); ++i)
            if (listening.Client(i)->BytesToWrite() > 0)
                return false;
        return true;
    };
    MeasureAgainstBaselines(
        state,
        [&] {
            server.SendText(answer);
            while (!allWritten())
                QCoreApplication::processEvents();
        },
        {{"send_each",
          [&] {
              for (int fd : plain.Accepted) {
                  for (qsizetype sent = 0; sent < bytes.size();) {
                      const ssize_t n = ::send(fd, bytes.constData() + sent,
                                               static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
                      if (n <= 0)
                          break;
                      sent += n;
                  }
              }
          }}},
        [&] {
            for (const auto& client : clients)
                Discard(client->Fd);
            for (const auto& peer : plain.Peers)
                Discard(peer->Fd);
        });
    state.SetBytesProcessed(state.iterations() * Clients * bytes.size());
    if (listening.ClientCount() != Clients)
        state.SkipWithError("the server dropped clients that read everything");
}
BENCHMARK(SocketServerAnswerToAThousandClients)->UseManualTime()->Unit(benchmark::kMillisecond);

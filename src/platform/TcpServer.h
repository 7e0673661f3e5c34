#pragma once

#include "platform/TcpClient.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace Platform {

// A listening TCP server on every local IPv4 address: it accepts every connection, keeps its
// clients in connection order and tells its owner about each one that comes and goes. No
// greeting is sent. Everything runs on the GUI thread's event loop; what is sent to the
// clients leaves in one pass over all of them, each taking what its socket takes.
class TTcpServer : public QObject {
public:
    TTcpServer();
    TTcpServer(const TTcpServer&) = delete;
    TTcpServer& operator=(const TTcpServer&) = delete;
    // Drops every client without telling the owner.
    ~TTcpServer() override;

    // False when the port cannot be taken (already in use, no permission). Port 0 takes any
    // free port (see Port).
    bool Listen(std::uint16_t port);
    // Stops listening and drops every client without telling the owner.
    void Close();
    // The port listened on, 0 when not listening.
    std::uint16_t Port() const;

    int ClientCount() const { return static_cast<int>(Clients.size()); }
    // 0-based, in connection order; null outside the range.
    TTcpClient* Client(int index) const;
    // The clients at this moment. A client that goes away while the caller walks the copy is
    // deleted only once the event loop runs again, so the copy stays safe to use meanwhile.
    std::vector<TTcpClient*> ClientsSnapshot() const { return Clients; }

    // Accepts that failed so far (no descriptor left, for one); only tests look at it.
    int AcceptFailures() const { return FAcceptFailures; }

    // Runs call on a later pass of the event loop, unless this server is gone by then.
    void Defer(std::function<void()> call);

    // A new client, already in the list.
    std::function<void(TTcpClient*)> OnClientConnect;
    // A client that went away, still in the list while this runs.
    std::function<void(TTcpClient*)> OnClientDisconnect;

    // After a failed accept (no descriptor left, for one) the server stops accepting; it
    // resumes this many milliseconds later rather than spinning on a connection it cannot take.
    static constexpr int AcceptRetryDelay = 50;

private:
    friend class TTcpClient;
    class TAcceptor;

    void Accept(int descriptor);
    void Remove(TTcpClient* client);
    void DropClients();
    // Asks for a pass that writes to every client with bytes queued; clients whose socket is
    // full wait for their own notice instead.
    void RequestWrites();

    std::unique_ptr<TAcceptor> Server;
    QTimer* AcceptRetry = nullptr;
    std::vector<TTcpClient*> Clients;
    int FAcceptFailures = 0;
    bool WritesRequested = false;
};

} // namespace Platform

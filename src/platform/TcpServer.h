#pragma once

#include "platform/TcpClient.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Platform {

class TTcpListener;

// A listening TCP server on every local IPv4 address: it accepts every connection, keeps its
// clients in connection order and tells its owner about each one that comes and goes. No
// greeting is sent. Everything runs on the GUI thread's event loop.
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

    // Sends the bytes to every client, each socket taking what it can at once. A client then
    // left holding more than bound bytes it failed to take is dropped. Small texts sent one
    // after the other share one buffer, so that a client falling behind on many of them holds
    // a few buffers, not one for each.
    void Broadcast(QByteArray bytes, std::int64_t bound);
    // The memory held by broadcast bytes some client has still to write, each buffer counted
    // once however many clients share it.
    std::int64_t HeldBytes() const { return *Held; }
    // True when the socket of some client took everything offered to it so far, or none is
    // connected: more may then be sent without every client falling further behind.
    bool SomeClientCaughtUp() const;

    // Accepts that failed so far (no descriptor left, for one); only tests look at it.
    int AcceptFailures() const;

    // Runs call on a later pass of the event loop, unless this server is gone by then.
    void Defer(std::function<void()> call);

    // A new client, already in the list.
    std::function<void(TTcpClient*)> OnClientConnect;
    // A client that went away, still in the list while this runs.
    std::function<void(TTcpClient*)> OnClientDisconnect;
    // A client's socket, found full before, took everything offered to it.
    std::function<void(TTcpClient*)> OnClientCaughtUp;

    // Broadcasts up to this size go into a shared buffer of BroadcastBufferSize bytes, and
    // leave in one write a pass until this many bytes are queued for a client.
    static constexpr qsizetype SmallBroadcast = 4096;
    static constexpr qsizetype BroadcastBufferSize = 65536;

private:
    friend class TTcpClient;

    void Accept(int descriptor);
    void Remove(TTcpClient* client);
    void CaughtUp(TTcpClient* client);
    void DropClients();
    // Asks for a pass that writes to every client with bytes queued; clients whose socket is
    // full wait for their own notice instead.
    void RequestWrites();
    // The buffer, counted in Held for as long as a client holds it.
    std::shared_ptr<QByteArray> Hold(QByteArray bytes);

    std::unique_ptr<TTcpListener> Listener;
    std::vector<TTcpClient*> Clients;
    bool WritesRequested = false;
    // Clients whose socket refused part of what was offered, until it takes the rest.
    int WaitingForRoom = 0;
    // The shared buffer that small broadcasts fill, while some client still holds it, and
    // how much of it is filled.
    std::weak_ptr<QByteArray> Tail;
    qsizetype TailUsed = 0;
    // Shared with the buffers' deleters, which may run after the server is gone.
    std::shared_ptr<std::int64_t> Held = std::make_shared<std::int64_t>(0);
};

} // namespace Platform

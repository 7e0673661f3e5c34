#include "platform/TcpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>

namespace Platform {

// Takes each accepted connection as a bare descriptor: the client does its own reading and
// writing, so that nothing buffers what it receives beyond what it asks for.
class TTcpServer::TAcceptor : public QTcpServer {
public:
    explicit TAcceptor(TTcpServer* owner) : Owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { Owner->Accept(static_cast<int>(descriptor)); }

private:
    TTcpServer* Owner;
};

TTcpServer::TTcpServer() {
    AcceptRetry = new QTimer(this);
    AcceptRetry->setSingleShot(true);
    AcceptRetry->setInterval(AcceptRetryDelay);
    connect(AcceptRetry, &QTimer::timeout, this, [this] {
        if (Server)
            Server->resumeAccepting();
    });
}

TTcpServer::~TTcpServer() {
    Close();
}

bool TTcpServer::Listen(std::uint16_t port) {
    Close();
    Server = std::make_unique<TAcceptor>(this);
    // Out of descriptors the server pauses itself; the connection waits in the backlog until
    // the retry, when a descriptor may have come free.
    connect(Server.get(), &QTcpServer::acceptError, this, [this] {
        ++FAcceptFailures;
        AcceptRetry->start();
    });
    return Server->listen(QHostAddress::AnyIPv4, port);
}

void TTcpServer::Close() {
    AcceptRetry->stop();
    if (Server) {
        Server->close();
        Server.reset();
    }
    DropClients();
}

std::uint16_t TTcpServer::Port() const {
    return Server && Server->isListening() ? Server->serverPort() : 0;
}

TTcpClient* TTcpServer::Client(int index) const {
    if (index < 0 || index >= ClientCount())
        return nullptr;
    return Clients[static_cast<std::size_t>(index)];
}

void TTcpServer::Defer(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TTcpServer::Accept(int descriptor) {
    auto* client = new TTcpClient(descriptor, this);
    Clients.push_back(client);
    if (OnClientConnect)
        OnClientConnect(client);
}

void TTcpServer::Remove(TTcpClient* client) {
    if (client->Gone)
        return;
    client->Gone = true;
    if (OnClientDisconnect)
        OnClientDisconnect(client);
    Clients.erase(std::remove(Clients.begin(), Clients.end(), client), Clients.end());
    client->CloseSocket();
    // The caller may be walking a snapshot, or the client's own notice may be running.
    client->deleteLater();
}

void TTcpServer::DropClients() {
    const std::vector<TTcpClient*> clients = std::exchange(Clients, {});
    for (TTcpClient* client : clients) {
        client->Gone = true;
        delete client;
    }
}

void TTcpServer::RequestWrites() {
    if (WritesRequested)
        return;
    WritesRequested = true;
    Defer([this] {
        WritesRequested = false;
        // A client dropped on the way stays valid until the next pass; a gone one writes nothing.
        for (TTcpClient* client : ClientsSnapshot())
            if (client->BytesToWrite() > 0 && !client->WaitsForRoom())
                client->WriteQueued();
    });
}

} // namespace Platform

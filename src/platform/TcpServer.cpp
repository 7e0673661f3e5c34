#include "platform/TcpServer.h"

#include "platform/TcpListener.h"

#include <algorithm>
#include <cstring>

namespace Platform {

TTcpServer::TTcpServer() : Listener(std::make_unique<TTcpListener>()) {
    Listener->OnAccepted = [this](int descriptor) { Accept(descriptor); };
}

TTcpServer::~TTcpServer() {
    Close();
}

bool TTcpServer::Listen(std::uint16_t port) {
    Close();
    return Listener->Listen(port);
}

void TTcpServer::Close() {
    Listener->Close();
    DropClients();
}

std::uint16_t TTcpServer::Port() const {
    return Listener->Port();
}

int TTcpServer::AcceptFailures() const {
    return Listener->AcceptFailures();
}

TTcpClient* TTcpServer::Client(int index) const {
    if (index < 0 || index >= ClientCount())
        return nullptr;
    return Clients[static_cast<std::size_t>(index)];
}

void TTcpServer::Defer(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

std::shared_ptr<QByteArray> TTcpServer::Hold(QByteArray bytes) {
    *Held += bytes.size();
    return std::shared_ptr<QByteArray>(new QByteArray(std::move(bytes)), [held = Held](QByteArray* buffer) {
        *held -= buffer->size();
        delete buffer;
    });
}

void TTcpServer::Broadcast(QByteArray bytes, std::int64_t bound) {
    const qsizetype size = bytes.size();
    if (size == 0)
        return;
    std::shared_ptr<QByteArray> buffer;
    qsizetype offset = 0;
    if (size > SmallBroadcast) {
        buffer = Hold(std::move(bytes));
    } else {
        // Only the unfilled end of the shared buffer is written: what clients hold of it, before
        // that, never changes.
        buffer = Tail.lock();
        if (!buffer || TailUsed + size > buffer->size()) {
            buffer = Hold(QByteArray(BroadcastBufferSize, Qt::Uninitialized));
            Tail = buffer;
            TailUsed = 0;
        }
        offset = TailUsed;
        std::memcpy(buffer->data() + offset, bytes.constData(), static_cast<std::size_t>(size));
        TailUsed += size;
    }
    // A client dropped on the way leaves the list at once; the copy keeps the walk intact.
    for (TTcpClient* client : ClientsSnapshot()) {
        if (!client->IsOpen())
            continue;
        client->Append(buffer, offset, offset + size);
        // A socket found full at its last write is written when it has room again. Otherwise
        // what is large leaves at once, so that the bound applies to what the socket refused;
        // small texts are gathered into one write a pass.
        if (!client->WaitsForRoom()) {
            if (client->BytesToWrite() > SmallBroadcast)
                client->WriteQueued();
            else
                RequestWrites();
        }
        if (client->BytesToWrite() > bound)
            client->Abort();
    }
}

bool TTcpServer::SomeClientCaughtUp() const {
    return Clients.empty() || WaitingForRoom < ClientCount();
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
    // Its descriptor is free again for a connection that found none.
    Listener->Resume();
}

void TTcpServer::CaughtUp(TTcpClient* client) {
    if (OnClientCaughtUp)
        OnClientCaughtUp(client);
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

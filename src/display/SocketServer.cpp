#include "display/SocketServer.h"

#include "core/RyString.h"
#include "platform/TcpServer.h"

#include <algorithm>
#include <cstring>

namespace Display {

TSocketServer::TSocketServer() = default;

TSocketServer::~TSocketServer() {
    Close();
}

void TSocketServer::Listen(int port) {
    Close();
    WSocketServer = Ry::TPtr<Platform::TTcpServer>(new Platform::TTcpServer());
    WSocketServer->OnClientConnect = [this](Platform::TTcpClient* client) { OnClientConnect(client); };
    WSocketServer->OnClientDisconnect = [this](Platform::TTcpClient* client) { OnClientDisconnect(client); };
    Listening = port >= 0 && port <= 65535 && WSocketServer->Listen(static_cast<std::uint16_t>(port));
}

std::uint16_t TSocketServer::GetPort() const {
    return WSocketServer.Get() ? WSocketServer->Port() : 0;
}

void TSocketServer::Close() {
    if (WSocketServer.Get()) {
        WSocketServer->Close();
        WSocketServer = Ry::TPtr<Platform::TTcpServer>();
    }
    PartialLines.clear();
    DataPassPending = false;
    Listening = false;
}

bool TSocketServer::IsConnected() {
    if (!WSocketServer.Get())
        return false;
    return WSocketServer->ClientCount() + ConnectDelta > 0;
}

bool TSocketServer::Send(const RyCommunication::TByteList& bytes) {
    if (!Listening)
        return false;
    auto next = bytes.begin();
    while (next != bytes.end()) {
        std::size_t count = 0;
        while (next != bytes.end() && count < sizeof IoBuffer)
            IoBuffer[count++] = *next++;
        Broadcast(IoBuffer, count);
    }
    return true;
}

bool TSocketServer::SendText(const UnicodeString& text) {
    if (!Listening)
        return false;
    const AnsiString bytes = RyString::ToAnsiString(text);
    Broadcast(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
              static_cast<std::size_t>(bytes.size()));
    return true;
}

void TSocketServer::Flush() {
    if (!Listening)
        return;
    for (Platform::TTcpClient* client : WSocketServer->ClientsSnapshot())
        client->Flush();
}

void TSocketServer::Broadcast(const std::uint8_t* bytes, std::size_t count) {
    const auto size = static_cast<std::int64_t>(count);
    const std::int64_t bound = std::max(MaxUnsentBytes, size);
    // A client dropped on the way leaves the list at once; the copy keeps the walk intact.
    for (Platform::TTcpClient* client : WSocketServer->ClientsSnapshot()) {
        if (!client->IsOpen())
            continue;
        if (client->BytesToWrite() + size > bound) {
            client->Abort();
            continue;
        }
        client->Send(bytes, count);
    }
}

void TSocketServer::OnClientConnect(Platform::TTcpClient* client) {
    client->OnDataAvailable = [this](Platform::TTcpClient* sender) { OnDataAvailable(sender); };
    PartialLines.emplace(client, TPartialLine());
    ConnectDelta = 1;
    ConnectionObservable.Notify();
    ConnectDelta = 0;
}

void TSocketServer::OnClientDisconnect(Platform::TTcpClient* client) {
    // A partial line dies with its client instead of prefixing someone else's next line.
    PartialLines.erase(client);
    ConnectDelta = -1;
    ConnectionObservable.Notify();
    ConnectDelta = 0;
}

void TSocketServer::OnDataAvailable(Platform::TTcpClient* client) {
    const auto found = PartialLines.find(client);
    if (found != PartialLines.end()) {
        // The socket announces buffered bytes once: take all of them now.
        for (;;) {
            const std::ptrdiff_t count = client->Receive(IoBuffer, sizeof IoBuffer);
            if (count <= 0)
                break;
            TakeBytes(found->second, IoBuffer, static_cast<std::size_t>(count));
        }
    }
    NotifyData();
}

void TSocketServer::TakeBytes(TPartialLine& line, const std::uint8_t* bytes, std::size_t count) {
    const std::uint8_t* const end = bytes + count;
    while (bytes < end) {
        const auto* feed = static_cast<const std::uint8_t*>(std::memchr(bytes, '\n', end - bytes));
        const std::uint8_t* const stop = feed ? feed : end;
        if (!line.Discarding) {
            if (line.Bytes.size() + (stop - bytes) > MaxLineLength) {
                line.Bytes.clear();
                line.Discarding = true;
            } else {
                line.Bytes.append(reinterpret_cast<const char*>(bytes), stop - bytes);
            }
        }
        if (!feed)
            return;
        if (!line.Discarding) {
            ReceiveQueue.insert(ReceiveQueue.end(), line.Bytes.begin(), line.Bytes.end());
            ReceiveQueue.push_back('\n');
        }
        line.Bytes.clear();
        line.Discarding = false;
        bytes = feed + 1;
    }
}

void TSocketServer::NotifyData() {
    const std::size_t before = ReceiveQueue.size();
    DataObservable.Notify();
    // Observers take a bounded number of lines per pass so that one client's flood cannot hold
    // the event loop; the rest get their turn on the next pass. When nobody takes lines, the
    // bytes simply wait for the next data event.
    if (DataPassPending || ReceiveQueue.empty() || ReceiveQueue.size() >= before || !WSocketServer.Get())
        return;
    DataPassPending = true;
    WSocketServer->Defer([this] {
        DataPassPending = false;
        NotifyData();
    });
}

} // namespace Display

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
    WSocketServer->OnClientCaughtUp = [this](Platform::TTcpClient*) { OnRoom(); };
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
    ClientLines.clear();
    LineOwners.clear();
    OwnedBytes = 0;
    Resumed.clear();
    DataPassPending = false;
    RoomPassPending = false;
    Listening = false;
}

bool TSocketServer::IsConnected() {
    if (!WSocketServer.Get())
        return false;
    return WSocketServer->ClientCount() + ConnectDelta > 0;
}

std::int64_t TSocketServer::GetUnsentBytes() const {
    return WSocketServer.Get() ? WSocketServer->HeldBytes() : 0;
}

bool TSocketServer::ClientsKeepUp() const {
    return !WSocketServer.Get() || WSocketServer->SomeClientCaughtUp();
}

bool TSocketServer::Send(const RyCommunication::TByteList& bytes) {
    if (!Listening)
        return false;
    if (!bytes.empty()) {
        QByteArray copy(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
        std::copy(bytes.begin(), bytes.end(), copy.begin());
        Broadcast(copy);
    }
    return true;
}

bool TSocketServer::SendText(const UnicodeString& text) {
    if (!Listening)
        return false;
    Broadcast(RyString::ToAnsiString(text));
    return true;
}

void TSocketServer::Flush() {
    if (!Listening)
        return;
    for (Platform::TTcpClient* client : WSocketServer->ClientsSnapshot())
        client->Flush();
}

void TSocketServer::Broadcast(const QByteArray& bytes) {
    WSocketServer->Broadcast(bytes, std::max<std::int64_t>(MaxUnsentBytes, bytes.size()));
}

void TSocketServer::OnClientConnect(Platform::TTcpClient* client) {
    client->OnDataAvailable = [this](Platform::TTcpClient* sender) { OnDataAvailable(sender); };
    // A client that ends its sending after its requests (a shell's `nc -N`) still gets their
    // answers: it is closed here once they are written.
    client->SetCloseWhenPeerEnds(false);
    ClientLines.emplace(client, TClientLines());
    ConnectDelta = 1;
    ConnectionObservable.Notify();
    ConnectDelta = 0;
    OnRoom();
}

void TSocketServer::OnClientDisconnect(Platform::TTcpClient* client) {
    // A partial line dies with its client instead of prefixing someone else's next line; its
    // whole lines stay queued for the readers.
    ClientLines.erase(client);
    for (TLineOwner& owner : LineOwners)
        if (owner.Client == client)
            owner.Client = nullptr;
    Resumed.erase(std::remove(Resumed.begin(), Resumed.end(), client), Resumed.end());
    ConnectDelta = -1;
    ConnectionObservable.Notify();
    ConnectDelta = 0;
    OnRoom();
}

void TSocketServer::OnDataAvailable(Platform::TTcpClient* client) {
    const auto found = ClientLines.find(client);
    if (found != ClientLines.end())
        ReadLines(client, found->second);
    NotifyData();
}

void TSocketServer::ReadLines(Platform::TTcpClient* client, TClientLines& lines) {
    if (!lines.Unread.isEmpty()) {
        const std::size_t taken =
            TakeBytes(client, lines, reinterpret_cast<const std::uint8_t*>(lines.Unread.constData()),
                      static_cast<std::size_t>(lines.Unread.size()));
        lines.Unread.remove(0, static_cast<qsizetype>(taken));
    }
    for (int reads = 0; reads < MaxReadsPerPass && lines.Waiting < MaxWaitingLines && lines.Unread.isEmpty();
         ++reads) {
        const std::ptrdiff_t count = client->Receive(IoBuffer, sizeof IoBuffer);
        if (count <= 0)
            break;
        const std::size_t taken = TakeBytes(client, lines, IoBuffer, static_cast<std::size_t>(count));
        lines.Unread = QByteArray(reinterpret_cast<const char*>(IoBuffer) + taken,
                                  count - static_cast<qsizetype>(taken));
    }
    client->PauseReading(lines.Waiting >= MaxWaitingLines);
    CloseWhenAnswered(client, lines);
}

void TSocketServer::CloseWhenAnswered(Platform::TTcpClient* client, const TClientLines& lines) {
    if (client->PeerEnded() && lines.Waiting == 0 && lines.Unread.isEmpty())
        client->CloseWhenWritten();
}

void TSocketServer::OnRoom() {
    LinesArrived = true;
    if (ReceiveQueue.empty() || RoomPassPending || !WSocketServer.Get())
        return;
    // Never inside the pass that made room: the observers may be answering right now.
    RoomPassPending = true;
    WSocketServer->Defer([this] {
        RoomPassPending = false;
        if (!ReceiveQueue.empty())
            NotifyData();
    });
}

// Cuts whole lines into the queue until the client has its bound of them waiting; gives how
// many of the bytes it took.
std::size_t TSocketServer::TakeBytes(Platform::TTcpClient* client, TClientLines& lines,
                                     const std::uint8_t* bytes, std::size_t count) {
    const std::uint8_t* const begin = bytes;
    const std::uint8_t* const end = bytes + count;
    while (bytes < end && lines.Waiting < MaxWaitingLines) {
        const auto* feed = static_cast<const std::uint8_t*>(std::memchr(bytes, '\n', end - bytes));
        const std::uint8_t* const stop = feed ? feed : end;
        if (!lines.Discarding) {
            if (lines.Partial.size() + (stop - bytes) > MaxLineLength) {
                lines.Partial.clear();
                lines.Discarding = true;
            } else {
                lines.Partial.append(reinterpret_cast<const char*>(bytes), stop - bytes);
            }
        }
        if (!feed)
            return count;
        if (!lines.Discarding) {
            ReceiveQueue.insert(ReceiveQueue.end(), lines.Partial.begin(), lines.Partial.end());
            ReceiveQueue.push_back('\n');
            const std::size_t length = static_cast<std::size_t>(lines.Partial.size()) + 1;
            LineOwners.push_back({client, length});
            OwnedBytes += length;
            ++lines.Waiting;
            LinesArrived = true;
        }
        lines.Partial.clear();
        lines.Discarding = false;
        bytes = feed + 1;
    }
    return static_cast<std::size_t>(bytes - begin);
}

// The readers take lines from the front of the queue: each line gone, whole, frees a place
// of its client, which is read again on the next pass.
void TSocketServer::SettleTakenLines() {
    std::size_t taken = OwnedBytes > ReceiveQueue.size() ? OwnedBytes - ReceiveQueue.size() : 0;
    OwnedBytes -= taken;
    while (taken > 0 && !LineOwners.empty()) {
        TLineOwner& owner = LineOwners.front();
        const std::size_t part = std::min(taken, owner.Length);
        owner.Length -= part;
        taken -= part;
        if (owner.Length > 0)
            break;
        const auto found = ClientLines.find(owner.Client);
        if (found != ClientLines.end()) {
            const bool wasFull = found->second.Waiting-- == MaxWaitingLines;
            // A client that ended its sending is looked at again to close it once answered.
            if (wasFull || owner.Client->PeerEnded())
                Resumed.push_back(owner.Client);
        }
        LineOwners.pop_front();
    }
}

void TSocketServer::NotifyData() {
    // Observers are told once a pass and take a bounded number of lines each time, so that
    // neither one client's flood nor a thousand clients' requests arriving together can hold
    // the event loop: the data events that follow in the same pass leave their lines to the
    // next one.
    if (DataPassPending || !WSocketServer.Get())
        return;
    const std::size_t before = ReceiveQueue.size();
    LinesArrived = false;
    DataObservable.Notify();
    SettleTakenLines();
    const bool taken = ReceiveQueue.size() < before;
    DataPassPending = true;
    WSocketServer->Defer([this, taken] {
        DataPassPending = false;
        for (Platform::TTcpClient* client : std::exchange(Resumed, {})) {
            const auto found = ClientLines.find(client);
            if (found != ClientLines.end())
                ReadLines(client, found->second);
        }
        // When nobody takes lines, they simply wait for the next data event.
        if (!ReceiveQueue.empty() && (taken || LinesArrived))
            NotifyData();
    });
}

} // namespace Display

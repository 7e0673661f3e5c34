/*
 * Drives one accepted, non-blocking socket for the server. A read notifier reports incoming bytes,
 * which the owner drains through Receive. Sends queue ranges of shared buffers, which WriteQueued
 * hands to sendmsg in batches. When a socket takes only part of a batch, the write notifier is
 * switched on and counted in the server's WaitingForRoom, and the rest leaves when it fires. End
 * marks the client finished and asks the server through Defer to remove it on a later pass, while
 * Abort and the destructor close the descriptor at once through CloseSocket.
 */
#include "platform/TcpClient.h"

#include "platform/NonBlocking.h"
#include "platform/TcpServer.h"

#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Platform {

namespace {

// Buffers handed to the system in one call at most.
constexpr std::size_t MaxPartsPerWrite = 16;

} // namespace

TTcpClient::TTcpClient(int descriptor, TTcpServer* server)
    : Descriptor(descriptor), Server(server),
      ReadNotifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, this)),
      WriteNotifier(new QSocketNotifier(descriptor, QSocketNotifier::Write, this)) {
    // Off at first: a writable socket would wake the loop on every pass with nothing queued.
    // WaitForRoom switches it on only while bytes wait.
    WriteNotifier->setEnabled(false);
    connect(ReadNotifier, &QSocketNotifier::activated, this, [this] { DataAvailable(); });
    connect(WriteNotifier, &QSocketNotifier::activated, this, [this] { WriteQueued(); });
}

TTcpClient::~TTcpClient() {
    CloseSocket();
}

std::ptrdiff_t TTcpClient::Receive(std::uint8_t* buffer, std::size_t size) {
    if (!IsOpen() || FPeerEnded || size == 0)
        return 0;
    for (;;) {
        const ssize_t n = ::recv(Descriptor, buffer, size, MSG_DONTWAIT);
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        // Any other error ends the connection, and the caller sees 0 as when nothing waits.
        if (n < 0) {
            End();
            return 0;
        }
        // A peer that only shut down its sending still reads what it asked for.
        FPeerEnded = true;
        // At end of stream the socket reads as ready on every pass, so the notifier is switched
        // off for good.
        ReadNotifier->setEnabled(false);
        if (CloseWhenPeerEnds)
            CloseWhenWritten();
        return 0;
    }
}

void TTcpClient::PauseReading(bool paused) {
    ReadNotifier->setEnabled(!paused && IsOpen() && !FPeerEnded);
}

bool TTcpClient::Send(const std::uint8_t* bytes, std::size_t size) {
    return Send(std::make_shared<const QByteArray>(reinterpret_cast<const char*>(bytes),
                                                   static_cast<qsizetype>(size)));
}

bool TTcpClient::SendStr(const AnsiString& bytes) {
    return Send(std::make_shared<const QByteArray>(bytes));
}

bool TTcpClient::Send(TSharedBytes bytes) {
    if (!IsOpen())
        return false;
    if (bytes->isEmpty())
        return true;
    const qsizetype size = bytes->size();
    Append(bytes, 0, size);
    // A client already waiting for room in its socket is written when the room comes.
    if (!WaitsForRoom())
        Server->RequestWrites();
    return true;
}

// Example: if the last entry covers bytes 0 to 100 of buffer B, appending B from 100 to 150 widens
// it to 0 to 150 rather than adding an entry. Queued grows by 50 either way.
void TTcpClient::Append(const TSharedBytes& bytes, qsizetype offset, qsizetype end) {
    Queued += end - offset;
    if (!Queue.empty() && Queue.back().Bytes == bytes && Queue.back().End == offset)
        Queue.back().End = end;
    else
        Queue.push_back({bytes, offset, end});
}

void TTcpClient::Flush() {
    WriteQueued();
}

bool TTcpClient::IsOpen() const {
    return !Gone && !Ended && Descriptor >= 0;
}

void TTcpClient::Abort() {
    if (Gone)
        return;
    CloseSocket();
    Server->Remove(this);
}

void TTcpClient::CloseWhenWritten() {
    // Closing stays set so that WriteQueued ends the client once the queue has drained.
    Closing = true;
    if (Queue.empty())
        End();
}

void TTcpClient::DataAvailable() {
    if (OnDataAvailable) {
        OnDataAvailable(this);
        return;
    }
    // Nobody reads this client: its bytes are dropped, so that its departure is still seen.
    std::uint8_t sink[4096];
    Receive(sink, sizeof sink);
}

void TTcpClient::WriteQueued() {
    // Whether the socket was full before this write, so that CaughtUp is reported only on the
    // change from waiting to not waiting.
    const bool waited = WaitsForRoom();
    while (IsOpen() && !Queue.empty()) {
        iovec parts[MaxPartsPerWrite];
        std::size_t count = 0;
        std::size_t offered = 0;
        // At most MaxPartsPerWrite ranges go into one sendmsg. The outer loop repeats while the
        // socket takes everything offered.
        for (auto pending = Queue.begin(); pending != Queue.end() && count < MaxPartsPerWrite;
             ++pending, ++count) {
            parts[count].iov_base = const_cast<char*>(pending->Bytes->constData() + pending->Offset);
            parts[count].iov_len = static_cast<std::size_t>(pending->End - pending->Offset);
            offered += parts[count].iov_len;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        const std::ptrdiff_t written =
            WithoutWaiting([&] { return ::sendmsg(Descriptor, &message, MSG_DONTWAIT | MSG_NOSIGNAL); });
        if (written < 0) {
            End();
            return;
        }
        Queued -= written;
        // Example: for ranges of 100 and 50 bytes with 120 written, the first is popped (20 left),
        // then the second's Offset advances by 20, leaving 30 to write.
        for (auto left = static_cast<qsizetype>(written); left > 0;) {
            TPending& front = Queue.front();
            const qsizetype rest = front.End - front.Offset;
            if (left < rest) {
                front.Offset += left;
                break;
            }
            left -= rest;
            Queue.pop_front();
        }
        // A short write means the socket is full, so the rest waits for the write notifier.
        if (static_cast<std::size_t>(written) < offered)
            break;
    }
    WaitForRoom(IsOpen() && !Queue.empty());
    if (!IsOpen())
        return;
    if (Closing && Queue.empty())
        End();
    else if (waited && !WaitsForRoom())
        Server->CaughtUp(this);
}

void TTcpClient::WaitForRoom(bool wait) {
    if (wait == WriteNotifier->isEnabled())
        return;
    WriteNotifier->setEnabled(wait);
    // Returns early above when nothing changes, so the server's counter holds each waiting client
    // exactly once.
    Server->WaitingForRoom += wait ? 1 : -1;
}

bool TTcpClient::WaitsForRoom() const {
    return WriteNotifier->isEnabled();
}

void TTcpClient::End() {
    if (!IsOpen())
        return;
    Ended = true;
    ReadNotifier->setEnabled(false);
    WaitForRoom(false);
    Queue.clear();
    Queued = 0;
    // The QPointer makes the deferred call do nothing if the client was deleted in the meantime,
    // for instance by the server dropping its clients.
    Server->Defer([client = QPointer<TTcpClient>(this)] {
        if (client)
            client->Server->Remove(client);
    });
}

void TTcpClient::CloseSocket() {
    ReadNotifier->setEnabled(false);
    WaitForRoom(false);
    Queue.clear();
    Queued = 0;
    if (Descriptor >= 0)
        ::close(Descriptor);
    // With the descriptor at -1, IsOpen is false from here on, even though Ended and Gone are left
    // as they were.
    Descriptor = -1;
}

} // namespace Platform

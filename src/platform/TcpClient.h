#pragma once

#include "platform/UnicodeString.h"

#include <QByteArray>
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace Platform {

class TTcpServer;

// Bytes handed to many clients at once: one immutable copy, which each client holds until it
// has written its share of it.
using TSharedBytes = std::shared_ptr<const QByteArray>;

// One connection accepted by a TTcpServer, which owns it and deletes it once it went away.
// Sending never blocks: what the socket does not take at once waits in the buffers it was
// given, shared and not copied, and leaves on later passes of the event loop as the socket
// takes it.
class TTcpClient : public QObject {
public:
    TTcpClient(const TTcpClient&) = delete;
    TTcpClient& operator=(const TTcpClient&) = delete;
    ~TTcpClient() override;

    // Up to size received bytes, never waiting; 0 when none are waiting or the peer has
    // ended its sending (see PeerEnded) or the connection is gone.
    std::ptrdiff_t Receive(std::uint8_t* buffer, std::size_t size);
    // While paused the client is not read and OnDataAvailable is not told: what it sends stays
    // in the kernel, whose full buffer then holds the sender back.
    void PauseReading(bool paused);
    // False when the connection is gone; what it takes is queued whole. These two queue a copy
    // of the bytes of their own.
    bool Send(const std::uint8_t* bytes, std::size_t size);
    bool SendStr(const AnsiString& bytes);
    // Queues the shared bytes themselves.
    bool Send(TSharedBytes bytes);
    // Hands the queued bytes to the system now, as far as it takes them.
    void Flush();
    // Bytes queued and not yet taken by the system.
    std::int64_t BytesToWrite() const { return Queued; }
    bool IsOpen() const;
    // Drops the connection at once, discarding what is queued; the server then reports the
    // client gone.
    void Abort();

    // The peer has shut down its sending side: nothing more will arrive, but it may still be
    // reading what it is sent.
    bool PeerEnded() const { return FPeerEnded; }
    // By default a client whose peer ended its sending closes once what is queued has left.
    // An owner that still owes the peer answers to what it sent turns that off and calls
    // CloseWhenWritten itself.
    void SetCloseWhenPeerEnds(bool close) { CloseWhenPeerEnds = close; }
    // Closes the connection once every queued byte has left (at once when none waits); the
    // server then reports the client gone.
    void CloseWhenWritten();

    // Bytes wait to be read. Told again on every pass while bytes wait and reading is not
    // paused: a handler reads until Receive gives 0, or pauses.
    std::function<void(TTcpClient*)> OnDataAvailable;

private:
    friend class TTcpServer;
    TTcpClient(int descriptor, TTcpServer* server);

    // The part of a queued buffer still to be written: Offset up to End.
    struct TPending {
        TSharedBytes Bytes;
        qsizetype Offset = 0;
        qsizetype End = 0;
    };

    void DataAvailable();
    // Queues bytes from Offset to End of a buffer shared by every client; a range that
    // continues the last one queued just lengthens it.
    void Append(const TSharedBytes& bytes, qsizetype offset, qsizetype end);
    // Whether the client waits for its socket to take more; the server counts such clients.
    void WaitForRoom(bool wait);
    // Writes what the socket takes now; the rest waits until the socket can take more.
    void WriteQueued();
    // The socket was full at the last write: the client writes again when it has room.
    bool WaitsForRoom() const;
    // The peer closed or the connection failed: nothing more is read or written, and the
    // server is told on a later pass, never inside the caller's own walk.
    void End();
    // Closes the descriptor and drops what is queued. The notifiers are only switched off:
    // one of them may be telling about this very client while this runs.
    void CloseSocket();

    int Descriptor;
    TTcpServer* Server;
    QSocketNotifier* ReadNotifier;
    QSocketNotifier* WriteNotifier;
    std::deque<TPending> Queue;
    std::int64_t Queued = 0;
    bool Ended = false;
    bool FPeerEnded = false;
    bool CloseWhenPeerEnds = true;
    // Asked to close once its queue is written.
    bool Closing = false;
    // Reported gone: nothing more is sent, and the server deletes it at the next pass.
    bool Gone = false;
};

} // namespace Platform

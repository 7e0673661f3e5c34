#pragma once

#include "platform/UnicodeString.h"

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <functional>

class QTcpSocket;

namespace Platform {

class TTcpServer;

// One connection accepted by a TTcpServer, which owns it and deletes it once it went away.
// Sending never blocks: what the network does not take at once waits in the socket's own
// buffer (BytesToWrite) and leaves from the event loop.
class TTcpClient : public QObject {
public:
    TTcpClient(const TTcpClient&) = delete;
    TTcpClient& operator=(const TTcpClient&) = delete;
    ~TTcpClient() override;

    // Up to size received bytes, never waiting; 0 when none are waiting. Qt tells about bytes
    // once: a reader takes them until this gives 0.
    std::ptrdiff_t Receive(std::uint8_t* buffer, std::size_t size);
    // False when the connection is gone; what it takes is queued whole.
    bool Send(const std::uint8_t* bytes, std::size_t size);
    bool SendStr(const AnsiString& bytes);
    // Hands the queued bytes to the system now, as far as it takes them.
    void Flush();
    // Bytes queued and not yet taken by the system.
    std::int64_t BytesToWrite() const;
    bool IsOpen() const;
    // Drops the connection at once, discarding what is queued; the server then reports the
    // client gone.
    void Abort();

    // Bytes arrived (the handler reads them with Receive).
    std::function<void(TTcpClient*)> OnDataAvailable;

private:
    friend class TTcpServer;
    TTcpClient(QTcpSocket* socket, TTcpServer* server);

    QTcpSocket* Socket;
    TTcpServer* Server;
    // Reported gone: nothing more is sent, and the server deletes it at the next pass.
    bool Gone = false;
};

} // namespace Platform

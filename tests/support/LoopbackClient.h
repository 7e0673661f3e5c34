#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// Runs the event loop until the condition holds; false when it still does not after a
// generous limit, so that a broken server fails the test instead of hanging it. Nothing is
// asserted about how long it took.
inline bool WaitUntil(const std::function<bool()>& condition, int limitMs = 20000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A TCP client on loopback over a plain non-blocking socket, so that it runs beside a server
// on the same thread's event loop: nothing it does ever waits.
class TLoopbackClient {
public:
    // A receive buffer size other than 0 is set before connecting: a small one makes the
    // server hold what the client does not read, instead of the kernel. So does a segment
    // size other than 0, the network's 1460 bytes for one: with loopback's own 64 KB segments
    // the server's send buffer for the connection grows to megabytes at once.
    explicit TLoopbackClient(std::uint16_t port, int receiveBuffer = 0, int segmentSize = 0) {
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (Fd < 0)
            return;
        if (receiveBuffer > 0)
            ::setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (segmentSize > 0)
            ::setsockopt(Fd, IPPROTO_TCP, TCP_MAXSEG, &segmentSize, sizeof segmentSize);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // On loopback the kernel completes the handshake at once or shortly after.
        if (::connect(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
            Close();
    }
    ~TLoopbackClient() { Close(); }
    TLoopbackClient(const TLoopbackClient&) = delete;
    TLoopbackClient& operator=(const TLoopbackClient&) = delete;

    bool IsOpen() const { return Fd >= 0; }

    // The whole text, however many calls the socket needs (it takes small texts at once).
    bool Send(const std::string& bytes) {
        std::size_t sent = 0;
        while (Fd >= 0 && sent < bytes.size()) {
            const ssize_t n = ::send(Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else if (n < 0 && (errno == EAGAIN || errno == EINPROGRESS || errno == ENOTCONN))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            else
                return false;
        }
        return Fd >= 0;
    }

    // Appends whatever waits to Received; notes when the server closed the connection.
    void Pump() {
        char buffer[65536];
        while (Fd >= 0) {
            const ssize_t n = ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                Received.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ENOTCONN))
                Closed = true;
            return;
        }
    }

    // Pumps and takes the first whole line (without its line feed) out of Received.
    bool TakeLine(std::string& line) {
        Pump();
        const std::size_t feed = Received.find('\n');
        if (feed == std::string::npos)
            return false;
        line = Received.substr(0, feed);
        Received.erase(0, feed + 1);
        return true;
    }

    void Close() {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }

    int Fd = -1;
    std::string Received;
    // The server closed or dropped the connection.
    bool Closed = false;
};

/*
 * Wraps recv, send and close on a stream-socket descriptor so that neither transfer ever waits.
 */
#include "platform/StreamSocket.h"

#include "platform/NonBlocking.h"

#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

std::ptrdiff_t ReceiveStream(int socket, std::uint8_t* buffer, std::size_t size) {
    return WithoutWaiting([&] { return ::recv(socket, buffer, size, MSG_DONTWAIT); });
}

std::ptrdiff_t SendStream(int socket, const std::uint8_t* bytes, std::size_t size) {
    // MSG_NOSIGNAL makes a vanished peer an error return rather than SIGPIPE.
    return WithoutWaiting([&] { return ::send(socket, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL); });
}

void CloseStream(int socket) {
    // A negative descriptor means no socket and is ignored.
    if (socket >= 0)
        ::close(socket);
}

} // namespace Platform

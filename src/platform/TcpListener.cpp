#include "platform/TcpListener.h"

#include "platform/Timer.h"

#include <QSocketNotifier>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace Platform {

namespace {

// Connections the kernel completes for us while we have not accepted them yet.
constexpr int Backlog = 50;

} // namespace

TTcpListener::TTcpListener() : Retry(std::make_unique<TTimer>()) {
    Retry->SetEnabled(false);
    Retry->SetInterval(AcceptRetryDelay);
    Retry->SetOnTimer([this](QObject*) { Resume(); });
}

TTcpListener::~TTcpListener() {
    Close();
}

bool TTcpListener::Listen(std::uint16_t port) {
    Close();
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    // A restarted program takes its port back while the last run's connections linger.
    const int reuse = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket, Backlog) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(socket);
        return false;
    }
    Descriptor = socket;
    FPort = ntohs(address.sin_port);
    Notifier = new QSocketNotifier(Descriptor, QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, [this] { AcceptWaiting(); });
    return true;
}

void TTcpListener::Close() {
    Retry->SetEnabled(false);
    // The owner may close from inside the notice of an accepted connection.
    if (Notifier) {
        Notifier->setEnabled(false);
        std::exchange(Notifier, nullptr)->deleteLater();
    }
    if (Descriptor >= 0)
        ::close(Descriptor);
    Descriptor = -1;
    FPort = 0;
}

void TTcpListener::Resume() {
    Retry->SetEnabled(false);
    // A connection still queued wakes the event loop at once; it is taken there, never in
    // the middle of whatever freed the descriptor.
    if (Notifier)
        Notifier->setEnabled(true);
}

void TTcpListener::AcceptWaiting() {
    while (Descriptor >= 0 && Notifier->isEnabled()) {
        const int accepted = ::accept4(Descriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0) {
            if (OnAccepted)
                OnAccepted(accepted);
            else
                ::close(accepted);
            continue;
        }
        switch (errno) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return;
        case EINTR:
        // A connection that failed before it was taken; the next one may be fine.
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
            continue;
        default:
            // No descriptor or no memory left (EMFILE, ENFILE, ENOBUFS, ENOMEM): the kernel
            // keeps the connection queued and would wake us for it on every pass.
            ++FAcceptFailures;
            Pause();
            return;
        }
    }
}

void TTcpListener::Pause() {
    Notifier->setEnabled(false);
    Retry->SetEnabled(true);
}

} // namespace Platform

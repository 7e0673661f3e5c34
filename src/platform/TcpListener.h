#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;
class TTimer;

namespace Platform {

// A listening TCP socket on every local IPv4 address that hands each accepted connection to
// its owner as a bare, non-blocking descriptor. When the process or the system runs out of
// descriptors, accepting pauses: the connection waits in the kernel's queue until a
// descriptor may have come free (Resume, or a short while later), instead of the event loop
// being woken for it again and again.
class TTcpListener : public QObject {
public:
    TTcpListener();
    TTcpListener(const TTcpListener&) = delete;
    TTcpListener& operator=(const TTcpListener&) = delete;
    ~TTcpListener() override;

    // False when the port cannot be taken (already in use, no permission). Port 0 takes any
    // free port (see Port).
    bool Listen(std::uint16_t port);
    void Close();
    // The port listened on, 0 when not listening.
    std::uint16_t Port() const { return FPort; }

    // A descriptor may have come free (a client left): accepting starts again at once.
    void Resume();
    // Accepts that failed for want of a descriptor or of memory so far; only tests look at it.
    int AcceptFailures() const { return FAcceptFailures; }

    // Called with each accepted connection's descriptor, which the owner then owns.
    std::function<void(int descriptor)> OnAccepted;

    // Milliseconds accepting stays paused after such a failure when no client leaves before.
    static constexpr int AcceptRetryDelay = 50;

private:
    void AcceptWaiting();
    void Pause();

    int Descriptor = -1;
    std::uint16_t FPort = 0;
    QSocketNotifier* Notifier = nullptr;
    std::unique_ptr<TTimer> Retry;
    int FAcceptFailures = 0;
};

} // namespace Platform

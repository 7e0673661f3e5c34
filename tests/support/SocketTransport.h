#pragma once

#include "communication/Communication.h"

#include <cerrno>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// A transport over one end of a socketpair, for protocol tests that must not depend on the
// kernel's pty timing: what the other end wrote is readable the moment its write returns.
// BeforePoll lets a test wait for its device to have answered before each read.
class TSocketTransport : public RyCommunication::TCommunication {
public:
    explicit TSocketTransport(int fd) : Fd(fd) {}
    ~TSocketTransport() override { Close(); }

    void Poll() override {
        if (BeforePoll)
            BeforePoll();
        if (Fd < 0)
            return;
        std::uint8_t buffer[512];
        for (;;) {
            const ssize_t n = ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                return; // nothing waiting, or the device is gone: reads stay quiet
            ReceiveQueue.insert(ReceiveQueue.end(), buffer, buffer + n);
        }
    }
    void Close() override {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }
    bool IsConnected() override { return Fd >= 0; }
    bool Send(const RyCommunication::TByteList& bytes) override {
        if (Fd < 0)
            return false;
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(Fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        ++Sends;
        return true;
    }
    bool SendText(const UnicodeString& text) override {
        const QByteArray bytes = text.toUtf8();
        return Send(RyCommunication::TByteList(bytes.begin(), bytes.end()));
    }
    void Flush() override {}

    int Fd;
    int Sends = 0; // sends the other end took whole
    std::function<void()> BeforePoll;
};

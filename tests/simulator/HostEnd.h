#pragma once

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// A plain host for the simulated logger: it writes command frames and reads raw bytes on the
// other side of a pty or a socketpair.

using TBytes = std::vector<std::uint8_t>;

inline TBytes Frame(TBytes command) {
    command.resize(257, 0x00);
    std::uint8_t x = 0;
    for (std::uint8_t b : command)
        x ^= b;
    command.push_back(x);
    return command;
}

inline std::uint8_t Xor(TBytes::const_iterator from, TBytes::const_iterator to) {
    std::uint8_t x = 0;
    for (; from != to; ++from)
        x ^= *from;
    return x;
}

// The host's end of the link: raw bytes with real-time bounds.
class THostEnd {
public:
    explicit THostEnd(int fd) : Fd(fd) {}
    static THostEnd OpenPort(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        return THostEnd(fd);
    }
    THostEnd(THostEnd&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
    THostEnd& operator=(THostEnd&& other) noexcept {
        Close();
        Fd = std::exchange(other.Fd, -1);
        return *this;
    }
    ~THostEnd() { Close(); }
    void Close() {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }
    void Send(const TBytes& bytes) const {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::write(Fd, bytes.data() + sent, bytes.size() - sent);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Reads until `count` bytes came or nothing more came for `quiet`.
    TBytes Read(std::size_t count, std::chrono::milliseconds quiet = std::chrono::milliseconds(300)) const {
        TBytes got;
        std::uint8_t buffer[4096];
        while (got.size() < count) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0)
                break;
            const ssize_t n = ::read(Fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    int Fd;
};

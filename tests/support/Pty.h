#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

// A pseudo-terminal standing in for a serial line: the code under test opens SlavePath like a
// port, the test plays the device on the master. The test keeps a descriptor of its own on
// the slave (opened first, so an exclusive opener does not shut it out) to see what reached
// the line's input queue, and so that the line outlives the transport's close. The kernel
// moves bytes between the two sides asynchronously, so the waits below are for bytes on the
// line, bounded by a limit that a passing test never reaches.
class TPty {
public:
    using TBytes = std::vector<std::uint8_t>;

    TPty() {
        Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (Master >= 0 && ::grantpt(Master) == 0 && ::unlockpt(Master) == 0) {
            char name[128] = {};
            if (::ptsname_r(Master, name, sizeof name) == 0)
                SlavePath = name;
        }
        if (!SlavePath.empty())
            Keeper = ::open(SlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    ~TPty() {
        CloseMaster();
        if (Keeper >= 0)
            ::close(Keeper);
    }
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    bool IsOpen() const { return Master >= 0 && Keeper >= 0; }

    // The device goes away.
    void CloseMaster() {
        if (Master >= 0)
            ::close(Master);
        Master = -1;
    }

    // The device sends; returns once the bytes wait in the line's input queue.
    void Send(const TBytes& bytes) {
        const int before = InputQueued();
        std::size_t done = 0;
        const auto until = Deadline();
        while (done < bytes.size() && Clock::now() < until) {
            const ssize_t n = ::write(Master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else
                Wait(POLLOUT);
        }
        while (InputQueued() < before + static_cast<int>(bytes.size()) && Clock::now() < until)
            ::poll(nullptr, 0, 1);
    }

    // Bytes waiting in the line's input queue: what the transport has not read yet.
    int InputQueued() const {
        int n = 0;
        ::ioctl(Keeper, FIONREAD, &n);
        return n;
    }

    // What the transport sent, once count bytes have come (fewer when the limit passed).
    TBytes Receive(std::size_t count) {
        TBytes bytes;
        const auto until = Deadline();
        while (bytes.size() < count && Clock::now() < until)
            if (!ReadSome(bytes))
                Wait(POLLIN);
        return bytes;
    }

    // What the transport sent and has already reached the master.
    TBytes ReceiveNow() {
        TBytes bytes;
        while (ReadSome(bytes)) {
        }
        return bytes;
    }

    int Master = -1;
    int Keeper = -1;
    std::string SlavePath;

private:
    using Clock = std::chrono::steady_clock;

    static Clock::time_point Deadline() { return Clock::now() + std::chrono::seconds(5); }

    bool ReadSome(TBytes& bytes) {
        std::uint8_t chunk[512];
        const ssize_t n = ::read(Master, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        bytes.insert(bytes.end(), chunk, chunk + n);
        return true;
    }

    void Wait(short events) {
        pollfd entry{Master, events, 0};
        ::poll(&entry, 1, 100);
    }
};

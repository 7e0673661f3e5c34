/*
 * Plays a logger at the far end of a byte link. A serving thread polls the fd, Feed gathers bytes
 * into 258-byte frames and drops a partial one after a 200 ms pause, and HandleFrame checks each
 * frame's XOR byte, logs it, builds the reply with Answer, bends that reply by any set failure and
 * hands it to Write, which paces it by baud and bursts. FMutex guards what the test thread shares
 * with the serving thread (code, failure, held reply, frame log, hang-up flag), and FChanged wakes
 * its waiters. FWriteMutex keeps writes from HandleFrame, ReleaseHeld and Inject from
 * interleaving, and keeps the fd from closing under them. StartPty or StartFd must run before
 * anything is served; Stop joins the thread before closing the link.
 */
#include "Simulator.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace LoggerSim {

namespace {

// A command byte, 256 bytes of address, count or code, then an XOR byte over the 257 before it.
constexpr std::size_t FrameSize = 258;
// A pause this long inside a frame means the host gave up on it: the logger starts over with
// the next byte instead of staying out of step for good.
constexpr auto FrameGap = std::chrono::milliseconds(200);

// XOR of all bytes; 0 for none. A frame is good when its last byte equals this over the 257 before
// it, and each reply block ends with this over its own bytes.
std::uint8_t Xor(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < count; ++i)
        x ^= bytes[i];
    return x;
}

// A deadline already past returns at once.
void SleepFor(std::chrono::steady_clock::duration d) {
    if (d > std::chrono::steady_clock::duration::zero())
        std::this_thread::sleep_for(d);
}

// The bytes of `count` bytes at `baud` baud, 10 bits a byte.
std::chrono::microseconds LineTime(std::size_t count, int baud) {
    // Integer microseconds, truncated; the caller must pass a baud above 0. Example: 258 bytes at
    // 9600 baud give 2,580,000,000 / 9600 = 268,750 us.
    return std::chrono::microseconds(static_cast<std::int64_t>(count) * 10'000'000 / baud);
}

} // namespace

TSimulator::TSimulator(TLoggerImage image) : FImage(std::move(image)) {}

TSimulator::~TSimulator() {
    Stop();
}

std::string TSimulator::StartPty() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        throw std::runtime_error("posix_openpt failed");
    char name[PATH_MAX];
    // grantpt and unlockpt make the slave side openable, and ptsname_r names it; on any failure
    // the master is closed before throwing, so no fd leaks.
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        throw std::runtime_error("pty set-up failed");
    }
    FPtyPath = name;
    // StartFd takes the master over from here, and Stop closes it.
    StartFd(master);
    return FPtyPath;
}

void TSimulator::StartFd(int fd) {
    // Stop joins any running thread and closes the previous fd before the new one is taken.
    Stop();
    // Non-blocking, so a read after poll and a send in Write give EAGAIN instead of hanging the
    // thread that Stop must join.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    FFd = fd;
    FStop = false;
    FVanished = false;
    // A partial frame left by an earlier link must not run into the first frame of this one.
    FFrame.clear();
    // Started last, so the thread sees every field set above.
    FThread = std::thread([this] { Serve(); });
}

void TSimulator::Stop() {
    // Set before the join: Serve checks it at least every 10 ms and Write checks it between
    // chunks, so a long paced reply does not hold Stop up. A second Stop finds no joinable thread
    // and fd -1.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    CloseLink();
}

void TSimulator::CloseLink() {
    // The same lock as Write, so the fd is never closed while a write is using it.
    std::lock_guard<std::mutex> lock(FWriteMutex);
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

void TSimulator::SetPersonalCode(const std::string& code) {
    // Six characters, blank-padded: what the host sends in UTF-8.
    std::string padded;
    int characters = 0;
    for (char c : code) {
        // A byte counts as a new character unless it is a UTF-8 continuation byte (10xxxxxx).
        const bool lead = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        // Stopping only at a seventh lead byte keeps the continuation bytes of the sixth
        // character. Example: "Zoë" is 4 bytes and 3 characters, so it gets 3 blanks and becomes 7
        // bytes.
        if (lead && characters == 6)
            break;
        characters += lead;
        padded += c;
    }
    // Never negative: characters stops at 6.
    padded.append(static_cast<std::size_t>(6 - characters), ' ');
    std::lock_guard<std::mutex> lock(FMutex);
    FCode = padded;
}

void TSimulator::SetBaud(int baud) {
    // Atomic and unlocked: Write reads it once at its start, so a change hits the next write, not
    // one under way.
    FBaud = baud;
}

void TSimulator::SetBursts(std::size_t bytes, int gapMs) {
    FBurstGapMs = gapMs;
    FBurstBytes = bytes;
}

void TSimulator::SetFailure(const TFailure& failure) {
    std::lock_guard<std::mutex> lock(FMutex);
    FFailure = failure;
}

void TSimulator::ReleaseHeld() {
    std::vector<std::uint8_t> held;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Swapping under the lock sends a held reply once; writing outside it keeps frame logging
        // free while the reply goes out at its pace. Nothing held writes nothing.
        held.swap(FHeld);
    }
    Write(held);
}

void TSimulator::Inject(const std::vector<std::uint8_t>& bytes) {
    // Goes out past the frame log and any failure.
    Write(bytes);
}

std::vector<TFrameLog> TSimulator::Frames() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FFrames;
}

bool TSimulator::WaitFrames(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> lock(FMutex);
    // The predicate guards against spurious wakeups, and the result is its value when the wait
    // ends; HandleFrame notifies after each logged frame.
    return FChanged.wait_for(lock, bound, [&] { return FFrames.size() >= count; });
}

bool TSimulator::WaitHangUp(std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> lock(FMutex);
    return FChanged.wait_for(lock, bound, [&] { return FHungUp; });
}

// FBusy has no condition variable, so this polls it every millisecond. It stays true from a
// frame's last byte until its reply is written, so a frame still arriving does not count.
bool TSimulator::WaitIdle(std::chrono::milliseconds bound) const {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (FBusy) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<std::uint8_t> TSimulator::Answer(const std::vector<std::uint8_t>& frame) const {
    std::vector<std::uint8_t> reply;
    if (frame.size() != FrameSize)
        return reply;
    // Little-endian 24-bit address from bytes 1 to 3.
    const std::uint32_t address = frame[1] | frame[2] << 8 | frame[3] << 16;
    auto closeBlock = [&reply](std::size_t from) {
        reply.push_back(Xor(reply.data() + from, reply.size() - from));
    };
    switch (frame[0]) {
    case 0x2B: {
        // Table read: block number little-endian in bytes 1 and 2, first entry in byte 3, entry
        // count in byte 4. A count of 0 gives a reply of only the XOR byte, 0.
        const int block = frame[1] | frame[2] << 8;
        for (int i = 0; i < frame[4]; ++i)
            reply.push_back(FImage.Table(block, frame[3] + i));
        closeBlock(0);
        break;
    }
    case 0x14: {
        // A count byte of 0 reads 256 bytes. Example: count 16 gives 16 flash bytes and their XOR,
        // 17 in all.
        const std::uint32_t size = frame[4] ? frame[4] : 256;
        for (std::uint32_t i = 0; i < size; ++i)
            reply.push_back(FImage.Flash(address + i));
        closeBlock(0);
        break;
    }
    case 0x17: {
        // Each block is 256 consecutive flash bytes closed by its own XOR. A count of 0 is 256
        // blocks, 65,792 bytes, hence the reserve.
        const std::uint32_t blocks = frame[4] ? frame[4] : 256;
        reply.reserve(blocks * 257);
        for (std::uint32_t b = 0; b < blocks; ++b) {
            const std::size_t from = reply.size();
            for (std::uint32_t i = 0; i < 256; ++i)
                reply.push_back(FImage.Flash(address + b * 256 + i));
            closeBlock(from);
        }
        break;
    }
    case 0x2D: {
        std::string code;
        {
            // Read under the lock, since SetPersonalCode may run on the test thread at any time.
            std::lock_guard<std::mutex> lock(FMutex);
            code = FCode;
        }
        bool accepted = true;
        for (std::size_t i = 1; i < 257; ++i) {
            // Bytes 1 to 256 must be the padded code followed by zeros. The answer is one byte,
            // 0xFF or 0x00, with no XOR byte.
            const std::uint8_t want = i - 1 < code.size() ? static_cast<std::uint8_t>(code[i - 1]) : 0;
            accepted = accepted && frame[i] == want;
        }
        reply.push_back(accepted ? 0xFF : 0x00);
        break;
    }
    default:
        // An unknown command gets an empty reply, so HandleFrame logs it as unanswered.
        break;
    }
    return reply;
}

void TSimulator::Serve() {
    std::uint8_t buffer[4096];
    while (!FStop && !FVanished) {
        pollfd p{FFd, POLLIN, 0};
        ::poll(&p, 1, 10);
        if (FStop)
            break;
        // POLLHUP and POLLERR also land here, so a failing read is seen.
        if (p.revents != 0) {
            const ssize_t n = ::read(FFd, buffer, sizeof buffer);
            if (n > 0) {
                Feed(buffer, static_cast<std::size_t>(n));
            } else if (n == 0) {
                break; // the host's end of the socket is closed
            } else if (errno != EAGAIN && errno != EINTR) {
                // A pty whose port the host has closed: wait for it to open the port again.
                FFrame.clear();
                {
                    std::lock_guard<std::mutex> lock(FMutex);
                    // Never cleared in the code shown, so WaitHangUp returns at once after a first
                    // hang-up.
                    FHungUp = true;
                }
                FChanged.notify_all();
                // Keeps the loop from spinning while each read of the closed port fails.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        // Feed checks the gap only when bytes arrive; this clears a stale partial frame even if
        // none ever do.
        if (!FFrame.empty() && std::chrono::steady_clock::now() - FLastByte > FrameGap)
            FFrame.clear();
    }
}

void TSimulator::Feed(const std::uint8_t* bytes, std::size_t count) {
    const auto now = std::chrono::steady_clock::now();
    // The whole read is stamped with one time, so the gap is judged per read, not per byte.
    if (!FFrame.empty() && now - FLastByte > FrameGap)
        FFrame.clear();
    FLastByte = now;
    for (std::size_t i = 0; i < count && !FVanished; ++i) {
        // HandleFrame paces its reply from this first byte.
        if (FFrame.empty())
            FFrameBegan = now;
        FFrame.push_back(bytes[i]);
        // Bytes after a full frame in the same read start the next frame; once the logger has
        // vanished, the rest are dropped.
        if (FFrame.size() == FrameSize) {
            // Covers the reply's writing too, so WaitIdle waits for it.
            FBusy = true;
            HandleFrame();
            FFrame.clear();
            FBusy = false;
        }
    }
}

void TSimulator::HandleFrame() {
    // Waits until the frame could have fully arrived at that baud. Example: at 9600 baud the reply
    // cannot start before the first byte's time plus 268.75 ms.
    if (const int baud = FBaud)
        SleepFor(FFrameBegan + LineTime(FrameSize, baud) - std::chrono::steady_clock::now());

    TFrameLog log{FFrame, Xor(FFrame.data(), FrameSize - 1) == FFrame.back(), false};
    // A bad XOR is logged but gets no reply.
    std::vector<std::uint8_t> reply = log.XorOk ? Answer(FFrame) : std::vector<std::uint8_t>{};
    TFailure failure;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        log.Answered = !reply.empty();
        // Only answered frames of the chosen command (0 for any) take a failure.
        if (log.Answered && FFailure.Mode != TFailureMode::None &&
            (FFailure.Command == 0 || FFailure.Command == FFrame[0])) {
            failure = FFailure;
            // Times of 2 hits two replies and then clears the failure; 0 or below never counts
            // down, so every reply is hit. WrongCode set for any command still uses up a hit on
            // replies it leaves as they are.
            if (FFailure.Times > 0 && --FFailure.Times == 0)
                FFailure = TFailure{};
        }
        // Logged and notified before the reply is written, so WaitFrames can return while the
        // reply is still going out.
        FFrames.push_back(log);
    }
    FChanged.notify_all();
    if (reply.empty())
        return;

    switch (failure.Mode) {
    case TFailureMode::None:
        break;
    case TFailureMode::Silence:
        return;
    case TFailureMode::BadXor: {
        std::size_t at = reply.size() - 1;
        // Block is clamped to 0 up to blocks - 1, and its XOR byte sits at block*257 + 256.
        // Example: Block 2 flips byte 770. Other commands flip their last byte.
        if (FFrame[0] == 0x17) {
            const std::size_t blocks = reply.size() / 257;
            at = std::min<std::size_t>(static_cast<std::size_t>(std::max(failure.Block, 0)), blocks - 1) *
                     257 +
                 256;
        }
        reply[at] ^= 0x5A;
        break;
    }
    case TFailureMode::OneShort:
        // A one-byte code reply becomes empty, so nothing is sent.
        reply.pop_back();
        break;
    case TFailureMode::OneExtra:
        reply.push_back(0x00);
        break;
    case TFailureMode::StrayByte:
        reply.insert(reply.begin(), 0x42);
        break;
    case TFailureMode::Late:
        if (failure.DelayMs < 0) {
            std::lock_guard<std::mutex> lock(FMutex);
            // Replaces any reply held before.
            FHeld = reply;
            return;
        }
        // This sleeps on the serving thread, so frames after this one are not read until it ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(failure.DelayMs));
        break;
    case TFailureMode::Vanish:
        // Integer half: a one-byte reply sends nothing.
        reply.resize(reply.size() / 2);
        Write(reply);
        // Let the half reach the host before the line goes: a pty drops what its other side
        // has not read when the logger's side closes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Ends both Feed and Serve; only a new StartFd or StartPty clears it.
        FVanished = true;
        CloseLink();
        return;
    case TFailureMode::WrongCode:
        if (FFrame[0] == 0x2D)
            reply = {0x00};
        break;
    }
    Write(reply);
}

void TSimulator::Write(const std::vector<std::uint8_t>& bytes) {
    // Held for the whole reply, so replies and injected bytes never interleave.
    std::lock_guard<std::mutex> lock(FWriteMutex);
    const int baud = FBaud;
    const std::size_t burst = FBurstBytes;
    const auto gap = std::chrono::milliseconds(FBurstGapMs.load());
    const auto began = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    while (sent < bytes.size() && FFd >= 0 && !FStop) {
        // What the pace and the bursts let out by now, and when the next byte may go.
        const auto now = std::chrono::steady_clock::now();
        std::size_t allowed = bytes.size();
        auto next = began;
        if (baud > 0) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - began);
            allowed = std::min<std::size_t>(
                allowed, static_cast<std::size_t>(elapsed.count() * (baud / 10) / 1'000'000) + 1);
            next = std::max(next, began + LineTime(sent, baud));
        }
        if (burst > 0 && gap.count() > 0) {
            // Burst k (from 1) opens at (k-1) gaps. Example: 20 bytes every 15 ms allow 20 bytes
            // up to 15 ms, then 40.
            const auto bursts = static_cast<std::size_t>((now - began) / gap) + 1;
            allowed = std::min(allowed, bursts * burst);
            next = std::max(next, began + gap * static_cast<std::int64_t>(sent / burst));
        }
        if (allowed <= sent) {
            SleepFor(next - now);
            continue;
        }
        // MSG_NOSIGNAL turns a closed socket into an error instead of SIGPIPE; a pty master is no
        // socket, so ENOTSOCK falls back to write.
        ssize_t n = ::send(FFd, bytes.data() + sent, allowed - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(FFd, bytes.data() + sent, allowed - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // Waits up to 10 ms for room, then reckons the pace again.
            pollfd p{FFd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            return; // the host is gone: what was left is lost, as on a real line
        }
    }
}

} // namespace LoggerSim

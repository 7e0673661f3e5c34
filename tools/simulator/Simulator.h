#pragma once

#include "LoggerImage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace LoggerSim {

// How the simulated logger misbehaves.
enum class TFailureMode {
    None,
    Silence,   // no reply at all
    BadXor,    // the XOR byte of the chosen block is wrong (the only one of a one-block reply)
    OneShort,  // the reply's last byte is never sent
    OneExtra,  // one byte more after the reply
    StrayByte, // one byte before the reply
    Late,      // the reply comes after DelayMs, or when released (DelayMs < 0)
    Vanish,    // half the reply, then the logger's side of the link closes for good
    WrongCode, // every personal code is refused
};

struct TFailure {
    TFailureMode Mode = TFailureMode::None;
    std::uint8_t Command = 0; // the command it hits; 0 any
    int Block = 0;            // BadXor: 0-based block of a multi-block reply
    int DelayMs = 0;          // Late
    int Times = 1;            // how many replies it hits; 0 every one
};

// Every frame the simulator received, in order, with what it made of it.
struct TFrameLog {
    std::vector<std::uint8_t> Bytes; // all 258
    bool XorOk = false;
    bool Answered = false;
};

// A logger on the other end of a byte link: it reads 258-byte command frames, ignores those
// whose XOR byte is wrong, answers 0x2B (table block read), 0x14 (flash read of 1 to 256
// bytes), 0x17 (flash read of n 257-byte blocks) and 0x2D (personal code), and logs every
// frame. It serves on a thread of its own; a pty survives the host closing and opening the
// port again, a socketpair end is served until the host's end closes.
class TSimulator {
public:
    explicit TSimulator(TLoggerImage image = {});
    ~TSimulator();
    TSimulator(const TSimulator&) = delete;
    TSimulator& operator=(const TSimulator&) = delete;

    // Opens a pseudo-terminal, serves its master side and returns the path of the port the
    // host opens (the slave side).
    std::string StartPty();
    // Serves the given end of a socketpair (or any stream fd); the simulator owns it.
    void StartFd(int fd);
    void Stop();

    // The personal code, up to 6 characters in UTF-8; the host sends it blank-padded.
    void SetPersonalCode(const std::string& code);
    // Paces the link both ways at this many baud (10 bits a byte); 0 does not pace.
    void SetBaud(int baud);
    // Hands what the logger sends over in bursts of `bytes` bytes, the next burst `gapMs` after
    // the one before, as a Bluetooth link or a USB adapter does; 0 bytes: as it comes.
    void SetBursts(std::size_t bytes, int gapMs);
    void SetFailure(const TFailure& failure);
    // Sends a held late reply now (before this returns).
    void ReleaseHeld();
    // Writes bytes to the host outside any reply (a stray byte on the line).
    void Inject(const std::vector<std::uint8_t>& bytes);

    std::vector<TFrameLog> Frames() const;
    // Waits (real time, bounded) until at least count frames were logged.
    bool WaitFrames(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(5)) const;
    // Waits until every reply so far has been written out (held ones excepted).
    bool WaitIdle(std::chrono::milliseconds bound = std::chrono::seconds(5)) const;
    // Waits until the logger has seen the host close its pty port (real time, bounded): a
    // host that opens the port again sooner would find half a frame still waiting.
    bool WaitHangUp(std::chrono::milliseconds bound = std::chrono::seconds(5)) const;
    TLoggerImage& Image() { return FImage; }
    const std::string& PtyPath() const { return FPtyPath; }
    bool Vanished() const { return FVanished; }

    // The reply the logger makes to a frame, before any failure is applied; empty for a frame
    // it does not answer. Public so that a plain reader can be checked against it.
    std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& frame) const;

private:
    void Serve();
    void Feed(const std::uint8_t* bytes, std::size_t count);
    void HandleFrame();
    void Write(const std::vector<std::uint8_t>& bytes);
    void CloseLink();

    TLoggerImage FImage;
    std::string FCode = "      ";
    std::atomic<int> FBaud{0};
    std::atomic<std::size_t> FBurstBytes{0};
    std::atomic<int> FBurstGapMs{0};
    int FFd = -1;
    std::string FPtyPath;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FVanished{false};
    std::atomic<bool> FBusy{false};

    mutable std::mutex FMutex; // guards what the test thread and the serving thread share
    mutable std::condition_variable FChanged;
    TFailure FFailure;
    bool FHungUp = false;
    std::vector<std::uint8_t> FHeld;
    std::vector<TFrameLog> FFrames;
    std::mutex FWriteMutex;

    std::vector<std::uint8_t> FFrame;
    std::chrono::steady_clock::time_point FFrameBegan;
    std::chrono::steady_clock::time_point FLastByte;
};

} // namespace LoggerSim

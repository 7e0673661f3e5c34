#include "Baseline.h"
#include "SessionGenerator.h"
#include "Simulator.h"
#include "device/QuarloDevice.h"
#include "platform/SerialPort.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Points COM 9 at the simulator's pty.
struct TBenchPorts : Platform::TSerialPortMap {
    std::string Path;
    UnicodeString PortPath(int) override { return QString::fromStdString(Path); }
};

// The reply length the logger gives to a frame.
std::size_t ReplyLength(const std::vector<std::uint8_t>& frame) {
    const std::size_t count = frame[4] ? frame[4] : 256;
    switch (frame[0]) {
    case 0x2B:
        return frame[4] + 1u;
    case 0x14:
        return count + 1;
    case 0x17:
        return count * 257;
    default:
        return 1;
    }
}

// The floor: the same frames written and their replies read on the same pty by a plain
// poll(2) loop, with nothing of the protocol's sleeps, list handling or decoding.
double PlainExchanges(const std::string& path, const std::vector<LoggerSim::TFrameLog>& frames) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios line{};
    ::tcgetattr(fd, &line);
    ::cfmakeraw(&line);
    ::tcsetattr(fd, TCSANOW, &line);
    std::vector<std::uint8_t> buffer(70'000);
    const auto began = Clock::now();
    for (const LoggerSim::TFrameLog& frame : frames) {
        std::size_t sent = 0;
        while (sent < frame.Bytes.size()) {
            const ssize_t n = ::write(fd, frame.Bytes.data() + sent, frame.Bytes.size() - sent);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
            }
        }
        const std::size_t want = ReplyLength(frame.Bytes);
        std::size_t got = 0;
        while (got < want) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            const ssize_t n = ::read(fd, buffer.data(), std::min(buffer.size(), want - got));
            if (n > 0)
                got += static_cast<std::size_t>(n);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    ::close(fd);
    return seconds;
}

} // namespace

// A session of 5,000 g-force samples in 20 laps (about 100 KB of body, two 0x17 commands and
// one lap block read per sector) read through the simulator on a pty, and in the same run the
// same frames and replies by a plain poll loop. Both links are paced at 115,200 baud: at the
// logger's nominal 9600 a 0x17 read of n blocks needs (258 + 257n)/960 s against its deadline
// of 1000 + 40n ms, so reads of 4 blocks or more would time out (at 57,600 those above 206
// blocks); the deadlines are meant for a Bluetooth link whose 9600 is nominal, as a pty's is.
// Unpaced, the protocol's 2 ms sleeps would dwarf the byte time.
static void DownloadSessionOverPty(benchmark::State& state) {
    LoggerSim::TLoggerImage image;
    LoggerSim::TGeneratedShape shape; // 5,000 samples, g-force, the circuit, seed 1
    shape.Laps = 20;
    image.AddSession(LoggerSim::GenerateSession(shape));
    LoggerSim::TSimulator simulator(image);
    TBenchPorts ports;
    ports.Path = simulator.StartPty();
    simulator.SetBaud(115'200);
    Platform::TSerialPortMap* const previous = Platform::SetSerialPortMap(&ports);

    std::vector<LoggerSim::TFrameLog> frames;
    double protocol = 0, plain = 0;
    MeasureAgainstBaselines(state,
                            [&] {
                                const std::size_t before = simulator.Frames().size();
                                const auto began = Clock::now();
                                Quarlo::TTARVEX device(Quarlo::TTARVEX::KindSerial, 9);
                                device.Connect(QString());
                                Data::TSession session;
                                device.GetSession(1, session);
                                Data::TSessionDownload out;
                                device.GetSessionInfos(session, out);
                                benchmark::DoNotOptimize(out.Records.Count());
                                protocol = std::chrono::duration<double>(Clock::now() - began).count();
                                const auto all = simulator.Frames();
                                frames.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
                            },
                            {{"plain_poll", [&] { plain = PlainExchanges(ports.Path, frames); }}});
    Platform::SetSerialPortMap(previous);
    state.counters["commands"] = static_cast<double>(frames.size());
    state.counters["added_ms_per_command"] = (protocol - plain) * 1000 / static_cast<double>(frames.size());
}
BENCHMARK(DownloadSessionOverPty)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

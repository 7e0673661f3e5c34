// tarvex-simulator: a simulated logger on a pseudo-terminal, for trying the program and the
// download tool without a logger.
//
//   tarvex-simulator [--com N] [--code CODE] [--sessions K] [--samples N] [--laps N]
//                    [--no-gforce] [--baud B]
//
// Prints the path of the port, makes the link "comN" to it in the current directory when
// asked (the program opens COM N through that link), logs every frame on standard error and
// runs until interrupted.
#include "SessionGenerator.h"
#include "Simulator.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: tarvex-simulator [--com N] [--code CODE] [--sessions K] [--samples N] "
                         "[--laps N] [--no-gforce] [--baud B]\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    int com = 0, sessions = 3, baud = 0;
    std::string code = "123456";
    LoggerSim::TGeneratedShape shape;
    shape.Samples = 600;
    shape.Laps = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--no-gforce")
            shape.Gforce = false;
        else if (!hasValue)
            return Usage();
        else if (arg == "--com")
            com = std::atoi(argv[++i]);
        else if (arg == "--code")
            code = argv[++i];
        else if (arg == "--sessions")
            sessions = std::atoi(argv[++i]);
        else if (arg == "--samples")
            shape.Samples = std::atoi(argv[++i]);
        else if (arg == "--laps")
            shape.Laps = std::atoi(argv[++i]);
        else if (arg == "--baud")
            baud = std::atoi(argv[++i]);
        else
            return Usage();
    }

    LoggerSim::TLoggerImage image;
    for (int k = 1; k <= sessions; ++k) {
        shape.Seed = static_cast<std::uint32_t>(k);
        shape.Closed = k % 2 == 1;
        image.AddSession(LoggerSim::GenerateSession(shape));
    }
    LoggerSim::TSimulator simulator(image);
    simulator.SetPersonalCode(code);
    simulator.SetBaud(baud);

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr); // the serving thread inherits the mask

    const std::string path = simulator.StartPty();
    std::string link;
    if (com > 0) {
        link = "com" + std::to_string(com);
        ::unlink(link.c_str());
        if (::symlink(path.c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "cannot make the link %s: %s\n", link.c_str(), std::strerror(errno));
            link.clear();
        }
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);

    std::size_t shown = 0;
    const timespec tick{0, 100'000'000};
    while (sigtimedwait(&stop, nullptr, &tick) < 0) {
        const auto frames = simulator.Frames();
        for (; shown < frames.size(); ++shown) {
            const auto& f = frames[shown];
            std::fprintf(stderr, "frame %zu: %02X %02X %02X %02X %02X ... xor %02X %s\n", shown + 1,
                         f.Bytes[0], f.Bytes[1], f.Bytes[2], f.Bytes[3], f.Bytes[4], f.Bytes[257],
                         !f.XorOk     ? "bad XOR, ignored"
                         : f.Answered ? "answered"
                                      : "not answered");
        }
    }
    simulator.Stop();
    if (!link.empty())
        ::unlink(link.c_str());
    return 0;
}

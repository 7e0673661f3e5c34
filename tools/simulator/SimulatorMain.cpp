// tarvex-simulator: a simulated logger on a pseudo-terminal, for trying the program and the
// download tool without a logger.
//
//   tarvex-simulator [--com N] [--code CODE] [--sessions K] [--samples N] [--laps N]
//                    [--no-gforce] [--end-mid-lap] [--baud B] [shapes, see --help]
//
// Prints the path of the port, makes the link "comN" to it in the current directory when
// asked (the program opens COM N through that link), logs every frame on standard error and
// runs until interrupted. A "comN" that already exists is the user's (a link to a real logger,
// say): it is never replaced, and only the link made here is removed at the end.
#include "FrameDescription.h"
#include "SessionGenerator.h"
#include "Simulator.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Whether the entry still is the link made to the port: the user may have replaced it since.
bool IsLinkTo(const std::string& link, const std::string& target) {
    // lstat looks at the entry itself, not at what it points to.
    struct stat entry {};
    if (::lstat(link.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode))
        return false;
    char pointed[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), pointed, sizeof pointed);
    // readlink does not end the text with a zero, so its length n is used.
    return n >= 0 && std::string(pointed, static_cast<std::size_t>(n)) == target;
}

// Shared by Usage (standard error, status 2) and Help (standard output, status 0).
constexpr const char* UsageText =
    "usage: tarvex-simulator [--com N] [--code CODE] [--sessions K] [--samples N] [--laps N] [--no-gforce]\n"
    "                        [--end-mid-lap] [--baud B] [--wander M] [--dropouts N] [--stray N]\n"
    "                        [--stray-run N[,M]] [--queue S,M] [--pit LAP,M,S]\n"
    "                        [--pit-lane LAP,M,ASIDE,KMH] [--line-stop LAP,M,S] [--waits A,B,...]\n"
    "                        [--finish-beside M] [--paddock M,KMH,S] [--missed-line LAP]\n";

int Usage() {
    std::fputs(UsageText, stderr);
    return 2;
}

int Help() {
    std::fputs(UsageText, stdout);
    std::fputs(
        "\nServes K sessions (3 by default): circuits (the odd ones) and stages (the even ones).\n"
        "Shapes of a real fix and driver, all off by default:\n"
        "  --wander M         every fix lands up to M metres across the ground from where the car is, its\n"
        "                     speed up to 1 km/h off\n"
        "  --dropouts N       every N samples the fix repeats one position for 5 samples\n"
        "  --stray N          one fix in N lands 30 m aside\n"
        "  --stray-run N[,M]  a stray fix starts a run of N on one side, the later ones M metres aside\n"
        "                     (50 by default)\n"
        "  --queue S,M        stages: each run first crawls M metres up to its start over S seconds\n"
        "                     (not in its time: a run is timed from its start)\n"
        "  --pit LAP,M,S      circuits: lap LAP crawls M metres at 5 km/h half-way round, stands S seconds\n"
        "  --pit-lane LAP,M,ASIDE,KMH\n"
        "                     circuits: lap LAP drives its last M metres in a pit lane ASIDE metres right\n"
        "                     of the road at up to KMH km/h, across the line; the next lap rejoins\n"
        "  --line-stop LAP,M,S\n"
        "                     circuits: lap LAP begins standing M metres past the line for S seconds (the\n"
        "                     lap before rolls to a stop there), then drives off\n"
        "  --waits A,B,...    stages: run 1 stands A seconds at its start, run 2 B seconds, ... (not in\n"
        "                     their times)\n"
        "  --finish-beside M  stages: a loop stage, its finish M metres beside its start\n"
        "  --paddock M,KMH,S  stages: the first run first drives M metres from the paddock, square to the\n"
        "                     start, at KMH km/h, then stands S seconds at the start (not in its time)\n"
        "  --missed-line LAP  circuits: the logger misses the line closing lap LAP, so that lap and the\n"
        "                     next are one lap row, timed as both\n"
        "Session k is dated k days after 1 June 2024: the newer the later.\n",
        stdout);
    return 0;
}

// "a,b,c" as numbers; false when any is not one.
bool Numbers(const std::string& text, std::vector<double>& out) {
    std::istringstream in(text);
    std::string item;
    out.clear();
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        // strtod leaves end where parsing stopped, so trailing text or an empty item fails the
        // whole list. Example: "1.5,40" gives {1.5, 40}; "2,,3" and "5x" give false.
        out.push_back(std::strtod(item.c_str(), &end));
        if (item.empty() || *end != '\0')
            return false;
    }
    // Text with no items fails.
    return !out.empty();
}

} // namespace

int main(int argc, char* argv[]) {
    int com = 0, sessions = 3, baud = 0;
    std::string code = "123456";
    LoggerSim::TGeneratedShape shape;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only --help, --no-gforce and --end-mid-lap take no value; any other option given last is
        // a usage error.
        const bool hasValue = i + 1 < argc;
        std::vector<double> values;
        if (arg == "--help" || arg == "-h")
            return Help();
        // A value check that fails has already stepped past its value, then falls through to
        // Usage, since no later name matches.
        if (arg == "--no-gforce")
            shape.Gforce = false;
        else if (arg == "--end-mid-lap")
            shape.EndsMidLap = true;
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
        else if (arg == "--wander" && Numbers(argv[++i], values) && values.size() == 1)
            shape.WanderMetres = values[0];
        else if (arg == "--dropouts")
            shape.DropoutEvery = std::atoi(argv[++i]);
        else if (arg == "--stray")
            shape.StrayEvery = std::atoi(argv[++i]);
        else if (arg == "--stray-run" && Numbers(argv[++i], values) && values.size() <= 2)
            shape.StrayRun = static_cast<int>(values[0]),
            shape.StrayMetres2 = values.size() == 2 ? values[1] : shape.StrayMetres2;
        else if (arg == "--queue" && Numbers(argv[++i], values) && values.size() == 2)
            shape.QueueSeconds = values[0], shape.QueueMetres = values[1];
        else if (arg == "--pit" && Numbers(argv[++i], values) && values.size() == 3)
            shape.PitLap = static_cast<int>(values[0]), shape.PitCrawlMetres = values[1],
            shape.PitStandSeconds = values[2];
        else if (arg == "--pit-lane" && Numbers(argv[++i], values) && values.size() == 4)
            shape.PitLaneLap = static_cast<int>(values[0]), shape.PitLaneMetres = values[1],
            shape.PitLaneAside = values[2], shape.PitLaneKmh = values[3];
        else if (arg == "--line-stop" && Numbers(argv[++i], values) && values.size() == 3)
            shape.LineStopLap = static_cast<int>(values[0]), shape.LineStopMetres = values[1],
            shape.LineStopSeconds = values[2];
        else if (arg == "--paddock" && Numbers(argv[++i], values) && values.size() == 3)
            shape.PaddockMetres = values[0], shape.PaddockKmh = values[1],
            shape.PaddockStandSeconds = values[2];
        else if (arg == "--missed-line" && Numbers(argv[++i], values) && values.size() == 1 &&
                 values[0] >= 0 && values[0] <= 255)
            shape.MissedLine = static_cast<int>(values[0]);
        else if (arg == "--waits" && Numbers(argv[++i], values))
            shape.StartWaits = values;
        else if (arg == "--finish-beside" && Numbers(argv[++i], values) && values.size() == 1)
            shape.FinishFromStartMetres = values[0];
        else
            return Usage();
    }

    LoggerSim::TLoggerImage image;
    // Session k takes seed k: odd ones circuits, even ones stages, the rest of the shape shared.
    // The default 3 are circuit, stage, circuit. A count of 0 or less serves no session.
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
    // Blocked before StartPty starts the thread, so the signals stay pending for sigtimedwait in
    // main instead of ending the process mid-write.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr); // the serving thread inherits the mask

    const std::string path = simulator.StartPty();
    std::string link;
    if (com > 0) {
        // Made in the current directory.
        link = "com" + std::to_string(com);
        // symlink never replaces an entry: whatever is there stays as the user made it.
        if (::symlink(path.c_str(), link.c_str()) != 0) {
            if (errno == EEXIST)
                std::fprintf(stderr,
                             "%s already exists and is not replaced: remove it first, or choose another "
                             "--com\n",
                             link.c_str());
            else
                std::fprintf(stderr, "cannot make the link %s: %s\n", link.c_str(), std::strerror(errno));
            // Joins the serving thread before leaving.
            simulator.Stop();
            return 1;
        }
    }
    std::printf("%s\n", path.c_str());
    // Standard output to a pipe is block-buffered; the flush lets a reader get the path now.
    std::fflush(stdout);

    std::size_t shown = 0;
    // Frames are shown at most 100 ms after they are logged.
    const timespec tick{0, 100'000'000};
    for (bool stopping = false; !stopping;) {
        // sigtimedwait gives the signal number when one arrives and -1 on timeout. The frames are
        // still shown once more after the signal.
        stopping = sigtimedwait(&stop, nullptr, &tick) >= 0;
        const auto frames = simulator.Frames();
        // shown counts the frames printed so far, and each is numbered from 1.
        for (; shown < frames.size(); ++shown)
            std::fprintf(stderr, "%s\n", LoggerSim::DescribeFrame(shown + 1, frames[shown]).c_str());
    }
    simulator.Stop();
    // Only the link made here, if still pointing at this port, is removed; an entry the user
    // replaced stays.
    if (!link.empty() && IsLinkTo(link, path))
        ::unlink(link.c_str());
    return 0;
}

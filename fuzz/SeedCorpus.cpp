// Writes seed inputs for the body fuzz target: bodies of simulated sessions of each record
// format and track kind, in the target's input format, into the folder given.
#include "LoggerImage.h"
#include "SessionGenerator.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvex_fuzz_seeds FOLDER\n");
        return 2;
    }
    int written = 0;
    for (int flags = 0; flags < 4; ++flags) {
        for (int samples : {0, 3, 40}) {
            LoggerSim::TGeneratedShape shape;
            shape.Closed = flags & 1;
            shape.Gforce = flags & 2;
            shape.Samples = samples;
            shape.Laps = samples ? 2 : 1;
            shape.Seed = static_cast<std::uint32_t>(flags * 100 + samples);
            LoggerSim::TLoggerImage image;
            image.AddSession(LoggerSim::GenerateSession(shape));
            const auto& place = image.Placement(1);
            std::string input(1, static_cast<char>(flags));
            // The body and the lap blocks behind it, so that some marker addresses land on them.
            const std::uint32_t blocks = static_cast<std::uint32_t>(place.LapBlockAddresses.size()) * 66;
            for (std::uint32_t a = place.Start + 133; a < place.End + blocks; ++a)
                input += static_cast<char>(image.Flash(a));
            std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(++written), std::ios::binary)
                << input;
        }
    }
    return 0;
}

/*
 * Formats one logged frame as a line with its number, its leading bytes and XOR byte, and whether
 * the XOR checked and the frame was answered.
 */
#include "FrameDescription.h"

#include <cstdio>

namespace LoggerSim {

std::string DescribeFrame(std::size_t number, const TFrameLog& frame) {
    const char* const outcome = !frame.XorOk     ? "bad XOR, ignored"
                                : frame.Answered ? "answered"
                                                 : "not answered";
    const std::uint8_t* b = frame.Bytes.data();
    char line[160];
    // Under 258 bytes only the size is shown, since b[257] is the last byte the full format reads.
    if (frame.Bytes.size() < 258)
        std::snprintf(line, sizeof line, "frame %zu: %zu bytes, %s", number, frame.Bytes.size(), outcome);
    else if (b[0] == 0x2D)
        std::snprintf(line, sizeof line, "frame %zu: 2D personal code (not shown), %s", number, outcome);
    else
        std::snprintf(line, sizeof line, "frame %zu: %02X %02X %02X %02X %02X ... xor %02X, %s", number, b[0],
                      b[1], b[2], b[3], b[4], b[257], outcome);
    return line;
}

} // namespace LoggerSim

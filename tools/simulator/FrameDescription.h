#pragma once

#include "Simulator.h"

#include <cstddef>
#include <string>

namespace LoggerSim {

// One line of the simulator's frame log: the frame's number, its first bytes and XOR byte, and
// what the logger made of it. A personal code frame shows its command byte only: the code, and
// the XOR byte that depends on it, never reach a log.
std::string DescribeFrame(std::size_t number, const TFrameLog& frame);

} // namespace LoggerSim

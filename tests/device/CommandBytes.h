#pragma once

#include <cstdint>
#include <numeric>
#include <vector>

// The bytes of the logger's command frames, as a test writes down what the host must send.

using TBytes = std::vector<std::uint8_t>;

// A command's bytes zero-padded to 257 and closed by their XOR: the whole frame.
inline TBytes Frame(TBytes command) {
    command.resize(257, 0x00);
    command.push_back(
        std::accumulate(command.begin(), command.end(), std::uint8_t{0},
                        [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a ^ b); }));
    return command;
}

// A 24-bit flash address, lowest byte first.
inline TBytes Addr(std::uint32_t a) {
    return {static_cast<std::uint8_t>(a & 0xFF), static_cast<std::uint8_t>((a >> 8) & 0xFF),
            static_cast<std::uint8_t>((a >> 16) & 0xFF)};
}

// A flash read's command bytes: the command, the address and the count byte.
inline TBytes Cmd(std::uint8_t command, std::uint32_t address, std::uint8_t count) {
    TBytes bytes{command};
    const TBytes a = Addr(address);
    bytes.insert(bytes.end(), a.begin(), a.end());
    bytes.push_back(count);
    return bytes;
}

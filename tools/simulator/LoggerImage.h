#pragma once

#include "SessionDescription.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace LoggerSim {

// The logger's memory: the numbered table blocks of 256 bytes (block 15 holds the session
// count, block 179 + i the table entry of session i) and the 24-bit flash address space that
// holds each session's header, body and lap blocks. Bytes never written read as erased
// flash (0xFF) or as a zero table byte. The flash is a ring: a session that reaches its top goes
// on at address 0 and writes over whatever older session lies there, whose table entry stays.
class TLoggerImage {
public:
    static constexpr std::uint32_t FlashSize = 1u << 24;
    static constexpr std::uint32_t HeaderSize = 306; // header and fixed body part before the stream
    static constexpr std::uint32_t FirstSessionAddress = 0x001000;

    // 24-bit addresses: a session that goes round the top of the flash ends below its start.
    struct TPlacement {
        std::uint32_t Start = 0;     // S: the header
        std::uint32_t End = 0;       // E as written into the header
        std::uint32_t StreamEnd = 0; // one past the last stream byte written
        std::vector<std::uint32_t> LapBlockAddresses;
    };

    // Lays the session out after the previous one, writes its table entry and raises the
    // session count. Returns its 1-based number in the logger.
    int AddSession(const TSessionDescription& session);
    // Where the next session's header goes (a test's session near the top of the flash).
    void SetNextAddress(std::uint32_t address) { FNextAddress = address & (FlashSize - 1); }
    const TPlacement& Placement(int number) const { return FPlacements.at(number - 1); }
    int SessionCount() const { return static_cast<int>(FPlacements.size()); }

    std::uint8_t Flash(std::uint32_t address) const;
    void SetFlash(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    std::uint8_t Table(int block, int offset) const;
    void SetTable(int block, int offset, const std::vector<std::uint8_t>& bytes);

    static std::size_t RecordSize(bool gforce) { return gforce ? 20 : 14; }
    static std::size_t LapBlockSize(bool gforce) { return gforce ? 66 : 54; }

private:
    std::vector<std::uint8_t> FFlash;
    std::map<int, std::array<std::uint8_t, 256>> FTable;
    std::vector<TPlacement> FPlacements;
    std::uint32_t FNextAddress = FirstSessionAddress;
};

} // namespace LoggerSim

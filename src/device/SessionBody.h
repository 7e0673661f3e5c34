#pragma once

#include "data/SessionDownload.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Quarlo {

// Decodes the body of one session (the flash bytes from 133 bytes after the session's header
// up to its end address) into track points, GPS samples and laps. Only the lap blocks the
// stream's markers point at come from elsewhere: the reader is asked for each one, so the
// decoding needs no link and a read failure leaves through the reader's exception, with what
// was decoded so far kept in the output.
class TSessionBody {
public:
    // Reads `size` flash bytes at a 24-bit address.
    using TBlockReader = std::function<std::vector<std::uint8_t>(std::int32_t address, int size)>;

    // The body starts this far after the session's header; its stream this far into the body.
    static constexpr int BodyOffset = 133;
    static constexpr std::size_t StreamOffset = 173;
    static constexpr std::size_t MarkerSize = 7;
    static std::size_t RecordSize(bool gforce) { return gforce ? 20 : 14; }
    static int LapBlockSize(bool gforce) { return gforce ? 66 : 54; }

    TSessionBody(bool closed, bool gforce) : FClosed(closed), FGforce(gforce) {}

    void Decode(const std::uint8_t* body, std::size_t size, const TBlockReader& readBlock,
                Data::TSessionDownload& out);

private:
    void DecodePoints(const std::uint8_t* body, std::size_t size, Data::TSessionDownload& out);
    void DecodeRecord(const std::uint8_t* record, Data::TSessionDownload& out) const;
    void ApplyLapBlock(const std::vector<std::uint8_t>& block, Data::TSessionDownload& out);

    bool FClosed;
    bool FGforce;
    int FClosingSector = 0; // C: the sector whose block ends a lap
    int FMovedFifth = 0;    // R5: where the fifth sector point went, 0 when it stayed
    Data::TLap FLap;
};

} // namespace Quarlo

// libFuzzer target: session body decoding on any bytes, without a link.
//
// Input: one byte of flags (bit 0 closed circuit, bit 1 g-force format), then the body. A lap
// block asked for at address A is read from the input too, from A modulo its length onward,
// wrapping, so markers reach blocks of any content.
#include "device/SessionBody.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const bool closed = data[0] & 1;
    const bool gforce = data[0] & 2;
    // The body on the heap at its exact size, so that a read past it is caught.
    std::vector<std::uint8_t> body(data + 1, data + size);
    body.shrink_to_fit();
    Quarlo::TSessionBody decoder(closed, gforce);
    Data::TSessionDownload out;
    decoder.Decode(
        body.data(), body.size(),
        [&](std::int32_t address, int blockSize) {
            std::vector<std::uint8_t> block;
            for (int i = 0; i < blockSize; ++i)
                block.push_back(data[(static_cast<std::uint32_t>(address) + i) % size]);
            return block;
        },
        out);
    // What a decoded session always holds: laps inside the samples, each starting where the
    // one before ended. (A lap closed before the first sample ends at 0 and starts at 1.)
    int previousEnd = 1;
    for (int i = 1; i <= out.Laps.Count(); ++i) {
        const Data::TLap& lap = out.Laps.GetRef(i);
        if (lap.Start != previousEnd || lap.End < lap.Start - 1 || lap.End > out.Records.Count())
            __builtin_trap();
        previousEnd = lap.End;
    }
    return 0;
}

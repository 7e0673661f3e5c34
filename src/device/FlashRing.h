#pragma once

#include <cstdint>
#include <vector>

namespace Quarlo {

// What the session list shows in place of the header of a session a newer one wrote over, and
// what a download of it says.
inline constexpr const char* WrittenOverListText =
    "Written over by a newer session: it cannot be downloaded.";
inline constexpr const char* WrittenOverDownloadText =
    "The session was written over by a newer session: nothing was downloaded.";

// The logger writes its sessions one after another round its 16 MB flash: past the top a session
// goes on at address 0, and a newer session writes over the oldest ones in its way, whose table
// entries stay. Every address, and every size between two of them, counts modulo the flash's
// size, so a session whose end lies below its start is one that goes round the top.
//
// Fed the logger's sessions newest first (the table's last entry first), it tells which of them a
// newer one wrote over: those whose flash overlaps a newer one's. Their header and body then hold
// the newer session's bytes.
class TFlashRing {
public:
    static constexpr std::int32_t Size = 1 << 24;
    // An end address that reads as erased flash: the header never got its end.
    static constexpr std::int32_t ErasedAddress = Size - 1;

    static std::int32_t Wrap(std::int64_t address) { return static_cast<std::int32_t>(address & (Size - 1)); }
    // The bytes from one address up to another, round the top when the second lies below.
    static std::int32_t Distance(std::int32_t from, std::int32_t to) { return Wrap(std::int64_t{to} - from); }

    // The next older session, from its header's start S and end E: true when a newer session
    // taken before overlaps it.
    bool TakeOlder(std::int32_t start, std::int32_t end);

private:
    struct TRange {
        std::int32_t Start;
        std::int32_t Length;
    };
    static bool Overlap(const TRange& a, const TRange& b);

    std::vector<TRange> FNewer;
};

} // namespace Quarlo

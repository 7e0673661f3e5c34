/*
 * Builds an in-memory copy of a logger's flash ring and table pages from session descriptions.
 * AddSession places each session at the next free 256-byte page: first a header with fields at
 * fixed offsets, then the stream of records and lap markers, then the lap blocks those markers
 * point at. It then writes the session's table entry and the session count. Flash and Table read
 * back what was set: unwritten flash reads 0xFF, and a missing table page reads 0.
 */
#include "LoggerImage.h"

#include <algorithm>

namespace LoggerSim {

namespace {

// Bytes the host does not decode are filled with this, never with 0x80 (a marker byte) nor
// with a value that reads as a plausible field, so a decoder that reads the wrong offset shows.
constexpr std::uint8_t Filler = 0xA5;

// Appends values little-endian to a byte vector it does not own: U24(0x123456) appends 56 34 12,
// and I32 writes a negative value's two's-complement bytes.
class TWriter {
public:
    explicit TWriter(std::vector<std::uint8_t>& bytes) : Bytes(bytes) {}
    void U8(std::uint8_t v) { Bytes.push_back(v); }
    void U16(std::uint32_t v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U24(std::uint32_t v) {
        U16(v & 0xFFFF);
        U8((v >> 16) & 0xFF);
    }
    void I32(std::int32_t value) {
        const auto v = static_cast<std::uint32_t>(value);
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Fill(std::size_t count) { Bytes.insert(Bytes.end(), count, Filler); }
    std::vector<std::uint8_t>& Bytes;
};

// The flash is a ring: past its top the logger writes on from address 0.
std::uint32_t Wrap(std::int64_t address) {
    // Masking wraps correctly only because FlashSize is a power of two, and a negative address
    // wraps from the top.
    return static_cast<std::uint32_t>(address & (TLoggerImage::FlashSize - 1));
}

// Writes exactly room bytes: longer text is cut and shorter text is padded with spaces.
void PutText(std::vector<std::uint8_t>& bytes, std::size_t offset, const std::string& text,
             std::size_t room) {
    for (std::size_t i = 0; i < room; ++i)
        bytes[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0x20;
}

// A record is fourteen bytes, or twenty with g-force axes, and the sizing loop in AddSession must
// count the same.
std::vector<std::uint8_t> Record(const TRecord& r, bool gforce) {
    std::vector<std::uint8_t> bytes;
    TWriter w(bytes);
    w.U16(r.Speed);
    if (gforce) {
        w.U16(r.AxisX);
        w.U16(r.AxisY);
        w.U16(r.AxisZ);
    }
    w.Fill(2);
    w.I32(r.Latitude);
    w.I32(r.Longitude);
    w.U16(r.Altitude);
    return bytes;
}

// A lap block holds the sector, 11 filler bytes, a 24-bit time, filler whose width depends on
// g-force, then one 16-bit value per speed.
std::vector<std::uint8_t> LapBlock(const TLapBlock& b, bool gforce) {
    std::vector<std::uint8_t> bytes;
    TWriter w(bytes);
    w.U8(b.Sector);
    w.Fill(11);
    w.U24(b.TimeMs);
    w.Fill(gforce ? 40 : 28);
    for (std::uint16_t speed : b.Speeds)
        w.U16(speed);
    w.Fill(1);
    return bytes;
}

} // namespace

int TLoggerImage::AddSession(const TSessionDescription& s) {
    TPlacement place;
    place.Start = FNextAddress;

    // Header and fixed body part.
    std::vector<std::uint8_t> data(HeaderSize, Filler);
    data[7] = s.Hour;
    data[8] = s.Minute;
    data[9] = s.Second;
    data[10] = s.Day;
    data[11] = s.Month;
    data[12] = s.Year;
    data[13] = s.PeriodTens;
    const std::uint8_t mark[4] = {0xC5, 0x01, 0x00, static_cast<std::uint8_t>(s.Gforce ? 0x02 : 0x01)};
    std::copy(mark, mark + 4, data.begin() + 14);
    PutText(data, 108, s.Track, 11);
    // Without an explicit length, the stored length is the text's own length cut to the 11 bytes
    // PutText writes.
    data[119] = s.TrackLength.value_or(static_cast<std::uint8_t>(std::min<std::size_t>(s.Track.size(), 11)));
    data[132] = s.TrackNumber;
    for (std::size_t p = 0; p < s.Points.size(); ++p) {
        std::vector<std::uint8_t> point;
        TWriter w(point);
        w.I32(s.Points[p].Latitude);
        w.I32(s.Points[p].Longitude);
        std::copy(point.begin(), point.end(), data.begin() + 133 + 8 * p);
    }
    data[222] = s.Closed ? 0 : 1;
    data[223] = s.Sat;
    PutText(data, 293, s.Driver, 10);
    data[303] =
        s.DriverLength.value_or(static_cast<std::uint8_t>(std::min<std::size_t>(s.Driver.size(), 10)));

    // Stream: lap markers point at blocks written after the session's data, whose size is
    // only known once the whole stream is laid out.
    std::size_t streamSize = 0;
    // This first pass only adds up sizes, so the blocks' start right after the stream is known
    // before any marker is written.
    for (const TStreamItem& item : s.Stream) {
        if (std::holds_alternative<TRecord>(item))
            streamSize += RecordSize(s.Gforce);
        else if (std::holds_alternative<TLapBlock>(item))
            streamSize += 7;
        else
            streamSize += std::get<TRawBytes>(item).Bytes.size();
    }
    place.StreamEnd = Wrap(place.Start + HeaderSize + streamSize);
    std::uint32_t blockAddress = place.StreamEnd;
    std::vector<std::uint8_t> blocks;
    for (const TStreamItem& item : s.Stream) {
        if (const auto* r = std::get_if<TRecord>(&item)) {
            const auto bytes = Record(*r, s.Gforce);
            data.insert(data.end(), bytes.begin(), bytes.end());
        } else if (const auto* b = std::get_if<TLapBlock>(&item)) {
            // A block that carries its own address is only pointed at: nothing is written for it
            // and blockAddress stays put.
            std::uint32_t address = b->Address.value_or(blockAddress);
            if (!b->Address) {
                const auto bytes = LapBlock(*b, s.Gforce);
                blocks.insert(blocks.end(), bytes.begin(), bytes.end());
                blockAddress = Wrap(blockAddress + bytes.size());
            }
            place.LapBlockAddresses.push_back(address);
            TWriter w(data);
            // Four 0x80 bytes and a 24-bit address make the 7 bytes the sizing pass counted.
            w.U8(0x80), w.U8(0x80), w.U8(0x80), w.U8(0x80);
            w.U24(address);
        } else {
            const auto& raw = std::get<TRawBytes>(item).Bytes;
            data.insert(data.end(), raw.begin(), raw.end());
        }
    }
    // The stored end is the stream's end moved by EndAdjust, so it can point away from the blocks
    // that follow. It goes into header bytes 4 to 6, low byte first.
    place.End = Wrap(static_cast<std::int64_t>(place.StreamEnd) + s.EndAdjust);
    data[4] = place.End & 0xFF;
    data[5] = (place.End >> 8) & 0xFF;
    data[6] = (place.End >> 16) & 0xFF;
    data.insert(data.end(), blocks.begin(), blocks.end());
    SetFlash(place.Start, data);
    // The next session starts on a fresh 256-byte page, round the top of the flash as the rest.
    FNextAddress = Wrap((place.Start + data.size() + 255) & ~std::uint64_t{0xFF});

    FPlacements.push_back(place);
    const int number = SessionCount();
    std::vector<std::uint8_t> entry;
    TWriter w(entry);
    w.U24(place.Start);
    w.U24(s.EntryValue);
    w.U8(s.LapCount);
    w.U24(s.BestMs);
    SetTable(179 + number, 0, entry);
    SetTable(15, 53, {static_cast<std::uint8_t>(number & 0xFF), static_cast<std::uint8_t>(number >> 8)});
    return number;
}

std::uint8_t TLoggerImage::Flash(std::uint32_t address) const {
    address &= FlashSize - 1;
    return address < FFlash.size() ? FFlash[address] : 0xFF;
}

void TLoggerImage::SetFlash(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes) {
        address &= FlashSize - 1;
        // Growing fills the gap with 0xFF, so skipped bytes read as unwritten.
        if (address >= FFlash.size())
            FFlash.resize(address + 1, 0xFF);
        FFlash[address++] = b;
    }
}

std::uint8_t TLoggerImage::Table(int block, int offset) const {
    const auto found = FTable.find(block);
    // A missing page or an offset outside 0 to 255 reads 0.
    if (found == FTable.end() || offset < 0 || offset > 255)
        return 0;
    return found->second[static_cast<std::size_t>(offset)];
}

void TLoggerImage::SetTable(int block, int offset, const std::vector<std::uint8_t>& bytes) {
    auto& page = FTable.try_emplace(block).first->second;
    // The page is created on first use, and bytes that would pass offset 255 are dropped.
    for (std::uint8_t b : bytes)
        if (offset >= 0 && offset < 256)
            page[static_cast<std::size_t>(offset++)] = b;
}

} // namespace LoggerSim

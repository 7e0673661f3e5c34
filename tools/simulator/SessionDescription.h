#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace LoggerSim {

// One GPS sample as the logger writes it into a session's record stream. The axes are the
// logger's raw values (1000 is no force); they are written only in the g-force format.
struct TRecord {
    std::uint16_t Speed = 0; // tenths of km/h
    std::uint16_t AxisX = 1000;
    std::uint16_t AxisY = 1000;
    std::uint16_t AxisZ = 1000;
    std::int32_t Latitude = 0;
    std::int32_t Longitude = 0;
    std::uint16_t Altitude = 0; // decimetres
};

// One lap block: the logger writes it apart from the stream and puts a lap marker with its
// address into the stream at the moment the sector closes.
struct TLapBlock {
    std::uint8_t Sector = 1;
    std::uint32_t TimeMs = 0;              // 24 bits are written
    std::array<std::uint16_t, 5> Speeds{}; // tenths of km/h
    // Where the marker points; the block is then not written by the image (a marker into
    // erased flash, say). Empty: the image places the block after the session's data.
    std::optional<std::uint32_t> Address;
};

// Bytes put into the record stream as they stand, for streams no logger would write
// (a cut marker, 0x80 runs that are not markers).
struct TRawBytes {
    std::vector<std::uint8_t> Bytes;
};

using TStreamItem = std::variant<TRecord, TLapBlock, TRawBytes>;

// A coded coordinate pair of the session's track points; (-1, -1) is a point the track lacks.
struct TPoint {
    std::int32_t Latitude = -1;
    std::int32_t Longitude = -1;
};

// One session as a test describes it; the image lays it out in flash as the logger does.
struct TSessionDescription {
    // Start: hour, minute, second, day, month, year minus 2000.
    std::uint8_t Hour = 14, Minute = 30, Second = 5, Day = 15, Month = 6, Year = 24;
    std::uint8_t PeriodTens = 10; // sample period in units of 10 ms
    bool Gforce = true;
    bool Closed = true;
    std::uint8_t Sat = 7;
    std::string Track = "TRACK";
    std::optional<std::uint8_t> TrackLength; // the length byte; default: the name's length
    std::uint8_t TrackNumber = 0xFF;         // 0xFF: none
    std::string Driver = "DRIVER";
    std::optional<std::uint8_t> DriverLength;
    // The session table entry.
    std::uint32_t EntryValue = 0x123456;
    std::uint8_t LapCount = 0;
    std::uint32_t BestMs = 0;
    // 0 the finish line, 1 to 5 the sector points, 6 to 10 the speed points.
    std::array<TPoint, 11> Points{};
    std::vector<TStreamItem> Stream;
    // Added to the end address written into the header (negative: a header that claims less
    // than the logger wrote).
    std::int32_t EndAdjust = 0;
};

} // namespace LoggerSim

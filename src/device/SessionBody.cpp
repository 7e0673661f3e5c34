#include "device/SessionBody.h"

namespace Quarlo {

namespace {

std::uint32_t U16(const std::uint8_t* p) {
    return p[0] | p[1] << 8;
}

std::uint32_t U24(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16;
}

std::int32_t I32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(U24(p) | static_cast<std::uint32_t>(p[3]) << 24);
}

// The logger's axis value minus 1000, kept to 16 bits.
std::int16_t Axis(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(U16(p) - 1000));
}

void SetPoint(Data::TGpsCoordinate& point, std::int32_t latitude, std::int32_t longitude) {
    point.Latitude = latitude;
    point.Longitude = longitude;
}

Data::TLap NewLap(std::int32_t start) {
    Data::TLap lap;
    lap.Start = start;
    return lap;
}

} // namespace

void TSessionBody::Decode(const std::uint8_t* body, std::size_t size, const TBlockReader& readBlock,
                          Data::TSessionDownload& out) {
    FLap = NewLap(1);
    FMovedFifth = 0;
    FClosingSector = FClosed ? 1 : 0;
    DecodePoints(body, size, out);

    // A body shorter than its fixed part has no stream. Nothing past the body is ever read: a
    // record is decoded only when all its bytes lie inside, and a marker cut by the end ends
    // the stream.
    const std::size_t length = size > StreamOffset ? size - StreamOffset : 0;
    const std::uint8_t* stream = length ? body + StreamOffset : body;
    const std::size_t recordSize = RecordSize(FGforce);
    std::size_t p = 0;
    while (p < length) {
        if (p + 4 <= length && stream[p] == 0x80 && stream[p + 1] == 0x80 && stream[p + 2] == 0x80 &&
            stream[p + 3] == 0x80) {
            if (p + MarkerSize > length)
                break;
            const auto address = static_cast<std::int32_t>(U24(stream + p + 4));
            ApplyLapBlock(readBlock(address, LapBlockSize(FGforce)), out);
            p += MarkerSize;
            continue;
        }
        if (p + recordSize > length)
            break;
        DecodeRecord(stream + p, out);
        p += recordSize;
    }
    // The last lap, cut short or not, when the logger timed any of it.
    if (FLap.Time != TTimeValue()) {
        FLap.End = out.Records.Count();
        out.Laps.Add(FLap);
    }
}

void TSessionBody::DecodePoints(const std::uint8_t* body, std::size_t size, Data::TSessionDownload& out) {
    // A point cut by the end of a short body stays empty.
    auto read = [&](int index, Data::TGpsCoordinate& point) {
        const std::size_t at = 8 * static_cast<std::size_t>(index);
        if (at + 8 <= size)
            SetPoint(point, I32(body + at), I32(body + at + 4));
    };
    read(0, out.Points[0]);
    for (int j = 1; j <= 5; ++j) {
        Data::TGpsCoordinate& point = out.Points[j];
        read(j, point);
        if (point.IsEmpty())
            continue;
        if (FClosed) {
            FClosingSector = j + 1;
        } else if (j <= 4) {
            FClosingSector = j;
        } else if (FClosingSector == 4) {
            FClosingSector = 5;
        } else {
            // The logger numbers the last sector of a point-to-point track 5 whatever points
            // it lacks: the point moves down behind the last valid one, and sector 5 with it.
            SetPoint(out.Points[FClosingSector + 1], point.Latitude, point.Longitude);
            SetPoint(out.Points[5], -1, -1);
            FClosingSector += 1;
            FMovedFifth = FClosingSector;
        }
    }
    for (int j = 6; j <= 10; ++j)
        read(j, out.Points[j]);
}

void TSessionBody::DecodeRecord(const std::uint8_t* r, Data::TSessionDownload& out) const {
    Data::TGpsCoordinate sample;
    sample.Speed = static_cast<std::int32_t>(U16(r));
    if (FGforce) {
        sample.Gforce.X = Axis(r + 2);
        sample.Gforce.Y = Axis(r + 4);
        sample.Gforce.Z = Axis(r + 6);
        r += 6;
    }
    sample.Latitude = I32(r + 4);
    sample.Longitude = I32(r + 8);
    sample.Altitude = static_cast<std::int32_t>(U16(r + 12));
    out.Records.Add(sample);
}

void TSessionBody::ApplyLapBlock(const std::vector<std::uint8_t>& block, Data::TSessionDownload& out) {
    if (block.size() < static_cast<std::size_t>(LapBlockSize(FGforce)))
        return;
    int sector = block[0];
    if (sector < 1 || sector > 5)
        return;
    if (sector == 5 && FMovedFifth != 0)
        sector = FMovedFifth;
    FLap.SectorTimes[sector - 1] = TTimeValue(static_cast<std::int64_t>(U24(block.data() + 12)) * 1000);
    FLap.Time = TTimeValue();
    for (const TTimeValue& time : FLap.SectorTimes)
        FLap.Time += time;
    const std::uint8_t* speeds = block.data() + (FGforce ? 55 : 43);
    for (int i = 0; i < 5; ++i)
        FLap.Speeds[i].SetValue(static_cast<std::int32_t>(U16(speeds + 2 * i)), 1);
    if (sector == FClosingSector && FLap.SectorTimes[sector - 1] != TTimeValue()) {
        // The closing sample is both this lap's last and the next lap's first.
        FLap.End = out.Records.Count();
        out.Laps.Add(FLap);
        FLap = NewLap(out.Records.Count());
    }
}

} // namespace Quarlo

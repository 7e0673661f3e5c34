// Body decoding without a link: bodies and lap blocks laid out by the simulator's image.
#include "device/SessionBody.h"

#include "LoggerImage.h"
#include "SessionExpectation.h"
#include "data/LapClosing.h"

#include <gtest/gtest.h>

namespace {

using namespace LoggerSim;
using TBytes = std::vector<std::uint8_t>;

TRecord Rec(std::uint16_t speed, std::int32_t latitude = 45'300'000) {
    TRecord r;
    r.Speed = speed;
    r.AxisX = 1000, r.AxisY = 1100, r.AxisZ = 900;
    r.Latitude = latitude;
    r.Longitude = 5'100'000;
    r.Altitude = 123;
    return r;
}

TLapBlock Block(std::uint8_t sector, std::uint32_t ms, std::uint16_t speed = 1000) {
    return TLapBlock{sector, ms, {speed, 2, 3, 4, 5}, {}};
}

struct TDecoded {
    Data::TSessionDownload Out;
    std::vector<std::int32_t> BlockReads;
};

// Decodes what the image holds between S + 133 and the end address, reading lap blocks from
// the image too.
TDecoded Decode(const TSessionDescription& s) {
    TLoggerImage image;
    image.AddSession(s);
    const auto& place = image.Placement(1);
    TBytes body;
    for (std::uint32_t a = place.Start + 133; a < place.End; ++a)
        body.push_back(image.Flash(a));
    TDecoded d;
    Quarlo::TSessionBody decoder(s.Closed, s.Gforce);
    decoder.Decode(
        body.data(), body.size(),
        [&](std::int32_t address, int size) {
            d.BlockReads.push_back(address);
            TBytes block;
            for (int i = 0; i < size; ++i)
                block.push_back(image.Flash(static_cast<std::uint32_t>(address + i)));
            return block;
        },
        d.Out);
    return d;
}

TSessionDescription WithPoints(bool closed, std::initializer_list<int> sectorPoints) {
    TSessionDescription s;
    s.Closed = closed;
    s.Points[0] = {45'000'000, 5'000'000};
    for (int j : sectorPoints)
        s.Points[j] = {45'000'000 + j, 5'000'000 + j};
    return s;
}

TEST(SessionBody, ClosingSectorAndTheMoveOfTheFifthPoint) {
    struct Case {
        const char* Name;
        bool Closed;
        std::initializer_list<int> Points;
        int Closing;    // C
        int MovedFifth; // R5
    };
    const Case cases[] = {
        {"closed, points 1 and 2", true, {1, 2}, 3, 0},
        {"closed, no sector point", true, {}, 1, 0},
        {"point-to-point, all five", false, {1, 2, 3, 4, 5}, 5, 0},
        {"point-to-point, 1, 2 and 5", false, {1, 2, 5}, 3, 3},
        {"point-to-point, only 5", false, {5}, 1, 1},
        {"point-to-point, none", false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSessionDescription s = WithPoints(c.Closed, c.Points);
        // Two laps' worth of blocks of every sector, then a last one cut short.
        for (int lap = 0; lap < 2; ++lap)
            for (std::uint8_t k = 1; k <= 5; ++k) {
                s.Stream.push_back(Rec(static_cast<std::uint16_t>(100 * lap + k)));
                s.Stream.push_back(Block(k, 10'000u * k + static_cast<std::uint32_t>(lap)));
            }
        s.Stream.push_back(Rec(999));
        s.Stream.push_back(Block(1, 7'000));
        s.Stream.push_back(Rec(998));
        const TDecoded d = Decode(s);
        ExpectSameDownload(d.Out, Expected(s, c.Closing, c.MovedFifth));
        if (c.MovedFifth) {
            EXPECT_TRUE(d.Out.Points[5].IsEmpty());
            EXPECT_EQ(d.Out.Points[c.MovedFifth].Latitude, 45'000'005);
        }
        if (c.Closing == 0) {
            ASSERT_EQ(d.Out.Laps.Count(), 1) << "no lap ends inside the stream: only the final one";
            EXPECT_EQ(d.Out.Laps.GetRef(1).End, 12);
        }
    }
}

// What the store and the lap lists tell from the stored points alone, a lap finished or not,
// is what the decoder did with it: every lap it closed, and none of the last one it kept open,
// for every shape of sector points of a circuit and a stage. A circuit with five sector points
// closes in a sixth sector that no lap record times: nothing tells there, and its laps count.
// What the laps alone tell closed is closed by the points too.
TEST(SessionBody, StoredPointsTellTheLapsTheDecoderClosedFromTheUnfinishedLastOne) {
    for (bool closed : {true, false})
        for (int shape = 0; shape < 32; ++shape) {
            std::vector<int> valid;
            for (int j = 1; j <= 5; ++j)
                if (shape & 1 << (j - 1))
                    valid.push_back(j);
            TSessionDescription s = WithPoints(closed, {});
            for (int j : valid)
                s.Points[static_cast<std::size_t>(j)] = {45'000'000 + j, 5'000'000 + j};
            SCOPED_TRACE(std::string(closed ? "circuit" : "stage") + ", points mask " +
                         std::to_string(shape));
            for (int lap = 0; lap < 2; ++lap)
                for (std::uint8_t k = 1; k <= 5; ++k) {
                    s.Stream.push_back(Rec(static_cast<std::uint16_t>(100 * lap + k)));
                    s.Stream.push_back(Block(k, 10'000u * k));
                }
            // The driver pulls in past the first sector point.
            s.Stream.push_back(Rec(999));
            s.Stream.push_back(Block(1, 7'000));
            s.Stream.push_back(Rec(998));
            const TDecoded d = Decode(s);
            const Data::TLapClosing closing(d.Out.Points, closed);
            ASSERT_GT(d.Out.Laps.Count(), 0);
            for (int i = 1; i <= d.Out.Laps.Count(); ++i) {
                // A lap the decoder closed ends on its closing block, before the last sample; the
                // lap it kept open ends on the session's last sample.
                const bool closedByDecoder = d.Out.Laps.GetRef(i).End < d.Out.Records.Count();
                EXPECT_EQ(closing.IsFinished(d.Out.Laps.GetRef(i)), closedByDecoder || closing.Sector() == 6)
                    << "lap " << i;
                // A read that takes a lap for closed from the laps alone, without the points.
                if (Data::TLapClosing::KnownClosed(d.Out.Laps, i)) {
                    EXPECT_TRUE(closing.IsFinished(d.Out.Laps.GetRef(i))) << "lap " << i;
                }
            }
        }
}

TEST(SessionBody, LapTimesSpeedsAndSharedBoundarySample) {
    TSessionDescription s = WithPoints(true, {1, 2});
    for (int i = 0; i < 250; ++i)
        s.Stream.push_back(Rec(static_cast<std::uint16_t>(i)));
    s.Stream.push_back(Block(1, 20'000));
    s.Stream.push_back(Block(2, 21'500));
    s.Stream.push_back(Block(3, 19'250, 1000)); // speed bytes E8 03
    s.Stream.push_back(Rec(1));
    s.Stream.push_back(Block(3, 0)); // a closing block with time 0 writes but closes nothing
    s.Stream.push_back(Rec(2));
    s.Stream.push_back(Block(3, 5'000));
    const TDecoded d = Decode(s);
    ASSERT_EQ(d.Out.Laps.Count(), 2);
    const Data::TLap& lap = d.Out.Laps.GetRef(1);
    EXPECT_EQ(lap.Start, 1);
    EXPECT_EQ(lap.End, 250);
    EXPECT_EQ(lap.Time.Value(), 60'750'000);
    EXPECT_EQ(lap.Speeds[0].GetValue(3), 100'000);
    EXPECT_EQ(lap.Speeds[4].GetValue(3), 500);
    EXPECT_EQ(d.Out.Records.Count(), 252);
    // The next lap starts on the sample that closed the first; the zero-time block wrote its
    // sector without closing the lap.
    const Data::TLap& next = d.Out.Laps.GetRef(2);
    EXPECT_EQ(next.Start, 250);
    EXPECT_EQ(next.End, 252);
    EXPECT_EQ(next.Time.Value(), 5'000'000);
    EXPECT_EQ(d.BlockReads.size(), 5u);
}

TEST(SessionBody, RecordLayoutsWithAndWithoutGforce) {
    for (bool gforce : {true, false}) {
        SCOPED_TRACE(gforce);
        TSessionDescription s = WithPoints(true, {});
        s.Gforce = gforce;
        TRecord r = Rec(0x0123);
        r.AxisX = 0x03E8, r.AxisY = 0x044C, r.AxisZ = 0x0384; // 1000, 1100, 900
        s.Stream = {r};
        const TDecoded d = Decode(s);
        ASSERT_EQ(d.Out.Records.Count(), 1);
        const Data::TGpsCoordinate& c = d.Out.Records.GetRef(1);
        EXPECT_EQ(c.Speed, 291);
        EXPECT_EQ(c.Latitude, 45'300'000);
        EXPECT_EQ(c.Longitude, 5'100'000);
        EXPECT_EQ(c.Altitude, 123);
        EXPECT_EQ(c.Gforce.X, 0);
        EXPECT_EQ(c.Gforce.Y, gforce ? 100 : 0);
        EXPECT_EQ(c.Gforce.Z, gforce ? -100 : 0);
    }
}

TEST(SessionBody, MarkerLookAlikesAndOutOfRangeSectors) {
    TSessionDescription s = WithPoints(true, {});
    s.Gforce = false;
    // 80 80 80 12 ...: a record whose speed is 0x8080, not a marker.
    s.Stream.push_back(TRawBytes{{0x80, 0x80, 0x80, 0x12, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}});
    s.Stream.push_back(Block(0, 5000));
    s.Stream.push_back(Block(6, 5000));
    s.Stream.push_back(Rec(5));
    const TDecoded d = Decode(s);
    ASSERT_EQ(d.Out.Records.Count(), 2);
    EXPECT_EQ(d.Out.Records.GetRef(1).Speed, 0x8080);
    EXPECT_EQ(d.Out.Records.GetRef(2).Speed, 5);
    EXPECT_EQ(d.BlockReads.size(), 2u);
    EXPECT_EQ(d.Out.Laps.Count(), 0);
}

TEST(SessionBody, NothingPastTheEndIsRead) {
    struct Case {
        const char* Name;
        std::vector<TStreamItem> Stream;
        std::int32_t EndAdjust;
        int Records;
        int BlockReads;
        bool FinishPoint;
    };
    const Case cases[] = {
        {"last record ends on the end address", {Rec(1), Rec(2)}, 0, 2, 0, true},
        {"last record cut by one byte", {Rec(1), Rec(2)}, -1, 1, 0, true},
        {"marker address cut", {Rec(1), Block(1, 1000)}, -1, 1, 0, true},
        {"marker bytes cut after three", {Rec(1), TRawBytes{{0x80, 0x80, 0x80}}}, 0, 1, 0, true},
        {"whole marker at the end", {Rec(1), Block(1, 1000)}, 0, 1, 1, true},
        {"body of the fixed part only", {Rec(1)}, -20, 0, 0, true},
        {"body under 173 bytes", {Rec(1)}, -20 - 100, 0, 0, true},
        {"body of 7 bytes: no whole point", {Rec(1)}, -20 - 173 + 7, 0, 0, false},
        {"end address at the body's start", {Rec(1)}, -20 - 173, 0, 0, false},
        {"end address before the body", {Rec(1)}, -20 - 173 - 50, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSessionDescription s = WithPoints(true, {1});
        s.Stream = c.Stream;
        s.EndAdjust = c.EndAdjust;
        TLoggerImage image;
        image.AddSession(s);
        const auto& place = image.Placement(1);
        const std::int64_t size = std::int64_t{place.End} - place.Start - 133;
        // Exactly the body, on the heap, so a read past it shows under the sanitizers.
        std::unique_ptr<std::uint8_t[]> body(new std::uint8_t[size > 0 ? static_cast<std::size_t>(size) : 1]);
        for (std::int64_t i = 0; i < size; ++i)
            body[static_cast<std::size_t>(i)] =
                image.Flash(place.Start + 133 + static_cast<std::uint32_t>(i));
        Data::TSessionDownload out;
        int reads = 0;
        Quarlo::TSessionBody decoder(true, true);
        decoder.Decode(
            body.get(), size > 0 ? static_cast<std::size_t>(size) : 0,
            [&](std::int32_t, int size) {
                ++reads;
                return TBytes(static_cast<std::size_t>(size), 1);
            },
            out);
        EXPECT_EQ(out.Records.Count(), c.Records);
        EXPECT_EQ(reads, c.BlockReads);
        EXPECT_EQ(!out.Points[0].IsEmpty(), c.FinishPoint);
    }
}

} // namespace

/*
 * Builds the download a described session should decode to, and compares a decoded download with
 * it. Expected copies the eleven points, walks the stream in order, turns records into samples and
 * lets lap blocks fill and close laps. ExpectSameDownload then checks points, samples and laps in
 * that order.
 */
#pragma once

#include "SessionDescription.h"
#include "data/SessionDownload.h"

#include <gtest/gtest.h>

// What a described session must decode to, worked out from the description: samples in
// stream order, and a lap closed by each block of the closing sector with a non-zero time.
// `movedFifth` is where a point-to-point track files its fifth point and sector.
inline Data::TSessionDownload Expected(const LoggerSim::TSessionDescription& s, int closingSector,
                                       int movedFifth = 0) {
    Data::TSessionDownload out;
    for (int p = 0; p < 11; ++p) {
        out.Points[p].Latitude = s.Points[p].Latitude;
        out.Points[p].Longitude = s.Points[p].Longitude;
    }
    // Sector 5's point moves into the slot given by movedFifth, and slot 5 is left empty.
    if (movedFifth) {
        out.Points[movedFifth].Latitude = s.Points[5].Latitude;
        out.Points[movedFifth].Longitude = s.Points[5].Longitude;
        out.Points[5] = Data::TGpsCoordinate();
    }
    Data::TLap lap;
    lap.Start = 1;
    for (const LoggerSim::TStreamItem& item : s.Stream) {
        if (const auto* r = std::get_if<LoggerSim::TRecord>(&item)) {
            Data::TGpsCoordinate c;
            c.Speed = r->Speed;
            c.Latitude = r->Latitude;
            c.Longitude = r->Longitude;
            c.Altitude = r->Altitude;
            if (s.Gforce) {
                // Axes are stored offset by 1000, so 1100 becomes 100 and 900 becomes -100;
                // without g-force they stay 0.
                c.Gforce.X = static_cast<std::int16_t>(r->AxisX - 1000);
                c.Gforce.Y = static_cast<std::int16_t>(r->AxisY - 1000);
                c.Gforce.Z = static_cast<std::int16_t>(r->AxisZ - 1000);
            }
            out.Records.Add(c);
        } else if (const auto* b = std::get_if<LoggerSim::TLapBlock>(&item)) {
            // With points 1, 2 and 5 on a stage, movedFifth is 3, so a sector-5 block fills
            // SectorTimes[2].
            const int sector = b->Sector == 5 && movedFifth ? movedFifth : b->Sector;
            lap.SectorTimes[sector - 1] = TTimeValue(std::int64_t{b->TimeMs} * 1000);
            // The lap time is the sum of all five slots, so a later block of the same sector
            // replaces its time rather than adding to it: 20'000 + 21'500 + 19'250 ms gives
            // 60'750'000.
            lap.Time = TTimeValue();
            for (const TTimeValue& t : lap.SectorTimes)
                lap.Time += t;
            for (int i = 0; i < 5; ++i)
                lap.Speeds[i].SetValue(b->Speeds[i], 1);
            // A closing block with time 0 writes its sector but closes nothing.
            if (sector == closingSector && b->TimeMs != 0) {
                lap.End = out.Records.Count();
                out.Laps.Add(lap);
                lap = Data::TLap();
                // The next lap starts on the sample that ended the last one, so both laps share
                // it.
                lap.Start = out.Records.Count();
            }
        }
    }
    // The open last lap is kept only if some block since the last close gave it a non-zero time.
    if (lap.Time != TTimeValue()) {
        lap.End = out.Records.Count();
        out.Laps.Add(lap);
    }
    return out;
}

inline void ExpectSameDownload(const Data::TSessionDownload& got, const Data::TSessionDownload& want) {
    for (int p = 0; p < 11; ++p) {
        EXPECT_EQ(got.Points[p].Latitude, want.Points[p].Latitude) << "point " << p;
        EXPECT_EQ(got.Points[p].Longitude, want.Points[p].Longitude) << "point " << p;
    }
    // This stops the test on a count mismatch, so the loop below never indexes past either list.
    ASSERT_EQ(got.Records.Count(), want.Records.Count());
    for (int i = 1; i <= want.Records.Count(); ++i) {
        const Data::TGpsCoordinate& g = got.Records.GetRef(i);
        const Data::TGpsCoordinate& w = want.Records.GetRef(i);
        ASSERT_TRUE(g.Latitude == w.Latitude && g.Longitude == w.Longitude && g.Altitude == w.Altitude &&
                    g.Speed == w.Speed && g.Gforce.X == w.Gforce.X && g.Gforce.Y == w.Gforce.Y &&
                    g.Gforce.Z == w.Gforce.Z && g.Gforce.Spare == 0)
            << "record " << i;
    }
    ASSERT_EQ(got.Laps.Count(), want.Laps.Count());
    for (int i = 1; i <= want.Laps.Count(); ++i) {
        const Data::TLap& g = got.Laps.GetRef(i);
        const Data::TLap& w = want.Laps.GetRef(i);
        EXPECT_EQ(g.Start, w.Start) << "lap " << i;
        EXPECT_EQ(g.End, w.End) << "lap " << i;
        EXPECT_EQ(g.Time.Value(), w.Time.Value()) << "lap " << i;
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(g.SectorTimes[k].Value(), w.SectorTimes[k].Value())
                << "lap " << i << " sector " << k + 1;
            // A speed set at scale 1 reads ×100 at scale 3: 1000 gives 100'000.
            EXPECT_EQ(g.Speeds[k].GetValue(3), w.Speeds[k].GetValue(3)) << "lap " << i << " speed " << k + 1;
        }
    }
}

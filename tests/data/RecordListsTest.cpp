/*
 * Checks the list template with the data records: reads outside the list return a default record
 * and log a line, assignment copies elements and raises the target's version, and a fresh session
 * body starts empty.
 */
#include "DebugCapture.h"
#include "QtPrinters.h"
#include "core/List.h"
#include "data/GforceXYZ.h"
#include "data/GpsCoordinate.h"
#include "data/Lap.h"
#include "data/SessionDownload.h"

#include <gtest/gtest.h>

TEST(RecordLists, BadPositionsGiveEachRecordsOwnDefault) {
    Ry::TList<Data::TGpsCoordinate> samples;
    Data::TGpsCoordinate sample;
    sample.Latitude = 0;
    sample.Longitude = 0;
    samples.Add(sample);
    TDebugCapture capture;
    // The empty sample, not a zero one: a zero sample is a real point on the equator.
    EXPECT_TRUE(samples.Get(0).IsEmpty());
    // Positions count from 1, so 0 and 2 both lie outside this one-element list.
    EXPECT_TRUE(samples[2].IsEmpty());
    EXPECT_FALSE(samples.Get(1).IsEmpty());
    // Each of the two bad reads logs one line; the valid read logs none.
    EXPECT_EQ(capture.Lines().filter("TList|").size(), 2);

    Ry::TList<Data::TLap> laps;
    const Data::TLap lap = laps.Get(1);
    // A read from an empty list gives a lap that is zero throughout, its sector times and speeds
    // included.
    EXPECT_EQ(lap.Id | lap.Session | lap.Start | lap.End, 0);
    EXPECT_EQ(lap.Time.Value(), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lap.SectorTimes[i].Value(), 0);
        EXPECT_EQ(lap.Speeds[i].GetValue(3), 0);
    }

    Ry::TList<Data::TGforceXYZ> gforces;
    const Data::TGforceXYZ g = gforces.Get(-3);
    EXPECT_EQ(g.X | g.Y | g.Z | g.Spare, 0);
}

TEST(RecordLists, AssignmentCopiesRecordsAndRaisesTheTargetsVersion) {
    Ry::TList<Data::TGpsCoordinate> loaded;
    for (int i = 1; i <= 3; ++i) {
        Data::TGpsCoordinate c;
        c.Latitude = i;
        c.Gforce.Z = static_cast<std::int16_t>(-i);
        loaded.Add(c);
    }
    Ry::TList<Data::TGpsCoordinate> working;
    working.Add(Data::TGpsCoordinate());
    working = loaded;
    // The version counts changes: the target's one Add plus the assignment give 2.
    EXPECT_EQ(working.GetVersion(), 2);
    ASSERT_EQ(working.Count(), 3);
    EXPECT_EQ(working.GetRef(3).Latitude, 3);
    EXPECT_EQ(working.GetRef(3).Gforce.Z, -3);
    EXPECT_EQ(loaded.GetVersion(), 3) << "the source is left alone";

    // Appending the list's own last element again, as the displayed lap does.
    working.Add(working.GetRef(working.Count()));
    // GetRef returns a reference into the same list that this Add grows, yet the appended copy
    // must still hold the last element's values.
    EXPECT_EQ(working.GetRef(4).Latitude, 3);
}

TEST(RecordLists, NewSessionBodyIsEmpty) {
    const Data::TSessionDownload body;
    for (const Data::TGpsCoordinate& point : body.Points)
        EXPECT_TRUE(point.IsEmpty());
    EXPECT_EQ(body.Laps.Count(), 0);
    EXPECT_EQ(body.Records.Count(), 0);
}

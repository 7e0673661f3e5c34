/*
 * Checks Ry::TList and Ry::TSortedList holding plain values: reading from an empty list, copying,
 * assigning and comparing text lists, and assigning double lists.
 */
#include "QtPrinters.h"
#include "core/List.h"
#include "core/Point3D.h"
#include "core/SortedList.h"

#include <gtest/gtest.h>

// Get on an empty list returns a zero or empty value, at index 0 as at index 1.
TEST(ValueLists, PlainValuesDefaultToZero) {
    EXPECT_EQ(Ry::TList<double>().Get(1), 0.0);
    EXPECT_EQ(Ry::TList<unsigned int>().Get(0), 0u);
    EXPECT_EQ(Ry::TList<UnicodeString>().Get(1), UnicodeString());
    const RyGeometry::TPoint3D p = Ry::TList<RyGeometry::TPoint3D>().Get(1);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.z, 0);
}

TEST(ValueLists, TextListsCopyAssignAndCompareExactly) {
    Ry::TList<UnicodeString> names;
    names.Add("Spa");
    names.Add("Monza");
    const Ry::TList<UnicodeString> copy(names);
    EXPECT_EQ(copy.GetVersion(), 1);
    EXPECT_FALSE(copy != names);

    Ry::TList<UnicodeString> other;
    other.Add("Spa");
    other.Add("monza");
    EXPECT_TRUE(other != names) << "case matters";

    other = names;
    EXPECT_FALSE(other != names);

    Ry::TSortedList<UnicodeString> sorted(copy);
    EXPECT_EQ(sorted.Find("Monza"), 2);
}

TEST(ValueLists, DoublesAssignedBack) {
    Ry::TList<double> speeds;
    for (double v : {1.5, 2.5, 3.5})
        speeds.Add(v);
    Ry::TList<double> smoothed;
    // Indexes start at 1: Get(1) is 1.5 and Get(2) is 2.5, averaging 2.0.
    smoothed.Add((speeds.Get(1) + speeds.Get(2)) / 2);
    speeds = smoothed;
    EXPECT_EQ(speeds.Count(), 1);
    EXPECT_EQ(speeds.Get(1), 2.0);
}

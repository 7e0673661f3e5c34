#include "data/GpsCoordinate.h"

#include "DebugCapture.h"

#include <gtest/gtest.h>

namespace {

Data::TGpsCoordinate At(int latitude, int longitude, int altitude = 0) {
    Data::TGpsCoordinate c;
    c.Latitude = latitude;
    c.Longitude = longitude;
    c.Altitude = altitude;
    return c;
}

} // namespace

TEST(GpsCoordinate, DefaultIsTheEmptySample) {
    TDebugCapture capture;
    const Data::TGpsCoordinate c;
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(c.Altitude, 0);
    EXPECT_EQ(c.Speed, 0);
    EXPECT_EQ(c.Gforce.X | c.Gforce.Y | c.Gforce.Z | c.Gforce.Spare, 0);
    EXPECT_EQ(capture.Lines(), QStringList{"TGpsCoordinate|Constructor|"});

    for (auto [lat, lon] : {std::pair{-1, 0}, {0, -1}, {0, 0}})
        EXPECT_FALSE(At(lat, lon).IsEmpty()) << lat << "," << lon;
}

TEST(GpsCoordinate, CodedDegreesAndMinutesToRadians) {
    EXPECT_DOUBLE_EQ(At(45300000, 0).LatitudeRad(), 0.7941248096574199);
    EXPECT_DOUBLE_EQ(At(0, 48512345).LongitudeRad(), 0.8526615528841622);
}

TEST(GpsCoordinate, EarthCentredPosition) {
    struct Case {
        int latitude, longitude, altitude;
        double x, y, z;
    };
    for (const Case& c : {Case{0, 0, 0, 6378137.0, 0, 0}, Case{90000000, 0, 0, 0, 0, 6356752.3142},
                          Case{45000000, 0, 1000, 4517661.5895, 0, 4487419.1195}}) {
        const RyGeometry::TPoint3D p = At(c.latitude, c.longitude, c.altitude).ToPoint3D();
        EXPECT_NEAR(p.x, c.x, 1e-3) << c.latitude;
        EXPECT_NEAR(p.y, c.y, 1e-6) << c.latitude;
        EXPECT_NEAR(p.z, c.z, 1e-3) << c.latitude;
    }
    const RyGeometry::TPoint3D origin = Data::TGpsCoordinate().ToPoint3D();
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(origin.z, 0);
}

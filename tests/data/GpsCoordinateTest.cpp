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

TEST(GpsCoordinate, GforcePacksIntoOneSigned64BitValueAndBack) {
    struct Case {
        int x, y, z, spare;
        std::int64_t packed;
    };
    for (const Case& c :
         {Case{1, -1, 0, 0, 4294901761LL}, Case{-1, 0, 0, 0, 65535}, Case{0, 0, 1, 0, 4294967296LL},
          Case{-1, -1, -1, -1, -1}, Case{0, 0, 0, -32768, std::int64_t{-0x7FFFFFFFFFFFFFFF} - 1},
          Case{-1000, 32767, -32768, 0, 0x00008000'7FFF'FC18LL}}) {
        Data::TGforceXYZ g;
        g.X = static_cast<std::int16_t>(c.x);
        g.Y = static_cast<std::int16_t>(c.y);
        g.Z = static_cast<std::int16_t>(c.z);
        g.Spare = static_cast<std::int16_t>(c.spare);
        EXPECT_EQ(Data::GforceToInt64(g), c.packed) << c.x << "," << c.y << "," << c.z;
        const Data::TGforceXYZ back = Data::GforceFromInt64(c.packed);
        EXPECT_EQ(back.X, c.x);
        EXPECT_EQ(back.Y, c.y);
        EXPECT_EQ(back.Z, c.z);
        EXPECT_EQ(back.Spare, c.spare);
    }
}

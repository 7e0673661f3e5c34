/*
 * Checks the GPS sample record: its empty default state, conversion of coded latitude and
 * longitude to radians and to an earth-centred position on the ellipsoid, batch conversion along
 * an array against one-by-one conversion, and packing of the four 16-bit g-force axes into one
 * 64-bit value. At builds samples from coded angles, and LibraryPosition recomputes each position
 * straight from std::sin and std::cos as the reference.
 */
#include "data/GpsCoordinate.h"

#include "DebugCapture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// Only latitude, longitude and altitude are set; every other field keeps the constructor's
// default, and altitude defaults to zero.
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
    // Constructing the sample logs exactly one debug line, and none of the checks above adds
    // another.
    EXPECT_EQ(capture.Lines(), QStringList{"TGpsCoordinate|Constructor|"});

    // Zero or minus one in either coordinate is a real position, so the empty marker must be some
    // other value than these.
    for (auto [lat, lon] : {std::pair{-1, 0}, {0, -1}, {0, 0}})
        EXPECT_FALSE(At(lat, lon).IsEmpty()) << lat << "," << lon;
}

TEST(GpsCoordinate, CodedDegreesAndMinutesToRadians) {
    // 45300000 reads as 45 degrees 30 minutes, that is 45.5 degrees, and 45.5 * pi / 180 =
    // 0.79412... rad.
    EXPECT_DOUBLE_EQ(At(45300000, 0).LatitudeRad(), 0.7941248096574199);
    EXPECT_DOUBLE_EQ(At(0, 48512345).LongitudeRad(), 0.8526615528841622);
}

TEST(GpsCoordinate, EarthCentredPosition) {
    struct Case {
        int latitude, longitude, altitude;
        double x, y, z;
    };
    // The equator at the prime meridian lands on the semi-major axis and the pole on the polar
    // radius; the third case's altitude 1000 is 100 m, as LibraryPosition scales altitude by 0.1.
    for (const Case& c : {Case{0, 0, 0, 6378137.0, 0, 0}, Case{90000000, 0, 0, 0, 0, 6356752.3142},
                          Case{45000000, 0, 1000, 4517661.5895, 0, 4487419.1195}}) {
        const RyGeometry::TPoint3D p = At(c.latitude, c.longitude, c.altitude).ToPoint3D();
        EXPECT_NEAR(p.x, c.x, 1e-3) << c.latitude;
        EXPECT_NEAR(p.y, c.y, 1e-6) << c.latitude;
        EXPECT_NEAR(p.z, c.z, 1e-3) << c.latitude;
    }
    // The empty default sample maps exactly to the origin rather than to a point on the ellipsoid.
    const RyGeometry::TPoint3D origin = Data::TGpsCoordinate().ToPoint3D();
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(origin.z, 0);
}

// The position from the library's sine and cosine of the coded angles, term for term.
RyGeometry::TPoint3D LibraryPosition(const Data::TGpsCoordinate& c) {
    const double phi = c.LatitudeRad();
    const double lambda = c.LongitudeRad();
    const double h = c.Altitude * 0.1;
    // Prime vertical radius of curvature on the WGS 84 ellipsoid: semi-major axis over sqrt(1 -
    // e^2 sin^2 phi).
    const double n = 6378137.0 / std::sqrt(1.0 - 0.00669438000426084 * std::sin(phi) * std::sin(phi));
    return {(n + h) * std::cos(phi) * std::cos(lambda), (n + h) * std::cos(phi) * std::sin(lambda),
            (n * (1.0 - 0.00669438000426084) + h) * std::sin(phi)};
}

// The position shares the trigonometry of the whole minutes between samples: it must stay on
// the library's own to the nanometre, at the ends of a minute too, and a lap converted at once
// must give each sample exactly what it gives alone, whatever minutes came before.
TEST(GpsCoordinate, PositionsAgreeWithTheLibrarysTrigonometryAndAlongALap) {
    // The int extremes lie far past half a turn, which is why they get the wider tolerance below.
    constexpr int Min = std::numeric_limits<int>::min();
    constexpr int Max = std::numeric_limits<int>::max();
    // The samples step across minute boundaries forward and back, through zero, the pole and
    // half-turn, negatives and the int extremes, and repeat the first sample last so its batch
    // result follows other minutes.
    const std::vector<Data::TGpsCoordinate> samples = {
        At(48512345, 2212345, 1234),
        At(48519999, 2219999, 0),
        At(48520000, 2220000, -50),
        At(48519999, 2219999, 10),
        At(48510000, 2215000, 0),
        At(0, 0, 0),
        At(0, 9999, 0),
        At(9999, 0, 0),
        At(89599999, 179599999, 0),
        At(90000000, 180000000, 0),
        At(-48512345, -2212345, 0),
        At(Max, Min, 655350),
        At(Min, Max, 0),
        At(48512345, 2212345, 1234),
        At(-1, 5, 0),
    };
    std::vector<RyGeometry::TPoint3D> alongTheLap;
    // Converts the whole array in one pass, handing each index and point to the callback in order.
    Data::TGpsCoordinate::VisitPoints3D(
        samples.data(), static_cast<int>(samples.size()),
        [&](int, const RyGeometry::TPoint3D& p) { alongTheLap.push_back(p); });
    ASSERT_EQ(alongTheLap.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Data::TGpsCoordinate& c = samples[i];
        SCOPED_TRACE(testing::Message() << c.Latitude << ", " << c.Longitude);
        const RyGeometry::TPoint3D alone = c.ToPoint3D();
        const RyGeometry::TPoint3D library = LibraryPosition(c);
        // A nanometre on the earth; past half a turn the library's own angle is rounded to some
        // 1e-14 rad, a few hundredths of a micrometre.
        const auto onEarth = [](std::int64_t coded) { return coded >= -180000000 && coded <= 180000000; };
        const double tolerance = onEarth(c.Latitude) && onEarth(c.Longitude) ? 1e-9 : 1e-7;
        EXPECT_NEAR(alone.x, library.x, tolerance);
        EXPECT_NEAR(alone.y, library.y, tolerance);
        EXPECT_NEAR(alone.z, library.z, tolerance);
        // Batch and single conversion must agree bit for bit, not just within tolerance.
        EXPECT_EQ(alongTheLap[i].x, alone.x);
        EXPECT_EQ(alongTheLap[i].y, alone.y);
        EXPECT_EQ(alongTheLap[i].z, alone.z);
    }
}

TEST(GpsCoordinate, GforcePacksIntoOneSigned64BitValueAndBack) {
    struct Case {
        int x, y, z, spare;
        std::int64_t packed;
    };
    // X fills the low 16 bits, then Y, Z, and Spare the top: X=1, Y=-1 gives 0xFFFF0001 =
    // 4294901761, and Spare=-32768 sets only the sign bit, the int64 minimum.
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

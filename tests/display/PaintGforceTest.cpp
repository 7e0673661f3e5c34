#include "PainterFixture.h"

using Display::TDisplayLap;

namespace {

class PaintGforceTest : public PainterFixture {
protected:
    void Paint(const TRectF& rect = {0, 0, 300, 300}) { Engine().PaintGForce(Canvas, rect); }

    // Every g-force sample of lap i set to g.
    void Constant(int i, Data::TGforceXYZ g) {
        Ry::TList<Data::TGforceXYZ>& samples = Lap(i).Gforces;
        for (int k = 1; k <= samples.Count(); ++k)
            samples.Set(k, g);
    }
    void SetPeak(int i, Data::TGforceXYZ g, double time) {
        Lap(i).Peaks.Clear();
        Lap(i).PeakTimes.Clear();
        Lap(i).Peaks.Add(g);
        Lap(i).PeakTimes.Add(time);
    }
};

Data::TGforceXYZ G(int x, int y) {
    Data::TGforceXYZ g;
    g.X = static_cast<std::int16_t>(x);
    g.Y = static_cast<std::int16_t>(y);
    return g;
}

} // namespace

TEST_F(PaintGforceTest, NoLapPaintsNothingAndLapsWithoutDataOnlyTheTarget) {
    Paint();
    EXPECT_TRUE(Canvas.Calls.empty());
    Show(2);
    Paint();
    EXPECT_EQ(Canvas.Names(),
              (QStringList{"BeginScene", "DrawLine", "DrawLine", "DrawEllipse", "DrawEllipse", "DrawEllipse",
                           "DrawEllipse", "DrawEllipse", "DrawEllipse", "EndScene"}));
}

TEST_F(PaintGforceTest, AxesAndRingsOfASquarePanel) {
    Show(1, false, 60, true);
    Paint();
    const std::vector<TCanvasCall> lines = Canvas.Named("DrawLine");
    EXPECT_EQ(lines[0].Numbers, (std::vector<double>{0, 150, 300, 150, 1}));
    EXPECT_EQ(lines[1].Numbers, (std::vector<double>{150, 0, 150, 300, 1}));
    EXPECT_EQ(lines[0].State.Stroke.Color, 0xFF000000u);
    const std::vector<TCanvasCall> rings = Canvas.Named("DrawEllipse");
    ASSERT_GE(rings.size(), 6u);
    for (int i = 1; i <= 6; ++i) {
        const TCanvasCall& ring = rings[static_cast<std::size_t>(i - 1)];
        EXPECT_NEAR(ring.Numbers[2] - 150, 22.5 * i, 1e-4) << i;
        EXPECT_NEAR(150 - ring.Numbers[1], 22.5 * i, 1e-4) << i;
        EXPECT_EQ(ring.State.Stroke.Color, i % 2 ? 0xFFE5E5E5u : 0xFFB0B0B0u) << i;
    }
}

TEST_F(PaintGforceTest, DotsOfTheLastHalfSecondWithLapOneOnTop) {
    Show(2, false, 60, true);
    Constant(1, G(100, 0));
    Constant(2, G(0, -100));
    Engine().Seek(2);
    Paint();
    const std::vector<TCanvasCall> dots = Canvas.Named("FillEllipse");
    ASSERT_EQ(dots.size(), 20u) << "the current value and nine more every 0.05 s";
    EXPECT_EQ(dots[0].State.Fill.Color, Lap(2).Colour);
    EXPECT_EQ(dots[10].State.Fill.Color, Lap(1).Colour);
    // (100, 0) sits 49.5 px right of the centre.
    EXPECT_NEAR(dots[10].Numbers[0], 150 + 49.5 - 7.5, 1e-4);
    EXPECT_NEAR(dots[10].Numbers[2], 150 + 49.5 + 7.5, 1e-4);
    EXPECT_EQ(dots[10].Numbers[4], 0.75);
    EXPECT_NEAR(dots[11].Numbers[2] - dots[11].Numbers[0], 10, 1e-4);
    EXPECT_EQ(dots[11].Numbers[4], 0.25);
    EXPECT_NEAR(dots[0].Numbers[1], 150 - 49.5 - 7.5, 1e-4);
}

TEST_F(PaintGforceTest, PeakTrail) {
    Show(1, false, 60, true);
    Engine().Seek(3);
    struct Case {
        const char* Name;
        Data::TGforceXYZ Peak;
        Data::TGforceXYZ Current;
        std::vector<std::pair<int, int>> Peaks;
    };
    const Case cases[] = {
        {"near and larger replaces", G(0, 0), G(40, 30), {{40, 30}}},
        {"far is put in front", G(0, 0), G(80, 0), {{80, 0}, {0, 0}}},
        {"near and smaller stays", G(40, 30), G(10, 0), {{40, 30}}},
        {"equal stays", G(40, 30), G(30, 40), {{40, 30}}},
    };
    for (const Case& c : cases) {
        SetPeak(1, c.Peak, 2.5);
        Constant(1, c.Current);
        Paint();
        const Ry::TList<Data::TGforceXYZ>& peaks = Lap(1).Peaks;
        ASSERT_EQ(peaks.Count(), static_cast<int>(c.Peaks.size())) << c.Name;
        for (int n = 1; n <= peaks.Count(); ++n) {
            EXPECT_EQ(peaks.GetRef(n).X, c.Peaks[n - 1].first) << c.Name;
            EXPECT_EQ(peaks.GetRef(n).Y, c.Peaks[n - 1].second) << c.Name;
        }
        EXPECT_EQ(Lap(1).PeakTimes.Count(), peaks.Count());
    }
}

TEST_F(PaintGforceTest, PeaksAtTheAxisLimitsStandApartInsteadOfWrappingTheirSquaredDistance) {
    Show(1, false, 60, true);
    Engine().Seek(3);
    // Garbled records hold any 16-bit value: the squares add up past 2^31. Counted in 32 bits
    // the sum would wrap below 5000 and the far value would be taken for the same peak.
    SetPeak(1, G(-32768, -32768), 2.5);
    Constant(1, G(32767, 32767));
    Paint();
    ASSERT_EQ(Lap(1).Peaks.Count(), 2);
    EXPECT_EQ(Lap(1).Peaks.GetRef(1).X, 32767);
    EXPECT_EQ(Lap(1).Peaks.GetRef(2).X, -32768);
}

TEST_F(PaintGforceTest, APausedReplayAddsNoSecondPeakAndPeaksAgeOrGoWhenTheReplayGoesBack) {
    Show(1, false, 60, true);
    Constant(1, G(200, 0));
    Engine().Seek(3);
    Paint();
    Paint();
    ASSERT_EQ(Lap(1).Peaks.Count(), 1);
    EXPECT_EQ(Lap(1).PeakTimes.GetRef(1), 3);
    Canvas.Calls.clear();
    Paint();
    const std::vector<TCanvasCall> outlines = Canvas.Named("DrawEllipse");
    ASSERT_EQ(outlines.size(), 7u) << "six rings and the peak";
    EXPECT_EQ(outlines.back().State.Stroke.Color, Lap(1).Colour);
    EXPECT_NEAR(outlines.back().Numbers[2] - outlines.back().Numbers[0], 10, 1e-4);

    // Back before the peak: it goes.
    Constant(1, G(0, 0));
    Engine().Seek(1);
    Paint();
    ASSERT_EQ(Lap(1).Peaks.Count(), 1);
    EXPECT_EQ(Lap(1).Peaks.GetRef(1).X, 0);
    // Over two seconds later the old peak goes too.
    Constant(1, G(300, 0));
    Engine().Seek(3.5);
    Paint();
    ASSERT_EQ(Lap(1).Peaks.Count(), 1);
    EXPECT_EQ(Lap(1).Peaks.GetRef(1).X, 300);
}

TEST_F(PaintGforceTest, AFailureMidwayStillEndsTheScene) {
    Show(1, false, 60, true);
    Canvas.ThrowOn("FillEllipse");
    Paint();
    EXPECT_EQ(Canvas.Calls.back().Name, "EndScene");
    EXPECT_EQ(Canvas.SceneDepth(), 0);
}

/*
 * Checks how the engine paints the g-force panel on a recording canvas: the target of axes and six
 * rings, the lap dots and the peak outlines. The fixture paints through `Paint`, which also keeps
 * the discs drawn on bitmaps so later frames' copies can be matched to them. `Dots` and
 * `PeakCircles` sort those copies by whether they have a fill. `Constant` and `SetPeak` rewrite a
 * lap's samples and peak lists before a paint, and the tests read the canvas calls and the peak
 * lists the paint leaves behind.
 */
#include "PainterFixture.h"

#include <algorithm>

using Display::TDisplayLap;

namespace {

class PaintGforceTest : public PainterFixture {
protected:
    // The default 300 x 300 panel puts the centre at (150, 150), the value the expected
    // coordinates below are built from.
    void Paint(const TRectF& rect = {0, 0, 300, 300}) {
        Engine().PaintGForce(Canvas, rect);
        // Must follow every paint; otherwise copies in later frames have no drawn disc to be
        // matched against.
        KeepDrawnDiscs();
    }

    // The dots and the peaks copied onto the panel by the calls so far, in order.
    std::vector<TCopiedDisc> Dots() const { return Copies(true); }
    std::vector<TCopiedDisc> PeakCircles() const { return Copies(false); }

    // Every g-force sample of lap i set to g.
    void Constant(int i, Data::TGforceXYZ g) {
        // The list is indexed from 1, so the loop runs from 1 to Count() inclusive.
        Ry::TList<Data::TGforceXYZ>& samples = Lap(i).Gforces;
        for (int k = 1; k <= samples.Count(); ++k)
            samples.Set(k, g);
    }
    // Clears and refills both lists together, so Peaks and PeakTimes stay the same length with one
    // entry each.
    void SetPeak(int i, Data::TGforceXYZ g, double time) {
        Lap(i).Peaks.Clear();
        Lap(i).PeakTimes.Clear();
        Lap(i).Peaks.Add(g);
        Lap(i).PeakTimes.Add(time);
    }

private:
    // A copy whose fill call has a name is a dot; one without a fill is a peak outline.
    std::vector<TCopiedDisc> Copies(bool filled) const {
        std::vector<TCopiedDisc> found;
        for (const TCopiedDisc& disc : CopiedDiscs())
            if (disc.Fill.Name.isEmpty() != filled)
                found.push_back(disc);
        return found;
    }
};

// Only X and Y are set; each value is narrowed to 16 bits, as in the axis-limit test.
Data::TGforceXYZ G(int x, int y) {
    Data::TGforceXYZ g;
    g.X = static_cast<std::int16_t>(x);
    g.Y = static_cast<std::int16_t>(y);
    return g;
}

} // namespace

// With no lap shown the painter issues no call at all, not even a scene.
TEST_F(PaintGforceTest, NoLapPaintsNothingAndLapsWithoutDataOnlyTheTargetDrawnOnceAndCopied) {
    Paint();
    EXPECT_TRUE(Canvas.Calls.empty());
    Show(2);
    Paint();
    // The target on a bitmap of the panel's size, then copied onto the panel.
    EXPECT_EQ(Canvas.Names(),
              (QStringList{"BeginScene", "BeginScene", "MultyMatrix", "DrawLine", "DrawLine", "DrawEllipse",
                           "DrawEllipse", "DrawEllipse", "DrawEllipse", "DrawEllipse", "DrawEllipse",
                           "EndScene", "DrawBitmap", "EndScene"}));
    // Indices 1 to 11 run from the inner BeginScene to its EndScene, all on bitmap target 1.
    for (std::size_t i = 1; i <= 11; ++i)
        EXPECT_EQ(Canvas.Calls[i].Target, 1) << i;
    const TCanvasCall copy = Canvas.Named("DrawBitmap").front();
    EXPECT_EQ(copy.Target, 0);
    EXPECT_EQ(copy.BitmapSize, QSize(300, 300));
    // Both rectangles span the whole panel and the final number is 1.
    EXPECT_EQ(copy.Numbers, (std::vector<double>{0, 0, 300, 300, 0, 0, 300, 300, 1}));
    EXPECT_TRUE(copy.Flag) << "a plain copy, pixel for pixel";

    // The next frames copy it again; another size draws it anew.
    Canvas.Calls.clear();
    // Same size as before, so the cached bitmap is reused: the copy carries the same key and
    // nothing is drawn again.
    Paint();
    EXPECT_EQ(Canvas.Names(), (QStringList{"BeginScene", "DrawBitmap", "EndScene"}));
    EXPECT_EQ(Canvas.Calls[1].BitmapKey, copy.BitmapKey);
    Canvas.Calls.clear();
    // A 200 x 300 panel does not match the cached size, so the six rings are drawn again on a new
    // bitmap of that size.
    Paint({0, 0, 200, 300});
    EXPECT_EQ(Canvas.Count("DrawEllipse"), 6);
    EXPECT_EQ(Canvas.Named("DrawBitmap").front().BitmapSize, QSize(200, 300));
}

TEST_F(PaintGforceTest, TheTargetIsCopiedOnlyWhereTheCopyLandsOnWholePixels) {
    Show(1);
    struct Case {
        const char* Name;
        TMatrix Matrix;
        bool Copied;
    };
    // Only a pure translation by whole pixels keeps the cached copy pixel-exact; a half-pixel
    // shift, a scale or a turn draws the rings straight onto the panel.
    const Case cases[] = {
        {"moved by whole pixels", CreateTranslationMatrix(3, 4), true},
        {"moved by half a pixel", CreateTranslationMatrix(0.5f, 0), false},
        {"scaled", TMatrix::fromScale(2, 2), false},
        {"turned", CreateRotationMatrix(0.3f), false},
    };
    for (const Case& c : cases) {
        Canvas.Calls.clear();
        Canvas.SetMatrix(c.Matrix);
        Paint();
        const std::vector<TCanvasCall> rings = Canvas.Named("DrawEllipse");
        ASSERT_FALSE(rings.empty()) << c.Name;
        // Target 0 is the panel, so a non-zero target means the rings went to the bitmap.
        EXPECT_EQ(rings.front().Target != 0, c.Copied) << c.Name;
        EXPECT_EQ(Canvas.Count("DrawBitmap"), c.Copied ? 1 : 0) << c.Name;
        if (c.Copied) {
            // The copy is placed under the canvas's own matrix rather than an identity.
            EXPECT_EQ(Canvas.Named("DrawBitmap").front().State.Matrix, c.Matrix) << c.Name;
        }
    }
}

TEST_F(PaintGforceTest, AxesAndRingsOfASquarePanel) {
    Show(1, false, 60, true);
    Paint();
    const std::vector<TCanvasCall> lines = Canvas.Named("DrawLine");
    // The axes span the panel through its centre, 1 px wide.
    EXPECT_EQ(lines[0].Numbers, (std::vector<double>{0, 150, 300, 150, 1}));
    EXPECT_EQ(lines[1].Numbers, (std::vector<double>{150, 0, 150, 300, 1}));
    EXPECT_EQ(lines[0].State.Stroke.Color, 0xFF000000u);
    const std::vector<TCanvasCall> rings = Canvas.Named("DrawEllipse");
    ASSERT_GE(rings.size(), 6u);
    for (int i = 1; i <= 6; ++i) {
        const TCanvasCall& ring = rings[static_cast<std::size_t>(i - 1)];
        // Ring radius is 0.075 of the side per ring: 300 × 0.075 = 22.5, so the sixth ring reaches
        // 135 px.
        EXPECT_NEAR(ring.Numbers[2] - 150, 22.5 * i, 1e-4) << i;
        EXPECT_NEAR(150 - ring.Numbers[1], 22.5 * i, 1e-4) << i;
        // Odd rings are the lighter grey and even rings the darker.
        EXPECT_EQ(ring.State.Stroke.Color, i % 2 ? 0xFFE5E5E5u : 0xFFB0B0B0u) << i;
    }
}

TEST_F(PaintGforceTest, TheTargetIsRoundAndWholeAndTheDotsOnOneScaleInAnyPanel) {
    Show(2, false, 60, true);
    Constant(1, G(100, 0));
    Constant(2, G(0, 100));
    Engine().Seek(2);
    // Square panels as a window of 1024 x 768 and of 1366 x 768 lays them out, panels a splitter
    // dragged made wide or tall, and one off the canvas's origin at fractional pixels.
    for (const TRectF& rect : {TRectF{0, 0, 224, 224}, TRectF{0, 0, 237, 237}, TRectF{0, 0, 400, 200},
                               TRectF{0, 0, 150, 300}, TRectF{10.5f, 20, 233.75f, 257.25f}}) {
        SCOPED_TRACE(testing::Message()
                     << rect.Left << "," << rect.Top << " " << rect.Width() << " x " << rect.Height());
        Canvas.Calls.clear();
        Paint(rect);
        // Rings scale with the shorter side so the target stays round; at most 6 × 0.075 = 0.45 of
        // that side, which keeps it inside the panel.
        const double side = std::min(rect.Width(), rect.Height());
        const double cx = rect.Left + rect.Width() * 0.5;
        const double cy = rect.Top + rect.Height() * 0.5;
        const std::vector<TCanvasCall> lines = Canvas.Named("DrawLine");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].Numbers, (std::vector<double>{rect.Left, cy, rect.Right, cy, 1}));
        EXPECT_EQ(lines[1].Numbers, (std::vector<double>{cx, rect.Top, cx, rect.Bottom, 1}));
        // The target's rings first, then the peaks' outlines.
        const std::vector<TCanvasCall> rings = Canvas.Named("DrawEllipse");
        ASSERT_GE(rings.size(), 6u);
        for (int i = 1; i <= 6; ++i) {
            const std::vector<double>& ring = rings[static_cast<std::size_t>(i - 1)].Numbers;
            // Each ring's box is centred on the panel centre, including the offset, fractional
            // panel.
            EXPECT_NEAR(ring[0], cx - side * 0.075 * i, 1e-3) << i;
            EXPECT_NEAR(ring[1], cy - side * 0.075 * i, 1e-3) << i;
            EXPECT_NEAR(ring[2], cx + side * 0.075 * i, 1e-3) << i;
            EXPECT_NEAR(ring[3], cy + side * 0.075 * i, 1e-3) << i;
            EXPECT_GE(ring[0], rect.Left) << i;
            EXPECT_GE(ring[1], rect.Top) << i;
            EXPECT_LE(ring[2], rect.Right) << i;
            EXPECT_LE(ring[3], rect.Bottom) << i;
        }
        // 100 units across and 100 along stand as far from the centre.
        const std::vector<TCopiedDisc> dots = Dots();
        // Ten dots per lap; lap 2's come first, so dots[0] is lap 2's current value and dots[10]
        // is lap 1's.
        ASSERT_EQ(dots.size(), 20u);
        EXPECT_NEAR(dots[0].Centre.x(), cx, 0.126);
        // A value of 100 maps to 0.165 of the side; positive Y lies below the centre.
        EXPECT_NEAR(dots[0].Centre.y(), cy + side * 0.165, 0.126);
        EXPECT_NEAR(dots[10].Centre.x(), cx + side * 0.165, 0.126);
        EXPECT_NEAR(dots[10].Centre.y(), cy, 0.126);
    }
}

// Lap 2 holds (0, -100), which lands above the centre, while lap 1's (100, 0) lands to the right.
TEST_F(PaintGforceTest, DotsOfTheLastHalfSecondWithLapOneOnTop) {
    Show(2, false, 60, true);
    Constant(1, G(100, 0));
    Constant(2, G(0, -100));
    Engine().Seek(2);
    Paint();
    // Each dot is a copy of a disc drawn once per colour and size, landing within an eighth of
    // a pixel of its place.
    const std::vector<TCopiedDisc> dots = Dots();
    ASSERT_EQ(dots.size(), 20u) << "the current value and nine more every 0.05 s";
    EXPECT_LT(Canvas.Count("FillEllipse"), 20) << "drawn once per colour, size and place";
    // Later laps are copied first, so lap 1's dots come last and are drawn on top.
    EXPECT_EQ(dots[0].Fill.State.Fill.Color, Lap(2).Colour);
    EXPECT_EQ(dots[10].Fill.State.Fill.Color, Lap(1).Colour);
    // (100, 0) sits 49.5 px right of the centre.
    EXPECT_NEAR(dots[10].Centre.x(), 150 + 49.5, 0.126);
    EXPECT_NEAR(dots[10].Centre.y(), 150, 0.126);
    // The current value is a 15 px disc at opacity 0.75; older samples are 10 px at 0.25.
    EXPECT_NEAR(dots[10].Fill.Numbers[2] - dots[10].Fill.Numbers[0], 15, 1e-4);
    EXPECT_EQ(dots[10].Fill.Numbers[4], 0.75);
    EXPECT_NEAR(dots[11].Fill.Numbers[2] - dots[11].Fill.Numbers[0], 10, 1e-4);
    EXPECT_EQ(dots[11].Fill.Numbers[4], 0.25);
    EXPECT_NEAR(dots[0].Centre.x(), 150, 0.126);
    EXPECT_NEAR(dots[0].Centre.y(), 150 - 49.5, 0.126);
    EXPECT_TRUE(dots[0].Ring.Name.isEmpty()) << "a dot has no outline";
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
    // Distances from the old peak are 50, 80, about 42.4 and about 14.1. 80 counts as far and
    // keeps both, newest first. The nearer ones replace the peak only when their magnitude is
    // larger: 50 against 0 replaces, while 10 or an equal 50 against 50 stays.
    const Case cases[] = {
        {"near and larger replaces", G(0, 0), G(40, 30), {{40, 30}}},
        {"far is put in front", G(0, 0), G(80, 0), {{80, 0}, {0, 0}}},
        {"near and smaller stays", G(40, 30), G(10, 0), {{40, 30}}},
        {"equal stays", G(40, 30), G(30, 40), {{40, 30}}},
    };
    for (const Case& c : cases) {
        // The peak is stamped 2.5 s, before the replay time of 3, so age does not remove it.
        SetPeak(1, c.Peak, 2.5);
        Constant(1, c.Current);
        Paint();
        const Ry::TList<Data::TGforceXYZ>& peaks = Lap(1).Peaks;
        ASSERT_EQ(peaks.Count(), static_cast<int>(c.Peaks.size())) << c.Name;
        for (int n = 1; n <= peaks.Count(); ++n) {
            EXPECT_EQ(peaks.GetRef(n).X, c.Peaks[n - 1].first) << c.Name;
            EXPECT_EQ(peaks.GetRef(n).Y, c.Peaks[n - 1].second) << c.Name;
        }
        // Every change to the peak list keeps its times in step.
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
    // The new far value goes in front and the old one stays behind it.
    ASSERT_EQ(Lap(1).Peaks.Count(), 2);
    EXPECT_EQ(Lap(1).Peaks.GetRef(1).X, 32767);
    EXPECT_EQ(Lap(1).Peaks.GetRef(2).X, -32768);
}

TEST_F(PaintGforceTest, APausedReplayAddsNoSecondPeakAndPeaksAgeOrGoWhenTheReplayGoesBack) {
    Show(1, false, 60, true);
    Constant(1, G(200, 0));
    Engine().Seek(3);
    // Painting twice at the same replay time must not record the same value as a second peak.
    Paint();
    Paint();
    ASSERT_EQ(Lap(1).Peaks.Count(), 1);
    // The peak is stamped with the replay time, not the sample's own time.
    EXPECT_EQ(Lap(1).PeakTimes.GetRef(1), 3);
    Canvas.Calls.clear();
    Paint();
    const std::vector<TCopiedDisc> peaks = PeakCircles();
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_TRUE(peaks[0].Fill.Name.isEmpty()) << "a peak is an outline only";
    EXPECT_EQ(peaks[0].Ring.State.Stroke.Color, Lap(1).Colour);
    EXPECT_EQ(peaks[0].Ring.State.StrokeThickness, 1);
    // A peak is a 10 px outline, 1 px wide in the lap's colour, at opacity 0.75.
    EXPECT_EQ(peaks[0].Ring.Numbers[4], 0.75);
    EXPECT_NEAR(peaks[0].Ring.Numbers[2] - peaks[0].Ring.Numbers[0], 10, 1e-4);
    // (200, 0) sits 99 px right of the centre.
    EXPECT_NEAR(peaks[0].Centre.x(), 150 + 99, 0.126);
    EXPECT_NEAR(peaks[0].Centre.y(), 150, 0.126);

    // Back before the peak: it goes.
    Constant(1, G(0, 0));
    // Seeking back to 1 drops the peak stamped at 3; the current (0, 0) then becomes the only
    // peak.
    Engine().Seek(1);
    Paint();
    ASSERT_EQ(Lap(1).Peaks.Count(), 1);
    EXPECT_EQ(Lap(1).Peaks.GetRef(1).X, 0);
    // Over two seconds later the old peak goes too.
    Constant(1, G(300, 0));
    // The peak from time 1 is now 2.5 s old and is dropped, even though (300, 0) is far from it.
    Engine().Seek(3.5);
    Paint();
    ASSERT_EQ(Lap(1).Peaks.Count(), 1);
    EXPECT_EQ(Lap(1).Peaks.GetRef(1).X, 300);
}

TEST_F(PaintGforceTest, AFailureMidwayStillEndsTheScene) {
    Show(1, false, 60, true);
    Canvas.ThrowOn("FillEllipse");
    Paint();
    // The painter ends its scene even when a drawing call throws, leaving the canvas with no open
    // scene.
    EXPECT_EQ(Canvas.Calls.back().Name, "EndScene");
    EXPECT_EQ(Canvas.SceneDepth(), 0);
}

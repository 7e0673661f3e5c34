#include "PainterFixture.h"
#include "platform/RasterCanvas.h"

// Whole panels through the raster canvas, held against reviewed images. Antialiasing may
// differ by a few levels between Qt builds: 8 levels per channel and 1% of the pixels.
namespace {

class PaintGoldenTest : public PainterFixture {
protected:
    static ::testing::AssertionResult Matches(const QImage& image, const char* name) {
        return MatchesGolden(image, GoldenPath(QStringLiteral("display/golden/%1").arg(name)), 8,
                             image.width() * image.height() / 100);
    }

    template <typename Paint> QImage Panel(int width, int height, Paint paint) {
        QImage image = CreateBitmap(width, height);
        image.fill(Qt::white);
        TRasterCanvas canvas(&image);
        paint(canvas, TRectF{0, 0, static_cast<float>(width), static_cast<float>(height)});
        return image;
    }
};

} // namespace

TEST_F(PaintGoldenTest, TrackPanelWithoutLabels) {
    Show(2);
    Engine().ToggleLiveSpeed();
    Engine().SetZoom(0.12);
    Engine().SetRotation(20);
    Engine().Seek(2);
    const QImage image = Panel(400, 300, [](TCanvas& c, const TRectF& r) { Engine().PaintTrack(c, r); });
    EXPECT_TRUE(Matches(image, "track_panel.png"));
}

TEST_F(PaintGoldenTest, GforcePanel) {
    Show(2, false, 60, true);
    Engine().Seek(2);
    const QImage image = Panel(300, 300, [](TCanvas& c, const TRectF& r) { Engine().PaintGForce(c, r); });
    EXPECT_TRUE(Matches(image, "gforce_panel.png"));
}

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

    // Two laps turned by 20 degrees, without labels, as the track panel's golden image shows them.
    void ShowTrackScene() {
        Show(2);
        Engine().ToggleLiveSpeed();
        Engine().SetZoom(0.12);
        Engine().SetRotation(20);
        Engine().Seek(2);
    }
};

} // namespace

TEST_F(PaintGoldenTest, TrackPanelWithoutLabels) {
    ShowTrackScene();
    const QImage image = Panel(400, 300, [](TCanvas& c, const TRectF& r) { Engine().PaintTrack(c, r); });
    EXPECT_TRUE(Matches(image, "track_panel.png"));
}

TEST_F(PaintGoldenTest, TrackPanelOnAHighDensityScreenIsDrawnAtItsOwnPixels) {
    ShowTrackScene();
    QImage image = CreateBitmap(800, 600);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    TRasterCanvas canvas(&image);
    Engine().PaintTrack(canvas, TRectF{0, 0, 400, 300});
    // Each device pixel of its own, not a bitmap of the panel's size copied twice as large:
    // pairs of neighbouring device pixels differ all along the traces and the grid.
    int differing = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; x += 2)
            differing += image.pixel(x, y) != image.pixel(x + 1, y);
    EXPECT_GT(differing, 3000);
    // Seen at the panel's size, it is the panel as drawn on an ordinary screen.
    image.setDevicePixelRatio(1);
    EXPECT_TRUE(
        Matches(image.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "track_panel.png"));
}

TEST_F(PaintGoldenTest, GforcePanel) {
    Show(2, false, 60, true);
    Engine().Seek(2);
    const QImage image = Panel(300, 300, [](TCanvas& c, const TRectF& r) { Engine().PaintGForce(c, r); });
    EXPECT_TRUE(Matches(image, "gforce_panel.png"));
}

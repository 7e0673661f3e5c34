/*
 * Tests the display bitmap in three ways. A default-constructed entry takes its high-speed flag
 * from the active canvas class. Copies held in a list share one image through use-counted
 * pointers. LoadRotated turns an image file into a larger transparent square pushed out along a
 * direction, and Draw hands that square to the canvas as source and destination rectangles. The
 * loading tests first write a marker PNG into a startup folder, because LoadRotated reads the file
 * by name.
 */
#include "display/DisplayBitmap.h"

#include "CanvasClassScope.h"
#include "GoldenImage.h"
#include "RecordingCanvas.h"
#include "StartupFolder.h"
#include "core/List.h"
#include "platform/RasterCanvas.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Each call makes a fresh 4 x 4 image, so a freshly added entry's use count is 1.
Display::TDisplayBitmap WithBitmap() {
    Display::TDisplayBitmap b;
    b.Bitmap = Ry::TPtr<TBitmap>(new TBitmap(4, 4, QImage::Format_ARGB32));
    b.Destination = {1, 2, 3, 4};
    return b;
}

} // namespace

TEST(DisplayBitmap, DefaultFollowsTheCanvasTest) {
    EXPECT_FALSE(Display::TDisplayBitmap().HighSpeed) << "the default canvas is the fast one";
    Display::TDisplayBitmap missing;
    {
        const TCanvasClassScope canvas("TCanvasGdiPlus");
        Ry::TList<Display::TDisplayBitmap> list;
        list.Add(WithBitmap());
        // Count() + 1 is out of range, so the list hands back a default entry, built while the
        // GdiPlus scope is active.
        missing = list.Get(list.Count() + 1);
    }
    EXPECT_TRUE(missing.HighSpeed);
    EXPECT_EQ(missing.Bitmap.Get(), nullptr);
    EXPECT_EQ(missing.Source.Right, 0);
}

TEST(DisplayBitmap, ListSharesBitmapsAndReleasesThem) {
    Ry::TList<Display::TDisplayBitmap> list;
    list.Add(WithBitmap());
    list.Add(WithBitmap());
    EXPECT_EQ(list.GetRef(1).Bitmap.UseCount(), 1);

    // A copy by value adds a holder, so the image's count goes from 1 to 2.
    const Display::TDisplayBitmap kept = list.Get(2);
    EXPECT_EQ(kept.Bitmap.UseCount(), 2);
    EXPECT_EQ(kept.Destination.Top, 2);

    list.Swap(1, 2);
    EXPECT_EQ(list.GetRef(1).Bitmap.UseCount(), 2) << "a swap leaves every count where it was";
    EXPECT_EQ(list.GetRef(2).Bitmap.UseCount(), 1);

    // Slot 2 now holds the image kept shares with slot 1, so three holders count it.
    list.Set(2, list.GetRef(1));
    EXPECT_EQ(kept.Bitmap.UseCount(), 3);

    list.Clear();
    EXPECT_EQ(kept.Bitmap.UseCount(), 1) << "the copy keeps its bitmap alive";
    EXPECT_EQ(kept.Bitmap->width(), 4);
}

namespace {

// A 40 x 20 image, red on its left half and blue on its right, as a marker file.
void WriteMarker(const QString& path) {
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            image.setPixelColor(x, y, Qt::blue);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// Counts pixels whose alpha is above 128, so rotated images can be compared by coverage whatever
// their colours.
int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

} // namespace

TEST(DisplayBitmap, LoadRotatedCentresTheImageInALargerSquareOutAlongTheDirection) {
    const TStartupFolder folder;
    WriteMarker(folder.PathOf("m.png"));
    Display::TDisplayBitmap b;
    // From (100, 200) along (0, 1), the 50 px square's centre goes to (100, 225), which gives a
    // destination of 75..125 by 200..250.
    b.LoadRotated("m.png", {100, 200, 0}, {0, 1, 0});
    ASSERT_NE(b.Bitmap.Get(), nullptr);
    EXPECT_EQ(b.Bitmap->size(), QSize(50, 50));
    EXPECT_EQ(b.Source.Right, 50);
    EXPECT_EQ(b.Source.Bottom, 50);
    // The square's centre lies 25 px further out along the direction.
    EXPECT_FLOAT_EQ(b.Destination.Left, 75);
    EXPECT_FLOAT_EQ(b.Destination.Top, 200);
    EXPECT_FLOAT_EQ(b.Destination.Right, 125);
    EXPECT_FLOAT_EQ(b.Destination.Bottom, 250);
    // Turned by 90 degrees: the image's x axis points down, red above blue, corners clear.
    EXPECT_EQ(QColor(b.Bitmap->pixel(25, 12)), QColor(Qt::red));
    EXPECT_EQ(QColor(b.Bitmap->pixel(25, 37)), QColor(Qt::blue));
    EXPECT_EQ(qAlpha(b.Bitmap->pixel(2, 2)), 0);
    EXPECT_TRUE(MatchesGolden(*b.Bitmap, GoldenPath("display/golden/marker_rotated.png"), 8, 20));

    TRecordingCanvas canvas;
    b.Draw(canvas);
    ASSERT_EQ(canvas.Calls.size(), 1u);
    // The source rectangle (0, 0, 50, 50) comes first, then the destination rectangle.
    EXPECT_EQ(canvas.Calls[0].Numbers, (std::vector<double>{0, 0, 50, 50, 75, 200, 125, 250, 1}));
    EXPECT_EQ(canvas.Calls[0].Flag, b.HighSpeed);
}

TEST(DisplayBitmap, AUnitDirectionRoundedPastOneStillShowsTheImage) {
    const TStartupFolder folder;
    WriteMarker(folder.PathOf("m.png"));
    Display::TDisplayBitmap exact;
    exact.LoadRotated("m.png", {0, 0, 0}, {1, 0, 0});
    // A normalised vector can come out a hair over 1: arccos of it is NaN.
    for (double x : {std::nextafter(1.0, 2.0), -std::nextafter(1.0, 2.0)}) {
        Display::TDisplayBitmap b;
        b.LoadRotated("m.png", {0, 0, 0}, {x, 0, 0});
        // A direction rounded just past unit length must cover as many pixels as the exact one.
        EXPECT_EQ(OpaquePixels(*b.Bitmap), OpaquePixels(*exact.Bitmap)) << x;
    }
}

TEST(DisplayBitmap, AMissingImageGivesAnEmptySquareThatDrawsNothing) {
    const TStartupFolder folder;
    Display::TDisplayBitmap b;
    b.LoadRotated("absent.png", {10, 10, 0}, {0, -1, 0});
    // A missing file still yields a bitmap object, only a null one, and its destination collapses
    // onto the point (10, 10).
    EXPECT_TRUE(b.Bitmap->isNull());
    EXPECT_EQ(b.Source.Right, 0);
    EXPECT_FLOAT_EQ(b.Destination.Left, 10);
    EXPECT_FLOAT_EQ(b.Destination.Bottom, 10);
    TBitmap target = CreateBitmap(20, 20);
    TRasterCanvas canvas(&target);
    // Draw runs between BeginScene and EndScene, as any raster drawing here does.
    canvas.BeginScene();
    b.Draw(canvas);
    canvas.EndScene();
    // No pixel above the alpha threshold means the empty square painted nothing.
    EXPECT_EQ(OpaquePixels(target), 0);
}

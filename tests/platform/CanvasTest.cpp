/*
 * Tests the TCanvas drawing interface through two implementations. TRecordingCanvas draws nothing
 * and logs each call with its arguments, the state in force and the scene depth. TRasterCanvas
 * paints on a TBitmap or in a widget's paint event. The matrix tests fix the order in which
 * MultyMatrix composes and check it against QPainter's combining world transform. The raster tests
 * read pixels at known positions, or compare with QPainter drawing the same thing, or with a
 * golden image. Drawing takes effect only between BeginScene and EndScene, and an empty bitmap
 * must give no scene and no Qt warning.
 */
#include "platform/Canvas.h"

#include "GoldenImage.h"
#include "QtPrinters.h"
#include "RecordingCanvas.h"
#include "platform/Exception.h"
#include "platform/RasterCanvas.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr double Pi = 3.14159265358979323846;

// Collects Qt's warnings for a scope: the canvas must not print for an empty bitmap.
class TQtMessages {
public:
    // Qt's message handler is a plain function pointer, so the messages go to a function-local
    // static list. The previous handler is put back on destruction. The list is never cleared, so
    // it keeps everything logged while any instance lived.
    TQtMessages() { FPrevious = qInstallMessageHandler(&TQtMessages::Handle); }
    ~TQtMessages() { qInstallMessageHandler(FPrevious); }
    static QStringList& Messages() {
        static QStringList messages;
        return messages;
    }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        Messages() << message;
    }
    QtMessageHandler FPrevious;
};

// The three steps that put a view's path coordinates on a panel: to the panel centre, turned,
// and the view offset taken away.
void ApplyView(TCanvas& canvas, float width, float height, float degrees, TPointF offset) {
    // The newest matrix applies to points first. In point order, for 90 degrees on 200 x 100 with
    // offset (100, 50): (110, 50) minus the offset is (10, 0), the turn gives (0, 10), and the
    // centre added gives (100, 60).
    canvas.MultyMatrix(CreateTranslationMatrix(width * 0.5f, height * 0.5f));
    canvas.MultyMatrix(CreateRotationMatrix(static_cast<float>(degrees * Pi / 180)));
    canvas.MultyMatrix(CreateTranslationMatrix(-offset.X, -offset.Y));
}

QColor Pixel(const QImage& image, int x, int y) {
    return QColor::fromRgba(image.pixel(x, y));
}

TBitmap Blank(int width, int height) {
    return CreateBitmap(width, height);
}

} // namespace

TEST(Canvas, MultyMatrixAppliesTheNewMatrixToPointsFirst) {
    struct Case {
        float degrees;
        QPointF pathPoint;
        QPointF panelPoint;
    };
    // Offset (100, 50) on a 200 x 100 panel: the offset lands on the centre (100, 50).
    for (const Case& c : {Case{0, {110, 50}, {110, 50}}, Case{90, {110, 50}, {100, 60}},
                          Case{180, {110, 50}, {90, 50}}, Case{-90, {100, 40}, {90, 50}}}) {
        TRecordingCanvas canvas;
        ApplyView(canvas, 200, 100, c.degrees, {100, 50});
        // The -90 degree case the same way: (100, 40) becomes (0, -10), then (-10, 0), then (90,
        // 50).
        const QPointF mapped = canvas.Matrix().map(c.pathPoint);
        EXPECT_NEAR(mapped.x(), c.panelPoint.x(), 1e-4) << c.degrees;
        EXPECT_NEAR(mapped.y(), c.panelPoint.y(), 1e-4) << c.degrees;

        // The same three steps through QPainter's combining transform give the same matrix.
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // With combine set to true, setWorldTransform puts the new transform in front of the
        // current one, so it too applies the latest step to points first. Equal results show that
        // MultyMatrix composes the same way.
        painter.setWorldTransform(CreateTranslationMatrix(100, 50), true);
        painter.setWorldTransform(CreateRotationMatrix(static_cast<float>(c.degrees * Pi / 180)), true);
        painter.setWorldTransform(CreateTranslationMatrix(-100, -50), true);
        EXPECT_TRUE(qFuzzyCompare(painter.worldTransform(), canvas.Matrix())) << c.degrees;
    }
}

TEST(Canvas, MatrixIsKeptUntilReplacedAndRotationRowsAreCosSin) {
    const TMatrix r = CreateRotationMatrix(0.5f);
    // With m12 = sin, a positive angle turns +x towards +y, which is clockwise on a panel whose y
    // runs down.
    EXPECT_FLOAT_EQ(r.m11(), std::cos(0.5f));
    EXPECT_FLOAT_EQ(r.m12(), std::sin(0.5f));
    EXPECT_FLOAT_EQ(r.m21(), -std::sin(0.5f));
    EXPECT_FLOAT_EQ(r.m22(), std::cos(0.5f));

    TRecordingCanvas canvas;
    const TMatrix panel = CreateTranslationMatrix(3, 4);
    canvas.SetMatrix(panel);
    canvas.MultyMatrix(CreateTranslationMatrix(10, 0));
    // SetMatrix replaces the matrix and MultyMatrix combines with it: (0, 0) is moved by (10, 0)
    // and then by (3, 4), giving (13, 4).
    EXPECT_EQ(canvas.Matrix().map(QPointF(0, 0)), QPointF(13, 4));
    canvas.SetMatrix(panel);
    EXPECT_EQ(canvas.Matrix(), panel);
}

TEST(RecordingCanvas, LogsEveryCallWithItsArgumentsAndTheStateInForce) {
    TRecordingCanvas canvas;
    canvas.BeginScene({TRectF{0, 0, 100, 50}});
    canvas.Stroke.Color = 0xFF8E8E8E;
    canvas.StrokeThickness = 0.5f;
    canvas.DrawLine({0.5f, 0.5f}, {0.5f, 49.5f}, 1);
    canvas.MultyMatrix(CreateTranslationMatrix(10, 20));
    canvas.Fill.Color = 0xFF00FF00;
    canvas.Font.Size = 16;
    canvas.Font.Style = TFontStyle::Bold;
    canvas.FillText({0, 0, 20, 10}, "Spd", false, 1, TTextAlign::Center, TTextAlign::Center);
    TPathData path;
    path.MoveTo({1, 2});
    path.LineTo({3, 4});
    canvas.DrawPath(path, 0.25f);
    TBitmap bitmap = Blank(50, 40);
    canvas.DrawBitmap(bitmap, {0, 0, 50, 40}, {-25, -20, 25, 20}, 1, true);
    canvas.Clear(0x00FFFFFF);
    canvas.EndScene();

    // Each log line is the call name and its arguments. Clear writes the colour in decimal, so
    // 0x00FFFFFF appears as 16777215. DrawBitmap writes the source size and "fast" or "smooth"
    // from its last flag.
    EXPECT_EQ(canvas.Log(), (QStringList{
                                "BeginScene 0 0 100 50",
                                "DrawLine 0.5 0.5 0.5 49.5 1",
                                "MultyMatrix 1 0 0 1 10 20",
                                "FillText 0 0 20 10 1 'Spd' nowrap center center",
                                "DrawPath M 1 2 L 3 4 | 0.25",
                                "DrawBitmap 50x40 0 0 50 40 -25 -20 25 20 1 fast",
                                "Clear 16777215",
                                "EndScene",
                            }));
    // Calls follows the log order, so index 1 is DrawLine. Its state shows the defaults still in
    // force: black fill, 12 point regular font and the identity matrix.
    const TCanvasCall& line = canvas.Calls[1];
    EXPECT_EQ(line.State.ToString(),
              "stroke ff8e8e8e solid 0.5; fill ff000000 solid; font 12 regular; matrix 1 0 0 1 0 0");
    EXPECT_EQ(line.SceneDepth, 1);
    EXPECT_EQ(canvas.Calls[3].State.ToString(),
              "stroke ff8e8e8e solid 0.5; fill ff00ff00 solid; font 16 bold; matrix 1 0 0 1 10 20");
    // The logged cacheKey identifies which bitmap was drawn without keeping the image itself.
    EXPECT_EQ(canvas.Calls[5].BitmapKey, bitmap.cacheKey());
    EXPECT_EQ(canvas.Count("DrawPath"), 1);
    EXPECT_EQ(canvas.Named("FillText").front().Text, "Spd");
    EXPECT_EQ(canvas.SceneDepth(), 0);
}

TEST(RecordingCanvas, ThrowsAtTheChosenCallAfterLoggingIt) {
    TRecordingCanvas canvas;
    // The chosen call is logged before it throws. It throws only once: the second FillRect goes
    // through and is logged as well.
    canvas.ThrowOn("FillRect");
    canvas.BeginScene();
    EXPECT_THROW(canvas.FillRect({0, 0, 1, 1}, 1), Exception);
    canvas.FillRect({0, 0, 2, 2}, 1); // only once
    canvas.EndScene();
    EXPECT_EQ(canvas.Names(), (QStringList{"BeginScene", "FillRect", "FillRect", "EndScene"}));
}

TEST(RasterCanvas, DrawsWithTheStateAtKnownPixels) {
    TBitmap image = Blank(40, 30);
    TRasterCanvas canvas(&image);
    ASSERT_TRUE(canvas.BeginScene());
    canvas.Clear(0xFFFFFFFF);
    canvas.Fill.Color = 0xFF000000;
    canvas.FillRect({0, 0, 40, 10}, 1); // a header band
    canvas.Stroke.Color = 0xFFFF0000;
    canvas.StrokeThickness = 1;
    canvas.DrawLine({20.5f, 10}, {20.5f, 30}, 1); // on a half pixel: exactly one column
    canvas.Fill.Color = 0xFF0000FF;
    canvas.MultyMatrix(CreateTranslationMatrix(30, 20));
    canvas.FillEllipse({-5, -5, 5, 5}, 0.5f); // centred on (30, 20) by the matrix
    canvas.EndScene();

    EXPECT_EQ(Pixel(image, 5, 5), QColor(Qt::black));
    EXPECT_EQ(Pixel(image, 5, 15), QColor(Qt::white));
    // The line at x = 20.5 with width 1 covers exactly the pixel column from 20 to 21, so
    // antialiasing leaves columns 19 and 21 white.
    EXPECT_EQ(Pixel(image, 20, 20), QColor(Qt::red));
    EXPECT_EQ(Pixel(image, 19, 20), QColor(Qt::white)) << "a 1 px line on a half pixel stays in its column";
    EXPECT_EQ(Pixel(image, 21, 20), QColor(Qt::white));
    const QColor half = Pixel(image, 30, 20);
    EXPECT_NEAR(half.red(), 127, 2) << "blue at opacity 0.5 over white";
    EXPECT_NEAR(half.blue(), 255, 1);
    // The ellipse has radius 5 about (30, 20), so x = 37 lies outside it.
    EXPECT_EQ(Pixel(image, 37, 20), QColor(Qt::white));
}

TEST(RasterCanvas, ClearMakesEveryPixelTransparentWhateverTheMatrix) {
    TBitmap image = Blank(10, 10);
    image.fill(Qt::red);
    TRasterCanvas canvas(&image);
    canvas.MultyMatrix(CreateTranslationMatrix(5, 5));
    canvas.BeginScene();
    // Clear replaces the pixels rather than blending over them, or the transparent colour would
    // leave the red showing. It also ignores the (5, 5) translation, so corner (0, 0) is cleared
    // too.
    canvas.Clear(0x00FFFFFF);
    canvas.EndScene();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(9, 9)), 0);
}

TEST(RasterCanvas, StrokesPathsAndOutlinesButFillsNothingWithThem) {
    TBitmap image = Blank(40, 40);
    TRasterCanvas canvas(&image);
    canvas.BeginScene();
    canvas.Stroke.Color = 0xFF000000;
    canvas.StrokeThickness = 2;
    TPathData path;
    path.MoveTo({0, 10});
    path.LineTo({40, 10});
    path.AddEllipse({20, 20, 36, 36});
    canvas.DrawPath(path, 1);
    canvas.DrawEllipse({2, 20, 18, 36}, 1);
    canvas.Stroke.Kind = TBrushKind::None;
    canvas.DrawLine({0, 2}, {40, 2}, 1);
    canvas.EndScene();

    EXPECT_EQ(qAlpha(image.pixel(5, 10)), 255);
    EXPECT_EQ(qAlpha(image.pixel(5, 2)), 0) << "no stroke kind, no line";
    // The rectangles are left, top, right, bottom. The path's ellipse spans 20 to 36, with centre
    // (28, 28) and radius 8, so (28, 20) is on its outline and the centre stays empty. The ellipse
    // drawn with DrawEllipse has centre (10, 28), so (2, 28) is on its outline.
    EXPECT_EQ(qAlpha(image.pixel(28, 20)), 255) << "the path's ellipse outline";
    EXPECT_EQ(qAlpha(image.pixel(28, 28)), 0) << "a path is not filled";
    EXPECT_EQ(qAlpha(image.pixel(10, 28)), 0) << "an outline is not filled";
    EXPECT_EQ(qAlpha(image.pixel(2, 28)), 255);
}

TEST(RasterCanvas, TextsAreCentredInTheirRectangleInTheFillColour) {
    TBitmap image = Blank(100, 40);
    TRasterCanvas canvas(&image);
    canvas.BeginScene();
    canvas.Fill.Color = 0xFF00FF00;
    canvas.Font.Size = 16;
    canvas.Font.Style = TFontStyle::Bold;
    canvas.FillText({0, 0, 100, 40}, "88", false, 1, TTextAlign::Center, TTextAlign::Center);
    canvas.EndScene();

    QRect inked;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                inked |= QRect(x, y, 1, 1);
                // Every strongly inked pixel has green equal to its alpha and no red, so glyph
                // edges are only the fill colour faded, with nothing else mixed in.
                EXPECT_EQ(qGreen(image.pixel(x, y)), qAlpha(image.pixel(x, y)));
                EXPECT_EQ(qRed(image.pixel(x, y)), 0);
            }
    ASSERT_FALSE(inked.isEmpty());
    // The bounding box of the ink must lie within 3 px of the rectangle's centre (50, 20) in both
    // directions.
    EXPECT_NEAR(inked.center().x(), 50, 3);
    EXPECT_NEAR(inked.center().y(), 20, 3);
    EXPECT_GE(inked.height(), 8) << "16 px digits";
    EXPECT_LE(inked.height(), 16);
}

TEST(RasterCanvas, HighSpeedDrawsBitmapsWithoutSmoothing) {
    TBitmap source = Blank(2, 1);
    source.setPixel(0, 0, qRgba(255, 0, 0, 255));
    source.setPixel(1, 0, qRgba(0, 0, 255, 255));
    for (bool highSpeed : {true, false}) {
        TBitmap image = Blank(20, 10);
        TRasterCanvas canvas(&image);
        canvas.BeginScene();
        // The 2 x 1 source is stretched tenfold, so source pixel 0 covers x 0 to 10. Pixel 9 is
        // red with hard edges, and with smoothing blue bleeds into it.
        canvas.DrawBitmap(source, {0, 0, 2, 1}, {0, 0, 20, 10}, 1, highSpeed);
        canvas.EndScene();
        EXPECT_EQ(Pixel(image, 2, 5), QColor(Qt::red));
        EXPECT_EQ(Pixel(image, 17, 5), QColor(Qt::blue));
        if (highSpeed)
            EXPECT_EQ(Pixel(image, 9, 5), QColor(Qt::red)) << "hard edge between the two pixels";
        else
            EXPECT_GT(qBlue(image.pixel(9, 5)), 0) << "smoothed edge";
    }
}

TEST(RasterCanvas, DrawsOnlyInsideItsSceneAndItsClipRectangles) {
    TBitmap image = Blank(20, 20);
    TRasterCanvas canvas(&image);
    canvas.Fill.Color = 0xFF000000;
    canvas.FillRect({0, 0, 20, 20}, 1); // before the scene: nothing
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);

    // The clip rectangle covers only the left half, x 0 to 10.
    ASSERT_TRUE(canvas.BeginScene({TRectF{0, 0, 10, 20}}));
    ASSERT_TRUE(canvas.BeginScene()); // nested: the outer scene goes on
    canvas.EndScene();
    // The nested EndScene ended only the inner scene, so this fill still lands.
    canvas.FillRect({0, 0, 20, 20}, 1);
    canvas.EndScene();
    canvas.FillRect({0, 0, 20, 20}, 1); // after the scene: nothing
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 255);
    EXPECT_EQ(qAlpha(image.pixel(15, 5)), 0) << "outside the clip rectangle";
}

TEST(RasterCanvas, DrawsInAWidgetsPaintEvent) {
    struct TPanel : QWidget {
        void paintEvent(QPaintEvent*) override {
            // A raster canvas on the widget itself, used from inside its paint event; grab() runs
            // the paint into a pixmap.
            TRasterCanvas canvas(this);
            canvas.BeginScene();
            canvas.Fill.Color = 0xFF0000FF;
            canvas.FillRect({0, 0, 10, 10}, 1);
            canvas.EndScene();
        }
    } panel;
    panel.resize(20, 20);
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(Pixel(image, 5, 5), QColor(Qt::blue));
    EXPECT_NE(Pixel(image, 15, 15), QColor(Qt::blue));
}

TEST(Bitmap, MissingOrUnreadableFileGivesAnEmptyBitmapQuietly) {
    QTemporaryDir dir;
    const QString garbage = dir.filePath("garbage.png");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image at all");
    file.close();
    const QString good = dir.filePath("good.png");
    ASSERT_TRUE(Blank(40, 20).save(good));

    TQtMessages messages;
    // A missing file, a file that is not an image, an empty name and a folder must each give a 0 x
    // 0 bitmap.
    for (const QString& name : {dir.filePath("missing.png"), garbage, QString(), dir.path()}) {
        const TBitmap bitmap = LoadBitmapFromFile(name);
        EXPECT_EQ(bitmap.width(), 0) << name.toStdString();
        EXPECT_EQ(bitmap.height(), 0);

        // An empty bitmap's canvas has no scene, and drawing it or on it does nothing.
        TBitmap square = CreateBitmap(bitmap.width(), bitmap.width());
        // A zero-sized CreateBitmap is null. Its canvas refuses BeginScene, and Clear or
        // DrawBitmap there must neither draw nor print a warning.
        EXPECT_TRUE(square.isNull());
        TRasterCanvas canvas(&square);
        EXPECT_FALSE(canvas.BeginScene());
        canvas.Clear(0x00FFFFFF);
        canvas.DrawBitmap(bitmap, {0, 0, 0, 0}, {0, 0, 0, 0}, 1, false);
        canvas.EndScene();

        TBitmap target = Blank(4, 4);
        TRasterCanvas onTarget(&target);
        onTarget.BeginScene();
        onTarget.DrawBitmap(bitmap, {0, 0, 0, 0}, {0, 0, 4, 4}, 1, false);
        onTarget.EndScene();
        EXPECT_EQ(qAlpha(target.pixel(2, 2)), 0);
    }
    // The handler collected nothing, so no Qt warning was printed for any of the empty cases. The
    // good file still loads to show that the loader reads real images.
    EXPECT_EQ(TQtMessages::Messages(), QStringList());
    EXPECT_EQ(LoadBitmapFromFile(good).size(), QSize(40, 20));
}

TEST(Canvas, ABitmapCanvasDrawsALayerThatIsDrawnLater) {
    TBitmap panel = Blank(30, 20);
    TRasterCanvas canvas(&panel);
    canvas.Fill.Color = 0xFF00FF00;
    canvas.MultyMatrix(CreateTranslationMatrix(100, 100));

    TBitmap layer = Blank(10, 10);
    {
        std::unique_ptr<TCanvas> layerCanvas = canvas.CreateBitmapCanvas(layer);
        // The bitmap canvas does not inherit the parent's translation or green fill.
        EXPECT_EQ(layerCanvas->Matrix(), TMatrix()) << "a new canvas starts with the default state";
        EXPECT_EQ(layerCanvas->Fill.Color, 0xFF000000u);
        layerCanvas->BeginScene();
        layerCanvas->Fill.Color = 0xFFFF0000;
        layerCanvas->FillRect({0, 0, 5, 10}, 1);
        layerCanvas->EndScene();
    }
    canvas.SetMatrix(TMatrix());
    canvas.BeginScene();
    canvas.DrawBitmap(layer, {0, 0, 10, 10}, {10, 5, 20, 15}, 1, true);
    canvas.EndScene();
    // The layer is drawn into x 10 to 20, so panel x 12 shows the layer's red left half and x 17
    // shows its transparent right half. Panel x 5 lies outside the layer.
    EXPECT_EQ(Pixel(panel, 12, 10), QColor(Qt::red));
    EXPECT_EQ(qAlpha(panel.pixel(17, 10)), 0) << "the layer's transparent half";
    EXPECT_EQ(qAlpha(panel.pixel(5, 10)), 0);
}

TEST(RecordingCanvas, BitmapCanvasesLogIntoTheSameListMarkedWithTheirTarget) {
    TRecordingCanvas canvas;
    TBitmap first = Blank(4, 4);
    TBitmap second = Blank(4, 4);
    std::unique_ptr<TCanvas> one = canvas.CreateBitmapCanvas(first);
    std::unique_ptr<TCanvas> two = canvas.CreateBitmapCanvas(second);
    canvas.BeginScene();
    one->BeginScene();
    one->StrokeThickness = 2;
    one->DrawLine({0, 0}, {4, 4}, 0.5f);
    one->EndScene();
    two->Clear(0);
    canvas.DrawBitmap(first, {0, 0, 4, 4}, {0, 0, 4, 4}, 1, false);
    canvas.EndScene();

    // Bitmap canvases log into the parent's list, marked [1] and [2] in order of creation. A Clear
    // made outside any scene is logged too.
    EXPECT_EQ(canvas.Log(),
              (QStringList{"BeginScene", "[1] BeginScene", "[1] DrawLine 0 0 4 4 0.5", "[1] EndScene",
                           "[2] Clear 0", "DrawBitmap 4x4 0 0 4 4 0 0 4 4 1 smooth", "EndScene"}));
    EXPECT_EQ(canvas.Calls[2].SceneDepth, 1) << "the bitmap canvas's own scene";
    EXPECT_EQ(canvas.Calls[2].State.StrokeThickness, 2);
    // The parent keeps its default thickness 1 even though bitmap canvas [1] set 2.
    EXPECT_EQ(canvas.Calls[5].State.StrokeThickness, 1) << "each canvas has its own state";
    EXPECT_EQ(qAlpha(first.pixel(1, 1)), 0) << "a recording canvas draws nothing";

    canvas.ThrowOn("DrawPath");
    // ThrowOn set on the parent also applies to calls made through a bitmap canvas.
    EXPECT_THROW(one->DrawPath(TPathData(), 1), Exception) << "the chosen call throws on every target";
}

TEST(RasterCanvas, BitmapTurnedInsideASquareFollowsTheMatrixOrder) {
    // A 40 px image whose right half is red, turned a quarter clockwise into a 50 x 50 square:
    // translation to the square's centre first, then the rotation, so the image turns about
    // its centre and the red half points down.
    TBitmap image = Blank(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 20; x < 40; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 255));
    TBitmap square = CreateBitmap(50, 50);
    TRasterCanvas canvas(&square);
    ASSERT_TRUE(canvas.BeginScene());
    canvas.Clear(0x00FFFFFF);
    canvas.MultyMatrix(CreateTranslationMatrix(25, 25));
    canvas.MultyMatrix(CreateRotationMatrix(static_cast<float>(Pi / 2)));
    canvas.DrawBitmap(image, {0, 0, 40, 40}, {-20, -20, 20, 20}, 1, false);
    canvas.EndScene();

    // After the quarter turn clockwise the image's +x half points to +y, so (25, 40), 15 px below
    // the centre, is red and (25, 10) above it holds the transparent half. The turned image spans
    // 5 to 45, so (2, 2) and (47, 25) fall outside it.
    EXPECT_EQ(Pixel(square, 25, 40), QColor(Qt::red));
    EXPECT_EQ(qAlpha(square.pixel(25, 10)), 0);
    EXPECT_EQ(qAlpha(square.pixel(2, 2)), 0) << "the corners stay transparent";
    EXPECT_EQ(qAlpha(square.pixel(47, 25)), 0);
}

TEST(RasterCanvas, ATurnedBitmapHasTheSoftEdgesOfQPainterAntialiasingIt) {
    // A 22 px checker turned and scaled into a 30 px square: with a transparent rim of two
    // pixels, as the marker images have, or opaque to its edges, whose pixels are smoothed over
    // a pixel either way but not quite alike.
    struct Case {
        int Rim;
        int Most;
    };
    for (const Case c : {Case{2, 8}, Case{0, 24}}) {
        TBitmap image = Blank(22, 22);
        for (int y = c.Rim; y < 22 - c.Rim; ++y)
            for (int x = c.Rim; x < 22 - c.Rim; ++x)
                image.setPixel(x, y, (x / 4 + y / 4) % 2 ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255));
        for (double degrees : {20.0, 37.0, 137.0}) {
            TBitmap square = Blank(30, 30);
            TBitmap reference = Blank(30, 30);
            const TMatrix view = CreateRotationMatrix(static_cast<float>(degrees * Pi / 180)) *
                                 TMatrix::fromScale(1.1, 1.1) * CreateTranslationMatrix(15.3f, 14.8f);
            TRasterCanvas canvas(&square);
            ASSERT_TRUE(canvas.BeginScene());
            canvas.SetMatrix(view);
            canvas.DrawBitmap(image, {0, 0, 22, 22}, {-11, -11, 11, 11}, 0.8f, false);
            canvas.EndScene();
            QPainter painter(&reference);
            // The reference is QPainter with antialiasing and smooth pixmap transforms at the same
            // opacity and matrix. The canvas must stay within Most of it in every channel of every
            // pixel.
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            painter.setWorldTransform(view);
            painter.setOpacity(0.8);
            painter.drawImage(QRectF(-11, -11, 22, 22), image, QRectF(0, 0, 22, 22));
            painter.end();
            int most = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 30; ++x) {
                    const QRgb p = square.pixel(x, y);
                    const QRgb q = reference.pixel(x, y);
                    most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                     std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
                }
            // The limit is 8 for an image with a transparent two-pixel rim and 24 for one opaque
            // to its edges.
            EXPECT_LE(most, c.Most) << "rim " << c.Rim << ", " << degrees << " degrees";
        }
    }
}

TEST(RasterCanvas, ShapesMatchTheirGoldenImage) {
    // Everything but text, whose glyphs depend on the installed fonts.
    TBitmap marker = Blank(16, 16);
    {
        // The marker is drawn into its own bitmap first and then placed turned in the scene, the
        // way a layer is used.
        TRasterCanvas canvas(&marker);
        canvas.BeginScene();
        canvas.Fill.Color = 0xFF1E64C8;
        canvas.FillEllipse({0, 0, 16, 16}, 1);
        canvas.Fill.Color = 0xFFFFFFFF;
        canvas.FillRect({8, 6, 16, 10}, 1);
        canvas.EndScene();
    }
    TBitmap image = Blank(60, 40);
    TRasterCanvas canvas(&image);
    canvas.BeginScene();
    canvas.Clear(0xFFF0F0F0);
    canvas.Stroke.Color = 0xFF000000;
    canvas.StrokeThickness = 0.5f;
    TPathData grid;
    // Half-pixel x positions 5.5, 15.5 and so on up to 55.5 give thin vertical grid lines drawn at
    // opacity 0.25.
    for (float x = 5.5f; x < 60; x += 10) {
        grid.MoveTo({x, 0});
        grid.LineTo({x, 40});
    }
    canvas.DrawPath(grid, 0.25f);
    canvas.MultyMatrix(CreateTranslationMatrix(30, 20));
    // The turn of 30 degrees is about (30, 20), because the translation was combined first.
    canvas.MultyMatrix(CreateRotationMatrix(static_cast<float>(Pi / 6)));
    canvas.StrokeThickness = 4;
    canvas.DrawLine({-16, 0}, {16, 0}, 1);
    canvas.Fill.Color = 0xFFFF0000;
    canvas.FillEllipse({-10, -10, 10, 10}, 0.75f);
    canvas.StrokeThickness = 1.5f;
    canvas.Stroke.Color = 0xFF8A8A4A;
    canvas.DrawEllipse({-10, -10, 10, 10}, 0.75f);
    canvas.DrawBitmap(marker, {0, 0, 16, 16}, {12, -8, 28, 8}, 1, false);
    canvas.EndScene();

    // Text is left out of this scene, so the result does not depend on the installed fonts. The
    // comparison uses the tolerances that MatchesGolden takes.
    EXPECT_TRUE(MatchesGolden(image, GoldenPath("platform/golden/canvas_shapes.png"), 24, 6));
}

// Draws the marker images that the track map shows at the finish line ("start.png"), at the
// sector points ("i1.png" to "i5.png") and at the speed points ("spd1.png" to "spd5.png"),
// into the directory given as the only argument. Round or small square shapes, so that the
// map can turn them inside their square without cutting a corner.
#include "platform/RasterCanvas.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <functional>

namespace {

constexpr int Side = 22;

bool Save(const QDir& dir, const QString& name, int side, const std::function<void(TCanvas&)>& draw) {
    TBitmap image = CreateBitmap(side, side);
    TRasterCanvas canvas(&image);
    canvas.BeginScene();
    canvas.Clear(0x00FFFFFF);
    draw(canvas);
    canvas.EndScene();
    return image.save(dir.filePath(name), "PNG");
}

// A chequered square flag with a black border.
void DrawStart(TCanvas& canvas) {
    constexpr int cells = 5;
    constexpr float cell = 4;
    constexpr float origin = 2;
    canvas.Fill.Color = 0xFFFFFFFF;
    canvas.FillRect({origin, origin, origin + cells * cell, origin + cells * cell}, 1);
    canvas.Fill.Color = 0xFF000000;
    for (int row = 0; row < cells; ++row)
        for (int column = (row % 2); column < cells; column += 2) {
            const float left = origin + column * cell;
            const float top = origin + row * cell;
            canvas.FillRect({left, top, left + cell, top + cell}, 1);
        }
    TPathData border;
    const float near = origin - 0.5f;
    const float far = origin + cells * cell + 0.5f;
    border.MoveTo({near, near});
    border.LineTo({far, near});
    border.LineTo({far, far});
    border.LineTo({near, far});
    border.LineTo({near, near});
    canvas.Stroke.Color = 0xFF000000;
    canvas.StrokeThickness = 1;
    canvas.DrawPath(border, 1);
}

void DrawNumber(TCanvas& canvas, int number, TAlphaColor colour) {
    canvas.Fill.Color = colour;
    canvas.Font.Size = 14;
    canvas.Font.Style = TFontStyle::Bold;
    canvas.FillText({0, 0, Side, Side}, QString::number(number), false, 1, TTextAlign::Center,
                    TTextAlign::Center);
}

// A blue disc with a white rim and the sector's number.
void DrawSector(TCanvas& canvas, int number) {
    canvas.Fill.Color = 0xFF1E64C8;
    canvas.FillEllipse({1, 1, Side - 1, Side - 1}, 1);
    canvas.Stroke.Color = 0xFFFFFFFF;
    canvas.StrokeThickness = 1.5f;
    canvas.DrawEllipse({1.75f, 1.75f, Side - 1.75f, Side - 1.75f}, 1);
    DrawNumber(canvas, number, 0xFFFFFFFF);
}

// A white disc with a red ring, as a speed sign, and the speed point's number.
void DrawSpeed(TCanvas& canvas, int number) {
    canvas.Fill.Color = 0xFFFFFFFF;
    canvas.FillEllipse({1, 1, Side - 1, Side - 1}, 1);
    canvas.Stroke.Color = 0xFFD01010;
    canvas.StrokeThickness = 3;
    canvas.DrawEllipse({2.5f, 2.5f, Side - 2.5f, Side - 2.5f}, 1);
    DrawNumber(canvas, number, 0xFF000000);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: marker_images_generator DIRECTORY\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool saved = Save(dir, "start.png", 24, DrawStart);
    for (int n = 1; n <= 5; ++n) {
        saved =
            Save(dir, QStringLiteral("i%1.png").arg(n), Side, [n](TCanvas& c) { DrawSector(c, n); }) && saved;
        saved = Save(dir, QStringLiteral("spd%1.png").arg(n), Side, [n](TCanvas& c) { DrawSpeed(c, n); }) &&
                saved;
    }
    if (!saved) {
        std::fprintf(stderr, "cannot write the marker images into %s\n", argv[1]);
        return 1;
    }
    return 0;
}

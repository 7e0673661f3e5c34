#include "Baseline.h"
#include "platform/QtChart.h"
#include "platform/RasterCanvas.h"
#include "platform/StrokeRasterizer.h"

#include <QChart>
#include <QLineSeries>
#include <QPainter>
#include <cmath>
#include <vector>

namespace {

constexpr int Laps = 5;
constexpr int Samples = 2250;

// Five closed loops around the panel centre, one point per GPS sample.
std::vector<QPolygonF> LapPolylines() {
    std::vector<QPolygonF> laps;
    for (int lap = 0; lap < Laps; ++lap) {
        QPolygonF points;
        for (int k = 0; k < Samples; ++k) {
            const double a = 2 * M_PI * k / Samples;
            points << QPointF(500 + (380 + lap * 3) * std::cos(a) + 20 * std::sin(7 * a),
                              300 + (250 + lap * 3) * std::sin(a) + 15 * std::cos(5 * a));
        }
        laps.push_back(points);
    }
    return laps;
}

TPointF ToPoint(const QPointF& p) {
    return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

} // namespace

// The five traces of a 1000 x 600 track panel stroked through the canvas as the track panel
// strokes them: 2 px wide, in the laps' colours, at half opacity. The floor: the same polylines
// drawn by a plain QPainter with a 1 px antialiased pen.
static void CanvasStrokesFiveLaps(benchmark::State& state) {
    const std::vector<QPolygonF> polylines = LapPolylines();
    std::vector<TPathData> paths(Laps);
    for (int lap = 0; lap < Laps; ++lap) {
        paths[lap].MoveTo(ToPoint(polylines[lap][0]));
        for (int k = 1; k < polylines[lap].size(); ++k)
            paths[lap].LineTo(ToPoint(polylines[lap][k]));
    }
    const TAlphaColor colours[Laps] = {0xFF00F700, 0xFF0000FF, 0xFFFF7A00, 0xFFFF00FF, 0xFF00FFFF};
    TBitmap image = CreateBitmap(1000, 600);
    MeasureAgainstBaselines(state,
                            [&] {
                                TRasterCanvas canvas(&image);
                                canvas.BeginScene();
                                canvas.StrokeThickness = 2;
                                for (int lap = Laps - 1; lap >= 0; --lap) {
                                    canvas.Stroke.Color = colours[lap];
                                    canvas.DrawPath(paths[lap], 0.5f);
                                }
                                canvas.EndScene();
                            },
                            {{"qpainter", [&] {
                                  QPainter painter(&image);
                                  painter.setRenderHint(QPainter::Antialiasing);
                                  painter.setPen(QPen(Qt::black, 1));
                                  for (const QPolygonF& lap : polylines)
                                      painter.drawPolyline(lap);
                              }}});
}
BENCHMARK(CanvasStrokesFiveLaps)->UseManualTime()->Unit(benchmark::kMillisecond);

// A lap's acceleration trace: one short line per sample, each in its own colour, through the
// canvas. The floor: a plain QPainter changing its pen for each line.
static void CanvasDrawsOneLapSegmentBySegment(benchmark::State& state) {
    const QPolygonF lap = LapPolylines().front();
    TBitmap image = CreateBitmap(1000, 600);
    auto colour = [](int k) { return 0xFF00FF00u | static_cast<TAlphaColor>((k * 97) & 0xFF) << 16; };
    MeasureAgainstBaselines(state,
                            [&] {
                                TRasterCanvas canvas(&image);
                                canvas.BeginScene();
                                canvas.StrokeThickness = 1.5f;
                                for (int k = 1; k < lap.size(); ++k) {
                                    canvas.Stroke.Color = colour(k);
                                    canvas.DrawLine(ToPoint(lap[k - 1]), ToPoint(lap[k]), 1);
                                }
                                canvas.EndScene();
                            },
                            {{"qpainter", [&] {
                                  QPainter painter(&image);
                                  painter.setRenderHint(QPainter::Antialiasing);
                                  for (int k = 1; k < lap.size(); ++k) {
                                      painter.setPen(
                                          QPen(QColor::fromRgba(colour(k)), 1.5, Qt::SolidLine, Qt::FlatCap));
                                      painter.drawLine(lap[k - 1], lap[k]);
                                  }
                              }}});
}
BENCHMARK(CanvasDrawsOneLapSegmentBySegment)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 2 px line across a 1000 x 600 bitmap from 1e10 pixels out on either side (a point of a
// hand-edited lap, say), stroked straight into the bitmap. The floors: the same line from the
// bitmap's left edge to its right, the pixels it covers, and a segment of 20 px.
static void StrokeRasterizerCutsOffALineFromFarOut(benchmark::State& state) {
    TBitmap image = CreateBitmap(1000, 600);
    image.fill(Qt::white);
    TStrokeRasterizer rasterizer;
    const auto stroke = [&](QPointF a, QPointF b) {
        const QPointF line[2] = {a, b};
        rasterizer.Begin(image, image.rect(), 2, 0xFF0000FF, 0.5f);
        rasterizer.AddPolyline(line, 2, false);
        rasterizer.End();
    };
    // y = 300.3 + x / 1e9.
    MeasureAgainstBaselines(state,
                            [&] {
                                stroke({-1e10, 290.3}, {1e10, 310.3});
                            },
                            {{"across",
                              [&] {
                                  stroke({0, 300.3}, {1000, 300.3 + 1e-6});
                              }},
                             {"short", [&] {
                                  stroke({500, 300.3}, {520, 300.3});
                              }}});
}
BENCHMARK(StrokeRasterizerCutsOffALineFromFarOut)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Filling the chart's series point by point inside one update. The floor: one plain replace
// of the same points per series.
static void ChartFillsFiveLapsInOneUpdate(benchmark::State& state) {
    const std::vector<QPolygonF> polylines = LapPolylines();
    QChart plain;
    std::vector<QLineSeries*> lines;
    for (int lap = 0; lap < Laps; ++lap) {
        lines.push_back(new QLineSeries);
        plain.addSeries(lines.back());
    }
    TQtChart chart(8);
    MeasureAgainstBaselines(state,
                            [&] {
                                chart.BeginUpdate();
                                for (int s = 0; s < chart.SeriesCount(); ++s)
                                    chart.Series(s).Clear();
                                for (int lap = 0; lap < Laps; ++lap)
                                    for (const QPointF& p : polylines[lap])
                                        chart.Series(lap).AddXY(p.x(), p.y(), QString(), 0xFF000000);
                                chart.EndUpdate();
                            },
                            {{"replace", [&] {
                                  for (int lap = 0; lap < Laps; ++lap)
                                      lines[lap]->replace(
                                          QList<QPointF>(polylines[lap].begin(), polylines[lap].end()));
                              }}});
}
BENCHMARK(ChartFillsFiveLapsInOneUpdate)->UseManualTime()->Unit(benchmark::kMillisecond);

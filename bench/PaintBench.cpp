#include "Baseline.h"
#include "StoredCircuit.h"
#include "display/Engine.h"
#include "platform/QtChart.h"
#include "platform/RasterCanvas.h"

#include <QLineSeries>
#include <QPainter>
#include <vector>

namespace {

constexpr int Laps = 5;

// The engine comparing five laps of 2,250 samples from a session stored in a temporary
// "data.db", with images for the four panels of the replay at their usual sizes.
class TReplayScene {
public:
    TReplayScene() {
        Synthetic::TCircuit circuit;
        circuit.LapCount = Laps;
        circuit.SamplesPerLap = 2249;
        circuit.Radius = 900;
        for (int id : Circuits.LapIds(Circuits.Store(circuit)))
            Engine().AddLap(id, false);
    }
    // The engine goes before the data manager, as at shut-down.
    ~TReplayScene() { Display::TEngine::DeleteInstance(); }

    static Display::TEngine& Engine() { return *Display::TEngine::Instance(); }

    // One frame of the four panels at the replay position.
    void Frame() {
        Paint(Track, [](TCanvas& c, const TRectF& r) { Engine().PaintTrack(c, r); });
        Paint(Gforce, [](TCanvas& c, const TRectF& r) { Engine().PaintGForce(c, r); });
        Paint(Table, [](TCanvas& c, const TRectF& r) { Engine().PaintData(c, r); });
        Paint(Live, [](TCanvas& c, const TRectF& r) { Engine().PaintLiveData(c, r); });
    }

    // The laps' traces at the track panel's scale, as plain polylines.
    std::vector<QPolygonF> Polylines() {
        std::vector<QPolygonF> lines;
        for (int i = 1; i <= Engine().GetLaps().Count(); ++i) {
            const Display::TDisplayLap& lap = *Engine().GetLaps().GetRef(i);
            QPolygonF line;
            for (int k = 1; k <= lap.Points.Count(); ++k) {
                const RyGeometry::TPoint3D p = lap.PathPointSample(k);
                line << QPointF(p.x + 500, p.y + 300);
            }
            lines.push_back(line);
        }
        return lines;
    }

    TBitmap Track = CreateBitmap(1000, 600);
    TBitmap Gforce = CreateBitmap(300, 300);
    TBitmap Table = CreateBitmap(750, 113);
    TBitmap Live = CreateBitmap(250, 113);

private:
    template <typename Painter> static void Paint(TBitmap& image, Painter painter) {
        image.fill(Qt::transparent);
        TRasterCanvas canvas(&image);
        painter(canvas, TRectF{0, 0, static_cast<float>(image.width()), static_cast<float>(image.height())});
    }

    TStoredCircuits Circuits;
};

// The floor of a track frame: a plain QPainter drawing the five traces with a 1 px
// antialiased pen on an image of the track panel's size.
TBaseline PlainTraces(const std::vector<QPolygonF>& lines, TBitmap& image) {
    return {"qpainter", [&lines, &image] {
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(Qt::black, 1));
                for (const QPolygonF& line : lines)
                    painter.drawPolyline(line);
            }};
}

} // namespace

// The steady replay frame: the four panels, the replay moving on by a frame period, with the
// view following lap 1 or standing still.
static void PaintSteadyFrame(benchmark::State& state) {
    TReplayScene scene;
    TReplayScene::Engine().SetFollow(state.range(0) != 0);
    scene.Frame(); // the traces' layer is drawn once, before the steady frames
    const std::vector<QPolygonF> lines = scene.Polylines();
    TBitmap plain = CreateBitmap(1000, 600);
    double position = 0;
    MeasureAgainstBaselines(state,
                            [&] {
                                position += 0.05;
                                TReplayScene::Engine().Seek(position);
                                scene.Frame();
                            },
                            {PlainTraces(lines, plain)});
}
BENCHMARK(PaintSteadyFrame)
    ->ArgName("follow")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The frame after a zoom change: every lap's paths and the traces' layer are made again.
static void PaintFrameAfterZoomChange(benchmark::State& state) {
    TReplayScene scene;
    const std::vector<QPolygonF> lines = scene.Polylines();
    TBitmap plain = CreateBitmap(1000, 600);
    bool closer = false;
    MeasureAgainstBaselines(state,
                            [&] {
                                closer = !closer;
                                TReplayScene::Engine().SetZoom(closer ? 0.7 : 0.75);
                                scene.Frame();
                            },
                            {PlainTraces(lines, plain)});
}
BENCHMARK(PaintFrameAfterZoomChange)->UseManualTime()->Unit(benchmark::kMillisecond);

// One lap's acceleration trace, segment by segment in its colours, straight on the image.
static void PaintOneAccelerationTrace(benchmark::State& state) {
    TReplayScene scene;
    scene.Frame();
    Display::TDisplayLap& lap = *TReplayScene::Engine().GetLaps().GetRef(1);
    const std::vector<QPolygonF> lines = scene.Polylines();
    TBitmap image = CreateBitmap(1000, 600);
    TBitmap plain = CreateBitmap(1000, 600);
    MeasureAgainstBaselines(state,
                            [&] {
                                image.fill(Qt::transparent);
                                TRasterCanvas canvas(&image);
                                canvas.BeginScene();
                                canvas.MultyMatrix(CreateTranslationMatrix(500, 300));
                                lap.DrawAccelTrace(canvas);
                                canvas.EndScene();
                            },
                            {PlainTraces(lines, plain)});
}
BENCHMARK(PaintOneAccelerationTrace)->UseManualTime()->Unit(benchmark::kMillisecond);

// Filling the speed chart for the five laps. The floor: one plain replace per series of the
// same points.
static void FillChartFiveLaps(benchmark::State& state) {
    TReplayScene scene;
    TQtChart chart(8);
    TReplayScene::Engine().FillChart(chart);
    std::vector<QList<QPointF>> points;
    for (int s = 0; s < Laps; ++s) {
        points.push_back(chart.Series(s).Line()->points());
    }
    QChart plainChart;
    std::vector<QLineSeries*> plain;
    for (int s = 0; s < Laps; ++s) {
        plain.push_back(new QLineSeries);
        plainChart.addSeries(plain.back());
    }
    MeasureAgainstBaselines(state, [&] { TReplayScene::Engine().FillChart(chart); },
                            {{"replace", [&] {
                                  for (int s = 0; s < Laps; ++s)
                                      plain[s]->replace(points[s]);
                              }}});
}
BENCHMARK(FillChartFiveLaps)->UseManualTime()->Unit(benchmark::kMillisecond);

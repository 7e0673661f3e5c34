#include "Baseline.h"
#include "ManualTime.h"
#include "ManualTimers.h"
#include "ScriptedRandom.h"
#include "StoredCircuit.h"
#include "StoredReplay.h"
#include "SyntheticCircuit.h"
#include "display/Engine.h"
#include "platform/QtChart.h"
#include "ui/PaintPanel.h"
#include "ui/TrackBar.h"
#include "ui/UnitMain.h"

#include <QChartView>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QValueAxis>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

// A widget's place in the window.
QRect PlaceIn(const QWidget* window, const QWidget* widget) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The points fitted into a rectangle, y up.
QPolygonF Fitted(const QList<QPointF>& points, const QRectF& place) {
    QRectF box;
    for (const QPointF& p : points)
        box |= QRectF(p, QSizeF(0, 0));
    QPolygonF line;
    line.reserve(points.size());
    const double sx = place.width() / std::max(box.width(), 1e-9);
    const double sy = place.height() / std::max(box.height(), 1e-9);
    for (const QPointF& p : points)
        line << QPointF(place.left() + (p.x() - box.left()) * sx, place.bottom() - (p.y() - box.top()) * sy);
    return line;
}

// The main window at 1280 x 700 with the laps of a synthetic circuit ticked and the chart shown,
// on a fresh "data.db" under manual time and timers; the engine and the data manager go with it.
// Given a "data.db" instead, the window opens a copy of it and ticks its first five lap rows by
// key (none when it cannot be copied).
class TReplayWindow {
public:
    explicit TReplayWindow(const Synthetic::TCircuit& circuit) {
        Open(Circuits.LapIds(Circuits.Store(circuit)));
    }
    explicit TReplayWindow(const QString& dataDb) {
        const QString copy = Circuits.Folder.PathOf(QStringLiteral("data.db"));
        std::vector<int> laps;
        if (QFile::copy(dataDb, copy))
            for (const TLapRow& lap : TPlainStore(copy).FirstLaps())
                laps.push_back(lap.Id);
        Open(laps);
    }
    ~TReplayWindow() {
        Form.reset();
        Display::TEngine::DeleteInstance();
    }
    TReplayWindow(const TReplayWindow&) = delete;
    TReplayWindow& operator=(const TReplayWindow&) = delete;

    static Display::TEngine* Engine() { return Display::TEngine::Instance(); }

    std::unique_ptr<TMainForm> Form;

private:
    void Open(const std::vector<int>& laps) {
        Form = std::make_unique<TMainForm>();
        Form->setWindowState(Qt::WindowNoState);
        Form->resize(1280, 700);
        Form->show();
        for (int id : laps)
            Engine()->AddLap(id, false);
        Form->BtnGraph->click();
    }

    TStoredCircuits Circuits;
    TManualTimers Timers;
    TScriptedRandom Random;
    TManualTime Time{1000000};
    TPumpHook Pump{[this] { Timers.Advance(100); }};
};

} // namespace

// One frame of a replay with five laps and every panel shown (track map, lap table, live
// panel, chart with its cursors, g-force panel, tool bar), as the window shows it: the engine
// steps 25 ms on, its frame notice marks the panels a frame changes, and the window, offscreen,
// repaints what was marked into its backing store. At 40 frames a second a frame has 25 ms; the
// counter "period_ratio" is the frame's share of them. The floor is a plain QPainter on an image
// of the window's size drawing what the frame shows of the laps in the places the frame
// repaints: the panels' backgrounds (the tool bar's strip of frame bar and time too, in the
// frames that move them), the five laps' traces on the track panel, their speed curves on the
// chart and the five position markers, with 1 px antialiased lines. TARVEX_BENCH_LAPS_DB=<path
// of a data.db> takes the first five laps of that file instead (the simulator's sessions, say);
// the frames then go round from 10 s into lap 1 up to 80 s or its end, whichever comes first.
static void ReplayFrameFiveLaps(benchmark::State& state) {
    Synthetic::TCircuit circuit;
    circuit.LapCount = 5;
    circuit.SamplesPerLap = 900; // 90 s laps at 100 ms
    circuit.Gforce = true;
    circuit.Track = "Bench";
    const QString source = qEnvironmentVariable("TARVEX_BENCH_LAPS_DB");
    const std::unique_ptr<TReplayWindow> opened =
        source.isEmpty() ? std::make_unique<TReplayWindow>(circuit) : std::make_unique<TReplayWindow>(source);
    TReplayWindow& window = *opened;
    TMainForm* form = window.Form.get();
    Display::TEngine* engine = TReplayWindow::Engine();
    if (engine->GetLaps().Count() == 0) {
        state.SkipWithError("TARVEX_BENCH_LAPS_DB holds no laps to tick");
        return;
    }
    const double last = std::min(80.0, engine->GetLaps().GetRef(1)->GetDuration());
    double position = 10;
    engine->Seek(position);
    // Laid out and painted whole once: the frames repaint what they change.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QImage image(form->size(), QImage::Format_RGB32);

    // The floor's drawing: the places the frame repaints, the traces as the track panel places
    // them around lap 1, the chart's curves in the chart's place.
    const QRect track = PlaceIn(form, form->PanelPaint);
    const QRect chart = PlaceIn(form, form->Chart->viewport());
    const std::vector<QRect> panels{track, PlaceIn(form, form->PanelLiveData), chart,
                                    PlaceIn(form, form->PanelGForce)};
    const QRect strip = PlaceIn(form, form->TrackBarFrame) | PlaceIn(form, form->Time);
    const RyGeometry::TPoint3D centre = engine->GetLaps().GetRef(1)->PathPositionAt(position);
    std::vector<QPolygonF> traces;
    for (int i = 1; i <= engine->GetLaps().Count(); ++i) {
        const Display::TDisplayLap& lap = *engine->GetLaps().GetRef(i);
        QPolygonF trace;
        for (int k = 1; k <= lap.Points.Count(); ++k) {
            const RyGeometry::TPoint3D p = lap.PathPointSample(k);
            trace << QPointF(track.center()) + QPointF(p.x - centre.x, p.y - centre.y);
        }
        traces.push_back(trace);
    }
    std::vector<QPolygonF> curves;
    for (int s = 0; s < engine->GetLaps().Count(); ++s)
        curves.push_back(Fitted(form->Chart->Series(s).Line()->points(), chart));

    double frameSeconds = 0;
    bool stripMoved = false;
    MeasureAgainstBaselines(
        state,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            const QString shown = form->Time->text();
            position += 0.025;
            if (position > last)
                position = 10;
            engine->Seek(position);
            QCoreApplication::processEvents();
            frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The frame bar and the time move together, every tenth of a second.
            stripMoved = form->Time->text() != shown;
        },
        {{"plain_painter", [&] {
              QPainter painter(&image);
              painter.setRenderHint(QPainter::Antialiasing);
              for (const QRect& panel : panels)
                  painter.fillRect(panel, Qt::white);
              if (stripMoved)
                  painter.fillRect(strip, Qt::black);
              painter.setPen(QPen(Qt::black, 1));
              painter.setClipRect(track);
              for (const QPolygonF& trace : traces)
                  painter.drawPolyline(trace);
              painter.setClipRect(chart);
              for (const QPolygonF& curve : curves)
                  painter.drawPolyline(curve);
              painter.setClipRect(track);
              painter.setPen(Qt::NoPen);
              painter.setBrush(Qt::green);
              for (const QPolygonF& trace : traces)
                  painter.drawEllipse(trace[trace.size() / 2], 10, 10);
          }}});
    // The frame's share of the 25 ms that 40 frames a second leave it.
    state.counters["period_ratio"] =
        state.iterations() > 0 ? frameSeconds / static_cast<double>(state.iterations()) / 0.025 : 0.0;
}
BENCHMARK(ReplayFrameFiveLaps)->UseManualTime()->Unit(benchmark::kMillisecond);

// The speed chart after five laps of 9,000 samples are ticked: the chart filled as the ticking
// fills it, Qt's chart laid out for the new points, and the first paint that draws the curves
// into the chart's image. The floor: a plain QChartView of the same size given the same points
// in five line series over the same axis ranges, laid out and painted.
static void ChartViewFirstPaintAfterTickingFiveLaps(benchmark::State& state) {
    Synthetic::TCircuit circuit;
    circuit.LapCount = 5;
    circuit.SamplesPerLap = 9000;
    circuit.Radius = 900;
    TReplayWindow window(circuit);
    TMainForm* form = window.Form.get();
    Display::TEngine* engine = TReplayWindow::Engine();
    TQtChart* chart = form->Chart;
    QPixmap image(chart->size());

    QChart* plain = new QChart;
    plain->legend()->hide();
    auto* bottom = new QValueAxis;
    auto* left = new QValueAxis;
    plain->addAxis(bottom, Qt::AlignBottom);
    plain->addAxis(left, Qt::AlignLeft);
    bottom->setRange(chart->BottomAxis().Minimum(), chart->BottomAxis().Maximum());
    left->setRange(chart->LeftAxis().Minimum(), chart->LeftAxis().Maximum());
    for (int s = 0; s < engine->GetLaps().Count(); ++s) {
        auto* line = new QLineSeries;
        line->replace(chart->Series(s).Line()->points());
        plain->addSeries(line);
        line->attachAxis(bottom);
        line->attachAxis(left);
    }
    QChartView plainView(plain);
    plainView.setRenderHint(QPainter::Antialiasing);
    plainView.resize(chart->size());
    QPixmap plainImage(chart->size());

    std::vector<QList<QPointF>> points;
    for (int s = 0; s < engine->GetLaps().Count(); ++s)
        points.push_back(chart->Series(s).Line()->points());
    // Laid out, the window goes out of sight: each round paints the chart once, as the plain one.
    QCoreApplication::processEvents();
    form->hide();
    QCoreApplication::processEvents();
    const int rendered = chart->SceneRenderCount();
    MeasureAgainstBaselines(
        state,
        [&] {
            engine->FillChart(*chart);
            QCoreApplication::processEvents();
            chart->QWidget::render(&image);
        },
        {{"plain_chart", [&] {
              const QList<QAbstractSeries*> series = plain->series();
              for (std::size_t s = 0; s < points.size(); ++s)
                  static_cast<QLineSeries*>(series[static_cast<qsizetype>(s)])->replace(points[s]);
              QCoreApplication::processEvents();
              plainView.QWidget::render(&plainImage);
          }}});
    // Each round draws the curves anew.
    const int renders = chart->SceneRenderCount() - rendered;
    state.counters["scene_renders_per_round"] =
        state.iterations() > 0 ? static_cast<double>(renders) / static_cast<double>(state.iterations()) : 0.0;
}
BENCHMARK(ChartViewFirstPaintAfterTickingFiveLaps)->UseManualTime()->Unit(benchmark::kMillisecond);

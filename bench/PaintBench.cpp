#include "StoredCircuit.h"
#include "StoredReplay.h"
#include "data/DbSessions.h"
#include "platform/QtChart.h"

#include <QLineSeries>
#include <cmath>

namespace {

constexpr int PaintedLaps = 5;

// Five laps around a 900 m circle, as a session of the logger stores them.
Synthetic::TCircuit SmoothLaps(int samplesPerLap) {
    Synthetic::TCircuit circuit;
    circuit.LapCount = PaintedLaps;
    circuit.SamplesPerLap = samplesPerLap;
    circuit.Radius = 900;
    return circuit;
}

// The engine comparing five laps of 2,250 samples from a session stored in a temporary
// "data.db", with images for the four panels of the replay.
class TReplayScene {
public:
    TReplayScene() {
        CopyMarkerImages(Circuits.Folder);
        for (int id : Circuits.LapIds(Circuits.Store(SmoothLaps(2249))))
            Engine().AddLap(id, false);
    }
    // The engine goes before the data manager, as at shut-down.
    ~TReplayScene() { Display::TEngine::DeleteInstance(); }

    void Frame() { Images.Paint(); }

    // The laps' traces at the track panel's last scale as plain polylines, moved by shift.
    static std::vector<QPolygonF> Polylines(const QPointF& shift) {
        std::vector<QPolygonF> lines;
        for (int i = 1; i <= Engine().GetLaps().Count(); ++i) {
            const Display::TDisplayLap& lap = *Engine().GetLaps().GetRef(i);
            QPolygonF line;
            for (int k = 1; k <= lap.Points.Count(); ++k) {
                const RyGeometry::TPoint3D p = lap.PathPointSample(k);
                line << QPointF(p.x, p.y) + shift;
            }
            lines.push_back(line);
        }
        return lines;
    }
    // The whole traces around the panel's centre.
    static std::vector<QPolygonF> Polylines() { return Polylines(QPointF(500, 300)); }

    TFrameImages Images;

private:
    TStoredCircuits Circuits;
};

// The steady frames of a replay: the replay moves on by 50 ms a frame and the four panels are
// painted, the traces' layer drawn once before.
void MeasureSteadyFrames(benchmark::State& state, TReplayScene& scene, const std::vector<TBaseline>& floors) {
    scene.Frame();
    double position = 0;
    MeasureAgainstBaselines(
        state,
        [&] {
            position += 0.05;
            Engine().Seek(position);
            scene.Frame();
        },
        floors);
}

} // namespace

// The steady replay frame, the view following lap 1 or standing still.
static void PaintSteadyFrame(benchmark::State& state) {
    TReplayScene scene;
    Engine().SetFollow(state.range(0) != 0);
    scene.Frame();
    const std::vector<QPolygonF> lines = TReplayScene::Polylines();
    TBitmap plain = CreateBitmap(1000, 600);
    MeasureSteadyFrames(state, scene, {PlainTraces("qpainter", lines, plain)});
}
BENCHMARK(PaintSteadyFrame)
    ->ArgName("follow")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The steady frame at zoom 0.1 (2 px a metre: the track is several panels across), following
// lap 1. The floor "qpainter" is the one of the frames above, the whole traces; "qpainter_view"
// strokes them as this view shows them, mostly outside the image.
static void PaintSteadyFrameZoomedIn(benchmark::State& state) {
    TReplayScene scene;
    scene.Frame();
    const std::vector<QPolygonF> whole = TReplayScene::Polylines();
    Engine().SetZoom(0.1);
    scene.Frame();
    const RyGeometry::TPoint3D start = Engine().GetLaps().GetRef(1)->PathPositionAt(0);
    const std::vector<QPolygonF> view = TReplayScene::Polylines(QPointF(500 - start.x, 300 - start.y));
    TBitmap plain = CreateBitmap(1000, 600);
    MeasureSteadyFrames(state, scene,
                        {PlainTraces("qpainter", whole, plain), PlainTraces("qpainter_view", view, plain)});
}
BENCHMARK(PaintSteadyFrameZoomedIn)->UseManualTime()->Unit(benchmark::kMillisecond);

// The frame after a zoom change: every lap's paths and the traces' layer are made again.
static void PaintFrameAfterZoomChange(benchmark::State& state) {
    TReplayScene scene;
    scene.Frame();
    const std::vector<QPolygonF> lines = TReplayScene::Polylines();
    TBitmap plain = CreateBitmap(1000, 600);
    bool closer = false;
    MeasureAgainstBaselines(state,
                            [&] {
                                closer = !closer;
                                Engine().SetZoom(closer ? 0.7 : 0.75);
                                scene.Frame();
                            },
                            {PlainTraces("qpainter", lines, plain)});
}
BENCHMARK(PaintFrameAfterZoomChange)->UseManualTime()->Unit(benchmark::kMillisecond);

// One lap's acceleration trace, segment by segment in its colours, straight on the image. The
// floor: a plain QPainter drawing the same segments in the same colours with a 1 px pen.
static void PaintOneAccelerationTrace(benchmark::State& state) {
    TReplayScene scene;
    scene.Frame();
    Display::TDisplayLap& lap = *Engine().GetLaps().GetRef(1);
    const QPolygonF line = TReplayScene::Polylines().front();
    std::vector<QColor> colours;
    for (int i = 2; i <= lap.Points.Count(); ++i)
        colours.push_back(QColor::fromRgba(lap.AccelColour(i - 1)));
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
                            {{"qpainter", [&] {
                                  plain.fill(Qt::transparent);
                                  QPainter painter(&plain);
                                  painter.setRenderHint(QPainter::Antialiasing);
                                  for (int k = 1; k < line.size(); ++k) {
                                      painter.setPen(QPen(colours[k - 1], 1));
                                      painter.drawLine(line[k - 1], line[k]);
                                  }
                              }}});
}
BENCHMARK(PaintOneAccelerationTrace)->UseManualTime()->Unit(benchmark::kMillisecond);

// Five laps ticked at once, to their first painted frame: each lap read from "data.db",
// built and projected, then the four panels painted, the traces' layer drawn for the first
// time. Every round starts on a freshly opened store and a new engine. The laps are five of
// 9,000 samples around a 900 m circle; TARVEX_BENCH_LAPS_DB=<path of a data.db> takes the
// first five laps of that file instead (the simulator's sessions, say). The floor reads the same
// samples with one plain SELECT per lap and strokes them as 1 px polylines.
static void FirstFrameAfterTickingFiveLaps(benchmark::State& state) {
    TStartupFolder folder;
    CopyMarkerImages(folder);
    const QString dataDb = folder.PathOf(QStringLiteral("data.db"));
    const QString source = qEnvironmentVariable("TARVEX_BENCH_LAPS_DB");
    if (source.isEmpty()) {
        const Synthetic::TCircuit circuit = SmoothLaps(9000);
        Data::TSession session = circuit.Session();
        Data::TSessionDownload body = circuit.Download();
        Data::TManager::Instance()->GetDbSessions()->InsertSession(session, body);
    } else if (!QFile::copy(source, dataDb)) {
        state.SkipWithError("TARVEX_BENCH_LAPS_DB cannot be copied");
        return;
    }
    Data::TManager::DeleteInstance();
    std::vector<TLapRow> laps;
    std::optional<TPlainStore> store;
    const auto fresh = [&] {
        OpenAfresh(store, dataDb);
        laps = store->FirstLaps();
    };
    fresh();

    TFrameImages images;
    TBitmap plain = CreateBitmap(1000, 600);
    int shown = 0;
    qsizetype samples = 0;
    qsizetype floorSamples = 0;
    MeasureAgainstBaselines(
        state,
        [&] {
            for (const TLapRow& lap : laps)
                Engine().AddLap(lap.Id, false);
            images.Paint();
            shown = Engine().GetLaps().Count();
            samples = 0;
            for (int i = 1; i <= shown; ++i)
                samples += Engine().GetLaps().GetRef(i)->GetCoordinates().Count();
        },
        {{"select_and_stroke",
          [&] {
              std::vector<QPolygonF> lines;
              for (const TLapRow& lap : laps)
                  lines.push_back(store->ReadLap(lap));
              floorSamples = 0;
              for (const QPolygonF& line : lines)
                  floorSamples += line.size();
              StrokeFitted(lines, plain);
          }}},
        fresh);
    if (floorSamples != samples)
        state.SkipWithError("the floor read other samples than the laps hold");
    state.counters["laps"] = shown;
    state.counters["samples"] = static_cast<double>(samples);
    Display::TEngine::DeleteInstance();
    Data::TManager::DeleteInstance();
}
BENCHMARK(FirstFrameAfterTickingFiveLaps)->UseManualTime()->Unit(benchmark::kMillisecond);

// "Display all laps" of a session of 20,001 samples (33 min at 100 ms around a 900 m circle)
// whose lap table holds 300 rows that each span all of them, as a hand edit leaves it, to the
// first painted frame: the session's laps read, the engine cleared and every row added in
// all-laps mode, the four panels painted, the traces' layer drawn. Every round starts on a
// freshly opened store and a new engine. The floor reads the session's samples with one plain
// SELECT and strokes them as one 1 px polyline: all that the rows show, once.
static void FirstFrameAfterDisplayingAllLapsOfRepeatedRows(benchmark::State& state) {
    constexpr int Rows = 300;
    constexpr int Samples = 20001;
    TStartupFolder folder;
    CopyMarkerImages(folder);
    const QString dataDb = folder.PathOf(QStringLiteral("data.db"));
    Synthetic::TCircuit circuit = SmoothLaps(Samples - 1);
    circuit.LapCount = 1;
    Data::TSession session = circuit.Session();
    Data::TSessionDownload body = circuit.Download();
    Data::TDbSessions& sessions = *Data::TManager::Instance()->GetDbSessions();
    const int sessionId = sessions.InsertSession(session, body);
    for (int k = 1; k < Rows; ++k) {
        Data::TLap lap;
        lap.Session = sessionId;
        lap.Start = 1;
        lap.End = Samples;
        sessions.Laps()->InsertLap(lap);
    }
    Data::TManager::DeleteInstance();
    std::optional<TPlainStore> store;
    const auto fresh = [&] { OpenAfresh(store, dataDb); };
    fresh();

    TFrameImages images;
    TBitmap plain = CreateBitmap(1000, 600);
    int shown = 0;
    qsizetype held = 0;
    MeasureAgainstBaselines(
        state,
        [&] {
            Ry::TList<Data::TLap> laps;
            Data::TManager::Instance()->GetDbSessions()->LoadLaps(sessionId, laps);
            Engine().ClearLaps();
            for (int i = 1; i <= laps.Count(); ++i)
                Engine().AddLap(laps.GetRef(i).Id, true);
            images.Paint();
            shown = Engine().GetLaps().Count();
            // Each copy of the samples counted once.
            std::vector<const Data::TGpsCoordinate*> copies;
            held = 0;
            for (int i = 1; i <= shown; ++i) {
                const Ry::TList<Data::TGpsCoordinate>& samples =
                    Engine().GetLaps().GetRef(i)->GetCoordinates();
                if (std::find(copies.begin(), copies.end(), &samples.GetRef(1)) != copies.end())
                    continue;
                copies.push_back(&samples.GetRef(1));
                held += samples.Count();
            }
        },
        {{"select_and_stroke",
          [&] {
              std::vector<QPolygonF> lines{store->ReadLap({0, sessionId, 1, Samples})};
              StrokeFitted(lines, plain);
          }}},
        fresh);
    state.counters["laps"] = shown;
    state.counters["samples_held"] = static_cast<double>(held);
    Display::TEngine::DeleteInstance();
    Data::TManager::DeleteInstance();
}
BENCHMARK(FirstFrameAfterDisplayingAllLapsOfRepeatedRows)->UseManualTime()->Unit(benchmark::kMillisecond);

// Filling the speed chart for the five laps, in time or in distance mode (every curve sampled
// over lap 1's distance through the laps' time maps). The floor: one plain replace per series of
// the same points.
static void MeasureChartFill(benchmark::State& state, bool distance) {
    TReplayScene scene;
    Engine().SetDistanceMode(distance);
    TQtChart chart(8);
    Engine().FillChart(chart);
    std::vector<QList<QPointF>> points;
    for (int s = 0; s < PaintedLaps; ++s) {
        points.push_back(chart.Series(s).Line()->points());
    }
    QChart plainChart;
    std::vector<QLineSeries*> plain;
    for (int s = 0; s < PaintedLaps; ++s) {
        plain.push_back(new QLineSeries);
        plainChart.addSeries(plain.back());
    }
    MeasureAgainstBaselines(state, [&] { Engine().FillChart(chart); }, {{"replace", [&] {
                                                                             for (int s = 0; s < PaintedLaps;
                                                                                  ++s)
                                                                                 plain[s]->replace(points[s]);
                                                                         }}});
}

static void FillChartFiveLaps(benchmark::State& state) {
    MeasureChartFill(state, false);
}
BENCHMARK(FillChartFiveLaps)->UseManualTime()->Unit(benchmark::kMillisecond);

static void FillChartFiveLapsInDistanceMode(benchmark::State& state) {
    MeasureChartFill(state, true);
}
BENCHMARK(FillChartFiveLapsInDistanceMode)->UseManualTime()->Unit(benchmark::kMillisecond);

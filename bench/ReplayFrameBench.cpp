#include "Baseline.h"
#include "ManualTime.h"
#include "ManualTimers.h"
#include "ScriptedRandom.h"
#include "StartupFolder.h"
#include "SyntheticCircuit.h"
#include "data/DbSessions.h"
#include "data/Manager.h"
#include "display/Engine.h"
#include "platform/QtChart.h"
#include "ui/UnitMain.h"

#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <chrono>
#include <cmath>
#include <memory>

// One frame of a replay with five laps and every panel shown (track map, lap table, live
// panel, chart with its cursors, g-force panel, tool bar): the engine steps 25 ms on and the
// replay area is drawn, offscreen, into one reused image. At 40 frames a second a frame has
// 25 ms; the counter "period_ratio" is the frame's share of them. The floor is a plain QPainter
// drawing the five laps' curves and as many rectangles on the same image.
static void ReplayFrameFiveLaps(benchmark::State& state) {
    TStartupFolder folder;
    TManualTimers timers;
    TScriptedRandom random;
    TManualTime time{1000000};
    TPumpHook pump{[&] { timers.Advance(100); }};

    Synthetic::TCircuit circuit;
    circuit.LapCount = 5;
    circuit.SamplesPerLap = 900; // 90 s laps at 100 ms
    circuit.Gforce = true;
    circuit.Track = "Bench";
    Data::TSession session = circuit.Session();
    Data::TSessionDownload body = circuit.Download();
    const int stored = Data::TManager::Instance()->GetDbSessions()->InsertSession(session, body);
    Ry::TList<Data::TLap> laps;
    Data::TManager::Instance()->GetDbSessions()->LoadLaps(stored, laps);

    auto form = std::make_unique<TMainForm>();
    form->setWindowState(Qt::WindowNoState);
    form->resize(1280, 700);
    form->show();
    Display::TEngine* engine = Display::TEngine::Instance();
    for (int i = 1; i <= laps.Count(); ++i)
        engine->AddLap(laps.GetRef(i).Id, false);
    form->BtnGraph->click();
    QWidget* area = form->LayoutClient;
    QPixmap image(area->size());
    area->render(&image);

    std::vector<QPolygonF> curves;
    for (int i = 1; i <= engine->GetLaps().Count(); ++i) {
        QPolygonF curve;
        for (int k = 0; k < circuit.SamplesPerLap; ++k)
            curve << QPointF(k * 1000.0 / circuit.SamplesPerLap, 200 + 50 * std::sin(k * 0.01 + i));
        curves.push_back(curve);
    }

    double position = 10;
    double frameSeconds = 0;
    MeasureAgainstBaselines(
        state,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            position += 0.025;
            if (position > 80)
                position = 10;
            engine->Seek(position);
            area->render(&image);
            frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        {{"plain_painter", [&] {
              QPainter painter(&image);
              painter.setRenderHint(QPainter::Antialiasing);
              painter.fillRect(image.rect(), Qt::white);
              for (const QPolygonF& curve : curves) {
                  painter.drawPolyline(curve);
                  painter.drawRect(QRectF(curve.first(), QSizeF(40, 18)));
              }
          }}});
    // The frame's share of the 25 ms that 40 frames a second leave it.
    state.counters["period_ratio"] =
        state.iterations() > 0 ? frameSeconds / static_cast<double>(state.iterations()) / 0.025 : 0.0;
    form.reset();
    Display::TEngine::DeleteInstance();
    Data::TManager::DeleteInstance();
}
BENCHMARK(ReplayFrameFiveLaps)->UseManualTime()->Unit(benchmark::kMillisecond);

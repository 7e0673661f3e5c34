/*
 * Drives the main form in UI replay tests: it seeds the session database with synthetic circuits,
 * shows the form, ticks laps in the session tree, advances the fake clock and timers, and reads or
 * sets the display engine singleton. Shown calls CountChartFills, which needs the form that Start
 * creates.
 */
#include "ReplayFixture.h"

#include "display/Engine.h"
#include "file/Parameters.h"
#include "platform/QtChart.h"

#include <QLineSeries>

// Returns the id from InsertSession, and stamps the session at day 1 and the given hour.
int ReplayFixture::StoreCircuit(const char* track, int laps, bool gforce, int samplesPerLap, int hour,
                                double radius) {
    Synthetic::TCircuit circuit;
    circuit.Radius = radius;
    circuit.LapCount = laps;
    circuit.SamplesPerLap = samplesPerLap;
    circuit.Gforce = gforce;
    circuit.Track = track;
    Data::TSession session = circuit.Session();
    session.DateTime = At(1, hour, 0);
    Data::TSessionDownload body = circuit.Download();
    return Data::TManager::Instance()->GetDbSessions()->InsertSession(session, body);
}

// Clears any maximized state so that the fixed 1280x700 size applies.
TMainForm& ReplayFixture::Shown() {
    TMainForm& form = Start();
    form.setWindowState(Qt::WindowNoState);
    form.resize(1280, 700);
    form.show();
    CountChartFills();
    return form;
}

void ReplayFixture::CountChartFills() {
    // Form is the context object, so the connection ends with the form, and each point replacement
    // on series 0 adds one to FChartFills.
    QObject::connect(Form->Chart->Series(0).Line(), &QLineSeries::pointsReplaced, Form.get(),
                     [this] { ++FChartFills; });
}

void ReplayFixture::Tick(int lapId) {
    QTreeWidgetItem* lap = Item(lapId);
    ASSERT_NE(lap, nullptr);
    // Both ancestors are expanded first so that the lap row is visible when its checkbox is
    // clicked.
    lap->parent()->parent()->setExpanded(true);
    lap->parent()->setExpanded(true);
    ClickElement(lap, TSessionTreeDelegate::eCheckBox);
}

void ReplayFixture::TickAll(int session, int count) {
    const std::vector<int> laps = LapIds(session);
    // at throws if count exceeds the session's lap count.
    for (int i = 0; i < count; ++i)
        Tick(laps.at(static_cast<std::size_t>(i)));
}

void ReplayFixture::Run(int milliseconds) {
    // Time moves in 10 ms steps and rounds up, so Run(25) advances 30 ms, with the clock and the
    // timers stepped together.
    for (int t = 0; t < milliseconds; t += 10) {
        Time.Advance(10);
        Timers.Advance(10);
    }
}

// Copies the engine's state into a value that tests can compare.
TEngineState ReplayFixture::Engine() {
    Display::TEngine* e = Display::TEngine::Instance();
    TEngineState s;
    s.Position = e->GetPosition();
    s.Zoom = e->GetZoom();
    s.Rotation = e->GetRotation();
    s.PanX = e->GetPanX();
    s.PanY = e->GetPanY();
    s.Orientation = e->GetOrientation();
    s.RefreshRate = e->GetRefreshRate();
    s.Follow = e->GetFollow();
    s.Aligned = e->IsAligned();
    s.DistanceMode = e->IsDistanceMode();
    s.UseMph = e->GetUseMph();
    s.Playing = e->IsPlaying();
    s.Rewinding = e->IsRewinding();
    s.LiveSpeed = e->GetLiveSpeed();
    s.LiveGap = e->GetLiveGap();
    s.LiveDistance = e->GetLiveDistance();
    s.LiveDataWidthFraction = e->LiveDataWidthFraction();
    s.MaxLapDuration = e->MaxLapDuration();
    s.HasGforceData = e->HasGforceData();
    return s;
}

void ReplayFixture::EngineSetFollow(bool follow) {
    Display::TEngine::Instance()->SetFollow(follow);
}

void ReplayFixture::EngineSetAlign(bool on) {
    Display::TEngine::Instance()->SetAlign(on);
}

void ReplayFixture::EngineSeek(double seconds) {
    Display::TEngine::Instance()->Seek(seconds);
}

void ReplayFixture::EngineStartStop() {
    Display::TEngine::Instance()->StartStop();
}

void ReplayFixture::EngineSetRefreshRate(int index) {
    Display::TEngine::Instance()->SetRefreshRate(index);
}

void ReplayFixture::EngineSetUseMph(bool useMph) {
    Display::TEngine::Instance()->SetUseMph(useMph);
}

void ReplayFixture::StoreTrackKey(const char* track, const char* key, std::int64_t value) {
    Data::TManager::Instance()
        ->GetParameters(QString::fromLatin1(track))
        ->SetValueAsInt64(QString::fromLatin1(key), value);
}

void ReplayFixture::StoreCommonKey(const char* key, std::int64_t value) {
    // Works like StoreTrackKey, but writes to the COMMON parameter set.
    Data::TManager::Instance()
        ->GetParameters(QStringLiteral("COMMON"))
        ->SetValueAsInt64(QString::fromLatin1(key), value);
}

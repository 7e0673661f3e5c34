// The chart's cursors, drawn over the chart after its own painting. No QTest here: the display
// headers are needed.
#include "RecordingCanvas.h"
#include "ReplayFixture.h"
#include "display/Engine.h"
#include "platform/QtChart.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineSeries>
#include <QToolButton>

namespace {

class ChartCursors : public ReplayFixture {
protected:
    TMainForm& WithTwoLapsCharted() {
        const int session = StoreCircuit("Kart", 2, false, 100);
        TMainForm& form = Shown();
        Tick(LapIds(session)[0]);
        Tick(LapIds(session)[1]);
        form.BtnGraph->click();
        return form;
    }
    std::vector<TCanvasCall> Lines(TMainForm& form) {
        TRecordingCanvas canvas;
        form.ChartAfterDraw(canvas);
        return canvas.Named(QStringLiteral("DrawLine"));
    }
    static double X(TMainForm& form, double value) { return form.Chart->Series(0).CalcXPosValue(value); }
    static double Y(TMainForm& form, double value) { return form.Chart->Series(0).CalcYPosValue(value); }
    static void ExpectVertical(const TCanvasCall& line, double x, float height, unsigned colour,
                               float thickness) {
        EXPECT_FLOAT_EQ(line.Numbers[0], static_cast<float>(x));
        EXPECT_FLOAT_EQ(line.Numbers[1], 0);
        EXPECT_FLOAT_EQ(line.Numbers[2], static_cast<float>(x));
        EXPECT_FLOAT_EQ(line.Numbers[3], height);
        EXPECT_EQ(line.State.Stroke.Color, colour);
        EXPECT_EQ(line.State.StrokeThickness, thickness);
    }
};

} // namespace

TEST_F(ChartCursors, AlignmentLineInTwoStrokesThenPositionLineThenEachLapsSpeedMark) {
    TMainForm& form = WithTwoLapsCharted();
    Display::TEngine* engine = Display::TEngine::Instance();
    engine->Seek(3);
    engine->SetAlign(true);
    engine->Seek(4.5);
    const float height = static_cast<float>(form.Chart->viewport()->height());

    const std::vector<TCanvasCall> lines = Lines(form);
    ASSERT_EQ(lines.size(), 5u);
    ExpectVertical(lines[0], X(form, 3), height, 0xFF8A8A4A, 2);
    ExpectVertical(lines[1], X(form, 3), height, 0xFFFFFF00, 1);
    ExpectVertical(lines[2], X(form, 4.5), height, 0xFF000000, 1);
    const auto& laps = engine->GetLaps();
    for (int i = 1; i <= 2; ++i) {
        const TCanvasCall& mark = lines[static_cast<std::size_t>(2 + i)];
        const double y = Y(form, laps.GetRef(i)->SpeedAt(4.5));
        EXPECT_FLOAT_EQ(mark.Numbers[0], 0) << i;
        EXPECT_FLOAT_EQ(mark.Numbers[1], static_cast<float>(y)) << i;
        EXPECT_FLOAT_EQ(mark.Numbers[2], static_cast<float>(X(form, 0))) << i;
        EXPECT_FLOAT_EQ(mark.Numbers[3], static_cast<float>(y)) << i;
        EXPECT_EQ(mark.State.Stroke.Color, laps.GetRef(i)->Colour) << i;
    }
}

TEST_F(ChartCursors, DistanceModePutsThePositionLineAtLapOnesDistance) {
    TMainForm& form = WithTwoLapsCharted();
    Display::TEngine* engine = Display::TEngine::Instance();
    engine->SetDistanceMode(true);
    engine->Seek(6);
    const std::vector<TCanvasCall> lines = Lines(form);
    ASSERT_EQ(lines.size(), 3u);
    ExpectVertical(lines[0], X(form, engine->GetLaps().GetRef(1)->DistanceAt(6)),
                   static_cast<float>(form.Chart->viewport()->height()), 0xFF000000, 1);
}

TEST_F(ChartCursors, MphSpeedMarksSitOnTheirCurvesNotAtTheirKmhSpeed) {
    TMainForm& form = WithTwoLapsCharted();
    Display::TEngine* engine = Display::TEngine::Instance();
    engine->Seek(5);
    // The circuit is driven at one speed: every point of a curve is the lap's speed there.
    for (const bool mph : {false, true}) {
        engine->SetUseMph(mph);
        const double curve = form.Chart->Series(0).Line()->at(20).y();
        const double kmh = engine->GetLaps().GetRef(1)->SpeedAt(5);
        EXPECT_NEAR(curve, mph ? kmh * 0.621371192237334 : kmh, 1e-6) << mph;
        const std::vector<TCanvasCall> lines = Lines(form);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_FLOAT_EQ(lines[1].Numbers[1], static_cast<float>(Y(form, curve))) << mph;
    }
}

TEST_F(ChartCursors, MovingTheCursorsRedrawsNoCurve) {
    TMainForm& form = WithTwoLapsCharted();
    QWidget* view = form.Chart->viewport();
    // QtCharts lays its axes and plot out over a few passes of the event loop.
    for (int i = 0; i < 4; ++i) {
        view->grab();
        QCoreApplication::processEvents();
    }
    const QImage first = view->grab().toImage();
    const int renders = form.Chart->SceneRenderCount();
    Display::TEngine::Instance()->Seek(5);
    QCoreApplication::processEvents();
    const QImage second = view->grab().toImage();
    EXPECT_NE(first, second);
    EXPECT_EQ(form.Chart->SceneRenderCount(), renders);
}

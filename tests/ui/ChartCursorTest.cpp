// The chart's cursors, drawn over the chart after its own painting. No QTest here: the display
// headers are needed.
#include "RecordingCanvas.h"
#include "ReplayFixture.h"
#include "display/Engine.h"
#include "platform/QtChart.h"

#include <QChart>
#include <QCoreApplication>
#include <QImage>
#include <QLineSeries>
#include <QToolButton>
#include <cmath>

namespace {

class ChartCursors : public ReplayFixture {
protected:
    TMainForm& WithTwoLapsCharted() {
        const int session = StoreCircuit("Kart", 2, false, 100);
        TMainForm& form = Shown();
        Tick(LapIds(session)[0]);
        Tick(LapIds(session)[1]);
        form.BtnGraph->click();
        Settle(form);
        return form;
    }
    std::vector<TCanvasCall> Lines(TMainForm& form) {
        TRecordingCanvas canvas;
        form.ChartAfterDraw(canvas);
        return canvas.Named(QStringLiteral("DrawLine"));
    }
    // Two laps of 70 s whose speeds rise and fall between 60 and 180 km/h, the session logged from 1.2 s
    // before the first line at 200 km/h: each lap has samples before its line, at times below 0.
    static int StoreLapsWithALeadIn() {
        Synthetic::TCircuit circuit;
        circuit.LapCount = 2;
        circuit.SamplesPerLap = 700;
        circuit.Track = "Kart";
        Data::TSession session = circuit.Session();
        session.DateTime = At(1, 10, 0);
        Data::TSessionDownload body = circuit.Download();
        for (int i = 0; i < body.Records.Count(); ++i) {
            Data::TGpsCoordinate c = body.Records[i];
            const double kmh = i < circuit.LeadInSamples ? 200 : 120 + 60 * std::sin(i * 0.1);
            c.Speed = static_cast<std::int32_t>(std::lround(kmh * 10));
            body.Records.Set(i, c);
        }
        return Data::TManager::Instance()->GetDbSessions()->InsertSession(session, body);
    }
    // QtCharts lays its axes and plot out over a few passes of the event loop.
    static void Settle(TMainForm& form) {
        for (int i = 0; i < 4; ++i) {
            (void)form.Chart->viewport()->grab();
            QCoreApplication::processEvents();
        }
    }
    // The plot area of the chart, in the pixels the cursors are drawn in.
    static QRectF Plot(TMainForm& form) { return form.Chart->chart()->plotArea(); }
    // Zooms the chart to the part of its plot given as fractions of the plot's width and height.
    static void Zoom(TMainForm& form, const QRectF& fractions) {
        const QRectF plot = Plot(form);
        form.Chart->chart()->zoomIn(QRectF(
            plot.left() + fractions.left() * plot.width(), plot.top() + fractions.top() * plot.height(),
            fractions.width() * plot.width(), fractions.height() * plot.height()));
        Settle(form);
    }
    static double X(TMainForm& form, double value) { return form.Chart->Series(0).CalcXPosValue(value); }
    static double Y(TMainForm& form, double value) { return form.Chart->Series(0).CalcYPosValue(value); }
    // A line over the plot's height.
    static void ExpectVertical(const TCanvasCall& line, double x, const QRectF& plot, unsigned colour,
                               float thickness) {
        EXPECT_FLOAT_EQ(line.Numbers[0], static_cast<float>(x));
        EXPECT_FLOAT_EQ(line.Numbers[1], static_cast<float>(plot.top()));
        EXPECT_FLOAT_EQ(line.Numbers[2], static_cast<float>(x));
        EXPECT_FLOAT_EQ(line.Numbers[3], static_cast<float>(plot.bottom()));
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
    const QRectF plot = Plot(form);

    const std::vector<TCanvasCall> lines = Lines(form);
    ASSERT_EQ(lines.size(), 5u);
    ExpectVertical(lines[0], X(form, 3), plot, 0xFF8A8A4A, 2);
    ExpectVertical(lines[1], X(form, 3), plot, 0xFFFFFF00, 1);
    ExpectVertical(lines[2], X(form, 4.5), plot, 0xFF000000, 1);
    // Each lap's speed marked at the plot's left edge, off the speed axis's labels.
    const auto& laps = engine->GetLaps();
    for (int i = 1; i <= 2; ++i) {
        const TCanvasCall& mark = lines[static_cast<std::size_t>(2 + i)];
        const double y = Y(form, laps.GetRef(i)->SpeedAt(4.5));
        EXPECT_FLOAT_EQ(mark.Numbers[0], static_cast<float>(plot.left())) << i;
        EXPECT_FLOAT_EQ(mark.Numbers[1], static_cast<float>(y)) << i;
        EXPECT_FLOAT_EQ(mark.Numbers[2], static_cast<float>(plot.left() + 12)) << i;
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
    ExpectVertical(lines[0], X(form, engine->GetLaps().GetRef(1)->DistanceAt(6)), Plot(form), 0xFF000000, 1);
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

TEST_F(ChartCursors, CursorsAreDrawnOnlyInsideThePlotWhereverThePositionAndTheSpeedsLie) {
    TMainForm& form = WithTwoLapsCharted();
    Display::TEngine* engine = Display::TEngine::Instance();
    struct Case {
        const char* Name;
        bool Distance;
        QRectF Zoom; // fractions of the plot; empty: the whole range
        int Lines;   // the cursors that fall on the plot
    };
    // The laps run 10 s and 942 m at 339 km/h; the position is 4.5 s in, the alignment at 3 s.
    for (const Case& c : {Case{"time, whole range", false, {}, 5},
                          Case{"time, zoomed right of the position", false, {0.5, 0, 0.5, 1}, 2},
                          Case{"time, zoomed below the speeds", false, {0, 0.8, 1, 0.2}, 3},
                          Case{"distance, whole range", true, {}, 3},
                          Case{"distance, zoomed right of the position", true, {0.8, 0, 0.2, 1}, 2}}) {
        SCOPED_TRACE(c.Name);
        form.Chart->UndoZoom();
        engine->SetDistanceMode(c.Distance);
        engine->Seek(3);
        engine->SetAlign(!c.Distance);
        engine->Seek(4.5);
        Settle(form);
        if (!c.Zoom.isEmpty())
            Zoom(form, c.Zoom);
        const QRectF plot = Plot(form);
        const std::vector<TCanvasCall> lines = Lines(form);
        EXPECT_EQ(static_cast<int>(lines.size()), c.Lines);
        for (const TCanvasCall& line : lines) {
            SCOPED_TRACE(line.ToString().toStdString());
            for (const std::size_t at : {0u, 2u}) {
                EXPECT_GE(line.Numbers[at], plot.left() - 1e-3);
                EXPECT_LE(line.Numbers[at], plot.right() + 1e-3);
                EXPECT_GE(line.Numbers[at + 1], plot.top() - 1e-3);
                EXPECT_LE(line.Numbers[at + 1], plot.bottom() + 1e-3);
            }
        }
    }
}

TEST_F(ChartCursors, TracesAndCursorsOfLapsLoggedBeforeTheirLineStayInsideThePlotAtAnyZoom) {
    const int session = StoreLapsWithALeadIn();
    TMainForm& form = Shown();
    Tick(LapIds(session)[0]);
    Tick(LapIds(session)[1]);
    form.BtnGraph->click();
    Display::TEngine* engine = Display::TEngine::Instance();
    ASSERT_LT(form.Chart->Series(0).Line()->at(0).x(), 0) << "samples before the line, at times below 0";
    struct Case {
        const char* Name;
        bool Distance;
        QRectF Zoom; // fractions of the plot; empty: the whole range
    };
    // The laps run 70 s, past the time axis's 60 s; a zoom into the middle leaves the curves
    // running past every side of the plot.
    for (const Case& c : {Case{"time", false, {}}, Case{"time_zoomed", false, {0.3, 0.3, 0.4, 0.4}},
                          Case{"distance", true, {}}, Case{"distance_zoomed", true, {0.3, 0.3, 0.4, 0.4}}}) {
        SCOPED_TRACE(c.Name);
        form.Chart->UndoZoom();
        engine->SetDistanceMode(c.Distance);
        engine->Seek(25);
        Settle(form);
        if (!c.Zoom.isEmpty())
            Zoom(form, c.Zoom);
        const QImage drawn = form.Chart->viewport()->grab().toImage();
        Shoot(*form.Chart, QStringLiteral("chart_lead_in_%1.png").arg(QLatin1String(c.Name)));

        // The same chart without its curves and cursors: outside the plot nothing may differ.
        for (int s = 0; s < 7; ++s)
            form.Chart->Series(s).SetLineVisible(false);
        form.Chart->SetOnAfterDraw({});
        const QImage bare = form.Chart->viewport()->grab().toImage();
        for (int s = 0; s < 7; ++s)
            form.Chart->Series(s).SetLineVisible(true);
        form.Chart->SetOnAfterDraw([&form](TCanvas& canvas) { form.ChartAfterDraw(canvas); });

        ASSERT_EQ(drawn.size(), bare.size());
        // A line along the plot's edge may tint the pixel beside it.
        const QRect plot = Plot(form).toAlignedRect().adjusted(-1, -1, 1, 1);
        int outside = 0;
        QPoint first;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (!plot.contains(x, y) && drawn.pixel(x, y) != bare.pixel(x, y) && outside++ == 0)
                    first = QPoint(x, y);
        EXPECT_EQ(outside, 0) << "first at " << first.x() << "," << first.y() << ", plot " << plot.left()
                              << "," << plot.top() << " to " << plot.right() << "," << plot.bottom();
    }
}

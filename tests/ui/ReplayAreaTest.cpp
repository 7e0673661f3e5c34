#include "CanvasClassScope.h"
#include "ChartTexts.h"
#include "HeapInUse.h"
#include "LapRows.h"
#include "ReplayFixture.h"
#include "SyntheticCircuit.h"
#include "core/Numbers.h"
#include "data/Manager.h"
#include "platform/QtChart.h"
#include "ui/ArcDial.h"
#include "ui/HoldButton.h"
#include "ui/PaintPanel.h"
#include "ui/ReplayPicture.h"
#include "ui/TrackBar.h"

#include <QCategoryAxis>
#include <QChart>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineSeries>
#include <QPaintEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <limits>

namespace {

class ReplayArea : public ReplayFixture {
protected:
    static void Click(QWidget* w, QPoint at = {}) {
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    }
    static void Wheel(QWidget* w, int delta) {
        const QPointF at = w->rect().center();
        QWheelEvent event(at, w->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &event);
    }
};

// The part of a widget that its paint events have drawn since this was made.
class TPaintedRegion : public QObject {
public:
    explicit TPaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    QRegion Region;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            Region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// The heights a widget was laid out at since this was made, in order.
class THeightsTaken : public QObject {
public:
    explicit THeightsTaken(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<int> Heights;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            Heights.push_back(static_cast<QResizeEvent*>(event)->size().height());
        return false;
    }
};

// The messages Qt writes while it lives.
class TQtMessages {
public:
    TQtMessages() : Previous(qInstallMessageHandler(Keep)) { Kept().clear(); }
    ~TQtMessages() { qInstallMessageHandler(Previous); }
    static QStringList& Kept() {
        static QStringList messages;
        return messages;
    }

private:
    static void Keep(QtMsgType, const QMessageLogContext&, const QString& message) { Kept() << message; }
    QtMessageHandler Previous;
};

// How many pixels of the image have the colour.
int PixelsOf(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

} // namespace

TEST_F(ReplayArea, AppearsWithTheFirstLapAndHidesWithTheLastBackToTheTrackOnly) {
    const int session = StoreCircuit("Kart", 3);
    const std::vector<int> laps = LapIds(session);
    TMainForm& form = Shown();
    EXPECT_TRUE(form.LayoutClient->isHidden());

    Tick(laps[0]);
    EXPECT_FALSE(form.LayoutClient->isHidden());
    EXPECT_TRUE(form.PanelPaint->isVisible());
    EXPECT_TRUE(form.LayoutTrackOptions->isVisible());
    EXPECT_FALSE(form.LayoutGraph->isVisible());
    // The frame bar spans the longest lap in tenths of a second.
    EXPECT_EQ(form.TrackBarFrame->Maximum(), static_cast<int>(Engine().MaxLapDuration * 10 + 0.0001));

    Click(form.BtnGraph);
    EXPECT_TRUE(form.LayoutGraph->isVisible());
    EXPECT_TRUE(form.Chart->isVisible());
    EXPECT_EQ(form.ChartTag, 1);

    Tick(laps[0]);
    EXPECT_TRUE(form.LayoutClient->isHidden());
    EXPECT_TRUE(form.BtnTrack->isChecked());
    EXPECT_FALSE(form.BtnGraph->isChecked());
    EXPECT_EQ(form.ChartTag, 0);

    Tick(laps[1]);
    EXPECT_FALSE(form.LayoutClient->isHidden());
    EXPECT_TRUE(form.PanelPaint->isVisible());
    EXPECT_FALSE(form.LayoutGraph->isVisible());
}

TEST_F(ReplayArea, LayoutSizesFollowTheLapsAndTheViews) {
    const int plain = StoreCircuit("Kart", 5, false, 400, 10);
    const int gforce = StoreCircuit("Kart", 2, true, 400, 12);
    TMainForm& form = Shown();
    const std::vector<int> laps = LapIds(plain);
    for (int n = 1; n <= 5; ++n) {
        Tick(laps[static_cast<std::size_t>(n - 1)]);
        ASSERT_EQ(Displayed().size(), static_cast<std::size_t>(n));
        EXPECT_EQ(form.LayoutData->height(), 18 * n + 23) << n;
        // The area takes the window beside the tree.
        EXPECT_EQ(form.LayoutData->width(), form.width() - form.LayoutLeft->width() - 4) << n;
        const int expected =
            std::max(250, static_cast<int>(Engine().LiveDataWidthFraction * form.LayoutData->width()));
        EXPECT_EQ(form.PanelLiveData->width(), expected) << n;
    }
    // Track and graph: the graph takes a third of the area; no g-force data, no g-force panel.
    Click(form.BtnGraph);
    EXPECT_EQ(form.LayoutGraph->height(), static_cast<int>(0.33 * form.LayoutClient->height()));
    EXPECT_TRUE(form.PanelGForce->isHidden());
    EXPECT_TRUE(form.BorderGraphSplitter->isHidden());

    // A lap with g-force data: a square panel at the graph's right, with its splitter.
    Tick(laps[4]);
    Tick(LapIds(gforce)[0]);
    EXPECT_FALSE(form.PanelGForce->isHidden());
    EXPECT_FALSE(form.BorderGraphSplitter->isHidden());
    EXPECT_EQ(form.PanelGForce->width(), form.LayoutGraph->height());
    EXPECT_EQ(form.PanelGForce->geometry().right(), form.LayoutGraph->width() - 1);

    // Graph alone fills the area, without the g-force panel and the map's options.
    Click(form.BtnTrack);
    EXPECT_FALSE(form.PanelPaint->isVisible());
    EXPECT_FALSE(form.LayoutTrackOptions->isVisible());
    EXPECT_TRUE(form.PanelGForce->isHidden());
    EXPECT_TRUE(form.Chart->isVisible());
    EXPECT_GT(form.LayoutGraph->height(), form.LayoutClient->height() / 2);

    // Neither: the chart goes too.
    Click(form.BtnGraph);
    EXPECT_FALSE(form.LayoutGraph->isVisible());
    EXPECT_FALSE(form.Chart->isVisible());
}

TEST_F(ReplayArea, ZoomBarAndEngineZoomMapBothWaysAndTheWheelMovesTheBarOverTheMapOnly) {
    const int session = StoreCircuit("Kart", 2);
    TMainForm& form = Shown();
    Tick(LapIds(session)[0]);
    // The settings load mirrors the engine's zoom 0.75.
    EXPECT_DOUBLE_EQ(Engine().Zoom, 0.75);
    EXPECT_DOUBLE_EQ(form.TrackBarZoom->Value(), 62.5);
    form.TrackBarZoom->SetValue(75);
    EXPECT_DOUBLE_EQ(Engine().Zoom, 0.5);

    struct Case {
        double start;
        int delta;
        double bar;
    };
    for (const Case& c : {Case{50, -120, 48}, Case{50, 120, 52}, Case{50, 49, 50}, Case{50, -49, 50},
                          Case{50, 99, 51}, Case{1, -120, 0}, Case{98, 240, 99}}) {
        form.TrackBarZoom->SetValue(c.start);
        Wheel(form.PanelPaint, c.delta);
        EXPECT_DOUBLE_EQ(form.TrackBarZoom->Value(), c.bar) << c.start << " " << c.delta;
        EXPECT_DOUBLE_EQ(Engine().Zoom, (50 - c.bar) * 0.02 + 1) << c.start << " " << c.delta;
    }
    // Over the table the wheel zooms nothing.
    form.TrackBarZoom->SetValue(50);
    Wheel(form.PanelData, -120);
    EXPECT_DOUBLE_EQ(form.TrackBarZoom->Value(), 50);
}

TEST_F(ReplayArea, RefreshBarReachesFortyHertzOnlyOnTheFastCanvas) {
    const int session = StoreCircuit("Kart", 2);
    TMainForm& form = Shown();
    Tick(LapIds(session)[0]);
    {
        TCanvasClassScope raster(QStringLiteral("TCanvasQt"));
        form.TBRefreshRate->SetValue(0);
        EXPECT_EQ(Engine().RefreshRate, 0);
        form.TBRefreshRate->SetValue(2);
        EXPECT_DOUBLE_EQ(form.TBRefreshRate->Value(), 1);
        EXPECT_EQ(Engine().RefreshRate, 1);
    }
    form.TBRefreshRate->SetValue(2);
    EXPECT_DOUBLE_EQ(form.TBRefreshRate->Value(), 2);
    EXPECT_EQ(Engine().RefreshRate, 2);
}

TEST_F(ReplayArea, KeysDriveTheFrameBarBeforeAFocusedControlAndPassWhileTheAreaIsHidden) {
    const int session = StoreCircuit("Kart", 2);
    TMainForm& form = Shown();
    // No lap: the keys go to the focused control.
    form.PanelTrackTool->show();
    form.TrackBarZoom->setFocus();
    EXPECT_FALSE(form.KeyDown(Qt::Key_End));

    Tick(LapIds(session)[0]);
    form.PanelTrackTool->show();
    form.TrackBarZoom->setFocus();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(form.TrackBarZoom->hasFocus());
    const double zoom = form.TrackBarZoom->Value();
    const int max = static_cast<int>(form.TrackBarFrame->Maximum());
    struct Case {
        Qt::Key key;
        int start;
        int frame;
    };
    for (const Case& c :
         {Case{Qt::Key_Right, 100, 101}, Case{Qt::Key_Left, 100, 99}, Case{Qt::Key_PageDown, 100, 105},
          Case{Qt::Key_PageUp, 100, 95}, Case{Qt::Key_Home, 100, 0}, Case{Qt::Key_End, 100, max},
          Case{Qt::Key_Left, 0, 0}, Case{Qt::Key_PageDown, max - 2, max}}) {
        form.TrackBarFrame->SetValue(c.start);
        QTest::keyClick(form.TrackBarZoom, c.key);
        EXPECT_EQ(form.TrackBarFrame->Value(), c.frame) << c.key;
        // The bar seeks the engine.
        EXPECT_NEAR(Engine().Position, c.frame * 0.1, 1e-9) << c.key;
    }
    EXPECT_DOUBLE_EQ(form.TrackBarZoom->Value(), zoom);

    QTest::keyClick(form.TrackBarZoom, Qt::Key_Space);
    EXPECT_TRUE(Engine().Playing);
    QTest::keyClick(form.TrackBarZoom, Qt::Key_Space);
    EXPECT_FALSE(Engine().Playing);
    // Any other key is the focused control's.
    QTest::keyClick(form.TrackBarZoom, Qt::Key_Up);
    EXPECT_NE(form.TrackBarZoom->Value(), zoom);
}

TEST_F(ReplayArea, LivePanelClicksToggleTheColumnUnderTheMouse) {
    const int session = StoreCircuit("Kart", 2);
    TMainForm& form = Shown();
    const std::vector<int> laps = LapIds(session);
    Tick(laps[0]);
    Tick(laps[1]);
    form.PanelTrackTool->show();
    const int w = form.PanelLiveData->width();
    const int y = form.PanelLiveData->height() / 2;
    Click(form.PanelLiveData, {w * 3 / 4, y});
    EXPECT_TRUE(form.PanelTrackTool->isHidden());
    EXPECT_TRUE(Engine().LiveDistance);
    EXPECT_FALSE(Engine().LiveSpeed || Engine().LiveGap);
    Click(form.PanelLiveData, {w / 2, y});
    EXPECT_TRUE(Engine().LiveGap);
    EXPECT_FALSE(Engine().LiveSpeed || Engine().LiveDistance);
    Click(form.PanelLiveData, {w / 4, y});
    EXPECT_TRUE(Engine().LiveSpeed);
    EXPECT_FALSE(Engine().LiveGap || Engine().LiveDistance);
    // The table and the map put the track tool panel away as well.
    for (QWidget* panel : {static_cast<QWidget*>(form.PanelData), static_cast<QWidget*>(form.PanelPaint)}) {
        form.PanelTrackTool->show();
        Click(panel);
        EXPECT_TRUE(form.PanelTrackTool->isHidden());
    }
}

TEST_F(ReplayArea, ASpeedUnitChangedWhilePausedRepaintsTheMapsSpeedLabelsAtOnce) {
    const int session = StoreCircuit("Kart", 2);
    TMainForm& form = Shown();
    Tick(LapIds(session)[0]);
    Run(50);
    form.PanelTrackTool->show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(Engine().Playing);
    ASSERT_TRUE(Engine().LiveSpeed) << "the markers carry their speeds";
    QWidget* map = form.PanelPaint;
    const TPaintedRegion painted(map);

    form.RBSpeed1->click();
    // The replay clock stands still: no frame comes to paint the map.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Engine().UseMph);
    // Following, lap 1's marker and its label stand at the map's centre.
    const QRect marker(map->rect().center() - QPoint(60, 40), QSize(120, 80));
    EXPECT_TRUE((QRegion(marker) - painted.Region).isEmpty()) << "the map was not painted again";
}

TEST_F(ReplayArea, DraggingTheMapPansOnlyWithoutFollowAndEndsWhenTheMouseLeaves) {
    const int session = StoreCircuit("Kart", 2);
    TMainForm& form = Shown();
    Tick(LapIds(session)[0]);
    QWidget* map = form.PanelPaint;
    map->grab(); // the engine learns the map's width from its paint
    const QPoint from = map->rect().center();

    QTest::mousePress(map, Qt::LeftButton, {}, from);
    QTest::mouseMove(map, from + QPoint(30, 20));
    EXPECT_EQ(Engine().PanX, 0);
    QTest::mouseRelease(map, Qt::LeftButton, {}, from + QPoint(30, 20));

    form.Follow->click();
    EXPECT_FALSE(Engine().Follow);
    Run(50);
    const TEngineState before = Engine();
    QTest::mousePress(map, Qt::LeftButton, {}, from);
    EXPECT_TRUE(form.DraggingMap());
    QTest::mouseMove(map, from + QPoint(30, 20));
    const TEngineState moved = Engine();
    EXPECT_TRUE(moved.PanX != before.PanX || moved.PanY != before.PanY);
    QTest::mouseRelease(map, Qt::LeftButton, {}, from + QPoint(30, 20));
    EXPECT_FALSE(form.DraggingMap());

    // The mouse leaves while a drag is on: the next tick ends it.
    QTest::mousePress(map, Qt::LeftButton, {}, from);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(map, &leave);
    Run(10);
    EXPECT_FALSE(form.DraggingMap());
    const TEngineState left = Engine();
    QTest::mouseMove(map, from + QPoint(-40, 10));
    EXPECT_EQ(Engine().PanX, left.PanX);
    EXPECT_EQ(Engine().PanY, left.PanY);
}

TEST_F(ReplayArea, AlignAndDistanceMirrorTheEngine) {
    const int session = StoreCircuit("Kart", 2);
    TMainForm& form = Shown();
    const std::vector<int> laps = LapIds(session);
    Tick(laps[0]);
    // One lap cannot be aligned: the button springs back.
    form.Align->click();
    EXPECT_FALSE(Engine().Aligned);
    EXPECT_FALSE(form.Align->isChecked());

    Tick(laps[1]);
    EngineSeek(5);
    form.Align->click();
    EXPECT_TRUE(Engine().Aligned);
    EXPECT_TRUE(form.Align->isChecked());
    // Distance mode ends the alignment; both buttons follow.
    form.Distance->click();
    EXPECT_TRUE(Engine().DistanceMode);
    EXPECT_TRUE(form.Distance->isChecked());
    EXPECT_FALSE(Engine().Aligned);
    EXPECT_FALSE(form.Align->isChecked());
    // The engine switched from elsewhere: the laps observer mirrors it.
    EngineSetAlign(true);
    EXPECT_TRUE(form.Align->isChecked());
    EXPECT_FALSE(form.Distance->isChecked());
}

TEST_F(ReplayArea, SettingsLoadSetsEveryControlWithoutCallingTheEngineBack) {
    StoreCommonKey("REFRESH_RATE", 2);
    StoreCommonKey("USE_MPH", 1);
    const int session = StoreCircuit("Kart", 2);
    StoreTrackKey("Kart", "ROTATION", 270);
    StoreTrackKey("Kart", "ZOOM", 150);
    StoreTrackKey("Kart", "ORIENTATION", 3);
    StoreTrackKey("Kart", "FOLLOW", 0);
    // On the slower canvas a change handler would bring 40 Hz back to 20.
    TCanvasClassScope raster(QStringLiteral("TCanvasQt"));
    TMainForm& form = Shown();
    Tick(LapIds(session)[0]);

    EXPECT_FALSE(form.Follow->isChecked());
    EXPECT_DOUBLE_EQ(form.TrackBarZoom->Value(), 25);
    EXPECT_EQ(form.ADRotation->Value(), -90);
    EXPECT_EQ(form.CBOrientation->currentIndex(), 3);
    EXPECT_DOUBLE_EQ(form.TBRefreshRate->Value(), 2);
    EXPECT_TRUE(form.RBSpeed1->isChecked());
    EXPECT_FALSE(form.RBSpeed0->isChecked());
    const TEngineState e = Engine();
    EXPECT_EQ(e.Rotation, -90);
    EXPECT_EQ(e.RefreshRate, 2);
    EXPECT_DOUBLE_EQ(e.Zoom, 1.5);
    EXPECT_EQ(e.Orientation, 3);
    EXPECT_TRUE(e.UseMph);

    // After the load both speed buttons carry the handler.
    form.RBSpeed0->click();
    EXPECT_FALSE(Engine().UseMph);
    form.RBSpeed1->click();
    EXPECT_TRUE(Engine().UseMph);
    // The dial's double click turns the track back.
    QTest::mouseDClick(form.ADRotation, Qt::LeftButton, {}, form.ADRotation->rect().center());
    EXPECT_EQ(Engine().Rotation, 0);
    form.CBOrientation->setCurrentIndex(1);
    EXPECT_EQ(Engine().Orientation, 1);
}

TEST_F(ReplayArea, FrameBarAndTimeFollowTheReplayWithoutRefillingTheChart) {
    const int session = StoreCircuit("Kart", 2, false, 100); // 10 s laps
    TMainForm& form = Shown();
    const std::vector<int> laps = LapIds(session);
    Tick(laps[0]);
    Click(form.BtnGraph);
    const int fills = ChartFills();
    EXPECT_GE(fills, 1);

    Click(form.BtnStartStop);
    EXPECT_TRUE(Engine().Playing);
    EXPECT_TRUE(form.ImageStart->isHidden());
    EXPECT_FALSE(form.ImagePause->isHidden());
    Run(2000);
    const double position = Engine().Position;
    EXPECT_NEAR(position, 2.0, 0.06);
    EXPECT_EQ(form.TrackBarFrame->Value(), static_cast<int>(position * 10 + 0.0001));
    EXPECT_EQ(form.Time->text(), QStringLiteral("00:02.0"));
    EXPECT_EQ(ChartFills(), fills);

    // To the end: the replay stops by itself.
    Run(9000);
    EXPECT_FALSE(Engine().Playing);
    EXPECT_FALSE(form.ImageStart->isHidden());
    EXPECT_TRUE(form.ImagePause->isHidden());
    EXPECT_EQ(form.TrackBarFrame->Value(), form.TrackBarFrame->Maximum());
    EXPECT_EQ(ChartFills(), fills);

    // A laps change refills the chart once it has been filled, shown or not.
    Click(form.BtnGraph);
    Tick(laps[1]);
    EXPECT_EQ(ChartFills(), fills + 1);
}

// Before, the bar's maximum was rounded: a lap of 9.55 s gave 96 tenths while the replay's
// end showed 95, one step short of the bar's end.
TEST_F(ReplayArea, FrameBarEndsOnItsMaximumWhenTheLongestLapEndsLateInATenth) {
    Synthetic::TCircuit circuit;
    circuit.Period = 50;
    circuit.SamplesPerLap = 203; // 10.15 s, less the 0.6 s before the finish line
    circuit.LapCount = 1;
    Data::TSession session = circuit.Session();
    Data::TSessionDownload body = circuit.Download();
    const int stored = Data::TManager::Instance()->GetDbSessions()->InsertSession(session, body);
    TMainForm& form = Shown();
    Tick(LapIds(stored)[0]);
    ASSERT_NEAR(Engine().MaxLapDuration, 9.55, 0.001);
    EXPECT_EQ(form.TrackBarFrame->Maximum(), 95);
    Click(form.BtnStartStop);
    Run(10'000);
    EXPECT_FALSE(Engine().Playing);
    EXPECT_EQ(form.TrackBarFrame->Value(), form.TrackBarFrame->Maximum());
}

TEST_F(ReplayArea, RewindRunsWhileHeldEndsOnAReleaseAnywhereAndADoubleClickRestarts) {
    const int session = StoreCircuit("Kart", 2, false, 100);
    TMainForm& form = Shown();
    Tick(LapIds(session)[0]);
    EngineSeek(6);
    QTest::mousePress(form.BtnRewind, Qt::LeftButton, {}, form.BtnRewind->rect().center());
    EXPECT_TRUE(Engine().Rewinding);
    Run(200);
    EXPECT_LT(Engine().Position, 6);
    // Released far from the button: the button holds the mouse, and the rewind ends.
    QTest::mouseRelease(form.BtnRewind, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_FALSE(Engine().Rewinding);

    EngineSeek(4);
    // The second press of a double click comes as the double click, then its release.
    QTest::mouseDClick(form.BtnRewind, Qt::LeftButton, {}, form.BtnRewind->rect().center());
    QTest::mouseRelease(form.BtnRewind, Qt::LeftButton, {}, form.BtnRewind->rect().center());
    EXPECT_FALSE(Engine().Rewinding);
    EXPECT_EQ(Engine().Position, 0);
}

TEST_F(ReplayArea, TrackToolPanelOpensAtTheRightEdgeAndTheMapDoubleClickPlays) {
    const int session = StoreCircuit("Kart", 2);
    TMainForm& form = Shown();
    Tick(LapIds(session)[0]);
    Click(form.BtnTrackParameters);
    EXPECT_FALSE(form.PanelTrackTool->isHidden());
    EXPECT_EQ(form.PanelTrackTool->size(), QSize(251, 225));
    EXPECT_EQ(form.PanelTrackTool->geometry().right(), form.width() - 1);
    Click(form.BtnTrackParameters);
    EXPECT_TRUE(form.PanelTrackTool->isHidden());

    QTest::mouseDClick(form.PanelPaint, Qt::LeftButton, {}, form.PanelPaint->rect().center());
    EXPECT_TRUE(Engine().Playing);
}

TEST_F(ReplayArea, RendersTheReplayAreaForReview) {
    const int session = StoreCircuit("Kart", 6, true, 400);
    TMainForm& form = Shown();
    TickAll(session, 5);
    Click(form.BtnGraph);
    Click(form.BtnStartStop);
    Run(12000);
    const auto settled = [&] {
        for (int i = 0; i < 4; ++i) {
            form.grab();
            QCoreApplication::processEvents();
        }
    };
    settled();
    EXPECT_EQ(form.PanelGForce->width(), form.LayoutGraph->height());
    Shoot(form, QStringLiteral("replay_five_laps.png"));

    Click(form.BtnTrackParameters);
    settled();
    EXPECT_TRUE(form.RBSpeed0->isChecked());
    EXPECT_FALSE(form.RBSpeed1->isChecked());
    Shoot(form, QStringLiteral("replay_track_tool.png"));
    Click(form.BtnTrackParameters);

    Click(form.BtnTrack);
    settled();
    Shoot(form, QStringLiteral("replay_graph_alone.png"));
    Click(form.BtnTrack);

    Click(form.Distance);
    Run(3000);
    settled();
    Shoot(form, QStringLiteral("replay_distance.png"));

    Tree().setCurrentItem(Item(-session));
    form.MenuDisplayAllLapsClick(nullptr);
    EXPECT_EQ(Displayed().size(), 6u);
    settled();
    Shoot(form, QStringLiteral("replay_all_laps.png"));
}

TEST_F(ReplayArea, DisplayAllLapsOfRowsThatEachSpanTheWholeSessionHoldsItsSamplesOnceAndPlays) {
    // 20,001 samples, 33 min at 100 ms, and 299 lap rows after the logged one that each span
    // all of them, as a hand edit of the lap table leaves them.
    const int session = StoreCircuit("Long", 1, false, 20000);
    Data::TDbLaps& laps = *Data::TManager::Instance()->GetDbSessions()->Laps();
    for (int k = 0; k < 299; ++k) {
        Data::TLap lap;
        lap.Session = session;
        lap.Start = 1;
        lap.End = 20001;
        laps.InsertLap(lap);
    }
    TMainForm& form = Shown();
    Tree().setCurrentItem(Item(-session));

    const std::size_t before = HeapInUse();
    form.MenuDisplayAllLapsClick(nullptr);
    // A logger's session holds 255 laps at most: the rows past them are not shown.
    ASSERT_EQ(Displayed().size(), 255u);
    form.grab();
    const std::size_t after = HeapInUse();
    // A lap holds about 2 MB of samples and series: one copy a row would be 600 MB.
    EXPECT_LT(after - std::min(before, after), std::size_t{48} << 20);

    Click(form.BtnStartStop);
    Run(2000);
    form.grab();
    EXPECT_TRUE(Engine().Playing);
    EXPECT_GT(Engine().Position, 1.5);
}

TEST_F(ReplayArea, RendersFastLapsWithEverySpeedAndReadableLabelsForReview) {
    // Laps of 40 s on a circle of 1.6 km: about 232 km/h.
    const int session = StoreCircuit("Fast", 6, true, 400, 10, 410);
    TMainForm& form = Shown();
    TickAll(session, 5);
    Click(form.BtnGraph);
    Click(form.BtnStartStop);
    Run(12000);
    for (const bool distance : {false, true}) {
        SCOPED_TRACE(distance ? "distance" : "time");
        if (distance) {
            Click(form.Distance);
            Run(3000);
        }
        const auto texts = DrawnChartTexts(*form.Chart);
        const QRectF plot = form.Chart->chart()->plotArea();
        double fastest = 0;
        for (int s = 0; s < 5; ++s)
            for (const QPointF& p : form.Chart->Series(s).Line()->points())
                fastest = std::max(fastest, p.y());
        EXPECT_GT(fastest, 230);
        EXPECT_EQ(form.Chart->LeftValues()->max(), 240) << "every curve on the plot";
        int values = 0;
        for (const auto& [text, box] : texts) {
            EXPECT_FALSE(text.contains("...")) << text.toStdString();
            if (box.right() <= plot.left() && text != "Speed")
                ++values;
            if (box.top() >= plot.bottom() && text != "Time" && text != "Distance") {
                EXPECT_GE(box.center().x(), plot.left() - 1) << text.toStdString();
                EXPECT_LE(box.center().x(), plot.right() + 1) << text.toStdString();
            }
        }
        EXPECT_GE(values, 3) << "speed labels to read the curves by";
        Shoot(form, distance ? QStringLiteral("replay_fast_laps_distance.png")
                             : QStringLiteral("replay_fast_laps.png"));
    }
}

TEST_F(ReplayArea, ChartZoomsByADraggedRectangleAndADoubleClickUndoesIt) {
    const int session = StoreCircuit("Kart", 2);
    TMainForm& form = Shown();
    Tick(LapIds(session)[0]);
    Click(form.BtnGraph);
    QWidget* view = form.Chart->viewport();
    for (int i = 0; i < 4; ++i) {
        view->grab();
        QCoreApplication::processEvents();
    }
    QCategoryAxis* axis = form.Chart->BottomCategories();
    const double min = axis->min();
    const double max = axis->max();
    const QRectF plot = form.Chart->chart()->plotArea();
    const QPoint from = (plot.topLeft() + QPointF(plot.width() * 0.25, 5)).toPoint();
    const QPoint to = (plot.topLeft() + QPointF(plot.width() * 0.5, plot.height() - 5)).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    EXPECT_GT(axis->min(), min);
    EXPECT_LT(axis->max(), max);

    QTest::mouseDClick(view, Qt::LeftButton, {}, to);
    EXPECT_DOUBLE_EQ(axis->min(), min);
    EXPECT_DOUBLE_EQ(axis->max(), max);
}

TEST_F(ReplayArea, LapsOfAnyStoredPeriodOrSpeedChartAndPlayInDistanceModeWithAFewHundredLabels) {
    struct Case {
        const char* Name;
        int Period;         // ms
        std::int32_t Speed; // tenths of km/h
        bool Mph;
        int Session = 0;
    };
    const std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    std::vector<Case> cases{{"a period of 2,147,483,647 ms", largest, 850, false},
                            {"a period of 10,000,000 ms", 10000000, 850, true},
                            {"speeds alternating 0 and 2,147,483,647", 100, largest, true}};
    int hour = 8;
    for (Case& c : cases) {
        Synthetic::TCircuit circuit;
        circuit.Period = c.Period;
        circuit.SamplesPerLap = 400;
        circuit.Track = "Kart";
        Data::TSession session = circuit.Session();
        session.DateTime = At(1, hour++, 0);
        Data::TSessionDownload body = circuit.Download();
        for (int i = 0; i < body.Records.Count(); ++i) {
            Data::TGpsCoordinate sample = body.Records[i];
            sample.Speed = i % 2 == 1 && c.Speed == largest ? 0 : c.Speed;
            body.Records.Set(i, sample);
        }
        c.Session = Data::TManager::Instance()->GetDbSessions()->InsertSession(session, body);
    }
    TMainForm& form = Shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TickAll(c.Session, 2);
        Click(form.BtnGraph);
        EngineSetUseMph(c.Mph);
        // Two laps ticked, then "Distance": lap 2 is lined up along the longest lap and the chart
        // filled again; then the replay runs for a few frames.
        form.Distance->click();
        ASSERT_TRUE(Engine().DistanceMode);
        EngineStartStop();
        Run(500);
        EXPECT_GT(Engine().Position, 0.3);
        const auto labels = form.Chart->Series(7).Labels().size();
        EXPECT_GE(labels, 2u);
        EXPECT_LE(labels, 401u);
        for (int s = 0; s < 2; ++s)
            EXPECT_LE(form.Chart->Series(s).Line()->count(), 20001) << s;
        form.Distance->click();
        EXPECT_LE(form.Chart->Series(7).Labels().size(), 401u) << "time mode";
        EngineStartStop();
        TickAll(c.Session, 2);
    }
}

// A stored zoom of 0 left the map blank while a lap played (NaN in every path), and a huge
// rotation, a hemisphere of -1 or a refresh index of 3 were shown through controls they lie
// outside: the view is held to what the controls show and the map draws the circuit. The
// track's view the user left alone stays as stored; the refresh rate goes back as shown.
TEST_F(ReplayArea, AStoredViewOutsideTheControlsIsShownWithinThemDrawnAndLeftAsStored) {
    const int session = StoreCircuit("Kart", 2);
    TCanvasClassScope raster(QStringLiteral("TCanvasQt"));
    struct Case {
        std::int64_t Zoom, Rotation, Orientation, RefreshRate;
        double Bar;         // the zoom bar's position
        int Dial;           // the rotation dial's
        int Index;          // the hemisphere's
        int Refresh;        // the refresh bar's
        const char* Stored; // zoom, rotation, hemisphere and refresh rate after the close
    };
    const Case cases[] = {
        {0, MaxInt64Value(), -1, 3, 99, 7, 0, 1, "0 9223372036854775807 -1 1"},
        {-2147483647, -2147483647, 4, 0, 99, -127, 0, 0, "-2147483647 -2147483647 4 0"},
        {2147483647, 540, 3, -5, 0, 180, 3, 1, "2147483647 540 3 1"},
    };
    for (const Case& c : cases) {
        StoreTrackKey("Kart", "ZOOM", c.Zoom);
        StoreTrackKey("Kart", "ROTATION", c.Rotation);
        StoreTrackKey("Kart", "ORIENTATION", c.Orientation);
        StoreCommonKey("REFRESH_RATE", c.RefreshRate);
        TMainForm& form = Shown();
        for (int lap : LapIds(session))
            Tick(lap);
        EXPECT_DOUBLE_EQ(form.TrackBarZoom->Value(), c.Bar) << c.Zoom;
        EXPECT_EQ(form.ADRotation->Value(), c.Dial) << c.Rotation;
        EXPECT_EQ(form.CBOrientation->currentIndex(), c.Index) << c.Orientation;
        EXPECT_DOUBLE_EQ(form.TBRefreshRate->Value(), c.Refresh) << c.RefreshRate;
        // The engine holds what the controls show.
        const TEngineState e = Engine();
        EXPECT_NEAR(e.Zoom, (50 - c.Bar) * 0.02 + 1, 1e-12) << c.Zoom;
        EXPECT_EQ(e.Rotation, c.Dial);
        EXPECT_EQ(e.Orientation, c.Index);
        EXPECT_EQ(e.RefreshRate, c.Refresh);

        {
            const TQtMessages messages;
            Click(form.BtnStartStop);
            Run(500);
            const QImage map = form.PanelPaint->grab().toImage();
            EXPECT_TRUE(messages.Kept().filter("NaN").isEmpty()) << messages.Kept().join('\n').toStdString();
            EXPECT_GT(map.width() * map.height() - PixelsOf(map, map.pixel(0, 0)), 400)
                << c.Zoom << ": the circuit";
        }
        Form.reset();
        TPeer peer(Folder.PathOf("data.db"));
        QStringList stored;
        for (const char* key : {"ZOOM", "ROTATION", "ORIENTATION"})
            stored << peer.Value(
                              QStringLiteral(
                                  "SELECT CVALUE FROM TPARAMETERS WHERE CSECTION = 'Kart' AND CIDENT = '%1'")
                                  .arg(key))
                          .section(':', 1);
        stored
            << peer.Value(
                       "SELECT CVALUE FROM TPARAMETERS WHERE CSECTION = 'COMMON' AND CIDENT = 'REFRESH_RATE'")
                   .section(':', 1);
        EXPECT_EQ(stored.join(' '), c.Stored);
    }
}

// An imported file may hold any count of lap rows for a session: "Display all laps" of a hundred
// thousand laid the replay area out again for each row displayed, for minutes, and every later
// click walked every row. The laps a logger's session can hold at most are shown, the other rows
// stay unticked, the area is laid out once for them, and what follows works on what is shown.
TEST_F(ReplayArea, DisplayAllLapsOfAHundredThousandRowsShowsALoggersLapsInOneLayoutAndLaterStepsStayBounded) {
    // A session of 2,001 samples (200 s): the rows, not the samples, are what this counts.
    const int session = StoreCircuit("Long", 1, true, 2000);
    Data::TManager::DeleteInstance();
    ASSERT_EQ(AddLapRows(Folder.PathOf("data.db"), session, 99999, "1 + n % 2000", "2 + n % 2000"), 0);
    TMainForm& form = Shown();
    Click(form.BtnGraph);
    const std::vector<int> ids = LapIds(session);
    ASSERT_EQ(ids.size(), 100000u);
    Tree().setCurrentItem(Item(-session));

    const std::size_t before = HeapInUse();
    const int hiddenHeight = form.LayoutData->height();
    const THeightsTaken table(form.LayoutData);
    form.MenuDisplayAllLapsClick(nullptr);
    EXPECT_EQ(Displayed(), std::vector<int>(ids.begin(), ids.begin() + 255));
    // Laid out for all the laps at once, never a lap at a time: the table comes out of hiding
    // at the height it had, then takes its new one.
    for (const int height : table.Heights)
        EXPECT_TRUE(height == hiddenHeight || height == form.LayoutData->height())
            << "a table of " << (height - 23) / 18 << " rows";
    EXPECT_TRUE(Checked(Item(ids[254])));
    for (const std::size_t row : {std::size_t{255}, std::size_t{50000}, ids.size() - 1})
        EXPECT_FALSE(Checked(Item(ids[row])) || ColourShown(Item(ids[row]))) << row;

    Click(form.Distance);
    EXPECT_TRUE(Engine().DistanceMode);
    Click(form.BtnGraph);
    Click(form.BtnStartStop);
    Run(500);
    form.grab();
    EXPECT_GT(Engine().Position, 0.4);
    const std::size_t after = HeapInUse();
    EXPECT_LT(after - std::min(before, after), std::size_t{300} << 20);

    // Collapsing the session takes its laps off at once too.
    const THeightsTaken untick(form.LayoutData);
    ClickElement(Item(-session), TSessionTreeDelegate::eExpand);
    EXPECT_TRUE(Displayed().empty());
    EXPECT_TRUE(form.LayoutClient->isHidden());
    EXPECT_TRUE(untick.Heights.empty()) << untick.Heights.size();
}

// "Display all laps" of a full logger session made the lap table 18 px a lap tall (4,600 px for
// 255 laps): the map and the chart went out of the window, out of reach. The table scrolls
// within a third of the area, at the default size and maximised.
TEST_F(ReplayArea, DisplayAllLapsOfAFullSessionKeepsTheMapAndTheChartInViewAndTheTableScrolls) {
    const int session = StoreCircuit("Kart", 255, true, 40);
    TMainForm& form = Shown();
    Tree().setCurrentItem(Item(-session));
    form.MenuDisplayAllLapsClick(nullptr);
    ASSERT_EQ(Displayed().size(), 255u);
    Click(form.BtnGraph);
    for (const bool maximised : {false, true}) {
        if (maximised)
            form.showMaximized();
        QCoreApplication::processEvents();
        form.grab();
        const QRect window = form.rect();
        for (QWidget* panel : {static_cast<QWidget*>(form.PanelPaint), static_cast<QWidget*>(form.Chart),
                               static_cast<QWidget*>(form.PanelGForce)}) {
            const QRect place(panel->mapTo(&form, QPoint(0, 0)), panel->size());
            EXPECT_TRUE(panel->isVisible()) << maximised;
            EXPECT_TRUE(window.contains(place)) << maximised << " " << panel->objectName().toStdString();
            EXPECT_GE(place.height(), 100) << maximised << " " << panel->objectName().toStdString();
        }
        EXPECT_LE(form.LayoutData->height(), form.LayoutClient->height() / 3) << maximised;
        const auto* scroll = form.LayoutData->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // Whole rows, above the horizontal scroll bar of a table wider than the window, and every
        // lap within reach of the scroll bar.
        const QScrollBar* sideways = scroll->horizontalScrollBar();
        EXPECT_EQ((form.LayoutData->height() - 23 - (sideways->isVisible() ? sideways->height() : 0)) % 18, 0)
            << maximised;
        EXPECT_EQ(form.PanelData->height(), 18 * 255 + 23) << maximised;
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(),
                  form.PanelData->height() - scroll->viewport()->height())
            << maximised;
        Shoot(form, maximised ? QStringLiteral("replay_full_session_maximised.png")
                              : QStringLiteral("replay_full_session.png"));
    }
}

// A stored pan far off the circuit (a hand edit, another program) left the map empty at every
// start without Follow: the pan is held within the first lap's trace and the circuit is drawn.
// The user never moved the map: the stored pan stays as it was.
TEST_F(ReplayArea, AStoredPanFarOffIsHeldWithinTheTraceDrawnAndLeftAsStored) {
    const int session = StoreCircuit("Kart", 2);
    TCanvasClassScope raster(QStringLiteral("TCanvasQt"));
    for (const auto& [far, farY] :
         {std::pair{MaxInt64Value(), MinInt64Value()}, std::pair{MinInt64Value(), MaxInt64Value()},
          std::pair{std::int64_t{100000000}, std::int64_t{-100000000}}}) {
        StoreTrackKey("Kart", "FOLLOW", 0);
        StoreTrackKey("Kart", "TRANSLATE_X", far);
        StoreTrackKey("Kart", "TRANSLATE_Y", farY);
        TMainForm& form = Shown();
        Tick(LapIds(session)[0]);
        EXPECT_FALSE(Engine().Follow);
        Run(500);
        const QImage map = form.PanelPaint->grab().toImage();
        EXPECT_GT(map.width() * map.height() - PixelsOf(map, map.pixel(0, 0)), 400) << far << ": the circuit";
        // Within the circle of 150 m the laps run on.
        const TEngineState e = Engine();
        EXPECT_LE(std::abs(e.PanX), 151) << far;
        EXPECT_LE(std::abs(e.PanY), 151) << far;
        Form.reset();
        TPeer peer(Folder.PathOf("data.db"));
        for (const auto& [key, pan] : {std::pair{"TRANSLATE_X", far}, std::pair{"TRANSLATE_Y", farY}})
            EXPECT_EQ(peer.Value(QStringLiteral("SELECT CVALUE FROM TPARAMETERS WHERE CSECTION = 'Kart' AND "
                                                "CIDENT = '%1'")
                                     .arg(key)),
                      QStringLiteral("text:%1").arg(pan))
                << far << key;
    }
}

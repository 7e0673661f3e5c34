// The replay area's answers to the engine and to the user.
#include "core/Numbers.h"
#include "core/System.h"
#include "display/Engine.h"
#include "display/LapTableWidth.h"
#include "display/PaintNumbers.h"
#include "platform/Canvas.h"
#include "platform/QtChart.h"
#include "platform/ScreenArea.h"
#include "ui/ArcDial.h"
#include "ui/DataRowWidth.h"
#include "ui/HoldButton.h"
#include "ui/MessageBoxes.h"
#include "ui/PaintPanel.h"
#include "ui/ReplayPicture.h"
#include "ui/TrackBar.h"
#include "ui/UnitMain.h"
#include "ui/WrapLayout.h"

#include <QChart>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <algorithm>
#include <utility>

using Display::TruncToInt32;

namespace {

constexpr double MilesPerKilometre = 0.621371192237334;

// The chart's marks of each lap's current speed, at the plot's left edge.
constexpr float SpeedMarkLength = 12;
constexpr float SpeedMarkThickness = 2;

// The lap table: a header and a row a lap. It takes at most a third of the replay area, so that
// the map and the chart keep theirs however many laps a session has, and always shows the five
// laps of a comparison whole.
constexpr int LapTableHeader = 23;
constexpr int LapTableRow = 18;
constexpr double MostLapTableShare = 1.0 / 3;
constexpr int LeastLapTableRows = 5;

Display::TEngine* ReplayEngine() {
    return Display::TEngine::Instance();
}

// A track bar's value as an integer: the added 1/10,000 keeps 2.9999999 from becoming 2.
int BarInteger(double value) {
    return TruncToInt32(value + 0.0001);
}

// Sets a switch's pressed state with its click handler detached; only a switch that differs is
// touched.
void Mirror(QToolButton* button, bool pressed) {
    if (button->isChecked() == pressed)
        return;
    const QSignalBlocker detached(button);
    button->setChecked(pressed);
}

// A widget's least size as a layout gives it: its own minimum where set, else its hint; counted
// whether it is shown now or not.
QSize LeastSize(const QWidget& widget) {
    const QSize hint = widget.minimumSizeHint();
    return {widget.minimumWidth() > 0 ? widget.minimumWidth() : std::max(hint.width(), 0),
            widget.minimumHeight() > 0 ? widget.minimumHeight() : std::max(hint.height(), 0)};
}

} // namespace

// ---- The engine's four notifications ----

void TMainForm::OnEngineLapsChanged(QObject*) {
    if (FLapsAnswerHeld) {
        FLapsChangedMeanwhile = true;
        return;
    }
    ShowDisplayedLaps();
    Display::TEngine* engine = ReplayEngine();
    const bool wasVisible = !LayoutClient->isHidden();
    const int n = engine->GetLaps().Count();
    LayoutClient->setVisible(n > 0);
    const bool visible = n > 0;
    {
        // The engine's position stays where it is: the bar only follows.
        const QSignalBlocker detached(TrackBarFrame);
        // Cut to whole tenths as the position is: a replay at its end then shows the bar at
        // its end, also when the longest lap ends late in a tenth.
        TrackBarFrame->SetMaximum(BarInteger(engine->MaxLapDuration() * 10));
    }
    if (visible) {
        FitDataRow();
        SettleLayout();
        PanelLiveData->update();
        PanelData->update();
        // The map's marker labels show speeds and gaps: they follow the unit and the laps at
        // once, also while the replay stands still and no frame comes.
        if (!PanelPaint->isHidden())
            PanelPaint->update();
    } else {
        PanelTrackTool->hide();
    }
    if (wasVisible && !visible) {
        BtnTrack->setChecked(true);
        BtnGraph->setChecked(false);
        ChartTag = 0;
        UpdateLayout(nullptr);
    } else if (ChartTag == 1) {
        engine->FillChart(*Chart);
    }
    Mirror(Align, engine->IsAligned());
    Mirror(Distance, engine->IsDistanceMode());
    if (engine->HasGforceData() != !PanelGForce->isHidden())
        UpdateLayout(nullptr);
}

void TMainForm::OnEngineSettingsChanged(QObject*) {
    Display::TEngine* engine = ReplayEngine();
    Mirror(Follow, engine->GetFollow());
    Mirror(Align, engine->IsAligned());
    Mirror(Distance, engine->IsDistanceMode());
    {
        const QSignalBlocker detached(TrackBarZoom);
        TrackBarZoom->SetValue(50 - (engine->GetZoom() - 1) * 50);
    }
    {
        const QSignalBlocker detached(ADRotation);
        ADRotation->SetValue(engine->GetRotation());
    }
    {
        const QSignalBlocker detached(CBOrientation);
        CBOrientation->setCurrentIndex(engine->GetOrientation());
    }
    {
        const QSignalBlocker detached(TBRefreshRate);
        TBRefreshRate->SetValue(engine->GetRefreshRate());
    }
    {
        const QSignalBlocker detached0(RBSpeed0);
        const QSignalBlocker detached1(RBSpeed1);
        RBSpeed0->setChecked(!engine->GetUseMph());
        RBSpeed1->setChecked(engine->GetUseMph());
    }
    if (!FSpeed0Bound) {
        FSpeed0Bound = true;
        connect(RBSpeed0, &QRadioButton::toggled, this,
                Ui::Guarded(this, [this] { RBSpeedChange(RBSpeed0); }));
    }
}

void TMainForm::OnEngineFrameChanged(QObject*) {
    Display::TEngine* engine = ReplayEngine();
    // Whole panels: the painters draw the whole panel anyway, and a map moved by following
    // would leave a stale edge behind an inset rectangle.
    PanelLiveData->update();
    if (!PanelPaint->isHidden())
        PanelPaint->update();
    if (!Chart->isHidden() && Chart->SeriesCount() > 0)
        Chart->viewport()->update();
    if (!PanelGForce->isHidden())
        PanelGForce->update();
    const int p = BarInteger(engine->GetPosition() * 10);
    if (p != TrackBarFrame->Value()) {
        const QSignalBlocker detached(TrackBarFrame);
        TrackBarFrame->SetValue(p);
    }
    Time->setText(engine->GetPositionText());
}

void TMainForm::OnEnginePlayStateChanged(QObject*) {
    ImagePause->setVisible(ReplayEngine()->IsPlaying());
    ImageStart->setVisible(ImagePause->isHidden());
}

void TMainForm::ChangeLapsAtOnce(const std::function<void()>& change) {
    // A change within a change is answered when the outer one ends.
    if (FLapsAnswerHeld) {
        change();
        return;
    }
    FLapsAnswerHeld = true;
    const auto answer = [this] {
        FLapsAnswerHeld = false;
        if (std::exchange(FLapsChangedMeanwhile, false))
            OnEngineLapsChanged(nullptr);
    };
    try {
        change();
    } catch (...) {
        // What the engine did before the failure shows all the same.
        answer();
        throw;
    }
    answer();
}

// ---- Layout ----

QScrollArea* TMainForm::LapTableScroll() const {
    return LayoutData->findChild<QScrollArea*>(QStringLiteral("LapTableScroll"));
}

void TMainForm::FitDataRow() {
    Display::TEngine* engine = ReplayEngine();
    const int n = engine->GetLaps().Count();
    // The row spans the area beside the tree, which takes the rest of the window: it is read
    // there also while the area is hidden (the splitter then only as wide as the tree) or not laid
    // out yet, so that the row is sized once.
    const int row = std::max(width() - BorderLeftSplitter->handleWidth() - LayoutLeft->width(), 0);
    // The live panel keeps its share of the row as the row narrows: the table keeps the rest.
    const int live = Ui::LiveDataWidth(engine->LiveDataWidthFraction(), row);
    PanelLiveData->setFixedWidth(live);
    // Lap 1's columns, each wide enough for every text it holds: those past the table's room are
    // brought into view by its horizontal scroll bar, under the rows it scrolls.
    const int columns = engine->LapTableColumns();
    const int tableWidth = columns > 0 ? Ui::LapTableWidth(columns, FLeastLapColumn) : 0;
    PanelData->setMinimumSize(tableWidth, LapTableRow * n + LapTableHeader);
    // Whole rows within the table's share of the area, which is as high as the window's client.
    const auto rowsShown = [&](int under) {
        const int most =
            (TruncToInt32(MostLapTableShare * BorderLeftSplitter->height()) - LapTableHeader - under) /
            LapTableRow;
        return std::min(n, std::max(LeastLapTableRows, most));
    };
    const QScrollArea* scroll = LapTableScroll();
    int bar = 0;
    int rows = rowsShown(bar);
    // Rows past those shown take the vertical scroll bar's width from the table's room.
    if (tableWidth > row - live - (rows < n ? scroll->verticalScrollBar()->sizeHint().width() : 0)) {
        bar = scroll->horizontalScrollBar()->sizeHint().height();
        rows = rowsShown(bar);
    }
    LayoutData->setFixedHeight(LapTableRow * rows + LapTableHeader + bar);
}

void TMainForm::FitLeastSize() {
    const QScrollArea* scroll = LapTableScroll();
    const auto& toolBar = *static_cast<const TWrapLayout*>(PanelTool->layout());
    const int area =
        std::max(toolBar.minimumSize().width(),
                 Ui::LeastDataRowWidth(FLeastLapColumn, scroll->verticalScrollBar()->sizeHint().width()));
    // At that width the tool bar may take more lines than one and the lap table its horizontal
    // scroll bar. Five rows of laps, the map and the graph together; the track tool panel under the
    // tool bar whole.
    const int panels = LapTableHeader + LeastLapTableRows * LapTableRow +
                       scroll->horizontalScrollBar()->sizeHint().height() +
                       LeastSize(*LiveDataSeparator).height() + LeastSize(*PanelPaint).height() +
                       FPanelsSplitter->handleWidth() + LeastSize(*LayoutGraph).height();
    const int areaHeight = toolBar.heightForWidth(area) + std::max(panels, PanelTrackTool->height());
    // The window's own least size, the same whether laps are displayed or not: a tick never makes
    // the window grow or its controls overlap.
    QSize least(LeastSize(*LayoutLeft).width() + BorderLeftSplitter->handleWidth() + area,
                menuBar()->sizeHint().height() + std::max(LeastSize(*LayoutLeft).height(), areaHeight));
    // Never past the screen the window is on, frame and all, whatever a window manager that keeps
    // to the least size does: on a screen smaller still the layout squeezes its controls into the
    // window rather than leave part of it off the edge.
    const QRect screen = Platform::AvailableScreenArea(this);
    if (screen.isValid())
        least = least.boundedTo(screen.size() - (frameGeometry().size() - geometry().size()));
    setMinimumSize(least);
}

void TMainForm::HideGForce() {
    // Hiding the panel hides its splitter handle with it.
    PanelGForce->hide();
}

void TMainForm::HideTrackTool() {
    if (!PanelTrackTool->isHidden())
        PanelTrackTool->hide();
}

void TMainForm::UpdateLayout(QObject*) {
    const bool track = BtnTrack->isChecked();
    const bool graph = BtnGraph->isChecked();
    PanelPaint->setVisible(track);
    LayoutTrackOptions->setVisible(track);
    if (!track)
        PanelTrackTool->hide();
    if (!graph) {
        LayoutGraph->hide();
        HideGForce();
        Chart->hide();
        return;
    }
    Chart->chart()->setTitle(QString());
    if (ChartTag == 0) {
        ChartTag = 1;
        ReplayEngine()->FillChart(*Chart);
    }
    LayoutGraph->show();
    // Shown before anything is sized: a graph area with nothing visible in it would be given
    // no room at all.
    Chart->show();
    if (!track) {
        HideGForce();
        SettleLayout();
        return;
    }
    SettleLayout();
    const int graphHeight = TruncToInt32(0.33 * LayoutClient->height());
    const int handle = FPanelsSplitter->handleWidth();
    FPanelsSplitter->setSizes({std::max(FPanelsSplitter->height() - handle - graphHeight, 0), graphHeight});
    if (ReplayEngine()->HasGforceData()) {
        PanelGForce->show();
        const int side = LayoutGraph->height();
        LayoutGraph->refresh();
        LayoutGraph->setSizes({std::max(LayoutGraph->width() - LayoutGraph->handleWidth() - side, 0), side});
    } else {
        HideGForce();
        LayoutGraph->refresh();
    }
}

void TMainForm::SettleLayout() {
    // Qt lays widgets out when the event loop comes round; the sizes set here are taken from
    // the area as it stands now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The splitter's limits first: the tree's side alone has a fixed width.
    BorderLeftSplitter->refresh();
    layout()->invalidate();
    layout()->activate();
    BorderLeftSplitter->refresh();
    // The area takes all the window beside the session tree, also when it comes out of hiding.
    if (!LayoutClient->isHidden())
        BorderLeftSplitter->setSizes(
            {LayoutLeft->width(),
             std::max(BorderLeftSplitter->width() - BorderLeftSplitter->handleWidth() - LayoutLeft->width(),
                      0)});
    LayoutClient->layout()->activate();
    FPanelsSplitter->refresh();
    LayoutGraph->refresh();
}

void TMainForm::BtnTrackClick(QObject* sender) {
    UpdateLayout(sender);
}

void TMainForm::BtnGraphClick(QObject* sender) {
    UpdateLayout(sender);
}

// ---- Tool bar ----

void TMainForm::BtnStartStopClick(QObject*) {
    ReplayEngine()->StartStop();
}

void TMainForm::PanelPaintDblClick(QObject*) {
    ReplayEngine()->StartStop();
}

void TMainForm::BtnRewindMouseDown(QObject*) {
    ReplayEngine()->RewindPress();
}

void TMainForm::BtnRewindMouseUp(QObject*) {
    ReplayEngine()->RewindRelease();
}

void TMainForm::BtnRewindDblClick(QObject*) {
    ReplayEngine()->Restart();
}

void TMainForm::TrackBarFrameChange(QObject*) {
    ReplayEngine()->Seek(BarInteger(TrackBarFrame->Value()) * 0.1);
}

void TMainForm::FollowClick(QObject*) {
    ReplayEngine()->SetFollow(Follow->isChecked());
}

void TMainForm::AlignClick(QObject*) {
    Display::TEngine* engine = ReplayEngine();
    engine->SetAlign(Align->isChecked());
    Mirror(Align, engine->IsAligned());
}

void TMainForm::DistanceClick(QObject*) {
    Display::TEngine* engine = ReplayEngine();
    engine->SetDistanceMode(Distance->isChecked());
    Mirror(Distance, engine->IsDistanceMode());
}

void TMainForm::BtnTrackParametersClick(QObject*) {
    // At the window's right edge, under the tool bar.
    const int top = LayoutClient->mapTo(this, QPoint(0, PanelTool->height())).y();
    PanelTrackTool->move(width() - PanelTrackTool->width(), top);
    PanelTrackTool->setVisible(PanelTrackTool->isHidden());
    PanelTrackTool->raise();
}

void TMainForm::ChartDblClick(QObject*) {
    Chart->UndoZoom();
}

// ---- Track tool panel ----

void TMainForm::TrackBarZoomChange(QObject*) {
    // 0 gives 2, 50 gives 1 and 99 gives 0.02.
    ReplayEngine()->SetZoom((50 - TrackBarZoom->Value()) * 0.02 + 1);
}

void TMainForm::ADRotationChange(QObject*) {
    ReplayEngine()->SetRotation(ADRotation->Value());
}

void TMainForm::ADRotationDblClick(QObject*) {
    ADRotation->SetValue(0);
}

void TMainForm::CBOrientationChange(QObject*) {
    ReplayEngine()->SetOrientation(CBOrientation->currentIndex());
}

void TMainForm::RBSpeedChange(QObject*) {
    ReplayEngine()->SetUseMph(RBSpeed1->isChecked());
}

void TMainForm::TBRefreshRateChange(QObject*) {
    const int r = BarInteger(TBRefreshRate->Value());
    // 40 frames a second only on the fast canvas; anywhere else the bar springs back to 20,
    // and its change handler sets that.
    if (r != 2 || RySystem::IsDirect2DCanvas())
        ReplayEngine()->SetRefreshRate(r);
    else
        TBRefreshRate->SetValue(1);
}

// ---- Panels ----

void TMainForm::PanelDataPaint(TCanvas& canvas, const TRectF& rect) {
    ReplayEngine()->PaintData(canvas, rect);
}

void TMainForm::PanelLiveDataPaint(TCanvas& canvas, const TRectF& rect) {
    ReplayEngine()->PaintLiveData(canvas, rect);
}

void TMainForm::PanelPaintPaint(TCanvas& canvas, const TRectF& rect) {
    ReplayEngine()->PaintTrack(canvas, rect);
}

void TMainForm::PanelGForcePaint(TCanvas& canvas, const TRectF& rect) {
    ReplayEngine()->PaintGForce(canvas, rect);
}

void TMainForm::PanelDataMouseDown(QObject*) {
    HideTrackTool();
}

void TMainForm::PanelLiveDataMouseDown(float x) {
    HideTrackTool();
    const double w = PanelLiveData->width();
    Display::TEngine* engine = ReplayEngine();
    if (x < w / 3)
        engine->ToggleLiveSpeed();
    else if (x < 2 * w / 3)
        engine->ToggleLiveGap();
    else
        engine->ToggleLiveDistance();
}

void TMainForm::PanelPaintMouseDown(float x, float y) {
    FDraggingMap = true;
    FLastMouseX = x;
    FLastMouseY = y;
    HideTrackTool();
}

void TMainForm::PanelPaintMouseMove(float x, float y) {
    if (!FDraggingMap)
        return;
    // The engine ignores it while following.
    ReplayEngine()->Pan(x - FLastMouseX, y - FLastMouseY);
    FLastMouseX = x;
    FLastMouseY = y;
}

void TMainForm::PanelPaintMouseUp(QObject*) {
    FDraggingMap = false;
}

bool TMainForm::PanelPaintMouseWheel(int wheelDelta) {
    // One notch of 120 moves the bar by 2; integer division truncates toward zero.
    TrackBarZoom->SetValue(TrackBarZoom->Value() + wheelDelta / 50);
    return true;
}

void TMainForm::TimerTimer(QObject*) {
    ReplayEngine()->Tick();
    // A release outside the map ends the drag.
    if (FDraggingMap && !PanelPaint->IsMouseOver())
        FDraggingMap = false;
}

// ---- Keys ----

bool TMainForm::KeyDown(int key) {
    if (LayoutClient->isHidden())
        return false;
    switch (key) {
    case Qt::Key_Space:
        ReplayEngine()->StartStop();
        return true;
    case Qt::Key_Right:
        TrackBarFrame->SetValue(TrackBarFrame->Value() + 1);
        return true;
    case Qt::Key_Left:
        TrackBarFrame->SetValue(TrackBarFrame->Value() - 1);
        return true;
    case Qt::Key_PageDown:
        TrackBarFrame->SetValue(TrackBarFrame->Value() + 5);
        return true;
    case Qt::Key_PageUp:
        TrackBarFrame->SetValue(TrackBarFrame->Value() - 5);
        return true;
    case Qt::Key_Home:
        TrackBarFrame->SetValue(0);
        return true;
    case Qt::Key_End:
        TrackBarFrame->SetValue(TrackBarFrame->Maximum());
        return true;
    default:
        return false;
    }
}

// ---- Chart cursors ----

void TMainForm::ChartAfterDraw(TCanvas& canvas) {
    if (Chart->SeriesCount() == 0)
        return;
    Display::TEngine* engine = ReplayEngine();
    const auto& laps = engine->GetLaps();
    TChartSeries& series1 = Chart->Series(0);
    // The cursors stand on the plot only: a place off it (a zoom, a speed above the axis) is
    // not shown, rather than drawn over the axes' labels or at an edge it does not lie on.
    const TRectF plot = Chart->PlotArea();
    canvas.Stroke.Kind = TBrushKind::Solid;
    auto vertical = [&](double x, TAlphaColor colour, float thickness) {
        if (!(x >= plot.Left && x <= plot.Right))
            return;
        canvas.Stroke.Color = colour;
        canvas.StrokeThickness = thickness;
        const auto px = static_cast<float>(x);
        canvas.DrawLine({px, plot.Top}, {px, plot.Bottom}, 1);
    };

    if (engine->IsAligned()) {
        const double x = series1.CalcXPosValue(engine->GetAlignTime());
        vertical(x, 0xFF8A8A4A, 2);
        vertical(x, 0xFFFFFF00, 1);
    }
    const double p = engine->GetPosition();
    double x = 0;
    if (engine->IsDistanceMode() && laps.Count() > 0)
        x = series1.CalcXPosValue(laps.GetRef(1)->DistanceAt(p));
    else
        x = series1.CalcXPosValue(p);
    vertical(x, 0xFF000000, 1);

    // Each lap's speed, in the unit its curve is drawn in, as a mark at the plot's left edge,
    // beside the speed axis's labels.
    const double factor = engine->GetUseMph() ? MilesPerKilometre : 1.0;
    const float markEnd = std::min(plot.Left + SpeedMarkLength, plot.Right);
    canvas.StrokeThickness = SpeedMarkThickness;
    for (int i = 1; i <= laps.Count(); ++i) {
        const Display::TDisplayLap& lap = *laps.GetRef(i);
        const double y = series1.CalcYPosValue(lap.SpeedAt(p) * factor);
        if (!(y >= plot.Top && y <= plot.Bottom))
            continue;
        canvas.Stroke.Color = lap.Colour;
        canvas.DrawLine({plot.Left, static_cast<float>(y)}, {markEnd, static_cast<float>(y)}, 1);
    }
}

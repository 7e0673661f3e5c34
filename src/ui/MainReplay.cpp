// The replay area of the main window: its controls, the panels the engine paints, the chart
// and the floating track tool panel.
#include "display/ClockText.h"
#include "display/Engine.h"
#include "display/LapTableWidth.h"
#include "platform/QtChart.h"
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
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>

namespace {

// Given to TWrapLayout when the tool bar is built, as the height of each of its lines.
constexpr int ToolBarHeight = 40;
constexpr int SplitterWidth = 4;
// Least size in pixels of each pane in both splitters; with collapsing turned off, a dragged
// handle stops once the smaller pane is down to it.
constexpr int SplitterMinimum = 20;

// The tool bar's switches: white on dark grey; pressed, blue for the views and yellow for the
// alignment modes.
const char* const FollowStyle =
    "QToolButton { color: white; background: #2A2A2A; border: 1px solid #6E6E6E; border-radius: 4px;"
    " padding: 3px 10px; font-weight: bold; }"
    "QToolButton:checked { background: #1E78D2; border-color: #8CC8FF; }";
// Used by Align and Distance; it differs from FollowStyle only in the colours of the checked
// state.
const char* const AlignStyle =
    "QToolButton { color: white; background: #2A2A2A; border: 1px solid #6E6E6E; border-radius: 4px;"
    " padding: 3px 10px; font-weight: bold; }"
    "QToolButton:checked { color: black; background: #E6C200; border-color: #FFF08C; }";
// For the picture buttons, which are not checkable: no frame or fill until pressed, so the picture
// inside is all that shows.
const char* const PictureStyle =
    "QToolButton { background: transparent; border: 1px solid transparent; border-radius: 4px; }"
    "QToolButton:pressed { background: #404040; border-color: #6E6E6E; }";

// A checkable tool button, so it keeps its pressed state from one click to the next.
QToolButton* MakeSwitch(QWidget* parent, const char* name, const char* text, const char* style) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromLatin1(text));
    button->setCheckable(true);
    // No focus, so clicking a switch leaves keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QString::fromLatin1(style));
    return button;
}

// Shared by THoldButton and plain QToolButton. The caller adds its picture to the layout made
// here, which leaves 24 by 24 pixels inside the 32-pixel square after the 4-pixel margins.
template <class TButton> TButton* MakePictureButton(QWidget* parent, const char* name) {
    auto* button = new TButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(32, 32);
    button->setStyleSheet(QString::fromLatin1(PictureStyle));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(4, 4, 4, 4);
    return button;
}

// The clock's width for every position it shows: the time in a lap under an hour, or lap 1's
// distance under 100 km.
int ClockWidth(const QLabel* clock) {
    // Measured with the label's current font, so the caller must set the font first. The result is
    // the larger of the two sample texts, plus the contents margins, plus twice margin() because
    // margin() applies on each side. For example, samples of 110 and 96 pixels with no margins
    // give 110.
    const QFontMetrics metrics = clock->fontMetrics();
    return std::max(Display::WidestDigitsAdvance(
                        metrics, Display::ClockText::Time(TTimeValue::FromTime(0, 59, 59, 900000))),
                    Display::WidestDigitsAdvance(metrics, Display::ClockText::Distance(99.999))) +
           clock->contentsMargins().left() + clock->contentsMargins().right() + 2 * clock->margin();
}

QLabel* WhiteLabel(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}

// Calls back when the watched widget changes size.
class TResizeWatch : public QObject {
public:
    // Parented to the watched widget, so it is deleted together with that widget.
    TResizeWatch(QWidget* watched, std::function<void()> resized)
        : QObject(watched), FResized(std::move(resized)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            FResized();
        // Never swallows the event: the widget still resizes and lays out as before.
        return false;
    }

private:
    std::function<void()> FResized;
};

// The window sees the keys before any focused control does.
class TReplayKeys : public QObject {
public:
    // Parented to the form, so it lives exactly as long as the window.
    explicit TReplayKeys(TMainForm* form) : QObject(form), FForm(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only key presses sent to widgets are looked at; every other event and receiver passes
        // through untouched.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        // Keys meant for other top-level windows, such as dialogs, are left to them. The floating
        // track tool panel is a child of the form, so its keys do come here.
        if (static_cast<QWidget*>(watched)->window() != FForm)
            return false;
        // Starts false, so the key goes on to its widget unless KeyDown ran and returned true.
        bool handled = false;
        Ui::RunHandler(FForm, [&] { handled = FForm->KeyDown(static_cast<QKeyEvent*>(event)->key()); });
        return handled;
    }

private:
    TMainForm* FForm;
};

} // namespace

// Stacks the tool bar, the data row, its separator and the map/graph splitter from top to bottom
// in LayoutClient, then builds the track tool panel. CreatePanels must run before the addWidget
// calls that take the widgets it makes.
void TMainForm::CreateReplayArea() {
    auto* client = new QVBoxLayout(LayoutClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);

    PanelTool = new QWidget(LayoutClient);
    PanelTool->setObjectName(QStringLiteral("PanelTool"));
    PanelTool->setAttribute(Qt::WA_StyledBackground);
    PanelTool->setStyleSheet(QStringLiteral("#PanelTool { background: black; border-left: 1px solid #808080; "
                                            "border-right: 1px solid #808080; }"));
    // As tall as its lines: one where the area is wide enough, more where it is not (a small
    // screen, a large font); each line taller where the user's font makes the switches taller.
    CreateToolBar(PanelTool);
    client->addWidget(PanelTool);

    CreatePanels();
    client->addWidget(LayoutData);
    client->addWidget(LiveDataSeparator);
    // Stretch 1 on the splitter only. The data row and the separator have fixed heights and the
    // tool bar is as tall as its lines, so all extra height goes to the map and the graph.
    client->addWidget(FPanelsSplitter, 1);

    CreateTrackTool();
    // A window made larger or smaller gives the lap table its share of the height anew, and the
    // data row its widths.
    for (QWidget* watched : {static_cast<QWidget*>(BorderLeftSplitter), LayoutData})
        new TResizeWatch(watched, [this] {
            // Nothing is fitted while the replay area is hidden.
            if (!LayoutClient->isHidden())
                Ui::RunHandler(this, [this] { FitDataRow(); });
        });

    // Installed on the whole application, so every key press in the program passes this filter
    // first. Because the filter is a child of the form, it is deleted with the form, and Qt
    // removes a deleted filter from the application.
    QCoreApplication::instance()->installEventFilter(new TReplayKeys(this));
    Timer.SetInterval(10);
    // Each tick runs TimerTimer inside FTickFailures.Run, not through RunHandler as the controls'
    // handlers do.
    Timer.SetOnTimer([this](QObject* sender) { FTickFailures.Run(this, [&] { TimerTimer(sender); }); });
}

void TMainForm::CreateToolBar(QWidget* parent) {
    // Controls go into the bar from left to right in the order they are added, and start a new
    // line when the panel is too narrow.
    auto* bar = new TWrapLayout(parent, ToolBarHeight);
    bar->setContentsMargins(6, 0, 6, 0);
    bar->setSpacing(6);

    BtnTrack = MakeSwitch(parent, "BtnTrack", "Track", FollowStyle);
    // The track view starts pressed; the graph view and both alignment switches start released.
    BtnTrack->setChecked(true);
    BtnGraph = MakeSwitch(parent, "BtnGraph", "Graph", FollowStyle);
    Align = MakeSwitch(parent, "Align", "Align", AlignStyle);

    // A THoldButton, so rewinding gets separate press and release calls instead of a single click.
    BtnRewind = MakePictureButton<THoldButton>(parent, "BtnRewind");
    BtnRewind->layout()->addWidget(new TReplayPicture(TReplayPicture::Rewind, BtnRewind));
    BtnStartStop = MakePictureButton<QToolButton>(parent, "BtnStartStop");
    // Both pictures sit in the same layout with the pause picture hidden, so the button first
    // shows the start picture. Showing one picture and hiding the other switches the button
    // between them.
    ImagePause = new TReplayPicture(TReplayPicture::Pause, BtnStartStop);
    ImagePause->setObjectName(QStringLiteral("ImagePause"));
    ImagePause->hide();
    ImageStart = new TReplayPicture(TReplayPicture::Start, BtnStartStop);
    ImageStart->setObjectName(QStringLiteral("ImageStart"));
    BtnStartStop->layout()->addWidget(ImagePause);
    BtnStartStop->layout()->addWidget(ImageStart);

    TrackBarFrame = new TTrackBar(0, 0, 1, parent);
    TrackBarFrame->setObjectName(QStringLiteral("TrackBarFrame"));

    Time = new QLabel(parent);
    Time->setObjectName(QStringLiteral("Time"));
    QFont font = Time->font();
    font.setPointSize(18);
    font.setBold(true);
    Time->setFont(font);
    Time->setStyleSheet(QStringLiteral("color: white;"));
    // Must come after setFont: ClockWidth measures with the label's font, so the 18-point bold
    // font has to be in place already.
    Time->setMinimumWidth(ClockWidth(Time));
    Time->setAlignment(Qt::AlignCenter);

    // Follow and the track parameters button share one container, so the wrapping bar treats them
    // as a single item and keeps them on one line.
    LayoutTrackOptions = new QWidget(parent);
    LayoutTrackOptions->setObjectName(QStringLiteral("LayoutTrackOptions"));
    auto* options = new QHBoxLayout(LayoutTrackOptions);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(6);
    Follow = MakeSwitch(LayoutTrackOptions, "Follow", "Follow", FollowStyle);
    Follow->setChecked(true);
    BtnTrackParameters = MakePictureButton<QToolButton>(LayoutTrackOptions, "BtnTrackParameters");
    BtnTrackParameters->layout()->addWidget(
        new TReplayPicture(TReplayPicture::TrackParameters, BtnTrackParameters));
    options->addWidget(Follow);
    options->addWidget(BtnTrackParameters);

    Distance = MakeSwitch(parent, "Distance", "Distance", AlignStyle);

    for (QWidget* w :
         {static_cast<QWidget*>(BtnTrack), static_cast<QWidget*>(BtnGraph), static_cast<QWidget*>(Align),
          static_cast<QWidget*>(BtnRewind), static_cast<QWidget*>(BtnStartStop)})
        bar->AddWidget(w);
    // Stretch 1: the frame slider takes whatever width its line has left after the other controls.
    bar->AddWidget(TrackBarFrame, 1);
    bar->AddWidget(Time);
    bar->AddWidget(LayoutTrackOptions);
    bar->AddWidget(Distance);

    // Connects a button's click to a member handler through Ui::Guarded, and passes the button
    // itself to the handler as its sender.
    const auto click = [this](QToolButton* button, void (TMainForm::*handler)(QObject*)) {
        connect(button, &QToolButton::clicked, this,
                Ui::Guarded(this, [this, button, handler] { (this->*handler)(button); }));
    };
    click(BtnTrack, &TMainForm::BtnTrackClick);
    click(BtnGraph, &TMainForm::BtnGraphClick);
    click(Align, &TMainForm::AlignClick);
    click(BtnStartStop, &TMainForm::BtnStartStopClick);
    click(Follow, &TMainForm::FollowClick);
    click(BtnTrackParameters, &TMainForm::BtnTrackParametersClick);
    click(Distance, &TMainForm::DistanceClick);
    // THoldButton's callbacks are plain functions, not signals, so each handler runs inside
    // Ui::RunHandler instead of Guarded.
    BtnRewind->OnMouseDown = [this] { Ui::RunHandler(this, [this] { BtnRewindMouseDown(BtnRewind); }); };
    BtnRewind->OnMouseUp = [this] { Ui::RunHandler(this, [this] { BtnRewindMouseUp(BtnRewind); }); };
    BtnRewind->OnDblClick = [this] { Ui::RunHandler(this, [this] { BtnRewindDblClick(BtnRewind); }); };
    // valueChanged fires when code sets the value as well as when the user drags, so
    // TrackBarFrameChange runs in both cases.
    connect(TrackBarFrame, &QSlider::valueChanged, this,
            Ui::Guarded(this, [this] { TrackBarFrameChange(TrackBarFrame); }));
}

void TMainForm::CreatePanels() {
    LayoutData = new QWidget(LayoutClient);
    LayoutData->setObjectName(QStringLiteral("LayoutData"));
    // The data row starts 23 pixels high, and the lap table inside scrolls within whatever height
    // the row has.
    LayoutData->setFixedHeight(23);
    auto* data = new QHBoxLayout(LayoutData);
    data->setContentsMargins(0, 0, 0, 0);
    data->setSpacing(0);
    // The table of all the laps of a long session is taller than the replay area: it scrolls
    // within the height it is given, and the map and the chart keep the rest. A table of more
    // columns than the row holds whole scrolls sideways.
    auto* dataScroll = new QScrollArea(LayoutData);
    dataScroll->setObjectName(QStringLiteral("LapTableScroll"));
    dataScroll->setFrameShape(QFrame::NoFrame);
    // The scroll area resizes PanelData to fill the visible part where it can; scroll bars show
    // only where it cannot.
    dataScroll->setWidgetResizable(true);
    // Made without a parent: setWidget below gives the scroll area ownership of it.
    PanelData = new TPaintPanel;
    PanelData->setObjectName(QStringLiteral("PanelData"));
    // Measured once, from PanelData's font as it is right after creation.
    FLeastLapColumn = Display::LapTable::LeastColumnWidth(PanelData->font());
    dataScroll->setWidget(PanelData);
    PanelLiveData = new TPaintPanel(LayoutData);
    PanelLiveData->setObjectName(QStringLiteral("PanelLiveData"));
    PanelLiveData->LineTop = PanelLiveData->LineBottom = PanelLiveData->LineRight = true;
    // A fixed width, so the live data column keeps Ui::LeastLiveDataWidth and the lap table takes
    // the rest of the row.
    PanelLiveData->setFixedWidth(Ui::LeastLiveDataWidth);
    data->addWidget(dataScroll, 1);
    data->addWidget(PanelLiveData);

    LiveDataSeparator = new QWidget(LayoutClient);
    LiveDataSeparator->setObjectName(QStringLiteral("LiveDataSeparator"));
    LiveDataSeparator->setFixedHeight(4);
    LiveDataSeparator->setAttribute(Qt::WA_StyledBackground);
    LiveDataSeparator->setStyleSheet(QStringLiteral("background: #F0F0F0;"));

    // The map panel sits above and the graph row below. With collapsing off and the 20-pixel
    // minimums, dragging the handle never hides either pane.
    FPanelsSplitter = new QSplitter(Qt::Vertical, LayoutClient);
    FPanelsSplitter->setObjectName(QStringLiteral("PanelsSplitter"));
    FPanelsSplitter->setHandleWidth(SplitterWidth);
    FPanelsSplitter->setChildrenCollapsible(false);
    PanelPaint = new TPaintPanel(FPanelsSplitter);
    PanelPaint->setObjectName(QStringLiteral("PanelPaint"));
    PanelPaint->setMinimumHeight(SplitterMinimum);
    LayoutGraph = new QSplitter(Qt::Horizontal, FPanelsSplitter);
    LayoutGraph->setObjectName(QStringLiteral("LayoutGraph"));
    LayoutGraph->setHandleWidth(SplitterWidth);
    LayoutGraph->setChildrenCollapsible(false);
    LayoutGraph->setMinimumHeight(SplitterMinimum);
    FPanelsSplitter->addWidget(PanelPaint);
    FPanelsSplitter->addWidget(LayoutGraph);
    // Only the map grows or shrinks with the window; the graph row keeps its height until the
    // handle is dragged.
    FPanelsSplitter->setStretchFactor(0, 1);
    FPanelsSplitter->setStretchFactor(1, 0);
    // Handle 1 is the one between the two panes; a splitter never shows its handle 0.
    BorderBottomSplitter = FPanelsSplitter->handle(1);
    BorderBottomSplitter->setObjectName(QStringLiteral("BorderBottomSplitter"));

    Chart = new TQtChart(8, LayoutGraph);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setMinimumWidth(SplitterMinimum);
    // The last series carries the bottom axis labels only.
    Chart->Series(7).SetLineVisible(false);
    Chart->Series(7).SetSeriesColor(0xFF000000);
    Chart->BottomAxis().SetTitle(QStringLiteral("Time"));
    Chart->LeftAxis().SetTitle(QStringLiteral("Speed"));
    Chart->LeftAxis().SetIncrement(10);
    PanelGForce = new TPaintPanel(LayoutGraph);
    PanelGForce->setObjectName(QStringLiteral("PanelGForce"));
    PanelGForce->setMinimumWidth(SplitterMinimum);
    LayoutGraph->addWidget(Chart);
    LayoutGraph->addWidget(PanelGForce);
    LayoutGraph->setStretchFactor(0, 1);
    LayoutGraph->setStretchFactor(1, 0);
    // Handle 1 again: the handle between the chart and the g-force panel.
    BorderGraphSplitter = LayoutGraph->handle(1);
    BorderGraphSplitter->setObjectName(QStringLiteral("BorderGraphSplitter"));
    // The graph row and the g-force panel start hidden, which matches the pressed Track switch:
    // only the map shows at first.
    PanelGForce->hide();
    LayoutGraph->hide();

    // Points a panel's OnPaint at a member function; unlike the mouse callbacks, painting is not
    // wrapped in RunHandler.
    const auto paint = [this](TPaintPanel* panel, void (TMainForm::*handler)(TCanvas&, const TRectF&)) {
        panel->OnPaint = [this, handler](TCanvas& canvas, const TRectF& rect) {
            (this->*handler)(canvas, rect);
        };
    };
    paint(PanelData, &TMainForm::PanelDataPaint);
    paint(PanelLiveData, &TMainForm::PanelLiveDataPaint);
    paint(PanelPaint, &TMainForm::PanelPaintPaint);
    paint(PanelGForce, &TMainForm::PanelGForcePaint);
    // Each mouse callback keeps only the values its handler takes; PanelData's handler gets just
    // the panel as its sender.
    PanelData->OnMouseDown = [this](Qt::MouseButton, float, float) {
        Ui::RunHandler(this, [this] { PanelDataMouseDown(PanelData); });
    };
    PanelLiveData->OnMouseDown = [this](Qt::MouseButton, float x, float) {
        Ui::RunHandler(this, [this, x] { PanelLiveDataMouseDown(x); });
    };
    PanelPaint->OnMouseDown = [this](Qt::MouseButton, float x, float y) {
        Ui::RunHandler(this, [this, x, y] { PanelPaintMouseDown(x, y); });
    };
    PanelPaint->OnMouseMove = [this](float x, float y) {
        Ui::RunHandler(this, [this, x, y] { PanelPaintMouseMove(x, y); });
    };
    PanelPaint->OnMouseUp = [this](Qt::MouseButton, float, float) {
        Ui::RunHandler(this, [this] { PanelPaintMouseUp(PanelPaint); });
    };
    // Reports whether the wheel was used: false unless PanelPaintMouseWheel ran and returned true.
    PanelPaint->OnMouseWheel = [this](int delta) {
        bool handled = false;
        Ui::RunHandler(this, [&] { handled = PanelPaintMouseWheel(delta); });
        return handled;
    };
    PanelPaint->OnDblClick = [this] { Ui::RunHandler(this, [this] { PanelPaintDblClick(PanelPaint); }); };
    // The after-draw hook calls ChartAfterDraw directly, outside RunHandler, while the double
    // click below goes through RunHandler.
    Chart->SetOnAfterDraw([this](TCanvas& canvas) { ChartAfterDraw(canvas); });
    Chart->SetOnDblClick([this](QObject*) { Ui::RunHandler(this, [this] { ChartDblClick(Chart); }); });
}

void TMainForm::CreateTrackTool() {
    // A child of the form itself, placed in no layout here, so it floats over the other widgets.
    // It starts hidden and has a fixed size.
    PanelTrackTool = new QFrame(this);
    PanelTrackTool->setObjectName(QStringLiteral("PanelTrackTool"));
    PanelTrackTool->setAttribute(Qt::WA_StyledBackground);
    PanelTrackTool->setStyleSheet(QStringLiteral(
        "#PanelTrackTool { background: black; border: 1px solid #808080; }"
        "QLabel { color: white; } QRadioButton { color: white; }"
        "QRadioButton::indicator { width: 10px; height: 10px; border-radius: 6px; border: 1px solid #A0A0A0;"
        " background: #303030; }"
        "QRadioButton::indicator:checked { background: #1E78D2; border-color: #8CC8FF; }"));
    auto* grid = new QGridLayout(PanelTrackTool);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    CBOrientation = new QComboBox(PanelTrackTool);
    CBOrientation->setObjectName(QStringLiteral("CBOrientation"));
    CBOrientation->addItems({QStringLiteral("North/East"), QStringLiteral("North/West"),
                             QStringLiteral("South/East"), QStringLiteral("South/West")});
    // Filling the empty box already selects its first entry, so North/East is the starting choice
    // either way.
    CBOrientation->setCurrentIndex(0);
    grid->addWidget(WhiteLabel(PanelTrackTool, "GPS Position :"), 0, 0);
    grid->addWidget(CBOrientation, 0, 1);

    ADRotation = new TArcDial(PanelTrackTool);
    ADRotation->setObjectName(QStringLiteral("ADRotation"));
    ADRotation->setFixedSize(64, 64);
    grid->addWidget(WhiteLabel(PanelTrackTool, "Track rotation :"), 1, 0);
    grid->addWidget(ADRotation, 1, 1, Qt::AlignLeft);

    // Hundredths: the engine's zoom 0.75 puts the bar at 62.5.
    TrackBarZoom = new TTrackBar(0, 99, 100, PanelTrackTool);
    TrackBarZoom->setObjectName(QStringLiteral("TrackBarZoom"));
    TrackBarZoom->SetValue(75);
    grid->addWidget(WhiteLabel(PanelTrackTool, "Zoom :"), 2, 0);
    grid->addWidget(TrackBarZoom, 2, 1);

    // Both radio buttons have PanelTrackTool as their parent, so they exclude each other: checking
    // one unchecks the other. km/h is the starting unit.
    RBSpeed0 = new QRadioButton(QStringLiteral("km/h"), PanelTrackTool);
    RBSpeed0->setObjectName(QStringLiteral("RBSpeed0"));
    RBSpeed0->setChecked(true);
    RBSpeed1 = new QRadioButton(QStringLiteral("Mph"), PanelTrackTool);
    RBSpeed1->setObjectName(QStringLiteral("RBSpeed1"));
    auto* speeds = new QHBoxLayout;
    speeds->addWidget(RBSpeed0);
    speeds->addWidget(RBSpeed1);
    grid->addWidget(WhiteLabel(PanelTrackTool, "Speeds :"), 3, 0);
    grid->addLayout(speeds, 3, 1);

    TBRefreshRate = new TTrackBar(0, 2, 1, PanelTrackTool);
    TBRefreshRate->setObjectName(QStringLiteral("TBRefreshRate"));
    TBRefreshRate->SetValue(1);
    TBRefreshRate->setTickPosition(QSlider::TicksBelow);
    TBRefreshRate->setTickInterval(1);
    auto* rate = new QVBoxLayout;
    // No spacing, so the captions sit right under the ticks.
    rate->setSpacing(0);
    rate->addWidget(TBRefreshRate);
    auto* captions = new QHBoxLayout;
    auto* hz10 = WhiteLabel(PanelTrackTool, "10Hz");
    auto* hz20 = WhiteLabel(PanelTrackTool, "20Hz");
    auto* hz40 = WhiteLabel(PanelTrackTool, "40Hz");
    hz20->setAlignment(Qt::AlignCenter);
    // Captions aligned left, centre and right, so they stand under the bar's start, middle and
    // end.
    hz40->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    captions->addWidget(hz10);
    captions->addWidget(hz20);
    captions->addWidget(hz40);
    rate->addLayout(captions);
    grid->addWidget(WhiteLabel(PanelTrackTool, "Refresh Rate :"), 4, 0);
    grid->addLayout(rate, 4, 1);
    // The form's size, or more where a larger font needs it: every label and choice whole.
    PanelTrackTool->setFixedSize(QSize(251, 225).expandedTo(grid->totalSizeHint()));
    PanelTrackTool->hide();

    // All connections are made after the starting values above are set, so none of these handlers
    // runs while the panel is being built.
    connect(CBOrientation, &QComboBox::currentIndexChanged, this,
            Ui::Guarded(this, [this] { CBOrientationChange(CBOrientation); }));
    connect(ADRotation, &QDial::valueChanged, this,
            Ui::Guarded(this, [this] { ADRotationChange(ADRotation); }));
    ADRotation->OnDblClick = [this] { Ui::RunHandler(this, [this] { ADRotationDblClick(ADRotation); }); };
    connect(TrackBarZoom, &QSlider::valueChanged, this,
            Ui::Guarded(this, [this] { TrackBarZoomChange(TrackBarZoom); }));
    // Only the second button carries the handler until the first settings load binds both.
    connect(RBSpeed1, &QRadioButton::toggled, this, Ui::Guarded(this, [this] { RBSpeedChange(RBSpeed1); }));
    // Like the frame slider, this fires for values set by code as well as for values set by
    // dragging.
    connect(TBRefreshRate, &QSlider::valueChanged, this,
            Ui::Guarded(this, [this] { TBRefreshRateChange(TBRefreshRate); }));
}

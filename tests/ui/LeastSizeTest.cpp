#include "RecordingCanvas.h"
#include "ReplayFixture.h"
#include "SyntheticCircuit.h"
#include "platform/ScreenArea.h"
#include "ui/HoldButton.h"
#include "ui/PaintPanel.h"
#include "ui/TrackBar.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <optional>
#include <vector>

namespace {

// The application's font, larger, for the scope of a test: the widgets made meanwhile take it.
// Its size in pixels, or in points as a user chooses it.
class TLargeFontScope {
public:
    explicit TLargeFontScope(int size, bool points = false) : FPrevious(QApplication::font()) {
        QFont font = FPrevious;
        if (points)
            font.setPointSize(size);
        else
            font.setPixelSize(size);
        QApplication::setFont(font);
    }
    ~TLargeFontScope() { QApplication::setFont(FPrevious); }

private:
    QFont FPrevious;
};

// The panel in the scroll area fills its room; wider than it, the panel is within reach of the
// horizontal scroll bar, which shows.
void ExpectReachable(const QScrollArea& scroll) {
    const int panel = scroll.widget()->width();
    const int room = scroll.viewport()->width();
    EXPECT_GE(panel, room);
    const QScrollBar& bar = *scroll.horizontalScrollBar();
    EXPECT_EQ(bar.isVisible(), panel > room) << panel << " in " << room;
    if (panel > room) {
        EXPECT_EQ(bar.maximum(), panel - room);
    }
}

// The window made as small as it goes: at its least size, every control of the replay area
// whole, whatever laps it shows and however.
class LeastSize : public ReplayFixture {
protected:
    // A circuit of laps of 1:49.0 with sector and speed points at these fractions of a lap, the
    // speeds of a fast car at the speed points. With
    // lastUnfinished, the session ends past the first sector point of its last lap.
    static int StoreTrack(const char* track, std::vector<double> sectors, std::vector<double> speeds,
                          int laps, int hour, bool closed = true, bool lastUnfinished = false) {
        Synthetic::TCircuit circuit;
        circuit.Track = track;
        circuit.LapCount = laps;
        circuit.SamplesPerLap = 1090;
        circuit.Closed = closed;
        circuit.SectorFractions = std::move(sectors);
        circuit.SpeedFractions = std::move(speeds);
        Data::TSession session = circuit.Session();
        session.DateTime = At(1, hour, 0);
        Data::TSessionDownload body = circuit.Download();
        // As a car's top speeds read: three digits.
        for (int i = 1; i <= laps; ++i)
            for (std::size_t k = 0; k < circuit.SpeedFractions.size(); ++k)
                body.Laps.Ref(i).Speeds[k].SetValue(2873 + static_cast<int>(k), 1);
        if (lastUnfinished) {
            Data::TLap& last = body.Laps.Ref(laps);
            last.End = last.Start + 200;
            for (int k = 1; k < 5; ++k)
                last.SectorTimes[k] = TTimeValue();
            last.Time = last.SectorTimes[0];
        }
        return Data::TManager::Instance()->GetDbSessions()->InsertSession(session, body);
    }
    static std::vector<double> Fractions(int count) {
        std::vector<double> fractions;
        for (int k = 1; k <= count; ++k)
            fractions.push_back(k / (count + 1.0));
        return fractions;
    }

    // Layouts and the sizes they set in answer run to their end, and the replay's next frames
    // shown.
    void Settle() {
        Run(20);
        for (int i = 0; i < 4; ++i) {
            Form->grab();
            QCoreApplication::processEvents();
        }
    }
    void ToLeast() {
        Form->resize(1, 1);
        Settle();
    }

    // Every tool bar control shown lies in the window, clear of the others, at its full size;
    // the clock's text fits it.
    void ExpectToolBarWhole() {
        TMainForm& form = *Form;
        if (form.LayoutClient->isHidden())
            return;
        std::vector<QWidget*> shown;
        const std::vector<QWidget*> controls{
            form.BtnTrack,      form.BtnGraph, form.Align,  form.BtnRewind,          form.BtnStartStop,
            form.TrackBarFrame, form.Time,     form.Follow, form.BtnTrackParameters, form.Distance};
        for (QWidget* control : controls)
            if (control->isVisible())
                shown.push_back(control);
        EXPECT_GE(shown.size(), 8u);
        const auto place = [&](QWidget* w) { return QRect(w->mapTo(&form, QPoint()), w->size()); };
        for (QWidget* control : shown) {
            const std::string name = control->objectName().toStdString();
            EXPECT_TRUE(form.rect().contains(place(control))) << name;
            // The frame bar stretches: it is whole from its least size on.
            const QSize whole =
                control == form.TrackBarFrame ? control->minimumSizeHint() : control->sizeHint();
            if (control != form.Time) {
                EXPECT_GE(control->width(), whole.width()) << name;
                EXPECT_GE(control->height(), whole.height()) << name;
            }
            for (QWidget* other : shown) {
                if (other != control) {
                    EXPECT_FALSE(place(control).intersects(place(other)))
                        << name << " over " << other->objectName().toStdString();
                }
            }
        }
        EXPECT_FALSE(form.Time->text().isEmpty());
        EXPECT_LE(form.Time->fontMetrics().horizontalAdvance(form.Time->text()),
                  form.Time->contentsRect().width())
            << form.Time->text().toStdString();
    }

    // Each text the lap table draws fits its column between the grid lines; with the five laps
    // of a comparison at most, every row is in view. The header texts drawn.
    QStringList ExpectLapTableWhole() {
        TMainForm& form = *Form;
        TRecordingCanvas canvas;
        const QSize panel = form.PanelData->size();
        form.PanelDataPaint(
            canvas, TRectF{0, 0, static_cast<float>(panel.width()), static_cast<float>(panel.height())});
        QStringList headers;
        for (const TCanvasCall& call : canvas.Named(QStringLiteral("FillText"))) {
            QFont font = form.PanelData->font();
            font.setPixelSize(qRound(call.State.Font.Size));
            font.setBold(call.State.Font.Style == TFontStyle::Bold);
            const double cell = call.Numbers.at(2) - call.Numbers.at(0);
            // A grid line at either edge of the cell.
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(call.Text), cell - 1)
                << call.Text.toStdString() << " in " << cell;
            if (call.Numbers.at(1) < 1)
                headers << call.Text;
        }
        const auto* scroll = form.findChild<QScrollArea*>(QStringLiteral("LapTableScroll"));
        // The table fills its room; wider than it, every column is within reach of its scroll bar.
        ExpectReachable(*scroll);
        // The table and the live panel beside it, in the window.
        const QRect table(scroll->viewport()->mapTo(&form, QPoint()), scroll->viewport()->size());
        const QRect live(form.PanelLiveData->mapTo(&form, QPoint()), form.PanelLiveData->size());
        EXPECT_TRUE(form.rect().contains(table));
        EXPECT_TRUE(form.rect().contains(live));
        EXPECT_LE(table.right(), live.left());
        if (Displayed().size() <= 5) {
            EXPECT_GE(scroll->viewport()->height(), form.PanelData->minimumHeight());
        }
        return headers;
    }

    void ExpectWholeAtLeast(const QSize& least, const char* state) {
        SCOPED_TRACE(state);
        ToLeast();
        EXPECT_EQ(Form->size(), least);
        ExpectToolBarWhole();
        if (!Form->LayoutClient->isHidden()) {
            ExpectLapTableWhole();
        }
    }
};

// Before, the window went down to the tree's width before a lap was ticked and to 1015 px after,
// where the switches lost their last letters, the settings button went over the clock and the
// table's times were cut to ":49.0".
TEST_F(LeastSize, EveryControlAndLapColumnIsWholeAtTheSameLeastSizeWhateverIsTicked) {
    // The widest table: the lap time, six sectors and five speed points.
    const int session = StoreTrack("Widest", Fractions(5), Fractions(5), 6, 10);
    const std::vector<int> laps = LapIds(session);
    TMainForm& form = Shown();
    ToLeast();
    const QSize least = form.size();
    EXPECT_GT(least.width(), form.LayoutLeft->width());
    ExpectWholeAtLeast(least, "no lap");
    Shoot(form, QStringLiteral("least_size_no_lap.png"));

    for (int n = 1; n <= 5; ++n) {
        Tick(laps[static_cast<std::size_t>(n - 1)]);
        ASSERT_EQ(Displayed().size(), static_cast<std::size_t>(n));
        ExpectWholeAtLeast(least, "ticked");
        EXPECT_EQ(ExpectLapTableWhole(), QStringList({"Time", "S1", "S2", "S3", "S4", "S5", "S6", "Spd1",
                                                      "Spd2", "Spd3", "Spd4", "Spd5"}));
    }
    // Near the end of the laps, where the clock and the table's times are at their longest.
    EngineSeek(108.9);
    ExpectWholeAtLeast(least, "at the end");
    Shoot(form, QStringLiteral("least_size_five_laps.png"));

    struct Step {
        const char* State;
        QToolButton* Click;
    };
    for (const Step& step :
         {Step{"graph", form.BtnGraph}, Step{"aligned", form.Align}, Step{"distance", form.Distance},
          Step{"graph alone", form.BtnTrack}, Step{"track and graph", form.BtnTrack},
          Step{"time", form.Distance}, Step{"track alone", form.BtnGraph}}) {
        QTest::mouseClick(step.Click, Qt::LeftButton);
        ExpectWholeAtLeast(least, step.State);
        if (std::string(step.State) == "distance") {
            Shoot(form, QStringLiteral("least_size_distance_graph.png"));
        }
    }
    EngineSetUseMph(true);
    ExpectWholeAtLeast(least, "mph");

    for (int n = 5; n >= 1; --n)
        Tick(laps[static_cast<std::size_t>(n - 1)]);
    ASSERT_TRUE(Displayed().empty());
    ExpectWholeAtLeast(least, "unticked");
}

TEST_F(LeastSize, AllLapsBesideTheScrollBarAndAOneColumnLapShownWideStayWholeAtTheLeastSize) {
    // Eleven columns, the lap left unfinished among them; more laps than the table shows at once.
    const int session = StoreTrack("Unfinished", Fractions(4), Fractions(5), 9, 10, true, true);
    // No sector or speed point: the live panel takes two thirds of the row.
    const int plain = StoreTrack("Plain", {}, {}, 2, 12);
    TMainForm& form = Shown();
    ToLeast();
    const QSize least = form.size();

    Tree().setCurrentItem(Item(-session));
    form.MenuDisplayAllLapsClick(nullptr);
    ASSERT_EQ(Displayed().size(), 9u);
    ExpectWholeAtLeast(least, "all laps");
    EXPECT_TRUE(
        form.findChild<QScrollArea*>(QStringLiteral("LapTableScroll"))->verticalScrollBar()->isVisible());
    Shoot(form, QStringLiteral("least_size_all_laps.png"));

    form.resize(2400, 900);
    Settle();
    Tick(LapIds(plain)[0]);
    ASSERT_EQ(Displayed(), std::vector<int>{LapIds(plain)[0]});
    ExpectWholeAtLeast(least, "one column, shown wide first");
    EXPECT_EQ(ExpectLapTableWhole(), QStringList({"Time"}));
}

// The tool bar's switches are written in the application's font: in a large one the tool bar
// takes more lines than one at the least width, rather than widen the window past the screen,
// and every control of it is still whole there.
TEST_F(LeastSize, InALargeFontTheToolBarWrapsAtTheLeastWidthAndStaysWhole) {
    const TLargeFontScope large(40);
    const int session = StoreTrack("Widest", Fractions(5), Fractions(5), 6, 10);
    const std::vector<int> laps = LapIds(session);
    TMainForm& form = Shown();
    ToLeast();
    const QSize least = form.size();
    for (int n = 1; n <= 5; ++n)
        Tick(laps[static_cast<std::size_t>(n - 1)]);
    EngineSeek(108.9);
    ExpectWholeAtLeast(least, "five laps");
    EXPECT_LT(form.LayoutClient->width(), form.PanelTool->layout()->sizeHint().width());
    EXPECT_GT(form.PanelTool->height(), form.PanelTool->layout()->sizeHint().height());
    Shoot(form, QStringLiteral("least_size_large_font.png"));
    QTest::mouseClick(form.Distance, Qt::LeftButton);
    ExpectWholeAtLeast(least, "distance");
    QTest::mouseClick(form.BtnGraph, Qt::LeftButton);
    QTest::mouseClick(form.BtnTrack, Qt::LeftButton);
    ExpectWholeAtLeast(least, "graph alone");
}

// The least size was worked out for a table of twelve columns whatever the screen: 1405 x 220,
// and the start size 1280 x 700 opened 1405 wide. On a 1366 x 768 laptop the Distance button
// and the live panel's Distance column were off the right edge, on 1280 x 800 the Gap column was
// cut and the settings button half shown, on 1024 x 768 the clock, Follow, settings, Distance and
// the whole live panel were off; a window manager keeping to the least size could not bring the
// window within the screen. The window opens and shrinks within the screen's free area, and there
// every tool bar control is whole and every lap table column whole or within reach of the table's
// scroll bar, with six or twelve columns, in the default font and in 14 points.
TEST_F(LeastSize, OnLaptopAndSmallScreensTheWindowKeepsWithinTheScreenWithEveryControlAndColumnInReach) {
    // Closed circuits: two sector points make three sector columns, five make six.
    const int six = StoreTrack("Six", Fractions(2), Fractions(2), 6, 10);
    const int twelve = StoreTrack("Twelve", Fractions(5), Fractions(5), 6, 12);
    struct Screen {
        const char* Name;
        // The free area: beside a top panel, above a task bar, the whole screen.
        QRect Area;
    };
    for (const bool large : {false, true}) {
        std::optional<TLargeFontScope> font;
        if (large)
            font.emplace(14, true);
        for (const Screen& screen :
             {Screen{"1366x768", QRect(0, 28, 1366, 740)}, Screen{"1280x800", QRect(0, 0, 1280, 760)},
              Screen{"1024x768", QRect(0, 0, 1024, 768)}}) {
            const std::string name = std::string(screen.Name) + (large ? ", 14 pt" : "");
            SCOPED_TRACE(name);
            const TSeamValueScope<QRect> area(Platform::SetAvailableScreenArea, screen.Area);
            TMainForm& form = Start();
            // Opened within the screen, before any window manager maximises it.
            EXPECT_TRUE(screen.Area.contains(form.geometry()))
                << form.geometry().width() << " x " << form.geometry().height();
            form.setWindowState(Qt::WindowNoState);
            form.show();
            const QSize frame = form.frameGeometry().size() - form.geometry().size();
            // A window manager keeping to the least size can bring it within the screen.
            EXPECT_LE(form.minimumWidth() + frame.width(), screen.Area.width());
            EXPECT_LE(form.minimumHeight() + frame.height(), screen.Area.height());

            struct Shown {
                const char* State;
                int Session;
                int Laps;
                QStringList Headers;
            };
            for (const Shown& shown :
                 {Shown{"no lap", six, 0, {}},
                  Shown{"six columns, five laps", six, 5, {"Time", "S1", "S2", "S3", "Spd1", "Spd2"}},
                  Shown{"twelve columns, five laps",
                        twelve,
                        5,
                        {"Time", "S1", "S2", "S3", "S4", "S5", "S6", "Spd1", "Spd2", "Spd3", "Spd4",
                         "Spd5"}}}) {
                SCOPED_TRACE(shown.State);
                for (const int lap : Displayed())
                    Tick(lap);
                const std::vector<int> laps = LapIds(shown.Session);
                for (int n = 0; n < shown.Laps; ++n)
                    Tick(laps[static_cast<std::size_t>(n)]);
                ASSERT_EQ(Displayed().size(), static_cast<std::size_t>(shown.Laps));
                EngineSeek(108.9);
                // Maximised, then as small as it goes, at the screen's corner.
                for (const bool least : {false, true}) {
                    SCOPED_TRACE(least ? "least" : "maximised");
                    form.resize(least ? QSize(1, 1) : screen.Area.size() - frame);
                    form.move(screen.Area.topLeft());
                    Settle();
                    EXPECT_TRUE(screen.Area.contains(form.frameGeometry()));
                    ExpectToolBarWhole();
                    if (shown.Laps > 0) {
                        EXPECT_EQ(ExpectLapTableWhole(), shown.Headers);
                    }
                }
            }
            // At the least size, the track tool panel opens whole in the window, every label and
            // choice of it whole.
            QTest::mouseClick(form.BtnTrackParameters, Qt::LeftButton);
            ASSERT_TRUE(form.PanelTrackTool->isVisible());
            EXPECT_TRUE(form.rect().contains(form.PanelTrackTool->geometry()));
            for (QWidget* control : form.PanelTrackTool->findChildren<QWidget*>()) {
                if (qobject_cast<QLabel*>(control) || qobject_cast<QComboBox*>(control) ||
                    qobject_cast<QRadioButton*>(control)) {
                    EXPECT_GE(control->width(), control->sizeHint().width())
                        << control->metaObject()->className();
                }
            }
            Shoot(form,
                  QStringLiteral("least_size_track_tool_%1%2.png")
                      .arg(QString::fromLatin1(screen.Name), large ? QStringLiteral("_14pt") : QString()));
            QTest::mouseClick(form.BtnTrackParameters, Qt::LeftButton);
            Shoot(form,
                  QStringLiteral("least_size_screen_%1%2.png")
                      .arg(QString::fromLatin1(screen.Name), large ? QStringLiteral("_14pt") : QString()));
            Form.reset();
        }
    }
}

// "Modify driver and track" opens with its top at the pointer: over a session near the bottom of a
// 1024 x 768 screen, its boxes and its Ok button were below the screen's edge. It opens whole on
// the screen, at the pointer where there is room.
TEST_F(LeastSize, ModifyDriverAndTrackOpensWholeOnTheScreenWhereverThePointerIs) {
    const int session = StoreSession("Kart", "Ann", At(1, 10, 0));
    const QRect area(0, 0, 1024, 768);
    const TSeamValueScope<QRect> screen(Platform::SetAvailableScreenArea, area);
    TMainForm& form = Shown();
    for (const int y : {100, 700, 767}) {
        SCOPED_TRACE(y);
        QCursor::setPos(300, y);
        Tree().setCurrentItem(Item(-session));
        TModalScript script;
        script.Then([&](QWidget* modal) {
            EXPECT_TRUE(area.contains(modal->frameGeometry()))
                << modal->frameGeometry().top() << " to " << modal->frameGeometry().bottom();
            if (y == 100) {
                EXPECT_EQ(modal->frameGeometry().top(), y);
            }
            modal->close();
        });
        form.MenuSessionInformationClick(nullptr);
    }
}

} // namespace

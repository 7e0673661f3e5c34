#pragma once

#include "core/List.h"
#include "core/NotifyEventObserver.h"
#include "core/Ptr.h"
#include "core/QuickFindList.h"
#include "data/DbSessions.h"
#include "platform/Timer.h"
#include "ui/MessageBoxes.h"
#include "ui/SessionTreePlace.h"

#include <QMainWindow>
#include <functional>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QRadioButton;
class QScrollArea;
class QSplitterHandle;
class QToolButton;
class TArcDial;
class TCanvas;
class THoldButton;
class TPaintPanel;
class TQtChart;
class TReplayPicture;
class TTrackBar;
struct TRectF;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TDialogCopyright;
class TSessionTreeDelegate;

// The main window: the session tree on the left, the replay area on the right, the menus,
// and the program's start-up and shut-down.
class TMainForm : public QMainWindow {
public:
    // Runs the whole start-up: splash, "data.db", the engine's observers, the tree, the wait
    // for the splash. A failure escapes to the caller.
    explicit TMainForm(QWidget* owner = nullptr);
    // Observers, display server, engine, data manager: in this order, so that the engine still
    // writes its settings into "data.db".
    ~TMainForm() override;

    // Start-up release, one second after the constructor.
    void TimerDeleteCopyrightTimer(QObject* sender);
    void MenuDocumentationClick(QObject* sender);
    void MenuTARVEXFrenchDocClick(QObject* sender);
    void MenuTARVEXEnglishDocClick(QObject* sender);
    void MenuAboutClick(QObject* sender);
    void MenuTrackwrightClick(QObject* sender);

    // Track filter and session tree.
    void FillTracksCombo();
    // With a place, the tree is given back the user's days, selection and rows under the pointer
    // as soon as it stands, before what failed meanwhile is told.
    void BuildSessionTree(bool expandFirst, const Ry::TQuickFindList<int>& expand,
                          const TSessionTreePlace* place = nullptr);
    Ry::TQuickFindList<int> GetExpandedSessions();
    void UncheckLaps(QTreeWidgetItem* item);
    bool SelectItemByTag(QTreeWidgetItem* item, int tag);
    void OnExpandButton(QTreeWidgetItem* item);
    void OnLapCheckBox(QObject* sender);
    void OnLapColorButton(QObject* sender);
    void BtnDownloadClick(QObject* sender);
    void CBTracksChange(QObject* sender);
    void TreeViewClick(QObject* sender);
    void TreeViewDblClick(QObject* sender);
    void TreeViewMouseDown(Qt::MouseButton button, const QPoint& screenPosition);
    void DeleteLapClick(QObject* sender);
    void MenuDisplayAllLapsClick(QObject* sender);
    void MenuSessionInformationClick(QObject* sender);
    void MenuDeleteSessionClick(QObject* sender);

    // Export and import of session files.
    void MenuSaveSessionClick(QObject* sender);
    void ImportSessionFromFileClick(QObject* sender);

    // The change watch of "data.db" saw another program's write (MainFollowFile.cpp): the
    // replay lets go of laps that are gone, and the tree and the track filter show what is
    // stored now, keeping the chosen track, the expanded days and sessions, the selection and
    // the ticks where they still exist.
    void OnDataFileChanged(QObject* sender);

    // The replay engine's four notifications, answered by the replay area.
    void OnEngineLapsChanged(QObject* sender);
    void OnEngineSettingsChanged(QObject* sender);
    void OnEngineFrameChanged(QObject* sender);
    void OnEnginePlayStateChanged(QObject* sender);

    // ---- The replay area: tool bar, panels, chart and track tool panel (MainReplay*.cpp) ----
    // Arranges the track map, the chart and the g-force panel after Track and Graph.
    void UpdateLayout(QObject* sender);
    void BtnTrackClick(QObject* sender);
    void BtnGraphClick(QObject* sender);
    void AlignClick(QObject* sender);
    void BtnRewindMouseDown(QObject* sender);
    void BtnRewindMouseUp(QObject* sender);
    void BtnRewindDblClick(QObject* sender);
    void BtnStartStopClick(QObject* sender);
    void TrackBarFrameChange(QObject* sender);
    void FollowClick(QObject* sender);
    void BtnTrackParametersClick(QObject* sender);
    void DistanceClick(QObject* sender);
    void PanelDataPaint(TCanvas& canvas, const TRectF& rect);
    void PanelLiveDataPaint(TCanvas& canvas, const TRectF& rect);
    void PanelPaintPaint(TCanvas& canvas, const TRectF& rect);
    void PanelGForcePaint(TCanvas& canvas, const TRectF& rect);
    void PanelDataMouseDown(QObject* sender);
    void PanelLiveDataMouseDown(float x);
    void PanelPaintMouseDown(float x, float y);
    void PanelPaintMouseMove(float x, float y);
    void PanelPaintMouseUp(QObject* sender);
    // Whether the wheel event was handled: only over the map.
    bool PanelPaintMouseWheel(int wheelDelta);
    void PanelPaintDblClick(QObject* sender);
    void ChartDblClick(QObject* sender);
    void ChartAfterDraw(TCanvas& canvas);
    void CBOrientationChange(QObject* sender);
    void ADRotationChange(QObject* sender);
    void ADRotationDblClick(QObject* sender);
    void TrackBarZoomChange(QObject* sender);
    void RBSpeedChange(QObject* sender);
    void TBRefreshRateChange(QObject* sender);
    void TimerTimer(QObject* sender);
    // The window's key handling, seen before any focused control; false passes the key on.
    bool KeyDown(int key);

    QWidget* PanelTool = nullptr;
    QToolButton* BtnTrack = nullptr;
    QToolButton* BtnGraph = nullptr;
    QToolButton* Align = nullptr;
    THoldButton* BtnRewind = nullptr;
    QToolButton* BtnStartStop = nullptr;
    TReplayPicture* ImagePause = nullptr;
    TReplayPicture* ImageStart = nullptr;
    TTrackBar* TrackBarFrame = nullptr;
    QLabel* Time = nullptr;
    QWidget* LayoutTrackOptions = nullptr;
    QToolButton* Follow = nullptr;
    QToolButton* BtnTrackParameters = nullptr;
    QToolButton* Distance = nullptr;
    QWidget* LayoutData = nullptr;
    TPaintPanel* PanelData = nullptr;
    TPaintPanel* PanelLiveData = nullptr;
    QWidget* LiveDataSeparator = nullptr;
    TPaintPanel* PanelPaint = nullptr;
    QSplitterHandle* BorderBottomSplitter = nullptr;
    QSplitter* LayoutGraph = nullptr;
    TQtChart* Chart = nullptr;
    // The chart's Tag: 1 = filled since the graph was shown.
    int ChartTag = 0;
    TPaintPanel* PanelGForce = nullptr;
    QSplitterHandle* BorderGraphSplitter = nullptr;

    QFrame* PanelTrackTool = nullptr;
    QComboBox* CBOrientation = nullptr;
    TArcDial* ADRotation = nullptr;
    TTrackBar* TrackBarZoom = nullptr;
    QRadioButton* RBSpeed0 = nullptr;
    QRadioButton* RBSpeed1 = nullptr;
    TTrackBar* TBRefreshRate = nullptr;

    // The 10 ms replay timer.
    TTimer Timer;

    bool DraggingMap() const { return FDraggingMap; }

    // Ticks or unticks a lap's check box; once the tree has bound its handler, the change runs
    // OnLapCheckBox as a click on the box would.
    void SetLapChecked(QTreeWidgetItem* item, bool checked);

    QMenu* MenuItem1 = nullptr;
    QAction* MenuDownload = nullptr;
    QAction* MenuSaveSession2 = nullptr;
    QAction* ImportSessionFromFile = nullptr;
    QMenu* MenuTools = nullptr;
    QAction* MenuTrackwright = nullptr;
    QMenu* Help = nullptr;
    QAction* MenuDocumentation = nullptr;
    QAction* MenuTARVEXFrenchDoc = nullptr;
    QAction* MenuTARVEXEnglishDoc = nullptr;
    QAction* MenuAbout = nullptr;

    QSplitter* BorderLeftSplitter = nullptr;
    QWidget* LayoutLeft = nullptr;
    QPushButton* BtnDownload = nullptr;
    QComboBox* CBTracks = nullptr;
    QTreeWidget* TreeView = nullptr;
    QPushButton* BtnTrackwright = nullptr;
    // The replay area: tool bar, panels and chart.
    QWidget* LayoutClient = nullptr;

    QMenu* PopupMenu = nullptr;
    QAction* MenuDisplayAllLaps = nullptr;
    QAction* MenuSessionInformation = nullptr;
    QAction* MenuSaveSession = nullptr;
    QAction* MenuDeleteSession = nullptr;
    QMenu* PopupMenuLap = nullptr;
    QAction* DeleteLap = nullptr;

    TTimer TimerDeleteCopyright;

    // The dialog held now: the splash, later the last About box.
    TDialogCopyright* HeldCopyright() const { return FSplash.Get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateMenus();
    void CreateControls();
    void CreatePopupMenus();
    void CreateReplayArea();
    void CreateToolBar(QWidget* parent);
    void CreatePanels();
    void CreateTrackTool();
    // Lays the replay area out now rather than when the event loop comes round.
    void SettleLayout();
    // The data row as it is laid out now: the live panel's width, its share of the row; the lap
    // table's columns, as wide as their texts need, scrolled sideways past the rest of the row;
    // its height, its laps' rows within its share of the replay area (past it the table scrolls)
    // and the horizontal scroll bar when it shows.
    void FitDataRow();
    QScrollArea* LapTableScroll() const;
    // The window's least size: every control of the replay area whole or within reach of a scroll
    // bar at it, whatever laps, columns and views the area shows, and the same whether it shows
    // any; within the screen the window is on.
    void FitLeastSize();
    // The start size, within the screen, in its middle.
    void FitStartSize();
    // Runs a change of many laps (all the laps of a session shown, a session's laps taken off)
    // with the answer to the engine's laps notification held until it ends: one layout of the
    // replay area and one chart fill for the whole change.
    void ChangeLapsAtOnce(const std::function<void()>& change);
    // The g-force panel out of the graph area.
    void HideGForce();
    // Clicks on the table, the live panel or the map put the track tool panel away.
    void HideTrackTool();
    // A handler run through the error box, for a connection.
    void Bind(QAction* action, void (TMainForm::*handler)(QObject*));
    // A handler of the user's, run through the error box; the settings it could not store are
    // told after it, once.
    void RunHandler(const std::function<void()>& handler);
    // The settings that the engine could not store since they were last told, in one box.
    void TellUnstoredSettings();
    // That data.db was replaced or removed under the program, once, after the action that met it.
    void TellDataFileNotice();
    // A failure of the running action in the error box, in one box with what happened to data.db
    // when the action met it replaced or removed.
    void TellError(const UnicodeString& text);
    // TellError of the exception's message; a store that data.db refused because it left its
    // path is told by what happened to the file.
    void TellFailure(const Exception& e);
    // What the action found gone from data.db: after the look that took another file at its
    // path, in one box with that news, the session or lap not in that file; else gone by another
    // program's hand.
    void TellGone(const UnicodeString& gone, const UnicodeString& notInIt, const UnicodeString& detail);
    // From the close on, no timer of the window runs and nothing is painted: a tick or a paint
    // would build the engine and open data.db again while the last message shows.
    void BeginClosing();
    // Rebuilds the tree as the user left it: its expanded sessions, each day open or closed, the
    // selected row and the rows under the pointer where they stand. The sessions listed in open
    // (downloaded, imported, all their laps shown) are expanded besides, with their days.
    void RebuildKeepingView(const Ry::TQuickFindList<int>& open = {});
    // Every lap row made so far ticked, with its colour button in its lap's colour, exactly when
    // the engine displays its lap: run at each change of the engine's laps, whatever made it.
    void ShowDisplayedLaps();
    // ---- Following "data.db" (MainFollowFile.cpp) ----
    void StartFollowingDataFile();
    void StopFollowingDataFile();
    // The filter and the tree built again from what is stored, keeping what the user chose.
    void RefreshSessionTree();
    // Looks at "data.db" now, before an action on a session or a lap the tree shows: what
    // another program changed is followed at once. Whether the session (the lap, of the
    // tree's session) is still stored; when not, says so, adding the detail, and false.
    bool SessionStillStored(int session, const UnicodeString& detail = {});
    bool LapStillStored(int session, int lap);
    // The session item's id of a lap item.
    static int SessionOfLap(const QTreeWidgetItem* lapItem);
    // Makes a session's lap rows, once, when it is first expanded.
    void FillLapRows(QTreeWidgetItem* item);
    // Selects the item and runs what a click on that element of it does.
    void ElementClicked(QTreeWidgetItem* item, int element);
    QTreeWidgetItem* SelectedItem() const;
    // The downloaded session ids of a run of the device dialog.
    Ry::TQuickFindList<int> RunDeviceDialog();
    // The TCP display server: created by the start-up release, deleted first at shut-down.
    static void StartDisplayServer();
    static void DeleteDisplayServer();

    Ry::TPtr<TDialogCopyright> FSplash;
    // The start-up release empties FSplash only while it holds the splash: an About box opened
    // in the first second is still in its modal loop.
    bool FSplashIsStartup = false;
    bool FDraggingMap = false;
    float FLastMouseX = 0;
    float FLastMouseY = 0;
    Ry::TList<Ry::TPtr<Ry::TNotifyEventObserver>> FEngineObservers;
    Ry::TPtr<Ry::TNotifyEventObserver> FDataFileObserver;
    // The session and lap tables as the tree was last built from them.
    Data::TDbSessions::TSeen FTreeSeen;
    // The track the tree was last built for; empty for all tracks.
    UnicodeString FTreeTrack;
    // Every day the tree has shown, open or closed as the user last left it.
    TSessionTreeDays FTreeDays;
    // Rows are being made: a write that fails meanwhile (a best time corrected) is rolled back
    // and told as a change of the file, which must not build the tree again under the rows;
    // it is followed from the event loop instead, at FFollowLater's tick.
    bool FBuildingTree = false;
    TTimer FFollowLater;
    TSessionTreeDelegate* FTreeDelegate = nullptr;
    QMetaObject::Connection FSaveSession2Binding;
    QSplitter* FPanelsSplitter = nullptr;
    // The least width of a lap table column in the panel's font.
    int FLeastLapColumn = 0;
    // The least size follows the window to another screen.
    bool FFollowingScreen = false;
    bool FSpeed0Bound = false;
    bool FClosing = false;
    // The replay tick's failures.
    Ui::TToldOnce FTickFailures;
    // Set while a build of the tree opens sessions: what filling their lap rows meets. Set by an
    // action before it builds the tree, it takes the build's failures too, to tell them with its own.
    Ui::TFirstFailure* FOpeningFailures = nullptr;
    bool FLapsAnswerHeld = false;
    bool FLapsChangedMeanwhile = false;
};

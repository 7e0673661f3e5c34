#pragma once

#include "core/List.h"
#include "core/NotifyEventObserver.h"
#include "core/Ptr.h"
#include "core/QuickFindList.h"
#include "platform/Timer.h"

#include <QMainWindow>

class QAction;
class QComboBox;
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
    void BuildSessionTree(bool expandFirst, const Ry::TQuickFindList<int>& expand);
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

    // The replay engine's four notifications, answered by the replay area.
    void OnEngineLapsChanged(QObject* sender);
    void OnEngineSettingsChanged(QObject* sender);
    void OnEngineFrameChanged(QObject* sender);
    void OnEnginePlayStateChanged(QObject* sender);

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

private:
    void CreateMenus();
    void CreateControls();
    void CreatePopupMenus();
    // A handler run through the error box, for a connection.
    void Bind(QAction* action, void (TMainForm::*handler)(QObject*));
    // Rebuilds the tree, its expanded sessions kept.
    void RebuildKeepingExpanded();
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
    TSessionTreeDelegate* FTreeDelegate = nullptr;
    QMetaObject::Connection FSaveSession2Binding;
};

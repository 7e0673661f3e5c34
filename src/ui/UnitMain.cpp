#include "ui/UnitMain.h"

#include "core/Debug.h"
#include "core/RyString.h"
#include "core/System.h"
#include "data/DbSessions.h"
#include "data/Manager.h"
#include "display/Displayserver.h"
#include "display/Engine.h"
#include "file/FileException.h"
#include "platform/MessagePump.h"
#include "platform/ScreenArea.h"
#include "platform/Shell.h"
#include "ui/DeviceIcons.h"
#include "ui/MessageBoxes.h"
#include "ui/SessionTreeDelegate.h"
#include "ui/SessionTreePlace.h"
#include "ui/UnitCopyright.h"
#include "ui/UnitDevice.h"
#include "ui/UnitSessionInformations.h"
#include "ui/Version.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

using Role = TSessionTreeDelegate::TRole;

namespace {

constexpr unsigned BestLapColour = 0xFF009900;
const QString UnstoredSettingsText = QStringLiteral("Some settings could not be stored in data.db:\n");
// The width of the tree's side of the window, unless its day headings need more.
constexpr int LeftWidth = 264;

UnicodeString DayHeading(const TTimeValue& day) {
    return day.FormatDate(QStringLiteral("dddd dd mmmm yyyy"));
}

Data::TDbSessions* Sessions() {
    return Data::TManager::Instance()->GetDbSessions();
}

Display::TEngine* Engine() {
    return Display::TEngine::Instance();
}

// The engine's displayed laps as the tree shows them: their ids, and their colours at the same
// positions.
struct TDisplayedLaps {
    Ry::TQuickFindList<int> Ids;
    Ry::TList<unsigned int> Colours;
};

TDisplayedLaps DisplayedLaps() {
    TDisplayedLaps displayed;
    const auto& laps = Engine()->GetLaps();
    for (int i = 1; i <= laps.Count(); ++i) {
        displayed.Ids.Add(laps.GetRef(i)->GetLapId());
        displayed.Colours.Add(laps.GetRef(i)->Colour);
    }
    return displayed;
}

// A lap row ticked, with its colour button in its lap's colour, exactly when the replay shows its
// lap. The item tells the view only of a value that changes.
void ShowAsDisplayed(QTreeWidgetItem* row, TDisplayedLaps& displayed) {
    const int shown = displayed.Ids.Find(TSessionTreeDelegate::Tag(row));
    row->setData(0, Role::CheckedRole, shown != 0);
    row->setData(0, Role::ColourShownRole, shown != 0);
    if (shown != 0)
        row->setData(0, Role::ColourRole, displayed.Colours.Get(shown));
}

} // namespace

TMainForm::TMainForm(QWidget* owner) : QMainWindow(owner) {
    // "data.db" is read while the form and the splash are built: with a table per session,
    // its schema alone takes as long as they do.
    Data::TManager::OpenAhead();
    // The form: controls, menus, pop-up menus.
    CreateControls();
    CreateReplayArea();
    CreateMenus();
    CreatePopupMenus();
    FitLeastSize();

    FSplash = {};
    FEngineObservers.Clear();
    QCoreApplication::setApplicationName(QStringLiteral("TARVEX"));
    setWindowTitle(QStringLiteral("TARVEX version ") + Ui::SoftwareVersion);
    FitStartSize();

    FSplash = Ry::TPtr<TDialogCopyright>(new TDialogCopyright(nullptr, 3000));
    FSplashIsStartup = true;
    FSplash->show();

    // A "data.db" that cannot be written still shows and replays its sessions: the user is
    // told once, here, rather than by every store that fails.
    if (const UnicodeString problem = Data::TManager::Instance()->WriteProblem(); !problem.isEmpty())
        Ui::ShowError(nullptr,
                      QStringLiteral("data.db cannot be written (%1): its sessions can be viewed and "
                                     "replayed, but nothing can be stored in it.")
                          .arg(problem));

    Display::TEngine* engine = Engine();
    const auto observe = [this](void (TMainForm::*handler)(QObject*), Ry::TObservable& observable) {
        FEngineObservers.Add(Ry::TPtr<Ry::TNotifyEventObserver>(new Ry::TNotifyEventObserver(
            [this, handler](QObject* sender) { (this->*handler)(sender); }, &observable)));
    };
    observe(&TMainForm::OnEngineLapsChanged, engine->GetLapsObservable());
    observe(&TMainForm::OnEngineSettingsChanged, engine->GetSettingsObservable());
    observe(&TMainForm::OnEngineFrameChanged, engine->GetFrameObservable());
    observe(&TMainForm::OnEnginePlayStateChanged, engine->GetPlayStateObservable());

    FillTracksCombo();
    BuildSessionTree(true, {});
    StartFollowingDataFile();

    // The splash's own timer hides it; the main window's timers run meanwhile.
    while (FSplash.Get() && FSplash->isVisible())
        Platform::WaitMessages();

    setWindowState(windowState() | Qt::WindowMaximized);
    TimerDeleteCopyright.SetInterval(1000);
    TimerDeleteCopyright.SetEnabled(true);
    MenuTrackwrightClick(nullptr);
}

TMainForm::~TMainForm() {
    BeginClosing();
    FEngineObservers.Clear();
    DeleteDisplayServer();
    // The engine writes its settings as it goes; what could not be written is told, and the
    // program ends as usual.
    const UnicodeString unstored = Display::TEngine::DeleteInstance();
    Data::TManager::DeleteInstance();
    DebugFinish();
    FSplash = {};
    if (!unstored.isEmpty())
        Ui::ShowError(nullptr, UnstoredSettingsText + unstored);
}

void TMainForm::FitStartSize() {
    QSize start(1280, 700);
    const QRect screen = Platform::AvailableScreenArea(this);
    if (!screen.isValid()) {
        resize(start);
        return;
    }
    start = start.boundedTo(screen.size());
    resize(start);
    move(screen.left() + (screen.width() - width()) / 2, screen.top() + (screen.height() - height()) / 2);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (FFollowingScreen || !windowHandle())
        return;
    FFollowingScreen = true;
    // Moved to another screen, the window keeps within that one; its frame is known from now on.
    connect(windowHandle(), &QWindow::screenChanged, this, [this] { FitLeastSize(); });
    FitLeastSize();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    BeginClosing();
    QMainWindow::closeEvent(event);
}

void TMainForm::BeginClosing() {
    FClosing = true;
    Timer.SetEnabled(false);
    TimerDeleteCopyright.SetEnabled(false);
    // The tree is no longer rebuilt from a file that may be failing under the close.
    StopFollowingDataFile();
    hide();
}

void TMainForm::RunHandler(const std::function<void()>& handler) {
    try {
        handler();
        TellDataFileNotice();
    } catch (const Exception& e) {
        TellFailure(e);
    } catch (const std::exception& e) {
        TellError(QString::fromLocal8Bit(e.what()));
    }
    TellUnstoredSettings();
}

void TMainForm::TellDataFileNotice() {
    if (FClosing)
        return;
    if (const UnicodeString notice = Data::TManager::Instance()->TakeDataFileNotice(); !notice.isEmpty())
        Ui::ShowError(this, notice);
}

void TMainForm::TellError(const UnicodeString& text) {
    const UnicodeString notice =
        FClosing ? UnicodeString() : Data::TManager::Instance()->TakeDataFileNotice();
    Ui::ShowError(this, notice.isEmpty() ? text : notice + QStringLiteral("\n\n") + text);
}

void TMainForm::TellFailure(const Exception& e) {
    const auto* moved = dynamic_cast<const RyFile::TFileMoved*>(&e);
    if (!moved || moved->Kind() != RyFile::TFileMoved::TKind::StoreRefused || FClosing) {
        TellError(e.Message());
        return;
    }
    // A write under way when data.db left its path: the news of the file says why, in words.
    const UnicodeString notice = Data::TManager::Instance()->TakeDataFileNotice();
    if (notice.isEmpty()) {
        Ui::ShowError(this, e.Message());
        return;
    }
    Ui::ShowError(this, notice + QStringLiteral(" What was being stored when that happened was not stored."));
}

void TMainForm::TellUnstoredSettings() {
    if (FClosing)
        return; // told with the close's own message
    const UnicodeString unstored = Engine()->TakeUnstoredSettings();
    if (!unstored.isEmpty())
        Ui::ShowError(this, UnstoredSettingsText + unstored);
}

void TMainForm::CreateControls() {
    setObjectName(QStringLiteral("MainForm"));
    BorderLeftSplitter = new QSplitter(Qt::Horizontal, this);
    BorderLeftSplitter->setObjectName(QStringLiteral("BorderLeftSplitter"));
    BorderLeftSplitter->setHandleWidth(4);
    BorderLeftSplitter->setChildrenCollapsible(false);
    setCentralWidget(BorderLeftSplitter);

    LayoutLeft = new QWidget(BorderLeftSplitter);
    LayoutLeft->setObjectName(QStringLiteral("LayoutLeft"));
    auto* left = new QVBoxLayout(LayoutLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    BtnDownload = new QPushButton(QStringLiteral("Download "), LayoutLeft);
    BtnDownload->setObjectName(QStringLiteral("BtnDownload"));
    BtnDownload->setIcon(DeviceIcons::Download());
    BtnDownload->setFocusPolicy(Qt::NoFocus);
    BtnDownload->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #888; border-top-right-radius: 8px; "
                       "border-bottom-right-radius: 8px; padding: 4px 8px; background: #F0F0F0; }"));
    CBTracks = new QComboBox(LayoutLeft);
    CBTracks->setObjectName(QStringLiteral("CBTracks"));
    CBTracks->setFocusPolicy(Qt::NoFocus);
    top->addWidget(BtnDownload);
    top->addWidget(CBTracks, 1);
    left->addLayout(top);

    TreeView = new QTreeWidget(LayoutLeft);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    // Our own expander buttons stand in the rows; the tree draws none and indents nothing.
    TreeView->setRootIsDecorated(false);
    TreeView->setIndentation(0);
    TreeView->setItemsExpandable(true);
    TreeView->setExpandsOnDoubleClick(false);
    TreeView->setAnimated(false);
    // Scrolled by pixels: a rebuild can then put the rows under the pointer back exactly where
    // they stood, whatever the heights of the rows above them.
    TreeView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    TreeView->setFocusPolicy(Qt::NoFocus);
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView->setContextMenuPolicy(Qt::NoContextMenu);
    FTreeDelegate = new TSessionTreeDelegate(TreeView);
    TreeView->setItemDelegate(FTreeDelegate);
    TreeView->viewport()->installEventFilter(this);
    left->addWidget(TreeView, 1);
    // Every weekday beside every month, with two-digit days (seven days in a row hold each
    // weekday once): the tree's side is as wide as the longest of them needs in the user's
    // language, "Wednesday 25 September 2024" or "dimanche 27 octobre 2024", beside a scroll bar.
    // The session and lap rows, the download button and the filter, in a large font, need more.
    int widestRow = FTreeDelegate->LeastRowWidth();
    for (int month = 1; month <= 12; ++month)
        for (int day = 22; day <= 28; ++day)
            widestRow = std::max(
                widestRow, FTreeDelegate->DayRowWidth(DayHeading(TTimeValue::FromDate(2000, month, day))));
    LayoutLeft->setFixedWidth(
        std::max({LeftWidth,
                  widestRow + 2 * TreeView->frameWidth() +
                      TreeView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, TreeView),
                  BtnDownload->sizeHint().width() + CBTracks->minimumSizeHint().width()}));

    BtnTrackwright = new QPushButton(QStringLiteral("Trackwright"), LayoutLeft);
    BtnTrackwright->setObjectName(QStringLiteral("BtnTrackwright"));
    BtnTrackwright->setFocusPolicy(Qt::NoFocus);
    BtnTrackwright->hide();
    left->addWidget(BtnTrackwright);

    LayoutClient = new QWidget(BorderLeftSplitter);
    LayoutClient->setObjectName(QStringLiteral("LayoutClient"));
    LayoutClient->hide();
    BorderLeftSplitter->setStretchFactor(1, 1);

    connect(BtnDownload, &QPushButton::clicked, this,
            [this] { RunHandler([this] { BtnDownloadClick(BtnDownload); }); });
    connect(BtnTrackwright, &QPushButton::clicked, this,
            Ui::Guarded(this, [this] { MenuTrackwrightClick(BtnTrackwright); }));
    connect(CBTracks, &QComboBox::currentIndexChanged, this,
            [this] { RunHandler([this] { CBTracksChange(CBTracks); }); });
    connect(TreeView, &QTreeWidget::itemClicked, this,
            Ui::Guarded(this, [this] { TreeViewClick(TreeView); }));
    connect(TreeView, &QTreeWidget::itemDoubleClicked, this,
            [this] { RunHandler([this] { TreeViewDblClick(TreeView); }); });
    connect(TreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (FOpeningFailures)
            FOpeningFailures->Run([&] { FillLapRows(item); });
        else
            Ui::RunHandler(this, [&] { FillLapRows(item); });
    });

    TimerDeleteCopyright.SetEnabled(false);
    TimerDeleteCopyright.SetOnTimer(
        [this](QObject* sender) { Ui::RunHandler(this, [&] { TimerDeleteCopyrightTimer(sender); }); });
}

void TMainForm::Bind(QAction* action, void (TMainForm::*handler)(QObject*)) {
    connect(action, &QAction::triggered, this,
            [this, action, handler] { RunHandler([this, action, handler] { (this->*handler)(action); }); });
}

void TMainForm::CreateMenus() {
    MenuItem1 = menuBar()->addMenu(QStringLiteral("Files"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuDownload = MenuItem1->addAction(QStringLiteral("Download sessions from TARVEX"));
    MenuSaveSession2 = MenuItem1->addAction(QStringLiteral("Export selected session to a file (.tvx)"));
    ImportSessionFromFile = MenuItem1->addAction(QStringLiteral("Import a session file (.tvx)"));
    // Nothing enables it: export is reached through the session's pop-up menu.
    MenuItem1->setEnabled(false);
    MenuItem1->menuAction()->setEnabled(false);
    Bind(MenuDownload, &TMainForm::BtnDownloadClick);
    Bind(ImportSessionFromFile, &TMainForm::ImportSessionFromFileClick);

    MenuTools = menuBar()->addMenu(QStringLiteral("Tools"));
    MenuTools->setObjectName(QStringLiteral("MenuTools"));
    MenuTrackwright = MenuTools->addAction(QStringLiteral("Trackwright"));
    MenuTools->menuAction()->setVisible(false);
    Bind(MenuTrackwright, &TMainForm::MenuTrackwrightClick);

    Help = menuBar()->addMenu(QStringLiteral("Help"));
    Help->setObjectName(QStringLiteral("Help"));
    MenuDocumentation = Help->addAction(QStringLiteral("Software Documentation (FR)"));
    Help->addSeparator();
    MenuTARVEXFrenchDoc = Help->addAction(QStringLiteral("TARVEX Manual (FR)"));
    MenuTARVEXEnglishDoc = Help->addAction(QStringLiteral("TARVEX Manual (EN)"));
    Help->addSeparator();
    MenuAbout = Help->addAction(QStringLiteral("About..."));
    Bind(MenuDocumentation, &TMainForm::MenuDocumentationClick);
    Bind(MenuTARVEXFrenchDoc, &TMainForm::MenuTARVEXFrenchDocClick);
    Bind(MenuTARVEXEnglishDoc, &TMainForm::MenuTARVEXEnglishDocClick);
    Bind(MenuAbout, &TMainForm::MenuAboutClick);
}

void TMainForm::CreatePopupMenus() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    MenuDisplayAllLaps = PopupMenu->addAction(QStringLiteral("Display all laps"));
    PopupMenu->addSeparator();
    MenuSessionInformation = PopupMenu->addAction(QStringLiteral("Modify driver and track"));
    MenuSaveSession = PopupMenu->addAction(QStringLiteral("Export session to a file (.tvx)"));
    MenuDeleteSession = PopupMenu->addAction(QStringLiteral("Delete session"));
    Bind(MenuDisplayAllLaps, &TMainForm::MenuDisplayAllLapsClick);
    Bind(MenuSessionInformation, &TMainForm::MenuSessionInformationClick);
    Bind(MenuSaveSession, &TMainForm::MenuSaveSessionClick);
    Bind(MenuDeleteSession, &TMainForm::MenuDeleteSessionClick);

    PopupMenuLap = new QMenu(this);
    PopupMenuLap->setObjectName(QStringLiteral("PopupMenuLap"));
    DeleteLap = PopupMenuLap->addAction(QStringLiteral("Delete Lap"));
    Bind(DeleteLap, &TMainForm::DeleteLapClick);

    // After the entry chosen, if one was: it tells what waits together with what it meets.
    for (QMenu* menu : {PopupMenu, PopupMenuLap})
        connect(menu, &QMenu::aboutToHide, this, [this] {
            QTimer::singleShot(0, this, [this] {
                TellDataFileNotice();
                TellUnstoredSettings();
            });
        });
}

// ---- Start-up release, Help and Tools ----

void TMainForm::TimerDeleteCopyrightTimer(QObject*) {
    TimerDeleteCopyright.SetEnabled(false);
    if (FSplashIsStartup) {
        FSplash = {};
        FSplashIsStartup = false;
    }
    StartDisplayServer();
}

void TMainForm::MenuDocumentationClick(QObject*) {
    Platform::ShellOpenDocument(RySystem::GetStartupDirectory() + QStringLiteral("Manual_FR.pdf"));
}

void TMainForm::MenuTARVEXFrenchDocClick(QObject*) {
    Platform::ShellOpenDocument(RySystem::GetStartupDirectory() + QStringLiteral("TARVEX_FR.pdf"));
}

void TMainForm::MenuTARVEXEnglishDocClick(QObject*) {
    Platform::ShellOpenDocument(RySystem::GetStartupDirectory() + QStringLiteral("TARVEX_EN.pdf"));
}

void TMainForm::MenuAboutClick(QObject*) {
    FSplash = Ry::TPtr<TDialogCopyright>(new TDialogCopyright(nullptr, 7000));
    FSplashIsStartup = false;
    // The box may be replaced while it shows (never by this window: it is modal); hold it.
    const Ry::TPtr<TDialogCopyright> about = FSplash;
    about->exec();
}

void TMainForm::MenuTrackwrightClick(QObject*) {
    const UnicodeString separator = QDir::separator();
    const UnicodeString folder =
        RyString::ReplaceAll(RySystem::GetStartupDirectory(), QStringLiteral("TARVEX") + separator, {}) +
        QStringLiteral("Trackwright") + separator;
    if (MenuTools->menuAction()->isVisible()) {
        // Its arguments go to the program as they are, never through a shell.
        Platform::ShellStartProgram(folder + QStringLiteral("Trackwright"),
                                    {QStringLiteral("TARVEX_") + Ui::SoftwareVersion}, folder);
        return;
    }
    const bool exists = RySystem::DirExists(folder);
    MenuTools->menuAction()->setVisible(exists);
    BtnTrackwright->setVisible(exists);
}

// The replay engine's notifications are answered by the replay area (MainReplay.cpp).

// ---- Track filter and session tree ----

void TMainForm::FillTracksCombo() {
    Ry::TSortedList<UnicodeString> tracks;
    Sessions()->DistinctValues(Data::TDbSessions::fTrack, tracks);
    const QSignalBlocker detached(CBTracks);
    CBTracks->clear();
    CBTracks->addItem(QStringLiteral("All tracks"));
    for (int i = 1; i <= tracks.Count(); ++i)
        CBTracks->addItem(tracks.GetRef(i));
    CBTracks->setCurrentIndex(0);
}

void TMainForm::CBTracksChange(QObject*) {
    // The sessions of the track as stored now, not as the last look found them. A look that
    // fails changes nothing: the filter goes back to the track the tree shows, the replay keeps
    // its laps, and the failure is told.
    try {
        Sessions()->LookAtFile();
    } catch (...) {
        const QSignalBlocker detached(CBTracks);
        CBTracks->setCurrentIndex(
            FTreeTrack.isEmpty()
                ? 0
                : std::max(0, CBTracks->findText(FTreeTrack, Qt::MatchExactly | Qt::MatchCaseSensitive)));
        throw;
    }
    Engine()->ClearLaps();
    // The track's sessions closed, its days as the user left them; days never shown stand open.
    const TSessionTreePlace place(TreeView, FTreeDays);
    BuildSessionTree(false, {}, &place);
}

void TMainForm::BuildSessionTree(bool expandFirst, const Ry::TQuickFindList<int>& expand,
                                 const TSessionTreePlace* place) {
    Ry::TQuickFindList<int> toExpand = expand;
    UnicodeString filter;
    if (CBTracks->currentIndex() > 0)
        filter = CBTracks->currentText();

    const QScopedValueRollback building(FBuildingTree, true);
    Data::TDbSessions* sessions = Sessions();
    const Data::TDbSessions::TSeen seen = sessions->Seen();
    // Newest first by their start, whatever order the key list comes in: when the file cannot
    // be read, the list keeps the order it last read, with the sessions stored since at its end.
    // Read before the tree is cleared: a read that fails leaves the tree as it was.
    std::vector<std::pair<int, Data::TSession>> listed;
    {
        const Ry::TQuickFindList<int> ids = sessions->CidxList();
        listed.reserve(ids.Count());
        for (int s = 1; s <= ids.Count(); ++s) {
            Data::TSession session;
            sessions->LoadSession(ids.GetRef(s), session);
            if (filter.isEmpty() || session.Track == filter)
                listed.emplace_back(ids.GetRef(s), std::move(session));
        }
    }
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
        return a.second.DateTime.Value() > b.second.DateTime.Value();
    });
    FTreeSeen = seen;
    FTreeTrack = filter;
    TreeView->setUpdatesEnabled(false);
    TreeView->clear();
    QTreeWidgetItem* header = nullptr;
    std::int64_t headerDay = 0;
    bool firstHeader = true;
    bool sessionExpanded = false;
    QList<QTreeWidgetItem*> toOpen;
    // Built apart from the tree and handed over at once: an item already in the tree would tell
    // the view of every value set on it.
    QList<QTreeWidgetItem*> days;
    for (const auto& [id, session] : listed) {
        const std::int64_t day = session.DateTime.Days();
        if (!header || day != headerDay) {
            header = new QTreeWidgetItem;
            days << header;
            header->setText(0, DayHeading(session.DateTime));
            header->setData(0, Role::TagRole, 0);
            headerDay = day;
            if ((firstHeader && expandFirst) || !filter.isEmpty())
                toOpen << header;
            firstHeader = false;
        }
        auto* item = new QTreeWidgetItem(header);
        if (expandFirst && !sessionExpanded) {
            toOpen << item;
            sessionExpanded = true;
        }
        const UnicodeString hour = session.DateTime.FormatTime(QStringLiteral("H:M"));
        if (toExpand.Find(id) != 0 && (!place || place->SameSession(id, header->text(0), hour)))
            toOpen << header << item;

        // Lap rows are made on first expansion: a thousand sessions hold some thousands of laps
        // that nobody looks at while the program starts. Until then the session says it has
        // children, so that it can be expanded.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        item->setData(0, Role::HourRole, hour);
        item->setData(0, Role::DriverRole, session.Driver);
        item->setData(0, Role::TrackRole, session.Track);
        item->setData(0, Role::TagRole, -id);
    }
    TreeView->addTopLevelItems(days);
    // Opening a session fills its lap rows from the file: one that fails (replaced by another
    // program, locked) fails every session opened here, and is told once, not once a session;
    // within an action that meets the file besides (an import), once for the whole action.
    Ui::TFirstFailure failures;
    {
        const QScopedValueRollback opening(FOpeningFailures, FOpeningFailures ? FOpeningFailures : &failures);
        for (QTreeWidgetItem* item : toOpen)
            item->setExpanded(true);
    }
    if (place)
        place->Restore();
    TreeView->setUpdatesEnabled(true);
    failures.Tell(this);
}

void TMainForm::FillLapRows(QTreeWidgetItem* item) {
    if (!item || item->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator)
        return;
    const QScopedValueRollback building(FBuildingTree, true);
    const int id = -TSessionTreeDelegate::Tag(item);
    TDisplayedLaps displayed = DisplayedLaps();

    Data::TDbSessions* sessions = Sessions();
    Ry::TList<Data::TLap> sessionLaps;
    Data::TLapClosing closing;
    Data::TSession session;
    try {
        sessions->LoadLaps(id, sessionLaps, &closing);
        // Read after the laps: loading them corrects a stale best time.
        sessions->LoadSession(id, session);
    } catch (...) {
        // Laps that cannot be read are not shown as none: the session closes again, still
        // saying it has laps, and the next opening reads them again.
        item->setExpanded(false);
        throw;
    }
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(sessionLaps.Count());
    for (int j = 1; j <= sessionLaps.Count(); ++j) {
        const Data::TLap& lap = sessionLaps.GetRef(j);
        auto* lapItem = new QTreeWidgetItem;
        rows << lapItem;
        lapItem->setData(0, Role::TagRole, lap.Id);
        const bool finished = closing.IsFinished(lap);
        lapItem->setData(0, Role::UnfinishedRole, !finished);
        lapItem->setText(0, QStringLiteral("%1 - %2")
                                .arg(j, 2, 10, QLatin1Char('0'))
                                .arg(finished ? lap.Time.FormatTime(QStringLiteral("h:m:S.xx"))
                                              : QString::fromLatin1(TSessionTreeDelegate::UnfinishedText)));
        lapItem->setData(0, Role::ColourRole, 0xFF000000u);
        ShowAsDisplayed(lapItem, displayed);
        if (finished && lap.Time == session.BestTime)
            lapItem->setForeground(0, QColor::fromRgba(BestLapColour));
    }
    item->addChildren(rows);
}

Ry::TQuickFindList<int> TMainForm::GetExpandedSessions() {
    Ry::TQuickFindList<int> expanded;
    for (int d = 0; d < TreeView->topLevelItemCount(); ++d) {
        QTreeWidgetItem* day = TreeView->topLevelItem(d);
        for (int s = 0; s < day->childCount(); ++s)
            if (day->child(s)->isExpanded())
                expanded.Add(-TSessionTreeDelegate::Tag(day->child(s)));
    }
    return expanded;
}

void TMainForm::RebuildKeepingView(const Ry::TQuickFindList<int>& open) {
    const TSessionTreePlace place(TreeView, FTreeDays, open);
    Ry::TQuickFindList<int> expand = GetExpandedSessions();
    for (int i = 1; i <= open.Count(); ++i)
        expand.Add(open.GetRef(i));
    BuildSessionTree(false, expand, &place);
}

void TMainForm::ShowDisplayedLaps() {
    // Rows not made yet are made from the engine's laps when their session is first opened.
    TDisplayedLaps displayed = DisplayedLaps();
    for (int d = 0; d < TreeView->topLevelItemCount(); ++d) {
        const QTreeWidgetItem* day = TreeView->topLevelItem(d);
        for (int s = 0; s < day->childCount(); ++s) {
            const QTreeWidgetItem* session = day->child(s);
            for (int l = 0; l < session->childCount(); ++l)
                ShowAsDisplayed(session->child(l), displayed);
        }
    }
}

QTreeWidgetItem* TMainForm::SelectedItem() const {
    const QList<QTreeWidgetItem*> selected = TreeView->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TMainForm::SetLapChecked(QTreeWidgetItem* item, bool checked) {
    if (item->data(0, Role::CheckedRole).toBool() == checked)
        return;
    item->setData(0, Role::CheckedRole, checked);
    try {
        OnLapCheckBox(TreeView);
    } catch (...) {
        // A tick the file refused (it could not be looked at) changed no lap of the replay: the
        // rows show the replay's laps again.
        ShowDisplayedLaps();
        throw;
    }
}

void TMainForm::UncheckLaps(QTreeWidgetItem* item) {
    if (TSessionTreeDelegate::Tag(item) < 0 &&
        item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator) {
        // A session not opened since the tree was last built has no rows to untick, yet laps of
        // it ticked before may still be displayed: they go as its ticked rows would.
        const int session = -TSessionTreeDelegate::Tag(item);
        Ry::TList<int> shown;
        const auto& laps = Engine()->GetLaps();
        for (int i = 1; i <= laps.Count(); ++i)
            if (laps.GetRef(i)->GetLap().Session == session)
                shown.Add(laps.GetRef(i)->GetLapId());
        for (int i = 1; i <= shown.Count(); ++i)
            Engine()->RemoveLap(shown.GetRef(i));
        return;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        const int tag = TSessionTreeDelegate::Tag(child);
        if (tag <= 0) {
            UncheckLaps(child);
            continue;
        }
        if (!child->data(0, Role::CheckedRole).toBool())
            continue;
        SetLapChecked(child, false);
        child->setData(0, Role::ColourShownRole, false);
        Engine()->RemoveLap(tag);
    }
}

bool TMainForm::SelectItemByTag(QTreeWidgetItem* item, int tag) {
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (TSessionTreeDelegate::Tag(child) == tag) {
            TreeView->setCurrentItem(child);
            return true;
        }
        if (SelectItemByTag(child, tag))
            return true;
    }
    return false;
}

void TMainForm::OnExpandButton(QTreeWidgetItem* item) {
    TreeView->setCurrentItem(item);
    const bool wasExpanded = item->isExpanded();
    TreeViewDblClick(TreeView);
    // Closed by the user, not by an opening whose laps could not be read.
    if (wasExpanded && !item->isExpanded())
        ChangeLapsAtOnce([&] { UncheckLaps(item); });
}

void TMainForm::OnLapCheckBox(QObject*) {
    QTreeWidgetItem* item = SelectedItem();
    const int lapId = TSessionTreeDelegate::Tag(item);
    if (lapId <= 0)
        return;
    // The session the tree shows the lap under: the lap's row may be gone since the tree was
    // built, or its key now another session's.
    const int sessionId = SessionOfLap(item);
    const bool ticked = item->data(0, Role::CheckedRole).toBool();
    if (ticked) {
        const bool stored = LapStillStored(sessionId, lapId);
        // The look may have built the tree again, the lap's row (still selected) with it.
        item = SelectedItem();
        if (TSessionTreeDelegate::Tag(item) != lapId)
            return;
        item->setData(0, Role::CheckedRole, stored);
        if (!stored) {
            item->setData(0, Role::ColourShownRole, false);
            return;
        }
    }
    Data::TDbSessions* sessions = Sessions();
    const UnicodeString track = sessions->GetValue(sessionId, Data::TDbSessions::fTrack);
    Display::TEngine* engine = Engine();
    const UnicodeString section = engine->GetSectionName();
    const bool otherTrack = track != section && !section.isEmpty();

    if (ticked && otherTrack)
        engine->ClearLaps();
    // A tick while all laps of a session show ends that mode: the engine clears its laps before
    // it adds this one, and every row follows the engine's laps as they change.
    if (ticked) {
        if (!engine->AddLap(lapId, false))
            SetLapChecked(item, false);
    } else {
        engine->RemoveLap(lapId);
    }
    // Also when the engine changed nothing and told nothing: the row shows the lap as it is.
    ShowDisplayedLaps();
    // The laps of the old track lose their ticks; the days, the lap selected and the rows
    // under the pointer stay where they are.
    if (ticked && otherTrack)
        RebuildKeepingView();
}

void TMainForm::OnLapColorButton(QObject*) {
    QTreeWidgetItem* item = SelectedItem();
    const int lapId = TSessionTreeDelegate::Tag(item);
    if (lapId <= 0 || !item->data(0, Role::ColourShownRole).toBool())
        return;
    // The row takes the new colour with the engine's laps notification.
    Engine()->CycleLapColour(lapId);
}

void TMainForm::ElementClicked(QTreeWidgetItem* item, int element) {
    TreeView->setCurrentItem(item);
    TreeViewClick(TreeView);
    switch (element) {
    case TSessionTreeDelegate::eExpand:
        OnExpandButton(item);
        break;
    case TSessionTreeDelegate::eCheckBox:
        SetLapChecked(item, !item->data(0, Role::CheckedRole).toBool());
        break;
    case TSessionTreeDelegate::eColorButton:
        OnLapColorButton(TreeView);
        break;
    default:
        break;
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != TreeView->viewport())
        return QMainWindow::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return QMainWindow::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint point = mouse->position().toPoint();
    QTreeWidgetItem* item = TreeView->itemAt(point);
    if (mouse->button() == Qt::RightButton) {
        if (item)
            TreeView->setCurrentItem(item);
        // A message box now would close the menu the user asked for: what waits to be told comes
        // once the menu is gone.
        Ui::RunHandler(this,
                       [&] { TreeViewMouseDown(Qt::RightButton, TreeView->viewport()->mapToGlobal(point)); });
        return true;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    // A press on a row's own button acts on that row, not on the row selected before; a
    // second press of a double click is one more press on the button.
    const TSessionTreeDelegate::TElement element = FTreeDelegate->ElementAt(item, point);
    if (element == TSessionTreeDelegate::eNone) {
        if (type != QEvent::MouseButtonDblClick || !item)
            return false;
        RunHandler([&] {
            TreeView->setCurrentItem(item);
            TreeViewDblClick(TreeView);
        });
        TreeView->viewport()->update();
        return true;
    }
    RunHandler([&] { ElementClicked(item, element); });
    TreeView->viewport()->update();
    return true;
}

void TMainForm::TreeViewClick(QObject*) {
    QTreeWidgetItem* item = SelectedItem();
    if (!item)
        return;
    disconnect(FSaveSession2Binding);
    if (TSessionTreeDelegate::Tag(item) < 0)
        FSaveSession2Binding = connect(MenuSaveSession2, &QAction::triggered, this,
                                       Ui::Guarded(this, [this] { MenuSaveSessionClick(MenuSaveSession2); }));
}

void TMainForm::TreeViewDblClick(QObject*) {
    QTreeWidgetItem* item = SelectedItem();
    if (!item)
        return;
    if (TSessionTreeDelegate::Tag(item) <= 0)
        item->setExpanded(!item->isExpanded());
    else
        SetLapChecked(item, !item->data(0, Role::CheckedRole).toBool());
}

void TMainForm::TreeViewMouseDown(Qt::MouseButton button, const QPoint& screenPosition) {
    if (button != Qt::RightButton)
        return;
    QTreeWidgetItem* item = SelectedItem();
    if (!item)
        return;
    const int tag = TSessionTreeDelegate::Tag(item);
    if (tag > 0)
        PopupMenuLap->popup(screenPosition);
    else if (tag < 0)
        PopupMenu->popup(screenPosition);
}

void TMainForm::DeleteLapClick(QObject*) {
    QTreeWidgetItem* item = SelectedItem();
    const int lapId = TSessionTreeDelegate::Tag(item);
    if (lapId <= 0 || !LapStillStored(SessionOfLap(item), lapId))
        return;
    Engine()->RemoveLap(lapId);
    Ry::TList<int> doomed;
    doomed.Add(lapId);
    Sessions()->Laps()->Delete(doomed, true);
    RebuildKeepingView();
}

void TMainForm::MenuDisplayAllLapsClick(QObject*) {
    const int tag = TSessionTreeDelegate::Tag(SelectedItem());
    if (tag >= 0)
        return;
    const int sessionId = -tag;
    if (!SessionStillStored(sessionId))
        return;
    Ry::TList<Data::TLap> laps;
    Sessions()->LoadLaps(sessionId, laps);
    Display::TEngine* engine = Engine();
    engine->ClearLaps();
    // Rows past what the engine shows stay unticked.
    ChangeLapsAtOnce([&] {
        for (int i = 1; i <= laps.Count(); ++i)
            engine->AddLap(laps.GetRef(i).Id, true);
    });
    Ry::TQuickFindList<int> shown;
    shown.Add(sessionId);
    RebuildKeepingView(shown);
}

void TMainForm::MenuSessionInformationClick(QObject*) {
    const int tag = TSessionTreeDelegate::Tag(SelectedItem());
    if (tag >= 0)
        return;
    const int sessionId = -tag;
    Data::TSession session;
    try {
        // The dialog shows the driver and track as stored now.
        if (!SessionStillStored(sessionId))
            return;
        Sessions()->LoadSession(sessionId, session);
    } catch (const Exception& e) {
        TellFailure(e);
        return;
    }
    Ry::TPtr<TDialogSessionInformations> dialog(new TDialogSessionInformations(nullptr));
    // Its top at the pointer, yet whole on the screen: a session near the screen's bottom edge
    // would leave its boxes and its button below it. Its frame is taken as this window's.
    int top = static_cast<int>(QCursor::pos().y());
    if (const QRect screen = Platform::AvailableScreenArea(this); screen.isValid()) {
        const int frame = frameGeometry().height() - geometry().height();
        top =
            std::max(screen.top(), std::min(top, screen.top() + screen.height() - dialog->height() - frame));
    }
    dialog->move(dialog->x(), top);
    dialog->setWindowTitle(MenuSessionInformation->text());
    dialog->EditDriver->setText(session.Driver);
    dialog->EditTrack->setText(session.Track);
    dialog->exec();

    RyFile::TDbValueMap changes;
    if (dialog->EditDriver->text() != session.Driver)
        changes[Data::TDbSessions::fDriver] = dialog->EditDriver->text();
    if (dialog->EditTrack->text() != session.Track)
        changes[Data::TDbSessions::fTrack] = dialog->EditTrack->text();
    if (changes.empty())
        return;
    // Another program may have deleted the session while the dialog stood open.
    if (!SessionStillStored(sessionId, QStringLiteral("The driver and track were not stored.")))
        return;
    Sessions()->Update(sessionId, changes);
    // The replay's copy of the session, which the display server serves, takes the new names.
    Engine()->FollowStore(*Sessions());
    RebuildKeepingView();
}

void TMainForm::MenuDeleteSessionClick(QObject*) {
    const int tag = TSessionTreeDelegate::Tag(SelectedItem());
    if (tag >= 0)
        return;
    if (!SessionStillStored(-tag) || !Ui::AskYesNo(this, QStringLiteral("Delete the selected session ?")) ||
        !SessionStillStored(-tag))
        return;
    Engine()->ClearLaps();
    try {
        Sessions()->DeleteSession(-tag);
    } catch (const Exception&) {
        // A table that could not be dropped is told after the row went: the tree shows it gone.
        RebuildKeepingView();
        throw;
    }
    RebuildKeepingView();
}

void TMainForm::BtnDownloadClick(QObject*) {
    Engine()->ClearLaps();
    // Before the dialog, which the settings' failure does not keep from opening.
    TellUnstoredSettings();
    const Ry::TQuickFindList<int> downloaded = RunDeviceDialog();
    FillTracksCombo();
    // The tree as the user left it, the downloaded sessions and their days open besides.
    RebuildKeepingView(downloaded);
}

void TMainForm::StartDisplayServer() {
    Display::TDisplayServer::Instance();
}

void TMainForm::DeleteDisplayServer() {
    Display::TDisplayServer::DeleteInstance();
}

Ry::TQuickFindList<int> TMainForm::RunDeviceDialog() {
    Ry::TPtr<TDialogDevice> dialog(new TDialogDevice(nullptr));
    dialog->setWindowTitle(QStringLiteral("Download"));
    dialog->setFixedHeight(height() * 80 / 100);
    dialog->exec();
    return dialog->FDownloadedIds;
}

#include "ui/UnitDevice.h"

#include "data/DbSessions.h"
#include "data/Manager.h"
#include "device/FlashRing.h"
#include "file/Db.h"
#include "file/Parameters.h"
#include "platform/MessagePump.h"
#include "ui/DeviceIcons.h"
#include "ui/DeviceKeys.h"
#include "ui/SessionItem.h"
#include "ui/StateCircle.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int PanelPCHeight = 32;
constexpr int TextErrorHeight = 48;
constexpr int AnimationDuration = 100;
constexpr int ErrorDelay = 200;
// More new sessions than this after a login are left for the user to choose.
constexpr int MaxAutomaticDownloads = 5;
constexpr int EnterKey = 13;
const QString UnstoredDeviceSettingsText = QStringLiteral("Some settings could not be stored in data.db: ");
const QString UnreadDeviceSettingsText = QStringLiteral("Some settings could not be read from data.db: ");

RyFile::TParameters& DeviceSettings() {
    return *Data::TManager::Instance()->GetParameters(QStringLiteral("DEVICES"));
}

void SetItemFont(QListWidgetItem* item, bool bold, bool italic) {
    QFont font = item->font();
    font.setBold(bold);
    font.setItalic(italic);
    item->setFont(font);
}

// A message apart from the statement that met the failure, which the data layer's messages end
// with after " / ": every download of a login that a failing data.db refuses meets the same
// failure in a statement of its own.
UnicodeString FailureTextOf(const UnicodeString& message) {
    return message.section(QStringLiteral(" / "), 0, 0);
}

bool Contains(const Ry::TList<UnicodeString>& list, const UnicodeString& text) {
    for (int i = 1; i <= list.Count(); ++i)
        if (list.GetRef(i) == text)
            return true;
    return false;
}

int PanelHeight(const QWidget* panel) {
    return panel->maximumHeight();
}

// The latest session date a login leaves for the logger: the start of the newest session listed,
// but short of the oldest new one that the login was to download by itself and did not store
// (its download failed, or the link went first), so that the next login downloads it by itself.
// The sessions passed are stored, older than the date the login began with, or left to the user.
TTimeValue CoveredDate(TTimeValue begun, const std::vector<TTimeValue>& listed,
                       const std::vector<TTimeValue>& unstored) {
    TTimeValue latest = begun;
    const auto oldestUnstored = std::min_element(unstored.begin(), unstored.end());
    for (TTimeValue start : listed)
        if (oldestUnstored == unstored.end() || start < *oldestUnstored)
            latest = MaxTime(latest, start);
    return latest;
}

TSessionItem* SessionItemOf(QTreeWidget* tree, QTreeWidgetItem* item) {
    return dynamic_cast<TSessionItem*>(tree->itemWidget(item, 0));
}

void SetTag(QTreeWidgetItem* item, int tag) {
    item->setData(0, Qt::UserRole, tag);
}

// Marks the item of a session a newer one wrote over.
constexpr int WrittenOverRole = Qt::UserRole + 1;
// The start of a session line's session and its number on the logger: the line is marked again
// from them when data.db moves.
constexpr int StartRole = Qt::UserRole + 2;
constexpr int NumberRole = Qt::UserRole + 3;

int DataFileGeneration() {
    return Data::TManager::Instance()->GetDbSessions()->Database()->FileGeneration();
}

// data.db holds a session of that start, as it was last looked at.
bool HoldsSession(TTimeValue start) {
    return Data::TManager::Instance()->GetDbSessions()->FindCidx(1, QString::number(start.Value())) != 0;
}

// What comes of the sessions of a Connect's automatic download that data.db does not hold once it
// moved under them: the logger's latest date stays before them.
UnicodeString NotInDataDbText(int count, bool readable) {
    const UnicodeString when = readable ? QStringLiteral("at the next Connect.")
                                        : QStringLiteral("at the first Connect once data.db is back.");
    if (count == 1)
        return QStringLiteral("A session this Connect downloaded is not in data.db: it comes by itself ") +
               when;
    return QStringLiteral("%1 sessions this Connect downloaded are not in data.db: they come by themselves ")
               .arg(count) +
           when;
}

bool IsWrittenOver(const QTreeWidgetItem* item) {
    return item->data(0, WrittenOverRole).toBool();
}

// A top-level heading of the session tree, opened.
QTreeWidgetItem* AddHeading(QTreeWidget* tree, const UnicodeString& text) {
    auto* heading = new QTreeWidgetItem(tree, {text});
    heading->setExpanded(true);
    SetTag(heading, 0);
    return heading;
}

// One session line below a heading: its item, with the line as the item's widget.
QTreeWidgetItem* AddSessionLine(QTreeWidget* tree, QTreeWidgetItem* heading, TSessionItem* row) {
    auto* item = new QTreeWidgetItem(heading);
    item->setSizeHint(0, row->sizeHint());
    tree->setItemWidget(item, 0, row);
    SetTag(item, 0);
    return item;
}

} // namespace

TTimeValue MaxTime(TTimeValue a, TTimeValue b) {
    return a > b ? a : b;
}

TDialogDevice::TDialogDevice(QWidget* owner)
    : QDialog(owner), AnimationPC([this](double h) { SetPanelHeight(PanelPC, h); }),
      AnimationError([this](double h) { SetPanelHeight(TextError, h); }) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(670, 640);

    BtnScan = new QPushButton(DeviceIcons::Scan(), QStringLiteral("Scan New Devices"), this);
    BtnParam = new QPushButton(DeviceIcons::Parameters(), QString(), this);
    BtnConnect = new QPushButton(QStringLiteral("Connect"), this);
    for (QPushButton* button : {BtnScan, BtnParam, BtnConnect}) {
        // Enter belongs to the code edit, never to a default button.
        button->setAutoDefault(false);
        button->setIconSize(QSize(24, 24));
        button->setMinimumHeight(34);
    }
    BtnConnect->setMinimumWidth(110);
    DeviceConnected = new TStateCircle(this);
    DeviceConnected->SetColor(Red);

    PanelPC = new QWidget(this);
    LabelPC = new QLabel(QStringLiteral("Personal code :"), PanelPC);
    LabelPC->setTextFormat(Qt::PlainText);
    EditPC = new QLineEdit(PanelPC);
    EditPC->setEchoMode(QLineEdit::Password);
    EditPC->setFixedWidth(120);
    auto* pcLayout = new QHBoxLayout(PanelPC);
    pcLayout->setContentsMargins(4, 2, 4, 2);
    pcLayout->addWidget(LabelPC);
    pcLayout->addWidget(EditPC);
    pcLayout->addStretch(1);
    EditPC->installEventFilter(this);

    TextError = new TBannerText(this);
    TextError->setAlignment(Qt::AlignCenter);
    TextError->setStyleSheet(
        QStringLiteral("QLabel { color: #FF0000; font-weight: bold; font-size: 11pt; }"));

    ListBoxDevices = new QListWidget(this);
    ListBoxDevices->setFixedWidth(200);
    ListBoxDevices->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu = new QMenu(this);
    MenuDeleteDevice = PopupMenu->addAction(QStringLiteral("Delete device"));

    TreeView = new QTreeWidget(this);
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setIndentation(14);
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    // The column is as wide as the list, never wider: each session line fits itself into it,
    // so that nothing of a line lies behind a sideways scroll.
    TreeView->header()->setStretchLastSection(true);
    TreeView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    TreeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    BtnDownload = new QPushButton(QStringLiteral("Download"), this);
    BtnDownload->setAutoDefault(false);
    BtnDownload->setEnabled(false);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setVisible(false);

    auto* topRow = new QHBoxLayout;
    topRow->addWidget(BtnScan);
    topRow->addWidget(BtnParam);
    topRow->addStretch(1);
    topRow->addWidget(DeviceConnected);
    topRow->addWidget(BtnConnect);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(ProgressBar, 1);
    bottomRow->addStretch(0);
    bottomRow->addWidget(BtnDownload);
    auto* sessions = new QVBoxLayout;
    sessions->addWidget(TreeView, 1);
    sessions->addLayout(bottomRow);
    auto* body = new QHBoxLayout;
    body->addWidget(ListBoxDevices);
    body->addLayout(sessions, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(topRow);
    layout->addWidget(PanelPC);
    layout->addWidget(TextError);
    layout->addLayout(body, 1);

    // Collapsed until a refused code or a message opens them.
    SetPanelHeight(PanelPC, 0);
    SetPanelHeight(TextError, 0);
    AnimationPC.SetStopValue(PanelPCHeight);
    AnimationPC.SetDuration(AnimationDuration);
    AnimationError.SetStopValue(TextErrorHeight);
    AnimationError.SetDuration(AnimationDuration);
    AnimationError.SetDelay(ErrorDelay);

    for (auto [timer, interval] : {std::pair{&TimerPC, 333}, {&TimerDownload, 50}, {&TimerError, 7500}}) {
        timer->SetEnabled(false);
        timer->SetInterval(interval);
    }
    TimerPC.SetOnTimer([this](QObject*) { Guarded([this] { TimerPCTimer(); }); });
    // The progress and the banner go on while an operation waits.
    TimerDownload.SetOnTimer([this](QObject*) { TimerDownloadTimer(); });
    TimerError.SetOnTimer([this](QObject*) { TimerErrorTimer(); });

    connect(BtnScan, &QPushButton::clicked, this, [this] { Guarded([this] { BtnScanClick(); }); });
    connect(BtnParam, &QPushButton::clicked, this, [this] { Guarded([this] { BtnParamClick(); }); });
    connect(BtnConnect, &QPushButton::clicked, this, [this] { Guarded([this] { BtnConnectClick(); }); });
    connect(BtnDownload, &QPushButton::clicked, this, [this] { Guarded([this] { BtnDownloadClick(); }); });
    connect(MenuDeleteDevice, &QAction::triggered, this,
            [this] { Guarded([this] { MenuDeleteDeviceClick(); }); });
    connect(ListBoxDevices, &QListWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        ListBoxDevicesMouseDown(Qt::RightButton, ListBoxDevices->viewport()->mapToGlobal(position));
    });
    auto treeClick = [this] {
        if (FTreeClickAttached && !FOperating)
            TreeViewClick();
    };
    connect(TreeView, &QTreeWidget::itemClicked, this, treeClick);
    connect(TreeView, &QTreeWidget::currentItemChanged, this, treeClick);

    FParameters = Ry::TPtr<TDialogDeviceParameters>(new TDialogDeviceParameters(nullptr));
    CreateDevice();
}

TDialogDevice::~TDialogDevice() {
    TimerPC.SetEnabled(false);
    TimerDownload.SetEnabled(false);
    TimerError.SetEnabled(false);
    AnimationPC.Stop();
    AnimationError.Stop();
    FDownloadedIds.Clear();
    FParameters = Ry::TPtr<TDialogDeviceParameters>();
    // Closes the link.
    FDevice = Ry::TPtr<Quarlo::TTARVEX>();
}

int TDialogDevice::Tag(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void TDialogDevice::Guarded(const std::function<void()>& handler) {
    // A second device command would interleave its reply with the waiting one's.
    if (FOperating)
        return;
    FOperating = true;
    // The banner tells what this action meets from here on.
    FTold.clear();
    FMessages.clear();
    FMoved.reset();
    FNotInDataDb = 0;
    FDataDbFound = TDataDb::Read;
    try {
        handler();
    } catch (const Exception& e) {
        // Never out into the event loop, which would end the program: a "data.db" that fails
        // under the dialog (read-only, full, replaced, locked) is told in the banner, as a
        // logger's error is, and the dialog is left as usable as the link it has.
        Settle();
        TellFailure(e);
    } catch (...) {
        FOperating = false;
        throw;
    }
    TellDataFile();
    FOperating = false;
}

void TDialogDevice::TellFailure(const Exception& e) {
    const auto* moved = dynamic_cast<const RyFile::TFileMoved*>(&e);
    if (!moved) {
        ShowError(e.Message());
        return;
    }
    // Every step of the action that meets the file gone meets it again (each download of a queue,
    // the settings): told once, at the end, with what the action could not store.
    if (!FMoved || (FMoved->first == RyFile::TFileMoved::TKind::StoreRefused &&
                    moved->Kind() != RyFile::TFileMoved::TKind::StoreRefused))
        FMoved.emplace(moved->Kind(), moved->Message());
}

void TDialogDevice::TellDataFile() {
    const UnicodeString notice = Data::TManager::Instance()->TakeDataFileNotice();
    if (notice.isEmpty() && !FMoved)
        return;
    const TDataDb found = LookAtDataFileQuietly();
    MarkAgainstDataDb(found);
    QStringList told;
    if (!notice.isEmpty())
        told << notice;
    using TKind = RyFile::TFileMoved::TKind;
    if (FMoved && FMoved->first == TKind::Missing && found == TDataDb::Read && notice.isEmpty()) {
        // Its own file came back (its folder renamed back): the words of its absence would say
        // it is still away.
        told << QStringLiteral("data.db was away from its path for a while (it or its folder was moved "
                               "while the program ran), and is back now: nothing could be read from it or "
                               "stored in it meanwhile.");
    } else if (FMoved && (told.isEmpty() || FMoved->first != TKind::StoreRefused)) {
        // What stands at the path says more than a store refused when the file left: that is told
        // only when nothing else is known.
        told << FMoved->second;
    }
    if (FNotInDataDb > 0)
        told << NotInDataDbText(FNotInDataDb, FDataDbFound == TDataDb::Read);
    ShowError(told.join(u' '));
}

void TDialogDevice::MarkAgainstDataDb(TDataDb found) {
    // A lost link cleared the tree.
    if (!FLoggedIn || found == TDataDb::Away)
        return;
    for (int d = 0; d < TreeView->topLevelItemCount(); ++d) {
        QTreeWidgetItem* day = TreeView->topLevelItem(d);
        for (int r = 0; r < day->childCount(); ++r) {
            QTreeWidgetItem* item = day->child(r);
            const QVariant start = item->data(0, StartRole);
            if (IsWrittenOver(item) || !start.isValid())
                continue;
            const bool stored = found == TDataDb::Read && HoldsSession(TTimeValue(start.toLongLong()));
            if (TSessionItem* row = SessionItemOf(TreeView, item))
                row->SetCheckedOpacity(stored ? 1 : 0);
            SetTag(item, stored ? 0 : item->data(0, NumberRole).toInt());
        }
    }
    TreeViewClick();
}

void TDialogDevice::LookAtDataFile() {
    Data::TManager::Instance()->GetDbSessions()->LookAtFile();
}

TDialogDevice::TDataDb TDialogDevice::LookAtDataFileQuietly() {
    try {
        LookAtDataFile();
        return TDataDb::Read;
    } catch (const RyFile::TFileMoved& e) {
        TellFailure(e);
        return e.Kind() == RyFile::TFileMoved::TKind::Missing ? TDataDb::Away : TDataDb::Unread;
    } catch (const Exception&) {
        // Told by the step that met it, if any did.
        return TDataDb::Unread;
    }
}

void TDialogDevice::reject() {
    // Closing would destroy the logger object under the waiting call.
    if (FOperating)
        return;
    QDialog::reject();
}

void TDialogDevice::closeEvent(QCloseEvent* event) {
    if (FOperating) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool TDialogDevice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditPC && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([this] { EditPCKeyDown(EnterKey); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TDialogDevice::SetPanelHeight(QWidget* panel, double height) {
    panel->setFixedHeight(static_cast<int>(height));
    // At once, not at the next pass of the event loop, which a device wait may hold back.
    if (layout())
        layout()->activate();
}

void TDialogDevice::ClosePanelPC() {
    if (PanelHeight(PanelPC) > 0 || AnimationPC.IsRunning())
        AnimationPC.Start(true);
}

QListWidgetItem* TDialogDevice::SelectedDevice() const {
    QListWidgetItem* item = ListBoxDevices->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

void TDialogDevice::CreateDevice() {
    if (FParameters->RBBluetooth->isChecked()) {
        if (!FDevice.Get() || FDevice->GetKind() != Quarlo::TTARVEX::KindBluetooth) {
            Disconnect();
            FDevice = Ry::TPtr<Quarlo::TTARVEX>(new Quarlo::TTARVEX(Quarlo::TTARVEX::KindBluetooth, 0));
        }
    } else {
        Disconnect();
        FDevice = Ry::TPtr<Quarlo::TTARVEX>(
            new Quarlo::TTARVEX(Quarlo::TTARVEX::KindSerial, FParameters->SelectedPort()));
    }
    RefreshDeviceList(false);
}

void TDialogDevice::RefreshDeviceList(bool scan) {
    TDeviceKeys keys(DeviceSettings());
    Ry::TList<UnicodeString> names = keys.KnownNames();
    const Ry::TList<UnicodeString> visible =
        FDevice.Get() ? FDevice->GetDevices(scan) : Ry::TList<UnicodeString>();
    for (int i = 1; i <= visible.Count(); ++i)
        if (!Contains(names, visible.GetRef(i)))
            names.Add(visible.GetRef(i));

    const bool connected = FDevice.Get() && FDevice->IsConnected();
    ListBoxDevices->clear();
    for (int i = 1; i <= names.Count(); ++i) {
        auto* item = new QListWidgetItem(names.GetRef(i), ListBoxDevices);
        item->setSizeHint(QSize(0, 30));
        if (!SelectedDevice())
            ListBoxDevices->setCurrentRow(0);
        if (connected && names.GetRef(i) == FDevice->GetName()) {
            SetItemFont(item, true, false);
            ListBoxDevices->setCurrentItem(item);
        } else {
            SetItemFont(item, false, !Contains(visible, names.GetRef(i)));
        }
    }
    if (ListBoxDevices->count() == 0 && FDevice.Get() && FDevice->GetKind() == Quarlo::TTARVEX::KindBluetooth)
        ShowError(QStringLiteral("No Bluetooth device found..."));
}

void TDialogDevice::ShowError(const UnicodeString& text) {
    // Every message of one action is told once: a later one is added below the earlier ones,
    // never put in their place (a login's settings after its failed downloads), and a failure
    // met again (at each download of a queue that outlasts the banner) neither opens the banner
    // again nor keeps it longer.
    const auto same = [&](const UnicodeString& told) { return FailureTextOf(told) == FailureTextOf(text); };
    if (std::any_of(FTold.cbegin(), FTold.cend(), same))
        return;
    FTold << text;
    FMessages << text;
    TextError->SetMessage(FMessages.join(u'\n'));
    const int height = ErrorHeight();
    AnimationError.SetStopValue(height);
    if (!FErrorShown) {
        FErrorShown = true;
        if (PanelHeight(TextError) == 0) {
            AnimationError.Start(false);
        } else {
            // It was closing: open again at once.
            AnimationError.Stop();
            SetPanelHeight(TextError, height);
        }
    } else if (!AnimationError.IsRunning()) {
        SetPanelHeight(TextError, height);
    }
    TimerError.SetEnabled(false);
    TimerError.SetEnabled(true);
}

int TDialogDevice::ErrorHeight() const {
    // The width the banner is given, not the layout's rectangle, which a text just set has
    // emptied until the next pass of the layout. All of the text, within a third of the dialog
    // (the list below keeps the rest): a longer one scrolls.
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    const int width = this->width() - margins.left() - margins.right();
    return std::max(TextErrorHeight, std::min(TextError->heightForWidth(width), height() / 3));
}

void TDialogDevice::TimerErrorTimer() {
    TimerError.SetEnabled(false);
    if (!FErrorShown)
        return;
    if (AnimationError.IsRunning()) {
        // Still opening: a wait that held the event loop (a lock on data.db, a long store, a
        // modal window) let this timer come due before the banner could show. The timer
        // catches up at once where the opening only goes on step by step, so the banner gets
        // its whole time from here, and is never left open for good.
        TimerError.SetEnabled(true);
        return;
    }
    HideError(true);
}

void TDialogDevice::HideError(bool animated) {
    FErrorShown = false;
    FMessages.clear();
    TimerError.SetEnabled(false);
    if (animated) {
        if (PanelHeight(TextError) > 0)
            AnimationError.Start(true);
        return;
    }
    AnimationError.Stop();
    SetPanelHeight(TextError, 0);
}

void TDialogDevice::SetBusy(bool busy) {
    for (QPushButton* button : {BtnConnect, BtnScan, BtnParam, BtnDownload})
        button->setEnabled(!busy);
    if (busy) {
        FTreeClickAttached = false;
        // So that the disabled buttons are drawn before the wait.
        Platform::ProcessMessages();
    } else {
        FTreeClickAttached = true;
        TreeViewClick();
    }
}

void TDialogDevice::TreeViewClick() {
    BtnDownload->setEnabled(Tag(TreeView->currentItem()) != 0);
}

void TDialogDevice::BtnScanClick() {
    SetBusy(true);
    RefreshDeviceList(true);
    SetBusy(false);
}

void TDialogDevice::BtnParamClick() {
    FParameters->setWindowTitle(QStringLiteral("Download parameters"));
    FParameters->exec();
    CreateDevice();
    if (!FParameters->StoreProblem().isEmpty())
        ShowError(UnstoredDeviceSettingsText + FParameters->StoreProblem());
}

void TDialogDevice::EditPCKeyDown(int key) {
    if (key == EnterKey)
        BtnConnectClick();
}

void TDialogDevice::BtnConnectClick() {
    HideError(false);
    if (!FDevice.Get())
        return;
    if (FDevice->IsConnected() && FLoggedIn) {
        Disconnect();
        return;
    }
    if (!FDevice->IsConnected()) {
        QListWidgetItem* selected = SelectedDevice();
        const UnicodeString name = selected ? selected->text() : QString();
        SetBusy(true);
        try {
            FDevice->Connect(name);
            if (FDevice->IsConnected())
                LoadPersonalCode();
        } catch (const Exception&) {
            // Without the logger's code and latest date there is no login to follow: the port
            // is closed again, or it would stay held while the light says disconnected.
            Disconnect();
            throw;
        }
        SetBusy(false);
    }
    if (FDevice->IsConnected()) {
        if (QListWidgetItem* selected = SelectedDevice())
            SetItemFont(selected, true, false);
        DeviceConnected->SetColor(Yellow);
        FLoggedIn = false;
        TimerPC.SetEnabled(false);
        TimerPC.SetEnabled(true);
    } else if (!FDevice->GetName().isEmpty()) {
        ShowError(QStringLiteral("Unable to connect device ") + FDevice->GetName());
    }
}

void TDialogDevice::LoadPersonalCode() {
    LookAtDataFile();
    TDeviceKeys keys(DeviceSettings());
    EditPC->setText(keys.LoadCode(FDevice->GetName()));
    FLastSessionDate = TTimeValue(keys.LoadLastDate(FDevice->GetName()));
}

void TDialogDevice::SavePersonalCode() {
    // A data.db that refuses the write never stops the login or the listing: told once a login.
    try {
        TDeviceKeys keys(DeviceSettings());
        keys.SaveCode(FDevice->GetName(), EditPC->text());
        keys.SaveLastDate(FDevice->GetName(), FLastSessionDate.Value());
    } catch (const RyFile::TFileMoved& e) {
        TellFailure(e);
    } catch (const TDeviceKeys::TReadFailure& e) {
        if (!std::exchange(FSettingsTold, true))
            ShowError(UnreadDeviceSettingsText + e.Message());
    } catch (const Exception& e) {
        if (!std::exchange(FSettingsTold, true))
            ShowError(UnstoredDeviceSettingsText + e.Message());
    }
}

void TDialogDevice::TimerPCTimer() {
    TimerPC.SetEnabled(false);
    if (!FDevice.Get() || !FDevice->IsConnected())
        return;
    try {
        if (FDevice->CheckPersonalCode(EditPC->text())) {
            FSettingsTold = false;
            FLoggedIn = true;
            DeviceConnected->SetColor(Green);
            BtnConnect->setText(QStringLiteral("Disconnect"));
            ClosePanelPC();
            SavePersonalCode();
            ListDeviceSessions();
            SavePersonalCode();
        } else {
            FLoggedIn = false;
            DeviceConnected->SetColor(Yellow);
            EditPC->clear();
            EditPC->setFocus();
            if (PanelHeight(PanelPC) != 0)
                Disconnect();
            else
                AnimationPC.Start(false);
        }
    } catch (const Quarlo::ExceptionTimeout& e) {
        Disconnect();
        ShowError(e.Message());
        SetBusy(false);
    } catch (const Exception& e) {
        TellFailure(e);
        SetBusy(false);
    }
}

void TDialogDevice::Disconnect() {
    if (FDevice.Get())
        FDevice->Disconnect();
    FLoggedIn = false;
    BtnConnect->setText(QStringLiteral("Connect"));
    DeviceConnected->SetColor(Red);
    ClosePanelPC();
    for (int row = 0; row < ListBoxDevices->count(); ++row)
        SetItemFont(ListBoxDevices->item(row), false, false);
    TreeView->clear();
    BtnDownload->setEnabled(false);
}

void TDialogDevice::ListDeviceSessions() {
    SetBusy(true);
    // The new sessions, newest first, with their starts.
    std::vector<std::pair<QTreeWidgetItem*, TTimeValue>> queue;
    std::vector<TTimeValue> listed;
    try {
        TreeView->clear();
        LookAtDataFile();
        int count = 0;
        FDevice->GetSessionCount(count);
        QTreeWidgetItem* header = nullptr;
        std::int64_t headerDay = 0;
        // The table's last entry is the newest session: a session that overlaps one listed
        // before it was written over by it.
        Quarlo::TFlashRing ring;
        std::vector<int> writtenOver;
        for (int k = count; k >= 1; --k) {
            Data::TSession session;
            FDevice->GetSession(k, session);
            // Its header holds the newer session's bytes: no start, driver or track of its own,
            // nothing to store, and no date to count as the latest.
            if (ring.TakeOlder(session.FlashStart, session.FlashEnd)) {
                writtenOver.push_back(k);
                continue;
            }
            if (!header || session.DateTime.Days() != headerDay) {
                headerDay = session.DateTime.Days();
                header =
                    AddHeading(TreeView, session.DateTime.FormatDate(QStringLiteral("dddd dd mmmm yyyy")));
            }
            auto* row = new TSessionItem(
                session.DateTime.FormatTime(QStringLiteral("H:M")), session.Driver, session.Track,
                QStringLiteral("Best: ") + session.BestTime.FormatTime(QStringLiteral("h:m:S.xx")) +
                    QStringLiteral("     Laps: ") + QString::number(session.LapCount));
            QTreeWidgetItem* item = AddSessionLine(TreeView, header, row);
            item->setData(0, StartRole, static_cast<qlonglong>(session.DateTime.Value()));
            item->setData(0, NumberRole, k);
            if (!HoldsSession(session.DateTime)) {
                row->SetCheckedOpacity(0);
                SetTag(item, k);
                if (session.DateTime > FLastSessionDate)
                    queue.emplace_back(item, session.DateTime);
            }
            listed.push_back(session.DateTime);
        }
        ListWrittenOver(writtenOver);
    } catch (const Exception& e) {
        DisconnectWhenTheLinkIsLost();
        TellFailure(e);
        SetBusy(false);
        return;
    }
    SetBusy(false);
    // More new sessions than the automatic download takes are left to the user: the date
    // passes them all.
    std::vector<TTimeValue> unstored;
    // The sessions stored: their places in FDownloadedIds and their starts.
    std::vector<std::pair<int, TTimeValue>> stored;
    const int generation = DataFileGeneration();
    if (queue.size() <= static_cast<std::size_t>(MaxAutomaticDownloads))
        for (auto item = queue.rbegin(); item != queue.rend(); ++item) {
            // A download that lost the link cleared the tree: the queued items are gone with it,
            // their sessions still to come.
            const int before = FDownloadedIds.Count();
            if (FLoggedIn) {
                TreeView->setCurrentItem(item->first);
                BtnDownloadClick();
            }
            if (FDownloadedIds.Count() == before)
                unstored.push_back(item->second);
            else
                stored.emplace_back(FDownloadedIds.Count(), item->second);
        }
    if (FMoved || DataFileGeneration() != generation) {
        // data.db moved during the download: stored is what the file now at its path holds. A
        // session stored into a file that left for good is in no file the program reads: it comes
        // again, as one not stored, and its id (another session's, perhaps, in the new file) is
        // dropped. A file only away (its folder renamed) keeps what was stored in it.
        FDataDbFound = LookAtDataFileQuietly();
        for (auto session = stored.rbegin(); session != stored.rend(); ++session)
            if (FDataDbFound == TDataDb::Unread ||
                (FDataDbFound == TDataDb::Read && !HoldsSession(session->second))) {
                FDownloadedIds.Delete(session->first);
                unstored.push_back(session->second);
            }
        FNotInDataDb = static_cast<int>(unstored.size());
    }
    FLastSessionDate = CoveredDate(FLastSessionDate, listed, unstored);
}

void TDialogDevice::ListWrittenOver(const std::vector<int>& numbers) {
    if (numbers.empty())
        return;
    QTreeWidgetItem* heading = AddHeading(TreeView, QStringLiteral("Written over by newer sessions"));
    for (int k : numbers) {
        auto* line = new TSessionItem(QString(), QStringLiteral("Session ") + QString::number(k), QString(),
                                      QString::fromLatin1(Quarlo::WrittenOverListText));
        // Its start and track would be the newer session's bytes.
        line->Hour->setVisible(false);
        line->Track->setVisible(false);
        line->SetCheckedOpacity(0);
        QTreeWidgetItem* item = AddSessionLine(TreeView, heading, line);
        // Not in the database, so it can be chosen: its download says why nothing comes.
        SetTag(item, k);
        item->setData(0, WrittenOverRole, true);
    }
}

void TDialogDevice::BtnDownloadClick() {
    QTreeWidgetItem* item = TreeView->currentItem();
    const int tag = Tag(item);
    if (tag == 0 || !FDevice.Get())
        return;
    if (IsWrittenOver(item)) {
        ShowError(QString::fromLatin1(Quarlo::WrittenOverDownloadText));
        return;
    }
    Data::TSession session;
    Data::TSessionDownload download;
    SetBusy(true);
    try {
        FDevice->GetSession(tag, session);
        ProgressBar->setValue(0);
        ProgressBar->setVisible(true);
        TimerDownload.SetEnabled(true);
        FDevice->GetSessionInfos(session, download);
        const int id = Data::TManager::Instance()->GetDbSessions()->InsertSession(session, download);
        FDownloadedIds.Add(id);
        TimerDownload.SetEnabled(false);
        ProgressBar->setVisible(false);
        if (TSessionItem* row = SessionItemOf(TreeView, item))
            row->SetCheckedOpacity(1);
        SetTag(item, 0);
        SetBusy(false);
    } catch (const Exception& e) {
        DisconnectWhenTheLinkIsLost();
        TellFailure(e);
        TimerDownload.SetEnabled(false);
        ProgressBar->setVisible(false);
        SetBusy(false);
    }
}

void TDialogDevice::Settle() {
    TimerDownload.SetEnabled(false);
    ProgressBar->setVisible(false);
    DisconnectWhenTheLinkIsLost();
    // No operation runs any more: the buttons as an idle dialog has them.
    SetBusy(false);
}

void TDialogDevice::DisconnectWhenTheLinkIsLost() {
    // A port that hung up has closed itself: the dialog shows the disconnected state, so that
    // the next Connect opens the port afresh instead of sending into the dead one.
    if (FDevice.Get() && !FDevice->IsConnected())
        Disconnect();
}

void TDialogDevice::TimerDownloadTimer() {
    if (FDevice.Get())
        ProgressBar->setValue(FDevice->GetProgress());
}

void TDialogDevice::ListBoxDevicesMouseDown(Qt::MouseButton button, const QPoint& screenPosition) {
    if (button == Qt::RightButton && SelectedDevice())
        PopupMenu->popup(screenPosition);
}

void TDialogDevice::MenuDeleteDeviceClick() {
    QListWidgetItem* selected = SelectedDevice();
    if (!selected)
        return;
    TDeviceKeys(DeviceSettings()).Delete(selected->text());
    RefreshDeviceList(false);
}

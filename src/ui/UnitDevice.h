#pragma once

#include "core/Ptr.h"
#include "core/QuickFindList.h"
#include "core/TimeValue.h"
#include "device/QuarloDevice.h"
#include "file/FileException.h"
#include "platform/Animation.h"
#include "platform/Timer.h"
#include "ui/BannerText.h"
#include "ui/UnitDeviceParameters.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TStateCircle;

// The later of two times.
TTimeValue MaxTime(TTimeValue a, TTimeValue b);

// The modal "Download" dialog: lists the loggers it knows or finds, connects to one, logs in
// with its personal code, shows the sessions on the logger by day with a mark on those
// already in "data.db", and downloads sessions into it, new ones by itself after the login
// when there are at most five. Device calls are synchronous and process messages while they
// wait; one device operation at a time runs, the others are ignored until it ends.
class TDialogDevice : public QDialog {
public:
    static constexpr QRgb Red = 0xFFFF0000;
    static constexpr QRgb Yellow = 0xFFFFFF00;
    static constexpr QRgb Green = 0xFF00FF00;

    explicit TDialogDevice(QWidget* owner);
    ~TDialogDevice() override;

    void CreateDevice();
    void RefreshDeviceList(bool scan);
    void ShowError(const UnicodeString& text);
    void SetBusy(bool busy);
    void LoadPersonalCode();
    void SavePersonalCode();
    void Disconnect();
    void ListDeviceSessions();

    // The handlers; the user's events reach them through the one-operation guard.
    void BtnScanClick();
    void BtnParamClick();
    void BtnConnectClick();
    void EditPCKeyDown(int key);
    void TimerPCTimer();
    void ListBoxDevicesMouseDown(Qt::MouseButton button, const QPoint& screenPosition);
    void MenuDeleteDeviceClick();
    void TreeViewClick();
    void BtnDownloadClick();
    void TimerDownloadTimer();
    void TimerErrorTimer();

    // A device operation is waiting for the logger.
    bool IsOperating() const { return FOperating; }

    Ry::TPtr<Quarlo::TTARVEX> FDevice;
    Ry::TPtr<TDialogDeviceParameters> FParameters;
    Ry::TQuickFindList<int> FDownloadedIds;
    TTimeValue FLastSessionDate;
    bool FLoggedIn = false;

    QPushButton* BtnScan;
    QPushButton* BtnParam;
    QPushButton* BtnConnect;
    TStateCircle* DeviceConnected;
    QWidget* PanelPC;
    QLabel* LabelPC;
    QLineEdit* EditPC;
    TBannerText* TextError;
    QListWidget* ListBoxDevices;
    QMenu* PopupMenu;
    QAction* MenuDeleteDevice;
    QPushButton* BtnDownload;
    QProgressBar* ProgressBar;
    QTreeWidget* TreeView;
    TTimer TimerPC;
    TTimer TimerDownload;
    TTimer TimerError;
    TFloatAnimation AnimationPC;
    TFloatAnimation AnimationError;

    // The logger's session number of a tree item while it is not in the database, else 0.
    static int Tag(const QTreeWidgetItem* item);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a handler of the user's unless a device operation is running; a failure it meets is
    // told in the banner.
    void Guarded(const std::function<void()>& handler);
    void SetPanelHeight(QWidget* panel, double height);
    void ClosePanelPC();
    // The banner's height for its whole text.
    int ErrorHeight() const;
    // Closes the banner, by its animation or at once, and forgets its messages.
    void HideError(bool animated);
    // After a failed operation: no progress shown, a lost link shown as disconnected, and the
    // buttons enabled as the connection state has them.
    void Settle();
    void DisconnectWhenTheLinkIsLost();
    // Looks at data.db before the dialog acts on what the stored sessions and settings hold:
    // what another program stored, or another file now at its path.
    void LookAtDataFile();
    // What a look at data.db found: the file read, its file away from its path (its folder renamed
    // away: what it holds is kept there), or no database to read (holding no session).
    enum class TDataDb { Read, Away, Unread };
    // LookAtDataFile, telling only data.db gone from its path.
    TDataDb LookAtDataFileQuietly();
    // Tells a failure of the running action in the banner; data.db gone from its path is kept
    // for the one message TellDataFile gives of it.
    void TellFailure(const Exception& e);
    // At the end of an action that met data.db replaced, removed or gone from its path: the
    // session lines marked as the file now at the path holds them, and one message of what
    // happened to the file and of the sessions of this Connect that are not in it.
    void TellDataFile();
    // Each session line marked stored exactly when data.db holds it: as it was while data.db is
    // away, none when it cannot be read.
    void MarkAgainstDataDb(TDataDb found);
    // Lists the logger's sessions that newer ones wrote over, below a heading of their own.
    void ListWrittenOver(const std::vector<int>& numbers);
    QListWidgetItem* SelectedDevice() const;

    bool FOperating = false;
    bool FTreeClickAttached = true;
    // A settings write of this login failed and was told.
    bool FSettingsTold = false;
    // What the running action told, each failure once: one met again is not told again, also
    // once the banner has gone.
    QStringList FTold;
    // What the banner tells: the messages of the running action since it opened, in the order
    // met.
    QStringList FMessages;
    // The banner is open or opening.
    bool FErrorShown = false;
    // What the running action met of data.db gone from its path: the first file found missing
    // or unusable there, else a store it refused.
    std::optional<std::pair<RyFile::TFileMoved::TKind, UnicodeString>> FMoved;
    // The running action's automatic downloads that are not in data.db once it moved under them,
    // and whether data.db could be read then.
    int FNotInDataDb = 0;
    TDataDb FDataDbFound = TDataDb::Read;
};

// The main window follows "data.db": what another program (the download tool, a second window)
// stored, deleted or modified shows at the change watch's next look at the file, and an action
// on a session or a lap looks at the file first.
#include "core/Debug.h"
#include "data/Manager.h"
#include "display/Engine.h"
#include "file/Db.h"
#include "ui/MessageBoxes.h"
#include "ui/SessionTreeDelegate.h"
#include "ui/UnitMain.h"

#include <QComboBox>
#include <QTreeWidget>
#include <exception>

namespace {

Data::TDbSessions* StoredSessions() {
    return Data::TManager::Instance()->GetDbSessions();
}

UnicodeString SessionGone() {
    return QStringLiteral("This session is no longer in data.db: another program deleted it.");
}

UnicodeString LapGone() {
    return QStringLiteral("This lap is no longer in data.db: another program deleted it.");
}

// After the news that another file is data.db now: what that file lacks was not deleted.
UnicodeString SessionNotInIt() {
    return QStringLiteral("This session is not in it.");
}

UnicodeString LapNotInIt() {
    return QStringLiteral("This lap is not in it.");
}

} // namespace

void TMainForm::StartFollowingDataFile() {
    FFollowLater.SetEnabled(false);
    FFollowLater.SetInterval(1);
    FFollowLater.SetOnTimer([this](QObject* sender) {
        FFollowLater.SetEnabled(false);
        OnDataFileChanged(sender);
    });
    FDataFileObserver = Ry::TPtr<Ry::TNotifyEventObserver>(
        new Ry::TNotifyEventObserver([this](QObject* sender) { OnDataFileChanged(sender); },
                                     &StoredSessions()->Database()->ExternUpdateObservable()));
}

void TMainForm::StopFollowingDataFile() {
    FDataFileObserver = {};
    FFollowLater.SetEnabled(false);
}

void TMainForm::OnDataFileChanged(QObject*) {
    if (FBuildingTree) {
        FFollowLater.SetEnabled(true);
        return;
    }
    // Told by the watch's timer, and from inside a rollback that may be unwinding a failed
    // store: nothing may leave here. What failed is tried again at the next change.
    try {
        Data::TDbSessions* sessions = StoredSessions();
        sessions->Follow();
        Display::TEngine::Instance()->FollowStore(*sessions);
        if (sessions->Seen() != FTreeSeen)
            RefreshSessionTree();
    } catch (const Exception& e) {
        DebugError(QStringLiteral("TMainForm"), QStringLiteral("OnDataFileChanged"), e.Message());
    } catch (const std::exception& e) {
        DebugError(QStringLiteral("TMainForm"), QStringLiteral("OnDataFileChanged"),
                   QString::fromUtf8(e.what()));
    }
}

void TMainForm::RefreshSessionTree() {
    const UnicodeString chosenTrack =
        CBTracks->currentIndex() > 0 ? CBTracks->currentText() : UnicodeString();
    FillTracksCombo();
    if (!chosenTrack.isEmpty()) {
        // A track that no stored session has any more leaves the filter at "All tracks".
        const int index = CBTracks->findText(chosenTrack, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index > 0) {
            const QSignalBlocker detached(CBTracks);
            CBTracks->setCurrentIndex(index);
        }
    }
    RebuildKeepingView();
}

bool TMainForm::SessionStillStored(int session, const UnicodeString& detail) {
    Data::TDbSessions* sessions = StoredSessions();
    sessions->LookAtFile();
    if (sessions->Contains(session))
        return true;
    TellGone(SessionGone(), SessionNotInIt(), detail);
    return false;
}

bool TMainForm::LapStillStored(int session, int lap) {
    Data::TDbSessions* sessions = StoredSessions();
    sessions->LookAtFile();
    if (sessions->HoldsLap(session, lap))
        return true;
    if (sessions->Contains(session))
        TellGone(LapGone(), LapNotInIt(), {});
    else
        TellGone(SessionGone(), SessionNotInIt(), {});
    return false;
}

void TMainForm::TellGone(const UnicodeString& gone, const UnicodeString& notInIt,
                         const UnicodeString& detail) {
    const UnicodeString notice = Data::TManager::Instance()->TakeDataFileNotice();
    UnicodeString text = notice.isEmpty() ? gone : notice + u' ' + notInIt;
    if (!detail.isEmpty())
        text += u' ' + detail;
    Ui::ShowError(this, text);
}

int TMainForm::SessionOfLap(const QTreeWidgetItem* lapItem) {
    return lapItem && lapItem->parent() ? -TSessionTreeDelegate::Tag(lapItem->parent()) : 0;
}

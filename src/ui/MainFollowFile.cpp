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
#include <QSet>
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
    // Day headers are known by their text, one per day; sessions and laps by their tags.
    QTreeWidgetItem* selected = SelectedItem();
    const int selectedTag = selected ? TSessionTreeDelegate::Tag(selected) : 0;
    const UnicodeString selectedDay = selected && selectedTag == 0 ? selected->text(0) : UnicodeString();
    QSet<UnicodeString> expandedDays;
    QSet<UnicodeString> collapsedDays;
    for (int d = 0; d < TreeView->topLevelItemCount(); ++d) {
        const QTreeWidgetItem* day = TreeView->topLevelItem(d);
        (day->isExpanded() ? expandedDays : collapsedDays).insert(day->text(0));
    }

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

    BuildSessionTree(false, GetExpandedSessions());
    for (int d = 0; d < TreeView->topLevelItemCount(); ++d) {
        QTreeWidgetItem* day = TreeView->topLevelItem(d);
        if (expandedDays.contains(day->text(0)))
            day->setExpanded(true);
        else if (collapsedDays.contains(day->text(0)))
            day->setExpanded(false);
    }
    if (selectedTag != 0) {
        for (int d = 0; d < TreeView->topLevelItemCount(); ++d)
            if (SelectItemByTag(TreeView->topLevelItem(d), selectedTag))
                break;
    } else if (!selectedDay.isEmpty()) {
        for (int d = 0; d < TreeView->topLevelItemCount(); ++d)
            if (TreeView->topLevelItem(d)->text(0) == selectedDay)
                TreeView->setCurrentItem(TreeView->topLevelItem(d));
    }
}

bool TMainForm::SessionStillStored(int session, const UnicodeString& detail) {
    Data::TDbSessions* sessions = StoredSessions();
    sessions->LookAtFile();
    if (sessions->Contains(session))
        return true;
    Ui::ShowError(this, detail.isEmpty() ? SessionGone() : SessionGone() + u' ' + detail);
    return false;
}

bool TMainForm::LapStillStored(int session, int lap) {
    Data::TDbSessions* sessions = StoredSessions();
    sessions->LookAtFile();
    if (sessions->HoldsLap(session, lap))
        return true;
    Ui::ShowError(this, sessions->Contains(session) ? LapGone() : SessionGone());
    return false;
}

int TMainForm::SessionOfLap(const QTreeWidgetItem* lapItem) {
    return lapItem && lapItem->parent() ? -TSessionTreeDelegate::Tag(lapItem->parent()) : 0;
}

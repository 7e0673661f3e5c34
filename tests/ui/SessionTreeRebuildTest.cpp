// The session tree built again after each action that changes what it shows: the user's days,
// open or closed, and the rows under the pointer stay as the user left them.
#include "MainWindowFixture.h"
#include "data/SessionFile.h"
#include "file/Db.h"
#include "platform/FileSystem.h"
#include "ui/UnitDevice.h"
#include "ui/UnitSessionInformations.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <map>
#include <set>

using E = TSessionTreeDelegate;

namespace {

// May 2026: the 3rd and the 10th are Sundays, the 12th a Tuesday.
class SessionTreeRebuild : public MainWindowFixture {
protected:
    // Days newest first, as the user left them: a day of many closed sessions, open; Wednesday
    // closed over a session the user had opened; Tuesday open with two of its sessions open and a
    // session of Spa's; Sunday closed over its open Spa session; Saturday open with its only session;
    // Thursday closed; a day of many at the bottom, open. Scrolled down to Tuesday.
    void SeedTheUsersTree() {
        for (int hour = 8; hour < 16; ++hour)
            StoreSession("Kart", "Fay", At(15, hour, 0), 1, 10);
        W1 = StoreSession("Kart", "Wes", At(13, 10, 0));
        StoreSession("Kart", "Wes", At(13, 12, 0));
        T0 = StoreSession("Spa", "Tia", At(12, 8, 0));
        T1 = StoreSession("Kart", "Tom", At(12, 10, 0));
        T2 = StoreSession("Kart", "Tom", At(12, 12, 0));
        T3 = StoreSession("Kart", "Tom", At(12, 14, 0));
        S1 = StoreSession("Spa", "Sue", At(10, 10, 0));
        Lone = StoreSession("Kart", "Leo", At(9, 10, 0));
        H1 = StoreSession("Kart", "Hal", At(7, 10, 0));
        // Enough below for the view to keep its place as rows go.
        for (int hour = 6; hour < 22; ++hour)
            StoreSession("Kart", "Fay", At(1, hour, 0), 1, 10);
        Shown();
        LeaveTheUsersView();
    }
    // The days and sessions open or closed as above, scrolled down to Tuesday.
    void LeaveTheUsersView() {
        for (int d = 0; d < Tree().topLevelItemCount(); ++d)
            Tree().topLevelItem(d)->setExpanded(true);
        for (QTreeWidgetItemIterator it(&Tree()); *it; ++it)
            if (E::Tag(*it) < 0)
                (*it)->setExpanded(false);
        for (int session : {W1, T2, T3, S1})
            if (QTreeWidgetItem* item = Find(-session))
                item->setExpanded(true);
        for (int session : {W1, S1, H1})
            Find(-session)->parent()->setExpanded(false);
        Tree().scrollToItem(Find(-T1)->parent(), QAbstractItemView::PositionAtTop);
        ASSERT_GT(Tree().verticalScrollBar()->value(), 0);
    }

    std::map<QString, bool> Days() {
        std::map<QString, bool> days;
        for (int d = 0; d < Tree().topLevelItemCount(); ++d)
            days[Tree().topLevelItem(d)->text(0)] = Tree().topLevelItem(d)->isExpanded();
        return days;
    }
    static QString DayOf(int day) { return At(day, 0, 0).FormatDate(QStringLiteral("dddd dd mmmm yyyy")); }
    std::set<int> OpenSessions() {
        std::set<int> open;
        for (QTreeWidgetItemIterator it(&Tree()); *it; ++it)
            if (E::Tag(*it) < 0 && (*it)->isExpanded())
                open.insert(-E::Tag(*it));
        return open;
    }

    // A row the user sees, scrolled into view or not, and its top in the viewport.
    struct TShownRow {
        int Tag = 0;
        QString Day;
        int Top = 0;
        bool operator==(const TShownRow& other) const { return Tag == other.Tag && Day == other.Day; }
    };
    QTreeWidgetItem* Found(const TShownRow& row) {
        for (QTreeWidgetItemIterator it(&Tree()); *it; ++it)
            if (E::Tag(*it) == row.Tag && (row.Tag != 0 || (*it)->text(0) == row.Day))
                return Tree().visualItemRect(*it).isValid() ? *it : nullptr;
        return nullptr;
    }
    std::vector<TShownRow> ShownRows() {
        std::vector<TShownRow> rows;
        for (QTreeWidgetItemIterator it(&Tree()); *it; ++it) {
            const QRect rect = Tree().visualItemRect(*it);
            if (rect.isValid())
                rows.push_back({E::Tag(*it), E::Tag(*it) == 0 ? (*it)->text(0) : QString(), rect.top()});
        }
        return rows;
    }
    TShownRow RowOf(QTreeWidgetItem* item) {
        return {E::Tag(item), E::Tag(item) == 0 ? item->text(0) : QString(),
                Tree().visualItemRect(item).top()};
    }
    // Every row above the one acted on stands where it stood, and so does that row; when it went,
    // the first row below it that stayed stands where the rows that went began.
    void ExpectRowsInPlace(const std::vector<TShownRow>& before, const TShownRow& acted) {
        const auto at = std::find(before.begin(), before.end(), acted);
        ASSERT_NE(at, before.end());
        auto gone = at;
        while (gone != before.begin() && !Found(*(gone - 1)))
            --gone;
        for (auto row = before.begin(); row != gone; ++row)
            if (QTreeWidgetItem* item = Found(*row))
                EXPECT_EQ(Tree().visualItemRect(item).top(), row->Top)
                    << "row " << row->Tag << row->Day.toStdString();
        if (QTreeWidgetItem* item = Found(acted)) {
            EXPECT_EQ(Tree().visualItemRect(item).top(), acted.Top) << "the row acted on";
            return;
        }
        for (auto row = at + 1; row != before.end(); ++row)
            if (QTreeWidgetItem* item = Found(*row)) {
                EXPECT_EQ(Tree().visualItemRect(item).top(), gone->Top) << "the row below, " << row->Tag;
                return;
            }
    }
    void RightClick(QTreeWidgetItem* item) {
        Tree().scrollToItem(item);
        QTest::mouseClick(Tree().viewport(), Qt::RightButton, {}, Tree().visualItemRect(item).center());
        Form->PopupMenu->hide();
        Form->PopupMenuLap->hide();
    }
    static TModalScript::TAction Yes() {
        return [](QWidget* modal) {
            auto* box = dynamic_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            box->button(QMessageBox::Yes)->click();
        };
    }
    void NextLook() { Timers.Advance(RyFile::TDb::BaseWatchInterval + RyFile::TDb::WatchIntervalSpread); }

    int W1 = 0, T0 = 0, T1 = 0, T2 = 0, T3 = 0, S1 = 0, Lone = 0, H1 = 0;
};

} // namespace

// Delete Lap opened again a day the user had closed over a session of his (Sunday closed, a
// Tuesday lap deleted: Sunday and its session open again), and every day without an open session
// closed; Delete, "Modify driver and track" and "Display all laps" built the tree the same way,
// the last closing every other session. The rows moved under the pointer.
TEST_F(SessionTreeRebuild, PopupActionsLeaveEveryDayOpenOrClosedAndTheRowUnderThePointerInPlace) {
    SeedTheUsersTree();
    struct Step {
        const char* Name;
        std::function<QTreeWidgetItem*()> Row;
        std::function<void()> Act;
        std::set<int> Gone;
        std::set<int> Opened;
    };
    const auto deleteSession = [&] {
        TModalScript script;
        script.Then(Yes());
        Form->MenuDeleteSession->trigger();
    };
    const Step steps[] = {
        {"Delete Lap", [&] { return Find(LapIds(T2)[1]); }, [&] { Form->DeleteLap->trigger(); }, {}, {}},
        {"Modify driver and track",
         [&] { return Find(-T2); },
         [&] {
             TModalScript script;
             script.Then([](QWidget* modal) {
                 auto* dialog = dynamic_cast<TDialogSessionInformations*>(modal);
                 ASSERT_TRUE(dialog);
                 dialog->EditDriver->setText("Zoe");
                 dialog->Button1->click();
             });
             Form->MenuSessionInformation->trigger();
         },
         {},
         {}},
        {"Display all laps of a closed session",
         [&] { return Find(-T1); },
         [&] { Form->MenuDisplayAllLaps->trigger(); },
         {},
         {T1}},
        {"Delete", [&] { return Find(-T3); }, deleteSession, {T3}, {}},
        {"Delete of a day's only session", [&] { return Find(-Lone); }, deleteSession, {Lone}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        LeaveTheUsersView();
        QTreeWidgetItem* row = step.Row();
        ASSERT_NE(row, nullptr);
        RightClick(row);
        const std::vector<TShownRow> before = ShownRows();
        const TShownRow acted = RowOf(row);
        ASSERT_TRUE(Tree().viewport()->rect().contains(Tree().visualItemRect(row))) << "under the pointer";
        std::map<QString, bool> days = Days();
        std::set<int> open = OpenSessions();
        step.Act();
        for (int session : step.Gone) {
            EXPECT_EQ(Find(-session), nullptr);
            open.erase(session);
        }
        if (step.Gone.count(Lone))
            days.erase(DayOf(9));
        open.insert(step.Opened.begin(), step.Opened.end());
        EXPECT_EQ(Days(), days);
        EXPECT_EQ(OpenSessions(), open);
        ExpectRowsInPlace(before, acted);
    }
    EXPECT_EQ(Find(-T2)->data(0, E::DriverRole).toString(), "Zoe");
    EXPECT_EQ(Find(-T2)->childCount(), 2);
}

// A download or an import built the tree with only the new session open: every other session and
// day closed, the rows under the pointer moved. The new session opens with its day, also one the
// user had closed.
TEST_F(SessionTreeRebuild, ADownloadOrAnImportOpensTheNewSessionAndLeavesTheRestAsTheUserLeftIt) {
    SeedTheUsersTree();
    const QString tvx = Folder.PathOf("wednesday.tvx");
    {
        Synthetic::TCircuit circuit;
        Data::TSession session = circuit.Session();
        session.Track = "Kart";
        session.DateTime = At(13, 16, 0);
        Data::TSessionFile::Write(session, circuit.Download(), tvx);
    }
    struct Case {
        const char* Name;
        int Day;
        int Hour;
        std::function<void()> Act;
    };
    const Case cases[] = {
        {"an import onto a closed day", 13, 16,
         [&] { TriggerChoosingFile(*Form->ImportSessionFromFile, tvx); }},
        {"the device dialog closed after a download onto a new day", 11, 10,
         [&] {
             TModalScript script;
             script.Then([this](QWidget* modal) {
                 auto* dialog = dynamic_cast<TDialogDevice*>(modal);
                 ASSERT_TRUE(dialog);
                 dialog->FDownloadedIds.Add(StoreSession("Kart", "Dan", At(11, 10, 0)));
                 dialog->close();
             });
             QTest::mouseClick(Form->BtnDownload, Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TShownRow top = RowOf(Tree().itemAt(0, 0));
        std::map<QString, bool> days = Days();
        std::set<int> open = OpenSessions();
        c.Act();
        const int stored = Data::TManager::Instance()->GetDbSessions()->FindCidx(
            Data::TDbSessions::fDateTime, QString::number(At(c.Day, c.Hour, 0).Value()));
        ASSERT_GT(stored, 0);
        days[DayOf(c.Day)] = true;
        open.insert(stored);
        EXPECT_EQ(Days(), days);
        EXPECT_EQ(OpenSessions(), open);
        ASSERT_NE(Found(top), nullptr);
        EXPECT_EQ(Tree().visualItemRect(Found(top)).top(), top.Top) << "the top row";
    }
}

// The track filter opened every day of its track and, back on all tracks, closed every day.
// Each day stands as the user last saw it, whatever filter showed it then; a day never shown
// stands open under a filter, so that the track's sessions show at once.
TEST_F(SessionTreeRebuild, TheTrackFilterLeavesEachDayAsTheUserLastSawItAndOpensDaysNeverShown) {
    SeedTheUsersTree();
    const std::map<QString, bool> users = Days();
    const auto choose = [this](const QString& track) {
        Form->CBTracks->setCurrentIndex(Form->CBTracks->findText(track));
        ASSERT_EQ(Form->CBTracks->currentText(), track);
    };
    const auto only = [&users](std::initializer_list<int> kept) {
        std::map<QString, bool> days;
        for (int day : kept)
            days[DayOf(day)] = users.at(DayOf(day));
        return days;
    };
    choose("Kart");
    EXPECT_EQ(Days(), only({15, 13, 12, 9, 7, 1}));
    EXPECT_EQ(OpenSessions(), std::set<int>());

    // Stored while Spa's sessions are hidden: its day was never shown.
    const int monday = StoreSession("Spa", "Max", At(4, 10, 0));
    choose("Spa");
    std::map<QString, bool> spa = only({12, 10});
    spa[DayOf(4)] = true;
    EXPECT_EQ(Days(), spa);
    ASSERT_NE(Find(-monday), nullptr);

    // Monday was last seen open.
    choose("All tracks");
    std::map<QString, bool> all = users;
    all[DayOf(4)] = true;
    EXPECT_EQ(Days(), all);
}

// data.db removed under the window and put back (a backup restored with rm and cp), the window
// looking in between: the tree stood empty, and the sessions came back under days all closed.
TEST_F(SessionTreeRebuild, DataDbRemovedAndPutBackBringsEveryDayBackAsTheUserLeftIt) {
    SeedTheUsersTree();
    const std::map<QString, bool> users = Days();
    const QString dataDb = Folder.PathOf("data.db");
    const QString backup = Folder.PathOf("backup.db");
    ASSERT_TRUE(QFile::copy(dataDb, backup));
    ASSERT_TRUE(QFile::remove(dataDb));
    NextLook();
    ASSERT_EQ(Tree().topLevelItemCount(), 0);
    QFile::remove(dataDb); // the empty one the window made
    ASSERT_TRUE(QFile::copy(backup, dataDb));
    NextLook();
    EXPECT_EQ(Days(), users);
}

// Another file renamed over data.db holds other sessions under the keys of this one's: the tree
// opened and selected the other file's session and lap under the keys of those the user had
// opened and selected, with its day, which the user had never seen.
TEST_F(SessionTreeRebuild, AnotherFileOverDataDbOpensAndSelectsNothingTheUserDidNotUnderItsKeys) {
    const QString dataDb = Folder.PathOf("data.db");
    const QString other = Folder.PathOf("other.db");
    const int spa = StoreSession("Spa", "Bob", At(20, 9, 0));
    StoreSession("Spa", "Bob", At(20, 11, 0));
    ASSERT_TRUE(QFile::copy(dataDb, other));
    Data::TManager::DeleteInstance();
    ASSERT_TRUE(QFile::remove(dataDb));
    const int kart = StoreSession("Kart", "Ann", At(12, 10, 0));
    ASSERT_EQ(kart, spa) << "the same key in both files";
    const int lap = LapIds(kart)[1];
    ASSERT_EQ(lap, LapIds(spa)[1]);
    Shown();
    ClickElement(Item(lap), E::eCheckBox);
    ASSERT_TRUE(Find(-kart)->isExpanded());

    ASSERT_EQ(Platform::ReplaceFile(other, dataDb), 0);
    NextLook();
    ASSERT_NE(Find(-spa), nullptr);
    ASSERT_EQ(Find(-spa)->data(0, E::DriverRole).toString(), "Bob");
    EXPECT_FALSE(Find(-spa)->isExpanded());
    EXPECT_FALSE(Find(-spa)->parent()->isExpanded()) << "a day never shown, closed as every other";
    EXPECT_TRUE(Tree().selectedItems().isEmpty());
}

// The main window on a "data.db" that another program (a child process of its own, as the
// download tool or a second window is) stores into, deletes from and modifies meanwhile.
#include "DisplayServerPort.h"
#include "LoopbackClient.h"
#include "MainWindowFixture.h"
#include "OtherProgram.h"
#include "data/SessionFile.h"
#include "file/Db.h"
#include "file/Parameters.h"
#include "ui/ArcDial.h"
#include "ui/TrackBar.h"
#include "ui/UnitSessionInformations.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <functional>
#include <string>

using E = TSessionTreeDelegate;

namespace {

const QString SessionGone = "This session is no longer in data.db: another program deleted it.";
const QString LapGone = "This lap is no longer in data.db: another program deleted it.";

std::string Key(int key) {
    return std::to_string(key);
}

std::string When(TTimeValue start) {
    return std::to_string(start.Value());
}

class FollowDataFile : public MainWindowFixture {
protected:
    TOtherProgram& Other() {
        if (!OtherProgram)
            OtherProgram = std::make_unique<TOtherProgram>(Folder.PathOf("data.db"));
        return *OtherProgram;
    }
    // Time enough for the window's next look at the file.
    void NextLook() { Timers.Advance(RyFile::TDb::BaseWatchInterval + RyFile::TDb::WatchIntervalSpread); }

    // The session ids of the tree, in its order.
    std::vector<int> TreeSessions() {
        std::vector<int> ids;
        for (int d = 0; d < Tree().topLevelItemCount(); ++d)
            for (int s = 0; s < Tree().topLevelItem(d)->childCount(); ++s)
                ids.push_back(-E::Tag(Tree().topLevelItem(d)->child(s)));
        return ids;
    }
    std::vector<int> LapRows(int session) {
        std::vector<int> ids;
        if (QTreeWidgetItem* item = Find(-session))
            for (int i = 0; i < item->childCount(); ++i)
                ids.push_back(E::Tag(item->child(i)));
        return ids;
    }
    QTreeWidgetItem* Selected() {
        const QList<QTreeWidgetItem*> selected = Tree().selectedItems();
        return selected.isEmpty() ? nullptr : selected.first();
    }
    QByteArray FileBytes() {
        QFile file(Folder.PathOf("data.db"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // What a fresh connection reads of every stored session that is not whole: its 11 track
    // points, its samples and lap rows that lie within them. Empty when each one is whole.
    QStringList NotWhole() {
        TPeer peer(Folder.PathOf("data.db"));
        QStringList broken;
        if (peer.Value("PRAGMA integrity_check") != "text:ok")
            broken << "integrity";
        const int count = peer.Value("SELECT count(*) FROM TSESSIONS_V3").section(':', 1).toInt();
        for (int i = 0; i < count; ++i) {
            const QString n =
                peer.Value(QString("SELECT CIDX FROM TSESSIONS_V3 ORDER BY CIDX LIMIT 1 OFFSET %1").arg(i))
                    .section(':', 1);
            const QString samples = peer.Value("SELECT count(*) FROM TS" + n + "_REC_V2");
            const QString outside = peer.Value(
                "SELECT count(*) FROM TSESSIONS_LAPS_V1 WHERE CSESSION=" + n +
                " AND (CSTART < 1 OR CEND < CSTART OR CEND > (SELECT count(*) FROM TS" + n + "_REC_V2))");
            if (peer.Value("SELECT count(*) FROM TS" + n + "_PTS_V2") != "integer:11" ||
                samples == "integer:0" || samples.startsWith("error") || outside != "integer:0" ||
                peer.Value("SELECT count(*) FROM TSESSIONS_LAPS_V1 WHERE CSESSION=" + n) == "integer:0")
                broken << n;
        }
        return broken;
    }
    // The next modal window is the error box; its text is kept. Any other window is closed.
    static TModalScript::TAction Told(QString* text) {
        return [text](QWidget* modal) {
            auto* box = dynamic_cast<QMessageBox*>(modal);
            if (!box) {
                ADD_FAILURE() << "not the error box but " << modal->metaObject()->className();
                if (auto* dialog = dynamic_cast<QDialog*>(modal))
                    dialog->reject();
                return;
            }
            *text = box->text();
            box->accept();
        };
    }

    std::unique_ptr<TOtherProgram> OtherProgram;
};

} // namespace

// The tree was built once, at start-up: what another program stored, deleted or modified never
// showed, and a deleted session kept replaying and was served to the display's clients.
TEST_F(FollowDataFile,
       TreeShowsWhatAnotherProgramStoredDeletedAndModifiedAtItsNextLookKeepingWhatTheUserChose) {
    const TFreeDisplayServerPort port;
    const int a = StoreSession("Kart", "Ann", At(1, 10, 0));
    const int b = StoreSession("Kart", "Bob", At(1, 12, 0));
    const int c = StoreSession("Spa", "Cid", At(2, 9, 0));
    const std::vector<int> laps = LapIds(a);
    Shown();
    Timers.Advance(1000); // the start-up release: the display server listens
    Item(-a)->parent()->setExpanded(true);
    Item(-a)->setExpanded(true);
    ClickElement(Item(laps[0]), E::eCheckBox);
    ClickElement(Item(laps[1]), E::eCheckBox);
    Find(-c)->parent()->setExpanded(false);
    ASSERT_EQ(Selected(), Item(laps[1]));

    const int d = Other().Store("store " + When(At(1, 11, 0)) + " Kart Dan 2");
    ASSERT_GT(d, 0);
    ASSERT_EQ(Other().Run("delete " + Key(c)), "ok");
    ASSERT_EQ(Other().Run("modify " + Key(a) + " Zed Kart"), "ok");
    NextLook();
    ASSERT_EQ(TreeSessions(), std::vector<int>({b, d, a}));
    EXPECT_EQ(Find(-a)->data(0, E::DriverRole).toString(), "Zed");
    EXPECT_EQ(Find(-d)->data(0, E::DriverRole).toString(), "Dan");
    EXPECT_TRUE(Find(-a)->isExpanded() && Find(-a)->parent()->isExpanded());
    EXPECT_FALSE(Find(-d)->isExpanded() || Find(-b)->isExpanded());
    EXPECT_EQ(LapRows(a), laps);
    EXPECT_EQ(Displayed(), std::vector<int>({laps[0], laps[1]}));
    EXPECT_TRUE(Checked(Find(laps[0])) && Checked(Find(laps[1])) && !Checked(Find(laps[2])));
    EXPECT_TRUE(ColourShown(Find(laps[1])));
    EXPECT_EQ(Selected(), Find(laps[1]));
    EXPECT_EQ(Form->CBTracks->count(), 2) << "All tracks, Kart: Spa went with its one session";

    TLoopbackClient client(port.Port());
    const auto served = [&client] {
        std::string line;
        if (!client.Send("?TRACK_INF\n") || !WaitUntil([&] { return client.TakeLine(line); }))
            return std::string("no answer");
        return line;
    };
    EXPECT_EQ(served(), "@TRACK_INF|Kart|Zed|NE|0");

    // Many at once, and the session whose laps replay taken away.
    ASSERT_EQ(Other().Run("storemany 200 " + When(At(3, 8, 0))), "ok");
    ASSERT_EQ(Other().Run("delete " + Key(a)), "ok");
    NextLook();
    EXPECT_EQ(TreeSessions().size(), 202u);
    EXPECT_EQ(Find(-a), nullptr);
    EXPECT_TRUE(Displayed().empty());
    EXPECT_TRUE(Form->LayoutClient->isHidden());
    EXPECT_EQ(Selected(), nullptr);
    EXPECT_EQ(served(), "@TRACK_INF");

    // The user scrolled down the day of the many: the next change keeps the place.
    Find(-b)->parent()->setExpanded(false);
    Tree().topLevelItem(0)->setExpanded(true);
    QScrollBar& bar = *Tree().verticalScrollBar();
    Tree().scrollToItem(Tree().topLevelItem(0)->child(100), QAbstractItemView::PositionAtTop);
    const int scrolled = bar.value();
    ASSERT_GT(scrolled, 0);
    ASSERT_EQ(Other().Run("modify " + Key(b) + " Bea Kart"), "ok");
    NextLook();
    QCoreApplication::processEvents(); // the view lays its rows out again
    EXPECT_EQ(bar.value(), scrolled);
    EXPECT_FALSE(Find(-b)->parent()->isExpanded());
    EXPECT_EQ(Find(-b)->data(0, E::DriverRole).toString(), "Bea");
    EXPECT_EQ(NotWhole(), QStringList());
}

// Each acted on what the window last read: the tick cleared the replay, "Display all laps"
// replayed the dropped samples, the export saved a row of defaults with them, the modify was
// dropped without a word.
TEST_F(FollowDataFile, ActionsOnASessionAnotherProgramDeletedSayItIsGoneAndWriteNothing) {
    const int keep = StoreSession("Home", "Kim", At(1, 8, 0));
    QByteArray before;
    const auto deleteNow = [&](int session) {
        ASSERT_EQ(Other().Run("delete " + Key(session)), "ok");
        before = FileBytes();
    };
    const auto trigger = [this](QAction* action) { return [action] { action->trigger(); }; };
    // The other program deletes the session before the action, or while the action's own
    // dialog stands open; that dialog is then filled and accepted.
    const TModalScript::TAction choose = [](QWidget* modal) {
        auto* dialog = dynamic_cast<QFileDialog*>(modal);
        ASSERT_TRUE(dialog);
        dialog->selectFile("Race");
        static_cast<QDialog*>(dialog)->accept();
    };
    const TModalScript::TAction modify = [](QWidget* modal) {
        auto* dialog = dynamic_cast<TDialogSessionInformations*>(modal);
        ASSERT_TRUE(dialog);
        dialog->EditDriver->setText("Zoe");
        dialog->Button1->click();
    };
    struct Case {
        const char* name;
        TModalScript::TAction dialog;
        QString told;
    };
    const Case cases[] = {
        {"tick", {}, SessionGone},
        {"display all laps", {}, SessionGone},
        {"export", {}, SessionGone},
        {"export, deleted while the file dialog is open", choose, SessionGone},
        {"modify", {}, SessionGone},
        {"modify, deleted while the dialog is open", modify,
         SessionGone + " The driver and track were not stored."},
        {"delete", {}, SessionGone},
    };
    std::vector<int> sessions;
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        sessions.push_back(StoreSession("Track" + QString::number(i), "Doe", At(2, 9 + i, 0)));
    TMainForm& form = Shown();
    const std::function<void()> acts[] = {
        [&] { ClickElement(Find(LapRows(sessions[0])[1]), E::eCheckBox); },
        trigger(form.MenuDisplayAllLaps),
        trigger(form.MenuSaveSession),
        trigger(form.MenuSaveSession),
        trigger(form.MenuSessionInformation),
        trigger(form.MenuSessionInformation),
        trigger(form.MenuDeleteSession),
    };
    ClickElement(Item(LapIds(keep)[0]), E::eCheckBox);
    Item(-sessions[0])->parent()->setExpanded(true);
    Item(-sessions[0])->setExpanded(true);
    Other();

    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const int session = sessions[i];
        ASSERT_NE(Find(-session), nullptr) << "the window has not looked since";
        Tree().setCurrentItem(Find(-session));
        QString told;
        {
            TModalScript script;
            if (c.dialog)
                script.Then([&, session](QWidget* modal) {
                    deleteNow(session);
                    c.dialog(modal);
                });
            else
                deleteNow(session);
            script.Then(Told(&told));
            acts[i]();
        }
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(FileBytes(), before);
        EXPECT_EQ(Find(-session), nullptr);
        EXPECT_EQ(Displayed(), std::vector<int>{LapIds(keep)[0]}) << "the replay stays as it was";
        EXPECT_TRUE(QDir(Folder.Path()).entryList({"*.tvx"}).isEmpty());
    }
    EXPECT_EQ(NotWhole(), QStringList());
}

// The dialog showed the driver and track the window read at start-up; saved, the driver went
// beside the track the window knew, while the file held the other program's.
TEST_F(FollowDataFile, ModifyShowsTheStoredDriverAndTrackAndTheTreeShowsWhatTheFileHoldsAfterIt) {
    const TFreeDisplayServerPort port;
    const int s = StoreSession("Kart", "Ann", At(1, 10, 0));
    Shown();
    Timers.Advance(1000); // the start-up release: the display server listens
    ClickElement(Item(LapIds(s)[0]), E::eCheckBox);
    ASSERT_EQ(Other().Run("modify " + Key(s) + " Bob Spa"), "ok");
    Tree().setCurrentItem(Find(-s));
    QString shown;
    TModalScript script;
    script.Then([&](QWidget* modal) {
        auto* dialog = dynamic_cast<TDialogSessionInformations*>(modal);
        ASSERT_TRUE(dialog);
        shown = dialog->EditDriver->text() + " " + dialog->EditTrack->text();
        // The other program changes the track again while the user changes the driver.
        ASSERT_EQ(Other().Run("modify " + Key(s) + " Bob Monza"), "ok");
        dialog->EditDriver->setText("Zoe");
        dialog->Button1->click();
    });
    Form->MenuSessionInformation->trigger();
    EXPECT_EQ(shown, "Bob Spa");
    TPeer peer(Folder.PathOf("data.db"));
    EXPECT_EQ(peer.Value(QString("SELECT CDRIVER || ' ' || CTRACK FROM TSESSIONS_V3 WHERE CIDX=%1").arg(s)),
              "text:Zoe Monza");
    EXPECT_EQ(Find(-s)->data(0, E::DriverRole).toString(), "Zoe");
    EXPECT_EQ(Find(-s)->data(0, E::TrackRole).toString(), "Monza");
    EXPECT_EQ(Displayed(), std::vector<int>{LapIds(s)[0]});
    TLoopbackClient client(port.Port());
    std::string line;
    ASSERT_TRUE(client.Send("?TRACK_INF\n"));
    ASSERT_TRUE(WaitUntil([&] { return client.TakeLine(line); }));
    EXPECT_EQ(line, "@TRACK_INF|Monza|Zoe|NE|0") << "the replayed lap's session as stored";
    EXPECT_EQ(NotWhole(), QStringList());
}

// A session's track renamed, while its lap was lap 1, to the name of another track whose view
// the user had set: at the next untick the view shown, loaded for the old name, was written over
// the other track's (zoom 150 to 75, rotation 90 to 0), though the user changed nothing. Renamed
// through "Modify driver and track" or by another program, the other track's view is shown, and
// its stored rows stay byte for byte through the untick and the close.
TEST_F(FollowDataFile, ATrackRenamedToAnotherTracksNameWhileItsLapIsLap1LeavesThatTracksViewAsStored) {
    const QString spaView =
        "SELECT group_concat(CIDENT || '=' || quote(CVALUE), ' ') FROM (SELECT CIDENT, CVALUE FROM "
        "TPARAMETERS WHERE CSECTION='Spa' ORDER BY CIDENT)";
    for (const bool here : {true, false}) {
        const int s = StoreSession("Kart", "Ann", At(here ? 1 : 2, 10, 0));
        RyFile::TParameters* spa = Data::TManager::Instance()->GetParameters("Spa");
        spa->SetValue("ZOOM", "150");
        spa->SetValue("ROTATION", "90");
        spa->SetValue("TRANSLATE_X", "-29");
        TPeer peer(Folder.PathOf("data.db"));
        const QString stored = peer.Value(spaView);
        ASSERT_EQ(stored, "text:ROTATION='90' TRANSLATE_X='-29' ZOOM='150'");
        TMainForm& form = Shown();
        const int lap = LapIds(s)[0];
        ClickElement(Item(lap), E::eCheckBox);
        ASSERT_EQ(Displayed(), std::vector<int>{lap});

        if (here) {
            Tree().setCurrentItem(Find(-s));
            TModalScript script;
            script.Then([](QWidget* modal) {
                auto* dialog = dynamic_cast<TDialogSessionInformations*>(modal);
                ASSERT_TRUE(dialog);
                dialog->EditTrack->setText("Spa");
                dialog->Button1->click();
            });
            form.MenuSessionInformation->trigger();
        } else {
            ASSERT_EQ(Other().Run("modify " + Key(s) + " Ann Spa"), "ok");
            NextLook();
        }
        EXPECT_EQ(Find(-s)->data(0, E::TrackRole).toString(), "Spa") << here;
        EXPECT_EQ(form.TrackBarZoom->Value(), 25) << here << ": Spa's zoom of 1.5 shown";
        EXPECT_EQ(form.ADRotation->Value(), 90) << here;

        ClickElement(Item(lap), E::eCheckBox);
        EXPECT_TRUE(Displayed().empty()) << here;
        EXPECT_EQ(peer.Value(spaView), stored) << here << ": the untick";
        Form.reset();
        EXPECT_EQ(peer.Value(spaView), stored) << here << ": the close";
        OtherProgram.reset();
    }
}

// The lap's key could be handed to the next lap stored: the window's "Delete Lap" then deleted
// another session's lap, and a tick replayed it, without a word.
TEST_F(FollowDataFile, DeleteLapAndTickOfALapAnotherProgramDeletedSayItIsGoneAndTouchNoOtherLap) {
    const int first = StoreSession("Kart", "Ann", At(1, 10, 0));
    int newest = StoreSession("Kart", "Bob", At(1, 12, 0));
    TMainForm& form = Shown();
    const std::function<void()> acts[] = {[&] { form.DeleteLap->trigger(); },
                                          [&] { ClickElement(Selected(), E::eCheckBox); }};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "Delete Lap" : "tick");
        ASSERT_NE(Item(-newest), nullptr);
        Item(-newest)->parent()->setExpanded(true);
        Item(-newest)->setExpanded(true);
        // The top row of the lap table: the newest session's last lap.
        const int lap = LapRows(newest).back();
        Tree().setCurrentItem(Find(lap));
        ASSERT_EQ(Other().Run("deletelap " + Key(lap)), "ok");
        const int stored = Other().Store("store " + When(At(2, 8 + round, 0)) + " Kart Cid 3");
        ASSERT_GT(stored, 0);
        const QByteArray before = FileBytes();
        QString told;
        {
            TModalScript script;
            script.Then(Told(&told));
            acts[round]();
        }
        EXPECT_EQ(told, LapGone);
        EXPECT_EQ(FileBytes(), before);
        EXPECT_TRUE(Displayed().empty());
        EXPECT_EQ(Find(lap), nullptr);
        EXPECT_EQ(LapRows(newest).size(), 2u);
        TPeer peer(Folder.PathOf("data.db"));
        EXPECT_EQ(peer.Value(QString("SELECT count(*) FROM TSESSIONS_LAPS_V1 WHERE CSESSION=%1").arg(stored)),
                  "integer:3");
        newest = stored;
    }
    EXPECT_EQ(LapIds(first).size(), 3u);
    EXPECT_EQ(NotWhole(), QStringList());
}

// The track filter was filled at start-up and after a download only.
TEST_F(FollowDataFile, TrackFilterKeepsItsChoiceAndListsTheTracksAnotherProgramStored) {
    const int kart = StoreSession("Kart", "Ann", At(1, 10, 0));
    StoreSession("Spa", "Bob", At(1, 12, 0));
    TMainForm& form = Shown();
    form.CBTracks->setCurrentIndex(form.CBTracks->findText("Kart"));
    EXPECT_EQ(TreeSessions(), std::vector<int>{kart});

    const int other = Other().Store("store " + When(At(2, 9, 0)) + " Kart Cid 2");
    ASSERT_GT(Other().Store("store " + When(At(2, 10, 0)) + " Monza Dan 2"), 0);
    NextLook();
    QStringList items;
    for (int i = 0; i < form.CBTracks->count(); ++i)
        items << form.CBTracks->itemText(i);
    EXPECT_EQ(items, QStringList({"All tracks", "Kart", "Monza", "Spa"}));
    EXPECT_EQ(form.CBTracks->currentText(), "Kart");
    EXPECT_EQ(TreeSessions(), std::vector<int>({other, kart}));
}

// A write that fails while the tree makes a session's rows (its best time corrected, refused
// here by a trigger added in the sqlite3 shell) is rolled back without a word, and the rollback
// tells of the other program's change: the tree must not be built again under the rows being
// made, and follows once they are.
TEST_F(FollowDataFile, AWriteFailingWhileRowsAreMadeDoesNotBuildTheTreeUnderThem) {
    const int stale = StoreSession("Kart", "Ann", At(1, 10, 0));
    const int other = StoreSession("Kart", "Bob", At(2, 10, 0));
    Data::TManager::DeleteInstance(); // the window reads the file as edited
    {
        TPeer peer(Folder.PathOf("data.db"));
        ASSERT_EQ(peer.Exec(QString("UPDATE TSESSIONS_V3 SET CBESTTIME=1 WHERE CIDX=%1;"
                                    "CREATE TRIGGER KEEP BEFORE UPDATE OF CBESTTIME ON TSESSIONS_V3 "
                                    "BEGIN SELECT RAISE(ABORT, 'kept'); END;")
                                .arg(stale)),
                  SQLITE_OK);
    }
    Shown();
    ASSERT_EQ(Other().Run("modify " + Key(other) + " Bea Kart"), "ok");
    Find(-stale)->parent()->setExpanded(true);
    Find(-stale)->setExpanded(true);
    EXPECT_EQ(LapRows(stale), LapIds(stale));
    // The trigger taken away again: the tree follows the other program from the event loop.
    ASSERT_EQ(TPeer(Folder.PathOf("data.db")).Exec("DROP TRIGGER KEEP"), SQLITE_OK);
    NextLook();
    EXPECT_EQ(Find(-other)->data(0, E::DriverRole).toString(), "Bea");
    EXPECT_EQ(LapRows(stale), LapIds(stale));
}

// data.db overwritten by a text file while the window runs. The tree was built in the order the
// key list kept from its last read, the sessions this window stored since at its end; the track
// filter moved to a track it did not show and cleared the replay; a tick stayed ticked with its
// lap not replayed; a session opened without its laps stood open and empty for good.
TEST_F(FollowDataFile, OnADataDbOverwrittenByTextTheTreeKeepsDateOrderAndEachActionTellsItsFailure) {
    const int one = StoreSession("Spa", "Ann", At(1, 10, 0));
    const int two = StoreSession("Kart", "Bob", At(2, 10, 0));
    TMainForm& form = Shown();
    const int three = StoreSession("Kart", "Cid", At(3, 10, 0));
    const int four = StoreSession("Kart", "Dan", At(4, 10, 0));
    const std::vector<int> laps = LapIds(two);
    ClickElement(Item(laps[0]), E::eCheckBox);
    ASSERT_EQ(Displayed(), std::vector<int>{laps[0]});
    Synthetic::TCircuit circuit;
    Data::TSession imported = circuit.Session();
    imported.DateTime = At(5, 10, 0);
    const QString tvx = Folder.PathOf("five.tvx");
    Data::TSessionFile::Write(imported, circuit.Download(), tvx);
    {
        QFile file(Folder.PathOf("data.db"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_GT(file.write(QByteArray("not a database\n").repeated(1 << 12)), 0);
    }
    const std::vector<int> shown = TreeSessions();
    ASSERT_EQ(shown, std::vector<int>({two, one}));

    struct Step {
        const char* Name;
        std::function<void()> Act;
    };
    const Step steps[] = {
        {"the track filter", [&] { form.CBTracks->setCurrentIndex(form.CBTracks->findText("Spa")); }},
        {"a tick", [&] { ClickElement(Find(laps[1]), E::eCheckBox); }},
        {"a session opened", [&] { ClickElement(Find(-one), E::eExpand); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        QString told;
        TModalScript script;
        script.Then(Told(&told));
        step.Act();
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(told.contains("not a database")) << told.toStdString();
        EXPECT_EQ(form.CBTracks->currentIndex(), 0);
        EXPECT_EQ(TreeSessions(), shown);
        EXPECT_EQ(Displayed(), std::vector<int>{laps[0]});
        EXPECT_TRUE(Checked(Find(laps[0])));
        EXPECT_FALSE(Checked(Find(laps[1])) || ColourShown(Find(laps[1])));
        EXPECT_FALSE(Find(-one)->isExpanded());
        EXPECT_EQ(Find(-one)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator)
            << "opened again, read again";
    }

    // An import builds the tree before it reads its file: from what was read of data.db, newest
    // first, the sessions stored since in their places.
    QString told;
    {
        TModalScript script;
        script.Then(ChooseFileAction(tvx)).Then(Told(&told));
        form.ImportSessionFromFile->trigger();
    }
    EXPECT_TRUE(told.contains("not a database")) << told.toStdString();
    EXPECT_EQ(TreeSessions(), std::vector<int>({four, three, two, one}));
}

// A session the window stores (an import, a download) while another program's store is not seen
// yet: the session list found more rows in the file than it held, took none of them, and was
// left empty: the tree showed no session at all until the next change of the file.
TEST_F(FollowDataFile, AStoreBeforeTheWindowSawAnotherProgramsStoreListsEverySessionItRead) {
    const int one = StoreSession("Kart", "Ann", At(1, 10, 0));
    const int three = StoreSession("Kart", "Bob", At(3, 10, 0));
    TMainForm& form = Shown();
    const int other = Other().Store("store " + When(At(2, 9, 0)) + " Kart Cid 2");
    ASSERT_GT(other, 0);
    Synthetic::TCircuit circuit;
    Data::TSession imported = circuit.Session();
    imported.DateTime = At(4, 10, 0);
    const QString tvx = Folder.PathOf("four.tvx");
    Data::TSessionFile::Write(imported, circuit.Download(), tvx);
    TriggerChoosingFile(*form.ImportSessionFromFile, tvx);
    const int four = Data::TManager::Instance()->GetDbSessions()->FindCidx(
        Data::TDbSessions::fDateTime, QString::number(At(4, 10, 0).Value()));
    ASSERT_GT(four, 0);
    EXPECT_EQ(TreeSessions(), std::vector<int>({four, three, one}));
    ASSERT_NE(Find(-four), nullptr);
    EXPECT_TRUE(Find(-four)->isExpanded());
    NextLook();
    EXPECT_EQ(TreeSessions(), std::vector<int>({four, three, other, one}));
}

// A tick looks at the file first; another program's session stored in a day above built the tree
// again with the rows below it moved down by its height, under the pointer.
TEST_F(FollowDataFile, ATickWhoseLookFindsAnotherProgramsSessionAboveLeavesTheClickedRowInPlace) {
    std::vector<int> many;
    for (int hour = 8; hour < 18; ++hour)
        many.push_back(StoreSession("Kart", "Ann", At(3, hour, 0)));
    const int session = StoreSession("Kart", "Bob", At(2, 10, 0));
    std::vector<int> below;
    for (int hour = 8; hour < 18; ++hour)
        below.push_back(StoreSession("Kart", "Eve", At(1, hour, 0)));
    const std::vector<int> laps = LapIds(session);
    Shown();
    Find(-many[0])->parent()->setExpanded(true);
    Find(-below[0])->parent()->setExpanded(true);
    Item(laps[0]);
    Tree().scrollToItem(Find(-many[5]), QAbstractItemView::PositionAtTop);
    ASSERT_GT(Tree().verticalScrollBar()->value(), 0);
    const int other = Other().Store("store " + When(At(3, 7, 0)) + " Kart Cid 2");
    ASSERT_GT(other, 0);

    const int top = Tree().visualItemRect(Find(laps[1])).top();
    ASSERT_TRUE(Tree().viewport()->rect().contains(Tree().visualItemRect(Find(laps[1]))));
    ClickElement(Find(laps[1]), E::eCheckBox);
    ASSERT_NE(Find(-other), nullptr);
    ASSERT_NE(Find(laps[1]), nullptr);
    EXPECT_EQ(Tree().visualItemRect(Find(laps[1])).top(), top);
    EXPECT_EQ(Displayed(), std::vector<int>{laps[1]});
    EXPECT_EQ(Selected(), Find(laps[1]));
    EXPECT_TRUE(Find(-other)->parent()->isExpanded() && Find(-session)->parent()->isExpanded());
}

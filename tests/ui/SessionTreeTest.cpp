#include "LocaleScope.h"
#include "MainWindowFixture.h"
#include "OtherProgram.h"
#include "file/Db.h"
#include "ui/UnitSessionInformations.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>

using E = TSessionTreeDelegate;

namespace {

// Two UTF-16 units; a flag is two characters of two units each.
const QString Smile = QString::fromUtf8("\xF0\x9F\x98\x80");
const QString Flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");

// Text as an input method commits it, in one event.
void Commit(QLineEdit* edit, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(edit, &event);
}

// A key giving the character, as a keyboard layout or a compose sequence does (QTest::keyClicks
// types Latin-1 only).
void Press(QLineEdit* edit, const QString& character) {
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, character, Qt::NoModifier);
}

class SessionTree : public MainWindowFixture {
protected:
    void Expand(int session) {
        QTreeWidgetItem* item = Item(-session);
        item->parent()->setExpanded(true);
        item->setExpanded(true);
    }
    void RightClick(QTreeWidgetItem* item) {
        Tree().scrollToItem(item);
        QTest::mouseClick(Tree().viewport(), Qt::RightButton, {}, Tree().visualItemRect(item).center());
    }
    // Stores the circuit of that many 4 s laps after edit changed its records; gives its key.
    static int StoreCircuit(int laps, const std::function<void(Data::TSessionDownload&)>& edit) {
        Synthetic::TCircuit circuit;
        circuit.LapCount = laps;
        circuit.SamplesPerLap = 40;
        Data::TSession header = circuit.Session();
        Data::TSessionDownload body = circuit.Download();
        edit(body);
        return Data::TManager::Instance()->GetDbSessions()->InsertSession(header, body);
    }
    QStringList LapTexts(int session) {
        QStringList texts;
        QTreeWidgetItem* item = Item(-session);
        for (int i = 0; i < item->childCount(); ++i)
            texts << item->child(i)->text(0);
        return texts;
    }
    // The lap rows made so far are ticked, and show their colour button in the replay's colour
    // of their lap, exactly for the laps the replay holds.
    void ExpectRowsShowTheReplay() {
        std::vector<int> displayed = Displayed();
        std::vector<int> ticked;
        std::vector<int> coloured;
        std::vector<int> otherColour;
        for (QTreeWidgetItemIterator it(&Tree()); *it; ++it) {
            const int lap = E::Tag(*it);
            if (lap <= 0)
                continue;
            if (Checked(*it))
                ticked.push_back(lap);
            if (ColourShown(*it)) {
                coloured.push_back(lap);
                if ((*it)->data(0, E::ColourRole).toUInt() != DisplayedColour(lap))
                    otherColour.push_back(lap);
            }
        }
        std::sort(displayed.begin(), displayed.end());
        std::sort(ticked.begin(), ticked.end());
        std::sort(coloured.begin(), coloured.end());
        EXPECT_EQ(ticked, displayed) << "ticked rows";
        EXPECT_EQ(coloured, displayed) << "colour buttons shown";
        EXPECT_EQ(otherColour, std::vector<int>()) << "colour buttons in another colour than the replay's";
    }
};

} // namespace

TEST_F(SessionTree, TickingLapsDisplaysThemInTheirColoursAndASixthSpringsBack) {
    const int session = StoreSession("Kart", "Ann", At(1, 10, 0), 6);
    const std::vector<int> laps = LapIds(session);
    Shown();
    for (int i = 0; i < 6; ++i)
        ClickElement(Item(laps[i]), E::eCheckBox);
    EXPECT_EQ(Displayed(), std::vector<int>(laps.begin(), laps.begin() + 5));
    for (int i = 0; i < 5; ++i) {
        QTreeWidgetItem* lap = Item(laps[i]);
        EXPECT_TRUE(Checked(lap) && ColourShown(lap)) << i;
        EXPECT_EQ(lap->data(0, E::ColourRole).toUInt(), DisplayedColour(laps[i])) << i;
    }
    EXPECT_FALSE(Checked(Item(laps[5])));
    EXPECT_FALSE(ColourShown(Item(laps[5])));

    // Unticking takes a lap off and hides its colour button.
    ClickElement(Item(laps[1]), E::eCheckBox);
    EXPECT_EQ(Displayed(), std::vector<int>({laps[0], laps[2], laps[3], laps[4]}));
    EXPECT_FALSE(ColourShown(Item(laps[1])));
    Shoot(*Form, "main-laps-ticked.png");
}

TEST_F(SessionTree, ColourButtonActsOnItsOwnRowNotOnTheSelectedOne) {
    const int session = StoreSession("Kart", "Ann", At(1, 10, 0));
    const std::vector<int> laps = LapIds(session);
    Shown();
    ClickElement(Item(laps[0]), E::eCheckBox);
    ClickElement(Item(laps[1]), E::eCheckBox);
    const unsigned first = DisplayedColour(laps[0]);
    const unsigned second = DisplayedColour(laps[1]);
    // The second lap is selected now; the first lap's button is pressed.
    ClickElement(Item(laps[0]), E::eColorButton);
    EXPECT_NE(DisplayedColour(laps[0]), first);
    EXPECT_EQ(DisplayedColour(laps[1]), second);
    EXPECT_EQ(Item(laps[0])->data(0, E::ColourRole).toUInt(), DisplayedColour(laps[0]));
}

TEST_F(SessionTree, CollapsingByTheExpanderTakesLapsOffButADoubleClickDoesNot) {
    const int session = StoreSession("Kart", "Ann", At(1, 10, 0));
    const std::vector<int> laps = LapIds(session);
    Shown();
    ClickElement(Item(laps[0]), E::eCheckBox);
    ClickElement(Item(laps[2]), E::eCheckBox);

    // A double click on the row (not on a button) collapses and expands, laps stay.
    QTreeWidgetItem* item = Item(-session);
    const QPoint onDriver = Tree().visualItemRect(item).topLeft() + QPoint(100, 18);
    QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, {}, onDriver);
    EXPECT_FALSE(item->isExpanded());
    EXPECT_EQ(Displayed(), std::vector<int>({laps[0], laps[2]}));
    QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, {}, onDriver);
    EXPECT_TRUE(item->isExpanded());

    ClickElement(item, E::eExpand);
    EXPECT_FALSE(item->isExpanded());
    EXPECT_TRUE(Displayed().empty());
    EXPECT_FALSE(Checked(Item(laps[0])) || Checked(Item(laps[2])));
    EXPECT_FALSE(ColourShown(Item(laps[0])) || ColourShown(Item(laps[2])));

    // A double click on a lap toggles its box.
    ClickElement(item, E::eExpand);
    QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, {},
                       Tree().visualItemRect(Item(laps[1])).topLeft() + QPoint(60, 12));
    EXPECT_EQ(Displayed(), std::vector<int>({laps[1]}));
}

TEST_F(SessionTree, LapsWithTheBestTimeAreGreen) {
    const int session = StoreCircuit(3, [](Data::TSessionDownload& body) {
        body.Laps.Ref(2).Time = TTimeValue(body.Laps.GetRef(2).Time.Value() + 100000);
    });
    Shown();
    const std::vector<int> laps = LapIds(session);
    const auto green = [&](int i) {
        return Item(laps[i])->foreground(0).color() == QColor::fromRgba(0xFF009900);
    };
    EXPECT_TRUE(green(0));
    EXPECT_FALSE(green(1));
    EXPECT_TRUE(green(2));
    EXPECT_EQ(LapTexts(session), QStringList({"01 - 04.00", "02 - 04.10", "03 - 04.00"}));
}

// Before, the lap the session ended in, timed to its first sector point only, read "04 - 01.33"
// in green: the session's best, in a session stored by the older store and by the new one alike.
TEST_F(SessionTree, TheUnfinishedLastLapSaysSoAndIsNeverGreenAlsoInASessionStoredBefore) {
    TTimeValue part;
    const int session = StoreCircuit(4, [&](Data::TSessionDownload& body) {
        body.Laps.Ref(2).Time = TTimeValue(body.Laps.GetRef(2).Time.Value() - 100000);
        // Left past its first sector point.
        Data::TLap& last = body.Laps.Ref(4);
        last.End = last.Start + 20;
        for (int k = 1; k < 5; ++k)
            last.SectorTimes[k] = TTimeValue();
        part = last.Time = last.SectorTimes[0];
    });
    // As the older store left it: the unfinished lap's time for the best.
    Data::TManager::Instance()->GetDbSessions()->SetValueAsInt64(session, Data::TDbSessions::fBestTime,
                                                                 part.Value() / 1000);

    TMainForm& form = Shown();
    const std::vector<int> laps = LapIds(session);
    EXPECT_EQ(LapTexts(session), QStringList({"01 - 04.00", "02 - 03.90", "03 - 04.00", "04 - unfinished"}));
    for (int i = 0; i < 4; ++i) {
        QTreeWidgetItem* lap = Item(laps[static_cast<std::size_t>(i)]);
        EXPECT_EQ(lap->foreground(0).color() == QColor::fromRgba(0xFF009900), i == 1) << i;
        EXPECT_EQ(lap->data(0, E::UnfinishedRole).toBool(), i == 3) << i;
    }
    // Kept to be replayed with the others.
    Tree().setCurrentItem(Item(-session));
    form.MenuDisplayAllLaps->trigger();
    EXPECT_EQ(Displayed(), laps);
    Shoot(form, QStringLiteral("main-unfinished-lap.png"));
}

TEST_F(SessionTree, LapRowsAreMadeOnceOnFirstExpansionAfterAStaleBestTimeIsCorrected) {
    const int older = StoreSession("Kart", "Ann", At(1, 10, 0), 3);
    StoreSession("Kart", "Bob", At(2, 10, 0), 3);
    Data::TDbSessions* sessions = Data::TManager::Instance()->GetDbSessions();
    // A best time no lap holds, as an older program may have left it.
    sessions->SetValueAsInt64(older, Data::TDbSessions::fBestTime, 1);
    Shown();
    QTreeWidgetItem* session = Find(-older);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->childCount(), 0);
    EXPECT_EQ(sessions->GetValueAsInt64(older, Data::TDbSessions::fBestTime), 1);

    session->parent()->setExpanded(true);
    session->setExpanded(true);
    const std::vector<int> laps = LapIds(older);
    EXPECT_EQ(LapTexts(older), QStringList({"01 - 04.00", "02 - 04.00", "03 - 04.00"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Find(laps[static_cast<std::size_t>(i)])->foreground(0).color(),
                  QColor::fromRgba(0xFF009900))
            << i;
    EXPECT_EQ(sessions->GetValueAsInt64(older, Data::TDbSessions::fBestTime), 4000);

    session->setExpanded(false);
    session->setExpanded(true);
    EXPECT_EQ(session->childCount(), 3);
}

// The days stand as the user left them: the newest open since the start, the oldest closed.
TEST_F(SessionTree, FilterShowsOnlyItsTrackWithItsSessionsClosedAndClearsTheDisplay) {
    const int kart = StoreSession("Kart", "Ann", At(1, 10, 0));
    StoreSession("kart", "Bob", At(2, 10, 0));
    const int kart2 = StoreSession("Kart", "Cid", At(3, 10, 0));
    TMainForm& form = Shown();
    ClickElement(Item(LapIds(kart2)[0]), E::eCheckBox);
    ASSERT_EQ(Displayed().size(), 1u);

    form.CBTracks->setCurrentIndex(form.CBTracks->findText("Kart"));
    EXPECT_TRUE(Displayed().empty());
    ASSERT_EQ(Tree().topLevelItemCount(), 2);
    for (int d = 0; d < 2; ++d) {
        EXPECT_EQ(Tree().topLevelItem(d)->isExpanded(), d == 0);
        EXPECT_FALSE(Tree().topLevelItem(d)->child(0)->isExpanded());
    }
    EXPECT_EQ(TSessionTreeDelegate::Tag(Tree().topLevelItem(1)->child(0)), -kart);
}

TEST_F(SessionTree, TickingALapOfAnotherTrackClearsTheDisplayKeepsExpandedSessionsAndSelectsTheLap) {
    const int a = StoreSession("Kart", "Ann", At(1, 10, 0));
    const int b = StoreSession("Paul Ricard", "Bob", At(2, 10, 0));
    Shown();
    Expand(a);
    Expand(b);
    ClickElement(Item(LapIds(a)[0]), E::eCheckBox);
    ClickElement(Item(LapIds(a)[1]), E::eCheckBox);
    const int other = LapIds(b)[2];
    ClickElement(Item(other), E::eCheckBox);
    EXPECT_EQ(Displayed(), std::vector<int>{other});
    EXPECT_TRUE(Item(-a)->isExpanded());
    EXPECT_TRUE(Item(-b)->isExpanded());
    EXPECT_FALSE(Checked(Item(LapIds(a)[0])));
    EXPECT_TRUE(Checked(Item(other)));
    ASSERT_EQ(Tree().selectedItems().size(), 1);
    EXPECT_EQ(Tree().selectedItems().first(), Item(other));
}

TEST_F(SessionTree, DeleteLapFromItsPopupRenumbersTheLaterLaps) {
    const int session = StoreSession("Kart", "Ann", At(1, 10, 0));
    const std::vector<int> laps = LapIds(session);
    TMainForm& form = Shown();
    RightClick(Item(laps[1]));
    EXPECT_TRUE(form.PopupMenuLap->isVisible());
    EXPECT_FALSE(form.PopupMenu->isVisible());
    form.PopupMenuLap->hide();
    form.DeleteLap->trigger();
    EXPECT_EQ(Item(laps[1]), nullptr);
    EXPECT_EQ(LapTexts(session), QStringList({"01 - 04.00", "02 - 04.00"}));
    EXPECT_TRUE(Item(-session)->isExpanded());

    // A day header opens no pop-up.
    RightClick(Tree().topLevelItem(0));
    EXPECT_FALSE(form.PopupMenu->isVisible() || form.PopupMenuLap->isVisible());
}

TEST_F(SessionTree, ModifyDriverAndTrackWritesWhatTheDialogHoldsHoweverItClosed) {
    const int session = StoreSession("Kart", "Ann", At(1, 10, 0));
    TMainForm& form = Shown();
    RightClick(Item(-session));
    EXPECT_TRUE(form.PopupMenu->isVisible());
    form.PopupMenu->hide();
    TModalScript script;
    script.Then([](QWidget* modal) {
        auto* dialog = dynamic_cast<TDialogSessionInformations*>(modal);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Modify driver and track");
        EXPECT_EQ(dialog->EditDriver->text(), "Ann");
        EXPECT_EQ(dialog->EditTrack->text(), "Kart");
        dialog->EditDriver->setText("<b>Zoe</b>");
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    form.MenuSessionInformation->trigger();
    TPeer peer(Folder.PathOf("data.db"));
    EXPECT_EQ(peer.Value(QString("SELECT CDRIVER FROM TSESSIONS_V3 WHERE CIDX=%1").arg(session)),
              "text:<b>Zoe</b>");
    EXPECT_EQ(peer.Value(QString("SELECT CTRACK FROM TSESSIONS_V3 WHERE CIDX=%1").arg(session)), "text:Kart");
    EXPECT_EQ(Item(-session)->data(0, E::DriverRole).toString(), "<b>Zoe</b>");
}

TEST_F(SessionTree, ModifyDriverAndTrackStoresTheWholeCharactersTheBoxesShow) {
    const int session = StoreSession("Kart", "Ann", At(1, 10, 0));
    TMainForm& form = Shown();
    Tree().setCurrentItem(Item(-session));
    QString driver;
    QString track;
    TModalScript script;
    script.Then([&](QWidget* modal) {
        auto* dialog = dynamic_cast<TDialogSessionInformations*>(modal);
        ASSERT_TRUE(dialog);
        dialog->EditDriver->clear();
        QTest::keyClicks(dialog->EditDriver, "aaaaaaaaaaaaaaa");
        Commit(dialog->EditDriver, Flag);
        dialog->EditTrack->clear();
        QTest::keyClicks(dialog->EditTrack, "bbbbbbbbbbbbbb");
        Press(dialog->EditTrack, Smile);
        driver = dialog->EditDriver->text();
        track = dialog->EditTrack->text();
        dialog->Button1->click();
    });
    form.MenuSessionInformation->trigger();
    EXPECT_EQ(driver, QString(15, u'a'));
    EXPECT_EQ(track, QString(14, u'b') + Smile);
    TPeer peer(Folder.PathOf("data.db"));
    EXPECT_EQ(peer.Value(QString("SELECT CDRIVER FROM TSESSIONS_V3 WHERE CIDX=%1").arg(session)),
              "text:" + driver);
    EXPECT_EQ(peer.Value(QString("SELECT CTRACK FROM TSESSIONS_V3 WHERE CIDX=%1").arg(session)),
              "text:" + track);
    EXPECT_EQ(Item(-session)->data(0, E::DriverRole).toString(), driver);
    EXPECT_EQ(Item(-session)->data(0, E::TrackRole).toString(), track);
}

// The boxes hold 16 UTF-16 units, as the session table does.
TEST(SessionInformations, BoxesKeepWholeCharactersAtTheirLimitHoweverTheTextComes) {
    using TType = std::function<void(QLineEdit*, const QString& letters, const QString& character)>;
    struct Way {
        const char* name;
        TType type;
    };
    const Way ways[] = {
        {"typed, then committed by an input method",
         [](QLineEdit* edit, const QString& letters, const QString& character) {
             QTest::keyClicks(edit, letters);
             Commit(edit, character);
         }},
        {"committed at once", [](QLineEdit* edit, const QString& letters,
                                 const QString& character) { Commit(edit, letters + character); }},
        {"typed, then keyed",
         [](QLineEdit* edit, const QString& letters, const QString& character) {
             QTest::keyClicks(edit, letters);
             Press(edit, character);
         }},
        {"set", [](QLineEdit* edit, const QString& letters,
                   const QString& character) { edit->setText(letters + character); }},
    };
    struct Case {
        int letters;
        QString character;
        QString kept;
    };
    const Case cases[] = {{15, Smile, {}},          {14, Smile, Smile},       {15, Flag, {}},
                          {14, Flag, Flag.left(2)}, {13, Flag, Flag.left(2)}, {12, Flag, Flag}};
    TDialogSessionInformations dialog(nullptr);
    for (QLineEdit* box : {dialog.EditDriver, dialog.EditTrack}) {
        for (const Way& way : ways)
            for (const Case& c : cases) {
                box->clear();
                const QString letters(c.letters, u'a');
                way.type(box, letters, c.character);
                EXPECT_EQ(box->text(), letters + c.kept)
                    << box->objectName().toStdString() << ", " << way.name << ", " << c.letters << " letters";
            }
        // Between letters of a full box, a character that does not fit whole leaves nothing.
        box->setText(QString(15, u'a'));
        box->setCursorPosition(3);
        Commit(box, Smile);
        EXPECT_EQ(box->text(), QString(15, u'a')) << box->objectName().toStdString();
        box->setText(QString(14, u'a'));
        box->setCursorPosition(3);
        Commit(box, Smile);
        EXPECT_EQ(box->text(), "aaa" + Smile + QString(11, u'a')) << box->objectName().toStdString();
    }
}

TEST_F(SessionTree, DeleteSessionAsksFirstAndNoKeepsIt) {
    const int keep = StoreSession("Kart", "Ann", At(1, 10, 0));
    const int doomed = StoreSession("Kart", "Bob", At(1, 12, 0));
    TMainForm& form = Shown();
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        Tree().setCurrentItem(Item(-doomed));
        TModalScript script;
        script.Then([answer](QWidget* modal) {
            auto* box = dynamic_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->text(), "Delete the selected session ?");
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            box->button(answer)->click();
        });
        form.MenuDeleteSession->trigger();
        EXPECT_EQ(Item(-doomed) == nullptr, answer == QMessageBox::Yes);
    }
    EXPECT_NE(Item(-keep), nullptr);
}

// A table of the session that cannot be dropped (another table's foreign key holds it) is told,
// and the tree shows the session gone all the same: its row went with the rest of the delete.
TEST_F(SessionTree, DeleteWhoseTableCannotBeDroppedTellsWhyAndShowsTheSessionGone) {
    const int keep = StoreSession("Kart", "Ann", At(1, 10, 0));
    const int doomed = StoreSession("Kart", "Bob", At(1, 12, 0));
    RyFile::TDb* db = Data::TManager::Instance()->GetDbSessions()->Database();
    db->Execute("PRAGMA foreign_keys = ON");
    db->Execute(QStringLiteral("CREATE TABLE HOLD (X INTEGER REFERENCES TS%1_REC_V2(CIDX));"
                               "INSERT INTO HOLD VALUES (1);")
                    .arg(doomed));
    TMainForm& form = Shown();
    Tree().setCurrentItem(Item(-doomed));
    QString told;
    TModalScript script;
    script.Then([](QWidget* modal) { dynamic_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); })
        .Then([&told](QWidget* modal) {
            auto* box = dynamic_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            told = box->text();
            box->accept();
        });
    form.MenuDeleteSession->trigger();
    EXPECT_TRUE(told.endsWith(QStringLiteral("/ DROP TABLE TS%1_REC_V2").arg(doomed))) << told.toStdString();
    EXPECT_EQ(Item(-doomed), nullptr);
    EXPECT_NE(Item(-keep), nullptr);
}

TEST_F(SessionTree, DisplayAllLapsTicksEveryLapOfTheSessionInBlack) {
    const int session = StoreSession("Kart", "Ann", At(1, 10, 0), 7);
    TMainForm& form = Shown();
    Tree().setCurrentItem(Item(-session));
    form.MenuDisplayAllLaps->trigger();
    EXPECT_EQ(Displayed(), LapIds(session));
    for (const int lap : LapIds(session)) {
        EXPECT_TRUE(Checked(Item(lap)));
        EXPECT_EQ(Item(lap)->data(0, E::ColourRole).toUInt(), 0xFF000000u);
    }
    EXPECT_TRUE(Item(-session)->isExpanded());
}

// "Display all laps" of one session and then a tick of another session's lap on the same track
// replayed that one lap, while the first session's rows all stayed ticked, also after the next
// look at the file, and a click on one of them only unticked it; a tick of the row past the
// all-laps cap replayed that one lap with rows 1 to 256 ticked. However the replay's laps change,
// the rows show exactly them, at once.
TEST_F(SessionTree, TicksAndColourButtonsShowExactlyTheReplaysLapsAfterEachWayTheyChange) {
    const int a = StoreSession("Kart", "Ann", At(1, 10, 0), 4);
    const int b = StoreSession("Kart", "Bob", At(1, 12, 0));
    const int spa = StoreSession("Spa", "Cid", At(2, 10, 0));
    // All-laps mode shows 255 laps, as many as a logger's session holds.
    const int full = StoreSession("Kart", "Dan", At(3, 10, 0), 257);
    const std::vector<int> lapsA = LapIds(a);
    const std::vector<int> lapsB = LapIds(b);
    const std::vector<int> lapsSpa = LapIds(spa);
    const std::vector<int> lapsFull = LapIds(full);
    const std::vector<int> capped(lapsFull.begin(), lapsFull.begin() + 255);
    std::vector<int> cappedButOne = capped;
    cappedButOne.erase(cappedButOne.begin() + 3);
    TMainForm& form = Shown();
    TOtherProgram other(Folder.PathOf("data.db"));

    const auto allLaps = [&](int session) {
        Tree().setCurrentItem(Item(-session));
        form.MenuDisplayAllLaps->trigger();
    };
    const auto click = [&](int lap) { ClickElement(Item(lap), E::eCheckBox); };
    const auto nextLook = [&] {
        Timers.Advance(RyFile::TDb::BaseWatchInterval + RyFile::TDb::WatchIntervalSpread);
    };
    struct Step {
        const char* What;
        std::function<void()> Act;
        std::vector<int> Replay;
    };
    const Step steps[] = {
        {"all laps of a session", [&] { allLaps(a); }, lapsA},
        {"a tick of another session's lap on the same track", [&] { click(lapsB[1]); }, {lapsB[1]}},
        {"the next look at the file", nextLook, {lapsB[1]}},
        {"a tick of a lap of the first session", [&] { click(lapsA[0]); }, {lapsB[1], lapsA[0]}},
        {"an untick", [&] { click(lapsB[1]); }, {lapsA[0]}},
        {"all laps again", [&] { allLaps(a); }, lapsA},
        {"an untick in all-laps mode", [&] { click(lapsA[1]); }, {lapsA[0], lapsA[2], lapsA[3]}},
        {"a tick of a lap of the same session in all-laps mode", [&] { click(lapsA[1]); }, {lapsA[1]}},
        {"all laps once more", [&] { allLaps(a); }, lapsA},
        {"a tick of a lap on another track", [&] { click(lapsSpa[0]); }, {lapsSpa[0]}},
        {"its session's track changed by another program",
         [&] {
             ASSERT_EQ(other.Run("modify " + std::to_string(spa) + " Cid Kart"), "ok");
             nextLook();
         },
         {lapsSpa[0]}},
        {"a tick of a lap on the track it took", [&] { click(lapsA[2]); }, {lapsSpa[0], lapsA[2]}},
        {"all laps of a session past the cap", [&] { allLaps(full); }, capped},
        {"a tick of the row past the cap", [&] { click(lapsFull[255]); }, {lapsFull[255]}},
        {"its untick", [&] { click(lapsFull[255]); }, {}},
        {"all laps past the cap again", [&] { allLaps(full); }, capped},
        {"a lap another program deleted",
         [&] {
             ASSERT_EQ(other.Run("deletelap " + std::to_string(lapsFull[3])), "ok");
             nextLook();
         },
         cappedButOne},
        {"the collapse of the session by its expander", [&] { ClickElement(Item(-full), E::eExpand); }, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.What);
        step.Act();
        EXPECT_EQ(Displayed(), step.Replay);
        ExpectRowsShowTheReplay();
    }
}

// A session collapsed by a double click keeps its laps on display, and once the tree is built
// again its rows are made only when it is opened: collapsing its day by the expander left those
// laps replayed, where the ticked rows of every session below the day go off with it.
TEST_F(SessionTree, CollapsingADayByItsExpanderTakesOffTheLapsOfItsSessionsWhoseRowsAreNotMade) {
    const int a = StoreSession("Kart", "Ann", At(1, 10, 0));
    const int b = StoreSession("Kart", "Bob", At(1, 12, 0));
    const std::vector<int> laps = LapIds(a);
    TMainForm& form = Shown();
    ClickElement(Item(laps[0]), E::eCheckBox);
    ClickElement(Item(laps[2]), E::eCheckBox);
    QTreeWidgetItem* session = Item(-a);
    QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, {},
                       Tree().visualItemRect(session).topLeft() + QPoint(100, 18));
    ASSERT_FALSE(session->isExpanded());
    // Deleting a lap of the other session builds the tree again.
    Tree().setCurrentItem(Item(LapIds(b)[0]));
    form.DeleteLap->trigger();
    ASSERT_EQ(Find(laps[0]), nullptr);
    ASSERT_EQ(Displayed(), std::vector<int>({laps[0], laps[2]}));

    QTreeWidgetItem* day = Find(-a)->parent();
    ASSERT_TRUE(day->isExpanded());
    ClickElement(day, E::eExpand);
    EXPECT_FALSE(day->isExpanded());
    EXPECT_TRUE(Displayed().empty());
    // Opened again, its rows show no tick.
    ASSERT_NE(Item(laps[0]), nullptr);
    ExpectRowsShowTheReplay();
}

// The day headings were cut at the default size ("Wednesday 25 September" without its year,
// "dimanche 27 octobre 202" in French), and the tree's side could not be widened: it is as wide
// as the longest heading of the user's language needs beside the tree's scroll bar.
TEST_F(SessionTree, DayHeadingsShowWholeInEnglishGermanAndFrenchAtTheDefaultSizeAndMaximised) {
    // Every day of September 2024, a Sunday in October: more days than the tree shows at once.
    for (int day = 1; day <= 30; ++day)
        StoreSession("Kart", "Ann", TTimeValue::FromDate(2024, 9, day) + TTimeValue::FromTime(10, 0, 0, 0), 1,
                     10);
    StoreSession("Kart", "Ann", TTimeValue::FromDate(2024, 10, 27) + TTimeValue::FromTime(10, 0, 0, 0), 1,
                 10);
    for (const char* name : {"en_GB", "de_DE", "fr_FR"}) {
        const TLocaleScope locale{QLocale(QString::fromLatin1(name))};
        TMainForm& form = Start();
        form.setWindowState(Qt::WindowNoState);
        form.resize(1280, 700);
        form.show();
        for (const bool maximised : {false, true}) {
            if (maximised)
                form.showMaximized();
            QCoreApplication::processEvents();
            ASSERT_TRUE(Tree().verticalScrollBar()->isVisible()) << name;
            // The heading as the tree draws it: bold italic, 16 px, after its expander.
            QFont font = Tree().font();
            font.setBold(true);
            font.setItalic(true);
            font.setPixelSize(16);
            const QFontMetrics metrics(font);
            ASSERT_EQ(Tree().topLevelItemCount(), 31);
            for (int d = 0; d < Tree().topLevelItemCount(); ++d) {
                const QTreeWidgetItem* heading = Tree().topLevelItem(d);
                EXPECT_LE(28 + metrics.horizontalAdvance(heading->text(0)),
                          Tree().visualItemRect(heading).width())
                    << name << (maximised ? " maximised: " : ": ") << heading->text(0).toStdString();
            }
        }
        Shoot(form, QStringLiteral("tree_headings_%1.png").arg(QString::fromLatin1(name)));
        Form.reset();
    }
}

// Ticking a lap of another track built the tree again keeping only its open sessions: a day the
// user had closed over an open session opened again, a day open over closed sessions closed,
// and the rows under the pointer moved by their height: the next click ticked another lap.
TEST_F(SessionTree, TickAndUntickLeaveEveryOtherDayAsItWasAndTheClickedRowInItsPlace) {
    const int spa = StoreSession("Spa", "Ann", At(6, 10, 0), 5);
    std::vector<int> kartDay;
    for (int hour = 8; hour < 18; ++hour)
        kartDay.push_back(StoreSession("Kart", "Bob", At(5, hour, 0)));
    const int monza = StoreSession("Monza", "Cid", At(4, 10, 0));
    const int kart = StoreSession("Kart", "Dan", At(3, 10, 0));
    const int closed = StoreSession("Kart", "Eve", At(2, 10, 0));
    Shown();
    QTreeWidgetItem* spaDay = Find(-spa)->parent();
    Find(-spa)->setExpanded(true);
    spaDay->setExpanded(false);                     // over its open session
    Find(-kartDay[0])->parent()->setExpanded(true); // its sessions closed
    for (int session : {monza, kart}) {
        Find(-session)->parent()->setExpanded(true);
        Find(-session)->setExpanded(true);
    }
    ASSERT_FALSE(Find(-closed)->parent()->isExpanded());
    // Scrolled into the middle of the day of many, the laps below in view.
    Tree().scrollToItem(Find(-kartDay[6]), QAbstractItemView::PositionAtTop);
    ASSERT_GT(Tree().verticalScrollBar()->value(), 0);

    const auto days = [this] {
        std::vector<bool> open;
        for (int d = 0; d < Tree().topLevelItemCount(); ++d)
            open.push_back(Tree().topLevelItem(d)->isExpanded());
        return open;
    };
    const std::vector<bool> before = days();
    const std::vector<int> monzaLaps = LapIds(monza);
    const std::vector<int> kartLaps = LapIds(kart);
    struct Step {
        const char* Name;
        int Lap;
        std::vector<int> Replay;
    };
    for (const Step& step : {Step{"a tick", monzaLaps[0], {monzaLaps[0]}},
                             Step{"a tick of another track", kartLaps[1], {kartLaps[1]}},
                             Step{"a tick of the same track", kartLaps[2], {kartLaps[1], kartLaps[2]}},
                             Step{"an untick", kartLaps[1], {kartLaps[2]}}}) {
        SCOPED_TRACE(step.Name);
        QTreeWidgetItem* row = Find(step.Lap);
        ASSERT_NE(row, nullptr);
        const int top = Tree().visualItemRect(row).top();
        ASSERT_TRUE(Tree().viewport()->rect().contains(Tree().visualItemRect(row))) << "in view";
        ClickElement(row, E::eCheckBox);
        EXPECT_EQ(Displayed(), step.Replay);
        EXPECT_EQ(days(), before);
        EXPECT_TRUE(Find(-spa)->isExpanded() && Find(-monza)->isExpanded() && Find(-kart)->isExpanded());
        ASSERT_NE(Find(step.Lap), nullptr);
        EXPECT_EQ(Tree().visualItemRect(Find(step.Lap)).top(), top);
        ASSERT_EQ(Tree().selectedItems().size(), 1);
        EXPECT_EQ(Tree().selectedItems().first(), Find(step.Lap));
        ExpectRowsShowTheReplay();
    }
}

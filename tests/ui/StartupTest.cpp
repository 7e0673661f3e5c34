/*
 * Drives the main window and its dialogs through a fixture that seeds the session store, starts
 * the form, and replaces timers, the shell and the message pump with controllable doubles. Most
 * tests call Start() first and then move the manual timers. Their one-second mark is the start-up
 * release, which drops the splash and opens the display server. Modal dialogs are answered by a
 * TModalScript queued before the call that shows them, so each step's lambda runs inside that
 * modal loop. Recorded shell calls, traced SQL statements and screenshots are what the assertions
 * check.
 */
#include "DisplayServerPort.h"
#include "LoopbackClient.h"
#include "MainWindowFixture.h"
#include "platform/Exception.h"
#include "ui/DrawnPicture.h"
#include "ui/Entry.h"
#include "ui/MessageBoxes.h"
#include "ui/UnitCopyright.h"
#include "ui/UnitSessionInformations.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Uses the fixture's default start-up folder unchanged.
class Startup : public MainWindowFixture {};

// The start-up folder is ".../TARVEX/bin" beside a "Trackwright" folder made by the test.
class TrackwrightStartup : public MainWindowFixture {
protected:
    TrackwrightStartup() : MainWindowFixture(QStringLiteral("TARVEX/TARVEX/bin")) {}
};

// Lists a menu's entries in order, writing "-" for each separator so that the expected lists also
// pin where separators fall.
QStringList Texts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

TEST_F(Startup, SeededDataDbGivesCaptionFilterAndTreeWithTheNewestDayAndSessionExpanded) {
    // Day 1 holds one session and day 2 holds a morning and an evening one, which fixes the
    // ordering checked below.
    const int older = StoreSession("Kart", "Ann", At(1, 10, 0));
    const int morning = StoreSession("Circuit B", "Bob", At(2, 9, 5));
    const int evening = StoreSession("Kart", "Cid", At(2, 18, 30));

    TMainForm& form = Start();
    EXPECT_EQ(form.windowTitle(), "TARVEX version 1.0.5");
    EXPECT_EQ(QCoreApplication::applicationName(), "TARVEX");
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    // The constructor waited for the splash, pumping messages, until its own timer hid it.
    ASSERT_NE(form.HeldCopyright(), nullptr);
    EXPECT_FALSE(form.HeldCopyright()->isVisible());
    // At least 30 calls recorded by the pump double show that the constructor waited in a message
    // loop.
    EXPECT_GE(Pump.Calls, 30);

    QStringList tracks;
    for (int i = 0; i < form.CBTracks->count(); ++i)
        tracks << form.CBTracks->itemText(i);
    // The repeated "Kart" is listed once, and "Circuit B" comes before it although it was stored
    // later, so after "All tracks" the filter lists tracks by name.
    EXPECT_EQ(tracks, QStringList({"All tracks", "Circuit B", "Kart"}));

    ASSERT_EQ(Tree().topLevelItemCount(), 2);
    QTreeWidgetItem* newestDay = Tree().topLevelItem(0);
    EXPECT_EQ(newestDay->text(0), At(2, 0, 0).FormatDate("dddd dd mmmm yyyy"));
    ASSERT_EQ(newestDay->childCount(), 2);
    // Tags are the negated session numbers; within a day the evening session comes first, newest
    // first.
    EXPECT_EQ(TSessionTreeDelegate::Tag(newestDay->child(0)), -evening);
    EXPECT_EQ(TSessionTreeDelegate::Tag(newestDay->child(1)), -morning);
    EXPECT_TRUE(newestDay->isExpanded());
    // Only the newest session of the newest day opens, while the morning session and the older day
    // stay closed.
    EXPECT_TRUE(newestDay->child(0)->isExpanded());
    EXPECT_FALSE(newestDay->child(1)->isExpanded());
    EXPECT_FALSE(Tree().topLevelItem(1)->isExpanded());
    EXPECT_EQ(TSessionTreeDelegate::Tag(Tree().topLevelItem(1)->child(0)), -older);
    QTreeWidgetItem* session = newestDay->child(0);
    EXPECT_EQ(session->data(0, TSessionTreeDelegate::HourRole).toString(), "18:30");
    EXPECT_EQ(session->data(0, TSessionTreeDelegate::DriverRole).toString(), "Cid");
    EXPECT_EQ(session->data(0, TSessionTreeDelegate::TrackRole).toString(), "Kart");
    // The open session has three lap rows, the first labelled with its number and time.
    EXPECT_EQ(session->childCount(), 3);
    EXPECT_EQ(session->child(0)->text(0), "01 - 04.00");
    EXPECT_EQ(Tree().focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(Tree().rootIsDecorated());

    // The release one second later lets the splash go.
    Timers.Advance(999);
    // At 999 ms the splash is still held; the extra millisecond reaches the 1000 ms release, which
    // drops the splash and disables its timer.
    EXPECT_NE(form.HeldCopyright(), nullptr);
    Timers.Advance(1);
    EXPECT_EQ(form.HeldCopyright(), nullptr);
    EXPECT_FALSE(form.TimerDeleteCopyright.GetEnabled());

    form.show();
    Shoot(form, "main-with-sessions.png");
}

// The start-up opens one session of a thousand: its laps are read alone. Every further session
// read alone cost a scan of the whole lap table; the lap view reads it once for them all.
TEST_F(Startup, TreeReadsTheFirstSessionsLapsAloneAndTheLapTableOnceForTheOthers) {
    const int older = StoreSession("Kart", "Ann", At(1, 10, 0));
    const int other = StoreSession("Kart", "Cid", At(1, 11, 0));
    const int newest = StoreSession("Kart", "Bob", At(2, 9, 5));
    // A program that starts has read nothing yet.
    Data::TManager::DeleteInstance();
    // The statement expected when one session's laps are read alone. The same filter is used
    // twice, once to find the session's first lap index and once to count its rows, so the read
    // starts at that index and stops after that many rows.
    const auto runOf = [](int session) {
        const QString rows =
            QStringLiteral(
                " FROM TSESSIONS_LAPS_V1 WHERE CSESSION=%1 AND CIDX<>0 AND CIDX BETWEEN -2147483648 "
                "AND 2147483647")
                .arg(session);
        return "SELECT * FROM TSESSIONS_LAPS_V1 WHERE CIDX>=(SELECT MIN(CIDX)" + rows +
               ") ORDER BY CIDX LIMIT (SELECT COUNT(*)" + rows + ")";
    };
    const QString tableExists = "SELECT name FROM sqlite_master WHERE name='TSESSIONS_LAPS_V1'";
    TStatementRecorder trace;

    Start();
    // Only statements naming the lap table are kept; at start-up they are the table check and the
    // newest session's own read.
    EXPECT_EQ(trace.Take().filter("TSESSIONS_LAPS_V1"), QStringList({tableExists, runOf(newest)}));
    ASSERT_NE(Find(-newest), nullptr);
    EXPECT_EQ(Find(-newest)->childCount(), 3);

    // Opening the older day and then its session must not read that session alone: the whole lap
    // table is read once, ordered by index, and no statement filters by session.
    Tree().topLevelItem(1)->setExpanded(true);
    Find(-older)->setExpanded(true);
    const QStringList lapStatements = trace.Take().filter("TSESSIONS_LAPS_V1");
    EXPECT_EQ(lapStatements.filter("SELECT * FROM TSESSIONS_LAPS_V1 ORDER BY CIDX").count(), 1);
    EXPECT_TRUE(lapStatements.filter("CSESSION").isEmpty()) << lapStatements.join(u'\n').toStdString();
    EXPECT_EQ(Find(-older)->childCount(), 3);
    // The other session of that day is then built from rows already read, so no lap statement is
    // sent at all.
    Find(-other)->setExpanded(true);
    EXPECT_TRUE(trace.Take().filter("TSESSIONS_LAPS_V1").isEmpty());
    EXPECT_EQ(Find(-other)->childCount(), 3);
}

TEST_F(Startup, MenusCarryTheirEntriesWithFilesDisabledAndToolsHidden) {
    TMainForm& form = Start();
    QStringList bar;
    // A hidden entry is marked " (hidden)" even when it is also disabled, because visibility is
    // tested first.
    for (const QAction* action : form.menuBar()->actions())
        bar << action->text() + (!action->isVisible()  ? " (hidden)"
                                 : action->isEnabled() ? ""
                                                       : " (disabled)");
    EXPECT_EQ(bar, QStringList({"Files (disabled)", "Tools (hidden)", "Help"}));
    EXPECT_EQ(Texts(form.MenuItem1),
              QStringList({"Download sessions from TARVEX", "Export selected session to a file (.tvx)",
                           "Import a session file (.tvx)"}));
    EXPECT_EQ(Texts(form.MenuTools), QStringList({"Trackwright"}));
    EXPECT_EQ(Texts(form.Help), QStringList({"Software Documentation (FR)", "-", "TARVEX Manual (FR)",
                                             "TARVEX Manual (EN)", "-", "About..."}));
    EXPECT_EQ(Texts(form.PopupMenu), QStringList({"Display all laps", "-", "Modify driver and track",
                                                  "Export session to a file (.tvx)", "Delete session"}));
    EXPECT_EQ(Texts(form.PopupMenuLap), QStringList({"Delete Lap"}));
    EXPECT_EQ(form.BtnDownload->text(), "Download ");
    EXPECT_EQ(form.BtnTrackwright->text(), "Trackwright");
    EXPECT_FALSE(form.BtnTrackwright->isVisibleTo(&form));
    // 264 px, or what the longest day heading of the user's language needs.
    EXPECT_GE(form.LayoutLeft->width(), 264);
    // The replay area waits for its laps.
    EXPECT_FALSE(form.LayoutClient->isVisibleTo(&form));

    // An empty store: only "All tracks", no tree item.
    EXPECT_EQ(form.CBTracks->count(), 1);
    EXPECT_EQ(Tree().topLevelItemCount(), 0);
    form.show();
    Shoot(form, "main-empty.png");
}

TEST_F(Startup, ManualsOpenFromTheStartupDirectoryThroughTheShell) {
    TMainForm& form = Start();
    // The three entries are triggered in menu order. The shell double records the documents in
    // that order, each path being the start-up directory followed directly by the file name.
    form.MenuDocumentation->trigger();
    form.MenuTARVEXFrenchDoc->trigger();
    form.MenuTARVEXEnglishDoc->trigger();
    const QString dir = RySystem::GetStartupDirectory();
    EXPECT_EQ(Shell.Documents,
              QStringList({dir + "Manual_FR.pdf", dir + "TARVEX_FR.pdf", dir + "TARVEX_EN.pdf"}));
    // The manuals go to the shell's document opener; no program is started.
    EXPECT_TRUE(Shell.Programs.empty());
}

TEST_F(TrackwrightStartup, FolderWithoutEveryTarvexPartStartsTrackwrightWithItsVersionArgument) {
    // ".../TARVEX/TARVEX/bin/" loses both "TARVEX/": the folder is ".../bin/Trackwright/".
    const QString root = Folder.Parent();
    const QString folder = root + "/bin/Trackwright/";
    // The folder must exist before Start(), since the start-up is where the tools' visibility is
    // decided.
    ASSERT_TRUE(QDir().mkpath(folder));
    TMainForm& form = Start();
    EXPECT_TRUE(form.MenuTools->menuAction()->isVisible());
    EXPECT_TRUE(form.BtnTrackwright->isVisibleTo(&form));
    EXPECT_TRUE(Shell.Programs.empty()); // the start-up only decides the visibility

    // The menu entry and the button each start the program once. That gives two launches with the
    // same path, the version argument and the folder as working directory.
    form.MenuTrackwright->trigger();
    form.BtnTrackwright->click();
    ASSERT_EQ(Shell.Programs.size(), 2u);
    for (const TRecordingShell::TProgram& program : Shell.Programs) {
        EXPECT_EQ(program.Program, folder + "Trackwright");
        EXPECT_EQ(program.Arguments, QStringList{"TARVEX_1.0.5"});
        EXPECT_EQ(program.WorkingDirectory, folder);
    }
}

TEST_F(TrackwrightStartup, NoTrackwrightFolderKeepsToolsHidden) {
    // Without the folder, both the Tools menu and the button stay hidden.
    TMainForm& form = Start();
    EXPECT_FALSE(form.MenuTools->menuAction()->isVisible());
    EXPECT_FALSE(form.BtnTrackwright->isVisibleTo(&form));
}

TEST_F(Startup, AboutOpenedInTheFirstSecondSurvivesTheStartupRelease) {
    TMainForm& form = Start();
    QPointer<TDialogCopyright> about;
    TModalScript script;
    script.Then([&](QWidget* modal) {
        about = dynamic_cast<TDialogCopyright*>(modal);
        ASSERT_TRUE(about);
        // While the start-up hold lasts, the form holds the About box in place of the splash.
        EXPECT_EQ(form.HeldCopyright(), about.data());
        Timers.Advance(1000); // the start-up release
        EXPECT_TRUE(about) << "the release destroyed the About box in its modal loop";
        EXPECT_TRUE(about->isVisible());
        // The timing logo shows because the About box's 7000 ms interval is above 5000 ms.
        EXPECT_TRUE(about->ImageZorelTiming->isVisibleTo(about));
        // 1000 plus 5999 ms keeps it open; one more millisecond reaches 7000 ms and it closes,
        // which ends the modal loop and lets trigger() return.
        Timers.Advance(5999);
        EXPECT_TRUE(about->isVisible());
        Timers.Advance(1); // it closes itself after 7 seconds
    });
    form.MenuAbout->trigger();
    EXPECT_TRUE(script.Done());
    ASSERT_TRUE(about);
    EXPECT_FALSE(about->isVisible());
    // The closed box stays held by the form until another one replaces it.
    EXPECT_EQ(form.HeldCopyright(), about.data());

    // A second About box replaces the first, which is destroyed.
    script.Then([&](QWidget* modal) {
        EXPECT_NE(modal, about.data());
        // By the time the second box is modal the QPointer to the first is null, so the first was
        // destroyed.
        EXPECT_FALSE(about);
        // Reaches the second box's 7000 ms close so that this trigger also returns.
        Timers.Advance(7000);
    });
    form.MenuAbout->trigger();
}

TEST_F(Startup, DisplayServerAnswersOnItsPortFromTheStartupRelease) {
    // The display server is expected on this port.
    const TFreeDisplayServerPort port;
    Start();
    {
        // Before the release, a connection attempt must end closed or unopened within 2000 ms.
        TLoopbackClient early(port.Port());
        WaitUntil(
            [&] {
                early.Pump();
                return early.Closed || !early.IsOpen();
            },
            2000);
        EXPECT_TRUE(early.Closed || !early.IsOpen()) << "something listens before the release";
    }
    // After the release, a request on the same port gets a reply line; rfind at position 0 checks
    // that it starts with "@TRACK_INF".
    Timers.Advance(1000);
    TLoopbackClient client(port.Port());
    ASSERT_TRUE(client.Send("?TRACK_INF\n"));
    std::string line;
    ASSERT_TRUE(WaitUntil([&] { return client.TakeLine(line); }));
    EXPECT_EQ(line.rfind("@TRACK_INF", 0), 0u) << line;
}

TEST_F(Startup, ShutDownWritesTheEngineSettingsBeforeDataDbCloses) {
    Start();
    SetUseMph(true);
    // Destroying the form runs the shut-down, and a separate peer connection then reads the stored
    // value from data.db.
    Form.reset();
    TPeer peer(Folder.PathOf("data.db"));
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TPARAMETERS WHERE CSECTION='COMMON' AND CIDENT='USE_MPH'"),
              "text:1");
}

TEST_F(Startup, FailedStartupIsShownAndTheProgramExitsNonZero) {
    // "data.db" cannot be opened: a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(Folder.PathOf("data.db")));
    QString shown;
    TModalScript script;
    // The failure is reported in a message box, which the script reads and accepts so that WinMain
    // can return its exit status of 1.
    script.Then([&](QWidget* modal) {
        auto* box = dynamic_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        shown = box->text();
        box->accept();
    });
    EXPECT_EQ(WinMain(), 1);
    EXPECT_TRUE(shown.contains("unable to create or open database " + Folder.PathOf("data.db")))
        << shown.toStdString();
}

TEST(Handlers, AnEscapingExceptionIsShownAsPlainTextAndTheLoopGoesOn) {
    QWidget parent;
    struct Case {
        std::function<void()> handler;
        const char* shown;
    };
    // One exception of the program's own type whose message carries markup, and one standard
    // exception.
    const Case cases[] = {
        {[] { throw Exception("<b>bold</b> from the logger"); }, "<b>bold</b> from the logger"},
        {[] { throw std::runtime_error("plain failure"); }, "plain failure"},
    };
    for (const Case& c : cases) {
        TModalScript script;
        script.Then([&](QWidget* modal) {
            auto* box = dynamic_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->text(), c.shown);
            // Plain-text format keeps the markup from being rendered, so the tags show literally.
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            box->accept();
        });
        // Each case runs through RunHandler in turn; reaching the second case needs the first call
        // to return once its box is accepted.
        Ui::RunHandler(&parent, c.handler);
    }
}

TEST(Copyright, TextsPlacesAndTheTimingLogoFromTheCloseInterval) {
    TManualTimers timers;
    struct Case {
        int interval;
        bool logo;
    };
    // 5000 ms still hides the timing logo and 5001 ms shows it, so these cases place the threshold
    // between the two.
    for (const Case c : {Case{3000, false}, Case{5000, false}, Case{5001, true}, Case{7000, true}}) {
        TDialogCopyright dialog(nullptr, c.interval);
        EXPECT_EQ(dialog.ImageZorelTiming->isVisibleTo(&dialog), c.logo) << c.interval;
        EXPECT_EQ(dialog.TimerClose.GetInterval(), c.interval);
    }
    TDialogCopyright splash(nullptr, 3000);
    EXPECT_EQ(splash.size(), QSize(569, 340));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.Version->text(), "Version 1.0.5");
    EXPECT_EQ(splash.Version->geometry(), QRect(37, 268, 266, 28));
    EXPECT_EQ(splash.Text2->text(), "Optimized for Linux");
    EXPECT_EQ(splash.Firmware->text(), "Compatible TARVEX Firmware 2.0.9");
    EXPECT_EQ(splash.Image2->geometry(), QRect(67, 177, 438, 73));
    EXPECT_FALSE(splash.Image1->isVisibleTo(&splash));
    // The pictures are drawn as the splash first paints, the hidden title never.
    EXPECT_FALSE(splash.Image2->Drawn());
    splash.show();
    (void)splash.grab();
    EXPECT_TRUE(splash.Image3->Drawn());
    EXPECT_TRUE(splash.Image2->Drawn());
    EXPECT_FALSE(splash.Image1->Drawn());

    // With a 3000 ms interval the splash is still visible at 2999 ms and hidden at 3000 ms.
    timers.Advance(2999);
    EXPECT_TRUE(splash.isVisible());
    timers.Advance(1);
    EXPECT_FALSE(splash.isVisible());
    Shoot(splash, "splash.png");
    TDialogCopyright about(nullptr, 7000);
    timers.Advance(5000); // the glow at its softest
    Shoot(about, "about.png");
}

TEST(SessionInformations, SixteenCharactersOkAndEveryWayOfClosingKeepsTheTexts) {
    TDialogSessionInformations dialog(nullptr);
    EXPECT_EQ(dialog.size(), QSize(358, 120));
    EXPECT_EQ(dialog.pos(), QPoint(200, 200));
    EXPECT_EQ(dialog.Label1->text(), "Driver :");
    EXPECT_EQ(dialog.Label2->text(), "Track :");
    EXPECT_EQ(dialog.Button1->text(), "Ok");
    EXPECT_FALSE(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Seventeen characters are typed and sixteen kept, because the edit caps its length at 16.
    QTest::keyClicks(dialog.EditDriver, "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(dialog.EditDriver->text(), "ABCDEFGHIJKLMNOP");
    // setText is capped too: "Le Mans Bugatti " is the first 16 characters, trailing space
    // included.
    dialog.EditTrack->setText("Le Mans Bugatti circuit");
    EXPECT_EQ(dialog.EditTrack->text(), "Le Mans Bugatti ");
    dialog.setWindowTitle("Modify driver and track");
    Shoot(dialog, "session-informations.png");

    // The three ways of closing the modal: the Ok button, Escape and a close request.
    const std::function<void(QWidget*)> ways[] = {
        [](QWidget* modal) { static_cast<TDialogSessionInformations*>(modal)->Button1->click(); },
        [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); },
        [](QWidget* modal) { modal->close(); },
    };
    // The same dialog is reopened for each way, so the driver text must survive every close.
    for (const auto& way : ways) {
        TModalScript script;
        script.Then(way);
        dialog.exec();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.EditDriver->text(), "ABCDEFGHIJKLMNOP");
    }
}

// The main window while another file is renamed over its "data.db" (a backup put back, a folder
// kept in step by another program): it goes on with the file at the path, and says so once.
#include "DisplayServerPort.h"
#include "LoopbackClient.h"
#include "MainWindowFixture.h"
#include "ModalAnswers.h"
#include "MovedDataFile.h"
#include "PeerConnection.h"
#include "RecordingCanvas.h"
#include "StatementRecorder.h"
#include "data/SessionFile.h"
#include "file/Db.h"
#include "file/DbSqlite.h"
#include "platform/FileSystem.h"
#include "platform/QtChart.h"
#include "ui/PaintPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>

using E = TSessionTreeDelegate;

namespace {

// The next modal window is a message box: its text is kept and it is answered with that button.
TModalScript::TAction Answered(QString* text, QMessageBox::StandardButton button) {
    return [text, button](QWidget* modal) {
        auto* box = dynamic_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box) << modal->metaObject()->className();
        *text = box->text();
        box->button(button)->click();
    };
}

// What the replay shows of its laps: the lap table's texts, the first series of the chart and
// the display server's answers.
struct TReplayShown {
    QStringList Table;
    QList<QPointF> Chart;
    std::string Info;
    std::string Gps;
    bool operator==(const TReplayShown&) const = default;
};

// A session of a file made apart from the window's.
struct TApart {
    const char* Driver;
    TTimeValue Start;
    int SamplesPerLap;
    double Radius;
};

} // namespace

class DataFileReplaced : public MainWindowFixture {
protected:
    // Another data.db, made apart from the window's (another computer's, a backup of another
    // day): its sessions, stored in this order into a new file, take the keys the window's new
    // file gave its own.
    static void MakeApart(const QString& path, std::initializer_list<TApart> stored) {
        RyFile::TDbSqlite db;
        db.ConnectFile(path, true);
        Data::TDbSessions sessions;
        sessions.Open(&db, RyFile::TDbList::dmWholeTable);
        for (const TApart& apart : stored) {
            Synthetic::TCircuit circuit;
            circuit.LapCount = 3;
            circuit.SamplesPerLap = apart.SamplesPerLap;
            circuit.Radius = apart.Radius;
            Data::TSession session = circuit.Session();
            session.Track = "Kart";
            session.Driver = apart.Driver;
            session.DateTime = apart.Start;
            Data::TSessionDownload body = circuit.Download();
            sessions.InsertSession(session, body);
        }
        sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    }

    TReplayShown ReplayShown(TLoopbackClient& client) {
        TReplayShown shown;
        TRecordingCanvas canvas;
        const QSize panel = Form->PanelData->size();
        Form->PanelDataPaint(
            canvas, TRectF{0, 0, static_cast<float>(panel.width()), static_cast<float>(panel.height())});
        for (const TCanvasCall& call : canvas.Named(QStringLiteral("FillText")))
            shown.Table << call.Text;
        shown.Chart = Form->Chart->Series(0).Line()->points();
        const auto served = [&client](const char* request) {
            std::string line;
            if (!client.Send(std::string(request) + "\n") ||
                !WaitUntil([&] { return client.TakeLine(line); }))
                return std::string("no answer");
            return line;
        };
        shown.Info = served("?TRACK_INF");
        shown.Gps = served("?TRACK_GPS");
        return shown;
    }
};

// The window kept the old, deleted file: the tree went on showing its sessions, and a delete
// failed with "Attempt to write a readonly database" until the program was restarted.
TEST_F(DataFileReplaced, TreeAndDeleteGoToTheFileRenamedOverDataDbAndItIsToldOnce) {
    const int a = StoreSession("Kart", "Ann", At(1, 10, 0));
    const int b = StoreSession("Kart", "Bob", At(2, 10, 0));
    const QString dataDb = Folder.PathOf("data.db");
    const QString backup = Folder.PathOf("backup.db");
    ASSERT_TRUE(QFile::copy(dataDb, backup));
    const int c = StoreSession("Kart", "Cy", At(3, 10, 0));
    Shown();
    QTreeWidgetItem* lap = Item(LapIds(a)[0]);
    ASSERT_NE(lap, nullptr);
    ASSERT_NE(Find(-c), nullptr);

    ASSERT_EQ(Platform::ReplaceFile(backup, dataDb), 0);
    QString told;
    {
        TModalScript script;
        script.Then(Answered(&told, QMessageBox::Ok));
        ClickElement(lap, E::eCheckBox);
    }
    EXPECT_TRUE(told.startsWith(QStringLiteral("data.db was replaced by another file")))
        << told.toStdString();
    EXPECT_EQ(Find(-c), nullptr) << "the session stored after the backup is not in the file at the path";
    ASSERT_NE(Find(-b), nullptr);
    EXPECT_EQ(Displayed(), std::vector<int>{LapIds(a)[0]});

    Tree().setCurrentItem(Find(-b));
    QString asked;
    {
        TModalScript script;
        script.Then(Answered(&asked, QMessageBox::Yes));
        Form->MenuDeleteSession->trigger();
    }
    EXPECT_EQ(asked, QStringLiteral("Delete the selected session ?"));
    TPeer peer(dataDb);
    EXPECT_EQ(peer.Value(QStringLiteral("SELECT GROUP_CONCAT(CIDX) FROM TSESSIONS_V3")),
              QStringLiteral("text:%1").arg(a));
    EXPECT_EQ(peer.Value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'TS%1\\_%' "
                                        "ESCAPE '\\'")
                             .arg(b)),
              QStringLiteral("integer:0"));
    EXPECT_EQ(Find(-b), nullptr);
    ASSERT_NE(Find(-a), nullptr);
}

// data.db removed and a file holding the same keys copied to its path while a lap replayed (a
// backup put back with rm and cp): the tree showed the new file's sessions, but the lap table
// kept the removed file's row for the key, over the new file's trace, and another session's lap
// of the removed file stayed beside it, one replay mixing two files. The replay shows what a
// replay of the new file alone shows, and at the next look still does.
TEST_F(DataFileReplaced, ALapReplayedWhileDataDbIsRemovedAndAnotherCopiedThereShowsOnlyThatFilesRows) {
    const TFreeDisplayServerPort port;
    const int a = StoreSession("Kart", "Ann", At(1, 10, 0));
    const int b = StoreSession("Kart", "Bob", At(2, 10, 0));
    const QString apart = Folder.PathOf("apart.db");
    // Ann's session once more, as another file keeps it (other samples, other lap times), then a
    // session of another start under Bob's key.
    MakeApart(apart, {{"Ava", At(1, 10, 0), 44, 120}, {"Cid", At(3, 9, 0), 40, 150}});
    {
        TPeer peer(apart);
        ASSERT_EQ(peer.Value("SELECT group_concat(CIDX) FROM TSESSIONS_V3"),
                  QString("text:%1,%2").arg(a).arg(b));
        ASSERT_EQ(peer.Value("SELECT group_concat(CIDX) FROM TSESSIONS_LAPS_V1 WHERE CSESSION = " +
                             QString::number(a)),
                  QString("text:%1,%2,%3").arg(LapIds(a)[0]).arg(LapIds(a)[1]).arg(LapIds(a)[2]));
    }
    const int lap = LapIds(a)[0];
    Shown();
    Timers.Advance(1000); // the start-up release: the display server listens
    ClickElement(Item(lap), TSessionTreeDelegate::eCheckBox);
    ClickElement(Item(LapIds(b)[0]), TSessionTreeDelegate::eCheckBox);
    QTest::mouseClick(Form->BtnGraph, Qt::LeftButton);
    ASSERT_EQ(Displayed(), std::vector<int>({lap, LapIds(b)[0]}));
    TLoopbackClient client(port.Port());
    const TReplayShown before = ReplayShown(client);

    const QString dataDb = Folder.PathOf("data.db");
    ASSERT_TRUE(QFile::remove(dataDb));
    ASSERT_TRUE(QFile::copy(apart, dataDb));
    Timers.Advance(RyFile::TDb::BaseWatchInterval + RyFile::TDb::WatchIntervalSpread);
    EXPECT_EQ(Displayed(), std::vector<int>{lap}) << "Bob's key holds another session's lap there";
    const TReplayShown after = ReplayShown(client);
    EXPECT_NE(after.Table, before.Table);
    EXPECT_NE(after.Chart, before.Chart);
    EXPECT_EQ(after.Info, "@TRACK_INF|Kart|Ava|NE|0");
    EXPECT_NE(after.Gps, before.Gps);

    // The next look.
    Timers.Advance(RyFile::TDb::BaseWatchInterval + RyFile::TDb::WatchIntervalSpread);
    EXPECT_EQ(Displayed(), std::vector<int>{lap});
    EXPECT_EQ(ReplayShown(client), after);

    // What the new file shows replayed alone (ticked past the click's handler, which would first
    // tell of the file that took over).
    Tree().setCurrentItem(Find(lap));
    Form->SetLapChecked(Find(lap), false);
    ASSERT_TRUE(Displayed().empty());
    Form->SetLapChecked(Find(lap), true);
    QTest::mouseClick(Form->BtnGraph, Qt::LeftButton);
    const TReplayShown alone = ReplayShown(client);
    EXPECT_EQ(after.Table, alone.Table);
    EXPECT_EQ(after.Chart, alone.Chart);
    EXPECT_EQ(after.Info, alone.Info);
    EXPECT_EQ(after.Gps, alone.Gps);
}

namespace {

// An action of the user's on the selected row of the tree: a menu entry, or a click on the row's
// tick box.
struct TRowAction {
    const char* Name;
    bool OnLap;
    std::function<void(MainWindowFixture&, TMainForm&, QTreeWidgetItem*)> Run;
};

TRowAction Entry(const char* name, bool onLap, QAction* TMainForm::*action) {
    return {name, onLap,
            [action](MainWindowFixture&, TMainForm& form, QTreeWidgetItem*) { (form.*action)->trigger(); }};
}

} // namespace

class DataFileMoved : public MainWindowFixture {
protected:
    // A fresh data.db with two sessions and a copy of it as it stood after the first, and the
    // window shown with the second session's laps made.
    void StartOnTwoSessions() {
        Form.reset();
        Data::TManager::DeleteInstance();
        for (const QString& name : {QStringLiteral("data.db"), QStringLiteral("copy.db")})
            QFile::remove(Folder.PathOf(name));
        First = StoreSession("Kart", "Ann", At(1, 10, 0));
        ASSERT_TRUE(QFile::copy(Folder.PathOf("data.db"), Folder.PathOf("copy.db")));
        Second = StoreSession("Kart", "Bob", At(2, 10, 0));
        SecondLaps = LapIds(Second);
        Shown();
        ASSERT_NE(Item(SecondLaps[0]), nullptr);
    }
    void RunOnSecond(const TRowAction& action) {
        QTreeWidgetItem* row = action.OnLap ? Find(SecondLaps[1]) : Find(-Second);
        ASSERT_NE(row, nullptr);
        Tree().setCurrentItem(row);
        action.Run(*this, *Form, row);
    }
    static std::vector<TRowAction> Actions() {
        return {Entry("Delete session", false, &TMainForm::MenuDeleteSession),
                Entry("Modify driver and track", false, &TMainForm::MenuSessionInformation),
                Entry("Export", false, &TMainForm::MenuSaveSession),
                Entry("Display all laps", false, &TMainForm::MenuDisplayAllLaps),
                Entry("Delete Lap", true, &TMainForm::DeleteLap),
                {"a tick", true, [](MainWindowFixture& fixture, TMainForm&, QTreeWidgetItem* row) {
                     static_cast<DataFileMoved&>(fixture).ClickElement(row, E::eCheckBox);
                 }}};
    }

    int First = 0;
    int Second = 0;
    std::vector<int> SecondLaps;
};

// Each action on a session (or a lap) that the file now at data.db's path lacks said "This
// session is no longer in data.db: another program deleted it.", and then, in a box of its own,
// that data.db had been replaced or removed: no program had deleted anything. One box says what
// happened to data.db and that the session is not in the file there, and nothing is written.
TEST_F(DataFileMoved, ActionOnASessionTheFileNowAtThePathLacksTellsWhatHappenedInOneBox) {
    struct Move {
        const char* Name;
        bool Removed;
        QString Notice;
    };
    for (const Move& move : {Move{"an older copy renamed over it", false, MovedDataFile::Replaced},
                             Move{"removed", true, MovedDataFile::Removed}})
        for (const TRowAction& action : Actions()) {
            SCOPED_TRACE(std::string(move.Name) + ", " + action.Name);
            StartOnTwoSessions();
            const QString dataDb = Folder.PathOf("data.db");
            if (move.Removed)
                ASSERT_TRUE(QFile::remove(dataDb));
            else
                ASSERT_EQ(Platform::ReplaceFile(Folder.PathOf("copy.db"), dataDb), 0);
            {
                TModalAnswers answers;
                RunOnSecond(action);
                QCoreApplication::processEvents();
                EXPECT_EQ(answers.Seen,
                          QStringList{move.Notice + QStringLiteral(" This session is not in it.")});
            }
            EXPECT_EQ(TPeer(dataDb).Value(QStringLiteral("SELECT GROUP_CONCAT(CIDX) FROM TSESSIONS_V3")),
                      move.Removed ? QStringLiteral("null:") : QStringLiteral("text:%1").arg(First));
            EXPECT_TRUE(Displayed().empty());
        }
}

// data.db replaced by a text, or its folder renamed away: Export showed "TDbSqlite [data.db]
// (ExecuteSingleResultQuery) : File opened that is not a database file / SELECT ..." and then
// "data.db was replaced by another file: the program now uses that file"; with the folder away
// every action said "TDbSqlite [] (Connect) : unable to create or open database ...", and once it
// was renamed back, "data.db was replaced by another file" of its own file. Each action tells
// one box in words; the folder back, the window goes on with its file without a word.
TEST_F(DataFileMoved, ActionsOnADataDbReplacedByTextOrAwayWithItsFolderTellOneBoxInWords) {
    struct Move {
        const char* Name;
        bool Text;
    };
    for (const Move& move : {Move{"a text renamed over it", true}, Move{"its folder renamed away", false}})
        for (const TRowAction& action : Actions()) {
            SCOPED_TRACE(std::string(move.Name) + ", " + action.Name);
            StartOnTwoSessions();
            const QString dataDb = Folder.PathOf("data.db");
            const QString folder = Folder.Path();
            const QString away = folder + QStringLiteral("_away");
            QString told;
            if (move.Text) {
                MovedDataFile::RenameTextOver(dataDb);
                told = MovedDataFile::NotADatabase;
            } else {
                ASSERT_TRUE(QDir().rename(folder, away));
                told = MovedDataFile::Missing(dataDb);
            }
            {
                const auto back = qScopeGuard([&] { QDir().rename(away, folder); });
                TModalAnswers answers;
                RunOnSecond(action);
                QCoreApplication::processEvents();
                EXPECT_EQ(answers.Seen, QStringList{told});
            }
            if (move.Text)
                continue;
            // Its own file back: the tick replays, nothing is said.
            TModalAnswers answers;
            ClickElement(Find(SecondLaps[0]), E::eCheckBox);
            QCoreApplication::processEvents();
            EXPECT_EQ(answers.Seen, QStringList());
            EXPECT_EQ(Displayed(), std::vector<int>{SecondLaps[0]});
        }
}

// The first right-click after another file was renamed over data.db, once the change watch had
// read it, showed the notice instead of the menu. The menu opens; the notice comes once it is
// gone, after the entry chosen if one was.
TEST_F(DataFileMoved, RightClickAfterASwapOpensTheMenuAndTheNoticeComesOnceAfterIt) {
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "an entry chosen" : "the menu closed");
        StartOnTwoSessions();
        // The copy holds the first session only; the change watch reads it.
        ASSERT_EQ(Platform::ReplaceFile(Folder.PathOf("copy.db"), Folder.PathOf("data.db")), 0);
        Timers.Advance(RyFile::TDb::BaseWatchInterval + RyFile::TDb::WatchIntervalSpread);
        ASSERT_EQ(Find(-Second), nullptr);
        QTreeWidgetItem* session = Find(-First);
        ASSERT_NE(session, nullptr);

        TModalAnswers answers;
        Tree().scrollToItem(session);
        QTest::mouseClick(Tree().viewport(), Qt::RightButton, {}, Tree().visualItemRect(session).center());
        QCoreApplication::processEvents();
        EXPECT_TRUE(Form->PopupMenu->isVisible());
        EXPECT_EQ(answers.Seen, QStringList());
        if (chosen) {
            Form->PopupMenu->hide();
            Form->MenuDisplayAllLaps->trigger();
        } else {
            Form->PopupMenu->hide();
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(answers.Seen, QStringList{MovedDataFile::Replaced});
        EXPECT_EQ(Displayed(), chosen ? LapIds(First) : std::vector<int>());
    }
}

// data.db removed while an import stored its session: the refused store was told as "TDbSqlite
// [data.db] (EndUpdate) : the file was replaced or removed at its path while this was being
// stored: nothing of it was stored", and the removal in a second box. One box tells both in
// words, and the import done again stores the session in the new file.
TEST_F(DataFileMoved, ImportRefusedAsDataDbWasRemovedUnderItIsToldInOneBoxAndStoresWhenDoneAgain) {
    const QString dataDb = Folder.PathOf("data.db");
    bool armed = false;
    bool removed = false;
    TOnStatement hand([&](const QString& sql) {
        if (armed && !removed && sql.startsWith(QStringLiteral("INSERT INTO TS")) &&
            sql.contains(QStringLiteral("_REC_V2"))) {
            removed = true;
            EXPECT_TRUE(QFile::remove(dataDb));
        }
    });
    StartOnTwoSessions();
    Synthetic::TCircuit circuit;
    Data::TSession imported = circuit.Session();
    imported.DateTime = At(5, 10, 0);
    const QString tvx = Folder.PathOf("five.tvx");
    Data::TSessionFile::Write(imported, circuit.Download(), tvx);

    // The import of the file, and the text of every box it opens.
    const auto import = [&] {
        std::unique_ptr<TModalAnswers> boxes;
        {
            TModalScript script;
            script.Then([&](QWidget* dialog) {
                boxes = std::make_unique<TModalAnswers>();
                ChooseFileAction(tvx)(dialog);
            });
            Form->ImportSessionFromFile->trigger();
        }
        return boxes ? boxes->Seen : QStringList{QStringLiteral("no file dialog")};
    };
    const QString sessions = QStringLiteral("SELECT COUNT(*) FROM TSESSIONS_V3");
    armed = true;
    EXPECT_EQ(import(),
              QStringList{MovedDataFile::Removed +
                          QStringLiteral(" What was being stored when that happened was not stored.")});
    ASSERT_TRUE(removed);
    EXPECT_EQ(TPeer(dataDb).Value(sessions), QStringLiteral("integer:0"));

    EXPECT_EQ(import(), QStringList());
    EXPECT_EQ(TPeer(dataDb).Value(sessions), QStringLiteral("integer:1"));
    EXPECT_EQ(TPeer(dataDb).Value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("text:ok"));
}

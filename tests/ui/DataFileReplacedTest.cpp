// The main window while another file is renamed over its "data.db" (a backup put back, a folder
// kept in step by another program): it goes on with the file at the path, and says so once.
#include "DisplayServerPort.h"
#include "LoopbackClient.h"
#include "MainWindowFixture.h"
#include "PeerConnection.h"
#include "RecordingCanvas.h"
#include "file/DbSqlite.h"
#include "platform/FileSystem.h"
#include "platform/QtChart.h"
#include "ui/PaintPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLineSeries>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>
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

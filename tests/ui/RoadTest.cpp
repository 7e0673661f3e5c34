// The whole road through the main window: download from the simulated logger, tick laps,
// export, import into another start-up folder.
#include "DialogFixture.h"
#include "MainWindowFixture.h"
#include "ModalAnswers.h"
#include "SessionGenerator.h"
#include "file/Parameters.h"
#include "ui/UnitDevice.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace {

class Road : public TDialogFixture {
protected:
    ~Road() override { Form.reset(); }

    // The splash waits on the manual clock; the device waits then keep their own time.
    TMainForm& Start() {
        Pump.OnPump = [this] { Timers.Advance(100); };
        Form = std::make_unique<TMainForm>();
        Pump.OnPump = {};
        return *Form;
    }

    // The logger on COM 7, its code known from an earlier login.
    void UseLoggerOnCom7(const LoggerSim::TLoggerImage& image) {
        StartLogger(image, "1234");
        Data::TManager::Instance()->GetParameters("COMMON")->SetValueAsBool("VIRTUAL_COM", true);
        Data::TManager::Instance()->GetParameters("COMMON")->SetValueAsInt("VIRTUAL_COM_PORT", 7);
        Secrets.Secrets["DEVICES/COM7_PC"] = "1234";
        Data::TManager::Instance()->GetParameters("DEVICES")->SetValue("COM7_PC", QString());
    }

    // The window's Download: the dialog connects, logs in and downloads the new sessions by
    // itself, then closes.
    void DownloadNewSessions(TMainForm& form, int expected) {
        TModalScript script;
        script.Then([this, expected](QWidget* modal) {
            auto* dialog = dynamic_cast<TDialogDevice*>(modal);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "Download");
            QTest::mouseClick(dialog->BtnConnect, Qt::LeftButton);
            Timers.Advance(333); // the login, then the new sessions by themselves
            EXPECT_EQ(dialog->FDownloadedIds.Count(), expected);
            dialog->close();
        });
        QTest::mouseClick(form.BtnDownload, Qt::LeftButton);
    }

    // Imports the file through a window started in another start-up folder, which check reads
    // through a second connection, with the key the session got there.
    void ImportElsewhere(const QString& file, const std::function<void(TPeer&, const QString& key)>& check) {
        Form.reset();
        Data::TManager::DeleteInstance();
        TStartupFolder other;
        TMainForm& second = Start();
        TriggerChoosingFile(*second.ImportSessionFromFile, file);
        {
            TPeer imported(other.PathOf("data.db"));
            check(imported, imported.Value("SELECT CIDX FROM TSESSIONS_V3").section(':', 1));
        }
        Form.reset();
        Data::TManager::DeleteInstance();
    }

    TRecordingShell Shell;
    std::unique_ptr<TMainForm> Form;
};

} // namespace

TEST_F(Road, DownloadTickExportAndImportIntoAnotherStartupFolder) {
    LoggerSim::TLoggerImage image;
    image.AddSession(MadeSession(14, 10, 0, 1, 3000));
    image.AddSession(MadeSession(15, 9, 0, 2, 3000));
    UseLoggerOnCom7(image);

    TMainForm& form = Start();
    form.show();
    ASSERT_EQ(form.TreeView->topLevelItemCount(), 0);
    DownloadNewSessions(form, 2);
    // Both downloaded sessions and their days are expanded; the filter knows the track.
    ASSERT_EQ(form.TreeView->topLevelItemCount(), 2);
    std::vector<QTreeWidgetItem*> sessions;
    for (int d = 0; d < 2; ++d) {
        QTreeWidgetItem* day = form.TreeView->topLevelItem(d);
        EXPECT_TRUE(day->isExpanded());
        ASSERT_EQ(day->childCount(), 1);
        EXPECT_TRUE(day->child(0)->isExpanded());
        sessions.push_back(day->child(0));
    }
    EXPECT_EQ(form.CBTracks->count(), 2);
    EXPECT_EQ(form.CBTracks->itemText(1), "LEDENON");

    // Two laps ticked into the engine.
    QTreeWidgetItem* session = sessions[0];
    ASSERT_GE(session->childCount(), 2);
    const int first = TSessionTreeDelegate::Tag(session->child(0));
    const int second = TSessionTreeDelegate::Tag(session->child(1));
    for (QTreeWidgetItem* lap : {session->child(0), session->child(1)}) {
        form.TreeView->setCurrentItem(lap);
        form.SetLapChecked(lap, true);
    }
    EXPECT_EQ(DisplayedLapIds(), std::vector<int>({first, second}));
    Shoot(form, "main-downloaded.png");

    // Export the newest session.
    const int key = -TSessionTreeDelegate::Tag(session);
    const QString file = StartupPath("road.tvx");
    form.TreeView->setCurrentItem(session);
    TriggerChoosingFile(*form.MenuSaveSession, file);
    ASSERT_TRUE(QFile::exists(file));

    // Import it into another start-up folder: the same session, seen by a second connection.
    TPeer source(StartupPath("data.db"));
    const QString header =
        QString("SELECT CDATETIME || '|' || CDRIVER || '|' || CTRACK || '|' || CBESTTIME || '|' || "
                "CLAPS FROM TSESSIONS_V3 WHERE CIDX=%1");
    const QString expected = source.Value(header.arg(key));
    const QString expectedSamples = source.Value(
        QString("SELECT COUNT(*) || '|' || SUM(CLAT) || '|' || SUM(CSPD) FROM TS%1_REC_V2").arg(key));
    ImportElsewhere(file, [&](TPeer& imported, const QString& newKey) {
        ASSERT_EQ(imported.Value("SELECT COUNT(*) FROM TSESSIONS_V3"), "integer:1");
        EXPECT_EQ(imported.Value(header.arg(newKey)), expected);
        EXPECT_EQ(
            imported.Value(QString("SELECT COUNT(*) || '|' || SUM(CLAT) || '|' || SUM(CSPD) FROM TS%1_REC_V2")
                               .arg(newKey)),
            expectedSamples);
        EXPECT_EQ(imported.Value("SELECT COUNT(*) FROM TSESSIONS_LAPS_V1"), "integer:3");
    });
}

// Before, a session left half-way round its fourth lap was stored with the part of that lap for
// its best, where the logger lists 3 laps and the best of those; the tree showed that part in
// green as the best lap. The circuit and the stage, downloaded through the device dialog, then
// exported and imported with every row.
TEST_F(Road, SessionEndingMidLapKeepsTheLoggersBestAndCountAndItsUnfinishedLapThroughExportAndImport) {
    LoggerSim::TLoggerImage image;
    std::vector<LoggerSim::TSessionDescription> logged;
    for (bool closed : {true, false}) {
        // 800 samples: a period of 420 ms.
        LoggerSim::TSessionDescription s = LoggerSim::GenerateSession({800, 4, true, closed, 3, true});
        s.Day = 15, s.Month = 6, s.Year = 24, s.Hour = closed ? 9 : 10, s.Minute = 0;
        image.AddSession(s);
        logged.push_back(s);
    }
    UseLoggerOnCom7(image);

    TMainForm& form = Start();
    form.show();
    DownloadNewSessions(form, 2);
    // Newest first: the stage, then the circuit.
    ASSERT_EQ(form.TreeView->topLevelItemCount(), 1);
    QTreeWidgetItem* day = form.TreeView->topLevelItem(0);
    ASSERT_EQ(day->childCount(), 2);
    TPeer stored(StartupPath("data.db"));
    const QString header = QStringLiteral("SELECT CBESTTIME || '|' || CLAPS FROM TSESSIONS_V3 WHERE CIDX=%1");
    std::vector<int> keys;
    for (int row = 0; row < 2; ++row) {
        const LoggerSim::TSessionDescription& s = logged[static_cast<std::size_t>(1 - row)];
        SCOPED_TRACE(s.Track);
        QTreeWidgetItem* session = day->child(row);
        keys.push_back(-TSessionTreeDelegate::Tag(session));
        EXPECT_EQ(stored.Value(header.arg(keys.back())), QStringLiteral("text:%1|3").arg(s.BestMs));
        ASSERT_EQ(session->childCount(), 4) << "the unfinished lap kept";
        for (int i = 0; i < 4; ++i) {
            QTreeWidgetItem* lap = session->child(i);
            EXPECT_EQ(lap->data(0, TSessionTreeDelegate::UnfinishedRole).toBool(), i == 3) << i;
            EXPECT_EQ(lap->text(0).endsWith("unfinished"), i == 3) << lap->text(0).toStdString();
            const QString time =
                stored.Value(QStringLiteral("SELECT CTIME FROM TSESSIONS_LAPS_V1 WHERE CIDX=%1")
                                 .arg(TSessionTreeDelegate::Tag(lap)));
            EXPECT_EQ(lap->foreground(0).color() == QColor::fromRgba(0xFF009900),
                      i < 3 && time == QStringLiteral("integer:%1").arg(s.BestMs))
                << "green: a finished lap of the best time, " << i;
        }
    }

    // Every lap of the stage replayed, then exported.
    form.TreeView->setCurrentItem(day->child(0));
    form.MenuDisplayAllLaps->trigger();
    Shoot(form, "main-downloaded-unfinished-lap.png");
    const QString file = StartupPath("stage.tvx");
    for (QTreeWidgetItemIterator it(form.TreeView); *it; ++it)
        if (TSessionTreeDelegate::Tag(*it) == -keys[0])
            form.TreeView->setCurrentItem(*it);
    TriggerChoosingFile(*form.MenuSaveSession, file);
    TPeer exported(file);
    EXPECT_EQ(exported.Value(header.arg(1)), QStringLiteral("text:%1|3").arg(logged[1].BestMs));
    EXPECT_EQ(exported.Value("SELECT COUNT(*) FROM TSESSIONS_LAPS_V1"), "integer:4");

    // Imported into another start-up folder: every row, the same best and count.
    ImportElsewhere(file, [&](TPeer& imported, const QString& key) {
        EXPECT_EQ(imported.Value(header.arg(key)), QStringLiteral("text:%1|3").arg(logged[1].BestMs));
        EXPECT_EQ(imported.Value("SELECT COUNT(*) FROM TSESSIONS_LAPS_V1"), "integer:4");
    });
}

// data.db written over in place by another program's text file while the device dialog stood
// open: its close opened each downloaded session in the tree, and each told the same failure in
// a box of its own, one box after another. The tree came in the order the key list kept from its
// last read, the sessions stored since at its end (5, 4, 3, 2 June, then 6 to 8 June), and each
// downloaded session stood open without a lap, as a session without laps does, for good.
TEST_F(Road, DeviceDialogClosedOnADataDbOverwrittenByATextFileTellsOneMessageAndListsTheDaysNewestFirst) {
    for (int day = 2; day <= 5; ++day) {
        Synthetic::TCircuit circuit;
        Data::TSession session = circuit.Session();
        session.DateTime = TTimeValue::FromDate(2024, 6, day) + TTimeValue::FromTime(10, 0, 0, 0);
        Data::TSessionDownload body = circuit.Download();
        ASSERT_GT(Data::TManager::Instance()->GetDbSessions()->InsertSession(session, body), 0);
    }
    LoggerSim::TLoggerImage image;
    for (int day : {6, 7, 8})
        image.AddSession(MadeSession(day, 10, 0, static_cast<std::uint32_t>(day)));
    UseLoggerOnCom7(image);
    TMainForm& form = Start();
    form.show();
    int downloaded = 0;
    TModalAnswers answers([&] {
        auto* dialog = dynamic_cast<TDialogDevice*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        QTest::mouseClick(dialog->BtnConnect, Qt::LeftButton);
        Timers.Advance(333);
        downloaded = dialog->FDownloadedIds.Count();
        QFile file(StartupPath("data.db"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_GT(file.write(QByteArray("not a database\n").repeated(1 << 12)), 0);
    });
    QTest::mouseClick(form.BtnDownload, Qt::LeftButton);
    EXPECT_EQ(downloaded, 3);
    ASSERT_FALSE(answers.Seen.isEmpty());
    EXPECT_EQ(answers.Seen[0], "dialog Download");
    EXPECT_EQ(answers.Seen.size(), 2) << answers.Seen.join(" | ").toStdString();
    EXPECT_TRUE(answers.Seen.last().contains("not a database")) << answers.Seen.last().toStdString();

    QStringList days;
    QStringList newestFirst;
    for (int d = 0; d < form.TreeView->topLevelItemCount(); ++d)
        days << form.TreeView->topLevelItem(d)->text(0);
    for (int day = 8; day >= 2; --day)
        newestFirst << TTimeValue::FromDate(2024, 6, day).FormatDate(QStringLiteral("dddd dd mmmm yyyy"));
    EXPECT_EQ(days, newestFirst);
    // The downloaded days open, their sessions closed: their laps could not be read, and an
    // opening reads them again.
    for (int d = 0; d < 3; ++d) {
        QTreeWidgetItem* day = form.TreeView->topLevelItem(d);
        EXPECT_TRUE(day->isExpanded()) << d;
        ASSERT_EQ(day->childCount(), 1);
        EXPECT_FALSE(day->child(0)->isExpanded()) << d;
        EXPECT_EQ(day->child(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator) << d;
    }
    // What the window's close tells of the file is answered too.
    Form.reset();
}

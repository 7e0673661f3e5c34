// The whole road through the main window: download from the simulated logger, tick laps,
// export, import into another start-up folder.
#include "DialogFixture.h"
#include "MainWindowFixture.h"
#include "SessionGenerator.h"
#include "file/Parameters.h"
#include "ui/UnitDevice.h"

#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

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

    TRecordingShell Shell;
    std::unique_ptr<TMainForm> Form;
};

} // namespace

TEST_F(Road, DownloadTickExportAndImportIntoAnotherStartupFolder) {
    LoggerSim::TLoggerImage image;
    image.AddSession(MadeSession(14, 10, 0, 1, 3000));
    image.AddSession(MadeSession(15, 9, 0, 2, 3000));
    StartLogger(image, "1234");
    Data::TManager::Instance()->GetParameters("COMMON")->SetValueAsBool("VIRTUAL_COM", true);
    Data::TManager::Instance()->GetParameters("COMMON")->SetValueAsInt("VIRTUAL_COM_PORT", 7);
    Secrets.Secrets["DEVICES/COM7_PC"] = "1234";
    Data::TManager::Instance()->GetParameters("DEVICES")->SetValue("COM7_PC", QString());

    TMainForm& form = Start();
    form.show();
    ASSERT_EQ(form.TreeView->topLevelItemCount(), 0);
    {
        TModalScript script;
        script.Then([this](QWidget* modal) {
            auto* dialog = dynamic_cast<TDialogDevice*>(modal);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "Download");
            QTest::mouseClick(dialog->BtnConnect, Qt::LeftButton);
            Timers.Advance(333); // the login, then the two new sessions by themselves
            EXPECT_EQ(dialog->FDownloadedIds.Count(), 2);
            dialog->close();
        });
        QTest::mouseClick(form.BtnDownload, Qt::LeftButton);
    }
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
    Form.reset();
    Data::TManager::DeleteInstance();
    {
        TStartupFolder other;
        TMainForm& second = Start();
        TriggerChoosingFile(*second.ImportSessionFromFile, file);
        TPeer imported(other.PathOf("data.db"));
        ASSERT_EQ(imported.Value("SELECT COUNT(*) FROM TSESSIONS_V3"), "integer:1");
        const QString newKey = imported.Value("SELECT CIDX FROM TSESSIONS_V3").section(':', 1);
        EXPECT_EQ(imported.Value(header.arg(newKey)), expected);
        EXPECT_EQ(
            imported.Value(QString("SELECT COUNT(*) || '|' || SUM(CLAT) || '|' || SUM(CSPD) FROM TS%1_REC_V2")
                               .arg(newKey)),
            expectedSamples);
        EXPECT_EQ(imported.Value("SELECT COUNT(*) FROM TSESSIONS_LAPS_V1"), "integer:3");
        Form.reset();
        Data::TManager::DeleteInstance();
    }
}

// The whole road of a replay: three sessions downloaded from the simulated logger, five laps
// ticked and replayed to their end, the session exported and imported into a fresh start-up
// folder, and its laps replayed there with the same lap table.
#include "DialogFixture.h"
#include "MainWindowFixture.h"
#include "RecordingCanvas.h"
#include "SessionGenerator.h"
#include "file/Parameters.h"
#include "platform/RectF.h"
#include "ui/HoldButton.h"
#include "ui/PaintPanel.h"
#include "ui/ReplayPicture.h"
#include "ui/TrackBar.h"
#include "ui/UnitDevice.h"

#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

class ReplayRoad : public TDialogFixture {
protected:
    ~ReplayRoad() override { Form.reset(); }

    TMainForm& Start() {
        Pump.OnPump = [this] { Timers.Advance(100); };
        Form = std::make_unique<TMainForm>();
        Pump.OnPump = {};
        Form->setWindowState(Qt::WindowNoState);
        Form->resize(1280, 700);
        Form->show();
        return *Form;
    }

    // The replay clock and the window's timers, 10 ms at a time.
    void Run(int milliseconds) {
        for (int t = 0; t < milliseconds; t += 10) {
            Time.Advance(10);
            Timers.Advance(10);
        }
    }

    // Plays the displayed laps from the start to their end.
    void PlayToTheEnd(TMainForm& form) {
        QTest::mouseDClick(form.BtnRewind, Qt::LeftButton);
        QTest::mouseRelease(form.BtnRewind, Qt::LeftButton);
        QTest::mouseClick(form.BtnStartStop, Qt::LeftButton);
        EXPECT_FALSE(form.ImagePause->isHidden());
        const int tenths = static_cast<int>(form.TrackBarFrame->Maximum());
        Run(tenths * 100 + 500);
        EXPECT_TRUE(form.ImagePause->isHidden());
        EXPECT_FALSE(form.ImageStart->isHidden());
        EXPECT_EQ(form.TrackBarFrame->Value(), form.TrackBarFrame->Maximum());
    }

    // Every panel draws something; the lap table's texts.
    static QStringList PaintPanels(TMainForm& form, bool allLaps) {
        struct Panel {
            TPaintPanel* Widget;
            void (TMainForm::*Paint)(TCanvas&, const TRectF&);
        };
        QStringList table;
        for (const Panel& p : {Panel{form.PanelData, &TMainForm::PanelDataPaint},
                               Panel{form.PanelLiveData, &TMainForm::PanelLiveDataPaint},
                               Panel{form.PanelPaint, &TMainForm::PanelPaintPaint},
                               Panel{form.PanelGForce, &TMainForm::PanelGForcePaint}}) {
            TRecordingCanvas canvas;
            const TRectF rect{0, 0, static_cast<float>(p.Widget->width()),
                              static_cast<float>(p.Widget->height())};
            (form.*p.Paint)(canvas, rect);
            // The live panel compares laps; with all laps of a session it stays empty.
            if (p.Widget != form.PanelLiveData || !allLaps) {
                EXPECT_GT(canvas.Calls.size(), 2u) << p.Widget->objectName().toStdString();
            }
            if (p.Widget == form.PanelData)
                for (const TCanvasCall& call : canvas.Named(QStringLiteral("FillText")))
                    table << call.Text;
        }
        return table;
    }

    void TickLaps(TMainForm& form, int count) {
        int ticked = 0;
        for (QTreeWidgetItemIterator it(form.TreeView); *it && ticked < count; ++it) {
            if (TSessionTreeDelegate::Tag(*it) <= 0)
                continue;
            form.TreeView->setCurrentItem(*it);
            form.SetLapChecked(*it, true);
            ++ticked;
        }
        EXPECT_EQ(ticked, count);
    }

    TRecordingShell Shell;
    std::unique_ptr<TMainForm> Form;
};

// A session as tarvex-simulator serves it by default.
LoggerSim::TSessionDescription Generated(std::uint32_t seed) {
    LoggerSim::TGeneratedShape shape;
    shape.Seed = seed;
    LoggerSim::TSessionDescription s = LoggerSim::GenerateSession(shape);
    s.Hour = static_cast<std::uint8_t>(9 + seed);
    // The track by its name, the same for the three: their laps can be compared.
    s.TrackNumber = 0xFF;
    return s;
}

} // namespace

TEST_F(ReplayRoad, DownloadedLapsReplayToTheirEndAndReplayAlikeAfterExportAndImport) {
    LoggerSim::TLoggerImage image;
    for (std::uint32_t seed : {1u, 2u, 3u})
        image.AddSession(Generated(seed));
    StartLogger(image, "1234");
    Data::TManager::Instance()->GetParameters("COMMON")->SetValueAsBool("VIRTUAL_COM", true);
    Data::TManager::Instance()->GetParameters("COMMON")->SetValueAsInt("VIRTUAL_COM_PORT", 7);
    Secrets.Secrets["DEVICES/COM7_PC"] = "1234";
    Data::TManager::Instance()->GetParameters("DEVICES")->SetValue("COM7_PC", QString());

    TMainForm& form = Start();
    {
        TModalScript script;
        script.Then([this](QWidget* modal) {
            auto* dialog = dynamic_cast<TDialogDevice*>(modal);
            ASSERT_TRUE(dialog);
            QTest::mouseClick(dialog->BtnConnect, Qt::LeftButton);
            Timers.Advance(333);
            EXPECT_EQ(dialog->FDownloadedIds.Count(), 3);
            dialog->close();
        });
        QTest::mouseClick(form.BtnDownload, Qt::LeftButton);
    }
    ASSERT_EQ(form.TreeView->topLevelItemCount(), 3);

    TickLaps(form, 5);
    ASSERT_FALSE(form.LayoutClient->isHidden());
    EXPECT_EQ(form.LayoutData->height(), 18 * 5 + 23);
    QTest::mouseClick(form.BtnGraph, Qt::LeftButton);
    PlayToTheEnd(form);
    PaintPanels(form, false);
    Shoot(form, QStringLiteral("replay_road_downloaded.png"));

    // The newest session alone: its laps' table, then the session exported. The tree is
    // rebuilt by the display, newest session first.
    form.TreeView->setCurrentItem(form.TreeView->topLevelItem(0)->child(0));
    form.MenuDisplayAllLapsClick(nullptr);
    const QStringList table = PaintPanels(form, true);
    EXPECT_FALSE(table.isEmpty());
    const QString file = StartupPath(QStringLiteral("road.tvx"));
    form.TreeView->setCurrentItem(form.TreeView->topLevelItem(0)->child(0));
    TriggerChoosingFile(*form.MenuSaveSession, file);
    ASSERT_TRUE(QFile::exists(file));
    Form.reset();
    Data::TManager::DeleteInstance();

    TStartupFolder other;
    TMainForm& second = Start();
    TriggerChoosingFile(*second.ImportSessionFromFile, file);
    ASSERT_EQ(second.TreeView->topLevelItemCount(), 1);
    QTreeWidgetItem* imported = second.TreeView->topLevelItem(0)->child(0);
    second.TreeView->setCurrentItem(imported);
    second.MenuDisplayAllLapsClick(nullptr);
    EXPECT_EQ(PaintPanels(second, true), table);
    PlayToTheEnd(second);
    Form.reset();
    Data::TManager::DeleteInstance();
}

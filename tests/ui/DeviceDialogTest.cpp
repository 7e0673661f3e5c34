// The device dialog driven as a user drives it, against the simulated logger on a pty linked
// as COM 7 (or a fake Bluetooth link), on the manual clock.
#include "DialogFixture.h"
#include "FileSizeLimit.h"
#include "ModalScript.h"
#include "MovedDataFile.h"
#include "PeerConnection.h"
#include "QtPrinters.h"
#include "ReadOnlyFolder.h"
#include "SessionGenerator.h"
#include "StatementRecorder.h"
#include "data/DbSessions.h"
#include "file/DbSqlite.h"
#include "file/Parameters.h"
#include "platform/FileSystem.h"
#include "ui/DeviceKeys.h"
#include "ui/ElidedLabel.h"
#include "ui/SessionItem.h"
#include "ui/StateCircle.h"
#include "ui/UnitDevice.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <thread>

namespace {

using LoggerSim::TFailureMode;
using LoggerSim::TSessionDescription;

RyFile::TParameters& Section(const char* name) {
    return *Data::TManager::Instance()->GetParameters(QString::fromLatin1(name));
}

void UseComPort(int port) {
    Section("COMMON").SetValueAsBool(QStringLiteral("VIRTUAL_COM"), true);
    Section("COMMON").SetValueAsInt(QStringLiteral("VIRTUAL_COM_PORT"), port);
}

TTimeValue StartOf(const TSessionDescription& s) {
    return TTimeValue::FromDate(2000 + s.Year, s.Month, s.Day) +
           TTimeValue::FromTime(s.Hour, s.Minute, s.Second, 0);
}

// A session of the logger already in "data.db", as an earlier download left it.
void Prestore(const TSessionDescription& s) {
    Data::TSession session;
    session.DateTime = StartOf(s);
    session.Driver = QStringLiteral("ANNA");
    session.Track = QStringLiteral("LEDENON");
    Data::TSessionDownload body;
    Data::TManager::Instance()->GetDbSessions()->InsertSession(session, body);
}

// What another program sees in "data.db".
std::int64_t Count(const QString& sql) {
    sqlite3* db = nullptr;
    std::int64_t n = -1;
    if (sqlite3_open_v2(QFile::encodeName(StartupPath(QStringLiteral("data.db"))).constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            n = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return n;
}

// The session's samples, counted and summed as another program sees the rows stored under id.
void ExpectStoredSamples(int id, const TSessionDescription& s) {
    std::int64_t records = 0, speeds = 0, latitudes = 0;
    for (const LoggerSim::TStreamItem& entry : s.Stream)
        if (const auto* r = std::get_if<LoggerSim::TRecord>(&entry)) {
            ++records;
            speeds += r->Speed;
            latitudes += r->Latitude;
        }
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM TS%1_REC_V2").arg(id)), records);
    EXPECT_EQ(Count(QStringLiteral("SELECT sum(CSPD) FROM TS%1_REC_V2").arg(id)), speeds);
    EXPECT_EQ(Count(QStringLiteral("SELECT sum(CLAT) FROM TS%1_REC_V2").arg(id)), latitudes);
}

struct TRow {
    QString hour;
    bool checked;
    int tag;
};

// The tree as the user sees it: each day's text, then its sessions.
std::vector<std::pair<QString, std::vector<TRow>>> Tree(TDialogDevice& dialog) {
    std::vector<std::pair<QString, std::vector<TRow>>> days;
    for (int d = 0; d < dialog.TreeView->topLevelItemCount(); ++d) {
        QTreeWidgetItem* day = dialog.TreeView->topLevelItem(d);
        EXPECT_TRUE(day->isExpanded());
        std::vector<TRow> rows;
        for (int r = 0; r < day->childCount(); ++r) {
            auto* item = static_cast<TSessionItem*>(dialog.TreeView->itemWidget(day->child(r), 0));
            rows.push_back(
                {item->Hour->text(), item->CheckedOpacity() == 1, TDialogDevice::Tag(day->child(r))});
        }
        days.emplace_back(day->text(0), rows);
    }
    return days;
}

QTreeWidgetItem* SessionAt(TDialogDevice& dialog, int day, int row) {
    return dialog.TreeView->topLevelItem(day)->child(row);
}

// The lines a word-wrapping label shows its text in, at its width.
QStringList ShownLines(const QLabel& label) {
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        lines << label.text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Every part of every session line lies within the list's width, nothing to scroll sideways,
// and each text shows whole: the rest of the line on one line, or the best time above the lap
// count, or (a session written over) its text over lines that fit the line's height; the
// driver and the track whole, or cut with "..." and whole in their tool tips where allowed.
void ExpectEveryLineWhole(TDialogDevice& dialog, bool tracksWhole = true) {
    QWidget* viewport = dialog.TreeView->viewport();
    EXPECT_EQ(dialog.TreeView->horizontalScrollBar()->maximum(), 0);
    int lines = 0;
    for (int d = 0; d < dialog.TreeView->topLevelItemCount(); ++d) {
        QTreeWidgetItem* day = dialog.TreeView->topLevelItem(d);
        for (int r = 0; r < day->childCount(); ++r, ++lines) {
            auto* line = static_cast<TSessionItem*>(dialog.TreeView->itemWidget(day->child(r), 0));
            const QString trace = day->text(0) + QStringLiteral(" / ") + line->Driver->text();
            SCOPED_TRACE(trace.toStdString());
            for (QLabel* part : {line->Hour, line->Driver, line->Track, line->Infos}) {
                if (part->isHidden())
                    continue;
                const QRect shown(part->mapTo(viewport, QPoint(0, 0)), part->size());
                EXPECT_GE(shown.left(), 0) << part->objectName().toStdString();
                EXPECT_LE(shown.right(), viewport->width() - 1) << part->objectName().toStdString();
            }
            EXPECT_FALSE(static_cast<TElidedLabel*>(line->Driver)->IsElided());
            auto* track = static_cast<TElidedLabel*>(line->Track);
            if (!track->isHidden()) {
                EXPECT_TRUE(!tracksWhole || !track->IsElided()) << track->text().toStdString();
                EXPECT_EQ(track->toolTip(), track->IsElided() ? track->text() : QString());
                EXPECT_GE(track->width(), 30) << "some of the track shows";
            }
            const QStringList shown = ShownLines(*line->Infos);
            EXPECT_EQ(shown.join(u' ').simplified(), line->Infos->text().simplified());
            EXPECT_LE(static_cast<int>(shown.size()) * line->Infos->fontMetrics().lineSpacing(),
                      line->Infos->contentsRect().height())
                << shown.join(u'|').toStdString();
            // A session's lap count stays with its label, below the best time if not beside it.
            EXPECT_TRUE(track->isHidden() || shown.size() == 1 ||
                        (shown.size() == 2 && shown[1].startsWith(QStringLiteral("Laps: "))))
                << shown.join(u'|').toStdString();
        }
    }
    EXPECT_GT(lines, 0);
}

int FramesOf(LoggerSim::TSimulator& simulator, std::uint8_t command) {
    int n = 0;
    for (const LoggerSim::TFrameLog& frame : simulator.Frames())
        n += frame.Bytes[0] == command ? 1 : 0;
    return n;
}

class TDeviceDialogTest : public TDialogFixture {
protected:
    // Connect, then the login 333 ms later.
    void ConnectAndLogin(TDialogDevice& dialog) {
        QTest::mouseClick(dialog.BtnConnect, Qt::LeftButton);
        Timers.Advance(333);
    }

    // A logger on COM 7, chosen in the parameters, whose code is known from an earlier login.
    LoggerSim::TSimulator& KnownLoggerOnCom7(LoggerSim::TLoggerImage image) {
        LoggerSim::TSimulator& simulator = StartLogger(std::move(image), "1234");
        UseComPort(7);
        KnowCode("COM7", "1234");
        return simulator;
    }

    // The code is known from an earlier login.
    void KnowCode(const char* name, const char* code) {
        Secrets.Secrets[QStringLiteral("DEVICES/") + QString::fromLatin1(name) + QStringLiteral("_PC")] =
            QString::fromLatin1(code);
        Section("DEVICES").SetValue(QString::fromLatin1(name) + QStringLiteral("_PC"), QString());
    }
};

TEST_F(TDeviceDialogTest, SerialWithoutKnownDevicesListsNothingAndSaysNothing) {
    UseComPort(7);
    TDialogDevice dialog(nullptr);
    dialog.setWindowTitle(QStringLiteral("Download"));
    dialog.show();
    Timers.Advance(8000);
    EXPECT_EQ(dialog.width(), 670);
    EXPECT_EQ(dialog.ListBoxDevices->count(), 0);
    EXPECT_EQ(dialog.TextError->text(), QString());
    EXPECT_EQ(dialog.TextError->maximumHeight(), 0);
    EXPECT_EQ(dialog.PanelPC->maximumHeight(), 0);
    EXPECT_EQ(dialog.DeviceConnected->Color(), TDialogDevice::Red);
    EXPECT_EQ(dialog.BtnConnect->text(), QStringLiteral("Connect"));
    EXPECT_FALSE(dialog.BtnDownload->isEnabled());
    EXPECT_FALSE(dialog.ProgressBar->isVisible());
    Screenshot(dialog, QStringLiteral("device_disconnected"));
}

TEST_F(TDeviceDialogTest, LoginListsByDayNewestFirstAndDownloadsTheNewSessionsByItself) {
    LoggerSim::TLoggerImage image;
    const TSessionDescription sessions[] = {MadeSession(14, 10, 0, 1), MadeSession(14, 15, 0, 2),
                                            MadeSession(15, 9, 0, 3), MadeSession(15, 11, 30, 4)};
    for (const TSessionDescription& s : sessions)
        image.AddSession(s);
    StartLogger(image, "1234");
    Prestore(sessions[1]);

    TDialogDevice dialog(nullptr);
    dialog.show();
    // The user picks the virtual port COM 7 in the parameters dialog.
    QTimer::singleShot(0, dialog.FParameters.Get(), [&] {
        QTest::mouseClick(dialog.FParameters->RBCom, Qt::LeftButton);
        dialog.FParameters->CBCom->setCurrentIndex(7);
        QTest::mouseClick(dialog.FParameters->Button1, Qt::LeftButton);
    });
    QTest::mouseClick(dialog.BtnParam, Qt::LeftButton);
    EXPECT_EQ(dialog.FParameters->windowTitle(), QStringLiteral("Download parameters"));
    EXPECT_EQ(dialog.FDevice->GetKind(), Quarlo::TTARVEX::KindSerial);
    EXPECT_TRUE(Section("COMMON").GetValueAsBool(QStringLiteral("VIRTUAL_COM"), false));
    EXPECT_EQ(Section("COMMON").GetValueAsInt(QStringLiteral("VIRTUAL_COM_PORT"), 0), 7);

    // No code known yet: connected, the login is refused and the code panel opens.
    QTest::mouseClick(dialog.BtnConnect, Qt::LeftButton);
    EXPECT_TRUE(dialog.FDevice->IsConnected());
    EXPECT_EQ(dialog.FDevice->GetName(), QStringLiteral("COM7"));
    EXPECT_EQ(dialog.DeviceConnected->Color(), TDialogDevice::Yellow);
    Timers.Advance(332);
    EXPECT_EQ(FramesOf(*Simulator, 0x2D), 0) << "the login waits 333 ms";
    Timers.Advance(1);
    EXPECT_EQ(FramesOf(*Simulator, 0x2D), 1);
    EXPECT_FALSE(dialog.FLoggedIn);
    EXPECT_EQ(dialog.DeviceConnected->Color(), TDialogDevice::Yellow);
    EXPECT_EQ(dialog.BtnConnect->text(), QStringLiteral("Connect"));
    Timers.Advance(200);
    EXPECT_EQ(dialog.PanelPC->maximumHeight(), 32);
    EXPECT_EQ(dialog.LabelPC->text(), QStringLiteral("Personal code :"));
    EXPECT_EQ(dialog.EditPC->echoMode(), QLineEdit::Password);
    QTest::keyClicks(dialog.EditPC, QStringLiteral("1234"));
    Screenshot(dialog, QStringLiteral("device_code_panel"));

    // Enter sends the code again.
    QTest::keyClick(dialog.EditPC, Qt::Key_Return);
    Timers.Advance(333);
    EXPECT_TRUE(dialog.FLoggedIn);
    EXPECT_EQ(dialog.DeviceConnected->Color(), TDialogDevice::Green);
    EXPECT_EQ(dialog.BtnConnect->text(), QStringLiteral("Disconnect"));
    Timers.Advance(200);
    EXPECT_EQ(dialog.PanelPC->maximumHeight(), 0);

    const auto day = [&](int i) {
        return StartOf(sessions[i]).FormatDate(QStringLiteral("dddd dd mmmm yyyy"));
    };
    const auto hour = [&](int i) { return StartOf(sessions[i]).FormatTime(QStringLiteral("H:M")); };
    const auto tree = Tree(dialog);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].first, day(3));
    EXPECT_EQ(tree[1].first, day(0));
    ASSERT_EQ(tree[0].second.size(), 2u);
    ASSERT_EQ(tree[1].second.size(), 2u);
    EXPECT_EQ(tree[0].second[0].hour, QStringLiteral("11:30"));
    EXPECT_EQ(tree[0].second[1].hour, hour(2));
    EXPECT_EQ(tree[1].second[0].hour, hour(1));
    EXPECT_EQ(tree[1].second[1].hour, hour(0));
    for (const auto& [text, rows] : tree)
        for (const TRow& row : rows) {
            EXPECT_TRUE(row.checked) << text.toStdString() << " " << row.hour.toStdString();
            EXPECT_EQ(row.tag, 0);
        }
    auto* first = static_cast<TSessionItem*>(dialog.TreeView->itemWidget(SessionAt(dialog, 0, 0), 0));
    EXPECT_EQ(first->Driver->text(), QStringLiteral("ANNA"));
    EXPECT_EQ(first->Track->text(), QStringLiteral("LEDENON"));
    EXPECT_EQ(first->Infos->text(), QStringLiteral("Best: ") +
                                        TTimeValue(61'230'000).FormatTime(QStringLiteral("h:m:S.xx")) +
                                        QStringLiteral("     Laps: 3"));

    Screenshot(dialog, QStringLiteral("device_logged_in_stored"));

    // The three new ones, oldest first, with their laps and samples, seen by another program.
    ASSERT_EQ(dialog.FDownloadedIds.Count(), 3);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TSESSIONS_V3")), 4);
    const std::int64_t starts[] = {StartOf(sessions[0]).Value(), StartOf(sessions[2]).Value(),
                                   StartOf(sessions[3]).Value()};
    for (int i = 1; i <= 3; ++i) {
        const int id = dialog.FDownloadedIds.GetRef(i);
        EXPECT_EQ(Count(QStringLiteral("SELECT CDATETIME FROM TSESSIONS_V3 WHERE CIDX = %1").arg(id)),
                  starts[i - 1]);
        EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM TSESSIONS_LAPS_V1 WHERE CSESSION = %1").arg(id)),
                  0);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TS%1_REC_V2").arg(id)), 120);
    }
    EXPECT_EQ(Section("DEVICES").GetValueAsInt64(QStringLiteral("COM7_DT"), 0), StartOf(sessions[3]).Value());
    EXPECT_EQ(Secrets.Secrets[QStringLiteral("DEVICES/COM7_PC")], QStringLiteral("1234"));

    // Disconnect, and a reconnect has nothing new to offer.
    QTest::mouseClick(dialog.BtnConnect, Qt::LeftButton);
    EXPECT_EQ(dialog.DeviceConnected->Color(), TDialogDevice::Red);
    EXPECT_EQ(dialog.TreeView->topLevelItemCount(), 0);
    EXPECT_FALSE(dialog.FDevice->IsConnected());
    ConnectAndLogin(dialog);
    EXPECT_TRUE(dialog.FLoggedIn);
    EXPECT_EQ(dialog.FDownloadedIds.Count(), 3);
    EXPECT_EQ(Tree(dialog).size(), 2u);
}

TEST_F(TDeviceDialogTest, WholeInfosTextOfTheWidestSessionLineCanBeSeenAtTheDefaultSize) {
    // The widest line the logger can give: an 11-letter track with its number, a best lap over
    // an hour and 255 laps.
    TSessionDescription widest = MadeSession(14, 10, 0, 1);
    widest.Track = "MAGNY-COURS";
    widest.TrackNumber = 12;
    widest.BestMs = 3'661'230;
    widest.LapCount = 255;
    const TSessionDescription plain = MadeSession(15, 9, 0, 2);
    LoggerSim::TLoggerImage image;
    image.AddSession(widest);
    image.AddSession(plain);
    KnownLoggerOnCom7(image);
    Prestore(widest);
    Prestore(plain);

    TDialogDevice dialog(nullptr);
    dialog.show();
    ConnectAndLogin(dialog);
    ASSERT_TRUE(dialog.FLoggedIn);
    EXPECT_EQ(dialog.size(), QSize(670, 640));
    QCoreApplication::processEvents();
    Screenshot(dialog, QStringLiteral("device_widest_line"));

    // The widest track may be cut, never the best time nor the lap count.
    ExpectEveryLineWhole(dialog, false);
    std::vector<QString> infos;
    for (int d = 0; d < dialog.TreeView->topLevelItemCount(); ++d)
        infos.push_back(static_cast<TSessionItem*>(dialog.TreeView->itemWidget(SessionAt(dialog, d, 0), 0))
                            ->Infos->text());
    EXPECT_EQ(infos, (std::vector<QString>{"Best: 1:01.23     Laps: 3", "Best: 1:01:01.23     Laps: 255"}));
}

// At the dialog's size the list cut a circuit's line after "Laps:" (its track's box is wider
// than a stage's) and each written-over session's text after "it cannot be d", behind a
// sideways scroll bar.
TEST_F(TDeviceDialogTest, EveryLineOfACircuitAStageAndWrittenOverSessionsShowsWholeAtTheDefaultSize) {
    const auto simulated = [](bool closed, int samples, int day) {
        LoggerSim::TGeneratedShape shape;
        shape.Closed = closed;
        shape.Samples = samples;
        shape.Seed = static_cast<std::uint32_t>(day);
        TSessionDescription s = LoggerSim::GenerateSession(shape);
        s.Day = static_cast<std::uint8_t>(day);
        s.Month = 6;
        s.Year = 24;
        s.Hour = 10;
        s.Minute = 0;
        return s;
    };
    LoggerSim::TLoggerImage image;
    image.AddSession(simulated(true, 100, 10));
    image.AddSession(simulated(false, 100, 11));
    image.SetNextAddress(0x10000);
    const TSessionDescription stage = simulated(false, 300, 12);
    image.AddSession(stage);
    // The newest goes round the top of the flash, over the first two and short of the stage.
    image.SetNextAddress(LoggerSim::TLoggerImage::FlashSize - 1000);
    const TSessionDescription circuit = simulated(true, 600, 13);
    image.AddSession(circuit);
    ASSERT_GT(image.Placement(4).End, image.Placement(2).Start);
    ASSERT_LT(image.Placement(4).End, image.Placement(3).Start);
    KnownLoggerOnCom7(image);
    // Nothing new to download by itself.
    Section("DEVICES").SetValueAsInt64(QStringLiteral("COM7_DT"), StartOf(circuit).Value());

    TDialogDevice dialog(nullptr);
    dialog.show();
    ConnectAndLogin(dialog);
    ASSERT_TRUE(dialog.FLoggedIn);
    EXPECT_EQ(dialog.size(), QSize(670, 640));
    EXPECT_EQ(dialog.FDownloadedIds.Count(), 0);
    const auto tree = Tree(dialog);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[2].first, QStringLiteral("Written over by newer sessions"));
    EXPECT_EQ(tree[2].second.size(), 2u);
    const auto track = [&](int day) {
        return static_cast<TSessionItem*>(dialog.TreeView->itemWidget(SessionAt(dialog, day, 0), 0))
            ->Track->text();
    };
    EXPECT_EQ(track(0), QStringLiteral("SIM CIRCUIT"));
    EXPECT_EQ(track(1), QStringLiteral("SIM STAGE"));
    QCoreApplication::processEvents();
    ExpectEveryLineWhole(dialog);
    Screenshot(dialog, QStringLiteral("device_circuit_stage_written_over"));

    // Shorter, as the main window makes it on a small screen: the lines give up the width of the
    // list's scroll bar.
    dialog.setFixedHeight(240);
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog.TreeView->verticalScrollBar()->isVisible());
    ExpectEveryLineWhole(dialog);
    Screenshot(dialog, QStringLiteral("device_circuit_stage_written_over_short"));
}

TEST_F(TDeviceDialogTest, SixNewSessionsWaitForTheUserAndADownloadMovesTheProgressBar) {
    LoggerSim::TLoggerImage image;
    for (int i = 0; i < 6; ++i)
        image.AddSession(MadeSession(10 + i, 12, 0, 20 + i, 2000));
    // Slow enough that the body comes in over many waits, whatever the machine's load, so the
    // 50 ms progress timer ticks several times on the manual clock.
    KnownLoggerOnCom7(image).SetBaud(200'000);

    TDialogDevice dialog(nullptr);
    dialog.show();
    ConnectAndLogin(dialog);
    ASSERT_TRUE(dialog.FLoggedIn);
    EXPECT_EQ(dialog.FDownloadedIds.Count(), 0);
    EXPECT_EQ(dialog.TreeView->topLevelItemCount(), 6);
    // The latest date still advances, so these six are not offered by themselves again.
    EXPECT_EQ(Section("DEVICES").GetValueAsInt64(QStringLiteral("COM7_DT"), 0),
              StartOf(MadeSession(15, 12, 0, 25)).Value());
    EXPECT_FALSE(dialog.BtnDownload->isEnabled());

    QTreeWidgetItem* oldest = SessionAt(dialog, 5, 0);
    EXPECT_EQ(TDialogDevice::Tag(oldest), 1);
    dialog.TreeView->setCurrentItem(oldest);
    EXPECT_TRUE(dialog.BtnDownload->isEnabled());

    // While the body comes in, the progress bar moves, and nothing the user does gets through.
    std::vector<int> progress;
    bool shot = false;
    const int codes = FramesOf(*Simulator, 0x2D);
    OnWait = [&] {
        if (!dialog.ProgressBar->isVisible())
            return;
        if (progress.empty() || progress.back() != dialog.ProgressBar->value())
            progress.push_back(dialog.ProgressBar->value());
        EXPECT_FALSE(dialog.BtnDownload->isEnabled());
        EXPECT_FALSE(dialog.BtnConnect->isEnabled());
        dialog.close();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(dialog.EditPC, Qt::Key_Return);
        dialog.MenuDeleteDevice->trigger();
        EXPECT_TRUE(dialog.isVisible());
        if (!shot && dialog.ProgressBar->value() > 30) {
            shot = true;
            Screenshot(dialog, QStringLiteral("device_logged_in_download"));
        }
    };
    QTest::mouseClick(dialog.BtnDownload, Qt::LeftButton);
    OnWait = nullptr;
    EXPECT_TRUE(shot);
    EXPECT_GE(progress.size(), 3u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.FLoggedIn);
    Timers.Advance(1000);
    EXPECT_EQ(FramesOf(*Simulator, 0x2D), codes) << "no second command interleaved";

    EXPECT_FALSE(dialog.ProgressBar->isVisible());
    EXPECT_EQ(TDialogDevice::Tag(oldest), 0);
    EXPECT_EQ(static_cast<TSessionItem*>(dialog.TreeView->itemWidget(oldest, 0))->CheckedOpacity(), 1);
    EXPECT_FALSE(dialog.BtnDownload->isEnabled());
    ASSERT_EQ(dialog.FDownloadedIds.Count(), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TS%1_REC_V2").arg(dialog.FDownloadedIds.GetRef(1))),
              2000);
    EXPECT_EQ(dialog.ListBoxDevices->count(), 1) << "the device was not deleted under the download";

    // The five left are older than the latest date: a reconnect does not take them by itself.
    QTest::mouseClick(dialog.BtnConnect, Qt::LeftButton);
    ConnectAndLogin(dialog);
    ASSERT_TRUE(dialog.FLoggedIn);
    EXPECT_EQ(dialog.FDownloadedIds.Count(), 1);
    EXPECT_EQ(TDialogDevice::Tag(SessionAt(dialog, 4, 0)), 2);

    // Once the operation is over, the close box works again.
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(TDeviceDialogTest, SilenceAtLoginDisconnectsAndTheBannerGoesAfterItsTime) {
    LoggerSim::TLoggerImage image;
    image.AddSession(MadeSession(14, 10, 0, 1));
    KnownLoggerOnCom7(image).SetFailure({TFailureMode::Silence, 0x2D, 0, 0, 0});

    TDialogDevice dialog(nullptr);
    dialog.show();
    ConnectAndLogin(dialog);
    EXPECT_FALSE(dialog.FDevice->IsConnected());
    EXPECT_EQ(dialog.DeviceConnected->Color(), TDialogDevice::Red);
    EXPECT_EQ(dialog.TextError->text(), QStringLiteral("The device is not responding."));
    EXPECT_TRUE(dialog.BtnConnect->isEnabled());
    Timers.Advance(400);
    EXPECT_EQ(dialog.TextError->maximumHeight(), 48);
    Screenshot(dialog, QStringLiteral("device_banner"));
    Timers.Advance(6900);
    EXPECT_EQ(dialog.TextError->maximumHeight(), 48);
    Timers.Advance(700);
    EXPECT_EQ(dialog.TextError->maximumHeight(), 0);
}

// Before, the hung-up port went unnoticed: the message came at the body read's deadline (over
// 7 s here), and the dialog stayed logged in on the dead port, so every retry timed out again
// until the user disconnected and connected by hand.
TEST_F(TDeviceDialogTest, HungUpPortMidDownloadShowsTheMessageAtOnceAndOneConnectRetries) {
    LoggerSim::TLoggerImage image;
    image.AddSession(MadeSession(14, 10, 0, 1, 2000));
    image.AddSession(MadeSession(15, 10, 0, 2, 2000));
    KnownLoggerOnCom7(image).SetFailure({TFailureMode::Vanish, 0x17});

    TDialogDevice dialog(nullptr);
    dialog.show();
    std::uint64_t vanishedAt = 0;
    OnWait = [&] {
        if (vanishedAt == 0 && Simulator->Vanished())
            vanishedAt = Time.Now;
    };
    ConnectAndLogin(dialog);
    OnWait = nullptr;
    ASSERT_NE(vanishedAt, 0u);
    EXPECT_EQ(dialog.TextError->text(), QStringLiteral("The device is not responding."));
    EXPECT_LT(Time.Now - vanishedAt, 1000u);
    EXPECT_EQ(dialog.FDownloadedIds.Count(), 0);
    EXPECT_FALSE(dialog.ProgressBar->isVisible());
    // Disconnected and ready: the next Connect opens the port again.
    EXPECT_FALSE(dialog.FDevice->IsConnected());
    EXPECT_EQ(dialog.DeviceConnected->Color(), TDialogDevice::Red);
    EXPECT_EQ(dialog.BtnConnect->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(dialog.BtnConnect->isEnabled());

    // The logger is back (the simulator started again on a new pty behind the same link).
    Simulator.reset();
    ASSERT_TRUE(QFile::remove(StartupPath(QStringLiteral("com7"))));
    StartLogger(image, "1234");
    ConnectAndLogin(dialog);
    ASSERT_TRUE(dialog.FLoggedIn);
    // Neither session was stored: both are still new, and come by themselves at this login.
    EXPECT_EQ(dialog.FDownloadedIds.Count(), 2);
    for (int day = 0; day < 2; ++day)
        EXPECT_EQ(TDialogDevice::Tag(SessionAt(dialog, day, 0)), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TSESSIONS_V3")), 2);
}

// Before, what the logger still sent after the body read's deadline was read as the next
// replies: the automatic download of the next session, sent at once on the same link, and the
// user's Download failed with a checksum error or "Size Error" (or took another read's bytes),
// the dialog still logged in, until the user disconnected and connected again.
TEST_F(TDeviceDialogTest, DownloadAfterABodyReplyLateOrSlowPastItsDeadlineDownloadsTheSessionExactly) {
    struct Case {
        const char* Name;
        // The logger holds its answer to the first body read (3 blocks) and starts sending it this
        // long after the host's deadline (before it: negative), or when the next frame comes.
        int Start;
        int Baud;
        std::size_t Burst;
        int GapMs;
    };
    const Case cases[] = {
        {"sent at 19,200 baud from shortly before the deadline", -200, 19'200, 0, 0},
        {"begun 200 ms past the deadline", 200, 0, 0, 0},
        {"begun 900 ms past the deadline, in 64-byte bursts 80 ms apart", 900, 0, 64, 80},
    };
    UseComPort(7);
    KnowCode("COM7", "1234");
    int day = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Two new sessions, later than those of the case before: both are downloaded by
        // themselves after the login, the older first.
        const TSessionDescription sessions[] = {MadeSession(day, 10, 0, 1, 20),
                                                MadeSession(day, 11, 0, 2, 20)};
        day += 1;
        LoggerSim::TLoggerImage image;
        for (const TSessionDescription& s : sessions)
            image.AddSession(s);
        Simulator.reset();
        QFile::remove(StartupPath(QStringLiteral("com7")));
        LoggerSim::TSimulator& logger = StartLogger(image, "1234");
        logger.SetFailure({TFailureMode::Late, 0x17, 0, -1});
        TDialogDevice dialog(nullptr);
        dialog.show();

        std::uint64_t deadline = 0;
        std::size_t held = 0; // frames up to the held one
        bool released = false;
        std::thread sender;
        OnWait = [&] {
            if (deadline == 0) {
                const auto frames = logger.Frames();
                for (std::size_t i = 0; i < frames.size() && deadline == 0; ++i)
                    if (frames[i].Bytes[0] == 0x17) {
                        deadline = Time.Now + Quarlo::TTARVEX::ReadTimeout +
                                   Quarlo::TTARVEX::BlockTimeout * static_cast<int>(frames[i].Bytes[4]);
                        held = i + 1;
                    }
                return;
            }
            // From the held read on, the dialog shows that it is busy, also while the line is
            // waited for.
            EXPECT_FALSE(dialog.BtnConnect->isEnabled());
            EXPECT_FALSE(dialog.BtnDownload->isEnabled());
            if (released ||
                (static_cast<std::int64_t>(Time.Now) < static_cast<std::int64_t>(deadline) + c.Start &&
                 logger.Frames().size() == held))
                return;
            released = true;
            sender = std::thread([&logger, c] {
                logger.SetBaud(c.Baud);
                logger.SetBursts(c.Burst, c.GapMs);
                logger.ReleaseHeld();
                logger.SetBaud(0);
                logger.SetBursts(0, 0);
            });
        };
        ConnectAndLogin(dialog);
        ASSERT_TRUE(released);
        sender.join();
        OnWait = nullptr;
        EXPECT_EQ(dialog.TextError->text(), QStringLiteral("The device is not responding."));
        EXPECT_TRUE(dialog.FLoggedIn);
        // The newer one, downloaded right after the failure.
        ASSERT_EQ(dialog.FDownloadedIds.Count(), 1);
        QTreeWidgetItem* item = SessionAt(dialog, 0, 1);
        ASSERT_EQ(TDialogDevice::Tag(item), 1);

        dialog.TreeView->setCurrentItem(item);
        QTest::mouseClick(dialog.BtnDownload, Qt::LeftButton);
        ASSERT_EQ(dialog.FDownloadedIds.Count(), 2) << dialog.TextError->text().toStdString();
        EXPECT_EQ(TDialogDevice::Tag(item), 0);
        for (int i = 0; i < 2; ++i) {
            const int id = dialog.FDownloadedIds.GetRef(2 - i);
            EXPECT_EQ(Count(QStringLiteral("SELECT CDATETIME FROM TSESSIONS_V3 WHERE CIDX = %1").arg(id)),
                      StartOf(sessions[i]).Value());
            ExpectStoredSamples(id, sessions[i]);
        }
    }
}

// The logger is full: its newest session goes round the top of the flash and writes over the
// oldest. Before, the newest was refused as "damaged (its end lies before its body)" by the
// download after the login, and the oldest, its header the newest one's samples, was listed under
// a day of 1900 and stored as a session.
TEST_F(TDeviceDialogTest, FullLoggerDownloadsTheNewestSessionWholeAndRefusesTheOneItWroteOver) {
    const TSessionDescription sessions[] = {MadeSession(14, 10, 0, 1), MadeSession(15, 10, 0, 2),
                                            MadeSession(16, 10, 0, 3, 300)};
    LoggerSim::TLoggerImage image;
    image.AddSession(sessions[0]);
    image.AddSession(sessions[1]);
    image.SetNextAddress(LoggerSim::TLoggerImage::FlashSize - 1000);
    image.AddSession(sessions[2]);
    // Round the top, up into the oldest session and short of the next.
    ASSERT_GT(image.Placement(3).End, image.Placement(1).Start);
    ASSERT_LT(image.Placement(3).End, image.Placement(2).Start);
    KnownLoggerOnCom7(image);

    TDialogDevice dialog(nullptr);
    dialog.show();
    ConnectAndLogin(dialog);
    ASSERT_TRUE(dialog.FLoggedIn);
    EXPECT_EQ(dialog.TextError->text(), QString());
    // Both others are new: downloaded by themselves, the older first, the newest whole.
    ASSERT_EQ(dialog.FDownloadedIds.Count(), 2);
    ExpectStoredSamples(dialog.FDownloadedIds.GetRef(1), sessions[1]);
    ExpectStoredSamples(dialog.FDownloadedIds.GetRef(2), sessions[2]);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TSESSIONS_V3")), 2);
    // The latest start is the newest session's, not a date read from the other one's samples.
    EXPECT_EQ(Section("DEVICES").GetValueAsInt64(QStringLiteral("COM7_DT"), 0), StartOf(sessions[2]).Value());

    // The one written over is listed last, under a heading of its own, as such.
    const auto tree = Tree(dialog);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].first, StartOf(sessions[2]).FormatDate(QStringLiteral("dddd dd mmmm yyyy")));
    EXPECT_EQ(tree[1].first, StartOf(sessions[1]).FormatDate(QStringLiteral("dddd dd mmmm yyyy")));
    EXPECT_EQ(tree[2].first, QStringLiteral("Written over by newer sessions"));
    ASSERT_EQ(tree[2].second.size(), 1u);
    EXPECT_FALSE(tree[2].second[0].checked);
    QTreeWidgetItem* writtenOver = SessionAt(dialog, 2, 0);
    EXPECT_EQ(TDialogDevice::Tag(writtenOver), 1);
    auto* line = static_cast<TSessionItem*>(dialog.TreeView->itemWidget(writtenOver, 0));
    EXPECT_EQ(line->Driver->text(), QStringLiteral("Session 1"));
    EXPECT_EQ(line->Infos->text(),
              QStringLiteral("Written over by a newer session: it cannot be downloaded."));
    EXPECT_FALSE(line->Hour->isVisible());
    EXPECT_FALSE(line->Track->isVisible());
    QCoreApplication::processEvents();
    ExpectEveryLineWhole(dialog);
    Screenshot(dialog, QStringLiteral("device_written_over"));

    // Its download says why nothing comes, and reads nothing.
    const int reads = FramesOf(*Simulator, 0x17);
    dialog.TreeView->setCurrentItem(writtenOver);
    ASSERT_TRUE(dialog.BtnDownload->isEnabled());
    QTest::mouseClick(dialog.BtnDownload, Qt::LeftButton);
    EXPECT_EQ(dialog.TextError->text(),
              QStringLiteral("The session was written over by a newer session: nothing was downloaded."));
    EXPECT_EQ(FramesOf(*Simulator, 0x17), reads);
    EXPECT_EQ(dialog.FDownloadedIds.Count(), 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TSESSIONS_V3")), 2);
    EXPECT_EQ(TDialogDevice::Tag(writtenOver), 1);
    EXPECT_FALSE(dialog.ProgressBar->isVisible());
    EXPECT_TRUE(dialog.FLoggedIn);
}

TEST_F(TDeviceDialogTest, BadChecksumLeavesTheSessionDownloadable) {
    LoggerSim::TLoggerImage image;
    image.AddSession(MadeSession(14, 10, 0, 1, 600));
    KnownLoggerOnCom7(image).SetFailure({TFailureMode::BadXor, 0x17, 1, 0, 1});

    TDialogDevice dialog(nullptr);
    dialog.show();
    ConnectAndLogin(dialog);
    ASSERT_TRUE(dialog.FLoggedIn);
    EXPECT_EQ(dialog.TextError->text(), QStringLiteral("There are errors during download (checksum)."));
    EXPECT_FALSE(dialog.ProgressBar->isVisible());
    EXPECT_EQ(dialog.FDownloadedIds.Count(), 0);
    QTreeWidgetItem* item = SessionAt(dialog, 0, 0);
    EXPECT_EQ(TDialogDevice::Tag(item), 1);
    EXPECT_EQ(static_cast<TSessionItem*>(dialog.TreeView->itemWidget(item, 0))->CheckedOpacity(), 0);

    dialog.TreeView->setCurrentItem(item);
    QTest::mouseClick(dialog.BtnDownload, Qt::LeftButton);
    EXPECT_EQ(dialog.FDownloadedIds.Count(), 1);
    EXPECT_EQ(TDialogDevice::Tag(item), 0);
}

// A "data.db" that refused the logger's settings at the login ended the login there: no session
// listed, none downloaded. The login goes on and says once what could not be stored.
TEST_F(TDeviceDialogTest, SettingsThatCannotBeStoredNeverStopTheLoginsListingOrDownloads) {
    LoggerSim::TLoggerImage image;
    image.AddSession(MadeSession(14, 10, 0, 1));
    image.AddSession(MadeSession(15, 10, 0, 2));
    KnownLoggerOnCom7(image);
    {
        TPeer peer(StartupPath(QStringLiteral("data.db")));
        ASSERT_EQ(
            peer.Exec("CREATE TRIGGER REFUSED BEFORE INSERT ON TPARAMETERS WHEN NEW.CSECTION = 'DEVICES' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            SQLITE_OK);
    }
    TDialogDevice dialog(nullptr);
    dialog.show();
    ConnectAndLogin(dialog);
    ASSERT_TRUE(dialog.FLoggedIn);
    EXPECT_EQ(Tree(dialog).size(), 2u);
    EXPECT_EQ(dialog.FDownloadedIds.Count(), 2);
    EXPECT_TRUE(dialog.TextError->text().startsWith(QStringLiteral("Some settings could not be stored")))
        << dialog.TextError->text().toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TPARAMETERS WHERE CIDENT = 'COM7_DT'")), 0);
}

// A "data.db" that refused to forget a logger threw out of the menu's handler into the event
// loop, which ends the program: the failure is told in the banner and the logger stays known.
TEST_F(TDeviceDialogTest, AFailingDataDbUnderAHandlerIsToldInTheBanner) {
    UseComPort(7);
    KnowCode("COM7", "1234");
    TDialogDevice dialog(nullptr);
    dialog.show();
    {
        TPeer peer(StartupPath(QStringLiteral("data.db")));
        ASSERT_EQ(peer.Exec("CREATE TRIGGER REFUSED BEFORE DELETE ON TPARAMETERS BEGIN SELECT "
                            "RAISE(ABORT, 'refused'); END"),
                  SQLITE_OK);
    }
    ASSERT_EQ(dialog.ListBoxDevices->count(), 1);
    dialog.ListBoxDevices->setCurrentRow(0);
    dialog.MenuDeleteDevice->trigger();
    EXPECT_TRUE(dialog.TextError->text().contains(QStringLiteral("DELETE FROM TPARAMETERS")))
        << dialog.TextError->text().toStdString();
    EXPECT_EQ(dialog.ListBoxDevices->count(), 1);
    EXPECT_FALSE(dialog.IsOperating());
}

// A data.db that failed while Scan or Connect read it was told in the banner but left Connect,
// Scan, the parameters and Download disabled until the dialog closed, and a Connect that had
// opened the port kept it open under the red light: no other program could open the port.
TEST_F(TDeviceDialogTest, ScanOrConnectOnAFailingDataDbLeavesTheDialogReadyAndThePortClosed) {
    struct Case {
        const char* Name;
        bool Locked; // else replaced by a text file
        const char* Message;
    };
    const auto fixtureSleep = Time.OnSleep;
    for (const Case& c : {Case{"replaced by a text file", false, "File opened that is not a database file"},
                          Case{"locked past the wait", true, "The database file is locked"}})
        for (QPushButton* TDialogDevice::*button : {&TDialogDevice::BtnScan, &TDialogDevice::BtnConnect}) {
            const bool connect = button == &TDialogDevice::BtnConnect;
            SCOPED_TRACE(std::string(c.Name) + (connect ? ", Connect" : ", Scan"));
            Data::TManager::DeleteInstance();
            Simulator.reset();
            RemoveFiles();
            Time.OnSleep = fixtureSleep;
            LoggerSim::TLoggerImage image;
            image.AddSession(MadeSession(14, 10, 0, 1));
            KnownLoggerOnCom7(image);

            TDialogDevice dialog(nullptr);
            dialog.show();
            ASSERT_EQ(dialog.ListBoxDevices->count(), 1);
            std::optional<TPeer> other;
            if (c.Locked) {
                other.emplace(StartupPath(QStringLiteral("data.db")));
                ASSERT_EQ(other->Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
                // Held through the whole wait: the wait's first sleep takes all of it.
                Time.OnSleep = [this](int) { Time.Advance(RyFile::TDbSqlite::BusyTimeout); };
            } else {
                QFile file(StartupPath(QStringLiteral("data.db")));
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                ASSERT_GT(file.write(QByteArray("not a database\n").repeated(1 << 12)), 0);
            }

            QTest::mouseClick(dialog.*button, Qt::LeftButton);
            EXPECT_TRUE(dialog.TextError->text().contains(QString::fromLatin1(c.Message)))
                << dialog.TextError->text().toStdString();
            EXPECT_FALSE(dialog.IsOperating());
            for (QPushButton* ready : {dialog.BtnConnect, dialog.BtnScan, dialog.BtnParam})
                EXPECT_TRUE(ready->isEnabled()) << ready->text().toStdString();
            EXPECT_FALSE(dialog.BtnDownload->isEnabled()) << "nothing listed to download";
            EXPECT_FALSE(dialog.FDevice->IsConnected());
            EXPECT_EQ(dialog.DeviceConnected->Color(), TDialogDevice::Red);
            EXPECT_EQ(dialog.BtnConnect->text(), QStringLiteral("Connect"));
            Quarlo::TTARVEX second(Quarlo::TTARVEX::KindSerial, 7);
            second.Connect(QString());
            EXPECT_TRUE(second.IsConnected()) << "the port is free for another opener";
            second.Disconnect();
            EXPECT_EQ(FramesOf(*Simulator, 0x2D), 0) << "no login on a connect that failed";
        }
    Time.OnSleep = fixtureSleep;
}

// data.db replaced while the program ran, by a file renamed over it (a backup put back, a folder
// kept in step by another program): the dialog went on with the old, deleted file, so a text file
// put there went unnoticed, and once the healthy backup was back every login failed with "Attempt
// to write a readonly database / UPDATE TKEYS ..." until the program was restarted.
TEST_F(TDeviceDialogTest, DataDbRenamedOverIsToldAtConnectAndTheFilePutBackStoresEverySession) {
    const TSessionDescription sessions[] = {MadeSession(14, 10, 0, 1), MadeSession(15, 10, 0, 2)};
    LoggerSim::TLoggerImage image;
    for (const TSessionDescription& s : sessions)
        image.AddSession(s);
    KnownLoggerOnCom7(image);
    const QString dataDb = StartupPath(QStringLiteral("data.db"));
    const QString backup = StartupPath(QStringLiteral("backup.db"));
    const QString text = StartupPath(QStringLiteral("text.db"));
    ASSERT_TRUE(QFile::copy(dataDb, backup));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(QByteArray("not a database\n").repeated(1 << 12)), 0);
    }
    TDialogDevice dialog(nullptr);
    dialog.show();
    ConnectAndLogin(dialog);
    ASSERT_TRUE(dialog.FLoggedIn);
    ASSERT_EQ(dialog.FDownloadedIds.Count(), 2);
    const QString replaced = QStringLiteral("data.db was replaced by another file");

    ASSERT_EQ(Platform::ReplaceFile(text, dataDb), 0);
    QTest::mouseClick(dialog.BtnConnect, Qt::LeftButton);
    ASSERT_FALSE(dialog.FDevice->IsConnected());
    QTest::mouseClick(dialog.BtnConnect, Qt::LeftButton);
    EXPECT_EQ(dialog.TextError->text(), MovedDataFile::NotADatabase);
    EXPECT_FALSE(dialog.FDevice->IsConnected());

    // The backup holds neither session: both come again by themselves, into the file at the path.
    ASSERT_EQ(Platform::ReplaceFile(backup, dataDb), 0);
    ConnectAndLogin(dialog);
    ASSERT_TRUE(dialog.FLoggedIn) << dialog.TextError->text().toStdString();
    EXPECT_EQ(dialog.FDownloadedIds.Count(), 4);
    EXPECT_EQ(dialog.TextError->text().count(replaced), 1) << dialog.TextError->text().toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TSESSIONS_V3")), 2);
    for (int i = 0; i < 2; ++i) {
        const int id = dialog.FDownloadedIds.GetRef(3 + i);
        EXPECT_EQ(Count(QStringLiteral("SELECT CAST(CDATETIME AS INTEGER) FROM TSESSIONS_V3 WHERE CIDX = %1")
                            .arg(id)),
                  StartOf(sessions[i]).Value());
        ExpectStoredSamples(id, sessions[i]);
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT CVALUE FROM TPARAMETERS WHERE CIDENT = 'COM7_DT'")),
              StartOf(sessions[1]).Value());

    // Told once: the next login opens no banner.
    Timers.Advance(8000);
    QTest::mouseClick(dialog.BtnConnect, Qt::LeftButton);
    ConnectAndLogin(dialog);
    ASSERT_TRUE(dialog.FLoggedIn);
    Timers.Advance(400);
    EXPECT_EQ(dialog.TextError->maximumHeight(), 0) << dialog.TextError->text().toStdString();
}

// An automatic download that data.db refused still took the logger's latest session date to the
// newest session's start: once data.db worked again, the next login downloaded nothing by
// itself, and the sessions were offered by hand only, lost once newer ones wrote over them on
// the logger. In the banner, the login's later settings message took the place of the
// downloads' failure, which was never told.
TEST_F(TDeviceDialogTest, DownloadsRefusedByDataDbAreToldAndComeByThemselvesOnceItWorksNoneTwice) {
    const TSessionDescription sessions[] = {MadeSession(14, 10, 0, 1), MadeSession(15, 10, 0, 2),
                                            MadeSession(16, 10, 0, 3)};
    const QString dataDb = StartupPath(QStringLiteral("data.db"));
    // What refuses the store lasts as long as the scope a case's Fail gives back.
    using TScope = std::shared_ptr<void>;
    const auto undone = [](std::function<void()> undo) {
        return TScope(nullptr, [undo = std::move(undo)](void*) { undo(); });
    };
    const auto refuse = [&](const QString& trigger) {
        EXPECT_EQ(TPeer(dataDb).Exec(trigger), SQLITE_OK);
        const QString name = trigger.section(u' ', 2, 2);
        return undone([dataDb, name] { TPeer(dataDb).Exec(QStringLiteral("DROP TRIGGER ") + name); });
    };
    const QString refusedSession = QStringLiteral("CREATE TRIGGER REFUSED_SESSION BEFORE INSERT ON "
                                                  "TSESSIONS_V3 WHEN CAST(NEW.CDATETIME AS INTEGER) = %1 "
                                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                       .arg(StartOf(sessions[1]).Value());
    struct Case {
        const char* Name;
        std::function<TScope()> Fail;
        // What the banner tells of the downloads.
        const char* Told;
        // Stored by the first login: all but the refused ones.
        int Stored;
        // The login's settings write fails too.
        bool SettingsFail;
    };
    const Case cases[] = {
        {"a full disk: the file may grow no further",
         [&] { return TScope(std::make_shared<TFileSizeLimit>(QFileInfo(dataDb).size())); }, "disk I/O error",
         0, false},
        {"a read-only folder, where the logger's key cannot be written either",
         [&] {
             // Not in the section yet: the login writes it.
             Section("DEVICES").Delete(QStringLiteral("COM7_PC"));
             auto folder = std::make_shared<TReadOnlyFolder>(StartupPath(QString()));
             EXPECT_TRUE(folder->Holds());
             return TScope(folder);
         },
         "readonly", 0, true},
        {"a lock another program holds past the wait",
         [&] {
             auto other = std::make_shared<TPeer>(dataDb);
             EXPECT_EQ(other->Exec(QStringLiteral("BEGIN IMMEDIATE")), SQLITE_OK);
             return TScope(other);
         },
         "locked", 0, false},
        {"a file that refuses the second session", [&] { return refuse(refusedSession); },
         "INSERT INTO TSESSIONS_V3", 2, false},
        {"a file that refuses the second session and then the latest date",
         [&] {
             TScope session = refuse(refusedSession);
             TScope date = refuse(QStringLiteral(
                 "CREATE TRIGGER REFUSED_DATE BEFORE INSERT ON TPARAMETERS WHEN NEW.CIDENT = 'COM7_DT' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
             // Both dropped when the case's scope ends.
             return undone([session, date] {});
         },
         "INSERT INTO TSESSIONS_V3", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Data::TManager::DeleteInstance();
        Simulator.reset();
        RemoveFiles();
        LoggerSim::TLoggerImage image;
        for (const TSessionDescription& s : sessions)
            image.AddSession(s);
        KnownLoggerOnCom7(image);
        TDialogDevice dialog(nullptr);
        dialog.show();

        TScope failing = c.Fail();
        ConnectAndLogin(dialog);
        ASSERT_TRUE(dialog.FLoggedIn);
        EXPECT_EQ(dialog.FDownloadedIds.Count(), c.Stored);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TSESSIONS_V3")), c.Stored);
        // Told in full, the downloads' failure on a line of its own, the settings' added.
        Timers.Advance(400);
        const QStringList told = dialog.TextError->text().split(u'\n');
        const QStringList settings = told.filter(QStringLiteral("Some settings could not be stored"));
        EXPECT_EQ(told.size(), 1 + settings.size()) << dialog.TextError->text().toStdString();
        EXPECT_EQ(settings.size(), c.SettingsFail ? 1 : 0) << dialog.TextError->text().toStdString();
        EXPECT_EQ(told.filter(QString::fromLatin1(c.Told)).size() -
                      settings.filter(QString::fromLatin1(c.Told)).size(),
                  1)
            << dialog.TextError->text().toStdString();
        // Whole while it shows. A lock is waited out at each download, 10 s each: the banner went
        // after its time during the second, and the same failure met again did not bring it back.
        const bool outlasted = std::string(c.Told) == "locked";
        EXPECT_EQ(dialog.TextError->maximumHeight() == 0, outlasted);
        if (!outlasted) {
            EXPECT_GE(dialog.TextError->maximumHeight(),
                      dialog.TextError->heightForWidth(dialog.TextError->width()));
        }
        if (c.SettingsFail)
            Screenshot(dialog, QStringLiteral("device_banner_downloads_and_settings"));
        // The date stops short of the refused session: past the first when it was stored.
        const TTimeValue covered = c.Stored ? StartOf(sessions[0]) : TTimeValue();
        EXPECT_EQ(dialog.FLastSessionDate, covered);
        EXPECT_EQ(Count(QStringLiteral("SELECT CVALUE FROM TPARAMETERS WHERE CIDENT = 'COM7_DT'")),
                  c.Stored && !c.SettingsFail ? covered.Value() : -1);

        // data.db works again: Disconnect, Connect, and what was refused comes by itself, once.
        failing.reset();
        QTest::mouseClick(dialog.BtnConnect, Qt::LeftButton);
        ASSERT_FALSE(dialog.FDevice->IsConnected());
        ConnectAndLogin(dialog);
        ASSERT_TRUE(dialog.FLoggedIn);
        ASSERT_EQ(dialog.FDownloadedIds.Count(), 3);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TSESSIONS_V3")), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Count(QStringLiteral(
                                "SELECT COUNT(*) FROM TSESSIONS_V3 WHERE CAST(CDATETIME AS INTEGER) = %1")
                                .arg(StartOf(sessions[i]).Value())),
                      1);
            EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TS%1_REC_V2")
                                .arg(dialog.FDownloadedIds.GetRef(i + 1))),
                      120);
        }
        EXPECT_EQ(Count(QStringLiteral("SELECT CVALUE FROM TPARAMETERS WHERE CIDENT = 'COM7_DT'")),
                  StartOf(sessions[2]).Value());
        Timers.Advance(400);
        EXPECT_EQ(dialog.TextError->maximumHeight(), 0) << dialog.TextError->text().toStdString();
    }
}

// A login whose settings waited on another program's lock held the event loop: the banner's timer
// came due before the banner had opened, found it closed and stopped, and the banner then opened
// for good. It still showed its message minutes later, when the settings had long been stored.
TEST_F(TDeviceDialogTest, BannerGoesAfterItsTimeFollowingALoginThatWaitedOnALock) {
    const TSessionDescription session = MadeSession(14, 10, 0, 1);
    LoggerSim::TLoggerImage image;
    image.AddSession(session);
    KnownLoggerOnCom7(image);
    Prestore(session);
    // Not in the section yet: the login writes the logger's key, before and after the listing.
    Section("DEVICES").Delete(QStringLiteral("COM7_PC"));
    TDialogDevice dialog(nullptr);
    dialog.show();

    // The other program keeps its lock through the first write's whole wait and ends it 8 s
    // after the banner told that write's failure, in the second write's wait, which then stores.
    std::optional<TPeer> other(std::in_place, StartupPath(QStringLiteral("data.db")));
    ASSERT_EQ(other->Exec(QStringLiteral("BEGIN IMMEDIATE")), SQLITE_OK);
    std::optional<std::uint64_t> toldAt;
    const auto fixtureSleep = Time.OnSleep;
    // Every wait holds the event loop, as the program's sleeps do: nothing ticks until it ends.
    Time.OnSleep = [&](int ms) {
        Timers.Hold(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the logger's line
        if (!toldAt && !dialog.TextError->text().isEmpty())
            toldAt = Time.Now;
        if (toldAt && other && Time.Now - *toldAt >= 8000)
            other.reset();
    };
    ConnectAndLogin(dialog);
    Time.OnSleep = fixtureSleep;
    ASSERT_TRUE(dialog.FLoggedIn);
    ASSERT_FALSE(other) << "the second write waited";
    EXPECT_TRUE(dialog.TextError->text().startsWith(QStringLiteral("Some settings could not be stored")) &&
                dialog.TextError->text().contains(QStringLiteral("locked")))
        << dialog.TextError->text().toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TPARAMETERS WHERE CIDENT = 'COM7_PC'")), 1);

    // The event loop again: the timers that came due meanwhile tick once each.
    Timers.Advance(10);
    Timers.Advance(400);
    const int shown = dialog.TextError->maximumHeight();
    EXPECT_GE(shown, 48) << "the banner shows its message";
    Timers.Advance(7000);
    EXPECT_EQ(dialog.TextError->maximumHeight(), shown);
    Timers.Advance(700);
    EXPECT_EQ(dialog.TextError->maximumHeight(), 0) << "and goes after its time";
}

// The logger holds each session body it is asked for until shortly before the host's deadline
// for it, as a long session over a slow link takes that long: the dialog's timers go on
// meanwhile. The bodies are sent from threads of their own, joined when this ends.
class TSlowBodies {
public:
    static constexpr int Step = 250;
    static constexpr int Margin = 300;

    TSlowBodies(LoggerSim::TSimulator& logger, TManualTime& time, TManualTimers& timers)
        : Logger(logger), Time(time), Timers(timers) {
        Logger.SetFailure({TFailureMode::Late, 0x17, 0, -1, 0});
    }
    ~TSlowBodies() {
        for (std::thread& sender : Senders)
            sender.join();
    }

    // At each sleep of a reply wait.
    void Wait() {
        const std::vector<LoggerSim::TFrameLog> frames = Logger.Frames();
        std::size_t bodies = 0;
        int blocks = 0;
        for (const LoggerSim::TFrameLog& frame : frames)
            if (frame.Bytes[0] == 0x17) {
                ++bodies;
                blocks = frame.Bytes[4];
            }
        if (bodies == Answered)
            return;
        if (Due == 0)
            Due = Time.Now + Quarlo::TTARVEX::ReadTimeout + Quarlo::TTARVEX::BlockTimeout * blocks - Margin;
        if (Time.Now + Step < Due) {
            Time.Advance(Step);
            Timers.Advance(Step);
            return;
        }
        Due = 0;
        ++Answered;
        Senders.emplace_back([this] { Logger.ReleaseHeld(); });
    }

private:
    LoggerSim::TSimulator& Logger;
    TManualTime& Time;
    TManualTimers& Timers;
    std::size_t Answered = 0;
    std::uint64_t Due = 0;
    std::vector<std::thread> Senders;
};

// What the banner told each time it opened: its text while it stayed open.
class TBannerOpenings {
public:
    explicit TBannerOpenings(TDialogDevice& dialog) : Dialog(dialog) {}

    void Look() {
        const bool open = Dialog.TextError->maximumHeight() > 0;
        if (open && !Open)
            Told.emplace_back();
        if (open)
            Told.back() = Dialog.TextError->text();
        Open = open;
    }
    // The openings that told the text.
    int Telling(const QString& text) const {
        return static_cast<int>(std::count_if(Told.begin(), Told.end(),
                                              [&](const QString& told) { return told.contains(text); }));
    }

    std::vector<QString> Told;

private:
    TDialogDevice& Dialog;
    bool Open = false;
};

// Each automatic download of a login outlasting the banner's 7.5 s, a failure met at each
// session was told again at each: the banner had gone, had forgotten what it told, and opened
// once more for the same failure, once a session.
TEST_F(TDeviceDialogTest, AFailureMetAtEachSessionOfALongDownloadIsToldOnce) {
    struct Case {
        const char* Name;
        // data.db overwritten by text when the first body is asked for; else a file that refuses
        // every session.
        bool Overwritten;
        // The statement the store of a session fails at.
        const char* Failure;
    };
    for (const Case& c :
         {Case{"a file that refuses every session", false, "INSERT INTO TSESSIONS_V3"},
          Case{"data.db overwritten by text mid-queue", true, "BEGIN IMMEDIATE TRANSACTION"}}) {
        SCOPED_TRACE(c.Name);
        Data::TManager::DeleteInstance();
        Simulator.reset();
        RemoveFiles();
        LoggerSim::TLoggerImage image;
        // Each body takes the logger more than 7.5 s to send.
        for (int day = 14; day <= 16; ++day)
            image.AddSession(MadeSession(day, 10, 0, static_cast<std::uint32_t>(day), 2400));
        LoggerSim::TSimulator& logger = KnownLoggerOnCom7(image);
        if (!c.Overwritten) {
            ASSERT_EQ(TPeer(StartupPath(QStringLiteral("data.db")))
                          .Exec("CREATE TRIGGER REFUSED BEFORE INSERT ON TSESSIONS_V3 BEGIN SELECT "
                                "RAISE(ABORT, 'refused'); END"),
                      SQLITE_OK);
        }
        TDialogDevice dialog(nullptr);
        dialog.show();
        TBannerOpenings openings(dialog);
        {
            TSlowBodies slow(logger, Time, Timers);
            bool overwritten = false;
            OnWait = [&] {
                openings.Look();
                if (c.Overwritten && !overwritten && FramesOf(logger, 0x17) > 0) {
                    overwritten = true;
                    QFile file(StartupPath(QStringLiteral("data.db")));
                    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                    ASSERT_GT(file.write(QByteArray("not a database\n").repeated(1 << 12)), 0);
                }
                slow.Wait();
            };
            const std::int64_t began = Timers.Now();
            ConnectAndLogin(dialog);
            OnWait = nullptr;
            ASSERT_EQ(FramesOf(logger, 0x17), 3);
            ASSERT_GT(Timers.Now() - began, 3 * 7500) << "every download outlasts the banner";
        }
        ASSERT_TRUE(dialog.FLoggedIn);
        EXPECT_EQ(dialog.FDownloadedIds.Count(), 0);
        for (int ms = 0; ms < 8000; ms += 100) {
            Timers.Advance(100);
            openings.Look();
        }
        EXPECT_EQ(openings.Telling(QString::fromLatin1(c.Failure)), 1);
        // The login's settings, which data.db could not read either, are another message: told
        // once, in an opening of their own if the banner had gone.
        EXPECT_LE(openings.Telling(QStringLiteral("Some settings")), 1);
        for (const QString& told : openings.Told)
            EXPECT_LE(told.count(QString::fromLatin1(c.Failure)), 1) << told.toStdString();
        EXPECT_EQ(dialog.TextError->maximumHeight(), 0) << "and goes after its time";
    }
}

// data.db moved while a login downloaded its new sessions by itself. Removed: the banner showed
// "SQL error or missing database / INSERT INTO TS1_PTS_V2 ...", closed, and opened again with the
// removal notice, whose "stores its sessions there" held only from the next Connect; a text renamed
// over it gave three messages, two of them raw statements, and "replaced by another file: the
// program now uses that file"; its folder renamed away gave "TDbSqlite [] (Connect) : unable to
// create or open database ...", and "replaced by another file" for its own file once back. Now
// the Connect tells one message, in words, of what happened and of the sessions the file at the
// path lacks, which come by themselves, each once, at the next Connect.
TEST_F(TDeviceDialogTest, DataDbMovedDuringTheAutomaticDownloadIsToldOnceInWordsAndWhatItLacksComesNext) {
    const TSessionDescription sessions[] = {MadeSession(14, 10, 0, 1), MadeSession(15, 10, 0, 2),
                                            MadeSession(16, 10, 0, 3)};
    const QString dataDb = StartupPath(QStringLiteral("data.db"));
    const QString folder = QDir(StartupPath(QString())).absolutePath();
    const QString away = folder + QStringLiteral("_away");
    const QString copy = StartupPath(QStringLiteral("copy.db"));
    const QString one =
        QStringLiteral(" A session this Connect downloaded is not in data.db: it comes by itself "
                       "at the next Connect.");
    const auto rename = [](const QString& from, const QString& to) {
        return [from, to] { ASSERT_EQ(Platform::ReplaceFile(from, to), 0); };
    };
    const auto renameFolder = [](const QString& from, const QString& to) {
        return [from, to] { ASSERT_TRUE(QDir().rename(from, to)); };
    };
    struct Case {
        const char* Name;
        // Done while the second session's body is sent, or else as its samples are stored.
        bool WhileStoring;
        std::function<void()> Move;
        // Done while the third session's body is sent.
        std::function<void()> Third;
        // Done once the Connect is over.
        std::function<void()> After;
        QString Told;
        // The sessions the file at the path holds after the Connect, as the dialog marks them.
        std::vector<bool> Stored;
    };
    const Case cases[] = {
        {"removed",
         false,
         [&] { ASSERT_TRUE(QFile::remove(dataDb)); },
         {},
         {},
         MovedDataFile::Removed + one,
         {false, true, true}},
        {"removed while the session was being stored",
         true,
         [&] { ASSERT_TRUE(QFile::remove(dataDb)); },
         {},
         {},
         MovedDataFile::Removed +
             QStringLiteral(" 2 sessions this Connect downloaded are not in data.db: they come by "
                            "themselves at the next Connect."),
         {false, false, true}},
        {"a copy from before the Connect renamed over it",
         false,
         rename(copy, dataDb),
         {},
         {},
         MovedDataFile::Replaced + one,
         {false, true, true}},
        {"a text renamed over it, the copy put back after",
         false,
         [&] { MovedDataFile::RenameTextOver(dataDb); },
         {},
         rename(copy, dataDb),
         MovedDataFile::NotADatabase +
             QStringLiteral(" 3 sessions this Connect downloaded are not in data.db: they come by "
                            "themselves at the first Connect once data.db is back."),
         {false, false, false}},
        {"its folder renamed away, and back before the third session",
         false,
         renameFolder(folder, away),
         renameFolder(away, folder),
         {},
         QStringLiteral(
             "data.db was away from its path for a while (it or its folder was moved while the program "
             "ran), and is back now: nothing could be read from it or stored in it meanwhile.") +
             one,
         {true, false, true}},
        {"its folder renamed away until the Connect is over",
         false,
         renameFolder(folder, away),
         {},
         renameFolder(away, folder),
         MovedDataFile::Missing(dataDb) +
             QStringLiteral(" 2 sessions this Connect downloaded are not in data.db: they come by "
                            "themselves at the first Connect once data.db is back."),
         {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Data::TManager::DeleteInstance();
        Simulator.reset();
        RemoveFiles();
        bool moved = false;
        bool third = false;
        // Installed before data.db is opened: every connection to it is traced.
        TOnStatement storing([&](const QString& sql) {
            if (c.WhileStoring && !moved && Simulator && FramesOf(*Simulator, 0x17) == 2 &&
                sql.startsWith(QStringLiteral("INSERT INTO TS")) && sql.contains(QStringLiteral("_REC_V2"))) {
                moved = true;
                c.Move();
            }
        });
        LoggerSim::TLoggerImage image;
        for (const TSessionDescription& s : sessions)
            image.AddSession(s);
        LoggerSim::TSimulator& logger = KnownLoggerOnCom7(image);
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(dataDb, copy));
        TDialogDevice dialog(nullptr);
        dialog.show();
        TBannerOpenings openings(dialog);
        OnWait = [&] {
            openings.Look();
            if (!c.WhileStoring && !moved && FramesOf(logger, 0x17) == 2) {
                moved = true;
                c.Move();
            }
            if (c.Third && !third && FramesOf(logger, 0x17) == 3) {
                third = true;
                c.Third();
            }
        };
        ConnectAndLogin(dialog);
        OnWait = nullptr;
        ASSERT_TRUE(moved);
        ASSERT_TRUE(dialog.FLoggedIn);
        ASSERT_EQ(FramesOf(logger, 0x17), 3);
        for (int ms = 0; ms < 8000; ms += 100) {
            Timers.Advance(100);
            openings.Look();
        }
        if (c.After)
            c.After();
        EXPECT_EQ(openings.Told, std::vector<QString>{c.Told});
        // Each line marked as the file at the path holds its session, and downloadable when it lacks it.
        const std::vector<std::pair<QString, std::vector<TRow>>> days = Tree(dialog);
        ASSERT_EQ(days.size(), 3u);
        int stored = 0;
        for (int d = 0; d < 3; ++d) {
            const TRow& row = days[static_cast<std::size_t>(d)].second.at(0);
            const bool held = c.Stored[static_cast<std::size_t>(2 - d)];
            EXPECT_EQ(row.checked, held) << d;
            EXPECT_EQ(row.tag != 0, !held) << d;
            EXPECT_EQ(Count(QStringLiteral(
                                "SELECT COUNT(*) FROM TSESSIONS_V3 WHERE CAST(CDATETIME AS INTEGER) = %1")
                                .arg(StartOf(sessions[2 - d]).Value())),
                      held ? 1 : 0)
                << d;
            stored += held ? 1 : 0;
        }
        // The ids the main window expands are of sessions in the file at the path.
        EXPECT_EQ(dialog.FDownloadedIds.Count(), stored);

        QTest::mouseClick(dialog.BtnConnect, Qt::LeftButton);
        ASSERT_FALSE(dialog.FDevice->IsConnected());
        ConnectAndLogin(dialog);
        ASSERT_TRUE(dialog.FLoggedIn) << dialog.TextError->text().toStdString();
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TSESSIONS_V3")), 3);
        for (const TSessionDescription& s : sessions)
            EXPECT_EQ(Count(QStringLiteral(
                                "SELECT COUNT(*) FROM TSESSIONS_V3 WHERE CAST(CDATETIME AS INTEGER) = %1")
                                .arg(StartOf(s).Value())),
                      1);
        for (int i = 1; i <= dialog.FDownloadedIds.Count(); ++i)
            EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TSESSIONS_V3 WHERE CIDX = %1")
                                .arg(dialog.FDownloadedIds.GetRef(i))),
                      1);
        EXPECT_EQ(TPeer(dataDb).Value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("text:ok"));
    }
}

// data.db moved before a Scan, the parameters, a "Delete device" or a Connect: with data.db removed
// each read or wrote the logger's settings in a table the new file lacked, "SQL error or missing
// database / SELECT CIDENT FROM TPARAMETERS ..."; a text renamed over it gave a raw statement and
// "replaced by another file: the program now uses that file"; its folder renamed away, "TDbSqlite
// [] (Connect) : unable to create or open database ...". Each tells one message, in words.
TEST_F(TDeviceDialogTest, DataDbMovedBeforeAnActionOfTheDialogIsToldOnceInWords) {
    const QString dataDb = StartupPath(QStringLiteral("data.db"));
    const QString folder = QDir(StartupPath(QString())).absolutePath();
    const QString away = folder + QStringLiteral("_away");
    const QString copy = StartupPath(QStringLiteral("copy.db"));
    struct Move {
        const char* Name;
        std::function<void()> Act;
        QString Told;
    };
    const Move moves[] = {
        {"removed", [&] { ASSERT_TRUE(QFile::remove(dataDb)); }, MovedDataFile::Removed},
        {"a copy renamed over it", [&] { ASSERT_EQ(Platform::ReplaceFile(copy, dataDb), 0); },
         MovedDataFile::Replaced},
        {"a text renamed over it", [&] { MovedDataFile::RenameTextOver(dataDb); },
         MovedDataFile::NotADatabase},
        {"its folder renamed away", [&] { ASSERT_TRUE(QDir().rename(folder, away)); },
         MovedDataFile::Missing(dataDb)},
    };
    struct Action {
        const char* Name;
        std::function<void(TDialogDevice&)> Act;
    };
    const Action actions[] = {
        {"Scan", [](TDialogDevice& dialog) { QTest::mouseClick(dialog.BtnScan, Qt::LeftButton); }},
        {"the parameters",
         [](TDialogDevice& dialog) {
             TModalScript script;
             script.Then([](QWidget* parameters) { static_cast<QDialog*>(parameters)->reject(); });
             QTest::mouseClick(dialog.BtnParam, Qt::LeftButton);
         }},
        {"Delete device",
         [](TDialogDevice& dialog) {
             dialog.ListBoxDevices->setCurrentRow(0);
             dialog.MenuDeleteDevice->trigger();
         }},
        {"Connect", [this](TDialogDevice& dialog) { ConnectAndLogin(dialog); }},
    };
    for (const Move& move : moves)
        for (const Action& action : actions) {
            // The port's link lies in the folder too: that Connect says the logger cannot be reached.
            if (move.Told == MovedDataFile::Missing(dataDb) && std::string(action.Name) == "Connect")
                continue;
            SCOPED_TRACE(std::string(move.Name) + ", " + action.Name);
            Data::TManager::DeleteInstance();
            Simulator.reset();
            RemoveFiles();
            LoggerSim::TLoggerImage image;
            image.AddSession(MadeSession(14, 10, 0, 1));
            KnownLoggerOnCom7(image);
            ASSERT_TRUE(QFile::copy(dataDb, copy));
            TDialogDevice dialog(nullptr);
            dialog.show();
            ASSERT_EQ(dialog.ListBoxDevices->count(), 1);
            move.Act();
            const auto back = qScopeGuard([&] { QDir().rename(away, folder); });
            action.Act(dialog);
            EXPECT_EQ(dialog.TextError->text(), move.Told);
            EXPECT_FALSE(dialog.IsOperating());
        }
}

// Where a banner line lies: a message laid out as the banner lays it, at that width.
struct TLaidOut {
    int Lines = 0;
    qreal Height = 0;
    qreal Widest = 0;
};

TLaidOut LayOut(const QString& text, const QFont& font, int width) {
    TLaidOut laid;
    for (const QString& message : text.split(u'\n')) {
        QTextLayout layout(message, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++laid.Lines;
            laid.Height += line.height();
            laid.Widest = std::max(laid.Widest, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    return laid;
}

// With two messages (five lines) the banner cut its first and last lines: its height was taken at
// the width of a layout that the new text had just emptied, too narrow a text for too few lines.
// A name without blanks ran past its edges. Every line shows whole now, at the dialog's own
// height and at those the main window gives it, and a text taller than a third of the dialog
// scrolls to its last line.
TEST_F(TDeviceDialogTest, EveryLineOfTheBannerShowsAtTwoThreeOrManyMessages) {
    const QString written = QStringLiteral(
        "TDbSqlite [data.db] (StartTransaction) : File opened that is not a database file / BEGIN "
        "IMMEDIATE TRANSACTION TR33520");
    const QString read = QStringLiteral(
        "Some settings could not be read from data.db: TDbSqlite [data.db] (ExecuteSingleResultQuery) : "
        "File opened that is not a database file / SELECT CVALUE FROM TPARAMETERS WHERE "
        "CSECTION='DEVICES' AND CIDENT='COM7_PC'");
    const QString silent = QStringLiteral("The device is not responding.");
    const QString longName = QStringLiteral("Unable to connect device TARVEX-") + QString(90, u'X');
    struct Case {
        const char* Name;
        QStringList Messages;
        bool Scrolls;
    };
    const Case cases[] = {
        {"two messages", {written, read}, false},
        {"three messages", {written, read, silent}, false},
        {"three, one with a name wider than the banner", {written, longName, silent}, false},
        {"eight messages",
         {written, read, silent, longName, QStringLiteral("There are errors during download (checksum)."),
          QStringLiteral("Size Error"), QStringLiteral("The session holds no data: nothing was stored."),
          QStringLiteral(
              "Some settings could not be stored in data.db: TDbSqlite [data.db] (Execute) : disk I/O "
              "error / DELETE FROM TPARAMETERS WHERE CSECTION='DEVICES' AND CIDENT='COM7_DT'")},
         true},
    };
    UseComPort(7);
    // The dialog's own height, and 80 % of the main window's at 700 and 600 pixels.
    for (int height : {640, 560, 480})
        for (const Case& c : cases) {
            if (c.Scrolls && height != 480)
                continue;
            SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(height));
            TDialogDevice dialog(nullptr);
            dialog.setFixedHeight(height);
            dialog.show();
            for (const QString& message : c.Messages)
                dialog.ShowError(message);
            Timers.Advance(400);
            TBannerText& banner = *dialog.TextError;
            ASSERT_EQ(banner.text(), c.Messages.join(u'\n'));
            const QRect shown = banner.contentsRect();
            EXPECT_EQ(banner.maximumHeight(), banner.height()) << "the layout gives it its height";
            EXPECT_EQ(banner.ScrollBar()->isVisible(), c.Scrolls);
            const int bar = c.Scrolls ? banner.ScrollBar()->width() : 0;
            const TLaidOut laid = LayOut(banner.text(), banner.font(), shown.width() - bar);
            EXPECT_LE(laid.Widest, shown.width() - bar) << "no line runs past the edge";
            if (c.Scrolls) {
                EXPECT_LE(laid.Height, banner.ScrollBar()->maximum() + shown.height())
                    << "the last line is reached";
                EXPECT_LE(banner.height(), height / 3);
            } else {
                EXPECT_LE(laid.Height, shown.height()) << laid.Lines << " lines";
            }
            if (c.Messages.size() == 3 && height == 480)
                Screenshot(dialog, QStringLiteral("device_banner_three_messages"));
            if (c.Scrolls)
                Screenshot(dialog, QStringLiteral("device_banner_scrolls"));
        }
}

// A login that could not read the logger's stored code and date from data.db, before writing
// them, told it as "Some settings could not be stored".
TEST_F(TDeviceDialogTest, ASettingsReadThatFailsAtTheLoginIsToldAsARead) {
    LoggerSim::TLoggerImage image;
    image.AddSession(MadeSession(14, 10, 0, 1));
    KnownLoggerOnCom7(image);
    TDialogDevice dialog(nullptr);
    dialog.show();
    // Connect reads the code and the date; data.db is overwritten before the login, 333 ms later.
    QTest::mouseClick(dialog.BtnConnect, Qt::LeftButton);
    ASSERT_TRUE(dialog.FDevice->IsConnected());
    {
        QFile file(StartupPath(QStringLiteral("data.db")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_GT(file.write(QByteArray("not a database\n").repeated(1 << 12)), 0);
    }
    Timers.Advance(333);
    ASSERT_TRUE(dialog.FLoggedIn);
    const QStringList told = dialog.TextError->text().split(u'\n');
    const QStringList settings = told.filter(QStringLiteral("Some settings could not be"));
    ASSERT_EQ(settings.size(), 1) << dialog.TextError->text().toStdString();
    EXPECT_TRUE(settings[0].startsWith(QStringLiteral("Some settings could not be read from data.db: ")) &&
                settings[0].contains(QStringLiteral("not a database")))
        << settings[0].toStdString();
}

TEST_F(TDeviceDialogTest, SecondRefusalDisconnects) {
    LoggerSim::TLoggerImage image;
    StartLogger(image, "1234");
    UseComPort(7);
    KnowCode("COM7", "4321");

    TDialogDevice dialog(nullptr);
    dialog.show();
    ConnectAndLogin(dialog);
    EXPECT_TRUE(dialog.FDevice->IsConnected());
    EXPECT_EQ(dialog.EditPC->text(), QString()) << "the refused code is cleared";
    Timers.Advance(200);
    ASSERT_EQ(dialog.PanelPC->maximumHeight(), 32);
    QTest::keyClicks(dialog.EditPC, QStringLiteral("9999"));
    QTest::keyClick(dialog.EditPC, Qt::Key_Return);
    Timers.Advance(333);
    EXPECT_FALSE(dialog.FDevice->IsConnected());
    EXPECT_EQ(dialog.DeviceConnected->Color(), TDialogDevice::Red);
    EXPECT_EQ(dialog.BtnConnect->text(), QStringLiteral("Connect"));
    Timers.Advance(200);
    EXPECT_EQ(dialog.PanelPC->maximumHeight(), 0);
}

TEST_F(TDeviceDialogTest, PortZeroCannotConnect) {
    UseComPort(0);
    TDialogDevice dialog(nullptr);
    dialog.show();
    QTest::mouseClick(dialog.BtnConnect, Qt::LeftButton);
    EXPECT_EQ(dialog.TextError->text(), QStringLiteral("Unable to connect device COM0"));
    EXPECT_EQ(dialog.DeviceConnected->Color(), TDialogDevice::Red);
}

TEST_F(TDeviceDialogTest, BluetoothNamesShowItalicWhenAwayBoldWhenConnectedAndAsPlainText) {
    Stack.Known = {{QStringLiteral("<b>TARVEX</b> 9"), QStringLiteral("00:11:22:33:44:55"), true}};
    Section("DEVICES").SetValue(QStringLiteral("OLD_LOGGER_1_DT"), QStringLiteral("5"));
    Section("DEVICES").SetValue(QStringLiteral("OLD_LOGGER_1_PC"), QString());
    KnowCode("<b>TARVEX</b> 9", "1234");

    TDialogDevice dialog(nullptr);
    dialog.show();
    ASSERT_EQ(dialog.ListBoxDevices->count(), 2);
    const auto named = [&](const QString& name) {
        const QList<QListWidgetItem*> found = dialog.ListBoxDevices->findItems(name, Qt::MatchExactly);
        return found.size() == 1 ? found.front() : nullptr;
    };
    QListWidgetItem* away = named(QStringLiteral("OLD_LOGGER_1"));
    QListWidgetItem* here = named(QStringLiteral("<b>TARVEX</b> 9"));
    ASSERT_TRUE(away && here);
    EXPECT_TRUE(away->font().italic());
    EXPECT_FALSE(here->font().italic());
    EXPECT_EQ(dialog.ListBoxDevices->currentRow(), 0) << "the first one is selected";

    dialog.ListBoxDevices->setCurrentItem(here);
    QTest::mouseClick(dialog.BtnConnect, Qt::LeftButton);
    ASSERT_TRUE(dialog.FDevice->IsConnected());
    Simulator = std::make_unique<LoggerSim::TSimulator>();
    Simulator->SetPersonalCode("1234");
    Simulator->StartFd(std::exchange(Stack.Peer, -1));
    EXPECT_TRUE(here->font().bold());
    // The login's wait lets the user's clicks through to the dialog; none may start another
    // command or an inquiry under it.
    const std::size_t inquiries = Stack.Inquiries.size();
    OnWait = [&] {
        QTest::mouseClick(dialog.BtnScan, Qt::LeftButton);
        QTest::mouseClick(dialog.BtnConnect, Qt::LeftButton);
    };
    Timers.Advance(333);
    OnWait = nullptr;
    EXPECT_TRUE(dialog.FLoggedIn);
    EXPECT_EQ(Stack.Inquiries.size(), inquiries);
    EXPECT_EQ(Stack.Connects.size(), 1);
    Timers.Advance(1000);
    EXPECT_EQ(FramesOf(*Simulator, 0x2D), 1);

    // A scan while logged in keeps the connected logger bold and selected.
    QTest::mouseClick(dialog.BtnScan, Qt::LeftButton);
    EXPECT_EQ(Stack.Inquiries.back(), true);
    here = named(QStringLiteral("<b>TARVEX</b> 9"));
    ASSERT_TRUE(here);
    EXPECT_TRUE(here->font().bold());
    EXPECT_FALSE(here->font().italic());
    EXPECT_EQ(dialog.ListBoxDevices->currentItem(), here);

    // Messages are plain text too.
    dialog.ShowError(QStringLiteral("<i>not</i> markup"));
    EXPECT_EQ(dialog.TextError->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.TextError->text(), QStringLiteral("<i>not</i> markup"));

    // "Delete device" on the logger that is away removes it for good.
    dialog.ListBoxDevices->setCurrentItem(named(QStringLiteral("OLD_LOGGER_1")));
    dialog.ListBoxDevicesMouseDown(Qt::RightButton, dialog.mapToGlobal(QPoint(20, 80)));
    EXPECT_TRUE(dialog.PopupMenu->isVisible());
    EXPECT_EQ(dialog.MenuDeleteDevice->text(), QStringLiteral("Delete device"));
    dialog.PopupMenu->hide();
    dialog.MenuDeleteDevice->trigger();
    ASSERT_EQ(dialog.ListBoxDevices->count(), 1);
    EXPECT_EQ(dialog.ListBoxDevices->item(0)->text(), QStringLiteral("<b>TARVEX</b> 9"));
    EXPECT_EQ(Section("DEVICES").GetValue(QStringLiteral("OLD_LOGGER_1_DT"), QStringLiteral("gone")),
              QStringLiteral("gone"));
}

TEST_F(TDeviceDialogTest, NoBluetoothDeviceIsSaid) {
    TDialogDevice dialog(nullptr);
    EXPECT_EQ(dialog.ListBoxDevices->count(), 0);
    EXPECT_EQ(dialog.TextError->text(), QStringLiteral("No Bluetooth device found..."));
}

} // namespace

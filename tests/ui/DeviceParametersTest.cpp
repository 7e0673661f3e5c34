// The transport choice: its controls, and the settings kept however the dialog closes.
#include "DialogFixture.h"
#include "PeerConnection.h"
#include "QtPrinters.h"
#include "StatementRecorder.h"
#include "file/Parameters.h"
#include "ui/UnitDevice.h"
#include "ui/UnitDeviceParameters.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// The "COMMON" section, where the dialog keeps VIRTUAL_COM as "1" or "0" and VIRTUAL_COM_PORT as a
// number.
RyFile::TParameters& Common() {
    return *Data::TManager::Instance()->GetParameters(QStringLiteral("COMMON"));
}

using TDeviceParametersTest = TDialogFixture;

// On an empty database the dialog opens at a fixed 280 by 200 with Bluetooth chosen. The port list
// has 49 entries: index 0 is blank with data 0, and index n reads "Com n" with data n, so the
// blank entry gives SelectedPort 0.
TEST_F(TDeviceParametersTest, FreshDatabaseChoosesBluetoothAndTheEmptyPort) {
    TDialogDeviceParameters dialog(nullptr);
    dialog.setWindowTitle(QStringLiteral("Download parameters"));
    EXPECT_EQ(dialog.size(), QSize(280, 200));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed size";
    EXPECT_TRUE(dialog.RBBluetooth->isChecked());
    EXPECT_FALSE(dialog.RBCom->isChecked());
    EXPECT_EQ(dialog.RBBluetooth->text(), QStringLiteral("BlueZ Bluetooth Stack (default)"));
    EXPECT_EQ(dialog.RBCom->text(), QStringLiteral("Virtual COM Port"));
    EXPECT_EQ(dialog.Label2->text(),
              QStringLiteral("If the software doesn't find any bluetooth devices, configure "
                             "a vitual COM to communicate with the TARVEX. "));
    EXPECT_EQ(dialog.Button1->text(), QStringLiteral("Ok"));
    ASSERT_EQ(dialog.CBCom->count(), 49);
    for (int n = 0; n <= 48; ++n) {
        EXPECT_EQ(dialog.CBCom->itemText(n), n == 0 ? QString() : QStringLiteral("Com %1").arg(n));
        EXPECT_EQ(dialog.CBCom->itemData(n).toInt(), n);
    }
    EXPECT_EQ(dialog.CBCom->currentIndex(), 0);
    EXPECT_EQ(dialog.SelectedPort(), 0);
    dialog.show();
    Screenshot(dialog, QStringLiteral("device_parameters"));
}

// In a 14 point font the dialog kept its 280 x 200 pixels: "BlueZ Bluetooth Stack (de", "Virtual
// COM P" and two lines of the note were all it showed. It grows to show every choice and the whole
// note, and keeps its size in the default font.
TEST_F(TDeviceParametersTest, EveryChoiceAndTheWholeNoteShowInTheDefaultFontAndInFourteenPoints) {
    // Runs once in the default font and once at 14 points. Each control must be at least as wide
    // as its minimum size hint and lie inside the dialog, and the note must be as tall as its text
    // needs at its width. The 280 by 200 size is checked only in the default font.
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "14 pt" : "default font");
        const QFont previous = QApplication::font();
        if (large) {
            QFont font = previous;
            font.setPointSize(14);
            QApplication::setFont(font);
        }
        {
            // The dialog lives in this scope, so it is gone before the application font is put
            // back.
            TDialogDeviceParameters dialog(nullptr);
            dialog.show();
            // Lets the dialog lay itself out before its sizes are read.
            QCoreApplication::processEvents();
            if (!large) {
                EXPECT_EQ(dialog.size(), QSize(280, 200));
            }
            for (QWidget* control : std::initializer_list<QWidget*>{dialog.RBBluetooth, dialog.RBCom,
                                                                    dialog.CBCom, dialog.Button1}) {
                EXPECT_GE(control->width(), control->minimumSizeHint().width())
                    << control->metaObject()->className();
                EXPECT_TRUE(
                    dialog.rect().contains(QRect(control->mapTo(&dialog, QPoint()), control->size())));
            }
            EXPECT_GE(dialog.RBBluetooth->width(), dialog.RBBluetooth->sizeHint().width());
            EXPECT_GE(dialog.RBCom->width(), dialog.RBCom->sizeHint().width());
            EXPECT_GE(dialog.Label2->height(), dialog.Label2->heightForWidth(dialog.Label2->width()));
            EXPECT_TRUE(dialog.rect().contains(
                QRect(dialog.Label2->mapTo(&dialog, QPoint()), dialog.Label2->size())));
            if (large)
                Screenshot(dialog, QStringLiteral("device_parameters_14pt"));
        }
        QApplication::setFont(previous);
    }
}

// Every way of closing must store the choice. The port rises by one per case from 5, so a value
// left by the previous case cannot pass. The reopened dialog must load the choice back, and
// switching to Bluetooth then must write "0".
TEST_F(TDeviceParametersTest, ChoiceIsKeptHoweverTheDialogCloses) {
    struct Case {
        const char* way;
        std::function<void(TDialogDeviceParameters&)> close;
    };
    const Case cases[] = {
        {"Ok", [](TDialogDeviceParameters& d) { QTest::mouseClick(d.Button1, Qt::LeftButton); }},
        {"close box", [](TDialogDeviceParameters& d) { d.close(); }},
        {"Escape", [](TDialogDeviceParameters& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    int port = 5;
    for (const Case& c : cases) {
        {
            TDialogDeviceParameters dialog(nullptr);
            dialog.show();
            QTest::mouseClick(dialog.RBCom, Qt::LeftButton);
            dialog.CBCom->setCurrentIndex(port);
            c.close(dialog);
            EXPECT_FALSE(dialog.isVisible()) << c.way;
        }
        EXPECT_EQ(Common().GetValue(QStringLiteral("VIRTUAL_COM"), QString()), QStringLiteral("1")) << c.way;
        EXPECT_EQ(Common().GetValue(QStringLiteral("VIRTUAL_COM_PORT"), QString()), QString::number(port))
            << c.way;
        TDialogDeviceParameters reopened(nullptr);
        EXPECT_TRUE(reopened.RBCom->isChecked()) << c.way;
        EXPECT_FALSE(reopened.RBBluetooth->isChecked()) << c.way;
        EXPECT_EQ(reopened.SelectedPort(), port) << c.way;
        reopened.show();
        QTest::mouseClick(reopened.RBBluetooth, Qt::LeftButton);
        c.close(reopened);
        EXPECT_EQ(Common().GetValue(QStringLiteral("VIRTUAL_COM"), QString()), QStringLiteral("0")) << c.way;
        ++port;
    }
}

// A port outside the list selected nothing and went back to "data.db" as -1 at every close: it
// is shown as the default, and the store keeps its text until the user changes the choice.
TEST_F(TDeviceParametersTest, AStoredChoiceOutsideTheControlsIsShownAsTheDefaultAndLeftAsStored) {
    // These are values the combo cannot select: negative, 49 just past the last entry 48, both int
    // limits, a number beyond them, text and empty. The dialog must show the blank port with
    // Bluetooth, and closing it unchanged must leave both stored texts as they were.
    for (const char* stored : {"-1", "49", "2147483647", "-2147483648", "99999999999", "x", ""}) {
        Common().SetValue(QStringLiteral("VIRTUAL_COM_PORT"), QString::fromLatin1(stored));
        Common().SetValue(QStringLiteral("VIRTUAL_COM"), QString::fromLatin1(stored));
        {
            TDialogDeviceParameters dialog(nullptr);
            EXPECT_EQ(dialog.CBCom->currentIndex(), 0) << stored;
            EXPECT_EQ(dialog.SelectedPort(), 0) << stored;
            EXPECT_TRUE(dialog.RBBluetooth->isChecked()) << stored;
            dialog.show();
            dialog.close();
        }
        EXPECT_EQ(Common().GetValue(QStringLiteral("VIRTUAL_COM_PORT"), QString()),
                  QString::fromLatin1(stored))
            << stored;
        EXPECT_EQ(Common().GetValue(QStringLiteral("VIRTUAL_COM"), QString()), QString::fromLatin1(stored))
            << stored;
    }
}

TEST_F(TDeviceParametersTest, SettingsAreWrittenOnlyWhenChanged) {
    // The first Take empties what the setup wrote, so the second sees only the dialog's
    // statements. None of them may change data when Ok is pressed with nothing changed. Changing
    // only the port then writes 8 and leaves VIRTUAL_COM true.
    TStatementRecorder trace;
    Common().SetValueAsBool(QStringLiteral("VIRTUAL_COM"), true);
    Common().SetValueAsInt(QStringLiteral("VIRTUAL_COM_PORT"), 7);
    trace.Take();
    {
        TDialogDeviceParameters dialog(nullptr);
        dialog.show();
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    }
    for (const QString& sql : trace.Take())
        EXPECT_FALSE(sql.startsWith(QStringLiteral("INSERT")) || sql.startsWith(QStringLiteral("UPDATE")) ||
                     sql.startsWith(QStringLiteral("REPLACE")) || sql.startsWith(QStringLiteral("DELETE")))
            << sql.toStdString();
    {
        TDialogDeviceParameters dialog(nullptr);
        dialog.show();
        dialog.CBCom->setCurrentIndex(8);
        dialog.close();
    }
    EXPECT_EQ(Common().GetValueAsInt(QStringLiteral("VIRTUAL_COM_PORT"), 0), 8);
    EXPECT_TRUE(Common().GetValueAsBool(QStringLiteral("VIRTUAL_COM"), false));
}

// Another window chose a port while this one's dialog showed the choice it had loaded: closing
// it unchanged put the old choice back. Only what the user changed here is written.
TEST_F(TDeviceParametersTest, AChoiceLeftAsLoadedKeepsAnotherWindowsNewerOne) {
    // The dialog is built before the store is set to COM 4, so it loaded the earlier state, and
    // closing it untouched must keep "1" and "4". Changing only the port writes 6 while
    // VIRTUAL_COM stays "1", though this dialog loaded Bluetooth.
    TDialogDeviceParameters dialog(nullptr);
    Common().SetValueAsBool(QStringLiteral("VIRTUAL_COM"), true);
    Common().SetValueAsInt(QStringLiteral("VIRTUAL_COM_PORT"), 4);
    dialog.show();
    dialog.close();
    EXPECT_EQ(Common().GetValue(QStringLiteral("VIRTUAL_COM"), QString()), QStringLiteral("1"));
    EXPECT_EQ(Common().GetValue(QStringLiteral("VIRTUAL_COM_PORT"), QString()), QStringLiteral("4"));
    dialog.show();
    dialog.CBCom->setCurrentIndex(6);
    dialog.close();
    EXPECT_EQ(Common().GetValue(QStringLiteral("VIRTUAL_COM"), QString()), QStringLiteral("1"));
    EXPECT_EQ(Common().GetValue(QStringLiteral("VIRTUAL_COM_PORT"), QString()), QStringLiteral("6"));
}

// A "data.db" that refused the choice threw out of the dialog's close into the event loop: the
// dialog closes all the same, the choice holds for the device dialog, which tells in its banner
// what could not be stored.
TEST_F(TDeviceParametersTest, AChoiceThatCannotBeStoredStillClosesTheDialogAndIsUsed) {
    // The trigger aborts every insert into TPARAMETERS, and the fresh database has no VIRTUAL_COM
    // row, so storing the choice fails.
    TDialogDevice device(nullptr);
    TPeer peer(StartupPath(QStringLiteral("data.db")));
    ASSERT_EQ(peer.Exec("CREATE TRIGGER REFUSED BEFORE INSERT ON TPARAMETERS BEGIN SELECT "
                        "RAISE(ABORT, 'refused'); END"),
              SQLITE_OK);
    device.show();
    // The queued clicks must run while the BtnParam click is still being handled, since nothing
    // after that click turns the event loop before the checks. FParameters is their context
    // object, so they are dropped if it is gone.
    QTimer::singleShot(0, device.FParameters.Get(), [&] {
        QTest::mouseClick(device.FParameters->RBCom, Qt::LeftButton);
        device.FParameters->CBCom->setCurrentIndex(7);
        QTest::mouseClick(device.FParameters->Button1, Qt::LeftButton);
    });
    QTest::mouseClick(device.BtnParam, Qt::LeftButton);
    EXPECT_FALSE(device.FParameters->isVisible());
    // Though it was not stored, the choice reaches the device as the serial kind. The problem text
    // names VIRTUAL_COM, the banner reports it, and the store stays empty.
    EXPECT_EQ(device.FDevice->GetKind(), Quarlo::TTARVEX::KindSerial);
    EXPECT_TRUE(device.FParameters->StoreProblem().contains(QStringLiteral("VIRTUAL_COM")))
        << device.FParameters->StoreProblem().toStdString();
    EXPECT_TRUE(device.TextError->text().startsWith(QStringLiteral("Some settings could not be stored")))
        << device.TextError->text().toStdString();
    EXPECT_EQ(Common().GetValue(QStringLiteral("VIRTUAL_COM"), QString()), QString());
}

} // namespace

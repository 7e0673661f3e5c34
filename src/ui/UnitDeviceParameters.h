#pragma once

#include "platform/UnicodeString.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QFrame;

// Chooses the transport to the logger, Bluetooth or a virtual COM port with its number, and
// keeps the choice in the settings section "COMMON" however the dialog closes.
class TDialogDeviceParameters : public QDialog {
public:
    explicit TDialogDeviceParameters(QWidget* owner);
    ~TDialogDeviceParameters() override;

    QRadioButton* RBBluetooth;
    QRadioButton* RBCom;
    // Item n is "Com n" with the port n as its tag; item 0 is empty, port 0.
    QComboBox* CBCom;
    QFrame* CalloutPanel1;
    QLabel* Label2;
    QPushButton* Button1;

    // The port of the selected item; 0 when none is.
    int SelectedPort() const;

    // Every way out (Ok, the close box, Escape) passes here: accept and reject send no close
    // event.
    void done(int result) override;

    // The message of the choice that the last close could not store, empty when it was stored:
    // the dialog closes all the same, and the choice holds for this run.
    const UnicodeString& StoreProblem() const { return FStoreProblem; }

private:
    void FormClose();
    // The choice in its stored forms.
    UnicodeString ComText() const;
    UnicodeString PortText() const;

    UnicodeString FStoreProblem;
};

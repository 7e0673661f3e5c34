#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Edits the driver and track of a stored session. The caller reads both texts after the
// dialog closes, however it was closed: the close box and Escape keep the changes too.
class TDialogSessionInformations : public QDialog {
public:
    explicit TDialogSessionInformations(QWidget* owner);

    void Button1Click(QObject* sender);

    QLabel* Label1 = nullptr;
    QLineEdit* EditDriver = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* EditTrack = nullptr;
    QPushButton* Button1 = nullptr;
};

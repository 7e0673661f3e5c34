#include "ui/BusyProgress.h"

#include <QApplication>
#include <QLabel>

TBusyProgress::TBusyProgress(QWidget* parent, const UnicodeString& title, int steps)
    : FDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FDialog.setWindowTitle(title);
    // The step texts name files: shown as they are.
    auto* label = new QLabel(&FDialog);
    label->setTextFormat(Qt::PlainText);
    FDialog.setLabel(label);
    FDialog.setCancelButton(nullptr);
    FDialog.setRange(0, steps);
    FDialog.setMinimumDuration(0);
    FDialog.setAutoClose(false);
    FDialog.setAutoReset(false);
    FDialog.setWindowModality(Qt::WindowModal);
    FDialog.setMinimumWidth(360);
}

TBusyProgress::~TBusyProgress() {
    FDialog.hide();
    QApplication::restoreOverrideCursor();
}

void TBusyProgress::Step(const UnicodeString& text) {
    FDialog.setLabelText(text);
    FDialog.setValue(FDone++);
    // A modal progress window paints itself as its value changes.
    FDialog.show();
}

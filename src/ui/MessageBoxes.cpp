#include "ui/MessageBoxes.h"

#include "platform/Exception.h"

#include <QMessageBox>

namespace Ui {

namespace {

int Show(QWidget* parent, QMessageBox::Icon icon, const UnicodeString& text,
         QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QStringLiteral("TARVEX"), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

void ShowError(QWidget* parent, const UnicodeString& text) {
    Show(parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

bool AskYesNo(QWidget* parent, const UnicodeString& text) {
    return Show(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void RunHandler(QWidget* parent, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Exception& e) {
        ShowError(parent, e.Message());
    } catch (const std::exception& e) {
        ShowError(parent, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace Ui

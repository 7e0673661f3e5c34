/*
 * Poll hands the front action to a newly active, visible modal widget and re-arms a zero-delay
 * check while actions remain; the file helpers script a single file dialog this way.
 */
#include "ModalScript.h"

#include <QApplication>
#include <QFileDialog>

void TModalScript::Poll() {
    Armed = false;
    QWidget* modal = QApplication::activeModalWidget();
    // Comparing with Last keeps a dialog that is still open from taking a second action.
    if (modal && modal != Last.data() && modal->isVisible() && !Actions.empty()) {
        Last = modal;
        TAction action = std::move(Actions.front());
        Actions.pop_front();
        action(modal);
    }
    if (!Actions.empty())
        Arm();
}

TModalScript::TAction ChooseFileAction(const QString& path) {
    return [path](QWidget* modal) {
        auto* dialog = dynamic_cast<QFileDialog*>(modal);
        ASSERT_TRUE(dialog);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    };
}

void TriggerChoosingFile(QAction& action, const QString& path) {
    TModalScript script;
    script.Then(ChooseFileAction(path));
    action.trigger();
}

#include "ModalScript.h"

#include <QApplication>

void TModalScript::Poll() {
    Armed = false;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != Last.data() && modal->isVisible() && !Actions.empty()) {
        Last = modal;
        TAction action = std::move(Actions.front());
        Actions.pop_front();
        action(modal);
    }
    if (!Actions.empty())
        Arm();
}

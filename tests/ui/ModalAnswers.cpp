/*
 * Zero-delay timers keep polling for the active modal dialog and answer each one once. Last holds
 * the dialog already answered, so a window that is still closing is not counted twice.
 */
#include "ModalAnswers.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

TModalAnswers::TModalAnswers(std::function<void()> whileFirstOpen)
    : WhileFirstOpen(std::move(whileFirstOpen)) {
    Arm();
}

void TModalAnswers::Arm() {
    QTimer::singleShot(0, this, [this] { Poll(); });
}

void TModalAnswers::Poll() {
    // Armed first: a window opened by what runs below is answered from its own loop.
    Arm();
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // A re-armed poll may see the same dialog again before it hides.
    if (!modal || modal == Last.data() || !modal->isVisible())
        return;
    Last = modal;
    auto* box = qobject_cast<QMessageBox*>(modal);
    Seen << (box ? box->text() : QStringLiteral("dialog ") + modal->windowTitle());
    if (Seen.size() == 1 && WhileFirstOpen)
        WhileFirstOpen();
    if (box)
        box->accept();
    else
        modal->reject();
}

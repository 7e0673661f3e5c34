#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

// Answers every modal window as it opens (a message box is accepted, a dialog rejected) and
// keeps what it saw: a box's text, "dialog " and a dialog's title. The first gets whileFirstOpen
// run before it goes, as the event loop runs the window's timers while the user reads it; a
// window opened meanwhile is answered from its own loop.
class TModalAnswers : public QObject {
public:
    explicit TModalAnswers(std::function<void()> whileFirstOpen = {});

    QStringList Seen;

private:
    void Arm();
    void Poll();

    std::function<void()> WhileFirstOpen;
    QPointer<QDialog> Last;
};

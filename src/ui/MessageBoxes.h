#pragma once

#include "platform/UnicodeString.h"

#include <QSet>
#include <functional>
#include <optional>

class QWidget;

// The program's message boxes. Their texts come from outside as often as not (the logger,
// "data.db", a chosen file, an exception), so they are always shown as plain text: markup in
// them is shown, never rendered.
namespace Ui {

// The error box with one OK button.
void ShowError(QWidget* parent, const UnicodeString& text);

// The confirmation box with the buttons Yes and No; true for Yes.
bool AskYesNo(QWidget* parent, const UnicodeString& text);

// Runs a handler of the event loop: an exception escaping it is shown in the error box with
// its message, and the loop goes on. Qt carries no exception through its event loop.
void RunHandler(QWidget* parent, const std::function<void()>& handler);

// Runs the steps of a repeated source (a timer's ticks): each failure is told once, not at every
// step that meets it again.
class TToldOnce {
public:
    void Run(QWidget* parent, const std::function<void()>& step);

private:
    QSet<UnicodeString> FTold;
};

// Runs the steps of one action that each meet the same file, one session after another: a file
// that fails, fails them all, each naming its own table. The first failure is told once the
// action is over; those after it are that failure met again.
class TFirstFailure {
public:
    void Run(const std::function<void()>& step);
    // Shows the first failure met, if there was one.
    void Tell(QWidget* parent);

private:
    std::optional<UnicodeString> FFailure;
};

// The handler as a slot that runs through RunHandler.
template <class F> auto Guarded(QWidget* parent, F handler) {
    return [parent, handler](auto&&...) { RunHandler(parent, handler); };
}

} // namespace Ui

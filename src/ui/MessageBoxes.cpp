/*
 * Both box helpers open one modal QMessageBox through Show, and FailureOf turns what a handler
 * throws into its message. RunHandler, TToldOnce and TFirstFailure share that way of catching a
 * failure and differ only in when they tell it: RunHandler tells it at once, TToldOnce tells each
 * distinct message once for the object's life, and TFirstFailure keeps the first message until
 * Tell.
 */
#include "ui/MessageBoxes.h"

#include "platform/Exception.h"

#include <QMessageBox>
#include <optional>
#include <utility>

namespace Ui {

namespace {

int Show(QWidget* parent, QMessageBox::Icon icon, const UnicodeString& text,
         QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QStringLiteral("TARVEX"), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // exec blocks in its own event loop and returns the pressed standard button, which AskYesNo
    // compares with Yes.
    return box.exec();
}

// The message of what the handler threw; none when it went through.
std::optional<UnicodeString> FailureOf(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        // what() is read in the local 8-bit encoding; a throw of any other type is not caught here
        // and leaves FailureOf.
        return QString::fromLocal8Bit(e.what());
    }
    return std::nullopt;
}

} // namespace

void ShowError(QWidget* parent, const UnicodeString& text) {
    Show(parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

bool AskYesNo(QWidget* parent, const UnicodeString& text) {
    return Show(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void RunHandler(QWidget* parent, const std::function<void()>& handler) {
    if (const std::optional<UnicodeString> failure = FailureOf(handler))
        ShowError(parent, *failure);
}

void TToldOnce::Run(QWidget* parent, const std::function<void()>& step) {
    const std::optional<UnicodeString> failure = FailureOf(step);
    // Messages are matched by their exact text, and FTold never shrinks.
    if (!failure || FTold.contains(*failure))
        return;
    // Kept before the box: its event loop runs the next steps, which must not open another.
    FTold.insert(*failure);
    ShowError(parent, *failure);
}

void TFirstFailure::Run(const std::function<void()>& step) {
    const std::optional<UnicodeString> failure = FailureOf(step);
    // Later failures are dropped, so the stored one stays the first until Tell takes it.
    if (failure && !FFailure)
        FFailure = failure;
}

void TFirstFailure::Tell(QWidget* parent) {
    // The exchange empties FFailure, so a second Tell shows nothing unless Run meets a new
    // failure.
    if (const std::optional<UnicodeString> failure = std::exchange(FFailure, std::nullopt))
        ShowError(parent, *failure);
}

} // namespace Ui

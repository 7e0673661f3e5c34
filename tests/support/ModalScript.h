#pragma once

#include <QAction>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

// Acts on the modal windows a handler opens, in the order they open: each action gets the
// next new modal widget (a message box, a file dialog, a form shown modally) and closes it or
// looks at it. The check runs from the modal window's own event loop.
//
//   TModalScript script;
//   script.Then([](QWidget* box) { ... accept ... });
//   form.MenuDeleteSessionClick(nullptr);
class TModalScript {
public:
    using TAction = std::function<void(QWidget*)>;

    ~TModalScript() { EXPECT_TRUE(Actions.empty()) << Actions.size() << " modal window(s) never opened"; }

    TModalScript& Then(TAction action) {
        Actions.push_back(std::move(action));
        Arm();
        return *this;
    }

    bool Done() const { return Actions.empty(); }

private:
    void Arm() {
        if (!Armed) {
            Armed = true;
            QTimer::singleShot(0, &Context, [this] { Poll(); });
        }
    }

    void Poll();

    std::deque<TAction> Actions;
    QPointer<QWidget> Last;
    bool Armed = false;
    // Pending checks go with the script.
    QObject Context;
};

// The action that picks the file of that path in the file dialog shown, and accepts it.
TModalScript::TAction ChooseFileAction(const QString& path);

// Triggers a menu action that asks for a file, choosing the file of that path in its dialog.
void TriggerChoosingFile(QAction& action, const QString& path);

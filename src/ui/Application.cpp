/*
 * Runs each event dispatch inside Ui::RunHandler, with the active window passed along.
 */
#include "ui/Application.h"

#include "ui/ApplicationStyle.h"
#include "ui/MessageBoxes.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setStyle(new TApplicationStyle);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    // If the dispatch throws, result stays false.
    Ui::RunHandler(activeWindow(), [&] { result = QApplication::notify(receiver, event); });
    return result;
}

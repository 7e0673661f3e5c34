/*
 * Builds the main window under a guard that shows any start-up error and returns 1; otherwise it
 * runs the event loop and returns its result.
 */
#include "ui/Entry.h"

#include "platform/Exception.h"
#include "ui/MessageBoxes.h"
#include "ui/UnitMain.h"

#include <QApplication>
#include <memory>

int WinMain() {
    std::unique_ptr<TMainForm> form;
    try {
        form = std::make_unique<TMainForm>();
    } catch (const Exception& e) {
        Ui::ShowError(nullptr, e.Message());
        return 1;
    } catch (const std::exception& e) {
        // The text from what() is read as local 8-bit text.
        Ui::ShowError(nullptr, QString::fromLocal8Bit(e.what()));
        return 1;
    }
    form->show();
    const int result = QApplication::exec();
    form.reset();
    return result;
}

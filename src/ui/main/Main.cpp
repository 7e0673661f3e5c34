#include "core/System.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    // Before anything else: every file is located from the directory that is current now.
    RySystem::Initialize();
    int result = 0;
    {
        QApplication application(argc, argv);
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("TARVEX version 1.0.5"));
        window.resize(1280, 700);
        window.show();
        result = application.exec();
    }
    // After the main window is gone.
    RySystem::Finalize();
    return result;
}

#include <QApplication>
#include <QMainWindow>
#include <cstdio>
#include <cstdlib>

// An empty Qt main window started in a fresh process, the floor of the program's start-up:
// prints "painted" once its first paint is done and leaves at once.
int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1280, 700);
    window.show();
    (void)window.grab();
    std::puts("painted");
    std::fflush(stdout);
    std::_Exit(0);
}

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("TARVEX version 1.0.5"));
    window.resize(1280, 700);
    window.show();
    return application.exec();
}

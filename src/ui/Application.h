#pragma once

#include <QApplication>

// The program's application object: an exception escaping any event handler is shown in the
// error box and the event loop goes on, as Qt itself would carry none through it.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

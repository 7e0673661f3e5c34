#include "platform/MessagePump.h"

#include "platform/Seam.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

Platform::TSeam<Platform::TMessagePump> Installed;

} // namespace

namespace Platform {

TMessagePump* SetMessagePump(TMessagePump* pump) {
    return Installed.Set(pump);
}

void ProcessMessages() {
    if (TMessagePump* pump = Installed.Get()) {
        pump->ProcessMessages();
        return;
    }
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void WaitMessages() {
    if (TMessagePump* pump = Installed.Get()) {
        pump->WaitMessages();
        return;
    }
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace Platform

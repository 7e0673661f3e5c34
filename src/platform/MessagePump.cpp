#include "platform/MessagePump.h"

#include "platform/Seam.h"

#include <QCoreApplication>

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

} // namespace Platform

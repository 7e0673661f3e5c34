/*
 * Sends each request to the pump a test installed, or else to Qt's event loop; the pump is looked
 * up on every call, so installing or removing one takes effect at once.
 */
#include "platform/MessagePump.h"

#include "platform/Seam.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

Platform::TSeam<Platform::TMessagePump> InstalledMessagePump;

} // namespace

namespace Platform {

TMessagePump* SetMessagePump(TMessagePump* pump) {
    return InstalledMessagePump.Set(pump);
}

void ProcessMessages() {
    if (TMessagePump* pump = InstalledMessagePump.Get()) {
        pump->ProcessMessages();
        // Returning here keeps Qt's loop out while a pump is installed, so the hook alone decides
        // what gets processed.
        return;
    }
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void WaitMessages() {
    if (TMessagePump* pump = InstalledMessagePump.Get()) {
        pump->WaitMessages();
        return;
    }
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace Platform

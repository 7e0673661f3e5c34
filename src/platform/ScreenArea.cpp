/*
 * Reports the part of a widget's screen that a window may take, or the primary screen's without a
 * widget, unless an override is installed.
 */
#include "platform/ScreenArea.h"

#include "platform/Seam.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

Platform::TSeam<const QRect> Override;

} // namespace

namespace Platform {

QRect AvailableScreenArea(const QWidget* widget) {
    if (const QRect* area = Override.Get())
        return *area;
    const QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the result is an empty rectangle.
    return screen ? screen->availableGeometry() : QRect();
}

const QRect* SetAvailableScreenArea(const QRect* area) {
    return Override.Set(area);
}

} // namespace Platform

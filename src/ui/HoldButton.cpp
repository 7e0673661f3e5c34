/*
 * Passes each event to QToolButton first. A left press then sets FHeld and reports OnMouseDown,
 * and only a release that follows such a press clears FHeld and reports OnMouseUp.
 */
#include "ui/HoldButton.h"

#include <QMouseEvent>

THoldButton::THoldButton(QWidget* parent) : QToolButton(parent) {}

void THoldButton::mousePressEvent(QMouseEvent* event) {
    QToolButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    FHeld = true;
    if (OnMouseDown)
        OnMouseDown();
}

void THoldButton::mouseReleaseEvent(QMouseEvent* event) {
    QToolButton::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !FHeld)
        return;
    FHeld = false;
    if (OnMouseUp)
        OnMouseUp();
}

void THoldButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // Replays the press first, so OnMouseDown comes before OnDblClick; the release Qt sends after
    // the double click then reports OnMouseUp.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick();
}

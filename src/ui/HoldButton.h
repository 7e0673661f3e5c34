#pragma once

#include <QToolButton>
#include <functional>

// A button that reports the press and the release of the left mouse button, not a click: the
// release is reported wherever it happens (the button holds the mouse from the press on), so
// that an action held with it always ends. A double click is a press followed by OnDblClick.
class THoldButton : public QToolButton {
public:
    explicit THoldButton(QWidget* parent = nullptr);

    std::function<void()> OnMouseDown;
    std::function<void()> OnMouseUp;
    std::function<void()> OnDblClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool FHeld = false;
};

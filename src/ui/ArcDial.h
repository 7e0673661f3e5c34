#pragma once

#include <QDial>
#include <functional>

// A round dial of whole degrees from -180 to 180, 0 at the top and rising clockwise, that
// shows its value in its middle. Its change handler is QDial::valueChanged.
class TArcDial : public QDial {
public:
    explicit TArcDial(QWidget* parent = nullptr);

    double Value() const { return value(); }
    // Any angle, shown as the same direction within -180 to 180.
    void SetValue(double degrees);

    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

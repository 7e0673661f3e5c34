#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

class TCanvas;
struct TRectF;

// A panel whose content the replay engine paints: its paint event fills the background, draws
// the panel's edge lines and hands a canvas on the panel and the panel's rectangle to OnPaint.
// The mouse events go to the handlers bound, with positions in the panel's own pixels.
class TPaintPanel : public QWidget {
public:
    explicit TPaintPanel(QWidget* parent = nullptr);

    std::function<void(TCanvas& canvas, const TRectF& rect)> OnPaint;
    std::function<void(Qt::MouseButton button, float x, float y)> OnMouseDown;
    std::function<void(float x, float y)> OnMouseMove;
    std::function<void(Qt::MouseButton button, float x, float y)> OnMouseUp;
    // Returns whether the wheel event was handled.
    std::function<bool(int delta)> OnMouseWheel;
    std::function<void()> OnDblClick;

    QColor Background = Qt::white;
    // Grey edge lines, as the panel styles draw them.
    bool LineTop = false;
    bool LineBottom = false;
    bool LineRight = false;

    // The mouse is over the panel: set when it enters or moves inside, cleared when it leaves.
    bool IsMouseOver() const { return FMouseOver; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool FMouseOver = false;
};

#pragma once

#include <QPointF>

namespace Display {

class TDisplayLap;

// Where the track panel shows lap 1's trace. A pan is the centre of the view in metres from the
// centre of the trace's box, as the panel paints it; the panel is turned by the map's rotation
// and reaches the given half width and half height in metres either side of that centre. The
// trace is the line through the lap's fixes, as the panel strokes it: a long straight between
// two fixes shows on the panel though neither fix does.
class TPanBound {
public:
    TPanBound(const TDisplayLap& lap1, double rotationDegrees, double halfWidth, double halfHeight);

    // The pan itself when some of the trace lies on the panel, otherwise the nearest pan at
    // which it does: the trace comes back to the panel's edge.
    QPointF Hold(const QPointF& pan) const;
    // The pan within the trace's box: the view's centre among the trace.
    QPointF WithinBox(const QPointF& pan) const;

private:
    const TDisplayLap& Lap1;
    double Cos;
    double Sin;
    double HalfWidth;
    double HalfHeight;
};

} // namespace Display

#pragma once

#include "platform/PointF.h"
#include "platform/RectF.h"

#include <QPainterPath>

// A path that the canvas strokes: open figures of lines and closed ellipses.
class TPathData {
public:
    // Starts a new figure at p.
    void MoveTo(const TPointF& p);
    // A straight line from the current point to p.
    void LineTo(const TPointF& p);
    // A closed ellipse inscribed in rect, as a figure of its own.
    void AddEllipse(const TRectF& rect);
    void Clear();
    bool IsEmpty() const;

    const QPainterPath& Path() const { return FPath; }

private:
    QPainterPath FPath;
};

#pragma once

#include <QPixmap>
#include <QWidget>

// A picture the program draws itself, shown over the whole widget. It is drawn when the widget
// is first painted, not when it is made: the splash's pictures take longer to draw than the
// rest of the main window's start, the splash paints only once the start-up waits for it, and
// its larger title is never shown at all.
class TDrawnPicture : public QWidget {
public:
    using TDraw = QPixmap (*)();

    TDrawnPicture(TDraw draw, QWidget* parent);

    // The picture, drawn now if it was not yet.
    const QPixmap& Picture();
    bool Drawn() const { return FDrawn; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TDraw FDraw;
    QPixmap FPicture;
    bool FDrawn = false;
};

#pragma once

#include <QWidget>

// The pictures of the replay buttons, drawn by our own code in the widget's size: white
// shapes for the black tool bar. They let the mouse through to the button that holds them.
class TReplayPicture : public QWidget {
public:
    enum TKind { Rewind, Start, Pause, TrackParameters };

    TReplayPicture(TKind kind, QWidget* parent = nullptr);
    TKind Kind() const { return FKind; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TKind FKind;
};

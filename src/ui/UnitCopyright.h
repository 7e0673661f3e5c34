#pragma once

#include "platform/Timer.h"

#include <QDialog>

class QLabel;
class TDrawnPicture;
class QGraphicsDropShadowEffect;

// The splash at start-up (closing itself after 3 s) and the About box (after 7 s): one
// borderless picture with the version, the platform line and the compatible firmware.
class TDialogCopyright : public QDialog {
public:
    // The timing logo shows only beside a close interval above 5000 ms: the About box.
    TDialogCopyright(QWidget* owner, int closeInterval);

    void TimerCloseTimer(QObject* sender);

    TDrawnPicture* Image3 = nullptr;
    TDrawnPicture* Image1 = nullptr;
    TDrawnPicture* Image2 = nullptr;
    QLabel* Version = nullptr;
    QLabel* Text2 = nullptr;
    QLabel* Firmware = nullptr;
    TDrawnPicture* ImageZorelTiming = nullptr;
    TTimer TimerClose;

private:
    // The glow behind the title softens from 0 to 2 over 5 seconds and back, once.
    void GlowStep(QObject* sender);

    QGraphicsDropShadowEffect* Glow = nullptr;
    TTimer GlowTimer;
    int GlowElapsed = 0;
};

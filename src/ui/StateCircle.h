#pragma once

#include <QColor>
#include <QWidget>

// The coloured disc that tells the link state at a glance, drawn 75 % opaque.
class TStateCircle : public QWidget {
public:
    explicit TStateCircle(QWidget* parent = nullptr);

    void SetColor(QRgb color);
    QRgb Color() const { return FColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRgb FColor = 0xFFFF0000;
};

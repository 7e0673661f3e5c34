#pragma once

#include <QIcon>
#include <QIconEngine>
#include <functional>

// An icon made only when it is first drawn or measured. An icon read from an image file makes
// Qt load every image plug-in it has, to ask each whether it reads the file: an icon that is
// hardly ever shown need not cost that at every start.
class TDeferredIconEngine : public QIconEngine {
public:
    explicit TDeferredIconEngine(std::function<QIcon()> make);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override;
    QString key() const override;
    QIconEngine* clone() const override;

    bool Made() const { return FMade; }

private:
    const QIcon& Icon();

    std::function<QIcon()> FMake;
    QIcon FIcon;
    bool FMade = false;
};

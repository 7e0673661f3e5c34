/*
 * Builds the QIcon only when an engine query first needs it. Every override forwards to Icon(),
 * which runs FMake once and keeps the result.
 */
#include "ui/DeferredIcon.h"

#include <QPainter>

TDeferredIconEngine::TDeferredIconEngine(std::function<QIcon()> make) : FMake(std::move(make)) {}

const QIcon& TDeferredIconEngine::Icon() {
    // FMade, not FIcon.isNull(), guards the call, so a maker that returns a null icon still runs
    // only once.
    if (!FMade) {
        FIcon = FMake();
        FMade = true;
    }
    return FIcon;
}

void TDeferredIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QPixmap TDeferredIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return Icon().pixmap(size, mode, state);
}

QPixmap TDeferredIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) {
    return Icon().pixmap(size, scale, mode, state);
}

QSize TDeferredIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return Icon().actualSize(size, mode, state);
}

QList<QSize> TDeferredIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
    return Icon().availableSizes(mode, state);
}

bool TDeferredIconEngine::isNull() {
    return Icon().isNull();
}

QString TDeferredIconEngine::key() const {
    return QStringLiteral("TDeferredIconEngine");
}

QIconEngine* TDeferredIconEngine::clone() const {
    // The copy takes FMake, FMade and FIcon, so cloning an unmade engine leaves the clone to call
    // the maker on its own.
    return new TDeferredIconEngine(*this);
}

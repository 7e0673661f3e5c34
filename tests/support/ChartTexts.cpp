/*
 * Lists what a laid-out chart shows as text. It renders the chart and runs the event loop a few
 * times so the axes settle. Then it keeps every visible, non-empty text item of the scene with its
 * scene box, ordered by top edge.
 */
#include "ChartTexts.h"

#include "platform/QtChart.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <algorithm>

std::vector<std::pair<QString, QRectF>> DrawnChartTexts(TQtChart& chart) {
    // QtCharts lays its axes out over a few passes of the event loop.
    for (int i = 0; i < 4; ++i) {
        (void)chart.grab();
        QCoreApplication::processEvents();
    }
    std::vector<std::pair<QString, QRectF>> drawn;
    for (QGraphicsItem* item : chart.scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text && text->isVisible() && !text->toPlainText().isEmpty())
            drawn.emplace_back(text->toPlainText(), text->sceneBoundingRect());
    }
    std::sort(drawn.begin(), drawn.end(),
              [](const auto& a, const auto& b) { return a.second.top() < b.second.top(); });
    return drawn;
}

#pragma once

#include <QRectF>
#include <QString>
#include <utility>
#include <vector>

class TQtChart;

// The texts a chart on screen draws (axis labels and titles), each with its box in the chart,
// from top to bottom, once QtCharts has laid the chart out.
std::vector<std::pair<QString, QRectF>> DrawnChartTexts(TQtChart& chart);

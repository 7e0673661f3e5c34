#include "platform/QtChart.h"

#include "platform/RasterCanvas.h"

#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QSet>
#include <QValueAxis>
#include <algorithm>
#include <map>

TQtChartSeries::TQtChartSeries(TQtChart& chart, QLineSeries* line)
    : FChart(chart), FLine(line), FColour(line->color().rgba()) {}

void TQtChartSeries::Clear() {
    FPoints.clear();
    if (FChart.IsUpdating())
        FPointsChanged = true;
    else
        FLine->clear();
    if (!FLabels.empty()) {
        FLabels.clear();
        FChart.LabelsChanged();
    }
}

void TQtChartSeries::SetSeriesColor(TAlphaColor colour) {
    FColour = colour;
    FLine->setColor(QColor::fromRgba(colour));
}

void TQtChartSeries::AddXY(double x, double y, const UnicodeString& label, TAlphaColor) {
    // A line series has one colour: the points' own colours are the series' colour anyway.
    FPoints.append(QPointF(x, y));
    if (FChart.IsUpdating())
        FPointsChanged = true;
    else
        FLine->append(x, y);
    AddLabel(x, label);
}

void TQtChartSeries::AddNullXY(double x, double, const UnicodeString& label) {
    AddLabel(x, label);
}

void TQtChartSeries::SetLineVisible(bool visible) {
    FLine->setVisible(visible);
}

double TQtChartSeries::CalcXPosValue(double value) const {
    return FLine->chart()->mapToPosition(QPointF(value, 0), FLine).x();
}

double TQtChartSeries::CalcYPosValue(double value) const {
    return FLine->chart()->mapToPosition(QPointF(0, value), FLine).y();
}

void TQtChartSeries::AddLabel(double x, const UnicodeString& label) {
    if (label.isEmpty())
        return;
    FLabels.emplace_back(x, label);
    FChart.LabelsChanged();
}

void TQtChartSeries::Flush() {
    if (!FPointsChanged)
        return;
    FPointsChanged = false;
    FLine->replace(FPoints);
}

TQtChartAxis::TQtChartAxis(QAbstractAxis* axis) : FAxis(axis) {
    FAxis->setRange(FMinimum, FMaximum);
}

void TQtChartAxis::SetMinimum(double value) {
    FMinimum = value;
    FAxis->setRange(FMinimum, std::max(FMinimum, FMaximum));
}

void TQtChartAxis::SetMaximum(double value) {
    FMaximum = value;
    FAxis->setRange(std::min(FMinimum, FMaximum), FMaximum);
}

UnicodeString TQtChartAxis::Title() const {
    return FAxis->titleText();
}

void TQtChartAxis::SetTitle(const UnicodeString& title) {
    FAxis->setTitleText(title);
}

void TQtChartAxis::SetIncrement(double increment) {
    if (auto* values = qobject_cast<QValueAxis*>(FAxis); values && increment > 0) {
        values->setTickType(QValueAxis::TicksDynamic);
        values->setTickAnchor(0);
        values->setTickInterval(increment);
    }
}

TQtChart::TQtChart(int seriesCount, QWidget* parent)
    : QChartView(new QChart, parent), FCategories(new QCategoryAxis), FValues(new QValueAxis) {
    QChart* c = chart();
    c->legend()->hide();
    FCategories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    c->addAxis(FCategories, Qt::AlignBottom);
    c->addAxis(FValues, Qt::AlignLeft);
    FBottom = std::make_unique<TQtChartAxis>(FCategories);
    FLeft = std::make_unique<TQtChartAxis>(FValues);
    for (int i = 0; i < seriesCount; ++i) {
        auto* line = new QLineSeries;
        c->addSeries(line);
        line->attachAxis(FCategories);
        line->attachAxis(FValues);
        FSeries.push_back(std::make_unique<TQtChartSeries>(*this, line));
    }
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::RectangleRubberBand);
    // Anything that changes in the chart's scene (series, axes, a zoom) draws it anew.
    connect(scene(), &QGraphicsScene::changed, this, [this] { FCacheDirty = true; });
}

TQtChart::~TQtChart() = default;

int TQtChart::SeriesCount() const {
    return static_cast<int>(FSeries.size());
}

TQtChartSeries& TQtChart::Series(int index) {
    return *FSeries.at(static_cast<std::size_t>(index));
}

void TQtChart::UndoZoom() {
    chart()->zoomReset();
}

void TQtChart::paintEvent(QPaintEvent*) {
    // The cursors move every frame of a replay: the curves, thousands of points, are drawn
    // into an image when they change, and each paint copies the image and draws over it.
    QWidget* port = viewport();
    const qreal ratio = port->devicePixelRatioF();
    const QSize pixels = port->size() * ratio;
    if (FCacheDirty || FCache.size() != pixels) {
        FCacheDirty = false;
        ++FSceneRenders;
        FCache = QPixmap(pixels);
        FCache.setDevicePixelRatio(ratio);
        FCache.fill(Qt::white);
        QPainter painter(&FCache);
        painter.setRenderHints(renderHints());
        render(&painter, QRectF(QPointF(0, 0), port->size()), port->rect());
    }
    {
        QPainter painter(port);
        painter.drawPixmap(0, 0, FCache);
    }
    if (!FOnAfterDraw)
        return;
    TRasterCanvas canvas(viewport());
    if (canvas.BeginScene()) {
        FOnAfterDraw(canvas);
        canvas.EndScene();
    }
}

void TQtChart::mouseDoubleClickEvent(QMouseEvent* event) {
    QChartView::mouseDoubleClickEvent(event);
    if (FOnDblClick)
        FOnDblClick(this);
}

void TQtChart::BeginUpdate() {
    ++FUpdateDepth;
}

void TQtChart::EndUpdate() {
    if (FUpdateDepth == 0 || --FUpdateDepth > 0)
        return;
    for (const auto& series : FSeries)
        series->Flush();
    if (FLabelsChanged)
        RebuildLabels();
}

void TQtChart::LabelsChanged() {
    if (IsUpdating())
        FLabelsChanged = true;
    else
        RebuildLabels();
}

void TQtChart::RebuildLabels() {
    FLabelsChanged = false;
    for (const QString& label : FCategories->categoriesLabels())
        FCategories->remove(label);
    // A category axis needs its labels in rising order of x and each text once: of two labels
    // at one x, or of two equal texts, the first added stays.
    std::multimap<double, UnicodeString> byX;
    for (const auto& series : FSeries)
        for (const auto& [x, label] : series->Labels())
            byX.emplace(x, label);
    QSet<UnicodeString> shown;
    for (const auto& [x, label] : byX) {
        const bool rising =
            shown.isEmpty() || x > FCategories->endValue(FCategories->categoriesLabels().last());
        if (!rising || shown.contains(label))
            continue;
        FCategories->append(label, x);
        shown.insert(label);
    }
}

#include "platform/QtChart.h"

#include "platform/RasterCanvas.h"

#include <QCategoryAxis>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QSet>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// Pixels kept clear between two value labels: QtCharts places each label on whole pixels and
// leaves out a label that overlaps the one below it.
constexpr double LabelGap = 2;
// Below this the value labels are no longer made smaller: too small to read.
constexpr double SmallestLabelPoints = 6;
// The most value labels an axis shows, however high the plot: QtCharts makes a label for every
// step of the range, and a lap's speeds may run into millions (a hand-edited file).
constexpr double MostValueLabels = 50;

// The height QtCharts gives a line of text: the font's line and half a pixel of text margin
// above and below, rounded up so that a fraction never decides.
double LabelHeight(const QFont& font) {
    return std::ceil(QFontMetricsF(font).height()) + 1;
}

// The steps a value axis may take, fewest labels last: the increment times 1, 2 and 5 times a
// power of ten, none wider than the range (two labels at least, where a zoom leaves room), and
// none making more than the most labels.
std::vector<double> LabelSteps(double increment, double range) {
    std::vector<double> steps;
    const auto add = [&](double step) {
        if (range / step <= MostValueLabels)
            steps.push_back(step);
    };
    add(increment);
    for (double decade = increment;; decade *= 10)
        for (const double times : {2.0, 5.0, 10.0}) {
            if (decade * times > range)
                return steps;
            add(decade * times);
        }
}

// One point (or pixel, for a font sized in pixels) smaller; false at the smallest size.
bool Shrink(QFont& font) {
    if (font.pointSizeF() > 0) {
        if (font.pointSizeF() - 1 < SmallestLabelPoints)
            return false;
        font.setPointSizeF(font.pointSizeF() - 1);
        return true;
    }
    if (font.pixelSize() - 1 < SmallestLabelPoints * 4 / 3)
        return false;
    font.setPixelSize(font.pixelSize() - 1);
    return true;
}

} // namespace

TQtChartSeries::TQtChartSeries(TQtChart& chart, QLineSeries* line)
    : FChart(chart), FLine(line), FColour(line->color().rgba()) {}

void TQtChartSeries::Clear() {
    FPoints.clear();
    FMaxY = -std::numeric_limits<double>::infinity();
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
    FMaxY = y > FMaxY ? y : FMaxY;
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

double TQtChartSeries::MaxYValue() const {
    return FMaxY == -std::numeric_limits<double>::infinity() ? 0 : FMaxY;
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

TQtChartAxis::TQtChartAxis(TQtChart& chart, QAbstractAxis* axis) : FChart(chart), FAxis(axis) {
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
    FChart.AxisChanged();
}

void TQtChartAxis::SetIncrement(double increment) {
    FIncrement = increment;
    FChart.AxisChanged();
}

TQtChart::TQtChart(int seriesCount, QWidget* parent)
    : QChartView(new QChart, parent), FCategories(new QCategoryAxis), FValues(new QValueAxis) {
    QChart* c = chart();
    c->legend()->hide();
    FCategories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    c->addAxis(FCategories, Qt::AlignBottom);
    c->addAxis(FValues, Qt::AlignLeft);
    // Labels that do not fit are left out (QtCharts hides a label that overlaps the one before),
    // never cut to "...".
    FCategories->setTruncateLabels(false);
    FValues->setTruncateLabels(false);
    // Whole numbers show without a decimal ("100", not "100.0"); a finer step keeps its digits.
    FValues->setLabelFormat(QStringLiteral("%g"));
    FValueFont = FValues->labelsFont();
    FBottom = std::make_unique<TQtChartAxis>(*this, FCategories);
    FLeft = std::make_unique<TQtChartAxis>(*this, FValues);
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
    // A zoom, a fill or a resize changes which labels the axes can show.
    connect(FCategories, &QCategoryAxis::rangeChanged, this, [this] { LabelsChanged(); });
    // Each end of a new range is announced before QtCharts lays the labels out for it.
    connect(FValues, &QValueAxis::minChanged, this, [this] { WidenValueStep(); });
    connect(FValues, &QValueAxis::maxChanged, this, [this] { WidenValueStep(); });
    connect(FValues, &QValueAxis::rangeChanged, this, [this] { FitValueAxis(); });
    connect(c, &QChart::plotAreaChanged, this, [this] { FitValueAxis(); });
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

TRectF TQtChart::PlotArea() const {
    const QRectF plot = chart()->plotArea();
    return {static_cast<float>(plot.left()), static_cast<float>(plot.top()), static_cast<float>(plot.right()),
            static_cast<float>(plot.bottom())};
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
    // What is drawn over the chart stays on its plot, off the axes' labels and titles, wherever
    // the values put it.
    TRasterCanvas canvas(viewport());
    if (canvas.BeginScene({PlotArea()})) {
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

void TQtChart::AxisChanged() {
    FitValueAxis();
}

void TQtChart::FitValueAxis() {
    const double height = chart()->plotArea().height();
    // QtCharts sets the title along the plot's height and cuts it to "..." when it is longer.
    const double titleLength =
        std::ceil(QFontMetricsF(FValues->titleFont()).horizontalAdvance(FValues->titleText())) + 1;
    FValues->setTitleVisible(height <= 0 || titleLength <= height);

    if (FLeft->Increment() <= 0)
        return;
    // The step first: the labels are laid out anew at each setting.
    QFont font = FValueFont;
    FValues->setTickInterval(ValueStep(FValues->min(), FValues->max(), font));
    FValues->setTickAnchor(0);
    FValues->setTickType(QValueAxis::TicksDynamic);
    if (FValues->labelsFont() != font)
        FValues->setLabelsFont(font);
}

void TQtChart::WidenValueStep() {
    // QtCharts lays the labels out for a new range at the step in force, before the range's
    // change handler fits the step: a range widened from 100 km/h to millions would first get a
    // label every 10 km/h. The step is widened for the range first; the handler then fits it.
    if (FLeft->Increment() <= 0 || FValues->tickType() != QValueAxis::TicksDynamic)
        return;
    QFont font;
    const double step = ValueStep(FValues->min(), FValues->max(), font);
    if (step > FValues->tickInterval())
        FValues->setTickInterval(step);
}

double TQtChart::ValueStep(double low, double high, QFont& font) const {
    const double height = chart()->plotArea().height();
    const double increment = FLeft->Increment();
    font = FValueFont;
    if (!(high > low))
        return increment;
    // Fewer labels first, a whole number of increments apart; a smaller font only when even the
    // widest step leaves no room.
    const std::vector<double> steps = LabelSteps(increment, high - low);
    if (height <= 0)
        return steps.front();
    const auto fits = [&](double candidate) {
        return height * candidate / (high - low) >= LabelHeight(font) + LabelGap;
    };
    for (;;) {
        const auto found = std::find_if(steps.begin(), steps.end(), fits);
        if (found != steps.end())
            return *found;
        if (!Shrink(font))
            return steps.back();
    }
}

void TQtChart::RebuildLabels() {
    FLabelsChanged = false;
    for (const QString& label : FCategories->categoriesLabels())
        FCategories->remove(label);
    // A category axis needs its labels in rising order of x and each text once: of two labels
    // at one x, or of two equal texts, the first added stays. Labels outside the axis's range
    // would pile up at its ends: they wait for a zoom that opens their place.
    const double low = FCategories->min();
    const double high = FCategories->max();
    const double slack = 1e-9 * std::max(1.0, high - low);
    std::multimap<double, UnicodeString> byX;
    for (const auto& series : FSeries)
        for (const auto& [x, label] : series->Labels())
            if (x >= low - slack && x <= high + slack)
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

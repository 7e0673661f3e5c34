#pragma once

#include "platform/Chart.h"
#include "platform/NotifyEvent.h"
#include "platform/RectF.h"

#include <QChartView>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class QCategoryAxis;
class QLineSeries;
class QValueAxis;

class TCanvas;
class TQtChart;

// A series of TQtChart: a QLineSeries, with the points kept here as well so that an update
// hands them over in one replace.
class TQtChartSeries : public TChartSeries {
public:
    TQtChartSeries(TQtChart& chart, QLineSeries* line);

    void Clear() override;
    TAlphaColor SeriesColor() const override { return FColour; }
    void SetSeriesColor(TAlphaColor colour) override;
    void AddXY(double x, double y, const UnicodeString& label, TAlphaColor colour) override;
    void AddNullXY(double x, double y, const UnicodeString& label) override;
    void SetLineVisible(bool visible) override;
    double CalcXPosValue(double value) const override;
    double CalcYPosValue(double value) const override;
    double MaxYValue() const override;

    QLineSeries* Line() const { return FLine; }
    // The labels of this series with their x, in the order added.
    const std::vector<std::pair<double, UnicodeString>>& Labels() const { return FLabels; }
    // Hands the points kept since the update began to the line, in one replace.
    void Flush();

private:
    void AddLabel(double x, const UnicodeString& label);

    TQtChart& FChart;
    QLineSeries* FLine;
    TAlphaColor FColour;
    QList<QPointF> FPoints;
    // The highest y added; below every number while no point is (a NaN is never the highest).
    double FMaxY = -std::numeric_limits<double>::infinity();
    std::vector<std::pair<double, UnicodeString>> FLabels;
    bool FPointsChanged = false;
};

// An axis of TQtChart over a Qt axis.
class TQtChartAxis : public TChartAxis {
public:
    TQtChartAxis(TQtChart& chart, QAbstractAxis* axis);

    double Minimum() const override { return FMinimum; }
    void SetMinimum(double value) override;
    double Maximum() const override { return FMaximum; }
    void SetMaximum(double value) override;
    UnicodeString Title() const override;
    void SetTitle(const UnicodeString& title) override;
    double Increment() const override { return FIncrement; }
    void SetIncrement(double increment) override;

private:
    TQtChart& FChart;
    QAbstractAxis* FAxis;
    double FMinimum = 0;
    double FMaximum = 0;
    double FIncrement = 0;
};

// The chart on screen (QtCharts): line series over a category bottom axis whose labels stand
// at the values of the series' labelled points, and a value left axis. No label is ever cut
// to "...": the value labels stand a whole number of increments apart, and in a smaller font
// when even two of them do not fit the plot's height; a title longer than the plot is high is
// left out.
class TQtChart : public QChartView, public TChart {
public:
    explicit TQtChart(int seriesCount, QWidget* parent = nullptr);
    ~TQtChart() override;

    int SeriesCount() const override;
    TQtChartSeries& Series(int index) override;
    TChartAxis& BottomAxis() override { return *FBottom; }
    TChartAxis& LeftAxis() override { return *FLeft; }
    void BeginUpdate() override;
    void EndUpdate() override;

    // Called after each paint with a canvas on the chart, to draw over the plot (cursors): the
    // canvas draws inside the plot area only.
    void SetOnAfterDraw(std::function<void(TCanvas& canvas)> handler) { FOnAfterDraw = std::move(handler); }
    void SetOnDblClick(TNotifyEvent handler) { FOnDblClick = std::move(handler); }
    // Back to the axis ranges from before the user zoomed with the mouse.
    void UndoZoom();

    // Where the axes' ranges lie, in the pixels of CalcXPosValue and CalcYPosValue.
    TRectF PlotArea() const;

    QCategoryAxis* BottomCategories() const { return FCategories; }
    QValueAxis* LeftValues() const { return FValues; }
    bool IsUpdating() const { return FUpdateDepth > 0; }
    // How often the chart itself (axes, curves) was drawn into the cached image; a paint that
    // only moves what the after-draw handler draws reuses the image.
    int SceneRenderCount() const { return FSceneRenders; }
    // A series' labels changed: the bottom axis takes them at once, or at the end of the update.
    void LabelsChanged();
    // An axis's increment or title changed.
    void AxisChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void RebuildLabels();
    // Spaces the value labels and sizes their font for the plot's height and the axis's range;
    // shows the axis's title only when the plot is high enough for the whole word.
    void FitValueAxis();
    // Widens the value labels' step, before QtCharts lays them out, to one that suits the
    // axis's range.
    void WidenValueStep();
    // The step between value labels for a range, and the font they fit in (the labels' own
    // font, or a smaller one).
    double ValueStep(double low, double high, QFont& font) const;

    QCategoryAxis* FCategories;
    QValueAxis* FValues;
    // The value labels' own font, before any shrinking.
    QFont FValueFont;
    std::unique_ptr<TQtChartAxis> FBottom;
    std::unique_ptr<TQtChartAxis> FLeft;
    std::vector<std::unique_ptr<TQtChartSeries>> FSeries;
    int FUpdateDepth = 0;
    bool FLabelsChanged = false;
    std::function<void(TCanvas&)> FOnAfterDraw;
    QPixmap FCache;
    bool FCacheDirty = true;
    int FSceneRenders = 0;
    TNotifyEvent FOnDblClick;
};

#pragma once

#include "platform/Chart.h"
#include "platform/NotifyEvent.h"

#include <QChartView>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <functional>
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
    std::vector<std::pair<double, UnicodeString>> FLabels;
    bool FPointsChanged = false;
};

// An axis of TQtChart over a Qt axis.
class TQtChartAxis : public TChartAxis {
public:
    explicit TQtChartAxis(QAbstractAxis* axis);

    double Minimum() const override { return FMinimum; }
    void SetMinimum(double value) override;
    double Maximum() const override { return FMaximum; }
    void SetMaximum(double value) override;
    UnicodeString Title() const override;
    void SetTitle(const UnicodeString& title) override;
    void SetIncrement(double increment) override;

private:
    QAbstractAxis* FAxis;
    double FMinimum = 0;
    double FMaximum = 0;
};

// The chart on screen (QtCharts): line series over a category bottom axis whose labels stand
// at the values of the series' labelled points, and a value left axis.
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

    // Called after each paint with a canvas on the chart, to draw over the plot (cursors).
    void SetOnAfterDraw(std::function<void(TCanvas& canvas)> handler) { FOnAfterDraw = std::move(handler); }
    void SetOnDblClick(TNotifyEvent handler) { FOnDblClick = std::move(handler); }
    // Back to the axis ranges from before the user zoomed with the mouse.
    void UndoZoom();

    QCategoryAxis* BottomCategories() const { return FCategories; }
    QValueAxis* LeftValues() const { return FValues; }
    bool IsUpdating() const { return FUpdateDepth > 0; }
    // How often the chart itself (axes, curves) was drawn into the cached image; a paint that
    // only moves what the after-draw handler draws reuses the image.
    int SceneRenderCount() const { return FSceneRenders; }
    // A series' labels changed: the bottom axis takes them at once, or at the end of the update.
    void LabelsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void RebuildLabels();

    QCategoryAxis* FCategories;
    QValueAxis* FValues;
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

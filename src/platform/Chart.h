#pragma once

#include "platform/AlphaColor.h"
#include "platform/UnicodeString.h"

// One line of a chart: points in the order added, joined by lines.
class TChartSeries {
public:
    virtual ~TChartSeries() = default;

    virtual void Clear() = 0;
    virtual TAlphaColor SeriesColor() const = 0;
    virtual void SetSeriesColor(TAlphaColor colour) = 0;
    // A point of the line. A label that is not empty is shown on the bottom axis at x, while x
    // lies within the axis's range (a zoom shows the labels of the range it opens).
    virtual void AddXY(double x, double y, const UnicodeString& label, TAlphaColor colour) = 0;
    // A point that draws nothing and only carries its label to the bottom axis at x.
    virtual void AddNullXY(double x, double y, const UnicodeString& label) = 0;
    // The line is drawn unless hidden; a hidden series still carries its labels.
    virtual void SetLineVisible(bool visible) = 0;
    // The pixel, in the chart's own coordinates, where the series draws an x or a y value.
    virtual double CalcXPosValue(double value) const = 0;
    virtual double CalcYPosValue(double value) const = 0;
    // The highest y of the points that draw; 0 for a series without any.
    virtual double MaxYValue() const = 0;
};

// A chart axis: the range it shows and its title.
class TChartAxis {
public:
    virtual ~TChartAxis() = default;

    virtual double Minimum() const = 0;
    virtual void SetMinimum(double value) = 0;
    virtual double Maximum() const = 0;
    virtual void SetMaximum(double value) = 0;
    virtual UnicodeString Title() const = 0;
    virtual void SetTitle(const UnicodeString& title) = 0;
    // The step between two value labels; the bottom axis shows the series' labels instead.
    // Labels that would not fit their text stand further apart, a whole number of steps.
    virtual double Increment() const = 0;
    virtual void SetIncrement(double increment) = 0;
};

// A chart of line series over a bottom axis labelled by the points' labels and a left value
// axis. Filling a chart many points at a time goes between BeginUpdate and EndUpdate, which
// hands each changed series all its points at once when the outermost update ends.
class TChart {
public:
    TChart() = default;
    TChart(const TChart&) = delete;
    TChart& operator=(const TChart&) = delete;
    virtual ~TChart() = default;

    virtual int SeriesCount() const = 0;
    // 0-based.
    virtual TChartSeries& Series(int index) = 0;
    virtual TChartAxis& BottomAxis() = 0;
    virtual TChartAxis& LeftAxis() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

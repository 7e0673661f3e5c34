#pragma once

#include "platform/Chart.h"
#include "platform/RectF.h"

#include <QStringList>
#include <memory>
#include <vector>

class TRecordingChart;

// A series of the recording chart: every point as added.
class TRecordingChartSeries : public TChartSeries {
public:
    struct TPoint {
        double X = 0;
        double Y = 0;
        UnicodeString Label;
        TAlphaColor Colour = 0;
        bool Null = false;
    };

    TRecordingChartSeries(const TRecordingChart& chart, QStringList& log, int index)
        : FChart(chart), FLog(log), FIndex(index) {}

    std::vector<TPoint> Points;
    int ClearCount = 0;
    bool LineVisible = true;

    void Clear() override;
    TAlphaColor SeriesColor() const override { return FColour; }
    void SetSeriesColor(TAlphaColor colour) override;
    void AddXY(double x, double y, const UnicodeString& label, TAlphaColor colour) override;
    void AddNullXY(double x, double y, const UnicodeString& label) override;
    void SetLineVisible(bool visible) override { LineVisible = visible; }
    // Linear over the chart's plot area from the axes' minimum to their maximum.
    double CalcXPosValue(double value) const override;
    double CalcYPosValue(double value) const override;
    double MaxYValue() const override;

    // The points that draw (not null), and the labels with their x as "x label".
    std::vector<TPoint> LinePoints() const;
    QStringList Labels() const;

private:
    void Take(const TPoint& point);

    const TRecordingChart& FChart;
    QStringList& FLog;
    int FIndex;
    TAlphaColor FColour = 0;
};

class TRecordingChartAxis : public TChartAxis {
public:
    TRecordingChartAxis(QStringList& log, const char* name) : FLog(log), FName(name) {}

    double Minimum() const override { return FMinimum; }
    void SetMinimum(double value) override;
    double Maximum() const override { return FMaximum; }
    void SetMaximum(double value) override;
    UnicodeString Title() const override { return FTitle; }
    void SetTitle(const UnicodeString& title) override;
    double Increment() const override { return FIncrement; }
    void SetIncrement(double increment) override { FIncrement = increment; }

private:
    QStringList& FLog;
    QString FName;
    double FMinimum = 0;
    double FMaximum = 0;
    double FIncrement = 0;
    UnicodeString FTitle;
};

// A chart that draws nothing and keeps what it is given, for tests of the chart filling.
// Log lists the calls other than the points in order: "Clear 0", "Colour 0 ff00f700",
// "Bottom.Minimum 0", "Bottom.Title Time", "BeginUpdate", ...
class TRecordingChart : public TChart {
public:
    explicit TRecordingChart(int seriesCount = 8);

    QStringList Log;
    int UpdateDepth = 0;
    // A series refuses a point beyond this many with std::length_error: a fill that would run
    // away fails at once instead of taking the machine's memory.
    std::size_t MostPoints = static_cast<std::size_t>(-1);
    // Where the axes' ranges lie in the chart's own pixels: left to right, bottom to top.
    TRectF PlotArea{40, 10, 440, 290};

    int SeriesCount() const override { return static_cast<int>(FSeries.size()); }
    TRecordingChartSeries& Series(int index) override { return *FSeries.at(static_cast<std::size_t>(index)); }
    TRecordingChartAxis& BottomAxis() override { return FBottom; }
    TRecordingChartAxis& LeftAxis() override { return FLeft; }
    const TRecordingChartAxis& BottomAxis() const { return FBottom; }
    const TRecordingChartAxis& LeftAxis() const { return FLeft; }
    void BeginUpdate() override;
    void EndUpdate() override;

private:
    std::vector<std::unique_ptr<TRecordingChartSeries>> FSeries;
    TRecordingChartAxis FBottom;
    TRecordingChartAxis FLeft;
};

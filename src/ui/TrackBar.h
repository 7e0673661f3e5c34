#pragma once

#include <QSlider>

// A horizontal track bar whose value is a double: a slider over a finer integer scale, so that
// a value such as 62.5 is held exactly. Its change handler is QSlider::valueChanged, so a
// QSignalBlocker detaches it while the bar mirrors a value.
class TTrackBar : public QSlider {
public:
    // stepsPerUnit: how finely a unit is divided; the keys and the wheel move by whole units.
    TTrackBar(double minimum, double maximum, int stepsPerUnit, QWidget* parent = nullptr);

    double Value() const;
    // Kept within the range, as a track bar keeps its value.
    void SetValue(double value);
    double Minimum() const;
    double Maximum() const;
    void SetMaximum(double maximum);

private:
    int ToSteps(double value) const;

    int FScale;
};

/*
 * Maps doubles onto QSlider's integer range by multiplying by the steps per unit and rounding, and
 * each getter divides back; single and page steps both move one whole unit.
 */
#include "ui/TrackBar.h"

#include <cmath>

TTrackBar::TTrackBar(double minimum, double maximum, int stepsPerUnit, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), FScale(stepsPerUnit) {
    setRange(ToSteps(minimum), ToSteps(maximum));
    setSingleStep(FScale);
    setPageStep(FScale);
}

int TTrackBar::ToSteps(double value) const {
    // Rounds to the nearest step: with 2 steps per unit, 62.5 becomes 125.
    return static_cast<int>(std::llround(value * FScale));
}

double TTrackBar::Value() const {
    return value() / static_cast<double>(FScale);
}

void TTrackBar::SetValue(double value) {
    setValue(ToSteps(value));
}

double TTrackBar::Minimum() const {
    return minimum() / static_cast<double>(FScale);
}

double TTrackBar::Maximum() const {
    return maximum() / static_cast<double>(FScale);
}

void TTrackBar::SetMaximum(double maximum) {
    setMaximum(ToSteps(maximum));
}

#pragma once

#include "MainWindowFixture.h"

#include <QSplitter>
#include <QWidget>

// What the replay-area tests read of the engine, gathered without the display headers.
struct TEngineState {
    double Position = 0;
    double Zoom = 0;
    double Rotation = 0;
    double PanX = 0;
    double PanY = 0;
    int Orientation = 0;
    int RefreshRate = 0;
    bool Follow = false;
    bool Aligned = false;
    bool DistanceMode = false;
    bool UseMph = false;
    bool Playing = false;
    bool Rewinding = false;
    bool LiveSpeed = false;
    bool LiveGap = false;
    bool LiveDistance = false;
    double LiveDataWidthFraction = 0;
    double MaxLapDuration = 0;
    bool HasGforceData = false;
};

// The main window shown at 1280 x 700 on a "data.db" with synthetic sessions, its laps ticked
// through the session tree, and the replay run on the manual clock.
class ReplayFixture : public MainWindowFixture {
protected:
    // Stores a circuit of laps of samplesPerLap samples 100 ms apart, on a circle of the radius
    // in metres (150: about 85 km/h at 400 samples); gforce marks the session as carrying
    // g-force data.
    static int StoreCircuit(const char* track, int laps, bool gforce = false, int samplesPerLap = 400,
                            int hour = 10, double radius = 150);
    TMainForm& Shown();
    // Ticks a lap's check box as the user clicks it, its session opened first.
    void Tick(int lapId);
    void TickAll(int session, int count);
    // Moves the monotonic tick and the timers on together, 10 ms at a time.
    void Run(int milliseconds);

    static TEngineState Engine();
    static void EngineSetFollow(bool follow);
    static void EngineSetAlign(bool on);
    static void EngineSeek(double seconds);
    static void EngineStartStop();
    static void EngineSetRefreshRate(int index);
    static void EngineSetUseMph(bool useMph);
    // Writes a track's stored view key before the track's lap is displayed.
    static void StoreTrackKey(const char* track, const char* key, std::int64_t value);
    static void StoreCommonKey(const char* key, std::int64_t value);
    // How often the chart's first series was filled since the window was built.
    int ChartFills() const { return FChartFills; }
    void CountChartFills();

    static int Height(QWidget* w) { return w->height(); }

private:
    int FChartFills = 0;
};

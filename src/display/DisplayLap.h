#pragma once

#include "core/List.h"
#include "core/Point3D.h"
#include "core/Ptr.h"
#include "core/TimeValue.h"
#include "data/GforceXYZ.h"
#include "data/GpsCoordinate.h"
#include "data/Lap.h"
#include "data/Session.h"
#include "display/DisplayBitmap.h"
#include "display/DisplayLapRecords.h"
#include "display/DisplayLapSamples.h"
#include "display/LapCourse.h"
#include "platform/PathData.h"

#include <cstdint>
#include <optional>
#include <vector>

class TCanvas;
class TChartSeries;

namespace Display {

// One lap shown by the replay engine: its records as loaded, the per-sample series the panels
// read on every frame (computed once here), its projection onto a local plane in metres and its
// place in replay time. The creator projects it (SetOrientation) before anything reads a
// point, a box, a path or a replay time.
class TDisplayLap {
public:
    // The derive step: throws "No Records for this lap" when the session has no sample period
    // or the lap no sample. The records are taken over: a lap holds thousands of samples.
    explicit TDisplayLap(TDisplayLapRecords records);
    // The lap of that id as the data manager's session tables hold it: the load step, then the
    // derive step. Throws "No Session associated for this lap" for a lap without session;
    // failures of the store pass through.
    explicit TDisplayLap(int lapId);
    // The lap of that row on the samples another displayed lap holds for the same session and
    // positions (HoldsSamplesOf): nothing is loaded or computed again. The creator projects it
    // as any other; a projection for the hemisphere the samples already have costs nothing.
    TDisplayLap(const Data::TLap& lap, const TDisplayLap& sharer);
    TDisplayLap(const TDisplayLap&) = delete;
    TDisplayLap& operator=(const TDisplayLap&) = delete;

    // A 3-tap filter over the speeds; fewer than 5 stay as they are.
    static void SmoothSpeeds(Ry::TList<double>& list);
    // A 5-sample filter over the g axes in 16-bit integers; fewer than 10 stay as they are.
    static void SmoothGforce(Ry::TList<Data::TGforceXYZ>& list);

    // The row's samples are the ones this lap holds: the same session and the same first and
    // last position.
    bool HoldsSamplesOf(const Data::TLap& row) const {
        return Lap.Session != 0 && row.Session == Lap.Session && row.Start == Lap.Start && row.End == Lap.End;
    }
    // The samples and series this lap holds, shared with the laps built on them.
    const TDisplayLapSamples& GetSamples() const { return *FSamples; }
    // How many laps hold these samples, this one included.
    int SamplesHolders() const { return FSamples.UseCount(); }

    int GetLapId() const { return Lap.Id; }
    const Data::TLap& GetLap() const { return Lap; }
    const Data::TSession& GetSession() const { return Session; }
    const Data::TGpsCoordinate* GetTrackPoints() const { return TrackPoints; }
    const Ry::TList<Data::TGpsCoordinate>& GetCoordinates() const { return Coordinates; }
    // The first of the samples that are the lap's own run in every value: past the first and the
    // samples repeating it where the first is where the run before finished on a point-to-point
    // track (its session's laps say so), else 1.
    int FirstOwnSample() const { return FSamples->OwnValuesStart; }
    UnicodeString GetTrackName() const { return Session.Track; }
    // Sectors shown in the lap table, 0 to 6.
    int SectorCount() const;
    // Speed points shown in the lap table, 0 to 5.
    int SpeedPointCount() const;
    // Seconds of replay from time 0 to the last sample.
    double GetDuration() const;
    // Kilometres.
    double GetLength() const;
    RyGeometry::TPoint3D GetScaledMin() const;
    RyGeometry::TPoint3D GetScaledMax() const;
    const RyGeometry::TPoint3D& GetCentre() const { return Centre; }

    // Projection onto the local plane for a hemisphere index (0 NE, 1 NW, 2 SE, 3 SW); resets
    // the time offset to the lap's base offset.
    void SetOrientation(int hemisphere);
    // Sample i clamped to 1..Count, in plane metres and in path coordinates.
    const RyGeometry::TPoint3D& PointSample(int i) const;
    RyGeometry::TPoint3D PathPointSample(int i) const;
    // The sample nearest to a plane point, searched outward from a start index no farther than
    // reach samples either way; 0 = none. Of equal distances the one nearest the start wins.
    int NearestSample(int start, const RyGeometry::TPoint3D& p, int reach = MaxReach) const;
    static constexpr int MaxReach = 2147483647;
    // How long before its own time at replay time t the lap passed p; 0 = not found.
    double TimeAtPoint(double t, const RyGeometry::TPoint3D& p) const;
    // The sample from position on where the lap passes a track point, the foot of the track
    // point on the trace there (path coordinates) and the unit vector across the trace.
    bool FindCrossing(int& position, const Data::TGpsCoordinate& trackPoint, RyGeometry::TPoint3D& point,
                      RyGeometry::TPoint3D& direction) const;
    // Stores the list index, and the scale and offset of path coordinates when they change.
    void SetPathTransform(int listIndex, double scale, const RyGeometry::TPoint3D& offset);

    // Per-sample series, i clamped to 1..Count.
    double SpeedSample(int i) const;
    double DistanceSample(int i) const;
    double AccelSample(int i) const;
    const Data::TGforceXYZ& GforceSample(int i) const;

    // The series at a replay time t in seconds. The first four read through the distance-mode
    // time map; DistanceAt and PointAt read the lap at its own time.
    RyGeometry::TPoint3D PathPositionAt(double t) const;
    double SpeedAt(double t) const;
    Data::TGforceXYZ GforceAt(double t) const;
    std::uint32_t AccelColourAt(double t) const;
    double DistanceAt(double t) const;
    // Plane metres; (0, 0, 0) outside the lap, its last sample included.
    RyGeometry::TPoint3D PointAt(double t) const;
    double MapTime(double t) const;

    // This lap's time gap to the reference lap at t, positive when this lap is ahead: 0 = none,
    // 1 = under 1/100 s, otherwise whole hundredths.
    TTimeValue GapAt(double t, const TDisplayLap& reference) const;
    // Kilometres this lap covered since it was where the reference lap is at t; 0 = none.
    double DistanceGapAt(double t, const TDisplayLap& reference) const;

    // Time alignment on lap 1 at replay time t.
    void AlignAt(double t, const TDisplayLap& lap1);
    void ClearTimeAlign();
    // Distance mode: a time map putting this lap where lap 1 is, every DistanceModeStep of the
    // longest duration of the displayed laps up to that duration.
    void AlignByDistance(const TDisplayLap& lap1, double longestDuration);
    void ClearDistanceAlign();
    // Distance mode follows the laps every 0.1 s of replay; a longer span than MostDistanceSteps
    // such steps is followed in that many equal steps, so that its time map and speed curves
    // never grow with a stored period or speed.
    static constexpr int MostDistanceSteps = 20000;
    static double DistanceModeStep(double duration);
    // Distance mode by the time map another lap on the same samples made: held once for both.
    void ShareDistanceAlign(const TDisplayLap& other);

    // The track panel's drawing, in path coordinates on a canvas whose matrix is set: the grid
    // and the finish, sector and speed-point marks with their images (lap 1 only), the trace
    // coloured by acceleration or in the lap's colour, and the position marker with its label.
    void DrawTrack(TCanvas& canvas);
    // Makes the grid, the marks and their images when they are absent, as DrawTrack does.
    void PrepareTrack();
    // What DrawTrack draws covers this rectangle (path coordinates): the grid, the marks with
    // their strokes and the images, as they stand. Empty when nothing is made.
    TRectF TrackBounds() const;
    void DrawAccelTrace(TCanvas& canvas) const;
    void DrawTrace(TCanvas& canvas);
    std::uint32_t AccelColour(const int& sampleIndex) const;
    void DrawMarker(TCanvas& canvas, double time, bool alignmentMark) const;
    // Pixels between two grid lines at the path scale.
    double GridSpacing() const;
    // The g-force dots at the replay time and the recent peaks; updates the peak trail.
    void DrawGforce(TCanvas& canvas, const TRectF& rect, double time);
    // This lap's speed curve, over replay time or, in distance mode, over lap 1's distance.
    void FillSpeedSeries(TChartSeries& series, bool useMph) const;

private:
    // First of the fields: the samples' fields below refer into it.
    Ry::TPtr<TDisplayLapSamples> FSamples;

public:
    bool UseDirect2D;
    Data::TSession Session;
    Data::TLap Lap;
    Data::TGpsCoordinate TrackPoints[11];
    // The samples and what is computed from them live in FSamples, which laps of the same
    // positions share: a lap row costs its own record, not a copy of the samples.
    Ry::TList<Data::TGpsCoordinate>& Coordinates;
    Ry::TList<Data::TGpsCoordinate>& FlatCoordinates;
    RyGeometry::TPoint3D& PlaneOrigin;
    RyGeometry::TPoint3D& PlaneU;
    RyGeometry::TPoint3D& PlaneV;
    RyGeometry::TPoint3D& PlaneNormal;
    Ry::TList<RyGeometry::TPoint3D>& Points;
    RyGeometry::TPoint3D& Min;
    RyGeometry::TPoint3D& Max;
    RyGeometry::TPoint3D& Centre;
    Ry::TList<Data::TGforceXYZ>& Gforces;
    Ry::TList<double> PeakTimes;
    Ry::TList<Data::TGforceXYZ> Peaks;
    Ry::TList<double>& Speeds;
    Ry::TList<double>& Accels;
    Ry::TList<double>& Distances;
    double& BaseOffset;
    double TimeOffset = 0;
    double PathScale = 0;
    int ListIndex = 0;
    bool DistanceAligned = false;
    Ry::TList<double>& TimeMap;
    double& TimeMapStep;
    RyGeometry::TPoint3D PathOffset;
    // Built on first need and dropped by SetPathTransform when the scale or offset changes.
    Ry::TPtr<TPathData> GridPath;
    Ry::TPtr<TPathData> MarksPath;
    Ry::TList<TDisplayBitmap> MarkerBitmaps;
    Ry::TPtr<TPathData> TracePath;
    std::uint32_t Colour = 0;
    std::uint32_t DarkColour = 0;

    // Where the lap's rows were read, set by whoever loads it from the session store: the file
    // at the path (the database's generation of it), the versions of its session's track point
    // and sample tables there, and its number in its session (what, with its session's start,
    // tells it from another lap another file holds under the same key).
    struct TStoredAt {
        int FileGeneration = 0;
        int PointsVersion = -1;
        int RecordsVersion = -1;
        int Number = 0;
    };
    TStoredAt StoredAt;

private:
    // The fields bound to the samples, which the constructors then fill or take over.
    explicit TDisplayLap(Ry::TPtr<TDisplayLapSamples> samples);
    // i held within 1..count, the last bound first: an empty list (a lap not projected yet) then
    // refuses the position through its checked access instead of an undefined clamp.
    static int SampleIndex(int i, int count) { return i > count ? count : (i < 1 ? 1 : i); }
    void DeriveSeries(const TDisplayLapRecords& records);
    bool FirstSampleElsewhere() const;
    RyGeometry::TPoint3D ToPlane(const Data::TGpsCoordinate& coordinate) const;
    RyGeometry::TPoint3D ToPath(const RyGeometry::TPoint3D& p) const;
    // TimeAtPoint at the lap's own time a, the search for p starting at that sample.
    double TimeBefore(double a, const RyGeometry::TPoint3D& p, std::int64_t start) const;
    const TLapCourse& Course() const;
    // Where each of this lap's samples lies along the other lap's course, in km of the other's
    // travel (empty when nowhere): worked out once per course and kept with the samples.
    const std::vector<double>& AlongCourseOf(const TDisplayLap& other) const;
    // How long before its own time at t this lap passed where the other lap is at t; empty when
    // this lap never was there. Past the other's finish, t becomes the replay time it got there.
    std::optional<double> TimeBehind(double& t, const TDisplayLap& other) const;
    // Own sample times: seconds from the first sample.
    double LastSampleTime() const;
    // Whether the lap is still at its first place at its own time own.
    bool AtItsStart(double own) const;
    // The own time at which this lap is where the other is at its own time otherOwn; of a time it
    // stood there, the moment nearest prefer, and prefer itself where the lap is already there.
    double OwnTimeFollowing(double otherOwn, const TDisplayLap& other, double prefer) const;
    // The same, lap 1 held within its own samples at replay time t.
    double FollowingLap1(double t, const TDisplayLap& lap1, double prefer) const;
    // Moves the aligned lap along its own samples until lap 1's gap to it at t reads 0.00, where
    // it can.
    void SettleAlignment(double t, const TDisplayLap& lap1);
    // Sample index i and fraction f of replay time t (see the .cpp).
    void SamplePosition(double t, int& i, double& f) const;
    static double Clamped(const Ry::TList<double>& series, int i);
    double SeriesAt(const Ry::TList<double>& series, double t) const;
};

} // namespace Display

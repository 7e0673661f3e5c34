#include "CanvasClassScope.h"
#include "PainterFixture.h"

#include <QDateTime>
#include <cmath>

using Display::TDisplayLap;
using Display::TEngine;

namespace {

using TMarker = TCopiedDisc;

class PaintTrackTest : public PainterFixture {
protected:
    // Every paint event hands over a canvas with the panel's own matrix; the painter leaves its
    // view on it. The discs drawn on bitmaps are kept, for the copies of later frames.
    void Paint(const TRectF& rect = {0, 0, 1000, 600}) {
        Canvas.SetMatrix(TMatrix());
        Canvas.Calls.pop_back();
        Engine().PaintTrack(Canvas, rect);
        KeepDrawnDiscs();
    }

    // The markers copied onto the panel by these calls, in order.
    std::vector<TMarker> Markers() const { return CopiedDiscs(); }

    // The calls of one name on one target (0: the panel; n: the n-th layer drawn).
    std::vector<TCanvasCall> On(int target, const QString& name) const {
        std::vector<TCanvasCall> calls;
        for (const TCanvasCall& c : Canvas.Calls)
            if (c.Target == target && c.Name == name)
                calls.push_back(c);
        return calls;
    }
    // The bitmap a layer was last drawn on in these calls (one with traces or a grid), 0: none.
    int Targets() const {
        int layer = 0;
        for (const TCanvasCall& c : Canvas.Calls)
            if (c.Target != 0 && (c.Name == "DrawPath" || c.Name == "DrawLine"))
                layer = c.Target;
        return layer;
    }
};

QPointF Centre(const TCanvasCall& c) {
    return {(c.Numbers[0] + c.Numbers[2]) / 2, (c.Numbers[1] + c.Numbers[3]) / 2};
}

} // namespace

TEST_F(PaintTrackTest, NoLapPaintsNothing) {
    Paint();
    EXPECT_TRUE(Canvas.Calls.empty());
}

TEST_F(PaintTrackTest, ScaleComesFromTheTruncatedPanelWidthAndTheZoom) {
    Show(2);
    struct Case {
        double Zoom;
        float Width;
        int Stored;
        double Scale;
    };
    for (const Case c :
         {Case{1, 1000, 1000, 0.2}, Case{0.5, 1000, 1000, 0.4}, Case{1, 999.9f, 999, 0.1998}}) {
        Engine().SetZoom(c.Zoom);
        Paint({0, 0, c.Width, 600});
        EXPECT_EQ(Engine().GetTrackPanelWidth(), c.Stored) << c.Width;
        for (int i = 1; i <= 2; ++i) {
            EXPECT_DOUBLE_EQ(Lap(i).PathScale, c.Scale) << c.Zoom << " lap " << i;
            EXPECT_EQ(Lap(i).ListIndex, i);
            EXPECT_EQ(Lap(i).PathOffset.x, Lap(1).GetCentre().x) << "every lap shares lap 1's frame";
        }
    }
    EXPECT_EQ(Canvas.Named("BeginScene").front().Numbers, (std::vector<double>{0, 0, 1000, 600}));
}

TEST_F(PaintTrackTest, FollowCentresLapOneAndTheMapTurnsAroundIt) {
    Show(2);
    Engine().Seek(2);
    for (double degrees : {0.0, 90.0, 30.0}) {
        Engine().SetRotation(degrees);
        Canvas.Calls.clear();
        Paint();
        const std::vector<TMarker> markers = Markers();
        ASSERT_EQ(markers.size(), 2u);
        // Copies land within an eighth of a pixel.
        const QPointF centre = markers.back().Centre;
        EXPECT_NEAR(centre.x(), 500, 0.126) << degrees;
        EXPECT_NEAR(centre.y(), 300, 0.126) << degrees;
        // A step along x in path coordinates turns clockwise on the screen.
        const TMatrix& m = markers.back().View;
        const QPointF step = m.map(QPointF(10, 0)) - m.map(QPointF(0, 0));
        const double r = degrees * M_PI / 180;
        EXPECT_NEAR(step.x(), 10 * std::cos(r), 1e-3);
        EXPECT_NEAR(step.y(), 10 * std::sin(r), 1e-3);
    }
}

TEST_F(PaintTrackTest, FollowOffKeepsTheViewWhereFollowingLeftIt) {
    Show(1);
    Engine().Seek(3);
    Engine().SetFollow(false);
    ASSERT_TRUE(Engine().GetRecentre());
    Paint();
    EXPECT_FALSE(Engine().GetRecentre());
    const double scale = Lap(1).PathScale;
    const RyGeometry::TPoint3D p = Lap(1).PathPositionAt(3);
    EXPECT_DOUBLE_EQ(Engine().GetPanX(), p.x / scale);
    EXPECT_DOUBLE_EQ(Engine().GetPanY(), p.y / scale);
    const QPointF centre = Markers().back().Centre;
    EXPECT_NEAR(centre.x(), 500, 0.126);
    EXPECT_NEAR(centre.y(), 300, 0.126);

    // Time goes on, the view stays: the marker moves away from the centre.
    Engine().Seek(4);
    Canvas.Calls.clear();
    Paint();
    EXPECT_GT(std::hypot(Markers().back().Centre.x() - 500, Markers().back().Centre.y() - 300), 1);
}

TEST_F(PaintTrackTest, FiveComparedLapsDrawGridMarksAndTracesLapFiveFirstThenMarkers) {
    Show(5);
    Engine().Seek(1);
    Paint();
    // The unchanging part goes on a layer: lap 1's grid and marks with their images, then the
    // traces from lap 5 to lap 1 in their colours.
    const std::vector<TCanvasCall> paths = On(1, "DrawPath");
    ASSERT_EQ(paths.size(), 7u);
    EXPECT_EQ(paths[0].Numbers.back(), 0.25);
    EXPECT_EQ(paths[0].State.StrokeThickness, 0.5f);
    EXPECT_EQ(paths[0].State.Stroke.Color, 0xFF000000u);
    EXPECT_EQ(paths[1].Numbers.back(), 1);
    EXPECT_EQ(paths[1].State.StrokeThickness, 4);
    for (int k = 0; k < 5; ++k) {
        const TCanvasCall& trace = paths[2 + k];
        EXPECT_EQ(trace.State.Stroke.Color, Lap(5 - k).Colour) << k;
        EXPECT_EQ(trace.Numbers.back(), 0.5);
        EXPECT_EQ(trace.State.StrokeThickness, 2);
        EXPECT_EQ(trace.Path.elementCount(), Lap(5 - k).Points.Count());
    }
    // Finish line, two sectors, two speed points.
    EXPECT_EQ(On(1, "DrawBitmap").size(), 5u);
    EXPECT_EQ(Lap(1).MarkerBitmaps.Count(), 5);
    EXPECT_EQ(Lap(2).MarkerBitmaps.Count(), 0) << "only lap 1 marks the track";
    EXPECT_EQ(On(1, "DrawBitmap").front().BitmapSize, QSize(27, 27)) << "a 22 px image in a square";

    // On the panel: the layer, then the markers from lap 5 to lap 1, each a copy of a disc in
    // its lap's colour with a 1.5 px outline, placed under the view. The labels turn the matrix:
    // the view is set again for every marker.
    EXPECT_EQ(On(0, "DrawBitmap").size(), 6u) << "the layer and five markers";
    EXPECT_EQ(On(0, "FillEllipse").size(), 0u) << "no disc is drawn on the panel itself";
    const std::vector<TMarker> markers = Markers();
    ASSERT_EQ(markers.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(markers[k].Fill.State.Fill.Color, Lap(5 - k).Colour) << k;
        EXPECT_EQ(markers[k].Fill.Numbers.back(), 0.75);
        EXPECT_FLOAT_EQ(static_cast<float>(markers[k].Fill.Numbers[2] - markers[k].Fill.Numbers[0]), 20);
        EXPECT_EQ(markers[k].Ring.State.StrokeThickness, 1.5f);
        EXPECT_EQ(markers[k].Ring.Numbers.back(), 0.75);
        EXPECT_EQ(markers[k].View, markers[0].View) << k;
        const RyGeometry::TPoint3D p = Lap(5 - k).PathPositionAt(1);
        const QPointF exact = markers[k].View.map(QPointF(p.x, p.y));
        EXPECT_NEAR(markers[k].Centre.x(), exact.x(), 0.126) << k;
        EXPECT_NEAR(markers[k].Centre.y(), exact.y(), 0.126) << k;
    }
    EXPECT_EQ(Canvas.Calls.back().Name, "EndScene");
    EXPECT_EQ(Canvas.SceneDepth(), 0);
}

TEST_F(PaintTrackTest, AFrameThatOnlyMovesMarkersStrokesNoTrace) {
    Show(5);
    Engine().SetRotation(30);
    Paint();
    const qint64 layerKey = On(0, "DrawBitmap").front().BitmapKey;
    const std::vector<double> place = On(0, "DrawBitmap").front().Numbers;
    for (bool follow : {true, false}) {
        Engine().SetFollow(follow);
        Engine().Seek(follow ? 2 : 3);
        Canvas.Calls.clear();
        Paint();
        EXPECT_EQ(Targets(), 0) << "no layer is drawn again";
        EXPECT_EQ(Canvas.Count("DrawPath") + Canvas.Count("DrawLine"), 0);
        const TCanvasCall blit = On(0, "DrawBitmap").front();
        EXPECT_EQ(blit.BitmapKey, layerKey);
        EXPECT_TRUE(blit.State.Matrix.type() <= QTransform::TxTranslate) << "the view only moves";
        EXPECT_EQ(blit.Numbers, place) << "the layer keeps its place in the turned frame";
    }

    // A new zoom draws a new layer and places the marker images anew, turned as before: the
    // scale does not change a lap's direction at its marks.
    const Display::TDisplayBitmap image = Lap(1).MarkerBitmaps.GetRef(1);
    Engine().SetZoom(0.5);
    Canvas.Calls.clear();
    Paint();
    ASSERT_NE(Targets(), 0);
    EXPECT_EQ(On(Targets(), "DrawPath").size(), 7u);
    EXPECT_NE(Lap(1).MarkerBitmaps.GetRef(1).Destination.Left, image.Destination.Left);
    EXPECT_EQ(Lap(1).MarkerBitmaps.GetRef(1).Bitmap.Get(), image.Bitmap.Get());

    // A new colour draws a new layer, with the same paths.
    const TPathData* trace = Lap(3).TracePath.Get();
    ASSERT_NE(Engine().CycleLapColour(Lap(3).GetLapId()), nullptr);
    Canvas.Calls.clear();
    Paint();
    ASSERT_NE(Targets(), 0);
    EXPECT_EQ(On(Targets(), "DrawPath")[4].State.Stroke.Color, Lap(3).Colour);
    EXPECT_EQ(Lap(3).TracePath.Get(), trace);
}

TEST_F(PaintTrackTest, AMarkerImageChangedOnDiskShowsItsNewPictureAtTheNextZoom) {
    Show(2);
    Paint();
    const auto sizes = [this] {
        std::vector<QSize> found;
        for (int i = 1; i <= Lap(1).MarkerBitmaps.Count(); ++i)
            found.push_back(Lap(1).MarkerBitmaps.GetRef(i).Bitmap->size());
        return found;
    };
    std::vector<QSize> expected = sizes();
    ASSERT_EQ(expected.front(), QSize(30, 30)) << "the finish line's start.png, 24 px wide";
    // The user draws a larger finish image; a moment later the zoom changes.
    QImage larger(40, 40, QImage::Format_ARGB32);
    larger.fill(Qt::red);
    const QString start = Circuits.Folder.PathOf(QStringLiteral("start.png"));
    ASSERT_TRUE(larger.save(start, "PNG"));
    QFile stamped(start);
    ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        stamped.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
    stamped.close();
    Engine().SetZoom(0.5);
    Paint();
    expected.front() = QSize(50, 50);
    EXPECT_EQ(sizes(), expected) << "the other images as they were";
}

TEST_F(PaintTrackTest, ALargeMarkerImageIsDrawnWholeNotCutOffAtTheLayersEdge) {
    // An 800 px finish image stands out a thousand pixels from the finish line.
    QImage large(800, 800, QImage::Format_ARGB32);
    large.fill(Qt::red);
    ASSERT_TRUE(large.save(Circuits.Folder.PathOf(QStringLiteral("start.png")), "PNG"));
    Show(2);
    Paint();
    const TRectF image = Lap(1).MarkerBitmaps.GetRef(1).Destination;
    ASSERT_EQ(image.Width(), 1000);
    // The layer, at rotation 0, lies in path coordinates: it holds the whole image.
    const std::vector<double> place = On(0, "DrawBitmap").front().Numbers;
    EXPECT_LE(place[4], image.Left);
    EXPECT_LE(place[5], image.Top);
    EXPECT_GE(place[6], image.Right);
    EXPECT_GE(place[7], image.Bottom);
}

TEST_F(PaintTrackTest, AllLapsModeDrawsAccelerationTracesAndNoMarker) {
    Show(3, true);
    Engine().SetAlign(true);
    Paint();
    EXPECT_EQ(On(1, "DrawLine").size(), 3u * 60) << "one segment per pair of samples, every lap";
    EXPECT_EQ(On(1, "DrawPath").size(), 2u) << "grid and marks only";
    EXPECT_EQ(Canvas.Count("FillEllipse"), 0);
    EXPECT_EQ(Canvas.Count("FillText"), 0);
}

TEST_F(PaintTrackTest, OneLapIsDrawnByAccelerationInThinLinesOnTheFastCanvas) {
    struct Case {
        const char* Canvas;
        float Thickness;
    };
    for (const Case c : {Case{"TCanvasD2D", 1.5f}, Case{"TCanvasGdiPlus", 2.0f}}) {
        const TCanvasClassScope scope(c.Canvas);
        Engine().ClearLaps();
        Show(1);
        Canvas.Calls.clear();
        Paint();
        const std::vector<TCanvasCall> lines = On(Targets(), "DrawLine");
        ASSERT_EQ(lines.size(), 60u) << c.Canvas;
        EXPECT_EQ(lines.front().State.StrokeThickness, c.Thickness) << c.Canvas;
        EXPECT_EQ(lines[4].State.Stroke.Color, Lap(1).AccelColour(5));
        const RyGeometry::TPoint3D from = Lap(1).PathPointSample(5);
        EXPECT_FLOAT_EQ(static_cast<float>(lines[4].Numbers[0]), static_cast<float>(from.x));
        EXPECT_EQ(lines[4].Numbers[4], 1);
    }
}

TEST_F(PaintTrackTest, SamplesCloserThanAPixelAreLeftOutOfTheTraces) {
    // 2,000 samples around a 150 m circle seen 1000 px across 3750 m: 0.13 px apart. One lap is
    // drawn segment by segment in acceleration colours, lap 1 of two as one path.
    struct Case {
        int Laps;
        const char* Call;
    };
    for (const Case c : {Case{2, "DrawPath"}, Case{1, "DrawLine"}}) {
        Engine().ClearLaps();
        const std::vector<int> ids = StoreCircuit("Dense", c.Laps, 2000);
        for (int id : ids)
            ASSERT_NE(Engine().AddLap(id, false), nullptr);
        Canvas.Calls.clear();
        Paint();
        const TDisplayLap& lap = Lap(1);
        // The stroked points of lap 1, drawn last.
        std::vector<QPointF> points;
        const std::vector<TCanvasCall> calls = On(Targets(), c.Call);
        if (c.Laps == 2) {
            const QPainterPath& path = calls.back().Path;
            for (int i = 0; i < path.elementCount(); ++i)
                points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
        } else {
            points.emplace_back(calls.front().Numbers[0], calls.front().Numbers[1]);
            for (const TCanvasCall& line : calls)
                points.emplace_back(line.Numbers[2], line.Numbers[3]);
            EXPECT_EQ(calls.front().State.Stroke.Color, lap.AccelColour(1));
        }
        const int samples = lap.Points.Count();
        ASSERT_GT(points.size(), 100u) << c.Call;
        EXPECT_LT(points.size(), static_cast<std::size_t>(samples) / 4) << c.Call;
        const RyGeometry::TPoint3D first = lap.PathPointSample(1);
        const RyGeometry::TPoint3D last = lap.PathPointSample(samples);
        EXPECT_NEAR(points.front().x(), first.x, 1e-3) << c.Call;
        EXPECT_NEAR(points.front().y(), first.y, 1e-3) << c.Call;
        EXPECT_NEAR(points.back().x(), last.x, 1e-3) << c.Call;
        EXPECT_NEAR(points.back().y(), last.y, 1e-3) << c.Call;
        for (std::size_t k = 1; k + 1 < points.size(); ++k)
            ASSERT_GE(std::hypot(points[k].x() - points[k - 1].x(), points[k].y() - points[k - 1].y()),
                      1 - 1e-4)
                << c.Call << " point " << k;
    }
}

TEST_F(PaintTrackTest, AccelerationColourScale) {
    Show(1);
    struct Case {
        double Accel;
        std::uint32_t Colour;
    };
    for (const Case c :
         {Case{1, 0xFF00FF00}, Case{0, 0xFFFFFF00}, Case{-1, 0xFFFF0000}, Case{0.5, 0xFF7FFF00},
          Case{-0.5, 0xFFFF7F00}, Case{3, 0xFF00FF00}, Case{-7, 0xFFFF0000}}) {
        Lap(1).Accels.Set(2, c.Accel);
        const int index = 2;
        EXPECT_EQ(Lap(1).AccelColour(index), c.Colour) << c.Accel;
        EXPECT_EQ(index, 2);
    }
}

TEST_F(PaintTrackTest, GridSpacingGrowsWithTheLapAndOverhangsByHalfASpacing) {
    Show(1);
    TDisplayLap& lap = Lap(1);
    const RyGeometry::TPoint3D min = lap.Min, max = lap.Max;
    lap.PathScale = 0.2;
    struct Case {
        double Diagonal;
        double Spacing;
    };
    for (const Case c : {Case{5000, 20}, Case{5000.1, 50}, Case{25000, 50}, Case{25000.1, 100}}) {
        lap.Min = {0, 0, 0};
        lap.Max = {c.Diagonal * 0.6, c.Diagonal * 0.8, 0};
        EXPECT_NEAR(lap.GridSpacing(), c.Spacing, 1e-9) << c.Diagonal;
    }
    lap.Min = min;
    lap.Max = max;

    Engine().SetZoom(0.1);
    Paint();
    const double s = lap.GridSpacing();
    const RyGeometry::TPoint3D low = lap.GetScaledMin(), high = lap.GetScaledMax();
    const QPainterPath& grid = lap.GridPath->Path();
    ASSERT_GT(grid.elementCount(), 4);
    EXPECT_FLOAT_EQ(static_cast<float>(grid.elementAt(0).x), static_cast<float>(low.x));
    EXPECT_NEAR(grid.elementAt(0).y, low.y - s / 2, 1e-3);
    EXPECT_NEAR(grid.elementAt(1).y, high.y + s / 2, 1e-3);
    // Vertical lines while x < max + s/2, then as many horizontal ones.
    const int vertical = static_cast<int>(std::ceil((high.x + s / 2 - low.x) / s));
    const int horizontal = static_cast<int>(std::ceil((high.y + s / 2 - low.y) / s));
    EXPECT_NEAR(grid.elementCount(), 2 * (vertical + horizontal), 2);
}

TEST_F(PaintTrackTest, AnEmptySectorPointIsLeftOutAndTheNextIsSearchedOn) {
    Synthetic::TCircuit circuit;
    circuit.LapCount = 1;
    circuit.SamplesPerLap = 200;
    circuit.SectorFractions = {0.2, 0.4, 0.6, 0.8};
    const std::vector<int> ids = Store(circuit, [](Data::TSessionDownload& body) {
        body.Points[3].Latitude = -1;
        body.Points[3].Longitude = -1;
    });
    ASSERT_NE(Engine().AddLap(ids[0], false), nullptr);
    Engine().SetZoom(0.05);
    Paint();
    // Finish, sectors 1, 2 and 4, two speed points.
    EXPECT_EQ(Lap(1).MarkerBitmaps.Count(), 6);
    const QPainterPath& marks = Lap(1).MarksPath->Path();
    std::vector<QPointF> lineEnds;
    for (int i = 0; i < marks.elementCount(); ++i)
        if (marks.elementAt(i).isLineTo())
            lineEnds.push_back({marks.elementAt(i - 1).x, marks.elementAt(i - 1).y});
    ASSERT_EQ(lineEnds.size(), 4u);
    // The fourth line crosses the trace at four fifths of the lap.
    const int sample = 1 + circuit.LeadInSamples + static_cast<int>(0.8 * circuit.SamplesPerLap);
    const RyGeometry::TPoint3D onTrace = Lap(1).PathPointSample(sample);
    const QPointF start = lineEnds[3];
    EXPECT_LT(std::hypot(start.x() - onTrace.x, start.y() - onTrace.y), 16 + 10);
}

TEST_F(PaintTrackTest, MarkerLabelsSitBesideTheTraceAndFollowTheToggles) {
    Show(3);
    Engine().Seek(2);
    Paint();
    std::vector<TCanvasCall> labels = On(0, "FillText");
    ASSERT_EQ(labels.size(), 3u) << "the speed toggle is on from the start";
    for (int k = 0; k < 3; ++k) {
        const int i = 3 - k;
        EXPECT_EQ(labels[k].Text, QString::number(static_cast<int>(Lap(i).SpeedAt(2) + 0.0001)));
        EXPECT_EQ(labels[k].State.Fill.Color, Lap(i).DarkColour);
        EXPECT_EQ(labels[k].State.Font.Size, 12);
        EXPECT_EQ(labels[k].State.Font.Style, TFontStyle::Bold);
        EXPECT_FLOAT_EQ(static_cast<float>(labels[k].Numbers[2] - labels[k].Numbers[0]), 27);
    }
    // The label's offset from its marker, on the panel: odd laps on one side, even on the other.
    auto offset = [&labels](int k) {
        return labels[k].State.Matrix.map(Centre(labels[k])) - labels[k].State.Matrix.map(QPointF(0, 0));
    };
    const QPointF lap3 = offset(0), lap2 = offset(1), lap1 = offset(2);
    EXPECT_GT(QPointF::dotProduct(lap1, lap3), 0);
    EXPECT_LT(QPointF::dotProduct(lap1, lap2), 0);

    // Turned 90 degrees, the labels stay upright.
    Engine().SetRotation(90);
    Canvas.Calls.clear();
    Paint();
    labels = On(0, "FillText");
    ASSERT_EQ(labels.size(), 3u);
    const TMatrix& m = labels[0].State.Matrix;
    EXPECT_NEAR(m.m11(), 1, 1e-6);
    EXPECT_NEAR(m.m12(), 0, 1e-6);

    // With the gap toggle, lap 1 has no label.
    Engine().SetRotation(0);
    Engine().ToggleLiveGap();
    Canvas.Calls.clear();
    Paint();
    labels = On(0, "FillText");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].State.Fill.Color, Lap(3).DarkColour);
}

TEST_F(PaintTrackTest, AStandingLapGetsItsDiscButNoLabel) {
    Show(1);
    // Past the lap's end both neighbouring positions are its last sample.
    Engine().Seek(Lap(1).GetDuration() + 10);
    Paint();
    EXPECT_EQ(Markers().size(), 1u);
    EXPECT_EQ(Canvas.Count("FillText"), 0);
}

TEST_F(PaintTrackTest, AlignmentMarkerIsAYellowDiscWithAnOliveOutlineAndNoLabel) {
    Show(2);
    Engine().Seek(3);
    Engine().SetAlign(true);
    ASSERT_TRUE(Engine().IsAligned());
    Engine().Seek(4);
    Paint();
    const std::vector<TMarker> discs = Markers();
    ASSERT_EQ(discs.size(), 3u);
    EXPECT_EQ(discs[0].Fill.State.Fill.Color, 0xFFFFFF00u);
    EXPECT_EQ(discs[0].Ring.State.Stroke.Color, 0xFF8A8A4Au);
    EXPECT_EQ(discs[0].Ring.State.StrokeThickness, 1.5f);
    EXPECT_EQ(On(0, "FillText").size(), 2u);
    const RyGeometry::TPoint3D p = Lap(1).PathPositionAt(3);
    EXPECT_NEAR(discs[0].Centre.x(), discs[0].View.map(QPointF(p.x, p.y)).x(), 0.126);
    EXPECT_NEAR(discs[0].Centre.y(), discs[0].View.map(QPointF(p.x, p.y)).y(), 0.126);
}

TEST_F(PaintTrackTest, AFailureMidwayStillEndsTheSceneAndTheNextFrameDrawsAgain) {
    Show(2);
    for (const char* failing : {"DrawPath", "FillEllipse", "FillText"}) {
        Canvas.Calls.clear();
        Engine().SetZoom(Engine().GetZoom() / 2); // a new layer each time
        Canvas.ThrowOn(failing);
        Paint();
        EXPECT_EQ(Canvas.Calls.back().Name, "EndScene") << failing;
        EXPECT_EQ(Canvas.Calls.back().Target, 0) << failing;
        EXPECT_EQ(Canvas.SceneDepth(), 0) << failing;
    }
    Canvas.ThrowOn("");
    Canvas.Calls.clear();
    Paint();
    EXPECT_EQ(Markers().size(), 2u);
    EXPECT_EQ(On(0, "DrawBitmap").size(), 3u) << "the layer and two markers";
}

TEST_F(PaintTrackTest, ACloseViewHasALayerOfItsSurroundingsDrawnAgainOnlyWhenTheViewLeavesThem) {
    // Two laps round a 900 m circle in 6 s: 942 m/s. At zoom 0.1 (2 px a metre) the track is
    // 3,600 px across, at 0.001 (200 px a metre) 360,000.
    Synthetic::TCircuit circuit;
    circuit.LapCount = 2;
    circuit.SamplesPerLap = 60;
    circuit.Radius = 900;
    for (int id : Store(circuit))
        ASSERT_NE(Engine().AddLap(id, false), nullptr);
    Engine().SetRotation(30);
    struct Case {
        double Zoom;
        double Step;  // seconds of replay that move the view within the layer's margin
        double Leave; // seconds that take it out
    };
    for (const Case c : {Case{0.1, 0.02, 0.5}, Case{0.001, 0.0002, 0.005}}) {
        Engine().SetZoom(c.Zoom);
        double position = 1;
        Engine().Seek(position);
        Canvas.Calls.clear();
        Paint();
        ASSERT_NE(Targets(), 0) << c.Zoom;
        const TCanvasCall blit = On(0, "DrawBitmap").front();
        // Smaller than the track, larger than the panel, and under all of it.
        EXPECT_LE(blit.BitmapSize.width() * blit.BitmapSize.height(), 3 * 1000 * 600) << c.Zoom;
        const QRectF covered = blit.State.Matrix.mapRect(
            QRectF(QPointF(blit.Numbers[4], blit.Numbers[5]), QPointF(blit.Numbers[6], blit.Numbers[7])));
        EXPECT_TRUE(covered.contains(QRectF(0, 0, 1000, 600))) << c.Zoom;
        EXPECT_EQ(On(Targets(), "DrawPath").size(), 4u) << "grid, marks and two traces";

        // A few frames within the margin only move the markers.
        for (int frame = 0; frame < 3; ++frame) {
            position += c.Step;
            Engine().Seek(position);
            Canvas.Calls.clear();
            Paint();
            EXPECT_EQ(Targets(), 0) << c.Zoom << " frame " << frame;
            EXPECT_EQ(Canvas.Count("DrawPath") + Canvas.Count("DrawLine"), 0) << c.Zoom;
            EXPECT_EQ(On(0, "DrawBitmap").front().BitmapKey, blit.BitmapKey) << c.Zoom;
            EXPECT_EQ(Markers().size(), 2u) << c.Zoom;
        }

        // Out of it, the layer is drawn again round the new view.
        Engine().Seek(position + c.Leave);
        Canvas.Calls.clear();
        Paint();
        ASSERT_NE(Targets(), 0) << c.Zoom;
        EXPECT_EQ(On(Targets(), "DrawPath").size(), 4u) << c.Zoom;
        EXPECT_NE(On(0, "DrawBitmap").front().BitmapKey, blit.BitmapKey) << c.Zoom;
    }
}

TEST_F(PaintTrackTest, AOneSampleLapDrawsItsGridAndDiscAndNothingElse) {
    Synthetic::TCircuit circuit;
    circuit.LapCount = 1;
    const std::vector<int> ids = Store(circuit, [](Data::TSessionDownload& body) {
        Data::TLap& lap = body.Laps.Ref(1);
        lap.End = lap.Start;
    });
    ASSERT_NE(Engine().AddLap(ids[0], false), nullptr);
    ASSERT_EQ(Lap(1).Points.Count(), 1);
    Paint();
    EXPECT_EQ(On(1, "DrawLine").size(), 0u);
    ASSERT_EQ(On(1, "DrawPath").size(), 2u);
    EXPECT_EQ(PathToString(On(1, "DrawPath")[0].Path).count('M'), 2) << "one line each way";
    EXPECT_EQ(On(1, "DrawBitmap").size(), 0u) << "a single sample crosses nothing";
    EXPECT_EQ(Markers().size(), 1u);
    EXPECT_EQ(Canvas.Count("FillText"), 0) << "no direction, no label";

    // The other panels and the chart take it too.
    Canvas.Calls.clear();
    Engine().PaintGForce(Canvas, {0, 0, 300, 300});
    Engine().PaintData(Canvas, {0, 0, 500, 41});
    Engine().PaintLiveData(Canvas, {0, 0, 250, 41});
    EXPECT_EQ(On(0, "EndScene").size(), 3u);
    TRecordingChart chart;
    Engine().FillChart(chart);
    EXPECT_EQ(chart.Series(0).Points.size(), 1u);
    EXPECT_TRUE(chart.Series(7).Points.empty());
}

// A stored zoom of 0 drew the map in NaN (nothing shown while a lap played), and ±2,147,483,647
// shrank the circuit to a dot or turned it inside out: a stored view is held to the zoom bar's
// range, and the traces keep the extent of that zoom.
TEST_F(PaintTrackTest, AStoredViewOutsideTheToolPanelStillDrawsTheCircuit) {
    const std::vector<int> ids = StoreCircuit("Circle", 2);
    struct Case {
        const char* Zoom;
        const char* Rotation;
        const char* Orientation;
        double Held; // the zoom the map is drawn with
    };
    for (const Case c : {Case{"0", "9223372036854775807", "-1", 0.02}, Case{"-2147483647", "-400", "4", 0.02},
                         Case{"2147483647", "0", "3", 2}, Case{"nan", "x", "", 0.75}}) {
        RyFile::TParameters& section = Section("Circle");
        section.SetValue("ZOOM", c.Zoom);
        section.SetValue("ROTATION", c.Rotation);
        section.SetValue("ORIENTATION", c.Orientation);
        for (int id : ids)
            ASSERT_NE(Engine().AddLap(id, false), nullptr);
        Engine().Seek(1);
        Canvas.Calls.clear();
        Paint();
        std::vector<TCanvasCall> traces;
        for (const TCanvasCall& path : Canvas.Named("DrawPath"))
            if (path.State.Stroke.Color == Lap(1).Colour)
                traces.push_back(path);
        ASSERT_EQ(traces.size(), 1u) << c.Zoom;
        const QPainterPath& trace = traces[0].Path;
        ASSERT_EQ(trace.elementCount(), Lap(1).Points.Count()) << c.Zoom;
        for (int i = 0; i < trace.elementCount(); ++i)
            ASSERT_TRUE(std::isfinite(trace.elementAt(i).x) && std::isfinite(trace.elementAt(i).y))
                << c.Zoom << " point " << i;
        // A circle of 150 m on a 1000 px panel 5000 m × zoom across.
        const double across = 300 * 1000 / (c.Held * 5000);
        EXPECT_NEAR(trace.boundingRect().width(), across, across * 0.02) << c.Zoom;
        EXPECT_NEAR(trace.boundingRect().height(), across, across * 0.02) << c.Zoom;
        EXPECT_EQ(Markers().size(), 2u) << c.Zoom;
        Engine().ClearLaps();
    }
}

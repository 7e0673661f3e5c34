#include "PainterFixture.h"
#include "StageBuilders.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using Display::TEngine;

namespace {

// Pixels of the trace that a map keeps in view: a stretch a user sees and can take to drag the
// map back, less what measuring in quarter pixels may miss.
constexpr double ShownStretch = 15.5;

// The map as the main window drives it: a track panel of a given size painted on every frame,
// mouse drags handed to the engine move by move, laps ticked and unticked in the session tree.
class EnginePanTest : public PainterFixture {
protected:
    void Paint(const TRectF& panel) {
        Canvas.Calls.clear();
        Canvas.SetMatrix(TMatrix());
        Engine().PaintTrack(Canvas, panel);
    }

    // Whether a stretch of lap 1's trace lies on the panel as last painted.
    bool TraceShows(const TRectF& panel) { return ShownTrace(panel) >= ShownStretch; }

    // Pixels of lap 1's trace on the panel as last painted: the length of it within the panel's
    // edges, measured in quarter pixels.
    double ShownTrace(const TRectF& panel) {
        const Display::TDisplayLap& lap1 = *Engine().GetLaps().GetRef(1);
        const double scale = lap1.PathScale;
        const double r = Engine().GetRotation() * M_PI / 180;
        const auto onPanel = [&](int i) {
            const RyGeometry::TPoint3D& p = lap1.Points.GetRef(i);
            const double x = (p.x - lap1.Centre.x - Engine().GetPanX()) * scale;
            const double y = (p.y - lap1.Centre.y - Engine().GetPanY()) * scale;
            return QPointF(panel.Width() / 2 + x * std::cos(r) - y * std::sin(r),
                           panel.Height() / 2 + x * std::sin(r) + y * std::cos(r));
        };
        const auto inside = [&](const QPointF& q) {
            return q.x() >= 0 && q.x() <= panel.Width() && q.y() >= 0 && q.y() <= panel.Height();
        };
        double shown = 0;
        QPointF from = onPanel(1);
        for (int i = 2; i <= lap1.Points.Count(); ++i) {
            const QPointF to = onPanel(i);
            const bool off = std::max(from.x(), to.x()) < 0 || std::min(from.x(), to.x()) > panel.Width() ||
                             std::max(from.y(), to.y()) < 0 || std::min(from.y(), to.y()) > panel.Height();
            const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
            const int steps = off ? 0 : std::max(1, static_cast<int>(std::ceil(length * 4)));
            for (int k = 0; k < steps; ++k)
                if (inside(from + (to - from) * ((k + 0.5) / steps)))
                    shown += length / steps;
            from = to;
        }
        return shown;
    }

    // A drag far in a direction (-1, 0 or 1 across and down), move by move as the mouse gives
    // them: ten kilometres of the map at least.
    void DragFar(int across, int down, const TRectF& panel) {
        const double metresPerPixel = Engine().GetZoom() * 5000 / panel.Width();
        const int moves = static_cast<int>(std::ceil(10000 / (200 * metresPerPixel)));
        for (int k = 0; k < moves; ++k)
            Engine().Pan(200 * across, 200 * down);
    }

    // A stage of one run on a track of its own, along a course given by the metres east and north
    // of its start at each distance along it, a fix every 10 m; one fix strays 50 m aside at
    // strayAt metres, as a receiver's may for a moment. Gives the run's lap id.
    int StoreStage(const char* track, double length,
                   const std::function<Synthetic::TEastNorth(double)>& course, double strayAt = -1) {
        StageBuilders::TSession stage;
        stage.Session.Track = QString::fromLatin1(track);
        stage.Session.Period = 100;
        stage.Session.Closed = false;
        for (double d = 0; d <= length; d += 10) {
            Synthetic::TEastNorth at = course(d);
            if (d == strayAt)
                at.East += 50;
            Data::TGpsCoordinate c = Synthetic::CodedAt(48.85, 2.35, at.East, at.North);
            c.Speed = 3600;
            stage.Body.Records.Add(c);
        }
        stage.CloseLaps({stage.Body.Records.Count()});
        Data::TSession header = StageBuilders::StoredHeader(stage);
        header.DateTime = header.DateTime + TTimeValue(++StoredStages * 3600 * TTimeValue::OneSecond);
        return StoreDownload(header, stage.Body).at(0);
    }

    struct TShape {
        const char* Name;
        int Lap;
    };
    // Lap 1 on a circuit of 300 m across, a stage 3.1 km long run north swinging 40 m either side
    // and an L-shaped stage, 2 km east then 2 km north, with a stray fix.
    std::vector<TShape> Shapes() {
        return {
            {"circuit", StoreCircuit("Circle", 1)[0]},
            {"stage north", StoreStage("North", 3100, StageBuilders::TStage::CourseAt)},
            {"L-shaped stage",
             StoreStage(
                 "Corner", 4000,
                 [](double d) {
                     return d < 2000 ? Synthetic::TEastNorth{d, 0} : Synthetic::TEastNorth{2000, d - 2000};
                 },
                 3000)}};
    }

    int StoredStages = 0;

    // A track view stored earlier: the map not following, at this zoom and rotation.
    void StoreView(int zoom, int rotation) {
        Section("Circle").SetValue("FOLLOW", "0");
        Section("Circle").SetValue("ZOOM", QString::number(zoom));
        Section("Circle").SetValue("ROTATION", QString::number(rotation));
    }
};

struct TDrag {
    int Dx;
    int Dy;
};

// The eight directions of a drag.
constexpr TDrag FarDirections[] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

} // namespace

// A pan dragged to with the circuit still on the panel came back held within the circuit's box
// at the next tick: the map reopened a few hundred metres from where the user left it, and the
// next drag stored the held pan plus the drag. Wherever the trace shows, the pan is shown again
// as it was left, whatever the zoom, rotation and panel size.
TEST_F(EnginePanTest, ADraggedPanWithTheTraceOnThePanelComesBackAsLeft) {
    const std::vector<int> laps = StoreCircuit("Circle", 1);
    struct Case {
        int Zoom; // stored, hundredths
        int Rotation;
        float Width;
        float Height;
        std::vector<TDrag> Moves; // the mouse moves of one drag, pixels
    };
    const Case cases[] = {
        {116, -37, 943, 600, {{100, 40}}},
        {116, 90, 1400, 700, {{120, 0}, {80, 0}}},
        {75, -37, 943, 600, {{60, -30}, {60, -30}}},
        {75, 0, 600, 400, {{0, 90}}},
        {50, 90, 1400, 900, {{-150, 120}}},
        {30, 0, 943, 600, {{0, -150}}},
        {20, 0, 600, 400, {{30, 0}, {50, 0}, {120, 0}}},
        {20, -37, 1400, 800, {{-200, -30}}},
    };
    for (const Case& c : cases) {
        const TRectF panel{0, 0, c.Width, c.Height};
        StoreView(c.Zoom, c.Rotation);
        ASSERT_NE(Engine().AddLap(laps[0], false), nullptr);
        Paint(panel);
        for (const TDrag& move : c.Moves) {
            Engine().Pan(move.Dx, move.Dy);
            Paint(panel);
        }
        const double leftX = Engine().GetPanX();
        const double leftY = Engine().GetPanY();
        ASSERT_TRUE(TraceShows(panel)) << c.Zoom << ' ' << c.Rotation << ' ' << c.Width;

        // Unticked and ticked again: read before the panel is painted, then painted.
        Engine().RemoveLap(laps[0]);
        ASSERT_NE(Engine().AddLap(laps[0], false), nullptr);
        for (const char* when : {"read", "painted"}) {
            if (QString::fromLatin1(when) == "painted")
                Paint(panel);
            EXPECT_NEAR(Engine().GetPanX(), leftX, 0.01)
                << when << ' ' << c.Zoom << ' ' << c.Rotation << ' ' << c.Width;
            EXPECT_NEAR(Engine().GetPanY(), leftY, 0.01)
                << when << ' ' << c.Zoom << ' ' << c.Rotation << ' ' << c.Width;
        }
        TEngine::DeleteInstance();
        Section("Circle").Delete("TRANSLATE_X");
        Section("Circle").Delete("TRANSLATE_Y");
    }
}

// The drag had no bound at all while the read held what it made: a drag that would take the
// trace off the panel stops with a point of it on the panel, and that pan comes back as left.
TEST_F(EnginePanTest, ADragStopsWithTheTraceOnThePanelAndComesBackAsLeft) {
    const std::vector<int> laps = StoreCircuit("Circle", 1);
    struct Case {
        int Zoom;
        int Rotation;
        TDrag Move;
        // Unturned, to the circuit's centre: the map, closer than the circuit is wide, stops
        // with the circuit at its edge from inside, where the store's truncation toward zero
        // puts the pan a little outside the bound.
        bool Inwards = false;
    };
    const TRectF panel{0, 0, 943, 600};
    for (const Case& c : {Case{20, 0, {3000, 0}}, Case{116, -37, {-5000, 4000}}, Case{75, 90, {0, 100000}},
                          Case{2, 0, {400, 300}}, Case{2, 0, {}, true}, Case{5, 0, {}, true}}) {
        StoreView(c.Zoom, c.Rotation);
        ASSERT_NE(Engine().AddLap(laps[0], false), nullptr);
        Paint(panel);
        TDrag move = c.Move;
        if (c.Inwards) {
            const double towards = std::hypot(Engine().GetPanX(), Engine().GetPanY());
            ASSERT_GT(towards, 0) << c.Zoom;
            const double metresPerPixel = c.Zoom * 0.01 * 5000 / panel.Width();
            move = {static_cast<int>(Engine().GetPanX() / metresPerPixel),
                    static_cast<int>(Engine().GetPanY() / metresPerPixel)};
        }
        Engine().Pan(move.Dx, move.Dy);
        Paint(panel);
        EXPECT_TRUE(TraceShows(panel)) << c.Zoom << ' ' << c.Move.Dx;
        const double leftX = Engine().GetPanX();
        const double leftY = Engine().GetPanY();
        // Stopped at the bound and stored in whole centimetres, it is still within it.
        Engine().RemoveLap(laps[0]);
        ASSERT_NE(Engine().AddLap(laps[0], false), nullptr);
        Paint(panel);
        EXPECT_NEAR(Engine().GetPanX(), leftX, 0.01) << c.Zoom << ' ' << c.Move.Dx;
        EXPECT_NEAR(Engine().GetPanY(), leftY, 0.01) << c.Zoom << ' ' << c.Move.Dx;
        // Dragged back, the map follows the mouse at once.
        const double stoppedX = Engine().GetPanX();
        const double stoppedY = Engine().GetPanY();
        const double length = std::hypot(move.Dx, move.Dy);
        Engine().Pan(-10 * move.Dx / length, -10 * move.Dy / length);
        const double metresPerPixel = c.Zoom * 0.01 * 5000 / panel.Width();
        EXPECT_NEAR(std::hypot(Engine().GetPanX() - stoppedX, Engine().GetPanY() - stoppedY),
                    10 * metresPerPixel, 1e-6)
            << c.Zoom << ' ' << c.Move.Dx;
        TEngine::DeleteInstance();
        Section("Circle").Delete("TRANSLATE_X");
        Section("Circle").Delete("TRANSLATE_Y");
    }
}

// The view is read before the map is painted, and the map's size may have changed since its last
// paint: a pan left on a tall map, far below the circuit's box with the circuit in view, comes
// back as left though the map was last painted wide and low for another track.
TEST_F(EnginePanTest, APanIsHeldOnlyByTheMapItIsShownOnNotTheLastOnePainted) {
    const std::vector<int> circle = StoreCircuit("Circle", 1);
    const std::vector<int> other = StoreCircuit("Other", 1);
    const TRectF tall{0, 0, 600, 1200};
    const TRectF wide{0, 0, 1200, 300};
    StoreView(30, 0);
    ASSERT_NE(Engine().AddLap(circle[0], false), nullptr);
    Paint(tall);
    Engine().Pan(0, -400);
    Paint(tall);
    ASSERT_TRUE(TraceShows(tall));
    const double leftX = Engine().GetPanX();
    const double leftY = Engine().GetPanY();
    ASSERT_GT(std::abs(leftY), 900);

    Engine().RemoveLap(circle[0]);
    ASSERT_NE(Engine().AddLap(other[0], false), nullptr);
    Paint(wide);
    Engine().RemoveLap(other[0]);
    ASSERT_NE(Engine().AddLap(circle[0], false), nullptr);
    Paint(tall);
    EXPECT_NEAR(Engine().GetPanX(), leftX, 0.01);
    EXPECT_NEAR(Engine().GetPanY(), leftY, 0.01);
}

// A drag stopped where the first fix of lap 1's trace met the panel's edge: one to three pixels
// of it stayed on the map (zoom 0.75 at 1280 x 700, the closest zoom at 1600 x 1000, a stage
// turned 90 degrees), and so it was stored and reopened. Dragged far in every direction, over a
// circuit, a long thin stage and an L-shaped one, at the closest, the usual and the farthest
// zoom, turned or not, on panels from 600 to 1800 px, the map stops with a stretch of the trace
// in view, and reopens with as much of it.
TEST_F(EnginePanTest, ADragFarOffStopsWithAStretchOfTheTraceInViewAndReopensSo) {
    // Hundreds of closes, each with its view written: what the disk keeps through a crash is
    // not what is tested here.
    Circuits.Sessions().Database()->Execute(QStringLiteral("PRAGMA synchronous = OFF"));
    const TRectF panels[] = {{0, 0, 600, 450}, {0, 0, 1280, 700}, {0, 0, 1600, 1000}, {0, 0, 1800, 1100}};
    for (const TShape& shape : Shapes()) {
        ASSERT_NE(Engine().AddLap(shape.Lap, false), nullptr) << shape.Name;
        for (const double zoom : {0.02, 0.75, 2.0})
            for (const double rotation : {0.0, 90.0, -37.0})
                for (const TRectF& panel : panels) {
                    Engine().SetFollow(false);
                    Engine().SetZoom(zoom);
                    Engine().SetRotation(rotation);
                    Paint(panel);
                    for (const TDrag& direction : FarDirections) {
                        SCOPED_TRACE(testing::Message()
                                     << shape.Name << ", zoom " << zoom << ", rotation " << rotation << ", "
                                     << panel.Width() << " x " << panel.Height() << ", drag " << direction.Dx
                                     << ' ' << direction.Dy);
                        DragFar(direction.Dx, direction.Dy, panel);
                        Paint(panel);
                        EXPECT_GE(ShownTrace(panel), ShownStretch);
                        const double leftX = Engine().GetPanX();
                        const double leftY = Engine().GetPanY();

                        Engine().RemoveLap(shape.Lap);
                        ASSERT_NE(Engine().AddLap(shape.Lap, false), nullptr);
                        Paint(panel);
                        EXPECT_NEAR(Engine().GetPanX(), leftX, 0.015);
                        EXPECT_NEAR(Engine().GetPanY(), leftY, 0.015);
                        EXPECT_GE(ShownTrace(panel), ShownStretch);
                    }
                }
        Engine().ClearLaps();
    }
}

// The map left at that bound lost its trace when something else moved the map under the panel:
// a closer zoom, a turn, a smaller or narrower panel, the other hemisphere. Each keeps a stretch
// of the trace in view, and the view so left reopens with it.
TEST_F(EnginePanTest, AMapDraggedToTheBoundKeepsItsTraceInViewThroughAZoomATurnAResizeAndAHemisphere) {
    struct Case {
        const char* Name;
        std::function<void(TRectF&)> Change;
    };
    const Case cases[] = {
        {"zoomed in", [](TRectF&) { Engine().SetZoom(0.02); }},
        {"zoomed in a little", [](TRectF&) { Engine().SetZoom(0.5); }},
        {"turned 90 degrees", [](TRectF&) { Engine().SetRotation(90); }},
        {"turned -37 degrees", [](TRectF&) { Engine().SetRotation(-37); }},
        {"a smaller panel",
         [](TRectF& panel) {
             panel = {0, 0, 600, 450};
         }},
        {"a narrow tall panel",
         [](TRectF& panel) {
             panel = {0, 0, 600, 1400};
         }},
        {"the north-west hemisphere", [](TRectF&) { Engine().SetOrientation(1); }},
        {"the south-east hemisphere", [](TRectF&) { Engine().SetOrientation(2); }},
    };
    for (const TShape& shape : Shapes())
        for (const Case& c : cases)
            for (const TDrag& direction : FarDirections) {
                SCOPED_TRACE(testing::Message() << shape.Name << ", " << c.Name << ", drag " << direction.Dx
                                                << ' ' << direction.Dy);
                TRectF panel{0, 0, 1280, 700};
                ASSERT_NE(Engine().AddLap(shape.Lap, false), nullptr);
                Engine().SetFollow(false);
                Engine().SetZoom(0.75);
                Engine().SetRotation(0);
                Engine().SetOrientation(0);
                Paint(panel);
                DragFar(direction.Dx, direction.Dy, panel);
                Paint(panel);
                ASSERT_GE(ShownTrace(panel), ShownStretch);

                c.Change(panel);
                Paint(panel);
                EXPECT_GE(ShownTrace(panel), ShownStretch);

                Engine().RemoveLap(shape.Lap);
                ASSERT_NE(Engine().AddLap(shape.Lap, false), nullptr);
                Paint(panel);
                EXPECT_GE(ShownTrace(panel), ShownStretch);
                Engine().ClearLaps();
            }
}

// A pan read far off and held back to a diagonal stage moves along both axes; dragged across
// only, it went in with its X alone, the far-off Y stayed stored, and the map reopened held
// somewhere else. The pan is stored whole, and reopens as it was left.
TEST_F(EnginePanTest, APanHeldAtTheReadAndDraggedAcrossOnlyReopensAsLeft) {
    const int lap = StoreStage("Diagonal", 2000, [](double d) {
        return Synthetic::TEastNorth{d / std::sqrt(2.0), d / std::sqrt(2.0)};
    });
    const TRectF panel{0, 0, 1280, 700};
    for (const char* y : {"100000000", "-100000000"}) {
        RyFile::TParameters& section = Section("Diagonal");
        section.SetValue("FOLLOW", "0");
        section.SetValue("ZOOM", "2");
        section.SetValue("TRANSLATE_X", QString::fromLatin1(y).startsWith('-') ? "100000000" : "-100000000");
        section.SetValue("TRANSLATE_Y", y);
        ASSERT_NE(Engine().AddLap(lap, false), nullptr);
        Paint(panel);
        ASSERT_TRUE(TraceShows(panel)) << y;
        const double heldY = Engine().GetPanY();
        ASSERT_LT(std::abs(heldY), 1000) << y;
        Engine().Pan(-50, 0);
        Engine().Pan(50, 0);
        Engine().Pan(-50, 0);
        Paint(panel);
        ASSERT_EQ(Engine().GetPanY(), heldY) << y;
        const double leftX = Engine().GetPanX();

        Engine().RemoveLap(lap);
        ASSERT_NE(Engine().AddLap(lap, false), nullptr);
        Paint(panel);
        EXPECT_NEAR(Engine().GetPanX(), leftX, 0.015) << y;
        EXPECT_NEAR(Engine().GetPanY(), heldY, 0.015) << y;
        Engine().ClearLaps();
    }
}

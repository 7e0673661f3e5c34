#include "PainterFixture.h"

#include <cmath>
#include <vector>

using Display::TEngine;

namespace {

// The map as the main window drives it: a track panel of a given size painted on every frame,
// mouse drags handed to the engine move by move, laps ticked and unticked in the session tree.
class EnginePanTest : public PainterFixture {
protected:
    void Paint(const TRectF& panel) {
        Canvas.Calls.clear();
        Canvas.SetMatrix(TMatrix());
        Engine().PaintTrack(Canvas, panel);
    }

    // Whether a point of lap 1's trace lies on the panel as last painted, half a pixel (the
    // trace's stroke) outside its edges included.
    bool TraceShows(const TRectF& panel) {
        const Display::TDisplayLap& lap1 = *Engine().GetLaps().GetRef(1);
        const double scale = lap1.PathScale;
        const double r = Engine().GetRotation() * M_PI / 180;
        for (int i = 1; i <= lap1.Points.Count(); ++i) {
            const RyGeometry::TPoint3D& p = lap1.Points.GetRef(i);
            const double x = (p.x - lap1.Centre.x - Engine().GetPanX()) * scale;
            const double y = (p.y - lap1.Centre.y - Engine().GetPanY()) * scale;
            const double u = panel.Width() / 2 + x * std::cos(r) - y * std::sin(r);
            const double v = panel.Height() / 2 + x * std::sin(r) + y * std::cos(r);
            if (u >= -0.5 && u <= panel.Width() + 0.5 && v >= -0.5 && v <= panel.Height() + 0.5)
                return true;
        }
        return false;
    }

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

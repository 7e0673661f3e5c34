/*
 * Tests the display engine kept by the fixture: the defaults an empty store gives, how a stored
 * refresh rate and unit are read and written back, the lap palette and its dark shades, how
 * compared laps get colours and where the list stops, switching to all laps, the order of
 * notifications, setters, live columns, panning, derived queries and alignment against distance
 * mode. Each test stores laps with StoreCircuit, reaches the engine through Engine(), and records
 * notifications with TNotificationLog, whose Take is also called bare to empty the log between
 * steps. TEngine::DeleteInstance closes the engine and writes its settings, which Stored then
 * reads back as "text:<value>" or "none".
 */
#include "CanvasClassScope.h"
#include "EngineFixture.h"

using Display::TDisplayLap;
using Display::TEngine;
using Strings = std::vector<std::string>;

namespace {

// The palette in the order lap colours are handed out, plus the grey of index 5 and the black of
// all-laps mode, as 0xAARRGGBB.
constexpr std::uint32_t Green = 0xFF00F700, Blue = 0xFF0000FF, Orange = 0xFFFF7A00, Magenta = 0xFFFF00FF,
                        Cyan = 0xFF00FFFF, Grey = 0xFF7F7F7F, Black = 0xFF000000;

// Adds nothing to EngineFixture; it only gives these tests their own name.
class EngineTest : public EngineFixture {};

} // namespace

// The default refresh rate depends on the canvas class; the frame period follows the rate, 50000
// for rate 1 and 25000 for rate 2.
TEST_F(EngineTest, AnEmptyStoreGivesTheDefaults) {
    struct Case {
        const char* Canvas;
        int RefreshRate;
        int FramePeriod;
    };
    for (const Case c : {Case{"TCanvasGdiPlus", 1, 50000}, Case{"TCanvasD2D", 2, 25000}}) {
        // Holds the chosen canvas class for this iteration only, so the engine made next reads its
        // default refresh rate from it.
        const TCanvasClassScope canvas(c.Canvas);
        const TEngine& engine = Engine();
        EXPECT_EQ(engine.GetRefreshRate(), c.RefreshRate) << c.Canvas;
        EXPECT_EQ(engine.GetFramePeriod(), c.FramePeriod) << c.Canvas;
        EXPECT_FALSE(engine.GetUseMph());
        EXPECT_EQ(engine.GetZoom(), 0.75);
        EXPECT_EQ(engine.GetRotation(), 0);
        EXPECT_TRUE(engine.GetFollow());
        EXPECT_TRUE(engine.GetLiveSpeed());
        EXPECT_FALSE(engine.GetLiveGap() || engine.GetLiveDistance());
        EXPECT_EQ(engine.GetOrientation(), 0);
        EXPECT_EQ(engine.GetLaps().Count(), 0);
        // -1 before any Tick; SettersChangeAndTellOnlyOnAChange shows a Tick making it 0.
        EXPECT_EQ(engine.GetLastFrame(), -1);
        // Nothing was changed, so the close writes nothing and the second iteration starts from
        // the same empty store.
        TEngine::DeleteInstance();
        // Left as they were: nothing is written, and the next engine reads the same defaults.
        EXPECT_EQ(Stored("COMMON", "REFRESH_RATE"), "none");
        EXPECT_EQ(Stored("COMMON", "USE_MPH"), "none");
    }
}

// A refresh index the refresh bar has no position for was shown on it where it is not and
// written back unchanged at every close: it reads as automatic, and goes back so. A "USE_MPH"
// of 2 means mph.
TEST_F(EngineTest, StoredRefreshRateIsHeldToTheBarsPositionsOrAutomatic) {
    // Fixed to GDI+ so every out-of-range value falls back to rate 1, that canvas's automatic
    // rate.
    const TCanvasClassScope canvas("TCanvasGdiPlus");
    struct Case {
        const char* Stored;
        int RefreshRate;
        int FramePeriod;
    };
    // Only 0, 1 and 2 are kept as read; 3, 7, negatives, values past 32 or 64 bits and text that
    // is no number all give rate 1, and rate 0 gives the longest period, 100000.
    for (const Case c : {Case{"0", 0, 100000}, Case{"2", 2, 25000}, Case{"-1", 1, 50000}, Case{"3", 1, 50000},
                         Case{"7", 1, 50000}, Case{"-2", 1, 50000}, Case{"4294967296", 1, 50000},
                         Case{"-9223372036854775808", 1, 50000}, Case{"x", 1, 50000}}) {
        Section("COMMON").SetValue("REFRESH_RATE", c.Stored);
        EXPECT_EQ(Engine().GetRefreshRate(), c.RefreshRate) << c.Stored;
        EXPECT_EQ(Engine().GetFramePeriod(), c.FramePeriod) << c.Stored;
        TEngine::DeleteInstance();
        // Unlike other settings, the held rate is written at the close though the user never
        // changed it: "-1" goes back as "text:1".
        EXPECT_EQ(Stored("COMMON", "REFRESH_RATE"), QString("text:%1").arg(c.RefreshRate)) << c.Stored;
    }
    // Read as mph, then written back at the close in the engine's own form, 1.
    Section("COMMON").SetValue("USE_MPH", "2");
    EXPECT_TRUE(Engine().GetUseMph());
    TEngine::DeleteInstance();
    EXPECT_EQ(Stored("COMMON", "USE_MPH"), "text:1");
    // Changed, each is stored in the form the engine holds.
    Engine().SetRefreshRate(0);
    Engine().SetUseMph(false);
    TEngine::DeleteInstance();
    EXPECT_EQ(Stored("COMMON", "REFRESH_RATE"), "text:0");
    EXPECT_EQ(Stored("COMMON", "USE_MPH"), "text:0");
}

// Index 6 and index -6 both give index 0's green, while -1 gives 0, no colour.
TEST_F(EngineTest, PaletteAndDarkColours) {
    struct Case {
        int Index;
        std::uint32_t Colour;
    };
    for (const Case c : {Case{0, Green}, Case{1, Blue}, Case{2, Orange}, Case{3, Magenta}, Case{4, Cyan},
                         Case{5, Grey}, Case{6, Green}, Case{-1, 0}, Case{-6, Green}})
        EXPECT_EQ(TEngine::LapColour(c.Index), c.Colour) << c.Index;
    struct DarkCase {
        std::uint32_t Colour;
        std::uint32_t Dark;
    };
    // Green, cyan and magenta get a darker shade, their bright channels lowered to 0xD7 (green's
    // from 0xF7); every other colour, even one off the palette, is its own dark shade.
    for (const DarkCase c : {DarkCase{Green, 0xFF00D700}, DarkCase{Cyan, 0xFF00D7D7},
                             DarkCase{Magenta, 0xFFD700D7}, DarkCase{Blue, Blue}, DarkCase{Orange, Orange},
                             DarkCase{Grey, Grey}, DarkCase{Black, Black}, DarkCase{0x12345678, 0x12345678}})
        EXPECT_EQ(TEngine::DarkLapColour(c.Colour), c.Dark) << std::hex << c.Colour;
}

// Three laps take the first three colours in order; removing lap 2 frees blue, and the next lap
// added takes it.
TEST_F(EngineTest, ComparedLapsTakeTheFirstFreeColourAndCyclingTakesTheNextFree) {
    const std::vector<int> laps = StoreCircuit("Circle");
    TEngine& engine = Engine();
    for (int k = 0; k < 3; ++k)
        ASSERT_NE(engine.AddLap(laps[k], false), nullptr);
    auto colours = [&] {
        std::vector<std::uint32_t> all;
        for (int n = 1; n <= engine.GetLaps().Count(); ++n)
            all.push_back(engine.GetLaps().GetRef(n)->Colour);
        return all;
    };
    EXPECT_EQ(colours(), (std::vector<std::uint32_t>{Green, Blue, Orange}));

    engine.RemoveLap(laps[1]);
    const TDisplayLap* fourth = engine.AddLap(laps[3], false);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->Colour, Blue);
    EXPECT_EQ(fourth->DarkColour, Blue);

    // Green's next free colours are checked in palette order: blue and orange are held by laps 3
    // and 4, so lap 1 goes to magenta, then to cyan.
    TDisplayLap* first = engine.CycleLapColour(laps[0]);
    // The returned pointer is the list's own entry, here its first position.
    ASSERT_EQ(first, engine.GetLaps().GetRef(1).Get());
    EXPECT_EQ(first->Colour, Magenta);
    EXPECT_EQ(first->DarkColour, 0xFFD700D7);
    engine.CycleLapColour(laps[0]);
    EXPECT_EQ(first->Colour, Cyan);
    EXPECT_EQ(first->DarkColour, 0xFF00D7D7);
    // A lap that is not in the list cannot be cycled and gives null.
    EXPECT_EQ(engine.CycleLapColour(laps[5]), nullptr);
}

// With four laps, a duplicate gives back the entry already listed and tells nothing; once five are
// listed, both a new lap and a duplicate give null.
TEST_F(EngineTest, FiveComparedLapsAtMostAndTheCountComesBeforeTheDuplicateTest) {
    const std::vector<int> laps = StoreCircuit("Circle");
    TEngine& engine = Engine();
    for (int k = 0; k < 4; ++k)
        ASSERT_NE(engine.AddLap(laps[k], false), nullptr);

    TNotificationLog log(engine);
    // The list is 1-based in the order laps were added, so laps[2] sits at position 3.
    EXPECT_EQ(engine.AddLap(laps[2], false), engine.GetLaps().GetRef(3).Get());
    EXPECT_EQ(engine.GetLaps().Count(), 4);
    EXPECT_TRUE(log.Take().empty());

    ASSERT_NE(engine.AddLap(laps[4], false), nullptr);
    log.Take();
    EXPECT_EQ(engine.AddLap(laps[5], false), nullptr);
    EXPECT_EQ(engine.AddLap(laps[2], false), nullptr);
    EXPECT_EQ(engine.GetLaps().Count(), 5);
    EXPECT_TRUE(log.Take().empty());
}

// An unknown id adds nothing and sends no notification.
TEST_F(EngineTest, ALapThatCannotBeLoadedGivesNullAndChangesNothing) {
    StoreCircuit("Circle");
    TEngine& engine = Engine();
    TNotificationLog log(engine);
    // No such lap: it reads as a lap without session.
    EXPECT_EQ(engine.AddLap(9999, false), nullptr);
    EXPECT_EQ(engine.GetLaps().Count(), 0);
    EXPECT_TRUE(log.Take().empty());
}

// Adding with true empties the list of compared laps, stores lap 1's view and loads the new
// track's.
TEST_F(EngineTest, SwitchingModesClearsTheListAndStoresTheView) {
    const std::vector<int> laps = StoreCircuit("Circle");
    TEngine& engine = Engine();
    for (int k = 0; k < 3; ++k)
        engine.AddLap(laps[k], false);
    engine.SetZoom(1.5);

    TNotificationLog log(engine);
    const TDisplayLap* black = engine.AddLap(laps[0], true);
    ASSERT_NE(black, nullptr);
    // The zoom is stored in hundredths: 1.5 goes in as 150.
    EXPECT_EQ(Stored("Circle", "ZOOM"), "text:150");
    EXPECT_TRUE(engine.GetAllLaps());
    EXPECT_EQ(black->Colour, Black);
    EXPECT_EQ(black->DarkColour, Black);
    // The clearing, then the first lap's view, then the new lap.
    EXPECT_EQ(log.Take(), (Strings{"laps", "play", "settings", "laps"}));

    // All laps: no limit and no duplicate test.
    EXPECT_NE(engine.AddLap(laps[0], true), black);
    EXPECT_EQ(engine.GetLaps().Count(), 2);
    // In all-laps mode the fraction is 0 even with laps shown, where one compared lap gives 0.25
    // in DerivedQueries.
    EXPECT_EQ(engine.LiveDataWidthFraction(), 0);

    // A black lap cycles to the lowest free colour.
    EXPECT_EQ(engine.CycleLapColour(laps[0])->Colour, Green);
}

// Which notifications each change of the lap list sends, and in what order.
TEST_F(EngineTest, NotificationOrders) {
    const std::vector<int> laps = StoreCircuit("Circle");
    TEngine& engine = Engine();
    TNotificationLog log(engine);

    engine.AddLap(laps[0], false);
    EXPECT_EQ(log.Take(), (Strings{"play", "settings", "laps"})) << "first lap";
    engine.AddLap(laps[1], false);
    engine.AddLap(laps[2], false);
    log.Take();

    // A position is set first, since SetAlign aligns on the position it finds.
    engine.Seek(3);
    engine.SetAlign(true);
    ASSERT_TRUE(engine.IsAligned());
    log.Take();
    // Removing lap 1 while aligned turns alignment off and loads the next lap's view, hence "play"
    // and "settings" between two list notifications.
    engine.RemoveLap(laps[0]);
    EXPECT_FALSE(engine.IsAligned());
    EXPECT_EQ(log.Take(), (Strings{"laps", "play", "settings", "laps"})) << "lap 1 while aligned";

    engine.RemoveLap(laps[2]);
    EXPECT_EQ(log.Take(), (Strings{"laps"})) << "another lap";

    // Starts the replay, so that removing the last lap is shown stopping it.
    engine.StartStop();
    log.Take();
    engine.RemoveLap(laps[1]);
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_EQ(log.Take(), (Strings{"laps", "play"})) << "the last lap while playing";

    engine.AddLap(laps[0], false);
    engine.AddLap(laps[1], false);
    engine.Seek(2);
    engine.SetAlign(true);
    log.Take();
    engine.ClearLaps();
    // Clearing while aligned tells twice and leaves alignment off.
    EXPECT_EQ(log.Take(), (Strings{"laps", "laps"})) << "clearing while aligned";
    EXPECT_FALSE(engine.IsAligned());
}

// The list is empty from the start, so removing a lap it never held still puts the position at 0,
// silently.
TEST_F(EngineTest, AnEmptiedListPutsThePositionAtZeroEvenForALapNotFound) {
    const std::vector<int> laps = StoreCircuit("Circle");
    TEngine& engine = Engine();
    engine.Seek(4);
    TNotificationLog log(engine);
    engine.RemoveLap(laps[0]);
    EXPECT_EQ(engine.GetPosition(), 0);
    EXPECT_TRUE(log.Take().empty());

    // Clearing while playing leaves the replay running; the next frame ends it.
    engine.AddLap(laps[0], false);
    engine.StartStop();
    engine.ClearLaps();
    EXPECT_TRUE(engine.IsPlaying());
    // The fixture's clock moves on 50 so that the next Tick has a frame to play.
    Time.Advance(50);
    log.Take();
    engine.Tick();
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_EQ(log.Take(), (Strings{"play", "frame"}));
}

// Each setter compares with the value held, so setting the current values sends nothing and leaves
// the last frame painted.
TEST_F(EngineTest, SettersChangeAndTellOnlyOnAChange) {
    const std::vector<int> laps = StoreCircuit("Circle");
    TEngine& engine = Engine();
    engine.AddLap(laps[0], false);
    // Paints one frame, so the last frame is 0 before the setters run.
    engine.Tick();
    TNotificationLog log(engine);

    engine.SetZoom(0.75);
    engine.SetRotation(0);
    engine.SetUseMph(false);
    engine.SetFollow(true);
    engine.SetOrientation(0);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(engine.GetLastFrame(), 0);
    EXPECT_FALSE(engine.GetRecentre());

    engine.SetZoom(2);
    engine.SetRotation(10);
    engine.SetUseMph(true);
    // A new zoom or rotation asks for a frame; a unit change tells the lap list.
    EXPECT_EQ(log.Take(), (Strings{"frame", "frame", "laps"}));

    // Leaving follow mode asks for a recentre and resets the last frame to -1 without a
    // notification; the next Tick then paints a frame.
    engine.SetFollow(false);
    EXPECT_TRUE(engine.GetRecentre());
    EXPECT_EQ(engine.GetLastFrame(), -1);
    engine.Tick();
    EXPECT_EQ(log.Take(), (Strings{"frame"}));

    const RyGeometry::TPoint3D before = engine.GetLaps().GetRef(1)->PointSample(5);
    // A new orientation reprojects the lap's points and resets the last frame, again without a
    // notification.
    engine.SetOrientation(3);
    EXPECT_NE(engine.GetLaps().GetRef(1)->PointSample(5).x, before.x) << "projected again";
    EXPECT_EQ(engine.GetLastFrame(), -1);
    EXPECT_TRUE(log.Take().empty());
}

// The three live columns start with only speed on; turning one on turns the others off, and
// turning it off again leaves none.
TEST_F(EngineTest, LiveColumnsAreExclusive) {
    TEngine& engine = Engine();
    engine.ToggleLiveGap();
    EXPECT_EQ(std::tuple(engine.GetLiveSpeed(), engine.GetLiveGap(), engine.GetLiveDistance()),
              std::tuple(false, true, false));
    engine.ToggleLiveDistance();
    EXPECT_EQ(std::tuple(engine.GetLiveSpeed(), engine.GetLiveGap(), engine.GetLiveDistance()),
              std::tuple(false, false, true));
    engine.ToggleLiveDistance();
    EXPECT_EQ(std::tuple(engine.GetLiveSpeed(), engine.GetLiveGap(), engine.GetLiveDistance()),
              std::tuple(false, false, false));
    engine.ToggleLiveSpeed();
    EXPECT_TRUE(engine.GetLiveSpeed());
    // Any toggle resets the last frame, so the next Tick repaints.
    EXPECT_EQ(engine.GetLastFrame(), -1);
}

// Zoom 1 over a panel 500 pixels wide is 10 metres per pixel: a 10-pixel drag moves the pan by 100
// metres, the other way.
TEST_F(EngineTest, PanMovesTheViewByTheDragInMetres) {
    TEngine& engine = Engine();
    TNotificationLog log(engine);
    engine.SetZoom(1);
    log.Take();

    // Following, or before the track panel was painted, a drag moves nothing.
    engine.SetTrackPanelWidth(500);
    // Follow is still on from the defaults, so this drag is ignored.
    engine.Pan(10, 0);
    engine.SetFollow(false);
    engine.SetTrackPanelWidth(0);
    engine.Pan(10, 0);
    engine.SetTrackPanelWidth(500);
    engine.Pan(0, 0);
    EXPECT_EQ(engine.GetPanX(), 0);
    EXPECT_EQ(engine.GetPanY(), 0);
    EXPECT_TRUE(log.Take().empty());

    engine.Pan(10, 0);
    EXPECT_DOUBLE_EQ(engine.GetPanX(), -100);
    EXPECT_DOUBLE_EQ(engine.GetPanY(), 0);
    EXPECT_EQ(log.Take(), (Strings{"frame"}));

    // At a rotation of 90 the same drag moves the pan along y instead, added to the x already
    // reached.
    engine.SetRotation(90);
    engine.Pan(10, 0);
    // The rotation's rounding leaves x only close to -100, not equal to it.
    EXPECT_NEAR(engine.GetPanX(), -100, 1e-9);
    EXPECT_DOUBLE_EQ(engine.GetPanY(), 100);
}

// With no lap every query gives 0 and there is no g-force data; the second circuit's lap brings
// g-force data, the first's none.
TEST_F(EngineTest, DerivedQueries) {
    const std::vector<int> plain = StoreCircuit("Circle", 2, 60);
    const std::vector<int> gforce = StoreCircuit("Circle", 1, 90, true);
    TEngine& engine = Engine();
    EXPECT_EQ(engine.MaxLapDuration(), 0);
    EXPECT_EQ(engine.MaxLapDistance(), 0);
    EXPECT_FALSE(engine.HasGforceData());
    EXPECT_EQ(engine.LiveDataWidthFraction(), 0);

    engine.AddLap(plain[0], false);
    EXPECT_FALSE(engine.HasGforceData());
    // The circuit has two sector points, closed by the finish line, and two speed points.
    const TDisplayLap& lap1 = *engine.GetLaps().GetRef(1);
    ASSERT_EQ(lap1.SectorCount(), 3);
    ASSERT_EQ(lap1.SpeedPointCount(), 2);
    // One compared lap with three sectors and two speed points gives a fraction of 0.25.
    EXPECT_EQ(engine.LiveDataWidthFraction(), 0.25);
    const double short_ = engine.MaxLapDuration();
    EXPECT_DOUBLE_EQ(short_, lap1.GetDuration());

    engine.AddLap(gforce[0], false);
    EXPECT_TRUE(engine.HasGforceData());
    EXPECT_DOUBLE_EQ(engine.MaxLapDuration(), engine.GetLaps().GetRef(2)->GetDuration());
    EXPECT_GT(engine.MaxLapDuration(), short_);
    EXPECT_DOUBLE_EQ(engine.MaxLapDistance(),
                     std::max(lap1.GetLength(), engine.GetLaps().GetRef(2)->GetLength()));
}

// The longest duration is kept from the last change of the list: aligning and distance mode leave
// it as it was, and only the next AddLap works it out again.
TEST_F(EngineTest, TheLongestDurationSurvivesAlignmentUntilTheListChanges) {
    const std::vector<int> laps = StoreCircuit("Circle", 3, 60);
    TEngine& engine = Engine();
    engine.AddLap(laps[0], false);
    engine.AddLap(laps[1], false);
    const double cached = engine.MaxLapDuration();

    // Aligning moves lap 2's time offset, and with it its duration.
    engine.GetLaps().GetRef(2)->TimeOffset += 1.5;
    engine.Seek(2);
    engine.SetAlign(true);
    ASSERT_TRUE(engine.IsAligned());
    EXPECT_EQ(engine.MaxLapDuration(), cached);
    engine.SetAlign(false);
    engine.SetDistanceMode(true);
    EXPECT_EQ(engine.MaxLapDuration(), cached);

    engine.GetLaps().GetRef(1)->TimeOffset -= 2;
    engine.AddLap(laps[2], false);
    // Recomputed after the list changed, the maximum takes lap 1's offset lowered by hand and
    // exceeds the value cached before.
    EXPECT_GT(engine.MaxLapDuration(), cached);
}

// Alignment needs a second lap, while distance mode goes on with one; switching either on turns
// the other off.
TEST_F(EngineTest, AlignmentAndDistanceModeExcludeEachOther) {
    const std::vector<int> laps = StoreCircuit("Circle", 3, 300);
    TEngine& engine = Engine();
    engine.AddLap(laps[0], false);
    TNotificationLog log(engine);

    // One lap: alignment stays off silently; distance mode goes on (nothing to map) and tells.
    engine.SetAlign(true);
    EXPECT_FALSE(engine.IsAligned());
    EXPECT_TRUE(log.Take().empty());
    engine.SetDistanceMode(true);
    EXPECT_TRUE(engine.IsDistanceMode());
    EXPECT_EQ(log.Take(), (Strings{"laps"}));

    // A lap added in distance mode is mapped before it joins.
    const TDisplayLap* second = engine.AddLap(laps[1], false);
    EXPECT_TRUE(second->DistanceAligned);

    // Aligning from position 2 turns distance mode off and undoes lap 2's distance mapping,
    // telling the list once for each.
    engine.Seek(2);
    log.Take();
    engine.SetAlign(true);
    EXPECT_TRUE(engine.IsAligned());
    EXPECT_FALSE(engine.IsDistanceMode());
    EXPECT_FALSE(second->DistanceAligned);
    EXPECT_EQ(log.Take(), (Strings{"laps", "laps"}));

    // A lap added while aligned is aligned at the same time: the circuit's laps are alike, so
    // lap 1 is put 1.5 s later by hand.
    engine.GetLaps().GetRef(1)->TimeOffset += 1.5;
    const TDisplayLap* third = engine.AddLap(laps[2], false);
    // The new lap is moved onto lap 1's shifted time as it joins.
    EXPECT_NEAR(third->TimeOffset, third->BaseOffset + 1.5, 0.01);

    // Switching on at position 0 moves the laps onto lap 1, 1.5 s on: the switch is on, and
    // switching it off brings every lap back.
    engine.SetAlign(false);
    engine.Seek(0);
    engine.SetAlign(true);
    EXPECT_TRUE(engine.IsAligned());
    EXPECT_NEAR(second->TimeOffset, second->BaseOffset + 1.5, 0.01);
    engine.SetAlign(false);
    EXPECT_FALSE(engine.IsAligned());
    // Switching alignment off puts every offset back exactly on its base offset.
    EXPECT_EQ(second->TimeOffset, second->BaseOffset);
    EXPECT_EQ(third->TimeOffset, third->BaseOffset);
}

#include "EngineFixture.h"
#include "RecordingCanvas.h"
#include "StatementRecorder.h"
#include "file/Db.h"
#include "file/Transaction.h"

using Display::TEngine;
using Strings = std::vector<std::string>;

namespace {

class EngineViewTest : public EngineFixture {
protected:
    // A frame of the track panel, as the main window paints it.
    void PaintTrack() {
        Canvas.Calls.clear();
        Canvas.SetMatrix(TMatrix());
        Engine().PaintTrack(Canvas, {0, 0, 943, 600});
    }

    TRecordingCanvas Canvas;
};

} // namespace

TEST_F(EngineViewTest, ATrackSeenForTheFirstTimeGetsTheDefaultView) {
    const std::vector<int> laps = StoreCircuit("Circle");
    TEngine& engine = Engine();
    engine.SetZoom(3);
    engine.SetFollow(false);
    engine.AddLap(laps[0], false);
    EXPECT_EQ(engine.GetSectionName(), "Circle");
    EXPECT_EQ(engine.GetZoom(), 0.75);
    EXPECT_EQ(engine.GetRotation(), 0);
    EXPECT_EQ(engine.GetOrientation(), 0);
    EXPECT_TRUE(engine.GetFollow());
    EXPECT_EQ(engine.GetPanX(), 0);
    EXPECT_EQ(engine.GetPanY(), 0);

    // Left as it came, the view is not written: read again, it is the same.
    engine.SaveView();
    for (const char* key : {"ZOOM", "ROTATION", "ORIENTATION", "FOLLOW", "TRANSLATE_X", "TRANSLATE_Y"})
        EXPECT_EQ(Stored("Circle", key), "none") << key;
}

TEST_F(EngineViewTest, StoredFormsAreTruncatedAndReadBack) {
    const std::vector<int> laps = StoreCircuit("Circle");
    TEngine& engine = Engine();
    engine.AddLap(laps[0], false);
    engine.SetOrientation(2);
    engine.SetFollow(false);
    // One metre per pixel: zoom 1 over a 5000-pixel panel.
    engine.SetZoom(1);
    engine.SetTrackPanelWidth(5000);
    engine.Pan(3.456, 0);
    ASSERT_NEAR(engine.GetPanX(), -3.456, 1e-9);
    engine.SetZoom(1.5);
    engine.SetRotation(45.9);

    engine.RemoveLap(laps[0]);
    for (const auto& [key, value] : {std::pair{"ZOOM", "text:150"},
                                     {"ROTATION", "text:45"},
                                     {"ORIENTATION", "text:2"},
                                     {"FOLLOW", "text:0"},
                                     {"TRANSLATE_X", "text:-345"}})
        EXPECT_EQ(Stored("Circle", key), value) << key;

    engine.AddLap(laps[0], false);
    EXPECT_EQ(engine.GetZoom(), 1.5);
    EXPECT_EQ(engine.GetRotation(), 45);
    EXPECT_EQ(engine.GetOrientation(), 2);
    EXPECT_FALSE(engine.GetFollow()) << "a 0 written for a new track comes back off";
    EXPECT_DOUBLE_EQ(engine.GetPanX(), -3.45);
}

// A stored view outside the track tool panel's controls was shown through them where they
// cannot be: each value is held to what its control shows. Held at load, it is what the engine
// shows, never a change of the user's: the store keeps what it held.
TEST_F(EngineViewTest, AStoredViewIsHeldToWhatTheToolPanelShowsAndLeftAsStored) {
    const std::vector<int> laps = StoreCircuit("Circle");
    struct Case {
        const char* Key;
        const char* Stored;
        double Loaded;
    };
    const Case cases[] = {
        {"ZOOM", "0", 0.02},
        {"ZOOM", "-2147483647", 0.02},
        {"ZOOM", "-9223372036854775808", 0.02},
        {"ZOOM", "2147483647", 2},
        {"ZOOM", "201", 2},
        {"ZOOM", "2", 0.02},
        {"ZOOM", "nan", 0.75},
        {"ZOOM", "inf", 0.75},
        {"ROTATION", "9223372036854775807", 7},
        {"ROTATION", "-9223372036854775808", -8},
        {"ROTATION", "2147483647", 127},
        {"ROTATION", "540", 180},
        {"ROTATION", "-540", -180},
        {"ROTATION", "-190", 170},
        {"ROTATION", "270", -90},
        {"ROTATION", "180", 180},
        {"ROTATION", "1e3", 0},
        {"ORIENTATION", "-1", 0},
        {"ORIENTATION", "4", 0},
        {"ORIENTATION", "4294967298", 0},
        {"ORIENTATION", "3", 3},
        {"ORIENTATION", "x", 0},
    };
    for (const Case& c : cases) {
        Section("Circle").SetValue(c.Key, c.Stored);
        Engine().AddLap(laps[0], false);
        const QString key = QString::fromLatin1(c.Key);
        const double loaded = key == "ZOOM"       ? Engine().GetZoom()
                              : key == "ROTATION" ? Engine().GetRotation()
                                                  : Engine().GetOrientation();
        EXPECT_EQ(loaded, c.Loaded) << c.Key << ' ' << c.Stored;
        TEngine::DeleteInstance();
        EXPECT_EQ(Stored("Circle", key), QString("text:") + c.Stored) << c.Key << ' ' << c.Stored;
        Section("Circle").Delete(key);
    }
}

TEST_F(EngineViewTest, FollowIsOnOnlyForAStoredOne) {
    const std::vector<int> laps = StoreCircuit("Circle");
    struct Case {
        const char* Stored;
        bool Follow;
    };
    for (const Case c : {Case{"1", true}, Case{"2", false}, Case{"0", false}, Case{"x", true}}) {
        Section("Circle").SetValue("FOLLOW", c.Stored);
        Engine().AddLap(laps[0], false);
        EXPECT_EQ(Engine().GetFollow(), c.Follow) << c.Stored;
        TEngine::DeleteInstance();
    }
}

TEST_F(EngineViewTest, AnUnchangedSaveWritesNothing) {
    const std::vector<int> laps = StoreCircuit("Circle");
    TEngine& engine = Engine();
    engine.AddLap(laps[0], false);
    engine.SaveView();
    TStatementRecorder trace;
    engine.SaveView();
    for (const QString& sql : trace.Take())
        EXPECT_FALSE(sql.contains("INSERT") || sql.contains("UPDATE") || sql.contains("DELETE"))
            << sql.toStdString();

    engine.SetRotation(12);
    engine.SaveView();
    EXPECT_EQ(Stored("Circle", "ROTATION"), "text:12");
}

TEST_F(EngineViewTest, OnlyLap1LeavingStoresAndLoadsAView) {
    const std::vector<int> a = StoreCircuit("Alpha", 2);
    const std::vector<int> b = StoreCircuit("Beta", 2);
    Section("Beta").SetValue("ZOOM", "200");
    TEngine& engine = Engine();
    engine.AddLap(a[0], false);
    engine.AddLap(b[0], false);
    engine.AddLap(a[1], false);
    engine.SetZoom(0.5);

    TNotificationLog log(engine);
    engine.RemoveLap(a[1]);
    EXPECT_EQ(log.Take(), (Strings{"laps"}));
    EXPECT_EQ(Stored("Alpha", "ZOOM"), "none");
    EXPECT_EQ(engine.GetZoom(), 0.5);

    engine.RemoveLap(a[0]);
    EXPECT_EQ(Stored("Alpha", "ZOOM"), "text:50");
    EXPECT_EQ(engine.GetSectionName(), "Beta");
    EXPECT_EQ(engine.GetZoom(), 2);
}

TEST_F(EngineViewTest, WithoutALapNothingIsSavedOrLoaded) {
    TEngine& engine = Engine();
    TNotificationLog log(engine);
    TStatementRecorder trace;
    engine.SaveView();
    engine.LoadView();
    EXPECT_TRUE(trace.Take().isEmpty());
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(EngineViewTest, LoadingAViewStopsTheReplay) {
    const std::vector<int> laps = StoreCircuit("Circle");
    TEngine& engine = Engine();
    engine.AddLap(laps[0], false);
    engine.Seek(2);
    engine.StartStop();
    TNotificationLog log(engine);
    engine.LoadView();
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_EQ(engine.GetPosition(), 0);
    EXPECT_EQ(log.Take(), (Strings{"play", "settings"}));
}

TEST_F(EngineViewTest, TheEngineStoresItsSettingsWhenItGoes) {
    const std::vector<int> laps = StoreCircuit("Circle");
    Engine().AddLap(laps[0], false);
    Engine().SetUseMph(true);
    Engine().SetRefreshRate(0);
    Engine().SetRotation(-12.9);
    TEngine::DeleteInstance();
    EXPECT_EQ(Stored("COMMON", "USE_MPH"), "text:1");
    EXPECT_EQ(Stored("COMMON", "REFRESH_RATE"), "text:0");
    EXPECT_EQ(Stored("Circle", "ROTATION"), "text:-12");

    // Refresh index 0 comes back as 0, not as automatic.
    EXPECT_EQ(Engine().GetRefreshRate(), 0);
}

// The engine's destructor threw out of the shut-down when "data.db" refused a setting, and
// wrote nothing after it: each setting is written whatever became of the others, and those
// refused are given back.
TEST_F(EngineViewTest, SettingsRefusedAtShutDownAreGivenBackAndEveryOtherIsStored) {
    const std::vector<int> laps = StoreCircuit("Circle");
    Engine().AddLap(laps[0], false);
    Engine().SetUseMph(true);
    Engine().SetRefreshRate(0);
    Engine().SetZoom(1.5);
    Engine().SetRotation(30);
    TPeer peer(Circuits.Folder.PathOf("data.db"));
    ASSERT_EQ(peer.Exec("CREATE TRIGGER REFUSED BEFORE INSERT ON TPARAMETERS WHEN NEW.CIDENT IN ('USE_MPH', "
                        "'ZOOM') BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_OK);
    const QStringList unstored = TEngine::DeleteInstance().split(u'\n');
    ASSERT_EQ(unstored.size(), 2) << unstored.join(u'\n').toStdString();
    EXPECT_TRUE(unstored[0].contains("Abort due to contraint violation") && unstored[0].contains("USE_MPH"))
        << unstored[0].toStdString();
    EXPECT_TRUE(unstored[1].contains("ZOOM")) << unstored[1].toStdString();
    EXPECT_EQ(Stored("COMMON", "USE_MPH"), "none");
    EXPECT_EQ(Stored("COMMON", "REFRESH_RATE"), "text:0");
    // The view is stored in one batch: refused with its zoom.
    EXPECT_EQ(Stored("Circle", "ROTATION"), "none");
    EXPECT_TRUE(TEngine::DeleteInstance().isEmpty()); // no engine: nothing to tell
}

// A stored pan far off lap 1's trace (a hand edit, another program) showed an empty map at every
// start: where the trace would not show on the panel at all, the pan is held within the trace's
// bounds. A pan with the trace on the panel (1 km off a circle of 150 m on a panel 3.75 km
// across) is shown as it was stored, and neither is written while the user leaves the map where
// it is.
TEST_F(EngineViewTest, AStoredPanOffTheTraceIsHeldWithinItAndLeftAsStored) {
    const std::vector<int> laps = StoreCircuit("Circle");
    struct Case {
        const char* X;
        const char* Y;
        int HeldX; // -1, 1: at that edge of the trace's bounds; 0: as stored
        int HeldY;
    };
    for (const Case& c : {Case{"9223372036854775807", "9223372036854775807", 1, 1},
                          Case{"-9223372036854775808", "-9223372036854775807", -1, -1},
                          Case{"9223372036854775807", "-1234", 1, 0}, Case{"1000000", "-1000000", 1, -1},
                          Case{"100000", "-100000", 0, 0}, Case{"1234", "-1234", 0, 0}}) {
        Section("Circle").SetValue("FOLLOW", "0");
        Section("Circle").SetValue("TRANSLATE_X", c.X);
        Section("Circle").SetValue("TRANSLATE_Y", c.Y);
        Engine().AddLap(laps[0], false);
        PaintTrack();
        const Display::TDisplayLap& lap1 = *Engine().GetLaps().GetRef(1);
        const double halfWidth = (lap1.Max.x - lap1.Min.x) / 2;
        const double halfHeight = (lap1.Max.y - lap1.Min.y) / 2;
        ASSERT_GT(halfWidth, 100);
        ASSERT_GT(halfHeight, 100);
        const double storedX = QString::fromLatin1(c.X).toDouble() * 0.01;
        const double storedY = QString::fromLatin1(c.Y).toDouble() * 0.01;
        EXPECT_DOUBLE_EQ(Engine().GetPanX(), c.HeldX == 0 ? storedX : c.HeldX * halfWidth) << c.X;
        EXPECT_DOUBLE_EQ(Engine().GetPanY(), c.HeldY == 0 ? storedY : c.HeldY * halfHeight) << c.Y;
        TEngine::DeleteInstance();
        EXPECT_EQ(Stored("Circle", "TRANSLATE_X"), QString("text:") + c.X) << c.X;
        EXPECT_EQ(Stored("Circle", "TRANSLATE_Y"), QString("text:") + c.Y) << c.Y;
    }
}

// The held pan was written back at the next save though the user never moved the map: a shorter
// lap of the same track as lap 1 for a moment (an unfinished in-lap, half a lap) replaced the
// user's pan for good by that lap's bounds. And a value read and saved untouched did not always
// come back: a pan of k cm, read as k x 0.01 m, went back truncated as k - 1 for one value in
// seventy, the zooms 29, 58 and 116 likewise. Left untouched through lap 1's changes, the map's
// paints (which hold a pan that shows none of the trace) and the close, the stored view stays
// byte for byte, for every pan within 10 m and some far off.
TEST_F(EngineViewTest, AStoredViewLeftUntouchedThroughAShorterLap1AndBackStaysByteForByte) {
    Synthetic::TCircuit circuit;
    circuit.SamplesPerLap = 60;
    Data::TSessionDownload body = circuit.Download();
    Data::TLap& inLap = body.Laps.Ref(2);
    inLap.End = inLap.Start + circuit.SamplesPerLap / 2;
    Data::TSession row = circuit.Session();
    const int session = Circuits.Sessions().InsertSession(row, body);
    const std::vector<int> laps = Circuits.LapIds(session);
    const int full = laps[0];
    const int half = laps[1];

    // Two thousand closes, each with its settings written: synced to the disk one by one they
    // would take minutes, and what the disk keeps through a crash is not what is tested here.
    Circuits.Sessions().Database()->Execute(QStringLiteral("PRAGMA synchronous = OFF"));

    std::vector<std::int64_t> pans;
    for (std::int64_t cm = -1000; cm <= 1000; ++cm)
        pans.push_back(cm);
    for (const std::int64_t far : {10000, -10000, 100000, -100000})
        pans.push_back(far);
    for (std::size_t i = 0; i < pans.size(); ++i) {
        const QString x = QString::number(pans[i]);
        const QString y = QString::number(-pans[i]);
        const QString zoom = QString::number(2 + i % 199);
        {
            RyFile::TTransaction transaction(&Section("Circle"));
            transaction.Start();
            Section("Circle").SetValue("FOLLOW", "0");
            Section("Circle").SetValue("ZOOM", zoom);
            Section("Circle").SetValue("TRANSLATE_X", x);
            Section("Circle").SetValue("TRANSLATE_Y", y);
            transaction.Commit();
        }
        const QString stored = StoredRows("Circle");
        TEngine& engine = Engine();
        engine.AddLap(full, false);
        engine.AddLap(half, false);
        engine.RemoveLap(full);
        PaintTrack();
        if (pans[i] == 100000) {
            ASSERT_GT(engine.GetPanY(), -1000) << "held within the in-lap's trace";
        }
        engine.AddLap(full, false);
        engine.RemoveLap(half);
        if (std::abs(pans[i]) <= 10000) {
            EXPECT_DOUBLE_EQ(engine.GetPanY(), pans[i] * -0.01) << y.toStdString();
        }
        // Painted, a pan that shows none of the trace at this zoom is held: still not the user's.
        PaintTrack();
        TEngine::DeleteInstance();
        ASSERT_EQ(StoredRows("Circle"), stored) << (x + ' ' + y + ' ' + zoom).toStdString();
    }
}

// The view is written key by key: a change of the user's goes in, and the values held at load
// (a zoom off the bar, a rotation past a turn, an unknown hemisphere, a pan off the trace) stay
// as stored.
TEST_F(EngineViewTest, OnlyTheValuesTheUserChangedAreWrittenAndHeldOnesStayAsStored) {
    const std::vector<int> laps = StoreCircuit("Circle");
    for (const auto& [key, value] : {std::pair{"ZOOM", "0"},
                                     {"ROTATION", "540"},
                                     {"ORIENTATION", "7"},
                                     {"FOLLOW", "1"},
                                     {"TRANSLATE_X", "100000000"},
                                     {"TRANSLATE_Y", "-29"}})
        Section("Circle").SetValue(key, value);
    TEngine& engine = Engine();
    engine.AddLap(laps[0], false);
    engine.SetFollow(false);
    engine.SetRotation(90);
    engine.SetRotation(180); // back where it was shown
    TEngine::DeleteInstance();
    EXPECT_EQ(StoredRows("Circle"), "text:FOLLOW='0' ORIENTATION='7' ROTATION='540' TRANSLATE_X='100000000' "
                                    "TRANSLATE_Y='-29' ZOOM='0'");
}

// A zoom set on the zoom bar went in truncated a hundredth below for some positions (1.16 as
// 115): each position stores its own hundredths, and reads back at the same position.
TEST_F(EngineViewTest, EachZoomBarPositionIsStoredAsItsOwnHundredths) {
    const std::vector<int> laps = StoreCircuit("Circle");
    TEngine& engine = Engine();
    for (int position = 0; position <= 99; ++position) {
        engine.AddLap(laps[0], false);
        // As the track tool panel sets it.
        engine.SetZoom((50 - position) * 0.02 + 1);
        engine.RemoveLap(laps[0]);
        EXPECT_EQ(Stored("Circle", "ZOOM"), "text:" + QString::number(200 - 2 * position)) << position;
    }
}

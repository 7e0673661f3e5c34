/*
 * Tests how the engine paints its lap data table and its live panel onto a recording canvas. Each
 * test loads laps through the fixture (Store, Show, AddLap), paints, then reads back the recorded
 * calls: their names, their Numbers and the drawing State. Text and TextAt look up a cell by row,
 * column and column width. Canvas.Calls is cleared before each repeat paint, so each check reads
 * only the latest pass.
 */
#include "LocaleScope.h"
#include "PainterFixture.h"

#include <cmath>
#include <limits>

namespace {

// The fill colour every test expects on a cell that holds the best value of its column.
constexpr std::uint32_t BestGreen = 0xFF00F700;

class PaintDataTest : public PainterFixture {
protected:
    // Paints the table into a rectangle at the origin; most callers set only the width, and the
    // column width they pass to Text is the integer part of width divided by the column count.
    void Table(float width, float height = 100) { Engine().PaintData(Canvas, {0, 0, width, height}); }
    // The default width of 250 gives three columns of int(250 / 3) = 83, the width every live test
    // passes to Text.
    void Live(float width = 250, float height = 100) {
        Engine().PaintLiveData(Canvas, {0, 0, width, height});
    }

    // Takes the first number of each DrawLine call, in call order, so a test can compare the
    // grid's x positions as one vector.
    std::vector<double> GridX() const {
        std::vector<double> xs;
        for (const TCanvasCall& c : Canvas.Named("DrawLine"))
            xs.push_back(c.Numbers[0]);
        return xs;
    }
    // Overwrites the lap's Speeds from index 1 through Count, so every replay position reads the
    // same speed.
    void SetSpeeds(int lap, double kmh) {
        Ry::TList<double>& speeds = Lap(lap).Speeds;
        for (int k = 1; k <= speeds.Count(); ++k)
            speeds.Set(k, kmh);
    }
};

// Builds a speed from an integer with three decimal places: Kmh(123400) is 123.4 km/h.
TSpeed Kmh(int thousandths) {
    TSpeed s;
    s.SetValue(thousandths, 3);
    return s;
}

} // namespace

// With no lap loaded, neither panel records a single call.
TEST_F(PaintDataTest, NoLapDrawsNeitherPanel) {
    Table(500);
    Live();
    EXPECT_TRUE(Canvas.Calls.empty());
}

// Seven columns in 500 give int(500 / 7) = 71 each: grid lines at 71 × k + 0.5 for k = 1 to 6, and
// the last one at 499.5, half a pixel inside the right edge.
TEST_F(PaintDataTest, TableLayoutAtWidth500WithSevenColumns) {
    const TLocaleScope locale(QLocale(QLocale::English, QLocale::UnitedStates));
    Synthetic::TCircuit circuit;
    circuit.LapCount = 1;
    circuit.SectorFractions = {0.2, 0.4, 0.6};
    ASSERT_NE(Engine().AddLap(Store(circuit)[0], false), nullptr);
    ASSERT_EQ(Lap(1).SectorCount(), 4);
    ASSERT_EQ(Lap(1).SpeedPointCount(), 2);
    // Only the first speed point is set; the second stays 0 and must draw as an empty cell.
    Lap(1).Lap.Speeds[0] = Kmh(123400);
    Table(500, 41);

    const std::vector<TCanvasCall> band = Canvas.Named("FillRect");
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0].Numbers, (std::vector<double>{0, 0, 500, 22.5, 1}));
    EXPECT_EQ(band[0].State.Fill.Color, 0xFF000000u);
    EXPECT_EQ(GridX(), (std::vector<double>{71.5, 142.5, 213.5, 284.5, 355.5, 426.5, 499.5}));
    for (const TCanvasCall& line : Canvas.Named("DrawLine")) {
        EXPECT_EQ(line.Numbers[1], 0.5);
        EXPECT_EQ(line.Numbers[3], 40.5);
        EXPECT_EQ(line.State.Stroke.Color, 0xFF8E8E8Eu);
        EXPECT_EQ(line.State.StrokeThickness, 1);
    }
    const QStringList headers{"Time", "S1", "S2", "S3", "S4", "Spd1", "Spd2"};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(Text(0, c, 71), headers[c]) << c;
        EXPECT_EQ(TextAt(0, c, 71)->State.Fill.Color, 0xFFFFFFFFu);
        EXPECT_EQ(TextAt(0, c, 71)->State.Font.Style, TFontStyle::Bold);
    }
    // The last header's third number is 497.5, inside the last grid line at 499.5.
    EXPECT_FLOAT_EQ(static_cast<float>(TextAt(0, 6, 71)->Numbers[2]), 497.5f);

    const Data::TLap& lap = Lap(1).GetLap();
    EXPECT_EQ(Text(1, 0, 71), lap.Time.FormatTime("h:m:s.xx"));
    EXPECT_EQ(Text(1, 0, 71), "1:00.00");
    EXPECT_EQ(TextAt(1, 0, 71)->State.Font.Size, 13);
    EXPECT_EQ(Text(1, 1, 71), lap.SectorTimes[0].FormatTime("h:m:s.xx"));
    EXPECT_EQ(TextAt(1, 1, 71)->State.Font.Size, 12);
    EXPECT_EQ(Text(1, 5, 71), "123.4");
    EXPECT_EQ(Text(1, 6, 71), "") << "a speed of 0 is an empty cell";
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(TextAt(1, c, 71)->State.Fill.Color, Lap(1).DarkColour) << "compare mode marks nothing";

    // In mph the same stored speed becomes 123.4 / 1.609344 ≈ 76.68, shown as "76.6": the figure
    // is cut, not rounded.
    Engine().SetUseMph(true);
    Canvas.Calls.clear();
    Table(500, 41);
    EXPECT_EQ(Text(1, 5, 71), "76.6");
}

// Lap 1's zero time is skipped, so laps 2 to 4 tie on time and row 2 wins. Lap 3 alone has the
// lower second sector. Laps 2 and 3 tie on the first speed point at 95, and the upper row takes
// it.
TEST_F(PaintDataTest, AllLapsModeMarksTheBestValuesInGreen) {
    Show(4, true);
    // Equal lap times: the upper row wins, but a zero time never does.
    Lap(1).Lap.Time = TTimeValue(0);
    Lap(3).Lap.SectorTimes[1] = TTimeValue(1000);
    Lap(4).Lap.Speeds[0] = Kmh(90000);
    Lap(2).Lap.Speeds[0] = Kmh(95000);
    Lap(3).Lap.Speeds[0] = Kmh(95000);
    Engine().SetUseMph(true); // the search compares the stored km/h
    const int columns = 1 + Lap(1).SectorCount() + Lap(1).SpeedPointCount();
    ASSERT_EQ(columns, 6);
    // Six columns in 600 give a width of 100.
    const float w = static_cast<float>(static_cast<int>(600 / columns));
    Table(600);
    auto colour = [&](int row, int column) { return TextAt(row, column, w)->State.Fill.Color; };
    const std::uint32_t dark = Lap(1).DarkColour;
    struct Case {
        int Column;
        int BestRow;
    };
    // Time, S1, S2, S3, Spd1, Spd2 (all speeds 0: none best).
    for (const Case c : {Case{0, 2}, Case{1, 1}, Case{2, 3}, Case{3, 1}, Case{4, 2}, Case{5, 0}})
        for (int row = 1; row <= 4; ++row)
            EXPECT_EQ(colour(row, c.Column), row == c.BestRow ? BestGreen : dark)
                << "column " << c.Column << " row " << row;
    // The zero lap time draws as an empty cell.
    EXPECT_EQ(Text(1, 0, w), "");
}

// Before, the lap a session ended in, timed to its first sector point only, had the shortest
// time of the table and was marked its fastest lap.
TEST_F(PaintDataTest, TheUnfinishedLastLapSaysSoAndIsNeverTheFastestLapInAllLapsMode) {
    const TLocaleScope locale(QLocale(QLocale::English, QLocale::UnitedStates));
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "circuit" : "stage");
        Synthetic::TCircuit circuit;
        circuit.LapCount = 3;
        circuit.Closed = closed;
        // The stage's finish: its last sector point, moved down behind the others.
        if (!closed)
            circuit.SectorFractions = {1.0 / 3, 2.0 / 3, 1.0};
        Data::TSession session = circuit.Session();
        // Each pass's session is moved by a different number of hours, so the circuit and stage
        // sessions differ in date-time.
        session.DateTime = session.DateTime + TTimeValue::FromTime(closed ? 1 : 2, 0, 0, 0);
        Data::TSessionDownload body = circuit.Download();
        // Left past its first sector point, which it passed faster than any lap before.
        Data::TLap& last = body.Laps.Ref(3);
        // The last lap ends halfway round. Its first sector time is made the shortest of all, and
        // its lap time is set to that same value, so it has the table's smallest time.
        last.End = last.Start + circuit.SamplesPerLap / 2;
        const TTimeValue first(last.SectorTimes[0].Value() - 100'000);
        for (TTimeValue& sector : last.SectorTimes)
            sector = TTimeValue();
        last.SectorTimes[0] = last.Time = first;
        const int key = Circuits.Sessions().InsertSession(session, body);
        for (int id : Circuits.LapIds(key))
            ASSERT_NE(Engine().AddLap(id, true), nullptr);

        const int columns = 1 + Lap(1).SectorCount() + Lap(1).SpeedPointCount();
        const float w = static_cast<float>(static_cast<int>(600 / columns));
        Canvas.Calls.clear();
        Table(600);
        // The unfinished lap's time cell reads "unfinished", while its first sector shows the
        // shortened time.
        EXPECT_EQ(Text(3, 0, w), "unfinished");
        EXPECT_EQ(Text(3, 1, w), first.FormatTime(QStringLiteral("h:m:s.xx")));
        for (int row = 1; row <= 3; ++row)
            EXPECT_EQ(TextAt(row, 0, w)->State.Fill.Color, row == 1 ? BestGreen : Lap(1).DarkColour)
                << "the time of row " << row;
        EXPECT_EQ(TextAt(3, 1, w)->State.Fill.Color, BestGreen) << "its first sector was timed in full";

        // Compared, it says the same.
        Engine().ClearLaps();
        // Index 2 is the session's third, unfinished lap, added on its own in compare mode.
        ASSERT_NE(Engine().AddLap(Circuits.LapIds(key)[2], false), nullptr);
        Canvas.Calls.clear();
        Table(600);
        EXPECT_EQ(Text(1, 0, w), "unfinished");
        // Clearing the laps again means the next pass starts empty, and Lap(1) then refers to the
        // new session.
        Engine().ClearLaps();
    }
}

// Five fractions make six sectors. With two speed points that is 1 + 6 + 2 = 9 columns of 100 in
// 900.
TEST_F(PaintDataTest, ASixthSectorColumnIsEmptyAndNeverBest) {
    Synthetic::TCircuit circuit;
    circuit.LapCount = 1;
    circuit.SectorFractions = {0.15, 0.3, 0.45, 0.6, 0.75};
    ASSERT_NE(Engine().AddLap(Store(circuit)[0], true), nullptr);
    ASSERT_EQ(Lap(1).SectorCount(), 6);
    const float w = static_cast<float>(static_cast<int>(900 / 9));
    Table(900);
    // A lap's sixth sector column is headed but empty, and never green. The fifth sector, held by
    // the only lap, is the best.
    EXPECT_EQ(Text(0, 6, w), "S6");
    EXPECT_EQ(Text(1, 6, w), "");
    EXPECT_EQ(TextAt(1, 6, w)->State.Fill.Color, Lap(1).DarkColour);
    EXPECT_EQ(TextAt(1, 5, w)->State.Fill.Color, BestGreen);
}

// A height of 239 fits twelve rows. The last text spans 220.5 to 238.5: 23 + 11 × 18 = 221, less
// half a pixel, then 18 more.
TEST_F(PaintDataTest, TwelveRowsFitTheirDataRow) {
    Show(12, true);
    Table(300, 12 * 18 + 23);
    const std::vector<TCanvasCall> texts = Canvas.Named("FillText");
    EXPECT_EQ(texts.back().Numbers[1], 220.5);
    EXPECT_EQ(texts.back().Numbers[3], 238.5);
}

// Three columns of 83 put the grid lines at 83.5 and 166.5. The speed header is drawn in green
// while the live-speed flag is on.
TEST_F(PaintDataTest, LivePanelAtWidth250) {
    Show(2);
    Engine().Seek(2.5);
    Live(250, 59);
    EXPECT_EQ(GridX(), (std::vector<double>{83.5, 166.5}));
    EXPECT_EQ(Canvas.Named("DrawLine").back().Numbers[3], 58.5);
    const QStringList headers{"Spd", "Gap", "Distance"};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(Text(0, c, 83), headers[c]);
        EXPECT_EQ(TextAt(0, c, 83)->State.Fill.Color, c == 0 ? 0xFF00FF00u : 0xFFFFFFFFu);
    }
    EXPECT_FLOAT_EQ(static_cast<float>(TextAt(0, 2, 83)->Numbers[2]), 249.5f);
    // The speed cell is the integer part of the speed plus 0.0001. The distance cell is the
    // integer part of DistanceAt × 1000.
    EXPECT_EQ(Text(1, 0, 83), QString::number(static_cast<int>(Lap(1).SpeedAt(2.5) + 0.0001)));
    EXPECT_EQ(TextAt(1, 0, 83)->State.Font.Size, 16);
    EXPECT_EQ(TextAt(1, 0, 83)->State.Fill.Color, Lap(1).DarkColour);
    EXPECT_EQ(Text(1, 1, 83), Engine().GetPositionText());
    EXPECT_EQ(Text(1, 2, 83), QString::number(static_cast<int>(Lap(1).DistanceAt(2.5) * 1000)));
    EXPECT_EQ(Text(2, 1, 83), Lap(1).GapAt(2.5, Lap(2)).FormatTime("s.xx"));
    EXPECT_EQ(TextAt(2, 1, 83)->State.Fill.Color, Lap(2).DarkColour);

    // All flags off: every header white; all-laps mode: nothing at all.
    Engine().ToggleLiveSpeed();
    Canvas.Calls.clear();
    Live();
    EXPECT_EQ(TextAt(0, 0, 83)->State.Fill.Color, 0xFFFFFFFFu);
    Engine().ClearLaps();
    // In all-laps mode the live panel draws nothing at all.
    Show(2, true);
    Canvas.Calls.clear();
    Live();
    EXPECT_TRUE(Canvas.Calls.empty());
}

TEST_F(PaintDataTest, LiveGapsAndDistancesWithAndWithoutAlignment) {
    Show(2);
    // At replay position 0 the distance gap is 0: an empty cell.
    Live();
    EXPECT_EQ(Text(2, 2, 83), "<none>");

    Engine().Seek(2);
    Engine().SetAlign(true);
    ASSERT_TRUE(Engine().IsAligned());
    Canvas.Calls.clear();
    Live();
    // While aligned, the gap is wrapped in parentheses.
    EXPECT_EQ(Text(2, 1, 83), "(" + Lap(1).GapAt(2, Lap(2)).FormatTime("s.xx") + ")");
    // Past both laps' ends each is shown at its finish, and lap 2's gap stays as it was when it
    // got there.
    const QString atTheFinish = Lap(1).GapAt(Lap(2).GetDuration(), Lap(2)).FormatTime("s.xx");
    Engine().Seek(Lap(1).GetDuration() + 20);
    ASSERT_TRUE(Engine().IsAligned());
    Canvas.Calls.clear();
    Live();
    EXPECT_EQ(Text(2, 1, 83), "(" + atTheFinish + ")");
    EXPECT_NE(atTheFinish, "");
}

// 0.99995 + 0.0001 = 1.00005 shows "1". 0.9998 + 0.0001 = 0.9999 shows "0". 100 km/h shows 62 mph.
// Zero shows as empty in mph but as "0" in km/h.
TEST_F(PaintDataTest, LiveSpeedAddsATenThousandthBeforeTruncatingAndConvertsToMph) {
    Show(1);
    struct Case {
        double Kmh;
        bool Mph;
        const char* Text;
    };
    for (const Case c : {Case{0.99995, false, "1"}, Case{0.9998, false, "0"}, Case{132.9, false, "132"},
                         Case{100, true, "62"}, Case{0, true, ""}, Case{0, false, "0"}}) {
        SetSpeeds(1, c.Kmh);
        Engine().SetUseMph(c.Mph);
        Canvas.Calls.clear();
        Live();
        EXPECT_EQ(Text(1, 0, 83), c.Text) << c.Kmh << (c.Mph ? " mph" : " km/h");
    }
}

// A value too large to fit an int draws as that int's limit, with the matching sign, and NaN draws
// as 0. In mph, the check is only that painting still reaches EndScene.
TEST_F(PaintDataTest, HugeOrNaNStoredValuesDrawLimitsInsteadOfOverflowing) {
    Show(2);
    Engine().Seek(2);
    struct Case {
        double Value;
        const char* Text;
    };
    for (const Case c : {Case{1e30, "2147483647"}, Case{-1e30, "-2147483648"},
                         Case{std::numeric_limits<double>::quiet_NaN(), "0"}}) {
        SetSpeeds(1, c.Value);
        Ry::TList<double>& distances = Lap(1).Distances;
        for (int k = 1; k <= distances.Count(); ++k)
            distances.Set(k, c.Value);
        Engine().SetUseMph(false);
        Canvas.Calls.clear();
        Live();
        EXPECT_EQ(Text(1, 0, 83), c.Text) << c.Value;
        EXPECT_EQ(Text(1, 2, 83), c.Text) << c.Value;
        Engine().SetUseMph(true);
        Canvas.Calls.clear();
        Live();
        EXPECT_EQ(Canvas.Calls.back().Name, "EndScene");
        // The marker's speed label takes the same care.
        Engine().SetUseMph(false);
        Canvas.Calls.clear();
        Canvas.SetMatrix(TMatrix());
        // The track painting with an identity matrix must still draw its two texts, the marker's
        // speed label among them.
        Engine().PaintTrack(Canvas, {0, 0, 1000, 600});
        EXPECT_EQ(Canvas.Count("FillText"), 2) << c.Value;
    }
}

// The canvas throws on the first FillText, so exactly one is recorded. Both panels still record
// EndScene last and leave the scene depth at 0.
TEST_F(PaintDataTest, AFailureMidwayStillEndsTheScene) {
    Show(2);
    for (bool table : {true, false}) {
        Canvas.Calls.clear();
        Canvas.ThrowOn("FillText");
        if (table)
            Table(500);
        else
            Live();
        EXPECT_EQ(Canvas.Count("FillText"), 1) << table;
        EXPECT_EQ(Canvas.Calls.back().Name, "EndScene") << table;
        EXPECT_EQ(Canvas.SceneDepth(), 0);
    }
}

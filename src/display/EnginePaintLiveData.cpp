/*
 * Paints the live-data panel for compare mode: a header band with three columns (speed, gap,
 * distance), then one row per lap read at the current position. Lap 1 is the reference row,
 * showing the position text and its own distance; every other row shows its time and distance gaps
 * to lap 1, in parentheses while the laps are aligned. Nothing is drawn in all-laps mode or with
 * no laps, and a failure partway still ends the scene.
 */
#include "core/Speed.h"
#include "display/Engine.h"
#include "display/PaintNumbers.h"
#include "display/PanelTable.h"

#include <algorithm>

namespace Display {

using namespace PanelTable;

void TEngine::PaintLiveData(TCanvas& canvas, TRectF rect) {
    // A compare-mode view: the whole session's laps have no gaps to show.
    if (AllLaps || Laps.Count() == 0)
        return;
    canvas.BeginScene();
    try {
        const float width = rect.Width();
        const float height = rect.Height();
        HeaderBand(canvas, width);
        // A third of the width, truncated to whole pixels: a 301-pixel panel gives 100, with grid
        // lines at 100.5 and 200.5.
        const float w = static_cast<float>(static_cast<int>(width / 3));
        GridLine(canvas, w + 0.5f, height);
        GridLine(canvas, 2 * w + 0.5f, height);

        canvas.Font.Style = TFontStyle::Bold;
        canvas.Font.Size = 12;
        const bool flags[3] = {LiveSpeed, LiveGap, LiveDistance};
        const char* headers[3] = {"Spd", "Gap", "Distance"};
        for (int c = 0; c < 3; ++c) {
            // A header shows green while its live flag is on, white otherwise.
            canvas.Fill.Color = flags[c] ? 0xFF00FF00 : 0xFFFFFFFF;
            CentredText(canvas, HeaderCell(c, w), UnicodeString::fromLatin1(headers[c]));
        }

        canvas.Font.Size = 16;
        const TDisplayLap& lap1 = *Laps.GetRef(1);
        auto bracketed = [this](const UnicodeString& text) {
            return IsAligned() ? QStringLiteral("(") + text + QStringLiteral(")") : text;
        };
        for (int i = 1; i <= Laps.Count(); ++i) {
            const TDisplayLap& lap = *Laps.GetRef(i);
            // 1/10,000 is added so that a speed a hair under a whole km/h shows that km/h.
            const std::int32_t speed = TruncToInt32(lap.SpeedAt(GetPosition()) + 0.0001);
            canvas.Fill.Color = lap.DarkColour;

            UnicodeString speedText;
            if (UseMph) {
                TSpeed kmh;
                // The whole km/h becomes a TSpeed with three decimals, so 120 km/h is set as
                // 120000. The product is clamped to the int32 range so an extreme speed cannot
                // overflow.
                kmh.SetValue(static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                 std::int64_t{speed} * 1000, MinInt32Value(), MaxInt32Value())),
                             3);
                speedText = kmh.KmhToMph().ToText(0);
            } else {
                speedText = UnicodeString::number(speed);
            }
            CentredText(canvas, RowCell(0, w, i), speedText);

            // The reference row has no gap to itself: its gap cell shows the position and its
            // distance cell the distance times 1000, truncated.
            if (i == 1) {
                CentredText(canvas, RowCell(1, w, i), GetPositionText());
                CentredText(canvas, RowCell(2, w, i),
                            UnicodeString::number(TruncToInt32(lap.DistanceAt(GetPosition()) * 1000)));
                continue;
            }
            // An empty gap keeps its parentheses: the user sees that alignment is on.
            CentredText(canvas, RowCell(1, w, i),
                        bracketed(lap1.GapAt(GetPosition(), lap).FormatTime(QStringLiteral("s.xx"))));
            const UnicodeString metres =
                UnicodeString::number(TruncToInt32(lap1.DistanceGapAt(GetPosition(), lap) * 1000));
            // A zero distance gap leaves the cell blank, unlike the gap column.
            if (metres != QStringLiteral("0"))
                CentredText(canvas, RowCell(2, w, i), bracketed(metres));
        }
    } catch (...) {
        // A failed paint shows what was drawn; the next one tries again.
    }
    canvas.EndScene();
}

} // namespace Display

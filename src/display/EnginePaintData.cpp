#include "data/LapClosing.h"
#include "display/Engine.h"
#include "display/LapTableWidth.h"
#include "display/PanelTable.h"

#include <array>

namespace Display {

using namespace PanelTable;

namespace {

// A lap record holds five sector times and five speeds; a closed circuit with five sector
// points shows a sixth sector column, which stays empty.
constexpr int RecordSectors = 5;
constexpr int RecordSpeeds = 5;

bool IsFinished(const TDisplayLap& lap) {
    return Data::TLapClosing(lap.GetTrackPoints(), lap.GetSession().Closed).IsFinished(lap.GetLap());
}

// The rows that hold each column's best value (1-based; 0: none): the fastest lap and sector
// times, zero never counting, and the highest stored speeds in km/h. Of equal values the upper
// row wins. An unfinished lap is never the fastest lap; the sectors it closed were timed in
// full, and they and its speeds count as any lap's.
struct TBestRows {
    int Lap = 0;
    std::array<int, RecordSectors> Sectors{};
    std::array<int, RecordSpeeds> Speeds{};
};

TBestRows FindBestRows(const TEngine::TLapList& laps, int sectors, int speedPoints) {
    TBestRows best;
    auto fastest = [&laps](auto timeOf) {
        TTimeValue bound = TTimeValue::FromTime(99, 0, 0, 0);
        int row = 0;
        for (int i = 1; i <= laps.Count(); ++i) {
            const TTimeValue t = timeOf(*laps.GetRef(i));
            if (t != TTimeValue(0) && t < bound) {
                bound = t;
                row = i;
            }
        }
        return row;
    };
    best.Lap =
        fastest([](const TDisplayLap& lap) { return IsFinished(lap) ? lap.GetLap().Time : TTimeValue(); });
    for (int j = 0; j < sectors && j < RecordSectors; ++j)
        best.Sectors[j] = fastest([j](const TDisplayLap& lap) { return lap.GetLap().SectorTimes[j]; });
    for (int k = 0; k < speedPoints && k < RecordSpeeds; ++k) {
        TSpeed bound;
        for (int i = 1; i <= laps.Count(); ++i) {
            const TSpeed& speed = laps.GetRef(i)->GetLap().Speeds[k];
            if (speed > bound) {
                bound = speed;
                best.Speeds[k] = i;
            }
        }
    }
    return best;
}

} // namespace

void TEngine::PaintData(TCanvas& canvas, TRectF rect) {
    if (Laps.Count() == 0)
        return;
    const TDisplayLap& lap1 = *Laps.GetRef(1);
    const int sectors = lap1.SectorCount();
    const int speedPoints = lap1.SpeedPointCount();
    const int columns = LapTableColumns();
    TBestRows best;
    if (AllLaps)
        best = FindBestRows(Laps, sectors, speedPoints);

    canvas.BeginScene();
    try {
        const float width = rect.Width();
        const float height = rect.Height();
        const float w = static_cast<float>(static_cast<int>(width / columns));
        HeaderBand(canvas, width);
        for (int c = 1; c < columns; ++c)
            GridLine(canvas, c * w + 0.5f, height);
        GridLine(canvas, width - 0.5f, height);

        canvas.Fill.Color = 0xFFFFFFFF;
        canvas.Font.Style = TFontStyle::Bold;
        canvas.Font.Size = LapTable::HeaderSize;
        CentredText(canvas, HeaderCell(0, w), QStringLiteral("Time"));
        for (int j = 1; j <= sectors; ++j)
            CentredText(canvas, HeaderCell(j, w), QStringLiteral("S") + UnicodeString::number(j));
        for (int k = 1; k <= speedPoints; ++k)
            CentredText(canvas, HeaderCell(sectors + k, w), QStringLiteral("Spd") + UnicodeString::number(k));

        const TAlphaColor bestColour = LapColour(0);
        for (int i = 1; i <= Laps.Count(); ++i) {
            const TDisplayLap& lap = *Laps.GetRef(i);
            const Data::TLap& record = lap.GetLap();
            auto cellColour = [&](int bestRow) {
                if (AllLaps)
                    canvas.Fill.Color = bestRow == i ? bestColour : lap.DarkColour;
            };
            canvas.Fill.Color = lap.DarkColour;
            cellColour(best.Lap);
            // An unfinished lap's time is no lap time: the cell says what the lap is instead, in
            // a plain face a size smaller.
            const bool finished = IsFinished(lap);
            canvas.Font.Size = finished ? LapTable::LapTimeSize : LapTable::CellSize;
            canvas.Font.Style = finished ? TFontStyle::Bold : TFontStyle::Regular;
            CentredText(canvas, RowCell(0, w, i),
                        finished ? record.Time.FormatTime(LapTable::TimePattern())
                                 : LapTable::UnfinishedText());
            canvas.Font.Style = TFontStyle::Bold;
            canvas.Font.Size = LapTable::CellSize;
            for (int j = 1; j <= sectors; ++j) {
                const bool stored = j <= RecordSectors;
                cellColour(stored ? best.Sectors[j - 1] : 0);
                CentredText(canvas, RowCell(j, w, i),
                            stored ? record.SectorTimes[j - 1].FormatTime(LapTable::TimePattern())
                                   : UnicodeString());
            }
            for (int k = 1; k <= speedPoints && k <= RecordSpeeds; ++k) {
                cellColour(best.Speeds[k - 1]);
                const TSpeed& speed = record.Speeds[k - 1];
                CentredText(canvas, RowCell(sectors + k, w, i),
                            UseMph ? speed.KmhToMph().ToText(1) : speed.ToText(1));
            }
        }
    } catch (...) {
        // A failed paint shows what was drawn; the next one tries again.
    }
    canvas.EndScene();
}

} // namespace Display

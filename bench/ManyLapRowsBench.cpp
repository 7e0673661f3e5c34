#include "LapRows.h"
#include "StoredReplay.h"
#include "SyntheticCircuit.h"
#include "data/DbSessions.h"

#include <QPainter>
#include <algorithm>
#include <map>

// A file may hold any count of lap rows for a session (a hand edit, a damaged or crafted file).
// "Display all laps" of 100,000 of them, then the Distance click and a replay frame, each timed
// beside a floor doing the same work with the plain calls. The session has 20,001 samples (33 min
// at 100 ms around a 900 m circle) and its logged lap, then 99,999 rows of two samples one after
// another: each row shown is a lap of its own samples, read, projected, mapped and drawn.
namespace {

constexpr int LapRowCount = 100000;

class TManyLapRows {
public:
    TManyLapRows() : DataDb(Folder.PathOf(QStringLiteral("data.db"))) {
        CopyMarkerImages(Folder);
        Synthetic::TCircuit circuit;
        circuit.LapCount = 1;
        circuit.SamplesPerLap = 20000;
        circuit.Radius = 900;
        circuit.Gforce = true;
        Data::TSession session = circuit.Session();
        Data::TSessionDownload body = circuit.Download();
        Session = Data::TManager::Instance()->GetDbSessions()->InsertSession(session, body);
        Data::TManager::DeleteInstance();
        if (AddLapRows(DataDb, Session, LapRowCount - 1, "1 + n % 20000", "2 + n % 20000") != SQLITE_OK)
            throw std::runtime_error("the lap rows cannot be added");
        OpenAfresh(Store, DataDb);
    }
    ~TManyLapRows() {
        Display::TEngine::DeleteInstance();
        Data::TManager::DeleteInstance();
    }
    TManyLapRows(const TManyLapRows&) = delete;
    TManyLapRows& operator=(const TManyLapRows&) = delete;

    // What the menu entry does: the session's lap rows read, the display cleared and every row
    // added in all-laps mode.
    void DisplayAll() const {
        Ry::TList<Data::TLap> laps;
        Data::TManager::Instance()->GetDbSessions()->LoadLaps(Session, laps);
        Engine().ClearLaps();
        for (int i = 1; i <= laps.Count(); ++i)
            Engine().AddLap(laps.GetRef(i).Id, true);
    }

    // The displayed laps that hold samples of their own, lap 1 apart: each is mapped and drawn.
    static std::vector<const Display::TDisplayLap*> OwnSamples() {
        std::vector<const Display::TDisplayLap*> laps;
        std::map<const Display::TDisplayLapSamples*, bool> seen;
        for (int i = 1; i <= Engine().GetLaps().Count(); ++i) {
            const Display::TDisplayLap& lap = *Engine().GetLaps().GetRef(i);
            if (seen.emplace(&lap.GetSamples(), true).second)
                laps.push_back(&lap);
        }
        return laps;
    }

    TStartupFolder Folder;
    QString DataDb;
    int Session = 0;
    std::optional<TPlainStore> Store;
};

} // namespace

// "Display all laps": the 100,000 rows read, the engine cleared and every row added, on a freshly
// opened store and a new engine each round. The floor reads the same rows with one plain SELECT,
// then the samples of the laps shown, one plain SELECT a lap.
static void DisplayAllLapsOfAHundredThousandRows(benchmark::State& state) {
    TManyLapRows rows;
    int shown = 0;
    std::vector<TLapRow> read;
    MeasureAgainstBaselines(
        state,
        [&] {
            rows.DisplayAll();
            shown = Engine().GetLaps().Count();
        },
        {{"select",
          [&] {
              read = rows.Store->SessionLaps(rows.Session);
              for (int i = 0; i < shown && i < static_cast<int>(read.size()); ++i)
                  benchmark::DoNotOptimize(rows.Store->ReadLap(read[static_cast<std::size_t>(i)]).size());
          }}},
        [&] { OpenAfresh(rows.Store, rows.DataDb); });
    state.counters["rows"] = static_cast<double>(read.size());
    state.counters["laps"] = shown;
}
BENCHMARK(DisplayAllLapsOfAHundredThousandRows)->UseManualTime()->Unit(benchmark::kMillisecond);

// The Distance click after them: every lap shown is given its time map along lap 1. The floor
// finds, at each step of the maps, lap 1's distance and the sample of each other lap that has
// come as far, by std::lower_bound over its distances.
static void DistanceModeOverAHundredThousandRows(benchmark::State& state) {
    TManyLapRows rows;
    rows.DisplayAll();
    const Display::TDisplayLap& lap1 = *Engine().GetLaps().GetRef(1);
    const double longest = Engine().MaxLapDuration();
    const double step = Display::TDisplayLap::DistanceModeStep(longest);
    const double period = lap1.GetSession().Period / 1000.0;
    const std::vector<const Display::TDisplayLap*> laps = TManyLapRows::OwnSamples();
    std::vector<double> found;
    MeasureAgainstBaselines(
        state, [&] { Engine().SetDistanceMode(true); },
        {{"lower_bound",
          [&] {
              found.clear();
              for (std::size_t k = 1; k < laps.size(); ++k) {
                  const Ry::TList<double>& distances = laps[k]->Distances;
                  const double* first = &distances.GetRef(1);
                  const double* last = first + distances.Count();
                  for (double t = 0; t <= longest; t += step) {
                      const int i = std::min(lap1.Distances.Count(), 1 + static_cast<int>(t / period));
                      found.push_back(static_cast<double>(
                          std::lower_bound(first, last, lap1.Distances.GetRef(i)) - first));
                  }
              }
              benchmark::DoNotOptimize(found.data());
          }}},
        [&] { Engine().SetDistanceMode(false); });
    state.counters["laps"] = Engine().GetLaps().Count();
    state.counters["maps"] = static_cast<double>(laps.size() - 1);
}
BENCHMARK(DistanceModeOverAHundredThousandRows)->UseManualTime()->Unit(benchmark::kMillisecond);

// A replay frame after them: the replay 50 ms on, and the panels a frame repaints (the map, the
// g-force panel and the live panel; the lap table stays) painted into images of their usual
// sizes. The floor: a plain QPainter stroking the shown laps' traces, each set of samples once,
// with a 1 px antialiased pen on an image of the map's size.
static void ReplayFrameOverAHundredThousandRows(benchmark::State& state) {
    TManyLapRows rows;
    rows.DisplayAll();
    TFrameImages images;
    images.Paint();
    std::vector<QPolygonF> traces;
    for (const Display::TDisplayLap* lap : TManyLapRows::OwnSamples()) {
        QPolygonF trace;
        for (int k = 1; k <= lap->Points.Count(); ++k) {
            const RyGeometry::TPoint3D p = lap->PathPointSample(k);
            trace << QPointF(500 + p.x, 300 + p.y);
        }
        traces.push_back(trace);
    }
    TBitmap plain = CreateBitmap(1000, 600);
    double position = 0;
    MeasureAgainstBaselines(state,
                            [&] {
                                position += 0.05;
                                Engine().Seek(position);
                                images.PaintFrame();
                            },
                            {PlainTraces("qpainter", traces, plain)});
    state.counters["laps"] = Engine().GetLaps().Count();
}
BENCHMARK(ReplayFrameOverAHundredThousandRows)->UseManualTime()->Unit(benchmark::kMillisecond);

#include "Baseline.h"
#include "SyntheticCircuit.h"
#include "data/DbSessions.h"
#include "display/DisplayLap.h"
#include "display/StoreLapReader.h"
#include "file/DbSqlite.h"

#include <QTemporaryDir>

// Ticking a lap builds it from its loaded records and projects it: a lap of 2,250 samples
// (3 min 45 s at 100 ms). The floor is the session store's read of the same samples from its
// cached sample table, which every displayed lap pays before it is built.
static void DisplayLapBuildAndProject(benchmark::State& state) {
    Synthetic::TCircuit circuit;
    circuit.SamplesPerLap = 2249;
    circuit.LapCount = 1;
    circuit.Radius = 900;

    QTemporaryDir dir;
    RyFile::TDbSqlite db;
    db.Connect(dir.filePath("data.db"), true);
    Data::TDbSessions sessions;
    sessions.Open(&db, RyFile::TDbList::dmWholeTable);
    Data::TSession session = circuit.Session();
    Data::TSessionDownload body = circuit.Download();
    const int stored = sessions.InsertSession(session, body);
    Ry::TList<Data::TLap> laps;
    sessions.LoadLaps(stored, laps);
    Display::TStoreLapReader reader(sessions);
    const Display::TDisplayLapRecords records = Display::LoadDisplayLapRecords(reader, laps.GetRef(1).Id);

    MeasureAgainstBaselines(state,
                            [&] {
                                Display::TDisplayLap lap(records);
                                lap.SetOrientation(0);
                                benchmark::DoNotOptimize(lap.BaseOffset);
                            },
                            {{"store_read", [&] {
                                  Ry::TList<Data::TGpsCoordinate> samples;
                                  sessions.LoadLapRecords(records.Lap, samples);
                                  benchmark::DoNotOptimize(samples.Count());
                                  benchmark::ClobberMemory();
                              }}});
    state.SetItemsProcessed(state.iterations() * records.Coordinates.Count());
}
BENCHMARK(DisplayLapBuildAndProject)->UseManualTime()->Unit(benchmark::kMicrosecond);

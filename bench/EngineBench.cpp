#include "Baseline.h"
#include "StoredCircuit.h"
#include "core/RyString.h"
#include "display/Displayserver.h"
#include "display/Engine.h"
#include "platform/Tick.h"

#include <charconv>

// The main window's timer calls the clock every 10 ms, and between frames the clock must cost
// next to nothing: the floor is the bare monotonic clock read and frame division it makes.
static void EngineTickBetweenFrames(benchmark::State& state) {
    TStoredCircuits circuits;
    Synthetic::TCircuit circuit;
    circuit.LapCount = 1;
    circuit.SamplesPerLap = 36000; // an hour at 100 ms: the replay never reaches the end
    Display::TEngine& engine = *Display::TEngine::Instance();
    engine.AddLap(circuits.LapIds(circuits.Store(circuit))[0], false);
    engine.SetRefreshRate(0);
    engine.StartStop();
    std::int64_t frame = 0;
    MeasureAgainstBaselines(state,
                            [&] {
                                for (int i = 0; i < 1000; ++i)
                                    engine.Tick();
                            },
                            {{"clock_read", [&] {
                                  for (int i = 0; i < 1000; ++i) {
                                      frame += static_cast<std::int64_t>(Platform::GetTickCount64()) * 1000 /
                                               100000;
                                      benchmark::DoNotOptimize(frame);
                                  }
                              }}});
    state.SetItemsProcessed(state.iterations() * 1000);
    Display::TEngine::DeleteInstance();
}
BENCHMARK(EngineTickBetweenFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The GPS answer of a 1,200-sample lap, as sent to the clients: the text, then its UTF-8
// bytes. The floor does the same two steps with the plain calls: the same integers written by
// std::to_chars into one reused text, which QString then encodes.
static void DisplayServerGpsAnswer(benchmark::State& state) {
    TStoredCircuits circuits;
    Synthetic::TCircuit circuit;
    circuit.LapCount = 1;
    circuit.SamplesPerLap = 1199;
    Display::TEngine& engine = *Display::TEngine::Instance();
    const Display::TDisplayLap* lap = engine.AddLap(circuits.LapIds(circuits.Store(circuit))[0], false);
    const Ry::TList<Data::TGpsCoordinate>& samples = lap->GetCoordinates();
    QString text;
    MeasureAgainstBaselines(state,
                            [&] {
                                const AnsiString bytes = RyString::ToAnsiString(
                                    Display::TDisplayServer::Answer(QStringLiteral("?TRACK_GPS")));
                                benchmark::DoNotOptimize(bytes.size());
                            },
                            {{"to_chars", [&] {
                                  text.truncate(0);
                                  text += QLatin1StringView("@TRACK_GPS");
                                  char digits[16];
                                  for (int i = 1; i <= samples.Count(); ++i) {
                                      const Data::TGpsCoordinate& c = samples.GetRef(i);
                                      const std::int32_t values[] = {c.Longitude, c.Latitude, c.Altitude};
                                      for (int k = 0; k < 3; ++k) {
                                          text += QLatin1Char(k == 0 ? '|' : ',');
                                          const char* end =
                                              std::to_chars(digits, digits + sizeof digits, values[k]).ptr;
                                          text += QLatin1StringView(digits, end - digits);
                                      }
                                  }
                                  text += QLatin1Char('\n');
                                  const QByteArray bytes = text.toUtf8();
                                  benchmark::DoNotOptimize(bytes.size());
                              }}});
    state.SetItemsProcessed(state.iterations() * samples.Count());
    Display::TEngine::DeleteInstance();
}
BENCHMARK(DisplayServerGpsAnswer)->UseManualTime()->Unit(benchmark::kMicrosecond);

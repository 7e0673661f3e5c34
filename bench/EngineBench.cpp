#include "Baseline.h"
#include "StoredCircuit.h"
#include "core/RyString.h"
#include "display/Displayserver.h"
#include "display/Engine.h"
#include "platform/Tick.h"

#include <charconv>
#include <string>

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

// The GPS answer of a 1,200-sample lap, as sent to the clients (UTF-8). The floor writes the
// same integers with std::to_chars into one reused buffer, makes the same UTF-16 text of it and
// converts that to UTF-8, as the answer's text is converted.
static void DisplayServerGpsAnswer(benchmark::State& state) {
    TStoredCircuits circuits;
    Synthetic::TCircuit circuit;
    circuit.LapCount = 1;
    circuit.SamplesPerLap = 1199;
    Display::TEngine& engine = *Display::TEngine::Instance();
    const Display::TDisplayLap* lap = engine.AddLap(circuits.LapIds(circuits.Store(circuit))[0], false);
    const Ry::TList<Data::TGpsCoordinate>& samples = lap->GetCoordinates();
    std::string buffer;
    MeasureAgainstBaselines(
        state,
        [&] {
            const AnsiString bytes =
                RyString::ToAnsiString(Display::TDisplayServer::Answer(QStringLiteral("?TRACK_GPS")));
            benchmark::DoNotOptimize(bytes.size());
        },
        {{"to_chars_text", [&] {
              buffer.assign("@TRACK_GPS");
              char digits[16];
              for (int i = 1; i <= samples.Count(); ++i) {
                  const Data::TGpsCoordinate& c = samples.GetRef(i);
                  const std::int32_t values[] = {c.Longitude, c.Latitude, c.Altitude};
                  for (int k = 0; k < 3; ++k) {
                      buffer.push_back(k == 0 ? '|' : ',');
                      buffer.append(digits, std::to_chars(digits, digits + sizeof digits, values[k]).ptr);
                  }
              }
              buffer.push_back('\n');
              const QString text = QString::fromLatin1(buffer.data(), static_cast<qsizetype>(buffer.size()));
              const QByteArray bytes = text.toUtf8();
              benchmark::DoNotOptimize(bytes.size());
          }}});
    state.SetItemsProcessed(state.iterations() * samples.Count());
    Display::TEngine::DeleteInstance();
}
BENCHMARK(DisplayServerGpsAnswer)->UseManualTime()->Unit(benchmark::kMicrosecond);

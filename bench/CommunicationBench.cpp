#include "communication/Communication.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <iterator>

namespace {

using RyCommunication::TByteList;

// A transport whose bytes are all queued already.
class TQueuedTransport : public RyCommunication::TCommunication {
public:
    void Poll() override {}
    void Close() override {}
    bool IsConnected() override { return true; }
    bool Send(const TByteList&) override { return true; }
    bool SendText(const UnicodeString&) override { return true; }
    void Flush() override {}
};

constexpr std::uint8_t Start = 0x02, End = 0x03;

// Frames of the logger's reply size, markers at both ends.
TByteList Frames(int count) {
    TByteList bytes;
    for (int f = 0; f < count; ++f) {
        bytes.push_back(Start);
        for (int i = 0; i < 256; ++i)
            bytes.push_back(static_cast<std::uint8_t>(0x10 + i % 0xE0));
        bytes.push_back(End);
    }
    return bytes;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

// Cutting a long reply into frames must cost what relinking the list costs: the floor finds
// each end marker and splices the frame by hand on a plain list. Ratio: ReadFrame / floor.
static void ReadFrameAgainstPlainSplice(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const TByteList source = Frames(count);
    TQueuedTransport transport;
    double ours = 0, floor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        transport.Received() = source;
        TByteList plain = source, out, plainOut;
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        while (transport.ReadFrame(out, Start, End, 0)) {
        }
        const auto t1 = std::chrono::steady_clock::now();
        while (!plain.empty()) {
            const auto end = std::find(plain.begin(), plain.end(), End);
            plainOut.splice(plainOut.begin(), plain, plain.begin(), std::next(end));
        }
        const auto t2 = std::chrono::steady_clock::now();

        ours += Seconds(t1 - t0);
        floor += Seconds(t2 - t1);
        benchmark::DoNotOptimize(out.size() + plainOut.size());
    }
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ReadFrameAgainstPlainSplice)->Arg(64)->Arg(1024);

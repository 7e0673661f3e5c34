#include "Baseline.h"
#include "communication/Communication.h"

#include <algorithm>
#include <benchmark/benchmark.h>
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

} // namespace

// Cutting a long reply into frames must cost what relinking the list costs. Floor: a plain
// list, each end marker found and the frame spliced by hand. Both refill their list first.
static void ReadFrameFromALongReply(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const TByteList source = Frames(count);
    TQueuedTransport transport;
    MeasureAgainstBaselines(state,
                            [&] {
                                transport.Received() = source;
                                TByteList out;
                                while (transport.ReadFrame(out, Start, End, 0)) {
                                }
                                benchmark::DoNotOptimize(out.size());
                            },
                            {{"splice", [&] {
                                  TByteList plain = source, out;
                                  while (!plain.empty()) {
                                      const auto end = std::find(plain.begin(), plain.end(), End);
                                      out.splice(out.begin(), plain, plain.begin(), std::next(end));
                                  }
                                  benchmark::DoNotOptimize(out.size());
                              }}});
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ReadFrameFromALongReply)->Arg(64)->Arg(1024)->UseManualTime();

#include "Baseline.h"
#include "HeapInUse.h"
#include "communication/Communication.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <iterator>
#include <vector>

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

// The reads of one poll as the serial transport makes them: one of the logger's 257-byte
// blocks, 32 bytes at a time. Gives where the next poll starts.
template <class TAppend>
std::size_t ReadOneBlock(const std::vector<std::uint8_t>& bytes, std::size_t next, TAppend append) {
    const std::size_t end = next + std::min<std::size_t>(257, bytes.size() - next);
    for (std::size_t n; next < end; next += n) {
        n = std::min<std::size_t>(32, end - next);
        append(bytes.data() + next, n);
    }
    return end;
}

// A long reply arriving as the serial transport takes it in.
class TArrivingTransport : public TQueuedTransport {
public:
    explicit TArrivingTransport(std::vector<std::uint8_t> bytes) : Bytes(std::move(bytes)) {}
    void Poll() override {
        Next = ReadOneBlock(Bytes, Next, [this](const std::uint8_t* read, std::size_t n) {
            ReceiveQueue.insert(ReceiveQueue.end(), read, read + n);
        });
    }
    void Rewind() { Next = 0; }
    bool Done() const { return Next == Bytes.size(); }

private:
    const std::vector<std::uint8_t> Bytes;
    std::size_t Next = 0;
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

// Cutting a long reply into frames must cost what moving the bytes by hand costs. Floor: the
// bytes in a plain vector read from an index, each end marker found and the frame copied to
// the front of the output by hand. Both fill their buffer first.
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
                            {{"by_hand", [&] {
                                  const std::vector<std::uint8_t> plain(source.begin(), source.end());
                                  TByteList out;
                                  for (auto from = plain.begin(); from != plain.end();) {
                                      const auto after = std::next(std::find(from, plain.end(), End));
                                      out.insert(out.begin(), from, after);
                                      from = after;
                                  }
                                  benchmark::DoNotOptimize(out.size());
                              }}});
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ReadFrameFromALongReply)->Arg(64)->Arg(1024)->UseManualTime();

// A session body of 420 KB received as the protocol collects a reply, every poll's bytes moved
// to the reply at once, against the floor of appending the same reads to one std::vector.
// The counter heap_bytes_per_byte is the heap the receive queue takes per byte while the whole
// body waits in it.
static void ReceiveASessionBody(benchmark::State& state) {
    std::vector<std::uint8_t> body(420000);
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<std::uint8_t>(i * 7);
    TArrivingTransport transport(body);
    const std::size_t heapBefore = HeapInUse();
    while (!transport.Done())
        transport.Poll();
    const std::size_t heapQueued = HeapInUse();
    transport.ClearReceived();
    MeasureAgainstBaselines(state,
                            [&] {
                                transport.Rewind();
                                TByteList reply;
                                while (reply.size() < body.size() && transport.ReadAll(reply)) {
                                }
                                benchmark::DoNotOptimize(reply.size());
                            },
                            {{"vector_append", [&] {
                                  std::vector<std::uint8_t> reply;
                                  for (std::size_t next = 0; next < body.size();)
                                      next = ReadOneBlock(body, next,
                                                          [&](const std::uint8_t* read, std::size_t n) {
                                                              reply.insert(reply.end(), read, read + n);
                                                          });
                                  benchmark::DoNotOptimize(reply.data());
                              }}});
    state.counters["heap_bytes_per_byte"] =
        static_cast<double>(heapQueued - heapBefore) / static_cast<double>(body.size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(ReceiveASessionBody)->UseManualTime()->Unit(benchmark::kMicrosecond);

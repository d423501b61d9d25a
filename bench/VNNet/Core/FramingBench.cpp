// Frames per second through the receive state machine, for small and 1 KB payloads, next to
// a plain copy of the same bytes into a buffer measured in the same run.
#include "VNNet/Core/ConnectionBase.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchMessages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kFramesPerStream = 256;
constexpr unsigned kChunk = 256; // what a TCP read hands the framing at a time

/// Counts the frames it is handed, as a link would post them on.
class cCountingConnection : public cConnectionBase
{
public:
    bool SendMessage(const cVNNetMessage&) override { return false; }
    bool SendMessage(const UBYTE*, UWORD) override { return false; }
    void VNNetMessageReceived(cVNNetMessage& message) override
    {
        mChecksum += message.GetLength();
        ++mFrames;
    }
    void UtilMessageReceived(UBYTE*, UWORD) override { }
    void CheckDisconnectMessage(UBYTE*, UWORD) override { }

    ULONG mFrames = 0;
    ULONG mChecksum = 0;
};

std::vector<UBYTE> Stream(UWORD payloadLength)
{
    const cVNNetMessage message = vnbench::PatternMessage(payloadLength);
    std::vector<UBYTE> stream;
    for (int f = 0; f < kFramesPerStream; ++f) {
        ULONG length = 0;
        auto frame = nWireFrame::NewNetFrame(message, length);
        stream.insert(stream.end(), frame.get(), frame.get() + length);
    }
    return stream;
}

void BM_ReceiveFrames(benchmark::State& state)
{
    const std::vector<UBYTE> stream = Stream(UWORD(state.range(0)));
    cCountingConnection connection;
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += kChunk)
            connection.MessageReceived(stream.data() + at, unsigned(std::min<size_t>(kChunk, stream.size() - at)));
        benchmark::DoNotOptimize(connection.mChecksum);
    }
    if (connection.mFrames != state.iterations() * kFramesPerStream)
        state.SkipWithError("frames lost");
    state.SetItemsProcessed(state.iterations() * kFramesPerStream);
}
BENCHMARK(BM_ReceiveFrames)->Arg(16)->Arg(1024);

// Baseline: the same bytes, in the same chunks, copied into a buffer.
void BM_CopyStream(benchmark::State& state)
{
    const std::vector<UBYTE> stream = Stream(UWORD(state.range(0)));
    std::vector<UBYTE> buffer(stream.size());
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += kChunk)
            std::memcpy(buffer.data() + at, stream.data() + at, std::min<size_t>(kChunk, stream.size() - at));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerStream);
}
BENCHMARK(BM_CopyStream)->Arg(16)->Arg(1024);

} // namespace

int main(int argc, char** argv)
{
    return vnbench::RunWithRatios(
        argc, argv,
        {{"receive 16-byte frames vs copy", "BM_ReceiveFrames/16", "BM_CopyStream/16", 0.0},
         {"receive 1 KB frames vs copy", "BM_ReceiveFrames/1024", "BM_CopyStream/1024", 0.0}});
}

// A typical parameter message built, appended and read; a pool get/return cycle; and, as
// the baseline, a plain new/delete of the same message.
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMessagePool.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

namespace {

// Appends without clearing first, so the message passed in must be empty or have had its length
// set to 0.
void FillParameterMessage(cVNNetMessage& message)
{
    message.SetConnectionId(0);
    message.SetDestination(12);
    message.SetSource(34);
    message.SetMethod(PARAMETER_BASE + 3);
    message.AppendDataBufferUWORD(0x8600);
}

void BM_MessageBuildAppendRead(benchmark::State& state)
{
    cVNNetMessage message;
    for (auto _ : state) {
        // The same message serves every iteration. The length drops the old payload and the read
        // position goes back to the start; otherwise the next read would begin beyond the value
        // just read.
        message.SetLength(0);
        message.ResetReadPosition();
        FillParameterMessage(message);
        benchmark::DoNotOptimize(message.ReadDataBufferUWORD());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageBuildAppendRead);

void BM_PoolGetReturn(benchmark::State& state)
{
    cVNNetMessagePool pool;
    cVNNetMessage source;
    FillParameterMessage(source);
    for (auto _ : state) {
        cVNNetMessage* queued = pool.GetVNNetMessage(source.GetLength());
        *queued = source;
        // The pool may hand back the message that the previous iteration read from, so it is
        // rewound before reading.
        queued->ResetReadPosition();
        benchmark::DoNotOptimize(queued->ReadDataBufferUWORD());
        // Returned within the iteration, so no more than one message is out of the pool at a time.
        pool.ReturnVNNetMessage(queued);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolGetReturn);

void BM_PlainNewDelete(benchmark::State& state)
{
    cVNNetMessage source;
    FillParameterMessage(source);
    for (auto _ : state) {
        // No rewind is needed here, because the source being copied is never read.
        auto* queued = new cVNNetMessage(source);
        benchmark::DoNotOptimize(queued->ReadDataBufferUWORD());
        delete queued;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainNewDelete);

} // namespace

int main(int argc, char** argv)
{
    return vnbench::RunWithRatios(
        argc, argv,
        {{"pool get/return vs plain new/delete", "BM_PoolGetReturn", "BM_PlainNewDelete", 0.0},
         {"build/append/read vs plain new/delete", "BM_MessageBuildAppendRead", "BM_PlainNewDelete", 0.0}});
}

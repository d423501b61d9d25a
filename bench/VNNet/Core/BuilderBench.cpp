// 10,000 links between local objects made through the system builder (two lookups, cached after
// the first, and the inform-list message per link), against the baseline of the same 10,000
// M_OBJECT_ADD_TO_INFORM_LIST messages posted straight to the source objects. Both are
// dispatched on the benchmark thread, so the difference is the builder's own work.
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One constant sets the sources, the parameters of each source and the sinks, so the link count
// grows with its square: 100 * 100 = 10,000. The result title in main spells that number out.
constexpr int kObjects = 100;
constexpr int kLinks = kObjects * kObjects;

class cBenchObject : public cNetObject
{
public:
    cBenchObject(const std::string& name, UWORD parameters)
        : cNetObject(name.c_str(), parameters, false, false)
    {
    }
    ~cBenchObject() override { Unregister(); }
};

/// 100 sources of 100 parameters and 100 sinks; link k joins source k / 100, parameter k % 100,
/// to sink k % 100.
struct sBenchFramework
{
    // The syscall layer comes up before the first object is built, since both benchmarks and
    // PollAll work through its globals.
    sBenchFramework()
    {
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks, true);
        for (int i = 0; i < kObjects; ++i) {
            sources.push_back(std::make_unique<cBenchObject>("Source " + std::to_string(i), kObjects));
            sinks.push_back(std::make_unique<cBenchObject>("Sink " + std::to_string(i), 1));
        }
    }
    ~sBenchFramework()
    {
        // The vectors are members, so left alone they would be destroyed after this body, when
        // UninitialiseSyscall had already run. Clearing them here lets each object's Unregister
        // run while the layer is still up.
        sources.clear();
        sinks.clear();
        UninitialiseSyscall();
    }
    // Dispatches on the calling thread until a poll returns false, so the caller need not know how
    // many messages are queued.
    static void PollAll()
    {
        while (gRegistryRouter->SyscallPollOne()) { }
    }

    std::vector<std::unique_ptr<cBenchObject>> sources;
    std::vector<std::unique_ptr<cBenchObject>> sinks;
};

void BM_BuilderLocalLinks(benchmark::State& state)
{
    // The commands are built once, before the loop, which keeps the string formatting out of the
    // measured time.
    std::vector<sParameterLinkingCommand> commands(kLinks);
    for (int k = 0; k < kLinks; ++k) {
        // For k = 1234 this gives "Source 12" to "Sink 34", from source parameter PARAMETER_BASE +
        // 34. Each source parameter gets one link, and each sink ends up with 100.
        commands[k].SetSourcePath(("Source " + std::to_string(k / kObjects)).c_str());
        commands[k].SetDestinationPath(("Sink " + std::to_string(k % kObjects)).c_str());
        commands[k].SourceParam = UWORD(PARAMETER_BASE + k % kObjects);
        commands[k].DestParam = PARAMETER_BASE;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a new framework: the check below expects exactly kLinks made, not a
        // total carried over from earlier rounds.
        auto framework = std::make_unique<sBenchFramework>();
        state.ResumeTiming();
        for (const sParameterLinkingCommand& command : commands)
            gSystemBuilder->AddLinkCommandToList(command, false);
        sBenchFramework::PollAll();
        state.PauseTiming();
        if (gSystemBuilder->GetMade() != ULONG(kLinks) || gSystemBuilder->IsBusy())
            state.SkipWithError("links not made");
        // Torn down by hand while the clock is stopped; left to the end of the scope, the
        // destruction would fall after ResumeTiming and be counted.
        framework.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLinks);
}
BENCHMARK(BM_BuilderLocalLinks)->Unit(benchmark::kMillisecond);

void BM_DirectInformListMessages(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto framework = std::make_unique<sBenchFramework>();
        state.ResumeTiming();
        cVNNetMessage message;
        for (int k = 0; k < kLinks; ++k) {
            // The message is reused and appends add to its payload, so without this each link
            // would also carry the fields of those before it.
            message.SetLength(0);
            message.SetConnectionId(0);
            message.SetDestination(framework->sources[k / kObjects]->GetHandle());
            message.SetSource(0xFFFF);
            message.SetMethod(M_OBJECT_ADD_TO_INFORM_LIST);
            message.AppendDataBufferUWORD(0);
            message.AppendDataBufferUWORD(framework->sinks[k % kObjects]->GetHandle());
            // The sink's parameter goes before the source's, the reverse of the order in which the
            // builder's command is filled above.
            message.AppendDataBufferUWORD(PARAMETER_BASE);
            message.AppendDataBufferUWORD(UWORD(PARAMETER_BASE + k % kObjects));
            message.AppendDataBufferUBYTE(0);
            message.AppendDataBufferUBYTE(0);
            gRegistryRouter->PostLocalMessage(message);
        }
        sBenchFramework::PollAll();
        state.PauseTiming();
        framework.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLinks);
}
BENCHMARK(BM_DirectInformListMessages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The ratio is only reported: a floor of 0.0 sets no target.
    return vnbench::RunWithRatios(argc, argv,
                                  {{"10,000 local links: builder vs direct inform-list messages",
                                    "BM_BuilderLocalLinks", "BM_DirectInformListMessages", 0.0}});
}

// Building and tearing down an offline unit, as the editor's offline start does (under the poll
// lock: the size's root, Initialise, and later the root's deletion), for the 64- and the 16-channel
// unit in the same run. The 64-channel unit has four times the channels: its build should take at
// most four times as long, so its rate should be at least a quarter of the 16-channel one's.
#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Root/Orvel/ZRBoxOrvel.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/ZRBoxPemble.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "bench/support/BenchMain.h"
#include "bench/support/UnitBench.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

/// A root that reports itself ready by the power-up rule instead of after the start-up pause,
/// so that the figure is the build and not the pause.
template <typename tRoot>
class cBenchRoot : public tRoot
{
public:
    using tRoot::tRoot;
    void Build(const char* name)
    {
        this->mPowerUpRecallPending = true;
        this->Initialise(name);
    }
};

template <typename tRoot>
void BuildAndTearDown(benchmark::State& state, nVDXUnitType::eVDXUnitType type, const char* name)
{
    cFileLocations::ConfigureForUnitType(type);
    for (auto _ : state) {
        cPollLockGuard lock;
        auto root = std::make_unique<cBenchRoot<tRoot>>(nullptr, false, type);
        root->Build(name);
        root.reset();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Build64(benchmark::State& state)
{
    BuildAndTearDown<cZRBoxOrvel>(state, nVDXUnitType::VDX_L_ORVEL, "Offline VDX-L");
}
BENCHMARK(BM_Build64)->Unit(benchmark::kMillisecond);

void BM_Build16(benchmark::State& state)
{
    BuildAndTearDown<cZRBoxPemble>(state, nVDXUnitType::VDX_T_TAVISH, "Offline VDX-T");
}
BENCHMARK(BM_Build16)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vnbench::cBenchHome home;
    QCoreApplication app(argc, argv);
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks, true);
    const int result =
        vnbench::RunWithRatios(argc, argv,
                               {{"64-channel unit built and torn down vs the 16-channel unit (rate; target: at least)",
                                 "BM_Build64", "BM_Build16", 0.25}});
    UninitialiseSyscall();
    return result;
}

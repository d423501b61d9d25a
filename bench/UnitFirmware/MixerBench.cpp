// A control-group gain change on a 64 x 64 "Mixer" whose every crosspoint is routed and in the
// group: the mixer recomputes every total and applied gain and writes all 4096 coefficients.
// Baseline measured in the same run: the router posting 4096 two-byte parameter changes to an
// object that forwards each to one subscriber, and dispatching them all. The group change should
// take at most half as long (rate ratio at least 2).
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/FDSPDriver.h"
#include "UnitFirmware/Core/FPGAMixer.h"
#include "UnitFirmware/Core/Mixer.h"
#include "UnitFirmware/Core/MixerDriver.h"
#include "AES-Standards/Convert.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "bench/support/BenchMain.h"
#include "bench/support/UnitBench.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kMessages = 4096;

/// A DSP driver that only counts the words it is given, as the offline unit's writes go nowhere.
class cCountingFDSPDriver : public cFDSPDriver
{
public:
    void LoadDSPProgramCode(eFPGAProcessors, const ULONGLONG*) override {}
    void WriteMixerMicroCode() override {}
    void WriteAudioProcessorMicroCode(eFPGAProcessors) override {}
    void SetDSPCommand(eFPGAProcessors, UWORD, const ULONG*, UBYTE count) override { mWords += count; }
    long mWords = 0;
};

void BM_MixerGroupGainChange(benchmark::State& state)
{
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.path() + "/nv", 512 * 1024, true, true);
    cMixerConfiguration configuration(64, 64);
    configuration.SetNumberOfZones(64);
    cCountingFDSPDriver dsp;
    cFPGAMixer engine(&dsp, 64, 64);
    std::unique_ptr<cMixerDriver> driver;
    {
        cPollLockGuard lock;
        driver = std::make_unique<cMixerDriver>(storage, &engine, nullptr, configuration, 64, 64, nullptr);
    }
    cMixer& mixer = *driver->GetMixer();
    for (UBYTE i = 0; i < 64; ++i) {
        mixer.SetInputGain(i, GainToUWORD(0));
        mixer.SetInputGroupAssign(0, i, true);
        for (UBYTE z = 0; z < 64; ++z) {
            mixer.SetMatrixGain(i, z, GainToUWORD(-256));
            mixer.SetMatrixMute(i, z, false);
        }
    }
    // Every crosspoint on, then one change so the first timed one is like every other.
    cVNNetMessage on;
    on.AppendDataBufferUBYTE(1);
    for (UWORD x = 0; x < 4096; ++x) {
        on.SetMethod(UWORD(cMixer::kMatrixOn + x));
        on.SetConnectionId(0);
        on.SetSource(0xFFFF);
        mixer.EntrypointMessage(on);
    }
    bool low = false;
    const long before = dsp.mWords;
    for (auto _ : state) {
        mixer.SetGroupGain(0, GainToUWORD(low ? -1200 : -600));
        low = !low;
    }
    if (dsp.mWords - before < long(state.iterations()) * 4096)
        state.SkipWithError("a group change wrote fewer coefficients than the crosspoints it moved");
    state.SetItemsProcessed(state.iterations());
    cPollLockGuard lock;
    driver.reset();
}
BENCHMARK(BM_MixerGroupGainChange)->Unit(benchmark::kMicrosecond);

void BM_Router4096PostAndDispatch(benchmark::State& state)
{
    vnbench::cRouterBaseline router;
    for (auto _ : state)
        router.PostAndDispatch(kMessages);
    if (router.Delivered() != long(state.iterations()) * kMessages)
        state.SkipWithError("not every message reached the subscriber");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Router4096PostAndDispatch)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    vnbench::cBenchHome home;
    QCoreApplication app(argc, argv);
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks, true);
    const int result = vnbench::RunWithRatios(
        argc, argv,
        {{"64 x 64 group gain change vs 4096 router posts and dispatches (rate; target: at least)",
          "BM_MixerGroupGainChange", "BM_Router4096PostAndDispatch", 2.0}});
    UninitialiseSyscall();
    return result;
}

// A control-group gain change on a 64 x 64 "Mixer" whose every crosspoint is routed and in the
// group: the mixer recomputes every total and applied gain and writes all 4096 coefficients.
// Baseline measured in the same run: the router posting 4096 two-byte parameter changes to an
// object that forwards each to one subscriber, and dispatching them all. The group change should
// take at most half as long (rate ratio at least 2).
// Also one metering round of the priority ducker on the same unit in which every one of the 64
// zones' reductions changes, so that "Mixer" and "Mix Mixer" recompute every zone's column (64
// inputs and 64 zone sends each): it should run at least at the router baseline's rate.
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Hardware/FDSPDriver.h"
#include "UnitFirmware/Core/Hardware/FPGAMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerDriver.h"
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"
#include "UnitFirmware/Core/Features/MultiPriorityDucker.h"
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
    void LoadDSPProgramCode(eFPGAProcessors, const ULONGLONG*) override { }
    void WriteMixerMicroCode() override { }
    void WriteAudioProcessorMicroCode(eFPGAProcessors) override { }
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

/// Where the ducker links its meters from, as the unit has it.
class cRepeaterStandIn : public cNetObject
{
public:
    cRepeaterStandIn()
        : cNetObject("Metering Repeater", 1024, false, false)
    {
    }
    ~cRepeaterStandIn() override { Unregister(); }
};

void BM_DuckerRoundAllZonesChange(benchmark::State& state)
{
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.path() + "/nv", 512 * 1024, true, true);
    cMixerConfiguration configuration(64, 64);
    configuration.SetNumberOfZones(64);
    cCountingFDSPDriver dsp;
    cFPGAMixer engine(&dsp, 64, 64);
    tNetObjectPtr<cRepeaterStandIn> repeater;
    tNetObjectPtr<cMultiPriorityDucker> ducker;
    std::unique_ptr<cMixerDriver> mixerDriver;
    std::unique_ptr<cMixMixerDriver> sendsDriver;
    {
        cPollLockGuard lock;
        repeater = MakeNetObject<cRepeaterStandIn>();
        ducker = MakeNetObject<cMultiPriorityDucker>(cMultiPriorityDucker::kName, storage, configuration,
                                                     nVDXUnitType::VDX_L_ORVEL, UBYTE(64), UBYTE(64));
        mixerDriver = std::make_unique<cMixerDriver>(storage, &engine, nullptr, configuration, 64, 64, ducker.get());
        sendsDriver = std::make_unique<cMixMixerDriver>(storage, &engine, configuration, 64, ducker.get());
        ducker->SetMixers(mixerDriver->GetMixer(), sendsDriver->GetMixMixer());
    }
    cMixer& mixer = *mixerDriver->GetMixer();
    cMixMixer& sends = *sendsDriver->GetMixMixer();
    auto deliver = [](cNetObject& target, UWORD method, UWORD word, bool asByte) {
        cVNNetMessage message;
        if (asByte)
            message.AppendDataBufferUBYTE(UBYTE(word));
        else
            message.AppendDataBufferUWORD(word);
        message.SetMethod(method);
        message.SetConnectionId(0);
        message.SetSource(0xFFFF);
        target.EntrypointMessage(message);
    };
    // Everything routed: every input and crosspoint of "Mixer" and every zone send on; zone z's
    // first priority is input z.
    for (UBYTE i = 0; i < 64; ++i) {
        mixer.SetInputGain(i, GainToUWORD(0));
        for (UBYTE z = 0; z < 64; ++z) {
            mixer.SetMatrixGain(i, z, GainToUWORD(-256));
            deliver(mixer, UWORD(cMixer::kMatrixOn + i * 64 + z), 1, true);
            deliver(sends, UWORD(cMixMixer::kOn + i * 64 + z), 1, true);
            deliver(sends, UWORD(cMixMixer::kSendGain + i * 64 + z), GainToUWORD(-1536), false);
        }
        deliver(*ducker, UWORD(cMultiPriorityDucker::kPriority1 + i), i, true);
    }
    // The meter links reach the stand-in repeater before the rounds.
    while (gRegistryRouter->SyscallPollOne()) { }
    // Each round is loud on every input; between rounds every input's depth flips between -30 and
    // -20 dB (untimed), so every zone's reduction changes in every round.
    bool deep = false;
    const long before = dsp.mWords;
    for (auto _ : state) {
        state.PauseTiming();
        deep = !deep;
        for (UBYTE i = 0; i < 64; ++i)
            deliver(*ducker, UWORD(cMultiPriorityDucker::kDepth + i), GainToUWORD(deep ? 7680 : 5120), false);
        state.ResumeTiming();
        for (UBYTE i = 0; i < 64; ++i)
            deliver(*ducker, UWORD(cMultiPriorityDucker::kMeter + i), 0, false);
    }
    if (ducker->GetPublishedReduction1(63) != (deep ? -7680 : -5120))
        state.SkipWithError("the last zone's reduction did not follow the round");
    if (dsp.mWords - before < long(state.iterations()) * 64 * 64)
        state.SkipWithError("a round wrote fewer coefficients than the crosspoints it ducked");
    state.SetItemsProcessed(state.iterations());
    cPollLockGuard lock;
    sendsDriver.reset();
    mixerDriver.reset();
    ducker.reset();
    repeater.reset();
}
BENCHMARK(BM_DuckerRoundAllZonesChange)->Unit(benchmark::kMicrosecond);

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
          "BM_MixerGroupGainChange", "BM_Router4096PostAndDispatch", 2.0},
         {"64-zone ducker metering round vs 4096 router posts and dispatches (rate; target: at least)",
          "BM_DuckerRoundAllZonesChange", "BM_Router4096PostAndDispatch", 1.0}});
    UninitialiseSyscall();
    return result;
}

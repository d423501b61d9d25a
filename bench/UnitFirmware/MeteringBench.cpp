// One 20 ms tick of a 64-channel unit's metering as the editor receives it: "Metering Sources"
// builds its blocks from the driver's slots, the repeater smooths every meter and informs the 64
// linked meter drivers (post-fader input meters, as the channel strips show them), all dispatched
// by the router on this thread. Baseline measured in the same run: the router posting and
// dispatching one message per meter value of the tick (1286 values) to a plain object.
//
// The automatic mic mixer's audio side reads its two meters per input from the same slots in the
// same hardware tick: one tick of 64 inputs in eight gain-sharing AMMs, every input on and its
// level moving, so that its gain words are rewritten, is set beside the metering tick of the
// same run. Target: the mixer's tick takes at most as long.
#include "Common/Metering/MeteringRepeater.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "UnitFirmware/Core/Features/AutoMicMixer.h"
#include "UnitFirmware/Core/Hardware/FDSPDriver.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringDriverBase.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringSources.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "bench/support/BenchMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr UBYTE kChannels = 64;
// Values one tick carries: 5 and 4 per input, 10 per zone, 8 monitor meters and 62 analyser bands.
constexpr int kValuesPerTick = 5 * kChannels + 4 * kChannels + 10 * kChannels + 8 + 62;

/// A metering driver whose levels move a little every tick, as live audio does.
class cMovingDriver : public cMeteringDriverBase
{
public:
    cMovingDriver()
        : cMeteringDriverBase("Metering Sources", kChannels, kChannels)
    {
    }
    void TickEvent() override
    {
        ++mTick;
        ULONG* meters = MeterSlots();
        for (int i = 0; i < kMeterSlots; ++i)
            meters[i] = ULONG((i * 2654435761u + mTick * 40503u) & 0x1FFFFF);
    }
    ULONG mTick = 0;
};

struct sMeteringSetup
{
    sMeteringSetup()
    {
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks, false);
        cPollLockGuard lock;
        mDriver = std::make_unique<cMovingDriver>();
        mRepeater = std::make_unique<cMeteringRepeaterBase>("SM Meter Repeater", true, "", kChannels, kChannels);
        cMeteringSources& sources = *mDriver->GetMeteringSources();
        const UWORD links[4][2] = {{0x1001, 4096}, {0x1002, 4097}, {0x1003, 4098}, {0x1007, 4102}};
        for (const auto& link : links)
            sources.AddObjectToInformList(0, mRepeater->GetHandle(), link[1], link[0], 0, 0, false);
        char name[64];
        for (int i = 0; i < kChannels; ++i) {
            std::snprintf(name, sizeof name, "SM Input Meter PostFader %02d", i + 1);
            mMeters.push_back(std::make_unique<cQtSignalSlotMeterDriver>(name, -12288, 0, 32767, -768, false,
                                                                         cQtSignalSlotMeterDriver::eNoBallistics));
            mRepeater->AddObjectToInformList(0, mMeters.back()->GetMeter()->GetHandle(),
                                             cQtSignalSlotMeterDriver::kMethodWithoutBallistics,
                                             UWORD(cMeteringRepeaterBase::M_INPUT_POST_FADER + i), 0, 0, false);
            // Faders at 0 dB, so that the post-fader meters move.
            cVNNetMessage gain;
            gain.SetConnectionId(0);
            gain.SetDestination(mRepeater->GetHandle());
            gain.SetMethod(UWORD(cMeteringRepeaterBase::M_INPUT_TOTAL_GAIN + i));
            gain.AppendDataBufferUWORD(0x8000);
            mRepeater->EntrypointMessage(gain);
        }
    }
    ~sMeteringSetup()
    {
        {
            cPollLockGuard lock;
            mMeters.clear();
            mRepeater.reset();
            mDriver.reset();
        }
        UninitialiseSyscall();
    }

    std::unique_ptr<cMovingDriver> mDriver;
    std::unique_ptr<cMeteringRepeaterBase> mRepeater;
    std::vector<std::unique_ptr<cQtSignalSlotMeterDriver>> mMeters;
};

void BM_MeteringTick64(benchmark::State& state)
{
    sMeteringSetup setup;
    for (auto _ : state) {
        setup.mDriver->TickEvent();
        setup.mDriver->GetMeteringSources()->ActionTick();
        gRegistryRouter->SyscallPoll();
    }
    benchmark::DoNotOptimize(setup.mMeters.front()->GetGainValue());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeteringTick64);

/// A DSP driver whose writes land in memory, as the processors' would.
class cMemoryDSP : public cFDSPDriver
{
public:
    void LoadDSPProgramCode(eFPGAProcessors, const ULONGLONG*) override { }
    void WriteMixerMicroCode() override { }
    void WriteAudioProcessorMicroCode(eFPGAProcessors) override { }
    void SetDSPCommand(eFPGAProcessors, UWORD address, const ULONG* data, UBYTE count) override
    {
        for (UBYTE i = 0; i < count; ++i)
            mWords[UWORD(address + i)] = data[i];
    }
    ULONG mWords[0x10000] = {};
};

/// Slots whose two mic-mixer meters per input move every tick.
class cMicMeters : public cMeteringDriverBase
{
public:
    cMicMeters()
        : cMeteringDriverBase("AMM Bench Meters", kChannels, kChannels)
    {
    }
    void TickEvent() override
    {
        ++mTick;
        ULONG* meters = MeterSlots();
        for (int i = 0; i < kChannels; ++i) {
            meters[cAutoMicMixer::kGateLevelMeterSlot + i] = ULONG((i * 2654435761u + mTick * 40503u) & 0x1FFFFF);
            meters[cAutoMicMixer::kLevelMeterSlot + i] = ULONG((i * 40503u + mTick * 2654435761u) & 0x1FFFFF);
        }
    }
    ULONG mTick = 0;
};

struct sMicMixerSetup
{
    sMicMixerSetup()
        : mConfiguration(kChannels, kChannels)
    {
        // The mixer queues its links from "Mixer" with the builder; nothing here ticks it.
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks, true);
        mStore =
            std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/NonVolatileRamFile", 0x10000, false, true);
        cPollLockGuard lock;
        mInputs = std::make_unique<cFPGAInputProc>(&mDSP);
        mMeters = std::make_unique<cMicMeters>();
        mMixer = std::make_unique<cAutoMicMixer>(*mStore, mConfiguration, mInputs.get(), kChannels, mMeters.get());
        std::vector<UBYTE> table;
        for (UBYTE i = 0; i < kChannels; ++i)
            table.push_back(i);
        Send(cAutoMicMixer::M_NUMBER_OF_AMMS, {8});
        Send(cAutoMicMixer::M_CHANNELS, table);
        Send(cAutoMicMixer::M_MODE, {0});
    }
    ~sMicMixerSetup()
    {
        {
            cPollLockGuard lock;
            mMixer.reset();
            mMeters.reset();
            mInputs.reset();
        }
        mStore.reset();
        UninitialiseSyscall();
    }
    void Send(UWORD method, const std::vector<UBYTE>& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mMixer->GetHandle());
        message.SetSource(0xFFFF);
        message.SetMethod(method);
        for (UBYTE byte : payload)
            message.AppendDataBufferUBYTE(byte);
        mMixer->EntrypointMessage(message);
    }

    QTemporaryDir mDir;
    cMixerConfiguration mConfiguration;
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    cMemoryDSP mDSP;
    std::unique_ptr<cFPGAInputProc> mInputs;
    std::unique_ptr<cMicMeters> mMeters;
    std::unique_ptr<cAutoMicMixer> mMixer;
};

void BM_AutoMicMixerTick64(benchmark::State& state)
{
    sMicMixerSetup setup;
    for (auto _ : state) {
        setup.mMeters->TickEvent();
        setup.mMixer->TickEvent();
    }
    benchmark::DoNotOptimize(setup.mDSP.mWords[cFPGAInputProc::GetChannelBaseAddress(63) + 2]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AutoMicMixerTick64);

/// The baseline's receiver: keeps the last value.
class cValueSink : public cNetObject
{
public:
    cValueSink()
        : cNetObject("Meter Value Sink", 0, false, false)
    {
    }
    ~cValueSink() override { Unregister(); }
    void EntrypointMessage(cVNNetMessage& message) override { mLast = message.GetDataBufferSWORD(0); }
    SWORD mLast = 0;
};

void BM_RouterMessagePerMeterValue(benchmark::State& state)
{
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks, false);
    std::unique_ptr<cValueSink> sink;
    {
        cPollLockGuard lock;
        sink = std::make_unique<cValueSink>();
    }
    cVNNetMessage value;
    value.SetConnectionId(0);
    value.SetSource(0xFFFF);
    value.SetDestination(sink->GetHandle());
    value.SetMethod(PARAMETER_BASE);
    value.AppendDataBufferSWORD(0);
    value.AppendDataBufferSWORD(0);
    for (auto _ : state) {
        for (int i = 0; i < kValuesPerTick; ++i) {
            value.SetDataBufferSWORD(SWORD(-i), 0);
            SyscallSendMessage(value);
        }
        gRegistryRouter->SyscallPoll();
    }
    benchmark::DoNotOptimize(sink->mLast);
    {
        cPollLockGuard lock;
        sink.reset();
    }
    UninitialiseSyscall();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RouterMessagePerMeterValue);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return vnbench::RunWithRatios(
        argc, argv,
        {{"64-channel metering tick vs one router message per meter value (ticks per second)", "BM_MeteringTick64",
          "BM_RouterMessagePerMeterValue", 1.0},
         {"automatic mic mixer tick of 64 inputs in 8 gain-sharing AMMs vs a 64-channel metering tick (ticks per "
          "second)",
          "BM_AutoMicMixerTick64", "BM_MeteringTick64", 1.0}});
}

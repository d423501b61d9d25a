// One 20 ms tick of a 64-channel unit's metering as the editor receives it: "Metering Sources"
// builds its blocks from the driver's slots, the repeater smooths every meter and informs the 64
// linked meter drivers (post-fader input meters, as the channel strips show them), all dispatched
// by the router on this thread. Baseline measured in the same run: the router posting and
// dispatching one message per meter value of the tick (1286 values) to a plain object.
#include "Common/Metering/MeteringRepeater.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "UnitFirmware/Core/MeteringDriverBase.h"
#include "UnitFirmware/Core/MeteringSources.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "bench/support/BenchMain.h"

#include <QtCore/QCoreApplication>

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
    cMovingDriver() : cMeteringDriverBase("Metering Sources", kChannels, kChannels) {}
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
            mMeters.push_back(std::make_unique<cQtSignalSlotMeterDriver>(
                name, -12288, 0, 32767, -768, false, cQtSignalSlotMeterDriver::eNoBallistics));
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

/// The baseline's receiver: keeps the last value.
class cValueSink : public cNetObject
{
public:
    cValueSink() : cNetObject("Meter Value Sink", 0, false, false) {}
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
          "BM_RouterMessagePerMeterValue", 1.0}});
}

// The first Input/Zone crossfade grid of a 64 × 64 unit: 4096 time drivers made on the mixer hub
// and 4096 cells, axes and refreshes, as the "Preset Crossfades" tab opens it.
// Baseline measured in the same run: making and deleting 4096 plain QObjects.
// Target: the grid takes at most 8 times the baseline, a rate of at least 0.125 of it.
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Scenes/SceneCrossfadeBackend.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "bench/support/BenchMain.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kChannels = 64;

/// A 64-input, 64-zone unit with a mixer hub made afresh for each grid.
class cBenchUnit : public vntest::cStubConnectedUnit
{
public:
    cBenchUnit()
    {
        for (int i = 0; i < kChannels; ++i) {
            mChannels.emplace_back(new QObject);
            mChannels.back()->setProperty("name", QStringLiteral("Ch %1").arg(i + 1));
        }
    }
    int unitNumberOfInputs() const override { return kChannels; }
    int unitNumberOfMixes() const override { return kChannels; }
    int numberOfZones() const override { return kChannels; }
    QObject* inputChannelBackend(int i) const override { return mChannels[size_t(i)].get(); }
    QObject* zoneChannelBackend(int z) const override { return mChannels[size_t(z)].get(); }
    cParamHub* MixerHub() const override { return mMixer; }

    cParamHub* mMixer = nullptr;
    std::vector<std::unique_ptr<QObject>> mChannels;
};

void BM_FirstInputZoneGrid(benchmark::State& state)
{
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks, false);
    cBenchUnit unit;
    for (auto _ : state) {
        state.PauseTiming();
        {
            cPollLockGuard lock;
            unit.mMixer = new cParamHub("SM Mixer Hub", nullptr, 33505, true, true);
        }
        auto* backend = new cSceneCrossfadeBackend(unit, nullptr);
        state.ResumeTiming();
        cCrossfadeGridBackend* grid = backend->createInputZoneGrid();
        benchmark::DoNotOptimize(grid->cells().size());
        state.PauseTiming();
        backend->UnregisterAndDeleteLater();
        {
            cPollLockGuard lock;
            unit.mMixer->UnregisterAndDeleteLater();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    UninitialiseSyscall();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FirstInputZoneGrid)->Unit(benchmark::kMillisecond);

void BM_PlainQObjects(benchmark::State& state)
{
    std::vector<QObject*> objects(kChannels * kChannels);
    for (auto _ : state) {
        QObject parent;
        for (QObject*& object : objects)
            object = new QObject(&parent);
        benchmark::DoNotOptimize(objects.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainQObjects)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return vnbench::RunWithRatios(argc, argv,
                                  {{"First Input/Zone crossfade grid of 64 x 64 vs 4096 plain QObjects (rate)",
                                    "BM_FirstInputZoneGrid", "BM_PlainQObjects", 0.125}});
}

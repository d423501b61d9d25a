// Time to build the fifteen recall-scope screens of a 64-channel unit's filter block (every mix a
// zone, a random block) and click the root cell of "Zone Mixing" once, then let them go. Baseline
// measured in the same run: making and deleting as many plain QObjects as the screens hold (grids,
// axis nodes, cells and list models). Printed as the screens' time over the baseline's; target: at
// most 4 times.
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Scenes/SafesFilterGrid.h"
#include "SystemManager/Scenes/SafesFilterScreens.h"

#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "bench/support/BenchMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

/// The 64-input unit, every mix a zone, with named channels.
class cBenchUnit : public cConnectedUnit
{
public:
    cBenchUnit()
    {
        for (int n = 0; n < 64; ++n) {
            mChannels.emplace_back(new QObject);
            mChannels.back()->setProperty("name", QStringLiteral("Channel %1").arg(n + 1));
            mChannels.back()->setProperty("isStereoRHS", false);
        }
    }
    std::string ConnectedUnitPath(const char* name) const override { return name; }
    int unitNumberOfInputs() const override { return 64; }
    int unitNumberOfMixes() const override { return 64; }
    int unitNumberOfMicPres() const override { return 12; }
    int unitNumberOfLocalOutputs() const override { return 0; }
    int numberOfZones() const override { return 64; }
    int ConnectedUnitType() const override { return 1; }
    bool HasTetherLink() const override { return true; }
    cSystemManagerMixerConfigurationDiscovery* MixerConfigurationDiscovery() const override { return nullptr; }
    cParamHub* MixerHub() const override { return nullptr; }
    cParamHub* InputNamesHub() const override { return nullptr; }
    cChannelMapperManager* ChannelMapperManager() const override { return nullptr; }
    QObject* inputChannelBackend(int n) const override { return mChannels[size_t(n)].get(); }
    QObject* zoneChannelBackend(int n) const override { return mChannels[size_t(n)].get(); }
    int AudioSourceInputType(const sAudioSource&) const override { return 0; }
    QString LabelForAudioSource(const sAudioSource&) const override { return QString(); }
    void InputChannelLinkCompleted(int) override { }
    void InputNameColourChanged(int) override { }
    QObject* BackendParent() override { return nullptr; }
    cConnectedUnitEvents& Events() override { return mEvents; }

private:
    std::vector<std::unique_ptr<QObject>> mChannels;
    cConnectedUnitEvents mEvents;
};

cUnitSceneSafesOrRecallFilter RandomBlock()
{
    cUnitSceneSafesOrRecallFilter block;
    std::mt19937 random(5);
    auto* bytes = reinterpret_cast<UBYTE*>(&block);
    for (int n = 0; n < cUnitSceneSafesOrRecallFilter::kNumberOfFlags; ++n)
        bytes[n] = UBYTE(random() & 1);
    return block;
}

/// Builds the screens under parent and clicks the root cell of "Zone Mixing".
void BuildAndClick(cSafesFilterScreens& screens, const cUnitSceneSafesOrRecallFilter& block)
{
    for (cSafesFilterBackend* grid : screens.CreateAll(block))
        if (grid->label() == QLatin1String("Zone Mixing"))
            grid->rootCell()->clicked();
}

/// How many QObjects the screens hold: counted once, before either figure.
int ObjectsInScreens()
{
    static const int count = [] {
        cBenchUnit unit;
        QObject parent;
        cSafesFilterScreens screens(unit, &parent);
        BuildAndClick(screens, RandomBlock());
        return int(parent.findChildren<QObject*>().size());
    }();
    return count;
}

void BM_FifteenScreensAndClick(benchmark::State& state)
{
    cBenchUnit unit;
    const cUnitSceneSafesOrRecallFilter block = RandomBlock();
    for (auto _ : state) {
        QObject parent;
        cSafesFilterScreens screens(unit, &parent);
        BuildAndClick(screens, block);
    }
    state.counters["objects"] = ObjectsInScreens();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FifteenScreensAndClick)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainQObjects(benchmark::State& state)
{
    const int count = ObjectsInScreens();
    for (auto _ : state) {
        QObject parent;
        for (int n = 0; n < count; ++n)
            new QObject(&parent);
    }
    state.counters["objects"] = count;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainQObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return vnbench::RunWithRatios(argc, argv,
                                  {{"Fifteen recall-scope screens of a 64-channel block and a click, time over as "
                                    "many plain QObjects",
                                    "BM_PlainQObjects", "BM_FifteenScreensAndClick", 4.0}});
}

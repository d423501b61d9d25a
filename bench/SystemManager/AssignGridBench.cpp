// A rebuild of the Assign screens' input-to-zone grid of a 64-input, 64-zone unit (64 row and 64
// column headers, 4096 cells read from the assignment hub, each following its crosspoint backend,
// the previous ones deleted), against
// the baseline measured in the same run: 4096 plain QObject children made and deleted.
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Routing/AssignGridBackend.h"
#include "SystemManager/Routing/AssignsHub.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "bench/support/BenchMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtGui/QColor>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kChannels = 64;
// 64 * 64 = 4096: the size the finished grid is checked against, and the number of children the
// baseline makes.
constexpr int kCells = kChannels * kChannels;

/// An input or zone backend as the grid reads it.
class cBenchChannel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isStereoLHS MEMBER mLeft CONSTANT)
    Q_PROPERTY(bool isStereoRHS MEMBER mRight CONSTANT)
    Q_PROPERTY(QString name MEMBER mName CONSTANT)
    Q_PROPERTY(QColor colour MEMBER mColour CONSTANT)

public:
    // Numbers count from 0 and names from 1: number 0 is "Channel 1", number 63 "Channel 64".
    explicit cBenchChannel(int number)
        : mName(QStringLiteral("Channel %1").arg(number + 1))
    {
    }
    // Nothing here sets either flag, so both stereo properties read false for every channel.
    bool mLeft = false;
    bool mRight = false;
    QString mName;
    QColor mColour{Qt::darkCyan};
};

/// A crosspoint backend as the grid reads it: no fader or mute drivers yet.
class cBenchCrosspoint : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* muteSwitchDriver READ none NOTIFY additionalDriversCreated)
    Q_PROPERTY(QObject* faderDriver READ none NOTIFY additionalDriversCreated)

public:
    QObject* none() const { return nullptr; }

signals:
    // Never emitted here: it serves as the NOTIFY signal of both properties, whose value stays
    // null.
    void additionalDriversCreated();
};

/// The largest unit: 64 inputs, 64 zones in use, the three mixer hubs without a target.
class cBenchUnit : public cConnectedUnit
{
public:
    cBenchUnit()
    {
        // Held to the end of the constructor, so both hubs are made under the poll lock.
        cPollLockGuard lock;
        mMixer = new cParamHub("SM Mixer Hub", nullptr, 33505, true, true);
        mMixMixer = new cParamHub("SM Mix Mixer Hub", nullptr, 20544, true, true);
        for (int i = 0; i < kChannels; ++i) {
            mInputs.push_back(std::make_unique<cBenchChannel>(i));
            mZones.push_back(std::make_unique<cBenchChannel>(i));
        }
        for (int i = 0; i < kCells; ++i)
            mCrosspoints.push_back(std::make_unique<cBenchCrosspoint>());
    }
    ~cBenchUnit()
    {
        // Unlike the channels and crosspoints, the hubs are raw pointers, so the unit has to let
        // go of them itself; the benchmark flushes deferred deletes once the unit is gone.
        mMixer->UnregisterAndDeleteLater();
        mMixMixer->UnregisterAndDeleteLater();
    }
    // A copy would hold the same two hub pointers and unregister them a second time.
    cBenchUnit(const cBenchUnit&) = delete;
    cBenchUnit& operator=(const cBenchUnit&) = delete;

    std::string ConnectedUnitPath(const char* name) const override { return name; }
    int unitNumberOfInputs() const override { return kChannels; }
    int unitNumberOfMixes() const override { return kChannels; }
    int unitNumberOfMicPres() const override { return 0; }
    int unitNumberOfLocalOutputs() const override { return 0; }
    int numberOfZones() const override { return kChannels; }
    cSystemManagerMixerConfigurationDiscovery* MixerConfigurationDiscovery() const override { return nullptr; }
    cParamHub* MixerHub() const override { return mMixer; }
    cParamHub* MixMixerHub() const override { return mMixMixer; }
    cParamHub* InputNamesHub() const override { return nullptr; }
    cChannelMapperManager* ChannelMapperManager() const override { return nullptr; }
    // The unit keeps ownership of the backends it returns here and below; callers get plain
    // pointers that last as long as the unit.
    QObject* inputChannelBackend(int i) const override { return mInputs[size_t(i)].get(); }
    QObject* zoneChannelBackend(int z) const override { return mZones[size_t(z)].get(); }
    QObject* zoneInputCrossBackend(int zone, int input) const override
    {
        // Stored zone by zone: zone 2, input 5 is element 2 * 64 + 5 = 133. Both indices must lie
        // in 0 to 63, as nothing checks them.
        return mCrosspoints[size_t(zone * kChannels + input)].get();
    }
    int AudioSourceInputType(const sAudioSource&) const override { return 0; }
    QString LabelForAudioSource(const sAudioSource&) const override { return QString(); }
    void InputChannelLinkCompleted(int) override { }
    void InputNameColourChanged(int) override { }
    QObject* BackendParent() override { return nullptr; }
    cConnectedUnitEvents& Events() override { return mEvents; }

private:
    cParamHub* mMixer;
    cParamHub* mMixMixer;
    std::vector<std::unique_ptr<cBenchChannel>> mInputs;
    std::vector<std::unique_ptr<cBenchChannel>> mZones;
    std::vector<std::unique_ptr<cBenchCrosspoint>> mCrosspoints;
    cConnectedUnitEvents mEvents;
};

// Unit, hub and first grid are made before the timed loop, so only rebuilding is measured. Input 0
// is assigned to zones 0, 2 ... 62 and input 1 to zones 1, 3 ... 63: 32 each, 2048 crosspoints in
// all.
void BM_AssignGridRebuild64x64(benchmark::State& state)
{
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks, false);
    {
        auto unit = std::make_unique<cBenchUnit>();
        std::unique_ptr<cAssignsHub, sUnregisterAndDeleteLater> hub(new cAssignsHub(*unit));
        // Every other crosspoint on, so that half the cells are switched on as they are made.
        for (int input = 0; input < kChannels; ++input)
            for (int zone = (input % 2); zone < kChannels; zone += 2)
                hub->setInputToZone(input, zone, true);
        auto grid = std::make_unique<cAssignGridBackend>(nullptr, *unit, *hub);
        // Built once untimed, so that the first timed rebuild already has a full grid to replace,
        // like the later ones.
        grid->setForInputToZone();
        grid->setShowing(true);
        // After SkipWithError the timed loop does not run its body, but the teardown below still
        // does.
        if (grid->cells().size() != kCells)
            state.SkipWithError("the grid is not 64 x 64");
        for (auto _ : state) {
            grid->setForInputToZone();
            // No event loop runs here, so deferred deletes would stay queued: the replaced objects
            // would pile up and the cost of deleting them would be missed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Taken down in reverse order of making: the grid was given the hub and the unit, and the
        // hub the unit.
        grid.reset();
        hub.reset();
        unit.reset();
        // Carries out the deletes the teardown deferred while the syscall interface is still up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    UninitialiseSyscall();
    // One item is one whole rebuild, not one cell, to match the baseline, whose item is one round
    // of 4096 objects.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AssignGridRebuild64x64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainQObjectChildren4096(benchmark::State& state)
{
    // Made once outside the loop, so that only its children are timed.
    QObject parent;
    for (auto _ : state) {
        for (int i = 0; i < kCells; ++i)
            new QObject(&parent);
        // A copy, because each deleted child removes itself from the parent's own list, which must
        // not change while qDeleteAll walks it.
        const QObjectList children = parent.children();
        qDeleteAll(children);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainQObjectChildren4096)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The ratio compares rates: if the baseline does 800 rounds per second, 1.0 / 8.0 asks for 100
// rebuilds per second.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The grid's rebuilds per second over the baseline's; the target is at most 8 times slower.
    return vnbench::RunWithRatios(argc, argv,
                                  {{"Assign grid 64 x 64 rebuild vs 4096 plain QObject children",
                                    "BM_AssignGridRebuild64x64", "BM_PlainQObjectChildren4096", 1.0 / 8.0}});
}

#include "AssignGridBench.moc"

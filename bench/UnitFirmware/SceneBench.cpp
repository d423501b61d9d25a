// A store of every object of a 64-channel offline unit into scene 0, then the recall of scene 0
// (which first stores the present state as the undo scene), each member's status applied; the
// engine and the unit's objects dispatched on this thread as the Syscall thread would.
// Baseline measured in the same run: the router posting and dispatching four messages for each
// record of that scene to an object that forwards each to one subscriber. The store and recall
// should take at most four times as long (rate ratio at least 0.25).
// A store of settings that did not change leaves the scene file as it is; the second figure, with
// one mixer gain changed before each store, writes and syncs the file (and the folder that holds
// it) every time; it has the same target. The third figure is that file's part alone: the same
// scene saved with its name changed each time, through the storage the engine uses. Where it is
// itself below 0.25x, the disk's write and syncs take more than the whole budget. The fourth is
// the first with the thread put to sleep twice for 0.5 ms between the store and the recall, as a
// changed store's two syncs put it to sleep waiting for the disk: it shows what such waits alone
// cost in CPU on this machine, apart from the file's own work.
#include "Common/Misc/FileLocations.h"
#include "Common/Scenes/Scene.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Root/Orvel/ZRBoxOrvel.h"
#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "UnitFirmware/Core/Scenes/UnitSceneStorageManager.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "bench/support/BenchMain.h"
#include "bench/support/UnitBench.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using M = cSceneManager;

/// The engine's client: counts its replies and the recalls it hears completed.
class cSceneClient : public cNetObject
{
public:
    cSceneClient()
        : cNetObject("SM Bench Scene Client", 0, false, false)
    {
    }
    ~cSceneClient() override { Unregister(); }
    void EntrypointMessage(cVNNetMessage& message) override
    {
        if (message.GetMethod() == M_REPLY_OK)
            ++mOk;
        else if (message.GetMethod() == M::PARAM_RECALL_COMPLETE)
            ++mRecalled;
    }
    void Send(UWORD method, const std::vector<UBYTE>& payload, const char* to = cUnitSceneManager::kName)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(gRegistryRouter->GetHandle(to));
        message.SetSource(mHandle);
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        while (gRegistryRouter->SyscallPollOne()) { }
    }
    long mOk = 0;
    long mRecalled = 0;
};

std::unique_ptr<cZRBox> gUnit;
std::unique_ptr<cSceneClient> gClient;
long gRecords = 0;

/// The unit with scene 0 stored once and set to recall everything.
void BuildUnit()
{
    cFileLocations::ConfigureForUnitType(nVDXUnitType::VDX_L_ORVEL);
    {
        cPollLockGuard lock;
        gUnit = std::make_unique<cZRBoxOrvel>(nullptr, false, nVDXUnitType::VDX_L_ORVEL);
        gUnit->Initialise("Offline VDX-L");
        gClient = std::make_unique<cSceneClient>();
    }
    while (gRegistryRouter->SyscallPollOne()) { }
    gUnit->SceneManager()->AddObjectToInformList(0, gClient->GetHandle(), M::PARAM_RECALL_COMPLETE,
                                                 M::PARAM_RECALL_COMPLETE, 0, 0, false);
    gClient->Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, {0, 0});
    std::vector<UBYTE> filters(2 + cUnitSceneSafesOrRecallFilter::kNumberOfFlags, 0);
    gClient->Send(M::CMD_SCENE_SET_RECALL_FILTERS, filters);
    cUnitScene scene;
    cUnitSceneStorageManager().LoadScene(0, scene);
    scene.mData.WalkRecords([](const sSceneRecord&) {
        ++gRecords;
        return true;
    });
}

/// Each iteration: before(), a store of all into scene 0, then its recall; every store must be
/// answered and every recall completed. What before() changes is the user's edit, not the store's
/// work, so it runs (to its end: the unit is polled until idle) outside the timed part.
/// between() runs, timed, after the store has been answered and before the recall is sent.
template <typename tBefore, typename tBetween>
void StoreAllAndRecallScene0(benchmark::State& state, tBefore before, tBetween between)
{
    const long ok = gClient->mOk;
    const long recalled = gClient->mRecalled;
    for (auto _ : state) {
        state.PauseTiming();
        before();
        state.ResumeTiming();
        gClient->Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, {0, 0});
        between();
        gClient->Send(M::PARAM_RECALL_SCENE, {0, 0});
    }
    if (gClient->mOk - ok != long(state.iterations()) || gClient->mRecalled - recalled != long(state.iterations()))
        state.SkipWithError("a store or a recall did not complete");
    state.counters["records"] = double(gRecords);
    state.SetItemsProcessed(state.iterations());
}

void BM_StoreAllAndRecallScene0(benchmark::State& state)
{
    StoreAllAndRecallScene0(
        state, [] {}, [] {});
}
BENCHMARK(BM_StoreAllAndRecallScene0)->Unit(benchmark::kMillisecond);

void BM_StoreAllSleepAndRecallScene0(benchmark::State& state)
{
    // About what the data sync and the folder sync each keep a changed store waiting; the time
    // asleep is not CPU time, so what this adds to the first figure is the waits' own cost.
    StoreAllAndRecallScene0(
        state, [] {},
        [] {
            for (int sync = 0; sync < 2; ++sync)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        });
}
BENCHMARK(BM_StoreAllSleepAndRecallScene0)->Unit(benchmark::kMillisecond);

void BM_StoreChangedAndRecallScene0(benchmark::State& state)
{
    bool loud = false;
    StoreAllAndRecallScene0(
        state,
        [&loud] {
            // The first input's gain between 0 dB and -1 dB (as UWORD gains: offset by 32768).
            loud = !loud;
            const UWORD gain = loud ? 0x8000 : 0x8000 - 256;
            gClient->Send(UWORD(cMixer::kInputGain + 0), {UBYTE(gain >> 8), UBYTE(gain)}, "Mixer");
        },
        [] {});
}
BENCHMARK(BM_StoreChangedAndRecallScene0)->Unit(benchmark::kMillisecond);

void BM_SaveChangedSceneFile(benchmark::State& state)
{
    cUnitSceneStorageManager storage;
    auto scene = std::make_unique<cUnitScene>();
    storage.LoadScene(0, *scene);
    const std::string names[] = {"Bench A", "Bench B"};
    bool saved = true;
    int turn = 0;
    for (auto _ : state) {
        scene->mHeader.mName = names[turn ^= 1];
        saved = storage.SaveScene(1, *scene) && saved;
    }
    if (!saved)
        state.SkipWithError("a save failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveChangedSceneFile)->Unit(benchmark::kMillisecond);

void BM_RouterFourMessagesPerRecord(benchmark::State& state)
{
    vnbench::cRouterBaseline router;
    const long messages = 4 * gRecords;
    for (auto _ : state)
        router.PostAndDispatch(messages);
    if (router.Delivered() != long(state.iterations()) * messages)
        state.SkipWithError("not every message reached the subscriber");
    state.counters["messages"] = double(messages);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RouterFourMessagesPerRecord)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vnbench::cBenchHome home;
    QCoreApplication app(argc, argv);
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks, true);
    BuildUnit();
    const int result = vnbench::RunWithRatios(
        argc, argv,
        {{"64-channel store of all and recall of scene 0 vs the router posting and dispatching four messages a "
          "record (rate; target: at least)",
          "BM_StoreAllAndRecallScene0", "BM_RouterFourMessagesPerRecord", 0.25},
         {"The same with a mixer gain changed before each store, which writes and syncs the scene file and its "
          "folder (rate; target: at least)",
          "BM_StoreChangedAndRecallScene0", "BM_RouterFourMessagesPerRecord", 0.25},
         {"Of which the scene file alone: written, its data synced, renamed over the old one and its folder synced "
          "(rate; below 0.25x it takes more than the whole budget by itself)",
          "BM_SaveChangedSceneFile", "BM_RouterFourMessagesPerRecord", 0.0},
         {"The first with the thread asleep twice for 0.5 ms between the store and the recall, as the second's syncs "
          "keep it waiting for the disk (rate; its gap to the first is what the waits alone cost in CPU)",
          "BM_StoreAllSleepAndRecallScene0", "BM_RouterFourMessagesPerRecord", 0.0}});
    {
        cPollLockGuard lock;
        gClient.reset();
        gUnit.reset();
    }
    UninitialiseSyscall();
    return result;
}

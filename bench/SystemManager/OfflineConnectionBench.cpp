// Run Offline of a 64-channel unit, from connectToUnit to "Connection successful" (no view), over
// the program's own threads. Baseline measured in the same run: the system builder making as
// many links between local objects as that connection made. Both report links per second, so
// the printed ratio is the baseline's time over the connection's: the target is a connection
// at most 4 times as long as its links alone (0.25x or more).
#include "Common/EventLog/BaseEventLogger.h"
#include "Common/EventLog/EventLogServer.h"
#include "Common/EventLog/EventLoggerController.h"
#include "Common/Misc/FileLocations.h"
#include "SystemManager/SystemManager.h"
#include "UnitFirmware/Core/Orvel/ZRBoxOrvel.h"
#include "UnitFirmware/Core/ZRBox.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/QT/FrameworkLifecycle.h"
#include "bench/support/BenchMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTimeLimitMs = 300000;
// The links the last connection made: the baseline makes as many.
ULONG gConnectionLinks = 0;

/// Spins the event loop until condition holds or the time limit passes.
template <typename tCondition> bool Spin(tCondition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > kTimeLimitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::unique_ptr<cZRBox> BuildUnit()
{
    cFileLocations::ConfigureForUnitType(nVDXUnitType::VDX_L_ORVEL);
    QFile::remove(cFileLocations::NonVolatileFilePath());
    cPollLockGuard lock;
    auto root = std::make_unique<cZRBoxOrvel>(nullptr, false, nVDXUnitType::VDX_L_ORVEL);
    root->Initialise((std::string("Offline ") + cZRBox::ModelName(nVDXUnitType::VDX_L_ORVEL)).c_str());
    return root;
}

void BM_RunOffline64ToConnectionSuccessful(benchmark::State& state)
{
    auto manager = std::make_unique<cSystemManager>();
    ULONG links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        manager->AdoptOfflineUnit(BuildUnit().release());
        const ULONG before = gSystemBuilder->GetMade();
        state.ResumeTiming();

        manager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        if (!Spin([&] { return manager->ConnectionState() != eConnectionState::Connecting; }) || manager->ConnectionState() != eConnectionState::Connected) {
            state.SkipWithError("the connection did not succeed");
            break;
        }

        state.PauseTiming();
        links += gSystemBuilder->GetMade() - before;
        manager->disconnectFromUnit();
        Spin([] { return !gSystemBuilder->IsBusy(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (state.iterations() > 0)
        gConnectionLinks = links / ULONG(state.iterations());
    state.SetItemsProcessed(int64_t(links));
    state.counters["links"] = double(gConnectionLinks);
}
BENCHMARK(BM_RunOffline64ToConnectionSuccessful)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

/// A plain local object: parameters with inform lists and nothing to send on a sync-up.
class cLinkEnd : public cNetObject
{
public:
    cLinkEnd(const char* name, UWORD parameters) : cNetObject(name, parameters, false, false) {}
    ~cLinkEnd() override { Unregister(); }
    void UpdateNewObject(UWORD, UWORD, UWORD, UWORD) override {}
};

void BM_SystemBuilderLocalLinks(benchmark::State& state)
{
    constexpr UWORD kParameters = 4000;
    const ULONG count = gConnectionLinks > 0 ? gConnectionLinks : 20000;
    const int ends = int((count + kParameters - 1) / kParameters);
    ULONG links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<tNetObjectPtr<cLinkEnd>> objects;
        objects.push_back(MakeNetObject<cLinkEnd>("Bench Link Source", kParameters));
        for (int end = 0; end < ends; ++end)
            objects.push_back(MakeNetObject<cLinkEnd>(("Bench Link End " + std::to_string(end)).c_str(), kParameters));
        const ULONG before = gSystemBuilder->GetMade();
        state.ResumeTiming();

        for (ULONG i = 0; i < count; ++i) {
            sParameterLinkingCommand command;
            command.SourceParam = UWORD(PARAMETER_BASE + i % kParameters);
            command.DestParam = command.SourceParam;
            command.SetSourcePath("Bench Link Source");
            command.SetDestinationPath(("Bench Link End " + std::to_string(i / kParameters)).c_str());
            command.Sync = 1;
            gSystemBuilder->AddLinkCommandToList(command, true);
        }
        if (!Spin([&] { return gSystemBuilder->GetMade() - before >= count && !gSystemBuilder->IsBusy(); })) {
            state.SkipWithError("the links were not made");
            break;
        }

        state.PauseTiming();
        links += count;
        objects.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(links));
}
BENCHMARK(BM_SystemBuilderLocalLinks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const auto& [variable, folder] : {std::pair<const char*, QString>{"HOME", ""},
                                           {"XDG_DATA_HOME", "/.local/share"},
                                           {"XDG_CONFIG_HOME", "/.config"},
                                           {"XDG_CACHE_HOME", "/.cache"}})
        qputenv(variable, (home.path() + folder).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    std::unique_ptr<cEventLoggerController> logger(cEventLoggerController::InitEventLogger(new cBaseEventLogger()));
    sFrameworkSettings settings;
    settings.mHeartbeat = false;
    cFrameworkLifecycle framework(settings);
    framework.Start();
    int result = 0;
    {
        tNetObjectPtr<cEventLogServer> server = MakeNetObject<cEventLogServer>("Event Log Server");
        result = vnbench::RunWithRatios(
            argc, argv,
            {{"Run Offline (64 channels) to \"Connection successful\" vs the system builder's links alone, "
              "links per second (time ratio = 1 / this)",
              "BM_RunOffline64ToConnectionSuccessful", "BM_SystemBuilderLocalLinks", 0.25}});
        framework.Stop();
    }
    framework.Shutdown();
    return result;
}

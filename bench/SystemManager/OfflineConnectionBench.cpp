// Run Offline of a 64-, 32- and 16-channel unit, from connectToUnit to "Connection successful" (no
// view), over the program's own threads. Baseline measured in the same run: the system builder
// making as many links between local objects as the 64-channel connection made. Both report links
// per second, so the printed ratio is the baseline's time over the connection's: the target is a
// connection at most 4 times as long as its links alone (0.25x or more).
// With the window: the driven copy of the program (tests/SystemManager/App/ProgramDriver.cpp) started
// offscreen presses Run Offline for each size and prints the time to "Connection successful", the
// unit's build and the connect apart, and the heap's growth meanwhile; the median of five runs is
// printed beside the no-view connect of the same size measured in this run.
#include "Common/EventLog/BaseEventLogger.h"
#include "Common/EventLog/EventLogServer.h"
#include "Common/EventLog/EventLoggerController.h"
#include "Common/Misc/FileLocations.h"
#include "SystemManager/App/SystemManager.h"
#include "UnitFirmware/Core/Root/Orvel/ZRBoxOrvel.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/ZRBoxPemble.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/QT/FrameworkLifecycle.h"
#include "bench/support/BenchMain.h"
#include "bench/support/DrivenProgram.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTimeLimitMs = 300000;
// The links the last connection made: the baseline makes as many.
ULONG gConnectionLinks = 0;

/// Spins the event loop until condition holds or the time limit passes.
template <typename tCondition>
bool Spin(tCondition condition)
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

constexpr int kWindowRuns = 5;
const int kSizes[] = {16, 32, 64};

nVDXUnitType::eVDXUnitType UnitType(int channels)
{
    return channels == 64   ? nVDXUnitType::VDX_L_ORVEL
           : channels == 32 ? nVDXUnitType::VDX_M_PEMBLE
                            : nVDXUnitType::VDX_T_TAVISH;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

/// Bytes the allocator has handed out and not had back, mapped blocks included.
long long HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return (long long)(info.uordblks + info.hblkhd);
}

/// The handles the router has given out and not taken back.
int HandlesInUse()
{
    cPollLockGuard lock;
    int used = 0;
    for (int handle = 1; handle <= cRegistryRouter::kMaxHandles; ++handle)
        if (gRegistryRouter->GetObject(UWORD(handle)))
            ++used;
    return used;
}

/// Medians per size, in ms and kB, for the table main prints.
struct sSizeFigures
{
    double mNoViewConnectMs = -1.0;
    double mNoViewHeapKb = -1.0;
    /// From disconnectFromUnit until the builder is idle and every deferred deletion is done.
    double mDisconnectMs = -1.0;
    double mTotalMs = -1.0;
    double mUnitMs = -1.0;
    double mConnectMs = -1.0;
    double mHeapKb = -1.0;
    double mResidentKb = -1.0;
    /// Networked objects registered while connected: the unit's and the editor's, in one process.
    int mHandlesInUse = -1;
};
std::map<int, sSizeFigures> gFigures;

std::unique_ptr<cZRBox> BuildUnit(nVDXUnitType::eVDXUnitType type)
{
    cFileLocations::ConfigureForUnitType(type);
    QFile::remove(cFileLocations::NonVolatileFilePath());
    cPollLockGuard lock;
    std::unique_ptr<cZRBox> root;
    if (type == nVDXUnitType::VDX_L_ORVEL)
        root = std::make_unique<cZRBoxOrvel>(nullptr, false, type);
    else
        root = std::make_unique<cZRBoxPemble>(nullptr, false, type);
    root->Initialise((std::string("Offline ") + cZRBox::ModelName(type)).c_str());
    return root;
}

void BM_RunOfflineToConnectionSuccessful(benchmark::State& state)
{
    const int channels = int(state.range(0));
    auto manager = std::make_unique<cSystemManager>();
    ULONG links = 0;
    std::vector<double> connectMs, heapKb, disconnectMs;
    for (auto _ : state) {
        state.PauseTiming();
        manager->AdoptOfflineUnit(BuildUnit(UnitType(channels)));
        const ULONG before = gSystemBuilder->GetMade();
        const long long heapBefore = HeapInUse();
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        manager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        if (!Spin([&] { return manager->ConnectionState() != eConnectionState::Connecting; }) ||
            manager->ConnectionState() != eConnectionState::Connected) {
            state.SkipWithError("the connection did not succeed");
            break;
        }

        state.PauseTiming();
        connectMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        heapKb.push_back(double(HeapInUse() - heapBefore) / 1024.0);
        gFigures[channels].mHandlesInUse = HandlesInUse();
        links += gSystemBuilder->GetMade() - before;
        QElapsedTimer disconnectClock;
        disconnectClock.start();
        manager->disconnectFromUnit();
        Spin([] { return !gSystemBuilder->IsBusy(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        disconnectMs.push_back(double(disconnectClock.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
    }
    manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (state.iterations() > 0)
        gConnectionLinks = links / ULONG(state.iterations());
    gFigures[channels].mNoViewConnectMs = Median(connectMs);
    gFigures[channels].mNoViewHeapKb = Median(heapKb);
    gFigures[channels].mDisconnectMs = Median(disconnectMs);
    state.SetItemsProcessed(int64_t(links));
    state.counters["links"] = double(gConnectionLinks);
}
// The 64-channel size last: the local-link baseline makes as many links as it did.
BENCHMARK(BM_RunOfflineToConnectionSuccessful)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kWindowRuns)
    ->UseRealTime();

/// One run of the driven program: presses Run Offline for the size and returns what the driver
/// printed about it, or an empty match when the connection was not timed.
QRegularExpressionMatch RunDrivenProgram(int channels, QByteArray& output)
{
    QTemporaryDir home;
    QProcessEnvironment environment = vnbench::HeadlessProgramEnvironment(home.path());
    environment.insert(QStringLiteral("VN_DRIVE_OFFLINE"), QLatin1String(channels == 64   ? "L"
                                                                         : channels == 32 ? "M"
                                                                                          : "T"));
    environment.insert(QStringLiteral("VN_DRIVE_UNTIL"), QStringLiteral("connected"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VN_DRIVEN_PROGRAM), QStringList());
    // The driver closes the window at its goal, after the connection, and the program ends.
    if (!process.waitForFinished(kTimeLimitMs)) {
        process.terminate();
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(60000);
        }
    }
    output = process.readAll();
    static const QRegularExpression timing(QStringLiteral(
        "DRIVER TIMING: total (\\d+) ms, unit (\\d+) ms, connect (\\d+) ms, heap (-?\\d+) kB, resident (-?\\d+) kB"));
    return timing.match(QString::fromUtf8(output));
}

void BM_RunOfflineWithWindow(benchmark::State& state)
{
    const int channels = int(state.range(0));
    std::vector<double> total, unit, connect, heap, resident;
    for (auto _ : state) {
        for (int run = 0; run < kWindowRuns; ++run) {
            QByteArray output;
            const QRegularExpressionMatch match = RunDrivenProgram(channels, output);
            if (!match.hasMatch()) {
                std::fprintf(stderr, "%s\n", output.constData());
                state.SkipWithError("the driven program did not time a connection");
                return;
            }
            total.push_back(match.captured(1).toDouble());
            unit.push_back(match.captured(2).toDouble());
            connect.push_back(match.captured(3).toDouble());
            heap.push_back(match.captured(4).toDouble());
            resident.push_back(match.captured(5).toDouble());
        }
        state.SetIterationTime(Median(total) / 1000.0);
    }
    sSizeFigures& figures = gFigures[channels];
    figures.mTotalMs = Median(total);
    figures.mUnitMs = Median(unit);
    figures.mConnectMs = Median(connect);
    figures.mHeapKb = Median(heap);
    figures.mResidentKb = Median(resident);
    state.counters["connect_ms"] = figures.mConnectMs;
    state.counters["heap_MB"] = figures.mHeapKb / 1024.0;
}
BENCHMARK(BM_RunOfflineWithWindow)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

void PrintFigures()
{
    std::printf("Run Offline to \"Connection successful\", medians of %d runs (load average %s):\n", kWindowRuns,
                vnbench::LoadAverage().c_str());
    for (int channels : kSizes) {
        const sSizeFigures& f = gFigures[channels];
        if (f.mTotalMs < 0 || f.mNoViewConnectMs <= 0) {
            if (f.mNoViewConnectMs > 0)
                std::printf("  %d channels: no-view connect %.0f ms, heap growth %.1f MB; disconnect %.0f ms\n",
                            channels, f.mNoViewConnectMs, f.mNoViewHeapKb / 1024.0, f.mDisconnectMs);
            else
                std::printf("  %d channels: not measured in this run\n", channels);
            continue;
        }
        std::printf("  %d channels: with the window %.0f ms (unit %.0f ms + connect %.0f ms)%s; connect %.2fx the "
                    "no-view connect of %.0f ms (target 1.5x); heap growth %.1f MB (target under 30 MB), resident "
                    "%.1f MB; heap growth of the no-view connect %.1f MB, its disconnect %.0f ms\n",
                    channels, f.mTotalMs, f.mUnitMs, f.mConnectMs, channels == 64 ? " (target 500 ms)" : "",
                    f.mConnectMs / f.mNoViewConnectMs, f.mNoViewConnectMs, f.mHeapKb / 1024.0, f.mResidentKb / 1024.0,
                    f.mNoViewHeapKb / 1024.0, f.mDisconnectMs);
    }
    for (int channels : kSizes)
        if (gFigures[channels].mHandlesInUse >= 0)
            std::printf("  %d channels: %d registry handles in use while connected, unit and editor in one process "
                        "(limit %d)\n",
                        channels, gFigures[channels].mHandlesInUse, cRegistryRouter::kMaxHandles - 1);
}

/// A plain local object: parameters with inform lists and nothing to send on a sync-up.
class cLinkEnd : public cNetObject
{
public:
    cLinkEnd(const char* name, UWORD parameters)
        : cNetObject(name, parameters, false, false)
    {
    }
    ~cLinkEnd() override { Unregister(); }
    void UpdateNewObject(UWORD, UWORD, UWORD, UWORD) override { }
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
              "BM_RunOfflineToConnectionSuccessful/64", "BM_SystemBuilderLocalLinks", 0.25}});
        PrintFigures();
        framework.Stop();
    }
    framework.Shutdown();
    return result;
}

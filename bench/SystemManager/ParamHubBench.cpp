// Parameter updates per second that a hub of 64 CC parameters delivers to its drivers on the GUI
// thread: messages posted to the hub, dispatched by the Syscall thread, decoded and handed over as
// queued signals. Baseline measured in the same run: the same values emitted as plain queued
// signals to a QObject on the same GUI thread.
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/QT/SyscallThread.h"
#include "bench/support/BenchMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr UWORD kParams = 64;
// Updates in flight at most, the same for both figures, so that no queue grows without bound.
constexpr long kWindow = 4096;

void WaitForWindow(long posted, const std::atomic<long>& delivered)
{
    while (posted - delivered.load(std::memory_order_relaxed) > kWindow)
        std::this_thread::yield();
}

void WaitForAll(long posted, const std::atomic<long>& delivered)
{
    while (delivered.load(std::memory_order_acquire) < posted)
        std::this_thread::yield();
}

/// A value that differs from the parameter's previous one, so that every update reaches QML.
UWORD ValueFor(long n)
{
    return UWORD((n / kParams) % 65535 + 1);
}

/// The GUI thread: a Qt thread running its event loop.
struct sGuiThread
{
    sGuiThread() { mThread.start(); }
    ~sGuiThread()
    {
        mThread.quit();
        mThread.wait();
    }
    QThread mThread;
};

void BM_HubToGuiThread(benchmark::State& state)
{
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks, false);
    std::atomic<long> delivered{0};
    cSyscallThread syscall;
    syscall.StartSyscall();
    cParamHub* hub = MakeNetObject<cParamHub>("SM Bench Hub", nullptr, kParams, false, false).release();
    for (UWORD i = 0; i < kParams; ++i) {
        cParamHubCCDriver* driver = hub->CCDriverForParam(UWORD(PARAMETER_BASE + i), 0, 65535, false, false);
        QObject::connect(driver, &cParamHubCCDriver::valueChanged,
                         [&delivered] { delivered.fetch_add(1, std::memory_order_release); });
    }
    {
        sGuiThread gui;
        hub->moveToThread(&gui.mThread);

        cVNNetMessage change;
        change.SetConnectionId(0);
        change.SetSource(0xFFFF);
        change.SetDestination(hub->GetHandle());
        change.AppendDataBufferUWORD(0);
        long posted = 0;
        for (auto _ : state) {
            WaitForWindow(posted, delivered);
            change.SetMethod(UWORD(PARAMETER_BASE + posted % kParams));
            change.SetDataBufferUWORD(ValueFor(posted), 0);
            SyscallSendMessage(change);
            ++posted;
        }
        WaitForAll(posted, delivered);
        syscall.QuitSyscallAndWait();
        // Unregistered here; deleted on the GUI thread while its loop still runs.
        hub->UnregisterAndDeleteLater();
    }
    UninitialiseSyscall();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HubToGuiThread)->UseRealTime();

/// The baseline's sender: emits one queued signal per update.
class cPlainSender : public QObject
{
    Q_OBJECT
signals:
    void valueSignal(int index, UWORD value);
};

/// The baseline's receiver on the GUI thread: stores and counts.
class cPlainReceiver : public QObject
{
public:
    void Receive(int index, UWORD value)
    {
        mValues[index % kParams] = value;
        mDelivered.fetch_add(1, std::memory_order_release);
    }
    UWORD mValues[kParams] = {};
    std::atomic<long> mDelivered{0};
};

void BM_PlainQueuedSignal(benchmark::State& state)
{
    cPlainSender sender;
    auto* receiver = new cPlainReceiver;
    QObject::connect(&sender, &cPlainSender::valueSignal, receiver, &cPlainReceiver::Receive, Qt::QueuedConnection);
    {
        sGuiThread gui;
        receiver->moveToThread(&gui.mThread);
        long posted = 0;
        for (auto _ : state) {
            WaitForWindow(posted, receiver->mDelivered);
            emit sender.valueSignal(int(posted % kParams), ValueFor(posted));
            ++posted;
        }
        WaitForAll(posted, receiver->mDelivered);
    }
    delete receiver;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainQueuedSignal)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return vnbench::RunWithRatios(argc, argv,
                                  {{"Hub of 64 parameters to the GUI thread vs plain queued signals",
                                    "BM_HubToGuiThread", "BM_PlainQueuedSignal", 0.0}});
}

#include "ParamHubBench.moc"

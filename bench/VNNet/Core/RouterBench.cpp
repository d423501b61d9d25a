// Post-and-dispatch of a 2-byte parameter change to an object that forwards it to one local
// subscriber: on one thread, and posted from another thread while a dispatch thread polls.
// Baselines measured in the same run: Qt's event posting to an object on another thread, on both
// of Qt's event dispatchers (the glib one, Qt's default here, in this process; Qt's own, chosen
// with QT_NO_GLIB=1, in a child process this program starts on itself, as a process picks its
// dispatcher once, where the router is measured again beside it, their repetitions in shuffled
// turns), and a plain mutex + deque queue whose consumer drains everything it finds per
// wake-up (a producer notifies only a consumer that sleeps). For reference also a queue that locks
// per pop and notifies per push. Each baseline does the same work as the router (the receiver
// forwards the payload to one subscriber through the same queue, so two deliveries per post, and
// a post counts once the subscriber has it, each delivery counted as it ends); the one-hop
// figures are for reference. Every cross-thread figure has the same window of posts in flight and
// the same poster's wait, and reports its consumer's CPU time per post (consumer_ns).
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "bench/support/BenchMain.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <time.h>

namespace {

// Posts in flight at most; the same for every cross-thread figure so no queue grows without bound.
constexpr long kWindow = 4096;

void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

/// The poster's wait, the same for every contender: once the window is full it watches the count
/// without leaving the processor until half the window has drained, looking only now and then so
/// as not to pull the count's cache line from the consumer at every delivery. A poster that
/// yielded at once would, on a busy machine, often be away for a whole time slice while its
/// consumer ran dry, so the figure of whichever contender's consumer is the slower side would
/// measure the scheduler more than the queue. Between waits the poster goes by the count it last
/// read: reading it at every post would make every delivery's count a cache miss on the consumer,
/// a cost of the harness that both sides would pay and that would hide the queues' own.
class cPostWindow
{
public:
    explicit cPostWindow(const std::atomic<long>& delivered)
        : mDelivered(delivered)
    {
    }

    /// Before each post.
    void Wait()
    {
        if (mPosted - mSeen <= kWindow)
            return;
        for (int round = 1; mPosted - (mSeen = mDelivered.load(std::memory_order_relaxed)) > kWindow / 2; ++round) {
            for (int spin = 0; spin < 64; ++spin)
                Pause();
            if (round % 256 == 0) // now and then, in case the consumer waits for this processor
                std::this_thread::yield();
        }
    }
    /// After each post.
    void Posted() { ++mPosted; }
    /// Until the consumer has delivered every post.
    void WaitForAll() const
    {
        while (mDelivered.load(std::memory_order_acquire) < mPosted)
            std::this_thread::yield();
    }

private:
    const std::atomic<long>& mDelivered;
    long mPosted = 0;
    long mSeen = 0;
};

/// The CPU time a consumer thread spends, its spins included, read from the posting thread: the
/// cost per post behind each rate, which depends less than the rate on how often a busy machine
/// lets the threads run. Reported as consumer_ns.
class cConsumerCpu
{
public:
    explicit cConsumerCpu(pthread_t thread)
    {
        pthread_getcpuclockid(thread, &mClock);
        mStart = Now();
    }
    /// Before the consumer ends.
    void Report(benchmark::State& state) const
    {
        state.counters["consumer_ns"] = (Now() - mStart) / double(state.iterations());
    }

private:
    double Now() const
    {
        timespec now{};
        clock_gettime(mClock, &now);
        return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
    }
    clockid_t mClock{};
    double mStart = 0.0;
};

/// A parameter that forwards every change to its subscribers.
class cFader : public cNetObject
{
public:
    cFader()
        : cNetObject("Fader", 1, false, false)
    {
    }
    ~cFader() override { Unregister(); }
    void EntrypointMessage(cVNNetMessage& message) override
    {
        if (message.GetMethod() != PARAMETER_BASE) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        mValue = message.ReadDataBufferUWORD();
        InformOtherObjects(message);
    }
    UWORD mValue = 0;
};

/// The local subscriber: counts what arrives.
class cMeter : public cNetObject
{
public:
    cMeter()
        : cNetObject("Meter", 0, false, false)
    {
    }
    ~cMeter() override { Unregister(); }
    void EntrypointMessage(cVNNetMessage& message) override
    {
        mSum += message.ReadDataBufferUWORD();
        mDelivered.fetch_add(1, std::memory_order_release);
    }
    ULONG mSum = 0;
    std::atomic<long> mDelivered{0};
};

/// A router with the fader and its subscriber, published in gRegistryRouter while it lives.
struct sRouterSetup
{
    sRouterSetup()
    {
        gRegistryRouter = &mRouter;
        mFader = std::make_unique<cFader>();
        mMeter = std::make_unique<cMeter>();
        mFader->AddObjectToInformList(0, mMeter->GetHandle(), PARAMETER_BASE + 7, PARAMETER_BASE, 0, 0, false);
        mChange.SetConnectionId(0);
        mChange.SetSource(0xFFFF);
        mChange.SetDestination(mFader->GetHandle());
        mChange.SetMethod(PARAMETER_BASE);
        mChange.AppendDataBufferUWORD(0x8600);
    }
    ~sRouterSetup()
    {
        {
            // Off the thread that dispatched: as any other thread, under the dispatch lock.
            std::lock_guard<cRegistryRouter> dispatch(mRouter);
            mMeter.reset();
            mFader.reset();
        }
        gRegistryRouter = nullptr;
    }

    cRegistryRouter mRouter;
    std::unique_ptr<cFader> mFader;
    std::unique_ptr<cMeter> mMeter;
    cVNNetMessage mChange;
};

void BM_RouterSameThread(benchmark::State& state)
{
    sRouterSetup setup;
    for (auto _ : state) {
        SyscallSendMessage(setup.mChange);
        setup.mRouter.SyscallPoll();
    }
    benchmark::DoNotOptimize(setup.mMeter->mSum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RouterSameThread);

void BM_RouterCrossThread(benchmark::State& state)
{
    sRouterSetup setup;
    std::atomic<bool> running{true};
    std::thread dispatcher([&] {
        while (running.load()) {
            setup.mRouter.SyscallPoll();
            setup.mRouter.SpinForMessages(); // as the Syscall thread does
            gSyscallWaitCondition.WaitWhile(
                [&] { return running.load() && setup.mRouter.GetNumberOfMessagesInBuffer() == 0; });
        }
    });
    const cConsumerCpu consumerCpu(dispatcher.native_handle());
    cPostWindow window(setup.mMeter->mDelivered);
    for (auto _ : state) {
        window.Wait();
        SyscallSendMessage(setup.mChange);
        window.Posted();
    }
    window.WaitForAll();
    consumerCpu.Report(state);
    running.store(false);
    gSyscallWaitCondition.WakeAll();
    dispatcher.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RouterCrossThread)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// Baseline: Qt's event posting

class cPayloadEvent : public QEvent
{
public:
    static QEvent::Type Kind()
    {
        static const int kind = QEvent::registerEventType();
        return QEvent::Type(kind);
    }
    explicit cPayloadEvent(std::array<UBYTE, 2> payload)
        : QEvent(Kind())
        , mPayload(payload)
    {
    }
    std::array<UBYTE, 2> mPayload;
};

/// Counts what arrives.
class cEventSubscriber : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() != cPayloadEvent::Kind())
            return QObject::event(e);
        const auto* payload = static_cast<cPayloadEvent*>(e);
        mSum += ULONG(payload->mPayload[0] << 8 | payload->mPayload[1]);
        mDelivered.fetch_add(1, std::memory_order_release);
        return true;
    }
    ULONG mSum = 0;
    std::atomic<long> mDelivered{0};
};

/// Keeps the value and forwards it to its subscriber (on the same thread) through the event
/// queue, as the router's fader does; without a subscriber it counts what arrives itself.
class cEventReceiver : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() != cPayloadEvent::Kind())
            return QObject::event(e);
        const auto* payload = static_cast<cPayloadEvent*>(e);
        mValue = UWORD(payload->mPayload[0] << 8 | payload->mPayload[1]);
        if (mSubscriber)
            QCoreApplication::postEvent(mSubscriber, new cPayloadEvent(payload->mPayload));
        else
            mDelivered.fetch_add(1, std::memory_order_release);
        return true;
    }
    cEventSubscriber* mSubscriber = nullptr;
    UWORD mValue = 0;
    std::atomic<long> mDelivered{0};
};

void RunQtPostEvent(benchmark::State& state, bool forward)
{
    QThread thread;
    auto* receiver = new cEventReceiver;
    auto* subscriber = new cEventSubscriber;
    if (forward)
        receiver->mSubscriber = subscriber;
    receiver->moveToThread(&thread);
    subscriber->moveToThread(&thread);
    const std::atomic<long>& delivered = forward ? subscriber->mDelivered : receiver->mDelivered;
    std::atomic<bool> started{false};
    pthread_t consumer{};
    QObject::connect(&thread, &QThread::started, [&] {
        consumer = pthread_self();
        started.store(true, std::memory_order_release);
    });
    thread.start();
    while (!started.load(std::memory_order_acquire))
        std::this_thread::yield();
    const cConsumerCpu consumerCpu(consumer);
    cPostWindow window(delivered);
    for (auto _ : state) {
        window.Wait();
        QCoreApplication::postEvent(receiver, new cPayloadEvent({0x86, 0x00}));
        window.Posted();
    }
    window.WaitForAll();
    consumerCpu.Report(state);
    thread.quit();
    thread.wait();
    delete receiver;
    delete subscriber;
    state.SetItemsProcessed(state.iterations());
}

void BM_QtPostEventCrossThread(benchmark::State& state)
{
    RunQtPostEvent(state, true);
}
BENCHMARK(BM_QtPostEventCrossThread)->UseRealTime();

void BM_QtPostEventCrossThreadOneHop(benchmark::State& state)
{
    RunQtPostEvent(state, false);
}
BENCHMARK(BM_QtPostEventCrossThreadOneHop)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// Baselines: mutex + deque queues of the same header and payload

struct sBareMessage
{
    UWORD mConnectionId, mSource, mDestination, mMethod;
    std::array<UBYTE, 2> mPayload;
};

/// Locks once per pop and notifies on every push (reference only: it flatters nobody).
class cBareQueue
{
public:
    void Push(const sBareMessage& message)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQueue.push_back(message);
        }
        mCondition.notify_one();
    }
    /// False once stopped and empty.
    bool Pop(sBareMessage& message)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mCondition.wait(lock, [this] { return !mQueue.empty() || mStopped; });
        if (mQueue.empty())
            return false;
        message = mQueue.front();
        mQueue.pop_front();
        return true;
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopped = true;
        }
        mCondition.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::deque<sBareMessage> mQueue;
    bool mStopped = false;
};

constexpr UWORD kReceiver = 1;
constexpr UWORD kSubscriber = 2;

/// Delivers one message as the router's fader and meter do: a message for the receiver is
/// forwarded to the subscriber through the same queue when forward is set; true when the
/// post is complete (its last delivery done).
bool DeliverBare(cBareQueue& queue, const sBareMessage& message, bool forward, ULONG& sum)
{
    if (message.mDestination == kReceiver && forward) {
        sBareMessage copy = message;
        copy.mSource = kReceiver;
        copy.mDestination = kSubscriber;
        queue.Push(copy);
        return false;
    }
    sum += ULONG(message.mPayload[0] << 8 | message.mPayload[1]);
    return true;
}

void RunBareQueueSameThread(benchmark::State& state, bool forward)
{
    cBareQueue queue;
    ULONG sum = 0;
    const sBareMessage message{0, 0xFFFF, kReceiver, PARAMETER_BASE, {0x86, 0x00}};
    for (auto _ : state) {
        queue.Push(message);
        sBareMessage out{};
        while (queue.Pop(out) && !DeliverBare(queue, out, forward, sum)) { }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_LockPerPopQueueSameThread(benchmark::State& state)
{
    RunBareQueueSameThread(state, true);
}
BENCHMARK(BM_LockPerPopQueueSameThread);

void RunBareQueueCrossThread(benchmark::State& state, bool forward)
{
    cBareQueue queue;
    std::atomic<long> delivered{0};
    ULONG sum = 0;
    std::thread consumer([&] {
        sBareMessage message{};
        while (queue.Pop(message))
            if (DeliverBare(queue, message, forward, sum))
                delivered.fetch_add(1, std::memory_order_release);
    });
    const cConsumerCpu consumerCpu(consumer.native_handle());
    const sBareMessage message{0, 0xFFFF, kReceiver, PARAMETER_BASE, {0x86, 0x00}};
    cPostWindow window(delivered);
    for (auto _ : state) {
        window.Wait();
        queue.Push(message);
        window.Posted();
    }
    window.WaitForAll();
    consumerCpu.Report(state);
    queue.Stop();
    consumer.join();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_LockPerPopQueueCrossThread(benchmark::State& state)
{
    RunBareQueueCrossThread(state, true);
}
BENCHMARK(BM_LockPerPopQueueCrossThread)->UseRealTime();

/// A plain mutex + deque queue as one would write it for throughput: the consumer takes
/// everything queued in one swap per wake-up, and a producer notifies only when the consumer
/// sleeps. Before it sleeps the consumer watches the queue for a few microseconds without the
/// lock, as the router's Syscall thread does (SpinForMessages), so both wake the same way.
class cDrainingQueue
{
public:
    void Push(const sBareMessage& message)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQueue.push_back(message);
            mQueued.store(true, std::memory_order_release);
            wake = mSleeping;
        }
        if (wake)
            mCondition.notify_one();
    }
    /// Everything queued, waiting while there is nothing; false once stopped and empty.
    bool Drain(std::deque<sBareMessage>& batch)
    {
        for (int spin = 0; spin < 256 && !mQueued.load(std::memory_order_acquire); ++spin)
            Pause();
        std::unique_lock<std::mutex> lock(mMutex);
        while (mQueue.empty() && !mStopped) {
            mSleeping = true;
            mCondition.wait(lock);
            mSleeping = false;
        }
        if (mQueue.empty())
            return false;
        batch.swap(mQueue);
        mQueued.store(false, std::memory_order_relaxed);
        return true;
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopped = true;
        }
        mCondition.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::deque<sBareMessage> mQueue;
    std::atomic<bool> mQueued{false}; // whether mQueue has messages; for the spin, read without the lock
    bool mSleeping = false;
    bool mStopped = false;
};

/// As DeliverBare, forwarding through the draining queue.
bool DeliverDraining(cDrainingQueue& queue, const sBareMessage& message, bool forward, ULONG& sum)
{
    if (message.mDestination == kReceiver && forward) {
        sBareMessage copy = message;
        copy.mSource = kReceiver;
        copy.mDestination = kSubscriber;
        queue.Push(copy);
        return false;
    }
    sum += ULONG(message.mPayload[0] << 8 | message.mPayload[1]);
    return true;
}

void BM_DrainingQueueSameThread(benchmark::State& state)
{
    cDrainingQueue queue;
    ULONG sum = 0;
    const sBareMessage message{0, 0xFFFF, kReceiver, PARAMETER_BASE, {0x86, 0x00}};
    std::deque<sBareMessage> batch;
    for (auto _ : state) {
        queue.Push(message);
        bool done = false;
        while (!done && queue.Drain(batch)) {
            for (const sBareMessage& out : batch)
                done = DeliverDraining(queue, out, true, sum) || done;
            batch.clear();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrainingQueueSameThread);

void RunDrainingQueueCrossThread(benchmark::State& state, bool forward)
{
    cDrainingQueue queue;
    std::atomic<long> delivered{0};
    ULONG sum = 0;
    std::thread consumer([&] {
        std::deque<sBareMessage> batch;
        while (queue.Drain(batch)) {
            // Counted as each delivery ends, as the router's meter and Qt's subscriber count.
            for (const sBareMessage& message : batch)
                if (DeliverDraining(queue, message, forward, sum))
                    delivered.fetch_add(1, std::memory_order_release);
            batch.clear();
        }
    });
    const cConsumerCpu consumerCpu(consumer.native_handle());
    const sBareMessage message{0, 0xFFFF, kReceiver, PARAMETER_BASE, {0x86, 0x00}};
    cPostWindow window(delivered);
    for (auto _ : state) {
        window.Wait();
        queue.Push(message);
        window.Posted();
    }
    window.WaitForAll();
    consumerCpu.Report(state);
    queue.Stop();
    consumer.join();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_DrainingQueueCrossThread(benchmark::State& state)
{
    RunDrainingQueueCrossThread(state, true);
}
BENCHMARK(BM_DrainingQueueCrossThread)->UseRealTime();

void BM_DrainingQueueCrossThreadOneHop(benchmark::State& state)
{
    RunDrainingQueueCrossThread(state, false);
}
BENCHMARK(BM_DrainingQueueCrossThreadOneHop)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// Qt's own dispatcher, in a child process

constexpr char kChildVariable[] = "VN_ROUTER_BENCH_QT_OWN_DISPATCHER";
constexpr char kQtOwnDispatcher[] = "BM_QtPostEventCrossThread (Qt's own dispatcher)";
constexpr char kRouterBesideIt[] = "BM_RouterCrossThread (beside Qt's own dispatcher)";
constexpr char kShuffle[] = "--benchmark_enable_random_interleaving=true";

/// The median (or only) items per second of each benchmark in a Google Benchmark JSON file.
std::map<std::string, double> Rates(const QByteArray& json)
{
    std::map<std::string, double> rates;
    for (const QJsonValue& run : QJsonDocument::fromJson(json)["benchmarks"].toArray()) {
        const QJsonObject fields = run.toObject();
        const std::string name = fields["run_name"].toString().toStdString();
        if (fields["aggregate_name"].toString() == QLatin1String("median"))
            rates[name] = fields["items_per_second"].toDouble();
        else if (fields["run_type"].toString() == QLatin1String("iteration") && !rates.count(name))
            rates[name] = fields["items_per_second"].toDouble();
    }
    return rates;
}

/// The router and Qt's posted events on Qt's own dispatcher, measured side by side in a child
/// process (a process picks its dispatcher once) with their repetitions in shuffled turns, so a
/// loaded machine's swings fall on both alike: the medians of each, empty when it ran nothing.
/// The child gets the parent's arguments but its filter and output, and prints as usual.
std::map<std::string, double> MeasureBesideQtsOwnDispatcher(int argc, char** argv)
{
    QStringList arguments;
    std::string filter = ".";
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strncmp(argument, "--benchmark_filter=", 19) == 0)
            filter = argument + 19;
        else if (std::strncmp(argument, "--benchmark_out", 15) != 0)
            arguments << QString::fromLocal8Bit(argument);
    }
    if (!std::regex_search("BM_QtPostEventCrossThread/real_time", std::regex(filter)))
        return {};
    QTemporaryFile out;
    if (!out.open())
        return {};
    arguments << QStringLiteral("--benchmark_filter=^(BM_QtPostEventCrossThread|BM_RouterCrossThread)/")
              << QString::fromLatin1(kShuffle) << QStringLiteral("--benchmark_out=") + out.fileName()
              << QStringLiteral("--benchmark_out_format=json");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    std::printf("Qt's own event dispatcher (QT_NO_GLIB=1) beside the router, in a child process:\n");
    std::fflush(stdout);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return {};
    QFile results(out.fileName());
    if (!results.open(QIODevice::ReadOnly))
        return {};
    const std::map<std::string, double> rates = Rates(results.readAll());
    std::map<std::string, double> measured;
    for (const auto& [name, rate] : rates) {
        if (name.rfind("BM_QtPostEventCrossThread/", 0) == 0)
            measured[kQtOwnDispatcher] = rate;
        else if (name.rfind("BM_RouterCrossThread/", 0) == 0)
            measured[kRouterBesideIt] = rate;
    }
    return measured;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* dispatcher = QAbstractEventDispatcher::instance()->metaObject()->className();
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        std::printf("event dispatcher: %s\n", dispatcher);
        return vnbench::RunWithRatios(argc, argv, {});
    }
    const std::map<std::string, double> besideOwnDispatcher = MeasureBesideQtsOwnDispatcher(argc, argv);
    std::printf("\nThis process, event dispatcher: %s\n", dispatcher);
    return vnbench::RunWithRatios(argc, argv,
                                  {{"cross-thread post+dispatch vs Qt postEvent, glib dispatcher",
                                    "BM_RouterCrossThread", "BM_QtPostEventCrossThread", 2.0},
                                   {"cross-thread post+dispatch vs Qt postEvent, Qt's own dispatcher (side by side)",
                                    kRouterBesideIt, kQtOwnDispatcher, 2.0},
                                   {"cross-thread post+dispatch vs draining mutex+deque queue", "BM_RouterCrossThread",
                                    "BM_DrainingQueueCrossThread", 0.5},
                                   {"same-thread post+dispatch vs draining mutex+deque queue", "BM_RouterSameThread",
                                    "BM_DrainingQueueSameThread", 0.0},
                                   {"cross-thread post+dispatch vs lock-per-pop queue (reference)",
                                    "BM_RouterCrossThread", "BM_LockPerPopQueueCrossThread", 0.0},
                                   {"cross-thread post+dispatch vs Qt postEvent, one hop, glib dispatcher (reference)",
                                    "BM_RouterCrossThread", "BM_QtPostEventCrossThreadOneHop", 0.0},
                                   {"cross-thread post+dispatch vs draining queue, one hop (reference)",
                                    "BM_RouterCrossThread", "BM_DrainingQueueCrossThreadOneHop", 0.0}},
                                  besideOwnDispatcher);
}

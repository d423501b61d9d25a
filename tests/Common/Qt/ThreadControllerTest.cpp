/*
 * Drives a thread controller with workers that write what happens to them into a log, and checks
 * on which thread, and how often, their start-up, queued calls and destruction run. The test
 * thread creates the log, hands a new worker to the controller, polls the log until the expected
 * count appears, then resets the controller. The log is declared before the controller because the
 * worker's destructor still writes to it.
 */
#include "Common/Qt/ThreadController.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

using vntest::WaitUntil;

// What a worker saw, kept outside the worker so that it outlives it.
struct sWorkerLog
{
    // Shared by the worker's thread, which writes the fields, and the test thread, which polls
    // them; mutable so that the const getters can lock it.
    mutable std::mutex mutex;
    QThread* initThread = nullptr;
    // InheritPriority is not among the tested values, so a priority that was never recorded cannot
    // pass for a right one.
    QThread::Priority initPriority = QThread::InheritPriority;
    int initCount = 0;
    QThread* pingThread = nullptr;
    int pingCount = 0;
    QThread* destroyThread = nullptr;
    int destroyCount = 0;
    bool controllerAliveAtDestroy = false;
    const bool* controllerAlive = nullptr;

    int InitCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return initCount;
    }
    int PingCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pingCount;
    }
};

// A worker that only records; InitOnThread left to the base.
class cIdleWorker : public cThreadWorker
{
public:
    explicit cIdleWorker(sWorkerLog& log)
        : mLog(log)
    {
    }
    ~cIdleWorker() override
    {
        std::lock_guard<std::mutex> lock(mLog.mutex);
        mLog.destroyThread = QThread::currentThread();
        ++mLog.destroyCount;
        // The null test comes first, so a log without a flag simply records false.
        mLog.controllerAliveAtDestroy = mLog.controllerAlive && *mLog.controllerAlive;
    }

    void Ping()
    {
        std::lock_guard<std::mutex> lock(mLog.mutex);
        mLog.pingThread = QThread::currentThread();
        ++mLog.pingCount;
    }

protected:
    sWorkerLog& mLog;
};

class cInitWorker : public cIdleWorker
{
public:
    using cIdleWorker::cIdleWorker;

protected:
    void InitOnThread() override
    {
        std::lock_guard<std::mutex> lock(mLog.mutex);
        mLog.initThread = QThread::currentThread();
        // Read on the worker's own thread while it runs, so this is the priority the thread was
        // really started with.
        mLog.initPriority = QThread::currentThread()->priority();
        ++mLog.initCount;
    }
};

// Marks itself dead at the very start of its destructor, before the base joins the thread.
class cWatchedController : public cThreadController
{
public:
    cWatchedController(QThread::Priority priority, bool& alive)
        : cThreadController(priority)
        , mAlive(alive)
    {
        mAlive = true;
    }
    // Opens the base's thread to the tests, which compare its address with the ones the worker
    // recorded.
    QThread* Thread() { return &mThread; }

private:
    bool& mAlive;
};

class ThreadControllerPriorities : public ::testing::TestWithParam<QThread::Priority>
{
};

TEST_P(ThreadControllerPriorities, InitRunsOnceOnTheNewThreadAtThePriority)
{
    sWorkerLog log;
    bool alive = false;
    auto controller = std::make_unique<cWatchedController>(GetParam(), alive);
    controller->SetThreadWorkerAndStartThread(new cInitWorker(log));
    ASSERT_TRUE(WaitUntil([&] { return log.InitCount() == 1; }));
    {
        // The lock must be released before the controller is reset: the worker's destructor takes
        // the same mutex on its own thread, so holding it across the reset would deadlock.
        std::lock_guard<std::mutex> lock(log.mutex);
        EXPECT_EQ(log.initThread, controller->Thread());
        EXPECT_NE(log.initThread, QThread::currentThread());
        EXPECT_EQ(log.initPriority, GetParam());
    }
    controller.reset();
    EXPECT_EQ(log.InitCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadControllerPriorities,
                         ::testing::Values(QThread::LowestPriority, QThread::LowPriority, QThread::NormalPriority,
                                           QThread::HighPriority));

TEST(ThreadController, WorkerWithoutInitRunsAnIdleEventLoopUntilTheControllerGoes)
{
    sWorkerLog log;
    bool alive = false;
    auto controller = std::make_unique<cWatchedController>(QThread::NormalPriority, alive);
    auto* worker = new cIdleWorker(log);
    // Connected before the thread starts; every change of the name is one queued call.
    QObject sender;
    // The automatic connection type is decided at each emit, not here: by then the worker belongs
    // to another thread than the emitting one, so the call is queued. The names go from empty to
    // a, b and c, each differing from the last, which gives exactly three pings.
    QObject::connect(&sender, &QObject::objectNameChanged, worker, &cIdleWorker::Ping);
    controller->SetThreadWorkerAndStartThread(worker);

    // Queued calls from this thread run on the worker's thread: its event loop is running.
    for (const char* name : {"a", "b", "c"})
        sender.setObjectName(QString::fromLatin1(name));
    ASSERT_TRUE(WaitUntil([&] { return log.PingCount() == 3; }));
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        EXPECT_EQ(log.pingThread, controller->Thread());
        EXPECT_EQ(log.destroyCount, 0);
    }
    EXPECT_TRUE(controller->Thread()->isRunning());
    controller.reset();
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.destroyCount, 1);
}

TEST(ThreadController, DestroyingTheControllerDeletesTheWorkerOnceOnItsThreadBeforeReturning)
{
    sWorkerLog log;
    bool alive = false;
    log.controllerAlive = &alive;
    auto controller = std::make_unique<cWatchedController>(QThread::LowPriority, alive);
    // Taken while the controller exists; after the reset it is only compared as an address, never
    // dereferenced.
    QThread* workerThread = controller->Thread();
    controller->SetThreadWorkerAndStartThread(new cInitWorker(log));
    ASSERT_TRUE(WaitUntil([&] { return log.InitCount() == 1; }));

    controller.reset();
    alive = false;
    // Let any stray deferred deletion that reached this thread run: there must be none.
    QCoreApplication::processEvents();
    // Deferred deletions are not delivered by a plain processEvents call made outside an event
    // loop, so they are flushed explicitly before the count is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.destroyCount, 1);
    EXPECT_EQ(log.destroyThread, workerThread);
    EXPECT_TRUE(log.controllerAliveAtDestroy);
}

} // namespace

#include "Common/Qt/ThreadController.h"

#include "VNNet/Core/DebugTrace.h"

cThreadWorker::cThreadWorker() = default;

cThreadWorker::~cThreadWorker() = default;

void cThreadWorker::InitOnThread() { }

namespace {

// Destroyed when the worker's thread exits, after Qt has emitted finished, deleted the worker
// and let go of everything that touches the controller: the last sign of life the controller's
// destructor waits for. (QThread::wait() orders this too, but through Qt's own primitives,
// which ThreadSanitizer cannot see.)
struct sThreadEndHandOver
{
    cThreadController* mController = nullptr;
    ~sThreadEndHandOver()
    {
        if (mController)
            mController->WorkerThreadEnded();
    }
};

sThreadEndHandOver& ThreadEndHandOver()
{
    static thread_local sThreadEndHandOver handOver;
    return handOver;
}

} // namespace

void cThreadController::WorkerThreadEnded()
{
    std::lock_guard<std::mutex> lock(mHandOverMutex);
    mWorkerGone = true;
    mHandOverCondition.notify_all();
}

cThreadController::cThreadController(QThread::Priority priority)
    : mPriority(priority)
{
}

cThreadController::~cThreadController()
{
    EndThread();
}

void cThreadController::EndThread()
{
    {
        // The worker's thread takes this lock once its event loop has ended, before the worker
        // dies: so what this thread did before quit() visibly happens first (Qt's own locks are
        // invisible to ThreadSanitizer).
        std::lock_guard<std::mutex> lock(mHandOverMutex);
        mThread.quit();
    }
    mThread.wait();
    if (mWorkerStarted) {
        std::unique_lock<std::mutex> lock(mHandOverMutex);
        mHandOverCondition.wait(lock, [this] { return mWorkerGone; });
    }
}

void cThreadController::SetThreadWorkerAndStartThread(cThreadWorker* worker)
{
    if (!worker) {
        DEBUG_ERR_TRACE("No worker given to the thread controller");
        return;
    }
    worker->moveToThread(&mThread);
    // First on started, so that it runs before the worker's InitOnThread.
    connect(
        &mThread, &QThread::started, this,
        [this] {
            ThreadEndHandOver().mController = this;
            std::lock_guard<std::mutex> lock(mHandOverMutex);
            mThreadStarted = true;
            mHandOverCondition.notify_all();
        },
        Qt::DirectConnection);
    // Member pointer to a virtual slot: the derived worker's override runs.
    connect(&mThread, &QThread::started, worker, &cThreadWorker::InitOnThread);
    // On the worker's thread, after its event loop and before the worker is deleted: taking the
    // lock our destructor held around quit() makes everything done before the quit visibly
    // happen before the worker's destructors run.
    connect(
        &mThread, &QThread::finished, this, [this] { std::lock_guard<std::mutex> lock(mHandOverMutex); },
        Qt::DirectConnection);
    // QThread runs deferred deletions after finished, so the worker dies on its own thread
    // before wait() in our destructor returns.
    connect(&mThread, &QThread::finished, worker, &QObject::deleteLater);
    mWorkerStarted = true;
    mThread.start(mPriority);
    if (!mThread.isRunning()) {
        // The system refused a thread: nothing will start, and nothing will delete the worker.
        DEBUG_ERR_TRACE("Failed to start the worker thread");
        mWorkerStarted = false;
        return;
    }
    std::unique_lock<std::mutex> lock(mHandOverMutex);
    mHandOverCondition.wait(lock, [this] { return mThreadStarted; });
}

#include "Common/Qt/ThreadController.h"

#include "VNNet/Core/DebugTrace.h"

cThreadWorker::cThreadWorker() = default;

cThreadWorker::~cThreadWorker() = default;

void cThreadWorker::InitOnThread()
{
}

cThreadController::cThreadController(QThread::Priority priority)
    : mPriority(priority)
{
}

cThreadController::~cThreadController()
{
    mThread.quit();
    mThread.wait();
    if (mWorkerStarted) {
        std::unique_lock<std::mutex> lock(mWorkerGoneMutex);
        mWorkerGoneCondition.wait(lock, [this] { return mWorkerGone; });
    }
}

void cThreadController::SetThreadWorkerAndStartThread(cThreadWorker* worker)
{
    if (!worker) {
        DEBUG_ERR_TRACE("No worker given to the thread controller");
        return;
    }
    worker->moveToThread(&mThread);
    // Member pointer to a virtual slot: the derived worker's override runs.
    connect(&mThread, &QThread::started, worker, &cThreadWorker::InitOnThread);
    // QThread runs deferred deletions after finished, so the worker dies on its own thread
    // before wait() in our destructor returns.
    connect(&mThread, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QObject::destroyed, this, [this] {
        std::lock_guard<std::mutex> lock(mWorkerGoneMutex);
        mWorkerGone = true;
        mWorkerGoneCondition.notify_all();
    }, Qt::DirectConnection);
    mWorkerStarted = true;
    mThread.start(mPriority);
}

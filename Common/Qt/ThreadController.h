#pragma once

#include <QtCore/QObject>
#include <QtCore/QThread>

#include <condition_variable>
#include <mutex>

class cThreadController;

/// Base of a long-lived background job: created without parent, handed to a controller,
/// then lives, runs and is deleted on the controller's thread.
class cThreadWorker : public QObject
{
    Q_OBJECT

public:
    cThreadWorker();
    ~cThreadWorker() override;

protected slots:
    /// Runs on the worker's own thread as soon as it starts, before its event loop.
    virtual void InitOnThread();

private:
    friend class cThreadController;
};

/// Owns one QThread and its priority; runs a worker on it. Lives on the thread that creates
/// it; destroying it quits the thread, which deletes the worker there, and joins it.
class cThreadController : public QObject
{
    Q_OBJECT

public:
    explicit cThreadController(QThread::Priority priority);
    /// Blocks until the worker's thread has ended and the worker is deleted.
    ~cThreadController() override;

    /// Called once: moves the worker to the thread (which owns it from now on) and starts it;
    /// returns once the thread runs, while the worker's InitOnThread may still be going on.
    void SetThreadWorkerAndStartThread(cThreadWorker* worker);

    /// Called on the worker's thread as it exits, once the worker is deleted.
    void WorkerThreadEnded();

protected:
    /// Quits the worker's thread and joins it, the worker deleted there; what this thread did
    /// before is seen to come first. For a derived controller whose members the worker's thread
    /// may still use: its destructor calls this before they go. Once is enough; later calls return.
    void EndThread();

    QThread mThread;
    QThread::Priority mPriority;

private:
    // Hand-overs with the worker's thread through our own lock. QThread syncs through Qt's
    // own primitives, which ThreadSanitizer cannot see; these make the thread's start (its
    // event loop exists) visibly happen before the caller posts to it, and the worker's
    // deletion visibly happen before the destructor returns.
    std::mutex mHandOverMutex;
    std::condition_variable mHandOverCondition;
    bool mThreadStarted = false;
    bool mWorkerGone = false;
    bool mWorkerStarted = false;
};

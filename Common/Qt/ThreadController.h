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

    /// Called once: moves the worker to the thread (which owns it from now on) and starts it.
    void SetThreadWorkerAndStartThread(cThreadWorker* worker);

protected:
    QThread mThread;
    QThread::Priority mPriority;

private:
    // Set on the worker's thread as the worker dies. QThread::wait() syncs through Qt's own
    // primitives, which ThreadSanitizer cannot see; this hand-over makes the worker's last
    // writes visibly happen before the controller's destructor returns.
    std::mutex mWorkerGoneMutex;
    std::condition_variable mWorkerGoneCondition;
    bool mWorkerGone = false;
    bool mWorkerStarted = false;
};

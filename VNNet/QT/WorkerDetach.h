#pragma once

#include "Common/Qt/ThreadController.h"

#include <condition_variable>
#include <mutex>

class QObject;

/// Cuts every connection between a controller and its worker on the worker's own thread. A
/// controller's destructor calls Detach first, while the worker's thread still runs its event
/// loop: the worker, dying later on its thread, then has nothing to unhook from a controller that
/// is being destroyed meanwhile. A member of the worker, which calls Run from a slot of its own.
class cWorkerDetach
{
public:
    cWorkerDetach() = default;
    /// Passes through the lock Run takes: a Run of a Request (never waited for) is then seen to
    /// be over before the condition goes.
    ~cWorkerDetach();
    cWorkerDetach(const cWorkerDetach&) = delete;
    cWorkerDetach& operator=(const cWorkerDetach&) = delete;

    /// Controller's thread: has the worker's slot (by name, no arguments) run Run, and returns
    /// once it has. Every connection from controller to worker is cut, and from worker to
    /// controller those of workerSignal (SIGNAL(...); null: none), leaving the controller's own
    /// watch on the worker's end in place. Not for a worker whose thread does not run.
    void Detach(QObject* controller, QObject* worker, const char* slot, const char* workerSignal);
    /// As Detach, without waiting: the worker's slot cuts the ties (through Run) when it runs.
    /// For a controller that outlives the worker's thread.
    void Request(QObject* controller, QObject* worker, const char* slot, const char* workerSignal);
    /// Worker's thread.
    void Run(QObject* worker);

private:
    // Our own lock hands the request and the result over, so that ThreadSanitizer sees the order
    // (the queued call itself syncs inside Qt, where it cannot see).
    std::mutex mMutex;
    std::condition_variable mCondition;
    QObject* mController = nullptr;
    const char* mWorkerSignal = nullptr;
    bool mDone = false;
};

/// A worker whose controller cuts their connections through cWorkerDetach before it goes.
class cDetachableThreadWorker : public cThreadWorker
{
    Q_OBJECT

public slots:
    /// Its controller is going: cut the connections between them here.
    void DetachFromController()
    {
        if (mDetach)
            mDetach->Run(this);
    }

public:
    /// Owned by the controller, which outlives this worker; set before the thread starts.
    cWorkerDetach* mDetach = nullptr;
};

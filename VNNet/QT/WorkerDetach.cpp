/*
 * Detach and Request store the controller and the signal under the mutex, then queue a slot on the
 * worker; that slot calls Run, which copies both, disconnects, and sets mDone.
 */
#include "VNNet/QT/WorkerDetach.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

cWorkerDetach::~cWorkerDetach()
{
    std::lock_guard<std::mutex> lock(mMutex);
}

void cWorkerDetach::Detach(QObject* controller, QObject* worker, const char* slot, const char* workerSignal)
{
    // Posted under the lock, so the worker's thread (which takes it in Run) is seen to come after
    // this thread's last look at the worker.
    std::unique_lock<std::mutex> lock(mMutex);
    mController = controller;
    mWorkerSignal = workerSignal;
    mDone = false;
    QMetaObject::invokeMethod(worker, slot, Qt::QueuedConnection);
    // The wait gives up the mutex, without which Run could not start; testing mDone keeps a
    // spurious wake-up from ending it early.
    mCondition.wait(lock, [this] { return mDone; });
}

void cWorkerDetach::Request(QObject* controller, QObject* worker, const char* slot, const char* workerSignal)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mController = controller;
    mWorkerSignal = workerSignal;
    mDone = false;
    QMetaObject::invokeMethod(worker, slot, Qt::QueuedConnection);
}

void cWorkerDetach::Run(QObject* worker)
{
    QObject* controller = nullptr;
    const char* workerSignal = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        controller = mController;
        workerSignal = mWorkerSignal;
    }
    if (controller) {
        QObject::disconnect(controller, nullptr, worker, nullptr);
        if (workerSignal)
            QObject::disconnect(worker, workerSignal, controller, nullptr);
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mDone = true;
    // Notified with the lock still held: neither Detach nor the destructor gets past the mutex
    // until Run has finished with the condition.
    mCondition.notify_all();
}

#include "VNNet/QT/SyscallThread.h"

#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

#include <chrono>
#include <thread>

cSyscallThread::cSyscallThread()
    : QThread(nullptr)
{
    // gSyscallWaitCondition lives as long as the process, so late posters never wake a deleted one.
    setObjectName(QStringLiteral("SyscallThread"));
}

cSyscallThread::~cSyscallThread()
{
    QuitSyscallAndWait();
}

void cSyscallThread::StartSyscall()
{
    if (mStarted)
        return;
    mStarted = true;
    if (gRegistryRouter)
        gRegistryRouter->SetSyscallPollCanRun(true);
    mRunning.store(true);
    start(NormalPriority);
}

void cSyscallThread::run()
{
    cRegistryRouter* router = gRegistryRouter;
    while (router && mRunning.load()) {
        router->SyscallPoll();
        router->SpinForMessages();
        // The queue count is read under the wait mutex, and posters wake under it after they
        // queue, so a message posted between the poll and the sleep is never left waiting.
        gSyscallWaitCondition.WaitWhile(
            [this, router] { return mRunning.load() && router->GetNumberOfMessagesInBuffer() == 0; });
    }
    std::lock_guard<std::mutex> lock(mFinishedMutex);
    mFinished = true;
    mFinishedCondition.notify_all();
}

void cSyscallThread::QuitSyscallAndWait()
{
    mRunning.store(false);
    if (gRegistryRouter)
        gRegistryRouter->SetSyscallPollCanRun(false);
    gSyscallWaitCondition.WakeAll();
    wait();
    if (mStarted) {
        std::unique_lock<std::mutex> lock(mFinishedMutex);
        mFinishedCondition.wait(lock, [this] { return mFinished; });
    }
    if (gSystemBuilder)
        gSystemBuilder->AbortAllLinksAndExitbusy();
}

bool cSyscallThread::StopFor(std::chrono::milliseconds limit)
{
    mRunning.store(false);
    gSyscallWaitCondition.WakeAll();
    if (QThread::currentThread() == this)
        return false;
    std::unique_lock<std::mutex> lock(mFinishedMutex);
    if (!mStarted)
        return true;
    return mFinishedCondition.wait_for(lock, limit, [this] { return mFinished; });
}

void Wait(int milliseconds)
{
    Wait_u(milliseconds * 1000);
}

void Wait_u(int microseconds)
{
    if (microseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

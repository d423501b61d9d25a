#pragma once

#include <QtCore/QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

/// The Syscall thread: dispatches the registry's queue and sleeps on gSyscallWaitCondition while
/// it is empty. Made by the entry point after InitialiseSyscall, owned by it, started with
/// StartSyscall and stopped (by QuitSyscallAndWait or deletion) after ticks are disabled.
class cSyscallThread : public QThread
{
public:
    cSyscallThread();
    /// As QuitSyscallAndWait.
    ~cSyscallThread() override;

    /// Once only: lets the router's poll run and starts the thread at normal priority.
    void StartSyscall();
    /// Stops dispatching, wakes and joins the thread, then returns the system builder to idle so
    /// that no link command stays queued once nothing dispatches. Safe to call again.
    void QuitSyscallAndWait();
    /// Stops dispatching and waits at most limit for the thread to end, without joining it or
    /// touching the system builder; false when it did not end (or when called on the thread
    /// itself). Any thread, for the exit path.
    bool StopFor(std::chrono::milliseconds limit);

    bool IsRunning() const { return mRunning.load(); }

protected:
    void run() override;

private:
    std::atomic<bool> mRunning{false};
    bool mStarted = false;
    // QThread::wait syncs through Qt's own primitives, which ThreadSanitizer cannot see; the
    // thread's end is handed over through these as well.
    std::mutex mFinishedMutex;
    std::condition_variable mFinishedCondition;
    bool mFinished = false;
};

/// Sleeps the calling thread for milliseconds.
void Wait(int milliseconds);
/// Sleeps the calling thread for microseconds.
void Wait_u(int microseconds);

#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class QTimerEvent;

/// Told of every expiry of the tick timer, before the tick is considered. Optional.
class cActionTickParent
{
public:
    virtual void ActionTickTimerExpired() = 0;

protected:
    ~cActionTickParent() = default;
};

/// The clock of the framework ("Action Tick Driver"): a high-priority thread of its own that
/// posts an M_REG_TICK to the registry every 20 ms while a tick is due (cTickDemand), skipping
/// ticks while the queue holds more than 4999 messages or more than one tick is still
/// outstanding. While nothing is due the thread sleeps without a timer, and the first request
/// wakes it: the next tick follows at once when 20 ms have passed since the last, else at that
/// mark. Made by the entry point after InitialiseSyscall; deleted after ticks are disabled and
/// before the Syscall thread.
class cActionTickDriver : public QThread, public cNetObject
{
public:
    static constexpr int kTickIntervalMs = 20;
    static constexpr ULONG kMaxQueuedMessages = 4999;
    static constexpr int kMaxOutstandingTicks = 1;

    /// Sends the first tick at once; it waits in the queue until the Syscall thread runs.
    explicit cActionTickDriver(cActionTickParent* parent = nullptr);
    /// Stops the ticks, ends the tick thread and waits for it.
    ~cActionTickDriver() override;

    /// Starts the tick thread; returns once it runs.
    void StartTimer();
    /// One expiry of the 20 ms clock: the parent is told, then a tick is posted when the rules
    /// allow. Tick thread, or any thread while the tick thread is not running.
    void timerEvent(QTimerEvent* event) override;
    /// Syscall thread: one posted tick has been dispatched (the driver ticks on demand: counting
    /// never keeps the clock running).
    void ActionTick() override;
    /// The posting rules alone, without the parent.
    void PostSyscallTick();
    /// A tick request from outside the timer.
    void TickMe();
    /// Late expiries from now on post nothing, and the tick thread ends. The destructor calls it
    /// first.
    void StopTicks();
    /// StopTicks, then waits at most limit for the tick thread to end; false when it did not (or
    /// when called on the tick thread itself). Any thread; deletes nothing, for the exit path.
    bool StopTicksAndWaitFor(std::chrono::milliseconds limit);

    int GetOutstandingTicks() const { return mOutstandingTicks.load(); }

protected:
    void run() override;

private:
    cVNNetMessage mTickMessage;
    cActionTickParent* mParent;
    std::atomic<int> mOutstandingTicks{0};
    std::atomic<bool> mStopping{false};
    // QThread::start and wait sync through Qt's own primitives, which ThreadSanitizer cannot
    // see; the thread's start and end are handed over through these as well.
    /// The clock: sleeps while no tick is due, else one expiry per 20 ms mark.
    void RunClock();

    std::mutex mFinishedMutex;
    std::condition_variable mFinishedCondition;
    bool mRunning = false;
    bool mFinished = false;
    bool mStarted = false;
};

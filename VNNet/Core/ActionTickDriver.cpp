/*
 * Paces the tick messages sent to the registry router from a dedicated thread. RunClock sleeps
 * until cTickDemand reports demand, keeps the marks evenly spaced and hands each expiry to
 * timerEvent, which leads to PostSyscallTick. Posting raises mOutstandingTicks and the dispatched
 * tick lowers it again through ActionTick, so a slow receiver holds the clock back.
 */
#include "VNNet/Core/ActionTickDriver.h"

#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/TickDemand.h"

#include <chrono>

cActionTickDriver::cActionTickDriver(cActionTickParent* parent)
    : QThread(nullptr)
    , cNetObject("Action Tick Driver", 0, true, false)
    , mParent(parent)
{
    mTickMessage.SetConnectionId(0);
    mTickMessage.SetDestination(cRegistryRouter::kRouterHandle);
    mTickMessage.SetSource(0xFFFF);
    mTickMessage.SetMethod(M_REG_TICK);
    // Its own ticks only count down what it posted: they never keep the clock running.
    SetTicksOnDemand();
    moveToThread(this);
    setObjectName(QStringLiteral("ActionTickThread"));
    mStopping.store(false);
    // The first tick is sent directly rather than through PostSyscallTick, so it is counted here;
    // otherwise its ActionTick would take the count to -1.
    mOutstandingTicks.store(1);
    SyscallSendMessage(mTickMessage);
}

cActionTickDriver::~cActionTickDriver()
{
    StopTicks();
    wait();
    if (mStarted) {
        std::unique_lock<std::mutex> lock(mFinishedMutex);
        mFinishedCondition.wait(lock, [this] { return mFinished; });
    }
    Unregister();
}

void cActionTickDriver::StartTimer()
{
    if (mStarted)
        return;
    mStarted = true;
    start(InheritPriority);
    // Returns once the thread runs its clock.
    std::unique_lock<std::mutex> lock(mFinishedMutex);
    mFinishedCondition.wait(lock, [this] { return mRunning; });
}

void cActionTickDriver::StopTicks()
{
    // The flag is set before the wake, so a clock roused from its sleep finds it and leaves the
    // loop.
    mStopping.store(true);
    cTickDemand::Instance().Wake();
}

bool cActionTickDriver::StopTicksAndWaitFor(std::chrono::milliseconds limit)
{
    StopTicks();
    // The tick thread cannot wait for its own run() to end; it would only sit out the limit.
    if (QThread::currentThread() == this)
        return false;
    std::unique_lock<std::mutex> lock(mFinishedMutex);
    if (!mStarted)
        return true;
    return mFinishedCondition.wait_for(lock, limit, [this] { return mFinished; });
}

void cActionTickDriver::run()
{
    setPriority(HighPriority);
    {
        std::lock_guard<std::mutex> lock(mFinishedMutex);
        mRunning = true;
        mFinishedCondition.notify_all();
    }
    RunClock();
    std::lock_guard<std::mutex> lock(mFinishedMutex);
    mFinished = true;
    mFinishedCondition.notify_all();
}

void cActionTickDriver::RunClock()
{
    using tClock = std::chrono::steady_clock;
    constexpr tClock::duration kInterval = std::chrono::milliseconds(kTickIntervalMs);
    cTickDemand& demand = cTickDemand::Instance();
    const auto stopping = [this] { return mStopping.load(); };
    // One interval back, so the first mark falls on the present moment and the first demand need
    // not wait.
    tClock::time_point lastMark = tClock::now() - kInterval;
    while (demand.WaitForDemand(stopping)) {
        // Marks follow the previous mark, not the time of waking, so small delays do not add up.
        // With the last mark at 100 ms, waking at 107 waits for 120; waking at 125 ticks at once
        // but still counts as 120; waking at 145 is 25 ms late and restarts from 145.
        tClock::time_point mark = lastMark + kInterval;
        const tClock::time_point now = tClock::now();
        if (mark > now) {
            demand.WaitUntil(mark, stopping);
            if (stopping())
                break;
        } else if (now - mark >= kInterval) {
            // Woken after a rest, or far behind: the clock starts again from now rather than
            // posting the marks it missed.
            mark = now;
        }
        lastMark = mark;
        timerEvent(nullptr);
    }
}

void cActionTickDriver::timerEvent(QTimerEvent*)
{
    if (mStopping.load())
        return;
    if (mParent)
        mParent->ActionTickTimerExpired();
    PostSyscallTick();
}

void cActionTickDriver::PostSyscallTick()
{
    if (!SyscallGetStartTicks())
        return;
    if (SyscallGetNumberOfMessagesInBuffer() > kMaxQueuedMessages)
        return;
    // With a limit of 1, a tick is still posted while one is outstanding, which makes two; at two
    // the expiry is skipped.
    if (mOutstandingTicks.load() > kMaxOutstandingTicks)
        return;
    // Counted before the send, because the Syscall thread may dispatch the tick and count it down
    // before the send returns.
    mOutstandingTicks.fetch_add(1);
    // Before the post: a request made while the tick runs asks for the one after it.
    cTickDemand::Instance().TickPosted();
    SyscallSendMessage(mTickMessage);
}

void cActionTickDriver::TickMe()
{
    timerEvent(nullptr);
}

void cActionTickDriver::ActionTick()
{
    mOutstandingTicks.fetch_sub(1);
}

#include "VNNet/Core/TickDemand.h"

#include "VNNet/Core/SyscallInterface.h"

cTickDemand& cTickDemand::Instance()
{
    // Never destroyed: the tick thread may still wait on it when the process ends by exit() (a
    // lost display, a library giving up), and destroying a condition that a thread waits on
    // blocks for ever. The process's end frees it.
    static cTickDemand* const demand = new cTickDemand;
    return *demand;
}

void cTickDemand::AddAlwaysTicking()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (++mAlwaysTicking == 1 && mResting)
        mCondition.notify_all();
}

void cTickDemand::RemoveAlwaysTicking()
{
    std::lock_guard<std::mutex> lock(mMutex);
    --mAlwaysTicking;
}

void cTickDemand::Request()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mRequested)
        return;
    mRequested = true;
    if (mResting)
        mCondition.notify_all();
}

void cTickDemand::Wake()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCondition.notify_all();
}

int cTickDemand::AlwaysTicking() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAlwaysTicking;
}

bool cTickDemand::Requested() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequested;
}

bool cTickDemand::IsResting() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mResting;
}

bool cTickDemand::DueLocked() const
{
    return (mAlwaysTicking > 0 || mRequested) && SyscallGetStartTicks();
}

bool cTickDemand::WaitForDemand(const std::function<bool()>& stop)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mResting = true;
    mCondition.wait(lock, [&] { return stop() || DueLocked(); });
    mResting = false;
    return !stop();
}

void cTickDemand::WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& stop)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mCondition.wait_until(lock, deadline, stop);
}

void cTickDemand::TickPosted()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRequested = false;
}

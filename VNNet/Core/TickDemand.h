#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

/// Whether the framework's tick is due, so that the tick thread sleeps when nothing is. Objects on
/// the tick list tick on every tick unless they said they tick on demand (cNetObject::
/// SetTicksOnDemand); those ask for the next tick (cNetObject::RequestTick) whenever work of theirs
/// is due at it. A tick is due while ticks are switched on and some object ticks always or asked.
/// One per process, never destroyed (threads may still wait on it at exit()); any thread. Its mutex is taken last: nothing is locked while it is held but
/// the start-ticks switch's own.
class cTickDemand
{
public:
    static cTickDemand& Instance();

    void AddAlwaysTicking();
    void RemoveAlwaysTicking();
    /// Some work is due at the next tick.
    void Request();
    /// The tick thread looks again at what is due (ticks switched, or it is to stop).
    void Wake();

    int AlwaysTicking() const;
    bool Requested() const;
    /// True while the tick thread sleeps with nothing due.
    bool IsResting() const;

    // The tick thread's side.
    /// Sleeps while nothing is due and stop() is false; false when stopped.
    bool WaitForDemand(const std::function<bool()>& stop);
    /// Sleeps until the deadline or until stop() is true.
    void WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& stop);
    /// A tick was posted: it answers every request made so far.
    void TickPosted();

private:
    cTickDemand() = default;
    bool DueLocked() const;

    mutable std::mutex mMutex;
    std::condition_variable mCondition;
    int mAlwaysTicking = 0;
    bool mRequested = false;
    bool mResting = false;
};

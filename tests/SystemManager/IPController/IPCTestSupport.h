#pragma once

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/support/FrameworkSupport.h"

#include <QtCore/QCoreApplication>

#include <atomic>
#include <thread>

namespace vntest {

/// A writer thread and a reading loop that must overlap: the writer waits for the reader's next
/// round before each batch, so that however the scheduler runs them the reader reads between
/// batches (a writer left to run alone could finish before the reader's first round).
class cTakeTurns
{
public:
    /// The reader, after each of its rounds.
    void RoundRead() { mRounds.fetch_add(1); }
    /// The writer, before its batch number batch (from 0): waits for one round more than batches
    /// written.
    void BeforeBatch(int batch) const
    {
        while (mRounds.load() <= batch)
            std::this_thread::yield();
    }

private:
    std::atomic<int> mRounds{0};
};

/// Whether the system builder has made every queued link.
inline bool SystemBuilderIdle()
{
    cPollLockGuard lock;
    return !gSystemBuilder->IsBusy();
}

/// Ticks the hand-driven framework and delivers messages and queued signals until the builder has
/// made every link, then a few rounds more for the answers the links bring.
inline void SettleIPCFramework()
{
    for (int i = 0; i < 20000; ++i) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
        QCoreApplication::processEvents();
        if (i > 4 && SystemBuilderIdle())
            break;
    }
    for (int i = 0; i < 4; ++i) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
        QCoreApplication::processEvents();
    }
}

} // namespace vntest

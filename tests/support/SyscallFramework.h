#pragma once

// Needs VNNetQT: for test executables that link it.

#include "VNNet/Core/ActionTickDriver.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/QT/FrameworkLifecycle.h"
#include "VNNet/QT/SyscallThread.h"

#include "tests/support/FrameworkSupport.h"

#include <memory>
#include <utility>

namespace vntest {

/// The framework running as in the program: router and system builder, the Syscall thread
/// dispatching and, when asked, the action-tick driver posting ticks every 20 ms. Objects the
/// test makes are made with MakeNetObject and destroyed before this (their destructors take
/// the poll lock); the test thread touches them only under cPollLockGuard.
class cRunningFramework
{
public:
    explicit cRunningFramework(bool ticks = true)
        : mFramework(Settings(ticks))
    {
        mFramework.Start();
    }

    /// The shut-down order of the program: ticks off, tick driver, then the Syscall thread.
    void Stop() { mFramework.Stop(); }

    cSyscallThread* SyscallThread() const { return mFramework.SyscallThread(); }
    cActionTickDriver* TickDriver() const { return mFramework.TickDriver(); }

private:
    static sFrameworkSettings Settings(bool ticks)
    {
        sFrameworkSettings settings;
        settings.mConnectionTable = false;
        settings.mHeartbeat = false;
        settings.mTicks = ticks;
        return settings;
    }

    cFrameworkLifecycle mFramework;
};

} // namespace vntest

#pragma once

// Needs VNNetQT: for test executables that link it.

#include "VNNet/Core/ActionTickDriver.h"
#include "VNNet/Core/SyscallInterface.h"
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
        : mScope(true)
    {
        if (ticks) {
            mTicks = std::make_unique<cActionTickDriver>();
            mTicks->StartTimer();
        }
        mSyscall = std::make_unique<cSyscallThread>();
        mSyscall->StartSyscall();
        SyscallSetStartTicks(ticks);
    }

    /// The shut-down order of the program: ticks off, tick driver, then the Syscall thread.
    ~cRunningFramework() { Stop(); }

    void Stop()
    {
        SyscallSetStartTicks(false);
        mTicks.reset();
        mSyscall.reset();
    }

    cSyscallThread* SyscallThread() const { return mSyscall.get(); }
    cActionTickDriver* TickDriver() const { return mTicks.get(); }

private:
    cFrameworkScope mScope;
    std::unique_ptr<cActionTickDriver> mTicks;
    std::unique_ptr<cSyscallThread> mSyscall;
};

} // namespace vntest

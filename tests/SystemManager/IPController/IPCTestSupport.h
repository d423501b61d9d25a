#pragma once

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/support/FrameworkSupport.h"

#include <QtCore/QCoreApplication>

namespace vntest {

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

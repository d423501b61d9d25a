#pragma once

#include "VNNet/Core/SyscallPollLock.h"

#include <memory>
#include <utility>

/// Holds the Syscall poll (dispatch) lock for its scope. Any thread; the lock is recursive, so a
/// guard may be taken where one is already held. Keep the scope short: the Syscall thread waits.
/// Emit Qt signals only after the guard is released: a directly connected slot (QML rebuilding a
/// list, say) would otherwise run with the Syscall thread waiting on it, and one that takes a
/// lock of its own inverts the lock order.
class cPollLockGuard
{
public:
    cPollLockGuard() { SyscallMessagesPollLock(); }
    ~cPollLockGuard() { SyscallMessagesPollUnLock(); }
    cPollLockGuard(const cPollLockGuard&) = delete;
    cPollLockGuard& operator=(const cPollLockGuard&) = delete;
};

/// Deletes a networked object under the poll lock: the derived destructors run before the base
/// one unregisters the object, and the Syscall thread must not call into it while they do.
struct sDeleteUnderPollLock
{
    template <typename tObject>
    void operator()(tObject* object) const
    {
        cPollLockGuard lock;
        delete object;
    }
};

/// A networked object owned off the Syscall thread: made and deleted under the poll lock.
template <typename tObject>
using tNetObjectPtr = std::unique_ptr<tObject, sDeleteUnderPollLock>;

/// Makes a networked object under the poll lock, as every networked object made off the Syscall
/// thread must be: it registers (and may join the tick list) in its base constructor, before the
/// derived constructor has run, so the Syscall thread must not reach it until it is whole.
template <typename tObject, typename... tArgs>
tNetObjectPtr<tObject> MakeNetObject(tArgs&&... args)
{
    cPollLockGuard lock;
    return tNetObjectPtr<tObject>(new tObject(std::forward<tArgs>(args)...));
}

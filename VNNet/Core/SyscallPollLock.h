#pragma once

// The registry's dispatch lock alone, for the many files that only lock: they need not see the
// system builder. Defined in SyscallInterface.cpp.

/// The registry's dispatch lock, for any thread that touches networked objects. Recursive. Taken
/// through cPollLockGuard (VNNet/Core/PollLock.h), never by hand.
void SyscallMessagesPollLock();
void SyscallMessagesPollUnLock();
/// Whether the calling thread holds that lock.
bool SyscallMessagesPollLockHeldByThisThread();

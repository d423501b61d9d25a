#pragma once

#include "VNNet/Core/TransmitRoom.h"
#include "VNNet/Core/VNTypes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class cVNNetMessage;

/// A hook that sees every message SyscallSendMessage is about to send; true means it took the
/// message and nothing is sent. Installed by whoever needs it (nothing in this system does).
class cSyscallSendMessageCallback
{
public:
    virtual ~cSyscallSendMessageCallback() = default;
    virtual bool SyscallSendMessageCallback(cVNNetMessage& message) = 0;
};

void SetSyscallSendMessageCallback(cSyscallSendMessageCallback* callback);

/// The sleep of the thread that dispatches the registry's queue. Posters call WakeAll after they
/// queue; the sleeper re-checks its condition under the wait mutex, so a post that falls between
/// the end of a poll and the sleep is never lost. Program-wide, lives as long as the process, so a
/// late poster on a connection thread can never wake a deleted condition. Any thread.
/// Lock order: the wait mutex is taken before the router's queue lock (inside the idle check),
/// never while holding it or the dispatch lock.
class cSyscallWaitCondition
{
public:
    /// Wakes every sleeper; costs no lock while nobody sleeps, nor once a wake is on its way to
    /// every sleeper (so a burst of posts to a sleeping dispatcher makes one system call, not one
    /// per post).
    void WakeAll();
    /// Sleeps while idle() holds. idle() runs under the wait mutex and must read state that
    /// posters change under a lock of their own, or through sequentially consistent atomics,
    /// before they call WakeAll (the router's queue count, a running flag).
    void WaitWhile(const std::function<bool()>& idle);

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::atomic<int> mSleepers{0};
    // Set (under mMutex) by the notify that wakes every sleeper; cleared by a sleeper, under
    // mMutex, before it checks idle() and sleeps again, so a post it did not see always notifies.
    std::atomic<bool> mWoken{false};
};

extern cSyscallWaitCondition& gSyscallWaitCondition;

/// Any thread. Connection 0 queues a copy for local dispatch and wakes the dispatcher; any other
/// id goes to the connection table (dropped without a report when no connection holds it).
void SyscallSendMessage(cVNNetMessage& message);
/// As SyscallSendMessage without the hook; connections get it as a datagram.
void SyscallSendDatagramMessage(const cVNNetMessage& message);
/// Only the connection branch of SyscallSendMessage: no hook, never the local queue.
void SendNetworkMessage(const cVNNetMessage& message);
/// Any thread, holding no lock a send takes: whether a long transfer to connectionId may send its
/// next message now, by the thresholds of nTransmitPacing (see cConnectionTableInterface). The
/// local connection (0), and any without a table, always has room. framesWritten, when given, is
/// what the link has written.
eTransmitRoom WatchTransmitRoom(UWORD connectionId, const std::shared_ptr<cTransmitRoomWaiter>& waiter,
                                ULONG* framesWritten = nullptr);
/// Id of the connection to host, opening one when there is none; 0xFFFF when neither works.
/// Blocks while a connection is opened.
UWORD NetworkFindConnection(const char* host);

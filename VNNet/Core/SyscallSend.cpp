#include "VNNet/Core/SyscallSend.h"

#include "VNNet/Core/ConnectionTableInterface.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/VNNetMessage.h"

#include <string>
#include <thread>

namespace {

// Atomic so that posters on any thread read a whole pointer. The connection table is set before
// the threads that use it start and cleared after those stop; the hook may be replaced while
// threads send (a test's recorder), so its callers are counted and a replacement waits for them.
std::atomic<cSyscallSendMessageCallback*> gSendHook{nullptr};
std::atomic<int> gSendHookCallers{0};
std::atomic<cConnectionTableInterface*> gConnectionTable{nullptr};

} // namespace

// Never destroyed: the Syscall thread may still sleep on it when the process ends by exit().
cSyscallWaitCondition& gSyscallWaitCondition = *new cSyscallWaitCondition;

void cSyscallWaitCondition::WakeAll()
{
    // A sleeper counts itself and clears mWoken before it checks idle(), and keeps the mutex until
    // it sleeps, so either it sees the poster's change or the poster sees it counted and not yet
    // woken, and notifies under the mutex. A set mWoken means every sleeper has been woken since
    // it last checked idle() and will check again.
    if (mSleepers.load() == 0 || mWoken.load())
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mWoken.load())
            return;
        mWoken.store(true);
    }
    // After the unlock, so a woken sleeper does not block on the mutex at once: a sleeper that
    // checked idle() before this post is waiting by now (it held the mutex until it waited), and
    // one that checks later sees the post. The condition lives as long as the process.
    mCondition.notify_all();
}

void cSyscallWaitCondition::WaitWhile(const std::function<bool()>& idle)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mSleepers.fetch_add(1);
    for (;;) {
        mWoken.store(false);
        if (!idle())
            break;
        mCondition.wait(lock);
    }
    mSleepers.fetch_sub(1);
}

void SetSyscallSendMessageCallback(cSyscallSendMessageCallback* callback)
{
    gSendHook.store(callback);
    // A sender that took the old hook before the store may still be inside it.
    while (gSendHookCallers.load() != 0)
        std::this_thread::yield();
}

void SetConnectionTableInterface(cConnectionTableInterface* table)
{
    gConnectionTable.store(table);
}

cConnectionTableInterface* GetConnectionTableInterface()
{
    return gConnectionTable.load(std::memory_order_acquire);
}

void SyscallSendMessage(cVNNetMessage& message)
{
    // No hook, no count: the program itself never installs one.
    if (gSendHook.load(std::memory_order_relaxed) != nullptr) {
        gSendHookCallers.fetch_add(1);
        cSyscallSendMessageCallback* hook = gSendHook.load();
        const bool taken = hook != nullptr && hook->SyscallSendMessageCallback(message);
        gSendHookCallers.fetch_sub(1);
        if (taken)
            return;
    }
    if (message.GetConnectionId() != 0) {
        SendNetworkMessage(message);
        return;
    }
    if (gRegistryRouter)
        gRegistryRouter->PostLocalMessage(message);
}

void SyscallSendDatagramMessage(const cVNNetMessage& message)
{
    if (message.GetConnectionId() != 0) {
        if (cConnectionTableInterface* table = GetConnectionTableInterface())
            table->SendNetworkDatagramMessage(message);
        return;
    }
    if (gRegistryRouter)
        gRegistryRouter->PostLocalMessage(message);
}

void SendNetworkMessage(const cVNNetMessage& message)
{
    if (cConnectionTableInterface* table = GetConnectionTableInterface())
        table->SendNetworkMessage(message);
}

eTransmitRoom WatchTransmitRoom(UWORD connectionId, const std::shared_ptr<cTransmitRoomWaiter>& waiter,
                                ULONG* framesWritten)
{
    ULONG written = 0;
    eTransmitRoom room = eTransmitRoom::Room;
    // Without a table nothing queues for a link: a send goes to the hook or nowhere, at once.
    cConnectionTableInterface* table = connectionId != 0 ? GetConnectionTableInterface() : nullptr;
    if (table)
        room = table->WatchTransmitRoom(connectionId, nTransmitPacing::kHighWater, nTransmitPacing::kLowWater, waiter,
                                        written);
    if (framesWritten)
        *framesWritten = written;
    return room;
}

UWORD NetworkFindConnection(const char* host)
{
    cConnectionTableInterface* table = GetConnectionTableInterface();
    if (!table || !host)
        return 0xFFFF;
    const std::string name(host);
    const UWORD id = table->GetConnectionIDFromHostName(name);
    if (id != 0xFFFF)
        return id;
    return table->OutgoingRemoteConnection(name);
}

/*
 * Sets up and takes down the registry router and the system builder, and reaches them, the
 * connection table and the tick switch through free functions. The router is made before the
 * builder and deleted after it. The forwarding functions test for the router or table at each
 * call, so without one they do nothing or return zero, false or an empty string.
 */
#include "VNNet/Core/SyscallInterface.h"

#include "VNNet/Core/TickDemand.h"

#include "VNNet/Core/ConnectionTableInterface.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"

#include <atomic>
#include <mutex>

cSystemBuilder* gSystemBuilder = nullptr;

namespace {

std::mutex gStartTicksMutex;
bool gStartTicks = false;
std::atomic<tConnectionTableFactory> gConnectionTableFactory{nullptr};

} // namespace

void SetConnectionTableFactory(tConnectionTableFactory factory)
{
    gConnectionTableFactory.store(factory);
}

cConnectionTableInterface* NetworkInitialise()
{
    // Nothing is remembered here: each call runs the factory again, so handing back a table
    // already made is the factory's part.
    if (tConnectionTableFactory factory = gConnectionTableFactory.load())
        return factory();
    return GetConnectionTableInterface();
}

cConnectionTableInterface* InitialiseSyscall(
    cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour behaviour, bool createSystemBuilder)
{
    if (gRegistryRouter) {
        // A second router would orphan every object registered with the first.
        DEBUG_ERR_TRACE("Syscall is already initialised");
        return NetworkInitialise();
    }
    // Stored before the builder is constructed, so that the router is already reachable then.
    gRegistryRouter = new cRegistryRouter;
    if (createSystemBuilder)
        gSystemBuilder = new cSystemBuilder("VNNet System Builder", 0, 200, behaviour, nullptr);
    return NetworkInitialise();
}

void SetSystemBuilder(cSystemBuilder* builder)
{
    if (gSystemBuilder) {
        DEBUG_ERR_TRACE("SystemBuilder allready set!");
        // The refused builder stays the caller's; one that is accepted is deleted by
        // UninitialiseSyscall and so must come from new.
        return;
    }
    gSystemBuilder = builder;
}

void UninitialiseSyscall()
{
    if (gSystemBuilder) {
        delete gSystemBuilder;
        gSystemBuilder = nullptr;
    }
    if (gRegistryRouter) {
        delete gRegistryRouter;
        // Cleared so that the functions below see no router and InitialiseSyscall can make a new
        // one.
        gRegistryRouter = nullptr;
    }
}

bool SyscallGetStartTicks()
{
    std::lock_guard<std::mutex> lock(gStartTicksMutex);
    return gStartTicks;
}

void SyscallSetStartTicks(bool start)
{
    {
        // The lock ends before the wake, so a woken thread reads the new value without waiting for
        // this one.
        std::lock_guard<std::mutex> lock(gStartTicksMutex);
        gStartTicks = start;
    }
    // A tick thread resting while ticks were off looks again.
    cTickDemand::Instance().Wake();
}

void SendNetworkDatagramMessage(const cVNNetMessage& message)
{
    if (cConnectionTableInterface* table = GetConnectionTableInterface())
        table->SendNetworkDatagramMessage(message);
}

ULONG SyscallGetNumberOfMessagesInBuffer()
{
    return gRegistryRouter ? gRegistryRouter->GetNumberOfMessagesInBuffer() : 0;
}

void SyscallMessagesPollLock()
{
    if (gRegistryRouter)
        gRegistryRouter->MessagesPollLock();
}

void SyscallMessagesPollUnLock()
{
    if (gRegistryRouter)
        gRegistryRouter->MessagesPollUnLock();
}

bool SyscallMessagesPollLockHeldByThisThread()
{
    return gRegistryRouter && gRegistryRouter->DispatchLockHeldByThisThread();
}

bool SyscallWaitUntilQueueDelivered(int timeoutMs)
{
    // Without a router the result is false at once, not true as for an empty queue.
    return gRegistryRouter && gRegistryRouter->WaitUntilQueueDelivered(timeoutMs);
}

std::string NetworkGetHostNameFromConnId(UWORD connectionId)
{
    if (cConnectionTableInterface* table = GetConnectionTableInterface())
        return table->GetHostNameFromConnectionID(connectionId);
    return std::string();
}

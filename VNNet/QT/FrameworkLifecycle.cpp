#include "VNNet/QT/FrameworkLifecycle.h"

#include "VNNet/Core/ActionTickDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/QT/NetworkConnection.h"
#include "VNNet/QT/SyscallThread.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace {

/// The lifecycle whose threads run, for the exit path.
std::atomic<cFrameworkLifecycle*> gRunningLifecycle{nullptr};

void StopRunningThreadsAtExit()
{
    if (cFrameworkLifecycle* running = gRunningLifecycle.exchange(nullptr))
        running->StopThreadsForExit();
}

} // namespace

cFrameworkLifecycle::cFrameworkLifecycle(const sFrameworkSettings& settings)
    : mSettings(settings)
{
}

cFrameworkLifecycle::~cFrameworkLifecycle()
{
    Shutdown();
}

bool cFrameworkLifecycle::Initialise()
{
    if (mStage != eStage::eDown)
        return mStage != eStage::eStopped;
    if (gRegistryRouter) {
        // Another owner runs the framework; uninitialising it later would pull it from under them.
        DEBUG_ERR_TRACE("The framework is already initialised; this start-up does nothing");
        return false;
    }
    if (mSettings.mConnectionTable) {
        RegisterNetworkConnectionFactory();
        mOwnsFactory = true;
    }
    cConnectionTableInterface* table = InitialiseSyscall(mSettings.mBehaviour, mSettings.mSystemBuilder);
    if (mSettings.mConnectionTable) {
        cNetworkConnection* made = cNetworkConnection::Instance();
        mOwnsTable = made != nullptr;
        if (!table || !made)
            DEBUG_ERR_TRACE("No connection table: the framework runs without connections");
        else if (mSettings.mHeartbeat)
            made->InitialiseLostComms(mSettings.mHeartbeatSettings);
    }
    mSyscall = std::make_unique<cSyscallThread>();
    if (mSettings.mTicks) {
        // A networked object: it joins the tick list as it registers.
        mTicks = MakeNetObject<cActionTickDriver>();
        mTicks->StartTimer();
    }
    mStage = eStage::eInitialised;
    return true;
}

bool cFrameworkLifecycle::Start()
{
    if (mStage == eStage::eRunning)
        return true;
    if (mStage == eStage::eStopped) {
        DEBUG_ERR_TRACE("A stopped framework cannot start again");
        return false;
    }
    if (mStage == eStage::eDown && !Initialise())
        return false;
    if (mSettings.mTCPServer)
        mServer = std::make_unique<cVNNetTCPServer>(nullptr, mSettings.mTCPServerPort);
    mSyscall->StartSyscall();
    SyscallSetStartTicks(mTicks != nullptr);
    mStage = eStage::eRunning;
    // exit() can come from anywhere while the threads run (Qt's own when the display goes, a
    // library giving up): the process's objects are then destroyed under the threads' feet
    // unless they are stopped first.
    static const bool kHooked = std::atexit(&StopRunningThreadsAtExit) == 0;
    if (!kHooked)
        DEBUG_ERR_TRACE("No exit hook: an exit() while the framework runs may not end");
    gRunningLifecycle.store(this);
    return true;
}

cNetworkConnection* cFrameworkLifecycle::Table() const
{
    return mOwnsTable ? gNetworkConnection.load() : nullptr;
}

void cFrameworkLifecycle::Stop()
{
    if (mStage == eStage::eDown || mStage == eStage::eStopped)
        return;
    cFrameworkLifecycle* self = this;
    gRunningLifecycle.compare_exchange_strong(self, nullptr);
    // No new connections while the rest goes down.
    mServer.reset();
    SyscallSetStartTicks(false);
    mTicks.reset();
    mSyscall.reset();
    mStage = eStage::eStopped;
}

void cFrameworkLifecycle::StopThreadsForExit()
{
    // Bounded: a thread that does not come (it holds up the caller, or is the caller) is left to
    // the end of the process rather than waited for.
    constexpr std::chrono::milliseconds kLimit(500);
    SyscallSetStartTicks(false);
    if (mTicks && !mTicks->StopTicksAndWaitFor(kLimit))
        DEBUG_ERR_TRACE("The tick thread did not end at exit");
    if (mSyscall && !mSyscall->StopFor(kLimit))
        DEBUG_ERR_TRACE("The Syscall thread did not end at exit");
}

void cFrameworkLifecycle::Shutdown()
{
    if (mStage == eStage::eDown)
        return;
    Stop();
    if (mOwnsTable) {
        // The table of now: a disconnection from an offline unit replaces the one made at start.
        if (cNetworkConnection* table = gNetworkConnection.load())
            table->UninitialiseLostComms();
        cNetworkConnection::DeleteInstance();
        mOwnsTable = false;
    }
    UninitialiseSyscall();
    if (mOwnsFactory) {
        SetConnectionTableFactory(nullptr);
        mOwnsFactory = false;
    }
    mStage = eStage::eDown;
}

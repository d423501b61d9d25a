#pragma once

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/QT/ConnectionBaseQt.h"
#include "VNNet/QT/LostComms.h"

#include <QtCore/QtGlobal>

#include <memory>

class cActionTickDriver;
class cNetworkConnection;
class cSyscallThread;
class cVNNetTCPServer;

/// What the framework runs with. The defaults are the program's: router and system builder,
/// the connection table with its heartbeat, ticks, and no TCP server (an offline run makes its own).
struct sFrameworkSettings
{
    cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour mBehaviour =
        cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks;
    bool mSystemBuilder = true;
    /// The connection table, made through InitialiseSyscall. Without it the framework uses
    /// whatever table is installed (none, or a test's).
    bool mConnectionTable = true;
    /// The lost-communications sender and receiver on the table (needs the table).
    bool mHeartbeat = true;
    sLostCommsSettings mHeartbeatSettings;
    /// The action-tick driver.
    bool mTicks = true;
    /// A TCP server handing accepted connections to the table, opened when dispatching starts.
    bool mTCPServer = false;
    quint16 mTCPServerPort = nLink::kTCPPort; // 0: a free port, see Server()->serverPort()
};

/// The framework's start and stop sequence, once for the program and every test that runs it.
/// Initialise: InitialiseSyscall (router, system builder, connection table), the heartbeat, the
/// Syscall thread object, the action-tick driver with its first tick queued. Start: the TCP
/// server, the Syscall thread dispatching, ticks enabled. Stop and Shutdown: the reverse. Between
/// Initialise and Start the caller makes what must exist before the first dispatch; between Stop
/// and Shutdown it deletes its networked objects. Made, used and deleted on the main thread.
class cFrameworkLifecycle
{
public:
    enum class eStage
    {
        eDown,
        eInitialised,
        eRunning,
        eStopped
    };

    explicit cFrameworkLifecycle(const sFrameworkSettings& settings = sFrameworkSettings());
    /// Shutdown.
    ~cFrameworkLifecycle();
    cFrameworkLifecycle(const cFrameworkLifecycle&) = delete;
    cFrameworkLifecycle& operator=(const cFrameworkLifecycle&) = delete;

    /// Start-up up to dispatching. Returns false and reports when the framework is already
    /// initialised (by another lifecycle or by hand): this one then owns and stops nothing.
    bool Initialise();
    /// Initialises when not done yet, then opens the server, starts dispatching and enables ticks.
    bool Start();
    /// Closes the server, disables ticks, ends the tick thread, then the Syscall thread (which
    /// leaves the system builder idle). Nothing dispatches afterwards. Safe to call again.
    void Stop();
    /// Stop, then the heartbeat, the connection table and UninitialiseSyscall. Every other
    /// networked object must be gone by then. Safe to call again.
    void Shutdown();
    /// The exit path (run by the process's exit hook while this lifecycle runs): ticks off, the
    /// tick and Syscall threads asked to end and waited for a little, nothing deleted, so that
    /// what the process destroys next has no thread waiting on it. Any thread.
    void StopThreadsForExit();

    eStage Stage() const { return mStage; }
    cSyscallThread* SyscallThread() const { return mSyscall.get(); }
    cActionTickDriver* TickDriver() const { return mTicks.get(); }
    /// The program's connection table while this lifecycle owns one (also after it was replaced).
    cNetworkConnection* Table() const;
    /// Null unless running with a server.
    cVNNetTCPServer* Server() const { return mServer.get(); }

private:
    sFrameworkSettings mSettings;
    eStage mStage = eStage::eDown;
    bool mOwnsFactory = false;
    bool mOwnsTable = false;
    std::unique_ptr<cSyscallThread> mSyscall;
    tNetObjectPtr<cActionTickDriver> mTicks;
    std::unique_ptr<cVNNetTCPServer> mServer;
};

#pragma once

// Needs VNNetQT and Qt5::Network: for test executables that link them.

#include "VNNet/QT/FrameworkLifecycle.h"
#include "VNNet/QT/NetworkConnection.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include "tests/support/SyscallFramework.h"

#include <string>

namespace vntest {

/// The process's stack as the program runs it (connection table made through InitialiseSyscall,
/// router and system builder, Syscall thread, ticks when asked), through the program's start and
/// stop sequence, plus its own TCP server on a free loopback port, and outgoing attempts aimed at
/// that port. A path "127.0.0.1/<name>" then reaches a local object the long way: out over one TCP
/// connection and back in over the other, through the same router. Main thread.
class cLoopbackStack
{
public:
    static constexpr const char* kHost = "127.0.0.1";

    explicit cLoopbackStack(bool ticks = true)
        : mFramework(Settings(ticks))
    {
        mFramework.Start();
        sClientConnectionSettings settings;
        settings.mPort = mFramework.Server()->serverPort();
        mFramework.Table()->SetClientConnectionSettings(settings);
    }
    /// The program's shut-down order: no new connections, ticks and Syscall thread, then the
    /// table with every connection.
    ~cLoopbackStack() = default;
    cLoopbackStack(const cLoopbackStack&) = delete;
    cLoopbackStack& operator=(const cLoopbackStack&) = delete;

    bool IsListening() const { return mFramework.Server()->isListening(); }
    quint16 ServerPort() const { return mFramework.Server()->serverPort(); }
    cNetworkConnection* Table() const { return mFramework.Table(); }
    /// "127.0.0.1/<name>": the local object reached over TCP.
    static std::string PathOf(const std::string& name) { return std::string(kHost) + "/" + name; }

private:
    /// No heartbeat runs: a loop within one process never goes quiet, and the heartbeat has
    /// tests of its own.
    static sFrameworkSettings Settings(bool ticks)
    {
        sFrameworkSettings settings;
        settings.mHeartbeat = false;
        settings.mTicks = ticks;
        settings.mTCPServer = true;
        settings.mTCPServerPort = 0;
        return settings;
    }

    cFrameworkLifecycle mFramework;
};

} // namespace vntest

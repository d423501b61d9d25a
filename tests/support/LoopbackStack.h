#pragma once

// Needs VNNetQT and Qt5::Network: for test executables that link them.

#include "VNNet/QT/NetworkConnection.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include "tests/support/SyscallFramework.h"

#include <memory>
#include <string>

namespace vntest {

/// The process's stack as the program runs it (connection table made through InitialiseSyscall,
/// router and system builder, Syscall thread, ticks when asked) plus its own TCP
/// server on a free loopback port, and outgoing attempts aimed at that port. A path
/// "127.0.0.1/<name>" then reaches a local object the long way: out over one TCP connection and
/// back in over the other, through the same router. Main thread.
class cLoopbackStack
{
public:
    static constexpr const char* kHost = "127.0.0.1";

    /// No heartbeat runs: a loop within one process never goes quiet, and the heartbeat has
    /// tests of its own.
    explicit cLoopbackStack(bool ticks = true)
    {
        RegisterNetworkConnectionFactory();
        mFramework = std::make_unique<cRunningFramework>(ticks);
        mTable = cNetworkConnection::Instance();
        mServer = std::make_unique<cVNNetTCPServer>(nullptr, 0);
        sClientConnectionSettings settings;
        settings.mPort = mServer->serverPort();
        mTable->SetClientConnectionSettings(settings);
    }
    /// The program's shut-down order: no new connections, ticks and Syscall thread, then the
    /// table with every connection.
    ~cLoopbackStack()
    {
        mServer.reset();
        mFramework->Stop();
        cNetworkConnection::DeleteInstance();
        mFramework.reset();
        SetConnectionTableFactory(nullptr);
    }
    cLoopbackStack(const cLoopbackStack&) = delete;
    cLoopbackStack& operator=(const cLoopbackStack&) = delete;

    bool IsListening() const { return mServer->isListening(); }
    cNetworkConnection* Table() const { return mTable; }
    /// "127.0.0.1/<name>": the local object reached over TCP.
    static std::string PathOf(const std::string& name) { return std::string(kHost) + "/" + name; }

private:
    std::unique_ptr<cRunningFramework> mFramework;
    cNetworkConnection* mTable = nullptr;
    std::unique_ptr<cVNNetTCPServer> mServer;
};

} // namespace vntest

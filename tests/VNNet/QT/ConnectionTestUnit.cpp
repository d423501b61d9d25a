// The unit side of the connection tests, in a process of its own so that its registry and
// connection table are independent of the test's: InitialiseSyscall, the heartbeat, a TCP server
// on a free port, one networked object and the Syscall thread. Prints "PORT <n>" once it serves,
// then one line per event ("CONNECTIONS <n>", "TERMINATED <id> <lost>", "LOSTCOMMS <id>").
// Commands on standard input, one a line: "disconnect" ends every connection with a bye,
// "silence" stops its heartbeat, "quit" (or the end of input) shuts down in order.
//   ConnectionTestUnit [heartbeat period ms] [time to live ticks]
#include "tests/VNNet/QT/ConnectionTestUnit.h"

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/QT/FrameworkLifecycle.h"
#include "VNNet/QT/NetworkConnection.h"
#include "VNNet/QT/VNNetTCPServer.h"
#include "tests/support/StdinCommands.h"

#include <QtCore/QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::mutex gPrintMutex;

void Print(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gPrintMutex);
    // Traces print without an end of line: start on a line of our own.
    std::fprintf(stdout, "\n%s\n", line.c_str());
    std::fflush(stdout);
}

class cTestUnitObject : public cNetObject
{
public:
    cTestUnitObject()
        : cNetObject(nTestUnit::kObjectName, 2, false, false)
    {
    }
    ~cTestUnitObject() override { Unregister(); }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        if (message.GetMethod() != nTestUnit::kEcho || message.GetLength() < 2) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        const UWORD value = message.GetDataBufferUWORD(0);
        cVNNetMessage reply;
        reply.SetConnectionId(message.GetConnectionId());
        reply.SetDestination(message.GetSource());
        reply.SetSource(mHandle);
        reply.SetMethod(nTestUnit::kEchoReply);
        reply.AppendDataBufferUWORD(value);
        SyscallSendMessage(reply);

        cVNNetMessage change;
        change.SetConnectionId(0xFFFF);
        change.SetDestination(0xFFFF);
        change.SetSource(mHandle);
        change.SetMethod(PARAMETER_BASE);
        change.AppendDataBufferUWORD(value);
        InformOtherObjects(change);
    }

    void ConnectionTerminated(UWORD connectionId, bool lostComms) override
    {
        cNetObject::ConnectionTerminated(connectionId, lostComms);
        Print("TERMINATED " + std::to_string(connectionId) + " " + (lostComms ? "1" : "0"));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    sLostCommsSettings heartbeat;
    if (argc > 1)
        heartbeat.mPeriodMs = std::atoi(argv[1]);
    if (argc > 2)
        heartbeat.mTimeToLive = UBYTE(std::atoi(argv[2]));

    // The program's start-up, with a server on a free port and no ticks.
    sFrameworkSettings settings;
    settings.mHeartbeatSettings = heartbeat;
    settings.mTicks = false;
    settings.mTCPServer = true;
    settings.mTCPServerPort = 0;
    cFrameworkLifecycle framework(settings);
    if (!framework.Start() || !framework.Server()->isListening())
        return 2;
    cNetworkConnection* table = framework.Table();
    QObject::connect(table, &cNetworkConnection::NumberOfConnectionsChanged,
                     [](UBYTE count) { Print("CONNECTIONS " + std::to_string(count)); });
    QObject::connect(table, &cNetworkConnection::LostComms,
                     [](UWORD id, std::string) { Print("LOSTCOMMS " + std::to_string(id)); });
    tNetObjectPtr<cTestUnitObject> object = MakeNetObject<cTestUnitObject>();

    const vntest::cStdinCommands commands([&](const std::string& command) {
        if (command == "disconnect") {
            for (UWORD id = 1; id <= nNetworkConnection::kMaxConnections; ++id)
                if (table->GetConnectionThreadFromConnectionID(id))
                    table->DisconnectConnectionID(id);
        } else if (command == "silence") {
            table->UninitialiseLostComms();
            Print("SILENT");
        } else if (command == "quit") {
            app.quit();
        }
    });
    Print("PORT " + std::to_string(framework.Server()->serverPort()));

    app.exec();

    // Nothing dispatches once stopped, so the object can go; then the rest of the shut-down.
    framework.Stop();
    {
        cPollLockGuard lock;
        object.reset();
    }
    framework.Shutdown();
    Print("BYE");
    return 0;
}

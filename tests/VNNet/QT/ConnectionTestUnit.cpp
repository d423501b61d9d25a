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
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/QT/NetworkConnection.h"
#include "VNNet/QT/SyscallThread.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    cTestUnitObject() : cNetObject(nTestUnit::kObjectName, 2, false, false) {}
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

    RegisterNetworkConnectionFactory();
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks, true);
    cNetworkConnection* table = cNetworkConnection::Instance();
    table->InitialiseLostComms(heartbeat);
    QObject::connect(table, &cNetworkConnection::NumberOfConnectionsChanged,
                     [](UBYTE count) { Print("CONNECTIONS " + std::to_string(count)); });
    QObject::connect(table, &cNetworkConnection::LostComms,
                     [](UWORD id, std::string) { Print("LOSTCOMMS " + std::to_string(id)); });

    auto* syscall = new cSyscallThread;
    syscall->StartSyscall();
    std::unique_ptr<cTestUnitObject> object = MakeNetObject<cTestUnitObject>();

    auto* server = new cVNNetTCPServer(nullptr, 0);
    if (!server->isListening())
        return 2;

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, size_t(got));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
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
        }
    });
    Print("PORT " + std::to_string(server->serverPort()));

    app.exec();

    delete server;
    syscall->QuitSyscallAndWait();
    {
        cPollLockGuard lock;
        object.reset();
    }
    delete syscall;
    table->UninitialiseLostComms();
    cNetworkConnection::DeleteInstance();
    UninitialiseSyscall();
    Print("BYE");
    return 0;
}

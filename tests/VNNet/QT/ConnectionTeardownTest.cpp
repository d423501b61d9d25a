// Every way a connection ends, over real loopback sockets with the unit in a helper process: the
// end is handled once, every object is told, and no thread or socket is left behind.
#include "tests/VNNet/QT/ConnectionTestSupport.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include <QtNetwork/QTcpSocket>

namespace {

using namespace vntest;

const std::string kUnitPath = std::string("127.0.0.1/") + nTestUnit::kObjectName;

enum class eEnd { LocalDisconnect, UnitBye, UnitKilled, HeartbeatLost, LocalHostDisconnect };

struct sEndCase
{
    const char* mName;
    eEnd mEnd;
};

class ConnectionEndTest : public ::testing::TestWithParam<sEndCase>
{
};

TEST_P(ConnectionEndTest, EndsOnceTellsEveryObjectAndLeavesNothingBehind)
{
    const eEnd end = GetParam().mEnd;
    const bool lost = end == eEnd::HeartbeatLost;
    cUnitProcess unit;
    ASSERT_NE(unit.Port(), 0);
    cLocalStack stack(lost ? Heartbeat(50, 20) : Heartbeat());
    stack.KnockOn(unit.Port());
    auto probe = MakeNetObject<cProbe>("Probe");
    std::vector<std::pair<UWORD, std::string>> disconnected;
    std::vector<std::pair<UWORD, std::string>> lostComms;
    std::vector<std::pair<UWORD, bool>> warnings;
    QObject::connect(stack.Table(), &cNetworkConnection::ConnectionDisconnected,
                     [&](UWORD id, std::string host, bool, QAbstractSocket::SocketError) {
                         disconnected.emplace_back(id, host);
                     });
    // Queued, as the system manager connects it: the lost-comms teardown runs on the receiver's thread.
    QObject::connect(stack.Table(), &cNetworkConnection::LostComms, stack.Table(),
                     [&](UWORD id, std::string host) { lostComms.emplace_back(id, host); }, Qt::QueuedConnection);
    QObject::connect(stack.Table(), &cNetworkConnection::UnitLowTTLWarning, stack.Table(),
                     [&](UWORD id, bool low) { warnings.emplace_back(id, low); }, Qt::QueuedConnection);
    // In the order the table emits them, on whichever thread runs the teardown.
    std::mutex orderMutex;
    std::vector<std::string> order;
    QObject::connect(stack.Table(), &cNetworkConnection::ConnectionDisconnected,
                     [&](UWORD, std::string, bool, QAbstractSocket::SocketError) {
                         std::lock_guard<std::mutex> lock(orderMutex);
                         order.push_back("disconnected");
                     });
    QObject::connect(stack.Table(), &cNetworkConnection::LostComms, [&](UWORD, std::string) {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back("lost");
    });
    cRecordingEventLogger log;
    const int threadsBefore = ThreadCount();
    const int socketsBefore = SocketCount();

    probe->Find(kUnitPath);
    sSeenMessage found;
    ASSERT_TRUE(WaitUntil([&] { return probe->Nth(M_REPLY_OK, 0, found); }, 10000));
    const UWORD id = found.connectionId;
    ASSERT_EQ(id, 1);
    EXPECT_TRUE(log.Contains("Outgoing Remote Connection: 1 - \"127.0.0.1\""));
    EXPECT_TRUE(log.Contains("Connection made to 127.0.0.1 (VNNet)"));
    ASSERT_TRUE(unit.WaitForLine("CONNECTIONS 1"));
    EXPECT_GT(ThreadCount(), threadsBefore) << "the connection runs on a thread of its own";

    switch (end) {
    case eEnd::LocalDisconnect:
        stack.Table()->DisconnectConnectionID(id);
        break;
    case eEnd::LocalHostDisconnect:
        stack.Table()->DisconnectFromHost("127.0.0.1");
        break;
    case eEnd::UnitBye:
        unit.Command("disconnect");
        break;
    case eEnd::UnitKilled:
        unit.Kill();
        break;
    case eEnd::HeartbeatLost:
        unit.Command("silence");
        break;
    }

    ASSERT_TRUE(WaitUntil([&] { return stack.Table()->GetNumberOfConnections() == 0 && !probe->Ends().empty(); },
                          15000));
    ASSERT_TRUE(WaitUntil([&] { return !lost || !lostComms.empty(); }));
    EXPECT_EQ(probe->Ends(), (std::vector<std::pair<UWORD, bool>>{{id, lost}}));
    EXPECT_EQ(disconnected, (std::vector<std::pair<UWORD, std::string>>{{id, "127.0.0.1"}}));
    {
        std::lock_guard<std::mutex> lock(orderMutex);
        EXPECT_EQ(order, lost ? (std::vector<std::string>{"disconnected", "lost"})
                              : (std::vector<std::string>{"disconnected"}))
            << "a lost connection is torn down first, then reported lost";
    }
    EXPECT_TRUE(log.Contains("127.0.0.1 Disconnected (VNNet)"));
    if (end == eEnd::UnitKilled) {
        EXPECT_TRUE(log.Contains("\" -- \"127.0.0.1\"")) << "the socket's error ends it";
    }
    if (lost) {
        EXPECT_EQ(lostComms, (std::vector<std::pair<UWORD, std::string>>{{id, "127.0.0.1"}}));
        EXPECT_TRUE(log.Contains("Communication lost to unit - 127.0.0.1"));
        ASSERT_FALSE(warnings.empty());
        EXPECT_EQ(warnings.front(), std::make_pair(id, true)) << "the unit went quiet before it was lost";
    } else {
        EXPECT_TRUE(lostComms.empty());
    }
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threadsBefore && SocketCount() == socketsBefore; }))
        << "threads " << ThreadCount() << " of " << threadsBefore << ", sockets " << SocketCount() << " of "
        << socketsBefore;
    if (end != eEnd::UnitKilled) {
        // The unit's side ends as well, once, with every object told.
        EXPECT_TRUE(unit.WaitForLine("TERMINATED 1 "));
        EXPECT_TRUE(unit.WaitForLine("CONNECTIONS 0"));
        EXPECT_EQ(unit.Count("TERMINATED 1 0") + unit.Count("TERMINATED 1 1"), 1);
    }
    // Nothing more arrives later for the same end.
    QCoreApplication::processEvents();
    EXPECT_EQ(disconnected.size(), 1u);
    EXPECT_EQ(probe->Ends().size(), 1u);
    probe.reset();
}

INSTANTIATE_TEST_SUITE_P(Ends, ConnectionEndTest,
                         ::testing::Values(sEndCase{"LocalDisconnect", eEnd::LocalDisconnect},
                                           sEndCase{"LocalHostDisconnect", eEnd::LocalHostDisconnect},
                                           sEndCase{"UnitBye", eEnd::UnitBye},
                                           sEndCase{"UnitKilled", eEnd::UnitKilled},
                                           sEndCase{"HeartbeatLost", eEnd::HeartbeatLost}),
                         [](const ::testing::TestParamInfo<sEndCase>& info) { return std::string(info.param.mName); });

TEST(ConnectionServingSideTest, APeerThatSendsNoHelloGetsNoDatagramChannelAndEndsCleanly)
{
    cLocalStack stack;
    cVNNetTCPServer server(nullptr, 0);
    ASSERT_TRUE(server.isListening());
    const int threadsBefore = ThreadCount();
    cRecordingEventLogger log;
    struct sDisconnected
    {
        UWORD mId;
        std::string mHost;
        bool mError;
        QAbstractSocket::SocketError mSocketError;
    };
    std::vector<sDisconnected> disconnected;
    QObject::connect(stack.Table(), &cNetworkConnection::ConnectionDisconnected,
                     [&](UWORD id, std::string host, bool error, QAbstractSocket::SocketError socketError) {
                         disconnected.push_back({id, host, error, socketError});
                     });
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(WaitUntil([&] { return stack.Table()->GetNumberOfConnections() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return stack.Table()->GetHostNameFromConnectionID(1) == "127.0.0.1"; }));
    EXPECT_EQ(stack.Table()->GetHostStringFromConnectionID(1), "127.0.0.1 - Server Side");
    UBYTE heartbeat = nLostComms::kHeartbeatByte;
    EXPECT_FALSE(stack.Table()->SendNetworkDatagramMessage(&heartbeat, 1, 1)) << "no datagram channel";
    peer.disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return stack.Table()->GetNumberOfConnections() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threadsBefore; }));
    // A peer's close is the end of the connection, not an error of it.
    ASSERT_EQ(disconnected.size(), 1u);
    EXPECT_EQ(disconnected[0].mId, 1);
    EXPECT_EQ(disconnected[0].mHost, "127.0.0.1");
    EXPECT_FALSE(disconnected[0].mError);
    EXPECT_EQ(disconnected[0].mSocketError, QAbstractSocket::UnknownSocketError);
    for (const char* trace : {"Incoming Remote Connection", "Connection made from 127.0.0.1 - Server Side (VNNet)",
                              "127.0.0.1 - Server Side Disconnected (VNNet)"})
        EXPECT_TRUE(log.Contains(trace)) << trace;
}

TEST(ConnectionSoakTest, OpeningAndClosingWithMessagesInFlightLeavesNothingBehind)
{
    cUnitProcess unit;
    ASSERT_NE(unit.Port(), 0);
    cLocalStack stack;
    stack.KnockOn(unit.Port());
    auto probe = MakeNetObject<cProbe>("Probe");
    const int threadsBefore = ThreadCount();
    const int socketsBefore = SocketCount();
    int disconnects = 0;
    QObject::connect(stack.Table(), &cNetworkConnection::ConnectionDisconnected,
                     [&](UWORD, std::string, bool, QAbstractSocket::SocketError) { ++disconnects; });

    probe->Find(kUnitPath);
    sSeenMessage found;
    ASSERT_TRUE(WaitUntil([&] { return probe->Nth(M_REPLY_OK, 0, found); }, 10000));
    const UWORD handle = Word(found);
    ASSERT_TRUE(unit.WaitForLine("CONNECTIONS 1"));
    stack.Table()->DisconnectConnectionID(found.connectionId);
    ASSERT_TRUE(WaitUntil([&] { return stack.Table()->GetNumberOfConnections() == 0; }));
    ASSERT_TRUE(unit.WaitForLine("CONNECTIONS 0"));

    constexpr int kRounds = 12;
    constexpr int kInFlight = 40;
    for (int round = 0; round < kRounds; ++round) {
        const UWORD id = stack.Table()->OutgoingRemoteConnection("127.0.0.1");
        ASSERT_EQ(id, 1) << "round " << round;
        // The unit can only end a connection it has accepted.
        ASSERT_TRUE(unit.WaitForLine("CONNECTIONS 1")) << round << unit.Tail();
        for (int i = 0; i < kInFlight; ++i)
            probe->Send(id, handle, nTestUnit::kEcho, [i](cVNNetMessage& m) { m.AppendDataBufferUWORD(UWORD(i)); });
        if (round % 2 == 0)
            stack.Table()->DisconnectConnectionID(id);
        else
            unit.Command("disconnect");
        ASSERT_TRUE(WaitUntil([&] { return stack.Table()->GetNumberOfConnections() == 0; }, 10000)) << round;
        ASSERT_TRUE(unit.WaitForLine("CONNECTIONS 0")) << round;
    }
    EXPECT_EQ(disconnects, kRounds + 1);
    EXPECT_EQ(probe->Ends().size(), size_t(kRounds + 1));
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threadsBefore && SocketCount() == socketsBefore; }))
        << "threads " << ThreadCount() << " of " << threadsBefore << ", sockets " << SocketCount() << " of "
        << socketsBefore;

    // The unit still serves.
    const int before = probe->CountReceived(nTestUnit::kEchoReply);
    const UWORD id = stack.Table()->OutgoingRemoteConnection("127.0.0.1");
    ASSERT_NE(id, 0xFFFF);
    probe->Send(id, handle, nTestUnit::kEcho, [](cVNNetMessage& m) { m.AppendDataBufferUWORD(7); });
    EXPECT_TRUE(WaitUntil([&] { return probe->CountReceived(nTestUnit::kEchoReply) > before; }, 10000));
    probe.reset();
}

} // namespace

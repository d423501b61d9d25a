// The datagram channel on 127.0.0.1: the handshake's port gate, peer filtering, bind fallback and
// the fixed serving port, datagram-size limits and damage that stays inside its datagram.
#include "VNNet/QT/UDPConnection.h"

#include "VNNet/Core/VNNetMethods.h"

#include "tests/VNNet/Core/RouterTestSupport.h"
#include "tests/VNNet/QT/LinkTestSupport.h"

#include <QtNetwork/QUdpSocket>

#include <gtest/gtest.h>

namespace {

using vntest::Bytes;
using vntest::MakeMessage;

const QHostAddress kLoopback(QHostAddress::LocalHost);

/// A raw datagram peer bound to a free loopback port.
struct sRawDatagramPeer
{
    sRawDatagramPeer() { mSocket.bind(kLoopback, 0, QAbstractSocket::DontShareAddress); }
    quint16 Port() const { return mSocket.localPort(); }
    void SendTo(const cUDPConnection& channel, const QByteArray& datagram)
    {
        mSocket.writeDatagram(datagram, kLoopback, quint16(channel.GetLocalPortNumber()));
    }
    /// The next datagram, or empty when none arrives in time.
    QByteArray Receive()
    {
        if (!vntest::WaitUntil([&] { return mSocket.hasPendingDatagrams(); }))
            return {};
        QByteArray datagram(int(mSocket.pendingDatagramSize()), 0);
        mSocket.readDatagram(datagram.data(), datagram.size());
        return datagram;
    }
    QUdpSocket mSocket;
};

/// A channel (id 4) whose peer is a raw datagram socket, with a router and the fake table.
class UDPChannel : public vntest::cRouterFixture
{
protected:
    UDPChannel()
        : mChannel(4, kLoopback, 0)
    {
    }

    /// A datagram from the peer, then a dispatch of whatever the channel posted.
    void PeerSends(sRawDatagramPeer& from, const QByteArray& datagram)
    {
        from.SendTo(mChannel, datagram);
        // A marker heartbeat from the real peer shows the datagram before it has been handled.
        mPeer.SendTo(mChannel, Bytes({0xE0, 0x00, 0x01, 0x03, 0xE7}));
        const size_t heartbeats = mTable.Utility().size();
        ASSERT_TRUE(vntest::WaitUntil([&] { return mTable.Utility().size() > heartbeats; }));
        mRouter->SyscallPoll();
    }

    vntest::cFakeLinkTable mTable;
    sRawDatagramPeer mPeer;
    cUDPConnection mChannel;
};

TEST_F(UDPChannel, NeitherSendsNorAcceptsBeforeThePeersPortIsKnown)
{
    auto& fader = Make("Fader");
    EXPECT_NE(mChannel.GetLocalPortNumber(), 0);
    EXPECT_FALSE(mChannel.SendMessage(MakeMessage(4, 1, 2, 0x1000)));
    const UBYTE heartbeat = nLink::kHeartbeat;
    EXPECT_FALSE(mChannel.SendMessage(&heartbeat, 1));
    EXPECT_EQ(mChannel.GetTransmitQueueLength(), 0u);

    mPeer.SendTo(mChannel, Bytes({0xF0, 0, 1, 0, fader.GetHandle(), 0, 2, 0x10, 0, 0, 0, 0xF7}));
    ASSERT_TRUE(vntest::WaitUntil([&] { return mChannel.GetIgnoredDatagramCount() == 1; }));
    mChannel.SetRemotePortNumber(mPeer.Port(), false);
    PeerSends(mPeer, QByteArray()); // an empty datagram and the marker
    EXPECT_TRUE(mLog.Of("Fader").empty());
    EXPECT_TRUE(mTable.Registered().empty()); // not asked to register
}

TEST_F(UDPChannel, CarriesOneFramePerDatagramBothWays)
{
    auto& fader = Make("Fader");
    mChannel.SetRemotePortNumber(mPeer.Port(), true);
    EXPECT_EQ(mTable.Registered(), std::vector<UWORD>{4});

    // Out: the heartbeat and the worked frame, each a datagram of its own.
    const UBYTE heartbeat = nLink::kHeartbeat;
    ASSERT_TRUE(mChannel.SendMessage(&heartbeat, 1));
    ASSERT_TRUE(mChannel.SendMessage(MakeMessage(1, 0x0012, 0x0034, 0x1000, Bytes({0xAB}))));
    EXPECT_EQ(mPeer.Receive(), Bytes({0xE0, 0x00, 0x01, 0x03, 0xE7}));
    EXPECT_EQ(mPeer.Receive(), Bytes({0xF0, 0x00, 0x01, 0x00, 0x12, 0x00, 0x34, 0x10, 0x00, 0x00, 0x01, 0xAB, 0xF7}));
    EXPECT_EQ(mChannel.GetSentCount(), 2u);

    // In: a net frame reaches its object stamped with this channel's id; a utility message goes
    // to the table; an empty one does not (the table reads its first byte).
    PeerSends(mPeer, Bytes({0xF0, 0, 9, 0, fader.GetHandle(), 0, 2, 0x10, 0, 0, 1, 0x55, 0xF7}));
    PeerSends(mPeer, Bytes({0xE0, 0x00, 0x00, 0xE7}));
    const auto seen = mLog.Of("Fader");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mConnectionId, 4);
    EXPECT_EQ(seen[0].mPayload, std::vector<UBYTE>{0x55});
    for (const auto& [id, bytes] : mTable.Utility()) {
        EXPECT_EQ(id, 4);
        EXPECT_EQ(bytes, Bytes({0x03}));
    }
}

TEST_F(UDPChannel, InformListRequestsNameThisChannelAsTheSubscribersConnection)
{
    struct
    {
        const char* name;
        UWORD method;
        QByteArray payload;
        QByteArray arrives;
    } const cases[] = {
        {"Add", M_OBJECT_ADD_TO_INFORM_LIST, Bytes({0x00, 0x09, 0x00, 0x05}), Bytes({0x00, 0x04, 0x00, 0x05})},
        {"Remove", M_OBJECT_REMOVE_FROM_INFORM_LIST, Bytes({0x12, 0x34}), Bytes({0x00, 0x04})},
        {"OtherMethod", 8, Bytes({0x00, 0x09}), Bytes({0x00, 0x09})},
    };
    auto& bus = Make("Bus");
    bus.mOnMessage = [](cVNNetMessage&) { return true; }; // record only
    mChannel.SetRemotePortNumber(mPeer.Port(), false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.Clear();
        PeerSends(mPeer, Bytes({0xF0, 0x00, 0x09, bus.GetHandle() >> 8, bus.GetHandle() & 0xFF, 0x00, 0x01,
                                c.method >> 8, c.method & 0xFF, 0x00, c.payload.size()}) +
                             c.payload + Bytes({0xF7}));
        const auto seen = mLog.Of("Bus");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].mConnectionId, 4);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(seen[0].mPayload.data()), int(seen[0].mPayload.size())),
                  c.arrives);
    }
}

TEST_F(UDPChannel, AcceptsDatagramsOnlyFromThePeersAddressAndPort)
{
    auto& fader = Make("Fader");
    mChannel.SetRemotePortNumber(mPeer.Port(), false);
    sRawDatagramPeer stranger; // same address, other port
    const QByteArray frame = Bytes({0xF0, 0, 1, 0, fader.GetHandle(), 0, 2, 0x10, 0, 0, 0, 0xF7});
    PeerSends(stranger, frame);
    EXPECT_TRUE(mLog.Of("Fader").empty());
    EXPECT_EQ(mChannel.GetIgnoredDatagramCount(), 1u);
    PeerSends(mPeer, frame);
    EXPECT_EQ(mLog.Of("Fader").size(), 1u);

    // A channel whose TCP peer has another address takes nothing from loopback.
    cUDPConnection elsewhere(6, QHostAddress(QStringLiteral("192.0.2.1")), 0);
    elsewhere.SetRemotePortNumber(mPeer.Port(), false);
    mPeer.SendTo(elsewhere, frame);
    ASSERT_TRUE(vntest::WaitUntil([&] { return elsewhere.GetIgnoredDatagramCount() == 1; }));
    EXPECT_EQ(elsewhere.GetReceivedFrameCount(), 0u);
}

// Datagrams that would grow the router's queue past its bound for peers' input are dropped,
// reported once, rather than queued without bound for a peer that sends faster than it is served.
TEST_F(UDPChannel, DropsWhatArrivesWhileTheQueueIsPastItsInputBound)
{
    vntest::cExpectErrorTraces dropped("UDP link 4: messages dropped while the message queue is full .*");
    auto& fader = Make("Fader");
    mChannel.SetRemotePortNumber(mPeer.Port(), false);
    // Addressed to no object: delivered, they are dropped without a record.
    const cVNNetMessage filler = MakeMessage(0, 0xEFFF, 1, 0x1000);
    for (ULONG i = 0; i <= cRegistryRouter::kInputHoldMessages; ++i)
        ASSERT_TRUE(mRouter->AddMessageToMessageBuffer(filler));
    const QByteArray frame = Bytes({0xF0, 0, 1, 0, fader.GetHandle(), 0, 2, 0x10, 0, 0, 0, 0xF7});
    mPeer.SendTo(mChannel, frame);
    mPeer.SendTo(mChannel, frame);
    ASSERT_TRUE(vntest::WaitUntil([&] { return mChannel.GetDroppedWhileFullCount() == 2; }));
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), cRegistryRouter::kInputHoldMessages + 1);
    EXPECT_EQ(dropped.Seen(), 1);

    mRouter->SyscallPoll();
    EXPECT_TRUE(mLog.Of("Fader").empty());
    PeerSends(mPeer, frame); // taken again once the queue is delivered
    EXPECT_EQ(mLog.Of("Fader").size(), 1u);
    EXPECT_EQ(mChannel.GetDroppedWhileFullCount(), 2u);
}

TEST_F(UDPChannel, DamageCostsOnlyTheDatagramItIsIn)
{
    vntest::cRecordingEventLogger logger;
    auto& fader = Make("Fader");
    mChannel.SetRemotePortNumber(mPeer.Port(), false);
    const int h = fader.GetHandle();
    // A frame cut short: its length claims 16 bytes that never come.
    PeerSends(mPeer, Bytes({0xF0, 0, 1, 0, h, 0, 2, 0x10, 1, 0, 16, 1, 2}));
    PeerSends(mPeer, Bytes({0xF0, 0, 1, 0, h, 0, 2, 0x10, 2, 0, 1, 7, 0x00})); // bad end byte
    PeerSends(mPeer, Bytes({0xF0, 0, 1, 0, h, 0, 2, 0x10, 3, 0, 1, 8, 0xF7}));
    const auto seen = mLog.Of("Fader");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mMethod, 0x1003);
    EXPECT_TRUE(logger.Contains(QStringLiteral("Incomplete VNNetMessage frame")));
    EXPECT_TRUE(logger.Contains(QStringLiteral("Invalid VNNetMessage Data Packet")));
}

struct sSizeCase
{
    const char* name;
    bool net;
    ULONG payload;
    bool accepted;
};

TEST_F(UDPChannel, RefusesWhatDoesNotFitOneDatagramBeforeQueueingIt)
{
    auto& fader = Make("Fader");
    mChannel.SetRemotePortNumber(mPeer.Port(), false);
    mPeer.mSocket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 20);
    const sSizeCase cases[] = {
        {"LargestNet", true, nLink::kMaxDatagramFrame - 12, true},
        {"NetOneTooMany", true, nLink::kMaxDatagramFrame - 11, false},
        {"NetAboveFraming", true, 0xFFFF, false},
        {"LargestUtility", false, nLink::kMaxDatagramFrame - 4, true},
        {"UtilityOneTooMany", false, nLink::kMaxDatagramFrame - 3, false},
    };
    for (const sSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        vntest::cRecordingEventLogger logger;
        std::vector<UBYTE> payload(c.payload);
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = UBYTE(i * 13);
        cVNNetMessage message = MakeMessage(1, fader.GetHandle(), 2, 0x1000);
        message.SetLength(UWORD(c.payload));
        std::copy(payload.begin(), payload.end(), message.GetDataBuffer());
        const bool queued =
            c.net ? mChannel.SendMessage(message) : mChannel.SendMessage(payload.data(), UWORD(c.payload));
        EXPECT_EQ(queued, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(mChannel.GetTransmitQueueLength(), 0u);
            EXPECT_TRUE(logger.Contains(QStringLiteral("does not fit one datagram")) ||
                        logger.Contains(QStringLiteral("too large to frame")));
            continue;
        }
        const QByteArray datagram = mPeer.Receive();
        ASSERT_EQ(ULONG(datagram.size()), nLink::kMaxDatagramFrame);
        const int headerBytes = c.net ? 11 : 3;
        EXPECT_EQ(datagram.mid(headerBytes, int(c.payload)),
                  QByteArray(reinterpret_cast<const char*>(payload.data()), int(payload.size())));
    }
}

// A datagram the network refuses is lost without a report, counted as sent and not tried again;
// later datagrams are still sent.
TEST(UDPChannelWriteError, NetworkRefusalIsSilentAndTheDatagramIsNotRetried)
{
    vntest::cRecordingEventLogger logger;
    // An IPv6 peer (loopback) cannot be reached from a channel bound on IPv4 only.
    cUDPConnection channel(2, QHostAddress(QHostAddress::LocalHostIPv6), 0);
    ASSERT_NE(channel.GetLocalPortNumber(), 0);
    channel.SetRemotePortNumber(9, false);
    const UBYTE heartbeat = nLink::kHeartbeat;
    ASSERT_TRUE(channel.SendMessage(&heartbeat, 1));
    ASSERT_TRUE(vntest::WaitUntil([&] { return channel.GetSentCount() == 1; }));
    EXPECT_EQ(channel.GetTransmitQueueLength(), 0u);
    // The next send raises a pass of its own: the failed one left nothing behind.
    ASSERT_TRUE(channel.SendMessage(&heartbeat, 1));
    ASSERT_TRUE(vntest::WaitUntil([&] { return channel.GetSentCount() == 2; }));
    EXPECT_TRUE(logger.Reports().empty());
}

TEST(UDPChannelBinding, FallsBackToAFreePortWhenTheRequestedOneIsTaken)
{
    vntest::cRecordingEventLogger logger;
    QUdpSocket blocker;
    ASSERT_TRUE(blocker.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    const quint16 taken = blocker.localPort();
    cUDPConnection channel(3, kLoopback, taken);
    EXPECT_NE(channel.GetLocalPortNumber(), 0);
    EXPECT_NE(channel.GetLocalPortNumber(), taken);
    EXPECT_TRUE(logger.Contains(QStringLiteral("UDP Bind on %1 Failed. Trying to use ephemeral port").arg(taken)));
}

TEST(UDPChannelBinding, ServingSideBindsTheBasePortPlusTheConnectionId)
{
    const UWORD id = 7;
    const quint16 port = nLink::ServingDatagramPort(id);
    ASSERT_EQ(port, 51331);
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress))
        GTEST_SKIP() << "UDP port " << port << " is in use on this machine; the fixed serving port cannot be tested";
    probe.close();
    cUDPConnection channel(id, kLoopback, port);
    EXPECT_EQ(channel.GetLocalPortNumber(), port);
}

TEST_F(UDPChannel, DisconnectStopsBothWaysOnce)
{
    auto& fader = Make("Fader");
    mChannel.SetRemotePortNumber(mPeer.Port(), false);
    mChannel.UDPDisconnect(true);
    EXPECT_TRUE(mChannel.IsClosing());
    EXPECT_TRUE(mChannel.IsClosedForLostComms());
    mChannel.UDPDisconnect(false); // once only
    EXPECT_TRUE(mChannel.IsClosedForLostComms());
    EXPECT_FALSE(mChannel.SendMessage(MakeMessage(1, 2, 3, 0x1000)));
    mPeer.SendTo(mChannel, Bytes({0xF0, 0, 1, 0, fader.GetHandle(), 0, 2, 0x10, 0, 0, 0, 0xF7}));
    QCoreApplication::processEvents();
    mRouter->SyscallPoll();
    EXPECT_EQ(mChannel.GetReceivedFrameCount(), 0u);
}

} // namespace

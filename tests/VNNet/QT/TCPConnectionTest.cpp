// The TCP link against a raw peer on 127.0.0.1: frames on the wire, reassembly and damage,
// the handshake, the bye, the inform-list rewrite and the end of a link after a write failure.
#include "VNNet/QT/TCPConnection.h"

#include "VNNet/Core/VNNetMethods.h"
#include "tests/VNNet/Core/RouterTestSupport.h"
#include "tests/VNNet/QT/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QtCore/QCoreApplication>

#include <cstring>

#include <atomic>
#include <thread>

namespace {

using vntest::Bytes;
using vntest::MakeMessage;

constexpr UWORD kLinkId = 7;

/// A TCP link (id 7) on a socket whose far end is a raw peer, with a router and recording objects.
class TCPLink : public vntest::cRouterFixture
{
protected:
    void SetUp() override
    {
        auto socket = std::make_unique<QTcpSocket>();
        ASSERT_TRUE(mPeer.Accept(*socket));
        mEnd.Adopt(std::move(socket), kLinkId);
    }

    /// Feeds bytes from the peer in pieces and dispatches what the link posted.
    void PeerWrites(const QByteArray& bytes, int pieceSize = 1 << 20)
    {
        mPeer.Write(bytes, pieceSize, *mEnd.mSocket);
        mRouter->SyscallPoll();
    }

    static QByteArray UtilFrame(const QByteArray& payload)
    {
        return Bytes({0xE0, (payload.size() >> 8) & 0xFF, payload.size() & 0xFF}) + payload + Bytes({0xE7});
    }

    vntest::cRawPeer mPeer;
    vntest::sLinkEnd mEnd;
};

struct sWireCase
{
    const char* name;
    std::function<bool(cTCPConnection&)> send;
    QByteArray wire;
};

TEST_F(TCPLink, WritesEveryFrameByteForByte)
{
    const sWireCase cases[] = {
        {"WorkedNetFrame",
         [](cTCPConnection& link) { return link.SendMessage(MakeMessage(1, 0x0012, 0x0034, 0x1000, Bytes({0xAB}))); },
         Bytes({0xF0, 0x00, 0x01, 0x00, 0x12, 0x00, 0x34, 0x10, 0x00, 0x00, 0x01, 0xAB, 0xF7})},
        {"EmptyPayload", [](cTCPConnection& link) { return link.SendMessage(MakeMessage(2, 0x0102, 0x0304, 0x0005)); },
         Bytes({0xF0, 0x00, 0x02, 0x01, 0x02, 0x03, 0x04, 0x00, 0x05, 0x00, 0x00, 0xF7})},
        {"Method4097",
         [](cTCPConnection& link) {
             return link.SendMessage(MakeMessage(0, 0, 0, 4097, Bytes({1, 2})));
         },
         Bytes({0xF0, 0, 0, 0, 0, 0, 0, 0x10, 0x01, 0x00, 0x02, 1, 2, 0xF7})},
        {"EmptyUtility", [](cTCPConnection& link) { return link.SendMessage(nullptr, 0); }, Bytes({0xE0, 0, 0, 0xE7})},
        {"Hello", [](cTCPConnection& link) { return link.SendHello(50000); },
         Bytes({0xE0, 0x00, 0x04, 0x01, 0x03, 0xC3, 0x50, 0xE7})},
        {"HelloAck", [](cTCPConnection& link) { return link.SendHelloAck(0x1234); },
         Bytes({0xE0, 0x00, 0x04, 0x02, 0x03, 0x12, 0x34, 0xE7})},
    };
    QByteArray expected;
    ULONG frames = 0;
    for (const sWireCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.send(*mEnd.mTCP));
        expected += c.wire;
        ++frames;
        EXPECT_EQ(mPeer.ReadBytes(expected.size()), expected);
    }
    EXPECT_EQ(mEnd.mTCP->GetSentCount(), frames);

    // The bye leaves straight from the socket, after everything queued before it.
    mEnd.mTCP->TCPDisconnect(false);
    EXPECT_EQ(mPeer.ReadBytes(expected.size() + 7), expected + Bytes({0xE0, 0x00, 0x03, 'B', 'Y', 'E', 0xE7}));
    EXPECT_EQ(cConnectionBaseQt::GetByeMessage(), Bytes({0xE0, 0x00, 0x03, 0x42, 0x59, 0x45, 0xE7}));
    EXPECT_TRUE(mEnd.mTCP->IsByeSent());
    EXPECT_TRUE(mEnd.mTCP->IsClosed());
    EXPECT_EQ(mEnd.mDisconnects, 1);
}

TEST_F(TCPLink, RefusesAMessageTooLargeToFrameBeforeQueueingIt)
{
    vntest::cRecordingEventLogger logger;
    cVNNetMessage huge = MakeMessage(1, 2, 3, 0x1000);
    huge.SetLength(nWireFrame::kMaxNetPayload + 1);
    EXPECT_FALSE(mEnd.mTCP->SendMessage(huge));
    EXPECT_EQ(mEnd.mTCP->GetTransmitQueueLength(), 0u);
    EXPECT_TRUE(logger.Contains(QStringLiteral("too large to frame")));

    // The largest that frames crosses whole.
    cVNNetMessage largest = MakeMessage(1, 2, 3, 0x1000);
    largest.SetLength(nWireFrame::kMaxNetPayload);
    for (UWORD i = 0; i < largest.GetLength(); ++i)
        largest.GetDataBuffer()[i] = UBYTE(i * 7);
    ASSERT_TRUE(mEnd.mTCP->SendMessage(largest));
    const QByteArray wire = mPeer.ReadBytes(0xFFFF);
    ASSERT_EQ(wire.size(), 0xFFFF);
    EXPECT_EQ(UBYTE(wire[9]), 0xFF);
    EXPECT_EQ(UBYTE(wire[10]), 0xF3);
    EXPECT_EQ(wire.mid(11, largest.GetLength()),
              QByteArray(reinterpret_cast<const char*>(largest.GetDataBuffer()), largest.GetLength()));
    EXPECT_EQ(UBYTE(wire[0xFFFE]), 0xF7);
}

TEST_F(TCPLink, TenFramesQueuedFromAnotherThreadGoOutInOnePassInOrder)
{
    std::atomic<int> sends{0};
    QObject::connect(mEnd.mTCP.get(), &cConnectionBaseQt::Send, [&sends] { ++sends; });
    std::thread producer([this] {
        for (int i = 0; i < 10; ++i)
            mEnd.mTCP->SendMessage(MakeMessage(1, 2, 3, 0x1000, Bytes({i})));
    });
    producer.join(); // the link's thread has not run yet
    EXPECT_EQ(sends.load(), 1);
    EXPECT_EQ(mEnd.mTCP->GetTransmitQueueLength(), 10u);

    QByteArray expected;
    for (int i = 0; i < 10; ++i)
        expected += Bytes({0xF0, 0, 1, 0, 2, 0, 3, 0x10, 0, 0, 1, i, 0xF7});
    EXPECT_EQ(mPeer.ReadBytes(expected.size()), expected);
    EXPECT_EQ(mEnd.mTCP->GetSentCount(), 10u);
}

// A stream of good frames with damage between them, fed in pieces of every size.
class TCPLinkPieces : public TCPLink, public ::testing::WithParamInterface<int>
{
};

TEST_P(TCPLinkPieces, ReassemblesFramesSplitAnywhereAndDropsOnlyDamagedOnes)
{
    vntest::cRecordingEventLogger logger;
    auto& fader = Make("Fader");
    const UWORD h = fader.GetHandle();
    const int hi = h >> 8;
    const int lo = h & 0xFF;
    QByteArray big;
    for (int i = 0; i < 300; ++i) // longer than one read piece
        big.append(char(i));

    QByteArray stream;
    stream += Bytes({0x00, 0x11, 0x22}); // noise before any frame
    stream += Bytes({0xF0, 0x00, 0x63, hi, lo, 0x00, 0x09, 0x10, 0x01, 0x00, 0x02, 0xA1, 0xA2, 0xF7});
    stream += Bytes({0xF0, 0x00, 0x63, hi, lo, 0x00, 0x09, 0x10, 0x02, 0x00, 0x01, 0xB1, 0x00}); // bad end byte
    stream += Bytes({0xF0, 0x00, 0x63, hi, lo, 0x00, 0x09, 0x10, 0x03, 0x01, 0x2C}) + big + Bytes({0xF7});
    stream += Bytes({0xE0, 0x00, 0x02, 0x09, 0x09, 0x00}); // damaged utility frame
    stream += Bytes({0xF0, 0x00, 0x63, hi, lo, 0x00, 0x09, 0x10, 0x04, 0x00, 0x00, 0xF7});
    PeerWrites(stream, GetParam());

    const auto seen = mLog.Of("Fader");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].mMethod, 0x1001);
    EXPECT_EQ(seen[0].mPayload, (std::vector<UBYTE>{0xA1, 0xA2}));
    EXPECT_EQ(seen[1].mMethod, 0x1003);
    EXPECT_EQ(seen[1].mPayload, std::vector<UBYTE>(big.begin(), big.end()));
    EXPECT_EQ(seen[2].mMethod, 0x1004);
    for (const auto& s : seen) {
        EXPECT_EQ(s.mConnectionId, kLinkId); // the link's id, never the sender's
        EXPECT_EQ(s.mSource, 9);
    }
    EXPECT_TRUE(logger.Contains(QStringLiteral("Invalid VNNetMessage Data Packet")));
    EXPECT_TRUE(logger.Contains(QStringLiteral("Invalid Util Data Packet")));
    EXPECT_EQ(mEnd.mDisconnects, 0); // framing errors never end a link
}

INSTANTIATE_TEST_SUITE_P(PieceSizes, TCPLinkPieces, ::testing::Values(1, 2, 3, 5, 13, 256, 1 << 20));

struct sInformCase
{
    const char* name;
    UWORD method;
    QByteArray payload;
    QByteArray arrives;
    bool refused = false; // the link reports that it cannot write its id into the payload
};

TEST_F(TCPLink, InformListRequestsNameThisLinkAsTheSubscribersConnection)
{
    const sInformCase cases[] = {
        {"Add", M_OBJECT_ADD_TO_INFORM_LIST, Bytes({0x00, 0x02, 0x00, 0x05}), Bytes({0x00, kLinkId, 0x00, 0x05})},
        {"Remove", M_OBJECT_REMOVE_FROM_INFORM_LIST, Bytes({0xFF, 0xFF, 0x01}), Bytes({0x00, kLinkId, 0x01})},
        {"OtherMethod", 8, Bytes({0x00, 0x02}), Bytes({0x00, 0x02})},
        {"AddTooShortIsNotWritten", M_OBJECT_ADD_TO_INFORM_LIST, Bytes({0x04}), Bytes({0x04}), true},
    };
    auto& object = Make("Bus");
    // The object records the request; its own handling is not what is tested here.
    object.mOnMessage = [](cVNNetMessage&) { return true; };
    for (const sInformCase& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.Clear();
        vntest::cTraceCapture capture;
        const QByteArray frame = Bytes({0xF0, 0x00, 0x02, object.GetHandle() >> 8, object.GetHandle() & 0xFF, 0x00,
                                        0x01, c.method >> 8, c.method & 0xFF, 0x00, c.payload.size()}) +
                                 c.payload + Bytes({0xF7});
        PeerWrites(frame);
        ASSERT_TRUE(vntest::WaitUntil([&] {
            mRouter->SyscallPoll();
            return mLog.Of("Bus").size() == 1;
        }));
        EXPECT_EQ(capture.Stop().contains("outside a payload of"), c.refused);
        const auto seen = mLog.Of("Bus")[0];
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(seen.mPayload.data()), int(seen.mPayload.size())),
                  c.arrives);
        EXPECT_EQ(seen.mConnectionId, kLinkId);
    }
}

struct sHandshakeCase
{
    const char* name;
    QByteArray payload;
    int helloPort;      // -1: no HelloReceived
    int helloAckPort;   // -1: no HelloAckReceived
    const char* report; // nullptr: none expected
    int level;          // of the report: 3 a diagnostic (event), 2 an error
};

class TCPLinkHandshake : public TCPLink, public ::testing::WithParamInterface<sHandshakeCase>
{
};

// A fresh link per case, so that a short message sits in a buffer of exactly its size.
TEST_P(TCPLinkHandshake, AnswersOnlyAWellFormedHandshakeOfItsVersion)
{
    const sHandshakeCase& c = GetParam();
    vntest::cRecordingEventLogger logger;
    std::vector<int> hellos;
    std::vector<int> helloAcks;
    QObject::connect(mEnd.mTCP.get(), &cTCPConnection::HelloReceived, [&](ushort port) { hellos.push_back(port); });
    QObject::connect(mEnd.mTCP.get(), &cTCPConnection::HelloAckReceived,
                     [&](ushort port) { helloAcks.push_back(port); });

    // A marker hello-ack after the case shows the case has been handled.
    PeerWrites(UtilFrame(c.payload) + UtilFrame(Bytes({0x02, 0x03, 0xAB, 0xCD})), 1);
    ASSERT_FALSE(helloAcks.empty());
    EXPECT_EQ(helloAcks.back(), 0xABCD);
    helloAcks.pop_back();

    EXPECT_EQ(hellos, c.helloPort < 0 ? std::vector<int>{} : std::vector<int>{c.helloPort});
    EXPECT_EQ(helloAcks, c.helloAckPort < 0 ? std::vector<int>{} : std::vector<int>{c.helloAckPort});
    if (c.report) {
        const auto reports = logger.Reports();
        ASSERT_EQ(reports.size(), 1u) << c.report;
        EXPECT_TRUE(reports[0].text.contains(QString::fromUtf8(c.report))) << reports[0].text.toStdString();
        EXPECT_EQ(reports[0].level, c.level);
    } else {
        EXPECT_TRUE(logger.Reports().empty());
    }
    EXPECT_FALSE(mEnd.mTCP->IsByeReceived());
    EXPECT_EQ(mEnd.mDisconnects, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, TCPLinkHandshake,
    ::testing::Values(
        sHandshakeCase{"Hello", Bytes({0x01, 0x03, 0x12, 0x34}), 0x1234, -1, nullptr, 0},
        sHandshakeCase{"HelloAck", Bytes({0x02, 0x03, 0xC3, 0x50}), -1, 50000, nullptr, 0},
        sHandshakeCase{"LongerHelloReadsFourBytes", Bytes({0x01, 0x03, 0x00, 0x07, 0x99}), 7, -1, nullptr, 0},
        sHandshakeCase{"HelloVersion2", Bytes({0x01, 0x02, 0x12, 0x34}), -1, -1,
                       "Connection attmepted from unit using protocol version 2, no UDP connection established", 3},
        sHandshakeCase{"HelloAckVersion4", Bytes({0x02, 0x04, 0x12, 0x34}), -1, -1,
                       "CONNECTION HELLO received with version: 4 should be 3", 2},
        sHandshakeCase{"HelloCutToThree", Bytes({0x01, 0x03, 0x12}), -1, -1, "too short", 3},
        sHandshakeCase{"HelloAckCutToOne", Bytes({0x02}), -1, -1, "too short", 3},
        sHandshakeCase{"ThreeBytesNotBye", Bytes({'B', 'Y', 'F'}), -1, -1, nullptr, 0},
        sHandshakeCase{"OtherCode", Bytes({0x09, 0x03, 0x00, 0x01}), -1, -1, nullptr, 0},
        sHandshakeCase{"Empty", QByteArray(), -1, -1, nullptr, 0}),
    [](const ::testing::TestParamInfo<sHandshakeCase>& info) { return std::string(info.param.name); });

TEST_F(TCPLink, AnswersThePeersByeAndReadsNothingAfterIt)
{
    auto& fader = Make("Fader");
    const QByteArray later =
        Bytes({0xF0, 0, 1, fader.GetHandle() >> 8, fader.GetHandle() & 0xFF, 0, 1, 0x10, 0, 0, 0, 0xF7});
    PeerWrites(UtilFrame("BYE"));
    EXPECT_TRUE(mEnd.mTCP->IsByeReceived());
    EXPECT_EQ(mPeer.ReadBytes(7), cConnectionBaseQt::GetByeMessage());
    EXPECT_EQ(mEnd.mDisconnects, 1);
    EXPECT_FALSE(mEnd.mTCP->SendMessage(MakeMessage(1, 2, 3, 0x1000)));

    // The later frame arrives at the socket and stays there.
    mPeer.Socket().write(later);
    mPeer.Socket().flush();
    EXPECT_TRUE(vntest::WaitUntil([&] { return mEnd.mSocket->bytesAvailable() == later.size(); }));
    mRouter->SyscallPoll();
    EXPECT_TRUE(mLog.Of("Fader").empty());
    EXPECT_EQ(mEnd.mTCP->GetReceivedFrameCount(), 0u);
}

TEST_F(TCPLink, ByeAfterItsOwnByeIsNotAnswered)
{
    mEnd.mTCP->TCPDisconnect(false);
    EXPECT_EQ(mPeer.ReadBytes(7), cConnectionBaseQt::GetByeMessage());
    PeerWrites(UtilFrame("BYE"));
    EXPECT_TRUE(mEnd.mTCP->IsByeReceived());
    EXPECT_EQ(mEnd.mDisconnects, 1);
    // A second bye would have been written straight to the socket while the first was handled.
    mPeer.Received().append(mPeer.Socket().readAll());
    EXPECT_EQ(mPeer.Received(), cConnectionBaseQt::GetByeMessage());
}

// A hello that is still unread when this end closes is read during the bye's write wait; a
// closing link hands nothing on (the worker that owns it is tearing down and holds its locks).
TEST_F(TCPLink, ReadsNothingMoreOnceItHasBegunToClose)
{
    int hellos = 0;
    QObject::connect(mEnd.mTCP.get(), &cTCPConnection::HelloReceived, [&](ushort) { ++hellos; });
    mPeer.Socket().write(UtilFrame(Bytes({0x01, 0x03, 0x12, 0x34})));
    mPeer.Socket().flush();
    ASSERT_TRUE(vntest::WaitUntil([&] { return !vntest::Drained(*mEnd.mSocket); }));

    mEnd.mTCP->TCPDisconnect(false);
    mRouter->SyscallPoll();
    EXPECT_EQ(hellos, 0);
    EXPECT_EQ(mEnd.mTCP->GetReceivedFrameCount(), 0u);
    EXPECT_EQ(mPeer.ReadBytes(7), cConnectionBaseQt::GetByeMessage());
    EXPECT_EQ(mEnd.mDisconnects, 1);
}

TEST_F(TCPLink, LostCommsClosesWithoutBye)
{
    ASSERT_TRUE(mEnd.mTCP->SendMessage(MakeMessage(1, 2, 3, 0x1000)));
    mEnd.mTCP->TCPDisconnect(true);
    EXPECT_FALSE(mEnd.mSocket->isOpen());
    EXPECT_TRUE(mEnd.mTCP->IsClosed());
    EXPECT_FALSE(mEnd.mTCP->IsByeSent());
    EXPECT_GE(mEnd.mDisconnects, 1);
    EXPECT_FALSE(mEnd.mTCP->SendMessage(MakeMessage(1, 2, 3, 0x1000)));
    ASSERT_TRUE(vntest::WaitUntil([&] { return mPeer.Socket().state() == QAbstractSocket::UnconnectedState; }));
    mPeer.Received().append(mPeer.Socket().readAll());
    EXPECT_TRUE(mPeer.Received().isEmpty());
    mEnd.mTCP->TCPDisconnect(false); // once only: no bye later either
    EXPECT_FALSE(mEnd.mTCP->IsByeSent());
}

// A peer that stops reading must not make the process hold without limit what it is owed: the
// queue takes a few tens of megabytes, and the frame past that ends the link as a write error
// would, with its report (the queue used to grow without end).
TEST_F(TCPLink, AQueueFullForAPeerThatDoesNotReadEndsTheLink)
{
    vntest::cRecordingEventLogger logger;
    cVNNetMessage large = MakeMessage(1, 2, 3, 0x1000);
    large.SetLength(60000);
    std::memset(large.GetDataBuffer(), 0x33, large.GetLength());
    const ULONG frame = large.GetLength() + 12;
    int accepted = 0;
    // Queued from this thread without running the link's: nothing reaches the socket meanwhile.
    while (accepted < 1000 && mEnd.mTCP->SendMessage(large)) {
        ++accepted;
        ASSERT_LE(mEnd.mTCP->GetTransmitQueueBytes(), cConnectionBaseQt::kMaxQueuedBytes);
    }
    EXPECT_EQ(ULONG(accepted), cConnectionBaseQt::kMaxQueuedBytes / frame) << "all that fits, and no more";
    EXPECT_TRUE(mEnd.mTCP->HasWriteFailed());
    EXPECT_EQ(mEnd.mTCP->GetTransmitQueueLength(), 0u) << "what it held is given back";
    EXPECT_EQ(mEnd.mTCP->GetTransmitQueueBytes(), 0u);
    EXPECT_EQ(mEnd.mDisconnects, 1) << "ended as on a write error";
    EXPECT_TRUE(logger.Contains(QStringLiteral("TCP link 7 ended: transmit queue full")));
    EXPECT_FALSE(mEnd.mTCP->SendMessage(MakeMessage(1, 2, 3, 0x1000)));

    // Its teardown sends no bye to a peer that does not read, and waits for nothing.
    mEnd.mTCP->TCPDisconnect(false);
    EXPECT_TRUE(mEnd.mTCP->IsClosed());
    EXPECT_FALSE(mEnd.mSocket->isOpen());
}

// The socket gets a bounded part of the queue; the rest follows as the peer reads, in order.
TEST_F(TCPLink, FramesBeyondTheSocketsShareFollowAsThePeerReads)
{
    cVNNetMessage large = MakeMessage(1, 2, 3, 0x1000);
    large.SetLength(60000);
    QByteArray expected;
    for (int i = 0; i < 60; ++i) {
        std::memset(large.GetDataBuffer(), i, large.GetLength());
        ASSERT_TRUE(mEnd.mTCP->SendMessage(large));
    }
    QCoreApplication::processEvents(); // the link's pass
    EXPECT_GT(mEnd.mTCP->GetTransmitQueueLength(), 0u) << "held back beyond the socket's share";
    EXPECT_LE(mEnd.mSocket->bytesToWrite(), cTCPConnection::kSocketHighWater + qint64(large.GetLength() + 12));
    const QByteArray wire = mPeer.ReadBytes(60 * (60000 + 12), 20000);
    ASSERT_EQ(wire.size(), 60 * (60000 + 12));
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(UBYTE(wire[i * (60000 + 12) + 11 + 59999]), UBYTE(i)) << "frame " << i << " in order";
    EXPECT_EQ(mEnd.mTCP->GetSentCount(), 60u);
    EXPECT_EQ(mEnd.mTCP->GetTransmitQueueLength(), 0u);
}

// A long transfer paces itself by what the link has written: past the high-water mark it waits,
// and it is woken once (not per frame taken) when the peer has read the queue under the low-water
// mark; a cancelled waiter is not called; a link that ends wakes whoever waits, and takes no more.
TEST_F(TCPLink, ASenderWaitingForRoomIsWokenOnceWhenThePeerHasReadTheQueueDown)
{
    cVNNetMessage large = MakeMessage(1, 2, 3, 0x1000);
    large.SetLength(60000);
    std::memset(large.GetDataBuffer(), 0x44, large.GetLength());
    std::atomic<int> wakes{0};
    std::atomic<int> cancelledWakes{0};
    auto waiter = std::make_shared<cTransmitRoomWaiter>([&] { ++wakes; });
    auto cancelled = std::make_shared<cTransmitRoomWaiter>([&] { ++cancelledWakes; });
    const auto watch = [&](const std::shared_ptr<cTransmitRoomWaiter>& who) {
        return mEnd.mTCP->WatchTransmitRoom(nTransmitPacing::kHighWater, nTransmitPacing::kLowWater, who);
    };
    // Queued from this thread without running the link's: nothing reaches the socket meanwhile.
    int frames = 0;
    while (watch(waiter) == eTransmitRoom::Room) {
        ASSERT_TRUE(mEnd.mTCP->SendMessage(large));
        ++frames;
    }
    EXPECT_EQ(ULONG(frames), nTransmitPacing::kHighWater / (60000 + 12) + 1);
    EXPECT_EQ(watch(waiter), eTransmitRoom::Wait) << "asked again, still kept once";
    EXPECT_EQ(watch(cancelled), eTransmitRoom::Wait);
    cancelled->Cancel();
    EXPECT_EQ(wakes.load(), 0);

    const QByteArray wire = mPeer.ReadBytes(frames * (60000 + 12), 20000);
    ASSERT_EQ(wire.size(), frames * (60000 + 12));
    EXPECT_EQ(wakes.load(), 1) << "one wake for the whole drain";
    EXPECT_EQ(cancelledWakes.load(), 0);
    EXPECT_EQ(watch(waiter), eTransmitRoom::Room);

    // A peer that reads no more: the queue fills to its cap, and the link ends with its waiter
    // woken rather than left to wait for a drain that will not come.
    vntest::cExpectErrorTraces full("TCP link 7 ended: transmit queue full.*");
    while (watch(waiter) == eTransmitRoom::Room)
        ASSERT_TRUE(mEnd.mTCP->SendMessage(large));
    EXPECT_EQ(wakes.load(), 1);
    while (mEnd.mTCP->SendMessage(large)) { }
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(watch(waiter), eTransmitRoom::NoLink);
}

struct sWriteFailureCase
{
    const char* name;
    std::function<void(vntest::sLinkEnd&)> breakLink;
};

// After a failed write the link ends through its normal disconnect; it never sits with frames
// that nothing will write while it looks alive.
TEST(TCPLinkWriteFailure, EndsTheLinkAndRefusesLaterSends)
{
    const sWriteFailureCase cases[] = {
        {"SocketErrorReported", [](vntest::sLinkEnd& end) { end.mTCP->SetSocketError(true); }},
        {"SocketRefusesWrites",
         [](vntest::sLinkEnd& end) {
             // The same connection, but the socket the link writes to was opened read-only.
             auto readOnly = std::make_unique<QTcpSocket>();
             ASSERT_TRUE(readOnly->setSocketDescriptor(::dup(int(end.mSocket->socketDescriptor())),
                                                       QAbstractSocket::ConnectedState, QIODevice::ReadOnly));
             end.mTCP.reset();
             end.Adopt(std::move(readOnly), kLinkId);
         }},
    };
    for (const sWriteFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        vntest::cRawPeer peer;
        vntest::sLinkEnd end;
        auto socket = std::make_unique<QTcpSocket>();
        ASSERT_TRUE(peer.Accept(*socket));
        end.Adopt(std::move(socket), kLinkId);
        c.breakLink(end);
        end.mDisconnects = 0;

        vntest::cRecordingEventLogger logger;
        EXPECT_TRUE(end.mTCP->SendMessage(MakeMessage(1, 2, 3, 0x1000)));
        EXPECT_TRUE(end.mTCP->SendMessage(MakeMessage(1, 2, 3, 0x1001)));
        ASSERT_TRUE(vntest::WaitUntil([&] { return end.mDisconnects > 0; }));
        EXPECT_TRUE(end.mTCP->HasWriteFailed());
        EXPECT_TRUE(logger.Contains(QStringLiteral("TCP link 7 ended")));
        EXPECT_EQ(end.mTCP->GetTransmitQueueLength(), 0u);
        EXPECT_EQ(end.mTCP->GetSentCount(), 0u);
        EXPECT_FALSE(end.mTCP->SendMessage(MakeMessage(1, 2, 3, 0x1002)));
        // The worker's teardown then runs as for any other end of a link.
        end.mTCP->TCPDisconnect(false);
        EXPECT_TRUE(end.mTCP->IsClosed());
    }
}

} // namespace

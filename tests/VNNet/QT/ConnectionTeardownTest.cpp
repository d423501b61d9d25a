// Every way a connection ends, over real loopback sockets with the unit in a helper process: the
// end is handled once, every object is told, and no thread or socket is left behind.
#include "tests/VNNet/QT/ConnectionTestSupport.h"
#include "tests/VNNet/QT/LinkTestSupport.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/QT/TCPConnection.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include <QtCore/QElapsedTimer>
#include <QtNetwork/QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <future>
#include <map>
#include <thread>

namespace ConnectionTeardownTest {
namespace {

using namespace vntest;

const std::string kUnitPath = std::string("127.0.0.1/") + nTestUnit::kObjectName;

/// Asks, from a directly connected slot, whether the thread that emitted holds the dispatch lock
/// or the table's lock: another thread must get both while the slot waits. A held lock keeps the
/// other thread blocked until the emitter lets go, so it is joined later, off the slot.
class cLockWitness
{
public:
    explicit cLockWitness(cNetworkConnection* table)
        : mTable(table)
    {
    }
    ~cLockWitness() { Join(); }

    void Watch(const std::string& signal)
    {
        auto taken = std::make_shared<std::promise<void>>();
        std::future<void> done = taken->get_future();
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mHelpers.emplace_back([this, taken] {
                cPollLockGuard dispatch;
                mTable->GetNumberOfConnections();
                taken->set_value();
            });
        }
        const bool free = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        std::lock_guard<std::mutex> lock(mMutex);
        mFree[signal].push_back(free);
    }
    /// For each signal seen, whether both locks were free every time it came.
    std::map<std::string, std::vector<bool>> Free()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFree;
    }
    void Join()
    {
        std::vector<std::thread> helpers;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            helpers.swap(mHelpers);
        }
        for (std::thread& helper : helpers)
            helper.join();
    }

private:
    cNetworkConnection* mTable;
    std::mutex mMutex;
    std::vector<std::thread> mHelpers;
    std::map<std::string, std::vector<bool>> mFree;
};

enum class eEnd
{
    LocalDisconnect,
    UnitBye,
    UnitKilled,
    HeartbeatLost,
    LocalHostDisconnect
};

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
    QObject::connect(
        stack.Table(), &cNetworkConnection::ConnectionDisconnected,
        [&](UWORD id, std::string host, bool, QAbstractSocket::SocketError) { disconnected.emplace_back(id, host); });
    // Queued, as the system manager connects it: the lost-comms teardown runs on the receiver's thread.
    QObject::connect(
        stack.Table(), &cNetworkConnection::LostComms, stack.Table(),
        [&](UWORD id, std::string host) { lostComms.emplace_back(id, host); }, Qt::QueuedConnection);
    QObject::connect(
        stack.Table(), &cNetworkConnection::UnitLowTTLWarning, stack.Table(),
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
    // Connected last, so each runs after the table's own slot for the same signal.
    cLockWitness witness(stack.Table());
    QObject::connect(stack.Table(), &cNetworkConnection::ConnectionDisconnected,
                     [&](UWORD, std::string, bool, QAbstractSocket::SocketError) { witness.Watch("disconnected"); });
    QObject::connect(stack.Table(), &cNetworkConnection::DisconnectAtIndexRightNow,
                     [&](UWORD, bool) { witness.Watch("right now"); });
    QObject::connect(stack.Table(), &cNetworkConnection::LostComms, [&](UWORD, std::string) { witness.Watch("lost"); });
    cRecordingEventLogger log;
    const QSet<QString> threadsBefore = ThreadIds();
    const int socketsBefore = SocketCount();
    EXPECT_FALSE(stack.Table()->IsLostCommsTimerRunning()) << "no heartbeat is due without a connection";

    probe->Find(kUnitPath);
    sSeenMessage found;
    ASSERT_TRUE(WaitUntil([&] { return probe->Nth(M_REPLY_OK, 0, found); }, 10000));
    const UWORD id = found.connectionId;
    ASSERT_EQ(id, 1);
    EXPECT_TRUE(log.Contains("Outgoing Remote Connection: 1 - \"127.0.0.1\""));
    EXPECT_TRUE(log.Contains("Connection made to 127.0.0.1 (VNNet)"));
    ASSERT_TRUE(unit.WaitForLine("CONNECTIONS 1"));
    EXPECT_GT(ThreadsStartedSince(threadsBefore), 0) << "the connection runs on a thread of its own";
    EXPECT_TRUE(WaitUntil([&] { return stack.Table()->IsLostCommsTimerRunning(); })) << "heartbeats with a connection";

    switch (end) {
    case eEnd::LocalDisconnect: stack.Table()->DisconnectConnectionID(id); break;
    case eEnd::LocalHostDisconnect: stack.Table()->DisconnectFromHost("127.0.0.1"); break;
    case eEnd::UnitBye: unit.Command("disconnect"); break;
    case eEnd::UnitKilled: unit.Kill(); break;
    case eEnd::HeartbeatLost: unit.Command("silence"); break;
    }

    ASSERT_TRUE(
        WaitUntil([&] { return stack.Table()->GetNumberOfConnections() == 0 && !probe->Ends().empty(); }, 15000));
    ASSERT_TRUE(WaitUntil([&] { return !lost || !lostComms.empty(); }));
    // The witness runs last on the emitting thread: once it has seen every signal, what the
    // slots before it recorded there can be read here.
    ASSERT_TRUE(WaitUntil([&] { return witness.Free().size() == (lost ? 3u : 1u); }));
    EXPECT_EQ(probe->Ends(), (std::vector<std::pair<UWORD, bool>>{{id, lost}}));
    EXPECT_EQ(disconnected, (std::vector<std::pair<UWORD, std::string>>{{id, "127.0.0.1"}}));
    {
        std::lock_guard<std::mutex> lock(orderMutex);
        EXPECT_EQ(order, lost ? (std::vector<std::string>{"disconnected", "lost"})
                              : (std::vector<std::string>{"disconnected"}))
            << "a lost connection is torn down first, then reported lost";
    }
    witness.Join();
    using tFree = std::map<std::string, std::vector<bool>>;
    EXPECT_EQ(witness.Free(), lost ? (tFree{{"disconnected", {true}}, {"right now", {true}}, {"lost", {true}}})
                                   : (tFree{{"disconnected", {true}}}))
        << "the table emits with neither the dispatch lock nor its own lock held";
    // The connection's thread ends after the teardown, on its own (nobody waits for it).
    ASSERT_TRUE(WaitUntil([&] { return stack.Table()->GetNumberOfRetiringConnections() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return !stack.Table()->IsLostCommsTimerRunning(); }))
        << "the heartbeat stops with the last connection";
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
    EXPECT_TRUE(WaitUntil([&] { return ThreadsStartedSince(threadsBefore) == 0 && SocketCount() == socketsBefore; }))
        << "threads started and still running: " << ThreadsStartedSince(threadsBefore) << ", sockets " << SocketCount()
        << " of " << socketsBefore;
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
                                           sEndCase{"UnitBye", eEnd::UnitBye}, sEndCase{"UnitKilled", eEnd::UnitKilled},
                                           sEndCase{"HeartbeatLost", eEnd::HeartbeatLost}),
                         [](const ::testing::TestParamInfo<sEndCase>& info) { return std::string(info.param.mName); });

TEST(ConnectionServingSideTest, APeerThatSendsNoHelloGetsNoDatagramChannelAndEndsCleanly)
{
    cLocalStack stack;
    cVNNetTCPServer server(nullptr, 0);
    ASSERT_TRUE(server.isListening());
    const QSet<QString> threadsBefore = ThreadIds();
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
    EXPECT_TRUE(WaitUntil([&] { return ThreadsStartedSince(threadsBefore) == 0; }));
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

// ---------------------------------------------------------------------------------------------
// What a peer is owed when the connection ends.

constexpr UWORD kOwedFrames = 200;
constexpr UWORD kOwedPayload = 65000; // about 13 MB in all: far more than the sockets hold

/// A peer of the offline unit's server on a thread of its own, on a plain blocking socket, so
/// that it reads (or does not) whatever this process's threads are doing. It says hello, as a
/// client does (it sends no heartbeat).
class cRawThreadPeer
{
public:
    explicit cRawThreadPeer(quint16 port)
    {
        mSocket = ConnectBlockingLoopback(port);
        mConnected = mSocket >= 0;
        timeval timeout{20, 0}; // a reader never hangs the test
        ::setsockopt(mSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const std::vector<UBYTE> hello = ClientHello();
        mConnected = mConnected && ::send(mSocket, hello.data(), hello.size(), MSG_NOSIGNAL) == ssize_t(hello.size());
    }
    ~cRawThreadPeer()
    {
        if (mReader.joinable())
            mReader.join();
        ::close(mSocket);
    }

    bool Connected() const { return mConnected; }
    bool Write(const QByteArray& bytes)
    {
        return ::send(mSocket, bytes.constData(), size_t(bytes.size()), 0) == bytes.size();
    }
    /// Writes zeros as fast as the connection takes them for ms (or until maxBytes are taken),
    /// never reading; the bytes taken.
    long long Flood(int ms, long long maxBytes)
    {
        timeval step{0, 20000}; // a send the connection holds back returns to see the time
        ::setsockopt(mSocket, SOL_SOCKET, SO_SNDTIMEO, &step, sizeof step);
        static const char zeros[65536] = {};
        long long taken = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && taken < maxBytes) {
            const ssize_t sent = ::send(mSocket, zeros, sizeof zeros, MSG_NOSIGNAL);
            if (sent > 0)
                taken += sent;
            else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                break;
        }
        return taken;
    }
    /// Reads on its thread until the link closes (or 20 s of silence).
    void StartReading()
    {
        mReader = std::thread([this] {
            char buffer[65536];
            for (;;) {
                const ssize_t got = ::recv(mSocket, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                std::lock_guard<std::mutex> lock(mMutex);
                mReceived.append(buffer, int(got));
            }
            mEnded.store(true);
        });
    }
    bool Ended() const { return mEnded.load(); }
    QByteArray Received() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReceived;
    }

private:
    int mSocket = -1;
    bool mConnected = false;
    std::thread mReader;
    std::atomic<bool> mEnded{false};
    mutable std::mutex mMutex;
    QByteArray mReceived;
};

/// The net frames in a byte stream, by the first payload word (the frame's number), and
/// whether the stream then ends with exactly the bye.
struct sOwedStream
{
    std::vector<int> mFrames;
    bool mEndsWithBye = false;
    bool mWhole = true;
};

sOwedStream ParseOwed(const QByteArray& bytes)
{
    sOwedStream stream;
    // The answer to the peer's hello comes among the frames, where it was queued.
    static const QByteArray helloAck("\xE0\x00\x04\x02\x03", 5);
    int at = 0;
    while (at < bytes.size()) {
        if (bytes.mid(at, 5) == helloAck && at + 8 <= bytes.size()) {
            at += 8;
            continue;
        }
        if (UBYTE(bytes[at]) == 0xF0 && at + 11 <= bytes.size()) {
            const int length = (UBYTE(bytes[at + 9]) << 8) | UBYTE(bytes[at + 10]);
            if (at + 12 + length > bytes.size() || UBYTE(bytes[at + 11 + length]) != 0xF7) {
                stream.mWhole = false;
                return stream;
            }
            stream.mFrames.push_back(length >= 2 ? (UBYTE(bytes[at + 11]) << 8) | UBYTE(bytes[at + 12]) : -1);
            at += 12 + length;
            continue;
        }
        stream.mEndsWithBye = bytes.mid(at) == cConnectionBaseQt::GetByeMessage();
        stream.mWhole = stream.mEndsWithBye;
        return stream;
    }
    return stream;
}

/// While it lives, a closing link waits ms, not the bye's whole wait, for a peer that takes nothing.
struct sShortByeWait
{
    explicit sShortByeWait(int ms = 300) { cTCPConnection::SetWriteStallLimitMs(ms); }
    ~sShortByeWait() { cTCPConnection::SetWriteStallLimitMs(cTCPConnection::kByeWriteWaitMs); }
};

/// The offline unit's side: the connection table, a TCP server and a raw peer connected to it
/// that is owed kOwedFrames frames it has not read yet.
class OwedFramesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mServer.isListening());
        mThreadsBefore = ThreadIds();
        mPeer = std::make_unique<cRawThreadPeer>(mServer.serverPort());
        ASSERT_TRUE(mPeer->Connected());
        ASSERT_TRUE(WaitUntil([&] { return mStack.Table()->GetNumberOfConnections() == 1; }));
        mProbe = MakeNetObject<cProbe>("Probe");
        // The link exists once the connection's thread has adopted the socket.
        cVNNetMessage hello;
        hello.SetConnectionId(1);
        hello.SetDestination(0x22);
        hello.SetMethod(PARAMETER_BASE + 1);
        ASSERT_TRUE(WaitUntil([&] { return mStack.Table()->SendNetworkMessage(hello); }));
        std::vector<int> order{-1}; // that message carries no number
        for (UWORD i = 0; i < kOwedFrames; ++i) {
            cVNNetMessage message;
            message.SetConnectionId(1);
            message.SetDestination(0x22);
            message.SetSource(mProbe->GetHandle());
            message.SetMethod(PARAMETER_BASE);
            message.SetLength(kOwedPayload);
            std::memset(message.GetDataBuffer(), 0x5A, kOwedPayload);
            message.SetDataBufferUWORD(i, 0);
            ASSERT_TRUE(mStack.Table()->SendNetworkMessage(message)) << i;
            order.push_back(i);
        }
        mOrder = order;
    }
    void TearDown() override
    {
        mProbe.reset();
        mPeer.reset();
    }

    /// The peer was sent every owed frame, in order, then the bye, and then the link closed.
    void ExpectEverythingOwedThenTheBye()
    {
        ASSERT_TRUE(WaitUntil([&] { return mPeer->Ended(); }, 30000));
        const sOwedStream stream = ParseOwed(mPeer->Received());
        EXPECT_TRUE(stream.mWhole) << "no frame cut short, nothing after the bye";
        EXPECT_EQ(stream.mFrames.size(), size_t(kOwedFrames) + 1);
        EXPECT_EQ(stream.mFrames, mOrder);
        EXPECT_TRUE(stream.mEndsWithBye);
    }

    // A heartbeat that never runs out: the peer sends none.
    cLocalStack mStack{Heartbeat(0)};
    cVNNetTCPServer mServer{nullptr, 0};
    QSet<QString> mThreadsBefore;
    std::unique_ptr<cRawThreadPeer> mPeer;
    tNetObjectPtr<cProbe> mProbe;
    std::vector<int> mOrder;
};

// The peer says bye while 13 MB are still owed to it: it receives all of them, then the bye (the
// teardown used to delete the socket after a one-second wait: 45 of 200 frames and no bye).
TEST_F(OwedFramesTest, APeersByeIsAnsweredAfterEverythingItIsOwed)
{
    ASSERT_TRUE(mPeer->Write(cConnectionBaseQt::GetByeMessage()));
    mPeer->StartReading();
    ExpectEverythingOwedThenTheBye();
    EXPECT_TRUE(WaitUntil([&] { return mStack.Table()->GetNumberOfConnections() == 0; }));
    EXPECT_EQ(mProbe->Ends().size(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return ThreadsStartedSince(mThreadsBefore) == 0; }));
}

// A peer that says bye while it is owed frames, then writes zeros as fast as it can and reads
// nothing: this side reads nothing after the bye, and holds none of the flood either (TCP holds
// the peer back), while the owed frames wait for it; when it reads, it gets them all.
TEST_F(OwedFramesTest, AFloodAfterTheByeIsHeldBackByTCPNotByMemory)
{
    ASSERT_TRUE(mPeer->Write(cConnectionBaseQt::GetByeMessage()));
    cMemoryPeak memory;
    std::atomic<long long> taken{-1};
    // At most 512 MB: what a server that held it all would take, and far more than TCP lets through
    // to one that holds it back.
    std::thread flooder([&] { taken.store(mPeer->Flood(2500, 512LL << 20)); });
    EXPECT_TRUE(WaitUntil(
        [&] {
            memory.Sample();
            return taken.load() >= 0;
        },
        30000));
    flooder.join();
    memory.Sample();
    std::printf("[ flood    ] %.1f MB taken after the bye; %s\n", taken.load() / 1048576.0, memory.Text().c_str());
    memory.ExpectGrowthBelow(24 * 1024);
    mPeer->StartReading();
    ExpectEverythingOwedThenTheBye();
    EXPECT_TRUE(WaitUntil([&] { return mStack.Table()->GetNumberOfConnections() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return ThreadsStartedSince(mThreadsBefore) == 0; }));
}

// This side ends the connection while the peer does not read: the teardown is done at once and
// nobody waits for the owed frames with a lock held; the connection's own thread writes them (and
// the bye) when the peer reads again.
TEST_F(OwedFramesTest, OurOwnEndWaitsForThePeerOnTheConnectionsThreadOnly)
{
    mStack.Table()->DisconnectConnectionID(1);
    ASSERT_TRUE(WaitUntil([&] { return mStack.Table()->GetNumberOfConnections() == 0; }));
    EXPECT_EQ(mProbe->Ends(), (std::vector<std::pair<UWORD, bool>>{{1, false}}));
    EXPECT_EQ(mStack.Table()->GetNumberOfRetiringConnections(), 1u) << "still writing to the peer";

    // The Syscall thread delivers, and another thread takes the poll lock, meanwhile.
    const int before = mProbe->CountReceived(0x1234);
    mProbe->Send(0, mProbe->GetHandle(), 0x1234, [](cVNNetMessage&) {});
    EXPECT_TRUE(WaitUntil([&] { return mProbe->CountReceived(0x1234) == before + 1; }));
    std::atomic<bool> locked{false};
    std::thread taker([&] {
        {
            cPollLockGuard lock;
        }
        locked.store(true);
    });
    EXPECT_TRUE(WaitUntil([&] { return locked.load(); }));
    taker.join();
    EXPECT_FALSE(mPeer->Ended());

    mPeer->StartReading();
    ExpectEverythingOwedThenTheBye();
    EXPECT_TRUE(WaitUntil([&] { return mStack.Table()->GetNumberOfRetiringConnections() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return ThreadsStartedSince(mThreadsBefore) == 0; }));
}

// The program shuts down while its own end of a connection still waits for a peer that reads
// nothing: the table's teardown ends that connection's thread itself rather than leave it to
// finish on its own, does not wait for the peer first, and leaves no thread behind.
TEST_F(OwedFramesTest, AShutDownWhileOurEndWaitsForThePeerEndsItsThread)
{
    // Long enough for the shut-down to come while the connection's thread waits.
    const sShortByeWait shortWait(3000);
    cRecordingEventLogger log;
    mStack.Table()->DisconnectConnectionID(1);
    ASSERT_TRUE(WaitUntil([&] { return mStack.Table()->GetNumberOfConnections() == 0; }));
    ASSERT_EQ(mStack.Table()->GetNumberOfRetiringConnections(), 1u) << "still writing to the peer";

    mStack.Table()->Uninitialise();
    EXPECT_EQ(mStack.Table()->GetNumberOfRetiringConnections(), 0u);
    // The wait was cut, not run out: a shut-down used to wait the whole bye's wait (30 s in the
    // program) for such a peer, and then report it.
    EXPECT_FALSE(log.Contains("peer took nothing within the bye's wait"));
    // The peer, reading at once, finds the link cut before everything it was owed: the thread
    // that would have written the rest and the bye has ended.
    mPeer->StartReading();
    ASSERT_TRUE(WaitUntil([&] { return mPeer->Ended(); }, 30000));
    EXPECT_FALSE(ParseOwed(mPeer->Received()).mEndsWithBye);
    // The system lists a joined thread a moment longer.
    EXPECT_TRUE(WaitUntil([&] { return ThreadsStartedSince(mThreadsBefore) == 0; }));
}

// The program shuts down while a peer that reads is still owed frames: the shut-down waits for no
// peer that takes nothing, but one that reads still gets everything it is owed, then the bye.
TEST_F(OwedFramesTest, AShutDownStillHandsAReadingPeerEverythingItIsOwed)
{
    // What is checked is that the link goes on writing after the cut, not how fast the peer reads:
    // a loaded machine can keep the peer's thread from reading for longer than the cut wait.
    struct sLongCutWait
    {
        sLongCutWait() { cTCPConnection::SetCutWaitMs(30000); }
        ~sLongCutWait() { cTCPConnection::SetCutWaitMs(cTCPConnection::kCutByeWaitMs); }
    } longCutWait;
    mPeer->StartReading();
    mStack.Table()->Uninitialise();
    ExpectEverythingOwedThenTheBye();
    EXPECT_TRUE(WaitUntil([&] { return ThreadsStartedSince(mThreadsBefore) == 0; }));
}

// A peer that takes nothing for the whole wait ends the link as a write error, with its report;
// the connection's thread then ends and holds nothing.
TEST_F(OwedFramesTest, APeerThatStopsReadingEndsTheLinkAsAWriteError)
{
    const sShortByeWait shortWait;
    cRecordingEventLogger log;
    mStack.Table()->DisconnectConnectionID(1);
    ASSERT_TRUE(WaitUntil([&] { return mStack.Table()->GetNumberOfConnections() == 0; }));
    ASSERT_TRUE(WaitUntil([&] { return mStack.Table()->GetNumberOfRetiringConnections() == 0; }, 15000));
    EXPECT_TRUE(log.Contains("TCP link 1 ended: peer took nothing within the bye's wait"));
    bool reportedAsError = false;
    for (const auto& report : log.Reports())
        reportedAsError = reportedAsError || (report.level == 2 && report.text.contains("TCP link 1 ended"));
    EXPECT_TRUE(reportedAsError);
    EXPECT_TRUE(WaitUntil([&] { return ThreadsStartedSince(mThreadsBefore) == 0; }));
    // The peer sees the link cut, not a bye.
    mPeer->StartReading();
    ASSERT_TRUE(WaitUntil([&] { return mPeer->Ended(); }, 30000));
    EXPECT_FALSE(ParseOwed(mPeer->Received()).mEndsWithBye);
}

TEST(ConnectionSoakTest, OpeningAndClosingWithMessagesInFlightLeavesNothingBehind)
{
    cUnitProcess unit;
    ASSERT_NE(unit.Port(), 0);
    cLocalStack stack;
    stack.KnockOn(unit.Port());
    auto probe = MakeNetObject<cProbe>("Probe");
    const QSet<QString> threadsBefore = ThreadIds();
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
    EXPECT_TRUE(WaitUntil([&] { return ThreadsStartedSince(threadsBefore) == 0 && SocketCount() == socketsBefore; }))
        << "threads started and still running: " << ThreadsStartedSince(threadsBefore) << ", sockets " << SocketCount()
        << " of " << socketsBefore;

    // The unit still serves.
    const int before = probe->CountReceived(nTestUnit::kEchoReply);
    const UWORD id = stack.Table()->OutgoingRemoteConnection("127.0.0.1");
    ASSERT_NE(id, 0xFFFF);
    probe->Send(id, handle, nTestUnit::kEcho, [](cVNNetMessage& m) { m.AppendDataBufferUWORD(7); });
    EXPECT_TRUE(WaitUntil([&] { return probe->CountReceived(nTestUnit::kEchoReply) > before; }, 10000));
    probe.reset();
}

} // namespace

} // namespace ConnectionTeardownTest

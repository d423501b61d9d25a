// What a peer's messages may do to the process, through the framework as the program runs it (the
// TCP server, the connection table's link thread, the Syscall thread dispatching): a peer that
// sends faster than it is served fills the router's queue only to a bound and loses nothing, and
// a peer cannot drive the process's clock.
#include "VNNet/Core/ConnectionBase.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/QT/FrameworkLifecycle.h"
#include "VNNet/QT/TCPConnection.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include "tests/VNNet/QT/LinkTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr UWORD kFlood = NON_PARAMETER_BASE + 3;

/// Takes the flood: holds the Syscall thread at the first message until opened, then checks each
/// message's sequence number and notes the longest queue any delivery saw. The queue only shrinks
/// by deliveries, so a peak between two of them is seen by the next.
class cFloodSink : public cNetObject
{
public:
    cFloodSink()
        : cNetObject("Flood Sink", 0, false, false)
    {
    }
    ~cFloodSink() override { Unregister(); }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        if (message.GetMethod() != kFlood) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        std::unique_lock<std::mutex> lock(mMutex);
        mGateCondition.wait(lock, [this] { return mOpen; });
        mLongestQueue = std::max(mLongestQueue, gRegistryRouter->GetNumberOfMessagesInBuffer());
        ULONG sequence = 0;
        if (message.GetLength() >= 4)
            std::memcpy(&sequence, message.GetDataBuffer(), 4);
        if (sequence != mReceived)
            ++mOutOfOrder;
        ++mReceived;
    }

    void Open()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mGateCondition.notify_all();
    }
    ULONG Received() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReceived;
    }
    ULONG OutOfOrder() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mOutOfOrder;
    }
    ULONG LongestQueue() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLongestQueue;
    }

private:
    mutable std::mutex mMutex;
    std::condition_variable mGateCondition;
    bool mOpen = false;
    ULONG mReceived = 0;
    ULONG mOutOfOrder = 0;
    ULONG mLongestQueue = 0;
};

using vntest::cFloodingPeer;

struct sFloodCase
{
    const char* name;
    UWORD payload;     // bytes per message, its sequence number first
    ULONG messages;    // sent in all: twice what the queue may hold of them
    ULONG queueAtMost; // the input bound in messages of this size, one read's worth past it and
                       // a few of the connection's own
};

void PrintTo(const sFloodCase& c, std::ostream* os)
{
    *os << c.name;
}

/// Messages of payload bytes one read may complete, and a few that the connection's set-up queues.
constexpr ULONG kPastTheBound(UWORD payload)
{
    return ULONG(cTCPConnection::kReadPiece) / (payload + nWireFrame::kNetOverhead) + 1 + 8;
}

using vntest::ServingFramework;

/// The frame of a message with no payload.
std::vector<UBYTE> Frame(UWORD destination, UWORD source, UWORD method)
{
    cVNNetMessage message;
    message.SetDestination(destination);
    message.SetSource(source);
    message.SetMethod(method);
    std::vector<UBYTE> frame(nWireFrame::kNetOverhead);
    nWireFrame::WriteNetFrame(message, frame.data());
    return frame;
}

class InputHold : public ::testing::TestWithParam<sFloodCase>
{
};

// Before the router's queue had a bound for peers' input, a peer sending faster than the
// dispatcher delivered grew it by everything it sent (here all of the flood, held at the
// dispatcher's first delivery): the link now stops reading at the bound, TCP holds the peer back,
// and every message still arrives once the queue drains, in order.
TEST_P(InputHold, AFloodingPeerFillsTheQueueOnlyToItsBoundAndLosesNothing)
{
    const sFloodCase& c = GetParam();
    // The server accepts on this thread's event loop, which the waits below run.
    vntest::cExpectErrorTraces held("TCP link \\d+: reading held while the message queue is full .*");
    cFrameworkLifecycle framework(ServingFramework());
    ASSERT_TRUE(framework.Start());
    auto sink = MakeNetObject<cFloodSink>();

    cVNNetMessage message;
    message.SetDestination(sink->GetHandle());
    message.SetSource(9);
    message.SetMethod(kFlood);
    message.SetLength(c.payload);
    std::memset(message.GetDataBuffer(), 0x5A, c.payload);
    const ULONG frameLength = c.payload + nWireFrame::kNetOverhead;
    std::vector<UBYTE> flood(size_t(frameLength) * c.messages);
    for (ULONG i = 0; i < c.messages; ++i) {
        std::memcpy(message.GetDataBuffer(), &i, 4);
        ASSERT_EQ(nWireFrame::WriteNetFrame(message, &flood[size_t(i) * frameLength]), frameLength);
    }

    {
        cFloodingPeer peer(framework.Server()->serverPort(), std::move(flood));
        ASSERT_TRUE(peer.Connected());
        EXPECT_TRUE(vntest::WaitUntil([&] { return held.Seen() >= 1; }, 30000)) << "reading never held";
        sink->Open();
        // The last bytes can be taken before the peer's write call has returned.
        ASSERT_TRUE(vntest::WaitUntil([&] { return sink->Received() == c.messages && peer.Finished(); }, 60000))
            << sink->Received() << " of " << c.messages;
        EXPECT_FALSE(peer.Failed());
    }
    EXPECT_EQ(sink->OutOfOrder(), 0u);
    EXPECT_LE(sink->LongestQueue(), c.queueAtMost);

    framework.Stop();
    sink.reset();
    framework.Shutdown();
}

INSTANTIATE_TEST_SUITE_P(Messages, InputHold,
                         ::testing::Values(sFloodCase{"short", 4, 2 * cRegistryRouter::kInputHoldMessages,
                                                      cRegistryRouter::kInputHoldMessages + kPastTheBound(4)},
                                           sFloodCase{"long", 4000, ULONG(2 * cRegistryRouter::kInputHoldBytes / 4000),
                                                      ULONG(cRegistryRouter::kInputHoldBytes / 4000) +
                                                          kPastTheBound(4000)}),
                         [](const ::testing::TestParamInfo<sFloodCase>& info) { return info.param.name; });

// Ticks and tocks run every ticking object's timers: a peer's are refused (reported once), so that
// it can neither hurry the process's timers nor make it scan its objects at the peer's pace.
// Before, the router ran a scan for every tick or tock from anyone.
TEST(PeerClock, TicksAndTocksFromAPeerAreRefused)
{
    vntest::cExpectErrorTraces refused(
        "Tick or tock from connection \\d+ refused; later ones are refused without a report");
    cFrameworkLifecycle framework(ServingFramework());
    ASSERT_TRUE(framework.Start());
    auto metronome = MakeNetObject<vntest::cRecordingNetObject>("Metronome", UWORD(0), true, true);
    auto sink = MakeNetObject<cFloodSink>();
    sink->Open();

    std::vector<UBYTE> bytes;
    for (int i = 0; i < 3; ++i)
        for (UWORD method : {UWORD(M_REG_TICK), UWORD(M_REG_TOCK)}) {
            const std::vector<UBYTE> frame = Frame(cRegistryRouter::kRouterHandle, 9, method);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
    const std::vector<UBYTE> marker = Frame(sink->GetHandle(), 9, kFlood); // delivered after them
    bytes.insert(bytes.end(), marker.begin(), marker.end());
    {
        cFloodingPeer peer(framework.Server()->serverPort(), std::move(bytes));
        ASSERT_TRUE(peer.Connected());
        ASSERT_TRUE(vntest::WaitUntil([&] { return sink->Received() == 1 && peer.Finished(); }, 20000));
    }
    EXPECT_EQ(metronome->Ticks(), 0);
    EXPECT_EQ(metronome->Tocks(), 0);
    EXPECT_EQ(refused.Seen(), 1);

    // The process's own tick still runs.
    vntest::cFrameworkScope::PostTick();
    EXPECT_TRUE(vntest::WaitUntil([&] { return metronome->Ticks() == 1; }));

    framework.Stop();
    metronome.reset();
    sink.reset();
    framework.Shutdown();
}

/// An object with many parameters, for subscriptions and nothing else.
class cSubscribed : public cNetObject
{
public:
    explicit cSubscribed(UWORD parameters)
        : cNetObject("Subscribed", parameters, false, false)
    {
    }
    ~cSubscribed() override { Unregister(); }
    /// Entries of every list, and those of connectionId; under the poll lock.
    std::pair<ULONG, ULONG> Entries(UWORD connectionId)
    {
        cPollLockGuard lock;
        ULONG all = 0;
        ULONG its = 0;
        for (UWORD p = 0; p < GetNumberOfParameters(); ++p)
            for (const sInformListEntry& entry : GetInformList(UWORD(PARAMETER_BASE + p))) {
                ++all;
                its += entry.mConnectionId == connectionId;
            }
        return {all, its};
    }
    ULONG InList(UWORD parameter)
    {
        cPollLockGuard lock;
        return ULONG(GetInformList(UWORD(PARAMETER_BASE + parameter)).size());
    }
};

// A peer subscribing without end grew the objects' inform lists by all it sent (and made every
// later subscription scan the longest list): what one connection may hold across every object,
// and in any one list, is bounded now; past it its subscriptions are refused, reported once. The
// process's own still count, and the peer's entries go with its connection.
TEST(PeerSubscriptions, AFloodIsHeldToItsBoundsAndFreedWithTheConnection)
{
    vntest::cExpectErrorTraces refused("Subscription for connection \\d+ refused: .*");
    // The flood may also outrun the dispatcher: the link then holds its reading for a while. Whether
    // it does depends on the two threads' speeds, so the report is allowed, not required.
    vntest::cExpectErrorTraces held("TCP link \\d+: reading held while the message queue is full .*", 0);
    cFrameworkLifecycle framework(ServingFramework());
    ASSERT_TRUE(framework.Start());
    // Each list is offered more than its bound, and the lists together more than a connection's.
    constexpr ULONG kPerList = cRegistryRouter::kPeerEntriesPerList + 76;
    constexpr UWORD kLists = UWORD(cRegistryRouter::kPeerEntryLimit / cRegistryRouter::kPeerEntriesPerList + 40);
    auto subscribed = MakeNetObject<cSubscribed>(UWORD(kLists + 1));
    auto sink = MakeNetObject<cFloodSink>();
    sink->Open();

    // Delete-list entries count too: ten taken first, one more after the flood refused.
    constexpr UWORD kDeleteListed = 10;
    std::vector<UBYTE> bytes;
    const auto deleteListAdd = [&](UWORD source) {
        const std::vector<UBYTE> frame = Frame(subscribed->GetHandle(), source, M_OBJECT_ADD_TO_DELETE_LIST);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    };
    for (UWORD source = 1000; source < 1000 + kDeleteListed; ++source)
        deleteListAdd(source);
    cVNNetMessage add;
    add.SetDestination(subscribed->GetHandle());
    add.SetSource(9);
    add.SetMethod(M_OBJECT_ADD_TO_INFORM_LIST);
    const ULONG frameLength = cNetObject::kAddSubscriptionLength + nWireFrame::kNetOverhead;
    const size_t flood = bytes.size();
    bytes.resize(flood + size_t(frameLength) * kPerList * kLists);
    UBYTE* at = bytes.data() + flood;
    for (UWORD list = 0; list < kLists; ++list)
        for (ULONG handle = 1; handle <= kPerList; ++handle) {
            add.SetLength(0);
            add.AppendDataBufferUWORD(0); // the link puts in its own connection
            add.AppendDataBufferUWORD(UWORD(handle));
            add.AppendDataBufferUWORD(PARAMETER_BASE);
            add.AppendDataBufferUWORD(UWORD(PARAMETER_BASE + list));
            add.AppendDataBufferUBYTE(0);
            add.AppendDataBufferUBYTE(0);
            at += nWireFrame::WriteNetFrame(add, at);
        }
    deleteListAdd(2000);
    const std::vector<UBYTE> marker = Frame(sink->GetHandle(), 9, kFlood); // delivered after them
    bytes.insert(bytes.end(), marker.begin(), marker.end());

    UWORD peerConnection = 0;
    {
        cFloodingPeer peer(framework.Server()->serverPort(), std::move(bytes));
        ASSERT_TRUE(peer.Connected());
        ASSERT_TRUE(vntest::WaitUntil([&] { return sink->Received() == 1 && peer.Finished(); }, 120000));
        EXPECT_FALSE(peer.Failed());
        for (UWORD id = 1; id < 256 && !peerConnection; ++id)
            if (gRegistryRouter->PeerEntries(id) != 0)
                peerConnection = id;
        ASSERT_NE(peerConnection, 0);
        const auto [all, its] = subscribed->Entries(peerConnection);
        EXPECT_EQ(its, cRegistryRouter::kPeerEntryLimit - kDeleteListed);
        EXPECT_EQ(all, its);
        EXPECT_EQ(gRegistryRouter->PeerEntries(peerConnection), cRegistryRouter::kPeerEntryLimit);
        EXPECT_EQ(subscribed->InList(0), cRegistryRouter::kPeerEntriesPerList);
        EXPECT_EQ(subscribed->InList(kLists - 1), 0u);
        EXPECT_EQ(refused.Seen(), 1);

        cPollLockGuard lock;
        EXPECT_EQ(subscribed->GetDeleteListRefCount(peerConnection, 1000), 1);
        EXPECT_EQ(subscribed->GetDeleteListRefCount(peerConnection, 2000), 0);
        // The process's own subscription is taken whatever a peer holds.
        EXPECT_TRUE(subscribed->AddObjectToInformList(0, sink->GetHandle(), PARAMETER_BASE,
                                                      UWORD(PARAMETER_BASE + kLists), 0, 0, false));
    }
    // The peer has gone: so have its entries, and its count.
    EXPECT_TRUE(vntest::WaitUntil([&] { return subscribed->Entries(peerConnection).first == 1; }, 20000))
        << subscribed->Entries(peerConnection).first;
    EXPECT_EQ(gRegistryRouter->PeerEntries(peerConnection), 0u);
    {
        cPollLockGuard lock;
        EXPECT_EQ(subscribed->GetDeleteListRefCount(peerConnection, 1000), 0);
    }

    framework.Stop();
    subscribed.reset();
    sink.reset();
    framework.Shutdown();
}

} // namespace

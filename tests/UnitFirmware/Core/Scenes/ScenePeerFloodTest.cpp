// The scene engine against a peer that floods it over TCP, through the framework as the program
// runs it (the TCP server, the connection table's link thread, the Syscall thread dispatching):
// what a peer's stores and recalls may queue is bounded, the process's own requests are still
// taken past the bound, and the engine serves a peer again once its queue has drained.
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"

#include "VNNet/Core/ConnectionBase.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/QT/FrameworkLifecycle.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include "tests/VNNet/QT/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace ScenePeerFloodTest {
namespace {

using namespace scenetest;
using M = cSceneManager;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

/// The handle the peer sends from; the engine answers it there.
constexpr UWORD kPeerHandle = 9;
constexpr UWORD kOpenGate = NON_PARAMETER_BASE + 7;
constexpr UWORD kMarker = NON_PARAMETER_BASE + 8;
constexpr const char* kMemberName = "Flood Member";

/// A scene member whose first store request is held, unanswered, until it is told to open: the
/// engine meanwhile waits for it and takes no entry off its queue. Counts under the poll lock.
class cGatedMember : public cNetObject
{
public:
    cGatedMember()
        : cNetObject(kMemberName, 0, false, false)
    {
    }
    ~cGatedMember() override { Unregister(); }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        switch (message.GetMethod()) {
        case M_ALL_GET_CURRENT_STORE:
            ++mStoreRequests;
            if (mOpen) {
                Answer(message.GetConnectionId(), message.GetSource());
            } else {
                mHeld = true;
                mHeldConnection = message.GetConnectionId();
                mHeldHandle = message.GetSource();
            }
            return;
        case kOpenGate:
            mOpen = true;
            if (mHeld) {
                mHeld = false;
                Answer(mHeldConnection, mHeldHandle);
            }
            return;
        default: cNetObject::EntrypointMessage(message); return;
        }
    }
    int StoreRequests() const { return mStoreRequests; }

private:
    void Answer(UWORD connectionId, UWORD handle)
    {
        mReplyMessage.SetLength(0);
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(M_REPLY_OK);
        const tBytes status = Bytes("gm");
        mReplyMessage.AppendDataBufferUBYTES(status.data(), UWORD(status.size()));
        SyscallSendMessage(mReplyMessage);
    }

    bool mOpen = false;
    bool mHeld = false;
    UWORD mHeldConnection = 0;
    UWORD mHeldHandle = 0;
    int mStoreRequests = 0;
};

/// Counts the answers (2 and 3) that come back to kPeerHandle, cut into messages as a link cuts
/// them. The peer's reading thread only.
class cAnswerCounter : public cConnectionBase
{
public:
    bool SendMessage(const cVNNetMessage&) override { return false; }
    bool SendMessage(const UBYTE*, UWORD) override { return false; }
    void VNNetMessageReceived(cVNNetMessage& message) override
    {
        if (message.GetDestination() != kPeerHandle)
            return;
        mOks += message.GetMethod() == M_REPLY_OK;
        mFails += message.GetMethod() == M_REPLY_FAIL;
    }
    void UtilMessageReceived(UBYTE*, UWORD) override { }
    void CheckDisconnectMessage(UBYTE*, UWORD) override { }

    std::atomic<int> mOks{0};
    std::atomic<int> mFails{0};
};

/// A peer writing its bytes as fast as the kernel takes them, its answers counted. The counter is
/// declared first: the peer's reading thread, which feeds it, ends before it goes.
class cUnpacedPeer
{
public:
    cUnpacedPeer(quint16 port, std::vector<UBYTE> bytes)
        : mPeer(port, std::move(bytes),
                [this](const UBYTE* data, unsigned length) { mAnswers.MessageReceived(data, length); })
    {
    }
    bool Connected() const { return mPeer.Connected(); }
    bool Finished() const { return mPeer.Finished(); }
    bool Failed() const { return mPeer.Failed(); }
    int Oks() const { return mAnswers.mOks.load(); }
    int Fails() const { return mAnswers.mFails.load(); }

private:
    cAnswerCounter mAnswers;
    vntest::cFloodingPeer mPeer;
};

/// Appends the frame of a message from kPeerHandle (the link puts in its own connection).
void AppendFrame(std::vector<UBYTE>& bytes, UWORD destination, UWORD method, const tBytes& payload)
{
    cVNNetMessage message;
    message.SetDestination(destination);
    message.SetSource(kPeerHandle);
    message.SetMethod(method);
    if (!payload.empty())
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
    const size_t at = bytes.size();
    bytes.resize(at + payload.size() + nWireFrame::kNetOverhead);
    nWireFrame::WriteNetFrame(message, &bytes[at]);
}

using vntest::ServingFramework;

/// "Unit Scene Manager" of a 16-input unit over an empty scenes folder, running in the framework
/// and reachable over TCP, with the gated member, the members a store of all visits, a local
/// client and a marker that tells when a peer's messages have all been delivered.
class ScenePeerFlood : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CleanScenes();
        ASSERT_TRUE(mFramework.Start());
        mNonVolatile = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 4096, false, true);
        mStorage = std::make_unique<cUnitSceneStorageManager>();
        mEngine = MakeNetObject<cUnitSceneManager>(cUnitSceneManager::kName, nullptr, mStorage.get(), *mNonVolatile,
                                                   mConfiguration, 0, 16, nVDXUnitType::VDX_T_TAVISH, 0, false);
        mMember = MakeNetObject<cGatedMember>();
        // An object keeps its name's pointer: the names live as long as the members.
        mMemberNames = MemberNames(*mEngine, 0, false);
        for (const std::string& name : mMemberNames)
            mSystemMembers.push_back(MakeNetObject<cFakeMember>(name.c_str(), Bytes(name)));
        mClient = MakeNetObject<vntest::cRecordingNetObject>("Flood Test Client", 0);
        mMarker = MakeNetObject<vntest::cRecordingNetObject>("Flood Test Marker", 0);
    }
    void TearDown() override
    {
        mFramework.Stop();
        mMarker.reset();
        mClient.reset();
        mSystemMembers.clear();
        mMember.reset();
        mEngine.reset();
        mFramework.Shutdown();
        CleanScenes();
    }

    quint16 Port() const { return mFramework.Server()->serverPort(); }
    UWORD Engine() const { return mEngine->GetHandle(); }

    /// Posts a message from the local client (connection 0); the Syscall thread delivers it.
    void Post(UWORD destination, UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(destination);
        message.SetSource(mClient->GetHandle());
        message.SetMethod(method);
        if (!payload.empty())
            message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
    }
    /// The marker frame, delivered after everything before it from the same peer.
    void AppendMarker(std::vector<UBYTE>& bytes) { AppendFrame(bytes, mMarker->GetHandle(), kMarker, {}); }
    bool MarkerArrived(int count) { return mMarker->CountReceived(kMarker) == count; }

    /// Reads the engine under the poll lock.
    template <typename tRead>
    auto Read(tRead read)
    {
        cPollLockGuard lock;
        return read();
    }

    // Without ticks: nothing gives up on the gated member.
    cFrameworkLifecycle mFramework{ServingFramework()};
    QTemporaryDir mDir;
    cMixerConfiguration mConfiguration{16, 16};
    std::unique_ptr<cNonVolatileStorageManager> mNonVolatile;
    std::unique_ptr<cUnitSceneStorageManager> mStorage;
    tNetObjectPtr<cUnitSceneManager> mEngine;
    tNetObjectPtr<cGatedMember> mMember;
    std::vector<std::string> mMemberNames;
    std::vector<tNetObjectPtr<cFakeMember>> mSystemMembers;
    tNetObjectPtr<vntest::cRecordingNetObject> mClient;
    tNetObjectPtr<vntest::cRecordingNetObject> mMarker;
};

// A peer's stores of one object each queued an entry, however many it sent, and each entry waits
// for a round trip behind the flood itself: a flood queued all it sent. Past the bound a peer's
// store is now refused (FAIL, reported once); the process's own store is still taken, and once
// the queue has drained a peer's store is served again.
TEST_F(ScenePeerFlood, APeersStoresQueueOnlyToTheBound)
{
    vntest::cExpectErrorTraces refused("Store from connection \\d+ refused: \\d+ entries are queued; .*");
    constexpr int kLimit = int(M::kPeerActionQueueLimit);
    constexpr int kPastTheLimit = 1000;
    const tBytes store = Word(5) + Text(kMemberName);

    std::vector<UBYTE> flood;
    for (int i = 0; i < kLimit + kPastTheLimit; ++i)
        AppendFrame(flood, Engine(), M::CMD_ADD_OBJECT_TO_SCENE, store);
    AppendMarker(flood);
    cUnpacedPeer peer(Port(), std::move(flood));
    ASSERT_TRUE(peer.Connected());
    ASSERT_TRUE(vntest::WaitUntil([&] { return MarkerArrived(1) && peer.Finished(); }, 60000));
    EXPECT_FALSE(peer.Failed());

    // Every store has reached the engine, and the member holds the first one's request (which may
    // have been sent behind the whole flood): nothing has left the queue.
    EXPECT_TRUE(vntest::WaitUntil([&] { return Read([&] { return mMember->StoreRequests(); }) == 1; }));
    ASSERT_EQ(Read([&] { return mEngine->GetActionQueueLength(); }), M::kPeerActionQueueLimit);
    ASSERT_EQ(Read([&] { return mEngine->GetActionQueuePeak(); }), M::kPeerActionQueueLimit);
    EXPECT_TRUE(vntest::WaitUntil([&] { return peer.Fails() == kPastTheLimit; }, 30000)) << peer.Fails();
    EXPECT_EQ(refused.Seen(), 1);

    // The process's own store is taken past the bound.
    Post(Engine(), M::CMD_ADD_OBJECT_TO_SCENE, store);
    EXPECT_TRUE(vntest::WaitUntil(
        [&] { return Read([&] { return mEngine->GetActionQueueLength(); }) == M::kPeerActionQueueLimit + 1; }));

    // Opened, the member answers each store: the queue drains, every taken store is answered.
    Post(mMember->GetHandle(), kOpenGate, {});
    EXPECT_TRUE(vntest::WaitUntil([&] { return mClient->CountReceived(M_REPLY_OK) == 1; }, 120000));
    EXPECT_EQ(mClient->CountReceived(M_REPLY_FAIL), 0);
    EXPECT_TRUE(vntest::WaitUntil([&] { return peer.Oks() == kLimit; }, 30000)) << peer.Oks();
    EXPECT_EQ(peer.Fails(), kPastTheLimit);
    EXPECT_EQ(Read([&] { return mMember->StoreRequests(); }), kLimit + 1);
    EXPECT_EQ(Read([&] { return mEngine->GetActionQueueLength(); }), 0u);
    EXPECT_EQ(Read([&] { return mEngine->GetState(); }), M::IDLE_STATE);
    EXPECT_EQ(StoredRecords(5), (std::vector<sRecord>{{kMemberName, Bytes("gm")}}));

    // Drained, the engine serves a peer's store again, without a further report.
    std::vector<UBYTE> again;
    AppendFrame(again, Engine(), M::CMD_ADD_OBJECT_TO_SCENE, store);
    cUnpacedPeer later(Port(), std::move(again));
    ASSERT_TRUE(later.Connected());
    EXPECT_TRUE(vntest::WaitUntil([&] { return later.Oks() == 1; }, 30000));
    EXPECT_EQ(later.Fails(), 0);
    EXPECT_EQ(Read([&] { return mMember->StoreRequests(); }), kLimit + 2);
    EXPECT_EQ(refused.Seen(), 1);
}

// A peer's recalls while the engine was busy each joined the recall queue without a limit. Past
// the bound a peer's recall is now dropped before it changes anything (reported once); the
// process's own recall is still queued, and once the queue has drained a peer's recall runs again.
TEST_F(ScenePeerFlood, APeersRecallsQueueOnlyToTheBound)
{
    vntest::cExpectErrorTraces refused("Recall from connection \\d+ refused: \\d+ recalls are queued; .*");
    constexpr int kLimit = int(M::kPeerRecallQueueLimit);
    {
        cPollLockGuard lock;
        mEngine->AddObjectToInformList(0, mClient->GetHandle(), M::PARAM_RECALL_COMPLETE, M::PARAM_RECALL_COMPLETE, 0,
                                       0, false);
    }
    // The engine is kept busy by a store the gated member holds.
    Post(Engine(), M::CMD_ADD_OBJECT_TO_SCENE, Word(5) + Text(kMemberName));
    ASSERT_TRUE(vntest::WaitUntil([&] { return Read([&] { return mMember->StoreRequests(); }) == 1; }));

    // Up to the bound scene 7, past it scene 8.
    std::vector<UBYTE> flood;
    for (int i = 0; i < 4 * kLimit; ++i)
        AppendFrame(flood, Engine(), M::PARAM_RECALL_SCENE, Word(i < kLimit ? 7 : 8));
    AppendMarker(flood);
    cUnpacedPeer peer(Port(), std::move(flood));
    ASSERT_TRUE(peer.Connected());
    ASSERT_TRUE(vntest::WaitUntil([&] { return MarkerArrived(1) && peer.Finished(); }, 60000));
    EXPECT_FALSE(peer.Failed());

    ASSERT_EQ(Read([&] { return mEngine->GetRecallQueueLength(); }), M::kPeerRecallQueueLimit);
    ASSERT_EQ(Read([&] { return mEngine->GetRecallQueuePeak(); }), M::kPeerRecallQueueLimit);
    EXPECT_EQ(Read([&] { return mEngine->GetLastRecalledScene(); }), 7) << "a refused recall changed nothing";
    EXPECT_EQ(refused.Seen(), 1);

    // The process's own recall is queued past the bound.
    Post(Engine(), M::PARAM_RECALL_SCENE, Word(3));
    EXPECT_TRUE(vntest::WaitUntil(
        [&] { return Read([&] { return mEngine->GetRecallQueueLength(); }) == M::kPeerRecallQueueLimit + 1; }));
    EXPECT_EQ(Read([&] { return mEngine->GetLastRecalledScene(); }), 3);

    // The store ends, and the queued recalls (of empty scenes) with it.
    Post(mMember->GetHandle(), kOpenGate, {});
    EXPECT_TRUE(vntest::WaitUntil([&] { return mClient->CountReceived(M_REPLY_OK) == 1; }, 30000));
    EXPECT_TRUE(vntest::WaitUntil([&] {
        return Read([&] { return mEngine->GetRecallQueueLength() == 0 && mEngine->GetState() == M::IDLE_STATE; });
    }));

    // Drained, a peer's recall runs again: the undo store first, then the recall to its end.
    std::vector<UBYTE> again;
    AppendFrame(again, Engine(), M::PARAM_RECALL_SCENE, Word(9));
    cUnpacedPeer later(Port(), std::move(again));
    ASSERT_TRUE(later.Connected());
    const auto completed = [&](UWORD scene) {
        for (const vntest::sSeenMessage& message : mClient->Received())
            if (message.method == M::PARAM_RECALL_COMPLETE && message.payload.size() >= 2 &&
                UWORD(message.payload[0] << 8 | message.payload[1]) == scene)
                return true;
        return false;
    };
    EXPECT_TRUE(vntest::WaitUntil([&] { return completed(9); }, 30000));
    EXPECT_EQ(Read([&] { return mEngine->GetLastRecalledScene(); }), 9);
    EXPECT_EQ(Read([&] { return mSystemMembers.front()->mStoreRequests; }), 1) << "the undo store ran";
    EXPECT_EQ(refused.Seen(), 1);
}

} // namespace
} // namespace ScenePeerFloodTest

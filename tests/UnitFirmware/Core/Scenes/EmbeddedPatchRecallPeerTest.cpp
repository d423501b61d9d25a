// Embedded recalls between real peers over TCP: the offline unit in this process with the
// program's own stack (Syscall and tick threads, connection table), the fake controller program
// standing in for another unit's "Unit Scene Manager". A recall reaches it by its dotted address
// and by the name it announces; a recall naming an address that does not answer sends nothing
// and holds none of the unit's messages meanwhile.
#include "UnitFirmware/Core/Scenes/EmbeddedPatchRecall.h"

#include "UnitFirmware/Core/Root/ZRBox.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/QT/ConnectionThreads.h"
#include "VNNet/QT/FindMe.h"
#include "VNNet/QT/MultiUnitFinder.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/VNNet/QT/DiscoveryTestPeer.h"
#include "tests/VNNet/QT/FakeControllerProcess.h"
#include "tests/VNNet/QT/PeerProcessSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace EmbeddedPatchRecallPeerTest {
namespace {

using tBytes = std::vector<UBYTE>;

tBytes Block(UWORD scene, UWORD delay, const std::string& address)
{
    tBytes block{1, UBYTE(scene >> 8), UBYTE(scene), UBYTE(delay >> 8), UBYTE(delay)};
    block.insert(block.end(), address.begin(), address.end());
    block.push_back(0);
    return block;
}

/// A listener on every address whose queue of unaccepted connections is full: further connection
/// requests are dropped, so a connect to it stays unanswered until its own time limit.
class cFullListener
{
public:
    cFullListener()
    {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY); // 127.0.0.2 as well
        socklen_t length = sizeof address;
        if (mListener < 0 || ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(mListener, 0) != 0 ||
            ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        // A backlog of 0 holds one connection: this one fills it.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mFiller = ::socket(AF_INET, SOCK_STREAM, 0);
        if (mFiller >= 0 && ::connect(mFiller, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            mPort = ntohs(address.sin_port);
    }
    ~cFullListener()
    {
        if (mFiller >= 0)
            ::close(mFiller);
        if (mListener >= 0)
            ::close(mListener);
    }
    quint16 Port() const { return mPort; }

private:
    int mListener = -1;
    int mFiller = -1;
    quint16 mPort = 0;
};

class EmbeddedRecallPeers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(mController.Port(), 0);
        mStack.KnockOn(mController.Port());
        mRoot = vntest::BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
        // The unit's links are made before anything goes on: a unit taken down with links still
        // queued would leave the builder seeking its objects.
        ASSERT_TRUE(vntest::WaitUntil([] { return !gSystemBuilder->IsBusy(); }, 60000));
        {
            cPollLockGuard lock;
            mClient = MakeNetObject<vntest::cRecordingNetObject>("ER Peer Client", 0);
        }
        SetTestPort(mController.Port());
    }
    void TearDown() override
    {
        cPollLockGuard lock;
        mRoot.reset();
        mClient.reset();
    }

    /// Where the unit's address tests knock.
    void SetTestPort(quint16 port)
    {
        sTcpPingSettings settings;
        settings.mPort = port;
        settings.mTimeLimitMs = 600000;
        cPollLockGuard lock;
        mRoot->EmbeddedPatchRecall()->SetAddressTestSettings(settings);
    }
    /// Posts a message from the client to "Embedded Scene Recall"; the Syscall thread delivers it.
    void Post(UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(gRegistryRouter->GetHandle(cEmbeddedPatchRecall::kName));
        message.SetSource(mClient->GetHandle());
        message.SetMethod(method);
        if (!payload.empty())
            message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
    }
    bool WaitForRecall(UWORD scene)
    {
        return mController.WaitForLine("RECALL " + std::to_string(scene), nullptr, 20000);
    }

    vntest::cLocalStack mStack;
    vntest::cFakeControllerProcess mController{QStringList{QStringLiteral("scenes")}};
    std::unique_ptr<cZRBox> mRoot;
    tNetObjectPtr<vntest::cRecordingNetObject> mClient;
};

TEST_F(EmbeddedRecallPeers, ARecallNamingADottedAddressReachesThePeer)
{
    Post(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Block(42, 0, "127.0.0.1"));
    EXPECT_TRUE(WaitForRecall(42)) << mController.Tail();
    // A second recall finds the connection the first one opened.
    Post(M_ALL_SET_CURRENT_STORE, Block(43, 256, "127.0.0.1"));
    EXPECT_TRUE(WaitForRecall(43)) << mController.Tail();
    EXPECT_EQ(mController.LinesStartingWith("RECALL "), (std::vector<std::string>{"42", "43"}));
}

TEST_F(EmbeddedRecallPeers, ARecallNamingAnAnnouncedUnitReachesThePeer)
{
    cMultiUnitFinder finder(0, nullptr);
    finder.StartFindingUnits(QStringLiteral("Orvel Find"));
    vntest::cLoopbackPeer announcer;
    ASSERT_TRUE(announcer.IsBound());
    ASSERT_TRUE(announcer.SendTo(
        finder.GetDiscoveryPort(),
        cFindMe::MakeAnnouncement(QStringLiteral("Orvel Find"), QStringLiteral("Fake Peer"), QStringLiteral("v1"))));
    ASSERT_TRUE(vntest::WaitUntil([&] { return !finder.GetFoundUnits().isEmpty(); }, 20000));
    gMultiUnitFinder = &finder;
    SetConnectionUnitFinder(&finder);

    Post(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Block(44, 0, "Fake Peer"));
    const bool reached = WaitForRecall(44);

    // Let nothing reach the finder once it goes: the unit is taken down first.
    {
        cPollLockGuard lock;
        mRoot.reset();
    }
    SetConnectionUnitFinder(nullptr);
    gMultiUnitFinder = nullptr;
    EXPECT_TRUE(reached) << mController.Tail();
}

TEST_F(EmbeddedRecallPeers, AnUnansweringAddressSendsNothingAndHoldsNoMessage)
{
    cFullListener listener;
    ASSERT_NE(listener.Port(), 0);
    SetTestPort(listener.Port());
    Post(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Block(45, 0, "127.0.0.2"));
    // Another client's request is answered while the test knocks.
    for (int i = 0; i < 3; ++i) {
        const int before = mClient->CountReceived(M_REPLY_OK);
        Post(M_ALL_GET_CURRENT_STORE, {});
        EXPECT_TRUE(vntest::WaitUntil([&] { return mClient->CountReceived(M_REPLY_OK) > before; }, 10000));
    }
    // A recall to a peer that answers goes through meanwhile, and the unanswered one sends nothing.
    SetTestPort(mController.Port());
    Post(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Block(46, 0, "127.0.0.1"));
    EXPECT_TRUE(WaitForRecall(46)) << mController.Tail();
    EXPECT_EQ(mController.LinesStartingWith("RECALL "), std::vector<std::string>{"46"});
}

} // namespace
} // namespace EmbeddedPatchRecallPeerTest

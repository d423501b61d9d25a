// The unit identity enquiry over a real TCP connection: the enquiry asks for
// "127.0.0.1/Box Identification", so that the search and every request leave this process's
// router over one loopback connection and reach the identification object over the other.
#include "Common/Discovery/DiscoveryObjectBase.h"
#include "VNNet/Core/ConnectionBase.h"
#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"

#include "tests/Common/Discovery/BoxIdentificationPeer.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vntest;
using tEnquiry = cDiscoveryObjectBase;
using vntest::cCountingDiscovery;

constexpr int kSlow = 60000; // deadline only for a hang; sanitizer builds are slow

template <typename tRead>
auto UnderPollLock(tRead read)
{
    cPollLockGuard lock;
    return read();
}

/// The connection the table accepted from itself (the unit's side of the loop).
UWORD ServerSideConnection(cNetworkConnection& table)
{
    for (UWORD id = 1; id <= nNetworkConnection::kMaxConnections; ++id)
        if (table.GetHostStringFromConnectionID(id) == "127.0.0.1 - Server Side")
            return id;
    return 0xFFFF;
}

TEST(DiscoveryTcpTest, WholeEnquiryReadsTheIdentityOverTheConnection)
{
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    auto peer = MakeNetObject<cBoxIdentificationPeer>();
    peer->mUnitTypeText = "VDX-M-Unit V2.4B - Rev. 4410";
    peer->mUnitName = "Loop Unit";
    peer->mNetworkBlock =
        cBoxIdentificationPeer::NetworkBlock(1, {"10.0.0.7", "255.255.0.0", "10.0.0.1", "", "9.9.9.9"});
    peer->mLPCVersion = "LPC 1.7";
    peer->mDIPSwitches = {0, 1, 1, 0, 1, 0};
    peer->mExpansionModuleType = 2;
    peer->mIPAndMAC = cBoxIdentificationPeer::IPAndMAC("10.0.0.7", "AA:BB:CC:DD:EE:FF");
    peer->mBootStatus = 4;

    auto enquiry =
        MakeNetObject<cCountingDiscovery>(cLoopbackStack::kHost, tEnquiry::DEFAULT_MAX_NUMBER_OF_DISCOVERY_RETRIES);
    ASSERT_TRUE(WaitUntil([&] { return enquiry->Completions() > 0; }, kSlow));
    EXPECT_EQ(enquiry->Completions(), 1);

    // Found on the unit through the connection the enquiry opened; asked over it.
    const UWORD outgoing = stack.Table()->GetConnectionIDFromHostName(cLoopbackStack::kHost);
    const UWORD unitSide = ServerSideConnection(*stack.Table());
    ASSERT_NE(outgoing, 0xFFFF);
    ASSERT_NE(unitSide, 0xFFFF);
    EXPECT_TRUE(enquiry->IsBoxIdentificationFound());
    EXPECT_EQ(enquiry->GetState(), tEnquiry::eComplete);
    EXPECT_EQ(enquiry->GetUnitConnectionId(), outgoing);
    EXPECT_EQ(enquiry->GetIdentificationHandle(), peer->GetHandle());
    EXPECT_EQ(peer->RequestMethods(), (std::vector<UWORD>{256, 259, 261, 263, 265, 267, 268, 257}));
    for (const sSeenMessage& request : peer->Requests()) {
        EXPECT_EQ(request.connectionId, unitSide) << request.method;
        EXPECT_TRUE(request.payload.empty()) << request.method;
    }

    // The identity as the unit gave it.
    EXPECT_STREQ(enquiry->GetUnitTypeText(), "VDX-M-Unit V2.4B - Rev. 4410");
    EXPECT_EQ(enquiry->GetUnitType(), nVDXUnitType::VDX_M_PEMBLE);
    EXPECT_EQ(enquiry->GetNumberOfInputs(), 32);
    EXPECT_EQ(enquiry->GetFirmwareMajor(), 2);
    EXPECT_EQ(enquiry->GetFirmwareMinor(), 4);
    EXPECT_EQ(enquiry->GetFirmwareLetter(), 'B');
    EXPECT_STREQ(enquiry->GetVersionText(), "V2.4B - Rev. 4410");
    EXPECT_STREQ(enquiry->GetUnitName(), "Loop Unit");
    EXPECT_TRUE(enquiry->IsDHCPEnabled());
    EXPECT_STREQ(enquiry->GetIPAddress(), "10.0.0.7");
    EXPECT_STREQ(enquiry->GetSubnetMask(), "255.255.0.0");
    EXPECT_STREQ(enquiry->GetGateway(), "10.0.0.1");
    EXPECT_STREQ(enquiry->GetDNS1(), "");
    EXPECT_STREQ(enquiry->GetDNS2(), "9.9.9.9");
    EXPECT_STREQ(enquiry->GetLPCVersion(), "LPC 1.7");
    const bool switches[6] = {false, true, true, false, true, false};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(enquiry->GetDIPSwitch(i + 1), switches[i]) << "switch " << i + 1;
    EXPECT_EQ(enquiry->GetExpansionModuleType(), 2);
    EXPECT_STREQ(enquiry->GetActualIPAddress(), "10.0.0.7");
    EXPECT_STREQ(enquiry->GetMACAddress(), "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(enquiry->GetBootStatus(), 4);

    // A change request reaches the unit over the same connection.
    EXPECT_TRUE(enquiry->SetUnitName("Renamed"));
    ASSERT_TRUE(WaitUntil([&] { return peer->CountRequests(tEnquiry::M_SET_UNIT_NAME) == 1; }, kSlow));
    EXPECT_EQ(peer->Requests().back().connectionId, unitSide);
    enquiry.reset();
    peer.reset();
}

// Another client of the unit's process, over a connection of its own, answers the enquiry's
// request in the identification object's name: ignored. Before, its answer was taken as the
// unit's type.
TEST(DiscoveryTcpTest, AnAnswerFromAnotherClientOfTheUnitIsIgnored)
{
    vntest::cExpectErrorTraces ignored(
        "Answer to the unit identity enquiry in state 2 from connection \\d+, object \\d+ ignored: not whom it asked");
    cLoopbackStack stack(false);
    ASSERT_TRUE(stack.IsListening());
    auto peer = MakeNetObject<cBoxIdentificationPeer>();
    peer->AlwaysAnswer(tEnquiry::M_UNIT_TYPE, cBoxIdentificationPeer::eSilent);
    auto enquiry = MakeNetObject<cCountingDiscovery>(cLoopbackStack::kHost, 3);
    ASSERT_TRUE(WaitUntil([&] { return peer->CountRequests(tEnquiry::M_UNIT_TYPE) == 1; }, kSlow));

    cVNNetMessage forged;
    forged.SetDestination(UnderPollLock([&] { return enquiry->GetHandle(); }));
    forged.SetSource(peer->GetHandle());
    forged.SetMethod(M_REPLY_OK);
    forged.AppendDataBufferString("VDX-S-Unit V9.9 - Rev. 1");
    ULONG frameLength = 0;
    const auto frame = nWireFrame::NewNetFrame(forged, frameLength);
    QTcpSocket stranger;
    stranger.connectToHost(QHostAddress::LocalHost, stack.ServerPort());
    ASSERT_TRUE(WaitUntil([&] { return stranger.state() == QAbstractSocket::ConnectedState; }, kSlow));
    stranger.write(reinterpret_cast<const char*>(frame.get()), qint64(frameLength));
    ASSERT_TRUE(WaitUntil([&] { return ignored.Seen() == 1; }, kSlow));

    EXPECT_EQ(UnderPollLock([&] { return enquiry->GetState(); }), tEnquiry::eAwaitingUnitType);
    EXPECT_STREQ(UnderPollLock([&] { return std::string(enquiry->GetUnitTypeText()); }).c_str(), "");
    stranger.abort();
    enquiry.reset();
    peer.reset();
}

// The unit's object is found but never answers: each request is made again after its reply
// limit, and the enquiry gives up once the attempts are used. The test drives the ticks, one at
// a time, so the limits pass without their real time.
TEST(DiscoveryTcpTest, SilentUnitFailsTheEnquiryAfterItsAttempts)
{
    constexpr UBYTE kAttempts = 3;
    vntest::cExpectErrorTraces silent("No answer to the unit identity enquiry in state 2\t");
    vntest::cExpectErrorTraces givenUp("request 256 made 3 times without an answer");
    cLoopbackStack stack(false);
    ASSERT_TRUE(stack.IsListening());
    auto metronome = MakeNetObject<cRecordingNetObject>("Metronome", UWORD(1), true);
    auto peer = MakeNetObject<cBoxIdentificationPeer>();
    peer->AlwaysAnswer(tEnquiry::M_UNIT_TYPE, cBoxIdentificationPeer::eSilent);
    auto enquiry = MakeNetObject<cCountingDiscovery>(cLoopbackStack::kHost, kAttempts);

    // No tick passes before the search is answered and the first request has gone out.
    ASSERT_TRUE(WaitUntil([&] { return peer->CountRequests(tEnquiry::M_UNIT_TYPE) == 1; }, kSlow));
    EXPECT_EQ(UnderPollLock([&] { return enquiry->GetState(); }), tEnquiry::eAwaitingUnitType);

    // The whole tick runs under the dispatch lock: once the metronome has had it, taking the lock
    // waits for the enquiry's share of it.
    const auto completions = [&] { return UnderPollLock([&] { return enquiry->Completions(); }); };
    int ticks = 0;
    while (completions() == 0 && ticks < 10 * tEnquiry::kReplyTimeoutTicks) {
        const int before = metronome->Ticks();
        cFrameworkScope::PostTick();
        ASSERT_TRUE(WaitUntil([&] { return metronome->Ticks() > before; }, kSlow));
        ++ticks;
        // Each repeated request crosses the connection before the next limit runs out.
        if (ticks % tEnquiry::kReplyTimeoutTicks == 0 && completions() == 0) {
            const int expected = ticks / tEnquiry::kReplyTimeoutTicks + 1;
            ASSERT_TRUE(WaitUntil([&] { return peer->CountRequests(tEnquiry::M_UNIT_TYPE) == expected; }, kSlow));
        }
    }

    EXPECT_EQ(enquiry->Completions(), 1);
    EXPECT_EQ(ticks, kAttempts * tEnquiry::kReplyTimeoutTicks);
    EXPECT_FALSE(UnderPollLock([&] { return enquiry->IsBoxIdentificationFound(); }));
    EXPECT_EQ(UnderPollLock([&] { return enquiry->GetState(); }), tEnquiry::eComplete);
    EXPECT_EQ(peer->CountRequests(tEnquiry::M_UNIT_TYPE), kAttempts);
    const UWORD unitSide = ServerSideConnection(*stack.Table());
    for (const sSeenMessage& request : peer->Requests())
        EXPECT_EQ(request.connectionId, unitSide);
    EXPECT_EQ(peer->Requests().size(), size_t(kAttempts)) << "nothing asked past the silent request";
    EXPECT_EQ(silent.Seen(), kAttempts);
    enquiry.reset();
    peer.reset();
    metronome.reset();
}

} // namespace

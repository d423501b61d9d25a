/*
 * Runs a device manager against a scripted link. Tests raise links on the driver, add scripted
 * expanders, tick until the manager reports a device, then read back slots, port numbers, sent
 * frames and logged disconnections. Outside hub mode a link owns two slots, link 0 giving slots 0
 * and 1 and link 1 starting at slot 2; in hub mode the hub port takes the link's place and the
 * hubs sit in slots 8 and 9. Where discovery would disturb hand-made replies, it is switched off
 * first. The tests at the end call static functions and need no link.
 */
#include "tests/UnitFirmware/Core/Tether/TobrinLinkFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TobrinDeviceManagerTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::cRecordingEventLogger;
using vntest::sScriptedExpander;
using tBytes = std::vector<UBYTE>;

// Shortens the manager's queries for the tests below. Slots are passed as int and narrowed to
// UBYTE here, so callers can use plain literals.
class TobrinDeviceManager : public vntest::cTobrinLinkFixture
{
protected:
    bool Present(int slot) { return Manager().GetDevicePresent(UBYTE(slot)); }
    // Gives an empty string while the slot has no product, so comparing the name of an empty slot
    // fails the expectation instead of reading through a null pointer.
    std::string Name(int slot)
    {
        const sDiscoveredDevice device = Manager().GetDeviceDetails(UBYTE(slot));
        return device.mProduct != nullptr ? device.mProduct->mName : "";
    }
    /// Ticks through a few discoveries and their Assign IDs.
    void Settle() { Tick(160); }
};

// The arguments of Expander are the board code, the position on the link and the number its MAC
// address is made from. All three devices share link 0, which has room for two.
TEST_F(TobrinDeviceManager, CascadedKXFTakesTheOddSlotAndKXAIsRefusedThere)
{
    mDriver->SetLink(0, true);
    mLink->AddExpander(Expander(4, 0, 1));                 // KX-F
    mLink->AddExpander(Expander(4, 0, 2));                 // a second KX-F behind it
    const int kxa = mLink->AddExpander(Expander(1, 0, 3)); // KX-A, not cascadable
    ASSERT_TRUE(TickUntil([&] { return Present(0) && Present(1); }));
    // The third expander needs time to be discovered and turned down. Without this wait its ID
    // would still be -1 simply because nobody had asked it yet.
    Settle();
    EXPECT_EQ(Name(0), "KX-F");
    EXPECT_EQ(Name(1), "KX-F");
    EXPECT_EQ(mLink->Expander(kxa).mID, -1);
    // A slot owns 16 ports in each direction, so slot 1 starts at 1 * 16 = 16 even though the
    // device is cascaded behind slot 0.
    EXPECT_EQ(Manager().GetDeviceDetails(1).mFirstInputPort, 16);
    EXPECT_EQ(Manager().GetDeviceDetails(1).mFirstOutputPort, 16);
    EXPECT_EQ(Manager().GetDeviceDetails(0).mLinkPort, 0);
    EXPECT_EQ(Manager().GetDeviceDetails(0).mMacAddress, cMacAddress(Mac(1)));
    const auto requests = mDriver->ProtocolRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), SNAKE_PROTOCOL_TOBRIN);
}

// Slot 2 starts at port 2 * 16 = 32. With 16 inputs and 8 outputs the device holds inputs 32 to 47
// and outputs 32 to 39, and the checks sit on both sides of these edges.
TEST_F(TobrinDeviceManager, PortFortyBelongsToASixteenInputDeviceInSlotTwo)
{
    mDriver->SetLink(1, true);
    mLink->AddExpander(Expander(4, 1, 1)); // KX-F at link 1: slot 2
    ASSERT_TRUE(TickUntil([&] { return Present(2); }));
    EXPECT_EQ(Manager().GetStartInputPortNumberForDeviceID(2), 32);
    EXPECT_EQ(Manager().GetDeviceForInputPortNumber(40), 2);
    // Ports 31 and 48 are the direct neighbours of the range. They belong to slots that hold no
    // device, which is answered with -1.
    EXPECT_EQ(Manager().GetDeviceForInputPortNumber(31), -1);
    EXPECT_EQ(Manager().GetDeviceForInputPortNumber(48), -1);
    EXPECT_EQ(Manager().GetDeviceForOutputPortNumber(39), 2);
    EXPECT_EQ(Manager().GetDeviceForOutputPortNumber(40), -1); // 8 outputs only
    EXPECT_TRUE(Manager().IsAnalogueInput(40));
    EXPECT_TRUE(Manager().PortHasDigitalAssistance(40));
    EXPECT_FALSE(Manager().IsDigitalInput(40));
}

TEST_F(TobrinDeviceManager, LosingLinkZeroResetsIDZeroThenDropsBothSlots)
{
    mDriver->SetLink(0, true);
    mLink->AddExpander(Expander(4, 0, 1));
    mLink->AddExpander(Expander(12, 0, 2)); // KX-G, cascadable
    ASSERT_TRUE(TickUntil([&] { return Present(0) && Present(1); }));
    // Frames and log start empty right before the link drops, so everything counted below was
    // caused by the loss and not by the discovery before it.
    mLink->ClearSentFrames();
    cRecordingEventLogger log;
    mDriver->SetLink(0, false);
    Tick();
    EXPECT_FALSE(Present(0));
    EXPECT_FALSE(Present(1));
    // The slots are already empty after one tick, but the resets leave through the message queue
    // and need a few more ticks to appear on the link.
    Tick(3);
    const auto resets = mLink->SentFramesWithCommand(1);
    ASSERT_GE(resets.size(), 3u);
    EXPECT_EQ(resets[0][1], 0) << "Soft Reset to ID 0 comes first";
    std::vector<QString> disconnections;
    for (const auto& report : log.Reports())
        if (report.text.contains("disconnected"))
            disconnections.push_back(report.text);
    // Exactly two reports, in slot order: the first device names the lost link, while the one
    // behind it is dropped as a consequence and gets its own reason.
    ASSERT_EQ(disconnections.size(), 2u);
    EXPECT_TRUE(disconnections[0].contains("device 0 disconnected: Lost link")) << disconnections[0].toStdString();
    EXPECT_TRUE(disconnections[1].contains("device 1 disconnected: Cascaded device"))
        << disconnections[1].toStdString();
}

TEST_F(TobrinDeviceManager, WirepathAndTobrinExcludeEachOther)
{
    // A Wirepath device (version below "0") takes slot 0: a Tobrin device is then refused.
    mDriver->SetLink(0, true);
    mDriver->SetLink(1, true);
    sScriptedExpander vka = Expander(0, 0, 1);
    // The character '/' is 0x2F, one below '0' (0x30). That alone turns board code 0 into a
    // Wirepath product, because codes 0 to 2 are used by both families.
    vka.mVersion[0] = '/';
    mLink->AddExpander(vka);
    ASSERT_TRUE(TickUntil([&] { return Present(0); }));
    EXPECT_EQ(Name(0), "Sorvane-VKA");
    const sDiscoveredDevice device = Manager().GetDeviceDetails(0);
    EXPECT_EQ(device.mWirepathDevice, 1);
    EXPECT_EQ(tBytes(device.mCardTypes, device.mCardTypes + 4), (tBytes{254, 254, 254, 0}));
    EXPECT_EQ(mDriver->ProtocolRequests().front(), SNAKE_PROTOCOL_WIREPATH);
    const int tobrin = mLink->AddExpander(Expander(4, 1, 2));
    // Gives the manager several discoveries in which it could have taken the second device, so the
    // -1 below means refused and not merely unseen.
    Settle();
    EXPECT_EQ(mLink->Expander(tobrin).mID, -1);
    EXPECT_FALSE(Present(2));

    // The other way round: a Wirepath device is still taken, without a protocol change.
    Build(false);
    // The links are raised again after Build, which starts the second half with no device in any
    // slot. The Tobrin device must be present before the Wirepath one is added, since the order
    // decides the outcome.
    mDriver->SetLink(0, true);
    mDriver->SetLink(1, true);
    mLink->AddExpander(Expander(4, 0, 3));
    ASSERT_TRUE(TickUntil([&] { return Present(0); }));
    sScriptedExpander vkc = Expander(2, 1, 4);
    vkc.mVersion[0] = '/';
    mLink->AddExpander(vkc);
    ASSERT_TRUE(TickUntil([&] { return Present(2); }));
    EXPECT_EQ(Name(2), "Sorvane-VKC");
    for (eSnakeProtocol request : mDriver->ProtocolRequests())
        EXPECT_NE(request, SNAKE_PROTOCOL_WIREPATH);
}

// In hub mode the second argument of Expander is a hub port. Hubs fill slots 8 and 9, and an
// expander behind port 1 gets slot 2, as link 1 would give it without a hub.
TEST_F(TobrinDeviceManager, HubModeNumbersThroughHubPortsAndIgnoresAThirdHub)
{
    Build(true);
    ASSERT_TRUE(Manager().IsHubMode());
    EXPECT_EQ(mDriver->GetTransmitAddress(), 0x0900);
    EXPECT_EQ(mDriver->GetReceiveAddress(), 0x0A00);
    mDriver->SetVorrinLink(0, true);
    mDriver->SetVorrinLink(1, true);
    for (int n = 0; n < 3; ++n) {
        sScriptedExpander hub = Expander(9, 0, 10 + n);
        hub.mIsHub = true;
        // A set bit marks a port as down. 0x0D is binary 1101, so only bit 1 is clear; 0x0F
        // further down marks all four ports as down.
        hub.mHubPortsDown = 0x0D; // only port 1 up
        mLink->AddExpander(hub);
    }
    ASSERT_TRUE(TickUntil([&] { return Present(8) && Present(9); }));
    Settle();
    // Scripted expanders are indexed in the order they were added, so index 2 is the last of the
    // three hubs.
    EXPECT_EQ(mLink->Expander(2).mID, -1) << "a third hub finds no slot";
    // Hub ports follow the hub status.
    ASSERT_TRUE(TickUntil([&] { return Manager().GetDeviceDetails(8).mHubPortFlags[1] == 1; }));
    EXPECT_EQ(Manager().GetDeviceDetails(8).mHubPortFlags[2], 0);

    const int onPort1 = mLink->AddExpander(Expander(4, 1, 20));
    const int onPort2 = mLink->AddExpander(Expander(4, 2, 21));
    ASSERT_TRUE(TickUntil([&] { return Present(2); }));
    // The expander on port 2 must have had its chance to be assigned before its missing ID proves
    // anything.
    Settle();
    EXPECT_EQ(mLink->Expander(onPort1).mID, 2);
    EXPECT_EQ(mLink->Expander(onPort2).mID, -1) << "its hub port is down";
    EXPECT_TRUE(mDriver->ProtocolRequests().empty()) << "no protocol change in hub mode";

    cRecordingEventLogger log;
    // The change goes to all three scripted hubs, including the one without a slot, so that none
    // of them still reports port 1 as up.
    for (int hub = 0; hub < 3; ++hub)
        mLink->WithExpander(hub, [](sScriptedExpander& e) { e.mHubPortsDown = 0x0F; });
    // The manager learns of a lost hub port from the next hub status reply, hence the wait. The
    // loss of the gigabit links below shows after a single tick.
    ASSERT_TRUE(TickUntil([&] { return !Present(2); }));
    EXPECT_TRUE(log.Contains("device 2 disconnected: Lost link on KX Hub"));

    // Both gigabit links gone: hubs and expanders leave.
    mDriver->SetVorrinLink(0, false);
    mDriver->SetVorrinLink(1, false);
    Tick();
    EXPECT_FALSE(Present(8));
    EXPECT_FALSE(Present(9));
    EXPECT_TRUE(log.Contains("device 8 disconnected: Lost link to KX Hub"));
}

TEST_F(TobrinDeviceManager, DeviceStatusFillsTheRecordAndDropsTheCascadedDevice)
{
    // Each case changes one thing only. 0x7F to 0x7D clears bit 1, which is link B, while thru
    // mode stays 0; the second case keeps the status byte and takes thru mode from 1 to 0. The
    // first case also shows that a steady thru mode of 0 does not drop the cascaded device; it
    // takes the change.
    struct sCase
    {
        const char* name;
        UBYTE thruBefore, thruAfter;
        UBYTE statusBefore, statusAfter;
        const char* reason;
    } const cases[] = {
        // Link B of the first device carries the cascaded one.
        {"link B lost", 0, 0, 0x7F, 0x7D, "device 1 disconnected: Cascaded device"},
        {"thru mode off", 1, 0, 0x7F, 0x7F, "device 1 disconnected: Redundant mode enabled"},
    };
    for (const sCase& c : cases) {
        Build(false);
        mDriver->SetLink(0, true);
        sScriptedExpander first = Expander(4, 0, 1);
        first.mStatusByte6 = c.statusBefore;
        first.mThruMode = c.thruBefore;
        first.mCards[0] = 9;
        first.mCards[1] = 13;
        mLink->AddExpander(first);
        mLink->AddExpander(Expander(12, 0, 2));
        ASSERT_TRUE(TickUntil([&] { return Present(0) && Present(1); })) << c.name;
        // Discovery makes a device present before its first status reply has been read. Waiting
        // for a field that only the status fills keeps the checks below from reading an untouched
        // record.
        ASSERT_TRUE(TickUntil([&] { return Manager().GetDeviceDetails(0).mPSU1Good == 1; })) << c.name;
        const sDiscoveredDevice device = Manager().GetDeviceDetails(0);
        EXPECT_EQ(device.mPSU2Good, 1) << c.name;
        EXPECT_EQ(device.mAudioSyncLocked, 1) << c.name;
        EXPECT_EQ(tBytes(device.mLinkFlags, device.mLinkFlags + 4), (tBytes{1, 1, 1, 1})) << c.name;
        EXPECT_EQ(tBytes(device.mCardTypes, device.mCardTypes + 4), (tBytes{9, 13, 0, 0})) << c.name;
        EXPECT_EQ(device.mThruMode, c.thruBefore) << c.name;

        // Created after the setup, so that only reports following the status change can satisfy
        // the check.
        cRecordingEventLogger log;
        mLink->WithExpander(0, [&](sScriptedExpander& e) {
            e.mStatusByte6 = c.statusAfter;
            e.mThruMode = c.thruAfter;
        });
        ASSERT_TRUE(TickUntil([&] { return !Present(1); })) << c.name;
        EXPECT_TRUE(log.Contains(c.reason)) << c.name;
        EXPECT_TRUE(Present(0)) << c.name;
    }
}

TEST_F(TobrinDeviceManager, VKQLosingHubPortTwoDropsSlotsFourAndFive)
{
    Build(true);
    mDriver->SetVorrinLink(0, true);
    mDriver->SetVorrinLink(1, true);
    sScriptedExpander vkq = Expander(48, 0, 1);
    mLink->AddExpander(vkq);
    ASSERT_TRUE(TickUntil([&] { return Present(8); }));
    EXPECT_TRUE(Manager().IsVKQPresent());
    // With discovery off and the scripted VKQ silenced, the replies queued by the test are the
    // ones that count. Discovery comes back on only while the expander behind the port is to be
    // found.
    mDriver->SetReadyForDiscovery(false);
    // From here the test speaks for the VKQ.
    mLink->WithExpander(0, [](sScriptedExpander& e) { e.mDropReplies = -1; });
    // Ports 2 and 3 up, then port 2 lost, as the VKQ reports them.
    auto vkStatus = [&](UBYTE byte17) {
        Manager().AddGetDeviceStatusMessage(8);
        Tick();
        const auto requests = mLink->SentFramesWithCommand(8);
        tBytes reply(18, 0);
        // The first byte counts the bytes after itself, so a reply of 18 bytes begins with 17.
        reply[0] = 17;
        reply[1] = 8;
        reply[2] = requests.back()[2];
        reply[3] = 29;
        reply[4] = 8;
        reply[6] = 0x90; // sync and personal mixing
        reply[17] = byte17;
        mLink->QueueReply(reply);
        // A failing ASSERT leaves only this lambda, not the test around it. The further tick gives
        // the manager time to act on the reply once it has been read.
        ASSERT_TRUE(TickUntil([&] { return mLink->PendingReplies() == 0; }, 20));
        Tick();
    };
    vkStatus(0x00);
    EXPECT_EQ(Manager().GetDeviceDetails(8).mHubPortFlags[2], 1);
    EXPECT_EQ(Manager().GetDeviceDetails(8).mPersonalMixing, 1);
    // An expander behind hub port 2.
    mDriver->SetReadyForDiscovery(true);
    mLink->AddExpander(Expander(4, 2, 2));
    ASSERT_TRUE(TickUntil([&] { return Present(4); }));
    mDriver->SetReadyForDiscovery(false);
    cRecordingEventLogger log;
    vkStatus(0x04);
    EXPECT_FALSE(Present(4));
    EXPECT_EQ(Manager().GetDeviceDetails(8).mHubPortFlags[2], 0);
    bool lostLink = false;
    // The whole text is compared because "Lost link" is also how "Lost link on KX Hub" and "Lost
    // link to KX Hub" begin; a substring match would accept those too.
    for (const auto& report : log.Reports())
        lostLink |= report.text == "Expander device 4 disconnected: Lost link";
    EXPECT_TRUE(lostLink);
}

TEST_F(TobrinDeviceManager, ConfirmedSoftResetDisconnectsWithItsReason)
{
    mDriver->SetLink(0, true);
    mLink->AddExpander(Expander(4, 0, 1));
    ASSERT_TRUE(TickUntil([&] { return Present(0); }));
    cRecordingEventLogger log;
    Manager().AddDeviceResetMessage(0);
    // The device goes only when its reset has been confirmed, so the slot may stay present for
    // some ticks after the request.
    ASSERT_TRUE(TickUntil([&] { return !Present(0); }, 20));
    EXPECT_TRUE(log.Contains("device 0 disconnected: Soft reset"));
}

TEST_F(TobrinDeviceManager, UnconfirmedAssignIDFreesTheSlotWithReasonEleven)
{
    mDriver->SetLink(0, true);
    sScriptedExpander silent = Expander(4, 0, 1);
    silent.mConfirmAssignID = false;
    mLink->AddExpander(silent);
    // State 1 means that an ID has been offered but not confirmed. Reaching it first shows that
    // the slot really was reserved before it is freed again.
    ASSERT_TRUE(TickUntil([&] { return Manager().GetDeviceDetails(0).mConnectionState == 1; }));
    cRecordingEventLogger log;
    ASSERT_TRUE(TickUntil([&] { return log.Contains("device 0 disconnected: Assign ID message timed out"); }));
    EXPECT_EQ(Manager().GetDeviceDetails(0).mConnectionState, 0);
    EXPECT_EQ(Manager().GetDeviceDetails(0).mAssignedID, 255);
    const auto assigns = mLink->SentFramesWithCommand(3);
    ASSERT_EQ(assigns.size(), 3u) << "first send and two resends";
    // Byte 2 is the message ID. A resend repeats the same ID, so a late confirmation of an earlier
    // send would still match.
    EXPECT_EQ(assigns[2][2], assigns[0][2]);
}

TEST_F(TobrinDeviceManager, EchoingLinkFindsNothingAndEveryRequestTimesOut)
{
    mDriver->SetLink(0, true);
    mLink->AddExpander(Expander(4, 0, 1));
    mLink->SetEcho(true);
    // At 20 ms a tick this is 6 s, long enough for at least five Discovery frames to be sent and
    // echoed back.
    Tick(300);
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_EQ(Manager().GetDeviceDetails(UBYTE(slot)).mConnectionState, 0) << slot;
    EXPECT_GE(mLink->SentFramesWithCommand(2).size(), 5u);
    // A transaction starting with 2 reads a received message. None may occur, as the link holds
    // nothing but the manager's own frames.
    for (const auto& transaction : mMaster->Transactions())
        EXPECT_NE(transaction.mSent[0], 2) << "no message is ever read";
    // Stops new requests, so the outstanding ones can run out. All 255 message IDs must then be
    // free again; a lower count would mean that a time-out kept its ID.
    mDriver->SetReadyForDiscovery(false);
    ASSERT_TRUE(TickUntil([&] { return Manager().AwaitingReplyCount() == 0; }, 40));
    EXPECT_EQ(Manager().FreeMessageIDCount(), 255);
}

TEST_F(TobrinDeviceManager, AnotherMasterOnTheLinkTakesSlotZero)
{
    mDriver->SetReadyForDiscovery(false);
    mDriver->SetLink(0, true);
    tBytes discovery = {15, 255, 9, 2};
    // sizeof counts the terminating zero, which gives 4 + 12 = 16 bytes and matches the leading
    // 15. The later message has the same length and header, so only its text decides which of the
    // two products is reported.
    const char v2[] = "DiscoveryV2";
    discovery.insert(discovery.end(), v2, v2 + sizeof(v2));
    mLink->QueueReply(discovery);
    ASSERT_TRUE(TickUntil([&] { return Present(0); }, 20));
    EXPECT_EQ(Name(0), "KX-DualMaster");
    const sDiscoveredDevice device = Manager().GetDeviceDetails(0);
    EXPECT_EQ(tBytes(device.mCardTypes, device.mCardTypes + 4), (tBytes{253, 253, 253, 253}));

    Build(false);
    mDriver->SetReadyForDiscovery(false);
    mDriver->SetLink(0, true);
    mLink->QueueReply({15, 255, 9, 2, 'O', 'l', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(TickUntil([&] { return Present(0); }, 20));
    EXPECT_EQ(Name(0), "Wirepath-DualMaster");
}

TEST_F(TobrinDeviceManager, DiscoveredDeviceWithoutMacIsAnExplicitError)
{
    mDriver->SetLink(0, true);
    sScriptedExpander blank = Expander(4, 0, 0);
    // The upper three bytes are set, so a test of the whole address against zero would not notice
    // this device.
    blank.mMac = 0xABCDEF000000ull; // link bytes 0-2 all zero
    mLink->AddExpander(blank);
    cRecordingEventLogger log;
    ASSERT_TRUE(TickUntil([&] { return Present(0); }));
    bool explicitError = false;
    // The missing address is reported at level 4, yet the device is still taken into slot 0.
    for (const auto& report : log.Reports())
        explicitError |= report.level == 4 && report.text == "Discovered KX device MAC address is not set";
    EXPECT_TRUE(explicitError);
}

TEST_F(TobrinDeviceManager, PositionsBeyondTheFourPairsAreReportedNotWritten)
{
    // Old firmware doubles its position: position 2 names pair 4, which does not exist.
    mDriver->SetLink(4, true);
    sScriptedExpander old = Expander(1, 2, 1);
    old.mVersion[0] = '1';
    mLink->AddExpander(old);
    mLink->AddExpander(Expander(12, 7, 2));
    {
        // The trace gives the position as the device sent it, so the old firmware shows up as 2
        // and not as the doubled 4.
        cExpectErrorTraces expected(".*Discovery reply at position [27] ignored.*", 2);
        Tick(60);
    }
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_EQ(Manager().GetDeviceDetails(UBYTE(slot)).mConnectionState, 0) << slot;
    EXPECT_FALSE(mDriver->IsLinkUp(5));
    EXPECT_TRUE(mDriver->IsLinkUp(4));
}

// One reply type and the smallest size at which it is accepted, counted with its length byte. The
// test sends one byte less: a discovery reply needs 18, so 17 are sent and the length byte says
// 16.
struct sShortReply
{
    const char* name;
    UBYTE command;
    int needed;
    const char* report;
};

TEST_F(TobrinDeviceManager, RepliesTooShortForTheirLastByteAreRefused)
{
    const sShortReply cases[] = {
        {"discovery reply", 12, 18, ".*Discovery Reply of 17 bytes refused.*"},
        {"device status", 17, 14, ".*Device Status Message of 13 bytes refused.*"},
        {"hub status", 26, 13, ".*KX Hub Status Message of 12 bytes refused.*"},
        {"VK status", 29, 18, ".*Get VK Status of 17 bytes refused.*"},
    };
    for (const sShortReply& c : cases) {
        // A new manager for each case makes the status request its first message, which is why the
        // reply can answer with ID 0.
        Build(false);
        mDriver->SetReadyForDiscovery(false);
        mDriver->SetLink(0, true);
        Manager().AddGetDeviceStatusMessage(0); // gives the status replies a request to match
        Tick();
        tBytes reply(std::size_t(c.needed - 1), 0);
        reply[0] = UBYTE(c.needed - 2);
        reply[1] = 0;
        reply[2] = 0; // the request's ID
        reply[3] = c.command;
        reply[4] = 0;
        // Must exist before the reply is read, since the refusal is traced while the manager
        // ticks.
        cExpectErrorTraces expected(c.report);
        mLink->QueueReply(reply);
        ASSERT_TRUE(TickUntil([&] { return mLink->PendingReplies() == 0; }, 20)) << c.name;
        Tick(2);
        EXPECT_FALSE(Present(0)) << c.name;
    }
}

TEST_F(TobrinDeviceManager, OverlongMessageIsDrainedAndRefused)
{
    mDriver->SetReadyForDiscovery(false);
    tBytes longMessage(200, 0x5A);
    // Command 12 is a discovery reply, so the message would be acted on if its size did not rule
    // it out. Its first byte, 0x5A or 90, disagrees with the 200 bytes that the trace reports.
    longMessage[3] = 12;
    mLink->QueueReply(longMessage);
    // A short message waits behind the long one. The queue empties only if reading goes on after
    // the refusal.
    mLink->QueueReply({4, 1, 200, 14, 1});
    cExpectErrorTraces expected(".*Expander link message of 200 bytes refused.*");
    ASSERT_TRUE(TickUntil([&] { return mLink->PendingReplies() == 0; }, 20));
    bool readWhole = false;
    for (const auto& transaction : mMaster->Transactions())
        readWhole |= transaction.mSent[0] == 2 && transaction.mSent.size() == 204;
    EXPECT_TRUE(readWhole) << "the controller is drained of the whole message";
}

TEST(TobrinDisconnectReasons, TextsAndUnknown)
{
    const char* texts[] = {
        "Lost link",           "Lost redundant link", "Cascaded device",        "Timed out",
        "Soft reset",          "Update complete",     "Redundant mode enabled", "Lost KX Hub",
        "Lost link on KX Hub", "Update timed out",    "Lost link to KX Hub",    "Assign ID message timed out",
        "Unknown reason",      "Unknown reason"};
    // Reasons 0 to 11 have texts of their own; 12 and 13 lie just past them and must give the
    // fallback.
    for (int reason = 0; reason < 14; ++reason) {
        char text[64];
        cTobrinDeviceManager::GetDisconnectReasonString(reason, text);
        EXPECT_STREQ(text, texts[reason]) << reason;
    }
}

TEST(TobrinFamilies, ManagerFamiliesDifferFromTheStatusManagersForElevenAndTwelve)
{
    EXPECT_TRUE(cTobrinDeviceManager::IsTobrinDevice(FLOORBOX_KX_DUAL_MASTER));
    EXPECT_FALSE(cTobrinStatusManager::IsTobrinDevice(FLOORBOX_KX_DUAL_MASTER));
    EXPECT_TRUE(cTobrinDeviceManager::IsWirepathDevice(FLOORBOX_WIREPATH_DUAL_MASTER));
    EXPECT_FALSE(cTobrinStatusManager::IsWirepathDevice(FLOORBOX_WIREPATH_DUAL_MASTER));
    // Board ids 0-2 name a Tobrin and a Wirepath product each.
    EXPECT_STREQ(cTobrinDeviceManager::FindProduct(1, false)->mName, "KX-A");
    EXPECT_STREQ(cTobrinDeviceManager::FindProduct(1, true)->mName, "Sorvane-VKB");
    EXPECT_EQ(cTobrinDeviceManager::FindProduct(4, true), nullptr);
    EXPECT_STREQ(cTobrinDeviceManager::FindProduct(49, false)->mName, "VKQ");
}

TEST(TobrinMacAddress, FirstLinkByteIsLeastSignificant)
{
    const UBYTE bytes[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    const cMacAddress mac = cMacAddress::FromLinkBytes(bytes);
    // The value pins the byte order. The round trip below could not do so alone, as it would also
    // succeed if both conversions used the opposite order.
    EXPECT_EQ(mac.Value(), 0x665544332211ull);
    UBYTE back[6] = {};
    mac.ToLinkBytes(back);
    EXPECT_EQ(std::memcmp(back, bytes, 6), 0);
}

} // namespace
} // namespace TobrinDeviceManagerTest

#include "tests/UnitFirmware/Core/Tether/TobrinLinkFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace TobrinLinkFuzzTest {
namespace {

using tBytes = std::vector<UBYTE>;

class TobrinLinkFuzz : public vntest::cTobrinLinkFixture
{
};

/// Replies of every kind the manager handles, well formed.
std::vector<tBytes> Seeds()
{
    tBytes discoveryReply = {17, 255, 0, 12, 1, 2, 3, 4, 5, 6, 4, '2', '5', 0, 1, 2, 0, 0};
    tBytes confirmation = {4, 0, 1, 14, 0};
    tBytes status = {13, 0, 2, 17, 0, 0, 0x7F, 1, 2, 3, 4, 0x0F, 1, 0};
    tBytes hub = {12, 8, 3, 26, 8, 0, 1, 0, 0, 0, 0, 0, 0x05};
    tBytes vk = {17, 9, 4, 29, 9, 0, 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C};
    tBytes discovery = {15, 255, 9, 2, 'D', 'i', 's', 'c', 'o', 'v', 'e', 'r', 'y', 'V', '2', 0};
    return {discoveryReply, confirmation, status, hub, vk, discovery};
}

// Replies from the link are outside input: damaged, cut or overlong ones are reported and
// dropped, and what the table holds stays within its ten slots.
TEST_F(TobrinLinkFuzz, ThousandsOfMutatedRepliesAreHandledOrRefused)
{
    vntest::cRecordingEventLogger log; // lets the expected reports through
    mDriver->SetLink(0, true);
    mDriver->SetLink(1, true);
    mDriver->SetVorrinLink(0, true);
    mLink->AddExpander(Expander(4, 0, 1));
    mLink->AddExpander(Expander(12, 1, 2));
    std::mt19937 random(115);
    const std::vector<tBytes> seeds = Seeds();
    for (int round = 0; round < 4000; ++round) {
        tBytes reply = seeds[random() % seeds.size()];
        switch (random() % 4) {
        case 0: // flip bytes
            for (int flips = 1 + int(random() % 4); flips > 0; --flips)
                reply[random() % reply.size()] = UBYTE(random());
            break;
        case 1: // cut (a poll announces at least two bytes)
            reply.resize(2 + random() % (reply.size() - 1));
            break;
        case 2: // grow, up to the 255 bytes a poll can announce
            reply.resize(reply.size() + random() % (256 - reply.size()), UBYTE(random()));
            break;
        default: // the ID and the slot bytes anywhere
            reply[2] = UBYTE(random());
            if (reply.size() > 4)
                reply[4] = UBYTE(random() % 12);
            break;
        }
        mLink->QueueReply(reply);
        if (random() % 40 == 0)
            mLink->ReportFaults(1); // each costs a poll and a fault read, one poll per five ticks
        Tick();
        if (round % 500 == 0)
            mMaster->Clear();
    }
    Tick(100);
    EXPECT_LE(Manager().QueuedMessageCount(), cTobrinDeviceManager::kMaxQueuedMessages);
    EXPECT_LE(Manager().AwaitingReplyCount() + Manager().FreeMessageIDCount(), 255 + 255);
    for (int slot = 0; slot < 10; ++slot) {
        const sDiscoveredDevice device = Manager().GetDeviceDetails(UBYTE(slot));
        EXPECT_LE(device.mConnectionState, 2) << slot;
        if (device.mConnectionState != 0) {
            EXPECT_EQ(device.mAssignedID, slot);
            ASSERT_NE(device.mProduct, nullptr);
        }
    }
    // With the noise gone, every ID comes home once nothing more is asked.
    mDriver->SetReadyForDiscovery(false);
    for (int slot = 0; slot < 10; ++slot)
        if (Manager().GetDevicePresent(UBYTE(slot)) || Manager().GetDeviceDetails(UBYTE(slot)).mConnectionState)
            Manager().DisconnectDevice(slot, DISCONNECT_LOST_LINK);
    mDriver->SetLink(0, false);
    mDriver->SetLink(1, false);
    ASSERT_TRUE(TickUntil(
        [&] {
            return Manager().AwaitingReplyCount() == 0 && Manager().QueuedMessageCount() == 0 &&
                   mLink->PendingReplies() == 0;
        },
        2000));
    EXPECT_EQ(Manager().FreeMessageIDCount(), 255);
}

// An update in progress meets the same noise: confirmations with any ID, cut and overlong
// replies. No block is read past its image, the window stays bounded and the update ends,
// completed or failed, with every ID back once the link is quiet.
TEST_F(TobrinLinkFuzz, MutatedRepliesDuringAFirmwareUpdate)
{
    vntest::cRecordingEventLogger log;
    cTobrinDeviceManager::SetPlaceholderFirmwareUsable(true);
    struct sRestore
    {
        ~sRestore() { cTobrinDeviceManager::SetPlaceholderFirmwareUsable(false); }
    } restore;
    mDriver->SetLink(0, true);
    vntest::sScriptedExpander kxw = Expander(44, 0, 1); // KX-W: the image ends with a block of 15
    kxw.mVersion[0] = '6';
    kxw.mVersion[1] = '4';
    kxw.mVersionAfterUpdate[0] = '6';
    kxw.mVersionAfterUpdate[1] = '5';
    mLink->AddExpander(kxw);
    ASSERT_TRUE(TickUntil([&] { return Manager().UpdatePhase() == 2; }, 300));
    std::mt19937 random(116);
    for (int round = 0; round < 3000 && Manager().UpdatePhase() != 0; ++round) {
        tBytes reply = {4, 0, UBYTE(random()), 14, 0};
        switch (random() % 3) {
        case 0: reply.resize(2 + random() % 4); break;
        case 1: reply.resize(reply.size() + random() % 200, UBYTE(random())); break;
        default: break;
        }
        mLink->QueueReply(reply);
        Tick();
        EXPECT_LE(Manager().QueuedMessageCount(), 60);
        if (round % 500 == 0)
            mMaster->Clear();
    }
    ASSERT_TRUE(TickUntil([&] { return Manager().UpdatePhase() == 0; }, 20000));
    const SLONG state = Manager().GetDeviceDetails(0).mUpdateState;
    EXPECT_TRUE(state == 3 || state == 4) << state;
    mDriver->SetReadyForDiscovery(false);
    Manager().DisconnectDevice(0, DISCONNECT_LOST_LINK);
    mDriver->SetLink(0, false);
    ASSERT_TRUE(
        TickUntil([&] { return Manager().AwaitingReplyCount() == 0 && Manager().QueuedMessageCount() == 0; }, 20000));
    EXPECT_EQ(Manager().FreeMessageIDCount(), 255);
}

} // namespace
} // namespace TobrinLinkFuzzTest

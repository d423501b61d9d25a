#include "tests/UnitFirmware/Core/Tether/TobrinLinkFixture.h"

#include "UnitFirmware/Core/Tether/TobrinNetObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace TobrinFirmwareUpdateTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::cRecordingEventLogger;
using vntest::sScriptedExpander;
using tBytes = std::vector<UBYTE>;

constexpr UBYTE kUpdateData = 6;

ULONG Address(const tBytes& frame)
{
    return (ULONG(frame[6]) << 16) | (ULONG(frame[7]) << 8) | frame[8];
}

/// The placeholder images may be flashed into simulated expanders while a test lives.
class cPlaceholdersUsable
{
public:
    cPlaceholdersUsable() { cTobrinDeviceManager::SetPlaceholderFirmwareUsable(true); }
    ~cPlaceholdersUsable() { cTobrinDeviceManager::SetPlaceholderFirmwareUsable(false); }
};

class TobrinFirmwareUpdate : public vntest::cTobrinLinkFixture
{
protected:
    bool Present(int slot) { return Manager().GetDevicePresent(UBYTE(slot)); }
    SLONG UpdateState(int slot) { return Manager().GetDeviceDetails(UBYTE(slot)).mUpdateState; }

    /// A KX-F at link 0 with an older firmware that becomes "45" when updated.
    int AddOldKXF()
    {
        mDriver->SetLink(0, true);
        sScriptedExpander kxf = Expander(4, 0, 1);
        kxf.mVersion[0] = '4';
        kxf.mVersion[1] = '4';
        kxf.mVersionAfterUpdate[0] = '4';
        kxf.mVersionAfterUpdate[1] = '5';
        return mLink->AddExpander(kxf);
    }

    /// A Sorvane-VKA with an older firmware that becomes the carried one when updated.
    int AddOldVKA()
    {
        mDriver->SetLink(0, true);
        sScriptedExpander vka = Expander(0, 0, 1);
        vka.mVersion[0] = 1;
        vka.mVersion[1] = '4';
        vka.mVersionAfterUpdate[0] = 1;
        vka.mVersionAfterUpdate[1] = '5';
        return mLink->AddExpander(vka);
    }

    /// Ticks until the update ends (phase back to 0 after having left it), recording how many
    /// data frames each tick sent; false if it did not end within maxTicks.
    bool RunUpdate(int maxTicks, int* mostDataFramesInATick = nullptr)
    {
        bool started = false;
        int seen = mLink->SentCount(kUpdateData);
        int most = 0;
        for (int i = 0; i < maxTicks; ++i) {
            Tick();
            const int sent = mLink->SentCount(kUpdateData);
            most = std::max(most, sent - seen);
            seen = sent;
            if (Manager().UpdatePhase() != 0)
                started = true;
            else if (started)
                break;
        }
        if (mostDataFramesInATick != nullptr)
            *mostDataFramesInATick = most;
        return started && Manager().UpdatePhase() == 0;
    }

    /// Index in the sent frames of the first frame matching, -1 for none.
    int IndexOf(const std::function<bool(const tBytes&)>& match, int from = 0)
    {
        const auto frames = mLink->SentFrames();
        for (int i = from; i < int(frames.size()); ++i)
            if (match(frames[std::size_t(i)]))
                return i;
        return -1;
    }
};

TEST_F(TobrinFirmwareUpdate, FirmwareTableFindsEntriesByCodeAndKind)
{
    struct sCase
    {
        UBYTE code;
        eFloorboxProductType kind;
        ULONG size, timeout, base;
        char version[2];
    } const cases[] = {
        {1, FLOORBOX_KX_A, 465028, 200000, 0x80000, {'4', '0'}},
        {4, FLOORBOX_KX_F, 445558, 200000, 0x80000, {'4', '5'}},
        {44, FLOORBOX_KX_F, 275791, 200000, 0, {'6', '5'}},
        {12, FLOORBOX_KX_G, 465028, 200000, 0x80000, {'3', '4'}},
        {40, FLOORBOX_KX_P, 465028, 200000, 0x80000, {'3', '0'}},
        {9, FLOORBOX_KX_HUB, 1138296, 300000, 0x200000, {'2', '3'}},
        {0, FLOORBOX_SORVANE_VKA, 140088, 360000, 0x40000, {1, '5'}},
        {2, FLOORBOX_SORVANE_VKC, 140088, 360000, 0x40000, {1, '5'}},
        {49, FLOORBOX_VKQ, 465304, 360000, 0x80000, {'3', '3'}},
        {84, FLOORBOX_KX_K, 279584, 200000, 0, {'6', '5'}},
    };
    for (const sCase& c : cases) {
        const sFloorboxDevice* product =
            cTobrinDeviceManager::FindProduct(c.code, c.kind >= FLOORBOX_SORVANE_VKA && c.kind <= FLOORBOX_SORVANE_VKC);
        ASSERT_NE(product, nullptr) << int(c.code);
        ASSERT_EQ(product->mProductType, c.kind) << int(c.code);
        const sFloorboxFirmware* entry = cTobrinDeviceManager::GetFirmware(product);
        ASSERT_NE(entry, nullptr) << int(c.code);
        EXPECT_EQ(entry->mImageSize, c.size) << int(c.code);
        EXPECT_EQ(entry->mUpdateTimeout, c.timeout) << int(c.code);
        EXPECT_EQ(entry->mFlashBase, c.base) << int(c.code);
        EXPECT_EQ(entry->mVersion[0], c.version[0]) << int(c.code);
        EXPECT_EQ(entry->mVersion[1], c.version[1]) << int(c.code);
        // The carried images are placeholders: never flashed unless a test allows it.
        EXPECT_FALSE(cTobrinDeviceManager::IsFirmwareUsable(*entry)) << int(c.code);
    }
    EXPECT_EQ(cTobrinDeviceManager::GetFirmware(cTobrinStatusManager::GetFloorboxDevice(FLOORBOX_VK_DUAL_MASTER)),
              nullptr);
    EXPECT_EQ(cTobrinDeviceManager::GetFirmware(nullptr), nullptr);
    // Entries of one product share one image, built once.
    const sFloorboxFirmware* a0 = cTobrinDeviceManager::GetFirmware(cTobrinDeviceManager::FindProduct(0, false));
    const sFloorboxFirmware* a2 = cTobrinDeviceManager::GetFirmware(cTobrinDeviceManager::FindProduct(2, false));
    ASSERT_NE(a0, nullptr);
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(cTobrinDeviceManager::GetFirmwareImage(*a0), cTobrinDeviceManager::GetFirmwareImage(*a2));
}

TEST_F(TobrinFirmwareUpdate, PlaceholderImageIsNeverFlashedAndTheDeviceIsSetUpAsItIs)
{
    // Flashing a placeholder would ruin a real expander: the device keeps its own firmware.
    cRecordingEventLogger log;
    AddOldKXF();
    ASSERT_TRUE(TickUntil([&] { return Present(0); }));
    Tick(120);
    EXPECT_TRUE(log.Contains("Updating of KX-F devices is not supported. The system will attempt to work with the "
                             "firmware already in the unit."));
    EXPECT_TRUE(log.Contains("Setting up device ID: 0 which is a Device1  KX-F"));
    EXPECT_EQ(Manager().GetDeviceDetails(0).mFirmwareDiffers, 0);
    EXPECT_EQ(UpdateState(0), 0);
    EXPECT_TRUE(mLink->SentFramesWithCommand(5).empty());
    EXPECT_TRUE(mLink->SentFramesWithCommand(kUpdateData).empty());
}

TEST_F(TobrinFirmwareUpdate, ConfirmedUpdateSendsTheWholeImageThenRediscoversAndSetsUp)
{
    cPlaceholdersUsable usable;
    cRecordingEventLogger log;
    const int kxf = AddOldKXF();
    ASSERT_TRUE(TickUntil([&] { return UpdateState(0) == 2; }, 200));
    EXPECT_FALSE(log.Contains("Setting up device ID")); // not before its firmware is current
    int most = 0;
    ASSERT_TRUE(RunUpdate(6000, &most));
    EXPECT_EQ(most, 10); // the link's 255 bytes a tick hold ten blocks
    EXPECT_EQ(UpdateState(0), 3);

    const sFloorboxFirmware* entry = cTobrinDeviceManager::GetFirmware(cTobrinDeviceManager::FindProduct(4, false));
    ASSERT_NE(entry, nullptr);
    const UBYTE* image = cTobrinDeviceManager::GetFirmwareImage(*entry);
    const int blocks = int(entry->mImageSize / 16) + 1; // 445558 ends with a block of 6
    const auto frames = mLink->SentFramesWithCommand(kUpdateData);
    ASSERT_EQ(int(frames.size()), blocks + 1);
    // Every block exactly once (urgent ones overtake others), with its own bytes at its address.
    std::set<ULONG> addresses;
    for (int i = 0; i < blocks; ++i) {
        const tBytes& frame = frames[std::size_t(i)];
        ASSERT_EQ(frame.size(), 25u);
        ASSERT_EQ(frame[0], 24);
        ASSERT_EQ(frame[4], 0);
        ASSERT_EQ(frame[5], 2);
        const ULONG address = Address(frame);
        ASSERT_GE(address, 0x80000u);
        ASSERT_EQ(address % 16, 0u);
        const int block = int((address - 0x80000u) / 16);
        ASSERT_LT(block, blocks);
        addresses.insert(address);
        const int count = std::min(16, int(entry->mImageSize) - 16 * block);
        ASSERT_EQ(std::memcmp(&frame[9], image + 16 * block, std::size_t(count)), 0) << block;
        for (int j = count; j < 16; ++j)
            EXPECT_EQ(frame[9 + std::size_t(j)], 0) << "past the image's end";
    }
    EXPECT_EQ(int(addresses.size()), blocks);
    EXPECT_EQ(frames.back()[4], 1); // the closing block
    EXPECT_EQ(Manager().ConfirmedBlockCount(), blocks);
    EXPECT_EQ(Manager().BlockBitmapSize(), blocks);
    EXPECT_EQ(mLink->Expander(kxf).mDataBlocksReceived, blocks);

    // Between the entry and the closing block: no status poll, no Discovery.
    const int entryAt = IndexOf([](const tBytes& f) { return f[3] == 5; });
    const int closingAt = IndexOf([](const tBytes& f) { return f[3] == kUpdateData && f[4] == 1; });
    ASSERT_GE(entryAt, 0);
    ASSERT_GT(closingAt, entryAt);
    const int pollAt = IndexOf([](const tBytes& f) { return f[3] == 2 || (f[3] == 8 && f[1] == 0); }, entryAt + 1);
    EXPECT_TRUE(pollAt < 0 || pollAt > closingAt) << pollAt << " " << closingAt;

    // The closing confirmation disconnects it; found again with the new firmware, it is set up.
    ASSERT_TRUE(TickUntil([&] { return Present(0) && log.Contains("Setting up device ID: 0"); }, 300));
    EXPECT_EQ(mLink->Expander(kxf).mUpdatesCompleted, 1);
    EXPECT_EQ(Manager().GetDeviceDetails(0).mFirmwareDiffers, 0);
    EXPECT_EQ(UpdateState(0), 3); // shown until the status object resets it
    EXPECT_EQ(Manager().PollInterval(), 5);
    mDriver->UpdateCompleteStateSent(0);
    EXPECT_EQ(UpdateState(0), 0);
    cExpectErrorTraces invalid("ERROR: Attempting to reset from invalid update state.*");
    mDriver->UpdateCompleteStateSent(0);
}

TEST_F(TobrinFirmwareUpdate, DroppedLastBlocksAreResentAndTheClosingBlockWaitsForThem)
{
    cPlaceholdersUsable usable;
    const int kxf = AddOldKXF();
    ASSERT_TRUE(TickUntil([&] { return Manager().UpdatePhase() == 3; }, 6000));
    // The last blocks are still out: their confirmations are lost.
    mLink->WithExpander(kxf, [](sScriptedExpander& e) { e.mDropDataReplies = 3; });
    const std::size_t before = mLink->SentFramesWithCommand(kUpdateData).size();
    ASSERT_TRUE(RunUpdate(2000));
    const auto frames = mLink->SentFramesWithCommand(kUpdateData);
    ASSERT_GT(frames.size(), before);
    EXPECT_EQ(frames.back()[4], 1);
    // Three data blocks went out twice, each with its own address.
    std::map<ULONG, int> sends;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i)
        ++sends[Address(frames[i])];
    int twice = 0;
    for (const auto& s : sends)
        twice += s.second == 2 ? 1 : 0;
    EXPECT_EQ(twice, 3);
    EXPECT_EQ(Manager().ConfirmedBlockCount(), Manager().BlockBitmapSize());
    // No data frame after the closing block.
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const tBytes& f) { return f[4] == 1; }), 1);
}

TEST_F(TobrinFirmwareUpdate, WirepathDeviceIgnoringThe48kEntryIsUpdatedThroughTheOrdinaryOne)
{
    cPlaceholdersUsable usable;
    cRecordingEventLogger log;
    const int vka = AddOldVKA();
    mLink->WithExpander(vka, [](sScriptedExpander& e) { e.mAnswerEntry48k = false; });
    ASSERT_TRUE(TickUntil([&] { return UpdateState(0) == 2; }, 200));
    ASSERT_TRUE(RunUpdate(3000));
    const auto entries48k = mLink->SentFramesWithCommand(39);
    const auto entries = mLink->SentFramesWithCommand(5);
    ASSERT_FALSE(entries48k.empty());
    ASSERT_FALSE(entries.empty());
    EXPECT_LT(IndexOf([](const tBytes& f) { return f[3] == 39; }), IndexOf([](const tBytes& f) { return f[3] == 5; }));
    const auto frames = mLink->SentFramesWithCommand(kUpdateData);
    EXPECT_EQ(Address(frames.front()), 0x40000u);
    EXPECT_EQ(frames.back()[4], 1);
    ASSERT_TRUE(TickUntil([&] { return Present(0) && log.Contains("Setting up device ID: 0"); }, 300));
    EXPECT_EQ(mLink->Expander(vka).mUpdatesCompleted, 1);
    EXPECT_FALSE(log.Contains("Tobrin Device Update Failed."));
}

TEST_F(TobrinFirmwareUpdate, WirepathDeviceThatNeverConfirmsTheLastBlockStillGetsTheClosingBlock)
{
    // A Wirepath device's first spent request is forgiven and the update goes on; the closing
    // block must then follow at once rather than wait for a confirmation that will never come
    // (the update would otherwise end only by its time-out).
    cPlaceholdersUsable usable;
    const int vka = AddOldVKA();
    const sFloorboxFirmware* entry = cTobrinDeviceManager::GetFirmware(cTobrinDeviceManager::FindProduct(0, true));
    ASSERT_NE(entry, nullptr);
    const long last = long(entry->mFlashBase + entry->mImageSize / 16 * 16); // a block of 8 bytes
    mLink->WithExpander(vka, [&](sScriptedExpander& e) { e.mDropBlockAddress = last; });
    ASSERT_TRUE(TickUntil([&] { return UpdateState(0) == 2; }, 200));
    ASSERT_TRUE(RunUpdate(3000));
    EXPECT_EQ(UpdateState(0), 3);
    const auto frames = mLink->SentFramesWithCommand(kUpdateData);
    EXPECT_EQ(frames.back()[4], 1);
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [&](const tBytes& f) { return long(Address(f)) == last; }),
              8); // the block and its seven resends
    EXPECT_EQ(Manager().ConfirmedBlockCount(), Manager().BlockBitmapSize() - 1);
    // Found again, it starts afresh: nothing forgiven is carried over.
    ASSERT_TRUE(TickUntil([&] { return !Present(0); }, 100));
    ASSERT_TRUE(TickUntil([&] { return Present(0); }, 300));
    EXPECT_EQ(mLink->Expander(vka).mUpdatesCompleted, 1);
    EXPECT_EQ(Manager().GetDeviceDetails(0).m48kEntryFailed, 0);
}

TEST_F(TobrinFirmwareUpdate, WirepathDeviceIgnoringBothEntriesFailsTheUpdate)
{
    cPlaceholdersUsable usable;
    cRecordingEventLogger log;
    const int vka = AddOldVKA();
    mLink->WithExpander(vka, [](sScriptedExpander& e) {
        e.mAnswerEntry48k = false;
        e.mAnswerEntry = false;
    });
    ASSERT_TRUE(TickUntil([&] { return UpdateState(0) == 2; }, 200));
    // Eight tries of 30 s each for both entries.
    ASSERT_TRUE(TickUntil([&] { return UpdateState(0) == 4; }, 13000));
    EXPECT_TRUE(log.Contains("Tobrin Device Update Failed."));
    EXPECT_EQ(Manager().UpdatePhase(), 0);
    EXPECT_EQ(Manager().GetDeviceDetails(0).m48kEntryFailed, 0);
    EXPECT_TRUE(mLink->SentFramesWithCommand(kUpdateData).empty());
    EXPECT_EQ(mLink->SentFramesWithCommand(5).size(), 8u);
    EXPECT_EQ(mLink->SentFramesWithCommand(39).size(), 8u);
    // A failed device is not set up, and not retried while it stays.
    EXPECT_FALSE(log.Contains("Setting up device ID"));
    Tick(200);
    EXPECT_EQ(mLink->SentFramesWithCommand(5).size(), 8u);
    // Discovery resumes.
    mLink->ClearSentFrames();
    Tick(60);
    EXPECT_FALSE(mLink->SentFramesWithCommand(2).empty());
}

TEST_F(TobrinFirmwareUpdate, DataBlocksThatAreNeverConfirmedFailTheUpdate)
{
    cPlaceholdersUsable usable;
    cRecordingEventLogger log;
    const int kxf = AddOldKXF();
    mLink->WithExpander(kxf, [](sScriptedExpander& e) { e.mDropDataReplies = -1; });
    ASSERT_TRUE(TickUntil([&] { return UpdateState(0) == 4; }, 1000));
    EXPECT_TRUE(log.Contains("Tobrin Device Update Failed."));
    EXPECT_EQ(Manager().PollInterval(), 5);
    EXPECT_EQ(Manager().UpdatePhase(), 0);
    // Blocks still queued are dropped with the failed update rather than sent with full resends.
    for (const auto& queued : Manager().QueuedMessages())
        EXPECT_NE(queued.Command(), kUpdateData);
    for (const auto& awaiting : Manager().AwaitingMessages()) {
        if (awaiting.Command() == kUpdateData) {
            EXPECT_EQ(awaiting.mResendsAllowed, 0);
        }
    }
    // The window never held more than eight unconfirmed blocks plus those the polls added.
    const auto frames = mLink->SentFramesWithCommand(kUpdateData);
    std::set<ULONG> distinct;
    for (const auto& frame : frames)
        distinct.insert(Address(frame));
    EXPECT_LT(distinct.size(), 1000u);
}

TEST_F(TobrinFirmwareUpdate, UpdateThatOutlivesItsTimeOutDisconnectsTheDevice)
{
    cPlaceholdersUsable usable;
    cRecordingEventLogger log;
    const int kxf = AddOldKXF();
    mLink->WithExpander(kxf, [](sScriptedExpander& e) { e.mAnswerEntry = false; });
    ASSERT_TRUE(TickUntil([&] { return UpdateState(0) == 2; }, 200));
    // The KX-F's 200 s elapse before the entry's eight tries of 30 s.
    ASSERT_TRUE(TickUntil([&] { return !Present(0); }, 10100));
    EXPECT_TRUE(log.Contains("Update timed out"));
    EXPECT_TRUE(log.Contains("Tobrin Device Update Failed."));
    EXPECT_EQ(Manager().UpdatePhase(), 0);
    EXPECT_EQ(Manager().PollInterval(), 5);
}

TEST_F(TobrinFirmwareUpdate, ASpentRequestOfAFailedUpdateLeavesTheNextUpdateAlone)
{
    // The first update times out while its Enter Update Mode still waits out its last try; the
    // device is found again and its next update starts at once. The old request running out
    // belongs to the update that has already failed and must not end the healthy one.
    cPlaceholdersUsable usable;
    cRecordingEventLogger log;
    const int kxf = AddOldKXF();
    mLink->WithExpander(kxf, [](sScriptedExpander& e) { e.mAnswerEntry = false; });
    ASSERT_TRUE(TickUntil([&] { return UpdateState(0) == 2; }, 200));
    ASSERT_TRUE(TickUntil([&] { return log.Contains("Update timed out"); }, 10100));
    const auto waitingEntry = [&] {
        const auto awaiting = Manager().AwaitingMessages();
        return std::any_of(awaiting.begin(), awaiting.end(), [](const cTobrinDeviceManager::sTobrinMessage& m) {
            return m.Command() == cTobrinDeviceManager::CMD_ENTER_UPDATE_MODE && m.DeviceID() == 0;
        });
    };
    ASSERT_TRUE(waitingEntry());

    mLink->WithExpander(kxf, [](sScriptedExpander& e) { e.mAnswerEntry = true; });
    ASSERT_TRUE(TickUntil([&] { return Manager().UpdatePhase() == 2; }, 300));
    ASSERT_TRUE(waitingEntry()) << "the old request must run out during the new update";
    ASSERT_TRUE(RunUpdate(6000));
    EXPECT_FALSE(waitingEntry());
    EXPECT_EQ(UpdateState(0), 3);
    EXPECT_EQ(mLink->Expander(kxf).mUpdatesCompleted, 1);
    const auto reports = log.Reports();
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const auto& r) { return r.text == "Tobrin Device Update Failed."; }),
              1)
        << "only the first update failed";
    ASSERT_TRUE(TickUntil([&] { return Present(0) && log.Contains("Setting up device ID: 0"); }, 300));
}

TEST_F(TobrinFirmwareUpdate, ADeviceSilentMidUpdateFailsByItsBlocksWhileTheLinkKeepsFlowing)
{
    // A device that stops answering in the middle of its update must not take every message ID
    // of the link: its update fails once its first unanswered block has used up its tries, and
    // meanwhile another device on the same link is still polled and answered.
    cPlaceholdersUsable usable;
    cRecordingEventLogger log;
    const int kxf = AddOldKXF();
    mDriver->SetLink(1, true);
    sScriptedExpander kxg = Expander(12, 1, 2);
    kxg.mVersion[0] = '3'; // current: it is set up, not updated
    kxg.mVersion[1] = '4';
    const int other = mLink->AddExpander(kxg);
    ASSERT_TRUE(TickUntil([&] { return Manager().UpdatePhase() == 2 && Present(2); }, 300));
    ASSERT_TRUE(TickUntil([&] { return Manager().ConfirmedBlockCount() >= 500; }, 300));

    mLink->WithExpander(kxf, [](sScriptedExpander& e) { e.mDropReplies = -1; });
    // The other device's power-supply flag is flipped each time the unit has read the last
    // flip: every round trip is a status request of the other device answered during the stall.
    const auto psuGood = [&] { return Manager().GetDeviceDetails(2).mPSU1Good != 0; };
    bool flippedTo = !psuGood();
    mLink->WithExpander(other, [&](sScriptedExpander& e) { e.mStatusByte6 = UBYTE(flippedTo ? 0x2F : 0x0F); });
    int ticks = 0;
    int lastRoundTrip = 0;
    int longestWait = 0;
    int roundTrips = 0;
    int fewestFreeIDs = cTobrinDeviceManager::kNumberOfMessageIDs;
    int mostBlocksInFlight = 0;
    const auto blocksInFlight = [&] {
        const auto isData = [](const cTobrinDeviceManager::sTobrinMessage& m) { return m.Command() == kUpdateData; };
        const auto queued = Manager().QueuedMessages();
        const auto awaiting = Manager().AwaitingMessages();
        return int(std::count_if(queued.begin(), queued.end(), isData) +
                   std::count_if(awaiting.begin(), awaiting.end(), isData));
    };
    // The update's own time-out for a silent device: a block's eight tries of 800 ms, which
    // each send of an ID shifts by at most 60 ms more, each noticed on the tick after it ends.
    int blockTriesInTicks = 0;
    for (int send = 1; send <= 8; ++send)
        blockTriesInTicks += (800 + 60 * send) / 20 + 1;
    while (Manager().UpdatePhase() != 0 && ticks < 3 * blockTriesInTicks) {
        Tick();
        ++ticks;
        fewestFreeIDs = std::min(fewestFreeIDs, Manager().FreeMessageIDCount());
        mostBlocksInFlight = std::max(mostBlocksInFlight, blocksInFlight());
        if (psuGood() == flippedTo) {
            ++roundTrips;
            longestWait = std::max(longestWait, ticks - lastRoundTrip);
            lastRoundTrip = ticks;
            flippedTo = !flippedTo;
            mLink->WithExpander(other, [&](sScriptedExpander& e) { e.mStatusByte6 = UBYTE(flippedTo ? 0x2F : 0x0F); });
        }
    }
    longestWait = std::max(longestWait, ticks - lastRoundTrip);
    EXPECT_EQ(Manager().UpdatePhase(), 0) << "still updating after " << ticks << " ticks";
    EXPECT_LE(ticks, blockTriesInTicks + 10);
    EXPECT_EQ(UpdateState(0), 4);
    EXPECT_TRUE(log.Contains("Tobrin Device Update Failed."));
    EXPECT_FALSE(log.Contains("Update timed out")) << "ended by its blocks, not by the whole update's time-out";
    EXPECT_GT(fewestFreeIDs, 0) << "the silent device took every message ID";
    EXPECT_LE(mostBlocksInFlight, cTobrinDeviceManager::kMostUpdateBlocksInFlight);
    // The other device is polled once a second (ten slots, one every five ticks).
    EXPECT_GE(roundTrips, ticks / 50 - 1);
    EXPECT_LE(longestWait, 2 * 50 + 10) << "the other device went unanswered";
}

TEST_F(TobrinFirmwareUpdate, LosingTheUpdatingDeviceFailsTheUpdate)
{
    cPlaceholdersUsable usable;
    cRecordingEventLogger log;
    AddOldKXF();
    ASSERT_TRUE(TickUntil([&] { return Manager().UpdatePhase() == 2; }, 200));
    mDriver->SetLink(0, false);
    Tick(2);
    EXPECT_FALSE(Present(0));
    EXPECT_EQ(Manager().UpdatePhase(), 0);
    EXPECT_EQ(UpdateState(0), 4);
    EXPECT_TRUE(log.Contains("Tobrin Device Update Failed."));
    EXPECT_EQ(Manager().PollInterval(), 5);
}

TEST_F(TobrinFirmwareUpdate, UpdateSentIsPublishedInExactlyOneRecordThenTheDeviceIsIdle)
{
    // The status object takes the record and returns "update sent" to idle in one locked step:
    // the state reaches subscribers once, and the link's tick never sees it half-reset.
    cPlaceholdersUsable usable;
    vntest::cRecordingNetObject editor("SM Expander Status", 31);
    mDriver->GetTobrinNetObject()->AddObjectToInformList(0, editor.GetHandle(), 4117, 4117, 0, 0, false);
    AddOldKXF();
    ASSERT_TRUE(TickUntil([&] { return UpdateState(0) == 2; }, 200));
    ASSERT_TRUE(RunUpdate(6000));
    ASSERT_TRUE(TickUntil([&] { return Present(0) && UpdateState(0) == 3; }, 300));
    for (int round = 0; round < 20; ++round) {
        Tick();
        vntest::cFrameworkScope::PostTick();
        vntest::cFrameworkScope::PollAll();
    }
    int sent = 0;
    for (const auto& record : editor.Received())
        if (record.method == 4117 && record.payload.size() == 32 && record.payload[14] == 3)
            ++sent;
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(UpdateState(0), 0);
}

} // namespace
} // namespace TobrinFirmwareUpdateTest

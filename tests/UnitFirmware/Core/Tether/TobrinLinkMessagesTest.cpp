/*
 * Pins the bytes, order and timing of the link's outgoing messages and the bookkeeping of their
 * IDs. Packers put a record in the manager's queue, a driver tick takes records off it and writes
 * them over SPI, and records that expect a reply then wait in a second list until they are
 * answered or time out. The tests look at the two ends of that path: the recorded SPI
 * transactions, and the queue, waiting list and ID pool of the manager. Rules of the manager alone
 * are tested on one built with a null driver, where nothing is sent; the rest run the fixture's
 * driver against the simulated controller, mostly with discovery off so that only the test's own
 * requests go out.
 */
#include "tests/UnitFirmware/Core/Tether/TobrinLinkFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace TobrinLinkMessagesTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::cTobrinLinkFixture;
using tBytes = std::vector<UBYTE>;
using tMessage = cTobrinDeviceManager::sTobrinMessage;

class TobrinLinkMessages : public cTobrinLinkFixture
{
protected:
    /// The SPI transactions on the link's chip select made since index from.
    std::vector<vntest::cRecordingSPIMaster::sTransaction> TransactionsFrom(std::size_t from) const
    {
        const auto all = mMaster->Transactions();
        // The start is clamped to the end of the record, so an index past it, as after a Clear,
        // gives an empty list instead of an invalid range.
        return {all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end()};
    }

    /// A frame that goes out unanswered and carries no ID, bytes long.
    static tMessage Filler(UBYTE bytes, UBYTE tag)
    {
        tMessage message;
        // The first frame byte counts the bytes after it, so a 25-byte filler starts with 24. The
        // four header bytes are written unconditionally, so bytes must be at least 4.
        message.mFrame[0] = UBYTE(bytes - 1);
        message.mFrame[1] = 9;
        message.mFrame[2] = 255;
        message.mFrame[3] = 10; // Channel Names: sent without reply or ID
        // The tag fills the payload, so that frames of equal length can still be told apart; a
        // 4-byte filler has no payload and no tag.
        for (int i = 4; i < bytes; ++i)
            message.mFrame[i] = tag;
        message.mBytesToSend = bytes;
        message.mExpectsReply = 0;
        message.mNeedsID = 0;
        return message;
    }
};

// One packer call with the exact bytes it must put on the wire, four SPI header bytes included.
struct sFixedFrame
{
    const char* name;
    std::function<void(cTobrinDeviceManager&)> pack;
    tBytes spi; // the whole SPI write
};

const cMacAddress kMac(0x060504030201ull); // link bytes 01 02 03 04 05 06

tBytes DiscoverySPI()
{
    // The length byte appears twice, in the SPI header and at the start of the frame: 4 header
    // bytes plus the 12 of the text make a 16-byte frame, hence 0x0F.
    tBytes bytes = {0x03, 0x0F, 0x00, 0x17, 0x0F, 0xFF, 0x00, 0x02};
    const char payload[] = "DiscoveryV2";
    bytes.insert(bytes.end(), payload, payload + sizeof(payload)); // with its zero
    return bytes;
}

// Expected frames carry message ID 0, the first of a fresh pool, at their third byte. Set MAC
// Address takes no ID and so keeps 0xFF there.
TEST_F(TobrinLinkMessages, FixedFramesGoOutAsGoldenSPIWrites)
{
    const sFixedFrame cases[] = {
        {"Discovery", [](cTobrinDeviceManager& m) { m.AddDiscoveryMessage(); }, DiscoverySPI()},
        {"Device Poke",
         [](cTobrinDeviceManager& m) { m.AddDevicePokeMessage(); },
         {0x03, 0x03, 0x00, 0x17, 0x03, 0xFF, 0x00, 0x10}},
        {"Assign ID",
         [](cTobrinDeviceManager& m) { m.AddAssignIDMessage(kMac, 7); },
         {0x03, 0x0A, 0x00, 0x17, 0x0A, 0xFF, 0x00, 0x03, 1, 2, 3, 4, 5, 6, 7}},
        {"Get Device Status",
         [](cTobrinDeviceManager& m) { m.AddGetDeviceStatusMessage(3); },
         {0x03, 0x03, 0x00, 0x17, 0x03, 0x03, 0x00, 0x08}},
        {"Soft Reset",
         [](cTobrinDeviceManager& m) { m.AddDeviceResetMessage(2); },
         {0x03, 0x04, 0x00, 0x17, 0x04, 0x02, 0x00, 0x01, 0x00}},
        {"Set MAC Address",
         [](cTobrinDeviceManager& m) { m.AddSetMACMessage(kMac); },
         {0x03, 0x0E, 0x00, 0x17, 0x0E, 0xFF, 0xFF, 0x13, 0, 2, 7, 240, 0, 1, 2, 3, 4, 5, 6}},
    };
    for (const sFixedFrame& c : cases) {
        // A new driver for each case resets the ID pool and the recorded transactions; without it
        // the second case would go out with ID 1 and find the first case's write as well.
        Build(false);
        mDriver->SetReadyForDiscovery(false);
        c.pack(Manager());
        Tick();
        std::vector<vntest::cRecordingSPIMaster::sTransaction> writes;
        // A tick may also poll the controller; the write-only setting picks out the frames that
        // were sent.
        for (const auto& transaction : mMaster->Transactions())
            if (transaction.mConfig.mWriteOnly)
                writes.push_back(transaction);
        ASSERT_EQ(writes.size(), 1u) << c.name;
        EXPECT_EQ(writes[0].mSent, c.spi) << c.name;
        EXPECT_EQ(writes[0].mConfig.mClockFreq, 1000) << c.name;
        EXPECT_FALSE(writes[0].mConfig.mModeFlag1) << c.name;
        EXPECT_FALSE(writes[0].mConfig.mModeFlag2) << c.name;
        EXPECT_EQ(writes[0].mConfig.mChipSelect, SPI_CS_11) << c.name;
    }
}

// Checks the queued record before any send: its size, whether it waits for a reply, whether it
// takes an ID, its time-out and its resends.
TEST_F(TobrinLinkMessages, PackerSettingsFollowTheTable)
{
    struct sCase
    {
        const char* name;
        std::function<void(cTobrinDeviceManager&)> pack;
        int bytes, expects, needsID, timeout, resends;
    };
    const sCase cases[] = {
        {"Discovery", [](cTobrinDeviceManager& m) { m.AddDiscoveryMessage(); }, 16, 1, 1, 400, 0},
        {"Device Poke", [](cTobrinDeviceManager& m) { m.AddDevicePokeMessage(); }, 4, 1, 1, 400, 0},
        {"Assign ID", [](cTobrinDeviceManager& m) { m.AddAssignIDMessage(kMac, 1); }, 11, 1, 1, 400, 2},
        {"Soft Reset", [](cTobrinDeviceManager& m) { m.AddDeviceResetMessage(1); }, 5, 1, 1, 400, 0},
        {"Get Device Status", [](cTobrinDeviceManager& m) { m.AddGetDeviceStatusMessage(1); }, 4, 1, 1, 400, 2},
        {"Set MAC Address", [](cTobrinDeviceManager& m) { m.AddSetMACMessage(kMac); }, 15, 0, 0, 400, 7},
        {"poll marker", [](cTobrinDeviceManager& m) { m.AddPollForReceivedMessage(true); }, 1, 0, 0, 400, 7},
    };
    for (const sCase& c : cases) {
        // Without a driver nothing drains the queue, so the packed record stays there to be looked
        // at.
        cTobrinDeviceManager manager(nullptr);
        c.pack(manager);
        const auto queued = manager.QueuedMessages();
        ASSERT_EQ(queued.size(), 1u) << c.name;
        const tMessage& m = queued.front();
        EXPECT_EQ(m.mBytesToSend, c.bytes) << c.name;
        EXPECT_EQ(m.mExpectsReply, c.expects) << c.name;
        EXPECT_EQ(m.mNeedsID, c.needsID) << c.name;
        EXPECT_EQ(m.mReplyTimeout, c.timeout) << c.name;
        EXPECT_EQ(m.mResendsAllowed, c.resends) << c.name;
        // Even a record that needs an ID holds 255 while queued. The ID is filled in on sending,
        // so a record waiting in the queue uses up none of the 255 in the pool.
        EXPECT_EQ(m.MessageID(), 255) << c.name;
    }
}

// The comparison is case sensitive, so it also pins that code 40 reads "Invalid command" while 41
// and 255 read "Invalid Command".
TEST(TobrinLinkCommands, NamesFillTheirSlotsAndUnknownCodesAreInvalid)
{
    struct sCase
    {
        int code;
        const char* name;
    } const cases[] = {
        {0, "Reserved, No Command"},
        {1, "Soft Reset"},
        {2, "Discovery"},
        {12, "Discovery Reply"},
        {14, "Confirmation Message"},
        {21, "Set Digital Output rate"},
        {26, "KX Hub Status Message"},
        {29, "Get VK Status"},
        {38, "Set IO Card type"},
        {39, "Enter Update Mode 48k"},
        {40, "Invalid command"},
        {41, "Invalid Command"},
        {255, "Invalid Command"},
    };
    for (const auto& c : cases) {
        char text[cTobrinDeviceManager::kCommandNameLength + 8];
        // The buffer starts full of x, so a name that is not ended right after its last letter
        // fails the comparison.
        std::memset(text, 'x', sizeof(text));
        cTobrinDeviceManager::GetCommandString(UBYTE(c.code), text);
        EXPECT_STREQ(text, c.name) << c.code;
    }
}

// The pool holds 0 to 254. The value 255 is never handed out as an ID: it means none, both in a
// frame and as the result of taking from an empty pool.
TEST(TobrinLinkIDs, PoolIsFirstInFirstOutAndReportsWhenEmpty)
{
    cTobrinDeviceManager manager(nullptr);
    for (int id = 0; id < 255; ++id)
        ASSERT_EQ(manager.TakeMessageID(), id);
    {
        cExpectErrorTraces expected(".*No Message IDs available.*");
        EXPECT_EQ(manager.TakeMessageID(), 255);
    }
    // Returned as 7 then 3 and taken in that order: neither the lowest nor the latest ID goes
    // first, so a freed ID rests as long as possible before it is used again.
    manager.ReturnMessageID(7);
    manager.ReturnMessageID(3);
    EXPECT_EQ(manager.TakeMessageID(), 7);
    EXPECT_EQ(manager.TakeMessageID(), 3);
}

TEST(TobrinLinkQueue, RefusesTheRecordBeyondItsBound)
{
    cTobrinDeviceManager manager(nullptr);
    const tMessage message = cTobrinDeviceManager::MakeMessage({3, 1, 255, 16});
    for (int i = 0; i < cTobrinDeviceManager::kMaxQueuedMessages; ++i)
        ASSERT_TRUE(manager.AddMessageToQueue(message, false));
    // Set up only after the queue is filled, so the report is expected from the one record too
    // many. The text holds the bound as a number and must change along with kMaxQueuedMessages.
    cExpectErrorTraces expected(".*mTobrinMessageQueue is full with 8192 elements\\..*");
    EXPECT_FALSE(manager.AddMessageToQueue(message, true));
    EXPECT_EQ(manager.QueuedMessageCount(), 8192);
}

// The queued frames differ in byte 4, which decides the match. The new frame has 4 there, so it
// overwrites the first one: byte 5 goes from 1 to 99, the position stays 0 and the count stays 2.
TEST(TobrinLinkQueue, CardMessageReplacesItsQueuedTwinInPlace)
{
    cTobrinDeviceManager manager(nullptr);
    manager.AddMessageToQueue(cTobrinDeviceManager::MakeMessage({5, 2, 255, 9, 4, 1}), false);
    manager.AddMessageToQueue(cTobrinDeviceManager::MakeMessage({5, 2, 255, 9, 5, 1}), false);
    manager.AddOrReplaceCardMessage(cTobrinDeviceManager::MakeMessage({5, 2, 255, 9, 4, 99}), true);
    const auto queued = manager.QueuedMessages();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].mFrame[5], 99);
    EXPECT_EQ(queued[1].mFrame[4], 5);
}

TEST_F(TobrinLinkMessages, PollReadAndFaultReadBytes)
{
    mDriver->SetReadyForDiscovery(false);
    mLink->QueueReply({4, 1, 77, 14, 1}); // an unmatched confirmation: read and dropped
    ASSERT_TRUE(TickUntil([&] { return mLink->PendingReplies() == 0; }, 20));
    std::vector<tBytes> polls, reads;
    // The first byte sent tells the transfers apart: 0 is a poll, 2 a read and 3 a frame write.
    for (const auto& transaction : mMaster->Transactions()) {
        if (transaction.mSent[0] == 0)
            polls.push_back(transaction.mSent);
        else if (transaction.mSent[0] == 2)
            reads.push_back(transaction.mSent);
    }
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(polls.front(), (tBytes{0x00, 0x00, 0x18, 0x00}));
    ASSERT_EQ(reads.size(), 1u);
    // The second byte is again the length less one: 4 for the 5-byte reply, followed by five zeros
    // that clock it in. The fault read below asks for two bytes in the same way, with 1 and two
    // zeros.
    EXPECT_EQ(reads.front(), (tBytes{0x02, 0x04, 0x01, 0x18, 0, 0, 0, 0, 0}));

    // Drops the reply's read, which also starts with 2 and would be counted as a fault read.
    mMaster->Clear();
    mLink->ReportFaults(1);
    ASSERT_TRUE(TickUntil([&] { return mLink->FaultReads() == 1; }, 20));
    std::vector<tBytes> faultReads;
    for (const auto& transaction : mMaster->Transactions())
        if (transaction.mSent[0] == 2)
            faultReads.push_back(transaction.mSent);
    ASSERT_EQ(faultReads.size(), 1u);
    EXPECT_EQ(faultReads.front(), (tBytes{0x02, 0x01, 0x01, 0x18, 0x00, 0x00}));
    // Cleared: no further read follows while nothing waits.
    Tick(10);
    EXPECT_EQ(mLink->FaultReads(), 1);
}

// Get Device Status allows two resends, so an unanswered one goes out three times. The first
// resend waits its turn at the tail, the second overtakes the queue, and all three carry one ID.
TEST_F(TobrinLinkMessages, LastResendGoesUrgentAtTheHeadKeepingItsID)
{
    mDriver->SetReadyForDiscovery(false);
    Manager().AddGetDeviceStatusMessage(5); // nobody answers
    Tick();
    ASSERT_EQ(mLink->SentFramesWithCommand(8).size(), 1u);
    bool sawOrdinaryResend = false;
    for (int tick = 0; tick < 400 && mLink->SentFramesWithCommand(8).size() < 3; ++tick) {
        // Keep a long queue of frames ahead of any ordinary record.
        while (Manager().QueuedMessageCount() < 60)
            Manager().AddMessageToQueue(Filler(25, 1), false);
        // Counted after the top-up and right before the tick, so that the difference is what this
        // single tick sent.
        const std::size_t before = mLink->SentFrames().size();
        const std::size_t sentBefore = mLink->SentFramesWithCommand(8).size();
        Tick();
        const auto frames = mLink->SentFrames();
        const std::vector<tBytes> thisTick(frames.begin() + std::ptrdiff_t(before), frames.end());
        if (!sawOrdinaryResend) {
            // Looked at before the next top-up, which would put fillers behind the resend and hide
            // that it joined the tail.
            const auto queued = Manager().QueuedMessages();
            for (std::size_t i = 0; i < queued.size(); ++i)
                if (queued[i].Command() == 8 && queued[i].mAttemptsMade == 1) {
                    EXPECT_EQ(i, queued.size() - 1) << "an ordinary resend joins the tail";
                    sawOrdinaryResend = true;
                }
        }
        if (mLink->SentFramesWithCommand(8).size() == 3 && sentBefore == 2) {
            ASSERT_FALSE(thisTick.empty());
            EXPECT_EQ(thisTick.front()[3], 8) << "the last resend leads its tick";
        }
    }
    // Makes sure the tail check above really ran.
    EXPECT_TRUE(sawOrdinaryResend);
    const auto sent = mLink->SentFramesWithCommand(8);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1][2], sent[0][2]);
    EXPECT_EQ(sent[2][2], sent[0][2]);
    // Spent: its ID is back in the pool and it is not sent again.
    ASSERT_TRUE(TickUntil([&] { return Manager().AwaitingReplyCount() == 0; }, 200));
    Tick(60);
    EXPECT_EQ(mLink->SentFramesWithCommand(8).size(), 3u);
    EXPECT_EQ(Manager().FreeMessageIDCount(), 255);
}

// A reply does not end the wait of a Discovery, unlike that of a status request. It is still
// waiting after twenty ticks and gone on the next, though its reply was acted on in between.
TEST_F(TobrinLinkMessages, DiscoveryAwaitsItsWholeTimeOutDespiteReplies)
{
    mDriver->SetReadyForDiscovery(false);
    mDriver->SetLink(0, true);
    mLink->AddExpander(Expander(4, 0, 1));
    EXPECT_EQ(Manager().TakeMessageID(), 0); // so that the Discovery carries ID 1: 400 ms exactly
    Manager().AddDiscoveryMessage();
    Tick();
    ASSERT_EQ(mLink->SentFramesWithCommand(2).size(), 1u);
    ASSERT_EQ(mLink->SentFramesWithCommand(2)[0][2], 1);
    auto discoveryAwaiting = [&] {
        for (const tMessage& m : Manager().AwaitingMessages())
            if (m.Command() == 2)
                return true;
        return false;
    };
    for (int tick = 1; tick <= 20; ++tick) {
        Tick();
        ASSERT_TRUE(discoveryAwaiting()) << "after tick " << tick;
    }
    // The reply was handled meanwhile: Assign ID went out.
    EXPECT_FALSE(mLink->SentFramesWithCommand(3).empty());
    Tick();
    EXPECT_FALSE(discoveryAwaiting());
}

// A reply is matched by the ID in its third byte. The requests take 0, 1 and 2 and are answered as
// 2, 0, 1; the pool then holds 3 to 254 at indices 0 to 251, followed by 2, 0 and 1.
TEST_F(TobrinLinkMessages, IDsReturnInTheOrderTheirRequestsFinished)
{
    mDriver->SetReadyForDiscovery(false);
    for (UBYTE device = 1; device <= 3; ++device)
        Manager().AddGetDeviceStatusMessage(device);
    Tick();
    const auto sent = mLink->SentFramesWithCommand(8);
    ASSERT_EQ(sent.size(), 3u);
    // Answers in another order than the requests went out.
    const UBYTE order[] = {sent[2][2], sent[0][2], sent[1][2]};
    for (UBYTE id : order)
        mLink->QueueReply({13, 0, id, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(TickUntil([&] { return Manager().AwaitingReplyCount() == 0 && mLink->PendingReplies() == 0; }, 30));
    const auto pool = Manager().FreeMessageIDs();
    ASSERT_EQ(pool.size(), 255u);
    EXPECT_EQ(pool[252], order[0]);
    EXPECT_EQ(pool[253], order[1]);
    EXPECT_EQ(pool[254], order[2]);
}

TEST_F(TobrinLinkMessages, TickNeverSends256FrameBytesNorMakesMoreThan100Transfers)
{
    mDriver->SetReadyForDiscovery(false);
    // Frames of every size and a controller full of messages: reads do not count against the
    // byte budget, so only the transfer cap ends such a tick.
    std::vector<tBytes> expected;
    for (int i = 0; i < 400; ++i) {
        // Lengths run from 4 to 25 and repeat. The 400 frames come to 5764 bytes, so at no more
        // than 255 a tick they need at least 23 ticks, well within the 200 given.
        const UBYTE bytes = UBYTE(4 + i % 22);
        const tMessage filler = Filler(bytes, UBYTE(i));
        Manager().AddMessageToQueue(filler, false);
        expected.emplace_back(filler.mFrame, filler.mFrame + bytes);
    }
    for (int i = 0; i < 300; ++i)
        mLink->QueueReply({4, 1, 200, 14, 1});
    int ticksAtCap = 0;
    for (int tick = 0; tick < 200; ++tick) {
        const std::size_t before = mMaster->Transactions().size();
        Tick();
        const auto transactions = TransactionsFrom(before);
        int frameBytes = 0;
        for (const auto& transaction : transactions)
            if (transaction.mConfig.mWriteOnly) {
                ASSERT_GE(transaction.mSent.size(), 5u);
                // Byte 1 is the frame length less one, so a 25-byte frame must make a write of 4 +
                // 24 + 1 = 29 bytes. A frame is not split to use up the rest of the budget.
                EXPECT_EQ(transaction.mSent.size(), 4u + transaction.mSent[1] + 1u) << "a record whole";
                frameBytes += int(transaction.mSent.size()) - 4;
            }
        EXPECT_LT(frameBytes, 256) << "tick " << tick;
        EXPECT_LE(transactions.size(), 100u) << "tick " << tick;
        ticksAtCap += transactions.size() == 100u;
    }
    // Shows that the transfer cap was reached; otherwise the limit of 100 could hold merely
    // because no tick had enough to do.
    EXPECT_GT(ticksAtCap, 0);
    EXPECT_EQ(mLink->PendingReplies(), 0);
    // Equal lists mean that no frame was lost, doubled or moved while the limits cut the ticks
    // short.
    EXPECT_EQ(mLink->SentFramesWithCommand(10), expected);
}

TEST_F(TobrinLinkMessages, FullAwaitingListSendsUnkeptAndReturnsTheID)
{
    mDriver->SetReadyForDiscovery(false);
    // Requests that wait long and carry no ID fill the list.
    tMessage waiting = cTobrinDeviceManager::MakeMessage({3, 9, 255, 7});
    // With IDs these requests would drain the pool of 255 long before the list of 16384 is full.
    // The huge time-out keeps them from leaving it during the test.
    waiting.mNeedsID = 0;
    waiting.mReplyTimeout = 1 << 30;
    waiting.mResendsAllowed = 0;
    // Two halves, because the queue holds 8192 records and the waiting list twice as many; the
    // first half must be sent before the second fits.
    for (int batch = 0; batch < 2; ++batch) {
        for (int i = 0; i < cTobrinDeviceManager::kMaxAwaitingMessages / 2; ++i)
            ASSERT_TRUE(Manager().AddMessageToQueue(waiting, false));
        ASSERT_TRUE(TickUntil([&] { return Manager().QueuedMessageCount() == 0; }, 2000));
    }
    ASSERT_EQ(Manager().AwaitingReplyCount(), cTobrinDeviceManager::kMaxAwaitingMessages);
    mMaster->Clear();
    mLink->ClearSentFrames();
    cExpectErrorTraces expected(".*mTobrinMessagesAwaitingReply is full with 16384 elements\\..*");
    // The poke wants both an ID and a place in the list. It is still sent once, but as nothing
    // will wait for its reply, its ID has to go back at once or it would be lost to the pool.
    Manager().AddDevicePokeMessage();
    ASSERT_TRUE(TickUntil([&] { return Manager().QueuedMessageCount() == 0; }, 10));
    EXPECT_EQ(mLink->SentFramesWithCommand(16).size(), 1u);
    EXPECT_EQ(Manager().AwaitingReplyCount(), cTobrinDeviceManager::kMaxAwaitingMessages);
    EXPECT_EQ(Manager().FreeMessageIDCount(), 255) << "the unkept request's ID is back";
}

} // namespace
} // namespace TobrinLinkMessagesTest

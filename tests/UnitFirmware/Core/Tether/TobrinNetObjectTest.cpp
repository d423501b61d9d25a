/*
 * Drives the driver's status object through its message interface and compares the replies and
 * published records byte for byte. A recording net object stands in for an editor: it subscribes
 * or sends, the framework is polled, and the messages added to its list since a count taken
 * beforehand are the result. Link and device state reaches the status object from the driver's
 * ticks, while its publication needs a separate router tick. Stereo links come in by message
 * instead and are kept in storage, which one test closes and opens again.
 */
#include "tests/UnitFirmware/Core/Tether/TobrinLinkFixture.h"

#include "UnitFirmware/Core/Tether/TobrinNetObject.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace TobrinNetObjectTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;
using vntest::sSeenMessage;
using tBytes = std::vector<UBYTE>;

// Methods lie in blocks: 4096 to 4115 are the twenty stereo pairs, 4116 is the local status, and
// 4117 to 4126 are the ten device slots.
constexpr UWORD kLocalStatus = 4116;
constexpr UWORD kFirstDevice = 4117;

/// The link fixture's driver with its status object, and an editor stand-in that subscribes.
class TobrinNetObject : public vntest::cTobrinLinkFixture
{
protected:
    void SetUp() override
    {
        cTobrinLinkFixture::SetUp();
        mEditor = std::make_unique<cRecordingNetObject>("SM Expander Status", UWORD(31));
    }
    // The editor goes first, while the status object it subscribed to still exists. Resetting an
    // already empty pointer does nothing, so a test may have released either one itself.
    void TearDown() override
    {
        mEditor.reset();
        mDriver.reset();
    }

    // Looked up through the driver on each call, so it stays right after a test has replaced
    // mDriver.
    cTobrinNetObject& Status() { return *mDriver->GetTobrinNetObject(); }

    /// Subscribes to method with synchronisation: the present value arrives at once.
    std::vector<sSeenMessage> Subscribe(UWORD method)
    {
        // Counted before subscribing, because the synchronised value lands in the same list.
        const size_t before = mEditor->Received().size();
        // The 1 asks for the present value at once; tests that pass 0 there hear only of later
        // changes.
        Status().AddObjectToInformList(0, mEditor->GetHandle(), method, method, 0, 1, false);
        cFrameworkScope::PollAll();
        return Since(before);
    }
    std::vector<sSeenMessage> Since(size_t before) const
    {
        const auto all = mEditor->Received();
        // The clamp keeps the start iterator within the list: a count beyond its end gives an
        // empty result.
        return std::vector<sSeenMessage>(all.begin() + long(std::min(before, all.size())), all.end());
    }
    std::vector<sSeenMessage> Send(UWORD method, const tBytes& payload = {})
    {
        const size_t before = mEditor->Received().size();
        cVNNetMessage message;
        message.SetConnectionId(0);
        // Replies such as M_REPLY_OK go to the source, so the editor's own handle makes them show
        // up in the returned list.
        message.SetSource(mEditor->GetHandle());
        message.SetDestination(Status().GetHandle());
        message.SetMethod(method);
        // An empty payload appends nothing, which is how the short message test sends a write
        // without its byte.
        if (!payload.empty())
            message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        // Delivery happens in the poll, so it must come before the new messages are collected.
        cFrameworkScope::PollAll();
        return Since(before);
    }
    /// One tick of the router (the status object's publication).
    std::vector<sSeenMessage> RouterTick()
    {
        const size_t before = mEditor->Received().size();
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
        return Since(before);
    }
    // The 32 byte record of a slot without a device. By the layout of the golden record below,
    // board id and position are 255, product type is 13, and the present flag and MAC stay 0.
    static tBytes EmptyRecord(UBYTE slot)
    {
        tBytes record(32, 0);
        record[0] = slot;
        record[10] = 255;
        record[13] = 255;
        record[31] = 13;
        return record;
    }

    std::unique_ptr<cRecordingNetObject> mEditor;
};

TEST_F(TobrinNetObject, EmptySlotsAndLinkGiveTheEmptyRecordAndFiveZeros)
{
    EXPECT_STREQ(Status().GetName(), "Test Link");
    for (UBYTE slot = 0; slot < 10; ++slot) {
        const auto got = Subscribe(UWORD(kFirstDevice + slot));
        ASSERT_EQ(got.size(), 1u) << int(slot);
        EXPECT_EQ(got[0].method, kFirstDevice + slot);
        EXPECT_EQ(got[0].payload, EmptyRecord(slot));
    }
    const auto local = Subscribe(kLocalStatus);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].payload, tBytes(5, 0));
    // Nothing has changed: the ticks send nothing.
    EXPECT_TRUE(RouterTick().empty());
}

TEST_F(TobrinNetObject, PresentKXFRecordIsPublishedByTheTick)
{
    // These two subscriptions use up the initial values, so what the ticks bring later is a
    // change.
    Subscribe(kFirstDevice);
    Subscribe(kLocalStatus);
    mDriver->SetLink(0, true);
    // The local status follows the link flag at the next router tick.
    const auto local = RouterTick();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].method, kLocalStatus);
    // The first of the five bytes is the flag of link 0.
    EXPECT_EQ(local[0].payload, (tBytes{1, 0, 0, 0, 0}));

    mLink->AddExpander(Expander(4, 0, 1)); // a KX-F at position 0, cards 1 and 2
    ASSERT_TRUE(TickUntil([&] { return Manager().GetDevicePresent(0); }));
    Tick(160);
    std::vector<sSeenMessage> records;
    // Several records may come while the device's details fill in; they are gathered over five
    // router ticks and the last one is compared.
    for (int i = 0; i < 5; ++i)
        for (const auto& m : RouterTick())
            records.push_back(m);
    ASSERT_FALSE(records.empty());
    // The sync, supply and additional status bytes are taken from the manager, so the test does
    // not fix their values; the other bytes are set by the scripted device.
    const sDiscoveredDevice device = Manager().GetDeviceDetails(0);
    const std::uint64_t mac = Mac(1); // 0x0000A1B2C3D40001, first link byte least significant
    // Golden: slot, MAC halves, present, board id 4, ID 0, link 0, position 0, no update, the
    // device's status flags and cards, its first ports and product type 1.
    tBytes golden{0,
                  UBYTE(mac >> 56),
                  UBYTE(mac >> 48),
                  UBYTE(mac >> 40),
                  UBYTE(mac >> 32),
                  UBYTE(mac >> 24),
                  UBYTE(mac >> 16),
                  UBYTE(mac >> 8),
                  UBYTE(mac),
                  1,
                  4,
                  0,
                  0,
                  0,
                  0,
                  UBYTE(device.mAudioSyncLocked ? 1 : 0),
                  UBYTE(device.mPSU1Good ? 1 : 0),
                  UBYTE(device.mPSU2Good ? 1 : 0),
                  1,
                  1,
                  1,
                  1,
                  1,
                  2,
                  0,
                  0,
                  0,
                  0,
                  device.mAdditionalStatus,
                  0,
                  0,
                  1};
    EXPECT_EQ(records.back().method, kFirstDevice);
    EXPECT_EQ(records.back().payload, golden);
    // The golden bytes come from the test's own shifts, so two literals pin the order: for
    // 0x0000A1B2C3D40001 the top byte 0x00 comes first and 0x01 last.
    EXPECT_EQ(golden[1], 0x00);
    EXPECT_EQ(golden[8], 0x01);
    // A new subscriber gets the same record.
    cRecordingNetObject late("Late Editor", 31);
    Status().AddObjectToInformList(0, late.GetHandle(), kFirstDevice, kFirstDevice, 0, 1, false);
    cFrameworkScope::PollAll();
    ASSERT_EQ(late.Received().size(), 1u);
    EXPECT_EQ(late.Received()[0].payload, golden);
}

TEST_F(TobrinNetObject, StereoLinkWriteIsStoredForwardedAndInTheCurrentStore)
{
    // Subscribed without synchronisation, so no initial values mix with the replies checked below.
    for (UWORD pair = 0; pair < 20; ++pair)
        Status().AddObjectToInformList(0, mEditor->GetHandle(), UWORD(4096 + pair), UWORD(4096 + pair), 0, 0, false);
    cRecordingNetObject other("Other Editor", 31);
    Status().AddObjectToInformList(0, other.GetHandle(), 4100, 4100, 0, 0, false);
    Send(4100, {1});
    EXPECT_EQ(other.CountReceived(4100), 1) << "the other subscriber hears of the write";
    EXPECT_TRUE(Status().GetStereoLink(4));
    const auto store = Send(M_ALL_GET_CURRENT_STORE);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].method, M_REPLY_OK);
    // The store is a version byte, 1, followed by one byte for each of the twenty pairs. Pair 4,
    // written as method 4096 + 4 = 4100, is therefore byte 5.
    tBytes expected(21, 0);
    expected[0] = 1;
    expected[5] = 1;
    EXPECT_EQ(store[0].payload, expected);
}

TEST_F(TobrinNetObject, CurrentStoreEdges)
{
    for (UWORD pair = 0; pair < 20; ++pair)
        Status().AddObjectToInformList(0, mEditor->GetHandle(), UWORD(4096 + pair), UWORD(4096 + pair), 0, 0, false);
    tBytes store(21, 0);
    // Version 2 with pair 2 set (byte 1 + 2 = 3): had the store been applied, the link would read
    // true.
    store[0] = 2;
    store[3] = 1;
    {
        cExpectErrorTraces expected(".*Mismatched version numbers.*");
        EXPECT_TRUE(Send(M_ALL_SET_CURRENT_STORE, store).empty());
    }
    EXPECT_FALSE(Status().GetStereoLink(2)) << "version 2 changes nothing";

    // Tracking on: nothing changed, so a failure without payload.
    Send(M_CURRENT_STORE_TRACKING_CHANGES, {1});
    auto update = Send(M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE);
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(update[0].method, M_REPLY_FAIL);
    EXPECT_TRUE(update[0].payload.empty());

    // A store applied: one inform for the pair that changed, and the update answers again.
    store[0] = 1;
    // Only pair 2 differs from the current store, hence a single inform, on 4096 + 2 = 4098.
    const auto informs = Send(M_ALL_SET_CURRENT_STORE, store);
    ASSERT_EQ(informs.size(), 1u);
    EXPECT_EQ(informs[0].method, 4098);
    EXPECT_EQ(informs[0].payload, tBytes{1});
    update = Send(M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE);
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(update[0].method, M_REPLY_OK);
    // The answer is the whole store, not just the changed pair.
    EXPECT_EQ(update[0].payload.size(), 21u);

    // Recall safe: the if-not-safed store is ignored.
    Status().SetRecallSafe(true);
    // Pair 2 is on, so clearing it here would cause an inform if the store were applied.
    store[3] = 0;
    EXPECT_TRUE(Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, store).empty());
    EXPECT_TRUE(Status().GetStereoLink(2));

    // Copy-default informs all twenty pairs of 0, changed or not.
    const auto reset = Send(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE);
    // Recall safe is still on, yet the defaults are copied: it does not hold back this method.
    ASSERT_EQ(reset.size(), 20u);
    for (UWORD pair = 0; pair < 20; ++pair) {
        EXPECT_EQ(reset[pair].method, 4096 + pair);
        EXPECT_EQ(reset[pair].payload, tBytes{0});
    }
    EXPECT_FALSE(Status().GetStereoLink(2));

    // Pairs run from 0 to 19; the first number past them is traced and reads as false.
    cExpectErrorTraces outOfRange(".*ChannelPair = 20 out-of-range.*");
    EXPECT_FALSE(Status().GetStereoLink(20));
}

TEST_F(TobrinNetObject, DeviceStatusWriteIsForwardedUnstored)
{
    cRecordingNetObject other("Other Editor", 31);
    // Method 4120 is the record of slot 3, as 4117 + 3.
    Status().AddObjectToInformList(0, other.GetHandle(), 4120, 4120, 0, 0, false);
    Send(4120, tBytes(32, 7));
    EXPECT_EQ(other.CountReceived(4120), 1);
    // The late subscription shows what the object itself holds: a stored write would give 32
    // sevens.
    const auto record = Subscribe(4120);
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].payload, EmptyRecord(3)) << "nothing was stored";
}

TEST_F(TobrinNetObject, StereoLinksSurviveARestartAndFreshCellsAreCleared)
{
    Send(4100, {1});
    // 4115 is pair 19, the last one, so both a middle cell and the end of the block are checked.
    Send(4115, {1});
    mEditor.reset();
    // The driver was given the storage by reference, so it goes before the storage does. The flush
    // comes between them, while the manager still exists.
    mDriver.reset();
    ASSERT_TRUE(mStorage->Flush());
    mStorage.reset();
    // The same path is opened again, so the new driver finds the cells the old one left.
    mStorage = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 4096, false, false);
    mDriver = std::make_unique<vntest::cTestTobrinDriver>(mMaster.get(), SPI_CS_11, *mStorage);
    mEditor = std::make_unique<cRecordingNetObject>("SM Expander Status", UWORD(31));
    EXPECT_TRUE(Status().GetStereoLink(4));
    EXPECT_TRUE(Status().GetStereoLink(19));
    EXPECT_FALSE(Status().GetStereoLink(5));
}

TEST_F(TobrinNetObject, ShortMessagesAreReportedAndChangeNothing)
{
    // Bytes from a peer: a store cut short, a write without its byte, a tracking switch without
    // payload. Each is rejected without reading past the payload.
    Send(4101, {1});
    {
        cExpectErrorTraces expected(".*Short current store.*");
        // The version byte is right, so it is the length, 3 bytes instead of 21, that gets this
        // store rejected.
        Send(M_ALL_SET_CURRENT_STORE, {1, 0, 0});
    }
    {
        cExpectErrorTraces expected(".*Short stereo link message.*");
        Send(4101);
    }
    // Pair 5 was switched on at the start, so it would show if either rejected message had cleared
    // it.
    EXPECT_TRUE(Status().GetStereoLink(5));
    Send(M_CURRENT_STORE_TRACKING_CHANGES);
    const auto update = Send(M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE);
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(update[0].method, M_REPLY_OK) << "no payload means tracking off";
}

} // namespace
} // namespace TobrinNetObjectTest

// The meter hub: the ballistics and hold of a point, the type table, blocks short and oversized,
// the input block's layout, drivers that signal only on a changed pair, and the hub fed from the
// Syscall thread while the GUI thread reads its drivers.
#include "SystemManager/Metering/MeterHub.h"

#include "Common/Metering/MeterType.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterBatch.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace MeterHubTest {
namespace {

using L = cMeterHubLookup;

// Each value takes two bytes, and an empty list gives a message without payload. No destination is
// set; tests that post the message or need its address add it.
cVNNetMessage Block(UWORD method, const std::vector<SWORD>& values)
{
    cVNNetMessage message;
    message.SetMethod(method);
    for (SWORD value : values)
        message.AppendDataBufferSWORD(value);
    return message;
}

/// Feeds a one-point store the values in turn; (shown level, peak) after each.
std::vector<std::pair<SWORD, SWORD>> Feed(L& store, const std::vector<SWORD>& values)
{
    // State stays in the store between calls, so a later call continues from the levels, peak and
    // hold the earlier one left.
    std::vector<std::pair<SWORD, SWORD>> seen;
    for (SWORD value : values) {
        store.ProcessMetering(Block(4097, {value}), 1);
        const sMeteringData point = store.Point(0);
        seen.emplace_back(point.mShownLevel, point.mPeak);
    }
    return seen;
}

TEST(MeterHubBallistics, RiseFallFloorAndHold)
{
    // From off, a value of 0 dB is reached in four messages of 40 dB; a value below -72 dB is
    // taken as -72 dB, and the shown level falls 1.5 dB a message down to it; the peak holds 25
    // messages.
    L store(1);
    // One dB is 256 steps, so 40 dB is 10240. From -32767 the shown level goes to -22527, -12287
    // and -2047, and the fourth step is cut at the value 0 instead of reaching 8193. The peak
    // jumps to 0 with the first message.
    const auto rise = Feed(store, {0, 0, 0, 0});
    EXPECT_EQ(rise, (std::vector<std::pair<SWORD, SWORD>>{{-22527, 0}, {-12287, 0}, {-2047, 0}, {0, 0}}));
    EXPECT_EQ(store.Point(0).mLevel, 0);

    // The fall of 1.5 dB is 384 steps: -384 after one message, -1152 after three. The stored level
    // goes to the floor of -18432 at once, because only the shown level falls gradually.
    const auto fall = Feed(store, {-32767, -32767, -32767});
    EXPECT_EQ(fall[0].first, -384);
    EXPECT_EQ(fall[2].first, -3 * 384);
    EXPECT_EQ(store.Point(0).mLevel, L::kFloor);
    // Messages still needed to reach the floor, rounded up: 18432 - 1152 leaves 17280, which is 45
    // steps of 384. Two more are fed to show that the level stays there, and by then the 25
    // messages of hold have long passed.
    const int rest = (18432 - 3 * 384 + 383) / 384;
    const auto floor = Feed(store, std::vector<SWORD>(size_t(rest + 2), SWORD(-32767)));
    EXPECT_EQ(floor.back().first, L::kFloor) << "the fall stops at the floor";
    EXPECT_EQ(floor.back().second, L::kFloor) << "the hold expired";

    // A rise of 60 dB: 40 dB in the first message, the rest in the next.
    L jump(1);
    // Forty messages are far more than needed to settle at -60 dB, so the rise starts from a shown
    // level of exactly -15360.
    Feed(jump, std::vector<SWORD>(40, SWORD(-15360)));
    const auto up = Feed(jump, {0, 0});
    EXPECT_EQ(up[0].first, -15360 + 10240);
    EXPECT_EQ(up[1].first, 0);

    // Hold: a new peak, 24 messages not above it keep it; the 25th takes that message's value.
    L hold(1);
    // One message is enough to set the peak, although the shown level is still far below it.
    Feed(hold, {-2560});
    std::vector<SWORD> lower(24, SWORD(-5120));
    // The last value differs from the 24 before it, to show that the new peak comes from this
    // message. It is taken although it lies below the old peak.
    lower.push_back(-4000);
    const auto held = Feed(hold, lower);
    for (size_t i = 0; i < 24; ++i)
        EXPECT_EQ(held[i].second, -2560) << i;
    EXPECT_EQ(held[24].second, -4000);
    EXPECT_EQ(hold.Point(0).mHoldCounter, L::kHoldCount) << "the hold restarts";

    // Near the top the attack sum does not wrap (it is taken in 32 bits).
    L top(1);
    // Seven steps of 10240 cover the distance from -32767 to 32000, so eight messages settle it.
    // The next sum is 42240, which would wrap to -23296 in 16 bits; it must end at 32767.
    Feed(top, std::vector<SWORD>(8, SWORD(32000)));
    ASSERT_EQ(top.Point(0).mShownLevel, 32000);
    const auto stillTop = Feed(top, {32767});
    EXPECT_EQ(stillTop[0].first, 32767);
}

TEST(MeterHubStores, TypesMapToStoresAndPoints)
{
    vntest::cFrameworkScope scope(false);
    tNetObjectPtr<cMeterHub> hub = MakeNetObject<cMeterHub>("Metering Sources", 16, 8);
    // With 16 inputs and 8 mixes: five points per input in the first store, four per input in the
    // second, ten per mix. The monitor store has 70 points whatever the counts.
    EXPECT_EQ(hub->InputStore1().Size(), 80u);
    EXPECT_EQ(hub->InputStore2().Size(), 64u);
    EXPECT_EQ(hub->MixStore().Size(), 80u);
    EXPECT_EQ(hub->MonitorStore().Size(), 70u);
    struct sCase
    {
        int type, channel;
        const cMeterHubLookup* store;
        unsigned index;
    };
    // Within a store the index is channel x points per channel + the type's offset: type 4 on
    // channel 3 gives 3 x 5 + 3 = 18, and type 16 on channel 2 gives 2 x 10 + 8 = 28. Types 23 and
    // 24 share the points from 39 on, so channel 31 would be point 70, one past the end. Unmapped
    // types and channels outside the range give no store.
    const sCase cases[] = {
        {1, 0, &hub->InputStore1(), 0},
        {4, 3, &hub->InputStore1(), 18},
        {5, 2, &hub->InputStore2(), 8},
        {8, 15, &hub->InputStore2(), 63},
        {9, 1, &hub->MixStore(), 10},
        {14, 1, &hub->MixStore(), 15},
        {16, 2, &hub->MixStore(), 28},
        {17, 2, &hub->MixStore(), 29},
        {18, 3, &hub->MixStore(), 36},
        {21, 7, &hub->MixStore(), 79},
        {22, 5, &hub->MonitorStore(), 5},
        {23, 4, &hub->MonitorStore(), 43},
        {24, 4, &hub->MonitorStore(), 43},
        {15, 0, nullptr, 0},
        {19, 0, nullptr, 0},
        {20, 0, nullptr, 0},
        {0, 0, nullptr, 0},
        {25, 0, nullptr, 0},
        {1, 16, nullptr, 0},
        {9, 8, nullptr, 0},
        {22, 70, nullptr, 0},
        {23, 31, nullptr, 0},
        {1, -1, nullptr, 0},
    };
    for (const sCase& c : cases) {
        // A value that no valid case uses, so an index left unset cannot pass for a right one.
        unsigned index = 999;
        EXPECT_EQ(hub->StoreFor(c.type, c.channel, index), c.store) << c.type << " " << c.channel;
        if (c.store) {
            EXPECT_EQ(index, c.index) << c.type << " " << c.channel;
        }
        // The driver must follow the same mapping: it exists exactly when there is a store.
        std::unique_ptr<cMeterHubDriver> driver(hub->GetHubDriver(c.type, c.channel, -18432, 0, false));
        EXPECT_EQ(driver != nullptr, c.store != nullptr) << c.type << " " << c.channel;
        if (driver) {
            EXPECT_EQ(driver->parent(), c.store);
        }
        // The store is the driver's QObject parent and would delete it too, so the driver has to
        // go before the hub; deleting it first also removes it from its parent.
        driver.reset();
    }
    hub.reset();
    // Deferred deletes are carried out now, while the framework scope still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MeterHubStores, BlocksAreReadWithinPayloadCountAndStore)
{
    vntest::cFrameworkScope scope(false);
    tNetObjectPtr<cMeterHub> hub = MakeNetObject<cMeterHub>("Metering Sources", 2, 1);
    // The unit's input block: 5 points per input at 10 x input, 12 x inputs long, the last
    // 2 x inputs bytes zero and no points.
    cVNNetMessage block = Block(4097, {-100, -200, -300, -400, -500, -600, -700, -800, -900, -1000, 0, 0});
    // 12 values of two bytes, which is 12 x 2 inputs. The store has 5 x 2 = 10 points, so the two
    // trailing zeros have no point to go to.
    ASSERT_EQ(block.GetLength(), 24);
    block.SetDestination(hub->GetHandle());
    {
        cPollLockGuard lock;
        hub->EntrypointMessage(block);
    }
    EXPECT_EQ(hub->InputStore1().Point(1).mLevel, -200);
    EXPECT_EQ(hub->InputStore1().Point(5).mLevel, -600) << "input 2's first point at byte 10";
    EXPECT_EQ(hub->InputStore1().Point(9).mLevel, -1000);
    hub.reset();

    struct sCase
    {
        const char* what;
        UWORD method;
        std::vector<SWORD> values;
        int bytesCut; // an odd length leaves half a point
        std::vector<SWORD> expected;
    };
    // With one mix the store has ten points, and those a block does not reach keep their starting
    // value of -32767. Three values less one byte are five bytes, so two whole points are read and
    // the odd byte is dropped. Of 300 values the first ten are used.
    const sCase cases[] = {
        {"short",
         4099,
         {-512, -1024},
         0,
         {-512, -1024, -32767, -32767, -32767, -32767, -32767, -32767, -32767, -32767}},
        {"half a point",
         4099,
         {-512, -1024, -2048},
         1,
         {-512, -1024, -32767, -32767, -32767, -32767, -32767, -32767, -32767, -32767}},
        {"oversized", 4099, std::vector<SWORD>(300, SWORD(-768)), 0, std::vector<SWORD>(10, SWORD(-768))},
        {"empty", 4099, {}, 0, std::vector<SWORD>(10, SWORD(-32767))},
    };
    for (const sCase& c : cases) {
        // A new hub for each case, so that points left untouched show the starting value and not a
        // level from the case before.
        tNetObjectPtr<cMeterHub> fresh = MakeNetObject<cMeterHub>("Metering Sources", 2, 1);
        cVNNetMessage message = Block(c.method, c.values);
        message.SetLength(UWORD(message.GetLength() - c.bytesCut));
        {
            cPollLockGuard lock;
            fresh->EntrypointMessage(message);
        }
        std::vector<SWORD> levels;
        for (unsigned i = 0; i < fresh->MixStore().Size(); ++i)
            levels.push_back(fresh->MixStore().Point(i).mLevel);
        EXPECT_EQ(levels, c.expected) << c.what;
    }
    // The monitor block: 70 points, analyser B from point 39.
    hub = MakeNetObject<cMeterHub>("Metering Sources", 2, 1);
    std::vector<SWORD> monitor(70);
    // Each point gets its own value, so a shifted read would show up at once in the two points
    // checked, the first of analyser B and the last of the block.
    for (int i = 0; i < 70; ++i)
        monitor[size_t(i)] = SWORD(-100 * i);
    cVNNetMessage message = Block(4103, monitor);
    {
        cPollLockGuard lock;
        hub->EntrypointMessage(message);
    }
    EXPECT_EQ(hub->MonitorStore().Point(39).mLevel, -3900);
    EXPECT_EQ(hub->MonitorStore().Point(69).mLevel, -6900);
    hub.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MeterHubDrivers, SignalOnlyOnAChangedPairAndScale)
{
    vntest::cFrameworkScope scope(false);
    tNetObjectPtr<cMeterHub> hub = MakeNetObject<cMeterHub>("Metering Sources", 1, 1);
    // Three drivers on one and the same point: one that signals, one that is only read, and one
    // whose range is empty because its bottom equals its top.
    std::unique_ptr<cMeterHubDriver> signalling(hub->GetHubDriver(METER_MIX_POST_FADER, 0, -18432, 0, true));
    std::unique_ptr<cMeterHubDriver> reading(hub->GetHubDriver(METER_MIX_POST_FADER, 0, -18432, 0, false));
    std::unique_ptr<cMeterHubDriver> flat(hub->GetHubDriver(METER_MIX_POST_FADER, 0, -1000, -1000, false));
    ASSERT_TRUE(signalling && reading && flat);
    QSignalSpy changes(signalling.get(), &cMeterHubDriver::StateChanged);
    QSignalSpy quiet(reading.get(), &cMeterHubDriver::StateChanged);
    const auto feed = [&](SWORD value) {
        std::vector<SWORD> values(10, SWORD(-32767));
        // With a single mix, offset 5 in the block is the point the three drivers watch.
        values[5] = value;
        cVNNetMessage block = Block(4099, values);
        {
            cPollLockGuard lock;
            hub->EntrypointMessage(block);
        }
        // Has the batch deliver its waiting notifications now, so the signal counts can be checked
        // right after each feed.
        cMeterBatch::Instance().ShowWaiting();
    };
    EXPECT_EQ(signalling->gainValue(), -32767) << "cached until the first notification";
    feed(-9216);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(quiet.count(), 0);
    EXPECT_EQ(signalling->gainPeak(), -9216);
    EXPECT_EQ(reading->gainPeak(), -9216);
    EXPECT_EQ(signalling->rawGainValue(), -9216);
    // -9216 lies halfway between the range's ends of -18432 and 0.
    EXPECT_FLOAT_EQ(signalling->peak(), 0.5f);
    // Settled: the same values again change no pair, and after the hold the store stops asking.
    for (int i = 0; i < 30; ++i)
        feed(-9216);
    const int settled = changes.count();
    const unsigned long batches = cMeterBatch::Instance().PostedBatches();
    for (int i = 0; i < 30; ++i)
        feed(-9216);
    EXPECT_EQ(changes.count(), settled) << "no signal for an unchanged pair";
    EXPECT_EQ(cMeterBatch::Instance().PostedBatches(), batches) << "a steady block asks for nothing";
    EXPECT_FALSE(cMeterBatch::Instance().IsArmed());
    // Scaling: clamped to the meter's range; a meter without range reads 0, not a non-number.
    EXPECT_FLOAT_EQ(signalling->GetFloatForGAIN(-18432), 0.0f);
    EXPECT_FLOAT_EQ(signalling->GetFloatForGAIN(-30000), 0.0f);
    EXPECT_FLOAT_EQ(signalling->GetFloatForGAIN(512), 1.0f);
    // With bottom equal to top the scaling would divide by zero, so the empty range has to be
    // handled apart.
    EXPECT_FLOAT_EQ(flat->value(), 0.0f);
    EXPECT_TRUE(std::isfinite(flat->peak()));
    // Told to signal always: every notification.
    reading->ForceSignalAllUpdates();
    feed(-9000);
    feed(-9216);
    EXPECT_EQ(quiet.count(), 2);
    EXPECT_EQ(reading->FloatGainPeak().second, reading->GetFloatForGAIN(reading->gainPeak()));
    signalling.reset();
    reading.reset();
    flat.reset();
    hub.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MeterHubLinks, FourDatagramLinksOneWayWithoutSync)
{
    vntest::cFrameworkScope scope(true);
    auto source = MakeNetObject<vntest::cRecordingNetObject>("Metering Sources", 9);
    tNetObjectPtr<cMeterHub> hub = MakeNetObject<cMeterHub>("Metering Sources", 2, 2);
    // One count per block method, in the order 4097, 4098, 4099, 4103, read under the poll lock.
    const auto subscribers = [&] {
        cPollLockGuard lock;
        std::vector<int> counts;
        for (UWORD method : {4097, 4098, 4099, 4103})
            counts.push_back(source->GetNumberOfInformListItems(method));
        return counts;
    };
    // Linking is only started here and completes through ticks and polls.
    hub->Link();
    // The scope is driven by hand until the builder is idle. The limit of 50 rounds turns a link
    // that never completes into a failed expectation instead of a hang.
    for (int i = 0; i < 50 && gSystemBuilder->IsBusy(); ++i) {
        vntest::cFrameworkScope::PostTick();
        vntest::cFrameworkScope::PollAll();
    }
    EXPECT_EQ(subscribers(), (std::vector<int>{1, 1, 1, 1}));
    {
        cPollLockGuard lock;
        for (UWORD method : {4097, 4098, 4099, 4103}) {
            const std::vector<sInformListEntry> list = source->GetInformList(method);
            // The size is asserted before the first entry is read, since indexing an empty list is
            // undefined.
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].mHandle, hub->GetHandle());
            // Each block arrives at the hub under the same method number it has at the source.
            EXPECT_EQ(list[0].mDestinationMethod, method);
            EXPECT_NE(list[0].mDatagram, 0) << "the blocks come as datagrams";
        }
    }
    EXPECT_EQ(source->CountReceived(4097), 0) << "nothing synced back to the unit";
    // Unlinking is also carried out step by step, so the same loop has to run before the lists are
    // empty.
    hub->Unlink();
    for (int i = 0; i < 50 && gSystemBuilder->IsBusy(); ++i) {
        vntest::cFrameworkScope::PostTick();
        vntest::cFrameworkScope::PollAll();
    }
    EXPECT_EQ(subscribers(), (std::vector<int>{0, 0, 0, 0}));
    hub.reset();
    source.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Blocks arrive on the Syscall thread while the GUI thread reads the drivers: no pair is ever
// read half updated (the values rise, so the held peak is never below the shown level).
TEST(MeterHubThreads, FedOnTheSyscallThreadWhileRead)
{
    vntest::cRunningFramework framework(false);
    tNetObjectPtr<cMeterHub> hub = MakeNetObject<cMeterHub>("Metering Sources", 4, 4);
    // The two drivers cover both kinds: this one keeps its values until it is notified, the reader
    // below gets its pair from the store when asked.
    std::unique_ptr<cMeterHubDriver> driver(hub->GetHubDriver(METER_INPUT_POST_PEQ, 2, -18432, 0, true));
    std::unique_ptr<cMeterHubDriver> reader(hub->GetHubDriver(METER_MIX_POST_FADER, 3, -18432, 0, false));
    ASSERT_TRUE(driver && reader);
    QSignalSpy changes(driver.get(), &cMeterHubDriver::StateChanged);
    std::atomic<bool> done{false};
    constexpr int kBlocks = 2000;
    // The feeder only posts messages to the router, so the hub receives them on the Syscall thread
    // and not on this one.
    std::thread feeder([&] {
        for (int k = 0; k < kBlocks; ++k) {
            // Runs from -18000 to -18000 + 9 x 1999 = -9, so it fits 16 bits and never falls. That
            // keeps the peak at or above the shown level in every consistent pair.
            const SWORD value = SWORD(-18000 + 9 * k);
            // Full blocks for four channels: 4 x 5 input points here and 4 x 10 mix points below.
            cVNNetMessage input = Block(4097, std::vector<SWORD>(20, value));
            input.SetConnectionId(0);
            input.SetDestination(hub->GetHandle());
            gRegistryRouter->PostLocalMessage(input);
            cVNNetMessage mix = Block(4099, std::vector<SWORD>(40, value));
            mix.SetConnectionId(0);
            mix.SetDestination(hub->GetHandle());
            gRegistryRouter->PostLocalMessage(mix);
        }
        // Set when the last message is posted, which may be before it is processed; the final
        // values are therefore waited for after the join.
        done = true;
    });
    bool consistent = true;
    while (!done) {
        // The drivers' signals reach this thread through its event loop, so it has to be run while
        // the blocks come in.
        QCoreApplication::processEvents();
        // Both values come from one call. Asking for level and peak separately could take them
        // from different blocks and make a sound pair look broken.
        const std::pair<GAIN, GAIN> pair = reader->GainPeak();
        consistent = consistent && pair.second >= pair.first;
    }
    // The lambda uses the hub by reference, so the thread must end before the hub is reset.
    feeder.join();
    EXPECT_TRUE(consistent);
    EXPECT_TRUE(vntest::WaitUntil([&] { return reader->rawGainValue() == SWORD(-18000 + 9 * (kBlocks - 1)); }));
    // Waited for apart from the reader, because this driver's cached pair changes only when a
    // notification has been delivered.
    EXPECT_TRUE(vntest::WaitUntil([&] { return driver->gainPeak() == SWORD(-18000 + 9 * (kBlocks - 1)); }));
    EXPECT_GT(changes.count(), 0);
    EXPECT_LT(changes.count(), kBlocks) << "one signal per batch, not per block";
    // Drivers go before the hub that holds their stores, and the framework's threads stop once no
    // hub is left to feed.
    driver.reset();
    reader.reset();
    hub.reset();
    framework.Stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

} // namespace MeterHubTest

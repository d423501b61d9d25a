#include "tests/UnitFirmware/Core/Tether/TobrinLinkFixture.h"

#include "UnitFirmware/Core/Audio/AudioStartUpConstants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace TobrinLinkThreadTest {
namespace {

class TobrinLinkThreads : public vntest::cTobrinLinkFixture
{
};

// The scheduler runs in the unit's tick while unit objects queue messages and read the table
// on the Syscall thread: the queue, the awaiting list, the pool and the table are shared.
TEST_F(TobrinLinkThreads, TickRunsWhileAnotherThreadQueuesAndReads)
{
    mDriver->SetLink(0, true);
    mDriver->SetLink(1, true);
    mLink->AddExpander(Expander(4, 0, 1));
    mLink->AddExpander(Expander(4, 0, 2));
    mLink->AddExpander(Expander(12, 1, 3));
    // The tick runs for as long as the other thread works, and at least long enough to find
    // and number every device.
    std::atomic<bool> working{true};
    std::atomic<int> ticks{0};
    std::thread tick([&] {
        while (working.load() || ticks.load() < 1500) {
            mDriver->TickEvent();
            ++ticks;
        }
    });
    for (int i = 0; i < 3000; ++i) {
        for (UBYTE slot = 0; slot < 10; ++slot) {
            const sDiscoveredDevice device = mDriver->GetDeviceDetails(slot);
            EXPECT_LE(device.mConnectionState, 2);
        }
        (void)Manager().GetDeviceForInputPortNumber(UBYTE(i % 64)); // reads the table the tick writes
        Manager().AddGetDeviceStatusMessage(UBYTE(i % 4));
        mDriver->SetGain(UBYTE(i % 128), SWORD(i * 5 % 15360));
        if (Manager().QueuedMessageCount() < 50)
            Manager().AddDevicePokeMessage();
    }
    working = false;
    tick.join();
    EXPECT_GE(ticks.load(), 1500);
    EXPECT_TRUE(Manager().GetDevicePresent(0));
    EXPECT_TRUE(Manager().GetDevicePresent(1));
    EXPECT_TRUE(Manager().GetDevicePresent(2));
    EXPECT_EQ(Manager().GetDeviceForInputPortNumber(40), 2);
    const int lastFor127 = 2999 - (2999 - 127) % 128;
    EXPECT_EQ(mDriver->GetGain(127), SWORD(lastFor127 * 5 % 15360));
}

// Settings change on the Syscall thread while the tick packs and sends their frames: the driver's
// settings, the queue and the awaiting list are shared. Once both stop, the last frame of each
// card carries the last settings.
TEST_F(TobrinLinkThreads, SettersOnOneThreadWhileTheTickSendsOnAnother)
{
    mDriver->SetLink(0, true);
    mLink->AddExpander([&] {
        vntest::sScriptedExpander kxa = Expander(1, 0, 1); // KX-A: Mic In, Line Out, Digital In, Digital Out
        kxa.mCards[0] = 1;
        kxa.mCards[1] = 2;
        kxa.mCards[2] = 3;
        kxa.mCards[3] = 4;
        return kxa;
    }());
    ASSERT_TRUE(TickUntil([&] { return Manager().GetDevicePresent(0); }));
    std::atomic<bool> working{true};
    std::atomic<int> ticks{0};
    std::thread tick([&] {
        while (working.load() || ticks.load() < 300) {
            mDriver->TickEvent();
            ++ticks;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const UBYTE input = UBYTE(i % 8);
        mDriver->SetGain(input, SWORD((i * 256) % (61 * 256)));
        mDriver->SetPad(input, i % 3 == 0);
        mDriver->SetPhPwr(input, i % 5 == 0);
        mDriver->SetSRCBypass(UBYTE(8 + i % 4), i % 2 == 0);
        mDriver->SetSampleRate(UBYTE(12 + i % 4), eDigitalOutputSampleRate(i % 4));
    }
    working = false;
    tick.join();
    mLink->ClearSentFrames();
    // One more change of each kind after the threads have met: its frame must carry everything.
    mDriver->SetGain(7, SWORD(60 * 256));
    mDriver->SetSRCBypass(8, true);
    mDriver->SetSampleRate(12, DIGITAL_OUTPUT_RATE_3);
    ASSERT_TRUE(TickUntil([&] { return Manager().QueuedMessageCount() == 0 && Manager().AwaitingReplyCount() == 0; }));
    const auto micPre = mLink->SentFramesWithCommand(9);
    ASSERT_EQ(micPre.size(), 1u);
    EXPECT_EQ(micPre[0][5], nAudioStartUpConstants::kMicPreLookupTableB[60].mSetting & 0xFF); // input 7
    // Input 0 was last set at i = 1992: 1992 % 61 dB.
    EXPECT_EQ(micPre[0][14], nAudioStartUpConstants::kMicPreLookupTableB[1992 % 61].mSetting & 0xFF);
    const auto bypass = mLink->SentFramesWithCommand(20);
    ASSERT_EQ(bypass.size(), 1u);
    // Pairs 8-11 were last set at i = 1996..1999: on, off, on, off; then pair 8 on.
    EXPECT_EQ(bypass[0][5], 0x05);
    const auto rate = mLink->SentFramesWithCommand(21);
    ASSERT_EQ(rate.size(), 1u);
    EXPECT_EQ(rate[0][8], 0x09); // pairs 12 and 15 at rate 3
}

} // namespace
} // namespace TobrinLinkThreadTest

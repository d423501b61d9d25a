#include "tests/UnitFirmware/Core/Tether/TobrinLinkFixture.h"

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
        while (working.load() || ticks.load() < 1500)
        {
            mDriver->TickEvent();
            ++ticks;
        }
    });
    for (int i = 0; i < 3000; ++i)
    {
        for (UBYTE slot = 0; slot < 10; ++slot)
        {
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

} // namespace
} // namespace TobrinLinkThreadTest

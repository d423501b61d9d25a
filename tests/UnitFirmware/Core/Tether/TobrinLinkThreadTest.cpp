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
    std::atomic<bool> ticking{true};
    std::atomic<int> ticks{0};
    std::thread tick([&] {
        for (int i = 0; i < 1500; ++i)
        {
            mDriver->TickEvent();
            ++ticks;
        }
        ticking = false;
    });
    int reads = 0;
    int present = 0;
    while (ticking)
    {
        for (UBYTE slot = 0; slot < 10; ++slot)
        {
            const sDiscoveredDevice device = mDriver->GetDeviceDetails(slot);
            present += device.mConnectionState == 2;
        }
        reads += Manager().GetDeviceForInputPortNumber(UBYTE(reads % 64)) >= 0;
        Manager().AddGetDeviceStatusMessage(UBYTE(reads % 4));
        mDriver->SetGain(UBYTE(reads % 128), SWORD(reads % 15360));
        if (Manager().QueuedMessageCount() < 50)
            Manager().AddDevicePokeMessage();
        ++reads;
    }
    tick.join();
    EXPECT_EQ(ticks.load(), 1500);
    EXPECT_GT(present, 0) << "devices were found while the other thread worked";
    EXPECT_TRUE(Manager().GetDevicePresent(0));
    EXPECT_TRUE(Manager().GetDevicePresent(1));
    EXPECT_TRUE(Manager().GetDevicePresent(2));
}

} // namespace
} // namespace TobrinLinkThreadTest

/*
 * Checks the free functions that set up and reach the global router and system builder, then the
 * tick driver that posts through them. The tests share gRegistryRouter and gSystemBuilder: the
 * first two create and delete them by hand, the others hold a cFrameworkScope for as long as they
 * need the router. Messages are queued first and delivered when the test calls PollAll, so a count
 * taken in between shows what was posted and still waits. Calling TickMe directly makes each timer
 * expiry one repeatable step.
 */
#include "VNNet/Core/ActionTickDriver.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace SyscallInterfaceTest {
namespace {

using vntest::cFakeConnectionTable;
using vntest::cFrameworkScope;
using vntest::cRecordingEventLogger;
using vntest::cRecordingNetObject;
using vntest::cSendRecorder;

constexpr auto eDrop = cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks;

// ---------------------------------------------------------------------------------------------
// Syscall interface

TEST(SyscallInterfaceTest, InitialiseMakesRouterAndNamedBuilderAndUninitialiseDeletesBoth)
{
    EXPECT_EQ(InitialiseSyscall(eDrop, true), nullptr) << "no connection table yet";
    ASSERT_NE(gRegistryRouter, nullptr);
    ASSERT_NE(gSystemBuilder, nullptr);
    EXPECT_EQ(gRegistryRouter->GetHandle("VNNet System Builder"), gSystemBuilder->GetHandle());
    EXPECT_EQ(gSystemBuilder->GetCacheSize(), 200);
    EXPECT_EQ(gSystemBuilder->GetNumberOfParameters(), 0);

    cRecordingEventLogger log;
    cRegistryRouter* router = gRegistryRouter;
    InitialiseSyscall(eDrop, true);
    EXPECT_EQ(gRegistryRouter, router) << "a second call creates nothing";

    {
        cSystemBuilder* first = gSystemBuilder;
        // The refused builder lives only in this block. The global must stay with the first one,
        // or it would point at a dead object once the block ends.
        cSystemBuilder second("Second Builder", 0, 200, eDrop, nullptr);
        SetSystemBuilder(&second);
        EXPECT_EQ(gSystemBuilder, first);
        EXPECT_TRUE(log.Contains("SystemBuilder allready set!"));
    }

    UninitialiseSyscall();
    EXPECT_EQ(gSystemBuilder, nullptr);
    EXPECT_EQ(gRegistryRouter, nullptr);
}

TEST(SyscallInterfaceTest, WithoutBuilderOnlyTheRouterExists)
{
    InitialiseSyscall(eDrop, false);
    EXPECT_NE(gRegistryRouter, nullptr);
    EXPECT_EQ(gSystemBuilder, nullptr);
    UninitialiseSyscall();
    EXPECT_EQ(gRegistryRouter, nullptr);
}

// The factory is handed over as a plain function, which can carry no state, so the test passes its
// table through this pointer. It is set back to null at the end of the test because the table is a
// local there.
cFakeConnectionTable* gFactoryTable = nullptr;
cConnectionTableInterface* MakeTable()
{
    return gFactoryTable;
}

TEST(SyscallInterfaceTest, ConnectionTableSeamAndConnectionQueries)
{
    cFrameworkScope scope(false);
    EXPECT_EQ(NetworkGetHostNameFromConnId(1), "") << "no table";
    cVNNetMessage datagram;
    datagram.SetConnectionId(1);
    SendNetworkDatagramMessage(datagram); // no table: dropped without harm

    cFakeConnectionTable table;
    table.AddHost("unitA", 1);
    gFactoryTable = &table;
    SetConnectionTableFactory(&MakeTable);
    EXPECT_EQ(NetworkInitialise(), &table);
    SetConnectionTableFactory(nullptr);
    EXPECT_EQ(NetworkInitialise(), &table) << "the installed table without a factory";

    EXPECT_EQ(NetworkGetHostNameFromConnId(1), "unitA");
    EXPECT_EQ(NetworkGetHostNameFromConnId(2), "") << "empty slot";
    SendNetworkDatagramMessage(datagram);
    datagram.SetConnectionId(2);
    SendNetworkDatagramMessage(datagram);
    // Of the three sends only the middle one is recorded: the first had no table to go to, and the
    // last names connection 2, which has no host.
    ASSERT_EQ(table.Datagrams().size(), 1u);
    EXPECT_EQ(table.Datagrams()[0].connectionId, 1);
    gFactoryTable = nullptr;
}

TEST(SyscallInterfaceTest, PollLockIsTheDispatchLockAndQueueCountIsReadWithoutIt)
{
    cFrameworkScope scope(false);
    {
        cPollLockGuard outer;
        // A lock that its holder could not take again would stop the test here.
        cPollLockGuard inner; // recursive
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(0xFFFF);
        SyscallSendMessage(message);
        SyscallSendMessage(message);
        EXPECT_EQ(SyscallGetNumberOfMessagesInBuffer(), 2u);
    }

    SyscallSetStartTicks(true);
    EXPECT_TRUE(SyscallGetStartTicks());
    SyscallSetStartTicks(false);
    EXPECT_FALSE(SyscallGetStartTicks());
}

// ---------------------------------------------------------------------------------------------
// Tick driver, driven through TickMe on the test thread (its own thread is not started).

class ActionTickDriverTest : public ::testing::Test
{
protected:
    // The flag is set through free functions and so is not part of the fixture. Left true, it
    // would change the next test: FirstTickIsSentAtOnceAndReachesTickAndTockLists needs it false
    // at its start.
    void TearDown() override { SyscallSetStartTicks(false); }

    /// Queue count to filler messages for nobody (dropped when dispatched).
    static void FillQueueTo(ULONG count)
    {
        cVNNetMessage filler;
        filler.SetConnectionId(0);
        filler.SetDestination(0xFFFF);
        // Tops up what already waits, so outstanding ticks count towards the total: with two ticks
        // queued and a count of 2 the loop adds nothing.
        while (gRegistryRouter->GetNumberOfMessagesInBuffer() < count)
            gRegistryRouter->AddMessageToMessageBuffer(filler);
    }

    cFrameworkScope mScope{false};
};

// The constructor posts the first tick by itself, even with start-ticks false; that one message
// gives a Tick to the first object and a Tock to the second. Later ticks come from TickMe, which
// does obey the flag.
TEST_F(ActionTickDriverTest, FirstTickIsSentAtOnceAndReachesTickAndTockLists)
{
    cRecordingNetObject ticked("Ticked", 0, true, false);
    cRecordingNetObject tocked("Tocked", 0, false, true);
    cActionTickDriver driver;
    EXPECT_EQ(gRegistryRouter->GetHandle("Action Tick Driver"), driver.GetHandle());
    EXPECT_EQ(driver.GetOutstandingTicks(), 1);
    EXPECT_EQ(SyscallGetNumberOfMessagesInBuffer(), 1u);

    cFrameworkScope::PollAll();
    EXPECT_EQ(driver.GetOutstandingTicks(), 0);
    EXPECT_EQ(ticked.Ticks(), 1);
    EXPECT_EQ(tocked.Tocks(), 1);
    EXPECT_EQ(ticked.Tocks(), 0);

    driver.TickMe(); // start-ticks is false: nothing
    EXPECT_EQ(SyscallGetNumberOfMessagesInBuffer(), 0u);
    SyscallSetStartTicks(true);
    driver.TickMe();
    cFrameworkScope::PollAll();
    EXPECT_EQ(ticked.Ticks(), 2);
    EXPECT_EQ(tocked.Tocks(), 2);
}

// A starting situation and whether the next expiry may post a tick in it.
struct sThrottleCase
{
    const char* label;
    bool startTicks;
    int outstanding; // ticks posted and not yet dispatched before the expiry
    ULONG queued;    // messages waiting before the expiry, the outstanding ticks included
    bool posts;
};

class ActionTickThrottleTest : public ActionTickDriverTest, public ::testing::WithParamInterface<sThrottleCase>
{
};

TEST_P(ActionTickThrottleTest, ExpiryPostsOnlyWithinTheLimits)
{
    const sThrottleCase& c = GetParam();
    SyscallSetStartTicks(true);
    cActionTickDriver driver;
    cFrameworkScope::PollAll(); // the constructor's tick
    for (int i = 0; i < c.outstanding; ++i)
        driver.TickMe();
    ASSERT_EQ(driver.GetOutstandingTicks(), c.outstanding);
    FillQueueTo(c.queued);
    ASSERT_EQ(SyscallGetNumberOfMessagesInBuffer(), c.queued);
    // The case's own setting comes last, since the TickMe calls above post nothing unless ticks
    // are on.
    SyscallSetStartTicks(c.startTicks);

    cSendRecorder sent;
    driver.TickMe();
    EXPECT_EQ(sent.WithMethod(M_REG_TICK).size(), c.posts ? 1u : 0u);
    EXPECT_EQ(driver.GetOutstandingTicks(), c.outstanding + (c.posts ? 1 : 0));
}

// Both limits are tried on either side: 4999 waiting messages still let a tick through and 5000 do
// not; one outstanding tick allows a second, two allow no third.
INSTANTIATE_TEST_SUITE_P(Cases, ActionTickThrottleTest,
                         ::testing::Values(sThrottleCase{"TicksOff", false, 0, 0, false},
                                           sThrottleCase{"Idle", true, 0, 0, true},
                                           sThrottleCase{"Queue4999", true, 0, 4999, true},
                                           sThrottleCase{"Queue5000", true, 0, 5000, false},
                                           sThrottleCase{"OneOutstanding", true, 1, 1, true},
                                           sThrottleCase{"TwoOutstanding", true, 2, 2, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ActionTickDriverTest, NothingIsPostedOnceStopping)
{
    SyscallSetStartTicks(true);
    cActionTickDriver driver;
    cFrameworkScope::PollAll();
    driver.StopTicks();
    // Ticks are on, none is outstanding and the queue is empty, so the silence that follows is due
    // to StopTicks alone.
    cSendRecorder sent;
    driver.TickMe();
    EXPECT_TRUE(sent.Messages().empty());
    driver.PostSyscallTick(); // the rules alone still post
    EXPECT_EQ(sent.WithMethod(M_REG_TICK).size(), 1u);
}

} // namespace

} // namespace SyscallInterfaceTest

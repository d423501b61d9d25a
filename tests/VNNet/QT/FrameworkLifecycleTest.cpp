// The framework's start and stop sequence as the program and the test fixtures run it, and the
// tick clock that rests while no tick is due.
#include "VNNet/QT/FrameworkLifecycle.h"

#include "VNNet/Core/ActionTickDriver.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/TickDemand.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/QT/NetworkConnection.h"
#include "VNNet/QT/SyscallThread.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using vntest::cRecordingNetObject;
using vntest::cTraceCapture;
using vntest::WaitUntil;

constexpr UWORD kPing = NON_PARAMETER_BASE + 7;

void Ping(const cNetObject& object)
{
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetDestination(object.GetHandle());
    message.SetSource(0xFFFF);
    message.SetMethod(kPing);
    SyscallSendMessage(message);
}

struct sLifecycleCase
{
    const char* name;
    bool builder;
    bool table;
    bool heartbeat;
    bool ticks;
    bool server;
};

void PrintTo(const sLifecycleCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameworkLifecycleSettingsTest : public ::testing::TestWithParam<sLifecycleCase>
{
};

// Each part of the sequence is there exactly when asked for, runs while started, and is gone
// (with the globals cleared and the table factory withdrawn) after the shut-down.
TEST_P(FrameworkLifecycleSettingsTest, StartsWhatIsAskedAndTakesEverythingDown)
{
    const sLifecycleCase& c = GetParam();
    std::atomic<bool> heartbeatRuns{false};
    sFrameworkSettings settings;
    settings.mSystemBuilder = c.builder;
    settings.mConnectionTable = c.table;
    settings.mHeartbeat = c.heartbeat;
    settings.mHeartbeatSettings.mSetScheduling = [&](int, int) {
        heartbeatRuns = true;
        return 0;
    };
    settings.mTicks = c.ticks;
    settings.mTCPServer = c.server;
    settings.mTCPServerPort = 0;

    {
        cFrameworkLifecycle framework(settings);
        ASSERT_TRUE(framework.Start());
        EXPECT_EQ(framework.Stage(), cFrameworkLifecycle::eStage::eRunning);
        ASSERT_NE(gRegistryRouter, nullptr);
        EXPECT_EQ(gSystemBuilder != nullptr, c.builder);
        EXPECT_EQ(gNetworkConnection.load() != nullptr, c.table);
        EXPECT_EQ(framework.Table(), c.table ? gNetworkConnection.load() : nullptr);
        EXPECT_EQ(framework.TickDriver() != nullptr, c.ticks);
        EXPECT_EQ(SyscallGetStartTicks(), c.ticks);
        ASSERT_NE(framework.SyscallThread(), nullptr);
        EXPECT_TRUE(framework.SyscallThread()->IsRunning());

        auto object = MakeNetObject<cRecordingNetObject>("Lifecycle Probe", 0, true);
        Ping(*object);
        EXPECT_TRUE(WaitUntil([&] { return object->CountReceived(kPing) == 1; }));
        if (c.ticks) {
            EXPECT_TRUE(WaitUntil([&] { return object->Ticks() >= 3; }));
        }
        if (c.heartbeat && c.table) {
            EXPECT_TRUE(WaitUntil([&] { return heartbeatRuns.load(); }));
        } else if (c.table) {
            EXPECT_EQ(framework.Table()->GetLostCommsSchedulingResult(), -1);
        }

        if (c.server) {
            ASSERT_NE(framework.Server(), nullptr);
            ASSERT_TRUE(framework.Server()->isListening());
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, framework.Server()->serverPort());
            EXPECT_TRUE(WaitUntil([&] { return NetworkGetNumberOfConnections() == 1; }))
                << "the server hands what it accepts to the table";
        } else {
            EXPECT_EQ(framework.Server(), nullptr);
        }

        framework.Stop();
        EXPECT_EQ(framework.Stage(), cFrameworkLifecycle::eStage::eStopped);
        EXPECT_EQ(framework.SyscallThread(), nullptr);
        EXPECT_EQ(framework.TickDriver(), nullptr);
        EXPECT_EQ(framework.Server(), nullptr);
        EXPECT_FALSE(SyscallGetStartTicks());
        // Nothing dispatches any more: the ping stays queued.
        Ping(*object);
        EXPECT_GE(SyscallGetNumberOfMessagesInBuffer(), 1u);
        EXPECT_EQ(object->CountReceived(kPing), 1);
        {
            cPollLockGuard lock;
            object.reset();
        }
    } // the destructor finishes the shut-down

    EXPECT_EQ(gRegistryRouter, nullptr);
    EXPECT_EQ(gSystemBuilder, nullptr);
    EXPECT_EQ(gNetworkConnection.load(), nullptr);
    EXPECT_EQ(NetworkInitialise(), nullptr) << "no table is made once the sequence is down";
}

INSTANTIATE_TEST_SUITE_P(Settings, FrameworkLifecycleSettingsTest,
                         ::testing::Values(sLifecycleCase{"Program", true, true, true, true, false},
                                           sLifecycleCase{"NoBuilder", false, true, true, true, false},
                                           sLifecycleCase{"NoHeartbeat", true, true, false, true, false},
                                           sLifecycleCase{"NoTable", true, false, false, true, false},
                                           sLifecycleCase{"NoTicks", true, true, true, false, false},
                                           sLifecycleCase{"Server", true, true, false, false, true}),
                         [](const ::testing::TestParamInfo<sLifecycleCase>& info) { return info.param.name; });

// What is made between Initialise and Start (the program's singletons, its system manager)
// exists before the first dispatch: the tick queued at Initialise and a message posted then wait
// for Start.
TEST(FrameworkLifecycleTest, NothingDispatchesBeforeStart)
{
    cFrameworkLifecycle framework;
    ASSERT_TRUE(framework.Initialise());
    EXPECT_EQ(framework.Stage(), cFrameworkLifecycle::eStage::eInitialised);
    ASSERT_NE(framework.SyscallThread(), nullptr);
    EXPECT_FALSE(framework.SyscallThread()->IsRunning());
    EXPECT_FALSE(SyscallGetStartTicks());

    auto object = MakeNetObject<cRecordingNetObject>("Early Object", 0, true);
    Ping(*object);
    EXPECT_EQ(SyscallGetNumberOfMessagesInBuffer(), 2u) << "the driver's first tick and the ping wait";
    EXPECT_EQ(object->CountReceived(kPing), 0);
    EXPECT_EQ(object->Ticks(), 0);

    ASSERT_TRUE(framework.Start());
    EXPECT_TRUE(WaitUntil([&] { return object->CountReceived(kPing) == 1 && object->Ticks() >= 2; }));

    framework.Stop();
    {
        cPollLockGuard lock;
        object.reset();
    }
    framework.Shutdown();
    EXPECT_EQ(framework.Stage(), cFrameworkLifecycle::eStage::eDown);
    EXPECT_EQ(gRegistryRouter, nullptr);
}

// A second sequence while one runs must not take the running framework down with it.
TEST(FrameworkLifecycleTest, ASecondStartUpIsRefusedAndLeavesTheFirstRunning)
{
    cFrameworkLifecycle first;
    ASSERT_TRUE(first.Start());
    cRegistryRouter* router = gRegistryRouter;
    cNetworkConnection* table = gNetworkConnection.load();
    {
        cTraceCapture capture;
        cFrameworkLifecycle second;
        EXPECT_FALSE(second.Start());
        EXPECT_EQ(second.Stage(), cFrameworkLifecycle::eStage::eDown);
        EXPECT_EQ(second.Table(), nullptr);
        EXPECT_TRUE(capture.Stop().contains("already initialised"));
    }
    EXPECT_EQ(gRegistryRouter, router);
    EXPECT_EQ(gNetworkConnection.load(), table);

    auto object = MakeNetObject<cRecordingNetObject>("Still Served", 0);
    Ping(*object);
    EXPECT_TRUE(WaitUntil([&] { return object->CountReceived(kPing) == 1; }));
    first.Stop();
    {
        cPollLockGuard lock;
        object.reset();
    }
}

// A stopped sequence does not restart half-way (its threads are gone); after the shut-down a
// fresh start-up works again.
TEST(FrameworkLifecycleTest, RestartsOnlyFromTheBeginning)
{
    cFrameworkLifecycle framework;
    ASSERT_TRUE(framework.Start());
    framework.Stop();
    framework.Stop();
    {
        cTraceCapture capture;
        EXPECT_FALSE(framework.Start());
        EXPECT_FALSE(framework.Initialise());
        EXPECT_TRUE(capture.Stop().contains("cannot start again"));
    }
    EXPECT_EQ(framework.Stage(), cFrameworkLifecycle::eStage::eStopped);
    framework.Shutdown();
    framework.Shutdown();

    ASSERT_TRUE(framework.Start());
    auto object = MakeNetObject<cRecordingNetObject>("Second Run", 0);
    Ping(*object);
    EXPECT_TRUE(WaitUntil([&] { return object->CountReceived(kPing) == 1; }));
    framework.Stop();
    {
        cPollLockGuard lock;
        object.reset();
    }
}

// Disconnecting from an offline unit replaces the connection table; the shut-down must end the
// table of now (with its heartbeat), not the one it made at start.
TEST(FrameworkLifecycleTest, ShutsDownAReplacedConnectionTable)
{
    cFrameworkLifecycle framework;
    ASSERT_TRUE(framework.Start());
    framework.Table()->UninitialiseLostComms();
    cNetworkConnection::DeleteInstance();
    cNetworkConnection* fresh = cNetworkConnection::Instance();
    ASSERT_NE(fresh, nullptr);
    fresh->InitialiseLostComms();
    EXPECT_EQ(framework.Table(), fresh);

    framework.Shutdown();
    EXPECT_EQ(gNetworkConnection.load(), nullptr);
    EXPECT_EQ(gRegistryRouter, nullptr);
}

/// On the tick list, ticking on demand, or only at the ticks it asks for itself (onRequest): it
/// asks for as many ticks as it is given work for.
class cOnDemandTicker : public cNetObject
{
public:
    explicit cOnDemandTicker(const char* name, bool onRequest = false)
        : cNetObject(name, 0, true, false)
        , mOnRequest(onRequest)
    {
        if (onRequest)
            SetTicksOnRequest();
        else
            SetTicksOnDemand();
    }
    ~cOnDemandTicker() override { Unregister(); }

    void ActionTick() override
    {
        ++mTicks;
        if (mWork.load() > 0 && --mWork > 0)
            Ask();
    }
    /// Any thread: work for the next ticks.
    void Give(int ticks)
    {
        mWork = ticks;
        Ask();
    }
    int Ticks() const { return mTicks; }

private:
    void Ask()
    {
        if (mOnRequest)
            RequestOwnTick();
        else
            RequestTick();
    }

    const bool mOnRequest;
    std::atomic<int> mTicks{0};
    std::atomic<int> mWork{0};
};

// With the program's framework running and nothing due (the system builder, the tick driver and
// an object ticking on demand with no work), the tick clock sleeps; work wakes it for exactly the
// ticks asked for, an object that ticks always keeps it running while it exists, and ticks
// switched off keep it asleep whatever is asked.
TEST(TickDemandTest, TheClockRestsUntilATickIsDue)
{
    cFrameworkLifecycle framework;
    ASSERT_TRUE(framework.Start());
    cTickDemand& demand = cTickDemand::Instance();
    ASSERT_EQ(demand.AlwaysTicking(), 0) << "the builder and the driver tick on demand";
    auto ticker = MakeNetObject<cOnDemandTicker>("On Demand Ticker");
    const auto restingAfter = [&](int ticks) {
        return WaitUntil([&] {
            return demand.IsResting() && framework.TickDriver()->GetOutstandingTicks() == 0 && ticker->Ticks() == ticks;
        });
    };
    // The ticks the ticker has had once the clock rests: the driver counts a tick answered in
    // the same delivery that ticks the ticker, so the count is read after that delivery ends.
    const auto ticksAtRest = [&] {
        EXPECT_TRUE(
            WaitUntil([&] { return demand.IsResting() && framework.TickDriver()->GetOutstandingTicks() == 0; }));
        cPollLockGuard lock;
        return ticker->Ticks();
    };
    const int before = ticksAtRest();

    ticker->Give(3);
    EXPECT_TRUE(restingAfter(before + 3)) << ticker->Ticks() - before << " ticks, then rest";
    EXPECT_FALSE(demand.Requested());

    {
        auto always = MakeNetObject<cRecordingNetObject>("Always Ticking", 0, true);
        EXPECT_EQ(demand.AlwaysTicking(), 1);
        EXPECT_TRUE(WaitUntil([&] { return always->Ticks() >= 3; }));
        cPollLockGuard lock;
        always.reset();
    }
    EXPECT_EQ(demand.AlwaysTicking(), 0);

    const int whileOff = ticksAtRest();
    SyscallSetStartTicks(false);
    ticker->Give(1);
    EXPECT_TRUE(demand.Requested());
    EXPECT_TRUE(demand.IsResting()) << "ticks off: nothing is due";
    EXPECT_EQ(ticker->Ticks(), whileOff);
    SyscallSetStartTicks(true);
    EXPECT_TRUE(restingAfter(whileOff + 1))
        << "switched on, the request is answered: " << ticker->Ticks() - whileOff << " ticks, resting "
        << demand.IsResting() << ", outstanding " << framework.TickDriver()->GetOutstandingTicks();

    {
        cPollLockGuard lock;
        ticker.reset();
    }
    framework.Stop();
}

// An object ticking on request is passed by while other objects keep the clock running: it ticks
// once when it starts (its first reading), then only at the ticks it asks for, each request
// answered by one tick; a request made in its own tick is for the next one. Alone on the scan it
// lets the clock rest as an object ticking on demand does.
TEST(TickDemandTest, AnObjectTickingOnRequestTicksOnlyWhenItAsks)
{
    cFrameworkLifecycle framework;
    ASSERT_TRUE(framework.Start());
    cTickDemand& demand = cTickDemand::Instance();
    auto ticker = MakeNetObject<cOnDemandTicker>("On Request Ticker", true);
    EXPECT_EQ(demand.AlwaysTicking(), 0);
    ASSERT_TRUE(WaitUntil([&] { return ticker->Ticks() == 1; })) << "the first tick, asked for at the start";

    auto always = MakeNetObject<cRecordingNetObject>("Always Ticking", 0, true);
    const auto ticksWhileTheClockRuns = [&](int expected) {
        // Three ticks of the clock after the ticker reached what it expects, and it stays there.
        if (!WaitUntil([&] { return ticker->Ticks() >= expected; }))
            return ticker->Ticks();
        const int from = always->Ticks();
        if (!WaitUntil([&] { return always->Ticks() >= from + 3; }))
            return -1;
        return ticker->Ticks();
    };
    EXPECT_EQ(ticksWhileTheClockRuns(1), 1) << "passed by while it asks for nothing";
    ticker->Give(1);
    EXPECT_EQ(ticksWhileTheClockRuns(2), 2) << "one request, one tick";
    ticker->Give(3);
    EXPECT_EQ(ticksWhileTheClockRuns(5), 5) << "each request from its own tick, answered by the next";
    {
        cPollLockGuard lock;
        always.reset();
    }
    EXPECT_TRUE(WaitUntil([&] { return demand.IsResting() && framework.TickDriver()->GetOutstandingTicks() == 0; }))
        << "alone, it lets the clock rest";
    ticker->Give(2);
    EXPECT_TRUE(WaitUntil([&] {
        return demand.IsResting() && framework.TickDriver()->GetOutstandingTicks() == 0 && ticker->Ticks() == 7;
    })) << ticker->Ticks();

    {
        cPollLockGuard lock;
        ticker.reset();
    }
    framework.Stop();
}

} // namespace

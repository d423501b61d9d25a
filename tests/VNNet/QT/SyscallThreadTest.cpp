/*
 * Checks how posted messages reach objects through the dispatching thread, and how the system
 * builder behaves while that thread runs and when it stops. A ping goes from a posting thread
 * through SyscallSendMessage to the counter's entrypoint, which runs on the dispatching thread,
 * records the arrival under a mutex and wakes the waiting test. The linking tests instead queue
 * commands with gSystemBuilder and poll its state, since its progress happens on other threads.
 * Their expected error traces must outlive the stretch in which the builder may report a missing
 * destination.
 */
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/QT/SyscallThread.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;
using vntest::cRunningFramework;
using vntest::WaitUntil;

constexpr UWORD kPing = NON_PARAMETER_BASE + 1;

/// Counts pings and wakes whoever waits for the count; remembers the thread it ran on.
class cPingCounter : public cNetObject
{
public:
    cPingCounter()
        : cNetObject("Ping Counter", 0, false, false)
    {
    }
    // Unregisters here and not later, while the mutex and condition that EntrypointMessage uses
    // still exist. The router's lock is held so that nothing else that takes it runs halfway
    // through.
    ~cPingCounter() override
    {
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        Unregister();
    }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        if (message.GetMethod() != kPing) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        // Thread and count change under one lock, so a waiter that has seen the count also reads
        // the thread that produced it.
        std::lock_guard<std::mutex> lock(mMutex);
        mThread = QThread::currentThread();
        ++mCount;
        mCondition.notify_all();
    }

    /// Waits for count pings; a deadline far beyond any dispatch, only so that a lost wake-up
    /// fails the test instead of hanging it.
    bool WaitForCount(int count)
    {
        // The count is cumulative, not the number of new pings: if it has already been reached,
        // the call returns true without sleeping. The predicate also absorbs spurious wake-ups.
        std::unique_lock<std::mutex> lock(mMutex);
        return mCondition.wait_for(lock, std::chrono::seconds(30), [&] { return mCount >= count; });
    }
    QThread* Thread()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mThread;
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    int mCount = 0;
    QThread* mThread = nullptr;
};

// Posts one ping and returns without waiting for its dispatch; callers pair it with WaitForCount.
void Ping(UWORD handle)
{
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetDestination(handle);
    message.SetSource(0xFFFF);
    message.SetMethod(kPing);
    SyscallSendMessage(message);
}

TEST(SyscallThreadTest, EveryPostIsDispatchedWithoutTicksAndOnTheSyscallThread)
{
    cRunningFramework framework(false);
    auto counterObject = MakeNetObject<cPingCounter>();
    cPingCounter& counter = *counterObject;
    framework.SyscallThread()->StartSyscall(); // a second start changes nothing

    // Each round trip waits for its own dispatch, so the thread goes to sleep between posts and
    // every post races the sleep. With ticks off, a lost wake-up would stall for good.
    std::atomic<bool> allDispatched{true};
    // Round i posts one ping and waits for a total of i: in round 3, two are already counted and
    // the third ends the wait. Leaving at the first timeout bounds a failing run to one 30-second
    // wait instead of one for each remaining round.
    std::thread poster([&] {
        for (int i = 1; i <= 3000; ++i) {
            Ping(counter.GetHandle());
            if (!counter.WaitForCount(i)) {
                allDispatched = false;
                return;
            }
        }
    });
    poster.join();
    EXPECT_TRUE(allDispatched.load());
    EXPECT_EQ(counter.Thread(), framework.SyscallThread());
}

TEST(SyscallThreadTest, MessagesPostedBeforeTheStartWaitForIt)
{
    // Locals go in reverse order: the thread first, then the counter, whose destructor still needs
    // gRegistryRouter, and the scope last.
    cFrameworkScope scope(false);
    cPingCounter counter;
    cSyscallThread thread;
    Ping(counter.GetHandle());
    Ping(counter.GetHandle());
    thread.StartSyscall();
    EXPECT_TRUE(counter.WaitForCount(2));
    thread.QuitSyscallAndWait();
    EXPECT_FALSE(thread.IsRunning());
    Ping(counter.GetHandle());
    // Three pings were posted in all; a count of one shows that the first two left the buffer and
    // the third stayed there.
    EXPECT_EQ(SyscallGetNumberOfMessagesInBuffer(), 1u) << "nothing dispatches after the stop";
}

// Links PARAMETER_BASE to PARAMETER_BASE, the 4096 that the expected traces spell out.
sParameterLinkingCommand Command(const char* source, const char* destination)
{
    sParameterLinkingCommand command;
    command.SetSourcePath(source);
    command.SetDestinationPath(destination);
    command.SourceParam = PARAMETER_BASE;
    command.DestParam = PARAMETER_BASE;
    return command;
}

TEST(SyscallThreadTest, StoppingWithLinksQueuedLeavesTheBuilderIdle)
{
    cRunningFramework framework(true);
    auto fader = MakeNetObject<cRecordingNetObject>("Fader", 1);
    {
        // The builder reports the destination it cannot find if its search is answered before the stop.
        cExpectErrorTraces missingDestination("Can't find = \"Never There\"", 0);
        cExpectErrorTraces itsCommand("mSourcePath = \"Fader\", mDestinationPath = \"Never There\"", 0);
        cExpectErrorTraces itsParameters("SourceParam: 4096,  DestParam: 4096,", 0);
        gSystemBuilder->AddLinkCommandToList(Command("Fader", "Never There"), false);
        gSystemBuilder->AddLinkCommandToList(Command("Fader", "Also Never"), false);
        // In this state the first command is under way with its destination still sought, so the
        // stop interrupts real work and not an untouched queue.
        ASSERT_TRUE(WaitUntil([] { return gSystemBuilder->GetState() == cSystemBuilder::eFindingDestination; }));

        framework.Stop();
    }
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    EXPECT_EQ(gSystemBuilder->GetState(), cSystemBuilder::eIdle);
    EXPECT_EQ(gSystemBuilder->GetQueued(), 0);
    EXPECT_STREQ(gSystemBuilder->GetHead().mSourcePath, "");
}

TEST(SyscallThreadTest, TicksDriveObjectsAndALateObjectIsLinkedOnceItAppears)
{
    cRunningFramework framework(true);
    auto tickedObject = MakeNetObject<cRecordingNetObject>("Ticked", 1, true, true);
    cRecordingNetObject& ticked = *tickedObject;
    EXPECT_TRUE(WaitUntil([&] { return ticked.Ticks() >= 3 && ticked.Tocks() >= 3; }));

    // Until the meter appears, the builder may report it cannot find it.
    cExpectErrorTraces missingMeter("Can't find = \"Late Meter\"", 0);
    cExpectErrorTraces itsCommand("mSourcePath = \"Ticked\", mDestinationPath = \"Late Meter\"", 0);
    cExpectErrorTraces itsParameters("SourceParam: 4096,  DestParam: 4096,", 0);
    gSystemBuilder->AddLinkCommandToList(Command("Ticked", "Late Meter"), false);
    ASSERT_TRUE(WaitUntil([] { return gSystemBuilder->GetState() == cSystemBuilder::eFindingDestination; }));
    // The inform list is read under the router's lock because linking changes it from another
    // thread.
    auto subscribers = [&] {
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        return ticked.GetNumberOfInformListItems(PARAMETER_BASE);
    };
    EXPECT_EQ(subscribers(), 0);

    auto meter = MakeNetObject<cRecordingNetObject>("Late Meter", 1);
    EXPECT_TRUE(WaitUntil([&] { return subscribers() == 1; }));
    // Waited for separately, as the subscription may be visible before the builder has finished
    // with its command.
    EXPECT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));

    // The subscription is proved by use: the new value has to arrive at the meter as a
    // PARAMETER_BASE message.
    ticked.ChangeParameter(PARAMETER_BASE, 42);
    EXPECT_TRUE(WaitUntil([&] { return meter->CountReceived(PARAMETER_BASE) == 1; }));
}

} // namespace

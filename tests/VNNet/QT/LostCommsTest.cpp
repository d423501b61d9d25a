// The heartbeat's sender and receiver, driven tick by tick, and the sender's real-time request.
#include "VNNet/QT/LostComms.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using vntest::cRecordingEventLogger;
using vntest::WaitUntil;

// With a period of 0 the worker has no ticks of its own, so the number of TimerFired() calls is
// the exact age of a connection in the receiver tests.
sLostCommsSettings Manual()
{
    sLostCommsSettings settings;
    settings.mPeriodMs = 0; // ticks only when the test calls TimerFired
    return settings;
}

/// A receiver worker on the test's thread, its warnings and losses recorded.
struct sReceiver
{
    // The worker's callbacks append through the captured this, so both vectors are declared before
    // mWorker: they exist before it is built and until after it is destroyed.
    std::vector<UWORD> mLost;
    std::vector<std::pair<UWORD, bool>> mWarnings;
    cLostCommsReceiverWorker mWorker{Manual(), [this](UWORD id) { mLost.push_back(id); },
                                     [](UWORD id) { return "unit " + std::to_string(id); }};
    sReceiver()
    {
        // Connected without a context object, the functor runs directly inside the emission, so
        // mWarnings can be checked as soon as Ticks() returns.
        QObject::connect(&mWorker, &cLostCommsReceiverWorker::UnitLowTTLWarning,
                         [this](UWORD id, bool low) { mWarnings.emplace_back(id, low); });
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            mWorker.TimerFired();
    }
};

// The count starts at 30 on registration and falls by one per tick: 4 ticks pass quietly, the 5th
// warns, 4 + 1 + 24 = 29 leave a time to live of 1, and the 30th brings it to 0 and reports the
// loss.
TEST(LostCommsReceiverTest, SilenceWarnsOnTheFifthTickAndLosesOnTheThirtieth)
{
    sReceiver receiver;
    cRecordingEventLogger log;
    receiver.mWorker.NewUDPConnectionSlot(4);
    receiver.Ticks(4);
    EXPECT_TRUE(receiver.mWarnings.empty());
    receiver.Ticks(1);
    EXPECT_EQ(receiver.mWarnings, (std::vector<std::pair<UWORD, bool>>{{4, true}}));
    receiver.Ticks(24);
    EXPECT_TRUE(receiver.mLost.empty());
    EXPECT_EQ(receiver.mWorker.GetTimeToLive(4), 1);
    receiver.Ticks(1);
    EXPECT_EQ(receiver.mLost, std::vector<UWORD>{4});
    EXPECT_TRUE(log.Contains("Communication lost to unit - unit 4"));
    receiver.Ticks(40);
    EXPECT_EQ(receiver.mLost.size(), 1u) << "a lost connection is lost once";
    receiver.mWorker.ReceivedMessageSlot(4);
    EXPECT_EQ(receiver.mWorker.GetTimeToLive(4), 0) << "a late heartbeat does not revive it";
}

// After 6 ticks the count is 24 and the warning is out. The heartbeat puts the count back to 30,
// and the next tick lowers it to 29 and withdraws the warning, so 29 further ticks are needed for
// the loss.
TEST(LostCommsReceiverTest, AHeartbeatWithdrawsTheWarningOnTheNextTick)
{
    sReceiver receiver;
    receiver.mWorker.NewUDPConnectionSlot(9);
    receiver.Ticks(6);
    receiver.mWorker.ReceivedMessageSlot(9);
    receiver.Ticks(1);
    EXPECT_EQ(receiver.mWarnings, (std::vector<std::pair<UWORD, bool>>{{9, true}, {9, false}}));
    EXPECT_EQ(receiver.mWorker.GetTimeToLive(9), 29);
    receiver.Ticks(29);
    EXPECT_EQ(receiver.mLost, std::vector<UWORD>{9}) << "the countdown starts again from the heartbeat";
}

TEST(LostCommsReceiverTest, RegistrationClosingAndStrayHeartbeats)
{
    sReceiver receiver;
    cRecordingEventLogger log;
    receiver.mWorker.NewUDPConnectionSlot(2);
    receiver.Ticks(3);
    // Registering a running id again is reported but must not refill the count: 30 - 3 = 27 stays,
    // so repeated registration cannot put off a loss.
    receiver.mWorker.NewUDPConnectionSlot(2);
    EXPECT_TRUE(log.Contains("Lost Comms Receiver Unit Already in Use, ConnectionId 2"));
    EXPECT_EQ(receiver.mWorker.GetTimeToLive(2), 27) << "the running countdown is kept";

    receiver.mWorker.ReceivedMessageSlot(3); // never registered
    EXPECT_EQ(receiver.mWorker.GetTimeToLive(3), 0);

    receiver.mWorker.ConnectionClosedSlot(2);
    receiver.Ticks(60);
    EXPECT_TRUE(receiver.mLost.empty());
    EXPECT_TRUE(receiver.mWarnings.empty());

    for (UWORD id : {UWORD(0), UWORD(101), UWORD(0xFFFF)}) {
        receiver.mWorker.NewUDPConnectionSlot(id);
        receiver.mWorker.ReceivedMessageSlot(id);
    }
    receiver.Ticks(60);
    EXPECT_TRUE(receiver.mLost.empty()) << "ids outside the table are ignored";
}

TEST(LostCommsReceiverTest, WithoutTheReportFlagALossIsHandledButNotLogged)
{
    sReceiver receiver;
    cRecordingEventLogger log;
    receiver.mWorker.NewUDPConnectionSlot(5);
    // Set after the registration, because registering turns the flag back on, as the last lines
    // show. It silences the log entry alone; the loss callback still runs at tick 30.
    receiver.mWorker.SetReportLostComms(5, false);
    EXPECT_FALSE(receiver.mWorker.GetReportLostComms(5));
    receiver.Ticks(30);
    EXPECT_EQ(receiver.mLost, std::vector<UWORD>{5});
    EXPECT_FALSE(log.Contains("Communication lost to unit"));
    receiver.mWorker.NewUDPConnectionSlot(5);
    EXPECT_TRUE(receiver.mWorker.GetReportLostComms(5)) << "a new registration reports again";
}

// Registered as 5 then 2 but sent as 2 then 5: heartbeats go out by ascending id, not by order of
// registration. The repeated call for 2 is reported and adds no second heartbeat, and closing 2
// leaves 5 beating.
TEST(LostCommsSenderTest, SendsTheHeartbeatOnEveryActiveConnectionInOrder)
{
    std::vector<std::pair<UWORD, std::vector<UBYTE>>> sent;
    cLostCommsSenderWorker sender(Manual(), [&](UWORD id, const UBYTE* data, UWORD length) {
        sent.emplace_back(id, std::vector<UBYTE>(data, data + length));
    });
    cRecordingEventLogger log;
    sender.NewUDPConnectionSlot(5);
    sender.NewUDPConnectionSlot(2);
    sender.NewUDPConnectionSlot(2);
    EXPECT_TRUE(log.Contains("Lost Comms Sender already active, ConnectionId 2"));
    sender.TimerFired();
    const std::vector<UBYTE> beat{3};
    EXPECT_EQ(sent, (std::vector<std::pair<UWORD, std::vector<UBYTE>>>{{2, beat}, {5, beat}}));
    sent.clear();
    sender.ConnectionClosedSlot(2);
    sender.TimerFired();
    EXPECT_EQ(sent, (std::vector<std::pair<UWORD, std::vector<UBYTE>>>{{5, beat}}));
}

/// Heartbeats counted from the sender's thread.
struct sBeatCounter
{
    std::atomic<int> mBeats{0};
    // The callback keeps a pointer to this counter, so the counter must outlive the sender; the
    // tests declare it first and it is therefore destroyed later.
    cLostCommsSenderWorker::tSendHeartbeat Sender()
    {
        return [this](UWORD, const UBYTE*, UWORD) { ++mBeats; };
    }
};

/// Whether the log holds the refused-priority report as a notice, and no error report at all: a
/// priority the system keeps to privileged processes (an unprivileged namespace) is no fault.
bool RefusalNoticedNotAnError(const cRecordingEventLogger& log)
{
    bool noticed = false;
    for (const cRecordingEventLogger::sReport& report : log.Reports()) {
        // An error decides the answer at once, even after a notice was seen. A log holding neither
        // report also gives false, so a refusal nobody reported fails the tests too.
        if (report.level == 2 || report.level == 4)
            return false;
        if (report.level == 1 && report.text.contains(QLatin1String("Unable to set LostCommsSender priority")))
            noticed = true;
    }
    return noticed;
}

TEST(LostCommsSenderTest, ARefusedRealTimePriorityIsANoticeAndHeartbeatsGoOn)
{
    cRecordingEventLogger log;
    sBeatCounter counter;
    sLostCommsSettings settings;
    settings.mPeriodMs = 5;
    settings.mSetScheduling = [](int, int) { return EPERM; };
    cLostCommsSenderController sender(settings, counter.Sender());
    sender.NewUDPConnection(3);
    // Heartbeats at 5 ms show the thread going on after the refusal. Waiting for them comes first,
    // so the request has been made before its result and the log are read.
    EXPECT_TRUE(WaitUntil([&] { return counter.mBeats.load() >= 3; }));
    EXPECT_EQ(sender.GetSchedulingResult(), EPERM);
    EXPECT_TRUE(RefusalNoticedNotAnError(log));
}

TEST(LostCommsSenderTest, AsksForRoundRobinAtPrioritySixtyOnItsOwnThread)
{
    std::mutex mutex;
    int askedPolicy = -1, askedPriority = -1, result = -1, gotPolicy = -1, gotPriority = -1;
    sBeatCounter counter;
    sLostCommsSettings settings;
    settings.mPeriodMs = 5;
    // Runs on the sender's thread, so pthread_self() is that thread and not the test's. The policy
    // is read back to learn what took effect, not just what was asked for.
    settings.mSetScheduling = [&](int policy, int priority) {
        sched_param parameter{};
        parameter.sched_priority = priority;
        const int outcome = pthread_setschedparam(pthread_self(), policy, &parameter);
        int readPolicy = -1;
        sched_param read{};
        pthread_getschedparam(pthread_self(), &readPolicy, &read);
        std::lock_guard<std::mutex> lock(mutex);
        askedPolicy = policy;
        askedPriority = priority;
        result = outcome;
        gotPolicy = readPolicy;
        gotPriority = read.sched_priority;
        return outcome;
    };
    cRecordingEventLogger log;
    cLostCommsSenderController sender(settings, counter.Sender());
    sender.NewUDPConnection(1);
    ASSERT_TRUE(WaitUntil([&] { return counter.mBeats.load() >= 2; }));
    // Guards the values the hook wrote. Declared after sender, the lock is released before the
    // sender is destroyed, so the hook cannot be left waiting for it during shutdown.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(askedPolicy, SCHED_RR);
    EXPECT_EQ(askedPriority, 60);
    EXPECT_EQ(sender.GetSchedulingResult(), result);
    // Either outcome passes: with the privilege the policy must have taken effect, without it the
    // refusal must be logged as a notice.
    if (result == 0) {
        EXPECT_EQ(gotPolicy, SCHED_RR);
        EXPECT_EQ(gotPriority, 60);
        EXPECT_FALSE(log.Contains("Unable to set LostCommsSender priority"));
    } else {
        EXPECT_TRUE(RefusalNoticedNotAnError(log));
    }
}

} // namespace

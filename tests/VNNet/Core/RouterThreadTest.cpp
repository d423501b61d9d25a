// The router with a dispatching thread and posters on other threads: run under ThreadSanitizer.
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"

#include "tests/VNNet/Core/RouterTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using vntest::cRecordingObject;
using vntest::sSeen;

/// Runs the router's poll loop on its own thread, sleeping on the wait condition when idle, as
/// the Syscall thread does.
class cDispatchThread
{
public:
    explicit cDispatchThread(cRegistryRouter& router)
        : mRouter(router)
        , mThread([this] { Run(); })
    {
    }
    ~cDispatchThread() { Stop(); }
    void Stop()
    {
        if (!mThread.joinable())
            return;
        mRunning.store(false);
        gSyscallWaitCondition.WakeAll();
        mThread.join();
    }

private:
    void Run()
    {
        while (mRunning.load()) {
            mRouter.SyscallPoll();
            gSyscallWaitCondition.WaitWhile(
                [this] { return mRunning.load() && mRouter.GetNumberOfMessagesInBuffer() == 0; });
        }
    }

    cRegistryRouter& mRouter;
    std::atomic<bool> mRunning{true};
    std::thread mThread;
};

/// A parameter object that forwards each change to its subscribers, and one local subscriber.
class RouterThreads : public vntest::cRouterFixture
{
protected:
    RouterThreads()
        : mFader(Make("Fader", 1))
        , mMeter(Make("Meter"))
    {
        mFader.mOnMessage = [this](cVNNetMessage& message) {
            if (message.GetMethod() != PARAMETER_BASE)
                return false;
            mFader.InformOtherObjects(message);
            return true;
        };
        mMeter.mOnMessage = [this](cVNNetMessage&) {
            mDelivered.fetch_add(1);
            return true;
        };
        mFader.AddObjectToInformList(0, mMeter.GetHandle(), 5000, PARAMETER_BASE, 0, 0, false);
    }

    /// Posts count changes numbered from first on.
    void PostChanges(UBYTE poster, int count, int first = 0)
    {
        cVNNetMessage change = Message(0, 0xFFFF, mFader.GetHandle(), PARAMETER_BASE);
        for (int i = first; i < first + count; ++i) {
            change.SetLength(0);
            change.AppendDataBufferUBYTE(poster);
            change.AppendDataBufferUWORD(UWORD(i));
            SyscallSendMessage(change);
        }
    }

    cRecordingObject& mFader;
    cRecordingObject& mMeter;
    std::atomic<int> mDelivered{0};
};

TEST_F(RouterThreads, PostsFromOtherThreadsArriveWholeAndInOrder)
{
    constexpr int kPerPoster = 5000;
    cDispatchThread dispatcher(*mRouter);
    std::thread first([this] { PostChanges(1, kPerPoster); });
    std::thread second([this] { PostChanges(2, kPerPoster); });

    // Meanwhile this thread touches the registry and objects under the dispatch lock.
    for (int i = 0; i < 200; ++i) {
        std::lock_guard<cRegistryRouter> dispatch(*mRouter);
        cRecordingObject passing(mLog, ("Passing" + std::to_string(i)).c_str(), 1, true, false);
        EXPECT_EQ(mRouter->GetHandle(passing.GetName()), passing.GetHandle());
        EXPECT_EQ(mFader.GetNumberOfInformListItems(PARAMETER_BASE), 1);
    }
    first.join();
    second.join();
    ASSERT_TRUE(vntest::WaitUntil([this] { return mDelivered.load() == 2 * kPerPoster; }));
    dispatcher.Stop();

    int next[3] = {0, 0, 0};
    for (const sSeen& seen : mLog.Of("Meter")) {
        ASSERT_EQ(seen.mPayload.size(), 3u);
        const UBYTE poster = seen.mPayload[0];
        ASSERT_TRUE(poster == 1 || poster == 2);
        EXPECT_EQ((seen.mPayload[1] << 8) | seen.mPayload[2], next[poster]) << "poster " << int(poster);
        next[poster] = ((seen.mPayload[1] << 8) | seen.mPayload[2]) + 1;
        EXPECT_EQ(seen.mSource, mFader.GetHandle());
        EXPECT_EQ(seen.mMethod, 5000);
    }
    EXPECT_EQ(next[1], kPerPoster);
    EXPECT_EQ(next[2], kPerPoster);
}

// Several posters at once, some posting under the poll lock as the GUI thread does (their posts
// reuse delivered messages and may skip the queue lock while nothing waits in it): every post is
// forwarded once, each poster's posts arrive in the order it made them, and nothing is left queued.
struct sStressCase
{
    const char* mName;
    int mPosters;
    int mPerPoster;
    bool mSomeUnderPollLock; // every other poster holds the poll lock for each post
};

void PrintTo(const sStressCase& stress, std::ostream* os)
{
    *os << stress.mName;
}

class RouterStress : public RouterThreads, public ::testing::WithParamInterface<sStressCase>
{
};

TEST_P(RouterStress, EveryPosterArrivesWholeAndInItsOrder)
{
    const sStressCase& stress = GetParam();
    cDispatchThread dispatcher(*mRouter);
    std::vector<std::thread> posters;
    for (int poster = 1; poster <= stress.mPosters; ++poster) {
        const bool locked = stress.mSomeUnderPollLock && poster % 2 == 0;
        posters.emplace_back([this, poster, locked, &stress] {
            for (int i = 0; i < stress.mPerPoster; ++i) {
                if (locked) {
                    cPollLockGuard lock;
                    PostChanges(UBYTE(poster), 1, i);
                } else {
                    PostChanges(UBYTE(poster), 1, i);
                }
            }
        });
    }
    for (std::thread& poster : posters)
        poster.join();
    const int total = stress.mPosters * stress.mPerPoster;
    ASSERT_TRUE(vntest::WaitUntil([&] { return mDelivered.load() == total; }))
        << mDelivered.load() << " of " << total << " arrived";
    dispatcher.Stop();
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 0u);

    std::vector<int> next(size_t(stress.mPosters) + 1, 0);
    int seen = 0;
    for (const sSeen& arrived : mLog.Of("Meter")) {
        ASSERT_EQ(arrived.mPayload.size(), 3u);
        const UBYTE poster = arrived.mPayload[0];
        ASSERT_TRUE(poster >= 1 && poster <= stress.mPosters);
        const int number = (arrived.mPayload[1] << 8) | arrived.mPayload[2];
        ASSERT_EQ(number, next[poster]) << "poster " << int(poster);
        next[poster] = number + 1;
        ++seen;
    }
    EXPECT_EQ(seen, total) << "forwarded more than once";
}

INSTANTIATE_TEST_SUITE_P(Threads, RouterStress,
                         ::testing::Values(sStressCase{"OnePoster", 1, 4000, false},
                                           sStressCase{"FourPosters", 4, 1500, false},
                                           sStressCase{"EightPostersHalfUnderThePollLock", 8, 800, true},
                                           sStressCase{"TwoPostersOneUnderThePollLock", 2, 2000, true}),
                         [](const ::testing::TestParamInfo<sStressCase>& info) { return info.param.mName; });

// A change forwarded to two subscribers arrives whole at both, exactly once, in each poster's
// order, while the messages that carried it are recycled many times over (reused for handlers'
// posts, returned to the pool in bunches, taken again by posters): a recycled message is never
// delivered twice and never carries another's payload. Payloads short enough to share the
// message's first cache line, filling its storage, longer than it, and carried by a message the
// handler grew past its storage (which must get its own storage back, not be freed).
struct sForwardCase
{
    const char* mName;
    UWORD mLength; // at least 3: poster, then the post's number
    bool mHandlerGrowsIt;
};

class RouterForwarding : public RouterThreads, public ::testing::WithParamInterface<sForwardCase>
{
};

UBYTE PayloadByte(int poster, int number, int at)
{
    return UBYTE(poster * 31 + number * 7 + at);
}

TEST_P(RouterForwarding, BothSubscribersGetEveryChangeWholeOnce)
{
    const sForwardCase& forward = GetParam();
    constexpr int kPosters = 2;
    constexpr int kPerPoster = 700; // many bunches of recycled messages
    cRecordingObject& second = Make("Second");
    std::atomic<int> secondDelivered{0};
    second.mOnMessage = [&secondDelivered](cVNNetMessage&) {
        secondDelivered.fetch_add(1);
        return true;
    };
    mFader.AddObjectToInformList(0, second.GetHandle(), 5001, PARAMETER_BASE, 0, 0, false);
    mFader.mOnMessage = [this, &forward](cVNNetMessage& message) {
        if (message.GetMethod() != PARAMETER_BASE)
            return false;
        if (forward.mHandlerGrowsIt) {
            const UWORD length = message.GetLength();
            message.ExtendLength(1000); // past the pooled message's own storage
            message.SetLength(length);
        }
        mFader.InformOtherObjects(message);
        return true;
    };

    cDispatchThread dispatcher(*mRouter);
    std::vector<std::thread> posters;
    for (int poster = 1; poster <= kPosters; ++poster) {
        posters.emplace_back([this, poster, &forward] {
            cVNNetMessage change = Message(0, 0xFFFF, mFader.GetHandle(), PARAMETER_BASE);
            for (int number = 0; number < kPerPoster; ++number) {
                change.SetLength(forward.mLength);
                change.SetDataBufferUBYTE(UBYTE(poster), 0);
                change.SetDataBufferUWORD(UWORD(number), 1);
                for (int at = 3; at < forward.mLength; ++at)
                    change.SetDataBufferUBYTE(PayloadByte(poster, number, at), at);
                SyscallSendMessage(change);
            }
        });
    }
    for (std::thread& poster : posters)
        poster.join();
    const int total = kPosters * kPerPoster;
    ASSERT_TRUE(vntest::WaitUntil([&] { return mDelivered.load() == total && secondDelivered.load() == total; }))
        << mDelivered.load() << " and " << secondDelivered.load() << " of " << total;
    dispatcher.Stop();

    for (const auto& [who, method] : {std::pair<std::string, UWORD>{"Meter", 5000}, {"Second", 5001}}) {
        std::vector<int> next(kPosters + 1, 0);
        int seen = 0;
        for (const sSeen& arrived : mLog.Of(who)) {
            ASSERT_EQ(arrived.mPayload.size(), forward.mLength) << who;
            ASSERT_EQ(arrived.mMethod, method) << who;
            const int poster = arrived.mPayload[0];
            ASSERT_TRUE(poster >= 1 && poster <= kPosters) << who;
            const int number = (arrived.mPayload[1] << 8) | arrived.mPayload[2];
            ASSERT_EQ(number, next[size_t(poster)]) << who << " poster " << poster;
            next[size_t(poster)] = number + 1;
            for (int at = 3; at < forward.mLength; ++at)
                ASSERT_EQ(arrived.mPayload[size_t(at)], PayloadByte(poster, number, at))
                    << who << " poster " << poster << " post " << number << " byte " << at;
            ++seen;
        }
        EXPECT_EQ(seen, total) << who << ": each change once";
    }
}

INSTANTIATE_TEST_SUITE_P(Payloads, RouterForwarding,
                         ::testing::Values(sForwardCase{"InTheFirstLine", 8, false},
                                           sForwardCase{"FillingTheStorage", 256, false},
                                           sForwardCase{"LongerThanTheStorage", 700, false},
                                           sForwardCase{"CarriedByAMessageTheHandlerGrew", 40, true}),
                         [](const ::testing::TestParamInfo<sForwardCase>& info) { return info.param.mName; });

TEST_F(RouterThreads, APostUnderThePollLockWakesASleepingDispatcher)
{
    // Such a post may go straight to the dispatcher's batch, past the queue the sleeping
    // dispatcher's idle check reads: each must still wake it.
    cDispatchThread dispatcher(*mRouter);
    for (int i = 1; i <= 1000; ++i) {
        {
            cPollLockGuard lock;
            PostChanges(1, 1, i);
        }
        ASSERT_TRUE(vntest::WaitUntil([&] { return mDelivered.load() == i; })) << "message " << i;
    }
    dispatcher.Stop();
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 0u);
}

TEST_F(RouterThreads, ASleepingDispatcherWakesForEveryPost)
{
    // One message at a time, each waiting for its delivery: a wake lost between the end of a poll
    // and the sleep would leave a message queued and the wait would run out.
    cDispatchThread dispatcher(*mRouter);
    for (int i = 1; i <= 2000; ++i) {
        PostChanges(1, 1);
        ASSERT_TRUE(vntest::WaitUntil([&] { return mDelivered.load() == i; })) << "message " << i;
    }
    dispatcher.Stop();
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 0u);
}

TEST_F(RouterThreads, AThreadWaitingForThePollLockGetsItBetweenTwoDeliveries)
{
    // The GUI thread takes the poll lock while the Syscall thread works through a long queue. A
    // lock let go and taken straight back would go to the dispatcher again and again, and the
    // GUI would wait for the whole queue. Here the queue never runs dry until the waiter got in
    // (or a few seconds passed): if it got in only after the poll, no delivery followed its turn.
    std::atomic<bool> waiterIn{false};
    std::atomic<int> deliveries{0};
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    cRecordingObject& looper = Make("Looper");
    looper.mOnMessage = [&](cVNNetMessage& message) {
        deliveries.fetch_add(1);
        if (!waiterIn.load() && std::chrono::steady_clock::now() < giveUp)
            SyscallSendMessage(message);
        return true;
    };
    cVNNetMessage first = Message(0, 0xFFFF, looper.GetHandle(), 300);
    SyscallSendMessage(first);
    std::thread dispatcher([this] { mRouter->SyscallPoll(); }); // one poll, as long as the queue lasts
    EXPECT_TRUE(vntest::WaitUntil([&] { return deliveries.load() > 0; }));

    int deliveriesBeforeItsTurn = 0;
    {
        cPollLockGuard lock;
        deliveriesBeforeItsTurn = deliveries.load();
        waiterIn.store(true);
    }
    dispatcher.join();
    EXPECT_GT(deliveries.load(), deliveriesBeforeItsTurn) << "the waiter got the lock only after the poll";
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 0u);
}

// Waiting for the queue, as a stopping offline unit does: when the wait ends, every change
// posted before it has been forwarded by the fader and has arrived at the meter, however many
// were queued. The dispatching thread waited for by another, or the dispatcher delivering them
// itself; a thread holding the poll lock, or nobody dispatching, is told so rather than waiting
// for a delivery that cannot come.
TEST_F(RouterThreads, WaitingForTheQueueEndsOnceEveryForwardHasArrived)
{
    EXPECT_FALSE(mRouter->WaitUntilQueueDelivered(60000)) << "nothing dispatches yet";
    {
        cDispatchThread dispatcher(*mRouter);
        PostChanges(1, 1);
        ASSERT_TRUE(vntest::WaitUntil([this] { return mDelivered.load() == 1; }));
        constexpr int kChanges = 3000;
        std::thread poster([this] { PostChanges(2, kChanges); });
        poster.join();
        EXPECT_TRUE(mRouter->WaitUntilQueueDelivered(60000));
        EXPECT_EQ(mDelivered.load(), 1 + kChanges) << "every forward arrived before the wait ended";
        {
            cPollLockGuard lock;
            PostChanges(3, 1);
            EXPECT_FALSE(mRouter->WaitUntilQueueDelivered(60000)) << "the lock's holder would wait for ever";
        }
        EXPECT_TRUE(mRouter->WaitUntilQueueDelivered(60000));
        EXPECT_EQ(mDelivered.load(), 2 + kChanges);
    }
    // This thread dispatches from here on: it delivers them itself.
    mRouter->SyscallPoll();
    PostChanges(4, 500);
    EXPECT_TRUE(mRouter->WaitUntilQueueDelivered(0));
    EXPECT_EQ(mDelivered.load(), 502 + 3000);
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 0u);
}

TEST_F(RouterThreads, HandlersPostAndRegisterWhileOthersPost)
{
    // A handler that posts, registers and unregisters (both locks are recursive) while another
    // thread posts ticks through the queue.
    std::atomic<int> ticks{0};
    cRecordingObject& ticker = Make("Ticker", 0, true, false);
    ticker.mOnTick = [&] {
        cRecordingObject scratch(mLog, "Scratch", 0, true, false);
        cVNNetMessage change = Message(0, 0xFFFF, mFader.GetHandle(), PARAMETER_BASE, {0, 0, 0});
        SyscallSendMessage(change);
        ticks.fetch_add(1);
    };
    cDispatchThread dispatcher(*mRouter);
    std::thread poster([] {
        cVNNetMessage tick;
        tick.SetConnectionId(0);
        tick.SetDestination(0);
        tick.SetSource(0);
        tick.SetMethod(M_REG_TICK);
        for (int i = 0; i < 500; ++i)
            SyscallSendMessage(tick);
    });
    poster.join();
    ASSERT_TRUE(vntest::WaitUntil([&] { return ticks.load() == 500 && mDelivered.load() == 500; }));
    dispatcher.Stop();
}

// An object is reachable from the moment its base constructor registers it, before the derived
// constructor has run, and until it is unregistered: made or unregistered on any thread but the
// dispatcher without the dispatch lock, it may be dispatched to half made or half gone. The
// framework reports every such making and unregistering, and only those.
enum class eMadeBy
{
    kDispatcher,          // in a handler on the dispatching thread
    kOtherThreadBare,     // another thread, no lock
    kOtherThreadGuard,    // another thread under cPollLockGuard
    kOtherThreadFactory,  // another thread through MakeNetObject
    kBeforeAnyDispatch,   // nothing dispatches yet: no race possible
    kAfterPollingStopped, // the dispatcher has stopped
};

struct sMakingCase
{
    const char* mName;
    eMadeBy mBy;
    bool mReported;
};

void PrintTo(const sMakingCase& made, std::ostream* os)
{
    *os << made.mName;
}

class NetObjectMaking : public vntest::cRouterFixture, public ::testing::WithParamInterface<sMakingCase>
{
};

TEST_P(NetObjectMaking, IsReportedOnlyOffTheDispatcherWithoutTheLock)
{
    const sMakingCase& made = GetParam();
    vntest::cRecordingEventLogger logger;
    tNetObjectPtr<cRecordingObject> object;

    std::atomic<bool> knocked{false};
    std::function<void()> onKnock;
    cRecordingObject& door = Make("Door");
    door.mOnMessage = [&](cVNNetMessage&) {
        if (onKnock)
            onKnock();
        knocked.store(true);
        return true;
    };
    std::unique_ptr<cDispatchThread> dispatcher;
    const auto knock = [&] {
        knocked.store(false);
        cVNNetMessage message = Message(0, 0xFFFF, door.GetHandle(), 300);
        SyscallSendMessage(message);
        return vntest::WaitUntil([&] { return knocked.load(); });
    };
    if (made.mBy != eMadeBy::kBeforeAnyDispatch) {
        dispatcher = std::make_unique<cDispatchThread>(*mRouter);
        ASSERT_TRUE(knock());
    }
    if (made.mBy == eMadeBy::kAfterPollingStopped)
        mRouter->SetSyscallPollCanRun(false);

    // Does one step the way this case does it.
    const auto inTheCasesWay = [&](const std::function<void()>& step) {
        switch (made.mBy) {
        case eMadeBy::kDispatcher:
            onKnock = step;
            ASSERT_TRUE(knock());
            onKnock = nullptr;
            break;
        case eMadeBy::kOtherThreadGuard: {
            cPollLockGuard lock;
            step();
            break;
        }
        default: step(); break;
        }
    };

    const bool byFactory = made.mBy == eMadeBy::kOtherThreadFactory;
    inTheCasesWay([&] {
        if (byFactory)
            object = MakeNetObject<cRecordingObject>(mLog, "Late Comer");
        else
            object.reset(new cRecordingObject(mLog, "Late Comer"));
    });
    ASSERT_TRUE(object && object->IsRegistered());
    EXPECT_EQ(logger.Contains("Net object Late Comer made off the Syscall thread without the poll lock"),
              made.mReported);

    // The factory's pointer deletes under the lock; the others unregister by hand.
    inTheCasesWay([&] {
        if (byFactory)
            object.reset();
        else
            object->Unregister();
    });
    EXPECT_EQ(logger.Contains("Net object Late Comer unregistered off the Syscall thread without the poll lock"),
              made.mReported);
    {
        cPollLockGuard lock;
        object.reset();
    }
    if (dispatcher)
        dispatcher->Stop();
}

INSTANTIATE_TEST_SUITE_P(Threads, NetObjectMaking,
                         ::testing::Values(sMakingCase{"OnTheDispatcher", eMadeBy::kDispatcher, false},
                                           sMakingCase{"ElsewhereWithoutTheLock", eMadeBy::kOtherThreadBare, true},
                                           sMakingCase{"ElsewhereUnderTheGuard", eMadeBy::kOtherThreadGuard, false},
                                           sMakingCase{"ElsewhereByTheFactory", eMadeBy::kOtherThreadFactory, false},
                                           sMakingCase{"BeforeAnyDispatch", eMadeBy::kBeforeAnyDispatch, false},
                                           sMakingCase{"AfterPollingStopped", eMadeBy::kAfterPollingStopped, false}),
                         [](const ::testing::TestParamInfo<sMakingCase>& info) { return info.param.mName; });

} // namespace

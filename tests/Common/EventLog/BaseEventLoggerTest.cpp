/*
 * Runs an event logger on its own thread and checks what it announces through its signals. The
 * fixture connects a probe to those signals, then hands the logger to a controller that starts it.
 * Tests report or make requests from their own threads, wait until the probe has counted the
 * announcement, and compare data read under the probe's mutex. Resetting the controller ends the
 * logger, so the probe has to outlive it. The closing tests look at the published instance pointer
 * without a running logger and around start-up and shut-down.
 */
#include "Common/EventLog/BaseEventLogger.h"

#include "Common/EventLog/EventLoggerController.h"
#include "VNNet/Core/DebugTrace.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Start-up runs the file logger, which writes into the user's folders.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

using vntest::WaitUntil;

// One announced list, with the three numbers of its request kept beside it so that a test can
// check they come back unchanged.
struct sPriorList
{
    QList<sTraceEvent> events;
    UWORD connectionId;
    UWORD destinationHandle;
    UWORD destinationMethod;
};

// What the logger announced, recorded on the logger's thread under our own lock.
struct sProbe
{
    // Mutable so that the const readers below can lock it. It guards the recorded data; onAccepted
    // is read without it and therefore has to be set before the logger starts.
    mutable std::mutex mutex;
    std::vector<sTraceEvent> accepted;
    std::vector<sPriorList> priorLists;
    int cleared = 0;
    int copied = 0;
    std::vector<bool> archived;
    // Compared with the thread that called Attach; it stays false until the logger is destroyed.
    bool destroyedOnOtherThread = false;
    int destroyed = 0;
    // Runs on the logger's thread for each accepted record, after it was recorded.
    std::function<void(cBaseEventLogger&, const sTraceEvent&)> onAccepted;

    size_t Accepted() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return accepted.size();
    }
    // Returns a copy because the lock ends with the call: a reference would be read while the
    // logger's thread may still be appending and reallocating.
    std::vector<sTraceEvent> AcceptedCopy() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return accepted;
    }
    size_t PriorLists() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return priorLists.size();
    }
    int Cleared() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return cleared;
    }
    size_t Archived() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return archived.size();
    }
};

// Direct connections made before the thread starts: the handlers run on the logger's thread.
void Attach(cBaseEventLogger* logger, sProbe& probe)
{
    // A direct connection runs the handler inside the emit, on the emitting thread. The probe is
    // captured by reference, so it must live until the logger is gone.
    QObject::connect(
        logger, &cBaseEventLogger::EventOccurred, logger,
        [logger, &probe](const sTraceEvent& event) {
            {
                // The inner scope releases the mutex before onAccepted runs. std::mutex is not
                // recursive, so a hook that called one of the probe's readers would otherwise
                // deadlock.
                std::lock_guard<std::mutex> lock(probe.mutex);
                probe.accepted.push_back(event);
            }
            if (probe.onAccepted)
                probe.onAccepted(*logger, event);
        },
        Qt::DirectConnection);
    QObject::connect(
        logger, &cBaseEventLogger::SendPriorEventList, logger,
        [&probe](const QList<sTraceEvent>& events, UWORD connectionId, UWORD handle, UWORD method) {
            std::lock_guard<std::mutex> lock(probe.mutex);
            probe.priorLists.push_back({events, connectionId, handle, method});
        },
        Qt::DirectConnection);
    QObject::connect(
        logger, &cBaseEventLogger::EventLogsCleared, logger,
        [&probe] {
            std::lock_guard<std::mutex> lock(probe.mutex);
            ++probe.cleared;
        },
        Qt::DirectConnection);
    QObject::connect(
        logger, &cBaseEventLogger::EventLogsCopied, logger,
        [&probe] {
            std::lock_guard<std::mutex> lock(probe.mutex);
            ++probe.copied;
        },
        Qt::DirectConnection);
    QObject::connect(
        logger, &cBaseEventLogger::EventLogsArchived, logger,
        [&probe](bool success) {
            std::lock_guard<std::mutex> lock(probe.mutex);
            probe.archived.push_back(success);
        },
        Qt::DirectConnection);
    // Taken here, on the test's thread; inside the handler, currentThread() is whichever thread
    // runs the logger's destructor.
    QThread* creator = QThread::currentThread();
    // Without a context object the functor runs directly in the emitting thread. QObject's
    // destructor emits this signal when the derived parts are already gone, so the handler touches
    // only the probe.
    QObject::connect(logger, &QObject::destroyed, [&probe, creator] {
        std::lock_guard<std::mutex> lock(probe.mutex);
        ++probe.destroyed;
        probe.destroyedOnOtherThread = QThread::currentThread() != creator;
    });
}

class EventLoggerThread : public ::testing::Test
{
protected:
    // Attaches before the controller starts the thread, so no early signal is missed and the hook
    // is in place. The controller ends the logger's life, which is why mLogger is a plain pointer
    // that must not be used after mController is reset.
    void Start(cBaseEventLogger* logger = new cBaseEventLogger())
    {
        mLogger = logger;
        Attach(mLogger, mProbe);
        mController.reset(cEventLoggerController::InitEventLogger(mLogger));
    }
    // Resetting an already empty pointer does nothing, so a test may end the logger itself first.
    void TearDown() override { mController.reset(); }

    // Fetches the logger's recent records by request and answering signal. The count taken
    // beforehand keeps an earlier list from passing as the answer: with two lists recorded, it
    // waits for the third.
    QList<sTraceEvent> PriorList()
    {
        const size_t before = mProbe.PriorLists();
        mLogger->RequestPriorEventList(0, 0, 0);
        // EXPECT, since googletest's ASSERT macros return void and cannot be used here. After a
        // timeout the code goes on, hence the check for an empty vector below.
        EXPECT_TRUE(WaitUntil([&] { return mProbe.PriorLists() == before + 1; }));
        std::lock_guard<std::mutex> lock(mProbe.mutex);
        return mProbe.priorLists.empty() ? QList<sTraceEvent>() : mProbe.priorLists.back().events;
    }

    // Declared before mController and so destroyed after it, because the logger's handlers refer
    // to the probe.
    sProbe mProbe;
    cBaseEventLogger* mLogger = nullptr;
    std::unique_ptr<cEventLoggerController> mController;
};

// 1001 reports get the numbers 0 to 1000. With room for 1000, number 0 drops out, so kept[0] has
// Index 1 and kept[999] has Index 1000.
TEST_F(EventLoggerThread, NumbersRecordsInOrderAndKeepsTheLatest1000)
{
    Start();
    for (int i = 0; i < 1001; ++i)
        mLogger->EventLoggerReportEvent(QByteArray("r").append(QByteArray::number(i)).constData());
    ASSERT_TRUE(WaitUntil([&] { return mProbe.Accepted() == 1001; }));
    const std::vector<sTraceEvent> accepted = mProbe.AcceptedCopy();
    for (int i = 0; i < 1001; ++i) {
        EXPECT_EQ(accepted[size_t(i)].Index, i);
        EXPECT_EQ(std::string(accepted[size_t(i)].Text), "r" + std::to_string(i));
    }

    const QList<sTraceEvent> kept = PriorList();
    ASSERT_EQ(kept.size(), cBaseEventLogger::MAX_RECENT_ENTRY_AMOUNT);
    for (int i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i].Index, i + 1) << "oldest first, the first record dropped";
}

TEST_F(EventLoggerThread, ReportsFromManyThreadsAreAllNumberedOnceAndKeepTheirOrder)
{
    Start();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // The string dies at the end of each pass while acceptance happens later, so the
                // report has to copy the text before it returns.
                const std::string text = std::to_string(t) + " " + std::to_string(i);
                mLogger->EventLoggerReportNotification(text.c_str());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(WaitUntil([&] { return mProbe.Accepted() == kThreads * kPerThread; }));

    // next[t] is the report number expected next from thread t. The threads may interleave freely,
    // as in "2 0", "0 0", "2 1", but each one's own numbers must rise by one while Index counts
    // across them all.
    std::vector<int> next(kThreads, 0);
    int index = 0;
    for (const sTraceEvent& event : mProbe.AcceptedCopy()) {
        EXPECT_EQ(event.Index, index++);
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(event.Text, "%d %d", &t, &i), 2);
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[size_t(t)]++) << "a thread's reports are accepted in the order it made them";
    }
}

// Reports from inside the handler for "first", on the logger's own thread. The nested record must
// be queued and not accepted within the call that reports it.
TEST_F(EventLoggerThread, AReportFromTheLoggersOwnThreadWaitsForTheCurrentSlot)
{
    std::atomic<bool> firstHandlerDone{false};
    enum
    {
        kNotYet,
        kAfterFirst,
        kInsideFirst
    };
    std::atomic<int> nestedAccepted{kNotYet};
    // Set before Start, because the logger's thread reads the hook without a lock.
    mProbe.onAccepted = [&](cBaseEventLogger& logger, const sTraceEvent& event) {
        if (std::string(event.Text) == "first") {
            logger.EventLoggerReportHistory("nested");
            // Set only after the nested report has returned. Had that call accepted "nested" at
            // once, the branch below would have found the flag still false and stored
            // kInsideFirst.
            firstHandlerDone = true;
        } else if (std::string(event.Text) == "nested") {
            nestedAccepted = firstHandlerDone ? kAfterFirst : kInsideFirst;
        }
    };
    Start();
    mLogger->EventLoggerReportEvent("first");
    ASSERT_TRUE(WaitUntil([&] { return nestedAccepted != kNotYet; }));
    EXPECT_EQ(nestedAccepted, kAfterFirst);
    // The probe records an event before calling the hook, so once nestedAccepted has changed both
    // records are in the copy.
    const auto accepted = mProbe.AcceptedCopy();
    EXPECT_STREQ(accepted[1].Text, "nested");
    EXPECT_EQ(accepted[1].Index, 1);
}

struct sLevelCase
{
    const char* name;
    // A pointer to a member of the base interface, so each case calls its report function through
    // cEventLogger.
    void (cEventLogger::*report)(const char*);
    EventLogger::eEventLogLevel level;
    bool isError;
};

// googletest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const sLevelCase& c, std::ostream* os)
{
    *os << c.name;
}

const sLevelCase kLevelCases[] = {
    {"History", &cEventLogger::EventLoggerReportHistory, EventLogger::History, false},
    {"Notification", &cEventLogger::EventLoggerReportNotification, EventLogger::Notification, false},
    {"ErrorEvent", &cEventLogger::EventLoggerReportErrorEvent, EventLogger::ErrorEvent, true},
    {"Event", &cEventLogger::EventLoggerReportEvent, EventLogger::Event, false},
    {"ExplicitErrorEvent", &cEventLogger::EventLoggerReportExplicitErrorEvent, EventLogger::ExplicitErrorEvent, true},
};

// Uses WithParamInterface because TestWithParam would bring in a second ::testing::Test base
// beside the fixture's.
class EventLoggerLevels : public EventLoggerThread, public ::testing::WithParamInterface<sLevelCase>
{
};

TEST_P(EventLoggerLevels, ReportsAtTheirLevelAndOnlyErrorsCountAsErrors)
{
    const sLevelCase& c = GetParam();
    Start();
    cEventLogger* logger = cEventLogger::Instance();
    ASSERT_EQ(logger, static_cast<cEventLogger*>(mLogger));
    // Taken before the report, so the record cannot be earlier; equality is allowed because both
    // may fall in the same millisecond.
    const QDateTime before = QDateTime::currentDateTime();
    (logger->*c.report)("report");
    ASSERT_TRUE(WaitUntil([&] { return mProbe.Accepted() == 1; }));
    const sTraceEvent event = mProbe.AcceptedCopy()[0];
    EXPECT_EQ(event.Level, c.level);
    EXPECT_EQ(event.Value, -1);
    EXPECT_EQ(event.Index, 0);
    EXPECT_GE(event.DateTime, before);
    EXPECT_EQ(logger->HasErrorEventOccurred(), c.isError);

    // Clearing must reset the error flag as well as empty the list. It is announced by a signal,
    // so both are checked only after that has arrived.
    logger->PermanentlyRemoveAllLogs();
    ASSERT_TRUE(WaitUntil([&] { return mProbe.Cleared() == 1; }));
    EXPECT_FALSE(logger->HasErrorEventOccurred());
    EXPECT_TRUE(PriorList().isEmpty());
}

// The generator names each case after its level. googletest requires these names to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, EventLoggerLevels, ::testing::ValuesIn(kLevelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventLoggerThread, PriorEventListCarriesTheListAndTheNumbers)
{
    Start();
    for (const char* text : {"a", "b", "c"})
        mLogger->EventLoggerReportEvent(text);
    // Three different numbers, so that a swap of any two would show. No wait is needed first: the
    // request must be handled after the three reports made before it.
    mLogger->RequestPriorEventList(3, 7, 4097);
    ASSERT_TRUE(WaitUntil([&] { return mProbe.PriorLists() == 1; }));
    // Held to the end of the test because prior refers into the guarded vector; calling one of the
    // probe's readers from here on would deadlock.
    std::lock_guard<std::mutex> lock(mProbe.mutex);
    const sPriorList& prior = mProbe.priorLists[0];
    EXPECT_EQ(prior.connectionId, 3);
    EXPECT_EQ(prior.destinationHandle, 7);
    EXPECT_EQ(prior.destinationMethod, 4097);
    ASSERT_EQ(prior.events.size(), 3) << "reports made before the request are in it";
    EXPECT_STREQ(prior.events[2].Text, "c");
}

TEST_F(EventLoggerThread, BaseRequestsCopyNothingAndArchiveFails)
{
    Start();
    mLogger->CopyEventLogs();
    // The archive request doubles as a marker: requests are handled in the order made, so once its
    // failure is announced the copy request has been dealt with and a zero count means something.
    mLogger->ArchiveEventLogs("/nonexistent/archive.tar.gz");
    ASSERT_TRUE(WaitUntil([&] { return mProbe.Archived() == 1; }));
    std::lock_guard<std::mutex> lock(mProbe.mutex);
    EXPECT_EQ(mProbe.archived[0], false);
    EXPECT_EQ(mProbe.copied, 0);
}

TEST_F(EventLoggerThread, LongReportsAreCutTo511Bytes)
{
    Start();
    const std::string longText(600, 'L');
    mLogger->EventLoggerReportErrorEvent(longText.c_str());
    ASSERT_TRUE(WaitUntil([&] { return mProbe.Accepted() == 1; }));
    // Of 600 characters the first 511 must remain. Building the std::string also relies on a
    // terminating null right after them.
    EXPECT_EQ(std::string(mProbe.AcceptedCopy()[0].Text), longText.substr(0, 511));
}

TEST_F(EventLoggerThread, TracesReachTheLoggerAtTheirLevels)
{
    Start();
    vntest::cTraceCapture quiet;
    DEBUG_TRACE("plain is never logged");
    // Gives the line of the very next statement, so nothing may be put between the two.
    const int errorLine = __LINE__ + 1;
    DEBUG_ERR_TRACE("broken %d", 1);
    DEBUG_NOTIF_TRACE("note %d", 2);
    DEBUG_HISTORY_TRACE("history %d", 3);
    DEBUG_DIAGNOSTIC_TRACE("diagnostic %d", 4);
    quiet.Stop();
    // Five traces, four records: the plain one came first and would have shown up as accepted[0].
    ASSERT_TRUE(WaitUntil([&] { return mProbe.Accepted() == 4; }));
    const auto accepted = mProbe.AcceptedCopy();
    EXPECT_EQ(accepted[0].Level, EventLogger::ErrorEvent);
    EXPECT_TRUE(QString::fromUtf8(accepted[0].Text).startsWith(QStringLiteral("ERROR: broken 1\t(file:///")));
    EXPECT_TRUE(
        QString::fromUtf8(accepted[0].Text)
            .endsWith(QStringLiteral("BaseEventLoggerTest.cpp:") + QString::number(errorLine) + QStringLiteral(":)")));
    EXPECT_EQ(accepted[1].Level, EventLogger::Notification);
    EXPECT_STREQ(accepted[1].Text, "note 2");
    EXPECT_EQ(accepted[2].Level, EventLogger::History);
    EXPECT_STREQ(accepted[2].Text, "history 3");
    EXPECT_EQ(accepted[3].Level, EventLogger::Event);
    EXPECT_STREQ(accepted[3].Text, "diagnostic 4");
    EXPECT_TRUE(mLogger->HasErrorEventOccurred());
}

TEST_F(EventLoggerThread, DeletingTheControllerAcceptsWaitingReportsThenEndsTheLogger)
{
    Start();
    ASSERT_EQ(cBaseEventLogger::BaseEventLoggerInstance(), mLogger);
    for (int i = 0; i < 300; ++i)
        mLogger->EventLoggerReportEvent("late");
    // Makes no wait for the 300 reports: the reset itself must return only after they are accepted
    // and the logger is destroyed, so the checks follow directly.
    mController.reset();

    EXPECT_EQ(cEventLogger::InstanceOrNull(), nullptr) << "nothing may report into a deleted logger";
    std::lock_guard<std::mutex> lock(mProbe.mutex);
    EXPECT_EQ(mProbe.accepted.size(), 300u) << "reports made before shut-down are not lost";
    EXPECT_EQ(mProbe.destroyed, 1);
    EXPECT_TRUE(mProbe.destroyedOnOtherThread);
}

// A logger whose start-up does real work before it declares itself ready.
class cSlowStartLogger : public cBaseEventLogger
{
public:
    // Atomic because the logger's thread writes it and the test's thread reads it; -1 means
    // start-up has not got that far.
    std::atomic<int> mStartedWith{-1};

protected:
    void InitOnThread() override
    {
        InitBaseOnThread();
        for (int i = 0; i < 500; ++i) {
            sTraceEvent old("read back", EventLogger::History, -1);
            // Gives the old records the indexes -500 to -1, oldest first, so they lead up to the
            // first live report at 0.
            old.Index = i - 500;
            InsertEventToList(old);
        }
        mNextEventIndex = 0;
        mStartedWith = mRecentEvents.size();
        // Must stay last: it releases the waiting InitEventLogger, and the test reads mStartedWith
        // straight after that.
        SetInitComplete();
    }
};

TEST_F(EventLoggerThread, InitEventLoggerReturnsOnlyOnceTheLoggerIsReady)
{
    auto* logger = new cSlowStartLogger();
    Start(logger);
    // Read without waiting on purpose; a start that returned too early would show -1 here.
    EXPECT_EQ(logger->mStartedWith.load(), 500);
    logger->EventLoggerReportEvent("new");
    ASSERT_TRUE(WaitUntil([&] { return mProbe.Accepted() == 1; }));
    EXPECT_EQ(mProbe.AcceptedCopy()[0].Index, 0);
    const QList<sTraceEvent> kept = PriorList();
    // 500 old records and one new one, which stays below the limit of 1000, so the oldest is still
    // at the front.
    ASSERT_EQ(kept.size(), 501);
    EXPECT_EQ(kept.front().Index, -500);
    EXPECT_STREQ(kept.back().Text, "new");
}

TEST(EventLoggerInstance, BeforeTheLoggerExistsItWarnsAndGivesNull)
{
    // Holds only if earlier tests in the process have ended their loggers, which the fixture's
    // TearDown does.
    ASSERT_EQ(cEventLogger::InstanceOrNull(), nullptr);
    vntest::cTraceCapture capture;
    EXPECT_EQ(cBaseEventLogger::BaseEventLoggerInstance(), nullptr);
    capture.Stop();
    EXPECT_EQ(capture.DebugMessages(), QStringList({QStringLiteral("Event Logger has not been created yet!")}));
}

TEST(EventLoggerInstance, StartUpCreatesThePublishedLogger)
{
    // Without an argument InitEventLogger creates the logger itself, so the test reaches it only
    // through the published instance.
    std::unique_ptr<cEventLoggerController> controller(cEventLoggerController::InitEventLogger());
    cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance();
    ASSERT_NE(logger, nullptr);
    EXPECT_FALSE(logger->HasErrorEventOccurred());
    controller.reset();
    EXPECT_EQ(cEventLogger::InstanceOrNull(), nullptr);
}

} // namespace

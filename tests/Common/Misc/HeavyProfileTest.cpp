/*
 * Exercises the profiler at three levels: turning durations into text, the shared cHeavyProfile
 * instance, and a single cHeavyProfileEntry that measures sections. The duration cases come from a
 * table covering both the millisecond and the nanosecond converter. The instance test creates and
 * deletes the process-wide object, so it begins and ends with DeleteInstance(). The entry tests
 * need no sleeps, because End() takes the finishing time as an argument and can be given one in
 * the future.
 */
#include "Common/Misc/HeavyProfile.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace {

struct sDurationCase
{
    long long value;
    // Selects the converter to call as well as the unit printed by PrintTo().
    bool nanoseconds;
    const char* text;
};

void PrintTo(const sDurationCase& c, std::ostream* os)
{
    *os << c.value << (c.nanoseconds ? "ns" : "ms");
}

// Zero parts are left out except for the smallest unit, which is always shown: 1000 ms gives "1sec
// 0ms". The sum 86400000 + 3600000 + 60000 + 1000 + 1 is 90061001, one of each unit from days
// down. Milliseconds go up to weeks.
const sDurationCase kDurations[] = {
    {0, false, "0ms"},
    {999, false, "999ms"},
    {1000, false, "1sec 0ms"},
    {604800000, false, "1weeks 0ms"},
    {90061001, false, "1days 1hours 1min 1sec 1ms"},
    {2 * 604800000LL + 3 * 3600000LL + 7, false, "2weeks 3hours 7ms"},
    {0, true, "0ns"},
    {1500, true, "1us 500ns"},
    {61001001001LL, true, "1min 1sec 1ms 1us 1ns"},
    {3000000000LL, true, "3sec 0ns"},
    {125 * 60000000000LL, true, "125min 0ns"}, // minutes are the largest unit
};

class HeavyProfileDurations : public ::testing::TestWithParam<sDurationCase>
{
};

TEST_P(HeavyProfileDurations, ConvertToText)
{
    const sDurationCase& c = GetParam();
    // The cast loses nothing even where long has 32 bits, as the largest millisecond case is
    // 1220400007.
    const QString text = c.nanoseconds ? cHeavyProfile::ConvertNanoSecondTimeToString(c.value)
                                       : cHeavyProfile::ConvertLongTimeToString(static_cast<long>(c.value));
    EXPECT_EQ(text, QString::fromLatin1(c.text));
}

INSTANTIATE_TEST_SUITE_P(Table, HeavyProfileDurations, ::testing::ValuesIn(kDurations));

TEST(HeavyProfile, OneInstanceForAllThreadsUntilDeleted)
{
    // Removes an instance left by earlier code, so that the threads below really compete to create
    // it.
    cHeavyProfile::DeleteInstance();
    std::vector<std::future<cHeavyProfile*>> seen;
    // The async policy forces separate threads. With the default policy the calls might be
    // deferred until get() and run one after another on this thread.
    for (int i = 0; i < 4; ++i)
        seen.push_back(std::async(std::launch::async, [] { return cHeavyProfile::Instance(); }));
    cHeavyProfile* first = cHeavyProfile::Instance();
    // get() also waits for each thread, so none is still inside Instance() when the object is
    // deleted further down.
    for (auto& s : seen)
        EXPECT_EQ(s.get(), first);

    first->SetMainThread();
    EXPECT_TRUE(first->IsMainThread());
    // A second mark does not move it to another thread.
    std::thread([first] {
        first->SetMainThread();
        EXPECT_FALSE(first->IsMainThread());
    }).join();
    EXPECT_TRUE(first->IsMainThread());

    // The pointer in first is dead from here on; only second may be used.
    cHeavyProfile::DeleteInstance();
    cHeavyProfile::DeleteInstance(); // none left: nothing happens
    cHeavyProfile* second = cHeavyProfile::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->IsMainThread()); // a new instance has no main thread yet
    EXPECT_FALSE(second->Start(QStringLiteral("section")));
    EXPECT_EQ(second->RecordConstructor(QStringLiteral("cThing")), QStringLiteral("cThing"));
    cHeavyProfile::DeleteInstance();
}

TEST(HeavyProfileEntry, EndWithoutStartReportsAndChangesNothing)
{
    cHeavyProfile::cHeavyProfileEntry entry;
    // Both recorders must exist before End() is called, as the error is expected in the trace
    // output and in the event log.
    vntest::cRecordingEventLogger logger;
    vntest::cTraceCapture capture;
    entry.End(static_cast<long>(QDateTime::currentMSecsSinceEpoch()));
    const QString out = capture.Stop();

    EXPECT_TRUE(out.startsWith(QStringLiteral("ERROR: End called before start\t")));
    EXPECT_TRUE(logger.Contains(QStringLiteral("End called before start")));
    EXPECT_EQ(entry.Starts(), 0u);
    EXPECT_EQ(entry.TotalMs(), 0);
    EXPECT_EQ(entry.LastMs(), 0);
    EXPECT_EQ(entry.LongestMs(), 0);
    // INT64_MAX stands for "no section closed yet" and must not be read as a duration.
    EXPECT_EQ(entry.ShortestMs(), INT64_MAX);
}

TEST(HeavyProfileEntry, TwoThreadsInsideAtOnceEachMeasureTheirOwnSection)
{
    cHeavyProfile::cHeavyProfileEntry entry;
    // The start time is read inside Start(); bracket it to bound each measured section.
    const std::int64_t mainBefore = QDateTime::currentMSecsSinceEpoch();
    EXPECT_TRUE(entry.Start());
    const std::int64_t mainAfter = QDateTime::currentMSecsSinceEpoch();

    QThread* otherThread = nullptr;
    std::int64_t otherBefore = 0;
    std::int64_t otherAfter = 0;
    // Set to the opposite of the expected answer, so the later check proves that Start() returned
    // false.
    bool otherStart = true;
    std::thread other([&] {
        otherThread = QThread::currentThread();
        otherBefore = QDateTime::currentMSecsSinceEpoch();
        otherStart = entry.Start();
        otherAfter = QDateTime::currentMSecsSinceEpoch();
        // Ending 5000 ms ahead gives a known length without waiting. If the clock reads 100 before
        // and 103 after a start taken at 101, the end is 5103 and the section 5002, within 5000 to
        // 5003.
        entry.End(static_cast<long>(otherAfter + 5000));
    });
    // The lambda writes to this function's locals by reference, so they may be read only after the
    // join.
    other.join();

    // Start() answers false because the main thread's section was still open; that is what counts
    // as an uneven start.
    EXPECT_FALSE(otherStart);
    EXPECT_EQ(entry.UnevenStarts(), 1u);
    EXPECT_EQ(entry.Starts(), 2u);
    EXPECT_EQ(entry.StartsOfThread(QThread::currentThread()), 1u);
    EXPECT_EQ(entry.StartsOfThread(otherThread), 1u);
    EXPECT_EQ(entry.OpenStarts(), 1); // the other thread's end closed only its own section
    EXPECT_GE(entry.LastMs(), 5000);
    EXPECT_LE(entry.LastMs(), 5000 + (otherAfter - otherBefore));

    entry.End(static_cast<long>(mainAfter + 1000));
    EXPECT_EQ(entry.OpenStarts(), 0);
    EXPECT_GE(entry.LastMs(), 1000);
    EXPECT_LE(entry.LastMs(), 1000 + (mainAfter - mainBefore));
    // The main section, about 1000 ms, closed last and is the shorter one. With just two sections
    // closed, the total must equal shortest plus longest.
    EXPECT_EQ(entry.ShortestMs(), entry.LastMs());
    EXPECT_GE(entry.LongestMs(), 5000);
    EXPECT_EQ(entry.TotalMs(), entry.ShortestMs() + entry.LongestMs());

    // Both closed: the next start is even again.
    EXPECT_TRUE(entry.Start());
    // The count is cumulative: an even start neither raises nor resets it.
    EXPECT_EQ(entry.UnevenStarts(), 1u);
}

} // namespace

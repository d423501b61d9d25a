// The folding of repeated reports: the first few of a kind from a peer within a window are
// written, the rest counted into one line once the window has passed (or the folder goes), peers
// and kinds apart; the pairs followed are bounded; a count due asks the process's sweep for a
// call in time. The connection table's and the configuration service's tests show it from the
// network.
#include "VNNet/Core/RepeatedReports.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

#include <atomic>
#include <vector>

namespace {

using vntest::cRecordingEventLogger;
using vntest::WaitUntil;

/// The texts of the count lines recorded, in order.
std::vector<QString> CountLines(const cRecordingEventLogger& log)
{
    std::vector<QString> lines;
    for (const cRecordingEventLogger::sReport& report : log.Reports())
        if (report.text.contains(QLatin1String("not written one by one")))
            lines.push_back(report.text);
    return lines;
}

cRepeatedReports::sSettings Settings(int perWindow, int windowMs, size_t followed = 256)
{
    cRepeatedReports::sSettings settings;
    settings.mWrittenPerWindow = perWindow;
    settings.mWindowMs = windowMs;
    settings.mMaxFollowed = followed;
    settings.mLevel = cRepeatedReports::eLevel::Event;
    return settings;
}

TEST(RepeatedReports, TheFirstFewOfAKindFromAPeerAreWrittenAndTheRestCountedOnce)
{
    cRecordingEventLogger log;
    cRepeatedReports reports(Settings(3, 60000));
    int written = 0;
    for (int i = 0; i < 1000; ++i)
        written += reports.Admit("Refused", "10.0.0.1") ? 1 : 0;
    EXPECT_EQ(written, 3);
    // Another peer, another kind: each of its own.
    EXPECT_TRUE(reports.Admit("Refused", "10.0.0.2"));
    EXPECT_TRUE(reports.Admit("Dropped", "10.0.0.1"));
    EXPECT_GT(reports.Flush(), 0) << "a count waits for its window";
    EXPECT_TRUE(CountLines(log).empty());
    reports.FlushAll();
    const std::vector<QString> lines = CountLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Refused: 997 more from 10\\.0\\.0\\.1 since \\d\\d:\\d\\d:\\d\\d, not "
                                          "written one by one$"))
            .match(lines[0])
            .hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(reports.Flush(), -1) << "nothing waits once written";
}

TEST(RepeatedReports, AWindowThatHasPassedWritesItsCountAndTheNextReportIsWrittenAgain)
{
    cRecordingEventLogger log;
    cRepeatedReports reports(Settings(1, 50));
    EXPECT_TRUE(reports.Admit("Refused", "peer"));
    EXPECT_FALSE(reports.Admit("Refused", "peer"));
    EXPECT_FALSE(reports.Admit("Refused", "peer"));
    // Written by a flush once the window has passed, without another report.
    ASSERT_TRUE(WaitUntil([&] { return reports.Flush() == -1 && CountLines(log).size() == 1; }));
    EXPECT_TRUE(CountLines(log)[0].startsWith(QLatin1String("Refused: 2 more from peer since ")));
    EXPECT_TRUE(reports.Admit("Refused", "peer")) << "a new window";
}

TEST(RepeatedReports, ThePairsFollowedAreBoundedAndTheOneFollowedLongestIsWrittenOut)
{
    cRecordingEventLogger log;
    cRepeatedReports reports(Settings(1, 60000, 4));
    EXPECT_TRUE(reports.Admit("Refused", "first"));
    EXPECT_FALSE(reports.Admit("Refused", "first"));
    for (int peer = 0; peer < 3; ++peer)
        EXPECT_TRUE(reports.Admit("Refused", "peer " + std::to_string(peer)));
    EXPECT_TRUE(CountLines(log).empty());
    // A fifth pair: the first goes, with its count.
    EXPECT_TRUE(reports.Admit("Refused", "fifth"));
    ASSERT_EQ(CountLines(log).size(), 1u);
    EXPECT_TRUE(CountLines(log)[0].startsWith(QLatin1String("Refused: 1 more from first since ")));
    EXPECT_TRUE(reports.Admit("Refused", "first")) << "forgotten, so written again";
}

std::atomic<int> gAskedDelay{-2};
void RecordSweepRequest(int delayMs)
{
    gAskedDelay.store(delayMs);
}

TEST(RepeatedReports, ACountDueAsksTheSweepForACallWhenItsWindowEnds)
{
    cRecordingEventLogger log;
    cRepeatedReports::SetSweepScheduler(&RecordSweepRequest);
    {
        cRepeatedReports reports(Settings(1, 5000));
        EXPECT_TRUE(reports.Admit("Refused", "peer"));
        EXPECT_EQ(gAskedDelay.load(), -2) << "nothing counted, nothing to sweep";
        EXPECT_FALSE(reports.Admit("Refused", "peer"));
        EXPECT_GT(gAskedDelay.load(), 4000);
        EXPECT_LE(gAskedDelay.load(), 5001);
        gAskedDelay.store(-2);
        EXPECT_FALSE(reports.Admit("Refused", "peer"));
        EXPECT_EQ(gAskedDelay.load(), -2) << "asked once for a count";
        EXPECT_GT(cRepeatedReports::SweepAll(), 0) << "the sweep sees the count waiting";
        EXPECT_TRUE(CountLines(log).empty());
    }
    cRepeatedReports::SetSweepScheduler(nullptr);
    EXPECT_EQ(CountLines(log).size(), 1u) << "written as the folder went";
    EXPECT_EQ(cRepeatedReports::SweepAll(), -1);
}

} // namespace

/*
 * Checks what the trace functions print and what they pass to the event logger. A trace call
 * formats its message, prints a line with the file position unless it is a diagnostic, and, unless
 * it is a plain trace, reports to the process's logger at a level of its own. Most tests put a
 * cRecordingEventLogger in that place and collect the output with a cTraceCapture, whose Stop
 * returns the text. The later tests cover the watch that turns error traces into test failures,
 * and a logger still called after it has gone.
 */
#include "VNNet/Core/DebugTrace.h"

#include "VNNet/Core/EventLogger.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vntest::cRecordingEventLogger;
using vntest::cTraceCapture;

struct sTraceCase
{
    const char* name;
    // The third argument, given as "void f()" in the test, appears in neither the printed line nor
    // the log.
    void (*trace)(const char*, int, const char*, const char*, ...);
    const char* printed; // the line on standard output, or null when none is printed
    int level;           // event-log level, or -1 when the report is not logged
    // Error traces log the full line, with prefix and position but no newline; the other logged
    // kinds pass on the bare message, here "x 42".
    bool logsWholeLine;
};

void PrintTo(const sTraceCase& c, std::ostream* os)
{
    *os << c.name;
}

const sTraceCase kCases[] = {
    {"plain", DebugTrace, "x 42\t(file:///src/F.cpp:233:)\n", -1, false},
    {"error", DebugErrTrace, "ERROR: x 42\t(file:///src/F.cpp:233:)\n", 2, true},
    {"notification", DebugNotifTrace, "Notification: x 42\t(file:///src/F.cpp:233:)\n", 1, false},
    {"history", DebugHistoryTrace, "Notification: x 42\t(file:///src/F.cpp:233:)\n", 0, false},
    {"diagnostic", DebugDiagnosticTrace, nullptr, 3, false},
};

class DebugTraceKinds : public ::testing::TestWithParam<sTraceCase>
{
};

TEST_P(DebugTraceKinds, PrintAndLogAtTheirLevel)
{
    const sTraceCase& c = GetParam();
    cRecordingEventLogger logger;
    cTraceCapture capture;
    c.trace("src/F.cpp", 233, "void f()", "x %d", 42);
    const QString out = capture.Stop();

    EXPECT_EQ(out, QString::fromLatin1(c.printed ? c.printed : ""));
    const auto reports = logger.Reports();
    if (c.level < 0) {
        EXPECT_TRUE(reports.empty());
        return;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, c.level);
    EXPECT_EQ(reports[0].text,
              c.logsWholeLine ? QStringLiteral("ERROR: x 42\t(file:///src/F.cpp:233:)") : QStringLiteral("x 42"));
}

INSTANTIATE_TEST_SUITE_P(Table, DebugTraceKinds, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DebugTrace, LongMessagesAreCutTo511Characters)
{
    // The limit of 511 holds for the formatted message alone: prefix and position are added around
    // it, so the printed line is longer than that.
    const std::string longText(600, 'm');
    cRecordingEventLogger logger;
    cTraceCapture capture;
    DebugNotifTrace("F.cpp", 1, "f", "%s", longText.c_str());
    const QString out = capture.Stop();
    const QString expectedMessage(511, QLatin1Char('m'));
    EXPECT_EQ(out, QStringLiteral("Notification: ") + expectedMessage + QStringLiteral("\t(file:///F.cpp:1:)\n"));
    ASSERT_EQ(logger.Reports().size(), 1u);
    EXPECT_EQ(logger.Reports()[0].text, expectedMessage);
}

TEST(DebugTrace, WithoutLoggerWarnsAndEchoesTheLoggedText)
{
    // A logger left from an earlier test would take the reports and no warning would come, so its
    // absence is checked first.
    ASSERT_EQ(cEventLogger::InstanceOrNull(), nullptr);
    cTraceCapture capture;
    DebugErrTrace("F.cpp", 7, "f", "lost");
    DebugDiagnosticTrace("F.cpp", 8, "f", "quiet");
    DebugTrace("F.cpp", 9, "f", "plain");
    const QString out = capture.Stop();

    // The error is printed as its line and then again as the text meant for the log. That echo
    // ends without a newline, so the diagnostic's "quiet" and the plain trace follow on the same
    // line. Only the two logged kinds warn; the plain trace needs no logger.
    EXPECT_EQ(out, QStringLiteral("ERROR: lost\t(file:///F.cpp:7:)\n"
                                  "ERROR: lost\t(file:///F.cpp:7:)"
                                  "quiet"
                                  "plain\t(file:///F.cpp:9:)\n"));
    EXPECT_EQ(capture.DebugMessages(), QStringList({QStringLiteral("Event Logger has not been created yet!"),
                                                    QStringLiteral("Event Logger has not been created yet!")}));
}

TEST(DebugTrace, LinesFromManyThreadsStayWhole)
{
    cRecordingEventLogger logger;
    cTraceCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                DebugNotifTrace("T.cpp", t, "f", "thread %d line %d", t, i);
        });
    // All threads must be done before Stop, or some of the 4 times 50 lines could be missed.
    for (std::thread& thread : threads)
        thread.join();
    const QStringList lines = capture.Stop().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 200);
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QLatin1String("Notification: thread ")) && line.endsWith(QLatin1String(":)")))
            << line.toStdString();
    EXPECT_EQ(logger.Reports().size(), 200u);
}

// The test watch: an error report fails the running test unless an expectation takes it, and an
// expectation of a named report fails if that report never comes.
struct sWatchCase
{
    const char* name;
    const char* pattern;               // the live expectation: null none, "" the plain form, else a pattern
    bool reportFromThread;             // the report comes from another thread
    std::vector<std::string> failures; // what the watch reports, in order
};

void PrintTo(const sWatchCase& c, std::ostream* os)
{
    *os << c.name;
}

// The last case yields two failures: the trace itself matches no expectation, and the expectation
// then ends without its own report.
const sWatchCase kWatchCases[] = {
    {"unexpected", nullptr, false, {"Unexpected error trace: ERROR: disk 7 failed\t(file:///W.cpp:3:)"}},
    {"unexpected from another thread", nullptr, true, {"Unexpected error trace: ERROR: disk 7 failed"}},
    {"expected by pattern", "disk [0-9] failed", false, {}},
    {"expected by pattern from another thread", "disk [0-9] failed", true, {}},
    {"expected as any", "", false, {}},
    {"another report expected",
     "disk 8 failed",
     false,
     {"Unexpected error trace: ERROR: disk 7 failed", "No error trace matched disk 8 failed"}},
};

class ErrorTraceWatch : public ::testing::TestWithParam<sWatchCase>
{
};

TEST_P(ErrorTraceWatch, FailsOnlyOnReportsNobodyExpects)
{
    const sWatchCase& c = GetParam();
    vntest::FailOnUnexpectedErrorTraces();
    ::testing::TestPartResultArray failures;
    int seen = -1;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
        std::unique_ptr<vntest::cExpectErrorTraces> expectation;
        if (c.pattern && *c.pattern)
            expectation = std::make_unique<vntest::cExpectErrorTraces>(c.pattern);
        else if (c.pattern)
            expectation = std::make_unique<vntest::cExpectErrorTraces>();
        const auto report = [] { DebugErrTrace("W.cpp", 3, "f", "disk %d failed", 7); };
        if (c.reportFromThread)
            std::thread(report).join();
        else
            report();
        // Plain traces and notifications are never the watch's business.
        DebugTrace("W.cpp", 4, "f", "plain");
        DebugNotifTrace("W.cpp", 5, "f", "notice");
        if (expectation)
            seen = expectation->Seen();
        // Ending the expectation is what raises its failure for a report that never came, so this
        // has to happen after Seen is read and while the reporter still intercepts. The reporter
        // covers all threads because the trace may come from another one.
        expectation.reset();
    }
    // Checked outside the block, since inside it a failing check would itself be intercepted and
    // would not fail the test.
    ASSERT_EQ(failures.size(), int(c.failures.size()));
    for (int i = 0; i < failures.size(); ++i)
        EXPECT_THAT(failures.GetTestPartResult(i).message(), ::testing::HasSubstr(c.failures[size_t(i)]));
    if (c.failures.empty()) {
        EXPECT_EQ(seen, 1);
    }
}

// No name generator here: these names contain spaces, and GoogleTest takes only letters, digits
// and underscores in a parameter name.
INSTANTIATE_TEST_SUITE_P(Cases, ErrorTraceWatch, ::testing::ValuesIn(kWatchCases));

TEST(ErrorTraceWatch, ExpectationOfAReportThatNeverComesFails)
{
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
        vntest::cExpectErrorTraces expectation("disk [0-9] failed");
        // The second argument, 0, lets this expectation end without any report, so only the first
        // one fails and the count below is 1.
        vntest::cExpectErrorTraces mayCome("disk [0-9] slow", 0);
        EXPECT_EQ(expectation.Seen(), 0);
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_THAT(failures.GetTestPartResult(0).message(),
                ::testing::HasSubstr("No error trace matched disk [0-9] failed"));
}

// A thread may read the process's logger just before a test's recording logger goes and call it
// just after (the Syscall thread did, handling a subscription as a test ended, and crashed on the
// logger's freed memory): what was published stays callable and passes nothing on.
TEST(RecordingEventLogger, ALoggerReadBeforeItWentTakesLaterReportsIntoNothing)
{
    cEventLogger* kept = nullptr;
    {
        cRecordingEventLogger log;
        kept = cEventLogger::Instance();
        ASSERT_NE(kept, nullptr);
        kept->EventLoggerReportNotification("while it lives");
        ASSERT_EQ(log.Reports().size(), 1u);
    }
    EXPECT_EQ(cEventLogger::InstanceOrNull(), nullptr) << "the logger before it is back";
    // An error reported through the old pointer must leave nothing behind: HasErrorEventOccurred
    // stays false even after it.
    kept->EventLoggerReportErrorEvent("after it went");
    EXPECT_FALSE(kept->HasErrorEventOccurred());
}

} // namespace

#include "Common/Qt/UnixSignalManager.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

namespace {

const int kHandledSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1};

/// Installs the program's handlers for one test and puts back the ones it found.
class UnixSignals : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (size_t i = 0; i < std::size(kHandledSignals); ++i)
            ASSERT_EQ(::sigaction(kHandledSignals[i], nullptr, &mSaved[i]), 0);
        ASSERT_EQ(cUnixSignalManager::SetUpUnixHandler(), 0);
        QObject::connect(&mManager, &cUnixSignalManager::UnixSignalReceived,
                         [this](int signalNumber) { mReceived.push_back(signalNumber); });
    }

    void TearDown() override
    {
        for (size_t i = 0; i < std::size(kHandledSignals); ++i)
            ::sigaction(kHandledSignals[i], &mSaved[i], nullptr);
    }

    /// Runs the application's event loop until something quits it; a deadline ends a loop that
    /// nothing quits, with a code of its own.
    static int RunEventLoop()
    {
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(kDeadlineCode); });
        deadline.start(10000);
        return QCoreApplication::exec();
    }

    static constexpr int kDeadlineCode = 99;
    struct sigaction mSaved[std::size(kHandledSignals)];
    cUnixSignalManager mManager;
    std::vector<int> mReceived;
};

class TerminationSignals : public UnixSignals, public ::testing::WithParamInterface<int>
{
};

TEST_P(TerminationSignals, QuitTheEventLoopOnceEachTime)
{
    const int signalNumber = GetParam();
    ASSERT_EQ(::raise(signalNumber), 0); // the process lives on: the handler caught it
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_EQ(mReceived, std::vector<int>{signalNumber});

    // A second signal afterwards is handled the same way.
    ASSERT_EQ(::raise(signalNumber), 0);
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_EQ(mReceived, (std::vector<int>{signalNumber, signalNumber}));
}

INSTANTIATE_TEST_SUITE_P(Table, TerminationSignals, ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM),
                         [](const auto& info) {
                             return std::string(strsignal(info.param)).substr(0, 4) + std::to_string(info.param);
                         });

TEST_F(UnixSignals, UserSignalOneIsCaughtAndDropped)
{
    // Raised first: had it been passed on, it would be the first number read.
    ASSERT_EQ(::raise(SIGUSR1), 0);
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_EQ(mReceived, std::vector<int>{SIGTERM});
}

} // namespace

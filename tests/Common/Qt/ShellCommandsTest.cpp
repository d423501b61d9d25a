/*
 * Checks that the two shell entry points refuse to run anything and report it the same way, and
 * that the child-process calls give fixed answers. Both entry points sit behind one call signature
 * in a table, so a single parameterized body covers them.
 */
#include "Common/Qt/ShellCommands.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString kUnsupported = QStringLiteral("RunShellCommand only supported on Linux");

struct sShellCase
{
    const char* name;
    // Captureless lambdas convert to this plain function pointer. The arguments are exit code,
    // output and error text, in that order, and a null means the result is not wanted.
    bool (*call)(int*, QString*, QString*);
};

const sShellCase kShellCases[] = {
    {"RunShellCommand",
     [](int* e, QString* o, QString* t) { return RunShellCommand(QStringLiteral("sync"), e, o, t, true, 0); }},
    {"GetShellCommandOutput", [](int* e, QString* o, QString* t) { return GetShellCommandOutput(e, o, t, 0); }},
};

class ShellCommands : public ::testing::TestWithParam<sShellCase>
{
};

TEST_P(ShellCommands, ReportUnsupportedThroughEveryGivenPointerOnly)
{
    int exitCode = 0;
    // Starts non-empty so that the isEmpty check below proves the call cleared it.
    QString output = QStringLiteral("stale");
    QString errorText;
    EXPECT_FALSE(GetParam().call(&exitCode, &output, &errorText));
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(output.isEmpty());
    EXPECT_EQ(errorText, kUnsupported);

    // Only the error text asked for: the other results are left alone.
    int untouched = 7;
    QString text;
    EXPECT_FALSE(GetParam().call(nullptr, nullptr, &text));
    EXPECT_EQ(text, kUnsupported);
    // With the exit code alone wanted, 7 must become 1.
    EXPECT_FALSE(GetParam().call(&untouched, nullptr, nullptr));
    EXPECT_EQ(untouched, 1);
    EXPECT_FALSE(GetParam().call(nullptr, nullptr, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Table, ShellCommands, ::testing::ValuesIn(kShellCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShellCommandsChild, NothingRunsOrFinishes)
{
    EXPECT_TRUE(StartRunShellCommandChildProcess());
    EXPECT_FALSE(CheckShellCommand(0, true));
    EXPECT_FALSE(CheckShellCommand(1000, false));
}

} // namespace

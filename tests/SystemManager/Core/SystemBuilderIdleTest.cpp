// A step of the GUI thread that waits for the system builder goes on once the links just queued
// carry what it sends. The firmware updater sends its password over such a link the moment the
// builder is done: told before the link's own message had reached the updater, it sent the
// password to nobody, and the unit refused a right password ("Authentication Error").
#include "SystemManager/Core/SystemBuilderIdle.h"

#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/support/FrameworkSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include <gtest/gtest.h>

namespace SystemBuilderIdleTest {
namespace {

using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;

// One message delivered at a time and the GUI thread's events run between two, as when the
// Syscall thread lets a waiting thread have the poll lock between deliveries.
TEST(SystemBuilderIdle, AStepWaitingForTheBuilderSendsOverTheLinksJustMade)
{
    cFrameworkScope scope(true);
    cRecordingNetObject updater("Idle Test Updater", 1);
    cRecordingNetObject uploader("Idle Test Uploader", 1);
    QObject context;
    int stepsRun = 0;
    ASSERT_TRUE(QueueParameterLink("Idle Test Updater", 0x1000, "Idle Test Uploader", 0x1000, false, false, false));
    nSystemBuilderIdle::WhenIdle(&context, [&] {
        ++stepsRun;
        updater.ChangeParameter(0x1000, 0x1234);
    });
    EXPECT_EQ(stepsRun, 0) << "the builder has the link to make";
    do
        QCoreApplication::processEvents();
    while (stepsRun == 0 && gRegistryRouter->SyscallPollOne());
    QCoreApplication::processEvents();
    ASSERT_EQ(stepsRun, 1);
    cFrameworkScope::PollAll();
    EXPECT_EQ(uploader.CountReceived(0x1000), 1);

    // Settled now: the next step runs at once.
    nSystemBuilderIdle::WhenIdle(&context, [&] { ++stepsRun; });
    EXPECT_EQ(stepsRun, 2);
}

} // namespace
} // namespace SystemBuilderIdleTest

#include "QtGUIComponents/VNNetDrivers/UserControlDriverWrapper.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"

#include "Common/Misc/NonLinearLookup.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"
#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"
#include "tests/support/SyscallFramework.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <string>

// The widget drivers with the program's threads: their objects tick on the Syscall thread while
// the test thread, as the GUI thread, drags the control; then the widget goes while ticks run.

namespace WidgetDriversRunningTest {
namespace {

using vntest::cRunningFramework;
using vntest::cTestControl;
using vntest::cUnitParameterObject;
using vntest::tBytes;
using vntest::WaitUntil;
using vntest::Word;

const UWORD kTable[] = {0, 100, 200, 400};
const cNonLinearLookup kLookup(kTable, 3);

bool Received(const cUnitParameterObject& unit, UWORD method, const tBytes& payload)
{
    for (const tBytes& received : unit.Received(method))
        if (received == payload)
            return true;
    return false;
}

struct sRunningCase
{
    const char* what;
    cUserControl::eContinuousControllerType type;
    UWORD finalValue; // of the last position, 0.75
};

class WidgetDriversRunning : public ::testing::TestWithParam<sRunningCase>
{
protected:
    vntest::cRecordingEventLogger mLogger;
    cRunningFramework mFramework{true};
};

TEST_P(WidgetDriversRunning, DraggingWhileTheObjectTicksSendsTheLastValue)
{
    const sRunningCase& c = GetParam();
    const cVNCCFormat* format = cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::ONE_DECIMAL_PLACE);
    auto unit = MakeNetObject<cUnitParameterObject>("Unit Panel", 2);
    unit->Keep(PARAMETER_BASE, Word(0));
    auto* control = new cTestControl;
    if (c.type == cUserControl::NON_LINEAR)
        new cUserControlDriverWrapper(format, control, "SM Running Widget", &kLookup, nullptr);
    else
        new cUserControlDriverWrapper(format, control, "SM Running Widget", 0, 1000, false, nullptr, c.type);
    sParameterLinkingCommand command;
    command.SetSourcePath("SM Running Widget");
    command.SourceParam = PARAMETER_BASE;
    command.SetDestinationPath("Unit Panel");
    command.DestParam = PARAMETER_BASE;
    command.Sync = 1;
    gSystemBuilder->AddLinkCommandToList(command, false);
    ASSERT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy() && gSystemBuilder->GetQueued() == 0; }, 30000));

    // The GUI thread drags below the last position while the Syscall thread reads the position on every tick.
    control->SetDragging(true);
    for (int i = 0; i <= 3000; ++i) {
        control->SetCurrentPos(float(i % 500) / 1000.0f);
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    control->SetCurrentPos(0.75f);
    control->SetDragging(false);
    EXPECT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return Received(*unit, PARAMETER_BASE, Word(c.finalValue));
        },
        30000));

    // The widget goes while the object ticks: the wrapper takes its driver away under the lock.
    delete control;
    cPollLockGuard lock;
    unit.reset();
}

INSTANTIATE_TEST_SUITE_P(Types, WidgetDriversRunning,
                         ::testing::Values(sRunningCase{"Delta", cUserControl::DELTA, 750},
                                           sRunningCase{"Linear", cUserControl::LINEAR, 750},
                                           sRunningCase{"NonLinear", cUserControl::NON_LINEAR, 200},
                                           sRunningCase{"Delayed", cUserControl::DELAYED, 750}),
                         [](const ::testing::TestParamInfo<sRunningCase>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
} // namespace WidgetDriversRunningTest

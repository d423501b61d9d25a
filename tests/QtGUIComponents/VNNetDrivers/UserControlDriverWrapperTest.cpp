/*
 * Builds wrappers around a test control on the driver fixture and checks them through their
 * driver, audio object, range and link calls. One parameterized suite runs from construction to
 * deletion of the control for each controller type, including a type number that gets no driver.
 * Another announces the control's deletion while control and wrapper both still exist, then calls
 * the wrapper again. The last covers the table-driven type, which reports range and post calls as
 * errors but still carries a value link. The suites share the lookup table and the Wrap helper, so
 * expected ranges follow from those constants.
 */
#include "QtGUIComponents/VNNetDrivers/NonLinearContCntrDriver.h"
#include "QtGUIComponents/VNNetDrivers/UserControlCCDrivers.h"
#include "QtGUIComponents/VNNetDrivers/UserControlDriverWrapper.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"

#include "Common/Misc/NonLinearLookup.h"

#include "VNNet/Core/SystemBuilder.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"
#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// The wrapper a widget control is bound through: the driver of its type, made and deleted once
// with the widget, and what it answers once the driver is gone.

namespace UserControlDriverWrapperTest {
namespace {

using vntest::cDriverFixture;
using vntest::cFrameworkScope;
using vntest::cTestControl;
using vntest::cUnitParameterObject;
using vntest::Word;
using tWrapper = cUserControlDriverWrapper;

// The 3 passed with the table is its last index, not its entry count: positions run 0..3 and the
// range ends at kTable[3], which is 400.
const UWORD kTable[] = {0, 100, 200, 400};
const cNonLinearLookup kLookup(kTable, 3);

const cVNCCFormat* Gain()
{
    return cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::ONE_DECIMAL_PLACE);
}

/// The wrapper of a type over 100..900, or over the table for NON_LINEAR.
tWrapper* Wrap(cTestControl* control, int type)
{
    // The table constructor takes no type and no limits. Its range comes from the lookup, which is
    // why the NonLinear case expects 0..400 rather than 100..900.
    if (type == cUserControl::NON_LINEAR)
        return new tWrapper(Gain(), control, "SM Wrapped", &kLookup, nullptr);
    return new tWrapper(Gain(), control, "SM Wrapped", 100, 900, false, nullptr,
                        cUserControl::eContinuousControllerType(type));
}

struct sTypeCase
{
    const char* what;
    int type;
    // Left empty for a type that gets no driver; the test branches on that before it touches the
    // interpreter.
    std::function<bool(QObject*)> isExpectedDriver;
    UWORD lower;
    UWORD upper;
};

class WrapperTypes : public cDriverFixture, public ::testing::WithParamInterface<sTypeCase>
{
};

TEST_P(WrapperTypes, MakesTheDriverOfItsTypeAndDeletesItOnceWithTheWidget)
{
    const sTypeCase& c = GetParam();
    auto* control = new cTestControl;
    // QPointer turns null when the wrapper is destroyed, so the test can still ask about it after
    // deleting the control.
    QPointer<tWrapper> wrapper = Wrap(control, c.type);
    EXPECT_EQ(wrapper->parent(), control);
    EXPECT_EQ(int(control->ContinuousControllerType()), c.type);
    EXPECT_EQ(wrapper->GetControllerRangeLower(), c.lower);
    EXPECT_EQ(wrapper->GetControllerRangeUpper(), c.upper);
    cValueInterpreterQObject* interpreter = wrapper->GetValueInterpreter();
    // Without a driver there is no signal or name to check, so the case ends here, after making
    // sure the wrapper still goes with its parent control.
    if (!c.isExpectedDriver) {
        EXPECT_EQ(interpreter, nullptr);
        EXPECT_EQ(wrapper->GetAudioObject(), nullptr);
        delete control;
        EXPECT_TRUE(wrapper.isNull());
        return;
    }
    ASSERT_NE(interpreter, nullptr);
    EXPECT_TRUE(c.isExpectedDriver(interpreter));
    // The wrapper owns the driver, not the widget.
    EXPECT_EQ(interpreter->parent(), nullptr);
    ASSERT_NE(wrapper->GetAudioObject(), nullptr);
    EXPECT_STREQ(wrapper->GetAudioObject()->GetName(), "SM Wrapped");

    // The interpreter's notice comes out of the wrapper.
    QSignalSpy changed(wrapper.data(), &tWrapper::ValueChangedSignal);
    static_cast<cVNCCValueInterpreterQObject*>(interpreter)->EmitInterpretedValue(0x1234);
    // Gives a queued delivery the chance to run before the signals are counted; exactly one is
    // expected.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);

    // Counting, rather than setting a flag, shows that the driver is destroyed during the delete
    // below and not left behind. The lambda holds a reference to this local, so the driver must go
    // before the test body ends.
    int destroyed = 0;
    QObject::connect(interpreter, &QObject::destroyed, [&] { ++destroyed; });
    delete control;
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(wrapper.isNull());
    // The name is free again: its object went with the driver.
    cTestControl again;
    // Declared after its control on purpose: locals are destroyed in reverse order, so the wrapper
    // leaves its parent first. The other way round, the control would delete a child that lives on
    // the stack.
    tWrapper second(Gain(), &again, "SM Wrapped", 0, 10, false, nullptr, cUserControl::LINEAR);
    ASSERT_NE(second.GetAudioObject(), nullptr);
    EXPECT_STREQ(second.GetAudioObject()->GetName(), "SM Wrapped");
}

// The check is a dynamic_cast, so a class derived from tDriver passes as well as tDriver itself.
template <typename tDriver>
std::function<bool(QObject*)> Is()
{
    return [](QObject* object) { return dynamic_cast<tDriver*>(object) != nullptr; };
}

INSTANTIATE_TEST_SUITE_P(
    Types, WrapperTypes,
    ::testing::Values(
        sTypeCase{"Delta", cUserControl::DELTA, Is<cUserControlCCDeltaDriverQObject>(), 100, 900},
        sTypeCase{"Linear", cUserControl::LINEAR, Is<cUserControlCCDriverQObject>(), 100, 900},
        sTypeCase{"NonLinear", cUserControl::NON_LINEAR, Is<cUserControlNonLinearCCDriverQObject>(), 0, 400},
        sTypeCase{"Delayed", cUserControl::DELAYED, Is<cUserControlDelayedCCDeltaDriverQObject>(), 100, 900},
        sTypeCase{"Unhandled", 7, nullptr, 0, 0}),
    [](const ::testing::TestParamInfo<sTypeCase>& info) { return std::string(info.param.what); });

class WrapperOfTypeOnly : public cDriverFixture
{
};

TEST_F(WrapperOfTypeOnly, HasNoDriver)
{
    cTestControl control;
    tWrapper wrapper(&control, cUserControl::DELTA);
    EXPECT_EQ(wrapper.Type(), cUserControl::DELTA);
    EXPECT_EQ(wrapper.GetValueInterpreter(), nullptr);
    EXPECT_EQ(wrapper.GetAudioObject(), nullptr);
    EXPECT_EQ(wrapper.GetControllerRangeUpper(), 0);
}

class WrapperAfterDeletion : public cDriverFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(WrapperAfterDeletion, AnswersNullAndZeroAndLinksNothing)
{
    cTestControl control;
    tWrapper* wrapper = Wrap(&control, GetParam());
    // Makes sure a driver existed, so that the nulls below come from the announced deletion and
    // not from a failed construction.
    ASSERT_NE(wrapper->GetValueInterpreter(), nullptr);
    control.SignalDeletion();
    EXPECT_EQ(wrapper->GetValueInterpreter(), nullptr);
    EXPECT_EQ(wrapper->GetAudioObject(), nullptr);
    EXPECT_EQ(wrapper->GetControllerRangeLower(), 0);
    EXPECT_EQ(wrapper->GetControllerRangeUpper(), 0);
    // Taken after construction, so only requests made by the calls below could change the count.
    const ULONG links = LinksRequested();
    wrapper->Link("Unit Panel", PARAMETER_BASE, 0, true);
    wrapper->ReverseLink("Unit Panel", PARAMETER_BASE, 0, true);
    // The table type reports these four calls as errors even with its driver present;
    // NonLinearWrapper covers that.
    if (GetParam() != cUserControl::NON_LINEAR) {
        wrapper->LinkRange("Unit Panel", PARAMETER_BASE, 0);
        wrapper->ReverseLinkRange("Unit Panel", PARAMETER_BASE, 0);
        wrapper->PostContinuousControllerValue(5);
        wrapper->PostContinuousControllerRangeAndValue(0, 10, 5);
    }
    EXPECT_EQ(LinksRequested(), links);
    EXPECT_EQ(cFrameworkScope::PollAll(), 0);
    // A second announcement finds nothing to delete.
    control.SignalDeletion();
}

INSTANTIATE_TEST_SUITE_P(Types, WrapperAfterDeletion,
                         ::testing::Values(int(cUserControl::DELTA), int(cUserControl::LINEAR),
                                           int(cUserControl::NON_LINEAR), int(cUserControl::DELAYED)));

class NonLinearWrapper : public cDriverFixture
{
protected:
    // A fixture member outlives the locals of the test body, so the unit is still there when the
    // linked wrapper and control are destroyed.
    cUnitParameterObject mUnit{"Unit Panel", 2};
};

TEST_F(NonLinearWrapper, RangeLinksAndPostsAreReportedAndTheValueLinks)
{
    cTestControl control;
    tWrapper wrapper(Gain(), &control, "SM Wrapped", &kLookup, nullptr);
    const ULONG links = LinksRequested();
    struct sCase
    {
        const char* report;
        std::function<void()> call;
    };
    // ReverseLinkRange is expected under the same report text as LinkRange.
    const std::vector<sCase> cases = {
        {"LinkRange called for NON_LINEAR", [&] { wrapper.LinkRange("Unit Panel", PARAMETER_BASE, 0); }},
        {"LinkRange called for NON_LINEAR", [&] { wrapper.ReverseLinkRange("Unit Panel", PARAMETER_BASE, 0); }},
        {"PostContinuousControllerValue called for NON_LINEAR", [&] { wrapper.PostContinuousControllerValue(9); }},
        {"PostContinuousControllerRangeAndValue called for NON_LINEAR",
         [&] { wrapper.PostContinuousControllerRangeAndValue(0, 9, 9); }},
    };
    for (const sCase& c : cases) {
        // A new expectation in each pass ties the report to the one call made while it is in
        // scope.
        vntest::cExpectErrorTraces expected(c.report);
        c.call();
    }
    EXPECT_EQ(LinksRequested(), links);

    // The unit holds the value before the link is made, so linking alone has to bring it to the
    // control.
    mUnit.Keep(PARAMETER_BASE, Word(150));
    wrapper.Link("Unit Panel", PARAMETER_BASE, 0, true);
    Settle();
    auto* driver = dynamic_cast<cNonLinearContCntrDriver*>(wrapper.GetValueInterpreter());
    ASSERT_NE(driver, nullptr);
    // 150 lies between entry 1 (100) and entry 2 (200). The driver keeps the raw 150 but stands at
    // index 2, and with 3 as the last index the control shows 2/3.
    EXPECT_EQ(driver->GetNonLinearValue(), 150);
    EXPECT_EQ(driver->GetLinearValue(), 2);
    EXPECT_FLOAT_EQ(control.CurrentPosition(), 2.0f / 3.0f);
}

} // namespace
} // namespace UserControlDriverWrapperTest

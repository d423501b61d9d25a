#include "QtGUIComponents/VNNetDrivers/NonLinearContCntrDriver.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"

#include "Common/Misc/NonLinearLookup.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"
#include "tests/QtGUIComponents/VNNetDrivers/ExternalControlTestSupport.h"
#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The non-linear driver of a widget control over the table {0, 100, 200, 400}: its object's value
// and step, the widget snapping to steps, and what new subscribers receive.

namespace NonLinearDriverTest {
namespace {

using vntest::cDriverFixture;
using vntest::cFrameworkScope;
using vntest::cTestControl;
using vntest::cUnitParameterObject;
using vntest::tBytes;
using vntest::Word;
using tDriver = cUserControlNonLinearCCDriverQObject;

const UWORD kTable[] = {0, 100, 200, 400};
const cNonLinearLookup kLookup(kTable, 3);

const cVNCCFormat* Gain()
{
    return cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::ONE_DECIMAL_PLACE);
}

/// A source that writes the driver's value (its 4096) and step (its 4097), and a sink that hears
/// the driver's value, step, range and step range on its four parameters.
class NonLinearNetwork : public cDriverFixture
{
protected:
    static constexpr UWORD kSinkValue = PARAMETER_BASE;
    static constexpr UWORD kSinkStep = PARAMETER_BASE + 1;
    static constexpr UWORD kSinkRange = PARAMETER_BASE + 2;
    static constexpr UWORD kSinkStepRange = PARAMETER_BASE + 3;

    NonLinearNetwork()
    {
        mSource.Keep(PARAMETER_BASE, Word(0));
        mSource.Keep(PARAMETER_BASE + 1, Word(0));
    }

    static void Link(const char* from, UWORD fromMethod, const char* to, UWORD toMethod, bool sync)
    {
        sParameterLinkingCommand command;
        command.SetSourcePath(from);
        command.SourceParam = fromMethod;
        command.SetDestinationPath(to);
        command.DestParam = toMethod;
        command.Sync = sync ? 1 : 0;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }

    /// Makes the driver with its links; the first tick has gone.
    void Make(const cNonLinearLookup* lookup = &kLookup)
    {
        mDriver = std::make_unique<tDriver>(Gain(), &mControl, "SM NonLinear", lookup, nullptr);
        mDriver->setParent(nullptr);
        mDriver->Link("Unit Source", PARAMETER_BASE, 0, true);
        Link("Unit Source", PARAMETER_BASE + 1, "SM NonLinear", M_NON_LINEAR_STEP, false);
        Link("SM NonLinear", M_NON_LINEAR_VALUE, "Unit Sink", kSinkValue, true);
        Link("SM NonLinear", M_NON_LINEAR_STEP, "Unit Sink", kSinkStep, true);
        Link("SM NonLinear", M_NON_LINEAR_RANGE, "Unit Sink", kSinkRange, true);
        Link("SM NonLinear", M_NON_LINEAR_STEP_RANGE, "Unit Sink", kSinkStepRange, true);
        Settle();
        Tick();
    }

    /// Makes the driver, its first reading taken at step 0, and links it two ways to the source
    /// holding sourceValue, delivering one message at a time until the builder has queued both
    /// halves of the link: the source's answer is still to come.
    void MakeWhileTheLinkIsMade(UWORD sourceValue)
    {
        mSource.Keep(PARAMETER_BASE, Word(sourceValue));
        mDriver = std::make_unique<tDriver>(Gain(), &mControl, "SM NonLinear", &kLookup, nullptr);
        mDriver->setParent(nullptr);
        Tick();
        const ULONG made = gSystemBuilder->GetMade();
        mDriver->Link("Unit Source", PARAMETER_BASE, 0, true);
        while (gSystemBuilder->GetMade() == made)
            ASSERT_TRUE(gRegistryRouter->SyscallPollOne()) << "the builder stopped before making the link";
    }

    size_t Heard(UWORD method) const { return mSink.Received(method).size(); }

    cTestControl mControl;
    cUnitParameterObject mSource{"Unit Source", 2};
    cUnitParameterObject mSink{"Unit Sink", 4};
    std::unique_ptr<tDriver> mDriver;
};

TEST_F(NonLinearNetwork, NewSubscribersReceiveTheRangesAndTheWidgetSpansTheSteps)
{
    Make();
    EXPECT_EQ(mSink.Received(kSinkRange), (std::vector<tBytes>{{0, 0, 0x01, 0x90, 0}}));
    EXPECT_EQ(mSink.Received(kSinkStepRange), (std::vector<tBytes>{{0, 0, 0, 3, 0}}));
    EXPECT_EQ(mSink.Received(kSinkValue), std::vector<tBytes>{Word(0)});
    EXPECT_EQ(mSink.Received(kSinkStep), std::vector<tBytes>{Word(0)});
    EXPECT_EQ(mControl.RangeLower(), 0);
    EXPECT_EQ(mControl.RangeUpper(), 3);
    EXPECT_FALSE(mControl.IsLevelType());
    EXPECT_EQ(mControl.StepMultiplier(), 1);
    EXPECT_EQ(mControl.objectName(), QStringLiteral("SM NonLinear"));
    EXPECT_EQ(mDriver->GetControllerRangeLower(), 0);
    EXPECT_EQ(mDriver->GetControllerRangeUpper(), 400);
}

struct sWriteCase
{
    const char* what;
    UWORD method; // of the source: PARAMETER_BASE writes the value, + 1 the step
    UWORD written;
    UWORD value;
    UWORD step;
    float position;
    UWORD nextTickMethod; // of the sink, informed on the next tick; 0 for none
    tBytes nextTick;
};

class NonLinearWrites : public NonLinearNetwork, public ::testing::WithParamInterface<sWriteCase>
{
};

TEST_P(NonLinearWrites, AWriteSelectsAStepPassesOnAtOnceAndInformsTheOtherOnTheNextTick)
{
    const sWriteCase& c = GetParam();
    Make();
    const size_t values = Heard(kSinkValue);
    const size_t steps = Heard(kSinkStep);
    mSource.Change(c.method, Word(c.written));
    cFrameworkScope::PollAll();
    EXPECT_EQ(mDriver->GetNonLinearValue(), c.value);
    EXPECT_EQ(mDriver->GetLinearValue(), c.step);
    EXPECT_FLOAT_EQ(mControl.CurrentPosition(), c.position);
    // Passed on at once, as written.
    const UWORD passedTo = c.method == PARAMETER_BASE ? kSinkValue : kSinkStep;
    const std::vector<tBytes> passed = mSink.Received(passedTo);
    ASSERT_EQ(passed.size(), (passedTo == kSinkValue ? values : steps) + 1);
    EXPECT_EQ(passed.back(), Word(c.written));

    const size_t valuesBefore = Heard(kSinkValue);
    const size_t stepsBefore = Heard(kSinkStep);
    Tick();
    const size_t valuesNew = Heard(kSinkValue) - valuesBefore;
    const size_t stepsNew = Heard(kSinkStep) - stepsBefore;
    if (c.nextTickMethod == 0) {
        EXPECT_EQ(valuesNew + stepsNew, 0u);
    } else {
        EXPECT_EQ(valuesNew + stepsNew, 1u);
        EXPECT_EQ(mSink.Received(c.nextTickMethod).back(), c.nextTick);
    }
    Tick();
    EXPECT_EQ(Heard(kSinkValue) + Heard(kSinkStep), valuesBefore + stepsBefore + valuesNew + stepsNew);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NonLinearWrites,
    ::testing::Values(
        // The value keeps what came; the step is the first whose entry is not below it.
        sWriteCase{"Value150", PARAMETER_BASE, 150, 150, 2, 2.0f / 3.0f, PARAMETER_BASE + 1, Word(2)},
        sWriteCase{"Value500", PARAMETER_BASE, 500, 400, 3, 1.0f, PARAMETER_BASE + 1, Word(3)},
        sWriteCase{"Value100", PARAMETER_BASE, 100, 100, 1, 1.0f / 3.0f, PARAMETER_BASE + 1, Word(1)},
        sWriteCase{"Value0", PARAMETER_BASE, 0, 0, 0, 0.0f, 0, {}},
        sWriteCase{"Step9", PARAMETER_BASE + 1, 9, 400, 3, 1.0f, PARAMETER_BASE, Word(400)},
        sWriteCase{"Step1", PARAMETER_BASE + 1, 1, 100, 1, 1.0f / 3.0f, PARAMETER_BASE, Word(100)},
        sWriteCase{"Step0", PARAMETER_BASE + 1, 0, 0, 0, 0.0f, 0, {}}),
    [](const ::testing::TestParamInfo<sWriteCase>& info) { return std::string(info.param.what); });

TEST_F(NonLinearNetwork, MovingTheWidgetSelectsTheNearestStepAndSnapsToIt)
{
    struct sCase
    {
        float position;
        UWORD step;
    };
    Make();
    // Each a step away from the last, so that the widget snaps.
    const std::vector<sCase> cases = {{0.6f, 2}, {0.9f, 3}, {0.1f, 0}, {0.2f, 1}, {0.5f, 2}, {0.49f, 1}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.position);
        mControl.SetCurrentPos(c.position);
        Tick();
        EXPECT_EQ(mDriver->GetLinearValue(), c.step);
        EXPECT_EQ(mDriver->GetNonLinearValue(), kTable[c.step]);
        EXPECT_FLOAT_EQ(mControl.CurrentPosition(), float(c.step) / 3.0f);
        EXPECT_EQ(mSink.Received(kSinkStep).back(), Word(c.step));
        EXPECT_EQ(mSink.Received(kSinkValue).back(), Word(kTable[c.step]));
    }
}

// The first tick may come late: a move of the widget after the unit's value arrived and before
// that tick is the user's, not the starting value, and goes out (taken for the starting value, it
// never did).
TEST_F(NonLinearNetwork, AMoveAfterTheUnitsValueBeforeTheFirstTickGoesOut)
{
    mSource.Keep(PARAMETER_BASE, Word(100));
    mDriver = std::make_unique<tDriver>(Gain(), &mControl, "SM NonLinear", &kLookup, nullptr);
    mDriver->setParent(nullptr);
    mDriver->Link("Unit Source", PARAMETER_BASE, 0, true);
    Link("SM NonLinear", M_NON_LINEAR_VALUE, "Unit Sink", kSinkValue, false);
    Settle();
    ASSERT_EQ(mDriver->GetNonLinearValue(), 100);
    mControl.SetCurrentPos(1.0f);
    Tick();
    EXPECT_EQ(mSink.Received(kSinkValue), std::vector<tBytes>{Word(400)});
    Tick();
    EXPECT_EQ(Heard(kSinkValue), 1u) << "sent once";
}

// A two-way link is made by asking the source for its value (a sync-up) and then subscribing the
// source to the control. A move of the widget while both requests are on their way goes out at the
// next tick, after the subscription, and reaches the source after it answered: the source ends at
// the move, and its answer, arriving after the move went, snapped the widget back to the source's
// older value for good.
TEST_F(NonLinearNetwork, AMoveMadeWhileItsLinkIsMadeIsNotUndoneByTheSourcesAnswer)
{
    ASSERT_NO_FATAL_FAILURE(MakeWhileTheLinkIsMade(100));
    mControl.SetCurrentPos(1.0f);
    Tick();
    Settle();
    EXPECT_EQ(mSource.Kept(PARAMETER_BASE), Word(400)) << "the unit ends at the move";
    EXPECT_EQ(mDriver->GetNonLinearValue(), 400);
    EXPECT_EQ(mDriver->GetLinearValue(), 3);
    EXPECT_FLOAT_EQ(mControl.CurrentPosition(), 1.0f);
    // The link's one answer is spent: the source's next value is a change, and the widget follows.
    mSource.Change(PARAMETER_BASE, Word(100));
    cFrameworkScope::PollAll();
    EXPECT_EQ(mDriver->GetLinearValue(), 1);
    EXPECT_FLOAT_EQ(mControl.CurrentPosition(), 1.0f / 3.0f);
}

// A damaged value from the link's source, reaching the control before the source's answer, is
// rejected as damaged: it is not the answer, so the answer that the move outdated still goes
// unshown. Taken for the answer, it let the real one snap the widget back to the source's old step.
TEST_F(NonLinearNetwork, AShortValueFromTheSourceIsNotTakenForItsAnswer)
{
    ASSERT_NO_FATAL_FAILURE(MakeWhileTheLinkIsMade(100));
    // Queued behind the builder's sync-up request, so it arrives before the source's answer.
    cVNNetMessage damaged;
    damaged.SetConnectionId(0);
    damaged.SetSource(mSource.GetHandle());
    damaged.SetDestination(mDriver->GetNetObject()->GetHandle());
    damaged.SetMethod(M_NON_LINEAR_VALUE);
    damaged.AppendDataBufferUBYTE(1);
    SyscallSendMessage(damaged);
    mControl.SetCurrentPos(1.0f);
    {
        vntest::cExpectErrorTraces expected(".*SM NonLinear.*");
        Tick();
        Settle();
        EXPECT_EQ(expected.Seen(), 1) << "the damaged value is reported";
    }
    EXPECT_EQ(mSource.Kept(PARAMETER_BASE), Word(400)) << "the unit ends at the move";
    EXPECT_EQ(mDriver->GetLinearValue(), 3) << "the source's outdated answer is not shown";
    EXPECT_FLOAT_EQ(mControl.CurrentPosition(), 1.0f);
}

TEST_F(NonLinearNetwork, AUnitsValueDoesNotReplaceAMoveTheTickHasNotTaken)
{
    // The unit's value used to snap the widget back before the tick read it: the user's move was
    // lost. The move stays on the widget and the tick selects its step.
    Make();
    mControl.SetCurrentPos(0.9f);
    mSource.Change(PARAMETER_BASE, Word(100));
    cFrameworkScope::PollAll();
    EXPECT_FLOAT_EQ(mControl.CurrentPosition(), 0.9f);
    Tick();
    EXPECT_EQ(mDriver->GetLinearValue(), 3);
    EXPECT_FLOAT_EQ(mControl.CurrentPosition(), 1.0f);
    EXPECT_EQ(mSink.Received(kSinkValue).back(), Word(400));
    EXPECT_EQ(mSink.Received(kSinkStep).back(), Word(3));
    // Then the unit's value moves the widget again.
    mSource.Change(PARAMETER_BASE, Word(100));
    cFrameworkScope::PollAll();
    EXPECT_EQ(mDriver->GetLinearValue(), 1);
    EXPECT_FLOAT_EQ(mControl.CurrentPosition(), 1.0f / 3.0f);
}

TEST_F(NonLinearNetwork, TheFirstTickTakesTheStartingValueButSendsAMoveMadeBeforeIt)
{
    // The starting value is nobody's change, but a user's move made before the first tick is:
    // taken as the starting reading it was never sent, and the user's move was lost.
    for (bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "still");
        mDriver = std::make_unique<tDriver>(Gain(), &mControl, "SM NonLinear", &kLookup, nullptr);
        mDriver->setParent(nullptr);
        Link("SM NonLinear", M_NON_LINEAR_STEP, "Unit Sink", kSinkStep, false);
        Link("SM NonLinear", M_NON_LINEAR_VALUE, "Unit Sink", kSinkValue, false);
        Settle();
        const size_t values = Heard(kSinkValue);
        const size_t steps = Heard(kSinkStep);
        if (moved)
            mControl.SetCurrentPos(1.0f);
        Tick();
        Tick();
        if (moved) {
            EXPECT_EQ(mDriver->GetLinearValue(), 3);
            ASSERT_EQ(Heard(kSinkValue), values + 1);
            EXPECT_EQ(mSink.Received(kSinkValue).back(), Word(400));
            ASSERT_EQ(Heard(kSinkStep), steps + 1);
            EXPECT_EQ(mSink.Received(kSinkStep).back(), Word(3));
        } else {
            EXPECT_EQ(mDriver->GetLinearValue(), 0);
            EXPECT_EQ(Heard(kSinkValue) + Heard(kSinkStep), values + steps);
        }
        {
            cPollLockGuard lock;
            mDriver.reset();
        }
        mControl.SetCurrentPos(0.0f);
        Settle();
    }
}

TEST_F(NonLinearNetwork, TouchedIsReadOnlyAndShortPayloadsAreRejected)
{
    Make();
    const size_t before = Heard(kSinkValue) + Heard(kSinkStep);
    struct sCase
    {
        UWORD method;
        tBytes payload;
        const char* report;
    };
    const std::vector<sCase> cases = {
        {M_NON_LINEAR_TOUCHED, {1}, "M_CONTINUOUS_CONTROLLER_TOUCHED - is read only"},
        {M_NON_LINEAR_VALUE, {1}, ".*SM NonLinear.*"},
        {M_NON_LINEAR_STEP, {}, ".*SM NonLinear.*"},
    };
    for (const sCase& c : cases) {
        vntest::cExpectErrorTraces expected(c.report);
        cVNNetMessage message;
        message.AppendDataBufferUBYTES(c.payload.data(), UWORD(c.payload.size()));
        message.SetMethod(c.method);
        mDriver->GetNetObject()->EntrypointMessage(message);
    }
    EXPECT_EQ(mDriver->GetNonLinearValue(), 0);
    EXPECT_EQ(mDriver->GetLinearValue(), 0);
    Tick();
    EXPECT_EQ(Heard(kSinkValue) + Heard(kSinkStep), before);
}

TEST_F(NonLinearNetwork, ATableOfOneEntryPutsTheWidgetAtZero)
{
    static const UWORD kOne[] = {500};
    const cNonLinearLookup one(kOne, 0);
    Make(&one);
    mControl.SetCurrentPos(0.7f);
    Tick();
    EXPECT_EQ(mDriver->GetLinearValue(), 0);
    EXPECT_EQ(mDriver->CalculatePosition(0), 0.0f);
    mSource.Change(PARAMETER_BASE, Word(800));
    cFrameworkScope::PollAll();
    EXPECT_EQ(mDriver->GetNonLinearValue(), 500);
    EXPECT_EQ(mControl.CurrentPosition(), 0.0f);
}

TEST(NonLinearDriver, ALookupWithoutATableIsReportedAndReadsAsOneEntry)
{
    cFrameworkScope scope;
    vntest::cExpectErrorTraces expected("Non-linear controller \"(\\(null\\)|SM Lost)\" has no lookup table", 2);
    cTestControl control;
    tDriver driver(Gain(), &control, nullptr, nullptr, nullptr);
    cNonLinearContCntrDriver bare("SM Lost", nullptr);
    EXPECT_EQ(bare.GetControllerRangeUpper(), 0);
    EXPECT_EQ(bare.SetAndFlushNonLinearValueToLinearValue(300), 0);
    EXPECT_EQ(bare.GetLinearValue(), 0);
}

TEST(NonLinearDriver, ExternalControlLinksTheStepAndTheStepRange)
{
    cFrameworkScope scope;
    vntest::cUISettingsScope settings(true);
    vntest::cTestExternalControllerManager manager;
    cTestControl control(cControlData::EXTERNAL_CONTROL_ALLOWED);
    {
        tDriver driver(Gain(), &control, "SM NonLinear External", &kLookup, &manager);
        driver.setParent(nullptr);
        control.PublicToggleConnection();
        EXPECT_EQ(manager.ConnectedWidget(), &control);
        EXPECT_EQ(manager.ObjectName(), QByteArray("SM NonLinear External"));
        EXPECT_EQ(manager.ValueParameter(), M_NON_LINEAR_STEP);
        EXPECT_EQ(manager.RangeParameter(), M_NON_LINEAR_STEP_RANGE);
        EXPECT_EQ(manager.ControllerParameter(), cExternalControllerManagerBase::kControllerValueParameter);
    }
    EXPECT_EQ(manager.ConnectedWidget(), nullptr);
}

} // namespace
} // namespace NonLinearDriverTest

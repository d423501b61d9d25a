/*
 * Checks that a widget's position and a controller value within a range follow each other through
 * three kinds of driver: plain, delta and delayed delta. The first tests work on the driver alone:
 * a write moves the control, a delta or modifier shifts it, and a read turns the position back
 * into a value. The networked tests then link the driver to a unit object, where a changed
 * position leaves on a later tick and a value from the unit arrives when the framework is polled.
 * They therefore depend on order: link, settle, move, poll or tick, then look at what the unit
 * received. Where kinds share a test, a factory builds each one and the same expectations run over
 * all of them.
 */
#include "QtGUIComponents/VNNetDrivers/UserControlCCDrivers.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"

#include "VNNet/Core/SystemBuilder.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"
#include "tests/QtGUIComponents/VNNetDrivers/ExternalControlTestSupport.h"
#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The widget controls' continuous-controller drivers over a test control: the position as the
// value, encoder deltas, the delayed object and the external-control parameters.

namespace UserControlCCDriverTest {
namespace {

using vntest::cDriverFixture;
using vntest::cFrameworkScope;
using vntest::cTestControl;
using vntest::cTestExternalControllerManager;
using vntest::cUnitParameterObject;
using vntest::tBytes;
using vntest::Word;

// As start-up registers them, so that the spies can record the codes.
const bool kTypeNames = (vntest::RegisterValueTypeNames(), true);

// One shared format serves every driver made by Make. The tests compare raw values and positions,
// not formatted text, so the choice of format does not affect any expected number.
const cVNCCFormat* Gain()
{
    return cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::ONE_DECIMAL_PLACE);
}

// The values index kKindNames, so a new kind needs a name at the same place there and a case in
// Make.
enum eKind
{
    PLAIN,
    DELTA,
    DELAYED
};
const char* const kKindNames[] = {"plain", "delta", "delayed"};

/// A driver of each kind as its QObject form, and its driver half.
struct sMadeDriver
{
    // Sole owner once Make has cleared the Qt parent. The tests declare the control before this
    // struct, so the driver is destroyed first, while the control it points to still exists.
    std::unique_ptr<cVNCCValueInterpreterQObject> object;
    // The same object as above seen through its other base, not a second one. It is not owned and
    // dangles as soon as object is reset.
    cContinuousControllerDriver* driver = nullptr;
};

// The name may be null, which gives a driver without a networked object; the tests that link or
// connect a driver pass a name. The manager is needed only for external control.
sMadeDriver Make(eKind kind, cTestControl& control, const char* name, UWORD lower, UWORD upper, bool levelType,
                 cExternalControllerManagerBase* manager = nullptr)
{
    sMadeDriver made;
    switch (kind) {
    case PLAIN: {
        // The concrete type is kept in a local because the pointer has to convert to both bases,
        // the QObject one for ownership and the driver one for calls.
        auto* d = new cUserControlCCDriverQObject(Gain(), &control, name, lower, upper, levelType, manager);
        made.object.reset(d);
        made.driver = d;
        break;
    }
    case DELTA: {
        auto* d = new cUserControlCCDeltaDriverQObject(Gain(), &control, name, lower, upper, levelType, manager);
        made.object.reset(d);
        made.driver = d;
        break;
    }
    case DELAYED: {
        auto* d = new cUserControlDelayedCCDeltaDriverQObject(Gain(), &control, name, lower, upper, levelType, manager);
        made.object.reset(d);
        made.driver = d;
        break;
    }
    }
    // The test owns it, not the widget.
    made.object->setParent(nullptr);
    return made;
}

// ---------------------------------------------------------------------------------------------
// Widget settings at construction and on a range write

struct sSettingsCase
{
    // Used as the test's name by the generator below, so it must be unique in its suite and hold
    // only characters that GoogleTest accepts, such as letters and digits.
    const char* what;
    UWORD lower;
    UWORD upper;
    bool levelType;
    // The expected step multiplier of the widget, worked out from the span and not from the two
    // ends: 100 to 400 counts as 300.
    UWORD coarseStep;
};

class WidgetSettings : public cDriverFixture, public ::testing::WithParamInterface<sSettingsCase>
{
};

// Each range is reached in two ways, through the constructor and through a later range write on a
// second control, and both must leave the widget with the same settings.
TEST_P(WidgetSettings, ConstructionAndRangeWritesSetTheWidgetsRangeAndCoarseStep)
{
    const sSettingsCase& c = GetParam();
    for (eKind kind : {PLAIN, DELTA, DELAYED}) {
        SCOPED_TRACE(kKindNames[kind]);
        cTestControl control;
        sMadeDriver made = Make(kind, control, "SM Widget Settings", c.lower, c.upper, c.levelType);
        EXPECT_EQ(control.objectName(), QStringLiteral("SM Widget Settings"));
        EXPECT_TRUE(control.ContinuousControlSettingsGiven());
        EXPECT_EQ(control.RangeLower(), c.lower);
        EXPECT_EQ(control.RangeUpper(), c.upper);
        EXPECT_EQ(control.IsLevelType(), c.levelType);
        EXPECT_EQ(control.StepMultiplier(), c.coarseStep);

        cTestControl other;
        // Starts from the full range, so the write below has something to replace. Its step would
        // be 65535 * 3 / 256, about 768, and is held at 256.
        sMadeDriver wide = Make(kind, other, nullptr, 0, 65535, false);
        EXPECT_EQ(other.StepMultiplier(), 256);
        wide.driver->WriteControllerRange(c.lower, c.upper, c.levelType);
        EXPECT_EQ(other.RangeLower(), c.lower);
        EXPECT_EQ(other.RangeUpper(), c.upper);
        EXPECT_EQ(other.IsLevelType(), c.levelType);
        EXPECT_EQ(other.StepMultiplier(), c.coarseStep);
        // Reversed ends are stored as given but count as an empty span: 500 to 100 gives 0, not
        // -400 or its 16-bit wrap of 65136.
        EXPECT_EQ(wide.driver->GetRange(), c.upper > c.lower ? c.upper - c.lower : 0);
    }
}

// For 1000 the step is 11.72 + 0.5, cut to 12, and for 300 it is 3.52 + 0.5, cut to 4. A span of
// 85 gives 1.496 and so 1, while an empty span would give 0 and is raised to 1. For 30000 the
// result of 352 is held at 256.
INSTANTIATE_TEST_SUITE_P(Ranges, WidgetSettings,
                         ::testing::Values(
                             // trunc(span * 3 / 256 + 0.5), at least 1, at most 256
                             sSettingsCase{"Span1000", 0, 1000, false, 12}, sSettingsCase{"Span300", 100, 400, true, 4},
                             sSettingsCase{"Span85", 100, 185, false, 1}, sSettingsCase{"SpanZero", 500, 500, false, 1},
                             sSettingsCase{"UpperBelowLower", 500, 100, false, 1},
                             sSettingsCase{"Span30000", 0, 30000, false, 256}),
                         [](const ::testing::TestParamInfo<sSettingsCase>& info) {
                             return std::string(info.param.what);
                         });

// ---------------------------------------------------------------------------------------------
// Writes move the widget, reads give the widget's value

struct sValueCase
{
    const char* what;
    UWORD lower;
    UWORD upper;
    bool levelType;
    // May lie outside the range, or be 0 for a level type whose lower end is higher; the widget
    // then stops at an end.
    UWORD written;
    float position;
    // Differs from the written value where that was out of range, and is 0 instead of the lower
    // end for a level type at its bottom position.
    UWORD read;
};

class WidgetValues : public ::testing::TestWithParam<sValueCase>
{
};

TEST_P(WidgetValues, AWriteMovesTheWidgetAndAReadGivesItsValue)
{
    const sValueCase& c = GetParam();
    for (eKind kind : {PLAIN, DELTA, DELAYED}) {
        SCOPED_TRACE(kKindNames[kind]);
        cTestControl control;
        // A position that no case expects, so a write that failed to move the widget would show.
        control.SetCurrentPos(0.37f);
        sMadeDriver made = Make(kind, control, nullptr, c.lower, c.upper, c.levelType);
        // Another value first, so that the interpreter does not take the write as a repeat.
        made.driver->WriteControllerValue(UWORD(c.written ^ 1));
        // The write above has moved the widget, so it is put back to the odd position and only the
        // next write can explain the result. Without an object name this position does not count
        // as an unsent move, which would hold the write back.
        control.SetCurrentPos(0.37f);
        // Created after the first write, so it records only what the second one causes.
        QSignalSpy interpreted(made.object.get(), &cVNCCValueInterpreterQObject::RequestInterpretedValue);
        made.driver->WriteControllerValue(c.written);
        EXPECT_FLOAT_EQ(control.CurrentPosition(), c.position);
        // The interpreter is given the value as it came.
        ASSERT_FALSE(interpreted.isEmpty());
        // The widget is limited to the range but the interpreter is not: in AboveUpper the widget
        // stops at 1000 while the signal still carries 5000.
        EXPECT_EQ(interpreted.last().at(0).value<UWORD>(), c.written);
        EXPECT_EQ(made.driver->ReadControllerValue(), c.read);
    }
}

// The position is (value - lower) / span: 600 in 100 to 1100 gives 500 / 1000 = 0.5. An empty span
// has no such quotient and stays at 0. There a plain range reads 500, its lower end, while a level
// type reads 0, because its bottom position means off.
INSTANTIATE_TEST_SUITE_P(Cases, WidgetValues,
                         ::testing::Values(sValueCase{"SpanZero", 500, 500, false, 700, 0.0f, 500},
                                           sValueCase{"SpanZeroLevelType", 500, 500, true, 600, 0.0f, 0},
                                           sValueCase{"LevelTypeLowerZeroOff", 0, 1000, true, 0, 0.0f, 0},
                                           sValueCase{"LevelTypeOffStandsForLower", 100, 1100, true, 0, 0.0f, 0},
                                           sValueCase{"LevelTypeMiddle", 100, 1100, true, 600, 0.5f, 600},
                                           sValueCase{"AboveUpper", 0, 1000, false, 5000, 1.0f, 1000},
                                           sValueCase{"BelowLower", 100, 200, false, 50, 0.0f, 100},
                                           sValueCase{"Middle", 0, 65535, false, 32768, 32768.0f / 65535.0f, 32768},
                                           sValueCase{"Thirds", 0, 3, false, 1, 1.0f / 3.0f, 1}),
                         [](const ::testing::TestParamInfo<sValueCase>& info) { return std::string(info.param.what); });

TEST(WidgetValues, AReadRoundsThePositionsValueToTheNearest)
{
    struct sCase
    {
        float position;
        UWORD read;
    };
    // With a span of 1000 from 100, 0.0004 stands for 100.4 and reads 100, while 0.0006 stands for
    // 100.6 and reads 101. Cutting off the fraction would give 100 for both.
    const std::vector<sCase> cases = {{0.0f, 100}, {0.0004f, 100}, {0.0006f, 101}, {0.5f, 600}, {1.0f, 1100}};
    cTestControl control;
    cUserControlCCDriver driver(&control, nullptr, 100, 1100, false);
    for (const sCase& c : cases) {
        control.SetCurrentPos(c.position);
        EXPECT_EQ(driver.ReadControllerValue(), c.read) << c.position;
    }
}

// ---------------------------------------------------------------------------------------------
// Encoder deltas

struct sDeltaCase
{
    const char* what;
    UWORD lower;
    UWORD upper;
    bool levelType;
    UWORD start;
    // One read is taken after each delta, so this list and the reads must have the same length or
    // the comparison fails.
    std::vector<SWORD> deltas;
    std::vector<int> reads; // after each delta
    // Detents turned but not yet worth a whole value. It carries the sign of the turn, so -1 means
    // one detent downwards is waiting.
    SWORD remainder;        // at the end
};

class WidgetDeltas : public ::testing::TestWithParam<sDeltaCase>
{
};

TEST_P(WidgetDeltas, DeltasMoveTheWidgetByDetentsOrByShareOfTheSpan)
{
    const sDeltaCase& c = GetParam();
    cTestControl control;
    cUserControlCCDeltaDriver driver(&control, nullptr, c.lower, c.upper, c.levelType, false);
    driver.WriteControllerValue(c.start);
    std::vector<int> reads;
    for (SWORD delta : c.deltas) {
        driver.WriteControllerDelta(delta);
        // Read after each step and not only at the end, because on a small span the detent at
        // which the value changes is the point of the case.
        reads.push_back(driver.ReadControllerValue());
    }
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(driver.DeltaRemainder(), c.remainder);
}

// In Span30ManyAtOnce, 9 detents at 4 a value move two and leave 1; then 1 - 6 = -5 moves one back
// and leaves -1. Span 10 would need 13 by the same division, but ten are enough. From a span of
// 136 on nothing is carried: slow turns move by their own count, and 8 on the full range moves
// 1311, about a fiftieth of it. A level type at off counts from its lower end, so one up from 0
// gives 101, and one down gives 100, which reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, WidgetDeltas,
    ::testing::Values(sDeltaCase{"SpanZeroIgnores", 500, 500, false, 500, {5, -5}, {500, 500}, 0},
                      // 136 / 30 = 4 detents a value: the fourth moves one, one back leaves -1.
                      sDeltaCase{"Span30", 0, 30, false, 10, {1, 1, 1, 1, -1}, {10, 10, 10, 11, 11}, -1},
                      sDeltaCase{"Span30ManyAtOnce", 0, 30, false, 10, {9, -6}, {12, 11}, -1},
                      sDeltaCase{"Span10TenDetentsAValue", 0, 10, false, 5, {9, 1}, {5, 6}, 0},
                      sDeltaCase{"Span135OneDetentAValue", 0, 135, false, 10, {1, 1, -1}, {11, 12, 11}, 0},
                      sDeltaCase{"Span136LargeRule", 0, 136, false, 10, {1, 2, -2, -1}, {11, 13, 11, 10}, 0},
                      sDeltaCase{"Span65535TwoAndEight", 0, 65535, false, 1000, {2, 8}, {1002, 2313}, 0},
                      // A turn down moves as far as the same turn up, and no turn moves nothing.
                      sDeltaCase{"TurnDownMatchesTurnUp", 0, 65535, false, 5000, {8, -8}, {6311, 5000}, 0},
                      sDeltaCase{"TurnDownByItsOwnShare", 0, 1000, false, 500, {3, -3, -3}, {503, 500, 497}, 0},
                      sDeltaCase{"ZeroStepMovesNothing", 0, 65535, false, 1000, {0, 0}, {1000, 1000}, 0},
                      sDeltaCase{"HeldAtUpper", 0, 1000, false, 1000, {5, 1}, {1000, 1000}, 0},
                      sDeltaCase{"HeldAtLower", 0, 1000, false, 0, {-5, -1}, {0, 0}, 0},
                      sDeltaCase{"LevelTypeFromOff", 100, 1100, true, 0, {1, -1, -1}, {101, 0, 0}, 0},
                      sDeltaCase{"SmallLevelTypeFromOff", 100, 130, true, 0, {4, -4}, {101, 0}, 0}),
    [](const ::testing::TestParamInfo<sDeltaCase>& info) { return std::string(info.param.what); });

TEST(WidgetDeltas, ARawModifierMovesAtLeastOneValueWhileNotAtTheLimit)
{
    struct sCase
    {
        SWORD direction;
        unsigned amount;
        UWORD start;
        int read;
    };
    // An amount of 0 still moves one value, unless the widget is already at that end. A direction
    // of 0 counts as upwards. The amount of 70000 does not fit 16 bits: cut to 4464 it would end
    // at 5464 instead of at the limit.
    const std::vector<sCase> cases = {
        {1, 0, 1000, 1001},      {-1, 0, 1000, 999},   {1, 0, 65535, 65535}, {-1, 0, 0, 0},
        {1, 70000, 1000, 65535}, {-1, 70000, 1000, 0}, {0, 3, 1000, 1003},
    };
    for (const sCase& c : cases) {
        cTestControl control;
        cUserControlCCDeltaDriver driver(&control, nullptr, 0, 65535, false, false);
        driver.WriteControllerValue(c.start);
        driver.ApplyRawModifierInt(c.direction, c.amount);
        EXPECT_EQ(driver.ReadControllerValue(), c.read) << c.direction << " " << c.amount << " " << c.start;
    }
}

// ---------------------------------------------------------------------------------------------
// The networked side: one value per tick, the delayed object, external control

class WidgetDriverNetwork : public cDriverFixture
{
protected:
    // The driver's value and the unit's first parameter share this number, so one constant serves
    // both ends of a link.
    static constexpr UWORD kValue = PARAMETER_BASE;
    // Must directly follow kValue, as the unit panel holds two parameters in a row. Its state is a
    // single byte, 0 or 1.
    static constexpr UWORD kTouched = PARAMETER_BASE + 1;

    // Gives both parameters a kept value before a test links anything to them.
    WidgetDriverNetwork()
    {
        mUnit.Keep(kValue, Word(0));
        mUnit.Keep(kTouched, {0});
    }

    /// The driver object's value and touched state go to the unit's first two parameters.
    void LinkToUnit(const char* object)
    {
        // These links run one way, from the driver to the unit. A test that wants the unit's
        // changes to reach the widget has to add the opposite link itself or use the driver's own
        // Link.
        for (UWORD method : {kValue, kTouched}) {
            sParameterLinkingCommand command;
            command.SetSourcePath(object);
            command.SourceParam = method;
            command.SetDestinationPath("Unit Panel");
            command.DestParam = method;
            command.Sync = 1;
            gSystemBuilder->AddLinkCommandToList(command, false);
        }
        // Runs once both commands are on the list, so that a test starts with the links and their
        // first exchange behind it.
        Settle();
    }

    cUnitParameterObject mUnit{"Unit Panel", 2};
};

TEST_F(WidgetDriverNetwork, DraggingSendsAtMostOneValuePerTick)
{
    // The delayed kind is left out because it sends only after fifty still ticks and has its own
    // tests below.
    for (eKind kind : {PLAIN, DELTA}) {
        SCOPED_TRACE(kKindNames[kind]);
        cTestControl control;
        sMadeDriver made = Make(kind, control, "SM Widget Drag", 0, 1000, false);
        LinkToUnit("SM Widget Drag");
        Tick();
        // Counted instead of assumed to be zero, because linking has already sent values and the
        // second kind uses the same unit as the first.
        const size_t before = mUnit.Received(kValue).size();
        control.SetDragging(true);
        // Three moves without a tick between them: only the last, 0.3 of 1000, may reach the unit.
        for (float position : {0.1f, 0.2f, 0.3f})
            control.SetCurrentPos(position);
        Tick();
        const std::vector<tBytes> values = mUnit.Received(kValue);
        ASSERT_EQ(values.size(), before + 1);
        EXPECT_EQ(values.back(), Word(300));
        EXPECT_EQ(mUnit.Received(kTouched).back(), tBytes{1});
        Tick();
        // A further tick without a move must send nothing, even though the control is still being
        // dragged.
        EXPECT_EQ(mUnit.Received(kValue).size(), before + 1);
        // Both kinds use the same object name, so this driver is destroyed and the framework
        // polled before the next one is made.
        made.object.reset();
        cFrameworkScope::PollAll();
    }
}

// A user's move was lost when it came before the controller's first tick after linking (taken as
// the starting reading) or while the unit wrote (the unit's value replaced it, or was read back
// with it): the move is remembered until a tick sends it, and the unit's value meanwhile does not
// move the widget.
struct sMoveCase
{
    const char* what;
    bool moveBeforeTheLink; // else after the link, before the first tick
    // The unit's write then falls between the user's move and the first tick, when the move is
    // still waiting to be sent.
    bool unitWritesAfterTheMove;
};

class WidgetMoves : public WidgetDriverNetwork, public ::testing::WithParamInterface<sMoveCase>
{
protected:
    /// Enough ticks for the value to go out: the delayed object waits for fifty still ones.
    static void TicksToSend(eKind kind)
    {
        // The tick that sees the move starts the delay and the still ticks follow it, so the delay
        // plus one is the least that works; the second extra tick is a spare.
        const int ticks = kind == DELAYED ? int(cDelayedContinuousControllerWithDelta::kDelayTicks) + 2 : 2;
        for (int i = 0; i < ticks; ++i)
            Tick();
    }
};

TEST_P(WidgetMoves, TheUnitEndsAtTheUsersMove)
{
    const sMoveCase& c = GetParam();
    for (eKind kind : {PLAIN, DELTA, DELAYED}) {
        SCOPED_TRACE(kKindNames[kind]);
        // Set again for each kind, because the pass before ends with the unit at 600 and the 0.75
        // expected below needs 750.
        mUnit.Keep(kValue, Word(750));
        cTestControl control;
        sMadeDriver made = Make(kind, control, "SM Widget Move", 0, 1000, false);
        if (c.moveBeforeTheLink)
            control.SetCurrentPos(0.3f);
        // As a page links it: the unit's value comes with the link, the control's goes back.
        made.driver->Link("Unit Panel", kValue, 0, true);
        Settle();
        // This position is also the proof that the link has delivered the unit's value; otherwise
        // the later check could pass without any conflict between the two sides.
        if (!c.moveBeforeTheLink) {
            // The unit's value came with the link; the user moves before any tick.
            EXPECT_FLOAT_EQ(control.CurrentPosition(), 0.75f);
            control.SetCurrentPos(0.3f);
        }
        if (c.unitWritesAfterTheMove) {
            // Polling without a tick delivers the unit's value while the driver has had no chance
            // to send its move.
            mUnit.Change(kValue, Word(600));
            cFrameworkScope::PollAll();
        }
        // The unit's value has not replaced the move on the widget.
        EXPECT_FLOAT_EQ(control.CurrentPosition(), 0.3f);
        TicksToSend(kind);
        ASSERT_FALSE(mUnit.Received(kValue).empty());
        EXPECT_EQ(mUnit.Received(kValue).back(), Word(300));
        // The unit must also end up holding the move: a 600 written in between has been
        // overwritten by the 300 sent later.
        EXPECT_EQ(mUnit.Kept(kValue), Word(300));

        // Once the move has gone, the unit's own change moves the widget and is not sent back.
        const size_t sent = mUnit.Received(kValue).size();
        // The same write that was held back before is now accepted, so a move that stayed marked
        // as unsent after its tick would fail here.
        mUnit.Change(kValue, Word(600));
        cFrameworkScope::PollAll();
        EXPECT_FLOAT_EQ(control.CurrentPosition(), 0.6f);
        // The wait has to outlast the delay again, or an echo from the delayed kind would still be
        // pending when the count is compared.
        TicksToSend(kind);
        EXPECT_EQ(mUnit.Received(kValue).size(), sent);
        made.object.reset();
        cFrameworkScope::PollAll();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WidgetMoves,
                         ::testing::Values(sMoveCase{"BeforeTheLink", true, false},
                                           sMoveCase{"BeforeTheLinkThenTheUnitWrites", true, true},
                                           sMoveCase{"BeforeTheFirstTick", false, false},
                                           sMoveCase{"BeforeTheFirstTickThenTheUnitWrites", false, true}),
                         [](const ::testing::TestParamInfo<sMoveCase>& info) { return std::string(info.param.what); });

TEST_F(WidgetDriverNetwork, AMoveWithoutAnObjectIsTheStartingStateAndTheUnitsValueMovesTheWidget)
{
    // Nobody could send it: a unit's value written later is not held back by it.
    cTestControl control;
    // The null name means there is no networked object, so no tick could ever clear a pending move
    // and later writes would be blocked for good.
    cUserControlCCDriver driver(&control, nullptr, 0, 1000, false);
    control.SetCurrentPos(0.3f);
    EXPECT_FALSE(driver.HasUnsentChange());
    driver.WriteControllerValue(600);
    EXPECT_FLOAT_EQ(control.CurrentPosition(), 0.6f);
}

struct sDelayCase
{
    const char* what;
    int movingTicks; // ticks with a new position each
    int stillTicks;  // ticks without a change after them
    // When true exactly one value is expected, however many still ticks follow; when false none at
    // all.
    bool sent;
};

class DelayedObject : public WidgetDriverNetwork, public ::testing::WithParamInterface<sDelayCase>
{
};

TEST_P(DelayedObject, AValueGoesOnlyAfterFiftyStillTicks)
{
    const sDelayCase& c = GetParam();
    cTestControl control;
    control.SetCurrentPos(0.5f);
    sMadeDriver made = Make(DELAYED, control, "SM Widget Delayed", 0, 1000, false);
    LinkToUnit("SM Widget Delayed");
    // The link's sync-up took the first reading: a move before the first tick starts the count.
    const size_t synced = mUnit.Received(kValue).size();
    // Differs from the 0.5 sent when linking, so the tick below sees a change and must hold it
    // back.
    control.SetCurrentPos(0.25f);
    Tick();
    EXPECT_EQ(mUnit.Received(kValue).size(), synced);

    for (int i = 0; i < c.movingTicks; ++i) {
        // Runs through 0.05 to 0.5 in ten steps and starts again, so neighbouring ticks never have
        // the same position and each one restarts the delay.
        control.SetCurrentPos(float(i % 10 + 1) / 20.0f);
        Tick();
    }
    // Taken before the still ticks, as the value that should go out: 50 after one move and 500
    // after 120.
    const UWORD last = made.driver->ReadControllerValue();
    for (int i = 0; i < c.stillTicks; ++i)
        Tick();
    const std::vector<tBytes> values = mUnit.Received(kValue);
    if (c.sent) {
        // One more than after linking: the intermediate positions are dropped, and 200 still ticks
        // do not repeat the value.
        ASSERT_EQ(values.size(), synced + 1);
        EXPECT_EQ(values.back(), Word(last));
    } else {
        EXPECT_EQ(values.size(), synced);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DelayedObject,
                         ::testing::Values(sDelayCase{"NeverStill", 120, 0, false},
                                           sDelayCase{"FortyNineStill", 1, 49, false},
                                           sDelayCase{"FiftyStill", 1, 50, true},
                                           sDelayCase{"MovedLongThenFiftyStill", 120, 50, true},
                                           sDelayCase{"LongStillSendsOnce", 1, 200, true}),
                         [](const ::testing::TestParamInfo<sDelayCase>& info) { return std::string(info.param.what); });

// The delay covers only values going out. The touched state needs a single tick in each direction,
// and a value coming in needs only a poll.
TEST_F(WidgetDriverNetwork, TheDelayedObjectSendsTheDraggingStateAtOnceAndTakesValuesAtOnce)
{
    cTestControl control;
    sMadeDriver made = Make(DELAYED, control, "SM Widget Delayed", 0, 1000, false);
    LinkToUnit("SM Widget Delayed");
    Tick();
    control.SetDragging(true);
    Tick();
    EXPECT_EQ(mUnit.Received(kTouched).back(), tBytes{1});
    control.SetDragging(false);
    Tick();
    EXPECT_EQ(mUnit.Received(kTouched).back(), tBytes{0});

    // A value from the unit moves the widget at once and is not sent back.
    sParameterLinkingCommand back;
    // LinkToUnit has connected only the way to the unit, so the value needs this opposite link.
    // With both in place an echo would be possible, which is what the end of the test rules out.
    back.SetSourcePath("Unit Panel");
    back.SourceParam = kValue;
    back.SetDestinationPath("SM Widget Delayed");
    back.DestParam = kValue;
    gSystemBuilder->AddLinkCommandToList(back, false);
    Settle();
    // Taken after the new link has settled, so anything exchanged while linking is not mistaken
    // for an echo.
    const size_t before = mUnit.Received(kValue).size();
    mUnit.Change(kValue, Word(750));
    cFrameworkScope::PollAll();
    EXPECT_FLOAT_EQ(control.CurrentPosition(), 0.75f);
    // More than the fifty still ticks after which the delayed object would send a value it took
    // for a user's move.
    for (int i = 0; i < 60; ++i)
        Tick();
    EXPECT_EQ(mUnit.Received(kValue).size(), before);
}

struct sExternalCase
{
    const char* what;
    eKind kind;
    UWORD valueParameter;
    UWORD rangeParameter;
    UWORD controllerParameter;
};

class WidgetExternalControl : public cDriverFixture, public ::testing::WithParamInterface<sExternalCase>
{
};

TEST_P(WidgetExternalControl, TheManagerLinksTheDriversObjectByItsKind)
{
    const sExternalCase& c = GetParam();
    vntest::cUISettingsScope settings(true);
    // Declared before the control and the driver so that it outlives both; the driver lets go of
    // it when destroyed.
    cTestExternalControllerManager manager;
    cTestControl control(cControlData::EXTERNAL_CONTROL_ALLOWED);
    sMadeDriver made = Make(c.kind, control, "SM Widget External", 0, 1000, false, &manager);
    // A control that may be attached is not moved by the mouse.
    EXPECT_TRUE(control.IsMouseControlSuspended());
    // The first toggle connects. Nothing was connected before, so the names and parameters checked
    // below come from this call.
    control.PublicToggleConnection();
    EXPECT_EQ(manager.ConnectedWidget(), &control);
    EXPECT_EQ(manager.ObjectName(), QByteArray("SM Widget External"));
    EXPECT_EQ(manager.ValueParameter(), c.valueParameter);
    EXPECT_EQ(manager.RangeParameter(), c.rangeParameter);
    EXPECT_EQ(manager.ControllerParameter(), c.controllerParameter);
    EXPECT_TRUE(control.IsControlConnected());
    // The driver going away lets go of the manager.
    made.object.reset();
    // The control still exists here, so it is the driver's end alone that clears the connection.
    EXPECT_EQ(manager.ConnectedWidget(), nullptr);
}

// The delayed kind expects the same numbers as the delta kind, so the manager treats both alike.
// Only the plain kind has a range parameter; the other two expect 0 there.
INSTANTIATE_TEST_SUITE_P(Kinds, WidgetExternalControl,
                         ::testing::Values(sExternalCase{"Plain", PLAIN, 4096, 4098, 4096},
                                           sExternalCase{"Delta", DELTA, 4100, 0, 4100},
                                           sExternalCase{"Delayed", DELAYED, 4100, 0, 4100}),
                         [](const ::testing::TestParamInfo<sExternalCase>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
} // namespace UserControlCCDriverTest

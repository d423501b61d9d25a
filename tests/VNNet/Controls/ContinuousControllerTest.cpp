/*
 * Checks how a control's driver converts values and how the object behind it exchanges messages
 * with its subscribers over a router. The conversion tests call the driver directly; the message
 * tests subscribe recording objects, clear the log, move the control or deliver a message, and
 * compare the logged payloads. Order matters there: the first reading of a control is only a
 * starting point, so tests about later changes tick once beforehand. Link tests read the command
 * queued in the system builder, or discard it and play the source's part by hand. Tables of cases
 * drive the parts with many variants, each row giving the input and the expected outcome.
 */
#include "VNNet/Controls/ContinuousController.h"

#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/VNNet/Controls/ControlsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using vntest::cControlsFixture;
using vntest::Concat;
using vntest::cRecordingObject;
using vntest::cTestControllerDriver;
using vntest::cTestDeltaDriver;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;

// ---------------------------------------------------------------------------------------------
// Value conversions of the driver (no network)

enum class eOp
{
    Clamp,
    Encode,
    Decode,
    ToUWORD
};

struct sUWORDCase
{
    UWORD minimum;
    UWORD maximum;
    // With level type, the minimum is coded as 0 and 0 decodes back to the minimum. Without it,
    // encoding and decoding leave the value as it is.
    bool levelType;
    eOp op;
    // A double can carry every kind of input used here: codes, fractions such as 0.25, and
    // integers outside the UWORD range such as -5 and 70000.
    double input;
    UWORD expected;
};

class DriverUWORDConversion : public ::testing::TestWithParam<sUWORDCase>
{
};

TEST_P(DriverUWORDConversion, GivesTheExpectedCode)
{
    const sUWORDCase& c = GetParam();
    // A null name makes a driver without an audio object, so the conversions run with nothing
    // registered on the router.
    cTestControllerDriver driver(nullptr, c.minimum, c.maximum, c.levelType);
    UWORD result = 0;
    switch (c.op) {
    // The input goes in as int, because a cast to UWORD would wrap it before the clamp could act:
    // -5 would become 65531 and 70000 would become 4464, which hides the negative case.
    case eOp::Clamp: result = driver.ClampValue(int(c.input)); break;
    case eOp::Encode: result = driver.EncodeLevelTypeValue(UWORD(c.input)); break;
    case eOp::Decode: result = driver.DecodeLevelTypeValue(UWORD(c.input)); break;
    case eOp::ToUWORD: result = driver.GetUWORDForFloat(float(c.input)); break;
    }
    EXPECT_EQ(result, c.expected);
}

// A fraction is scaled over the range, added to the minimum, rounded, and then coded. With 0..10,
// 0.25 gives 2.5 and so 3, while 0.24 gives 2.4 and so 2. With 10..20 and level type, 0.0 lands on
// 10 and travels as 0, and -0.5 ends at the same code. Only the exact minimum is recoded: 11 stays
// 11. A fraction of 2.0 stops at the maximum, 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverUWORDConversion,
    ::testing::Values(
        // 0..100, level type: the minimum travels as 0
        sUWORDCase{0, 100, true, eOp::ToUWORD, 0.0, 0}, sUWORDCase{0, 100, true, eOp::ToUWORD, 0.5, 50},
        sUWORDCase{0, 100, true, eOp::Encode, 0, 0}, sUWORDCase{0, 100, true, eOp::Decode, 0, 0},
        // 10..20, level type
        sUWORDCase{10, 20, true, eOp::Decode, 0, 10}, sUWORDCase{10, 20, true, eOp::Encode, 10, 0},
        sUWORDCase{10, 20, true, eOp::Encode, 11, 11}, sUWORDCase{10, 20, true, eOp::ToUWORD, 0.0, 0},
        sUWORDCase{10, 20, true, eOp::ToUWORD, -0.5, 0},
        // 10..20, no level type: 0 and the minimum are ordinary values
        sUWORDCase{10, 20, false, eOp::Encode, 10, 10}, sUWORDCase{10, 20, false, eOp::Decode, 0, 0},
        sUWORDCase{10, 20, false, eOp::ToUWORD, 0.0, 10}, sUWORDCase{10, 20, false, eOp::ToUWORD, 2.0, 20},
        // halves away from zero
        sUWORDCase{0, 10, false, eOp::ToUWORD, 0.25, 3}, sUWORDCase{0, 10, false, eOp::ToUWORD, 0.24, 2},
        sUWORDCase{0, 65535, false, eOp::ToUWORD, 1.0, 65535},
        // clamping
        sUWORDCase{10, 20, false, eOp::Clamp, -5, 10}, sUWORDCase{10, 20, false, eOp::Clamp, 70000, 20},
        sUWORDCase{10, 20, false, eOp::Clamp, 15, 15}));

// Covers the way back from a code to a fraction of the range: the input is decoded if level type
// is on, clamped to the bounds, then expressed as (value - minimum) / range.
struct sFloatCase
{
    UWORD minimum;
    UWORD maximum;
    bool levelType;
    UWORD input;
    float expected;
};

class DriverFloatConversion : public ::testing::TestWithParam<sFloatCase>
{
};

TEST_P(DriverFloatConversion, GivesTheExpectedFraction)
{
    const sFloatCase& c = GetParam();
    cTestControllerDriver driver(nullptr, c.minimum, c.maximum, c.levelType);
    EXPECT_FLOAT_EQ(driver.GetFloatForUWORD(c.input), c.expected);
}

// With 10..20, the code 15 gives (15 - 10) / 10 = 0.5. A code of 200 on 0..100 is clamped first
// and gives 1.0, not 2.0. Without a range the result is 0.0, so no division by zero may show up as
// NaN or infinity.
INSTANTIATE_TEST_SUITE_P(Cases, DriverFloatConversion,
                         ::testing::Values(sFloatCase{0, 100, true, 100, 1.0f}, sFloatCase{0, 100, true, 200, 1.0f},
                                           sFloatCase{0, 100, true, 0, 0.0f}, sFloatCase{0, 100, false, 25, 0.25f},
                                           sFloatCase{10, 20, true, 0, 0.0f}, // clamps to 10
                                           sFloatCase{10, 20, false, 15, 0.5f},
                                           sFloatCase{5, 5, false, 5, 0.0f},   // no range
                                           sFloatCase{20, 10, false, 15, 0.0f} // maximum below minimum: no range
                                           ));

TEST(ContinuousControllerDriver, RangeIsZeroUnlessTheMaximumIsAboveTheMinimum)
{
    cTestControllerDriver driver(nullptr, 10, 20);
    EXPECT_EQ(driver.GetRange(), 10);
    // Written directly, reversed bounds are stored by the driver as they are, and only the range
    // reports 0; a plain 20 - 30 in UWORD would wrap to 65526. A range message with reversed
    // bounds is different: it leaves the old bounds in place.
    driver.WriteControllerRange(30, 20, true);
    EXPECT_EQ(driver.GetRange(), 0);
    EXPECT_TRUE(driver.GetLevelType());
    // The widest span there is: 65535 still fits a UWORD, so the range must not be computed as a
    // count of positions, which would be 65536 and wrap to 0.
    driver.WriteControllerRange(0, 65535, false);
    EXPECT_EQ(driver.GetRange(), 65535);
}

// ---------------------------------------------------------------------------------------------
// The controller object on the router

/// A 0..100 fader "Fader" with two subscribers of every parameter.
class ControllerFixture : public cControlsFixture
{
protected:
    ControllerFixture()
        : mDriver("Fader", 0, 100)
        , mA(Make("A"))
        , mB(Make("B"))
    {
        // Walks the four consecutive parameters from PARAMETER_BASE, and uses the same number at
        // the receiving end, so a test can look up a payload under the parameter it came from.
        for (UWORD method = PARAMETER_BASE; method < PARAMETER_BASE + 4; ++method) {
            Subscribe(Handle(), mA, method, method);
            Subscribe(Handle(), mB, method, method);
        }
        // Anything logged while the objects were made and subscribed is dropped, so a test starts
        // with an empty log.
        mLog.Clear();
    }
    // The body runs before the members are destroyed, so the recording objects go while mDriver
    // and its controller still exist. mA and mB dangle from here on and must not be used by later
    // cleanup.
    ~ControllerFixture() override { mObjects.clear(); }

    UWORD Handle() const { return mDriver.GetController()->GetHandle(); }
    /// A message to the fader from subscriber A.
    void FromA(UWORD method, const tBytes& payload) { Deliver(Message(0, mA.GetHandle(), Handle(), method, payload)); }

    cTestControllerDriver mDriver;
    // References to objects held in the base fixture's mObjects, not owned here.
    cRecordingObject& mA;
    cRecordingObject& mB;
};

// Value and touched are compared with the last reading separately, so one tick may send both, one
// or neither.
TEST_F(ControllerFixture, FirstTickSendsNothingThenEveryChangedTickSendsOnce)
{
    mDriver.mPosition = 37;
    struct sStep
    {
        UWORD position;
        bool touched;
    };
    // The first 37 is only the starting point and the second is unchanged. Then 40 with a touch
    // sends both parameters, the repeat sends nothing, 41 sends only the value, and the release
    // sends only touched. That leaves 40, 41 for the value and 1, 0 for touched.
    const sStep steps[] = {{37, false}, {37, false}, {40, true}, {40, true}, {41, true}, {41, false}};
    for (const sStep& step : steps) {
        mDriver.mPosition = step.position;
        mDriver.mTouched = step.touched;
        Tick();
    }
    const std::vector<tBytes> values = {Word(40), Word(41)};
    EXPECT_EQ(Payloads("A", M_CONTINUOUS_CONTROLLER_VALUE), values);
    EXPECT_EQ(Payloads("B", M_CONTINUOUS_CONTROLLER_VALUE), values);
    const std::vector<tBytes> touched = {{1}, {0}};
    EXPECT_EQ(Payloads("B", M_CONTINUOUS_CONTROLLER_TOUCHED), touched);
    // Changes the object makes itself come from its handle.
    for (const auto& seen : mLog.Of("A"))
        EXPECT_EQ(seen.mSource, Handle());
}

TEST_F(ControllerFixture, ValueFromASubscriberMovesTheControlAndIsNotEchoed)
{
    // Takes the starting point out of the way, so that the later ticks compare against a known
    // reading instead of making the first one.
    Tick(); // the first tick, at 0
    FromA(M_CONTINUOUS_CONTROLLER_VALUE, Word(66));
    EXPECT_EQ(mDriver.mPosition, 66);
    // The controller has to remember the value it wrote. If it still held 0, the next tick would
    // find 66 on the control, take it for a user's move and send it back to A.
    EXPECT_EQ(mDriver.GetController()->GetLastValue(), 66);
    EXPECT_EQ(Payloads("B", M_CONTINUOUS_CONTROLLER_VALUE), std::vector<tBytes>{Word(66)});
    // Two ticks, so that an echo delayed by one tick would show as well. B's count of one proves
    // that the value was passed on at delivery and not sent again by polling.
    Tick();
    Tick();
    EXPECT_TRUE(Payloads("A", M_CONTINUOUS_CONTROLLER_VALUE).empty());
    EXPECT_EQ(Payloads("B", M_CONTINUOUS_CONTROLLER_VALUE).size(), 1u);
}

// The user's change is an event the controller must not swallow: neither the first tick, which
// takes the power-on position as its starting point, nor the read-back after a subscriber's value,
// which keeps that value from being echoed, may take a hand's move for a value the subscribers
// already have.
struct sHandCase
{
    // Used as the test's name by the generator at the end of the table, so it must be unique there
    // and made of letters, digits or underscores only.
    const char* what;
    // The second argument delivers a value to the fader as if from A, which lets a row interleave
    // subscriber values and hand moves in a chosen order.
    std::function<void(cTestControllerDriver&, const std::function<void(UWORD)>& fromA)> steps; // before the tick
    // What the tick after the steps sends to A (which may have sent a value itself) and to B.
    std::vector<tBytes> toA;
    std::vector<tBytes> toB;
};

// The fixture already derives from the googletest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class HandMoves : public ControllerFixture, public ::testing::WithParamInterface<sHandCase>
{
};

TEST_P(HandMoves, ReachEverySubscriberOnTheNextTick)
{
    const sHandCase& c = GetParam();
    c.steps(mDriver, [this](UWORD value) { FromA(M_CONTINUOUS_CONTROLLER_VALUE, Word(value)); });
    // The steps themselves may have passed A's value on to B. Clearing here leaves only what the
    // coming tick sends, which is what toA and toB describe.
    mLog.Clear();
    // For the rows that have not ticked before, this is also the controller's very first tick, the
    // one that could mistake a move for the power-on position.
    Tick();
    EXPECT_EQ(Payloads("A", M_CONTINUOUS_CONTROLLER_VALUE), c.toA);
    EXPECT_EQ(Payloads("B", M_CONTINUOUS_CONTROLLER_VALUE), c.toB);
    // Sent once: the tick after sends nothing more.
    mLog.Clear();
    Tick();
    EXPECT_TRUE(Payloads("B", M_CONTINUOUS_CONTROLLER_VALUE).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandMoves,
    ::testing::Values(
        sHandCase{"PowerOnPositionIsNoChange", [](cTestControllerDriver& d, auto&) { d.mPosition = 30; }, {}, {}},
        sHandCase{"MovedBeforeTheFirstTick",
                  [](cTestControllerDriver& d, auto&) { d.MoveByHand(30); },
                  {Word(30)},
                  {Word(30)}},
        sHandCase{"MovedAfterASubscribersValueBeforeTheFirstTick",
                  [](cTestControllerDriver& d, auto& fromA) {
                      // The order is the point: the hand moves last, so 30 is news to both
                      // subscribers, including A, whose own 66 is no longer what the control
                      // shows.
                      fromA(66);
                      d.MoveByHand(30);
                  },
                  {Word(30)},
                  {Word(30)}},
        // A control that cannot tell its user's moves (a widget) shows them only by its position.
        sHandCase{"MovedUnflaggedAfterASubscribersValueBeforeTheFirstTick",
                  [](cTestControllerDriver& d, auto& fromA) {
                      // Here the position is set without the move being flagged. The controller
                      // can only notice it by comparing 30 with the 66 it wrote, so the first tick
                      // must not simply adopt what it reads.
                      fromA(66);
                      d.mPosition = 30;
                  },
                  {Word(30)},
                  {Word(30)}},
        sHandCase{"SubscribersValueBeforeTheFirstTickIsNotEchoed",
                  [](cTestControllerDriver&, auto& fromA) { fromA(66); },
                  {},
                  {}},
        sHandCase{"MovedWhileASubscribersValueIsReadBack",
                  [](cTestControllerDriver& d, auto& fromA) {
                      // Set before the value is delivered, because it takes effect within the next
                      // write: the control is asked to show 66 but ends at 30. Taking the
                      // read-back as the new known value would lose the 30.
                      d.mHandDuringNextWrite = UWORD(30);
                      fromA(66);
                  },
                  {Word(30)},
                  {Word(30)}},
        sHandCase{"MovedBackToWhatASubscriberSent",
                  [](cTestControllerDriver& d, auto& fromA) {
                      // The subscribers were last told 70, so the hand's 66 is a change even
                      // though the same number was sent earlier. Comparing with the older 66 would
                      // leave them at 70.
                      fromA(66);
                      d.mHandDuringNextWrite = UWORD(66);
                      fromA(70);
                  },
                  {Word(66)},
                  {Word(66)}}),
    [](const ::testing::TestParamInfo<sHandCase>& info) { return std::string(info.param.what); });

// Two parameters with opposite treatment: a touched message is reported and goes no further, while
// a fader null message is applied to the driver and forwarded.
TEST_F(ControllerFixture, TouchedIsReadOnlyAndFaderNullIsPassedOn)
{
    cTraceCapture capture;
    FromA(M_CONTINUOUS_CONTROLLER_TOUCHED, {1});
    // Any byte other than 0 switches fader null on. The value 2 shows that the byte reaches B as
    // it was sent and is not reduced to 1.
    FromA(M_CONTINUOUS_CONTROLLER_FADER_NULL, {2});
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains("M_CONTINUOUS_CONTROLLER_TOUCHED - is read only"));
    EXPECT_TRUE(Payloads("B", M_CONTINUOUS_CONTROLLER_TOUCHED).empty());
    EXPECT_TRUE(mDriver.GetFaderNull());
    EXPECT_EQ(Payloads("B", M_CONTINUOUS_CONTROLLER_FADER_NULL), std::vector<tBytes>{{2}});
    FromA(M_CONTINUOUS_CONTROLLER_FADER_NULL, {0});
    EXPECT_FALSE(mDriver.GetFaderNull());
}

struct sRangeCase
{
    const char* what;
    // The layout is lower bound, upper bound, one level type byte and, optionally, a value: 2 + 2
    // + 1 + 2 = 7 bytes. Five bytes are the least accepted; a sixth byte alone is no value and is
    // ignored.
    tBytes payload;
    UWORD minimum; // the driver's after the message
    UWORD maximum;
    bool levelType;
    UWORD position;     // the control's after the message (it starts at 50)
    // A null here also demands that the output holds no "ERROR", so an accepted layout must be
    // applied quietly.
    const char* report; // expected in the output, or null
    bool passedOn;
};

class RangeMessage : public ControllerFixture, public ::testing::WithParamInterface<sRangeCase>
{
};

TEST_P(RangeMessage, AppliesTheLayoutAndPassesItOn)
{
    const sRangeCase& c = GetParam();
    // Puts the control and the controller's last value at 50 under the initial 0..100 range, which
    // is what the rows without a value of their own are clamped from.
    FromA(M_CONTINUOUS_CONTROLLER_VALUE, Word(50));
    mLog.Clear();
    cTraceCapture capture;
    FromA(M_CONTINUOUS_CONTROLLER_RANGE, c.payload);
    const QString out = capture.Stop();

    EXPECT_EQ(mDriver.GetMinimum(), c.minimum);
    EXPECT_EQ(mDriver.GetMaximum(), c.maximum);
    EXPECT_EQ(mDriver.GetLevelType(), c.levelType);
    EXPECT_EQ(mDriver.mPosition, c.position);
    // After a range change the last value must match the control, also when the new bounds pushed
    // it. Otherwise the next tick would report the clamping as a user's move.
    EXPECT_EQ(mDriver.GetController()->GetLastValue(), c.position);
    if (c.report)
        EXPECT_TRUE(out.contains(c.report)) << out.toStdString();
    else
        EXPECT_FALSE(out.contains("ERROR")) << out.toStdString();
    // What is passed on is the payload as received, not the result of applying it: in
    // WithValueOutside, B gets the value 25 although the control stops at 20.
    const std::vector<tBytes> passed = c.passedOn ? std::vector<tBytes>{c.payload} : std::vector<tBytes>{};
    EXPECT_EQ(Payloads("B", M_CONTINUOUS_CONTROLLER_RANGE), passed);
    EXPECT_TRUE(Payloads("A", M_CONTINUOUS_CONTROLLER_RANGE).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RangeMessage,
    ::testing::Values(
        sRangeCase{"WithValue", Concat({Word(10), Word(60), {0xFF}, Word(15)}), 10, 60, true, 15, nullptr, true},
        sRangeCase{"WithValueOutside", Concat({Word(10), Word(20), {0}, Word(25)}), 10, 20, false, 20, nullptr, true},
        sRangeCase{"SixBytesKeepsLastValue", Concat({Word(10), Word(60), {0}, {0x77}}), 10, 60, false, 50, nullptr,
                   true},
        sRangeCase{"SixBytesClampsLastValue", Concat({Word(0), Word(30), {0}, {0}}), 0, 30, false, 30, nullptr, true},
        sRangeCase{"FiveBytesAsInASyncUp", Concat({Word(60), Word(90), {1}}), 60, 90, true, 60, nullptr, true},
        sRangeCase{"EqualBounds", Concat({Word(20), Word(20), {0}, Word(5)}), 20, 20, false, 20, nullptr, true},
        sRangeCase{"MaximumBelowMinimum", Concat({Word(30), Word(20), {0}, Word(25)}), 0, 100, false, 50,
                   "ControllerRangeUpper = 20, is lower than ControllerRangeLower = 30", true},
        sRangeCase{"Short", Concat({Word(10), Word(20)}), 0, 100, false, 50, "Short message rejected", false}),
    [](const ::testing::TestParamInfo<sRangeCase>& info) { return std::string(info.param.what); });

struct sShortCase
{
    UWORD method;
    tBytes payload;
};

// Built on the plain fixture with a delta driver, since that one handles the delta parameter in
// addition to those of the plain controller.
class ShortMessage : public cControlsFixture, public ::testing::WithParamInterface<sShortCase>
{
};

TEST_P(ShortMessage, IsReportedAndRejected)
{
    const sShortCase& c = GetParam();
    cTestDeltaDriver driver("Encoder", 0, 100);
    // A position other than 0, so that a short value message wrongly read as 0 would be seen to
    // move the control.
    driver.mPosition = 9;
    cRecordingObject& other = Make("Other");
    Subscribe(driver.GetAudioObject()->GetHandle(), other, c.method, c.method);
    mLog.Clear();

    cTraceCapture capture;
    // The source is a bare number rather than the listener's handle. A sender is left out when its
    // message is passed on, and that rule would hide a wrongly forwarded message.
    Deliver(Message(0, 77, driver.GetAudioObject()->GetHandle(), c.method, c.payload));
    EXPECT_TRUE(capture.Stop().contains("Short message rejected"));
    EXPECT_EQ(driver.mPosition, 9);
    EXPECT_TRUE(driver.mWrittenDeltas.empty());
    EXPECT_FALSE(driver.GetFaderNull());
    EXPECT_TRUE(mLog.Of("Other").empty());
    // Destroys the recording objects while the driver still exists; the fixture would otherwise
    // keep them past the end of this scope.
    mObjects.clear();
}

// Each payload is one byte below what its parameter needs, or empty: a value and a delta take two
// bytes, a range five, fader null one.
INSTANTIATE_TEST_SUITE_P(Cases, ShortMessage,
                         ::testing::Values(sShortCase{M_CONTINUOUS_CONTROLLER_VALUE, {}},
                                           sShortCase{M_CONTINUOUS_CONTROLLER_VALUE, {0}},
                                           sShortCase{M_CONTINUOUS_CONTROLLER_RANGE, {0, 1, 0, 2}},
                                           sShortCase{M_CONTINUOUS_CONTROLLER_FADER_NULL, {}},
                                           sShortCase{M_CONTINUOUS_CONTROLLER_DELTA, {5}}));

// A subscription that asks for a sync-up is answered at once with the current state, in the same
// layout that the parameter uses when it changes.
TEST_F(ControllerFixture, SyncUpAnswersEachParametersLayout)
{
    mDriver.mPosition = 42;
    mDriver.mTouched = true;
    Tick();
    // Written to the driver directly, so no message is sent and the range answer must come from
    // the driver's present state. The upper bound 300 needs both bytes, {1, 44}, and so checks the
    // byte order too.
    mDriver.WriteControllerRange(5, 300, true);
    cRecordingObject& late = Make("Late");
    // Each subscription gets its own receiving number, so the four answers can be told apart in
    // the log. The final argument asks for the sync-up.
    Subscribe(Handle(), late, 5000, M_CONTINUOUS_CONTROLLER_VALUE, 1);
    Subscribe(Handle(), late, 5001, M_CONTINUOUS_CONTROLLER_TOUCHED, 1);
    Subscribe(Handle(), late, 5002, M_CONTINUOUS_CONTROLLER_RANGE, 1);
    cTraceCapture capture;
    Subscribe(Handle(), late, 5003, M_CONTINUOUS_CONTROLLER_FADER_NULL, 1);
    EXPECT_TRUE(capture.Stop().contains("UpdateNewObject needs overloading to enable sync-up"));

    EXPECT_EQ(Payloads("Late", 5000), std::vector<tBytes>{Word(42)});
    EXPECT_EQ(Payloads("Late", 5001), std::vector<tBytes>{{1}});
    // The answer to a range sync-up is the five-byte form without a value, and level type on is
    // written as 0xFF.
    EXPECT_EQ(Payloads("Late", 5002), std::vector<tBytes>{Concat({Word(5), Word(300), {0xFF}})});
    EXPECT_TRUE(Payloads("Late", 5003).empty());
}

// Without a reading of its own, the sync-up would answer with a last value that has not yet been
// taken from the control instead of 42.
TEST_F(ControllerFixture, SyncUpBeforeTheFirstTickReadsTheControl)
{
    mDriver.mPosition = 42;
    mDriver.mTouched = true;
    cRecordingObject& late = Make("Late");
    Subscribe(Handle(), late, 5000, M_CONTINUOUS_CONTROLLER_VALUE, 1);
    EXPECT_EQ(Payloads("Late", 5000), std::vector<tBytes>{Word(42)});
    Subscribe(Handle(), late, 5001, M_CONTINUOUS_CONTROLLER_TOUCHED, 1);
    EXPECT_EQ(Payloads("Late", 5001), std::vector<tBytes>{{1}});
    // That reading was the first one: the next tick sends only changes.
    Tick();
    EXPECT_TRUE(Payloads("A", M_CONTINUOUS_CONTROLLER_VALUE).empty());
    mDriver.mPosition = 43;
    Tick();
    // The 42 is the sync-up answer and the 43 is the tick's change. A second 42 between them would
    // mean that the tick had treated the first reading as news.
    EXPECT_EQ(Payloads("Late", 5000), (std::vector<tBytes>{Word(42), Word(43)}));
}

// Posting queues a message on the router instead of writing the control. As no subscriber is its
// source, nobody is left out when it is passed on and both A and B receive it.
TEST_F(ControllerFixture, PostedValueIsClampedReportedAndReachesEverySubscriber)
{
    cTraceCapture capture;
    mDriver.PostContinuousControllerValue(150);
    EXPECT_TRUE(capture.Stop().contains("PostCCValue provided out of range value. Min:0, Max:100, Val:150, \"Fader\""));
    EXPECT_EQ(mDriver.mPosition, 0); // applied only on delivery
    // Delivers the queued message; only now does the control move, to the clamped 100 rather than
    // the posted 150.
    mRouter->SyscallPoll();
    EXPECT_EQ(mDriver.mPosition, 100);
    EXPECT_EQ(Payloads("A", M_CONTINUOUS_CONTROLLER_VALUE), std::vector<tBytes>{Word(100)});
    EXPECT_EQ(Payloads("B", M_CONTINUOUS_CONTROLLER_VALUE), std::vector<tBytes>{Word(100)});

    // The counterpart: a value within the range is posted without a report.
    cTraceCapture quiet;
    mDriver.PostContinuousControllerValue(7);
    mRouter->SyscallPoll();
    EXPECT_FALSE(quiet.Stop().contains("PostCCValue"));
    EXPECT_EQ(mDriver.mPosition, 7);
}

TEST_F(ControllerFixture, PostedRangeAndValueSendsSevenBytesThenTheValue)
{
    // The posting call takes no level type, so the one set here has to come back in the message as
    // 0xFF.
    mDriver.WriteControllerRange(0, 100, true);
    cTraceCapture capture;
    mDriver.PostContinuousControllerRangeAndValue(10, 20, 25);
    mRouter->SyscallPoll();
    EXPECT_TRUE(capture.Stop().contains(
        "PostContinuousControllerRangeAndValue provided out of range values. Min:10, Max:20, Val:25"));
    EXPECT_EQ(mDriver.GetMinimum(), 10);
    EXPECT_EQ(mDriver.GetMaximum(), 20);
    EXPECT_EQ(mDriver.mPosition, 20);
    // The value is clamped to the new bounds before it is sent, 25 to 20, so subscribers receive
    // the corrected number in both messages.
    EXPECT_EQ(Payloads("A", M_CONTINUOUS_CONTROLLER_RANGE),
              std::vector<tBytes>{Concat({Word(10), Word(20), {0xFF}, Word(20)})});
    EXPECT_EQ(Payloads("A", M_CONTINUOUS_CONTROLLER_VALUE), std::vector<tBytes>{Word(20)});
    // The range goes before the value.
    std::vector<UWORD> order;
    for (const auto& seen : mLog.Of("A"))
        order.push_back(seen.mMethod);
    // In this order a receiver already holds the new bounds when the value message arrives.
    EXPECT_EQ(order, (std::vector<UWORD>{M_CONTINUOUS_CONTROLLER_RANGE, M_CONTINUOUS_CONTROLLER_VALUE}));
}

// ---------------------------------------------------------------------------------------------
// Deltas

struct sDeltaCase
{
    const char* what;
    bool slow;
    std::vector<SWORD> read; // one per tick
    std::vector<SWORD> sent;
};

// Feeds the encoder one delta per tick and compares the whole list sent, so a missing, extra or
// merged delta shows up.
class DeltaSequence : public cControlsFixture, public ::testing::WithParamInterface<sDeltaCase>
{
};

TEST_P(DeltaSequence, SendsTheExpectedDeltas)
{
    const sDeltaCase& c = GetParam();
    cTestDeltaDriver driver("Encoder", 0, 100);
    if (c.slow)
        driver.UseSlowDeltaGeneration();
    cRecordingObject& listener = Make("Listener");
    Subscribe(driver.GetAudioObject()->GetHandle(), listener, 6000, M_CONTINUOUS_CONTROLLER_DELTA);
    driver.mDeltas.assign(c.read.begin(), c.read.end());
    // One tick for each delta read and none after, so a delta still held by slow generation when
    // the input ends is not sent.
    for (size_t i = 0; i < c.read.size(); ++i)
        Tick();

    std::vector<SWORD> sent;
    for (const tBytes& payload : Payloads("Listener", 6000)) {
        ASSERT_EQ(payload.size(), 2u);
        // The high byte comes first and the 16 bits are then taken as signed: 0xFF, 0xFB is 65531
        // and so -5.
        sent.push_back(SWORD(UWORD(payload[0] << 8 | payload[1])));
    }
    EXPECT_EQ(sent, c.sent);
    mObjects.clear();
}

// Normal mode sends each delta that is not 0, from the first tick on. Slow mode holds one and
// sends the sum on the next tick. For 3, 4, 0, 5, -5 it holds 3, sends 7, has nothing to hold at
// 0, holds 5, and sends nothing because 5 - 5 is 0. A held 1 followed by 0 still goes out as 1.
// The sum wraps at 16 bits: 30000 + 30000 = 60000, read as -5536. In SlowNegative, -4 is still
// held at the end.
INSTANTIATE_TEST_SUITE_P(Cases, DeltaSequence,
                         ::testing::Values(sDeltaCase{"Normal", false, {3, 4, 0, 5, -5}, {3, 4, 5, -5}},
                                           sDeltaCase{"SlowSumsPairs", true, {3, 4, 0, 5, -5}, {7}},
                                           sDeltaCase{"SlowHeldThenQuiet", true, {1, 0, 2, 0}, {1, 2}},
                                           sDeltaCase{"SlowNothingToHold", true, {0, 0, 0}, {}},
                                           sDeltaCase{"SlowSixteenBitSum", true, {30000, 30000}, {-5536}},
                                           sDeltaCase{"SlowNegative", true, {-2, -3, -4}, {-5}}),
                         [](const ::testing::TestParamInfo<sDeltaCase>& info) { return std::string(info.param.what); });

TEST_F(cControlsFixture, OneTickSendsTheDeltaThenTheValueThenTouched)
{
    cTestDeltaDriver driver("Encoder", 0, 100);
    cRecordingObject& listener = Make("Listener");
    const UWORD handle = driver.GetAudioObject()->GetHandle();
    // Relies on the parameters from value to delta being consecutive, with touched among them.
    for (UWORD method = M_CONTINUOUS_CONTROLLER_VALUE; method <= M_CONTINUOUS_CONTROLLER_DELTA; ++method)
        Subscribe(handle, listener, method, method);
    Tick(); // the first tick
    mLog.Clear();
    // All three things change between two ticks, so a single tick has to send them and the log
    // shows their order.
    driver.mDeltas = {2};
    driver.mPosition = 9;
    driver.mTouchedState = true;
    Tick();
    std::vector<UWORD> order;
    for (const auto& seen : mLog.Of("Listener"))
        order.push_back(seen.mMethod);
    EXPECT_EQ(order, (std::vector<UWORD>{M_CONTINUOUS_CONTROLLER_DELTA, M_CONTINUOUS_CONTROLLER_VALUE,
                                         M_CONTINUOUS_CONTROLLER_TOUCHED}));
    mObjects.clear();
}

TEST_F(cControlsFixture, DeltaFromASubscriberGoesToTheControlAndIsPassedOn)
{
    cTestDeltaDriver driver("Encoder", 0, 100);
    cRecordingObject& a = Make("A");
    cRecordingObject& b = Make("B");
    const UWORD handle = driver.GetAudioObject()->GetHandle();
    Subscribe(handle, a, M_CONTINUOUS_CONTROLLER_DELTA, M_CONTINUOUS_CONTROLLER_DELTA);
    Subscribe(handle, b, M_CONTINUOUS_CONTROLLER_DELTA, M_CONTINUOUS_CONTROLLER_DELTA);
    // A negative delta travels as its 16-bit pattern: -300 is 65236, or 0xFE, 0xD4. The control
    // must get it back with its sign.
    Deliver(Message(0, a.GetHandle(), handle, M_CONTINUOUS_CONTROLLER_DELTA, Word(UWORD(SWORD(-300)))));
    EXPECT_EQ(driver.mWrittenDeltas, std::vector<SWORD>{-300});
    EXPECT_EQ(Payloads("B", M_CONTINUOUS_CONTROLLER_DELTA), std::vector<tBytes>{Word(UWORD(SWORD(-300)))});
    EXPECT_TRUE(Payloads("A", M_CONTINUOUS_CONTROLLER_DELTA).empty());
    // The delta variant still handles the plain controller's parameters.
    Deliver(Message(0, a.GetHandle(), handle, M_CONTINUOUS_CONTROLLER_VALUE, Word(12)));
    EXPECT_EQ(driver.mPosition, 12);
    mObjects.clear();
}

// A driver without an object has nothing to post through, so both calls report the missing object
// and the router's buffer stays empty.
TEST_F(cControlsFixture, SlowDeltaWithoutAnObjectIsReported)
{
    cTestDeltaDriver driver(nullptr, 0, 100);
    cTraceCapture capture;
    driver.UseSlowDeltaGeneration();
    driver.PostContinuousControllerValue(3);
    const QString out = capture.Stop();
    EXPECT_EQ(out.count("ERROR: Audio object not created!"), 2);
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Link commands and the driver's object

/// A system builder in gSystemBuilder for reading back the queued commands.
class LinkFixture : public cControlsFixture
{
protected:
    /// The command one call queued; the builder is emptied again.
    sParameterLinkingCommand Queued(const std::function<void()>& link)
    {
        // Compared with the count after the call, this proves that exactly one command was queued,
        // so the head read below belongs to this call.
        const ULONG before = mBuilder.GetRequested();
        link();
        EXPECT_EQ(mBuilder.GetRequested(), before + 1);
        // Has to be taken before the builder is emptied in the next step.
        sParameterLinkingCommand head = mBuilder.GetHead();
        mBuilder.AbortAllLinksAndExitbusy();
        return head;
    }

    vntest::cTestSystemBuilder mBuilder;
};

// One link call and the command it should queue. In a plain link the other object is the source
// and the knob the destination; a reverse link swaps the two, both paths and parameters.
struct sLinkExpectation
{
    const char* what;
    std::function<void(cTestDeltaDriver&)> link;
    UWORD sourceParam;
    const char* sourcePath;
    UWORD destParam;
    const char* destinationPath;
    UBYTE sync;
    // Taken from the remove argument: 1 asks for the link to be undone and 0 for it to be made,
    // with the other fields filled in the same way.
    UBYTE remove;
    UBYTE bidirect;
};

class ControllerLink : public LinkFixture, public ::testing::WithParamInterface<sLinkExpectation>
{
};

TEST_P(ControllerLink, QueuesTheCommand)
{
    const sLinkExpectation& e = GetParam();
    cTestDeltaDriver driver("Knob", 0, 100);
    const sParameterLinkingCommand command = Queued([&] { e.link(driver); });
    EXPECT_EQ(command.SourceParam, e.sourceParam);
    EXPECT_STREQ(command.mSourcePath, e.sourcePath);
    EXPECT_EQ(command.DestParam, e.destParam);
    EXPECT_STREQ(command.mDestinationPath, e.destinationPath);
    EXPECT_EQ(command.Sync, e.sync);
    EXPECT_EQ(command.Remove, e.remove);
    EXPECT_EQ(command.Bidirect, e.bidirect);
    EXPECT_EQ(command.DataGram, 0);
    EXPECT_FALSE(command.mLinkFailedCallback);
}

// The knob's own end is fixed by the call: 4096 for a value link, 4098 for a range and 4100 for a
// delta. The range calls have no two-way argument and queue 0 for it. The delta link is the one
// without sync; a delta is a step, not a state that could be asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerLink,
    ::testing::Values(sLinkExpectation{"Link", [](cTestDeltaDriver& d) { d.Link("unit/Gain", 4100, 0, true); }, 4100,
                                       "unit/Gain", 4096, "Knob", 1, 0, 1},
                      sLinkExpectation{"LinkRemove", [](cTestDeltaDriver& d) { d.Link("Gain", 4100, 1, false); }, 4100,
                                       "Gain", 4096, "Knob", 1, 1, 0},
                      sLinkExpectation{"ReverseLink", [](cTestDeltaDriver& d) { d.ReverseLink("Gain", 4101, 0, true); },
                                       4096, "Knob", 4101, "Gain", 1, 0, 1},
                      sLinkExpectation{"LinkRange", [](cTestDeltaDriver& d) { d.LinkRange("Gain", 4102, 1); }, 4102,
                                       "Gain", 4098, "Knob", 1, 1, 0},
                      sLinkExpectation{"ReverseLinkRange",
                                       [](cTestDeltaDriver& d) { d.ReverseLinkRange("Gain", 4103, 0); }, 4098, "Knob",
                                       4103, "Gain", 1, 0, 0},
                      sLinkExpectation{"ReverseLinkDelta",
                                       [](cTestDeltaDriver& d) { d.ReverseLinkDelta("Pan", 4104, 1, true); }, 4100,
                                       "Knob", 4104, "Pan", 0, 1, 1}),
    [](const ::testing::TestParamInfo<sLinkExpectation>& info) { return std::string(info.param.what); });

// Both kinds of call are tried, one with the driver as destination and one as source, since each
// must notice the missing object before it queues a command.
TEST_F(LinkFixture, DriverWithoutAnObjectQueuesNothing)
{
    cTestControllerDriver driver(nullptr, 0, 10);
    cTraceCapture capture;
    driver.Link("Gain", 4096, 0, false);
    driver.ReverseLinkRange("Gain", 4096, 0);
    EXPECT_EQ(capture.Stop().count("ERROR: Audio object not created!"), 2);
    EXPECT_EQ(mBuilder.GetRequested(), 0u);
}

// A two-way link is made by asking the source to inform the control with a sync-up, then
// subscribing the source to the control without one. A user's move that a tick sent between that
// subscription and the source's answer reaches the source after it answered, so the source ends at
// the move: the answer written on the control would show a value the unit no longer holds, for good
// (seen when a fader was dragged right after its page linked it).
struct sLinkAnswerCase
{
    const char* what;
    bool linkAsked;               // the driver asked for the two-way link (else a subscriber of its own)
    bool movedBefore;             // a tick sent the user's move before the answer came
    UWORD shown;                  // the control after the answer
    std::vector<tBytes> passedOn; // the answer as the other subscriber received it
};

class LinkAnswer : public LinkFixture, public ::testing::WithParamInterface<sLinkAnswerCase>
{
};

TEST_P(LinkAnswer, OneOutdatedByTheUsersMoveIsNotShown)
{
    const sLinkAnswerCase& c = GetParam();
    cTestControllerDriver driver("Fader", 0, 100);
    const UWORD fader = driver.GetController()->GetHandle();
    cRecordingObject& other = Make("Other");
    cRecordingObject& mixer = Make("Mixer");
    Subscribe(fader, other, M_CONTINUOUS_CONTROLLER_VALUE, M_CONTINUOUS_CONTROLLER_VALUE);
    Tick(); // the first reading, at 0
    if (c.linkAsked) {
        // The call makes the driver expect an answer from its source. The queued command is then
        // dropped, since the test itself delivers the messages that carrying out the link would
        // cause.
        driver.Link("Mixer", 4102, 0, true);
        mBuilder.AbortAllLinksAndExitbusy();
    }
    // The builder's second half of the link: the source subscribes to the control.
    Subscribe(fader, mixer, 4102, M_CONTINUOUS_CONTROLLER_VALUE);
    if (c.movedBefore) {
        driver.MoveByHand(70);
        Tick();
        // The precondition for an outdated answer: the source has already received 70, so the 30
        // that follows was given before it and must not win. An assertion, because the later
        // checks mean nothing without it.
        ASSERT_EQ(Payloads("Mixer", 4102), std::vector<tBytes>{Word(70)});
    }
    // Removes the 70 just sent, so that anything found for the source after the answer was caused
    // by the answer.
    mLog.Clear();
    const auto fromMixer = [&](UWORD value) {
        Deliver(Message(0, mixer.GetHandle(), fader, M_CONTINUOUS_CONTROLLER_VALUE, Word(value)));
    };
    // Expected by the driver and overtaken by the move, 30 is dropped: the control stays at 70 and
    // the other subscriber hears nothing. In the other two rows 30 is shown and passed on.
    fromMixer(30); // the answer
    EXPECT_EQ(driver.mPosition, c.shown);
    EXPECT_EQ(Payloads("Other", M_CONTINUOUS_CONTROLLER_VALUE), c.passedOn);
    Tick();
    EXPECT_TRUE(Payloads("Mixer", 4102).empty()) << "nothing is sent back to the source";
    // One answer per link: the source's next value is a later change, shown and passed on.
    fromMixer(40);
    EXPECT_EQ(driver.mPosition, 40);
    EXPECT_EQ(Payloads("Other", M_CONTINUOUS_CONTROLLER_VALUE).back(), Word(40));
}

// The last row goes through the same move and the same 30 as the first, but no link was asked for.
// There is then no answer to wait for, so 30 counts as a change and is shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkAnswer,
    ::testing::Values(sLinkAnswerCase{"AfterTheUsersMove", true, true, 70, {}},
                      sLinkAnswerCase{"BeforeAnyMove", true, false, 30, {Word(30)}},
                      sLinkAnswerCase{"FromASubscriberNotALinksSource", false, true, 30, {Word(30)}}),
    [](const ::testing::TestParamInfo<sLinkAnswerCase>& info) { return std::string(info.param.what); });

// Expecting an answer must end when the source unsubscribes. If it did not, the next value from
// the same object would be taken for the outdated answer, and the control would stay at 70.
TEST_F(LinkFixture, ALinkAnswerIsNotAwaitedAfterItsSourceLeft)
{
    cTestControllerDriver driver("Fader", 0, 100);
    const UWORD fader = driver.GetController()->GetHandle();
    cRecordingObject& mixer = Make("Mixer");
    Tick();
    driver.Link("Mixer", 4102, 0, true);
    mBuilder.AbortAllLinksAndExitbusy();
    Subscribe(fader, mixer, 4102, M_CONTINUOUS_CONTROLLER_VALUE);
    // Sent to the source by the following tick, this move is what would make a pending answer
    // outdated.
    driver.MoveByHand(70);
    Tick();
    // Unlinked before its answer came, then a one-way link's value: shown.
    Deliver(Message(0, mixer.GetHandle(), fader, M_OBJECT_REMOVE_FROM_INFORM_LIST,
                    Concat({Word(0), Word(mixer.GetHandle()), Word(4102), Word(M_CONTINUOUS_CONTROLLER_VALUE)})));
    Deliver(Message(0, mixer.GetHandle(), fader, M_CONTINUOUS_CONTROLLER_VALUE, Word(30)));
    EXPECT_EQ(driver.mPosition, 30);
}

// A link's source on another host whose connection ended before its answer came: the connection's
// number comes back with a new peer, whose values are changes and are shown (one taken for the
// old link's outdated answer would be dropped).
TEST_F(LinkFixture, ALinkAnswerIsNotAwaitedAfterItsConnectionEnded)
{
    constexpr UWORD kConnection = 3;
    constexpr UWORD kRemoteMixer = 0x0120;
    cTestControllerDriver driver("Fader", 0, 100);
    const UWORD fader = driver.GetController()->GetHandle();
    Tick();
    driver.Link("unit/Mixer", 4102, 0, true);
    mBuilder.AbortAllLinksAndExitbusy();
    // The source is on another host, so its subscription is delivered as a raw message carrying
    // its connection and handle instead of being made through a local recording object.
    Deliver(Message(
        kConnection, kRemoteMixer, fader, M_OBJECT_ADD_TO_INFORM_LIST,
        Concat({Word(kConnection), Word(kRemoteMixer), Word(4102), Word(M_CONTINUOUS_CONTROLLER_VALUE), {0, 0}})));
    driver.MoveByHand(70);
    Tick();
    // Ends the connection with the answer still outstanding; whatever the driver expected from it
    // has to be forgotten here.
    mRouter->ConnectionTerminated(kConnection, true);
    // Same connection number and same handle as before, so the sender cannot be told from the old
    // source by its address alone.
    Deliver(Message(kConnection, kRemoteMixer, fader, M_CONTINUOUS_CONTROLLER_VALUE, Word(30)));
    EXPECT_EQ(driver.mPosition, 30);
}

/// A driver that forgets to delete its object.
class cForgetfulDriver : public cAudioDriver
{
public:
    // Stores the object without any destructor of its own to delete it, which leaves the base
    // class to deal with an object that is still there.
    explicit cForgetfulDriver(cNetObject* object) { mAudioObject = object; }
};

TEST_F(cControlsFixture, DriverDestroyedWithItsObjectReportsAndUnregistersIt)
{
    std::unique_ptr<cRecordingObject> object = std::make_unique<cRecordingObject>(mLog, "Orphan", 1, true);
    ASSERT_EQ(mRouter->GetHandle("Orphan"), object->GetHandle());
    cTraceCapture capture;
    {
        // The inner scope runs the driver's destructor while the object is alive and the output is
        // still being captured.
        cForgetfulDriver driver(object.get());
    }
    EXPECT_TRUE(capture.Stop().contains("ERROR - The audio object should have been destroyed by now"));
    // The object is left to whoever still holds it, but nothing reaches it any more.
    EXPECT_EQ(mRouter->GetHandle("Orphan"), 0xFFFF);
    EXPECT_FALSE(object->IsRegistered());
    Tick();
    // The object still exists, so being alive is not enough to be ticked: unregistering must have
    // taken it off the tick list too.
    EXPECT_TRUE(mLog.Of("tick:Orphan").empty());
}

TEST_F(cControlsFixture, DestroyAudioObjectDeletesAndForgetsIt)
{
    // The object is handed over as a bare pointer, and the explicit destroy call below is what
    // deletes it.
    cForgetfulDriver driver(new cRecordingObject(mLog, "Owned", 1));
    ASSERT_NE(mRouter->GetHandle("Owned"), 0xFFFF);
    driver.DestroyAudioObject();
    // The pointer has to be cleared along with the deletion, or the driver's destructor would find
    // an object that no longer exists.
    EXPECT_EQ(driver.GetAudioObject(), nullptr);
    EXPECT_EQ(mRouter->GetHandle("Owned"), 0xFFFF);
}

/// A named driver built without its object, as a subclass that makes its own does.
class cNoObjectDriver : public cContinuousControllerDriver
{
public:
    // The final false is the create flag: the driver gets its name but makes and registers no
    // object.
    cNoObjectDriver()
        : cContinuousControllerDriver("Bare", 0, 10, false, false)
    {
    }
    bool ReadControllerTouched() override { return false; }
    UWORD ReadControllerValue() override { return 0; }
    void WriteControllerValue(UWORD) override { }
};

TEST_F(cControlsFixture, NamedDriverWithoutTheCreateFlagHasNoObject)
{
    cNoObjectDriver bare;
    EXPECT_EQ(bare.GetAudioObject(), nullptr);
    EXPECT_EQ(mRouter->GetHandle("Bare"), 0xFFFF);
}

// Unlike the forgetful driver above, this one deletes its object when destroyed, which also frees
// the name on the router.
TEST_F(cControlsFixture, ControllerDriverDeletesItsObject)
{
    {
        cTestControllerDriver driver("Fader", 0, 10);
        EXPECT_NE(mRouter->GetHandle("Fader"), 0xFFFF);
    }
    EXPECT_EQ(mRouter->GetHandle("Fader"), 0xFFFF);
    Tick(); // the tick list no longer holds it
}

// Drivers named after construction (a QML control gets its name later) make their object then.
struct sLateNameCase
{
    const char* what;
    bool delta;             // a controller with delta, else a switch
    const char* first;      // given after construction
    const char* second;     // given next; null for none
    // Also the return value expected from the second naming call: false when the name is refused
    // and the first object is kept.
    bool secondMade;        // whether the second name replaced the first object
    const char* registered; // the object's name afterwards, null for none
    const char* gone;       // a name that must no longer be registered
    bool reported;          // whether the registry reported a refused name
};

class LateName : public cControlsFixture, public ::testing::WithParamInterface<sLateNameCase>
{
};

// Naming a driver again replaces its object, but only if the new name is accepted. On a name that
// is already registered the old object must remain in place, still registered and still polled.
TEST_P(LateName, MakesOrReplacesTheObjectAndKeepsItWhenTheNameIsRefused)
{
    const sLateNameCase& c = GetParam();
    // Has two jobs: it occupies the name that the refusal rows ask for, and later it listens to
    // the driver's object.
    cRecordingObject& taken = Make("Taken", 1);
    vntest::cTestSwitchDriver key(nullptr, true);
    vntest::cTestDeltaDriver encoder(nullptr, 0, 100);
    // Both drivers are built in each row but only the chosen one is named. The cast gives the two
    // branches a common type, so that the reference binds to the driver itself.
    cAudioDriver& driver = c.delta ? static_cast<cAudioDriver&>(encoder) : key;
    auto name = [&](const char* n) {
        return c.delta ? encoder.CreateDeltaController(n) : key.CreateSwitchObject(n, true);
    };
    ASSERT_EQ(driver.GetAudioObject(), nullptr);

    EXPECT_TRUE(name(c.first));
    cTraceCapture capture;
    if (c.second) {
        EXPECT_EQ(name(c.second), c.secondMade);
    }
    EXPECT_EQ(capture.Stop().contains("Net object name is not unique"), c.reported);

    ASSERT_NE(driver.GetAudioObject(), nullptr);
    EXPECT_STREQ(driver.GetAudioObject()->GetName(), c.registered);
    EXPECT_EQ(mRouter->GetHandle(c.registered), driver.GetAudioObject()->GetHandle());
    if (c.gone) {
        EXPECT_EQ(mRouter->GetHandle(c.gone), 0xFFFF);
    }
    // A refused name must not disturb its holder: "Taken" still leads to the original object.
    EXPECT_EQ(mRouter->GetHandle("Taken"), taken.GetHandle());

    // The kept object is the one polled: a changed control is sent on the second tick.
    Subscribe(driver.GetAudioObject()->GetHandle(), taken, PARAMETER_BASE, PARAMETER_BASE);
    // The first tick only takes the starting point, so the changes made after it count as changes.
    Tick();
    key.mState = 1;
    encoder.mPosition = 7;
    Tick();
    // A controller's value takes two bytes and a switch state one. Exactly one payload is
    // expected, so an old object still being polled beside the new one would be noticed if it
    // reached this listener.
    EXPECT_EQ(Payloads("Taken", PARAMETER_BASE), std::vector<tBytes>{c.delta ? Word(7) : tBytes{1}});
}

// Renaming from "Key" to "Key 2" must free "Key"; asking for "Taken" must be reported and leave
// "Key" in use. The delta rows repeat the same three situations with the encoder.
INSTANTIATE_TEST_SUITE_P(
    Cases, LateName,
    ::testing::Values(sLateNameCase{"SwitchNamedOnce", false, "Key", nullptr, false, "Key", nullptr, false},
                      sLateNameCase{"SwitchRenamed", false, "Key", "Key 2", true, "Key 2", "Key", false},
                      sLateNameCase{"SwitchRefusedName", false, "Key", "Taken", false, "Key", nullptr, true},
                      sLateNameCase{"DeltaNamedOnce", true, "Encoder", nullptr, false, "Encoder", nullptr, false},
                      sLateNameCase{"DeltaRenamed", true, "Encoder", "Encoder 2", true, "Encoder 2", "Encoder", false},
                      sLateNameCase{"DeltaRefusedName", true, "Encoder", "Taken", false, "Encoder", nullptr, true}),
    [](const ::testing::TestParamInfo<sLateNameCase>& info) { return std::string(info.param.what); });

// A null name is refused by returning false, and the driver stays as it was built, without an
// object.
TEST_F(cControlsFixture, NoNameMakesNoObject)
{
    vntest::cTestSwitchDriver key(nullptr, true);
    vntest::cTestDeltaDriver encoder(nullptr, 0, 100);
    EXPECT_FALSE(key.CreateSwitchObject(nullptr, true));
    EXPECT_FALSE(encoder.CreateDeltaController(nullptr));
    EXPECT_EQ(key.GetAudioObject(), nullptr);
    EXPECT_EQ(encoder.GetAudioObject(), nullptr);
}

} // namespace

/*
 * Checks how a meter turns received messages into a displayed value and a peak, and what it passes
 * on to a subscriber. Table-driven cases deliver raw payloads to the meter's handle, and the test
 * driver records each pair it is told to show. A second fixture subscribes a recording object to
 * the meter's parameters, so that a case can check that a message is applied, reported where
 * malformed, and forwarded or held back. The meter keeps its state between messages, so the order
 * of the inputs within a case decides the result.
 */
#include "VNNet/Controls/MeterNet.h"

#include "tests/VNNet/Controls/ControlsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using vntest::cControlsFixture;
using vntest::Concat;
using vntest::cRecordingObject;
using vntest::cTestMeterDriver;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;

using tShown = std::pair<SWORD, SWORD>; // display, peak

// One M_METER_VALUE message. A jump of 1 makes the meter take the value at once instead of moving
// by its attack or decay step.
struct sInput
{
    SWORD value;
    UBYTE jump;
};

// The meter's settings, the messages sent to it and the pairs it must show, one pair for each
// input. The text in what becomes part of the gtest name, so it must be unique in the table and
// free of spaces and punctuation.
struct sMeterCase
{
    const char* what;
    SWORD attack;
    SWORD decay;
    bool peakHold;
    UBYTE holdCount;
    std::vector<sInput> inputs;
    std::vector<tShown> shown;
};

class MeterSequence : public cControlsFixture, public ::testing::WithParamInterface<sMeterCase>
{
};

TEST_P(MeterSequence, ShowsTheBallistics)
{
    const sMeterCase& c = GetParam();
    cTestMeterDriver meter("Meter", c.attack, c.decay, c.peakHold, c.holdCount);
    const UWORD handle = meter.GetMeter()->GetHandle();
    // The cast to UWORD keeps the bit pattern of negative values: -5000 is sent as 0xEC, 0x78,
    // followed by the jump byte.
    for (const sInput& input : c.inputs)
        Deliver(Message(5, 3, handle, M_METER_VALUE, Concat({Word(UWORD(input.value)), {input.jump}})));
    EXPECT_EQ(meter.mShown, c.shown);
}

// With a hold count of 3, the peak 100 survives 50 and 40, and the third lower value, 30, replaces
// it. PeakComparesTheReceivedValue has steps of 10: receiving 100 shows only 10 but sets the peak
// to 100, and two lower values later the peak becomes the received 80 while the display is at 30.
// In the last case a fall is given a step of +1000: 32000 + 1000 = 33000 must stop at 32767, where
// sixteen bits would wrap to -32536.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeterSequence,
    ::testing::Values(
        sMeterCase{"FirstValueJumps", 256, -256, false, 0, {{-5000, 0}}, {{-5000, -5000}}},
        sMeterCase{"AttackLimitsTheRise",
                   300,
                   -256,
                   false,
                   0,
                   {{0, 0}, {1000, 0}, {1000, 0}, {1000, 0}, {1000, 0}},
                   {{0, 0}, {300, 300}, {600, 600}, {900, 900}, {1000, 1000}}},
        sMeterCase{"DecayLimitsTheFall",
                   300,
                   -256,
                   false,
                   0,
                   {{1000, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
                   {{1000, 1000}, {744, 744}, {488, 488}, {232, 232}, {0, 0}}},
        sMeterCase{
            "InstantAttack", 32767, -256, false, 0, {{-32767, 0}, {20000, 0}}, {{-32767, -32767}, {20000, 20000}}},
        sMeterCase{"InstantDecay", 256, -32767, false, 0, {{1000, 0}, {-20000, 0}}, {{1000, 1000}, {-20000, -20000}}},
        sMeterCase{"JumpFlagSkipsTheBallistics",
                   10,
                   -10,
                   true,
                   5,
                   {{0, 0}, {5000, 1}, {0, 0}},
                   {{0, 0}, {5000, 5000}, {4990, 5000}}},
        sMeterCase{"PeakHeldForTheHoldCount",
                   32767,
                   -32767,
                   true,
                   3,
                   {{0, 0}, {100, 0}, {50, 0}, {40, 0}, {30, 0}, {20, 0}, {120, 0}},
                   {{0, 0}, {100, 100}, {50, 100}, {40, 100}, {30, 30}, {20, 30}, {120, 120}}},
        sMeterCase{"HoldCountZeroHoldsUntilHigher",
                   32767,
                   -32767,
                   true,
                   0,
                   {{0, 0}, {100, 0}, {50, 0}, {10, 0}, {200, 0}},
                   {{0, 0}, {100, 100}, {50, 100}, {10, 100}, {200, 200}}},
        sMeterCase{"PeakComparesTheReceivedValue",
                   10,
                   -10,
                   true,
                   2,
                   {{0, 0}, {100, 0}, {90, 0}, {80, 0}},
                   {{0, 0}, {10, 100}, {20, 100}, {30, 80}}},
        sMeterCase{"SumsTakenInThirtyTwoBits",
                   1000,
                   -1000,
                   false,
                   0,
                   {{32000, 0}, {32767, 0}, {-32000, 1}, {-32768, 0}},
                   {{32000, 32000}, {32767, 32767}, {-32000, -32000}, {-32768, -32768}}},
        sMeterCase{"StepOfTheWrongSignDoesNotWrap",
                   1000,
                   1000,
                   false,
                   0,
                   {{32000, 0}, {31000, 0}},
                   {{32000, 32000}, {32767, 32767}}}),
    [](const ::testing::TestParamInfo<sMeterCase>& info) { return std::string(info.param.what); });

TEST(MeterNet, CalculateNewMeterValuesLeavesTheDriverAlone)
{
    cRegistryRouter router;
    // The global must point to the router while the meter is created and destroyed. The inner
    // block ends the meter's life before the pointer is cleared.
    gRegistryRouter = &router;
    {
        cTestMeterDriver meter("Meter", 100, -100, false, 0);
        // Called directly, the calculation limits even the first value to one step, whereas a
        // first value that arrives as a message jumps, as FirstValueJumps expects.
        meter.GetMeter()->CalculateNewMeterValues(500);
        EXPECT_EQ(meter.GetMeter()->GetDisplayValue(), -32667); // from -32767 by one attack step
        EXPECT_EQ(meter.GetMeter()->GetPeakValue(), -32667);
        EXPECT_TRUE(meter.mShown.empty());
        // 32767 stands for no limit and is not simply added: the sum would be -32667 + 32767 =
        // 100, but the display must reach 500.
        meter.GetMeter()->SetAttackStep(32767);
        meter.GetMeter()->CalculateNewMeterValues(500);
        EXPECT_EQ(meter.GetMeter()->GetDisplayValue(), 500);
    }
    gRegistryRouter = nullptr;
}

/// Meter "Meter" with subscriber "Copy" of every parameter, each under its own method.
class MeterFixture : public cControlsFixture
{
protected:
    MeterFixture()
        : mMeter("Meter", 256, -256, false, 4)
        , mCopy(Make("Copy"))
    {
        // Source and destination method are the same, so the method of a message in the log tells
        // which parameter was forwarded.
        for (UWORD method = PARAMETER_BASE; method < PARAMETER_BASE + cMeterNet::kNumberOfParameters; ++method)
            Subscribe(Handle(), mCopy, method, method);
        // Drops what was logged during the subscriptions, so that the tests see only the traffic
        // they cause.
        mLog.Clear();
    }
    // mObjects is inherited and would otherwise outlive mMeter; clearing it here makes its objects
    // go while the meter still exists.
    ~MeterFixture() override { mObjects.clear(); }
    UWORD Handle() const { return mMeter.GetMeter()->GetHandle(); }

    cTestMeterDriver mMeter;
    cRecordingObject& mCopy;
};

// A message to one parameter, the check of its effect on the meter, and the text expected in the
// trace. A null report means that the trace must hold no "ERROR".
struct sParameterCase
{
    const char* what;
    UWORD method;
    tBytes payload;
    std::function<void(const cTestMeterDriver&)> check;
    const char* report;
};

class MeterParameter : public MeterFixture, public ::testing::WithParamInterface<sParameterCase>
{
};

TEST_P(MeterParameter, IsAppliedAndForwarded)
{
    const sParameterCase& c = GetParam();
    cTraceCapture capture;
    Deliver(Message(0, 40, Handle(), c.method, c.payload));
    const QString out = capture.Stop();
    c.check(mMeter);
    if (c.report)
        EXPECT_TRUE(out.contains(c.report)) << out.toStdString();
    else
        EXPECT_FALSE(out.contains("ERROR")) << out.toStdString();
    // The payload goes on unchanged even where the meter converts it: a peak hold of 2 is applied
    // as true but forwarded as 2.
    EXPECT_EQ(Payloads("Copy", c.method), std::vector<tBytes>{c.payload});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeterParameter,
    ::testing::Values(
        sParameterCase{"ValueAndPeak", M_METER_VALUE_AND_PEAK, Concat({Word(UWORD(SWORD(-100))), Word(200)}),
                       [](const cTestMeterDriver& m) {
                           // Both values are taken as sent, without the step of 256, and the peak
                           // may differ from the display although peak hold is off.
                           EXPECT_EQ(m.mShown, (std::vector<tShown>{{-100, 200}}));
                           EXPECT_EQ(m.GetMeter()->GetDisplayValue(), -100);
                           EXPECT_EQ(m.GetMeter()->GetPeakValue(), 200);
                       },
                       nullptr},
        sParameterCase{"AttackCodeZeroIsInstantFall", M_METER_ATTACK_STEP, Word(0),
                       [](const cTestMeterDriver& m) {
                           // Step codes are offset by 0x8000. Code 0 would give -32768, but the
                           // step ends at -32767. The meter and its driver must both report the
                           // new step.
                           EXPECT_EQ(m.GetMeter()->GetAttackStep(), -32767);
                           EXPECT_EQ(m.GetAttackStep(), -32767);
                       },
                       nullptr},
        sParameterCase{"AttackGainCode", M_METER_ATTACK_STEP, Word(0x8100),
                       [](const cTestMeterDriver& m) {
                           // 0x8100 - 0x8000 = 0x100, a rise of 256 for each value.
                           EXPECT_EQ(m.GetMeter()->GetAttackStep(), 256);
                           EXPECT_EQ(m.GetAttackStep(), 256);
                       },
                       nullptr},
        sParameterCase{"DecayGainCode", M_METER_DECAY_STEP, Word(0x7E00),
                       [](const cTestMeterDriver& m) {
                           // 0x7E00 lies 0x200 below 0x8000, which gives -512.
                           EXPECT_EQ(m.GetMeter()->GetDecayStep(), -512);
                           EXPECT_EQ(m.GetDecayStep(), -512);
                       },
                       nullptr},
        sParameterCase{"HoldCount",
                       M_METER_PEAK_HOLD_COUNT,
                       {9},
                       [](const cTestMeterDriver& m) { EXPECT_EQ(m.GetMeter()->GetPeakHoldCount(), 9); },
                       nullptr},
        sParameterCase{"PeakHoldTwoIsTrueAndReported",
                       M_METER_PEAK_HOLD,
                       {2},
                       [](const cTestMeterDriver& m) { EXPECT_TRUE(m.GetMeter()->GetPeakHold()); },
                       "Bad conversion to boolean for UBYTE with value 0x2"},
        sParameterCase{"Notification",
                       M_METER_NOTIFICATION,
                       {1},
                       [](const cTestMeterDriver& m) { EXPECT_EQ(m.mNotifications, std::vector<bool>{true}); },
                       nullptr}),
    [](const ::testing::TestParamInfo<sParameterCase>& info) { return std::string(info.param.what); });

// The fixture's meter starts with peak hold off, so it is switched on first; a lone 0 would pass
// without having changed anything.
TEST_F(MeterFixture, PeakHoldCanBeSwitchedOffAgain)
{
    Deliver(Message(0, 40, Handle(), M_METER_PEAK_HOLD, {1}));
    Deliver(Message(0, 40, Handle(), M_METER_PEAK_HOLD, {0}));
    EXPECT_FALSE(mMeter.GetMeter()->GetPeakHold());
}

TEST_F(MeterFixture, ShortMessagesAreReportedNotAppliedNotForwarded)
{
    // Each payload lacks at least one byte. M_METER_VALUE has its level but no jump byte, and
    // M_METER_VALUE_AND_PEAK has three of its four bytes.
    const std::pair<UWORD, tBytes> shorts[] = {
        {M_METER_VALUE, Word(100)}, {M_METER_VALUE_AND_PEAK, {0, 1, 0}}, {M_METER_ATTACK_STEP, {0x81}},
        {M_METER_DECAY_STEP, {}},   {M_METER_PEAK_HOLD_COUNT, {}},       {M_METER_PEAK_HOLD, {}},
        {M_METER_NOTIFICATION, {}},
    };
    cTraceCapture capture;
    for (const auto& [method, payload] : shorts)
        Deliver(Message(0, 40, Handle(), method, payload));
    // One report for each entry of the table above; adding an entry means raising this count.
    EXPECT_EQ(capture.Stop().count("ERROR: Short message rejected"), 7);
    EXPECT_TRUE(mLog.Of("Copy").empty());
    EXPECT_TRUE(mMeter.mShown.empty());
    EXPECT_TRUE(mMeter.mNotifications.empty());
    // The steps and the hold count must still be those given to the constructor, and the display
    // must still be at its starting value.
    EXPECT_EQ(mMeter.GetMeter()->GetAttackStep(), 256);
    EXPECT_EQ(mMeter.GetMeter()->GetDecayStep(), -256);
    EXPECT_EQ(mMeter.GetMeter()->GetPeakHoldCount(), 4);
    EXPECT_EQ(mMeter.GetMeter()->GetDisplayValue(), cMeterNet::kMeterOff);
}

TEST_F(MeterFixture, OtherMethodsGoToTheBase)
{
    cTraceCapture capture;
    Deliver(Message(0, 40, Handle(), PARAMETER_BASE + 7, {1}));
    // The trace gives the method in decimal: 4103 is PARAMETER_BASE, 4096, plus 7.
    EXPECT_TRUE(capture.Stop().contains("Unknown Method: 4103"));
    EXPECT_TRUE(mLog.Of("Copy").empty());
}

} // namespace

/*
 * Checks the arithmetic by which a user control turns range values into positions from 0.0 to 1.0
 * and back, and moves that position by drags and encoder steps. The first tests call the static
 * conversions on tables of inputs. The parameterized test then drives a control through
 * GetNewFloatForDelta and hands each returned position back with SetCurrentPos, because the call
 * itself leaves the position alone. Between drags the control carries its position and the detents
 * not yet spent, so range and start position are set before the first drag. The last tests call
 * the step helpers directly.
 */
#include "QtGUIComponents/Widgets/UserControl.h"

#include "QtGUIComponents/VNNetDrivers/EncoderSteps.h"

#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using vntest::cTestControl;
using vntest::cTraceCapture;
using tType = cUserControl::eContinuousControllerType;

// ---------------------------------------------------------------------------------------------
// Values over a range

struct sToValueCase
{
    float f;
    UWORD lower, upper;
    // With this set, the bottom of the range is coded as 0 instead of as lower.
    bool levelType;
    UWORD value;
};

TEST(UserControlValues, GetUWORDForFloat)
{
    // Results round to the nearest value with halves going up: 0.5 of 65535 is 32767.5 and gives
    // 32768, 0.25 of 10 is 2.5 and gives 3. Positions outside 0..1 end at the nearer limit, and
    // NaN must give the lower one. For a level type the rounding comes first: 0.004 in 100..200
    // rounds to 100, the bottom, and so gives 0, while 0.01 gives 101.
    const sToValueCase cases[] = {
        {0.0f, 0, 65535, false, 0},
        {1.0f, 0, 65535, false, 65535},
        {0.5f, 0, 65535, false, 32768},
        {0.5f, 0, 10, false, 5},
        {0.25f, 0, 10, false, 3},
        {-0.5f, 100, 200, false, 100},
        {1.5f, 100, 200, false, 200},
        {0.0f, 100, 200, true, 0},
        {0.01f, 100, 200, true, 101},
        {0.004f, 100, 200, true, 0},
        {1.0f, 100, 200, true, 200},
        {0.7f, 9, 9, false, 9},
        {std::numeric_limits<float>::quiet_NaN(), 100, 200, false, 100},
    };
    for (const sToValueCase& c : cases)
        EXPECT_EQ(cUserControl::GetUWORDForFloat(c.f, c.lower, c.upper, c.levelType), c.value)
            << c.f << " in " << c.lower << ".." << c.upper << (c.levelType ? " level" : "");
}

struct sToFloatCase
{
    UWORD v;
    UWORD lower, upper;
    bool levelType;
    float f;
};

TEST(UserControlValues, GetFloatForUWORD)
{
    // A value above the range is held at 1.0 (300 in 100..200), and a range without any span,
    // 7..7, gives 0.0 where a plain division would divide by zero.
    const sToFloatCase cases[] = {
        // Level type: 0 stands for the bottom, which is the position 0.0.
        {0, 100, 200, true, 0.0f},  {100, 100, 200, true, 0.0f},  {150, 100, 200, false, 0.5f},
        {0, 100, 200, false, 0.0f}, {300, 100, 200, false, 1.0f}, {5, 7, 7, false, 0.0f},
        {0, 0, 10, true, 0.0f},     {5, 0, 10, true, 0.5f},       {65535, 0, 65535, false, 1.0f},
    };
    for (const sToFloatCase& c : cases)
        EXPECT_FLOAT_EQ(cUserControl::GetFloatForUWORD(c.v, c.lower, c.upper, c.levelType), c.f)
            << c.v << " in " << c.lower << ".." << c.upper << (c.levelType ? " level" : "");
}

TEST(UserControlValues, ClampAndLevelTypeCoding)
{
    // The value has to be compared as a signed number: as a 16-bit unsigned one, -5 would be 65531
    // and end at 10 instead of 0.
    EXPECT_EQ(cUserControl::ClampValue(-5, 0, 10), 0);
    EXPECT_EQ(cUserControl::ClampValue(11, 0, 10), 10);
    EXPECT_EQ(cUserControl::ClampValue(5, 0, 10), 5);
    const struct
    {
        UWORD v;
        bool levelType;
        // Both are worked out from v, not one from the other: with a level type and the bottom at
        // 100, v = 100 encodes to 0 and decodes to itself, while v = 0 encodes to 0 and decodes to
        // 100.
        UWORD encoded, decoded;
    } cases[] = {
        {100, true, 0, 100}, {100, false, 100, 100}, {0, true, 0, 100}, {0, false, 0, 0}, {101, true, 101, 101}};
    for (const auto& c : cases) {
        EXPECT_EQ(cUserControl::EncodeLevelTypeValue(c.v, 100, c.levelType), c.encoded) << c.v;
        EXPECT_EQ(cUserControl::DecodeLevelTypeValue(c.v, 100, c.levelType), c.decoded) << c.v;
    }
}

// The multiplier is span / 256 * 3 + 0.5, cut to a whole number and held between 1 and 256. A span
// of 256 gives 3.5, so 3; 21000 gives 246.6, so 246; 22000 gives 258.3 and is held at 256; 10
// gives 0.6, which is raised to 1 so that a step still moves the control. Limits the wrong way
// round, 100..50, give 1 as well.
TEST(UserControlValues, StepMultiplierFollowsTheSpanFromOneTo256)
{
    const struct
    {
        UWORD lower, upper;
        UWORD multiplier;
    } cases[] = {{0, 65535, 256}, {0, 10, 1}, {0, 1000, 12},   {0, 256, 3},
                 {100, 50, 1},    {0, 0, 1},  {0, 22000, 256}, {0, 21000, 246}};
    for (const auto& c : cases) {
        // A new control for each case, since the check before the settings are given holds only
        // once per control.
        cTestControl control;
        EXPECT_FALSE(control.ContinuousControlSettingsGiven());
        control.SetContinuousControlSettings(c.lower, c.upper, true);
        EXPECT_TRUE(control.ContinuousControlSettingsGiven());
        EXPECT_EQ(control.StepMultiplier(), c.multiplier) << c.lower << ".." << c.upper;
        // The limits read back as they were given, even the reversed pair 100..50.
        EXPECT_EQ(control.RangeLower(), c.lower);
        EXPECT_EQ(control.RangeUpper(), c.upper);
        EXPECT_TRUE(control.IsLevelType());
    }
}

// ---------------------------------------------------------------------------------------------
// Drags and encoder steps: every path of GetNewFloatForDelta, each drag applied in turn

struct sDeltaCase
{
    // Becomes the name of the test, so it must be unique and made of letters, digits or
    // underscores.
    const char* what;
    tType type;
    UWORD lower, upper;
    bool levelType;
    // A plain value of the range, not level-coded; it is converted to a position before the first
    // drag.
    UWORD start;
    std::vector<std::pair<int, int>> drags; // (deltaX, deltaY)
    int repeat;                             // the drags, so many times
    // Divides the steps by the factor of 8 that the test passes along.
    bool fine;
    UWORD value; // where the control ends, as a value of the range
    // Detents turned but not yet worth a whole value, with the sign of the turn. The cases for
    // large ranges and for the linear types expect 0 here, as they spend each turn at once.
    SWORD remainder;
};

class UserControlDelta : public ::testing::TestWithParam<sDeltaCase>
{
};

// Two pixels make one detent, rounded down, and a positive Y moves up. With ten detents per value,
// a drag of 46 pixels is 23 detents: two values are moved, 5 becomes 7, and 3 detents stay in the
// remainder for the next drag.
TEST_P(UserControlDelta, MovesAsTheControllerTypeSays)
{
    const sDeltaCase& c = GetParam();
    cTestControl control;
    control.SetContinuousControllerType(c.type);
    control.SetContinuousControlSettings(c.lower, c.upper, c.levelType);
    // Converted without the level type even for a level range, because start and value are plain
    // values: 100 in 100..200 has to read back as 100, not as the code 0.
    control.SetCurrentPos(cUserControl::GetFloatForUWORD(c.start, c.lower, c.upper, false));
    for (int i = 0; i < c.repeat; ++i) {
        for (const auto& drag : c.drags) {
            // Kept to show that asking for the next position does not move the control; the
            // comparison is exact because the float must not be touched at all.
            const float before = control.CurrentPosition();
            const float next = control.GetNewFloatForDelta(drag.first, drag.second, c.fine, 8.0f);
            EXPECT_EQ(control.CurrentPosition(), before) << "the caller applies the result";
            control.SetCurrentPos(next);
        }
    }
    EXPECT_EQ(cUserControl::GetUWORDForFloat(control.CurrentPosition(), c.lower, c.upper, false), c.value);
    EXPECT_EQ(control.DetentRemainder(), c.remainder);
}

using D = std::vector<std::pair<int, int>>;
constexpr tType kDelta = cUserControl::DELTA;
constexpr tType kDelayed = cUserControl::DELAYED;
constexpr tType kLinear = cUserControl::LINEAR;
constexpr tType kNonLinear = cUserControl::NON_LINEAR;

// Traced for the full range: 20 detents give 0.06 + 0.007 * 8 = 0.116, which is 7602 of 65535, so
// 30000 becomes 37602. Traced for the linear type with its multiplier of 12: a drag of (4, 2)
// takes the larger X, two steps, and adds 24; a fine drag of 20 pixels is 10 steps, divided by 8
// and cut to one, and adds 12.
INSTANTIATE_TEST_SUITE_P(
    Paths, UserControlDelta,
    ::testing::Values(
        // Small range 10: 136 / 10 = 13 detents, at most 10: ten unit steps move one value.
        sDeltaCase{"SmallRangeNineStepsStayPut", kDelta, 0, 10, false, 0, D{{0, 2}}, 9, false, 0, 9},
        sDeltaCase{"SmallRangeTenStepsMoveOne", kDelta, 0, 10, false, 0, D{{0, 2}}, 10, false, 1, 0},
        sDeltaCase{"SmallRangeDown", kDelta, 0, 10, false, 5, D{{0, -2}}, 10, false, 4, 0},
        sDeltaCase{"SmallRangeOneLargeTurnKeepsTheRest", kDelta, 0, 10, false, 5, D{{0, 46}}, 1, false, 7, 3},
        sDeltaCase{"SmallRangeRemainderKeepsItsSign", kDelta, 0, 10, false, 5, D{{0, -30}}, 1, false, 4, -5},
        sDeltaCase{"SmallRangeTurnBackCancels", kDelta, 0, 10, false, 5, D{{0, 18}, {0, -4}}, 1, false, 5, 7},
        sDeltaCase{"DelayedStepsAsDelta", kDelayed, 0, 10, false, 0, D{{0, 2}}, 10, false, 1, 0},
        // Range 100: 136 / 100 = 1 detent per value.
        sDeltaCase{"RangeBelowThresholdOneDetentPerValue", kDelta, 0, 100, false, 50, D{{0, 6}}, 1, false, 53, 0},
        sDeltaCase{"RangeZeroStaysPut", kDelta, 5, 5, false, 5, D{{0, 100}}, 1, false, 5, 0},
        // Large range 200 (from the threshold 136 on): a turn moves its own share of the range.
        sDeltaCase{"LargeRangeUpFive", kDelta, 0, 200, false, 100, D{{0, 10}}, 1, false, 105, 0},
        // A turn down moves as far as the same turn up (the least fraction alone moved one value).
        sDeltaCase{"LargeRangeDownFive", kDelta, 0, 200, false, 100, D{{0, -10}}, 1, false, 95, 0},
        // No step moves nothing (the one-value minimum moved it up).
        sDeltaCase{"LargeRangeZeroStep", kDelta, 0, 200, false, 100, D{{0, 1}, {1, 0}}, 3, false, 100, 0},
        // floor(-0.5) is -1: a pixel down is a step, a pixel up is none.
        sDeltaCase{"LargeRangePixelDown", kDelta, 0, 200, false, 100, D{{0, -1}}, 1, false, 99, 0},
        sDeltaCase{"LargeRangeTwoSteps", kDelta, 0, 200, false, 100, D{{0, 4}}, 1, false, 102, 0},
        sDeltaCase{"LargeRangeThreshold", kDelta, 0, 136, false, 100, D{{0, 8}}, 1, false, 104, 0},
        // Range 65535: 3 detents move 0.0001 of it (7 values), 20 move 0.116, 27 move 0.175.
        sDeltaCase{"FullRangeThreeUp", kDelta, 0, 65535, false, 30000, D{{0, 6}}, 1, false, 30007, 0},
        sDeltaCase{"FullRangeThreeDown", kDelta, 0, 65535, false, 30000, D{{0, -6}}, 1, false, 29993, 0},
        sDeltaCase{"FullRangeTwenty", kDelta, 0, 65535, false, 30000, D{{0, 40}}, 1, false, 37602, 0},
        sDeltaCase{"FullRangeTwentySeven", kDelta, 0, 65535, false, 0, D{{0, 54}}, 1, false, 11469, 0},
        // The counts of the fraction are bytes: 282 detents count as 14 and 0 beyond 12 and 26.
        sDeltaCase{"FullRangeCountsWrapAtAByte", kDelta, 0, 65535, false, 0, D{{0, 564}}, 1, false, 10355, 0},
        sDeltaCase{"FullRangeClampedAtTheTop", kDelta, 0, 65535, false, 65530, D{{0, 20}}, 1, false, 65535, 0},
        sDeltaCase{"FullRangeTopStays", kDelta, 0, 65535, false, 65535, D{{0, 2}}, 1, false, 65535, 0},
        // Linear: steps times the multiplier (1000 / 256 * 3 + 0.5 = 12).
        sDeltaCase{"LinearUp", kLinear, 0, 1000, false, 500, D{{0, 2}}, 1, false, 512, 0},
        sDeltaCase{"LinearDown", kLinear, 0, 1000, false, 500, D{{0, -2}}, 1, false, 488, 0},
        sDeltaCase{"LinearLargerXWins", kLinear, 0, 1000, false, 500, D{{4, 2}}, 1, false, 524, 0},
        sDeltaCase{"LinearTieTakesY", kLinear, 0, 1000, false, 500, D{{2, -2}}, 1, false, 488, 0},
        sDeltaCase{"LinearFineDividesTheSteps", kLinear, 0, 1000, false, 500, D{{0, 20}}, 1, true, 512, 0},
        sDeltaCase{"LinearClamped", kLinear, 0, 1000, false, 995, D{{0, 2}}, 1, false, 1000, 0},
        sDeltaCase{"LinearFromOffOfALevelRange", kLinear, 100, 200, true, 100, D{{0, 2}}, 1, false, 101, 0},
        sDeltaCase{"NonLinearStepsByOne", kNonLinear, 0, 1000, false, 500, D{{0, 4}}, 1, false, 502, 0}),
    [](const ::testing::TestParamInfo<sDeltaCase>& info) { return std::string(info.param.what); });

TEST(UserControlDeltaSteps, RawModifierMovesAtLeastOneValueWhereTheRangeAllows)
{
    cTestControl control;
    // Sets the control to a value of the full range, and the next helper reads a position back the
    // same way. A float still separates neighbouring values of 0..65535, so a move by a single
    // value shows exactly.
    const auto at = [&control](UWORD v) { control.SetCurrentPos(cUserControl::GetFloatForUWORD(v, 0, 65535, false)); };
    const auto value = [](float f) { return cUserControl::GetUWORDForFloat(f, 0, 65535, false); };
    at(32768);
    // The first argument is the direction and the second the amount; an amount of 0 still moves by
    // one value.
    EXPECT_EQ(value(control.ApplyRawModifierInt(1, 0, 0, 65535, false)), 32769);
    EXPECT_EQ(value(control.ApplyRawModifierInt(-1, 0, 0, 65535, false)), 32767);
    EXPECT_EQ(value(control.ApplyRawModifierInt(0, 3, 0, 65535, false)), 32771) << "direction 0 counts as up";
    at(65535);
    // At either end the one-value minimum gives way to the limit, so the result neither passes it
    // nor wraps round.
    EXPECT_EQ(value(control.ApplyRawModifierInt(1, 0, 0, 65535, false)), 65535);
    at(0);
    EXPECT_EQ(value(control.ApplyRawModifierInt(-1, 0, 0, 65535, false)), 0);
    EXPECT_EQ(value(control.ApplyRawModifierInt(-1, 70000, 0, 65535, false)), 0);

    // The large-range step on its own: a turn down of 5 moves 5 values; none moves nothing.
    control.SetCurrentPos(0.5f);
    // 0.5 of 200 is the value 100, so a turn of five must end at 95 or 105, the same distance both
    // ways.
    EXPECT_FLOAT_EQ(control.ApplyDeltaForLargeRange(200.0, -5, 0, 200, false), 95.0f / 200.0f);
    EXPECT_FLOAT_EQ(control.ApplyDeltaForLargeRange(200.0, 5, 0, 200, false), 105.0f / 200.0f);
    EXPECT_EQ(control.ApplyDeltaForLargeRange(200.0, 0, 0, 200, false), 0.5f);

    // The small-range step on its own keeps the remainder across calls.
    EXPECT_EQ(control.ApplyDeltaForSmallRange(10, 9, 0, 10, false), 0.5f);
    // Nine detents are one short of a value, so the position stayed at 0.5 and all nine are kept.
    // The single detent of the next call completes the ten, moves one value of 10 to 0.6 and
    // empties the remainder, which is why these two calls must run in this order.
    EXPECT_EQ(control.DetentRemainder(), 9);
    EXPECT_FLOAT_EQ(control.ApplyDeltaForSmallRange(10, 1, 0, 10, false), 0.6f);
    EXPECT_EQ(control.DetentRemainder(), 0);
}

// Up to 12 detents the fraction comes in fixed steps, with 9 and 10 sharing 0.04 and 11 and 12
// sharing 0.06. Beyond 12 each detent adds 0.007, and beyond 26 another 0.01: 40 gives 0.06 +
// 0.007 * 28 + 0.01 * 14 = 0.396. Both counts are bytes, so at 268 the first, 256, wraps to 0 and
// the sum is 0.01 * 242 + 0.06 = 2.48.
TEST(UserControlDeltaSteps, LeastFractionTable)
{
    const std::pair<int, double> cases[] = {{0, 0.0},
                                            {2, 0.0},
                                            {3, 0.0001},
                                            {4, 0.00033},
                                            {5, 0.001},
                                            {6, 0.0033},
                                            {7, 0.01},
                                            {8, 0.02},
                                            {9, 0.04},
                                            {10, 0.04},
                                            {11, 0.06},
                                            {12, 0.06},
                                            {13, 0.067},
                                            {26, 0.158},
                                            {27, 0.175},
                                            {40, 0.396},
                                            {268, 2.48},
                                            {282, 0.158},
                                            {300, 0.06 + 0.007 * 32 + 0.01 * 18}};
    for (const auto& c : cases)
        EXPECT_NEAR(cUserControl::LeastFractionForDetents(c.first), c.second, 1e-9) << c.first;
    // The drivers share the table but count whole: only above 267 detents do the two part.
    for (const auto& c : cases) {
        // 267 - 12 = 255 is the last count that fits a byte, so up to there both ways of counting
        // must agree.
        if (c.first < 268) {
            EXPECT_DOUBLE_EQ(LeastEncoderFraction(c.first), LeastEncoderFraction(c.first, true)) << c.first;
        }
    }
    // Counted whole, 268 detents come to 4.272, where the control's own table gives 2.48.
    EXPECT_NEAR(LeastEncoderFraction(268), 0.06 + 0.007 * 256 + 0.01 * 242, 1e-9);
}

TEST(UserControlDeltaSteps, UnhandledControllerTypeIsReportedAndStays)
{
    cTestControl control;
    control.SetCurrentPos(0.25f);
    // 9 is none of the four controller types used above, so the call has to take its fallback.
    control.SetContinuousControllerType(tType(9));
    cTraceCapture capture;
    // The fallback returns the current position unchanged, and the report names the number so that
    // the odd type can be found.
    EXPECT_EQ(control.GetNewFloatForDelta(0, 40, false, 8.0f), 0.25f);
    EXPECT_TRUE(capture.Stop().contains(QLatin1String("Unhandled mContinuousControllerType: 9")));
}

} // namespace

#include "UnitFirmware/Core/Audio/Mixer/GainXFade.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr SWORD kOff = sGainXFade::kGainOff;

sGainXFade Record(SWORD current, SWORD target, UWORD time)
{
    sGainXFade record;
    record.mCurrentGain = current;
    record.mTargetGain = target;
    record.mXFadeTime = time;
    return record;
}

struct sStepCase
{
    const char* label;
    SWORD current;
    SWORD target;
    UWORD time;
    SWORD currentAfter; // the current gain once the step is computed
    SWORD step;
};

class FrameDeltaCase : public ::testing::TestWithParam<sStepCase>
{
};

TEST_P(FrameDeltaCase, StepHoldsFourFramesOfTheDistance)
{
    const sStepCase& c = GetParam();
    sGainXFade record = Record(c.current, c.target, c.time);
    record.mFrameDelta = 12345;
    record.CalculateFrameDelta();
    EXPECT_EQ(record.mCurrentGain, c.currentAfter) << c.label;
    EXPECT_EQ(record.mFrameDelta, c.step) << c.label;
    EXPECT_EQ(record.mTargetGain, c.target) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FrameDeltaCase,
    ::testing::Values(sStepCase{"off to 0 dB over 50 frames starts at -72 dB", kOff, 0, 50, -18432, 1472},
                      sStepCase{"0 dB to off over 50 frames", 0, kOff, 50, 0, -1472},
                      sStepCase{"distance 3 crawls up by one", 100, 103, 50, 100, 1},
                      sStepCase{"distance -3 crawls down by one", 100, 97, 50, 100, -1},
                      sStepCase{"large fall is limited", 16000, -16000, 1, 16000, -32768},
                      sStepCase{"large rise is limited", -16000, 16000, 1, -16000, 32767},
                      sStepCase{"just inside the limits", 0, 8191, 1, 0, 32764},
                      sStepCase{"equal: no step", -2560, -2560, 50, -2560, 0},
                      sStepCase{"truncates toward zero", 0, -1000, 3, 0, -1332},
                      // Already at -72 dB and fading to off: no distance is left, yet the fade
                      // must still step down so that it can drop to off.
                      sStepCase{"-72 dB toward off steps down", -18432, kOff, 50, -18432, -1},
                      // From -72 dB to +100 dB: 172 dB does not fit in 16 bits; the step must
                      // still point up.
                      sStepCase{"fade of more than 128 dB still rises", kOff, 25600, 1000, -18432, 176}));

TEST(GainXFade, SetGainJumpsWithoutAFadeAndStepsWithOne)
{
    sGainXFade record = Record(0, 0, 0);
    // No cross-fade time: jumps, even when asked to fade.
    EXPECT_FALSE(record.SetGain(-2560, true));
    EXPECT_EQ(record.mCurrentGain, -2560);
    EXPECT_EQ(record.mTargetGain, -2560);
    // Not asked to fade: jumps despite a time.
    record.mXFadeTime = 50;
    EXPECT_FALSE(record.SetGain(256, false));
    EXPECT_EQ(record.mCurrentGain, 256);
    // Fading: the target waits and the step is set.
    EXPECT_TRUE(record.SetGain(-1024, true));
    EXPECT_EQ(record.mCurrentGain, 256);
    EXPECT_EQ(record.mTargetGain, -1024);
    EXPECT_EQ(record.mFrameDelta, 4 * (-1280 / 50));
    // Fading to where it already is: still a fade, with no step.
    record.mCurrentGain = record.mTargetGain;
    EXPECT_TRUE(record.SetGain(-1024, true));
    EXPECT_EQ(record.mFrameDelta, 0);
    record.RampGain();
    EXPECT_EQ(record.mCurrentGain, -1024);
}

TEST(GainXFade, NoCrossfadeTimeIsReportedAndChangesNothing)
{
    vntest::cTraceCapture trace;
    sGainXFade record = Record(kOff, 0, 0);
    record.mFrameDelta = 77;
    record.CalculateFrameDelta();
    EXPECT_TRUE(trace.Stop().contains("No Crossfade time set"));
    EXPECT_EQ(record.mCurrentGain, kOff);
    EXPECT_EQ(record.mFrameDelta, 77);
}

struct sFadeCase
{
    const char* label;
    SWORD from;
    SWORD to;
    UWORD time;
    std::vector<SWORD> path; // current gain after each ramp step, up to the target
};

class FadeCase : public ::testing::TestWithParam<sFadeCase>
{
};

TEST_P(FadeCase, RampsToTheTargetWithoutOvershoot)
{
    const sFadeCase& c = GetParam();
    sGainXFade record = Record(c.from, c.from, c.time);
    ASSERT_TRUE(record.SetGain(c.to, true));
    std::vector<SWORD> path;
    for (int i = 0; i < 1000 && !record.IsAtTarget(); ++i) {
        record.RampGain();
        path.push_back(record.mCurrentGain);
    }
    EXPECT_EQ(path, c.path) << c.label;
    // Once there, further passes leave it there, although the step is still set: a ramp must
    // never carry a gain past its target.
    record.RampGain();
    EXPECT_EQ(record.mCurrentGain, c.to) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Fades, FadeCase,
    ::testing::Values(
        // 13 steps of 1472 from -72 dB; the last is cut at the target.
        sFadeCase{"off to 0 dB",
                  kOff,
                  0,
                  50,
                  {-16960, -15488, -14016, -12544, -11072, -9600, -8128, -6656, -5184, -3712, -2240, -768, 0}},
        // Down in steps of 1472 until below -72 dB, then off.
        sFadeCase{"0 dB to off",
                  0,
                  kOff,
                  50,
                  {-1472, -2944, -4416, -5888, -7360, -8832, -10304, -11776, -13248, -14720, -16192, -17664, kOff}},
        sFadeCase{"crawl of three", 100, 103, 50, {101, 102, 103}},
        sFadeCase{"-72 dB to off ends at off", -18432, kOff, 50, {kOff}},
        sFadeCase{"one frame reaches at once", -5120, 0, 1, {0}},
        // Computing the step already lifts off to -72 dB: no ramp is left to do.
        sFadeCase{"off to -72 dB is there at once", kOff, -18432, 50, {}}));

} // namespace

// "Chromatic Meter": the colour of a level through the five steps and their intensity rules, the
// step parameters, status and defaults, and its cells.
#include "UnitFirmware/Core/Audio/Metering/ChromaticMeter.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"

#include <string>
#include <vector>

namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingEventLogger;
using vntest::tBytes;
using vntest::Word;

using C = cChromaticMeter;

// The fixture drives one meter purely through messages: mOther sends the levels and step settings,
// mEditor subscribes and collects what the meter informs. Each test calls Make itself, so the
// meter is built on whatever the store holds at that moment, which lets the last test build it a
// second time.
class ChromaticMeterBench : public cBlockTestBench
{
protected:
    void TearDown() override { mMeter.reset(); }
    void Make() { mMeter = MakeNetObject<cChromaticMeter>("Chromatic Meter", *mStore); }
    /// The colour informed for a level sent on command 256.
    tBytes ColourFor(SWORD level)
    {
        // A test must subscribe mEditor to M_COLOUR first, otherwise the result is an empty
        // tBytes. Received values pile up over a test, so only the last one belongs to this level.
        Send(*mMeter, C::M_METER_VALUE, Word(UWORD(level)), mOther);
        const std::vector<tBytes> colours = Values(mEditor, C::M_COLOUR);
        return colours.empty() ? tBytes() : colours.back();
    }
    // Gives all kSteps steps the same mode byte, one message per step. The byte is sent as it is,
    // so a test can also pass a value outside the known modes.
    void SetModes(UBYTE mode)
    {
        for (UWORD k = 0; k < C::kSteps; ++k)
            Send(*mMeter, UWORD(C::M_STEP_MODE + k), {mode}, mOther);
    }

    tNetObjectPtr<cChromaticMeter> mMeter;
};

/// component x factor, truncated, as the unit computes it in single precision.
UBYTE Scaled(int component, float factor)
{
    // The cast drops the fraction: 159 x 0.853 is 135.6 and gives 135, where rounding would give
    // 136.
    return UBYTE(int(float(component) * factor));
}

struct sColourCase
{
    const char* what;
    // In 1/256 dB, so -2560 is -10 dB.
    SWORD level;
    // Red, green and blue as informed, after the intensity factor.
    tBytes colour;
};

class ChromaticColours : public ChromaticMeterBench, public ::testing::WithParamInterface<sColourCase>
{
};

// Sends no step settings, so the rows hold only for the defaults of a fresh store.
TEST_P(ChromaticColours, WithTheDefaultSteps)
{
    Make();
    Subscribe(*mMeter, mEditor, C::M_COLOUR);
    EXPECT_EQ(ColourFor(GetParam().level), GetParam().colour);
}

// Variable 2 runs linearly from 0 at -68 dB (-17408) to 1 at 0 dB; here 14848 / 17408.
const float kMinus10dB = (-2560.0f + 17408.0f) / 17408.0f; // about 0.853
// 12288 / 17408 is about 0.706, which turns a green of 210 into 148.
const float kMinus20dB = (-5120.0f + 17408.0f) / 17408.0f;

// The red rows lie above step 0's level of -1536, yet expect pure red and not that step's stored
// 255, 102, 0. The rows at -17408 and -17409 sit on either side of the lowest default step level.
INSTANTIATE_TEST_SUITE_P(
    Table, ChromaticColours,
    ::testing::Values(
        sColourCase{"-2 dB is red", -512, {255, 0, 0}}, sColourCase{"-3 dB and a bit is red", -767, {255, 0, 0}},
        sColourCase{"-10 dB: step 1, variable 2", -2560, {Scaled(210, kMinus10dB), Scaled(159, kMinus10dB), 0}},
        sColourCase{"-20 dB: step 2", -5120, {0, Scaled(210, kMinus20dB), 0}},
        sColourCase{"-68 dB: entry 68 is beyond the table", -17408, {0, 0, 0}},
        sColourCase{"below -68 dB is dark", -17409, {0, 0, 0}}, sColourCase{"silence is dark", -32767, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<sColourCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(ChromaticMeterBench, TheMinus10dBExampleAndTheTableEdge)
{
    Make();
    Subscribe(*mMeter, mEditor, C::M_COLOUR);
    EXPECT_EQ(ColourFor(-2560), (tBytes{179, 135, 0})) << "210, 159, 0 x 0.853";
    // Step 4 lowered below -70 dB: -70 dB uses entry 70, beyond the table, and stays dark.
    Send(*mMeter, C::M_STEP_LEVEL + 4, Word(GainToUWORD(-20480)), mOther);
    // With step 4 now reaching down to -80 dB, -70 dB lies inside a step, so the darkness here
    // comes from the end of the table and not from the lowest step level.
    EXPECT_EQ(ColourFor(-17920), (tBytes{0, 0, 0}));
    EXPECT_NE(ColourFor(-16896), (tBytes{0, 0, 0})) << "-66 dB is inside the table";
}

// Variable 1: a run of steps with one colour shares a range from 0.01 at its bottom to 0.90 at its
// top; with the defaults steps 3 and 4 form one run, from -68 dB to just below -38 dB.
TEST_F(ChromaticMeterBench, VariableOneSpreadsOverTheColourGroup)
{
    Make();
    SetModes(C::eVariable1);
    SWORD top = 0, bottom = 0;
    mMeter->GetMaxMinLevelRange(3, top, bottom);
    // One unit below step 2's level of -9728. A range stops just short of the neighbouring steps'
    // levels, and both steps of the run report the same pair.
    EXPECT_EQ(top, -9729);
    EXPECT_EQ(bottom, -17408);
    mMeter->GetMaxMinLevelRange(4, top, bottom);
    EXPECT_EQ(top, -9729);
    EXPECT_EQ(bottom, -17408);
    mMeter->GetMaxMinLevelRange(0, top, bottom);
    EXPECT_EQ(top, 0);
    // One unit above step 1's level of -3840, not step 0's own level of -1536: the range reaches
    // down to the next step with another colour.
    EXPECT_EQ(bottom, -3839);
    EXPECT_NEAR(mMeter->GetColourIntensityFactor(4, -17408), 0.01f, 1e-6f);
    EXPECT_NEAR(mMeter->GetColourIntensityFactor(3, -9729), 0.90f, 1e-6f);
    // Step 2 stands alone, between step 1's level less one and step 3's level plus one: 9847 /
    // 11006 x 0.89 + 0.01 is about 0.806.
    EXPECT_FLOAT_EQ(mMeter->GetColourIntensityFactor(2, -5000),
                    (-5000.0f + 14847.0f) / (-3841.0f + 14847.0f) * 0.89f + 0.01f);

    Subscribe(*mMeter, mEditor, C::M_COLOUR);
    // 4608 / 7679 x 0.89 + 0.01 is about 0.544, so green 153 becomes 83 and blue 99 becomes 53.
    const float factor = float(-12800 + 17408) / float(-9729 + 17408) * 0.89f + 0.01f;
    EXPECT_EQ(ColourFor(-12800), (tBytes{0, Scaled(153, factor), Scaled(99, factor)}));
    // Fixed mode shows the stored colour unscaled, whatever the level within the step.
    SetModes(C::eFixed);
    EXPECT_EQ(ColourFor(-12800), (tBytes{0, 153, 99}));
    SetModes(7);
    EXPECT_EQ(ColourFor(-12800), (tBytes{0, 0, 0})) << "an unknown mode shows nothing";
}

// Three steps one level apart leave the middle one's colour group no range: it shows at its
// brightest instead of dividing by zero.
TEST_F(ChromaticMeterBench, AStepWithoutRangeDoesNotDivideByZero)
{
    Make();
    SetModes(C::eVariable1);
    const SWORD levels[3] = {-1535, -1536, -1537};
    // The three colours must differ, or the steps would merge into one run and have a range again.
    const UBYTE colours[3][3] = {{10, 20, 30}, {100, 200, 50}, {1, 2, 3}};
    for (UWORD k = 0; k < 3; ++k) {
        Send(*mMeter, UWORD(C::M_STEP_LEVEL + k), Word(GainToUWORD(levels[k])), mOther);
        Send(*mMeter, UWORD(C::M_STEP_COLOUR + k), {colours[k][0], colours[k][1], colours[k][2]}, mOther);
    }
    SWORD top = 0, bottom = 0;
    mMeter->GetMaxMinLevelRange(1, top, bottom);
    // Both ends are -1536: the step above less one (-1535 - 1) and the step below plus one (-1537
    // + 1). The divisor of the variable 1 formula is therefore 0.
    EXPECT_EQ(top, bottom);
    Subscribe(*mMeter, mEditor, C::M_COLOUR);
    EXPECT_EQ(ColourFor(-1536), (tBytes{Scaled(100, 0.9f), Scaled(200, 0.9f), Scaled(50, 0.9f)}));
}

TEST_F(ChromaticMeterBench, StepWritesAreKeptPassedOnAndAnsweredOnSync)
{
    Make();
    Subscribe(*mMeter, mEditor, C::M_STEP_LEVEL + 1);
    Subscribe(*mMeter, mEditor, C::M_COLOUR);
    Send(*mMeter, C::M_STEP_LEVEL + 1, Word(GainToUWORD(-2304)), mOther);
    EXPECT_EQ(Values(mEditor, C::M_STEP_LEVEL + 1), std::vector<tBytes>{Word(GainToUWORD(-2304))});
    EXPECT_EQ(mMeter->GetStep(1).mLevel, -2304);
    // Step 1 now starts at -9 dB, so -10 dB falls in step 2: the table was rebuilt with the new step.
    EXPECT_EQ(ColourFor(-2560), (tBytes{0, Scaled(210, kMinus10dB), 0}));
    Send(*mMeter, C::M_STEP_COLOUR + 2, {1, 2, 3}, mOther);
    // Fixed mode makes the next check see the exact bytes 1, 2, 3 instead of scaled ones.
    Send(*mMeter, C::M_STEP_MODE + 2, {C::eFixed}, mOther);
    EXPECT_EQ(ColourFor(-2560), (tBytes{1, 2, 3}));

    cRecordingEventLogger log;
    Send(*mMeter, C::M_STEP_COLOUR + 2, {9, 9}, mOther);
    EXPECT_TRUE(log.Contains("without its value"));
    // The first byte, 9, was present, so an unchanged red shows that the message is refused as a
    // whole and not applied in part.
    EXPECT_EQ(mMeter->GetStep(2).mRed, 1) << "a short colour changes nothing";

    // This client subscribes only after the writes and asks for a sync, so each value it holds is
    // the meter's answer to the subscription.
    vntest::cRecordingNetObject late("Late Client", 8);
    for (UWORD method : {UWORD(C::M_STEP_LEVEL + 1), UWORD(C::M_STEP_COLOUR + 2), UWORD(C::M_STEP_MODE + 2)})
        Subscribe(*mMeter, late, method, true);
    EXPECT_EQ(Values(late, C::M_STEP_LEVEL + 1), std::vector<tBytes>{Word(GainToUWORD(-2304))});
    EXPECT_EQ(Values(late, C::M_STEP_COLOUR + 2), (std::vector<tBytes>{tBytes{1, 2, 3}}));
    EXPECT_EQ(Values(late, C::M_STEP_MODE + 2), std::vector<tBytes>{tBytes{0}});
}

TEST_F(ChromaticMeterBench, StatusRoundTripRecallDefaultsAndCells)
{
    Make();
    Send(*mMeter, M_ALL_GET_CURRENT_STORE, {}, mOther);
    ASSERT_FALSE(mOther.Received().empty());
    const tBytes defaults = mOther.Received().back().payload;
    EXPECT_EQ(mOther.Received().back().method, M_REPLY_OK);
    // One version byte, then five steps of six bytes: level (high byte first), red, green, blue,
    // mode. 0xFA00 is -1536, or -6 dB.
    ASSERT_EQ(defaults.size(), 31u);
    EXPECT_EQ(tBytes(defaults.begin(), defaults.begin() + 13),
              (tBytes{1, 0xFA, 0x00, 255, 102, 0, 2, 0xF1, 0x00, 210, 159, 0, 2}));

    for (UWORD k = 0; k < 5; ++k) {
        // Subscribed without sync, so mEditor has received nothing before the recall and the
        // method list below holds the recall's informs alone.
        Subscribe(*mMeter, mEditor, UWORD(C::M_STEP_LEVEL + k));
        Subscribe(*mMeter, mEditor, UWORD(C::M_STEP_COLOUR + k));
        Subscribe(*mMeter, mEditor, UWORD(C::M_STEP_MODE + k));
    }
    tBytes recalled = defaults;
    // Only the high byte changes; with the low byte still 0 the level reads 0xFB00.
    recalled[1] = 0xFB; // step 0 at -1280
    recalled[3] = 7;    // its red
    recalled[6] = 1;    // its mode
    Send(*mMeter, M_ALL_SET_CURRENT_STORE, recalled, mOther);
    EXPECT_EQ(mMeter->GetStep(0).mLevel, -1280);
    std::vector<UWORD> expected;
    for (UWORD k = 0; k < 5; ++k)
        expected.insert(expected.end(),
                        {UWORD(C::M_STEP_LEVEL + k), UWORD(C::M_STEP_COLOUR + k), UWORD(C::M_STEP_MODE + k)});
    // A recall informs all fifteen parameters, step by step as level, colour, mode, although only
    // step 0 differs from before.
    EXPECT_EQ(Methods(mEditor), expected);
    EXPECT_EQ(Values(mEditor, C::M_STEP_COLOUR), (std::vector<tBytes>{tBytes{7, 102, 0}}));

    cRecordingEventLogger log;
    tBytes wrong = recalled;
    wrong[0] = 2;
    Send(*mMeter, M_ALL_SET_CURRENT_STORE, wrong, mOther);
    EXPECT_TRUE(log.Contains("Mismatch version numbers"));
    // 20 of the 31 bytes, with the right version, so that the length check is what refuses it.
    Send(*mMeter, M_ALL_SET_CURRENT_STORE, tBytes(recalled.begin(), recalled.begin() + 20), mOther);
    EXPECT_TRUE(log.Contains("too short"));

    // Kept across a restart: level at 0, red, green, blue at 2 to 4, the mode as 32 bits at 8.
    mMeter.reset();
    // The meter is dropped and the store closed before the file's bytes are read.
    CloseStore();
    EXPECT_EQ(FileBytes(0, 2), (tBytes{0xB5, 0x66})); // 26293
    // The cells hold the level low byte first, unlike the status block. The three zero bytes after
    // blue fill up to the mode at offset 8, so a step takes 12 bytes.
    EXPECT_EQ(FileBytes(2, 12), (tBytes{0x00, 0xFB, 7, 102, 0, 0, 0, 0, 1, 0, 0, 0}));
    // Five steps of 12 bytes after the 2-byte start marker put the end marker at 2 + 60 = 62.
    EXPECT_EQ(FileBytes(62, 2), (tBytes{0xB7, 0x66})); // 26295
    OpenStore();
    Make();
    // The new meter takes these values from the cells; the default red would be 255.
    EXPECT_EQ(mMeter->GetStep(0).mRed, 7);
    EXPECT_EQ(mMeter->GetStep(0).mMode, C::eVariable1);

    Send(*mMeter, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mOther);
    // The defaults replace the recalled -1280 and 7 in the running meter, without building it
    // again.
    EXPECT_EQ(mMeter->GetStep(0).mLevel, -1536);
    EXPECT_EQ(mMeter->GetStep(0).mRed, 255);
}

} // namespace

#include "UnitFirmware/Core/Audio/AudioStartUpConstants.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"

#include <gtest/gtest.h>

namespace {

using nAudioStartUpConstants::kMicPreLookupTableA;
using nAudioStartUpConstants::kMicPreLookupTableB;
using nAudioStartUpConstants::sMicPreLookupEntry;

struct sMicPreCase
{
    const char* table;
    int gain; // whole dB
    UWORD setting;
    SWORD correction;
};

class MicPreLookupCase : public ::testing::TestWithParam<sMicPreCase>
{
};

TEST_P(MicPreLookupCase, GivesTheSettingAndCorrection)
{
    const sMicPreCase& c = GetParam();
    const sMicPreLookupEntry* table = c.table[0] == 'A' ? kMicPreLookupTableA : kMicPreLookupTableB;
    EXPECT_EQ(table[c.gain].mSetting, c.setting) << c.table << " " << c.gain << " dB";
    EXPECT_EQ(table[c.gain].mCorrection, c.correction) << c.table << " " << c.gain << " dB";
}

INSTANTIATE_TEST_SUITE_P(
    Tables, MicPreLookupCase,
    ::testing::Values(sMicPreCase{"A", 0, 0, 0}, sMicPreCase{"A", 5, 0, -512}, sMicPreCase{"A", 6, 0, -256},
                      sMicPreCase{"A", 7, 0x1240, 0}, sMicPreCase{"A", 26, 0x1A10, 0}, sMicPreCase{"A", 51, 0x9080, 0},
                      sMicPreCase{"A", 60, 0x82A8, 0},
                      // 0 dB: setting 136 corrected by -1 dB; 60 dB: setting 119 corrected by +8.9 dB.
                      sMicPreCase{"B", 0, 136, -256}, sMicPreCase{"B", 5, 72, -691}, sMicPreCase{"B", 20, 100, 153},
                      sMicPreCase{"B", 44, 53, 204}, sMicPreCase{"B", 51, 119, -25}, sMicPreCase{"B", 60, 119, 2278}));

TEST(AudioStartUpConstants, MicPreTablesRiseStepByStepToSixtyDecibels)
{
    // Table B's top steps share one setting and raise the correction by one decibel (256) each.
    for (int gain = 53; gain <= 60; ++gain) {
        EXPECT_EQ(kMicPreLookupTableB[gain].mSetting, 119) << gain;
        EXPECT_EQ(kMicPreLookupTableB[gain].mCorrection - kMicPreLookupTableB[gain - 1].mCorrection, 256) << gain;
    }
    // Table A corrects only its two lowest usable steps.
    int corrected = 0;
    for (int gain = 0; gain < nAudioStartUpConstants::kMicPreLookupEntries; ++gain)
        corrected += kMicPreLookupTableA[gain].mCorrection != 0;
    EXPECT_EQ(corrected, 2);
}

TEST(AudioStartUpConstants, FixedValuesAndTheBuiltLookup)
{
    EXPECT_EQ(nAudioStartUpConstants::kExpanderLinkUSBMessageThreshold, 256);
    EXPECT_EQ(nAudioStartUpConstants::kMonitorProcessorConstant5, 0x00100000u);
    // Building again is harmless and leaves the one lookup in place.
    const cCoeffLookup* before = &COEFF_LOOKUP;
    nAudioStartUpConstants::Build();
    EXPECT_EQ(&COEFF_LOOKUP, before);
    EXPECT_EQ(COEFF_LOOKUP.GetCoeffS3d24(0), 268435456);
}

} // namespace

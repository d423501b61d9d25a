#include "UnitFirmware/Core/Audio/CoeffLookup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using eScaling = cCoeffLookup::eScaling;

struct sLookupCase
{
    const char* label;
    eScaling scaling;
    int gain;
    bool negate;
    SLONG expected;
};

SLONG LookUp(const cCoeffLookup& lookup, const sLookupCase& c)
{
    switch (c.scaling) {
    case cCoeffLookup::eS4d27: return lookup.GetCoeffS4d27(c.gain);
    case cCoeffLookup::eS3d24: return lookup.GetCoeffS3d24(c.gain, c.negate);
    default: return lookup.GetCoeffS1d23(c.gain);
    }
}

class CoeffLookupCase : public ::testing::TestWithParam<sLookupCase>
{
};

TEST_P(CoeffLookupCase, GivesTheWordOfTheGain)
{
    const sLookupCase& c = GetParam();
    EXPECT_EQ(LookUp(COEFF_LOOKUP, c), c.expected) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    ProgramLookup, CoeffLookupCase,
    ::testing::Values(sLookupCase{"unity 2^27", cCoeffLookup::eS4d27, 0, false, 134217728},
                      sLookupCase{"unity 2^28", cCoeffLookup::eS3d24, 0, false, 268435456},
                      sLookupCase{"unity 2^28 negated", cCoeffLookup::eS3d24, 0, true, -268435456},
                      sLookupCase{"unity 2^30", cCoeffLookup::eS1d23, 0, false, 1073741824},
                      sLookupCase{"top +24 dB", cCoeffLookup::eS4d27, 6144, false, 2127207634},
                      sLookupCase{"above the top takes entry 0", cCoeffLookup::eS4d27, 6244, false, 2127207634},
                      sLookupCase{"top +18 dB", cCoeffLookup::eS3d24, 4608, false, 2132258619},
                      sLookupCase{"top +6 dB", cCoeffLookup::eS1d23, 1536, false, 2142396597},
                      sLookupCase{"above +6 dB takes entry 0", cCoeffLookup::eS1d23, 1600, false, 2142396597},
                      sLookupCase{"-1 dB is entry 190", cCoeffLookup::eS3d24, -256, false, 239243351},
                      sLookupCase{"-1.17 dB takes the entry of -1.098 dB", cCoeffLookup::eS3d24, -300, false,
                                  236568581},
                      sLookupCase{"off gives 0", cCoeffLookup::eS3d24, -32767, false, 0},
                      sLookupCase{"off negated gives 0", cCoeffLookup::eS3d24, -32767, true, 0},
                      sLookupCase{"off gives 0 at 2^27", cCoeffLookup::eS4d27, -32767, false, 0},
                      sLookupCase{"off gives 0 at 2^30", cCoeffLookup::eS1d23, -32767, false, 0},
                      sLookupCase{"-128 dB is a gain: last entry", cCoeffLookup::eS3d24, -32768, false, 108},
                      sLookupCase{"-128 dB at 2^27", cCoeffLookup::eS4d27, -32768, false, 54},
                      sLookupCase{"-128 dB at 2^30", cCoeffLookup::eS1d23, -32768, false, 432}));

// The input trim's words: the trim 12.04 dB lower, looked up at full width, low nibble cleared.
struct sTrimCase
{
    int trim;
    ULONG word;
};

TEST(CoeffLookup, TrimWordsOfTheInputProcessor)
{
    const sTrimCase cases[] = {
        {0, 0x0404DE60},
        {24 * 256, 0x3FB27830},
        {-24 * 256, 0x0040EAC0},
        // Muted: off less 12.04 dB lies below -128 dB; it must reach the last entry, not wrap
        // around to a loud gain.
        {-32767, 0x60},
    };
    for (const sTrimCase& c : cases)
        EXPECT_EQ(ULONG(COEFF_LOOKUP.GetCoeffS3d24(c.trim - 3082)) & 0xFFFFFFF0u, c.word) << c.trim;
}

struct sTableShape
{
    eScaling scaling;
    UWORD entries;
    SWORD top;
    int unityIndex;
    double scale;
};

TEST(CoeffLookup, TablesFallInTenthsOfADecibelFromTheirTop)
{
    const sTableShape shapes[] = {
        {cCoeffLookup::eS4d27, 1520, 6144, 240, 134217728.0},
        {cCoeffLookup::eS3d24, 1460, 4608, 180, 268435456.0},
        {cCoeffLookup::eS1d23, 1340, 1536, 60, 1073741824.0},
    };
    for (const sTableShape& s : shapes) {
        SCOPED_TRACE(int(s.scaling));
        ASSERT_EQ(COEFF_LOOKUP.GetNumberOfEntries(s.scaling), s.entries);
        EXPECT_EQ(COEFF_LOOKUP.GetTopGain(s.scaling), s.top);
        EXPECT_EQ(COEFF_LOOKUP.GetEntry(s.scaling, s.unityIndex), SLONG(s.scale));
        EXPECT_EQ(COEFF_LOOKUP.GetEntry(s.scaling, -1), 0);
        EXPECT_EQ(COEFF_LOOKUP.GetEntry(s.scaling, s.entries), 0);
        // About 0.1 dB per entry: gains step by 25 or 26 in 1/256 dB, so each entry is between
        // 10^(-26/5120) and 10^(-25/5120) of the one before, within truncation.
        for (int i = 1; i < s.entries; ++i) {
            const double ratio = double(COEFF_LOOKUP.GetEntry(s.scaling, i)) / COEFF_LOOKUP.GetEntry(s.scaling, i - 1);
            ASSERT_LE(COEFF_LOOKUP.GetEntry(s.scaling, i), COEFF_LOOKUP.GetEntry(s.scaling, i - 1)) << i;
            const double truncation = 2.0 / COEFF_LOOKUP.GetEntry(s.scaling, i);
            ASSERT_GT(ratio, std::pow(10.0, -26.0 / 5120.0) - truncation) << i;
            ASSERT_LT(ratio, std::pow(10.0, -25.0 / 5120.0) + truncation) << i;
        }
    }
}

// Every gain finds the entry at or just above it: never louder than the gain by more than a step,
// never quieter; above the top the top entry, below the floor the last one.
TEST(CoeffLookup, EveryGainFindsTheEntryAtOrJustAboveIt)
{
    const eScaling scalings[] = {cCoeffLookup::eS4d27, cCoeffLookup::eS3d24, cCoeffLookup::eS1d23};
    const double scales[] = {134217728.0, 268435456.0, 1073741824.0};
    for (int s = 0; s < 3; ++s) {
        const eScaling scaling = scalings[s];
        const int top = COEFF_LOOKUP.GetTopGain(scaling);
        const int entries = COEFF_LOOKUP.GetNumberOfEntries(scaling);
        for (int gain = -32768; gain <= 32767; ++gain) {
            if (gain == -32767)
                continue;
            SLONG word = 0;
            switch (scaling) {
            case cCoeffLookup::eS4d27: word = COEFF_LOOKUP.GetCoeffS4d27(gain); break;
            case cCoeffLookup::eS3d24: word = COEFF_LOOKUP.GetCoeffS3d24(gain); break;
            default: word = COEFF_LOOKUP.GetCoeffS1d23(gain); break;
            }
            if (gain >= top) {
                ASSERT_EQ(word, COEFF_LOOKUP.GetEntry(scaling, 0)) << gain;
                continue;
            }
            const double exact = std::pow(10.0, gain / 5120.0) * scales[s];
            if (word == COEFF_LOOKUP.GetEntry(scaling, entries - 1) && gain < -32700)
                continue; // clamped at the floor
            ASSERT_GE(word + 1.0, exact) << gain;
            ASSERT_LT(word, exact * std::pow(10.0, 26.0 / 5120.0) + 1.0) << gain;
        }
    }
}

TEST(CoeffLookup, OwnTablesFollowTheirArguments)
{
    // 2 entries per dB from 0 dB down to -6 dB: 12 entries, half a decibel apart.
    const cCoeffLookup lookup(2, -6 * 256, 0, 0, 0);
    EXPECT_EQ(lookup.GetNumberOfEntries(cCoeffLookup::eS3d24), 12);
    EXPECT_EQ(lookup.GetCoeffS3d24(0), 268435456);
    EXPECT_EQ(lookup.GetCoeffS3d24(-128), SLONG(std::trunc(std::pow(10.0, -0.025) * 268435456.0)));
    EXPECT_EQ(lookup.GetCoeffS3d24(-6 * 256), lookup.GetEntry(cCoeffLookup::eS3d24, 11));

    // No span at all: an empty table answers 0 rather than dividing by zero.
    const cCoeffLookup empty(10, 0, 0, 0, 0);
    EXPECT_EQ(empty.GetNumberOfEntries(cCoeffLookup::eS4d27), 0);
    EXPECT_EQ(empty.GetCoeffS4d27(0), 0);
}

// Read while this file's statics are initialised, before main: whichever of the program's
// statics comes first, the lookup is already whole (a plain global in another file might still
// be empty here).
const SLONG kUnityReadDuringStaticInitialisation = COEFF_LOOKUP.GetCoeffS3d24(0);

TEST(CoeffLookup, ExistsBeforeAnyOtherStaticIsInitialised)
{
    EXPECT_EQ(kUnityReadDuringStaticInitialisation, 268435456);
    EXPECT_EQ(&GetProgramCoeffLookup(), &COEFF_LOOKUP);
}

} // namespace

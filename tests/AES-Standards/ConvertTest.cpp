/*
 * Checks the conversions of gain, frequency, time and boolean values to integer codes and back.
 * Tables of known pairs fix single codes, and sweeps over the gains and the 16-bit codes check
 * that both directions agree.
 */
#include "AES-Standards/Convert.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct sGainCase
{
    SWORD gain;
    UWORD code;
};

TEST(Convert, GainCodes)
{
    // A code is the gain plus 0x8000, so 1536 gives 0x8600. The bottom is the exception: -32767
    // gives 0 rather than 1 and shares that code with -32768.
    const sGainCase encode[] = {
        {0, 0x8000}, {-32767, 0}, {6 * 256, 0x8600}, {-32768, 0}, {32767, 0xFFFF}, {-256, 0x7F00}, {1, 0x8001},
    };
    for (const sGainCase& c : encode)
        EXPECT_EQ(GainToUWORD(c.gain), c.code) << c.gain;

    const sGainCase decode[] = {
        {-32767, 0}, {32767, 0xFFFF}, {0, 0x8000}, {-32767, 1}, {-256, 0x7F00},
    };
    for (const sGainCase& c : decode)
        EXPECT_EQ(UWORDToGain(c.code), c.gain) << c.code;

    for (int gain = -32767; gain <= 32767; ++gain)
        ASSERT_EQ(UWORDToGain(GainToUWORD(SWORD(gain))), gain);
}

struct sCodeCase
{
    double value;
    UWORD code;
};

TEST(Convert, FrequencyCodes)
{
    // Each doubling of the frequency adds 4608 codes, counted from 4 Hz at 0. For 2 Hz that makes
    // -4608, which wraps to 65536 - 4608 = 60928.
    const sCodeCase encode[] = {
        {4.0, 0}, {8.0, 4608}, {1000.0, 36706}, {20000.0, 56621}, {2.0, 60928}, // below range wraps
    };
    for (const sCodeCase& c : encode)
        EXPECT_EQ(FreqToUWORD(c.value), c.code) << c.value;

    EXPECT_NEAR(UWORDToFreq(36706), 999.95, 0.01);
    EXPECT_DOUBLE_EQ(UWORDToFreq(0), 4.0);
    EXPECT_DOUBLE_EQ(UWORDToFreq(4608), 8.0);
    EXPECT_NEAR(UWORDToFreq(65535), 76400.0, 100.0);
    EXPECT_EQ(FreqToUWORD(0.0), 0) << "no code for 0 Hz";
}

TEST(Convert, TimeCodes)
{
    // Zero has code 0 and a microsecond code 1. Half a microsecond comes to -1792 after truncation
    // and wraps to 63744.
    const sCodeCase encode[] = {
        {0.0, 0}, {1.0, 35747}, {0.001, 17874}, {1e-6, 1}, {0.5e-6, 63744}, // below range wraps
    };
    for (const sCodeCase& c : encode)
        EXPECT_EQ(TimeToUWORD(c.value), c.code) << c.value;

    EXPECT_DOUBLE_EQ(UWORDToTime(0), 0.0);
    EXPECT_DOUBLE_EQ(UWORDToTime(1), 1e-6);
    EXPECT_NEAR(UWORDToTime(65535), 99900.0, 100.0);
}

// The encoders truncate, so a decoded value re-encodes to its code or one below; never more.
TEST(Convert, RoundTripsLoseAtMostOneCode)
{
    // Counts the codes that came back one lower; fewer than 16383 of the 65535 may do so.
    int freqLower = 0;
    int timeLower = 0;
    for (int code = 1; code <= 65535; ++code) {
        const int freq = FreqToUWORD(UWORDToFreq(UWORD(code)));
        ASSERT_TRUE(freq == code || freq == code - 1) << code;
        freqLower += freq != code;
        const int time = TimeToUWORD(UWORDToTime(UWORD(code)));
        ASSERT_TRUE(time == code || time == code - 1) << code;
        timeLower += time != code;
    }
    EXPECT_LT(freqLower, 65535 / 4);
    EXPECT_LT(timeLower, 65535 / 4);
}

TEST(Convert, Booleans)
{
    EXPECT_EQ(BoolToUBYTE(false), 0);
    EXPECT_EQ(BoolToUBYTE(true), 1);

    vntest::cTraceCapture capture;
    EXPECT_FALSE(UBYTEToBool(0));
    EXPECT_TRUE(UBYTEToBool(1));
    EXPECT_EQ(capture.Stop(), QString());

    vntest::cTraceCapture bad;
    EXPECT_TRUE(UBYTEToBool(2));
    EXPECT_TRUE(bad.Stop().startsWith(QLatin1String("ERROR: Bad conversion to boolean for UBYTE with value 0x2\t")));
}

} // namespace

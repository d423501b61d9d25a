// What every continuous driver shows of its code besides the code: the gain in dB, the text in the
// driver's format, and the code a page's dB write stores.
#include "QtGUIComponents/VNNetDrivers/CodeText.h"
#include "QtGUIComponents/VNNetDrivers/DerivedFormats.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct sCodeCase
{
    UWORD code;
    double dB;
    const char* text; // in the default format, a gain with one decimal
};

const sCodeCase kCodeCases[] = {
    {0x0000, cCodeText::kOffDb, "-Inf dB"}, // off
    {0x0001, cCodeText::kOffDb, "-127.9 dB"}, // the gain's own bottom: the same dB, but only 0 reads "-Inf"
    {0x0002, -32766.0 / 256, "-127.9 dB"},
    {0x6800, -24.0, "-24.0 dB"},
    {0x7F80, -0.5, "-0.5 dB"},
    {0x7FF6, -10.0 / 256, "0.0 dB"}, // cut toward zero, without a minus sign
    {0x8000, 0.0, "0.0 dB"},
    {0x8080, 0.5, "0.5 dB"},
    {0x8A00, 10.0, "10.0 dB"},
    {0xFFFF, 32767.0 / 256, "127.9 dB"}, // the top
};

TEST(CodeText, GainAndTextAcrossTheRange)
{
    const cCodeText text;
    for (const sCodeCase& c : kCodeCases) {
        SCOPED_TRACE(c.code);
        EXPECT_DOUBLE_EQ(cCodeText::Db(c.code), c.dB);
        EXPECT_EQ(text.Text(c.code), QString::fromLatin1(c.text));
    }
}

TEST(CodeText, EveryCodeComesBackFromItsGain)
{
    // Codes 0 and 1 both read as off, which writes back as 0.
    UWORD code = 0xABCD;
    ASSERT_TRUE(cCodeText::CodeForDb(cCodeText::Db(1), code));
    EXPECT_EQ(code, 0);
    for (int c = 2; c <= 0xFFFF; ++c) {
        ASSERT_TRUE(cCodeText::CodeForDb(cCodeText::Db(UWORD(c)), code));
        ASSERT_EQ(code, c);
    }
}

TEST(CodeText, GainsOutsideTheCodesAreHeldAtItsEnds)
{
    struct sCase
    {
        double dB;
        UWORD code;
    } cases[] = {
        {-std::numeric_limits<double>::infinity(), 0x0000},
        {-1000.0, 0x0000},
        {cCodeText::kOffDb, 0x0000},
        {-6.001, 0x7A00}, // nearest 1/256 dB
        {-5.999, 0x7A00},
        {1000.0, 0xFFFF}, // not wrapped round to the bottom
        {std::numeric_limits<double>::infinity(), 0xFFFF},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.dB);
        UWORD code = 0x1234;
        ASSERT_TRUE(cCodeText::CodeForDb(c.dB, code));
        EXPECT_EQ(code, c.code);
    }
}

TEST(CodeText, NotANumberIsReportedAndGivesNoCode)
{
    vntest::cTraceCapture capture;
    UWORD code = 0x1234;
    EXPECT_FALSE(cCodeText::CodeForDb(std::nan(""), code));
    EXPECT_EQ(code, 0x1234);
    EXPECT_TRUE(capture.Stop().contains("not a number"));
}

TEST(CodeText, AFormatOfItsMakerAndBackToTheDefault)
{
    cCodeText text;
    {
        const cVNCCFormat wholeDb(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::NO_DECIMAL_PLACES, false);
        text.SetFormat(&wholeDb);
        EXPECT_EQ(text.Text(0x82FD), QStringLiteral("2 dB"));
        EXPECT_EQ(text.Format(), &wholeDb);
    }
    // The format is gone: the driver falls back to the default rather than reading a dead one.
    EXPECT_EQ(text.Format(), cCodeText::DefaultFormat());
    EXPECT_EQ(text.Text(0x82FD), QStringLiteral("2.9 dB"));
    text.SetFormat(cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::TWO_DECIMAL_PLACES));
    EXPECT_EQ(text.Text(0x7F80), QStringLiteral("-0.50 dB"));
    text.SetFormat(nullptr);
    EXPECT_EQ(text.Text(0x7F80), QStringLiteral("-0.5 dB"));
}

TEST(CodeText, AStepFollowsTheFormatUnlessItsMakerGivesOne)
{
    // What a spin box over the format moves a step, in codes: the pages once wrote these numbers.
    struct sStepCase
    {
        const char* what;
        const cVNCCFormat* format;
        int step;
    } cases[] = {
        {"the default, a gain", nullptr, 128},
        {"a gain in whole dB", cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::NO_DECIMAL_PLACES), 128},
        {"a time", cVNCCFormat::Shared(cVNCCFormat::TIME_SEC, cVNCCFormat::NO_DECIMAL_PLACES), 64},
        {"a frequency", cVNCCFormat::Shared(cVNCCFormat::FREQ_HZ, cVNCCFormat::NO_DECIMAL_PLACES), 77},
        {"a plain count", cVNCCFormat::Shared(cVNCCFormat::NO_UNITS, cVNCCFormat::NO_DECIMAL_PLACES), 1},
        {"a delay: a millisecond of samples", cDelayMillisecondsFormat::Shared(), 96},
        {"seconds and frames: a frame", cSecondsFramesFormat::Shared(), 1},
    };
    for (const sStepCase& c : cases) {
        cCodeText text;
        text.SetFormat(c.format);
        EXPECT_EQ(text.Step(), c.step) << c.what;
        // A page that steps otherwise has its driver's maker say so; none gives the format's back.
        text.SetStep(16);
        EXPECT_EQ(text.Step(), 16) << c.what;
        text.SetStep(0);
        EXPECT_EQ(text.Step(), c.step) << c.what;
    }
    // The delay's text and step agree: a step is "1.0 ms" more.
    cCodeText delay;
    delay.SetFormat(cDelayMillisecondsFormat::Shared());
    EXPECT_EQ(delay.Text(UWORD(3 * delay.Step())), QStringLiteral("3.0 ms"));
}

TEST(CodeText, AMeterLevelReadsAsTheSameGain)
{
    EXPECT_DOUBLE_EQ(cCodeText::GainDb(-32767), cCodeText::kOffDb);
    EXPECT_EQ(cCodeText::GainText(-32767), QStringLiteral("-Inf dB"));
    EXPECT_DOUBLE_EQ(cCodeText::GainDb(-3 * 256), -3.0);
    EXPECT_EQ(cCodeText::GainText(-3 * 256), QStringLiteral("-3.0 dB"));
}

} // namespace

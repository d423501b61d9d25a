// What every continuous driver shows of its code besides the code: the gain in dB, the text in the
// driver's format, and the code a page's dB write stores; the code a step of a fader or a typed
// text gives.
#include "QtGUIComponents/VNNetDrivers/CodeText.h"
#include "QtGUIComponents/VNNetDrivers/DerivedFormats.h"
#include "QtGUIComponents/VNNetDrivers/TypedNumber.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "tests/support/TestSupport.h"

#include "AES-Standards/Convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One code with the gain and the text it must give. The gain is (code - 0x8000) / 256 dB, so
// 0x8000 is 0 dB and 0x7F80 is -128 / 256 = -0.5 dB.
struct sCodeCase
{
    UWORD code;
    double dB;
    const char* text; // in the default format, a gain with one decimal
};

const sCodeCase kCodeCases[] = {
    {0x0000, cCodeText::kOffDb, "-Inf dB"},   // off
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

// A page that reads a gain and writes it back unchanged must not move the value, so gain to code
// has to undo code to gain exactly for codes 2 to 0xFFFF.
TEST(CodeText, EveryCodeComesBackFromItsGain)
{
    // Codes 0 and 1 both read as off, which writes back as 0.
    UWORD code = 0xABCD;
    ASSERT_TRUE(cCodeText::CodeForDb(cCodeText::Db(1), code));
    EXPECT_EQ(code, 0);
    // The counter is an int because a UWORD never exceeds 0xFFFF and the loop would not end.
    // ASSERT stops at the first wrong code instead of reporting thousands.
    for (int c = 2; c <= 0xFFFF; ++c) {
        ASSERT_TRUE(cCodeText::CodeForDb(cCodeText::Db(UWORD(c)), code));
        ASSERT_EQ(code, c);
    }
}

// A gain beyond the codes is held at the nearer end, and the call still returns true. Inside, it
// is rounded to the nearest code: -6.001 * 256 = -1536.256 and -5.999 * 256 = -1535.744 both
// become -1536, which is 0x8000 - 0x600 = 0x7A00.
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
        // None of the expected codes, so a call that returns true without writing the code fails
        // here.
        UWORD code = 0x1234;
        ASSERT_TRUE(cCodeText::CodeForDb(c.dB, code));
        EXPECT_EQ(code, c.code);
    }
}

// Every comparison with a NaN is false, so holding a gain between two ends does not catch it.
// CodeForDb refuses it by returning false and leaves the caller's code as it was.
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
    // Declared outside the inner block so that it outlives wholeDb, whose end is what makes the
    // driver fall back.
    cCodeText text;
    {
        const cVNCCFormat wholeDb(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::NO_DECIMAL_PLACES, false);
        text.SetFormat(&wholeDb);
        // 0x82FD is 765 / 256 = 2.988 dB, cut to "2 dB" here and to "2.9 dB" in the default format
        // below.
        EXPECT_EQ(text.Text(0x82FD), QStringLiteral("2 dB"));
        EXPECT_EQ(text.Format(), &wholeDb);
    }
    // The format is gone: the driver falls back to the default rather than reading a dead one.
    EXPECT_EQ(text.Format(), cCodeText::DefaultFormat());
    EXPECT_EQ(text.Text(0x82FD), QStringLiteral("2.9 dB"));
    text.SetFormat(cVNCCFormat::Shared(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::TWO_DECIMAL_PLACES));
    EXPECT_EQ(text.Text(0x7F80), QStringLiteral("-0.50 dB"));
    // Null is a valid argument and means the default format.
    text.SetFormat(nullptr);
    EXPECT_EQ(text.Text(0x7F80), QStringLiteral("-0.5 dB"));
}

// The step comes from the kind of value the format shows, not from its decimals: the default gain
// and the one in whole dB both step 128 codes, half a dB. SetStep() overrides it for that one
// cCodeText, and 0 takes the override away.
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
    // 3 * 96 = 288 codes read "3.0 ms", so the step and the format's scale can't drift apart
    // unseen.
    EXPECT_EQ(delay.Text(UWORD(3 * delay.Step())), QStringLiteral("3.0 ms"));
}

// The code is brought into the range before it is stepped, and the result is held there too: one
// step up from 0x0000 starts at 0x4400 and gives 0x4480. With zeroIsTop, code 0 counts as 0x8A00
// instead, so one step down gives 0x8980.
TEST(CodeText, AStepMovesTheFormatsStepInsideTheRange)
{
    const cCodeText gain; // half a dB a step
    struct sCase
    {
        const char* what;
        UWORD code;
        // Any int is allowed. 2147483647 steps of 128 codes do not fit an int, so the move has to
        // be bounded or worked out in a wider type before it is added.
        int steps;
        bool zeroIsTop;
        UWORD expected;
    } cases[] = {
        {"one up", 0x7A00, 1, false, 0x7A80},
        {"one down", 0x7A00, -1, false, 0x7980},
        {"ten up", 0x7A00, 10, false, 0x7F00},
        {"held at the top", 0x8980, 10, false, 0x8A00},
        {"held at the bottom", 0x4480, -10, false, 0x4400},
        {"off below the bottom steps from it", 0x0000, 1, false, 0x4480},
        {"a code above the top steps from it", 0xF000, -1, false, 0x8980},
        {"0 standing for the top", 0x0000, -1, true, 0x8980},
        {"no count of steps wraps", 0x7A00, 2147483647, false, 0x8A00},
        {"nor the other way", 0x7A00, -2147483647 - 1, false, 0x4400},
        {"no step", 0x7A00, 0, false, 0x7A00},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(gain.Stepped(c.code, c.steps, 0x4400, 0x8A00, c.zeroIsTop), c.expected) << c.what;
    cCodeText frequency;
    frequency.SetFormat(cVNCCFormat::Shared(cVNCCFormat::FREQ_HZ, cVNCCFormat::NO_DECIMAL_PLACES));
    // Stepped() uses the format's own step, 2 * 77 = 154 codes, and the full range keeps both ends
    // out of play.
    EXPECT_EQ(frequency.Stepped(10000, 2, 0, 0xFFFF, false), 10000 + 2 * 77);
}

// The whole text has to make sense, or it is refused: "1 2" is not read as 1, nor "1e9" as 1 with
// a unit. Blanks around the text are skipped, and a comma serves as the point.
TEST(TypedNumber, ReadsSignDigitsOnePointAndAUnitOnly)
{
    // 400 nines are beyond the largest double, about 1.8e308, so the text is refused although it
    // is all digits. The string must outlive cases, which holds only its c_str().
    const std::string tooLong(400, '9');
    struct sCase
    {
        const char* text;
        bool number;
        double value;
        const char* unit;
    } cases[] = {
        {"3.5", true, 3.5, ""},
        {" -2,25 dB ", true, -2.25, "dB"},
        {"+12", true, 12.0, ""},
        {".5s", true, 0.5, "s"},
        {"250ms", true, 250.0, "ms"},
        {"1.2 kHz", true, 1.2, "kHz"},
        {"4.", true, 4.0, ""},
        {"1e9", false, 0, ""},
        {"1E-3", false, 0, ""},
        {"abc", false, 0, ""},
        {"", false, 0, ""},
        {"-", false, 0, ""},
        {"1.2.3", false, 0, ""},
        {"0x300", false, 0, ""},
        {"inf", false, 0, ""},
        {"nan", false, 0, ""},
        {"1 2", false, 0, ""},
        {"--1", false, 0, ""},
        {tooLong.c_str(), false, 0, ""},
    };
    for (const sCase& c : cases) {
        cTypedNumber typed;
        ASSERT_EQ(cTypedNumber::Parse(QString::fromUtf8(c.text), typed), c.number) << c.text;
        // For a refused text, the value and unit in the table are fillers and are not compared.
        if (c.number) {
            EXPECT_DOUBLE_EQ(typed.Number(), c.value) << c.text;
            EXPECT_EQ(typed.Unit(), QString::fromLatin1(c.unit)) << c.text;
        }
    }
}

/// The code a text typed into a box over the format gives; -1 when it is refused.
int Typed(const cVNCCFormat* format, const char* text, UWORD lower, UWORD upper, UWORD current, bool zeroAtMin = false)
{
    cCodeText codeText;
    codeText.SetFormat(format);
    UWORD code = 0;
    // The result is an int so that -1 lies outside the codes and can't be taken for 0xFFFF.
    return codeText.CodeOf(QString::fromUtf8(text), lower, upper, current, zeroAtMin, code) ? code : -1;
}

// A number outside the range is held at its end, whereas a text that is no value of the format's
// kind is refused. For a gain, "3.5" is 3.5 * 256 = 0x380 above 0x8000, thus 0x8380; "+40" would
// be 0xA800 and becomes the top, 0x8F00.
TEST(CodeText, ATypedTextIsReadAsTheFormatShowsValues)
{
    const cVNCCFormat* gain = cCodeText::DefaultFormat();
    const cVNCCFormat* time = cVNCCFormat::Shared(cVNCCFormat::TIME_SEC, cVNCCFormat::NO_DECIMAL_PLACES);
    const cVNCCFormat* frequency =
        cVNCCFormat::Shared(cVNCCFormat::FREQ_HZ_COMPACT, cVNCCFormat::NO_DECIMAL_PLACES, true);
    const cVNCCFormat* tenths = cVNCCFormat::Shared(cVNCCFormat::RAW_DIVIDED_10, cVNCCFormat::ONE_DECIMAL_PLACE);
    const cVNCCFormat* hex = cVNCCFormat::Shared(cVNCCFormat::RAW_HEX, cVNCCFormat::NO_DECIMAL_PLACES);
    // The time scale is logarithmic, with 65536 / 11 codes for each factor of ten: log10(20000) =
    // 4.301 gives 25624.75, and with the 1 added it rounds to 25626.
    const UWORD ms20 = UWORD(std::lround(std::log10(20000.0) * 65536.0 / 11.0 + 1.0)); // 20 ms in µs codes
    struct sCase
    {
        const char* what;
        const cVNCCFormat* format;
        const char* text;
        UWORD lower;
        UWORD upper;
        // The value in the box settles the unit of a bare number: ms20 + 100 is about 20.8 ms, so
        // "20" means 20 ms. A typed unit wins over it, as in "0.02 s".
        UWORD current;
        // Whether the bottom of the range stands for off. "-inf" gives a code only then, or when
        // the range starts at code 0.
        bool zeroAtMin;
        // -1 is a refusal. -2 and -3 are no codes either: they mark the two rows compared in Hz
        // below.
        int code;
    } cases[] = {
        {"a gain", gain, "3.5", 0x7100, 0x8F00, 0x8000, false, 0x8380},
        {"a negative gain, a comma, the unit", gain, "-2,25 dB", 0x7100, 0x8F00, 0x8000, false, 0x8000 - 576},
        {"the nearest 1/256 dB", gain, "0.001", 0x7100, 0x8F00, 0x8000, false, 0x8000},
        {"above the range: the top", gain, "+40", 0x7100, 0x8F00, 0x8000, false, 0x8F00},
        {"below it: the bottom", gain, "-400", 0x7100, 0x8F00, 0x8000, false, 0x7100},
        {"an exponent is no number", gain, "1e9", 0x7100, 0x8F00, 0x8000, false, -1},
        {"nor are letters", gain, "abc", 0x7100, 0x8F00, 0x8000, false, -1},
        {"a unit of another kind", gain, "3 Hz", 0x7100, 0x8F00, 0x8000, false, -1},
        {"off in a range whose bottom is off", gain, "-Inf", 0x4400, 0x8A00, 0x7A00, true, 0x4400},
        {"but not where the bottom is a level", gain, "-inf", 0x4400, 0x8A00, 0x7A00, false, -1},
        {"off as the end of a range from 0", gain, "-inf dB", 0x0000, 0x8A00, 0x7A00, false, 0x0000},
        {"a time in the units shown", time, "20", 0, 0xFFFF, UWORD(ms20 + 100), false, ms20},
        {"a time in units typed", time, "0.02 s", 0, 0xFFFF, 0xF000, false, ms20},
        {"a frequency in kHz, compact", frequency, "1.2k", 0, 0xFFFF, FreqToUWORD(500.0), false, -2},
        {"a frequency in Hz", frequency, "500Hz", 0, 0xFFFF, FreqToUWORD(5000.0), false, -3},
        {"tenths", tenths, "12.3", 0, 1000, 5, false, 123},
        {"hexadecimal is not typed", hex, "12", 0, 0xFFFF, 5, false, -1},
        {"a range upside down", gain, "0", 0x8F00, 0x7100, 0x8000, false, -1},
    };
    for (const sCase& c : cases) {
        const int code = Typed(c.format, c.text, c.lower, c.upper, c.current, c.zeroAtMin);
        // A code need not hit 1200 Hz exactly, so it is turned back into Hz and may be off by 0.1
        // %, here 1.2 Hz.
        if (c.code == -2)
            EXPECT_NEAR(UWORDToFreq(UWORD(code)), 1200.0, 1200.0 * 0.001) << c.what;
        else if (c.code == -3)
            EXPECT_NEAR(UWORDToFreq(UWORD(code)), 500.0, 500.0 * 0.001) << c.what;
        else
            EXPECT_EQ(code, c.code) << c.what;
    }
}

TEST(CodeText, EveryShownTextTypedBackGivesItsCode)
{
    // What a box shows, typed back, is the value it shows: exactly the code where the text is
    // exact, else a code that shows the same value.
    struct sFormatCase
    {
        const char* what;
        const cVNCCFormat* format;
        UWORD lower;
        UWORD upper;
        // For the exact formats the stride lands on codes whose text loses nothing: 128 codes are
        // 0.5 dB, 96 are 1 ms.
        int stride;
        bool exact;
    } formats[] = {
        {"a gain in half dB", cCodeText::DefaultFormat(), 0x4400, 0x8A00, 128, true},
        {"a frequency", cVNCCFormat::Shared(cVNCCFormat::FREQ_HZ, cVNCCFormat::NO_DECIMAL_PLACES), 10699, 56622, 7,
         false},
        {"a time", cVNCCFormat::Shared(cVNCCFormat::TIME_SEC, cVNCCFormat::NO_DECIMAL_PLACES), 1, 0xFFFF, 13, false},
        {"an inverted time", cVNCCFormat::Shared(cVNCCFormat::TIME_SEC_INVERTED, cVNCCFormat::NO_DECIMAL_PLACES), 0,
         0xFFFE, 13, false},
        {"a delay in milliseconds", cDelayMillisecondsFormat::Shared(), 0, 9600, 96, true},
        {"a Q", cFixedPointFormat::Shared(), 128, 1536, 64, true},
    };
    for (const sFormatCase& f : formats) {
        cCodeText text;
        text.SetFormat(f.format);
        // A long, because a UWORD would wrap: the time row reaches 65534, and 13 more would bring
        // it back to 11 for an endless loop.
        for (long code = f.lower; code <= f.upper; code += f.stride) {
            const QString shown = text.Text(UWORD(code));
            UWORD typed = 0;
            ASSERT_TRUE(text.CodeOf(shown, f.lower, f.upper, UWORD(code), false, typed)) << f.what << " " << code;
            if (f.exact) {
                ASSERT_EQ(typed, code) << f.what << " " << shown.toStdString();
                continue;
            }
            // The same value, though perhaps in other units ("1000 Hz" for "1.00 kHz").
            cTypedNumber before;
            cTypedNumber after;
            cTypedNumber::eKind kind = cTypedNumber::NO_UNIT;
            double shownValue = 0.0;
            double typedValue = 0.0;
            ASSERT_TRUE(cTypedNumber::Parse(shown, before) && before.Scaled(kind, shownValue)) << shown.toStdString();
            ASSERT_TRUE(cTypedNumber::Parse(text.Text(typed), after) && after.Scaled(kind, typedValue));
            ASSERT_DOUBLE_EQ(typedValue, shownValue) << f.what << " " << code << " " << shown.toStdString();
        }
    }
}

// These two take the signed gain, code - 0x8000, so -3 * 256 is -3 dB. At -32767 the text is "-Inf
// dB", although the matching code 0x0001 reads "-127.9 dB" through Text().
TEST(CodeText, AMeterLevelReadsAsTheSameGain)
{
    EXPECT_DOUBLE_EQ(cCodeText::GainDb(-32767), cCodeText::kOffDb);
    EXPECT_EQ(cCodeText::GainText(-32767), QStringLiteral("-Inf dB"));
    EXPECT_DOUBLE_EQ(cCodeText::GainDb(-3 * 256), -3.0);
    EXPECT_EQ(cCodeText::GainText(-3 * 256), QStringLiteral("-3.0 dB"));
}

} // namespace

#include "UnitFirmware/Core/Audio/Blocks/SignalGenerator.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAMonitorProc.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <cmath>
#include <limits>

namespace SignalGeneratorTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingFDSPDriver;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;

constexpr UWORD kType = PARAMETER_BASE + cSignalGeneratorManager::kSignalType;
constexpr UWORD kFrequency = PARAMETER_BASE + cSignalGeneratorManager::kFrequency;
constexpr UWORD kGain = PARAMETER_BASE + cSignalGeneratorManager::kGain;
constexpr UWORD kMute = PARAMETER_BASE + cSignalGeneratorManager::kMute;
constexpr double kPi = 3.14159265358979323846;
constexpr ULONG kMask = 0xFFFFFFF0;
// Both biquads zeroed, each command's first word marked.
const std::vector<ULONG> kSilent{1, 0, 0, 0, 0, 1, 0, 0, 0, 0};

/// trunc(x 2^30) + offset with the coefficient memory's low nibble cleared, computed here in
/// 64 bits (the values tested stay within 32).
ULONG Expected30(double x, double offset = 0.0)
{
    return ULONG(std::int64_t(std::trunc(x * 1073741824.0) + offset)) & kMask;
}

/// Generator 3 (block 3, base 768) over a recording DSP driver.
class SignalGeneratorBench : public cBlockTestBench
{
protected:
    static constexpr UWORD kBase = 3 * 256;

    void SetUp() override
    {
        cBlockTestBench::SetUp();
        mMonitor = std::make_unique<cFPGAMonitorProc>(&mDSP);
        Make();
    }
    void TearDown() override
    {
        mDriver.reset();
        mMonitor.reset();
    }
    void Make()
    {
        mDSP.Clear();
        cPollLockGuard lock;
        mDriver = std::make_unique<cSignalGeneratorDriver>(mMonitor.get(), *mStore, 3);
    }
    cSignalGeneratorManager& Generator() { return *mDriver->GetManager(); }
    ULONG At(UWORD offset) const { return mDSP.Word(FDSP_MONITOR_PROCESSOR, UWORD(kBase + offset)); }
    std::vector<ULONG> Range(UWORD offset, int count) const
    {
        std::vector<ULONG> words;
        for (int i = 0; i < count; ++i)
            words.push_back(At(UWORD(offset + i)));
        return words;
    }
    /// Ticks until the generator's sequence has run (and one more).
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            Tick();
    }
    /// The addresses written by the commands since the last Clear.
    std::vector<UWORD> Written() const
    {
        std::vector<UWORD> addresses;
        for (const cRecordingFDSPDriver::sCall& call : mDSP.Commands())
            addresses.push_back(UWORD(call.mAddress - kBase));
        return addresses;
    }

    cRecordingFDSPDriver mDSP;
    std::unique_ptr<cFPGAMonitorProc> mMonitor;
    std::unique_ptr<cSignalGeneratorDriver> mDriver;
};

TEST_F(SignalGeneratorBench, StartsSilentAndComesUpThroughTheTickSequence)
{
    EXPECT_EQ(Generator().GetName(), std::string("Signal Generator 04"));
    EXPECT_EQ(Generator().GetSignalType(), cSignalGeneratorManager::eSine);
    EXPECT_EQ(Generator().GetFrequency(), 31249);
    EXPECT_EQ(Generator().GetKeptGain(), -7680);
    // Silent: both gains and both biquads zero.
    EXPECT_EQ(Written(), (std::vector<UWORD>{0, 1, 2, 7}));
    EXPECT_EQ(Range(0, 12), (std::vector<ULONG>{0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    const double w = 2 * kPi * UWORDToFreq(31249) / 96000.0;
    for (int tick = 1; tick <= 19; ++tick) {
        mDSP.Clear();
        Tick();
        SCOPED_TRACE(tick);
        if (tick == 10) {
            // The oscillator: start value first, then the coefficient.
            EXPECT_EQ(Written(), (std::vector<UWORD>{95, 94}));
            EXPECT_EQ(At(95), Expected30(std::sin(w)));
            EXPECT_EQ(At(94), Expected30(2 * std::cos(w)));
        } else if (tick == 19) {
            EXPECT_EQ(Written(), (std::vector<UWORD>{0, 1}));
            EXPECT_EQ(At(0), ULONG(GetProgramCoeffLookup().GetCoeffS1d23(-7680)) & kMask);
            EXPECT_EQ(At(1), 0u);
        } else {
            EXPECT_TRUE(Written().empty());
        }
    }
    EXPECT_FALSE(Generator().IsUpdating());
    mDSP.Clear();
    Settle();
    EXPECT_TRUE(Written().empty()) << "nothing more once the sequence has run";
}

TEST_F(SignalGeneratorBench, EveryNoiseTypeWritesItsBiquadsAndTheNoiseGain)
{
    Settle();
    // Band-pass at 1 kHz by the formula; its level g = 10^(1.95 - 1.5), about 2.818.
    const double f = UWORDToFreq(FreqToUWORD(1000.0));
    const double t = std::tan(kPi * f / 96000.0), W = 2 * kPi * f, K = W / t, c = 0.22936 * W * K;
    const double d = 1 / (W * W + K * K + c);
    const double g = std::pow(10.0, 1.95 - 0.5 * std::log10(f));
    EXPECT_NEAR(g, 2.818, 0.001);
    struct sCase
    {
        UBYTE type;
        std::vector<ULONG> words;
    } cases[] = {
        // As the biquad commands carry them, b2, b1, b0, -a2, -a1, the first word marked.
        {1, {1, 0, 0x40000000, 0, 0, 1, 0, 0x4000000, 0, 0}},
        {2,
         {(0xff7fa845 & kMask) | 1, 5776262 & kMask, 14187455 & kMask, 192414247 & kMask, 879696028 & kMask,
          (626057792 & kMask) | 1, 0xb3816b08 & kMask, 657439567 & kMask, 0xfc9030e4 & kMask, 124635392 & kMask}},
        {3,
         {Expected30(-c * d, 127) | 1, 127 & kMask, Expected30(c * d, 127), Expected30(-(K * K - c + W * W) * d, 127),
          Expected30(-(2 * W * W - 2 * K * K) * d, 127), 1, 0, Expected30(g * 0.0625, 127), 0, 0}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(int(c.type));
        Send(Generator(), kFrequency, Word(FreqToUWORD(1000.0)), mEditor);
        Settle();
        mDSP.Clear();
        Send(Generator(), kType, {c.type}, mEditor);
        // Silenced at once.
        EXPECT_EQ(At(0), 0u);
        EXPECT_EQ(At(1), 0u);
        EXPECT_EQ(Range(2, 10), kSilent);
        Settle();
        EXPECT_EQ(Range(2, 10), c.words);
        EXPECT_EQ(At(0), 0u);
        EXPECT_EQ(At(1), ULONG(GetProgramCoeffLookup().GetCoeffS1d23(-7680)) & kMask);
    }
    // The band-pass level word carries g / 16.
    const double level = double(std::int32_t(At(9) - 127)) / 1073741824.0 / 0.0625;
    EXPECT_NEAR(level, 2.818, 0.001);
}

TEST_F(SignalGeneratorBench, AFrequencyChangeOnASineTakesEffectAtOnceWithoutSilence)
{
    Settle();
    ASSERT_NE(At(0), 0u);
    mDSP.Clear();
    Send(Generator(), kFrequency, Word(FreqToUWORD(1000.0)), mEditor);
    const double w = 2 * kPi * UWORDToFreq(FreqToUWORD(1000.0)) / 96000.0;
    // Only the oscillator: the gains are not touched.
    EXPECT_EQ(Written(), (std::vector<UWORD>{95, 94}));
    EXPECT_EQ(At(94), Expected30(2 * std::cos(w)));
    EXPECT_FALSE(Generator().IsUpdating());
}

TEST_F(SignalGeneratorBench, GainsAreKeptBelowTheWireAndMinusInfinityNeverWraps)
{
    Subscribe(Generator(), mOther, kGain);
    Subscribe(Generator(), mEditor, kGain);
    Settle();
    // +5 dB on the wire is kept 7690 below.
    Send(Generator(), kGain, Word(GainToUWORD(1280)), mEditor);
    EXPECT_EQ(Generator().GetKeptGain(), 1280 - 7690);
    EXPECT_EQ(At(0), ULONG(GetProgramCoeffLookup().GetCoeffS1d23(1280 - 7690)) & kMask);
    EXPECT_EQ(Values(mOther, kGain).back(), Word(GainToUWORD(1280)));
    // Off is kept as off and sent back as 0.
    Send(Generator(), kGain, Word(0), mEditor);
    EXPECT_EQ(Generator().GetKeptGain(), -32767);
    EXPECT_EQ(At(0), 0u);
    // A wire gain whose kept form would pass minus infinity stays off: it used to wrap into a
    // loud gain.
    Send(Generator(), kGain, Word(GainToUWORD(-30000)), mEditor);
    EXPECT_EQ(Generator().GetKeptGain(), -32767);
    EXPECT_EQ(At(0), 0u);
    ASSERT_FALSE(Values(mEditor, kGain).empty());
    EXPECT_EQ(Values(mEditor, kGain).back(), Word(0)) << "the sender hears what is held";
    // Mute writes 0 to both gains; unmuted the gain is back.
    Send(Generator(), kGain, Word(GainToUWORD(0)), mEditor);
    Send(Generator(), kMute, {1}, mEditor);
    EXPECT_EQ(At(0), 0u);
    Send(Generator(), kMute, {0}, mEditor);
    EXPECT_EQ(At(0), ULONG(GetProgramCoeffLookup().GetCoeffS1d23(-7690)) & kMask);
}

TEST_F(SignalGeneratorBench, AGainChangeDuringTheSequenceWaitsForItsEnd)
{
    Settle();
    Send(Generator(), kType, {1}, mEditor);
    for (int i = 0; i < 5; ++i)
        Tick();
    Send(Generator(), kGain, Word(GainToUWORD(0)), mEditor);
    EXPECT_EQ(At(1), 0u) << "stored, not written while the sequence runs";
    // A second type change restarts the sequence: 19 ticks from it.
    Send(Generator(), kType, {2}, mEditor);
    for (int i = 0; i < 18; ++i)
        Tick();
    EXPECT_EQ(At(1), 0u);
    Tick();
    EXPECT_EQ(At(1), ULONG(GetProgramCoeffLookup().GetCoeffS1d23(-7690)) & kMask);
}

TEST_F(SignalGeneratorBench, AnUnknownTypeIsReportedAndTheGainStillComesBack)
{
    Settle();
    cTraceCapture trace;
    Send(Generator(), kType, {7}, mEditor);
    Settle();
    EXPECT_TRUE(trace.Stop().contains("Unknown SignalType = 7"));
    EXPECT_EQ(Range(2, 10), kSilent);
    EXPECT_NE(At(1), 0u);
}

TEST(SignalGeneratorWords, ConversionsSaturateAndNotANumberGivesZero)
{
    EXPECT_EQ(cSignalGeneratorManager::Fixed30(std::numeric_limits<double>::quiet_NaN(), 127), 0u);
    EXPECT_EQ(cSignalGeneratorManager::Fixed30(std::numeric_limits<double>::infinity()), 0x7FFFFFFFu);
    EXPECT_EQ(cSignalGeneratorManager::Fixed30(-std::numeric_limits<double>::infinity()), 0x80000000u);
    EXPECT_EQ(cSignalGeneratorManager::Fixed30(1.9999999999, 127), 0x7FFFFFFFu);
    EXPECT_EQ(cSignalGeneratorManager::Fixed30(0.5, 127), 0x2000007Fu);
    // Band-pass noise at the lowest code (4 Hz): its level (about 44.7 / 16) is beyond the word,
    // which used to be undefined.
    ULONG words[cSignalGeneratorDriver::kWordsPerFilter] = {};
    cSignalGeneratorManager::FillCoeffsBandPassNoise(UWORDToFreq(0), words);
    EXPECT_EQ(words[7], 0x7FFFFFFFu);
    // Above half the sample rate every word is still a number's word.
    cSignalGeneratorManager::FillCoeffsBandPassNoise(UWORDToFreq(0xFFFF), words);
    for (ULONG word : words)
        EXPECT_NE(word, 0x80000000u);
}

TEST_F(SignalGeneratorBench, StatusReportsKeptFormsAndASetInformsThenRestartsTheSequence)
{
    Settle();
    for (UWORD method : {kType, kFrequency, kGain, kMute})
        Subscribe(Generator(), mOther, method);
    Send(Generator(), M_ALL_GET_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(Values(mEditor, M_REPLY_OK).back(), (tBytes{1, 0, 0x7A, 0x11, 0xE2, 0x00, 0}));

    // A status of another version changes nothing; a short one neither.
    {
        cTraceCapture trace;
        Send(Generator(), M_ALL_SET_CURRENT_STORE, {2, 1, 0x40, 0, 0, 0, 1}, mEditor);
        Send(Generator(), M_ALL_SET_CURRENT_STORE, {1, 1, 0x40}, mEditor);
        const QString text = trace.Stop();
        EXPECT_TRUE(text.contains("Mismatched version numbers"));
        EXPECT_TRUE(text.contains("Short message rejected"));
    }
    EXPECT_EQ(Generator().GetSignalType(), 0u);
    EXPECT_FALSE(Generator().IsUpdating());

    // Message 14 is never filtered.
    Send(Generator(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {1, 2, 0x40, 0x00, 0xFF, 0x00, 1}, mEditor);
    EXPECT_EQ(Generator().GetSignalType(), 2u);
    EXPECT_EQ(Generator().GetFrequency(), 0x4000);
    EXPECT_EQ(Generator().GetKeptGain(), -256);
    EXPECT_TRUE(Generator().GetMute());
    EXPECT_TRUE(Generator().IsUpdating());
    EXPECT_EQ(Values(mOther, kType).back(), tBytes{2});
    EXPECT_EQ(Values(mOther, kFrequency).back(), Word(0x4000));
    EXPECT_EQ(Values(mOther, kGain).back(), Word(GainToUWORD(-256 + 7690)));
    EXPECT_EQ(Values(mOther, kMute).back(), tBytes{1});
    EXPECT_EQ(At(1), 0u);
}

TEST_F(SignalGeneratorBench, SettingsAreKeptAcrossARestart)
{
    Send(Generator(), kType, {3}, mEditor);
    Send(Generator(), kFrequency, Word(20000), mEditor);
    mDriver.reset();
    CloseStore();
    OpenStore();
    Make();
    EXPECT_EQ(Generator().GetSignalType(), 3u);
    EXPECT_EQ(Generator().GetFrequency(), 20000);
    EXPECT_TRUE(Generator().IsUpdating()) << "a start comes up through the sequence";
}

} // namespace

} // namespace SignalGeneratorTest

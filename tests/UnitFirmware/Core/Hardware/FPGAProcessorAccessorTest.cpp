/*
 * Checks the coefficient, constant and flag writes of the audio processor accessors, first the
 * shared base operations, then the input and monitor processors built on them. A recording driver
 * captures the exact calls, including the sequence each constructor sends, so tests of later calls
 * clear it first. Coefficients lose their low four bits on the way, while constants and flags pass
 * unchanged. The filter tests decode the written words and measure the response they give. The
 * last tests run the same accessors over real drivers, first offline and then on heap-backed
 * memory, to show where the words land.
 */
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "UnitFirmware/Core/Hardware/FPGAMonitorProc.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBDriverFDSP.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBSPIMaster.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqFDSPDriver.h"

#include "AES-Standards/Convert.h"

#include "tests/support/TestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

using vntest::cHeapMemoryMapper;
using vntest::cRecordingEventLogger;
using vntest::cRecordingFDSPDriver;
using tCall = cRecordingFDSPDriver::sCall;
using eCall = cRecordingFDSPDriver::eCall;

/// A concrete accessor of the shared operations on the mix processor.
class cPlainProc : public cFPGAAudioProc
{
public:
    explicit cPlainProc(cFDSPDriver* driver)
        : cFPGAAudioProc(driver, FDSP_MIX_PROCESSOR)
    {
    }
};

// Constants are addressed at 0xE000 plus their index, in the same command form as coefficients.
tCall Constant(eFPGAProcessors processor, UWORD index, ULONG value)
{
    return cRecordingFDSPDriver::Command(processor, UWORD(0xE000 + index), {value});
}

TEST(FPGAAudioProc, CoefficientWordsLoseTheirLowFourBits)
{
    // The low bits are cut, not rounded: 0x0404DE6F becomes 0x0404DE60 and 0x0000000F becomes 0.
    const std::pair<ULONG, ULONG> cases[] = {
        {0x0404DE6F, 0x0404DE60}, {0xFFFFFFFF, 0xFFFFFFF0}, {0x0000000F, 0}, {0x10000000, 0x10000000}};
    cRecordingFDSPDriver driver;
    cPlainProc proc(&driver);
    for (const auto& c : cases) {
        driver.Clear();
        proc.WriteCoefficientMemory(0x0123, c.first);
        EXPECT_EQ(driver.Calls(),
                  (std::vector<tCall>{cRecordingFDSPDriver::Command(FDSP_MIX_PROCESSOR, 0x0123, {c.second})}));
    }

    driver.Clear();
    // A biquad goes out as one command of five words. Each is masked like a single coefficient,
    // but the first then has its lowest bit set, so 0xFFFFFFFF becomes 0xFFFFFFF1 there and
    // 0xFFFFFFF0 in the other four.
    proc.WriteOneBiquad(0x40, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    proc.WriteOneBiquad(0x50, 0x12345670, 0x1111111F, 0x2222222E, 0x3333333D, 0x4444444C);
    EXPECT_EQ(driver.Calls(),
              (std::vector<tCall>{
                  cRecordingFDSPDriver::Command(FDSP_MIX_PROCESSOR, 0x40,
                                                {0xFFFFFFF1, 0xFFFFFFF0, 0xFFFFFFF0, 0xFFFFFFF0, 0xFFFFFFF0}),
                  cRecordingFDSPDriver::Command(FDSP_MIX_PROCESSOR, 0x50,
                                                {0x12345671, 0x11111110, 0x22222220, 0x33333330, 0x44444440})}));

    driver.SetWord(FDSP_MIX_PROCESSOR, 0x77, 0xABCDEF01);
    // Only writes mask: a word read back keeps its low bits, here the final 1.
    EXPECT_EQ(proc.ReadCoefficientMemory(0x77), 0xABCDEF01u);
}

TEST(FPGAAudioProc, ConstantsAndFlagsGoUnmaskedToTheirBlocks)
{
    cRecordingFDSPDriver driver;
    cPlainProc proc(&driver);
    proc.WriteConstantsMemoryAsULONG(0x1E, 0x1234567F);
    // The value 0xF would vanish under the coefficient mask, so it shows that constants take
    // another path.
    proc.WriteConstantsMemoryAsULONG(0x100, 0xF);
    proc.WriteConstantsMemoryAsULONG(0x3FF, 1);
    // Flag words sit at 0xE080 plus the index, inside the constants' address range: word 3 is
    // 0xE083 and word 63 is 0xE0BF.
    proc.WriteFlagMemory(3, 0xFFFFFFFF);
    proc.WriteFlagMemory(63, 2);
    EXPECT_EQ(driver.Calls(),
              (std::vector<tCall>{Constant(FDSP_MIX_PROCESSOR, 0x1E, 0x1234567F),
                                  Constant(FDSP_MIX_PROCESSOR, 0x100, 0xF), Constant(FDSP_MIX_PROCESSOR, 0x3FF, 1),
                                  cRecordingFDSPDriver::Command(FDSP_MIX_PROCESSOR, 0xE083, {0xFFFFFFFF}),
                                  cRecordingFDSPDriver::Command(FDSP_MIX_PROCESSOR, 0xE0BF, {2})}));
    EXPECT_EQ(cFPGAAudioProc::ConstantAddress(0x1E), 0xE01E);
    EXPECT_EQ(cFPGAAudioProc::FlagAddress(3), 0xE083);
}

TEST(FPGAAudioProc, DoubleConstantsAre4Dot28FixedPoint)
{
    // One unit is 2^28, so 7.5 becomes 0x78000000, close to the top of the signed range. The tiny
    // negative value scales to about -0.03 and truncates to 0 instead of becoming -1, and NaN
    // gives 0.
    const std::pair<double, ULONG> cases[] = {
        {1.0, 0x10000000},
        {-1.0, 0xF0000000},
        {0.5, 0x08000000},
        {0.0, 0},
        {-0.0000000001, 0},
        {7.5, 0x78000000},
        // Outside the word's range the conversion would be undefined: such values saturate.
        {100.0, 0x7FFFFFFF},
        {-100.0, 0x80000000},
        {std::nan(""), 0}};
    cRecordingFDSPDriver driver;
    cPlainProc proc(&driver);
    for (const auto& c : cases) {
        driver.Clear();
        proc.WriteConstantsMemoryAsDouble(5, c.first);
        EXPECT_EQ(driver.Calls(), (std::vector<tCall>{Constant(FDSP_MIX_PROCESSOR, 5, c.second)})) << c.first;
    }
}

TEST(FPGAAudioProc, WithoutADriverNothingHappens)
{
    // A null driver is accepted at construction and checked for by each operation: writes do
    // nothing and reads return 0. The input processor's constructor, which normally sends a long
    // sequence, must cope with it too.
    cPlainProc proc(nullptr);
    proc.WriteCoefficientMemory(1, 2);
    proc.WriteOneBiquad(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(proc.ReadCoefficientMemory(1), 0u);
    cFPGAInputProc input(nullptr);
    EXPECT_EQ(input.GetFlagWord(0), 0u);
}

TEST(FPGAInputProc, ChannelBlockAddresses)
{
    // The first, an inner and the last channel cover the spacing of 128 words per channel; channel
    // 63 starts at 8064.
    for (UBYTE c : {UBYTE(0), UBYTE(5), UBYTE(63)}) {
        const UWORD base = UWORD(c * 128);
        EXPECT_EQ(cFPGAInputProc::GetChannelBaseAddress(c), base);
        EXPECT_EQ(cFPGAInputProc::GetStereoImageInputCoeffAddress(c), base);
        EXPECT_EQ(cFPGAInputProc::GetStereoImageStereoContributionCoeffAddress(c), base + 1);
        EXPECT_EQ(cFPGAInputProc::GetInputTrimCoefficientAddress(c), base + 3);
        EXPECT_EQ(cFPGAInputProc::GetGateSideChainPEQAddress(c), base + 4);
        EXPECT_EQ(cFPGAInputProc::GetInsertReturn1ParameterAddress(c), base + 22);
        EXPECT_EQ(cFPGAInputProc::GetInsertBypass1ParameterAddress(c), base + 23);
        EXPECT_EQ(cFPGAInputProc::GetPEQCoeffBase(c), base + 24);
        EXPECT_EQ(cFPGAInputProc::GetCompSideChainPEQAddress(c), base + 64);
        EXPECT_EQ(cFPGAInputProc::GetInsertReturn2ParameterAddress(c), base + 92);
        EXPECT_EQ(cFPGAInputProc::GetInsertBypass2ParameterAddress(c), base + 93);
        EXPECT_EQ(cFPGAInputProc::GetInsertSend1ParameterAddress(c), base + 94);
        EXPECT_EQ(cFPGAInputProc::GetInsertSend2ParameterAddress(c), base + 95);
        EXPECT_EQ(cFPGAInputProc::GetDirectOutTrimAddress(c), base + 96);
    }
    // The listen pointers do not follow the channel spacing: they are consecutive small indices,
    // 31 and 32 for the points, 35 and 36 for the units.
    EXPECT_EQ(cFPGAInputProc::GetListenPointPtr(0), 31);
    EXPECT_EQ(cFPGAInputProc::GetListenPointPtr(1), 32);
    EXPECT_EQ(cFPGAInputProc::GetListenUnitPtr(0), 35);
    EXPECT_EQ(cFPGAInputProc::GetListenUnitPtr(1), 36);
}

TEST(FPGAInputProc, CompressorAddressListsPerChannel)
{
    cRecordingFDSPDriver driver;
    cFPGAInputProc input(&driver);
    for (UBYTE c : {UBYTE(0), UBYTE(2), UBYTE(63)}) {
        const sCompressorParamAddressList* list = input.GetCompressorParamAddressList(c);
        ASSERT_NE(list, nullptr);
        const UWORD b = UWORD(c * 128);
        // The fields are collected in an order that pairs one to one with the offsets below. Those
        // offsets are not ascending, for example 82 before 80 and 87, 86, 85, so the two lists
        // must be changed together.
        const std::vector<UWORD> got = {list->mHold,          list->mPeakHoldDecay,
                                        list->mDetector1,     list->mDetector2,
                                        list->mThreshold,     list->mKnee1,
                                        list->mKnee2,         list->mKnee3,
                                        list->mRatio,         list->mGainReductionLimit,
                                        list->mLinearRelease, list->mExponentialRelease,
                                        list->mAttack,        list->mMakeupGain,
                                        list->mWet,           list->mDry,
                                        list->mInGain};
        // Offsets within the channel's 128 words; for channel 2, with base 256, the hold address
        // is 330 and the input gain address 344.
        const std::vector<UWORD> offsets = {74, 75, 76, 77, 79, 81, 82, 80, 83, 84, 87, 86, 85, 89, 90, 91, 88};
        for (std::size_t i = 0; i < offsets.size(); ++i)
            EXPECT_EQ(got[i], b + offsets[i]) << "channel " << int(c) << " entry " << i;
    }
    cRecordingEventLogger logger;
    // Channel 64 is one past the last. It gives nullptr and a report, so a caller has to test the
    // result before using it.
    EXPECT_EQ(input.GetCompressorParamAddressList(64), nullptr);
    EXPECT_TRUE(logger.Contains("No compressor addresses for channel 64"));
}

TEST(FPGAInputProc, FlagBitsAreKeptPerChannelAndWrittenAsAWholeWord)
{
    cRecordingFDSPDriver driver;
    cFPGAInputProc input(&driver);
    driver.Clear();
    // Each call changes one bit in a word kept per channel and sends the whole word. Channel 5
    // goes 0x4, 0x5, 0x1 as bit 2 is set, bit 0 joins it and bit 2 is cleared; channel 6 starts
    // from its own zero and sends 0x8.
    input.SetFlagMemory(5, 2, true);
    input.SetFlagMemory(5, 0, true);
    input.SetFlagMemory(5, 2, false);
    input.SetFlagMemory(6, 3, true);
    EXPECT_EQ(driver.Calls(), (std::vector<tCall>{cRecordingFDSPDriver::Command(FDSP_INPUT_PROCESSOR, 0xE085, {0x4}),
                                                  cRecordingFDSPDriver::Command(FDSP_INPUT_PROCESSOR, 0xE085, {0x5}),
                                                  cRecordingFDSPDriver::Command(FDSP_INPUT_PROCESSOR, 0xE085, {0x1}),
                                                  cRecordingFDSPDriver::Command(FDSP_INPUT_PROCESSOR, 0xE086, {0x8})}));
    EXPECT_EQ(input.GetFlagWord(5), 1u);

    // Beyond the 64 channels or the word's 32 bits there is no flag to set.
    driver.Clear();
    cRecordingEventLogger logger;
    // Each rejected call leaves one report and sends nothing: channel 64 and bit 32 are both one
    // past the end.
    input.SetFlagMemory(64, 0, true);
    input.SetFlagMemory(1, 32, true);
    EXPECT_TRUE(driver.Calls().empty());
    EXPECT_EQ(logger.Reports().size(), 2u);
}

TEST(FPGAInputProc, DirectOutputTapCodes)
{
    // Each source point selects a tap code written to constant 0x1E. The codes follow no formula,
    // so the table lists them; source 7 is a known point whose code is 0.
    const std::pair<int, ULONG> cases[] = {{0, 96}, {2, 352}, {3, 368}, {4, 912}, {5, 1376}, {6, 1392}, {7, 0}};
    cRecordingFDSPDriver driver;
    cFPGAInputProc input(&driver);
    for (const auto& c : cases) {
        driver.Clear();
        input.SetDirectOutSourcePoint(eInputChannelSourcePoint(c.first));
        EXPECT_EQ(driver.Calls(), (std::vector<tCall>{Constant(FDSP_INPUT_PROCESSOR, 0x1E, c.second)})) << c.first;
    }
    // The values 1 and 8 have no tap. The setter reports them but still writes 0, so the
    // previously chosen tap does not stay in force.
    for (int unknown : {1, 8}) {
        driver.Clear();
        cRecordingEventLogger logger;
        input.SetDirectOutSourcePoint(eInputChannelSourcePoint(unknown));
        EXPECT_EQ(driver.Calls(), (std::vector<tCall>{Constant(FDSP_INPUT_PROCESSOR, 0x1E, 0)}));
        EXPECT_TRUE(logger.Contains("Unknown Direct Output Source"));
    }
    driver.Clear();
    // Passed straight to the driver as a single call that names no processor.
    input.ForceUpdate();
    EXPECT_EQ(driver.Calls(), (std::vector<tCall>{cRecordingFDSPDriver::Call(eCall::ForceUpdate)}));
}

TEST(FPGAInputProc, MathsTableIsMultiplesOfLn2In8Dot24WithTheLowNibbleCleared)
{
    EXPECT_EQ(cFPGAInputProc::MathsLookupEntry(0), 0u);
    // ln 2 x 2^24 is about 11629079.97, or 0xB17217 once truncated; clearing the low nibble leaves
    // 0xB17210, which is 11629072.
    EXPECT_EQ(cFPGAInputProc::MathsLookupEntry(1), 11629072u);
    EXPECT_EQ(cFPGAInputProc::MathsLookupEntry(1), 0xB17210u);
    EXPECT_EQ(cFPGAInputProc::MathsLookupEntry(31), 0x157CD0E0u);
    for (int i = 0; i < 32; ++i) {
        const ULONG entry = cFPGAInputProc::MathsLookupEntry(i);
        EXPECT_EQ(entry & 0xF, 0u);
        // The tolerance of 16 covers both losses: truncation takes less than 1 and clearing the
        // low nibble at most 15.
        EXPECT_NEAR(double(entry), i * std::log(2.0) * 16777216.0, 16.0) << i;
    }
}

/// The five words of a section, decoded: value = (word - 8) / 2^28.
struct sSection
{
    // Members are in word order, with the a2 term ahead of a1. Both feedback terms are stored
    // negated, which Magnitude relies on.
    double b0, b1, b2, minusA2, minusA1;
};

sSection Decode(const std::vector<ULONG>& words)
{
    // Takes off the 8 that the encoder adds, then reads the word as signed before scaling, so
    // words with the top bit set decode as negative coefficients.
    auto value = [](ULONG word) { return double(SLONG(word - 8)) / 268435456.0; };
    return {value(words[0]), value(words[1]), value(words[2]), value(words[3]), value(words[4])};
}

// Evaluates the section's transfer function at one frequency for a 96 kHz sample rate. Here z
// stands for the one-sample delay, hence the negative angle, and the feedback terms are subtracted
// because they are already negated.
double Magnitude(const sSection& s, double frequency)
{
    const std::complex<double> z = std::polar(1.0, -2.0 * 3.14159265358979323846 * frequency / 96000.0);
    const std::complex<double> numerator = s.b0 + s.b1 * z + s.b2 * z * z;
    const std::complex<double> denominator = 1.0 - s.minusA1 * z - s.minusA2 * z * z;
    return std::abs(numerator / denominator);
}

// Reads the last values recorded at five consecutive addresses, and fails if one was never
// written, since a plain zero could not be told from a missing write.
std::vector<ULONG> WordsAt(const cRecordingFDSPDriver& driver, UWORD first)
{
    std::vector<ULONG> words;
    for (UWORD a = first; a < first + 5; ++a) {
        bool written = false;
        words.push_back(driver.Word(FDSP_INPUT_PROCESSOR, a, &written));
        EXPECT_TRUE(written) << std::hex << a;
    }
    return words;
}

TEST(FPGAInputProc, TheButterworthSectionsAreA150HzHighPassAndA20kHzLowPass)
{
    cRecordingFDSPDriver driver;
    cFPGAInputProc input(&driver);
    // The high-pass section occupies constants 0x0A to 0x0E and the low-pass section 0x13 to 0x17,
    // both written during construction.
    const sSection highPass = Decode(WordsAt(driver, 0xE00A));
    const sSection lowPass = Decode(WordsAt(driver, 0xE013));
    const double cutHigh = UWORDToFreq(0x5E23);
    const double cutLow = UWORDToFreq(0xDD2E);
    EXPECT_NEAR(cutHigh, 150.1, 0.1);
    EXPECT_NEAR(cutLow, 20000.7, 0.5);

    // Word order b0, b1, b2, -a2, -a1, with b2 = b0 and b1 = -2 b0 (high) or 2 b0 (low).
    EXPECT_DOUBLE_EQ(highPass.b2, highPass.b0);
    // Exact equality cannot hold here: each word is truncated to a step of 2^-28, about 3.7e-9,
    // and doubling b0 doubles its error, so the two sides may differ by up to about 7.5e-9.
    EXPECT_NEAR(highPass.b1, -2.0 * highPass.b0, 1e-8);
    EXPECT_DOUBLE_EQ(lowPass.b2, lowPass.b0);
    EXPECT_NEAR(lowPass.b1, 2.0 * lowPass.b0, 1e-8);

    // Second-order Butterworth responses: 3 dB down at the corner, flat in the pass band.
    const double corner = 1.0 / std::sqrt(2.0);
    EXPECT_NEAR(Magnitude(highPass, cutHigh), corner, 1e-4);
    EXPECT_NEAR(Magnitude(highPass, 24000.0), 1.0, 1e-4);
    EXPECT_NEAR(Magnitude(highPass, cutHigh / 10.0), 0.01, 1e-3); // 40 dB a decade
    EXPECT_NEAR(Magnitude(lowPass, cutLow), corner, 1e-4);
    EXPECT_NEAR(Magnitude(lowPass, 0.0), 1.0, 1e-4);
    EXPECT_NEAR(Magnitude(lowPass, 1000.0), 1.0, 1e-4);

    // Exactly as the section formula gives, truncated at 2^28 plus 8.
    ULONG words[5];
    // The flag picks high pass when true and low pass when false; the function fills five words in
    // the order the processor stores them.
    cFPGAInputProc::ButterworthConstants(cutHigh, true, words);
    EXPECT_EQ(WordsAt(driver, 0xE00A), std::vector<ULONG>(words, words + 5));
    const double fs = 96000.0;
    // The corner is prewarped with the tangent so that the bilinear transform puts it at exactly
    // cutHigh; d is the common denominator that normalises the coefficients.
    const double k = 2.0 * fs * std::tan(3.14159265358979323846 * cutHigh / fs);
    const double d = k * k + 4.0 * fs * fs + 1.41421356237219 * 2.0 * fs * k;
    // The cast drops the fraction towards zero before 8 is added, so the order of the two steps
    // affects the last bits of the word.
    EXPECT_EQ(words[0], ULONG(SLONG(4.0 * fs * fs / d * 268435456.0) + 8));
    EXPECT_EQ(words[4], ULONG(SLONG(-2.0 * (k * k - 4.0 * fs * fs) / d * 268435456.0) + 8));
}

// Builds the full list of calls expected from the input processor's constructor. The filter words
// are passed in because they are computed, while the other values are fixed. The list is compared
// in order, so moving a write in the constructor means moving it here.
std::vector<tCall> InputConstructionSequence(const std::vector<ULONG>& highPass, const std::vector<ULONG>& lowPass)
{
    const eFPGAProcessors p = FDSP_INPUT_PROCESSOR;
    // The microcode goes first, then the program load, and only then the constants.
    std::vector<tCall> calls = {
        cRecordingFDSPDriver::Call(eCall::WriteAudioProcessorMicroCode, p),
        cRecordingFDSPDriver::Call(eCall::LoadDSPProgramCode, p, cFPGAInputProc::INPUT_FDSP_CODE)};
    // Listed in the order they are sent, which is not index order: 0x08 comes before 0x04, for
    // example.
    const std::pair<UWORD, ULONG> first[] = {
        {0x00, 0x10000000}, {0x01, 0xF0000000}, {0x02, 0},          {0x08, 0x10},       {0x04, 0x04000000},
        {0x05, 0x40000000}, {0x1C, 0x002A71F9}, {0x1D, 0x000049CC}, {0x27, 0x00011107}, {0x28, 0x00006D38},
        {0x29, 0x000443B2}, {0x2A, 0x00006D38}, {0x2B, 0x00B17217}};
    for (const auto& c : first)
        calls.push_back(Constant(p, c.first, c.second));
    for (int i = 0; i < 5; ++i)
        calls.push_back(Constant(p, UWORD(0x0A + i), highPass[std::size_t(i)]));
    for (int i = 0; i < 5; ++i)
        calls.push_back(Constant(p, UWORD(0x13 + i), lowPass[std::size_t(i)]));
    // The maths table fills constants 0x100 to 0x11F, after the two filter sections.
    for (int i = 0; i < 32; ++i)
        calls.push_back(Constant(p, UWORD(0x100 + i), cFPGAInputProc::MathsLookupEntry(i)));
    // Sent after the table. These fill the gaps left around the filter sections, 0x0F to 0x12 and
    // 0x18 to 0x1B, and end with index 0x07.
    const std::pair<UWORD, ULONG> last[] = {{0x03, 0x08000000}, {0x06, 0x02000000}, {0x09, 0x0000084A},
                                            {0x0F, 0xFFE4BDA8}, {0x10, 0x0439AB40}, {0x11, 0xFD156540},
                                            {0x12, 0x00E0A540}, {0x18, 0x0FFFEF40}, {0x19, 0x0FFBB960},
                                            {0x1A, 0x07D3ED00}, {0x1B, 0x02162860}, {0x07, 0x08802392}};
    for (const auto& c : last)
        calls.push_back(Constant(p, c.first, c.second));
    return calls;
}

TEST(FPGAInputProc, ConstructionWritesItsSequenceExactly)
{
    cRecordingFDSPDriver driver;
    cFPGAInputProc input(&driver);
    ULONG highPass[5];
    ULONG lowPass[5];
    cFPGAInputProc::ButterworthConstants(UWORDToFreq(0x5E23), true, highPass);
    cFPGAInputProc::ButterworthConstants(UWORDToFreq(0xDD2E), false, lowPass);
    const auto expected =
        InputConstructionSequence(std::vector<ULONG>(highPass, highPass + 5), std::vector<ULONG>(lowPass, lowPass + 5));
    const auto calls = driver.Calls();
    // Stops on a length mismatch, because the loop indexes both lists. Comparing call by call then
    // names the first one that differs.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i], expected[i]) << "call " << i;
    // The build carries no program image: the load names none.
    EXPECT_EQ(cFPGAInputProc::INPUT_FDSP_CODE, nullptr);
}

TEST(FPGAMonitorProc, ConstructionWritesItsSequenceExactly)
{
    cRecordingFDSPDriver driver;
    cFPGAMonitorProc monitor(&driver);
    const eFPGAProcessors p = FDSP_MONITOR_PROCESSOR;
    // The monitor sends far less than the input processor: microcode, program load and nine
    // constants, again not in index order, with 3 and 4 ahead of 1 and 2. No filter sections or
    // maths table are expected.
    const std::vector<tCall> expected = {
        cRecordingFDSPDriver::Call(eCall::WriteAudioProcessorMicroCode, p),
        cRecordingFDSPDriver::Call(eCall::LoadDSPProgramCode, p, cFPGAMonitorProc::MONITOR_FDSP_CODE),
        Constant(p, 0, 0x40000000),
        Constant(p, 3, 0x20000000),
        Constant(p, 4, 0x08000000),
        Constant(p, 1, 0xC0000000),
        Constant(p, 2, 0),
        Constant(p, 6, 0x10000000),
        Constant(p, 5, 0x00100000),
        Constant(p, 8, 256),
        Constant(p, 7, 512)};
    EXPECT_EQ(driver.Calls(), expected);
}

TEST(FPGAMonitorProc, BlockAddressesAndGeneratorLists)
{
    cRecordingFDSPDriver driver;
    cFPGAMonitorProc monitor(&driver);
    EXPECT_EQ(cFPGAMonitorProc::GetProcessorBaseAddress(3), 768);
    // Blocks are 256 words apart and each band takes five words from offset 14, so block 1, band 3
    // is 256 + 15 + 14 = 285.
    EXPECT_EQ(cFPGAMonitorProc::GetRTABandCoefBaseAddress(1, 3), 285);
    EXPECT_EQ(cFPGAMonitorProc::GetRTABandCoefBaseAddress(0, 0), 14);
    EXPECT_EQ(cFPGAMonitorProc::GetRTABandCoefBaseAddress(7, 15), 7 * 256 + 75 + 14);
    // There are eight generators, one per block of 256 words. The two noise biquads start at
    // offsets 2 and 7, five words apart, so they lie next to each other without overlapping.
    for (UBYTE g = 0; g < 8; ++g) {
        const sSigGenParameterList* list = monitor.GetSigGenParameterList(g);
        ASSERT_NE(list, nullptr);
        const UWORD b = UWORD(g * 256);
        EXPECT_EQ(list->mOscillatorCoefficient, b + 94);
        EXPECT_EQ(list->mOscillatorStartValue, b + 95);
        EXPECT_EQ(list->mSineGain, b + 0);
        EXPECT_EQ(list->mFirstNoiseBiquad, b + 2);
        EXPECT_EQ(list->mSecondNoiseBiquad, b + 7);
        EXPECT_EQ(list->mNoiseGain, b + 1);
    }
    cRecordingEventLogger logger;
    EXPECT_EQ(monitor.GetSigGenParameterList(8), nullptr);
    EXPECT_TRUE(logger.Contains("No signal generator 8"));

    driver.Clear();
    monitor.SetMonitorPFLUtilityCoef(0, 12, 0x1234567F);
    // Block 2, offset 3 is address 2 x 256 + 3 = 515, and the value is masked as a coefficient,
    // not sent whole like a constant.
    monitor.SetMonitorPFLUtilityCoef(2, 3, 0xFFFFFFFF);
    // On the monitor processor the flag call and the maths table call send nothing: only the two
    // coefficient writes above may be recorded.
    monitor.SetFlagMemory(1, 1, true);
    monitor.WriteMathsLookupTable();
    EXPECT_EQ(driver.Calls(),
              (std::vector<tCall>{cRecordingFDSPDriver::Command(FDSP_MONITOR_PROCESSOR, 12, {0x12345670}),
                                  cRecordingFDSPDriver::Command(FDSP_MONITOR_PROCESSOR, 515, {0xFFFFFFF0})}));
}

TEST(FPGAProcessorsOffline, BuildOverEveryOfflineDriverWithoutAReport)
{
    cRecordingEventLogger logger;
    // With no USB device behind the SPI master, this driver is offline; the Zynq driver below is
    // given a mapper that offers it no hardware either.
    cUSBSPIMaster spi(nullptr);
    cUSBDriverFDSP usb(&spi);
    cLinuxMemoryMapper mapper;
    cZynqFDSPDriver zynq(mapper);
    // The driver must outlive both processors, which keep using it after construction; here they
    // end with each pass while the drivers live on.
    for (cFDSPDriver* driver : {static_cast<cFDSPDriver*>(&usb), static_cast<cFDSPDriver*>(&zynq)}) {
        cFPGAInputProc input(driver);
        cFPGAMonitorProc monitor(driver);
        input.SetFlagMemory(3, 1, true);
        input.WriteCoefficientMemory(cFPGAInputProc::GetInputTrimCoefficientAddress(3), 0x0404DE60);
        // Offline the write is dropped, so the coefficient reads back as 0. The flag word still
        // reads 2, because the processor object keeps its own copy and bit 1 was set.
        EXPECT_EQ(input.ReadCoefficientMemory(cFPGAInputProc::GetInputTrimCoefficientAddress(3)), 0u);
        EXPECT_EQ(input.GetFlagWord(3), 2u);
        driver->TickEvent();
    }
    // Ticking must not leave commands queued for a device that is not there, or they would pile up
    // for as long as it runs offline.
    EXPECT_EQ(usb.GetPendingCommandCount(FDSP_INPUT_PROCESSOR), 0);
    EXPECT_TRUE(logger.Reports().empty());
}

TEST(FPGAProcessorsMapped, TheInputProcessorsConstantsLandInItsMappedBlock)
{
    cHeapMemoryMapper mapper;
    cZynqFDSPDriver driver(mapper);
    cFPGAInputProc input(&driver);
    // Every word takes an 8-byte slot in mapped memory, so a constant's address is the block's
    // base plus its index times 8.
    const ULONG constants = cZynqFDSPDriver::CONST_BASES[FDSP_INPUT_PROCESSOR];
    EXPECT_EQ(mapper.Read<ULONGLONG>(constants + 0x00 * 8), 0x10000000u);
    EXPECT_EQ(mapper.Read<ULONGLONG>(constants + 0x07 * 8), 0x08802392u);
    // Index 0x101 is the second maths table entry, ln 2 with its low nibble cleared.
    EXPECT_EQ(mapper.Read<ULONGLONG>(constants + 0x101 * 8), 0xB17210u);
    ULONG highPass[5];
    cFPGAInputProc::ButterworthConstants(UWORDToFreq(0x5E23), true, highPass);
    EXPECT_EQ(mapper.Read<ULONGLONG>(constants + 0x0A * 8), highPass[0]);
    // Constant 0x0E is the fifth and last word of the high-pass section, so checking it and 0x0A
    // covers both ends.
    EXPECT_EQ(mapper.Read<ULONGLONG>(constants + 0x0E * 8), highPass[4]);
    // The microcode, too; the missing program image leaves its memory untouched.
    EXPECT_EQ(mapper.Read<ULONGLONG>(cZynqFDSPDriver::MICROCODE_BASES[FDSP_INPUT_PROCESSOR] + 8), 0x020Fu);
    EXPECT_EQ(mapper.Read<ULONGLONG>(cZynqFDSPDriver::PROGRAM_BASES[FDSP_INPUT_PROCESSOR]), 0u);

    // Flag words share the constants block, from its slot 0x80 on.
    input.SetFlagMemory(2, 3, true);
    // Channel 2 uses slot 0x80 + 2, and bit 3 gives 0x8, the same word the recording driver sees
    // at 0xE082.
    EXPECT_EQ(mapper.Read<ULONGLONG>(constants + 0x82 * 8), 0x8u);
    input.WriteCoefficientMemory(cFPGAInputProc::GetPEQCoeffBase(63), 0x7FFFFFFF);
    // The equaliser of channel 63 starts at word 63 x 128 + 24 = 8088 of the separate coefficient
    // block; the low nibble is already cleared when the word reaches memory.
    EXPECT_EQ(mapper.Read<ULONGLONG>(cZynqFDSPDriver::COEFF_BASES[FDSP_INPUT_PROCESSOR] + (63 * 128 + 24) * 8),
              0x7FFFFFF0u);
}

} // namespace

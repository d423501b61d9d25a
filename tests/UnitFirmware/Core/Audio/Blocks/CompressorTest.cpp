/*
 * Checks a compressor that turns stored settings into fixed-point DSP words, at several levels.
 * The word formulas, model ranges, names and address lists are tested as plain functions. The rest
 * builds a driver on a recording DSP, sends messages to its compressor and compares the words
 * written, their order and the messages that reach subscribers. Tests clear the recording after
 * the setup they don't want to count, so that step is part of what each one checks. Later tests
 * carry the whole state through a status record, a stored file and the embedded key filter.
 */
#include "UnitFirmware/Core/Audio/Blocks/Compressor.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQ.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/CompressorTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace CompressorTest {
namespace {

using vntest::cCompressorBench;
using vntest::cCompressorMixProc;
using vntest::cRecordingFDSPDriver;
using vntest::cRecordingNetObject;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;
using L = sCompressorLayout;
using vntest::CompressorMethod;

// Gain 1.0 in the word format used throughout: 28 fractional bits in two's complement, so 1.0 is
// 2^28 and -0.5 is 0xF8000000.
constexpr ULONG kUnity = 0x10000000;

// Reference maths written out from the definitions, not from the code under test.
const double kT = 1.0416666555101983e-05; // 1/96000 s in single precision
// ln(10) / 2 is 10 dB of amplitude as a natural logarithm. The rounding to float matters: the
// driver's constant is a single-precision value, and the release words below are derived from the
// rounded step, about 7.495e-7, not from the exact one.
const double kTenDbStep = double(float(std::log(10.0) / 2.0 / 16.0 / 96000.0));

// Reference conversion of a real coefficient to a DSP word. The low four bits are cleared, so
// neighbouring words are 16 apart. The scaled value must fit a signed 32-bit word, which limits x
// to at least -8 and below 8.
ULONG RefWord(double x)
{
    // The order matters: cut toward zero first, then go through the signed type, then mask the
    // two's complement bits. For 3 : 1, x is 1/3 - 1 and scales to -178956970.67; cut, that is
    // 0xF5555556, and masked it is 0xF5555550. Rounding down instead would change some negative
    // words.
    return ULONG(SLONG(std::trunc(x * 268435456.0))) & 0xFFFFFFF0u;
}
ULONG RefExponential(UWORD code)
{
    return RefWord(1.0 - std::exp(-kT / UWORDToTime(code)));
}
// Expected word of a gain in steps of 1/256 dB. The value comes from the same table the program
// uses, so a match confirms the masking and the handling of off, not the table's contents.
ULONG RefLookup(SWORD gain)
{
    // -32767 is the off value and has to give exact silence, so it bypasses the table.
    return gain == -32767 ? 0 : ULONG(COEFF_LOOKUP.GetCoeffS3d24(gain)) & 0xFFFFFFF0u;
}

// ---------------------------------------------------------------------------------------------
// The words, from the examples the unit's DSP program was tuned with.

struct sWordCase
{
    // Printed when a case fails, since the two words alone would not tell which formula was wrong.
    const char* name;
    ULONG actual;
    ULONG expected;
};

// Literal words pin the formulas to fixed results, while the Ref functions cover cases worked out
// from the definitions. Both kinds are needed: a mistake shared by the reference maths and the
// code would still miss the literals.
TEST(CompressorWords, ExamplesOfEachFormula)
{
    namespace Wd = nCompressorWords;
    // Ratio words hold 1/R - 1, so 1 : 1 gives 0 and 2 : 1 gives -0.5, or 0xF8000000. Infinity is
    // stored as 60 : 1, so its word is 1/60 - 1, or 0xF0444440, and not a full -1. Thresholds
    // count 256 steps per dB, so -1536 is -6 dB.
    const sWordCase cases[] = {
        {"threshold -6 dB", Wd::Threshold(-1536), 0xFBD9D140},
        {"threshold 0 dB", Wd::Threshold(0), 0xFC8AA7F0},
        {"threshold +18 dB", Wd::Threshold(4608), 0xFE9D2BF0},
        {"threshold +30.04 dB", Wd::Threshold(7690), 0},
        {"ratio 1 : 1", Wd::Ratio(0), 0},
        {"ratio 2 : 1", Wd::Ratio(16), 0xF8000000},
        {"ratio 3 : 1", Wd::Ratio(20), 0xF5555550},
        {"ratio 4 : 1", Wd::Ratio(24), 0xF4000000},
        {"ratio Infinity", Wd::Ratio(40), 0xF0444440},
        // An index past the 41 entries must not read outside the table: 3 : 1.
        {"ratio index 41", Wd::Ratio(41), 0xF5555550},
        {"ratio index 0xFFFF", Wd::Ratio(0xFFFF), 0xF5555550},
        {"attack 0.856 ms", Wd::Attack(17471), 0x00319060},
        {"attack 4.60 ms", Wd::Attack(21823), 0x000943D0},
        {"exponential release 184.4 ms", Wd::ExponentialRelease(31374), 0x00003B30},
        {"exponential release 1 s", Wd::ExponentialRelease(36170), RefExponential(36170)},
        {"attack 30 us", Wd::Attack(8801), RefExponential(8801)},
        {"linear release 184.4 ms", Wd::LinearRelease(31374), 0x00000440},
        // No time would divide by zero: taken as the shortest time, code 1 (1 us).
        {"linear release code 0", Wd::LinearRelease(0), RefWord(kTenDbStep / 1e-6)},
        {"linear release code 1", Wd::LinearRelease(1), RefWord(kTenDbStep / 1e-6)},
        {"makeup off", Wd::Gain(-32767), 0},
        {"makeup 0 dB", Wd::Gain(0), kUnity},
        {"makeup +18 dB", Wd::Gain(4608), RefLookup(4608)},
        {"soft knee 3", Wd::Knee(true).mKnee3, 0x00D783A0},
        {"soft knee 1", Wd::Knee(true).mKnee1, 0x0942CAE0},
        {"soft knee 2", Wd::Knee(true).mKnee2, 0x086C8200},
        {"hard knee 1", Wd::Knee(false).mKnee1, kUnity},
    };
    for (const sWordCase& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
    // The constants as the DSP program expects them.
    float step = 0;
    // The bit pattern of the single-precision step, compared exactly. A decimal literal could hide
    // a difference in the last bit.
    const ULONG bits = 0x354933F5;
    // Copying the bytes reinterprets the pattern as a float without breaking the aliasing rules,
    // which a pointer cast would do.
    std::memcpy(&step, &bits, sizeof step);
    EXPECT_EQ(cCompressorDriver::TEN_dB_STEP_IN_FS, double(step));
    EXPECT_EQ(nCompressorWords::kSamplePeriod, kT);
    // A 5 ms decay at 96 kHz, as the program rounds it: within one step of the exact value.
    EXPECT_EQ(nCompressorWords::kPeakHoldDecay, 0x0FF779C0u);
    // The tolerance of 16 is one step of a word whose low four bits are cleared, so the literal
    // may differ from the exact decay by that rounding but no more.
    EXPECT_NEAR(double(nCompressorWords::kPeakHoldDecay), std::exp(-1.0 / (96000.0 * 0.005)) * 268435456.0, 16.0);
}

// Walks the model numbers 0 to 10. Just 0 and 1 can be selected, yet the others still answer with
// a makeup range, so callers can't take a non-zero range as a sign that a model is usable.
TEST(CompressorModels, SelectionRangesAndRatioLabels)
{
    // Makeup limits are in 1/256 dB, so model 9's -1280 to 3840 is -5 dB to +15 dB. Model 5 has an
    // empty range and pins the makeup gain to 0 dB.
    struct sModelCase
    {
        ULONG model;
        bool selectable;
        SWORD lowest;
        SWORD highest;
    };
    const sModelCase cases[] = {{0, true, 0, 4608},      {1, true, 0, 4608},      {2, false, -4608, 4608},
                                {3, false, -4608, 4608}, {4, false, -4608, 4608}, {5, false, 0, 0},
                                {6, false, 0, 4608},     {7, false, -4608, 4608}, {8, false, -4608, 4608},
                                {9, false, -1280, 3840}, {10, false, 0, 4608}};
    for (const sModelCase& c : cases) {
        SCOPED_TRACE(c.model);
        // Created anew for each model, so a report from one pass can't satisfy or spoil the check
        // of the next.
        cTraceCapture trace;
        EXPECT_EQ(nCompressorModels::IsCompressorTypeEnabled(c.model), c.selectable);
        // Compared as an equality of two conditions, so it fails both when model 10 goes
        // unreported and when one of the other models is reported as unhandled.
        EXPECT_EQ(trace.Stop().contains("Unhandled Comp Type! 10"), c.model == 10);
        EXPECT_EQ(nCompressorModels::GetMinMakeupGain(c.model), c.lowest);
        EXPECT_EQ(nCompressorModels::GetMaxMakeupGain(c.model), c.highest);
        // The two extremes show that clamping lands exactly on the limits. The off value -32767 is
        // treated as a very low gain here and comes back as the lowest makeup gain, so makeup
        // can't be switched off through this check.
        EXPECT_EQ(nCompressorModels::BoundsCheckMakeupGain(-32767, c.model), c.lowest);
        EXPECT_EQ(nCompressorModels::BoundsCheckMakeupGain(32767, c.model), c.highest);
    }
    EXPECT_STREQ(nCompressorModels::kRatios[0].mLabel, "1  : 1");
    EXPECT_STREQ(nCompressorModels::kRatios[1].mLabel, "1.03 : 1");
    // The label is rounded for display: it reads 1.03 while the maths uses 1.025. Labels must not
    // be parsed back into ratios.
    EXPECT_EQ(nCompressorModels::kRatios[1].mRatio, 1.025);
    EXPECT_STREQ(nCompressorModels::kRatios[20].mLabel, "3 : 1");
    EXPECT_STREQ(nCompressorModels::kRatios[40].mLabel, "Infinity");
    EXPECT_EQ(nCompressorModels::kRatios[40].mRatio, 60.0);
    // Strictly rising order means a larger index always compresses harder. It starts at 1 because
    // each entry is compared with the one before it.
    for (UWORD i = 1; i < nCompressorModels::kNumberOfRatios; ++i)
        EXPECT_GT(nCompressorModels::kRatios[i].mRatio, nCompressorModels::kRatios[i - 1].mRatio) << i;
}

// The exact text matters, down to the two-digit padding and the comma that the input names lack,
// because these are compared as whole strings.
TEST(CompressorNames, CharacterForCharacter)
{
    EXPECT_EQ(nCompressorNames::Input(3), "Compressor Input Channel 03");
    EXPECT_EQ(nCompressorNames::Mix("Zone 01"), "Compressor, Zone 01");
    EXPECT_EQ(nCompressorNames::InputIntermediate(5), "Compressor Input Channel 05 - Intermediate");
    EXPECT_EQ(nCompressorNames::ZoneIntermediate(12), "Compressor, Zone Channel 12 - Intermediate");
}

// ---------------------------------------------------------------------------------------------
// Address lists: each entry's offset in the channel's block, for the input and the mix processor.

struct sAddressEntry
{
    // A pointer to member lets one table describe both processors: the loops below apply it to
    // whichever list they are checking.
    UWORD sCompressorParamAddressList::*entry;
    UWORD input;
    UWORD mix;
};
// The mix offsets run without a gap from 195 to 211, but the input block skips word 78. Up to the
// detectors the two layouts differ by 121 words and from the threshold on by 120, so one can't be
// derived from the other with a fixed shift.
const sAddressEntry kAddressTable[] = {
    {&sCompressorParamAddressList::mHold, 74, 195},
    {&sCompressorParamAddressList::mPeakHoldDecay, 75, 196},
    {&sCompressorParamAddressList::mDetector1, 76, 197},
    {&sCompressorParamAddressList::mDetector2, 77, 198},
    {&sCompressorParamAddressList::mThreshold, 79, 199},
    {&sCompressorParamAddressList::mKnee1, 81, 201},
    {&sCompressorParamAddressList::mKnee2, 82, 202},
    {&sCompressorParamAddressList::mKnee3, 80, 200},
    {&sCompressorParamAddressList::mRatio, 83, 203},
    {&sCompressorParamAddressList::mGainReductionLimit, 84, 204},
    {&sCompressorParamAddressList::mLinearRelease, 87, 207},
    {&sCompressorParamAddressList::mExponentialRelease, 86, 206},
    {&sCompressorParamAddressList::mAttack, 85, 205},
    {&sCompressorParamAddressList::mMakeupGain, 89, 209},
    {&sCompressorParamAddressList::mWet, 90, 210},
    {&sCompressorParamAddressList::mDry, 91, 211},
    {&sCompressorParamAddressList::mInGain, 88, 208},
};

// An input block is 128 words long and a mix block 256. In both, the key filter's ten words end
// right before the hold word: 64 to 73 before 74, and 185 to 194 before 195. The channels tried
// are the first, one inside and a high one.
TEST(CompressorAddresses, InputAndMixBlocks)
{
    cRecordingFDSPDriver dsp;
    cFPGAInputProc input(&dsp);
    for (UBYTE channel : {UBYTE(0), UBYTE(2), UBYTE(63)}) {
        // The input processor hands out a pointer to a list it keeps, whereas the mix list below
        // is built and returned by value.
        const sCompressorParamAddressList* list = input.GetCompressorParamAddressList(channel);
        ASSERT_NE(list, nullptr);
        for (const sAddressEntry& e : kAddressTable)
            EXPECT_EQ(list->*(e.entry), channel * 128 + e.input) << int(channel);
        EXPECT_EQ(cFPGAInputProc::GetCompSideChainPEQAddress(channel), channel * 128 + 64);
    }
    for (UBYTE mix : {UBYTE(0), UBYTE(1), UBYTE(47)}) {
        const sCompressorParamAddressList list = MixCompressorParamAddressList(mix);
        for (const sAddressEntry& e : kAddressTable)
            EXPECT_EQ(list.*(e.entry), mix * 256 + e.mix) << int(mix);
        EXPECT_EQ(GetMixCompSideChainPEQAddress(mix), mix * 256 + 185);
    }
}

// ---------------------------------------------------------------------------------------------
// A fresh compressor on input channel 3 (index 2, block 256).

constexpr UWORD kBlock = 256;
// Absolute address of an offset in this block, so the wet word at offset 90 is expected at 346.
UWORD At(UWORD offset)
{
    return UWORD(kBlock + offset);
}

// Building the driver already sends its full state, so the recording is cleared before Make and
// not after it. The exact sequence is compared, which also catches a word written twice or one
// left out.
TEST_F(cCompressorBench, FreshStoreIsManualRmsOffAndWritesEveryWordInOrder)
{
    mDsp.Clear();
    Make();
    EXPECT_EQ(Comp().GetCompressType(), COMPRESS_TYPE_MANUAL_RMS);
    EXPECT_FALSE(Comp().GetEnable());
    EXPECT_EQ(Comp().GetThreshold(), -1536);
    EXPECT_EQ(Comp().GetRatio(), 20);
    EXPECT_EQ(Comp().GetAttack(), 21823);
    EXPECT_EQ(Comp().GetRelease(), 31374);
    EXPECT_EQ(Comp().GetDryGain(), -32767);
    // The bypass doesn't keep the key filter's bands from being sent: the biquad writes are
    // checked further down with the filter still bypassed.
    EXPECT_TRUE(Comp().GetSideChain().GetBypassed());
    // Wet and dry first (disabled: dry only), then the send-all order of the RMS model.
    const std::vector<std::pair<UWORD, ULONG>> expected = {
        {At(90), 0},          {At(91), kUnity},     {At(76), 0x000A0000}, {At(77), 0x00090000}, {At(75), 0x0FF779C0},
        {At(74), 0x00000900}, {At(85), 0x000943D0}, {At(86), 0x00003B30}, {At(87), 0},          {At(79), 0xFBD9D140},
        {At(83), 0xF5555550}, {At(84), 0xF5A36C00}, {At(89), kUnity},     {At(88), kUnity},     {At(80), 0},
        {At(81), kUnity},     {At(82), 0},
    };
    EXPECT_EQ(WordWrites(), expected);
    for (const auto& call : mDsp.Commands())
        EXPECT_EQ(call.mProcessor, FDSP_INPUT_PROCESSOR);
    // The key filter's bands went to words 64 to 73 of the block.
    const auto biquads = BiquadWrites();
    ASSERT_FALSE(biquads.empty());
    // Each band takes five words, so the second band starts at 69.
    for (const auto& call : biquads)
        EXPECT_TRUE(call.mAddress == At(64) || call.mAddress == At(69)) << call.mAddress;
}

// A model change goes through the same send-all sequence as a fresh store. Four words differ: both
// detector words become 0, and the release moves from the exponential word to the linear one.
TEST_F(cCompressorBench, SwitchingRmsToPeakRewritesReleasePairAndDetectors)
{
    Make();
    mDsp.Clear();
    Send(Comp(), CompressorMethod(L::kCompressType), {0}, mEditor);
    EXPECT_EQ(Comp().GetCompressType(), COMPRESS_TYPE_MANUAL_PEAK);
    // The stored settings stay; only the model's maths changes.
    EXPECT_EQ(Comp().GetAttack(), 21823);
    // One of the two release words is zero in each model. Writing both every time is what keeps
    // the earlier model's release from staying active beside the new one.
    const std::vector<std::pair<UWORD, ULONG>> expected = {
        {At(90), 0},          {At(91), kUnity},     {At(76), 0},      {At(77), 0},          {At(75), 0x0FF779C0},
        {At(74), 0x00000900}, {At(85), 0x000943D0}, {At(86), 0},      {At(87), 0x00000440}, {At(79), 0xFBD9D140},
        {At(83), 0xF5555550}, {At(84), 0xF5A36C00}, {At(89), kUnity}, {At(88), kUnity},     {At(80), 0},
        {At(81), kUnity},     {At(82), 0},
    };
    EXPECT_EQ(WordWrites(), expected);

    // Back to RMS, and the same model again writes nothing.
    Send(Comp(), CompressorMethod(L::kCompressType), {1}, mEditor);
    EXPECT_EQ(InputWord(At(86)), 0x00003B30u);
    EXPECT_EQ(InputWord(At(87)), 0u);
    mDsp.Clear();
    Send(Comp(), CompressorMethod(L::kCompressType), {1}, mEditor);
    EXPECT_TRUE(mDsp.Commands().empty());
}

// One parameter message and what it should cause. An index is turned into its method number by
// CompressorMethod, and each row starts from a fresh compressor, so rows don't depend on each
// other.
struct sHandlerCase
{
    const char* name;
    UWORD index;
    tBytes payload;
    // Zero can stand for none because no compressor word lies at offset 0 of the block.
    UWORD address; // offset of the word written, 0 for none
    ULONG word;
    tBytes held = {}; // what the compressor holds when it does not take the payload as sent
};

class CompressorHandlers : public cCompressorBench, public ::testing::WithParamInterface<sHandlerCase>
{
};

// The editor sends the message and subscribes too, so the test can tell what goes to everyone from
// what goes to the others alone.
TEST_P(CompressorHandlers, WriteTheirWordAndPassTheMessageOn)
{
    const sHandlerCase& c = GetParam();
    Make();
    Subscribe(Comp(), mOther, CompressorMethod(c.index));
    Subscribe(Comp(), mEditor, CompressorMethod(c.index));
    mDsp.Clear();
    Send(Comp(), CompressorMethod(c.index), c.payload, mEditor);
    if (c.address) {
        // The flag separates a word that was written as 0 from one that was not written. The RMS
        // release row depends on it, since its linear release word is 0.
        bool written = false;
        EXPECT_EQ(mDsp.Word(FDSP_INPUT_PROCESSOR, At(c.address), &written), c.word);
        EXPECT_TRUE(written);
    } else {
        EXPECT_TRUE(mDsp.Commands().empty());
    }
    // Every parameter message goes on to the other subscribers as it came, never back; a value
    // not taken as sent is followed by the one held, to everyone.
    std::vector<tBytes> others{c.payload};
    // Starts empty because a sender gets no echo of its own value. An entry appears here just when
    // the compressor held something else.
    std::vector<tBytes> sender;
    if (!c.held.empty()) {
        others.push_back(c.held);
        sender.push_back(c.held);
    }
    EXPECT_EQ(Values(mOther, CompressorMethod(c.index)), others);
    EXPECT_EQ(Values(mEditor, CompressorMethod(c.index)), sender);
}

// Gain codes are the gain plus 0x8000, so 0x8000 is 0 dB and 0xA000 is 8192 / 256 = +32 dB, above
// the +18 dB limit. The release row sends the code the compressor already holds and still expects
// a write, unlike a repeated model change, which writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Compressor, CompressorHandlers,
    ::testing::Values(sHandlerCase{"Threshold", L::kThreshold, Word(GainToUWORD(0)), 79, 0xFC8AA7F0},
                      sHandlerCase{"Ratio", L::kRatio, Word(24), 83, 0xF4000000},
                      // Past the table: 3 : 1 instead of a read outside it.
                      sHandlerCase{"RatioPastTheTable", L::kRatio, Word(41), 83, 0xF5555550, Word(20)},
                      sHandlerCase{"Attack", L::kAttack, Word(17471), 85, 0x00319060},
                      sHandlerCase{"RmsRelease", L::kRelease, Word(31374), 87, 0},
                      sHandlerCase{"SoftKnee", L::kKnee, {1}, 82, 0x086C8200},
                      // Off is clamped to 0 dB, +32 dB to +18 dB.
                      sHandlerCase{"MakeupOff", L::kMakeupGain, Word(0), 89, kUnity, Word(GainToUWORD(0))},
                      sHandlerCase{"MakeupAboveRange", L::kMakeupGain, Word(0xA000), 89, RefLookup(4608),
                                   Word(GainToUWORD(4608))},
                      sHandlerCase{"Enable", L::kEnable, {1}, 90, kUnity},
                      sHandlerCase{"ModelTwoSettingNotKept", L::kAttackState, {7}, 0, 0, {0}},
                      sHandlerCase{"MakeupRangeOnlyPassedOn", L::kMakeupGainRange, {0x80, 0, 0x92, 0, 0}, 0, 0}),
    [](const ::testing::TestParamInfo<sHandlerCase>& info) { return info.param.name; });

// Looks at the values kept, where the handler cases look at words and messages. The steps share
// one compressor, and each overwrites what the one before it stored.
TEST_F(cCompressorBench, StoredValuesOfTheHandlers)
{
    Make();
    // Index 41 is one past the last ratio. The replacement index 20 is what gets stored, not just
    // used for the word, so later reads and status records show a valid entry.
    Send(Comp(), CompressorMethod(L::kRatio), Word(41), mEditor);
    EXPECT_EQ(Comp().GetRatio(), 20);
    Send(Comp(), CompressorMethod(L::kMakeupGain), Word(0xA000), mEditor);
    EXPECT_EQ(Comp().GetMakeupGain(), 4608);
    EXPECT_EQ(InputWord(At(89)), RefLookup(4608));
    Send(Comp(), CompressorMethod(L::kMakeupGain), Word(0), mEditor);
    EXPECT_EQ(Comp().GetMakeupGain(), 0);
    Send(Comp(), CompressorMethod(L::kAttackState), {7}, mEditor);
    EXPECT_EQ(Comp().GetModelSetting(L::kAttackState), 0);

    // A peak release of code 0 is taken as code 1.
    Send(Comp(), CompressorMethod(L::kCompressType), {0}, mEditor);
    Send(Comp(), CompressorMethod(L::kRelease), Word(0), mEditor);
    // The substitution happens in the maths alone: the stored code stays 0 while the word is
    // computed for 1 us. A reader of the setting therefore sees what was sent.
    EXPECT_EQ(Comp().GetRelease(), 0);
    EXPECT_EQ(InputWord(At(87)), RefWord(kTenDbStep / 1e-6));
    EXPECT_EQ(InputWord(At(86)), 0u);
}

// Three states decide the pair. Disabled passes the dry signal at unity, enabled without parallel
// passes the compressed signal at unity, and enabled with parallel uses the stored wet and dry
// gains.
TEST_F(cCompressorBench, WetDryFollowsEnableAndParallel)
{
    Make();
    struct sStep
    {
        UWORD index;
        tBytes payload;
        ULONG wet;
        ULONG dry;
    };
    // The steps build on each other. When parallel is switched off again, the pair returns to
    // unity and zero although the stored gains are still -6 dB and -10 dB, and disabling then
    // swaps the two.
    const sStep steps[] = {
        {L::kEnable, {1}, kUnity, 0},
        // Parallel with the defaults (wet 0 dB, dry off) writes the same words.
        {L::kParallel, {1}, kUnity, 0},
        {L::kWetGain, Word(GainToUWORD(-1536)), RefLookup(-1536), 0},
        {L::kDryGain, Word(GainToUWORD(-2560)), RefLookup(-1536), RefLookup(-2560)},
        {L::kParallel, {0}, kUnity, 0},
        {L::kEnable, {0}, 0, kUnity},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.index);
        mDsp.Clear();
        Send(Comp(), CompressorMethod(step.index), step.payload, mEditor);
        // Both words go out on every step, wet first, even when one of them keeps its value.
        const std::vector<std::pair<UWORD, ULONG>> expected = {{At(90), step.wet}, {At(91), step.dry}};
        EXPECT_EQ(WordWrites(), expected);
    }
}

// The refused model is passed on, and then the model the compressor holds is told to every
// subscriber, its sender too: an intermediate that sent it would otherwise keep showing it.
TEST_F(cCompressorBench, UnselectableModelIsRefusedAndStillPassedOn)
{
    Make();
    Subscribe(Comp(), mOther, CompressorMethod(L::kCompressType));
    Subscribe(Comp(), mEditor, CompressorMethod(L::kCompressType));
    mDsp.Clear();
    cTraceCapture trace;
    // Model 6 has a makeup range of its own but can't be selected, so this is a known number being
    // turned down and not an unknown one.
    Send(Comp(), CompressorMethod(L::kCompressType), {6}, mEditor);
    EXPECT_TRUE(trace.Stop().contains("Cant SetCompressType: 6"));
    EXPECT_EQ(Comp().GetCompressType(), COMPRESS_TYPE_MANUAL_RMS);
    EXPECT_TRUE(mDsp.Commands().empty());
    EXPECT_EQ(Values(mOther, CompressorMethod(L::kCompressType)), (std::vector<tBytes>{{6}, {1}}));
    // The sender sees one message, the model still in force, because its own request is not echoed
    // to it.
    EXPECT_EQ(Values(mEditor, CompressorMethod(L::kCompressType)), std::vector<tBytes>{{1}});
}

// The recording is cleared before the driver is built, so the closing check covers construction as
// well as the messages and the direct calls.
TEST_F(cCompressorBench, WithoutProcessorEverythingIsStoredAndInformedButNothingWritten)
{
    mDsp.Clear();
    mDriver = MakeInput(2, false, false);
    Subscribe(Comp(), mOther, CompressorMethod(L::kThreshold));
    Send(Comp(), CompressorMethod(L::kThreshold), Word(GainToUWORD(-2560)), mEditor);
    Send(Comp(), CompressorMethod(L::kSideChainBandGain), Word(GainToUWORD(-1536)), mEditor);
    // These calls go straight to the driver, past the compressor's handlers, to show that the
    // driver itself copes without a processor.
    mDriver->UpdateCoefficients(0, 1, 2, 3, 4, 5);
    mDriver->ChangeWetDry(0, 0);
    EXPECT_EQ(Comp().GetThreshold(), -2560);
    EXPECT_EQ(Comp().GetSideChain().GetBand(0).mGain, -1536);
    EXPECT_EQ(Values(mOther, CompressorMethod(L::kThreshold)).size(), 1u);
    EXPECT_TRUE(mDsp.Commands().empty());
}

// Follows five coefficients from their stored order to the order on the wire, first for an input
// channel and then for a mix.
TEST_F(cCompressorBench, KeyFilterBiquadsGoOutB2FirstMarkedAndCleared)
{
    Make(2);
    mDsp.Clear();
    // Stored order b0, b1, b2, -a1, -a2, each with low bits set.
    mDriver->UpdateCoefficients(1, 0x0111111F, 0x0222222E, 0x00123457, 0x0444444D, 0x0555555C);
    const auto commands = mDsp.Commands();
    ASSERT_EQ(commands.size(), 1u);
    const auto& call = commands[0];
    EXPECT_EQ(call.mAddress, 325); // band 1 of channel 3: 256 + 64 + 5
    // The order becomes b2, b1, b0, -a2, -a1. Low bits are cleared from every word and bit 0 is
    // then set in the first one: 0x00123457 goes out as 0x00123451, while 0x0111111F goes out as
    // 0x01111110.
    EXPECT_EQ(call.mWords, (std::vector<ULONG>{0x00123451, 0x02222220, 0x01111110, 0x05555550, 0x04444440}));

    // A mix compressor's bands start at word 185 of its block.
    // The list is made for the call only: the driver keeps its own copy.
    cCompressorMixProc mix(&mDsp);
    auto list = std::make_unique<sCompressorParamAddressList>(MixCompressorParamAddressList(0));
    auto mixDriver = MakeNetObject<cCompressorDriver>("Compressor, Zone 01", *mStore, &mix, list.get(),
                                                      GetMixCompSideChainPEQAddress(0), UWORD(0), false);
    // Freed before the driver is used, so a driver that kept the pointer would be reading released
    // memory in the calls below.
    list.reset();
    mDsp.Clear();
    mixDriver->UpdateCoefficients(0, 0, 0, 0x00123457, 0, 0);
    mixDriver->ChangeThreshold(0);
    ASSERT_EQ(mDsp.Commands().size(), 2u);
    EXPECT_EQ(mDsp.Commands()[0].mProcessor, FDSP_MIX_PROCESSOR);
    EXPECT_EQ(mDsp.Commands()[0].mAddress, 185);
    EXPECT_EQ(mDsp.Commands()[0].mWords[0], 0x00123451u);
    // Mix 0 starts at word 0, so the address equals the threshold's offset in the mix list.
    EXPECT_EQ(mDsp.Commands()[1].mAddress, 199);
    EXPECT_EQ(mDsp.Commands()[1].mWords, std::vector<ULONG>{0xFC8AA7F0});
    mixDriver.reset();
}

// Calls the driver directly with raw words that have low bits set, to show that the masking is
// done here and not by the caller. For example, a second detector word of 0x9 is sent as 0.
TEST_F(cCompressorBench, DriverSingleWordOperations)
{
    Make(2);
    struct sOperation
    {
        const char* name;
        std::function<void(cCompressorDriver&)> call;
        std::vector<std::pair<UWORD, ULONG>> writes;
    };
    // Operations on the ratio, the detectors and the release each write a pair. The ratio argument
    // is already 1/R - 1, so 2 : 1 is passed as -0.5, and the two release calls take seconds
    // instead of time codes.
    const sOperation operations[] = {
        {"hold", [](cCompressorDriver& d) { d.ChangeHold(0x0000090F); }, {{At(74), 0x900}}},
        {"detectors",
         [](cCompressorDriver& d) { d.ChangeRMSPk(0x000A000F, 0x9); },
         {{At(76), 0x000A0000}, {At(77), 0}}},
        {"ratio",
         [](cCompressorDriver& d) { d.ChangeRatioAndGRLimit(1.0 / 2.0 - 1.0, 0xF5A36C0F); },
         {{At(83), 0xF8000000}, {At(84), 0xF5A36C00}}},
        {"linear release",
         [](cCompressorDriver& d) { d.UseLinearRelease(UWORDToTime(31374)); },
         {{At(86), 0}, {At(87), 0x440}}},
        {"exponential release",
         [](cCompressorDriver& d) { d.UseExponentialRelease(UWORDToTime(31374), 1.0); },
         {{At(86), 0x3B30}, {At(87), 0}}},
        {"makeup off", [](cCompressorDriver& d) { d.ChangeMakeupGain(-32767); }, {{At(89), 0}}},
        {"wet dry", [](cCompressorDriver& d) { d.ChangeWetDry(0, -32767); }, {{At(90), kUnity}, {At(91), 0}}},
    };
    for (const sOperation& operation : operations) {
        mDsp.Clear();
        operation.call(*mDriver);
        EXPECT_EQ(WordWrites(), operation.writes) << operation.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Status

tBytes StatusOf(const cNetObject& object, cRecordingNetObject& asker)
{
    // Asks the object for its current store as a client would, with the asker as source so the
    // reply comes back to it.
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetDestination(object.GetHandle());
    message.SetSource(asker.GetHandle());
    message.SetMethod(M_ALL_GET_CURRENT_STORE);
    SyscallSendMessage(message);
    // Delivery happens while polling. Without it the reply would not yet be among the asker's
    // received messages.
    vntest::cFrameworkScope::PollAll();
    // The asker keeps everything it has received during the test, so earlier replies are still in
    // the list and have to be told apart by position.
    const auto replies = [&asker] {
        std::vector<tBytes> found;
        for (const auto& seen : asker.Received())
            if (seen.method == M_REPLY_OK)
                found.push_back(seen.payload);
        return found;
    }();
    // The last reply belongs to the request just made. No reply gives an empty result, which the
    // size checks in the callers turn into a clear failure.
    return replies.empty() ? tBytes() : replies.back();
}

// Reads a big-endian word, the order used in messages. There is no bounds check, so callers assert
// the size first.
UWORD WordAt(const tBytes& bytes, size_t at)
{
    return UWORD((bytes[at] << 8) | bytes[at + 1]);
}
// Counterpart of WordAt for editing a record in place. Signed gains are passed through SWORD and
// UWORD so their two's complement bits are kept.
void PutWord(tBytes& bytes, size_t at, UWORD value)
{
    bytes[at] = UBYTE(value >> 8);
    bytes[at + 1] = UBYTE(value);
}

// Each setting changed first differs from its default, so a field read from the wrong place shows
// up. The offsets checked are the wire layout, and moving one would break records already saved in
// it.
TEST_F(cCompressorBench, StatusLayoutAndRoundTrip)
{
    Make(2);
    Send(Comp(), CompressorMethod(L::kEnable), {1}, mEditor);
    Send(Comp(), CompressorMethod(L::kWetGain), Word(GainToUWORD(-512)), mEditor);
    Send(Comp(), CompressorMethod(L::kThreshold), Word(GainToUWORD(-2560)), mEditor);
    Send(Comp(), CompressorMethod(L::kRatio), Word(33), mEditor);
    Send(Comp(), CompressorMethod(L::kMakeupGain), Word(GainToUWORD(1024)), mEditor);
    Send(Comp(), CompressorMethod(L::kKnee), {1}, mEditor);
    Send(Comp(), CompressorMethod(L::kSideChainBypassed), {0}, mEditor);
    Send(Comp(), CompressorMethod(L::kSideChainBandGain + 1), Word(GainToUWORD(-1536)), mEditor);

    const tBytes status = StatusOf(Comp(), mEditor);
    // The 54 bytes before the key filter, two bands of 29 bytes and 4 closing bytes make 116.
    ASSERT_EQ(status.size(), 116u);
    EXPECT_EQ(status[0], 1);
    EXPECT_EQ(status[1], 1); // RMS
    EXPECT_EQ(status[2], 1);
    EXPECT_EQ(SWORD(WordAt(status, 3)), -512); // raw gains, not gain codes
    EXPECT_EQ(SWORD(WordAt(status, 5)), -32767);
    EXPECT_EQ(SWORD(WordAt(status, 8)), -2560);
    EXPECT_EQ(WordAt(status, 10), 21823);
    EXPECT_EQ(WordAt(status, 12), 31374);
    EXPECT_EQ(WordAt(status, 14), 33);
    EXPECT_EQ(SWORD(WordAt(status, 16)), 1024);
    EXPECT_EQ(status[18], 1);
    EXPECT_EQ(WordAt(status, 25), 31374); // hold
    EXPECT_EQ(WordAt(status, 28), 47661); // Amp76 attack
    EXPECT_EQ(WordAt(status, 30), 33951);
    EXPECT_EQ(WordAt(status, 40), 27996); // Mighty release
    // Key-filter band 1: coefficients first, then the raw gain (the band record has it first, coded).
    const sSideChainBand band1 = Comp().GetSideChain().GetBand(1);
    // In a band of the status, five coefficients of four bytes come first, so the gain lies at 20
    // and the frequency at 22. Band 1 starts at 54 + 29 = 83.
    const size_t b1 = 54 + 29;
    EXPECT_EQ((ULONG(WordAt(status, b1)) << 16) | WordAt(status, b1 + 2), band1.mCoefficients[0]);
    EXPECT_EQ(SWORD(WordAt(status, b1 + 20)), -1536);
    EXPECT_EQ(WordAt(status, b1 + 22), band1.mFrequency);
    EXPECT_EQ(status[112], 0); // not bypassed
    EXPECT_EQ(WordAt(status, 114), Comp().GetSideChain().GetBandPassFrequency());

    // Another channel takes the record and reports the same bytes; it writes the same words.
    std::vector<ULONG> words;
    // Taken before the second compressor is built, as the reference for channel index 3.
    for (const sAddressEntry& e : kAddressTable)
        words.push_back(InputWord(At(e.input)));
    mExtra.push_back(MakeInput(3));
    cCompressor& other = *mExtra.back()->GetCompressor();
    mDsp.Clear();
    Send(other, M_ALL_SET_CURRENT_STORE, status, mEditor);
    EXPECT_EQ(StatusOf(other, mEditor), status);
    // Channel index 3 starts at 3 * 128 = 384, so the same offsets are compared in the other
    // block.
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(InputWord(UWORD(384 + kAddressTable[i].input)), words[i]) << kAddressTable[i].input;
    // The band's coefficients were taken as they came and written.
    bool sawBand1 = false;
    // b0 is the third word on the wire, behind b2 and b1, and is compared without its low four
    // bits because the driver clears them.
    for (const auto& call : BiquadWrites())
        sawBand1 = sawBand1 || (call.mAddress == 384 + 69 && call.mWords[2] == (band1.mCoefficients[0] & 0xFFFFFFF0u));
    EXPECT_TRUE(sawBand1);
}

// One edit to a valid status record and its full effect: who is informed and in what order, what
// is reported, and which values the compressor ends up with.
struct sStatusCase
{
    const char* name;
    std::function<void(tBytes&)> change;
    std::vector<UWORD> informed; // methods, in order
    // Null means the trace isn't checked at all, not that it must be empty.
    const char* report;          // expected in the trace, or null
    bool written;                // DSP words written
    UWORD ratio;
    SWORD threshold;
    ULONG model = COMPRESS_TYPE_MANUAL_RMS;
};

class CompressorStatusSet : public cCompressorBench, public ::testing::WithParamInterface<sStatusCase>
{
};

// Every parameter is subscribed, so an inform that should not happen fails the comparison just as
// a missing one does.
TEST_P(CompressorStatusSet, AppliesInOrderAndInformsOnlyChanges)
{
    const sStatusCase& c = GetParam();
    Make(2);
    // Ratio index 16 is not the default 20. The refused cases carry index 30, so even a partly
    // applied record would be visible in the ratio.
    Send(Comp(), CompressorMethod(L::kRatio), Word(16), mEditor);
    tBytes status = StatusOf(Comp(), mEditor);
    ASSERT_EQ(status.size(), 116u);
    c.change(status);
    cRecordingNetObject client("Compressor Client", 64);
    for (UWORD index = 0; index < L::kNumberOfParameters; ++index)
        Subscribe(Comp(), client, CompressorMethod(index));
    // Cleared after the preparation, so the recording holds just what the status set itself
    // writes.
    mDsp.Clear();
    cTraceCapture trace;
    Send(Comp(), M_ALL_SET_CURRENT_STORE, status, mEditor);
    const QString text = trace.Stop();
    if (c.report) {
        EXPECT_TRUE(text.contains(c.report)) << text.toStdString();
    }
    EXPECT_EQ(Methods(client), c.informed);
    EXPECT_EQ(Comp().GetRatio(), c.ratio);
    EXPECT_EQ(Comp().GetThreshold(), c.threshold);
    EXPECT_EQ(Comp().GetCompressType(), c.model);
    // A refused status, or one that changes nothing, writes nothing; a change rewrites the compressor.
    EXPECT_EQ(!mDsp.Commands().empty(), c.written);
}

// Informed along with a model change even between peak and RMS, whose ranges are both 0 to +18 dB.
const UWORD k1005 = CompressorMethod(L::kMakeupGainRange);

// Enable, wet gain, dry gain and parallel are informed as a group: changing the wet gain or the
// enable byte alone announces all four. Any change to a key filter band is announced through the
// filter's whole settings record.
INSTANTIATE_TEST_SUITE_P(Compressor, CompressorStatusSet,
                         ::testing::Values(
                             // A recall sets every compressor of the unit, most of them to what they hold.
                             sStatusCase{"SameValues", [](tBytes&) {}, {}, nullptr, false, 16, -1536},
                             sStatusCase{"RatioPastTheTable",
                                         [](tBytes& s) { PutWord(s, 14, 41); },
                                         {CompressorMethod(L::kRatio)},
                                         nullptr,
                                         true,
                                         20,
                                         -1536},
                             // The makeup gain range follows the model alone.
                             sStatusCase{"PeakModel",
                                         [](tBytes& s) { s[1] = UBYTE(COMPRESS_TYPE_MANUAL_PEAK); },
                                         {CompressorMethod(L::kCompressType), k1005},
                                         nullptr,
                                         true,
                                         16,
                                         -1536,
                                         COMPRESS_TYPE_MANUAL_PEAK},
                             sStatusCase{"WetGainOnly",
                                         [](tBytes& s) { PutWord(s, 3, UWORD(SWORD(-512))); },
                                         {CompressorMethod(L::kEnable), CompressorMethod(L::kWetGain),
                                          CompressorMethod(L::kDryGain), CompressorMethod(L::kParallel)},
                                         nullptr,
                                         true,
                                         16,
                                         -1536},
                             sStatusCase{"ThresholdAndEnable",
                                         [](tBytes& s) {
                                             // The threshold lies at byte 8 and the enable byte at
                                             // 2, but the informs follow the compressor's own
                                             // order and not the order of these edits.
                                             PutWord(s, 8, UWORD(SWORD(-2560)));
                                             s[2] = 1;
                                         },
                                         {CompressorMethod(L::kEnable), CompressorMethod(L::kWetGain),
                                          CompressorMethod(L::kDryGain), CompressorMethod(L::kParallel),
                                          CompressorMethod(L::kThreshold)},
                                         nullptr,
                                         true,
                                         16,
                                         -2560},
                             sStatusCase{"KeyFilterBandChanged",
                                         [](tBytes& s) { PutWord(s, 54 + 20, UWORD(SWORD(-768))); },
                                         {CompressorMethod(L::kSideChainSettings)},
                                         nullptr,
                                         true,
                                         16,
                                         -1536},
                             sStatusCase{"ModelTwoRefused",
                                         [](tBytes& s) {
                                             s[1] = 2;
                                             // This valid ratio change rides along with the
                                             // unusable model to show that the record is refused
                                             // as a whole.
                                             PutWord(s, 14, 30);
                                         },
                                         {},
                                         "Cant change to CompressType: 2",
                                         false,
                                         16,
                                         -1536},
                             sStatusCase{"ModelTenRefused",
                                         [](tBytes& s) {
                                             s[1] = 10;
                                             PutWord(s, 14, 30);
                                         },
                                         {},
                                         "Unhandled Comp Type! 10",
                                         false,
                                         16,
                                         -1536},
                             sStatusCase{"VersionTwoRefused",
                                         [](tBytes& s) {
                                             s[0] = 2;
                                             PutWord(s, 14, 30);
                                         },
                                         {},
                                         "Mismatched version numbers: 2",
                                         false,
                                         16,
                                         -1536},
                             sStatusCase{"ShortRefused",
                                         [](tBytes& s) {
                                             PutWord(s, 14, 30);
                                             // One byte less than the 116 expected is enough for
                                             // the record to be rejected.
                                             s.pop_back();
                                         },
                                         {},
                                         "Short message rejected",
                                         false,
                                         16,
                                         -1536}),
                         [](const ::testing::TestParamInfo<sStatusCase>& info) { return info.param.name; });

TEST_F(cCompressorBench, StatusResetsTheOtherModelsSettings)
{
    // The other models' settings are not taken from a scene: a hold in the record is ignored.
    Make(2);
    Subscribe(Comp(), mOther, CompressorMethod(L::kHold));
    tBytes status = StatusOf(Comp(), mEditor);
    PutWord(status, 25, 1000); // hold in the scene is not taken either
    Send(Comp(), M_ALL_SET_CURRENT_STORE, status, mEditor);
    // 31374 is also what the compressor held before, so the hold value does not change and no
    // inform is due.
    EXPECT_EQ(Comp().GetModelSetting(L::kHold), 31374);
    EXPECT_TRUE(Values(mOther, CompressorMethod(L::kHold)).empty());
}

// The filter belongs to the driver and affects just this conditional message. The three thresholds
// differ, -10 dB, then a refused -15 dB, then the same -15 dB accepted, so each step can be told
// from the one before.
TEST_F(cCompressorBench, MessageFourteenIsObeyedUntilTheRecallFilterIsSet)
{
    Make(2);
    tBytes status = StatusOf(Comp(), mEditor);
    PutWord(status, 8, UWORD(SWORD(-2560)));
    Send(Comp(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status, mEditor);
    EXPECT_EQ(Comp().GetThreshold(), -2560);

    mDriver->SetRecallFilter(true);
    PutWord(status, 8, UWORD(SWORD(-3840)));
    mDsp.Clear();
    Send(Comp(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, status, mEditor);
    EXPECT_EQ(Comp().GetThreshold(), -2560);
    EXPECT_TRUE(mDsp.Commands().empty());
    // A plain status set is not filtered.
    Send(Comp(), M_ALL_SET_CURRENT_STORE, status, mEditor);
    EXPECT_EQ(Comp().GetThreshold(), -3840);
}

// ---------------------------------------------------------------------------------------------
// Defaults, informs and cells

TEST_F(cCompressorBench, DefaultsInformEveryParameterModelFirstRecordLast)
{
    // The model is switched to peak and the threshold moved first, so that the reset has something
    // to undo and its choice of defaults can be seen.
    Make(2);
    Send(Comp(), CompressorMethod(L::kCompressType), {0}, mEditor);
    Send(Comp(), CompressorMethod(L::kThreshold), Word(GainToUWORD(0)), mEditor);
    cRecordingNetObject client("Compressor Client", 64);
    for (UWORD index = 0; index < L::kNumberOfParameters; ++index)
        Subscribe(Comp(), client, CompressorMethod(index));
    Send(Comp(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    // Message 12 keeps the model: the peak defaults.
    EXPECT_EQ(Comp().GetCompressType(), COMPRESS_TYPE_MANUAL_PEAK);
    EXPECT_EQ(Comp().GetAttack(), 17471);
    EXPECT_EQ(Comp().GetThreshold(), -1536);
    // Method numbers are written as literals on purpose of the check: a renumbered layout would
    // alter what clients receive, and comparing with the layout's own names would not show it.
    std::vector<UWORD> expected = {0x1008, 0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1009,
                                   0x100A, 0x100B, 0x100C, 0x100D, 0x100E, 0x1005, 0x1006};
    for (UWORD method = 0x100F; method <= 0x101F; ++method)
        expected.push_back(method);
    // The band records 0x1027 and 0x1028 are not informed separately, since 0x1026 already carries
    // both bands.
    for (UWORD method : {0x1007, 0x1020, 0x1021, 0x1022, 0x1026})
        expected.push_back(method);
    EXPECT_EQ(Methods(client), expected);
    const auto range = Values(client, 0x1005);
    ASSERT_EQ(range.size(), 1u);
    // Lowest and highest makeup gain as big-endian gain codes, 0x8000 and 0x9200, followed by a
    // zero byte.
    EXPECT_EQ(range[0], (tBytes{UBYTE(GainToUWORD(0) >> 8), UBYTE(GainToUWORD(0)), UBYTE(GainToUWORD(4608) >> 8),
                                UBYTE(GainToUWORD(4608)), 0}));
    // Four leading bytes and two band records of 29 bytes.
    EXPECT_EQ(Values(client, 0x1026)[0].size(), 62u);

    // The driver's reset returns to manual RMS.
    mDriver->Reset();
    EXPECT_EQ(Comp().GetCompressType(), COMPRESS_TYPE_MANUAL_RMS);
    EXPECT_EQ(Comp().GetAttack(), 21823);
}

// Covers the different value encodings: gain codes, plain words, single bytes, the five-byte range
// and the key filter record.
TEST_F(cCompressorBench, SyncUpAnswersInEachEncoding)
{
    Make(2);
    Send(Comp(), CompressorMethod(L::kThreshold), Word(GainToUWORD(-2560)), mEditor);
    struct sSync
    {
        UWORD index;
        tBytes value;
    };
    const sSync syncs[] = {
        {L::kThreshold, Word(GainToUWORD(-2560))},
        {L::kKnee, {0}},
        {L::kRatio, Word(20)},
        {L::kCompressType, {1}},
        {L::kDryGain, Word(GainToUWORD(-32767))},
        {L::kHold, Word(31374)},
        {L::kMakeupGainRange,
         {UBYTE(GainToUWORD(0) >> 8), UBYTE(GainToUWORD(0)), UBYTE(GainToUWORD(4608) >> 8), UBYTE(GainToUWORD(4608)),
          0}},
    };
    for (const sSync& sync : syncs) {
        // A new client for each parameter, so its list holds the answer to this one subscription
        // and nothing from earlier ones.
        cRecordingNetObject client("Sync Client", 64);
        // The last argument asks for the current value at once, so an answer arrives without any
        // change being made.
        Subscribe(Comp(), client, CompressorMethod(sync.index), true);
        EXPECT_EQ(Values(client, CompressorMethod(sync.index)), std::vector<tBytes>{sync.value}) << sync.index;
    }
    cRecordingNetObject client("Record Client", 64);
    Subscribe(Comp(), client, CompressorMethod(L::kSideChainSettings), true);
    ASSERT_EQ(Values(client, CompressorMethod(L::kSideChainSettings)).size(), 1u);
    EXPECT_EQ(Values(client, CompressorMethod(L::kSideChainSettings))[0][0], 1); // bypassed
}

/// Where the compressor's 60 bytes begin in the store: after the key filter's record.
int FindRecord(const QByteArray& file)
{
    // Tries every byte position because the packed cells follow one another without alignment.
    // Both sentinels, 58 bytes apart, must match, which makes a chance hit on ordinary data
    // unlikely. A file shorter than 60 bytes skips the loop and gives -1.
    for (int i = 0; i + 60 <= file.size(); ++i) {
        UWORD start = 0;
        UWORD end = 0;
        std::memcpy(&start, file.constData() + i, 2);
        std::memcpy(&end, file.constData() + i + 58, 2);
        if (start == cCompressor::kStartSentinel && end == cCompressor::kEndSentinel)
            return i;
    }
    return -1;
}

// Goes through several restarts on one file. Each time the driver is destroyed before the store is
// closed, and the store is opened again before a new driver reads it.
TEST_F(cCompressorBench, CellsFollowTheKeyFilterAndSurviveARestart)
{
    Make(0);
    Send(Comp(), CompressorMethod(L::kCompressType), {0}, mEditor);
    Send(Comp(), CompressorMethod(L::kThreshold), Word(GainToUWORD(-2560)), mEditor);
    Send(Comp(), CompressorMethod(L::kSideChainBandGain), Word(GainToUWORD(-1536)), mEditor);
    mDriver.reset();
    CloseStore();
    const QByteArray file = File();
    UWORD filterStart = 0;
    std::memcpy(&filterStart, file.constData(), 2);
    EXPECT_EQ(filterStart, cSideChainPEQUnit::kStartSentinel);
    const int record = FindRecord(file);
    // Zero would be wrong as well as -1, because the key filter's record is at the start of the
    // file.
    ASSERT_GT(record, 0);
    SWORD threshold = 0;
    ULONG model = 0;
    // Cells are read in the machine's own byte order, unlike the big-endian status. The threshold
    // lies at an odd offset, so it is copied and not read through a pointer.
    std::memcpy(&threshold, file.constData() + record + 3, 2);
    std::memcpy(&model, file.constData() + record + 14, 4);
    EXPECT_EQ(threshold, -2560);
    EXPECT_EQ(model, 0u);

    OpenStore();
    mDsp.Clear();
    Make(0);
    EXPECT_EQ(Comp().GetCompressType(), COMPRESS_TYPE_MANUAL_PEAK);
    EXPECT_EQ(Comp().GetThreshold(), -2560);
    EXPECT_EQ(Comp().GetSideChain().GetBand(0).mGain, -1536);
    // Channel index 0 has its block at address 0, so the offset is used without At.
    EXPECT_EQ(InputWord(79), nCompressorWords::Threshold(-2560));
    EXPECT_EQ(InputWord(87), 0x440u); // the peak release

    // A stored model that cannot be selected loads the manual RMS defaults.
    mDriver.reset();
    CloseStore();
    const ULONG five = 5;
    tBytes bytes(4);
    std::memcpy(bytes.data(), &five, 4);
    // Just the four model bytes change. The -10 dB threshold next to them is still valid, so its
    // return to -6 dB shows that the whole record is dropped and not the model alone.
    PatchFile(record + 14, bytes);
    OpenStore();
    Make(0);
    EXPECT_EQ(Comp().GetCompressType(), COMPRESS_TYPE_MANUAL_RMS);
    EXPECT_EQ(Comp().GetThreshold(), -1536);
    EXPECT_EQ(Comp().GetAttack(), 21823);

    // The mix channel's reset flag forces the defaults over valid cells.
    Send(Comp(), CompressorMethod(L::kThreshold), Word(GainToUWORD(-2560)), mEditor);
    mDriver.reset();
    CloseStore();
    OpenStore();
    Make(0, true);
    EXPECT_EQ(Comp().GetThreshold(), -1536);
}

// ---------------------------------------------------------------------------------------------
// The embedded key filter

TEST_F(cCompressorBench, KeyFilterBandChangeWritesTheBandAndInformsItsRecord)
{
    // A single band setting leads to new coefficients, one biquad write and one inform of the
    // complete band record.
    Make(2);
    const UWORD gain0 = CompressorMethod(L::kSideChainBandGain);
    const UWORD record0 = CompressorMethod(L::kSideChainBandData);
    Subscribe(Comp(), mOther, gain0);
    Subscribe(Comp(), mOther, record0);
    mDsp.Clear();
    // 0x7A00 - 0x8000 is -1536, or -6 dB at 256 steps per dB.
    Send(Comp(), gain0, Word(0x7A00), mEditor); // -6 dB
    ASSERT_EQ(BiquadWrites().size(), 1u);
    EXPECT_EQ(BiquadWrites()[0].mAddress, At(64));
    const auto records = Values(mOther, record0);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 29u);
    EXPECT_EQ(WordAt(records[0], 0), 0x7A00);
    // The band record carries the stored coefficients, b0 at byte 9.
    const sSideChainBand band = Comp().GetSideChain().GetBand(0);
    EXPECT_EQ((ULONG(WordAt(records[0], 9)) << 16) | WordAt(records[0], 11), band.mCoefficients[0]);
    EXPECT_TRUE(Values(mOther, gain0).empty()); // the single setting is not passed on

    // The same gain again: nothing.
    mDsp.Clear();
    Send(Comp(), gain0, Word(0x7A00), mEditor);
    EXPECT_TRUE(mDsp.Commands().empty());
    // The count is still 1 from the first change, so the repeated gain caused no second inform.
    EXPECT_EQ(Values(mOther, record0).size(), 1u);
}

TEST_F(cCompressorBench, KeyFilterRecordsAreTakenWithoutComputing)
{
    // Complete records carry their own coefficients. Ones that match no real filter make it
    // visible if the compressor were to work them out again from the gain and frequency.
    Make(2);
    const UWORD settings = CompressorMethod(L::kSideChainSettings);
    const UWORD record1 = CompressorMethod(L::kSideChainBandData + 1);
    Subscribe(Comp(), mOther, settings);
    Subscribe(Comp(), mOther, record1);
    // A band record with made-up coefficients: stored and written as they are, and passed on.
    tBytes band(29, 0);
    PutWord(band, 0, GainToUWORD(-1536));
    PutWord(band, 2, 41314);
    PutWord(band, 4, 3328);
    band[6] = UBYTE(nPEQ::PEQ_LPASS_BUTT_12);
    // Fills the low half of each 32-bit coefficient and leaves the high half zero, giving 0x1230,
    // 0x1240, 0x1250, 0x1260 and 0x1270 in stored order.
    for (int i = 0; i < 5; ++i)
        PutWord(band, size_t(9 + 4 * i + 2), UWORD(0x1230 + 0x10 * i));
    mDsp.Clear();
    Send(Comp(), record1, band, mEditor);
    EXPECT_EQ(Comp().GetSideChain().GetBand(1).mCoefficients[0], 0x1230u);
    EXPECT_EQ(Comp().GetSideChain().GetBand(1).mGain, -1536);
    ASSERT_EQ(BiquadWrites().size(), 1u);
    EXPECT_EQ(BiquadWrites()[0].mAddress, At(69));
    // The third coefficient leads and is marked in bit 0, so 0x1250 appears as 0x1251. The last
    // two are swapped as well.
    EXPECT_EQ(BiquadWrites()[0].mWords, (std::vector<ULONG>{0x1251, 0x1240, 0x1230, 0x1270, 0x1260}));
    EXPECT_EQ(Values(mOther, record1), std::vector<tBytes>{band});

    // A settings record: both bands as they come, then written band 0 first; passed on.
    tBytes record(62, 0);
    record[0] = 0;
    PutWord(record, 2, 26007);
    // Band 0 fills bytes 4 to 32 and band 1 bytes 33 to 61, which ends the 62-byte record exactly.
    std::copy(band.begin(), band.end(), record.begin() + 4);
    std::copy(band.begin(), band.end(), record.begin() + 33);
    mDsp.Clear();
    Send(Comp(), settings, record, mEditor);
    EXPECT_FALSE(Comp().GetSideChain().GetBypassed());
    EXPECT_EQ(Comp().GetSideChain().GetBand(0).mCoefficients[4], 0x1270u);
    ASSERT_EQ(BiquadWrites().size(), 2u);
    EXPECT_EQ(BiquadWrites()[0].mAddress, At(64));
    EXPECT_EQ(BiquadWrites()[1].mAddress, At(69));
    EXPECT_EQ(Values(mOther, settings), std::vector<tBytes>{record});

    // Short records are rejected.
    cTraceCapture trace;
    // One byte short for each record kind. The report names the method with both lengths, and a
    // rejected record is not passed on to subscribers either.
    record.pop_back();
    Send(Comp(), settings, record, mEditor);
    band.pop_back();
    Send(Comp(), record1, band, mEditor);
    const QString text = trace.Stop();
    EXPECT_TRUE(text.contains("Method: 0x1026, Length: 61, needs 62")) << text.toStdString();
    EXPECT_TRUE(text.contains("Method: 0x1028, Length: 28, needs 29")) << text.toStdString();
    EXPECT_EQ(Values(mOther, settings).size(), 1u);
}

TEST_F(cCompressorBench, BandPassFrequencyWaitsWhileBandPassIsOff)
{
    // With band pass off, a new frequency is kept but neither written nor announced. Switching
    // band pass on is what brings it into use.
    Make(2);
    const UWORD settings = CompressorMethod(L::kSideChainSettings);
    Subscribe(Comp(), mOther, settings);
    Send(Comp(), CompressorMethod(L::kSideChainBypassed), {0}, mEditor);
    EXPECT_EQ(Values(mOther, settings).size(), 1u);
    mDsp.Clear();
    Send(Comp(), CompressorMethod(L::kSideChainBandPassFreq), Word(30000), mEditor);
    EXPECT_EQ(Comp().GetSideChain().GetBandPassFrequency(), 30000);
    EXPECT_TRUE(mDsp.Commands().empty());
    EXPECT_EQ(Values(mOther, settings).size(), 1u);
    // Band pass on: parked at 12 kHz, moved to its own frequency by the ticks.
    Send(Comp(), CompressorMethod(L::kSideChainBandPass), {1}, mEditor);
    EXPECT_EQ(Values(mOther, settings).size(), 2u);
    EXPECT_TRUE(Comp().GetSideChain().IsTransitionRunning());
    // The limit of four ticks turns a transition that does not finish into a failed check below
    // instead of an endless loop.
    for (int i = 0; i < 4 && Comp().GetSideChain().IsTransitionRunning(); ++i)
        Tick();
    EXPECT_FALSE(Comp().GetSideChain().IsTransitionRunning());
    // Ticks drive only the transition: with none running the compressor is passed by.
    EXPECT_FALSE(Comp().TakeTickDue());
}

} // namespace

} // namespace CompressorTest

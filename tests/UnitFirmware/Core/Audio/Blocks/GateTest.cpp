/*
 * Tests the input channel noise gate: its time and threshold conversions, the processor words it
 * writes, its parameter and status messages, its stored block, and the intermediate that links a
 * stereo pair. Most tests build a gate driver over a recording DSP driver, send messages as the
 * editor, and then compare three things: the words written, the values held, and what a second
 * subscriber was told. Expected words come from the coefficient table or from formulas computed
 * here, then lose the bits the processor does not keep. The recorder is usually cleared after the
 * set-up, because building the gate and changing its type write words too.
 */
#include "UnitFirmware/Core/Audio/Blocks/Gate.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainSelect.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/UnitFirmware/Core/Audio/Blocks/SideChainTestSupport.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <cmath>
#include <cstring>

namespace GateTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingFDSPDriver;
using vntest::cRecordingNetObject;
using vntest::cSendRecorder;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;

// The wire methods are the gate's own parameter numbers shifted by PARAMETER_BASE, and the link
// and subscription tests compare against these shifted values.
constexpr UWORD kType = PARAMETER_BASE + cGate::kType;
constexpr UWORD kThreshold = PARAMETER_BASE + cGate::kThreshold;
constexpr UWORD kAttack = PARAMETER_BASE + cGate::kAttack;
constexpr UWORD kHold = PARAMETER_BASE + cGate::kHold;
constexpr UWORD kDepth = PARAMETER_BASE + cGate::kDepth;
constexpr UWORD kRelease = PARAMETER_BASE + cGate::kRelease;
constexpr UWORD kEnable = PARAMETER_BASE + cGate::kEnable;
// Used where order does not matter. Tests that check the order of links or notifications spell out
// their own list.
const UWORD kAll[] = {kType, kThreshold, kAttack, kHold, kDepth, kRelease, kEnable};

// The channel index counts from zero, so 2 goes with the object name "Gate Input Channel 03".
constexpr UBYTE kChannel = 2;
// Channels lie 128 words apart: channel index 2 starts at word 256, and its right-hand neighbour
// at 384.
constexpr UWORD kBase = kChannel * 128;
// 1.0 with 28 fractional bits, that is 2^28 = 268435456.
constexpr ULONG kUnity = 0x10000000;

// Clears the low bits the processor does not keep, so a full precision value can be compared with
// a recorded word. For example, 40178 becomes 40176 and 25082117 becomes 25082112.
ULONG Masked(ULONG word)
{
    return word & cFPGAAudioProc::kCoefficientMask;
}

// The word expected for a gain in 1/256 dB: -5120 stands for -20 dB. It is read from the
// firmware's own table, so these tests check which entry is used, not the table's contents.
ULONG LookupWord(int gain)
{
    return Masked(ULONG(COEFF_LOOKUP.GetCoeffS3d24(gain)));
}

/// Reference time conversions, written out from their definitions.
const double kT = 1.0416666555101983e-5; // 1/96000 s in single precision
// The one-pole smoothing coefficient for a time code, 1 - exp(-T/t), truncated to 28 fractional
// bits. Code 12072 is a time of about 0.106 ms, which gives about 0.09344, or 25082117. The result
// is not masked, because the gate also keeps the full value.
double Coefficient(UWORD code)
{
    const double t = UWORDToTime(code);
    // Keeps the division below away from zero. As t shrinks the coefficient tends to 1.0, so unity
    // is the limit and means an immediate response.
    if (t == 0.0)
        return double(kUnity);
    return std::trunc((1.0 - std::exp(-kT / t)) * 268435456.0);
}

/// A version 1 status record.
struct sStatus
{
    // The defaults equal what a gate on a fresh store holds, so an unmodified record changes
    // nothing, and a test only sets the fields it wants to differ. The member order matters,
    // because several tests fill the record by position.
    UBYTE type = 0;
    SWORD threshold = -9216;
    SWORD depth = 5120;
    UWORD hold = 31374;
    ULONG holdSamples = 17706;
    UWORD release = 28852;
    ULONG releaseCoefficient = 40178;
    UWORD attack = 12072;
    ULONG attackCoefficient = 25082117;
    UBYTE enable = 0;
    UBYTE version = 1;

    // Builds the 25-byte wire form. Version comes first here although it is the last member, and
    // each time code is followed directly by its derived 32-bit value.
    tBytes Bytes() const
    {
        tBytes bytes{version, type};
        // Multi-byte values go out high byte first; longWord builds on this by sending its upper
        // half first.
        auto word = [&bytes](UWORD value) {
            bytes.push_back(UBYTE(value >> 8));
            bytes.push_back(UBYTE(value));
        };
        auto longWord = [&word](ULONG value) {
            word(UWORD(value >> 16));
            word(UWORD(value));
        };
        word(UWORD(threshold));
        word(UWORD(depth));
        word(hold);
        longWord(holdSamples);
        word(release);
        longWord(releaseCoefficient);
        word(attack);
        longWord(attackCoefficient);
        bytes.push_back(enable);
        return bytes;
    }
};

// Fixture holding one gate on channel index 2, with a recording DSP driver behind a real input
// processor object. The store and the two clients, mEditor and mOther, come from the base bench.
class GateBench : public cBlockTestBench
{
protected:
    // Releases the gate driver while the processor and the store it was built on still exist.
    void TearDown() override { mDriver.reset(); }

    // Needs an open store. Construction already writes the whole block to the processor, so call
    // mDsp.Clear() before it to see those writes, or after it to ignore them.
    void Make(const char* name = "Gate Input Channel 03")
    {
        mDriver = MakeNetObject<cGateDriver>(name, *mStore, &mProc, kBase);
    }
    cGate& Gate() { return *mDriver->GetGate(); }
    // With sync set, the gate also answers each subscription with its current value; without it,
    // the subscriber hears only of later changes.
    void SubscribeAll(const cNetObject& subscriber, bool sync = false)
    {
        for (UWORD method : kAll)
            Subscribe(Gate(), subscriber, method, sync);
    }
    /// The gate words (offsets from the base) written since the last Clear, in order.
    std::vector<UWORD> Written() const
    {
        // Also checks that each command carries exactly one word, since an address list alone
        // would hide a longer burst. Offsets are relative to the left channel, so a write to the
        // gate one channel up would show 128 higher.
        std::vector<UWORD> words;
        for (const auto& call : mDsp.Commands()) {
            EXPECT_EQ(call.mWords.size(), 1u); // one word per command
            words.push_back(UWORD(call.mAddress - kBase));
        }
        return words;
    }
    ULONG WordAt(UWORD word) const { return mDsp.Word(FDSP_INPUT_PROCESSOR, UWORD(kBase + word)); }
    void Status(const sStatus& status) { Send(Gate(), M_ALL_SET_CURRENT_STORE, status.Bytes(), mEditor); }

    // Member order matters: the recorder is built before the processor that points to it, and the
    // gate driver, declared last, is destroyed first.
    cRecordingFDSPDriver mDsp;
    cFPGAInputProc mProc{&mDsp};
    tNetObjectPtr<cGateDriver> mDriver;
};

// ---------------------------------------------------------------------------------------------

struct sTimeCase
{
    // One time code with the two values derived from it: a sample count when used as hold, a
    // smoothing coefficient when used as attack or release.
    UWORD code;
    ULONG holdSamples;
    ULONG coefficient;
};

// Runs both conversions on each code, whichever parameter it is a default for. Some expected
// values are fixed numbers and others come from the reference formula, so an error in the formula
// would show against the fixed ones. Code 31374 gives 17706 samples, about 184 ms at 96 kHz.
TEST(GateTimes, HoldSamplesAndCoefficientsFromTheSinglePrecisionPeriod)
{
    const sTimeCase cases[] = {
        {31374, 17706, ULONG(Coefficient(31374))}, // the gate's hold default
        {28852, ULONG(std::trunc(UWORDToTime(28852) / kT)), 40178},
        {12072, ULONG(std::trunc(UWORDToTime(12072) / kT)), 25082117},
        {0, 0, kUnity}, // zero time: no hold, an instant response
        {25625, ULONG(std::trunc(UWORDToTime(25625) / kT)), ULONG(Coefficient(25625))},
    };
    for (const sTimeCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(cGate::ConvertHoldTimeToCoeff(c.code), c.holdSamples);
        EXPECT_EQ(cGate::ConvertTimeToCoeff(c.code), c.coefficient);
    }
    // The single-precision period moves a result against 1/96000 in double precision.
    EXPECT_EQ(cGate::ConvertTimeToCoeff(8000), ULONG(Coefficient(8000)));
    EXPECT_NE(cGate::ConvertTimeToCoeff(8000),
              ULONG(std::trunc((1.0 - std::exp(-(1.0 / 96000.0) / UWORDToTime(8000))) * 268435456.0)));
    // The longest time code does not wrap the sample count.
    EXPECT_EQ(cGate::ConvertHoldTimeToCoeff(0xFFFF), 0xFFFFFFFFu);
}

// The lookup gains are in 1/256 dB, after the fixed offsets have been added and the lower limit
// applied.
struct sThresholdCase
{
    const char* name;
    UWORD code;
    int thresholdLookup;
    int hysteresisLookup;
};

class GateThreshold : public GateBench, public ::testing::WithParamInterface<sThresholdCase>
{
};

// The threshold writes two words: 14 for opening and 16 for the lower hysteresis level. The
// offsets are -7690 and -8458 in 1/256 dB, about 30.04 and 33.04 dB down. At -36 dB (-9216) the
// table is therefore read at -16906 and -17674.
TEST_P(GateThreshold, WordsAreThirtyAndThirtyThreeDecibelsDown)
{
    const sThresholdCase& c = GetParam();
    Make();
    mDsp.Clear();
    Send(Gate(), kThreshold, Word(c.code), mEditor);
    EXPECT_EQ(Written(), (std::vector<UWORD>{14, 16}));
    EXPECT_EQ(WordAt(14), LookupWord(c.thresholdLookup));
    EXPECT_EQ(WordAt(16), LookupWord(c.hysteresisLookup));
}

// The sums are limited at -32767. At -95 dB the first is -24320 - 7690 = -32010 and still fits,
// while the second, -32778, is held at the limit. Code 0 puts both words there. Tests are named by
// index because the descriptive names contain characters GoogleTest does not accept.
INSTANTIATE_TEST_SUITE_P(
    Gate, GateThreshold,
    ::testing::Values(sThresholdCase{"-36 dB", GainToUWORD(-9216), -9216 - 7690, -9216 - 8458},
                      sThresholdCase{"+12 dB", GainToUWORD(3072), 3072 - 7690, 3072 - 8458},
                      sThresholdCase{"-72 dB", GainToUWORD(-18432), -18432 - 7690, -18432 - 8458},
                      // Taken in 16 bits these wrap to about +98 dB, a key that never opens the gate.
                      sThresholdCase{"-95 dB", GainToUWORD(-24320), -32010, -32767},
                      sThresholdCase{"minus infinity (code 0)", 0, -32767, -32767}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(GateBench, FreshStoreWritesTheGateDefaultsInBlockOrder)
{
    // Cleared before the gate is made, because the writes under test happen during construction.
    mDsp.Clear();
    Make();
    // Enable goes first, then threshold, depth, release, attack and hold. Restoring a stored block
    // and loading defaults use the same order.
    EXPECT_EQ(Written(), (std::vector<UWORD>{21, 14, 16, 19, 20, 18, 17, 15}));
    EXPECT_EQ(WordAt(21), 0u);
    EXPECT_EQ(WordAt(14), LookupWord(-9216 - 7690));
    EXPECT_EQ(WordAt(16), LookupWord(-9216 - 8458));
    EXPECT_EQ(WordAt(19), kUnity);
    EXPECT_EQ(WordAt(20), LookupWord(-5120));
    // The derived values lose their low four bits on the way to the processor: 40178 is written as
    // 40176 and, below, 25082117 as 25082112.
    EXPECT_EQ(WordAt(18), 40176u);
    EXPECT_EQ(WordAt(17), 25082112u);
    // The hold count is shifted left by four so that it lies above the masked bits: 17706 * 16 =
    // 283296.
    EXPECT_EQ(WordAt(15), 283296u);

    // Sync-ups answer in the wire encodings.
    SubscribeAll(mOther, true);
    EXPECT_EQ(Values(mOther, kType), (std::vector<tBytes>{{0}}));
    EXPECT_EQ(Values(mOther, kThreshold), (std::vector<tBytes>{Word(GainToUWORD(-9216))}));
    EXPECT_EQ(Values(mOther, kAttack), (std::vector<tBytes>{Word(12072)}));
    EXPECT_EQ(Values(mOther, kHold), (std::vector<tBytes>{Word(31374)}));
    EXPECT_EQ(Values(mOther, kDepth), (std::vector<tBytes>{Word(GainToUWORD(5120))}));
    EXPECT_EQ(Values(mOther, kRelease), (std::vector<tBytes>{Word(28852)}));
    EXPECT_EQ(Values(mOther, kEnable), (std::vector<tBytes>{{0}}));
}

// Words 19 and 20 form a pair: one holds unity and the other the depth as attenuation, and the
// type decides which is which.
struct sDepthCase
{
    const char* name;
    UBYTE type;
    UWORD depthCode;
    ULONG word19;
    ULONG word20;
};

class GateDepth : public GateBench, public ::testing::WithParamInterface<sDepthCase>
{
};

// The type is sent before the recorder is cleared, because a type change rewrites the same two
// words.
TEST_P(GateDepth, DepthWordsFollowTheType)
{
    const sDepthCase& c = GetParam();
    Make();
    Send(Gate(), kType, {c.type}, mEditor);
    mDsp.Clear();
    Send(Gate(), kDepth, Word(c.depthCode), mEditor);
    EXPECT_EQ(Written(), (std::vector<UWORD>{19, 20}));
    EXPECT_EQ(WordAt(19), c.word19);
    EXPECT_EQ(WordAt(20), c.word20);
}

// Depth is a positive number of dB, looked up as its negative. Code 0xFFFF is full mute and gives
// a word of zero instead of a table entry. The 0 dB case compares against the table's own entry,
// so it does not assume that entry equals unity.
INSTANTIATE_TEST_SUITE_P(Gate, GateDepth,
                         ::testing::Values(sDepthCase{"gate 20 dB", 0, GainToUWORD(5120), kUnity, LookupWord(-5120)},
                                           sDepthCase{"ducker 20 dB", 1, GainToUWORD(5120), LookupWord(-5120), kUnity},
                                           sDepthCase{"gate 60 dB", 0, GainToUWORD(15360), kUnity, LookupWord(-15360)},
                                           sDepthCase{"gate full mute", 0, 0xFFFF, kUnity, 0},
                                           sDepthCase{"ducker full mute", 1, 0xFFFF, 0, kUnity},
                                           sDepthCase{"ducker 0 dB", 1, GainToUWORD(0), LookupWord(0), kUnity}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(GateBench, TypeChangeSwapsTheDepthWordsOnlyAndIsPassedOn)
{
    Make();
    SubscribeAll(mEditor);
    SubscribeAll(mOther);
    // Kept from before the change, so the test can show that the same two values trade places at
    // an unchanged depth.
    const ULONG word19 = WordAt(19);
    const ULONG word20 = WordAt(20);
    mDsp.Clear();
    Send(Gate(), kType, {1}, mEditor);
    EXPECT_EQ(Written(), (std::vector<UWORD>{19, 20}));
    EXPECT_EQ(WordAt(19), word20);
    EXPECT_EQ(WordAt(20), word19);
    EXPECT_EQ(Gate().GetType(), GATE_TYPE_DUCKER);
    // Passed on to the others, never back.
    EXPECT_EQ(Values(mOther, kType), (std::vector<tBytes>{{1}}));
    EXPECT_TRUE(mEditor.Received().empty());
}

// Each of these parameters writes only its own word. The stored derived value keeps full
// precision; the mask applies only to what goes to the processor.
TEST_F(GateBench, TimeAndEnableMessagesStoreTheDerivedValueAndWriteTheirWord)
{
    Make();
    mDsp.Clear();
    Send(Gate(), kHold, Word(30000), mEditor);
    Send(Gate(), kAttack, Word(0), mEditor);
    Send(Gate(), kRelease, Word(29000), mEditor);
    Send(Gate(), kEnable, {1}, mEditor);
    EXPECT_EQ(Written(), (std::vector<UWORD>{15, 17, 18, 21}));
    EXPECT_EQ(Gate().GetHoldSamples(), cGate::ConvertHoldTimeToCoeff(30000));
    EXPECT_EQ(WordAt(15), Masked(cGate::ConvertHoldTimeToCoeff(30000) << 4));
    // An attack code of 0 means zero time, so the coefficient is exactly unity.
    EXPECT_EQ(WordAt(17), kUnity);
    EXPECT_EQ(Gate().GetReleaseCoefficient(), ULONG(Coefficient(29000)));
    EXPECT_EQ(WordAt(18), Masked(ULONG(Coefficient(29000))));
    EXPECT_EQ(WordAt(21), kUnity);
}

// Loading defaults keeps the current type and picks the default set belonging to it. A ducker gets
// -7 dB and its own times, where a gate gets -36 dB, and enable is switched off for either.
TEST_F(GateBench, DefaultsMessageKeepsTheDucker)
{
    Make();
    Send(Gate(), kType, {1}, mEditor);
    Send(Gate(), kEnable, {1}, mEditor);
    // Subscribed after the type and enable messages, so the list checked below holds only what the
    // defaults message caused.
    SubscribeAll(mOther);
    mDsp.Clear();
    Send(Gate(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(Gate().GetType(), GATE_TYPE_DUCKER);
    EXPECT_EQ(Gate().GetThreshold(), -7 * 256);
    EXPECT_EQ(Gate().GetDepth(), 20 * 256);
    EXPECT_EQ(Gate().GetAttack(), 25625);
    EXPECT_EQ(Gate().GetHold(), 30428);
    EXPECT_EQ(Gate().GetRelease(), 28714);
    EXPECT_FALSE(Gate().GetEnable());
    // Subscribers are told in a different order from the one in which the words are written: type
    // and enable come first, and hold last in both.
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{kType, kEnable, kThreshold, kDepth, kAttack, kRelease, kHold}));
    EXPECT_EQ(Written(), (std::vector<UWORD>{21, 14, 16, 19, 20, 18, 17, 15}));
    EXPECT_EQ(WordAt(19), LookupWord(-5120));
    EXPECT_EQ(WordAt(20), kUnity);
    EXPECT_EQ(WordAt(17), Masked(ULONG(Coefficient(25625))));

    // The driver's reset takes the gate back to type 0.
    mDriver->Reset();
    EXPECT_EQ(Gate().GetType(), GATE_TYPE_GATE);
    EXPECT_EQ(Gate().GetThreshold(), -36 * 256);
}

// A status with type 5 is accepted into the settings, but without a known type there is no way to
// decide which of words 19 and 20 gets the depth, so neither is written. Loading defaults then
// replaces the type with the gate and writes both.
TEST_F(GateBench, UnknownTypeIsReportedAndFallsBackToTheGate)
{
    Make();
    sStatus status;
    status.type = 5;
    status.depth = 2560;
    mDsp.Clear();
    cTraceCapture depthTrace;
    Status(status);
    // Type and depth are kept, no depth word is written.
    EXPECT_TRUE(depthTrace.Stop().contains("Unhandled Tpye: 5"));
    EXPECT_EQ(UBYTE(Gate().GetType()), 5);
    EXPECT_EQ(Gate().GetDepth(), 2560);
    EXPECT_TRUE(Written().empty());

    cTraceCapture defaultsTrace;
    Send(Gate(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    EXPECT_TRUE(defaultsTrace.Stop().contains("Unhandled Gate Type: 5"));
    EXPECT_EQ(Gate().GetType(), GATE_TYPE_GATE);
    EXPECT_EQ(Gate().GetDepth(), 5120);
    EXPECT_EQ(WordAt(20), LookupWord(-5120));
}

// ---------------------------------------------------------------------------------------------

struct sGateStatusCase
{
    // One status message, with the methods a subscriber must hear and the word offsets that must
    // be written, both in order. Two empty lists mean the message has no outside effect.
    const char* name;
    sStatus status;
    std::vector<UWORD> informed;
    std::vector<UWORD> written;
};

// Found by GoogleTest through argument-dependent lookup, so a failure shows the case name rather
// than a dump of the raw bytes.
void PrintTo(const sGateStatusCase& c, std::ostream* os)
{
    *os << c.name;
}

// Starts from a record equal to the fresh settings and applies one change, so whatever is written
// or told can only come from the fields the lambda touches.
sGateStatusCase StatusCase(const char* name, void (*change)(sStatus&), std::vector<UWORD> informed,
                           std::vector<UWORD> written)
{
    sStatus status;
    change(status);
    return {name, status, std::move(informed), std::move(written)};
}

class GateStatus : public GateBench, public ::testing::WithParamInterface<sGateStatusCase>
{
};

// Each code or flag is compared with the stored one, and only differences are acted on. Type and
// depth count as one unit: a change in either tells both and writes words 19 and 20. A version
// other than 1 is traced and the whole message ignored.
TEST_P(GateStatus, OnlyTheChangedFieldsAreWrittenAndInformed)
{
    const sGateStatusCase& c = GetParam();
    Make();
    SubscribeAll(mOther);
    mDsp.Clear();
    cTraceCapture trace;
    Status(c.status);
    EXPECT_EQ(trace.Stop().contains("Mismatched version numbers"), c.status.version != 1);
    EXPECT_EQ(Methods(mOther), c.informed);
    EXPECT_EQ(Written(), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Gate, GateStatus,
    ::testing::Values(
        StatusCase("equal to the stored settings", [](sStatus&) {}, {}, {}),
        StatusCase("threshold", [](sStatus& s) { s.threshold = -2560; }, {kThreshold}, {14, 16}),
        StatusCase("type: type and depth informed", [](sStatus& s) { s.type = 1; }, {kType, kDepth}, {19, 20}),
        StatusCase("depth", [](sStatus& s) { s.depth = 2560; }, {kType, kDepth}, {19, 20}),
        // The kept sample count is taken, but with the code unchanged nothing is written or told.
        StatusCase("hold count alone", [](sStatus& s) { s.holdSamples = 1000; }, {}, {}),
        StatusCase("hold", [](sStatus& s) { s.hold = 30000; }, {kHold}, {15}),
        StatusCase("release", [](sStatus& s) { s.release = 29000; }, {kRelease}, {18}),
        StatusCase("attack", [](sStatus& s) { s.attack = 20000; }, {kAttack}, {17}),
        StatusCase("enable", [](sStatus& s) { s.enable = 1; }, {kEnable}, {21}),
        StatusCase("every field", [](sStatus& s) { s = sStatus{1, -2560, 2560, 30000, 1, 29000, 2, 20000, 3, 1, 1}; },
                   {kThreshold, kType, kDepth, kHold, kRelease, kAttack, kEnable}, {14, 16, 19, 20, 15, 18, 17, 21}),
        StatusCase("version 2 changes nothing",
                   [](sStatus& s) { s = sStatus{1, -2560, 2560, 30000, 1, 29000, 2, 20000, 3, 1, 2}; }, {}, {}),
        StatusCase("version 0 changes nothing",
                   [](sStatus& s) {
                       // Enable is changed as well, so the record would visibly alter the gate if
                       // its version were accepted.
                       s.enable = 1;
                       s.version = 0;
                   },
                   {}, {})),
    [](const auto& info) { return std::to_string(info.index); });

// The message carries derived values that do not match their codes, which shows they are taken as
// sent. The processor gets them masked: 5678 becomes 5664 and 9999 becomes 9984, while 1234 is
// shifted to 19744. The stored copies stay unmasked, so the reply returns the same 25 bytes.
TEST_F(GateBench, StatusTakesTheDerivedValuesFromTheMessage)
{
    Make();
    sStatus status{1, -2560, 2560, 30000, 1234, 29000, 5678, 20000, 9999, 1, 1};
    Status(status);
    // The kept words go out as they came, not recomputed from the codes.
    EXPECT_EQ(Gate().GetHoldSamples(), 1234u);
    EXPECT_EQ(WordAt(15), Masked(1234u << 4));
    EXPECT_EQ(WordAt(18), Masked(5678));
    EXPECT_EQ(WordAt(17), Masked(9999));
    Send(Gate(), M_ALL_GET_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(Values(mEditor, M_REPLY_OK), (std::vector<tBytes>{status.Bytes()}));

    // A hold count differing with an unchanged code is still kept.
    status.holdSamples = 4321;
    // Only the code decides whether word 15 is written. Here the code stays at 30000, so the new
    // count is stored while the processor is not written.
    mDsp.Clear();
    Status(status);
    EXPECT_EQ(Gate().GetHoldSamples(), 4321u);
    EXPECT_TRUE(Written().empty());
}

TEST_F(GateBench, ShortStatusIsRejected)
{
    Make();
    tBytes bytes = sStatus{1, -2560, 2560, 30000, 1, 29000, 2, 20000, 3, 1, 1}.Bytes();
    // One byte short of the 25-byte record, so only enable is missing. The gate must refuse the
    // whole message, not apply the fields that did arrive; threshold, an early field, is checked
    // for that reason.
    bytes.resize(24);
    cTraceCapture trace;
    Send(Gate(), M_ALL_SET_CURRENT_STORE, bytes, mEditor);
    EXPECT_TRUE(trace.Stop().contains("Short message rejected"));
    EXPECT_EQ(Gate().GetThreshold(), -9216);
    EXPECT_FALSE(Gate().GetEnable());
}

// Saves a full set of non-default settings, closes the store, inspects the raw file, then builds a
// new gate from it. The odd hold count 1234 shows that derived values are restored from the store,
// not recalculated from code 30000.
TEST_F(GateBench, CellsSurviveARestart)
{
    Make();
    Status(sStatus{1, -2560, 2560, 30000, 1234, 29000, 5678, 20000, 9999, 1, 1});
    // The driver works on the store's memory, so it has to go before the store is closed, and it
    // is made again only after reopening.
    mDriver.reset();
    CloseStore();
    // 32 bytes between and including the sentinels.
    const tBytes start = FileBytes(0, 2);
    const tBytes end = FileBytes(30, 2);
    UWORD startValue = 0;
    UWORD endValue = 0;
    // The sentinels are compared in the machine's own byte order, unlike message payloads, which
    // put the high byte first.
    std::memcpy(&startValue, start.data(), 2);
    std::memcpy(&endValue, end.data(), 2);
    EXPECT_EQ(startValue, cGate::kStartSentinel);
    EXPECT_EQ(endValue, cGate::kEndSentinel);

    OpenStore();
    mDsp.Clear();
    Make();
    EXPECT_EQ(Gate().GetType(), GATE_TYPE_DUCKER);
    EXPECT_EQ(Gate().GetHoldSamples(), 1234u);
    // The stored block is written as it was kept.
    EXPECT_EQ(Written(), (std::vector<UWORD>{21, 14, 16, 19, 20, 18, 17, 15}));
    EXPECT_EQ(WordAt(15), Masked(1234u << 4));
    EXPECT_EQ(WordAt(21), kUnity);
}

// Names take the channel number counted from one, padded to two digits. The intermediate is given
// its gates by these names, so a changed character would break the link.
TEST(GateNames, CharacterForCharacter)
{
    EXPECT_EQ(nGateNames::Gate(3), "Gate Input Channel 03");
    EXPECT_EQ(nGateNames::Intermediate(64), "Gate Input Channel 64 - Intermediate");
}

// ---------------------------------------------------------------------------------------------
// A stereo pair through its intermediate, linked by the system builder.

TEST_F(GateBench, StereoPairLinksInOrderAndFollowsTheIntermediate)
{
    // The two gates sit on neighbouring channels, 128 words apart. Enabling only the left one
    // before the intermediate exists makes them differ, so it is visible which gate the
    // intermediate's copies come from.
    Make("Gate Input Channel 03");
    auto right = MakeNetObject<cGateDriver>("Gate Input Channel 04", *mStore, &mProc, UWORD(kBase + 128));
    Send(Gate(), kEnable, {1}, mEditor);
    // Must exist before the intermediate, whose creation sends the link requests being checked.
    cSendRecorder recorder;
    auto intermediate = MakeNetObject<cGateIntermediate>("Gate Input Channel 03 - Intermediate",
                                                         "Gate Input Channel 03", "Gate Input Channel 04");
    // Link requests are queued, so they have to be delivered before the links and the synced
    // copies can be checked.
    Deliver();
    std::vector<vntest::sLinkCommand> commands;
    const UWORD order[] = {kType, kThreshold, kDepth, kAttack, kRelease, kHold, kEnable};
    // All seven links to the left gate come first, with both flags set, followed by the seven to
    // the right gate with both clear.
    for (UWORD method : order)
        commands.push_back({&Gate(), method, intermediate.get(), true, true});
    for (UWORD method : order)
        commands.push_back({intermediate.get(), method, right->GetGate(), false, false});
    EXPECT_EQ(vntest::MadeLinks(recorder.Messages()), vntest::Expected(commands));
    // The sync filled the copies from the left gate; the right gate was not synced.
    EXPECT_EQ(intermediate->GetCopy(kEnable), 1);
    EXPECT_EQ(intermediate->GetCopy(kThreshold), GainToUWORD(-9216));
    EXPECT_FALSE(right->GetGate()->GetEnable());

    mDsp.Clear();
    // One message to the intermediate must reach both gates. Depth 7680 is 30 dB, and the right
    // gate's attenuation word lies at 256 + 128 + 20 = 404.
    Send(*intermediate, kDepth, Word(GainToUWORD(7680)), mEditor);
    EXPECT_EQ(Gate().GetDepth(), 7680);
    EXPECT_EQ(right->GetGate()->GetDepth(), 7680);
    EXPECT_EQ(mDsp.Word(FDSP_INPUT_PROCESSOR, UWORD(kBase + 128 + 20)), LookupWord(-7680));
    EXPECT_EQ(intermediate->GetCopy(kDepth), GainToUWORD(7680));
    intermediate.reset();
    right.reset();
}

// An empty right-hand name means there is no second gate, so only the first seven links are made,
// in the same order as for a pair.
TEST_F(GateBench, MonoIntermediateMakesSevenLinks)
{
    Make("Gate Input Channel 03");
    cSendRecorder recorder;
    auto intermediate =
        MakeNetObject<cGateIntermediate>("Gate Input Channel 03 - Intermediate", "Gate Input Channel 03", "");
    Deliver();
    std::vector<vntest::sLinkCommand> commands;
    for (UWORD method : {kType, kThreshold, kDepth, kAttack, kRelease, kHold, kEnable})
        commands.push_back({&Gate(), method, intermediate.get(), true, true});
    EXPECT_EQ(vntest::MadeLinks(recorder.Messages()), vntest::Expected(commands));
    intermediate.reset();
}

TEST(GateIntermediate, CopiesStartAtZero)
{
    // With no gate to sync from, each copy keeps its initial zero; the missing right gate is given
    // here as a null name instead of an empty one.
    vntest::cFrameworkScope framework(false);
    cTraceCapture trace; // no system builder: the links are reported
    auto intermediate =
        MakeNetObject<cGateIntermediate>("Gate Input Channel 01 - Intermediate", "Gate Input Channel 01", nullptr);
    trace.Stop();
    for (UWORD method : kAll)
        EXPECT_EQ(intermediate->GetCopy(method), 0) << method;
}

// ---------------------------------------------------------------------------------------------

TEST_F(GateBench, GateFilterAndSelectShareOneSafe)
{
    // The gate, its side chain filter and its key source selection are recalled together, so one
    // call must safe or release all three. The select belongs to the right channel, index 3, whose
    // default source is the left channel, index 2.
    Make();
    auto filter = MakeNetObject<cSideChainPEQDriver>(
        "SCF Gate, Input Channel 03", UBYTE(2), *mStore, 1.0, 1.0 / 96000.0, 96000.0, ULONG(0x10000000),
        cFPGAInputProc::GetGateSideChainPEQAddress(kChannel), &mProc, false);
    auto select = MakeNetObject<cSideChainSelectDriver>(
        "Gate side chain, Input Channel 04", nullptr, AUDIO_CHANNEL_INPUT, UBYTE(kChannel + 1), true, false, *mStore,
        std::unique_ptr<cSideChainFlagMemory>(), cSideChainSelectDriver::kGateStereoBit,
        cSideChainSelectDriver::kGateSelfKeyedBit, false);
    SetGateRecallFilter(true, mDriver.get(), filter.get(), select.get());

    sStatus gateStatus;
    gateStatus.enable = 1;
    // A 63-byte record whose first byte is 1 and the rest zero. Applying it turns the filter's
    // bypass off, which makes acceptance visible.
    tBytes filterStatus(5 + 2 * 29, 0);
    filterStatus[0] = 1;
    // The right channel of a pair keyed from itself instead of from the left one.
    const tBytes selectStatus{1, 0, kChannel + 1};
    // The same three messages are sent with the safe on and then off. That they take effect the
    // second time proves the first round was held back by the safe and not by a malformed payload.
    auto sendAll = [&] {
        Send(Gate(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, gateStatus.Bytes(), mEditor);
        Send(*filter->GetNetObject(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, filterStatus, mEditor);
        Send(*select->GetSelect(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, selectStatus, mEditor);
    };
    sendAll();
    EXPECT_FALSE(Gate().GetEnable());
    EXPECT_TRUE(filter->GetNetObject()->GetUnit().GetBypassed());
    EXPECT_EQ(select->GetSelect()->GetSourceChannel(), kChannel);

    SetGateRecallFilter(false, mDriver.get(), filter.get(), select.get());
    sendAll();
    EXPECT_TRUE(Gate().GetEnable());
    EXPECT_FALSE(filter->GetNetObject()->GetUnit().GetBypassed());
    EXPECT_EQ(select->GetSelect()->GetSourceChannel(), kChannel + 1);
    select.reset();
    filter.reset();
}

} // namespace

} // namespace GateTest

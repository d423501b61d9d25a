/*
 * Tests the two-band side-chain filter of the gate at three levels: the coefficient formulas of
 * cSideChainPEQUnit against independent bilinear references, the complete driver with its messages
 * and DSP writes, and the intermediate that ties a stereo pair together. The reference functions
 * transform analogue prototypes, and ProcessorWords turns their coefficients into the words the
 * processor should get. SideChainBench records the actual writes, and ticks move the timed switch
 * to the band pass forward. In a stereo pair the left filter computes, and the right one takes its
 * finished words by way of the intermediate.
 */
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQ.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/BiquadFunctions.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/UnitFirmware/Core/Audio/Blocks/IntermediateBench.h"
#include "tests/UnitFirmware/Core/Audio/Blocks/SideChainTestSupport.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <array>
#include <cmath>
#include <complex>
#include <functional>

namespace SideChainPEQTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingFDSPDriver;
using vntest::cRecordingNetObject;
using vntest::cSendRecorder;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;
using L = sSideChainPEQLayout;

using tSection = std::array<double, 5>; // b0, b1, b2, -a1, -a2

constexpr double kFs = 96000.0;
constexpr double kT = 1.0 / 96000.0;
constexpr double kPi = 3.141592653589793;
constexpr UBYTE kBands = 2;

UWORD Method(UWORD field, UBYTE band)
{
    // Fields come in groups of one number per band, after the settings of the whole filter. Field
    // 0 is the band's complete record, so Method(0, 1) is 0x1005 and, with frequency as field 2,
    // Method(L::eFrequency, 1) is 0x1009.
    return UWORD(PARAMETER_BASE + L::kFirstBand + field * kBands + band);
}
constexpr UWORD kBypassed = PARAMETER_BASE + L::kBypassed;
constexpr UWORD kBandPass = PARAMETER_BASE + L::kBandPass;
constexpr UWORD kBandPassFrequency = PARAMETER_BASE + L::kBandPassFrequency;
constexpr UWORD kSettings = PARAMETER_BASE + L::kSettings;

// ---- An independent reference: analogue prototypes through the bilinear transform ----------

/// (B2 s^2 + B1 s + B0) / (A2 s^2 + A1 s + A0) with s = K (1 - 1/z) / (1 + 1/z).
tSection Bilinear2(double B2, double B1, double B0, double A2, double A1, double A0, double K)
{
    // Substituting s and multiplying through by (1 + 1/z)^2 gives these sums. The s term brings K
    // (1 - 1/z^2), with nothing at 1/z, which is why n1 and d1 lack B1 and A1.
    const double K2 = K * K;
    const double n0 = B2 * K2 + B1 * K + B0, n1 = 2.0 * (B0 - B2 * K2), n2 = B2 * K2 - B1 * K + B0;
    const double d0 = A2 * K2 + A1 * K + A0, d1 = 2.0 * (A0 - A2 * K2), d2 = A2 * K2 - A1 * K + A0;
    // Dividing by d0 makes the leading feedback coefficient 1. The other two are negated because
    // the sections keep -a1 and -a2.
    return {n0 / d0, n1 / d0, n2 / d0, -d1 / d0, -d2 / d0};
}

/// (B1 s + B0) / (A1 s + A0), first order.
tSection Bilinear1(double B1, double B0, double A1, double A0, double K)
{
    const double d0 = A1 * K + A0;
    return {(B1 * K + B0) / d0, (B0 - B1 * K) / d0, 0.0, -(A0 - A1 * K) / d0, 0.0};
}

tSection ReferenceLowPass(double f)
{
    // The bilinear transform with K = 2 fs bends the frequency axis, so the prototype's corner is
    // moved to land exactly on f. At 1 kHz W is about 6285.4 instead of 2 pi f = 6283.2.
    const double W = 2.0 * kFs * std::tan(kPi * f / kFs);
    return Bilinear2(0, 0, W * W, 1, std::sqrt(2.0) * W, W * W, 2.0 * kFs);
}

tSection ReferenceHighPass(double f)
{
    const double W = 2.0 * kFs * std::tan(kPi * f / kFs);
    // With just the s^2 term in the numerator, DC is blocked and the top passes. The denominator
    // is that of the low-pass, so the -3 dB point is again at f.
    return Bilinear2(1, 0, 0, 1, std::sqrt(2.0) * W, W * W, 2.0 * kFs);
}

/// The contours: a 9 dB first-order shelf (low: cut below, high: cut above).
const double kShelf = std::pow(10.0, -9.0 / 20.0);
tSection ReferenceLowContour(double f)
{
    const double w = 2.0 * kPi * f;
    const double K = w / std::tan(kPi * f * kT);
    // p + q is 1 and p / q is kShelf, about 0.262 and 0.738. At DC the section gives p / q, or -9
    // dB, while the equal s terms leave high frequencies untouched.
    const double p = kShelf / (kShelf + 1.0), q = 1.0 / (kShelf + 1.0);
    return Bilinear1(1, 2.0 * kPi * p * w, 1, 2.0 * kPi * q * w, K);
}

tSection ReferenceHighContour(double f)
{
    const double w = 2.0 * kPi * f;
    const double K = w / std::tan(kPi * f * kT);
    const double p = kShelf / (kShelf + 1.0), q = 1.0 / (kShelf + 1.0);
    // Here p and q weigh the s terms instead, so DC passes at 1 and the top of the range settles
    // at p / q, or -9 dB.
    return Bilinear1(p, 0.159 * w, q, 0.159 * w, K);
}

/// The proportional bell, centre pre-warped to f.
tSection ReferenceBell(double gain, double f, double Q)
{
    const double G = std::pow(10.0, gain / 20.0);
    // g splits the gain between numerator and denominator: (1 + g) / (1 - g) is G. For +6 dB, G is
    // 1.995 and g is 0.332. At the centre the s^2 and w^2 terms cancel and this ratio is left,
    // whatever B is.
    const double g = (G - 1.0) / (G + 1.0);
    const double w = 2.0 * kPi * f;
    const double t = std::tan(kPi * f * kT);
    const double B = w * t / (Q * 0.3023944391 * kPi * f * kT);
    return Bilinear2(1, (1 + g) * B, w * w, 1, (1 - g) * B, w * w, w / t);
}

/// The band-pass between the pre-warped edges 0.842 and 1.187 times the centre.
tSection ReferenceBandPass(double centre)
{
    // Halved, the two factors are the edges relative to the centre. Their product is 1, so the
    // centre is their geometric mean: 200 Hz lies between about 168.5 and 237.4 Hz. The tangents
    // are already warped, hence K = 1 below.
    const double upper = std::tan(kPi * kT * centre / 2.0 * 2.3743364095947808);
    const double lower = std::tan(kPi * kT * centre / 2.0 * 1.6846812371809878);
    return Bilinear2(0, upper - lower, 0, 1, upper - lower, upper * lower, 1.0);
}

double MagnitudedB(const tSection& c, double f)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / kFs);
    // The denominator subtracts c[3] and c[4] because they hold the negated feedback coefficients;
    // adding them would give another filter.
    const std::complex<double> h = (c[0] + c[1] * z1 + c[2] * z1 * z1) / (1.0 - c[3] * z1 - c[4] * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

ULONG CoefficientWord(double c)
{
    // 1.0 becomes 2^28 + 8 = 0x10000008 and -0.5 becomes 0xF8000008. The added 8 is half a step of
    // 16, so clearing the low nibble later rounds to the nearest step. The cast goes through SLONG
    // because converting a negative double straight to an unsigned type is undefined.
    return ULONG(SLONG(std::trunc(c * 268435456.0) + 8.0));
}

/// The five words the processor gets for a section: b2 (marked), b1, b0, -a2, -a1, nibbles cleared.
std::vector<ULONG> ProcessorWords(const tSection& c)
{
    auto masked = [](double v) { return CoefficientWord(v) & 0xFFFFFFF0u; };
    // Sections are held as b0, b1, b2, -a1, -a2, so both parts are written back to front. Bit 0
    // marks the first word, which works because the nibble was cleared before.
    return {masked(c[2]) | 1u, masked(c[1]), masked(c[0]), masked(c[4]), masked(c[3])};
}

/// Words equal within one step of the 28-bit scale (the formulas round in another order).
void ExpectWordsNear(const std::vector<ULONG>& actual, const std::vector<ULONG>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    // 16 is one step once the low nibble is gone. Comparing as signed numbers matters around zero,
    // where 0x00000000 and 0xFFFFFFF0 are one step apart but far apart as unsigned ones.
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(double(SLONG(actual[i])), double(SLONG(expected[i])), 16.0) << "word " << i;
}

void ExpectSectionNear(const tSection& actual, const tSection& expected)
{
    // The tolerance is relative for ordinary coefficients; the small absolute part covers expected
    // zeros, such as b2 of a contour.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-12 + 1e-10 * std::abs(expected[i])) << "coefficient " << i;
}

// ---------------------------------------------------------------------------------------------

/// The sends of a filter unit, as the compressor's driver would see them.
class cRecordingSideChainDriver : public cSideChainDriverInterface
{
public:
    void UpdateCoefficients(UBYTE band, ULONG c0, ULONG c1, ULONG c2, ULONG c3, ULONG c4) override
    {
        mSends.push_back({band, {c0, c1, c2, c3, c4}});
    }
    std::vector<std::pair<UBYTE, std::vector<ULONG>>> mSends;
};

// Runs the filter unit on its own, with a recording driver in place of a processor, so the
// formulas can be called directly without messages.
class SideChainUnitBench : public cBlockTestBench
{
protected:
    void MakeUnit()
    {
        mUnit = std::make_unique<cSideChainPEQUnit>(kBands, &mDriver, *mStore, 1.0, kT, kFs, 0x10000000u, false);
    }
    // Calls the formula without storing a band. qType 1 selects the constant-Q bell, 0 the
    // proportional one; the other types are tested with 0.
    tSection Calculate(nPEQ::eParametricEqType type, UBYTE qType, double gain, double f, double Q)
    {
        double c[5] = {};
        EXPECT_TRUE(mUnit->CalculateCoeffs(type, qType, gain, f, Q, c));
        return {c[0], c[1], c[2], c[3], c[4]};
    }
    void TearDown() override { mUnit.reset(); }

    cRecordingSideChainDriver mDriver;
    std::unique_ptr<cSideChainPEQUnit> mUnit;
};

struct sSectionCase
{
    const char* name;
    nPEQ::eParametricEqType type;
    double gain;
    double frequency;
    double Q;
    // A function rather than a value, so the reference can use other arguments than the case: the
    // 25 Hz low-pass is compared with a 40 Hz reference.
    std::function<tSection()> reference;
};

void PrintTo(const sSectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class SideChainSections : public SideChainUnitBench, public ::testing::WithParamInterface<sSectionCase>
{
};

TEST_P(SideChainSections, MatchTheBilinearReference)
{
    const sSectionCase& c = GetParam();
    MakeUnit();
    ExpectSectionNear(Calculate(c.type, 0, c.gain, c.frequency, c.Q), c.reference());
}

INSTANTIATE_TEST_SUITE_P(
    SideChain, SideChainSections,
    ::testing::Values(
        sSectionCase{"low-pass 20 kHz", nPEQ::PEQ_LPASS_BUTT_12, 0, 20000, 1, [] { return ReferenceLowPass(20000); }},
        sSectionCase{"low-pass 1 kHz", nPEQ::PEQ_LPASS_BUTT_12, 0, 1000, 1, [] { return ReferenceLowPass(1000); }},
        // Below 40 Hz the low-pass stays at 40 Hz.
        sSectionCase{"low-pass 25 Hz", nPEQ::PEQ_LPASS_BUTT_12, 0, 25, 1, [] { return ReferenceLowPass(40); }},
        sSectionCase{"high-pass 50 Hz", nPEQ::PEQ_HPASS_BUTT_12, 0, 50, 1, [] { return ReferenceHighPass(50); }},
        // The high-pass has no floor.
        sSectionCase{"high-pass 25 Hz", nPEQ::PEQ_HPASS_BUTT_12, 0, 25, 1, [] { return ReferenceHighPass(25); }},
        sSectionCase{"low contour 100 Hz", nPEQ::PEQ_LOW_CONTOUR, 0, 100, 1, [] { return ReferenceLowContour(100); }},
        sSectionCase{"high contour 8 kHz", nPEQ::PEQ_HIGH_CONTOUR, 0, 8000, 1,
                     [] { return ReferenceHighContour(8000); }},
        sSectionCase{"bell +6 dB", nPEQ::PEQ_BELL, 6, 1000, 1.415, [] { return ReferenceBell(6, 1000, 1.415); }},
        sSectionCase{"bell -9 dB", nPEQ::PEQ_BELL, -9, 3000, 4.319, [] { return ReferenceBell(-9, 3000, 4.319); }}),
    [](const auto& info) { return std::to_string(info.index); });

// Looks at responses instead of coefficients, so it does not depend on the reference formulas:
// corners at -3.0103 dB, which is half the power, and known gains at both ends of the range.
TEST_F(SideChainUnitBench, ResponsesHaveTheirShape)
{
    MakeUnit();
    const tSection lowPass = Calculate(nPEQ::PEQ_LPASS_BUTT_12, 0, 0, 5000, 1);
    EXPECT_NEAR(MagnitudedB(lowPass, 1), 0.0, 1e-6);
    EXPECT_NEAR(MagnitudedB(lowPass, 5000), -3.0103, 1e-3);
    EXPECT_LT(MagnitudedB(lowPass, 47999), -100.0);
    const tSection highPass = Calculate(nPEQ::PEQ_HPASS_BUTT_12, 0, 0, 50, 1);
    EXPECT_NEAR(MagnitudedB(highPass, 50), -3.0103, 1e-3);
    EXPECT_NEAR(MagnitudedB(highPass, 20000), 0.0, 1e-3);
    // The contours: 9 dB down at one end, flat at the other.
    const tSection low = Calculate(nPEQ::PEQ_LOW_CONTOUR, 0, 0, 100, 1);
    EXPECT_NEAR(MagnitudedB(low, 0), -9.0, 1e-9);
    EXPECT_NEAR(MagnitudedB(low, 48000), 0.0, 1e-9);
    const tSection high = Calculate(nPEQ::PEQ_HIGH_CONTOUR, 0, 0, 8000, 1);
    EXPECT_NEAR(MagnitudedB(high, 0), 0.0, 1e-9);
    EXPECT_NEAR(MagnitudedB(high, 48000), -9.0, 1e-9);
    // A bell peaks at its gain; the flat section passes everything.
    EXPECT_NEAR(MagnitudedB(Calculate(nPEQ::PEQ_BELL, 0, 6, 1000, 1.415), 1000), 6.0, 1e-9);
    double flat[5] = {};
    // The call names a high-pass at 300 Hz, yet the result must pass everything: a band can keep
    // its type while its section is flat.
    mUnit->CalculateFlatResponseCoeffs(nPEQ::PEQ_HPASS_BUTT_12, 300, flat);
    for (double f : {10.0, 300.0, 5000.0, 40000.0})
        EXPECT_NEAR(MagnitudedB({flat[0], flat[1], flat[2], flat[3], flat[4]}, f), 0.0, 1e-9) << f;
    // The constant-Q bell is the shared one.
    tSection shared{};
    cBiquadFunctions::ConstantQBell(-6, 2000, 2.0, 1.0, kT, shared[0], shared[1], shared[2], shared[3], shared[4]);
    ExpectSectionNear(Calculate(nPEQ::PEQ_BELL, 1, -6, 2000, 2.0), shared);
    // A type without a formula is reported.
    cTraceCapture trace;
    double c[5] = {};
    EXPECT_FALSE(mUnit->CalculateCoeffs(nPEQ::PEQ_NOTCH, 0, 0, 1000, 1, c));
    EXPECT_TRUE(trace.Stop().contains("Unknown filter type: 16"));
}

TEST_F(SideChainUnitBench, BandPassAtTwoHundredHertz)
{
    MakeUnit();
    double c[5] = {};
    mUnit->CalculateBandPassCoeffs(200.0, c);
    const tSection section{c[0], c[1], c[2], c[3], c[4]};
    ExpectSectionNear(section, ReferenceBandPass(200.0));
    // Unity at the centre, 3 dB down at the pre-warped edges.
    EXPECT_NEAR(MagnitudedB(section, 200.0), 0.0, 1e-3);
    EXPECT_NEAR(MagnitudedB(section, 200.0 / 2 * 2.3743364095947808), -3.0103, 1e-3);
    EXPECT_NEAR(MagnitudedB(section, 200.0 / 2 * 1.6846812371809878), -3.0103, 1e-3);
    EXPECT_LT(MagnitudedB(section, 2000.0), -20.0);
}

TEST_F(SideChainUnitBench, DefaultsOfAnotherBandCountAreReportedPerBand)
{
    auto reports = [this](UBYTE bands) {
        cTraceCapture trace;
        cSideChainPEQUnit unit(bands, &mDriver, *mStore, 1.0, kT, kFs, 0x10000000u, true);
        // Three bands or more start active.
        EXPECT_FALSE(unit.GetBypassed());
        return trace.Stop().count("Unknown number of bands");
    };
    const int three = reports(3);
    const int four = reports(4);
    EXPECT_GT(three, 0);
    // Reports must grow with the band count: one per band gives 3 x 4 = 4 x 3. The check above
    // rules out 0 and 0, which would satisfy this too.
    EXPECT_EQ(three * 4, four * 3);
}

// ---------------------------------------------------------------------------------------------
// The gate's filter block over the input processor.

constexpr UBYTE kChannel = 2;
// Channels count from 0 here and from 1 in the names, so channel 2 belongs to Input Channel 03.
const UWORD kBase = cFPGAInputProc::GetGateSideChainPEQAddress(kChannel);

class SideChainBench : public cBlockTestBench
{
protected:
    void TearDown() override { mDriver.reset(); }

    // The driver already writes both bands while it is built, so tests clear mDsp afterwards
    // unless those first writes are what they look at.
    void Make(const char* name = "SCF Gate, Input Channel 03", UWORD base = kBase)
    {
        mDriver = MakeNetObject<cSideChainPEQDriver>(name, kBands, *mStore, 1.0, kT, kFs, ULONG(0x10000000), base,
                                                     &mProc, false);
    }
    cSideChainPEQNetObject& Filter() { return *mDriver->GetNetObject(); }
    cSideChainPEQUnit& Unit() { return Filter().GetUnit(); }

    /// The biquad writes since the last Clear: (band, words).
    std::vector<std::pair<int, std::vector<ULONG>>> Writes(UWORD base = kBase) const
    {
        std::vector<std::pair<int, std::vector<ULONG>>> writes;
        for (const auto& call : mDsp.Commands())
            writes.push_back({(call.mAddress - base) / 5, call.mWords});
        return writes;
    }
    void ExpectWrites(const std::vector<std::pair<int, tSection>>& expected, UWORD base = kBase)
    {
        const auto writes = Writes(base);
        ASSERT_EQ(writes.size(), expected.size());
        for (size_t i = 0; i < writes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(writes[i].first, expected[i].first);
            ExpectWordsNear(writes[i].second, ProcessorWords(expected[i].second));
        }
    }
    // A 0 dB bell passes everything, but its words depend on f, so the comparison also shows at
    // which frequency the flat section was computed.
    tSection Flat(double f) { return ReferenceBell(0, f, 2.41); }

    cRecordingFDSPDriver mDsp;
    // mProc points at mDsp and the driver was given &mProc, so the members must be declared in
    // this order to be destroyed in the reverse one.
    cFPGAInputProc mProc{&mDsp};
    tNetObjectPtr<cSideChainPEQDriver> mDriver;
};

TEST_F(SideChainBench, FreshFilterIsBypassedThenAFiftyHertzHighPassAndATwentyKilohertzLowPass)
{
    mDsp.Clear();
    Make();
    // While the whole filter is bypassed its bands are written as flat sections rather than left
    // out, so the key passes unchanged. Their high-pass and low-pass types remain stored.
    EXPECT_TRUE(Unit().GetBypassed());
    // Both bands flat at their frequencies, five words each at base + 5 x band, b2 first and marked.
    ExpectWrites({{0, Flat(UWORDToFreq(16791))}, {1, Flat(UWORDToFreq(56622))}});
    for (const auto& call : mDsp.Commands()) {
        EXPECT_EQ(call.mProcessor, FDSP_INPUT_PROCESSOR);
        EXPECT_EQ(call.mWords[0] & 0xF, 1u);
    }

    mDsp.Clear();
    Send(Filter(), kBypassed, {0}, mEditor);
    // The references decode the stored codes, since 16791 and 56622 stand for 50 Hz and 20 kHz
    // just to the nearest step.
    ExpectWrites({{0, ReferenceHighPass(UWORDToFreq(16791))}, {1, ReferenceLowPass(UWORDToFreq(56622))}});
    // The stored words are those written (before the nibble is cleared).
    const sSideChainBand band = Unit().GetBand(0);
    const std::vector<ULONG> written = mDsp.Commands()[0].mWords;
    EXPECT_EQ((band.mCoefficients[2] & 0xFFFFFFF0u) | 1u, written[0]);
    EXPECT_EQ(band.mCoefficients[3] & 0xFFFFFFF0u, written[4]);
}

// Switching the band pass on writes both bands at once, parked at code 53226 for about 12 kHz. The
// real centre 26007, about 200 Hz, follows on the third tick, and ticks 1, 2 and 4 must write
// nothing.
TEST_F(SideChainBench, BandPassSitsThreeTicksAtTwelveKilohertz)
{
    Make();
    Subscribe(Filter(), mOther, kSettings);
    Send(Filter(), kBypassed, {0}, mEditor);
    mDsp.Clear();
    Send(Filter(), kBandPass, {1}, mEditor);
    const tSection parked = ReferenceBandPass(UWORDToFreq(53226));
    const tSection real = ReferenceBandPass(UWORDToFreq(26007));
    // The step list: what each moment writes.
    ExpectWrites({{0, parked}, {1, parked}});
    EXPECT_TRUE(Unit().IsTransitionRunning());
    for (int tick = 1; tick <= 4; ++tick) {
        SCOPED_TRACE(tick);
        mDsp.Clear();
        Tick();
        if (tick == 3)
            ExpectWrites({{0, real}, {1, real}});
        else
            EXPECT_TRUE(mDsp.Commands().empty());
    }
    EXPECT_FALSE(Unit().IsTransitionRunning());
    EXPECT_EQ(Values(mOther, kSettings).size(), 2u); // bypass, band pass
    // Ticks drive only the transition: with none running the filter is passed by.
    EXPECT_FALSE(Filter().TakeTickDue());
}

// One tick into the transition, settings records and statuses update the store but leave the
// processor alone, so the parked sections stay in place.
TEST_F(SideChainBench, DuringTheTransitionBulkPathsWaitAndBandSettersSend)
{
    Make();
    Send(Filter(), kBypassed, {0}, mEditor);
    Send(Filter(), kBandPass, {1}, mEditor);
    Tick();
    // A settings record and a status are stored but not sent.
    mDsp.Clear();
    cVNNetMessage record;
    Filter().PackageSettings(record);
    tBytes bytes(record.GetDataBuffer(), record.GetDataBuffer() + record.GetLength());
    // Four bytes for the whole filter precede the bands, and byte 8 of a band record, right before
    // the coefficients, is its bypass.
    bytes[4 + 8] = 1; // band 0 bypassed
    Send(Filter(), kSettings, bytes, mEditor);
    EXPECT_TRUE(Unit().GetBand(0).mBypass);
    EXPECT_TRUE(mDsp.Commands().empty());
    Send(Filter(), M_ALL_GET_CURRENT_STORE, {}, mEditor);
    tBytes status = Values(mEditor, M_REPLY_OK).back();
    // In a status the version comes first and the coefficients lead each record, which puts band
    // 1's bypass at 1 + 29 + 28 = 58.
    status[1 + 29 + 28] = 1; // band 1 bypassed
    Send(Filter(), M_ALL_SET_CURRENT_STORE, status, mEditor);
    EXPECT_TRUE(Unit().GetBand(1).mBypass);
    EXPECT_TRUE(mDsp.Commands().empty());
    // A single band setting goes out at once, still parked at 12 kHz.
    Send(Filter(), Method(L::eGain, 1), Word(GainToUWORD(-1536)), mEditor);
    // Band 1 was bypassed by the status above and still gets the band pass: while that is on, it
    // overrides what the band says.
    ExpectWrites({{1, ReferenceBandPass(UWORDToFreq(53226))}});
    // The defaults end the transition and send at once.
    mDsp.Clear();
    Send(Filter(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    EXPECT_FALSE(Unit().IsTransitionRunning());
    EXPECT_EQ(Writes().size(), 2u);
}

// With the band pass off, its frequency does not shape the filter, so it is stored without a write
// and without informing the settings. Switching on later must pick up the stored code on the third
// tick.
TEST_F(SideChainBench, BandPassFrequencyWaitsWhileBandPassIsOff)
{
    Make();
    Send(Filter(), kBypassed, {0}, mEditor);
    Subscribe(Filter(), mOther, kSettings);
    mDsp.Clear();
    const UWORD code = FreqToUWORD(1000.0);
    Send(Filter(), kBandPassFrequency, Word(code), mEditor);
    EXPECT_EQ(Unit().GetBandPassFrequency(), code);
    EXPECT_TRUE(mDsp.Commands().empty());
    EXPECT_TRUE(Values(mOther, kSettings).empty());
    Send(Filter(), kBandPass, {1}, mEditor);
    for (int tick = 0; tick < 3; ++tick)
        Tick();
    ExpectWrites({{0, ReferenceBandPass(UWORDToFreq(53226))},
                  {1, ReferenceBandPass(UWORDToFreq(53226))},
                  {0, ReferenceBandPass(UWORDToFreq(code))},
                  {1, ReferenceBandPass(UWORDToFreq(code))}});
    // With band pass on, a new frequency is sent at once and informed.
    mDsp.Clear();
    Send(Filter(), kBandPassFrequency, Word(FreqToUWORD(500.0)), mEditor);
    EXPECT_EQ(Writes().size(), 2u);
    EXPECT_EQ(Values(mOther, kSettings).size(), 2u);
}

TEST_F(SideChainBench, BandRecordAndStatusLayoutsDiffer)
{
    Make();
    Subscribe(Filter(), mOther, Method(0, 1));
    // Setting one field informs the whole record of that band, which is why the subscription is to
    // field 0.
    Send(Filter(), Method(L::eGain, 1), Word(GainToUWORD(-1536)), mEditor);
    const sSideChainBand band = Unit().GetBand(1);
    ASSERT_EQ(Values(mOther, Method(0, 1)).size(), 1u);
    const tBytes record = Values(mOther, Method(0, 1))[0];
    ASSERT_EQ(record.size(), 29u);
    // Band record: UWORD-coded gain first, the coefficients last.
    tBytes expected;
    auto word = [&expected](UWORD v) {
        expected.push_back(UBYTE(v >> 8));
        expected.push_back(UBYTE(v));
    };
    auto longWord = [&word](ULONG v) {
        word(UWORD(v >> 16));
        word(UWORD(v));
    };
    word(GainToUWORD(-1536));
    word(56622);
    word(3328);
    expected.insert(expected.end(), {UBYTE(nPEQ::PEQ_LPASS_BUTT_12), 0, 0});
    for (ULONG c : band.mCoefficients)
        longWord(c);
    EXPECT_EQ(record, expected);

    // Status: version, then per band the coefficients first and the raw signed gain.
    Send(Filter(), M_ALL_GET_CURRENT_STORE, {}, mEditor);
    const tBytes status = Values(mEditor, M_REPLY_OK).back();
    ASSERT_EQ(status.size(), 5u + 2 * 29);
    expected.clear();
    for (ULONG c : band.mCoefficients)
        longWord(c);
    // -1536 goes out as its two's complement, 0xFA00, where the band record carries the
    // GainToUWORD code.
    word(UWORD(SWORD(-1536)));
    word(56622);
    word(3328);
    expected.insert(expected.end(), {UBYTE(nPEQ::PEQ_LPASS_BUTT_12), 0, 0});
    EXPECT_EQ(tBytes(status.begin() + 1 + 29, status.begin() + 1 + 58), expected);
    EXPECT_EQ(tBytes(status.begin() + 59, status.end()), (tBytes{1, 0, 0x65, 0x97})); // bypassed, 26007
}

// A status carries finished coefficients, and the receiver passes them on as they are. Band 1 gets
// bytes that fit no filter, so recomputing from the settings would give other words and fail.
TEST_F(SideChainBench, StatusMovesWordsWithoutComputing)
{
    Make();
    Send(Filter(), kBypassed, {0}, mEditor);
    Send(Filter(), Method(L::eFrequency, 0), Word(FreqToUWORD(120.0)), mEditor);
    Send(Filter(), M_ALL_GET_CURRENT_STORE, {}, mEditor);
    tBytes status = Values(mEditor, M_REPLY_OK).back();
    // Another channel's filter takes the scene; its band 1 carries words no formula gives.
    for (int i = 0; i < 20; ++i)
        status[1 + 29 + i] = UBYTE(0x10 + i);
    const UWORD otherBase = cFPGAInputProc::GetGateSideChainPEQAddress(5);
    auto other = MakeNetObject<cSideChainPEQDriver>("SCF Gate, Input Channel 06", kBands, *mStore, 1.0, kT, kFs,
                                                    ULONG(0x10000000), otherBase, &mProc, false);
    Subscribe(*other->GetNetObject(), mOther, kSettings);
    mDsp.Clear();
    Send(*other->GetNetObject(), M_ALL_SET_CURRENT_STORE, status, mEditor);
    const auto writes = Writes(otherBase);
    ASSERT_EQ(writes.size(), 2u);
    // Band 0: the left filter's stored words; band 1: the scene's words as they came.
    const sSideChainBand leftBand = Unit().GetBand(0);
    auto masked = [](ULONG word) { return word & 0xFFFFFFF0u; };
    EXPECT_EQ(writes[0].second,
              (std::vector<ULONG>{masked(leftBand.mCoefficients[2]) | 1u, masked(leftBand.mCoefficients[1]),
                                  masked(leftBand.mCoefficients[0]), masked(leftBand.mCoefficients[4]),
                                  masked(leftBand.mCoefficients[3])}));
    // The bytes 0x10 to 0x23 form the words 0x10111213 to 0x20212223. The third goes first with
    // its nibble replaced by 1, so 0x18191a1b becomes 0x18191a11; the others just lose their low
    // nibble.
    EXPECT_EQ(writes[1].second, (std::vector<ULONG>{0x18191a11u, 0x14151610u, 0x10111210u, 0x20212220u, 0x1c1d1e10u}));
    EXPECT_EQ(Values(mOther, kSettings).size(), 1u);

    // The same status again changes nothing; version 2 is refused.
    mDsp.Clear();
    Send(*other->GetNetObject(), M_ALL_SET_CURRENT_STORE, status, mEditor);
    EXPECT_TRUE(mDsp.Commands().empty());
    status[0] = 2;
    // Sets the bypass byte behind the two records, a change that would show if the refused status
    // were taken.
    status[1 + 58] = 1;
    cTraceCapture trace;
    Send(*other->GetNetObject(), M_ALL_SET_CURRENT_STORE, status, mEditor);
    EXPECT_TRUE(trace.Stop().contains("SideChainPEQ - Mismatch version numbers"));
    EXPECT_FALSE(other->GetNetObject()->GetUnit().GetBypassed());
    EXPECT_EQ(Values(mOther, kSettings).size(), 1u);
    other.reset();
}

TEST_F(SideChainBench, ShortRecordsAreRejected)
{
    Make();
    cTraceCapture trace;
    // A settings record needs 4 + 2 x 29 = 62 bytes and a band record 29, so 33 and 28 fall short;
    // three bytes are too few for a status.
    Send(Filter(), kSettings, tBytes(4 + 29, 0), mEditor);
    Send(Filter(), Method(0, 0), tBytes(28, 0), mEditor);
    Send(Filter(), M_ALL_SET_CURRENT_STORE, tBytes{1, 0, 0}, mEditor);
    const QString output = trace.Stop();
    for (const char* method : {"Method: 0x1003,", "Method: 0x1004,", "Method: 0xA,"})
        EXPECT_TRUE(output.contains(QString("Short message rejected, ") + method)) << method;
    // The rejected records are all zeros, which would have lifted the bypass and changed the type
    // had they been read.
    EXPECT_TRUE(Unit().GetBypassed());
    EXPECT_EQ(Unit().GetBand(0).mType, nPEQ::PEQ_HPASS_BUTT_12);
}

TEST_F(SideChainBench, BypassedBandOfAnotherTypeGetsTheFlatSection)
{
    // Zero or stale words would silence or bend the key: the band passes it unchanged.
    Make();
    Send(Filter(), kBypassed, {0}, mEditor);
    Send(Filter(), Method(L::eType, 0), {UBYTE(nPEQ::PEQ_LFSHELF)}, mEditor);
    mDsp.Clear();
    cTraceCapture trace;
    Send(Filter(), Method(L::eBypass, 0), {1}, mEditor);
    EXPECT_TRUE(trace.Stop().contains("Unknown filter type: 2"));
    ExpectWrites({{0, Flat(UWORDToFreq(16791))}});
    // Not bypassed, a type without a formula is flat as well.
    mDsp.Clear();
    cTraceCapture active;
    Send(Filter(), Method(L::eBypass, 0), {0}, mEditor);
    EXPECT_TRUE(active.Stop().contains("Unknown filter type: 2"));
    ExpectWrites({{0, Flat(UWORDToFreq(16791))}});
}

TEST_F(SideChainBench, DefaultsMessageInformsTheSettingsRecord)
{
    Make();
    Send(Filter(), kBypassed, {0}, mEditor);
    // Width 0x1000 moves band 1 off its default 3328, so the return to it can be seen.
    Send(Filter(), Method(L::eWidthIndex, 1), Word(0x1000), mEditor);
    Subscribe(Filter(), mOther, kSettings, true);
    ASSERT_EQ(Values(mOther, kSettings).size(), 1u);
    EXPECT_EQ(Values(mOther, kSettings)[0][0], 0); // not bypassed
    Send(Filter(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    ASSERT_EQ(Values(mOther, kSettings).size(), 2u);
    const tBytes record = Values(mOther, kSettings)[1];
    ASSERT_EQ(record.size(), 4u + 2 * 29);
    EXPECT_EQ(tBytes(record.begin(), record.begin() + 4), (tBytes{1, 0, 0x65, 0x97}));
    EXPECT_EQ(Unit().GetBand(1).mWidthIndex, 3328);
    mDriver->Reset();
    Deliver();
    EXPECT_EQ(Values(mOther, kSettings).size(), 3u);
}

TEST(SideChainPEQNames, CharacterForCharacter)
{
    EXPECT_EQ(nSideChainPEQNames::Gate(3), "SCF Gate, Input Channel 03");
    EXPECT_EQ(nSideChainPEQNames::GateIntermediate(12), "SCF Gate, Input Channel 12 - Intermediate");
}

// ---------------------------------------------------------------------------------------------

TEST_F(SideChainBench, StereoPairLinksInOrderAndThePartnerTakesTheRecord)
{
    Make("SCF Gate, Input Channel 03");
    const UWORD rightBase = cFPGAInputProc::GetGateSideChainPEQAddress(kChannel + 1);
    auto right = MakeNetObject<cSideChainPEQDriver>("SCF Gate, Input Channel 04", kBands, *mStore, 1.0, kT, kFs,
                                                    ULONG(0x10000000), rightBase, &mProc, false);
    Send(Filter(), kBypassed, {0}, mEditor);
    // The recorder has to exist before the intermediate, since the links are requested during its
    // construction.
    cSendRecorder recorder;
    auto intermediate = MakeNetObject<cSideChainPEQIntermediate>(
        "SCF Gate, Input Channel 03 - Intermediate", "SCF Gate, Input Channel 03", "SCF Gate, Input Channel 04");
    Deliver();
    const cNetObject* filter = &Filter();
    const cNetObject* partner = right->GetNetObject();
    const cNetObject* own = intermediate.get();
    // The order counts as well as the content: first the records from the intermediate to the
    // partner, then its single settings to the left filter, then the left filter's records back.
    // The settings link at the end is the one that asks for the current value, and its answer
    // fills the copies once everything is linked.
    std::vector<vntest::sLinkCommand> commands;
    for (UBYTE b = 0; b < kBands; ++b)
        commands.push_back({own, Method(0, b), partner, false, false});
    commands.push_back({own, kSettings, partner, false, false});
    for (UWORD method : {kBypassed, kBandPass, kBandPassFrequency})
        commands.push_back({own, method, filter, false, false});
    for (UBYTE b = 0; b < kBands; ++b)
        for (UWORD field = L::eGain; field <= L::eBypass; ++field)
            commands.push_back({own, Method(field, b), filter, false, false});
    for (UBYTE b = 0; b < kBands; ++b)
        commands.push_back({filter, Method(0, b), own, false, false});
    commands.push_back({filter, kSettings, own, true, false});
    EXPECT_EQ(vntest::MadeLinks(recorder.Messages()), vntest::Expected(commands));
    // The synced settings record reached the copies and, through them, the partner.
    EXPECT_EQ(intermediate->GetCopy(kBypassed), 0);
    EXPECT_EQ(intermediate->GetCopy(Method(L::eFrequency, 0)), 16791);
    EXPECT_FALSE(right->GetNetObject()->GetUnit().GetBypassed());

    // A client changes one field; the left filter computes, the right one takes its words.
    cRecordingNetObject client("SM SCF Client", 18);
    QueueParameterLink(intermediate->GetName(), Method(L::eFrequency, 0), client.GetName(), Method(L::eFrequency, 0),
                       false, true);
    Deliver();
    mDsp.Clear();
    const UWORD code = FreqToUWORD(80.0);
    // The client's value goes to the left filter, whose band record returns through the
    // intermediate to the right one. That one takes the finished coefficients, so both writes
    // carry identical words, left first.
    Send(*intermediate, Method(L::eFrequency, 0), Word(code), client);
    EXPECT_EQ(Unit().GetBand(0).mFrequency, code);
    ASSERT_EQ(mDsp.Commands().size(), 2u);
    EXPECT_EQ(mDsp.Commands()[0].mAddress, kBase);
    EXPECT_EQ(mDsp.Commands()[1].mAddress, rightBase);
    EXPECT_EQ(mDsp.Commands()[0].mWords, mDsp.Commands()[1].mWords);
    ExpectWordsNear(mDsp.Commands()[0].mWords, ProcessorWords(ReferenceHighPass(UWORDToFreq(code))));
    EXPECT_EQ(right->GetNetObject()->GetUnit().GetBand(0).mFrequency, code);
    EXPECT_EQ(intermediate->GetCopy(Method(L::eFrequency, 0)), code);
    intermediate.reset();
    right.reset();
}

TEST(SideChainPEQIntermediate, InitialCopies)
{
    vntest::cFrameworkScope framework(false);
    cTraceCapture trace; // no system builder: the links are reported
    auto intermediate = MakeNetObject<cSideChainPEQIntermediate>("SCF Gate, Input Channel 01 - Intermediate",
                                                                 "SCF Gate, Input Channel 01", nullptr);
    trace.Stop();
    // Until a settings record arrives the copies hold fixed values that differ from the filter's
    // defaults: no bypass, and both bands at 41314 with type 0, where a fresh filter is bypassed
    // with its bands at 16791 and 56622.
    EXPECT_EQ(intermediate->GetCopy(kBypassed), 0);
    EXPECT_EQ(intermediate->GetCopy(kBandPassFrequency), 26007);
    for (UBYTE b = 0; b < kBands; ++b) {
        EXPECT_EQ(intermediate->GetCopy(Method(L::eGain, b)), GainToUWORD(0));
        EXPECT_EQ(intermediate->GetCopy(Method(L::eFrequency, b)), 41314);
        EXPECT_EQ(intermediate->GetCopy(Method(L::eWidthIndex, b)), 3328);
        EXPECT_EQ(intermediate->GetCopy(Method(L::eType, b)), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// What the intermediate sends, byte for byte, between a stereo pair's filters and its clients.
// Unlike the compressor's, its single settings always go on, and its copies keep gains as sent.

using vntest::cIntermediateBench;
using vntest::sIntermediateCase;
using vntest::sKeyBand;

class SideChainPEQIntermediateBench : public cIntermediateBench
{
protected:
    tNetObjectPtr<cNetObject> Make() override
    {
        return MakeNetObject<cSideChainPEQIntermediate>("SCF Gate, Input Channel 03 - Intermediate", "Left Block",
                                                        "Right Block");
    }
};

class SideChainPEQIntermediateBytes : public SideChainPEQIntermediateBench,
                                      public ::testing::WithParamInterface<sIntermediateCase>
{
};

// In the cases L and R are the two filters, and O and E two clients. The expected list holds the
// messages of the last step; earlier steps set up the copies, so a frequency sent twice is listed
// with one pair of messages.
TEST_P(SideChainPEQIntermediateBytes, SendsExactlyThis)
{
    EXPECT_EQ(Run(GetParam().steps), GetParam().sent);
}

// Differs from the initial copies in two places, the bypass and band 0's gain, so these two single
// settings follow the record to the clients.
const tBytes kChangedSettings = vntest::KeySettingsRecord(1, 0, 26007, sKeyBand{0x7A00}, sKeyBand{});
// Gain code 1 stands for off just as 0 does, but the copies compare codes, so a record carrying it
// counts as a change.
const tBytes kOffInTheOtherCode = sKeyBand{0x0001}.Record();

// The sender gets no single setting back. A client's setting goes to the left filter and the other
// client, while records from the left filter go to both clients and the right filter. 0x1012 is
// the first number after band 1's bypass at 0x1011, and 28 and 61 bytes are one short of a full
// record.
INSTANTIATE_TEST_SUITE_P(
    Cases, SideChainPEQIntermediateBytes,
    ::testing::Values(sIntermediateCase{"a client band frequency reaches the left filter only",
                                        {{'E', 0x1008, Word(0x7000)}},
                                        {{'O', 0x1008, Word(0x7000)}, {'L', 0x1008, Word(0x7000)}}},
                      sIntermediateCase{"the same band frequency again goes on all the same",
                                        {{'E', 0x1008, Word(0x7000)}, {'E', 0x1008, Word(0x7000)}},
                                        {{'O', 0x1008, Word(0x7000)}, {'L', 0x1008, Word(0x7000)}}},
                      sIntermediateCase{"the left filter's band gain reaches the clients",
                                        {{'L', 0x1006, Word(0x7A00)}},
                                        {{'O', 0x1006, Word(0x7A00)}, {'E', 0x1006, Word(0x7A00)}}},
                      sIntermediateCase{"the settings record goes on whole, then its changed fields to the clients",
                                        {{'L', 0x1003, kChangedSettings}},
                                        {{'O', 0x1003, kChangedSettings},
                                         {'E', 0x1003, kChangedSettings},
                                         {'R', 0x1003, kChangedSettings},
                                         {'O', 0x1000, {1}},
                                         {'E', 0x1000, {1}},
                                         {'O', 0x1006, Word(0x7A00)},
                                         {'E', 0x1006, Word(0x7A00)}}},
                      sIntermediateCase{"a band record's gain in the other code of off differs from the copy",
                                        {{'E', 0x1006, {0, 0}}, {'L', 0x1004, kOffInTheOtherCode}},
                                        {{'O', 0x1004, kOffInTheOtherCode},
                                         {'E', 0x1004, kOffInTheOtherCode},
                                         {'R', 0x1004, kOffInTheOtherCode},
                                         {'O', 0x1006, {0, 1}},
                                         {'E', 0x1006, {0, 1}}}},
                      sIntermediateCase{"a short band record is refused", {{'L', 0x1004, tBytes(28, 0)}}, {}},
                      sIntermediateCase{"a short settings record is refused", {{'L', 0x1003, tBytes(61, 0)}}, {}},
                      sIntermediateCase{"a method past the parameters reaches no one", {{'E', 0x1012, {1}}}, {}}));

// Single settings are answered from the copies, with 0x8000 as the code of 0 dB. The two record
// methods, 0x1003 and 0x1004, answer nothing.
TEST_F(SideChainPEQIntermediateBench, SyncUpsAnswerFromTheCopies)
{
    ExpectSyncUps({{0x1000, {{0}}},
                   {0x1002, {Word(26007)}},
                   {0x1006, {Word(0x8000)}},
                   {0x1008, {Word(41314)}},
                   {0x100A, {Word(3328)}},
                   {0x100C, {{0}}},
                   {0x1010, {{0}}},
                   {0x1003, {}},
                   {0x1004, {}}});
}

} // namespace

} // namespace SideChainPEQTest

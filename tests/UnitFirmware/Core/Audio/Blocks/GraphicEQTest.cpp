// The graphic EQ: its constants and flat defaults, the neighbour correction and the bells against
// a reference written here in single precision, the tick, the parametric mode, a stereo right
// unit copying the left one's words, status and cells, and the intermediate.
#include "UnitFirmware/Core/Audio/Blocks/GraphicEQConsts.h"
#include "UnitFirmware/Core/Audio/Blocks/GraphicEQUnit.h"
#include "UnitFirmware/Core/Audio/Blocks/GraphicEqIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Hardware/Orvel/FPGAMixProcOrvel.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/UnitFirmware/Core/Audio/Blocks/IntermediateBench.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <ostream>
#include <vector>

namespace GraphicEQTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingEventLogger;
using vntest::cRecordingFDSPDriver;
using vntest::cRecordingNetObject;
using vntest::sSeenMessage;
using vntest::tBytes;
using vntest::Word;
using tWords = cGraphicEQUnit::sBandWords;

constexpr int kBands = cGraphicEQUnit::kBands;
constexpr UWORD kBypass = PARAMETER_BASE + cGraphicEQUnit::kBypass;
constexpr UWORD kSettings = PARAMETER_BASE + cGraphicEQUnit::kSettings;
constexpr UWORD kType = PARAMETER_BASE + cGraphicEQUnit::kType;
constexpr UWORD kBandWords = PARAMETER_BASE + cGraphicEQUnit::kBandWords;
constexpr UWORD kBandRecord = PARAMETER_BASE + cGraphicEQUnit::kBandRecord;
constexpr UWORD kFader = PARAMETER_BASE + cGraphicEQUnit::kFader;

// Zone 1 on the mix processor's map.
constexpr UWORD kBase = 43;
constexpr UWORD kDry = 183;
constexpr UWORD kWet = 184;
constexpr ULONG kOn = 0x10000000;

UWORD Code(double dB)
{
    return GainToUWORD(SWORD(std::lround(dB * 256.0)));
}

// ---- The reference: type 0 (constant-Q bells, class 0) in single precision ----

float RefConstQError(int d, float x)
{
    if (d == 1)
        return 0.177f * x + 0.0266f * x * x;
    if (d == 2)
        return 0.073f * x + 0.001f * x * x * x;
    return 0.0255f * x + 0.0004f * x * x + 0.00053f * x * x * x;
}

/// The corrected and quantised gains of type 0 for the given fader gains in dB.
std::vector<float> RefCorrectedGains(const std::vector<float>& faders)
{
    std::vector<float> g = faders;
    const int order[3][2] = {{0, 1}, {kBands - 1, -1}, {0, 1}};
    for (int pass = 0; pass < 3; ++pass) {
        const int reach = pass + 1;
        for (int step = 0, k = order[pass][0]; step < kBands; ++step, k += order[pass][1]) {
            float error = 0.0f;
            for (int n = k - reach; n <= k + reach; ++n) {
                if (n == k || n < 0 || n >= kBands)
                    continue;
                const float contribution = RefConstQError(std::abs(n - k), std::fabs(g[n]));
                error += g[n] < 0.0f ? -contribution : contribution;
            }
            const float cube = float(0.00092f * std::pow(double(error), 3.0));
            g[k] = g[k] - cube;
        }
    }
    for (float& gain : g)
        gain = std::trunc(gain * 256.0f) / 256.0f;
    return g;
}

/// The response of band's bell at frequency f, from its words.
double Magnitude(const tWords& words, double f)
{
    const double scale = 268435456.0;
    const double b0 = (words.mWords[0] - 8) / scale;
    const double b1 = (words.mWords[1] - 8) / scale;
    const double b2 = (words.mWords[2] - 8) / scale;
    const double a1 = -(words.mWords[3] - 8) / scale;
    const double a2 = -(words.mWords[4] - 8) / scale;
    const std::complex<double> z1 = std::polar(1.0, -2.0 * 3.14159265358979323846 * f / 96000.0);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

TEST(GraphicEQConsts, BandConstantsAndErrorTables)
{
    const sGraphicEQBiquadCalculationConsts& consts = Get28BandGraphicEQBiquadCalculationConsts();
    const double pi = 3.14159265358979323846;
    for (int j : {0, 15, 27}) {
        const double f = sGraphicEQBiquadCalculationConsts::kCentreFrequencies[j];
        EXPECT_DOUBLE_EQ(consts.mOmega[j], 2 * pi * f);
        EXPECT_DOUBLE_EQ(consts.mK[j], 2 * pi * f / std::tan(pi * f / 96000.0));
        const double a = 1 + 5.06e-6 * f - 2.79e-9 * f * f;
        EXPECT_DOUBLE_EQ(consts.mConstantQBandwidth[j], 2 * pi * f / (a * 4.318));
        EXPECT_DOUBLE_EQ(consts.mHybridBandwidth[j], consts.mConstantQBandwidth[j] / 0.401520018);
    }
    const sGraphicEQBandErrorApproximationConsts& errors = GetGraphicEQBandErrorApproximationConsts();
    EXPECT_EQ(errors.mNonConstQ[0][0], 0.0f);
    EXPECT_EQ(errors.mNonConstQ[0][8], float(0.7751 + 0.04032 - 0.02241 + 0.00184 - 3.889e-5 - 5.447e-7));
    EXPECT_EQ(errors.mNonConstQ[2][96], float(0.273 * 12 + 0.02509 * 144 - 0.02381 * 1728 + 0.003857 * 20736 -
                                              2.596e-4 * 248832 + 6.478e-6 * 2985984));
    // Lookups round to the nearest 1/8 dB and stop at the table's end.
    EXPECT_EQ(cGraphicEQUnit::NonConstQApproxBellError(2, 1.06f), errors.mNonConstQ[1][8]);
    EXPECT_EQ(cGraphicEQUnit::NonConstQApproxBellError(2, 40.0f), errors.mNonConstQ[1][96]);

    cRecordingEventLogger log;
    const sGraphicEQBiquadCalculationConsts other(10);
    EXPECT_TRUE(log.Contains("Unhandled number of bands (10)"));
    EXPECT_EQ(other.mK[0], 0.0);
}

TEST(GraphicEQBell, FlatDefaultsAndTheBellsHitTheirGainAtTheCentre)
{
    const tWords band0 = cGraphicEQUnit::DefaultWords(0);
    EXPECT_EQ(std::vector<SLONG>(std::begin(band0.mWords), std::end(band0.mWords)),
              (std::vector<SLONG>{268435464, -536742681, 268308364, 536742697, -268308348}));
    for (eGEQBellType type : {GEQ_BELL_CONSTANT_Q, GEQ_BELL_NON_CONSTANT_Q, GEQ_BELL_HYBRID_BOOST})
        for (int band : {0, 13, 27})
            for (double gain : {-12.0, -3.5, 0.0, 6.0, 12.0}) {
                const double f = sGraphicEQBiquadCalculationConsts::kCentreFrequencies[band];
                const tWords words = cGraphicEQUnit::BellWords(gain, band, type);
                const double expected = type == GEQ_BELL_HYBRID_BOOST ? 1.0 : std::pow(10.0, gain / 20.0);
                // The hybrid boost shapes the skirt: only its far-away response is fixed.
                if (type != GEQ_BELL_HYBRID_BOOST) {
                    EXPECT_NEAR(Magnitude(words, f), expected, 1e-4 * expected) << type << " " << band << " " << gain;
                }
                EXPECT_NEAR(Magnitude(words, 1.0), 1.0, 2e-3) << type << " " << band << " " << gain;
            }
    // A fader far beyond the EQ's range saturates its words instead of overflowing them.
    const tWords loud = cGraphicEQUnit::BellWords(127.0, 27, GEQ_BELL_CONSTANT_Q);
    EXPECT_EQ(loud.mWords[0], SLONG(0x7FFFFFFF));
}

/// Zone 1's graphic EQ and its GEQ-PEQ on the mix processor.
class GraphicEQBench : public cBlockTestBench
{
protected:
    void SetUp() override
    {
        cBlockTestBench::SetUp();
        cPollLockGuard lock;
        mProc = std::make_unique<cFPGAMixProcOrvel>(&mDsp);
    }
    void TearDown() override
    {
        mDriver.reset();
        mGeqPeq.reset();
    }

    void Make(bool reset = false, const char* name = "GEQ, Zone 01")
    {
        mGeqPeq = MakeNetObject<cParametricEQDriver>("GEQ-PEQ, Zone 01", UBYTE(8), *mStore, 1.0, 1.0 / 96000.0, 96000.0,
                                                     SLONG(0x10000000), kBase, mProc.get(), reset, false, false,
                                                     UBYTE(0), UBYTE(0));
        mDriver = MakeNetObject<cGraphicEQDriver>(name, mProc.get(), kBase, kDry, kWet, *mStore,
                                                  mGeqPeq->GetParametricEQ(), reset);
    }
    cGraphicEQUnit& Unit() { return *mDriver->GetUnit(); }

    /// The bands whose biquads were written since the last Clear, in order.
    std::vector<int> BandsWritten() const
    {
        std::vector<int> bands;
        for (const auto& call : mDsp.Commands())
            if (call.mWords.size() == 5 && call.mAddress >= kBase && call.mAddress < kBase + 5 * kBands)
                bands.push_back((call.mAddress - kBase) / 5);
        return bands;
    }
    /// The single words written to the dry and wet addresses, as "dry on" etc., in order.
    std::vector<std::string> PathWrites() const
    {
        std::vector<std::string> writes;
        for (const auto& call : mDsp.Commands())
            if (call.mAddress == kDry || call.mAddress == kWet)
                writes.push_back(std::string(call.mAddress == kDry ? "dry " : "wet ") + (call.mWords.at(0) == kOn ? "on"
                                                                                         : call.mWords.at(0) == 0
                                                                                             ? "off"
                                                                                             : "?"));
        return writes;
    }
    /// The words of band's biquad as the processor holds them (b2, b1, b0, -a2, -a1).
    std::vector<ULONG> Biquad(int band) const
    {
        std::vector<ULONG> words;
        for (int i = 0; i < 5; ++i)
            words.push_back(mDsp.Word(FDSP_MIX_PROCESSOR, UWORD(kBase + 5 * band + i)));
        return words;
    }
    static std::vector<ULONG> Expected(const tWords& w)
    {
        const auto m = [](SLONG word) { return ULONG(word) & 0xFFFFFFF0u; };
        return {m(w.mWords[2]) | 1u, m(w.mWords[1]), m(w.mWords[0]), m(w.mWords[4]), m(w.mWords[3])};
    }
    void SetFaders(const std::vector<std::pair<int, double>>& faders)
    {
        for (const auto& fader : faders)
            Send(Unit(), UWORD(kFader + fader.first), Word(Code(fader.second)), mEditor);
    }
    std::vector<int> InformedBands(size_t from) const
    {
        std::vector<int> bands;
        const std::vector<sSeenMessage> seen = mEditor.Received();
        for (size_t i = from; i < seen.size(); ++i)
            if (seen[i].method == kBandWords)
                bands.push_back(seen[i].payload.at(0));
        return bands;
    }

    cRecordingFDSPDriver mDsp;
    std::unique_ptr<cFPGAMixProcOrvel> mProc;
    tNetObjectPtr<cParametricEQDriver> mGeqPeq;
    tNetObjectPtr<cGraphicEQDriver> mDriver;
};

// A fresh store loads the defaults: flat faders and words, bypass off, type 0, written to all 28
// biquads behind a ten-tick mute.
TEST_F(GraphicEQBench, AFreshUnitIsFlatAndMutesForTenTicks)
{
    mDsp.Clear();
    Make();
    EXPECT_EQ(Unit().GetType(), 0);
    EXPECT_FALSE(Unit().GetBypass());
    EXPECT_TRUE(Unit().GetRecallFilter());
    EXPECT_FALSE(mGeqPeq->GetParametricEQ()->IsEnabled());
    for (int j = 0; j < kBands; ++j) {
        EXPECT_EQ(Unit().GetFader(j), 0x8000);
        EXPECT_EQ(Biquad(j), Expected(cGraphicEQUnit::DefaultWords(j))) << j;
    }
    EXPECT_EQ(PathWrites(), (std::vector<std::string>{"dry off", "wet on", "wet off"}));
    mDsp.Clear();
    for (int t = 1; t <= 9; ++t)
        Tick();
    EXPECT_TRUE(PathWrites().empty());
    Tick();
    EXPECT_EQ(PathWrites(), (std::vector<std::string>{"wet on"}));
    EXPECT_FALSE(Unit().GetTempMute());
}

struct sCorrectionCase
{
    const char* name;
    std::vector<std::pair<int, double>> faders;
    std::vector<int> recomputed;
};

class GraphicEQCorrection : public GraphicEQBench, public ::testing::WithParamInterface<sCorrectionCase>
{
};

// The corrected gains match the single-precision reference exactly; only the bands whose
// corrected gain moved (or whose fader message came) are recomputed, written and informed.
TEST_P(GraphicEQCorrection, MatchesTheReference)
{
    const sCorrectionCase& c = GetParam();
    Make();
    Subscribe(Unit(), mEditor, kBandWords);
    for (int t = 0; t < 10; ++t)
        Tick();
    const size_t from = mEditor.Received().size();
    mDsp.Clear();
    SetFaders(c.faders);
    EXPECT_TRUE(BandsWritten().empty()) << "computed on the tick";
    Tick();

    std::vector<float> faders(kBands, 0.0f);
    for (const auto& fader : c.faders)
        faders[size_t(fader.first)] = float(UWORDToGain(Code(fader.second))) / 256.0f;
    const std::vector<float> reference = RefCorrectedGains(faders);
    for (int j = 0; j < kBands; ++j) {
        EXPECT_EQ(Unit().GetAppliedGain(j), reference[size_t(j)]) << "band " << j;
        const bool recomputed = std::count(c.recomputed.begin(), c.recomputed.end(), j) != 0;
        const tWords words = recomputed ? cGraphicEQUnit::BellWords(reference[size_t(j)], j, GEQ_BELL_CONSTANT_Q)
                                        : cGraphicEQUnit::DefaultWords(j);
        EXPECT_EQ(Unit().GetWords(j), words) << "band " << j;
        if (recomputed) {
            EXPECT_EQ(Biquad(j), Expected(words)) << "band " << j;
        }
    }
    EXPECT_EQ(BandsWritten(), c.recomputed);
    EXPECT_EQ(InformedBands(from), c.recomputed);
}

INSTANTIATE_TEST_SUITE_P(Table, GraphicEQCorrection,
                         ::testing::Values(sCorrectionCase{"one band to 0 dB", {{7, 0.0}}, {7}},
                                           sCorrectionCase{"plus 6 on one band", {{10, 6.0}}, {9, 10, 11}},
                                           sCorrectionCase{
                                               "three raised", {{14, 6.0}, {15, 6.0}, {16, 6.0}}, {13, 14, 15, 16, 17}},
                                           sCorrectionCase{"edge band cut", {{0, -9.0}}, {0, 1, 2}}));

// ---- An independent reference for every graphic type ----
//
// Written from the block's formulas alone: the centre frequencies, the band constants, the three
// neighbour-error estimates, the correction classes and passes, the bells and the word rule. The
// gains follow the unit's single precision; the bells are computed in double.

namespace geqref {

constexpr double kPi = 3.141592653589793;
constexpr double kSampleRate = 96000.0;
const double kCentres[kBands] = {31.25,  39.37,  49.6,   62.5,    78.75,   99.2,    125.0,   157.49, 198.4,  250.0,
                                 314.98, 396.85, 500.0,  629.963, 793.702, 1000.0,  1260.0,  1587.0, 1999.0, 2519.0,
                                 3174.0, 3999.0, 5038.0, 6347.0,  7997.0,  10080.0, 12699.0, 16000.0};

enum eBell
{
    CONSTANT_Q = 0,
    NON_CONSTANT_Q = 1,
    HYBRID_BOOST = 2
};

struct sClassPass
{
    float scale;
    int exponent;
};
// Per correction class, passes 1 to 3.
const sClassPass kClasses[4][3] = {
    {{0.00092f, 3}, {0.00092f, 3}, {0.00092f, 3}},
    {{0.05f, 1}, {0.05f, 1}, {0.08f, 1}},
    {{0.07f, 1}, {0.2f, 1}, {0.35f, 1}},
    {{0.11f, 1}, {0.0007f, 3}, {0.0007f, 3}},
};

/// Correction class and bell of a band of GEQ type 0 to 3 whose fader is at gain dB.
void ClassAndBell(int type, float gain, int& correctionClass, eBell& bell)
{
    switch (type) {
    case 1:
        correctionClass = 1;
        bell = NON_CONSTANT_Q;
        return;
    case 2:
        correctionClass = 2;
        bell = CONSTANT_Q;
        return;
    case 3:
        correctionClass = gain >= 0.0f ? 3 : 0;
        bell = gain >= 0.0f ? HYBRID_BOOST : CONSTANT_Q;
        return;
    default:
        correctionClass = 0;
        bell = CONSTANT_Q;
        return;
    }
}

double Polynomial(int distance, double x)
{
    static const double kTerms[3][6] = {{0.7751, 0.04032, -0.02241, 0.00184, -3.889e-5, -5.447e-7},
                                        {0.4642, 0.05109, -0.03701, 0.005445, -3.402e-4, 7.986e-6},
                                        {0.273, 0.02509, -0.02381, 0.003857, -2.596e-4, 6.478e-6}};
    double sum = 0.0;
    for (int power = 1; power <= 6; ++power)
        sum += kTerms[distance - 1][power - 1] * std::pow(x, power);
    return sum;
}

/// What a neighbour at distance d with gain magnitude x adds at a band's centre.
float NeighbourError(eBell bell, int d, float x)
{
    switch (bell) {
    case CONSTANT_Q:
        if (d == 1)
            return 0.177f * x + 0.0266f * x * x;
        if (d == 2)
            return 0.073f * x + 0.001f * x * x * x;
        return 0.0255f * x + 0.0004f * x * x + 0.00053f * x * x * x;
    case NON_CONSTANT_Q: {
        // Tabulated per 1/8 dB up to 12 dB, the nearest entry, the last beyond the end.
        const int index = std::min(int(std::trunc(8.0f * x + 0.5f)), 96);
        return float(Polynomial(d, index / 8.0));
    }
    case HYBRID_BOOST: {
        const float linear[3] = {0.597f, 0.2599f, 0.126f};
        const float cubic[3] = {0.0007f, 0.0003f, 0.00013f};
        return linear[d - 1] * x - cubic[d - 1] * x * x * x;
    }
    }
    return 0.0f;
}

/// The corrected, quantised gains and the bells of GEQ type for fader gains in dB.
std::vector<float> CorrectedGains(int type, const std::vector<float>& faders, std::vector<eBell>& bells)
{
    std::vector<float> g = faders;
    std::vector<int> classes(kBands);
    bells.assign(kBands, CONSTANT_Q);
    for (int j = 0; j < kBands; ++j)
        ClassAndBell(type, faders[size_t(j)], classes[size_t(j)], bells[size_t(j)]);
    for (int pass = 0; pass < 3; ++pass) {
        const int reach = pass + 1;
        for (int step = 0; step < kBands; ++step) {
            const int k = pass == 1 ? kBands - 1 - step : step;
            float error = 0.0f;
            for (int n = k - reach; n <= k + reach; ++n) {
                if (n == k || n < 0 || n >= kBands)
                    continue;
                const float x = g[size_t(n)];
                const float e = NeighbourError(bells[size_t(n)], std::abs(n - k), std::fabs(x));
                error += x < 0.0f ? -e : e;
            }
            const sClassPass& c = kClasses[classes[size_t(k)]][pass];
            g[size_t(k)] -= float(double(c.scale) * std::pow(double(error), double(c.exponent)));
        }
    }
    for (float& gain : g)
        gain = std::trunc(gain * 256.0f) / 256.0f;
    return g;
}

/// The five words (b0, b1, b2, -a1, -a2) of band's bell at gain dB.
std::vector<SLONG> BellWords(double gain, int band, eBell bell)
{
    const double f = kCentres[band];
    const double omega = 2.0 * kPi * f;
    const double K = omega / std::tan(kPi * f / kSampleRate);
    const double a = 1.0 + 5.06e-6 * f - 2.79e-9 * f * f;
    const double constantQ = omega / (a * 4.318);
    const double A = std::pow(10.0, gain / 20.0);
    double bn = 0.0;
    double bd = 0.0;
    if (bell == HYBRID_BOOST) {
        const double B = constantQ / 0.401520018;
        const double k = (A - 1.0) / (A + 1.0);
        bn = (1.0 + k) * B;
        bd = (1.0 - k) * B;
    } else {
        const double B = bell == CONSTANT_Q ? constantQ : (omega / a) / (0.0448 * gain * gain + 1.1);
        bn = A >= 1.0 ? A * B : B;
        bd = A >= 1.0 ? B : B / A;
    }
    const double den = K * K + bd * K + omega * omega;
    const double b0 = (K * K + bn * K + omega * omega) / den;
    const double b1 = 2.0 * (omega * omega - K * K) / den;
    const double b2 = (K * K - bn * K + omega * omega) / den;
    const double minusA2 = -(K * K - bd * K + omega * omega) / den;
    const auto word = [](double c) { return SLONG(std::trunc(c * 268435456.0) + 8.0); };
    return {word(b0), word(b1), word(b2), word(-b1), word(minusA2)};
}

} // namespace geqref

TEST(GraphicEQReference, FlatWordsOfTheReferenceAreTheStoredDefaults)
{
    // Anchors the reference itself: band 0's flat words as the block stores them by default.
    EXPECT_EQ(geqref::BellWords(0.0, 0, geqref::CONSTANT_Q),
              (std::vector<SLONG>{268435464, -536742681, 268308364, 536742697, -268308348}));
}

struct sTypeCase
{
    const char* name;
    int type;
    std::vector<std::pair<int, double>> faders;
};

void PrintTo(const sTypeCase& c, std::ostream* os)
{
    *os << "type " << c.type << ", " << c.name;
}

class GraphicEQTypes : public GraphicEQBench, public ::testing::WithParamInterface<sTypeCase>
{
};

// In every graphic type the corrected gains, the bell of each band, its words and the biquads
// written match the reference; only the bands whose corrected gain moved or whose fader message
// came are recomputed, written and informed.
TEST_P(GraphicEQTypes, MatchTheReference)
{
    const sTypeCase& c = GetParam();
    Make();
    Subscribe(Unit(), mEditor, kBandWords);
    if (c.type != 0) {
        Send(Unit(), kType, {UBYTE(c.type)}, mEditor);
        Tick();
    }
    for (int t = 0; t < 10; ++t)
        Tick();
    const size_t from = mEditor.Received().size();
    mDsp.Clear();
    SetFaders(c.faders);
    Tick();

    std::vector<float> faders(kBands, 0.0f);
    std::vector<int> recomputed;
    for (const auto& fader : c.faders) {
        faders[size_t(fader.first)] = float(std::lround(fader.second * 256.0)) / 256.0f;
        recomputed.push_back(fader.first);
    }
    std::vector<geqref::eBell> bells;
    const std::vector<float> gains = geqref::CorrectedGains(c.type, faders, bells);
    for (int j = 0; j < kBands; ++j)
        if (gains[size_t(j)] != 0.0f)
            recomputed.push_back(j);
    std::sort(recomputed.begin(), recomputed.end());
    recomputed.erase(std::unique(recomputed.begin(), recomputed.end()), recomputed.end());

    for (int j = 0; j < kBands; ++j) {
        EXPECT_EQ(Unit().GetAppliedGain(j), gains[size_t(j)]) << "band " << j;
        EXPECT_EQ(int(Unit().GetBellType(j)), int(bells[size_t(j)])) << "band " << j;
        const std::vector<SLONG> expected = geqref::BellWords(double(gains[size_t(j)]), j, bells[size_t(j)]);
        const tWords words = Unit().GetWords(j);
        for (int i = 0; i < 5; ++i) {
            // Within one step of the last place: the two sides may round a product differently.
            EXPECT_NEAR(double(words.mWords[i]), double(expected[size_t(i)]), 1.0) << "band " << j << " word " << i;
        }
    }
    EXPECT_EQ(BandsWritten(), recomputed);
    EXPECT_EQ(InformedBands(from), recomputed);
    for (int j : recomputed)
        EXPECT_EQ(Biquad(j), Expected(Unit().GetWords(j))) << "band " << j;
}

std::vector<std::pair<int, double>> EveryBand()
{
    // Boosts and cuts of several sizes, fractions of a dB included, on all 28 bands.
    std::vector<std::pair<int, double>> faders;
    for (int j = 0; j < kBands; ++j)
        faders.emplace_back(j, ((j % 5) - 2) * 4.5 + (j % 3) * (10.0 / 256.0));
    return faders;
}

std::vector<sTypeCase> TypeCases()
{
    const std::vector<std::pair<const char*, std::vector<std::pair<int, double>>>> patterns = {
        {"one boost", {{10, 6.0}}},
        {"one cut", {{10, -6.0}}},
        {"three raised", {{14, 6.0}, {15, 6.0}, {16, 6.0}}},
        {"boosts beside cuts", {{3, 12.0}, {4, -12.0}, {5, 9.5}, {20, -3.25}, {21, 3.25}}},
        {"the edges", {{0, 12.0}, {1, 12.0}, {26, -12.0}, {27, -12.0}}},
        {"beyond 12 dB", {{12, 15.0}, {13, 15.0}, {18, -15.0}}},
        {"every band", EveryBand()},
    };
    std::vector<sTypeCase> cases;
    for (int type = 0; type < 4; ++type)
        for (const auto& pattern : patterns)
            cases.push_back(sTypeCase{pattern.first, type, pattern.second});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllGraphicTypes, GraphicEQTypes, ::testing::ValuesIn(TypeCases()));

TEST_F(GraphicEQBench, NeighboursAreLoweredAndTheMiddleOfThreeIsLowest)
{
    Make();
    SetFaders({{10, 6.0}});
    Tick();
    EXPECT_EQ(Unit().GetAppliedGain(10), 6.0f);
    for (int neighbour : {9, 11}) {
        EXPECT_LT(Unit().GetAppliedGain(neighbour), 0.0f);
        EXPECT_GE(Unit().GetAppliedGain(neighbour), -16.0f / 256.0f) << "a few 1/256 dB";
        EXPECT_EQ(Unit().GetFader(neighbour), 0x8000) << "the fader itself stays";
    }
    SetFaders({{10, 0.0}, {14, 6.0}, {15, 6.0}, {16, 6.0}});
    Tick();
    EXPECT_LT(Unit().GetAppliedGain(15), Unit().GetAppliedGain(14));
    EXPECT_LT(Unit().GetAppliedGain(15), Unit().GetAppliedGain(16));
    EXPECT_EQ(Unit().GetAppliedGain(10), 0.0f);
}

// Defaults and recalled words replace what the correction last computed: the same faders set
// again must give the same words, neighbours included (they used to keep the flat words, as
// their corrected gain matched the one computed before the defaults).
TEST_F(GraphicEQBench, AfterDefaultsOrARecallTheSameFadersGiveTheSameWords)
{
    Make();
    Send(Unit(), M_ALL_GET_CURRENT_STORE, {}, mEditor);
    const tBytes flat = mEditor.Received().back().payload;
    SetFaders({{10, 6.0}});
    Tick();
    const tWords neighbour = Unit().GetWords(9);
    ASSERT_NE(neighbour, cGraphicEQUnit::DefaultWords(9));

    Send(Unit(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(Unit().GetWords(9), cGraphicEQUnit::DefaultWords(9));
    SetFaders({{10, 6.0}});
    Tick();
    EXPECT_EQ(Unit().GetWords(9), neighbour) << "after the defaults";
    EXPECT_EQ(Biquad(9), Expected(neighbour));

    Send(Unit(), M_ALL_SET_CURRENT_STORE, flat, mEditor);
    EXPECT_EQ(Unit().GetWords(9), cGraphicEQUnit::DefaultWords(9));
    SetFaders({{10, 6.0}});
    Tick();
    EXPECT_EQ(Unit().GetWords(9), neighbour) << "after a recall";
    EXPECT_EQ(Unit().GetWords(11), cGraphicEQUnit::BellWords(Unit().GetAppliedGain(11), 11, GEQ_BELL_CONSTANT_Q));
}

// Type 3: a boosted band is a hybrid-boost bell, a cut band a constant-Q bell.
TEST_F(GraphicEQBench, TypeThreeShapesBoostsAndCutsApart)
{
    Make();
    Send(Unit(), kType, {3}, mEditor);
    SetFaders({{4, 6.0}, {20, -6.0}});
    Tick();
    EXPECT_EQ(Unit().GetBellType(4), GEQ_BELL_HYBRID_BOOST);
    EXPECT_EQ(Unit().GetBellType(20), GEQ_BELL_CONSTANT_Q);
    EXPECT_EQ(Unit().GetWords(4), cGraphicEQUnit::BellWords(Unit().GetAppliedGain(4), 4, GEQ_BELL_HYBRID_BOOST));
    EXPECT_EQ(Unit().GetWords(20), cGraphicEQUnit::BellWords(Unit().GetAppliedGain(20), 20, GEQ_BELL_CONSTANT_Q));
}

// Words computed under one graphic mode do not suit another: a change between graphic modes
// recomputes every band on the next tick (the bands would otherwise keep the old mode's shape
// until a fader moved).
TEST_F(GraphicEQBench, AChangeBetweenGraphicModesRecomputesEveryBand)
{
    Make();
    SetFaders({{12, 6.0}});
    Tick();
    const tWords constQ = Unit().GetWords(12);
    Send(Unit(), kType, {1}, mEditor);
    mDsp.Clear();
    Tick();
    EXPECT_EQ(BandsWritten().size(), size_t(kBands));
    EXPECT_EQ(Unit().GetBellType(12), GEQ_BELL_NON_CONSTANT_Q);
    EXPECT_NE(Unit().GetWords(12), constQ);
    EXPECT_EQ(Unit().GetWords(12), cGraphicEQUnit::BellWords(Unit().GetAppliedGain(12), 12, GEQ_BELL_NON_CONSTANT_Q));
}

// Type 4 hands the biquads to the GEQ-PEQ: 28 flat biquads, dry off, wet on, the GEQ-PEQ
// enabled (its 8 bands written over the first 8). Faders moved meanwhile are kept and computed
// once a graphic mode returns, which writes the stored words and mutes for ten ticks.
TEST_F(GraphicEQBench, TheParametricModeInAndOut)
{
    Make();
    SetFaders({{3, 4.0}});
    Tick();
    const tWords stored = Unit().GetWords(3);
    for (int t = 0; t < 10; ++t)
        Tick();
    mDsp.Clear();
    Send(Unit(), kType, {4}, mEditor);
    const std::vector<ULONG> flat{1, 0, kOn, 0, 0};
    for (int j = 8; j < kBands; ++j)
        EXPECT_EQ(Biquad(j), flat) << j;
    const std::vector<int> written = BandsWritten();
    std::vector<int> expectedOrder;
    for (int j = 0; j < kBands; ++j)
        expectedOrder.push_back(j);
    for (int j = 0; j < 8; ++j)
        expectedOrder.push_back(j);
    EXPECT_EQ(written, expectedOrder) << "28 flat bands, then the GEQ-PEQ's 8 over the first";
    EXPECT_EQ(PathWrites(), (std::vector<std::string>{"dry off", "wet on"}));
    EXPECT_TRUE(mGeqPeq->GetParametricEQ()->IsEnabled());

    mDsp.Clear();
    SetFaders({{20, 3.0}});
    Tick();
    EXPECT_TRUE(mDsp.Commands().empty()) << "nothing is computed in the parametric mode";
    EXPECT_TRUE(Unit().GetRecalculate());
    EXPECT_EQ(Unit().GetFader(20), Code(3.0));

    Send(Unit(), kType, {0}, mEditor);
    EXPECT_FALSE(mGeqPeq->GetParametricEQ()->IsEnabled());
    EXPECT_EQ(BandsWritten().size(), size_t(kBands));
    EXPECT_EQ(Biquad(3), Expected(stored));
    EXPECT_EQ(PathWrites(), (std::vector<std::string>{"dry off", "wet on", "wet off"}));
    mDsp.Clear();
    Tick();
    EXPECT_FALSE(Unit().GetRecalculate());
    EXPECT_NE(Unit().GetAppliedGain(20), 0.0f);
    for (int t = 0; t < 9; ++t)
        Tick();
    EXPECT_EQ(PathWrites(), (std::vector<std::string>{"wet on"}));
}

// The settings message entering type 4 enters the parametric mode as the type message does
// (it used to leave the graphic biquads and the dry and wet words in place).
TEST_F(GraphicEQBench, SettingsEnteringTypeFourFlattenTheBands)
{
    Make();
    SetFaders({{5, 6.0}});
    Tick();
    for (int t = 0; t < 10; ++t)
        Tick();
    cVNNetMessage settings;
    // bypass off, type 4, the unit's own bands.
    tBytes payload{0, 4};
    for (int j = 0; j < kBands; ++j) {
        for (UBYTE b : Word(Unit().GetFader(j)))
            payload.push_back(b);
        for (SLONG w : Unit().GetWords(j).mWords)
            for (int shift = 24; shift >= 0; shift -= 8)
                payload.push_back(UBYTE(ULONG(w) >> shift));
    }
    mDsp.Clear();
    Send(Unit(), kSettings, payload, mEditor);
    EXPECT_EQ(Unit().GetType(), 4);
    EXPECT_TRUE(mGeqPeq->GetParametricEQ()->IsEnabled());
    EXPECT_EQ(Biquad(20), (std::vector<ULONG>{1, 0, kOn, 0, 0}));
    EXPECT_EQ(PathWrites(), (std::vector<std::string>{"dry off", "wet on"}));
}

TEST_F(GraphicEQBench, BypassWordsAndTheMuteWaitsForTheBypassToLift)
{
    Make();
    mDsp.Clear();
    Send(Unit(), kBypass, {1}, mEditor);
    EXPECT_EQ(PathWrites(), (std::vector<std::string>{"dry on", "wet off"}));
    for (int t = 0; t < 12; ++t)
        Tick();
    EXPECT_TRUE(Unit().GetTempMute()) << "bypassed: the mute waits";
    mDsp.Clear();
    Send(Unit(), kBypass, {0}, mEditor);
    Tick();
    EXPECT_EQ(PathWrites(), (std::vector<std::string>{"dry off", "wet on", "wet on"}));
    EXPECT_FALSE(Unit().GetTempMute());
}

// Status: 619 bytes, version 1; a set of another version changes nothing; a recalled status moves
// words without computing and informs the settings once.
TEST_F(GraphicEQBench, StatusRoundTripAndRefusals)
{
    Make();
    SetFaders({{9, 5.0}});
    Tick();
    size_t from = mEditor.Received().size();
    Send(Unit(), M_ALL_GET_CURRENT_STORE, {}, mEditor);
    std::vector<sSeenMessage> seen = mEditor.Received();
    ASSERT_EQ(seen.size(), from + 1);
    tBytes status = seen.back().payload;
    ASSERT_EQ(status.size(), 619u);
    EXPECT_EQ(status[0], 1);
    EXPECT_EQ((tBytes{status[1 + 22 * 9], status[2 + 22 * 9]}), Word(Code(5.0)));
    EXPECT_EQ(status[617], 0);
    EXPECT_EQ(status[618], 0);

    const tWords band9 = Unit().GetWords(9);
    mDriver->Reset();
    EXPECT_EQ(Unit().GetWords(9), cGraphicEQUnit::DefaultWords(9));
    Subscribe(Unit(), mEditor, kSettings);
    from = mEditor.Received().size();
    mDsp.Clear();
    cRecordingEventLogger log;
    tBytes wrong = status;
    wrong[0] = 2;
    Send(Unit(), M_ALL_SET_CURRENT_STORE, wrong, mEditor);
    EXPECT_TRUE(log.Contains("Version number mismatch"));
    Send(Unit(), M_ALL_SET_CURRENT_STORE, tBytes(status.begin(), status.begin() + 300), mEditor);
    EXPECT_TRUE(mDsp.Commands().empty());
    EXPECT_EQ(Unit().GetFader(9), 0x8000);

    Send(Unit(), M_ALL_SET_CURRENT_STORE, status, mEditor);
    EXPECT_EQ(Unit().GetFader(9), Code(5.0));
    EXPECT_EQ(Unit().GetWords(9), band9);
    EXPECT_EQ(Biquad(9), Expected(band9));
    EXPECT_FALSE(Unit().GetRecalculate()) << "a recalled status is not computed";
    std::vector<UWORD> methods;
    seen = mEditor.Received();
    for (size_t i = from; i < seen.size(); ++i)
        methods.push_back(seen[i].method);
    EXPECT_EQ(methods, (std::vector<UWORD>{kSettings}));
}

// Faders, words, bypass and type are kept; a unit rebuilt in type 4 enters the parametric mode.
TEST_F(GraphicEQBench, KeptAcrossARestart)
{
    Make();
    SetFaders({{2, -4.0}});
    Tick();
    const tWords band2 = Unit().GetWords(2);
    Send(Unit(), kType, {4}, mEditor);
    mDriver.reset();
    mGeqPeq.reset();
    CloseStore();

    OpenStore();
    mDsp.Clear();
    Make();
    EXPECT_EQ(Unit().GetType(), 4);
    EXPECT_EQ(Unit().GetFader(2), Code(-4.0));
    EXPECT_EQ(Unit().GetWords(2), band2);
    EXPECT_TRUE(mGeqPeq->GetParametricEQ()->IsEnabled());
    EXPECT_EQ(Biquad(20), (std::vector<ULONG>{1, 0, kOn, 0, 0}));
}

// A stereo pair: a client's fader reaches the left unit through the intermediate; the left unit
// computes and the right one writes exactly the left one's words.
TEST_F(GraphicEQBench, TheRightUnitOfAPairCopiesTheLeftOnesWords)
{
    Make(false, "GEQ, Zone 01");
    constexpr UWORD kRightBase = 256 + kBase;
    auto right = MakeNetObject<cGraphicEQDriver>("GEQ, Zone 02", mProc.get(), kRightBase, UWORD(256 + kDry),
                                                 UWORD(256 + kWet), *mStore, nullptr, false);
    auto intermediate = MakeNetObject<cGraphicEqIntermediate>(nGraphicEQNames::ZoneIntermediate(1).c_str(),
                                                              "GEQ, Zone 01", "GEQ, Zone 02");
    Deliver();
    EXPECT_EQ(intermediate->GetName(), std::string("GEQ, Zone Channel 01 - Intermediate"));
    Subscribe(*intermediate, mOther, cGraphicEqIntermediate::kGraphInvalidate);
    const size_t from = mOther.Received().size();

    Send(*intermediate, UWORD(cGraphicEqIntermediate::kFader + 6), Word(Code(8.0)), mEditor);
    EXPECT_EQ(Unit().GetFader(6), Code(8.0));
    Tick();
    for (int j : {5, 6, 7}) {
        EXPECT_EQ(right->GetUnit()->GetWords(j), Unit().GetWords(j)) << j;
        EXPECT_EQ(right->GetUnit()->GetFader(j), Unit().GetFader(j)) << j;
        std::vector<ULONG> rightWords;
        for (int i = 0; i < 5; ++i)
            rightWords.push_back(mDsp.Word(FDSP_MIX_PROCESSOR, UWORD(kRightBase + 5 * j + i)));
        EXPECT_EQ(rightWords, Biquad(j)) << j;
        EXPECT_EQ(intermediate->GetWords(j), Unit().GetWords(j)) << j;
    }
    EXPECT_FALSE(right->GetUnit()->GetRecalculate()) << "the right unit computes nothing";
    EXPECT_GT(mOther.CountReceived(cGraphicEqIntermediate::kGraphInvalidate), 0);
    EXPECT_GT(mOther.Received().size(), from);

    // A new client's sync-up of the band words: 28 messages of 21 bytes.
    cRecordingNetObject graph{"SM GEQ Graph", 8};
    intermediate->AddObjectToInformList(0, graph.GetHandle(), cGraphicEqIntermediate::kBandWords,
                                        cGraphicEqIntermediate::kBandWords, 0, 1, false);
    Deliver();
    const std::vector<sSeenMessage> flushed = graph.Received();
    ASSERT_EQ(flushed.size(), size_t(kBands));
    EXPECT_EQ(flushed[6].payload.size(), 21u);
    EXPECT_EQ(flushed[6].payload[0], 6);

    intermediate.reset();
    right.reset();
}

TEST(GraphicEQNames, Formats)
{
    EXPECT_EQ(nGraphicEQNames::GraphicEQ("Unused Mix 40"), "GEQ, Unused Mix 40");
    EXPECT_EQ(nGraphicEQNames::XOverIntermediate(2, 3), "GEQ, XOver 02 Way 03 - Intermediate");
}

// ---------------------------------------------------------------------------------------------
// What the intermediate sends, byte for byte, between a stereo pair's units and its clients. Its
// per-band numbers are one above the unit's.

using vntest::cIntermediateBench;
using vntest::Join;
using vntest::sIntermediateCase;

tBytes WordsBytes(const tWords& words)
{
    tBytes bytes;
    for (SLONG word : words.mWords)
        for (int shift : {24, 16, 8, 0})
            bytes.push_back(UBYTE(ULONG(word) >> shift));
    return bytes;
}

/// Words no band has by default.
tWords OtherWords()
{
    tWords words;
    for (int i = 0; i < 5; ++i)
        words.mWords[i] = SLONG(0x01020300 * (i + 1));
    return words;
}

/// The settings record: bypass, type, then fader and words of every band at their defaults but
/// band 0's fader and band 2's words.
tBytes Settings(UBYTE bypass, UWORD fader0, const tWords& words2)
{
    tBytes bytes = {bypass, 0};
    for (int j = 0; j < kBands; ++j)
        bytes = Join(
            {bytes, Word(j == 0 ? fader0 : 0x8000), WordsBytes(j == 2 ? words2 : cGraphicEQUnit::DefaultWords(j))});
    return bytes;
}

class GraphicEqIntermediateBench : public cIntermediateBench
{
protected:
    tNetObjectPtr<cNetObject> Make() override
    {
        return MakeNetObject<cGraphicEqIntermediate>("GEQ, Zone Channel 01 - Intermediate", "Left Block",
                                                     "Right Block");
    }
};

class GraphicEqIntermediateBytes : public GraphicEqIntermediateBench,
                                   public ::testing::WithParamInterface<sIntermediateCase>
{
};

TEST_P(GraphicEqIntermediateBytes, SendsExactlyThis)
{
    EXPECT_EQ(Run(GetParam().steps), GetParam().sent);
}

const tBytes kRecord0 = Join({Word(0x9000), WordsBytes(OtherWords())});
const tBytes kWords3 = Join({{3}, WordsBytes(OtherWords())});
const tBytes kSettings1 = Settings(1, 0x9000, OtherWords());

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphicEqIntermediateBytes,
    ::testing::Values(
        sIntermediateCase{"a client fader reaches the left unit under the unit's number",
                          {{'E', 0x1021, Word(0x9000)}},
                          {{'O', 0x1021, Word(0x9000)}, {'L', 0x1020, Word(0x9000)}}},
        sIntermediateCase{"a client bypass reaches both units",
                          {{'E', 0x1000, {1}}},
                          {{'O', 0x1000, {1}}, {'R', 0x1000, {1}}, {'L', 0x1000, {1}}}},
        sIntermediateCase{"the left unit's type reaches the right one and the clients",
                          {{'L', 0x1002, {4}}},
                          {{'O', 0x1002, {4}}, {'E', 0x1002, {4}}, {'R', 0x1002, {4}}}},
        sIntermediateCase{"a band record's changed fader goes to the clients, the record on to the partner",
                          {{'L', 0x1005, kRecord0}},
                          {{'O', 0x1021, Word(0x9000)},
                           {'E', 0x1021, Word(0x9000)},
                           {'O', 0x1005, kRecord0},
                           {'E', 0x1005, kRecord0},
                           {'R', 0x1004, kRecord0}}},
        sIntermediateCase{"changed band words go to the clients with a graph invalidation",
                          {{'L', 0x1003, kWords3}},
                          {{'O', 0x1003, kWords3}, {'E', 0x1003, kWords3}, {'O', 0x1004, {0}}, {'E', 0x1004, {0}}}},
        sIntermediateCase{"band words equal to the copy go nowhere",
                          {{'L', 0x1003, Join({{3}, WordsBytes(cGraphicEQUnit::DefaultWords(3))})}},
                          {}},
        sIntermediateCase{"band words of a band past 27 are refused", {{'L', 0x1003, Join({{28}, kWords3})}}, {}},
        sIntermediateCase{"the settings record's changes go out, then the record on",
                          {{'L', 0x1001, kSettings1}},
                          {{'O', 0x1021, Word(0x9000)},
                           {'E', 0x1021, Word(0x9000)},
                           {'O', 0x1003, Join({{2}, WordsBytes(OtherWords())})},
                           {'E', 0x1003, Join({{2}, WordsBytes(OtherWords())})},
                           {'O', 0x1000, {1}},
                           {'E', 0x1000, {1}},
                           {'R', 0x1000, {1}},
                           {'O', 0x1004, {0}},
                           {'E', 0x1004, {0}},
                           {'O', 0x1001, kSettings1},
                           {'E', 0x1001, kSettings1},
                           {'R', 0x1001, kSettings1}}},
        sIntermediateCase{"a short fader is refused", {{'E', 0x1021, {0x90}}}, {}},
        sIntermediateCase{"a short settings record is refused", {{'L', 0x1001, tBytes(617, 0)}}, {}},
        sIntermediateCase{"a method past the parameters reaches no one", {{'E', 0x103D, {1}}}, {}}));

TEST_F(GraphicEqIntermediateBench, SyncUpsAnswerFromTheCopies)
{
    ExpectSyncUps({{0x1000, {{0}}},
                   {0x1002, {{0}}},
                   {0x1004, {{0}}},
                   {0x1021, {Word(0x8000)}},
                   {0x103C, {Word(0x8000)}},
                   {0x1001, {}},
                   {0x1005, {}}});
    // Every band's words, one message each.
    const std::vector<tBytes> words = SyncUp(0x1003);
    ASSERT_EQ(words.size(), size_t(kBands));
    for (int j = 0; j < kBands; ++j)
        EXPECT_EQ(words[size_t(j)], Join({{UBYTE(j)}, WordsBytes(cGraphicEQUnit::DefaultWords(j))})) << j;
}

} // namespace

} // namespace GraphicEQTest

/*
 * Checks the biquad formulas, the conversion of a coefficient to its 32-bit word, and the choice
 * of section that the parametric EQ and the crossover make for each band. A formula writes its
 * five outputs into an sCoeffs, whose response is then compared with a reference or with a
 * property of the filter. The realisation suites build on that: they call the same formulas
 * directly for their expected values and demand exact equality, so a fault in a formula itself
 * shows in the earlier suites. Refused types are recognised by marked outputs left untouched and
 * by text caught in a cTraceCapture, which has to exist before the call it observes.
 */
#include "UnitFirmware/Core/Audio/Blocks/BiquadFunctions.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <vector>

// The formulas are checked against an independent reference: the response of each section is
// evaluated directly from its five coefficients, y = b0 x + b1 x1 + b2 x2 + (-a1) y1 + (-a2) y2,
// and compared with the analogue prototype the section stands for, mapped through the bilinear
// transform (or, for the notch, its poles and zeros), and with the properties a filter of that
// kind must have.

namespace BiquadFunctionsTest {
namespace {

using nPEQ::eParametricEqType;
using vntest::cTraceCapture;
using tComplex = std::complex<double>;
using F = cBiquadFunctions;

// The sample rate and its period are separate constants because some formulas take only kT and
// others take both. The two must describe the same rate; if only one is changed, the references
// and the formulas no longer agree.
constexpr double kFs = 96000.0;
constexpr double kT = 1.0 / 96000.0;
constexpr double kPi = 3.141592653589793;

// One section with its feedback coefficients stored negated, as the formulas deliver them. That is
// why Response subtracts na1 and na2 in the denominator. The leading denominator coefficient is
// taken as 1, so Response is meaningful only for coefficients computed with scale 1.
struct sCoeffs
{
    double b0 = 0, b1 = 0, b2 = 0, na1 = 0, na2 = 0;

    /// The section's response at frequency hz.
    tComplex Response(double hz) const
    {
        // One sample of delay is a turn of -2 pi hz T on the unit circle. At 0 Hz it is 1, at
        // 24000 Hz a quarter turn (-j), and at 48000 Hz it is -1, which is how the tests read a
        // section's gain at the two ends of the band.
        const tComplex z1 = std::polar(1.0, -2.0 * kPi * hz * kT);
        return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 - na1 * z1 - na2 * z1 * z1);
    }
    double Magnitude(double hz) const { return std::abs(Response(hz)); }
    // Exact on purpose: it is used where both sides come from the same formula with the same
    // arguments, so a slightly different frequency or Q must show as a difference. A NaN in any
    // coefficient makes two sets unequal, even to themselves.
    bool operator==(const sCoeffs& o) const
    {
        return b0 == o.b0 && b1 == o.b1 && b2 == o.b2 && na1 == o.na1 && na2 == o.na2;
    }
};

// GoogleTest finds this overload through the argument's namespace and uses it in failure messages.
// Without it a mismatch would be printed as raw bytes.
void PrintTo(const sCoeffs& c, std::ostream* os)
{
    *os << "{" << c.b0 << ", " << c.b1 << ", " << c.b2 << ", " << c.na1 << ", " << c.na2 << "}";
}

/// The bilinear variable s at frequency hz for the transform constant k: s = j k tan(pi hz T).
tComplex S(double k, double hz)
{
    // The caller's k must match its prototype. PrewarpedK(f) goes with corners in rad/s, 2 kFs
    // goes with a corner already warped to 2 kFs tan(pi f T), and 1 goes with corners given as
    // bare tangents. The tangent grows without bound towards 48 kHz, so probes stay below that.
    return tComplex(0.0, k * std::tan(kPi * hz * kT));
}

double Amp(double dB)
{
    // 20 dB gives 10 and 6 dB gives about 1.995. A negative gain gives the reciprocal of the
    // positive one, which the mirrored-cut checks rely on.
    return std::pow(10.0, dB / 20.0);
}

/// The constant that maps analogue w to digital f exactly.
double PrewarpedK(double f)
{
    // With this k, S(k, f) is exactly j 2 pi f, so a prototype's centre lands on f without
    // warping. At 24000 Hz the tangent is 1 and k is 2 pi 24000, about 150796; for small f it
    // approaches 2 / T = 192000. f must not be 0, which would give 0 / 0.
    return 2.0 * kPi * f / std::tan(kPi * f * kT);
}

// All lie between 0 and 48 kHz, half the sample rate, so the tangent in S stays finite. 40 kHz is
// included because the bilinear transform bends the frequency axis most near the top.
const double kProbeFrequencies[] = {10.0, 31.5, 100.0, 440.0, 1000.0, 3150.0, 10000.0, 20000.0, 40000.0};

// ---------------------------------------------------------------------------------------------

struct sFormulaCase
{
    const char* name;
    // Holds the call under test, while reference holds the expected response. Both lambdas capture
    // by value, since they run long after the factory function that made them has returned.
    std::function<sCoeffs()> compute;
    std::function<tComplex(double hz)> reference;
};

void PrintTo(const sFormulaCase& c, std::ostream* os)
{
    *os << c.name;
}

// At the centre s * s + w * w vanishes and the response is (1 + k) / (1 - k), which is the gain:
// for 20 dB, k is 9 / 11 and the ratio is 10. Negating G only changes the sign of k, which swaps
// numerator and denominator and makes the cut the reciprocal of the boost.
sFormulaCase BellCase(const char* name, double G, double f, double Q)
{
    return {name,
            [=] {
                sCoeffs c;
                F::Bell(G, f, Q, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2);
                return c;
            },
            [=](double hz) {
                const double w = 2.0 * kPi * f;
                const double x = kPi * f * kT;
                // The factor x / tan(x) cancels the one inside PrewarpedK, so the bandwidth is
                // warped together with the centre. It tends to 1 for low frequencies and falls as
                // f rises.
                const double B = w / (Q * 0.3023944391 * x / std::tan(x));
                const double k = (Amp(G) - 1.0) / (Amp(G) + 1.0);
                const tComplex s = S(PrewarpedK(f), hz);
                return (s * s + (1.0 + k) * B * s + w * w) / (s * s + (1.0 - k) * B * s + w * w);
            }};
}

sFormulaCase ConstantQBellCase(const char* name, double G, double f, double Q)
{
    return {name,
            [=] {
                sCoeffs c;
                F::ConstantQBell(G, f, Q, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2);
                return c;
            },
            [=](double hz) {
                const double w = 2.0 * kPi * f;
                const double x = kPi * f * kT;
                const double B = w / (Q * x / std::tan(x));
                const double A = Amp(G);
                // A boost widens the numerator to A * B and leaves the denominator at B; a cut
                // leaves the numerator and widens the denominator to B / A. Both give Bn / Bd = A
                // at the centre. At 0 dB the first branch applies, both widths are B and the
                // section is flat.
                const double Bn = A >= 1.0 ? A * B : B;
                const double Bd = A >= 1.0 ? B : B / A;
                const tComplex s = S(PrewarpedK(f), hz);
                return (s * s + Bn * s + w * w) / (s * s + Bd * s + w * w);
            }};
}

// At s = 0 the response is the ratio of the two corners, A, and for large s it tends to 1. The
// corners always add up to 2 pi w, so the gain moves them apart around a fixed sum.
sFormulaCase LFShelfCase(const char* name, double G, double f)
{
    return {name,
            [=] {
                sCoeffs c;
                F::LFShelf(G, f, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2);
                return c;
            },
            [=](double hz) {
                const double A = Amp(G);
                const double w = 2.0 * kPi * f;
                const tComplex s = S(PrewarpedK(f), hz);
                return (s + 2.0 * kPi * w * A / (A + 1.0)) / (s + 2.0 * kPi * w / (A + 1.0));
            }};
}

// The mirror of the low shelf: 1 at s = 0 and A for large s. The value d is 0.159 * 2 pi f, about
// 0.999 f, so this shelf's corners are scaled by f itself and not by 2 pi f as a plain angular
// frequency would be.
sFormulaCase HFShelfCase(const char* name, double G, double f)
{
    return {name,
            [=] {
                sCoeffs c;
                F::HFShelf(G, f, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2);
                return c;
            },
            [=](double hz) {
                const double A = Amp(G);
                const double d = 0.159 * 2.0 * kPi * f;
                const tComplex s = S(PrewarpedK(f), hz);
                return (d + A / (A + 1.0) * s) / (d + 1.0 / (A + 1.0) * s);
            }};
}

sFormulaCase PassCase(const char* name, bool high, double Q, double f)
{
    return {name,
            [=] {
                sCoeffs c;
                if (high)
                    F::HPF(Q, f, 1.0, kT, kFs, c.b0, c.b1, c.b2, c.na1, c.na2);
                else
                    F::LPF(Q, f, 1.0, kT, kFs, c.b0, c.b1, c.b2, c.na1, c.na2);
                return c;
            },
            [=](double hz) {
                // The corner is warped here and not in k, so s at f is exactly j W. There s * s +
                // W * W vanishes and the magnitude is simply Q: 0.7071 gives -3.01 dB, and Q 1
                // gives 0 dB. The cascade tests further down depend on this.
                const double W = 2.0 * kFs * std::tan(kPi * f * kT);
                const tComplex s = S(2.0 * kFs, hz);
                return (high ? s * s : tComplex(W * W)) / (s * s + W / Q * s + W * W);
            }};
}

sFormulaCase RCCase(const char* name, bool high, double f)
{
    return {name,
            [=] {
                sCoeffs c;
                if (high)
                    F::HPRC(f, 1.0, kT, kFs, c.b0, c.b1, c.b2, c.na1, c.na2);
                else
                    F::LPRC(f, 1.0, kT, kFs, c.b0, c.b1, c.b2, c.na1, c.na2);
                return c;
            },
            [=](double hz) {
                // The same warping as for the second-order passes. At f the magnitude of W / (jW +
                // W) is 0.7071, so one first-order section is 3 dB down at its frequency.
                const double W = 2.0 * kFs * std::tan(kPi * f * kT);
                const tComplex s = S(2.0 * kFs, hz);
                return (high ? s : tComplex(W)) / (s + W);
            }};
}

sFormulaCase Shelf2ndCase(const char* name, bool high, double G, double f, double shape)
{
    return {name,
            [=] {
                sCoeffs c;
                if (high)
                    F::HFShelf2nd(G, f, shape, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2);
                else
                    F::LFShelf2nd(G, f, shape, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2);
                return c;
            },
            [=](double hz) {
                // r is the amplitude of half the gain in decibels, and P / M equals r. The shelf's
                // end carries P * P / (M * M), which is r squared and so the full gain: for +6 dB,
                // r is about 1.413 and its square 1.995. The shape factor multiplies numerator and
                // denominator alike at the far end, so the gain there stays 1 whatever the shape.
                const double r = std::sqrt(Amp(G));
                const double k = (r - 1.0) / (r + 1.0);
                const double P = kPi * (1.0 + k);
                const double M = kPi * (1.0 - k);
                const double w = 2.0 * kPi * f;
                const tComplex s = S(PrewarpedK(f), hz);
                if (high)
                    return (P * P * s * s + 2.0 * P * w * s + shape * w * w) /
                           (M * M * s * s + 2.0 * M * w * s + shape * w * w);
                return (shape * s * s + 2.0 * P * w * s + P * P * w * w) /
                       (shape * s * s + 2.0 * M * w * s + M * M * w * w);
            }};
}

sFormulaCase BandPassCase(const char* name, double Q, double f)
{
    return {name,
            [=] {
                sCoeffs c;
                F::BandPass(Q, f, kT, c.b0, c.b1, c.b2, c.na1, c.na2);
                return c;
            },
            [=](double hz) {
                // Two edges whose product is f squared and whose difference is f / Q, each
                // pre-warped on its own.
                const double r = std::sqrt(1.0 / (Q * Q) + 4.0);
                // For Q 2 at 1 kHz, r is about 2.062 and the edges are about 1280.8 Hz and 780.8
                // Hz: 500 Hz apart, with a product of one million. They are already tangents, so
                // the variable below uses k = 1.
                const double e = std::tan(kPi * kT * f * (r + 1.0 / Q) / 2.0);
                const double g = std::tan(kPi * kT * f * (r - 1.0 / Q) / 2.0);
                const tComplex s = S(1.0, hz);
                return (e - g) * s / (s * s + (e - g) * s + e * g);
            }};
}

sFormulaCase FirstOrderAllpassCase(const char* name, bool high, double f)
{
    return {name,
            [=] {
                sCoeffs c;
                if (high)
                    F::AllpassHPF(f, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2);
                else
                    F::AllpassLPF(f, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2);
                return c;
            },
            [=](double hz) {
                // The factor sets where the phase has turned by a quarter: at 0.954 f for the high
                // form and 1.112 f for the low form, so 286.2 Hz for a 300 Hz high section. The
                // two forms also differ in sign: at 0 Hz the high one gives +1 and the low one -1.
                const double t1 = std::tan((high ? 0.477 : 0.556) * 2.0 * kPi * f * kT);
                const tComplex s = S(1.0, hz);
                return high ? (t1 - s) / (t1 + s) : (s - t1) / (s + t1);
            }};
}

// The radius is the one the index has to select, so these cases pin the values the formula uses as
// well as its shape. The closer the radius is to 1, the narrower the notch: its width is roughly
// (1 - radius) / (pi T), about 40 Hz for 0.998691.
sFormulaCase NotchCase(const char* name, double f, int index, double radius)
{
    return {name,
            [=] {
                sCoeffs c;
                F::Notch(f, index, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2);
                return c;
            },
            [=](double hz) {
                // Zeros on the unit circle at f, poles just inside them.
                const tComplex z1 = std::polar(1.0, -2.0 * kPi * hz * kT);
                // Pole and zero share this angle. At hz = f the product p * z1 is 1, so the
                // numerator is 0 while the radius keeps the denominator away from 0.
                const tComplex p = std::polar(1.0, 2.0 * kPi * f * kT);
                return (1.0 - p * z1) * (1.0 - std::conj(p) * z1) /
                       ((1.0 - radius * p * z1) * (1.0 - radius * std::conj(p) * z1));
            }};
}

class Formula : public ::testing::TestWithParam<sFormulaCase>
{
};

// Compares complex values, so a section with the right magnitude but the wrong phase or sign fails
// too. This matters for the all-passes, whose magnitude alone says nothing about their corner.
TEST_P(Formula, MatchesItsPrototypeAtEveryProbe)
{
    const sFormulaCase& c = GetParam();
    const sCoeffs coeffs = c.compute();
    for (double hz : kProbeFrequencies) {
        const tComplex expected = c.reference(hz);
        const tComplex actual = coeffs.Response(hz);
        // The tolerance is relative for responses above 1 and absolute below. An +18 dB bell is
        // allowed about 8e-9 at its peak, while a probe deep in a stop band or on a notch's zero
        // is not held to a relative error it could not meet.
        EXPECT_NEAR(std::abs(actual - expected), 0.0, 1e-9 * std::max(1.0, std::abs(expected))) << hz << " Hz";
    }
}

// Both signs of gain are needed for the constant-Q bell, since boost and cut take different
// branches. The notch indices 7 and -1 lie outside the range and must end at the last and first
// radius instead of reading past them.
INSTANTIATE_TEST_SUITE_P(BiquadFunctions, Formula,
                         ::testing::Values(BellCase("bell +6 dB 1 kHz Q 1", 6.0, 1000.0, 1.0),
                                           BellCase("bell -12 dB 200 Hz Q 4", -12.0, 200.0, 4.0),
                                           BellCase("bell +18 dB 12 kHz Q 0.5", 18.0, 12000.0, 0.5),
                                           ConstantQBellCase("constant-Q bell +9 dB 2 kHz Q 2", 9.0, 2000.0, 2.0),
                                           ConstantQBellCase("constant-Q bell -9 dB 2 kHz Q 2", -9.0, 2000.0, 2.0),
                                           LFShelfCase("low shelf +6 dB 100 Hz", 6.0, 100.0),
                                           LFShelfCase("low shelf -10 dB 1 kHz", -10.0, 1000.0),
                                           HFShelfCase("high shelf +6 dB 5 kHz", 6.0, 5000.0),
                                           HFShelfCase("high shelf -6 dB 2 kHz", -6.0, 2000.0),
                                           PassCase("high-pass Q 0.707 100 Hz", true, F::kButterworthQ, 100.0),
                                           PassCase("low-pass Q 1 5 kHz", false, 1.0, 5000.0),
                                           PassCase("low-pass Q 0.54 20 kHz", false, F::kButterworth24FirstQ, 20000.0),
                                           RCCase("first-order low-pass 500 Hz", false, 500.0),
                                           RCCase("first-order high-pass 80 Hz", true, 80.0),
                                           Shelf2ndCase("second-order low shelf +6 dB 200 Hz", false, 6.0, 200.0, 1.0),
                                           Shelf2ndCase("second-order high shelf -6 dB 4 kHz", true, -6.0, 4000.0, 0.5),
                                           BandPassCase("band-pass Q 2 1 kHz", 2.0, 1000.0),
                                           FirstOrderAllpassCase("first-order all-pass (low) 1 kHz", false, 1000.0),
                                           FirstOrderAllpassCase("first-order all-pass (high) 300 Hz", true, 300.0),
                                           NotchCase("notch 60 Hz index 1", 60.0, 1, 0.998691),
                                           NotchCase("notch index 7 uses the last radius", 1000.0, 7, 0.996729),
                                           NotchCase("notch index -1 uses the first radius", 1000.0, -1, 0.999673)));

// ---------------------------------------------------------------------------------------------
// What a filter of each kind must do.

struct sBellCase
{
    bool constantQ;
    double G, f, Q;
};

class BellResponse : public ::testing::TestWithParam<sBellCase>
{
protected:
    // The gain is a parameter apart from the case so that one case can be built at its own gain,
    // at the opposite gain and at 0 dB with the same frequency and Q. The scale s divides the
    // coefficients and stays 1 wherever a response is taken.
    static sCoeffs Make(const sBellCase& c, double G, double s = 1.0)
    {
        sCoeffs x;
        if (c.constantQ)
            F::ConstantQBell(G, c.f, c.Q, s, kT, x.b0, x.b1, x.b2, x.na1, x.na2);
        else
            F::Bell(G, c.f, c.Q, s, kT, x.b0, x.b1, x.b2, x.na1, x.na2);
        return x;
    }
};

// Runs the same checks on both bell kinds. The reciprocal check multiplies magnitudes at each
// probe and not only at the centre, so a cut with the right depth but a different width is caught.
TEST_P(BellResponse, GainAtItsFrequencyMirroredCutAndFlatAtZero)
{
    const sBellCase& c = GetParam();
    EXPECT_NEAR(Make(c, c.G).Magnitude(c.f), Amp(c.G), 1e-9 * Amp(c.G));
    // A cut of the same size is the reciprocal response.
    for (double hz : kProbeFrequencies)
        EXPECT_NEAR(Make(c, c.G).Magnitude(hz) * Make(c, -c.G).Magnitude(hz), 1.0, 1e-9) << hz;
    // At 0 dB numerator and denominator are the same polynomial: b0 = 1/s, -a1 = -b1, -a2 = -b2.
    for (double scale : {1.0, 2.0}) {
        // With scale 2, b0 is 0.5 and the other four are halved as well. The signs differ because
        // the feedback pair is stored negated. The last two comparisons are exact, so numerator
        // and denominator must come out of the computation bit for bit alike at 0 dB.
        const sCoeffs flat = Make(c, 0.0, scale);
        EXPECT_DOUBLE_EQ(flat.b0, 1.0 / scale);
        EXPECT_EQ(flat.na1, -flat.b1);
        EXPECT_EQ(flat.na2, -flat.b2);
    }
}

INSTANTIATE_TEST_SUITE_P(BiquadFunctions, BellResponse,
                         ::testing::Values(sBellCase{false, 6.0, 1000.0, 1.0}, sBellCase{false, -15.0, 63.0, 8.0},
                                           sBellCase{false, 12.0, 16000.0, 0.3}, sBellCase{true, 6.0, 1000.0, 1.0},
                                           sBellCase{true, -15.0, 63.0, 8.0}, sBellCase{true, 12.0, 16000.0, 0.3}));

// 0 Hz and half the sample rate are the points where the delay is 1 and -1, which the bilinear
// transform maps to s = 0 and infinity. A shelf has to reach its full gain at one of them and
// unity at the other, for boosts and cuts alike.
TEST(BiquadFunctions, ShelvesReachTheirGainsAtTheEnds)
{
    for (double G : {-12.0, 6.0, 15.0}) {
        sCoeffs low, high;
        F::LFShelf(G, 300.0, 1.0, kT, low.b0, low.b1, low.b2, low.na1, low.na2);
        F::HFShelf(G, 3000.0, 1.0, kT, high.b0, high.b1, high.b2, high.na1, high.na2);
        EXPECT_NEAR(low.Magnitude(0.0), Amp(G), 1e-12) << G;
        EXPECT_NEAR(low.Magnitude(kFs / 2.0), 1.0, 1e-9) << G;
        EXPECT_NEAR(high.Magnitude(0.0), 1.0, 1e-12) << G;
        EXPECT_NEAR(high.Magnitude(kFs / 2.0), Amp(G), 1e-9) << G;
    }
    // The low shelf's corners carry 2 pi w, not w: at its frequency a +6 dB shelf still gives
    // more than 5 dB, where corners at w would give about 1 dB.
    sCoeffs low;
    F::LFShelf(6.0, 100.0, 1.0, kT, low.b0, low.b1, low.b2, low.na1, low.na2);
    // With A about 1.995 the corners are about 4.19 w and 2.10 w, so the magnitude at w is about
    // 4.30 / 2.32 = 1.85, or 5.35 dB.
    EXPECT_GT(low.Magnitude(100.0), Amp(5.0));
}

TEST(BiquadFunctions, PassesAndAllPasses)
{
    // 18 kHz is high enough for frequency warping to matter: a corner that was not pre-warped
    // would miss the -3.01 dB point there, while at 40 Hz the difference would hardly show.
    for (double f : {40.0, 1000.0, 18000.0}) {
        sCoeffs lp, hp;
        F::LPF(F::kButterworthQ, f, 1.0, kT, kFs, lp.b0, lp.b1, lp.b2, lp.na1, lp.na2);
        F::HPF(F::kButterworthQ, f, 1.0, kT, kFs, hp.b0, hp.b1, hp.b2, hp.na1, hp.na2);
        // A 12 dB Butterworth is 3 dB down at its frequency.
        EXPECT_NEAR(20.0 * std::log10(lp.Magnitude(f)), -3.0103, 1e-3) << f;
        EXPECT_NEAR(20.0 * std::log10(hp.Magnitude(f)), -3.0103, 1e-3) << f;
        EXPECT_NEAR(lp.Magnitude(0.0), 1.0, 1e-9);
        EXPECT_NEAR(hp.Magnitude(kFs / 2.0), 1.0, 1e-9);

        // The all-pass is checked by magnitude at the probes and by its value at the centre. Unit
        // magnitude alone would also be met by a plain wire, so the response of -1 at f is what
        // proves the phase turn.
        sCoeffs ap;
        F::AllpassBPF(2.0, f, 1.0, kT, ap.b0, ap.b1, ap.b2, ap.na1, ap.na2);
        for (double hz : kProbeFrequencies)
            EXPECT_NEAR(ap.Magnitude(hz), 1.0, 1e-9) << hz;
        // Half a turn at its centre.
        EXPECT_NEAR(std::abs(ap.Response(f) - tComplex(-1.0)), 0.0, 1e-9);
    }
    sCoeffs notch;
    F::Notch(50.0, 0, 1.0, kT, notch.b0, notch.b1, notch.b2, notch.na1, notch.na2);
    // The poles sit so close to the zeros that the denominator here is only about 2e-6, which
    // magnifies rounding in the numerator. Hence the wider tolerance than for the other checks.
    EXPECT_NEAR(notch.Magnitude(50.0), 0.0, 1e-6);
    EXPECT_NEAR(notch.Magnitude(1000.0), 1.0, 1e-3);
}

// Each entry fixes all arguments except the scale, so the two runs differ in nothing else.
// BandPass is not in the list because it takes no scale. The factor 4 is a power of two, so
// dividing the reference values adds no rounding of its own.
TEST(BiquadFunctions, ScaleDividesAllFiveCoefficients)
{
    const std::function<void(double, sCoeffs&)> formulas[] = {
        [](double s, sCoeffs& c) { F::Bell(3.0, 500.0, 1.4, s, kT, c.b0, c.b1, c.b2, c.na1, c.na2); },
        [](double s, sCoeffs& c) { F::ConstantQBell(-3.0, 500.0, 1.4, s, kT, c.b0, c.b1, c.b2, c.na1, c.na2); },
        [](double s, sCoeffs& c) { F::LFShelf(3.0, 500.0, s, kT, c.b0, c.b1, c.b2, c.na1, c.na2); },
        [](double s, sCoeffs& c) { F::HFShelf(3.0, 500.0, s, kT, c.b0, c.b1, c.b2, c.na1, c.na2); },
        [](double s, sCoeffs& c) { F::HPF(0.7, 500.0, s, kT, kFs, c.b0, c.b1, c.b2, c.na1, c.na2); },
        [](double s, sCoeffs& c) { F::LPF(0.7, 500.0, s, kT, kFs, c.b0, c.b1, c.b2, c.na1, c.na2); },
        [](double s, sCoeffs& c) { F::LPRC(500.0, s, kT, kFs, c.b0, c.b1, c.b2, c.na1, c.na2); },
        [](double s, sCoeffs& c) { F::HPRC(500.0, s, kT, kFs, c.b0, c.b1, c.b2, c.na1, c.na2); },
        [](double s, sCoeffs& c) { F::AllpassBPF(2.0, 500.0, s, kT, c.b0, c.b1, c.b2, c.na1, c.na2); },
        [](double s, sCoeffs& c) { F::AllpassLPF(500.0, s, kT, c.b0, c.b1, c.b2, c.na1, c.na2); },
        [](double s, sCoeffs& c) { F::AllpassHPF(500.0, s, kT, c.b0, c.b1, c.b2, c.na1, c.na2); },
        [](double s, sCoeffs& c) { F::LFShelf2nd(3.0, 500.0, 1.0, s, kT, c.b0, c.b1, c.b2, c.na1, c.na2); },
        [](double s, sCoeffs& c) { F::HFShelf2nd(3.0, 500.0, 1.0, s, kT, c.b0, c.b1, c.b2, c.na1, c.na2); },
        [](double s, sCoeffs& c) { F::Notch(500.0, 2, s, kT, c.b0, c.b1, c.b2, c.na1, c.na2); },
    };
    // Printed on failure as the position in the list, counted from 0: 5 is the low-pass, for
    // example. Inserting an entry shifts the numbers after it.
    int i = 0;
    for (const auto& formula : formulas) {
        sCoeffs one, four;
        formula(1.0, one);
        formula(4.0, four);
        EXPECT_DOUBLE_EQ(four.b0, one.b0 / 4.0) << i;
        EXPECT_DOUBLE_EQ(four.b1, one.b1 / 4.0) << i;
        EXPECT_DOUBLE_EQ(four.b2, one.b2 / 4.0) << i;
        EXPECT_DOUBLE_EQ(four.na1, one.na1 / 4.0) << i;
        EXPECT_DOUBLE_EQ(four.na2, one.na2 / 4.0) << i;
        ++i;
    }
}

// ---------------------------------------------------------------------------------------------
// The coefficient word.

struct sWordCase
{
    // The word is the coefficient times 268435456 (2 to the 28th), truncated, plus 8, so 1.0
    // becomes 268435464. The flag says whether the conversion must leave any text in the trace.
    double c;
    SLONG word;
    bool reported;
};

class CoefficientWord : public ::testing::TestWithParam<sWordCase>
{
};

// The capture is opened before the conversion and stopped after it, and cases that fit the word
// must leave it empty. A report for a value that fits therefore fails just as a missing one does.
TEST_P(CoefficientWord, TruncatedPlusEightOrSaturatedAndReported)
{
    const sWordCase& c = GetParam();
    cTraceCapture trace;
    EXPECT_EQ(F::CoefficientWord(c.c), c.word);
    EXPECT_EQ(!trace.Stop().isEmpty(), c.reported);
}

constexpr SLONG kMost = std::numeric_limits<SLONG>::max();
constexpr SLONG kLeast = std::numeric_limits<SLONG>::min();

// The limit applies after the 8 is added: 8 - 1 / 2^28 scales to 2147483647, which fits alone but
// not with 8 more, so it saturates. 7.9999999 truncates to 2147483621 and gives 2147483629. The
// pair at 2.7 steps tells truncation from rounding down: -2.7 becomes -2 and then 6, where
// rounding down would give 5. A NaN is treated as 0, hence the word 8, but is reported.
INSTANTIATE_TEST_SUITE_P(BiquadFunctions, CoefficientWord,
                         ::testing::Values(sWordCase{1.0, 268435464, false}, sWordCase{-1.0, -268435448, false},
                                           sWordCase{0.0, 8, false}, sWordCase{0.5, 134217736, false},
                                           // trunc toward zero before the 8 is added
                                           sWordCase{1.0 / 268435456.0 * 2.7, 10, false},
                                           sWordCase{-1.0 / 268435456.0 * 2.7, 6, false},
                                           sWordCase{-8.0, kLeast + 8, false}, sWordCase{7.9999999, 2147483629, false},
                                           // Beyond the 32-bit word: saturated, never converted unchecked.
                                           sWordCase{8.0, kMost, true}, sWordCase{8.0 - 1.0 / 268435456.0, kMost, true},
                                           sWordCase{-8.5, kLeast, true}, sWordCase{1e300, kMost, true},
                                           sWordCase{std::numeric_limits<double>::infinity(), kMost, true},
                                           sWordCase{-std::numeric_limits<double>::infinity(), kLeast, true},
                                           sWordCase{std::numeric_limits<double>::quiet_NaN(), 8, true}));

TEST(BiquadFunctions, FaultyInputsGiveWordsThatAreReportedNotUndefined)
{
    // Q 0 gives NaN, a wide constant-Q boost far above +18 dB and a scale of 0 give coefficients
    // beyond the word: each is reported and the words stay defined.
    struct sFault
    {
        const char* name;
        std::function<void(sCoeffs&)> compute;
    };
    const sFault faults[] = {
        {"Q 0", [](sCoeffs& c) { F::Bell(0.0, 1000.0, 0.0, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2); }},
        {"+24 dB wide constant-Q bell",
         [](sCoeffs& c) { F::ConstantQBell(24.0, 20000.0, 0.1, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2); }},
        {"scale 0", [](sCoeffs& c) { F::HPF(0.7, 1000.0, 0.0, kT, kFs, c.b0, c.b1, c.b2, c.na1, c.na2); }},
    };
    for (const sFault& fault : faults) {
        sCoeffs c;
        fault.compute(c);
        // Opened only after the coefficients are computed, so text from the formula itself cannot
        // satisfy the check. One report among the five conversions is enough; the others may well
        // fit the word.
        cTraceCapture trace;
        for (double value : {c.b0, c.b1, c.b2, c.na1, c.na2})
            F::CoefficientWord(value);
        EXPECT_TRUE(trace.Stop().contains("Biquad coefficient")) << fault.name;
    }
}

// ---------------------------------------------------------------------------------------------
// How each type is realised on a band: the parametric EQ.

using tFormula = std::function<void(sCoeffs&)>;

// Shared by the parametric EQ and the crossover suites; the crossover test does not pass gain and
// Q on. The type is a plain byte so that numbers beyond the enumeration can be stored and cast at
// the call. An empty expected function marks a case that must return false and leave the outputs
// alone.
struct sRealisationCase
{
    const char* name;
    UBYTE band;
    UBYTE type;
    double gain, f, Q;
    tFormula expected; // empty: refused
};

void PrintTo(const sRealisationCase& c, std::ostream* os)
{
    *os << c.name;
}

// This and the helpers below return the direct call of one formula at scale 1, to be run when the
// test needs it. A realisation has to pass exactly the same arguments to match, since the results
// are compared without tolerance.
tFormula ExpectBell(double G, double f, double Q)
{
    return [=](sCoeffs& c) { F::Bell(G, f, Q, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2); };
}
tFormula ExpectLPF(double Q, double f)
{
    return [=](sCoeffs& c) { F::LPF(Q, f, 1.0, kT, kFs, c.b0, c.b1, c.b2, c.na1, c.na2); };
}
tFormula ExpectHPF(double Q, double f)
{
    return [=](sCoeffs& c) { F::HPF(Q, f, 1.0, kT, kFs, c.b0, c.b1, c.b2, c.na1, c.na2); };
}
tFormula ExpectLPRC(double f)
{
    return [=](sCoeffs& c) { F::LPRC(f, 1.0, kT, kFs, c.b0, c.b1, c.b2, c.na1, c.na2); };
}
tFormula ExpectHPRC(double f)
{
    return [=](sCoeffs& c) { F::HPRC(f, 1.0, kT, kFs, c.b0, c.b1, c.b2, c.na1, c.na2); };
}
// The crossover's pass-through section. Its 1 kHz and Q 2.41 are fixed, so a band that has nothing
// to do gets the same five numbers whatever frequency it was given.
tFormula ExpectFlat()
{
    return ExpectBell(0.0, 1000.0, 2.41);
}

/// Pre-filled so that a refusal that writes anything shows.
sCoeffs Marked()
{
    sCoeffs c;
    c.b0 = c.b1 = c.b2 = c.na1 = c.na2 = 12345.0;
    return c;
}

class ParametricEqRealisation : public ::testing::TestWithParam<sRealisationCase>
{
};

// Starts from marked outputs, so a type that returns true without writing its coefficients fails
// as well. The trace text is demanded only on refusal.
TEST_P(ParametricEqRealisation, BandGetsItsSection)
{
    const sRealisationCase& c = GetParam();
    const cParametricEqRealisation peq;
    sCoeffs actual = Marked();
    cTraceCapture trace;
    const bool done = peq.CalculateCoeffs(c.band, eParametricEqType(c.type), c.gain, c.f, c.Q, actual.b0, actual.b1,
                                          actual.b2, actual.na1, actual.na2);
    const QString output = trace.Stop();
    EXPECT_EQ(done, bool(c.expected));
    if (c.expected) {
        sCoeffs expected;
        c.expected(expected);
        EXPECT_EQ(actual, expected);
    } else {
        EXPECT_EQ(actual, Marked());
        EXPECT_TRUE(output.contains("Unknown filter type!!"));
    }
}

using namespace nPEQ;

// Butterworth low-passes are computed no lower than 40 Hz, so 20 Hz becomes 40 and 30 Hz becomes
// 40; high-passes, Linkwitz-Riley and first-order types keep their frequency. Steeper slopes are
// split over an even and an odd band: 18 dB is a Q 1 section plus a first-order one, 24 dB two
// sections with different Qs. A notch reads Q as an index, so 9.7 ends at 3, and 1e300 has to be
// limited before conversion because an out-of-range double has no defined int value. The tests are
// numbered because GoogleTest names allow no spaces.
INSTANTIATE_TEST_SUITE_P(
    BiquadFunctions, ParametricEqRealisation,
    ::testing::Values(
        sRealisationCase{"bell", 3, PEQ_BELL, 4.5, 800.0, 2.0, ExpectBell(4.5, 800.0, 2.0)},
        sRealisationCase{
            "constant-Q bell", 0, PEQ_BELL_CONSTANT_Q, -4.5, 800.0, 2.0,
            [](sCoeffs& c) { F::ConstantQBell(-4.5, 800.0, 2.0, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2); }},
        sRealisationCase{"low shelf", 1, PEQ_LFSHELF, 6.0, 120.0, 1.0,
                         [](sCoeffs& c) { F::LFShelf(6.0, 120.0, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2); }},
        sRealisationCase{"high shelf", 2, PEQ_HFSHELF, -6.0, 8000.0, 1.0,
                         [](sCoeffs& c) { F::HFShelf(-6.0, 8000.0, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2); }},
        sRealisationCase{"Butterworth 12 low-pass at 20 Hz is computed at 40 Hz", 0, PEQ_LPASS_BUTT_12, 0, 20.0, 1,
                         ExpectLPF(F::kButterworthQ, 40.0)},
        sRealisationCase{"Butterworth 12 high-pass keeps 20 Hz", 0, PEQ_HPASS_BUTT_12, 0, 20.0, 1,
                         ExpectHPF(F::kButterworthQ, 20.0)},
        sRealisationCase{"Butterworth 18 low-pass, even band: Q 1", 0, PEQ_LPASS_BUTT_18, 0, 30.0, 1,
                         ExpectLPF(1.0, 40.0)},
        sRealisationCase{"Butterworth 18 low-pass, odd band: first order", 1, PEQ_LPASS_BUTT_18, 0, 30.0, 1,
                         ExpectLPRC(40.0)},
        sRealisationCase{"Butterworth 24 low-pass, even band", 6, PEQ_LPASS_BUTT_24, 0, 5000.0, 1,
                         ExpectLPF(F::kButterworth24FirstQ, 5000.0)},
        sRealisationCase{"Butterworth 24 low-pass, odd band", 7, PEQ_LPASS_BUTT_24, 0, 5000.0, 1,
                         ExpectLPF(F::kButterworth24SecondQ, 5000.0)},
        sRealisationCase{"Linkwitz-Riley 12 low-pass has no floor", 1, PEQ_LPASS_LWR_12, 0, 20.0, 1, ExpectLPRC(20.0)},
        sRealisationCase{"Linkwitz-Riley 24 low-pass has no floor", 1, PEQ_LPASS_LWR_24, 0, 20.0, 1,
                         ExpectLPF(F::kButterworthQ, 20.0)},
        sRealisationCase{"first-order low-pass", 4, PEQ_LPASS_1ST_ORDER, 0, 20.0, 1, ExpectLPRC(20.0)},
        sRealisationCase{"Butterworth 18 high-pass, even band", 2, PEQ_HPASS_BUTT_18, 0, 90.0, 1, ExpectHPF(1.0, 90.0)},
        sRealisationCase{"Butterworth 18 high-pass, odd band", 3, PEQ_HPASS_BUTT_18, 0, 90.0, 1, ExpectHPRC(90.0)},
        sRealisationCase{"Butterworth 24 high-pass, even band", 0, PEQ_HPASS_BUTT_24, 0, 90.0, 1,
                         ExpectHPF(F::kButterworth24FirstQ, 90.0)},
        sRealisationCase{"Butterworth 24 high-pass, odd band", 5, PEQ_HPASS_BUTT_24, 0, 90.0, 1,
                         ExpectHPF(F::kButterworth24SecondQ, 90.0)},
        sRealisationCase{"Linkwitz-Riley 12 high-pass", 0, PEQ_HPASS_LWR_12, 0, 90.0, 1, ExpectHPRC(90.0)},
        sRealisationCase{"Linkwitz-Riley 24 high-pass", 1, PEQ_HPASS_LWR_24, 0, 90.0, 1,
                         ExpectHPF(F::kButterworthQ, 90.0)},
        sRealisationCase{"first-order high-pass", 7, PEQ_HPASS_1ST_ORDER, 0, 90.0, 1, ExpectHPRC(90.0)},
        sRealisationCase{"notch: Q is the width index, clamped", 0, PEQ_NOTCH, 0, 60.0, 9.7,
                         [](sCoeffs& c) { F::Notch(60.0, 3, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2); }},
        sRealisationCase{"notch: a huge Q is clamped before it becomes an int", 0, PEQ_NOTCH, 0, 60.0, 1e300,
                         [](sCoeffs& c) { F::Notch(60.0, 3, 1.0, kT, c.b0, c.b1, c.b2, c.na1, c.na2); }},
        sRealisationCase{"low contour has no realisation", 0, PEQ_LOW_CONTOUR, 0, 100.0, 1, {}},
        sRealisationCase{"Butterworth 48 is a crossover slope only", 0, PEQ_LPASS_BUTT_48, 0, 100.0, 1, {}},
        sRealisationCase{"a type beyond the list", 1, 200, 0, 100.0, 1, {}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(BiquadFunctions, ParametricEqQIndexModeUsesTheBellWidthTable)
{
    const cParametricEqRealisation peq(1.0, kFs, true);
    // Each pair is the Q passed in and the table index expected: fractions are cut off, so 3.7
    // picks entry 3, and values outside the table stop at entry 0 or 24.
    const std::pair<double, int> cases[] = {{0.0, 0}, {3.7, 3}, {24.0, 24}, {100.0, 24}, {-5.0, 0}};
    for (const auto& c : cases) {
        sCoeffs actual, expected;
        ASSERT_TRUE(peq.CalculateCoeffs(0, PEQ_BELL, 6.0, 1000.0, c.first, actual.b0, actual.b1, actual.b2, actual.na1,
                                        actual.na2));
        ExpectBell(6.0, 1000.0, F::kBellWidthQ[c.second])(expected);
        EXPECT_EQ(actual, expected) << c.first;
    }
}

TEST(BiquadFunctions, ParametricEqFlatSectionsPassEverything)
{
    const cParametricEqRealisation peq;
    // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end. It
    // covers each value a type byte can hold, so numbers above PEQ_NOTCH are checked to be
    // refused.
    for (int type = 0; type <= 255; ++type) {
        sCoeffs flat = Marked();
        cTraceCapture trace;
        const bool done = peq.CalculateFlatResponseCoeffs(eParametricEqType(type), 2500.0, 1.5, flat.b0, flat.b1,
                                                          flat.b2, flat.na1, flat.na2);
        const QString output = trace.Stop();
        EXPECT_EQ(done, type <= PEQ_NOTCH) << type;
        if (!done) {
            EXPECT_EQ(flat, Marked()) << type;
            EXPECT_TRUE(output.contains("Unknown filter type!!")) << type;
            // The outputs still hold the marks here, so neither the response check nor the
            // comparison below applies to a refused type.
            continue;
        }
        for (double hz : kProbeFrequencies)
            EXPECT_NEAR(flat.Magnitude(hz), 1.0, 1e-9) << type << " at " << hz;
        // The type decides which formula produces it.
        sCoeffs expected;
        // The formula matters although all of them are flat at 0 dB, because the coefficients
        // themselves differ. Only the plain bell uses the caller's Q of 1.5; types without a
        // branch of their own get a bell at the caller's frequency with Q 2.41.
        if (type == PEQ_BELL)
            ExpectBell(0.0, 2500.0, 1.5)(expected);
        else if (type == PEQ_LFSHELF)
            F::LFShelf(0.0, 2500.0, 1.0, kT, expected.b0, expected.b1, expected.b2, expected.na1, expected.na2);
        else if (type == PEQ_HFSHELF)
            F::HFShelf(0.0, 2500.0, 1.0, kT, expected.b0, expected.b1, expected.b2, expected.na1, expected.na2);
        else
            ExpectBell(0.0, 2500.0, 2.41)(expected);
        EXPECT_EQ(flat, expected) << type;
    }
}

// ---------------------------------------------------------------------------------------------
// The crossover.

class XOverRealisation : public ::testing::TestWithParam<sRealisationCase>
{
};

// The name given to the constructor must appear in the refusal, together with the band and type
// numbers, so that a report can be traced to one crossover among several.
TEST_P(XOverRealisation, BandGetsItsSection)
{
    const sRealisationCase& c = GetParam();
    const cXOverRealisation xover("XOver 03 - Intermediate");
    sCoeffs actual = Marked();
    cTraceCapture trace;
    const bool done = xover.CalculateCoeffs(c.band, eParametricEqType(c.type), c.f, actual.b0, actual.b1, actual.b2,
                                            actual.na1, actual.na2);
    const QString output = trace.Stop();
    EXPECT_EQ(done, bool(c.expected));
    if (c.expected) {
        sCoeffs expected;
        c.expected(expected);
        EXPECT_EQ(actual, expected);
    } else {
        EXPECT_EQ(actual, Marked());
        EXPECT_TRUE(output.contains(QString("XOver 03 - Intermediate - Invalid filter type!! BandNumber = %1, "
                                            "SelectSwitch = %2")
                                        .arg(int(c.band))
                                        .arg(int(c.type))))
            << output.toStdString();
    }
}

// Slopes that need one section use the even band and make the odd one flat. 18 and 24 dB
// Butterworth split over the pair, 48 dB repeats the 24 dB pair on bands 2 and 3, and
// Linkwitz-Riley puts the same section on both bands. Unlike the parametric EQ there is no 40 Hz
// floor: the 12 dB Butterworth low-pass at 20 Hz stays at 20 Hz. Shelves, notches and the
// constant-Q bell are refused, while the plain bell means pass-through.
INSTANTIATE_TEST_SUITE_P(
    BiquadFunctions, XOverRealisation,
    ::testing::Values(
        sRealisationCase{"bell is pass-through at its frequency", 0, PEQ_BELL, 0, 700.0, 0, ExpectBell(0, 700.0, 2.41)},
        sRealisationCase{"Butterworth 12 low-pass, even band", 0, PEQ_LPASS_BUTT_12, 0, 20.0, 0,
                         ExpectLPF(F::kButterworthQ, 20.0)},
        sRealisationCase{"Butterworth 12 low-pass, odd band flat", 1, PEQ_LPASS_BUTT_12, 0, 20.0, 0, ExpectFlat()},
        sRealisationCase{"Butterworth 12 high-pass, odd band flat whatever f", 1, PEQ_HPASS_BUTT_12, 0, 5000.0, 0,
                         ExpectFlat()},
        sRealisationCase{"first-order low-pass, even band", 2, PEQ_LPASS_1ST_ORDER, 0, 300.0, 0, ExpectLPRC(300.0)},
        sRealisationCase{"first-order low-pass, odd band flat", 3, PEQ_LPASS_1ST_ORDER, 0, 300.0, 0, ExpectFlat()},
        sRealisationCase{"first-order high-pass, even band", 2, PEQ_HPASS_1ST_ORDER, 0, 300.0, 0, ExpectHPRC(300.0)},
        sRealisationCase{"first-order high-pass, odd band flat", 3, PEQ_HPASS_1ST_ORDER, 0, 300.0, 0, ExpectFlat()},
        sRealisationCase{"Butterworth 18 low-pass, odd band first order", 1, PEQ_LPASS_BUTT_18, 0, 300.0, 0,
                         ExpectLPRC(300.0)},
        sRealisationCase{"Butterworth 18 high-pass, even band Q 1", 0, PEQ_HPASS_BUTT_18, 0, 300.0, 0,
                         ExpectHPF(1.0, 300.0)},
        sRealisationCase{"Butterworth 24 low-pass, odd band", 1, PEQ_LPASS_BUTT_24, 0, 300.0, 0,
                         ExpectLPF(F::kButterworth24SecondQ, 300.0)},
        sRealisationCase{"Butterworth 48 low-pass repeats the 24 pair, even", 2, PEQ_LPASS_BUTT_48, 0, 300.0, 0,
                         ExpectLPF(F::kButterworth24FirstQ, 300.0)},
        sRealisationCase{"Butterworth 48 high-pass repeats the 24 pair, odd", 3, PEQ_HPASS_BUTT_48, 0, 300.0, 0,
                         ExpectHPF(F::kButterworth24SecondQ, 300.0)},
        sRealisationCase{"Linkwitz-Riley 12 low-pass, both bands", 1, PEQ_LPASS_LWR_12, 0, 300.0, 0, ExpectLPRC(300.0)},
        sRealisationCase{"Linkwitz-Riley 12 high-pass, both bands", 1, PEQ_HPASS_LWR_12, 0, 300.0, 0,
                         ExpectHPRC(300.0)},
        sRealisationCase{"Linkwitz-Riley 24 high-pass, both bands", 1, PEQ_HPASS_LWR_24, 0, 30.0, 0,
                         ExpectHPF(F::kButterworthQ, 30.0)},
        sRealisationCase{"constant-Q bell is no slope", 0, PEQ_BELL_CONSTANT_Q, 0, 300.0, 0, {}},
        sRealisationCase{"low shelf is no slope", 0, PEQ_LFSHELF, 0, 300.0, 0, {}},
        sRealisationCase{"high shelf is no slope", 1, PEQ_HFSHELF, 0, 300.0, 0, {}},
        sRealisationCase{"notch is no slope", 0, PEQ_NOTCH, 0, 300.0, 0, {}},
        sRealisationCase{"high contour is no slope", 0, PEQ_HIGH_CONTOUR, 0, 300.0, 0, {}},
        sRealisationCase{"a type beyond the list", 5, 21, 0, 300.0, 0, {}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(BiquadFunctions, LinkwitzRiley24CrossoverSumsFlatButterworthHalvesAreThreeDecibelsDown)
{
    const cXOverRealisation xover;
    const double f = 1200.0;
    sCoeffs lp[2], hp[2];
    for (UBYTE band = 0; band < 2; ++band) {
        ASSERT_TRUE(xover.CalculateCoeffs(band, PEQ_LPASS_LWR_24, f, lp[band].b0, lp[band].b1, lp[band].b2,
                                          lp[band].na1, lp[band].na2));
        ASSERT_TRUE(xover.CalculateCoeffs(band, PEQ_HPASS_LWR_24, f, hp[band].b0, hp[band].b1, hp[band].b2,
                                          hp[band].na1, hp[band].na2));
    }
    for (double hz : kProbeFrequencies) {
        // Bands in series multiply and the two branches add. At the crossover frequency each
        // branch is -0.5, so the sum is -1: the magnitude is flat but the phase turns, which is
        // why only the absolute value is compared.
        const tComplex sum = lp[0].Response(hz) * lp[1].Response(hz) + hp[0].Response(hz) * hp[1].Response(hz);
        EXPECT_NEAR(std::abs(sum), 1.0, 1e-9) << hz;
    }
    // Each half is 6 dB down at the crossover frequency.
    EXPECT_NEAR(20.0 * std::log10(std::abs(lp[0].Response(f) * lp[1].Response(f))), -6.0206, 1e-3);

    // A band pair of Butterworth 18 or 24 is 3 dB down at its frequency, in either realisation.
    const cParametricEqRealisation peq;
    // A second-order section's magnitude at its frequency equals its Q, so the 18 dB pair gives 1
    // * 0.7071 and the two Qs of the 24 dB pair must multiply to 0.7071. At 1200 Hz the 40 Hz
    // floor of the low-passes has no effect.
    for (UBYTE type : {PEQ_LPASS_BUTT_18, PEQ_LPASS_BUTT_24, PEQ_HPASS_BUTT_18, PEQ_HPASS_BUTT_24}) {
        sCoeffs even, odd;
        ASSERT_TRUE(
            peq.CalculateCoeffs(0, eParametricEqType(type), 0, f, 0, even.b0, even.b1, even.b2, even.na1, even.na2));
        ASSERT_TRUE(peq.CalculateCoeffs(1, eParametricEqType(type), 0, f, 0, odd.b0, odd.b1, odd.b2, odd.na1, odd.na2));
        EXPECT_NEAR(20.0 * std::log10(std::abs(even.Response(f) * odd.Response(f))), -3.0103, 1e-3) << int(type);
    }
}

TEST(BiquadFunctions, CrossoverFlatSectionIsTheOneKilohertzBell)
{
    sCoeffs flat, expected;
    // Called without an object and without a frequency: the flat section depends on neither the
    // crossover's settings nor the band. With unit scale and 0 dB its b0 is 1.
    cXOverRealisation::CalculateFlatResponseCoeffs(flat.b0, flat.b1, flat.b2, flat.na1, flat.na2);
    ExpectFlat()(expected);
    EXPECT_EQ(flat, expected);
    EXPECT_DOUBLE_EQ(flat.b0, 1.0);
}

} // namespace

} // namespace BiquadFunctionsTest

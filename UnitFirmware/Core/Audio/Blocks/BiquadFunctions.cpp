/*
 * Turns filter settings (gain in dB, frequency, Q, sample period) into the five coefficients of
 * one biquad section, and a coefficient into a saturated integer word. The section runs y = b0 x +
 * b1 x1 + b2 x2 + na1 y1 + na2 y2, so na1 and na2 are the negated denominator terms. Formulas that
 * take s divide all five results by it. The two realisations map a band number and filter type to
 * a formula: the parametric one uses the scale and sample rate given to its constructor, the
 * crossover one uses scale 1 and a fixed rate. Steep slopes are split over an even band and the
 * odd band after it. Outputs are written only when a realisation returns true.
 */
#include "UnitFirmware/Core/Audio/Blocks/BiquadFunctions.h"

#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Bell Q by width index, rising, so a higher index gives a narrower bell: 0 gives 0.92, 5 gives
// 1.415, 24 gives 12.022. The limits 0 and 24 in CalculateCoeffs must follow the length of this
// table.
const double cBiquadFunctions::kBellWidthQ[25] = {0.92,  0.991, 1.073, 1.169, 1.281, 1.415,  1.492, 1.578, 1.673,
                                                  1.781, 1.903, 2.041, 2.145, 2.388, 2.608,  2.872, 3.194, 3.596,
                                                  4.319, 4.801, 5.765, 7.209, 8.653, 11.096, 12.022};
// Pole radius by notch width index. The further the radius falls below 1, the wider the notch, so
// index 0 is the narrowest. Notch clamps its index to these four entries.
const double cBiquadFunctions::kNotchRadius[4] = {0.999673, 0.998691, 0.997382, 0.996729};

namespace {

// Decibels to linear amplitude: 20 dB gives 10, 0 dB gives exactly 1, -20 dB gives 0.1.
double Amplitude(double gain)
{
    return std::pow(10.0, gain / 20.0);
}

/// The common tail of the bells: numerator bandwidth Bn, denominator bandwidth Bd.
void BellSection(double w, double K, double Bn, double Bd, double s, double& b0, double& b1, double& b2, double& na1,
                 double& na2)
{
    // This is the bilinear transform of (p^2 + Bn p + w^2) / (p^2 + Bd p + w^2) with p = K (1 -
    // z^-1) / (1 + z^-1). The gain at the centre is Bn / Bd and tends to 1 far from it.
    const double K2 = K * K;
    const double w2 = w * w;
    const double a0s = (K2 + Bd * K + w2) * s;
    b0 = (K2 + Bn * K + w2) / a0s;
    b1 = 2.0 * (w2 - K2) / a0s;
    b2 = (K2 - Bn * K + w2) / a0s;
    // The middle terms of numerator and denominator are the same, since neither holds a bandwidth.
    // With Bn equal to Bd, b2 is also -na2 and the section is flat with gain 1.
    na1 = -b1;
    na2 = -(K2 - Bd * K + w2) / a0s;
}

/// trunc(v) clamped into [lowest, highest] without converting an out-of-range double.
int ClampedIndex(double v, int lowest, int highest)
{
    // Written as a negated comparison so that NaN also lands on the lowest index; v < lowest would
    // let it through to the int conversion.
    if (!(v >= lowest))
        return lowest;
    if (v >= highest)
        return highest;
    return int(v);
}

} // namespace

// f must lie above 0 and below half the sample rate, and Q must not be 0: at f = 0 the tangent is
// 0 and the divisions yield NaN.
void cBiquadFunctions::Bell(const double& G, const double& f, const double& Q, const double& s, const double& T,
                            double& b0, double& b1, double& b2, double& na1, double& na2)
{
    const double A = Amplitude(G);
    const double w = kTwoPi * f;
    const double x = kPi * f * T;
    const double t = std::tan(x);
    // Prewarping: dividing by the tangent makes the analogue frequency w land exactly on f after
    // the bilinear transform.
    const double K = w / t;
    const double B = w / (Q * 0.3023944391 * x / t);
    // Splits the gain evenly between both bandwidths: (1 + k) / (1 - k) equals A. At 20 dB, A = 10
    // and k = 0.818, giving 1.818 B over 0.182 B. At -20 dB k changes sign and the two swap, so a
    // cut is the exact inverse of the same boost.
    const double k = (A - 1.0) / (A + 1.0);
    BellSection(w, K, (1.0 + k) * B, (1.0 - k) * B, s, b0, b1, b2, na1, na2);
}

void cBiquadFunctions::ConstantQBell(const double& G, const double& f, const double& Q, const double& s,
                                     const double& T, double& b0, double& b1, double& b2, double& na1, double& na2)
{
    const double A = Amplitude(G);
    const double w = kTwoPi * f;
    const double x = kPi * f * T;
    const double t = std::tan(x);
    const double K = w / t;
    const double B = w / (Q * x / t);
    // A boost widens the numerator and leaves the poles at bandwidth B; a cut leaves the numerator
    // at B and widens the poles. 20 dB gives 10 B over B and -20 dB gives B over 10 B, so the two
    // cancel. Dividing by A in the cut keeps the ratio at A in both branches, which meet at 0 dB.
    if (A >= 1.0)
        BellSection(w, K, A * B, B, s, b0, b1, b2, na1, na2);
    else
        BellSection(w, K, B, B / A, s, b0, b1, b2, na1, na2);
}

// First-order shelf (p + cn) / (p + cd) through the bilinear transform. The gain is cn / cd = A at
// DC and 1 at half the sample rate; b2 and na2 stay 0.
void cBiquadFunctions::LFShelf(const double& G, const double& f, const double& s, const double& T, double& b0,
                               double& b1, double& b2, double& na1, double& na2)
{
    const double A = Amplitude(G);
    const double w = kTwoPi * f;
    const double K = w / std::tan(kPi * f * T);
    // The corners carry 2 pi w, not w: at small gains the transition lies near pi f.
    const double cn = kTwoPi * w * A / (A + 1.0);
    // The corners sit either side of pi w and meet there at 0 dB, where the section is flat. At 20
    // dB they are 10/11 and 1/11 of 2 pi w.
    const double cd = kTwoPi * w / (A + 1.0);
    const double a0s = (K + cd) * s;
    b0 = (K + cn) / a0s;
    b1 = (cn - K) / a0s;
    b2 = 0.0;
    na1 = -(cd - K) / a0s;
    na2 = 0.0;
}

// Mirror of LFShelf: the gain weights p and q multiply K instead of the constant term, so the gain
// is 1 at DC and p / q = A at half the sample rate.
void cBiquadFunctions::HFShelf(const double& G, const double& f, const double& s, const double& T, double& b0,
                               double& b1, double& b2, double& na1, double& na2)
{
    const double A = Amplitude(G);
    const double w = kTwoPi * f;
    const double K = w / std::tan(kPi * f * T);
    const double d = 0.159 * w; // 0.159 exactly, not 1 / 2 pi
    const double p = A / (A + 1.0);
    const double q = 1.0 / (A + 1.0);
    const double a0s = (d + q * K) * s;
    b0 = (d + p * K) / a0s;
    b1 = (d - p * K) / a0s;
    b2 = 0.0;
    na1 = -(d - q * K) / a0s;
    na2 = 0.0;
}

namespace {

/// The shared denominator of the second-order passes; returns a0 x s.
double PassDenominator(double Q, double f, double s, double T, double fs, double& Omega, double& Kb, double& na1,
                       double& na2)
{
    // The tangent prewarps the corner so that it falls on f. T must be 1 / fs, as the two are used
    // together here.
    Omega = 2.0 * fs * std::tan(cBiquadFunctions::kPi * f * T);
    Kb = 2.0 * fs;
    const double O2 = Omega * Omega;
    const double Kb2 = Kb * Kb;
    // Omega and Kb go back to the caller for its numerator, which must be divided by this same a0s
    // to keep the passband gain at 1 / s.
    const double a0s = (Kb2 + O2 + Kb * Omega / Q) * s;
    na1 = -2.0 * (O2 - Kb2) / a0s;
    na2 = -(Kb2 + O2 - Kb * Omega / Q) / a0s;
    return a0s;
}

} // namespace

// The numerator is Kb^2 (1 - z^-1)^2, a double zero at DC.
void cBiquadFunctions::HPF(const double& Q, const double& f, const double& s, const double& T, const double& fs,
                           double& b0, double& b1, double& b2, double& na1, double& na2)
{
    double Omega = 0.0;
    double Kb = 0.0;
    const double a0s = PassDenominator(Q, f, s, T, fs, Omega, Kb, na1, na2);
    b0 = Kb * Kb / a0s;
    b1 = -2.0 * b0;
    b2 = b0;
}

// The numerator is Omega^2 (1 + z^-1)^2, a double zero at half the sample rate. Example with s =
// 1, Q = 0.7071 and f = fs / 4: the tangent is 1, Omega equals Kb, so b0 = 1 / 3.414 = 0.293, b1 =
// 0.586, na1 = 0 and na2 = -0.172.
void cBiquadFunctions::LPF(const double& Q, const double& f, const double& s, const double& T, const double& fs,
                           double& b0, double& b1, double& b2, double& na1, double& na2)
{
    double Omega = 0.0;
    double Kb = 0.0;
    const double a0s = PassDenominator(Q, f, s, T, fs, Omega, Kb, na1, na2);
    b0 = Omega * Omega / a0s;
    b1 = 2.0 * b0;
    b2 = b0;
}

void cBiquadFunctions::BandPass(const double& Q, const double& f, const double& T, double& b0, double& b1, double& b2,
                                double& na1, double& na2)
{
    // The band edges are f (r + 1/Q) / 2 and f (r - 1/Q) / 2: they lie f / Q apart and their
    // product is f^2. With Q = 1 they are 1.618 f and 0.618 f. The upper edge, not just f, must
    // stay below half the sample rate. No scale is applied here, so the peak gain is 1.
    const double r = std::sqrt(1.0 / (Q * Q) + 4.0);
    const double e = std::tan(kPi * T * f * (r + 1.0 / Q) / 2.0);
    const double g = std::tan(kPi * T * f * (r - 1.0 / Q) / 2.0);
    const double D = 1.0 + (e - g) + e * g;
    b0 = (e - g) / D;
    b1 = 0.0;
    b2 = -b0;
    na1 = (2.0 - 2.0 * e * g) / D;
    na2 = -(1.0 - (e - g) + e * g) / D;
}

// One-pole low-pass with a zero at half the sample rate. At f = fs / 4 and s = 1, Omega equals Kb,
// so b0 = b1 = 0.5 and na1 = 0.
void cBiquadFunctions::LPRC(const double& f, const double& s, const double& T, const double& fs, double& b0, double& b1,
                            double& b2, double& na1, double& na2)
{
    const double Omega = 2.0 * fs * std::tan(kPi * f * T);
    const double Kb = 2.0 * fs;
    const double a0s = (Kb + Omega) * s;
    b0 = Omega / a0s;
    b1 = b0;
    b2 = 0.0;
    na1 = -(Omega - Kb) / a0s;
    na2 = 0.0;
}

// Same pole as LPRC, with the zero moved to DC by the opposite signs of b0 and b1.
void cBiquadFunctions::HPRC(const double& f, const double& s, const double& T, const double& fs, double& b0, double& b1,
                            double& b2, double& na1, double& na2)
{
    const double Omega = 2.0 * fs * std::tan(kPi * f * T);
    const double Kb = 2.0 * fs;
    const double a0s = (Kb + Omega) * s;
    b0 = Kb / a0s;
    b1 = -Kb / a0s;
    b2 = 0.0;
    na1 = -(Omega - Kb) / a0s;
    na2 = 0.0;
}

void cBiquadFunctions::AllpassBPF(const double& Q, const double& f, const double& s, const double& T, double& b0,
                                  double& b1, double& b2, double& na1, double& na2)
{
    const double x = kPi * f * T;
    const double z = x * x / (std::tan(x) * Q);
    const double k = (1.0 - z) / (1.0 + z);
    const double c = std::cos(kTwoPi * f * T);
    // The numerator is the denominator read backwards (b0 = -na2, b1 = -na1, b2 = 1, before
    // scaling), which holds the magnitude at 1 and leaves only a phase shift. Changing one
    // coefficient alone breaks that.
    b0 = k / s;
    b1 = -(1.0 + k) * c / s;
    b2 = 1.0 / s;
    na1 = (1.0 + k) * c / s;
    na2 = -k / s;
}

void cBiquadFunctions::AllpassLPF(const double& f, const double& s, const double& T, double& b0, double& b1, double& b2,
                                  double& na1, double& na2)
{
    // f must stay below about 0.45 of the sample rate, where 0.556 x 2 pi f T reaches pi / 2.
    // Beyond it the tangent turns negative and the pole leaves the unit circle.
    const double t1 = std::tan(0.556 * kTwoPi * f * T);
    const double k = (1.0 - t1) / (1.0 + t1);
    b0 = k / s;
    b1 = -1.0 / s;
    b2 = 0.0;
    na1 = k / s;
    na2 = 0.0;
}

void cBiquadFunctions::AllpassHPF(const double& f, const double& s, const double& T, double& b0, double& b1, double& b2,
                                  double& na1, double& na2)
{
    const double t1 = std::tan(0.477 * kTwoPi * f * T);
    // k has the opposite sign to the one in AllpassLPF. This section passes DC unchanged and
    // inverts at half the sample rate; the low-pass one inverts DC instead.
    const double k = (t1 - 1.0) / (t1 + 1.0);
    b0 = k / s;
    b1 = 1.0 / s;
    b2 = 0.0;
    na1 = -k / s;
    na2 = 0.0;
}

namespace {

// Terms shared by both second-order shelves: the angular frequency, its prewarped bilinear
// constant, and the numerator (P) and denominator (M) weights.
struct sShelf2nd
{
    double w, K, P, M;
};

sShelf2nd Shelf2ndTerms(double G, double f, double T)
{
    // The square root is needed because the shelves square P / M, which equals r. At 20 dB r =
    // 3.162, and P^2 / M^2 gives back the amplitude 10.
    const double r = std::sqrt(std::pow(10.0, G / 20.0));
    const double k = (r - 1.0) / (r + 1.0);
    const double w = cBiquadFunctions::kTwoPi * f;
    return {w, w / std::tan(cBiquadFunctions::kPi * f * T), cBiquadFunctions::kPi * (1.0 + k),
            cBiquadFunctions::kPi * (1.0 - k)};
}

} // namespace

// Transforms (S p^2 + 2 P w p + P^2 w^2) over the same form with M. The gain is P^2 / M^2 at DC
// and 1 at half the sample rate. S = 1 gives two equal real corners; above 1 they become a complex
// pair, below 1 they spread apart.
void cBiquadFunctions::LFShelf2nd(const double& G, const double& f, const double& S, const double& s, const double& T,
                                  double& b0, double& b1, double& b2, double& na1, double& na2)
{
    const sShelf2nd x = Shelf2ndTerms(G, f, T);
    const double SK2 = S * x.K * x.K;
    const double P2w2 = x.P * x.P * x.w * x.w;
    const double M2w2 = x.M * x.M * x.w * x.w;
    const double a0s = (SK2 + 2.0 * x.M * x.w * x.K + M2w2) * s;
    b0 = (SK2 + 2.0 * x.P * x.w * x.K + P2w2) / a0s;
    b1 = 2.0 * (P2w2 - SK2) / a0s;
    b2 = (SK2 - 2.0 * x.P * x.w * x.K + P2w2) / a0s;
    na1 = -2.0 * (M2w2 - SK2) / a0s;
    na2 = -(SK2 - 2.0 * x.M * x.w * x.K + M2w2) / a0s;
}

// As LFShelf2nd with the roles of w and K exchanged: S now weights the constant term, so DC passes
// at gain 1 and the top of the band takes the shelf gain.
void cBiquadFunctions::HFShelf2nd(const double& G, const double& f, const double& S, const double& s, const double& T,
                                  double& b0, double& b1, double& b2, double& na1, double& na2)
{
    const sShelf2nd x = Shelf2ndTerms(G, f, T);
    const double Sw2 = S * x.w * x.w;
    const double P2K2 = x.P * x.P * x.K * x.K;
    const double M2K2 = x.M * x.M * x.K * x.K;
    const double a0s = (Sw2 + M2K2 + 2.0 * x.M * x.w * x.K) * s;
    b0 = (Sw2 + P2K2 + 2.0 * x.P * x.w * x.K) / a0s;
    b1 = 2.0 * (Sw2 - P2K2) / a0s;
    b2 = (P2K2 - 2.0 * x.P * x.w * x.K + Sw2) / a0s;
    na1 = -2.0 * (Sw2 - M2K2) / a0s;
    na2 = -(M2K2 - 2.0 * x.M * x.w * x.K + Sw2) / a0s;
}

// Zeros on the unit circle at f cancel that frequency completely; poles at the same angle and
// radius R just inside keep the rest near unity.
void cBiquadFunctions::Notch(const double& f, const int& n, const double& s, const double& T, double& b0, double& b1,
                             double& b2, double& na1, double& na2)
{
    const double R = kNotchRadius[std::min(std::max(n, 0), 3)];
    const double c = std::cos(kTwoPi * f * T);
    b0 = 1.0 / s;
    b1 = -2.0 * c / s;
    b2 = 1.0 / s;
    na1 = 2.0 * R * c / s;
    na2 = -R * R / s;
}

SLONG cBiquadFunctions::CoefficientWord(double c, double fullScale)
{
    constexpr double kLowest = double(std::numeric_limits<SLONG>::min());
    constexpr double kHighest = double(std::numeric_limits<SLONG>::max());
    // The offset is added before the range check, so it cannot push a checked value past the
    // limit. With full scale 1000, 0.5 becomes 508 and -0.5 becomes -492, as trunc drops the
    // fraction towards zero.
    const double scaled = std::trunc(c * fullScale) + 8.0;
    // NaN has to be caught first: it fails both range comparisons below and would reach the cast.
    // The word 8 is what a coefficient of 0 yields.
    if (std::isnan(scaled)) {
        DEBUG_ERR_TRACE("Biquad coefficient is not a number; written as 0");
        return 8;
    }
    // Converting a double outside the 32-bit range is undefined: saturate it instead.
    if (scaled < kLowest || scaled > kHighest) {
        DEBUG_ERR_TRACE("Biquad coefficient %g out of range, word saturated", c);
        return scaled < kLowest ? std::numeric_limits<SLONG>::min() : std::numeric_limits<SLONG>::max();
    }
    return SLONG(scaled);
}

// ---------------------------------------------------------------------------------------------

cParametricEqRealisation::cParametricEqRealisation(double scale, double sampleRate, bool qIndexMode)
    : mScale(scale)
    , mSampleRate(sampleRate)
    , mSamplePeriod(1.0 / sampleRate)
    , mQIndexMode(qIndexMode)
{
}

// Gain matters only to bells and shelves, and Q only to bells and the notch. For an unknown type
// the outputs are left untouched, so the result must be checked before they are used.
bool cParametricEqRealisation::CalculateCoeffs(UBYTE band, nPEQ::eParametricEqType type, double gain, double frequency,
                                               double Q, double& b0, double& b1, double& b2, double& na1,
                                               double& na2) const
{
    using namespace nPEQ;
    using F = cBiquadFunctions;
    const bool odd = (band & 1) != 0;
    const double s = mScale;
    const double T = mSamplePeriod;
    const double fs = mSampleRate;
    // Only the Butterworth low-passes use the floored frequency; the other types take it as given.
    const double floored = std::max(kLowPassFloor, frequency);
    switch (type) {
    case PEQ_BELL: {
        // In index mode Q is a position in the table: 5.9 selects entry 5, Q 1.415, and 30 selects
        // the last entry.
        const double q = mQIndexMode ? F::kBellWidthQ[ClampedIndex(Q, 0, 24)] : Q;
        F::Bell(gain, frequency, q, s, T, b0, b1, b2, na1, na2);
        return true;
    }
    case PEQ_BELL_CONSTANT_Q: F::ConstantQBell(gain, frequency, Q, s, T, b0, b1, b2, na1, na2); return true;
    case PEQ_LFSHELF: F::LFShelf(gain, frequency, s, T, b0, b1, b2, na1, na2); return true;
    case PEQ_HFSHELF: F::HFShelf(gain, frequency, s, T, b0, b1, b2, na1, na2); return true;
    case PEQ_LPASS_BUTT_12: F::LPF(F::kButterworthQ, floored, s, T, fs, b0, b1, b2, na1, na2); return true;
    // Third order needs a second-order section in the even band and a first-order one in the odd
    // band, so both bands must carry the same type and frequency.
    case PEQ_LPASS_BUTT_18:
        if (odd)
            F::LPRC(floored, s, T, fs, b0, b1, b2, na1, na2);
        else
            F::LPF(F::kButterworth18Q, floored, s, T, fs, b0, b1, b2, na1, na2);
        return true;
    // Fourth order from two second-order sections that differ only in Q; the band's parity picks
    // which.
    case PEQ_LPASS_BUTT_24:
        F::LPF(odd ? F::kButterworth24SecondQ : F::kButterworth24FirstQ, floored, s, T, fs, b0, b1, b2, na1, na2);
        return true;
    case PEQ_LPASS_LWR_12:
    case PEQ_LPASS_1ST_ORDER: F::LPRC(frequency, s, T, fs, b0, b1, b2, na1, na2); return true;
    // No parity test: both bands of a pair get the same section, and the cascade gives the slope.
    case PEQ_LPASS_LWR_24: F::LPF(F::kButterworthQ, frequency, s, T, fs, b0, b1, b2, na1, na2); return true;
    case PEQ_HPASS_BUTT_12:
    case PEQ_HPASS_LWR_24: F::HPF(F::kButterworthQ, frequency, s, T, fs, b0, b1, b2, na1, na2); return true;
    case PEQ_HPASS_BUTT_18:
        if (odd)
            F::HPRC(frequency, s, T, fs, b0, b1, b2, na1, na2);
        else
            F::HPF(F::kButterworth18Q, frequency, s, T, fs, b0, b1, b2, na1, na2);
        return true;
    case PEQ_HPASS_BUTT_24:
        F::HPF(odd ? F::kButterworth24SecondQ : F::kButterworth24FirstQ, frequency, s, T, fs, b0, b1, b2, na1, na2);
        return true;
    case PEQ_HPASS_LWR_12:
    case PEQ_HPASS_1ST_ORDER: F::HPRC(frequency, s, T, fs, b0, b1, b2, na1, na2); return true;
    case PEQ_NOTCH: {
        // The notch's Q is its width index; clamped before it becomes an int.
        const int index = ClampedIndex(Q, -1, 4);
        F::Notch(frequency, index, s, T, b0, b1, b2, na1, na2);
        return true;
    }
    default: break;
    }
    DEBUG_ERR_TRACE("Unknown filter type!!");
    return false;
}

// At 0 dB the numerator and denominator coincide, so the section passes the signal at gain 1 / s
// while its poles still follow the frequency.
bool cParametricEqRealisation::CalculateFlatResponseCoeffs(nPEQ::eParametricEqType type, double frequency, double Q,
                                                           double& b0, double& b1, double& b2, double& na1,
                                                           double& na2) const
{
    using namespace nPEQ;
    using F = cBiquadFunctions;
    const double s = mScale;
    const double T = mSamplePeriod;
    const double zero = 0.0;
    switch (type) {
    case PEQ_BELL: {
        const double q = mQIndexMode ? std::trunc(Q) : Q;
        F::Bell(zero, frequency, q, s, T, b0, b1, b2, na1, na2);
        return true;
    }
    case PEQ_LFSHELF: F::LFShelf(zero, frequency, s, T, b0, b1, b2, na1, na2); return true;
    case PEQ_HFSHELF: F::HFShelf(zero, frequency, s, T, b0, b1, b2, na1, na2); return true;
    default:
        // Passes, notch and constant-Q bell share one flat bell. The test relies on enumerator
        // order: a type added after PEQ_NOTCH is refused here until it is handled.
        if (type <= PEQ_NOTCH) {
            F::Bell(zero, frequency, F::kFlatQ, s, T, b0, b1, b2, na1, na2);
            return true;
        }
        break;
    }
    DEBUG_ERR_TRACE("Unknown filter type!!");
    return false;
}

// ---------------------------------------------------------------------------------------------

cXOverRealisation::cXOverRealisation(const char* name)
    : mName(name ? name : "")
{
}

void cXOverRealisation::CalculateFlatResponseCoeffs(double& b0, double& b1, double& b2, double& na1, double& na2)
{
    struct sFlat
    {
        double c[5];
        sFlat()
        {
            cBiquadFunctions::Bell(0.0, 1000.0, cBiquadFunctions::kFlatQ, 1.0, cBiquadFunctions::kSamplePeriod, c[0],
                                   c[1], c[2], c[3], c[4]);
        }
    };
    // Computed on the first call and reused afterwards, as the result depends on no argument.
    // Initialisation of a local static is thread-safe in C++11 and later.
    static const sFlat kFlat;
    b0 = kFlat.c[0];
    b1 = kFlat.c[1];
    b2 = kFlat.c[2];
    na1 = kFlat.c[3];
    na2 = kFlat.c[4];
}

bool cXOverRealisation::CalculateCoeffs(UBYTE band, nPEQ::eParametricEqType type, double frequency, double& b0,
                                        double& b1, double& b2, double& na1, double& na2) const
{
    using namespace nPEQ;
    using F = cBiquadFunctions;
    const bool odd = (band & 1) != 0;
    const double s = 1.0;
    const double T = F::kSamplePeriod;
    const double fs = F::kSampleRate;
    const double zero = 0.0;
    switch (type) {
    // A crossover has no gain setting, so a bell here is a flat section.
    case PEQ_BELL: F::Bell(zero, frequency, F::kFlatQ, s, T, b0, b1, b2, na1, na2); return true;
    case PEQ_LPASS_BUTT_12:
    case PEQ_LPASS_1ST_ORDER:
    case PEQ_HPASS_BUTT_12:
    case PEQ_HPASS_1ST_ORDER:
        // One section of the pair is enough: the odd band stays flat.
        if (odd)
            CalculateFlatResponseCoeffs(b0, b1, b2, na1, na2);
        else if (type == PEQ_LPASS_BUTT_12)
            F::LPF(F::kButterworthQ, frequency, s, T, fs, b0, b1, b2, na1, na2);
        else if (type == PEQ_HPASS_BUTT_12)
            F::HPF(F::kButterworthQ, frequency, s, T, fs, b0, b1, b2, na1, na2);
        else if (type == PEQ_LPASS_1ST_ORDER)
            F::LPRC(frequency, s, T, fs, b0, b1, b2, na1, na2);
        else
            F::HPRC(frequency, s, T, fs, b0, b1, b2, na1, na2);
        return true;
    case PEQ_LPASS_BUTT_18:
        if (odd)
            F::LPRC(frequency, s, T, fs, b0, b1, b2, na1, na2);
        else
            F::LPF(F::kButterworth18Q, frequency, s, T, fs, b0, b1, b2, na1, na2);
        return true;
    case PEQ_HPASS_BUTT_18:
        if (odd)
            F::HPRC(frequency, s, T, fs, b0, b1, b2, na1, na2);
        else
            F::HPF(F::kButterworth18Q, frequency, s, T, fs, b0, b1, b2, na1, na2);
        return true;
    // The 48 types reuse the 24 pair by parity: bands 0 and 2 get the first Q, 1 and 3 the second,
    // so four such bands in series hold the pair twice.
    case PEQ_LPASS_BUTT_24:
    case PEQ_LPASS_BUTT_48:
        F::LPF(odd ? F::kButterworth24SecondQ : F::kButterworth24FirstQ, frequency, s, T, fs, b0, b1, b2, na1, na2);
        return true;
    case PEQ_HPASS_BUTT_24:
    case PEQ_HPASS_BUTT_48:
        F::HPF(odd ? F::kButterworth24SecondQ : F::kButterworth24FirstQ, frequency, s, T, fs, b0, b1, b2, na1, na2);
        return true;
    // Unlike the first-order types above, the odd band is not flattened, so a pair cascades two
    // equal sections.
    case PEQ_LPASS_LWR_12: F::LPRC(frequency, s, T, fs, b0, b1, b2, na1, na2); return true;
    case PEQ_HPASS_LWR_12: F::HPRC(frequency, s, T, fs, b0, b1, b2, na1, na2); return true;
    case PEQ_LPASS_LWR_24: F::LPF(F::kButterworthQ, frequency, s, T, fs, b0, b1, b2, na1, na2); return true;
    case PEQ_HPASS_LWR_24: F::HPF(F::kButterworthQ, frequency, s, T, fs, b0, b1, b2, na1, na2); return true;
    // Shelves, notch and constant-Q bell end up here: they are not crossover shapes.
    default: break;
    }
    DEBUG_ERR_TRACE("%s - Invalid filter type!! BandNumber = %d, SelectSwitch = %d", mName, band, int(type));
    return false;
}

#pragma once

#include "Common/Misc/ParametricEqType.h"
#include "VNNet/Core/VNTypes.h"

/// The formulas of every first- and second-order section (biquad) the unit's equalisers,
/// crossovers and side-chain filters use. Each writes five coefficients b0, b1, b2, -a1, -a2
/// (a0 normalised to 1, all divided by the scale s) for the section
///   y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + (-a1) y[n-1] + (-a2) y[n-2].
/// Arguments: G gain in dB, f frequency in Hz, Q quality, s scale, T sample period in s, fs sample
/// rate in Hz. No formula guards its inputs (f at or above fs/2, Q 0 or s 0 give infinities or
/// NaN): CoefficientWord refuses such coefficients. Pure functions; any thread.
class cBiquadFunctions
{
public:
    static constexpr double kPi = 3.141592653589793;
    static constexpr double kTwoPi = 6.283185307179586;
    static constexpr double kSampleRate = 96000.0;
    static constexpr double kSamplePeriod = 1.0 / 96000.0;
    /// The 28 fractional bits of a coefficient word.
    static constexpr double kFullScale = 268435456.0;

    // Section constants of the realisations.
    static constexpr double kButterworthQ = 0.707106781187;
    static constexpr double kButterworth18Q = 1.0;
    static constexpr double kButterworth24FirstQ = 0.541196100146;
    static constexpr double kButterworth24SecondQ = 1.306562964876;
    static constexpr double kFlatQ = 2.41;

    /// Bell widths of the parametric EQ's Q-index mode, index 0 to 24.
    static const double kBellWidthQ[25];
    /// Notch pole radii, index 0 to 3 (about 10, 40, 80 and 100 Hz wide at 96 kHz).
    static const double kNotchRadius[4];

    cBiquadFunctions() = default;

    /// Proportional-bandwidth bell; exactly pass-through at 0 dB.
    static void Bell(const double& G, const double& f, const double& Q, const double& s, const double& T, double& b0,
                     double& b1, double& b2, double& na1, double& na2);
    /// Bell whose cut mirrors the boost of the same size.
    static void ConstantQBell(const double& G, const double& f, const double& Q, const double& s, const double& T,
                              double& b0, double& b1, double& b2, double& na1, double& na2);
    /// First-order shelves; their corners carry the factors 2 pi w (low) and 0.159 w (high).
    static void LFShelf(const double& G, const double& f, const double& s, const double& T, double& b0, double& b1,
                        double& b2, double& na1, double& na2);
    static void HFShelf(const double& G, const double& f, const double& s, const double& T, double& b0, double& b1,
                        double& b2, double& na1, double& na2);
    /// Second-order high- and low-pass.
    static void HPF(const double& Q, const double& f, const double& s, const double& T, const double& fs, double& b0,
                    double& b1, double& b2, double& na1, double& na2);
    static void LPF(const double& Q, const double& f, const double& s, const double& T, const double& fs, double& b0,
                    double& b1, double& b2, double& na1, double& na2);
    /// Band-pass with both edges pre-warped; no scale.
    static void BandPass(const double& Q, const double& f, const double& T, double& b0, double& b1, double& b2,
                         double& na1, double& na2);
    /// First-order low- and high-pass.
    static void LPRC(const double& f, const double& s, const double& T, const double& fs, double& b0, double& b1,
                     double& b2, double& na1, double& na2);
    static void HPRC(const double& f, const double& s, const double& T, const double& fs, double& b0, double& b1,
                     double& b2, double& na1, double& na2);
    /// All-passes: second order, and first order tuned for a low- and a high-pass partner.
    static void AllpassBPF(const double& Q, const double& f, const double& s, const double& T, double& b0, double& b1,
                           double& b2, double& na1, double& na2);
    static void AllpassLPF(const double& f, const double& s, const double& T, double& b0, double& b1, double& b2,
                           double& na1, double& na2);
    static void AllpassHPF(const double& f, const double& s, const double& T, double& b0, double& b1, double& b2,
                           double& na1, double& na2);
    /// Second-order shelves with shape S.
    static void LFShelf2nd(const double& G, const double& f, const double& S, const double& s, const double& T,
                           double& b0, double& b1, double& b2, double& na1, double& na2);
    static void HFShelf2nd(const double& G, const double& f, const double& S, const double& s, const double& T,
                           double& b0, double& b1, double& b2, double& na1, double& na2);
    /// Notch with the pole radius of width index n, clamped to 0..3.
    static void Notch(const double& f, const int& n, const double& s, const double& T, double& b0, double& b1,
                      double& b2, double& na1, double& na2);

    /// A coefficient as a DSP word: trunc(c x fullScale) + 8, so that the 24 fractional bits the
    /// processor keeps hold the nearest value (1.0 gives 268435464). A coefficient whose word does
    /// not fit 32 bits (|c| too large, infinite) is saturated and reported; NaN gives the word of 0
    /// and is reported.
    static SLONG CoefficientWord(double c, double fullScale = kFullScale);
};

/// How a parametric EQ band realises each filter type: section kind, Q, band parity (a 18 or 24
/// dB slope takes an even band and the odd band after it), the 40 Hz floor of the low-pass
/// Butterworth types, and the flat section of a bypassed band. Used by the parametric EQ
/// intermediates; const, so any thread.
class cParametricEqRealisation
{
public:
    static constexpr double kLowPassFloor = 40.0;

    explicit cParametricEqRealisation(double scale = 1.0, double sampleRate = cBiquadFunctions::kSampleRate,
                                      bool qIndexMode = false);

    /// The five coefficients of band (from 0). A type above 16 is reported ("Unknown filter
    /// type!!") and writes nothing: returns false.
    bool CalculateCoeffs(UBYTE band, nPEQ::eParametricEqType type, double gain, double frequency, double Q, double& b0,
                         double& b1, double& b2, double& na1, double& na2) const;
    /// The pass-through section a bypassed band of that type gets; false as above.
    bool CalculateFlatResponseCoeffs(nPEQ::eParametricEqType type, double frequency, double Q, double& b0, double& b1,
                                     double& b2, double& na1, double& na2) const;

private:
    double mScale;
    double mSampleRate;
    double mSamplePeriod;
    bool mQIndexMode;
};

/// How a crossover way's band pair realises each slope at 96 kHz, scale 1, no frequency floor:
/// a 12 dB Butterworth or first-order slope leaves the odd band flat, a 48 dB slope repeats the
/// 24 dB pair. Used by the crossover intermediates; const, so any thread.
class cXOverRealisation
{
public:
    /// name: the crossover object's, for reports.
    explicit cXOverRealisation(const char* name = "");

    /// The five coefficients of band (from 0). A type without a crossover slope is reported
    /// ("%s - Invalid filter type!! ...") and writes nothing: returns false.
    bool CalculateCoeffs(UBYTE band, nPEQ::eParametricEqType type, double frequency, double& b0, double& b1, double& b2,
                         double& na1, double& na2) const;
    /// The flat section: a 0 dB bell at 1 kHz, Q 2.41.
    static void CalculateFlatResponseCoeffs(double& b0, double& b1, double& b2, double& na1, double& na2);

private:
    const char* mName;
};

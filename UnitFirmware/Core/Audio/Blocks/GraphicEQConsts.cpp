/*
 * Builds two constant sets for a 28-band third-octave EQ: per-band bell design values and curves
 * estimating how far neighbouring bells leak into a band. Each set is a function-local static
 * behind its getter, so it is computed on the first call and shared by reference afterwards.
 */
#include "UnitFirmware/Core/Audio/Blocks/GraphicEQConsts.h"

#include "VNNet/Core/DebugTrace.h"

#include <cmath>

const double sGraphicEQBiquadCalculationConsts::kCentreFrequencies[kBands] = {
    31.25,   39.37,  49.6,   62.5,   78.75,  99.2,   125.0,  157.49, 198.4,  250.0,  314.98, 396.85,  500.0,   629.963,
    793.702, 1000.0, 1260.0, 1587.0, 1999.0, 2519.0, 3174.0, 3999.0, 5038.0, 6347.0, 7997.0, 10080.0, 12699.0, 16000.0};

sGraphicEQBiquadCalculationConsts::sGraphicEQBiquadCalculationConsts(UBYTE bands)
    : mBands(bands)
{
    // The in-class initialisers have already zeroed the arrays, so leaving here is well defined.
    if (bands != kBands) {
        DEBUG_ERR_TRACE("Unhandled number of bands (%d)", bands);
        return;
    }
    const double pi = 3.14159265358979323846;
    const double T = 1.0 / 96000.0;
    for (int j = 0; j < kBands; ++j) {
        const double f = kCentreFrequencies[j];
        const double omega = 2.0 * pi * f;
        // About 1.002 at 1 kHz but 0.367 at 16 kHz, so dividing by it widens the top bells.
        const double correction = 1.0 + 5.06e-6 * f - 2.79e-9 * f * f;
        mOmega[j] = omega;
        // Prewarped, so the bilinear transform puts the digital bell's centre exactly on f.
        mK[j] = omega / std::tan(pi * f * T);
        mConstantQBandwidth[j] = omega / (correction * 4.318);
        mNonConstantQNumerator[j] = omega / correction;
        mHybridBandwidth[j] = mConstantQBandwidth[j] / 0.401520018;
    }
}

namespace {

// P_d(x) for neighbour distance d, x in dB.
double NonConstantQPolynomial(int d, double x)
{
    static const double kCoefficients[3][6] = {
        {0.7751, 0.04032, -0.02241, 0.00184, -3.889e-5, -5.447e-7},
        {0.4642, 0.05109, -0.03701, 0.005445, -3.402e-4, 7.986e-6},
        {0.273, 0.02509, -0.02381, 0.003857, -2.596e-4, 6.478e-6},
    };
    // The sum starts at the first power: with no constant term, a neighbour at 0 dB contributes
    // nothing.
    double sum = 0.0;
    double power = x;
    for (double c : kCoefficients[d - 1]) {
        sum += c * power;
        power *= x;
    }
    return sum;
}

} // namespace

sGraphicEQBandErrorApproximationConsts::sGraphicEQBandErrorApproximationConsts()
    : mConstQ{0.177f, 0.0266f, 0.073f, 0.001f, 0.0255f, 0.0004f, 0.00053f}
    , mHybridBoost{0.597f, 0.2599f, 0.126f, -0.0007f, -0.0003f, -0.00013f}
{
    // Entry j stands for j / 8 dB: entry 48 is 6 dB and the last, 96, is 12 dB.
    for (int d = 1; d <= 3; ++d)
        for (int j = 0; j < kTableEntries; ++j)
            mNonConstQ[d - 1][j] = float(NonConstantQPolynomial(d, j / 8.0));
}

const sGraphicEQBiquadCalculationConsts& Get28BandGraphicEQBiquadCalculationConsts()
{
    static const sGraphicEQBiquadCalculationConsts consts(sGraphicEQBiquadCalculationConsts::kBands);
    return consts;
}

const sGraphicEQBandErrorApproximationConsts& GetGraphicEQBandErrorApproximationConsts()
{
    static const sGraphicEQBandErrorApproximationConsts consts;
    return consts;
}

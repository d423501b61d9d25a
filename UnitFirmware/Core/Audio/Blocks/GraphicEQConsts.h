#pragma once

#include "VNNet/Core/VNTypes.h"

/// The graphic EQ's per-band constants, computed once from the band centres at T = 1/96000 s:
/// omega = 2 pi f, K = omega / tan(pi f T), and three bell bandwidths (constant Q, the numerator
/// of the non-constant Q, hybrid boost). Built at start-up, read-only after; any thread.
struct sGraphicEQBiquadCalculationConsts
{
    static constexpr int kBands = 28;
    static const double kCentreFrequencies[kBands];

    /// Only 28 bands are known; another count is reported and leaves every constant 0.
    explicit sGraphicEQBiquadCalculationConsts(UBYTE bands);

    UBYTE mBands;
    double mOmega[kBands] = {};
    double mK[kBands] = {};
    double mConstantQBandwidth[kBands] = {};
    double mNonConstantQNumerator[kBands] = {};
    double mHybridBandwidth[kBands] = {};
};

/// The curves that estimate how much a neighbouring bell adds at a band's centre, per neighbour
/// distance 1 to 3, all single precision: the constant-Q polynomial coefficients, the
/// non-constant-Q tables over 0 to 12 dB in 1/8 dB steps and the hybrid-boost coefficients.
/// Built at start-up, read-only after; any thread.
struct sGraphicEQBandErrorApproximationConsts
{
    static constexpr int kTableEntries = 97;

    sGraphicEQBandErrorApproximationConsts();

    float mConstQ[7];
    float mNonConstQ[3][kTableEntries];
    float mHybridBoost[6];
};

/// The program's instances, built on first use (the start-up constants build them first).
const sGraphicEQBiquadCalculationConsts& Get28BandGraphicEQBiquadCalculationConsts();
const sGraphicEQBandErrorApproximationConsts& GetGraphicEQBandErrorApproximationConsts();

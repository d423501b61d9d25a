#pragma once

#include "VNNet/Core/VNTypes.h"

class cFPGAMonitorProc;

/// The analyser's 32 fixed band-pass filters in the monitor processor, loaded once when the
/// audio core builds the unit. No state. Unit thread.
class cRTAControl
{
public:
    static constexpr int kBands = 32;
    static constexpr int kBandsPerBlock = 16;

    struct sBand
    {
        double mB0;
        double mMinusA1;
        double mMinusA2;
    };
    /// The bands at 96 kHz (b1 = 0, b2 = -b0); band 31 repeats band 30.
    static const sBand kBandTable[kBands];

    /// Writes every band twice: in block i / 16 and in block i / 16 + 2. Nothing without a
    /// processor.
    static void InitaliseRTA(cFPGAMonitorProc* monitor);
};

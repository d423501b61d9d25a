#pragma once

#include "VNNet/Core/VNTypes.h"

/// The FPGA delay unit: one delay line per input channel (lines 0 to 63) and per mix channel
/// (64 upwards), each set to a length in samples at 96 kHz. Each unit variant brings its own;
/// an offline unit writes nothing. Owned by the audio core and borrowed by the delay drivers;
/// Syscall thread.
class cFPGADelayUnitBase
{
public:
    virtual ~cFPGADelayUnitBase() = default;

    /// Sets delayLine to samples. False, reported, when the unit refuses the line or the amount.
    virtual bool WriteDelayAmount(UWORD delayLine, ULONG samples) = 0;

protected:
    cFPGADelayUnitBase() = default;
    cFPGADelayUnitBase(const cFPGADelayUnitBase&) = default;
    cFPGADelayUnitBase& operator=(const cFPGADelayUnitBase&) = default;
};

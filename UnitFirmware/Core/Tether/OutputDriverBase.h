#pragma once

#include "VNNet/Core/VNTypes.h"

class cDigitalOutput;
enum eDigitalOutputSampleRate : SLONG;

/// The output half of an expander port driver: what a digital output pair asks of the port.
/// Owned with its port driver; Syscall thread.
class cOutputDriverBase
{
public:
    virtual ~cOutputDriverBase() = default;

    virtual void SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate) = 0;
    /// Null, and a report, for a pair the port does not have.
    virtual cDigitalOutput* GetDigitalOutput(UWORD pair) const = 0;

    /// Nothing for a pair the port does not have.
    void SetDigitalOutputRecallFilter(UWORD pair, bool safe);
};

#pragma once

#include "VNNet/Core/VNTypes.h"

/// Where an input channel's trim change goes out over MIDI, by input channel (0-based). The audio
/// core implements it, so an input channel knows nothing of the object that builds it. Syscall
/// thread.
class cInputTrimMIDISender
{
public:
    /// Sends the channel's trim code, or 0x8000 (0 dB) when the channel has none.
    virtual void MIDISendInputTrim(UBYTE input) = 0;

protected:
    ~cInputTrimMIDISender() = default;
};

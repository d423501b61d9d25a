#pragma once

#include "VNNet/Core/VNTypes.h"

/// Where the audio core sends preamp and trim values out over MIDI, by input channel (0-based):
/// the unit's MIDI manager implements it and is handed to the audio core when it is made.
/// Syscall thread.
class cAudioCoreMIDIOutput
{
public:
    virtual void SendMicPreGain(UBYTE input, SWORD gain) = 0;
    virtual void SendMicPrePad(UBYTE input, bool on) = 0;
    virtual void SendMicPrePP(UBYTE input, bool on) = 0;
    /// trim as a gain code.
    virtual void SendInputTrim(UBYTE input, UWORD trim) = 0;

protected:
    ~cAudioCoreMIDIOutput() = default;
};

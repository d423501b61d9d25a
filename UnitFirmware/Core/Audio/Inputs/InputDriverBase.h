#pragma once

#include "UnitFirmware/Core/Audio/Inputs/AnalogueInputDriver.h"
#include "VNNet/Core/VNTypes.h"

class cAnalogueInput;
class cNetObject;

/// What the audio core and the scene recall need of any input port with remote-controlled mic
/// preamps (the unit's own board, the expander port, an option card). Owned by whoever builds the
/// port; Syscall thread. Input numbers count from 0 within the port.
/// The preamps' gain, pad, phantom power, mute and MIDI reports are its cAnalogueInputDriver part.
class cInputDriverBase : public cAnalogueInputDriver
{
public:
    virtual void SetSRCBypass(UWORD, bool) { }
    /// Null when the port has no such input.
    virtual cAnalogueInput* GetAnalogueInput(UWORD input) const = 0;
    virtual cNetObject* GetDigitalInput(UWORD) const { return nullptr; }

    // Each does nothing when the port has no such input.
    void SetAnalogueInputRecallFilter(UWORD input, bool safe);
    /// Virtual: the digital input objects belong to the ports that have them.
    virtual void SetDigitalInputRecallFilter(UWORD input, bool safe);
    void MIDISetGain(UWORD input, SWORD gain) const;
    void MIDISetPad(UWORD input, bool on) const;
    void MIDISetPhPwr(UWORD input, bool on) const;
    /// -32767 (off) when there is no such input.
    SWORD MIDIGetGain(UWORD input) const;
    bool MIDIGetPad(UWORD input) const;
    bool MIDIGetPhantomPower(UWORD input) const;
};

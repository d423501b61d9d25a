#pragma once

#include "UnitFirmware/Core/Audio/Inputs/InputTrimMIDISender.h"

class cUnitMIDIManager;

/// What "MIDI Manager" asks of the audio core: the MIDI manager itself handed round, source
/// selections, the preamps and trims by input channel (0-based), names and colours. The audio core
/// implements it, so the MIDI manager knows nothing of the object that builds it. Syscall thread.
class cUnitMIDIAudioCore : public cInputTrimMIDISender
{
public:
    /// The MIDI manager for the MIDI reports and every zone's source selector; null takes it back.
    virtual void SetMIDIManager(cUnitMIDIManager* manager) = 0;
    /// A MIDI selection of a zone's source, and a request for its settings; nothing for a zone
    /// without a controller.
    virtual void MIDINewSourceSelectorSource(UBYTE zone, UBYTE source) = 0;
    virtual void MIDIGetSourceSelectorSource(UBYTE zone) = 0;
    // The preamp that feeds an input channel (by the channel mapper's source): set from MIDI,
    // and read back out over MIDI. A channel fed by anything but a preamp port, or by a port the
    // unit does not have, is left alone and nothing is sent.
    virtual void MIDIInputMicPreGain(UBYTE input, SWORD gain) = 0;
    virtual void MIDIInputMicPrePad(UBYTE input, bool on) = 0;
    virtual void MIDIInputMicPrePP(UBYTE input, bool on) = 0;
    virtual void MIDIGetMicPreGain(UBYTE input) = 0;
    virtual void MIDIGetMicPrePad(UBYTE input) = 0;
    virtual void MIDIGetMicPrePP(UBYTE input) = 0;
    /// The channel's trim from MIDI, when the channel has one.
    virtual void MIDIInputTrim(UBYTE input, UWORD value) = 0;

    // Names and colours; null beyond the inputs, the configured zones or the 32 groups.
    virtual const char* GetInputChannelName(UBYTE input) const = 0;
    virtual const UBYTE* GetInputChannelColour(UBYTE input) const = 0;
    virtual const char* GetZoneChannelName(UBYTE zone) const = 0;
    virtual const UBYTE* GetZoneChannelColour(UBYTE zone) const = 0;
    virtual const char* GetControlGroupChannelName(UBYTE group) const = 0;
    virtual const UBYTE* GetControlGroupChannelColour(UBYTE group) const = 0;

protected:
    ~cUnitMIDIAudioCore() = default;
};

#pragma once

#include "VNNet/Core/VNTypes.h"

class cUnitSceneSafesOrRecallFilter;

// What "Mixer" needs of its neighbours, as narrow interfaces: the unit's MIDI manager, the
// multi-priority ducker and the mix processor implement them. Each is optional: until one is
// set the mixer sends no MIDI, ducks nothing and writes no zone output coefficient.

/// The MIDI side of the mixer: values sent out as MIDI, and the manager's stored copies kept up
/// to date without sending. Implemented by the unit's MIDI manager; Syscall thread.
class cUnitMIDIManagerInterface
{
public:
    virtual ~cUnitMIDIManagerInterface() = default;

    virtual void SendInputMainGain(UBYTE input, UWORD gain) = 0;
    virtual void SendInputMute(UBYTE input, bool mute) = 0;
    virtual void SendZoneMainGain(UBYTE zone, UWORD gain) = 0;
    virtual void SendZoneMute(UBYTE zone, bool mute) = 0;
    virtual void SendGroupGain(UBYTE group, UWORD gain) = 0;
    virtual void SendGroupMute(UBYTE group, bool mute) = 0;
    virtual void SendInputSendGain(UBYTE input, UBYTE zone, UWORD gain) = 0;
    virtual void SendInputSendMute(UBYTE input, UBYTE zone, bool mute) = 0;

    virtual void SyncInputMainGain(UBYTE input, UWORD gain) = 0;
    virtual void SyncZoneMainGain(UBYTE zone, UWORD gain) = 0;
    virtual void SyncInputSendGain(UBYTE input, UBYTE zone, UWORD gain) = 0;
    virtual void SyncGroupGain(UBYTE group, UWORD gain) = 0;

    // The zone-to-zone sends of "Mix Mixer" (from zone, to mix).
    virtual void SendMixSendGain(UBYTE from, UBYTE to, UWORD gain) = 0;
    virtual void SendMixSendMute(UBYTE from, UBYTE to, bool mute) = 0;
    virtual void SyncMixSendGain(UBYTE from, UBYTE to, UWORD gain) = 0;
};

/// The ducker as the mixer sees it: a depth (0 or negative, 1/256 dB) for each input on each
/// zone. Implemented by the multi-priority ducker; Syscall thread.
class cMixerDuckerInterface
{
public:
    virtual ~cMixerDuckerInterface() = default;

    virtual SWORD GetDuckerDepth(UBYTE input, UBYTE zone) const = 0;
    virtual void InputStereoChanged(UBYTE pair) = 0;
    /// The recall filters of a scene recall: the ducker reads its mix filters and flags from them.
    virtual void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters) = 0;
};

/// Where the zone output coefficients go: implemented by the mix processor; Syscall thread.
class cMixDirectOutInterface
{
public:
    virtual ~cMixDirectOutInterface() = default;

    virtual void SetMixDirectOutCoefficient(UBYTE mix, ULONG coefficient) = 0;
};

/// Where "Mixer" writes its coefficients: the mixer driver implements it over the FPGA mix engine.
/// Syscall thread.
class cMixerCoefficientWriter
{
public:
    /// Writes the input-to-mix coefficient of gain, without touching the mixer's state.
    virtual void SetMatrixGain(UBYTE input, UBYTE zone, short gain) = 0;
    /// Writes the mix output coefficient of gain (a full-width sum), negated when inverted.
    virtual void SetMixGain(UBYTE mix, int gain, bool invert) = 0;

protected:
    ~cMixerCoefficientWriter() = default;
};

#pragma once

#include "VNNet/Core/VNTypes.h"

/// What an analogue input asks of the port that drives its preamp, by input (from 0 within the
/// port): the port's input driver implements it. Syscall thread.
class cAnalogueInputDriver
{
public:
    virtual ~cAnalogueInputDriver() = default;

    virtual void SetGain(UWORD input, SWORD gain) = 0; // 1/256 dB
    virtual void SetPad(UWORD input, bool on) = 0;
    virtual void SetPhPwr(UWORD input, bool on) = 0;
    /// Bracket a pad or phantom switch.
    virtual void MuteInput(UWORD) { }
    virtual void UnMuteInput(UWORD) { }
    /// A pad or phantom change arrived over the network: report it onward.
    virtual void SendMIDIPad(UWORD input, bool on) = 0;
    virtual void SendMIDIPhPwr(UWORD input, bool on) = 0;
};

#pragma once

#include "VNNet/Core/VNTypes.h"

/// A gain that a scene recall may fade instead of jump: the owner sets a target, then advances
/// the current gain one step per ramp pass (every fourth 20 ms tick) and re-applies it. Plain
/// data inside its owner; used on the owner's thread (the Syscall thread).
struct sGainXFade
{
    static constexpr SWORD kGainOff = -32767;
    /// Stands in for off at either end of a fade (-72 dB).
    static constexpr SWORD kFadeFloor = -18432;

    SWORD mCurrentGain = kGainOff; // 1/256 dB, in effect now
    SWORD mTargetGain = kGainOff;  // where the fade ends
    SWORD mFrameDelta = 0;         // change per ramp step: four frames' worth
    UWORD mXFadeTime = 0;          // 20 ms frames; 0 means no fade

    /// Sets the target. Without fading (fade false or no cross-fade time) the gain jumps and the
    /// result is false; otherwise the step is computed and the result is true.
    bool SetGain(short gain, bool fade);
    /// The step from the current gain, target and cross-fade time; with no time it reports
    /// "No Crossfade time set" and changes nothing.
    void CalculateFrameDelta();
    /// One step toward the target, never past it; a fade toward off drops to off below -72 dB.
    void RampGain();
    bool IsAtTarget() const { return mCurrentGain == mTargetGain; }
};

static_assert(sizeof(sGainXFade) == 8, "four 16-bit fields, as the mixer's records lay them out");

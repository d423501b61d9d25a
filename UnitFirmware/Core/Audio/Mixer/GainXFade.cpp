#include "UnitFirmware/Core/Audio/Mixer/GainXFade.h"

#include "VNNet/Core/DebugTrace.h"

#include <algorithm>

bool sGainXFade::SetGain(short gain, bool fade)
{
    mTargetGain = gain;
    if (!fade || mXFadeTime == 0) {
        mCurrentGain = mTargetGain;
        return false;
    }
    CalculateFrameDelta();
    return true;
}

void sGainXFade::CalculateFrameDelta()
{
    if (mXFadeTime == 0) {
        DEBUG_ERR_TRACE("No Crossfade time set");
        return;
    }
    if (mCurrentGain == mTargetGain) {
        mFrameDelta = 0;
        return;
    }
    if (mCurrentGain == kGainOff)
        mCurrentGain = kFadeFloor;
    const int target = mTargetGain == kGainOff ? kFadeFloor : mTargetGain;
    // At full width: a 16-bit distance wraps for fades of more than 128 dB (from -72 dB up to
    // above +56 dB), turning them round so that they never arrive.
    const int distance = target - mCurrentGain;
    const int perFrame = distance / int(mXFadeTime);
    if (perFrame <= -8193)
        mFrameDelta = -32768;
    else if (perFrame >= 8192)
        mFrameDelta = 32767;
    else if (perFrame != 0)
        mFrameDelta = SWORD(4 * perFrame);
    else
        // Less than a unit per frame: crawl by one. No distance left (from -72 dB toward off)
        // steps down, so that the fade still ends at off.
        mFrameDelta = distance > 0 ? 1 : -1;
}

void sGainXFade::RampGain()
{
    // At the target a left-over step must not carry the gain on past it.
    if (mCurrentGain == mTargetGain)
        return;
    // Kept in range: a step left over from an earlier target must not wrap the gain round.
    int stepped = std::clamp(int(mCurrentGain) + mFrameDelta, -32768, 32767);
    if (mTargetGain > mCurrentGain) {
        mCurrentGain = SWORD(std::min(stepped, int(mTargetGain)));
        return;
    }
    if (mTargetGain == kGainOff && stepped < kFadeFloor)
        stepped = kGainOff;
    mCurrentGain = SWORD(std::max(stepped, int(mTargetGain)));
}

#pragma once

#include "VNNet/Core/VNTypes.h"

/// The DSP addresses of one channel's compressor words, built by the processor that runs the
/// channel and read by the compressor driver.
struct sCompressorParamAddressList
{
    UWORD mHold = 0;
    UWORD mPeakHoldDecay = 0;
    UWORD mDetector1 = 0;
    UWORD mDetector2 = 0;
    UWORD mThreshold = 0;
    UWORD mKnee1 = 0;
    UWORD mKnee2 = 0;
    UWORD mKnee3 = 0;
    UWORD mRatio = 0;
    UWORD mGainReductionLimit = 0;
    UWORD mLinearRelease = 0;
    UWORD mExponentialRelease = 0;
    UWORD mAttack = 0;
    UWORD mMakeupGain = 0;
    UWORD mWet = 0;
    UWORD mDry = 0;
    UWORD mInGain = 0;
};

/// The compressor words of mix m (0-based) in the mix processor's 256-word block, and the base of
/// its key-filter biquads (m x 256 + 185, five words per band).
sCompressorParamAddressList MixCompressorParamAddressList(UBYTE mix);
UWORD GetMixCompSideChainPEQAddress(UBYTE mix);

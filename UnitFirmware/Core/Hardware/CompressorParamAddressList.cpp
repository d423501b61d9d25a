/*
 * Finds one mix's compressor words by adding fixed offsets to the start of its block. Mix 2 starts
 * at 512, so its threshold is at 711 and its key filters at 697.
 */
#include "UnitFirmware/Core/Hardware/CompressorParamAddressList.h"

sCompressorParamAddressList MixCompressorParamAddressList(UBYTE mix)
{
    const UWORD base = UWORD(mix * 256);
    sCompressorParamAddressList list;
    list.mHold = UWORD(base + 195);
    list.mPeakHoldDecay = UWORD(base + 196);
    list.mDetector1 = UWORD(base + 197);
    list.mDetector2 = UWORD(base + 198);
    list.mThreshold = UWORD(base + 199);
    list.mKnee1 = UWORD(base + 201);
    list.mKnee2 = UWORD(base + 202);
    // The third knee word lies before the other two, so the addresses cannot be derived from the
    // member order.
    list.mKnee3 = UWORD(base + 200);
    list.mRatio = UWORD(base + 203);
    list.mGainReductionLimit = UWORD(base + 204);
    list.mLinearRelease = UWORD(base + 207);
    list.mExponentialRelease = UWORD(base + 206);
    list.mAttack = UWORD(base + 205);
    list.mMakeupGain = UWORD(base + 209);
    list.mWet = UWORD(base + 210);
    list.mDry = UWORD(base + 211);
    list.mInGain = UWORD(base + 208);
    return list;
}

UWORD GetMixCompSideChainPEQAddress(UBYTE mix)
{
    return UWORD(mix * 256 + 185);
}

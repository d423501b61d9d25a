/*
 * Answers three kinds of question about the compressor without keeping any state: how a parameter
 * number travels, what a compressor model permits, and which fixed-point word the DSP needs for a
 * setting. The per-band key-filter numbers are decoded by one index split, on which both parameter
 * queries rely. The word functions work out a real number and pass it through Word, except for the
 * knee constants and the gains, which come from a lookup.
 */
#include "UnitFirmware/Core/Audio/Blocks/CompressorModels.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cmath>

// Single parameters are matched first, then the band ranges; any other valid index is a UWORD. An
// index past the end comes out as a record, so it is not taken for a plain value.
eParamPayload sCompressorLayout::Payload(UWORD index)
{
    switch (index) {
    case kKnee:
    case kEnable:
    case kMightyDetector:
    case kLevelAmpLimit:
    case kParallel:
    case kSideChainBypassed:
    case kSideChainBandPass: return eParamPayload::eBool;
    case kCompressType:
    case kAttackState:
    case kRecoveryState:
    case kBurnState:
    case kTransientState:
    case kAmp76RatioState:
    case kAmp76ABState:
    case kSSLBusAttack:
    case kSSLBusRelease:
    case kSSLBusRatio: return eParamPayload::eUByte;
    case kMakeupGainRange:
    case kSideChainSettings: return eParamPayload::eRecord;
    default: break;
    }
    UWORD field = 0;
    UBYTE band = 0;
    if (SplitBandIndex(index, field, band)) {
        switch (field) {
        case 0: return eParamPayload::eRecord;
        case 4: // type
        case 5: // Q type
            return eParamPayload::eUByte;
        case 6: return eParamPayload::eBool;
        default: return eParamPayload::eUWord;
        }
    }
    return index < kNumberOfParameters ? eParamPayload::eUWord : eParamPayload::eRecord;
}

// Only the listed parameters and the key filter's band gains count. kLevelAmpGain is not among
// them, so it is handled as a plain word despite its name.
bool sCompressorLayout::IsGain(UWORD index)
{
    switch (index) {
    case kThreshold:
    case kMakeupGain:
    case kDepth:
    case kInGain:
    case kOutGain:
    case kMightyInGain:
    case kWetGain:
    case kDryGain: return true;
    default: break;
    }
    UWORD field = 0;
    UBYTE band = 0;
    return SplitBandIndex(index, field, band) && field == 1;
}

bool sCompressorLayout::SplitBandIndex(UWORD index, UWORD& field, UBYTE& band)
{
    if (index < kSideChainBandData || index >= kNumberOfParameters)
        return false;
    // Each field has one entry per band, band 0 first. Index 0x30 lies 9 past kSideChainBandData:
    // 9 / 2 gives field 4 (type) and 9 % 2 gives band 1.
    field = UWORD((index - kSideChainBandData) / kSideChainBands);
    band = UBYTE((index - kSideChainBandData) % kSideChainBands);
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace nCompressorModels {

// Settings refer to a ratio by its position here, so the order must stay and kDefaultRatioIndex
// must keep pointing at 3 : 1. The maths uses mRatio, not the label: "2.3 : 1" computes with 2.25,
// and "Infinity" with 60.
const sRatio kRatios[kNumberOfRatios] = {
    {"1  : 1", 1.0},    {"1.03 : 1", 1.025}, {"1.05 : 1", 1.05}, {"1.07 : 1", 1.075}, {"1.1 : 1", 1.1},
    {"1.15 : 1", 1.15}, {"1.2 : 1", 1.2},    {"1.25 : 1", 1.25}, {"1.3 : 1", 1.3},    {"1.35 : 1", 1.35},
    {"1.4 : 1", 1.4},   {"1.5 : 1", 1.5},    {"1.6 : 1", 1.6},   {"1.7 : 1", 1.7},    {"1.8 : 1", 1.8},
    {"1.9 : 1", 1.9},   {"2 : 1", 2.0},      {"2.3 : 1", 2.25},  {"2.5 : 1", 2.5},    {"2.7 : 1", 2.75},
    {"3 : 1", 3.0},     {"3.3 : 1", 3.25},   {"3.5 : 1", 3.5},   {"3.7 : 1", 3.75},   {"4 : 1", 4.0},
    {"4.3 : 1", 4.25},  {"4.5 : 1", 4.5},    {"4.7 : 1", 4.75},  {"5 : 1", 5.0},      {"5.3 : 1", 5.25},
    {"5.5 : 1", 5.5},   {"5.7 : 1", 5.75},   {"6 : 1", 6.0},     {"7 : 1", 7.0},      {"8 : 1", 8.0},
    {"10 : 1", 10.0},   {"12 : 1", 12.0},    {"16 : 1", 16.0},   {"20 : 1", 20.0},    {"40 : 1", 40.0},
    {"Infinity", 60.0},
};

UWORD UsableRatioIndex(UWORD index)
{
    return index < kNumberOfRatios ? index : kDefaultRatioIndex;
}

bool IsCompressorTypeEnabled(ULONG type)
{
    if (type >= kNumberOfCompressTypes) {
        DEBUG_ERR_TRACE("Unhandled Comp Type! %d", int(type));
        return false;
    }
    // Bits 0 and 1 of the mask stand for the peak and RMS models. The range check above also keeps
    // the shift narrower than the word.
    return ((3u >> type) & 1u) != 0;
}

// Limits are in 1/256 dB: -4608 is -18 dB and -1280 is -5 dB. A type not listed may not go below 0
// dB.
SWORD GetMinMakeupGain(ULONG type)
{
    switch (type) {
    case COMPRESS_TYPE_MODEL_2:
    case COMPRESS_TYPE_MODEL_3:
    case COMPRESS_TYPE_MODEL_4:
    case COMPRESS_TYPE_MIGHTY:
    case COMPRESS_TYPE_LEVELAMP: return -4608;
    case COMPRESS_TYPE_SSLBUS: return -1280;
    default: return 0;
    }
}

SWORD GetMaxMakeupGain(ULONG type)
{
    switch (type) {
    case COMPRESS_TYPE_MODEL_5: return 0;
    case COMPRESS_TYPE_SSLBUS: return 3840;
    default: return 4608;
    }
}

// Model 5 has 0 as both limits, so every gain becomes 0 there. Each type's minimum must stay at or
// below its maximum, otherwise the maximum wins.
SWORD BoundsCheckMakeupGain(SWORD gain, ULONG type)
{
    return std::min(std::max(gain, GetMinMakeupGain(type)), GetMaxMakeupGain(type));
}

void WriteMakeupGainRange(cVNNetMessage& message, ULONG type)
{
    message.SetLength(sCompressorLayout::kMakeupGainRangeLength);
    message.SetDataBufferUWORD(GainToUWORD(GetMinMakeupGain(type)), 0);
    message.SetDataBufferUWORD(GainToUWORD(GetMaxMakeupGain(type)), 2);
    message.SetDataBufferUBYTE(0, 4);
}

} // namespace nCompressorModels

// ---------------------------------------------------------------------------------------------

namespace nCompressorWords {

sKnee Knee(bool soft)
{
    if (soft)
        return {0x00D783A0, 0x0942CAE0, 0x086C8200};
    // The members are declared in the order 3, 1, 2, so the unity word lands in mKnee1. Reordering
    // the struct would silently swap the coefficients.
    return {0, kUnity, 0};
}

ULONG Word(double x)
{
    return cFPGAAudioProc::DoubleToFixed28(x) & cFPGAAudioProc::kCoefficientMask;
}

ULONG Threshold(SWORD threshold)
{
    // Dividing by 5120 (20 x 256) turns 1/256 dB into a power of ten for an amplitude. The word is
    // its natural log over 16: a threshold of 7690 gives 0, and 0 gives about -0.216.
    const double exponent = (double(threshold) - kThresholdOffset) / 5120.0;
    return Word(std::log(std::pow(10.0, exponent)) * 0.0625);
}

ULONG Ratio(UWORD index)
{
    const double ratio = nCompressorModels::kRatios[nCompressorModels::UsableRatioIndex(index)].mRatio;
    // 1 : 1 gives 0, and 4 : 1 gives -0.75, which is 0xF4000000 in signed 4.28.
    return Word(1.0 / ratio - 1.0);
}

ULONG ExponentialTime(double seconds, double scale)
{
    // The share of the remaining distance covered in one sample: 1 ms gives about 0.0104. Zero
    // seconds makes the exponential 0, so the result is the full scale.
    return Word((1.0 - std::exp(-kSamplePeriod / seconds)) * scale);
}

ULONG Attack(UWORD timeCode)
{
    return ExponentialTime(UWORDToTime(timeCode));
}

ULONG ExponentialRelease(UWORD timeCode)
{
    return ExponentialTime(UWORDToTime(timeCode));
}

ULONG LinearRelease(UWORD timeCode)
{
    return LinearReleaseOfTime(UWORDToTime(std::max<UWORD>(timeCode, 1)));
}

ULONG LinearReleaseOfTime(double seconds)
{
    // Written as a negated comparison so that a NaN is replaced too, along with zero and negative
    // times.
    if (!(seconds > 0.0))
        seconds = UWORDToTime(1);
    // One second gives 201 counts after truncation, and clearing the low four bits leaves 192, so
    // long releases are coarsely stepped.
    return Word(kTenDbStepInFs / seconds);
}

ULONG Gain(SWORD gain)
{
    // Off is a marker rather than a level, so it is answered before the lookup.
    if (gain == cCoeffLookup::kGainOff)
        return 0;
    return ULONG(COEFF_LOOKUP.GetCoeffS3d24(gain)) & cFPGAAudioProc::kCoefficientMask;
}

} // namespace nCompressorWords

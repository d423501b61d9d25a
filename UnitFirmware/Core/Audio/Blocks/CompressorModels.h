#pragma once

#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"
#include "VNNet/Core/VNTypes.h"

/// The compressor models the unit keeps settings for; only the two manual ones can be selected
/// and reach the DSP.
enum eCompressType : ULONG
{
    COMPRESS_TYPE_MANUAL_PEAK = 0,
    COMPRESS_TYPE_MANUAL_RMS = 1,
    COMPRESS_TYPE_MODEL_2 = 2,
    COMPRESS_TYPE_MODEL_3 = 3,
    COMPRESS_TYPE_MODEL_4 = 4,
    COMPRESS_TYPE_MODEL_5 = 5,
    COMPRESS_TYPE_AMP76 = 6,
    COMPRESS_TYPE_MIGHTY = 7,
    COMPRESS_TYPE_LEVELAMP = 8,
    COMPRESS_TYPE_SSLBUS = 9,
    kNumberOfCompressTypes = 10
};

/// The parameter numbering of the compressor, shared by the block and its intermediate (index =
/// method - 4096). Plain values.
struct sCompressorLayout
{
    enum : UWORD
    {
        kThreshold = 0x00,       // UWORD gain code
        kKnee = 0x01,            // switch, soft knee
        kRatio = 0x02,           // UWORD ratio index
        kAttack = 0x03,          // UWORD time code
        kRelease = 0x04,         // UWORD time code
        kMakeupGainRange = 0x05, // 5 bytes: lowest, highest (gain codes), 0
        kMakeupGain = 0x06,      // UWORD gain code
        kEnable = 0x07,          // switch
        kCompressType = 0x08,    // UBYTE eCompressType
        kAttackState = 0x09,     // model 2: 0x09 to 0x0C
        kRecoveryState = 0x0A,
        kBurnState = 0x0B,
        kTransientState = 0x0C,
        kDepth = 0x0D,           // model 5: gain
        kHold = 0x0E,            // model 5: time code
        kAmp76RatioState = 0x0F, // model 6: 0x0F to 0x14
        kAmp76Attack = 0x10,
        kAmp76Release = 0x11,
        kAmp76ABState = 0x12,
        kInGain = 0x13,
        kOutGain = 0x14,
        kMightyDetector = 0x15, // model 7: 0x15 to 0x17
        kMightyInGain = 0x16,
        kMightyRelease = 0x17,
        kLevelAmpR37 = 0x18, // model 8: 0x18 to 0x1B
        kLevelAmpLimit = 0x19,
        kLevelAmpPeak = 0x1A,
        kLevelAmpGain = 0x1B,
        kSSLBusFeedbackThreshold = 0x1C, // model 9: 0x1C to 0x1F
        kSSLBusAttack = 0x1D,
        kSSLBusRelease = 0x1E,
        kSSLBusRatio = 0x1F,
        kWetGain = 0x20,  // UWORD gain code
        kDryGain = 0x21,  // UWORD gain code
        kParallel = 0x22, // switch
        // The embedded key filter.
        kSideChainBypassed = 0x23,
        kSideChainBandPass = 0x24,
        kSideChainBandPassFreq = 0x25,
        kSideChainSettings = 0x26, // settings record
        kSideChainBandData = 0x27, // band record, + band
        kSideChainBandGain = 0x29, // + band, and so on
        kSideChainBandFrequency = 0x2B,
        kSideChainBandWidthIndex = 0x2D,
        kSideChainBandType = 0x2F,
        kSideChainBandQType = 0x31,
        kSideChainBandBypass = 0x33,
        kNumberOfParameters = 0x35,
        // The settings of the models that cannot be selected, in cell and status order.
        kFirstModelSetting = kAttackState,
        kLastModelSetting = kSSLBusRatio,
        kNumberOfModelSettings = kLastModelSetting - kFirstModelSetting + 1
    };
    static constexpr UBYTE kSideChainBands = 2;
    static constexpr UWORD kMakeupGainRangeLength = 5;
    /// The starting parameter of each per-band key-filter range, field 0 being the band record.
    static constexpr UWORD kBandRangeStart[7] = {kSideChainBandData,       kSideChainBandGain, kSideChainBandFrequency,
                                                 kSideChainBandWidthIndex, kSideChainBandType, kSideChainBandQType,
                                                 kSideChainBandBypass};

    /// How each parameter travels; the records' lengths are given apart.
    static eParamPayload Payload(UWORD index);
    /// Whether the parameter is a gain (kept decoded, travels as a gain code).
    static bool IsGain(UWORD index);
    /// Splits a per-band key-filter index into its field (0 = band record, 1 = gain, ... 6 = band
    /// bypass) and band; false for every other index.
    static bool SplitBandIndex(UWORD index, UWORD& field, UBYTE& band);
};

/// The compressor models' rules and tables: which model can be selected, the makeup gain limits
/// and the ratio table. Pure functions.
namespace nCompressorModels {

struct sRatio
{
    const char* mLabel;
    double mRatio;
};
constexpr UWORD kNumberOfRatios = 41;
constexpr UWORD kDefaultRatioIndex = 20; // "3 : 1"
extern const sRatio kRatios[kNumberOfRatios];

/// The ratio index the maths may use: an index past the table is taken as 3 : 1.
UWORD UsableRatioIndex(UWORD index);

/// True for the manual peak and RMS models; false for the others, and, reported, for a value
/// that is no model.
bool IsCompressorTypeEnabled(ULONG type);
SWORD GetMinMakeupGain(ULONG type);
SWORD GetMaxMakeupGain(ULONG type);
/// The gain limited to that model's range (off therefore becomes the lowest value).
SWORD BoundsCheckMakeupGain(SWORD gain, ULONG type);
/// message's payload: the model's makeup gain range as it travels (lowest and highest as gain
/// codes, then 0).
void WriteMakeupGainRange(cVNNetMessage& message, ULONG type);

} // namespace nCompressorModels

/// The compressor's DSP words: signed 4.28 fixed point, truncated toward zero, low four bits
/// cleared. Pure functions.
namespace nCompressorWords {

/// 1/96000 s as the unit keeps it, in single precision.
constexpr double kSamplePeriod = double(float(1.0 / 96000.0));
/// 10 dB as a natural-log amplitude step, over 16 and over 96000, in single precision: the float
/// of bits 0x354933F5. Constants, so that no other file's static reads them before they are set.
constexpr double kTenDbStepInFs = 0x1.9267eap-21;
constexpr int kThresholdOffset = 7690; // 30.04 dB in 1/256 dB
constexpr ULONG kGainReductionLimit = 0xF5A36C00;
constexpr ULONG kPeakHoldDecay = 0x0FF779C0;
constexpr ULONG kHold = 0x00000900;
constexpr ULONG kUnity = 0x10000000;
constexpr ULONG kRmsDetector1 = 0x000A0000;
constexpr ULONG kRmsDetector2 = 0x00090000;

struct sKnee
{
    ULONG mKnee3;
    ULONG mKnee1;
    ULONG mKnee2;
};
sKnee Knee(bool soft);

/// x x 2^28 truncated (saturated at the word's ends), low four bits cleared.
ULONG Word(double x);
ULONG Threshold(SWORD threshold);
/// The ratio word (1/r - 1) of an index; the gain-reduction limit follows it.
ULONG Ratio(UWORD index);
/// (1 - e^(-T / t)) x scale, as a word: attack, and the exponential release.
ULONG ExponentialTime(double seconds, double scale = 1.0);
ULONG Attack(UWORD timeCode);
ULONG ExponentialRelease(UWORD timeCode);
/// 10 dB per release time. Code 0 (no time) is taken as code 1 instead of dividing by zero.
ULONG LinearRelease(UWORD timeCode);
ULONG LinearReleaseOfTime(double seconds);
/// The 2^28 lookup of a gain; 0 for off (makeup, in gain, wet, dry).
ULONG Gain(SWORD gain);

} // namespace nCompressorWords

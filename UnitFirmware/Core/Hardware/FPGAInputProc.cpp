/*
 * Brings up the input processor and then serves its per-channel addresses, flag bits and
 * direct-output tap. Construction builds the compressor address lists, loads the microcode and
 * program, and writes 67 constants one at a time: 13 fixed, two filters of 5, 32 table entries and
 * 12 fixed. Later flag changes go through a local copy of each channel's word, so the processor is
 * not read back.
 */
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"

#include <cmath>
#include <cstdint>

const ULONGLONG* const cFPGAInputProc::INPUT_FDSP_CODE = nullptr;

namespace {

// Written before the filters and the maths table, in this order.
const cFPGAAudioProc::sConstant kInputFirstConstants[] = {
    {0x00, 0x10000000}, {0x01, 0xF0000000}, {0x02, 0},          {0x08, 0x10},       {0x04, 0x04000000},
    {0x05, 0x40000000}, {0x1C, 0x002A71F9}, {0x1D, 0x000049CC}, {0x27, 0x00011107}, {0x28, 0x00006D38},
    {0x29, 0x000443B2}, {0x2A, 0x00006D38}, {0x2B, 0x00B17217}};

// Written last, in this order.
const cFPGAAudioProc::sConstant kInputLastConstants[] = {{0x03, 0x08000000}, {0x06, 0x02000000}, {0x09, 0x0000084A},
                                                         {0x0F, 0xFFE4BDA8}, {0x10, 0x0439AB40}, {0x11, 0xFD156540},
                                                         {0x12, 0x00E0A540}, {0x18, 0x0FFFEF40}, {0x19, 0x0FFBB960},
                                                         {0x1A, 0x07D3ED00}, {0x1B, 0x02162860}, {0x07, 0x08802392}};

// The section takes five constants, 0x0A to 0x0E, which both tables leave free.
constexpr UWORD kHighPassFirstConstant = 0x0A;
constexpr UWORD kHighPassFrequencyCode = 0x5E23; // about 150 Hz
// Takes 0x13 to 0x17, the other gap in the tables.
constexpr UWORD kLowPassFirstConstant = 0x13;
constexpr UWORD kLowPassFrequencyCode = 0xDD2E; // about 20 kHz

// The compressor's words within a channel block.
sCompressorParamAddressList CompressorAddresses(UWORD base)
{
    // Members do not follow address order: mKnee3 at 80 lies before mKnee1 at 81, and no member
    // uses 78. For channel 1 the base is 128, so mThreshold is 207.
    sCompressorParamAddressList list;
    list.mHold = UWORD(base + 74);
    list.mPeakHoldDecay = UWORD(base + 75);
    list.mDetector1 = UWORD(base + 76);
    list.mDetector2 = UWORD(base + 77);
    list.mThreshold = UWORD(base + 79);
    list.mKnee1 = UWORD(base + 81);
    list.mKnee2 = UWORD(base + 82);
    list.mKnee3 = UWORD(base + 80);
    list.mRatio = UWORD(base + 83);
    list.mGainReductionLimit = UWORD(base + 84);
    list.mLinearRelease = UWORD(base + 87);
    list.mExponentialRelease = UWORD(base + 86);
    list.mAttack = UWORD(base + 85);
    list.mMakeupGain = UWORD(base + 89);
    list.mWet = UWORD(base + 90);
    list.mDry = UWORD(base + 91);
    list.mInGain = UWORD(base + 88);
    return list;
}

struct sTapCode
{
    eInputChannelSourcePoint mPoint;
    ULONG mCode;
};

const sTapCode kTapCodes[] = {
    {SOURCE_POINT_POST_PREAMP, 96}, {SOURCE_POINT_POST_GATE, 352},        {SOURCE_POINT_POST_INSERT_A_RETURN, 368},
    {SOURCE_POINT_POST_PEQ, 912},   {SOURCE_POINT_POST_COMPRESSOR, 1376}, {SOURCE_POINT_POST_INSERT_B_RETURN, 1392},
    {SOURCE_POINT_POST_DELAY, 0}};

ULONG Fixed28Plus8(double value)
{
    // Going through a signed 64-bit integer makes negative values wrap to two's complement: -1.0
    // gives 0xF0000008. Nothing saturates here, unlike DoubleToFixed28, so the value must lie
    // within the 4.28 range.
    return ULONG(std::int64_t(std::trunc(value * 268435456.0)) + 8);
}

} // namespace

cFPGAInputProc::cFPGAInputProc(cFDSPDriver* driver)
    : cFPGAAudioProc(driver, FDSP_INPUT_PROCESSOR)
{
    for (int c = 0; c < kChannels; ++c) {
        // Clears the local copy only; a channel's flag word is first written by SetFlagMemory.
        mFlagWords[c] = 0;
        mCompressorParamAddressLists[c] =
            std::make_unique<sCompressorParamAddressList>(CompressorAddresses(GetChannelBaseAddress(UBYTE(c))));
    }

    if (driver != nullptr) {
        driver->WriteAudioProcessorMicroCode(FDSP_INPUT_PROCESSOR);
        driver->LoadDSPProgramCode(FDSP_INPUT_PROCESSOR, INPUT_FDSP_CODE);
    }
    WriteConstants(kInputFirstConstants);
    WriteButterworth(kHighPassFirstConstant, kHighPassFrequencyCode, true);
    WriteButterworth(kLowPassFirstConstant, kLowPassFrequencyCode, false);
    // The method is virtual, but during construction this class's version runs even when a derived
    // object is being built.
    WriteMathsLookupTable();
    WriteConstants(kInputLastConstants);
}

cFPGAInputProc::~cFPGAInputProc() = default;

void cFPGAInputProc::ButterworthConstants(double frequency, bool highPass, ULONG (&words)[5])
{
    const double fs = 96000.0;
    const double pi = 3.14159265358979323846;
    const double sqrt2 = 1.41421356237219;
    // Bilinear transform with the corner prewarped, so the digital filter's corner falls exactly
    // on frequency, which must stay below fs / 2. At 24 kHz the tangent is 1 and k * k equals w,
    // so a low-pass gets b0 = 0.2929, b1 = 0.5858, -a2 = -0.1716 and -a1 = 0, rounded.
    const double k = 2.0 * fs * std::tan(pi * frequency / fs);
    const double w = (2.0 * fs) * (2.0 * fs);
    const double s = sqrt2 * 2.0 * fs * k;
    const double d = k * k + w + s;
    const double b0 = (highPass ? w : k * k) / d;
    const double b1 = highPass ? -2.0 * b0 : 2.0 * b0;
    const double minusA2 = -(k * k + w - s) / d;
    const double minusA1 = -2.0 * (k * k - w) / d;
    words[0] = Fixed28Plus8(b0);
    words[1] = Fixed28Plus8(b1);
    words[2] = Fixed28Plus8(b0);
    // The feedback words are stored negated, with a2 ahead of a1.
    words[3] = Fixed28Plus8(minusA2);
    words[4] = Fixed28Plus8(minusA1);
}

void cFPGAInputProc::WriteButterworth(UWORD firstConstant, UWORD frequencyCode, bool highPass)
{
    ULONG words[5];
    ButterworthConstants(UWORDToFreq(frequencyCode), highPass, words);
    for (int i = 0; i < 5; ++i)
        WriteConstantsMemoryAsULONG(UWORD(firstConstant + i), words[i]);
}

ULONG cFPGAInputProc::MathsLookupEntry(int i)
{
    // Dividing by 16 leaves 24 fraction bits and makes room for the largest entry, 31 x ln 2 =
    // 21.5, which 4.28 could not hold. Entry 1 truncates to 0x00B17217 and is masked to
    // 0x00B17210.
    const double value = std::log(std::pow(2.0, i)) / 16.0 * 268435456.0;
    return ULONG(std::int64_t(std::trunc(value))) & kCoefficientMask;
}

void cFPGAInputProc::WriteMathsLookupTable()
{
    // The entries land at 0xE100 to 0xE11F, above the 64 flag words, which end at 0xE0BF.
    for (int i = 0; i < kMathsLookupEntries; ++i)
        WriteConstantsMemoryAsULONG(UWORD(kMathsLookupConstant + i), MathsLookupEntry(i));
}

void cFPGAInputProc::SetFlagMemory(UBYTE channel, UBYTE bit, bool set)
{
    // The bit test also keeps the shifts below defined, since a 32-bit value cannot be shifted by
    // 32 or more.
    if (channel >= kChannels || bit >= 32) {
        DEBUG_ERR_TRACE("Flag bit %d of channel %d out of range", int(bit), int(channel));
        return;
    }
    if (set)
        mFlagWords[channel] |= 1u << bit;
    else
        mFlagWords[channel] &= ~(1u << bit);
    // The other bits come from the local copy: setting bit 3 of 0x01 writes 0x09.
    WriteFlagMemory(channel, mFlagWords[channel]);
}

ULONG cFPGAInputProc::GetFlagWord(UBYTE channel) const
{
    return channel < kChannels ? mFlagWords[channel] : 0;
}

const sCompressorParamAddressList* cFPGAInputProc::GetCompressorParamAddressList(UBYTE channel) const
{
    if (channel >= kChannels) {
        DEBUG_ERR_TRACE("No compressor addresses for channel %d", int(channel));
        return nullptr;
    }
    // The list stays owned by this object, so the pointer must not be deleted or outlive it.
    return mCompressorParamAddressLists[channel].get();
}

void cFPGAInputProc::SetDirectOutSourcePoint(eInputChannelSourcePoint point)
{
    for (const sTapCode& tap : kTapCodes) {
        if (tap.mPoint == point) {
            WriteConstantsMemoryAsULONG(kDirectOutTapConstant, tap.mCode);
            return;
        }
    }
    DEBUG_ERR_TRACE("Unknown Direct Output Source");
    // 0 is also the code of SOURCE_POINT_POST_DELAY, so an unknown point selects that tap.
    WriteConstantsMemoryAsULONG(kDirectOutTapConstant, 0);
}

void cFPGAInputProc::ForceUpdate()
{
    if (cFDSPDriver* driver = GetDriver())
        driver->ForceUpdate();
}

/*
 * Turns the stored type, frequency, gain and mute of a test signal into fixed-point words for the
 * monitor processor. The manager holds the settings in its cells and works out the coefficients;
 * the driver that owns it places the words at the addresses in its parameter list. Messages and
 * status recalls set the cells first, and the update routines read them from there. A type change
 * runs through UpdateWhileMuted and ActionTick, which hold the gains at 0 until the new
 * coefficients are in; the other settings apply without that sequence.
 */
#include "UnitFirmware/Core/Audio/Blocks/SignalGenerator.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAMonitorProc.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Indexed by parameter number, so the order must follow the enum in the class; a missing entry
// still compiles and is zero-initialised.
const eParamPayload kSignalGeneratorPayloads[cSignalGeneratorManager::kNumberOfParameters] = {
    eParamPayload::eUByte, eParamPayload::eUWord, eParamPayload::eUWord, eParamPayload::eBool};

const sBlockStatusLayout kSignalGeneratorStatus = {
    cSignalGeneratorManager::kStatusVersion, cSignalGeneratorManager::kStatusVersion,
    cSignalGeneratorManager::kStatusLength, "Mismatched version numbers", __FILE__};

constexpr double kGeneratorPi = 3.14159265358979323846;
constexpr double kGeneratorScale = 1073741824.0;
// Band-pass noise: the bandwidth factor (Q = 1 / 0.22936) and the level law 10^(1.95 - 0.5 log10 f).
constexpr double kGeneratorBandPassWidth = 0.22936;
// The law gives about 8.9 at 100 Hz and 2.8 at 1000 Hz. It falls with the square root of the
// frequency, which offsets the bandwidth growth of a constant-Q filter.
constexpr double kGeneratorBandPassLevelTop = 1.95;
constexpr double kGeneratorBandPassLevelSlope = 0.5;
// The rounding offset the band-pass words carry.
constexpr double kGeneratorBandPassRounding = 127.0;

} // namespace

// ---------------------------------------------------------------------------------------------

cSignalGeneratorDriver::cSignalGeneratorDriver(cFPGAMonitorProc* monitor, cNonVolatileStorageManager& storage,
                                               UBYTE generator)
    : mMonitor(monitor)
    , mParameters(monitor ? monitor->GetSigGenParameterList(generator) : nullptr)
{
    // Built in the body, once mMonitor and mParameters are set, because the manager's constructor
    // already writes gains and filters through this driver. Generator 0 is named 01.
    mManager =
        MakeNetObject<cSignalGeneratorManager>(FormatBlockName(kNameFormat, generator + 1).c_str(), this, storage);
}

cSignalGeneratorDriver::~cSignalGeneratorDriver()
{
    // The manager goes first: nothing reaches this driver through it any more.
    mManager.reset();
}

void cSignalGeneratorDriver::NewGainCoeffs(ULONG sineGain, ULONG noiseGain)
{
    if (!mMonitor || !mParameters)
        return;
    mMonitor->WriteCoefficientMemory(mParameters->mSineGain, sineGain);
    mMonitor->WriteCoefficientMemory(mParameters->mNoiseGain, noiseGain);
}

void cSignalGeneratorDriver::NewOscCoeffs(ULONG coefficient, ULONG startValue)
{
    if (!mMonitor || !mParameters)
        return;
    mMonitor->WriteCoefficientMemory(mParameters->mOscillatorStartValue, startValue);
    mMonitor->WriteCoefficientMemory(mParameters->mOscillatorCoefficient, coefficient);
}

void cSignalGeneratorDriver::NewFilterCoeffs(const ULONG (&words)[kWordsPerFilter])
{
    if (!mMonitor || !mParameters)
        return;
    mMonitor->WriteOneBiquad(mParameters->mFirstNoiseBiquad, words[0], words[1], words[2], words[3], words[4]);
    mMonitor->WriteOneBiquad(mParameters->mSecondNoiseBiquad, words[5], words[6], words[7], words[8], words[9]);
}

// ---------------------------------------------------------------------------------------------

cSignalGeneratorManager::cSignalGeneratorManager(const char* name, cSignalGeneratorDriver* driver,
                                                 cNonVolatileStorageManager& storage)
    : cProcessingBlock(name, kNumberOfParameters, true, kSignalGeneratorPayloads, eStatus | eStatusIfNotSafed,
                       &kSignalGeneratorStatus, false)
    , mDriver(driver)
    , mRecord(storage, kStartSentinel, kEndSentinel)
{
    // The tick has work only while a type change runs its sequence.
    SetTicksOnRequest();
    // The order and widths of the cells are the stored format.
    mSignalType = mRecord.Allocate<ULONG>();
    mFrequency = mRecord.Allocate<UWORD>();
    mGain = mRecord.Allocate<SWORD>();
    mMute = mRecord.Allocate<UBYTE>();
    // The sentinels follow the four defaults, so that they mark a complete record.
    if (!mRecord.Close()) {
        mSignalType.Set(eSine);
        mFrequency.Set(kDefaultFrequency);
        mGain.Set(kDefaultGain);
        mMute.Set(0);
        mRecord.WriteSentinels();
    }
    // Every start comes up silent and reaches its stored settings through the sequence.
    UpdateWhileMuted();
}

cSignalGeneratorManager::~cSignalGeneratorManager()
{
    Unregister();
}

// Lowers the gain by kGainOffset: 10 is kept as 10 - 7690 = -7680, the default. The limit is
// -32767 + 7690 = -25077: a gain of -25076 is still kept, as -32766, while -25077 becomes
// kGainOff.
SWORD cSignalGeneratorManager::KeptGainFromWire(UWORD code)
{
    const int gain = UWORDToGain(code);
    // A gain whose kept form would pass minus infinity is kept as off, never wrapped into a
    // loud one.
    if (gain <= kGainOff + kGainOffset)
        return kGainOff;
    return SWORD(gain - kGainOffset);
}

// The sum is made in int and capped, since a status recall can store a kept gain above 25077:
// 30000 would give 37690, more than an SWORD holds.
UWORD cSignalGeneratorManager::WireFromKeptGain(SWORD kept)
{
    if (kept <= kGainOff)
        return GainToUWORD(kGainOff);
    return GainToUWORD(SWORD(std::min(int(kept) + kGainOffset, int(std::numeric_limits<SWORD>::max()))));
}

// Truncation comes before the offset, so 0.5 with an offset of 127 gives 536870912 + 127. A value
// of 2.0 would be 2^31, one past the top, and becomes 0x7fffffff; -2.0 just fits.
ULONG cSignalGeneratorManager::Fixed30(double value, double offset)
{
    const double word = std::trunc(value * kGeneratorScale) + offset;
    // A word outside the 32-bit range (an infinite coefficient among them) would be undefined:
    // it is saturated; not a number gives 0.
    if (std::isnan(word))
        return 0;
    if (word >= double(std::numeric_limits<std::int32_t>::max()))
        return ULONG(std::numeric_limits<std::int32_t>::max());
    if (word <= double(std::numeric_limits<std::int32_t>::min()))
        return ULONG(std::numeric_limits<std::int32_t>::min());
    return ULONG(std::int32_t(word));
}

void cSignalGeneratorManager::FillCoeffsWhiteNoise(ULONG (&words)[cSignalGeneratorDriver::kWordsPerFilter])
{
    // Flat: b0 = 1, then b0 = 1/16.
    const ULONG white[cSignalGeneratorDriver::kWordsPerFilter] = {0, 0, 0x40000000, 0, 0, 0, 0, 0x4000000, 0, 0};
    std::copy(std::begin(white), std::end(white), std::begin(words));
}

void cSignalGeneratorManager::FillCoeffsPinkNoise(ULONG (&words)[cSignalGeneratorDriver::kWordsPerFilter])
{
    // The fixed pinking filter, b2, b1, b0, -a2, -a1 of each section at the 2^30 scale.
    const ULONG pink[cSignalGeneratorDriver::kWordsPerFilter] = {
        0xff7fa845, 5776262, 14187455, 192414247, 879696028, 626057792, 0xb3816b08, 657439567, 0xfc9030e4, 124635392};
    std::copy(std::begin(pink), std::end(pink), std::begin(words));
}

// A band-pass by the bilinear transform, with k = w / tan(pi f / fs) so that the centre falls
// exactly on the frequency. At 24000 Hz the tangent is 1 and k equals w: b0 is 0.22936 / 2.22936,
// about 0.103, b2 its negative, -a2 about -0.794 and -a1 about 0. The first biquad has a peak gain
// of 1; the second only sets the level.
void cSignalGeneratorManager::FillCoeffsBandPassNoise(double frequency,
                                                      ULONG (&words)[cSignalGeneratorDriver::kWordsPerFilter])
{
    const double t = std::tan(kGeneratorPi * frequency / kSampleRate);
    const double w = 2.0 * kGeneratorPi * frequency;
    const double k = w / t;
    const double c = kGeneratorBandPassWidth * w * k;
    const double d = 1.0 / (w * w + k * k + c);
    words[0] = Fixed30(-c * d, kGeneratorBandPassRounding);
    words[1] = Fixed30(0.0, kGeneratorBandPassRounding);
    words[2] = Fixed30(c * d, kGeneratorBandPassRounding);
    words[3] = Fixed30(-(k * k - c + w * w) * d, kGeneratorBandPassRounding);
    words[4] = Fixed30(-(2.0 * w * w - 2.0 * k * k) * d, kGeneratorBandPassRounding);
    const double level =
        std::pow(10.0, kGeneratorBandPassLevelTop - kGeneratorBandPassLevelSlope * std::log10(frequency));
    words[5] = 0;
    words[6] = 0;
    words[7] = Fixed30(level * 0.0625, kGeneratorBandPassRounding);
    words[8] = 0;
    words[9] = 0;
}

// The factor c = 2 cos(w) of the recursion y[n] = c y[n-1] - y[n-2], which yields a sine when
// started from 0 and the sin(w) of OscTapInit. At 8000 Hz w is 30 degrees, so c is about 1.732 and
// the start value 0.5.
ULONG cSignalGeneratorManager::OscCoef(double frequency)
{
    return Fixed30(2.0 * std::cos(2.0 * kGeneratorPi * frequency / kSampleRate));
}

ULONG cSignalGeneratorManager::OscTapInit(double frequency)
{
    return Fixed30(std::sin(2.0 * kGeneratorPi * frequency / kSampleRate));
}

// The gains go to 0 before the biquads are cleared, so the filter words change only after the
// level is down. Resetting mTickCounter makes a second type change during the sequence wait the
// full count again.
void cSignalGeneratorManager::UpdateWhileMuted()
{
    if (mDriver) {
        mDriver->NewGainCoeffs(0, 0);
        const ULONG silence[cSignalGeneratorDriver::kWordsPerFilter] = {};
        mDriver->NewFilterCoeffs(silence);
    }
    mUpdating = true;
    mTickCounter = 0;
    RequestOwnTick();
}

void cSignalGeneratorManager::ActionTick()
{
    if (!mUpdating)
        return;
    // mUpdating must be cleared before OnGainChange, which returns early while it is set and would
    // leave the generator silent.
    if (mTickCounter == kGainTick) {
        mUpdating = false;
        mTickCounter = 0;
        OnGainChange();
        return;
    }
    if (mTickCounter == kCoefficientTick)
        OnSignalChange();
    ++mTickCounter;
    RequestOwnTick();
}

// Opens one path and sets the other to 0. A gain or mute change during the sequence is only
// stored; the call on the last tick picks it up from the cells.
void cSignalGeneratorManager::OnGainChange()
{
    if (mUpdating || !mDriver)
        return;
    const ULONG level = ULONG(GetProgramCoeffLookup().GetCoeffS1d23(GetKeptGain()));
    if (GetMute())
        mDriver->NewGainCoeffs(0, 0);
    else if (GetSignalType() == eSine)
        mDriver->NewGainCoeffs(level, 0);
    else
        mDriver->NewGainCoeffs(0, level);
}

// Does not test mUpdating: a frequency message during the sequence writes its words at once, with
// the gains still 0, and the coefficient tick writes them again.
void cSignalGeneratorManager::OnSignalChange()
{
    const double frequency = UWORDToFreq(GetFrequency());
    ULONG words[cSignalGeneratorDriver::kWordsPerFilter] = {};
    switch (GetSignalType()) {
    // A sine leaves the noise biquads at the zeros written by UpdateWhileMuted.
    case eSine:
        if (mDriver)
            mDriver->NewOscCoeffs(OscCoef(frequency), OscTapInit(frequency));
        return;
    case eWhiteNoise: FillCoeffsWhiteNoise(words); break;
    case ePinkNoise: FillCoeffsPinkNoise(words); break;
    case eBandPassNoise: FillCoeffsBandPassNoise(frequency, words); break;
    default: DEBUG_ERR_TRACE("Unknown SignalType = %d", int(GetSignalType())); return;
    }
    if (mDriver)
        mDriver->NewFilterCoeffs(words);
}

bool cSignalGeneratorManager::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD index = ParameterIndex(message.GetMethod());
    const UWORD value = ParameterPayload(message);
    switch (index) {
    case kSignalType:
        mSignalType.Set(value);
        UpdateWhileMuted();
        break;
    case kFrequency:
        mFrequency.Set(value);
        OnSignalChange();
        break;
    case kGain:
        mGain.Set(KeptGainFromWire(value));
        OnGainChange();
        break;
    case kMute:
        mMute.Set(BoolToUBYTE(value != 0));
        OnGainChange();
        break;
    default: break;
    }
    return true;
}

bool cSignalGeneratorManager::ParameterValue(UWORD index, UWORD& value) const
{
    switch (index) {
    case kSignalType: value = UWORD(UBYTE(GetSignalType())); return true;
    case kFrequency: value = GetFrequency(); return true;
    case kGain: value = WireFromKeptGain(GetKeptGain()); return true;
    case kMute: value = GetMute() ? 1 : 0; return true;
    default: return false;
    }
}

// Type in byte 1, frequency from 2, gain from 4, mute in 6; ApplyStatus reads the same layout. The
// gain travels as kept, without the wire offset, so -7680 is sent as 0xE200.
void cSignalGeneratorManager::WriteStatus(cVNNetMessage& reply) const
{
    reply.SetDataBufferUBYTE(UBYTE(GetSignalType()), 1);
    reply.SetDataBufferUWORD(GetFrequency(), 2);
    reply.SetDataBufferUWORD(UWORD(GetKeptGain()), 4);
    reply.SetDataBufferUBYTE(BoolToUBYTE(GetMute()), 6);
}

// Stores the settings without comparing them, so recalling the present ones also silences the
// generator for a sequence. The cells are set before informing because ParameterValue reads them,
// giving the gain as a wire code.
void cSignalGeneratorManager::ApplyStatus(const cVNNetMessage& status)
{
    mSignalType.Set(status.GetDataBufferUBYTE(1));
    mFrequency.Set(status.GetDataBufferUWORD(2));
    mGain.Set(SWORD(status.GetDataBufferUWORD(4)));
    mMute.Set(BoolToUBYTE(UBYTEToBool(status.GetDataBufferUBYTE(6))));
    UWORD value = 0;
    for (UWORD index = kSignalType; index < kNumberOfParameters; ++index)
        if (ParameterValue(index, value))
            InformParameter(index, value);
    UpdateWhileMuted();
}

/*
 * Keeps a mix channel's peak limiter settings in non-volatile cells and turns them into
 * coefficient words for the mix processor. A setting arrives as a parameter message or in a
 * status, is stored in its cell, and then goes to the driver, which converts it and writes one
 * word. The cells hold the threshold in 1/256 dB and the times as codes; clients see the threshold
 * as a gain code, so it is converted on the way in and out. The limiter needs its driver ready
 * before it is built, because construction already writes all four words.
 */
#include "UnitFirmware/Core/Audio/Blocks/Limiter.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the parameter enum, so the entries must stay in the order threshold, attack, release,
// bypass.
const eParamPayload kLimiterPayloads[cLimiter::kNumberOfParameters] = {eParamPayload::eUWord, eParamPayload::eUWord,
                                                                       eParamPayload::eUWord, eParamPayload::eBool};

// The length of 8 covers byte 0 and the fields that WriteStatus places at bytes 1 to 7.
const sBlockStatusLayout kLimiterStatus = {cLimiter::kStatusVersion, cLimiter::kStatusVersion, cLimiter::kStatusLength,
                                           "Invalid version number", __FILE__};

// These are the values as clients see them: the threshold is the gain code 0x8000, where the
// limiter's own cell holds 0 for the same 0 dB.
const sIntermediateParameter kLimiterIntermediateParameters[] = {
    {PARAMETER_BASE + cLimiter::kThreshold, eParamPayload::eUWord, 0x8000},
    {PARAMETER_BASE + cLimiter::kAttack, eParamPayload::eUWord, cLimiter::kDefaultAttack},
    {PARAMETER_BASE + cLimiter::kRelease, eParamPayload::eUWord, cLimiter::kDefaultRelease},
    {PARAMETER_BASE + cLimiter::kBypass, eParamPayload::eBool, 0},
};

// The time constants are single-precision values.
const double kAttackConstant = double(24.691f);
const double kReleaseConstant = double(15.758f);

ULONG TimeCoefficient(double seconds, double constant)
{
    // Written as a negated test so that NaN also takes this way out, along with zero, which would
    // otherwise be a divisor below.
    if (!(seconds > 0.0))
        return cLimiterDriver::kUnity;
    // 268435456 is 2^28, the same number as kUnity. The default attack of 0.03999 ms gives an
    // exponent of about -6.43 and so about 0.998 of unity; the default release of 49.99 ms gives
    // about 0.0033 of unity, near 880000.
    const double k = std::trunc((1.0 - std::exp(-(1.0 / 96000.0) * constant / seconds)) * 268435456.0);
    return k >= double(cLimiterDriver::kUnity) ? cLimiterDriver::kUnity : ULONG(std::max(k, 0.0));
}

} // namespace

namespace nLimiterNames {
std::string Limiter(const char* mixName)
{
    // A null name gives "Limiter, " because building a std::string from a null pointer is
    // undefined.
    return std::string("Limiter, ") + (mixName ? mixName : "");
}
std::string ZoneIntermediate(int zone)
{
    return FormatBlockName("Limiter, ZoneChannel %02d - Intermediate", zone);
}
std::string XOverIntermediate(int zone, int way)
{
    return FormatBlockName("Limiter, XOver %02d Way %02d - Intermediate", zone, way);
}
} // namespace nLimiterNames

// ---------------------------------------------------------------------------------------------

cLimiter::cLimiter(const char* name, cLimiterDriver* driver, cNonVolatileStorageManager& store, bool reset)
    : cProcessingBlock(name, kNumberOfParameters, false, kLimiterPayloads, eAllStoreMessages, &kLimiterStatus, true)
    , mDriver(driver)
    , mRecord(store, kStartSentinel, kEndSentinel)
{
    // The order and widths of the cells are the stored format.
    mThreshold = mRecord.Allocate<SWORD>();
    mAttack = mRecord.Allocate<UWORD>();
    mRelease = mRecord.Allocate<UWORD>();
    mBypass = mRecord.Allocate<UBYTE>();
    // Close stands first in the test so that it runs even when reset is set; the other way round,
    // the short circuit would skip it.
    if (!mRecord.Close() || reset) {
        LoadDefaults();
        // Written after the defaults, so that a record that was not valid is not marked as valid
        // before its values are in place.
        mRecord.WriteSentinels();
    } else {
        // Valid settings are only sent to the processor; nothing is stored or informed.
        UpdateLimiter();
    }
}

cLimiter::~cLimiter()
{
    // Done here while the cells and this class's overrides still exist; in the base destructor,
    // virtual calls would no longer reach them.
    Unregister();
}

void cLimiter::StoreDefaults()
{
    mThreshold.Set(kDefaultThreshold);
    mAttack.Set(kDefaultAttack);
    mRelease.Set(kDefaultRelease);
    // A limiter on its defaults is bypassed, whatever the threshold and times say.
    mBypass.Set(BoolToUBYTE(true));
}

void cLimiter::LoadDefaults()
{
    // The cells must be set first, as both calls below read the settings back from them.
    StoreDefaults();
    UpdateLimiter();
    InformObjectsOfNewSettings();
}

void cLimiter::UpdateLimiter()
{
    // Without a driver the settings are still stored and informed, just not written.
    if (!mDriver)
        return;
    mDriver->ChangeThreshold(GetThreshold());
    // The cell holds a time code and the driver takes seconds: code 9545 becomes about 0.00004.
    mDriver->ChangeAttack(UWORDToTime(GetAttack()));
    mDriver->ChangeRelease(UWORDToTime(GetRelease()));
    mDriver->ChangeBypass(GetBypass());
}

void cLimiter::InformObjectsOfNewSettings()
{
    InformParameter(kThreshold, GainToUWORD(GetThreshold()));
    InformParameter(kAttack, GetAttack());
    InformParameter(kRelease, GetRelease());
    InformParameter(kBypass, GetBypass() ? 1 : 0);
}

// An index without a case changes nothing and still returns true.
bool cLimiter::ParameterMessage(const cVNNetMessage& message)
{
    // Written whether or not the value changed, and always passed on.
    const UWORD value = ParameterPayload(message);
    switch (ParameterIndex(message.GetMethod())) {
    case kThreshold:
        // The gain code is converted before it is stored, 0x8000 becoming 0, and the driver is
        // then given the stored value rather than the code.
        mThreshold.Set(UWORDToGain(value));
        if (mDriver)
            mDriver->ChangeThreshold(GetThreshold());
        break;
    case kAttack:
        mAttack.Set(value);
        if (mDriver)
            mDriver->ChangeAttack(UWORDToTime(value));
        break;
    case kRelease:
        mRelease.Set(value);
        if (mDriver)
            mDriver->ChangeRelease(UWORDToTime(value));
        break;
    case kBypass:
        // Any value other than 0 counts as bypassed.
        mBypass.Set(BoolToUBYTE(value != 0));
        if (mDriver)
            mDriver->ChangeBypass(value != 0);
        break;
    }
    return true;
}

bool cLimiter::ParameterValue(UWORD index, UWORD& value) const
{
    switch (index) {
    case kThreshold: value = GainToUWORD(GetThreshold()); return true;
    case kAttack: value = GetAttack(); return true;
    case kRelease: value = GetRelease(); return true;
    case kBypass: value = mBypass.Get(); return true;
    }
    // An unknown index leaves value untouched.
    return false;
}

// Byte 0 is not written here. The offsets must match those read in ApplyStatus, and a change to
// them also changes kStatusLength.
void cLimiter::WriteStatus(cVNNetMessage& reply) const
{
    reply.SetDataBufferSWORD(GetThreshold(), 1); // raw 1/256 dB, not the gain code
    reply.SetDataBufferUWORD(GetAttack(), 3);
    reply.SetDataBufferUWORD(GetRelease(), 5);
    reply.SetDataBufferUBYTE(BoolToUBYTE(GetBypass()), 7);
}

// Unlike a parameter message, a status that repeats the current settings causes no cell, processor
// or inform traffic. Each field is compared on its own, so one changed field leaves the other
// three alone.
void cLimiter::ApplyStatus(const cVNNetMessage& status)
{
    const SWORD threshold = status.GetDataBufferSWORD(1);
    const UWORD attack = status.GetDataBufferUWORD(3);
    const UWORD release = status.GetDataBufferUWORD(5);
    const bool bypass = UBYTEToBool(status.GetDataBufferUBYTE(7));
    if (threshold != GetThreshold()) {
        mThreshold.Set(threshold);
        if (mDriver)
            mDriver->ChangeThreshold(threshold);
        // The status carries the raw threshold, so only the informed value needs converting to the
        // gain code.
        InformParameter(kThreshold, GainToUWORD(threshold));
    }
    if (attack != GetAttack()) {
        mAttack.Set(attack);
        if (mDriver)
            mDriver->ChangeAttack(UWORDToTime(attack));
        InformParameter(kAttack, attack);
    }
    if (release != GetRelease()) {
        mRelease.Set(release);
        if (mDriver)
            mDriver->ChangeRelease(UWORDToTime(release));
        InformParameter(kRelease, release);
    }
    if (bypass != GetBypass()) {
        mBypass.Set(BoolToUBYTE(bypass));
        if (mDriver)
            mDriver->ChangeBypass(bypass);
        InformParameter(kBypass, bypass ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------------------------

cLimiterDriver::cLimiterDriver(const char* name, cNonVolatileStorageManager& store, cFPGAAudioProc* processor,
                               UWORD thresholdAddress, UWORD bypassAddress, UWORD attackAddress, UWORD releaseAddress,
                               bool reset)
    : mProcessor(processor)
    , mThresholdAddress(thresholdAddress)
    , mBypassAddress(bypassAddress)
    , mAttackAddress(attackAddress)
    , mReleaseAddress(releaseAddress)
{
    // Made last: the limiter writes its words through this driver while it is built.
    MakeBlock(name, this, store, reset);
}

void cLimiterDriver::Write(UWORD address, ULONG word)
{
    // The one check for a missing processor; the Change methods rely on it and do not test for
    // themselves.
    if (mProcessor)
        mProcessor->WriteCoefficientMemory(address, word);
}

// A threshold of 0 looks up -7690, which is -30.04 dB. A threshold of -32768 gives -40458 and is
// limited to off; in 16 bits it would have become 25078, about +98 dB.
ULONG cLimiterDriver::ThresholdWord(SWORD gain)
{
    // Taken in 16 bits, a threshold below -97.96 dB would wrap to a loud one and so switch the
    // limiter off: limited at off instead.
    const int offset = std::max(int(gain) - kThresholdOffset, int(cCoeffLookup::kGainOff));
    return ULONG(COEFF_LOOKUP.GetCoeffS3d24(offset));
}

void cLimiterDriver::ChangeThreshold(SWORD gain)
{
    Write(mThresholdAddress, ThresholdWord(gain));
}

ULONG cLimiterDriver::ConvertAttackTimeToCoeff(double seconds)
{
    return TimeCoefficient(seconds, kAttackConstant);
}

ULONG cLimiterDriver::ConvertReleaseTimeToCoeff(double seconds)
{
    return TimeCoefficient(seconds, kReleaseConstant);
}

void cLimiterDriver::ChangeAttack(double seconds)
{
    Write(mAttackAddress, ConvertAttackTimeToCoeff(seconds));
}

void cLimiterDriver::ChangeRelease(double seconds)
{
    Write(mReleaseAddress, ConvertReleaseTimeToCoeff(seconds));
}

void cLimiterDriver::ChangeBypass(bool bypass)
{
    // The word runs opposite to the flag: 0 while bypassed, unity while the limiter is active.
    Write(mBypassAddress, bypass ? 0 : kUnity);
}

// ---------------------------------------------------------------------------------------------

cLimiterIntermediate::cLimiterIntermediate(const char* name, const char* src, const char* src2)
    : cBlockIntermediate(name, cLimiter::kNumberOfParameters, kLimiterIntermediateParameters,
                         sizeof kLimiterIntermediateParameters / sizeof kLimiterIntermediateParameters[0], src, src2)
{
}

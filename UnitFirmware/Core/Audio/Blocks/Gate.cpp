/*
 * Runs a channel's gate or ducker: settings come in as messages, are kept in non-volatile cells
 * and are written as coefficient words to the audio processor. Times are held twice, as the code
 * clients see and as the derived value the processor needs, and both are stored and carried in the
 * status. cGate decides what to store and announce, while cGateDriver turns the values into words
 * at its base address. cGateIntermediate links the same parameters to the gate and to a stereo
 * partner. The driver must have its processor and base before it makes the gate, which writes its
 * words while being built.
 */
#include "UnitFirmware/Core/Audio/Blocks/Gate.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainSelect.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cmath>

namespace {

// Indexed by parameter number, so the order has to match the parameter enumeration of cGate.
const eParamPayload kGatePayloads[cGate::kNumberOfParameters] = {
    eParamPayload::eUByte, eParamPayload::eUWord, eParamPayload::eUWord, eParamPayload::eUWord,
    eParamPayload::eUWord, eParamPayload::eUWord, eParamPayload::eBool};

const sBlockStatusLayout kGateStatus = {cGate::kStatusVersion, cGate::kStatusVersion, cGate::kStatusLength,
                                        "Mismatched version numbers", __FILE__};

// Linked in this order, to the gate and to a stereo partner alike.
const sIntermediateParameter kGateIntermediateParameters[] = {
    {PARAMETER_BASE + cGate::kType, eParamPayload::eUByte, 0},
    {PARAMETER_BASE + cGate::kThreshold, eParamPayload::eUWord, 0},
    {PARAMETER_BASE + cGate::kDepth, eParamPayload::eUWord, 0},
    {PARAMETER_BASE + cGate::kAttack, eParamPayload::eUWord, 0},
    {PARAMETER_BASE + cGate::kRelease, eParamPayload::eUWord, 0},
    {PARAMETER_BASE + cGate::kHold, eParamPayload::eUWord, 0},
    {PARAMETER_BASE + cGate::kEnable, eParamPayload::eBool, 0},
};

/// The unit's sample period is a single-precision value.
const double kSamplePeriod = double(float(1.0 / 96000.0));

} // namespace

namespace nGateNames {
std::string Gate(int channel)
{
    return FormatBlockName("Gate Input Channel %02d", channel);
}
std::string Intermediate(int channel)
{
    return FormatBlockName("Gate Input Channel %02d - Intermediate", channel);
}
} // namespace nGateNames

// Threshold and depth in 1/256 dB, times as codes: the gate -36 dB, 0.106 ms, 184.4 ms, 20 dB, 69.6 ms;
// the ducker -7 dB, 20.0 ms, 128.0 ms, 20 dB, 66.0 ms.
const cGate::sDefaults cGate::kGateDefaults = {-36 * 256, 12072, 31374, 20 * 256, 28852};
const cGate::sDefaults cGate::kDuckerDefaults = {-7 * 256, 25625, 30428, 20 * 256, 28714};

// ---------------------------------------------------------------------------------------------

cGate::cGate(const char* name, cGateDriver* driver, cNonVolatileStorageManager& store)
    : cProcessingBlock(name, kNumberOfParameters, false, kGatePayloads, eAllStoreMessages, &kGateStatus, false)
    , mDriver(driver)
    , mRecord(store, kStartSentinel, kEndSentinel)
{
    // The order and widths of the cells are the stored format.
    mType = mRecord.Allocate<ULONG>();
    mThreshold = mRecord.Allocate<SWORD>();
    mDepth = mRecord.Allocate<SWORD>();
    mHold = mRecord.Allocate<UWORD>();
    // The derived value has a cell beside its time code, so a restart writes what was stored
    // without converting again. The same holds for release and attack.
    mHoldSamples = mRecord.Allocate<ULONG>();
    mRelease = mRecord.Allocate<UWORD>();
    mReleaseCoefficient = mRecord.Allocate<ULONG>();
    mAttack = mRecord.Allocate<UWORD>();
    mAttackCoefficient = mRecord.Allocate<ULONG>();
    mEnable = mRecord.Allocate<UWORD>();
    // Both branches end in UpdateGate, here through LoadDefaults, so the processor has all its
    // words once the gate is built.
    if (!mRecord.Close()) {
        LoadDefaults();
        mRecord.WriteSentinels();
    } else {
        UpdateGate();
    }
}

cGate::~cGate()
{
    // Done in this destructor, while the object is still a complete cGate: in the base destructor,
    // virtual calls would no longer reach the overrides here.
    Unregister();
}

// Gives the share of the remaining distance a one-pole smoother covers per sample, 1 - exp(-period
// / time), scaled by 2^28. For 10 ms the exponent is about -0.00104, the share about 0.00104 and
// the word about 279,000. Longer times give smaller words, down to 0.
ULONG cGate::ConvertTimeToCoeff(UWORD timeCode)
{
    const double t = UWORDToTime(timeCode);
    const double c = 1.0 - std::exp(-kSamplePeriod / t);
    // A time of zero, or one far below a sample period, makes the share exactly 1 and is answered
    // with kUnity. Written as a negation, the test catches a NaN as well, which must not reach the
    // integer conversion.
    if (!(c < 1.0))
        return cGateDriver::kUnity;
    return ULONG(std::max(0.0, std::trunc(c * 268435456.0)));
}

ULONG cGate::ConvertHoldTimeToCoeff(UWORD timeCode)
{
    // Whole samples, the fraction dropped: 184.4 ms at 96 kHz is 17702.4 and gives 17702.
    const double samples = std::trunc(UWORDToTime(timeCode) / kSamplePeriod);
    // A hold of 11 decades would not fit the word: limited.
    return samples >= 4294967295.0 ? 0xFFFFFFFFu : ULONG(std::max(0.0, samples));
}

// The type is left alone and must be set by the caller beforehand, because the announcement and
// the choice of depth word both read it. Defaults leave the gate disabled, whichever type it has.
void cGate::LoadTypeDefaults(const sDefaults& defaults)
{
    mThreshold.Set(defaults.mThreshold);
    mDepth.Set(defaults.mDepth);
    mHold.Set(defaults.mHold);
    mRelease.Set(defaults.mRelease);
    mAttack.Set(defaults.mAttack);
    mEnable.Set(BoolToUBYTE(false));
    // Derived from the same codes as set above, so that code and derived value agree. All cells
    // are filled before the two calls at the end, which read them back.
    mHoldSamples.Set(ConvertHoldTimeToCoeff(defaults.mHold));
    mReleaseCoefficient.Set(ConvertTimeToCoeff(defaults.mRelease));
    mAttackCoefficient.Set(ConvertTimeToCoeff(defaults.mAttack));
    InformObjectsOfNewSettings();
    UpdateGate();
}

void cGate::LoadDefaults()
{
    // Set first, since LoadTypeDefaults announces the type and writes the depth according to it.
    mType.Set(GATE_TYPE_GATE);
    LoadTypeDefaults(kGateDefaults);
}

void cGate::LoadDefaultsByCurrentType()
{
    switch (GetType()) {
    case GATE_TYPE_GATE: LoadTypeDefaults(kGateDefaults); break;
    case GATE_TYPE_DUCKER: LoadTypeDefaults(kDuckerDefaults); break;
    // A stored type that is neither gate nor ducker is replaced: LoadDefaults sets it to gate
    // along with the gate's values.
    default:
        DEBUG_ERR_TRACE("Unhandled Gate Type: %d", int(GetType()));
        LoadDefaults();
        break;
    }
}

// Used for a change of type as well as of depth: the type decides which of the two depth words
// carries the attenuation.
void cGate::WriteDepth()
{
    if (mDriver)
        mDriver->ChangeDepth(GetType(), GetDepth());
}

void cGate::UpdateGate()
{
    // Without a driver the settings live in the cells alone.
    if (!mDriver)
        return;
    mDriver->ChangeEnable(GetEnable());
    mDriver->ChangeThreshold(GetThreshold());
    mDriver->ChangeDepth(GetType(), GetDepth());
    // Takes the stored coefficient, not one computed from the code, so a value that came with a
    // recalled status is written as it was kept.
    mDriver->ChangeRelease(GetReleaseCoefficient());
    mDriver->ChangeAttack(GetAttackCoefficient());
    mDriver->ChangeHold(GetHoldSamples());
}

void cGate::InformObjectsOfNewSettings()
{
    // All seven are announced whether or not they changed, in the code form that ParameterValue
    // returns to clients.
    for (UWORD index : {UWORD(kType), UWORD(kEnable), UWORD(kThreshold), UWORD(kDepth), UWORD(kAttack), UWORD(kRelease),
                        UWORD(kHold)}) {
        UWORD value = 0;
        ParameterValue(index, value);
        InformParameter(index, value);
    }
}

void cGate::EntrypointMessage(cVNNetMessage& message)
{
    // Defaults keep the type: a ducker stays a ducker.
    if (message.GetMethod() == M_ALL_COPY_DEFAULT_TO_CURRENT_STORE) {
        LoadDefaultsByCurrentType();
        return;
    }
    cProcessingBlock::EntrypointMessage(message);
}

bool cGate::ParameterMessage(const cVNNetMessage& message)
{
    // Stored and written whether or not the value changed, and always passed on.
    const UWORD value = ParameterPayload(message);
    switch (ParameterIndex(message.GetMethod())) {
    case kType:
        // The type is stored as it comes. With one that is neither gate nor ducker, ChangeDepth
        // only traces and both depth words keep their last values.
        mType.Set(value);
        WriteDepth();
        break;
    case kThreshold:
        mThreshold.Set(UWORDToGain(value));
        if (mDriver)
            mDriver->ChangeThreshold(GetThreshold());
        break;
    case kAttack:
        mAttack.Set(value);
        // Code and coefficient change together, because the status carries both and ApplyStatus
        // takes over the coefficient without recomputing it.
        mAttackCoefficient.Set(ConvertTimeToCoeff(value));
        if (mDriver)
            mDriver->ChangeAttack(GetAttackCoefficient());
        break;
    case kHold:
        mHold.Set(value);
        mHoldSamples.Set(ConvertHoldTimeToCoeff(value));
        if (mDriver)
            mDriver->ChangeHold(GetHoldSamples());
        break;
    case kDepth:
        mDepth.Set(UWORDToGain(value));
        WriteDepth();
        break;
    case kRelease:
        mRelease.Set(value);
        mReleaseCoefficient.Set(ConvertTimeToCoeff(value));
        if (mDriver)
            mDriver->ChangeRelease(GetReleaseCoefficient());
        break;
    case kEnable:
        mEnable.Set(BoolToUBYTE(value != 0));
        if (mDriver)
            mDriver->ChangeEnable(GetEnable());
        break;
    }
    return true;
}

// Derived values have no index of their own: clients see times as codes and gains as gain codes,
// and the sample count and coefficients appear only in the status.
bool cGate::ParameterValue(UWORD index, UWORD& value) const
{
    switch (index) {
    case kType: value = UBYTE(GetType()); return true;
    case kThreshold: value = GainToUWORD(GetThreshold()); return true;
    case kAttack: value = GetAttack(); return true;
    case kHold: value = GetHold(); return true;
    case kDepth: value = GainToUWORD(GetDepth()); return true;
    case kRelease: value = GetRelease(); return true;
    case kEnable: value = GetEnable() ? 1 : 0; return true;
    }
    return false;
}

void cGate::WriteStatus(cVNNetMessage& reply) const
{
    // The offsets are the format that ApplyStatus reads and must match it. Fields are packed
    // without alignment: the hold code takes bytes 6 and 7, its sample count 8 to 11, and the
    // enable at 24 is the last. The type is cut from its wide cell to one byte.
    reply.SetDataBufferUBYTE(UBYTE(GetType()), 1);
    reply.SetDataBufferSWORD(GetThreshold(), 2); // raw 1/256 dB, not the gain code
    reply.SetDataBufferSWORD(GetDepth(), 4);
    reply.SetDataBufferUWORD(GetHold(), 6);
    reply.SetDataBufferULONG(GetHoldSamples(), 8);
    reply.SetDataBufferUWORD(GetRelease(), 12);
    reply.SetDataBufferULONG(GetReleaseCoefficient(), 14);
    reply.SetDataBufferUWORD(GetAttack(), 18);
    reply.SetDataBufferULONG(GetAttackCoefficient(), 20);
    reply.SetDataBufferUBYTE(BoolToUBYTE(GetEnable()), 24);
}

void cGate::ApplyStatus(const cVNNetMessage& status)
{
    const ULONG type = status.GetDataBufferUBYTE(1);
    const SWORD threshold = status.GetDataBufferSWORD(2);
    const SWORD depth = status.GetDataBufferSWORD(4);
    const UWORD hold = status.GetDataBufferUWORD(6);
    const ULONG holdSamples = status.GetDataBufferULONG(8);
    const UWORD release = status.GetDataBufferUWORD(12);
    const ULONG releaseCoefficient = status.GetDataBufferULONG(14);
    const UWORD attack = status.GetDataBufferUWORD(18);
    const ULONG attackCoefficient = status.GetDataBufferULONG(20);
    const bool enable = UBYTEToBool(status.GetDataBufferUBYTE(24));

    // Each setting is compared first, so a recall writes and announces only what differs. The
    // status holds raw 1/256 dB, while clients are informed with the gain code.
    if (threshold != GetThreshold()) {
        mThreshold.Set(threshold);
        if (mDriver)
            mDriver->ChangeThreshold(threshold);
        InformParameter(kThreshold, GainToUWORD(threshold));
    }
    // Taken together because one write depends on both: changing only the type still moves the
    // depth to the other word. Both are then announced, even if one of them stayed the same.
    if (type != mType.Get() || depth != GetDepth()) {
        mType.Set(type);
        mDepth.Set(depth);
        WriteDepth();
        InformParameter(kType, UBYTE(type));
        InformParameter(kDepth, GainToUWORD(depth));
    }
    // The derived values come from the scene as they were kept, also when the code is unchanged.
    mHoldSamples.Set(holdSamples);
    if (hold != GetHold()) {
        mHold.Set(hold);
        // The sample count from the status is written, not one converted from the code.
        if (mDriver)
            mDriver->ChangeHold(holdSamples);
        InformParameter(kHold, hold);
    }
    mReleaseCoefficient.Set(releaseCoefficient);
    if (release != GetRelease()) {
        mRelease.Set(release);
        if (mDriver)
            mDriver->ChangeRelease(releaseCoefficient);
        InformParameter(kRelease, release);
    }
    mAttackCoefficient.Set(attackCoefficient);
    if (attack != GetAttack()) {
        mAttack.Set(attack);
        if (mDriver)
            mDriver->ChangeAttack(attackCoefficient);
        InformParameter(kAttack, attack);
    }
    if (enable != GetEnable()) {
        mEnable.Set(BoolToUBYTE(enable));
        if (mDriver)
            mDriver->ChangeEnable(enable);
        InformParameter(kEnable, enable ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------------------------

cGateDriver::cGateDriver(const char* name, cNonVolatileStorageManager& store, cFPGAAudioProc* processor, UWORD base)
    : mProcessor(processor)
    , mBase(base)
{
    // Made last: the gate writes its words through this driver while it is built.
    MakeBlock(name, this, store);
}

void cGateDriver::Write(UWORD word, ULONG value)
{
    // All of the driver's words go through here, so without a processor every change ends at this
    // point.
    if (mProcessor)
        mProcessor->WriteCoefficientMemory(UWORD(mBase + word), value);
}

ULONG cGateDriver::ThresholdWord(SWORD threshold, int offset)
{
    // Taken in 16 bits, a threshold below about -98 dB (code 0 among them) would wrap to a loud
    // one and keep the gate shut: limited at off, which leaves it open.
    const int gain = std::max(int(threshold) - offset, int(cCoeffLookup::kGainOff));
    return ULONG(COEFF_LOOKUP.GetCoeffS3d24(gain));
}

// Both words come from the one threshold, each with its own offset, and are written together so
// that the hysteresis moves along with it.
void cGateDriver::ChangeThreshold(SWORD threshold)
{
    Write(kThresholdWord, ThresholdWord(threshold, kThresholdOffset));
    Write(kHysteresisWord, ThresholdWord(threshold, kHysteresisOffset));
}

// Depth is a positive attenuation in 1/256 dB, negated for the lookup: 20 dB is 5120, looked up as
// -5120, a factor of 0.1. The negation is done in int because -32768 has no positive counterpart
// in 16 bits.
void cGateDriver::ChangeDepth(eGateType type, SWORD depth)
{
    // A depth of 32767 or more is a full mute: the lookup of off gives 0.
    const int attenuation = std::max(-int(depth), int(cCoeffLookup::kGainOff));
    const ULONG linear = ULONG(COEFF_LOOKUP.GetCoeffS3d24(attenuation));
    // One word gets the attenuation and the other unity, swapped between gate and ducker. Both are
    // written each time, or a change of type would leave the previous type's attenuation in place.
    switch (type) {
    case GATE_TYPE_GATE:
        Write(kDepthWord1, kUnity);
        Write(kDepthWord2, linear);
        break;
    case GATE_TYPE_DUCKER:
        Write(kDepthWord1, linear);
        Write(kDepthWord2, kUnity);
        break;
    default: DEBUG_ERR_TRACE("Unhandled Tpye: %d", int(type)); break;
    }
}

void cGateDriver::ChangeHold(ULONG samples)
{
    // The count sits above four zero bits: 17702 samples are written as 283232. The cell and the
    // status keep the unshifted count.
    Write(kHoldWord, samples << 4);
}

void cGateDriver::ChangeAttack(ULONG coefficient)
{
    Write(kAttackWord, coefficient);
}

void cGateDriver::ChangeRelease(ULONG coefficient)
{
    Write(kReleaseWord, coefficient);
}

void cGateDriver::ChangeEnable(bool enable)
{
    // On is unity, not 1, in the same scale as the depth words.
    Write(kEnableWord, enable ? kUnity : 0);
}

// ---------------------------------------------------------------------------------------------

cGateIntermediate::cGateIntermediate(const char* name, const char* src, const char* src2)
    : cBlockIntermediate(name, cGate::kNumberOfParameters, kGateIntermediateParameters,
                         sizeof kGateIntermediateParameters / sizeof kGateIntermediateParameters[0], src, nullptr)
{
    // The base linked the gate; the partner follows without a sync.
    CreateAssignments(nullptr, src2);
}

void cGateIntermediate::CreateAssignments(const char* src, const char* src2, bool remove)
{
    // The base gets no partner here, as its links are made below. A null or empty name leaves out
    // that half, so either side can be linked or removed alone.
    if (src && *src)
        cBlockIntermediate::CreateAssignments(src, nullptr, remove);
    const char* own = GetName();
    if (!own || !src2 || !*src2)
        return;
    // The intermediate is the source of these links and the partner the target. Without a sync the
    // partner keeps its own values until a parameter next changes.
    for (const sIntermediateParameter& parameter : kGateIntermediateParameters)
        QueueParameterLink(own, parameter.mMethod, src2, parameter.mMethod, false, false, remove);
}

// ---------------------------------------------------------------------------------------------

void SetGateRecallFilter(bool filtered, cGateDriver* gate, cSideChainPEQDriver* filter, cSideChainSelectDriver* select)
{
    // Each driver is optional, and a null one is passed over. Gate, side-chain filter and
    // side-chain select get the same setting, so one call switches the recall filter for all
    // three.
    if (gate)
        gate->SetRecallFilter(filtered);
    if (filter)
        filter->SetRecallFilter(filtered);
    if (select)
        select->SetRecallFilter(filtered);
}

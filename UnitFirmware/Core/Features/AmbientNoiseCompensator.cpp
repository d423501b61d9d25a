/*
 * Moves a zone's gain toward a target taken from the room's noise, with no timer of its own: both
 * meters arrive as parameter messages, the ambient one is merely remembered, and the programme one
 * drives ProgramGapMeter, which counts, samples and steps the gain. Ambient gain and threshold are
 * kept in a form offset from what clients send; ParameterMessage converts on the way in and
 * ParameterValue on the way out, while the status block carries the stored form unchanged. No
 * record is kept of the links made: the on cell and mDisabled stand for them, and a removal works
 * out the meter link from the point cells as they are at that moment. Code that changes the point
 * therefore removes the links first and makes them again afterwards.
 */
#include "UnitFirmware/Core/Features/AmbientNoiseCompensator.h"

#include "AES-Standards/Convert.h"
#include "Common/Metering/MeterType.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>

namespace {

// The position in the table is the parameter number, so the entries must stay in the order of the
// header's enum; the two eSWord entries are the meters, 10 and 11.
const eParamPayload kCompensatorPayloads[cAmbientNoiseCompensator::kNumberOfParameters] = {
    eParamPayload::eUByte, eParamPayload::eUByte, eParamPayload::eUWord, eParamPayload::eUWord, eParamPayload::eUWord,
    eParamPayload::eUWord, eParamPayload::eUWord, eParamPayload::eUWord, eParamPayload::eBool,  eParamPayload::eUWord,
    eParamPayload::eSWord, eParamPayload::eSWord, eParamPayload::eBool};

const sBlockStatusLayout kCompensatorStatus = {
    cAmbientNoiseCompensator::kStatusVersion, cAmbientNoiseCompensator::kStatusVersion,
    cAmbientNoiseCompensator::kStatusLength, "Mismatched version numbers", __FILE__};

// The meter points an ambient microphone may be: on an input, or on a zone.
constexpr int kANCLastCheckedPointType = 25;
// The gap time arrives as a word but its cell is a byte. Limiting before the cast turns 300 into
// 255, where the cast alone would leave 44.
constexpr UBYTE kANCMaximumGapTime = 255;

bool IsANCInputPoint(ULONG type)
{
    return type == METER_INPUT_POST_DIG_ATT || type == METER_INPUT_POST_PEQ || type == METER_INPUT_POST_DELAY;
}

bool IsANCZonePoint(ULONG type)
{
    return type == METER_MIX_POST_COMP || type == METER_MIX_POST_FADER || type == METER_MIX_POST_LIMITER;
}

// Takes an int so that callers can negate and add offsets at full width before the result is cut
// to 16 bits. The range is symmetric, so a clamped value can be negated and still fit an SWORD.
SWORD ClampANCGain(int value)
{
    return SWORD(std::max(-32767, std::min(32767, value)));
}

} // namespace

cAmbientNoiseCompensator::cAmbientNoiseCompensator(const char* name, cNonVolatileStorageManager& storage, UBYTE zone,
                                                   const cMixerConfigurationBase& configuration)
    : cProcessingBlock(name, kNumberOfParameters, false, kCompensatorPayloads, eAllStoreMessages, &kCompensatorStatus,
                       false)
    , mZone(zone)
    , mConfiguration(configuration)
    , mRecord(storage, kStartSentinel, kEndSentinel)
{
    // The order and widths of the cells are the stored format.
    mPointType = mRecord.Allocate<ULONG>();
    mPointIndex = mRecord.Allocate<UBYTE>();
    mAmbientGain = mRecord.Allocate<SWORD>();
    mThreshold = mRecord.Allocate<SWORD>();
    mGapTime = mRecord.Allocate<UBYTE>();
    mMinimum = mRecord.Allocate<UWORD>();
    mMaximum = mRecord.Allocate<UWORD>();
    mStep = mRecord.Allocate<SWORD>();
    mOn = mRecord.Allocate<UBYTE>();
    // When the cells do not hold a valid record they get the defaults, and the sentinels are
    // written last, after every cell has its value.
    if (!mRecord.Close()) {
        SetDefaults();
        InformObjectsOfNewSettings();
        mRecord.WriteSentinels();
    }
    mSampling = false;
    mCountdown = GetGapTime();
    mCurrentGain = GetMinimum();
    mAmbientLevel = kMeterFloor;
    // Must be settled before the links, which depend on it. The gain starts at the minimum and
    // climbs from there once a gap is sampled.
    mDisabled = ShouldANCBeDisabled();
    if (!mDisabled && IsOn())
        CreateRemoveAllLinks(false);
}

cAmbientNoiseCompensator::~cAmbientNoiseCompensator()
{
    // Called here because the cells and this class's overrides still exist; both are gone by the
    // time a base destructor runs.
    Unregister();
}

// Sets cells and restarts the countdown; informing is left to the caller. The values are in stored
// form: the ambient gain of -7168 reads back to a client as 7168 - 4608 = 2560 (10 dB), and the
// threshold of -17408 as -12800 (-50 dB).
void cAmbientNoiseCompensator::SetDefaults()
{
    mPointType.Set(kDefaultPointType);
    mPointIndex.Set(0);
    mAmbientGain.Set(kDefaultAmbientGain);
    mThreshold.Set(kDefaultThreshold);
    mGapTime.Set(kDefaultGapTime);
    mMinimum.Set(kDefaultMinimum);
    mMaximum.Set(kDefaultMaximum);
    mStep.Set(kDefaultStep);
    mOn.Set(0);
    mCountdown = GetGapTime();
}

void cAmbientNoiseCompensator::LoadDefaults()
{
    SetDefaults();
    InformObjectsOfNewSettings();
}

SWORD cAmbientNoiseCompensator::StepFromRate(SWORD rate)
{
    // A rate within a fifth of a dB per 50 updates still moves; a negative rate would run the gain
    // the wrong way (and wrap it), so every step is at least 1.
    if (rate >= -(kRateUpdates - 1) && rate <= kRateUpdates - 1)
        return 1;
    // The division drops the remainder: a rate of 2560 (10 dB) gives a step of 51, which
    // ParameterValue reports as 2550. Rates of -50 and below divide to a negative number and are
    // raised to 1.
    return SWORD(std::max(1, rate / kRateUpdates));
}

void cAmbientNoiseCompensator::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method == PARAMETER_BASE + kGain || method == PARAMETER_BASE + kSampling) {
        // Outputs only: refused as every object refuses a method it does not serve.
        cNetObject::EntrypointMessage(message);
        return;
    }
    // The message is overwritten in place before the base class handles it. The length checks keep
    // the writes inside the payload, which may hold one level or two.
    if (method == PARAMETER_BASE + kAmbientMeter && !IsOn() && message.GetLength() >= 2) {
        // Off: the meter is passed on at the floor.
        message.SetDataBufferUWORD(UWORD(kMeterFloor), 0);
        if (message.GetLength() >= 4)
            message.SetDataBufferUWORD(UWORD(kMeterFloor), 2);
    }
    cProcessingBlock::EntrypointMessage(message);
}

void cAmbientNoiseCompensator::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                               UWORD sourceMethod)
{
    // The gain is answered only while on; off, nothing is sent.
    if (sourceMethod == PARAMETER_BASE + kGain && !IsOn())
        return;
    cProcessingBlock::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}

bool cAmbientNoiseCompensator::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD index = ParameterIndex(message.GetMethod());
    const UWORD value = ParameterPayload(message);
    // Taken before any cell changes, so it tells whether links exist for the old settings.
    const bool linked = IsOn() && !mDisabled;
    switch (index) {
    case kPointType:
    case kPointIndex:
        // The old link can be named only while the old point is still in the cells. Changing the
        // index from 0 to 3 removes the link for 0, stores 3, then links 3; the other way round,
        // the removal would ask for 3 and leave 0 linked.
        if (linked)
            CreateMeteringAssignments(true);
        if (index == kPointType)
            mPointType.Set(UBYTE(value));
        else
            mPointIndex.Set(UBYTE(value));
        if (linked)
            CreateMeteringAssignments(false);
        break;
    // Stored negated, so that ProgramGapMeter lifts the ambient level by subtracting it: a client
    // gain of 2560 is stored as -2560 - 4608 = -7168.
    case kAmbientGain: mAmbientGain.Set(ClampANCGain(-int(UWORDToGain(value)) - kStoredOffset)); break;
    case kGapThreshold: mThreshold.Set(ClampANCGain(int(UWORDToGain(value)) - kStoredOffset)); break;
    // A countdown already running is not reloaded; the new time counts from the next programme
    // level above the threshold.
    case kGapTime: mGapTime.Set(UBYTE(std::min<UWORD>(value, kANCMaximumGapTime))); break;
    case kMinimum:
        mMinimum.Set(value);
        // A gain outside the new limit jumps to it at once instead of moving by steps. The change
        // is made even while off, but then it is not sent.
        if (mCurrentGain < value) {
            mCurrentGain = value;
            SendGainControlMessage();
        }
        break;
    case kMaximum:
        mMaximum.Set(value);
        if (mCurrentGain > value) {
            mCurrentGain = value;
            SendGainControlMessage();
        }
        break;
    case kRate: mStep.Set(StepFromRate(UWORDToGain(value))); break;
    case kOn: {
        const bool on = value != 0;
        const bool wasOn = IsOn();
        mOn.Set(BoolToUBYTE(on));
        // Links change only when the setting does, so a repeated "on" does not queue them twice.
        // While disabled the setting is still stored, and ValidateSettings makes the links once
        // the zone is back.
        if (!mDisabled && on != wasOn)
            CreateRemoveAllLinks(!on);
        break;
    }
    case kProgrammeMeter: ProgramGapMeter(SWORD(value)); break;
    case kAmbientMeter:
        if (IsOn())
            mAmbientLevel = SWORD(value);
        break;
    default: break;
    }
    return true;
}

bool cAmbientNoiseCompensator::ParameterValue(UWORD index, UWORD& value) const
{
    switch (index) {
    case kPointType: value = UBYTE(GetPointType()); return true;
    case kPointIndex: value = GetPointIndex(); return true;
    // The same formula as for storing, since negating and subtracting the offset undoes itself:
    // 7168 - 4608 = 2560.
    case kAmbientGain: value = GainToUWORD(ClampANCGain(-int(GetStoredAmbientGain()) - kStoredOffset)); return true;
    case kGapThreshold: value = GainToUWORD(ClampANCGain(int(GetStoredThreshold()) + kStoredOffset)); return true;
    case kGapTime: value = GetGapTime(); return true;
    case kMinimum: value = GetMinimum(); return true;
    case kMaximum: value = GetMaximum(); return true;
    // A step from a rate message is at most 655, or 32750 here, but a status block can set a
    // larger one, whose product the clamp holds at 32767.
    case kRate: value = GainToUWORD(ClampANCGain(int(GetStep()) * kRateUpdates)); return true;
    case kOn: value = IsOn() ? 1 : 0; return true;
    case kGain: value = mCurrentGain; return true;
    case kSampling: value = mSampling ? 1 : 0; return true;
    default:
        // The meters are inputs: nothing to answer.
        return false;
    }
}

void cAmbientNoiseCompensator::InformObjectsOfNewSettings()
{
    UWORD value = 0;
    for (UWORD index : {kPointType, kPointIndex, kAmbientGain, kGapThreshold, kGapTime, kRate, kOn, kMinimum, kMaximum})
        if (ParameterValue(index, value))
            InformParameter(index, value);
}

void cAmbientNoiseCompensator::SendGainControlMessage()
{
    if (IsOn())
        InformParameter(kGain, mCurrentGain);
}

// Time is counted in calls, one per programme meter update. With a gap time of 12, twelve quiet
// updates run the countdown to 0 and the thirteenth starts sampling and makes the first step; each
// further quiet update makes another until the target is reached. One level above the threshold
// ends sampling and reloads the countdown, and the gain stays where it is.
void cAmbientNoiseCompensator::ProgramGapMeter(SWORD level)
{
    if (!IsOn())
        return;
    // The meter level is compared with the stored threshold directly, because the offset was
    // already taken off when it was stored.
    if (level > GetStoredThreshold()) {
        // Programme present.
        if (mSampling) {
            mSampling = false;
            InformParameter(kSampling, 0);
        }
        mCountdown = GetGapTime();
        return;
    }
    // A level at the threshold is a gap as well.
    if (mCountdown != 0) {
        --mCountdown;
        return;
    }
    if (!mSampling) {
        mSampling = true;
        InformParameter(kSampling, 1);
    }
    // The target, at full width: the ambient level lifted by the ambient gain, within minimum and
    // maximum (the maximum wins when they cross).
    const int difference = std::max(int(mAmbientLevel) - int(GetStoredAmbientGain()), int(kMeterFloor));
    // With the default stored gain of -7168, an ambient level of -20000 gives a difference of
    // -12832 before conversion to a gain code.
    int target = GainToUWORD(ClampANCGain(difference));
    target = std::max(target, int(GetMinimum()));
    target = std::min(target, int(GetMaximum()));
    const int current = mCurrentGain;
    if (current == target)
        return;
    const int step = std::max(1, int(GetStep()));
    // The last step is cut short so the gain lands on the target: from 100 toward 130 by 51 gives
    // 130, not 151. Working in int matters going down, where 30 - 51 is -21 and is raised to the
    // target; in a UWORD it would wrap to a huge gain.
    const int next = current < target ? std::min(current + step, target) : std::max(current - step, target);
    mCurrentGain = UWORD(next);
    InformParameter(kGain, mCurrentGain);
}

// Fills in the outgoing message itself because it carries two levels, where InformParameter is
// given one value. It leaves mAmbientLevel as it was.
void cAmbientNoiseCompensator::InformMeterFloor(UWORD index)
{
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(GetHandle());
    mOutgoingMessage.SetMethod(UWORD(PARAMETER_BASE + index));
    mOutgoingMessage.SetLength(4);
    mOutgoingMessage.SetDataBufferUWORD(UWORD(kMeterFloor), 0);
    mOutgoingMessage.SetDataBufferUWORD(UWORD(kMeterFloor), 2);
    InformOtherObjects(mOutgoingMessage);
}

void cAmbientNoiseCompensator::CreateMeteringAssignments(bool remove)
{
    const char* own = GetName();
    if (!own)
        return;
    // The source comes from the point cells as they are now, so a removal must run before they
    // change. A result of 0 means there is no meter to link, and that link is skipped.
    const UWORD ambient = GetMeteringParameter(int(GetPointType()), GetPointIndex());
    if (ambient != 0)
        QueueParameterLink(kMeteringRepeaterName, ambient, own, UWORD(PARAMETER_BASE + kAmbientMeter), false, false,
                           remove);
    const UWORD programme = GetMeteringParameter(METER_MIX_POST_LIMITER, mZone);
    if (programme != 0)
        QueueParameterLink(kMeteringRepeaterName, programme, own, UWORD(PARAMETER_BASE + kProgrammeMeter), false, false,
                           remove);
    // The meter displays fall to the floor.
    InformMeterFloor(kAmbientMeter);
    InformMeterFloor(kProgrammeMeter);
}

void cAmbientNoiseCompensator::CreateRemoveGainElementAssignments(bool remove)
{
    const char* own = GetName();
    if (!own)
        return;
    // Here this object is the source, unlike in the meter links. The mixer has one gain method per
    // zone, so zone 4 (counted from 0) is reached at 0x7104.
    QueueParameterLink(own, UWORD(PARAMETER_BASE + kGain), kMixerName, UWORD(kMixerZoneGain + mZone), true, false,
                       remove);
}

void cAmbientNoiseCompensator::CreateRemoveAllLinks(bool remove)
{
    CreateMeteringAssignments(remove);
    CreateRemoveGainElementAssignments(remove);
}

bool cAmbientNoiseCompensator::ShouldANCBeDisabled() const
{
    // Zones count from 0, so with 8 zones configured, 8 and above are disabled. The range test
    // comes first, so the stereo question is asked only about a zone that exists.
    return mZone >= mConfiguration.GetNumberOfZones() || mConfiguration.IsZoneStereoRight(mZone);
}

bool cAmbientNoiseCompensator::IsAmbientPointValid() const
{
    const ULONG type = GetPointType();
    const UBYTE index = GetPointIndex();
    // Types above 25 pass whatever their index. Up to 25, just the listed input and zone points
    // are accepted, each with its index checked against the configured count.
    if (type > kANCLastCheckedPointType)
        return true;
    if (IsANCInputPoint(type))
        return index < mConfiguration.GetNumberOfInputs();
    if (IsANCZonePoint(type))
        return index < mConfiguration.GetNumberOfZones();
    return false;
}

// Changes the cells and nothing else: the caller has to remove the links beforehand and inform the
// new settings afterwards.
bool cAmbientNoiseCompensator::ValdiateAmbientMeteringPoint()
{
    if (IsAmbientPointValid())
        return true;
    mPointType.Set(kDefaultPointType);
    mPointIndex.Set(0);
    mOn.Set(0);
    return false;
}

void cAmbientNoiseCompensator::ClampCurrentGain()
{
    if (mCurrentGain < GetMinimum())
        mCurrentGain = GetMinimum();
    if (mCurrentGain > GetMaximum())
        mCurrentGain = GetMaximum();
}

// Byte 0 is not written here. The fields are packed, so words start at odd offsets, and
// ApplyStatus must read the same ones.
void cAmbientNoiseCompensator::WriteStatus(cVNNetMessage& reply) const
{
    reply.SetDataBufferUBYTE(UBYTE(GetPointType()), 1);
    reply.SetDataBufferUBYTE(GetPointIndex(), 2);
    reply.SetDataBufferUWORD(UWORD(GetStoredAmbientGain()), 3);
    reply.SetDataBufferUWORD(UWORD(GetStoredThreshold()), 5);
    reply.SetDataBufferUWORD(GetGapTime(), 7);
    reply.SetDataBufferUWORD(GetMinimum(), 9);
    reply.SetDataBufferUWORD(GetMaximum(), 11);
    reply.SetDataBufferUWORD(UWORD(GetStep()), 13);
    reply.SetDataBufferUBYTE(BoolToUBYTE(IsOn()), 15);
}

void cAmbientNoiseCompensator::ApplyStatus(const cVNNetMessage& status)
{
    // Removes the links while the cells still hold the old point and the old on setting.
    if (IsOn() && !mDisabled)
        CreateRemoveAllLinks(true);
    mPointType.Set(status.GetDataBufferUBYTE(1));
    mPointIndex.Set(status.GetDataBufferUBYTE(2));
    mAmbientGain.Set(SWORD(status.GetDataBufferUWORD(3)));
    mThreshold.Set(SWORD(status.GetDataBufferUWORD(5)));
    // Held to what a gap-time message may set.
    mGapTime.Set(UBYTE(std::min<UWORD>(status.GetDataBufferUWORD(7), kANCMaximumGapTime)));
    mMinimum.Set(status.GetDataBufferUWORD(9));
    mMaximum.Set(status.GetDataBufferUWORD(11));
    // A stored step below 1 would move the gain the wrong way.
    mStep.Set(SWORD(std::max<int>(1, SWORD(status.GetDataBufferUWORD(13)))));
    mOn.Set(BoolToUBYTE(UBYTEToBool(status.GetDataBufferUBYTE(15))));
    // Checked before informing, so that clients hear the corrected settings if the received point
    // does not fit this configuration. The check may also switch the compensator off, which is why
    // the on setting is read again before linking.
    ValdiateAmbientMeteringPoint();
    InformObjectsOfNewSettings();
    ClampCurrentGain();
    if (IsOn() && !mDisabled)
        CreateRemoveAllLinks(false);
}

void cAmbientNoiseCompensator::ValidateSettings()
{
    if (IsOn() && !mDisabled && !IsAmbientPointValid()) {
        // Switched off by the check: the links it had go, the ambient one from the point it had
        // (removed after the reset, the link from the old point would stay).
        CreateRemoveAllLinks(true);
        ValdiateAmbientMeteringPoint();
        InformObjectsOfNewSettings();
    }
    // If the check above switched the compensator off, IsOn is now false and the links are not
    // removed a second time.
    const bool disabled = ShouldANCBeDisabled();
    if (disabled == mDisabled)
        return;
    mDisabled = disabled;
    // The new state doubles as the remove argument: a zone that becomes the right half of a pair
    // loses its links, and gets them back when the pair is split, because the on setting was kept.
    if (IsOn())
        CreateRemoveAllLinks(disabled);
}

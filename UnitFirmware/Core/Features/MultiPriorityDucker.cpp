/*
 * Ducks the inputs feeding a zone while that zone's priority inputs are loud. Meter messages enter
 * through EntrypointMessage, and MeterValueRxed turns them into a reduction for the input. The
 * meter of the highest marked input then starts a pass that copies changed reductions into the
 * zones' published values and has the mixers recompute, reading the result back through
 * GetDuckerDepth. Settings and priorities live in non-volatile storage, change by parameter
 * message or status, and leave in wire form through WireValue. A stereo pair is represented by its
 * left side. Unforced statuses are refused until SetRecallFilters has been called.
 */
#include "UnitFirmware/Core/Features/MultiPriorityDucker.h"

#include "AES-Standards/Convert.h"
#include "Common/Metering/MeteringRepeater.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Audio/Metering/UnitMeteringRepeater.h"
#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

#include <algorithm>

namespace {

/// A wire value as a kept SWORD, limited to the 16-bit range rather than wrapped.
SWORD LimitDuckerValue(int value)
{
    // A plain cast would wrap: a kept depth of -32768 negated is 32768, which would become -32768
    // again. Here it becomes 32767.
    return SWORD(std::max(-32768, std::min(value, 32767)));
}

} // namespace

void sDuckerSettings::Reset()
{
    mThreshold = kDefaultThreshold;
    mDepth = kDefaultDepth;
    mRelease = kDefaultRelease;
}

void sDuckerSettings::PackMessage(cVNNetMessage& message, int& offset) const
{
    message.SetDataBufferSWORD(mThreshold, offset);
    message.SetDataBufferSWORD(mDepth, offset + 2);
    message.SetDataBufferSWORD(mRelease, offset + 4);
    offset += 6;
}

void sDuckerSettings::FromMessage(const cVNNetMessage& message, int& offset)
{
    // Field order and widths must match PackMessage, because WriteStatus and SetStatus rely on the
    // two being mirror images.
    mThreshold = message.GetDataBufferSWORD(offset);
    mDepth = message.GetDataBufferSWORD(offset + 2);
    mRelease = message.GetDataBufferSWORD(offset + 4);
    offset += 6;
}

cMultiPriorityDucker::cMultiPriorityDucker(const char* name, cNonVolatileStorageManager& storage,
                                           cMixerConfigurationBase& configuration, nVDXUnitType::eVDXUnitType unitType,
                                           UBYTE inputs, UBYTE zones)
    : cMixerNetObject(name, kNumberOfParameters, false, false)
    , mConfiguration(configuration)
    , mUnitType(unitType)
    , mNumberOfInputs(std::min<UBYTE>(inputs, kMaxChannels))
    , mNumberOfZones(std::min<UBYTE>(zones, kMaxChannels))
{
    // The two sentinels are allocated first and last, with the settings and priorities in between.
    // Keep this order and these sizes, since stored values are found again by them.
    mStartSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    for (int i = 0; i < mNumberOfInputs; ++i)
        mSettings[i] = static_cast<sDuckerSettings*>(storage.AllocateBBSRAM(sizeof(sDuckerSettings)));
    for (int z = 0; z < mNumberOfZones; ++z)
        mPriorities[z] = static_cast<UBYTE*>(storage.AllocateBBSRAM(2));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // With wrong sentinels the stored bytes cannot be taken as settings, so defaults are written
    // first and the sentinels only afterwards.
    if (!storage.AreSentinelsCorrect(mStartSentinel, kStartSentinel, mEndSentinel, kEndSentinel, NameText())) {
        Reset();
        if (mStartSentinel && mEndSentinel) {
            *mStartSentinel = kStartSentinel;
            *mEndSentinel = kEndSentinel;
        }
    }
    // A stored priority that names no input of this unit is none.
    for (int z = 0; z < mNumberOfZones; ++z)
        for (int which = 0; which < 2; ++which)
            if (!ValidPriority(mPriorities[z][which]))
                mPriorities[z][which] = kNone;
    // Hold times are not in the stored block and start at zero, so they are filled in at every
    // start.
    for (int i = 0; i < mNumberOfInputs; ++i)
        CalculateHoldTime(UBYTE(i));
    // The marks must be computed before CreateAssignments, which links marked inputs only.
    RecalculateHighestInputThatIsPriority();
    CreateAssignments();
}

cMultiPriorityDucker::~cMultiPriorityDucker()
{
    Unregister();
}

void cMultiPriorityDucker::Reset()
{
    for (int i = 0; i < mNumberOfInputs; ++i)
        mSettings[i]->Reset();
    for (int z = 0; z < mNumberOfZones; ++z)
        mPriorities[z][0] = mPriorities[z][1] = kNone;
}

void cMultiPriorityDucker::SetMixers(cMixer* mixer, cMixMixer* mixMixer)
{
    mMixer = mixer;
    mMixMixer = mixMixer;
}

void cMultiPriorityDucker::SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters)
{
    mFilters = &filters;
}

// ---- Stereo sides ----

bool cMultiPriorityDucker::IsInputLeftOfStereo(int input) const
{
    // The partner must exist on this unit. A last input configured as left with no right after it
    // is handled as mono, as its right meter would never arrive to complete the pair.
    return mConfiguration.IsInputStereoLeft(input) && input + 1 < mNumberOfInputs;
}

bool cMultiPriorityDucker::IsZoneLeftOfStereo(int zone) const
{
    return mConfiguration.IsZoneStereoLeft(zone) && zone + 1 < mNumberOfZones;
}

UBYTE cMultiPriorityDucker::Lead(UBYTE input) const
{
    // Left sides have even indexes and right sides odd ones, so clearing the lowest bit turns
    // right input 5 into its left, 4.
    return mConfiguration.IsInputStereoRight(input) ? UBYTE(input & ~1) : input;
}

// ---- Marks and meter links ----

bool cMultiPriorityDucker::IsInputPriority(UBYTE input) const
{
    if (input >= mNumberOfInputs)
        return false;
    // Both sides are compared by their lead, so with 4 and 5 paired, a zone naming either one
    // makes both of them priorities. Both meters are then needed to judge the pair.
    const UBYTE lead = Lead(input);
    for (int z = 0; z < mNumberOfZones; ++z)
        for (int which = 0; which < 2; ++which) {
            const UBYTE priority = mPriorities[z][which];
            if (ValidPriority(priority) && Lead(priority) == lead)
                return true;
        }
    return false;
}

void cMultiPriorityDucker::RecalculateHighestInputThatIsPriority()
{
    // Stays -1 when nothing is marked. No meter index equals that, so no crosspoint pass is
    // started.
    mHighestMarked = -1;
    for (int i = 0; i < mNumberOfInputs; ++i) {
        mMarked[i] = IsInputPriority(UBYTE(i));
        if (mMarked[i])
            mHighestMarked = i;
    }
}

void cMultiPriorityDucker::CreateAssignments()
{
    for (int i = 0; i < mNumberOfInputs; ++i)
        if (mMarked[i])
            CreateAssignments(UBYTE(i), false);
}

void cMultiPriorityDucker::CreateAssignments(UBYTE input, bool remove)
{
    // For input 5 this connects the repeater's parameter 4685 to command 261 here, which
    // EntrypointMessage hands to MeterValueRxed as input 5.
    QueueParameterLink(cUnitMeteringRepeater::kName, UWORD(kRepeaterPostFadeInput + input), NameText(),
                       UWORD(kMeter + input), false, false, remove);
}

// ---- Meters ----

void cMultiPriorityDucker::MeterValueRxed(UBYTE input, SWORD value)
{
    if (input >= mNumberOfInputs)
        return;
    if (IsInputLeftOfStereo(input)) {
        // The pair is judged on its louder side when its right meter arrives.
        mLeftMeter = value;
    } else {
        // Mono inputs are judged on their own meter. For a right input the result is kept under
        // the left index, the one Lead gives when the reduction is read.
        UBYTE handled = input;
        if (mConfiguration.IsInputStereoRight(input)) {
            value = std::max(value, mLeftMeter);
            handled = UBYTE(input - 1);
        }
        const sDuckerSettings& settings = *mSettings[handled];
        // The comparison is strict, so a meter exactly at the threshold counts as below it. Above
        // it the full depth applies at once and the hold is rearmed on every update.
        if (value > settings.mThreshold) {
            mReduction[handled] = settings.mDepth;
            mHoldRemaining[handled] = mHoldTime[handled];
            mActive = true;
        } else if (mReduction[handled] < 0) {
            mActive = true;
            // The reduction stays put while the hold counts down, then climbs by the release per
            // update and stops at 0. With the defaults, 16 updates below the threshold are held,
            // the 17th moves -7680 to -7424, and the 46th reaches 0.
            if (mHoldRemaining[handled] > 0)
                --mHoldRemaining[handled];
            else
                mReduction[handled] = SWORD(std::min(0, mReduction[handled] + settings.mRelease));
        }
    }
    // The repeater sends the inputs in rising order: once per round.
    if (input == mHighestMarked)
        CalculateDuckerXPointGains();
}

void cMultiPriorityDucker::CalculateDuckerXPointGains()
{
    // Until some meter has exceeded its threshold all reductions are 0, so there is nothing to
    // publish.
    if (!mActive)
        return;
    // The configuration may use fewer zones than this object holds, and the smaller count keeps
    // the indexes valid for both.
    const int zones = std::min<int>(mConfiguration.GetNumberOfZones(), mNumberOfZones);
    for (int z = 0; z < zones; ++z) {
        // A right zone has no pass of its own: RecalculateZone covers it with its left, and
        // GetDuckerDepth answers for it from the left's values.
        if (mConfiguration.IsZoneStereoRight(z))
            continue;
        bool changed = false;
        for (int which = 0; which < 2; ++which) {
            const UBYTE priority = mPriorities[z][which];
            if (!ValidPriority(priority))
                continue;
            const SWORD reduction = mReduction[Lead(priority)];
            if (reduction != mPublished[z][which]) {
                // The new value must be stored before RecalculateZone runs, because the mixers ask
                // for it through GetDuckerDepth during the recalculation.
                mPublished[z][which] = reduction;
                InformOtherObjectsOfNewGR(UBYTE(z), which);
                changed = true;
            }
        }
        // Done once after both priorities are checked, so a zone whose two reductions change
        // together is recomputed a single time.
        if (changed)
            RecalculateZone(UBYTE(z));
    }
}

void cMultiPriorityDucker::RecalculateZone(UBYTE zone)
{
    const int last = IsZoneLeftOfStereo(zone) ? zone + 1 : zone;
    for (int z = zone; z <= last; ++z) {
        // The first mixer is asked only for zones within its number of mixes; the mix mixer gets
        // the zone index unchecked.
        if (mMixer && z < mMixer->GetNumberOfMixes())
            mMixer->CalculateZoneXpointGains(UBYTE(z));
        if (mMixMixer)
            mMixMixer->CalculateZoneXpointGains(UBYTE(z));
    }
}

SWORD cMultiPriorityDucker::GetDuckerDepth(UBYTE input, UBYTE zone) const
{
    if (zone >= mNumberOfZones)
        return 0;
    // A right zone uses the priorities and reductions of its left, matching the pass that skips
    // right zones.
    if (mConfiguration.IsZoneStereoRight(zone))
        zone = UBYTE(zone - 1);
    const SWORD first = mPublished[zone][0];
    const SWORD second = mPublished[zone][1];
    // Only a set priority matches, and a stereo pair's right input is its left input.
    if (input < mNumberOfInputs) {
        const UBYTE lead = Lead(input);
        const UBYTE p1 = mPriorities[zone][0], p2 = mPriorities[zone][1];
        if (ValidPriority(p1) && Lead(p1) == lead)
            return 0;
        if (ValidPriority(p2) && Lead(p2) == lead)
            return first;
    }
    // Reductions are zero or negative in normal use, so the minimum is the deeper one and the two
    // are not added. With first -2560 and second -7680, an ordinary input gets -7680, the second
    // priority input -2560 and the first 0.
    return std::min(first, second);
}

// ---- Priorities ----

void cMultiPriorityDucker::ChangePriority(UBYTE zone, int which, UBYTE value)
{
    // The old value is saved and the new one stored before IsInputPriority(old) is asked below, so
    // that the question covers only the remaining uses of the old input.
    const UBYTE old = mPriorities[zone][which];
    mPriorities[zone][which] = value;
    // The crosspoint pass skips a priority of none, so without this a removed priority's last
    // reduction would keep the zone turned down. A new input's reduction is compared against 0 on
    // the next pass.
    mPublished[zone][which] = 0;
    RecalculateZone(zone);
    // The input no longer named: its meter link goes with its last zone, and every mark is
    // computed again (a mark left standing kept a later selection of it from linking).
    if (ValidPriority(old) && old != value && !IsInputPriority(old)) {
        const UBYTE lead = Lead(old);
        // The old marks are still in place here and tell which halves have a link to remove. For a
        // pair both halves go, since both were linked.
        if (mMarked[lead])
            CreateAssignments(lead, true);
        if (IsInputLeftOfStereo(lead) && mMarked[lead + 1])
            CreateAssignments(UBYTE(lead + 1), true);
        RecalculateHighestInputThatIsPriority();
    }
    if (ValidPriority(value)) {
        const UBYTE lead = Lead(value);
        const int last = IsInputLeftOfStereo(lead) ? lead + 1 : lead;
        for (int i = lead; i <= last; ++i) {
            if (mMarked[i])
                continue;
            mMarked[i] = true;
            CreateAssignments(UBYTE(i), false);
            mHighestMarked = std::max(mHighestMarked, i);
        }
    }
    if (which == 0)
        InformOtherObjectsOfNewPriority1Input(zone);
    else
        InformOtherObjectsOfNewPriority2Input(zone);
}

void cMultiPriorityDucker::InputStereoChanged(UBYTE pair)
{
    // Pair 2 means inputs 4 and 5. A pair not wholly on this unit is ignored.
    const int left = 2 * pair;
    if (left + 1 >= mNumberOfInputs)
        return;
    // A stereo pair is a priority by its lead, whichever half a zone names, and is judged on both
    // meters; split again, each input is one by its own name. Each half's link follows its mark.
    for (int input = left; input <= left + 1; ++input) {
        // IsInputPriority reads the current configuration, so the pairing must already be changed
        // when this is called. If a zone names 4, joining 4 and 5 links 5 as well, and splitting
        // them unlinks it.
        const bool link = IsInputPriority(UBYTE(input));
        if (link != mMarked[input])
            CreateAssignments(UBYTE(input), !link);
    }
    // The loop compares against the old marks, so they are refreshed only after it.
    RecalculateHighestInputThatIsPriority();
}

// ---- Messages ----

void cMultiPriorityDucker::EntrypointMessage(cVNNetMessage& message)
{
    if (TakeStoreMessage(message))
        return;
    const UWORD method = message.GetMethod();
    if (method == M_ALL_COPY_DEFAULT_TO_CURRENT_STORE) {
        Reset();
        return;
    }
    if (method >= kMeter && method < kMeter + mNumberOfInputs) {
        if (ControlPayloadHasLength(message, 2, NameText()))
            MeterValueRxed(UBYTE(method - kMeter), message.GetDataBufferSWORD(0));
        return;
    }
    // Parameters lie in blocks of 64, so 4289 gives index 1 in the first priority block. Below
    // kThreshold the remainder can be negative, which the range tests on the next lines reject
    // before it is used.
    const int index = (method - kThreshold) % kMaxChannels;
    const bool inputParameter = method >= kThreshold && method < kPriority1 && index < mNumberOfInputs;
    const bool zoneParameter = method >= kPriority1 && method < kReduction1 && index < mNumberOfZones;
    // The published reductions are not settable, so messages to them go to the base class like
    // unknown methods.
    if (!inputParameter && !zoneParameter) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!ControlPayloadHasLength(message, inputParameter ? 2 : 1, NameText()))
        return;
    if (inputParameter) {
        sDuckerSettings& settings = *mSettings[index];
        const int gain = UWORDToGain(message.GetDataBufferUWORD(0));
        // The threshold arrives 4608 above the kept value: the default -12288 is a wire gain of
        // -7680. Depth arrives positive and is kept negative, and release is divided by 50, so
        // 12800 is kept as 256 and remainders are lost.
        if (method < kDepth)
            settings.mThreshold = LimitDuckerValue(gain - kThresholdOffset);
        else if (method < kRelease)
            settings.mDepth = LimitDuckerValue(-gain);
        else
            settings.mRelease = SWORD(gain / kReleaseScale);
        InformOtherObjects(message);
        return;
    }
    const UBYTE value = message.GetDataBufferUBYTE(0);
    // A byte that is neither none nor an input of this unit would index past the inputs.
    if (value != kNone && !ValidPriority(value)) {
        DEBUG_ERR_TRACE("Priority input %d refused for zone %d: the unit has %d inputs", int(value), index,
                        int(mNumberOfInputs));
        return;
    }
    ChangePriority(UBYTE(index), method < kPriority2 ? 0 : 1, value);
    InformOtherObjects(message);
}

// ---- Informs and sync-up ----

bool cMultiPriorityDucker::WireValue(UWORD method, UWORD& value, bool& asByte) const
{
    if (method < kThreshold || method >= kParameterEnd)
        return false;
    const int index = (method - kThreshold) % kMaxChannels;
    // Blocks 0 to 2 are threshold, depth and release by input, 3 and 4 the priorities and 5 and 6
    // the reductions by zone. Method 4417 gives block 5, index 1: the first reduction of zone 1.
    const int range = (method - kThreshold) / kMaxChannels;
    asByte = range == 3 || range == 4;
    if (range < 3) {
        if (index >= mNumberOfInputs)
            return false;
        const sDuckerSettings& settings = *mSettings[index];
        // These undo the conversions in EntrypointMessage, so the two must be changed together.
        // The limit matters for release: a kept 700 times 50 is 35000 and is sent as 32767.
        if (range == 0)
            value = GainToUWORD(LimitDuckerValue(settings.mThreshold + kThresholdOffset));
        else if (range == 1)
            value = GainToUWORD(LimitDuckerValue(-settings.mDepth));
        else
            value = GainToUWORD(LimitDuckerValue(settings.mRelease * kReleaseScale));
        return true;
    }
    if (index >= mNumberOfZones)
        return false;
    // Reductions leave as raw 16-bit values without gain conversion, so -7680 is sent as 0xE200.
    if (range < 5)
        value = mPriorities[index][range - 3];
    else
        value = UWORD(mPublished[index][range - 5]);
    return true;
}

void cMultiPriorityDucker::InformSettings(UBYTE input, int field)
{
    UWORD value = 0;
    bool asByte = false;
    // Field 1 of input 3 gives 4096 + 64 + 3 = 4163, its depth parameter.
    const UWORD method = UWORD(kThreshold + field * kMaxChannels + input);
    if (WireValue(method, value, asByte))
        Inform(method, value, asByte);
}

void cMultiPriorityDucker::InformOtherObjectsOfNewPriority1Input(UBYTE zone)
{
    Inform(UWORD(kPriority1 + zone), mPriorities[zone][0], true);
}

void cMultiPriorityDucker::InformOtherObjectsOfNewPriority2Input(UBYTE zone)
{
    Inform(UWORD(kPriority2 + zone), mPriorities[zone][1], true);
}

void cMultiPriorityDucker::InformOtherObjectsOfNewGR(UBYTE zone, int which)
{
    Inform(UWORD((which == 0 ? kReduction1 : kReduction2) + zone), UWORD(mPublished[zone][which]), false);
}

void cMultiPriorityDucker::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                           UWORD sourceMethod)
{
    UWORD value = 0;
    bool asByte = false;
    if (!WireValue(sourceMethod, value, asByte)) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // The reply message is a reused member and the value is appended, so it has to be emptied
    // first.
    mReplyMessage.SetLength(0);
    if (asByte)
        mReplyMessage.AppendDataBufferUBYTE(UBYTE(value));
    else
        mReplyMessage.AppendDataBufferUWORD(value);
    SendNewObjectReply(connectionId, handle, destinationMethod);
}

// ---- Status ----

void cMultiPriorityDucker::WriteStatus(cVNNetMessage& status) const
{
    // The length is set before the fields are written by offset. For 16 inputs and 16 zones it is
    // 3 + 96 + 32 = 131 bytes.
    status.SetLength(UWORD(StatusLength(mNumberOfInputs, mNumberOfZones)));
    status.SetDataBufferUBYTE(kStatusVersion, 0);
    status.SetDataBufferUBYTE(mNumberOfInputs, 1);
    status.SetDataBufferUBYTE(mNumberOfZones, 2);
    int offset = 3;
    for (int i = 0; i < mNumberOfInputs; ++i)
        mSettings[i]->PackMessage(status, offset);
    for (int z = 0; z < mNumberOfZones; ++z) {
        status.SetDataBufferUBYTE(mPriorities[z][0], offset++);
        status.SetDataBufferUBYTE(mPriorities[z][1], offset++);
    }
}

bool cMultiPriorityDucker::SetStatus(const cVNNetMessage& status, bool force)
{
    // Without the filters there are no zone flags to honour.
    if (!force && !mFilters) {
        DEBUG_ERR_TRACE("No filters set!");
        return false;
    }
    const int length = status.GetLength();
    const UBYTE version = length > 0 ? status.GetDataBufferUBYTE(0) : 0;
    // Version 1 carries no counts and always holds 64 inputs and 64 zones after its version byte,
    // 513 bytes in all. Version 2 replaces these values with its own counts.
    int inputs = kMaxChannels, zones = kMaxChannels, offset = 1;
    if (version == 2) {
        inputs = status.GetDataBufferUBYTE(1);
        zones = status.GetDataBufferUBYTE(2);
        offset = 3;
    } else if (version != 1) {
        DEBUG_ERR_TRACE("Mismatched version numbers");
        return false;
    }
    const int expected = offset + 6 * inputs + 2 * zones;
    // Checked before the first change, so a short status is refused whole rather than applied in
    // part.
    if (length < expected) {
        DEBUG_ERR_TRACE("Ducker status too short (Expected %d, got %d)", expected, length);
        return false;
    }
    // The settings of every input, unless they are recall-safe.
    const bool inputsSafe = mFilters ? mFilters->mOtherFilter.mPriorityInputSettings : true;
    if (force || !inputsSafe) {
        int at = offset;
        // A status may come from a unit of another size. Records beyond this unit's inputs are
        // ignored, and inputs beyond the status keep their settings.
        for (int i = 0; i < std::min<int>(inputs, mNumberOfInputs); ++i) {
            sDuckerSettings wanted;
            wanted.FromMessage(status, at);
            sDuckerSettings& settings = *mSettings[i];
            // Comparing field by field informs subscribers only of values that really change.
            if (wanted.mThreshold != settings.mThreshold) {
                settings.mThreshold = wanted.mThreshold;
                InformOtherObjectsOfNewThreshold(UBYTE(i));
            }
            if (wanted.mDepth != settings.mDepth) {
                settings.mDepth = wanted.mDepth;
                InformOtherObjectsOfNewDepth(UBYTE(i));
            }
            if (wanted.mRelease != settings.mRelease) {
                settings.mRelease = wanted.mRelease;
                InformOtherObjectsOfNewRelease(UBYTE(i));
            }
        }
    }
    // Counted from the number of inputs in the status, not from where the loop above stopped,
    // which may have read fewer records or been skipped.
    int at = offset + 6 * inputs;
    for (int z = 0; z < std::min<int>(zones, mNumberOfZones); ++z, at += 2) {
        UBYTE wanted[2] = {status.GetDataBufferUBYTE(at), status.GetDataBufferUBYTE(at + 1)};
        for (UBYTE& value : wanted)
            if (!ValidPriority(value))
                value = kNone;
        // On this unit type a status cannot set a second priority; an allowed recall clears it.
        if (mUnitType == nVDXUnitType::VDX_T_TAVISH)
            wanted[1] = kNone;
        // A forced status may come without filters; the test of force first keeps the null pointer
        // from being read.
        const bool allowed = force || !mFilters->mMixFilters[z].mPriorityInputs;
        for (int which = 0; which < 2; ++which)
            if (allowed && wanted[which] != mPriorities[z][which])
                ChangePriority(UBYTE(z), which, wanted[which]);
    }
    return true;
}

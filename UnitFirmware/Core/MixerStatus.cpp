// "Mixer": scene status (store and recall) and MIDI access.

#include "UnitFirmware/Core/Mixer.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Blocks/PanLookup.h"
#include "UnitFirmware/Core/MixerInterfaces.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

#include <algorithm>

namespace {

// Block sizes in bytes, matching the appends in WriteStatus. A zone has gain 2, fade time 2, mute
// 1, balance 1 and a byte for each of 32 groups: 38. A crosspoint packs its groups into 4 bytes: 2
// + 2 + 1 + 1 + 4 = 10. An input takes 2 + 2 + 1 + 32 = 37, a group 2 + 2 + 1 = 5. A field added
// to the status changes these and the offsets in SetStatus together.
constexpr int kZoneBlock = 38;
constexpr int kXpointBlock = 10;
constexpr int kInputBlock = 37;
constexpr int kGroupBlock = 5;

int ZoneBlockLength(int inputs)
{
    // The crosspoints follow directly on their zone, so the distance between zones grows with the
    // inputs: 12 inputs give 38 + 10 * 12 = 158 bytes.
    return kZoneBlock + kXpointBlock * inputs;
}

} // namespace

int cMixer::StatusLength(int inputs, int mixes)
{
    // The 3 is the header: version, inputs, mixes. With 12 inputs, 10 mixes and 32 groups: 3 + 10
    // * 158 + 37 * 12 + 5 * 32 = 2187.
    return 3 + mixes * ZoneBlockLength(inputs) + kInputBlock * inputs + kGroupBlock * kGroups;
}

// Order is the whole format: header, zones with their crosspoints, inputs, groups. No field
// carries a tag, so SetStatus finds each one by calculation, and moving an append here breaks the
// recall.
void cMixer::WriteStatus(cVNNetMessage& status) const
{
    status.SetLength(0);
    status.SetMinCapacity(UWORD(StatusLength(mNumberOfInputs, mNumberOfMixes)));
    status.AppendDataBufferUBYTE(kStatusVersion);
    status.AppendDataBufferUBYTE(mNumberOfInputs);
    status.AppendDataBufferUBYTE(mNumberOfMixes);
    const UBYTE zones = mConfiguration.GetNumberOfZones();
    for (int z = 0; z < mNumberOfMixes; ++z) {
        const sOutputAttributes& output = *mOutputs[z];
        // Mixes beyond the configured zones still get a full block, so the offsets hold; their
        // gain is written as off.
        status.AppendDataBufferSWORD(z < zones ? output.mGain.mCurrentGain : kOff);
        status.AppendDataBufferUWORD(output.mGain.mXFadeTime);
        status.AppendDataBufferUBYTE(output.mMute ? 1 : 0);
        status.AppendDataBufferUBYTE(output.mBalance);
        for (UBYTE flag : output.mGroupAssign)
            status.AppendDataBufferUBYTE(flag ? 1 : 0);
        for (int i = 0; i < mNumberOfInputs; ++i) {
            const sInputAttributes& input = *mInputs[i];
            // The current gain is stored, so a status taken during a cross-fade holds the level
            // reached so far, not the target.
            status.AppendDataBufferSWORD(input.mXpointGain[z].mCurrentGain);
            status.AppendDataBufferUWORD(input.mXpointGain[z].mXFadeTime);
            status.AppendDataBufferUBYTE(input.mXpointMute[z] ? 1 : 0);
            status.AppendDataBufferUBYTE(input.mXpointOn[z] ? 1 : 0);
            // Group 8k in the most significant bit of byte k.
            for (int k = 0; k < 4; ++k) {
                UBYTE bits = 0;
                // Group 10 falls in k = 1, b = 2 and sets 0x80 >> 2 = 0x20 in the second byte;
                // SetStatus tests the same bit.
                for (int b = 0; b < 8; ++b)
                    if (input.mXpointGroupAssign[z][8 * k + b])
                        bits = UBYTE(bits | (0x80 >> b));
                status.AppendDataBufferUBYTE(bits);
            }
        }
    }
    for (int i = 0; i < mNumberOfInputs; ++i) {
        const sInputAttributes& input = *mInputs[i];
        status.AppendDataBufferSWORD(input.mGain.mCurrentGain);
        status.AppendDataBufferUWORD(input.mGain.mXFadeTime);
        status.AppendDataBufferUBYTE(input.mMute ? 1 : 0);
        for (UBYTE flag : input.mGroupAssign)
            status.AppendDataBufferUBYTE(flag ? 1 : 0);
    }
    for (int g = 0; g < kGroups; ++g) {
        status.AppendDataBufferSWORD(mGroupGains[g]->mCurrentGain);
        status.AppendDataBufferUWORD(mGroupGains[g]->mXFadeTime);
        status.AppendDataBufferUBYTE(*mGroupMutes[g] ? 1 : 0);
    }
}

// The reply message is reused: WriteStatus empties it and fills it first, then it is addressed to
// the requester and sent.
void cMixer::GetStatus(const cVNNetMessage& request)
{
    WriteStatus(mReplyMessage);
    AddressReplyTo(request, M_REPLY_OK);
    SyscallSendMessage(mReplyMessage);
}

// Recalls a status in stages: check it, write the changed values of mono channels and left sides,
// copy these to the stereo partners, then recalculate the gains. With setAll the recall filters
// are ignored and gains jump instead of fading. Returns false, with nothing changed, when the
// filters are absent or the status is refused.
bool cMixer::SetStatus(const cVNNetMessage& status, bool setAll)
{
    if (!mRecallFilters) {
        DEBUG_ERR_TRACE("No filters set!");
        return false;
    }
    const int length = status.GetLength();
    // An empty status reads as version 0 and is refused below like any unknown version.
    const UBYTE version = length > 0 ? status.GetDataBufferUBYTE(0) : 0;
    // Version 1 has no counts: it is laid out for kMaxChannels inputs and mixes, and its blocks
    // start right after the version byte.
    int inputs = kMaxChannels, mixes = kMaxChannels, offset = 1;
    if (version == 2) {
        inputs = status.GetDataBufferUBYTE(1);
        mixes = status.GetDataBufferUBYTE(2);
        offset = 3;
    } else if (version != 1) {
        DEBUG_ERR_TRACE("Mismatch version numbers");
        return false;
    }
    // The counts fix every offset: a status too short for them is refused before anything changes.
    const int expected = StatusLength(inputs, mixes) - 3 + offset;
    // Only a short status is refused; bytes beyond the expected length are ignored.
    if (length < expected) {
        DEBUG_ERR_TRACE("Mixer status too short (Expected %d, got %d)", expected, length);
        return false;
    }
    const cUnitSceneSafesOrRecallFilter& filters = *mRecallFilters;
    // Values are applied for the channels both sides have, while offsets keep using the counts of
    // the status. A status of 12 inputs on a unit of 8 sets inputs 0 to 7 but still steps over 12
    // blocks.
    const int commonInputs = std::min<int>(inputs, mNumberOfInputs);
    const int commonMixes = std::min<int>(mixes, mNumberOfMixes);
    const UBYTE zones = mConfiguration.GetNumberOfZones();

    // A gain is compared with its target; a filtered recall with a cross-fade time fades to it.
    auto recallGain = [&](sGainXFade& record, SWORD gain, bool allowed, UWORD method) {
        // A gain equal to the target changes nothing, so a fade already heading there runs on.
        if (!allowed || gain == record.mTargetGain)
            return;
        record.mTargetGain = gain;
        if (setAll || record.mXFadeTime == 0) {
            record.mCurrentGain = gain;
            InformGain(method, gain);
        } else {
            // The current gain stays where it is and the fade starts from there; no value is
            // informed at this point.
            record.CalculateFrameDelta();
            mCrossFadeActive = true;
        }
    };
    auto recallTime = [&](sGainXFade& record, UWORD time, bool allowed, UWORD method) {
        if (allowed && time != record.mXFadeTime) {
            record.mXFadeTime = time;
            Inform(method, time, false);
        }
    };
    auto recallFlag = [&](UBYTE& stored, bool value, bool allowed, UWORD method) {
        // Both sides are reduced to true or false before comparing, so a stored flag other than 0
        // or 1 does not count as a change.
        if (allowed && (stored != 0) != value) {
            stored = value ? 1 : 0;
            InformFlag(method, value);
        }
    };

    // Zones with their crosspoints.
    for (int z = 0; z < commonMixes; ++z) {
        if (IsZoneRight(z))
            continue;
        // With 12 inputs and a version 2 status, zone 1 starts at 3 + 158 = 161.
        const int base = offset + z * ZoneBlockLength(inputs);
        // Blocks of mixes that are not zones in the present configuration are read past without
        // effect, even with setAll.
        const bool known = z < zones;
        const sMixSceneSafeRecallFilter& mixFilter = filters.mMixFilters[z];
        sOutputAttributes& output = *mOutputs[z];
        // The time goes first because recallGain looks at it to choose between a jump and a fade.
        // It has no filter of its own: a protected level still takes the new time.
        recallTime(output.mGain, status.GetDataBufferUWORD(base + 2), known, UWORD(kOutputXFade + z));
        recallGain(output.mGain, status.GetDataBufferSWORD(base), known && (setAll || !mixFilter.mLevel),
                   UWORD(kOutputGain + z));
        recallFlag(output.mMute, status.GetDataBufferUBYTE(base + 4) != 0, known && (setAll || !mixFilter.mMute),
                   UWORD(kOutputMute + z));
        const UBYTE balance = status.GetDataBufferUBYTE(base + 5);
        // The balance goes through its setter instead of being written like the flags; subscribers
        // are then informed separately.
        if (balance != output.mBalance && known && (setAll || !mixFilter.mBalance)) {
            SetOutputBalance(UBYTE(z), balance);
            Inform(UWORD(kOutputBalance + z), balance, false);
        }
        const bool zoneAssignsAllowed = known && (setAll || !mixFilter.mGroupAssigns);
        for (int g = 0; g < kGroups; ++g)
            recallFlag(output.mGroupAssign[g], status.GetDataBufferUBYTE(base + 6 + g) != 0, zoneAssignsAllowed,
                       UWORD(kOutputGroupAssign + kGroups * z + g));

        for (int i = 0; i < commonInputs; ++i) {
            if (IsInputRight(i))
                continue;
            // Continuing the example, input 2 of zone 1 is at 161 + 38 + 20 = 219.
            const int at = base + kZoneBlock + kXpointBlock * i;
            // Crosspoint methods are numbered input by input, with kMaxChannels places per input
            // whatever the unit's real number of mixes.
            const int x = i * kMaxChannels + z;
            const sInputSceneSafeRecallFilter& inputFilter = filters.mInputFilters[i];
            sInputAttributes& input = *mInputs[i];
            recallTime(input.mXpointGain[z], status.GetDataBufferUWORD(at + 2), known, UWORD(kMatrixXFade + x));
            recallGain(input.mXpointGain[z], status.GetDataBufferSWORD(at),
                       known && (setAll || !inputFilter.mXPtLevel[z]), UWORD(kMatrixGain + x));
            recallFlag(input.mXpointMute[z], status.GetDataBufferUBYTE(at + 4) != 0,
                       known && (setAll || !inputFilter.mXPtMute[z]), UWORD(kMatrixMute + x));
            recallFlag(input.mXpointOn[z], status.GetDataBufferUBYTE(at + 5) != 0,
                       known && (setAll || !inputFilter.mXPtOn[z]), UWORD(kMatrixOn + x));
            // An assignment belongs to both the input and the mix, so a filter on either side
            // protects it.
            const bool assignsAllowed =
                known && (setAll || (!inputFilter.mGroupAssigns && !mixFilter.mGroupAssigns));
            bool changed = false;
            for (int g = 0; g < kGroups; ++g) {
                const bool value = (status.GetDataBufferUBYTE(at + 6 + g / 8) & (0x80 >> (g % 8))) != 0;
                if (!assignsAllowed || (input.mXpointGroupAssign[z][g] != 0) == value)
                    continue;
                input.mXpointGroupAssign[z][g] = value ? 1 : 0;
                changed = true;
                InformMatrixGroupAssign(x);
            }
            if (changed)
                InformMatrixGroupAssign(x);
        }
    }

    // Inputs.
    const int inputsBase = offset + mixes * ZoneBlockLength(inputs);
    for (int i = 0; i < commonInputs; ++i) {
        if (IsInputRight(i))
            continue;
        // The input blocks start after all zones of the status, including those this unit does not
        // have.
        const int at = inputsBase + kInputBlock * i;
        const sInputSceneSafeRecallFilter& inputFilter = filters.mInputFilters[i];
        sInputAttributes& input = *mInputs[i];
        // Inputs exist whatever the zones are, so their values depend on the filters alone and the
        // time is taken unconditionally.
        recallTime(input.mGain, status.GetDataBufferUWORD(at + 2), true, UWORD(kInputXFade + i));
        recallGain(input.mGain, status.GetDataBufferSWORD(at), setAll || !inputFilter.mLevel, UWORD(kInputGain + i));
        recallFlag(input.mMute, status.GetDataBufferUBYTE(at + 4) != 0, setAll || !inputFilter.mMute,
                   UWORD(kInputMute + i));
        for (int g = 0; g < kGroups; ++g)
            recallFlag(input.mGroupAssign[g], status.GetDataBufferUBYTE(at + 5 + g) != 0,
                       setAll || !inputFilter.mGroupAssigns, UWORD(kInputGroupAssign + kGroups * i + g));
    }

    // Groups.
    const int groupsBase = inputsBase + kInputBlock * inputs;
    for (int g = 0; g < kGroups; ++g) {
        // The group blocks come last, behind all inputs of the status, and their number is fixed
        // at kGroups.
        const int at = groupsBase + kGroupBlock * g;
        const sGroupSceneSafeRecallFilter& groupFilter = filters.mGroupFilters[g];
        recallTime(*mGroupGains[g], status.GetDataBufferUWORD(at + 2), true, UWORD(kGroupXFade + g));
        recallGain(*mGroupGains[g], status.GetDataBufferSWORD(at), setAll || !groupFilter.mLevel,
                   UWORD(kGroupGain + g));
        recallFlag(*mGroupMutes[g], status.GetDataBufferUBYTE(at + 4) != 0, setAll || !groupFilter.mMute,
                   UWORD(kGroupMute + g));
    }
    // Runs once after the loop because recallFlag writes the stored mutes directly, and before the
    // gains are recalculated from them.
    RefreshMutedGroups();

    // Stereo partners take the left side's values.
    for (int z = 0; z + 1 < mNumberOfMixes; z += 2)
        if (IsZoneLeftOfStereo(z)) {
            // The loops above skipped the right sides, so they still hold old values. Copying the
            // whole gain record takes current gain, target and time along, and both sides fade
            // alike.
            mOutputs[z + 1]->mGain = mOutputs[z]->mGain;
            mOutputs[z + 1]->mMute = mOutputs[z]->mMute;
            std::copy(std::begin(mOutputs[z]->mGroupAssign), std::end(mOutputs[z]->mGroupAssign),
                      mOutputs[z + 1]->mGroupAssign);
        }
    for (int i = 0; i < mNumberOfInputs; ++i) {
        if (IsInputRight(i))
            continue;
        if (IsInputLeftOfStereo(i)) {
            // Has to follow the recall of the inputs, as it copies what was written there.
            mInputs[i + 1]->mGain = mInputs[i]->mGain;
            mInputs[i + 1]->mMute = mInputs[i]->mMute;
            std::copy(std::begin(mInputs[i]->mGroupAssign), std::end(mInputs[i]->mGroupAssign),
                      mInputs[i + 1]->mGroupAssign);
        }
        for (int z = 0; z < mNumberOfMixes; ++z) {
            if (IsZoneRight(z))
                continue;
            UBYTE targets[4][2];
            // A crosspoint of stereo channels stands for several: a stereo input into a stereo
            // zone makes 2 * 2 = 4 pairs of input and zone, which is the size of the array.
            const int n = MatrixTargets(UBYTE(i), UBYTE(z), targets);
            const sInputAttributes& from = *mInputs[i];
            // Entry 0 is passed over as the source; a mono input into a mono zone has no other
            // entry, so nothing is copied.
            for (int k = 1; k < n; ++k) {
                sInputAttributes& to = *mInputs[targets[k][0]];
                const int tz = targets[k][1];
                to.mXpointGain[tz] = from.mXpointGain[z];
                to.mXpointMute[tz] = from.mXpointMute[z];
                to.mXpointOn[tz] = from.mXpointOn[z];
                std::copy(std::begin(from.mXpointGroupAssign[z]), std::end(from.mXpointGroupAssign[z]),
                          to.mXpointGroupAssign[tz]);
            }
        }
    }

    // Everything again, informing only what changed.
    for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
        // Each input's own total is brought up to date before the crosspoints of that input are
        // calculated and set.
        CalculateTotalInputMainGain(i);
        if (i == 0)
            for (UBYTE z = 0; z < mNumberOfMixes; ++z)
                SetMixGain(z);
        // The mix gains were all set during the first input, before any crosspoint gain is
        // calculated.
        for (UBYTE z = 0; z < mNumberOfMixes; ++z) {
            CalculateTotalMatrixMainGain(i, z);
            CalculateAndSetGains(i, z);
        }
    }
    // The MIDI side keeps its own copy of the gains, which the direct writes above did not touch.
    SyncMIDIStashes();
    return true;
}

// ---- MIDI access ----

void cMixer::SetUnitMIDIManager(cUnitMIDIManagerInterface* manager)
{
    // A manager that arrives late gets the present gains at once; a null one detaches the mixer
    // from MIDI.
    mMIDIManager = manager;
    SyncMIDIStashes();
}

void cMixer::SyncMIDIStashes()
{
    if (!mMIDIManager)
        return;
    for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
        // Targets are passed, not current gains, so during a cross-fade the MIDI side gets the
        // level the fade will end at.
        mMIDIManager->SyncInputMainGain(i, GainToUWORD(mInputs[i]->mGain.mTargetGain));
        if (i == 0)
            for (UBYTE z = 0; z < mNumberOfMixes; ++z)
                mMIDIManager->SyncZoneMainGain(z, GainToUWORD(mOutputs[z]->mGain.mTargetGain));
        for (UBYTE z = 0; z < mNumberOfMixes; ++z)
            mMIDIManager->SyncInputSendGain(i, z, GainToUWORD(mInputs[i]->mXpointGain[z].mTargetGain));
    }
    for (UBYTE g = 0; g < kGroups; ++g)
        mMIDIManager->SyncGroupGain(g, GainToUWORD(mGroupGains[g]->mTargetGain));
}

namespace {

bool MIDIIndexValid(int index, int count, const char* what)
{
    // Only the upper limit is tested: the callers pass a UBYTE, which cannot be negative.
    if (index < count)
        return true;
    DEBUG_ERR_TRACE("MIDI %s %d out of range", what, index);
    return false;
}

} // namespace

void cMixer::MIDISetInputMainGain(UBYTE input, UWORD gain)
{
    if (!MIDIIndexValid(input, mNumberOfInputs, "input"))
        return;
    // A stereo pair is controlled through its left side: if 4 and 5 are a pair, a message for
    // input 5 sets input 4 and is informed as input 4.
    const UBYTE collapsed = IsInputRight(input) ? UBYTE(input - 1) : input;
    SetInputGain(collapsed, gain);
    Inform(UWORD(kInputGain + collapsed), gain, false);
}

void cMixer::MIDISetInputMainMute(UBYTE input, bool mute)
{
    if (!MIDIIndexValid(input, mNumberOfInputs, "input"))
        return;
    const UBYTE collapsed = IsInputRight(input) ? UBYTE(input - 1) : input;
    // Set and informed for the left side of a pair, as with the gain.
    SetInputMute(collapsed, mute);
    InformFlag(UWORD(kInputMute + collapsed), mute);
}

void cMixer::MIDISetOutputMainGain(UBYTE zone, UWORD gain)
{
    if (!MIDIIndexValid(zone, mNumberOfMixes, "zone"))
        return;
    const UBYTE collapsed = IsZoneRight(zone) ? UBYTE(zone - 1) : zone;
    // For a pair of zones 4 and 5, either number gives collapsed 4 and last 5; a mono zone gives a
    // loop of one pass.
    const int last = IsZoneLeftOfStereo(collapsed) ? collapsed + 1 : collapsed;
    for (int z = collapsed; z <= last; ++z) {
        // Current gain and target move together, which leaves no distance for a cross-fade to
        // cover.
        mOutputs[z]->mGain.mCurrentGain = UWORDToGain(gain);
        mOutputs[z]->mGain.mTargetGain = UWORDToGain(gain);
        SetMixGain(UBYTE(z));
    }
    // Both sides were set, but subscribers hear of the change once, under the left zone.
    Inform(UWORD(kOutputGain + collapsed), gain, false);
}

void cMixer::MIDISetOutputMainMute(UBYTE zone, bool mute)
{
    if (!MIDIIndexValid(zone, mNumberOfMixes, "zone"))
        return;
    const UBYTE collapsed = IsZoneRight(zone) ? UBYTE(zone - 1) : zone;
    const int last = IsZoneLeftOfStereo(collapsed) ? collapsed + 1 : collapsed;
    for (int z = collapsed; z <= last; ++z) {
        mOutputs[z]->mMute = mute ? 1 : 0;
        // The mute acts through the mix gain, so that is set again for each side.
        SetMixGain(UBYTE(z));
    }
    InformFlag(UWORD(kOutputMute + collapsed), mute);
}

void cMixer::MIDISetGroupGain(UBYTE group, UWORD gain)
{
    // The setter decides whether the group is accepted; a refused one is not informed.
    if (SetGroupGain(group, gain))
        Inform(UWORD(kGroupGain + group), gain, false);
}

void cMixer::MIDISetGroupMute(UBYTE group, bool mute)
{
    if (SetGroupMute(group, mute))
        InformFlag(UWORD(kGroupMute + group), mute);
}

void cMixer::MIDISetInputSendGain(UBYTE input, UBYTE zone, UWORD gain)
{
    if (!MIDIIndexValid(input, mNumberOfInputs, "input") || !MIDIIndexValid(zone, mNumberOfMixes, "zone"))
        return;
    const UBYTE i = IsInputRight(input) ? UBYTE(input - 1) : input;
    const UBYTE z = IsZoneRight(zone) ? UBYTE(zone - 1) : zone;
    // Input and zone are folded to their left sides independently, so each crosspoint of a stereo
    // block is addressed by its left-left pair.
    SetMatrixGain(i, z, gain);
    Inform(UWORD(kMatrixGain + i * kMaxChannels + z), gain, false);
}

void cMixer::MIDISetInputSendMute(UBYTE input, UBYTE zone, bool mute)
{
    if (!MIDIIndexValid(input, mNumberOfInputs, "input") || !MIDIIndexValid(zone, mNumberOfMixes, "zone"))
        return;
    const UBYTE i = IsInputRight(input) ? UBYTE(input - 1) : input;
    const UBYTE z = IsZoneRight(zone) ? UBYTE(zone - 1) : zone;
    SetMatrixMute(i, z, mute);
    // The method number follows the same input-by-input order as in SetStatus.
    InformFlag(UWORD(kMatrixMute + i * kMaxChannels + z), mute);
}

void cMixer::MIDIGetInputGain(UBYTE input)
{
    // Requests are not folded to the left side: a right input answers under its own number from
    // its own record. Without a manager nothing is checked or sent.
    if (mMIDIManager && MIDIIndexValid(input, mNumberOfInputs, "input"))
        mMIDIManager->SendInputMainGain(input, GainToUWORD(mInputs[input]->mGain.mTargetGain));
}

void cMixer::MIDIGetInputMute(UBYTE input)
{
    if (mMIDIManager && MIDIIndexValid(input, mNumberOfInputs, "input"))
        mMIDIManager->SendInputMute(input, mInputs[input]->mMute != 0);
}

void cMixer::MIDIGetOutputGain(UBYTE zone)
{
    // Answers with the target, so a request during a fade gets the final level.
    if (mMIDIManager && MIDIIndexValid(zone, mNumberOfMixes, "zone"))
        mMIDIManager->SendZoneMainGain(zone, GainToUWORD(mOutputs[zone]->mGain.mTargetGain));
}

void cMixer::MIDIGetOutputMute(UBYTE zone)
{
    if (mMIDIManager && MIDIIndexValid(zone, mNumberOfMixes, "zone"))
        mMIDIManager->SendZoneMute(zone, mOutputs[zone]->mMute != 0);
}

void cMixer::MIDIGetGroupGain(UBYTE group)
{
    if (mMIDIManager && MIDIIndexValid(group, kGroups, "group"))
        mMIDIManager->SendGroupGain(group, GainToUWORD(mGroupGains[group]->mTargetGain));
}

void cMixer::MIDIGetGroupMute(UBYTE group)
{
    // Unlike the setters, which leave the check to SetGroupMute, this indexes the array itself and
    // must check the group first.
    if (mMIDIManager && MIDIIndexValid(group, kGroups, "group"))
        mMIDIManager->SendGroupMute(group, *mGroupMutes[group] != 0);
}

void cMixer::MIDIGetInputSendGain(UBYTE input, UBYTE zone)
{
    // Both indices have been checked by now; && stops at the first bad one, so one error is
    // traced, not two.
    if (mMIDIManager && MIDIIndexValid(input, mNumberOfInputs, "input") &&
        MIDIIndexValid(zone, mNumberOfMixes, "zone"))
        mMIDIManager->SendInputSendGain(input, zone, GainToUWORD(mInputs[input]->mXpointGain[zone].mTargetGain));
}

void cMixer::MIDIGetInputSendMute(UBYTE input, UBYTE zone)
{
    if (mMIDIManager && MIDIIndexValid(input, mNumberOfInputs, "input") &&
        MIDIIndexValid(zone, mNumberOfMixes, "zone"))
        mMIDIManager->SendInputSendMute(input, zone, mInputs[input]->mXpointMute[zone] != 0);
}

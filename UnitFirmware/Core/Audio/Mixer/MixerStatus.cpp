// "Mixer": scene status (store and recall) and MIDI access.

#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Audio/Blocks/PanLookup.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerInterfaces.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

#include <QtCore/QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Byte lengths of the status's blocks. A zone is gain 2, cross-fade time 2, mute 1, balance 1 and
// 32 group flags of a byte each, 38 in all. A crosspoint packs its 32 flags into 4 bytes: 2 + 2 +
// 1 + 1 + 4 = 10. An input is 2 + 2 + 1 + 32 = 37 and a group 2 + 2 + 1 = 5. WriteStatus and the
// recall methods both count on these sums.
constexpr int kZoneBlock = 38;
constexpr int kXpointBlock = 10;
constexpr int kInputBlock = 37;
constexpr int kGroupBlock = 5;

// A zone's own fields and, right behind them, its crosspoints with every input: for 8 inputs it is
// 38 + 80 = 118 bytes from one zone to the next.
int ZoneBlockLength(int inputs)
{
    return kZoneBlock + kXpointBlock * inputs;
}

// The status is written and read through a pointer into a payload whose length is settled first:
// 4,096 crosspoints of ten bytes each would otherwise pay a bounds check per byte.
void PutWord(UBYTE*& out, UWORD value)
{
    // High byte first, whatever the host's byte order; out is left on the next free byte.
    out[0] = UBYTE(value >> 8);
    out[1] = UBYTE(value);
    out += 2;
}

// Reads back what PutWord wrote. A signed gain needs a cast by the caller: bytes F6 00 give
// 0xF600, which as SWORD is -2560, or -10 dB.
UWORD Word(const UBYTE* at)
{
    return UWORD(at[0] << 8 | at[1]);
}

/// A stored flag as the status carries it: any value but 0 is set.
UBYTE Flag(UBYTE stored)
{
    return stored ? 1 : 0;
}

// One status byte for each flag, unlike a crosspoint's flags, which go through PackFlags.
void PutFlags(UBYTE*& out, const UBYTE* flags, int count)
{
    for (int k = 0; k < count; ++k)
        out[k] = Flag(flags[k]);
    out += count;
}

/// Eight stored flags, each 1 when its byte is not 0, at bit 8j for byte j.
quint64 SetBytes(const UBYTE* flags)
{
    quint64 word = 0;
    // The copy asks for no alignment of flags, and the conversion after it puts byte j at bit 8j
    // on any host; the multiplications in the callers rely on that place.
    std::memcpy(&word, flags, sizeof word);
    word = qFromLittleEndian(word);
    // The high bit of a byte is set when the byte is not 0.
    const quint64 set = ((word & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | word;
    // The sum cannot carry into the next byte, as 0x7F + 0x7F is 0xFE. A byte of 0x01 gives 0x80,
    // a byte of 0x80 gets its high bit from the OR with word, and a byte of 0 stays at 0x7F. The
    // shift brings each high bit down to bit 0 of its byte.
    return (set >> 7) & 0x0101010101010101ull;
}

/// Eight stored flags as one status byte, the first flag in the most significant bit.
UBYTE PackFlags(const UBYTE* flags)
{
    // The multiplier has bits 0, 9, 18 and so on up to 63, so flag j, at bit 8j, moved up by 9 *
    // (7 - j) lands on bit 63 - j, in the top byte. No two partial products meet on one bit, hence
    // no carries. Flags 0 and 7 set give 0x81.
    return UBYTE((SetBytes(flags) * 0x8040201008040201ull) >> 56); // byte j to bit 7 - j
}

/// A crosspoint's 32 stored group flags as a mask, bit g for group g.
ULONG StoredGroupMask(const UBYTE* flags)
{
    // The multiplier's bits lie 7 apart here, which keeps the order of the flags instead of
    // reversing it: groups 8 and 15 set give 0x81 for k = 1, shifted to 0x8100.
    ULONG mask = 0;
    for (int k = 0; k < 4; ++k)
        mask |= ULONG((SetBytes(flags + 8 * k) * 0x0102040810204080ull) >> 56) << (8 * k); // byte j to bit j
    return mask;
}

/// A crosspoint's four status bytes of group flags as a mask, bit g for group g.
ULONG StatusGroupMask(const UBYTE* bytes)
{
    // Status and mask run in opposite directions within a byte: 0x80 in the first byte is group 0
    // and becomes bit 0, 0x01 in the second byte is group 15 and becomes bit 15.
    ULONG mask = 0;
    for (int k = 0; k < 4; ++k) {
        // The byte's bits reversed (group 8k comes in the most significant bit): copies of the
        // byte, masked to the bits that land reversed, summed into bits 32 to 39.
        const quint64 spread = (bytes[k] * 0x80200802ull) & 0x0884422110ull;
        mask |= ULONG(UBYTE((spread * 0x0101010101ull) >> 32)) << (8 * k);
    }
    return mask;
}

/// Whether a crosspoint's 32 stored group flags are those of its four status bytes.
bool SameGroupFlags(const UBYTE* flags, const UBYTE* bytes)
{
    // PackFlags takes any stored byte but 0 as set, so a stored 5 matches a set status bit.
    return PackFlags(flags) == bytes[0] && PackFlags(flags + 8) == bytes[1] && PackFlags(flags + 16) == bytes[2] &&
           PackFlags(flags + 24) == bytes[3];
}

} // namespace

// The 3 is the version byte and the two counts. 8 inputs and 4 mixes need 3 + 4 * 118 + 37 * 8 + 5
// * 32 = 931 bytes; 64 of each need 45,923, which still fits the UWORD length of a message.
int cMixer::StatusLength(int inputs, int mixes)
{
    return 3 + mixes * ZoneBlockLength(inputs) + kInputBlock * inputs + kGroupBlock * kGroups;
}

// The order is fixed: zones, each with its crosspoints, then inputs, then groups. No block carries
// a tag, so RecallZone, RecallInputs and RecallGroups find their data by position alone and have
// to follow any change made here.
void cMixer::WriteStatus(cVNNetMessage& status) const
{
    const int length = StatusLength(mNumberOfInputs, mNumberOfMixes);
    // Set before the buffer is taken: the writes below go through the raw pointer and add up to
    // exactly this length.
    status.SetLength(UWORD(length));
    UBYTE* out = status.GetDataBuffer();
    *out++ = kStatusVersion;
    *out++ = mNumberOfInputs;
    *out++ = mNumberOfMixes;
    const UBYTE zones = mConfiguration.GetNumberOfZones();
    for (int z = 0; z < mNumberOfMixes; ++z) {
        const sOutputAttributes& output = *mOutputs[z];
        // A mix past the configured zones is stored as off, whatever gain it holds; its other
        // fields are written as held. The current gain is stored, not the target, so a store in
        // mid-fade catches the momentary level.
        PutWord(out, UWORD(z < zones ? output.mGain.mCurrentGain : kOff));
        PutWord(out, output.mGain.mXFadeTime);
        *out++ = Flag(output.mMute);
        *out++ = output.mBalance;
        PutFlags(out, output.mGroupAssign, kGroups);
        for (int i = 0; i < mNumberOfInputs; ++i) {
            const sInputAttributes& input = *mInputs[i];
            PutWord(out, UWORD(input.mXpointGain[z].mCurrentGain));
            PutWord(out, input.mXpointGain[z].mXFadeTime);
            *out++ = Flag(input.mXpointMute[z]);
            *out++ = Flag(input.mXpointOn[z]);
            // Four bytes, groups 0 to 7 in the first of them.
            for (int k = 0; k < kGroups / 8; ++k)
                *out++ = PackFlags(&input.mXpointGroupAssign[z][8 * k]);
        }
    }
    for (int i = 0; i < mNumberOfInputs; ++i) {
        const sInputAttributes& input = *mInputs[i];
        PutWord(out, UWORD(input.mGain.mCurrentGain));
        PutWord(out, input.mGain.mXFadeTime);
        *out++ = Flag(input.mMute);
        PutFlags(out, input.mGroupAssign, kGroups);
    }
    for (int g = 0; g < kGroups; ++g) {
        PutWord(out, UWORD(mGroupGains[g]->mCurrentGain));
        PutWord(out, mGroupGains[g]->mXFadeTime);
        *out++ = Flag(*mGroupMutes[g]);
    }
}

/// One status being recalled: where its blocks lie, the filters, the stereo pairing asked once
/// (rather than for each of the 4,096 crosspoints) and whether it changed anything the mixer holds.
struct cMixer::sRecall
{
    const cUnitSceneSafesOrRecallFilter& mFilters;
    /// The status's bytes, within the length checked for its counts.
    const UBYTE* mData;
    /// Where the first zone block starts (past the version and counts).
    int mOffset;
    /// The status's counts, and those it shares with the mixer.
    int mInputs;
    // The status's own counts set the distance between its blocks, even where the mixer has fewer
    // inputs or mixes; the common counts only bound the loops.
    int mMixes;
    int mCommonInputs;
    int mCommonMixes;
    /// The zones the configuration has; the mixes past them are left as they are.
    int mZones;
    // True overrides the filters and also makes gains jump where they would otherwise fade.
    bool mSetAll;
    /// A recall of what the mixer holds already (the store's own undo scene, a scene stored a
    /// moment ago) has nothing to recompute.
    bool mChanged = false;
    // Asked for the mixer's channels, not the status's. A right side is skipped while the status
    // is read and gets its values from CopyToStereoPartners.
    bool mInputRight[kMaxChannels] = {};
    bool mInputLeftOfStereo[kMaxChannels] = {};
    bool mZoneRight[kMaxChannels] = {};
    bool mZoneLeftOfStereo[kMaxChannels] = {};
};

// Checks the status first, then takes it into the held records, copies left sides to right ones
// and recalculates last, when all the records are in place.
bool cMixer::SetStatus(const cVNNetMessage& status, bool setAll)
{
    if (!mRecallFilters) {
        DEBUG_ERR_TRACE("No filters set!");
        return false;
    }
    const int length = status.GetLength();
    const UBYTE version = length > 0 ? status.GetDataBufferUBYTE(0) : 0;
    // Version 1 carries no counts: it stands for kMaxChannels inputs and mixes, with its blocks
    // from byte 1. Version 2 names its counts, and its blocks start at byte 3.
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
    // StatusLength includes a three-byte header, swapped in expected for the one this version has:
    // 931 bytes for version 2 with 8 inputs and 4 mixes. A longer status is accepted and its extra
    // bytes are not read.
    if (length < expected) {
        DEBUG_ERR_TRACE("Mixer status too short (Expected %d, got %d)", expected, length);
        return false;
    }
    sRecall recall{*mRecallFilters,
                   status.GetDataBuffer(),
                   offset,
                   inputs,
                   mixes,
                   std::min<int>(inputs, mNumberOfInputs),
                   std::min<int>(mixes, mNumberOfMixes),
                   mConfiguration.GetNumberOfZones(),
                   setAll};
    for (int i = 0; i < mNumberOfInputs; ++i) {
        recall.mInputRight[i] = IsInputRight(i);
        recall.mInputLeftOfStereo[i] = IsInputLeftOfStereo(i);
    }
    for (int z = 0; z < mNumberOfMixes; ++z) {
        recall.mZoneRight[z] = IsZoneRight(z);
        recall.mZoneLeftOfStereo[z] = IsZoneLeftOfStereo(z);
    }
    for (int z = 0; z < recall.mCommonMixes; ++z)
        if (!recall.mZoneRight[z])
            RecallZone(recall, z);
    RecallInputs(recall);
    RecallGroups(recall);
    RefreshMutedGroups();
    // Has to follow all three recalls: the partners copy whatever the left sides hold by now,
    // including values a filter kept.
    CopyToStereoPartners(recall);
    // Nothing held changed: every total, applied gain, zone output and MIDI stash already follows
    // from what the mixer holds (each setter, fade step and ducker change keeps them so).
    if (!recall.mChanged)
        return true;
    // Everything again, informing only what changed.
    for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
        CalculateTotalInputMainGain(i);
        // The mix gains are set once, in the first input's pass, and so ahead of every
        // CalculateAndSetGains.
        if (i == 0)
            for (UBYTE z = 0; z < mNumberOfMixes; ++z)
                SetMixGain(z);
        for (UBYTE z = 0; z < mNumberOfMixes; ++z) {
            CalculateTotalMatrixMainGain(i, z);
            CalculateAndSetGains(i, z);
        }
    }
    SyncMIDIStashes();
    return true;
}

void cMixer::RecallGain(sRecall& recall, sGainXFade& record, const UBYTE* at, bool allowed, UWORD method)
{
    // A gain is compared with its target; a filtered recall with a cross-fade time fades to it.
    const SWORD gain = SWORD(Word(at));
    // During a fade the current gain is only a point on the way, hence the target: recalling the
    // value a fade is already heading for leaves that fade running.
    if (!allowed || gain == record.mTargetGain)
        return;
    recall.mChanged = true;
    record.mTargetGain = gain;
    // The time must already be the recalled one, so callers run RecallTime before RecallGain. In a
    // filtered recall from 0 to -2560 (-10 dB), a time of 0 jumps and informs at once; with any
    // other time only the target becomes -2560, and the current gain stays at 0 until the fade
    // moves it.
    if (recall.mSetAll || record.mXFadeTime == 0) {
        record.mCurrentGain = gain;
        InformGain(method, gain);
    } else {
        record.CalculateFrameDelta();
        mCrossFadeActive = true;
        RequestOwnTick();
    }
}

void cMixer::RecallTime(sRecall& recall, sGainXFade& record, const UBYTE* at, bool allowed, UWORD method)
{
    const UWORD time = Word(at);
    // Callers pass no filter setting in allowed: a cross-fade time is recalled even when the level
    // beside it is filtered.
    if (allowed && time != record.mXFadeTime) {
        recall.mChanged = true;
        record.mXFadeTime = time;
        Inform(method, time, false);
    }
}

void cMixer::RecallFlag(sRecall& recall, UBYTE& stored, UBYTE value, bool allowed, UWORD method)
{
    // Compared as set or not set, so a stored 5 and a status byte of 1 are equal and nothing is
    // sent; a change is stored as 0 or 1.
    if (allowed && (stored != 0) != (value != 0)) {
        recall.mChanged = true;
        stored = value ? 1 : 0;
        InformFlag(method, value != 0);
    }
}

void cMixer::RecallZone(sRecall& recall, int z)
{
    const bool setAll = recall.mSetAll;
    // Stepped by the status's inputs, not the mixer's: in version 2 with 8 inputs, zone 2 starts
    // at 3 + 2 * 118 = 239. Within the block the gain is at 0, the time at 2, the mute at 4, the
    // balance at 5, the group flags from 6 and the crosspoints from 38.
    const UBYTE* const block = recall.mData + recall.mOffset + z * ZoneBlockLength(recall.mInputs);
    const bool known = z < recall.mZones;
    const sMixSceneSafeRecallFilter& mixFilter = recall.mFilters.mMixFilters[z];
    sOutputAttributes& output = *mOutputs[z];
    RecallTime(recall, output.mGain, block + 2, known, UWORD(kOutputXFade + z));
    RecallGain(recall, output.mGain, block, known && (setAll || !mixFilter.mLevel), UWORD(kOutputGain + z));
    RecallFlag(recall, output.mMute, block[4], known && (setAll || !mixFilter.mMute), UWORD(kOutputMute + z));
    const UBYTE balance = block[5];
    // The balance goes through its setter and is sent as a word, though the status holds it in one
    // byte.
    if (balance != output.mBalance && known && (setAll || !mixFilter.mBalance)) {
        recall.mChanged = true;
        SetOutputBalance(UBYTE(z), balance);
        Inform(UWORD(kOutputBalance + z), balance, false);
    }
    const bool zoneAssignsAllowed = known && (setAll || !mixFilter.mGroupAssigns);
    // Method numbers run zone by zone: zone 2, group 5 is kOutputGroupAssign + 69.
    for (int g = 0; g < kGroups; ++g)
        RecallFlag(recall, output.mGroupAssign[g], block[6 + g], zoneAssignsAllowed,
                   UWORD(kOutputGroupAssign + kGroups * z + g));
    for (int i = 0; i < recall.mCommonInputs; ++i)
        if (!recall.mInputRight[i])
            RecallCrosspoint(recall, i, z, block + kZoneBlock + kXpointBlock * i);
}

void cMixer::RecallCrosspoint(sRecall& recall, int i, int z, const UBYTE* at)
{
    const bool setAll = recall.mSetAll;
    const bool known = z < recall.mZones;
    // Crosspoint methods are numbered with a fixed step of kMaxChannels per input, so a
    // crosspoint's number does not depend on how many mixes the mixer has.
    const int x = i * kMaxChannels + z;
    const sInputSceneSafeRecallFilter& inputFilter = recall.mFilters.mInputFilters[i];
    const sMixSceneSafeRecallFilter& mixFilter = recall.mFilters.mMixFilters[z];
    sInputAttributes& input = *mInputs[i];
    RecallTime(recall, input.mXpointGain[z], at + 2, known, UWORD(kMatrixXFade + x));
    RecallGain(recall, input.mXpointGain[z], at, known && (setAll || !inputFilter.mXPtLevel[z]),
               UWORD(kMatrixGain + x));
    RecallFlag(recall, input.mXpointMute[z], at[4], known && (setAll || !inputFilter.mXPtMute[z]),
               UWORD(kMatrixMute + x));
    RecallFlag(recall, input.mXpointOn[z], at[5], known && (setAll || !inputFilter.mXPtOn[z]), UWORD(kMatrixOn + x));
    // A filter on the input or on the mix is enough to keep the assignments, while level, mute and
    // on look at the input's filter for this zone alone.
    const bool assignsAllowed = known && (setAll || (!inputFilter.mGroupAssigns && !mixFilter.mGroupAssigns));
    if (!assignsAllowed)
        return;
    // Most recalls change no group of a crosspoint: its flags are compared in the status's form
    // first.
    if (SameGroupFlags(input.mXpointGroupAssign[z], at + 6))
        return;
    const ULONG wanted = StatusGroupMask(at + 6);
    ULONG flipped = wanted ^ StoredGroupMask(input.mXpointGroupAssign[z]);
    recall.mChanged = recall.mChanged || flipped != 0;
    // Visits just the groups that differ. With groups 0 and 5 flipped the mask is 0x21: g is 0,
    // the AND clears that bit, g is 5, and the empty mask ends the loop. The loop condition also
    // keeps 0 from __builtin_ctz, whose result is undefined for it.
    while (flipped) {
        const int g = __builtin_ctz(flipped);
        flipped &= flipped - 1;
        input.mXpointGroupAssign[z][g] = UBYTE((wanted >> g) & 1);
        InformMatrixGroupAssign(x);
    }
    InformMatrixGroupAssign(x);
}

void cMixer::RecallInputs(sRecall& recall)
{
    const bool setAll = recall.mSetAll;
    // The input blocks begin after all the mixes of the status, including those the mixer does not
    // have. For version 2 with 8 inputs and 4 mixes that is 3 + 4 * 118 = 475, and input 3 is read
    // at 475 + 3 * 37 = 586.
    const int inputsBase = recall.mOffset + recall.mMixes * ZoneBlockLength(recall.mInputs);
    for (int i = 0; i < recall.mCommonInputs; ++i) {
        if (recall.mInputRight[i])
            continue;
        const UBYTE* const at = recall.mData + inputsBase + kInputBlock * i;
        const sInputSceneSafeRecallFilter& inputFilter = recall.mFilters.mInputFilters[i];
        sInputAttributes& input = *mInputs[i];
        RecallTime(recall, input.mGain, at + 2, true, UWORD(kInputXFade + i));
        RecallGain(recall, input.mGain, at, setAll || !inputFilter.mLevel, UWORD(kInputGain + i));
        RecallFlag(recall, input.mMute, at[4], setAll || !inputFilter.mMute, UWORD(kInputMute + i));
        for (int g = 0; g < kGroups; ++g)
            RecallFlag(recall, input.mGroupAssign[g], at[5 + g], setAll || !inputFilter.mGroupAssigns,
                       UWORD(kInputGroupAssign + kGroups * i + g));
    }
}

void cMixer::RecallGroups(sRecall& recall)
{
    const bool setAll = recall.mSetAll;
    // The groups lie behind every input block of the status: for version 2 with 8 inputs and 4
    // mixes at 475 + 296 = 771, and 32 groups of 5 bytes end at 931, the length SetStatus asked
    // for.
    const int groupsBase =
        recall.mOffset + recall.mMixes * ZoneBlockLength(recall.mInputs) + kInputBlock * recall.mInputs;
    for (int g = 0; g < kGroups; ++g) {
        const UBYTE* const at = recall.mData + groupsBase + kGroupBlock * g;
        const sGroupSceneSafeRecallFilter& groupFilter = recall.mFilters.mGroupFilters[g];
        RecallTime(recall, *mGroupGains[g], at + 2, true, UWORD(kGroupXFade + g));
        RecallGain(recall, *mGroupGains[g], at, setAll || !groupFilter.mLevel, UWORD(kGroupGain + g));
        RecallFlag(recall, *mGroupMutes[g], at[4], setAll || !groupFilter.mMute, UWORD(kGroupMute + g));
    }
}

void cMixer::CopyToStereoPartners(sRecall& recall)
{
    // Stereo partners take the left side's values; a partner that did not hold them yet is a
    // change too.
    bool& changed = recall.mChanged;
    // Takes references, so a group array arrives whole and sizeof gives its full length. Bytes are
    // compared as they stand: flags of 5 and 1 differ here, though both mean set.
    auto differ = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) != 0; };
    // Pairs start at an even zone, hence the step of 2; the bound on z + 1 keeps the partner
    // within the mixer.
    for (int z = 0; z + 1 < mNumberOfMixes; z += 2)
        if (recall.mZoneLeftOfStereo[z]) {
            // The comparison comes before the copy, which would wipe out the difference. The copy
            // itself informs nobody, and mBalance is not part of it.
            changed = changed || differ(mOutputs[z + 1]->mGain, mOutputs[z]->mGain) ||
                      mOutputs[z + 1]->mMute != mOutputs[z]->mMute ||
                      differ(mOutputs[z + 1]->mGroupAssign, mOutputs[z]->mGroupAssign);
            mOutputs[z + 1]->mGain = mOutputs[z]->mGain;
            mOutputs[z + 1]->mMute = mOutputs[z]->mMute;
            std::copy(std::begin(mOutputs[z]->mGroupAssign), std::end(mOutputs[z]->mGroupAssign),
                      mOutputs[z + 1]->mGroupAssign);
        }
    for (int i = 0; i < mNumberOfInputs; ++i) {
        if (recall.mInputRight[i])
            continue;
        const sInputAttributes& from = *mInputs[i];
        const bool inputLeft = recall.mInputLeftOfStereo[i];
        if (inputLeft) {
            changed = changed || differ(mInputs[i + 1]->mGain, from.mGain) || mInputs[i + 1]->mMute != from.mMute ||
                      differ(mInputs[i + 1]->mGroupAssign, from.mGroupAssign);
            mInputs[i + 1]->mGain = from.mGain;
            mInputs[i + 1]->mMute = from.mMute;
            std::copy(std::begin(from.mGroupAssign), std::end(from.mGroupAssign), mInputs[i + 1]->mGroupAssign);
        }
        // The crosspoint rule's partners: (i, z + 1), (i + 1, z) and (i + 1, z + 1).
        for (int z = 0; z < mNumberOfMixes; ++z) {
            const bool zoneLeft = recall.mZoneLeftOfStereo[z];
            // With input 2 and zone 4 both left sides, (2, 4) is copied to (2, 5), (3, 4) and (3,
            // 5); with a mono input 2 only to (2, 5). Right-hand zones are targets here, never
            // sources, and a mono input on a mono zone has no partner.
            if (recall.mZoneRight[z] || !(inputLeft || zoneLeft))
                continue;
            auto copyTo = [&from, z, &changed, &differ](sInputAttributes& to, int tz) {
                changed = changed || differ(to.mXpointGain[tz], from.mXpointGain[z]) ||
                          to.mXpointMute[tz] != from.mXpointMute[z] || to.mXpointOn[tz] != from.mXpointOn[z] ||
                          differ(to.mXpointGroupAssign[tz], from.mXpointGroupAssign[z]);
                to.mXpointGain[tz] = from.mXpointGain[z];
                to.mXpointMute[tz] = from.mXpointMute[z];
                to.mXpointOn[tz] = from.mXpointOn[z];
                std::copy(std::begin(from.mXpointGroupAssign[z]), std::end(from.mXpointGroupAssign[z]),
                          to.mXpointGroupAssign[tz]);
            };
            if (zoneLeft)
                copyTo(*mInputs[i], z + 1);
            if (inputLeft)
                copyTo(*mInputs[i + 1], z);
            if (inputLeft && zoneLeft)
                copyTo(*mInputs[i + 1], z + 1);
        }
    }
}

// ---- MIDI access ----

void cMixer::SetUnitMIDIManager(cUnitMIDIManagerInterface* manager)
{
    // Null is accepted: the sync below then returns at once, and the MIDIGet methods send nothing.
    mMIDIManager = manager;
    SyncMIDIStashes();
}

void cMixer::SyncMIDIStashes()
{
    if (!mMIDIManager)
        return;
    for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
        // Target gains, not current ones, so in mid-fade the manager already gets the value the
        // fade will end on.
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
    // Testing the upper end is enough, as the callers pass a UBYTE, which cannot be negative. On
    // false they return with nothing changed.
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
    // A pair is driven through its left side: a message for input 5 of the pair 4 and 5 sets input
    // 4, and subscribers hear of it under the method of input 4.
    const UBYTE collapsed = IsInputRight(input) ? UBYTE(input - 1) : input;
    SetInputGain(collapsed, gain);
    Inform(UWORD(kInputGain + collapsed), gain, false);
}

void cMixer::MIDISetInputMainMute(UBYTE input, bool mute)
{
    if (!MIDIIndexValid(input, mNumberOfInputs, "input"))
        return;
    const UBYTE collapsed = IsInputRight(input) ? UBYTE(input - 1) : input;
    SetInputMute(collapsed, mute);
    InformFlag(UWORD(kInputMute + collapsed), mute);
}

void cMixer::MIDISetOutputMainGain(UBYTE zone, UWORD gain)
{
    if (!MIDIIndexValid(zone, mNumberOfMixes, "zone"))
        return;
    const UBYTE collapsed = IsZoneRight(zone) ? UBYTE(zone - 1) : zone;
    // The records are written directly below, so both sides have to be visited: zone 4 or 5 of a
    // pair runs from 4 to 5, a mono zone is its own last.
    const int last = IsZoneLeftOfStereo(collapsed) ? collapsed + 1 : collapsed;
    for (int z = collapsed; z <= last; ++z) {
        // The target is set along with the current gain because later recalls compare with it and
        // MIDIGetOutputGain answers from it.
        mOutputs[z]->mGain.mCurrentGain = UWORDToGain(gain);
        mOutputs[z]->mGain.mTargetGain = UWORDToGain(gain);
        SetMixGain(UBYTE(z));
    }
    Inform(UWORD(kOutputGain + collapsed), gain, false);
}

void cMixer::MIDISetOutputMainMute(UBYTE zone, bool mute)
{
    if (!MIDIIndexValid(zone, mNumberOfMixes, "zone"))
        return;
    const UBYTE collapsed = IsZoneRight(zone) ? UBYTE(zone - 1) : zone;
    const int last = IsZoneLeftOfStereo(collapsed) ? collapsed + 1 : collapsed;
    for (int z = collapsed; z <= last; ++z) {
        // Stored before SetMixGain, which is given nothing but the zone's index.
        mOutputs[z]->mMute = mute ? 1 : 0;
        SetMixGain(UBYTE(z));
    }
    InformFlag(UWORD(kOutputMute + collapsed), mute);
}

void cMixer::MIDISetGroupGain(UBYTE group, UWORD gain)
{
    // There is no MIDIIndexValid here: the result of SetGroupGain decides, and subscribers are
    // informed only when it is true.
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
    // Only the left-hand crosspoint is addressed: input 3 and zone 5, both right sides, become (2,
    // 4), sent as kMatrixGain + 2 * kMaxChannels + 4.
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
    InformFlag(UWORD(kMatrixMute + i * kMaxChannels + z), mute);
}

void cMixer::MIDIGetInputGain(UBYTE input)
{
    // Without a manager the request is dropped before the index is even looked at. Unlike in the
    // setters, a right input is not moved to its left side but answers from its own record, and
    // with the target gain, so a request in mid-fade gets the end value.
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
    if (mMIDIManager && MIDIIndexValid(group, kGroups, "group"))
        mMIDIManager->SendGroupMute(group, *mGroupMutes[group] != 0);
}

void cMixer::MIDIGetInputSendGain(UBYTE input, UBYTE zone)
{
    // Tested from left to right: the zone is checked, and traced when out of range, only once the
    // input is valid.
    if (mMIDIManager && MIDIIndexValid(input, mNumberOfInputs, "input") && MIDIIndexValid(zone, mNumberOfMixes, "zone"))
        mMIDIManager->SendInputSendGain(input, zone, GainToUWORD(mInputs[input]->mXpointGain[zone].mTargetGain));
}

void cMixer::MIDIGetInputSendMute(UBYTE input, UBYTE zone)
{
    if (mMIDIManager && MIDIIndexValid(input, mNumberOfInputs, "input") && MIDIIndexValid(zone, mNumberOfMixes, "zone"))
        mMIDIManager->SendInputSendMute(input, zone, mInputs[input]->mXpointMute[zone] != 0);
}

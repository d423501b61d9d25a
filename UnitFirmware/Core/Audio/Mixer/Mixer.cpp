/*
 * Computes the gain of each input into each mix and of each mix output from stored faders, mutes,
 * stereo pairing, group gains and mutes, ducker depth and room combining, and passes them to the
 * coefficient writer. Gains are built in two stages: the CalculateTotal methods cache a limited
 * sum for an input, crosspoint or output, and CalculateGain joins the cached input and crosspoint
 * sums. A changed gain or group assignment must therefore refresh its total before
 * CalculateAndSetGains runs. Setters do this per channel, group changes for the whole matrix, and
 * ActionTick for whatever a fade has moved.
 */
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Audio/Blocks/PanLookup.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerInterfaces.h"
#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

#include <QtCore/QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr SWORD kOff = cMixer::kOff;

/// A sum of gains limited to the 16-bit range: off below, full scale above (never wrapped).
SWORD Limit(int gain)
{
    return SWORD(std::max(int(kOff), std::min(gain, 32767)));
}

void SetOff(sGainXFade& record)
{
    // With current equal to target and no time or step left, the tick treats the record as
    // settled.
    record.mCurrentGain = kOff;
    record.mTargetGain = kOff;
    record.mFrameDelta = 0;
    record.mXFadeTime = 0;
}

/// A live write: current and target together.
void SetLive(sGainXFade& record, SWORD gain)
{
    record.mCurrentGain = gain;
    record.mTargetGain = gain;
}

/// The 32 flags (bytes of 0 or 1) as a mask, bit g = group g: eight flags per multiply, as a
/// group change runs this for every crosspoint.
ULONG FlagMask(const UBYTE* flags)
{
    ULONG mask = 0;
    for (int k = 0; k < 4; ++k) {
        // The bytes are read as little-endian so that the first flag lands in the lowest byte on
        // any host; memcpy allows any alignment.
        quint64 word = 0;
        std::memcpy(&word, flags + 8 * k, sizeof word);
        word = qFromLittleEndian(word) & 0x0101010101010101ull;
        // The multiply moves bit 0 of byte i to bit 56 + i, and no two partial products meet, so
        // nothing carries. Flags 0 and 3 give the word 0x01000001 and a top byte of 9, binary
        // 1001. The final shift puts the four bytes side by side.
        mask |= ULONG((word * 0x0102040810204080ull) >> 56) << (8 * k);
    }
    return mask;
}

/// gain plus the current gains of the groups in mask; off as soon as one term is off.
int AddGroups(int gain, ULONG mask, sGainXFade* const* groups)
{
    // Visits the set bits from the lowest up; the loop condition matters, as __builtin_ctz is
    // undefined for 0. A gain of -256 with groups at -512 and 128 gives -640. The sum stays an
    // int, so callers limit it before storing it in 16 bits.
    while (mask) {
        const int g = __builtin_ctz(mask);
        mask &= mask - 1;
        const SWORD groupGain = groups[g]->mCurrentGain;
        if (groupGain == kOff)
            return kOff;
        gain += groupGain;
    }
    return gain;
}

} // namespace

// Leaves mMute and mSpare alone; LoadResetValues clears those two itself.
void cMixer::sInputAttributes::Reset()
{
    SetOff(mGain);
    for (sGainXFade& record : mXpointGain)
        SetOff(record);
    std::memset(mXpointMute, 0, sizeof mXpointMute);
    std::memset(mXpointOn, 0, sizeof mXpointOn);
    std::memset(mXpointGroupAssign, 0, sizeof mXpointGroupAssign);
    std::memset(mGroupAssign, 0, sizeof mGroupAssign);
}

void cMixer::sOutputAttributes::Reset()
{
    SetOff(mGain);
    mMute = 0;
    mPolarity = 0;
    std::memset(mGroupAssign, 0, sizeof mGroupAssign);
    // Centre position and 0 dB on both sides belong together: SetMixGain adds the stored balance
    // gains and does not look at the position.
    mLeftBalanceGain = 0;
    mRightBalanceGain = 0;
    mBalance = cPanLookup::kCentre;
}

// Attaches to the battery-backed cells, resets them if the sentinels do not match, then builds all
// cached totals and sends the first gains. Sizes above kMaxChannels are cut to it, since the
// member tables end there.
cMixer::cMixer(cMixerCoefficientWriter* driver, cNonVolatileStorageManager& storage,
               cMixerConfigurationBase& configuration, UBYTE inputs, UBYTE mixes, cMixerDuckerInterface* ducker)
    : cMixerNetObject("Mixer", kNumberOfParameters, true, false)
    , mDriver(driver)
    , mConfiguration(configuration)
    , mNumberOfInputs(std::min<UBYTE>(inputs, kMaxChannels))
    , mNumberOfMixes(std::min<UBYTE>(mixes, kMaxChannels))
    , mDucker(ducker)
{
    // The tick has work only while a recall's cross-fade runs (MixerStatus starts it).
    SetTicksOnRequest();
    if (inputs > kMaxChannels || mixes > kMaxChannels)
        DEBUG_ERR_TRACE("Mixer of %d x %d limited to %d x %d", int(inputs), int(mixes), kMaxChannels, kMaxChannels);
    // The cells, in their stored order.
    mStartSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // The order and sizes of these allocations are the stored layout. Changing either would make
    // cells kept from before read as other fields.
    for (int i = 0; i < mNumberOfInputs; ++i)
        mInputs[i] = static_cast<sInputAttributes*>(storage.AllocateBBSRAM(sizeof(sInputAttributes)));
    for (int z = 0; z < mNumberOfMixes; ++z)
        mOutputs[z] = static_cast<sOutputAttributes*>(storage.AllocateBBSRAM(sizeof(sOutputAttributes)));
    for (sGainXFade*& group : mGroupGains)
        group = static_cast<sGainXFade*>(storage.AllocateBBSRAM(sizeof(sGainXFade)));
    for (UBYTE*& mute : mGroupMutes)
        mute = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // The cells are reset before the sentinels are written, so a reset cut short by a power loss
    // is not taken for valid contents at the next start.
    if (!storage.AreSentinelsCorrect(mStartSentinel, kStartSentinel, mEndSentinel, kEndSentinel, "Mixer")) {
        LoadResetValues();
        if (mStartSentinel && mEndSentinel) {
            *mStartSentinel = kStartSentinel;
            *mEndSentinel = kEndSentinel;
        }
    }

    // The totals below test mMutedGroups, so the mask has to be built from the stored mutes first.
    RefreshMutedGroups();
    // These tables are what later results are compared with, so they must hold defined values
    // before the first calculation.
    for (auto& row : mAppliedGain)
        std::fill(std::begin(row), std::end(row), kOff);
    for (auto& row : mTotalMatrixGain)
        std::fill(std::begin(row), std::end(row), kOff);
    std::fill(std::begin(mTotalInputGain), std::end(mTotalInputGain), kOff);
    std::fill(std::begin(mTotalOutputGain), std::end(mTotalOutputGain), kOff);

    // The engine's coefficient memory is clear: only gains other than off are written.
    for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
        // Input total, then crosspoint total, then the joined gain: CalculateGain only reads the
        // two cached totals.
        CalculateTotalInputMainGain(i);
        for (UBYTE z = 0; z < mNumberOfMixes; ++z) {
            CalculateTotalMatrixMainGain(i, z);
            SetRawGain(i, z, CalculateGain(i, z));
        }
    }
    // Outputs differ from the matrix: SetMixGain has no comparison, so every output is written
    // here, off or not.
    for (UBYTE z = 0; z < mNumberOfMixes; ++z)
        SetMixGain(z);
}

cMixer::~cMixer()
{
    Unregister();
}

void cMixer::LoadResetValues()
{
    for (int i = 0; i < mNumberOfInputs; ++i) {
        mInputs[i]->Reset();
        mInputs[i]->mMute = 0;
        mInputs[i]->mSpare = 0;
    }
    for (int z = 0; z < mNumberOfMixes; ++z) {
        mOutputs[z]->Reset();
        mOutputs[z]->mSpare = 0;
    }
    // Groups start at 0 dB and unmuted, so assigning a channel to one does not change its level.
    for (int g = 0; g < kGroups; ++g) {
        *mGroupGains[g] = sGainXFade{0, 0, 0, 0};
        *mGroupMutes[g] = 0;
    }
}

// Packs the group mutes into one word, so a channel's assignments can be tested with a single AND.
// It must run after each change to mGroupMutes and before totals are calculated.
void cMixer::RefreshMutedGroups()
{
    mMutedGroups = 0;
    for (int g = 0; g < kGroups; ++g)
        if (*mGroupMutes[g])
            mMutedGroups |= ULONG(1) << g;
}

// ---- Stereo sides ----

bool cMixer::IsInputRight(int input) const
{
    return mConfiguration.IsInputStereoRight(input);
}

bool cMixer::IsZoneRight(int zone) const
{
    return mConfiguration.IsZoneStereoRight(zone);
}

bool cMixer::IsInputLeftOfStereo(int input) const
{
    // The partner must exist as well: with an odd channel count the last left channel is handled
    // as a single one.
    return mConfiguration.IsInputStereoLeft(input) && input + 1 < mNumberOfInputs;
}

bool cMixer::IsZoneLeftOfStereo(int zone) const
{
    return mConfiguration.IsZoneStereoLeft(zone) && zone + 1 < mNumberOfMixes;
}

// The first entry is the crosspoint itself; partners are added only from a left side. Input 4 and
// zone 2, both stereo, give (4,2), (4,3), (5,2) and (5,3), so the array needs room for four.
int cMixer::MatrixTargets(UBYTE input, UBYTE zone, UBYTE (*targets)[2]) const
{
    const bool inputPair = IsInputLeftOfStereo(input);
    const bool zonePair = IsZoneLeftOfStereo(zone);
    int n = 0;
    targets[n][0] = input, targets[n][1] = zone, ++n;
    if (zonePair)
        targets[n][0] = input, targets[n][1] = UBYTE(zone + 1), ++n;
    if (inputPair)
        targets[n][0] = UBYTE(input + 1), targets[n][1] = zone, ++n;
    if (inputPair && zonePair)
        targets[n][0] = UBYTE(input + 1), targets[n][1] = UBYTE(zone + 1), ++n;
    return n;
}

// ---- Gains ----

SWORD cMixer::CalculateTotalInputMainGain(UBYTE input)
{
    // An invalid input returns off before any table is indexed.
    if (!ValidInput(input))
        return kOff;
    const sInputAttributes& attributes = *mInputs[input];
    int total = kOff;
    const ULONG mask = FlagMask(attributes.mGroupAssign);
    // Off wins over everything: the input's own off gain, its mute or one muted group leaves the
    // total at off without adding any group gains.
    if (attributes.mGain.mCurrentGain != kOff && !attributes.mMute && !(mask & mMutedGroups))
        total = AddGroups(attributes.mGain.mCurrentGain, mask, mGroupGains);
    const SWORD limited = Limit(total);
    if (limited != mTotalInputGain[input]) {
        mTotalInputGain[input] = limited;
        InformGain(UWORD(kTotalInputGain + input), limited);
    }
    return limited;
}

// The crosspoint's own mute and on switch are not part of this total; CalculateGain applies them
// later. A crosspoint at -512 with a group at -256 and a ducker depth of -1536 gives -2304, or -9
// dB.
SWORD cMixer::CalculateTotalMatrixMainGain(UBYTE input, UBYTE zone)
{
    if (!ValidInput(input) || zone >= kMaxChannels)
        return kOff;
    const sInputAttributes& attributes = *mInputs[input];
    const SWORD gain = attributes.mXpointGain[zone].mCurrentGain;
    int total = kOff;
    if (gain != kOff) {
        const ULONG mask = FlagMask(attributes.mXpointGroupAssign[zone]);
        if (!(mask & mMutedGroups))
            total = AddGroups(gain, mask, mGroupGains);
    }
    // The depth is added even to an off total; a sum below off is brought back by Limit.
    if (mDucker)
        total += mDucker->GetDuckerDepth(input, zone);
    const SWORD limited = Limit(total);
    if (limited != mTotalMatrixGain[input][zone]) {
        mTotalMatrixGain[input][zone] = limited;
        InformGain(UWORD(kTotalMatrixGain + input * kMaxChannels + zone), limited);
    }
    return limited;
}

SWORD cMixer::CalculateTotalOutputMainGain(UBYTE zone)
{
    if (!ValidZone(zone))
        return kOff;
    const sOutputAttributes& attributes = *mOutputs[zone];
    int total = kOff;
    const ULONG mask = FlagMask(attributes.mGroupAssign);
    // The output's own mute is left out, so the reported total shows the fader and groups even
    // while the zone is muted; SetMixGain applies the mute.
    if (attributes.mGain.mCurrentGain != kOff && !(mask & mMutedGroups))
        total = AddGroups(attributes.mGain.mCurrentGain, mask, mGroupGains);
    const SWORD limited = Limit(total);
    if (limited != mTotalOutputGain[zone]) {
        mTotalOutputGain[zone] = limited;
        InformGain(UWORD(kTotalOutputGain + zone), limited);
    }
    return limited;
}

// Stores nothing and relies on both cached totals being current. A combined zone is off for all
// inputs, as Mix Mixer feeds it from the zone it is combined with.
SWORD cMixer::CalculateGain(UBYTE input, UBYTE zone) const
{
    if (!ValidInput(input) || !ValidZone(zone))
        return kOff;
    const sInputAttributes& attributes = *mInputs[input];
    if (attributes.mMute || attributes.mXpointMute[zone] || !attributes.mXpointOn[zone] ||
        zone >= mConfiguration.GetNumberOfZones() || mCombined[zone])
        return kOff;
    const int matrix = mTotalMatrixGain[input][zone];
    const int total = mTotalInputGain[input];
    // Tested before adding, because off is a marker and not a level: off plus a positive gain
    // would otherwise give a value that is no longer off.
    if (matrix == kOff || total == kOff)
        return kOff;
    const bool inputStereo = mConfiguration.IsInputStereoPair(input / 2);
    if (mConfiguration.IsZoneStereoPair(zone / 2)) {
        // Between two stereo pairs left feeds left and right feeds right. Input 5 and zone 2
        // differ in their lowest bit, so that crosspoint is off. A mono input reaches both sides.
        if (inputStereo && ((input ^ zone) & 1))
            return kOff;
        return Limit(matrix + total);
    }
    // Both sides of the input meet in one mono mix, so each gets the stereo-into-mono adjustment.
    if (inputStereo) {
        if (matrix + total == kOff)
            return kOff;
        return Limit(matrix + total + kStereoIntoMono);
    }
    return Limit(matrix + total);
}

bool cMixer::SetRawGain(UBYTE input, UBYTE zone, SWORD gain)
{
    // False covers both an index out of range and an unchanged gain, so the caller sends no inform
    // in either case.
    if (!ValidInput(input) || zone >= kMaxChannels || mAppliedGain[input][zone] == gain)
        return false;
    mAppliedGain[input][zone] = gain;
    if (mDriver)
        mDriver->SetMatrixGain(input, zone, gain);
    return true;
}

void cMixer::SetRawGainAndInform(UBYTE input, UBYTE zone, SWORD gain)
{
    if (SetRawGain(input, zone, gain))
        InformGain(UWORD(kAppliedGain + input * kMaxChannels + zone), gain);
}

// Enough by itself when only a mute, an on switch or combining changed. After a change of gain or
// groups the matching total has to be refreshed first.
void cMixer::CalculateAndSetGains(UBYTE input, UBYTE zone)
{
    SetRawGainAndInform(input, zone, CalculateGain(input, zone));
}

// Refreshes one column, for changes that touch a single zone. The input totals do not depend on
// the zone and are used as they are.
void cMixer::CalculateZoneXpointGains(UBYTE zone)
{
    for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
        CalculateTotalMatrixMainGain(i, zone);
        CalculateAndSetGains(i, zone);
    }
}

// An input's gain, mute and groups act on its whole row, so each zone is recalculated; the
// crosspoint totals stay valid.
void cMixer::ApplyInput(UBYTE input)
{
    CalculateTotalInputMainGain(input);
    for (UBYTE z = 0; z < mNumberOfMixes; ++z)
        CalculateAndSetGains(input, z);
}

// Combines the output total, mute and balance and always writes, together with the polarity,
// because no last value is kept to compare with.
void cMixer::SetMixGain(UBYTE zone)
{
    if (!ValidZone(zone))
        return;
    const SWORD total = CalculateTotalOutputMainGain(zone);
    const sOutputAttributes& attributes = *mOutputs[zone];
    int gain = attributes.mMute ? kOff : total;
    if (mConfiguration.IsZoneStereoPair(zone / 2)) {
        // Each side keeps its balance gain in its own record. A total of -512 with a balance gain
        // of -768 gives -1280; off in either one stays off instead of being added.
        const SWORD balance = (zone % 2 == 0) ? attributes.mLeftBalanceGain : attributes.mRightBalanceGain;
        gain = (gain == kOff || balance == kOff) ? kOff : gain + balance;
    }
    if (mDriver)
        mDriver->SetMixGain(zone, gain, attributes.mPolarity != 0);
}

// Used for group changes, as a group can be assigned to any input, crosspoint or output.
// Crosspoints whose gain comes out the same are not written again.
void cMixer::RecalculateAll()
{
    for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
        CalculateTotalInputMainGain(i);
        for (UBYTE z = 0; z < mNumberOfMixes; ++z) {
            CalculateTotalMatrixMainGain(i, z);
            CalculateAndSetGains(i, z);
        }
    }
    for (UBYTE z = 0; z < mNumberOfMixes; ++z)
        SetMixGain(z);
}

// ---- Group queries ----

bool cMixer::IsInputChannelMutedByGroup(UBYTE input) const
{
    // Looks only at the groups, so a client can tell a group mute from the channel's own mute.
    return ValidInput(input) && (FlagMask(mInputs[input]->mGroupAssign) & mMutedGroups) != 0;
}

bool cMixer::IsMatrixChannelMutedByGroup(UBYTE input, UBYTE zone) const
{
    return ValidInput(input) && zone < kMaxChannels &&
           (FlagMask(mInputs[input]->mXpointGroupAssign[zone]) & mMutedGroups) != 0;
}

bool cMixer::IsOutputChannelMutedByGroup(UBYTE zone) const
{
    return ValidZone(zone) && (FlagMask(mOutputs[zone]->mGroupAssign) & mMutedGroups) != 0;
}

ULONG cMixer::GetMatrixAssignBitwiseInt(int x) const
{
    // x counts 64 crosspoints per input whatever the number of mixes: x = 130 is input 2, zone 2.
    const int input = x / kMaxChannels;
    if (x < 0 || !ValidInput(input))
        return 0;
    return FlagMask(mInputs[input]->mXpointGroupAssign[x % kMaxChannels]);
}

// Run-length form of the assignments: the result is the number of crosspoints from x on that share
// one mask, and out receives that mask, lowest byte first. A mask of 0x102 is written as 2, 1, 0,
// 0. A run can go on into the next input.
UBYTE cMixer::GetMatrixAssignRun(int x, UBYTE* out) const
{
    const ULONG mask = GetMatrixAssignBitwiseInt(x);
    const int last = mNumberOfInputs * kMaxChannels - 1;
    int run = 1;
    // 255 is the most a UBYTE result can hold. The check against last matters because crosspoints
    // past the end read as 0 and would lengthen a run of unassigned ones.
    while (run < 255 && x + run <= last && GetMatrixAssignBitwiseInt(x + run) == mask)
        ++run;
    for (int k = 0; k < 4; ++k)
        out[k] = UBYTE(mask >> (8 * k));
    return UBYTE(run);
}

// ---- Setters by index ----
// Only SetInputGain and the two group-assign setters ignore a right side; the others set the
// channel given and copy to the partners only from a left side. The message handler applies
// the right-side rule before it calls them.

bool cMixer::SetMatrixGain(UBYTE input, UBYTE zone, UWORD gain)
{
    if (!ValidInput(input) || !ValidZone(zone))
        return false;
    UBYTE targets[4][2];
    const int n = MatrixTargets(input, zone, targets);
    for (int k = 0; k < n; ++k) {
        // A live write sets current and target alike, so it also ends a fade on this crosspoint.
        // The total is renewed before the gain that reads it.
        SetLive(mInputs[targets[k][0]]->mXpointGain[targets[k][1]], UWORDToGain(gain));
        CalculateTotalMatrixMainGain(targets[k][0], targets[k][1]);
        CalculateAndSetGains(targets[k][0], targets[k][1]);
    }
    return true;
}

bool cMixer::SetMatrixMute(UBYTE input, UBYTE zone, bool mute)
{
    if (!ValidInput(input) || !ValidZone(zone))
        return false;
    UBYTE targets[4][2];
    const int n = MatrixTargets(input, zone, targets);
    // A crosspoint mute is not part of the matrix total, so only the resulting gain is calculated
    // again.
    for (int k = 0; k < n; ++k) {
        mInputs[targets[k][0]]->mXpointMute[targets[k][1]] = mute ? 1 : 0;
        CalculateAndSetGains(targets[k][0], targets[k][1]);
    }
    return true;
}

bool cMixer::SetInputGain(UBYTE input, UWORD gain)
{
    if (!ValidInput(input) || IsInputRight(input))
        return false;
    // A stereo left input takes the next one along; otherwise the loops run once.
    const int last = IsInputLeftOfStereo(input) ? input + 1 : input;
    for (int i = input; i <= last; ++i)
        SetLive(mInputs[i]->mGain, UWORDToGain(gain));
    for (int i = input; i <= last; ++i)
        ApplyInput(UBYTE(i));
    return true;
}

bool cMixer::SetInputMute(UBYTE input, bool mute)
{
    if (!ValidInput(input))
        return false;
    const int last = IsInputLeftOfStereo(input) ? input + 1 : input;
    for (int i = input; i <= last; ++i)
        mInputs[i]->mMute = mute ? 1 : 0;
    // The mute is part of the input total, hence ApplyInput, which renews that total and then the
    // row.
    for (int i = input; i <= last; ++i)
        ApplyInput(UBYTE(i));
    return true;
}

bool cMixer::SetOutputGain(UBYTE zone, UWORD gain)
{
    if (!ValidZone(zone))
        return false;
    const int last = IsZoneLeftOfStereo(zone) ? zone + 1 : zone;
    for (int z = zone; z <= last; ++z) {
        SetLive(mOutputs[z]->mGain, UWORDToGain(gain));
        // SetMixGain works out the output total itself, so no separate call is needed.
        SetMixGain(UBYTE(z));
    }
    return true;
}

bool cMixer::SetOutputPolarity(UBYTE zone, bool inverted)
{
    if (!ValidZone(zone))
        return false;
    const int last = IsZoneLeftOfStereo(zone) ? zone + 1 : zone;
    for (int z = zone; z <= last; ++z) {
        mOutputs[z]->mPolarity = inverted ? 1 : 0;
        SetMixGain(UBYTE(z));
    }
    return true;
}

bool cMixer::SetOutputMute(UBYTE zone, bool mute)
{
    if (!ValidZone(zone))
        return false;
    const int last = IsZoneLeftOfStereo(zone) ? zone + 1 : zone;
    for (int z = zone; z <= last; ++z) {
        mOutputs[z]->mMute = mute ? 1 : 0;
        SetMixGain(UBYTE(z));
    }
    return true;
}

bool cMixer::SetOutputBalance(UBYTE zone, UBYTE position)
{
    if (!ValidZone(zone))
        return false;
    // One position serves a stereo pair and is kept on the left zone. For the right zone nothing
    // is stored, yet the result is true because the zone exists.
    if (zone % 2 == 0 || !mConfiguration.IsZoneStereoPair(zone / 2)) {
        mOutputs[zone]->mBalance = position;
        SWORD left = mOutputs[zone]->mLeftBalanceGain;
        // The right gain lives in the record of the next output; 0 dB stands in when there is
        // none.
        SWORD right = ValidZone(zone + 1) ? mOutputs[zone + 1]->mRightBalanceGain : SWORD(0);
        cPanLookup::GetBalanceGains(left, right, position);
        mOutputs[zone]->mLeftBalanceGain = left;
        if (ValidZone(zone + 1))
            mOutputs[zone + 1]->mRightBalanceGain = right;
    }
    return true;
}

bool cMixer::SetGroupGain(UBYTE group, UWORD gain)
{
    if (group >= kGroups) {
        DEBUG_ERR_TRACE("Group %d out of range", int(group));
        return false;
    }
    SetLive(*mGroupGains[group], UWORDToGain(gain));
    RecalculateAll();
    return true;
}

bool cMixer::SetGroupMute(UBYTE group, bool mute)
{
    if (group >= kGroups) {
        DEBUG_ERR_TRACE("Group %d out of range", int(group));
        return false;
    }
    *mGroupMutes[group] = mute ? 1 : 0;
    // The mask must be current before the recalculation, since the totals test mMutedGroups and
    // not the stored mutes.
    RefreshMutedGroups();
    RecalculateAll();
    return true;
}

bool cMixer::SetInputGroupAssign(UBYTE group, UBYTE input, bool assigned)
{
    if (group >= kGroups || !ValidInput(input) || IsInputRight(input))
        return false;
    // The assignment is mirrored to the right input, so both sides keep following the same groups.
    const int last = IsInputLeftOfStereo(input) ? input + 1 : input;
    for (int i = input; i <= last; ++i)
        mInputs[i]->mGroupAssign[group] = assigned ? 1 : 0;
    for (int i = input; i <= last; ++i)
        ApplyInput(UBYTE(i));
    return true;
}

bool cMixer::SetOutputGroupAssign(UBYTE group, UBYTE zone, bool assigned)
{
    if (group >= kGroups || !ValidZone(zone) || IsZoneRight(zone))
        return false;
    const int last = IsZoneLeftOfStereo(zone) ? zone + 1 : zone;
    for (int z = zone; z <= last; ++z) {
        mOutputs[z]->mGroupAssign[group] = assigned ? 1 : 0;
        // Assigning can change the level at once, because the group's gain or mute now counts
        // toward the output total.
        SetMixGain(UBYTE(z));
    }
    return true;
}

// ---- Stereo pairing and room combining ----

void cMixer::InputStereoChanged(UBYTE pair)
{
    // The ducker goes first because the crosspoint totals calculated below ask it for its depth.
    if (mDucker)
        mDucker->InputStereoChanged(pair);
    const int left = pair * 2;
    const int right = left + 1;
    if (!ValidInput(right))
        return;
    sInputAttributes& from = *mInputs[left];
    sInputAttributes& to = *mInputs[right];
    // Linking makes the right input a copy of the left one. Splitting copies nothing: both sides
    // go on from the values they share.
    if (mConfiguration.IsInputStereoPair(pair)) {
        to.mGain = from.mGain;
        to.mMute = from.mMute;
        std::memcpy(to.mGroupAssign, from.mGroupAssign, sizeof to.mGroupAssign);
        // Covers all 64 stored zones, not only the mixes this unit has.
        for (int z = 0; z < kMaxChannels; ++z) {
            to.mXpointGain[z] = from.mXpointGain[z];
            to.mXpointMute[z] = from.mXpointMute[z];
            to.mXpointOn[z] = from.mXpointOn[z];
            std::memcpy(to.mXpointGroupAssign[z], from.mXpointGroupAssign[z], kGroups);
        }
    }
    CalculateTotalInputMainGain(UBYTE(right));
    // Both inputs are recalculated, also the left one whose cells did not change, since pairing
    // alters how an input is spread over the zones.
    for (UBYTE z = 0; z < mNumberOfMixes; ++z)
        for (int i = left; i <= right; ++i) {
            CalculateTotalMatrixMainGain(UBYTE(i), z);
            CalculateAndSetGains(UBYTE(i), z);
        }
}

void cMixer::ZoneStereoChanged(UBYTE pair)
{
    const int left = pair * 2;
    const int right = left + 1;
    if (!ValidZone(right))
        return;
    if (mConfiguration.IsZoneStereoPair(pair)) {
        sOutputAttributes& from = *mOutputs[left];
        sOutputAttributes& to = *mOutputs[right];
        to.mGain = from.mGain;
        to.mMute = from.mMute;
        std::memcpy(to.mGroupAssign, from.mGroupAssign, sizeof to.mGroupAssign);
        SetMixGain(UBYTE(right));
        for (int i = 0; i < mNumberOfInputs; ++i) {
            sInputAttributes& input = *mInputs[i];
            // Each input's crosspoint into the right zone takes over the one into the left, group
            // assignments included.
            input.mXpointGain[right] = input.mXpointGain[left];
            input.mXpointMute[right] = input.mXpointMute[left];
            input.mXpointOn[right] = input.mXpointOn[left];
            std::memcpy(input.mXpointGroupAssign[right], input.mXpointGroupAssign[left], kGroups);
        }
    }
    // Needed after a split as well, because the stereo rules in CalculateGain have changed for
    // both zones.
    CalculateZoneXpointGains(UBYTE(left));
    CalculateZoneXpointGains(UBYTE(right));
}

void cMixer::ZoneIsCombined(bool combined, UBYTE zone)
{
    if (zone >= kMaxChannels)
        return;
    // The right zone of a stereo pair follows the left one. Totals do not depend on combining, so
    // only the resulting gains are renewed.
    const int last = IsZoneLeftOfStereo(zone) ? zone + 1 : zone;
    for (int z = zone; z <= last; ++z) {
        mCombined[z] = combined;
        for (UBYTE i = 0; i < mNumberOfInputs; ++i)
            CalculateAndSetGains(i, UBYTE(z));
    }
}

void cMixer::SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters)
{
    // Only the address is kept, so the filters must outlive the mixer or be replaced.
    mRecallFilters = &filters;
    if (mDucker)
        mDucker->SetRecallFilters(filters);
}

// ---- Cross-fade tick ----

void cMixer::ActionTick()
{
    if (!mCrossFadeActive)
        return;
    // A running fade counts every tick down to its next pass.
    if (--mCrossFadeTicks != 0) {
        RequestOwnTick();
        return;
    }
    // Reloads the countdown, so the records move once per kTicksPerPass ticks. Whoever starts a
    // fade has to leave the counter at 1 or more, as it is decremented before the test.
    mCrossFadeTicks = kTicksPerPass;
    bool ramped = false;
    for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
        sInputAttributes& input = *mInputs[i];
        // An input's fader acts on its whole row, so after it has moved even crosspoints with a
        // settled gain must be recalculated.
        bool inputRamped = false;
        if (!input.mGain.IsAtTarget()) {
            input.mGain.RampGain();
            CalculateTotalInputMainGain(i);
            InformGain(UWORD(kInputGain + i), input.mGain.mCurrentGain);
            inputRamped = ramped = true;
        }
        for (UBYTE z = 0; z < mNumberOfMixes; ++z) {
            sGainXFade& record = input.mXpointGain[z];
            if (!record.IsAtTarget()) {
                record.RampGain();
                // The total follows the new step first; the gain sent to the driver is built from
                // it.
                CalculateTotalMatrixMainGain(i, z);
                InformGain(UWORD(kMatrixGain + i * kMaxChannels + z), record.mCurrentGain);
                CalculateAndSetGains(i, z);
                ramped = true;
            } else if (inputRamped) {
                CalculateAndSetGains(i, z);
            }
        }
    }
    for (UBYTE z = 0; z < mNumberOfMixes; ++z) {
        sGainXFade& record = mOutputs[z]->mGain;
        if (!record.IsAtTarget()) {
            record.RampGain();
            SetMixGain(z);
            InformGain(UWORD(kOutputGain + z), record.mCurrentGain);
            ramped = true;
        }
    }
    // Groups step after inputs and outputs, and the full recalculation runs once for all of them
    // rather than once per group.
    bool groupRamped = false;
    for (UBYTE g = 0; g < kGroups; ++g) {
        sGainXFade& record = *mGroupGains[g];
        if (!record.IsAtTarget()) {
            record.RampGain();
            InformGain(UWORD(kGroupGain + g), record.mCurrentGain);
            groupRamped = ramped = true;
        }
    }
    if (groupRamped)
        RecalculateAll();
    // True whenever a record moved, even if it arrived. One further pass then finds nothing to do
    // and ends the fade, and no more ticks are requested.
    mCrossFadeActive = ramped;
    if (ramped)
        RequestOwnTick();
}

// ---- Informs ----

void cMixer::InformFlag(UWORD method, bool flag)
{
    Inform(method, flag ? 1 : 0, true);
}

void cMixer::InformMatrixGroupAssign(int x)
{
    const UWORD method = UWORD(kMatrixGroupAssign + x);
    tInformList* list = InformList(method);
    // Without subscribers the shared outgoing message is not touched.
    if (!list || list->empty())
        return;
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    mOutgoingMessage.SetLength(0);
    // Sends the kGroups flag bytes as stored, not the packed mask. x is not checked, so it must
    // belong to an existing input.
    mOutgoingMessage.AppendDataBufferUBYTES(mInputs[x / kMaxChannels]->mXpointGroupAssign[x % kMaxChannels], kGroups);
    InformOtherObjects(mOutgoingMessage);
}

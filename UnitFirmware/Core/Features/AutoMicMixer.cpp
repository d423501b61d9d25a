// The automatic mic mixer's settings record, its construction and storage, and the hand-over of
// the record between the Syscall and audio threads. Messages and status are in
// AutoMicMixerMessages.cpp, assignments in AutoMicMixerAssignments.cpp, the gain calculation in
// AutoMicMixerGain.cpp.
#include "UnitFirmware/Core/Features/AutoMicMixer.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "UnitFirmware/Core/Audio/Metering/MeterTodBLookup.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringDriverBase.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SystemBuilder.h"

#include <algorithm>
#include <cstring>

// The count divides the inputs into equal slot ranges elsewhere in this class: 64 inputs with 8
// AMMs give 8 slots each.
bool cAutoMicMixer::ValidAMMCount(int count)
{
    return count == 1 || count == 2 || count == 4 || count == 8;
}

// Before C++17 a static constexpr array that is indexed at run time needs this definition outside
// the class, or the link fails.
constexpr SWORD cAutoMicMixer::ChairThresholdLookUp[10];

// ---- The settings record ----

cAutoMicMixer::sCrossThreadMembers::sCrossThreadMembers(UBYTE inputs, bool fourAMMs)
    : mNumberOfInputs(std::min<UBYTE>(inputs, kMaxInputs))
    , mInputsPerAMM(mNumberOfInputs)
{
    // Uses mNumberOfInputs, which the initialiser list has already limited to kMaxInputs. The
    // loops below fill the arrays that the stored defaults do not cover.
    LoadStoredDefaults();
    for (int i = 0; i < kMaxInputs; ++i) {
        mInputsToProcess[i] = SWORD(kEmptySlot);
        mMute[i] = false;
        mFader[i] = 0;
        mLastWrittenGain[i] = 0;
        mAMMGain[i] = 0;
    }
    for (int k = 0; k < kMaxAMMs; ++k) {
        mInputsPerAMMCount[k] = 0;
        mOnCount[k] = 0;
    }
    // The per-input flag arrays have no initialisers in the class, so this call gives them their
    // first value.
    SetAllDirty(false);
    // Overrides the single AMM set by the defaults. With 64 inputs each of the four AMMs gets 16
    // slots; with fewer than 4 inputs the division gives 0, a case the index methods test for.
    if (fourAMMs) {
        mNumberOfAMMs = 4;
        mInputsPerAMM = UBYTE(mNumberOfInputs / 4);
        for (int k = 0; k < kMaxAMMs; ++k) {
            mBestMicOn[k] = k < 4;
            mBypass[k] = k >= 4;
        }
    }
}

// Resets the stored settings and the slot index, but leaves mutes, faders, gains, counts and all
// dirty flags as they are. A caller that wants the defaults handed over has to raise the flags
// itself.
void cAutoMicMixer::sCrossThreadMembers::LoadStoredDefaults()
{
    for (int i = 0; i < kMaxInputs; ++i) {
        mChannelTable[i] = kEmptySlot;
        mOn[i] = false;
        mPriority[i] = 0;
        mChair[i] = false;
    }
    ReInitialiseAMMChannelIndex();
    mAnyOn = false;
    for (int k = 0; k < kMaxAMMs; ++k) {
        mBestMicOn[k] = true;
        mBypass[k] = false;
        mSolo[k] = -1;
    }
    mMode = true;
    mChairOverrideGain = kMinus10dB;
    mOffAttenuation = -10240;
    mHoldTime = 150;
    mAttenPerOpenMic = 0;
    mChairThresholdIndex = 5;
    // The index counts from 1 and the table from 0, so index 5 reads entry 4, which is -10240. At
    // 256 steps per dB, the scale of the dB constants, that is -40 dB.
    mChairThreshold = ChairThresholdLookUp[4];
    mFollowFader = true;
    mNumberOfAMMs = 1;
    // One AMM spans every slot, so this has to change together with mNumberOfAMMs.
    mInputsPerAMM = mNumberOfInputs;
}

void cAutoMicMixer::sCrossThreadMembers::CopyMembers(const sCrossThreadMembers& other)
{
    // The assignment below overwrites the flags too, so the old ones are saved first and put back
    // by CopyDirty.
    const sCrossThreadMembers keep = *this;
    *this = other;
    CopyDirty(keep);
}

// Covers mChanged, mReset and mGainsDirty besides the group flags. A flag added to the record must
// be added here as well, or CopyMembers will overwrite it with the other side's.
void cAutoMicMixer::sCrossThreadMembers::CopyDirty(const sCrossThreadMembers& other)
{
    mChannelTableDirty = other.mChannelTableDirty;
    mOnDirty = other.mOnDirty;
    mSoloDirty = other.mSoloDirty;
    mPriorityDirty = other.mPriorityDirty;
    mBestMicOnDirty = other.mBestMicOnDirty;
    mBypassDirty = other.mBypassDirty;
    mChairDirty = other.mChairDirty;
    mInputsToProcessDirty = other.mInputsToProcessDirty;
    mInputsPerAMMCountDirty = other.mInputsPerAMMCountDirty;
    mFaderDirty = other.mFaderDirty;
    mMuteDirty = other.mMuteDirty;
    mOnCountDirty = other.mOnCountDirty;
    std::copy(std::begin(other.mLastWrittenGainDirty), std::end(other.mLastWrittenGainDirty),
              std::begin(mLastWrittenGainDirty));
    mLastWrittenGainsDirty = other.mLastWrittenGainsDirty;
    std::copy(std::begin(other.mAMMGainDirty), std::end(other.mAMMGainDirty), std::begin(mAMMGainDirty));
    mAMMGainsDirty = other.mAMMGainsDirty;
    std::copy(std::begin(other.mChanged), std::end(other.mChanged), std::begin(mChanged));
    mReset = other.mReset;
    mGainsDirty = other.mGainsDirty;
}

// Leaves mReset and mGainsDirty untouched; the constructor relies on setting mReset separately
// afterwards.
void cAutoMicMixer::sCrossThreadMembers::SetAllDirty(bool dirty)
{
    mChannelTableDirty = mOnDirty = mSoloDirty = mPriorityDirty = mBestMicOnDirty = mBypassDirty = mChairDirty = dirty;
    mInputsToProcessDirty = mInputsPerAMMCountDirty = mFaderDirty = mMuteDirty = mOnCountDirty = dirty;
    for (int i = 0; i < kMaxInputs; ++i) {
        mLastWrittenGainDirty[i] = dirty;
        mAMMGainDirty[i] = dirty;
        mChanged[i] = dirty;
    }
    mLastWrittenGainsDirty = mAMMGainsDirty = dirty;
}

namespace {

/// Copies a flagged group from source to destination and moves its flag.
template <typename tValue, size_t tCount>
void MoveGroup(bool& sourceFlag, bool& destinationFlag, const tValue (&source)[tCount], tValue (&destination)[tCount])
{
    // Returning here leaves the destination's flag as it is, so a change from an earlier hand-over
    // that has not been consumed yet stays marked.
    if (!sourceFlag)
        return;
    std::copy(std::begin(source), std::end(source), std::begin(destination));
    destinationFlag = true;
    sourceFlag = false;
}

void MoveFlag(bool& source, bool& destination)
{
    if (!source)
        return;
    destination = true;
    source = false;
}

} // namespace

// Settings without a flag are copied on every call. Arrays are copied only when flagged, so an
// array changed in the source without its flag does not arrive. The source's flags are cleared on
// the way, which makes a second call with the same source copy only the single settings.
void cAutoMicMixer::sCrossThreadMembers::GetDirtyMembers(sCrossThreadMembers& source)
{
    mMode = source.mMode;
    mHoldTime = source.mHoldTime;
    mAttenPerOpenMic = source.mAttenPerOpenMic;
    mChairOverrideGain = source.mChairOverrideGain;
    mFollowFader = source.mFollowFader;
    mNumberOfAMMs = source.mNumberOfAMMs;
    mOffAttenuation = source.mOffAttenuation;
    mChairThresholdIndex = source.mChairThresholdIndex;
    mInputsPerAMM = source.mInputsPerAMM;
    mChairThreshold = source.mChairThreshold;
    mAnyOn = source.mAnyOn;
    MoveFlag(source.mReset, mReset);
    MoveFlag(source.mGainsDirty, mGainsDirty);
    // The slot and AMM index have no flag of their own and travel with the channel table. This
    // must come before the MoveGroup for the table, which clears the flag tested here.
    // ReCalculateAMMChannelIndex does not raise that flag, so its caller must do so if the new
    // index is to be handed over.
    if (source.mChannelTableDirty) {
        std::copy(std::begin(source.mSlotOfInput), std::end(source.mSlotOfInput), std::begin(mSlotOfInput));
        std::copy(std::begin(source.mAMMOfInput), std::end(source.mAMMOfInput), std::begin(mAMMOfInput));
    }
    MoveGroup(source.mChannelTableDirty, mChannelTableDirty, source.mChannelTable, mChannelTable);
    MoveGroup(source.mOnDirty, mOnDirty, source.mOn, mOn);
    MoveGroup(source.mSoloDirty, mSoloDirty, source.mSolo, mSolo);
    MoveGroup(source.mPriorityDirty, mPriorityDirty, source.mPriority, mPriority);
    MoveGroup(source.mBestMicOnDirty, mBestMicOnDirty, source.mBestMicOn, mBestMicOn);
    MoveGroup(source.mBypassDirty, mBypassDirty, source.mBypass, mBypass);
    MoveGroup(source.mChairDirty, mChairDirty, source.mChair, mChair);
    MoveGroup(source.mInputsToProcessDirty, mInputsToProcessDirty, source.mInputsToProcess, mInputsToProcess);
    MoveGroup(source.mInputsPerAMMCountDirty, mInputsPerAMMCountDirty, source.mInputsPerAMMCount, mInputsPerAMMCount);
    MoveGroup(source.mMuteDirty, mMuteDirty, source.mMute, mMute);
    MoveGroup(source.mFaderDirty, mFaderDirty, source.mFader, mFader);
    MoveGroup(source.mOnCountDirty, mOnCountDirty, source.mOnCount, mOnCount);
    // The summary flag saves scanning all inputs when no gain changed. An input's own flag without
    // the summary flag is not moved and waits in the source.
    if (source.mLastWrittenGainsDirty) {
        for (int i = 0; i < kMaxInputs; ++i)
            if (source.mLastWrittenGainDirty[i]) {
                mLastWrittenGain[i] = source.mLastWrittenGain[i];
                MoveFlag(source.mLastWrittenGainDirty[i], mLastWrittenGainDirty[i]);
            }
        MoveFlag(source.mLastWrittenGainsDirty, mLastWrittenGainsDirty);
    }
    // Same scheme as above. A gain marked by SetInputGains alone stays behind until something
    // raises mAMMGainsDirty.
    if (source.mAMMGainsDirty) {
        for (int i = 0; i < kMaxInputs; ++i)
            if (source.mAMMGainDirty[i]) {
                mAMMGain[i] = source.mAMMGain[i];
                MoveFlag(source.mAMMGainDirty[i], mAMMGainDirty[i]);
            }
        MoveFlag(source.mAMMGainsDirty, mAMMGainsDirty);
    }
    // These flags have no summary flag, so they are checked on every call.
    for (int i = 0; i < kMaxInputs; ++i)
        MoveFlag(source.mChanged[i], mChanged[i]);
}

// Enters the input in the table and in both reverse lookups. Neither argument is range checked,
// and an earlier slot of the input or an earlier input of the slot is not cleared, so the caller
// has to unassign those first.
void cAutoMicMixer::sCrossThreadMembers::SetAMMChannel(UBYTE slot, UBYTE input)
{
    mChannelTable[slot] = input;
    mSlotOfInput[input] = slot;
    // With 16 slots per AMM, slot 20 belongs to AMM 1. The test avoids a division by zero when
    // there are fewer inputs than AMMs.
    mAMMOfInput[input] = mInputsPerAMM ? slot / mInputsPerAMM : kNoAMM;
    mChannelTableDirty = true;
}

// The input must be the one the slot holds; this is not checked, and a mismatch would leave the
// table and the index disagreeing.
void cAutoMicMixer::sCrossThreadMembers::UnSetAMMChannel(UBYTE slot, UBYTE input)
{
    mChannelTable[slot] = kEmptySlot;
    mSlotOfInput[input] = kNoSlot;
    mAMMOfInput[input] = kNoAMM;
    mChannelTableDirty = true;
}

void cAutoMicMixer::sCrossThreadMembers::ReInitialiseAMMChannelIndex()
{
    // Runs over kMaxInputs rather than the unit's inputs, so a lookup beyond the unit's last input
    // also finds no slot and no AMM.
    for (int i = 0; i < kMaxInputs; ++i) {
        mSlotOfInput[i] = kNoSlot;
        mAMMOfInput[i] = kNoAMM;
    }
}

void cAutoMicMixer::sCrossThreadMembers::ReCalculateAMMChannelIndex()
{
    // Cleared first because an input that is no longer in the table would otherwise keep its old
    // slot.
    ReInitialiseAMMChannelIndex();
    for (int slot = 0; slot < mNumberOfInputs; ++slot) {
        const UWORD input = mChannelTable[slot];
        // Also skips empty slots: kEmptySlot is 254 and the number of inputs is at most 64. If an
        // input stood in two slots, the later one would win, which is why CheckSettings refuses
        // duplicates.
        if (input < mNumberOfInputs) {
            mSlotOfInput[input] = UBYTE(slot);
            mAMMOfInput[input] = mInputsPerAMM ? eAMMNumber(slot / mInputsPerAMM) : kNoAMM;
        }
    }
}

// Goes through the slots rather than the inputs, so an input that is on but unassigned does not
// count. The loop ends at the first match.
bool cAutoMicMixer::sCrossThreadMembers::CheckAreAnyAMMActive()
{
    mAnyOn = false;
    for (int slot = 0; slot < mNumberOfInputs && !mAnyOn; ++slot) {
        const UWORD input = mChannelTable[slot];
        mAnyOn = input < mNumberOfInputs && mOn[input];
    }
    return mAnyOn;
}

bool cAutoMicMixer::sCrossThreadMembers::TreatInputChannelAsBypassedAMM(UBYTE input) const
{
    // An input in no AMM counts as bypassed. The order matters: kNoAMM is 8, one past the end of
    // mBypass, so the first test must stop the second from reading it.
    return mAMMOfInput[input] >= kNoAMM || mBypass[mAMMOfInput[input]];
}

// Leaves the last written gain alone, unlike SetInputGains, which sets both.
void cAutoMicMixer::sCrossThreadMembers::SetSendGain(UBYTE input, SWORD gain)
{
    mAMMGain[input] = gain;
    mAMMGainDirty[input] = true;
    mAMMGainsDirty = true;
    mChanged[input] = true;
    mGainsDirty = true;
}

// Only records the value: neither mChanged nor mGainsDirty is raised.
void cAutoMicMixer::sCrossThreadMembers::SetPrevSendGain(UBYTE input, SWORD gain)
{
    mLastWrittenGain[input] = gain;
    mLastWrittenGainDirty[input] = true;
    mLastWrittenGainsDirty = true;
}

void cAutoMicMixer::sCrossThreadMembers::SetInputGains(UBYTE input, SWORD ammGain, SWORD lastWritten)
{
    mAMMGain[input] = ammGain;
    mAMMGainDirty[input] = true;
    SetPrevSendGain(input, lastWritten);
    mChanged[input] = true;
    mGainsDirty = true;
}

// ---- Construction ----

cAutoMicMixer::cAutoMicMixer(cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration,
                             cFPGAInputProc* inputProcessor, UBYTE inputs, const cMeteringDriverBase* meters)
    : cNetObject(kName, kNumberOfParameters, true, false)
    , mNumberOfInputs(std::min<UBYTE>(inputs, kMaxInputs))
    , mConfiguration(configuration)
    , mInputProcessor(inputProcessor)
    , mMeteringDriver(meters)
    , mRecord(storage, SENTINEL_BEGINNING, SENTINEL_END)
    , mControl(mNumberOfInputs, false)
    , mAudio(mNumberOfInputs, true)
{
    // The gain report is informed only when the audio side changed it.
    SetTicksOnRequest();
    // 1.
    for (int i = 0; i < kMaxInputs; ++i) {
        // The first source is fed by the mixer link that CreateStaticAssignments queues for each
        // input.
        mFirstMute[i] = true;
        mSecondMute[i] = false;
        mGainSharingReport[i] = kOff;
        mReportGains[i] = 0;
    }
    for (UWORD& channel : mLastOpenChannel)
        channel = kNoLastOpenChannel;
    // 2. The order and widths of the cells are the stored format.
    const UBYTE n = mNumberOfInputs;
    // The layout takes 6 bytes per input and 49 fixed bytes, so 433 for 64 inputs. Since it
    // depends on the number of inputs, adding, removing or reordering a cell moves all those after
    // it.
    mChannelTableCells = mRecord.AllocateBytes(2ul * n);
    mOnCells = mRecord.AllocateBytes(n);
    mSoloCells = mRecord.AllocateBytes(2ul * kMaxAMMs);
    mModeCell = mRecord.Allocate<UBYTE>();
    mHPFCode = mRecord.Allocate<UWORD>();
    mLPFCode = mRecord.Allocate<UWORD>();
    mOffAttenuationCell = mRecord.Allocate<SWORD>();
    mHoldTimeCell = mRecord.Allocate<UWORD>();
    mAttenPerOpenMicCell = mRecord.Allocate<UBYTE>();
    mPriorityCells = mRecord.AllocateBytes(2ul * n);
    mChairCells = mRecord.AllocateBytes(n);
    mChairOverrideCell = mRecord.Allocate<SWORD>();
    mBestMicOnCells = mRecord.AllocateBytes(kMaxAMMs);
    mChairThresholdIndexCell = mRecord.Allocate<SWORD>();
    mBypassCells = mRecord.AllocateBytes(kMaxAMMs);
    mFollowFaderCell = mRecord.Allocate<UBYTE>();
    mNumberOfAMMsCell = mRecord.Allocate<UBYTE>();
    mPAFLSource = mRecord.Allocate<UBYTE>();
    // 3.
    for (UBYTE i = 0; i < n; ++i) {
        // The address is kept even without an input processor; only the write needs the pointer.
        mChannelBase[i] = cFPGAInputProc::GetChannelBaseAddress(i);
        if (mInputProcessor)
            mInputProcessor->WriteCoefficientMemory(UWORD(mChannelBase[i] + OUTPUT_GAIN_ADDRESS_OFFSET), kUnityWord);
    }
    // 4. Cells that the rules could not hold are treated as cells of another layout.
    bool stored = mRecord.Close();
    if (stored) {
        LoadStoredSettings();
        // Not stored, so it is derived here. The lower limit of 1 prevents a division by zero when
        // the cell holds 0, because CheckSettings refuses such a count only on the next line.
        mControl.mInputsPerAMM = UBYTE(n / std::max<UBYTE>(mControl.mNumberOfAMMs, 1));
        stored = CheckSettings(mControl, "Stored settings");
    }
    if (stored) {
        mControl.ReCalculateAMMChannelIndex();
    } else {
        // Also replaces whatever a refused load has left in the control copy. The two filter codes
        // and the PAFL source exist only as cells, which StoreSettings does not write, so they are
        // set one by one.
        mControl.LoadStoredDefaults();
        mHPFCode.Set(kDefaultHPFCode);
        mLPFCode.Set(kDefaultLPFCode);
        mPAFLSource.Set(0);
        StoreSettings();
        // Written last, when every cell has its default, so that the sentinels do not mark a
        // record with unset cells.
        mRecord.WriteSentinels();
    }
    // 5.
    ValidateInputStereoStatusOnSyscall(mControl);
    // 6, 7.
    ResetIntermediatesOnSyscall(mControl);
    // Needs the slot index to be up to date, since an input is counted only if the index gives it
    // an AMM.
    ResetActiveInputStateOnSyscall(mControl);
    // 8.
    for (UBYTE i = 0; i < n; ++i)
        mReportGains[i] = !mControl.mOn[i] || mControl.TreatInputChannelAsBypassedAMM(i) ? 0 : kOff;
    mReportChanged = true;
    // 9.
    CreateStaticAssignments();
    // Stores again because the stereo validation may have changed the record since it was loaded.
    StoreSettings();
    // The audio copy receives everything at once, so the flags raised during the setup are dropped
    // on both sides. mReset comes after that and is set on both.
    mAudio.CopyMembers(mControl);
    mControl.SetAllDirty(false);
    mAudio.SetAllDirty(false);
    mControl.mReset = mAudio.mReset = true;
}

cAutoMicMixer::~cAutoMicMixer()
{
    // Done here while this class's members and overrides still exist; by the time the base
    // destructor runs they are gone.
    Unregister();
}

// Fills the control copy with unchecked values, so CheckSettings has to follow. Inputs beyond the
// unit's count keep their defaults, and the derived values (index, slots per AMM, chair threshold)
// are left to the caller.
void cAutoMicMixer::LoadStoredSettings()
{
    const UBYTE n = mNumberOfInputs;
    sCrossThreadMembers& c = mControl;
    for (UBYTE i = 0; i < n; ++i) {
        // The cells are plain bytes, so two-byte values are copied with memcpy, which needs no
        // alignment.
        std::memcpy(&c.mChannelTable[i], mChannelTableCells + 2 * i, 2);
        c.mOn[i] = mOnCells[i] != 0;
        std::memcpy(&c.mPriority[i], mPriorityCells + 2 * i, 2);
        c.mChair[i] = mChairCells[i] != 0;
    }
    for (int k = 0; k < kMaxAMMs; ++k) {
        std::memcpy(&c.mSolo[k], mSoloCells + 2 * k, 2);
        c.mBestMicOn[k] = mBestMicOnCells[k] != 0;
        c.mBypass[k] = mBypassCells[k] != 0;
    }
    c.mMode = mModeCell.Get() != 0;
    c.mOffAttenuation = mOffAttenuationCell.Get();
    c.mHoldTime = mHoldTimeCell.Get();
    c.mAttenPerOpenMic = mAttenPerOpenMicCell.Get();
    c.mChairOverrideGain = mChairOverrideCell.Get();
    c.mChairThresholdIndex = mChairThresholdIndexCell.Get();
    c.mFollowFader = mFollowFaderCell.Get() != 0;
    c.mNumberOfAMMs = mNumberOfAMMsCell.Get();
}

// The counterpart of LoadStoredSettings; both must use the same offsets and widths. It writes
// every setting each time, whether or not it changed.
void cAutoMicMixer::StoreSettings()
{
    const UBYTE n = mNumberOfInputs;
    const sCrossThreadMembers& c = mControl;
    for (UBYTE i = 0; i < n; ++i) {
        std::memcpy(mChannelTableCells + 2 * i, &c.mChannelTable[i], 2);
        mOnCells[i] = c.mOn[i] ? 1 : 0;
        std::memcpy(mPriorityCells + 2 * i, &c.mPriority[i], 2);
        mChairCells[i] = c.mChair[i] ? 1 : 0;
    }
    for (int k = 0; k < kMaxAMMs; ++k) {
        std::memcpy(mSoloCells + 2 * k, &c.mSolo[k], 2);
        mBestMicOnCells[k] = c.mBestMicOn[k] ? 1 : 0;
        mBypassCells[k] = c.mBypass[k] ? 1 : 0;
    }
    mModeCell.Set(c.mMode ? 1 : 0);
    mOffAttenuationCell.Set(c.mOffAttenuation);
    mHoldTimeCell.Set(c.mHoldTime);
    mAttenPerOpenMicCell.Set(c.mAttenPerOpenMic);
    mChairOverrideCell.Set(c.mChairOverrideGain);
    mChairThresholdIndexCell.Set(c.mChairThresholdIndex);
    mFollowFaderCell.Set(c.mFollowFader ? 1 : 0);
    mNumberOfAMMsCell.Set(c.mNumberOfAMMs);
}

// Stops at the first rule that is broken and traces it with the caller's name for the data. Hold
// time, gains and priorities are not limited here.
bool cAutoMicMixer::CheckSettings(const sCrossThreadMembers& record, const char* what) const
{
    if (!ValidAMMCount(record.mNumberOfAMMs)) {
        DEBUG_ERR_TRACE("AMM - %s refused: %d AMMs", what, int(record.mNumberOfAMMs));
        return false;
    }
    // ResetIntermediatesOnSyscall subtracts 1 and indexes a table of ten, so 0 or 11 would read
    // outside it.
    if (record.mChairThresholdIndex < 1 || record.mChairThresholdIndex > 10) {
        DEBUG_ERR_TRACE("AMM - %s refused: chair threshold index %d", what, int(record.mChairThresholdIndex));
        return false;
    }
    bool seen[kMaxInputs] = {};
    for (int slot = 0; slot < mNumberOfInputs; ++slot) {
        const UWORD input = record.mChannelTable[slot];
        if (input == kEmptySlot)
            continue;
        // The range test comes first so that seen is not indexed out of bounds. With 16 inputs,
        // slot value 16 is refused, as is a second 3.
        if (input >= mNumberOfInputs || seen[input]) {
            DEBUG_ERR_TRACE("AMM - %s refused: slot %d holds input %d", what, slot, int(input));
            return false;
        }
        seen[input] = true;
    }
    // -1 means no solo. With 16 inputs, 15 passes while 16 and -2 are refused. Whether the input
    // belongs to that AMM is not tested.
    for (int k = 0; k < kMaxAMMs; ++k)
        if (record.mSolo[k] != -1 && (record.mSolo[k] < 0 || record.mSolo[k] >= mNumberOfInputs)) {
            DEBUG_ERR_TRACE("AMM - %s refused: solo %d of AMM %d", what, int(record.mSolo[k]), k);
            return false;
        }
    return true;
}

void cAutoMicMixer::ResetIntermediatesOnSyscall(sCrossThreadMembers& record) const
{
    // Requires an index from 1 to 10, as CheckSettings ensures.
    record.mChairThreshold = ChairThresholdLookUp[record.mChairThresholdIndex - 1];
    std::fill(std::begin(record.mInputsPerAMMCount), std::end(record.mInputsPerAMMCount), UBYTE(0));
    record.mReset = true;
    UpdateInputsToProcessOnSyscall(record);
}

void cAutoMicMixer::ResetActiveInputStateOnSyscall(sCrossThreadMembers& record) const
{
    // Cleared before counting, so that repeated calls do not add up.
    std::fill(std::begin(record.mOnCount), std::end(record.mOnCount), UBYTE(0));
    for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
        if (record.mOn[i] && record.mSlotOfInput[i] != kNoSlot && record.mAMMOfInput[i] < kNoAMM) {
            ++record.mOnCount[record.mAMMOfInput[i]];
            // Both branches give the gain and the last written gain different values (kOff and 0,
            // or 0 and kOff), so comparing the two shows a change for every input.
            record.SetInputGains(i, kOff, 0);
        } else {
            record.SetInputGains(i, 0, kOff);
        }
        // SetInputGains does not raise this summary flag, and without it GetDirtyMembers would
        // skip the gains.
        record.mAMMGainsDirty = true;
    }
    record.mOnCountDirty = true;
    // A separate pass, so that each calculation receives a record whose counts and gains are
    // complete.
    for (UBYTE i = 0; i < mNumberOfInputs; ++i)
        CalculateAMMInputGainFromLocal(i, record);
}

// Each input gets two links: for input 3, mixer parameter 0x7083 feeds 0x121F and 0x70C3 feeds
// 0x119F. Each of these ranges has room for exactly 64 inputs before the next one starts.
void cAutoMicMixer::CreateStaticAssignments()
{
    for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
        QueueParameterLink("Mixer", UWORD(kMixerInputMute + i), kName, UWORD(M_FIRST_MUTE + i), true, false);
        QueueParameterLink("Mixer", UWORD(kMixerTotalInputGain + i), kName, UWORD(M_FADER + i), true, false);
    }
}

// ---- Hand-over ----

cAutoMicMixer::sCrossThreadMembers cAutoMicMixer::Scratch()
{
    // The returned copy is made before the lock is released, so it is consistent and can then be
    // edited without holding the mutex.
    std::lock_guard<std::mutex> lock(mSettingsMutex);
    return mControl;
}

void cAutoMicMixer::HandOver(sCrossThreadMembers& scratch)
{
    {
        // The inner block releases this mutex before FlushDataToUSBFromSyscall takes the other
        // one. Holding both here would reverse the audio side's lock order and could deadlock.
        std::lock_guard<std::mutex> lock(mSettingsMutex);
        // Clears the scratch's flags, so each scratch is good for one hand-over. Its single
        // settings overwrite those in the control copy even if they were not edited.
        mControl.GetDirtyMembers(scratch);
        StoreSettings();
    }
    FlushDataToUSBFromSyscall();
}

// Only raises the pending flag; the data stays in the control copy. Several calls before the audio
// side looks merge into one, while the dirty flags there accumulate.
void cAutoMicMixer::FlushDataToUSBFromSyscall()
{
    std::lock_guard<std::mutex> lock(mHandOverMutex);
    mHandOverPending = true;
}

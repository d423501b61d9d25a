/*
 * Assigns a unit's mono inputs to one, two, four or eight automatic mixers and sets each input's
 * output gain, either by gating mics and lowering them as more open or by sharing gain by level.
 * Messages edit mControl, or a scratch copy that HandOver merges back, and dirty flags mark what
 * changed. TickEvent merges mControl into mAudio, reads the meters, computes gains and writes the
 * words; ActionTick then reports them. An input needs a slot before it can be on, and must be on
 * to become solo or chair. Where mHandOverMutex and mSettingsMutex nest, mHandOverMutex comes
 * first.
 */
#include "UnitFirmware/Core/AutoMicMixer.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "UnitFirmware/Core/Blocks/BiquadFunctions.h"
#include "UnitFirmware/Core/CoeffLookup.h"
#include "UnitFirmware/Core/FPGAInputProc.h"
#include "UnitFirmware/Core/MeterTodBLookup.h"
#include "UnitFirmware/Core/MeteringDriverBase.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Gains here run at 256 steps a dB, so a priority within 51 steps of zero, about 0.2 dB either
// way, is taken as zero by SetPriorityLevel.
constexpr SWORD kPriorityDeadBand = 51;
// One over the square root of two, the Q of a second-order Butterworth filter, which gives both
// side-chain filters a response without a peak at the corner.
constexpr double kSideChainQ = 0.707106781187;
// Floor for the side-chain low-pass corner; a stored code that decodes to a lower frequency is
// raised to it when the coefficients are computed, while the code itself stays as it was sent.
constexpr double kLowestLowPass = 40.0;

// The slot layout divides the inputs into equal blocks, one per AMM, so a count must pass here
// before it is used as a divisor or as a bound for the per-AMM arrays.
bool ValidAMMCount(int count)
{
    return count == 1 || count == 2 || count == 4 || count == 8;
}

// Holds a wide sum to the symmetric range -32767 to 32767, so that adding two gains cannot wrap:
// -30000 plus -5000 gives -32767 rather than a large positive gain.
SWORD Clamp16(long value)
{
    return SWORD(std::max(-32767L, std::min(32767L, value)));
}

} // namespace

// Gives the static array its storage; before C++17 an in-class constexpr array still needs this
// definition once it is indexed at run time.
constexpr SWORD cAutoMicMixer::ChairThresholdLookUp[10];

// ---- The settings record ----

cAutoMicMixer::sCrossThreadMembers::sCrossThreadMembers(UBYTE inputs, bool fourAMMs)
    : mNumberOfInputs(std::min<UBYTE>(inputs, kMaxInputs))
    , mInputsPerAMM(mNumberOfInputs)
{
    // Runs before the four-AMM branch below, which overrides part of what it sets. It uses
    // mNumberOfInputs, which the initialiser list has already limited to kMaxInputs.
    LoadStoredDefaults();
    for (int i = 0; i < kMaxInputs; ++i) {
        // The working values below are not part of the stored settings, so LoadStoredDefaults
        // leaves them alone and they are set here instead.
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
    SetAllDirty(false);
    // A four-AMM start gives each AMM a quarter of the slots, so 32 inputs make blocks of 8. AMMs
    // from index 4 up are bypassed with best mic off, the same state SetNumberOfAMMsOnSyscall
    // leaves in AMMs it removes.
    if (fourAMMs) {
        mNumberOfAMMs = 4;
        mInputsPerAMM = UBYTE(mNumberOfInputs / 4);
        for (int k = 0; k < kMaxAMMs; ++k) {
            mBestMicOn[k] = k < 4;
            mBypass[k] = k >= 4;
        }
    }
}

// Sets one AMM holding all slots, with no input assigned, on or prioritised. It raises no dirty
// flags and leaves mute, fader and the gain arrays untouched, so a caller must rebuild the derived
// values and see to the transfer itself.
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
        // Solo is an input number, and 0 is a valid one, so -1 stands for no solo.
        mSolo[k] = -1;
    }
    mMode = true;
    mChairOverrideGain = kMinus10dB;
    // At 256 steps a dB this is -40 dB, the gain of an input that is on but whose gate is closed.
    mOffAttenuation = -10240;
    mHoldTime = 150;
    mAttenPerOpenMic = 0;
    // The index counts from 1 while the table counts from 0, so index 5 goes with entry 4. The
    // audio side reads just mChairThreshold, so the two fields must change together.
    mChairThresholdIndex = 5;
    mChairThreshold = ChairThresholdLookUp[4];
    mFollowFader = true;
    mNumberOfAMMs = 1;
    mInputsPerAMM = mNumberOfInputs;
}

// Takes all values from the other record but keeps this record's own flags. The whole record is
// saved first because the assignment overwrites the flags along with the values.
void cAutoMicMixer::sCrossThreadMembers::CopyMembers(const sCrossThreadMembers& other)
{
    const sCrossThreadMembers keep = *this;
    *this = other;
    CopyDirty(keep);
}

// Must list every flag the record has: one left out here would silently take the other record's
// state in CopyMembers. Unlike SetAllDirty it includes mReset and mGainsDirty.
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

// Leaves mReset and mGainsDirty alone, since they ask the audio tick for an action rather than
// mark a group of values to copy. Callers that want those changed set them separately.
void cAutoMicMixer::sCrossThreadMembers::SetAllDirty(bool dirty)
{
    mChannelTableDirty = mOnDirty = mSoloDirty = mPriorityDirty = mBestMicOnDirty = mBypassDirty = mChairDirty =
        dirty;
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
    if (!sourceFlag)
        return;
    std::copy(std::begin(source), std::end(source), std::begin(destination));
    destinationFlag = true;
    sourceFlag = false;
}

// Never clears the destination, so flags from several hand-overs pile up until the next stage
// takes them. A change made twice before one audio tick is still carried once.
void MoveFlag(bool& source, bool& destination)
{
    if (!source)
        return;
    destination = true;
    source = false;
}

} // namespace

// Used for both hops, scratch to mControl and mControl to mAudio. Single values are copied each
// time because they have no flags; arrays move only when flagged, so the audio side's own gains
// survive a hand-over that did not touch them. The source loses its flags, so the caller must hold
// mSettingsMutex when mControl is either end.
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
    // The two reverse indexes share the channel table's flag, and MoveGroup clears that flag on
    // the next line. They must therefore be copied first, or the audio side would pair a new table
    // with old indexes.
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
    MoveGroup(source.mInputsPerAMMCountDirty, mInputsPerAMMCountDirty, source.mInputsPerAMMCount,
              mInputsPerAMMCount);
    MoveGroup(source.mMuteDirty, mMuteDirty, source.mMute, mMute);
    MoveGroup(source.mFaderDirty, mFaderDirty, source.mFader, mFader);
    MoveGroup(source.mOnCountDirty, mOnCountDirty, source.mOnCount, mOnCount);
    // The group flag is a gate for the per-input flags: if it is down, none of them is looked at.
    // Inputs without their own flag keep the destination's value, which on the audio side may be
    // newer than the source's.
    if (source.mLastWrittenGainsDirty) {
        for (int i = 0; i < kMaxInputs; ++i)
            if (source.mLastWrittenGainDirty[i]) {
                mLastWrittenGain[i] = source.mLastWrittenGain[i];
                MoveFlag(source.mLastWrittenGainDirty[i], mLastWrittenGainDirty[i]);
            }
        MoveFlag(source.mLastWrittenGainsDirty, mLastWrittenGainsDirty);
    }
    if (source.mAMMGainsDirty) {
        for (int i = 0; i < kMaxInputs; ++i)
            if (source.mAMMGainDirty[i]) {
                mAMMGain[i] = source.mAMMGain[i];
                MoveFlag(source.mAMMGainDirty[i], mAMMGainDirty[i]);
            }
        MoveFlag(source.mAMMGainsDirty, mAMMGainsDirty);
    }
    // Moved without a group flag, as mChanged marks an input whose output word must be written
    // even if its gain equals the last one written.
    for (int i = 0; i < kMaxInputs; ++i)
        MoveFlag(source.mChanged[i], mChanged[i]);
}

// Keeps the table and both reverse indexes in step. With 8 inputs per AMM, slot 17 belongs to AMM
// 2 (17 / 8). The slot must be empty and the input unassigned beforehand, because no earlier entry
// is cleared here.
void cAutoMicMixer::sCrossThreadMembers::SetAMMChannel(UBYTE slot, UBYTE input)
{
    mChannelTable[slot] = input;
    mSlotOfInput[input] = slot;
    mAMMOfInput[input] = mInputsPerAMM ? slot / mInputsPerAMM : kNoAMM;
    mChannelTableDirty = true;
}

// Takes the slot as an argument because the reverse index that names it is wiped here. The input's
// on, solo, chair and priority states stay as they are; UnassignInputFromAMMOnSyscall clears those
// first.
void cAutoMicMixer::sCrossThreadMembers::UnSetAMMChannel(UBYTE slot, UBYTE input)
{
    mChannelTable[slot] = kEmptySlot;
    mSlotOfInput[input] = kNoSlot;
    mAMMOfInput[input] = kNoAMM;
    mChannelTableDirty = true;
}

void cAutoMicMixer::sCrossThreadMembers::ReInitialiseAMMChannelIndex()
{
    for (int i = 0; i < kMaxInputs; ++i) {
        mSlotOfInput[i] = kNoSlot;
        mAMMOfInput[i] = kNoAMM;
    }
}

// Rebuilds both reverse indexes from the channel table, needed after the table was filled from
// storage or a status message. mInputsPerAMM must already match the AMM count, or inputs would
// land in the wrong AMM. Entries that name no input are skipped.
void cAutoMicMixer::sCrossThreadMembers::ReCalculateAMMChannelIndex()
{
    ReInitialiseAMMChannelIndex();
    for (int slot = 0; slot < mNumberOfInputs; ++slot) {
        const UWORD input = mChannelTable[slot];
        if (input < mNumberOfInputs) {
            mSlotOfInput[input] = UBYTE(slot);
            mAMMOfInput[input] = mInputsPerAMM ? eAMMNumber(slot / mInputsPerAMM) : kNoAMM;
        }
    }
}

// Walks the slots rather than the inputs, so an input that is flagged on but holds no slot does
// not count. The result also goes to mAnyOn, which decides whether the audio tick does any mixing
// at all.
bool cAutoMicMixer::sCrossThreadMembers::CheckAreAnyAMMActive()
{
    mAnyOn = false;
    for (int slot = 0; slot < mNumberOfInputs && !mAnyOn; ++slot) {
        const UWORD input = mChannelTable[slot];
        mAnyOn = input < mNumberOfInputs && mOn[input];
    }
    return mAnyOn;
}

// The order of the test matters: an unassigned input has no AMM number that could index mBypass,
// so it is answered before the lookup.
bool cAutoMicMixer::sCrossThreadMembers::TreatInputChannelAsBypassedAMM(UBYTE input) const
{
    return mAMMOfInput[input] >= kNoAMM || mBypass[mAMMOfInput[input]];
}

// Raises all three levels of flag: the input's own, the group's, and mGainsDirty, which makes the
// audio tick take the hand-over even when no input is on.
void cAutoMicMixer::sCrossThreadMembers::SetSendGain(UBYTE input, SWORD gain)
{
    mAMMGain[input] = gain;
    mAMMGainDirty[input] = true;
    mAMMGainsDirty = true;
    mChanged[input] = true;
    mGainsDirty = true;
}

// Changes what the audio side believes it wrote last. Setting this apart from the wanted gain
// makes the comparison in SendGainControlMessageToFPGAOnUSB see a difference.
void cAutoMicMixer::sCrossThreadMembers::SetPrevSendGain(UBYTE input, SWORD gain)
{
    mLastWrittenGain[input] = gain;
    mLastWrittenGainDirty[input] = true;
    mLastWrittenGainsDirty = true;
}

// Sets the wanted and the last written gain as a pair, with callers passing two different values
// so that the next send cannot mistake the input for unchanged. mChanged forces the same write by
// itself.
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
        // The two mute sources start out different: the first is taken as muted until its own
        // message says otherwise, the second as open.
        mFirstMute[i] = true;
        mSecondMute[i] = false;
        mGainSharingReport[i] = kOff;
        mReportGains[i] = 0;
    }
    for (UWORD& channel : mLastOpenChannel)
        channel = kNoLastOpenChannel;
    // 2. The order and widths of the cells are the stored format.
    const UBYTE n = mNumberOfInputs;
    // Gains, solos and table entries take two bytes, flags one. The per-input areas are sized by
    // this unit's input count, so the layout differs between units with different counts.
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
        // Base addresses are looked up once because the audio tick needs them for each output
        // word. Writing unity at once lets the inputs pass at full gain until the first tick sets
        // them.
        mChannelBase[i] = cFPGAInputProc::GetChannelBaseAddress(i);
        if (mInputProcessor)
            mInputProcessor->WriteCoefficientMemory(UWORD(mChannelBase[i] + OUTPUT_GAIN_ADDRESS_OFFSET), kUnityWord);
    }
    // 4. Cells that the rules could not hold are treated as cells of another layout.
    bool stored = mRecord.Close();
    // Loaded values are only trial values until CheckSettings accepts them; a refusal clears the
    // flag and takes the same route as cells that were never written.
    if (stored) {
        LoadStoredSettings();
        // The block size is not stored but derived, for example 32 inputs and 4 AMMs give 8. The
        // AMM count has not been checked yet at this point, so the maximum with 1 keeps a stored
        // zero from dividing by zero.
        mControl.mInputsPerAMM = UBYTE(n / std::max<UBYTE>(mControl.mNumberOfAMMs, 1));
        stored = CheckSettings(mControl, "Stored settings");
    }
    if (stored) {
        // The reverse indexes are not stored either, and the steps that follow rely on them to
        // find an input's slot and AMM.
        mControl.ReCalculateAMMChannelIndex();
    } else {
        mControl.LoadStoredDefaults();
        // The filter codes and the PAFL source exist only in their cells, not in the record, so
        // LoadStoredDefaults and StoreSettings do not cover them.
        mHPFCode.Set(kDefaultHPFCode);
        mLPFCode.Set(kDefaultLPFCode);
        mPAFLSource.Set(0);
        StoreSettings();
        // Comes after the cells have been filled, so the sentinels mark a complete set of
        // defaults.
        mRecord.WriteSentinels();
    }
    // 5.
    ValidateInputStereoStatusOnSyscall(mControl);
    // 6, 7.
    ResetIntermediatesOnSyscall(mControl);
    // Counts the inputs that are on, so it has to follow the stereo check, which may have switched
    // some off and taken their slots.
    ResetActiveInputStateOnSyscall(mControl);
    // 8.
    for (UBYTE i = 0; i < n; ++i)
        mReportGains[i] = !mControl.mOn[i] || mControl.TreatInputChannelAsBypassedAMM(i) ? 0 : kOff;
    mReportChanged = true;
    // 9.
    CreateStaticAssignments();
    // Stores once more because the stereo check may have removed assignments since the cells were
    // read.
    StoreSettings();
    // Replaces the four-AMM layout mAudio was constructed with, so both sides start from the same
    // settings.
    mAudio.CopyMembers(mControl);
    // The preparation raised flags for values that both records now hold, so there is nothing left
    // for them to carry. mReset is set afterwards on both, which makes the first mixing tick clear
    // its gates, counters and levels.
    mControl.SetAllDirty(false);
    mAudio.SetAllDirty(false);
    mControl.mReset = mAudio.mReset = true;
}

cAutoMicMixer::~cAutoMicMixer()
{
    Unregister();
}

// Reads the cells without judging them; CheckSettings must follow before any value is used as an
// index or divisor. The two-byte arrays go through memcpy because the cells are plain bytes with
// no promise of alignment. No flags are raised, and mInputsPerAMM, the threshold and the reverse
// indexes still have to be derived.
void cAutoMicMixer::LoadStoredSettings()
{
    const UBYTE n = mNumberOfInputs;
    sCrossThreadMembers& c = mControl;
    for (UBYTE i = 0; i < n; ++i) {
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

// Writes the whole record each time rather than the changed part, in the same widths
// LoadStoredSettings reads. Mute and fader are left out, as they arrive again from their sources.
// After construction it is called with mSettingsMutex held.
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

// The rules that the rest of the code indexes by: a valid AMM count, a threshold index from 1 to
// 10, no input in two slots, and a solo that is -1 or a real input. It looks at stored and
// received records alike and changes nothing, so a refusal leaves the settings in force.
bool cAutoMicMixer::CheckSettings(const sCrossThreadMembers& record, const char* what) const
{
    if (!ValidAMMCount(record.mNumberOfAMMs)) {
        DEBUG_ERR_TRACE("AMM - %s refused: %d AMMs", what, int(record.mNumberOfAMMs));
        return false;
    }
    if (record.mChairThresholdIndex < 1 || record.mChairThresholdIndex > 10) {
        DEBUG_ERR_TRACE("AMM - %s refused: chair threshold index %d", what, int(record.mChairThresholdIndex));
        return false;
    }
    // Two slots with the same input would leave one of them without a matching reverse index, and
    // the input would be processed in two places.
    bool seen[kMaxInputs] = {};
    for (int slot = 0; slot < mNumberOfInputs; ++slot) {
        const UWORD input = record.mChannelTable[slot];
        if (input == kEmptySlot)
            continue;
        if (input >= mNumberOfInputs || seen[input]) {
            DEBUG_ERR_TRACE("AMM - %s refused: slot %d holds input %d", what, slot, int(input));
            return false;
        }
        seen[input] = true;
    }
    for (int k = 0; k < kMaxAMMs; ++k)
        if (record.mSolo[k] != -1 && (record.mSolo[k] < 0 || record.mSolo[k] >= mNumberOfInputs)) {
            DEBUG_ERR_TRACE("AMM - %s refused: solo %d of AMM %d", what, int(record.mSolo[k]), k);
            return false;
        }
    return true;
}

// Recomputes what follows from the settings: the threshold from its index, the per-AMM lists and
// their counts. It needs a checked threshold index, since index 0 would read before the table, and
// it asks the audio side to start its gates afresh.
void cAutoMicMixer::ResetIntermediatesOnSyscall(sCrossThreadMembers& record) const
{
    record.mChairThreshold = ChairThresholdLookUp[record.mChairThresholdIndex - 1];
    std::fill(std::begin(record.mInputsPerAMMCount), std::end(record.mInputsPerAMMCount), UBYTE(0));
    record.mReset = true;
    UpdateInputsToProcessOnSyscall(record);
}

// Rebuilds the on counts from nothing and gives each input a wanted gain that differs from its
// last written one: off and 0 for an active input, 0 and off for the rest. An input flagged on
// without a slot is treated as off. The input gain words are then written to the DSP directly.
void cAutoMicMixer::ResetActiveInputStateOnSyscall(sCrossThreadMembers& record) const
{
    std::fill(std::begin(record.mOnCount), std::end(record.mOnCount), UBYTE(0));
    for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
        if (record.mOn[i] && record.mSlotOfInput[i] != kNoSlot && record.mAMMOfInput[i] < kNoAMM) {
            ++record.mOnCount[record.mAMMOfInput[i]];
            record.SetInputGains(i, kOff, 0);
        } else {
            record.SetInputGains(i, 0, kOff);
        }
        // SetInputGains raises the input's own flag but not the group flag, and without the group
        // flag GetDirtyMembers would pass over these gains. On the audio side the same flag makes
        // the next send write all inputs.
        record.mAMMGainsDirty = true;
    }
    record.mOnCountDirty = true;
    for (UBYTE i = 0; i < mNumberOfInputs; ++i)
        CalculateAMMInputGainFromLocal(i, record);
}

// Links the mixer's mute and total gain of each input to this object's first mute and fader
// parameters, so those changes come in through ParameterMessage. The second mute gets no link
// here.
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
    // The lock covers just the copy; the caller then edits its scratch record at leisure without
    // holding up the audio tick. The copy includes flags that mControl has not yet passed on.
    std::lock_guard<std::mutex> lock(mSettingsMutex);
    return mControl;
}

void cAutoMicMixer::HandOver(sCrossThreadMembers& scratch)
{
    {
        // The settings lock is released before FlushDataToUSBFromSyscall takes mHandOverMutex.
        // TickEvent takes the two in the order hand-over, then settings, so nesting them the other
        // way round here could deadlock.
        std::lock_guard<std::mutex> lock(mSettingsMutex);
        mControl.GetDirtyMembers(scratch);
        StoreSettings();
    }
    FlushDataToUSBFromSyscall();
}

// Copies nothing itself, it just marks that mControl has news. The next TickEvent collects it, so
// several calls between two ticks end in one transfer.
void cAutoMicMixer::FlushDataToUSBFromSyscall()
{
    std::lock_guard<std::mutex> lock(mHandOverMutex);
    mHandOverPending = true;
}

// ---- Messages ----

bool cAutoMicMixer::HasPayload(const cVNNetMessage& message, UWORD length) const
{
    if (message.GetLength() >= length)
        return true;
    DEBUG_ERR_TRACE("AMM - message 0x%X of %d bytes is shorter than its %d bytes; ignored", message.GetMethod(),
                    message.GetLength(), length);
    return false;
}

void cAutoMicMixer::EntrypointMessage(cVNNetMessage& message)
{
    // Parameters are recognised by their method range first; what remains is either a whole-store
    // request or belongs to the base class. The recall variant is dropped without a reply while
    // mRecallFilter is set.
    const UWORD method = message.GetMethod();
    if (method >= PARAMETER_BASE && method < PARAMETER_BASE + kNumberOfParameters) {
        ParameterMessage(message);
        return;
    }
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); break;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); break;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mRecallFilter)
            SetStatus(message);
        break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

// Turns the method number into a handler and an index by subtracting the range's start. Ranges are
// as long as this unit's input count, so a handler never receives an input number outside it;
// per-AMM ranges cover kMaxAMMs, and those handlers compare with the current count themselves.
void cAutoMicMixer::ParameterMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    const int n = mNumberOfInputs;
    auto inRange = [method](UWORD first, int count) { return method >= first && method < first + count; };
    if (inRange(M_ON, n)) {
        SetActiveIPsOnSyscall(message, UBYTE(method - M_ON));
    } else if (method == M_NUMBER_OF_AMMS) {
        SetNumberOfAMMsOnSyscall(message);
    } else if (method == M_CHANNELS) {
        SetAMMChannelsOnSyscall(message);
    } else if (method == M_OFF_ATTENUATION || method == M_HOLD_TIME || method == M_ATTEN_PER_OPEN_MIC ||
               method == M_MODE || method == M_CHAIR_OVERRIDE || method == M_CHAIR_THRESHOLD) {
        SetSingleValue(message);
    } else if (inRange(M_PRIORITY, n)) {
        SetPriorityLevel(message, UBYTE(method - M_PRIORITY));
    } else if (method == M_HPF || method == M_LPF) {
        SetFilterCode(message, method == M_HPF);
    } else if (inRange(M_SOLO, n)) {
        SetChannelSoloFromMessage(message, UBYTE(method - M_SOLO));
    } else if (inRange(M_CHAIR, n)) {
        SetChairChannelFromMessage(message, UBYTE(method - M_CHAIR));
    } else if (inRange(M_BEST_MIC_ON, kMaxAMMs)) {
        SetBMO(message, UBYTE(method - M_BEST_MIC_ON));
    } else if (inRange(M_RELAYED_GAIN, n)) {
        // A relayed gain is passed on to the others as it came; nothing is stored, and a reader of
        // this parameter gets 0.
        InformOtherObjects(message);
    } else if (inRange(M_BYPASS, kMaxAMMs)) {
        SetBypass(message, UBYTE(method - M_BYPASS));
    } else if (method == M_FOLLOW_FADER) {
        SetFollowFaderMode(message);
    } else if (inRange(M_FADER, n)) {
        SetAMMFaderGain(message, UBYTE(method - M_FADER));
    } else if (inRange(M_SECOND_MUTE, n)) {
        SetChannelMute(message, UBYTE(method - M_SECOND_MUTE), true);
    } else if (inRange(M_FIRST_MUTE, n)) {
        SetChannelMute(message, UBYTE(method - M_FIRST_MUTE), false);
    } else if (method == M_PAFL_SOURCE) {
        SetAMMInputPAFLSource(message);
    } else {
        // The report, the mute states and the methods of inputs the unit does not have.
        cNetObject::EntrypointMessage(message);
    }
}

void cAutoMicMixer::InformUBYTE(UWORD method, UBYTE value)
{
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUBYTE(value);
    InformOutgoing(method);
}

void cAutoMicMixer::InformUWORD(UWORD method, UWORD value)
{
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUWORD(value);
    InformOutgoing(method);
}

// Reports the value held in mControl, not the one a message asked for. It therefore serves as the
// answer to a refused change, and after an accepted one it must come after the hand-over.
void cAutoMicMixer::InformStoredValue(UWORD method)
{
    if (WriteParameterValue(method, mOutgoingMessage))
        InformOutgoing(method);
}

// Expects the payload to be in mOutgoingMessage already and resets the addressing, so that nothing
// is left from the message's previous use.
void cAutoMicMixer::InformOutgoing(UWORD method)
{
    cVNNetMessage& message = mOutgoingMessage;
    message.SetConnectionId(cVNNetMessage::kNoConnection);
    message.SetDestination(cVNNetMessage::kNoHandle);
    message.SetSource(cVNNetMessage::kNoHandle);
    message.SetMethod(method);
    InformOtherObjects(message);
}

// Encodes one parameter as its message would carry it, and returns false for a method it does not
// know so that the caller can fall back. It serves both new links and InformStoredValue, so its
// encodings must match what the setters decode.
bool cAutoMicMixer::WriteParameterValue(UWORD method, cVNNetMessage& message)
{
    const int n = mNumberOfInputs;
    const sCrossThreadMembers& c = mControl;
    auto inRange = [method](UWORD first, int count) { return method >= first && method < first + count; };
    message.SetLength(0);
    if (method == M_GAIN_REPORT) {
        // PackOutputGainMessage builds its result in mOutgoingMessage, so here the message must be
        // a different buffer, as mReplyMessage is. The gains are then copied across at two bytes
        // each.
        PackOutputGainMessage(true);
        message.SetLength(0);
        for (int i = 0; i < n; ++i)
            message.AppendDataBufferSWORD(mOutgoingMessage.GetDataBufferSWORD(2 * i));
        return true;
    }
    if (inRange(M_ON, n))
        message.AppendDataBufferUBYTE(BoolToUBYTE(c.mOn[method - M_ON]));
    else if (method == M_NUMBER_OF_AMMS)
        message.AppendDataBufferUBYTE(c.mNumberOfAMMs);
    else if (method == M_CHANNELS)
        for (int slot = 0; slot < n; ++slot)
            message.AppendDataBufferUBYTE(UBYTE(c.mChannelTable[slot] & 0xFF));
    else if (method == M_OFF_ATTENUATION)
        message.AppendDataBufferUWORD(GainToUWORD(c.mOffAttenuation));
    else if (method == M_HOLD_TIME)
        message.AppendDataBufferUWORD(c.mHoldTime);
    else if (method == M_ATTEN_PER_OPEN_MIC)
        message.AppendDataBufferUBYTE(c.mAttenPerOpenMic);
    else if (inRange(M_PRIORITY, n))
        message.AppendDataBufferUWORD(GainToUWORD(c.mPriority[method - M_PRIORITY]));
    else if (method == M_MODE)
        message.AppendDataBufferUBYTE(BoolToUBYTE(c.mMode));
    else if (method == M_HPF)
        message.AppendDataBufferUWORD(mHPFCode.Get());
    else if (method == M_LPF)
        message.AppendDataBufferUWORD(mLPFCode.Get());
    else if (inRange(M_SOLO, n))
        message.AppendDataBufferUBYTE(BoolToUBYTE(ChannelIsSoloedOnSyscall(UBYTE(method - M_SOLO), c)));
    else if (inRange(M_CHAIR, n))
        message.AppendDataBufferUBYTE(BoolToUBYTE(c.mChair[method - M_CHAIR]));
    else if (method == M_CHAIR_OVERRIDE)
        message.AppendDataBufferUWORD(GainToUWORD(c.mChairOverrideGain));
    else if (inRange(M_BEST_MIC_ON, kMaxAMMs))
        message.AppendDataBufferUBYTE(BoolToUBYTE(c.mBestMicOn[method - M_BEST_MIC_ON]));
    else if (inRange(M_RELAYED_GAIN, n))
        message.AppendDataBufferUWORD(GainToUWORD(0));
    else if (method == M_CHAIR_THRESHOLD)
        message.AppendDataBufferUWORD(UWORD(0x8000 + 16 * c.mChairThresholdIndex));
    else if (inRange(M_BYPASS, kMaxAMMs))
        message.AppendDataBufferUBYTE(BoolToUBYTE(c.mBypass[method - M_BYPASS]));
    else if (method == M_FOLLOW_FADER)
        message.AppendDataBufferUBYTE(BoolToUBYTE(c.mFollowFader));
    else if (inRange(M_MUTE_STATE, n))
        message.AppendDataBufferUBYTE(BoolToUBYTE(c.mMute[method - M_MUTE_STATE]));
    else if (method == M_PAFL_SOURCE)
        message.AppendDataBufferSBYTE(SBYTE(mPAFLSource.Get()));
    else
        return false;
    return true;
}

// Sends a newly linked object the present value, addressed to that object's own method, so it does
// not have to wait for the next change.
void cAutoMicMixer::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (!WriteParameterValue(sourceMethod, mReplyMessage)) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// Runs on request after the audio tick has published gains, which keeps message building out of
// the audio tick. If nothing changed since the last report it sends nothing.
void cAutoMicMixer::ActionTick()
{
    if (!PackOutputGainMessage(false))
        return;
    cVNNetMessage& message = mOutgoingMessage;
    message.SetConnectionId(cVNNetMessage::kNoConnection);
    message.SetDestination(cVNNetMessage::kNoHandle);
    message.SetSource(cVNNetMessage::kNoHandle);
    message.SetMethod(M_GAIN_REPORT);
    InformOtherObjects(message);
}

// Shares mReportGains with the audio tick. The gains are copied to a local array under the lock
// and the message is built after it, so the audio tick waits as briefly as possible. Clearing the
// flag under the same lock means a change that arrives just afterwards raises it again.
bool cAutoMicMixer::PackOutputGainMessage(bool always)
{
    SWORD gains[kMaxInputs];
    {
        std::lock_guard<std::mutex> lock(mReportMutex);
        if (!mReportChanged && !always)
            return false;
        std::copy(std::begin(mReportGains), std::end(mReportGains), std::begin(gains));
        mReportChanged = false;
    }
    mOutgoingMessage.SetLength(0);
    for (UBYTE i = 0; i < mNumberOfInputs; ++i)
        mOutgoingMessage.AppendDataBufferSWORD(gains[i]);
    return true;
}

// ---- Status ----

void cAutoMicMixer::WriteStatus(cVNNetMessage& message) const
{
    const sCrossThreadMembers& c = mControl;
    const UBYTE n = mNumberOfInputs;
    message.SetLength(0);
    // Six bytes per input: one for on, two for its slot, two for priority, one for chair. The
    // other fields add 50, so 32 inputs take 242 bytes.
    message.SetMinCapacity(UWORD(6 * n + 50));
    message.AppendDataBufferUBYTE(AMM_VERSION2);
    message.AppendDataBufferUBYTE(n);
    for (UBYTE i = 0; i < n; ++i)
        message.AppendDataBufferUBYTE(BoolToUBYTE(c.mOn[i]));
    for (SWORD solo : c.mSolo)
        message.AppendDataBufferSWORD(solo);
    message.AppendDataBufferUBYTE(c.mNumberOfAMMs);
    for (UBYTE slot = 0; slot < n; ++slot)
        message.AppendDataBufferUWORD(c.mChannelTable[slot]);
    message.AppendDataBufferUBYTE(BoolToUBYTE(c.mMode));
    message.AppendDataBufferUWORD(mHPFCode.Get());
    message.AppendDataBufferUWORD(mLPFCode.Get());
    message.AppendDataBufferUWORD(GainToUWORD(c.mOffAttenuation));
    // The status carries the hold time doubled and SetStatus halves it again: 150 is sent as 300.
    // The single hold-time parameter carries it undoubled, so the two must not share a conversion.
    message.AppendDataBufferUWORD(UWORD(c.mHoldTime * 2));
    message.AppendDataBufferUBYTE(c.mAttenPerOpenMic);
    for (UBYTE i = 0; i < n; ++i)
        message.AppendDataBufferUWORD(GainToUWORD(c.mPriority[i]));
    for (UBYTE i = 0; i < n; ++i)
        message.AppendDataBufferUBYTE(BoolToUBYTE(c.mChair[i]));
    message.AppendDataBufferUWORD(GainToUWORD(c.mChairOverrideGain));
    for (bool on : c.mBestMicOn)
        message.AppendDataBufferUBYTE(BoolToUBYTE(on));
    // The index travels as 0x8000 plus 16 per step, so index 5 becomes 0x8050.
    message.AppendDataBufferUWORD(UWORD(0x8000 + 16 * c.mChairThresholdIndex));
    for (bool bypass : c.mBypass)
        message.AppendDataBufferUBYTE(BoolToUBYTE(bypass));
    message.AppendDataBufferUBYTE(BoolToUBYTE(c.mFollowFader));
}

void cAutoMicMixer::GetStatus(const cVNNetMessage& request)
{
    WriteStatus(mReplyMessage);
    AddressReplyTo(request, M_REPLY_OK);
    SyscallSendMessage(mReplyMessage);
}

// Replaces all settings or none. Everything is read into a scratch record and checked before a
// cell or mControl is touched. Afterwards the derived values are rebuilt in the order they depend
// on one another, the record is handed over, and the new values are reported one by one.
void cAutoMicMixer::SetStatus(const cVNNetMessage& message)
{
    // 1.
    if (!HasPayload(message, 1))
        return;
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version != AMM_VERSION1 && version != AMM_VERSION2) {
        DEBUG_ERR_TRACE("AMM - Mismatch version numbers");
        return;
    }
    const UBYTE n = mNumberOfInputs;
    // The older format has no input count and fits just a unit with 64 inputs, so its fields start
    // at byte 1. The newer one names its count, which must equal this unit's, and starts at byte
    // 2.
    int at = 1;
    if (version == AMM_VERSION2) {
        if (!HasPayload(message, 2) || message.GetDataBufferUBYTE(1) != n)
            return;
        at = 2;
    } else if (n != 64) {
        return;
    }
    // Every field is read by index: a short status is refused before anything changes.
    if (!HasPayload(message, UWORD(at + 6 * n + 48)))
        return;
    // 2.
    sCrossThreadMembers scratch = Scratch();
    for (UBYTE i = 0; i < n; ++i)
        scratch.mOn[i] = UBYTEToBool(message.GetDataBufferUBYTE(at++));
    // From here the reads must follow WriteStatus field by field, since the position moves on by
    // each field's width and a change on one side would shift all that follows.
    for (SWORD& solo : scratch.mSolo) {
        solo = message.GetDataBufferSWORD(at);
        at += 2;
    }
    scratch.mNumberOfAMMs = message.GetDataBufferUBYTE(at++);
    for (UBYTE slot = 0; slot < n; ++slot) {
        scratch.mChannelTable[slot] = message.GetDataBufferUWORD(at);
        at += 2;
    }
    scratch.mMode = UBYTEToBool(message.GetDataBufferUBYTE(at++));
    const UWORD hpf = message.GetDataBufferUWORD(at);
    const UWORD lpf = message.GetDataBufferUWORD(at + 2);
    at += 4;
    scratch.mOffAttenuation = UWORDToGain(message.GetDataBufferUWORD(at));
    scratch.mHoldTime = UWORD(message.GetDataBufferUWORD(at + 2) / 2);
    scratch.mAttenPerOpenMic = message.GetDataBufferUBYTE(at + 4);
    at += 5;
    for (UBYTE i = 0; i < n; ++i) {
        scratch.mPriority[i] = UWORDToGain(message.GetDataBufferUWORD(at));
        at += 2;
    }
    for (UBYTE i = 0; i < n; ++i)
        scratch.mChair[i] = UBYTEToBool(message.GetDataBufferUBYTE(at++));
    scratch.mChairOverrideGain = UWORDToGain(message.GetDataBufferUWORD(at));
    at += 2;
    for (bool& on : scratch.mBestMicOn)
        on = UBYTEToBool(message.GetDataBufferUBYTE(at++));
    // Undoes the offset and scale of the index: 0x8050 gives 80 / 16 = 5. A word below 0x8010
    // gives 0 or less, which the check below refuses.
    scratch.mChairThresholdIndex = SWORD((int(message.GetDataBufferUWORD(at)) - 0x8000) / 16);
    at += 2;
    for (bool& bypass : scratch.mBypass)
        bypass = UBYTEToBool(message.GetDataBufferUBYTE(at++));
    scratch.mFollowFader = UBYTEToBool(message.GetDataBufferUBYTE(at));
    // An AMM count the layout can not divide, a chair index without a threshold, a slot or solo
    // that names no input, or an input in two slots would break the rules the rest relies on.
    if (!CheckSettings(scratch, "Status"))
        return;
    // Depends on the AMM count that has just been accepted, and the index rebuild on the next line
    // divides by it.
    scratch.mInputsPerAMM = UBYTE(n / scratch.mNumberOfAMMs);
    scratch.ReCalculateAMMChannelIndex();
    // The codes wait in local variables until now because the cells take effect immediately; a
    // refused status must leave the filters as they were.
    mHPFCode.Set(hpf);
    mLPFCode.Set(lpf);
    // All these arrays were replaced wholesale without their setters, so the flags are raised by
    // hand. Without them HandOver would keep the old contents.
    scratch.mChannelTableDirty = scratch.mOnDirty = scratch.mSoloDirty = scratch.mPriorityDirty =
        scratch.mBestMicOnDirty = scratch.mBypassDirty = scratch.mChairDirty = true;
    // 3.
    ValidateInputStereoStatusOnSyscall(scratch);
    // Follows the stereo check so that the per-AMM lists and counts leave out inputs it has just
    // removed.
    ResetIntermediatesOnSyscall(scratch);
    // Reads the filter codes back from their cells, so it has to come after they are set above.
    UpdateAndCalculateSCCoeffsOnSyscall();
    // 4.
    ResetActiveInputStateOnSyscall(scratch);
    // 5.
    for (UBYTE i = 0; i < n; ++i)
        if (scratch.mOn[i] && scratch.mAMMOfInput[i] < kNoAMM && scratch.mBypass[scratch.mAMMOfInput[i]])
            scratch.SetSendGain(i, 0);
    // 6.
    HandOver(scratch);
    // 7.
    for (UBYTE i = 0; i < n; ++i)
        InformStoredValue(UWORD(M_ON + i));
    // These reports read mControl, which is why they come after the hand-over; sent earlier they
    // would announce the old settings.
    for (UBYTE i = 0; i < n; ++i)
        InformStoredValue(UWORD(M_SOLO + i));
    for (UWORD method : {M_NUMBER_OF_AMMS, M_CHANNELS, M_MODE, M_HPF, M_LPF, M_OFF_ATTENUATION, M_HOLD_TIME,
                         M_ATTEN_PER_OPEN_MIC})
        InformStoredValue(method);
    for (UBYTE i = 0; i < n; ++i)
        InformStoredValue(UWORD(M_PRIORITY + i));
    for (UBYTE i = 0; i < n; ++i)
        InformStoredValue(UWORD(M_CHAIR + i));
    InformStoredValue(M_CHAIR_OVERRIDE);
    for (UBYTE k = 0; k < kMaxAMMs; ++k)
        InformStoredValue(UWORD(M_BEST_MIC_ON + k));
    InformStoredValue(M_CHAIR_THRESHOLD);
    for (UBYTE k = 0; k < kMaxAMMs; ++k)
        InformStoredValue(UWORD(M_BYPASS + k));
    InformStoredValue(M_FOLLOW_FADER);
}

// ---- Single settings ----

void cAutoMicMixer::SetSingleValue(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // Two of these parameters are one byte wide and the others two, which decides both the length
    // check and how the value is read.
    const bool byte = method == M_ATTEN_PER_OPEN_MIC || method == M_MODE;
    if (!HasPayload(message, byte ? 1 : 2))
        return;
    const UWORD word = byte ? message.GetDataBufferUBYTE(0) : message.GetDataBufferUWORD(0);
    // A chair threshold index without an entry in the lookup is refused: it would be read
    // beyond the table. Every subscriber hears the index held.
    const int chairIndex = (int(word) - 0x8000) / 16;
    // Sixteen steps of the word make one index and the remainder is dropped, so 0x8050 and 0x8058
    // both mean 5. Words from 0x8010 to 0x80AF are accepted.
    if (method == M_CHAIR_THRESHOLD && (chairIndex < 1 || chairIndex > 10)) {
        DEBUG_ERR_TRACE("AMM - chair threshold index %d out of range; ignored", chairIndex);
        InformStoredValue(M_CHAIR_THRESHOLD);
        return;
    }
    bool changed = false;
    {
        // These values have no dirty flags, because GetDirtyMembers copies them on each transfer.
        // Editing mControl in place is therefore enough, provided the lock keeps the audio tick
        // from copying halfway.
        std::lock_guard<std::mutex> lock(mSettingsMutex);
        sCrossThreadMembers& c = mControl;
        switch (method) {
        case M_OFF_ATTENUATION: // SetGateDepth
            changed = c.mOffAttenuation != UWORDToGain(word);
            c.mOffAttenuation = UWORDToGain(word);
            break;
        case M_HOLD_TIME: // SetHoldTime
            changed = c.mHoldTime != word;
            c.mHoldTime = word;
            break;
        case M_ATTEN_PER_OPEN_MIC: // SetAttenuationPerOpenMic
            changed = c.mAttenPerOpenMic != word;
            c.mAttenPerOpenMic = UBYTE(word);
            break;
        case M_MODE: // SetMode
            changed = c.mMode != UBYTEToBool(UBYTE(word));
            c.mMode = UBYTEToBool(UBYTE(word));
            break;
        case M_CHAIR_OVERRIDE: // SetChairOverrideGain
            changed = c.mChairOverrideGain != UWORDToGain(word);
            c.mChairOverrideGain = UWORDToGain(word);
            break;
        default: // SetChairThreshold
            changed = c.mChairThresholdIndex != chairIndex;
            c.mChairThresholdIndex = SWORD(chairIndex);
            // Updated along with the index, since the gate logic compares levels with this value
            // and does not look at the index.
            c.mChairThreshold = ChairThresholdLookUp[chairIndex - 1];
            break;
        }
        if (changed)
            StoreSettings();
    }
    if (changed)
        FlushDataToUSBFromSyscall();
    // Passed on even when the value was already held, so the other objects hear each accepted
    // request.
    InformOtherObjects(message);
}

// The priority is added to the input's level when gain is shared. Values from -51 to 51 become 0
// before the comparison, so moving about within that band causes neither a store nor a hand-over.
void cAutoMicMixer::SetPriorityLevel(cVNNetMessage& message, UBYTE input)
{
    if (!HasPayload(message, 2))
        return;
    SWORD gain = UWORDToGain(message.GetDataBufferUWORD(0));
    if (gain >= -kPriorityDeadBand && gain <= kPriorityDeadBand)
        gain = 0;
    if (gain != mControl.mPriority[input]) {
        {
            std::lock_guard<std::mutex> lock(mSettingsMutex);
            mControl.mPriority[input] = gain;
            // Priorities are an array, so unlike the single values they reach the audio side only
            // if this flag is up.
            mControl.mPriorityDirty = true;
            StoreSettings();
        }
        FlushDataToUSBFromSyscall();
    }
    InformOtherObjects(message);
}

// The cells are the only copy of the codes. The audio tick does not use them, so the coefficients
// are written to the DSP from here and no hand-over is needed.
void cAutoMicMixer::SetFilterCode(cVNNetMessage& message, bool highPass)
{
    if (!HasPayload(message, 2))
        return;
    const UWORD code = message.GetDataBufferUWORD(0);
    tNonVolatileCell<UWORD>& cell = highPass ? mHPFCode : mLPFCode;
    if (code != cell.Get()) {
        cell.Set(code);
        UpdateAndCalculateSCCoeffsOnSyscall();
    }
    InformOtherObjects(message);
}

void cAutoMicMixer::SetFollowFaderMode(cVNNetMessage& message)
{
    if (!HasPayload(message, 1))
        return;
    const bool follow = UBYTEToBool(message.GetDataBufferUBYTE(0));
    if (follow != mControl.mFollowFader) {
        {
            std::lock_guard<std::mutex> lock(mSettingsMutex);
            mControl.mFollowFader = follow;
            StoreSettings();
        }
        FlushDataToUSBFromSyscall();
        // The mode decides whether the fader or 0 dB feeds the input gain word, so the word of
        // each input is computed again at once instead of waiting for its next fader move.
        for (UBYTE i = 0; i < mNumberOfInputs; ++i)
            CalculateAMMInputGainFromLocal(i, mControl);
    }
    InformOtherObjects(message);
}

void cAutoMicMixer::SetAMMInputPAFLSource(cVNNetMessage& message)
{
    if (!HasPayload(message, 1))
        return;
    const SBYTE point = message.GetDataBufferSBYTE(0);
    // Compares as signed bytes, the form in which the point arrives and is reported. A repeat of
    // the current point ends here without being passed on.
    if (point == SBYTE(mPAFLSource.Get()))
        return;
    if (point != 0 && point != 3 && point != 4 && point != 7) {
        DEBUG_ERR_TRACE("Unhandled PAFL Source Point %d", int(point));
        return;
    }
    mPAFLSource.Set(UBYTE(point));
    InformOtherObjects(message);
}

// ---- Assignments ----

bool cAutoMicMixer::IsStereoInput(UBYTE input) const
{
    return mConfiguration.IsInputStereoPair(UBYTE(input / 2));
}

// Packs the filled slots of each AMM to the front of its block so the audio tick can loop over a
// count without testing for gaps. With blocks of 4, AMM 1 holding 9, empty, 12, empty in slots 4
// to 7 is listed as 9, 12, empty, empty with count 2. It must run after any change to the table,
// the AMM count or the block size.
void cAutoMicMixer::UpdateInputsToProcessOnSyscall(sCrossThreadMembers& record) const
{
    const UBYTE p = record.mInputsPerAMM;
    for (UBYTE k = 0; k < record.mNumberOfAMMs && k < kMaxAMMs; ++k) {
        UBYTE count = 0;
        for (int slot = k * p; slot < k * p + p && slot < kMaxInputs; ++slot)
            if (record.mChannelTable[slot] != kEmptySlot)
                record.mInputsToProcess[k * p + count++] = SWORD(record.mChannelTable[slot]);
        // Clears the rest of the block, so no input from an earlier, longer list stays behind.
        for (int at = k * p + count; at < k * p + p && at < kMaxInputs; ++at)
            record.mInputsToProcess[at] = SWORD(kEmptySlot);
        record.mInputsPerAMMCount[k] = count;
    }
    // AMMs beyond the current count are emptied too, since their counts may date from a larger
    // layout.
    for (UBYTE k = record.mNumberOfAMMs; k < kMaxAMMs; ++k)
        record.mInputsPerAMMCount[k] = 0;
    record.mInputsToProcessDirty = true;
    record.mInputsPerAMMCountDirty = true;
}

// Puts an input into a given column of an AMM and switches it on at once. The slot is set before
// the on state, because switching on needs the AMM number. It returns false without changing the
// record if any rule fails. The per-AMM count it checks comes from the last
// UpdateInputsToProcessOnSyscall, which the caller must run before and after a batch.
bool cAutoMicMixer::AssignInputToAMMOnSyscall(UBYTE input, eAMMNumber amm, UBYTE column,
                                              sCrossThreadMembers& record)
{
    // 1.
    if (amm >= kNoAMM || input >= mNumberOfInputs) {
        DEBUG_ERR_TRACE("Invalid Input or AMM - Input: %d AMM: %d", int(input), int(amm));
        return false;
    }
    // 2.
    if (record.mSlotOfInput[input] != kNoSlot || amm >= record.mNumberOfAMMs ||
        record.mInputsPerAMMCount[amm] >= record.mInputsPerAMM)
        return false;
    // 3.
    const UBYTE slot = UBYTE(amm * record.mInputsPerAMM + column);
    // The slot number is AMM times block size plus column: AMM 2, column 3 with blocks of 8 is
    // slot 19. It must be free, and an input of a stereo pair is refused.
    if (slot >= mNumberOfInputs || record.mChannelTable[slot] != kEmptySlot || IsStereoInput(input))
        return false;
    // 4.
    record.SetAMMChannel(slot, input);
    // 5.
    UpdateActiveInputStateOnSyscall(true, input, record);
    // 6.
    InformBool(UWORD(M_ON + input), true);
    return true;
}

// Takes an input out of its AMM and resets solo, chair, on and priority, telling the others about
// each. The slot is released last, since the earlier steps find the AMM through it. The caller
// still has to rebuild the process lists and hand the record over.
bool cAutoMicMixer::UnassignInputFromAMMOnSyscall(UBYTE input, sCrossThreadMembers& record)
{
    // 1.
    if (record.mSlotOfInput[input] == kNoSlot)
        return false;
    // 2.
    record.mChanged[input] = true;
    // An unassigned input must go back to unity. This makes the audio tick accept the hand-over
    // and write that word even if this was the last input on.
    record.mGainsDirty = true;
    // 3.
    const eAMMNumber amm = record.mAMMOfInput[input];
    if (amm < kNoAMM) {
        if (record.mSolo[amm] == input) {
            record.mSolo[amm] = -1;
            record.mSoloDirty = true;
        }
        InformBool(UWORD(M_SOLO + input), false);
    }
    // 4.
    if (record.mChair[input]) {
        record.mChair[input] = false;
        record.mChairDirty = true;
        InformBool(UWORD(M_CHAIR + input), false);
    }
    // 5.
    if (record.mOn[input]) {
        // Runs while the AMM number is still known, so that the right on count goes down. Solo and
        // chair are already clear by now and are not reported a second time.
        UpdateActiveInputStateOnSyscall(false, input, record);
        InformBool(UWORD(M_ON + input), false);
    }
    // 6.
    record.mPriority[input] = 0;
    record.mPriorityDirty = true;
    InformUWORD(UWORD(M_PRIORITY + input), GainToUWORD(0));
    // 7.
    record.UnSetAMMChannel(record.mSlotOfInput[input], input);
    // Needs the slot to be free already, as it looks for active inputs in the channel table.
    record.CheckAreAnyAMMActive();
    return true;
}

// Keeps four things together when an input goes on or off: its flag, its AMM's on count, mAnyOn
// and its pair of gains. An unassigned input can be switched off but not on. It reports chair and
// solo when they are dropped, while the on state itself is reported by the caller.
void cAutoMicMixer::UpdateActiveInputStateOnSyscall(bool on, UBYTE input, sCrossThreadMembers& record)
{
    // 1.
    if (on == record.mOn[input])
        return;
    const eAMMNumber amm = record.mAMMOfInput[input];
    // 2.
    if (on && amm >= kNoAMM) {
        DEBUG_ERR_TRACE("Cannot set unassigned input to active.");
        return;
    }
    // 3.
    record.mOn[input] = on;
    record.mOnDirty = true;
    // Follows the change of mOn, which it reads; the audio tick starts or stops mixing by its
    // result.
    record.CheckAreAnyAMMActive();
    if (on) {
        // 4. The first gain written after switching on always differs from the last.
        ++record.mOnCount[amm];
        record.mOnCountDirty = true;
        // A bypassed AMM passes its inputs at 0 dB, so the input starts there; otherwise it starts
        // closed and the gain calculation brings it up.
        const bool bypassed = record.mBypass[amm];
        record.SetInputGains(input, bypassed ? SWORD(0) : kOff, bypassed ? kOff : SWORD(0));
        CalculateAMMInputGainFromLocal(input, record);
        return;
    }
    // 5.
    if (amm < kNoAMM) {
        // The count is an unsigned byte, so taking one from zero would make it 255.
        if (record.mOnCount[amm] > 0)
            --record.mOnCount[amm];
        record.mOnCountDirty = true;
    }
    record.SetInputGains(input, 0, kOff);
    // An input that is off can be neither chair nor solo. A solo left behind would hold the AMM's
    // other inputs down at -96 dB.
    if (record.mChair[input]) {
        record.mChair[input] = false;
        record.mChairDirty = true;
        InformBool(UWORD(M_CHAIR + input), false);
    }
    if (amm < kNoAMM && record.mSolo[amm] == input) {
        record.mSolo[amm] = -1;
        record.mSoloDirty = true;
        InformBool(UWORD(M_SOLO + input), false);
    }
}

void cAutoMicMixer::SendAMMChannelsMessageOnSyscall()
{
    InformStoredValue(M_CHANNELS);
}

// Changes the table in two passes, first freeing slots and then filling them, so inputs can trade
// places. If slots 0 and 1 hold 3 and 5 and the message wants 5 and 3, a single pass would refuse
// 5 because it still had a slot.
void cAutoMicMixer::SetAMMChannelsOnSyscall(cVNNetMessage& message)
{
    const UBYTE n = mNumberOfInputs;
    if (!HasPayload(message, n))
        return;
    // Reads one wanted slot, treating a number the unit does not have as empty. The trace is
    // requested in the first pass alone, so a bad byte is reported once.
    auto wanted = [&message, n](UBYTE slot, bool report) {
        const UBYTE byte = message.GetDataBufferUBYTE(slot);
        if (byte == kEmptySlot || byte < n)
            return UWORD(byte);
        if (report)
            DEBUG_ERR_TRACE("Invalid input number: %d", int(byte));
        return UWORD(kEmptySlot);
    };
    // 1.
    sCrossThreadMembers scratch = Scratch();
    bool unassigned = false;
    for (UBYTE slot = 0; slot < n; ++slot) {
        const UWORD held = scratch.mChannelTable[slot];
        const UWORD input = wanted(slot, true);
        // An input that already sits where the message wants it is left alone and so keeps its
        // priority, chair and solo.
        if (held != kEmptySlot && held != input)
            unassigned = UnassignInputFromAMMOnSyscall(UBYTE(held), scratch) || unassigned;
    }
    // Refreshes the per-AMM counts before the second pass; with old counts a full AMM would refuse
    // new inputs although slots have just been freed.
    if (unassigned)
        UpdateInputsToProcessOnSyscall(scratch);
    // 2.
    bool failed = false;
    bool assigned = false;
    const UBYTE p = scratch.mInputsPerAMM;
    for (UBYTE slot = 0; slot < n; ++slot) {
        const UWORD input = wanted(slot, false);
        if (input == scratch.mChannelTable[slot] || input == kEmptySlot)
            continue;
        // With blocks of 8, slot 19 becomes AMM 2, column 3. A refusal does not stop the loop, so
        // the remaining slots are still filled.
        if (AssignInputToAMMOnSyscall(UBYTE(input), eAMMNumber(slot / p), UBYTE(slot % p), scratch))
            assigned = true;
        else
            failed = true;
    }
    if (assigned)
        UpdateInputsToProcessOnSyscall(scratch);
    // 3.
    HandOver(scratch);
    // If all slots were accepted the request itself is passed on. Otherwise the table actually
    // held is sent, and that is read from mControl after the hand-over.
    if (!failed)
        InformOtherObjects(message);
    else
        SendAMMChannelsMessageOnSyscall();
}

// Changes the block size while keeping inputs with their AMM as far as they fit. Inputs without
// room are unassigned first, the rest move to their new slots, and added or removed AMMs get a
// fixed state. The count and block size change only after the moves, which still use the old ones.
void cAutoMicMixer::SetNumberOfAMMsOnSyscall(cVNNetMessage& message)
{
    if (!HasPayload(message, 1))
        return;
    const UBYTE newCount = message.GetDataBufferUBYTE(0);
    // 1.
    if (!ValidAMMCount(newCount)) {
        DEBUG_ERR_TRACE("Invalid number of AMMs: %d", int(newCount));
        return;
    }
    if (newCount == mControl.mNumberOfAMMs)
        return;
    // 2.
    sCrossThreadMembers scratch = Scratch();
    const UBYTE oldCount = scratch.mNumberOfAMMs;
    const UBYTE p = scratch.mInputsPerAMM;
    const UBYTE newP = UBYTE(mNumberOfInputs / newCount);
    // Shifts one slot and keeps the input's AMM number. SetAMMChannel would not do here: it
    // derives the AMM from the old block size and would give a wrong one.
    auto move = [&scratch](int from, int to) {
        const UWORD input = scratch.mChannelTable[from];
        if (input == kEmptySlot)
            return;
        const eAMMNumber amm = scratch.mAMMOfInput[input];
        scratch.mChannelTable[from] = kEmptySlot;
        scratch.mChannelTable[to] = input;
        scratch.mSlotOfInput[input] = UBYTE(to);
        scratch.mAMMOfInput[input] = amm;
        scratch.mChannelTableDirty = true;
    };
    // Unassigns through the usual method, so the others hear that the input lost its on, solo,
    // chair and priority.
    auto unassignSlots = [this, &scratch](int first, int end) {
        for (int slot = first; slot < end; ++slot)
            if (scratch.mChannelTable[slot] != kEmptySlot)
                UnassignInputFromAMMOnSyscall(UBYTE(scratch.mChannelTable[slot]), scratch);
    };
    if (newCount > oldCount) {
        // 3. Each AMM keeps the inputs of its first P' slots, in their order.
        for (int k = 0; k < oldCount; ++k)
            unassignSlots(k * p + newP, k * p + p);
        // Moves go to lower slots, so the AMMs are taken in rising order and each lands on slots
        // already vacated. From 4 to 8 AMMs with 32 inputs, blocks shrink from 8 to 4: slots 8 to
        // 11 move to 4 to 7, then 16 to 19 move to 8 to 11.
        for (int k = 1; k < oldCount; ++k)
            for (int j = 0; j < newP; ++j)
                move(k * p + j, k * newP + j);
        // AMMs that come into use start active with best mic on, whatever they held before.
        for (UBYTE k = oldCount; k < newCount; ++k) {
            scratch.mBypass[k] = false;
            InformBool(UWORD(M_BYPASS + k), false);
            scratch.mBestMicOn[k] = true;
            InformBool(UWORD(M_BEST_MIC_ON + k), true);
        }
    } else {
        // 4. The removed AMMs lose their inputs; the others spread out from the top down.
        unassignSlots(newCount * p, mNumberOfInputs);
        // Moves go to higher slots, so the last AMM goes first. From 8 to 4 AMMs with 32 inputs,
        // slots 12 to 15 move to 24 to 27, then 8 to 11 to 16 to 19; in rising order AMM 1 would
        // land on slots 8 to 11 while AMM 2 still held them.
        for (int k = newCount - 1; k >= 1; --k)
            for (int j = p - 1; j >= 0; --j)
                move(k * p + j, k * newP + j);
        // Removed AMMs are parked as bypassed with best mic off, and SetBMO and SetBypass refuse
        // to change them until the count grows again.
        for (UBYTE k = newCount; k < oldCount; ++k) {
            scratch.mBypass[k] = true;
            InformBool(UWORD(M_BYPASS + k), true);
            scratch.mBestMicOn[k] = false;
            InformBool(UWORD(M_BEST_MIC_ON + k), false);
        }
    }
    scratch.mBypassDirty = scratch.mBestMicOnDirty = true;
    // 5.
    scratch.CheckAreAnyAMMActive();
    scratch.mNumberOfAMMs = newCount;
    scratch.mInputsPerAMM = newP;
    // Reads the new count and block size, so it has to follow both assignments.
    UpdateInputsToProcessOnSyscall(scratch);
    HandOver(scratch);
    InformOtherObjects(message);
    // Inputs may have moved or lost their slots, which the passed-on message does not show, so the
    // table is sent as well. It is read from mControl after the hand-over.
    SendAMMChannelsMessageOnSyscall();
}

void cAutoMicMixer::SetActiveIPsOnSyscall(cVNNetMessage& message, UBYTE input)
{
    if (!HasPayload(message, 1))
        return;
    const bool on = UBYTEToBool(message.GetDataBufferUBYTE(0));
    // A refused switch-on is answered with off, so that the sender's display falls back. Switching
    // off is accepted in any state.
    if (on && (IsStereoInput(input) || mControl.mSlotOfInput[input] == kNoSlot)) {
        InformBool(UWORD(M_ON + input), false);
        return;
    }
    sCrossThreadMembers scratch = Scratch();
    UpdateActiveInputStateOnSyscall(on, input, scratch);
    HandOver(scratch);
    InformOtherObjects(message);
}

bool cAutoMicMixer::ChannelIsSoloedOnSyscall(UBYTE input, const sCrossThreadMembers& record) const
{
    for (SWORD solo : record.mSolo)
        if (solo == input)
            return true;
    return false;
}

// Keeps at most one solo per AMM. Returns true if the request should be passed on to the others;
// false means that nothing changed or that the refusal has been answered here.
bool cAutoMicMixer::SetChannelSoloOnSyscall(bool solo, UBYTE input, sCrossThreadMembers& record)
{
    // 1.
    if (solo == ChannelIsSoloedOnSyscall(input, record))
        return false;
    // 2.
    const eAMMNumber amm = record.mAMMOfInput[input];
    // An unassigned input has no AMM whose solo entry could be used, so this stops an index beyond
    // the array.
    if (amm > 7) {
        DEBUG_ERR_TRACE("Invalid AMMNumber: %d", int(amm));
        return false;
    }
    if (solo) {
        // 3.
        if (!record.mOn[input]) {
            // An input must be on to be soloed; the sender is told that it stayed off solo.
            InformBool(UWORD(M_SOLO + input), false);
            return false;
        }
        // The new solo displaces the old one, and the displaced input is reported since the
        // incoming message names just the new one.
        if (record.mSolo[amm] != -1 && record.mSolo[amm] != input)
            InformBool(UWORD(M_SOLO + record.mSolo[amm]), false);
        record.mSolo[amm] = input;
        record.mSoloDirty = true;
    } else if (record.mSolo[amm] == input) {
        // 4.
        record.mSolo[amm] = -1;
        record.mSoloDirty = true;
    }
    return true;
}

void cAutoMicMixer::SetChannelSoloFromMessage(cVNNetMessage& message, UBYTE input)
{
    if (!HasPayload(message, 1))
        return;
    sCrossThreadMembers scratch = Scratch();
    if (SetChannelSoloOnSyscall(UBYTEToBool(message.GetDataBufferUBYTE(0)), input, scratch))
        InformOtherObjects(message);
    HandOver(scratch);
}

// An input can become chair while it is on and is otherwise answered with false. Clearing is
// accepted in any state. Unlike solo, several inputs of one AMM can be chair together.
void cAutoMicMixer::SetChairChannelFromMessage(cVNNetMessage& message, UBYTE input)
{
    if (!HasPayload(message, 1))
        return;
    const bool chair = UBYTEToBool(message.GetDataBufferUBYTE(0));
    sCrossThreadMembers scratch = Scratch();
    if (!chair) {
        if (scratch.mChair[input]) {
            scratch.mChair[input] = false;
            scratch.mChairDirty = true;
        }
        InformOtherObjects(message);
    } else if (scratch.mOn[input]) {
        if (!scratch.mChair[input]) {
            scratch.mChair[input] = true;
            scratch.mChairDirty = true;
        }
        InformOtherObjects(message);
    } else {
        InformBool(UWORD(M_CHAIR + input), false);
    }
    HandOver(scratch);
}

void cAutoMicMixer::SetBMO(cVNNetMessage& message, UBYTE amm)
{
    if (!HasPayload(message, 1))
        return;
    const bool on = UBYTEToBool(message.GetDataBufferUBYTE(0));
    if (on == mControl.mBestMicOn[amm]) {
        InformOtherObjects(message);
        return;
    }
    // AMMs beyond the current count keep their parked state; the value held is sent back in place
    // of the request.
    if (amm >= mControl.mNumberOfAMMs) {
        InformStoredValue(UWORD(M_BEST_MIC_ON + amm));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mSettingsMutex);
        mControl.mBestMicOn[amm] = on;
        mControl.mBestMicOnDirty = true;
        StoreSettings();
    }
    FlushDataToUSBFromSyscall();
    InformOtherObjects(message);
}

// Goes through a scratch record because a bypass also changes the gains of the AMM's inputs, and
// both must reach the audio tick in one transfer.
void cAutoMicMixer::SetBypass(cVNNetMessage& message, UBYTE amm)
{
    if (!HasPayload(message, 1))
        return;
    const bool bypass = UBYTEToBool(message.GetDataBufferUBYTE(0));
    if (bypass == mControl.mBypass[amm])
        return;
    if (amm >= mControl.mNumberOfAMMs) {
        InformStoredValue(UWORD(M_BYPASS + amm));
        return;
    }
    sCrossThreadMembers scratch = Scratch();
    scratch.mBypass[amm] = bypass;
    scratch.mBypassDirty = true;
    // NOMCalcOnUSB leaves the gains of a bypassed AMM alone, so they are set to 0 dB here to match
    // the unity word that is written for its inputs. When the bypass ends the next tick computes
    // them anew.
    if (bypass)
        for (UBYTE i = 0; i < mNumberOfInputs; ++i)
            if (scratch.mOn[i] && scratch.mAMMOfInput[i] == amm)
                scratch.SetSendGain(i, 0);
    HandOver(scratch);
    InformOtherObjects(message);
}

void cAutoMicMixer::SetChannelMute(cVNNetMessage& message, UBYTE input, bool secondSource)
{
    if (!HasPayload(message, 1))
        return;
    (secondSource ? mSecondMute : mFirstMute)[input] = UBYTEToBool(message.GetDataBufferUBYTE(0));
    // Either source mutes the input, and it opens only when both have released it. A change of one
    // source that leaves this result the same ends below without further work.
    const bool mute = mFirstMute[input] || mSecondMute[input];
    if (mute == mControl.mMute[input])
        return;
    {
        std::lock_guard<std::mutex> lock(mSettingsMutex);
        mControl.mMute[input] = mute;
        mControl.mMuteDirty = true;
        // The output word of a muted input is rewritten.
        mControl.mAMMGainsDirty = true;
        // Makes the tick take the change even when no input is on. Nothing is stored, since mute
        // is not among the stored settings.
        mControl.mGainsDirty = true;
    }
    FlushDataToUSBFromSyscall();
    // The input gain word is written from here at once, while the output word follows with the
    // next audio tick.
    CalculateAMMInputGainFromLocal(input, mControl);
    InformBool(UWORD(M_MUTE_STATE + input), mute);
}

void cAutoMicMixer::SetAMMFaderGain(cVNNetMessage& message, UBYTE input)
{
    if (!HasPayload(message, 2))
        return;
    SWORD gain = UWORDToGain(message.GetDataBufferUWORD(0));
    // Off is held as -96 dB, and the conversion comes before the comparison so that a repeated off
    // is recognised as no change.
    if (gain == kOff)
        gain = kMinus96dB;
    if (gain == mControl.mFader[input])
        return;
    {
        std::lock_guard<std::mutex> lock(mSettingsMutex);
        mControl.mFader[input] = gain;
        mControl.mFaderDirty = true;
    }
    FlushDataToUSBFromSyscall();
    CalculateAMMInputGainFromLocal(input, mControl);
    InformOtherObjects(message);
}

// When a pair becomes stereo both of its inputs leave their AMMs. When it becomes mono again
// nothing is assigned back; the inputs stay free until a channels message places them.
void cAutoMicMixer::NewInputStereo(UBYTE pair, bool stereo)
{
    sCrossThreadMembers scratch = Scratch();
    bool unassigned = false;
    if (stereo)
        for (UBYTE input : {UBYTE(2 * pair), UBYTE(2 * pair + 1)})
            if (input < mNumberOfInputs)
                unassigned = UnassignInputFromAMMOnSyscall(input, scratch) || unassigned;
    if (unassigned)
        UpdateInputsToProcessOnSyscall(scratch);
    HandOver(scratch);
    if (unassigned)
        SendAMMChannelsMessageOnSyscall();
}

// Does what UnassignInputFromAMMOnSyscall does for each stereo input but sends no reports and
// leaves counts and gains alone. It is meant for whole-record loads, where
// ResetIntermediatesOnSyscall and ResetActiveInputStateOnSyscall must follow to rebuild those.
bool cAutoMicMixer::ValidateInputStereoStatusOnSyscall(sCrossThreadMembers& record) const
{
    for (UBYTE input = 0; input < mNumberOfInputs; ++input) {
        if (record.mSlotOfInput[input] == kNoSlot || !IsStereoInput(input))
            continue;
        const eAMMNumber amm = record.mAMMOfInput[input];
        if (amm < kNoAMM && record.mSolo[amm] == input) {
            record.mSolo[amm] = -1;
            record.mSoloDirty = true;
        }
        record.mOn[input] = false;
        record.mChair[input] = false;
        record.mPriority[input] = 0;
        record.mOnDirty = record.mChairDirty = record.mPriorityDirty = true;
        record.UnSetAMMChannel(record.mSlotOfInput[input], input);
    }
    return record.CheckAreAnyAMMActive();
}

// ---- DSP words written by the control side ----

void cAutoMicMixer::CalculateAMMInputGainFromLocal(UBYTE input, const sCrossThreadMembers& record) const
{
    // With neither mute nor fader following, the input gain stays at 0 dB. Mute wins over the
    // fader.
    SWORD gain = 0;
    if (record.mMute[input])
        gain = kMinus96dB;
    else if (record.mFollowFader)
        gain = record.mFader[input];
    WriteAMMInputGainFromLocal(gain, input);
}

void cAutoMicMixer::WriteAMMInputGainFromLocal(SWORD gain, UBYTE input) const
{
    if (!mInputProcessor || input >= mNumberOfInputs)
        return;
    // Below the lowest followed fader gain the word is an exact zero instead of a very small
    // coefficient, so the signal is cut completely.
    const ULONG word = gain < kLowestFollowedFader ? 0 : ULONG(COEFF_LOOKUP.GetCoeffS3d24(gain, false));
    mInputProcessor->WriteCoefficientMemory(UWORD(mChannelBase[input] + INPUT_GAIN_ADDRESS_OFFSET), word);
}

// Computes the two side-chain filters from the stored codes and writes them to addresses that do
// not depend on an input, so one set serves them all.
void cAutoMicMixer::UpdateAndCalculateSCCoeffsOnSyscall()
{
    if (!mInputProcessor)
        return;
    const double highPass = UWORDToFreq(mHPFCode.Get());
    const double lowPass = std::max(kLowestLowPass, UWORDToFreq(mLPFCode.Get()));
    const double scale = 1.0;
    const double period = cBiquadFunctions::kSamplePeriod;
    const double rate = cBiquadFunctions::kSampleRate;
    const double q = kSideChainQ;
    double c[NUMBER_OF_AMM_BIQUADS][NUMBER_OF_COEFFS_PER_BIQUAD];
    cBiquadFunctions::HPF(q, highPass, scale, period, rate, c[0][0], c[0][1], c[0][2], c[0][3], c[0][4]);
    cBiquadFunctions::LPF(q, lowPass, scale, period, rate, c[1][0], c[1][1], c[1][2], c[1][3], c[1][4]);
    const UWORD bases[NUMBER_OF_AMM_BIQUADS] = {SC_HPF_BASE_ADDRESS, SC_LPF_BASE_ADDRESS};
    for (int b = 0; b < NUMBER_OF_AMM_BIQUADS; ++b) {
        // b2, b1, b0, -a2, -a1.
        const double ordered[NUMBER_OF_COEFFS_PER_BIQUAD] = {c[b][2], c[b][1], c[b][0], c[b][4], c[b][3]};
        for (int i = 0; i < NUMBER_OF_COEFFS_PER_BIQUAD; ++i)
            mInputProcessor->WriteConstantsMemoryAsULONG(UWORD(bases[b] + i),
                                                         ULONG(cBiquadFunctions::CoefficientWord(ordered[i])));
    }
}

// ---- Audio side ----

void cAutoMicMixer::TickEvent()
{
    // 1. The settings handed over.
    {
        std::lock_guard<std::mutex> handOver(mHandOverMutex);
        if (mHandOverPending) {
            std::lock_guard<std::mutex> settings(mSettingsMutex);
            // With nothing on and no gain to write, the transfer is put off: mControl keeps its
            // flags, and a later hand-over that switches an input on brings the gathered changes
            // along.
            if (mControl.mAnyOn || mControl.mGainsDirty) {
                mAudio.GetDirtyMembers(mControl);
            } else {
                mAudio.mAnyOn = false;
                mAudio.mGainsDirty = false;
            }
            mHandOverPending = false;
        }
    }
    // 2.
    if (!mAudio.mAnyOn) {
        // Lets inputs that were just switched off or unassigned return to unity. The send clears
        // the flag, so later idle ticks do no work.
        if (mAudio.mGainsDirty)
            SendGainControlMessageToFPGAOnUSB();
        return;
    }
    // 3.
    if (mAudio.mReset) {
        // Gate states, hold counters and best mics belong to the earlier assignment, so they are
        // dropped after a whole new set of settings has been loaded.
        mAudio.mReset = false;
        std::fill(std::begin(mHoldCounter), std::end(mHoldCounter), UBYTE(0));
        std::fill(std::begin(mLevel), std::end(mLevel), SWORD(0));
        std::fill(std::begin(mOpen), std::end(mOpen), false);
        std::fill(std::begin(mGateLevel), std::end(mGateLevel), SWORD(0));
        std::fill(std::begin(mChairCount), std::end(mChairCount), UBYTE(0));
        std::fill(std::begin(mBestMic), std::end(mBestMic), UBYTE(0));
        std::fill(std::begin(mLastOpenChannel), std::end(mLastOpenChannel), kNoLastOpenChannel);
    }
    // 4.
    if (mMeteringDriver) {
        // Both levels are read afresh each tick because the calculations below alter them in
        // place. Silence is turned into -96 dB, the floor that the later comparisons use.
        const ULONG* meters = mMeteringDriver->GetMeterSlots();
        auto toGain = [](ULONG meter) {
            const SWORD gain = gMeterTodBLookup.GetdBFromMeter(meter >> 6);
            return gain == cMeterLevelTodBConvertLookup::kSilence ? kMinus96dB : gain;
        };
        for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
            mGateLevel[i] = toGain(meters[kGateLevelMeterSlot + i]);
            mLevel[i] = toGain(meters[kLevelMeterSlot + i]);
        }
    }
    // 5.
    for (eAMMNumber k = 0; k < mAudio.mNumberOfAMMs && k < kNoAMM; ++k) {
        // Mode false shares gain by level. Mode true gates the mics, and needs a valid last open
        // channel first, since that is the mic kept up when none is open.
        if (!mAudio.mMode) {
            DGCalcOnUSB(k);
        } else {
            UpdateLastOpenChannelOnUSB(k);
            NOMCalcOnUSB(k);
        }
    }
    // 6.
    SendGainControlMessageToFPGAOnUSB();
}

// Makes sure an AMM with active inputs has a mic to leave up. The remembered mic stays while it is
// on; once it is off, the lowest numbered active input takes its place, or none if the AMM has no
// input on.
void cAutoMicMixer::UpdateLastOpenChannelOnUSB(eAMMNumber amm)
{
    auto lowestOn = [this, amm]() {
        for (UBYTE i = 0; i < mNumberOfInputs; ++i)
            if (mAudio.mOn[i] && mAudio.mAMMOfInput[i] == amm)
                return UWORD(i);
        return kNoLastOpenChannel;
    };
    UWORD& last = mLastOpenChannel[amm];
    if (last == kNoLastOpenChannel) {
        if (mAudio.mOnCount[amm] != 0)
            last = lowestOn();
    } else if (last >= kMaxInputs || !mAudio.mOn[last]) {
        last = mAudio.mOnCount[amm] == 0 ? kNoLastOpenChannel : lowestOn();
    }
}

// Opens and closes the gates and turns the number of open mics into gains. The gates are worked
// out before bypass and solo return early, so hold times keep running and the states are current
// when either ends. The per-input gains go to mAMMGain and are written by
// SendGainControlMessageToFPGAOnUSB.
void cAutoMicMixer::NOMCalcOnUSB(eAMMNumber amm)
{
    const sCrossThreadMembers& a = mAudio;
    const int first = a.FirstSlot(UBYTE(amm));
    const int count = a.mInputsPerAMMCount[amm];
    auto listed = [&a, first](int j) { return UBYTE(a.mInputsToProcess[first + j]); };
    // 1.
    for (int j = 0; j < count; ++j) {
        const UBYTE i = listed(j);
        if (!a.mOn[i])
            continue;
        // An input at or below -64 dB has its gate level forced down so that noise cannot open it.
        // In best-mic mode the other inputs are lowered by a fixed bias, so a rival must exceed
        // the present best mic by that much to replace it.
        if (mLevel[i] <= kMinus64dB)
            mGateLevel[i] = kMinus96dB;
        else if (a.mBestMicOn[amm] && i != mBestMic[amm])
            mLevel[i] = SWORD(mLevel[i] - kBestMicBias);
    }
    // 2.
    UBYTE open = 0;
    if (a.mBestMicOn[amm]) {
        SWORD highest = kMinus96dB;
        for (int j = 0; j < count; ++j) {
            const UBYTE i = listed(j);
            // Chairs do not compete, as they open by their own threshold. On a tie the input
            // listed first wins, and if none is above -96 dB the previous best mic stays.
            if (a.mOn[i] && !a.mChair[i] && mLevel[i] > highest) {
                highest = mLevel[i];
                mBestMic[amm] = i;
            }
        }
        open = CalculateBestMicOnUSB(amm);
    } else {
        open = CalculateAdaptiveThresholdOnUSB(amm);
    }
    // 3.
    if (a.mBypass[amm])
        return;
    // 4.
    if (a.mSolo[amm] >= 0) {
        // The solo input passes at 0 dB and the other active ones drop to -96 dB, whatever their
        // gates say. Muted inputs are skipped because their word is zero regardless of the gain.
        for (int j = 0; j < count; ++j) {
            const UBYTE i = listed(j);
            if (i == a.mSolo[amm])
                mAudio.mAMMGain[i] = 0;
            else if (a.mOn[i] && !a.mMute[i])
                mAudio.mAMMGain[i] = kMinus96dB;
        }
        return;
    }
    // 5.
    const SWORD chairGain = mChairCount[amm] > 0 ? a.mChairOverrideGain : SWORD(0);
    // 6.
    SWORD attenuation = 0;
    // One open mic needs no reduction. The setting then chooses about 3, 4.5 or 6 dB for each
    // doubling of open mics, and an unknown setting is traced and keeps the first.
    if (open >= 2) {
        double factor = -768.0;
        switch (a.mAttenPerOpenMic) {
        case 0: factor = -768.0; break;
        case 1: factor = -1152.0; break;
        case 2: factor = -1536.0; break;
        default: DEBUG_ERR_TRACE("Unhandled mAttenPerOpenMic: %d", int(a.mAttenPerOpenMic)); break;
        }
        // Ten thirds of log10 is very nearly log2, so the factor is the loss per doubling. Two
        // open mics at -768 give -770, about -3 dB; four give -1541, about -6 dB.
        attenuation = SWORD(std::trunc(std::log10(double(open)) * 10.0 / 3.0 * factor));
    }
    // 7.
    if (open == 0 && mLastOpenChannel[amm] != kNoLastOpenChannel) {
        // With no mic open the last one stays up so the mix does not fall silent. The attenuation
        // is 0 here because fewer than two are open, and the other inputs keep the gains they had.
        const UWORD last = mLastOpenChannel[amm];
        if (last < kMaxInputs)
            mAudio.mAMMGain[last] = a.mMute[last] ? kMinus96dB : attenuation;
        return;
    }
    for (int j = 0; j < count; ++j) {
        const UBYTE i = listed(j);
        if (!a.mOn[i]) {
            if (a.mMute[i])
                mAudio.mAMMGain[i] = kMinus96dB;
        } else if (a.mMute[i]) {
            mAudio.mAMMGain[i] = kMinus96dB;
        } else if (!mOpen[i]) {
            // A closed gate lowers the input to the off attenuation rather than cutting it, -40 dB
            // by default.
            mAudio.mAMMGain[i] = a.mOffAttenuation;
        } else if (a.mChair[i]) {
            // An open chair takes its share of the reduction for open mics but not the chair
            // override.
            mAudio.mAMMGain[i] = attenuation;
        } else {
            // While a chair is open the others also take the override. With two open mics and -10
            // dB that is -770 - 2560 = -3330, about -13 dB. The sum is formed at full width and
            // clamped, so it cannot wrap.
            mAudio.mAMMGain[i] = Clamp16(long(attenuation) + chairGain);
        }
    }
}

// Mics other than the best fail this test, so one that was the best before stays open just for its
// remaining hold time. That lets a change of speaker overlap.
UBYTE cAutoMicMixer::CalculateBestMicOnUSB(eAMMNumber amm)
{
    // Only the best mic opens on its gate, down to -72 dB.
    return CountOpenOnUSB(amm, [this, amm](UBYTE i) { return i == mBestMic[amm] && mGateLevel[i] > kMinus72dB; });
}

// Each mic is judged by its own gate level without regard to the others, so several can open in
// the same tick.
UBYTE cAutoMicMixer::CalculateAdaptiveThresholdOnUSB(eAMMNumber amm)
{
    // Any mic opens whose gate is above -10 dB.
    return CountOpenOnUSB(amm, [this](UBYTE i) { return mGateLevel[i] > kMinus10dB; });
}

// Updates each listed input's gate for one tick. An input that is off or muted closes at once; a
// chair opens by level against the chair threshold, and the rest by the test passed in. An input
// that no longer qualifies stays open until its hold counter runs out.
template <class tGateOpens>
UBYTE cAutoMicMixer::CountOpenOnUSB(eAMMNumber amm, tGateOpens&& gateOpens)
{
    const sCrossThreadMembers& a = mAudio;
    const int first = a.FirstSlot(UBYTE(amm));
    mChairCount[amm] = 0;
    int open = 0;
    for (int j = 0; j < a.mInputsPerAMMCount[amm]; ++j) {
        const UBYTE i = UBYTE(a.mInputsToProcess[first + j]);
        if (!a.mOn[i] || a.mMute[i]) {
            mOpen[i] = false;
        } else if (a.mChair[i] && mLevel[i] > a.mChairThreshold) {
            mOpen[i] = true;
            ++open;
            // Chairs use a fixed hold time in place of the adjustable one. The counter is reloaded
            // on each tick that qualifies, so holding starts from the last one.
            mHoldCounter[i] = CHAIR_HOLD_TIME;
            ++mChairCount[amm];
        } else if (!a.mChair[i] && gateOpens(i)) {
            mOpen[i] = true;
            ++open;
            mHoldCounter[i] = UBYTE(a.mHoldTime & 0xFF);
        } else if (mOpen[i]) {
            // One step per tick: a counter loaded with 150 lets the gate close on the 150th tick
            // in a row without a qualifying level.
            if (mHoldCounter[i] > 0)
                --mHoldCounter[i];
            if (mHoldCounter[i] == 0) {
                // Remembers the mic that closed, so that NOMCalcOnUSB can keep it up if no other
                // is open.
                mLastOpenChannel[amm] = i;
                mOpen[i] = false;
                if (open > 0)
                    --open;
                if (a.mChair[i] && mChairCount[amm] > 0)
                    --mChairCount[amm];
            } else {
                ++open;
                if (a.mChair[i])
                    ++mChairCount[amm];
            }
        }
    }
    return UBYTE(std::min(open, 255));
}

// Gives each input its level less the AMM's total level in dB, so the shares add up to about unity
// power. Two inputs at -20 dB (-5120) total about -17 dB, so t is 4349 and each gets -771, about
// -3 dB; one input alone gets about 0 dB.
void cAutoMicMixer::DGCalcOnUSB(eAMMNumber amm)
{
    const sCrossThreadMembers& a = mAudio;
    const int first = a.FirstSlot(UBYTE(amm));
    const int count = a.mInputsPerAMMCount[amm];
    if (count == 0)
        return;
    // 1.
    double sum = 0.0;
    for (int j = 0; j < count; ++j) {
        const UBYTE i = UBYTE(a.mInputsToProcess[first + j]);
        if (!a.mOn[i])
            continue;
        long level = mLevel[i];
        // A priority cannot lift a silent input off the floor, and a priority at the floor takes
        // the input out of the sharing however loud it is.
        if (level <= kMinus96dB || a.mPriority[i] <= kMinus96dB)
            level = kMinus96dB;
        else
            level += a.mPriority[i];
        mLevel[i] = Clamp16(level);
        // Converts 256 steps a dB to an amplitude, whose square is added, so the total is one of
        // power.
        const double linear = std::pow(10.0, double(mLevel[i]) / 256.0 / 20.0);
        sum += linear * linear;
    }
    // 2. Without an input on there is no total to share.
    const long t = sum > 0.0 ? long(std::trunc(-(20.0 * std::log10(std::sqrt(sum)) * 256.0))) : 0L;
    // 3. The sum is taken at full width and held to the gain range: a quiet input with a
    // negative priority among many loud ones stays quiet.
    for (int j = 0; j < count; ++j) {
        const UBYTE i = UBYTE(a.mInputsToProcess[first + j]);
        const SWORD g = Clamp16(long(mLevel[i]) + t);
        // Keeps the share as computed for the report, because the steps below may hold mAMMGain at
        // an older value.
        mGainSharingReport[i] = g;
        if (a.mOn[i] && !a.mMute[i] && !a.mBypass[amm])
            mAudio.mAMMGain[i] = g;
        const SWORD current = mAudio.mAMMGain[i];
        const SWORD written = mAudio.mLastWrittenGain[i];
        // Holds back small changes to spare DSP writes: if both gains are under -64 dB, or the new
        // one is lower by less than the window, the written gain is kept and the send sees no
        // change. A rise passes at once unless both are under -64 dB.
        if (current < kMinus64dB && written < kMinus64dB)
            mAudio.mAMMGain[i] = written;
        else if (written - kGainSharingWindow < current && current < written)
            mAudio.mAMMGain[i] = written;
        else if (a.mMute[i])
            mAudio.mAMMGain[i] = kMinus96dB;
    }
}

// Writes the output words that need it, then publishes the gains. It is the one place where
// mLastWrittenGain catches up with mAMMGain, so the comparisons in the next tick rest on it.
void cAutoMicMixer::SendGainControlMessageToFPGAOnUSB()
{
    sCrossThreadMembers& a = mAudio;
    // Read once before the loop, as a raised group flag means all inputs are to be written,
    // including those whose gain did not change, such as after a mute.
    const bool writeAll = a.mAMMGainsDirty;
    for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
        // 1.
        if (!writeAll && a.mAMMGain[i] == a.mLastWrittenGain[i] && !a.mChanged[i])
            continue;
        // 2.
        a.mLastWrittenGain[i] = a.mAMMGain[i];
        a.mChanged[i] = false;
        // 3.
        ULONG word = kUnityWord;
        // Unity is the word for an input that is unassigned, bypassed or off, so it passes
        // unchanged. The AMM number is tested first because it indexes mBypass. A mute gives an
        // exact zero whatever the computed gain.
        if (a.mAMMOfInput[i] < kNoAMM && !a.mBypass[a.mAMMOfInput[i]] && a.mOn[i])
            word = a.mMute[i] ? 0 : ULONG(COEFF_LOOKUP.GetCoeffS3d24(a.mAMMGain[i], false));
        // 4.
        if (mInputProcessor)
            mInputProcessor->WriteCoefficientMemory(UWORD(mChannelBase[i] + OUTPUT_GAIN_ADDRESS_OFFSET), word);
    }
    a.mAMMGainsDirty = false;
    a.mGainsDirty = false;
    {
        std::lock_guard<std::mutex> lock(mReportMutex);
        mReportChanged = true;
        // In gain-sharing mode the report shows the shares as computed rather than the gains held
        // back by the window.
        const SWORD* gains = a.mMode ? a.mAMMGain : mGainSharingReport;
        std::copy(gains, gains + kMaxInputs, std::begin(mReportGains));
    }
    // Called after the report lock is released; the message itself is built and sent by
    // ActionTick, outside this audio tick.
    RequestOwnTick();
}

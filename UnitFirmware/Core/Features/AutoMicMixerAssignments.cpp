// The automatic mic mixer's assignments of inputs to mixers, solo, chair, mutes and stereo pairs
// (Syscall thread).
#include "UnitFirmware/Core/Features/AutoMicMixer.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

// ---- Assignments ----

bool cAutoMicMixer::IsStereoInput(UBYTE input) const
{
    // Inputs 2n and 2n+1 form pair n, so the integer division maps inputs 6 and 7 both to pair 3.
    return mConfiguration.IsInputStereoPair(UBYTE(input / 2));
}

// Packs the occupied slots of each AMM to the front of its stretch of mInputsToProcess, in slot
// order. With 4 slots per AMM and AMM 1 holding empty, 9, empty, 2 in slots 4 to 7, entries 4 and
// 5 become 9 and 2, entries 6 and 7 kEmptySlot, and the count 2. Needed after a change to the slot
// table or the AMM layout, because the gain calculation walks this list and not the table.
void cAutoMicMixer::UpdateInputsToProcessOnSyscall(sCrossThreadMembers& record) const
{
    const UBYTE p = record.mInputsPerAMM;
    for (UBYTE k = 0; k < record.mNumberOfAMMs && k < kMaxAMMs; ++k) {
        UBYTE count = 0;
        for (int slot = k * p; slot < k * p + p && slot < kMaxInputs; ++slot)
            if (record.mChannelTable[slot] != kEmptySlot)
                record.mInputsToProcess[k * p + count++] = SWORD(record.mChannelTable[slot]);
        // Overwrites entries that a longer earlier list may have left behind the packed ones.
        for (int at = k * p + count; at < k * p + p && at < kMaxInputs; ++at)
            record.mInputsToProcess[at] = SWORD(kEmptySlot);
        record.mInputsPerAMMCount[k] = count;
    }
    // AMMs beyond the current number must not keep a count from an earlier, larger layout.
    for (UBYTE k = record.mNumberOfAMMs; k < kMaxAMMs; ++k)
        record.mInputsPerAMMCount[k] = 0;
    record.mInputsToProcessDirty = true;
    record.mInputsPerAMMCountDirty = true;
}

// Puts an unassigned mono input into an empty slot and switches it on; a refusal returns false
// before the record is touched. The slot is set before the input goes on, since
// UpdateActiveInputStateOnSyscall rejects an input without an AMM. The caller keeps column below
// mInputsPerAMM, as a larger one would land in the next AMM's slots, and rebuilds the processing
// list afterwards.
bool cAutoMicMixer::AssignInputToAMMOnSyscall(UBYTE input, eAMMNumber amm, UBYTE column, sCrossThreadMembers& record)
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

// Takes an input out of its AMM and resets solo, chair, on state and priority, telling the other
// objects about each. The slot is released last, because the steps before it still look up the
// input's AMM. Returns false for an input that has no slot; the caller rebuilds the processing
// list after a true.
bool cAutoMicMixer::UnassignInputFromAMMOnSyscall(UBYTE input, sCrossThreadMembers& record)
{
    // 1.
    if (record.mSlotOfInput[input] == kNoSlot)
        return false;
    // 2.
    record.mChanged[input] = true;
    // If this was the last active input, TickEvent would otherwise skip the output; the flag gets
    // it one more pass, in which mChanged forces the input's word to be written.
    record.mGainsDirty = true;
    // 3.
    const eAMMNumber amm = record.mAMMOfInput[input];
    if (amm < kNoAMM) {
        if (record.mSolo[amm] == input) {
            record.mSolo[amm] = -1;
            record.mSoloDirty = true;
        }
        // Sent even if the input was not soloed, unlike the chair and on messages below.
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
        // Solo and chair are already cleared here, so the same cleanup inside this call finds
        // nothing and sends no second message.
        UpdateActiveInputStateOnSyscall(false, input, record);
        InformBool(UWORD(M_ON + input), false);
    }
    // 6.
    record.mPriority[input] = 0;
    record.mPriorityDirty = true;
    InformUWORD(UWORD(M_PRIORITY + input), GainToUWORD(0));
    // 7.
    record.UnSetAMMChannel(record.mSlotOfInput[input], input);
    record.CheckAreAnyAMMActive();
    return true;
}

// Switches an input on or off and keeps mOnCount of its AMM in step. Switching off also drops
// chair and solo, as both are granted only to an input that is on. It sends no M_ON message; that
// is left to the caller.
void cAutoMicMixer::UpdateActiveInputStateOnSyscall(bool on, UBYTE input, sCrossThreadMembers& record)
{
    // 1.
    if (on == record.mOn[input])
        return;
    const eAMMNumber amm = record.mAMMOfInput[input];
    // 2.
    if (on && amm >= kNoAMM) {
        // Only switching on needs an AMM, because the count and the bypass state are looked up by
        // it. Switching off goes through without one.
        DEBUG_ERR_TRACE("Cannot set unassigned input to active.");
        return;
    }
    // 3.
    record.mOn[input] = on;
    record.mOnDirty = true;
    record.CheckAreAnyAMMActive();
    if (on) {
        // 4. The first gain written after switching on always differs from the last.
        ++record.mOnCount[amm];
        record.mOnCountDirty = true;
        const bool bypassed = record.mBypass[amm];
        // The two gains are 0 and kOff in one order or the other, never equal. Equal ones could
        // make SendGainControlMessageToFPGAOnUSB skip the input as unchanged.
        record.SetInputGains(input, bypassed ? SWORD(0) : kOff, bypassed ? kOff : SWORD(0));
        CalculateAMMInputGainFromLocal(input, record);
        return;
    }
    // 5.
    if (amm < kNoAMM) {
        // Holds the count at zero instead of letting it wrap.
        if (record.mOnCount[amm] > 0)
            --record.mOnCount[amm];
        record.mOnCountDirty = true;
    }
    record.SetInputGains(input, 0, kOff);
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

// Applies a complete slot table, one byte per slot. All slots that change are emptied before any
// is filled, so inputs can trade places: if slots 0 and 1 hold 3 and 5 and the message wants 5 and
// 3, a single pass would refuse 5 because it still has slot 1. An input named twice gets only one
// slot, and the refusal makes the reply carry the stored table.
void cAutoMicMixer::SetAMMChannelsOnSyscall(cVNNetMessage& message)
{
    const UBYTE n = mNumberOfInputs;
    if (!HasPayload(message, n))
        return;
    // Turns a byte that names no input into kEmptySlot, so its slot ends up empty. Both passes
    // read the message through here, and only the first one reports.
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
        // The call stands left of the || so that it runs for every slot; the other way round, the
        // first success would short-circuit the rest.
        if (held != kEmptySlot && held != input)
            unassigned = UnassignInputFromAMMOnSyscall(UBYTE(held), scratch) || unassigned;
    }
    // Assigning checks mInputsPerAMMCount for a full AMM, so the counts must show the freed slots
    // first.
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
        // With 4 inputs per AMM, slot 6 is AMM 1, column 2.
        if (AssignInputToAMMOnSyscall(UBYTE(input), eAMMNumber(slot / p), UBYTE(slot % p), scratch))
            assigned = true;
        else
            failed = true;
    }
    if (assigned)
        UpdateInputsToProcessOnSyscall(scratch);
    // 3.
    HandOver(scratch);
    // The message is passed on only if every assignment worked; otherwise the others get the table
    // as it really is.
    if (!failed)
        InformOtherObjects(message);
    else
        SendAMMChannelsMessageOnSyscall();
}

// Changes the number of AMMs and with it the slots each one owns. The surviving AMMs keep their
// numbers, so their inputs only change slots. With 16 inputs, going from 2 to 4 AMMs shrinks each
// from 8 slots to 4: slots 4 to 7 and 12 to 15 are unassigned, and 8 to 11 move to 4 to 7.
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
    // Changes only the slot. On state, chair, solo and priority stay, which unassigning and
    // assigning again would reset. The target must already be vacated, since its old content is
    // not looked at.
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
    auto unassignSlots = [this, &scratch](int first, int end) {
        for (int slot = first; slot < end; ++slot)
            if (scratch.mChannelTable[slot] != kEmptySlot)
                UnassignInputFromAMMOnSyscall(UBYTE(scratch.mChannelTable[slot]), scratch);
    };
    if (newCount > oldCount) {
        // 3. Each AMM keeps the inputs of its first P' slots, in their order.
        for (int k = 0; k < oldCount; ++k)
            unassignSlots(k * p + newP, k * p + p);
        // Targets lie below their sources, so going upwards reads each slot before something is
        // moved into it. AMM 0 starts at slot 0 in both layouts and needs no move.
        for (int k = 1; k < oldCount; ++k)
            for (int j = 0; j < newP; ++j)
                move(k * p + j, k * newP + j);
        for (UBYTE k = oldCount; k < newCount; ++k) {
            scratch.mBypass[k] = false;
            InformBool(UWORD(M_BYPASS + k), false);
            scratch.mBestMicOn[k] = true;
            InformBool(UWORD(M_BEST_MIC_ON + k), true);
        }
    } else {
        // 4. The removed AMMs lose their inputs; the others spread out from the top down.
        unassignSlots(newCount * p, mNumberOfInputs);
        // Targets now lie above their sources, so the order is reversed. From 8 to 4 AMMs with 16
        // inputs, slot 2 moves to 4, which is possible only after slot 4 has moved to 8.
        for (int k = newCount - 1; k >= 1; --k)
            for (int j = p - 1; j >= 0; --j)
                move(k * p + j, k * newP + j);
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
    // The new layout goes in after the moves and before the list is rebuilt, because the rebuild
    // divides the slots by these two values.
    scratch.mNumberOfAMMs = newCount;
    scratch.mInputsPerAMM = newP;
    UpdateInputsToProcessOnSyscall(scratch);
    HandOver(scratch);
    InformOtherObjects(message);
    // The message carries only the count, so the rearranged slots are sent separately.
    SendAMMChannelsMessageOnSyscall();
}

void cAutoMicMixer::SetActiveIPsOnSyscall(cVNNetMessage& message, UBYTE input)
{
    if (!HasPayload(message, 1))
        return;
    const bool on = UBYTEToBool(message.GetDataBufferUBYTE(0));
    // A stereo or unassigned input can't be switched on, and the sender is put right with false.
    // Switching off is not restricted.
    if (on && (IsStereoInput(input) || mControl.mSlotOfInput[input] == kNoSlot)) {
        InformBool(UWORD(M_ON + input), false);
        return;
    }
    sCrossThreadMembers scratch = Scratch();
    UpdateActiveInputStateOnSyscall(on, input, scratch);
    HandOver(scratch);
    InformOtherObjects(message);
}

// Searches all AMMs, so it also works for an input without one. The -1 of an AMM without solo
// never equals an input number.
bool cAutoMicMixer::ChannelIsSoloedOnSyscall(UBYTE input, const sCrossThreadMembers& record) const
{
    for (SWORD solo : record.mSolo)
        if (solo == input)
            return true;
    return false;
}

// Sets or clears the solo of the input's AMM, which has room for one soloed input. Returns true
// only if the request is carried out, and the caller then passes the message on.
bool cAutoMicMixer::SetChannelSoloOnSyscall(bool solo, UBYTE input, sCrossThreadMembers& record)
{
    // 1.
    if (solo == ChannelIsSoloedOnSyscall(input, record))
        return false;
    // 2.
    const eAMMNumber amm = record.mAMMOfInput[input];
    // An input without an AMM stops here, before its number is used as an index into mSolo.
    if (amm > 7) {
        DEBUG_ERR_TRACE("Invalid AMMNumber: %d", int(amm));
        return false;
    }
    if (solo) {
        // 3.
        if (!record.mOn[input]) {
            InformBool(UWORD(M_SOLO + input), false);
            return false;
        }
        // The new solo replaces the old one, so the input that loses it has to be told.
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

// Chair is kept per input, so unlike solo several inputs of one AMM can have it. Granting needs an
// input that is on, and a refusal is answered with false. A request for the state already held is
// still passed on.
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
    if (amm >= mControl.mNumberOfAMMs) {
        InformStoredValue(UWORD(M_BEST_MIC_ON + amm));
        return;
    }
    {
        // A single value is changed directly in mControl, under the mutex TickEvent takes while it
        // copies. The flush comes after the block, so the tick isn't held up on this mutex by it.
        std::lock_guard<std::mutex> lock(mSettingsMutex);
        mControl.mBestMicOn[amm] = on;
        mControl.mBestMicOnDirty = true;
        StoreSettings();
    }
    FlushDataToUSBFromSyscall();
    InformOtherObjects(message);
}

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
    // NOMCalcOnUSB leaves the gains of a bypassed AMM alone, so they are set to 0 dB here for the
    // inputs that are on.
    if (bypass)
        for (UBYTE i = 0; i < mNumberOfInputs; ++i)
            if (scratch.mOn[i] && scratch.mAMMOfInput[i] == amm)
                scratch.SetSendGain(i, 0);
    HandOver(scratch);
    InformOtherObjects(message);
}

// Two independent sources can mute an input, and it stays muted until both let go. If both are set
// and the first is cleared, the result is still true and nothing further happens.
void cAutoMicMixer::SetChannelMute(cVNNetMessage& message, UBYTE input, bool secondSource)
{
    if (!HasPayload(message, 1))
        return;
    (secondSource ? mSecondMute : mFirstMute)[input] = UBYTEToBool(message.GetDataBufferUBYTE(0));
    const bool mute = mFirstMute[input] || mSecondMute[input];
    if (mute == mControl.mMute[input])
        return;
    {
        std::lock_guard<std::mutex> lock(mSettingsMutex);
        mControl.mMute[input] = mute;
        mControl.mMuteDirty = true;
        // The output word of a muted input is rewritten.
        mControl.mAMMGainsDirty = true;
        // Lets the tick write the output words even when no input is on.
        mControl.mGainsDirty = true;
    }
    FlushDataToUSBFromSyscall();
    CalculateAMMInputGainFromLocal(input, mControl);
    InformBool(UWORD(M_MUTE_STATE + input), mute);
}

void cAutoMicMixer::SetAMMFaderGain(cVNNetMessage& message, UBYTE input)
{
    if (!HasPayload(message, 2))
        return;
    SWORD gain = UWORDToGain(message.GetDataBufferUWORD(0));
    // An off fader is stored as kMinus96dB. Converting before the comparison lets a repeated off
    // count as unchanged.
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

// Takes both inputs of a pair that becomes stereo out of their AMMs; pair 3 means inputs 6 and 7.
// A pair that turns mono gets no assignment back.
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

// Clears assigned inputs that belong to a stereo pair, working on the record alone and sending no
// messages. Returns what CheckAreAnyAMMActive finds afterwards.
bool cAutoMicMixer::ValidateInputStereoStatusOnSyscall(sCrossThreadMembers& record) const
{
    for (UBYTE input = 0; input < mNumberOfInputs; ++input) {
        if (record.mSlotOfInput[input] == kNoSlot || !IsStereoInput(input))
            continue;
        // Looked up before UnSetAMMChannel below releases the slot, as the solo is stored per AMM.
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

// The automatic mic mixer's messages: parameters, status and single settings (Syscall thread).
#include "UnitFirmware/Core/Features/AutoMicMixer.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>

namespace {

// Priority codes from -51 to 51 are treated as exactly 0 by SetPriorityLevel: 51 is stored as 0,
// while 52 is stored as 52.
constexpr SWORD kPriorityDeadBand = 51;

} // namespace

// ---- Messages ----

bool cAutoMicMixer::HasPayload(const cVNNetMessage& message, UWORD length) const
{
    // Called before payload bytes are read by index. A longer message passes and its extra bytes
    // are ignored; a shorter one is traced and the caller returns without changing anything.
    if (message.GetLength() >= length)
        return true;
    DEBUG_ERR_TRACE("AMM - message 0x%X of %d bytes is shorter than its %d bytes; ignored", message.GetMethod(),
                    message.GetLength(), length);
    return false;
}

// Parameter methods form one block of kNumberOfParameters numbers starting at PARAMETER_BASE and
// are sorted out by ParameterMessage. The whole-status methods are handled here, and what is left
// goes to the base class.
void cAutoMicMixer::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method >= PARAMETER_BASE && method < PARAMETER_BASE + kNumberOfParameters) {
        ParameterMessage(message);
        return;
    }
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); break;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); break;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // With the recall filter set, this kind of recall is dropped without a reply or a
        // notification. The plain set above it ignores the filter and is applied regardless.
        if (!mRecallFilter)
            SetStatus(message);
        break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

// Methods that exist once per input or per AMM occupy a run of consecutive numbers, so subtracting
// the first number of the run gives the index handed to the setter. The runs are tested against
// the actual number of inputs, which keeps that index inside the per-input arrays.
void cAutoMicMixer::ParameterMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    const int n = mNumberOfInputs;
    // The range is half open: with 32 inputs, M_ON + 31 matches as input 31 and M_ON + 32 does
    // not. The sum is formed as an int, so it can not wrap at the top of UWORD.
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
        // A relayed gain is only passed on to the subscribers. Nothing is stored, which is why
        // WriteParameterValue answers this method with a gain of 0.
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

// The outgoing message is reused for one notification after another, so its length goes back to 0
// before the value is appended; otherwise the bytes of the previous notification would be sent
// again in front.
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

// Tells the subscribers the value held now rather than one taken from a request. SetStatus uses it
// after a recall and SetSingleValue after refusing a threshold. A method without a stored value
// sends nothing.
void cAutoMicMixer::InformStoredValue(UWORD method)
{
    if (WriteParameterValue(method, mOutgoingMessage))
        InformOutgoing(method);
}

// Expects the payload to be in mOutgoingMessage already and fills in only the header. Nothing may
// be written to that message between packing the value and this call.
void cAutoMicMixer::InformOutgoing(UWORD method)
{
    cVNNetMessage& message = mOutgoingMessage;
    message.SetConnectionId(cVNNetMessage::kNoConnection);
    message.SetDestination(cVNNetMessage::kNoHandle);
    message.SetSource(cVNNetMessage::kNoHandle);
    message.SetMethod(method);
    InformOtherObjects(message);
}

// Writes the current value of one parameter in the format its setter reads, and serves both
// notifications and new subscribers. It returns false with an empty message for a method that has
// no value here. M_CHANNELS carries only the low byte of each slot, whereas the status carries the
// full word. A parameter added to ParameterMessage needs its branch here too, or new subscribers
// fall through to the base class.
bool cAutoMicMixer::WriteParameterValue(UWORD method, cVNNetMessage& message)
{
    const int n = mNumberOfInputs;
    const sCrossThreadMembers& c = mControl;
    auto inRange = [method](UWORD first, int count) { return method >= first && method < first + count; };
    message.SetLength(0);
    if (method == M_GAIN_REPORT) {
        // The report is packed into mOutgoingMessage first and then copied over. Each gain takes
        // two bytes, so input i is read at byte 2 * i; input 3 is at byte 6.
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

// Gives a new subscriber the present value straight away instead of leaving it to wait for the
// next change. The value is looked up by this object's own method number but sent under the number
// the subscriber asked for, so the two must not be swapped.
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

// Sends the gain report only when a new one has been marked since the last packing, so unchanged
// gains cause no traffic.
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

// Returns false, leaving mOutgoingMessage untouched, when nothing has changed and always is false.
// With always set, the latest gains are packed whether or not they changed.
bool cAutoMicMixer::PackOutputGainMessage(bool always)
{
    SWORD gains[kMaxInputs];
    {
        // The lock covers only the test, the copy and the clearing of the flag. The message is
        // built from the local copy afterwards, so whoever else needs the mutex is not held up by
        // it.
        std::lock_guard<std::mutex> lock(mReportMutex);
        if (!mReportChanged && !always)
            return false;
        std::copy(std::begin(mReportGains), std::end(mReportGains), std::begin(gains));
        // Cleared under the same lock as the copy, so the flag and the gains copied belong
        // together.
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
    // Each input takes 6 bytes: on 1, slot 2, priority 2 and chair 1. The other fields, with the
    // version and the input count, take 50. For 32 inputs that is 6 * 32 + 50 = 242 bytes, the
    // length SetStatus demands of a version 2 status.
    message.SetMinCapacity(UWORD(6 * n + 50));
    // The fields have no tags, so their order is the format. SetStatus reads them in the same
    // order, and a field added or moved here must be changed there as well, along with both length
    // formulas.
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
    // The status carries twice the held hold time, and SetStatus halves it again: 100 goes out as
    // 200. The single M_HOLD_TIME message carries the value undoubled.
    message.AppendDataBufferUWORD(UWORD(c.mHoldTime * 2));
    message.AppendDataBufferUBYTE(c.mAttenPerOpenMic);
    for (UBYTE i = 0; i < n; ++i)
        message.AppendDataBufferUWORD(GainToUWORD(c.mPriority[i]));
    for (UBYTE i = 0; i < n; ++i)
        message.AppendDataBufferUBYTE(BoolToUBYTE(c.mChair[i]));
    message.AppendDataBufferUWORD(GainToUWORD(c.mChairOverrideGain));
    for (bool on : c.mBestMicOn)
        message.AppendDataBufferUBYTE(BoolToUBYTE(on));
    // The threshold index travels as a gain-like word in steps of 16 above 0x8000: index 3 is sent
    // as 0x8030, and (0x8030 - 0x8000) / 16 gives 3 again.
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

// Replaces all the settings at once or none of them. The message is read into a scratch copy,
// checked, completed with the derived values and only then handed over; the subscribers are told
// last. A return before the check has passed leaves the running settings and the filter cells as
// they were.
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
    int at = 1;
    // Version 2 names its number of inputs in byte 1, which must equal this unit's. Version 1 has
    // no such byte and is accepted only by a unit with 64 inputs; its fields start one byte
    // earlier.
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
    // From here on, at is the byte offset of the next field and moves on by the size of each field
    // read. One wrong step would shift all the fields behind it without any error being noticed.
    for (UBYTE i = 0; i < n; ++i)
        scratch.mOn[i] = UBYTEToBool(message.GetDataBufferUBYTE(at++));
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
    // The filter codes live in their own cells, not in the scratch settings. They wait in locals
    // until the check has passed, so a refused status does not change the filters.
    const UWORD hpf = message.GetDataBufferUWORD(at);
    const UWORD lpf = message.GetDataBufferUWORD(at + 2);
    at += 4;
    scratch.mOffAttenuation = UWORDToGain(message.GetDataBufferUWORD(at));
    // Undoes the doubling done by WriteStatus: 200 is held as 100. An odd value loses its half.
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
    // The subtraction is done as int, so a word below 0x8000 gives an index of zero or less
    // instead of wrapping to a large one: 0x7FF0 gives -1. The range is left to the check below.
    scratch.mChairThresholdIndex = SWORD((int(message.GetDataBufferUWORD(at)) - 0x8000) / 16);
    at += 2;
    for (bool& bypass : scratch.mBypass)
        bypass = UBYTEToBool(message.GetDataBufferUBYTE(at++));
    scratch.mFollowFader = UBYTEToBool(message.GetDataBufferUBYTE(at));
    // An AMM count the layout can not divide, a chair index without a threshold, a slot or solo
    // that names no input, or an input in two slots would break the rules the rest relies on.
    if (!CheckSettings(scratch, "Status"))
        return;
    // Derived only after the check, because a count of 0 would divide by zero here. With 64 inputs
    // and 4 AMMs each AMM gets 16 inputs.
    scratch.mInputsPerAMM = UBYTE(n / scratch.mNumberOfAMMs);
    scratch.ReCalculateAMMChannelIndex();
    // The codes go into the cells before the side chain coefficients are updated in step 3, the
    // same order as in SetFilterCode.
    mHPFCode.Set(hpf);
    mLPFCode.Set(lpf);
    // A status replaces these groups as a whole, so they are marked as changed together without
    // being compared with the values held before.
    scratch.mChannelTableDirty = scratch.mOnDirty = scratch.mSoloDirty = scratch.mPriorityDirty =
        scratch.mBestMicOnDirty = scratch.mBypassDirty = scratch.mChairDirty = true;
    // 3.
    ValidateInputStereoStatusOnSyscall(scratch);
    ResetIntermediatesOnSyscall(scratch);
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
    // These notifications read the values back from mControl and the filter cells, not from
    // scratch, so they must stay behind the hand-over.
    for (UBYTE i = 0; i < n; ++i)
        InformStoredValue(UWORD(M_SOLO + i));
    for (UWORD method :
         {M_NUMBER_OF_AMMS, M_CHANNELS, M_MODE, M_HPF, M_LPF, M_OFF_ATTENUATION, M_HOLD_TIME, M_ATTEN_PER_OPEN_MIC})
        InformStoredValue(method);
    for (UBYTE i = 0; i < n; ++i)
        InformStoredValue(UWORD(M_PRIORITY + i));
    for (UBYTE i = 0; i < n; ++i)
        InformStoredValue(UWORD(M_CHAIR + i));
    InformStoredValue(M_CHAIR_OVERRIDE);
    // Sent for all kMaxAMMs places, not just the AMMs in use, because the status sets all of them.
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
    // These two settings have a one-byte payload; the others handled here have a word. A further
    // byte-sized setting must be named here, or its message would be refused as too short.
    const bool byte = method == M_ATTEN_PER_OPEN_MIC || method == M_MODE;
    if (!HasPayload(message, byte ? 1 : 2))
        return;
    const UWORD word = byte ? message.GetDataBufferUBYTE(0) : message.GetDataBufferUWORD(0);
    // A chair threshold index without an entry in the lookup is refused: it would be read
    // beyond the table. Every subscriber hears the index held.
    const int chairIndex = (int(word) - 0x8000) / 16;
    // Words from 0x8010 to 0x80AF pass: 0x80AF gives 175 / 16 = 10, while 0x800F gives 0 and
    // 0x80B0 gives 11. The index is computed for the other methods too but means nothing there.
    if (method == M_CHAIR_THRESHOLD && (chairIndex < 1 || chairIndex > 10)) {
        DEBUG_ERR_TRACE("AMM - chair threshold index %d out of range; ignored", chairIndex);
        InformStoredValue(M_CHAIR_THRESHOLD);
        return;
    }
    bool changed = false;
    {
        // Comparing, writing and storing happen under one lock, so the settings can not change
        // between the new value and StoreSettings. Each case compares before it assigns; the other
        // way round, changed would stay false.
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
        // Only the chair threshold is left here, since ParameterMessage sends just these six
        // methods. A new method without its own case would end up here with an unchecked index.
        // Index and threshold are set together; the lookup starts at 0, so index 1 reads entry 0.
        default: // SetChairThreshold
            changed = c.mChairThresholdIndex != chairIndex;
            c.mChairThresholdIndex = SWORD(chairIndex);
            c.mChairThreshold = ChairThresholdLookUp[chairIndex - 1];
            break;
        }
        if (changed)
            StoreSettings();
    }
    // The flush waits until the mutex is released and is skipped when nothing changed, so repeated
    // messages with the same value cause no writes.
    if (changed)
        FlushDataToUSBFromSyscall();
    InformOtherObjects(message);
}

void cAutoMicMixer::SetPriorityLevel(cVNNetMessage& message, UBYTE input)
{
    if (!HasPayload(message, 2))
        return;
    SWORD gain = UWORDToGain(message.GetDataBufferUWORD(0));
    if (gain >= -kPriorityDeadBand && gain <= kPriorityDeadBand)
        gain = 0;
    // The comparison uses the value after the dead band: with 0 held, a received 40 becomes 0 and
    // nothing is stored or flushed.
    if (gain != mControl.mPriority[input]) {
        {
            std::lock_guard<std::mutex> lock(mSettingsMutex);
            mControl.mPriority[input] = gain;
            mControl.mPriorityDirty = true;
            StoreSettings();
        }
        FlushDataToUSBFromSyscall();
    }
    InformOtherObjects(message);
}

// The two codes are kept in non-volatile cells of their own, so this setter needs neither the
// settings mutex nor StoreSettings.
void cAutoMicMixer::SetFilterCode(cVNNetMessage& message, bool highPass)
{
    if (!HasPayload(message, 2))
        return;
    const UWORD code = message.GetDataBufferUWORD(0);
    tNonVolatileCell<UWORD>& cell = highPass ? mHPFCode : mLPFCode;
    // An unchanged code skips both the write to the cell and the recalculation of the
    // coefficients, but the subscribers are still told.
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
        // The input gains depend on this mode, so each is worked out again when it changes. This
        // runs after the lock is released and with the new mode already in mControl.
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
    // Unlike the other setters here, an unchanged value ends without telling the subscribers.
    if (point == SBYTE(mPAFLSource.Get()))
        return;
    // Only points 0, 3, 4 and 7 are accepted. The byte is read as signed, so 0xFF arrives as -1
    // and is refused.
    if (point != 0 && point != 3 && point != 4 && point != 7) {
        DEBUG_ERR_TRACE("Unhandled PAFL Source Point %d", int(point));
        return;
    }
    mPAFLSource.Set(UBYTE(point));
    InformOtherObjects(message);
}

/*
 * Keeps an insert's bypass and operating level in non-volatile cells and turns them, with the
 * assignment, into send, return and dry gains on the audio processor. A change does not reach the
 * processor at once: Mark starts a countdown, the ticks first mute the return and dry paths, and a
 * later tick has the driver write the final gains. Store messages save and recall the same state,
 * with tracking to skip a save when nothing changed. The intermediate links clients to the insert
 * and passes bypass and level to a stereo partner.
 */
#include "UnitFirmware/Core/Audio/Blocks/Insert.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

namespace {

const eParamPayload kInsertPayloads[cInsertNetObject::kNumberOfParameters] = {
    eParamPayload::eBool, eParamPayload::eBool, eParamPayload::eUByte};

const sIntermediateParameter kInsertIntermediateParameters[] = {
    {PARAMETER_BASE + cInsertNetObject::kAssigned, eParamPayload::eBool, 0},
    {PARAMETER_BASE + cInsertNetObject::kBypass, eParamPayload::eBool, 0},
    {PARAMETER_BASE + cInsertNetObject::kLevel, eParamPayload::eUByte, 0},
};

// Per operating level: the return gain while the insert is active and the send gain.
const ULONG kReturnWords[NUMBER_OF_INSERT_LEVELS] = {0x04000000, 0x02763B35, 0x09D8ECD5};
// Indexed by level like kReturnWords, so a new level needs an entry in both tables. An omitted
// initialiser would become 0, which closes that path.
const ULONG kSendWords[NUMBER_OF_INSERT_LEVELS] = {0x40000000, 0x40000000, 0x107A213C};

// Guards the lookups in both gain tables; callers test a received level with it before storing it.
bool IsLevel(UWORD level)
{
    return level < NUMBER_OF_INSERT_LEVELS;
}

} // namespace

namespace nInsertNames {
std::string MixInsert(const char* mixName)
{
    // Appending a null pointer to a string is undefined, so a null name becomes an empty one.
    return std::string("Insert, ") + (mixName ? mixName : "");
}
std::string InputInsert(int channel, bool insertB)
{
    // The flag picks the number shown to users: channel 7 with insertB false gives "Insert 1,
    // Input Channel 07".
    return FormatBlockName("Insert %d, Input Channel %02d", insertB ? 2 : 1, channel);
}
std::string ZoneIntermediate(int zone)
{
    return FormatBlockName("Insert, Zone Channel %02d - Intermediate", zone);
}
std::string InputIntermediate(int channel, bool insertB)
{
    return FormatBlockName("Insert %d, Input Channel %02d - Intermediate", insertB ? 2 : 1, channel);
}
} // namespace nInsertNames

// ---------------------------------------------------------------------------------------------

cInsertNetObject::cInsertNetObject(const char* name, cInsertDriver* driver, cNonVolatileStorageManager& store,
                                   bool reset)
    : cProcessingBlock(name, kNumberOfParameters, true, kInsertPayloads, eNoStoreMessages, nullptr, false)
    , mDriver(driver)
    , mRecord(store, kStartSentinel, kEndSentinel)
{
    // The order and widths of the cells are the stored format.
    mBypass = mRecord.Allocate<UBYTE>();
    // The level takes a ULONG cell although messages carry it as one byte; narrowing it would
    // change the stored format.
    mLevel = mRecord.Allocate<ULONG>();
    // A record that does not close properly gets the defaults, and the sentinels are written only
    // after the cells hold them.
    if (!mRecord.Close() || reset) {
        Reset();
        mRecord.WriteSentinels();
    }
    // Whatever was loaded, the first ticks write it; later ones only after a change (Mark).
    SetTicksOnRequest();
    // Needed even after Reset, which returns early without marking when the cells already hold the
    // defaults.
    Mark();
    SetRecallFilter(false);
    mTracking = false;
    mChangedSinceTracking = false;
}

cInsertNetObject::~cInsertNetObject()
{
    Unregister();
}

// Starts the mute sequence, or starts it over if one is running, so several quick changes end in a
// single write of the latest values.
void cInsertNetObject::Mark()
{
    mApplyState = ePending;
    mCountdown = kMuteTicks;
    RequestOwnTick();
}

void cInsertNetObject::Reset()
{
    // Already at the defaults: leaving here avoids a needless mute and keeps the tracking flag as
    // it was.
    if (!GetBypass() && mLevel.Get() == INSERT_LEVEL_DIGITAL)
        return;
    mChangedSinceTracking = true;
    mLevel.Set(INSERT_LEVEL_DIGITAL);
    mBypass.Set(BoolToUBYTE(false));
    Mark();
    InformParameter(kBypass, 0);
    InformParameter(kLevel, INSERT_LEVEL_DIGITAL);
}

// Takes the patching state, which lives in RAM only. Both old values are compared before being
// overwritten. Clients hear of the first flag alone, since the second is no parameter; it only
// changes which level Step writes.
void cInsertNetObject::Assign(bool assigned, bool second)
{
    const bool assignedChanged = assigned != mAssigned;
    const bool secondChanged = second != mSecondAssigned;
    mAssigned = assigned;
    mSecondAssigned = second;
    if (assignedChanged)
        InformParameter(kAssigned, assigned ? 1 : 0);
    if (assignedChanged || secondChanged)
        Mark();
}

// Handles the store and tracking messages itself and leaves the rest to the base class. A recall
// that respects the filter is dropped without a reply while the filter is on.
void cInsertNetObject::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_GET_CURRENT_STORE: SendStatus(message); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!GetRecallFilter())
            SetStatus(message);
        return;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE: UpdateCurrentStore(message); return;
    case M_CURRENT_STORE_TRACKING_CHANGES:
        if (PayloadHasLength(message, 1)) {
            mTracking = message.GetDataBufferUBYTE(0) != 0;
            // Cleared whether tracking is switched on or off; sending a status does not clear it.
            mChangedSinceTracking = false;
        }
        return;
    default: break;
    }
    cProcessingBlock::EntrypointMessage(message);
}

bool cInsertNetObject::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD value = ParameterPayload(message);
    switch (ParameterIndex(message.GetMethod())) {
    case kAssigned:
        // Only the channel mapper knows whether the return is patched; the sender hears the flag
        // as it is.
        DEBUG_ERR_TRACE("Insert needs to be assigned via the channel mapper");
        return false;
    case kBypass:
        // Setting the present value again is accepted but does not mark, so the audio is not muted
        // for nothing.
        if ((value != 0) != GetBypass()) {
            mBypass.Set(BoolToUBYTE(value != 0));
            mChangedSinceTracking = true;
            Mark();
        }
        return true;
    case kLevel:
        // A level the table does not hold would write no return word and close the dry path:
        // the channel would fall silent.
        if (!IsLevel(value)) {
            DEBUG_ERR_TRACE("%s - insert level %d refused", NameText(), value);
            return false;
        }
        if (value != mLevel.Get()) {
            mLevel.Set(value);
            mChangedSinceTracking = true;
            Mark();
        }
        return true;
    }
    return false;
}

bool cInsertNetObject::ParameterValue(UWORD index, UWORD& value) const
{
    switch (index) {
    case kAssigned: value = mAssigned ? 1 : 0; return true;
    case kBypass: value = GetBypass() ? 1 : 0; return true;
    case kLevel: value = GetLevel(); return true;
    }
    return false;
}

void cInsertNetObject::SetStatus(const cVNNetMessage& status)
{
    // Checked in two steps: one byte is enough to read the version and report a mismatch, and only
    // then is the full length required, which is the same for both versions.
    if (!PayloadHasLength(status, 1))
        return;
    const UBYTE version = status.GetDataBufferUBYTE(0);
    if (version != 1 && version != kStatusVersion) {
        DEBUG_ERR_TRACE("insert version mismatch %d", version);
        return;
    }
    if (!PayloadHasLength(status, kStatusLength))
        return;
    const bool bypass = UBYTEToBool(status.GetDataBufferUBYTE(1));
    UBYTE level = status.GetDataBufferUBYTE(2);
    // Version 1 kept a Boolean: true for the digital level, false for -10 dBV.
    if (version == 1)
        level = status.GetDataBufferUBYTE(2) != 0 ? INSERT_LEVEL_DIGITAL : INSERT_LEVEL_MINUS_10_DBV;
    if (!IsLevel(level)) {
        DEBUG_ERR_TRACE("%s - insert level %d refused", NameText(), level);
        return;
    }
    // Only a real difference mutes the audio and informs clients.
    if (level != mLevel.Get() || bypass != GetBypass()) {
        mBypass.Set(BoolToUBYTE(bypass));
        mLevel.Set(level);
        Mark();
        InformParameter(kBypass, bypass ? 1 : 0);
        InformParameter(kLevel, level);
    }
    // Set even when the recalled values equal the present ones, so the next tracked save sends the
    // full status.
    mChangedSinceTracking = true;
}

void cInsertNetObject::SendStatus(const cVNNetMessage& request)
{
    AddressReplyTo(request, M_REPLY_OK);
    mReplyMessage.SetLength(kStatusLength);
    mReplyMessage.SetDataBufferUBYTE(kStatusVersion, 0);
    mReplyMessage.SetDataBufferUBYTE(BoolToUBYTE(GetBypass()), 1);
    mReplyMessage.SetDataBufferUBYTE(GetLevel(), 2);
    SyscallSendMessage(mReplyMessage);
}

// Sends the full status unless tracking is on and nothing has changed. The empty M_REPLY_FAIL
// below then means there is nothing new to store, not that an error occurred.
void cInsertNetObject::UpdateCurrentStore(const cVNNetMessage& request)
{
    if (!mTracking || mChangedSinceTracking) {
        SendStatus(request);
        return;
    }
    // Nothing changed since tracking began.
    AddressReplyTo(request, M_REPLY_FAIL);
    mReplyMessage.SetLength(0);
    SyscallSendMessage(mReplyMessage);
}

// The state is tested after the step, so the tick that ends the countdown still requests the one
// that writes the gains.
void cInsertNetObject::ActionTick()
{
    Step();
    // Ticks only carry a change out: asked for until it is written.
    if (mApplyState != eIdle)
        RequestOwnTick();
}

// Advances the sequence by one tick. If kMuteTicks were 3, the first tick would mute and count to
// 2, the third would reach 0 and select eApply, and the fourth would write the gains.
void cInsertNetObject::Step()
{
    switch (mApplyState) {
    case eApply:
        mApplyState = eIdle;
        // The bypass, level and assignment are read now and not when Mark ran, so the last change
        // wins. With the second flag set, level 0 is written in place of the stored one, which
        // stays untouched.
        if (mDriver)
            mDriver->SetBypassAndLevel(mAssigned, GetBypass(), mSecondAssigned ? UBYTE(0) : GetLevel());
        break;
    case ePending:
        // Only the first tick after Mark mutes. The countdown runs on without a processor, so the
        // state still gets back to idle.
        if (mCountdown == kMuteTicks && mDriver && mDriver->HasProcessor())
            mDriver->MuteReturn(kMuteLevel);
        if (mCountdown > 0)
            --mCountdown;
        if (mCountdown == 0)
            mApplyState = eApply;
        break;
    case eIdle: break;
    }
}

// ---------------------------------------------------------------------------------------------

cInsertDriver::cInsertDriver(const char* name, cNonVolatileStorageManager& store, cFPGAAudioProc* processor,
                             UWORD sendAddress, UWORD returnAddress, UWORD dryAddress, bool reset)
    : mProcessor(processor)
    , mSendAddress(sendAddress)
    , mReturnAddress(returnAddress)
    , mDryAddress(dryAddress)
{
    // The block receives this driver while it is still being constructed, which works because the
    // block's constructor only keeps the pointer; its first call back comes on a tick.
    MakeBlock(name, this, store, reset);
}

// Nothing is written to the processor here; the block marks the change and its ticks carry it out.
void cInsertDriver::AssignInsert(bool assigned, bool second)
{
    GetInsert()->Assign(assigned, second);
}

// On false, word is left as it was, so callers must test the result before using it.
bool cInsertDriver::ReturnWord(UBYTE level, ULONG& word)
{
    if (!IsLevel(level))
        return false;
    word = kReturnWords[level];
    return true;
}

bool cInsertDriver::SendWord(UBYTE level, ULONG& word)
{
    if (!IsLevel(level))
        return false;
    word = kSendWords[level];
    return true;
}

// Sets the three gains for good once the mute has run. An active insert opens return and send and
// closes dry; otherwise return is closed and dry passes at unity.
void cInsertDriver::SetBypassAndLevel(bool assigned, bool bypass, UBYTE level)
{
    if (mProcessor == nullptr)
        return;
    ULONG word = 0;
    if (assigned && !bypass) {
        // The calls serve as a range check here: the second overwrites word, so the gains are
        // taken from the tables directly.
        if (ReturnWord(level, word) && SendWord(level, word)) {
            mProcessor->WriteCoefficientMemory(mReturnAddress, kReturnWords[level]);
            mProcessor->WriteCoefficientMemory(mSendAddress, kSendWords[level]);
        }
        mProcessor->WriteCoefficientMemory(mDryAddress, 0);
        return;
    }
    mProcessor->WriteCoefficientMemory(mReturnAddress, 0);
    mProcessor->WriteCoefficientMemory(mDryAddress, kUnity);
    // The send stays at its level while bypassed or unassigned, so connected equipment keeps its
    // feed.
    if (SendWord(level, word))
        mProcessor->WriteCoefficientMemory(mSendAddress, word);
}

// Brings the dry path down along with the return, because either may be the one in use. The send
// is not touched, and SetBypassAndLevel must follow to end the mute.
void cInsertDriver::MuteReturn(SWORD gain)
{
    if (mProcessor == nullptr)
        return;
    const ULONG word = ULONG(COEFF_LOOKUP.GetCoeffS3d24(gain));
    mProcessor->WriteCoefficientMemory(mReturnAddress, word);
    mProcessor->WriteCoefficientMemory(mDryAddress, word);
}

// ---------------------------------------------------------------------------------------------

cInsertIntermediate::cInsertIntermediate(const char* name, const char* src, const char* src2)
    : cBlockIntermediate(name, cInsertNetObject::kNumberOfParameters, kInsertIntermediateParameters,
                         sizeof kInsertIntermediateParameters / sizeof kInsertIntermediateParameters[0], src, nullptr)
{
    // The base linked the first insert; the partner follows bypass and level only.
    CreateAssignments(nullptr, src2);
}

// Each source is optional, so the constructor can add the partner alone while a removal can name
// both. The assigned flag is not linked to the partner, as an insert refuses to have it set by
// message.
void cInsertIntermediate::CreateAssignments(const char* src, const char* src2, bool remove)
{
    if (src && *src)
        cBlockIntermediate::CreateAssignments(src, nullptr, remove);
    const char* own = GetName();
    if (!own || !src2 || !*src2)
        return;
    for (UWORD method :
         {UWORD(PARAMETER_BASE + cInsertNetObject::kBypass), UWORD(PARAMETER_BASE + cInsertNetObject::kLevel)})
        QueueParameterLink(own, method, src2, method, true, false, remove);
}

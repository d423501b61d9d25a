/*
 * Keeps one setting per digital pair, a bypass flag for an input or a rate number for an output,
 * in battery-backed cells and pushes it to the port driver. Messages arrive in the shared base
 * class, which fixes the order of storing, applying and informing; the two derived classes supply
 * how a byte is compared, stored and handed over. Their constructors claim the cells, put in a
 * default when the sentinels do not match, and apply the result, so the driver has the stored
 * value before the first message.
 */
#include "UnitFirmware/Core/Tether/DigitalInputOutput.h"

#include "AES-Standards/Convert.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/Inputs/InputDriverBase.h"
#include "UnitFirmware/Core/Tether/OutputDriverBase.h"
#include "UnitFirmware/Core/Tether/TobrinDriverBase.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <cstring>

namespace {

constexpr UWORD kPairInformEveryone = 0xFFFF;
constexpr UWORD kDigitalPairParameters = 1;

// A null from the storage puts the setting in the object's own fallback cell. It then works as
// usual but is lost with the object.
template <typename tCell>
tCell* AllocatePairCell(cNonVolatileStorageManager& storage, std::size_t size, tCell* fallback)
{
    auto* cell = static_cast<tCell*>(storage.AllocateBBSRAM(size));
    return cell ? cell : fallback;
}

} // namespace

void cOutputDriverBase::SetDigitalOutputRecallFilter(UWORD pair, bool safe)
{
    if (cDigitalOutput* output = GetDigitalOutput(pair))
        output->SetRecallFilter(safe);
}

// --- shared ---

cDigitalPairSetting::cDigitalPairSetting(const char* name, UWORD pair)
    : cNetObject(name, kDigitalPairParameters, false, false)
    , mPair(pair)
{
}

void cDigitalPairSetting::InformValue()
{
    mOutgoingMessage.SetSource(GetHandle());
    mOutgoingMessage.SetConnectionId(kPairInformEveryone);
    mOutgoingMessage.SetDestination(kPairInformEveryone);
    mOutgoingMessage.SetMethod(PARAM_VALUE);
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUBYTE(ValueByte());
    InformOtherObjects(mOutgoingMessage);
}

void cDigitalPairSetting::SetStatus(const cVNNetMessage& message)
{
    if (message.GetDataBufferUBYTE(0) != DIGITAL_PAIR_VERSION1) {
        DEBUG_ERR_TRACE("Mismatched version numbers");
        return;
    }
    if (message.GetLength() < 2) {
        DEBUG_ERR_TRACE("Short current store for %s", NameText());
        return;
    }
    const UBYTE value = message.GetDataBufferUBYTE(1);
    // Worked out before Store, which makes cell and value equal and would leave the driver and the
    // listeners untold.
    const bool differs = DiffersFrom(value);
    if (differs) {
        Store(value);
        Apply();
        InformValue();
    }
    // While changes are tracked, an equal store still makes an output answer the next absolute
    // update with its value, but leaves an input's flag as it was.
    if (differs || !MarksChangedOnlyOnDifference())
        mChangedSinceStore = true;
}

void cDigitalPairSetting::ResetStatus()
{
    StoreDefault();
    mChangedSinceStore = true;
    Apply();
    InformValue();
}

// The bytes are the ones SetStatus accepts, so a store fetched here can be sent back to recall it.
// Without a store the reply has no payload.
void cDigitalPairSetting::Reply(const cVNNetMessage& request, UWORD method, bool withStore)
{
    mReplyMessage.SetConnectionId(request.GetConnectionId());
    mReplyMessage.SetDestination(request.GetSource());
    mReplyMessage.SetMethod(method);
    mReplyMessage.SetLength(0);
    if (withStore) {
        mReplyMessage.AppendDataBufferUBYTE(DIGITAL_PAIR_VERSION1);
        mReplyMessage.AppendDataBufferUBYTE(ValueByte());
    }
    SyscallSendMessage(mReplyMessage);
}

void cDigitalPairSetting::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case PARAM_VALUE:
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Short value message for %s", NameText());
            return;
        }
        // Applied even when equal: a write is also how the hardware is told again.
        mChangedSinceStore = true;
        Store(message.GetDataBufferUBYTE(0));
        Apply();
        InformOtherObjects(message);
        return;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_GET_CURRENT_STORE: Reply(message, M_REPLY_OK, true); return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE: ResetStatus(); return;
    // The recall filter stops this method alone; M_ALL_SET_CURRENT_STORE, a reset and a parameter
    // write still take effect on a filtered pair.
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mRecallSafe)
            SetStatus(message);
        return;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE: {
        // With tracking off, the store is sent regardless. With tracking on, it is sent if
        // something changed since the last tracking message; otherwise the answer is M_REPLY_FAIL
        // without data. Answering does not clear the flag, so a repeated request gets the same
        // reply.
        const bool answer = !mTrackingChanges || mChangedSinceStore;
        Reply(message, answer ? M_REPLY_OK : M_REPLY_FAIL, answer);
        return;
    }
    // Switching tracking on or off starts a new baseline; nowhere else is the changed flag
    // cleared.
    case M_CURRENT_STORE_TRACKING_CHANGES:
        mTrackingChanges = message.GetDataBufferUBYTE(0) != 0;
        mChangedSinceStore = false;
        return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

void cDigitalPairSetting::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != PARAM_VALUE) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetMethod(destinationMethod);
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUBYTE(ValueByte());
    SyscallSendMessage(mReplyMessage);
}

// --- input: SRC bypass ---

cDigitalInput::cDigitalInput(cNonVolatileStorageManager& storage, cInputDriverBase* driver, UWORD pair,
                             const char* name)
    : cDigitalPairSetting(name, pair)
    , mDriver(driver)
{
    // Claimed in the order start, value, end, so that with storage handed out in sequence the
    // sentinels enclose the value. A changed order or size would then shift the cells of later
    // objects.
    mStartSentinel = AllocatePairCell(storage, sizeof(UWORD), &mFallback.mStart);
    mBypass = AllocatePairCell(storage, sizeof(UBYTE), &mFallback.mBypass);
    mEndSentinel = AllocatePairCell(storage, sizeof(UWORD), &mFallback.mEnd);
    if (!storage.AreSentinelsCorrect(mStartSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, NameText())) {
        // The default is written before the sentinels, so matching sentinels stand for a cell that
        // has been filled. Fallback cells start as zeros and take this path too.
        StoreDefault();
        *mStartSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    }
    Apply();
}

cDigitalInput::~cDigitalInput()
{
    // Done here because in the base destructor ValueByte, Store and Apply no longer resolve to
    // this class.
    Unregister();
}

UBYTE cDigitalInput::ValueByte() const
{
    return BoolToUBYTE(SRCBypass());
}
bool cDigitalInput::DiffersFrom(UBYTE value) const
{
    return UBYTEToBool(value) != SRCBypass();
}
void cDigitalInput::Store(UBYTE value)
{
    *mBypass = BoolToUBYTE(UBYTEToBool(value));
}
void cDigitalInput::StoreDefault()
{
    *mBypass = 0;
}

void cDigitalInput::Apply()
{
    if (mDriver)
        mDriver->SetSRCBypass(Pair(), SRCBypass());
}

// --- output: sample rate ---

cDigitalOutput::cDigitalOutput(cNonVolatileStorageManager& storage, cOutputDriverBase* driver, UWORD pair,
                               const char* name)
    : cDigitalPairSetting(name, pair)
    , mDriver(driver)
{
    mStartSentinel = AllocatePairCell(storage, sizeof(UWORD), &mFallback.mStart);
    mRate = AllocatePairCell(storage, sizeof(mFallback.mRate), mFallback.mRate);
    mEndSentinel = AllocatePairCell(storage, sizeof(UWORD), &mFallback.mEnd);
    if (!storage.AreSentinelsCorrect(mStartSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, NameText())) {
        StoreDefault();
        *mStartSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    }
    Apply();
}

cDigitalOutput::~cDigitalOutput()
{
    Unregister();
}

SLONG cDigitalOutput::SampleRate() const
{
    SLONG rate = 0;
    std::memcpy(&rate, mRate, sizeof(rate));
    return rate;
}

void cDigitalOutput::SetSampleRateCell(SLONG rate)
{
    std::memcpy(mRate, &rate, sizeof(rate));
}

// Carries the low byte, while DiffersFrom compares the whole number. A cell holding 259 is
// reported as 3, yet a recalled 3 counts as different and rewrites the cell as 3.
UBYTE cDigitalOutput::ValueByte() const
{
    return UBYTE(SampleRate() & 0xFF);
}
bool cDigitalOutput::DiffersFrom(UBYTE value) const
{
    return SLONG(value) != SampleRate();
}
void cDigitalOutput::Store(UBYTE value)
{
    SetSampleRateCell(SLONG(value));
}
void cDigitalOutput::StoreDefault()
{
    SetSampleRateCell(kDefaultRate);
}

void cDigitalOutput::Apply()
{
    if (mDriver)
        mDriver->SetSampleRate(Pair(), eDigitalOutputSampleRate(SampleRate()));
}

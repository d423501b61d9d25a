/*
 * Keeps the chosen audio clock source in non-volatile storage and drives the clock hardware state
 * from it. A choice arrives as a parameter message or a status block; it is stored first, then
 * passed to SetClkConfigByte, and announced to subscribers last. The driver marks an update as
 * pending and, through SetPLLState, has the lock switch read again when the lock comes or goes.
 */
#include "UnitFirmware/Core/Hardware/ClockSource.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

cClockSourceSelector::cClockSourceSelector(cNonVolatileStorageManager& storage, cClockSourceSelectorDriver* driver)
    : cNetObject("Audio Clock Source", 1, false, false)
    , mDriver(driver)
    , mRecord(storage, SENTINEL_BEGINNING, SENTINEL_END)
    , mClockSource(mRecord.Allocate<ULONG>())
{
    // The cell was allocated in the initialiser list, before Close ends the record. The default is
    // stored ahead of the sentinels, so valid sentinels never stand around an unset cell.
    if (!mRecord.Close()) {
        // A fresh unit runs from its own clock.
        mClockSource.Set(CLOCK_SOURCE_INTERNAL);
        mRecord.WriteSentinels();
    }
}

cClockSourceSelector::~cClockSourceSelector()
{
    Unregister();
}

eClockSource cClockSourceSelector::GetClockSource() const
{
    // The stored number is cast without a range check; SetClkConfigByte deals with values above 2.
    return eClockSource(mClockSource.Get());
}

void cClockSourceSelector::Initialise()
{
    if (mDriver)
        mDriver->SetClkConfigByte(GetClockSource());
}

void cClockSourceSelector::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case PARAMETER_BASE:
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Empty clock source for \"%s\"; ignored", NameText());
            return;
        }
        // Even an unchanged value goes to the driver and to the subscribers.
        mClockSource.Set(message.GetDataBufferUBYTE(0));
        if (mDriver)
            mDriver->SetClkConfigByte(GetClockSource());
        InformOtherObjects(message);
        break;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); break;
    case M_ALL_GET_CURRENT_STORE:
        // Uses the layout SetStatus reads back: version, then source, so source 2 gives the bytes
        // 1, 2.
        mReplyMessage.SetLength(0);
        mReplyMessage.AppendDataBufferUBYTE(CLOCK_SOURCE_SELECT_VERSION);
        mReplyMessage.AppendDataBufferUBYTE(UBYTE(mClockSource.Get()));
        AddressReplyTo(message, M_REPLY_OK);
        SyscallSendMessage(mReplyMessage);
        break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

bool cClockSourceSelector::SetStatus(const cVNNetMessage& message)
{
    // The length is tested first, so byte 0 is read only when it exists.
    if (message.GetLength() < 1 || message.GetDataBufferUBYTE(0) != CLOCK_SOURCE_SELECT_VERSION) {
        DEBUG_ERR_TRACE("cClockSourceSelector - Mismatch version numbers");
        return false;
    }
    if (message.GetLength() < kStatusLength) {
        DEBUG_ERR_TRACE("Clock source status of %d bytes is short; ignored", message.GetLength());
        return false;
    }
    const UBYTE source = message.GetDataBufferUBYTE(1);
    // A recall of the current source succeeds without touching the driver or the subscribers, so
    // true means accepted, not changed.
    if (source == mClockSource.Get())
        return true;
    mClockSource.Set(source);
    if (mDriver)
        mDriver->SetClkConfigByte(GetClockSource());
    // Subscribers expect the one-byte parameter, not the two-byte status block that came in, so a
    // new message is built instead of passing on the received one.
    cVNNetMessage& change = mOutgoingMessage;
    change.SetLength(0);
    change.AppendDataBufferUBYTE(source);
    change.SetConnectionId(cVNNetMessage::kNoConnection);
    change.SetDestination(cVNNetMessage::kNoHandle);
    change.SetSource(cVNNetMessage::kNoHandle);
    change.SetMethod(PARAMETER_BASE);
    InformOtherObjects(change);
    return true;
}

void cClockSourceSelector::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                           UWORD sourceMethod)
{
    // Only the clock parameter has a value to give here; other methods go to the base class. The
    // new subscriber gets the current source under the method it asked for.
    if (sourceMethod != PARAMETER_BASE) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUBYTE(UBYTE(mClockSource.Get()));
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// ---- "PLL Locked" ----

cPLLStatusDriver::cPLLStatusDriver(cClockSourceSelectorDriver* selectorDriver)
    : cSwitchBaseDriver("PLL Locked", true)
    , mSelectorDriver(selectorDriver)
{
}

UBYTE cPLLStatusDriver::ReadSwitch()
{
    // Without a driver the switch reads 0, not locked.
    return (mSelectorDriver && mSelectorDriver->GetPLLLocked()) ? 1 : 0;
}

void cPLLStatusDriver::WriteSwitch(UBYTE)
{
    DEBUG_ERR_TRACE("PLL Locked should be read only");
}

// ---- The driver ----

cClockSourceSelectorDriver::cClockSourceSelectorDriver(cNonVolatileStorageManager& storage)
    : mClockSourceSelector(MakeNetObject<cClockSourceSelector>(storage, this))
{
    // "PLL Locked" is polled by the tick: whole before the Syscall thread can reach it.
    cPollLockGuard lock;
    mPLLStatusDriver = std::make_unique<cPLLStatusDriver>(this);
    if (cSwitchObject* object = mPLLStatusDriver->GetSwitchObject())
        object->TickOnlyWhenAsked();
}

void cClockSourceSelectorDriver::SetPLLState(ULONG state)
{
    // The old lock state must be read before the new one is stored. Only a change into or out of
    // state 3 asks for a tick: 2 to 3 and 3 to 0 do, 1 to 2 does not.
    const bool wasLocked = GetPLLLocked();
    mPLLState = state;
    if (GetPLLLocked() != wasLocked && mPLLStatusDriver)
        if (cSwitchObject* object = mPLLStatusDriver->GetSwitchObject())
            object->RequestOwnTick();
}

cClockSourceSelectorDriver::~cClockSourceSelectorDriver()
{
    // Both objects hold a pointer to this driver, so they go while its members still exist.
    // Resetting them here also keeps their removal under the lock, which is released before
    // members are destroyed automatically.
    cPollLockGuard lock;
    mPLLStatusDriver.reset();
    mClockSourceSelector.reset();
}

void cClockSourceSelectorDriver::Initialise()
{
    // Call this only once the whole driver is built: SetClkConfigByte is virtual, and during base
    // construction a derived driver's version would not be reached.
    mClockSourceSelector->Initialise();
}

void cClockSourceSelectorDriver::SetClkConfigByte(eClockSource source)
{
    switch (source) {
    case CLOCK_SOURCE_INTERNAL:
        mInternalClock = true;
        SetPLLState(kPLLLocked); // the unit's own oscillator never loses lock
        break;
    case CLOCK_SOURCE_PORT_B:
    // An outside source leaves the PLL state as it was until SetPLLState is given a new one.
    case CLOCK_SOURCE_TETHER: mInternalClock = false; break;
    default:
        DEBUG_ERR_TRACE("Invalid eClockSource");
        mInternalClock = true;
        SetPLLState(kPLLLocked);
        break;
    }
    mUpdatePending = true;
}

eStageBoxSyncSource cClockSourceSelectorDriver::GetStageBoxClockSourceFromeClockSource(eClockSource source)
{
    // The enum is unsigned, so this one comparison covers the whole range: 2 is returned as it is,
    // 3 is reported and becomes 0.
    if (source <= CLOCK_SOURCE_TETHER)
        return source;
    DEBUG_ERR_TRACE("Invalid eClockSource");
    return CLOCK_SOURCE_INTERNAL;
}

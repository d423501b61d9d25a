#include "VNNet/Controls/SwitchObject.h"

#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

cSwitchBaseDriver::cSwitchBaseDriver(const char* name, bool scan)
{
    if (name)
        mAudioObject = new cSwitchObject(name, this, scan);
}

cSwitchBaseDriver::~cSwitchBaseDriver()
{
    DestroyAudioObject();
}

bool cSwitchBaseDriver::CreateSwitchObject(const char* name, bool scan)
{
    return name && ReplaceAudioObject(new cSwitchObject(name, this, scan));
}

cSwitchObject* cSwitchBaseDriver::GetSwitchObject() const
{
    return static_cast<cSwitchObject*>(mAudioObject);
}

void cSwitchBaseDriver::Link(const char* sourcePath, UWORD sourceParameter, UBYTE remove, UBYTE sync, bool bidirect)
{
    if (const char* own = AudioObjectName())
        mTwoWayLinksAsked.QueueLinkToOwn(sourcePath, sourceParameter, own, M_SWITCH_VALUE, remove, sync, bidirect);
}

void cSwitchBaseDriver::ReverseLink(const char* destinationPath, UWORD destinationParameter, UBYTE remove, UBYTE sync,
                                    bool bidirect)
{
    if (const char* own = AudioObjectName())
        QueueLink(own, M_SWITCH_VALUE, destinationPath, destinationParameter, remove, sync, bidirect);
}

void cSwitchBaseDriver::WriteSwitchDelta(SWORD) { }

cSwitchObject::cSwitchObject(const char* name, cSwitchBaseDriver* driver, bool scan)
    : cNetObject(name, kNumberOfParameters, scan, false)
    , mDriver(driver)
{
}

cSwitchObject::~cSwitchObject()
{
    Unregister();
}

void cSwitchObject::SetValue(UBYTE value)
{
    mDriver->WriteSwitch(value);
    mValue = value;
    // The state is known from now on: whatever the control reads differently at the first poll
    // is its user's change, not its power-on state, and goes out.
    mFirstPoll = false;
}

void cSwitchObject::ActionTick()
{
    Poll();
    // A change held back (nobody subscribes yet) is polled again at the next tick.
    if (mDriver->HasUnsentChange())
        RequestOwnTick();
}

void cSwitchObject::Poll()
{
    // While nobody subscribes to the state (a link still being made) a user's change stays
    // unpolled: polled now, it would count as sent though it reached nobody.
    bool changedByUser = false;
    const UBYTE value = HasSubscribers(M_SWITCH_VALUE) ? mDriver->PollSwitch(changedByUser) : mDriver->ReadSwitch();
    if (mFirstPoll) {
        // The power-on state is nobody's change; a user's change made before this tick is.
        mFirstPoll = false;
        mValue = value;
        if (!changedByUser)
            return;
    } else if (value == mValue && !changedByUser) {
        return;
    }
    mValue = value;
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUBYTE(value);
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetMethod(M_SWITCH_VALUE);
    InformOtherObjects(mOutgoingMessage);
    mLinkAnswers.ValueSent();
}

void cSwitchObject::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_SWITCH_VALUE:
        if (!ControlPayloadHasLength(message, 1, NameText()))
            return;
        // The far side of a two-way link answered before it took the state this object sent
        // since, and ends at that state.
        if (mLinkAnswers.IsOutdated(message))
            return;
        if (!HasSubscribers(M_SWITCH_VALUE))
            mDriver->ForgetUnsentChange();
        SetValue(message.GetDataBufferUBYTE(0));
        InformOtherObjects(message);
        mLinkAnswers.ValueSent();
        break;
    case M_SWITCH_DELTA:
        if (!ControlPayloadHasLength(message, 2, NameText()))
            return;
        mDriver->WriteSwitchDelta(message.GetDataBufferSWORD(0));
        break;
    default:
        if (!mLinkAnswers.TakeSubscriptionChange(*this, message, mDriver->TwoWayLinksAsked()))
            cNetObject::EntrypointMessage(message);
        break;
    }
}

void cSwitchObject::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    mLinkAnswers.ConnectionEnded(connectionId);
    cNetObject::ConnectionTerminated(connectionId, lostComms);
}

void cSwitchObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != M_SWITCH_VALUE) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    if (mFirstPoll)
        ActionTick(); // answer with the control's real state, not the initial 0
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUBYTE(mValue);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

/*
 * Routes the store methods to the WriteStatus and SetStatus of the mixing block and sends single
 * value changes to subscribers. Replies go out through mReplyMessage and notices through
 * mOutgoingMessage, both reused from call to call, so a reply's payload has to be in place before
 * it is addressed and sent.
 */
#include "UnitFirmware/Core/Audio/Mixer/MixerNetObject.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/SyscallSend.h"

void cMixerNetObject::GetStatus(const cVNNetMessage& request)
{
    WriteStatus(mReplyMessage);
    AddressReplyTo(request, M_REPLY_OK);
    SyscallSendMessage(mReplyMessage);
}

bool cMixerNetObject::TakeStoreMessage(const cVNNetMessage& message)
{
    // True means the method was one of the three, not that the status was applied: the result of
    // SetStatus is not passed on.
    switch (message.GetMethod()) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message, true); return true;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return true;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message, false); return true;
    default: return false;
    }
}

void cMixerNetObject::Inform(UWORD method, UWORD value, bool asByte)
{
    tInformList* list = InformList(method);
    if (!list || list->empty())
        return; // the common case on a group change: nobody listens to most parameters
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    // The reused message still holds the last notice; length 0 makes the append below start a
    // fresh payload.
    mOutgoingMessage.SetLength(0);
    if (asByte)
        mOutgoingMessage.AppendDataBufferUBYTE(UBYTE(value));
    else
        mOutgoingMessage.AppendDataBufferUWORD(value);
    InformOtherObjects(mOutgoingMessage);
}

void cMixerNetObject::InformGain(UWORD method, SWORD gain)
{
    Inform(method, GainToUWORD(gain), false);
}

void cMixerNetObject::SendNewObjectReply(UWORD connectionId, UWORD handle, UWORD destinationMethod)
{
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

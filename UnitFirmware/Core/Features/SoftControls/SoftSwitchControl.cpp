/*
 * Supplies the do-nothing defaults and the sending helpers on which concrete soft switches are
 * built. A subclass reacts in SwitchStateChanged and calls one of the Send helpers, which fill
 * mSwitchMessage and hand it to SendSwitchMessage for all subscribers of a parameter.
 */
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/SyscallSend.h"

// Only stores actingState; comparing it with the reported state is left to each subclass.
cSoftSwitchControl::cSoftSwitchControl(const char* name, UWORD numberOfParameters, bool actingState, bool tick)
    : cNetObject(name, numberOfParameters, tick, false)
    , mActingState(actingState)
{
}

cSoftSwitchControl::~cSoftSwitchControl()
{
    Unregister();
}

void cSoftSwitchControl::SwitchStateChanged(bool) { }

void cSoftSwitchControl::UpSwitchStateChanged(bool) { }

void cSoftSwitchControl::DownSwitchStateChanged(bool) { }

// By default the select key counts as used, whereas ScreenControl by default declines the screen.
bool cSoftSwitchControl::SelSwitchStateChanged(bool)
{
    return true;
}

bool cSoftSwitchControl::ScreenControl(bool)
{
    return false;
}

void cSoftSwitchControl::NewSceneHeader(UWORD) { }

void cSoftSwitchControl::LinkFailedCallback(sParameterLinkingCommand*) { }

void cSoftSwitchControl::SendSwitchValue(UBYTE value, UWORD method)
{
    mSwitchMessage.SetLength(1);
    mSwitchMessage.SetDataBufferUBYTE(value, 0);
    SendSwitchMessage(method);
}

void cSoftSwitchControl::SendSwitchWord(UWORD value, UWORD method)
{
    mSwitchMessage.SetLength(2);
    mSwitchMessage.SetDataBufferUWORD(value, 0);
    SendSwitchMessage(method);
}

// The bytes are copied into the message before it is sent, so the caller's buffer need only last
// for the call.
void cSoftSwitchControl::SendSwitchBytes(const UBYTE* bytes, UWORD length, UWORD method)
{
    mSwitchMessage.SetLength(length);
    for (UWORD k = 0; k < length; ++k)
        mSwitchMessage.SetDataBufferUBYTE(bytes[k], k);
    SendSwitchMessage(method);
}

// Uses its own message, so answering one subscriber leaves mSwitchMessage as it was.
void cSoftSwitchControl::SendStateToNewSubscriber(UWORD connectionId, UWORD handle, UWORD destinationMethod, bool state)
{
    mSyncMessage.SetConnectionId(connectionId);
    mSyncMessage.SetDestination(handle);
    mSyncMessage.SetSource(mHandle);
    mSyncMessage.SetMethod(destinationMethod);
    mSyncMessage.SetLength(1);
    mSyncMessage.SetDataBufferUBYTE(BoolToUBYTE(state), 0);
    SyscallSendMessage(mSyncMessage);
}

// Expects length and data to be set already; it adds only the addressing.
void cSoftSwitchControl::SendSwitchMessage(UWORD method)
{
    mSwitchMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mSwitchMessage.SetDestination(cVNNetMessage::kNoHandle);
    mSwitchMessage.SetMethod(method);
    InformOtherObjects(mSwitchMessage);
}

/*
 * Keeps one LED and its network subscribers at the same state byte. A message to the object's
 * single parameter is stored in mState and written to the LED through the driver, which creates
 * the object when it has a name and destroys it in its own destructor. A new subscriber is
 * answered from mState, without asking the driver.
 */
#include "VNNet/Controls/LEDObject.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

cLEDBaseDriver::cLEDBaseDriver(const char* name)
{
    if (name)
        mAudioObject = new cLEDObject(name, this);
}

cLEDBaseDriver::~cLEDBaseDriver()
{
    DestroyAudioObject();
}

cLEDObject* cLEDBaseDriver::GetLEDObject() const
{
    return static_cast<cLEDObject*>(mAudioObject);
}

cLEDObject::cLEDObject(const char* name, cLEDBaseDriver* driver)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mDriver(driver)
{
}

cLEDObject::~cLEDObject()
{
    Unregister();
}

void cLEDObject::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() != PARAMETER_BASE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!ControlPayloadHasLength(message, 1, NameText()))
        return;
    const UBYTE state = message.GetDataBufferUBYTE(0);
    // Subscribers hear of changes only: with mState 0, a first 1 is forwarded and a second 1 is
    // not.
    if (state != mState) {
        InformOtherObjects(message);
        mState = state;
    }
    // Written again even when unchanged: the LED may have been lit by other means meanwhile.
    mDriver->WriteLed(state);
}

void cLEDObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != PARAMETER_BASE) {
        DEBUG_ERR_TRACE("Method undefined at this level");
        return;
    }
    // The reply message is reused, so it is emptied first; otherwise the state would follow the
    // previous reply's byte.
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUBYTE(mState);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

/*
 * Takes LED colours from network messages, stores them and passes them to a driver. The net object
 * checks a message, updates its levels, calls SetRGBLED and then informs the other objects. The
 * base driver records the colour and marks it pending; the Pemble driver also forwards it to the
 * front panel.
 */
#include "UnitFirmware/Core/Hardware/RGBLED.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

cRGBLEDNetObject::cRGBLEDNetObject(cRGBLEDDriver* driver)
    : cNetObject("Front Panel RGB LED", 4, false, false)
    , mDriver(driver)
{
    if (mDriver)
        mDriver->SetRGBLED(0, 0, 0);
}

cRGBLEDNetObject::~cRGBLEDNetObject()
{
    Unregister();
}

void cRGBLEDNetObject::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method < PARAMETER_BASE || method > PARAMETER_BASE + 3) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // A single level arrives as a two-byte word, the full colour as three separate bytes. A short
    // message changes nothing and is not passed on.
    const UWORD needed = method == PARAMETER_BASE + 3 ? 3 : 2;
    if (message.GetLength() < needed) {
        DEBUG_ERR_TRACE("Colour of %d bytes for \"%s\" is short; ignored", message.GetLength(), NameText());
        return;
    }
    switch (method - PARAMETER_BASE) {
    // Only the low byte counts: 0x0180 sets level 0x80.
    case 0: mRed = UBYTE(message.GetDataBufferUWORD(0) & 0xFF); break;
    case 1: mGreen = UBYTE(message.GetDataBufferUWORD(0) & 0xFF); break;
    case 2: mBlue = UBYTE(message.GetDataBufferUWORD(0) & 0xFF); break;
    default:
        mRed = message.GetDataBufferUBYTE(0);
        mGreen = message.GetDataBufferUBYTE(1);
        mBlue = message.GetDataBufferUBYTE(2);
        break;
    }
    // A message for one level still sends the complete colour, with the other two levels as last
    // set.
    if (mDriver)
        mDriver->SetRGBLED(mRed, mGreen, mBlue);
    InformOtherObjects(message);
}

void cRGBLEDNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod < PARAMETER_BASE || sourceMethod > PARAMETER_BASE + 2) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    const UBYTE levels[3] = {mRed, mGreen, mBlue};
    mReplyMessage.SetLength(0);
    // Sent as a word, the same form in which a single level is received.
    mReplyMessage.AppendDataBufferUWORD(levels[sourceMethod - PARAMETER_BASE]);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// The net object calls SetRGBLED on this driver while it is still being built, so the base version
// runs and no panel is involved. The colour and pending fields are declared before
// mRGBLEDNetObject and thus initialised first; otherwise their initialisers would overwrite what
// that call stores.
cRGBLEDDriver::cRGBLEDDriver()
    : mRGBLEDNetObject(MakeNetObject<cRGBLEDNetObject>(this))
{
}

cRGBLEDDriver::~cRGBLEDDriver() = default;

void cRGBLEDDriver::SetRGBLED(UBYTE red, UBYTE green, UBYTE blue)
{
    mRed = red;
    mGreen = green;
    mBlue = blue;
    mPending = true;
}

void cRGBLEDDriverPemble::SetRGBLED(UBYTE red, UBYTE green, UBYTE blue)
{
    // The base call keeps the stored colour right even when there is no panel.
    cRGBLEDDriver::SetRGBLED(red, green, blue);
    if (mFrontPanel)
        mFrontPanel->SetRGBLED(red, green, blue);
}

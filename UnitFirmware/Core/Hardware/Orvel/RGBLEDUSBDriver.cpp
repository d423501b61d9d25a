/*
 * Sends a pending colour in a six-byte frame, at construction or on a tick, and an all-zero colour
 * at destruction.
 */
#include "UnitFirmware/Core/Hardware/Orvel/RGBLEDUSBDriver.h"

#include "UnitFirmware/Core/Hardware/Orvel/USBDeviceFile.h"

cRGBLEDUSBDriver::cRGBLEDUSBDriver(std::FILE* device)
    : mDevice(device)
{
    if (mPending) {
        Send(mRed, mGreen, mBlue);
        mPending = false;
    }
}

cRGBLEDUSBDriver::~cRGBLEDUSBDriver()
{
    Send(0, 0, 0);
}

void cRGBLEDUSBDriver::TickEvent()
{
    if (!mPending)
        return;
    Send(mRed, mGreen, mBlue);
    mPending = false;
}

void cRGBLEDUSBDriver::Send(UBYTE red, UBYTE green, UBYTE blue)
{
    // The second byte is the frame's total length, 6.
    const UBYTE frame[6] = {0x00, 0x06, 0x0D, red, green, blue};
    USBSendDriverFrame(mDevice, frame, sizeof frame);
}

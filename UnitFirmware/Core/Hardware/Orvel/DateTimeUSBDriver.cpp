/*
 * Connects the date and time interface to a clock on the USB device through one pending request.
 * Callers only record the request under the mutex; TickEvent takes it, sends one twelve-byte frame
 * and, after a read, stores the answer in the two packed words. GetDateTime does not wait for that
 * answer: its values come from the unit's clock.
 */
#include "UnitFirmware/Core/Hardware/Orvel/DateTimeUSBDriver.h"

#include "UnitFirmware/Core/Hardware/Orvel/USBDeviceFile.h"

#include <QtCore/QDateTime>

cDateTimeUSBDriver::cDateTimeUSBDriver(std::FILE* device, cZRBoxOrvel* root)
    : mDevice(device)
    , mRoot(root)
{
}

void cDateTimeUSBDriver::GetDateTime(UWORD& year, UBYTE& month, UBYTE& day, UBYTE& hour, UBYTE& minute, UBYTE& second)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPending = PENDING_READ;
    }
    const QDateTime now = Clock().Now();
    year = UWORD(now.date().year());
    month = UBYTE(now.date().month());
    day = UBYTE(now.date().day());
    hour = UBYTE(now.time().hour());
    minute = UBYTE(now.time().minute());
    second = UBYTE(now.time().second());
}

void cDateTimeUSBDriver::SetDateTime(UWORD year, UBYTE month, UBYTE day, UBYTE hour, UBYTE minute, UBYTE second)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // One byte per field: 13:05:09 packs to 0x000D0509. The date word gives the year the upper
    // half, so 2024-03-15 becomes 0x07E8030F.
    mTimeWord = (ULONG(hour) << 16) | (ULONG(minute) << 8) | second;
    mDateWord = (ULONG(year) << 16) | (ULONG(month) << 8) | day;
    mPending = PENDING_WRITE;
}

void cDateTimeUSBDriver::TickEvent()
{
    std::lock_guard<std::mutex> lock(mMutex);
    const ePending pending = mPending;
    // Cleared before the device check, so a request made without a device is dropped and not kept.
    mPending = PENDING_NONE;
    if (pending == PENDING_NONE || mDevice == nullptr)
        return;
    UBYTE frame[kFrameLength] = {0x00, kFrameLength, 0x12, UBYTE(pending == PENDING_READ ? 1 : 0)};
    if (pending == PENDING_WRITE) {
        for (int i = 0; i < 4; ++i) {
            // Least significant byte first, the order in which the reply is unpacked below. A read
            // request leaves these eight bytes zero.
            frame[4 + i] = UBYTE(mTimeWord >> (8 * i));
            frame[8 + i] = UBYTE(mDateWord >> (8 * i));
        }
    }
    if (!USBSendDriverFrame(mDevice, frame, sizeof frame) || pending != PENDING_READ)
        return;
    UBYTE reply[8] = {};
    if (USBReadReply(mDevice, reply, sizeof reply) != sizeof reply)
        return; // a short answer keeps the words as they were
    mTimeWord = ULONG(reply[0]) | (ULONG(reply[1]) << 8) | (ULONG(reply[2]) << 16) | (ULONG(reply[3]) << 24);
    mDateWord = ULONG(reply[4]) | (ULONG(reply[5]) << 8) | (ULONG(reply[6]) << 16) | (ULONG(reply[7]) << 24);
}

cDateTimeUSBDriver::ePending cDateTimeUSBDriver::Pending() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPending;
}

ULONG cDateTimeUSBDriver::TimeWord() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTimeWord;
}

ULONG cDateTimeUSBDriver::DateWord() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDateWord;
}

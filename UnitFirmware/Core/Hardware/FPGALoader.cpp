/*
 * Runs the whole configuration from the constructor: a PROG_B pulse on the control chip select, a
 * bounded poll of INIT, the image in one write and a last read of DONE. Port writes and status
 * reads share the command byte, the port value and the control clock; only the image goes out at
 * the data clock. With a null master each step does nothing and the success flag stays false.
 */
#include "UnitFirmware/Core/Hardware/FPGALoader.h"

#include <vector>

cFPGALoader::cFPGALoader(cSPIMasterBase* spiMaster, eSPIChipSelect data, const UBYTE* image, ULONG imageLength,
                         eSPIChipSelect control, eSPIChipSelect status, UBYTE writeLength, UBYTE readLength,
                         UBYTE progBMask, UBYTE initMask, UBYTE doneMask, UBYTE command, UWORD dataClock,
                         UWORD controlClock, UBYTE portValue)
    : mSPIMaster(spiMaster)
    , mDataChipSelect(data)
    , mControlChipSelect(control)
    , mStatusChipSelect(status)
    , mWriteLength(writeLength)
    , mReadLength(readLength)
    , mProgBMask(progBMask)
    , mInitMask(initMask)
    , mDoneMask(doneMask)
    , mCommand(command)
    , mDataClock(dataClock)
    , mControlClock(controlClock)
    , mPortValue(portValue)
{
    ControlProgB(true);
    ControlProgB(false);
    // A board that never raises INIT still gets the image; DONE then tells.
    WaitForInitHigh();
    SendData(image, imageLength);
    Complete();
}

cFPGALoader::~cFPGALoader() = default;

cSPIMasterBase::sSPIConfig cFPGALoader::PortConfig(eSPIChipSelect chipSelect, bool writeOnly) const
{
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = mControlClock;
    config.mWriteOnly = writeOnly;
    config.mChipSelect = chipSelect;
    return config;
}

void cFPGALoader::ControlProgB(bool assert)
{
    if (mSPIMaster == nullptr || mWriteLength == 0)
        return;
    // Bytes between the command and the port value are not the port's: zero.
    std::vector<UBYTE> buffer(mWriteLength, 0);
    buffer[0] = mCommand;
    // PROG_B is active low. With port value 0xFF and mask 0x04 the last byte is 0xFB while
    // asserted and 0xFF on release; the other port bits keep their levels.
    buffer[mWriteLength - 1] = assert ? UBYTE(mPortValue & ~mProgBMask) : mPortValue;
    cSPIMasterBase::sSPIConfig config = PortConfig(mControlChipSelect, true);
    mSPIMaster->SPITransaction(config, buffer.data(), ULONG(buffer.size()));
}

UBYTE cFPGALoader::ReadStatus()
{
    if (mSPIMaster == nullptr || mReadLength == 0)
        return 0;
    std::vector<UBYTE> buffer(mReadLength, 0);
    buffer[0] = mCommand;
    // Repeats the released port value in the byte position a write uses, provided the read is long
    // enough to hold it.
    if (mWriteLength >= 1 && mWriteLength <= mReadLength)
        buffer[mWriteLength - 1] = mPortValue;
    cSPIMasterBase::sSPIConfig config = PortConfig(mStatusChipSelect, false);
    mSPIMaster->SPITransaction(config, buffer.data(), ULONG(buffer.size()));
    // The transaction answers in the same buffer, so this byte is the port's reply.
    return buffer[mReadLength - 1];
}

bool cFPGALoader::WaitForInitHigh()
{
    for (int read = 0; read < kMaxInitReads; ++read) {
        if ((ReadStatus() & mInitMask) != 0)
            return true;
    }
    return false;
}

void cFPGALoader::SendData(const UBYTE* data, ULONG length)
{
    if (mSPIMaster == nullptr || data == nullptr || length == 0)
        return;
    // The master takes a buffer it may write into; the image itself stays untouched.
    std::vector<UBYTE> buffer(data, data + length);
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = mDataClock;
    config.mWriteOnly = true;
    config.mChipSelect = mDataChipSelect;
    mSPIMaster->SPITransaction(config, buffer.data(), length);
}

void cFPGALoader::Complete()
{
    // A done mask of zero can never give success.
    mSuccess = (ReadStatus() & mDoneMask) != 0;
}

#pragma once

#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

/// Configures one FPGA from an image in its constructor: pulses PROG_B through a port expander,
/// waits for INIT, streams the image and reads DONE. Every pin position, chip select and clock is
/// an argument, so one class serves every board and option card. Made by its caller on the thread
/// that builds the unit; the SPI master is borrowed.
class cFPGALoader
{
public:
    /// At most this many INIT reads, back to back, before the image goes out regardless.
    static constexpr int kMaxInitReads = 100;

    cFPGALoader(cSPIMasterBase* spiMaster, eSPIChipSelect data, const UBYTE* image, ULONG imageLength,
                eSPIChipSelect control, eSPIChipSelect status, UBYTE writeLength, UBYTE readLength, UBYTE progBMask,
                UBYTE initMask, UBYTE doneMask, UBYTE command, UWORD dataClock, UWORD controlClock, UBYTE portValue);
    virtual ~cFPGALoader();
    cFPGALoader(const cFPGALoader&) = delete;
    cFPGALoader& operator=(const cFPGALoader&) = delete;

    /// DONE was seen high after the image.
    bool GetSuccess() const { return mSuccess; }

    void ControlProgB(bool assert);
    /// True when INIT went high within kMaxInitReads reads.
    bool WaitForInitHigh();
    void SendData(const UBYTE* data, ULONG length);
    void Complete();

private:
    /// One full-duplex status read; the last byte of the answer.
    UBYTE ReadStatus();
    cSPIMasterBase::sSPIConfig PortConfig(eSPIChipSelect chipSelect, bool writeOnly) const;

    cSPIMasterBase* mSPIMaster;
    eSPIChipSelect mDataChipSelect;
    eSPIChipSelect mControlChipSelect;
    eSPIChipSelect mStatusChipSelect;
    UBYTE mWriteLength;
    UBYTE mReadLength;
    UBYTE mProgBMask;
    UBYTE mInitMask;
    UBYTE mDoneMask;
    UBYTE mCommand;
    UWORD mDataClock;
    UWORD mControlClock;
    UBYTE mPortValue;
    bool mSuccess = false;
};

/*
 * Holds two presence flags and passes them to the link hardware, either as an SPI frame or as a
 * write to a mapped register. The setters only store a flag and mark it changed. The next
 * TickEvent sends both flags together and clears the mark, so several changes between two ticks
 * cost one write.
 */
#include "UnitFirmware/Core/Hardware/MixFPGAFastTetherStatusDriver.h"

#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"

void cMixFPGAFastTetherStatusDriverBase::SetPortBPresence(bool present)
{
    mPortBPresent = present;
    mChanged = true;
}

void cMixFPGAFastTetherStatusDriverBase::SetExpanderPresence(bool present)
{
    mExpanderPresent = present;
    mChanged = true;
}

cMixFPGAFastTetherStatusDriver::cMixFPGAFastTetherStatusDriver(cSPIMasterBase* spi)
    : mSPI(spi)
{
    mConfig.mClockFreq = 48000;
    mConfig.mChipSelect = SPI_CS_10;
}

// Bit 0 is set whatever the flags say: an expander alone gives 1 + 4 = 5, both give 13.
UBYTE cMixFPGAFastTetherStatusDriver::LEDMask() const
{
    return UBYTE(1 + (mExpanderPresent ? 4 : 0) + (mPortBPresent ? 8 : 0));
}

void cMixFPGAFastTetherStatusDriver::SetLEDMask()
{
    if (!mSPI)
        return;
    UBYTE frame[5] = {0xE1, 0x00, 0x80, 0x00, LEDMask()};
    mConfig.mWriteOnly = true;
    mSPI->SPITransaction(mConfig, frame, sizeof frame);
}

void cMixFPGAFastTetherStatusDriver::ReadStatus()
{
    if (!mSPI)
        return;
    UBYTE frame[14] = {0xE0, 0x00, 0x80};
    // The config is a member shared with SetLEDMask, so each transaction sets the direction again.
    mConfig.mWriteOnly = false;
    mSPI->SPITransaction(mConfig, frame, sizeof frame);
}

void cMixFPGAFastTetherStatusDriver::TickEvent()
{
    if (!mChanged)
        return;
    SetLEDMask();
    mChanged = false;
}

cPembleMixFPGAFastTetherStatusDriver::cPembleMixFPGAFastTetherStatusDriver(cLinuxMemoryMapper& mapper)
    : mMapper(mapper)
{
    mMappedLength = mMapper.GetPageSize();
    mMapping = mMapper.MapMemory(kRegisterBase, mMappedLength);
    mRegister = mMapper.Locate<volatile ULONG>(mMapping, kRegisterBase);
}

// Unmapping needs the same base and length that the constructor mapped.
cPembleMixFPGAFastTetherStatusDriver::~cPembleMixFPGAFastTetherStatusDriver()
{
    if (mMapping)
        mMapper.UnMapMemory(mMapping, kRegisterBase, mMappedLength);
}

void cPembleMixFPGAFastTetherStatusDriver::TickEvent()
{
    // Without a mapping the change mark stays set, so IsChanged keeps returning true.
    if (!mChanged || mRegister == nullptr)
        return;
    *mRegister = ULONG((mPortBPresent ? 1 : 0) + (mExpanderPresent ? 2 : 0));
    mChanged = false;
}

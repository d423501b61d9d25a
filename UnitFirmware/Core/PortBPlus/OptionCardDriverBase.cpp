/*
 * Holds the SPI access that the card drivers share and sends single bytes to the card's
 * programming register.
 */
#include "UnitFirmware/Core/PortBPlus/OptionCardDriverBase.h"

cOptionCardDriverBase::cOptionCardDriverBase(cSPIMasterBase* spiMaster, eSPIChipSelect cardData)
    : mSPIMaster(spiMaster)
    , mCardDataChipSelect(cardData)
{
}

cOptionCardDriverBase::~cOptionCardDriverBase() = default;

void cOptionCardDriverBase::WriteProgReg(eSPIChipSelect cardControl, UBYTE value)
{
    // Without an SPI master the write is dropped silently, so callers need no check.
    if (mSPIMaster == nullptr)
        return;
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kProgRegClockKHz;
    config.mWriteOnly = true;
    config.mChipSelect = cardControl;
    mSPIMaster->SPITransaction(config, &value, 1);
}

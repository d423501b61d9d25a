/*
 * Runs a three-step exchange with the test module from the constructor: a start byte, a status
 * read, then a reply that depends on the result. The read must come before the last write because
 * it sets mTestPassed.
 */
#include "UnitFirmware/Core/Hardware/ModMiniTestDriver.h"

namespace {

constexpr UWORD kClockKHz = 1000;

} // namespace

cModMiniTestDriver::cModMiniTestDriver(cSPIMasterBase* spi)
{
    WriteMessage(spi, SPI_CS_9, 0x36);
    ReadStatusMessage(spi);
    WriteMessage(spi, SPI_CS_8, mTestPassed ? 0x1B : 0x00);
}

void cModMiniTestDriver::WriteMessage(cSPIMasterBase* spi, eSPIChipSelect chipSelect, UBYTE value)
{
    if (!spi)
        return;
    cSPIMasterBase::sSPIConfig config;
    config.mClockFreq = kClockKHz;
    config.mWriteOnly = true;
    config.mChipSelect = chipSelect;
    spi->SPITransaction(config, &value, 1);
}

UBYTE cModMiniTestDriver::ReadStatusMessage(cSPIMasterBase* spi)
{
    // Starting from zero makes a missing master count as a failed test.
    UBYTE status = 0;
    if (spi) {
        cSPIMasterBase::sSPIConfig config;
        config.mClockFreq = kClockKHz;
        config.mReadOnly = true;
        config.mChipSelect = SPI_CS_8;
        spi->SPITransaction(config, &status, 1);
    }
    // The top two bits are ignored, so 0x21 and 0xE1 both pass.
    mTestPassed = (status & 0x3F) == kPassPattern;
    return UBYTE(status & 0x3F);
}

#pragma once

#include "VNNet/Core/VNTypes.h"

/// Device selects of the unit's SPI bus. 0 mic preamps; 1 and 2 the configuration port
/// expander; 3 and 4 the mix and expander FPGA configuration data; 8 and 9 the expansion slot;
/// 10 the mix FPGA (DSP, meters, sensors, link LEDs).
enum eSPIChipSelect
{
    SPI_CS_0 = 0,
    SPI_CS_1 = 1,
    SPI_CS_2 = 2,
    SPI_CS_3 = 3,
    SPI_CS_4 = 4,
    SPI_CS_5 = 5,
    SPI_CS_6 = 6,
    SPI_CS_7 = 7,
    SPI_CS_8 = 8,
    SPI_CS_9 = 9,
    SPI_CS_10 = 10,
    SPI_CS_11 = 11,
    SPI_CS_12 = 12,
    NUMBER_OF_SPI_CHIP_SELECTS = 13
};

/// The unit's SPI master, over the USB interface or the FPGA fabric. Owned by the unit root;
/// callers serialise their use (unit tick and message dispatch).
class cSPIMasterBase
{
public:
    /// One device's transfer settings, kept by each caller.
    struct sSPIConfig
    {
        bool mModeFlag1 = false;
        bool mModeFlag2 = false;
        UWORD mClockFreq = 0;       // kHz
        bool mReadOnly = false;     // nothing to send, only receive
        bool mWriteOnly = false;    // nothing to receive
        bool mDeferredRead = false; // receive later with SPIDeferredRead
        eSPIChipSelect mChipSelect = SPI_CS_0;
    };

    virtual ~cSPIMasterBase();

    /// Sends length bytes and, unless the configuration says otherwise, overwrites them with
    /// the bytes received.
    virtual void SPITransaction(sSPIConfig& config, UBYTE* buffer, ULONG length) = 0;
    /// Reports that the platform has none.
    virtual void SPIDeferredRead(sSPIConfig& config, UBYTE* buffer, ULONG length);
    /// Whether a device is behind the master; without one every transaction is dropped.
    virtual bool HasDevice() const { return true; }
};

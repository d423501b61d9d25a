#pragma once

#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

class cLinuxMemoryMapper;

/// The register image of the SPI controller's configuration word.
struct uFSPIConfigReg
{
    static constexpr ULONG kStart = 1u << 1;
    static constexpr ULONG kReadOnly = 1u << 3;
    static constexpr ULONG kWriteOnly = 1u << 4;
    static constexpr ULONG kModeFlag1 = 1u << 5;
    static constexpr ULONG kModeFlag2 = 1u << 6;

    ULONG mValue = 0;

    bool IsWriteOnly() const { return (mValue & kWriteOnly) != 0; }
    bool IsReadOnly() const { return (mValue & kReadOnly) != 0; }
};

/// The 32- and 16-channel units' SPI master: the SPI controller in the FPGA fabric with its
/// transmit and receive buffers, reached through mapped memory. Owned by the unit root; callers
/// serialise their use (unit tick and message dispatch). Without a mapping it does nothing.
class cAXISPIMaster : public cSPIMasterBase
{
public:
    static constexpr ULONG kRegisterBase = 0x81000000;
    static constexpr ULONG kRegisterLength = 40;
    static constexpr ULONG kBufferBase = 0x20000000;
    static constexpr ULONG kBufferLength = 0x400200;
    static constexpr ULONG kTxBufferSize = 0x400000;
    static constexpr ULONG kRxBufferBase = 0x20400000;
    static constexpr ULONG kRxBufferSize = 512;

    // Register byte offsets.
    static constexpr ULONG REG_CLOCK_DIVIDER = 0x00;
    static constexpr ULONG REG_LENGTH = 0x04;
    static constexpr ULONG REG_CONFIG = 0x08;
    static constexpr ULONG REG_VALUE = 0x0C;
    static constexpr ULONG REG_TX_ADDRESS = 0x10;
    static constexpr ULONG REG_RX_ADDRESS = 0x14;
    static constexpr ULONG REG_STATUS = 0x18;
    static constexpr ULONG REG_CHIP_SELECT = 0x1C;

    explicit cAXISPIMaster(cLinuxMemoryMapper& mapper);
    ~cAXISPIMaster() override;

    void SPITransaction(sSPIConfig& config, UBYTE* buffer, ULONG length) override;
    bool HasDevice() const override { return mRegisters != nullptr; }
    /// One transfer at register level; reports and drops one too long for a buffer.
    void SPITransaction(uFSPIConfigReg& configReg, UBYTE* buffer, ULONG length, ULONG clockCode, ULONG chipSelectMask,
                        ULONG value);

    /// The active-low select mask; 0xFFFFFFFF (nothing), reported, for a select this unit lacks.
    static ULONG ChipSelectTranslation(eSPIChipSelect chipSelect);
    /// The clock divider code of a clock in kHz.
    static ULONG ClockDividerCode(UWORD clockKHz);
    static uFSPIConfigReg ConfigWord(const sSPIConfig& config);

private:
    void WriteRegister(ULONG offset, ULONG value);
    bool IsBusy() const;

    cLinuxMemoryMapper& mMapper;
    void* mRegisterMapping = nullptr;
    void* mBufferMapping = nullptr;
    volatile ULONG* mRegisters = nullptr;
    volatile UBYTE* mTxBuffer = nullptr;
    volatile UBYTE* mRxBuffer = nullptr;
};

/*
 * Runs SPI transfers through a memory-mapped controller with one transmit and one receive buffer.
 * The public transaction turns a configuration into register values, and the register-level
 * overload checks lengths, waits for the controller, fills the transmit buffer, starts the
 * transfer and copies the reply out. Registers and buffers are shared by successive transfers,
 * which is why the busy bit is polled before they are touched.
 */
#include "UnitFirmware/Core/Hardware/PembleAndTavish/AXISPIMaster.h"

#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/QT/SyscallThread.h"

cAXISPIMaster::cAXISPIMaster(cLinuxMemoryMapper& mapper)
    : mMapper(mapper)
{
    mRegisterMapping = mMapper.MapMemory(kRegisterBase, kRegisterLength);
    mBufferMapping = mMapper.MapMemory(kBufferBase, kBufferLength);
    mRegisters = mMapper.Locate<volatile ULONG>(mRegisterMapping, kRegisterBase);
    if (volatile UBYTE* buffers = mMapper.Locate<volatile UBYTE>(mBufferMapping, kBufferBase)) {
        mTxBuffer = buffers;
        // The receive buffer lies 0x400000 bytes into the mapping, directly behind the transmit
        // buffer.
        mRxBuffer = buffers + (kRxBufferBase - kBufferBase);
    }
    if (mRegisters != nullptr) {
        // The controller gets the physical addresses, not the pointers mapped into this process.
        WriteRegister(REG_TX_ADDRESS, kBufferBase);
        WriteRegister(REG_RX_ADDRESS, kRxBufferBase);
    }
}

cAXISPIMaster::~cAXISPIMaster()
{
    if (mRegisterMapping != nullptr)
        mMapper.UnMapMemory(mRegisterMapping, kRegisterBase, kRegisterLength);
    if (mBufferMapping != nullptr)
        mMapper.UnMapMemory(mBufferMapping, kBufferBase, kBufferLength);
}

ULONG cAXISPIMaster::ChipSelectTranslation(eSPIChipSelect chipSelect)
{
    // Each valid mask clears a single bit, and the bit does not follow the select's number:
    // SPI_CS_0 clears bit 4, SPI_CS_5 bit 0.
    switch (chipSelect) {
    case SPI_CS_0: return 0xFFFFFFEF;
    case SPI_CS_5: return 0xFFFFFFFE;
    case SPI_CS_6: return 0xFFFFFFFB;
    case SPI_CS_7: return 0xFFFFFFFD;
    case SPI_CS_8: return 0xFFFFFBFF;
    case SPI_CS_9: return 0xFFFFFDFF;
    default: DEBUG_ERR_TRACE("Invalid Chip Select"); return 0xFFFFFFFF;
    }
}

ULONG cAXISPIMaster::ClockDividerCode(UWORD clockKHz)
{
    // The bounds are exclusive: 25001 kHz gives code 2, but exactly 25000 gives 3.
    if (clockKHz > 25000)
        return 2;
    if (clockKHz > 12500)
        return 3;
    if (clockKHz > 6250)
        return 4;
    if (clockKHz > 3125)
        return 5;
    if (clockKHz > 1562)
        return 6;
    return 7;
}

uFSPIConfigReg cAXISPIMaster::ConfigWord(const sSPIConfig& config)
{
    uFSPIConfigReg word;
    if (config.mReadOnly)
        word.mValue |= uFSPIConfigReg::kReadOnly;
    if (config.mWriteOnly)
        word.mValue |= uFSPIConfigReg::kWriteOnly;
    if (config.mModeFlag1)
        word.mValue |= uFSPIConfigReg::kModeFlag1;
    if (config.mModeFlag2)
        word.mValue |= uFSPIConfigReg::kModeFlag2;
    return word;
}

void cAXISPIMaster::SPITransaction(sSPIConfig& config, UBYTE* buffer, ULONG length)
{
    if (config.mDeferredRead) {
        DEBUG_ERR_TRACE("AXISPIMaster doesn't support deferred reads");
        return;
    }
    // A local copy, because the overload changes the start bit through its reference.
    uFSPIConfigReg word = ConfigWord(config);
    SPITransaction(word, buffer, length, ClockDividerCode(config.mClockFreq), ChipSelectTranslation(config.mChipSelect),
                   4);
}

void cAXISPIMaster::WriteRegister(ULONG offset, ULONG value)
{
    // Offsets are in bytes while the pointer steps in 32-bit words: 0x1C becomes index 7.
    mRegisters[offset / sizeof(ULONG)] = value;
}

bool cAXISPIMaster::IsBusy() const
{
    return (mRegisters[REG_STATUS / sizeof(ULONG)] & 1u) != 0;
}

void cAXISPIMaster::SPITransaction(uFSPIConfigReg& configReg, UBYTE* buffer, ULONG length, ULONG clockCode,
                                   ULONG chipSelectMask, ULONG value)
{
    if (mRegisters == nullptr || mTxBuffer == nullptr)
        return;
    if (length > kTxBufferSize) {
        DEBUG_ERR_TRACE("Too much data for Tx buffer size");
        return;
    }
    // Write-only transfers skip this limit as they never use the receive buffer: 600 bytes may be
    // written but not read.
    if (length > kRxBufferSize && !configReg.IsWriteOnly()) {
        DEBUG_ERR_TRACE("Too much data for Rx buffer size");
        return;
    }
    if (buffer == nullptr && length > 0)
        return;
    // An earlier write-only transfer may still be running, since it returns without waiting;
    // filling the buffer now could corrupt it.
    while (IsBusy())
        Wait(1);
    if (!configReg.IsReadOnly()) {
        for (ULONG i = 0; i < length; ++i)
            mTxBuffer[i] = buffer[i];
    }
    WriteRegister(REG_LENGTH, length);
    WriteRegister(REG_CLOCK_DIVIDER, clockCode);
    WriteRegister(REG_CHIP_SELECT, chipSelectMask);
    WriteRegister(REG_VALUE, value);
    // The start bit is raised in one write and dropped in the next, after the other registers are
    // set. The caller's word comes back with the bit clear.
    configReg.mValue |= uFSPIConfigReg::kStart;
    WriteRegister(REG_CONFIG, configReg.mValue);
    configReg.mValue &= ~uFSPIConfigReg::kStart;
    WriteRegister(REG_CONFIG, configReg.mValue);
    if (configReg.IsWriteOnly())
        return;
    while (IsBusy())
        Wait_u(2);
    // Copied only once the busy bit has cleared, so the reply is complete.
    for (ULONG i = 0; i < length; ++i)
        buffer[i] = mRxBuffer[i];
}

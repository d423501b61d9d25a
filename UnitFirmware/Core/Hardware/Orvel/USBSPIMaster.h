#pragma once

#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

#include <cstdio>

/// The 64-channel unit's SPI master, carried in frames over the USB interface device file.
/// Owned by the unit root; its callers hold the root's recursive mutex. Without a file every
/// transaction does nothing.
class cUSBSPIMaster : public cSPIMasterBase
{
public:
    /// Most payload bytes one frame carries.
    static constexpr ULONG kMaxFramePayload = 512;

    explicit cUSBSPIMaster(std::FILE* file);

    void SPITransaction(sSPIConfig& config, UBYTE* buffer, ULONG length) override;
    /// Reads the reply of an earlier deferred transaction: length bytes, four fewer on chip select 10.
    void SPIDeferredRead(sSPIConfig& config, UBYTE* buffer, ULONG length) override;
    bool HasDevice() const override { return mFile != nullptr; }

    /// The first frame of a transaction: its payload and the transaction's total length.
    void SPIMultipartStartTransaction(const sSPIConfig& config, const UBYTE* payload, UWORD payloadLength,
                                      ULONG totalLength);
    /// A following frame.
    void SPIMultipartDataTransaction(const UBYTE* payload, UWORD payloadLength);

    /// The device's code for a chip select; 58, reported, for an undefined one.
    static UBYTE TranslateSPI_CS(eSPIChipSelect chipSelect);
    /// The three-bit clock code of a clock in kHz.
    static UBYTE TranslateClockFreq(UWORD clockKHz);
    /// Clock code in bits 10-12, write-only in bit 8, mode flag 2 in bit 14, mode flag 1 in bit 15.
    static UWORD ModeWord(const sSPIConfig& config);
    /// Reply bytes the device returns for payloadLength bytes sent to chipSelect.
    static ULONG ReplyLength(eSPIChipSelect chipSelect, ULONG payloadLength);

private:
    void WriteFrame(const UBYTE* frame, std::size_t length);

    std::FILE* mFile;
};

#pragma once

#include "UnitFirmware/Core/Hardware/FDSPDriver.h"

/// Turns a processing block's requests into one DSP processor's addresses and word formats:
/// coefficient words with their low four bits cleared, constant k at 0xE000 + k, flag word k at
/// 0xE080 + k. Owned by the audio core; unit thread. The driver is borrowed and outlives it.
class cFPGAAudioProc
{
public:
    static constexpr ULONG kCoefficientMask = 0xFFFFFFF0;
    static constexpr UWORD kConstantsBase = 0xE000;
    static constexpr UWORD kFlagsBase = 0xE080;

    cFPGAAudioProc(cFDSPDriver* driver, eFPGAProcessors processor);
    virtual ~cFPGAAudioProc() = 0;
    cFPGAAudioProc(const cFPGAAudioProc&) = delete;
    cFPGAAudioProc& operator=(const cFPGAAudioProc&) = delete;

    void WriteCoefficientMemory(UWORD address, ULONG value);
    ULONG ReadCoefficientMemory(UWORD address);
    void WriteConstantsMemoryAsULONG(UWORD constant, ULONG value);

    /// One word of a processor's constants memory, as written at start-up.
    struct sConstant
    {
        UWORD mIndex;
        ULONG mValue;
    };
    /// Writes the constants in the order given.
    template <size_t tCount>
    void WriteConstants(const sConstant (&constants)[tCount])
    {
        for (const sConstant& constant : constants)
            WriteConstantsMemoryAsULONG(constant.mIndex, constant.mValue);
    }
    /// value x 2^28 as a signed 32-bit word (truncated; saturated outside its range).
    void WriteConstantsMemoryAsDouble(UWORD constant, double value);
    /// One command of five words; the first carries 1 in its low four bits.
    void WriteOneBiquad(UWORD address, ULONG b0, ULONG b1, ULONG b2, ULONG a1, ULONG a2);
    void WriteFlagMemory(UBYTE flag, ULONG value);

    /// The 16-bit address of constant k (wraps to 0xE000 + k).
    static UWORD ConstantAddress(UWORD constant) { return UWORD(constant - 0x2000); }
    static UWORD FlagAddress(UBYTE flag) { return UWORD(flag - 0x1F80); }
    /// A double in the constants' 4.28 fixed point.
    static ULONG DoubleToFixed28(double value);

    cFDSPDriver* GetDriver() const { return mDriver; }
    eFPGAProcessors GetProcessor() const { return mProcessor; }

protected:
    void Write(UWORD address, const ULONG* words, UBYTE count);

private:
    cFDSPDriver* mDriver;
    eFPGAProcessors mProcessor;
};

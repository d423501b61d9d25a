/*
 * Formats coefficient, constant, flag and biquad writes for one processor and queues them on the
 * driver. The write methods end in Write, which drops the words when there is no driver; a read
 * then gives 0.
 */
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"

#include <cmath>
#include <cstdint>
#include <limits>

cFPGAAudioProc::cFPGAAudioProc(cFDSPDriver* driver, eFPGAProcessors processor)
    : mDriver(driver)
    , mProcessor(processor)
{
}

// Pure virtual in the class, yet it needs a body because derived destructors call it.
cFPGAAudioProc::~cFPGAAudioProc() = default;

void cFPGAAudioProc::Write(UWORD address, const ULONG* words, UBYTE count)
{
    if (mDriver != nullptr)
        mDriver->SetDSPCommand(mProcessor, address, words, count);
}

void cFPGAAudioProc::WriteCoefficientMemory(UWORD address, ULONG value)
{
    const ULONG word = value & kCoefficientMask;
    Write(address, &word, 1);
}

ULONG cFPGAAudioProc::ReadCoefficientMemory(UWORD address)
{
    return mDriver != nullptr ? mDriver->ReadDSP(mProcessor, address) : 0;
}

void cFPGAAudioProc::WriteConstantsMemoryAsULONG(UWORD constant, ULONG value)
{
    Write(ConstantAddress(constant), &value, 1);
}

ULONG cFPGAAudioProc::DoubleToFixed28(double value)
{
    // Truncation is toward zero: 1.0 becomes 0x10000000 and -1.0 becomes 0xF0000000. From 8.0
    // upwards the result stays at 0x7FFFFFFF.
    const double scaled = std::trunc(value * 268435456.0);
    // Converting a double outside the integer's range is undefined; such a value gets the
    // nearest word the processor can hold.
    if (std::isnan(scaled))
        return 0;
    if (scaled >= double(std::numeric_limits<std::int32_t>::max()))
        return ULONG(std::numeric_limits<std::int32_t>::max());
    if (scaled <= double(std::numeric_limits<std::int32_t>::min()))
        return ULONG(std::numeric_limits<std::int32_t>::min());
    return ULONG(std::int32_t(scaled));
}

void cFPGAAudioProc::WriteConstantsMemoryAsDouble(UWORD constant, double value)
{
    WriteConstantsMemoryAsULONG(constant, DoubleToFixed28(value));
}

void cFPGAAudioProc::WriteOneBiquad(UWORD address, ULONG b0, ULONG b1, ULONG b2, ULONG a1, ULONG a2)
{
    // The mask comes before the 1 is set, so a b0 of 0x1000000F goes out as 0x10000001. Five words
    // fit one command, so the ring takes the whole filter or none of it.
    const ULONG words[5] = {(b0 & kCoefficientMask) | 1u, b1 & kCoefficientMask, b2 & kCoefficientMask,
                            a1 & kCoefficientMask, a2 & kCoefficientMask};
    Write(address, words, 5);
}

void cFPGAAudioProc::WriteFlagMemory(UBYTE flag, ULONG value)
{
    Write(FlagAddress(flag), &value, 1);
}

#pragma once

#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

/// The factory test module in the expansion slot: a fixed exchange at construction says whether
/// it passed. Owned by the unit root (made only when the slot reports the test module); unit
/// thread.
class cModMiniTestDriver
{
public:
    static constexpr UBYTE kPassPattern = 0x21;

    explicit cModMiniTestDriver(cSPIMasterBase* spi);

    /// One byte, write-only, at 1000 kHz.
    static void WriteMessage(cSPIMasterBase* spi, eSPIChipSelect chipSelect, UBYTE value);
    /// Reads the module's status byte (updating the result) and returns its low six bits.
    UBYTE ReadStatusMessage(cSPIMasterBase* spi);

    bool IsTestPassed() const { return mTestPassed; }

private:
    bool mTestPassed = false;
};

#pragma once

#include "VNNet/Core/VNTypes.h"

/// Turns a raw peak-meter level of the FPGA into 1/256 dB (-32767 for silence) by one table read.
/// The table of 16384 entries holds level i/16384 of full scale: the quietest entries literally,
/// the rest from three single-precision fits of 20 log10. Written only by the constructor; any
/// thread, no lock.
class cMeterLevelTodBConvertLookup
{
public:
    static constexpr int kTableSize = 16384;
    static constexpr SWORD kSilence = -32767;

    cMeterLevelTodBConvertLookup();

    /// Entry i of the table (i below kTableSize).
    SWORD Entry(int index) const { return mTable[index]; }
    /// A level of 21 significant bits (full scale 0x200000): 0 at or above full scale.
    SWORD FromScale21(ULONG level) const { return level >= 0x200000u ? SWORD(0) : mTable[level >> 7]; }
    /// A level of 23 significant bits (full scale 0x800000): 0 at or above full scale.
    SWORD FromScale23(ULONG level) const { return level >= 0x800000u ? SWORD(0) : mTable[level >> 9]; }
    /// A 15-bit level as the dynamics blocks read theirs: 0 above 0x7FFF.
    SWORD GetdBFromMeter(ULONG level) const { return level > 0x7FFFu ? SWORD(0) : mTable[level >> 1]; }

private:
    SWORD mTable[kTableSize];
};

/// The program's one table, made on first use (thread-safe) and built at start-up with the other
/// audio constants. Any thread.
const cMeterLevelTodBConvertLookup& GetMeterTodBLookup();

#define gMeterTodBLookup (GetMeterTodBLookup())

/*
 * Stores each delay line's length in its own 64-bit slot of one mapped block, held from
 * construction to destruction.
 */
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqFPGADelayUnit.h"

#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"

cZynqFPGADelayUnit::cZynqFPGADelayUnit(cLinuxMemoryMapper& mapper)
    : mMapper(mapper)
{
    mMapping = mMapper.MapMemory(kDelayBlockBase, kDelayBlockLength);
    mSlots = mMapper.Locate<volatile ULONGLONG>(mMapping, kDelayBlockBase);
}

cZynqFPGADelayUnit::~cZynqFPGADelayUnit()
{
    if (mMapping != nullptr)
        mMapper.UnMapMemory(mMapping, kDelayBlockBase, kDelayBlockLength);
}

int cZynqFPGADelayUnit::SlotOf(UWORD delayLine)
{
    if (delayLine < 32)
        return delayLine;
    if (delayLine >= 64 && delayLine < 96)
        return delayLine - 32;
    return -1;
}

bool cZynqFPGADelayUnit::WriteDelayAmount(UWORD delayLine, ULONG samples)
{
    const int slot = SlotOf(delayLine);
    // The slot is checked before use because -1 would index ahead of the block. The sum below is
    // widened first, so it cannot wrap.
    if (mSlots == nullptr || slot < 0)
        return false;
    // The hardware counts one sample more than it is given, except at its largest amount.
    mSlots[slot] = samples == 0xFFFF ? ULONGLONG(samples) : ULONGLONG(samples) + 1;
    return true;
}

#pragma once

#include "UnitFirmware/Core/Hardware/FPGADelayUnitBase.h"
#include "UnitFirmware/Core/Hardware/HardwareTypes.h"

class cLinuxMemoryMapper;

/// The 32- and 16-channel units' delay memory: a mapped block of 64 slots of 64 bits, slots 0-31
/// for input lines 0-31 and slots 32-63 for mix lines 64-95. Owned by the audio core; the mapper
/// is borrowed and outlives it. Unit thread.
class cZynqFPGADelayUnit : public cFPGADelayUnitBase
{
public:
    static constexpr ULONG kDelayBlockBase = 0x80300000;
    static constexpr ULONG kDelayBlockLength = 512;
    static constexpr int kSlots = 64;

    explicit cZynqFPGADelayUnit(cLinuxMemoryMapper& mapper);
    ~cZynqFPGADelayUnit() override;

    /// Writes samples + 1 (0xFFFF as it is) to the line's slot. A line without a slot, or with
    /// nothing mapped, writes nothing and returns false without a report: the hardware has no
    /// such line and an offline unit maps nothing.
    bool WriteDelayAmount(UWORD delayLine, ULONG samples) override;
    /// The slot of line; -1 when it has none.
    static int SlotOf(UWORD delayLine);

private:
    cLinuxMemoryMapper& mMapper;
    void* mMapping = nullptr;
    volatile ULONGLONG* mSlots = nullptr;
};

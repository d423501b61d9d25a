#pragma once

#include "UnitFirmware/Core/Hardware/ClockSource.h"

class cZynqClockControl;

/// The 32/16-channel units' clock-source driver: Port B sync through the clock-control block and
/// the PLL state from its status register. These units have no Tether port. Owned by the unit
/// root; unit tick and Syscall thread.
class cClockSourceSelectorDriverPemble : public cClockSourceSelectorDriver
{
public:
    cClockSourceSelectorDriverPemble(cNonVolatileStorageManager& storage, cZynqClockControl* clockControl);

    /// Source 2 is refused with the notification "Invalid clock source - Tether".
    void SetClkConfigByte(eClockSource source) override;
    /// Every 25th tick: locked while bit 7 of the PLL status is set, or on the internal clock.
    void TickEvent() override;

private:
    cZynqClockControl* mClockControl;
    UBYTE mTickCount = 0;
};

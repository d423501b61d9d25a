/*
 * Passes a clock-source choice to the base driver and then to the Port B sync register, and in the
 * other direction polls the PLL status into the base driver's lock state. Both paths accept a null
 * clock control: the choice then reaches the base driver alone and the status counts as 0, so lock
 * depends on the internal clock.
 */
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ClockSourceSelectorDriverPemble.h"

#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqClockControl.h"
#include "VNNet/Core/DebugTrace.h"

cClockSourceSelectorDriverPemble::cClockSourceSelectorDriverPemble(cNonVolatileStorageManager& storage,
                                                                   cZynqClockControl* clockControl)
    : cClockSourceSelectorDriver(storage)
    , mClockControl(clockControl)
{
}

void cClockSourceSelectorDriverPemble::SetClkConfigByte(eClockSource source)
{
    cClockSourceSelectorDriver::SetClkConfigByte(source);
    switch (source) {
    case CLOCK_SOURCE_INTERNAL:
        if (mClockControl)
            mClockControl->SetSyncFromPortB(false);
        break;
    case CLOCK_SOURCE_PORT_B:
        if (mClockControl)
            mClockControl->SetSyncFromPortB(true);
        break;
    case CLOCK_SOURCE_TETHER: DEBUG_NOTIF_TRACE("Invalid clock source - Tether"); break;
    default: break;
    }
}

void cClockSourceSelectorDriverPemble::TickEvent()
{
    // Cleared ahead of the divider, so it happens on each tick and not just on those that query
    // the PLL.
    mUpdatePending = false;
    if (++mTickCount < kPLLQueryTicks)
        return;
    mTickCount = 0;
    const UBYTE status = mClockControl ? mClockControl->GetPLLStatus() : 0;
    // The unit's own oscillator counts as locked, as on the 64-channel unit: a unit without a
    // readable status register must not report its own clock unlocked.
    SetPLLState(((status & 0x80) != 0 || mInternalClock) ? kPLLLocked : 0);
}

#pragma once

#include "UnitFirmware/Core/Hardware/ClockSource.h"

#include <cstdio>

class cHWGPIODriverBase;

/// The 64-channel unit's clock-source driver: the link's sync lines, the clock-source message
/// and the PLL query over the USB interface. Owned by the unit root; unit tick (under the root's
/// tick mutex) and Syscall thread. Without a device file nothing is sent and the PLL reads 0.
class cClockSourceSelectorDriverOrvel : public cClockSourceSelectorDriver
{
public:
    cClockSourceSelectorDriverOrvel(std::FILE* device, cHWGPIODriverBase* gpio, cNonVolatileStorageManager& storage);
    /// Output 17 (clock lock lamp) off.
    ~cClockSourceSelectorDriverOrvel() override;

    void SetClkConfigByte(eClockSource source) override;
    /// A pending setting goes out (and nothing else that tick); otherwise every 25th tick the
    /// PLL is asked, or with the internal clock the lock lamp is switched on.
    void TickEvent() override;
    /// Sends the PLL query.
    void GetPLLLockedMessage();
    /// Reads the PLL's one-byte answer into the state; the state is kept when nothing arrives.
    void ReadLockedState();

    bool IsPLLQuerySent() const { return mPLLQuerySent; }

private:
    std::FILE* mDevice;
    cHWGPIODriverBase* mGPIO;
    UBYTE mTickCount = 0;
};

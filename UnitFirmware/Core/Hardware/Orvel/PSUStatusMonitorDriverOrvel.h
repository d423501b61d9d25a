#pragma once

#include "UnitFirmware/Core/Hardware/PSUStatusMonitor.h"

class cHWGPIODriverBase;

/// The 64-channel unit's supplies: inputs 21 (supply) and 22 (DC input), read every 25th unit
/// tick. Owned by the unit root; unit tick. Without a device both read false.
class cPSUStatusMonitorDriverOrvel : public cPSUStatusMonitorDriver
{
public:
    static constexpr UBYTE kReadTicks = 25;

    explicit cPSUStatusMonitorDriverOrvel(cHWGPIODriverBase* gpio)
        : mGPIO(gpio)
    {
    }

    void TickEvent() override;

private:
    cHWGPIODriverBase* mGPIO;
    UBYTE mTickCount = 0;
};

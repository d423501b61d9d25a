/*
 * Counts unit ticks and, on every 25th, passes two GPIO input states to SetSupplies when a driver
 * exists.
 */
#include "UnitFirmware/Core/Hardware/Orvel/PSUStatusMonitorDriverOrvel.h"

#include "UnitFirmware/Core/Hardware/HWGPIODriverBase.h"

void cPSUStatusMonitorDriverOrvel::TickEvent()
{
    if (++mTickCount < kReadTicks)
        return;
    mTickCount = 0;
    if (!mGPIO)
        return;
    SetSupplies(mGPIO->GetGPIState(HW_GPIO_21), mGPIO->GetGPIState(HW_GPIO_22));
}

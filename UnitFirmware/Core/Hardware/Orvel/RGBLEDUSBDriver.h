#pragma once

#include "UnitFirmware/Core/Hardware/RGBLED.h"

#include <cstdio>

/// The 64-channel unit's status LED, set over the USB interface on the tick after a change.
/// Owned by the unit root; unit tick (under the root's tick mutex) and Syscall thread. Without a
/// device file nothing is sent.
class cRGBLEDUSBDriver : public cRGBLEDDriver
{
public:
    /// Sends the colour already pending (the LED object's dark start).
    explicit cRGBLEDUSBDriver(std::FILE* device);
    /// Switches the LED off.
    ~cRGBLEDUSBDriver() override;

    void TickEvent() override;

private:
    void Send(UBYTE red, UBYTE green, UBYTE blue);

    std::FILE* mDevice;
};

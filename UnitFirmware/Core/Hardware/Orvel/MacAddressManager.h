#pragma once

#include "UnitFirmware/Core/Hardware/HardwareTypes.h"

#include <cstdio>

/// Reads the link MAC address from the USB interface device when built, and logs it. Built as a
/// temporary by the 64-channel audio core; unit thread, under the root's recursive mutex.
class cMacAddressManager
{
public:
    explicit cMacAddressManager(std::FILE* file);

    /// The 48-bit address, first byte read least significant; 0 when unread.
    ULONGLONG GetMacAddress() const { return mMacAddress; }

    /// "AA:BB:CC:DD:EE:FF" from the most significant byte down.
    static void FormatMacAddress(ULONGLONG address, char (&text)[18]);

private:
    ULONGLONG mMacAddress = 0;
};

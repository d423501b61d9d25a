#pragma once

#include "VNNet/Core/VNTypes.h"

#include <cstdio>

class cHWGPIODriverBase;

/// The unit's Ethernet switch: whether the option card's port is enabled, carried to the switch
/// on the next unit tick. Owned by the unit root and lent to the audio core; Syscall thread and
/// unit tick.
class cEthernetSwitchSetup
{
public:
    cEthernetSwitchSetup() = default;
    virtual ~cEthernetSwitchSetup() = default;
    cEthernetSwitchSetup(const cEthernetSwitchSetup&) = delete;
    cEthernetSwitchSetup& operator=(const cEthernetSwitchSetup&) = delete;

    virtual void TickEvent() { }
    /// Stores the state and marks it for the next tick.
    virtual void SetPortEnabledState(bool enabled);

    bool IsPortEnabled() const { return mPortEnabled; }
    bool IsPortChangePending() const { return mPortChangePending; }

protected:
    bool mPortEnabled = false;
    bool mPortChangePending = false;
};

/// The 64-channel unit's managed switch, configured over the USB interface's management access.
/// Owned by the unit root; unit tick (under the root's tick mutex). Without a device file
/// nothing is sent.
class cEthernetSwitchSetupOrvel : public cEthernetSwitchSetup
{
public:
    /// Sends the switch's start-up sequence.
    explicit cEthernetSwitchSetupOrvel(std::FILE* device);

    /// A pending port change: (3 enabled or 16 disabled, 0x9661), then (0, 0x9A61).
    void TickEvent() override;
    /// One management access; a read command (bit 11) returns the reply, first byte low; else 0.
    UWORD ReadWriteGSwitchSMI(UWORD data, UWORD command);
    /// A PHY access: data with 0x9799, then command with 0x9798.
    void ReadWriteGSwitchSMIPhy(UWORD data, UWORD command);

    bool HasRunStartUp() const { return mStartUpDone; }

private:
    std::FILE* mDevice;
    bool mStartUpDone = false;
};

/// The 32/16-channel units' switch: one enable output, set at once. Owned by the unit root;
/// Syscall thread.
class cEthernetSwitchSetupPemble : public cEthernetSwitchSetup
{
public:
    explicit cEthernetSwitchSetupPemble(cHWGPIODriverBase* gpio)
        : mGPIO(gpio)
    {
    }

    void SetPortEnabledState(bool enabled) override;

private:
    cHWGPIODriverBase* mGPIO;
};

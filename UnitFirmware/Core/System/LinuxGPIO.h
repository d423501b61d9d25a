#pragma once

#include "VNNet/Core/VNTypes.h"

#include <array>

/// Why a unit's hardware layer could not start; 0 is none. Decides how much of the unit the
/// root builds and is what the identity reports as boot status.
enum eHardwareFailure : UBYTE
{
    HW_FAILURE_NONE = 0,
    HW_FAILURE_USB_INTERFACE = 1,
    HW_FAILURE_MIX_FPGA = 2, // the mix FPGA took no configuration
    HW_FAILURE_VK_FPGA = 3,  // the expander-port FPGA took no configuration
};

/// The unit's DIP switches: six bytes, non-zero when a switch is on. No switches exist on this
/// platform, so all read off unless a caller sets them. Owned by the unit root; Syscall thread.
class cLinuxGPIO
{
public:
    static constexpr int kNumberOfSwitches = 6;

    /// Switch n counted from 0 (switch 1 is index 0); off out of range.
    bool IsSwitchOn(int index) const { return index >= 0 && index < kNumberOfSwitches && mSwitches[index] != 0; }
    void SetSwitch(int index, bool on)
    {
        if (index >= 0 && index < kNumberOfSwitches)
            mSwitches[index] = on ? 1 : 0;
    }

private:
    std::array<UBYTE, kNumberOfSwitches> mSwitches{};
};

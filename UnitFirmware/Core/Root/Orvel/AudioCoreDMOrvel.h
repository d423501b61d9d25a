#pragma once

#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Hardware/HardwareTypes.h"

class cUSBManager;

/// The 64-channel unit's audio-object factory: its USB-attached drivers (channel mapper, DSP,
/// the link MAC address), then the shared audio objects. Always 64 inputs and 64 zones. Owned by
/// the 64-channel root; Syscall thread and unit tick, under the root's hardware mutex.
class cAudioCoreDMOrvel : public cAudioCoreDM
{
public:
    static constexpr UBYTE kChannels = 64;

    cAudioCoreDMOrvel(cSPIMasterBase* spiMaster, cHWGPIODriverBase* gpioDriver, cNonVolatileStorageManager& storage,
                      cMixerConfigurationBase& configuration, cUnitMicPreInputDriver* micPreDriver,
                      cUSBManager* usbManager);
    ~cAudioCoreDMOrvel() override;

    void CreateAudioCoreObjects(cEthernetSwitchSetup* ethernetSwitch) override;

    /// Boards 1 and 2 belong here; any other id is reported ("Wrong BoardID!" for the other
    /// sizes' ids, else "Unknown Board ID"). False for those; the unit is built all the same.
    static bool CheckBoardID(UBYTE boardId);
    /// The expander link's MAC address read while building; 0 before, or without a device.
    ULONGLONG GetMacAddress() const { return mMacAddress; }

private:
    cUSBManager* mUSBManager;
    ULONGLONG mMacAddress = 0;
};

#pragma once

#include "UnitFirmware/Core/Root/AudioCoreDM.h"

class cLinuxMemoryMapper;

/// The 32- and 16-channel units' audio-object factory: the board id picks the size; then the
/// memory-mapped drivers (channel mapper, DSP) and the shared audio objects. Owned by the
/// 32/16-channel root, which owns the mapper too; Syscall thread and unit tick.
class cAudioCoreDMPemble : public cAudioCoreDM
{
public:
    /// What a board id builds.
    struct sBoardSize
    {
        UBYTE mChannels;       // inputs and zones
        bool mSixteenChannels; // the channel mapper's 16-channel (8 local inputs) flag
        nVDXUnitType::eVDXUnitType mUnitType;
    };
    /// 16 builds 32 channels and 24 builds 16; other ids are reported and build 32 channels, ids 1
    /// and 2 with type 1, 32 with type 2, 40 with type 3 and the 16-channel flag, any other with
    /// type 2.
    static sBoardSize BoardSize(UBYTE boardId);

    cAudioCoreDMPemble(cSPIMasterBase* spiMaster, cHWGPIODriverBase* gpioDriver, cNonVolatileStorageManager& storage,
                       cMixerConfigurationBase& configuration, cUnitMicPreInputDriver* micPreDriver,
                       cLinuxMemoryMapper& mapper);
    ~cAudioCoreDMPemble() override;

    void CreateAudioCoreObjects(cEthernetSwitchSetup* ethernetSwitch) override;

    bool IsSixteenChannelUnit() const { return mSixteenChannels; }

private:
    cLinuxMemoryMapper& mMapper;
    bool mSixteenChannels = false;
};

/*
 * Builds the 64-channel unit's audio objects over the SPI master and USB manager lent by its root.
 * CreateAudioCoreObjects reports an unexpected board id, fixes both channel counts, then creates
 * the drivers in dependency order: the channel mapper before the expander driver that is handed
 * it, the DSP driver before the delay unit, the MAC address before the object that carries it. The
 * shared objects follow last, through CreateBaseAudioCoreObjects.
 */
#include "UnitFirmware/Core/Root/Orvel/AudioCoreDMOrvel.h"

#include "UnitFirmware/Core/Hardware/FPGADelayUnit.h"
#include "UnitFirmware/Core/Hardware/MixFPGAFastTetherStatusDriver.h"
#include "UnitFirmware/Core/Hardware/Orvel/MacAddressManager.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringDriver.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/OrvelChannelMapperDriver.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBDriverFDSP.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBManager.h"
#include "UnitFirmware/Core/Tether/ExpanderPortDrivers.h"
#include "VNNet/Core/DebugTrace.h"

// The USB manager is borrowed and may be null. The root owns it, and its DestroyUnitObjects
// releases the audio core before the manager.
cAudioCoreDMOrvel::cAudioCoreDMOrvel(cSPIMasterBase* spiMaster, cHWGPIODriverBase* gpioDriver,
                                     cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                                     cUnitMicPreInputDriver* micPreDriver, cUSBManager* usbManager)
    : cAudioCoreDM(spiMaster, gpioDriver, storage, configuration, micPreDriver)
    , mUSBManager(usbManager)
{
    // The ducker and the controller holder are given this value on the 64-channel unit.
    mUnitType = nVDXUnitType::NUMBER_OF_VDX_UNIT_TYPES;
}

cAudioCoreDMOrvel::~cAudioCoreDMOrvel() = default;

bool cAudioCoreDMOrvel::CheckBoardID(UBYTE boardId)
{
    // Without a mic preamp driver the caller passes 0, which lands in the default branch and is
    // reported as unknown.
    switch (boardId) {
    case 1:
    case 2: return true;
    case 16:
    case 24:
    case 32:
    case 40: DEBUG_ERR_TRACE("Wrong BoardID!"); return false;
    default: DEBUG_ERR_TRACE("Unknown Board ID"); return false;
    }
}

void cAudioCoreDMOrvel::CreateAudioCoreObjects(cEthernetSwitchSetup* ethernetSwitch)
{
    // 1. Reported, never fatal: this factory builds 64 channels whatever the board says.
    CheckBoardID(mMicPreDriver ? mMicPreDriver->BoardID() : 0);
    // 2.
    mNumberOfInputs = kChannels;
    // Both counts must be set before the mapper and the metering driver, whose constructors take
    // them.
    mNumberOfZones = kChannels;
    // 3, 4.
    CreateChannelMapperAndMicPres(std::make_unique<cOrvelChannelMapperDriver>(
        mSPIMaster, mStorage, mMixerConfiguration, this, mNumberOfInputs, mNumberOfZones, mExpansionModuleType));
    // 5, 6.
    mFDSPDriver = std::make_unique<cUSBDriverFDSP>(mSPIMaster);
    // The delay unit is given the DSP driver's raw pointer, so it has to come after step 5.
    mFPGADelayUnit = std::make_unique<cFPGADelayUnit>(mFDSPDriver.get());
    // 7.
    mMeteringDriver =
        std::make_unique<cMeteringDriver>("Metering Sources", mSPIMaster, mNumberOfInputs, mNumberOfZones);
    // 8.
    mLinkStatusDriver = std::make_unique<cMixFPGAFastTetherStatusDriver>(mSPIMaster);
    // 9. A temporary: only the address is kept, for the expander port's driver ("VK Net Object"),
    //    which joins at 10.
    {
        const cMacAddressManager macAddress(mUSBManager ? mUSBManager->GetFile() : nullptr);
        // The VK driver gets this number by value when it is built; read any later, it would be
        // handed the initial 0.
        mMacAddress = macAddress.GetMacAddress();
    }
    // 10.
    mVKDriver = MakeNetObject<cVKDriver>(
        mSPIMaster, "VK Net Object", this, mStorage, GetChannelMapper(), this,
        static_cast<unsigned long long>(mMacAddress), "Unit Tether Analogue Input, Number %02d",
        "Unit Tether Digital Input, Number %02d", "Unit Tether Digital Output, Number %02d");
    // 11.
    CreateBaseAudioCoreObjects(ethernetSwitch);
}

#include "UnitFirmware/Core/Orvel/ZRBoxOrvel.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/Orvel/AudioCoreDMOrvel.h"
#include "UnitFirmware/Core/Orvel/USBHWGPIODriver.h"
#include "UnitFirmware/Core/Orvel/USBManager.h"
#include "UnitFirmware/Core/Orvel/USBSPIMaster.h"
#include "UnitFirmware/Core/Playback/OrvelPlaybackManager.h"
#include "UnitFirmware/Core/UnitMicPreInputDriver.h"
#include "UnitFirmware/Core/ZRIdentification.h"

#include <mutex>

// The rows carry the numbers of their place in the fixed order; a driver whose class the unit
// does not have yet has no row.

cZRBoxOrvel::cZRBoxOrvel(cApplicationBase*, bool rescanScenes, nVDXUnitType::eVDXUnitType unitType,
                         const char* devicePath)
    : cZRBox(rescanScenes)
{
    // 2.
    mUSBManager = std::make_unique<cUSBManager>(devicePath, kUSBInterfaceVersion, *mTickEventCritSect);
    if (mUSBManager->GetError()) {
        mHardwareFailure = HW_FAILURE_USB_INTERFACE;
        // 19: the update uploader, once the unit has one.
        return;
    }
    // 3, 4.
    mHWGPIODriver = std::make_unique<cUSBHWGPIODriver>(mUSBManager.get());
    mSPIMaster = std::make_unique<cUSBSPIMaster>(mUSBManager->GetFile());
    // 5, 6.
    auto micPreDriver = std::make_unique<cOrvelUnitMicPreInputDriver>(mSPIMaster.get(), mHWGPIODriver.get(), unitType);
    cOrvelUnitMicPreInputDriver* orvelMicPres = micPreDriver.get();
    mMicPreDriver = std::move(micPreDriver);
    SetupUnitType(mMicPreDriver->BoardID());
    // 7.
    mMixerConfiguration = std::make_unique<cMixerConfigurationNonVolatile>(*mNonVolatileStorage, this, mNumberOfInputs,
                                                                           mNumberOfMixes, mDefaultZones);
    // 8 to 10: date and time, power supplies, Ethernet switch.
    // 11. Only with the device: (the mix FPGA's programming, whose result becomes the failure
    //     code, comes with its class), the ADC type and line 1.
    if (mUSBManager->GetFile()) {
        orvelMicPres->SetADCType();
        mHWGPIODriver->SetGPOState(HW_GPIO_1, true);
    }
    // 12 to 15: RGB LED, clock source, FPGA sensors, unit GPIO.
    // 16.
    mAudioCore = std::make_unique<cAudioCoreDMOrvel>(mSPIMaster.get(), mHWGPIODriver.get(), *mNonVolatileStorage,
                                                     *mMixerConfiguration, mMicPreDriver.get(), mUSBManager.get());
    // 17: expander status, with its class.
    // 18.
    mPlaybackManager = std::make_unique<cOrvelPlaybackManager>(*mNonVolatileStorage);
    // 19: the update uploader, with its class.
}

cZRBoxOrvel::~cZRBoxOrvel()
{
    // The FPGA sensors driver goes here first, once the unit has one.
}

void cZRBoxOrvel::Initialise(const char* name)
{
    cZRBox::Initialise(name);
    if (mIdentification && mUSBManager)
        mIdentification->SetM4Version(mUSBManager->GetVersion());
}

void cZRBoxOrvel::TickEvent()
{
    std::lock_guard<TCriticalSection> lock(*mTickEventCritSect);
    // Sensors, date and time, and the unit GPIO tick first, once they exist.
    if (mAudioCore)
        mAudioCore->TickEvent();
    // The clock-source selector.
    PowerUpRecallTick();
    // Then the Ethernet switch, the RGB LED and the power supplies.
}

/*
 * Root object of the 64-channel unit: the constructor builds the USB-attached drivers in a fixed
 * order, Initialise lets the base root build the rest, and TickEvent polls the drivers. The USB
 * manager comes first because its error state and its file decide how much follows. An interface
 * error leaves most drivers null, while a failed FPGA programming run still builds them; in both
 * cases mHardwareFailure makes the base Initialise stop after the identity. mTickEventCritSect,
 * created by the base constructor, is shared between the USB manager and the tick.
 */
#include "UnitFirmware/Core/Root/Orvel/ZRBoxOrvel.h"

#include "Common/Tether/TobrinStatusManager.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Hardware/EthernetSwitchSetup.h"
#include "UnitFirmware/Core/Features/SoftControls/GPIODriver.h"
#include "UnitFirmware/Core/Hardware/MixFPGASensorsDriver.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/Hardware/Orvel/ClockSourceSelectorDriverOrvel.h"
#include "UnitFirmware/Core/Hardware/Orvel/DateTimeUSBDriver.h"
#include "UnitFirmware/Core/Hardware/Orvel/MainframeFPGAProgramming.h"
#include "UnitFirmware/Core/Hardware/Orvel/PSUStatusMonitorDriverOrvel.h"
#include "UnitFirmware/Core/Hardware/Orvel/RGBLEDUSBDriver.h"
#include "UnitFirmware/Core/Root/Orvel/AudioCoreDMOrvel.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBHWGPIODriver.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBManager.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBSPIMaster.h"
#include "UnitFirmware/Core/Features/Playback/OrvelPlaybackManager.h"
#include "UnitFirmware/Core/Audio/Inputs/UnitMicPreInputDriver.h"
#include "UnitFirmware/Core/System/UpdateUploader.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"

#include <mutex>

// The rows carry the numbers of their place in the fixed order; a driver whose class the unit
// does not have yet has no row.

cZRBoxOrvel::cZRBoxOrvel(cApplicationBase*, bool rescanScenes, nVDXUnitType::eVDXUnitType unitType,
                         const char* devicePath)
    : cZRBox(rescanScenes)
{
    // 2.
    mUSBManager = std::make_unique<cUSBManager>(devicePath, kUSBInterfaceVersion, *mTickEventCritSect);
    // The manager is kept even after an error, because its version text is still wanted here and
    // in Initialise.
    if (mUSBManager->GetError()) {
        mHardwareFailure = HW_FAILURE_USB_INTERFACE;
        // 19: the unit can still take a new package without its USB device.
        mUpdateUploader = MakeNetObject<cUpdateUploader>(mUSBManager->GetVersion(), mUserProfileManager.get());
        // mAudioCore, mHWGPIODriver and the drivers built below stay null after this return, which
        // is why TickEvent tests its pointers. The base Initialise skips the expansion probe when
        // a failure is set.
        return;
    }
    // 3, 4.
    mHWGPIODriver = std::make_unique<cUSBHWGPIODriver>(mUSBManager.get());
    // GetFile can be null when no device path was given; the drivers are still built on it, and
    // step 11 tests it before touching the FPGAs.
    mSPIMaster = std::make_unique<cUSBSPIMaster>(mUSBManager->GetFile());
    // 5, 6.
    auto micPreDriver = std::make_unique<cOrvelUnitMicPreInputDriver>(mSPIMaster.get(), mHWGPIODriver.get(), unitType);
    // Taken before the move below empties the local pointer; step 11 needs it to call SetADCType.
    // mMicPreDriver owns the object from then on.
    cOrvelUnitMicPreInputDriver* orvelMicPres = micPreDriver.get();
    mMicPreDriver = std::move(micPreDriver);
    // Sets the input, mix and default zone counts that step 7 passes to the mixer configuration:
    // board 1 or 2 gives 64, 64 and 52. An id it does not know leaves the counts as they were.
    SetupUnitType(mMicPreDriver->BoardID());
    // 7.
    mMixerConfiguration = std::make_unique<cMixerConfigurationNonVolatile>(*mNonVolatileStorage, this, mNumberOfInputs,
                                                                           mNumberOfMixes, mDefaultZones);
    // 8.
    mDateTimeDriver = std::make_unique<cDateTimeUSBDriver>(mUSBManager->GetFile(), this);
    // Done during construction, so it precedes Initialise, which hands this driver to the
    // scheduled event manager.
    mDateTimeDriver->SyncDateTime();
    // 9.
    mPSUDriver = std::make_unique<cPSUStatusMonitorDriverOrvel>(mHWGPIODriver.get());
    // 10.
    mEthernetSwitch = std::make_unique<cEthernetSwitchSetupOrvel>(mUSBManager->GetFile());
    // 11. Only with the device: both FPGAs, the ADC type and line 1; the programming result is
    //     the failure code, which stops Initialise after the identity.
    if (mUSBManager->GetFile()) {
        SLONG result = cMainframeFPGAProgramming::RESULT_OK;
        {
            // The programming runs in the constructor; nothing is called on the object afterwards.
            // The inner block destroys it once mResult is copied, before the mic preamp driver is
            // called.
            cMainframeFPGAProgramming programming(mSPIMaster.get());
            result = programming.mResult;
        }
        orvelMicPres->SetADCType();
        mHWGPIODriver->SetGPOState(HW_GPIO_1, true);
        // Construction carries on whatever the result; a value other than HW_FAILURE_NONE takes
        // effect in Initialise, which then skips the probe and the audio core.
        mHardwareFailure = eHardwareFailure(result);
    }
    // 12.
    mRGBLEDDriver = std::make_unique<cRGBLEDUSBDriver>(mUSBManager->GetFile());
    // 13.
    mClockSourceSelectorDriver = std::make_unique<cClockSourceSelectorDriverOrvel>(
        mUSBManager->GetFile(), mHWGPIODriver.get(), *mNonVolatileStorage);
    mClockSourceSelectorDriver->Initialise();
    // 14.
    mMixFPGASensorsDriver = std::make_unique<cMixFPGASensorsDriver>(mSPIMaster.get(), SPI_CS_10, UBYTE(224), "Kintex",
                                                                    cMixFPGASensorsDriver::PRINT_CONTROL_QUIET, true,
                                                                    false, UBYTE(0), false, UBYTE(0));
    // 15. The unit GPIO (its cells before the audio core's).
    mGPIODriver = std::make_unique<cOrvelGPIODriver>(mHWGPIODriver.get(), mSPIMaster.get(), *mNonVolatileStorage,
                                                     *mMixerConfiguration);
    // 16.
    mAudioCore = std::make_unique<cAudioCoreDMOrvel>(mSPIMaster.get(), mHWGPIODriver.get(), *mNonVolatileStorage,
                                                     *mMixerConfiguration, mMicPreDriver.get(), mUSBManager.get());
    // 17. The application's status parent; offline there is no application and so none.
    mTobrinStatusManager = MakeNetObject<cTobrinStatusManager>(nullptr, cTobrinStatusManager::TOBRIN_LOCATION_UNIT,
                                                               "Unit Tobrin Status Manager", UWORD(10));
    // The same text names the expander port's driver in cAudioCoreDMOrvel, so the two strings must
    // change together.
    mTobrinStatusManager->CreateAssignments("VK Net Object");
    // 18.
    mPlaybackManager = MakeNetObject<cOrvelPlaybackManager>(*mNonVolatileStorage);
    // 19.
    mUpdateUploader = MakeNetObject<cUpdateUploader>(mUSBManager->GetVersion(), mUserProfileManager.get());
}

cZRBoxOrvel::~cZRBoxOrvel()
{
    // The sensors driver was given the SPI master's raw pointer, so it goes while the master still
    // exists; the base destructor releases that in DestroyUnitObjects.
    mMixFPGASensorsDriver.reset();
}

void cZRBoxOrvel::Initialise(const char* name)
{
    cZRBox::Initialise(name);
    // The identity is built even when the hardware failed, so such a unit gets the version text
    // too.
    if (mIdentification && mUSBManager)
        mIdentification->SetM4Version(mUSBManager->GetVersion());
}

void cZRBoxOrvel::TickEvent()
{
    // Held to the end of the tick. The USB manager was given the same mutex, and
    // LockTickEventCritSect lets outside code hold off a whole tick.
    std::lock_guard<TCriticalSection> lock(*mTickEventCritSect);
    if (mMixFPGASensorsDriver)
        mMixFPGASensorsDriver->TickEvent();
    if (mDateTimeDriver)
        mDateTimeDriver->TickEvent();
    if (mGPIODriver)
        mGPIODriver->TickEvent();
    if (mAudioCore)
        mAudioCore->TickEvent();
    if (mClockSourceSelectorDriver)
        mClockSourceSelectorDriver->TickEvent();
    // The base TickEvent is not called, so its three jobs are repeated here in the same order:
    // audio core, clock source, then this count. Without it a unit with a pending power-up recall
    // would not get its ready line switched on.
    PowerUpRecallTick();
    if (mEthernetSwitch)
        mEthernetSwitch->TickEvent();
    if (mRGBLEDDriver)
        mRGBLEDDriver->TickEvent();
    if (mPSUDriver)
        mPSUDriver->TickEvent();
}

#include "UnitFirmware/Core/Root/PembleAndTavish/ZRBoxPemble.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/System/DateTimeManager.h"
#include "UnitFirmware/Core/System/UpdateUploader.h"
#include "UnitFirmware/Core/Hardware/EthernetSwitchSetup.h"
#include "UnitFirmware/Core/Features/SoftControls/GPIODriver.h"
#include "UnitFirmware/Core/Hardware/MelvanexModuleDriver.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/Hardware/PSUStatusMonitor.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ClockSourceSelectorDriverPemble.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqClockControl.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqStatusMonitor.h"
#include "UnitFirmware/Core/Features/Playback/AudioPlayback.h"
#include "UnitFirmware/Core/Features/Playback/PemblePlaybackManager.h"
#include "UnitFirmware/Core/Hardware/RGBLED.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/AXISPIMaster.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/AXIToSPIVideoController.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/AudioCoreDMPemble.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqPSGPIODriver.h"
#include "UnitFirmware/Core/Audio/Inputs/UnitMicPreInputDriver.h"

// The rows carry the numbers of their place in the fixed order; a driver whose class the unit
// does not have yet has no row.

cZRBoxPemble::cZRBoxPemble(cApplicationBase* application, bool rescanScenes, nVDXUnitType::eVDXUnitType unitType)
    : cZRBoxPemble(application, rescanScenes, unitType, nullptr)
{
}

cZRBoxPemble::cZRBoxPemble(cApplicationBase*, bool rescanScenes, nVDXUnitType::eVDXUnitType unitType,
                           std::unique_ptr<cLinuxMemoryMapper> mapper)
    : cZRBox(rescanScenes)
    , mMemoryMapper(mapper ? std::move(mapper) : std::make_unique<cLinuxMemoryMapper>())
{
    // 2.
    mHWGPIODriver = std::make_unique<cZynqPSGPIODriver>(*mMemoryMapper);
    // 3.
    mDateTimeDriver = std::make_unique<cZynqDateTimeDriver>();
    // 4.
    mPSUDriver = std::make_unique<cPSUStatusMonitorDriverPemble>();
    // 5.
    mEthernetSwitch = std::make_unique<cEthernetSwitchSetupPemble>(mHWGPIODriver.get());
    // 6.
    mStatusMonitor = std::make_unique<cZynqStatusMonitor>(*mMemoryMapper);
    // 7.
    mClockControl = std::make_unique<cZynqClockControl>(mStatusMonitor.get(), *mMemoryMapper);
    // The playback engine drives the clock control's playback registers.
    mAudioPlayback = std::make_unique<cAudioPlayback>(mClockControl.get(), mHWGPIODriver.get(), mMemoryMapper.get());
    // 8.
    mClockSourceSelectorDriver =
        std::make_unique<cClockSourceSelectorDriverPemble>(*mNonVolatileStorage, mClockControl.get());
    mClockSourceSelectorDriver->Initialise();
    // 9.
    mSPIMaster = std::make_unique<cAXISPIMaster>(*mMemoryMapper);
    // 10, 11.
    mMicPreDriver = std::make_unique<cUnitMicPreInputDriver>(mSPIMaster.get(), mHWGPIODriver.get(), unitType);
    SetupUnitType(mMicPreDriver->BoardID());
    // 12.
    mMixerConfiguration = std::make_unique<cMixerConfigurationNonVolatile>(*mNonVolatileStorage, this, mNumberOfInputs,
                                                                           mNumberOfMixes, mDefaultZones);
    // 13. The unit GPIO (its cells before the audio core's).
    mGPIODriver = std::make_unique<cExtGPIODriver>(*mNonVolatileStorage, *mMixerConfiguration, *mHWGPIODriver);
    // 14.
    mVideoController = std::make_unique<cAXIToSPIVideoController>(*mMemoryMapper);
    // 15, 16: the front panel and its brightness.
    // 17.
    mAudioCore = std::make_unique<cAudioCoreDMPemble>(mSPIMaster.get(), mHWGPIODriver.get(), *mNonVolatileStorage,
                                                      *mMixerConfiguration, mMicPreDriver.get(), *mMemoryMapper);
    // 18.
    mHWGPIODriver->SetGPOState(HW_GPIO_1, true);
    mHWGPIODriver->SetGPOState(HW_GPIO_7, true);
    // 19. The front panel that draws the LED joins with its class.
    mRGBLEDDriver = std::make_unique<cRGBLEDDriverPemble>(nullptr);
    // 20: the heartbeat starts at 0. 21: no USB device reports an LPC version on this family.
    mUpdateUploader = MakeNetObject<cUpdateUploader>("", mUserProfileManager.get());
    // 22.
    mPlaybackManager = MakeNetObject<cPemblePlaybackManager>(*mNonVolatileStorage, *mAudioPlayback);
}

cZRBoxPemble::~cZRBoxPemble()
{
    // The screen goes dark first (the brightness and front panel go here too, once the unit has
    // them). The playback manager, the clock-source driver and the playback engine borrow the
    // clock control, so they go before it; "PWM Control" (the clock control's) reads the status
    // monitor, which goes last.
    if (mClockControl)
        mClockControl->SetScreenBrightness(0);
    mPlaybackManager.reset();
    mClockSourceSelectorDriver.reset();
    mVideoController.reset();
    mAudioPlayback.reset();
    mClockControl.reset();
    mStatusMonitor.reset();
    // Every driver the unit's objects hold unmaps through the mapper when it goes, so all of them
    // go before it.
    DestroyUnitObjects();
    mMemoryMapper.reset();
}

void cZRBoxPemble::Initialise(const char* name)
{
    cZRBox::Initialise(name);
    if (mStatusMonitor)
        mStatusMonitor->SetModuleTemperatureSource(mMelvanexModuleDriver.get());
}

void cZRBoxPemble::TickEvent()
{
    if (mAudioCore)
        mAudioCore->TickEvent();
    if (mClockSourceSelectorDriver)
        mClockSourceSelectorDriver->TickEvent();
    PowerUpRecallTick();
    if (mStatusMonitor)
        mStatusMonitor->TickEvent();
    if (++mHeartbeatCounter >= kHeartbeatTicks) {
        mHeartbeatCounter = 0;
        mHeartbeatState = !mHeartbeatState;
        if (mHWGPIODriver)
            mHWGPIODriver->SetGPOState(HW_GPIO_13, mHeartbeatState);
    }
}

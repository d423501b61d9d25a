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
#include "UnitFirmware/Core/PembleAndTavish/FrontPanel.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanelBrightness.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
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
    // 15. Eight soft keys on both sizes; the 16-channel unit's panel is the compact one.
    mFrontPanel =
        MakeNetObject<cFrontPanel>(*mNonVolatileStorage, *mMixerConfiguration, UBYTE(8), *mVideoController, this,
                                   mHWGPIODriver.get(), *mMemoryMapper, UnitType() == nVDXUnitType::VDX_T_TAVISH);
    // 16. The panel restarts the brightness's auto-dim count on every key message.
    mFrontPanelBrightness =
        MakeNetObject<cFrontPanelBrightness>(mClockControl.get(), mFrontPanel->GetDriver(), *mNonVolatileStorage);
    mFrontPanel->SetAutoDim(mFrontPanelBrightness.get());
    // 17.
    mAudioCore = std::make_unique<cAudioCoreDMPemble>(mSPIMaster.get(), mHWGPIODriver.get(), *mNonVolatileStorage,
                                                      *mMixerConfiguration, mMicPreDriver.get(), *mMemoryMapper);
    // 18.
    mHWGPIODriver->SetGPOState(HW_GPIO_1, true);
    mHWGPIODriver->SetGPOState(HW_GPIO_7, true);
    // 19. The status LED is drawn by the front panel.
    mRGBLEDDriver = std::make_unique<cRGBLEDDriverPemble>(mFrontPanel.get());
    // 20: the heartbeat starts at 0. 21: the update uploader.
    mUpdateUploader = MakeNetObject<cUpdateUploader>("", mUserProfileManager.get());
    // 22.
    mPlaybackManager = MakeNetObject<cPemblePlaybackManager>(*mNonVolatileStorage, *mAudioPlayback);
}

cZRBoxPemble::~cZRBoxPemble()
{
    // The screen goes dark first. The playback manager, the clock-source driver and the playback engine borrow the
    // clock control, so they go before it; "PWM Control" (the clock control's) reads the status
    // monitor, which goes last.
    if (mClockControl)
        mClockControl->SetScreenBrightness(0);
    mPlaybackManager.reset();
    mClockSourceSelectorDriver.reset();
    // The status LED's driver draws on the panel: it goes first, then the panel (which draws
    // through the video controller) before the controller.
    mRGBLEDDriver.reset();
    // The brightness borrows the panel's driver and the clock control.
    if (mFrontPanel)
        mFrontPanel->SetAutoDim(nullptr);
    mFrontPanelBrightness.reset();
    mFrontPanel.reset();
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

void cZRBoxPemble::MixerConfigChanged(bool immediate)
{
    cZRBox::MixerConfigChanged(immediate);
    if (mFrontPanel)
        mFrontPanel->NewMixerConfiguration();
}

void cZRBoxPemble::StereosChanged()
{
    cZRBox::StereosChanged();
    if (mFrontPanel)
        mFrontPanel->NewMixerConfiguration();
}

void cZRBoxPemble::SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filter)
{
    cZRBox::SetRecallFilters(filter);
    if (mFrontPanel)
        mFrontPanel->SetSceneFilters(filter.mOtherFilter.mFrontPanelButtonSwitch,
                                     filter.mOtherFilter.mFrontPanelButtonLED);
    if (mFrontPanelBrightness)
        mFrontPanelBrightness->SetSceneSafe(filter.mOtherFilter.mFrontPanelBrightness);
}

#include "UnitFirmware/Core/PembleAndTavish/ZRBoxPemble.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/PembleAndTavish/AXISPIMaster.h"
#include "UnitFirmware/Core/PembleAndTavish/AXIToSPIVideoController.h"
#include "UnitFirmware/Core/PembleAndTavish/AudioCoreDMPemble.h"
#include "UnitFirmware/Core/PembleAndTavish/LinuxMemoryMapper.h"
#include "UnitFirmware/Core/PembleAndTavish/ZynqPSGPIODriver.h"
#include "UnitFirmware/Core/UnitMicPreInputDriver.h"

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
    // 3 to 8: date and time, power supplies, Ethernet switch, status monitor, clock control and
    // the clock-source selector.
    // 9.
    mSPIMaster = std::make_unique<cAXISPIMaster>(*mMemoryMapper);
    // 10, 11.
    mMicPreDriver = std::make_unique<cUnitMicPreInputDriver>(mSPIMaster.get(), mHWGPIODriver.get(), unitType);
    SetupUnitType(mMicPreDriver->BoardID());
    // 12.
    mMixerConfiguration = std::make_unique<cMixerConfigurationNonVolatile>(*mNonVolatileStorage, this, mNumberOfInputs,
                                                                           mNumberOfMixes, mDefaultZones);
    // 13: the unit GPIO.
    // 14.
    mVideoController = std::make_unique<cAXIToSPIVideoController>(*mMemoryMapper);
    // 15, 16: the front panel and its brightness.
    // 17.
    mAudioCore = std::make_unique<cAudioCoreDMPemble>(mSPIMaster.get(), mHWGPIODriver.get(), *mNonVolatileStorage,
                                                      *mMixerConfiguration, mMicPreDriver.get(), *mMemoryMapper);
    // 18.
    mHWGPIODriver->SetGPOState(HW_GPIO_1, true);
    mHWGPIODriver->SetGPOState(HW_GPIO_7, true);
    // 19: the RGB LED. 20: the heartbeat starts at 0. 21, 22: update uploader, playback manager.
}

cZRBoxPemble::~cZRBoxPemble()
{
    // (The screen goes dark and the status monitor, clock control, brightness and front panel go
    // first, once the unit has them.)
    mVideoController.reset();
    // Every driver the unit's objects hold unmaps through the mapper when it goes, so all of them
    // go before it.
    DestroyUnitObjects();
    mMemoryMapper.reset();
}

void cZRBoxPemble::TickEvent()
{
    if (mAudioCore)
        mAudioCore->TickEvent();
    // The clock-source selector.
    PowerUpRecallTick();
    // The status monitor.
    if (++mHeartbeatCounter >= kHeartbeatTicks) {
        mHeartbeatCounter = 0;
        mHeartbeatState = !mHeartbeatState;
        if (mHWGPIODriver)
            mHWGPIODriver->SetGPOState(HW_GPIO_13, mHeartbeatState);
    }
}

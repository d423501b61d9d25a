/*
 * Builds the audio objects of the 32- and 16-channel units on drivers that reach the hardware
 * through a shared memory mapper. BoardSize turns the board id into a channel count, a 16-channel
 * flag and a unit type; CreateAudioCoreObjects stores these first, because the channel mapper and
 * metering drivers are constructed from them, and finishes with the shared objects.
 */
#include "UnitFirmware/Core/Root/PembleAndTavish/AudioCoreDMPemble.h"

#include "UnitFirmware/Core/Hardware/MixFPGAFastTetherStatusDriver.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ZynqChannelMapperDriver.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqFDSPDriver.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqFPGADelayUnit.h"
#include "UnitFirmware/Core/Audio/Metering/ZynqMeteringDriver.h"
#include "VNNet/Core/DebugTrace.h"

cAudioCoreDMPemble::sBoardSize cAudioCoreDMPemble::BoardSize(UBYTE boardId)
{
    switch (boardId) {
    case 16: return {32, false, nVDXUnitType::VDX_M_PEMBLE};
    case 24: return {16, true, nVDXUnitType::VDX_T_TAVISH};
    case 1:
    case 2: DEBUG_ERR_TRACE("Wrong BoardID!"); return {32, false, nVDXUnitType::VDX_L_ORVEL};
    case 32: DEBUG_ERR_TRACE("Wrong BoardID!"); return {32, false, nVDXUnitType::VDX_M_PEMBLE};
    case 40:
        // The channel count of the larger board with the local inputs of the smaller one, as
        // such a board is built.
        DEBUG_ERR_TRACE("Wrong BoardID!");
        // The count and the flag are set separately: here 32 channels go with a true flag, so
        // neither can be worked out from the other.
        return {32, true, nVDXUnitType::VDX_T_TAVISH};
    // Also taken for id 0, which CreateAudioCoreObjects passes when there is no mic preamp driver.
    default: DEBUG_ERR_TRACE("Unknown Board ID"); return {32, false, nVDXUnitType::VDX_M_PEMBLE};
    }
}

// Keeps a reference to the mapper, which must therefore outlive this object; the root resets it
// after DestroyUnitObjects has released the audio core.
cAudioCoreDMPemble::cAudioCoreDMPemble(cSPIMasterBase* spiMaster, cHWGPIODriverBase* gpioDriver,
                                       cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                                       cUnitMicPreInputDriver* micPreDriver, cLinuxMemoryMapper& mapper)
    : cAudioCoreDM(spiMaster, gpioDriver, storage, configuration, micPreDriver)
    , mMapper(mapper)
{
}

cAudioCoreDMPemble::~cAudioCoreDMPemble() = default;

void cAudioCoreDMPemble::CreateAudioCoreObjects(cEthernetSwitchSetup* ethernetSwitch)
{
    // 1.
    const sBoardSize size = BoardSize(mMicPreDriver ? mMicPreDriver->BoardID() : 0);
    mNumberOfInputs = size.mChannels;
    mNumberOfZones = size.mChannels;
    // A 24 board arrives here as 16 channels with the flag true, a 16 board as 32 channels with it
    // false.
    mSixteenChannels = size.mSixteenChannels;
    mUnitType = size.mUnitType;
    // 2, 3.
    CreateChannelMapperAndMicPres(
        std::make_unique<cZynqChannelMapperDriver>(mStorage, mMixerConfiguration, this, mNumberOfInputs, mNumberOfZones,
                                                   mExpansionModuleType, mSixteenChannels, mMapper));
    // 4, 5.
    auto fdspDriver = std::make_unique<cZynqFDSPDriver>(mMapper);
    // The metering driver is handed the DSP driver through this pointer, taken before ownership
    // moves to mFDSPDriver.
    cZynqFDSPDriver* zynqFDSP = fdspDriver.get();
    mFDSPDriver = std::move(fdspDriver);
    mFPGADelayUnit = std::make_unique<cZynqFPGADelayUnit>(mMapper);
    // 6.
    mMeteringDriver =
        std::make_unique<cZynqMeteringDriver>("Metering Sources", mNumberOfInputs, mNumberOfZones, zynqFDSP);
    // 7.
    mLinkStatusDriver = std::make_unique<cPembleMixFPGAFastTetherStatusDriver>(mMapper);
    // 8.
    CreateBaseAudioCoreObjects(ethernetSwitch);
}

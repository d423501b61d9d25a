#include "UnitFirmware/Core/AudioCoreDM.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Blocks/DelaySettings.h"
#include "UnitFirmware/Core/Blocks/ZerodBInput.h"
#include "UnitFirmware/Core/ChannelMapper.h"
#include "UnitFirmware/Core/ChannelMapperDriver.h"
#include "UnitFirmware/Core/FDSPDriver.h"
#include "UnitFirmware/Core/FPGAInputProc.h"
#include "UnitFirmware/Core/FPGAMonitorProc.h"
#include "UnitFirmware/Core/MixFPGAFastTetherStatusDriver.h"

// The rows below carry the numbers of their place in the fixed order; an object whose class the
// unit does not have yet has no row, and its place stays free for it. Every object takes its
// non-volatile cells in its constructor, so a row moved is a stored setting lost.

cAudioCoreDM::cAudioCoreDM(cSPIMasterBase* spiMaster, cHWGPIODriverBase* gpioDriver,
                           cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                           cUnitMicPreInputDriver* micPreDriver)
    : mSPIMaster(spiMaster)
    , mGPIODriver(gpioDriver)
    , mMixerConfiguration(configuration)
    , mStorage(storage)
    , mMicPreDriver(micPreDriver)
    , mZerodBInput(MakeNetObject<cZerodBInput>())
{
}

cAudioCoreDM::~cAudioCoreDM()
{
    // The MIDI soft-control manager, the MIDI manager and the noise compensators go first, once
    // the unit has them.
    DestroyAudioCoreObjects();
    mZerodBInput.reset();
}

cChannelMapper* cAudioCoreDM::GetChannelMapper() const
{
    return mChannelMapperDriver ? mChannelMapperDriver->GetChannelMapper() : nullptr;
}

void cAudioCoreDM::Initialise(cEthernetSwitchSetup* ethernetSwitch, cPlaybackManager*)
{
    // 1. The variant's drivers, then the objects every size shares.
    CreateAudioCoreObjects(ethernetSwitch);
    // 2 to 4: the MIDI soft-control manager, the "MIDI Manager" (with the playback manager) and
    // the 64 "Ambient Noise Compensator %02d" follow here.
}

void cAudioCoreDM::CreateAudioCoreObjects(cEthernetSwitchSetup* ethernetSwitch)
{
    CreateBaseAudioCoreObjects(ethernetSwitch);
}

void cAudioCoreDM::CreateChannelMapperAndMicPres(std::unique_ptr<cChannelMapperDriver> driver)
{
    mChannelMapperDriver = std::move(driver);
    if (mMicPreDriver)
        mMicPreDriver->CreateNetObjects(mStorage, this, mChannelMapperDriver.get());
}

void cAudioCoreDM::CreateBaseAudioCoreObjects(cEthernetSwitchSetup*)
{
    // 1, 2: "Port B Socket Type" and the Port B manager.
    // 3. The link-status LEDs: no option card is known here until the Port B manager exists.
    if (mLinkStatusDriver) {
        mLinkStatusDriver->SetPortBPresence(false);
        mLinkStatusDriver->SetExpanderPresence(mExpansionModuleType != EXPANSION_MODULE_NONE);
    }
    // 4: the three name-colour managers.
    // 5. The processor accessors over the DSP driver (the FPGA mixer before the input processor,
    //    the mix-processor manager before the monitor processor, once they exist).
    if (mFDSPDriver) {
        mFPGAInputProc = std::make_unique<cFPGAInputProc>(mFDSPDriver.get());
        mFPGAMonitorProc = std::make_unique<cFPGAMonitorProc>(mFDSPDriver.get());
    }
    // 6 to 11: monitor manager, ducker, mixer, mix mixer and expander-return mixer, generators.
    // 12.
    mDelaySettings = MakeNetObject<cDelaySettings>(mStorage);
    // 13 to 18: metering repeater, controller holder, source selectors, input channels, direct
    // outputs and input intermediates.
    // 19. A rebuilt zone side takes its cells again from here.
    mStorageMark = mStorage.AllocatedBytes();
    // 20, 21: mix channels, zone and crossover intermediates, crossover level controls.
    // 22.
    if (cChannelMapper* mapper = GetChannelMapper())
        mapper->SetInsertAssignments();
    // 23 to 25: the option card's link driver, the automatic mic mixer, "Room Combiner".
}

void cAudioCoreDM::CreateExpansionModuleObjects()
{
    // The echo-cancellation controller ("AEC Channel %d") is made here for module type 1 once the
    // unit has it, and handed to the metering driver.
}

void cAudioCoreDM::CreateNetObjects(cNonVolatileStorageManager&)
{
    // Forwarded to the Port B manager once the unit has one.
}

void cAudioCoreDM::TickEvent()
{
    if (mFDSPDriver)
        mFDSPDriver->TickEvent();
    // The metering driver and the automatic mic mixer tick here.
    if (mChannelMapperDriver)
        mChannelMapperDriver->TickEvent();
    if (mMicPreDriver)
        mMicPreDriver->TickEvent();
    // Then the Port B manager, the option card's link, the expander port and the
    // echo-cancellation controller.
    if (mLinkStatusDriver)
        mLinkStatusDriver->TickEvent();
}

void cAudioCoreDM::DestroyAudioCoreObjects()
{
    // 1, 2: room combiner, crossover level controls, mic mixer, intermediates and mix channels.
    // 3. (Direct outputs and input channels before the delay settings; metering and monitor
    //    drivers before the channel-mapper driver.)
    mDelaySettings.reset();
    mChannelMapperDriver.reset();
    // 4: generators, mixer drivers and ducker.
    // 5. (The mix-processor manager first, the FPGA mixer after the input processor, the delay
    //    unit before the DSP driver.)
    mFPGAInputProc.reset();
    mFPGAMonitorProc.reset();
    mFDSPDriver.reset();
    // 6, 7: Port B and expander drivers, then the link-status driver; source selectors, metering
    // repeater, controller holder, name-colour managers, echo-cancellation controller.
    mLinkStatusDriver.reset();
}

// ---- Mixer-configuration changes ----

void cAudioCoreDM::MixerConfigAboutToChange()
{
    // The zone intermediates, mix channels and crossover intermediates are destroyed here, and
    // the crossover level controls remove their links, once the unit has them.
}

void cAudioCoreDM::MixerConfigChanged()
{
    // 1. The new mix channels take the same cells as the old ones: from the storage mark.
    const qint64 allocated = mStorage.AllocatedBytes();
    if (mStorageMark >= 0 && mStorage.SetAllocatedBytes(mStorageMark)) {
        // The mix channels for the zones and the crossover ways are made here (loading their
        // defaults), then the storage goes back to where it was.
        mStorage.SetAllocatedBytes(allocated);
    }
    // 2. (The expander-return and mix mixers first.)
    if (cChannelMapper* mapper = GetChannelMapper())
        mapper->NewMixerConfiguration();
    // 3 to 8: crossover levels, noise compensators, source selectors, controller holder, MIDI
    // soft controls, room combiner, side-chain sources.
}

void cAudioCoreDM::InputStereoChanged(UBYTE pair)
{
    // The input channels' reset, intermediates and attenuator links come with the channels.
    if (mMixerConfiguration.IsInputStereoPair(pair)) {
        if (cChannelMapper* mapper = GetChannelMapper())
            mapper->InputsStereoed(pair);
    }
}

void cAudioCoreDM::ZoneStereoChanged(UBYTE pair)
{
    // The mix channels' reset and the zone intermediates come with the mix channels.
    if (mMixerConfiguration.IsZoneStereoPair(pair)) {
        if (cChannelMapper* mapper = GetChannelMapper())
            mapper->ZonesStereoed(pair);
    }
}

void cAudioCoreDM::StereosChanged()
{
    // Side-chain sources, the controller holder and the MIDI soft controls are refreshed here.
}

// ---- Seams for the channel blocks ----

void cAudioCoreDM::AssignInputInsert(UBYTE, bool, bool)
{
    // Reaches insert A or B of the input channel once the unit has input channels.
}

void cAudioCoreDM::AssignMixChannelInsert(UBYTE, bool)
{
    // Reaches the zone's mix channel once the unit has mix channels.
}

void cAudioCoreDM::NewMicPreGain(UWORD, UWORD, SWORD)
{
    // Reported over MIDI by every input channel the preamp feeds, once the unit has them.
}

void cAudioCoreDM::NewMicPrePad(UWORD, UWORD, bool)
{
}

void cAudioCoreDM::NewMicPrePP(UWORD, UWORD, bool)
{
}

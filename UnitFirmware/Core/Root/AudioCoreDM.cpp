#include "UnitFirmware/Core/Root/AudioCoreDM.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Features/AECController.h"
#include "UnitFirmware/Core/Features/AmbientNoiseCompensator.h"
#include "UnitFirmware/Core/Audio/Blocks/AudioCoreIntermediates.h"
#include "UnitFirmware/Core/Features/MIDI/AudioCoreMIDIOutput.h"
#include "UnitFirmware/Core/Features/AutoMicMixer.h"
#include "UnitFirmware/Core/Audio/Blocks/DelaySettings.h"
#include "UnitFirmware/Core/Audio/Blocks/DirectOutputGlobal.h"
#include "UnitFirmware/Core/Audio/Blocks/MixChannel.h"
#include "UnitFirmware/Core/Audio/Blocks/MonitorManager.h"
#include "UnitFirmware/Core/Audio/Blocks/SignalGenerator.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverLevelControl.h"
#include "UnitFirmware/Core/Audio/Blocks/ZerodBInput.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperDriver.h"
#include "UnitFirmware/Core/Hardware/FDSPDriver.h"
#include "UnitFirmware/Core/Hardware/FPGADelayUnitBase.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "UnitFirmware/Core/Hardware/FPGAMixProcManager.h"
#include "UnitFirmware/Core/Hardware/FPGAMixer.h"
#include "UnitFirmware/Core/Audio/Inputs/InputChannel.h"
#include "UnitFirmware/Core/Features/MIDI/UnitMIDIManager.h"
#include "UnitFirmware/Core/Features/SoftControls/MIDISoftControlManager.h"
#include "UnitFirmware/Core/Hardware/FPGAMonitorProc.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringDriverBase.h"
#include "UnitFirmware/Core/Hardware/MixFPGAFastTetherStatusDriver.h"
#include "UnitFirmware/Core/Audio/Mixer/ExpanderReturnMixer.h"
#include "UnitFirmware/Core/Features/RoomCombiner.h"
#include "UnitFirmware/Core/Features/SourceSelectorController.h"
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerDriver.h"
#include "UnitFirmware/Core/Features/MultiPriorityDucker.h"
#include "UnitFirmware/Core/Features/NameColourManager.h"
#include "UnitFirmware/Core/Features/RTAControl.h"
#include "UnitFirmware/Core/Audio/Metering/UnitMeteringRepeater.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"
#include "UnitFirmware/Core/Tether/ExpanderPortDrivers.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusManager.h"
#include "UnitFirmware/Core/PortBPlus/PortBSocketType.h"
#include "UnitFirmware/Core/PortBPlus/TetherOptionCardDriver.h"
#include "VNNet/Core/DebugTrace.h"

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
    , mIntermediates(std::make_unique<cAudioCoreIntermediates>())
{
}

cAudioCoreDM::~cAudioCoreDM()
{
    // The MIDI soft-control manager and the MIDI manager go first; then the noise compensators.
    mMIDISoftControlManager.reset();
    mMIDIManager.reset();
    DestroyAmbientNoiseCompensators();
    DestroyAudioCoreObjects();
    mZerodBInput.reset();
}

cChannelMapper* cAudioCoreDM::GetChannelMapper() const
{
    return mChannelMapperDriver ? mChannelMapperDriver->GetChannelMapper() : nullptr;
}

cInputChannel* cAudioCoreDM::GetInputChannel(UBYTE input) const
{
    return input < kInputChannelSlots ? mInputChannels[input].get() : nullptr;
}

cMixer* cAudioCoreDM::GetMixer() const
{
    return mMixerDriver ? mMixerDriver->GetMixer() : nullptr;
}

cMixMixer* cAudioCoreDM::GetMixMixer() const
{
    return mMixMixerDriver ? mMixMixerDriver->GetMixMixer() : nullptr;
}

cExpanderReturnMixer* cAudioCoreDM::GetExpanderReturnMixer() const
{
    return mExpanderReturnMixerDriver ? mExpanderReturnMixerDriver->GetExpanderReturnMixer() : nullptr;
}

cSourceSelectorController* cAudioCoreDM::GetSourceSelectorController(UBYTE zone) const
{
    return zone < mSourceSelectors.size() ? mSourceSelectors[zone].get() : nullptr;
}

cXOverLevelControl* cAudioCoreDM::GetXOverLevelControl(UBYTE zone) const
{
    return zone < mXOverLevelControls.size() ? mXOverLevelControls[zone].get() : nullptr;
}

void cAudioCoreDM::Initialise(cEthernetSwitchSetup* ethernetSwitch, cPlaybackManager* playbackManager)
{
    // 1. The variant's drivers, then the objects every size shares.
    CreateAudioCoreObjects(ethernetSwitch);
    // 2. The MIDI soft controls (their cells follow the audio core's).
    mMIDISoftControlManager =
        MakeNetObject<cMIDISoftControlManager>(cMIDISoftControlManager::kName, mStorage, mMixerConfiguration);
    // 3. The "MIDI Manager" gives itself to the mixers, the room combiner and this audio core,
    //    which gives it to every zone's source selector; command 7 presses the MIDI soft controls.
    mMIDIManager = MakeNetObject<cUnitMIDIManager>(cUnitMIDIManager::kName, GetMixer(), GetMixMixer(), playbackManager,
                                                   mRoomCombiner.get(), mMIDISoftControlManager.get(),
                                                   &mMixerConfiguration, this, mNumberOfInputs);
    // 4. A compensator per zone on every size, whatever the configuration has.
    DestroyAmbientNoiseCompensators();
    for (int zone = 0; zone < kAmbientNoiseCompensators; ++zone)
        mAmbientNoiseCompensators[zone] = MakeNetObject<cAmbientNoiseCompensator>(
            FormatBlockName(cAmbientNoiseCompensator::kNameFormat, zone + 1).c_str(), mStorage, UBYTE(zone),
            mMixerConfiguration);
}

void cAudioCoreDM::DestroyAmbientNoiseCompensators()
{
    for (tNetObjectPtr<cAmbientNoiseCompensator>& compensator : mAmbientNoiseCompensators)
        compensator.reset();
}

cSignalGeneratorDriver* cAudioCoreDM::GetSignalGeneratorDriver(UBYTE generator) const
{
    return generator < kSignalGenerators ? mSignalGenerators[generator].get() : nullptr;
}

cAmbientNoiseCompensator* cAudioCoreDM::GetAmbientNoiseCompensator(UBYTE zone) const
{
    return zone < kAmbientNoiseCompensators ? mAmbientNoiseCompensators[zone].get() : nullptr;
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

void cAudioCoreDM::CreateBaseAudioCoreObjects(cEthernetSwitchSetup* ethernetSwitch)
{
    // 1.
    mPortBSocketType = MakeNetObject<cPortBSocketType>(cPortBSocketType::kName);
    // 2. A card's hardware failure is only reported; the unit builds on.
    mPortBPlusManager = std::make_unique<cPortBPlusManager>(mGPIODriver, mSPIMaster, SPI_CS_5, SPI_CS_6, SPI_CS_7,
                                                            mPortBSocketType.get(), ethernetSwitch);
    if (const ULONG failure = mPortBPlusManager->GetHardwareFailure())
        DEBUG_NOTIF_TRACE("I/O Port H/W failed = %d", int(failure));
    // 3. The link-status LEDs: whether a card is seated, and the expander.
    if (mLinkStatusDriver) {
        mLinkStatusDriver->SetPortBPresence(mPortBPlusManager->IsCardPresent());
        mLinkStatusDriver->SetExpanderPresence(mExpansionModuleType != EXPANSION_MODULE_NONE);
    }
    // 4. The names and colours: 64 inputs, 64 zones and 32 groups on every size.
    mInputNames = MakeNetObject<cNameColourManager>(cNameColourManager::kInputManagerName, UBYTE(64), UBYTE(2),
                                                    "Input ", mStorage, 1);
    mZoneNames = MakeNetObject<cNameColourManager>(cNameColourManager::kZoneManagerName, UBYTE(64), UBYTE(4), "Zone ",
                                                   mStorage, 1);
    mGroupNames = MakeNetObject<cNameColourManager>(cNameColourManager::kGroupManagerName, UBYTE(32), UBYTE(1),
                                                    "Group ", mStorage, 1);
    // 5. The processor accessors over the DSP driver (the FPGA mixer before the input processor,
    //    once it exists).
    if (mFDSPDriver) {
        mFPGAMixer = std::make_unique<cFPGAMixer>(mFDSPDriver.get(), mNumberOfInputs, mNumberOfZones);
        mFPGAInputProc = std::make_unique<cFPGAInputProc>(mFDSPDriver.get());
        mFPGAMixProcManager = std::make_unique<cFPGAMixProcManager>(mFDSPDriver.get());
        mFPGAMonitorProc = std::make_unique<cFPGAMonitorProc>(mFDSPDriver.get());
    }
    // 6. The monitor's source and level; no dynamics processor.
    mMonitorManagerDriver = std::make_unique<cMonitorManagerDriver>(
        mStorage, mFPGAInputProc.get(), mFPGAMixProcManager.get(), nullptr, mFPGAMonitorProc.get(), GetChannelMapper(),
        mNumberOfInputs, mNumberOfZones);
    // 7. The ducker, before the mixers that ask it for their depths.
    mDucker = MakeNetObject<cMultiPriorityDucker>(cMultiPriorityDucker::kName, mStorage, mMixerConfiguration, mUnitType,
                                                  mNumberOfInputs, mNumberOfZones);
    // 8. The mix processor joins the mixer once the unit has it.
    mMixerDriver = std::make_unique<cMixerDriver>(mStorage, mFPGAMixer.get(), nullptr, mMixerConfiguration,
                                                  mNumberOfInputs, mNumberOfZones, mDucker.get());
    // 9. The zone sends (ducked too) and the expander returns.
    mMixMixerDriver = std::make_unique<cMixMixerDriver>(mStorage, mFPGAMixer.get(), mMixerConfiguration, mNumberOfZones,
                                                        mDucker.get());
    mExpanderReturnMixerDriver =
        std::make_unique<cExpanderReturnMixerDriver>(mStorage, mFPGAMixer.get(), mMixerConfiguration, mNumberOfZones);
    // 10. The ducker recomputes the zones of both mixers.
    mDucker->SetMixers(GetMixer(), GetMixMixer());
    // 11. The test-signal generators in the monitor processor.
    for (int generator = 0; generator < kSignalGenerators; ++generator)
        mSignalGenerators[generator] =
            std::make_unique<cSignalGeneratorDriver>(mFPGAMonitorProc.get(), mStorage, UBYTE(generator));
    // Then the analyser's bands.
    cRTAControl::InitaliseRTA(mFPGAMonitorProc.get());
    // 12.
    mDelaySettings = MakeNetObject<cDelaySettings>(mStorage);
    // 13. The unit's repeater, fed by the raw blocks of "Metering Sources" (made by the variant).
    mMeteringRepeater = MakeNetObject<cUnitMeteringRepeater>(cUnitMeteringRepeater::kName, "", mStorage,
                                                             mNumberOfInputs, mNumberOfZones);
    mMeteringRepeater->CreateAssignments("Metering Sources", 0, false);
    // 14. The controller holder and its 120 slots; no slot connects until a client allows it.
    mIPControllerHolder = MakeNetObject<cIPCtlrManagerHolderBase>(cIPCtlrManagerHolderBase::kName, mStorage,
                                                                  mMixerConfiguration, mUnitType);
    // 15. Each zone's source selector, its cells before the inputs'.
    for (UBYTE zone = 0; zone < mNumberOfZones; ++zone)
        mSourceSelectors.push_back(MakeNetObject<cSourceSelectorController>(
            FormatBlockName(cSourceSelectorController::kNameFormat, zone + 1).c_str(), mStorage, zone,
            mMixerConfiguration));
    // 16. Each input's chain, over the input processor and the delay unit.
    for (UBYTE input = 0; input < mNumberOfInputs && input < kInputChannelSlots; ++input) {
        mInputChannels[input] =
            std::make_unique<cInputChannel>(this, input, mStorage, mMixerConfiguration.IsInputStereoPair(input / 2),
                                            mFPGAInputProc.get(), mFPGADelayUnit.get(), GetChannelMapper());
        ++mInputChannelsCreated;
    }
    // 17. Linked to the direct output of each input channel built.
    mDirectOutputGlobal = MakeNetObject<cDirectOutputGlobal>(mStorage, mInputChannelsCreated);
    // 18.
    CreateInputIntermediates();
    // 19. A rebuilt zone side takes its cells again from here.
    mStorageMark = mStorage.AllocatedBytes();
    // 20.
    CreateMixChannelsForZones(false);
    CreateZoneIntermediates();
    CreateMixChannelsForXOvers(false);
    CreateAllXOverIntermediates();
    // 21.
    for (UBYTE zone = 0; zone < mNumberOfZones; ++zone)
        mXOverLevelControls.push_back(MakeNetObject<cXOverLevelControl>(nXOverNames::LevelControl(zone + 1).c_str(),
                                                                        mStorage, mMixerConfiguration, zone));
    // 22.
    if (cChannelMapper* mapper = GetChannelMapper())
        mapper->SetInsertAssignments();
    // 23: the option card's link driver, whether or not a link card is fitted: attached to the
    //     card's driver when the manager found the link card (steps 1-2), with the socket types.
    cTobrinLinkCard* linkCard = nullptr;
    if (mPortBPlusManager)
        linkCard = dynamic_cast<cTetherOptionCardDriver*>(mPortBPlusManager->GetCardDriver());
    mPortBTobrinDriver = MakeNetObject<cPortBPlusTobrinDriver>(
        mSPIMaster, SPI_CS_7, mStorage, GetChannelMapper(), this, this, UBYTE(0), "Port B Plus Tobrin Option Card",
        "Port B Analogue Input, Number %02d", "Port B Digital Input, Number %02d", "Port B Digital Output, Number %02d",
        linkCard, mPortBSocketType.get());
    // 24. Over the input processor and the metering driver's input meters.
    mAutoMicMixer = MakeNetObject<cAutoMicMixer>(mStorage, mMixerConfiguration, mFPGAInputProc.get(), mNumberOfInputs,
                                                 mMeteringDriver.get());
    // 25. Last of the audio objects, over the three mixers.
    mRoomCombiner = MakeNetObject<cRoomCombinerController>(cRoomCombinerController::kName, mStorage,
                                                           mMixerConfiguration, mMixerDriver.get(),
                                                           mMixMixerDriver.get(), mExpanderReturnMixerDriver.get());
    // Each room shows its zone's source selector, made at step 15.
    mRoomCombiner->SetSourceSelectorLinksEnabled(true);
}

void cAudioCoreDM::CreateExpansionModuleObjects()
{
    if (mExpansionModuleType != EXPANSION_MODULE_AEC)
        return;
    mAECController = std::make_unique<cAECController>(mSPIMaster, mStorage, "AEC Channel %d");
    if (mMeteringDriver)
        mMeteringDriver->SetAECController(mAECController.get());
}

void cAudioCoreDM::CreateNetObjects(cNonVolatileStorageManager& storage)
{
    if (mPortBPlusManager)
        mPortBPlusManager->CreateNetObjects(storage);
}

void cAudioCoreDM::TickEvent()
{
    if (mFDSPDriver)
        mFDSPDriver->TickEvent();
    if (mMeteringDriver)
        mMeteringDriver->TickEvent();
    if (mAutoMicMixer)
        mAutoMicMixer->TickEvent();
    if (mChannelMapperDriver)
        mChannelMapperDriver->TickEvent();
    if (mMicPreDriver)
        mMicPreDriver->TickEvent();
    // Then the Port B manager, the option card's link and the expander port.
    if (mPortBPlusManager)
        mPortBPlusManager->TickEvent();
    if (mPortBTobrinDriver)
        mPortBTobrinDriver->TickEvent();
    if (mVKDriver)
        mVKDriver->TickEvent();
    if (mAECController)
        mAECController->TickEvent();
    if (mLinkStatusDriver)
        mLinkStatusDriver->TickEvent();
}

void cAudioCoreDM::DestroyAudioCoreObjects()
{
    // 1. The room combiner first: it tells the mixers of combined zones until it goes.
    mRoomCombiner.reset();
    mXOverLevelControls.clear();
    mAutoMicMixer.reset();
    // 2.
    mIntermediates->DestroyInputIntermediates();
    mIntermediates->DestroyMixIntermediates();
    mIntermediates->DestroyIntermediatesForXOvers();
    DestroyMixChannels();
    // 3. (Metering and monitor drivers before the channel-mapper driver.)
    mDirectOutputGlobal.reset();
    for (std::unique_ptr<cInputChannel>& channel : mInputChannels)
        channel.reset();
    mInputChannelsCreated = 0;
    mDelaySettings.reset();
    mMeteringDriver.reset();
    mMonitorManagerDriver.reset();
    mChannelMapperDriver.reset();
    // 4. The generators first, then the mixer drivers; the ducker last: the mixers ask it for
    //    depths until they go.
    for (std::unique_ptr<cSignalGeneratorDriver>& generator : mSignalGenerators)
        generator.reset();
    mExpanderReturnMixerDriver.reset();
    mMixMixerDriver.reset();
    mMixerDriver.reset();
    mDucker.reset();
    // 5. The mix-processor manager first, the FPGA mixer after the input processor, the delay
    //    unit before the DSP driver.
    mFPGAMixProcManager.reset();
    mFPGAInputProc.reset();
    mFPGAMixer.reset();
    mFPGAMonitorProc.reset();
    mFPGADelayUnit.reset();
    mFDSPDriver.reset();
    // 6, 7: the Port B manager, then the socket type, before the drivers that talk to them; the
    // Port B and expander drivers, then the link-status driver; the source selectors, the metering
    // repeater and the controller holder.
    mPortBPlusManager.reset();
    mPortBSocketType.reset();
    mPortBTobrinDriver.reset();
    mVKDriver.reset();
    mLinkStatusDriver.reset();
    mSourceSelectors.clear();
    mMeteringRepeater.reset();
    mIPControllerHolder.reset();
    // 7. The name-colour managers, then the echo-cancellation controller (the metering driver
    //    that borrowed it is gone).
    mInputNames.reset();
    mZoneNames.reset();
    mGroupNames.reset();
    mAECController.reset();
}

void cAudioCoreDM::DestroyIPControllerHolder()
{
    mIPControllerHolder.reset();
}

// ---- Mixer-configuration changes ----

void cAudioCoreDM::MixerConfigAboutToChange()
{
    // 1. Until the change is made the zone side has no mix channels and no intermediates.
    mIntermediates->DestroyMixIntermediates();
    DestroyMixChannels();
    mIntermediates->DestroyIntermediatesForXOvers();
    // 2.
    for (const auto& levels : mXOverLevelControls)
        levels->MixerConfigAboutToChange();
}

void cAudioCoreDM::MixerConfigChanged()
{
    // 1. The new mix channels take the same cells as the old ones: from the storage mark.
    RecreateMixChannelsandIntermediates();
    // 2.
    if (mExpanderReturnMixerDriver)
        mExpanderReturnMixerDriver->MixerConfigurationChanged();
    if (mMixMixerDriver)
        mMixMixerDriver->MixerConfigurationChanged();
    if (cChannelMapper* mapper = GetChannelMapper())
        mapper->NewMixerConfiguration();
    // 3.
    for (const auto& levels : mXOverLevelControls)
        levels->MixerConfigChanged(mMixerConfiguration);
    // 3. Each zone's noise compensator checks its point and whether the zone is still there.
    for (UBYTE zone = 0; zone < mNumberOfZones && zone < kAmbientNoiseCompensators; ++zone)
        if (mAmbientNoiseCompensators[zone])
            mAmbientNoiseCompensators[zone]->ValidateSettings();
    // 4.
    for (const auto& selector : mSourceSelectors)
        selector->NewMixerConfiguration(mMixerConfiguration);
    // 5.
    if (mIPControllerHolder)
        mIPControllerHolder->NewMixerConfiguration();
    // 6. The MIDI soft controls are rebuilt.
    if (mMIDISoftControlManager)
        mMIDISoftControlManager->NewMixerConfiguration();
    // 7.
    if (mRoomCombiner)
        mRoomCombiner->MixerConfigChanged(mMixerConfiguration);
    // 8. The key selects follow the new mixes.
    for (const std::unique_ptr<cInputChannel>& channel : mInputChannels)
        if (channel)
            channel->RefreshSideChainSources();
    RefreshMixSideChainSources();
}

void cAudioCoreDM::InputStereoChanged(UBYTE pair)
{
    const UBYTE left = UBYTE(pair * 2);
    const UBYTE right = UBYTE(left + 1);
    const bool stereo = mMixerConfiguration.IsInputStereoPair(pair);
    cInputChannel* channels[] = {GetInputChannel(left), GetInputChannel(right)};
    if (stereo) {
        // 1. A new pair starts from the defaults on both sides; the right trim follows the left.
        for (cInputChannel* channel : channels)
            if (channel)
                channel->Reset();
        if (channels[1]) {
            mIntermediates->DestroyInputIntermediates(pair);
            mIntermediates->CreateStereoInputIntermediates(left);
            LinkInputDattens(left, false);
        }
        if (cChannelMapper* mapper = GetChannelMapper())
            mapper->InputsStereoed(pair);
    } else if (channels[1]) {
        // 2.
        mIntermediates->DestroyInputIntermediates(pair);
        mIntermediates->CreateMonoInputIntermediates(left);
        mIntermediates->CreateMonoInputIntermediates(right);
        LinkInputDattens(left, true);
    }
    // 3.
    for (cInputChannel* channel : channels)
        if (channel)
            channel->SetStereo(stereo);
    // 4.
    if (cMixer* mixer = GetMixer())
        mixer->InputStereoChanged(pair);
    for (const auto& selector : mSourceSelectors)
        selector->NewMixerConfiguration(mMixerConfiguration);
    if (mAutoMicMixer)
        mAutoMicMixer->NewInputStereo(pair, stereo);
}

void cAudioCoreDM::ZoneStereoChanged(UBYTE pair)
{
    const UBYTE left = UBYTE(pair * 2);
    const UBYTE right = UBYTE(left + 1);
    const bool stereo = mMixerConfiguration.IsZoneStereoPair(pair);
    // Zones beyond the configured ones have no zone mix channels and no intermediates.
    cMixChannel* zones[] = {ZoneMixChannel(left), ZoneMixChannel(right)};
    if (stereo) {
        // 1. A new pair starts from the defaults on both sides, its crossover ways too.
        for (cMixChannel* channel : zones)
            if (channel)
                channel->Reset();
        for (UBYTE way = 0; way < mMixerConfiguration.GetXOverWays(left); ++way)
            for (UBYTE zone : {left, right})
                if (cMixChannel* channel = GetXOverWayChannel(zone, way))
                    channel->Reset();
        mIntermediates->DestroyMixIntermediates(pair);
        if (zones[1])
            mIntermediates->CreateStereoZoneIntermediates(left);
        if (cChannelMapper* mapper = GetChannelMapper())
            mapper->ZonesStereoed(pair);
    } else {
        // 2. Split, each zone keeps its settings and gets its own intermediates.
        mIntermediates->DestroyMixIntermediates(pair);
        if (zones[0])
            mIntermediates->CreateMonoZoneIntermediates(left);
        if (zones[1])
            mIntermediates->CreateMonoZoneIntermediates(right);
    }
    // 3.
    for (cMixChannel* channel : zones)
        if (channel)
            channel->SetStereo(stereo);
    if (cMixer* mixer = GetMixer())
        mixer->ZoneStereoChanged(pair);
    if (mMixMixerDriver)
        mMixMixerDriver->ZoneStereoChanged(pair);
    if (mExpanderReturnMixerDriver)
        mExpanderReturnMixerDriver->ZoneStereoChanged(pair);
    // 4. The crossover intermediates: the left zone's for both, or each zone's own.
    if (zones[1] && mMixerConfiguration.GetXOverWays(left) > 0) {
        mIntermediates->DestroyIntermediatesForXOvers(left);
        mIntermediates->DestroyIntermediatesForXOvers(right);
        CreateXOverIntermediates(left);
        if (!stereo)
            CreateXOverIntermediates(right);
    }
    // The pair's crossover ways feed other mixes now.
    for (UBYTE zone = UBYTE(pair * 2); zone < mXOverLevelControls.size() && zone <= pair * 2 + 1; ++zone)
        mXOverLevelControls[zone]->ZoneStereoChanged(mMixerConfiguration);
    // 5. Both zones' source selectors; the right zone's compensator is left out of a pair, and
    //    back in when it splits.
    for (UBYTE zone : {left, right})
        if (cSourceSelectorController* selector = GetSourceSelectorController(zone))
            selector->NewMixerConfiguration(mMixerConfiguration);
    if (right < kAmbientNoiseCompensators && mAmbientNoiseCompensators[right])
        mAmbientNoiseCompensators[right]->ValidateSettings();
    if (mRoomCombiner)
        mRoomCombiner->MixerConfigChanged(mMixerConfiguration);
}

void cAudioCoreDM::StereosChanged()
{
    for (const std::unique_ptr<cInputChannel>& channel : mInputChannels)
        if (channel)
            channel->RefreshSideChainSources();
    RefreshMixSideChainSources();
    // Then the controller holder and the MIDI soft controls.
    if (mIPControllerHolder)
        mIPControllerHolder->NewMixerConfiguration();
    if (mMIDISoftControlManager)
        mMIDISoftControlManager->CreateSoftSwitches();
}

void cAudioCoreDM::RefreshMixSideChainSources()
{
    for (const std::unique_ptr<cMixChannel>& channel : mMixChannels)
        if (channel)
            channel->RefreshSideChainSources();
    for (const std::vector<std::unique_ptr<cMixChannel>>& ways : mXOverWayChannels)
        for (const std::unique_ptr<cMixChannel>& channel : ways)
            channel->RefreshSideChainSources();
}

cMixChannel* cAudioCoreDM::ZoneMixChannel(UBYTE zone) const
{
    return zone < ConfiguredZones() ? GetMixChannel(zone) : nullptr;
}

// ---- Seams for the channel blocks ----

void cAudioCoreDM::AssignInputInsert(UBYTE channel, bool insertB, bool assigned)
{
    cInputChannel* input = GetInputChannel(channel);
    if (!input)
        return;
    if (insertB)
        input->AssignInsert2(assigned);
    else
        input->AssignInsert1(assigned);
}

void cAudioCoreDM::PlaceMixChannel(UBYTE mix, std::unique_ptr<cMixChannel> channel)
{
    if (mix >= kMixChannelSlots) {
        DEBUG_ERR_TRACE("Mix %d has no slot", mix);
        return;
    }
    mMixChannels[mix] = std::move(channel);
}

cMixChannel* cAudioCoreDM::GetMixChannel(UBYTE mix) const
{
    return mix < kMixChannelSlots ? mMixChannels[mix].get() : nullptr;
}

void cAudioCoreDM::AssignMixChannelInsert(UBYTE mix, bool assigned)
{
    // A zone's mix channel has the zone's number as its mix number.
    if (cMixChannel* channel = GetMixChannel(mix))
        channel->AssignInsert(assigned);
}

void cAudioCoreDM::NewMicPreGain(UWORD port, UWORD input, SWORD gain)
{
    // Reported over MIDI for every input channel the preamp feeds.
    if (!mMIDIOutput)
        return;
    for (UBYTE channel = 0; channel < mNumberOfInputs; ++channel)
        if (IsInputFedBy(channel, port, input))
            mMIDIOutput->SendMicPreGain(channel, gain);
}

void cAudioCoreDM::NewMicPrePad(UWORD port, UWORD input, bool on)
{
    if (!mMIDIOutput)
        return;
    for (UBYTE channel = 0; channel < mNumberOfInputs; ++channel)
        if (IsInputFedBy(channel, port, input))
            mMIDIOutput->SendMicPrePad(channel, on);
}

void cAudioCoreDM::NewMicPrePP(UWORD port, UWORD input, bool on)
{
    if (!mMIDIOutput)
        return;
    for (UBYTE channel = 0; channel < mNumberOfInputs; ++channel)
        if (IsInputFedBy(channel, port, input))
            mMIDIOutput->SendMicPrePP(channel, on);
}

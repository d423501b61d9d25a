#pragma once

#include "Common/Misc/VDXUnitType.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperInsertAssignment.h"
#include "UnitFirmware/Core/Hardware/ExpansionModuleType.h"
#include "UnitFirmware/Core/Audio/Inputs/UnitMicPreInputDriver.h"
#include "UnitFirmware/Core/Features/MIDI/UnitMIDIAudioCore.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QtGlobal>

#include <memory>
#include <vector>

class cAECController;
class cAmbientNoiseCompensator;
class cAudioCoreIntermediates;
class cAutoMicMixer;
class cAudioCoreMIDIOutput;
class cChannelMapper;
class cChannelMapperDriver;
class cDigitalAttenuatorDriver;
class cDirectOutputGlobal;
class cInputDriverBase;
class cNameColourManager;
class cUnitSceneSafesOrRecallFilter;
struct sInputSceneSafeRecallFilter;
struct sMixSceneSafeRecallFilter;
class cDelaySettings;
class cEthernetSwitchSetup;
class cFDSPDriver;
class cFPGADelayUnitBase;
class cFPGAMixer;
class cFPGAInputProc;
class cFPGAMixProcManager;
class cFPGAMonitorProc;
class cHWGPIODriverBase;
class cInputChannel;
class cMeteringDriverBase;
class cMixChannel;
class cExpanderReturnMixer;
class cExpanderReturnMixerDriver;
class cMixMixer;
class cMixMixerDriver;
class cMixer;
class cMixerDriver;
class cMultiPriorityDucker;
class cMixerConfigurationBase;
class cMonitorManagerDriver;
class cMixFPGAFastTetherStatusDriverBase;
class cNonVolatileStorageManager;
class cPlaybackManager;
class cRoomCombinerController;
class cSourceSelectorController;
class cSignalGeneratorDriver;
class cSPIMasterBase;
class cUnitMeteringRepeater;
class cIPCtlrManagerHolderBase;
class cUnitMIDIManager;
class cMIDISoftControlManager;
class cXOverLevelControl;
class cZerodBInput;
class cVKDriver;
class cPortBPlusTobrinDriver;
class cPortBPlusManager;
class cPortBSocketType;

/// The unit's audio-object factory: builds every audio object of the unit in its fixed order
/// (which is also the order of their non-volatile cells), owns them, rebuilds the zone side when
/// the mixer configuration changes, re-pairs stereo inputs and zones, and ticks the audio
/// drivers. A size variant makes its drivers first. Owned by the unit root; built under the poll
/// lock or on the Syscall thread, then Syscall thread and unit tick.
class cAudioCoreDM : public cMicPreChangeListener, public cChannelMapperInsertAssignment, public cUnitMIDIAudioCore
{
public:
    cAudioCoreDM(cSPIMasterBase* spiMaster, cHWGPIODriverBase* gpioDriver, cNonVolatileStorageManager& storage,
                 cMixerConfigurationBase& configuration, cUnitMicPreInputDriver* micPreDriver);
    virtual ~cAudioCoreDM();
    cAudioCoreDM(const cAudioCoreDM&) = delete;
    cAudioCoreDM& operator=(const cAudioCoreDM&) = delete;

    /// Every unit tick: the audio drivers that exist, in their fixed order.
    virtual void TickEvent();
    /// The variant's drivers, then CreateBaseAudioCoreObjects. Called once, by Initialise.
    virtual void CreateAudioCoreObjects(cEthernetSwitchSetup* ethernetSwitch);

    /// Builds everything; either argument may be null.
    void Initialise(cEthernetSwitchSetup* ethernetSwitch, cPlaybackManager* playbackManager);
    /// After the root's module probe: the echo-cancellation objects when that module is fitted.
    void CreateExpansionModuleObjects();
    /// The option-card manager's networked objects.
    void CreateNetObjects(cNonVolatileStorageManager& storage);

    // The root's calls when the "Mixer Configuration" changes.
    void MixerConfigAboutToChange();
    void MixerConfigChanged();
    void InputStereoChanged(UBYTE pair);
    void ZoneStereoChanged(UBYTE pair);
    void StereosChanged();

    // Where the channel mapper says whether an insert return is patched.
    void AssignInputInsert(UBYTE channel, bool insertB, bool assigned) override;
    void AssignMixChannelInsert(UBYTE mix, bool assigned) override;

    // A unit mic-pre change, reported on to every input channel the preamp feeds.
    void NewMicPreGain(UWORD port, UWORD input, SWORD gain) override;
    void NewMicPrePad(UWORD port, UWORD input, bool on) override;
    void NewMicPrePP(UWORD port, UWORD input, bool on) override;

    // ---- Services to the rest of the unit (recall filters, MIDI, names); Syscall thread ----

    /// Hands the scene recall filter's flags to every object of the unit that keeps one.
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filter);
    /// The input's objects, and its stereo partner's when it is the left input of a pair.
    void InputRecallFilterChanged(UBYTE input, const sInputSceneSafeRecallFilter& filter);
    /// The zone's objects, and its stereo partner's when it is the left zone of a pair.
    void MixRecallFilterChanged(UBYTE zone, const sMixSceneSafeRecallFilter& filter);

    /// The MIDI manager, once made; until then every MIDI report is dropped. Borrowed.
    void SetMIDIOutput(cAudioCoreMIDIOutput* output) { mMIDIOutput = output; }
    /// The MIDI manager for the MIDI reports and every zone's source selector; null takes it back.
    void SetMIDIManager(cUnitMIDIManager* manager) override;
    /// A MIDI selection of a zone's source, and a request for its settings; nothing for a zone
    /// without a controller.
    void MIDINewSourceSelectorSource(UBYTE zone, UBYTE source) override;
    void MIDIGetSourceSelectorSource(UBYTE zone) override;
    // The preamp that feeds an input channel (by the channel mapper's source): set from MIDI,
    // and read back out over MIDI. A channel fed by anything but a preamp port, or by a port the
    // unit does not have, is left alone and nothing is sent.
    void MIDIInputMicPreGain(UBYTE input, SWORD gain) override;
    void MIDIInputMicPrePad(UBYTE input, bool on) override;
    void MIDIInputMicPrePP(UBYTE input, bool on) override;
    void MIDIGetMicPreGain(UBYTE input) override;
    void MIDIGetMicPrePad(UBYTE input) override;
    void MIDIGetMicPrePP(UBYTE input) override;
    /// The channel's trim from MIDI, when the channel has one.
    void MIDIInputTrim(UBYTE input, UWORD value) override;
    /// Sends the channel's trim code, or 0x8000 (0 dB) when the channel has none.
    void MIDISendInputTrim(UBYTE input) override;

    // Names and colours; null beyond the inputs, the configured zones or the 32 groups.
    const char* GetInputChannelName(UBYTE input) const override;
    const UBYTE* GetInputChannelColour(UBYTE input) const override;
    const char* GetZoneChannelName(UBYTE zone) const override;
    const UBYTE* GetZoneChannelColour(UBYTE zone) const override;
    const char* GetControlGroupChannelName(UBYTE group) const override;
    const UBYTE* GetControlGroupChannelColour(UBYTE group) const override;

    /// Links (or with remove unlinks) the right input's trim, polarity, mute and compensation
    /// to the left input's attenuator of a stereo pair.
    static void LinkInputDattens(UBYTE left, bool remove);

    cNameColourManager* GetInputNameColourManager() const { return mInputNames.get(); }
    cNameColourManager* GetZoneNameColourManager() const { return mZoneNames.get(); }
    cNameColourManager* GetGroupNameColourManager() const { return mGroupNames.get(); }
    cDirectOutputGlobal* GetDirectOutputGlobal() const { return mDirectOutputGlobal.get(); }
    /// The input channels built so far (the direct outputs linked to the global settings).
    UBYTE GetNumberOfInputChannelsCreated() const { return mInputChannelsCreated; }
    /// The input's channel, or null.
    cInputChannel* GetInputChannel(UBYTE input) const;

    void SetExpansionModuleType(eExpansionModuleType type) { mExpansionModuleType = type; }
    eExpansionModuleType GetExpansionModuleType() const { return mExpansionModuleType; }
    /// 4 until a variant sets it; the value its users (ducker, controller holder) receive.
    nVDXUnitType::eVDXUnitType GetUnitType() const { return mUnitType; }
    UBYTE GetNumberOfInputs() const { return mNumberOfInputs; }
    UBYTE GetNumberOfZones() const { return mNumberOfZones; }
    /// The storage's allocation point just before the zone side's first mix channel; -1 until
    /// the audio objects are built.
    qint64 GetStorageMark() const { return mStorageMark; }

    cChannelMapperDriver* GetChannelMapperDriver() const { return mChannelMapperDriver.get(); }
    cChannelMapper* GetChannelMapper() const;
    cUnitMicPreInputDriver* GetMicPreDriver() const { return mMicPreDriver; }
    cFDSPDriver* GetFDSPDriver() const { return mFDSPDriver.get(); }
    cFPGAInputProc* GetFPGAInputProc() const { return mFPGAInputProc.get(); }
    cFPGAMonitorProc* GetFPGAMonitorProc() const { return mFPGAMonitorProc.get(); }
    cFPGAMixProcManager* GetFPGAMixProcManager() const { return mFPGAMixProcManager.get(); }
    cFPGADelayUnitBase* GetFPGADelayUnit() const { return mFPGADelayUnit.get(); }
    cDelaySettings* GetDelaySettings() const { return mDelaySettings.get(); }
    cZerodBInput* GetZerodBInput() const { return mZerodBInput.get(); }
    cFPGAMixer* GetFPGAMixer() const { return mFPGAMixer.get(); }
    cMixerDriver* GetMixerDriver() const { return mMixerDriver.get(); }
    cMixer* GetMixer() const;
    cMultiPriorityDucker* GetDucker() const { return mDucker.get(); }
    cMixMixerDriver* GetMixMixerDriver() const { return mMixMixerDriver.get(); }
    cMixMixer* GetMixMixer() const;
    cExpanderReturnMixerDriver* GetExpanderReturnMixerDriver() const { return mExpanderReturnMixerDriver.get(); }
    cExpanderReturnMixer* GetExpanderReturnMixer() const;
    /// The zone's crossover level control, or null.
    cXOverLevelControl* GetXOverLevelControl(UBYTE zone) const;
    cMeteringDriverBase* GetMeteringDriver() const { return mMeteringDriver.get(); }
    /// "Automatic Mic Mixer", or null before the base creation.
    cAutoMicMixer* GetAutoMicMixer() const { return mAutoMicMixer.get(); }
    cUnitMeteringRepeater* GetMeteringRepeater() const { return mMeteringRepeater.get(); }
    cIPCtlrManagerHolderBase* GetIPControllerHolder() const { return mIPControllerHolder.get(); }
    /// Ends the controller holder and its 120 slots ahead of the audio core (for tests that make
    /// managers of their own beside the unit, under the same names). Under the poll lock.
    void DestroyIPControllerHolder();
    /// The zone's "Source Select Controller %02d", or null.
    cSourceSelectorController* GetSourceSelectorController(UBYTE zone) const;
    /// "MIDI Manager", or null before Initialise.
    cUnitMIDIManager* GetMIDIManager() const { return mMIDIManager.get(); }
    cMIDISoftControlManager* GetMIDISoftControlManager() const { return mMIDISoftControlManager.get(); }
    /// "Room Combiner", or null before the base creation.
    cRoomCombinerController* GetRoomCombiner() const { return mRoomCombiner.get(); }
    cMixerConfigurationBase& GetMixerConfiguration() const { return mMixerConfiguration; }
    static constexpr int kSignalGenerators = 8;
    static constexpr int kAmbientNoiseCompensators = 64;
    cMonitorManagerDriver* GetMonitorManagerDriver() const { return mMonitorManagerDriver.get(); }
    /// Generator n's driver (0 to 7), or null.
    cSignalGeneratorDriver* GetSignalGeneratorDriver(UBYTE generator) const;
    /// The compensator of zone z (0 to 63), or null.
    cAmbientNoiseCompensator* GetAmbientNoiseCompensator(UBYTE zone) const;
    /// The fast link's status LEDs; null until the variant made it.
    cMixFPGAFastTetherStatusDriverBase* GetLinkStatusDriver() const { return mLinkStatusDriver.get(); }
    /// The expander link driver of Port B ("Port B Plus Tobrin Option Card"), made on every size.
    cPortBPlusTobrinDriver* GetPortBTobrinDriver() const { return mPortBTobrinDriver.get(); }
    /// The 64-channel unit's expander port ("VK Net Object"); null on the smaller units.
    cVKDriver* GetVKDriver() const { return mVKDriver.get(); }
    /// The option-card slot's manager and "Port B Socket Type"; null before the base creation.
    cPortBPlusManager* GetPortBPlusManager() const { return mPortBPlusManager.get(); }
    cPortBSocketType* GetPortBSocketType() const { return mPortBSocketType.get(); }
    /// The echo-cancellation controller (only with that module, from CreateExpansionModuleObjects).
    cAECController* GetAECController() const { return mAECController.get(); }

    /// The audio core takes channel into slot mix (0 to 63), replacing (deleting) what was there;
    /// the zone side's factory rows fill the slots. Under the poll lock or on the Syscall thread.
    void PlaceMixChannel(UBYTE mix, std::unique_ptr<cMixChannel> channel);
    /// The mix channel in slot mix, or null.
    cMixChannel* GetMixChannel(UBYTE mix) const;
    /// Every mix channel's key select looks up its source again.
    void RefreshMixSideChainSources();
    /// The mix channel of a crossover way of a configured zone, or null.
    cMixChannel* GetXOverWayChannel(UBYTE zone, UBYTE way) const;
    /// The intermediates the editor addresses.
    cAudioCoreIntermediates& GetIntermediates() const { return *mIntermediates; }

protected:
    /// The objects every size shares, in their fixed order; the variants call it last.
    void CreateBaseAudioCoreObjects(cEthernetSwitchSetup* ethernetSwitch);
    /// The variant's first rows: the channel-mapper driver, then the preamps' analogue inputs.
    void CreateChannelMapperAndMicPres(std::unique_ptr<cChannelMapperDriver> driver);

    cSPIMasterBase* mSPIMaster;
    cHWGPIODriverBase* mGPIODriver;
    cMixerConfigurationBase& mMixerConfiguration;
    cNonVolatileStorageManager& mStorage;
    nVDXUnitType::eVDXUnitType mUnitType = nVDXUnitType::NUMBER_OF_VDX_UNIT_TYPES;
    UBYTE mNumberOfInputs = 0;
    UBYTE mNumberOfZones = 0;
    std::unique_ptr<cChannelMapperDriver> mChannelMapperDriver;
    cUnitMicPreInputDriver* mMicPreDriver;
    std::unique_ptr<cFDSPDriver> mFDSPDriver;
    std::unique_ptr<cFPGAInputProc> mFPGAInputProc;
    std::unique_ptr<cFPGAMonitorProc> mFPGAMonitorProc;
    std::unique_ptr<cFPGAMixProcManager> mFPGAMixProcManager;
    /// The variant's delay memory, made right after its DSP driver.
    std::unique_ptr<cFPGADelayUnitBase> mFPGADelayUnit;
    /// Made by the variant; owns "Metering Sources".
    std::unique_ptr<cMeteringDriverBase> mMeteringDriver;
    qint64 mStorageMark = -1;
    tNetObjectPtr<cDelaySettings> mDelaySettings;
    eExpansionModuleType mExpansionModuleType = EXPANSION_MODULE_NONE;
    tNetObjectPtr<cZerodBInput> mZerodBInput;
    std::unique_ptr<cFPGAMixer> mFPGAMixer;
    tNetObjectPtr<cMultiPriorityDucker> mDucker;
    std::unique_ptr<cMixerDriver> mMixerDriver;
    std::unique_ptr<cMixMixerDriver> mMixMixerDriver;
    std::unique_ptr<cExpanderReturnMixerDriver> mExpanderReturnMixerDriver;
    std::vector<tNetObjectPtr<cXOverLevelControl>> mXOverLevelControls;
    std::unique_ptr<cSignalGeneratorDriver> mSignalGenerators[kSignalGenerators];
    std::unique_ptr<cMonitorManagerDriver> mMonitorManagerDriver;
    tNetObjectPtr<cAmbientNoiseCompensator> mAmbientNoiseCompensators[kAmbientNoiseCompensators];

    tNetObjectPtr<cNameColourManager> mInputNames;
    tNetObjectPtr<cNameColourManager> mZoneNames;
    tNetObjectPtr<cNameColourManager> mGroupNames;
    static constexpr int kInputChannelSlots = 64;
    std::unique_ptr<cInputChannel> mInputChannels[kInputChannelSlots];
    UBYTE mInputChannelsCreated = 0;
    tNetObjectPtr<cDirectOutputGlobal> mDirectOutputGlobal;
    cAudioCoreMIDIOutput* mMIDIOutput = nullptr;
    tNetObjectPtr<cUnitMeteringRepeater> mMeteringRepeater;
    tNetObjectPtr<cIPCtlrManagerHolderBase> mIPControllerHolder;
    std::vector<tNetObjectPtr<cSourceSelectorController>> mSourceSelectors;
    static constexpr int kMixChannelSlots = 64;
    std::unique_ptr<cMixChannel> mMixChannels[kMixChannelSlots];
    /// Each configured zone's crossover-way channels; their mix numbers leave slots empty above.
    std::vector<std::unique_ptr<cMixChannel>> mXOverWayChannels[kMixChannelSlots];
    std::unique_ptr<cAudioCoreIntermediates> mIntermediates;
    std::unique_ptr<cMixFPGAFastTetherStatusDriverBase> mLinkStatusDriver;
    tNetObjectPtr<cVKDriver> mVKDriver;
    tNetObjectPtr<cPortBPlusTobrinDriver> mPortBTobrinDriver;
    tNetObjectPtr<cPortBSocketType> mPortBSocketType;
    std::unique_ptr<cPortBPlusManager> mPortBPlusManager;
    std::unique_ptr<cAECController> mAECController;
    tNetObjectPtr<cAutoMicMixer> mAutoMicMixer;
    tNetObjectPtr<cRoomCombinerController> mRoomCombiner;
    tNetObjectPtr<cMIDISoftControlManager> mMIDISoftControlManager;
    tNetObjectPtr<cUnitMIDIManager> mMIDIManager;

private:
    void DestroyAudioCoreObjects();
    void DestroyAmbientNoiseCompensators();
    /// The configured zones the unit has mixes for.
    UBYTE ConfiguredZones() const;
    /// "Zone %02d" in the zones' slots; with reset the blocks load their defaults.
    void CreateMixChannelsForZones(bool reset);
    /// The crossover ways' channels after the zones, then "Unused Mix %02d" up to the capacity.
    void CreateMixChannelsForXOvers(bool reset);
    void DestroyMixChannels();
    /// Each input's (or stereo pair's) intermediates, linking the trims of each stereo pair.
    void CreateInputIntermediates();
    void CreateZoneIntermediates();
    void CreateAllXOverIntermediates();
    /// The zone's crossover intermediates over the way channels built for it (and its partner's).
    void CreateXOverIntermediates(UBYTE zone);
    /// After a configuration change: the mix channels again from the storage mark, then the
    /// zone and crossover intermediates.
    void RecreateMixChannelsandIntermediates();
    /// The zone's mix channel when the zone is configured; null otherwise.
    cMixChannel* ZoneMixChannel(UBYTE zone) const;
    /// The preamp port and its input number that feed an input channel; null when the source
    /// is not a preamp port the unit has.
    cInputDriverBase* MicPrePortOf(UBYTE input, UWORD& number) const;
    /// Whether the channel mapper feeds the input channel from that port type and number.
    bool IsInputFedBy(UBYTE input, UWORD port, UWORD number) const;
    /// The input channel's trim driver; null while the channel does not exist.
    cDigitalAttenuatorDriver* InputAttenuatorDriver(UBYTE input) const;
};

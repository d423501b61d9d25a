#pragma once

#include "Common/Misc/VDXUnitType.h"
#include "UnitFirmware/Core/ChannelMapperInsertAssignment.h"
#include "UnitFirmware/Core/ExpansionModuleType.h"
#include "UnitFirmware/Core/UnitMicPreInputDriver.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QtGlobal>

#include <memory>

class cChannelMapper;
class cChannelMapperDriver;
class cDelaySettings;
class cEthernetSwitchSetup;
class cFDSPDriver;
class cFPGAInputProc;
class cFPGAMonitorProc;
class cHWGPIODriverBase;
class cMixerConfigurationBase;
class cMixFPGAFastTetherStatusDriverBase;
class cNonVolatileStorageManager;
class cPlaybackManager;
class cSPIMasterBase;
class cZerodBInput;

/// The unit's audio-object factory: builds every audio object of the unit in its fixed order
/// (which is also the order of their non-volatile cells), owns them, rebuilds the zone side when
/// the mixer configuration changes, re-pairs stereo inputs and zones, and ticks the audio
/// drivers. A size variant makes its drivers first. Owned by the unit root; built under the poll
/// lock or on the Syscall thread, then Syscall thread and unit tick.
class cAudioCoreDM : public cMicPreChangeListener, public cChannelMapperInsertAssignment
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
    cDelaySettings* GetDelaySettings() const { return mDelaySettings.get(); }
    cZerodBInput* GetZerodBInput() const { return mZerodBInput.get(); }
    cMixerConfigurationBase& GetMixerConfiguration() const { return mMixerConfiguration; }
    /// The fast link's status LEDs; null until the variant made it.
    cMixFPGAFastTetherStatusDriverBase* GetLinkStatusDriver() const { return mLinkStatusDriver.get(); }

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
    qint64 mStorageMark = -1;
    tNetObjectPtr<cDelaySettings> mDelaySettings;
    eExpansionModuleType mExpansionModuleType = EXPANSION_MODULE_NONE;
    tNetObjectPtr<cZerodBInput> mZerodBInput;
    std::unique_ptr<cMixFPGAFastTetherStatusDriverBase> mLinkStatusDriver;

private:
    void DestroyAudioCoreObjects();
};

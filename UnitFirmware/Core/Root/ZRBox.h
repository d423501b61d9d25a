#pragma once

#include "Common/Misc/VDXUnitType.h"
#include "UnitFirmware/Core/Hardware/HardwareTypes.h"
#include "UnitFirmware/Core/System/LinuxGPIO.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationRootInterface.h"
#include "UnitFirmware/Core/Scenes/SceneRootInterface.h"
#include "VNNet/Core/PollLock.h"

#include <memory>

class cAudioCoreDM;
class cTobrinStatusManager;
class cChromaticMeter;
class cClockSourceSelectorDriver;
class cCustomIPSend;
class cLevelSensingSoftSwitches;
class cGPIODriver;
class cDateTimeDriver;
class cEmbeddedPatchRecall;
class cEthernetSwitchSetup;
class cFindMe;
class cHWGPIODriverBase;
class cMelvanexModuleDriver;
class cMixerConfigurationNonVolatile;
class cModMiniTestDriver;
class cNonVolatileStorageManager;
class cPSUStatusMonitorDriver;
class cPlaybackManager;
class cRGBLEDDriver;
class cSceneManagerIntermediate;
class cSPIMasterBase;
class cUpdateUploader;
class cSceneCustomMIDI;
class cTCPMidiServerThread;
class cScheduledEventManager;
class cEmailNotificationManager;
class cEmailNotificationSenderThread;
class cUSBManager;
class cUnitMicPreInputDriver;
class cUnitSceneManager;
class cUnitSceneSafesOrRecallFilter;
class cUnitSceneStorageManager;
class cUserProfileManager;
class cZRIdentification;
namespace CustomController {
class cConfigManagerOrvel;
}
struct sFindMeNetwork;

/// The root of a unit's control software: creates the unit's objects in their fixed order and
/// owns them. A size variant builds the hardware layer (SPI master, GPIO driver, mic-pre driver,
/// mixer configuration) between the constructor and Initialise. Built and used on the Syscall
/// thread or under the poll lock.
class cZRBox : public cMixerConfigurationRootInterface, public cSceneRootInterface
{
public:
    static constexpr const char* kVersionText = "V1.41 - Rev. 78129";
    static constexpr ULONG kNonVolatileSize = 0x200000;
    static constexpr int kNoExpansionModule = 63;
    static constexpr UWORD kPowerUpRecallTicks = 350;
    static constexpr int kReadyDelayMs = 100;

    explicit cZRBox(bool rescanScenes);
    virtual ~cZRBox();
    cZRBox(const cZRBox&) = delete;
    cZRBox& operator=(const cZRBox&) = delete;

    /// Applies the board id of the mic-pre board: type, box-type text and counts.
    void SetupUnitType(UBYTE boardId);
    /// Builds the unit; a null name makes the identity load it from the unit-name file.
    virtual void Initialise(const char* name);
    /// The discovery announcer (never made for an offline unit by the program itself).
    void CreateFindMe(nVDXUnitType::eVDXUnitType type);
    void CreateFindMe(nVDXUnitType::eVDXUnitType type, const sFindMeNetwork& network);
    /// Stops and deletes the external-control server thread (its relays go with it). Call it
    /// without holding the poll lock: deleting each relay takes it. Safe to call twice.
    void DestroyTCPMIDIServerThread();
    /// Stops a started e-mail sender thread (quit, wait without limit, delete); none is started
    /// in this program, so this is for whoever starts one.
    void DestroyEmailNotificationManagerThread();
    /// Takes (owns) a sender thread started for the e-mail manager, stopping one held before;
    /// stopped before the manager goes. Nothing in this program calls it.
    void SetEmailNotificationManagerThread(cEmailNotificationSenderThread* thread);
    cTCPMidiServerThread* TCPMidiServerThread() const { return mTCPMidiServerThread.get(); }
    /// The audio core's tick, the clock-source driver's, then the power-up rule.
    virtual void TickEvent();

    // The mixer configuration's calls during a change.
    void MixerConfigAboutToChange() override;
    void CurrentSettingsStored(bool immediate) override;
    void MixerConfigChanged(bool immediate) override;
    void StereosChanged() override;
    void InputStereoChanged(UBYTE pair) override;
    void ZoneStereoChanged(UBYTE pair) override;
    /// Before a recall: every object takes its recall-safe flags from the scene's block. The
    /// objects may keep a reference to it until the next call.
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filter) override;

    /// Model name ("VDX-L", "VDX-M", "VDX-T") and box-type text of a type; "Error" otherwise.
    static const char* ModelName(nVDXUnitType::eVDXUnitType type);
    static const char* BoxTypeText(nVDXUnitType::eVDXUnitType type);
    static QString FindMeVersionText(nVDXUnitType::eVDXUnitType type);

    nVDXUnitType::eVDXUnitType UnitType() const { return mUnitType; }
    const char* BoxType() const { return mBoxType; }
    UBYTE NumberOfInputs() const { return mNumberOfInputs; }
    UBYTE NumberOfMixes() const { return mNumberOfMixes; }
    UBYTE DefaultZones() const { return mDefaultZones; }
    UBYTE LocalAnalogueInputs() const { return mLocalAnalogueInputs; }
    int ExpansionModuleType() const override { return mExpansionModuleType; }
    cOptionCardDriverBase* PortBCardDriver() const override;
    eHardwareFailure HardwareFailure() const { return mHardwareFailure; }
    bool IsPowerUpRecallPending() const { return mPowerUpRecallPending; }

    cLinuxGPIO* DIPSwitches() const { return mDIPSwitches.get(); }
    cNonVolatileStorageManager* NonVolatileStorage() const { return mNonVolatileStorage.get(); }
    cUserProfileManager* UserProfileManager() const { return mUserProfileManager.get(); }
    cZRIdentification* Identification() const { return mIdentification.get(); }
    cUpdateUploader* UpdateUploader() const { return mUpdateUploader.get(); }
    cMixerConfigurationNonVolatile* MixerConfiguration() const { return mMixerConfiguration.get(); }
    cFindMe* FindMe() const { return mFindMe.get(); }
    cAudioCoreDM* AudioCore() const { return mAudioCore.get(); }
    cChromaticMeter* ChromaticMeter() const { return mChromaticMeter.get(); }
    cCustomIPSend* CustomIPSend() const { return mCustomIPSend.get(); }
    cLevelSensingSoftSwitches* LevelSensing() const { return mLevelSensing.get(); }
    cGPIODriver* GPIODriver() const { return mGPIODriver.get(); }
    cSceneCustomMIDI* SceneCustomMIDI() const { return mSceneCustomMIDI.get(); }
    cUSBManager* USBManager() const { return mUSBManager.get(); }
    cHWGPIODriverBase* HWGPIODriver() const { return mHWGPIODriver.get(); }
    cSPIMasterBase* SPIMaster() const { return mSPIMaster.get(); }
    cUnitMicPreInputDriver* MicPreDriver() const { return mMicPreDriver.get(); }
    TCriticalSection& TickEventCritSect() { return *mTickEventCritSect; }
    cDateTimeDriver* DateTimeDriver() const { return mDateTimeDriver.get(); }
    cEthernetSwitchSetup* EthernetSwitch() const { return mEthernetSwitch.get(); }
    cClockSourceSelectorDriver* ClockSourceSelectorDriver() const { return mClockSourceSelectorDriver.get(); }
    cPSUStatusMonitorDriver* PSUDriver() const { return mPSUDriver.get(); }
    cModMiniTestDriver* ModMiniTestDriver() const { return mModMiniTestDriver.get(); }
    cMelvanexModuleDriver* MelvanexModuleDriver() const { return mMelvanexModuleDriver.get(); }
    cRGBLEDDriver* RGBLEDDriver() const { return mRGBLEDDriver.get(); }
    cPlaybackManager* PlaybackManager() const { return mPlaybackManager.get(); }
    /// The 64-channel unit's mirror of its own expander port's devices; null on the other sizes.
    cTobrinStatusManager* TobrinStatusManager() const { return mTobrinStatusManager.get(); }
    cUnitSceneStorageManager* SceneStorage() const { return mSceneStorage.get(); }
    cUnitSceneManager* SceneManager() const { return mSceneManager.get(); }
    cSceneManagerIntermediate* SceneManagerIntermediate() const { return mSceneManagerIntermediate.get(); }
    cEmbeddedPatchRecall* EmbeddedPatchRecall() const { return mEmbeddedPatchRecall.get(); }
    cScheduledEventManager* ScheduledEventManager() const { return mScheduledEventManager.get(); }
    cEmailNotificationManager* EmailNotificationManager() const { return mEmailNotificationManager.get(); }
    /// "Custom Controller Config Manager", or null before Initialise step 16.
    CustomController::cConfigManagerOrvel* CustomControllerConfigManager() const
    {
        return mCustomControllerConfigManager.get();
    }

protected:
    /// The wait before the ready line goes on at the end of Initialise, taken only when the
    /// lines have a device behind them: kReadyDelayMs.
    virtual void ReadyDelay();

    nVDXUnitType::eVDXUnitType mUnitType = nVDXUnitType::VDX_REAL_HW;
    char mBoxType[12] = "Unknown";
    UBYTE mNumberOfInputs = 0;
    UBYTE mNumberOfMixes = 0;
    UBYTE mDefaultZones = 0;
    UBYTE mLocalAnalogueInputs = 0;
    /// The 64-channel unit's USB interface; none on the other sizes.
    std::unique_ptr<cUSBManager> mUSBManager;
    eHardwareFailure mHardwareFailure = HW_FAILURE_NONE;
    // The hardware layer, made by the size variant.
    std::unique_ptr<cSPIMasterBase> mSPIMaster;
    std::unique_ptr<cHWGPIODriverBase> mHWGPIODriver;
    std::unique_ptr<cUnitMicPreInputDriver> mMicPreDriver;
    tNetObjectPtr<cPlaybackManager> mPlaybackManager;
    int mExpansionModuleType = kNoExpansionModule;
    std::unique_ptr<cNonVolatileStorageManager> mNonVolatileStorage;
    std::unique_ptr<cMixerConfigurationNonVolatile> mMixerConfiguration;
    std::unique_ptr<cDateTimeDriver> mDateTimeDriver;
    std::unique_ptr<cEthernetSwitchSetup> mEthernetSwitch;
    std::unique_ptr<cAudioCoreDM> mAudioCore;
    tNetObjectPtr<cTobrinStatusManager> mTobrinStatusManager;
    tNetObjectPtr<cChromaticMeter> mChromaticMeter;
    tNetObjectPtr<cSceneCustomMIDI> mSceneCustomMIDI;
    tNetObjectPtr<cCustomIPSend> mCustomIPSend;
    tNetObjectPtr<cLevelSensingSoftSwitches> mLevelSensing;
    std::unique_ptr<cGPIODriver> mGPIODriver;
    std::unique_ptr<cTCPMidiServerThread> mTCPMidiServerThread;
    std::unique_ptr<cClockSourceSelectorDriver> mClockSourceSelectorDriver;
    tNetObjectPtr<cEmbeddedPatchRecall> mEmbeddedPatchRecall;
    std::unique_ptr<cPSUStatusMonitorDriver> mPSUDriver;
    std::unique_ptr<cModMiniTestDriver> mModMiniTestDriver;
    std::unique_ptr<cMelvanexModuleDriver> mMelvanexModuleDriver;
    std::unique_ptr<cRGBLEDDriver> mRGBLEDDriver;
    std::unique_ptr<cFindMe> mFindMe;
    std::unique_ptr<cZRIdentification> mIdentification;
    tNetObjectPtr<cUpdateUploader> mUpdateUploader;
    std::unique_ptr<cLinuxGPIO> mDIPSwitches;
    std::unique_ptr<cUserProfileManager> mUserProfileManager;
    std::unique_ptr<cUnitSceneStorageManager> mSceneStorage;
    tNetObjectPtr<cUnitSceneManager> mSceneManager;
    tNetObjectPtr<cSceneManagerIntermediate> mSceneManagerIntermediate;
    tNetObjectPtr<cScheduledEventManager> mScheduledEventManager;
    tNetObjectPtr<cEmailNotificationManager> mEmailNotificationManager;
    cEmailNotificationSenderThread* mEmailNotificationManagerThread = nullptr;
    tNetObjectPtr<CustomController::cConfigManagerOrvel> mCustomControllerConfigManager;
    bool mRescanScenes;
    std::unique_ptr<TCriticalSection> mTickEventCritSect;
    bool mPowerUpRecallPending = false;
    UWORD mPowerUpRecallTicks = 0;

    /// One tick of the power-up rule: the ready line goes on at the 350th tick of a pending
    /// power-up recall.
    void PowerUpRecallTick();
    /// The destructor's work, in its fixed order; for a variant whose own members (a mapper the
    /// drivers borrow) must outlive the unit's objects. Safe to run twice.
    void DestroyUnitObjects();

private:
    void SwitchReadyLine(bool on);
    /// Step 17 of Initialise: the links between the root's own objects.
    void CreateAssignments();
};

#include "UnitFirmware/Core/Root/ZRBox.h"

#include "Common/Misc/FileLocations.h"
#include "Common/Tether/TobrinStatusManager.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/CustomController/ConfigManagerOrvel.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Audio/Metering/ChromaticMeter.h"
#include "UnitFirmware/Core/Hardware/ClockSource.h"
#include "UnitFirmware/Core/Scenes/CustomIPSend.h"
#include "UnitFirmware/Core/Features/SoftControls/GPIODriver.h"
#include "UnitFirmware/Core/Features/SoftControls/LevelSensingSoftSwitches.h"
#include "UnitFirmware/Core/Scenes/EmbeddedPatchRecall.h"
#include "UnitFirmware/Core/System/DateTimeManager.h"
#include "UnitFirmware/Core/Hardware/EthernetSwitchSetup.h"
#include "UnitFirmware/Core/Hardware/ExpansionModule.h"
#include "UnitFirmware/Core/Hardware/HWGPIODriverBase.h"
#include "UnitFirmware/Core/Hardware/MelvanexModuleDriver.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/Hardware/ModMiniTestDriver.h"
#include "UnitFirmware/Core/Hardware/Orvel/USBManager.h"
#include "UnitFirmware/Core/Hardware/PSUStatusMonitor.h"
#include "UnitFirmware/Core/Features/Playback/PlaybackManager.h"
#include "UnitFirmware/Core/Hardware/RGBLED.h"
#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"
#include "UnitFirmware/Core/Scenes/SceneManagerIntermediate.h"
#include "UnitFirmware/Core/Email/EmailNotificationManager.h"
#include "UnitFirmware/Core/Email/EmailNotificationSender.h"
#include "UnitFirmware/Core/Features/ScheduledEventManager.h"
#include "UnitFirmware/Core/Audio/Inputs/UnitMicPreInputDriver.h"
#include "UnitFirmware/Core/Audio/Metering/UnitMeteringRepeater.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusManager.h"
#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "UnitFirmware/Core/Scenes/UnitSceneStorageManager.h"
#include "UnitFirmware/Core/System/UpdateUploader.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "UnitFirmware/Core/Features/MIDI/SceneCustomMIDI.h"
#include "UnitFirmware/Core/Features/MIDI/UnitMIDIManager.h"
#include "UnitFirmware/Core/Features/MIDI/TCPMidiServer.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/StringCopy.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/QT/FindMe.h"

#include <chrono>
#include <thread>

namespace {

constexpr int kFreshStartSwitch = 0; // DIP switch 1
constexpr int kResetAdminSwitch = 1; // DIP switch 2
constexpr const char* kFindString = "Orvel Find";

} // namespace

cZRBox::cZRBox(bool rescanScenes)
    : mRescanScenes(rescanScenes)
{
    // 1. The tick-event critical section, lent to the drivers that share a hardware link.
    mTickEventCritSect = std::make_unique<TCriticalSection>();
    // 2.
    DEBUG_DIAGNOSTIC_TRACE("Application Started - %s", kVersionText);
    DEBUG_TRACE("VDX\r\nVersion - %s\r\nBuild Date - %s, Time - %s\r\n", kVersionText, __DATE__, __TIME__);
    // 3. Members start as declared: type 0, "Unknown", no expansion module, nothing created.
    // 4.
    mDIPSwitches = std::make_unique<cLinuxGPIO>();
    // 5.
    mNonVolatileStorage =
        std::make_unique<cNonVolatileStorageManager>(cFileLocations::NonVolatileFilePath(), qint64(kNonVolatileSize),
                                                     mDIPSwitches->IsSwitchOn(kFreshStartSwitch), true);
    // 6.
    mUserProfileManager = std::make_unique<cUserProfileManager>(mDIPSwitches->IsSwitchOn(kResetAdminSwitch));
}

cOptionCardDriverBase* cZRBox::PortBCardDriver() const
{
    const cPortBPlusManager* manager = mAudioCore ? mAudioCore->GetPortBPlusManager() : nullptr;
    return manager ? manager->GetCardDriver() : nullptr;
}

cZRBox::~cZRBox()
{
    DestroyUnitObjects();
}

void cZRBox::DestroyTCPMIDIServerThread()
{
    if (mTCPMidiServerThread) {
        mTCPMidiServerThread->Stop();
        mTCPMidiServerThread.reset();
    }
}

void cZRBox::DestroyEmailNotificationManagerThread()
{
    if (mEmailNotificationManagerThread) {
        mEmailNotificationManagerThread->quit();
        mEmailNotificationManagerThread->wait();
        delete mEmailNotificationManagerThread;
        mEmailNotificationManagerThread = nullptr;
    }
}

void cZRBox::SetEmailNotificationManagerThread(cEmailNotificationSenderThread* thread)
{
    DestroyEmailNotificationManagerThread();
    mEmailNotificationManagerThread = thread;
}

void cZRBox::DestroyUnitObjects()
{
    SwitchReadyLine(false);
    // The server's relays are linked to the audio core's MIDI manager and its logins use the
    // profile manager: it stops before either goes.
    DestroyTCPMIDIServerThread();
    mFindMe.reset();
    mIdentification.reset();
    mUpdateUploader.reset();
    mScheduledEventManager.reset();
    // The sender thread hands its sender to the manager: it stops first.
    DestroyEmailNotificationManagerThread();
    mEmailNotificationManager.reset();
    mModMiniTestDriver.reset();
    mCustomControllerConfigManager.reset();
    mGPIODriver.reset();
    mLevelSensing.reset();
    mChromaticMeter.reset();
    mMelvanexModuleDriver.reset();
    mRGBLEDDriver.reset();
    mAudioCore.reset();
    mSceneManagerIntermediate.reset();
    mSceneManager.reset();
    mSceneStorage.reset();
    mUserProfileManager.reset();
    mClockSourceSelectorDriver.reset();
    mEmbeddedPatchRecall.reset();
    mDateTimeDriver.reset();
    mDIPSwitches.reset();
    mEthernetSwitch.reset();
    mPSUDriver.reset();
    mHWGPIODriver.reset();
    mSPIMaster.reset();
    mMixerConfiguration.reset();
    mTobrinStatusManager.reset();
    mSceneCustomMIDI.reset();
    mCustomIPSend.reset();
    mMicPreDriver.reset();
    mPlaybackManager.reset();
    mUSBManager.reset();
    mNonVolatileStorage.reset();
    mTickEventCritSect.reset();
}

const char* cZRBox::ModelName(nVDXUnitType::eVDXUnitType type)
{
    switch (type) {
    case nVDXUnitType::VDX_L_ORVEL: return "VDX-L";
    case nVDXUnitType::VDX_M_PEMBLE: return "VDX-M";
    case nVDXUnitType::VDX_T_TAVISH: return "VDX-T";
    default: return "Error";
    }
}

const char* cZRBox::BoxTypeText(nVDXUnitType::eVDXUnitType type)
{
    switch (type) {
    case nVDXUnitType::VDX_L_ORVEL: return "VDX-L-Unit";
    case nVDXUnitType::VDX_M_PEMBLE: return "VDX-M-Unit";
    case nVDXUnitType::VDX_T_TAVISH: return "VDX-T-Unit";
    default: return "Error";
    }
}

void cZRBox::SetupUnitType(UBYTE boardId)
{
    struct sBoard
    {
        nVDXUnitType::eVDXUnitType mType;
        UBYTE mInputs, mMixes, mZones, mAnalogue;
        bool mLine14;
    };
    sBoard board{};
    switch (boardId) {
    case 1:
    case 2: board = {nVDXUnitType::VDX_L_ORVEL, 64, 64, 52, 12, false}; break;
    case 16: board = {nVDXUnitType::VDX_M_PEMBLE, 32, 32, 26, 12, true}; break;
    case 24: board = {nVDXUnitType::VDX_T_TAVISH, 16, 16, 16, 8, true}; break;
    case 32:
    case 40: DEBUG_ERR_TRACE("Wrong BoardID!"); return;
    default: DEBUG_ERR_TRACE("Unknown Board ID"); return;
    }
    DEBUG_TRACE("%s", ModelName(board.mType));
    mUnitType = board.mType;
    VNStrlcpy(mBoxType, BoxTypeText(board.mType), sizeof mBoxType);
    mNumberOfInputs = board.mInputs;
    mNumberOfMixes = board.mMixes;
    mDefaultZones = board.mZones;
    mLocalAnalogueInputs = board.mAnalogue;
    if (board.mLine14 && mHWGPIODriver)
        mHWGPIODriver->SetGPOState(HW_GPIO_14, true);
}

void cZRBox::Initialise(const char* name)
{
    // 1. The expansion slot's probe gives the module type; its driver is made for the module
    //    found. The audio core takes the type before it builds the whole audio object tree, so
    //    the channel mapper routes the module's port.
    if (mHardwareFailure == HW_FAILURE_NONE) {
        const cExpansionModule probe(mSPIMaster.get(), mUnitType);
        mHardwareFailure = eHardwareFailure(probe.GetStatus());
        if (mHardwareFailure == HW_FAILURE_NONE) {
            mExpansionModuleType = probe.GetModuleType();
            if (mExpansionModuleType == EXPANSION_MODULE_TEST)
                mModMiniTestDriver = std::make_unique<cModMiniTestDriver>(mSPIMaster.get());
            else if (mExpansionModuleType == EXPANSION_MODULE_AEC)
                mMelvanexModuleDriver = std::make_unique<cMelvanexModuleDriver>(mSPIMaster.get());
        }
        if (mAudioCore) {
            mAudioCore->SetExpansionModuleType(eExpansionModuleType(mExpansionModuleType));
            mAudioCore->Initialise(mEthernetSwitch.get(), mPlaybackManager.get());
        }
    }
    // 2. Always: an editor can identify even a unit whose hardware failed.
    mIdentification =
        std::make_unique<cZRIdentification>(mDIPSwitches.get(), mHardwareFailure, mUnitType, mBoxType, name);
    mIdentification->SetExpansionModuleType(mExpansionModuleType);
    // 3.
    if (mHardwareFailure != HW_FAILURE_NONE)
        return;
    // 4. A recalled preset's recalls of presets here or on other units.
    mEmbeddedPatchRecall = MakeNetObject<cEmbeddedPatchRecall>(*mIdentification);
    // 5.
    mLevelSensing = MakeNetObject<cLevelSensingSoftSwitches>(cLevelSensingSoftSwitches::kName, *mNonVolatileStorage,
                                                             *mMixerConfiguration);
    // 6. The preset's custom MIDI string, sent to the unit's MIDI manager.
    mSceneCustomMIDI = MakeNetObject<cSceneCustomMIDI>(cSceneCustomMIDI::kName, cUnitMIDIManager::kName);
    // 7.
    mCustomIPSend = MakeNetObject<cCustomIPSend>(cCustomIPSend::kName);
    // 8.
    mChromaticMeter = MakeNetObject<cChromaticMeter>(cChromaticMeter::kName, *mNonVolatileStorage);
    // 9. External control unless the identity's level disables it (2); 1 is TLS.
    const int securityLevel = mIdentification->GetTCPMidiSecurityLevel();
    if (securityLevel != 2) {
        mTCPMidiServerThread = std::make_unique<cTCPMidiServerThread>(securityLevel == 1, mUserProfileManager.get());
        mTCPMidiServerThread->start(QThread::InheritPriority);
    }
    // 10.
    mScheduledEventManager = MakeNetObject<cScheduledEventManager>(cScheduledEventManager::kName, *mNonVolatileStorage,
                                                                   mDateTimeDriver.get());
    // 11. The unit's e-mail settings and notification; no sender thread is started here, so
    // this unit sends no mail.
    mEmailNotificationManager = MakeNetObject<cEmailNotificationManager>(
        cEmailNotificationManager::kName, QString::fromUtf8(mIdentification->GetUnitName()), true,
        *mNonVolatileStorage);
    // 12.
    mSceneStorage = std::make_unique<cUnitSceneStorageManager>();
    if (mMixerConfiguration)
        mSceneManager = MakeNetObject<cUnitSceneManager>(
            cUnitSceneManager::kName, this, mSceneStorage.get(), *mNonVolatileStorage, *mMixerConfiguration,
            mNumberOfInputs, mNumberOfMixes, mUnitType, mLocalAnalogueInputs, mRescanScenes);
    // 13.
    if (mAudioCore) {
        mAudioCore->CreateExpansionModuleObjects();
        mAudioCore->CreateNetObjects(*mNonVolatileStorage);
    }
    // 14. A started power-up recall holds the ready line (as a variant that holds it already).
    if (mSceneManager && mSceneManager->RecallPowerupScene())
        mPowerUpRecallPending = true;
    // 15. Keeps the settings across configuration changes.
    if (mSceneManager)
        mSceneManagerIntermediate = MakeNetObject<cSceneManagerIntermediate>(this);
    // 16. The custom-controller service, once the scene manager exists; one source selector per
    // possible zone.
    if (mSceneManager && mMixerConfiguration)
        mCustomControllerConfigManager = MakeNetObject<CustomController::cConfigManagerOrvel>(
            mUserProfileManager.get(), mSceneManager.get(), *mMixerConfiguration, mNumberOfInputs, mNumberOfMixes);
    // 17.
    CreateAssignments();
    // 18. Without a power-up recall the unit is ready now; otherwise TickEvent says so.
    if (!mPowerUpRecallPending) {
        // The delay lets the hardware settle before the line says ready; a unit without the
        // lines' device (an offline unit) has nothing to settle and is not held up.
        if (mHWGPIODriver && mHWGPIODriver->HasDevice())
            ReadyDelay();
        SwitchReadyLine(true);
    }
}

void cZRBox::CreateAssignments()
{
    if (!gSystemBuilder)
        return;
    // The meter's colour drives the front LED; the repeater's highest meter drives the meter.
    const auto link = [](const char* source, UWORD parameter, const char* destination, UWORD method) {
        sParameterLinkingCommand command;
        command.SourceParam = parameter;
        command.DestParam = method;
        command.SetSourcePath(source);
        command.SetDestinationPath(destination);
        gSystemBuilder->AddLinkCommandToList(command, false);
    };
    link(cChromaticMeter::kName, cChromaticMeter::M_COLOUR, "Front Panel RGB LED", 4099);
    link(cUnitMeteringRepeater::kName, cMeteringRepeaterBase::M_HIGHEST_METER, cChromaticMeter::kName,
         cChromaticMeter::M_METER_VALUE);
}

QString cZRBox::FindMeVersionText(nVDXUnitType::eVDXUnitType type)
{
    return QStringLiteral("{\"V\":[\"%1\",\"%2\",\"%3\"], \"N\":\"%4\", \"REV\":\"%5\", \"T\":\"%6\"}")
        .arg(QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("1"), QString::fromLatin1(ModelName(type)),
             QStringLiteral(" - Rev. 78129"), QString::fromLatin1(BoxTypeText(type)));
}

void cZRBox::CreateFindMe(nVDXUnitType::eVDXUnitType type)
{
    CreateFindMe(type, sFindMeNetwork());
}

void cZRBox::CreateFindMe(nVDXUnitType::eVDXUnitType type, const sFindMeNetwork& network)
{
    if (type != nVDXUnitType::VDX_L_ORVEL && type != nVDXUnitType::VDX_M_PEMBLE && type != nVDXUnitType::VDX_T_TAVISH)
        DEBUG_ERR_TRACE("Unknown unit type!");
    const QString unitName = QString::fromLatin1(mIdentification ? mIdentification->GetUnitName() : ModelName(type));
    mFindMe = std::make_unique<cFindMe>(QString::fromLatin1(kFindString), unitName, FindMeVersionText(type), nullptr,
                                        true, network);
}

void cZRBox::TickEvent()
{
    if (mAudioCore)
        mAudioCore->TickEvent();
    if (mClockSourceSelectorDriver)
        mClockSourceSelectorDriver->TickEvent();
    PowerUpRecallTick();
}

void cZRBox::PowerUpRecallTick()
{
    if (!mPowerUpRecallPending)
        return;
    if (++mPowerUpRecallTicks >= kPowerUpRecallTicks) {
        mPowerUpRecallPending = false;
        SwitchReadyLine(true);
    }
}

void cZRBox::ReadyDelay()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(kReadyDelayMs));
}

void cZRBox::SwitchReadyLine(bool on)
{
    if (mHWGPIODriver)
        mHWGPIODriver->SetGPOState(HW_GPIO_0, on);
}

// ---- Mixer-configuration changes ----

void cZRBox::MixerConfigAboutToChange()
{
    // The scene intermediate captures the current settings and then calls CurrentSettingsStored
    // (also when the capture fails); without a scene engine the change goes ahead at once.
    if (mSceneManagerIntermediate)
        mSceneManagerIntermediate->StoreCurrentSettings();
    else
        CurrentSettingsStored(false);
}

void cZRBox::CurrentSettingsStored(bool immediate)
{
    // The objects of the old configuration are about to go: the engine looks them up afresh.
    if (mSceneManager)
        mSceneManager->NewMixerConfiguration(immediate);
    if (mAudioCore)
        mAudioCore->MixerConfigAboutToChange();
    if (mMixerConfiguration)
        mMixerConfiguration->CurrentSettingsStored(immediate);
}

void cZRBox::MixerConfigChanged(bool immediate)
{
    if (mAudioCore)
        mAudioCore->MixerConfigChanged();
    // A reset configuration keeps nothing of the old settings.
    if (!immediate && mSceneManagerIntermediate)
        mSceneManagerIntermediate->RestoreCurrentSettings();
    // The custom-controller clients hear of paths that now resolve differently; then GPIO and
    // level sensing.
    if (mCustomControllerConfigManager && mMixerConfiguration)
        mCustomControllerConfigManager->NewZoneConfiguration(*mMixerConfiguration);
    if (mGPIODriver)
        mGPIODriver->NewMixerConfiguration();
    if (mLevelSensing)
        mLevelSensing->NewMixerConfiguration();
}

void cZRBox::StereosChanged()
{
    if (mAudioCore)
        mAudioCore->StereosChanged();
    // Then the custom-controller refresh, GPIO and the level sensing.
    if (mCustomControllerConfigManager && mMixerConfiguration)
        mCustomControllerConfigManager->NewZoneConfiguration(*mMixerConfiguration);
    if (mGPIODriver)
        mGPIODriver->NewMixerConfiguration();
    if (mLevelSensing)
        mLevelSensing->NewMixerConfiguration();
}

void cZRBox::SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filter)
{
    if (mAudioCore)
        mAudioCore->SetRecallFilters(filter);
    // The GPIO manager takes the unit's GPI and GPO flags (flags 8-9 and 10-11 of the other
    // settings), the level-sensing manager its ten switch flags (12-21).
    if (mGPIODriver)
        mGPIODriver->SetSceneFilters(filter.mOtherFilter.mUnitGPI, filter.mOtherFilter.mUnitGPO);
    if (mLevelSensing)
        mLevelSensing->SetSafes(filter.mOtherFilter.mLevelSensingSwitch);
}

void cZRBox::InputStereoChanged(UBYTE pair)
{
    if (mAudioCore)
        mAudioCore->InputStereoChanged(pair);
}

void cZRBox::ZoneStereoChanged(UBYTE pair)
{
    if (mAudioCore)
        mAudioCore->ZoneStereoChanged(pair);
}

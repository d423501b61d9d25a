// The per-unit object graph: what the editor builds for a connected unit, in its fixed order,
// and how it is taken down again. Rows of the graph whose classes come later are added at their
// place in CreateStripsAndBanks, with their step at its place in ClearModels.
#include "SystemManager/SystemManager.h"

#include "Common/EventLog/EventLogClient.h"
#include "Common/Metering/MeteringRepeater.h"
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "SystemManager/ChannelMapperManager.h"
#include "SystemManager/InputChannelBackend.h"
#include "SystemManager/ParamHub.h"
#include "SystemManager/ParamHubDrivers.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

namespace {

// Parameter counts of the hubs, fixed by the unit objects they mirror.
constexpr UWORD kMixerHubParameters = 33505;
constexpr UWORD kMixMixerHubParameters = 20544;
constexpr UWORD kExpanderReturnMixerHubParameters = 10240;
constexpr UWORD kChannelNameHubParameters = 128;
constexpr UWORD kGroupNameHubParameters = 64;
constexpr UWORD kOutputPolarityParameters = 268;
constexpr UWORD kDelaySettingsParameters = 4;
constexpr UWORD kPSUStatusParameters = 2;
// Output polarity: local outputs from 4096, then 128 Tether and 128 I/O port outputs.
constexpr UWORD kFirstTetherPolarity = PARAMETER_BASE + 12;
constexpr UWORD kFirstPortBPolarity = PARAMETER_BASE + 140;
constexpr int kRemoteOutputs = 128;
// The delay settings' temperature code range.
constexpr UWORD kTemperatureMin = 0x6C00;
constexpr UWORD kTemperatureMax = 0xA800;

/// Releases a hub the graph holds and forgets it (nothing when there is none).
void ReleaseHub(cParamHub*& hub)
{
    if (!hub)
        return;
    cParamHub* released = hub;
    hub = nullptr;
    released->UnregisterAndDeleteLater();
}

/// A switch driver's object goes at once, the QObject with the event loop.
template <typename tDriver> void ReleaseSwitchDriver(tDriver* driver)
{
    if (!driver)
        return;
    driver->DestroyDriver();
    driver->deleteLater();
}

} // namespace

QObject* cSystemManager::clockSourceSelectorDriver() const
{
    return mClockSourceSelectorDriver;
}

QObject* cSystemManager::audioSyncLockDriver() const
{
    return mAudioSyncLockDriver;
}

QObject* cSystemManager::delaySettingsUnitInputDriver() const
{
    return mDelaySettingsUnitInputDriver;
}

QObject* cSystemManager::delaySettingsUnitZoneDriver() const
{
    return mDelaySettingsUnitZoneDriver;
}

QObject* cSystemManager::delaySettingsUnitXOverDriver() const
{
    return mDelaySettingsUnitXOverDriver;
}

QObject* cSystemManager::delaySettingsTemperatureDriver() const
{
    return mDelaySettingsTemperatureDriver;
}

void cSystemManager::CreateStripsAndBanks()
{
    {
        cPollLockGuard lock;

        // Row 2: the unit's date and time.
        CreateDateTimeUIManager();

        // Row 3: the editor's meter repeater, fed by the unit's at completion.
        const std::string prefix = mUnitPathName.isEmpty() ? std::string() : mUnitPathName.toStdString() + "/";
        mMeterRepeater = MakeNetObject<cMeteringRepeaterBase>("SM Meter Repeater", true, prefix.c_str(),
                                                              UBYTE(mUnitNumberOfInputs), UBYTE(mUnitNumberOfMixes));

        // Row 5: the ballistics settings, shared both ways with the unit's repeater.
        const std::string unitRepeater = ConnectedUnitPath("Metering Repeater");
        for (const auto& [parameter, sync] : {std::pair<UWORD, bool>{cMeteringRepeaterBase::M_RISE_RATE, true},
                                              {cMeteringRepeaterBase::M_FALL_RATE, true},
                                              {cMeteringRepeaterBase::M_PEAK_HOLD, true},
                                              {cMeteringRepeaterBase::M_PEAK_RESET, false}}) {
            sParameterLinkingCommand command;
            command.SourceParam = parameter;
            command.DestParam = parameter;
            command.SetSourcePath(unitRepeater.c_str());
            command.SetDestinationPath("SM Meter Repeater");
            command.Sync = sync ? 1 : 0;
            gSystemBuilder->AddLinkCommandToList(command, true);
        }

        // Row 14: the unit's own event log, for a unit on the network only, feeding the
        // event-log view.
        if (!mOfflineUnitRoot && !mUnitEventLogClient) {
            mUnitEventLogClient = new cEventLogClient("SM Unit Event Log Client");
            ConnectEventLogClient(mUnitEventLogClient, true);
            mUnitEventLogClient->LinkToServer(ConnectedUnitPath("Event Log Server").c_str(), true, true);
        }

        // Rows 15 to 17: the mixer hubs, without a target until row 51.
        mMixerHub = new cParamHub("SM Mixer Hub", nullptr, kMixerHubParameters, true, true);
        mMixMixerHub = new cParamHub("SM Mix Mixer Hub", nullptr, kMixMixerHubParameters, true, true);
        mExpanderReturnMixerHub =
            new cParamHub("SM ExpRet Mixer Hub", nullptr, kExpanderReturnMixerHubParameters, true, true);

        // Rows 19 to 21: channel names and colours, retargeted in row 47.
        mInputNamesHub = new cParamHub("SM Input Names and Colours", nullptr, kChannelNameHubParameters, true, true);
        mZoneNamesHub = new cParamHub("SM Zone Names and Colours", nullptr, kChannelNameHubParameters, true, true);
        mGroupNamesHub = new cParamHub("SM Group Names and Colours", nullptr, kGroupNameHubParameters, true, true);

        // Row 23: output polarity of the local, Tether and I/O port outputs.
        mOutputPolarityHub = new cParamHub("SM Output Polarity", nullptr, kOutputPolarityParameters, true, true);
        for (int output = 0; output < mUnitNumberOfLocalOutputs; ++output)
            mOutputPolarityHub->BoolDriverForParam(UWORD(PARAMETER_BASE + output), false);
        for (int output = 0; output < kRemoteOutputs; ++output) {
            mOutputPolarityHub->BoolDriverForParam(UWORD(kFirstTetherPolarity + output), false);
            mOutputPolarityHub->BoolDriverForParam(UWORD(kFirstPortBPolarity + output), false);
        }
        mOutputPolarityHub->Retarget(ConnectedUnitPath("Output Socket Polarity").c_str(), false);

        // Rows 24 and 25: the clock source and whether the audio clock is locked.
        mClockSourceSelectorDriver = new cQtIntegerSwitchDriver("SM Clock Source Selector", 50, true, nullptr);
        mClockSourceSelectorDriver->Link(ConnectedUnitPath("Audio Clock Source").c_str(), PARAMETER_BASE, 0, 1, true);
        emit clockSourceSelectorDriverChanged();
        mAudioSyncLockDriver = new cQtBooleanSwitchDriver("SM Audio Sync Lock", 50, true, nullptr);
        mAudioSyncLockDriver->Link(ConnectedUnitPath("PLL Locked").c_str(), PARAMETER_BASE, 0, 1, true);
        emit audioSyncLockDriverChanged();

        // Row 28: the connected unit's patch tables, before the strips that read them.
        mChannelMapperManager = new cChannelMapperManager(*this);

        // Row 29: the unit's delay settings.
        mDelaySettingsHub = new cParamHub("SM DELAY SETTINGS HUB", ConnectedUnitPath("Delay Settings").c_str(),
                                          kDelaySettingsParameters, false, false);
        mDelaySettingsUnitInputDriver = mDelaySettingsHub->UBYTEDriverForParam(PARAMETER_BASE);
        mDelaySettingsUnitZoneDriver = mDelaySettingsHub->UBYTEDriverForParam(PARAMETER_BASE + 1);
        mDelaySettingsUnitXOverDriver = mDelaySettingsHub->UBYTEDriverForParam(PARAMETER_BASE + 2);
        mDelaySettingsTemperatureDriver =
            mDelaySettingsHub->CCDriverForParam(PARAMETER_BASE + 3, kTemperatureMin, kTemperatureMax, false, false);
        emit delaySettingsUnitInputDriverChanged();
        emit delaySettingsUnitZoneDriverChanged();
        emit delaySettingsUnitXOverDriverChanged();
        emit delaySettingsTemperatureDriverChanged();

        // Row 38: one strip per unit input, an odd input with its left neighbour; all listed at
        // once, then each takes its patched source.
        CreateInputChannelBackends();

        // Row 47: the name hubs to the unit's name managers.
        mInputNamesHub->Retarget(ConnectedUnitPath("Input Channel Name Colour Manager").c_str(), false);
        mZoneNamesHub->Retarget(ConnectedUnitPath("Zone Channel Name Colour Manager").c_str(), false);
        mGroupNamesHub->Retarget(ConnectedUnitPath("Group Channel Name Colour Manager").c_str(), false);

        // Row 51: the mixer. The mix mixer and the expander-return mixer join with their unit
        // objects.
        mMixerHub->Retarget(ConnectedUnitPath("Mixer").c_str(), false);

        // Row 54: the power supplies; their first message marks the unit's objects as reached.
        mPSUStatusHub = new cParamHub("SM PSUStatus Hub", ConnectedUnitPath("Unit PSU Status Monitor").c_str(),
                                      kPSUStatusParameters, false, false);
        mPSUStatusHub->RequestSignalOnFirstMessage(0);
        SetPSUStatusHub(mPSUStatusHub);
        connect(mPSUStatusHub, &cParamHub::firstMessageReceivedSignal, this,
                &cSystemManager::unitInitialConnectionCompletedSlot);
    }
    mSelectedInput = 0;
    groupSelected(0);
}

void cSystemManager::CreateInputChannelBackends()
{
    cPollLockGuard lock;
    QList<cInputChannelBackend*> strips;
    for (int input = 0; input < mUnitNumberOfInputs; ++input)
        strips.append(new cInputChannelBackend(*this, input, (input % 2) ? strips.last() : nullptr));
    mInputChannelBackends->append(strips);
    emit inputChannelBackendsChanged();
    emit inputChannelBackendsNoRHSChanged();
    for (cInputChannelBackend* strip : strips) {
        strip->InitialiseSource();
        connect(strip, &cInputChannelBackend::nameChanged, this,
                &cSystemManager::anyChannelChangedNameOrStereoStatusSlot);
    }
}

void cSystemManager::ClearModels()
{
    WaitForSystemBuilder();
    cPollLockGuard lock;

    // Step 8: the monitoring point is announced gone in every case.
    emit monitorPointInfoChanged();

    // Step 9: the delay settings.
    mDelaySettingsUnitInputDriver = nullptr;
    mDelaySettingsUnitZoneDriver = nullptr;
    mDelaySettingsUnitXOverDriver = nullptr;
    mDelaySettingsTemperatureDriver = nullptr;
    emit delaySettingsUnitInputDriverChanged();
    emit delaySettingsUnitZoneDriverChanged();
    emit delaySettingsUnitXOverDriverChanged();
    emit delaySettingsTemperatureDriverChanged();
    ReleaseHub(mDelaySettingsHub);

    // Step 14: the mixer hubs and the power supplies.
    ReleaseHub(mMixerHub);
    ReleaseHub(mMixMixerHub);
    if (mPSUStatusHub) {
        SetPSUStatusHub(nullptr);
        ReleaseHub(mPSUStatusHub);
    }
    ReleaseHub(mExpanderReturnMixerHub);

    // Step 16: the unit's event log.
    DropUnitEventLogClient();

    // Step 17: the date and time.
    ReleaseDateTimeUIManager();

    // Step 18: the meter repeater, at once.
    mMeterRepeater.reset();

    // Step 19: the clock drivers.
    if (mClockSourceSelectorDriver) {
        cQtIntegerSwitchDriver* driver = mClockSourceSelectorDriver;
        mClockSourceSelectorDriver = nullptr;
        emit clockSourceSelectorDriverChanged();
        ReleaseSwitchDriver(driver);
    }
    if (mAudioSyncLockDriver) {
        cQtBooleanSwitchDriver* driver = mAudioSyncLockDriver;
        mAudioSyncLockDriver = nullptr;
        emit audioSyncLockDriverChanged();
        ReleaseSwitchDriver(driver);
    }

    // Step 21: names and colours, output polarity.
    ReleaseHub(mInputNamesHub);
    ReleaseHub(mZoneNamesHub);
    ReleaseHub(mGroupNamesHub);
    ReleaseHub(mOutputPolarityHub);

    // Step 22: the input strips leave the registry now and go with the event loop.
    if (!mInputChannelBackends->isEmpty()) {
        const QList<cInputChannelBackend*> strips = mInputChannelBackends->toList();
        mInputChannelBackends->clear();
        emit inputChannelBackendsChanged();
        for (cInputChannelBackend* strip : strips) {
            strip->ReleaseNetObjects();
            strip->deleteLater();
        }
    }

    // Step 26: the patch tables.
    if (mChannelMapperManager) {
        cChannelMapperManager* patches = mChannelMapperManager;
        mChannelMapperManager = nullptr;
        patches->UnregisterAndDeleteLater();
    }

    // Step 31.
    emit inputChannelBackendsNoRHSChanged();
    emit zoneChannelBackendsNoRHSChanged();
}

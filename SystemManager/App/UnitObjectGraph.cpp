// The per-unit object graph: what the editor builds for a connected unit, in its fixed order,
// and how it is taken down again. The backends are rows of the table (App/UnitBackendTable.h);
// the hubs, drivers, strips, crosspoints and links are the graph's own rows and steps, merged
// with the table's by their numbers. Rows of the graph whose classes come later are added at
// their place, with their step at its place.
#include "SystemManager/App/UnitObjectGraph.h"

#include "Common/ChannelMapper/ChannelMapperDiscovery.h"
#include "Common/Misc/VDXUnitType.h"
#include "Common/EventLog/EventLogClient.h"
#include "Common/Metering/MeteringRepeater.h"
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "SystemManager/App/DateTimeUIManager.h"
#include "SystemManager/App/EventLogView.h"
#include "SystemManager/App/UnitBackendTable.h"
#include "SystemManager/App/UnitDateTimeInterface.h"
#include "SystemManager/App/UnitFacts.h"
#include "SystemManager/ChannelStatus/ChannelStatusBackend.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Channels/CopyResetBackend.h"
#include "SystemManager/Channels/CrosspointBackends.h"
#include "SystemManager/Channels/DirectOutFormBackend.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/FrontPanel/FrontPanelBackend.h"
#include "SystemManager/PortB/PortBBackend.h"
#include "SystemManager/Processing/AEC/AECBackend.h"
#include "SystemManager/Processing/AMM/AMMManagerBackend.h"
#include "SystemManager/Processing/Dynamics/SignalGeneratorBackend.h"
#include "SystemManager/Rooms/RoomsBackend.h"
#include "SystemManager/Routing/AssignGridBackend.h"
#include "SystemManager/Routing/AssignsHub.h"
#include "SystemManager/Routing/IOGridBackend.h"
#include "SystemManager/Scenes/SceneCrossfadeBackend.h"
#include "SystemManager/ExternalControl/SSLMIDIBackend.h"
#include "SystemManager/Metering/MeterHub.h"
#include "SystemManager/Metering/MeterSettingsBackends.h"
#include "SystemManager/Metering/MonitoringNetObject.h"
#include "SystemManager/Metering/RTABackend.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "SystemManager/Processing/AEC/AECBackend.h"
#include "SystemManager/Processing/AMM/AMMManagerBackend.h"
#include "SystemManager/Processing/Dynamics/SignalGeneratorBackend.h"
#include "SystemManager/Rooms/RoomsBackend.h"
#include "SystemManager/Routing/AssignGridBackend.h"
#include "SystemManager/Routing/AssignsHub.h"
#include "SystemManager/Routing/IOGridBackend.h"
#include "SystemManager/Scenes/SceneCrossfadeBackend.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"
#include "SystemManager/ScheduledEvents/ScheduledEventsManagerBackend.h"
#include "SystemManager/Tether/TobrinStatusBackend.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include <QtCore/QThread>

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// Parameter counts of the hubs, fixed by the unit objects they mirror.
constexpr UWORD kMixerHubParameters = 33505;
constexpr UWORD kMixMixerHubParameters = 20544;
constexpr UWORD kExpanderReturnMixerHubParameters = 10240;
constexpr UWORD kChannelNameHubParameters = 128;
constexpr UWORD kGroupNameHubParameters = 64;
constexpr UWORD kOutputPolarityParameters = 268;
constexpr UWORD kPortBSocketTypeParameters = 128;
constexpr UWORD kDelaySettingsParameters = 4;
constexpr UWORD kPSUStatusParameters = 2;
constexpr UWORD kPriorityDuckerParameters = 448;
// The priority ducker's parameters: per input threshold, depth and release, per mix the two
// priority inputs and their published reductions.
constexpr UWORD kDuckerThreshold = PARAMETER_BASE;
constexpr UWORD kDuckerDepth = PARAMETER_BASE + 64;
constexpr UWORD kDuckerRelease = PARAMETER_BASE + 128;
constexpr UWORD kDuckerPriority1 = PARAMETER_BASE + 192;
constexpr UWORD kDuckerPriority2 = PARAMETER_BASE + 256;
constexpr UWORD kDuckerReduction1 = PARAMETER_BASE + 320;
constexpr UWORD kDuckerReduction2 = PARAMETER_BASE + 384;
// Their code ranges: thresholds -42 to +18 dB, depths 0 to 100 dB, releases 1 to 100, reductions
// down to -50 dB.
constexpr UWORD kDuckerThresholdMin = 0x5600;
constexpr UWORD kDuckerThresholdMax = 0x9200;
constexpr UWORD kDuckerDepthMin = 0x8000;
constexpr UWORD kDuckerReleaseMin = 0x8100;
constexpr UWORD kDuckerDepthReleaseMax = 0xE400;
constexpr SWORD kDuckerReductionMin = -12800;
// Output polarity: local outputs from 4096, then 128 Tether and 128 I/O port outputs.
constexpr UWORD kFirstTetherPolarity = PARAMETER_BASE + 12;
constexpr UWORD kFirstPortBPolarity = PARAMETER_BASE + 140;
constexpr int kRemoteOutputs = 128;
// The delay settings' temperature code range.
constexpr UWORD kTemperatureMin = 0x6C00;
constexpr UWORD kTemperatureMax = 0xA800;

/// A hub without a target until the graph retargets it.
tNetOwnerPtr<cParamHub> UntargetedHub(const char* name, UWORD parameters)
{
    return MakeParamHub(name, nullptr, parameters, true, true);
}

} // namespace

cUnitObjectGraph::cUnitObjectGraph(cConnectedUnit& unit, const cUnitFacts& facts, cEventLogView& eventLog,
                                   cUnitClockListener& clock, QObject* parent)
    : QObject(parent)
    , mUnit(unit)
    , mFacts(facts)
    , mEventLog(eventLog)
    , mClock(clock)
    , mInputChannelBackends(new cQmlObjectListModel<cInputChannelBackend>(this))
    , mZoneChannelBackends(new cQmlObjectListModel<cZoneChannelBackend>(this))
    , mGroupBackends(new cQmlObjectListModel<cGroupBackend>(this))
{
    mBackends.resize(nUnitBackends::Rows().size(), nullptr);
    // A renamed strip may be the one monitored: its description changes with it.
    connect(this, &cUnitObjectGraph::channelNameChanged, this, [this] {
        if (mMonitoringNetObject && mMonitoringNetObject->Point() != 0)
            emit monitorPointInfoChanged();
    });
}

cUnitObjectGraph::~cUnitObjectGraph()
{
    // The owner has cleared; whatever is left goes the way its row lets it go.
    if (cChannelStatusBackend* status = std::exchange(mChannelStatusBackend, nullptr))
        status->UnregisterAndDeleteLater();
    cPollLockGuard lock;
    const std::vector<sUnitBackendRow>& rows = nUnitBackends::Rows();
    for (size_t index = 0; index < mBackends.size(); ++index)
        if (QObject* backend = std::exchange(mBackends[index], nullptr))
            rows[index].mLetGo(backend);
}

QObject* cUnitObjectGraph::Backend(int index) const
{
    return index >= 0 && size_t(index) < mBackends.size() ? mBackends[size_t(index)] : nullptr;
}

QObject* cUnitObjectGraph::BackendOfType(const QMetaObject& type) const
{
    return Backend(nUnitBackends::IndexOfType(type));
}

cCopyResetBackend* cUnitObjectGraph::CopyResetBackend() const
{
    return Backend<cCopyResetBackend>();
}

cDirectOutFormBackend* cUnitObjectGraph::DirectOutFormBackend() const
{
    return Backend<cDirectOutFormBackend>();
}

cIOGridBackend* cUnitObjectGraph::IOGrid() const
{
    return Backend<cIOGridBackend>();
}

cAssignGridBackend* cUnitObjectGraph::AssignGrid() const
{
    return Backend<cAssignGridBackend>();
}

cSignalGeneratorBackend* cUnitObjectGraph::SignalGeneratorBackend() const
{
    return Backend<cSignalGeneratorBackend>();
}

cSceneCrossfadeBackend* cUnitObjectGraph::SceneCrossfadeBackend() const
{
    return Backend<cSceneCrossfadeBackend>();
}

cAudioPlaybackBackend* cUnitObjectGraph::AudioPlaybackBackend() const
{
    return Backend<cAudioPlaybackBackend>();
}

cSceneManagerBackend* cUnitObjectGraph::SceneManagerBackend() const
{
    return Backend<cSceneManagerBackend>();
}

cScheduledEventsManagerBackend* cUnitObjectGraph::ScheduledEventsManagerBackend() const
{
    return Backend<cScheduledEventsManagerBackend>();
}

cRoomsBackend* cUnitObjectGraph::RoomsBackend() const
{
    return Backend<cRoomsBackend>();
}

cRTABackend* cUnitObjectGraph::RTABackend() const
{
    return Backend<cRTABackend>();
}

cChromaticMeterBackend* cUnitObjectGraph::ChromaticMeterBackend() const
{
    return Backend<cChromaticMeterBackend>();
}

cSSLMIDIBackend* cUnitObjectGraph::SSLMIDIBackend() const
{
    return Backend<cSSLMIDIBackend>();
}

cMeteringBallisticsBackend* cUnitObjectGraph::MeteringBallisticsBackend() const
{
    return Backend<cMeteringBallisticsBackend>();
}

cAMMManagerBackend* cUnitObjectGraph::AMMManagerBackend() const
{
    return Backend<cAMMManagerBackend>();
}

cAECBackend* cUnitObjectGraph::AECBackend() const
{
    return Backend<cAECBackend>();
}

QObject* cUnitObjectGraph::ClockSourceSelectorDriver() const
{
    return mClockSourceSelectorDriver.get();
}

QObject* cUnitObjectGraph::AudioSyncLockDriver() const
{
    return mAudioSyncLockDriver.get();
}

QObject* cUnitObjectGraph::DelaySettingsUnitInputDriver() const
{
    return mDelaySettingsUnitInputDriver;
}

QObject* cUnitObjectGraph::DelaySettingsUnitZoneDriver() const
{
    return mDelaySettingsUnitZoneDriver;
}

QObject* cUnitObjectGraph::DelaySettingsUnitXOverDriver() const
{
    return mDelaySettingsUnitXOverDriver;
}

QObject* cUnitObjectGraph::DelaySettingsTemperatureDriver() const
{
    return mDelaySettingsTemperatureDriver;
}

void cUnitObjectGraph::WaitForSystemBuilder()
{
    for (int i = 0; i < 1000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
        QThread::msleep(1);
}

// ---------------------------------------------------------------------------------------------
// Building

namespace {

/// A row or step of the graph's own, by its number in the build or teardown order.
struct sGraphStep
{
    int mNumber;
    void (cUnitObjectGraph::*mRun)(cAnnouncements&);
};

/// Runs the graph's own steps and the backend table's rows (given as indexes in their order)
/// merged by their numbers; at a number both have, the graph's step goes first.
template <size_t tSteps, typename tNumberOf, typename tRunRow>
void MergeGraphSteps(cUnitObjectGraph& graph, const sGraphStep (&steps)[tSteps], const std::vector<int>& rows,
                     tNumberOf numberOf, tRunRow runRow, cAnnouncements& later)
{
    size_t next = 0;
    for (const sGraphStep& step : steps) {
        for (; next < rows.size() && numberOf(rows[next]) < step.mNumber; ++next)
            runRow(rows[next]);
        (graph.*step.mRun)(later);
    }
    for (; next < rows.size(); ++next)
        runRow(rows[next]);
}

} // namespace

void cUnitObjectGraph::Build(bool unitOnNetwork)
{
    // The graph's own rows; the backends' rows are the table's.
    static const sGraphStep kRows[] = {
        {2, &cUnitObjectGraph::MakeDateTimeUIManager},
        {3, &cUnitObjectGraph::MakeMeterRepeater},
        {4, &cUnitObjectGraph::MakeMeterHub},
        {5, &cUnitObjectGraph::LinkMeterRepeater},
        {14, &cUnitObjectGraph::FollowUnitEventLog},
        {15, &cUnitObjectGraph::MakeMixerHubs},
        {18, &cUnitObjectGraph::MakeAssignsHub},
        {19, &cUnitObjectGraph::MakeNameHubs},
        {22, &cUnitObjectGraph::MakePortBSocketTypeHub},
        {23, &cUnitObjectGraph::MakeOutputPolarityHub},
        {24, &cUnitObjectGraph::MakeClockDrivers},
        {28, &cUnitObjectGraph::MakeChannelMapperManager},
        {29, &cUnitObjectGraph::MakeDelaySettings},
        {30, &cUnitObjectGraph::MakePriorityDuckerHub},
        {31, &cUnitObjectGraph::MakeMonitoringPoint},
        {37, &cUnitObjectGraph::MakeChannelStatusBackend},
        {38, &cUnitObjectGraph::MakeAndListInputChannelBackends},
        {44, &cUnitObjectGraph::MakeZoneChannelBackends},
        {45, &cUnitObjectGraph::MakeZoneInputCrossBackends},
        {46, &cUnitObjectGraph::MakeGroupBackends},
        {47, &cUnitObjectGraph::RetargetNameHubs},
        {48, &cUnitObjectGraph::MakeZoneZoneAndExpanderCrossBackends},
        {51, &cUnitObjectGraph::RetargetMixerHubs},
        {54, &cUnitObjectGraph::MakePSUStatusHub},
    };
    cAnnouncements later;
    mInitialConnectionCompleted = false;
    mUnitOnNetwork = unitOnNetwork;
    {
        cPollLockGuard lock;
        const QByteArray unitPath = mFacts.UnitPathName();
        mPathPrefix = unitPath.isEmpty() ? std::string() : unitPath.toStdString() + "/";
        sUnitBackendContext context{mUnit, mFacts, *this, mPathPrefix, mInputChannelBackendsBeingBuilt, later};
        const std::vector<sUnitBackendRow>& table = nUnitBackends::Rows();
        std::vector<int> rows(table.size());
        std::iota(rows.begin(), rows.end(), 0);
        MergeGraphSteps(
            *this, kRows, rows, [&](int index) { return table[size_t(index)].mRow; },
            [&](int index) { MakeBackend(index, context); }, later);
    }
    later.Run();
}

void cUnitObjectGraph::MakeBackend(int index, sUnitBackendContext& context)
{
    const sUnitBackendRow& row = nUnitBackends::Rows()[size_t(index)];
    QObject* backend = row.mMake(context);
    if (!backend)
        return;
    if (QObject* earlier = std::exchange(mBackends[size_t(index)], backend))
        row.mLetGo(earlier);
    context.mLater.Add([this, index] { emit unitBackendChanged(index); });
    if (row.mAfterMade)
        row.mAfterMade(context, backend);
}

void cUnitObjectGraph::MakeChannelStatusBackend(cAnnouncements&)
{
    mChannelStatusBackend = new cChannelStatusBackend(mUnit, Backend<cTobrinStatusBackend>(), Backend<cPortBBackend>(),
                                                      mPortBSocketTypeHub.get());
}

void cUnitObjectGraph::ReleaseChannelStatusBackend(cAnnouncements&)
{
    if (cChannelStatusBackend* status = std::exchange(mChannelStatusBackend, nullptr))
        status->UnregisterAndDeleteLater();
}

void cUnitObjectGraph::MakeMeterRepeater(cAnnouncements&)
{
    // The editor's meter repeater, fed by the unit's at completion.
    mMeterRepeater = MakeNetObject<cMeteringRepeaterBase>(
        "SM Meter Repeater", true, mPathPrefix.c_str(), UBYTE(mFacts.NumberOfInputs()), UBYTE(mFacts.NumberOfMixes()));
}

void cUnitObjectGraph::MakeMeterHub(cAnnouncements&)
{
    // Linked at completion beside the repeater.
    mMeterHub = MakeNetObject<cMeterHub>(mFacts.ConnectedUnitPath("Metering Sources"), mFacts.NumberOfInputs(),
                                         mFacts.NumberOfMixes());
}

void cUnitObjectGraph::LinkMeterRepeater(cAnnouncements&)
{
    // The ballistics settings, shared both ways with the unit's repeater.
    const std::string unitRepeater = mFacts.ConnectedUnitPath("Metering Repeater");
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
}

void cUnitObjectGraph::FollowUnitEventLog(cAnnouncements&)
{
    // The unit's own event log, for a unit on the network only, feeding the event-log view.
    if (mUnitOnNetwork && !mEventLog.UnitClient())
        mEventLog.FollowUnitLog(mFacts.ConnectedUnitPath("Event Log Server"));
}

void cUnitObjectGraph::MakeMixerHubs(cAnnouncements&)
{
    // Without a target until row 51.
    mMixerHub = UntargetedHub("SM Mixer Hub", kMixerHubParameters);
    mMixMixerHub = UntargetedHub("SM Mix Mixer Hub", kMixMixerHubParameters);
    mExpanderReturnMixerHub = UntargetedHub("SM ExpRet Mixer Hub", kExpanderReturnMixerHubParameters);
}

void cUnitObjectGraph::MakeAssignsHub(cAnnouncements&)
{
    // The assignments, on the three mixer hubs' drivers and the unit's crosspoint group sets.
    mAssignsHub.reset(new cAssignsHub(mUnit));
}

void cUnitObjectGraph::MakeNameHubs(cAnnouncements&)
{
    // Channel names and colours, retargeted in row 47.
    mInputNamesHub = UntargetedHub("SM Input Names and Colours", kChannelNameHubParameters);
    mZoneNamesHub = UntargetedHub("SM Zone Names and Colours", kChannelNameHubParameters);
    mGroupNamesHub = UntargetedHub("SM Group Names and Colours", kGroupNameHubParameters);
}

void cUnitObjectGraph::MakePortBSocketTypeHub(cAnnouncements&)
{
    // What socket each Port B input has (0 while no card sets one).
    mPortBSocketTypeHub = UntargetedHub("SM PortB Socket Type", kPortBSocketTypeParameters);
    for (int channel = 0; channel < kPortBSocketTypeParameters; ++channel)
        mPortBSocketTypeHub->UBYTEDriverForParam(UWORD(PARAMETER_BASE + channel));
    mPortBSocketTypeHub->Retarget(mFacts.ConnectedUnitPath("Port B Socket Type").c_str(), false);
}

void cUnitObjectGraph::MakeOutputPolarityHub(cAnnouncements&)
{
    // Output polarity of the local, Tether and I/O port outputs.
    mOutputPolarityHub = UntargetedHub("SM Output Polarity", kOutputPolarityParameters);
    for (int output = 0; output < mFacts.NumberOfLocalOutputs(); ++output)
        mOutputPolarityHub->BoolDriverForParam(UWORD(PARAMETER_BASE + output), false);
    for (int output = 0; output < kRemoteOutputs; ++output) {
        mOutputPolarityHub->BoolDriverForParam(UWORD(kFirstTetherPolarity + output), false);
        mOutputPolarityHub->BoolDriverForParam(UWORD(kFirstPortBPolarity + output), false);
    }
    mOutputPolarityHub->Retarget(mFacts.ConnectedUnitPath("Output Socket Polarity").c_str(), false);
}

void cUnitObjectGraph::MakeClockDrivers(cAnnouncements& later)
{
    // Rows 24 and 25: the clock source and whether the audio clock is locked.
    mClockSourceSelectorDriver.reset(new cQtIntegerSwitchDriver("SM Clock Source Selector", 50, true, nullptr));
    mClockSourceSelectorDriver->Link(mFacts.ConnectedUnitPath("Audio Clock Source").c_str(), PARAMETER_BASE, 0, 1,
                                     true);
    later.Add(this, &cUnitObjectGraph::clockSourceSelectorDriverChanged);
    mAudioSyncLockDriver.reset(new cQtBooleanSwitchDriver("SM Audio Sync Lock", 50, true, nullptr));
    mAudioSyncLockDriver->Link(mFacts.ConnectedUnitPath("PLL Locked").c_str(), PARAMETER_BASE, 0, 1, true);
    later.Add(this, &cUnitObjectGraph::audioSyncLockDriverChanged);
}

void cUnitObjectGraph::MakeDelaySettings(cAnnouncements& later)
{
    mDelaySettingsHub = MakeParamHub("SM DELAY SETTINGS HUB", mFacts.ConnectedUnitPath("Delay Settings").c_str(),
                                     kDelaySettingsParameters, false, false);
    mDelaySettingsUnitInputDriver = mDelaySettingsHub->UBYTEDriverForParam(PARAMETER_BASE);
    mDelaySettingsUnitZoneDriver = mDelaySettingsHub->UBYTEDriverForParam(PARAMETER_BASE + 1);
    mDelaySettingsUnitXOverDriver = mDelaySettingsHub->UBYTEDriverForParam(PARAMETER_BASE + 2);
    mDelaySettingsTemperatureDriver =
        mDelaySettingsHub->CCDriverForParam(PARAMETER_BASE + 3, kTemperatureMin, kTemperatureMax, false, false);
    later.Add(this, &cUnitObjectGraph::delaySettingsUnitInputDriverChanged);
    later.Add(this, &cUnitObjectGraph::delaySettingsUnitZoneDriverChanged);
    later.Add(this, &cUnitObjectGraph::delaySettingsUnitXOverDriverChanged);
    later.Add(this, &cUnitObjectGraph::delaySettingsTemperatureDriverChanged);
}

void cUnitObjectGraph::MakeMonitoringPoint(cAnnouncements& later)
{
    // Lent to the system manager; its changes are the description's.
    mMonitoringNetObject = new cMonitoringNetObject(mUnit);
    mMonitoring = mMonitoringNetObject;
    connect(mMonitoringNetObject, &cMonitoringNetObject::monitorPointChangedSignal, this,
            &cUnitObjectGraph::monitorPointInfoChanged);
    later.Add(this, &cUnitObjectGraph::monitorPointInfoChanged);
}

void cUnitObjectGraph::MakeAndListInputChannelBackends(cAnnouncements& later)
{
    // One strip per unit input, an odd input with its left neighbour; all listed at once, each
    // with its patched source.
    mInputChannelBackendsBeingBuilt = MakeInputChannelBackends();
    ListInputChannelBackends(mInputChannelBackendsBeingBuilt, later);
}

void cUnitObjectGraph::RetargetNameHubs(cAnnouncements&)
{
    mInputNamesHub->Retarget(mFacts.ConnectedUnitPath("Input Channel Name Colour Manager").c_str(), false);
    mZoneNamesHub->Retarget(mFacts.ConnectedUnitPath("Zone Channel Name Colour Manager").c_str(), false);
    mGroupNamesHub->Retarget(mFacts.ConnectedUnitPath("Group Channel Name Colour Manager").c_str(), false);
}

void cUnitObjectGraph::RetargetMixerHubs(cAnnouncements&)
{
    mMixerHub->Retarget(mFacts.ConnectedUnitPath("Mixer").c_str(), false);
    mMixMixerHub->Retarget(mFacts.ConnectedUnitPath("Mix Mixer").c_str(), false);
    mExpanderReturnMixerHub->Retarget(mFacts.ConnectedUnitPath("Expander Return Mixer").c_str(), false);
}

void cUnitObjectGraph::MakePSUStatusHub(cAnnouncements& later)
{
    // The power supplies; their first message marks the unit's objects as reached.
    mPSUStatusHub = MakeParamHub("SM PSUStatus Hub", mFacts.ConnectedUnitPath("Unit PSU Status Monitor").c_str(),
                                 kPSUStatusParameters, false, false);
    mPSUStatusHub->RequestSignalOnFirstMessage(0);
    FollowPSUDrivers(mPSUStatusHub.get(), later);
    connect(mPSUStatusHub.get(), &cParamHub::firstMessageReceivedSignal, this,
            &cUnitObjectGraph::unitInitialConnectionCompletedSlot);
}

void cUnitObjectGraph::MakePriorityDuckerHub(cAnnouncements&)
{
    // Before the strips that take its drivers.
    mPriorityDuckerHub = UntargetedHub("SM Priority Ducker Hub", kPriorityDuckerParameters);
    for (int input = 0; input < mFacts.NumberOfInputs(); ++input) {
        mPriorityDuckerHub->CCDriverForParam(UWORD(kDuckerDepth + input), kDuckerDepthMin, kDuckerDepthReleaseMax,
                                             false, false);
        mPriorityDuckerHub->CCDriverForParam(UWORD(kDuckerRelease + input), kDuckerReleaseMin, kDuckerDepthReleaseMax,
                                             false, false);
        mPriorityDuckerHub->CCDriverForParam(UWORD(kDuckerThreshold + input), kDuckerThresholdMin, kDuckerThresholdMax,
                                             false, false);
    }
    for (int mix = 0; mix < mFacts.NumberOfMixes(); ++mix) {
        mPriorityDuckerHub->UBYTEDriverForParam(UWORD(kDuckerPriority1 + mix));
        mPriorityDuckerHub->UBYTEDriverForParam(UWORD(kDuckerPriority2 + mix));
        mPriorityDuckerHub->SWORDDriverForParam(UWORD(kDuckerReduction1 + mix), kDuckerReductionMin, 0);
        mPriorityDuckerHub->SWORDDriverForParam(UWORD(kDuckerReduction2 + mix), kDuckerReductionMin, 0);
    }
    mPriorityDuckerHub->Retarget(mFacts.ConnectedUnitPath("Multi Priority Ducker").c_str(), false);
}

void cUnitObjectGraph::MakeChannelMapperManager(cAnnouncements&)
{
    // Before the strips that read them.
    mChannelMapperManager.reset(new cChannelMapperManager(mUnit));
    // Its patch reports come from the Syscall thread; the strips follow them here.
    connect(mChannelMapperManager.get(), &cChannelMapperManager::PatchSourceChanged, this,
            &cUnitObjectGraph::PatchSourceChanged, Qt::QueuedConnection);
}

QList<cInputChannelBackend*> cUnitObjectGraph::MakeInputChannelBackends()
{
    QList<cInputChannelBackend*> strips;
    for (int input = 0; input < mFacts.NumberOfInputs(); ++input)
        strips.append(new cInputChannelBackend(mUnit, input, (input % 2) ? strips.last() : nullptr));
    for (cInputChannelBackend* strip : strips) {
        strip->InitialiseSource();
        connect(strip, &cInputChannelBackend::nameChanged, this, &cUnitObjectGraph::channelNameChanged);
    }
    return strips;
}

void cUnitObjectGraph::MakeZoneChannelBackends(cAnnouncements& later)
{
    QList<cZoneChannelBackend*> zones;
    for (int zone = 0; zone < mFacts.NumberOfMixes(); ++zone)
        zones.append(new cZoneChannelBackend(mUnit, zone, (zone % 2) ? zones.last() : nullptr));
    for (cZoneChannelBackend* zone : zones)
        connect(zone, &cZoneChannelBackend::nameChanged, this, &cUnitObjectGraph::channelNameChanged);
    mZoneChannelBackendsBeingBuilt = zones;
    later.Add([this, zones] { mZoneChannelBackends->append(zones); });
    later.Add(this, &cUnitObjectGraph::zoneChannelBackendsChanged);
}

void cUnitObjectGraph::MakeZoneInputCrossBackends(cAnnouncements&)
{
    const QList<cInputChannelBackend*> inputs = mInputChannelBackendsBeingBuilt;
    const QList<cZoneChannelBackend*> zones = mZoneChannelBackendsBeingBuilt;
    mCrossInputs = inputs.size();
    mCrossMixes = zones.size();
    mZoneInputCross.reserve(mCrossMixes * mCrossInputs);
    for (int zone = 0; zone < mCrossMixes; ++zone)
        for (int input = 0; input < mCrossInputs; ++input) {
            cZoneInputCrossBackend* zonePartner =
                zone % 2 ? mZoneInputCross[(zone - 1) * mCrossInputs + input] : nullptr;
            cZoneInputCrossBackend* inputPartner = input % 2 ? mZoneInputCross.last() : nullptr;
            mZoneInputCross.append(new cZoneInputCrossBackend(mUnit, zone, input, zonePartner, inputPartner,
                                                              inputs[input], zones[zone], CrosspointParent()));
        }
}

void cUnitObjectGraph::MakeGroupBackends(cAnnouncements& later)
{
    QList<cGroupBackend*> groups;
    for (int group = 0; group < cGroupBackend::kNumberOfGroups; ++group)
        groups.append(new cGroupBackend(mUnit, group));
    later.Add([this, groups] { mGroupBackends->append(groups); });
    later.Add(this, &cUnitObjectGraph::groupBackendsChanged);
}

void cUnitObjectGraph::MakeZoneZoneAndExpanderCrossBackends(cAnnouncements&)
{
    const QList<cZoneChannelBackend*> zones = mZoneChannelBackendsBeingBuilt;
    mZoneZoneCross.reserve(mCrossMixes * mCrossMixes);
    for (int to = 0; to < mCrossMixes; ++to)
        for (int from = 0; from < mCrossMixes; ++from)
            mZoneZoneCross.append(new cZoneZoneCrossBackend(mUnit, to, from, zones[from], CrosspointParent()));
    mCrossReturns = mUnit.unitNumberOfExpanderReturns();
    for (int zone = 0; zone < mCrossMixes; ++zone)
        for (int expanderReturn = 0; expanderReturn < mCrossReturns; ++expanderReturn)
            mZoneExpanderCross.append(new cZoneExpanderCrossBackend(mUnit, zone, expanderReturn, CrosspointParent()));
    WireCrosspoints();
}

QObject* cUnitObjectGraph::CrosspointParent()
{
    if (!mCrosspointParent)
        mCrosspointParent = new QObject(mUnit.BackendParent());
    return mCrosspointParent;
}

void cUnitObjectGraph::WireCrosspoints()
{
    // An input strip lists its crosspoints in mix order, a zone its own from every channel.
    for (int input = 0; input < mCrossInputs; ++input) {
        QList<cInputCrosspoint*> crosspoints;
        for (int zone = 0; zone < mCrossMixes; ++zone)
            crosspoints.append(mZoneInputCross[zone * mCrossInputs + input]);
        mInputChannelBackendsBeingBuilt[input]->SetCrosspointBackends(crosspoints);
    }
    for (int zone = 0; zone < mCrossMixes; ++zone) {
        QList<cZoneCrosspoint*> fromInputs;
        for (int input = 0; input < mCrossInputs; ++input)
            fromInputs.append(mZoneInputCross[zone * mCrossInputs + input]);
        QList<cZoneCrosspoint*> fromZones;
        for (int from = 0; from < mCrossMixes; ++from)
            fromZones.append(mZoneZoneCross[zone * mCrossMixes + from]);
        QList<cZoneCrosspoint*> fromReturns;
        for (int expanderReturn = 0; expanderReturn < mCrossReturns; ++expanderReturn)
            fromReturns.append(mZoneExpanderCross[zone * mCrossReturns + expanderReturn]);
        mZoneChannelBackendsBeingBuilt[zone]->SetCrosspointBackends(fromInputs, fromZones, fromReturns);
    }
    FanOutChannelNamesToCrosspoints();
    mInputChannelBackendsBeingBuilt.clear();
    mZoneChannelBackendsBeingBuilt.clear();
}

void cUnitObjectGraph::FanOutChannelNamesToCrosspoints()
{
    // One connection per channel and signal rather than one per crosspoint (8,192 crosspoints on
    // a 64-channel unit); the look-ups find nothing once the crosspoints are gone.
    for (int input = 0; input < mCrossInputs; ++input) {
        cInputChannelBackend* strip = mInputChannelBackendsBeingBuilt[input];
        connect(strip, &cInputChannelBackend::nameChanged, this, [this, input] {
            for (int zone = 0; zone < mCrossMixes; ++zone)
                if (cZoneInputCrossBackend* crosspoint = ZoneInputCrossBackend(zone, input))
                    emit crosspoint->nameChanged();
        });
        connect(strip, &cInputChannelBackend::colourChanged, this, [this, input] {
            for (int zone = 0; zone < mCrossMixes; ++zone)
                if (cZoneInputCrossBackend* crosspoint = ZoneInputCrossBackend(zone, input))
                    emit crosspoint->colourChanged();
        });
    }
    for (int zone = 0; zone < mCrossMixes; ++zone) {
        cZoneChannelBackend* strip = mZoneChannelBackendsBeingBuilt[zone];
        // Into the zone from every input: the zone's own name and colour.
        connect(strip, &cZoneChannelBackend::nameChanged, this, [this, zone] {
            for (int input = 0; input < mCrossInputs; ++input)
                if (cZoneInputCrossBackend* crosspoint = ZoneInputCrossBackend(zone, input))
                    emit crosspoint->zoneNameChanged();
            for (int to = 0; to < mCrossMixes; ++to)
                if (cZoneZoneCrossBackend* crosspoint = ZoneZoneCrossBackend(to, zone))
                    emit crosspoint->nameChanged();
        });
        // From the zone into every zone: the source's name and colour.
        connect(strip, &cZoneChannelBackend::colourChanged, this, [this, zone] {
            for (int input = 0; input < mCrossInputs; ++input)
                if (cZoneInputCrossBackend* crosspoint = ZoneInputCrossBackend(zone, input))
                    emit crosspoint->zoneColourChanged();
            for (int to = 0; to < mCrossMixes; ++to)
                if (cZoneZoneCrossBackend* crosspoint = ZoneZoneCrossBackend(to, zone))
                    emit crosspoint->colourChanged();
        });
    }
}

void cUnitObjectGraph::ListInputChannelBackends(const QList<cInputChannelBackend*>& strips, cAnnouncements& later)
{
    later.Add([this, strips] { mInputChannelBackends->append(strips); });
    later.Add(this, &cUnitObjectGraph::inputChannelBackendsChanged);
    later.Add(this, &cUnitObjectGraph::inputChannelBackendsNoRHSChanged);
}

void cUnitObjectGraph::CreateInputChannelBackends()
{
    cAnnouncements later;
    {
        cPollLockGuard lock;
        ListInputChannelBackends(MakeInputChannelBackends(), later);
    }
    later.Run();
}

void cUnitObjectGraph::CreateZoneChannelBackends()
{
    cAnnouncements later;
    {
        cPollLockGuard lock;
        MakeZoneChannelBackends(later);
        later.Add(this, &cUnitObjectGraph::zoneChannelBackendsNoRHSChanged);
    }
    later.Run();
}

void cUnitObjectGraph::CreateCrosspointsAndGroups()
{
    cAnnouncements later;
    {
        cPollLockGuard lock;
        mInputChannelBackendsBeingBuilt = mInputChannelBackends->toList();
        mZoneChannelBackendsBeingBuilt = mZoneChannelBackends->toList();
        MakeZoneInputCrossBackends(later);
        MakeGroupBackends(later);
        MakeZoneZoneAndExpanderCrossBackends(later);
    }
    later.Run();
}

void cUnitObjectGraph::StartMetering()
{
    if (!mMeterRepeater)
        return;
    cPollLockGuard lock;
    // Fed by the unit only while a meter shown subscribes to it.
    mMeterRepeater->FeedWhileSubscribed(mFacts.ConnectedUnitPath("Metering Sources").c_str(), true);
    if (mMeterHub)
        mMeterHub->Link();
}

void cUnitObjectGraph::StopMetering()
{
    cPollLockGuard lock;
    if (mMeterRepeater)
        mMeterRepeater->StopFeeding();
    if (mMeterHub)
        mMeterHub->Unlink();
}

void cUnitObjectGraph::unitInitialConnectionCompletedSlot()
{
    if (mInitialConnectionCompleted)
        return;
    mInitialConnectionCompleted = true;
    if (mPSUStatusHub)
        disconnect(mPSUStatusHub.get(), &cParamHub::firstMessageReceivedSignal, this,
                   &cUnitObjectGraph::unitInitialConnectionCompletedSlot);
    // Every strip links now: zone i, then input i.
    const QList<cInputChannelBackend*> inputs = mInputChannelBackends->toList();
    const QList<cZoneChannelBackend*> zones = mZoneChannelBackends->toList();
    for (int i = 0; i < std::max(inputs.size(), zones.size()); ++i) {
        if (i < zones.size())
            zones[i]->becameVisible(false);
        if (i < inputs.size())
            inputs[i]->becameVisible(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Taking down

void cUnitObjectGraph::Clear()
{
    // The graph's own steps; the backends' steps are the table's.
    static const sGraphStep kSteps[] = {
        {2, &cUnitObjectGraph::ReleaseFrontPanelBackend},
        {4, &cUnitObjectGraph::ReleaseChannelStatusBackend},
        {8, &cUnitObjectGraph::ReleaseMonitoringPoint},
        {9, &cUnitObjectGraph::ReleaseDelaySettings},
        {10, &cUnitObjectGraph::ReleasePriorityDuckerHub},
        {14, &cUnitObjectGraph::ReleaseMixerAndPSUHubs},
        {16, &cUnitObjectGraph::ReleaseUnitEventLog},
        {17, &cUnitObjectGraph::ReleaseDateTimeUIManager},
        {18, &cUnitObjectGraph::ReleaseMeterRepeater},
        {19, &cUnitObjectGraph::ReleaseClockDrivers},
        {21, &cUnitObjectGraph::ReleaseNameAndSocketHubs},
        {22, &cUnitObjectGraph::ReleaseStrips},
        {23, &cUnitObjectGraph::ReleaseCrosspointsAndGroups},
        {26, &cUnitObjectGraph::ReleaseChannelMapperManager},
        {29, &cUnitObjectGraph::ReleaseAssignsHub},
        {31, &cUnitObjectGraph::AnnounceNoRHSLists},
        {32, &cUnitObjectGraph::ReleaseMeterHub},
    };
    WaitForSystemBuilder();
    cAnnouncements later;
    {
        cPollLockGuard lock;
        // The strips' meters leave before the repeater (step 18): the last one going must not
        // queue the unlinking of the unit's blocks from a repeater that will be gone.
        if (mMeterRepeater)
            mMeterRepeater->StopFeeding();

        const QList<cInputChannelBackend*> strips = mInputChannelBackends->toList();
        sUnitBackendContext context{mUnit, mFacts, *this, mPathPrefix, strips, later};
        const std::vector<sUnitBackendRow>& table = nUnitBackends::Rows();
        MergeGraphSteps(
            *this, kSteps, nUnitBackends::ClearOrder(), [&](int index) { return table[size_t(index)].mClearStep; },
            [&](int index) { ReleaseBackend(index, context); }, later);
    }
    later.Run();
}

void cUnitObjectGraph::ReleaseBackend(int index, sUnitBackendContext& context)
{
    const sUnitBackendRow& row = nUnitBackends::Rows()[size_t(index)];
    QObject* backend = std::exchange(mBackends[size_t(index)], nullptr);
    if (backend || row.mAlwaysAnnounced)
        context.mLater.Add([this, index] { emit unitBackendChanged(index); });
    if (!backend)
        return;
    if (row.mRelease == sUnitBackendRow::eRelease::eUnregisterAfterLock)
        context.mLater.Add([letGo = row.mLetGo, backend] { letGo(backend); });
    else
        row.mLetGo(backend);
    if (row.mAfterRelease)
        row.mAfterRelease(context);
}

void cUnitObjectGraph::CreateFrontPanelBackend()
{
    const int type = mUnit.ConnectedUnitType();
    if (mFrontPanelBackend || (type != nVDXUnitType::VDX_M_PEMBLE && type != nVDXUnitType::VDX_T_TAVISH))
        return;
    {
        cPollLockGuard lock;
        mFrontPanelBackend = new cFrontPanelBackend(mUnit);
    }
    emit frontPanelBackendChanged();
}

void cUnitObjectGraph::ClearFrontPanelBackend()
{
    cAnnouncements later;
    {
        cPollLockGuard lock;
        ReleaseFrontPanelBackend(later);
    }
    later.Run();
}

void cUnitObjectGraph::ReleaseFrontPanelBackend(cAnnouncements& later)
{
    if (cFrontPanelBackend* backend = std::exchange(mFrontPanelBackend, nullptr)) {
        backend->UnregisterAndDeleteLater();
        later.Add(this, &cUnitObjectGraph::frontPanelBackendChanged);
    }
}

void cUnitObjectGraph::ReleaseMonitoringPoint(cAnnouncements& later)
{
    // Forgotten, and announced gone in every case.
    if (cMonitoringNetObject* monitoring = std::exchange(mMonitoringNetObject, nullptr)) {
        if (mMonitoring == monitoring)
            mMonitoring = nullptr;
        disconnect(monitoring, nullptr, this, nullptr);
        monitoring->UnregisterAndDeleteLater();
    }
    later.Add(this, &cUnitObjectGraph::monitorPointInfoChanged);
}

void cUnitObjectGraph::ReleaseDelaySettings(cAnnouncements& later)
{
    mDelaySettingsUnitInputDriver = nullptr;
    mDelaySettingsUnitZoneDriver = nullptr;
    mDelaySettingsUnitXOverDriver = nullptr;
    mDelaySettingsTemperatureDriver = nullptr;
    later.Add(this, &cUnitObjectGraph::delaySettingsUnitInputDriverChanged);
    later.Add(this, &cUnitObjectGraph::delaySettingsUnitZoneDriverChanged);
    later.Add(this, &cUnitObjectGraph::delaySettingsUnitXOverDriverChanged);
    later.Add(this, &cUnitObjectGraph::delaySettingsTemperatureDriverChanged);
    mDelaySettingsHub.reset();
}

void cUnitObjectGraph::ReleasePriorityDuckerHub(cAnnouncements&)
{
    mPriorityDuckerHub.reset();
}

void cUnitObjectGraph::ReleaseMixerAndPSUHubs(cAnnouncements& later)
{
    mMixerHub.reset();
    mMixMixerHub.reset();
    if (mPSUStatusHub) {
        FollowPSUDrivers(nullptr, later);
        mPSUStatusHub.reset();
    }
    mExpanderReturnMixerHub.reset();
}

void cUnitObjectGraph::ReleaseUnitEventLog(cAnnouncements&)
{
    mEventLog.DropUnitClient();
}

void cUnitObjectGraph::ReleaseMeterRepeater(cAnnouncements&)
{
    // At once.
    mMeterRepeater.reset();
}

void cUnitObjectGraph::ReleaseClockDrivers(cAnnouncements& later)
{
    if (mClockSourceSelectorDriver) {
        mClockSourceSelectorDriver.reset();
        later.Add(this, &cUnitObjectGraph::clockSourceSelectorDriverChanged);
    }
    if (mAudioSyncLockDriver) {
        mAudioSyncLockDriver.reset();
        later.Add(this, &cUnitObjectGraph::audioSyncLockDriverChanged);
    }
}

void cUnitObjectGraph::ReleaseNameAndSocketHubs(cAnnouncements&)
{
    // Names and colours, Port B socket types, output polarity.
    mInputNamesHub.reset();
    mZoneNamesHub.reset();
    mGroupNamesHub.reset();
    mPortBSocketTypeHub.reset();
    mOutputPolarityHub.reset();
}

void cUnitObjectGraph::ReleaseStrips(cAnnouncements& later)
{
    // The strips leave the registry now and go with the event loop; the lists empty once the
    // lock is released.
    if (!mInputChannelBackends->isEmpty()) {
        for (cInputChannelBackend* strip : mInputChannelBackends->toList()) {
            strip->ReleaseNetObjects();
            strip->deleteLater();
        }
        later.Add([this] { mInputChannelBackends->clear(); });
        later.Add(this, &cUnitObjectGraph::inputChannelBackendsChanged);
    }
    if (!mZoneChannelBackends->isEmpty()) {
        for (cZoneChannelBackend* zone : mZoneChannelBackends->toList()) {
            zone->ReleaseNetObjects();
            zone->deleteLater();
        }
        later.Add([this] { mZoneChannelBackends->clear(); });
        later.Add(this, &cUnitObjectGraph::zoneChannelBackendsChanged);
    }
}

void cUnitObjectGraph::ReleaseCrosspointsAndGroups(cAnnouncements& later)
{
    // Steps 23 to 25: the crosspoints into zones from inputs, the groups, the crosspoints from
    // zones and expander returns; with the event loop, as QML may still hold them. Told first
    // that no strip lists them: the strips go before them. All three kinds go with their common
    // parent, in one event.
    for (cZoneInputCrossBackend* crosspoint : mZoneInputCross)
        crosspoint->ForgetLists();
    mZoneInputCross.clear();
    if (!mGroupBackends->isEmpty()) {
        for (cGroupBackend* group : mGroupBackends->toList())
            group->deleteLater();
        later.Add([this] { mGroupBackends->clear(); });
        later.Add(this, &cUnitObjectGraph::groupBackendsChanged);
    }
    for (cZoneZoneCrossBackend* crosspoint : mZoneZoneCross)
        crosspoint->ForgetLists();
    mZoneZoneCross.clear();
    for (cZoneExpanderCrossBackend* crosspoint : mZoneExpanderCross)
        crosspoint->ForgetLists();
    if (mCrosspointParent) {
        mCrosspointParent->deleteLater();
        mCrosspointParent = nullptr;
    }
    mZoneExpanderCross.clear();
    mCrossInputs = mCrossMixes = mCrossReturns = 0;
}

void cUnitObjectGraph::ReleaseChannelMapperManager(cAnnouncements&)
{
    mChannelMapperManager.reset();
}

void cUnitObjectGraph::ReleaseAssignsHub(cAnnouncements&)
{
    mAssignsHub.reset();
}

void cUnitObjectGraph::AnnounceNoRHSLists(cAnnouncements& later)
{
    later.Add(this, &cUnitObjectGraph::inputChannelBackendsNoRHSChanged);
    later.Add(this, &cUnitObjectGraph::zoneChannelBackendsNoRHSChanged);
}

void cUnitObjectGraph::ReleaseMeterHub(cAnnouncements&)
{
    // At once.
    mMeterHub.reset();
}

// ---------------------------------------------------------------------------------------------
// The input strips

cInputChannelBackend* cUnitObjectGraph::InputChannelBackend(int input) const
{
    return input >= 0 && input < mInputChannelBackends->count() ? mInputChannelBackends->at(input) : nullptr;
}

QList<QObject*> cUnitObjectGraph::InputChannelBackendsNoRHS() const
{
    QList<QObject*> strips;
    for (cInputChannelBackend* strip : mInputChannelBackends->toList())
        if (!strip->isStereoRHS())
            strips.append(strip);
    return strips;
}

cZoneChannelBackend* cUnitObjectGraph::ZoneChannelBackend(int zone) const
{
    return zone >= 0 && zone < mZoneChannelBackends->count() ? mZoneChannelBackends->at(zone) : nullptr;
}

QList<QObject*> cUnitObjectGraph::ZoneChannelBackendsNoRHS(int zonesInUse) const
{
    QList<QObject*> zones;
    for (cZoneChannelBackend* zone : mZoneChannelBackends->toList())
        if (zone->channelNumber() < zonesInUse && !zone->isStereoRHS())
            zones.append(zone);
    return zones;
}

bool cUnitObjectGraph::AllInputChannelsLinked() const
{
    // A right half completes as soon as it is shown, which may be before the strips in front of
    // it have linked: the strips are linked only when every one of them is.
    const QList<cInputChannelBackend*> strips = mInputChannelBackends->toList();
    return !strips.isEmpty() && std::all_of(strips.begin(), strips.end(), [](const cInputChannelBackend* strip) {
        return strip->channelConnectionCompleted();
    });
}

void cUnitObjectGraph::InputStereoChanged(int pair, bool stereo)
{
    if (mInputChannelBackends->isEmpty())
        return;
    if (cInputChannelBackend* left = InputChannelBackend(2 * pair))
        left->SetStereoLHS(stereo);
    if (cInputChannelBackend* right = InputChannelBackend(2 * pair + 1))
        right->SetStereoRHS(stereo);
    for (int zone = 0; zone < mCrossMixes; ++zone) {
        if (cZoneInputCrossBackend* left = ZoneInputCrossBackend(zone, 2 * pair))
            left->SetInputStereoLHS(stereo);
        if (cZoneInputCrossBackend* right = ZoneInputCrossBackend(zone, 2 * pair + 1))
            right->SetInputStereoRHS(stereo);
    }
}

void cUnitObjectGraph::ZoneStereoChanged(int zone, bool stereo)
{
    if (zone < 0 || zone >= mCrossMixes)
        return;
    const bool right = zone % 2;
    for (int input = 0; input < mCrossInputs; ++input) {
        cZoneInputCrossBackend* crosspoint = ZoneInputCrossBackend(zone, input);
        right ? crosspoint->SetZoneStereoRHS(stereo) : crosspoint->SetZoneStereoLHS(stereo);
    }
    for (int other = 0; other < mCrossMixes; ++other) {
        cZoneZoneCrossBackend* into = ZoneZoneCrossBackend(zone, other);
        right ? into->SetZoneToStereoRHS(stereo) : into->SetZoneToStereoLHS(stereo);
    }
    for (int other = 0; other < mCrossMixes; ++other) {
        cZoneZoneCrossBackend* from = ZoneZoneCrossBackend(other, zone);
        right ? from->SetZoneFromStereoRHS(stereo) : from->SetZoneFromStereoLHS(stereo);
    }
    for (int expanderReturn = 0; expanderReturn < mCrossReturns; ++expanderReturn) {
        cZoneExpanderCrossBackend* crosspoint = ZoneExpanderCrossBackend(zone, expanderReturn);
        right ? crosspoint->SetZoneStereoRHS(stereo) : crosspoint->SetZoneStereoLHS(stereo);
    }
}

cGroupBackend* cUnitObjectGraph::GroupBackend(int group) const
{
    return group >= 0 && group < mGroupBackends->count() ? mGroupBackends->at(group) : nullptr;
}

cZoneInputCrossBackend* cUnitObjectGraph::ZoneInputCrossBackend(int zone, int input) const
{
    const bool inRange = zone >= 0 && zone < mCrossMixes && input >= 0 && input < mCrossInputs;
    return inRange ? mZoneInputCross.value(zone * mCrossInputs + input) : nullptr;
}

cZoneZoneCrossBackend* cUnitObjectGraph::ZoneZoneCrossBackend(int to, int from) const
{
    const bool inRange = to >= 0 && to < mCrossMixes && from >= 0 && from < mCrossMixes;
    return inRange ? mZoneZoneCross.value(to * mCrossMixes + from) : nullptr;
}

cZoneExpanderCrossBackend* cUnitObjectGraph::ZoneExpanderCrossBackend(int zone, int expanderReturn) const
{
    const bool inRange = zone >= 0 && zone < mCrossMixes && expanderReturn >= 0 && expanderReturn < mCrossReturns;
    return inRange ? mZoneExpanderCross.value(zone * mCrossReturns + expanderReturn) : nullptr;
}

void cUnitObjectGraph::ConfirmAllZoneInputCrosspointAdditionalDrivers()
{
    for (cZoneInputCrossBackend* crosspoint : mZoneInputCross)
        crosspoint->ConfirmAdditionalDrivers();
}

void cUnitObjectGraph::ConfirmAllZoneZoneCrosspointAdditionalDrivers()
{
    for (cZoneZoneCrossBackend* crosspoint : mZoneZoneCross)
        crosspoint->ConfirmAdditionalDrivers();
}

void cUnitObjectGraph::ConfirmAllZoneExpanderCrosspointAdditionalDrivers()
{
    for (cZoneExpanderCrossBackend* crosspoint : mZoneExpanderCross)
        crosspoint->ConfirmAdditionalDrivers();
}

void cUnitObjectGraph::PatchSourceChanged(int patchType, int indexNumber, int sourceType, int sourceNumber,
                                          int priorSourceType, int priorSourceNumber)
{
    // Set when the change touches an insert return fed by an echo-canceller output, or an
    // echo-canceller input fed by an insert send.
    bool echoCanceller = false;
    switch (patchType) {
    case cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL:
        if (cInputChannelBackend* strip = InputChannelBackend(indexNumber))
            strip->SetSourceFromNW(sourceType, sourceNumber);
        break;
    case cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_A:
    case cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_B:
        if (cInputChannelBackend* strip = InputChannelBackend(indexNumber))
            strip->NotifyInsertsChanged();
        echoCanceller =
            sourceType == AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT || priorSourceType == AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT;
        break;
    case cChannelMapperDiscovery::PATCH_TYPE_ZONE_INSERT_RETURN:
        if (cZoneChannelBackend* zone = ZoneChannelBackend(indexNumber))
            zone->NotifyInsertsChanged();
        break;
    default: break;
    }
    // An input's insert send feeding a destination, or no longer: that input's inserts changed.
    for (const auto& [type, number] :
         {std::pair<int, int>{sourceType, sourceNumber}, {priorSourceType, priorSourceNumber}})
        if (type == AUDIO_SOURCE_INPUT_INSERT_A_SEND || type == AUDIO_SOURCE_INPUT_INSERT_B_SEND) {
            if (cInputChannelBackend* strip = InputChannelBackend(number))
                strip->NotifyInsertsChanged();
            if (patchType == cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT && AECBackend())
                echoCanceller = true;
        }
    if (cAECBackend* aec = echoCanceller ? AECBackend() : nullptr)
        aec->NotifyInsertChanged();
    // A zone's insert send feeding a destination, or no longer: that zone's insert changed.
    for (const auto& [type, number] :
         {std::pair<int, int>{sourceType, sourceNumber}, {priorSourceType, priorSourceNumber}})
        if (type == AUDIO_SOURCE_ZONE_INSERT_SEND)
            if (cZoneChannelBackend* zone = ZoneChannelBackend(number))
                zone->NotifyInsertsChanged();
}

QStringList cUnitObjectGraph::ZoneOutputLabels(int zone) const
{
    // A zone without crossover ways reads as "Zone n" alone; one with ways lists "Full Range"
    // and then its ways' outputs.
    if (zone < 0 || zone >= mFacts.NumberOfMixes() || zone >= mZoneChannelBackends->count())
        return QStringList();
    const cZoneChannelBackend* backend = mZoneChannelBackends->at(zone);
    if (!backend || backend->numberOfXOvers() <= 0)
        return QStringList();
    return backend->zoneOutputs();
}

// ---------------------------------------------------------------------------------------------
// Seams

void cUnitObjectGraph::SetPSUStatusHub(cParamHub* hub)
{
    cAnnouncements later;
    FollowPSUDrivers(hub, later);
    later.Run();
}

void cUnitObjectGraph::FollowPSUDrivers(cParamHub* hub, cAnnouncements& later)
{
    if (mPSU1Driver)
        disconnect(mPSU1Driver, nullptr, this, nullptr);
    if (mPSU2Driver)
        disconnect(mPSU2Driver, nullptr, this, nullptr);
    mPSU1Driver = hub ? hub->BoolDriverForParam(PARAMETER_BASE, false) : nullptr;
    mPSU2Driver = hub ? hub->BoolDriverForParam(PARAMETER_BASE + 1, false) : nullptr;
    if (mPSU1Driver)
        connect(mPSU1Driver, &cParamHubBoolDriver::valueChanged, this, &cUnitObjectGraph::psu1GoodChanged);
    if (mPSU2Driver)
        connect(mPSU2Driver, &cParamHubBoolDriver::valueChanged, this, &cUnitObjectGraph::psu2GoodChanged);
    later.Add(this, &cUnitObjectGraph::psu1GoodChanged);
    later.Add(this, &cUnitObjectGraph::psu2GoodChanged);
}

bool cUnitObjectGraph::PSU1Good() const
{
    return mPSU1Driver && mPSU1Driver->value();
}

bool cUnitObjectGraph::PSU2Good() const
{
    return mPSU2Driver && mPSU2Driver->value();
}

void cUnitObjectGraph::SetDateTimeManager(cUnitDateTimeInterface* manager)
{
    if (manager == mDateTimeManager)
        return;
    mDateTimeManager = manager;
    emit dateTimeManagerChanged();
}

cDateTimeUIManager* cUnitObjectGraph::CreateDateTimeUIManager()
{
    cAnnouncements later;
    ReleaseDateTimeUIManager(later);
    {
        cPollLockGuard lock;
        MakeDateTimeUIManager(later);
    }
    later.Run();
    return mDateTimeUIManager.get();
}

void cUnitObjectGraph::MakeDateTimeUIManager(cAnnouncements& later)
{
    mDateTimeUIManager.reset(new cDateTimeUIManager(mUnit, mClock, mUnit.BackendParent()));
    mDateTimeManager = mDateTimeUIManager.get();
    later.Add(this, &cUnitObjectGraph::dateTimeManagerChanged);
}

void cUnitObjectGraph::ReleaseDateTimeUIManager()
{
    cAnnouncements later;
    ReleaseDateTimeUIManager(later);
    later.Run();
}

void cUnitObjectGraph::ReleaseDateTimeUIManager(cAnnouncements& later)
{
    if (!mDateTimeUIManager)
        return;
    if (mDateTimeManager == mDateTimeUIManager.get()) {
        mDateTimeManager = nullptr;
        later.Add(this, &cUnitObjectGraph::dateTimeManagerChanged);
    }
    mDateTimeUIManager.reset();
}

// The per-unit object graph: its own rows and teardown steps (the hubs, drivers, monitoring and
// metering, clock and delay settings), its accessors and its seams. The order they run in is
// UnitGraphOrder.cpp's; the strips and crosspoints are UnitGraphStrips.cpp's.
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
// Used for the input hub and the zone hub alike.
constexpr UWORD kChannelNameHubParameters = 128;
constexpr UWORD kGroupNameHubParameters = 64;
// Room for 12 local outputs, 128 Tether outputs and 128 I/O port outputs: 12 + 128 + 128 = 268.
constexpr UWORD kOutputPolarityParameters = 268;
constexpr UWORD kPortBSocketTypeParameters = 128;
// Offsets 0 to 3 in MakeDelaySettings(): the input, zone and crossover units, then the
// temperature.
constexpr UWORD kDelaySettingsParameters = 4;
constexpr UWORD kPSUStatusParameters = 2;
// Seven blocks of 64 parameters, in the order of the offsets below: 7 * 64 = 448.
constexpr UWORD kPriorityDuckerParameters = 448;
// The priority ducker's parameters: per input threshold, depth and release, per mix the two
// priority inputs and their published reductions.
constexpr UWORD kDuckerThreshold = PARAMETER_BASE;
// Blocks lie 64 apart, so an input or mix number of 64 or more would run into the next block. The
// depth of input 3 is at PARAMETER_BASE + 67.
constexpr UWORD kDuckerDepth = PARAMETER_BASE + 64;
constexpr UWORD kDuckerRelease = PARAMETER_BASE + 128;
constexpr UWORD kDuckerPriority1 = PARAMETER_BASE + 192;
constexpr UWORD kDuckerPriority2 = PARAMETER_BASE + 256;
constexpr UWORD kDuckerReduction1 = PARAMETER_BASE + 320;
// The last block: it ends at offset 384 + 63 = 447, the hub's last parameter.
constexpr UWORD kDuckerReduction2 = PARAMETER_BASE + 384;
// Their code ranges: thresholds -42 to +18 dB, depths 0 to 100 dB, releases 1 to 100, reductions
// down to -50 dB.
constexpr UWORD kDuckerThresholdMin = 0x5600;
// The codes run 256 to the dB with 0 dB at 0x8000: (0x9200 - 0x8000) / 256 = 18, and (0x5600 -
// 0x8000) / 256 = -42.
constexpr UWORD kDuckerThresholdMax = 0x9200;
// 0 dB in the same coding.
constexpr UWORD kDuckerDepthMin = 0x8000;
// One step of 256 above 0x8000, which is a release of 1.
constexpr UWORD kDuckerReleaseMin = 0x8100;
// The upper end for depth and release alike: (0xE400 - 0x8000) / 256 = 100.
constexpr UWORD kDuckerDepthReleaseMax = 0xE400;
// Signed and without the 0x8000 offset: -12800 / 256 = -50 dB.
constexpr SWORD kDuckerReductionMin = -12800;
// Output polarity: local outputs from 4096, then 128 Tether and 128 I/O port outputs.
constexpr UWORD kFirstTetherPolarity = PARAMETER_BASE + 12;
// Straight after the Tether block: 12 + 128 = 140.
constexpr UWORD kFirstPortBPolarity = PARAMETER_BASE + 140;
// The size of the Tether block and of the I/O port block, which one loop fills side by side.
constexpr int kRemoteOutputs = 128;
// The delay settings' temperature code range.
constexpr UWORD kTemperatureMin = 0x6C00;
constexpr UWORD kTemperatureMax = 0xA800;

/// A hub without a target until the graph retargets it.
tNetOwnerPtr<cParamHub> UntargetedHub(const char* name, UWORD parameters)
{
    // The null path stands for no target, so drivers can be asked for first and Retarget() called
    // when they are in place.
    return MakeParamHub(name, nullptr, parameters, true, true);
}

} // namespace

// Makes no unit objects, just the three empty models and the table's empty slots. The unit, the
// facts, the event log view and the clock remain the caller's and are used by later steps, so they
// have to outlive the graph.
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
    // One slot per table row, with the same index in both. Backend() look-ups by type and the
    // destructor depend on that match.
    mBackends.resize(nUnitBackends::Rows().size(), nullptr);
    // A renamed strip may be the one monitored: its description changes with it.
    connect(this, &cUnitObjectGraph::channelNameChanged, this, [this] {
        // Name changes of all strips arrive here, so the description may be announced again
        // although a different strip was renamed. Without a monitoring object, or with its point
        // at 0, nothing is sent.
        if (mMonitoringNetObject && mMonitoringNetObject->Point() != 0)
            emit monitorPointInfoChanged();
    });
}

// The channel status backend goes first, because it was given pointers to two of the table's
// backends when it was made.
cUnitObjectGraph::~cUnitObjectGraph()
{
    // The owner has cleared; whatever is left goes the way its row lets it go.
    if (cChannelStatusBackend* status = std::exchange(mChannelStatusBackend, nullptr))
        status->UnregisterAndDeleteLater();
    cPollLockGuard lock;
    // Backends are not all disposed of alike; the row at the same index brings the function that
    // does it.
    const std::vector<sUnitBackendRow>& rows = nUnitBackends::Rows();
    // The slot is nulled before the row lets its backend go, so a look-up made meanwhile gets null
    // and not an object on its way out.
    for (size_t index = 0; index < mBackends.size(); ++index)
        if (QObject* backend = std::exchange(mBackends[index], nullptr))
            rows[index].mLetGo(backend);
}

// Null for an index outside the table and for a row whose backend is not made. The sign is tested
// before the cast, as size_t would turn a negative index into a huge one.
QObject* cUnitObjectGraph::Backend(int index) const
{
    return index >= 0 && size_t(index) < mBackends.size() ? mBackends[size_t(index)] : nullptr;
}

// Finds the row by the type's meta object. An index outside the table comes back as null through
// Backend().
QObject* cUnitObjectGraph::BackendOfType(const QMetaObject& type) const
{
    return Backend(nUnitBackends::IndexOfType(type));
}

// This and the typed accessors down to AECBackend() keep no pointer of their own: they ask for the
// backend by type, so there is no second copy to clear when a row is let go.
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

// Can be null, so PatchSourceChanged() tests the result before it passes on an insert change.
cAECBackend* cUnitObjectGraph::AECBackend() const
{
    return Backend<cAECBackend>();
}

// Lent, not handed over: null before MakeClockDrivers() and after ReleaseClockDrivers(). Holders
// should ask again on clockSourceSelectorDriverChanged.
QObject* cUnitObjectGraph::ClockSourceSelectorDriver() const
{
    return mClockSourceSelectorDriver.get();
}

QObject* cUnitObjectGraph::AudioSyncLockDriver() const
{
    return mAudioSyncLockDriver.get();
}

// The four delay drivers come from mDelaySettingsHub and are not owned through these pointers;
// ReleaseDelaySettings() nulls them along with the hub.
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

// Whatever is not made by now is passed as null, so the two row backends and the socket type hub
// should be in place first. They are lent and have to outlast the status backend.
void cUnitObjectGraph::MakeChannelStatusBackend(cAnnouncements&)
{
    mChannelStatusBackend = new cChannelStatusBackend(mUnit, Backend<cTobrinStatusBackend>(), Backend<cPortBBackend>(),
                                                      mPortBSocketTypeHub.get());
}

// The member is cleared before the object unregisters, so it can no longer be reached through the
// graph. A second call finds null and does nothing.
void cUnitObjectGraph::ReleaseChannelStatusBackend(cAnnouncements&)
{
    if (cChannelStatusBackend* status = std::exchange(mChannelStatusBackend, nullptr))
        status->UnregisterAndDeleteLater();
}

// The name given here is the destination that LinkMeterRepeater() writes into its link commands,
// so the two must stay the same. The channel counts are passed as UBYTE and must fit in 255.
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

// Adds four link commands, from a parameter of the unit's repeater to the same parameter of the
// editor's. The ends are given by path, not by pointer, so mMeterRepeater itself is not touched.
void cUnitObjectGraph::LinkMeterRepeater(cAnnouncements&)
{
    // The ballistics settings, shared both ways with the unit's repeater.
    const std::string unitRepeater = mFacts.ConnectedUnitPath("Metering Repeater");
    // The bool ends up in Sync: rise rate, fall rate and peak hold have it set, peak reset does
    // not.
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

// A client the view already has is kept, so a repeated call does not start a second one.
void cUnitObjectGraph::FollowUnitEventLog(cAnnouncements&)
{
    // The unit's own event log, for a unit on the network only, feeding the event-log view.
    if (mUnitOnNetwork && !mEventLog.UnitClient())
        mEventLog.FollowUnitLog(mFacts.ConnectedUnitPath("Event Log Server"));
}

// Makes the hubs and nothing more; RetargetMixerHubs() is the separate step that gives them their
// paths.
void cUnitObjectGraph::MakeMixerHubs(cAnnouncements&)
{
    // Without a target until the strips and crosspoints are made.
    mMixerHub = UntargetedHub("SM Mixer Hub", kMixerHubParameters);
    mMixMixerHub = UntargetedHub("SM Mix Mixer Hub", kMixMixerHubParameters);
    mExpanderReturnMixerHub = UntargetedHub("SM ExpRet Mixer Hub", kExpanderReturnMixerHubParameters);
}

void cUnitObjectGraph::MakeAssignsHub(cAnnouncements&)
{
    // The assignments, on the three mixer hubs' drivers and the unit's crosspoint group sets.
    mAssignsHub.reset(new cAssignsHub(mUnit));
}

// Inputs, zones and groups each have a hub, as the unit has a separate name and colour manager
// object for each of them.
void cUnitObjectGraph::MakeNameHubs(cAnnouncements&)
{
    // Channel names and colours, retargeted once the strips are made.
    mInputNamesHub = UntargetedHub("SM Input Names and Colours", kChannelNameHubParameters);
    mZoneNamesHub = UntargetedHub("SM Zone Names and Colours", kChannelNameHubParameters);
    mGroupNamesHub = UntargetedHub("SM Group Names and Colours", kGroupNameHubParameters);
}

void cUnitObjectGraph::MakePortBSocketTypeHub(cAnnouncements&)
{
    // What socket each Port B input has (0 while no card sets one).
    mPortBSocketTypeHub = UntargetedHub("SM PortB Socket Type", kPortBSocketTypeParameters);
    // One driver per channel is asked for while the hub has no target, so the set is complete when
    // Retarget() gives it one.
    for (int channel = 0; channel < kPortBSocketTypeParameters; ++channel)
        mPortBSocketTypeHub->UBYTEDriverForParam(UWORD(PARAMETER_BASE + channel));
    mPortBSocketTypeHub->Retarget(mFacts.ConnectedUnitPath("Port B Socket Type").c_str(), false);
}

void cUnitObjectGraph::MakeOutputPolarityHub(cAnnouncements&)
{
    // Output polarity of the local, Tether and I/O port outputs.
    mOutputPolarityHub = UntargetedHub("SM Output Polarity", kOutputPolarityParameters);
    // Local outputs use the offsets below 12, where the Tether block begins, so the count must not
    // exceed 12 or the two would share parameters.
    for (int output = 0; output < mFacts.NumberOfLocalOutputs(); ++output)
        mOutputPolarityHub->BoolDriverForParam(UWORD(PARAMETER_BASE + output), false);
    for (int output = 0; output < kRemoteOutputs; ++output) {
        // Both remote blocks are filled in one pass: output 5 is PARAMETER_BASE + 17 for Tether
        // and PARAMETER_BASE + 145 for the I/O port.
        mOutputPolarityHub->BoolDriverForParam(UWORD(kFirstTetherPolarity + output), false);
        mOutputPolarityHub->BoolDriverForParam(UWORD(kFirstPortBPolarity + output), false);
    }
    // Comes last, when the drivers of all three kinds of output have been asked for.
    mOutputPolarityHub->Retarget(mFacts.ConnectedUnitPath("Output Socket Polarity").c_str(), false);
}

void cUnitObjectGraph::MakeClockDrivers(cAnnouncements& later)
{
    // Rows 24 and 25: the clock source and whether the audio clock is locked.
    mClockSourceSelectorDriver.reset(new cQtIntegerSwitchDriver("SM Clock Source Selector", 50, true, nullptr));
    mClockSourceSelectorDriver->Link(mFacts.ConnectedUnitPath("Audio Clock Source").c_str(), PARAMETER_BASE, 0, 1,
                                     true);
    // Queued, not emitted here: a listener reads the driver back through its accessor, and that is
    // to wait until the caller runs the queue.
    later.Add(this, &cUnitObjectGraph::clockSourceSelectorDriverChanged);
    mAudioSyncLockDriver.reset(new cQtBooleanSwitchDriver("SM Audio Sync Lock", 50, true, nullptr));
    mAudioSyncLockDriver->Link(mFacts.ConnectedUnitPath("PLL Locked").c_str(), PARAMETER_BASE, 0, 1, true);
    later.Add(this, &cUnitObjectGraph::audioSyncLockDriverChanged);
}

// Unlike the name and mixer hubs, this one gets its target as it is made, so no later retarget
// step belongs to it.
void cUnitObjectGraph::MakeDelaySettings(cAnnouncements& later)
{
    mDelaySettingsHub = MakeParamHub("SM DELAY SETTINGS HUB", mFacts.ConnectedUnitPath("Delay Settings").c_str(),
                                     kDelaySettingsParameters, false, false);
    // Remembered for the accessors and for QML; the hub remains the owner of the drivers.
    mDelaySettingsUnitInputDriver = mDelaySettingsHub->UBYTEDriverForParam(PARAMETER_BASE);
    mDelaySettingsUnitZoneDriver = mDelaySettingsHub->UBYTEDriverForParam(PARAMETER_BASE + 1);
    mDelaySettingsUnitXOverDriver = mDelaySettingsHub->UBYTEDriverForParam(PARAMETER_BASE + 2);
    // The temperature is the one setting with a code range; the other three are plain bytes.
    mDelaySettingsTemperatureDriver =
        mDelaySettingsHub->CCDriverForParam(PARAMETER_BASE + 3, kTemperatureMin, kTemperatureMax, false, false);
    // One signal per driver, as each has its own accessor to be read again.
    later.Add(this, &cUnitObjectGraph::delaySettingsUnitInputDriverChanged);
    later.Add(this, &cUnitObjectGraph::delaySettingsUnitZoneDriverChanged);
    later.Add(this, &cUnitObjectGraph::delaySettingsUnitXOverDriverChanged);
    later.Add(this, &cUnitObjectGraph::delaySettingsTemperatureDriverChanged);
}

void cUnitObjectGraph::MakeMonitoringPoint(cAnnouncements& later)
{
    // Lent to the system manager; its changes are the description's.
    mMonitoringNetObject = new cMonitoringNetObject(mUnit);
    // A second pointer to the same object. ReleaseMonitoringPoint() clears it only if it still
    // points here.
    mMonitoring = mMonitoringNetObject;
    connect(mMonitoringNetObject, &cMonitoringNetObject::monitorPointChangedSignal, this,
            &cUnitObjectGraph::monitorPointInfoChanged);
    // Sent at the start too, since the description now comes from a new object that has not
    // reported a change itself.
    later.Add(this, &cUnitObjectGraph::monitorPointInfoChanged);
}

// The strips go two ways: into mInputChannelBackendsBeingBuilt for crosspoints made before the
// queue runs, and through the queue into the model. CreateInputChannelBackends() does the second
// alone.
void cUnitObjectGraph::MakeAndListInputChannelBackends(cAnnouncements& later)
{
    // One strip per unit input, an odd input with its left neighbour; all listed at once, each
    // with its patched source.
    mInputChannelBackendsBeingBuilt = MakeInputChannelBackends();
    ListInputChannelBackends(mInputChannelBackendsBeingBuilt, later);
}

// This step and RetargetMixerHubs() use their hubs without a null test, so the matching Make step
// has to have run.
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
    // Asked for ahead of the connection below, which leads the first message to the slot that
    // links the strips.
    mPSUStatusHub->RequestSignalOnFirstMessage(0);
    // Takes the two supplies' drivers from the new hub and queues their signals.
    FollowPSUDrivers(mPSUStatusHub.get(), later);
    // Needed for one message: the slot removes this connection on its first run.
    connect(mPSUStatusHub.get(), &cParamHub::firstMessageReceivedSignal, this,
            &cUnitObjectGraph::unitInitialConnectionCompletedSlot);
}

void cUnitObjectGraph::MakePriorityDuckerHub(cAnnouncements&)
{
    // Before the strips that take its drivers.
    mPriorityDuckerHub = UntargetedHub("SM Priority Ducker Hub", kPriorityDuckerParameters);
    // Three drivers per input, one in each block: input 10 has its threshold at PARAMETER_BASE +
    // 10, its depth at + 74 and its release at + 138.
    for (int input = 0; input < mFacts.NumberOfInputs(); ++input) {
        mPriorityDuckerHub->CCDriverForParam(UWORD(kDuckerDepth + input), kDuckerDepthMin, kDuckerDepthReleaseMax,
                                             false, false);
        mPriorityDuckerHub->CCDriverForParam(UWORD(kDuckerRelease + input), kDuckerReleaseMin, kDuckerDepthReleaseMax,
                                             false, false);
        mPriorityDuckerHub->CCDriverForParam(UWORD(kDuckerThreshold + input), kDuckerThresholdMin, kDuckerThresholdMax,
                                             false, false);
    }
    // Four drivers per mix: mix 5 has its priority inputs at PARAMETER_BASE + 197 and + 261, and
    // their reductions at + 325 and + 389.
    for (int mix = 0; mix < mFacts.NumberOfMixes(); ++mix) {
        mPriorityDuckerHub->UBYTEDriverForParam(UWORD(kDuckerPriority1 + mix));
        mPriorityDuckerHub->UBYTEDriverForParam(UWORD(kDuckerPriority2 + mix));
        // A reduction lies between -50 dB and none at all, hence 0 as the upper bound.
        mPriorityDuckerHub->SWORDDriverForParam(UWORD(kDuckerReduction1 + mix), kDuckerReductionMin, 0);
        mPriorityDuckerHub->SWORDDriverForParam(UWORD(kDuckerReduction2 + mix), kDuckerReductionMin, 0);
    }
    // Comes last, with the drivers of the unit's inputs and mixes already asked for.
    mPriorityDuckerHub->Retarget(mFacts.ConnectedUnitPath("Multi Priority Ducker").c_str(), false);
}

// As the reports are queued, one can arrive when the strips have gone already; the null tests in
// PatchSourceChanged() cover that.
void cUnitObjectGraph::MakeChannelMapperManager(cAnnouncements&)
{
    // Before the strips that read them.
    mChannelMapperManager.reset(new cChannelMapperManager(mUnit));
    // Its patch reports come from the Syscall thread; the strips follow them here.
    connect(mChannelMapperManager.get(), &cChannelMapperManager::PatchSourceChanged, this,
            &cUnitObjectGraph::PatchSourceChanged, Qt::QueuedConnection);
}

// Without a repeater nothing starts, not even the hub; without a hub the repeater is still fed.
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

// Tests the repeater and the hub separately, so whichever of the two exists is stopped.
void cUnitObjectGraph::StopMetering()
{
    cPollLockGuard lock;
    if (mMeterRepeater)
        mMeterRepeater->StopFeeding();
    if (mMeterHub)
        mMeterHub->Unlink();
}

// Does its work once per graph: the first call sets the flag and later calls return.
void cUnitObjectGraph::unitInitialConnectionCompletedSlot()
{
    if (mInitialConnectionCompleted)
        return;
    // Set before the strips are touched, so a call that comes back in while they link returns at
    // once.
    mInitialConnectionCompleted = true;
    // The connection has served its purpose. The hub is tested because this slot does not depend
    // on it otherwise.
    if (mPSUStatusHub)
        disconnect(mPSUStatusHub.get(), &cParamHub::firstMessageReceivedSignal, this,
                   &cUnitObjectGraph::unitInitialConnectionCompletedSlot);
    // Every strip links now: zone i, then input i.
    const QList<cInputChannelBackend*> inputs = mInputChannelBackends->toList();
    const QList<cZoneChannelBackend*> zones = mZoneChannelBackends->toList();
    // The larger count drives the loop and both sides are checked: with 64 inputs and 32 zones,
    // the two alternate up to i = 31, then the inputs go on alone.
    for (int i = 0; i < std::max(inputs.size(), zones.size()); ++i) {
        if (i < zones.size())
            zones[i]->becameVisible(false);
        if (i < inputs.size())
            inputs[i]->becameVisible(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Taking down

void cUnitObjectGraph::CreateFrontPanelBackend()
{
    // Two unit types get a front panel backend. For any other, or when there is one already, the
    // call makes nothing and emits nothing.
    const int type = mUnit.ConnectedUnitType();
    if (mFrontPanelBackend || (type != nVDXUnitType::VDX_M_PEMBLE && type != nVDXUnitType::VDX_T_TAVISH))
        return;
    {
        // The lock covers the making; the signal goes out after the block.
        cPollLockGuard lock;
        mFrontPanelBackend = new cFrontPanelBackend(mUnit);
    }
    emit frontPanelBackendChanged();
}

// Runs the release step on its own, with its own lock and queue. ReleaseFrontPanelBackend() takes
// the caller's queue instead, so that it can be one step among others.
void cUnitObjectGraph::ClearFrontPanelBackend()
{
    cAnnouncements later;
    {
        cPollLockGuard lock;
        ReleaseFrontPanelBackend(later);
    }
    later.Run();
}

// The change is announced only if there was a backend to release.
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
        // If mMonitoring has been pointed at a different object meanwhile, it is left alone.
        if (mMonitoring == monitoring)
            mMonitoring = nullptr;
        // The object lives on until its deferred delete, so its signals are cut off here;
        // otherwise a late one would still be passed on as a new description.
        disconnect(monitoring, nullptr, this, nullptr);
        monitoring->UnregisterAndDeleteLater();
    }
    later.Add(this, &cUnitObjectGraph::monitorPointInfoChanged);
}

// The pointers are nulled before the hub that owns the drivers is reset, so the accessors do not
// return a deleted driver. Listeners read null when the queued signals reach them.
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
    // The old drivers are disconnected while they still exist, so this call precedes the reset.
    // From then on both supplies read as not good.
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
    // Each driver is announced only if it existed, so a second release sends nothing.
    if (mClockSourceSelectorDriver) {
        mClockSourceSelectorDriver.reset();
        later.Add(this, &cUnitObjectGraph::clockSourceSelectorDriverChanged);
    }
    if (mAudioSyncLockDriver) {
        mAudioSyncLockDriver.reset();
        later.Add(this, &cUnitObjectGraph::audioSyncLockDriverChanged);
    }
}

// The channel status backend was lent the Port B socket type hub, so ReleaseChannelStatusBackend()
// belongs before this step.
void cUnitObjectGraph::ReleaseNameAndSocketHubs(cAnnouncements&)
{
    // Names and colours, Port B socket types, output polarity.
    mInputNamesHub.reset();
    mZoneNamesHub.reset();
    mGroupNamesHub.reset();
    mPortBSocketTypeHub.reset();
    mOutputPolarityHub.reset();
}

void cUnitObjectGraph::ReleaseChannelMapperManager(cAnnouncements&)
{
    mChannelMapperManager.reset();
}

void cUnitObjectGraph::ReleaseAssignsHub(cAnnouncements&)
{
    mAssignsHub.reset();
}

// These two lists are worked out at each call and have no model to announce them. Queue this after
// the changes to the strip models, or a listener would read the old strips again.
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
// Seams

void cUnitObjectGraph::SetPSUStatusHub(cParamHub* hub)
{
    // Swaps the hub that PSU1Good() and PSU2Good() read from without touching mPSUStatusHub; the
    // hub passed in stays the caller's. Null leaves both reading false.
    cAnnouncements later;
    FollowPSUDrivers(hub, later);
    later.Run();
}

// Lets go of the old drivers and takes the new ones, for the build, the teardown and
// SetPSUStatusHub() alike. Call it while the hub of the old drivers still exists, as they are
// disconnected here.
void cUnitObjectGraph::FollowPSUDrivers(cParamHub* hub, cAnnouncements& later)
{
    if (mPSU1Driver)
        disconnect(mPSU1Driver, nullptr, this, nullptr);
    if (mPSU2Driver)
        disconnect(mPSU2Driver, nullptr, this, nullptr);
    // The first parameter is supply 1, the next one supply 2. Without a hub both pointers become
    // null.
    mPSU1Driver = hub ? hub->BoolDriverForParam(PARAMETER_BASE, false) : nullptr;
    mPSU2Driver = hub ? hub->BoolDriverForParam(PARAMETER_BASE + 1, false) : nullptr;
    if (mPSU1Driver)
        connect(mPSU1Driver, &cParamHubBoolDriver::valueChanged, this, &cUnitObjectGraph::psu1GoodChanged);
    if (mPSU2Driver)
        connect(mPSU2Driver, &cParamHubBoolDriver::valueChanged, this, &cUnitObjectGraph::psu2GoodChanged);
    // Queued in every case, because swapping the driver raises no valueChanged although the value
    // read may now differ.
    later.Add(this, &cUnitObjectGraph::psu1GoodChanged);
    later.Add(this, &cUnitObjectGraph::psu2GoodChanged);
}

// A missing driver counts as not good, so the result is false until a hub is followed.
bool cUnitObjectGraph::PSU1Good() const
{
    return mPSU1Driver && mPSU1Driver->value();
}

bool cUnitObjectGraph::PSU2Good() const
{
    return mPSU2Driver && mPSU2Driver->value();
}

// Installs a manager the graph does not own and emits at once, without a queue. The same pointer
// again is ignored, so listeners are not told of a change that is none.
void cUnitObjectGraph::SetDateTimeManager(cUnitDateTimeInterface* manager)
{
    if (manager == mDateTimeManager)
        return;
    mDateTimeManager = manager;
    emit dateTimeManagerChanged();
}

// Replaces a manager the graph made earlier. The returned object stays the graph's and is valid
// until the next create or release.
cDateTimeUIManager* cUnitObjectGraph::CreateDateTimeUIManager()
{
    cAnnouncements later;
    // The old manager goes before the new one is made, so the two do not exist side by side.
    ReleaseDateTimeUIManager(later);
    {
        cPollLockGuard lock;
        MakeDateTimeUIManager(later);
    }
    // One run serves the release and the making, so listeners look when the new manager is already
    // in place.
    later.Run();
    return mDateTimeUIManager.get();
}

void cUnitObjectGraph::MakeDateTimeUIManager(cAnnouncements& later)
{
    // Has a Qt parent as well as an owning pointer. Qt takes a deleted child off its parent's
    // list, so a later reset() leaves no stale child behind.
    mDateTimeUIManager.reset(new cDateTimeUIManager(mUnit, mClock, mUnit.BackendParent()));
    // The new manager becomes the current one, also in place of one set through
    // SetDateTimeManager().
    mDateTimeManager = mDateTimeUIManager.get();
    later.Add(this, &cUnitObjectGraph::dateTimeManagerChanged);
}

// For callers without a queue of their own; the overload that takes one does the work.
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
    // A different manager set through SetDateTimeManager() stays current. The graph's own is
    // withdrawn here, before the reset below deletes it.
    if (mDateTimeManager == mDateTimeUIManager.get()) {
        mDateTimeManager = nullptr;
        later.Add(this, &cUnitObjectGraph::dateTimeManagerChanged);
    }
    mDateTimeUIManager.reset();
}

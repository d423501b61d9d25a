#pragma once

#include "QtGUIComponents/QmlObjectListModel.h"
#include "SystemManager/Core/HubBackend.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <memory>
#include <string>
#include <vector>

class cAnnouncements;
class cAssignGridBackend;
struct QMetaObject;
struct sUnitBackendContext;
class cAssignsHub;
class cAECBackend;
class cAMMManagerBackend;
class cAudioPlaybackBackend;
class cChannelMapperManager;
class cChannelStatusBackend;
class cChromaticMeterBackend;
class cCopyResetBackend;
class cConnectedUnit;
class cDateTimeUIManager;
class cDirectOutFormBackend;
class cIOGridBackend;
class cEventLogView;
class cFrontPanelBackend;
class cInputChannelBackend;
class cMeterHub;
class cMeteringBallisticsBackend;
class cMeteringRepeaterBase;
class cMonitoringNetObject;
class cMonitoringPointInterface;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubUBYTEDriver;
class cQtBooleanSwitchDriver;
class cQtIntegerSwitchDriver;
class cRoomsBackend;
class cRTABackend;
class cSSLMIDIBackend;
class cSceneManagerBackend;
class cScheduledEventsManagerBackend;
class cSignalGeneratorBackend;
class cSceneCrossfadeBackend;
class cUnitClockListener;
class cZoneChannelBackend;
class cGroupBackend;
class cZoneExpanderCrossBackend;
class cZoneInputCrossBackend;
class cZoneZoneCrossBackend;
class cUnitDateTimeInterface;
class cUnitFacts;

/// The per-unit object graph: everything the editor builds to mirror the connected unit (the
/// unit's clock backend, the meter repeater, the parameter hubs, the clock and delay drivers,
/// the patch tables, the strips and crosspoints, and the backends of the table in
/// App/UnitBackendTable.h), made in its fixed order and taken down in its fixed order, each time
/// under the poll lock and announced once the lock is released. Owned by the system manager,
/// which lends it the unit's facts and the event-log view; GUI thread.
class cUnitObjectGraph : public QObject
{
    Q_OBJECT

public:
    /// unit: what the backends built here are given; clock: told what the unit's clock backend
    /// reads.
    cUnitObjectGraph(cConnectedUnit& unit, const cUnitFacts& facts, cEventLogView& eventLog, cUnitClockListener& clock,
                     QObject* parent = nullptr);
    /// Lets go of whatever is still built; the owner calls Clear first, for its order.
    ~cUnitObjectGraph() override;

    /// Builds everything the editor mirrors of the connected unit. unitOnNetwork: the unit's own
    /// event log is followed too (not for a unit running in this process).
    void Build(bool unitOnNetwork);
    /// Takes it down again; what does not exist is skipped, so it may run at any time.
    void Clear();
    /// One strip per unit input (under the poll lock), each with its patched source, listed at
    /// once; an odd input gets its left neighbour as partner.
    void CreateInputChannelBackends();
    /// One strip per unit mix (under the poll lock), listed at once; an odd zone gets its left
    /// neighbour as partner. Each links when first shown.
    void CreateZoneChannelBackends();

    /// A step of the graph's own, under the poll lock.
    using tStep = void (cUnitObjectGraph::*)(cAnnouncements&);
    /// One row of the graph, in build order: a backend of the table (by its property) or an
    /// object (or set of like objects) of the graph's own, and the rows it is built on.
    struct sRow
    {
        const char* mName;
        std::vector<const char*> mWaitsFor;
        /// Null: the backend table's row of the name; or, with mOnRequest, made on request.
        tStep mMake = nullptr;
        bool mOnRequest = false;
    };
    /// One teardown step: the rows it lets go (none: an announcement only) and how.
    struct sRelease
    {
        std::vector<const char*> mRows;
        /// Null: the backend table's row of the one name.
        tStep mRelease = nullptr;
    };
    /// The build: every row in its place. Nothing is made before what it waits for.
    static const std::vector<sRow>& BuildOrder();
    /// The teardown: every row let go once, none before a row that waits for it.
    static const std::vector<sRelease>& TeardownOrder();

    cParamHub* MixerHub() const { return mMixerHub.get(); }
    cParamHub* MixMixerHub() const { return mMixMixerHub.get(); }
    cParamHub* ExpanderReturnMixerHub() const { return mExpanderReturnMixerHub.get(); }
    cParamHub* InputNamesHub() const { return mInputNamesHub.get(); }
    /// The editor's mirror of the unit's assignments; null while there is none.
    cAssignsHub* AssignsHub() const { return mAssignsHub.get(); }
    /// The Assign screens' grid; null while there is none.
    cAssignGridBackend* AssignGrid() const;
    cParamHub* ZoneNamesHub() const { return mZoneNamesHub.get(); }
    cParamHub* GroupNamesHub() const { return mGroupNamesHub.get(); }
    cParamHub* OutputPolarityHub() const { return mOutputPolarityHub.get(); }
    /// "SM PortB Socket Type": the socket type of each of the 128 Port B inputs.
    cParamHub* PortBSocketTypeHub() const { return mPortBSocketTypeHub.get(); }
    cParamHub* DelaySettingsHub() const { return mDelaySettingsHub.get(); }
    cParamHub* PriorityDuckerHub() const { return mPriorityDuckerHub.get(); }
    cParamHub* PSUStatusHub() const { return mPSUStatusHub.get(); }
    cChannelMapperManager* ChannelMapperManager() const { return mChannelMapperManager.get(); }
    // ---- The backends of the table (App/UnitBackendTable.h); null while there is none ----
    /// Row index of the table.
    QObject* Backend(int index) const;
    template <typename tBackend>
    tBackend* Backend() const
    {
        return static_cast<tBackend*>(BackendOfType(tBackend::staticMetaObject));
    }
    QObject* BackendOfType(const QMetaObject& type) const;
    cCopyResetBackend* CopyResetBackend() const;
    cDirectOutFormBackend* DirectOutFormBackend() const;
    /// The I/O patch grid.
    cIOGridBackend* IOGrid() const;
    cSignalGeneratorBackend* SignalGeneratorBackend() const;
    cSceneCrossfadeBackend* SceneCrossfadeBackend() const;
    cAudioPlaybackBackend* AudioPlaybackBackend() const;
    cSceneManagerBackend* SceneManagerBackend() const;
    cScheduledEventsManagerBackend* ScheduledEventsManagerBackend() const;
    cRoomsBackend* RoomsBackend() const;
    /// The analyser of the monitor signal.
    cRTABackend* RTABackend() const;
    cChromaticMeterBackend* ChromaticMeterBackend() const;
    cSSLMIDIBackend* SSLMIDIBackend() const;
    cMeteringBallisticsBackend* MeteringBallisticsBackend() const;
    cAMMManagerBackend* AMMManagerBackend() const;
    /// Null without echo-cancellation channels.
    cAECBackend* AECBackend() const;

    /// The front-panel mirror, made on request; null while there is none.
    cFrontPanelBackend* FrontPanelBackend() const { return mFrontPanelBackend; }
    /// Which sources and outputs exist and what sockets they have; null while there is none.
    cChannelStatusBackend* ChannelStatusBackend() const { return mChannelStatusBackend; }
    /// Only for a 32/16-channel unit (types 2 and 3) and only one; announced.
    void CreateFrontPanelBackend();
    /// Takes the poll lock; announced once it is released.
    void ClearFrontPanelBackend();

    cMeteringRepeaterBase* MeterRepeater() const { return mMeterRepeater.get(); }
    cMeterHub* MeterHub() const { return mMeterHub.get(); }
    QObject* ClockSourceSelectorDriver() const;
    QObject* AudioSyncLockDriver() const;
    QObject* DelaySettingsUnitInputDriver() const;
    QObject* DelaySettingsUnitZoneDriver() const;
    QObject* DelaySettingsUnitXOverDriver() const;
    QObject* DelaySettingsTemperatureDriver() const;
    /// The unit's monitoring point as the graph made it; null while there is none.
    cMonitoringNetObject* MonitoringNetObject() const { return mMonitoringNetObject; }

    /// The power-supply hub's first message has arrived: the unit's objects are reached.
    bool InitialConnectionCompleted() const { return mInitialConnectionCompleted; }
    /// The connection's last step: the editor's repeater takes the unit's raw meter blocks, and
    /// the meter hub is linked to them.
    void StartMetering();
    /// The repeater and the meter hub let go of the unit's meters (a restore reconfigures it).
    void StopMetering();

    // ---- The input strips ----
    cQmlObjectListModelBase* InputChannelBackends() const { return mInputChannelBackends; }
    /// Null out of range or while there are none.
    cInputChannelBackend* InputChannelBackend(int input) const;
    /// The strips but the right halves of stereo pairs.
    QList<QObject*> InputChannelBackendsNoRHS() const;

    // ---- The zone strips ----
    cQmlObjectListModelBase* ZoneChannelBackends() const { return mZoneChannelBackends; }
    /// Null out of range or while there are none.
    cZoneChannelBackend* ZoneChannelBackend(int zone) const;
    /// The zones in use but the right halves of stereo pairs.
    QList<QObject*> ZoneChannelBackendsNoRHS(int zonesInUse) const;
    // ---- The control groups and the crosspoints ----
    /// The crosspoints for the strips listed already, then the strips wired to them (under the
    /// poll lock); the groups listed at once.
    void CreateCrosspointsAndGroups();
    cQmlObjectListModelBase* GroupBackends() const { return mGroupBackends; }
    /// Null out of range or while there are none.
    cGroupBackend* GroupBackend(int group) const;
    /// Zone below the mixes, input below the inputs (return below the returns); else null.
    cZoneInputCrossBackend* ZoneInputCrossBackend(int zone, int input) const;
    cZoneZoneCrossBackend* ZoneZoneCrossBackend(int to, int from) const;
    cZoneExpanderCrossBackend* ZoneExpanderCrossBackend(int zone, int expanderReturn) const;
    int NumberOfZoneInputCrossBackends() const { return mZoneInputCross.size(); }
    int NumberOfZoneZoneCrossBackends() const { return mZoneZoneCross.size(); }
    int NumberOfZoneExpanderCrossBackends() const { return mZoneExpanderCross.size(); }
    /// Every crosspoint of the kind makes its gain and mute drivers when it is on.
    void ConfirmAllZoneInputCrosspointAdditionalDrivers();
    void ConfirmAllZoneZoneCrosspointAdditionalDrivers();
    void ConfirmAllZoneExpanderCrosspointAdditionalDrivers();
    /// The zones' stereo pairs changed: every crosspoint of zone learns its role.
    void ZoneStereoChanged(int zone, bool stereo);

    /// Whether there are strips and each has made its links.
    bool AllInputChannelsLinked() const;
    /// An input pair's stereo flag changed: its two strips take their new roles.
    void InputStereoChanged(int pair, bool stereo);
    /// A patch changed: an input's source goes to its strip, inserts are refreshed.
    void PatchSourceChanged(int patchType, int indexNumber, int sourceType, int sourceNumber, int priorSourceType,
                            int priorSourceNumber);
    /// A zone's outputs as its backend lists them ("Full Range", then the crossover ways);
    /// empty while there is no zone backend.
    QStringList ZoneOutputLabels(int zone) const;

    // ---- Seams: what the graph lends the system manager ----
    /// The power-supply status hub whose parameters 4096 and 4097 psu1Good and psu2Good follow
    /// (borrowed; null to forget it).
    void SetPSUStatusHub(cParamHub* hub);
    bool PSU1Good() const;
    bool PSU2Good() const;
    /// The unit's clock backend the clock check reads (borrowed; null to forget it).
    void SetDateTimeManager(cUnitDateTimeInterface* manager);
    cUnitDateTimeInterface* DateTimeManager() const { return mDateTimeManager; }
    /// The date-and-time backend made for the connected unit, lent to the clock check; replaces
    /// any earlier one. Takes the poll lock.
    cDateTimeUIManager* CreateDateTimeUIManager();
    /// Forgets the backend (the clock check's too, when it is the one lent) and releases it.
    void ReleaseDateTimeUIManager();
    /// The unit's audio monitoring point (borrowed; null to forget it).
    void SetMonitoringPoint(cMonitoringPointInterface* monitoring) { mMonitoring = monitoring; }
    cMonitoringPointInterface* MonitoringPoint() const { return mMonitoring; }

signals:
    /// A backend of the table (its row index) was made or let go.
    void unitBackendChanged(int index);
    void clockSourceSelectorDriverChanged();
    void audioSyncLockDriverChanged();
    void delaySettingsUnitInputDriverChanged();
    void delaySettingsUnitZoneDriverChanged();
    void delaySettingsUnitXOverDriverChanged();
    void delaySettingsTemperatureDriverChanged();
    void dateTimeManagerChanged();
    void frontPanelBackendChanged();
    /// An upload from the Playback page: the folder of this file is the one to open next time.
    void audioFileChosen(QString path);
    void monitorPointInfoChanged();
    void psu1GoodChanged();
    void psu2GoodChanged();
    void inputChannelBackendsChanged();
    void inputChannelBackendsNoRHSChanged();
    void zoneChannelBackendsNoRHSChanged();
    void zoneChannelBackendsChanged();
    void groupBackendsChanged();
    /// A strip's name changed.
    void channelNameChanged();

public slots:
    /// The power-supply hub's first message: every strip makes its secondary links, in input
    /// order. Runs once per connection.
    void unitInitialConnectionCompletedSlot();

private:
    friend class cUnitObjectGraphTestPeer;

    // The graph's own rows and teardown steps, beside the backend table's; each under the poll
    // lock. Their order is BuildOrder's and TeardownOrder's.
    void MakeMeterRepeater(cAnnouncements& later);
    void MakeMeterHub(cAnnouncements& later);
    void LinkMeterRepeater(cAnnouncements& later);
    void FollowUnitEventLog(cAnnouncements& later);
    void MakeMixerHubs(cAnnouncements& later);
    void MakeAssignsHub(cAnnouncements& later);
    void MakeNameHubs(cAnnouncements& later);
    void MakePortBSocketTypeHub(cAnnouncements& later);
    void MakeOutputPolarityHub(cAnnouncements& later);
    void MakeClockDrivers(cAnnouncements& later);
    /// The patch tables of the connected unit, wired to the strips.
    void MakeChannelMapperManager(cAnnouncements& later);
    void MakeDelaySettings(cAnnouncements& later);
    /// The priority ducker's hub with the drivers of every input and mix, to the unit's ducker.
    void MakePriorityDuckerHub(cAnnouncements& later);
    void MakeMonitoringPoint(cAnnouncements& later);
    /// After the expander and Port B backends it reads, before the strips that follow it.
    void MakeChannelStatusBackend(cAnnouncements& later);
    void MakeAndListInputChannelBackends(cAnnouncements& later);
    void MakeZoneChannelBackends(cAnnouncements& later);
    void MakeZoneInputCrossBackends(cAnnouncements& later);
    void MakeGroupBackends(cAnnouncements& later);
    void RetargetNameHubs(cAnnouncements& later);
    /// The zone-by-zone and zone-by-return crosspoints; then every strip takes its crosspoints.
    void MakeZoneZoneAndExpanderCrossBackends(cAnnouncements& later);
    void RetargetMixerHubs(cAnnouncements& later);
    void MakePSUStatusHub(cAnnouncements& later);
    void ReleaseFrontPanelBackend(cAnnouncements& later);
    void ReleaseChannelStatusBackend(cAnnouncements& later);
    void ReleaseMonitoringPoint(cAnnouncements& later);
    void ReleaseDelaySettings(cAnnouncements& later);
    void ReleasePriorityDuckerHub(cAnnouncements& later);
    void ReleaseMixerAndPSUHubs(cAnnouncements& later);
    void ReleaseUnitEventLog(cAnnouncements& later);
    void ReleaseMeterRepeater(cAnnouncements& later);
    void ReleaseClockDrivers(cAnnouncements& later);
    void ReleaseNameAndSocketHubs(cAnnouncements& later);
    void ReleaseStrips(cAnnouncements& later);
    /// The crosspoints into zones from inputs, the groups, then the other crosspoints.
    void ReleaseCrosspointsAndGroups(cAnnouncements& later);
    void ReleaseChannelMapperManager(cAnnouncements& later);
    void ReleaseAssignsHub(cAnnouncements& later);
    void AnnounceNoRHSLists(cAnnouncements& later);
    void ReleaseMeterHub(cAnnouncements& later);

    /// A row of the backend table: made and announced; let go, announced gone.
    void MakeBackend(int index, sUnitBackendContext& context);
    void ReleaseBackend(int index, sUnitBackendContext& context);

    /// The strips, each with its patched source; poll lock held. Listed by the caller.
    QList<cInputChannelBackend*> MakeInputChannelBackends();
    /// The parent of this connection's crosspoints, made on first use.
    QObject* CrosspointParent();
    void WireCrosspoints();
    /// Each input's and zone's name and colour changes reach the crosspoints that show them.
    void FanOutChannelNamesToCrosspoints();
    void ListInputChannelBackends(const QList<cInputChannelBackend*>& strips, cAnnouncements& later);
    /// The date-and-time backend, lent to the clock check; poll lock held.
    void MakeDateTimeUIManager(cAnnouncements& later);
    void ReleaseDateTimeUIManager(cAnnouncements& later);
    /// Follows the hub's two power-supply drivers (none for null).
    void FollowPSUDrivers(cParamHub* hub, cAnnouncements& later);

    cConnectedUnit& mUnit;
    const cUnitFacts& mFacts;
    cEventLogView& mEventLog;
    cUnitClockListener& mClock;

    // The backends of the table, by row index; each let go by its row.
    std::vector<QObject*> mBackends;
    // The build under way: whether the unit is on the network, the path prefix of its objects.
    bool mUnitOnNetwork = false;
    std::string mPathPrefix;
    tNetOwnerPtr<cDateTimeUIManager> mDateTimeUIManager;
    tNetObjectPtr<cMeteringRepeaterBase> mMeterRepeater;
    tNetObjectPtr<cMeterHub> mMeterHub;
    cFrontPanelBackend* mFrontPanelBackend = nullptr;
    cChannelStatusBackend* mChannelStatusBackend = nullptr;
    tNetOwnerPtr<cParamHub> mMixerHub;
    tNetOwnerPtr<cParamHub> mMixMixerHub;
    tNetOwnerPtr<cParamHub> mExpanderReturnMixerHub;
    tNetOwnerPtr<cAssignsHub> mAssignsHub;
    tNetOwnerPtr<cParamHub> mInputNamesHub;
    tNetOwnerPtr<cParamHub> mZoneNamesHub;
    tNetOwnerPtr<cParamHub> mGroupNamesHub;
    tNetOwnerPtr<cParamHub> mOutputPolarityHub;
    tNetOwnerPtr<cParamHub> mPortBSocketTypeHub;
    std::unique_ptr<cQtIntegerSwitchDriver, sDestroyDriverLater> mClockSourceSelectorDriver;
    std::unique_ptr<cQtBooleanSwitchDriver, sDestroyDriverLater> mAudioSyncLockDriver;
    // Released with its own UnregisterAndDeleteLater.
    cMonitoringNetObject* mMonitoringNetObject = nullptr;
    tNetOwnerPtr<cChannelMapperManager> mChannelMapperManager;
    tNetOwnerPtr<cParamHub> mDelaySettingsHub;
    tNetOwnerPtr<cParamHub> mPriorityDuckerHub;
    tNetOwnerPtr<cParamHub> mPSUStatusHub;
    // Drivers of the hubs above: they go with their hub.
    cParamHubUBYTEDriver* mDelaySettingsUnitInputDriver = nullptr;
    cParamHubUBYTEDriver* mDelaySettingsUnitZoneDriver = nullptr;
    cParamHubUBYTEDriver* mDelaySettingsUnitXOverDriver = nullptr;
    cParamHubCCDriver* mDelaySettingsTemperatureDriver = nullptr;
    // The power-supply hub's drivers go with the hub, which may be released first.
    QPointer<cParamHubBoolDriver> mPSU1Driver;
    QPointer<cParamHubBoolDriver> mPSU2Driver;
    // The input strips (owned: released one by one, deleted later).
    cQmlObjectListModel<cInputChannelBackend>* mInputChannelBackends;
    cQmlObjectListModel<cZoneChannelBackend>* mZoneChannelBackends;
    cQmlObjectListModel<cGroupBackend>* mGroupBackends;
    // The crosspoints: zone × inputs + input, to × mixes + from, zone × returns + return.
    QList<cZoneInputCrossBackend*> mZoneInputCross;
    QList<cZoneZoneCrossBackend*> mZoneZoneCross;
    QList<cZoneExpanderCrossBackend*> mZoneExpanderCross;
    // The crosspoints' QObject parent (a child of the unit's backend parent): deleted later as one,
    // it takes them all in one event rather than one event each (and, deleted at a quit with its
    // event still posted, scans the posted events once rather than once per crosspoint).
    QObject* mCrosspointParent = nullptr;
    // The strips of the build under way, before they are listed (from the input strips' row to
    // the crosspoints' wiring).
    QList<cInputChannelBackend*> mInputChannelBackendsBeingBuilt;
    QList<cZoneChannelBackend*> mZoneChannelBackendsBeingBuilt;
    int mCrossInputs = 0;
    int mCrossMixes = 0;
    int mCrossReturns = 0;
    // Borrowed while a unit is connected.
    cUnitDateTimeInterface* mDateTimeManager = nullptr;
    cMonitoringPointInterface* mMonitoring = nullptr;
    bool mInitialConnectionCompleted = false;
};

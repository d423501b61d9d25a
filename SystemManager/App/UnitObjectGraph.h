#pragma once

#include "QtGUIComponents/QmlObjectListModel.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <memory>

class cAssignGridBackend;
class cAssignsHub;
class cAECBackend;
class cAMMManagerBackend;
class cAudioPlaybackBackend;
class cChannelMapperManager;
class cChromaticMeterBackend;
class cCopyResetBackend;
class cConnectedUnit;
class cDateTimeUIManager;
class cDirectOutFormBackend;
class cIOGridBackend;
class cEventLogView;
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

/// Lets go of a switch driver the way the graph's switch drivers go: its networked object at
/// once, the QObject with the event loop.
struct sDestroyDriverLater
{
    template <typename tDriver> void operator()(tDriver* driver) const
    {
        driver->DestroyDriver();
        driver->deleteLater();
    }
};

/// The per-unit object graph: everything the editor builds to mirror the connected unit (the
/// unit's clock backend, the meter repeater, the parameter hubs, the clock and delay drivers,
/// the patch tables and the input strips), made in its fixed order and taken down in its fixed
/// order, each time under the poll lock and announced once the lock is released. Owned by the
/// system manager, which lends it the unit's facts and the event-log view; GUI thread.
class cUnitObjectGraph : public QObject
{
    Q_OBJECT

public:
    /// unit: what the backends built here are given; clock: told what the unit's clock backend
    /// reads.
    cUnitObjectGraph(cConnectedUnit& unit, const cUnitFacts& facts, cEventLogView& eventLog,
                     cUnitClockListener& clock, QObject* parent = nullptr);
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
    /// Waits up to about a second for the system builder to finish the link it works on.
    static void WaitForSystemBuilder();

    cParamHub* MixerHub() const { return mMixerHub.get(); }
    cParamHub* MixMixerHub() const { return mMixMixerHub.get(); }
    cParamHub* ExpanderReturnMixerHub() const { return mExpanderReturnMixerHub.get(); }
    cParamHub* InputNamesHub() const { return mInputNamesHub.get(); }
    /// The editor's mirror of the unit's assignments; null while there is none.
    cAssignsHub* AssignsHub() const { return mAssignsHub.get(); }
    /// The Assign screens' grid; null while there is none.
    cAssignGridBackend* AssignGrid() const { return mAssignGrid; }
    cParamHub* ZoneNamesHub() const { return mZoneNamesHub.get(); }
    cParamHub* GroupNamesHub() const { return mGroupNamesHub.get(); }
    cParamHub* OutputPolarityHub() const { return mOutputPolarityHub.get(); }
    cParamHub* DelaySettingsHub() const { return mDelaySettingsHub.get(); }
    cParamHub* PriorityDuckerHub() const { return mPriorityDuckerHub.get(); }
    cParamHub* PSUStatusHub() const { return mPSUStatusHub.get(); }
    cChannelMapperManager* ChannelMapperManager() const { return mChannelMapperManager.get(); }
    cMeteringRepeaterBase* MeterRepeater() const { return mMeterRepeater.get(); }
    cMeterHub* MeterHub() const { return mMeterHub.get(); }
    cCopyResetBackend* CopyResetBackend() const { return mCopyResetBackend.get(); }
    cDirectOutFormBackend* DirectOutFormBackend() const { return mDirectOutFormBackend; }
    /// The I/O patch grid (row 52); null while there is no graph.
    cIOGridBackend* IOGrid() const { return mIOGrid.get(); }
    QObject* ClockSourceSelectorDriver() const;
    QObject* AudioSyncLockDriver() const;
    QObject* DelaySettingsUnitInputDriver() const;
    QObject* DelaySettingsUnitZoneDriver() const;
    QObject* DelaySettingsUnitXOverDriver() const;
    QObject* DelaySettingsTemperatureDriver() const;
    cSignalGeneratorBackend* SignalGeneratorBackend() const { return mSignalGeneratorBackend.get(); }
    cSceneCrossfadeBackend* SceneCrossfadeBackend() const { return mSceneCrossfadeBackend.get(); }
    cAudioPlaybackBackend* AudioPlaybackBackend() const { return mAudioPlaybackBackend.get(); }
    cSceneManagerBackend* SceneManagerBackend() const { return mSceneManagerBackend.get(); }
    cScheduledEventsManagerBackend* ScheduledEventsManagerBackend() const
    {
        return mScheduledEventsManagerBackend.get();
    }
    cRoomsBackend* RoomsBackend() const { return mRoomsBackend.get(); }
    /// The analyser of the monitor signal; null while there is none.
    cRTABackend* RTABackend() const { return mRTABackend; }
    cChromaticMeterBackend* ChromaticMeterBackend() const { return mChromaticMeterBackend.get(); }
    cSSLMIDIBackend* SSLMIDIBackend() const { return mSSLMIDIBackend.get(); }
    cMeteringBallisticsBackend* MeteringBallisticsBackend() const { return mMeteringBallisticsBackend.get(); }
    /// The unit's monitoring point as the graph made it; null while there is none.
    cMonitoringNetObject* MonitoringNetObject() const { return mMonitoringNetObject; }
    cAMMManagerBackend* AMMManagerBackend() const { return mAMMManagerBackend.get(); }
    /// Null without echo-cancellation channels.
    cAECBackend* AECBackend() const { return mAECBackend.get(); }

    /// The power-supply hub's first message has arrived: the unit's objects are reached.
    bool InitialConnectionCompleted() const { return mInitialConnectionCompleted; }
    /// The connection's last step: the editor's repeater takes the unit's raw meter blocks, and
    /// the meter hub is linked to them.
    void StartMetering();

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
    /// Rows 45 to 50 for the strips listed already (under the poll lock), the groups listed at
    /// once.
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
    void clockSourceSelectorDriverChanged();
    void audioSyncLockDriverChanged();
    void delaySettingsUnitInputDriverChanged();
    void delaySettingsUnitZoneDriverChanged();
    void delaySettingsUnitXOverDriverChanged();
    void delaySettingsTemperatureDriverChanged();
    void signalGeneratorBackendChanged();
    void sceneCrossfadeBackendChanged();
    void roomsBackendChanged();
    void rtaBackendChanged();
    void chromaticMeterBackendChanged();
    void sslMIDIBackendChanged();
    void meteringBallisticsBackendChanged();
    void copyResetBackendChanged();
    void directOutFormBackendChanged();
    void ioGridChanged();
    void ammManagerBackendChanged();
    void aecBackendChanged();
    void dateTimeManagerChanged();
    void audioPlaybackBackendChanged();
    void sceneManagerChanged();
    void scheduledEventsManagerChanged();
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
    void assignGridChanged();
    /// A strip's name changed.
    void channelNameChanged();

public slots:
    /// The power-supply hub's first message: every strip makes its secondary links, in input
    /// order. Runs once per connection.
    void unitInitialConnectionCompletedSlot();

private:
    friend class cUnitObjectGraphTestPeer;
    class cAnnouncements;

    /// The patch tables of the connected unit, wired to the strips; poll lock held.
    void MakeChannelMapperManager();
    /// The priority ducker's hub with the drivers of every input and mix, to the unit's ducker;
    /// poll lock held.
    void MakePriorityDuckerHub();
    /// The strips, each with its patched source; poll lock held. Listed by the caller.
    QList<cInputChannelBackend*> MakeInputChannelBackends();
    void MakeZoneChannelBackends(cAnnouncements& later);
    /// Rows 45, 46, 48, 49 and 50: the crosspoints, the groups, and the strips' crosspoint lists.
    void MakeZoneInputCrossBackends();
    void MakeGroupBackends(cAnnouncements& later);
    void MakeZoneZoneAndExpanderCrossBackends();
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

    tNetOwnerPtr<cDateTimeUIManager> mDateTimeUIManager;
    tNetOwnerPtr<cCopyResetBackend> mCopyResetBackend;
    tNetObjectPtr<cMeteringRepeaterBase> mMeterRepeater;
    tNetObjectPtr<cMeterHub> mMeterHub;
    // A child of the backends' parent, deleted later once its drivers are destroyed.
    cDirectOutFormBackend* mDirectOutFormBackend = nullptr;
    tNetOwnerPtr<cIOGridBackend> mIOGrid;
    tNetOwnerPtr<cAudioPlaybackBackend> mAudioPlaybackBackend;
    tNetOwnerPtr<cSceneManagerBackend> mSceneManagerBackend;
    tNetOwnerPtr<cScheduledEventsManagerBackend> mScheduledEventsManagerBackend;
    tNetOwnerPtr<cParamHub> mMixerHub;
    tNetOwnerPtr<cParamHub> mMixMixerHub;
    tNetOwnerPtr<cParamHub> mExpanderReturnMixerHub;
    tNetOwnerPtr<cAssignsHub> mAssignsHub;
    // A child of the backends' parent, deleted later.
    cAssignGridBackend* mAssignGrid = nullptr;
    tNetOwnerPtr<cParamHub> mInputNamesHub;
    tNetOwnerPtr<cParamHub> mZoneNamesHub;
    tNetOwnerPtr<cParamHub> mGroupNamesHub;
    tNetOwnerPtr<cParamHub> mOutputPolarityHub;
    std::unique_ptr<cQtIntegerSwitchDriver, sDestroyDriverLater> mClockSourceSelectorDriver;
    std::unique_ptr<cQtBooleanSwitchDriver, sDestroyDriverLater> mAudioSyncLockDriver;
    tNetOwnerPtr<cSignalGeneratorBackend> mSignalGeneratorBackend;
    tNetOwnerPtr<cSceneCrossfadeBackend> mSceneCrossfadeBackend;
    tNetOwnerPtr<cRoomsBackend> mRoomsBackend;
    // Released with their own UnregisterAndDeleteLater.
    cRTABackend* mRTABackend = nullptr;
    tNetOwnerPtr<cChromaticMeterBackend> mChromaticMeterBackend;
    tNetOwnerPtr<cSSLMIDIBackend> mSSLMIDIBackend;
    tNetOwnerPtr<cMeteringBallisticsBackend> mMeteringBallisticsBackend;
    cMonitoringNetObject* mMonitoringNetObject = nullptr;
    tNetOwnerPtr<cAMMManagerBackend> mAMMManagerBackend;
    tNetOwnerPtr<cAECBackend> mAECBackend;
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
    // The strips of the build under way, before they are listed (rows 38 to 50).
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

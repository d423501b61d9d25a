#pragma once

#include "Common/ChannelMapper/ChannelMapperDiscovery.h"
#include "Common/EventLog/TraceEvent.h"
#include "Common/Tether/TobrinStatusManager.h"
#include "Common/Misc/VDXUnitType.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "SystemManager/App/ConfigurationArchive.h"
#include "SystemManager/App/ConnectionRoad.h"
#include "SystemManager/App/DateTimeUIManager.h"
#include "SystemManager/App/EventLogView.h"
#include "SystemManager/App/OfflineRunner.h"
#include "SystemManager/FrontPanel/FrontPanelBackend.h"
#include "SystemManager/App/ProgramVersion.h"
#include "SystemManager/App/UnitFacts.h"
#include "SystemManager/App/UnitObjectGraph.h"
#include "SystemManager/App/UpdaterBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/MessageText.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QMetaMethod>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtGui/QColor>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class cAssignsHub;
class cAvailableUnit;
class cChannelMapperManager;
class cDiscoveryObject;
class cDiscoveryObjectBase;
class cEventLogClient;
class cHelpViewer;
class cInputChannelBackend;
class cMonitoringPointInterface;
class cParamHub;
class cParamHubBoolDriver;
class cUIUserProfileManager;
class cUnitDateTimeInterface;
class cVNNetTCPServer;
class cZRBox;
struct sAudioSource;
class QDateTime;
class QEvent;

class cXOverGraphBackend;
class cLibraryManager;

/// The application core and the root object of the QML interface (context property
/// "systemManager"): every property, signal and invokable the pages use, as a thin root over the
/// services that do the work: the unit's facts, the event-log view, the offline runner, the
/// per-unit object graph and the connection road. Itself it keeps the unit lists and recent
/// units, the busy flag, the keys, the mixer configuration and the small operations of the
/// pages; and it is what the services and the unit's backends ask (cConnectedUnit and the
/// services' listener interfaces). Made and deleted by the entry point, owned by native code;
/// lives on the GUI thread. Signals of the connection table reach it through queued connections
/// only.
class cSystemManager : public cQObjectCppOwned,
                       public cConnectedUnit,
                       private cConnectionRoadHost,
                       private cMixerConfigurationListener,
                       private cConfigurationArchiveHost,
                       private cUnitClockListener,
                       private cTobrinStatusManagerParent,
                       private cUpdaterHost
{
    Q_OBJECT

    // Build and platform constants.
    Q_PROPERTY(bool isDebugApp READ isDebugApp CONSTANT)
    Q_PROPERTY(bool allowFirmwareSelection READ allowFirmwareSelection CONSTANT)
    Q_PROPERTY(bool allowAECDirectRouting READ allowAECDirectRouting CONSTANT)
    Q_PROPERTY(bool allowOfflineVDXM READ allowOfflineVDXM CONSTANT)
    Q_PROPERTY(bool allowOfflineVDXT READ allowOfflineVDXT CONSTANT)
    Q_PROPERTY(bool showSplashScreen READ showSplashScreen CONSTANT)
    Q_PROPERTY(QString betaShowInfo READ betaShowInfo CONSTANT)
    Q_PROPERTY(bool useANGLEActiveStatus READ getUseANGLEActiveStatus WRITE setUseANGLEActiveStatus NOTIFY
                   useANGLEActiveStatusChanged)
    Q_PROPERTY(bool runningOnWindows READ runningOnWindows CONSTANT)
    Q_PROPERTY(bool isMac READ isMac CONSTANT)

    Q_PROPERTY(bool isBusy READ isBusy WRITE setBusy NOTIFY isBusyChanged)

    // The connection (the connection road).
    Q_PROPERTY(bool connectingToUnit READ connectingToUnit NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool connectedToUnit READ connectedToUnit NOTIFY connectionStatusChanged)
    Q_PROPERTY(
        int connectionCompletionPercent READ connectionCompletionPercent NOTIFY connectionCompletionPercentChanged)
    Q_PROPERTY(QString connectedUnitNameOrAddress READ connectedUnitNameOrAddress NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitName READ connectedUnitName NOTIFY connectedUnitNameChanged)
    Q_PROPERTY(int connectedUnitType READ connectedUnitType NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool isConnectedOffline READ isConnectedOffline NOTIFY isConnectedOfflineChanged)
    Q_PROPERTY(QString dIPSwitchWarning READ dIPSwitchWarning WRITE setDIPSwitchWarning NOTIFY dIPSwitchWarningChanged)
    Q_PROPERTY(QObject* userProfileManager READ userProfileManager NOTIFY userProfileManagerChanged)
    Q_PROPERTY(QObject* currentUserPermissions READ currentUserPermissions NOTIFY currentUserPermissionsChanged)
    Q_PROPERTY(QList<QObject*> inputChannelBackendsNoRHS READ inputChannelBackendsNoRHS NOTIFY
                   inputChannelBackendsNoRHSChanged)
    Q_PROPERTY(
        QList<QObject*> zoneChannelBackendsNoRHS READ zoneChannelBackendsNoRHS NOTIFY zoneChannelBackendsNoRHSChanged)
    Q_PROPERTY(
        cQmlObjectListModelBase* inputChannelBackends READ inputChannelBackends NOTIFY inputChannelBackendsChanged)
    Q_PROPERTY(cQmlObjectListModelBase* zoneChannelBackends READ zoneChannelBackends NOTIFY zoneChannelBackendsChanged)
    Q_PROPERTY(cQmlObjectListModelBase* groupBackends READ groupBackends NOTIFY groupBackendsChanged)
    // Drivers made for the connected unit (null otherwise; the object graph).
    Q_PROPERTY(
        QObject* clockSourceSelectorDriver READ clockSourceSelectorDriver NOTIFY clockSourceSelectorDriverChanged)
    Q_PROPERTY(QObject* signalGeneratorBackend READ signalGeneratorBackend NOTIFY signalGeneratorBackendChanged)
    Q_PROPERTY(QObject* sceneCrossfadeBackend READ sceneCrossfadeBackend NOTIFY sceneCrossfadeBackendChanged)
    Q_PROPERTY(QObject* ammManagerBackend READ ammManagerBackend NOTIFY ammManagerBackendChanged)
    Q_PROPERTY(QObject* rtaBackend READ rtaBackend NOTIFY rtaBackendChanged)
    // The crossover screens' graph, one for the whole editor.
    Q_PROPERTY(QObject* xoverGraphBackend READ xoverGraphBackend CONSTANT)
    // The preset library, one for the whole editor.
    Q_PROPERTY(cLibraryManager* libraryManager READ libraryManager CONSTANT)
    // The firmware updater, one for the whole editor.
    Q_PROPERTY(cUpdaterBackend* updaterBackend READ updaterBackend CONSTANT)
    Q_PROPERTY(QObject* chromaticMeterBackend READ chromaticMeterBackend NOTIFY chromaticMeterBackendChanged)
    Q_PROPERTY(QObject* sslMIDIBackend READ sslMIDIBackend NOTIFY sslMIDIBackendChanged)
    Q_PROPERTY(QObject* tobrinStatusBackendUnit READ tobrinStatusBackendUnit NOTIFY tobrinStatusBackendUnitChanged)
    Q_PROPERTY(QObject* portBBackend READ portBBackend NOTIFY portBBackendChanged)
    Q_PROPERTY(QObject* ipcHub READ ipcHub NOTIFY ipcHubChanged)
    Q_PROPERTY(QObject* internalGPIOManager READ internalGPIOManager NOTIFY internalGPIOManagerChanged)
    Q_PROPERTY(QObject* ipcPopoutManager READ ipcPopoutManager NOTIFY ipcPopoutManagerChanged)
    Q_PROPERTY(
        QObject* meteringBallisticsBackend READ meteringBallisticsBackend NOTIFY meteringBallisticsBackendChanged)
    Q_PROPERTY(QObject* emailNotificationBackend READ emailNotificationBackend NOTIFY emailNotificationBackendChanged)
    Q_PROPERTY(QObject* customControllerConfigTransferClient READ customControllerConfigTransferClient NOTIFY
                   customControllerConfigTransferClientChanged)
    Q_PROPERTY(QObject* aecBackend READ aecBackend NOTIFY aecBackendChanged)
    Q_PROPERTY(QObject* roomsBackend READ roomsBackend NOTIFY roomsBackendChanged)
    Q_PROPERTY(cFrontPanelBackend* frontPanelBackend READ frontPanelBackend NOTIFY frontPanelBackendChanged)
    Q_PROPERTY(QObject* copyResetBackend READ copyResetBackend NOTIFY copyResetBackendChanged)
    Q_PROPERTY(QObject* directOutFormBackend READ directOutFormBackend NOTIFY directOutFormBackendChanged)
    Q_PROPERTY(QObject* assignGrid READ assignGrid NOTIFY assignGridChanged)
    Q_PROPERTY(QObject* ioGrid READ ioGrid NOTIFY ioGridChanged)
    Q_PROPERTY(QObject* audioSyncLockDriver READ audioSyncLockDriver NOTIFY audioSyncLockDriverChanged)
    Q_PROPERTY(QObject* delaySettingsUnitInputDriver READ delaySettingsUnitInputDriver NOTIFY
                   delaySettingsUnitInputDriverChanged)
    Q_PROPERTY(
        QObject* delaySettingsUnitZoneDriver READ delaySettingsUnitZoneDriver NOTIFY delaySettingsUnitZoneDriverChanged)
    Q_PROPERTY(QObject* delaySettingsUnitXOverDriver READ delaySettingsUnitXOverDriver NOTIFY
                   delaySettingsUnitXOverDriverChanged)
    Q_PROPERTY(QObject* delaySettingsTemperatureDriver READ delaySettingsTemperatureDriver NOTIFY
                   delaySettingsTemperatureDriverChanged)

    // Unit lists.
    Q_PROPERTY(cQmlObjectListModelBase* availableUnitsForConnection READ availableUnitsForConnection NOTIFY
                   availableUnitsChanged)
    Q_PROPERTY(cQmlObjectListModelBase* availableRecentUnits READ availableRecentUnits NOTIFY availableUnitsChanged)
    Q_PROPERTY(cQmlObjectListModelBase* availableUnitsExcludingRecent READ availableUnitsExcludingRecent NOTIFY
                   availableUnitsChanged)
    Q_PROPERTY(QStringList unavailableRecentUnits READ unavailableRecentUnits NOTIFY unavailableRecentUnitsChanged)
    Q_PROPERTY(QStringList lastConnectedUnits READ lastConnectedUnits NOTIFY lastConnectedUnitsChanged)

    // Keys.
    Q_PROPERTY(bool shiftKeyDown READ shiftKeyDown NOTIFY shiftKeyDownChanged)
    Q_PROPERTY(bool controlKeyDown READ controlKeyDown NOTIFY controlKeyDownChanged)

    // The connected unit: identity and network settings (empty or false unless connected).
    Q_PROPERTY(QString connectedUnitIPAddress READ connectedUnitIPAddress NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitSubnet READ connectedUnitSubnet NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitGateway READ connectedUnitGateway NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitDNS1 READ connectedUnitDNS1 NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitDNS2 READ connectedUnitDNS2 NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool connectedUnitDHCPEnabled READ connectedUnitDHCPEnabled NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitFirmwareVersion READ connectedUnitFirmwareVersion NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitM4Version READ connectedUnitM4Version NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitIPAddressActual READ connectedUnitIPAddressActual NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitMACAddress READ connectedUnitMACAddress NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool connectedUnitHasPlayback READ connectedUnitHasPlayback NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool connectedUnitSupportsTether READ connectedUnitSupportsTether NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool connectedUnitIs64Channel READ connectedUnitIs64Channel NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
    // Its capacities and state.
    Q_PROPERTY(int unitNumberOfInputs READ unitNumberOfInputs NOTIFY unitNumberOfInputsChanged)
    Q_PROPERTY(int unitNumberOfMixes READ unitNumberOfMixes NOTIFY unitNumberOfMixesChanged)
    Q_PROPERTY(int unitNumberOfMicPres READ unitNumberOfMicPres NOTIFY unitNumberOfMicPresChanged)
    Q_PROPERTY(int unitNumberOfAECChannels READ unitNumberOfAECChannels NOTIFY unitNumberOfAECChannelsChanged)
    Q_PROPERTY(
        int unitNumberOfExpanderReturns READ unitNumberOfExpanderReturns NOTIFY unitNumberOfExpanderReturnsChanged)
    Q_PROPERTY(int unitNumberOfPlaybackSlots READ unitNumberOfPlaybackSlots NOTIFY unitNumberOfPlaybackSlotsChanged)
    Q_PROPERTY(bool hasAEC READ hasAEC NOTIFY hasAECChanged)
    Q_PROPERTY(bool psu1Good READ psu1Good NOTIFY psu1GoodChanged)
    Q_PROPERTY(bool psu2Good READ psu2Good NOTIFY psu2GoodChanged)
    Q_PROPERTY(QString monitorPointInfo READ monitorPointInfo NOTIFY monitorPointInfoChanged)
    Q_PROPERTY(int selectedGroup READ selectedGroup NOTIFY selectedGroupChanged)
    Q_PROPERTY(QObject* dateTimeManager READ dateTimeManager NOTIFY dateTimeManagerChanged)
    Q_PROPERTY(QObject* audioPlaybackBackend READ audioPlaybackBackend NOTIFY audioPlaybackBackendChanged)
    Q_PROPERTY(QObject* sceneManager READ sceneManager NOTIFY sceneManagerChanged)
    Q_PROPERTY(QObject* scheduledEventsManager READ scheduledEventsManager NOTIFY scheduledEventsManagerChanged)
    // Its mixer configuration.
    Q_PROPERTY(int numberOfZones READ numberOfZones NOTIFY numberOfZonesChanged)
    Q_PROPERTY(int numberOfSpareChannels READ numberOfSpareChannels NOTIFY numberOfSpareChannelsChanged)
    // The configuration archive (cConfigurationArchive).
    Q_PROPERTY(bool writingConfig READ writingConfig NOTIFY writingConfigChanged)
    Q_PROPERTY(bool restoringConfig READ restoringConfig NOTIFY restoringConfigChanged)
    Q_PROPERTY(int configProgress READ configProgress NOTIFY configProgressChanged)
    Q_PROPERTY(QStringList templateConfigList READ templateConfigList NOTIFY templateConfigsChanged)

    // The event-log view: lists of cEventLogItem, oldest first (see cEventLogView).
    Q_PROPERTY(QList<QObject*> eventLogUnit READ eventLogUnit NOTIFY eventLogUnitChanged)
    Q_PROPERTY(QList<QObject*> eventLogLocal READ eventLogLocal NOTIFY eventLogLocalChanged)
    Q_PROPERTY(QList<QObject*> eventLogCombined READ eventLogCombined NOTIFY eventLogCombinedChanged)
    // The same lists as row models (cEventLogListModel, role "record"), which the logs page shows.
    Q_PROPERTY(QObject* eventLogUnitModel READ eventLogUnitModel CONSTANT)
    Q_PROPERTY(QObject* eventLogLocalModel READ eventLogLocalModel CONSTANT)
    Q_PROPERTY(QObject* eventLogCombinedModel READ eventLogCombinedModel CONSTANT)
    // The longest texts the pages' fields take: the unit's own limits and the login password's.
    Q_PROPERTY(int maxUnitNameLength READ maxUnitNameLength CONSTANT)
    Q_PROPERTY(int maxNetworkTextLength READ maxNetworkTextLength CONSTANT)
    Q_PROPERTY(int maxAddressEntryLength READ maxAddressEntryLength CONSTANT)
    Q_PROPERTY(int maxPasswordLength READ maxPasswordLength CONSTANT)

public:
    /// The disconnection within the call, where no event loop runs on to finish it later (the
    /// program's exit, the build tools).
    void DisconnectNow() { mRoad.DisconnectNow(); }
    /// The show (configuration) versions a configuration may carry: 152, not 2.
    static constexpr UBYTE VALID_SHOW_VERSIONS[] = {1, 152, 3, 4, 5};
    static constexpr int BETA_VERSION_BASE = 200;
    static constexpr int SHOW_VERSION_WRITTEN_TO_CONFIG = 5;
    static constexpr int AUTO_TIME_SYNC_MAX_DISCREPANCY_SECONDS = 120;
    /// Editor preferences (INI settings).
    static const QString mLastConfigDirectoryKey;
    static const QString mLastAudioDirectoryKey;
    /// Inert in this system: stored, never read.
    static QString mANGLERegistryPath;
    static const QString mSettingsKeyANGLERendering;

    /// The find string the units of this system answer to.
    static constexpr const char* kUnitFindString = "Orvel Find";
    static constexpr int kMaxRecentUnits = 10;
    /// The system's own version text.
    static constexpr const char* kVersionText = nProgramVersion::kText;
    static constexpr int kMaxUnitNameLength = 16;
    /// The longest text of each network setting the unit keeps.
    static constexpr int kMaxNetworkTextLength = 15;
    /// The connect screen's address field.
    static constexpr int kMaxAddressEntryLength = 17;
    static constexpr int kNumberOfGroups = 32;

    /// Needs the framework initialised (router and system builder) and, for the unit lists,
    /// gMultiUnitFinder; takes the poll lock for the networked objects it makes.
    cSystemManager();
    /// Takes down the graph and the connection, then the services.
    ~cSystemManager() override;

    // ---- The services (for the program's tests and tools) ----
    cUnitFacts& Facts() { return mFacts; }
    cEventLogView& EventLog() { return mEventLog; }
    cOfflineRunner& Offline() { return mOffline; }
    cUnitObjectGraph& Graph() { return mGraph; }
    cConnectionRoad& Road() { return mRoad; }
    cConfigurationArchive& ConfigArchive() { return mConfigArchive; }

    static bool IsValidShowVersion(int version);

    bool isDebugApp() const { return false; }
    bool allowFirmwareSelection() const { return false; }
    bool allowAECDirectRouting() const { return false; }
    bool allowOfflineVDXM() const { return true; }
    bool allowOfflineVDXT() const { return true; }
    bool showSplashScreen() const { return true; }
    QString betaShowInfo() const { return QString(); }
    bool runningOnWindows() const { return false; }
    bool isMac() const { return true; }
    bool GetANGLEActiveStatus() const { return false; }
    bool getUseANGLEActiveStatus() const { return false; }
    /// Does nothing: the setting has no effect here.
    void setUseANGLEActiveStatus(bool) { }
    void SetANGLERegistryPath(const QString& path) { mANGLERegistryPath = path; }
    void StartTimeDelta(const char*) { }
    void ShowTimeDelta(const char*) { }

    bool isBusy() const { return mIsBusy; }
    void setBusy(bool busy);
    void SetIsBusy(bool busy) override { setBusy(busy); }
    void SetZoneMixConfigChangedBusy() override;

    // ---- The connected unit (cConnectedUnit) ----
    std::string ConnectedUnitPath(const char* name) const override { return mFacts.ConnectedUnitPath(name); }
    /// The path written into buffer of size bytes, NUL-terminated. False, reported, with an
    /// empty text, when it does not fit (a cut path would name another object).
    bool SetConnectedUnitPath(char* buffer, size_t size, const char* objectName) const
    {
        return mFacts.SetConnectedUnitPath(buffer, size, objectName);
    }
    int unitNumberOfInputs() const override { return mFacts.NumberOfInputs(); }
    int unitNumberOfMixes() const override { return mFacts.NumberOfMixes(); }
    int unitNumberOfMicPres() const override { return mFacts.NumberOfMicPres(); }
    int unitNumberOfLocalOutputs() const override { return mFacts.NumberOfLocalOutputs(); }
    int numberOfZones() const override;
    cSystemManagerMixerConfigurationDiscovery* MixerConfigurationDiscovery() const override
    {
        return mMixerConfigurationDiscovery.get();
    }
    cParamHub* MixerHub() const override { return mGraph.MixerHub(); }
    cParamHub* InputNamesHub() const override { return mGraph.InputNamesHub(); }
    cParamHub* PriorityDuckerHub() const override { return mGraph.PriorityDuckerHub(); }
    cParamHub* ZoneNamesHub() const override { return mGraph.ZoneNamesHub(); }
    cParamHub* MixMixerHub() const override { return mGraph.MixMixerHub(); }
    cParamHub* ExpanderReturnMixerHub() const override { return mGraph.ExpanderReturnMixerHub(); }
    // The channel status backend's answers; without it, as a unit that reports no I/O status.
    bool OutputChannelPresent(int patchType, int index) const override;
    bool AudioSourcePresent(const sAudioSource& source) const override;
    bool OutputChannelSupportsSRC(int patchType, int index) const override;
    bool OutputChannelSRCSharedPair(int patchType, int index) const override;
    bool OutputChannelSRCSharedPort(int patchType, int index) const override;
    cChannelStatus* ChannelStatus() const override;
    bool ConnectedOrConnectingOffline() const override { return isConnectedOrConnectingOffline(); }
    bool HasTetherLink() const override { return connectedUnitSupportsTether(); }
    int ConnectedUnitType() const override { return connectedUnitType(); }
    cTobrinStatusManagerParent* TobrinStatusParent() override { return this; }
    // cTobrinStatusManagerParent: the expander pages follow their own backends; nothing here.
    void DeviceStatusAboutToChange(cTobrinStatusManager::eTobrinLocation,
                                   const cTobrinStatusManager::sTobrinDeviceStatus*) override
    {
    }
    void DeviceStatusChanged(cTobrinStatusManager::eTobrinLocation,
                             const cTobrinStatusManager::sTobrinDeviceStatus*) override
    {
    }
    quint32 LoginPasswordHash() const override { return quint32(mRoad.PasswordHash()); }
    int FrontPanelSwitchesAndLEDs() const override { return numberOfFrontPanelSwitchesAndLEDs(); }
    cMultiUnitFinder* UnitFinder() const override;
    QObject* PolarityDriverForOutput(int patchType, int index) const override;
    bool UnitHasPlayback() const override { return connectedUnitHasPlayback(); }
    cParamHub* GroupNamesHub() const override { return mGraph.GroupNamesHub(); }
    cGroupBackend* GroupBackend(int group) const override;
    /// The assignment hub's group sets; none while there is no hub.
    bool CrosspointInGroup(int input, int zone, int group) const override;
    /// A group's name or colour changed: the grids that show groups refresh.
    void GroupNameColourChanged(int group) override;
    /// The editor's mirror of the unit's assignments; null while no unit is built.
    cAssignsHub* AssignsHub() const { return mGraph.AssignsHub(); }
    /// The connected unit's patch tables; null while no unit is connected.
    cChannelMapperManager* ChannelMapperManager() const override { return mGraph.ChannelMapperManager(); }
    cPatchTableInterface* PatchTable() const override;
    /// Null out of range or while no unit is connected.
    Q_INVOKABLE QObject* inputChannelBackend(int InputChannel) const override;
    /// Null out of range or while no unit is connected.
    Q_INVOKABLE QObject* zoneChannelBackend(int ZoneChannel) const override;
    /// The kind of input a source is: 1 digital with sample-rate conversion, 2 or 3 analogue with
    /// a mic pre, 0 neither (the channel status backend's answer; local inputs 2 without it).
    int AudioSourceInputType(const sAudioSource& source) const override;
    /// The routing screens' label of a source; every type has one.
    QString LabelForAudioSource(const sAudioSource& source) const override;
    QString LabelForAudioSource(ULONG sourceType, UWORD sourceNumber) const;
    /// The label of a patch destination (a cChannelMapperDiscovery::ePatchType) and its index.
    static QString LabelForPatch(int patchType, int index);
    /// An input channel's links are made: the progress moves through 68 to 99 % with its number,
    /// and the connection completes once every strip has reported.
    void InputChannelLinkCompleted(int channelNumber) override;
    /// A strip's name or colour changed.
    void InputNameColourChanged(int input) override;
    /// A zone's name or colour changed.
    void ZoneNameColourChanged(int zone) override;
    QObject* BackendParent() override { return this; }
    cConnectedUnitEvents& Events() override { return mUnitEvents; }

    // ---- Unit lists ----
    cQmlObjectListModelBase* availableUnitsForConnection() const { return mAvailableUnitsForConnection; }
    cQmlObjectListModelBase* availableRecentUnits() const { return mAvailableRecentUnits; }
    cQmlObjectListModelBase* availableUnitsExcludingRecent() const { return mAvailableUnitsExcludingRecent; }
    QStringList unavailableRecentUnits() const { return mUnavailableRecentUnits; }
    QStringList lastConnectedUnits() const { return mLastConnectedUnits; }
    /// A connection to name completed: it becomes the newest recent unit (at most 10 kept), the
    /// file is written and the lists rebuilt. A name holding a line break is reported and not
    /// kept: it would split the file.
    void UpdateLastConnected(const QString& name);

    bool shiftKeyDown() const { return mShiftKeyDown; }
    bool controlKeyDown() const { return mControlKeyDown; }

    // ---- The connection (the connection road) ----
    bool connectedToUnit() const { return mRoad.connectedToUnit(); }
    bool connectingToUnit() const { return mRoad.connectingToUnit(); }
    eConnectionState ConnectionState() const { return mRoad.ConnectionState(); }
    int connectionCompletionPercent() const { return mRoad.connectionCompletionPercent(); }
    QString connectedUnitName() const { return mRoad.connectedUnitName(); }
    QString connectedUnitNameOrAddress() const { return mRoad.connectedUnitNameOrAddress(); }
    int connectedUnitType() const { return mFacts.UnitType(); }
    bool isConnectedOffline() const { return mRoad.isConnectedOffline(); }
    bool isConnectedOrConnectingOffline() const { return mRoad.isConnectedOrConnectingOffline(); }
    QString dIPSwitchWarning() const { return mFacts.DIPSwitchWarning(); }
    void setDIPSwitchWarning(const QString& warning) { mFacts.SetDIPSwitchWarning(warning); }
    QObject* userProfileManager() const;
    cUIUserProfileManager* UserProfileManager() const { return mRoad.UserProfileManager(); }
    QObject* currentUserPermissions() const;
    /// The enquiry made by the connection road (null when not connecting or connected).
    cDiscoveryObject* DiscoveryObject() const { return mRoad.DiscoveryObject(); }
    /// The password hash every login compares (see cConnectionRoad).
    static ULONG EncryptPassword(const QString& password) { return cConnectionRoad::EncryptPassword(password); }
    /// Takes ownership of a unit built in this process (made and initialised under the poll
    /// lock). The next connectToUnit then asks it with an empty name, so every path is local;
    /// the connection's cleanup deletes it. Defined beside cOfflineRunner, where the unit's type
    /// is complete.
    void AdoptOfflineUnit(std::unique_ptr<cZRBox> root);
    cZRBox* OfflineUnitRoot() const { return mOffline.Root(); }
    /// Undoes a connection attempt or a connection (see cConnectionRoad).
    void CleanupAfterConnectionFailed() { mRoad.CleanupAfterConnectionFailed(); }

    // ---- Running a unit offline ----
    /// Start an offline unit of that size and connect to it; nothing while an offline unit is
    /// connected.
    Q_INVOKABLE void runOfflineOrvel();
    Q_INVOKABLE void runOfflinePemble();
    Q_INVOKABLE void runOfflineTavish();
    /// See cConnectionRoad::RunOffline.
    void RunOffline(nVDXUnitType::eVDXUnitType type) { mRoad.RunOffline(type); }
    /// The lock key of a size ("VDXLOfflineRunning", ...); null for any other type.
    static const char* OfflineInstanceLockKey(nVDXUnitType::eVDXUnitType type)
    {
        return cOfflineRunner::OfflineInstanceLockKey(type);
    }

    // ---- The per-unit object graph ----
    /// Builds everything the editor mirrors of the connected unit (the object graph), then
    /// selects input and group 0.
    void CreateStripsAndBanks() override;
    /// Takes it down again; what does not exist is skipped, so it may run at any time.
    void ClearModels() override { mGraph.Clear(); }
    /// One strip per unit input, listed at once (see cUnitObjectGraph).
    void CreateInputChannelBackends() { mGraph.CreateInputChannelBackends(); }
    void CreateZoneChannelBackends() { mGraph.CreateZoneChannelBackends(); }
    void CreateCrosspointsAndGroups() { mGraph.CreateCrosspointsAndGroups(); }
    QObject* clockSourceSelectorDriver() const { return mGraph.ClockSourceSelectorDriver(); }
    /// The connected unit's signal generators; null while no unit is connected.
    QObject* signalGeneratorBackend() const;
    QObject* sceneCrossfadeBackend() const;
    QObject* ammManagerBackend() const;
    QObject* rtaBackend() const;
    QObject* xoverGraphBackend() const;
    cLibraryManager* libraryManager() const { return mLibraryManager; }
    cUpdaterBackend* updaterBackend() const { return mUpdaterBackend; }
    QObject* chromaticMeterBackend() const;
    /// The connected unit's external-control security and credential upload.
    QObject* sslMIDIBackend() const;
    /// The devices on the unit's own expander port; null but on the 64-channel unit.
    QObject* tobrinStatusBackendUnit() const;
    /// The option card in the connected unit's Port B.
    QObject* portBBackend() const;
    QObject* ipcHub() const;
    QObject* internalGPIOManager() const;
    /// The on-screen controller simulators of the connected unit.
    QObject* ipcPopoutManager() const;
    QObject* meteringBallisticsBackend() const;
    /// The connected unit's e-mail settings; null while there is none.
    QObject* emailNotificationBackend() const;
    QObject* customControllerConfigTransferClient() const;
    QObject* aecBackend() const;
    cAECBackend* AECBackend() const override;
    QObject* roomsBackend() const;
    /// Copy and reset of processing settings, and the direct outputs' settings, of the connected
    /// unit; null while none is connected.
    QObject* copyResetBackend() const;
    QObject* directOutFormBackend() const;
    /// The Assign screens' grid; null while not connected.
    QObject* assignGrid() const;
    /// The I/O patch grid; null without a connected unit.
    QObject* ioGrid() const;
    QObject* audioSyncLockDriver() const { return mGraph.AudioSyncLockDriver(); }
    QObject* delaySettingsUnitInputDriver() const { return mGraph.DelaySettingsUnitInputDriver(); }
    QObject* delaySettingsUnitZoneDriver() const { return mGraph.DelaySettingsUnitZoneDriver(); }
    QObject* delaySettingsUnitXOverDriver() const { return mGraph.DelaySettingsUnitXOverDriver(); }
    QObject* delaySettingsTemperatureDriver() const { return mGraph.DelaySettingsTemperatureDriver(); }
    /// The strip of every unit input, in input order; empty while no unit is connected.
    cQmlObjectListModelBase* inputChannelBackends() const { return mGraph.InputChannelBackends(); }
    cQmlObjectListModelBase* zoneChannelBackends() const { return mGraph.ZoneChannelBackends(); }
    /// Null out of range or while no unit is connected.
    cInputChannelBackend* InputChannelBackend(int input) const { return mGraph.InputChannelBackend(input); }
    /// While connected, the input strips but the right halves of stereo pairs; else empty.
    QList<QObject*> inputChannelBackendsNoRHS() const;
    QList<QObject*> zoneChannelBackendsNoRHS() const;

    // ---- The mixer configuration ----
    /// Makes the editor's copy of the unit's mixer configuration for the unit's capacities,
    /// replacing any earlier one. Takes the poll lock.
    void CreateMixerConfigurationDiscovery() override;
    /// Disposes of the copy's hubs and drops it (nothing when there is none).
    void ReleaseMixerConfigurationDiscovery() override;
    int numberOfSpareChannels() const;
    Q_INVOKABLE QList<bool> inputsStereoConfig() const;
    Q_INVOKABLE QList<bool> zonesStereoConfig() const;
    Q_INVOKABLE QList<int> zonesXOverConfig() const;
    Q_INVOKABLE void setZonesConfig(int NumberOfZones, QList<bool> StereoPairs, QList<int> XOvers);
    /// From the mixer configuration once per input pair whose flag the unit changed.
    void InputStereoChanged(int pair, bool stereo) override;
    /// From the mixer configuration after every zone layout the unit reports.
    void ZonesMixConfigChanged(int previousNumberOfZones, bool zonesOrWaysChanged) override;
    /// Clears the monitoring point when there is one.
    void ClearMonitoringPoint() override;

    // ---- The configuration archive (see cConfigurationArchive) ----
    Q_INVOKABLE int availableWriteConfigOptions() const { return mConfigArchive.AvailableWriteConfigOptions(); }
    Q_INVOKABLE void writeConfig(QUrl Location, int ConfigOptions)
    {
        mConfigArchive.WriteConfig(Location, ConfigOptions);
    }
    Q_INVOKABLE void restoreConfig(QUrl Location) { mConfigArchive.RestoreConfig(Location); }
    Q_INVOKABLE void continueRestoreConfig(int ConfigOptions) { mConfigArchive.ContinueRestoreConfig(ConfigOptions); }
    Q_INVOKABLE void cancelRestoreConfig() { mConfigArchive.CancelRestoreConfig(); }
    Q_INVOKABLE void restoreTemplateConfig(int Index) { mConfigArchive.RestoreTemplateConfig(Index); }
    Q_INVOKABLE int configOptions() const { return mConfigArchive.ConfigOptions(); }
    /// The model name of the unit a configuration waiting to be restored was saved from.
    Q_INVOKABLE QString archivedUnitModelName() const { return mConfigArchive.ArchivedUnitModelName(); }
    bool writingConfig() const { return mConfigArchive.WritingConfig(); }
    bool restoringConfig() const { return mConfigArchive.RestoringConfig(); }
    int configProgress() const { return mConfigArchive.ConfigProgress(); }
    QStringList templateConfigList() const { return mConfigArchive.TemplateConfigList(); }
    void UpdateTemplateConfigs() { mConfigArchive.UpdateTemplateConfigs(); }

    // ---- Validators: they guide the pages, and the setters below apply them again ----
    /// A dotted IPv4 address (nAddressCheck::ParseDottedIPv4) whose last number is at most 254.
    Q_INVOKABLE static bool isIPAddressValid(QString IPAddress);
    /// 1 to 16 characters, without "/" and "\".
    Q_INVOKABLE static bool isUnitNameValid(QString Name);
    Q_INVOKABLE static bool isIPControllerNameValid(QString Name) { return isUnitNameValid(Name); }

    // ---- MIDI and custom IP message text (nMessageText) ----
    /// -1 valid; -50 valid but over 50 numbers; else the position of the last invalid number.
    Q_INVOKABLE static int verifyMIDIFromQString(QString Text, int Base)
    {
        return nMessageText::Verify(Text, Base, nMessageText::kMIDILimit);
    }
    Q_INVOKABLE static int verifyCustomIPMessageFromQString(QString Text, int Base)
    {
        return nMessageText::Verify(Text, Base, nMessageText::kCustomIPLimit);
    }
    /// As above with the scenes' limit of 1000 (-1000).
    Q_INVOKABLE static int verifyPresetCustomIPMessageFromQString(QString Text, int Base)
    {
        return nMessageText::Verify(Text, Base, nMessageText::kPresetCustomIPLimit);
    }
    Q_INVOKABLE static bool verifyCustomIPPlainString(QString Text)
    {
        return nMessageText::VerifyPlain(Text, nMessageText::kCustomIPLimit);
    }
    Q_INVOKABLE static bool verifyPresetCustomIPPlainString(QString Text)
    {
        return nMessageText::VerifyPlain(Text, nMessageText::kPresetCustomIPLimit);
    }
    Q_INVOKABLE static QList<int> convertMIDIFromQString(QString Text, int Base)
    {
        return nMessageText::ReadNumbers(Text, Base);
    }
    Q_INVOKABLE static QList<int> convertCustomIPFromQString(QString Text, int Base)
    {
        return nMessageText::ReadNumbers(Text, Base);
    }
    Q_INVOKABLE static QList<int> convertPlainStringToList(QString Text) { return nMessageText::PlainToList(Text); }
    Q_INVOKABLE static QString convertMIDIOrCustomIPToQString(QList<int> List, int Base)
    {
        return nMessageText::ListToText(List, Base);
    }
    Q_INVOKABLE static QString convertCustomIPToPlainQString(QList<int> List)
    {
        return nMessageText::ListToPlain(List);
    }

    // ---- The connected unit's identity and settings ----
    /// Sends a new name to the connected unit when it differs from its present one. A name the
    /// validator refuses, or that Latin-1 leaves empty, is reported and not sent.
    Q_INVOKABLE void changeUnitName(QString Name);
    /// Sends new network settings unless they equal the present ones. An address that is neither
    /// empty nor valid as typed is reported and nothing is sent: the unit writes these texts into
    /// its start-up script.
    Q_INVOKABLE void changeNetworkConfig(bool DHCPEnabled, QString NewIPAddress, QString NewSubnetMask,
                                         QString NewGateway, QString NewDNS1, QString NewDNS2);
    Q_INVOKABLE void requestUnitRestart();
    QString connectedUnitIPAddress() const;
    QString connectedUnitSubnet() const;
    QString connectedUnitGateway() const;
    QString connectedUnitDNS1() const;
    QString connectedUnitDNS2() const;
    bool connectedUnitDHCPEnabled() const;
    QString connectedUnitFirmwareVersion() const;
    QString connectedUnitM4Version() const;
    QString connectedUnitIPAddressActual() const;
    QString connectedUnitMACAddress() const;
    // cConnectedUnit: what the embedded recall popup asks of the connected unit.
    QString ConnectedUnitName() const override { return connectedUnitName(); }
    QString ConnectedUnitIPAddressActual() const override { return connectedUnitIPAddressActual(); }
    bool connectedUnitHasPlayback() const { return connectedToUnit(); }
    /// Only the 64-channel unit has the Tether link.
    bool connectedUnitSupportsTether() const { return connectedUnitIs64Channel(); }
    /// The System page shows the power supplies and the LPC firmware of this size only.
    bool connectedUnitIs64Channel() const
    {
        return connectedToUnit() && connectedUnitType() == nVDXUnitType::VDX_L_ORVEL;
    }

    // ---- Grid selections (the pickers); the tabs object goes to its caller (the QML engine) ----
    /// The 500 scenes, 50 a page (pages without data left out unless includeEmptyScenes); with
    /// withNoneChoice the top-level choice "None" (-1, -1).
    cGridSelectionTabsBackend* createSceneGridSelection(QString title, QObject* resultObject, int gridType,
                                                        int currentScene, bool withNoneChoice, bool noneChoiceActive,
                                                        bool includeEmptyScenes, bool multipleSelection) override;
    QString SceneName(int scene) const override;
    QString SceneLabel(int scene) const override;
    QList<QPair<int, QString>> PlaybackTracks() const override;
    bool PlaybackSplitMono() const override;
    cRoomsBackend* Rooms() const override;
    /// The unit's tracks, 32 a page, by unique index.
    Q_INVOKABLE cGridSelectionTabsBackend* createTrackGridSelection(QObject* ResultObject, int GridID,
                                                                    int CurrentUniqueIndex) override;
    /// Numbers Min to Max (every other one from Min when EvenOnly) on one page.
    Q_INVOKABLE cGridSelectionTabsBackend* createGenericNumberedGridSelection(QObject* ResultObject, QString Title,
                                                                              int GridID, int Min, int Max, int Columns,
                                                                              int CurrentValue, bool EvenOnly,
                                                                              int MinWidth);
    /// The outputs whose polarity is inverted, a page per output group; the system manager takes
    /// the result (gridItemsChanged).
    Q_INVOKABLE cGridSelectionTabsBackend* createOutputPolaritySelection();
    /// The polarity hub's driver of an output; none for another patch type, an index outside its
    /// group, or while there is no hub.
    cParamHubBoolDriver* OutputPolarityDriver(cChannelMapperDiscovery::ePatchType patchType, int index) const;
    /// The polarity grid's result: pairs of patch type and index in arrayResult, the new states
    /// in boolResult; a changed state goes to the unit on the next tick.
    Q_INVOKABLE void gridItemsChanged(int gridType, QList<int> arrayResult, QList<bool> boolResult);
    QString version() const { return QString::fromLatin1(kVersionText); }
    int unitNumberOfExpanderReturns() const override { return mFacts.NumberOfExpanderReturns(); }
    int unitNumberOfAECChannels() const { return mFacts.NumberOfAECChannels(); }
    int unitNumberOfPlaybackSlots() const { return mFacts.NumberOfPlaybackSlots(); }
    bool hasAEC() const { return mFacts.HasAEC(); }
    bool psu1Good() const { return mGraph.PSU1Good(); }
    bool psu2Good() const { return mGraph.PSU2Good(); }
    int selectedGroup() const { return mSelectedGroup; }

    // Seams: what the connection road makes for a unit and lends to the pages.
    /// The enquiry of the connected unit (borrowed; null when there is none).
    void SetDiscoveryObject(cDiscoveryObjectBase* enquiry) { mFacts.SetEnquiry(enquiry); }
    /// The power-supply status hub (borrowed; null to forget it): psu1Good and psu2Good follow
    /// its parameters 4096 and 4097.
    void SetPSUStatusHub(cParamHub* hub) { mGraph.SetPSUStatusHub(hub); }
    void SetMonitoringPoint(cMonitoringPointInterface* monitoring) { mGraph.SetMonitoringPoint(monitoring); }

    // ---- Playback and scenes (null while no unit is connected) ----
    QObject* audioPlaybackBackend() const;
    QObject* sceneManager() const;
    QObject* scheduledEventsManager() const;

    // ---- Clock ----
    /// Borrows the unit's clock backend (null to forget it); a QObject backend is published as
    /// the QML property dateTimeManager.
    void SetDateTimeManager(cUnitDateTimeInterface* manager) { mGraph.SetDateTimeManager(manager); }
    QObject* dateTimeManager() const;
    /// Makes the connected unit's date-and-time backend and lends it to the clock check (see
    /// cUnitObjectGraph).
    cDateTimeUIManager* CreateDateTimeUIManager() { return mGraph.CreateDateTimeUIManager(); }
    void ReleaseDateTimeUIManager() { mGraph.ReleaseDateTimeUIManager(); }
    /// Sets the unit's clock to the local date and time, through the date-and-time manager.
    Q_INVOKABLE void syncUnitToLocalTime();
    /// Called when the unit's clock has been read: raises unitTimeSyncNeededSignal when it is
    /// more than 120 s off the local time (the local time stands in without a manager).
    void CheckUnitTimeAutoSync() override;
    /// The same against a given local time.
    void CheckUnitTimeAutoSyncAt(const QDateTime& localNow);

    // ---- Monitor point: do nothing without a monitoring point; a channel that names no input,
    // zone or crossover way is reported and ignored ----
    QString monitorPointInfo() const;
    Q_INVOKABLE void monitorInputPoint(int WhichInput, int WhichPoint);
    Q_INVOKABLE void monitorZonePoint(int WhichZone, int WhichPoint);
    Q_INVOKABLE void monitorXOverPoint(int WhichZone, int WhichWay, int WhichPoint);
    Q_INVOKABLE void monitorClear() { ClearMonitoringPoint(); }

    // ---- Crosspoints and groups: null out of range ----
    Q_INVOKABLE QObject* zoneInputCrossBackend(int ZoneChannel, int InputChannel) const override;
    Q_INVOKABLE QObject* zoneZoneCrossBackend(int ZoneToChannel, int ZoneFromChannel) const override;
    Q_INVOKABLE QObject* zoneExpanderCrossBackend(int ZoneChannel, int ExpanderReturn) const override;
    Q_INVOKABLE QObject* groupBackend(int WhichGroup) const;
    cQmlObjectListModelBase* groupBackends() const { return mGraph.GroupBackends(); }
    /// The assignment hub's group sets of the input's crosspoint into the zone changed.
    void CrosspointGroupAssignmentsChanged(int input, int zone) override;
    /// Every crosspoint of the kind that is on makes its gain and mute drivers now.
    Q_INVOKABLE void ConfirmAllZoneInputCrosspointAdditionalDrivers() override
    {
        mGraph.ConfirmAllZoneInputCrosspointAdditionalDrivers();
    }
    Q_INVOKABLE void ConfirmAllZoneZoneCrosspointAdditionalDrivers() override
    {
        mGraph.ConfirmAllZoneZoneCrosspointAdditionalDrivers();
    }
    Q_INVOKABLE void ConfirmAllZoneExpanderCrosspointAdditionalDrivers() override
    {
        mGraph.ConfirmAllZoneExpanderCrosspointAdditionalDrivers();
    }

    // ---- The event-log view ----
    QList<QObject*> eventLogUnit() const { return mEventLog.Unit(); }
    QList<QObject*> eventLogLocal() const { return mEventLog.Local(); }
    QList<QObject*> eventLogCombined() const { return mEventLog.Combined(); }
    QObject* eventLogUnitModel() const;
    QObject* eventLogLocalModel() const;
    QObject* eventLogCombinedModel() const;
    int maxUnitNameLength() const { return kMaxUnitNameLength; }
    int maxNetworkTextLength() const { return kMaxNetworkTextLength; }
    int maxAddressEntryLength() const { return kMaxAddressEntryLength; }
    int maxPasswordLength() const;
    const QList<QObject*>& SuppressedUnitEvents() const { return mEventLog.SuppressedUnitEvents(); }
    const QList<QObject*>& SuppressedLocalEvents() const { return mEventLog.SuppressedLocalEvents(); }
    cEventLogClient* UnitEventLogClient() const { return mEventLog.UnitClient(); }
    /// Has both logs add a suppression marker; without a unit client the unit list is emptied.
    Q_INVOKABLE void suppressOldEvents() { mEventLog.SuppressOldEvents(); }
    /// Writes the export text to the local file of Location (an existing file is replaced only
    /// once the whole text is written). Returns an empty text on success; otherwise the reason,
    /// which is also reported and shown.
    Q_INVOKABLE QString writeEventLogs(QUrl Location);
    /// The whole export text, as writeEventLogs writes it.
    QByteArray EventLogExportText() const;

    // ---- Help, windows, folders ----
    /// The help window, made on first use and kept; page: a file of the help folder with an
    /// optional anchor ("System.htm#System.Libraries"); empty: the page last shown.
    Q_INVOKABLE void showHelp();
    Q_INVOKABLE void showHelpContext(QString page);
    cHelpViewer* HelpViewer() const { return mHelpViewer.get(); }
    /// 8 for the 32-channel unit, 4 for the 16-channel unit, 0 otherwise.
    Q_INVOKABLE int numberOfFrontPanelSwitchesAndLEDs() const;
    /// The front-panel mirror: only on a 32/16-channel unit, and only one.
    Q_INVOKABLE void createFrontPanelBackend() { mGraph.CreateFrontPanelBackend(); }
    /// Takes the poll lock.
    Q_INVOKABLE void clearFrontPanelBackend() { mGraph.ClearFrontPanelBackend(); }
    cFrontPanelBackend* frontPanelBackend() const { return mGraph.FrontPanelBackend(); }
    Q_INVOKABLE void closingMainWindow();
    Q_INVOKABLE void launchAdditionalInstance();
    /// The remembered folders, or the documents folder when unset or gone.
    Q_INVOKABLE QString configDirectory() const;
    Q_INVOKABLE QString audioDirectory() const;
    void SetConfigDirectoryFromFile(const QString& file) override;
    void SetAudioDirectoryFromFile(const QString& file);

    /// The strip colour of index 0 to 7; above 7 reported, and the colour of index 0.
    Q_INVOKABLE QColor colourForIndex(int index) const;
    /// The text colour on that strip: white, black on 7; above 7 reported, and white.
    Q_INVOKABLE QColor contrastColourForIndex(int index) const;
    Q_INVOKABLE void removeRecentUnit(QString Name);
    Q_INVOKABLE void clearRecentUnits();
    Q_INVOKABLE void jumpToZonesConfig() { emit jumpToZonesConfigSignal(); }
    Q_INVOKABLE QString fileNameForQUrl(QUrl Url) const { return Url.toLocalFile(); }
    /// The question shown before disconnecting; empty when none is needed.
    Q_INVOKABLE QString disconnectFromUnitConfirm() const;

    /// Installed on the application: follows the Shift and Control modifiers of every event of
    /// every window; never consumes an event.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void isBusyChanged();
    void showMainDialogSignal(QString dialogMessage, bool jumpToUnitTab);
    void showMainDialogSignal(QString dialogMessage);
    /// showMainDialogSignal(QString, bool) under a name without an overload, for QML.
    void mainDialogRequested(QString dialogMessage, bool jumpToUnitTab);
    void jumpToZonesConfigSignal();
    /// Raised before the QML engine listens; arrives as errorOccurred from the event loop.
    void errorOccurredBeforeStartedSignal(int whichComboEntry, QString errorText);
    void errorOccurred(int whichComboEntry, QString errorText);
    void shiftKeyDownChanged();
    void controlKeyDownChanged();
    void lastConnectedUnitsChanged();
    void unavailableRecentUnitsChanged();
    void availableUnitsChanged();
    void useANGLEActiveStatusChanged();
    void connectionStatusChanged();
    void unitNumberOfInputsChanged();
    void unitNumberOfMixesChanged();
    void unitNumberOfMicPresChanged();
    void unitNumberOfAECChannelsChanged();
    void unitNumberOfExpanderReturnsChanged();
    void unitNumberOfPlaybackSlotsChanged();
    void hasAECChanged();
    void psu1GoodChanged();
    void psu2GoodChanged();
    void monitorPointInfoChanged();
    void selectedGroupChanged();
    void unitTimeSyncNeededSignal();
    void dateTimeManagerChanged();
    void audioPlaybackBackendChanged();
    void sceneManagerChanged();
    void scheduledEventsManagerChanged();
    void inputStereosChanged();
    void zoneStereosChanged();
    void numberOfZonesChanged();
    void numberOfSpareChannelsChanged();
    void forceCloseAllPopups();
    void inputChannelBackendsNoRHSChanged();
    void zoneChannelBackendsNoRHSChanged();
    void inputChannelBackendsChanged();
    void zoneChannelBackendsChanged();
    void groupBackendsChanged();
    void anyChannelChangedNameOrStereoStatus();
    /// The connection table's disconnection, handed on to the GUI thread.
    void HostDisconnectedInternalSignal(UWORD ConnectionId, std::string HostName);
    // Emitted by the pages (QML calls them) and answered by the main window.
    void forceViewToLatestError();
    void forceViewToLatestNotification();
    void forceViewToConnectionStatus();
    void connectionCompletionPercentChanged();
    void connectedUnitNameChanged();
    void isConnectedOfflineChanged();
    void dIPSwitchWarningChanged();
    void userProfileManagerChanged();
    void currentUserPermissionsChanged();
    void clockSourceSelectorDriverChanged();
    void signalGeneratorBackendChanged();
    void sceneCrossfadeBackendChanged();
    void ammManagerBackendChanged();
    void rtaBackendChanged();
    void chromaticMeterBackendChanged();
    void sslMIDIBackendChanged();
    void tobrinStatusBackendUnitChanged();
    void portBBackendChanged();
    void ipcHubChanged();
    void internalGPIOManagerChanged();
    void ipcPopoutManagerChanged();
    void meteringBallisticsBackendChanged();
    void emailNotificationBackendChanged();
    void customControllerConfigTransferClientChanged();
    void aecBackendChanged();
    void roomsBackendChanged();
    void frontPanelBackendChanged();
    void copyResetBackendChanged();
    void directOutFormBackendChanged();
    void assignGridChanged();
    void ioGridChanged();
    void audioSyncLockDriverChanged();
    void delaySettingsUnitInputDriverChanged();
    void delaySettingsUnitZoneDriverChanged();
    void delaySettingsUnitXOverDriverChanged();
    void delaySettingsTemperatureDriverChanged();
    /// Internal (the connection road's): the progress rose on the Syscall thread.
    void connectionCompletionPercentRaisedSignal();
    void unitEventOccurred();
    void localEventOccurred();
    void notificationOccurred();
    void oldEventsSuppressed();
    void eventLogUnitChanged();
    void eventLogLocalChanged();
    void eventLogCombinedChanged();
    void writingConfigChanged();
    void restoringConfigChanged();
    void configProgressChanged();
    void templateConfigsChanged();
    void showRestoreConfigOptions();
    void completedRestoringConfig();

public slots:
    /// Rebuilds the three unit lists from the units the finder sees, and the recent units not seen.
    void AvailableUnitsForConnectionChangedSlot();
    void showMainDialog(QString dialogMessage, bool jumpToUnitTab);
    /// Starts a connection; ignored while one is made or held.
    void connectToUnit(QString UnitName, QString UserName, QString Password);
    /// Logs another user in on the connected unit; the connection's own login stays.
    void changeUser(QString UserName, QString Password);
    void InitialEnquiryCompleteSlot() { mRoad.InitialEnquiryCompleteSlot(); }
    void UserProfilesReceivedSlot() { mRoad.UserProfilesReceivedSlot(); }
    void unitInitialConnectionCompletedSlot() { mGraph.unitInitialConnectionCompletedSlot(); }
    void unitConnectionCompleted() { mRoad.CompleteConnection(); }
    /// User-requested disconnection, carried out once the system builder is idle. Only while
    /// connected.
    void disconnectFromUnit() { mRoad.Disconnect(); }
    void errorOccurredBeforeStartedSlot(int whichComboEntry, QString errorText);
    /// The connection table's reports (queued). The connection road decides which connection is
    /// the unit's; until a unit is connected every report is about another connection, and
    /// reports about other connections are ignored.
    void HostLostComms(UWORD ConnectionId, std::string HostName);
    void HostDisconnected(UWORD ConnectionId, std::string HostName);
    void setInputsStereoConfig(QList<bool> StereoPairs);
    void groupSelected(int WhichGroup);
    /// A channel's name or stereo state changed: one anyChannelChangedNameOrStereoStatus follows
    /// 100 ms after the first of a burst.
    void anyChannelChangedNameOrStereoStatusSlot();
    void anyChannelChangedNameOrStereoStatusCheckFinishedSlot();
    /// A patch changed: an input's source goes to its strip.
    void PatchSourceChangedSlot(int PatchType, int IndexNumber, int SourceType, int SourceNumber, int PriorSourceType,
                                int PriorSourceNumber);
    // From the event-log clients (see cEventLogView).
    void PriorEventsOccurredLocal(QList<sTraceEvent> Events, bool Last);
    void EventOccurredLocal(sTraceEvent Event);
    void PriorEventsOccurredUnit(QList<sTraceEvent> Events, bool Last);
    void EventOccurredUnit(sTraceEvent Event);

private:
    // cConnectionRoadHost
    void ShowMainDialog(const QString& message, bool jumpToUnitTab) override;
    bool AllInputChannelsLinked() const override { return mGraph.AllInputChannelsLinked(); }
    void WhenSystemBuilderIdle(std::function<void()> step) override;
    void RememberConnectedUnit(const QString& name) override;
    void StartMetering() override { mGraph.StartMetering(); }
    // cConfigurationArchiveHost
    void StopMetering() override { mGraph.StopMetering(); }
    cParamHub* PSUStatusHub() const override { return mGraph.PSUStatusHub(); }
    cAudioPlaybackBackend* ConfigAudioBackend() const override { return mGraph.AudioPlaybackBackend(); }
    QObject* ConfigTransferClient() const override { return customControllerConfigTransferClient(); }
    bool IsConnectedToUnit() const override { return connectedToUnit(); }
    // cUpdaterHost
    ULONG UpdaterPasswordHash(const QString& password) const override { return EncryptPassword(password); }
    QString UpdaterFoundUnitVersion(const QString& unitName) const override;
    void UpdaterShowMainDialog(const QString& message) override { showMainDialog(message, false); }

    /// Has each service's change signals announce the root's own.
    void ForwardServiceSignals();
    /// The object graph's backend that the property shows (App/UnitBackendTable.h).
    QObject* UnitBackend(const char* property) const;
    void ReadLastConnectedUnits();
    void WriteLastConnectedUnits();
    /// A text of the connected unit's identity record; empty unless connected.
    QString ConnectedIdentity(const char* (cDiscoveryObjectBase::*getter)() const) const;

    bool mIsBusy = false;
    bool mZoneMixConfigChangedBusy = false;
    int mSelectedInput = 0;
    int mSelectedGroup = 0;
    QStringList mLastConnectedUnits; // newest first
    cQmlObjectListModel<cAvailableUnit>* mAvailableUnitsForConnection = nullptr;
    cQmlObjectListModel<cAvailableUnit>* mAvailableRecentUnits = nullptr;
    cQmlObjectListModel<cAvailableUnit>* mAvailableUnitsExcludingRecent = nullptr;
    QStringList mUnavailableRecentUnits;
    bool mShiftKeyDown = false;
    bool mControlKeyDown = false;
    bool mNameOrStereoCheckPending = false;
    QList<bool> mZoneStereoShown; // per pair of zones in use, as last announced
    std::unique_ptr<cHelpViewer> mHelpViewer;

    // The services, in the order they are made (each may lean on those before it) and taken
    // down in the reverse order.
    cConnectedUnitEvents mUnitEvents;
    cUnitFacts mFacts;
    cEventLogView mEventLog;
    cOfflineRunner mOffline;
    std::unique_ptr<cSystemManagerMixerConfigurationDiscovery> mMixerConfigurationDiscovery;
    cUnitObjectGraph mGraph;
    // The change signal of each backend of the table, by row index.
    std::vector<QMetaMethod> mUnitBackendSignals;
    cConnectionRoad mRoad;
    cConfigurationArchive mConfigArchive{*this};
    // Made last by the constructor; a child, deleted with the system manager.
    cXOverGraphBackend* mXOverGraphBackend = nullptr;
    // Made after the crossover graph; deleted first by the destructor, while the framework runs.
    cLibraryManager* mLibraryManager = nullptr;
    cUpdaterBackend* mUpdaterBackend = nullptr;
};

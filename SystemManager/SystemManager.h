#pragma once

#include "Common/EventLog/TraceEvent.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "Common/Misc/VDXUnitType.h"
#include "SystemManager/ConnectedUnit.h"
#include "SystemManager/ParamHub.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QSharedMemory>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QColor>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

class cAvailableUnit;
class cChannelMapperManager;
class cInputChannelBackend;
class cDateTimeUIManager;
class cDiscoveryObject;
class cDiscoveryObjectBase;
class cDottedIPAddressConnectionCheck;
class cEventLogClient;
class cEventLogItem;
class cHelpViewer;
class cMeteringRepeaterBase;
class cMonitoringPointInterface;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubUBYTEDriver;
class cQtBooleanSwitchDriver;
class cQtIntegerSwitchDriver;
class cSystemManagerChannels;
class cSystemManagerMixerConfigurationDiscovery;
class cUIUserProfileManager;
class cUnitDateTimeInterface;
class cUserPermissionsQuery;
class cVNNetTCPServer;
class cZRBox;
struct sAudioSource;
class QDateTime;
class QEvent;

/// The application core and the root object of the QML interface (context property
/// "systemManager"): the units that can be connected, the recently connected units, the state of
/// the connection and everything built for the connected unit. Made and deleted by the entry
/// point, owned by native code; lives on the GUI thread, where all its operations run, except
/// ParamHubUpdateCallback (Syscall thread). Signals of the connection table reach it through
/// queued connections only.
class cSystemManager : public cQObjectCppOwned, public cParamHubUpdateCallback, public cConnectedUnit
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

    // The connection.
    Q_PROPERTY(bool connectingToUnit READ connectingToUnit NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool connectedToUnit READ connectedToUnit NOTIFY connectionStatusChanged)
    Q_PROPERTY(int connectionCompletionPercent READ connectionCompletionPercent NOTIFY
                   connectionCompletionPercentChanged)
    Q_PROPERTY(QString connectedUnitNameOrAddress READ connectedUnitNameOrAddress NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString connectedUnitName READ connectedUnitName NOTIFY connectedUnitNameChanged)
    Q_PROPERTY(int connectedUnitType READ connectedUnitType NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool isConnectedOffline READ isConnectedOffline NOTIFY isConnectedOfflineChanged)
    Q_PROPERTY(QString dIPSwitchWarning READ dIPSwitchWarning WRITE setDIPSwitchWarning NOTIFY
                   dIPSwitchWarningChanged)
    Q_PROPERTY(QObject* userProfileManager READ userProfileManager NOTIFY userProfileManagerChanged)
    Q_PROPERTY(QObject* currentUserPermissions READ currentUserPermissions NOTIFY currentUserPermissionsChanged)
    Q_PROPERTY(QList<QObject*> inputChannelBackendsNoRHS READ inputChannelBackendsNoRHS NOTIFY
                   inputChannelBackendsNoRHSChanged)
    Q_PROPERTY(QList<QObject*> zoneChannelBackendsNoRHS READ zoneChannelBackendsNoRHS NOTIFY
                   zoneChannelBackendsNoRHSChanged)
    Q_PROPERTY(cQmlObjectListModelBase* inputChannelBackends READ inputChannelBackends NOTIFY
                   inputChannelBackendsChanged)
    // Drivers made for the connected unit (null otherwise).
    Q_PROPERTY(QObject* clockSourceSelectorDriver READ clockSourceSelectorDriver NOTIFY
                   clockSourceSelectorDriverChanged)
    Q_PROPERTY(QObject* audioSyncLockDriver READ audioSyncLockDriver NOTIFY audioSyncLockDriverChanged)
    Q_PROPERTY(QObject* delaySettingsUnitInputDriver READ delaySettingsUnitInputDriver NOTIFY
                   delaySettingsUnitInputDriverChanged)
    Q_PROPERTY(QObject* delaySettingsUnitZoneDriver READ delaySettingsUnitZoneDriver NOTIFY
                   delaySettingsUnitZoneDriverChanged)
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
    Q_PROPERTY(QString version READ version CONSTANT)
    // Its capacities and state.
    Q_PROPERTY(int unitNumberOfInputs READ unitNumberOfInputs NOTIFY unitNumberOfInputsChanged)
    Q_PROPERTY(int unitNumberOfMixes READ unitNumberOfMixes NOTIFY unitNumberOfMixesChanged)
    Q_PROPERTY(int unitNumberOfMicPres READ unitNumberOfMicPres NOTIFY unitNumberOfMicPresChanged)
    Q_PROPERTY(int unitNumberOfAECChannels READ unitNumberOfAECChannels NOTIFY unitNumberOfAECChannelsChanged)
    Q_PROPERTY(int unitNumberOfExpanderReturns READ unitNumberOfExpanderReturns NOTIFY
                   unitNumberOfExpanderReturnsChanged)
    Q_PROPERTY(int unitNumberOfPlaybackSlots READ unitNumberOfPlaybackSlots NOTIFY unitNumberOfPlaybackSlotsChanged)
    Q_PROPERTY(bool hasAEC READ hasAEC NOTIFY hasAECChanged)
    Q_PROPERTY(bool psu1Good READ psu1Good NOTIFY psu1GoodChanged)
    Q_PROPERTY(bool psu2Good READ psu2Good NOTIFY psu2GoodChanged)
    Q_PROPERTY(QString monitorPointInfo READ monitorPointInfo NOTIFY monitorPointInfoChanged)
    Q_PROPERTY(int selectedGroup READ selectedGroup NOTIFY selectedGroupChanged)
    Q_PROPERTY(QObject* dateTimeManager READ dateTimeManager NOTIFY dateTimeManagerChanged)
    // Its mixer configuration.
    Q_PROPERTY(int numberOfZones READ numberOfZones NOTIFY numberOfZonesChanged)
    Q_PROPERTY(int numberOfSpareChannels READ numberOfSpareChannels NOTIFY numberOfSpareChannelsChanged)

    // ---- The event-log view (SystemManagerEventLog.cpp) ----
    // Lists of cEventLogItem, oldest first: the unit's and the editor's events since their last
    // suppression marker, and both merged in time order (sharing the items).
    Q_PROPERTY(QList<QObject*> eventLogUnit READ eventLogUnit NOTIFY eventLogUnitChanged)
    Q_PROPERTY(QList<QObject*> eventLogLocal READ eventLogLocal NOTIFY eventLogLocalChanged)
    Q_PROPERTY(QList<QObject*> eventLogCombined READ eventLogCombined NOTIFY eventLogCombinedChanged)

public:
    /// Items one side (unit or editor) keeps, shown and hidden together; a new event beyond it
    /// removes kEventLogTrimCount of the oldest, hidden ones first.
    static constexpr int kMaxEventLogItemsPerSide = 3000;
    static constexpr int kEventLogTrimCount = 500;

    QList<QObject*> eventLogUnit() const { return mEventLogUnit; }
    QList<QObject*> eventLogLocal() const { return mEventLogLocal; }
    QList<QObject*> eventLogCombined() const { return mEventLogCombined; }
    /// Hidden by a suppression marker: never shown, only counted and exported.
    const QList<QObject*>& SuppressedUnitEvents() const { return mEventLogUnitSuppressed; }
    const QList<QObject*>& SuppressedLocalEvents() const { return mEventLogLocalSuppressed; }

    /// Has both logs add a suppression marker; without a unit client the unit list is emptied.
    Q_INVOKABLE void suppressOldEvents();
    /// Writes the export text to the local file of Location (an existing file is replaced only
    /// once the whole text is written). Returns an empty text on success; otherwise the reason,
    /// which is also reported and shown.
    Q_INVOKABLE QString writeEventLogs(QUrl Location);
    /// The whole export text, as writeEventLogs writes it.
    QByteArray EventLogExportText() const;

    /// Rebuilds the combined list from the unit and local lists.
    void MergeUnitAndManagerLogs();
    /// Trims one side to its limit; true when the current list was touched (a merge is due).
    static bool CheckEventLogLimits(QList<QObject*>& current, QList<QObject*>& suppressed);
    /// Empties list and deletes its items later.
    static void CleanUpEventLog(QList<QObject*>& list);

signals:
    void unitEventOccurred();
    void localEventOccurred();
    void notificationOccurred();
    void oldEventsSuppressed();
    void eventLogUnitChanged();
    void eventLogLocalChanged();
    void eventLogCombinedChanged();

public slots:
    // From the event-log clients, queued onto the GUI thread.
    void PriorEventsOccurredLocal(QList<sTraceEvent> Events, bool Last);
    void EventOccurredLocal(sTraceEvent Event);
    void PriorEventsOccurredUnit(QList<sTraceEvent> Events, bool Last);
    void EventOccurredUnit(sTraceEvent Event);

private:
    /// Wires a client's record signals to the slots of its side (queued); before it links.
    void ConnectEventLogClient(cEventLogClient* client, bool unitSide);
    /// The unit lists of the previous unit go before a new connection.
    void ClearUnitEventLogs();
    /// Appends every current item of a side to its hidden list, then merges.
    void MoveBehindSuppressionMarker(QList<QObject*>& current, QList<QObject*>& suppressed);
    cEventLogItem* MakeEventLogItem(const sTraceEvent& event, bool unitSide);

    QList<QObject*> mEventLogUnit;
    QList<QObject*> mEventLogLocal;
    QList<QObject*> mEventLogCombined;
    QList<QObject*> mEventLogUnitSuppressed;
    QList<QObject*> mEventLogLocalSuppressed;
    // ---- end of the event-log view ----

public:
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
    static constexpr const char* kVersionText = "V1.41 - Rev. 78129";
    static constexpr int kMaxUnitNameLength = 16;
    /// The longest text of each network setting the unit keeps.
    static constexpr int kMaxNetworkTextLength = 15;
    static constexpr int kNumberOfGroups = 32;
    /// Parameter messages a connection is expected to bring (the 68 % of the progress).
    static constexpr int kHubUpdateDivisor = 15000;
    static constexpr int kHubUpdatePercent = 68;
    /// Seconds a unit reporting a hardware failure is given to send its prior events before the
    /// failure is shown without them.
    static constexpr int kMaxPriorEventsWaits = 10;
    /// The pause between two looks for those prior events.
    static constexpr int kPriorEventsWaitMs = 1000;

    /// Needs the framework initialised (router and system builder) and, for the unit lists,
    /// gMultiUnitFinder; takes the poll lock for the networked objects it makes.
    cSystemManager();
    /// Takes the poll lock for the networked objects it deletes.
    ~cSystemManager() override;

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
    void setUseANGLEActiveStatus(bool) {}
    void SetANGLERegistryPath(const QString& path) { mANGLERegistryPath = path; }
    void StartTimeDelta(const char*) {}
    void ShowTimeDelta(const char*) {}

    bool isBusy() const { return mIsBusy; }
    void setBusy(bool busy);
    void SetIsBusy(bool busy) { setBusy(busy); }
    void SetZoneMixConfigChangedBusy();

    int unitNumberOfInputs() const { return mUnitNumberOfInputs; }
    int unitNumberOfMixes() const { return mUnitNumberOfMixes; }
    int unitNumberOfExpanderReturns() const { return mUnitNumberOfExpanderReturns; }

    /// The net path of an object on the connected unit: the unit's name, "/", the object's name.
    /// The object's name alone when no unit name is set, as for the unit running in this process,
    /// which is connected with an empty name so that every path resolves locally.
    std::string ConnectedUnitPath(const char* name) const override;
    /// The input channel backends by number; zones have none yet.
    const cProcessingChannelDirectory& ChannelDirectory() const override;
    QMetaObject::Connection ConnectChannelsChanged(QObject* receiver, std::function<void()> slot) const override;
    /// The same path written into buffer of size bytes, NUL-terminated. False, reported, with
    /// an empty text, when it does not fit (a cut path would name another object).
    bool SetConnectedUnitPath(char* buffer, size_t size, const char* objectName) const;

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

    bool connectedToUnit() const { return mConnectionState == 2; }
    bool connectingToUnit() const { return mConnectionState == 1; }
    /// 0 not connected, 1 connecting, 2 connected.
    int ConnectionState() const { return mConnectionState; }
    QString connectedUnitName() const { return mConnectedUnitName; }
    QString connectedUnitNameOrAddress() const { return mConnectedUnitNameOrAddress; }
    int connectedUnitType() const { return mUnitType; }
    bool isConnectedOffline() const { return mConnectionState == 2 && mOfflineUnitRoot; }
    bool isConnectedOrConnectingOffline() const { return mConnectionState != 0 && mOfflineUnitRoot; }
    QString dIPSwitchWarning() const { return mDIPSwitchWarning; }
    void setDIPSwitchWarning(const QString& warning);
    QObject* userProfileManager() const;
    cUIUserProfileManager* UserProfileManager() const { return mUserProfileManager; }
    QObject* currentUserPermissions() const;
    /// The enquiry made by the connection road (null when not connecting or connected).
    cDiscoveryObject* DiscoveryObject() const { return mEnquiry; }
    QString UserName() const { return mUserName; }
    ULONG PasswordHash() const { return mPasswordHash; }
    QByteArray UnitPathName() const { return mUnitPathName; }

    // ---- The connection road ----
    /// The hash every login compares: the first 16 characters (one byte each, 0 above 255),
    /// padded with blanks, through the one password hash of the system.
    static ULONG EncryptPassword(const QString& password);
    /// Takes ownership of a unit built in this process (made and initialised under the poll
    /// lock). The next connectToUnit then asks it with an empty name, so every path is local;
    /// the connection's cleanup deletes it.
    void AdoptOfflineUnit(cZRBox* root);
    cZRBox* OfflineUnitRoot() const { return mOfflineUnitRoot; }
    /// Where a typed address is knocked at (the unit port unless a test narrows it).
    void SetAddressCheckTarget(quint16 port, int timeLimitMs);
    /// Attempts the enquiry makes before it gives up (below 1: its default of 12).
    void SetDiscoveryRetryLimit(int limit) { mDiscoveryRetryLimit = limit; }
    /// Undoes a connection attempt or a connection: state 0, the enquiry, the user profiles,
    /// the mixer configuration, an offline unit. Takes the poll lock.
    void CleanupAfterConnectionFailed();
    /// Syscall thread (through the hubs): one parameter message more towards the 68 %.
    void ParamHubUpdateCallback() override;
    /// An input channel's links are made: the progress moves through 68 to 99 % with its number,
    /// and the connection completes once every strip has reported. Input channel backends call it.
    void InputChannelLinkCompleted(int channelNumber);
    int connectionCompletionPercent() const { return mConnectionCompletionPercent.load(); }

    // ---- Running a unit offline ----
    /// Start an offline unit of that size and connect to it; nothing while an offline unit is
    /// connected.
    Q_INVOKABLE void runOfflineOrvel();
    Q_INVOKABLE void runOfflinePemble();
    Q_INVOKABLE void runOfflineTavish();
    /// Takes the size's one-per-computer lock, builds the unit and its TCP server in this process
    /// under the poll lock and connects to it as "Admin" with the blank password. Refused, with a
    /// dialog, while another process runs that size, and while a unit is connected or being
    /// connected (its connection would be left half made).
    void RunOffline(nVDXUnitType::eVDXUnitType type);
    /// True when this process may run an offline unit of that size (it then holds the lock
    /// until the connection ends); a stale lock of a process that died is cleared first. Types
    /// other than the three sizes need no lock.
    bool GrabUniqueInstanceLockForOfflineUnit(nVDXUnitType::eVDXUnitType type);
    /// The lock key of a size ("VDXLOfflineRunning", ...); null for any other type.
    static const char* OfflineInstanceLockKey(nVDXUnitType::eVDXUnitType type);
    /// The port the offline unit's TCP server listens on: the unit port unless a test moves it
    /// (0: any free port).
    void SetOfflineServerPort(quint16 port) { mOfflineServerPort = port; }
    cVNNetTCPServer* OfflineTCPServer() const { return mOfflineTCPServer; }

    // ---- The per-unit object graph ----
    /// Builds everything the editor mirrors of the connected unit, under the poll lock.
    void CreateStripsAndBanks();
    /// Takes it down again; what does not exist is skipped, so it may run at any time.
    void ClearModels();
    cParamHub* MixerHub() const { return mMixerHub; }
    cParamHub* MixMixerHub() const { return mMixMixerHub; }
    cParamHub* ExpanderReturnMixerHub() const { return mExpanderReturnMixerHub; }
    cParamHub* InputNamesHub() const { return mInputNamesHub; }
    cParamHub* ZoneNamesHub() const { return mZoneNamesHub; }
    cParamHub* GroupNamesHub() const { return mGroupNamesHub; }
    cParamHub* OutputPolarityHub() const { return mOutputPolarityHub; }
    cParamHub* DelaySettingsHub() const { return mDelaySettingsHub; }
    cParamHub* PSUStatusHub() const { return mPSUStatusHub; }
    /// The power-supply hub's first message has arrived: the unit's objects are reached.
    bool InitialConnectionCompleted() const { return mInitialConnectionCompleted; }
    cEventLogClient* UnitEventLogClient() const { return mUnitEventLogClient; }
    QObject* clockSourceSelectorDriver() const;
    QObject* audioSyncLockDriver() const;
    QObject* delaySettingsUnitInputDriver() const;
    QObject* delaySettingsUnitZoneDriver() const;
    QObject* delaySettingsUnitXOverDriver() const;
    QObject* delaySettingsTemperatureDriver() const;

    // ---- Labels and utilities ----
    /// The routing screens' label of a source; every type has one.
    QString LabelForAudioSource(const sAudioSource& source) const;
    QString LabelForAudioSource(ULONG sourceType, UWORD sourceNumber) const;
    /// The label of a patch destination (a cChannelMapperDiscovery::ePatchType) and its index.
    static QString LabelForPatch(int patchType, int index);
    /// While connected, the input strips but the right halves of stereo pairs; else empty.
    QList<QObject*> inputChannelBackendsNoRHS() const;

    // ---- Input strips and patching ----
    /// The strip of every unit input, in input order; empty while no unit is connected.
    cQmlObjectListModelBase* inputChannelBackends() const;
    /// Null out of range or while no unit is connected.
    cInputChannelBackend* InputChannelBackend(int input) const;
    /// The connected unit's patch tables; null while no unit is connected.
    cChannelMapperManager* ChannelMapperManager() const { return mChannelMapperManager; }
    /// A strip's name or colour changed.
    void InputNameColourChanged(int input);
    /// The kind of input a source is: 1 digital with sample-rate conversion, 2 or 3 analogue with
    /// a mic pre, 0 neither. Local inputs answer 2. The expander and I/O port sources answer 0:
    /// their input objects do not exist on the units this program builds, and a link to them
    /// would hold every link behind it. The channel status backend takes this over.
    int AudioSourceInputType(const sAudioSource& source) const;
    /// One strip per unit input (under the poll lock), listed at once, each with its patched
    /// source; an odd input gets its left neighbour as partner.
    void CreateInputChannelBackends();
    QList<QObject*> zoneChannelBackendsNoRHS() const;
    /// 8 for the 32-channel unit, 4 for the 16-channel unit, 0 otherwise.
    Q_INVOKABLE int numberOfFrontPanelSwitchesAndLEDs() const;
    Q_INVOKABLE void closingMainWindow();
    Q_INVOKABLE void launchAdditionalInstance();
    /// The remembered folders, or the documents folder when unset or gone.
    Q_INVOKABLE QString configDirectory() const;
    Q_INVOKABLE QString audioDirectory() const;
    void SetConfigDirectoryFromFile(const QString& file);
    void SetAudioDirectoryFromFile(const QString& file);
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
    bool connectedUnitHasPlayback() const { return connectedToUnit(); }
    QString version() const { return QString::fromLatin1(kVersionText); }
    int unitNumberOfMicPres() const { return mUnitNumberOfMicPres; }
    int unitNumberOfAECChannels() const { return mUnitNumberOfAECChannels; }
    int unitNumberOfPlaybackSlots() const { return mUnitNumberOfPlaybackSlots; }
    int unitNumberOfLocalOutputs() const { return mUnitNumberOfLocalOutputs; }
    bool hasAEC() const { return mUnitNumberOfAECChannels > 0; }
    bool psu1Good() const;
    bool psu2Good() const;
    QString monitorPointInfo() const;
    int selectedGroup() const { return mSelectedGroup; }

    // Seams of the connection road: what it makes for a unit and lends to this object.
    /// The enquiry of the connected unit (borrowed; null when there is none).
    void SetDiscoveryObject(cDiscoveryObjectBase* enquiry) { mDiscoveryObject = enquiry; }
    /// The power-supply status hub ("SM PSUStatus Hub", borrowed; null to forget it): psu1Good
    /// and psu2Good follow its parameters 4096 and 4097.
    void SetPSUStatusHub(cParamHub* hub);
    void SetMonitoringPoint(cMonitoringPointInterface* monitoring) { mMonitoring = monitoring; }
    /// Borrows the unit's clock backend (null to forget it); a QObject backend is published as
    /// the QML property dateTimeManager.
    void SetDateTimeManager(cUnitDateTimeInterface* manager);
    QObject* dateTimeManager() const;
    /// Makes the connected unit's date-and-time backend (a child of this object) and lends it to
    /// the clock check; replaces any earlier one. Takes the poll lock.
    cDateTimeUIManager* CreateDateTimeUIManager();
    /// Forgets the backend (the property becomes none) and deletes it later.
    void ReleaseDateTimeUIManager();
    /// Makes the editor's copy of the unit's mixer configuration for the unit's capacities,
    /// replacing any earlier one. Takes the poll lock.
    void CreateMixerConfigurationDiscovery();
    /// Disposes of the copy's hubs and drops it (nothing when there is none).
    void ReleaseMixerConfigurationDiscovery();
    cSystemManagerMixerConfigurationDiscovery* MixerConfigurationDiscovery() const
    {
        return mMixerConfigurationDiscovery.get();
    }

    // Mixer configuration, fronting the discovery (lists empty and counts 0 without it).
    int numberOfZones() const;
    int numberOfSpareChannels() const;
    Q_INVOKABLE QList<bool> inputsStereoConfig() const;
    Q_INVOKABLE QList<bool> zonesStereoConfig() const;
    Q_INVOKABLE QList<int> zonesXOverConfig() const;
    Q_INVOKABLE void setZonesConfig(int NumberOfZones, QList<bool> StereoPairs, QList<int> XOvers);
    /// From the discovery once per input pair whose flag the unit changed.
    void InputStereoChanged(int pair, bool stereo);
    /// From the discovery after every zone layout the unit reports.
    void ZonesMixConfigChanged(int previousNumberOfZones, bool zonesOrWaysChanged);
    /// Clears the monitoring point when there is one.
    void ClearMonitoringPoint();

    // Validators: they guide the pages, and the setters below apply them again.
    /// A dotted IPv4 address (nAddressCheck::ParseDottedIPv4) whose last number is at most 254.
    Q_INVOKABLE static bool isIPAddressValid(QString IPAddress);
    /// 1 to 16 characters, without "/" and "\".
    Q_INVOKABLE static bool isUnitNameValid(QString Name);
    Q_INVOKABLE static bool isIPControllerNameValid(QString Name) { return isUnitNameValid(Name); }

    /// Sends a new name to the connected unit when it differs from its present one. A name the
    /// validator refuses, or that Latin-1 leaves empty, is reported and not sent.
    Q_INVOKABLE void changeUnitName(QString Name);
    /// Sends new network settings unless they equal the present ones. An address that is neither
    /// empty nor valid as typed is reported and nothing is sent: the unit writes these texts into
    /// its start-up script.
    Q_INVOKABLE void changeNetworkConfig(bool DHCPEnabled, QString NewIPAddress, QString NewSubnetMask,
                                         QString NewGateway, QString NewDNS1, QString NewDNS2);
    Q_INVOKABLE void requestUnitRestart();

    /// Sets the unit's clock to the local date and time, through the date-and-time manager.
    Q_INVOKABLE void syncUnitToLocalTime();
    /// Called when the unit's clock has been read: raises unitTimeSyncNeededSignal when it is
    /// more than 120 s off the local time (the local time stands in without a manager).
    void CheckUnitTimeAutoSync();
    /// The same against a given local time.
    void CheckUnitTimeAutoSyncAt(const QDateTime& localNow);

    // Monitor point: do nothing without a monitoring point; a channel that names no input, zone
    // or crossover way is reported and ignored.
    Q_INVOKABLE void monitorInputPoint(int WhichInput, int WhichPoint);
    Q_INVOKABLE void monitorZonePoint(int WhichZone, int WhichPoint);
    Q_INVOKABLE void monitorXOverPoint(int WhichZone, int WhichWay, int WhichPoint);
    Q_INVOKABLE void monitorClear() { ClearMonitoringPoint(); }

    // Channel backends: null until the channel backends exist, and always out of range.
    Q_INVOKABLE QObject* inputChannelBackend(int InputChannel) const;
    Q_INVOKABLE QObject* zoneChannelBackend(int ZoneChannel) const;
    Q_INVOKABLE QObject* zoneInputCrossBackend(int ZoneChannel, int InputChannel) const;
    Q_INVOKABLE QObject* zoneZoneCrossBackend(int ZoneToChannel, int ZoneFromChannel) const;
    Q_INVOKABLE QObject* groupBackend(int WhichGroup) const;

    /// The help window, made on first use and kept; page: a file of the help folder with an
    /// optional anchor ("System.htm#System.Libraries"); empty: the page last shown.
    Q_INVOKABLE void showHelp();
    Q_INVOKABLE void showHelpContext(QString page);
    cHelpViewer* HelpViewer() const { return mHelpViewer.get(); }

    /// The strip colour of index 0 to 7; above 7 reported, and the colour of index 0.
    Q_INVOKABLE QColor colourForIndex(UBYTE index) const;
    /// The text colour on that strip: white, black on 7; above 7 reported, and white.
    Q_INVOKABLE QColor contrastColourForIndex(UBYTE index) const;
    Q_INVOKABLE void removeRecentUnit(QString Name);
    Q_INVOKABLE void clearRecentUnits();
    Q_INVOKABLE void jumpToZonesConfig() { emit jumpToZonesConfigSignal(); }
    Q_INVOKABLE QString fileNameForQUrl(QUrl Url) const { return Url.toLocalFile(); }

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
    void inputStereosChanged();
    void zoneStereosChanged();
    void numberOfZonesChanged();
    void numberOfSpareChannelsChanged();
    void forceCloseAllPopups();
    void inputChannelBackendsNoRHSChanged();
    void zoneChannelBackendsNoRHSChanged();
    void inputChannelBackendsChanged();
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
    void audioSyncLockDriverChanged();
    void delaySettingsUnitInputDriverChanged();
    void delaySettingsUnitZoneDriverChanged();
    void delaySettingsUnitXOverDriverChanged();
    void delaySettingsTemperatureDriverChanged();
    /// Internal: the progress rose on the Syscall thread; re-emitted on the GUI thread.
    void connectionCompletionPercentRaisedSignal();

public slots:
    /// Rebuilds the three unit lists from the units the finder sees, and the recent units not seen.
    void AvailableUnitsForConnectionChangedSlot();
    void showMainDialog(QString dialogMessage, bool jumpToUnitTab);
    /// Starts a connection; ignored while one is made or held.
    void connectToUnit(QString UnitName, QString UserName, QString Password);
    /// Logs another user in on the connected unit; the connection's own login stays.
    void changeUser(QString UserName, QString Password);
    void InitialEnquiryCompleteSlot();
    void UserProfilesReceivedSlot();
    void unitInitialConnectionCompletedSlot();
    void unitConnectionCompleted();
    /// User-requested disconnection; also at program exit. Only while connected.
    void disconnectFromUnit();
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
    /// A patch changed (queued from the channel-mapper manager): an input's source goes to its strip.
    void PatchSourceChangedSlot(int PatchType, int IndexNumber, int SourceType, int SourceNumber,
                                int PriorSourceType, int PriorSourceNumber);

public:
    /// The question shown before disconnecting; empty when none is needed.
    Q_INVOKABLE QString disconnectFromUnitConfirm() const;

private slots:
    void ConnectionCheckSuccess();
    void ConnectionCheckFailed();
    void connectionCompletionPercentRaisedSlot();

private:
    friend class cSystemManagerTestPeer;

    void ReadLastConnectedUnits();
    void WriteLastConnectedUnits();
    void ConnectConnectionTable();
    /// Makes the enquiry of the unit being connected and wires its signal (under the poll lock,
    /// so that an enquiry answered at once cannot end before anyone listens).
    void CreateDiscoveryObject(const QString& unitName);
    /// Raises the progress to percent (never lowers it); any thread.
    bool RaiseConnectionPercent(int percent);
    /// Shows the failure, drops a unit event-log client and cleans up.
    void ConnectionFailed(const QString& message);
    void DropUnitEventLogClient();
    /// Waits up to about a second for the system builder to finish the link it works on.
    static void WaitForSystemBuilder();
    /// The first entry of a zone's outputs ("Full Range", then the crossover ways) as the zone's
    /// backend lists them; empty while there is no zone backend.
    QStringList ZoneOutputLabels(int zone) const;

    bool mIsBusy = false;
    cVNNetTCPServer* mOfflineTCPServer = nullptr;
    QString mUserName;
    ULONG mPasswordHash = 0;
    int mConnectionState = 0; // 0 not connected, 1 connecting, 2 connected
    QString mConnectedUnitName;
    QString mConnectedUnitNameOrAddress;
    QByteArray mUnitPathName; // Latin-1, the prefix of every net path on the unit
    std::unique_ptr<cSystemManagerChannels> mChannelDirectory;
    int mSelectedZone = 0;
    int mSelectedInput = 0;
    int mSelectedGroup = 0;
    QStringList mLastConnectedUnits; // newest first
    cEventLogClient* mLocalEventLogClient = nullptr;
    cEventLogClient* mUnitEventLogClient = nullptr;
    cQmlObjectListModel<cAvailableUnit>* mAvailableUnitsForConnection = nullptr;
    cQmlObjectListModel<cAvailableUnit>* mAvailableRecentUnits = nullptr;
    cQmlObjectListModel<cAvailableUnit>* mAvailableUnitsExcludingRecent = nullptr;
    QStringList mUnavailableRecentUnits;
    bool mShiftKeyDown = false;
    bool mControlKeyDown = false;
    bool mZoneMixConfigChangedBusy = false;
    cDottedIPAddressConnectionCheck* mDottedIPAddressCheck = nullptr;
    bool mDisconnecting = false;
    QString mDIPSwitchWarning;
    int mUnitType = 4; // nVDXUnitType::NUMBER_OF_VDX_UNIT_TYPES: no unit
    int mExpansionModuleType = 63; // none
    int mUnitNumberOfInputs = 1;
    int mUnitNumberOfMixes = 1;
    int mUnitNumberOfMicPres = 1;
    int mUnitNumberOfExpanderReturns = 0;
    int mUnitNumberOfAECChannels = 0;
    int mUnitNumberOfLocalOutputs = 0;
    int mUnitNumberOfPlaybackSlots = 0;
    // Written by the hubs on the Syscall thread and by the GUI thread.
    std::atomic<int> mConnectionCompletionPercent{0};
    std::atomic<bool> mPercentSignalPending{false};
    int mHubUpdateDivisor = 0;
    std::atomic<int> mHubUpdateCount{0};
    cZRBox* mOfflineUnitRoot = nullptr;
    cDiscoveryObject* mEnquiry = nullptr; // owned; mDiscoveryObject points at it while it lives
    cUIUserProfileManager* mUserProfileManager = nullptr;
    cUserPermissionsQuery* mCurrentUserPermissions = nullptr;
    quint16 mAddressCheckPort = 51321;
    int mAddressCheckTimeLimitMs = 4000;
    int mDiscoveryRetryLimit = -1;
    int mPriorEventsWaits = 0;
    int mMaxPriorEventsWaits = kMaxPriorEventsWaits;
    // Asks again after a hardware failure whether the unit's log has come; stopped when the
    // connection attempt ends, so that it cannot fall into the next one.
    QTimer mPriorEventsTimer;
    bool mInitialConnectionCompleted = false;
    // The per-unit object graph (owned; released with UnregisterAndDeleteLater).
    cParamHub* mMixerHub = nullptr;
    cParamHub* mMixMixerHub = nullptr;
    cParamHub* mExpanderReturnMixerHub = nullptr;
    cParamHub* mInputNamesHub = nullptr;
    cParamHub* mZoneNamesHub = nullptr;
    cParamHub* mGroupNamesHub = nullptr;
    cParamHub* mOutputPolarityHub = nullptr;
    cQtIntegerSwitchDriver* mClockSourceSelectorDriver = nullptr;
    cQtBooleanSwitchDriver* mAudioSyncLockDriver = nullptr;
    cParamHub* mDelaySettingsHub = nullptr;
    cParamHubUBYTEDriver* mDelaySettingsUnitInputDriver = nullptr;
    cParamHubUBYTEDriver* mDelaySettingsUnitZoneDriver = nullptr;
    cParamHubUBYTEDriver* mDelaySettingsUnitXOverDriver = nullptr;
    cParamHubCCDriver* mDelaySettingsTemperatureDriver = nullptr;
    cParamHub* mPSUStatusHub = nullptr;
    QSharedMemory mOfflineInstanceLock;
    quint16 mOfflineServerPort = 51321; // the unit port
    std::unique_ptr<cSystemManagerMixerConfigurationDiscovery> mMixerConfigurationDiscovery;
    // Borrowed from the connection road while a unit is connected.
    cDiscoveryObjectBase* mDiscoveryObject = nullptr;
    cMonitoringPointInterface* mMonitoring = nullptr;
    cUnitDateTimeInterface* mDateTimeManager = nullptr;
    cDateTimeUIManager* mDateTimeUIManager = nullptr;
    tNetObjectPtr<cMeteringRepeaterBase> mMeterRepeater;
    // The hub's drivers go with the hub, which may be released first.
    QPointer<cParamHubBoolDriver> mPSU1Driver;
    QPointer<cParamHubBoolDriver> mPSU2Driver;
    std::unique_ptr<cHelpViewer> mHelpViewer;
    QList<bool> mZoneStereoShown; // per pair of zones in use, as last announced
    // The input strips and the patch tables of the connected unit (owned).
    cChannelMapperManager* mChannelMapperManager = nullptr;
    cQmlObjectListModel<cInputChannelBackend>* mInputChannelBackends = nullptr;
    bool mNameOrStereoCheckPending = false;
};

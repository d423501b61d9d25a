#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QSharedMemory>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtGui/QColor>

#include <string>

class cAvailableUnit;
class cDottedIPAddressConnectionCheck;
class cEventLogClient;
class cVNNetTCPServer;
class QEvent;

/// The application core and the root object of the QML interface (context property
/// "systemManager"): the units that can be connected, the recently connected units, the state of
/// the connection and everything built for the connected unit. Made and deleted by the entry
/// point, owned by native code; lives on the GUI thread, where all its operations run. Signals of
/// the connection table reach it through queued connections only.
class cSystemManager : public cQObjectCppOwned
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
    std::string ConnectedUnitPath(const char* name) const;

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
    /// The connection table's disconnection, handed on to the GUI thread.
    void HostDisconnectedInternalSignal(UWORD ConnectionId, std::string HostName);

public slots:
    /// Rebuilds the three unit lists from the units the finder sees, and the recent units not seen.
    void AvailableUnitsForConnectionChangedSlot();
    void showMainDialog(QString dialogMessage, bool jumpToUnitTab);
    void errorOccurredBeforeStartedSlot(int whichComboEntry, QString errorText);
    /// The connection table's reports (queued). The connection road decides which connection is
    /// the unit's; until a unit is connected every report is about another connection, and
    /// reports about other connections are ignored.
    void HostLostComms(UWORD ConnectionId, std::string HostName);
    void HostDisconnected(UWORD ConnectionId, std::string HostName);

private:
    friend class cSystemManagerTestPeer;

    void ReadLastConnectedUnits();
    void WriteLastConnectedUnits();
    void ConnectConnectionTable();

    bool mIsBusy = false;
    cVNNetTCPServer* mOfflineTCPServer = nullptr;
    QString mUserName;
    ULONG mPasswordHash = 0;
    int mConnectionState = 0; // 0 not connected, 1 connecting, 2 connected
    QString mConnectedUnitName;
    QString mConnectedUnitNameOrAddress;
    QByteArray mUnitPathName; // Latin-1, the prefix of every net path on the unit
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
    int mConnectionCompletionPercent = 0;
    int mHubUpdateDivisor = 0;
    int mHubUpdateCount = 0;
    QSharedMemory mOfflineInstanceLock;
};

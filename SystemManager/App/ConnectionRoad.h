#pragma once

#include "Common/Misc/VDXUnitType.h"
#include "SystemManager/Core/ParamHub.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class cDiscoveryObject;
class cDottedIPAddressConnectionCheck;
class cEventLogView;
class cOfflineRunner;
class cUIUserProfileManager;
class cUnitFacts;
class cUserPermissionsQuery;

/// Where the connection to a unit stands.
enum class eConnectionState
{
    NotConnected,
    Connecting,
    Connected
};

/// What the connection road asks of the system manager around it: what the user sees (dialogs,
/// the busy state, the recent units), the unit's mixer configuration and the unit's object
/// graph. GUI thread.
class cConnectionRoadHost
{
public:
    virtual void ShowMainDialog(const QString& message, bool jumpToUnitTab) = 0;
    virtual void SetIsBusy(bool busy) = 0;
    /// The enquiry found a unit it can work with: its mixer configuration is read from now on.
    virtual void CreateMixerConfigurationDiscovery() = 0;
    virtual void ReleaseMixerConfigurationDiscovery() = 0;
    /// The user is logged in: the unit's object graph is built.
    virtual void CreateStripsAndBanks() = 0;
    /// The graph goes (whatever of it exists).
    virtual void ClearModels() = 0;
    /// Whether the graph's input strips have all made their links.
    virtual bool AllInputChannelsLinked() const = 0;
    /// Runs step once the system builder has made the link it works on (at once when it works
    /// on none; after about a second at the latest), without blocking.
    virtual void WhenSystemBuilderIdle(std::function<void()> step) = 0;
    virtual void ClearMonitoringPoint() = 0;
    /// The connection is made: name, when the user chose the unit by name (else empty), becomes
    /// the newest recent unit, and the recent units are announced.
    virtual void RememberConnectedUnit(const QString& name) = 0;
    /// The connection is made: metering starts.
    virtual void StartMetering() = 0;

protected:
    ~cConnectionRoadHost() = default;
};

/// The connection road: from connectToUnit to "Connection successful" (the address check, the
/// unit's enquiry and its checks, the login, the graph built by the host, the progress shown
/// meanwhile), the failures and their cleanup, changing the user, and the ways a connection
/// ends (the user, the link closing, lost communications); also starting an offline unit and
/// connecting to it. Owns the enquiry, the address check, the user-profile manager and the
/// current user's permissions, and writes the unit's facts. Owned by the system manager; GUI
/// thread, except ParamHubUpdateCallback (Syscall thread).
class cConnectionRoad : public QObject, public cParamHubUpdateCallback
{
    Q_OBJECT

public:
    /// Parameter messages a connection is expected to bring (the 68 % of the progress).
    static constexpr int kHubUpdateDivisor = 15000;
    static constexpr int kHubUpdatePercent = 68;
    /// Seconds a unit reporting a hardware failure is given to send its prior events before the
    /// failure is shown without them.
    static constexpr int kMaxPriorEventsWaits = 10;
    /// The pause between two looks for those prior events.
    static constexpr int kPriorEventsWaitMs = 1000;

    /// Wires itself to the connection table (when there is one).
    cConnectionRoad(cConnectionRoadHost& host, cUnitFacts& facts, cEventLogView& eventLog, cOfflineRunner& offline,
                    QObject* parent = nullptr);
    /// Releases what is left of a connection attempt (the owner runs the cleanup first).
    ~cConnectionRoad() override;

    /// The hash every login compares: the first 16 characters (one byte each, 0 above 255),
    /// padded with blanks, through the one password hash of the system.
    static ULONG EncryptPassword(const QString& password);

    eConnectionState ConnectionState() const { return mState; }
    bool connectingToUnit() const { return mState == eConnectionState::Connecting; }
    bool connectedToUnit() const { return mState == eConnectionState::Connected; }
    /// Neither connecting nor connected, nor an address being checked.
    bool IsIdle() const;
    bool isConnectedOffline() const;
    bool isConnectedOrConnectingOffline() const;
    QString connectedUnitName() const { return mConnectedUnitName; }
    QString connectedUnitNameOrAddress() const { return mConnectedUnitNameOrAddress; }
    int connectionCompletionPercent() const { return mConnectionCompletionPercent.load(); }
    QString UserName() const { return mUserName; }
    ULONG PasswordHash() const { return mPasswordHash; }
    /// The enquiry (null when not connecting or connected).
    cDiscoveryObject* DiscoveryObject() const { return mEnquiry.get(); }
    cUIUserProfileManager* UserProfileManager() const { return mUserProfileManager.get(); }
    cUserPermissionsQuery* CurrentUserPermissions() const { return mCurrentUserPermissions; }

    /// Where a typed address is knocked at (the unit port unless a test narrows it).
    void SetAddressCheckTarget(quint16 port, int timeLimitMs);
    /// Attempts the enquiry makes before it gives up (below 1: its default of 12).
    void SetDiscoveryRetryLimit(int limit) { mDiscoveryRetryLimit = limit; }
    /// Looks for a failing unit's prior events before its failure is shown (tests shorten it).
    void SetMaxPriorEventsWaits(int waits) { mMaxPriorEventsWaits = waits; }

    /// Starts a connection; ignored while one is made or held. An empty name: the unit running
    /// in this process.
    void Connect(const QString& unitName, const QString& userName, const QString& password);
    /// Logs another user in on the connected unit; the connection's own login stays.
    void ChangeUser(const QString& userName, const QString& password);
    /// Starts an offline unit of that size and connects to it as "Admin" with the blank
    /// password. Refused, with a dialog, while another process runs that size, and while a unit
    /// is connected or being connected (its connection would be left half made).
    void RunOffline(nVDXUnitType::eVDXUnitType type);

    /// Syscall thread (through the hubs): one parameter message more towards the 68 %.
    void ParamHubUpdateCallback() override;
    /// An input channel's links are made: the progress moves through 68 to 99 % with its number
    /// among inputs, and the connection completes once every strip has reported.
    void InputChannelLinkCompleted(int channelNumber, int inputs);
    /// The last step: "Connection successful", the state, the progress at 100 %, metering.
    void CompleteConnection();
    /// Undoes a connection attempt or a connection: state not connected, the enquiry, the user
    /// profiles, the mixer configuration, an offline unit. Takes the poll lock, and stops an
    /// offline unit off it: never called under the lock.
    void CleanupAfterConnectionFailed();

    /// User-requested disconnection. Only while connected. Goes on once the system builder is
    /// idle.
    void Disconnect();
    /// The disconnection within the call, where no event loop runs on to finish it later (program
    /// exit, the build tools): the builder's link in the making is awaited on a loop of its own.
    void DisconnectNow();
    /// The connection table's reports about the connection with that id; only the unit's count.
    void HostDisconnected(UWORD connectionId);
    void HostLostComms(UWORD connectionId);

public slots:
    /// The enquiry ended: on to the login, or the failure.
    void InitialEnquiryCompleteSlot();
    /// The unit's profiles have arrived: the login, then the graph.
    void UserProfilesReceivedSlot();

signals:
    void connectionStatusChanged();
    void connectionCompletionPercentChanged();
    void connectedUnitNameChanged();
    void isConnectedOfflineChanged();
    void userProfileManagerChanged();
    void currentUserPermissionsChanged();
    void forceCloseAllPopups();
    void inputChannelBackendsNoRHSChanged();
    void zoneChannelBackendsNoRHSChanged();
    /// The connection table's disconnection, handed on to the GUI thread.
    void HostDisconnectedInternalSignal(UWORD ConnectionId, std::string HostName);
    /// Internal: the progress rose on the Syscall thread; re-emitted on the GUI thread.
    void connectionCompletionPercentRaisedSignal();

private slots:
    void ConnectionCheckSuccess();
    void ConnectionCheckFailed();
    void connectionCompletionPercentRaisedSlot();
    void HostDisconnectedSlot(UWORD connectionId, std::string hostName);
    void HostLostCommsSlot(UWORD connectionId, std::string hostName);

private:
    friend class cConnectionRoadTestPeer;

    /// The disconnection's steps once no link is being made.
    void DisconnectOnceLinked();

    /// The name of the unit running in this process (empty when none runs).
    QString OfflineUnitName() const;
    /// Follows the connection table's reports (queued onto this thread).
    void ConnectConnectionTable();
    /// Makes the enquiry of the unit being connected and wires its signal (under the poll lock,
    /// so that an enquiry answered at once cannot end before anyone listens).
    void CreateDiscoveryObject(const QString& unitName);
    /// Raises the progress to percent (never lowers it); any thread.
    bool RaiseConnectionPercent(int percent);
    /// Shows the failure, drops a unit event-log client and cleans up.
    void ConnectionFailed(const QString& message);
    /// The unit's connection id as the enquiry knows it; false without an enquiry.
    bool UnitConnectionId(UWORD& connectionId) const;
    /// The current user's permissions to the query QML asks, announced.
    void TakeCurrentUserPermissions();

    cConnectionRoadHost& mHost;
    cUnitFacts& mFacts;
    cEventLogView& mEventLog;
    cOfflineRunner& mOffline;

    eConnectionState mState = eConnectionState::NotConnected;
    QString mUserName;
    ULONG mPasswordHash = 0;
    QString mConnectedUnitName;
    QString mConnectedUnitNameOrAddress;
    bool mDisconnecting = false;
    tNetOwnerPtr<cDiscoveryObject> mEnquiry;
    std::unique_ptr<cDottedIPAddressConnectionCheck> mAddressCheck;
    tNetOwnerPtr<cUIUserProfileManager> mUserProfileManager;
    cUserPermissionsQuery* mCurrentUserPermissions; // child
    quint16 mAddressCheckPort = 51321;
    int mAddressCheckTimeLimitMs = 4000;
    int mDiscoveryRetryLimit = -1;
    int mPriorEventsWaits = 0;
    int mMaxPriorEventsWaits = kMaxPriorEventsWaits;
    // Asks again after a hardware failure whether the unit's log has come; stopped when the
    // connection attempt ends, so that it cannot fall into the next one.
    QTimer mPriorEventsTimer;
    // Written by the hubs on the Syscall thread and by the GUI thread.
    std::atomic<int> mConnectionCompletionPercent{0};
    std::atomic<bool> mPercentSignalPending{false};
    std::atomic<int> mHubUpdateCount{0};
};

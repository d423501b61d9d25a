// The connection road: from Connect to a connected unit, the progress shown meanwhile, the
// failures and their cleanup, and the ways a connection ends.
#include "SystemManager/App/ConnectionRoad.h"

#include "Common/Misc/Encryption.h"
#include "Common/Misc/FileLocations.h"
#include "SystemManager/App/DiscoveryObject.h"
#include "SystemManager/App/EventLogView.h"
#include "SystemManager/App/OfflineRunner.h"
#include "SystemManager/App/UIUserProfileManager.h"
#include "SystemManager/App/UnitFacts.h"
#include "SystemManager/App/UserPermissionsQuery.h"
#include "SystemManager/App/UserProfileQObj.h"
#include "SystemManager/Core/SystemBuilderIdle.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/DottedIPv4Address.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/QT/DottedIPAddressCheck.h"
#include "VNNet/QT/NetworkConnection.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <algorithm>

namespace {

const char* HardwareFailureText(SLONG bootStatus)
{
    switch (bootStatus) {
    case 1: return "Failed to connect to LPC";
    case 2: return "Failed to program Mixer FPGA";
    case 3: return "Failed to program Tether FPGA";
    case 4: return "Failed to program I/O Port FPGA";
    default: return "Unknown error";
    }
}

/// What the road needs of a finished enquiry, copied under the poll lock: the enquiry writes it
/// on the Syscall thread.
struct sEnquiryFacts
{
    bool mFound = false;
    SLONG mBootStatus = 0;
    bool mCompatible = false;
    cUnitFacts::sCapacities mCapacities;
    QString mUnitName;
    QStringList mSwitchesOn;
};

sEnquiryFacts ReadFacts(const cDiscoveryObject* enquiry)
{
    sEnquiryFacts facts;
    cPollLockGuard lock;
    if (!enquiry || !enquiry->IsBoxIdentificationFound())
        return facts;
    facts.mFound = true;
    facts.mBootStatus = enquiry->GetBootStatus();
    // A lettered version is a build of major version 1; otherwise exactly 1.4.1.
    facts.mCompatible = enquiry->HasFirmwareLetter()
                            ? enquiry->GetFirmwareMajor() == 1
                            : enquiry->GetFirmwareMajor() == 1 && enquiry->GetFirmwareMinor() == 4 &&
                                  enquiry->GetFirmwareThirdDigit() == 1;
    facts.mCapacities.mUnitType = int(enquiry->GetUnitType());
    facts.mCapacities.mInputs = enquiry->GetNumberOfInputs();
    facts.mCapacities.mMixes = enquiry->GetNumberOfMixes();
    facts.mCapacities.mMicPres = enquiry->GetNumberOfMicPres();
    facts.mCapacities.mLocalOutputs = enquiry->GetNumberOfLocalOutputs();
    facts.mCapacities.mPlaybackSlots = enquiry->GetNumberOfPlaybackSlots();
    facts.mCapacities.mExpansionModuleType = int(enquiry->GetExpansionModuleType());
    facts.mUnitName = QString::fromLatin1(enquiry->GetUnitName());
    for (int number = 1; number <= 6; ++number)
        if (enquiry->GetDIPSwitch(number))
            facts.mSwitchesOn.append(QString::number(number));
    return facts;
}

} // namespace

cConnectionRoad::cConnectionRoad(cConnectionRoadHost& host, cUnitFacts& facts, cEventLogView& eventLog,
                                 cOfflineRunner& offline, QObject* parent)
    : QObject(parent)
    , mHost(host)
    , mFacts(facts)
    , mEventLog(eventLog)
    , mOffline(offline)
    , mCurrentUserPermissions(new cUserPermissionsQuery(this))
{
    connect(this, &cConnectionRoad::connectionCompletionPercentRaisedSignal, this,
            &cConnectionRoad::connectionCompletionPercentRaisedSlot, Qt::QueuedConnection);
    mPriorEventsTimer.setSingleShot(true);
    mPriorEventsTimer.setInterval(kPriorEventsWaitMs);
    connect(&mPriorEventsTimer, &QTimer::timeout, this, &cConnectionRoad::InitialEnquiryCompleteSlot);
    connect(this, &cConnectionRoad::HostDisconnectedInternalSignal, this, &cConnectionRoad::HostDisconnectedSlot,
            Qt::QueuedConnection);
    ConnectConnectionTable();
}

cConnectionRoad::~cConnectionRoad()
{
    cPollLockGuard lock;
    if (cParamHub::mUpdateCallback.load() == this)
        cParamHub::mUpdateCallback.store(nullptr);
}

ULONG cConnectionRoad::EncryptPassword(const QString& password)
{
    return cEncryption::EncryptPasswordText(password);
}

void cConnectionRoad::ConnectConnectionTable()
{
    cNetworkConnection* table = gNetworkConnection.load();
    if (!table)
        return;
    // The table's signals come from its connection and heartbeat threads: queued, so that the
    // slots run here on the GUI thread.
    connect(table, &cNetworkConnection::LostComms, this, &cConnectionRoad::HostLostCommsSlot, Qt::QueuedConnection);
    connect(table, &cNetworkConnection::ConnectionDisconnected, this, &cConnectionRoad::HostDisconnectedInternalSignal);
}

bool cConnectionRoad::IsIdle() const
{
    return mState == eConnectionState::NotConnected && !mEnquiry && !mAddressCheck;
}

bool cConnectionRoad::isConnectedOffline() const
{
    return mState == eConnectionState::Connected && mOffline.IsRunning();
}

bool cConnectionRoad::isConnectedOrConnectingOffline() const
{
    return mState != eConnectionState::NotConnected && mOffline.IsRunning();
}

void cConnectionRoad::SetAddressCheckTarget(quint16 port, int timeLimitMs)
{
    mAddressCheckPort = port;
    mAddressCheckTimeLimitMs = timeLimitMs;
}

// ---------------------------------------------------------------------------------------------
// Connecting

void cConnectionRoad::Connect(const QString& unitName, const QString& userName, const QString& password)
{
    if (mFacts.Enquiry() || mEnquiry || mState != eConnectionState::NotConnected)
        return;
    if (!unitName.isEmpty())
        DEBUG_DIAGNOSTIC_TRACE("Attempting connection to %s...", unitName.toUtf8().constData());

    mEventLog.ClearUnitLists();

    mUserName = userName;
    mPasswordHash = EncryptPassword(password);

    mState = eConnectionState::Connecting;
    // The unit in this process is reached without a name, but the user sees which one connects.
    mConnectedUnitName = unitName.isEmpty() ? OfflineUnitName() : unitName;
    mConnectionCompletionPercent.store(0);
    mHubUpdateCount.store(0);
    mPriorEventsWaits = 0;
    {
        cPollLockGuard lock;
        cParamHub::mUpdateCallback.store(this);
    }
    emit connectionCompletionPercentChanged();
    emit connectedUnitNameChanged();

    mConnectedUnitNameOrAddress = unitName;
    mDisconnecting = false;
    mFacts.SetUnitPathName(unitName.toLatin1());
    emit connectionStatusChanged();
    mHost.SetIsBusy(true);

    if (nAddressCheck::IsDottedIPv4Address(unitName)) {
        sTcpPingSettings settings;
        settings.mPort = mAddressCheckPort;
        settings.mTimeLimitMs = mAddressCheckTimeLimitMs;
        mAddressCheck =
            std::make_unique<cDottedIPAddressConnectionCheck>(unitName.toLatin1().constData(), nullptr, settings);
        connect(mAddressCheck.get(), &cDottedIPAddressConnectionCheck::ConnectedSuccessSignal, this,
                &cConnectionRoad::ConnectionCheckSuccess, Qt::QueuedConnection);
        connect(mAddressCheck.get(), &cDottedIPAddressConnectionCheck::ConnectionFailureSignal, this,
                &cConnectionRoad::ConnectionCheckFailed, Qt::QueuedConnection);
        mAddressCheck->RunTest();
    } else {
        CreateDiscoveryObject(mOffline.IsRunning() ? QString() : unitName);
    }
}

QString cConnectionRoad::OfflineUnitName() const
{
    if (!mOffline.IsRunning())
        return QString();
    cPollLockGuard lock;
    const cZRIdentification* identity = mOffline.Root()->Identification();
    return identity ? QString::fromLatin1(identity->GetUnitName()) : QString();
}

void cConnectionRoad::CreateDiscoveryObject(const QString& unitName)
{
    cPollLockGuard lock;
    mEnquiry.reset(new cDiscoveryObject(unitName, mDiscoveryRetryLimit));
    mFacts.SetEnquiry(mEnquiry.get());
    connect(mEnquiry.get(), &cDiscoveryObject::InitialEnquiryCompleteSignal, this,
            &cConnectionRoad::InitialEnquiryCompleteSlot);
}

void cConnectionRoad::ConnectionCheckSuccess()
{
    if (sender() && sender() == mAddressCheck.get())
        mAddressCheck.release()->deleteLater();
    if (mEnquiry || mState != eConnectionState::Connecting)
        return;
    CreateDiscoveryObject(mConnectedUnitName);
}

void cConnectionRoad::ConnectionCheckFailed()
{
    if (mAddressCheck)
        mAddressCheck.release()->deleteLater();
    if (mState != eConnectionState::Connecting)
        return;
    InitialEnquiryCompleteSlot();
}

void cConnectionRoad::InitialEnquiryCompleteSlot()
{
    if (mState != eConnectionState::Connecting)
        return;
    const sEnquiryFacts facts = ReadFacts(mEnquiry.get());
    QString hardwareFailure;
    if (facts.mFound && facts.mBootStatus == 0) {
        if (!facts.mCompatible) {
            ConnectionFailed(QStringLiteral("Unable to connect to %1 (Incompatible version)").arg(mConnectedUnitName));
            return;
        }
        // The template list follows the unit type here once configurations are archived.
        mFacts.SetCapacities(facts.mCapacities);

        if (facts.mUnitName != mConnectedUnitName) {
            mConnectedUnitName = facts.mUnitName;
            emit connectedUnitNameChanged();
        }
        mHost.CreateMixerConfigurationDiscovery();
        {
            cPollLockGuard lock;
            mUserProfileManager.reset(new cUIUserProfileManager(
                QString::fromStdString(mFacts.ConnectedUnitPath("User Profile Manager")), mFacts.UnitType()));
            // Wired before the lock goes: the unit's profiles may arrive at once.
            connect(mUserProfileManager.get(), &cUIUserProfileManager::InitialInquiryCompleteSignal, this,
                    &cConnectionRoad::UserProfilesReceivedSlot);
        }
        mFacts.SetDIPSwitchesOn(facts.mSwitchesOn);
        return;
    }

    if (facts.mFound) {
        hardwareFailure = QString::fromLatin1(HardwareFailureText(facts.mBootStatus));
        if (!mOffline.IsRunning()) {
            // Show the unit's own log of what went wrong before the connection is dropped.
            if (mPriorEventsWaits == 0)
                mEventLog.FollowUnitLog(mFacts.ConnectedUnitPath("Event Log Server"));
            // A unit whose log never answers would otherwise be asked again every second for
            // good, the connection stuck in its busy state: the wait is bounded, and the failure
            // is then shown without the prior events.
            if (!mEventLog.IsUnitLogSynced() && mPriorEventsWaits < mMaxPriorEventsWaits) {
                ++mPriorEventsWaits;
                mPriorEventsTimer.start();
                return;
            }
        }
    }

    const QString message = hardwareFailure.isEmpty()
                                ? QStringLiteral("Unable to connect to %1 (Timed out)").arg(mConnectedUnitName)
                                : QStringLiteral("Error connecting to %1...\nHardware failure: %2")
                                      .arg(mConnectedUnitName, hardwareFailure);
    ConnectionFailed(message);
}

void cConnectionRoad::ConnectionFailed(const QString& message)
{
    mHost.ShowMainDialog(message, true);
    mEventLog.DropUnitClient();
    CleanupAfterConnectionFailed();
}

void cConnectionRoad::UserProfilesReceivedSlot()
{
    if (!mUserProfileManager || mState != eConnectionState::Connecting)
        return;
    if (!mUserProfileManager->VerifyCredentialsAndSetCurrentUser(mUserName, mPasswordHash)) {
        mHost.ShowMainDialog(
            QStringLiteral("Unable to connect to %1 (invalid Admin password)").arg(mConnectedUnitNameOrAddress), true);
        CleanupAfterConnectionFailed();
        return;
    }
    mHost.CreateStripsAndBanks();
    emit userProfileManagerChanged();
    TakeCurrentUserPermissions();
}

void cConnectionRoad::ChangeUser(const QString& userName, const QString& password)
{
    if (!mUserProfileManager)
        return;
    if (!mUserProfileManager->VerifyCredentialsAndSetCurrentUser(userName, EncryptPassword(password))) {
        mHost.ShowMainDialog(QStringLiteral("Invalid user/password"), false);
        return;
    }
    TakeCurrentUserPermissions();
}

void cConnectionRoad::TakeCurrentUserPermissions()
{
    const cUserProfileQObj* user = mUserProfileManager ? mUserProfileManager->currentUserProfile() : nullptr;
    mCurrentUserPermissions->setPermissions(user ? user->permissions() : QList<bool>());
    emit currentUserPermissionsChanged();
}

// ---------------------------------------------------------------------------------------------
// Running a unit offline

void cConnectionRoad::RunOffline(nVDXUnitType::eVDXUnitType type)
{
    const char* model = cZRBox::ModelName(type);
    if (!IsIdle() || mOffline.IsRunning()) {
        // The road would ignore the connect below and leave the unit built and the lock held.
        // An offline unit in the way is the user's own, still starting: nothing to say.
        if (!mOffline.IsRunning())
            mHost.ShowMainDialog(QStringLiteral("Unable to run offline unit of type %1\nDisconnect from %2 first.")
                                     .arg(QLatin1String(model), mConnectedUnitNameOrAddress.isEmpty()
                                                                    ? QStringLiteral("the connected unit")
                                                                    : mConnectedUnitNameOrAddress),
                                 false);
        return;
    }
    switch (mOffline.Start(type)) {
    case eOfflineStart::Started: break;
    case eOfflineStart::SizeRunsElsewhere:
        mHost.ShowMainDialog(QStringLiteral("Unable to run offline unit of type ") + QLatin1String(model) +
                                 QStringLiteral("\nAnother instance of that offline unit type is already running."),
                             false);
        return;
    case eOfflineStart::DiskFull:
        mHost.ShowMainDialog(
            QStringLiteral("Unable to run offline unit of type %1\nThe disk is full: there is no room "
                           "for the unit's settings in\n%2")
                .arg(QLatin1String(model),
                     QDir::toNativeSeparators(QFileInfo(cFileLocations::NonVolatileFilePath()).absolutePath())),
            false);
        return;
    }
    emit isConnectedOfflineChanged();
    DEBUG_DIAGNOSTIC_TRACE("Connecting to %s...", cOfflineRunner::OfflineUnitName(type).c_str());
    Connect(QString(), QStringLiteral("Admin"), QString());
}

// ---------------------------------------------------------------------------------------------
// Progress

bool cConnectionRoad::RaiseConnectionPercent(int percent)
{
    int current = mConnectionCompletionPercent.load();
    while (percent > current) {
        if (mConnectionCompletionPercent.compare_exchange_weak(current, percent))
            return true;
    }
    return false;
}

void cConnectionRoad::ParamHubUpdateCallback()
{
    const int count = mHubUpdateCount.fetch_add(1) + 1;
    const int percent = std::min(int(qint64(count) * kHubUpdatePercent / kHubUpdateDivisor), kHubUpdatePercent);
    // One signal on its way at a time: a burst of messages must not flood the GUI thread.
    if (RaiseConnectionPercent(percent) && !mPercentSignalPending.exchange(true))
        emit connectionCompletionPercentRaisedSignal();
}

void cConnectionRoad::connectionCompletionPercentRaisedSlot()
{
    mPercentSignalPending.store(false);
    emit connectionCompletionPercentChanged();
}

void cConnectionRoad::InputChannelLinkCompleted(int channelNumber, int inputs)
{
    const int percent = kHubUpdatePercent + std::min(32 * channelNumber / std::max(inputs, 1), 31);
    if (RaiseConnectionPercent(percent))
        emit connectionCompletionPercentChanged();
    // A right half completes as soon as it is shown, which may be before the strips in front of
    // it have linked: the connection is complete only when every strip is.
    if (mHost.AllInputChannelsLinked())
        CompleteConnection();
}

void cConnectionRoad::CompleteConnection()
{
    if (mState != eConnectionState::Connecting)
        return;
    DEBUG_DIAGNOSTIC_TRACE("Connection successful");
    mState = eConnectionState::Connected;
    mHost.RememberConnectedUnit(mConnectedUnitName == mConnectedUnitNameOrAddress ? mConnectedUnitName : QString());
    emit connectedUnitNameChanged();
    {
        cPollLockGuard lock;
        if (cParamHub::mUpdateCallback.load() == this)
            cParamHub::mUpdateCallback.store(nullptr);
    }
    mConnectionCompletionPercent.store(100);
    emit connectionCompletionPercentChanged();
    emit connectionStatusChanged();
    emit isConnectedOfflineChanged();
    emit inputChannelBackendsNoRHSChanged();
    emit zoneChannelBackendsNoRHSChanged();
    mHost.SetIsBusy(false);
    // Metering starts: the editor's repeater takes the unit's raw meter blocks as datagrams.
    mHost.StartMetering();
}

void cConnectionRoad::CleanupAfterConnectionFailed()
{
    mPriorEventsTimer.stop();
    mState = eConnectionState::NotConnected;
    mConnectedUnitName.clear();
    mConnectedUnitNameOrAddress.clear();
    emit connectionStatusChanged();

    // A started e-mail sender thread of the offline unit stops before the unit goes.
    if (cZRBox* root = mOffline.Root())
        root->DestroyEmailNotificationManagerThread();
    mOffline.ReleaseInstanceLock();

    // Before the unit it mirrors, which may be the one in this process.
    mHost.ReleaseMixerConfigurationDiscovery();
    bool profilesReleased = false;
    {
        cPollLockGuard lock;
        if (cParamHub::mUpdateCallback.load() == this)
            cParamHub::mUpdateCallback.store(nullptr);
        profilesReleased = mUserProfileManager != nullptr;
        mUserProfileManager.reset();
        mFacts.SetEnquiry(nullptr);
        mEnquiry.reset();
    }
    // Off the lock: stopping the unit waits for threads that take it.
    mOffline.DeleteUnit();
    // Announced once the lock is released: QML lets go of what went.
    if (profilesReleased)
        emit userProfileManagerChanged();
    mHost.SetIsBusy(false);
    emit isConnectedOfflineChanged();
}

// ---------------------------------------------------------------------------------------------
// Disconnecting

bool cConnectionRoad::UnitConnectionId(UWORD& connectionId) const
{
    if (!mEnquiry)
        return false;
    cPollLockGuard lock;
    connectionId = mEnquiry->GetUnitConnectionId();
    return true;
}

void cConnectionRoad::Disconnect()
{
    if (mState != eConnectionState::Connected || mDisconnecting)
        return;
    mHost.ClearMonitoringPoint();
    mDisconnecting = true;
    // A link half made to an object about to go would stay so: the disconnection goes on once
    // the builder has made the one it works on.
    mHost.WhenSystemBuilderIdle([this] { DisconnectOnceLinked(); });
}

void cConnectionRoad::DisconnectNow()
{
    if (mState != eConnectionState::Connected)
        return;
    if (!mDisconnecting) {
        mHost.ClearMonitoringPoint();
        mDisconnecting = true;
    }
    // No event loop runs on after this call to finish the teardown later: the link the builder is
    // making is awaited here, as a user's disconnection awaits it (a graph taken down under it
    // leaves the link looking for objects that are gone).
    nSystemBuilderIdle::AwaitIdle();
    DisconnectOnceLinked();
}

void cConnectionRoad::DisconnectOnceLinked()
{
    // The unit may have gone meanwhile: its loss took the graph down already.
    if (mState != eConnectionState::Connected || !mDisconnecting)
        return;
    // What the user set last is sent now rather than with the hubs' next tick, which would find
    // them gone: the unit takes it before it lets go.
    cParamHub::SendPendingEdits();

    if (mOffline.IsRunning()) {
        UWORD unitConnection = 0;
        UnitConnectionId(unitConnection);
        HostDisconnected(unitConnection);
        // A fresh table closes every connection other clients opened to the offline unit.
        if (cNetworkConnection* table = gNetworkConnection.load()) {
            table->UninitialiseLostComms();
            cNetworkConnection::DeleteInstance();
        }
        if (cNetworkConnection* table = cNetworkConnection::Instance()) {
            table->InitialiseLostComms();
            ConnectConnectionTable();
        }
        DEBUG_DIAGNOSTIC_TRACE("Disconnecting from Offline unit");
        return;
    }

    DEBUG_DIAGNOSTIC_TRACE("Disconnecting from %s", mConnectedUnitNameOrAddress.toUtf8().constData());
    if (mEnquiry)
        mEnquiry->RequestSyncFS();
    if (cNetworkConnection* table = gNetworkConnection.load())
        table->DisconnectFromHost(mConnectedUnitNameOrAddress.toLatin1().toStdString());
}

void cConnectionRoad::HostDisconnectedSlot(UWORD connectionId, std::string)
{
    HostDisconnected(connectionId);
}

void cConnectionRoad::HostLostCommsSlot(UWORD connectionId, std::string)
{
    HostLostComms(connectionId);
}

void cConnectionRoad::HostDisconnected(UWORD connectionId)
{
    UWORD unitConnection = 0;
    if (mState == eConnectionState::NotConnected || !UnitConnectionId(unitConnection) || connectionId != unitConnection)
        return;
    mDisconnecting = false;
    mState = eConnectionState::NotConnected;
    mFacts.ForgetUnitType();
    if (!mConnectedUnitName.isEmpty()) {
        emit forceCloseAllPopups();
        mHost.ShowMainDialog(QStringLiteral("Disconnected from %1").arg(mConnectedUnitName), true);
    } else {
        mHost.ShowMainDialog(QStringLiteral("Unit being updated is rebooting"), true);
    }
    mHost.ClearModels();
    CleanupAfterConnectionFailed();
}

void cConnectionRoad::HostLostComms(UWORD connectionId)
{
    UWORD unitConnection = 0;
    if (!UnitConnectionId(unitConnection) || connectionId != unitConnection)
        return;
    mState = eConnectionState::NotConnected;
    emit forceCloseAllPopups();
    if (!mConnectedUnitName.isEmpty())
        mHost.ShowMainDialog(QStringLiteral("Lost connection to %1").arg(mConnectedUnitName), true);
    else
        mHost.ShowMainDialog(QStringLiteral("Warning: Lost comms to unit selected for update"), true);
    mHost.ClearModels();
    CleanupAfterConnectionFailed();
}

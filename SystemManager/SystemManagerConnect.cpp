// The connection road of the system manager: from connectToUnit to a connected unit, the
// progress shown meanwhile, the failures and their cleanup, and the ways a connection ends.
#include "SystemManager/SystemManager.h"

#include "Common/EventLog/EventLogClient.h"
#include "Common/Metering/MeteringRepeater.h"
#include "Common/Misc/Encryption.h"
#include "SystemManager/DiscoveryObject.h"
#include "SystemManager/InputChannelBackend.h"
#include "SystemManager/MixerConfigurationDiscovery.h"
#include "SystemManager/UIUserProfileManager.h"
#include "SystemManager/UserPermissionsQuery.h"
#include "SystemManager/UserProfileQObj.h"
#include "UnitFirmware/Core/ZRBox.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/QT/DottedIPAddressCheck.h"
#include "VNNet/QT/NetworkConnection.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include <QtCore/QThread>

#include <algorithm>

namespace {

const char* HardwareFailureText(SLONG bootStatus)
{
    switch (bootStatus) {
    case 1:
        return "Failed to connect to LPC";
    case 2:
        return "Failed to program Mixer FPGA";
    case 3:
        return "Failed to program Tether FPGA";
    case 4:
        return "Failed to program I/O Port FPGA";
    default:
        return "Unknown error";
    }
}


} // namespace

ULONG cSystemManager::EncryptPassword(const QString& password)
{
    return cEncryption::EncryptPasswordText(password);
}

void cSystemManager::AdoptOfflineUnit(cZRBox* root)
{
    if (mOfflineUnitRoot && mOfflineUnitRoot != root) {
        cPollLockGuard lock;
        delete mOfflineUnitRoot;
    }
    mOfflineUnitRoot = root;
}

void cSystemManager::SetAddressCheckTarget(quint16 port, int timeLimitMs)
{
    mAddressCheckPort = port;
    mAddressCheckTimeLimitMs = timeLimitMs;
}

void cSystemManager::setDIPSwitchWarning(const QString& warning)
{
    if (warning == mDIPSwitchWarning)
        return;
    mDIPSwitchWarning = warning;
    emit dIPSwitchWarningChanged();
}

QObject* cSystemManager::userProfileManager() const
{
    return mUserProfileManager;
}

QObject* cSystemManager::currentUserPermissions() const
{
    return mCurrentUserPermissions;
}

// ---------------------------------------------------------------------------------------------
// Connecting

void cSystemManager::connectToUnit(QString UnitName, QString UserName, QString Password)
{
    if (mDiscoveryObject || mEnquiry || mConnectionState != 0)
        return;
    if (!UnitName.isEmpty())
        DEBUG_DIAGNOSTIC_TRACE("Attempting connection to %s...", UnitName.toUtf8().constData());

    ClearUnitEventLogs();

    mUserName = UserName;
    mPasswordHash = EncryptPassword(Password);

    mConnectionState = 1;
    mConnectedUnitName = UnitName;
    mConnectionCompletionPercent.store(0);
    mHubUpdateDivisor = kHubUpdateDivisor;
    mHubUpdateCount.store(0);
    mInitialConnectionCompleted = false;
    mPriorEventsWaits = 0;
    {
        cPollLockGuard lock;
        cParamHub::mUpdateCallback.store(this);
    }
    emit connectionCompletionPercentChanged();
    emit connectedUnitNameChanged();

    mConnectedUnitNameOrAddress = UnitName;
    mDisconnecting = false;
    mUnitPathName = UnitName.toLatin1();
    emit connectionStatusChanged();
    setBusy(true);

    if (nAddressCheck::IsDottedIPv4Address(UnitName)) {
        delete mDottedIPAddressCheck;
        sTcpPingSettings settings;
        settings.mPort = mAddressCheckPort;
        settings.mTimeLimitMs = mAddressCheckTimeLimitMs;
        mDottedIPAddressCheck = new cDottedIPAddressConnectionCheck(UnitName.toLatin1().constData(), nullptr, settings);
        connect(mDottedIPAddressCheck, &cDottedIPAddressConnectionCheck::ConnectedSuccessSignal, this,
                &cSystemManager::ConnectionCheckSuccess, Qt::QueuedConnection);
        connect(mDottedIPAddressCheck, &cDottedIPAddressConnectionCheck::ConnectionFailureSignal, this,
                &cSystemManager::ConnectionCheckFailed, Qt::QueuedConnection);
        mDottedIPAddressCheck->RunTest();
    } else {
        CreateDiscoveryObject(mOfflineUnitRoot ? QString() : UnitName);
    }
}

void cSystemManager::CreateDiscoveryObject(const QString& unitName)
{
    cPollLockGuard lock;
    mEnquiry = new cDiscoveryObject(unitName, mDiscoveryRetryLimit);
    mDiscoveryObject = mEnquiry;
    connect(mEnquiry, &cDiscoveryObject::InitialEnquiryCompleteSignal, this,
            &cSystemManager::InitialEnquiryCompleteSlot);
}

void cSystemManager::ConnectionCheckSuccess()
{
    if (sender() && sender() == mDottedIPAddressCheck) {
        mDottedIPAddressCheck->deleteLater();
        mDottedIPAddressCheck = nullptr;
    }
    if (mEnquiry || mConnectionState != 1)
        return;
    CreateDiscoveryObject(mConnectedUnitName);
}

void cSystemManager::ConnectionCheckFailed()
{
    if (mDottedIPAddressCheck) {
        mDottedIPAddressCheck->deleteLater();
        mDottedIPAddressCheck = nullptr;
    }
    if (mConnectionState != 1)
        return;
    InitialEnquiryCompleteSlot();
}

namespace {

/// What the road needs of a finished enquiry, copied under the poll lock: the enquiry writes it
/// on the Syscall thread.
struct sEnquiryFacts
{
    bool mFound = false;
    SLONG mBootStatus = 0;
    bool mCompatible = false;
    int mUnitType = 4;
    int mInputs = 1;
    int mMixes = 1;
    int mMicPres = 1;
    int mLocalOutputs = 0;
    int mPlaybackSlots = 0;
    int mExpansionModuleType = 63;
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
    facts.mUnitType = int(enquiry->GetUnitType());
    facts.mInputs = enquiry->GetNumberOfInputs();
    facts.mMixes = enquiry->GetNumberOfMixes();
    facts.mMicPres = enquiry->GetNumberOfMicPres();
    facts.mLocalOutputs = enquiry->GetNumberOfLocalOutputs();
    facts.mPlaybackSlots = enquiry->GetNumberOfPlaybackSlots();
    facts.mExpansionModuleType = int(enquiry->GetExpansionModuleType());
    facts.mUnitName = QString::fromLatin1(enquiry->GetUnitName());
    for (int number = 1; number <= 6; ++number)
        if (enquiry->GetDIPSwitch(number))
            facts.mSwitchesOn.append(QString::number(number));
    return facts;
}

} // namespace

void cSystemManager::InitialEnquiryCompleteSlot()
{
    if (mConnectionState != 1)
        return;
    const sEnquiryFacts facts = ReadFacts(mEnquiry);
    QString hardwareFailure;
    if (facts.mFound && facts.mBootStatus == 0) {
        if (!facts.mCompatible) {
            ConnectionFailed(QStringLiteral("Unable to connect to %1 (Incompatible version)").arg(mConnectedUnitName));
            return;
        }
        mUnitType = facts.mUnitType;
        // The template list follows the unit type here once configurations are archived.
        mUnitNumberOfInputs = facts.mInputs;
        mUnitNumberOfMixes = facts.mMixes;
        mUnitNumberOfMicPres = facts.mMicPres;
        mUnitNumberOfLocalOutputs = facts.mLocalOutputs;
        mUnitNumberOfPlaybackSlots = facts.mPlaybackSlots;
        mExpansionModuleType = facts.mExpansionModuleType;
        const int echoCancellerChannels = mExpansionModuleType == 1 ? 12 : 0;
        mUnitNumberOfExpanderReturns = echoCancellerChannels;
        mUnitNumberOfAECChannels = echoCancellerChannels;
        emit unitNumberOfInputsChanged();
        emit unitNumberOfMixesChanged();
        emit unitNumberOfMicPresChanged();
        emit unitNumberOfExpanderReturnsChanged();
        emit unitNumberOfAECChannelsChanged();
        emit unitNumberOfPlaybackSlotsChanged();
        emit hasAECChanged();

        if (facts.mUnitName != mConnectedUnitName) {
            mConnectedUnitName = facts.mUnitName;
            emit connectedUnitNameChanged();
        }
        CreateMixerConfigurationDiscovery();
        {
            cPollLockGuard lock;
            mUserProfileManager = new cUIUserProfileManager(
                QString::fromStdString(ConnectedUnitPath("User Profile Manager")), mUnitType);
            // Wired before the lock goes: the unit's profiles may arrive at once.
            connect(mUserProfileManager, &cUIUserProfileManager::InitialInquiryCompleteSignal, this,
                    &cSystemManager::UserProfilesReceivedSlot);
        }

        mDIPSwitchWarning.clear();
        if (facts.mSwitchesOn.size() == 1)
            mDIPSwitchWarning = QStringLiteral("DIP Switch %1 Set").arg(facts.mSwitchesOn.first());
        else if (facts.mSwitchesOn.size() > 1)
            mDIPSwitchWarning = QStringLiteral("DIP Switches %1 Set").arg(facts.mSwitchesOn.join(QStringLiteral(", ")));
        emit dIPSwitchWarningChanged();
        return;
    }

    if (facts.mFound) {
        hardwareFailure = QString::fromLatin1(HardwareFailureText(facts.mBootStatus));
        if (!mOfflineUnitRoot) {
            // Show the unit's own log of what went wrong before the connection is dropped.
            if (!mUnitEventLogClient) {
                cPollLockGuard lock;
                mUnitEventLogClient = new cEventLogClient("SM Unit Event Log Client");
                ConnectEventLogClient(mUnitEventLogClient, true);
            }
            if (mPriorEventsWaits == 0)
                mUnitEventLogClient->LinkToServer(ConnectedUnitPath("Event Log Server").c_str(), true, true);
            bool synced = false;
            {
                cPollLockGuard lock;
                synced = mUnitEventLogClient->IsSynced();
            }
            // A unit whose log never answers would otherwise be asked again every second for
            // good, the connection stuck in its busy state: the wait is bounded, and the failure
            // is then shown without the prior events.
            if (!synced && mPriorEventsWaits < mMaxPriorEventsWaits) {
                ++mPriorEventsWaits;
                mPriorEventsTimer.start();
                return;
            }
        }
    }

    const QString message =
        hardwareFailure.isEmpty()
            ? QStringLiteral("Unable to connect to %1 (Timed out)").arg(mConnectedUnitName)
            : QStringLiteral("Error connecting to %1...\nHardware failure: %2").arg(mConnectedUnitName, hardwareFailure);
    ConnectionFailed(message);
}

void cSystemManager::ConnectionFailed(const QString& message)
{
    showMainDialog(message, true);
    DropUnitEventLogClient();
    CleanupAfterConnectionFailed();
}

void cSystemManager::DropUnitEventLogClient()
{
    if (!mUnitEventLogClient)
        return;
    disconnect(mUnitEventLogClient, nullptr, this, nullptr);
    cEventLogClient* client = mUnitEventLogClient;
    mUnitEventLogClient = nullptr;
    client->UnregisterAndDeleteLater();
}

void cSystemManager::UserProfilesReceivedSlot()
{
    if (!mUserProfileManager || mConnectionState != 1)
        return;
    if (!mUserProfileManager->VerifyCredentialsAndSetCurrentUser(mUserName, mPasswordHash)) {
        showMainDialog(
            QStringLiteral("Unable to connect to %1 (invalid Admin password)").arg(mConnectedUnitNameOrAddress), true);
        CleanupAfterConnectionFailed();
        return;
    }
    CreateStripsAndBanks();
    emit userProfileManagerChanged();
    const cUserProfileQObj* user = mUserProfileManager->currentUserProfile();
    mCurrentUserPermissions->setPermissions(user ? user->permissions() : QList<bool>());
    emit currentUserPermissionsChanged();
}

void cSystemManager::changeUser(QString UserName, QString Password)
{
    if (!mUserProfileManager)
        return;
    if (!mUserProfileManager->VerifyCredentialsAndSetCurrentUser(UserName, EncryptPassword(Password))) {
        showMainDialog(QStringLiteral("Invalid user/password"), false);
        return;
    }
    const cUserProfileQObj* user = mUserProfileManager->currentUserProfile();
    mCurrentUserPermissions->setPermissions(user ? user->permissions() : QList<bool>());
    emit currentUserPermissionsChanged();
}

// ---------------------------------------------------------------------------------------------
// Progress

bool cSystemManager::RaiseConnectionPercent(int percent)
{
    int current = mConnectionCompletionPercent.load();
    while (percent > current) {
        if (mConnectionCompletionPercent.compare_exchange_weak(current, percent))
            return true;
    }
    return false;
}

void cSystemManager::ParamHubUpdateCallback()
{
    const int count = mHubUpdateCount.fetch_add(1) + 1;
    const int percent = std::min(int(qint64(count) * kHubUpdatePercent / kHubUpdateDivisor), kHubUpdatePercent);
    // One signal on its way at a time: a burst of messages must not flood the GUI thread.
    if (RaiseConnectionPercent(percent) && !mPercentSignalPending.exchange(true))
        emit connectionCompletionPercentRaisedSignal();
}

void cSystemManager::connectionCompletionPercentRaisedSlot()
{
    mPercentSignalPending.store(false);
    emit connectionCompletionPercentChanged();
}

void cSystemManager::unitInitialConnectionCompletedSlot()
{
    if (mInitialConnectionCompleted)
        return;
    mInitialConnectionCompleted = true;
    if (mPSUStatusHub)
        disconnect(mPSUStatusHub, &cParamHub::firstMessageReceivedSignal, this,
                   &cSystemManager::unitInitialConnectionCompletedSlot);
    // Every strip links now, in input order; the zone backends join here, zone i before input i.
    for (cInputChannelBackend* strip : mInputChannelBackends->toList())
        strip->becameVisible(false);
}

void cSystemManager::unitConnectionCompleted()
{
    if (mConnectionState != 1)
        return;
    DEBUG_DIAGNOSTIC_TRACE("Connection successful");
    mConnectionState = 2;
    if (mConnectedUnitName == mConnectedUnitNameOrAddress)
        UpdateLastConnected(mConnectedUnitName);
    emit lastConnectedUnitsChanged();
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
    setBusy(false);
    // Metering starts: the editor's repeater takes the unit's raw meter blocks as datagrams.
    if (mMeterRepeater) {
        cPollLockGuard lock;
        mMeterRepeater->CreateAssignments(ConnectedUnitPath("Metering Sources").c_str(), 0, true);
    }
}

void cSystemManager::CleanupAfterConnectionFailed()
{
    mPriorEventsTimer.stop();
    mConnectionState = 0;
    mConnectedUnitName.clear();
    mConnectedUnitNameOrAddress.clear();
    emit connectionStatusChanged();

    // The offline unit's e-mail thread is stopped here once the unit has one.
    mOfflineInstanceLock.detach();

    {
        cPollLockGuard lock;
        if (cParamHub::mUpdateCallback.load() == this)
            cParamHub::mUpdateCallback.store(nullptr);
        if (mUserProfileManager) {
            cUIUserProfileManager* manager = mUserProfileManager;
            mUserProfileManager = nullptr;
            emit userProfileManagerChanged();
            manager->UnregisterAndDeleteLater();
        }
        ReleaseMixerConfigurationDiscovery();
        if (mEnquiry) {
            mEnquiry->UnregisterAndDeleteLater();
            mEnquiry = nullptr;
            mDiscoveryObject = nullptr;
        }
        setBusy(false);
        delete mOfflineTCPServer;
        mOfflineTCPServer = nullptr;
        delete mOfflineUnitRoot;
        mOfflineUnitRoot = nullptr;
    }
    emit isConnectedOfflineChanged();
}

// ---------------------------------------------------------------------------------------------
// Disconnecting

QString cSystemManager::disconnectFromUnitConfirm() const
{
    // Uploads of audio files in progress ask here once the playback backend exists.
    return QString();
}

void cSystemManager::WaitForSystemBuilder()
{
    for (int i = 0; i < 1000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
        QThread::msleep(1);
}

void cSystemManager::disconnectFromUnit()
{
    if (mConnectionState != 2 || mDisconnecting)
        return;
    ClearMonitoringPoint();
    mDisconnecting = true;
    WaitForSystemBuilder();

    if (mOfflineUnitRoot) {
        HostDisconnected(mEnquiry ? mEnquiry->GetUnitConnectionId() : 0, std::string());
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

void cSystemManager::HostDisconnected(UWORD ConnectionId, std::string)
{
    if (!mEnquiry || mConnectionState == 0)
        return;
    UWORD unitConnection = 0;
    {
        cPollLockGuard lock;
        unitConnection = mEnquiry->GetUnitConnectionId();
    }
    if (ConnectionId != unitConnection)
        return;
    mDisconnecting = false;
    mConnectionState = 0;
    mUnitType = 4;
    if (!mConnectedUnitName.isEmpty()) {
        emit forceCloseAllPopups();
        showMainDialog(QStringLiteral("Disconnected from %1").arg(mConnectedUnitName), true);
    } else {
        showMainDialog(QStringLiteral("Unit being updated is rebooting"), true);
    }
    ClearModels();
    CleanupAfterConnectionFailed();
}

void cSystemManager::HostLostComms(UWORD ConnectionId, std::string)
{
    if (!mEnquiry)
        return;
    UWORD unitConnection = 0;
    {
        cPollLockGuard lock;
        unitConnection = mEnquiry->GetUnitConnectionId();
    }
    if (ConnectionId != unitConnection)
        return;
    mConnectionState = 0;
    emit forceCloseAllPopups();
    if (!mConnectedUnitName.isEmpty())
        showMainDialog(QStringLiteral("Lost connection to %1").arg(mConnectedUnitName), true);
    else
        showMainDialog(QStringLiteral("Warning: Lost comms to unit selected for update"), true);
    ClearModels();
    CleanupAfterConnectionFailed();
}

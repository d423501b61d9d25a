#include "VNNet/QT/NetworkConnection.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QMetaType>
#include <QtCore/QThread>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

std::atomic<cNetworkConnection*> gNetworkConnection{nullptr};

cNetworkConnection* cNetworkConnection::mNetworkConnection = nullptr;
std::mutex cNetworkConnection::mSingletonMutex;
bool cNetworkConnection::mAllowInstanceOf = true;
std::mutex cNetworkConnection::mAllowInstanceMutex;

namespace {

bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The table that runs the process's sweep of folded reports (see cRepeatedReports).
std::atomic<cNetworkConnection*> gReportSweepHost{nullptr};

void ScheduleReportSweep(int delayMs)
{
    // By name, queued to the table's (main) thread: no shared slot object crosses the threads.
    if (cNetworkConnection* table = gReportSweepHost.load())
        QMetaObject::invokeMethod(table, "SweepRepeatedReports", Qt::QueuedConnection, Q_ARG(int, delayMs));
}

cRepeatedReports::sSettings ConnectionReportSettings()
{
    cRepeatedReports::sSettings settings;
    settings.mWrittenPerWindow = nNetworkConnection::kReportedConnectionsPerMinute;
    settings.mWindowMs = 60000;
    settings.mLevel = cRepeatedReports::eLevel::Event;
    return settings;
}

/// The peer's address as the connection's host name will read it, from a socket not yet adopted.
std::string PeerAddressOf(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return "an unknown address";
    const QHostAddress peer(reinterpret_cast<const sockaddr*>(&address));
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : peer).toString().toStdString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Singleton

cNetworkConnection* cNetworkConnection::Instance()
{
    {
        std::lock_guard<std::mutex> allow(mAllowInstanceMutex);
        if (!mAllowInstanceOf) {
            DEBUG_ERR_TRACE("Network Connection access after destruction");
            return nullptr;
        }
    }
    std::lock_guard<std::mutex> lock(mSingletonMutex);
    if (mNetworkConnection)
        return mNetworkConnection;
    if (!OnMainThread()) {
        DEBUG_ERR_TRACE("Attempting to create instance on non-main thread");
        return nullptr;
    }
    mNetworkConnection = new cNetworkConnection;
    SetNetworkConnection(mNetworkConnection);
    return mNetworkConnection;
}

void cNetworkConnection::AllowInstanceOf(bool allow)
{
    std::lock_guard<std::mutex> lock(mAllowInstanceMutex);
    mAllowInstanceOf = allow;
}

void cNetworkConnection::DeleteInstance()
{
    if (!OnMainThread()) {
        DEBUG_ERR_TRACE("Attempting to delete instance on non-main thread");
        return;
    }
    cNetworkConnection* table = nullptr;
    {
        std::lock_guard<std::mutex> lock(mSingletonMutex);
        table = mNetworkConnection;
        if (!table)
            return;
        SetNetworkConnection(nullptr);
        table->Uninitialise();
        mNetworkConnection = nullptr;
    }
    delete table;
}

cNetworkConnection::cNetworkConnection()
    : mConnectionReports(ConnectionReportSettings())
{
    // For receivers that connect the signals queued (the system manager does).
    RegisterTransportMetaTypes();
    connect(this, &cNetworkConnection::DisconnectAtIndexRightNow, this, &cNetworkConnection::DisconnectAtIndex,
            Qt::DirectConnection);
    connect(this, &cNetworkConnection::CallDisconnectAtIndex, this, &cNetworkConnection::DisconnectAtIndex,
            Qt::QueuedConnection);
    connect(this, &cNetworkConnection::CallDisconnectController, this, &cNetworkConnection::DisconnectControllerAtIndex,
            Qt::QueuedConnection);
    mReportSweep.setSingleShot(true);
    connect(&mReportSweep, &QTimer::timeout, this, &cNetworkConnection::SweepDueReports);
    gReportSweepHost.store(this);
    cRepeatedReports::SetSweepScheduler(&ScheduleReportSweep);
}

cNetworkConnection::~cNetworkConnection()
{
    // No sweep is asked of this table from now on (the scheduler's calls are serialised with this).
    gReportSweepHost.store(nullptr);
    cRepeatedReports::SetSweepScheduler(nullptr);
    // Normally gone already (UninitialiseLostComms, DeleteInstance); no thread may outlive the table.
    UninitialiseLostComms();
    Uninitialise();
}

void SetNetworkConnection(cNetworkConnection* table)
{
    gNetworkConnection.store(table);
    SetConnectionTableInterface(table);
    SetLinkTableInterface(table);
}

bool DoesNetworkConnectionExist(const char* host)
{
    cNetworkConnection* table = gNetworkConnection.load();
    return table && host && table->GetConnectionIDFromHostName(host) != nNetworkConnection::kNoConnection;
}

UBYTE NetworkGetNumberOfConnections()
{
    cNetworkConnection* table = gNetworkConnection.load();
    return table ? table->GetNumberOfConnections() : 0;
}

namespace {

cConnectionTableInterface* MakeNetworkConnection()
{
    return cNetworkConnection::Instance();
}

} // namespace

void RegisterNetworkConnectionFactory()
{
    SetConnectionTableFactory(&MakeNetworkConnection);
}

// ---------------------------------------------------------------------------------------------
// Heartbeat threads

void cNetworkConnection::InitialiseLostComms(const sLostCommsSettings& settings)
{
    if (!OnMainThread()) {
        DEBUG_ERR_TRACE("Must be called on main thread");
        return;
    }
    std::lock_guard<std::mutex> lock(mLostCommsMutex);
    if (mLostCommsSender || mLostCommsReceiver) {
        DEBUG_ERR_TRACE("Inconsistent state");
        return;
    }
    mLostCommsSender = new cLostCommsSenderController(
        settings, [this](UWORD id, const UBYTE* data, UWORD length) { SendNetworkDatagramMessage(data, length, id); });
    mLostCommsReceiver = new cLostCommsReceiverController(
        settings, [this](UWORD id) { LostCommsForConnectionID(id); },
        [this](UWORD id) { return GetHostStringFromConnectionID(id); });
    // By name: emitted on the receiver's thread (see WatchController).
    connect(mLostCommsReceiver, SIGNAL(UnitLowTTLWarning(UWORD, bool)), this, SIGNAL(UnitLowTTLWarning(UWORD, bool)),
            Qt::DirectConnection);
}

void cNetworkConnection::UninitialiseLostComms()
{
    if (!OnMainThread()) {
        DEBUG_ERR_TRACE("Must be called on main thread");
        return;
    }
    cLostCommsReceiverController* receiver = nullptr;
    cLostCommsSenderController* sender = nullptr;
    {
        std::lock_guard<std::mutex> lock(mLostCommsMutex);
        if (!mLostCommsReceiver != !mLostCommsSender)
            DEBUG_ERR_TRACE("Inconsistent state: %s,  %s", mLostCommsReceiver ? "Reciever Present" : "Reciever Null",
                            mLostCommsSender ? "Sender Present" : "Sender Null");
        receiver = mLostCommsReceiver;
        sender = mLostCommsSender;
        mLostCommsReceiver = nullptr;
        mLostCommsSender = nullptr;
    }
    // Joined off the lost-comms mutex: the receiver's thread may be tearing a lost connection
    // down, which takes that mutex to tell both threads.
    delete receiver;
    delete sender;
}

void cNetworkConnection::SetReportLostComms(UWORD connectionId, bool report)
{
    std::lock_guard<std::mutex> lock(mLostCommsMutex);
    if (mLostCommsReceiver)
        mLostCommsReceiver->SetReportLostComms(connectionId, report);
}

int cNetworkConnection::GetLostCommsSchedulingResult()
{
    std::lock_guard<std::mutex> lock(mLostCommsMutex);
    return mLostCommsSender ? mLostCommsSender->GetSchedulingResult() : -1;
}

bool cNetworkConnection::IsLostCommsTimerRunning()
{
    std::lock_guard<std::mutex> lock(mLostCommsMutex);
    return (mLostCommsSender && mLostCommsSender->IsTimerRunning()) ||
           (mLostCommsReceiver && mLostCommsReceiver->IsTimerRunning());
}

void cNetworkConnection::EmitConnectionClosed(UWORD connectionId)
{
    std::lock_guard<std::mutex> lock(mLostCommsMutex);
    if (mLostCommsReceiver)
        emit mLostCommsReceiver->ConnectionClosedSignal(connectionId);
    if (mLostCommsSender)
        emit mLostCommsSender->ConnectionClosedSignal(connectionId);
}

void cNetworkConnection::RegisterConnectionWithLostComms(UWORD connectionId)
{
    std::lock_guard<std::mutex> lock(mLostCommsMutex);
    if (mLostCommsSender)
        emit mLostCommsSender->NewUDPConnectionSignal(connectionId);
    if (mLostCommsReceiver)
        emit mLostCommsReceiver->NewUDPConnectionSignal(connectionId);
}

void cNetworkConnection::UtilityMessageReceived(UBYTE* data, int length, UWORD connectionId)
{
    if (!data || length < 1)
        return;
    if (data[0] == nLostComms::kHeartbeatByte) {
        std::lock_guard<std::mutex> lock(mLostCommsMutex);
        if (mLostCommsReceiver)
            emit mLostCommsReceiver->ReceivedMessageSignal(connectionId);
        return;
    }
    DEBUG_ERR_TRACE("Unknown Util Message Received Byte[0] %d", int(data[0]));
}

// ---------------------------------------------------------------------------------------------
// Slots and ids

void cNetworkConnection::SetClientConnectionSettings(const sClientConnectionSettings& settings)
{
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    mClientSettings = settings;
}

UWORD cNetworkConnection::AcquireNextAvaiableConnectionID()
{
    const UWORD id = AcquireSlot();
    if (id == nNetworkConnection::kNoConnection)
        DEBUG_ERR_TRACE("All availible connections are in use");
    return id;
}

UWORD cNetworkConnection::AcquireSlot()
{
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    for (int slot = 0; slot < nNetworkConnection::kMaxConnections; ++slot) {
        if (!mInUse[size_t(slot)]) {
            mInUse[size_t(slot)] = true;
            ++mNumberOfConnections;
            emit NumberOfConnectionsChanged(mNumberOfConnections);
            return UWORD(slot + 1);
        }
    }
    return nNetworkConnection::kNoConnection;
}

UWORD cNetworkConnection::AcquireSlotForStranger()
{
    UWORD id = AcquireSlot();
    if (id != nNetworkConnection::kNoConnection)
        return id;
    // Full. A table kept full of sockets that never say hello would lock every client out for as
    // long as a stranger keeps opening them, whatever deadline each has: the one that has waited
    // longest without a hello gives up its slot. A client says hello as soon as it is connected,
    // so a slot still without one after the others' is no client's.
    sTornDown torn;
    {
        cPollLockGuard dispatch;
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        int oldest = -1;
        for (int slot = 0; slot < nNetworkConnection::kMaxConnections; ++slot) {
            cConnectionThreadControllerBase* controller = mControllers[size_t(slot)];
            if (controller && controller->AwaitsHello() &&
                (oldest < 0 || controller->GetSerial() < mControllers[size_t(oldest)]->GetSerial()))
                oldest = slot;
        }
        if (oldest < 0)
            return nNetworkConnection::kNoConnection;
        cConnectionThreadControllerBase* displaced = mControllers[size_t(oldest)];
        if (displaced->ReportsLines())
            DEBUG_DIAGNOSTIC_TRACE("No hello from %s yet: connection %d closed for a newer one, the table is full",
                                   displaced->GetHostName().c_str(), oldest + 1);
        displaced->CloseWithoutBye();
        torn = TearDownLocked(UWORD(oldest), false);
        id = AcquireSlot();
    }
    EmitTornDown(torn);
    return id;
}

void cNetworkConnection::ReleaseSlotLocked(int slot)
{
    mControllers[size_t(slot)] = nullptr;
    if (!mInUse[size_t(slot)])
        return; // never reserved: the count stays as it is
    mInUse[size_t(slot)] = false;
    --mNumberOfConnections;
    emit NumberOfConnectionsChanged(mNumberOfConnections);
}

void cNetworkConnection::ReleaseConnectionID(UWORD connectionId)
{
    if (!ValidId(connectionId))
        return;
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    ReleaseSlotLocked(connectionId - 1);
}

void cNetworkConnection::SetConnectionThreadAtIndex(cConnectionThreadControllerBase* controller, UWORD slot)
{
    if (slot >= nNetworkConnection::kMaxConnections)
        return;
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    if (bool(controller) != mInUse[slot])
        DEBUG_ERR_TRACE("Inconsistent state");
    mControllers[slot] = controller;
}

void cNetworkConnection::WatchController(cConnectionThreadControllerBase* controller)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        controller->SetSerial(mNextSerial++);
    }
    // Queued to this (main) thread, by name: a connection by member pointer or functor holds a
    // shared slot object whose hand-over between threads happens inside Qt, where
    // ThreadSanitizer cannot follow it.
    connect(controller, SIGNAL(ConnectionThreadDisconnected(UWORD)), this, SLOT(ConnectionThreadHasDisconnected(UWORD)),
            Qt::QueuedConnection);
}

void cNetworkConnection::File(cConnectionThreadControllerBase* controller, UWORD connectionId)
{
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    SetConnectionThreadAtIndex(controller, UWORD(connectionId - 1));
    // An end reported before the controller was filed found no controller to tear down.
    if (controller->HasReportedEnd())
        emit CallDisconnectController(UWORD(connectionId - 1), controller->GetSerial(), false);
}

UWORD cNetworkConnection::OutgoingRemoteConnection(const std::string& host)
{
    const UWORD id = AcquireNextAvaiableConnectionID();
    if (id == nNetworkConnection::kNoConnection) {
        DEBUG_DIAGNOSTIC_TRACE("Outgoing Remote Connection rejected: \"%s\"", host.c_str());
        return id;
    }
    DEBUG_DIAGNOSTIC_TRACE("Outgoing Remote Connection: %d - \"%s\"", int(id), host.c_str());
    sClientConnectionSettings settings;
    {
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        settings = mClientSettings;
    }
    auto* controller = new cClientConnectionThreadController(id, host, settings);
    WatchController(controller);
    controller->Start();
    SetPendingClientConnectionThread(controller);
    controller->WaitForSocketAttemptingConnection();
    {
        std::lock_guard<std::mutex> lock(mPendingMutex);
        if (mPendingClient == controller)
            mPendingClient = nullptr;
    }
    if (controller->IsSocketConnected()) {
        if (const QCoreApplication* app = QCoreApplication::instance())
            if (controller->thread() != app->thread())
                controller->moveToThread(app->thread());
        File(controller, id);
        return id;
    }
    DEBUG_DIAGNOSTIC_TRACE("Unsuccessful Connection: %d, Code: %d, Resolved: %s - \"%s\"", int(id),
                           controller->GetSocketErrorValue(), controller->DidHostNameResolve() ? "True" : "False",
                           host.c_str());
    disconnect(controller, nullptr, this, nullptr);
    controller->DontRegisterForLostComms();
    EmitConnectionClosed(id);
    {
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        ReleaseSlotLocked(id - 1);
    }
    delete controller;
    return nNetworkConnection::kNoConnection;
}

namespace {
// A descriptor just accepted on this thread, that nothing else holds. Its own function so that
// the sanitizer's entry for it names this close alone (see scripts/tsan.supp).
[[gnu::noinline]] void CloseUnservedDescriptor(qintptr descriptor)
{
    ::close(int(descriptor));
}
} // namespace

void cNetworkConnection::IncomingRemoteConnection(qintptr descriptor)
{
    // One address making connection after connection would push the log's history out: past a
    // handful a minute, its connections write no lines of their own and are only counted.
    sServerConnectionSettings settings;
    settings.mReportLines = mConnectionReports.Admit("Connections", PeerAddressOf(descriptor));
    if (settings.mReportLines)
        DEBUG_DIAGNOSTIC_TRACE("Incoming Remote Connection");
    const UWORD id = AcquireSlotForStranger();
    if (id == nNetworkConnection::kNoConnection) {
        if (settings.mReportLines)
            DEBUG_ERR_TRACE("All availible connections are in use");
        // Nobody will serve it: close it so the peer hears at once rather than hanging.
        CloseUnservedDescriptor(descriptor);
        return;
    }
    auto* controller = new cServerConnectionThreadController(id, descriptor, settings);
    WatchController(controller);
    if (const QCoreApplication* app = QCoreApplication::instance())
        if (controller->thread() != app->thread())
            controller->moveToThread(app->thread());
    // Filed before its thread runs: the peer's first request may be answered before this
    // function returns, and an answer for an unfiled id would be dropped.
    File(controller, id);
    controller->Start();
}

void cNetworkConnection::SetPendingClientConnectionThread(cClientConnectionThreadController* controller)
{
    std::lock_guard<std::mutex> lock(mPendingMutex);
    if (mPendingClient && controller)
        DEBUG_ERR_TRACE("Pending thread already set");
    mPendingClient = controller;
}

void cNetworkConnection::AbortPendingClientConnection()
{
    std::lock_guard<std::mutex> lock(mPendingMutex);
    if (mPendingClient)
        mPendingClient->AbortPendingConnectionAttempt();
}

// ---------------------------------------------------------------------------------------------
// Lookups and sends

UWORD cNetworkConnection::GetConnectionIDFromHostName(const std::string& host)
{
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    for (int slot = 0; slot < nNetworkConnection::kMaxConnections; ++slot)
        if (cConnectionThreadControllerBase* controller = mControllers[size_t(slot)])
            if (controller->GetHostName() == host)
                return UWORD(slot + 1);
    return nNetworkConnection::kNoConnection;
}

std::string cNetworkConnection::GetHostNameFromConnectionID(UWORD connectionId)
{
    if (!ValidId(connectionId))
        return std::string();
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase* controller = mControllers[size_t(connectionId - 1)];
    return controller ? controller->GetHostName() : std::string();
}

std::string cNetworkConnection::GetHostStringFromConnectionID(UWORD connectionId)
{
    if (!ValidId(connectionId))
        return std::string();
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase* controller = mControllers[size_t(connectionId - 1)];
    return controller ? controller->GetHostDescription() : std::string();
}

QHostAddress cNetworkConnection::GetRemoteAddressFromHostName(const std::string& host)
{
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    for (cConnectionThreadControllerBase* controller : mControllers)
        if (controller && controller->GetHostName() == host)
            return controller->GetRemoteAddress();
    return QHostAddress();
}

cConnectionThreadControllerBase* cNetworkConnection::GetConnectionThreadFromConnectionID(UWORD connectionId)
{
    return ValidId(connectionId) ? mControllers[size_t(connectionId - 1)] : nullptr;
}

UBYTE cNetworkConnection::GetNumberOfConnections()
{
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    return mNumberOfConnections;
}

bool cNetworkConnection::SendNetworkMessage(const cVNNetMessage& message)
{
    const UWORD id = message.GetConnectionId();
    if (!ValidId(id))
        return false;
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase* controller = mControllers[size_t(id - 1)];
    return controller && controller->SendNetworkMessage(message);
}

eTransmitRoom cNetworkConnection::WatchTransmitRoom(UWORD connectionId, ULONG highWater, ULONG lowWater,
                                                    const std::shared_ptr<cTransmitRoomWaiter>& waiter,
                                                    ULONG& framesWritten)
{
    framesWritten = 0;
    if (!ValidId(connectionId))
        return eTransmitRoom::NoLink;
    // The locks of a send, in its order.
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase* controller = mControllers[size_t(connectionId - 1)];
    return controller ? controller->WatchTransmitRoom(highWater, lowWater, waiter, framesWritten)
                      : eTransmitRoom::NoLink;
}

bool cNetworkConnection::SendNetworkDatagramMessage(const cVNNetMessage& message)
{
    const UWORD id = message.GetConnectionId();
    if (!ValidId(id))
        return false;
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase* controller = mControllers[size_t(id - 1)];
    return controller && controller->SendNetworkDatagramMessage(message);
}

bool cNetworkConnection::SendNetworkDatagramMessage(const UBYTE* data, UWORD length, UWORD connectionId)
{
    if (!ValidId(connectionId))
        return false;
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase* controller = mControllers[size_t(connectionId - 1)];
    return controller && controller->SendNetworkDatagramMessage(data, length);
}

// ---------------------------------------------------------------------------------------------
// Teardown

void cNetworkConnection::ConnectionThreadHasDisconnected(UWORD ConnectionID)
{
    if (!ValidId(ConnectionID))
        return;
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase* controller = mControllers[size_t(ConnectionID - 1)];
    // A late report of a connection already gone finds another (live) one in its slot, or none.
    if (!controller || !controller->HasReportedEnd())
        return;
    disconnect(controller, SIGNAL(ConnectionThreadDisconnected(UWORD)), this, nullptr);
    emit CallDisconnectController(UWORD(ConnectionID - 1), controller->GetSerial(), false);
}

void cNetworkConnection::RequestTeardown(UWORD connectionId)
{
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    cConnectionThreadControllerBase* controller = mControllers[size_t(connectionId - 1)];
    // An empty slot is still torn down (its heartbeat entries closed), as by slot number.
    emit CallDisconnectController(UWORD(connectionId - 1), controller ? controller->GetSerial() : 0, false);
}

void cNetworkConnection::DisconnectConnectionID(UWORD connectionId)
{
    if (!ValidId(connectionId)) {
        DEBUG_ERR_TRACE("Invalid Connection ID");
        return;
    }
    RequestTeardown(connectionId);
}

void cNetworkConnection::DisconnectFromHost(const std::string& host)
{
    const UWORD id = GetConnectionIDFromHostName(host);
    if (id == nNetworkConnection::kNoConnection) {
        DEBUG_ERR_TRACE("Cannot find connection for host: %s", host.c_str());
        return;
    }
    RequestTeardown(id);
}

void cNetworkConnection::DisconnectControllerAtIndex(UWORD Index, ULONG Serial, bool LostComms)
{
    if (Index >= nNetworkConnection::kMaxConnections)
        return;
    sTornDown torn;
    {
        cPollLockGuard dispatch;
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        cConnectionThreadControllerBase* controller = mControllers[Index];
        const ULONG filed = controller ? controller->GetSerial() : 0;
        // Asked for a connection that has gone (or a slot since taken by another): nothing to do.
        if (filed != Serial)
            return;
        torn = TearDownLocked(Index, LostComms);
    }
    EmitTornDown(torn);
}

void cNetworkConnection::DisconnectAtIndex(UWORD Index, bool LostComms)
{
    if (Index >= nNetworkConnection::kMaxConnections)
        return;
    sTornDown torn;
    {
        cPollLockGuard dispatch;
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        // A loss is torn down after its locks were let go: by then the lost connection may have
        // ended otherwise and its slot gone to a new one, which has lost nothing.
        cConnectionThreadControllerBase* controller = mControllers[Index];
        if (LostComms && !(controller && controller->GetHasLostComms()))
            return;
        torn = TearDownLocked(Index, LostComms);
    }
    EmitTornDown(torn);
}

cNetworkConnection::sTornDown cNetworkConnection::TearDownLocked(UWORD Index, bool LostComms)
{
    const UWORD id = UWORD(Index + 1);
    EmitConnectionClosed(id);
    sTornDown torn;
    cConnectionThreadControllerBase* controller = mControllers[Index];
    if (!controller)
        return torn;
    torn.mTorn = true;
    torn.mId = id;
    torn.mHost = controller->GetHostName();
    torn.mErrorOccured = controller->WasSocketErrorReported();
    torn.mError = controller->GetSocketError();
    if (gRegistryRouter)
        gRegistryRouter->ConnectionTerminated(id, LostComms);
    ReleaseSlotLocked(Index);
    mControllers[Index] = nullptr;
    if (mInUse[Index])
        DEBUG_ERR_TRACE("Inconsistent state");
    disconnect(controller, nullptr, this, nullptr);
    // Not joined here, under the dispatch lock and the table's lock: the connection's thread
    // writes what the peer is owed and the bye (unless lost), however long the peer takes to
    // read them, and then ends; the controller goes when it has.
    mRetiring.push_back(controller);
    connect(controller, SIGNAL(destroyed(QObject*)), this, SLOT(RetiredControllerGone(QObject*)), Qt::DirectConnection);
    controller->Retire();
    return torn;
}

void cNetworkConnection::EmitTornDown(const sTornDown& torn)
{
    if (torn.mTorn)
        emit ConnectionDisconnected(torn.mId, torn.mHost, torn.mErrorOccured, torn.mError);
}

void cNetworkConnection::SweepRepeatedReports(int delayMs)
{
    if (mReportSweep.isActive() && mReportSweep.remainingTime() <= delayMs)
        return;
    mReportSweep.start(std::max(0, delayMs));
}

void cNetworkConnection::SweepDueReports()
{
    const int next = cRepeatedReports::SweepAll();
    if (next >= 0)
        mReportSweep.start(next);
}

void cNetworkConnection::RetiredControllerGone(QObject* controller)
{
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    mRetiring.erase(std::remove(mRetiring.begin(), mRetiring.end(), controller), mRetiring.end());
}

size_t cNetworkConnection::GetNumberOfRetiringConnections()
{
    std::lock_guard<std::recursive_mutex> lock(mTableMutex);
    return mRetiring.size();
}

void cNetworkConnection::LostCommsForConnectionID(UWORD connectionId)
{
    if (!ValidId(connectionId))
        return;
    std::string host;
    {
        cPollLockGuard dispatch;
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        cConnectionThreadControllerBase* controller = mControllers[size_t(connectionId - 1)];
        if (!controller)
            return;
        host = controller->GetHostName();
        controller->SetHasLostComms(true);
    }
    emit DisconnectAtIndexRightNow(UWORD(connectionId - 1), true);
    emit LostComms(connectionId, host);
}

void cNetworkConnection::Uninitialise()
{
    std::vector<cConnectionThreadControllerBase*> stopping;
    std::vector<cConnectionThreadControllerBase*> retiring;
    {
        std::lock_guard<std::recursive_mutex> lock(mTableMutex);
        for (int slot = 0; slot < nNetworkConnection::kMaxConnections; ++slot) {
            cConnectionThreadControllerBase* controller = mControllers[size_t(slot)];
            if (!controller)
                continue;
            ReleaseSlotLocked(slot);
            disconnect(controller, nullptr, this, nullptr);
            stopping.push_back(controller);
            controller->Quit();
        }
        retiring.swap(mRetiring);
        for (cConnectionThreadControllerBase* controller : retiring)
            disconnect(controller, nullptr, this, nullptr);
    }
    // Joined off the table's lock: connections that are ending still write what their peers
    // are owed to a peer that reads, but the teardown (the program's end, or a disconnection
    // from an offline unit on the GUI thread) waits for no peer that takes nothing. A retiring
    // controller not yet gone is deleted here instead of by itself.
    for (auto* controllers : {&retiring, &stopping})
        for (cConnectionThreadControllerBase* controller : *controllers)
            controller->CutByeWait();
    for (cConnectionThreadControllerBase* controller : retiring)
        delete controller;
    for (cConnectionThreadControllerBase* controller : stopping)
        delete controller;
}

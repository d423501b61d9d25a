/*
 * Runs each network connection on a thread of its own. A controller, used from other threads,
 * starts and ends the thread and forwards calls to a worker that owns the socket, the TCP link and
 * the UDP link. A connecting worker resolves the host, connects, sends a hello with its datagram
 * port and learns the peer's from the ack; a serving worker adopts an accepted socket and answers
 * the hello. Mutexes in the worker guard what both threads touch. The several ways a connection
 * can end meet in one slot, which reports the end once.
 */
#include "VNNet/QT/ConnectionThreads.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/QT/DottedIPAddressCheck.h"
#include "VNNet/QT/LostComms.h"
#include "VNNet/QT/MultiUnitFinder.h"
#include "VNNet/QT/TCPConnection.h"
#include "VNNet/QT/UDPConnection.h"
#include "VNNet/QT/WorkerDetach.h"

#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

// Written and read from different threads, hence atomic. Just the pointer is held, so the finder
// must outlive its registration; null means there are no found units to search.
std::atomic<cMultiUnitFinder*> gConnectionUnitFinder{nullptr};

// The returned pointer points into holder, so holder must stay alive and unchanged for as long as
// the text is used.
const char* SocketErrorText(QTcpSocket* socket, QByteArray& holder)
{
    holder = socket ? socket->errorString().toUtf8() : QByteArray("no socket");
    return holder.constData();
}

} // namespace

void SetConnectionUnitFinder(cMultiUnitFinder* finder)
{
    gConnectionUnitFinder.store(finder);
}

cMultiUnitFinder* GetConnectionUnitFinder()
{
    return gConnectionUnitFinder.load(std::memory_order_acquire);
}

// Tries dotted IPv4 text first, then the names of the units found so far, compared exactly. There
// is no DNS lookup: a host that matches neither gives a null address, which the connecting worker
// treats as unresolved.
QHostAddress ResolveUnitHostName(const std::string& host)
{
    const QString text = QString::fromUtf8(host.c_str());
    // From the parsed value, not the text: QHostAddress reads "010" as octal, and the connection
    // must go where the address check knocked.
    quint32 typed = 0;
    if (nAddressCheck::ParseDottedIPv4(text, typed))
        return QHostAddress(typed);
    if (cMultiUnitFinder* finder = GetConnectionUnitFinder()) {
        for (const sUnit& unit : finder->GetFoundUnits()) {
            if (unit.mName == text) {
                bool ok = false;
                const quint32 v4 = unit.mAddress.toIPv4Address(&ok);
                // A unit whose address has no IPv4 form is passed over, and the search goes on to
                // a later unit of the same name.
                if (ok)
                    return QHostAddress(v4);
            }
        }
    }
    return QHostAddress();
}

// ---------------------------------------------------------------------------------------------
// Worker base

cConnectionThreadWorkerBase::cConnectionThreadWorkerBase(UWORD connectionId, const std::string& hostName)
    : mConnectionId(connectionId)
    , mHostName(hostName)
{
    // Queued although both ends are this object: the end is handled from the event loop, after the
    // socket or init handler that emitted it has returned, not in the middle of it.
    connect(this, &cConnectionThreadWorkerBase::CallDisconnectedSignal, this,
            &cConnectionThreadWorkerBase::CallDisconnectedSlot, Qt::QueuedConnection);
}

cConnectionThreadWorkerBase::~cConnectionThreadWorkerBase()
{
    // The subclasses close the links first; this only guards a subclass that could not.
    CloseLinks();
}

std::string cConnectionThreadWorkerBase::GetHostDescription()
{
    return GetHostName();
}

// Returns a copy made under the lock, because the serving worker replaces the name on its own
// thread once it knows the peer.
std::string cConnectionThreadWorkerBase::GetHostName()
{
    std::lock_guard<std::mutex> lock(mHostNameMutex);
    return mHostName;
}

void cConnectionThreadWorkerBase::SetHostName(const std::string& hostName)
{
    std::lock_guard<std::mutex> lock(mHostNameMutex);
    mHostName = hostName;
}

void cConnectionThreadWorkerBase::SetHasLostComms(bool lost)
{
    std::lock_guard<std::mutex> lock(mLostCommsMutex);
    mHasLostComms = lost;
}

bool cConnectionThreadWorkerBase::GetHasLostComms()
{
    std::lock_guard<std::mutex> lock(mLostCommsMutex);
    return mHasLostComms;
}

void cConnectionThreadWorkerBase::SetRegisterForLostComms(bool registerForLostComms)
{
    std::lock_guard<std::mutex> lock(mRegisterMutex);
    mRegisterForLostComms = registerForLostComms;
}

bool cConnectionThreadWorkerBase::GetRegisterForLostComms()
{
    std::lock_guard<std::mutex> lock(mRegisterMutex);
    return mRegisterForLostComms;
}

bool cConnectionThreadWorkerBase::WasSocketErrorReported()
{
    std::lock_guard<std::mutex> lock(mErrorMutex);
    return mSocketErrorReported;
}

QAbstractSocket::SocketError cConnectionThreadWorkerBase::GetSocketError()
{
    std::lock_guard<std::mutex> lock(mErrorMutex);
    return mSocketError;
}

void cConnectionThreadWorkerBase::SetSocketErrorFields(QAbstractSocket::SocketError error)
{
    MarkSocketErrorReported(true, error);
}

// With keepError false the error is marked as reported but mSocketError keeps its earlier value.
// The connecting worker uses that for an attempt that failed before it connected, whose reason
// goes to mSocketErrorValue instead.
void cConnectionThreadWorkerBase::MarkSocketErrorReported(bool keepError, QAbstractSocket::SocketError error)
{
    std::lock_guard<std::mutex> lock(mErrorMutex);
    mSocketErrorReported = true;
    if (keepError)
        mSocketError = error;
}

// The peer's address is given out only while the TCP link exists; before it is made and after it
// is taken down the result is a null address.
QHostAddress cConnectionThreadWorkerBase::GetRemoteAddress()
{
    std::lock_guard<std::mutex> lock(mTCPMutex);
    return mTCP ? mPeerAddress : QHostAddress();
}

// The mutex is held through the send so that the link cannot be deleted under the caller:
// DestroyTCPConnection must take the same mutex to remove the pointer first. False when there is
// no link.
bool cConnectionThreadWorkerBase::SendNetworkMessage(const cVNNetMessage& message)
{
    std::lock_guard<std::mutex> lock(mTCPMutex);
    return mTCP && mTCP->SendMessage(message);
}

// The count and the room come from the same link under one hold of the mutex, so they belong
// together. Without a link framesWritten is 0 and the answer is NoLink, and waiter is not
// registered anywhere.
eTransmitRoom cConnectionThreadWorkerBase::WatchTransmitRoom(ULONG highWater, ULONG lowWater,
                                                             const std::shared_ptr<cTransmitRoomWaiter>& waiter,
                                                             ULONG& framesWritten)
{
    std::lock_guard<std::mutex> lock(mTCPMutex);
    framesWritten = mTCP ? mTCP->GetSentCount() : 0;
    return mTCP ? mTCP->WatchTransmitRoom(highWater, lowWater, waiter) : eTransmitRoom::NoLink;
}

// The same guard as for TCP, on a mutex of its own, so a datagram sender does not wait for a TCP
// sender here.
bool cConnectionThreadWorkerBase::SendNetworkDatagramMessage(const cVNNetMessage& message)
{
    std::lock_guard<std::mutex> lock(mUDPMutex);
    return mUDP && mUDP->SendMessage(message);
}

bool cConnectionThreadWorkerBase::SendNetworkDatagramMessage(const UBYTE* data, UWORD length)
{
    std::lock_guard<std::mutex> lock(mUDPMutex);
    return mUDP && mUDP->SendMessage(data, length);
}

// Takes the first report of the end and drops the later ones: a socket error, the TCP link's own
// signal and the hello deadline may all arrive for one connection. The plain flag is enough for
// that, as the queued connections run this slot on the worker's thread; the atomic one is for
// readers elsewhere, and is set before the emit so that whoever the signal reaches already finds
// it true.
void cConnectionThreadWorkerBase::CallDisconnectedSlot()
{
    if (mDisconnectReported)
        return;
    mDisconnectReported = true;
    mEndReported.store(true);
    emit ConnectionThreadDisconnected(mConnectionId);
}

// Order matters: the ties to the controller are cut first, so that closing the links reports
// nothing to it, and the loop is told to quit last, when the links are gone. The end of the thread
// then lets the controller delete itself.
void cConnectionThreadWorkerBase::RetireOnThread()
{
    DetachFromController();
    CloseLinks();
    thread()->quit();
}

// Takes ownership of connection; DestroyTCPConnection deletes it. Link and peer address are set
// under one lock, so GetRemoteAddress cannot see the new link with an old address. From here on
// other threads can send through the link.
void cConnectionThreadWorkerBase::InitTCPConnection(cTCPConnection* connection, const QHostAddress& peer)
{
    {
        std::lock_guard<std::mutex> lock(mTCPMutex);
        mTCP = connection;
        mPeerAddress = peer;
    }
    connection->SetByeWaitCut(mByeWaitCut);
    connect(connection, &cTCPConnection::TCPConnectionDisconnected, this,
            &cConnectionThreadWorkerBase::CallDisconnectedSlot, Qt::QueuedConnection);
}

// Takes ownership of connection, which DestroyUDPConnection deletes. A channel already held would
// be overwritten, so callers must make sure there is none.
void cConnectionThreadWorkerBase::InitUDPConnection(cUDPConnection* connection)
{
    std::lock_guard<std::mutex> lock(mUDPMutex);
    mUDP = connection;
}

// Takes the pointer out under the mutex, then closes and deletes the link outside it. A send that
// holds the mutex finishes first; one that comes later finds null and returns false.
void cConnectionThreadWorkerBase::DestroyTCPConnection(bool lostComms)
{
    cTCPConnection* tcp = nullptr;
    {
        std::lock_guard<std::mutex> lock(mTCPMutex);
        tcp = mTCP;
        mTCP = nullptr;
    }
    if (!tcp)
        return;
    // Off the mutex: the bye may wait for the peer, and a sender must never wait with it.
    tcp->TCPDisconnect(lostComms);
    delete tcp;
}

// Unlike the TCP link, the channel is closed and deleted with the mutex held, so a datagram sender
// waits until it is gone and then finds null.
void cConnectionThreadWorkerBase::DestroyUDPConnection(bool lostComms)
{
    std::lock_guard<std::mutex> lock(mUDPMutex);
    if (!mUDP)
        return;
    mUDP->UDPDisconnect(lostComms);
    delete mUDP;
    mUDP = nullptr;
}

// May run more than once, from RetireOnThread and again from the destructors: the second run finds
// both pointers null and does nothing. Either lost comms or an earlier SetCloseWithoutBye makes
// both links close as lost.
void cConnectionThreadWorkerBase::CloseLinks()
{
    const bool lost = GetHasLostComms() || mCloseWithoutBye.load();
    DestroyTCPConnection(lost);
    DestroyUDPConnection(lost);
}

// ---------------------------------------------------------------------------------------------
// Connecting side

cClientConnectionThreadWorker::cClientConnectionThreadWorker(UWORD connectionId, const std::string& hostName,
                                                             const sClientConnectionSettings& settings)
    : cConnectionThreadWorkerBase(connectionId, hostName)
    , mSettings(settings)
{
    // The default connection type is chosen at each emit, so a request from the controller's side
    // is queued to the worker's thread once the worker lives there, and the socket is touched on
    // its own thread.
    connect(this, &cClientConnectionThreadWorker::AbortPendingConnectionAttemptRequested, this,
            &cClientConnectionThreadWorker::AbortPendingConnectionAttempt);
}

cClientConnectionThreadWorker::~cClientConnectionThreadWorker()
{
    // Wakes a caller still blocked in WaitForSocketAttemptingConnection, for an attempt that is
    // torn down before it ended by itself.
    FinishAttempt();
    // The links go before the socket they are built on (a child, deleted after this body).
    CloseLinks();
    // mConnected is not cleared when the socket disconnects, so this holds for a connection that
    // was once made, and a failed attempt leaves no such line.
    if (IsSocketConnected())
        DEBUG_DIAGNOSTIC_TRACE("%s Disconnected (VNNet)", GetHostDescription().c_str());
}

// Runs on the connection's thread, so the socket and the timer are created there and deliver their
// signals there. The socket's signals are connected before connectToHost so that an early result
// is not missed. A host that does not resolve ends the attempt at once, with mHostResolved false
// and no timer started.
void cClientConnectionThreadWorker::InitOnThread()
{
    mSocket = new QTcpSocket(this);
    connect(mSocket, &QTcpSocket::connected, this, &cClientConnectionThreadWorker::TCPSocketConnected);
    connect(mSocket, &QAbstractSocket::errorOccurred, this, &cClientConnectionThreadWorker::TCPSocketError);
    const QHostAddress address = ResolveUnitHostName(GetHostName());
    const bool resolved = !address.isNull();
    {
        std::lock_guard<std::mutex> lock(mAttemptMutex);
        mHostResolved = resolved;
    }
    if (!resolved) {
        FinishAttempt();
        return;
    }
    mAttemptTimer = new QTimer(this);
    mAttemptTimer->setSingleShot(true);
    connect(mAttemptTimer, &QTimer::timeout, this, &cClientConnectionThreadWorker::AttemptTimedOut);
    // A limit of 0 or less becomes 1 ms, so the attempt still ends through the timer.
    mAttemptTimer->start(std::max(1, mSettings.mAttemptTimeLimitMs));
    mSocket->connectToHost(address, mSettings.mPort, QIODevice::ReadWrite);
}

// Marks the attempt as ended, whatever the result, and wakes the waiters; calling it again is
// harmless. The result fields must be set before this call, because a waiter reads them as soon as
// it wakes.
void cClientConnectionThreadWorker::FinishAttempt()
{
    std::lock_guard<std::mutex> lock(mAttemptMutex);
    mAttemptFinished = true;
    mAttemptCondition.notify_all();
}

// Records the timeout as the reason before aborting the socket and ending the attempt, so a waiter
// finds it. The lock is let go first, since FinishAttempt takes the same non-recursive mutex.
void cClientConnectionThreadWorker::AttemptTimedOut()
{
    {
        std::lock_guard<std::mutex> lock(mAttemptMutex);
        if (mAttemptFinished)
            return;
        mSocketErrorValue = int(QAbstractSocket::SocketTimeoutError);
    }
    DEBUG_DIAGNOSTIC_TRACE("TCP Connection Failed: \"no answer within %d ms\" -- \"%s\"", mSettings.mAttemptTimeLimitMs,
                           GetHostName().c_str());
    mSocket->abort();
    FinishAttempt();
}

// Ends an attempt that is still open; one that already succeeded or failed is left as it is, so a
// late request does not break a working connection.
void cClientConnectionThreadWorker::AbortPendingConnectionAttempt()
{
    {
        std::lock_guard<std::mutex> lock(mAttemptMutex);
        if (mAttemptFinished)
            return;
    }
    // The socket may not exist yet when the request comes before InitOnThread has run.
    if (mSocket)
        mSocket->abort();
    FinishAttempt();
}

// Builds both links on the connected socket, sends the hello and only then ends the attempt. A
// caller that wakes from the wait therefore finds the links in place and the hello already handed
// to the TCP link ahead of its own messages.
void cClientConnectionThreadWorker::TCPSocketConnected()
{
    {
        std::lock_guard<std::mutex> lock(mAttemptMutex);
        // An attempt that was given up (timed out, aborted) stays failed.
        if (mAttemptFinished)
            return;
    }
    if (WasSocketErrorReported())
        return;
    if (mAttemptTimer)
        mAttemptTimer->stop();
    {
        std::lock_guard<std::mutex> lock(mAttemptMutex);
        mConnected = true;
    }
    DEBUG_DIAGNOSTIC_TRACE("Connection made to %s (VNNet)", GetHostDescription().c_str());
    // Turns off Nagle's algorithm, so that small messages go out at once instead of waiting to be
    // joined with later ones.
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto* tcp = new cTCPConnection(*mSocket, mConnectionId);
    InitTCPConnection(tcp, mSocket->peerAddress());
    // Direct, so the peer's port is set before the emit in the TCP link returns.
    connect(tcp, &cTCPConnection::HelloAckReceived, this, &cClientConnectionThreadWorker::RemoteUDPPortReceived,
            Qt::DirectConnection);
    // No fixed local port is asked for (0), unlike on the serving side; the hello tells the peer
    // which port the channel reports.
    auto* udp = new cUDPConnection(mConnectionId, mSocket->peerAddress(), 0);
    InitUDPConnection(udp);
    tcp->SendHello(udp->GetLocalPortNumber());
    FinishAttempt();
}

// The ack completes the datagram channel: until it arrives the channel has no remote port. The
// lost comms flag is read at this moment.
void cClientConnectionThreadWorker::RemoteUDPPortReceived(ushort UDPPort)
{
    if (cUDPConnection* udp = UDP())
        udp->SetRemotePortNumber(UDPPort, GetRegisterForLostComms());
}

// Serves two phases. Before the connection is made, a refusal, for example, goes to
// mSocketErrorValue and ends the wait, and no disconnect is reported. Afterwards the error is also
// kept in mSocketError and the end of the connection is reported. After a timeout mAttemptFinished
// is true and mConnected false, so SocketTimeoutError stays even if another error follows.
void cClientConnectionThreadWorker::TCPSocketError(QAbstractSocket::SocketError error)
{
    QByteArray text;
    DEBUG_DIAGNOSTIC_TRACE("TCP Connection Failed: \"%s\" -- \"%s\"", SocketErrorText(mSocket, text),
                           GetHostName().c_str());
    bool connected = false;
    {
        std::lock_guard<std::mutex> lock(mAttemptMutex);
        // An attempt already given up keeps the reason it was given up for.
        if (!mAttemptFinished || mConnected)
            mSocketErrorValue = int(error);
        connected = mConnected;
    }
    MarkSocketErrorReported(connected, error);
    FinishAttempt();
    if (connected)
        emit CallDisconnectedSignal();
}

bool cClientConnectionThreadWorker::IsSocketConnected()
{
    std::lock_guard<std::mutex> lock(mAttemptMutex);
    return mConnected;
}

// Blocks until the attempt has ended, returning at once if it already has. The wait runs 2000 ms
// past the attempt's own limit so that the worker's timer normally ends it first: a limit of 5000
// waits at most about 7000 ms, a limit of 0 about 2001 ms.
void cClientConnectionThreadWorker::WaitForSocketAttemptingConnection()
{
    // Copied before the attempt lock is taken, so the host name mutex is not locked inside it.
    const std::string host = GetHostName();
    std::unique_lock<std::mutex> lock(mAttemptMutex);
    // Bounded even should the connection's thread never run its timer: the caller is usually the
    // Syscall thread, holding the dispatch lock.
    const auto limit = std::chrono::milliseconds(std::max(1, mSettings.mAttemptTimeLimitMs) + 2000);
    if (!mAttemptCondition.wait_for(lock, limit, [this] { return mAttemptFinished; })) {
        // Marking the attempt finished makes a connection that comes through later return early
        // from TCPSocketConnected, so the failure the caller was told of stands.
        mAttemptFinished = true;
        mConnected = false;
        DEBUG_ERR_TRACE("Connection attempt to \"%s\" did not end in time; given up", host.c_str());
    }
}

// Holds a QAbstractSocket::SocketError as an int, and is meaningful once the attempt has ended
// without a connection.
int cClientConnectionThreadWorker::GetSocketErrorValue()
{
    std::lock_guard<std::mutex> lock(mAttemptMutex);
    return mSocketErrorValue;
}

// Set by InitOnThread on the connection's thread, so read it after the wait; it tells an unknown
// name from a host that did not answer.
bool cClientConnectionThreadWorker::DidHostNameResolve()
{
    std::lock_guard<std::mutex> lock(mAttemptMutex);
    return mHostResolved;
}

// ---------------------------------------------------------------------------------------------
// Serving side

cServerConnectionThreadWorker::cServerConnectionThreadWorker(UWORD connectionId, qintptr descriptor,
                                                             const sServerConnectionSettings& settings)
    : cConnectionThreadWorkerBase(connectionId, "ServerSide")
    , mDescriptor(descriptor)
    , mSettings(settings)
{
}

cServerConnectionThreadWorker::~cServerConnectionThreadWorker()
{
    CloseLinks();
    if (mSettings.mReportLines)
        DEBUG_DIAGNOSTIC_TRACE("%s Disconnected (VNNet)", GetHostDescription().c_str());
}

// Has a mutex of its own for the peer text, apart from the host name's. Until the socket is
// adopted the text is empty and just the suffix comes back.
std::string cServerConnectionThreadWorker::GetHostDescription()
{
    std::lock_guard<std::mutex> lock(mPeerMutex);
    return mPeerAddressText + " - Server Side";
}

// Adopts the accepted descriptor on the connection's thread, publishes the peer's names, arms the
// hello deadline and builds the TCP link. The datagram channel is not made here: it waits for the
// hello. If adoption fails, the error is stored and the end is reported, and no link is made.
void cServerConnectionThreadWorker::InitOnThread()
{
    mSocket = new QTcpSocket(this);
    if (!mSocket->setSocketDescriptor(mDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        SetSocketErrorFields(mSocket->error());
        emit CallDisconnectedSignal();
        return;
    }
    connect(mSocket, &QAbstractSocket::errorOccurred, this, &cServerConnectionThreadWorker::TCPSocketError);
    const QHostAddress peer = mSocket->peerAddress();
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    // A peer that a dual-stack socket shows as an IPv4-mapped IPv6 address is written in plain
    // dotted form, as a directly seen IPv4 peer would be.
    const std::string peerText = (isV4 ? QHostAddress(v4) : peer).toString().toStdString();
    // The description first: whoever sees the host name may ask for it at once.
    {
        std::lock_guard<std::mutex> lock(mPeerMutex);
        mPeerAddressText = peerText;
    }
    SetHostName(peerText);
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (mSettings.mReportLines)
        DEBUG_DIAGNOSTIC_TRACE("Connection made from %s (VNNet)", GetHostDescription().c_str());
    // Before the link reads: a hello already waiting in the socket stops the timer at once.
    if (mSettings.mHelloDeadlineMs > 0) {
        mHelloTimer = new QTimer(this);
        mHelloTimer->setSingleShot(true);
        connect(mHelloTimer, &QTimer::timeout, this, &cServerConnectionThreadWorker::HelloDeadlinePassed);
        mHelloTimer->start(mSettings.mHelloDeadlineMs);
    }
    auto* tcp = new cTCPConnection(*mSocket, mConnectionId);
    InitTCPConnection(tcp, peer);
    // Comes after InitTCPConnection, which stores the peer address: the slot builds the datagram
    // channel from GetRemoteAddress and would otherwise get a null address.
    connect(tcp, &cTCPConnection::HelloReceived, this, &cServerConnectionThreadWorker::RemoteUDPPortReceived,
            Qt::DirectConnection);
    // A peer that went before the link existed raises no further disconnected signal.
    if (mSocket->state() != QAbstractSocket::ConnectedState)
        emit CallDisconnectedSignal();
}

// Ends a connection whose peer connected but sent no hello in time. It does nothing if the hello
// has come or the end is already reported.
void cServerConnectionThreadWorker::HelloDeadlinePassed()
{
    if (mHelloDone.load() || HasReportedEnd())
        return;
    if (mSettings.mReportLines)
        DEBUG_DIAGNOSTIC_TRACE("No hello from %s within %d s: connection %d closed", GetHostName().c_str(),
                               mSettings.mHelloDeadlineMs / 1000, int(mConnectionId));
    // Must be set before the end is reported, since CloseLinks reads it when the worker is
    // retired.
    SetCloseWithoutBye();
    // At once: whatever the peer sends from now on reaches nothing, and the socket is free.
    if (mSocket)
        mSocket->abort();
    // Emitted here whether or not the abort raises a signal of its own; CallDisconnectedSlot drops
    // the duplicate.
    emit CallDisconnectedSignal();
}

// Completes the handshake on the serving side. The channel binds the base port plus the connection
// id, so connection 7 uses 51324 + 7 = 51331. The ack goes last: by the time the peer learns the
// port, the channel exists and knows where to send.
void cServerConnectionThreadWorker::RemoteUDPPortReceived(ushort UDPPort)
{
    mHelloDone.store(true);
    if (mHelloTimer)
        mHelloTimer->stop();
    if (UDP()) {
        // A second hello would leak the first channel and re-register the heartbeat.
        DEBUG_ERR_TRACE("Second hello on connection %d ignored", int(mConnectionId));
        return;
    }
    auto* udp = new cUDPConnection(mConnectionId, GetRemoteAddress(), nLink::ServingDatagramPort(mConnectionId));
    InitUDPConnection(udp);
    udp->SetRemotePortNumber(UDPPort, GetRegisterForLostComms());
    if (cTCPConnection* tcp = TCP())
        tcp->SendHelloAck(udp->GetLocalPortNumber());
}

void cServerConnectionThreadWorker::TCPSocketError(QAbstractSocket::SocketError error)
{
    // Only stops the link's transmitting; the end itself comes with the socket's disconnect, and
    // the connection's error fields keep what the adoption of the socket found.
    if (error == QAbstractSocket::TemporaryError)
        return;
    if (cTCPConnection* tcp = TCP())
        tcp->SetSocketError(true);
}

// ---------------------------------------------------------------------------------------------
// Controllers

cConnectionThreadControllerBase::cConnectionThreadControllerBase(QThread::Priority priority,
                                                                 cConnectionThreadWorkerBase* worker)
    : cThreadController(priority)
    , mWorker(worker)
    , mByeWaitCut(std::make_shared<cByeWaitCut>())
{
    // Done before the thread starts, so the types are registered by the time a queued signal
    // carries them between threads.
    RegisterTransportMetaTypes();
    mWorker->mDetach = &mDetach;
    // Shared by controller and worker, and given before Start so that InitTCPConnection has it to
    // hand on to the link.
    mWorker->SetByeWaitCut(mByeWaitCut);
    // By name rather than by member pointer: such a connection holds no shared slot object, whose
    // reference count lives inside Qt where ThreadSanitizer cannot follow it.
    connect(mWorker, SIGNAL(ConnectionThreadDisconnected(UWORD)), this, SIGNAL(ConnectionThreadDisconnected(UWORD)),
            Qt::DirectConnection);
}

// A controller that was never started still owns its worker directly and deletes it here, as no
// thread will.
cConnectionThreadControllerBase::~cConnectionThreadControllerBase()
{
    if (!mStarted) {
        delete mWorker;
        mWorker = nullptr;
        return;
    }
    // A retired worker cuts the ties itself, on its thread and through mDetach: when this controller
    // goes before that thread has ended (the connection table torn down at shut-down), the thread
    // is ended here, while mDetach still exists. Otherwise cThreadController's destructor quits
    // and joins the thread; the worker dies there.
    if (mRetired.load())
        EndThread();
    else
        DetachWorker();
}

// Ends the connection without blocking the caller: the worker closes its links on its own thread,
// and the controller deletes itself when that thread has finished. The exchange makes a second
// call do nothing. The controller must not be used after this, as it may be deleted at any later
// pass of its event loop.
void cConnectionThreadControllerBase::Retire()
{
    if (mRetired.exchange(true))
        return;
    // No thread runs that could emit finished, so the deletion is asked for directly.
    if (!mThread.isRunning()) {
        deleteLater();
        return;
    }
    // By name: no shared slot object crosses the threads (see WatchController).
    connect(&mThread, SIGNAL(finished()), this, SLOT(deleteLater()), Qt::QueuedConnection);
    // Requested after finished is connected; the other way round a thread that ended quickly could
    // finish unnoticed and the controller would stay.
    mDetach.Request(this, mWorker, "RetireOnThread", SIGNAL(ConnectionThreadDisconnected(UWORD)));
}

// Acts on the shared object directly rather than through a queued call, which the worker's thread
// could not serve while it is waiting in a bye.
void cConnectionThreadControllerBase::CutByeWait()
{
    mByeWaitCut->Cut();
}

// Cuts the ties once, and only while the thread runs, since the worker's side of the cut is done
// on that thread.
void cConnectionThreadControllerBase::DetachWorker()
{
    if (mDetached || !mStarted || !mThread.isRunning())
        return;
    mDetached = true;
    mDetach.Detach(this, mWorker, "DetachFromController", SIGNAL(ConnectionThreadDisconnected(UWORD)));
}

// Starts the thread once; mStarted is not reset, so a controller that has quit cannot be started
// again.
void cConnectionThreadControllerBase::Start()
{
    if (mStarted)
        return;
    mStarted = true;
    SetThreadWorkerAndStartThread(mWorker);
}

void cConnectionThreadControllerBase::Quit()
{
    // While the worker's loop still runs: it must cut its ties to this controller first.
    DetachWorker();
    mThread.quit();
}

// Blocks until the thread has ended, so Quit or another end of its loop has to come first.
void cConnectionThreadControllerBase::Wait()
{
    mThread.wait();
}

UWORD cConnectionThreadControllerBase::GetConnectionID() const
{
    return mWorker->GetConnectionID();
}

// Takes effect when the peer's datagram port arrives, where the flag is read, so call it before
// Start to be sure it counts.
void cConnectionThreadControllerBase::DontRegisterForLostComms()
{
    mWorker->SetRegisterForLostComms(false);
}

// Like the other forwards here, this runs on the caller's thread straight into the worker, whose
// mutexes do the guarding; it does not wait for the connection's event loop.
bool cConnectionThreadControllerBase::SendNetworkMessage(const cVNNetMessage& message)
{
    return mWorker->SendNetworkMessage(message);
}

eTransmitRoom cConnectionThreadControllerBase::WatchTransmitRoom(ULONG highWater, ULONG lowWater,
                                                                 const std::shared_ptr<cTransmitRoomWaiter>& waiter,
                                                                 ULONG& framesWritten)
{
    return mWorker->WatchTransmitRoom(highWater, lowWater, waiter, framesWritten);
}

bool cConnectionThreadControllerBase::SendNetworkDatagramMessage(const cVNNetMessage& message)
{
    return mWorker->SendNetworkDatagramMessage(message);
}

bool cConnectionThreadControllerBase::SendNetworkDatagramMessage(const UBYTE* data, UWORD length)
{
    return mWorker->SendNetworkDatagramMessage(data, length);
}

std::string cConnectionThreadControllerBase::GetHostName()
{
    return mWorker->GetHostName();
}

std::string cConnectionThreadControllerBase::GetHostDescription()
{
    return mWorker->GetHostDescription();
}

QHostAddress cConnectionThreadControllerBase::GetRemoteAddress()
{
    return mWorker->GetRemoteAddress();
}

void cConnectionThreadControllerBase::SetHasLostComms(bool lost)
{
    mWorker->SetHasLostComms(lost);
}

bool cConnectionThreadControllerBase::GetHasLostComms()
{
    return mWorker->GetHasLostComms();
}

bool cConnectionThreadControllerBase::WasSocketErrorReported()
{
    return mWorker->WasSocketErrorReported();
}

QAbstractSocket::SocketError cConnectionThreadControllerBase::GetSocketError()
{
    return mWorker->GetSocketError();
}

cClientConnectionThreadController::cClientConnectionThreadController(UWORD connectionId, const std::string& hostName,
                                                                     const sClientConnectionSettings& settings)
    : cConnectionThreadControllerBase(QThread::LowPriority,
                                      new cClientConnectionThreadWorker(connectionId, hostName, settings))
{
}

// The cast holds because the constructor above creates the worker as this type.
cClientConnectionThreadWorker* cClientConnectionThreadController::Client()
{
    return static_cast<cClientConnectionThreadWorker*>(mWorker);
}

// Tells whether the attempt succeeded, not whether the link is still up: a later disconnect does
// not clear it.
bool cClientConnectionThreadController::IsSocketConnected()
{
    return Client()->IsSocketConnected();
}

// Before Start no thread works on the attempt, so waiting would just run into the time limit.
void cClientConnectionThreadController::WaitForSocketAttemptingConnection()
{
    if (!mStarted)
        return;
    Client()->WaitForSocketAttemptingConnection();
}

int cClientConnectionThreadController::GetSocketErrorValue()
{
    return Client()->GetSocketErrorValue();
}

bool cClientConnectionThreadController::DidHostNameResolve()
{
    return Client()->DidHostNameResolve();
}

// Only asks for the abort; once the thread runs, the attempt ends later on it. Wait for the
// attempt to learn the outcome.
void cClientConnectionThreadController::AbortPendingConnectionAttempt()
{
    emit Client()->AbortPendingConnectionAttemptRequested();
}

// Holds the descriptor as a number until Start: the socket is adopted when the worker's
// InitOnThread runs. Serving threads run at normal priority, connecting ones at low.
cServerConnectionThreadController::cServerConnectionThreadController(UWORD connectionId, qintptr descriptor,
                                                                     const sServerConnectionSettings& settings)
    : cConnectionThreadControllerBase(QThread::NormalPriority,
                                      new cServerConnectionThreadWorker(connectionId, descriptor, settings))
{
}

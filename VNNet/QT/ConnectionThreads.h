#pragma once

#include "Common/Qt/ThreadController.h"
#include "VNNet/Core/VNTypes.h"
#include "VNNet/QT/ConnectionBaseQt.h"
#include "VNNet/QT/WorkerDetach.h"

#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QHostAddress>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class QTcpSocket;
class QTimer;
class cByeWaitCut;
class cMultiUnitFinder;
class cTCPConnection;
class cUDPConnection;
class cVNNetMessage;

namespace nConnection {

/// How long an outgoing attempt may take before it counts as failed. The attempt's caller is
/// usually the Syscall thread holding the dispatch lock, so it must never wait for the system's
/// own connect timeout (minutes); a unit on the network answers in well under this.
constexpr int kAttemptTimeLimitMs = 4000;
/// Socket error value of an attempt that saw no socket error (the name did not resolve).
constexpr int kNoSocketError = -2;
/// How long an accepted connection may go without a whole hello before it is closed: a peer
/// that never says hello holds no slot of the table, nor a thread, for longer. A client sends
/// its hello as soon as it is connected.
constexpr int kHelloDeadlineMs = 10000;

} // namespace nConnection

/// Where and how long the connecting side knocks; the defaults are the unit's, tests narrow them.
struct sClientConnectionSettings
{
    quint16 mPort = nLink::kTCPPort;
    int mAttemptTimeLimitMs = nConnection::kAttemptTimeLimitMs;
};

/// How the serving side treats a socket it adopts.
struct sServerConnectionSettings
{
    /// Closed without a hello after this long (no bye: it is no client of ours); 0: never.
    int mHelloDeadlineMs = nConnection::kHelloDeadlineMs;
    /// Whether the connection writes its own lines (made, closed, no hello): false for one of
    /// the many a single address makes within a minute, which the table only counts.
    bool mReportLines = true;
};

/// The finder whose found list turns a unit name into an address for outgoing connections; set
/// by the application while it has one (null: names do not resolve). Any thread.
void SetConnectionUnitFinder(cMultiUnitFinder* finder);
cMultiUnitFinder* GetConnectionUnitFinder();

/// Resolves a host name without a name service: a dotted IPv4 address as it reads, otherwise the
/// address of the first unit of that name in the finder's found list; a null address when neither.
QHostAddress ResolveUnitHostName(const std::string& host);

/// What both sides of a connection share on the connection's thread: the framed TCP link and the
/// datagram channel, each behind a small mutex so that any thread may send through them, and the
/// one-time report of the connection's end. Owned by its controller's thread (deleted there);
/// lives on the connection's thread.
/// Lock order: a send holds the connection table's mutex, then mTCPMutex or mUDPMutex, then the
/// link's transmit-queue mutex; no two of this worker's mutexes are held together.
class cConnectionThreadWorkerBase : public cDetachableThreadWorker
{
    Q_OBJECT

public:
    cConnectionThreadWorkerBase(UWORD connectionId, const std::string& hostName);
    ~cConnectionThreadWorkerBase() override;

    virtual std::string GetHostDescription();

    UWORD GetConnectionID() const { return mConnectionId; }
    std::string GetHostName();
    void SetHostName(const std::string& hostName);
    void SetHasLostComms(bool lost);
    bool GetHasLostComms();
    void SetRegisterForLostComms(bool registerForLostComms);
    bool GetRegisterForLostComms();
    bool WasSocketErrorReported();
    QAbstractSocket::SocketError GetSocketError();
    /// The TCP peer's address; null before the TCP link exists.
    QHostAddress GetRemoteAddress();

    /// Any thread: queue on the TCP link or the datagram channel, if there is one; whether queued.
    bool SendNetworkMessage(const cVNNetMessage& message);
    bool SendNetworkDatagramMessage(const cVNNetMessage& message);
    bool SendNetworkDatagramMessage(const UBYTE* data, UWORD length);
    /// Any thread: the TCP link's room for a long transfer (cConnectionTableInterface); NoLink
    /// without one.
    eTransmitRoom WatchTransmitRoom(ULONG highWater, ULONG lowWater, const std::shared_ptr<cTransmitRoomWaiter>& waiter,
                                    ULONG& framesWritten);

    /// The end of the connection has been reported (ConnectionThreadDisconnected). Any thread.
    bool HasReportedEnd() const { return mEndReported.load(); }
    /// Before the thread starts: what may cut the TCP link's closing wait for its peer.
    void SetByeWaitCut(std::shared_ptr<cByeWaitCut> cut) { mByeWaitCut = std::move(cut); }
    /// Any thread: the links close without a bye, as a lost connection's do (a stranger that
    /// never said hello is owed nothing, and must not hold the thread while it reads nothing).
    void SetCloseWithoutBye() { mCloseWithoutBye.store(true); }
    /// Whether this is a served connection still waiting for the peer's hello. Any thread.
    virtual bool AwaitsHello() const { return false; }
    /// Whether the connection writes its own lines (see sServerConnectionSettings). Any thread.
    virtual bool ReportsLines() const { return true; }

    UWORD GetUDPSenderPort() const { return mUDPSenderPort; }
    void SetUDPSenderPort(UWORD port) { mUDPSenderPort = port; }
    UWORD GetRemoteConnectionID() const { return mRemoteConnectionId; }
    void SetRemoteConnectionID(UWORD id) { mRemoteConnectionId = id; }

signals:
    void ConnectionThreadDisconnected(UWORD ConnectionID);
    void CallDisconnectedSignal();

public slots:
    /// Reports the end of the connection, once however many causes arrive.
    void CallDisconnectedSlot();
    /// Connection's thread: the controller has let this connection go. Cuts their ties, closes
    /// both links (what the peer is owed and the bye first, unless the connection was lost; that
    /// may take until the peer has read it) and ends the thread.
    void RetireOnThread();

protected:
    void InitTCPConnection(cTCPConnection* connection, const QHostAddress& peer);
    void InitUDPConnection(cUDPConnection* connection);
    /// Takes the TCP link out (senders find none from then on), then ends it off the mutex.
    void DestroyTCPConnection(bool lostComms);
    void DestroyUDPConnection(bool lostComms);
    /// Connection's thread: closes both links (the bye first unless the connection was lost).
    void CloseLinks();
    void SetSocketErrorFields(QAbstractSocket::SocketError error);
    /// Socket error reported := true; the error itself only when keepError.
    void MarkSocketErrorReported(bool keepError, QAbstractSocket::SocketError error);
    /// Connection's thread; the links may be used there without their mutexes by the owner.
    cTCPConnection* TCP() { return mTCP; }
    cUDPConnection* UDP() { return mUDP; }

    const UWORD mConnectionId;

private:
    std::mutex mLostCommsMutex;
    bool mHasLostComms = false;
    bool mDisconnectReported = false; // connection's thread only
    std::atomic<bool> mEndReported{false};
    std::atomic<bool> mCloseWithoutBye{false};
    UWORD mUDPSenderPort = 0;
    UWORD mRemoteConnectionId = 0;
    std::mutex mRegisterMutex;
    bool mRegisterForLostComms = true;
    std::mutex mHostNameMutex;
    std::string mHostName;
    std::mutex mTCPMutex;
    cTCPConnection* mTCP = nullptr;
    QHostAddress mPeerAddress; // under mTCPMutex
    std::mutex mUDPMutex;
    cUDPConnection* mUDP = nullptr;
    std::shared_ptr<cByeWaitCut> mByeWaitCut;
    std::mutex mErrorMutex;
    bool mSocketErrorReported = false;
    QAbstractSocket::SocketError mSocketError = QAbstractSocket::UnknownSocketError;
};

/// The connecting side: resolves the unit's name, connects to its TCP port, sets up the datagram
/// channel with the hello and reports when the attempt has ended. Lives on its connection's thread.
class cClientConnectionThreadWorker : public cConnectionThreadWorkerBase
{
    Q_OBJECT

public:
    cClientConnectionThreadWorker(UWORD connectionId, const std::string& hostName,
                                  const sClientConnectionSettings& settings);
    ~cClientConnectionThreadWorker() override;

    /// Any thread.
    bool IsSocketConnected();
    /// Blocks until the attempt has ended (connected, failed, timed out or aborted).
    void WaitForSocketAttemptingConnection();
    int GetSocketErrorValue();
    bool DidHostNameResolve();

signals:
    void AbortPendingConnectionAttemptRequested();

public slots:
    void AbortPendingConnectionAttempt();
    void TCPSocketConnected();
    void TCPSocketError(QAbstractSocket::SocketError error);
    void RemoteUDPPortReceived(ushort UDPPort);

protected slots:
    void InitOnThread() override;

private:
    /// Ends the attempt (once) and wakes every waiter.
    void FinishAttempt();
    void AttemptTimedOut();

    sClientConnectionSettings mSettings;
    QTcpSocket* mSocket = nullptr; // child of the worker
    QTimer* mAttemptTimer = nullptr;
    std::mutex mAttemptMutex;
    std::condition_variable mAttemptCondition;
    bool mAttemptFinished = false;                       // under mAttemptMutex
    bool mConnected = false;                             // under mAttemptMutex
    int mSocketErrorValue = nConnection::kNoSocketError; // under mAttemptMutex
    bool mHostResolved = false;                          // under mAttemptMutex
};

/// The serving side: adopts a socket the TCP server accepted and answers the peer's hello with
/// a datagram channel of its own; a peer without a whole hello by the deadline is closed. Lives
/// on its connection's thread.
class cServerConnectionThreadWorker : public cConnectionThreadWorkerBase
{
    Q_OBJECT

public:
    cServerConnectionThreadWorker(UWORD connectionId, qintptr descriptor,
                                  const sServerConnectionSettings& settings = sServerConnectionSettings());
    ~cServerConnectionThreadWorker() override;

    std::string GetHostDescription() override;
    bool AwaitsHello() const override { return !mHelloDone.load(); }
    bool ReportsLines() const override { return mSettings.mReportLines; }

public slots:
    void RemoteUDPPortReceived(ushort UDPPort);
    void TCPSocketError(QAbstractSocket::SocketError error);

protected slots:
    void InitOnThread() override;

private slots:
    /// No whole hello in time: the connection ends, without a bye.
    void HelloDeadlinePassed();

private:
    qintptr mDescriptor;
    const sServerConnectionSettings mSettings;
    std::atomic<bool> mHelloDone{false};
    QTimer* mHelloTimer = nullptr; // child of the worker
    std::mutex mPeerMutex;
    std::string mPeerAddressText;
    QTcpSocket* mSocket = nullptr; // child of the worker
};

/// The thread-safe face of one connection, filed in the connection table: owns the connection's
/// thread and forwards sends and queries to its worker. Owned by the table; lives on the main
/// thread once filed.
class cConnectionThreadControllerBase : public cThreadController
{
    Q_OBJECT

public:
    /// Blocks until the connection's thread has ended (its worker has closed both links).
    ~cConnectionThreadControllerBase() override;

    /// Any thread, once, for a controller no longer filed: lets the connection end on its own
    /// thread without anyone waiting for it (what the peer is owed and the bye leave there, and
    /// a peer that takes nothing is waited for there). The controller deletes itself, on the
    /// thread it lives on, once that thread has ended.
    void Retire();
    bool IsRetired() const { return mRetired.load(); }

    void Start();
    void Quit();
    void Wait();
    UWORD GetConnectionID() const;
    void DontRegisterForLostComms();
    bool SendNetworkMessage(const cVNNetMessage& message);
    bool SendNetworkDatagramMessage(const cVNNetMessage& message);
    bool SendNetworkDatagramMessage(const UBYTE* data, UWORD length);
    eTransmitRoom WatchTransmitRoom(ULONG highWater, ULONG lowWater, const std::shared_ptr<cTransmitRoomWaiter>& waiter,
                                    ULONG& framesWritten);
    std::string GetHostName();
    std::string GetHostDescription();
    QHostAddress GetRemoteAddress();
    void SetHasLostComms(bool lost);
    bool GetHasLostComms();
    bool WasSocketErrorReported();
    QAbstractSocket::SocketError GetSocketError();
    bool HasReportedEnd() const { return mWorker->HasReportedEnd(); }
    /// A served connection still waiting for its peer's hello (one the table may let go first).
    bool AwaitsHello() const { return mWorker->AwaitsHello(); }
    bool ReportsLines() const { return mWorker->ReportsLines(); }
    /// Any thread: its links close without a bye (see cConnectionThreadWorkerBase).
    void CloseWithoutBye() { mWorker->SetCloseWithoutBye(); }
    /// Any thread: the connection's closing waits cTCPConnection::CutWaitMs(), not the bye's whole
    /// wait, for a peer that takes nothing (the table is being taken down).
    void CutByeWait();

    /// Set by the table when it files the controller: tells apart a late report of an ended
    /// connection from the one now in the same slot.
    void SetSerial(ULONG serial) { mSerial = serial; }
    ULONG GetSerial() const { return mSerial; }

signals:
    void ConnectionThreadDisconnected(UWORD ConnectionID);

protected:
    cConnectionThreadControllerBase(QThread::Priority priority, cConnectionThreadWorkerBase* worker);

    /// Cuts the ties between this controller and the worker, on the worker's thread; once.
    void DetachWorker();

    cWorkerDetach mDetach;
    cConnectionThreadWorkerBase* mWorker; // owned by the thread once started
    bool mStarted = false;
    bool mDetached = false;
    std::atomic<bool> mRetired{false};
    const std::shared_ptr<cByeWaitCut> mByeWaitCut; // shared with the worker's TCP link

private:
    ULONG mSerial = 0;
};

/// Controller of an outgoing connection to a unit; its thread runs at low priority.
class cClientConnectionThreadController : public cConnectionThreadControllerBase
{
    Q_OBJECT

public:
    cClientConnectionThreadController(UWORD connectionId, const std::string& hostName,
                                      const sClientConnectionSettings& settings = sClientConnectionSettings());

    bool IsSocketConnected();
    void WaitForSocketAttemptingConnection();
    int GetSocketErrorValue();
    bool DidHostNameResolve();
    /// Any thread: the abort runs on the connection's thread; the attempt then counts as failed.
    void AbortPendingConnectionAttempt();

private:
    cClientConnectionThreadWorker* Client();
};

/// Controller of a connection the TCP server accepted; its thread runs at normal priority.
class cServerConnectionThreadController : public cConnectionThreadControllerBase
{
    Q_OBJECT

public:
    cServerConnectionThreadController(UWORD connectionId, qintptr descriptor,
                                      const sServerConnectionSettings& settings = sServerConnectionSettings());
};

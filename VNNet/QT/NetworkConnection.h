#pragma once

#include "VNNet/Core/ConnectionTableInterface.h"
#include "VNNet/Core/RepeatedReports.h"
#include "VNNet/Core/VNTypes.h"
#include "VNNet/QT/ConnectionThreads.h"
#include "VNNet/QT/LinkTableInterface.h"
#include "VNNet/QT/LostComms.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QHostAddress>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class cVNNetMessage;

namespace nNetworkConnection {

constexpr int kMaxConnections = 100;
constexpr UWORD kNoConnection = 0xFFFF;
/// Connections one address makes within a minute that write their own lines; the rest are counted.
constexpr int kReportedConnectionsPerMinute = 5;

} // namespace nNetworkConnection

/// The process's one table of live network connections (ids 1 to 100): opens outgoing connections
/// on demand, adopts those the TCP server accepts, forwards messages to a connection's TCP or
/// datagram sender, tears connections down (telling every networked object) and owns the two
/// heartbeat threads. A served connection without a hello gives up its slot to a newer one when
/// the table is full. Also runs the process's sweep of folded reports (cRepeatedReports), since
/// it lives on the main thread for the whole run. A singleton made on the main thread; lives
/// there; any thread may use it.
/// Lock order: the registry's dispatch lock, then mTableMutex, then mLostCommsMutex; then a
/// worker's link mutex and a link's transmit-queue mutex. mPendingMutex is never held with another.
/// A teardown's signals (ConnectionDisconnected, DisconnectAtIndexRightNow, LostComms) are emitted once
/// both the dispatch lock and mTableMutex are let go.
class cNetworkConnection : public QObject, public cConnectionTableInterface, public cLinkTableInterface
{
    Q_OBJECT

public:
    /// The singleton, made on first use on the main thread; null after AllowInstanceOf(false), and
    /// from another thread before it exists.
    static cNetworkConnection* Instance();
    static void AllowInstanceOf(bool allow);
    /// Main thread only: stops every connection and deletes the singleton.
    static void DeleteInstance();

    /// Main thread only: start or stop the heartbeat threads.
    void InitialiseLostComms(const sLostCommsSettings& settings = sLostCommsSettings());
    void UninitialiseLostComms();

    /// Where and how long outgoing attempts knock from now on. Any thread.
    void SetClientConnectionSettings(const sClientConnectionSettings& settings);

    // cConnectionTableInterface
    /// Opens a client connection; blocks until the attempt ends (at most the attempt time limit).
    UWORD OutgoingRemoteConnection(const std::string& host) override;
    bool SendNetworkMessage(const cVNNetMessage& message) override;
    bool SendNetworkDatagramMessage(const cVNNetMessage& message) override;
    eTransmitRoom WatchTransmitRoom(UWORD connectionId, ULONG highWater, ULONG lowWater,
                                    const std::shared_ptr<cTransmitRoomWaiter>& waiter, ULONG& framesWritten) override;
    UWORD GetConnectionIDFromHostName(const std::string& host) override;
    std::string GetHostNameFromConnectionID(UWORD connectionId) override;

    // cLinkTableInterface
    /// Serves the socket on a connection of its own; when the table is full, the served
    /// connection that has waited longest for its peer's hello is closed to make room.
    void IncomingRemoteConnection(qintptr descriptor) override;
    void RegisterConnectionWithLostComms(UWORD connectionId) override;
    void UtilityMessageReceived(UBYTE* data, int length, UWORD connectionId) override;

    UWORD AcquireNextAvaiableConnectionID();
    void ReleaseConnectionID(UWORD connectionId);
    void SetConnectionThreadAtIndex(cConnectionThreadControllerBase* controller, UWORD slot);
    std::string GetHostStringFromConnectionID(UWORD connectionId);
    QHostAddress GetRemoteAddressFromHostName(const std::string& host);
    /// Read without the lock: the caller must know the slot cannot change meanwhile.
    cConnectionThreadControllerBase* GetConnectionThreadFromConnectionID(UWORD connectionId);
    UBYTE GetNumberOfConnections();
    bool SendNetworkDatagramMessage(const UBYTE* data, UWORD length, UWORD connectionId);

    /// Connections torn down whose threads are still ending (writing what their peers are owed).
    size_t GetNumberOfRetiringConnections();

    /// Queued teardowns (run later on the main thread).
    void DisconnectConnectionID(UWORD connectionId);
    void DisconnectFromHost(const std::string& host);
    /// Immediate teardown for lost communications, on the calling thread; then LostComms.
    void LostCommsForConnectionID(UWORD connectionId);

    void SetPendingClientConnectionThread(cClientConnectionThreadController* controller);
    void AbortPendingClientConnection();
    /// Stops and deletes every connection without telling anyone; waits for those still ending.
    void Uninitialise();

    /// The heartbeat receiver's report flag for a connection (false without the heartbeat).
    void SetReportLostComms(UWORD connectionId, bool report);
    /// The heartbeat sender's priority request: 0 granted, an errno value refused, -1 none made.
    int GetLostCommsSchedulingResult();
    /// Whether the heartbeat sender's and the receiver's timers run (they do only with a connection).
    bool IsLostCommsTimerRunning();

signals:
    void LostComms(UWORD ConnectionId, std::string HostName);
    void ConnectionDisconnected(UWORD ConnectionId, std::string HostName, bool ErrorOccured,
                                QAbstractSocket::SocketError Error);
    void CallDisconnectAtIndex(UWORD Index, bool LostComms);
    void DisconnectAtIndexRightNow(UWORD Index, bool LostComms);
    void NumberOfConnectionsChanged(UBYTE NumberOfConnections);
    void UnitLowTTLWarning(UWORD ConnectionId, bool Low);
    /// A teardown of the controller filed under serial, requested for later.
    void CallDisconnectController(UWORD Index, ULONG Serial, bool LostComms);

public slots:
    void ConnectionThreadHasDisconnected(UWORD ConnectionID);
    void DisconnectAtIndex(UWORD Index, bool LostComms);

private slots:
    /// The queued teardown: only when the slot still holds the controller it was asked for.
    void DisconnectControllerAtIndex(UWORD Index, ULONG Serial, bool LostComms);
    /// A retired controller has deleted itself.
    void RetiredControllerGone(QObject* controller);
    /// Any thread, by name, queued: a folded count is due in delayMs.
    void SweepRepeatedReports(int delayMs);
    void SweepDueReports();

private:
    cNetworkConnection();
    ~cNetworkConnection() override;

    static bool ValidId(UWORD connectionId)
    {
        return connectionId >= 1 && connectionId <= nNetworkConnection::kMaxConnections;
    }
    /// Table mutex held: clears a slot and counts it free.
    void ReleaseSlotLocked(int slot);
    /// The lowest free slot's id, reserved, or kNoConnection; no report.
    UWORD AcquireSlot();
    /// AcquireSlot, and when the table is full, the slot of the served connection that has waited
    /// longest for a hello (torn down, closed without a bye). Main thread; takes the dispatch lock.
    UWORD AcquireSlotForStranger();
    /// What a teardown tells its listeners once both locks are let go.
    struct sTornDown
    {
        bool mTorn = false;
        UWORD mId = 0;
        std::string mHost;
        bool mErrorOccured = false;
        QAbstractSocket::SocketError mError = QAbstractSocket::UnknownSocketError;
    };
    /// Dispatch lock and table mutex held: tells every object, frees the slot and retires its
    /// controller; what to emit once they are let go.
    sTornDown TearDownLocked(UWORD Index, bool LostComms);
    void EmitTornDown(const sTornDown& torn);
    void EmitConnectionClosed(UWORD connectionId);
    /// Files a started controller; table mutex taken here.
    void File(cConnectionThreadControllerBase* controller, UWORD connectionId);
    void WatchController(cConnectionThreadControllerBase* controller);
    void RequestTeardown(UWORD connectionId);

    static cNetworkConnection* mNetworkConnection;
    static std::mutex mSingletonMutex;
    static bool mAllowInstanceOf;
    static std::mutex mAllowInstanceMutex;

    std::array<cConnectionThreadControllerBase*, nNetworkConnection::kMaxConnections> mControllers{};
    std::array<bool, nNetworkConnection::kMaxConnections> mInUse{};
    cLostCommsSenderController* mLostCommsSender = nullptr;
    cLostCommsReceiverController* mLostCommsReceiver = nullptr;
    std::mutex mLostCommsMutex;
    std::recursive_mutex mTableMutex;
    UBYTE mNumberOfConnections = 0;
    std::mutex mPendingMutex;
    cClientConnectionThreadController* mPendingClient = nullptr;
    sClientConnectionSettings mClientSettings; // under mTableMutex
    ULONG mNextSerial = 1;                     // under mTableMutex
    // Torn down, their threads still ending; each deletes itself when its thread has. Under mTableMutex.
    std::vector<cConnectionThreadControllerBase*> mRetiring;
    /// Per peer address: the connections whose lines are written, the rest counted.
    cRepeatedReports mConnectionReports;
    QTimer mReportSweep; // main thread
};

/// The program-wide table (the singleton), or null.
extern std::atomic<cNetworkConnection*> gNetworkConnection;

void SetNetworkConnection(cNetworkConnection* table);
bool DoesNetworkConnectionExist(const char* host);
UBYTE NetworkGetNumberOfConnections();

/// Lets InitialiseSyscall make the connection table (cNetworkConnection::Instance()). Call on the
/// main thread before InitialiseSyscall.
void RegisterNetworkConnectionFactory();

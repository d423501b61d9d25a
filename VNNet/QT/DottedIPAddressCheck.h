#pragma once

#include "Common/Qt/ThreadController.h"
#include "VNNet/Core/DottedIPv4Address.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <condition_variable>
#include <mutex>
#include <string>

class QTcpSocket;
class QTimer;
class cTestDottedIPAddress;

namespace nAddressCheck {

/// The unit's TCP port, where the ping knocks.
constexpr quint16 kUnitTcpPort = 51321;
/// How long the ping waits for the connection before calling the unit unreachable.
constexpr int kPingTimeLimitMs = 4000;

} // namespace nAddressCheck

/// Where and how long a ping knocks; the defaults are the unit's, tests narrow them.
struct sTcpPingSettings
{
    quint16 mPort = nAddressCheck::kUnitTcpPort;
    int mTimeLimitMs = nAddressCheck::kPingTimeLimitMs;
};

/// The ping of a cTestDottedIPAddress; owned by the test's thread controller, lives and dies
/// on the test's thread.
class cTestDottedIPAddressWorker : public cThreadWorker
{
    Q_OBJECT

public:
    cTestDottedIPAddressWorker(cTestDottedIPAddress* test, const std::string& address,
                               const sTcpPingSettings& settings);
    ~cTestDottedIPAddressWorker() override;

signals:
    void StartSignal();

public slots:
    /// Runs the ping once; a second call does nothing.
    void Start();
    /// Socket error or time limit: failure, unless the connection was already made.
    void AbortTcpPing();
    void TcpPingConnected();
    void TcpPingDisconnected();

protected slots:
    /// Starts the ping as soon as the test's thread runs.
    void InitOnThread() override;

private:
    /// Hands the one result of this ping to the test; later outcomes are dropped.
    void Finish(bool reachable);

    cTestDottedIPAddress* mTest;
    QTcpSocket* mSocket = nullptr; // child of the worker; cleared once the ping is decided
    std::string mAddress;
    sTcpPingSettings mSettings;
    bool mStarted = false;
    bool mConnected = false;
    bool mFinished = false;
};

/// Blocking TCP ping of a typed address: runs on a thread of its own while its user waits.
/// Owned by its user, who creates, starts, waits on and deletes it on one thread.
class cTestDottedIPAddress : public QObject
{
    Q_OBJECT

public:
    enum eState : qint32
    {
        eRunning = 0,     // not decided yet
        eConnected = 1,   // the connection was made
        eUnreachable = 2, // refused, failed, timed out or not an address
    };

    cTestDottedIPAddress(QObject* parent, const std::string& address);
    cTestDottedIPAddress(QObject* parent, const std::string& address, const sTcpPingSettings& settings);
    /// Ends the ping's thread and waits for it.
    ~cTestDottedIPAddress() override;

    /// Starts the ping's thread at the calling thread's priority; the ping runs at once on it.
    /// Once only.
    void Start();
    /// Blocks until the ping has its result. Returns at once, with an error report, when
    /// Start() was never called, since nothing would ever end the wait.
    void WaitUntilFinished();
    eState GetState() const;
    /// Used by the worker, on its thread: the first result sticks, later ones are ignored.
    void SetFinishedState(eState state);

signals:
    /// Emitted once, on the ping's thread, when the result is set.
    void FinishedSignal();

private:
    mutable std::mutex mStateMutex;
    std::condition_variable mStateCondition;
    eState mState = eRunning;
    bool mStarted = false;
    cTestDottedIPAddressWorker* mWorker; // handed to mController by Start(); deleted here otherwise
    // Declared last so it is destroyed first: the worker's thread has ended before the state
    // it writes to goes away.
    cThreadController mController;
};

/// Non-blocking TCP ping of a typed address, reporting once by signal. Owned by native code
/// (the system manager), lives on the main thread.
class cDottedIPAddressConnectionCheck : public QObject
{
    Q_OBJECT

public:
    cDottedIPAddressConnectionCheck(const char* address, QObject* parent);
    cDottedIPAddressConnectionCheck(const char* address, QObject* parent, const sTcpPingSettings& settings);
    ~cDottedIPAddressConnectionCheck() override;

    /// Starts the ping from the main thread's event loop. Exactly one of the two result
    /// signals follows; a malformed address gives ConnectionFailureSignal.
    void RunTest();

    bool IsFinished() const { return mFinished; }
    bool IsSuccess() const { return mSuccess; }

signals:
    void StartSignal();
    void ConnectedSuccessSignal();
    void ConnectionFailureSignal();

public slots:
    /// Time limit: failure, unless a result was already given.
    void AbortTcpPing();
    void TcpPingConnected();
    void TcpPingDisconnected();
    void Start();

private:
    /// Emits the one result of this check; later outcomes are dropped.
    void Report(bool success);

    bool mFinished = false; // the socket is done with
    bool mSuccess = false;
    bool mReported = false; // a result signal was emitted
    bool mStarted = false;
    bool mValidAddress = false;
    QTcpSocket* mSocket; // child of the check; null once done with
    QTimer* mTimer;      // child of the check
    QByteArray mAddress;
    sTcpPingSettings mSettings;
};

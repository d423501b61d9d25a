/*
 * Tests whether a typed IPv4 address can be reached by opening a TCP connection to it, sending a
 * bye frame and closing again. One form blocks its user: a worker on a thread of its own makes the
 * ping and hands the result to the test object, where a mutex and a condition variable carry it to
 * the waiting thread. The other form lives on the application's thread and answers by signal, with
 * a timer as its limit. In both, making the connection decides success, and a null socket pointer
 * marks a ping that is over, so late socket or timer events fall through.
 */
#include "VNNet/QT/DottedIPAddressCheck.h"

#include "VNNet/Core/ConnectionBase.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>

namespace {

// The address to knock on, or false with an error report naming the bad text.
bool AddressToPing(const QByteArray& text, QHostAddress& address)
{
    quint32 value = 0;
    if (!nAddressCheck::ParseDottedIPv4(QString::fromUtf8(text), value)) {
        DEBUG_ERR_TRACE("Cannot test the address \"%s\": it is not a dotted IPv4 address", text.constData());
        return false;
    }
    address = QHostAddress(value);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

cTestDottedIPAddressWorker::cTestDottedIPAddressWorker(cTestDottedIPAddress* test, const std::string& address,
                                                       const sTcpPingSettings& settings)
    : mTest(test)
    , mAddress(address)
    , mSettings(settings)
{
    connect(this, &cTestDottedIPAddressWorker::StartSignal, this, &cTestDottedIPAddressWorker::Start);
}

cTestDottedIPAddressWorker::~cTestDottedIPAddressWorker() = default;

void cTestDottedIPAddressWorker::InitOnThread()
{
    Start();
}

void cTestDottedIPAddressWorker::Start()
{
    // InitOnThread and StartSignal both lead here; the flag keeps a second call from opening
    // another socket.
    if (mStarted)
        return;
    mStarted = true;

    QHostAddress address;
    if (!AddressToPing(QByteArray::fromStdString(mAddress), address)) {
        Finish(false);
        return;
    }
    // Created here rather than in the constructor, so that the socket belongs to the thread whose
    // event loop serves it.
    mSocket = new QTcpSocket(this);
    connect(mSocket, &QTcpSocket::connected, this, &cTestDottedIPAddressWorker::TcpPingConnected);
    connect(mSocket, &QTcpSocket::disconnected, this, &cTestDottedIPAddressWorker::TcpPingDisconnected);
    connect(mSocket, &QTcpSocket::errorOccurred, this, &cTestDottedIPAddressWorker::AbortTcpPing);
    mSocket->connectToHost(address, mSettings.mPort, QIODevice::ReadWrite);
    // The limit covers the closing too. With 4000 ms, a connection made after 3900 ms has 100 ms
    // left to close; if it runs out, AbortTcpPing still finishes with success because mConnected
    // is set.
    QTimer::singleShot(mSettings.mTimeLimitMs, this, &cTestDottedIPAddressWorker::AbortTcpPing);
}

void cTestDottedIPAddressWorker::AbortTcpPing()
{
    if (!mSocket)
        return;
    QTcpSocket* socket = mSocket;
    mSocket = nullptr;
    if (!mConnected) {
        // A connect still under way could complete later and leave the unit a stray link.
        socket->disconnect(this);
        socket->abort();
    }
    // Once connected, the unit was reached: an error or the time limit while closing
    // (the unit dropping the link first, say) does not undo that.
    Finish(mConnected);
}

void cTestDottedIPAddressWorker::TcpPingConnected()
{
    if (!mSocket)
        return;
    // Set before the closing starts, since AbortTcpPing reads it to tell a failed connect from
    // trouble after the unit was reached. Finish is left to the later events: the result wakes a
    // user who may then delete the test, ending this thread with the bye still unsent.
    mConnected = true;
    mSocket->write(reinterpret_cast<const char*>(nWireFrame::kByeFrame), nWireFrame::kByeFrameLength);
    mSocket->disconnectFromHost();
}

void cTestDottedIPAddressWorker::TcpPingDisconnected()
{
    if (!mSocket)
        return;
    mSocket = nullptr;
    Finish(true);
}

void cTestDottedIPAddressWorker::Finish(bool reachable)
{
    if (mFinished)
        return;
    mFinished = true;
    mTest->SetFinishedState(reachable ? cTestDottedIPAddress::eConnected : cTestDottedIPAddress::eUnreachable);
}

// ---------------------------------------------------------------------------------------------

cTestDottedIPAddress::cTestDottedIPAddress(QObject* parent, const std::string& address)
    : cTestDottedIPAddress(parent, address, sTcpPingSettings())
{
}

cTestDottedIPAddress::cTestDottedIPAddress(QObject* parent, const std::string& address,
                                           const sTcpPingSettings& settings)
    : QObject(parent)
    , mWorker(new cTestDottedIPAddressWorker(this, address, settings))
    , mController(QThread::InheritPriority)
{
}

cTestDottedIPAddress::~cTestDottedIPAddress()
{
    // A started worker belongs to the controller, which ends its thread as it goes.
    if (!mStarted)
        delete mWorker;
}

void cTestDottedIPAddress::Start()
{
    {
        // The flag changes under the mutex so that two calls cannot both hand over the worker. The
        // lock ends before the thread starts, because the worker's SetFinishedState takes the same
        // mutex.
        std::lock_guard<std::mutex> lock(mStateMutex);
        if (mStarted) {
            DEBUG_ERR_TRACE("The address test has already been started");
            return;
        }
        mStarted = true;
    }
    // InheritPriority: the thread runs at the priority of the thread calling Start.
    // The worker starts its ping from InitOnThread, first thing on its new thread: nothing is
    // posted to a thread that may still be setting up its event loop.
    mController.SetThreadWorkerAndStartThread(mWorker);
}

void cTestDottedIPAddress::WaitUntilFinished()
{
    std::unique_lock<std::mutex> lock(mStateMutex);
    if (!mStarted) {
        DEBUG_ERR_TRACE("Waiting for an address test that was never started");
        return;
    }
    // The predicate covers a ping that ended before this call, which returns at once, as well as
    // spurious wake-ups.
    mStateCondition.wait(lock, [this] { return mState != eRunning; });
}

cTestDottedIPAddress::eState cTestDottedIPAddress::GetState() const
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mState;
}

void cTestDottedIPAddress::SetFinishedState(eState state)
{
    // Letting eRunning through would emit FinishedSignal with no result set, while a waiter would
    // go on sleeping.
    if (state == eRunning) {
        DEBUG_ERR_TRACE("An address test cannot be set back to running");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        if (mState != eRunning)
            return;
        mState = state;
        mStateCondition.notify_all();
    }
    // Outside the lock, so a slot connected directly may read the state.
    emit FinishedSignal();
}

// ---------------------------------------------------------------------------------------------

cDottedIPAddressConnectionCheck::cDottedIPAddressConnectionCheck(const char* address, QObject* parent)
    : cDottedIPAddressConnectionCheck(address, parent, sTcpPingSettings())
{
}

cDottedIPAddressConnectionCheck::cDottedIPAddressConnectionCheck(const char* address, QObject* parent,
                                                                 const sTcpPingSettings& settings)
    : QObject(parent)
    , mSocket(new QTcpSocket(this))
    , mTimer(new QTimer(this))
    , mAddress(address ? address : "")
    , mSettings(settings)
{
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, &cDottedIPAddressConnectionCheck::AbortTcpPing);
    connect(mSocket, &QTcpSocket::connected, this, &cDottedIPAddressConnectionCheck::TcpPingConnected);
    connect(mSocket, &QTcpSocket::disconnected, this, &cDottedIPAddressConnectionCheck::TcpPingDisconnected);
    // Queued, so RunTest returns before any result signal goes out, even for a malformed address
    // that fails without touching the network.
    connect(this, &cDottedIPAddressConnectionCheck::StartSignal, this, &cDottedIPAddressConnectionCheck::Start,
            Qt::QueuedConnection);
    // The socket and timer are children and move along. Qt does not move an object that has a
    // parent, so a check built on another thread must be given none.
    if (QCoreApplication* application = QCoreApplication::instance())
        moveToThread(application->thread());
}

cDottedIPAddressConnectionCheck::~cDottedIPAddressConnectionCheck() = default;

void cDottedIPAddressConnectionCheck::RunTest()
{
    emit StartSignal();
}

void cDottedIPAddressConnectionCheck::Start()
{
    if (mStarted)
        return;
    mStarted = true;

    QHostAddress address;
    if (!AddressToPing(mAddress, address)) {
        // No connect has begun, so the socket can go at once; the null pointer then turns away
        // later calls to the other slots.
        delete mSocket;
        mSocket = nullptr;
        mFinished = true;
        Report(false);
        return;
    }
    mSocket->connectToHost(address, mSettings.mPort, QIODevice::ReadWrite);
    // This ends an attempt that never connects; Report stops it once there is a result.
    mTimer->start(mSettings.mTimeLimitMs);
}

void cDottedIPAddressConnectionCheck::TcpPingConnected()
{
    if (!mSocket)
        return;
    mSocket->write(reinterpret_cast<const char*>(nWireFrame::kByeFrame), nWireFrame::kByeFrameLength);
    mSocket->disconnectFromHost();
    // Success is reported while the link is still closing, so IsSuccess can be true before
    // IsFinished is.
    Report(true);
}

void cDottedIPAddressConnectionCheck::TcpPingDisconnected()
{
    if (!mSocket)
        return;
    // This slot runs inside a signal of the socket itself, so deletion has to wait for the event
    // loop. Nothing is reported here, as TcpPingConnected has already done so.
    mSocket->deleteLater();
    mSocket = nullptr;
    mFinished = true;
}

void cDottedIPAddressConnectionCheck::AbortTcpPing()
{
    if (!mSocket)
        return;
    // Deleted at once, so a connect that completes late can never reach TcpPingConnected.
    mSocket->disconnect(this);
    delete mSocket;
    mSocket = nullptr;
    // Set ahead of Report, so that a slot connected directly to the failure signal already sees
    // the check as finished.
    mFinished = true;
    Report(false);
}

void cDottedIPAddressConnectionCheck::Report(bool success)
{
    if (mReported)
        return;
    // Flag and result are stored before the signal goes out: a directly connected slot reads the
    // right IsSuccess, and a call back into this check cannot report twice.
    mReported = true;
    mSuccess = success;
    mTimer->stop();
    emit success ? ConnectedSuccessSignal() : ConnectionFailureSignal();
}

/*
 * Supervises datagram connections with two workers, each on its own thread: one sends a heartbeat
 * byte for every registered connection, the other counts down a time to live per connection and
 * reports the ones that reach zero. Controllers start the threads and forward registrations,
 * closings and received heartbeats as signals, so the workers' tables change on the worker threads
 * and need no lock, apart from the report flag. Both tables are indexed by connection id minus
 * one. Each worker's timer is created in InitOnThread and runs only while its table has an entry
 * in use.
 */
#include "VNNet/QT/LostComms.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/QT/WorkerDetach.h"

#include <QtCore/QMetaType>
#include <QtCore/QTimer>
#include <QtNetwork/QAbstractSocket>

#include <algorithm>

#include <pthread.h>
#include <sched.h>

namespace {

// Ids are one-based: 1 to 100 map to slots 0 to 99, while 0 and 101 are refused. Every id - 1
// index in both workers relies on this check.
bool ValidId(UWORD connectionId)
{
    return connectionId >= 1 && connectionId <= nLostComms::kConnections;
}

// Returns the error number itself, as pthread_setschedparam does not report through errno. It acts
// on the calling thread, so it must run on the worker's own thread.
int SetCurrentThreadScheduling(int policy, int priority)
{
    sched_param parameter{};
    parameter.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), policy, &parameter);
}

} // namespace

// Queued delivery copies each argument by looking up the type name spelled in the signal. Without
// these names Qt cannot queue a call carrying a UWORD, and the slot would not run.
void RegisterTransportMetaTypes()
{
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<UBYTE>("UBYTE");
    qRegisterMetaType<UWORD>("UWORD");
    qRegisterMetaType<ULONG>("ULONG");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
}

// ---------------------------------------------------------------------------------------------
// Sender

cLostCommsSenderWorker::cLostCommsSenderWorker(const sLostCommsSettings& settings, tSendHeartbeat send)
    : mSettings(settings)
    , mSend(std::move(send))
{
}

void cLostCommsSenderWorker::InitOnThread()
{
    const int result = mSettings.mSetScheduling ? mSettings.mSetScheduling(SCHED_RR, mSettings.mSenderPriority)
                                                : SetCurrentThreadScheduling(SCHED_RR, mSettings.mSenderPriority);
    mSchedulingResult.store(result);
    // A system that keeps real-time priorities to privileged processes (an unprivileged
    // namespace, a desktop session without the right) refuses it: the heartbeats go on at the
    // ordinary priority, so it is worth a notice, not an error.
    if (result != 0)
        DEBUG_NOTIF_TRACE("Unable to set LostCommsSender priority");
    if (mSettings.mPeriodMs > 0) {
        // Started with the first connection and stopped with the last: no heartbeat is due
        // without one, and the thread then sleeps.
        mTimer = new QTimer(this);
        connect(mTimer, &QTimer::timeout, this, &cLostCommsSenderWorker::TimerFired);
    }
}

// The isActive test matters: start() on a running timer restarts its interval, so a run of
// registrations would keep postponing the heartbeats of connections already active. The first
// heartbeat leaves one full period after the timer starts.
void cLostCommsSenderWorker::FollowConnections()
{
    if (!mTimer)
        return;
    const bool any = std::find(mActive.begin(), mActive.end(), true) != mActive.end();
    if (any && !mTimer->isActive())
        mTimer->start(mSettings.mPeriodMs);
    else if (!any)
        mTimer->stop();
    // A copy for other threads, which must not query the QTimer itself.
    mTimerRunning.store(mTimer->isActive());
}

bool cLostCommsSenderWorker::IsActive(UWORD connectionId) const
{
    return ValidId(connectionId) && mActive[connectionId - 1];
}

void cLostCommsSenderWorker::NewUDPConnectionSlot(UWORD ConnectionId)
{
    if (!ValidId(ConnectionId))
        return;
    if (mActive[ConnectionId - 1]) {
        DEBUG_ERR_TRACE("Lost Comms Sender already active, ConnectionId %d", int(ConnectionId));
        return;
    }
    mActive[ConnectionId - 1] = true;
    FollowConnections();
}

void cLostCommsSenderWorker::ConnectionClosedSlot(UWORD ConnectionId)
{
    if (!ValidId(ConnectionId))
        return;
    mActive[ConnectionId - 1] = false;
    FollowConnections();
}

void cLostCommsSenderWorker::TimerFired()
{
    for (int slot = 0; slot < nLostComms::kConnections; ++slot)
        if (mActive[slot] && mSend)
            mSend(UWORD(slot + 1), &mHeartbeat, 1);
}

cLostCommsSenderController::cLostCommsSenderController(const sLostCommsSettings& settings,
                                                       cLostCommsSenderWorker::tSendHeartbeat send)
    : cThreadController(QThread::HighPriority)
    , mWorker(new cLostCommsSenderWorker(settings, std::move(send)))
{
    // By name rather than by member pointer: such connections hold no shared slot object, whose
    // reference count lives inside Qt where ThreadSanitizer cannot follow it.
    connect(this, SIGNAL(NewUDPConnectionSignal(UWORD)), mWorker, SLOT(NewUDPConnectionSlot(UWORD)));
    connect(this, SIGNAL(ConnectionClosedSignal(UWORD)), mWorker, SLOT(ConnectionClosedSlot(UWORD)));
    RegisterTransportMetaTypes();
    mWorker->mDetach = &mDetach;
    // Comes last, so that the worker has its connections and mDetach before its thread starts.
    SetThreadWorkerAndStartThread(mWorker);
}

cLostCommsSenderController::~cLostCommsSenderController()
{
    // The thread owns the worker, so mWorker is used only while the thread runs. The null argument
    // reflects that no worker signal is connected back to this controller.
    if (mThread.isRunning())
        mDetach.Detach(this, mWorker, "DetachFromController", nullptr);
}

// ---------------------------------------------------------------------------------------------
// Receiver

cLostCommsReceiverWorker::cLostCommsReceiverWorker(const sLostCommsSettings& settings, tLost lost, tDescribe describe)
    : mSettings(settings)
    , mLost(std::move(lost))
    , mDescribe(std::move(describe))
{
}

void cLostCommsReceiverWorker::InitOnThread()
{
    if (mSettings.mPeriodMs > 0) {
        // Runs only while some connection is supervised (see FollowConnections).
        mTimer = new QTimer(this);
        connect(mTimer, &QTimer::timeout, this, &cLostCommsReceiverWorker::TimerFired);
    }
}

// A nonzero time to live is what marks an entry as supervised; there is no separate flag.
void cLostCommsReceiverWorker::FollowConnections()
{
    if (!mTimer)
        return;
    const bool any =
        std::any_of(mEntries.begin(), mEntries.end(), [](const sEntry& entry) { return entry.mTimeToLive != 0; });
    if (any && !mTimer->isActive())
        mTimer->start(mSettings.mPeriodMs);
    else if (!any)
        mTimer->stop();
    mTimerRunning.store(mTimer->isActive());
}

void cLostCommsReceiverWorker::SetReportLostComms(UWORD connectionId, bool report)
{
    if (!ValidId(connectionId))
        return;
    // The mutex covers mReport alone, since mTimeToLive and mLowWarned stay on the worker's
    // thread.
    std::lock_guard<std::mutex> lock(mReportMutex);
    mEntries[connectionId - 1].mReport = report;
}

bool cLostCommsReceiverWorker::GetReportLostComms(UWORD connectionId)
{
    if (!ValidId(connectionId))
        return false;
    std::lock_guard<std::mutex> lock(mReportMutex);
    return mEntries[connectionId - 1].mReport;
}

UBYTE cLostCommsReceiverWorker::GetTimeToLive(UWORD connectionId) const
{
    return ValidId(connectionId) ? mEntries[connectionId - 1].mTimeToLive : 0;
}

void cLostCommsReceiverWorker::ReceivedMessageSlot(UWORD LocalConnectionId)
{
    if (!ValidId(LocalConnectionId))
        return;
    sEntry& entry = mEntries[LocalConnectionId - 1];
    // An unsupervised or already lost connection is never revived by a late heartbeat.
    if (entry.mTimeToLive != 0)
        entry.mTimeToLive = mSettings.mTimeToLive;
}

void cLostCommsReceiverWorker::NewUDPConnectionSlot(UWORD ConnectionId)
{
    if (!ValidId(ConnectionId))
        return;
    sEntry& entry = mEntries[ConnectionId - 1];
    // A duplicate registration is reported and does not refill the running countdown.
    if (entry.mTimeToLive != 0) {
        DEBUG_ERR_TRACE("Lost Comms Receiver Unit Already in Use, ConnectionId %d", int(ConnectionId));
        return;
    }
    entry.mTimeToLive = mSettings.mTimeToLive;
    {
        // Each registration turns reporting back on, so a false left from an earlier use of the id
        // does not carry over.
        std::lock_guard<std::mutex> lock(mReportMutex);
        entry.mReport = true;
    }
    FollowConnections();
}

void cLostCommsReceiverWorker::ConnectionClosedSlot(UWORD ConnectionId)
{
    if (!ValidId(ConnectionId))
        return;
    // Zero also makes a heartbeat still queued for this id ineffective. mLowWarned is kept, so if
    // the id is registered again after a warning, its first tick above the level emits the
    // warning's end.
    mEntries[ConnectionId - 1].mTimeToLive = 0;
    FollowConnections();
}

// With the defaults, 30 falls to 25 on the fifth silent tick and the low warning goes out once;
// the thirtieth silent tick reaches 0 and the connection is lost. A heartbeat in between refills
// to 30, and the next tick, at 29, withdraws the warning.
void cLostCommsReceiverWorker::TimerFired()
{
    for (int slot = 0; slot < nLostComms::kConnections; ++slot) {
        sEntry& entry = mEntries[size_t(slot)];
        // Skipping zero keeps the unsigned decrement from wrapping to 255 and reports each loss
        // only once.
        if (entry.mTimeToLive == 0)
            continue;
        const UWORD id = UWORD(slot + 1);
        --entry.mTimeToLive;
        if (entry.mTimeToLive <= mSettings.mLowWarningLevel && !entry.mLowWarned) {
            entry.mLowWarned = true;
            emit UnitLowTTLWarning(id, true);
        } else if (entry.mTimeToLive > mSettings.mLowWarningLevel && entry.mLowWarned) {
            entry.mLowWarned = false;
            emit UnitLowTTLWarning(id, false);
        }
        if (entry.mTimeToLive == 0) {
            // Logged first, so the description is requested before mLost acts on the connection.
            // mLost runs on this worker's thread.
            LogLostComms(id);
            if (mLost)
                mLost(id);
        }
    }
    // A loss may have ended the last supervised entry, in which case the timer stops here.
    FollowConnections();
}

// The report flag silences only this history line; the warning signal and mLost are unaffected.
// Its lock is already released when mDescribe runs.
void cLostCommsReceiverWorker::LogLostComms(UWORD connectionId)
{
    if (!GetReportLostComms(connectionId))
        return;
    const std::string description = mDescribe ? mDescribe(connectionId) : std::string();
    DEBUG_HISTORY_TRACE("Communication lost to unit - %s", description.c_str());
}

cLostCommsReceiverController::cLostCommsReceiverController(const sLostCommsSettings& settings,
                                                           cLostCommsReceiverWorker::tLost lost,
                                                           cLostCommsReceiverWorker::tDescribe describe)
    : cThreadController(QThread::LowestPriority)
    , mWorker(new cLostCommsReceiverWorker(settings, std::move(lost), std::move(describe)))
{
    // By name, as for the sender.
    connect(this, SIGNAL(ReceivedMessageSignal(UWORD)), mWorker, SLOT(ReceivedMessageSlot(UWORD)));
    connect(this, SIGNAL(NewUDPConnectionSignal(UWORD)), mWorker, SLOT(NewUDPConnectionSlot(UWORD)));
    connect(this, SIGNAL(ConnectionClosedSignal(UWORD)), mWorker, SLOT(ConnectionClosedSlot(UWORD)));
    // Direct, so the controller's signal is emitted on the worker's thread without waiting for the
    // controller's event loop.
    connect(mWorker, SIGNAL(UnitLowTTLWarning(UWORD, bool)), this, SIGNAL(UnitLowTTLWarning(UWORD, bool)),
            Qt::DirectConnection);
    RegisterTransportMetaTypes();
    mWorker->mDetach = &mDetach;
    SetThreadWorkerAndStartThread(mWorker);
}

cLostCommsReceiverController::~cLostCommsReceiverController()
{
    // Unlike the sender, this worker has a signal connected back to the controller, so that signal
    // is named here.
    if (mThread.isRunning())
        mDetach.Detach(this, mWorker, "DetachFromController", SIGNAL(UnitLowTTLWarning(UWORD, bool)));
}

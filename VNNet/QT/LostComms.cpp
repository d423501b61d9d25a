#include "VNNet/QT/LostComms.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QTimer>

#include <pthread.h>
#include <sched.h>

namespace {

bool ValidId(UWORD connectionId)
{
    return connectionId >= 1 && connectionId <= nLostComms::kConnections;
}

int SetCurrentThreadScheduling(int policy, int priority)
{
    sched_param parameter{};
    parameter.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), policy, &parameter);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sender

cLostCommsSenderWorker::cLostCommsSenderWorker(const sLostCommsSettings& settings, tSendHeartbeat send)
    : mSettings(settings), mSend(std::move(send))
{
}

void cLostCommsSenderWorker::InitOnThread()
{
    const int result = mSettings.mSetScheduling ? mSettings.mSetScheduling(SCHED_RR, mSettings.mSenderPriority)
                                                : SetCurrentThreadScheduling(SCHED_RR, mSettings.mSenderPriority);
    mSchedulingResult.store(result);
    if (result != 0)
        DEBUG_ERR_TRACE("Unable to set LostCommsSender priority");
    if (mSettings.mPeriodMs > 0) {
        mTimer = new QTimer(this);
        connect(mTimer, &QTimer::timeout, this, &cLostCommsSenderWorker::TimerFired);
        mTimer->start(mSettings.mPeriodMs);
    }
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
}

void cLostCommsSenderWorker::ConnectionClosedSlot(UWORD ConnectionId)
{
    if (ValidId(ConnectionId))
        mActive[ConnectionId - 1] = false;
}

void cLostCommsSenderWorker::TimerFired()
{
    for (int slot = 0; slot < nLostComms::kConnections; ++slot)
        if (mActive[slot] && mSend)
            mSend(UWORD(slot + 1), &mHeartbeat, 1);
}

cLostCommsSenderController::cLostCommsSenderController(const sLostCommsSettings& settings,
                                                       cLostCommsSenderWorker::tSendHeartbeat send)
    : cThreadController(QThread::HighPriority), mWorker(new cLostCommsSenderWorker(settings, std::move(send)))
{
    connect(this, &cLostCommsSenderController::NewUDPConnectionSignal, mWorker,
            &cLostCommsSenderWorker::NewUDPConnectionSlot);
    connect(this, &cLostCommsSenderController::ConnectionClosedSignal, mWorker,
            &cLostCommsSenderWorker::ConnectionClosedSlot);
    SetThreadWorkerAndStartThread(mWorker);
}

// ---------------------------------------------------------------------------------------------
// Receiver

cLostCommsReceiverWorker::cLostCommsReceiverWorker(const sLostCommsSettings& settings, tLost lost,
                                                   tDescribe describe)
    : mSettings(settings), mLost(std::move(lost)), mDescribe(std::move(describe))
{
}

void cLostCommsReceiverWorker::InitOnThread()
{
    if (mSettings.mPeriodMs > 0) {
        mTimer = new QTimer(this);
        connect(mTimer, &QTimer::timeout, this, &cLostCommsReceiverWorker::TimerFired);
        mTimer->start(mSettings.mPeriodMs);
    }
}

void cLostCommsReceiverWorker::SetReportLostComms(UWORD connectionId, bool report)
{
    if (!ValidId(connectionId))
        return;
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
    if (entry.mTimeToLive != 0) {
        DEBUG_ERR_TRACE("Lost Comms Receiver Unit Already in Use, ConnectionId %d", int(ConnectionId));
        return;
    }
    entry.mTimeToLive = mSettings.mTimeToLive;
    std::lock_guard<std::mutex> lock(mReportMutex);
    entry.mReport = true;
}

void cLostCommsReceiverWorker::ConnectionClosedSlot(UWORD ConnectionId)
{
    if (ValidId(ConnectionId))
        mEntries[ConnectionId - 1].mTimeToLive = 0;
}

void cLostCommsReceiverWorker::TimerFired()
{
    for (int slot = 0; slot < nLostComms::kConnections; ++slot) {
        sEntry& entry = mEntries[size_t(slot)];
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
            LogLostComms(id);
            if (mLost)
                mLost(id);
        }
    }
}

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
    : cThreadController(QThread::LowestPriority),
      mWorker(new cLostCommsReceiverWorker(settings, std::move(lost), std::move(describe)))
{
    connect(this, &cLostCommsReceiverController::ReceivedMessageSignal, mWorker,
            &cLostCommsReceiverWorker::ReceivedMessageSlot);
    connect(this, &cLostCommsReceiverController::NewUDPConnectionSignal, mWorker,
            &cLostCommsReceiverWorker::NewUDPConnectionSlot);
    connect(this, &cLostCommsReceiverController::ConnectionClosedSignal, mWorker,
            &cLostCommsReceiverWorker::ConnectionClosedSlot);
    connect(mWorker, &cLostCommsReceiverWorker::UnitLowTTLWarning, this,
            &cLostCommsReceiverController::UnitLowTTLWarning, Qt::DirectConnection);
    SetThreadWorkerAndStartThread(mWorker);
}

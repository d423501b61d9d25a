#pragma once

#include "Common/Qt/ThreadController.h"
#include "VNNet/Core/VNTypes.h"
#include "VNNet/QT/WorkerDetach.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class QTimer;

namespace nLostComms {

constexpr int kConnections = 100;
/// The heartbeat: a one-byte utility message on the connection's datagram channel.
constexpr UBYTE kHeartbeatByte = 3;
constexpr int kPeriodMs = 1000;
/// Ticks of silence before a connection counts as lost.
constexpr UBYTE kTimeToLive = 30;
/// A time to live at or below this warns that the unit has gone quiet.
constexpr UBYTE kLowWarningLevel = 25;
/// SCHED_RR priority of the sender's thread, so heartbeats leave while the system is busy.
constexpr int kSenderPriority = 60;

} // namespace nLostComms

/// Lets the transport's signals (UWORD, UBYTE, ULONG, std::string, socket errors) travel queued
/// between threads. Any thread; repeats are harmless.
void RegisterTransportMetaTypes();

/// Timing of the heartbeat; the defaults are the system's, tests shorten the period.
struct sLostCommsSettings
{
    int mPeriodMs = nLostComms::kPeriodMs; // 0: no timer, ticks only by TimerFired()
    UBYTE mTimeToLive = nLostComms::kTimeToLive;
    UBYTE mLowWarningLevel = nLostComms::kLowWarningLevel;
    int mSenderPriority = nLostComms::kSenderPriority;
    /// Sets the calling thread's policy and priority; 0 on success, else an errno value. Null:
    /// pthread_setschedparam on the current thread.
    std::function<int(int policy, int priority)> mSetScheduling;
};

/// Sends the heartbeat once a period on every registered connection. Lives on its controller's
/// thread, which it raises to SCHED_RR itself; its flags are touched only there.
class cLostCommsSenderWorker : public cDetachableThreadWorker
{
    Q_OBJECT

public:
    using tSendHeartbeat = std::function<void(UWORD connectionId, const UBYTE* data, UWORD length)>;

    cLostCommsSenderWorker(const sLostCommsSettings& settings, tSendHeartbeat send);

    /// Result of the priority request: 0 granted, an errno value refused, -1 not yet made. Any thread.
    int GetSchedulingResult() const { return mSchedulingResult.load(); }
    bool IsActive(UWORD connectionId) const;
    /// Any thread: whether the heartbeat timer runs (only while a connection is registered).
    bool IsTimerRunning() const { return mTimerRunning.load(); }

public slots:
    void NewUDPConnectionSlot(UWORD ConnectionId);
    void ConnectionClosedSlot(UWORD ConnectionId);
    void TimerFired();

protected slots:
    void InitOnThread() override;

private:
    sLostCommsSettings mSettings;
    tSendHeartbeat mSend;
    std::array<bool, nLostComms::kConnections> mActive{};
    /// Starts the timer with the first registered connection, stops it with the last.
    void FollowConnections();

    const UBYTE mHeartbeat = nLostComms::kHeartbeatByte;
    QTimer* mTimer = nullptr;
    std::atomic<bool> mTimerRunning{false};
    std::atomic<int> mSchedulingResult{-1};
};

/// Counts down a time to live per supervised connection, refilled by each heartbeat; warns when
/// a unit goes quiet and hands a connection whose time ran out to the connection table. Lives on
/// its controller's thread; the report flags are also read and set from other threads.
class cLostCommsReceiverWorker : public cDetachableThreadWorker
{
    Q_OBJECT

public:
    using tLost = std::function<void(UWORD connectionId)>;
    using tDescribe = std::function<std::string(UWORD connectionId)>;

    cLostCommsReceiverWorker(const sLostCommsSettings& settings, tLost lost, tDescribe describe);

    void SetReportLostComms(UWORD connectionId, bool report);
    bool GetReportLostComms(UWORD connectionId);
    /// Worker's thread (or before it starts).
    UBYTE GetTimeToLive(UWORD connectionId) const;
    /// Any thread: whether the countdown timer runs (only while a connection is supervised).
    bool IsTimerRunning() const { return mTimerRunning.load(); }

signals:
    void UnitLowTTLWarning(UWORD ConnectionId, bool Low);

public slots:
    void ReceivedMessageSlot(UWORD LocalConnectionId);
    void NewUDPConnectionSlot(UWORD ConnectionId);
    void ConnectionClosedSlot(UWORD ConnectionId);
    void TimerFired();

protected slots:
    void InitOnThread() override;

private:
    struct sEntry
    {
        UBYTE mTimeToLive = 0;
        bool mReport = true; // under mReportMutex
        bool mLowWarned = false;
    };
    void LogLostComms(UWORD connectionId);
    /// Starts the timer with the first supervised connection, stops it with the last.
    void FollowConnections();

    sLostCommsSettings mSettings;
    tLost mLost;
    tDescribe mDescribe;
    std::array<sEntry, nLostComms::kConnections> mEntries{};
    std::mutex mReportMutex;
    QTimer* mTimer = nullptr;
    std::atomic<bool> mTimerRunning{false};
};

/// Owns the heartbeat sender's thread (high priority; the worker asks for SCHED_RR). Made and
/// deleted by the connection table on the main thread; its signals may be emitted from any thread.
class cLostCommsSenderController : public cThreadController
{
    Q_OBJECT

public:
    cLostCommsSenderController(const sLostCommsSettings& settings, cLostCommsSenderWorker::tSendHeartbeat send);
    /// Joins the thread.
    ~cLostCommsSenderController() override;

    void NewUDPConnection(UWORD id) { emit NewUDPConnectionSignal(id); }
    void ConnectionClosed(UWORD id) { emit ConnectionClosedSignal(id); }
    int GetSchedulingResult() const { return mWorker->GetSchedulingResult(); }
    bool IsTimerRunning() const { return mWorker->IsTimerRunning(); }

signals:
    void NewUDPConnectionSignal(UWORD ConnectionId);
    void ConnectionClosedSignal(UWORD ConnectionId);

private:
    cWorkerDetach mDetach;
    cLostCommsSenderWorker* mWorker; // owned by the thread
};

/// Owns the heartbeat receiver's thread (lowest priority). Made and deleted by the connection
/// table on the main thread; its signals may be emitted from any thread.
class cLostCommsReceiverController : public cThreadController
{
    Q_OBJECT

public:
    cLostCommsReceiverController(const sLostCommsSettings& settings, cLostCommsReceiverWorker::tLost lost,
                                 cLostCommsReceiverWorker::tDescribe describe);
    /// Joins the thread.
    ~cLostCommsReceiverController() override;

    void NewUDPConnection(UWORD id) { emit NewUDPConnectionSignal(id); }
    void ConnectionClosed(UWORD id) { emit ConnectionClosedSignal(id); }
    void ReceivedMessage(UWORD id) { emit ReceivedMessageSignal(id); }
    void SetReportLostComms(UWORD id, bool report) { mWorker->SetReportLostComms(id, report); }
    bool GetReportLostComms(UWORD id) { return mWorker->GetReportLostComms(id); }
    bool IsTimerRunning() const { return mWorker->IsTimerRunning(); }

signals:
    void ReceivedMessageSignal(UWORD LocalConnectionId);
    void NewUDPConnectionSignal(UWORD ConnectionId);
    void ConnectionClosedSignal(UWORD ConnectionId);
    void UnitLowTTLWarning(UWORD ConnectionId, bool Low);

private:
    cWorkerDetach mDetach;
    cLostCommsReceiverWorker* mWorker; // owned by the thread
};

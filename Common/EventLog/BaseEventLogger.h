#pragma once

#include "Common/EventLog/TraceEvent.h"
#include "Common/Qt/ThreadController.h"
#include "VNNet/Core/EventLogger.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

/// The process's event logger: numbers reports, keeps the latest 1000 and announces each.
/// Created on the starting thread, then lives on the logger's thread (cEventLoggerController),
/// where every member below is touched; the report operations may be called from any thread.
/// Subclasses (the file logger) override InitOnThread, InsertEventToList, timerEvent and
/// the three request slots.
class cBaseEventLogger : public cThreadWorker, public cEventLogger
{
    Q_OBJECT

public:
    static constexpr int MAX_RECENT_ENTRY_AMOUNT = 1000;
    /// Records wait at most this long before they are written.
    static constexpr int kFlushIntervalMs = 1000;
    /// Reports waiting for the logger's thread at most (half a kilobyte each): a peer's flood of
    /// messages that are each reported would otherwise outrun the writing without bound. Past it
    /// reports are dropped and counted, and the count is logged once the thread has caught up.
    static constexpr size_t kMaxWaitingReports = 16384;

    cBaseEventLogger();
    ~cBaseEventLogger() override;

    /// The logger the program runs, not yet started: a cFileEventLogger on the event-log folder,
    /// named for this running instance.
    static cBaseEventLogger* CreateEventLogger();
    /// The logger behind the process-wide pointer; warns and returns null before one exists.
    static cBaseEventLogger* BaseEventLoggerInstance();

    /// Any thread: stamps the time now and queues the record to the logger's thread.
    void AddEvent(const char* text, EventLogger::eEventLogLevel level, int value);

    void EventLoggerReportEvent(const char* text) override;
    void EventLoggerReportHistory(const char* text) override;
    void EventLoggerReportNotification(const char* text) override;
    void EventLoggerReportErrorEvent(const char* text) override;
    void EventLoggerReportExplicitErrorEvent(const char* text) override;
    /// Any thread: answered on the logger's thread by SendPriorEventList with the kept records.
    virtual void RequestPriorEventList(UWORD ConnectionId, UWORD DestinationHandle, UWORD DestinationMethod);
    bool HasErrorEventOccurred() const override;
    /// Any thread: a removal asked for while one waits to start is that one.
    void PermanentlyRemoveAllLogs() override;
    /// Any thread: a copy asked for while one waits to start is that one, which copies
    /// everything there is when it starts.
    void CopyEventLogs() override;
    /// Any thread: reports waiting for the logger's thread.
    size_t WaitingReports();
    void ArchiveEventLogs(const char* archiveFilePath) override;

    /// Blocks until the logger's thread has finished its initialisation.
    void WaitForInitComplete();

    /// Logger's thread, at its end: accepts the reports still on their way, so that none made
    /// before shut-down is lost.
    void AcceptPendingReports();
    /// The shutting-down thread, before it ends the logger's thread: passes through the lock
    /// that AcceptPendingReports takes, so that its own last calls visibly happen before the
    /// logger is deleted (the thread's end syncs through Qt, unseen by ThreadSanitizer).
    void HandOverForShutDown();
    /// Any thread: whether the flush timer runs (only while records wait to be written).
    bool IsFlushTimerRunning() const;

signals:
    void EventOccurred(sTraceEvent Event);
    void EventLogsCleared();
    void EventLogsCopied();
    void EventLogsArchived(bool Success);
    void SendPriorEventList(QList<sTraceEvent> Events, UWORD ConnectionId, UWORD DestinationHandle,
                            UWORD DestinationMethod);
    /// Internal: one report waits in the inbox.
    void AddEventSignal();
    void PermanentlyRemoveAllLogsSignal();
    void CopyEventLogsSignal();
    void ArchiveEventLogsSignal(QString EventLogArchiveFilePath);
    void RequestPriorEventListSignal(UWORD ConnectionId, UWORD DestinationHandle, UWORD DestinationMethod);

protected:
    /// Base start-up: InitBaseOnThread() then SetInitComplete(). A subclass that overrides
    /// it calls both itself, around its own steps.
    void InitOnThread() override;
    /// Connects the internal signals (queued) and allows the flush timer.
    void InitBaseOnThread();
    /// Releases WaitForInitComplete().
    void SetInitComplete();

    /// Drops the oldest record when 1000 are kept, then appends.
    virtual void InsertEventToList(const sTraceEvent& event);
    bool CheckIfMaxReached() const;

    /// Starts the flush timer unless it runs or the logger is closing; called when a record
    /// waits to be written.
    void ArmFlushTimer();
    /// Stops it until the next record waits.
    void StopFlushTimer();
    /// Stops it for good (the files are closed).
    void CloseFlushTimer();
    /// The flush timer's tick; the base has nothing to write and stops it.
    void timerEvent(QTimerEvent* event) override;

protected slots:
    virtual void PermanentlyRemoveAllLogsSlot();
    virtual void CopyEventLogsSlot();
    virtual void ArchiveEventLogsSlot(QString EventLogTempFilePath);

private slots:
    void AddEventSlot();
    /// Takes the waiting copy, so that a request from now on asks for a copy of its own.
    void StartCopySlot();
    /// The same for a removal of the logs.
    void StartRemovalSlot();
    void RequestPriorEventListSlot(UWORD ConnectionId, UWORD DestinationHandle, UWORD DestinationMethod);

protected:
    QList<sTraceEvent> mRecentEvents;
    bool mUnflushedEvents = false;
    // Written on the logger's thread, read by HasErrorEventOccurred() on any thread.
    std::atomic<bool> mErrorEventOccurred{false};
    int mTimerId = 0;                            // the flush timer, 0 while none runs
    bool mFlushTimerAllowed = false;             // from the thread's start to the files' close
    std::atomic<bool> mFlushTimerRunning{false}; // mirrors mTimerId for other threads
    int mNextEventIndex = 0;

private:
    void Accept(sTraceEvent event);
    bool TakePendingReport(sTraceEvent& event);

    // Start-up hand-over with the thread in InitEventLogger.
    std::mutex mInitMutex;
    std::condition_variable mInitCondition;
    bool mInitComplete = false;

    // Reports on their way to the logger's thread, oldest first; each has one AddEventSignal
    // queued. Our own lock, so that the hand-over is visible to ThreadSanitizer.
    std::mutex mInboxMutex;
    std::deque<sTraceEvent> mInbox;
    unsigned mDroppedReports = 0; // guarded by mInboxMutex; since the inbox was last full

    // A copy is queued to the logger's thread and has not started: each copies the whole
    // folder, so one queued copy serves every request made before it starts.
    std::atomic<bool> mCopyPending{false};
    // The same for a removal of every log: one queued removal serves every request before it
    // starts.
    std::atomic<bool> mRemovalPending{false};
};

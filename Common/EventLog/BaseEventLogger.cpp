#include "Common/EventLog/BaseEventLogger.h"

#include "Common/EventLog/EventLogFile.h"
#include "Common/EventLog/FileEventLogger.h"
#include "Common/Misc/FileLocations.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QTimerEvent>

#include <utility>

cBaseEventLogger::cBaseEventLogger()
{
    RegisterTraceEventMetaTypes();
    mRecentEvents.reserve(MAX_RECENT_ENTRY_AMOUNT);
}

cBaseEventLogger::~cBaseEventLogger() = default;

cBaseEventLogger* cBaseEventLogger::CreateEventLogger()
{
    return new cFileEventLogger(QDir(cFileLocations::EventLogDirectory()),
                                cFileLocations::SystemManagerEventLogFileName() + CreateUniqueLoggingSuffixForApp(),
                                QDir(cFileLocations::EventExportDirectory()));
}

cBaseEventLogger* cBaseEventLogger::BaseEventLoggerInstance()
{
    return dynamic_cast<cBaseEventLogger*>(cEventLogger::Instance());
}

void cBaseEventLogger::AddEvent(const char* text, EventLogger::eEventLogLevel level, int value)
{
    sTraceEvent event;
    event.SetText(text);
    event.Level = level;
    event.Value = value;
    std::lock_guard<std::mutex> lock(mInboxMutex);
    if (mInbox.size() >= kMaxWaitingReports) {
        ++mDroppedReports;
        return;
    }
    // Stamped under the lock: the C library guards its time-zone state with a lock of its own
    // that ThreadSanitizer cannot see, and the times then also follow the order of the inbox.
    event.DateTime = QDateTime::currentDateTime();
    mInbox.push_back(std::move(event));
    // Emitted under the lock as well: the final hand-over at the thread's end takes this lock,
    // which orders the queue's wake-up before the thread closes its event loop.
    emit AddEventSignal();
}

void cBaseEventLogger::EventLoggerReportEvent(const char* text)
{
    AddEvent(text, EventLogger::Event, -1);
}

void cBaseEventLogger::EventLoggerReportHistory(const char* text)
{
    AddEvent(text, EventLogger::History, -1);
}

void cBaseEventLogger::EventLoggerReportNotification(const char* text)
{
    AddEvent(text, EventLogger::Notification, -1);
}

void cBaseEventLogger::EventLoggerReportErrorEvent(const char* text)
{
    AddEvent(text, EventLogger::ErrorEvent, -1);
}

void cBaseEventLogger::EventLoggerReportExplicitErrorEvent(const char* text)
{
    AddEvent(text, EventLogger::ExplicitErrorEvent, -1);
}

void cBaseEventLogger::RequestPriorEventList(UWORD ConnectionId, UWORD DestinationHandle, UWORD DestinationMethod)
{
    emit RequestPriorEventListSignal(ConnectionId, DestinationHandle, DestinationMethod);
}

bool cBaseEventLogger::HasErrorEventOccurred() const
{
    return mErrorEventOccurred.load(std::memory_order_relaxed);
}

void cBaseEventLogger::PermanentlyRemoveAllLogs()
{
    if (!mRemovalPending.exchange(true))
        emit PermanentlyRemoveAllLogsSignal();
}

void cBaseEventLogger::CopyEventLogs()
{
    if (!mCopyPending.exchange(true))
        emit CopyEventLogsSignal();
}

void cBaseEventLogger::ArchiveEventLogs(const char* archiveFilePath)
{
    emit ArchiveEventLogsSignal(QString::fromUtf8(archiveFilePath ? archiveFilePath : ""));
}

void cBaseEventLogger::WaitForInitComplete()
{
    std::unique_lock<std::mutex> lock(mInitMutex);
    mInitCondition.wait(lock, [this] { return mInitComplete; });
}

void cBaseEventLogger::InitOnThread()
{
    InitBaseOnThread();
    SetInitComplete();
}

void cBaseEventLogger::InitBaseOnThread()
{
    // Queued also for reports made on this thread: a report is accepted after the slot that
    // made it has returned, never in the middle of it.
    connect(this, &cBaseEventLogger::AddEventSignal, this, &cBaseEventLogger::AddEventSlot, Qt::QueuedConnection);
    connect(this, &cBaseEventLogger::PermanentlyRemoveAllLogsSignal, this, &cBaseEventLogger::StartRemovalSlot,
            Qt::QueuedConnection);
    connect(this, &cBaseEventLogger::CopyEventLogsSignal, this, &cBaseEventLogger::StartCopySlot, Qt::QueuedConnection);
    connect(this, &cBaseEventLogger::ArchiveEventLogsSignal, this, &cBaseEventLogger::ArchiveEventLogsSlot,
            Qt::QueuedConnection);
    connect(this, &cBaseEventLogger::RequestPriorEventListSignal, this, &cBaseEventLogger::RequestPriorEventListSlot,
            Qt::QueuedConnection);
    // The flush timer runs only while records wait to be written (ArmFlushTimer).
    mFlushTimerAllowed = true;

    // Reports made before the connections existed lost their signal; queue one for each.
    size_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(mInboxMutex);
        waiting = mInbox.size();
    }
    for (size_t i = 0; i < waiting; ++i)
        emit AddEventSignal();
    // Likewise a copy or a removal asked for before (its signal may also have been queued: one
    // more).
    if (mCopyPending.load())
        emit CopyEventLogsSignal();
    if (mRemovalPending.load())
        emit PermanentlyRemoveAllLogsSignal();
}

void cBaseEventLogger::SetInitComplete()
{
    std::lock_guard<std::mutex> lock(mInitMutex);
    mInitComplete = true;
    mInitCondition.notify_all();
}

void cBaseEventLogger::InsertEventToList(const sTraceEvent& event)
{
    if (CheckIfMaxReached())
        mRecentEvents.removeFirst();
    mRecentEvents.append(event);
}

bool cBaseEventLogger::CheckIfMaxReached() const
{
    return mRecentEvents.size() >= MAX_RECENT_ENTRY_AMOUNT;
}

void cBaseEventLogger::PermanentlyRemoveAllLogsSlot()
{
    mRecentEvents.clear();
    mUnflushedEvents = false;
    mErrorEventOccurred = false;
    emit EventLogsCleared();
}

void cBaseEventLogger::CopyEventLogsSlot() { }

void cBaseEventLogger::StartRemovalSlot()
{
    // Cleared before the logs go: what is logged from now on is removed only by a later request.
    mRemovalPending.store(false);
    PermanentlyRemoveAllLogsSlot();
}

void cBaseEventLogger::StartCopySlot()
{
    // Cleared before the copy reads anything: what is logged from now on needs a later copy.
    mCopyPending.store(false);
    CopyEventLogsSlot();
}

void cBaseEventLogger::ArchiveEventLogsSlot(QString)
{
    emit EventLogsArchived(false);
}

size_t cBaseEventLogger::WaitingReports()
{
    std::lock_guard<std::mutex> lock(mInboxMutex);
    return mInbox.size();
}

bool cBaseEventLogger::TakePendingReport(sTraceEvent& event)
{
    std::lock_guard<std::mutex> lock(mInboxMutex);
    if (mInbox.empty())
        return false;
    event = std::move(mInbox.front());
    mInbox.pop_front();
    if (mInbox.empty() && mDroppedReports != 0) {
        // Caught up: what was lost is said, after the reports that got in.
        sTraceEvent dropped;
        dropped.SetText(QByteArray("Event log: ") + QByteArray::number(mDroppedReports) +
                        " reports dropped while more waited than the log could take");
        dropped.Level = EventLogger::ErrorEvent;
        dropped.Value = -1;
        dropped.DateTime = QDateTime::currentDateTime();
        mInbox.push_back(std::move(dropped));
        mDroppedReports = 0;
        emit AddEventSignal();
    }
    return true;
}

void cBaseEventLogger::AddEventSlot()
{
    // One record per signal, in the order they were reported.
    sTraceEvent event;
    if (TakePendingReport(event))
        Accept(std::move(event));
}

void cBaseEventLogger::AcceptPendingReports()
{
    // The thread's loop has ended: no timer can run any more.
    mFlushTimerAllowed = false;
    sTraceEvent event;
    while (TakePendingReport(event))
        Accept(event);
}

void cBaseEventLogger::HandOverForShutDown()
{
    std::lock_guard<std::mutex> lock(mInboxMutex);
}

void cBaseEventLogger::Accept(sTraceEvent event)
{
    event.Index = mNextEventIndex++;
    InsertEventToList(event);
    mUnflushedEvents = true;
    ArmFlushTimer();
    if (event.Level == EventLogger::ErrorEvent || event.Level == EventLogger::ExplicitErrorEvent)
        mErrorEventOccurred = true;
    emit EventOccurred(event);
}

void cBaseEventLogger::ArmFlushTimer()
{
    if (mTimerId == 0 && mFlushTimerAllowed)
        mTimerId = startTimer(kFlushIntervalMs, Qt::CoarseTimer);
    mFlushTimerRunning.store(mTimerId != 0);
}

void cBaseEventLogger::StopFlushTimer()
{
    if (mTimerId == 0)
        return;
    killTimer(mTimerId);
    mTimerId = 0;
    mFlushTimerRunning.store(false);
}

void cBaseEventLogger::CloseFlushTimer()
{
    StopFlushTimer();
    mFlushTimerAllowed = false;
}

void cBaseEventLogger::timerEvent(QTimerEvent* event)
{
    // This logger keeps its records in memory only: nothing is ever due.
    if (event->timerId() == mTimerId)
        StopFlushTimer();
    else
        cThreadWorker::timerEvent(event);
}

bool cBaseEventLogger::IsFlushTimerRunning() const
{
    return mFlushTimerRunning.load();
}

void cBaseEventLogger::RequestPriorEventListSlot(UWORD ConnectionId, UWORD DestinationHandle, UWORD DestinationMethod)
{
    emit SendPriorEventList(mRecentEvents, ConnectionId, DestinationHandle, DestinationMethod);
}

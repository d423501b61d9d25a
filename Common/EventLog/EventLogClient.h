#pragma once

#include "Common/EventLog/TraceEvent.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

/// The viewer side of one event log: links itself to an "Event Log Server" (local or on a
/// unit), passes the recent list on once and every later record after it, each record once
/// and in order, sends the server's requests and writes the log archive into a file. Owned by
/// whoever made it (the system manager, the e-mail manager); lives on the thread that made
/// it, where the archive is written; messages arrive on the Syscall thread and the record
/// signals are emitted there.
class cEventLogClient : public QObject, public cNetObject, public cNetObjectOwner
{
    Q_OBJECT

public:
    static constexpr UWORD kParameterCount = 12;
    /// Live records kept while the server's list is awaited (the newest), as many as a list holds.
    static constexpr int kMaxPendingEvents = 1000; // the logger's recent records

    explicit cEventLogClient(const char* name);
    /// Takes the poll lock.
    ~cEventLogClient() override;
    /// Poll lock held: leaves the registry (UnregisterAndDeleteLater deletes the object on its
    /// own thread later).
    void UnregisterNetObjects() override;

    /// Any thread: queues the links to serverPath (a local name, or unit name, "/", name).
    void LinkToServer(const char* serverPath, bool includeHistoric, bool copyControls);
    /// Copy, copied notice and archive request.
    void LinkCopyControls(const char* serverPath);
    void LinkHistoric(const char* serverPath);

    /// Any thread, take the poll lock.
    void RemoveAllEvents();
    void SafeCopyEvents();
    void AddSuppressionMarker();
    /// The client's own thread: asks for the archive of the copied logs, written to path.
    void GetEventLogs(const QString& path);

    void EntrypointMessage(cVNNetMessage& message) override;

    /// Syscall thread (or under the poll lock): whether the recent list has wholly arrived.
    bool IsSynced() const { return mSynced; }

signals:
    void EventOccurred(sTraceEvent Event);
    void PriorEventsOccurred(QList<sTraceEvent> Events, bool Synced);
    void EventLogsCleared();
    void EventLogsCopied();
    void EventLogsReceived(bool Success);
    /// Internal: an archive part (or the server's refusal) waits in the parts queue.
    void EventLogPartReceived();

private slots:
    void EventLogPartReceivedSlot();

private:
    /// One archive message handed from the Syscall thread to the client's thread.
    struct sLogsPart
    {
        bool mUnavailable = false;
        std::unique_ptr<cVNNetMessage> mMessage;
    };

    void ProcessEvent(const cVNNetMessage& message);
    void ProcessPriorEvents(const cVNNetMessage& message);
    void SendRequest(UWORD method);
    void QueueLogsPart(sLogsPart part);
    void WriteLogsPart(const cVNNetMessage& message);

    // Syscall thread only (under the dispatch lock).
    bool mSynced = false;
    std::atomic<bool> mSkipHistoric{false}; // set by LinkToServer, read on the Syscall thread
    QList<sTraceEvent> mPendingEvents;
    // -1 before any record was seen, so that a first record with index 0 is passed on.
    int mHighestIndex = -1;

    // The client's own thread only.
    QString mLogsFilePath;
    bool mLogsFailed = false;
    bool mExpectingLogs = false;
    bool mFirstLogsPart = true;

    // Archive messages on their way to the client's thread. Our own lock: Qt's event queue
    // is invisible to ThreadSanitizer.
    std::mutex mPartsMutex;
    std::deque<sLogsPart> mParts;
};

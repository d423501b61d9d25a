/*
 * Carries announcements from the logger's thread out as network messages, and requests from the
 * network back to the logger. Handlers connected to the logger append entries to a shared inbox,
 * and ProcessEventQueue drains it in arrival order, sending each entry to the subscribers or to
 * the one requester it answers. List and archive requests are asynchronous: they are counted or
 * queued under mReplyMutex before the logger is called, and settled when its answer comes through
 * the inbox. A list answer names its requester, but an archive answer does not, so archives are
 * matched to their requests by order alone.
 */
#include "Common/EventLog/EventLogServer.h"

#include "Common/EventLog/BaseEventLogger.h"
#include "Common/Misc/FileLocations.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QMetaObject>

#include <algorithm>
#include <utility>
#include <vector>

/// What the logger announced, in the order it did: filled on the logger's thread, emptied on
/// the server's. Our own lock, so that the hand-over is visible to ThreadSanitizer (Qt's event
/// queue is not), and so that a handler still running when the server goes away finds it gone.
struct cEventLogServer::sInbox
{
    enum eKind
    {
        eEvent,
        eCleared,
        eCopied,
        eArchived,
        ePriorList
    };
    // Which fields count depends on mKind: mEvent for eEvent, mSuccess for eArchived, mList with
    // the two ids and the method for ePriorList. The other kinds carry nothing but the kind
    // itself.
    struct sEntry
    {
        eKind mKind;
        sTraceEvent mEvent;
        QList<sTraceEvent> mList;
        UWORD mConnectionId = 0xFFFF;
        UWORD mHandle = 0xFFFF;
        UWORD mMethod = 0;
        bool mSuccess = false;
    };

    std::mutex mMutex;
    std::deque<sEntry> mEntries;
    // Guarded by mMutex. Push tests it and posts the call under one lock, so the destructor cannot
    // clear it between the test and invokeMethod.
    cEventLogServer* mOwner = nullptr; // null once the server is gone
    /// Records arrived since the last tick asked for a send.
    std::atomic<bool> mEventsQueued{false};

    /// New records wait for the next tick; every other announcement is sent at once.
    void Push(sEntry entry)
    {
        // Read before the move below, which leaves entry unspecified.
        const bool isEvent = entry.mKind == eEvent;
        std::lock_guard<std::mutex> lock(mMutex);
        mEntries.push_back(std::move(entry));
        if (isEvent) {
            // Set after the entry is in the queue, so a tick that sees the flag also finds the
            // record. A burst of 50 records before one tick leads to a single drain.
            mEventsQueued = true;
            cNetObject::RequestTick();
        } else if (mOwner)
            QMetaObject::invokeMethod(mOwner, "ProcessEventQueue", Qt::QueuedConnection);
    }

    std::deque<sEntry> TakeAll()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::deque<sEntry> taken;
        // Swapping empties the queue in one short step, so the logger's thread is not held up
        // while the entries are sent. Whatever is pushed after this waits for the next drain.
        taken.swap(mEntries);
        return taken;
    }
};

namespace {

/// Taken around making the logger connections and by each handler before it reads what it
/// captured: the handlers run on the logger's thread, and Qt publishes a new connection
/// through its own locks, which ThreadSanitizer cannot see.
std::mutex& HandlerPublishMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

cEventLogServer::cEventLogServer(const char* name)
    : QObject(nullptr)
    , cNetObject(name, kParameterCount, true, false)
    , mInbox(std::make_shared<sInbox>())
{
    {
        // The owner is set before the logger is connected: a handler may run as soon as its
        // connection exists, and Push posts nothing for the announcements other than records while
        // mOwner is null.
        std::lock_guard<std::mutex> lock(mInbox->mMutex);
        mInbox->mOwner = this;
    }
    // Its tick has work only when records arrived.
    SetTicksOnDemand();
    // Ticked is emitted from ActionTick on the Syscall thread; the queued connection moves the
    // drain to the thread this object lives on.
    connect(this, &cEventLogServer::Ticked, this, &cEventLogServer::ProcessEventQueue, Qt::QueuedConnection);
    if (cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance())
        ConnectToLogger(logger);
}

cEventLogServer::~cEventLogServer()
{
    {
        // Cleared first, so that a handler still running posts no further calls to this object.
        // The inbox lock is released before the poll lock is taken, so the two are not held
        // together here.
        std::lock_guard<std::mutex> lock(mInbox->mMutex);
        mInbox->mOwner = nullptr;
    }
    cPollLockGuard dispatch;
    Unregister();
}

void cEventLogServer::ConnectToLogger(cBaseEventLogger* logger)
{
    // Direct: the handlers run on the logger's thread and touch only the shared inbox.
    // Lock order: the publish mutex before the inbox's.
    std::lock_guard<std::mutex> publish(HandlerPublishMutex());
    // Each lambda captures its own shared_ptr and not this, so a call in progress keeps the inbox
    // alive even if the server is destroyed meanwhile. Passing this as the context object still
    // ends the connections together with the server.
    std::shared_ptr<sInbox> inbox = mInbox;
    connect(
        logger, &cBaseEventLogger::EventOccurred, this,
        [inbox](const sTraceEvent& event) {
            std::lock_guard<std::mutex> published(HandlerPublishMutex());
            sInbox::sEntry entry{sInbox::eEvent, event, {}};
            inbox->Push(std::move(entry));
        },
        Qt::DirectConnection);
    connect(
        logger, &cBaseEventLogger::EventLogsCleared, this,
        [inbox] {
            std::lock_guard<std::mutex> published(HandlerPublishMutex());
            inbox->Push({sInbox::eCleared, {}, {}});
        },
        Qt::DirectConnection);
    connect(
        logger, &cBaseEventLogger::EventLogsCopied, this,
        [inbox] {
            std::lock_guard<std::mutex> published(HandlerPublishMutex());
            inbox->Push({sInbox::eCopied, {}, {}});
        },
        Qt::DirectConnection);
    connect(
        logger, &cBaseEventLogger::EventLogsArchived, this,
        [inbox](bool success) {
            std::lock_guard<std::mutex> published(HandlerPublishMutex());
            sInbox::sEntry entry{sInbox::eArchived, {}, {}};
            entry.mSuccess = success;
            inbox->Push(std::move(entry));
        },
        Qt::DirectConnection);
    // One lasting connection: every list the logger sends is answered exactly once.
    connect(
        logger, &cBaseEventLogger::SendPriorEventList, this,
        [inbox](const QList<sTraceEvent>& list, UWORD connectionId, UWORD handle, UWORD method) {
            std::lock_guard<std::mutex> published(HandlerPublishMutex());
            sInbox::sEntry entry{sInbox::ePriorList, {}, list};
            entry.mConnectionId = connectionId;
            entry.mHandle = handle;
            entry.mMethod = method;
            inbox->Push(std::move(entry));
        },
        Qt::DirectConnection);
}

void cEventLogServer::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_REQUEST_PRIOR_EVENTS:
        // The list goes back to whoever sent the request: the message's connection and source
        // become the destination.
        SendPriorEventList(message.GetConnectionId(), message.GetSource(), M_PRIOR_EVENTS);
        break;
    case M_REMOVE_ALL_LOGS:
        if (cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance())
            logger->PermanentlyRemoveAllLogs();
        break;
    case M_COPY_LOGS:
        if (cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance())
            logger->CopyEventLogs();
        break;
    case M_REQUEST_LOGS: RequestEventLogs(message.GetConnectionId(), message.GetSource()); break;
    case M_SUPPRESSION_MARKER: DEBUG_DIAGNOSTIC_TRACE("%s", kSuppressionMarkerText); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

void cEventLogServer::ActionTick()
{
    // Reads and clears the flag in one step. A record that arrives just afterwards sets it again
    // and is picked up by the next tick; with separate read and write steps its mark could be
    // wiped out.
    if (mInbox->mEventsQueued.exchange(false))
        emit Ticked();
}

void cEventLogServer::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod == M_PRIOR_EVENTS)
        SendPriorEventList(connectionId, handle, destinationMethod);
}

void cEventLogServer::SendPriorEventList(UWORD connectionId, UWORD destinationHandle, UWORD destinationMethod)
{
    if (destinationMethod != M_PRIOR_EVENTS)
        return;
    cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance();
    if (!logger)
        return;
    // Connection 0 is not counted and so has no limit here; ListSent finds no entry for it and
    // does nothing.
    if (connectionId != 0) {
        bool refused = false;
        bool report = false;
        int pending = 0;
        {
            std::lock_guard<std::mutex> lock(mReplyMutex);
            // A first request creates the entry at 0 and raises it to 1, a second raises it to 2,
            // and a third is refused with the count left at 2. A refusal therefore leaves no entry
            // of 0 behind, and the map holds just the connections that are waiting.
            int& count = mPendingLists[connectionId];
            refused = count >= kMaxPendingListsPerConnection;
            if (!refused)
                ++count;
            else
                report = FirstRefusal(mListRefusalReported, connectionId);
            pending = count;
        }
        if (refused) {
            if (report)
                DEBUG_ERR_TRACE("Event list request from connection %u dropped: %d lists wait for it; later ones are "
                                "dropped without a report",
                                unsigned(connectionId), pending);
            return;
        }
    }
    // Called with mReplyMutex released. The ids travel with the request and return in the
    // SendPriorEventList signal, so no queue of requesters is needed as it is for archives.
    logger->RequestPriorEventList(connectionId, destinationHandle, destinationMethod);
}

void cEventLogServer::LinkToClient(const char* clientName)
{
    const char* server = GetName();
    if (!server || !clientName)
        return;
    QueueParameterLink(server, M_PRIOR_EVENTS, clientName, M_PRIOR_EVENTS, false, false);
    QueueParameterLink(server, M_NEW_EVENT, clientName, M_NEW_EVENT, false, false);
    // This and M_REMOVE_ALL_LOGS are requests handled by EntrypointMessage, and their links differ
    // from those of the announcements in the last argument. M_COPY_LOGS is a request too, but its
    // link names the client first instead. Archive requests get no link here, as their answers are
    // addressed to the requester directly.
    QueueParameterLink(server, M_REQUEST_PRIOR_EVENTS, clientName, M_REQUEST_PRIOR_EVENTS, false, true);
    QueueParameterLink(server, M_LOGS_CLEARED, clientName, M_LOGS_CLEARED, false, false);
    QueueParameterLink(server, M_REMOVE_ALL_LOGS, clientName, M_REMOVE_ALL_LOGS, false, true);
    QueueParameterLink(server, M_LOGS_COPIED, clientName, M_LOGS_COPIED, false, false);
    QueueParameterLink(clientName, M_COPY_LOGS, server, M_COPY_LOGS, false, false);
}

void cEventLogServer::GetEventLogsReplyInfo(UWORD* connectionId, UWORD* handle)
{
    // Both values are read under one lock, so they belong to the same request. The request stays
    // queued; LogsArchived is what removes it. Either pointer may be null.
    std::lock_guard<std::mutex> lock(mReplyMutex);
    const bool any = !mArchiveRequests.empty();
    if (connectionId)
        *connectionId = any ? mArchiveRequests.front().mConnectionId : 0xFFFF;
    if (handle)
        *handle = any ? mArchiveRequests.front().mHandle : 0xFFFF;
}

void cEventLogServer::ProcessEventQueue()
{
    std::deque<sInbox::sEntry> entries = mInbox->TakeAll();
    for (const sInbox::sEntry& entry : entries) {
        switch (entry.mKind) {
        case sInbox::eEvent: SendToSubscribers(M_NEW_EVENT, &entry.mEvent); break;
        case sInbox::eCleared: SendToSubscribers(M_LOGS_CLEARED, nullptr); break;
        case sInbox::eCopied: SendToSubscribers(M_LOGS_COPIED, nullptr); break;
        case sInbox::eArchived: LogsArchived(entry.mSuccess); break;
        case sInbox::ePriorList:
            if (entry.mMethod == M_PRIOR_EVENTS)
                SendPriorEventParts(entry.mList, GetHandle(), entry.mConnectionId, entry.mHandle, entry.mMethod);
            // Called even when the method did not match and nothing was sent; otherwise the
            // connection's count would stay raised and use up its allowance.
            ListSent(entry.mConnectionId);
            break;
        }
    }
}

size_t cEventLogServer::ConnectionsWaitingForLists()
{
    std::lock_guard<std::mutex> lock(mReplyMutex);
    // Counts connections, not lists: one with two lists waiting counts once.
    return mPendingLists.size();
}

void cEventLogServer::ListSent(UWORD connectionId)
{
    std::lock_guard<std::mutex> lock(mReplyMutex);
    const auto found = mPendingLists.find(connectionId);
    // With two lists waiting the count falls to 1 and the entry stays; at 0 it is erased. A list
    // that arrives after ConnectionTerminated dropped the entry finds nothing, so the count is not
    // taken below zero.
    if (found != mPendingLists.end() && --found->second <= 0)
        mPendingLists.erase(found);
}

void cEventLogServer::SendToSubscribers(UWORD method, const sTraceEvent* event)
{
    // A null event gives a message without data, as for the cleared and copied announcements.
    cVNNetMessage message(event ? event->PackVNNetMessageLength() : 0);
    if (event)
        event->PackVNNetMessage(message, 0);
    message.SetMethod(method);
    message.SetConnectionId(cVNNetMessage::kNoConnection);
    message.SetDestination(cVNNetMessage::kNoHandle);
    // The record is packed before the lock is taken, so the poll lock covers only reading the
    // handle and passing the message on.
    cPollLockGuard dispatch;
    message.SetSource(GetHandle());
    InformOtherObjects(message);
}

void cEventLogServer::SendPriorEventParts(const QList<sTraceEvent>& list, UWORD sourceHandle, UWORD connectionId,
                                          UWORD destinationHandle, UWORD destinationMethod)
{
    // The limit counts the 3-byte header. With records of 100 bytes, 399 of them make 39903 bytes
    // and one more would make 40003, over 39999. A list of 1000 such records goes out as 399, 399
    // and 202, and only the third part has its first byte set to 1.
    int next = 0;
    do {
        // As many records as keep the part within its limit; never fewer than one.
        int length = kPriorPartHeaderLength;
        int end = next;
        while (end < list.size() && length + list.at(end).PackVNNetMessageLength() <= kMaxPriorPartLength)
            length += list.at(end++).PackVNNetMessageLength();
        const bool last = end >= list.size();

        cVNNetMessage part{UWORD(length)};
        // Byte 0 is the last-part flag, bytes 1 and 2 the record count, and the records start at
        // byte 3. Each pack call returns the position for the next one, and the message was sized
        // from the same lengths, so the records fill it exactly.
        part.SetDataBufferUBYTE(last ? 1 : 0, 0);
        part.SetDataBufferUWORD(UWORD(end - next), 1);
        UWORD position = kPriorPartHeaderLength;
        for (int i = next; i < end; ++i)
            position = list.at(i).PackVNNetMessage(part, position);
        part.SetConnectionId(connectionId);
        part.SetDestination(destinationHandle);
        part.SetSource(sourceHandle);
        part.SetMethod(destinationMethod);
        SyscallSendMessage(part);
        next = end;
    } while (next < list.size());
}

QString cEventLogServer::MakeArchivePath()
{
    static std::atomic<unsigned> serial{0};
    // With a base of "/tmp/logs.tar.gz", process 812 and the first serial, the result is
    // "/tmp/logs-812-1.tar.gz". The process id separates running processes, and the atomic serial
    // separates requests within one. A base without the suffix is used whole as the stem and gains
    // the suffix.
    const QString base = cFileLocations::EventLogsTarTempFilePath();
    const QString suffix = QStringLiteral(".tar.gz");
    const QString stem = base.endsWith(suffix) ? base.left(base.size() - suffix.size()) : base;
    // No dots in the added part: the archiver replaces everything after the name's first dot
    // with its own suffix.
    return QStringLiteral("%1-%2-%3%4").arg(stem).arg(QCoreApplication::applicationPid()).arg(++serial).arg(suffix);
}

void cEventLogServer::CleanUpGetEventLogsTempFile(const QString& path)
{
    // A file that does not exist is no error, since an archive may never have been written; only a
    // failed removal is reported.
    if (QFile::exists(path) && !QFile::remove(path))
        DEBUG_ERR_TRACE("Unable to remove event logs temp file");
}

bool cEventLogServer::FirstRefusal(std::vector<UWORD>& reported, UWORD connectionId)
{
    if (std::find(reported.begin(), reported.end(), connectionId) != reported.end())
        return false;
    reported.push_back(connectionId);
    return true;
}

size_t cEventLogServer::PendingArchiveRequests()
{
    std::lock_guard<std::mutex> lock(mReplyMutex);
    return mArchiveRequests.size();
}

void cEventLogServer::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    {
        std::lock_guard<std::mutex> lock(mReplyMutex);
        mRefusalReported.erase(std::remove(mRefusalReported.begin(), mRefusalReported.end(), connectionId),
                               mRefusalReported.end());
        mListRefusalReported.erase(std::remove(mListRefusalReported.begin(), mListRefusalReported.end(), connectionId),
                                   mListRefusalReported.end());
        // mArchiveRequests is left alone on purpose of order: the logger still answers the ended
        // connection's request. With 5 and 7 queued, dropping 5 would hand its archive to 7 and
        // leave every later answer one place off.
        mPendingLists.erase(connectionId);
    }
    cNetObject::ConnectionTerminated(connectionId, lostComms);
}

void cEventLogServer::RequestEventLogs(UWORD connectionId, UWORD handle)
{
    cBaseEventLogger* logger = cBaseEventLogger::BaseEventLoggerInstance();
    if (!logger)
        return;
    QString path;
    bool refused = false;
    bool report = false;
    size_t ofConnection = 0;
    size_t pending = 0;
    {
        std::lock_guard<std::mutex> lock(mReplyMutex);
        pending = mArchiveRequests.size();
        ofConnection = size_t(std::count_if(
            mArchiveRequests.begin(), mArchiveRequests.end(),
            [connectionId](const sArchiveRequest& request) { return request.mConnectionId == connectionId; }));
        // Either bound is enough. A connection with two requests waiting is refused even if those
        // are the only ones, and with eight waiting in all a connection that has none is refused
        // too.
        refused = ofConnection >= kMaxArchiveRequestsPerConnection || pending >= kMaxPendingArchiveRequests;
        if (refused) {
            report = FirstRefusal(mRefusalReported, connectionId);
        } else {
            path = MakeArchivePath();
            // Queued before the logger is called, because its answer is handled on another thread
            // and must find the entry. The order of entries must stay the order of the
            // ArchiveEventLogs calls, as LogsArchived takes the front one for each answer.
            mArchiveRequests.push_back({connectionId, handle, path});
        }
    }
    if (!refused) {
        // Serials start again in each process, so an earlier process with the same id may have
        // left a file under this name.
        CleanUpGetEventLogsTempFile(path);
        logger->ArchiveEventLogs(path.toUtf8().constData());
        return;
    }
    // Every report is a record for the logger's thread as well: one per connection, not one per
    // request.
    if (report)
        DEBUG_ERR_TRACE("Event log archive request from connection %u refused: %u of its own and %u in all wait "
                        "(at most %u and %u); later ones are refused without a report",
                        unsigned(connectionId), unsigned(ofConnection), unsigned(pending),
                        unsigned(kMaxArchiveRequestsPerConnection), unsigned(kMaxPendingArchiveRequests));
    // Answered as an archive that could not be made, so that the requester does not wait.
    cVNNetMessage answer;
    answer.SetConnectionId(connectionId);
    answer.SetDestination(handle);
    answer.SetMethod(M_LOGS_UNAVAILABLE);
    answer.SetSource(GetHandle()); // the Syscall thread, dispatching
    SyscallSendMessage(answer);
}

void cEventLogServer::LogsArchived(bool success)
{
    // These values remain if nothing is queued, so an answer without a request ends in the report
    // below, with no path to clean up.
    sArchiveRequest request{0xFFFF, 0xFFFF, QString()};
    {
        std::lock_guard<std::mutex> lock(mReplyMutex);
        if (!mArchiveRequests.empty()) {
            request = mArchiveRequests.front();
            // Removed before the transfer starts, so the place is free for a new request whether
            // or not the sending succeeds.
            mArchiveRequests.pop_front();
        }
    }
    if (request.mConnectionId == 0xFFFF || request.mHandle == 0xFFFF) {
        DEBUG_ERR_TRACE("Invalid reply destination for event log archive");
        if (!request.mPath.isEmpty())
            CleanUpGetEventLogsTempFile(request.mPath);
        return;
    }
    SendLogsFile(request, success);
    // Runs after success and failure alike. The QFile is local to SendLogsFile and so is already
    // closed when the file is removed.
    CleanUpGetEventLogsTempFile(request.mPath);
}

void cEventLogServer::SendLogsFile(const sArchiveRequest& request, bool success)
{
    cVNNetMessage part;
    // One message object serves the whole transfer: the address is set once, and each part
    // replaces only the data.
    part.SetConnectionId(request.mConnectionId);
    part.SetDestination(request.mHandle);
    part.SetSource(GetHandle());

    QFile file(request.mPath);
    if (!success || !file.open(QIODevice::ReadOnly)) {
        DEBUG_ERR_TRACE("Cannot open logs export file");
        part.SetMethod(M_LOGS_UNAVAILABLE);
        SyscallSendMessage(part);
        return;
    }

    qint64 remaining = file.size();
    // An empty archive has no part to send; the requester still hears that none will come,
    // through the answer it knows for an archive that could not be made.
    if (remaining == 0) {
        part.SetMethod(M_LOGS_UNAVAILABLE);
        SyscallSendMessage(part);
        return;
    }
    part.SetMethod(M_LOGS_PART);
    while (remaining > 0) {
        // Never more than the size announced, so the remaining count cannot wrap when the
        // file grows while it is read.
        const QByteArray bytes = file.read(std::min<qint64>(kMaxLogsPartBytes, remaining));
        // read() returns an empty array both on an error and at the end of the file, for instance
        // when the file was cut short after its size was taken. Without this exit remaining would
        // never reach 0 and the loop would not end.
        if (bytes.isEmpty() && remaining != 0) {
            DEBUG_ERR_TRACE("Expected more bytes");
            // The parts sent so far are no archive: end the transfer as a failed one.
            part.SetLength(0);
            part.SetMethod(M_LOGS_UNAVAILABLE);
            SyscallSendMessage(part);
            return;
        }
        // Lowered before it is written, so each part tells what is still to come and the final one
        // carries 0. A file of 100000 bytes read in full blocks goes out as 39996, 39996 and 20008
        // bytes, announcing 60004, 20008 and 0.
        remaining -= bytes.size();
        part.SetLength(0);
        part.AppendDataBufferULONG(ULONG(remaining));
        part.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(bytes.constData()), UWORD(bytes.size()));
        SyscallSendMessage(part);
    }
    // Only reported: the requester has already received the part with 0 remaining, and bytes added
    // to the file after its size was taken are not sent.
    if (!file.atEnd())
        DEBUG_ERR_TRACE("No bytes remaining but not at end of file");
}

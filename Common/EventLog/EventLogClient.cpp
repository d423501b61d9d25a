/*
 * Keeps a viewer's copy of a server's event log in step and fetches its archive. After the links
 * are queued, records and list parts enter through EntrypointMessage; live records are held in
 * mPendingEvents until the last list part sets mSynced, then mHighestIndex decides which are still
 * new. Requests leave through SendRequest. Archive parts take another path: the message thread
 * queues them under mPartsMutex, and the client's own thread writes them to the file that
 * GetEventLogs named beforehand.
 */
#include "Common/EventLog/EventLogClient.h"

#include "AES-Standards/Convert.h"
#include "Common/EventLog/EventLogServer.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QFile>

#include <utility>

namespace {

using eMethod = cEventLogServer;

} // namespace

cEventLogClient::cEventLogClient(const char* name)
    : QObject(nullptr)
    , cNetObject(name, kParameterCount, false, false)
    , cNetObjectOwner(this)
{
    // Queued connections copy their arguments, so the record types must be registered before a
    // signal carries them to another thread.
    RegisterTraceEventMetaTypes();
    // The automatic connection queues the slot when the signal comes from another thread, which is
    // what moves the file writing onto this object's thread.
    connect(this, &cEventLogClient::EventLogPartReceived, this, &cEventLogClient::EventLogPartReceivedSlot);
}

cEventLogClient::~cEventLogClient()
{
    // After UnregisterNetObjects this is a second Unregister for the same object, so Unregister
    // has to tolerate being repeated.
    cPollLockGuard lock;
    Unregister();
}

void cEventLogClient::UnregisterNetObjects()
{
    Unregister();
}

void cEventLogClient::LinkToServer(const char* serverPath, bool includeHistoric, bool copyControls)
{
    // Set before any link is queued, so that the first list part to arrive is already filtered by
    // it.
    mSkipHistoric = !includeHistoric;
    const char* client = GetName();
    if (!client || !serverPath)
        return;
    // Live records first: the list is taken when its link is made, so a record sent between the
    // two links would otherwise be in neither. Records arriving before the list wait for it.
    QueueParameterLink(serverPath, eMethod::M_NEW_EVENT, client, eMethod::M_NEW_EVENT, false, true);
    QueueParameterLink(serverPath, eMethod::M_PRIOR_EVENTS, client, eMethod::M_PRIOR_EVENTS, true, true);
    QueueParameterLink(serverPath, eMethod::M_LOGS_CLEARED, client, eMethod::M_LOGS_CLEARED, false, false);
    // Requests run the other way: here the client is the source and the server the destination.
    QueueParameterLink(client, eMethod::M_REMOVE_ALL_LOGS, serverPath, eMethod::M_REMOVE_ALL_LOGS, false, false);
    QueueParameterLink(client, eMethod::M_SUPPRESSION_MARKER, serverPath, eMethod::M_SUPPRESSION_MARKER, false, false);
    if (copyControls)
        LinkCopyControls(serverPath);
}

void cEventLogClient::LinkCopyControls(const char* serverPath)
{
    const char* client = GetName();
    if (!client || !serverPath)
        return;
    QueueParameterLink(serverPath, eMethod::M_LOGS_COPIED, client, eMethod::M_LOGS_COPIED, false, false);
    QueueParameterLink(client, eMethod::M_COPY_LOGS, serverPath, eMethod::M_COPY_LOGS, false, false);
    // Without it GetEventLogs would reach nobody: an export copies, then fetches the archive.
    QueueParameterLink(client, eMethod::M_REQUEST_LOGS, serverPath, eMethod::M_REQUEST_LOGS, false, false);
}

void cEventLogClient::LinkHistoric(const char* serverPath)
{
    const char* client = GetName();
    if (!client || !serverPath)
        return;
    QueueParameterLink(serverPath, eMethod::M_HISTORIC_EVENTS, client, eMethod::M_HISTORIC_EVENTS, true, true);
}

void cEventLogClient::SendRequest(UWORD method)
{
    // The request names neither connection nor destination; InformOtherObjects passes it along the
    // links, so a request reaches only servers whose link for that method was made.
    cVNNetMessage request;
    request.SetMethod(method);
    request.SetConnectionId(cVNNetMessage::kNoConnection);
    request.SetDestination(cVNNetMessage::kNoHandle);
    cPollLockGuard lock;
    request.SetSource(GetHandle());
    InformOtherObjects(request);
}

void cEventLogClient::RemoveAllEvents()
{
    SendRequest(eMethod::M_REMOVE_ALL_LOGS);
}

void cEventLogClient::SafeCopyEvents()
{
    SendRequest(eMethod::M_COPY_LOGS);
}

void cEventLogClient::AddSuppressionMarker()
{
    SendRequest(eMethod::M_SUPPRESSION_MARKER);
}

void cEventLogClient::GetEventLogs(const QString& path)
{
    // The whole transfer state is reset before the request goes out, so the first part of the
    // answer finds the path set and starts the file anew.
    mLogsFilePath = path;
    mExpectingLogs = true;
    mFirstLogsPart = true;
    mLogsFailed = false;
    SendRequest(eMethod::M_REQUEST_LOGS);
}

void cEventLogClient::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case eMethod::M_NEW_EVENT: ProcessEvent(message); break;
    case eMethod::M_PRIOR_EVENTS:
        // A list that arrives after syncing, for instance from a repeated link, is ignored;
        // passing it on would announce the same records twice.
        if (!mSynced)
            ProcessPriorEvents(message);
        break;
    case eMethod::M_HISTORIC_EVENTS: break;
    case eMethod::M_LOGS_CLEARED:
        // The server's logger numbers from 0 again: without this the client would hold back
        // every new record until the numbers passed the old highest.
        if (mSynced)
            mHighestIndex = -1;
        emit EventLogsCleared();
        break;
    case eMethod::M_LOGS_COPIED: emit EventLogsCopied(); break;
    // The part is copied because it is written later, on another thread, when the dispatcher's
    // message may be gone.
    case eMethod::M_LOGS_PART: QueueLogsPart({false, std::make_unique<cVNNetMessage>(message)}); break;
    // The refusal goes through the same queue as the parts, so it is handled in its order of
    // arrival.
    case eMethod::M_LOGS_UNAVAILABLE: QueueLogsPart({true, nullptr}); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

void cEventLogClient::ProcessEvent(const cVNNetMessage& message)
{
    sTraceEvent event;
    if (event.UnpackVNNetMessage(message, 0) == 0) {
        DEBUG_ERR_TRACE("%s: malformed event record of %u bytes dropped", NameText(), unsigned(message.GetLength()));
        return;
    }
    if (!mSynced) {
        // Only the newest are kept: a server that never sends its list would otherwise grow them
        // without bound, and the list it sends holds no more.
        if (mPendingEvents.size() >= kMaxPendingEvents)
            mPendingEvents.removeFirst();
        mPendingEvents.append(event);
        return;
    }
    // Indexes must rise: with 41 as the highest, another 41 is dropped, while 42 is passed on and
    // becomes the highest.
    if (event.Index > mHighestIndex) {
        mHighestIndex = event.Index;
        emit EventOccurred(event);
    }
}

void cEventLogClient::ProcessPriorEvents(const cVNNetMessage& message)
{
    constexpr int kHeader = cEventLogServer::kPriorPartHeaderLength;
    if (message.GetLength() < kHeader) {
        DEBUG_ERR_TRACE("%s: event list part of %u bytes is too short", NameText(), unsigned(message.GetLength()));
        return;
    }
    const UWORD count = message.GetDataBufferUWORD(1);
    // Every record is read before anything changes, so that a damaged part leaves no trace.
    QList<sTraceEvent> records;
    records.reserve(count);
    UWORD position = kHeader;
    // Each unpacking returns the position of the next record, or 0 on failure. A count of 0 is
    // valid: the part then carries only its flag and can still complete the list.
    for (UWORD i = 0; i < count; ++i) {
        sTraceEvent event;
        position = event.UnpackVNNetMessage(message, position);
        if (position == 0) {
            DEBUG_ERR_TRACE("%s: event list part of %u bytes does not hold its %u records", NameText(),
                            unsigned(message.GetLength()), unsigned(count));
            return;
        }
        records.append(event);
    }

    mSynced = UBYTEToBool(message.GetDataBufferUBYTE(0));
    QList<sTraceEvent> kept;
    kept.reserve(records.size());
    for (const sTraceEvent& event : records) {
        // Negative indexes never raise the highest, which starts at -1. For records -2, -1, 0 and
        // 1 it ends at 1, and with mSkipHistoric set only 0 and 1 are kept.
        if (event.Index > mHighestIndex)
            mHighestIndex = event.Index;
        if (!(mSkipHistoric && event.Index < 0))
            kept.append(event);
    }
    // Emitted even when nothing was kept, so that receivers still learn whether the list is
    // complete.
    emit PriorEventsOccurred(kept, mSynced);

    if (mSynced) {
        // Replayed after the list to keep the order, leaving out what the list already held: if it
        // ended at 57 and 56 to 59 were waiting, only 58 and 59 are emitted.
        for (const sTraceEvent& event : mPendingEvents) {
            if (event.Index > mHighestIndex) {
                mHighestIndex = event.Index;
                emit EventOccurred(event);
            }
        }
        mPendingEvents.clear();
    }
}

void cEventLogClient::QueueLogsPart(sLogsPart part)
{
    {
        // The lock ends before the signal: a directly called slot would take the same
        // non-recursive mutex and deadlock.
        std::lock_guard<std::mutex> lock(mPartsMutex);
        mParts.push_back(std::move(part));
    }
    emit EventLogPartReceived();
}

void cEventLogClient::EventLogPartReceivedSlot()
{
    // Each signal finds its own part, or an earlier signal already took it.
    for (;;) {
        sLogsPart part;
        {
            // Held only to take one part out, so that the message thread never waits for the disk.
            std::lock_guard<std::mutex> lock(mPartsMutex);
            if (mParts.empty())
                return;
            part = std::move(mParts.front());
            mParts.pop_front();
        }
        if (part.mUnavailable) {
            mExpectingLogs = false;
            emit EventLogsReceived(false);
        } else {
            WriteLogsPart(*part.mMessage);
        }
    }
}

void cEventLogClient::WriteLogsPart(const cVNNetMessage& message)
{
    // Parts are accepted only between a request and its last part or refusal; others would alter a
    // file nobody is waiting for.
    if (!mExpectingLogs) {
        DEBUG_ERR_TRACE("Received unexpected event log data");
        return;
    }
    constexpr int kHeader = cEventLogServer::kLogsPartHeaderLength;
    if (message.GetLength() < kHeader) {
        DEBUG_ERR_TRACE("%s: event log archive part of %u bytes is too short", NameText(),
                        unsigned(message.GetLength()));
        return;
    }
    // Zero marks the last part.
    const ULONG remaining = message.GetDataBufferULONG(0);

    // The file is reopened for each part: the first truncates whatever was at the path, later ones
    // append, so parts must be written in order.
    QFile file(mLogsFilePath);
    if (mFirstLogsPart) {
        mFirstLogsPart = false;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            DEBUG_ERR_TRACE("Unable to open event log temp file");
            mLogsFailed = true;
        }
    } else if (!mLogsFailed && !file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        mLogsFailed = true;
    }
    // After a failure the remaining parts are still consumed but not written, so the result is
    // reported once, at the last part.
    if (!mLogsFailed) {
        // A part of just the header gives length 0, which counts as a successful write; as the
        // only part it leaves an empty file.
        const qint64 length = message.GetLength() - kHeader;
        // Flushed here: the write only fills the buffer, and a full disk shows at its flush.
        if (file.write(reinterpret_cast<const char*>(message.GetDataBuffer()) + kHeader, length) != length ||
            !file.flush())
            mLogsFailed = true;
    }
    file.close();

    if (remaining == 0) {
        // The transfer is over: a stray part from now on must not touch the finished file.
        mExpectingLogs = false;
        emit EventLogsReceived(!mLogsFailed);
    }
}

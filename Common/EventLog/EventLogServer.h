#pragma once

#include "Common/EventLog/TraceEvent.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class cBaseEventLogger;

/// "Event Log Server": the networked face of the process's event logger. Forwards each new
/// record to its subscribers on the tick after it arrives, sends the recent list in parts to
/// a client that asks, relays remove / copy / archive / suppression-marker requests to the
/// logger and streams the archive back in parts. Made and deleted by the entry point under
/// the poll lock; lives on the thread that made it (the GUI thread), whose event loop sends.
/// The logger's announcements reach it through a locked inbox, filled on the logger's thread.
class cEventLogServer : public QObject, public cNetObject
{
    Q_OBJECT

public:
    static constexpr UWORD kParameterCount = 12;
    enum : UWORD
    {
        M_NEW_EVENT = 4096,
        M_PRIOR_EVENTS = 4097,
        M_HISTORIC_EVENTS = 4098,
        M_LOGS_CLEARED = 4099,
        M_REQUEST_PRIOR_EVENTS = 4100,
        M_REMOVE_ALL_LOGS = 4101,
        M_COPY_LOGS = 4102,
        M_LOGS_COPIED = 4103,
        M_REQUEST_LOGS = 4104,
        M_LOGS_PART = 4105,
        M_LOGS_UNAVAILABLE = 4106,
        M_SUPPRESSION_MARKER = 4107,
    };
    /// A list part: 1 byte "holds the last record", a UWORD count, then the packed records.
    static constexpr int kPriorPartHeaderLength = 3;
    static constexpr int kMaxPriorPartLength = 39999;
    /// An archive part: a ULONG of bytes remaining after it, then the bytes.
    static constexpr int kLogsPartHeaderLength = 4;
    static constexpr int kMaxLogsPartBytes = 39996;
    static constexpr const char* kSuppressionMarkerText = "EVENT_LOG_SUPPRESSION_MARKER";
    /// Archive requests waiting for the logger, from one connection and in all; past them a
    /// request is answered at once with 4106. Each archive keeps the logger's thread busy with
    /// a whole pass over the logs, while requests cost a peer nothing. An editor asks for one
    /// archive at a time (its client writes one file), so two leave room for a repeat after an
    /// answer it gave up on; the total keeps many connections from queueing more than the
    /// logger works through in moments.
    static constexpr size_t kMaxArchiveRequestsPerConnection = 2;
    static constexpr size_t kMaxPendingArchiveRequests = 8;
    /// Lists of recent records asked for by one connection and not sent yet; past it a request is
    /// dropped. Each is a thousand records sent in parts, for a request of a few bytes; an editor
    /// asks for one when it links and when the user refreshes.
    static constexpr int kMaxPendingListsPerConnection = 2;

    /// Registers and connects to the process's logger (warns and stays deaf when none exists).
    /// The caller holds the poll lock.
    explicit cEventLogServer(const char* name);
    /// The caller holds the poll lock.
    ~cEventLogServer() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// Syscall thread: asks for a send of the queued records when some arrived.
    void ActionTick() override;
    /// A subscriber of 4097 added with synchronisation receives the recent list at once.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Any thread: has the logger answer with its list, sent to the destination as 4097 parts.
    void SendPriorEventList(UWORD connectionId, UWORD destinationHandle, UWORD destinationMethod);
    /// Any thread: queues the links that subscribe a client to this server (none synchronised).
    void LinkToClient(const char* clientName);
    /// Where the oldest outstanding archive request is to be answered; 0xFFFF twice when none.
    void GetEventLogsReplyInfo(UWORD* connectionId, UWORD* handle);
    /// Any thread: archive requests sent to the logger and not answered yet.
    size_t PendingArchiveRequests();
    /// Any thread: peers' connections with lists of recent records asked for and not sent yet.
    size_t ConnectionsWaitingForLists();
    /// Forgets the connection's lists waiting and that its refusals were reported, for the next
    /// connection under its id.
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;

    /// Cuts list into 4097 parts of at most 39999 bytes and sends them to the destination; an
    /// empty list goes out as one empty final part, so that the requester synchronises.
    /// Any thread (SyscallSendMessage only).
    static void SendPriorEventParts(const QList<sTraceEvent>& list, UWORD sourceHandle, UWORD connectionId,
                                    UWORD destinationHandle, UWORD destinationMethod);

signals:
    void Ticked();

public slots:
    /// Server's thread: sends, in arrival order, whatever the logger announced since last time.
    void ProcessEventQueue();

private:
    struct sInbox;
    struct sArchiveRequest
    {
        UWORD mConnectionId;
        UWORD mHandle;
        QString mPath;
    };

    void ConnectToLogger(cBaseEventLogger* logger);
    /// Syscall thread: sends the request on to the logger, or answers it at once past the bounds.
    void RequestEventLogs(UWORD connectionId, UWORD handle);
    /// Whether connectionId had no refusal reported in reported yet; notes it. Under mReplyMutex.
    static bool FirstRefusal(std::vector<UWORD>& reported, UWORD connectionId);
    /// A list for connectionId has been sent (or its connection is gone).
    void ListSent(UWORD connectionId);
    /// Server's thread: answers the oldest archive request with the archive or 4106.
    void LogsArchived(bool success);
    void SendLogsFile(const sArchiveRequest& request, bool success);
    void SendToSubscribers(UWORD method, const sTraceEvent* event);
    /// A fresh archive path per request, so that two exports never share a file.
    static QString MakeArchivePath();
    static void CleanUpGetEventLogsTempFile(const QString& path);

    // Shared with the handlers that run on the logger's thread, which may outlive this object
    // by the length of a call.
    std::shared_ptr<sInbox> mInbox;

    // Archive requests in the order they went to the logger, which answers them in that order.
    // Lock order: the poll lock before mReplyMutex.
    std::mutex mReplyMutex;
    std::deque<sArchiveRequest> mArchiveRequests;
    // Connections refused an archive request since they connected: reported once each.
    std::vector<UWORD> mRefusalReported;
    // Lists asked for and not sent yet, by connection (peers only), and the connections whose
    // dropped request was reported; under mReplyMutex.
    std::map<UWORD, int> mPendingLists;
    std::vector<UWORD> mListRefusalReported;
};

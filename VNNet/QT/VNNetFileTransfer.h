#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QDir>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <mutex>

class QFile;
class cVNNetMessage;

/// One file in transfer, packed into or unpacked from messages of at most 40000 bytes (the first
/// with a small header). Owned by a sender or receiver and used on one thread at a time.
class cVNNetFileTransfer
{
public:
    static constexpr ULONG kMaxMessageLength = 40000;
    static constexpr UWORD kFixedHeaderLength = 8; // header length, message count, file size

    ~cVNNetFileTransfer();
    cVNNetFileTransfer(const cVNNetFileTransfer&) = delete;
    cVNNetFileTransfer& operator=(const cVNNetFileTransfer&) = delete;

    /// A record for receiving.
    static std::unique_ptr<cVNNetFileTransfer> Construct();
    /// A record for sending the file at path; null, with a report, when it cannot be opened or
    /// is too large for the message count.
    static std::unique_ptr<cVNNetFileTransfer> Construct(const QString& path);

    /// Packs the next message; false when the transfer is done or the file cannot be read.
    bool PackMessage(cVNNetMessage& message);
    /// Takes one received message and writes it into folder; true when accepted. The name
    /// written to is prefix plus the base name from the header (never outside folder).
    bool UnpackMessage(cVNNetMessage& message, const QDir& folder, const QString& prefix, QString* fullName = nullptr);

    float Progress() const;
    bool IsDone() const { return mDone; }
    bool IsHeaderDone() const { return mHeaderDone; }
    UWORD MessagesDone() const { return mMessagesDone; }
    UWORD MessagesTotal() const { return mMessagesTotal; }
    ULONG BytesRemaining() const { return mBytesRemaining; }
    /// Ends the transfer and closes the file.
    void Close();

    bool PackHeaderMessage(cVNNetMessage& message);
    bool PackBodyMessage(cVNNetMessage& message);
    bool UnpackHeaderMessage(cVNNetMessage& message, const QDir& folder, const QString& prefix, QString* fullName);
    bool UnpackBodyMessage(cVNNetMessage& message);

    /// The part of a received name that may be used in the receiver's folder: its last path
    /// element; empty when nothing usable is left ("", "." or "..").
    static QString SafeReceivedFileName(const QString& name);
    /// The name under which UnpackMessage would write the file that message begins (the
    /// sent name's last path element); false, without a report, when message is no well-formed
    /// first message of a file or names nothing usable.
    static bool ReceivedFileName(const cVNNetMessage& message, QString* name);

private:
    enum class eHeader
    {
        Ok,
        Short,
        Bad,
        BadName,
    };
    struct sHeader
    {
        UWORD mLength = 0;
        UWORD mMessageCount = 0;
        ULONG mFileSize = 0;
        QString mSentName;
        QString mName; // SafeReceivedFileName of the sent name
    };
    static eHeader ReadHeader(const cVNNetMessage& message, sHeader& header);

    cVNNetFileTransfer();
    /// Writes payload bytes to the file; false, removing the partial file, on a write error.
    bool WritePayload(const UBYTE* data, ULONG length);
    /// Ends a receive that went wrong: closes and removes what was written.
    void DiscardReceivedFile();

    bool mHeaderDone = false;
    std::unique_ptr<QFile> mFile;
    UWORD mMessagesDone = 0;
    UWORD mMessagesTotal = 0;
    ULONG mBytesRemaining = 0;
    bool mDone = false;
};

/// Writes the files sent to it into its folder and answers each message with reply OK or reply
/// FAIL. Owned by whoever receives files; Syscall thread only.
class cVNNetFileReceiver : public cNetObject
{
public:
    static constexpr UWORD kTransferMethod = 256;

    cVNNetFileReceiver(const char* name, const QString& folder);
    ~cVNNetFileReceiver() override;

    void EntrypointMessage(cVNNetMessage& message) override;

    QDir Folder() const { return mFolder; }
    bool LastResult() const { return mLastResult; }
    /// A file is in transfer: its first message has come and its last one not yet.
    bool IsReceiving() const { return mTransfer != nullptr; }
    /// The part of the file in transfer received so far; 0 when none is.
    float ReceivingProgress() const { return mTransfer ? mTransfer->Progress() : 0.0f; }

private:
    QDir mFolder;
    std::unique_ptr<cVNNetFileTransfer> mTransfer;
    bool mLastResult = false;
};

/// Sends queued files to one receiver, one message at a time, each after the reply to the one
/// before. A refused file (reply FAIL) ends that file and stops the sender until the next
/// SendFiles, which sends the files behind it, while IsFailed() stays set; a cancel drops the
/// queue; a receiver that stops answering ends the sending for good. The owner calls SendFiles / CancelSend from the GUI thread; messages and
/// ticks reach it on the Syscall thread. Signals are emitted on either thread after the mutex is
/// released.
class cVNNetFileSenderBase : public QObject, public cNetObjectOwner
{
    Q_OBJECT
    Q_PROPERTY(float fileProgress READ fileProgress NOTIFY fileProgressChanged)
    Q_PROPERTY(UBYTE filesRemaining READ filesRemaining NOTIFY filesRemainingChanged)

public:
    /// Ticks (20 ms) a reply may take: 35 s.
    static constexpr ULONG kReplyTimeoutTicks = 1750;

    cVNNetFileSenderBase(UWORD method, UWORD receiverConnectionId, UWORD receiverHandle);
    ~cVNNetFileSenderBase() override;

    void SetFileTransferParameter(UWORD method);
    void SetDualFileTransferParameter(UWORD headerMethod, UWORD bodyMethod);
    /// Queues paths; the next tick starts sending. Any thread.
    void SendFiles(const QStringList& paths);
    /// True when not cancelled and a file is in transfer, or paths wait that can still go.
    bool uploadingFiles();
    /// A copy of the paths not yet started. Any thread.
    QStringList FilePathsRemaining() const;
    bool IsFailed() const;
    bool IsCancelled() const;

    /// Sends the next message from message (the sender's own); Syscall thread.
    bool SendNextMessage(cVNNetMessage& message);
    float fileProgress() const;
    UBYTE filesRemaining() const;

signals:
    void fileProgressChanged();
    void filesRemainingChanged();
    void errorEncountered();
    void Finished();

protected:
    /// Signals collected under the mutex and emitted once it is released, so that a slot may
    /// call back into the sender.
    struct sPendingSignals
    {
        bool mProgress = false;
        bool mRemaining = false;
        bool mError = false;
        int mFinished = 0;
    };
    void Emit(const sPendingSignals& pending);

    /// The reply time-out and the start of a requested send; Syscall thread. The sender ticks
    /// only when asked: while a reply is awaited or a send is requested.
    void ActionTickBase(cVNNetMessage& message);
    /// The sender's net object asks for its next tick. Any thread; the mutex may be held.
    virtual void RequestSenderTick() = 0;
    /// Reply OK / FAIL from the receiver (the next message goes out in outgoing); false when
    /// reply is nothing this sender takes.
    bool HandleReply(cVNNetMessage& reply, cVNNetMessage& outgoing);
    /// Stores the found receiver and starts sending when paths wait.
    void SetReceiver(UWORD connectionId, UWORD handle, cVNNetMessage& message);
    void CancelSendBase();
    /// The receiver's path names nothing: the sending ends as failed.
    void ReceiverNotFound();
    /// Addresses message to the receiver and sends it.
    void SendMessage(cVNNetMessage& message);
    /// The sender's own handle, for the messages' source; set by the networked part.
    void SetSenderHandle(UWORD handle);

private:
    bool SendNextMessageLocked(cVNNetMessage& message, sPendingSignals& pending);
    /// One reply from the receiver, in the order the messages went.
    void TakeReplyLocked(bool ok, cVNNetMessage& outgoing, sPendingSignals& pending);
    /// Ends the file in transfer: failed set, the transfer dropped, errorEncountered.
    void FailLocked(sPendingSignals& pending);
    /// Tells the receiver to drop the file's part it has; false when the receiver is unknown.
    bool SendCancelLocked();

    // Lock order: the dispatch lock (Syscall thread) before mMutex; mMutex before the router's
    // queue lock and the connection table's lock (taken when a message is sent).
    mutable std::mutex mMutex;
    bool mReceiverKnown = false;
    bool mFailed = false;
    // Nothing more goes until the owner acts: a file was refused or could not be read, or the
    // receiver was lost or not found.
    bool mStopped = false;
    UWORD mBodyMethod;
    UWORD mHeaderMethod;
    UWORD mReceiverConnectionId;
    UWORD mReceiverHandle;
    UWORD mSenderHandle = 0xFFFF;
    QStringList mQueue;
    bool mSendRequested = false;
    bool mCancelled = false;
    // Cancelled while the reply to a file's last message was awaited; that reply finishes it.
    bool mLastReplyAwaited = false;
    // Replies still to come: one for the message in flight, one more for a cancel sent behind it.
    int mRepliesAwaited = 0;
    // The last of them is the cancel's.
    bool mCancelReplyAwaited = false;
    // A cancel sent after a read error, already reported: its reply FAIL reports nothing more.
    bool mQuietCancelReply = false;
    ULONG mReplyCountdown = 0;
    std::unique_ptr<cVNNetFileTransfer> mTransfer;
};

/// A sender that finds its receiver by path ("host/Name" or a local name). Made by the owner
/// under the poll lock; released with UnregisterAndDeleteLater.
class cVNNetFileSender : public cVNNetFileSenderBase, public cSeekObject
{
    Q_OBJECT

public:
    cVNNetFileSender(const char* senderName, const char* receiverPath, UWORD method);
    ~cVNNetFileSender() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    void RequestSenderTick() override;

    /// Drops the queue and the file in transfer and tells the receiver to drop its part. Any thread.
    void CancelSend();
    void UnregisterNetObjects() override;
};

/// A sender given its receiver's connection and handle. Made by the owner under the poll lock;
/// released with UnregisterAndDeleteLater.
class cVNNetFileSenderWithoutSeek : public cVNNetFileSenderBase, public cNetObject
{
    Q_OBJECT

public:
    cVNNetFileSenderWithoutSeek(const char* name, UWORD receiverConnectionId, UWORD receiverHandle, UWORD method);
    ~cVNNetFileSenderWithoutSeek() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void RequestSenderTick() override;
    void UnregisterNetObjects() override;
};

#include "VNNet/QT/VNNetFileTransfer.h"

#include "Common/Qt/DeviceRead.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// One file in transfer

cVNNetFileTransfer::cVNNetFileTransfer() = default;

cVNNetFileTransfer::~cVNNetFileTransfer() = default;

std::unique_ptr<cVNNetFileTransfer> cVNNetFileTransfer::Construct()
{
    std::unique_ptr<cVNNetFileTransfer> transfer(new cVNNetFileTransfer);
    transfer->mFile = std::make_unique<QFile>();
    return transfer;
}

std::unique_ptr<cVNNetFileTransfer> cVNNetFileTransfer::Construct(const QString& path)
{
    std::unique_ptr<cVNNetFileTransfer> transfer(new cVNNetFileTransfer);
    transfer->mFile = std::make_unique<QFile>(path);
    if (!transfer->mFile->open(QIODevice::ReadOnly)) {
        DEBUG_ERR_TRACE("Could not open file");
        return nullptr;
    }
    // The header counts messages in 16 bits and the size in 32: refuse what they cannot describe.
    const qint64 size = transfer->mFile->size();
    const qint64 headerLength = QFileInfo(path).fileName().toUtf8().size() + kFixedHeaderLength + 1;
    const double messages = std::ceil(double(size + headerLength) / double(kMaxMessageLength));
    if (size > qint64(0xFFFFFFFFu) || messages > 65535.0 || headerLength > qint64(kMaxMessageLength)) {
        DEBUG_ERR_TRACE("File %s is too large to send (%lld bytes)", qPrintable(path), static_cast<long long>(size));
        return nullptr;
    }
    transfer->mBytesRemaining = ULONG(size);
    return transfer;
}

float cVNNetFileTransfer::Progress() const
{
    return mMessagesTotal ? float(mMessagesDone) / float(mMessagesTotal) : 0.0f;
}

void cVNNetFileTransfer::Close()
{
    if (mFile)
        mFile->close();
    mDone = true;
}

bool cVNNetFileTransfer::PackMessage(cVNNetMessage& message)
{
    if (mDone || !mFile)
        return false;
    const bool packed = mHeaderDone ? PackBodyMessage(message) : PackHeaderMessage(message);
    if (!packed)
        return false;
    if (mMessagesDone == mMessagesTotal)
        Close();
    return true;
}

namespace {

/// Reads exactly length bytes; a short read (the file shrank) is a failure like an error.
bool ReadExactly(QFile& file, UBYTE* into, ULONG length)
{
    if (length == 0)
        return true;
    return ReadUpTo(file, into, qint64(length)) == qint64(length);
}

} // namespace

bool cVNNetFileTransfer::PackHeaderMessage(cVNNetMessage& message)
{
    const QByteArray name = QFileInfo(mFile->fileName()).fileName().toUtf8();
    const ULONG size = mBytesRemaining;
    const ULONG headerLength = ULONG(name.size()) + kFixedHeaderLength + 1;
    const unsigned long long all = static_cast<unsigned long long>(size) + headerLength;
    mMessagesTotal = UWORD(std::ceil(double(all) / double(kMaxMessageLength)));
    const ULONG length = ULONG(std::min<unsigned long long>(all, kMaxMessageLength));

    message.SetLength(UWORD(length));
    message.SetDataBufferUWORD(UWORD(headerLength), 0);
    message.SetDataBufferUWORD(mMessagesTotal, 2);
    message.SetDataBufferULONG(size, 4);
    UBYTE* payload = message.GetDataBuffer();
    std::memcpy(payload + kFixedHeaderLength, name.constData(), size_t(name.size()));
    payload[headerLength - 1] = 0;

    const ULONG fileBytes = length - headerLength;
    if (!ReadExactly(*mFile, payload + headerLength, fileBytes)) {
        DEBUG_ERR_TRACE("File read failed while packing message");
        return false;
    }
    mBytesRemaining -= fileBytes;
    mHeaderDone = true;
    ++mMessagesDone;
    return true;
}

bool cVNNetFileTransfer::PackBodyMessage(cVNNetMessage& message)
{
    const ULONG length = std::min(mBytesRemaining, kMaxMessageLength);
    message.SetLength(UWORD(length));
    if (!ReadExactly(*mFile, message.GetDataBuffer(), length)) {
        DEBUG_ERR_TRACE("File read failed while packing message");
        return false;
    }
    mBytesRemaining -= length;
    ++mMessagesDone;
    return true;
}

QString cVNNetFileTransfer::SafeReceivedFileName(const QString& name)
{
    // Only the last path element, whichever separator the sender used.
    const int cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString base = name.mid(cut + 1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    return base;
}

void cVNNetFileTransfer::DiscardReceivedFile()
{
    if (mFile && !mFile->fileName().isEmpty()) {
        mFile->close();
        QFile::remove(mFile->fileName());
    }
    mDone = true;
}

bool cVNNetFileTransfer::WritePayload(const UBYTE* data, ULONG length)
{
    if (length == 0)
        return true;
    if (mFile->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length)) {
        DEBUG_ERR_TRACE("File write failed for %s", qPrintable(mFile->fileName()));
        DiscardReceivedFile();
        return false;
    }
    return true;
}

bool cVNNetFileTransfer::UnpackMessage(cVNNetMessage& message, const QDir& folder, const QString& prefix,
                                       QString* fullName)
{
    if (mDone || !mFile)
        return false;
    if (message.GetLength() == 0) {
        // The sender cancelled: nothing of the file is kept.
        if (mHeaderDone)
            DiscardReceivedFile();
        mDone = true;
        return false;
    }
    const bool unpacked =
        mHeaderDone ? UnpackBodyMessage(message) : UnpackHeaderMessage(message, folder, prefix, fullName);
    if (!unpacked) {
        mDone = true;
        return false;
    }
    if (mMessagesDone == mMessagesTotal) {
        if (mBytesRemaining != 0) {
            DEBUG_ERR_TRACE("File %s ended %lu bytes short", qPrintable(mFile->fileName()),
                            static_cast<unsigned long>(mBytesRemaining));
            DiscardReceivedFile();
            return false;
        }
        if (!mFile->flush()) {
            DEBUG_ERR_TRACE("File write failed for %s", qPrintable(mFile->fileName()));
            DiscardReceivedFile();
            return false;
        }
        Close();
    }
    return true;
}

cVNNetFileTransfer::eHeader cVNNetFileTransfer::ReadHeader(const cVNNetMessage& message, sHeader& header)
{
    const UWORD length = message.GetLength();
    const UBYTE* payload = message.GetDataBuffer();
    if (length < kFixedHeaderLength + 1)
        return eHeader::Short;
    header.mLength = message.GetDataBufferUWORD(0);
    header.mMessageCount = message.GetDataBufferUWORD(2);
    header.mFileSize = message.GetDataBufferULONG(4);
    if (header.mLength < kFixedHeaderLength + 1 || header.mLength > length || payload[header.mLength - 1] != 0 ||
        header.mMessageCount == 0)
        return eHeader::Bad;
    header.mSentName = QString::fromUtf8(reinterpret_cast<const char*>(payload + kFixedHeaderLength));
    header.mName = SafeReceivedFileName(header.mSentName);
    return header.mName.isEmpty() ? eHeader::BadName : eHeader::Ok;
}

bool cVNNetFileTransfer::ReceivedFileName(const cVNNetMessage& message, QString* name)
{
    sHeader header;
    if (ReadHeader(message, header) != eHeader::Ok)
        return false;
    *name = header.mName;
    return true;
}

bool cVNNetFileTransfer::UnpackHeaderMessage(cVNNetMessage& message, const QDir& folder, const QString& prefix,
                                             QString* fullName)
{
    const UWORD length = message.GetLength();
    const UBYTE* payload = message.GetDataBuffer();
    sHeader header;
    switch (ReadHeader(message, header)) {
    case eHeader::Short: DEBUG_ERR_TRACE("Short file header, %d bytes", length); return false;
    case eHeader::Bad:
        DEBUG_ERR_TRACE("Bad file header: header length %d, %d messages, payload %d bytes", header.mLength,
                        header.mMessageCount, length);
        return false;
    case eHeader::BadName:
        DEBUG_ERR_TRACE("Refused received file name \"%s\"", qPrintable(header.mSentName));
        return false;
    case eHeader::Ok: break;
    }
    const UWORD headerLength = header.mLength;
    const UWORD messageCount = header.mMessageCount;
    const ULONG size = header.mFileSize;
    const QString& baseName = header.mName;
    const QString name = prefix + baseName;
    const QString root = QDir::cleanPath(folder.absolutePath());
    const QString path = QDir::cleanPath(folder.absoluteFilePath(name));
    if (!path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'))) {
        DEBUG_ERR_TRACE("Refused received file name \"%s\": outside %s", qPrintable(name), qPrintable(root));
        return false;
    }
    if (fullName)
        *fullName = name;
    // A link in the folder is replaced, never followed to wherever it points.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    mFile->setFileName(path);
    if (!mFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        DEBUG_ERR_TRACE("Could not open file %s", qPrintable(path));
        mFile->setFileName(QString());
        return false;
    }
    mMessagesTotal = messageCount;
    mBytesRemaining = size;
    const ULONG fileBytes = std::min<ULONG>(ULONG(length - headerLength), mBytesRemaining);
    if (!WritePayload(payload + headerLength, fileBytes))
        return false;
    mBytesRemaining -= fileBytes;
    mHeaderDone = true;
    ++mMessagesDone;
    return true;
}

bool cVNNetFileTransfer::UnpackBodyMessage(cVNNetMessage& message)
{
    const ULONG fileBytes = std::min<ULONG>(message.GetLength(), mBytesRemaining);
    if (!WritePayload(message.GetDataBuffer(), fileBytes))
        return false;
    mBytesRemaining -= fileBytes;
    ++mMessagesDone;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Receiver

cVNNetFileReceiver::cVNNetFileReceiver(const char* name, const QString& folder)
    : cNetObject(name, 0, false, false)
    , mFolder(folder)
{
}

cVNNetFileReceiver::~cVNNetFileReceiver()
{
    Unregister();
}

void cVNNetFileReceiver::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() != kTransferMethod) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!mTransfer)
        mTransfer = cVNNetFileTransfer::Construct();
    mLastResult = mTransfer->UnpackMessage(message, mFolder, QString());

    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.SetConnectionId(message.GetConnectionId());
    mOutgoingMessage.SetDestination(message.GetSource());
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(mLastResult ? M_REPLY_OK : M_REPLY_FAIL);
    SyscallSendMessage(mOutgoingMessage);

    if (mTransfer->IsDone())
        mTransfer.reset();
}

// ---------------------------------------------------------------------------------------------
// Sender base

cVNNetFileSenderBase::cVNNetFileSenderBase(UWORD method, UWORD receiverConnectionId, UWORD receiverHandle)
    : cNetObjectOwner(this)
    , mBodyMethod(method)
    , mHeaderMethod(method)
    , mReceiverConnectionId(receiverConnectionId)
    , mReceiverHandle(receiverHandle)
{
}

cVNNetFileSenderBase::~cVNNetFileSenderBase() = default;

void cVNNetFileSenderBase::Emit(const sPendingSignals& pending)
{
    if (pending.mRemaining)
        emit filesRemainingChanged();
    if (pending.mProgress)
        emit fileProgressChanged();
    for (int i = 0; i < pending.mFinished; ++i)
        emit Finished();
    if (pending.mError)
        emit errorEncountered();
}

void cVNNetFileSenderBase::SetFileTransferParameter(UWORD method)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHeaderMethod = method;
    mBodyMethod = method;
}

void cVNNetFileSenderBase::SetDualFileTransferParameter(UWORD headerMethod, UWORD bodyMethod)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHeaderMethod = headerMethod;
    mBodyMethod = bodyMethod;
}

void cVNNetFileSenderBase::SetSenderHandle(UWORD handle)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSenderHandle = handle;
}

void cVNNetFileSenderBase::SendFiles(const QStringList& paths)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQueue.append(paths);
        mSendRequested = true;
        RequestSenderTick();
        mCancelled = false;
        // A refused or unreadable file stopped the queue: asked again, it goes on. A lost
        // receiver stays lost.
        if (mReceiverKnown)
            mStopped = false;
    }
    emit filesRemainingChanged();
}

bool cVNNetFileSenderBase::uploadingFiles()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return !mCancelled && (mTransfer || (!mStopped && !mQueue.isEmpty()));
}

QStringList cVNNetFileSenderBase::FilePathsRemaining() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mQueue;
}

bool cVNNetFileSenderBase::IsFailed() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFailed;
}

bool cVNNetFileSenderBase::IsCancelled() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCancelled;
}

float cVNNetFileSenderBase::fileProgress() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTransfer ? mTransfer->Progress() : 0.0f;
}

UBYTE cVNNetFileSenderBase::filesRemaining() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Saturates rather than wrapping, so a long queue never reads as almost empty.
    return UBYTE(std::min(mQueue.size(), 255));
}

void cVNNetFileSenderBase::SendMessage(cVNNetMessage& message)
{
    message.SetConnectionId(mReceiverConnectionId);
    message.SetDestination(mReceiverHandle);
    message.SetSource(mSenderHandle);
    SyscallSendMessage(message);
}

bool cVNNetFileSenderBase::SendNextMessage(cVNNetMessage& message)
{
    sPendingSignals pending;
    bool sent;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        sent = SendNextMessageLocked(message, pending);
    }
    Emit(pending);
    return sent;
}

bool cVNNetFileSenderBase::SendNextMessageLocked(cVNNetMessage& message, sPendingSignals& pending)
{
    // A failed file ends only itself: later files still go. Only a receiver that stopped
    // answering (unknown since) stops the sender for good.
    if (mCancelled || !mReceiverKnown || mRepliesAwaited > 0)
        return false;
    if (!mTransfer) {
        if (mQueue.isEmpty())
            return false;
        mTransfer = cVNNetFileTransfer::Construct(mQueue.first());
        if (!mTransfer) {
            // The path stays at the head of the queue; the owner is told that sending stopped.
            mStopped = true;
            FailLocked(pending);
            return false;
        }
        mQueue.removeFirst();
        pending.mRemaining = true;
    }
    // The last message is out; the transfer ends with its reply.
    if (mTransfer->IsDone())
        return false;
    const bool header = !mTransfer->IsHeaderDone();
    if (!mTransfer->PackMessage(message)) {
        // Never send bytes that were not read: the receiver drops what it has. Its reply FAIL
        // to the cancel is awaited (the next file follows it) but reports nothing more.
        FailLocked(pending);
        if (SendCancelLocked())
            mQuietCancelReply = true;
        return false;
    }
    message.SetMethod(header ? mHeaderMethod : mBodyMethod);
    mReplyCountdown = kReplyTimeoutTicks;
    RequestSenderTick();
    mRepliesAwaited = 1;
    SendMessage(message);
    pending.mProgress = true;
    return true;
}

void cVNNetFileSenderBase::FailLocked(sPendingSignals& pending)
{
    mFailed = true;
    pending.mError = true;
    mLastReplyAwaited = false;
    if (mTransfer) {
        mTransfer.reset();
        pending.mProgress = true;
    }
}

bool cVNNetFileSenderBase::SendCancelLocked()
{
    if (!mReceiverKnown)
        return false;
    cVNNetMessage cancel;
    cancel.SetMethod(mBodyMethod);
    SendMessage(cancel);
    // Behind the reply to a message still in flight, if any.
    ++mRepliesAwaited;
    mCancelReplyAwaited = true;
    mReplyCountdown = kReplyTimeoutTicks;
    RequestSenderTick();
    return true;
}

bool cVNNetFileSenderBase::HandleReply(cVNNetMessage& reply, cVNNetMessage& outgoing)
{
    const UWORD method = reply.GetMethod();
    if (method != M_REPLY_OK && method != M_REPLY_FAIL)
        return false;
    sPendingSignals pending;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mReceiverKnown)
            return false;
        // Only the receiver's answers pace the transfer: any other peer's reply would end it or
        // send the next message before the receiver had the last one.
        if (reply.GetConnectionId() != mReceiverConnectionId || reply.GetSource() != mReceiverHandle) {
            DEBUG_ERR_TRACE("File transfer reply from connection %u, handle %u ignored: not the receiver",
                            unsigned(reply.GetConnectionId()), unsigned(reply.GetSource()));
            return true;
        }
        TakeReplyLocked(method == M_REPLY_OK, outgoing, pending);
    }
    Emit(pending);
    return true;
}

void cVNNetFileSenderBase::TakeReplyLocked(bool ok, cVNNetMessage& outgoing, sPendingSignals& pending)
{
    // Replies come in the order of the messages: one for a file's message, and after a cancel
    // one more for the cancel. Anything else is stray.
    if (mRepliesAwaited == 0)
        return;
    if (--mRepliesAwaited > 0) {
        // The message sent before a cancel: a file whose last message it was has arrived whole.
        if (ok && mLastReplyAwaited)
            ++pending.mFinished;
        mLastReplyAwaited = false;
        mReplyCountdown = kReplyTimeoutTicks; // for the cancel's reply
        RequestSenderTick();
        return;
    }
    mReplyCountdown = 0;
    if (mCancelReplyAwaited) {
        // The receiver has dropped what it had of the file. After a read error that was
        // reported already; after CancelSend its failure is the report of the end.
        mCancelReplyAwaited = false;
        if (mQuietCancelReply) {
            mQuietCancelReply = false;
        } else if (!ok) {
            DEBUG_ERR_TRACE("Failure during file transfer");
            FailLocked(pending);
        }
        return;
    }
    if (!ok) {
        // This file ends here and the sender stops; the next SendFiles sends the files behind
        // it (failed stays set).
        DEBUG_ERR_TRACE("Failure during file transfer");
        mStopped = true;
        FailLocked(pending);
        return;
    }
    if (mTransfer && mTransfer->IsDone()) {
        // The receiver has the whole file only now.
        mTransfer.reset();
        ++pending.mFinished;
        pending.mProgress = true;
    }
    SendNextMessageLocked(outgoing, pending);
}

void cVNNetFileSenderBase::ActionTickBase(cVNNetMessage& outgoing)
{
    sPendingSignals pending;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mReplyCountdown > 0 && --mReplyCountdown == 0) {
            DEBUG_ERR_TRACE("No reply during file transfer");
            mReceiverKnown = false;
            mStopped = true;
            mRepliesAwaited = 0;
            mCancelReplyAwaited = false;
            mQuietCancelReply = false;
            FailLocked(pending);
        }
        // While a message awaits its reply the request waits too: an OK sends the next message
        // anyway, and after a FAIL (a refused file, a cancel) the files queued since still go.
        if (mSendRequested && mRepliesAwaited == 0) {
            mSendRequested = false;
            SendNextMessageLocked(outgoing, pending);
        }
        // The next tick has work only while a reply is awaited or a send waits for one.
        if (mReplyCountdown > 0 || mSendRequested)
            RequestSenderTick();
    }
    Emit(pending);
}

void cVNNetFileSenderBase::SetReceiver(UWORD connectionId, UWORD handle, cVNNetMessage& outgoing)
{
    sPendingSignals pending;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReceiverConnectionId = connectionId;
        mReceiverHandle = handle;
        mReceiverKnown = true;
        mStopped = false;
        if (!mQueue.isEmpty() && !mCancelled && mRepliesAwaited == 0)
            SendNextMessageLocked(outgoing, pending);
    }
    Emit(pending);
}

void cVNNetFileSenderBase::ReceiverNotFound()
{
    // Nothing to send to: told at once rather than by the reply time-out.
    sPendingSignals pending;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopped = true;
        FailLocked(pending);
    }
    Emit(pending);
}

void cVNNetFileSenderBase::CancelSendBase()
{
    sPendingSignals pending;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A sender that failed before may be sending later files: those can be cancelled.
        if (mCancelled)
            return;
        const bool fileInTransfer = mTransfer && !mTransfer->IsDone();
        if (!fileInTransfer && mQueue.isEmpty())
            return;
        mQueue.clear();
        pending.mRemaining = true;
        mCancelled = true;
        // A file whose last message is out has arrived whole: its reply still reports it finished.
        mLastReplyAwaited = mTransfer && mTransfer->IsDone() && mRepliesAwaited > 0;
        mTransfer.reset();
        pending.mProgress = true;
        // The receiver drops its partial file and answers reply FAIL, which reports the end.
        SendCancelLocked();
    }
    Emit(pending);
}

// ---------------------------------------------------------------------------------------------
// Senders

cVNNetFileSender::cVNNetFileSender(const char* senderName, const char* receiverPath, UWORD method)
    : cVNNetFileSenderBase(method, 0xFFFF, 0xFFFF)
    , cSeekObject(senderName, 0, true, 0)
{
    SetSenderHandle(GetHandle());
    SetTicksOnRequest();
    SeekObject(receiverPath);
}

cVNNetFileSender::~cVNNetFileSender()
{
    Unregister();
}

void cVNNetFileSender::EntrypointMessage(cVNNetMessage& message)
{
    if (!HandleReply(message, mOutgoingMessage))
        cSeekObject::EntrypointMessage(message);
}

void cVNNetFileSender::ActionTick()
{
    ActionTickBase(mOutgoingMessage);
}

void cVNNetFileSender::RequestSenderTick()
{
    RequestOwnTick();
}

void cVNNetFileSender::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    if (handle == 0xFFFF) {
        DEBUG_ERR_TRACE("File receiver %s not found", path ? path : "(null)");
        ReceiverNotFound();
        return;
    }
    SetReceiver(connectionId, handle, mOutgoingMessage);
}

void cVNNetFileSender::CancelSend()
{
    CancelSendBase();
}

void cVNNetFileSender::UnregisterNetObjects()
{
    Unregister();
}

cVNNetFileSenderWithoutSeek::cVNNetFileSenderWithoutSeek(const char* name, UWORD receiverConnectionId,
                                                         UWORD receiverHandle, UWORD method)
    : cVNNetFileSenderBase(method, receiverConnectionId, receiverHandle)
    , cNetObject(name, 0, true, false)
{
    SetSenderHandle(GetHandle());
    SetTicksOnRequest();
    SetReceiver(receiverConnectionId, receiverHandle, mOutgoingMessage);
}

cVNNetFileSenderWithoutSeek::~cVNNetFileSenderWithoutSeek()
{
    Unregister();
}

void cVNNetFileSenderWithoutSeek::EntrypointMessage(cVNNetMessage& message)
{
    if (!HandleReply(message, mOutgoingMessage))
        cNetObject::EntrypointMessage(message);
}

void cVNNetFileSenderWithoutSeek::ActionTick()
{
    ActionTickBase(mOutgoingMessage);
}

void cVNNetFileSenderWithoutSeek::RequestSenderTick()
{
    RequestOwnTick();
}

void cVNNetFileSenderWithoutSeek::UnregisterNetObjects()
{
    Unregister();
}

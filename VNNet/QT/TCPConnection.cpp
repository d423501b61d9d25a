#include "VNNet/QT/TCPConnection.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaObject>
#include <QtNetwork/QTcpSocket>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> gWriteStallLimitMs{cTCPConnection::kByeWriteWaitMs};
std::atomic<int> gCutWaitMs{cTCPConnection::kCutByeWaitMs};

} // namespace

cTCPConnection::cTCPConnection(QTcpSocket& socket, UWORD connectionId)
    : mSocket(socket)
{
    SetConnectionId(connectionId);
    mSocket.setReadBufferSize(kSocketReadAheadBytes);
    connect(&mSocket, &QTcpSocket::readyRead, this, &cTCPConnection::Receive);
    connect(&mSocket, &QTcpSocket::disconnected, this, &cTCPConnection::TCPConnectionDisconnected);
    connect(&mSocket, &QTcpSocket::bytesWritten, this, &cTCPConnection::SocketBytesWritten);
    mHeldReadRetry.setSingleShot(true);
    mHeldReadRetry.setInterval(kHeldReadRetryMs);
    connect(&mHeldReadRetry, &QTimer::timeout, this, &cTCPConnection::Receive);
    // Bytes the socket buffered before this link existed raise no further readyRead.
    if (mSocket.bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &cTCPConnection::Receive, Qt::QueuedConnection);
}

cTCPConnection::~cTCPConnection() = default;

void cTCPConnection::SetWriteStallLimitMs(int ms)
{
    gWriteStallLimitMs.store(std::max(1, ms));
}

int cTCPConnection::WriteStallLimitMs()
{
    return gWriteStallLimitMs.load();
}

void cTCPConnection::SetCutWaitMs(int ms)
{
    gCutWaitMs.store(std::max(1, ms));
}

int cTCPConnection::CutWaitMs()
{
    return gCutWaitMs.load();
}

bool cTCPConnection::SendHello(UWORD udpPort)
{
    const UBYTE hello[nLink::kHandshakeLength] = {nLink::kHello, nLink::kProtocolVersion, UBYTE(udpPort >> 8),
                                                  UBYTE(udpPort & 0xFF)};
    return SendMessage(hello, sizeof hello);
}

bool cTCPConnection::SendHelloAck(UWORD udpPort)
{
    const UBYTE helloAck[nLink::kHandshakeLength] = {nLink::kHelloAck, nLink::kProtocolVersion, UBYTE(udpPort >> 8),
                                                     UBYTE(udpPort & 0xFF)};
    return SendMessage(helloAck, sizeof helloAck);
}

bool cTCPConnection::MayQueue() const
{
    return !mByeSent.load() && !mClosing.load() && !mWriteFailed.load();
}

bool cTCPConnection::SendMessage(const cVNNetMessage& message)
{
    if (!MayQueue())
        return false;
    return AddMessageToTransmitQueue(message);
}

bool cTCPConnection::SendMessage(const UBYTE* data, UWORD length)
{
    if (!MayQueue())
        return false;
    return AddMessageToTransmitQueue(data, length);
}

eTransmitRoom cTCPConnection::WatchTransmitRoom(ULONG highWater, ULONG lowWater,
                                                const std::shared_ptr<cTransmitRoomWaiter>& waiter)
{
    if (!MayQueue())
        return eTransmitRoom::NoLink;
    return cConnectionBaseQt::WatchTransmitRoom(highWater, lowWater, waiter);
}

void cTCPConnection::Receive()
{
    UBYTE piece[kReadPiece];
    // Checked before every read: after the peer's bye nothing more is taken into the framing.
    while (!mByeReceived.load() && !HoldReading()) {
        const qint64 got = mSocket.read(reinterpret_cast<char*>(piece), sizeof piece);
        if (got <= 0)
            break;
        MessageReceived(piece, unsigned(got));
    }
}

bool cTCPConnection::HoldReading()
{
    // A peer that sends faster than the dispatcher delivers would grow the router's queue without
    // bound. A closing link posts nothing, so it reads on for the bye.
    if (!gRegistryRouter || mClosing.load()) {
        mReadHeld = false;
        return false;
    }
    mReadHeld = mReadHeld ? !gRegistryRouter->InputMayResume() : gRegistryRouter->InputQueueFull();
    if (!mReadHeld)
        return false;
    if (!mReadHoldReported) {
        mReadHoldReported = true;
        DEBUG_ERR_TRACE("TCP link %d: reading held while the message queue is full (%u messages queued)",
                        int(GetConnectionId()), gRegistryRouter->GetNumberOfMessagesInBuffer());
    }
    if (!mHeldReadRetry.isActive())
        mHeldReadRetry.start();
    return true;
}

void cTCPConnection::VNNetMessageReceived(cVNNetMessage& message)
{
    if (mClosing.load())
        return; // see CheckDisconnectMessage
    PostReceivedMessage(message);
}

void cTCPConnection::CheckDisconnectMessage(UBYTE* data, UWORD length)
{
    if (nWireFrame::IsByePayload(data, length)) {
        mByeReceived.store(true);
        if (!mByeSent.load())
            TCPDisconnect(false);
        return;
    }
    // Once this end has begun to close, only the peer's bye still counts: the bye's bounded write
    // wait runs the socket's reads, and a late hello or message handled there would call back
    // into a worker that is tearing down (and holds its own locks).
    if (mClosing.load())
        return;
    UtilMessageReceived(data, length);
}

void cTCPConnection::UtilMessageReceived(UBYTE* data, UWORD length)
{
    if (length == 0)
        return;
    const UBYTE code = data[0];
    if (code != nLink::kHello && code != nLink::kHelloAck)
        return;
    if (length < nLink::kHandshakeLength) {
        // Never read past a short message: the version and port may not be there.
        DEBUG_DIAGNOSTIC_TRACE("Handshake message %d of %d bytes is too short (%d needed); ignored, "
                               "mConnectionId = %d",
                               int(code), int(length), int(nLink::kHandshakeLength), int(GetConnectionId()));
        return;
    }
    const int version = data[1];
    const ushort port = ushort((data[2] << 8) | data[3]);
    if (code == nLink::kHello) {
        if (version == nLink::kProtocolVersion)
            emit HelloReceived(port);
        else
            DEBUG_DIAGNOSTIC_TRACE("Connection attmepted from unit using protocol version %d, no UDP connection "
                                   "established",
                                   version);
        return;
    }
    if (version == nLink::kProtocolVersion)
        emit HelloAckReceived(port);
    else
        DEBUG_ERR_TRACE("CONNECTION HELLO received with version: %d should be %d", version,
                        int(nLink::kProtocolVersion));
}

void cTCPConnection::Transmit()
{
    if (mWriteFailed.load())
        return;
    // A closing link writes what is queued itself, before its bye.
    if (mClosing.load())
        return;
    if (mSocketError.load() || !mSocket.isOpen()) {
        // Frames wait that nothing will ever write: end the link rather than sit silent.
        if (GetTransmitQueueLength() != 0)
            EndAfterWriteFailure(mSocketError.load() ? "socket error" : "socket not open");
        return;
    }
    if (!WriteQueuedFrames())
        EndAfterWriteFailure("write failed");
}

void cTCPConnection::SocketBytesWritten()
{
    // Frames left queued at the high-water mark raise no Send of their own: their turn is now.
    if (mWriteFailed.load() || mClosing.load() || mSocketError.load())
        return;
    if (!WriteQueuedFrames())
        EndAfterWriteFailure("write failed");
}

bool cTCPConnection::WriteQueuedFrames()
{
    bool failed = false;
    LockTransmitQueue();
    // The socket buffers what it is given without limit: it gets a bounded part of the queue, as
    // many whole frames as it takes while it holds less than kSocketHighWater, in one write.
    for (;;) {
        const qint64 room = kSocketHighWater - mSocket.bytesToWrite();
        if (room <= 0)
            break;
        const sTransmitSpan span = PeekTransmitFrames(ULONG(room), ~ULONG(0));
        if (span.mFrames == 0)
            break;
        const char* at = reinterpret_cast<const char*>(span.mBytes);
        qint64 left = qint64(span.mLength);
        while (left > 0) {
            const qint64 written = mSocket.write(at, left);
            if (written <= 0) {
                failed = true;
                break;
            }
            at += written;
            left -= written;
        }
        if (failed)
            break;
        PopTransmitFrames(span);
        mSentCount += span.mFrames;
    }
    UnlockTransmitQueue();
    return !failed;
}

void cTCPConnection::EndAfterWriteFailure(const char* what)
{
    if (mWriteFailed.exchange(true))
        return;
    // A stream that lost part of a frame cannot carry on quietly, and frames left in the queue
    // would never be written (later sends raise no new pass): end the link through its normal
    // disconnect, which tears the connection down.
    const ULONG dropped = DropQueuedFrames();
    DEBUG_ERR_TRACE("TCP link %d ended: %s (%s); %lu further queued frames dropped", int(GetConnectionId()), what,
                    mSocket.errorString().toUtf8().constData(), static_cast<unsigned long>(dropped));
    emit TCPConnectionDisconnected();
}

void cTCPConnection::TransmitQueueFull(ULONG frameLength)
{
    // Any thread: nothing of the socket is touched here; the teardown closes it.
    if (mWriteFailed.exchange(true))
        return;
    const ULONG waiting = GetTransmitQueueBytes();
    const ULONG dropped = DropQueuedFrames();
    DEBUG_ERR_TRACE("TCP link %d ended: transmit queue full (%lu bytes waiting for the peer, a frame of %lu more); "
                    "%lu queued frames dropped",
                    int(GetConnectionId()), static_cast<unsigned long>(waiting),
                    static_cast<unsigned long>(frameLength), static_cast<unsigned long>(dropped));
    emit TCPConnectionDisconnected();
}

bool cTCPConnection::FlushOwedFramesAndBye()
{
    if (mSocketError.load())
        DropQueuedFrames(); // nothing more is written after a socket error but the bye
    const int limit = WriteStallLimitMs();
    const int cutLimit = std::min(limit, CutWaitMs());
    const auto cut = [this] { return mByeWaitCut && mByeWaitCut->IsCut(); };
    QElapsedTimer idle;
    idle.start();
    bool byeWritten = false;
    const char* failure = nullptr;
    bool waitRanOut = false;
    for (;;) {
        if (!WriteQueuedFrames()) {
            failure = "write failed while closing";
            break;
        }
        if (!byeWritten && GetTransmitQueueLength() == 0) {
            const QByteArray bye = GetByeMessage();
            if (mSocket.write(bye) != bye.size()) {
                failure = "bye could not be written";
                break;
            }
            byeWritten = true;
        }
        if (byeWritten && mSocket.bytesToWrite() == 0) {
            if (mByeReceived.load())
                DropReceivedBytes();
            return true;
        }
        if (mSocket.state() != QAbstractSocket::ConnectedState) {
            // The peer closed its end first: what it was owed cannot reach it any more. Its own
            // doing, so no error of this link.
            DEBUG_DIAGNOSTIC_TRACE("TCP link %d: peer gone while closing, %lld bytes and %lu frames unwritten",
                                   int(GetConnectionId()), static_cast<long long>(mSocket.bytesToWrite()),
                                   static_cast<unsigned long>(DropQueuedFrames()));
            return false;
        }
        const qint64 left = (cut() ? cutLimit : limit) - idle.elapsed();
        if (left <= 0) {
            failure = "peer took nothing within the bye's wait";
            waitRanOut = true;
            break;
        }
        if (mByeReceived.load())
            DropReceivedBytes();
        // Any progress restarts the wait: only a peer that stops reading runs it out.
        if (mSocket.waitForBytesWritten(int(std::min<qint64>(left, kByeWaitSliceMs))))
            idle.restart();
    }
    if (waitRanOut && cut()) {
        // The table's teardown, not the peer's fault: no error of this link.
        DEBUG_DIAGNOSTIC_TRACE("TCP link %d closed at the teardown: the peer took nothing for %d ms (%lld bytes and "
                               "%lu frames unwritten)",
                               int(GetConnectionId()), cutLimit, static_cast<long long>(mSocket.bytesToWrite()),
                               static_cast<unsigned long>(DropQueuedFrames()));
        return false;
    }
    mWriteFailed.store(true);
    const ULONG dropped = DropQueuedFrames();
    DEBUG_ERR_TRACE("TCP link %d ended: %s (%lld bytes unwritten, wait %d ms); %lu queued frames dropped",
                    int(GetConnectionId()), failure, static_cast<long long>(mSocket.bytesToWrite()), limit,
                    static_cast<unsigned long>(dropped));
    return false;
}

void cTCPConnection::DropReceivedBytes()
{
    // Nothing after the peer's bye counts, and no readyRead comes while the bye that started this
    // close is still being handled: what the peer sends now is dropped here. Left unread, it
    // would stay in the kernel, and closing a socket with unread bytes resets the connection,
    // which throws away the frames still on their way to the peer. The kernel's part is read
    // past the socket (which is closing): at most kDropPerPass a pass, so that a peer that never
    // stops costs a bounded time, not memory.
    char piece[kReadPiece];
    while (mSocket.read(piece, sizeof piece) > 0) { }
    const int descriptor = int(mSocket.socketDescriptor());
    if (descriptor < 0)
        return;
    for (qint64 dropped = 0; dropped < kDropPerPass;) {
        const ssize_t got = ::recv(descriptor, piece, sizeof piece, MSG_DONTWAIT);
        if (got <= 0)
            break;
        dropped += got;
    }
}

void cTCPConnection::TCPDisconnect(bool lostComms)
{
    if (mClosing.exchange(true))
        return;
    if (lostComms) {
        if (mSocket.isOpen())
            mSocket.close();
    } else if (mWriteFailed.load()) {
        // The stream may end inside a frame, or the peer does not read: no bye to wait for.
        mSocket.abort();
    } else {
        // Before the writes, so nothing is queued behind the bye while it leaves.
        mByeSent.store(true);
        if (mSocket.state() == QAbstractSocket::ConnectedState && !FlushOwedFramesAndBye())
            mSocket.abort();
    }
    mClosed.store(true);
    emit TCPConnectionDisconnected();
}

#pragma once

#include "VNNet/Core/ConnectionBase.h"
#include "VNNet/Core/TransmitRoom.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>

#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class cVNNetMessage;

/// Ports, protocol version and handshake codes of the message links.
namespace nLink {

constexpr quint16 kTCPPort = 51321;
/// The serving side's datagram channel of connection id binds this plus the id.
constexpr quint16 kDatagramBasePort = 51324;
constexpr UBYTE kProtocolVersion = 3;

// First byte of a link utility message.
constexpr UBYTE kHello = 0x01;
constexpr UBYTE kHelloAck = 0x02;
constexpr UBYTE kHeartbeat = 0x03;
/// Code, version, port high byte, port low byte.
constexpr UWORD kHandshakeLength = 4;

/// Largest frame one IPv4 datagram carries (65535 less the IP and UDP headers).
constexpr ULONG kMaxDatagramFrame = 65507;

inline quint16 ServingDatagramPort(UWORD connectionId)
{
    return quint16(kDatagramBasePort + connectionId);
}

} // namespace nLink

/// A frame waiting in a transmit queue, owned by whoever holds the item.
struct sTransmitFrame
{
    std::unique_ptr<UBYTE[]> mBytes;
    ULONG mLength = 0;
};

/// Whole frames at the head of a transmit queue, back to back: the bytes stay in the queue and are
/// valid until they are popped or the queue lock is released.
struct sTransmitSpan
{
    const UBYTE* mBytes = nullptr;
    ULONG mLength = 0;
    ULONG mFrames = 0;
};

/// The frames of a transmit queue written back to back into one growing buffer, with each frame's
/// length, so that queueing a frame allocates nothing in the steady state and a pass hands the
/// socket many frames in one write. No lock of its own: the link's queue mutex guards it.
class cTransmitFrameBuffer
{
public:
    /// Room for a frame of length bytes at the tail, to be written whole before the lock is released.
    UBYTE* Append(ULONG length);
    /// Whole frames from the head while fewer than maxBytes are taken (so at least one, when any
    /// is queued), at most maxFrames.
    sTransmitSpan Peek(ULONG maxBytes, ULONG maxFrames) const;
    /// Removes the frames of span, which Peek gave since the last change.
    void Pop(const sTransmitSpan& span);
    void Clear();
    ULONG FrameCount() const { return ULONG(mLengths.size()); }
    ULONG Bytes() const { return ULONG(mTail - mHead); }

private:
    std::unique_ptr<UBYTE[]> mBytes;
    size_t mCapacity = 0;
    size_t mHead = 0; // first byte of the first frame
    size_t mTail = 0; // one past the last frame's bytes
    std::deque<ULONG> mLengths;
};

/// Common base of the TCP and UDP links: the wire framing joined to a QObject, and a transmit
/// queue that any thread may fill while only the thread the link lives on (its connection's
/// thread) writes to the socket, through the queued Send -> Transmit hand-off. Owned by the
/// connection's worker.
class cConnectionBaseQt : public QObject, public cConnectionBase
{
    Q_OBJECT

public:
    /// Bytes of frames one link may hold waiting; a frame past it is not queued (TransmitQueueFull).
    static constexpr ULONG kMaxQueuedBytes = 32UL * 1024 * 1024;

    cConnectionBaseQt();
    /// Frees every frame still queued.
    ~cConnectionBaseQt() override;

    /// Any thread: frames message and appends it, emitting Send when it is the only frame queued.
    /// False, with an error report and nothing queued, when the payload is too large to frame or
    /// the queue holds kMaxQueuedBytes (then TransmitQueueFull runs).
    bool AddMessageToTransmitQueue(const cVNNetMessage& message);
    /// Any thread: the same for a utility frame holding data.
    bool AddMessageToTransmitQueue(const UBYTE* data, UWORD length);

    using cConnectionBase::PackageMessage;
    /// The net frame of message in a new buffer the caller owns; null (length 0) with an error
    /// report when the payload is too large to frame.
    static std::unique_ptr<UBYTE[]> PackageMessage(const cVNNetMessage& message, ULONG& frameLength);
    /// The utility frame of data in a new buffer the caller owns.
    static std::unique_ptr<UBYTE[]> PackageMessage(const UBYTE* data, UWORD length, ULONG& frameLength);

    /// Queue lock held: false when the queue is empty, else moves the first frame into item (a copy
    /// the caller owns).
    bool GetNextTransmitQueueItem(sTransmitFrame& item);
    /// Queue lock held: the frames at the queue's head, in order, while fewer than maxBytes are
    /// taken (at least one frame when any is queued), at most maxFrames. They stay queued until
    /// PopTransmitFrames; the bytes are valid until then, under the same hold of the lock.
    sTransmitSpan PeekTransmitFrames(ULONG maxBytes, ULONG maxFrames) const;
    /// Queue lock held: removes the frames PeekTransmitFrames gave.
    void PopTransmitFrames(const sTransmitSpan& span);
    void LockTransmitQueue() { mQueueMutex.lock(); }
    /// Lets the queue lock go, then wakes the senders whose low-water mark the frames taken
    /// meanwhile have passed.
    void UnlockTransmitQueue();
    /// Any thread; takes the queue lock.
    ULONG GetTransmitQueueLength();
    /// Bytes of the frames queued. Any thread; takes the queue lock.
    ULONG GetTransmitQueueBytes();
    /// Any thread, takes the queue lock: Room while fewer than highWater bytes are queued;
    /// otherwise keeps waiter (once, however often it asks) and wakes it, on this link's thread
    /// once the queue lock is let go, when fewer than lowWater are or the queue is dropped.
    eTransmitRoom WatchTransmitRoom(ULONG highWater, ULONG lowWater,
                                    const std::shared_ptr<cTransmitRoomWaiter>& waiter);

    /// The seven bytes of the TCP close notice.
    static QByteArray GetByeMessage();

    /// Frames written (or, on a datagram channel, handed to the socket).
    ULONG GetSentCount() const { return mSentCount.load(); }
    bool IsClosing() const { return mClosing.load(); }
    bool IsClosed() const { return mClosed.load(); }

signals:
    /// Emitted by a producer whose frame found the queue empty; queued to Transmit.
    void Send();

public slots:
    /// The link's thread: writes every queued frame, holding the queue lock for the pass.
    virtual void Transmit() = 0;

protected:
    /// Frees every queued frame and wakes every waiting sender; returns how many frames there were.
    ULONG DropQueuedFrames();
    /// The producer's thread, no lock held: a frame of frameLength bytes found the queue full
    /// and was not queued. Here it is reported and dropped; a subclass may end the link.
    virtual void TransmitQueueFull(ULONG frameLength);
    /// A complete net frame arrived: stamps this link's id into it (and, for an inform-list add or
    /// remove, into the payload's subscriber word, so the subscriber is reached through this link)
    /// and posts it to the registry router.
    void PostReceivedMessage(cVNNetMessage& message);

private:
    /// Frames into the queue's buffer under the lock with write(at), which writes length bytes.
    template <typename tWriter>
    bool QueueFrame(ULONG length, const tWriter& write);
    /// Queue lock held: the waiters whose low-water mark the queue is now under become due.
    void CollectDueWaiters();
    static void Wake(const std::vector<std::shared_ptr<cTransmitRoomWaiter>>& waiters);

    using tRoomWaiter = std::pair<ULONG, std::shared_ptr<cTransmitRoomWaiter>>; // low-water mark, waiter

    // Innermost lock of a send: taken after the connection table's mutex and the worker's TCP or
    // UDP connection mutex, never before them.
    std::mutex mQueueMutex;
    cTransmitFrameBuffer mQueue;                                   // under mQueueMutex
    std::vector<tRoomWaiter> mRoomWaiters;                         // under mQueueMutex
    std::vector<std::shared_ptr<cTransmitRoomWaiter>> mDueWaiters; // under mQueueMutex; woken at the unlock
};

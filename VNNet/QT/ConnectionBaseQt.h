#pragma once

#include "VNNet/Core/ConnectionBase.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>

#include <deque>
#include <memory>
#include <mutex>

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

    /// Queue lock held: false when the queue is empty, else moves the first frame into item.
    bool GetNextTransmitQueueItem(sTransmitFrame& item);
    void LockTransmitQueue() { mQueueMutex.lock(); }
    void UnlockTransmitQueue() { mQueueMutex.unlock(); }
    /// Any thread; takes the queue lock.
    ULONG GetTransmitQueueLength();
    /// Bytes of the frames queued. Any thread; takes the queue lock.
    ULONG GetTransmitQueueBytes();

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
    /// Frees every queued frame; returns how many there were.
    ULONG DropQueuedFrames();
    /// The producer's thread, no lock held: a frame of frameLength bytes found the queue full
    /// and was not queued. Here it is reported and dropped; a subclass may end the link.
    virtual void TransmitQueueFull(ULONG frameLength);
    /// A complete net frame arrived: stamps this link's id into it (and, for an inform-list add or
    /// remove, into the payload's subscriber word, so the subscriber is reached through this link)
    /// and posts it to the registry router.
    void PostReceivedMessage(cVNNetMessage& message);

private:
    bool QueueFrame(std::unique_ptr<UBYTE[]> frame, ULONG length);

    // Innermost lock of a send: taken after the connection table's mutex and the worker's TCP or
    // UDP connection mutex, never before them.
    std::mutex mQueueMutex;
    std::deque<sTransmitFrame> mQueue;
    ULONG mQueuedBytes = 0; // under mQueueMutex
};

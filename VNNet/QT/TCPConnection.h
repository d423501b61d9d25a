#pragma once

#include "VNNet/QT/ConnectionBaseQt.h"

#include <QtCore/QTimer>

#include <atomic>
#include <memory>

class QTcpSocket;

/// Shortens a closing link's wait for a peer that takes nothing, from another thread: the
/// connection table's teardown (the program's end, a disconnection from an offline unit) does not
/// wait the bye's wait out for such a peer. Shared by a connection's controller, which cuts, and
/// its link, which waits.
class cByeWaitCut
{
public:
    /// Any thread: from now on the link waits at most CutWaitMs() for a peer that takes nothing.
    void Cut() { mCut.store(true); }
    bool IsCut() const { return mCut.load(); }

private:
    std::atomic<bool> mCut{false};
};

/// The framed message link over one connected TCP socket, on either side of a connection: reads
/// the socket into the framing, posts complete messages to the registry router stamped with this
/// link's connection id, writes queued frames, carries the hello handshake and the bye. Owned by
/// the connection's worker, which owns the socket; lives on the connection's thread. Sends may
/// come from any thread.
class cTCPConnection : public cConnectionBaseQt
{
    Q_OBJECT

public:
    /// How long a closing link waits for a peer that takes nothing of the frames it is owed and
    /// the bye, before it ends the link as on a write error. The wait runs on the connection's
    /// thread alone: nobody holds the dispatch lock or the table's lock for it.
    static constexpr int kByeWriteWaitMs = 30000;
    /// That wait once the table is taken down (cByeWaitCut): a peer that still reads gets the
    /// rest and the bye, one that takes nothing holds up the teardown no longer than this.
    static constexpr int kCutByeWaitMs = 250;
    /// The longest single wait of a closing link: a cut is seen within it.
    static constexpr int kByeWaitSliceMs = 250;
    /// Bytes taken from the socket per read (on the stack): many small frames per read.
    static constexpr int kReadPiece = 16384;
    /// Bytes the socket reads ahead of the framing at most (Qt's default is no limit). Every
    /// readyRead is read out, so this bounds what a peer sends once nothing reads any more (after
    /// its bye, while its owed frames leave): the kernel's window then holds it back.
    static constexpr qint64 kSocketReadAheadBytes = 256 * 1024;
    /// Bytes a closing link reads and drops at most per pass once the peer has said bye.
    static constexpr qint64 kDropPerPass = 4 * 1024 * 1024;
    /// Bytes the socket may hold unwritten before the transmit queue stops handing it frames, so
    /// that what a peer that stops reading is owed stays in the queue, whose size is bounded.
    static constexpr qint64 kSocketHighWater = 1024 * 1024;
    /// How often a link whose reading is held for a full router queue looks whether it may read.
    static constexpr int kHeldReadRetryMs = 5;

    cTCPConnection(QTcpSocket& socket, UWORD connectionId);
    ~cTCPConnection() override;

    /// Any thread: queue the handshake message carrying this side's datagram port.
    bool SendHello(UWORD udpPort);
    bool SendHelloAck(UWORD udpPort);

    /// Any thread: queue a net frame. False when the message was not queued: too large to frame
    /// (reported), or the link is ending (bye sent, closing, or a write failed).
    bool SendMessage(const cVNNetMessage& message) override;
    /// Any thread: queue a utility frame; false when the link is ending.
    bool SendMessage(const UBYTE* data, UWORD length) override;
    /// Any thread: the transmit queue's room for a long transfer; NoLink once the link is ending
    /// (it takes no more messages).
    eTransmitRoom WatchTransmitRoom(ULONG highWater, ULONG lowWater,
                                    const std::shared_ptr<cTransmitRoomWaiter>& waiter);

    void VNNetMessageReceived(cVNNetMessage& message) override;
    void UtilMessageReceived(UBYTE* data, UWORD length) override;
    void CheckDisconnectMessage(UBYTE* data, UWORD length) override;

    /// The link's thread, once: ends the link. Lost comms closes the socket without a bye, and so
    /// does a link whose writing already failed. Otherwise every frame still queued and then the
    /// bye are written, and the call returns once the socket has handed them all on; a peer that
    /// takes nothing for WriteStallLimitMs() ends the link as on a write error. Emits
    /// TCPConnectionDisconnected.
    void TCPDisconnect(bool lostComms);

    /// The wait of a closing link for a peer that takes nothing (kByeWriteWaitMs unless set).
    /// Any thread; for all links from then on.
    static void SetWriteStallLimitMs(int ms);
    static int WriteStallLimitMs();
    /// That wait once cut (kCutByeWaitMs unless set). Any thread; for all links from then on.
    static void SetCutWaitMs(int ms);
    static int CutWaitMs();
    /// Before the link closes: what may cut its wait for a peer that takes nothing.
    void SetByeWaitCut(std::shared_ptr<cByeWaitCut> cut) { mByeWaitCut = std::move(cut); }

    /// Set by the serving side's worker on a socket error other than TemporaryError; the next
    /// transmit pass then ends the link instead of writing.
    void SetSocketError(bool error) { mSocketError.store(error); }
    bool GetSocketError() const { return mSocketError.load(); }
    bool IsByeSent() const { return mByeSent.load(); }
    bool IsByeReceived() const { return mByeReceived.load(); }
    /// A write failed (or could not be tried) while frames waited; the link has reported its end.
    bool HasWriteFailed() const { return mWriteFailed.load(); }

signals:
    /// The link has ended: the socket disconnected, a bye ended it, or a write failed. May come
    /// more than once; the worker reports the end once.
    void TCPConnectionDisconnected();
    void HelloReceived(ushort RemoteUDPPort);
    void HelloAckReceived(ushort RemoteUDPPort);

public slots:
    void Transmit() override;
    void Receive();

protected:
    /// Ends the link as on a write error: a peer that stopped reading owes no unbounded memory.
    void TransmitQueueFull(ULONG frameLength) override;

private slots:
    /// The socket handed bytes on: hands it more of the queue.
    void SocketBytesWritten();

private:
    bool MayQueue() const;
    void EndAfterWriteFailure(const char* what);
    /// Writes queued frames into the socket while it holds less than kSocketHighWater unwritten;
    /// false when a write failed.
    bool WriteQueuedFrames();
    /// Closing: writes what is queued and the bye, and waits until the socket has handed all on;
    /// false, reported, when the peer took nothing for WriteStallLimitMs() or a write failed
    /// (then the link counts as failed; CutWaitMs() once the wait was cut, and then not as
    /// failed), or when the peer closed first.
    bool FlushOwedFramesAndBye();
    /// Reads and drops what the socket holds (the peer has said bye). The link's thread.
    void DropReceivedBytes();
    /// Whether reading waits for the router's queue to drain (see cRegistryRouter's input
    /// bounds); while it does, a retry is due. The link's thread.
    bool HoldReading();

    QTcpSocket& mSocket;
    std::shared_ptr<cByeWaitCut> mByeWaitCut;
    std::atomic<bool> mByeSent{false};
    std::atomic<bool> mByeReceived{false};
    std::atomic<bool> mSocketError{false};
    std::atomic<bool> mWriteFailed{false};
    // The link's thread only.
    bool mReadHeld = false;
    bool mReadHoldReported = false;
    QTimer mHeldReadRetry{this};
};

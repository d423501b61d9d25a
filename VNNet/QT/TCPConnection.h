#pragma once

#include "VNNet/QT/ConnectionBaseQt.h"

#include <atomic>

class QTcpSocket;

/// The framed message link over one connected TCP socket, on either side of a connection: reads
/// the socket into the framing, posts complete messages to the registry router stamped with this
/// link's connection id, writes queued frames, carries the hello handshake and the bye. Owned by
/// the connection's worker, which owns the socket; lives on the connection's thread. Sends may
/// come from any thread.
class cTCPConnection : public cConnectionBaseQt
{
    Q_OBJECT

public:
    /// How long the bye may take to leave when the link ends. Short, because a teardown on the
    /// main thread waits for the connection's thread (and with it for this write).
    static constexpr int kByeWriteWaitMs = 1000;
    /// Bytes taken from the socket per read.
    static constexpr int kReadPiece = 256;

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

    void VNNetMessageReceived(cVNNetMessage& message) override;
    void UtilMessageReceived(UBYTE* data, UWORD length) override;
    void CheckDisconnectMessage(UBYTE* data, UWORD length) override;

    /// The link's thread, once: ends the link. Lost comms closes the socket without a bye;
    /// otherwise the bye is written straight to the socket (waiting at most kByeWriteWaitMs).
    /// Emits TCPConnectionDisconnected.
    void TCPDisconnect(bool lostComms);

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

private:
    bool MayQueue() const;
    void EndAfterWriteFailure(const char* what);

    QTcpSocket& mSocket;
    std::atomic<bool> mByeSent{false};
    std::atomic<bool> mByeReceived{false};
    std::atomic<bool> mSocketError{false};
    std::atomic<bool> mWriteFailed{false};
};

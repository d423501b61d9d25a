#pragma once

#include "VNNet/QT/ConnectionBaseQt.h"

#include <QtCore/QByteArray>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QUdpSocket>

#include <atomic>

/// The datagram channel beside a TCP link: one frame per datagram, to and from the TCP peer's
/// address and the port the peer announced in the handshake; anything else is ignored. Owned by
/// the connection's worker; lives on the connection's thread. Sends may come from any thread.
class cUDPConnection : public cConnectionBaseQt
{
    Q_OBJECT

public:
    /// Binds localPort on every IPv4 address, falling back to a free port (reported) when it is
    /// taken. The connecting side passes 0, the serving side nLink::ServingDatagramPort(id).
    cUDPConnection(UWORD connectionId, QHostAddress peer, quint16 localPort);
    ~cUDPConnection() override;

    /// The bound port (0 when nothing could be bound); what the handshake announces.
    UWORD GetLocalPortNumber() const { return mLocalPort; }
    UWORD GetRemotePortNumber() const { return mPeerPort.load(); }
    /// The link's thread: the peer's datagram port from its handshake; with registerForLostComms,
    /// starts the heartbeat for this connection through the connection table.
    void SetRemotePortNumber(UWORD port, bool registerForLostComms);

    /// Any thread: queue one datagram. False when not queued: closing or peer port not yet known
    /// (silently), or the frame would not fit one datagram (reported).
    bool SendMessage(const cVNNetMessage& message) override;
    bool SendMessage(const UBYTE* data, UWORD length) override;

    void VNNetMessageReceived(cVNNetMessage& message) override;
    /// Hands the message to the connection table (heartbeats and the like).
    void UtilMessageReceived(UBYTE* data, UWORD length) override;
    /// There is no bye on a datagram channel: every utility message goes to UtilMessageReceived.
    void CheckDisconnectMessage(UBYTE* data, UWORD length) override;

    /// The link's thread, once: stops receiving and closes the socket.
    void UDPDisconnect(bool lostComms);
    bool IsClosedForLostComms() const { return mClosedForLostComms.load(); }
    /// Datagrams dropped for coming from elsewhere than the peer (or before its port was known).
    ULONG GetIgnoredDatagramCount() const { return mIgnoredDatagrams.load(); }
    /// Messages dropped because the router's queue was past its input bounds.
    ULONG GetDroppedWhileFullCount() const { return mDroppedWhileFull.load(); }

public slots:
    void Transmit() override;
    void ReadPendingDatagrams();

private:
    bool Fits(ULONG frameLength, const char* what) const;

    QUdpSocket mSocket;
    const QHostAddress mPeerAddress;
    UWORD mLocalPort = 0;
    std::atomic<UWORD> mPeerPort{0};
    std::atomic<ULONG> mIgnoredDatagrams{0};
    std::atomic<ULONG> mDroppedWhileFull{0};
    QByteArray mDatagram; // reused for every datagram read
};

/*
 * Carries frames as single datagrams between the transmit queue and one bound UDP socket. Arriving
 * datagrams are filtered by sender, then parsed; net messages go on to the registry router and
 * utility messages to the link table. Both directions stay shut until SetRemotePortNumber stores a
 * nonzero port: sends return false and arrivals are counted as ignored. UDPDisconnect sets
 * mClosing, which the send methods and Transmit test, so frames still queued at that point are
 * dropped, not sent.
 */
#include "VNNet/QT/UDPConnection.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/QT/LinkTableInterface.h"

namespace {

// Compares the IPv4 values, so an IPv4-mapped IPv6 address equals its plain IPv4 form, which
// QHostAddress's own == treats as different. Both flags are needed because a failed conversion
// yields 0: without them two addresses with no IPv4 form would match.
bool SameIPv4(const QHostAddress& a, const QHostAddress& b)
{
    bool aOk = false;
    bool bOk = false;
    const quint32 aV4 = a.toIPv4Address(&aOk);
    const quint32 bV4 = b.toIPv4Address(&bOk);
    return aOk && bOk && aV4 == bV4;
}

} // namespace

cUDPConnection::cUDPConnection(UWORD connectionId, QHostAddress peer, quint16 localPort)
    : mSocket(this)
    , mPeerAddress(peer)
{
    SetConnectionId(connectionId);
    // Not shared: a port another channel holds must fail here, not be silently shared.
    if (!mSocket.bind(QHostAddress::AnyIPv4, localPort, QAbstractSocket::DontShareAddress)) {
        DEBUG_DIAGNOSTIC_TRACE("UDP Bind on %d Failed. Trying to use ephemeral port", int(localPort));
        if (!mSocket.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress))
            DEBUG_ERR_TRACE("UDP Bind Failed.");
    }
    // Read back after binding because the fallback lets the system choose the port, which then
    // differs from localPort.
    mLocalPort = mSocket.localPort();
    connect(&mSocket, &QUdpSocket::readyRead, this, &cUDPConnection::ReadPendingDatagrams);
}

cUDPConnection::~cUDPConnection()
{
    // Set before the queue is emptied, so a send that starts from here on is refused instead of
    // adding a frame behind the drop.
    mClosing.store(true);
    DropQueuedFrames();
}

void cUDPConnection::SetRemotePortNumber(UWORD port, bool registerForLostComms)
{
    // Stored before the registration below, so that a message sent as a result of it is not
    // refused for a zero port.
    mPeerPort.store(port);
    if (!registerForLostComms)
        return;
    if (cLinkTableInterface* table = GetLinkTableInterface())
        table->RegisterConnectionWithLostComms(GetConnectionId());
}

bool cUDPConnection::Fits(ULONG frameLength, const char* what) const
{
    // The length tested includes the framing overhead the callers add, so the largest net message
    // is kMaxDatagramFrame less kNetOverhead. A frame exactly at the limit passes.
    if (frameLength <= nLink::kMaxDatagramFrame)
        return true;
    DEBUG_ERR_TRACE("%s frame of %lu bytes does not fit one datagram (at most %lu); not sent, mConnectionId = %d", what,
                    static_cast<unsigned long>(frameLength), static_cast<unsigned long>(nLink::kMaxDatagramFrame),
                    int(GetConnectionId()));
    return false;
}

bool cUDPConnection::SendMessage(const cVNNetMessage& message)
{
    // A message sent before the handshake has brought the port is refused, not held back for
    // later; the caller has to send it again.
    if (mClosing.load() || mPeerPort.load() == 0)
        return false;
    if (!Fits(ULONG(message.GetLength()) + nWireFrame::kNetOverhead, "Net"))
        return false;
    return AddMessageToTransmitQueue(message);
}

bool cUDPConnection::SendMessage(const UBYTE* data, UWORD length)
{
    if (mClosing.load() || mPeerPort.load() == 0)
        return false;
    if (!Fits(ULONG(length) + nWireFrame::kUtilOverhead, "Utility"))
        return false;
    return AddMessageToTransmitQueue(data, length);
}

void cUDPConnection::ReadPendingDatagrams()
{
    while (mSocket.hasPendingDatagrams()) {
        const qint64 size = mSocket.pendingDatagramSize();
        // The size is -1 when it cannot be told, hence the clamp to 0. An empty datagram is still
        // read below, because left pending it would keep this loop running forever.
        mDatagram.resize(int(size > 0 ? size : 0));
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 got = mSocket.readDatagram(mDatagram.data(), mDatagram.size(), &sender, &senderPort);
        if (got < 0)
            break;
        const UWORD peerPort = mPeerPort.load();
        // Tested after the read, so a foreign datagram is already off the socket. The test for 0
        // is needed on its own: a datagram with source port 0 would otherwise match a port not yet
        // set.
        if (peerPort == 0 || senderPort != peerPort || !SameIPv4(sender, mPeerAddress)) {
            ++mIgnoredDatagrams;
            continue;
        }
        MessageReceived(reinterpret_cast<const UBYTE*>(mDatagram.constData()), unsigned(got));
        // One frame per datagram: a frame cut short ends with its datagram.
        AbandonPartialFrame();
    }
}

void cUDPConnection::VNNetMessageReceived(cVNNetMessage& message)
{
    // Datagrams may be lost anyway: while the router's queue is past its input bounds they are,
    // rather than grow it without bound for a peer that sends faster than it is served.
    if (gRegistryRouter && gRegistryRouter->InputQueueFull()) {
        // fetch_add returns the count before the increment, so the first drop on this link is
        // reported and later ones only raise the counter.
        if (mDroppedWhileFull.fetch_add(1) == 0)
            DEBUG_ERR_TRACE("UDP link %d: messages dropped while the message queue is full (%u messages queued)",
                            int(GetConnectionId()), gRegistryRouter->GetNumberOfMessagesInBuffer());
        return;
    }
    PostReceivedMessage(message);
}

void cUDPConnection::CheckDisconnectMessage(UBYTE* data, UWORD length)
{
    UtilMessageReceived(data, length);
}

void cUDPConnection::UtilMessageReceived(UBYTE* data, UWORD length)
{
    if (length == 0) {
        // The table reads the first byte; an empty message has none.
        DEBUG_DIAGNOSTIC_TRACE("Empty utility datagram ignored, mConnectionId = %d", int(GetConnectionId()));
        return;
    }
    if (cLinkTableInterface* table = GetLinkTableInterface())
        table->UtilityMessageReceived(data, int(length), GetConnectionId());
}

void cUDPConnection::Transmit()
{
    if (mClosing.load()) {
        DropQueuedFrames();
        return;
    }
    const UWORD peerPort = mPeerPort.load();
    // Held over the whole loop: each span points into the queue's buffer and must stay valid until
    // PopTransmitFrames has released it.
    LockTransmitQueue();
    // One datagram per frame, written from the queue's buffer.
    for (sTransmitSpan frame = PeekTransmitFrames(~ULONG(0), 1); frame.mFrames != 0;
         frame = PeekTransmitFrames(~ULONG(0), 1)) {
        const qint64 result = mSocket.writeDatagram(reinterpret_cast<const char*>(frame.mBytes), qint64(frame.mLength),
                                                    mPeerAddress, peerPort);
        // A failed write gives -1, which also differs from the length. Network and temporary
        // errors pass without a report, as losses a datagram channel has to expect.
        if (result != qint64(frame.mLength)) {
            const QAbstractSocket::SocketError error = mSocket.error();
            if (error != QAbstractSocket::NetworkError && error != QAbstractSocket::TemporaryError)
                DEBUG_ERR_TRACE("Error writing datagram %ld %lu %d", long(result),
                                static_cast<unsigned long>(frame.mLength), int(error));
        }
        // Popped whether or not the write succeeded; otherwise the next peek would return the same
        // frame and a failing one would block those behind it.
        PopTransmitFrames(frame);
        ++mSentCount; // a lost datagram is not sent again
    }
    UnlockTransmitQueue();
}

void cUDPConnection::UDPDisconnect(bool lostComms)
{
    // The exchange lets the first call alone through, so its reason stands: UDPDisconnect(true)
    // followed by UDPDisconnect(false) leaves IsClosedForLostComms() true.
    if (mClosing.exchange(true))
        return;
    mClosedForLostComms.store(lostComms);
    disconnect(&mSocket, &QUdpSocket::readyRead, this, &cUDPConnection::ReadPendingDatagrams);
    if (mSocket.isOpen())
        mSocket.close();
}

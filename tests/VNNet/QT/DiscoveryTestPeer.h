#pragma once

#include "VNNet/QT/UnitFinder.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QUdpSocket>

#include <ostream>

inline void PrintTo(const sUnit& unit, std::ostream* os)
{
    *os << "{" << unit.mAddress.toString().toStdString() << ", \"" << unit.mName.toStdString() << "\", \""
        << unit.mFindString.toStdString() << "\", \"" << unit.mVersion.toStdString() << "\"}";
}

inline bool operator==(const sUnit& a, const sUnit& b)
{
    return a.mAddress == b.mAddress && a.mName == b.mName && a.mFindString == b.mFindString && a.mVersion == b.mVersion;
}

namespace vntest {

/// A UDP socket on a loopback address and a free port that sends and collects datagrams.
class cLoopbackPeer
{
public:
    explicit cLoopbackPeer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
    {
        mBound = mSocket.bind(address, 0, QAbstractSocket::DontShareAddress);
    }

    bool IsBound() const { return mBound; }
    quint16 Port() const { return mSocket.localPort(); }
    QHostAddress Address() const { return mSocket.localAddress(); }

    bool SendTo(quint16 port, const QByteArray& datagram)
    {
        return mSocket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port) == datagram.size();
    }

    /// Waits until at least count datagrams have arrived in all.
    bool WaitForDatagrams(int count)
    {
        return WaitUntil([&] {
            Drain();
            return mReceived.size() >= count;
        });
    }

    /// Everything received so far, after reading what is pending.
    QList<QByteArray> Received()
    {
        Drain();
        return mReceived;
    }

    /// The port each received datagram came from, in the same order.
    QList<quint16> SenderPorts()
    {
        Drain();
        return mSenderPorts;
    }

private:
    void Drain()
    {
        while (mSocket.hasPendingDatagrams()) {
            QByteArray datagram(int(mSocket.pendingDatagramSize()), '\0');
            quint16 senderPort = 0;
            if (mSocket.readDatagram(datagram.data(), datagram.size(), nullptr, &senderPort) < 0)
                break;
            mReceived.append(datagram);
            mSenderPorts.append(senderPort);
        }
    }

    QUdpSocket mSocket;
    bool mBound = false;
    QList<QByteArray> mReceived;
    QList<quint16> mSenderPorts;
};

/// Whether nobody on this host holds the UDP port.
inline bool UdpPortIsFree(quint16 port)
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::Any, port, QAbstractSocket::DontShareAddress);
}

} // namespace vntest

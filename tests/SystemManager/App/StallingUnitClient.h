#pragma once

// Raw clients of a unit's TCP port, written from the plain socket calls and the wire format;
// among them one that asks and never reads, so that the port's end of its connection soon owes it
// replies that no buffer on the way takes any more.

#include "tests/support/RawUnitPeer.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>

namespace vntest {

/// The net frame of a request from source (handle 1 unless given), as the unit port's wire format
/// has it.
inline QByteArray UnitRequestFrame(uint16_t destination, uint16_t method, const QByteArray& payload,
                                   uint16_t source = 1)
{
    return cRawUnitPeer::Frame(destination, source, method, payload);
}

/// A socket connected to port on the loopback address, then made non-blocking; -1 when the
/// connection fails. receiveWindow: the receive buffer in bytes, set before connecting (0: the
/// system's).
inline int ConnectToLoopback(quint16 port, int receiveWindow = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (receiveWindow > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveWindow, sizeof receiveWindow);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

/// A client of the unit port written from the plain socket calls and the wire format: the hello,
/// then requests to the unit's objects, each answer cut from the byte stream.
class cRawUnitClient
{
public:
    /// Connected to the port on the loopback address (the unit port unless given).
    explicit cRawUnitClient(quint16 port = 51321)
        : mFd(ConnectToLoopback(port))
    {
    }
    ~cRawUnitClient()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    cRawUnitClient(const cRawUnitClient&) = delete;
    cRawUnitClient& operator=(const cRawUnitClient&) = delete;
    bool IsConnected() const { return mFd >= 0; }

    bool Send(const QByteArray& bytes)
    {
        return ::send(mFd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    /// Sends bytes however many sends the socket takes, reading (and keeping) the answers
    /// meanwhile so that the unit is never held up by a full window.
    bool SendAll(const QByteArray& bytes, int timeoutMs = 10000)
    {
        int sent = 0;
        return WaitUntil(
            [&] {
                const ssize_t done =
                    ::send(mFd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (done > 0)
                    sent += int(done);
                Read();
                return sent == bytes.size();
            },
            timeoutMs);
    }
    /// The hello with datagram port 0xBEEF; true when the unit answers with its hello-ack.
    bool Hello()
    {
        if (!Send(QByteArray("\xE0\x00\x04\x01\x03\xBE\xEF\xE7", 8)))
            return false;
        WaitUntil([&] {
            Read();
            return mBuffer.size() >= 8;
        });
        const bool ack = mBuffer.startsWith(QByteArray("\xE0\x00\x04\x02\x03", 5)) && mBuffer.size() >= 8 &&
                         uchar(mBuffer[7]) == 0xE7;
        mBuffer.remove(0, 8);
        return ack;
    }
    struct sReply
    {
        bool mReceived = false;
        uint16_t mDestination = 0;
        uint16_t mMethod = 0;
        QByteArray mPayload;
    };
    /// Sends a request from handle 1 and waits for the net frame addressed back to it, behind
    /// whatever the unit still has to answer before it.
    sReply Ask(uint16_t destination, uint16_t method, const QByteArray& payload, int timeoutMs = 5000)
    {
        sReply reply;
        if (!Send(UnitRequestFrame(destination, method, payload)))
            return reply;
        WaitUntil(
            [&] {
                Read();
                return TakeFrame(reply);
            },
            timeoutMs);
        return reply;
    }

private:
    void Read()
    {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = ::recv(mFd, chunk, sizeof chunk, 0)) > 0)
            mBuffer.append(chunk, int(got));
    }
    /// Cuts frames off the buffer up to the first net frame to handle 1: true when there was one.
    bool TakeFrame(sReply& reply)
    {
        sWireFrame frame;
        while (TakeWireFrame(mBuffer, frame)) {
            if (!frame.mNet || frame.mDestination != 1)
                continue;
            reply.mReceived = true;
            reply.mDestination = frame.mDestination;
            reply.mMethod = frame.mMethod;
            reply.mPayload = frame.mPayload;
            return true;
        }
        return false;
    }

    int mFd;
    QByteArray mBuffer;
};

class cStallingUnitClient
{
public:
    /// Connects to the port on the loopback address with a small receive window, and says hello as
    /// a client does (a peer without one is closed after the hello's deadline).
    explicit cStallingUnitClient(quint16 port)
        : mFd(ConnectToLoopback(port, 4096))
        , mPort(port)
    {
        if (mFd >= 0 && ::send(mFd, "\xE0\x00\x04\x01\x03\xBE\xEF\xE7", 8, MSG_NOSIGNAL) != 8) {
            ::close(mFd);
            mFd = -1;
        }
    }
    ~cStallingUnitClient()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    cStallingUnitClient(const cStallingUnitClient&) = delete;
    cStallingUnitClient& operator=(const cStallingUnitClient&) = delete;

    bool IsConnected() const { return mFd >= 0; }
    /// The bytes the port's end held at the last look.
    long long Queued() const { return mQueued; }

    /// Lets time pass, in milliseconds: a plain sleep, or for a unit served on this thread, its
    /// events.
    using tPause = std::function<void(int)>;

    /// Asks the unit to find an object, over and over without reading the answers, until the
    /// port's end of the connection holds owed bytes that stay put; false when it never does.
    bool AskUntilStalled(const tPause& pause = [](int ms) { ::usleep(useconds_t(ms) * 1000); })
    {
        QByteArray finds;
        for (int i = 0; i < 4000; ++i)
            finds += UnitRequestFrame(0, 4 /* find object */, QByteArray("Box Identification", 19));
        int unmoved = 0;
        for (int round = 0; round < 400 && unmoved < 5; ++round) {
            pause(50);
            if (!SendAll(finds, pause))
                return false;
            const long long now = PortSendQueue();
            unmoved = now > 0 && now == mQueued ? unmoved + 1 : 0;
            mQueued = now;
        }
        return unmoved == 5;
    }

private:
    quint16 LocalPort() const
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        return ::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? ntohs(address.sin_port) : 0;
    }

    /// Bytes the port's end of this connection holds in the kernel, unsent or unacknowledged (the
    /// send queue `ss` shows); -1 when the connection is not listed.
    long long PortSendQueue() const
    {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return -1;
        const auto port = [](quint16 number) {
            return QByteArray(":") + QByteArray::number(number, 16).toUpper().rightJustified(4, '0');
        };
        const QByteArray local = port(mPort);
        const QByteArray remote = port(LocalPort());
        for (const QByteArray& line : table.readAll().split('\n')) {
            // sl local_address rem_address st tx_queue:rx_queue ...
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 4 && fields[1].endsWith(local) && fields[2].endsWith(remote))
                return fields[4].split(':').value(0).toLongLong(nullptr, 16);
        }
        return -1;
    }

    /// Sends all of bytes, pausing while the socket is full; false when the link fails or stays
    /// full for ten seconds (the unit reads everything it is sent).
    bool SendAll(const QByteArray& bytes, const tPause& pause)
    {
        for (int sent = 0, pauses = 0; sent < bytes.size();) {
            const ssize_t put = ::send(mFd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (put > 0) {
                sent += int(put);
                pauses = 0;
                continue;
            }
            if ((put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || ++pauses > 1000)
                return false;
            pause(10);
        }
        return true;
    }

    int mFd;
    quint16 mPort;
    long long mQueued = -1;
};

} // namespace vntest

#pragma once

#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/QT/FrameworkLifecycle.h"
#include "VNNet/QT/LinkTableInterface.h"
#include "VNNet/QT/TCPConnection.h"
#include "VNNet/QT/UDPConnection.h"
#include "tests/support/TestSupport.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vntest {

inline QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

inline cVNNetMessage MakeMessage(UWORD connectionId, UWORD destination, UWORD source, UWORD method,
                                 const QByteArray& payload = {})
{
    cVNNetMessage message;
    message.SetConnectionId(connectionId);
    message.SetDestination(destination);
    message.SetSource(source);
    message.SetMethod(method);
    message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
    return message;
}

/// The hello a client sends as soon as it is connected (its datagram port 0xBEEF): a peer without
/// one is closed after the hello's deadline.
inline std::vector<UBYTE> ClientHello()
{
    return {0xE0, 0x00, 0x04, nLink::kHello, nLink::kProtocolVersion, 0xBE, 0xEF, 0xE7};
}

/// A plain blocking TCP socket connected to port on 127.0.0.1, for a peer on a thread of its own
/// that reads or writes whatever this process's threads are doing; -1 when it could not connect.
inline int ConnectBlockingLoopback(quint16 port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return socket;
    if (socket >= 0)
        ::close(socket);
    return -1;
}

/// The framework as the program runs it, with its TCP server on a free port, but without ticks,
/// a heartbeat or a system builder: nothing runs but what a peer's messages set going.
inline sFrameworkSettings ServingFramework()
{
    sFrameworkSettings settings;
    settings.mSystemBuilder = false;
    settings.mHeartbeat = false;
    settings.mTicks = false;
    settings.mTCPServer = true;
    settings.mTCPServerPort = 0;
    return settings;
}

/// A peer that connects to port on 127.0.0.1, says hello as a client does and writes bytes as fast
/// as the kernel takes them, blocking while it takes nothing. What the process sends back is read
/// on a thread of its own, so that the process's sending never waits on the peer, and handed to
/// onRead (or dropped).
class cFloodingPeer
{
public:
    using tReader = std::function<void(const UBYTE* bytes, unsigned length)>;

    cFloodingPeer(quint16 port, std::vector<UBYTE> bytes, tReader onRead = {})
        : mBytes(ClientHello())
        , mOnRead(std::move(onRead))
    {
        mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
        mSocket = ConnectBlockingLoopback(port);
        mConnected = mSocket >= 0;
        if (!mConnected)
            return;
        mWriter = std::thread([this] { WriteAll(); });
        mReader = std::thread([this] { ReadAll(); });
    }
    ~cFloodingPeer()
    {
        if (!mConnected)
            return;
        ::shutdown(mSocket, SHUT_RDWR); // a write or read still blocked ends
        mWriter.join();
        mReader.join();
        ::close(mSocket);
    }
    cFloodingPeer(const cFloodingPeer&) = delete;
    cFloodingPeer& operator=(const cFloodingPeer&) = delete;

    bool Connected() const { return mConnected; }
    /// Every byte written (the last ones may be taken before the write call has returned).
    bool Finished() const { return mFinished.load(); }
    bool Failed() const { return mFailed.load(); }

private:
    void WriteAll()
    {
        size_t at = 0;
        while (at < mBytes.size()) {
            const ssize_t wrote = ::send(mSocket, mBytes.data() + at, mBytes.size() - at, MSG_NOSIGNAL);
            if (wrote <= 0) {
                mFailed = true;
                break;
            }
            at += size_t(wrote);
        }
        mFinished = true;
    }
    void ReadAll()
    {
        UBYTE piece[4096];
        ssize_t got = 0;
        while ((got = ::recv(mSocket, piece, sizeof piece, 0)) > 0)
            if (mOnRead)
                mOnRead(piece, unsigned(got));
    }

    int mSocket = -1;
    bool mConnected = false;
    std::vector<UBYTE> mBytes;
    tReader mOnRead;
    std::thread mWriter;
    std::thread mReader;
    std::atomic<bool> mFinished{false};
    std::atomic<bool> mFailed{false};
};

/// Whether socket has taken everything the kernel held for it and handed it on.
inline bool Drained(QTcpSocket& socket)
{
    int pending = 0;
    ::ioctl(int(socket.socketDescriptor()), FIONREAD, &pending);
    return pending == 0 && socket.bytesAvailable() == 0;
}

/// One end of a link as a connection worker holds it: the socket, its TCP link and, after the
/// handshake, its datagram channel. Lives on the thread that made it (the test's main thread).
struct sLinkEnd
{
    std::unique_ptr<QTcpSocket> mSocket; // declared first: outlives the links built on it
    std::unique_ptr<cTCPConnection> mTCP;
    std::unique_ptr<cUDPConnection> mUDP;
    int mDisconnects = 0;

    void Adopt(std::unique_ptr<QTcpSocket> socket, UWORD connectionId)
    {
        mSocket = std::move(socket);
        mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        mTCP = std::make_unique<cTCPConnection>(*mSocket, connectionId);
        QObject::connect(mTCP.get(), &cTCPConnection::TCPConnectionDisconnected, [this] { ++mDisconnects; });
    }
};

/// A connection table that serves accepted sockets as the serving side's worker would (a TCP link
/// with id mNextId; on the hello a datagram channel on mDatagramPort(id) and the hello-ack) and
/// records heartbeat registrations and datagram utility messages. Installs itself while it lives.
class cFakeLinkTable : public cLinkTableInterface
{
public:
    cFakeLinkTable() { SetLinkTableInterface(this); }
    ~cFakeLinkTable() override { SetLinkTableInterface(nullptr); }

    void IncomingRemoteConnection(qintptr descriptor) override
    {
        auto socket = std::make_unique<QTcpSocket>();
        if (!socket->setSocketDescriptor(descriptor))
            return;
        mServed.push_back(std::make_unique<sLinkEnd>());
        sLinkEnd& end = *mServed.back();
        end.Adopt(std::move(socket), mNextId);
        const UWORD id = mNextId;
        QObject::connect(end.mTCP.get(), &cTCPConnection::HelloReceived, [this, &end, id](ushort port) {
            end.mUDP = std::make_unique<cUDPConnection>(id, end.mSocket->peerAddress(), mDatagramPort(id));
            end.mUDP->SetRemotePortNumber(port, true);
            end.mTCP->SendHelloAck(end.mUDP->GetLocalPortNumber());
        });
    }
    void RegisterConnectionWithLostComms(UWORD connectionId) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRegistered.push_back(connectionId);
    }
    void UtilityMessageReceived(UBYTE* data, int length, UWORD connectionId) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mUtility.push_back({connectionId, QByteArray(reinterpret_cast<const char*>(data), length)});
    }

    std::vector<UWORD> Registered() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRegistered;
    }
    std::vector<std::pair<UWORD, QByteArray>> Utility() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mUtility;
    }

    UWORD mNextId = 5;
    std::function<quint16(UWORD)> mDatagramPort = [](UWORD) { return quint16(0); };
    std::vector<std::unique_ptr<sLinkEnd>> mServed;

private:
    mutable std::mutex mMutex;
    std::vector<UWORD> mRegistered;
    std::vector<std::pair<UWORD, QByteArray>> mUtility;
};

/// A plain TCP peer on 127.0.0.1 that reads and writes raw bytes: the far end of a link under test.
class cRawPeer
{
public:
    cRawPeer() { mServer.listen(QHostAddress::LocalHost, 0); }

    /// Connects socket to this peer and accepts it; false when either side failed.
    bool Accept(QTcpSocket& socket)
    {
        socket.connectToHost(QHostAddress::LocalHost, mServer.serverPort());
        if (!WaitUntil(
                [&] { return socket.state() == QAbstractSocket::ConnectedState && mServer.hasPendingConnections(); }))
            return false;
        mSocket.reset(mServer.nextPendingConnection());
        mSocket->setParent(nullptr);
        mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }
    /// Waits until count bytes arrived in all and returns them.
    QByteArray ReadBytes(int count, int timeoutMs = 5000)
    {
        WaitUntil(
            [&] {
                mReceived.append(mSocket->readAll());
                return mReceived.size() >= count;
            },
            timeoutMs);
        return mReceived;
    }
    /// Writes bytes in pieces of pieceSize; each piece is read by receiver (the socket under test)
    /// before the next is written, so the link sees every piece as a chunk of its own.
    void Write(const QByteArray& bytes, int pieceSize, QTcpSocket& receiver)
    {
        for (int at = 0; at < bytes.size(); at += pieceSize) {
            mSocket->write(bytes.mid(at, pieceSize));
            mSocket->flush();
            WaitUntil([&] { return mSocket->bytesToWrite() == 0 && Drained(receiver); });
        }
    }
    QTcpSocket& Socket() { return *mSocket; }
    QByteArray& Received() { return mReceived; }

private:
    QTcpServer mServer;
    std::unique_ptr<QTcpSocket> mSocket;
    QByteArray mReceived;
};

/// A slow link between this process's links and a TCP port on 127.0.0.1, as a relay: whoever
/// connects to Port() is joined to target, and each way the relay reads from one side no faster
/// than bytesPerSecond (0: as fast as it can) and writes what it read to the other, so that the
/// sender meets the back-pressure of a slow network. Its sockets take in kReceiveBuffer at most
/// (the loopback's own would take tens of MiB), so that Hold, which stops it reading the target's
/// side until released, is soon felt as a peer that reads nothing. Every connection it takes ends
/// with it.
class cSlowLinkRelay
{
public:
    static constexpr int kReceiveBuffer = 256 * 1024;

    cSlowLinkRelay(quint16 target, qint64 bytesPerSecond)
        : mTarget(target)
        , mRate(bytesPerSecond)
    {
        mListener = SmallBufferSocket();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* at = reinterpret_cast<sockaddr*>(&address);
        if (mListener < 0 || ::bind(mListener, at, length) != 0 || ::listen(mListener, 8) != 0 ||
            ::getsockname(mListener, at, &length) != 0)
            return;
        mPort = ntohs(address.sin_port);
        mAcceptor = std::thread([this] { AcceptAll(); });
    }
    ~cSlowLinkRelay()
    {
        Hold(false);
        mEnding = true;
        if (mListener >= 0)
            ::shutdown(mListener, SHUT_RDWR); // the blocked accept returns
        if (mAcceptor.joinable())
            mAcceptor.join();
        {
            std::lock_guard<std::mutex> lock(mMutex);
            for (int socket : mSockets)
                ::shutdown(socket, SHUT_RDWR);
        }
        for (std::thread& pump : mPumps)
            pump.join();
        for (int socket : mSockets)
            ::close(socket);
        if (mListener >= 0)
            ::close(mListener);
    }
    cSlowLinkRelay(const cSlowLinkRelay&) = delete;
    cSlowLinkRelay& operator=(const cSlowLinkRelay&) = delete;

    /// 0 when it could not listen.
    quint16 Port() const { return mPort; }
    /// Any thread: whether the relay stops taking what the target sends.
    void Hold(bool held)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHeld = held;
        mHeldChanged.notify_all();
    }

private:
    /// Set before the connection, so that the window is made to fit (accepted sockets inherit it).
    static int SmallBufferSocket()
    {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int size = kReceiveBuffer;
        if (socket >= 0)
            ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        return socket;
    }
    static int Connect(quint16 port)
    {
        const int socket = SmallBufferSocket();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return socket;
        if (socket >= 0)
            ::close(socket);
        return -1;
    }
    void AcceptAll()
    {
        for (;;) {
            const int client = ::accept(mListener, nullptr, nullptr);
            if (client < 0 || mEnding.load()) {
                if (client >= 0)
                    ::close(client);
                return;
            }
            const int server = Connect(mTarget);
            std::lock_guard<std::mutex> lock(mMutex);
            mSockets.push_back(client);
            if (server < 0) {
                ::shutdown(client, SHUT_RDWR);
                continue;
            }
            mSockets.push_back(server);
            mPumps.emplace_back([this, client, server] { Pump(client, server, false); });
            mPumps.emplace_back([this, client, server] { Pump(server, client, true); });
        }
    }
    void Pump(int from, int to, bool holdable)
    {
        char piece[16384];
        auto due = std::chrono::steady_clock::now();
        for (;;) {
            if (holdable) {
                std::unique_lock<std::mutex> lock(mMutex);
                mHeldChanged.wait(lock, [this] { return !mHeld || mEnding.load(); });
            }
            const ssize_t got = ::recv(from, piece, sizeof piece, 0);
            if (got <= 0)
                break;
            bool sent = true;
            for (ssize_t at = 0; at < got && sent;) {
                const ssize_t wrote = ::send(to, piece + at, size_t(got - at), MSG_NOSIGNAL);
                sent = wrote > 0;
                at += sent ? wrote : 0;
            }
            if (!sent)
                break;
            // The link's speed: each piece takes its time at the rate, and a pause earns no burst.
            if (mRate > 0) {
                due =
                    std::max(due, std::chrono::steady_clock::now()) + std::chrono::microseconds(got * 1000000 / mRate);
                std::this_thread::sleep_until(due);
            }
        }
        // One side gone: so is the other.
        ::shutdown(from, SHUT_RDWR);
        ::shutdown(to, SHUT_RDWR);
    }

    const quint16 mTarget;
    const qint64 mRate;
    int mListener = -1;
    quint16 mPort = 0;
    std::atomic<bool> mEnding{false};
    std::thread mAcceptor;
    std::mutex mMutex;
    std::condition_variable mHeldChanged;
    bool mHeld = false;              // under mMutex
    std::vector<int> mSockets;       // under mMutex until the acceptor has ended
    std::vector<std::thread> mPumps; // under mMutex until the acceptor has ended
};

} // namespace vntest

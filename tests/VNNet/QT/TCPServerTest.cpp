// The TCP server: an independent client written with plain POSIX sockets talks to it byte by
// byte; the fixed port; a port that cannot be had; a socket nobody can serve.
#include "VNNet/QT/VNNetTCPServer.h"

#include "tests/VNNet/Core/RouterTestSupport.h"
#include "tests/VNNet/QT/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using vntest::Bytes;

/// A blocking-free TCP client on 127.0.0.1 built from the plain socket calls.
class cPosixClient
{
public:
    explicit cPosixClient(quint16 port)
    {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mConnected = ::connect(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        int flag = 1;
        ::setsockopt(mFd, IPPROTO_TCP, 1 /* TCP_NODELAY */, &flag, sizeof flag);
        ::fcntl(mFd, F_SETFL, ::fcntl(mFd, F_GETFL) | O_NONBLOCK);
    }
    ~cPosixClient() { ::close(mFd); }
    bool IsConnected() const { return mConnected; }

    /// Sends bytes one send() per byte; after each, waits until the server's socket has taken it.
    bool SendByteByByte(const QByteArray& bytes, QTcpSocket& serverSide)
    {
        for (char byte : bytes) {
            if (::send(mFd, &byte, 1, MSG_NOSIGNAL) != 1)
                return false;
            if (!vntest::WaitUntil([&] { return vntest::Drained(serverSide); }))
                return false;
        }
        return true;
    }
    /// Collects what arrives until count bytes are in.
    QByteArray Receive(int count)
    {
        vntest::WaitUntil([&] {
            char buffer[512];
            const ssize_t got = ::recv(mFd, buffer, sizeof buffer, 0);
            if (got > 0)
                mReceived.append(buffer, int(got));
            return mReceived.size() >= count;
        });
        return mReceived;
    }
    /// Whether the server closed the connection.
    bool SeesEndOfStream()
    {
        return vntest::WaitUntil([&] {
            char buffer[64];
            return ::recv(mFd, buffer, sizeof buffer, 0) == 0;
        });
    }

private:
    int mFd = -1;
    bool mConnected = false;
    QByteArray mReceived;
};

class TCPServer : public vntest::cRouterFixture
{
protected:
    vntest::cFakeLinkTable mTable;
};

TEST_F(TCPServer, ServesAPlainSocketClientByteByByte)
{
    auto& fader = Make("Fader");
    cVNNetTCPServer server(nullptr, 0);
    ASSERT_TRUE(server.isListening());
    cPosixClient client(server.serverPort());
    ASSERT_TRUE(client.IsConnected());
    ASSERT_TRUE(vntest::WaitUntil([&] { return mTable.mServed.size() == 1; }));
    vntest::sLinkEnd& served = *mTable.mServed[0];
    EXPECT_EQ(served.mTCP->GetConnectionId(), 5);

    // Hello with this client's datagram port 0xBEEF; the answer names the server's channel.
    ASSERT_TRUE(client.SendByteByByte(Bytes({0xE0, 0x00, 0x04, 0x01, 0x03, 0xBE, 0xEF, 0xE7}), *served.mSocket));
    ASSERT_TRUE(served.mUDP);
    const UWORD udpPort = served.mUDP->GetLocalPortNumber();
    ASSERT_NE(udpPort, 0);
    EXPECT_EQ(client.Receive(8), Bytes({0xE0, 0x00, 0x04, 0x02, 0x03, udpPort >> 8, udpPort & 0xFF, 0xE7}));
    EXPECT_EQ(served.mUDP->GetRemotePortNumber(), 0xBEEF);
    EXPECT_EQ(mTable.Registered(), std::vector<UWORD>{5});

    // A message to the registered object, its connection id field replaced by the link's.
    const int h = fader.GetHandle();
    ASSERT_TRUE(client.SendByteByByte(
        Bytes({0xF0, 0x00, 0x63, h >> 8, h & 0xFF, 0x00, 0x21, 0x10, 0x00, 0x00, 0x02, 0x0A, 0x0B, 0xF7}),
        *served.mSocket));
    ASSERT_TRUE(vntest::WaitUntil([&] {
        mRouter->SyscallPoll();
        return mLog.Of("Fader").size() == 1;
    }));
    const auto seen = mLog.Of("Fader")[0];
    EXPECT_EQ(seen.mConnectionId, 5);
    EXPECT_EQ(seen.mSource, 0x21);
    EXPECT_EQ(seen.mMethod, 0x1000);
    EXPECT_EQ(seen.mPayload, (std::vector<UBYTE>{0x0A, 0x0B}));

    // The bye is answered with the server's bye and ends the link.
    ASSERT_TRUE(client.SendByteByByte(Bytes({0xE0, 0x00, 0x03, 'B', 'Y', 'E', 0xE7}), *served.mSocket));
    EXPECT_EQ(client.Receive(15).mid(8), Bytes({0xE0, 0x00, 0x03, 0x42, 0x59, 0x45, 0xE7}));
    EXPECT_TRUE(served.mTCP->IsByeReceived());
    EXPECT_EQ(served.mDisconnects, 1);
}

TEST_F(TCPServer, ListensOnTheFixedPortByDefault)
{
    // Another test's offline unit may hold the port meanwhile: the server then says so, and this
    // case has nothing to test.
    vntest::cExpectErrorTraces busy("TCP server cannot listen on port 51321", 0);
    cVNNetTCPServer server;
    if (!server.isListening())
        GTEST_SKIP() << "TCP port 51321 is in use on this machine; the default port cannot be tested";
    EXPECT_EQ(server.serverPort(), nLink::kTCPPort);
    EXPECT_EQ(server.serverPort(), 51321);
}

TEST_F(TCPServer, ReportsAPortItCannotListenOn)
{
    vntest::cRecordingEventLogger logger;
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    cVNNetTCPServer server(nullptr, holder.serverPort());
    EXPECT_FALSE(server.isListening());
    EXPECT_TRUE(logger.Contains(QStringLiteral("TCP server cannot listen on port %1").arg(holder.serverPort())));
}

TEST(TCPServerWithoutTable, ClosesWhatItCannotServe)
{
    vntest::cRecordingEventLogger logger;
    cVNNetTCPServer server(nullptr, 0);
    ASSERT_TRUE(server.isListening());
    cPosixClient client(server.serverPort());
    ASSERT_TRUE(client.IsConnected());
    EXPECT_TRUE(client.SeesEndOfStream());
    EXPECT_TRUE(logger.Contains(QStringLiteral("no connection table")));
}

} // namespace

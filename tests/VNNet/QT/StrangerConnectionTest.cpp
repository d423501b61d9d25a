// Strangers on the unit port, over real loopback sockets with the unit in a helper process and
// the protocol's own hello deadline: sockets that never say hello (or trickle a byte now and then)
// neither hold the connection table for long nor keep the client out while they hold it, however
// they come; the address check's knock still answers.
#include "tests/VNNet/QT/ConnectionTestSupport.h"

#include "VNNet/QT/DottedIPAddressCheck.h"
#include "VNNet/QT/VNNetTCPServer.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace StrangerConnectionTest {
namespace {

using namespace vntest;

const std::string kUnitPath = std::string("127.0.0.1/") + nTestUnit::kObjectName;
constexpr int kTableSize = 100;

/// A plain loopback socket connected to port, or -1. While the listener's queue is full the
/// kernel tries again after a second or more: the connect gives up after ten.
int ConnectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Whether the other end has closed fd (end of stream or reset); drops whatever it sent.
bool ClosedByPeer(int fd)
{
    char buffer[256];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            continue;
        return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
}

/// Sockets connected to the unit port that never say a word; which of them the unit has closed.
class cSilentSockets
{
public:
    explicit cSilentSockets(quint16 port)
        : mPort(port)
    {
    }
    ~cSilentSockets()
    {
        for (int fd : mFds)
            ::close(fd);
    }

    bool Open()
    {
        const int fd = ConnectTo(mPort);
        if (fd < 0)
            return false;
        mFds.push_back(fd);
        mClosed.push_back(false);
        return true;
    }
    /// One byte that starts no frame, on socket i: a peer that is never quite silent, and never
    /// says hello.
    void Trickle(size_t i) { ::send(mFds[i], "\0", 1, MSG_NOSIGNAL | MSG_DONTWAIT); }
    int Closed()
    {
        int closed = 0;
        for (size_t i = 0; i < mFds.size(); ++i) {
            if (!mClosed[i])
                mClosed[i] = ClosedByPeer(mFds[i]);
            closed += mClosed[i] ? 1 : 0;
        }
        return closed;
    }
    bool IsClosed(size_t i)
    {
        Closed();
        return mClosed[i];
    }
    size_t Size() const { return mFds.size(); }

private:
    quint16 mPort;
    std::vector<int> mFds;
    std::vector<bool> mClosed;
};

/// On a thread of its own, as fast as it goes: keeps count sockets connected to the unit port
/// that never say a word, and replaces each one the unit closes at once, so that the unit's table
/// stays as full as the stranger can keep it.
class cRefillingFlood
{
public:
    cRefillingFlood(quint16 port, int count)
        : mThread([this, port, count] { Run(port, count); })
    {
    }
    ~cRefillingFlood() { Stop(); }
    void Stop()
    {
        mStop.store(true);
        if (mThread.joinable())
            mThread.join();
    }
    /// Sockets the unit has closed so far (each replaced).
    int Replaced() const { return mReplaced.load(); }
    int Open() const { return mOpen.load(); }

private:
    void Run(quint16 port, int count)
    {
        std::vector<int> fds;
        while (!mStop.load()) {
            while (int(fds.size()) < count && !mStop.load()) {
                const int fd = ConnectTo(port);
                if (fd >= 0)
                    fds.push_back(fd);
            }
            mOpen.store(int(fds.size()));
            std::vector<pollfd> watched;
            for (int fd : fds)
                watched.push_back(pollfd{fd, POLLIN, 0});
            ::poll(watched.data(), watched.size(), 5);
            for (auto it = fds.begin(); it != fds.end();) {
                if (ClosedByPeer(*it)) {
                    ::close(*it);
                    it = fds.erase(it);
                    mReplaced.fetch_add(1);
                } else {
                    ++it;
                }
            }
        }
        for (int fd : fds)
            ::close(fd);
    }

    std::atomic<bool> mStop{false};
    std::atomic<int> mReplaced{0};
    std::atomic<int> mOpen{0};
    std::thread mThread;
};

/// The unit's object answers an echo over the client's connection.
bool Echoes(cProbe& probe, UWORD connectionId, UWORD handle, UWORD value)
{
    const int before = probe.CountReceived(nTestUnit::kEchoReply);
    probe.Send(connectionId, handle, nTestUnit::kEcho, [&](cVNNetMessage& m) { m.AppendDataBufferUWORD(value); });
    if (!WaitUntil([&] { return probe.CountReceived(nTestUnit::kEchoReply) > before; }, 10000))
        return false;
    sSeenMessage reply;
    return probe.Nth(nTestUnit::kEchoReply, size_t(before), reply) && Word(reply) == value;
}

/// The unit's count of connections, from its last report.
int UnitConnections(cUnitProcess& unit)
{
    const std::vector<std::string> counts = unit.LinesStartingWith("CONNECTIONS ");
    return counts.empty() ? -1 : std::stoi(counts.back());
}

// More silent sockets than the table has slots, one of them trickling a byte a second: the
// client still gets in and is served at once (the silent socket that waited longest gives up its
// slot), the knock of the address check still answers, and once the hello's deadline has passed
// the unit has closed every silent socket, the trickler too, and serves the client on. The silent
// sockets used to hold the table for as long as they stayed, refusing every client meanwhile.
TEST(StrangerConnectionTest, SilentSocketsNeitherHoldTheTableNorKeepTheClientOut)
{
    cUnitProcess unit;
    ASSERT_NE(unit.Port(), 0);
    cLocalStack stack;
    stack.KnockOn(unit.Port());
    auto probe = MakeNetObject<cProbe>("Probe");

    cSilentSockets silent(unit.Port());
    for (int i = 0; i < kTableSize + 10; ++i)
        ASSERT_TRUE(silent.Open()) << i;
    const size_t trickler = silent.Size() - 1;
    ASSERT_TRUE(unit.WaitForLine("CONNECTIONS 100", nullptr, 20000)) << unit.Tail();
    QElapsedTimer sinceTrickle;
    sinceTrickle.start();
    const auto trickle = [&] {
        if (sinceTrickle.elapsed() >= 1000) {
            silent.Trickle(trickler);
            sinceTrickle.restart();
        }
    };

    UWORD connectionId = 0, handle = 0;
    ASSERT_TRUE(FindUnitObject(*probe, kUnitPath, connectionId, handle)) << unit.Tail();
    EXPECT_TRUE(Echoes(*probe, connectionId, handle, 1));

    cTestDottedIPAddress knock(nullptr, "127.0.0.1", sTcpPingSettings{unit.Port(), 10000});
    knock.Start();
    knock.WaitUntilFinished();
    EXPECT_EQ(knock.GetState(), cTestDottedIPAddress::eConnected);

    ASSERT_TRUE(WaitUntil(
        [&] {
            trickle();
            return silent.Closed() == int(silent.Size());
        },
        60000))
        << silent.Closed() << " of " << silent.Size() << " closed" << unit.Tail();
    EXPECT_TRUE(silent.IsClosed(trickler));
    ASSERT_TRUE(WaitUntil([&] { return UnitConnections(unit) == 1; })) << unit.Tail();
    EXPECT_TRUE(Echoes(*probe, connectionId, handle, 2)) << "a client that said hello is not closed";
    EXPECT_EQ(stack.Table()->GetNumberOfConnections(), 1);
    probe.reset();
}

// A stranger that replaces every silent socket the unit closes at once, as fast as it can, keeps
// the table full for as long as it goes on: the client gets in and is served all the same. Were
// the deadline alone to free the slots, the flood would take each back before the client came.
TEST(StrangerConnectionTest, AFloodThatRefillsTheTableCannotKeepTheClientOut)
{
    cUnitProcess unit;
    ASSERT_NE(unit.Port(), 0);
    cLocalStack stack;
    stack.KnockOn(unit.Port());
    auto probe = MakeNetObject<cProbe>("Probe");

    cRefillingFlood flood(unit.Port(), kTableSize);
    ASSERT_TRUE(unit.WaitForLine("CONNECTIONS 100", nullptr, 20000)) << unit.Tail();
    ASSERT_TRUE(WaitUntil([&] { return flood.Open() == kTableSize; }));

    UWORD connectionId = 0, handle = 0;
    ASSERT_TRUE(FindUnitObject(*probe, kUnitPath, connectionId, handle)) << unit.Tail();
    EXPECT_TRUE(Echoes(*probe, connectionId, handle, 1));
    // The flood's thread counts the socket the unit closed for the client when it next looks: on a
    // loaded machine that may be after the first echo came back.
    EXPECT_TRUE(WaitUntil([&] { return flood.Replaced() > 0; })) << "the flood went on refilling";
    EXPECT_TRUE(Echoes(*probe, connectionId, handle, 2)) << "and the client stays";
    flood.Stop();
    probe.reset();
}

// One address connecting and leaving again and again, as fast as it can: its first connections
// each write their lines, the rest are counted, and the count is written as one line when the
// table goes (else once the minute has passed). Every connection used to write three lines,
// enough in a minute to push the event log's whole history out.
TEST(StrangerConnectionTest, OneAddressConnectionLinesPastAHandfulAMinuteAreCounted)
{
    cRecordingEventLogger log;
    constexpr int kConnections = 60;
    {
        cLocalStack stack;
        cVNNetTCPServer server(nullptr, 0);
        ASSERT_TRUE(server.isListening());
        for (int i = 0; i < kConnections; ++i) {
            const int fd = ConnectTo(server.serverPort());
            ASSERT_GE(fd, 0) << i;
            ::close(fd);
            QCoreApplication::processEvents(); // the server accepts on this thread
        }
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto reports = log.Reports();
                return std::count_if(reports.begin(), reports.end(),
                                     [](const cRecordingEventLogger::sReport& r) {
                                         return r.text.endsWith(QLatin1String("Server Side Disconnected (VNNet)"));
                                     }) == nNetworkConnection::kReportedConnectionsPerMinute &&
                       stack.Table()->GetNumberOfConnections() == 0;
            },
            30000));
    }
    const auto count = [&](const QString& fragment) {
        const auto reports = log.Reports();
        return std::count_if(reports.begin(), reports.end(),
                             [&](const cRecordingEventLogger::sReport& r) { return r.text.contains(fragment); });
    };
    for (const char* line : {"Incoming Remote Connection", "Connection made from 127.0.0.1 - Server Side (VNNet)",
                             "127.0.0.1 - Server Side Disconnected (VNNet)"})
        EXPECT_EQ(count(line), nNetworkConnection::kReportedConnectionsPerMinute) << line;
    const QRegularExpression folded(QStringLiteral("^Connections: %1 more from 127\\.0\\.0\\.1 since "
                                                   "\\d\\d:\\d\\d:\\d\\d, not written one by one$")
                                        .arg(kConnections - nNetworkConnection::kReportedConnectionsPerMinute));
    const auto reports = log.Reports();
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [&](const cRecordingEventLogger::sReport& r) {
                                return r.level == 3 && folded.match(r.text).hasMatch();
                            }),
              1);
}

} // namespace
} // namespace StrangerConnectionTest

// The connection table over real loopback sockets: the test process is the connecting side, a
// helper process (its own registry and table) is the unit.
#include "tests/VNNet/QT/ConnectionTestSupport.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/QT/MultiUnitFinder.h"

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace NetworkConnectionTest {
namespace {

using namespace vntest;

// The part before the slash is the host, which the table also keeps as the connection's host name;
// the part after it names an object in the helper process.
const std::string kUnitPath = std::string("127.0.0.1/") + nTestUnit::kObjectName;

// Opens the link implicitly: no test step connects, so the connection counted afterwards can only
// come from the find. The later steps then reuse the id and handle it returned.
TEST(NetworkConnectionTest, FindByPathOpensTheConnectionAndMessagesTravelBothWays)
{
    cUnitProcess unit;
    ASSERT_NE(unit.Port(), 0);
    cLocalStack stack;
    stack.KnockOn(unit.Port());
    auto probe = MakeNetObject<cProbe>("Probe");

    UWORD connectionId = 0, handle = 0;
    ASSERT_TRUE(FindUnitObject(*probe, kUnitPath, connectionId, handle));
    EXPECT_EQ(connectionId, 1) << "the first connection takes id 1";
    EXPECT_EQ(stack.Table()->GetNumberOfConnections(), 1);
    EXPECT_EQ(stack.Table()->GetHostNameFromConnectionID(1), "127.0.0.1");
    EXPECT_EQ(NetworkGetHostNameFromConnId(1), "127.0.0.1");
    EXPECT_TRUE(DoesNetworkConnectionExist("127.0.0.1"));
    EXPECT_EQ(stack.Table()->GetRemoteAddressFromHostName("127.0.0.1"), QHostAddress(QHostAddress::LocalHost));
    // The unit's table lives in another process, so its count can only be observed through the
    // line it prints, and that line may come later than the local result.
    ASSERT_TRUE(unit.WaitForLine("CONNECTIONS 1"));

    // A second find reuses the open connection.
    UWORD againId = 0, againHandle = 0;
    // The unchanged id alone would not prove reuse; the table count staying at 1 shows that no
    // second socket was opened beside the first.
    ASSERT_TRUE(FindUnitObject(*probe, kUnitPath, againId, againHandle, 1));
    EXPECT_EQ(againId, connectionId);
    EXPECT_EQ(againHandle, handle);
    EXPECT_EQ(stack.Table()->GetNumberOfConnections(), 1);

    // A burst of messages over TCP, answered in order.
    constexpr int kBurst = 50;
    // Each message carries its own index as payload, so lost, repeated or swapped replies show up
    // in the contents and not just in the count.
    for (int i = 0; i < kBurst; ++i)
        probe->Send(connectionId, handle, nTestUnit::kEcho,
                    [i](cVNNetMessage& m) { m.AppendDataBufferUWORD(UWORD(i)); });
    ASSERT_TRUE(WaitUntil([&] { return probe->CountReceived(nTestUnit::kEchoReply) == kBurst; }, 10000));
    // Nth counts from zero in order of arrival: reply 0 must carry 0 and reply 49 must carry 49.
    // The source is the unit object's handle because that object sends the answer.
    for (int i = 0; i < kBurst; ++i) {
        sSeenMessage reply;
        ASSERT_TRUE(probe->Nth(nTestUnit::kEchoReply, size_t(i), reply));
        EXPECT_EQ(Word(reply), i);
        EXPECT_EQ(reply.connectionId, connectionId);
        EXPECT_EQ(reply.source, handle);
    }
    probe.reset();
}

// Two subscriptions to the same source parameter differ only in their destination method and
// datagram flag. An echo request changes that parameter, so each request should be seen once by
// TCP and perhaps by datagram.
TEST(NetworkConnectionTest, InformListSubscriptionsThroughTheBuilderDeliverChangesByTCPAndDatagram)
{
    cUnitProcess unit;
    ASSERT_NE(unit.Port(), 0);
    cLocalStack stack;
    stack.KnockOn(unit.Port());
    auto probe = MakeNetObject<cProbe>("Probe");

    // The probe counts by method, so a separate destination parameter for each channel is what
    // tells a TCP delivery from a datagram one.
    constexpr UWORD kByTCP = PARAMETER_BASE + 3;
    constexpr UWORD kByDatagram = PARAMETER_BASE + 4;
    for (const auto& [method, datagram] : {std::make_pair(kByTCP, UBYTE(0)), std::make_pair(kByDatagram, UBYTE(1))}) {
        sParameterLinkingCommand command;
        command.SourceParam = PARAMETER_BASE;
        command.DestParam = method;
        command.DataGram = datagram;
        command.SetSourcePath(kUnitPath.c_str());
        command.SetDestinationPath("Probe");
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
    // The commands are only queued above. Both must be made and the builder idle before a change
    // is sent, or a subscription could miss the first values and upset the TCP count below.
    ASSERT_TRUE(WaitUntil([&] { return gSystemBuilder->GetMade() == 2 && !gSystemBuilder->IsBusy(); }, 15000));

    UWORD connectionId = 0, handle = 0;
    ASSERT_TRUE(FindUnitObject(*probe, kUnitPath, connectionId, handle));
    // The datagram channel carries nothing until the hello-ack has given its port: ask until
    // a change arrives by datagram (earlier datagrams are dropped, never queued).
    UWORD value = 100;
    // Each round sends one new value and gives the datagram 200 ms to arrive before trying the
    // next. After three rounds 100, 101 and 102 have been sent and value is 103.
    ASSERT_TRUE(WaitUntil(
        [&] {
            probe->Send(connectionId, handle, nTestUnit::kEcho,
                        [&](cVNNetMessage& m) { m.AppendDataBufferUWORD(value++); });
            return WaitUntil([&] { return probe->CountReceived(kByDatagram) > 0; }, 200);
        },
        10000));
    // TCP may not lose anything, so it must deliver as many changes as there were rounds: with
    // value at 103, that is 3.
    ASSERT_TRUE(WaitUntil([&] { return probe->CountReceived(kByTCP) == int(value - 100); }, 10000));
    sSeenMessage change;
    // The index is zero-based, so the last of the value - 100 changes sits at value - 101: with
    // value at 103, index 2, which must carry 102.
    ASSERT_TRUE(probe->Nth(kByTCP, size_t(value - 101), change));
    EXPECT_EQ(Word(change), value - 1) << "the last change by TCP carries the last value";
    EXPECT_EQ(change.connectionId, connectionId);
    probe.reset();
}

// A host that is not an address is looked up among the units the finder has seen. The sighting is
// entered by hand, so the test needs no announcement from the network.
TEST(NetworkConnectionTest, AUnitNameResolvesThroughTheFinderList)
{
    cUnitProcess unit;
    ASSERT_NE(unit.Port(), 0);
    cLocalStack stack;
    stack.KnockOn(unit.Port());
    cMultiUnitFinder finder(0, nullptr);
    finder.SetAgeingInterval(0);
    finder.StartFindingUnits("TestUnits");
    finder.UnitSeen(sUnit{QHostAddress(QHostAddress::LocalHost), "Loop Unit", "TestUnits", "1"});
    SetConnectionUnitFinder(&finder);
    auto probe = MakeNetObject<cProbe>("Probe");

    UWORD connectionId = 0, handle = 0;
    EXPECT_TRUE(FindUnitObject(*probe, std::string("Loop Unit/") + nTestUnit::kObjectName, connectionId, handle));
    // The connection is filed under the name that was asked for, not under the loopback address it
    // resolved to.
    EXPECT_EQ(stack.Table()->GetConnectionIDFromHostName("Loop Unit"), connectionId);
    EXPECT_EQ(stack.Table()->GetConnectionIDFromHostName("loop unit"), 0xFFFF) << "case matters";
    probe.reset();
    // The finder is a local that is destroyed before the stack, so the global pointer to it has to
    // be cleared while it still exists.
    SetConnectionUnitFinder(nullptr);
}

/// A listener on loopback whose backlog is full: the kernel drops further SYNs, so a connect to it
/// never completes on its own.
class cSilentListener
{
public:
    // Binds to port 0 so that the kernel picks a free port, then reads the choice back with
    // getsockname. The fillers connect to that same address, which is why they come last.
    cSilentListener()
    {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads this as the size of the buffer and writes the real length back, so it
        // cannot be a constant.
        socklen_t length = sizeof address;
        ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(mListener, 0);
        ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        // Fill the queue with connections nobody accepts.
        for (int i = 0; i < 3; ++i) {
            // Non-blocking, because a connect that the full queue leaves unanswered would
            // otherwise stall the constructor. Linux still queues one connection at a backlog of
            // 0, so several fillers are used.
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // The fillers stay open for as long as the listener is in use; the destructor closes
            // them.
            mFillers.push_back(filler);
        }
    }
    ~cSilentListener()
    {
        for (int filler : mFillers)
            ::close(filler);
        ::close(mListener);
    }
    quint16 Port() const { return mPort; }

private:
    int mListener = -1;
    quint16 mPort = 0;
    std::vector<int> mFillers;
};

// Lets the system choose a free port and then stops listening on it, so that a connect to it is
// refused at once.
quint16 ClosedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // Must be read before close(), since serverPort() returns 0 for a server that is not
    // listening.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// One way for an outgoing attempt to fail, with the texts expected in the log. The code also
// selects the listener: a timeout code runs against the silent one, any other against a closed
// port.
struct sFailedAttempt
{
    const char* mName;
    std::string mHost;
    // An int and not the enum, because the cases without a resolved host expect -2, which is no
    // QAbstractSocket::SocketError value.
    int mCode; // the socket error value in the report
    const char* mResolved;
    // Null means the attempt must end before any socket is used, and the test then checks that no
    // socket failure was traced.
    const char* mSocketTrace; // the socket's failure as traced, if the socket saw one
};

class FailedAttemptTest : public ::testing::TestWithParam<sFailedAttempt>
{
};

// The call returns only when the attempt is over, so the table, the counts and the log can all be
// checked straight after it without waiting.
TEST_P(FailedAttemptTest, FailsReleasingItsIdAndReportsWhy)
{
    const sFailedAttempt& attempt = GetParam();
    cLocalStack stack;
    cSilentListener silent;
    const bool hangs = attempt.mCode == int(QAbstractSocket::SocketTimeoutError);
    // A short limit stands in for the real one; what matters is that the attempt ends by itself.
    stack.KnockOn(hangs ? silent.Port() : ClosedPort(), 300);
    std::vector<int> counts;
    // Connected without a context object, the lambda runs directly in the emitting thread, so
    // counts is already filled when the blocking call returns.
    QObject::connect(stack.Table(), &cNetworkConnection::NumberOfConnectionsChanged,
                     [&](UBYTE count) { counts.push_back(count); });
    cRecordingEventLogger log;

    // 0xFFFF is the "no connection" id; the lookup by host name at the end uses the same value.
    EXPECT_EQ(stack.Table()->OutgoingRemoteConnection(attempt.mHost), 0xFFFF);
    EXPECT_EQ(stack.Table()->GetNumberOfConnections(), 0);
    EXPECT_EQ(counts, (std::vector<int>{1, 0})) << "up, then down again";
    const QString expected = QString("Unsuccessful Connection: 1, Code: %1, Resolved: %2 - \"%3\"")
                                 .arg(attempt.mCode)
                                 .arg(attempt.mResolved)
                                 .arg(QString::fromStdString(attempt.mHost));
    EXPECT_TRUE(log.Contains(expected)) << expected.toStdString();
    const QString tried = QString("Outgoing Remote Connection: 1 - \"%1\"").arg(QString::fromStdString(attempt.mHost));
    EXPECT_TRUE(log.Contains(tried)) << tried.toStdString();
    if (attempt.mSocketTrace)
        EXPECT_TRUE(log.Contains(attempt.mSocketTrace)) << attempt.mSocketTrace;
    else
        EXPECT_FALSE(log.Contains("TCP Connection Failed")) << "no socket was asked";
    EXPECT_EQ(stack.Table()->GetConnectionIDFromHostName(attempt.mHost), 0xFFFF);
}

// The "300 ms" in the last trace has to match the limit passed to KnockOn in the test body. The
// first field becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Attempts, FailedAttemptTest,
    ::testing::Values(sFailedAttempt{"Refused", "127.0.0.1", int(QAbstractSocket::ConnectionRefusedError), "True",
                                     "TCP Connection Failed: \"Connection refused\" -- \"127.0.0.1\""},
                      sFailedAttempt{"UnknownName", "No Such Unit", -2, "False", nullptr},
                      sFailedAttempt{"ThreeDotsNotAnAddress", "unit.a.b.c", -2, "False", nullptr},
                      sFailedAttempt{"NoAnswerIsBounded", "127.0.0.1", int(QAbstractSocket::SocketTimeoutError), "True",
                                     "TCP Connection Failed: \"no answer within 300 ms\" -- \"127.0.0.1\""}),
    [](const ::testing::TestParamInfo<sFailedAttempt>& info) { return std::string(info.param.mName); });

// The attempt blocks its caller, so it runs on a thread of its own while another thread aborts it.
TEST(NetworkConnectionTest, AnAbortEndsAPendingAttemptAsFailed)
{
    cLocalStack stack;
    cSilentListener silent;
    // A limit of a minute keeps the timeout out of play: an attempt that ends early was ended by
    // the abort.
    stack.KnockOn(silent.Port(), 60000);
    UWORD result = 0;
    std::thread caller([&] { result = stack.Table()->OutgoingRemoteConnection("127.0.0.1"); });
    // The id is reserved before the connect completes, so a count of 1 shows that the attempt has
    // begun, though not yet that it can be aborted.
    ASSERT_TRUE(WaitUntil([&] { return stack.Table()->GetNumberOfConnections() == 1; }));
    // The abort may come before the attempt is recorded as pending: ask until the caller returns.
    std::atomic<bool> done{false};
    std::thread aborter([&] {
        while (!done.load()) {
            stack.Table()->AbortPendingClientConnection();
            std::this_thread::yield();
        }
    });
    // The caller is joined first because the aborter has to keep asking until the attempt ends;
    // only then may it be told to stop. The join also makes result readable here without a lock.
    caller.join();
    done.store(true);
    aborter.join();
    EXPECT_EQ(result, 0xFFFF);
    EXPECT_EQ(stack.Table()->GetNumberOfConnections(), 0);
}

// Calls the table directly, which opens a new link every time even to the same host, whereas a
// find would reuse the first one.
TEST(NetworkConnectionTest, AHundredConnectionsFillTheTableAndTheNextIsRefusedUntilOneEnds)
{
    cUnitProcess unit;
    ASSERT_NE(unit.Port(), 0);
    cLocalStack stack;
    stack.KnockOn(unit.Port());
    for (UWORD expected = 1; expected <= 100; ++expected)
        ASSERT_EQ(stack.Table()->OutgoingRemoteConnection("127.0.0.1"), expected);
    EXPECT_EQ(stack.Table()->GetNumberOfConnections(), 100);
    // All hundred entries share one host name, so the lookup has to choose among them.
    EXPECT_EQ(stack.Table()->GetConnectionIDFromHostName("127.0.0.1"), 1) << "the lowest slot wins";
    ASSERT_TRUE(unit.WaitForLine("CONNECTIONS 100", nullptr, 20000));

    // Created only now, so that it records the refused attempt and not the hundred before it.
    cRecordingEventLogger log;
    EXPECT_EQ(stack.Table()->OutgoingRemoteConnection("127.0.0.1"), 0xFFFF);
    EXPECT_TRUE(log.Contains("All availible connections are in use"));
    EXPECT_TRUE(log.Contains("Outgoing Remote Connection rejected: \"127.0.0.1\""));

    // An id from the middle shows that a freed slot is found again wherever it lies, not just at
    // the end of the table.
    stack.Table()->DisconnectConnectionID(7);
    // The disconnect finishes in the background; asking for a new connection before the count
    // drops could still meet a full table.
    ASSERT_TRUE(WaitUntil([&] { return stack.Table()->GetNumberOfConnections() == 99; }));
    EXPECT_EQ(stack.Table()->OutgoingRemoteConnection("127.0.0.1"), 7) << "the freed (lowest) id is reused";
}

TEST(NetworkConnectionTest, AnAbortAfterTheAttemptHasEndedLeavesTheConnectionAlone)
{
    cUnitProcess unit;
    ASSERT_NE(unit.Port(), 0);
    cLocalStack stack;
    stack.KnockOn(unit.Port());
    auto probe = MakeNetObject<cProbe>("Probe");
    UWORD connectionId = 0, handle = 0;
    ASSERT_TRUE(FindUnitObject(*probe, kUnitPath, connectionId, handle));

    // static_cast checks nothing: it relies on this connection being an outgoing one, which it is
    // because the find above opened it from this side.
    auto* client = static_cast<cClientConnectionThreadController*>(
        stack.Table()->GetConnectionThreadFromConnectionID(connectionId));
    ASSERT_NE(client, nullptr);
    // Tries both routes to an abort, on the controller itself and through the table. Neither may
    // touch an established link, which the echo and the socket check then confirm.
    client->AbortPendingConnectionAttempt();
    stack.Table()->AbortPendingClientConnection(); // none pending
    probe->Send(connectionId, handle, nTestUnit::kEcho, [](cVNNetMessage& m) { m.AppendDataBufferUWORD(11); });
    ASSERT_TRUE(WaitUntil([&] { return probe->CountReceived(nTestUnit::kEchoReply) == 1; }, 10000))
        << "the link still carries messages both ways";
    EXPECT_TRUE(client->IsSocketConnected());
    EXPECT_EQ(stack.Table()->GetNumberOfConnections(), 1);
    probe.reset();
}

TEST(NetworkConnectionTest, StoppingEverythingTellsNobodyButClosesEveryLink)
{
    cUnitProcess unit;
    ASSERT_NE(unit.Port(), 0);
    cLocalStack stack;
    stack.KnockOn(unit.Port());
    auto probe = MakeNetObject<cProbe>("Probe");
    ASSERT_EQ(stack.Table()->OutgoingRemoteConnection("127.0.0.1"), 1);
    ASSERT_EQ(stack.Table()->OutgoingRemoteConnection("127.0.0.1"), 2);
    ASSERT_TRUE(unit.WaitForLine("CONNECTIONS 2"));
    int disconnected = 0;
    std::vector<int> counts;
    QObject::connect(stack.Table(), &cNetworkConnection::ConnectionDisconnected,
                     [&](UWORD, std::string, bool, QAbstractSocket::SocketError) { ++disconnected; });
    // Attached after both connections are up, so counts holds only the way down: 1 after the first
    // link goes, 0 after the second.
    QObject::connect(stack.Table(), &cNetworkConnection::NumberOfConnectionsChanged,
                     [&](UBYTE count) { counts.push_back(count); });

    stack.Table()->Uninitialise();
    EXPECT_EQ(stack.Table()->GetNumberOfConnections(), 0);
    EXPECT_EQ(counts, (std::vector<int>{1, 0}));
    EXPECT_EQ(stack.Table()->GetConnectionThreadFromConnectionID(1), nullptr);
    ASSERT_TRUE(unit.WaitForLine("CONNECTIONS 0")) << "the unit hears both links close";
    // Runs any notification still queued for this thread. Without it the zero below could merely
    // mean that a signal had not been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(disconnected, 0);
    EXPECT_TRUE(probe->Ends().empty()) << "no object is told";
    probe.reset();
}

// ---------------------------------------------------------------------------------------------
// The table without connections

TEST(NetworkConnectionTableTest, SetUpFromTheWrongThreadOrTwiceAndMisfilingAreReported)
{
    cLocalStack stack;
    cNetworkConnection* table = stack.Table();
    {
        // Every block has its own recorder, so a report provoked in one cannot satisfy or spoil a
        // check in the next.
        cRecordingEventLogger log;
        table->InitialiseLostComms();
        EXPECT_TRUE(log.Contains("Inconsistent state")) << "the heartbeat is running already";
    }
    {
        cRecordingEventLogger log;
        // Three calls from a foreign thread: the two heartbeat calls share one report text, hence
        // the count of 2 below, while the delete has its own.
        std::thread([&] {
            table->InitialiseLostComms();
            table->UninitialiseLostComms();
            cNetworkConnection::DeleteInstance();
        }).join();
        const auto reports = log.Reports();
        EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                                [](const cRecordingEventLogger::sReport& r) {
                                    return r.text.contains("Must be called on main thread");
                                }),
                  2);
        EXPECT_TRUE(log.Contains("Attempting to delete instance on non-main thread"));
        EXPECT_EQ(cNetworkConnection::Instance(), table) << "the table is still there";
    }
    {
        cRecordingEventLogger log;
        // Slots are indexed from 0 but ids start at 1, so index 0 is the slot of id 1 that is
        // reserved next.
        table->SetConnectionThreadAtIndex(nullptr, 0);
        EXPECT_FALSE(log.Contains("Inconsistent state")) << "null into a free slot is consistent";
        ASSERT_EQ(table->AcquireNextAvaiableConnectionID(), 1);
        table->SetConnectionThreadAtIndex(nullptr, 0);
        EXPECT_TRUE(log.Contains("Inconsistent state")) << "null into a reserved slot";
        table->ReleaseConnectionID(1);
    }
    {
        cRecordingEventLogger log;
        cClientConnectionThreadController first(1, "first");
        cClientConnectionThreadController second(2, "second");
        table->SetPendingClientConnectionThread(&first);
        EXPECT_FALSE(log.Contains("Pending thread already set"));
        table->SetPendingClientConnectionThread(&second);
        EXPECT_TRUE(log.Contains("Pending thread already set"));
        // The pending pointer refers to a local controller, so it is cleared before the two
        // controllers go out of scope.
        table->SetPendingClientConnectionThread(nullptr);
    }
}

TEST(NetworkConnectionTableTest, IdsOutsideTheTableAreIgnored)
{
    cLocalStack stack;
    cRecordingEventLogger log;
    // Ids run from 1 to 100, so the first three lie outside the table. Id 1 is in range but has no
    // connection, and must be answered in the same way.
    for (UWORD id : {UWORD(0), UWORD(101), UWORD(0xFFFF), UWORD(1)}) {
        cVNNetMessage message;
        message.SetConnectionId(id);
        EXPECT_FALSE(stack.Table()->SendNetworkMessage(message)) << id;
        EXPECT_FALSE(stack.Table()->SendNetworkDatagramMessage(message)) << id;
        EXPECT_EQ(stack.Table()->GetHostNameFromConnectionID(id), "") << id;
        EXPECT_EQ(stack.Table()->GetConnectionThreadFromConnectionID(id), nullptr) << id;
    }
    stack.Table()->DisconnectConnectionID(0xFFFF);
    EXPECT_TRUE(log.Contains("Invalid Connection ID"));
    stack.Table()->DisconnectFromHost("nobody");
    EXPECT_TRUE(log.Contains("Cannot find connection for host: nobody"));
    UBYTE unknown[] = {9, 1};
    stack.Table()->UtilityMessageReceived(unknown, 2, 1);
    EXPECT_TRUE(log.Contains("Unknown Util Message Received Byte[0] 9"));
}

TEST(NetworkConnectionTableTest, ReservationsCountUpAndDownAndReuseTheLowestId)
{
    cLocalStack stack;
    std::vector<int> counts;
    QObject::connect(stack.Table(), &cNetworkConnection::NumberOfConnectionsChanged,
                     [&](UBYTE count) { counts.push_back(count); });
    EXPECT_EQ(stack.Table()->AcquireNextAvaiableConnectionID(), 1);
    EXPECT_EQ(stack.Table()->AcquireNextAvaiableConnectionID(), 2);
    EXPECT_EQ(stack.Table()->AcquireNextAvaiableConnectionID(), 3);
    stack.Table()->ReleaseConnectionID(2);
    stack.Table()->ReleaseConnectionID(2); // not reserved any more: changes nothing
    EXPECT_EQ(stack.Table()->AcquireNextAvaiableConnectionID(), 2);
    // Three reservations give 1, 2, 3, the first release gives 2 and taking id 2 again gives 3.
    // The repeated release emits nothing, or there would be a sixth entry.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 2, 3}));
    EXPECT_EQ(NetworkGetNumberOfConnections(), 3);
}

// Uses no cLocalStack, because the test has to make and delete the table itself.
TEST(NetworkConnectionTableTest, TheSingletonIsMadeOnlyOnTheMainThreadAndNotAfterItIsForbidden)
{
    // A dummy that is never dereferenced: starting from a non-null value, the null seen later must
    // have come from Instance() on the thread.
    cNetworkConnection* fromThread = reinterpret_cast<cNetworkConnection*>(1);
    {
        // Both refusals are reported.
        cTraceCapture capture;
        std::thread([&] { fromThread = cNetworkConnection::Instance(); }).join();
        EXPECT_EQ(fromThread, nullptr);
        cNetworkConnection::AllowInstanceOf(false);
        EXPECT_EQ(cNetworkConnection::Instance(), nullptr);
        const QString reports = capture.Stop();
        EXPECT_TRUE(reports.contains("Attempting to create instance on non-main thread"));
        EXPECT_TRUE(reports.contains("Network Connection access after destruction"));
    }
    // Lifts the ban set above; while it stands, Instance() returns null on the main thread too.
    cNetworkConnection::AllowInstanceOf(true);
    cNetworkConnection* table = cNetworkConnection::Instance();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(gNetworkConnection.load(), table);
    EXPECT_EQ(GetConnectionTableInterface(), table);
    // Deleting must also clear the global pointer and both interface accessors, so that callers
    // going through them find null and not a dead table.
    cNetworkConnection::DeleteInstance();
    EXPECT_EQ(gNetworkConnection.load(), nullptr);
    EXPECT_EQ(GetConnectionTableInterface(), nullptr);
    EXPECT_EQ(GetLinkTableInterface(), nullptr);
}

} // namespace

} // namespace NetworkConnectionTest

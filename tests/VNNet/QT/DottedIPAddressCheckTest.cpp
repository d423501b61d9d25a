/*
 * Runs the two TCP ping checks, one signal-driven and one blocking, against real loopback sockets
 * and checks that each ping ends in exactly one outcome. Small peers stand for the possible
 * targets: one that records links, a released port and a port that never answers. One
 * parameterised suite lets real network events decide the outcome, while another calls the ping's
 * event methods by hand in contradicting orders. The remaining tests cover address text, the
 * default port and a wait without a start. The recording peer's slots run on the test's own
 * thread, so its records advance only while that thread handles events.
 */
#include "VNNet/QT/DottedIPAddressCheck.h"

#include "VNNet/Core/ConnectionBase.h"
#include "VNNet/QT/ConnectionThreads.h"
#include "tests/support/TestSupport.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using vntest::WaitUntil;

// Long enough that a sanitizer-slowed success never loses to the timer; short targets use kShortLimitMs.
constexpr int kLongLimitMs = 30000;
// The silent target fails only by running out this limit, so the value sets how long each of those
// cases takes.
constexpr int kShortLimitMs = 300;

// Passing the length explicitly keeps the whole frame even if it holds a zero byte, which would
// end a plain C string early.
QByteArray ByeBytes()
{
    return QByteArray(reinterpret_cast<const char*>(nWireFrame::kByeFrame), int(nWireFrame::kByeFrameLength));
}

// A TCP peer on 127.0.0.1 recording, per accepted link, the bytes it received and whether the
// other side closed. With dropAtOnce it closes each link as soon as it accepts it.
class cAcceptingPeer
{
public:
    // Port 0 lets the system pick a free port, to be read back with Port(). A failed listen, such
    // as on a fixed port already in use, shows only through IsListening(), so callers check that
    // first.
    explicit cAcceptingPeer(bool dropAtOnce = false, quint16 port = 0)
    {
        mServer.listen(QHostAddress(QHostAddress::LocalHost), port);
        QObject::connect(&mServer, &QTcpServer::newConnection, [this, dropAtOnce] {
            // More than one link can be pending by the time the slot runs, so the queue is emptied
            // until it returns null.
            while (QTcpSocket* socket = mServer.nextPendingConnection()) {
                // The slots below capture this index, not a reference to the entry: a later
                // push_back may move the vector's storage.
                const int index = int(mLinks.size());
                mLinks.push_back(sLink());
                if (dropAtOnce) {
                    // A dropped link keeps its entry, so Links() counts it, but no slots are
                    // attached: its received stays empty and its closed stays false.
                    socket->close();
                    continue;
                }
                QObject::connect(socket, &QTcpSocket::readyRead,
                                 [this, socket, index] { mLinks[index].received += socket->readAll(); });
                // The remaining bytes are taken before closed is set, so a test that waits for
                // Closed() can then compare the complete data.
                QObject::connect(socket, &QTcpSocket::disconnected, [this, socket, index] {
                    mLinks[index].received += socket->readAll();
                    mLinks[index].closed = true;
                });
                // The link may have ended before the slots were attached; its disconnected signal
                // would then be missed and a wait on Closed() would never end.
                if (socket->state() != QAbstractSocket::ConnectedState)
                    mLinks[index].closed = true;
            }
        });
    }

    bool IsListening() const { return mServer.isListening(); }
    quint16 Port() const { return mServer.serverPort(); }
    int Links() const { return int(mLinks.size()); }
    // An index without a link throws std::out_of_range, so waits test Links() before they ask
    // about an entry. The same holds for Closed().
    QByteArray Received(int index) const { return mLinks.at(index).received; }
    bool Closed(int index) const { return mLinks.at(index).closed; }

private:
    struct sLink
    {
        QByteArray received;
        bool closed = false;
    };
    QTcpServer mServer;
    std::vector<sLink> mLinks;
};

// A port that nothing listens on: bound, noted and released, so a connect is refused.
quint16 RefusingPort()
{
    QTcpServer server;
    // Returns 0 on failure, which the fixture's SetUp turns into a failed assertion.
    if (!server.listen(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    // Read before close(), because serverPort() gives 0 once the server no longer listens.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A loopback port that never answers: a listener with a backlog of one, filled by a link that
// is never accepted, so the kernel drops every further connection request unanswered.
class cSilentPort
{
public:
    // Each step that fails returns early and leaves mPort at 0, the sign of failure that the
    // fixtures test. The destructor closes whichever descriptors were opened by then.
    cSilentPort()
    {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The zeroed address asks bind for port 0, meaning any free port. getsockname then writes
        // the port actually chosen back into the same structure, which the filler's connect below
        // uses. On Linux a backlog of 0 still leaves room for one waiting link.
        if (mListener < 0 || ::bind(mListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(mListener, 0) != 0 ||
            ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        mFiller = ::socket(AF_INET, SOCK_STREAM, 0);
        // This blocking connect returns although nobody calls accept, since the kernel completes
        // the handshake by itself and queues the link.
        if (mFiller < 0 || ::connect(mFiller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        // Set last, so a non-zero port means that both the listener and the filling link are in
        // place.
        mPort = ntohs(address.sin_port);
    }
    ~cSilentPort()
    {
        if (mFiller >= 0)
            ::close(mFiller);
        if (mListener >= 0)
            ::close(mListener);
    }
    // A copy would hold the same descriptors, and both destructors would close them.
    cSilentPort(const cSilentPort&) = delete;
    cSilentPort& operator=(const cSilentPort&) = delete;

    quint16 Port() const { return mPort; }

private:
    int mListener = -1;
    int mFiller = -1;
    quint16 mPort = 0;
};

// ---------------------------------------------------------------------------------------------
// Each kind of target, pinged by each of the two checks.

enum eTarget
{
    eAccepting,         // takes the link and waits for the other side to close it
    eAcceptingDropping, // takes the link and drops it at once
    eRefusing,          // nothing listens
    eSilent,            // never answers
};

// One row of the target table. The name becomes part of the test's name, so it must be unique and
// use only letters, digits and underscores. A target that drops the link at once still counts as
// reachable: making the connection decides.
struct sTargetCase
{
    const char* name;
    eTarget target;
    bool reachable;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const sTargetCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

const sTargetCase kTargetCases[] = {
    {"Accepting", eAccepting, true},
    {"AcceptingThenDropping", eAcceptingDropping, true},
    {"Refusing", eRefusing, false},
    {"Silent", eSilent, false},
};

// Builds the target of the current case and points the ping settings at it. Only the helper object
// that the case needs is created; the other pointers stay null.
class cPingTarget : public ::testing::TestWithParam<sTargetCase>
{
protected:
    void SetUp() override
    {
        switch (GetParam().target) {
        case eAccepting:
        case eAcceptingDropping:
            mPeer = std::make_unique<cAcceptingPeer>(GetParam().target == eAcceptingDropping);
            ASSERT_TRUE(mPeer->IsListening());
            mSettings.mPort = mPeer->Port();
            mSettings.mTimeLimitMs = kLongLimitMs;
            break;
        case eRefusing:
            mSettings.mPort = RefusingPort();
            mSettings.mTimeLimitMs = kShortLimitMs;
            break;
        case eSilent:
            mSilent = std::make_unique<cSilentPort>();
            mSettings.mPort = mSilent->Port();
            mSettings.mTimeLimitMs = kShortLimitMs;
            break;
        }
        // Both RefusingPort() and cSilentPort report a failed set-up as port 0, so this one check
        // covers them.
        ASSERT_NE(mSettings.mPort, 0);
    }

    // The accepting peer saw one link carrying exactly the close notice, then the close.
    void ExpectPeerSawByeAndClose()
    {
        // The refusing and silent cases have no mPeer to ask, and the dropping peer records
        // neither bytes nor a close.
        if (GetParam().target != eAccepting)
            return;
        // A failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(WaitUntil([this] { return mPeer->Links() == 1 && mPeer->Closed(0); }));
        EXPECT_EQ(mPeer->Received(0), ByeBytes());
        EXPECT_EQ(mPeer->Links(), 1);
    }

    std::unique_ptr<cAcceptingPeer> mPeer;
    std::unique_ptr<cSilentPort> mSilent;
    sTcpPingSettings mSettings;
};

TEST_P(cPingTarget, ConnectionCheckReportsExactlyOnce)
{
    int successes = 0;
    int failures = 0;
    cDottedIPAddressConnectionCheck check("127.0.0.1", nullptr, mSettings);
    QObject::connect(&check, &cDottedIPAddressConnectionCheck::ConnectedSuccessSignal, [&] { ++successes; });
    QObject::connect(&check, &cDottedIPAddressConnectionCheck::ConnectionFailureSignal, [&] { ++failures; });

    check.RunTest();
    EXPECT_EQ(successes + failures, 0) << "the ping starts from the event loop";
    // Waiting on the sum ends at the first outcome of either kind, so a wrong outcome fails in the
    // comparisons below instead of by running out the wait.
    ASSERT_TRUE(WaitUntil([&] { return successes + failures > 0; }, 20000));
    ExpectPeerSawByeAndClose();
    // Until the socket is done with, a later outcome could still arrive.
    ASSERT_TRUE(WaitUntil([&] { return check.IsFinished(); }, 20000));

    EXPECT_EQ(successes, GetParam().reachable ? 1 : 0);
    EXPECT_EQ(failures, GetParam().reachable ? 0 : 1);
    EXPECT_EQ(check.IsSuccess(), GetParam().reachable);
}

TEST_P(cPingTarget, BlockingTestFinishesOnceWithTheState)
{
    // The lambda is connected without a receiver object, so it runs on whichever thread emits the
    // signal. That can be the ping's thread, hence the atomic counter.
    std::atomic<int> finishedSignals{0};
    // Declared outside the block because the test object is destroyed before the state is
    // compared.
    cTestDottedIPAddress::eState state;
    {
        cTestDottedIPAddress test(nullptr, "127.0.0.1", mSettings);
        QObject::connect(&test, &cTestDottedIPAddress::FinishedSignal, [&] { ++finishedSignals; });
        EXPECT_EQ(test.GetState(), cTestDottedIPAddress::eRunning);
        test.Start();
        // The kernel completes the handshake for a listening socket, so the ping can connect
        // before the peer's slot on this thread has run. The peer's record is therefore awaited
        // afterwards.
        test.WaitUntilFinished();
        state = test.GetState();
        ExpectPeerSawByeAndClose();
    } // joins the ping's thread: every signal it could emit has been emitted

    EXPECT_EQ(state, GetParam().reachable ? cTestDottedIPAddress::eConnected : cTestDottedIPAddress::eUnreachable);
    EXPECT_EQ(finishedSignals.load(), 1);
}

// The generator puts the row's name into the test's name, for example
// Loopback/cPingTarget.ConnectionCheckReportsExactlyOnce/Refusing.
INSTANTIATE_TEST_SUITE_P(Loopback, cPingTarget, ::testing::ValuesIn(kTargetCases),
                         [](const ::testing::TestParamInfo<sTargetCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Outcomes arriving in contradicting orders: the first decides, later ones change nothing.

enum eStep
{
    eStepConnected,
    eStepDisconnected,
    // Stands for the time limit as well as a socket error; only the case names tell the two apart.
    eStepAbort,
};

// The steps are played in order, and reachable follows from the first one alone: true for
// eStepConnected, false for eStepAbort.
struct sSequenceCase
{
    const char* name;
    std::vector<eStep> steps;
    bool reachable;
};

void PrintTo(const sSequenceCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

// In LateConnectAfterTimeLimit the abort comes first and settles the ping as a failure; the
// connect and disconnect after it must leave 0 successes and 1 failure.
const sSequenceCase kSequenceCases[] = {
    {"TimeLimitAfterConnect", {eStepConnected, eStepAbort}, true},
    {"ErrorAfterConnectThenClose", {eStepConnected, eStepAbort, eStepDisconnected}, true},
    {"TimeLimitAfterClose", {eStepConnected, eStepDisconnected, eStepAbort}, true},
    {"LateConnectAfterTimeLimit", {eStepAbort, eStepConnected, eStepDisconnected}, false},
    {"TimeLimitThenSocketError", {eStepAbort, eStepAbort}, false},
};

// Aims the ping at a port that never answers, so no real connection can mix its outcome with the
// steps played by hand.
class cPingSequence : public ::testing::TestWithParam<sSequenceCase>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(mSilent.Port(), 0);
        mSettings.mPort = mSilent.Port();
        mSettings.mTimeLimitMs = kLongLimitMs; // the sequence, not the timer, drives the ping
    }

    // Takes either kind of ping, needing only the three event methods. They are called directly on
    // this thread, so the callers read the results straight afterwards without waiting.
    template <typename tPing>
    void Play(tPing& ping)
    {
        for (eStep step : GetParam().steps) {
            switch (step) {
            case eStepConnected: ping.TcpPingConnected(); break;
            case eStepDisconnected: ping.TcpPingDisconnected(); break;
            case eStepAbort: ping.AbortTcpPing(); break;
            }
        }
    }

    cSilentPort mSilent;
    sTcpPingSettings mSettings;
};

TEST_P(cPingSequence, ConnectionCheckKeepsItsFirstResult)
{
    int successes = 0;
    int failures = 0;
    cDottedIPAddressConnectionCheck check("127.0.0.1", nullptr, mSettings);
    QObject::connect(&check, &cDottedIPAddressConnectionCheck::ConnectedSuccessSignal, [&] { ++successes; });
    QObject::connect(&check, &cDottedIPAddressConnectionCheck::ConnectionFailureSignal, [&] { ++failures; });
    // RunTest() leaves the start to the event loop; Start() is called directly so that the ping
    // has begun before the first step is played.
    check.Start();

    Play(check);

    EXPECT_EQ(successes, GetParam().reachable ? 1 : 0);
    EXPECT_EQ(failures, GetParam().reachable ? 0 : 1);
}

TEST_P(cPingSequence, BlockingTestKeepsItsFirstState)
{
    // The worker driven on this thread, reporting to a test that is never started.
    cTestDottedIPAddress test(nullptr, "127.0.0.1", mSettings);
    // A plain int is enough here, unlike in the threaded test, because the worker runs on this
    // thread.
    int finishedSignals = 0;
    QObject::connect(&test, &cTestDottedIPAddress::FinishedSignal, [&] { ++finishedSignals; });
    // Declared after the test it reports to, so it is destroyed first and its pointer stays valid
    // throughout its life.
    cTestDottedIPAddressWorker worker(&test, "127.0.0.1", mSettings);
    worker.Start();

    Play(worker);

    EXPECT_EQ(test.GetState(),
              GetParam().reachable ? cTestDottedIPAddress::eConnected : cTestDottedIPAddress::eUnreachable);
    EXPECT_EQ(finishedSignals, 1);
}

INSTANTIATE_TEST_SUITE_P(Orders, cPingSequence, ::testing::ValuesIn(kSequenceCases),
                         [](const ::testing::TestParamInfo<sSequenceCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Typed address text.

const char* const kDottedAddresses[] = {
    "127.0.0.1", "0.0.0.0", "255.255.255.255",
    "010.001.000.001", // decimal, whatever the leading zeros
};

const char* const kMalformedAddresses[] = {
    "",
    "127.0.1", // a short form other parsers take for 127.0.0.1
    "127.0.0.1.5",
    "127.0.0.256",
    "127.0.0.1000", // a 15-character cut would knock on 127.0.0.100
    "0x7f.0.0.1",
    "127..0.1",
    "127.0.0.-1",
    " 127.0.0.1",
    "127.0.0.1 ",
    "localhost",
    "127.0.0.1:51321",
    "1270.0.0.1",
};

// Empty, but a separate type from cMalformedAddress, so that each suite can be given its own list
// of addresses.
class cDottedAddress : public ::testing::TestWithParam<const char*>
{
};

TEST_P(cDottedAddress, IsAccepted)
{
    EXPECT_TRUE(nAddressCheck::IsDottedIPv4Address(QString::fromLatin1(GetParam())));
}

// Without a name generator the cases are numbered, as dots are not allowed in test names:
// IsAccepted/3 is the address with leading zeros.
INSTANTIATE_TEST_SUITE_P(Typed, cDottedAddress, ::testing::ValuesIn(kDottedAddresses));

// The connection goes where the check knocked: a typed address with leading zeros is decimal for
// both, where QHostAddress alone would read "010" as octal 8.
TEST(TypedAddressConnection, GoesToTheAddressTheCheckRead)
{
    EXPECT_EQ(ResolveUnitHostName("010.001.000.001"), QHostAddress(quint32(0x0A010001u)));
    EXPECT_EQ(ResolveUnitHostName("127.0.0.1"), QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(ResolveUnitHostName("0x7f.0.0.1").isNull());
}

class cMalformedAddress : public ::testing::TestWithParam<const char*>
{
};

TEST_P(cMalformedAddress, IsRejected)
{
    EXPECT_FALSE(nAddressCheck::IsDottedIPv4Address(QString::fromLatin1(GetParam())));
}

TEST_P(cMalformedAddress, FailsWithAReportAndKnocksNowhere)
{
    // The peer really listens on the port the settings name, so a lenient reading of texts such as
    // "127.0.1" or "localhost" would reach it and show up as a link.
    cAcceptingPeer peer;
    ASSERT_TRUE(peer.IsListening());
    sTcpPingSettings settings;
    settings.mPort = peer.Port();
    settings.mTimeLimitMs = kLongLimitMs;

    {
        // Each block has a logger of its own, so the second check cannot pass on the report left
        // by the first.
        vntest::cRecordingEventLogger logger;
        int successes = 0;
        int failures = 0;
        cDottedIPAddressConnectionCheck check(GetParam(), nullptr, settings);
        QObject::connect(&check, &cDottedIPAddressConnectionCheck::ConnectedSuccessSignal, [&] { ++successes; });
        QObject::connect(&check, &cDottedIPAddressConnectionCheck::ConnectionFailureSignal, [&] { ++failures; });
        check.RunTest();
        ASSERT_TRUE(WaitUntil([&] { return successes + failures > 0; }));
        EXPECT_EQ(successes, 0);
        EXPECT_EQ(failures, 1);
        EXPECT_TRUE(logger.Contains(QStringLiteral("not a dotted IPv4 address")));
    }
    {
        vntest::cRecordingEventLogger logger;
        cTestDottedIPAddress test(nullptr, GetParam(), settings);
        test.Start();
        test.WaitUntilFinished();
        EXPECT_EQ(test.GetState(), cTestDottedIPAddress::eUnreachable);
        EXPECT_TRUE(logger.Contains(QStringLiteral("not a dotted IPv4 address")));
    }
    // Lets the peer accept a link that may be waiting; without this, a count of 0 could merely
    // mean that its slot had not run yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(peer.Links(), 0);
}

INSTANTIATE_TEST_SUITE_P(Typed, cMalformedAddress, ::testing::ValuesIn(kMalformedAddresses));

// The first nullptr stands where the address text goes. It must end in one reported failure, just
// as malformed text does.
TEST(DottedIPAddressConnectionCheck, NullAddressFails)
{
    vntest::cRecordingEventLogger logger;
    int failures = 0;
    cDottedIPAddressConnectionCheck check(nullptr, nullptr);
    QObject::connect(&check, &cDottedIPAddressConnectionCheck::ConnectionFailureSignal, [&] { ++failures; });
    check.RunTest();
    ASSERT_TRUE(WaitUntil([&] { return failures > 0; }));
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(logger.Contains(QStringLiteral("not a dotted IPv4 address")));
}

// ---------------------------------------------------------------------------------------------

TEST(DottedIPAddressCheck, DefaultsKnockOnTheUnitPort)
{
    // No settings are passed to the checks below, so the peer has to hold the fixed default port
    // itself. If another process has it, the test is skipped, as that says nothing about the
    // checks.
    cAcceptingPeer peer(false, nAddressCheck::kUnitTcpPort);
    if (!peer.IsListening())
        GTEST_SKIP() << "TCP port 51321 is held by another process on this host";

    int successes = 0;
    cDottedIPAddressConnectionCheck check("127.0.0.1", nullptr);
    QObject::connect(&check, &cDottedIPAddressConnectionCheck::ConnectedSuccessSignal, [&] { ++successes; });
    check.RunTest();
    ASSERT_TRUE(WaitUntil([&] { return successes == 1; }));

    cTestDottedIPAddress test(nullptr, "127.0.0.1");
    test.Start();
    test.WaitUntilFinished();
    EXPECT_EQ(test.GetState(), cTestDottedIPAddress::eConnected);

    // The two pings leave one link each. Both counts and closes are awaited together, because the
    // second link may be accepted only during this wait.
    ASSERT_TRUE(WaitUntil([&] { return peer.Links() == 2 && peer.Closed(0) && peer.Closed(1); }));
    EXPECT_EQ(peer.Received(0), ByeBytes());
    EXPECT_EQ(peer.Received(1), ByeBytes());
}

// The wait must return instead of blocking for a ping that was never begun. The state stays at its
// initial eRunning, so that value alone does not prove that a ping is under way.
TEST(TestDottedIPAddress, WaitingWithoutStartReturnsWithAReport)
{
    vntest::cRecordingEventLogger logger;
    cTestDottedIPAddress test(nullptr, "127.0.0.1");
    test.WaitUntilFinished();
    EXPECT_EQ(test.GetState(), cTestDottedIPAddress::eRunning);
    EXPECT_TRUE(logger.Contains(QStringLiteral("never started")));
}

} // namespace

// A runner as it meets the service over real TCP (out over one loopback connection and back in
// over the other): it reads the manager version, logs in with a salt, reads the user list, and
// logs in with one-time tokens that the service checks against the address it sees; behind a
// slow link it fetches documents larger than a link may hold waiting.
#include "CustomController/Global/ConfigManagerVersion.h"
#include "CustomController/Global/SecondaryUnitAuthenticator.h"
#include "CustomController/Global/UserListServer.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/QT/ConnectionBaseQt.h"
#include "tests/CustomController/Global/ConfigServiceSupport.h"
#include "tests/VNNet/QT/LinkTestSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtNetwork/QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace CustomController;
using namespace vntest;

namespace {

constexpr int kWaitMs = 60000;
/// For a document of the largest size over the slow link, under a sanitizer on a busy machine.
constexpr int kTransferWaitMs = 180000;

/// The runner's object: receives the service's parameter 4098 and the user list, and every reply.
class cRunner
{
public:
    explicit cRunner(const char* name)
        : mObject(MakeNetObject<cRecordingNetObject>(name, 3))
    {
    }
    explicit cRunner(tNetObjectPtr<cRecordingNetObject> object)
        : mObject(std::move(object))
    {
    }

    void Link(const std::string& sourceObject, UWORD sourceMethod, UWORD destinationMethod)
    {
        sParameterLinkingCommand link;
        link.SetSourcePath(cLoopbackStack::PathOf(sourceObject).c_str());
        link.SourceParam = sourceMethod;
        link.SetDestinationPath(mObject->GetName());
        link.DestParam = destinationMethod;
        link.Sync = 1;
        cPollLockGuard lock;
        gSystemBuilder->AddLinkCommandToList(link, false);
    }

    /// The last message received with method; waits for the count-th one.
    bool Wait(UWORD method, int count, sSeenMessage* last = nullptr)
    {
        if (!WaitUntil([&] { return mObject->CountReceived(method) >= count; }, kWaitMs))
            return false;
        if (last)
            for (const sSeenMessage& seen : mObject->Received())
                if (seen.method == method)
                    *last = seen;
        return true;
    }

    /// Subscribes to the service's 4098 over the connection, and learns from its first value where
    /// the service is; that value is left in present.
    bool FindService(sSeenMessage* present = nullptr)
    {
        Link(cConfigManager::kName, P_CONFIG_FILE_PRESENT, 4098);
        sSeenMessage value;
        if (!Wait(4098, 1, &value))
            return false;
        mServiceConnection = value.connectionId;
        mServiceHandle = value.source;
        if (present)
            *present = value;
        return true;
    }

    /// Sends a command to the service without waiting for its reply.
    void Post(UWORD method, const QByteArray& payload)
    {
        cPollLockGuard lock;
        cVNNetMessage message;
        message.SetConnectionId(mServiceConnection);
        message.SetDestination(mServiceHandle);
        message.SetSource(mObject->GetHandle());
        message.SetMethod(method);
        if (!payload.isEmpty())
            message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
        SyscallSendMessage(message);
    }

    /// Sends a command to the service and waits for its reply (the next M_REPLY_OK or FAIL).
    UWORD Request(UWORD method, const QByteArray& payload, QByteArray* reply = nullptr)
    {
        const size_t before = Replies().size();
        Post(method, payload);
        if (!WaitUntil([&] { return Replies().size() > before; }, kWaitMs))
            return 0;
        const sSeenMessage last = Replies()[before];
        if (reply)
            *reply = QByteArray(reinterpret_cast<const char*>(last.payload.data()), int(last.payload.size()));
        return last.method;
    }

    std::vector<sSeenMessage> Replies() const
    {
        std::vector<sSeenMessage> replies;
        for (const sSeenMessage& seen : mObject->Received())
            if (seen.method == M_REPLY_OK || seen.method == M_REPLY_FAIL)
                replies.push_back(seen);
        return replies;
    }

    tNetObjectPtr<cRecordingNetObject> mObject;
    UWORD mServiceConnection = 0;
    UWORD mServiceHandle = 0;
};

TEST(ConfigServiceTcp, ARunnerReadsTheVersionLogsInReadsUsersAndUsesTokens)
{
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    QTemporaryDir dir;
    const QString path = dir.path() + "/CustomControllerConfig.xml";
    ASSERT_TRUE(WriteFile(path, "<Config allowUserList=\"true\"/>"));
    std::mutex fileLock;

    // Without the service there is no version object: -1 and the default minimum, one signal.
    auto version = MakeNetObject<cConfigManagerVersionClient>("Runner_ManagerVersionSeek");
    std::atomic<int> completions{0};
    QObject::connect(version.get(), &cConfigManagerVersionClient::VersionCheckCompleteSignal, [&] { ++completions; });
    {
        cPollLockGuard lock;
        version->StartSeek(cLoopbackStack::kHost);
    }
    // The signal crosses from the Syscall thread as a queued call: wait for it, not the flag.
    ASSERT_TRUE(WaitUntil([&] { return completions.load() >= 1; }, kWaitMs));
    EXPECT_TRUE(version->CheckComplete());
    EXPECT_EQ(version->ManagerVersion(), -1);
    EXPECT_EQ(version->ClientAppMinVersion(), (cConfigManagerVersionClient::tVersion{{1, 3, 0}}));
    ASSERT_TRUE(ProcessPostedEvents());
    EXPECT_EQ(completions.load(), 1) << "one signal per check";

    auto service = MakeNetObject<cFakeConfigManager>(path, &fileLock);
    service->mUsers = {{"Admin", "940653622", true}, {"Bob", "1", false}, {"Guest", "", true}};
    {
        cPollLockGuard lock;
        version->SetData(7, {{9, 9, 9}});
        version->StartSeek(cLoopbackStack::kHost);
    }
    ASSERT_TRUE(WaitUntil([&] { return completions.load() >= 2; }, kWaitMs));
    EXPECT_EQ(version->ManagerVersion(), 1);
    EXPECT_EQ(version->ClientAppMinVersion(), (cConfigManagerVersionClient::tVersion{{1, 3, 0}}));
    ASSERT_TRUE(ProcessPostedEvents());
    EXPECT_EQ(completions.load(), 2);
    EXPECT_TRUE(version->ClientVersionAccepted({{1, 3, 0}}));

    // The runner subscribes to 4098 (a file exists: 1) and learns where the service is.
    cRunner runner("Runner");
    sSeenMessage present;
    ASSERT_TRUE(runner.FindService(&present));
    EXPECT_NE(present.connectionId, 0) << "it came over the connection";
    EXPECT_EQ(present.payload, std::vector<UBYTE>{1});

    // Salted login as the administrator.
    QByteArray reply;
    ASSERT_EQ(runner.Request(M_AUTHENTICATE, QByteArray(), &reply), M_REPLY_OK);
    const QByteArray salt = QByteArray::fromBase64(reply.left(reply.indexOf('\0')));
    ASSERT_EQ(salt.size(), 64);
    EXPECT_EQ(runner.Request(M_AUTHENTICATE_PART2, cServiceFixture::Credentials("Admin", "wrong", salt)), M_REPLY_FAIL);
    ASSERT_EQ(runner.Request(M_AUTHENTICATE, QByteArray(), &reply), M_REPLY_OK);
    EXPECT_EQ(runner.Request(M_AUTHENTICATE_PART2,
                             cServiceFixture::Credentials("Admin", "940653622",
                                                          QByteArray::fromBase64(reply.left(reply.indexOf('\0'))))),
              M_REPLY_OK);

    // The user list.
    runner.Link(cUserListServer::kName, cUserListServer::P_USER_LIST, 4096);
    sSeenMessage users;
    ASSERT_TRUE(runner.Wait(4096, 1, &users));
    const std::vector<UBYTE> expected{2, 'A', 'd', 'm', 'i', 'n', 0, 1, 'G', 'u', 'e', 's', 't', 0, 0};
    EXPECT_EQ(users.payload, expected);

    // Tokens: two for this address, one for another; presented by a second runner object.
    const auto token = [](char fill) { return QByteArray(64, fill); };
    ASSERT_EQ(runner.Request(M_SET_RUNNER_LOGIN_TOKEN, token('1') + "127.0.0.1" + '\0'), M_REPLY_OK);
    ASSERT_EQ(runner.Request(M_SET_RUNNER_LOGIN_TOKEN, token('2') + "127.0.0.1" + '\0'), M_REPLY_OK);
    ASSERT_EQ(runner.Request(M_SET_RUNNER_LOGIN_TOKEN, token('3') + "127.0.0.2" + '\0'), M_REPLY_OK);
    cRunner second("Second Runner");
    second.mServiceConnection = runner.mServiceConnection;
    second.mServiceHandle = runner.mServiceHandle;
    EXPECT_EQ(second.Request(M_AUTHENTICATE_BY_TOKEN, token('2')), M_REPLY_OK);
    EXPECT_EQ(second.Request(M_AUTHENTICATE_BY_TOKEN, token('2')), M_REPLY_FAIL) << "used up";
    EXPECT_EQ(second.Request(M_AUTHENTICATE_BY_TOKEN, token('1')), M_REPLY_OK);
    EXPECT_EQ(second.Request(M_AUTHENTICATE_BY_TOKEN, token('3')), M_REPLY_FAIL) << "issued for 127.0.0.2";
    // Logged in by token as the administrator: it may fetch the whole file.
    QByteArray chunk;
    EXPECT_EQ(second.Request(M_GET_FULL_CONFIG, QByteArray(), &chunk), M_REPLY_OK);
    EXPECT_EQ(chunk.mid(4), QByteArray("<Config allowUserList=\"true\"/>"));

    second.mObject.reset();
    runner.mObject.reset();
    version.reset();
    service.reset();
}

/// Logs the runner in as the administrator (the service's users) over its connection.
bool AdminLogin(cRunner& runner);

// Each fetch is served by reading the file, far slower than a client can ask: a client asking
// without end grew the worker's queue by every request (a runner's with a copy of its resource
// ids). Past the bound a fetch is answered at once with a failure, the first reported and the
// rest counted; every
// request still gets exactly one answer, and the service serves on.
TEST(ConfigServiceTcp, FetchesPastTheQueuesBoundAreRefusedAndEveryOneAnswered)
{
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    QTemporaryDir dir;
    const QString path = dir.path() + "/CustomControllerConfig.xml";
    const QByteArray document = "<Config allowUserList=\"true\"/>";
    ASSERT_TRUE(WriteFile(path, document));
    std::mutex fileLock;
    auto service = MakeNetObject<cFakeConfigManager>(path, &fileLock);
    cRunner runner("Runner");
    ASSERT_TRUE(runner.FindService());
    ASSERT_TRUE(AdminLogin(runner));
    vntest::cExpectErrorTraces refused("Configuration fetch from connection \\d+ refused: \\d+ waiting, \\d+ of them "
                                       "its own");
    // The rest are counted, and the count written when the service goes.
    vntest::cExpectErrorTraces counted("Configuration fetch refused: \\d+ more from 127\\.0\\.0\\.1 since .*, not "
                                       "written one by one");
    // A reply ends with a failure or with the chunk whose index is the last.
    const auto answers = [&](size_t from, int* failures) {
        int ends = 0;
        const std::vector<sSeenMessage> replies = runner.Replies();
        for (size_t i = from; i < replies.size(); ++i) {
            const std::vector<UBYTE>& p = replies[i].payload;
            if (replies[i].method == M_REPLY_OK && p.size() > 64)
                continue; // the marker's salt: the file's chunks are shorter
            const bool fail = replies[i].method == M_REPLY_FAIL;
            *failures += fail;
            ends += fail || (p.size() >= 4 && p[0] == p[2] && p[1] == p[3]);
        }
        return ends;
    };

    // The worker is held at the file while the requests come, so none is served meanwhile.
    const int requests = 200;
    const size_t before = runner.Replies().size();
    int failures = 0;
    {
        std::unique_lock<std::mutex> held(fileLock);
        for (int i = 0; i < requests; ++i)
            runner.Post(M_GET_FULL_CONFIG, QByteArray());
        // Answered at once, after the service has taken every fetch before it.
        runner.Post(M_AUTHENTICATE, QByteArray());
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::vector<sSeenMessage> replies = runner.Replies();
                return std::any_of(replies.begin() + long(before), replies.end(), [](const sSeenMessage& r) {
                    return r.method == M_REPLY_OK && r.payload.size() > 64;
                });
            },
            kWaitMs));
        answers(before, &failures);
        // The one the worker took before it waited at the lock is not counted as waiting.
        const int refusedAtMost = requests - cReplyWorkerThread::kMaxFetchesPerConnection;
        EXPECT_GE(failures, refusedAtMost - 1);
        EXPECT_LE(failures, refusedAtMost);
    }
    const int refusals = failures;
    ASSERT_TRUE(WaitUntil(
        [&] {
            int f = 0;
            return answers(before, &f) == requests;
        },
        kWaitMs));
    failures = 0;
    answers(before, &failures);
    EXPECT_EQ(failures, refusals) << "only the refused fail";
    EXPECT_EQ(refused.Seen(), 1);

    // Serving on: the next fetch gets the whole file.
    QByteArray chunk;
    ASSERT_EQ(runner.Request(M_GET_FULL_CONFIG, QByteArray(), &chunk), M_REPLY_OK);
    EXPECT_EQ(chunk.mid(4), document);

    runner.mObject.reset();
    service.reset();
}

// A token is used up only by a login from its address: tokens for ever new addresses (of any
// length) grew the table by every one. It keeps the newest up to its bound, the first drop
// reported, and refuses an address longer than any host's.
TEST(ConfigServiceTcp, TokensForEverNewAddressesAreHeldToTheTablesBound)
{
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    QTemporaryDir dir;
    const QString path = dir.path() + "/CustomControllerConfig.xml";
    ASSERT_TRUE(WriteFile(path, "<Config/>"));
    std::mutex fileLock;
    auto service = MakeNetObject<cFakeConfigManager>(path, &fileLock);
    cRunner runner("Runner");
    ASSERT_TRUE(runner.FindService());
    ASSERT_TRUE(AdminLogin(runner));
    vntest::cExpectErrorTraces full("Too many login tokens: the oldest, for 127\\.0\\.0\\.1, dropped");
    vntest::cExpectErrorTraces counted(
        "Too many login tokens: 41 more from 127\\.0\\.0\\.1 since .*, not written one by "
        "one");
    vntest::cExpectErrorTraces malformed("Malformed login token message: .*");
    const auto token = [](int n) { return QByteArray::number(n).rightJustified(64, 't'); };
    const auto waitingTokens = [&] {
        cPollLockGuard lock;
        return service->WaitingTokenCount();
    };

    // The runner's own address first: the oldest once the table is full.
    ASSERT_EQ(runner.Request(M_SET_RUNNER_LOGIN_TOKEN, token(0) + "127.0.0.1" + '\0'), M_REPLY_OK);
    const int flood = cConfigManager::kMaxLoginTokens + 40;
    const size_t before = runner.Replies().size();
    for (int i = 1; i <= flood; ++i)
        runner.Post(M_SET_RUNNER_LOGIN_TOKEN,
                    token(i) + "10.1." + QByteArray::number(i / 256) + '.' + QByteArray::number(i % 256) + '\0');
    ASSERT_TRUE(WaitUntil([&] { return runner.Replies().size() == before + flood; }, kWaitMs));
    for (size_t i = before; i < before + flood; ++i)
        EXPECT_EQ(runner.Replies()[i].method, M_REPLY_OK) << i - before;
    EXPECT_EQ(waitingTokens(), size_t(cConfigManager::kMaxLoginTokens));
    EXPECT_EQ(full.Seen(), 1);
    cRunner second("Second Runner");
    second.mServiceConnection = runner.mServiceConnection;
    second.mServiceHandle = runner.mServiceHandle;
    EXPECT_EQ(second.Request(M_AUTHENTICATE_BY_TOKEN, token(0)), M_REPLY_FAIL) << "the oldest went";

    // No host's address is that long.
    EXPECT_EQ(runner.Request(M_SET_RUNNER_LOGIN_TOKEN,
                             token(1) + QByteArray(cConfigManager::kMaxTokenAddressLength + 1, '1') + '\0'),
              M_REPLY_FAIL);
    EXPECT_EQ(malformed.Seen(), 1);
    EXPECT_EQ(waitingTokens(), size_t(cConfigManager::kMaxLoginTokens));

    // A new token for the runner's address still logs in.
    ASSERT_EQ(runner.Request(M_SET_RUNNER_LOGIN_TOKEN, token(9999) + "127.0.0.1" + '\0'), M_REPLY_OK);
    EXPECT_EQ(second.Request(M_AUTHENTICATE_BY_TOKEN, token(9999)), M_REPLY_OK);

    second.mObject.reset();
    runner.mObject.reset();
    service.reset();
}

bool AdminLogin(cRunner& runner)
{
    QByteArray reply;
    if (runner.Request(M_AUTHENTICATE, QByteArray(), &reply) != M_REPLY_OK)
        return false;
    const QByteArray salt = QByteArray::fromBase64(reply.left(reply.indexOf('\0')));
    return runner.Request(M_AUTHENTICATE_PART2, cServiceFixture::Credentials("Admin", "940653622", salt)) == M_REPLY_OK;
}

/// A port on 127.0.0.1 whose connects hang: its listener's queue is full and never taken from,
/// so the kernel drops further connection requests; closed, they are refused.
class cHangingPort
{
public:
    cHangingPort()
    {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* at = reinterpret_cast<sockaddr*>(&address);
        if (mListener < 0 || ::bind(mListener, at, length) != 0 || ::listen(mListener, 0) != 0 ||
            ::getsockname(mListener, at, &length) != 0)
            return;
        mPort = ntohs(address.sin_port);
        // The one connection a backlog of 0 holds fills the queue.
        mFiller = ::socket(AF_INET, SOCK_STREAM, 0);
        if (mFiller >= 0 && ::connect(mFiller, at, length) != 0)
            mPort = 0;
    }
    ~cHangingPort() { Close(); }
    quint16 Port() const { return mPort; }
    void Close()
    {
        for (int* socket : {&mFiller, &mListener})
            if (*socket >= 0) {
                ::close(*socket);
                *socket = -1;
            }
    }

private:
    int mListener = -1;
    int mFiller = -1;
    quint16 mPort = 0;
};

// Each relay to a second unit is a networked object with a thread for its ping: a runner asking
// for tokens without end started a relay for every request. Past two for a connection a request
// is answered at once, as a unit not reachable now (reported once); every request is answered,
// and once the relays have ended a request starts one again.
TEST(ConfigServiceTcp, RelaysPastTheBoundAreAnsweredAtOnce)
{
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    QTemporaryDir dir;
    const QString path = dir.path() + "/CustomControllerConfig.xml";
    const QByteArray right = cConfigManager::Hash("940653622").toBase64();
    ASSERT_TRUE(WriteFile(path, "<Config><Units><Unit nameOrIpAddress=\"127.0.0.1\" password=\"" + right +
                                    "\"/></Units></Config>"));
    std::mutex fileLock;
    auto service = MakeNetObject<cFakeConfigManager>(path, &fileLock);
    // The relays' pings hang until the port closes.
    cHangingPort hanging;
    ASSERT_NE(hanging.Port(), 0);
    sTcpPingSettings ping;
    ping.mPort = hanging.Port();
    ping.mTimeLimitMs = kWaitMs;
    {
        cPollLockGuard lock;
        service->SetRelayPingSettings(ping);
    }
    cRunner runner("Runner");
    ASSERT_TRUE(runner.FindService());
    ASSERT_TRUE(AdminLogin(runner));
    vntest::cExpectErrorTraces refused("Login token relay for connection \\d+ refused: 2 relays run, 2 of them its "
                                       "own");
    vntest::cExpectErrorTraces counted("Login token relay refused: 17 more from 127\\.0\\.0\\.1 since .*, not written "
                                       "one by one");
    const auto relays = [&] {
        cPollLockGuard lock;
        return service->SecondaryUnitAuthenticators().size();
    };
    const auto notReachable = [&](size_t from) {
        int count = 0;
        const std::vector<sSeenMessage> replies = runner.Replies();
        for (size_t i = from; i < replies.size(); ++i)
            count += replies[i].method == M_REPLY_FAIL && replies[i].payload.size() >= 2 &&
                     replies[i].payload[0] == 0 && replies[i].payload[1] == FAIL_UNIT_NOT_REACHABLE;
        return count;
    };

    const int requests = 20;
    const QByteArray request = QByteArray("127.0.0.1") + '\0' + "127.0.0.1" + '\0';
    const size_t before = runner.Replies().size();
    for (int i = 0; i < requests; ++i)
        runner.Post(M_GET_RUNNER_LOGIN_TOKEN, request);
    const int taken = cConfigManager::kMaxRelaysPerConnection;
    ASSERT_TRUE(WaitUntil([&] { return notReachable(before) == requests - taken; }, kWaitMs)) << notReachable(before);
    EXPECT_EQ(relays(), size_t(taken));
    EXPECT_EQ(refused.Seen(), 1);

    // Their pings refused, the relays end, each answering its runner.
    hanging.Close();
    ASSERT_TRUE(WaitUntil([&] { return relays() == 0; }, kWaitMs));
    ASSERT_TRUE(WaitUntil([&] { return notReachable(before) == requests; }, kWaitMs)) << notReachable(before);
    EXPECT_EQ(runner.Replies().size(), before + requests) << "one answer each";

    // A request starts a relay again.
    cHangingPort again;
    ASSERT_NE(again.Port(), 0);
    ping.mPort = again.Port();
    {
        cPollLockGuard lock;
        service->SetRelayPingSettings(ping);
    }
    runner.Post(M_GET_RUNNER_LOGIN_TOKEN, request);
    ASSERT_TRUE(WaitUntil([&] { return relays() == 1; }, kWaitMs));
    again.Close();
    ASSERT_TRUE(WaitUntil([&] { return notReachable(before) == requests + 1; }, kWaitMs));
    EXPECT_EQ(refused.Seen(), 1);

    runner.mObject.reset();
    service.reset();
}

// Both units are this process: the relay reaches "the second unit" the long way round, over
// TCP, and stores the token in the same service, which the runner then logs in to with it.
TEST(ConfigServiceTcp, ARelayObtainsATokenThatLogsInOnceFromTheRunnersAddress)
{
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    QTemporaryDir dir;
    const QString path = dir.path() + "/CustomControllerConfig.xml";
    const QByteArray right = cConfigManager::Hash("940653622").toBase64();
    const QByteArray wrong = cConfigManager::Hash("not the password").toBase64();
    ASSERT_TRUE(WriteFile(path, "<Config><Units><Unit nameOrIpAddress=\"127.0.0.1\" password=\"" + right +
                                    "\"/><Unit nameOrIpAddress=\"Wrong\" password=\"" + wrong +
                                    "\"/></Units></Config>"));
    std::mutex fileLock;
    auto service = MakeNetObject<cFakeConfigManager>(path, &fileLock);
    sTcpPingSettings ping;
    ping.mPort = stack.ServerPort();
    {
        cPollLockGuard lock;
        service->mFoundUnits["Wrong"] = "127.0.0.1";
        service->SetRelayPingSettings(ping);
    }
    const auto relaysGone = [&] {
        return WaitUntil(
            [&] {
                cPollLockGuard lock;
                return service->SecondaryUnitAuthenticators().empty();
            },
            kWaitMs);
    };

    cRunner runner("Runner");
    ASSERT_TRUE(runner.FindService());
    ASSERT_TRUE(AdminLogin(runner));
    const UBYTE connections = stack.Table()->GetNumberOfConnections();

    // Success: 64 token bytes and the unit text with its NUL.
    QByteArray reply;
    ASSERT_EQ(runner.Request(M_GET_RUNNER_LOGIN_TOKEN, QByteArray("127.0.0.1") + '\0' + "127.0.0.1" + '\0', &reply),
              M_REPLY_OK);
    ASSERT_EQ(reply.size(), 64 + 10);
    EXPECT_EQ(reply.mid(64), QByteArray("127.0.0.1") + '\0');
    const QByteArray token = reply.left(64);
    ASSERT_TRUE(relaysGone());
    EXPECT_EQ(stack.Table()->GetNumberOfConnections(), connections) << "the connection it reused stays";
    EXPECT_EQ(service->WaitingTokenCount(), 1u);

    // The token logs in once, as the administrator, from the runner's address.
    cRunner second("Second Runner");
    second.mServiceConnection = runner.mServiceConnection;
    second.mServiceHandle = runner.mServiceHandle;
    EXPECT_EQ(second.Request(M_AUTHENTICATE_BY_TOKEN, token), M_REPLY_OK);
    EXPECT_EQ(second.Request(M_AUTHENTICATE_BY_TOKEN, token), M_REPLY_FAIL) << "used up";

    // A wrong configured password: code 6, once (the marker's reply comes next).
    ASSERT_EQ(runner.Request(M_GET_RUNNER_LOGIN_TOKEN, QByteArray("Wrong") + '\0' + "127.0.0.1" + '\0', &reply),
              M_REPLY_FAIL);
    EXPECT_EQ(reply, Word(FAIL_LOGIN_REFUSED) + "Wrong" + '\0');
    ASSERT_TRUE(relaysGone());
    const size_t before = runner.Replies().size();
    ASSERT_EQ(runner.Request(M_AUTHENTICATE, QByteArray(), &reply), M_REPLY_OK);
    EXPECT_EQ(runner.Replies().size(), before + 1);

    // Nobody at the port: code 2, and no connection is opened.
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        ping.mPort = closed.serverPort();
    }
    {
        cPollLockGuard lock;
        service->SetRelayPingSettings(ping);
    }
    ASSERT_EQ(runner.Request(M_GET_RUNNER_LOGIN_TOKEN, QByteArray("127.0.0.1") + '\0' + "127.0.0.1" + '\0', &reply),
              M_REPLY_FAIL);
    EXPECT_EQ(reply, Word(FAIL_UNIT_NOT_REACHABLE) + "127.0.0.1" + '\0');
    ASSERT_TRUE(relaysGone());
    EXPECT_EQ(stack.Table()->GetNumberOfConnections(), connections);

    second.mObject.reset();
    runner.mObject.reset();
    service.reset();
}

/// A runner's object that puts together the document a fetch is answered with, chunk by chunk in
/// order, rather than keep every message (the rest it records as any recording object does). The
/// Syscall thread fills it; any thread reads it.
class cDocumentSink : public cRecordingNetObject
{
public:
    enum class eEnd
    {
        None,   // still coming
        Whole,  // the chunk whose index is the last arrived, every one before it in order
        Failed, // M_REPLY_FAIL, after what came before it
        Broken, // a chunk out of order, or damaged
    };

    explicit cDocumentSink(const char* name)
        : cRecordingNetObject(name, 3)
    {
    }

    /// The replies from now on are a fetch's.
    void ExpectDocument()
    {
        std::lock_guard<std::mutex> lock(mDocumentMutex);
        mDocument.clear();
        mNextChunk = 0;
        mFetching = true;
        mEnd = eEnd::None;
    }
    eEnd End() const
    {
        std::lock_guard<std::mutex> lock(mDocumentMutex);
        return mEnd;
    }
    QByteArray Document() const
    {
        std::lock_guard<std::mutex> lock(mDocumentMutex);
        return mDocument;
    }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        const UWORD method = message.GetMethod();
        {
            std::lock_guard<std::mutex> lock(mDocumentMutex);
            if (mFetching && (method == M_REPLY_OK || method == M_REPLY_FAIL)) {
                Take(message);
                return;
            }
        }
        cRecordingNetObject::EntrypointMessage(message);
    }

private:
    void Take(const cVNNetMessage& message)
    {
        UWORD index = 0;
        UWORD last = 0;
        QByteArray data;
        if (message.GetMethod() == M_REPLY_FAIL) {
            mEnd = eEnd::Failed;
        } else if (!ReadDataChunk(message, index, last, data) || index != mNextChunk) {
            mEnd = eEnd::Broken;
        } else {
            mDocument += data;
            ++mNextChunk;
            if (index == last)
                mEnd = eEnd::Whole;
        }
        mFetching = mEnd == eEnd::None;
    }

    mutable std::mutex mDocumentMutex;
    QByteArray mDocument;
    int mNextChunk = 0;
    bool mFetching = false;
    eEnd mEnd = eEnd::None;
};

/// A document of nearly the largest size the unit takes, whose one layout (for a desktop, every
/// user and every scene) uses every resource, so that a runner's copy is nearly all of it too;
/// and that copy as the service cuts it.
struct sLargeDocument
{
    QByteArray mWhole;
    QByteArray mRunnerCopy;
};

sLargeDocument LargeDocument()
{
    constexpr int kResources = 1900;
    const auto letters = [](int n) {
        return QByteArray(1, char('a' + n / 676)) + char('a' + n / 26 % 26) + char('a' + n % 26);
    };
    QByteArray widget = "      <Widget";
    for (int id = 0; id < kResources; ++id)
        widget += " " + letters(id) + "ResourceId=\"" + QByteArray::number(id) + "\"";
    widget += "/>\n";
    const QByteArray layout =
        "    <Layout desktop=\"1\" allUsers=\"1\" allScenes=\"1\">\n" + widget + "    </Layout>\n";
    const int data = int((kMaxConfigDocumentBytes - widget.size()) / kResources) - 64;
    QByteArray resources;
    for (int id = 0; id < kResources; ++id)
        resources += "    <Resource id=\"" + QByteArray::number(id) + "\" data=\"" +
                     QByteArray(data, char('a' + id % 26)) + "\"/>\n";
    sLargeDocument document;
    document.mWhole = "<Config>\n  <Layouts>\n" + layout + "  </Layouts>\n  <Resources>\n" + resources +
                      "  </Resources>\n</Config>\n";
    document.mRunnerCopy = "<Config>\n  <Layouts>\n" + layout + "    </Layouts>\n    <Resources>\n" + resources +
                           "    </Resources>\n</Config>";
    return document;
}

/// Outgoing connections of stack go through relay.
void Through(cLoopbackStack& stack, const cSlowLinkRelay& relay)
{
    sClientConnectionSettings settings;
    settings.mPort = relay.Port();
    stack.Table()->SetClientConnectionSettings(settings);
}

// A runner behind a slow link fetches a document larger than a link may hold waiting for its
// peer: the worker queued every chunk at once, and the unit ended the runner's link as one whose
// queue was full. The chunks now keep pace with what the link writes, and both the whole file and
// the runner's copy (nearly all of it as well) arrive whole.
TEST(ConfigServiceTcp, ADocumentLargerThanALinkHoldsReachesARunnerBehindASlowLinkWhole)
{
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    cSlowLinkRelay link(stack.ServerPort(), 32 * 1000 * 1000);
    ASSERT_NE(link.Port(), 0);
    Through(stack, link);
    QTemporaryDir dir;
    const QString path = dir.path() + "/CustomControllerConfig.xml";
    const sLargeDocument document = LargeDocument();
    ASSERT_LE(document.mWhole.size(), kMaxConfigDocumentBytes);
    ASSERT_GT(document.mRunnerCopy.size(), int(cConnectionBaseQt::kMaxQueuedBytes) * 3 / 2);
    ASSERT_TRUE(WriteFile(path, document.mWhole));
    std::mutex fileLock;
    auto service = MakeNetObject<cFakeConfigManager>(path, &fileLock);
    auto made = MakeNetObject<cDocumentSink>("Runner");
    cDocumentSink* sink = made.get();
    cRunner runner(std::move(made));
    ASSERT_TRUE(runner.FindService());
    ASSERT_TRUE(AdminLogin(runner));
    // Should the dispatcher fall behind the link for a moment (a loaded machine), the receiving
    // link holds its reading, as it is made to, and reports it.
    vntest::cExpectErrorTraces held("TCP link \\d+: reading held while the message queue is full \\(\\d+ messages "
                                    "queued\\)",
                                    0);
    const UBYTE connections = stack.Table()->GetNumberOfConnections();

    const struct
    {
        UWORD method;
        QByteArray request;
        const QByteArray& expected;
    } fetches[] = {{M_GET_FULL_CONFIG, QByteArray(), document.mWhole},
                   {M_GET_RUNNER_CONFIG, QByteArray(3, '\0'), document.mRunnerCopy}};
    for (const auto& fetch : fetches) {
        SCOPED_TRACE(fetch.method);
        sink->ExpectDocument();
        runner.Post(fetch.method, fetch.request);
        // An ended link ends the wait at once.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return sink->End() != cDocumentSink::eEnd::None ||
                       stack.Table()->GetNumberOfConnections() != connections;
            },
            kTransferWaitMs));
        ASSERT_EQ(sink->End(), cDocumentSink::eEnd::Whole);
        const QByteArray received = sink->Document();
        EXPECT_EQ(received.size(), fetch.expected.size());
        EXPECT_TRUE(received == fetch.expected) << "the document arrived changed";
    }
    EXPECT_EQ(stack.Table()->GetNumberOfConnections(), connections);

    runner.mObject.reset();
    service.reset();
}

/// Sets the worker's stall limit for a test, and puts it back.
class cStallLimit
{
public:
    explicit cStallLimit(int ms) { cReplyWorkerThread::SetTransmitStallLimitMs(ms); }
    ~cStallLimit() { cReplyWorkerThread::SetTransmitStallLimitMs(cReplyWorkerThread::kTransmitStallLimitMs); }
};

/// Whether the link of some connection of stack holds what a long transfer waits on.
bool SomeLinkMakesATransferWait(cLoopbackStack& stack)
{
    // One for every look: a link keeps a waiter once, however often it is asked.
    static const auto waiter = std::make_shared<cTransmitRoomWaiter>([] {});
    bool waits = false;
    for (UWORD id = 1; id <= 100 && !waits; ++id) {
        ULONG written = 0;
        waits = stack.Table()->WatchTransmitRoom(id, nTransmitPacing::kHighWater, nTransmitPacing::kLowWater, waiter,
                                                 written) == eTransmitRoom::Wait;
    }
    return waits;
}

// What keeps pace with a runner's link must not wait for it without end: a runner that reads
// nothing has its fetch given up (answered with a failure behind what it was sent) once its link
// has written nothing for the stall limit, and the worker serves the next runner; nor does the
// service's end wait for such a link.
TEST(ConfigServiceTcp, ARunnerThatReadsNothingHoldsNeitherTheWorkerNorTheServicesEnd)
{
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    cSlowLinkRelay link(stack.ServerPort(), 0);
    ASSERT_NE(link.Port(), 0);
    Through(stack, link);
    QTemporaryDir dir;
    const QString path = dir.path() + "/CustomControllerConfig.xml";
    const QByteArray document = "<Config>\n" + QByteArray(24 * 1024 * 1024, 'd') + "\n</Config>\n";
    ASSERT_TRUE(WriteFile(path, document));
    std::mutex fileLock;
    auto service = MakeNetObject<cFakeConfigManager>(path, &fileLock);
    auto made = MakeNetObject<cDocumentSink>("Runner");
    cDocumentSink* sink = made.get();
    cRunner runner(std::move(made));
    ASSERT_TRUE(runner.FindService());
    ASSERT_TRUE(AdminLogin(runner));
    // A second runner in the unit's own process, whose fetches wait for no link.
    auto madeLocal = MakeNetObject<cDocumentSink>("Local Runner");
    cDocumentSink* localSink = madeLocal.get();
    cRunner local(std::move(madeLocal));
    local.mServiceConnection = 0;
    local.mServiceHandle = service->GetHandle();
    ASSERT_TRUE(AdminLogin(local));

    {
        cStallLimit stall(300);
        vntest::cExpectErrorTraces givenUp("Custom controller config for connection \\d+ given up: its link took "
                                           "nothing for 300 ms");
        link.Hold(true);
        sink->ExpectDocument();
        runner.Post(M_GET_FULL_CONFIG, QByteArray());
        // Asked once the worker has taken the runner's fetch: it waits for the runner's link, or
        // (a loaded machine may let the stall limit pass before this looks) has given it up.
        ASSERT_TRUE(WaitUntil([&] { return SomeLinkMakesATransferWait(stack) || givenUp.Seen() > 0; }, kWaitMs));
        localSink->ExpectDocument();
        local.Post(M_GET_FULL_CONFIG, QByteArray());
        ASSERT_TRUE(WaitUntil([&] { return localSink->End() != cDocumentSink::eEnd::None; }, kWaitMs));
        EXPECT_EQ(givenUp.Seen(), 1) << "served after the runner's fetch was given up";
        ASSERT_EQ(localSink->End(), cDocumentSink::eEnd::Whole);
        EXPECT_TRUE(localSink->Document() == document);
        // Once it reads again, the runner learns that its document will not come whole.
        link.Hold(false);
        ASSERT_TRUE(WaitUntil([&] { return sink->End() != cDocumentSink::eEnd::None; }, kWaitMs));
        EXPECT_EQ(sink->End(), cDocumentSink::eEnd::Failed);
        EXPECT_LT(sink->Document().size(), document.size());
    }

    // The service goes while its worker waits for a link that takes nothing: the destruction
    // does not wait for the link (the stall limit would be long past the test's deadline).
    cStallLimit stall(10 * 60 * 1000);
    link.Hold(true);
    runner.Post(M_GET_FULL_CONFIG, QByteArray());
    ASSERT_TRUE(WaitUntil([&] { return SomeLinkMakesATransferWait(stack); }, kWaitMs));
    std::atomic<bool> gone{false};
    std::thread destroyer([&] {
        service.reset();
        gone = true;
    });
    const bool destroyed = WaitUntil([&] { return gone.load(); }, kWaitMs);
    link.Hold(false);
    destroyer.join();
    EXPECT_TRUE(destroyed);

    local.mObject.reset();
    runner.mObject.reset();
}

} // namespace

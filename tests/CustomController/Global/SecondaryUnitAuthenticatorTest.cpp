// The login-token request (264) as the service answers it itself, and the relay's steps driven
// one reply at a time: what it sends to the second unit, what the runner gets for each way it
// ends, and that it sends nothing once the runner has gone.
#include "CustomController/Global/ConfigManagerVersion.h"
#include "CustomController/Global/SecondaryUnitAuthenticator.h"
#include "tests/CustomController/Global/ConfigServiceSupport.h"
#include "tests/support/TestSupport.h"

#include "VNNet/Core/VNNetMethods.h"

#include <QtNetwork/QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace CustomController;
using namespace vntest;

namespace {

// Must be the hash of the same password text that the success test hands to Credentials(). If the
// two drift apart, the M_AUTHENTICATE_PART2 payload no longer compares equal.
const QByteArray kPasswordHash = cConfigManager::Hash("940653622");

/// A relay whose version answer and runner address the test gives.
class cScriptedRelay : public cSecondaryUnitAuthenticator
{
public:
    using cSecondaryUnitAuthenticator::cSecondaryUnitAuthenticator;
    using cSecondaryUnitAuthenticator::SendRequestToRemoteUnit;

    // Feeds the second unit's version answer straight into the relay. The data goes in before
    // completion is signalled, because the outcome depends on it: manager version -1 ends in
    // FAIL_NO_TOKEN_SUPPORT, a minimum of 1.3.1 in FAIL_CLIENT_TOO_OLD.
    void VersionAnswered(int managerVersion, const cConfigManagerVersionClient::tVersion& minimum)
    {
        VersionClient()->SetData(managerVersion, minimum);
        VersionManagerCheckComplete();
    }
    // Public so that a case can clear it before driving the relay; an empty address ends the relay
    // with FAIL_NO_RUNNER_ADDRESS.
    QString mRunnerAddress = "10.0.0.9";

protected:
    QString RunnerAddress(UWORD) override { return mRunnerAddress; }
};

// Drives one relay by hand. Reach() and Reply() clear the recorder before the event that matters,
// so ToRunner() and ToRemote() show just what the latest step sent. The two are told apart by
// connection: kConnection is the runner's, kRemote the second unit's.
class SecondaryUnitRelay : public ::testing::Test, public cServiceFixture
{
public:
    // A connection id, while kRemoteHandle is the object on that connection. It has to differ from
    // kConnection, or SentTo() would mix the two sides.
    static constexpr UWORD kRemote = 9;
    static constexpr UWORD kRemoteHandle = 4;

    // The caller owns the relay. "B" is the unit name that comes back in the answers to the
    // runner, and the hash goes in as Base64 text, the form the FAIL_NO_TOKEN_SUPPORT answer
    // repeats.
    std::unique_ptr<cScriptedRelay> MakeRelay()
    {
        cPollLockGuard lock;
        return std::unique_ptr<cScriptedRelay>(new cScriptedRelay(kConnection, kSource, mService->GetHandle(), "B",
                                                                  "10.0.0.2", kPasswordHash.toBase64().toStdString()));
    }

    /// The relay found the second unit's service and heard its versions.
    void Reach(cScriptedRelay& relay, int managerVersion = 1,
               const cConfigManagerVersionClient::tVersion& minimum = {{1, 3, 0}})
    {
        cPollLockGuard lock;
        relay.FoundObject("10.0.0.2/Custom Controller Config Manager", kRemote, kRemoteHandle);
        // Drops whatever the seek sent, so that the first thing ToRemote() shows is the request
        // triggered by the version answer.
        mRecorder.Clear();
        relay.VersionAnswered(managerVersion, minimum);
    }

    /// A reply of the second unit's service reaches the relay.
    void Reply(cScriptedRelay& relay, UWORD method, const QByteArray& payload, UWORD source = kRemoteHandle)
    {
        // Forgets the previous step, so a test has to read ToRunner() and ToRemote() before it
        // sends the next reply.
        mRecorder.Clear();
        cVNNetMessage message;
        message.SetConnectionId(kRemote);
        message.SetDestination(relay.GetHandle());
        // With the default the reply comes from the second unit's service; another handle on the
        // same connection plays a stranger whose reply must not move the relay on.
        message.SetSource(source);
        message.SetMethod(method);
        if (!payload.isEmpty())
            message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
        cPollLockGuard lock;
        relay.EntrypointMessage(message);
    }

    /// What the runner got: (method, payload) of each message, all from the service's handle.
    std::vector<std::pair<UWORD, QByteArray>> ToRunner()
    {
        std::vector<std::pair<UWORD, QByteArray>> got;
        for (const sSent& s : mRecorder.SentTo(kConnection)) {
            // EXPECT rather than ASSERT, since gtest's fatal assertions only compile in functions
            // returning void.
            EXPECT_EQ(s.destination, kSource);
            EXPECT_EQ(s.source, mService->GetHandle()) << "the runner takes it for the service's answer";
            got.emplace_back(s.method, s.payload);
        }
        return got;
    }

    std::vector<sSent> ToRemote() { return mRecorder.SentTo(kRemote); }
};

QByteArray SaltText(const QByteArray& salt)
{
    // The NUL is part of the reply, and a salt without it is refused. A 64-byte salt becomes 88
    // Base64 characters, 89 bytes with the NUL.
    return salt.toBase64() + '\0';
}

QByteArray Fail(eReplyFailureCodes code, const QByteArray& tail = QByteArray())
{
    // Layout: the code word, the unit's name with its NUL, then an optional tail. Word() has to
    // come first, so that each + appends to a QByteArray; "B" + '\0' alone would be pointer
    // arithmetic.
    return Word(code) + "B" + '\0' + tail;
}

// Each positive reply releases one next request: M_AUTHENTICATE, then M_AUTHENTICATE_PART2, then
// M_SET_RUNNER_LOGIN_TOKEN. The runner hears nothing until the last of them is answered.
TEST_F(SecondaryUnitRelay, ASuccessfulRelayLogsInStoresTheTokenAndAnswersTheRunner)
{
    auto relay = MakeRelay();
    Reach(*relay);
    std::vector<sSent> sent = ToRemote();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, M_AUTHENTICATE);
    EXPECT_EQ(sent[0].destination, kRemoteHandle);
    EXPECT_EQ(sent[0].source, relay->GetHandle());
    EXPECT_TRUE(sent[0].payload.isEmpty());

    QByteArray salt(64, '\0');
    // Gives 64 different bytes, among them a zero at index 0 and values above 127 from index 19 on
    // (19 * 7 = 133). A salt cut at a zero byte would give other credentials.
    for (int i = 0; i < salt.size(); ++i)
        salt[i] = char(i * 7);
    Reply(*relay, M_REPLY_OK, SaltText(salt));
    sent = ToRemote();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, M_AUTHENTICATE_PART2);
    // The administrator's name and the configured hash, salted as the service checks them.
    EXPECT_EQ(sent[0].payload, cServiceFixture::Credentials("Admin", "940653622", salt));

    Reply(*relay, M_REPLY_OK, QByteArray());
    sent = ToRemote();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, M_SET_RUNNER_LOGIN_TOKEN);
    // 64 raw token bytes, then the runner's address: eight characters and a NUL make the 9.
    ASSERT_EQ(sent[0].payload.size(), 64 + 9);
    const QByteArray token = sent[0].payload.left(64);
    EXPECT_EQ(token, relay->Token());
    EXPECT_EQ(sent[0].payload.mid(64), QByteArray("10.0.0.9") + '\0');
    // The second unit has not yet confirmed the token here. Answering now would hand the runner a
    // token that may still be refused.
    EXPECT_TRUE(ToRunner().empty());
    EXPECT_FALSE(relay->Finished());

    Reply(*relay, M_REPLY_OK, QByteArray());
    EXPECT_EQ(ToRunner(), (std::vector<std::pair<UWORD, QByteArray>>{{M_REPLY_OK, token + "B" + '\0'}}));
    EXPECT_TRUE(relay->Finished());

    // Tokens come from the system's generator: two relays never share one.
    auto second = MakeRelay();
    EXPECT_NE(second->Token(), relay->Token());
    EXPECT_EQ(second->Token().size(), 64);
}

// One way a relay can end. The script plays all steps up to the end and must leave only the last
// step's messages in the recorder, because the loop compares them with the runner field.
struct sRelayEnd
{
    const char* what;
    // A std::function and not a plain function pointer, because several scripts capture the salted
    // helper.
    std::function<void(SecondaryUnitRelay&, cScriptedRelay&)> script;
    std::vector<std::pair<UWORD, QByteArray>> runner; // what the runner gets at the last step
    // Text of the error trace the case has to produce, or null where no trace is expected.
    const char* report;
};

TEST_F(SecondaryUnitRelay, EveryWayARelayEndsAnswersTheRunnerOnceOrNotAtAll)
{
    using tRunner = std::vector<std::pair<UWORD, QByteArray>>;
    // Takes the relay to the point where M_AUTHENTICATE_PART2 is sent and its reply awaited. The
    // scripts hold it by reference, so it has to be declared before the table and outlive the
    // loop.
    const auto salted = [](SecondaryUnitRelay& t, cScriptedRelay& r) {
        t.Reach(r);
        t.Reply(r, M_REPLY_OK, SaltText(QByteArray(64, 's')));
    };
    const std::vector<sRelayEnd> cases = {
        {"the service is not found",
         [](SecondaryUnitRelay&, cScriptedRelay& r) {
             cPollLockGuard lock;
             // 0xFFFF as both connection and handle is how a seek without result reaches the
             // relay.
             r.FoundObject("10.0.0.2/Custom Controller Config Manager", 0xFFFF, 0xFFFF);
         },
         tRunner{{M_REPLY_FAIL, Fail(FAIL_UNIT_NOT_REACHABLE)}}, nullptr},
        {"a client too old for the unit",
         [](SecondaryUnitRelay& t, cScriptedRelay& r) {
             // Reach()'s default minimum of 1.3.0 is accepted and 1.3.1 is refused, so this case
             // sits right at the limit. If the client's own version rises, this minimum has to
             // rise too, or the relay would go on to log in.
             t.Reach(r, 1, {{1, 3, 1}});
         },
         tRunner{{M_REPLY_FAIL, Fail(FAIL_CLIENT_TOO_OLD)}}, nullptr},
        // The older unit takes the hashed password itself: the runner gets it to log in directly.
        {"a unit without the version object", [](SecondaryUnitRelay& t, cScriptedRelay& r) { t.Reach(r, -1); },
         tRunner{{M_REPLY_FAIL, Fail(FAIL_NO_TOKEN_SUPPORT, kPasswordHash.toBase64() + '\0')}}, nullptr},
        {"260 refused",
         [](SecondaryUnitRelay& t, cScriptedRelay& r) {
             t.Reach(r);
             t.Reply(r, M_REPLY_FAIL, QByteArray());
         },
         tRunner{{M_REPLY_FAIL, Fail(FAIL_LOGIN_REFUSED)}}, nullptr},
        // The second unit's reply is outside input.
        {"a salt that is no Base64",
         [](SecondaryUnitRelay& t, cScriptedRelay& r) {
             t.Reach(r);
             // Terminated properly and four characters long like a real Base64 group, so only the
             // characters themselves can cause the refusal.
             t.Reply(r, M_REPLY_OK, QByteArray("!!!!") + '\0');
         },
         tRunner{{M_REPLY_FAIL, Fail(FAIL_LOGIN_REFUSED)}}, "is no Base64 text"},
        {"a salt without its NUL",
         [](SecondaryUnitRelay& t, cScriptedRelay& r) {
             t.Reach(r);
             // Valid Base64 this time; the missing terminator alone must be enough to refuse it.
             t.Reply(r, M_REPLY_OK, QByteArray("AAAA"));
         },
         tRunner{{M_REPLY_FAIL, Fail(FAIL_LOGIN_REFUSED)}}, "is no Base64 text"},
        {"263 refused",
         [&](SecondaryUnitRelay& t, cScriptedRelay& r) {
             salted(t, r);
             t.Reply(r, M_REPLY_FAIL, QByteArray());
         },
         tRunner{{M_REPLY_FAIL, Fail(FAIL_LOGIN_REFUSED)}}, nullptr},
        {"no address for the runner",
         [&](SecondaryUnitRelay& t, cScriptedRelay& r) {
             // Cleared from the start, yet the relay still passes both login steps: the address is
             // first needed for M_SET_RUNNER_LOGIN_TOKEN, so the failure shows at the last reply.
             r.mRunnerAddress.clear();
             salted(t, r);
             t.Reply(r, M_REPLY_OK, QByteArray());
         },
         tRunner{{M_REPLY_FAIL, Fail(FAIL_NO_RUNNER_ADDRESS)}}, nullptr},
        {"265 refused",
         [&](SecondaryUnitRelay& t, cScriptedRelay& r) {
             salted(t, r);
             t.Reply(r, M_REPLY_OK, QByteArray());
             t.Reply(r, M_REPLY_FAIL, QByteArray());
         },
         tRunner{{M_REPLY_FAIL, Fail(FAIL_TOKEN_REFUSED)}}, nullptr},
        {"the second unit's connection ends",
         [&](SecondaryUnitRelay& t, cScriptedRelay& r) {
             salted(t, r);
             // ConnectionTerminated() does not go through Reply(), so the script clears the
             // recorder itself.
             t.mRecorder.Clear();
             cPollLockGuard lock;
             r.ConnectionTerminated(kRemote, true);
         },
         tRunner{{M_REPLY_FAIL, Fail(FAIL_CONNECTION_LOST)}}, nullptr},
        {"the runner leaves while 263 is awaited",
         [&](SecondaryUnitRelay& t, cScriptedRelay& r) {
             salted(t, r);
             {
                 // The inner block releases the lock before Reply() takes its own.
                 cPollLockGuard lock;
                 r.ConnectionTerminated(kConnection, true);
             }
             // While the runner was there, this reply would have triggered
             // M_SET_RUNNER_LOGIN_TOKEN. Now neither side may get anything.
             t.Reply(r, M_REPLY_OK, QByteArray());
         },
         tRunner{}, nullptr},
    };
    for (const sRelayEnd& c : cases) {
        SCOPED_TRACE(c.what);
        auto relay = MakeRelay();
        // Lives to the end of the iteration, so it also covers the late replies below. It stays
        // empty for cases without a report.
        std::unique_ptr<cExpectErrorTraces> expect;
        if (c.report)
            expect.reset(new cExpectErrorTraces(c.report));
        c.script(*this, *relay);
        EXPECT_EQ(ToRunner(), c.runner);
        // Holds even when the runner has left without an answer: the service drops a relay at a
        // tick only once it is finished, so an unfinished one would stay in its list.
        EXPECT_TRUE(relay->Finished());
        if (c.runner.empty()) {
            EXPECT_TRUE(ToRemote().empty()) << "nothing more for the second unit either";
        }
        // Once: a late reply of the second unit changes nothing.
        Reply(*relay, M_REPLY_OK, SaltText(QByteArray(64, 't')));
        Reply(*relay, M_REPLY_FAIL, QByteArray());
        EXPECT_TRUE(ToRunner().empty());
        EXPECT_TRUE(ToRemote().empty());
    }
}

TEST_F(SecondaryUnitRelay, RepliesOfOthersAndOverlappingRequests)
{
    auto relay = MakeRelay();
    Reach(*relay);
    // Only the second unit's service answers 260: another object's reply is the seek's business.
    Reply(*relay, M_REPLY_FAIL, QByteArray(), UWORD(kRemoteHandle + 1));
    EXPECT_TRUE(ToRunner().empty());
    EXPECT_FALSE(relay->Finished());
    {
        cExpectErrorTraces expect("Overwriting existing request method 260");
        cPollLockGuard lock;
        // Reach() already sent M_AUTHENTICATE and the stranger's reply did not settle it, so a
        // second request with the same method collides with the open one and is traced.
        relay->SendRequestToRemoteUnit(M_AUTHENTICATE);
    }
}

// The second unit's replies are outside input: random salt replies are used or refused, never
// read past their end (AddressSanitizer).
TEST_F(SecondaryUnitRelay, RandomSaltRepliesAreUsedOrRefused)
{
    // A fixed seed, so that a failing round can be repeated with the same payloads.
    std::mt19937 random(128);
    // Stands outside the loop: one expectation covers the refusals of all 300 relays.
    cExpectErrorTraces expect("Salt reply from B is no Base64 text.*", 0);
    for (int i = 0; i < 300; ++i) {
        auto relay = MakeRelay();
        Reach(*relay);
        QByteArray payload;
        // Odd rounds take a well-formed reply and overwrite one to four bytes of it, which may
        // leave it valid. Even rounds send 0 to 119 random bytes, so the empty reply is possible
        // too.
        if (i % 2) {
            payload = SaltText(QByteArray(64, char(i)));
            for (int n = int(random() % 4); n >= 0; --n)
                payload[int(random() % payload.size())] = char(random());
        } else {
            for (int n = int(random() % 120); n > 0; --n)
                payload.append(char(random()));
        }
        Reply(*relay, M_REPLY_OK, payload);
        const std::vector<sSent> remote = ToRemote();
        const auto runner = ToRunner();
        // Just two outcomes are allowed: one refusal to the runner and nothing for the second
        // unit, or the next login step and silence towards the runner.
        if (relay->Finished()) {
            EXPECT_TRUE(remote.empty());
            ASSERT_EQ(runner.size(), 1u);
            EXPECT_EQ(runner[0].second, Fail(FAIL_LOGIN_REFUSED));
        } else {
            ASSERT_EQ(remote.size(), 1u);
            EXPECT_EQ(remote[0].method, M_AUTHENTICATE_PART2);
            EXPECT_TRUE(runner.empty());
        }
    }
}

TEST_F(SecondaryUnitRelay, NamesCountUpFromOneRelayToTheNext)
{
    auto first = MakeRelay();
    auto second = MakeRelay();
    const std::string name = first->GetName();
    const std::string prefix = "Custom Controller 2ndaryAuth_";
    // Fatal, because std::stoi below throws if no digits follow the prefix.
    ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
    const int n = std::stoi(name.substr(prefix.size()));
    // Compared relative to the first name, as relays made by earlier tests in the same process may
    // already have moved the counter.
    EXPECT_EQ(std::string(second->GetName()), prefix + std::to_string(n + 1));
    EXPECT_EQ(first->GetVersionClientNetObjectName(), name + "_ManagerVersionSeek");
    // One byte for each part: 1, 3 and 0 become 0x01, 0x03 and 0x00, joined to 0x010300.
    EXPECT_EQ(cSecondaryUnitAuthenticator::ToVersionLong(1, 3, 0), 0x010300);
}

/// The service's own answers to 264, before any relay.
class LoginTokenRequest : public ::testing::Test, public cServiceFixture
{
protected:
    void SetUp() override
    {
        // B and the dotted unit can be relayed to, C lacks a password, and D stands in a second
        // Units element, which does not count. D has the same password as B, so only its place can
        // make the difference.
        ASSERT_TRUE(WriteFile(mPath, "<Config><Units>"
                                     "<Unit nameOrIpAddress=\"B\" password=\"cGFzcw==\"/>"
                                     "<Unit nameOrIpAddress=\"10.0.0.2\" password=\"cGFzcw==\"/>"
                                     "<Unit nameOrIpAddress=\"C\" password=\"\"/>"
                                     "</Units><Units><Unit nameOrIpAddress=\"D\" password=\"cGFzcw==\"/></Units>"
                                     "</Config>"));
        // Pings that find nobody, at once.
        QTcpServer closed;
        // Listening without a port number lets the system pick a free one. Once the server is
        // closed, nobody listens there and a ping is refused instead of waiting for a timeout.
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        sTcpPingSettings ping;
        // Read before close(), since serverPort() gives 0 when the server is not listening.
        ping.mPort = closed.serverPort();
        closed.close();
        mService->SetRelayPingSettings(ping);
        // The address the finder knows for B. A request naming B with another address is refused,
        // the same one starts a relay.
        mService->mFoundUnits["B"] = "127.0.0.1";
    }

    static QByteArray Request(const char* unit, const char* address)
    {
        // Unit name and runner-supplied address, each ended by a NUL. Starting from a QByteArray
        // makes every + append bytes.
        return QByteArray(unit) + '\0' + address + '\0';
    }
};

TEST_F(LoginTokenRequest, TheServiceRefusesWhatItCanAndRelaysTheRest)
{
    struct sCase
    {
        const char* what;
        bool login;
        QByteArray request;
        QByteArray failure; // the M_REPLY_FAIL payload, empty: a relay starts
        const char* report;
    };
    const sCase cases[] = {
        {"no login", false, Request("B", "127.0.0.1"), Word(FAIL_NOT_AUTHENTICATED) + "B" + '\0', nullptr},
        {"not in the configuration", true, Request("Z", "127.0.0.1"), Word(FAIL_UNIT_NOT_IN_CONFIG) + "Z" + '\0',
         nullptr},
        {"an empty password", true, Request("C", "127.0.0.1"), Word(FAIL_UNIT_NOT_IN_CONFIG) + "C" + '\0', nullptr},
        {"only in a later Units element", true, Request("D", "127.0.0.1"), Word(FAIL_UNIT_NOT_IN_CONFIG) + "D" + '\0',
         nullptr},
        // The runner must not aim the administrator's hash at a host of its choosing.
        {"another address for a dotted unit", true, Request("10.0.0.2", "10.0.0.3"),
         Word(FAIL_UNIT_NOT_IN_CONFIG) + "10.0.0.2" + '\0', "10.0.0.3 is not the address of 10.0.0.2"},
        {"another address than the finder's", true, Request("B", "10.0.0.66"),
         Word(FAIL_UNIT_NOT_IN_CONFIG) + "B" + '\0', "10.0.0.66 is not the address of B"},
        {"the finder's address", true, Request("B", "127.0.0.1"), QByteArray(), nullptr},
    };
    UWORD source = 300;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh handle for each case, starting at 301, so that the login of one case cannot
        // count for the next.
        ++source;
        if (c.login) {
            ASSERT_EQ(Login("Carol", "222", kConnection, source), M_REPLY_OK);
        }
        std::unique_ptr<cExpectErrorTraces> expect;
        if (c.report)
            expect.reset(new cExpectErrorTraces(c.report));
        // Counted anew for each case, so that the checks below see only what this request added.
        const size_t before = mService->SecondaryUnitAuthenticators().size();
        const std::vector<sSent> sent = Send(M_GET_RUNNER_LOGIN_TOKEN, c.request, kConnection, source);
        if (c.failure.isEmpty()) {
            // No answer yet is the sign of a started relay: the runner is answered when the relay
            // ends, so the failure checks below do not apply.
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(mService->SecondaryUnitAuthenticators().size(), before + 1);
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, M_REPLY_FAIL);
        EXPECT_EQ(sent[0].payload, c.failure);
        EXPECT_EQ(mService->SecondaryUnitAuthenticators().size(), before);
    }

    // A relay goes at the first tick after it finished (here: its runner left), not before.
    ASSERT_EQ(mService->SecondaryUnitAuthenticators().size(), 1u);
    // A borrowed pointer: the service's list owns the relay.
    cSecondaryUnitAuthenticator* relay = mService->SecondaryUnitAuthenticators().front().get();
    {
        cPollLockGuard lock;
        // A tick while the relay is still working must leave it in the list.
        mService->ActionTick();
    }
    ASSERT_EQ(mService->SecondaryUnitAuthenticators().size(), 1u);
    {
        cPollLockGuard lock;
        relay->ConnectionTerminated(kConnection, true);
        // Has to be checked before the tick, which destroys the relay and leaves the pointer
        // dangling.
        EXPECT_TRUE(relay->Finished());
        mService->ActionTick();
    }
    EXPECT_TRUE(mService->SecondaryUnitAuthenticators().empty());
}

} // namespace

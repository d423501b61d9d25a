// The configuration service as a client meets it: every command with and without a login and
// with payloads of the sizes that matter, the salted login and the one-time tokens, scene
// tracking, the configuration-present parameter, the allow-user-lists flag, a lost connection,
// the password lookup, the user list and the version object.
#include "Common/Misc/ConstantTimeCompare.h"
#include "CustomController/Global/ConfigManagerVersion.h"
#include "CustomController/Global/UserListServer.h"
#include "tests/CustomController/Global/ConfigServiceSupport.h"
#include "tests/support/TestSupport.h"

#include "VNNet/Core/VNNetMethods.h"

#include <gtest/gtest.h>

using namespace CustomController;
using namespace vntest;

namespace {

// Adds nothing of its own: it joins the service fixture to the test framework, so that test bodies
// call Login, Salt, Check, Send and UserOf and reach mService and mRecorder as members. The
// framework builds a new fixture object for each TEST_F, so logins, salts, tokens and lists made
// through mService do not carry over from one test to the next.
class ConfigService : public ::testing::Test, public cServiceFixture
{
};

// Bytes 0 to 63 in order: a fixed salt as long as the ones the service hands out, so the salted
// hashes compared below can be written down as constants. Its first byte is NUL, so code that took
// the salt for C text would see nothing of it.
QByteArray Salt0To63()
{
    QByteArray salt;
    for (int i = 0; i < 64; ++i)
        salt.append(char(i));
    return salt;
}

// Pins the two functions a login rests on. Both sides must get the same bytes, so a change to the
// digest, to the way the salt is mixed in or to the order of the two steps shows up here as a
// difference from a constant.
TEST(ConfigServiceHash, KeccakAndSaltedHashesMatchTheClientsGoldenValues)
{
    // Keccak with the pre-standard padding, not SHA3-512 (whose empty digest begins a69f73cc).
    const QByteArray empty = cConfigManager::Hash(QByteArray()).toHex();
    // The digest is checked by its first and last four bytes, which is enough to tell the two
    // paddings apart.
    EXPECT_TRUE(empty.startsWith("0eab42de")) << empty.constData();
    EXPECT_TRUE(empty.endsWith("3670680e")) << empty.constData();
    // The salt goes over the hash of the text, not over the text itself: first Hash, then SaltHash
    // of the result. The 64-byte outcome is 88 characters in Base64.
    EXPECT_EQ(cConfigManager::SaltHash(cConfigManager::Hash("Admin"), Salt0To63()).toBase64(),
              QByteArray("5AXpwOzjWtVbG5Xo7iekiWbpaP2HUO5rkxOsHufy9Us+UQElGrWTKvChzbWfLgcWQve3aQCGAaMp03x2ea0tng=="));
    EXPECT_EQ(cConfigManager::SaltHash(cConfigManager::Hash("940653622"), Salt0To63()).toBase64(),
              QByteArray("YuI6U/vXnqMJMxH2O7xpUUEPOgY2RNyIQ616cogX3uHmhFzMu0xdXsK7+vTi53hSqOQy41IVXW7HfM3Pzf1o2A=="));
    // A salt shorter than the data mixes only its own length: the rest is hashed as it was.
    const QByteArray data(64, 'x');
    QByteArray mixed = data;
    // SaltHash is Hash over the data XORed with the salt. With the one-byte salt 1, byte 0 turns
    // from 'x' (0x78) into 'y' (0x79) and the other 63 bytes stay 'x'. Writing through the index
    // detaches the copy, so data itself is unchanged for the next line.
    mixed[0] = char('x' ^ 1);
    EXPECT_EQ(cConfigManager::SaltHash(data, QByteArray(1, 1)), cConfigManager::Hash(mixed));
}

// Checks the results, not the time taken. Unequal lengths are tried with the longer array on
// either side, so a comparison that stopped at the end of the shorter one would fail here.
TEST(ConfigServiceHash, ConstantTimeEqualsComparesWholeArrays)
{
    struct sCase
    {
        QByteArray a, b;
        bool equal;
    };
    // The last row needs explicit lengths: both arrays hold a NUL at index 1 and differ at index
    // 2, so a comparison as C text would call them equal.
    const sCase cases[] = {
        {"", "", true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"", "a", false},
        {QByteArray("a\0b", 3), QByteArray("a\0c", 3), false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(ConstantTimeEquals(c.a, c.b), c.equal) << c.a.toHex().constData() << " " << c.b.toHex().constData();
}

/// Who sends: nobody logged in, the administrator (user 0) or another user (Carol, 3).
enum eWho
{
    NOBODY,
    ADMIN,
    CAROL
};

// One message and what must come of it. For a row with worker set, replies stays empty and is not
// compared: the test loop waits for the worker's chunk, checks that and moves on to the next row.
struct sCommandCase
{
    const char* what;
    eWho who;
    UWORD method;
    QByteArray payload;
    std::vector<UWORD> replies; // methods sent at once, in order
    bool worker;                // the reply worker answers (an M_REPLY_OK chunk)
    const char* report;         // the error report it causes, or null
};

// A login token of the full 64 bytes, told from others by its fill character. The rows for
// malformed tokens cut it to 63 bytes.
QByteArray Token(char fill)
{
    return QByteArray(64, fill);
}

// Runs every row on a connection and handle of its own and compares the replies by method, order
// and addressing. The rows share one service, so what an earlier row stored is still there for
// later ones.
TEST_F(ConfigService, EveryCommandByLoginAndPayloadSize)
{
    // Four id bytes, the 12 characters of the path and a NUL make 17 bytes. One byte more gives
    // the "18 17" in the report expected further down. The NUL is added as a char because a text
    // literal would end at it.
    const QByteArray path = QByteArray("abcd") + "Input 1/Gain" + '\0';
    // A runner configuration request is one device byte, a count word and that many id words: a
    // count of 2 needs 1 + 2 + 2 * 2 = 7 bytes. So 6 and 8 bytes are refused, and 2 bytes are too
    // few even for the count. Without a login the right size is refused as well, but without a
    // report.
    const std::vector<sCommandCase> cases = {
        {"256 n=2 in 7 bytes, no login",
         NOBODY,
         M_GET_RUNNER_CONFIG,
         QByteArray(1, 1) + Word(2) + Word(1) + Word(2),
         {M_REPLY_FAIL},
         false,
         nullptr},
        {"256 n=2 in 6 bytes",
         ADMIN,
         M_GET_RUNNER_CONFIG,
         QByteArray(1, 1) + Word(2) + Word(1) + QByteArray(1, 0),
         {M_REPLY_FAIL},
         false,
         "Unexpected message size"},
        {"256 n=2 in 8 bytes",
         ADMIN,
         M_GET_RUNNER_CONFIG,
         QByteArray(1, 1) + Word(2) + Word(1) + Word(2) + "x",
         {M_REPLY_FAIL},
         false,
         "Unexpected message size"},
        {"256 in 2 bytes",
         CAROL,
         M_GET_RUNNER_CONFIG,
         QByteArray(1, 1) + QByteArray(1, 0),
         {M_REPLY_FAIL},
         false,
         "Unexpected message size"},
        {"256 n=2 in 7 bytes",
         CAROL,
         M_GET_RUNNER_CONFIG,
         QByteArray(1, 1) + Word(2) + Word(1) + Word(2),
         {},
         true,
         nullptr},
        {"257, no login", NOBODY, M_GET_FULL_CONFIG, QByteArray(), {M_REPLY_FAIL}, false, nullptr},
        {"257 with a payload", ADMIN, M_GET_FULL_CONFIG, "x", {M_REPLY_FAIL}, false, "Unexpected message size"},
        // Every unit's password is in the whole file: not for a user other than the administrator.
        {"257 from a user",
         CAROL,
         M_GET_FULL_CONFIG,
         QByteArray(),
         {M_REPLY_FAIL},
         false,
         "Full configuration refused"},
        {"257", ADMIN, M_GET_FULL_CONFIG, QByteArray(), {}, true, nullptr},
        {"259 of 5 bytes",
         ADMIN,
         M_REQUEST_NAME_PARAM,
         QByteArray("abcd") + '\0',
         {},
         false,
         "Unexpected message size"},
        {"259, no login", NOBODY, M_REQUEST_NAME_PARAM, path, {M_NAME_PARAM_REPLY}, false, nullptr},
        {"259", CAROL, M_REQUEST_NAME_PARAM, path, {M_NAME_PARAM_REPLY}, false, nullptr},
        {"259 with a byte after the path",
         ADMIN,
         M_REQUEST_NAME_PARAM,
         path + "x",
         {},
         false,
         "Unexpected message size 18 17"},
        {"259 without NUL", ADMIN, M_REQUEST_NAME_PARAM, QByteArray("abcdpath"), {}, false, "Unexpected message size"},
        {"260 with a payload", NOBODY, M_AUTHENTICATE, QByteArray("Admin") + '\0', {M_REPLY_FAIL}, false, nullptr},
        {"260", NOBODY, M_AUTHENTICATE, QByteArray(), {M_REPLY_OK}, false, nullptr},
        {"261", NOBODY, M_FORGET_NAME_PARAM, QByteArray("Input 1/Gain") + '\0', {}, false, nullptr},
        {"261 without NUL", NOBODY, M_FORGET_NAME_PARAM, QByteArray("Input"), {}, false, "not terminated"},
        {"262, no login", NOBODY, M_ADD_SYNC_CLIENT, QByteArray(), {}, false, nullptr},
        {"262", CAROL, M_ADD_SYNC_CLIENT, QByteArray(), {}, false, nullptr},
        {"263 without a salt",
         NOBODY,
         M_AUTHENTICATE_PART2,
         QByteArray("a") + '\0' + "b" + '\0',
         {M_REPLY_FAIL},
         false,
         nullptr},
        {"265, no login",
         NOBODY,
         M_SET_RUNNER_LOGIN_TOKEN,
         Token('a') + "127.0.0.1" + '\0',
         {M_REPLY_FAIL},
         false,
         nullptr},
        // A token turns into an administrator login: only the administrator may store one.
        {"265 from a user",
         CAROL,
         M_SET_RUNNER_LOGIN_TOKEN,
         Token('a') + "127.0.0.1" + '\0',
         {M_REPLY_FAIL},
         false,
         "Login token refused"},
        {"265 of 63 bytes",
         ADMIN,
         M_SET_RUNNER_LOGIN_TOKEN,
         Token('a').left(63),
         {M_REPLY_FAIL},
         false,
         "Malformed login token"},
        {"265 without an address",
         ADMIN,
         M_SET_RUNNER_LOGIN_TOKEN,
         Token('a'),
         {M_REPLY_FAIL},
         false,
         "Malformed login token"},
        {"265", ADMIN, M_SET_RUNNER_LOGIN_TOKEN, Token('a') + "127.0.0.1" + '\0', {M_REPLY_OK}, false, nullptr},
        {"266 of 63 bytes",
         NOBODY,
         M_AUTHENTICATE_BY_TOKEN,
         Token('a').left(63),
         {M_REPLY_FAIL},
         false,
         "Unexpected message size"},
        // Connection 5 of this fixture has no address (no connection table with sockets).
        {"266 without an address", NOBODY, M_AUTHENTICATE_BY_TOKEN, Token('a'), {M_REPLY_FAIL}, false, "no address"},
        {"267, no login", NOBODY, M_ADD_RUNNER_TO_INFORM_LIST, QByteArray(1, 1), {}, false, nullptr},
        {"267 of 2 bytes", CAROL, M_ADD_RUNNER_TO_INFORM_LIST, QByteArray(2, 1), {}, false, "Unexpected message size"},
        {"267", CAROL, M_ADD_RUNNER_TO_INFORM_LIST, QByteArray(1, 1), {}, false, nullptr},
        {"258, no login", NOBODY, M_STORE_CONFIG, Word(0) + Word(0), {M_MANAGER_STATUS}, false, nullptr},
        {"264 without its second text",
         ADMIN,
         M_GET_RUNNER_LOGIN_TOKEN,
         QByteArray("B") + '\0' + "10.0.0.2",
         {M_REPLY_FAIL},
         false,
         "Malformed login token request"},
        {"4096 of 3 bytes", NOBODY, P_LAST_SCENE_RECALLED, Word(1) + "x", {}, false, "Scene number refused"},
        {"4096 scene 500", NOBODY, P_LAST_SCENE_RECALLED, Word(500), {}, false, "Scene number refused"},
        {"4097 of 1 byte", NOBODY, P_SCENE_HEADER_CHANGED, QByteArray(1, 1), {}, false, "Scene header refused"},
    };
    UWORD source = 100;
    // A fresh pair on a connection of its own for every case: a peer's refusals of one kind after
    // the first within a minute are only counted.
    UWORD connection = 20;
    for (const sCommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        ++source;
        ++connection;
        // The login comes before the report is expected, so the expectation covers the tested
        // message and not the login exchange. A failed login ends the test, since the row would
        // then be tried as somebody else.
        if (c.who == ADMIN) {
            ASSERT_EQ(Login("Admin", "940653622", connection, source), M_REPLY_OK);
        } else if (c.who == CAROL) {
            ASSERT_EQ(Login("Carol", "222", connection, source), M_REPLY_OK);
        }
        // Held by pointer because rows without a report must not expect one. It has to exist
        // before the message is sent, and it lives to the end of the loop body, so it also spans
        // the wait for the worker.
        std::unique_ptr<cExpectErrorTraces> expect;
        if (c.report)
            expect.reset(new cExpectErrorTraces(c.report));
        std::vector<sSent> sent = Send(c.method, c.payload, connection, source);
        if (c.worker) {
            // Send returns what was sent at once, but the worker answers from its own thread. The
            // recorder is therefore read again after the wait; reading it earlier would race with
            // the worker.
            ASSERT_TRUE(mRecorder.WaitForReplyEnd(connection));
            sent = mRecorder.SentTo(connection);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].method, M_REPLY_OK);
            // Four header bytes and no data: with no configuration file the worker still answers
            // with success and a single empty chunk.
            EXPECT_EQ(sent[0].payload, QByteArray(4, '\0')) << "no file: one empty chunk";
            EXPECT_EQ(sent[0].destination, source);
            EXPECT_EQ(sent[0].source, mService->GetHandle());
            continue;
        }
        std::vector<UWORD> methods;
        // Each reply must turn the addresses round, from the service's handle to the asking
        // handle, and a failure carries no payload. Comparing the collected methods afterwards
        // also catches a missing, extra or misplaced reply.
        for (const sSent& s : sent) {
            methods.push_back(s.method);
            EXPECT_EQ(s.destination, source);
            EXPECT_EQ(s.source, mService->GetHandle());
            if (s.method == M_REPLY_FAIL) {
                EXPECT_TRUE(s.payload.isEmpty());
            }
        }
        EXPECT_EQ(methods, c.replies);
    }
}

// Follows one path through request, repeat, forget and the limit, then checks the bytes of an
// update. Requests sent without an explicit pair share the fixture's default connection and
// handle, which is why the list stays at one entry.
TEST_F(ConfigService, NameParamRepliesAndTheRememberedPaths)
{
    const QByteArray request = QByteArray("\x01\x02\x03\x04", 4) + "Input 1/Gain" + '\0';
    // Unauthenticated: status 1 with one empty entry, and the path is remembered all the same.
    std::vector<sSent> sent = Send(M_REQUEST_NAME_PARAM, request);
    ASSERT_EQ(sent.size(), 1u);
    // The id comes back first, then the status word 1, the entry count 1, an empty name (its NUL
    // alone) and the number word 0: 4 + 2 + 2 + 1 + 2 = 11 bytes, words high byte first.
    EXPECT_EQ(sent[0].payload, QByteArray("\x01\x02\x03\x04\x00\x01\x00\x01\x00\x00\x00", 11));
    ASSERT_EQ(mService->ParameterChangeInformList().size(), 1u);
    EXPECT_EQ(mService->ParameterChangeInformList().begin()->mPath, "Input 1/Gain");

    ASSERT_EQ(Login("Carol", "222"), M_REPLY_OK);
    sent = Send(M_REQUEST_NAME_PARAM, request);
    ASSERT_EQ(sent.size(), 1u);
    // Logged in, the same request gives status 0 and one entry, "Input 1" with 4097. The first
    // eight bytes contain NULs, so their length is given explicitly.
    EXPECT_EQ(sent[0].payload, QByteArray("\x01\x02\x03\x04\x00\x00\x00\x01", 8) + "Input 1" + '\0' + Word(4097));
    EXPECT_EQ(mService->ParameterChangeInformList().size(), 1u) << "a triple is held once";

    // Forgetting a path that was never asked for must leave the others alone; only the exact path
    // removes the entry.
    Send(M_FORGET_NAME_PARAM, QByteArray("Other") + '\0');
    EXPECT_EQ(mService->ParameterChangeInformList().size(), 1u);
    Send(M_FORGET_NAME_PARAM, QByteArray("Input 1/Gain") + '\0');
    EXPECT_TRUE(mService->ParameterChangeInformList().empty());

    // A stranger cannot grow the set without bound: past the limit a path is refused.
    {
        cExpectErrorTraces expect("Request path refused", 1);
        // The loop runs to the limit inclusive, so it sends one path more than fits and exactly
        // that last one is refused. The list was empty before, so its size afterwards equals the
        // limit.
        for (int i = 0; i <= cConfigManager::kMaxSubscriptionsPerConnection; ++i)
            Send(M_REQUEST_NAME_PARAM, QByteArray("abcd") + QByteArray::number(i) + '\0', 9, 1);
    }
    EXPECT_EQ(int(mService->ParameterChangeInformList().size()), cConfigManager::kMaxSubscriptionsPerConnection);
    {
        cPollLockGuard lock;
        EXPECT_TRUE(mService->AddToParameterChangeInformList(10, 1, "p")) << "another connection has its own";
    }

    // The update a variant sends for a remembered path.
    mRecorder.Clear();
    {
        // The service is called directly here, not through Send, so the test has to take the poll
        // lock itself.
        cPollLockGuard lock;
        mService->SendNameParamChangeMessage(sParamChangeInformItem{5, 77, "P"}, 0, {{"O", 4096}});
    }
    sent = mRecorder.SentTo(5);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, M_NAME_PARAM_UPDATE);
    // An update starts with the path where a reply has the id: "P" and NUL, status word 0, count
    // word 1, "O" and NUL, then 4096 as 0x10 0x00, ten bytes in all. 'O' is no hex digit, so the
    // escape before it ends where it should; a name starting with A to F would need a split
    // literal.
    EXPECT_EQ(sent[0].payload, QByteArray("P\0\0\0\0\x01O\0\x10\0", 10));
}

// A salt belongs to one connection and handle and is spent by one check, whether that passes or
// not. The steps build on each other: each check below either uses up the pending salt or shows
// that none is left.
TEST_F(ConfigService, SaltedLoginTakesEachSaltOnce)
{
    // What the check takes and refuses: wrong logins answered at once (their wait per address is
    // tried through the unit's port).
    sPasswordThrottleLimits noWait;
    noWait.mFirstDelayMs = 0;
    mService->LoginThrottle().SetLimits(noWait);
    // 260, 260, 263 with the second salt: the second replaced the first.
    const QByteArray first = Salt();
    const QByteArray second = Salt();
    ASSERT_EQ(second.size(), 64);
    EXPECT_NE(first, second);
    // The hashes are right, but for the first salt, while the second is pending. The check fails
    // and spends the second salt, so the next line fails too although its hashes match; a third
    // salt is needed to get in.
    EXPECT_EQ(Check("Admin", "940653622", first), M_REPLY_FAIL);
    EXPECT_EQ(UserOf(), -1);
    EXPECT_EQ(Check("Admin", "940653622", second), M_REPLY_FAIL) << "the failed check used the salt up";
    const QByteArray third = Salt();
    EXPECT_EQ(Check("Admin", "940653622", third), M_REPLY_OK);
    EXPECT_EQ(UserOf(), 0);
    EXPECT_EQ(mService->PendingSaltCount(), 0u);

    // Wrong, then right hashes on one salt: both refused.
    const QByteArray salt = Salt(5, 78);
    // Handle 78 shares connection 5 with the administrator's login made just above, yet ends with
    // no user: logins are kept per pair, not per connection.
    EXPECT_EQ(Check("Carol", "999", salt, 5, 78), M_REPLY_FAIL);
    EXPECT_EQ(Check("Carol", "222", salt, 5, 78), M_REPLY_FAIL);
    EXPECT_EQ(UserOf(5, 78), -1);

    // An inactive user with the right hashes; a right name with another user's password.
    EXPECT_EQ(Login("Bob", "111", 5, 79), M_REPLY_FAIL);
    EXPECT_EQ(Login("Carol", "940653622", 5, 79), M_REPLY_FAIL);
    // A user without a password logs in with the empty text's hash.
    EXPECT_EQ(Login("Guest", "", 5, 79), M_REPLY_OK);
    // User numbers are positions in the user list, so Guest is 2 and Carol 3, while -1 means no
    // login.
    EXPECT_EQ(UserOf(5, 79), 2);
    // A failed check leaves an earlier login as it was; a successful one replaces it; the lowest
    // of two matching users wins.
    EXPECT_EQ(Login("Admin", "wrong", 5, 79), M_REPLY_FAIL);
    EXPECT_EQ(UserOf(5, 79), 2);
    EXPECT_EQ(Login("Carol", "222", 5, 79), M_REPLY_OK);
    EXPECT_EQ(UserOf(5, 79), 3);

    // Damaged texts: not Base64, no second text, no NUL at all; the salt is gone each time. Each
    // from a connection of its own: one peer's second within a minute is only counted.
    const QByteArray bad[] = {QByteArray("!!!!") + '\0' + "AAAA" + '\0', QByteArray("AAAA") + '\0', QByteArray("AAAA")};
    UWORD connection = 20;
    for (const QByteArray& payload : bad) {
        cExpectErrorTraces expect("Malformed login");
        // The salt is fetched first so that there is one to lose. Without it, a count of 0 after
        // the refusal would prove nothing.
        Salt(++connection, 80);
        const std::vector<sSent> sent = Send(M_AUTHENTICATE_PART2, payload, connection, 80);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, M_REPLY_FAIL);
        EXPECT_EQ(mService->PendingSaltCount(), 0u);
    }
}

TEST_F(ConfigService, SaltReplyIsBase64OfSixtyFourBytesAndPendingSaltsAreBounded)
{
    const std::vector<sSent> sent = Send(M_AUTHENTICATE, QByteArray());
    ASSERT_EQ(sent.size(), 1u);
    // Base64 turns 64 bytes into 22 groups of four characters, 88 in all, and a closing NUL makes
    // 89. The next line places that NUL at index 88, so none comes earlier.
    EXPECT_EQ(sent[0].payload.size(), 89);
    EXPECT_EQ(sent[0].payload.indexOf('\0'), 88);
    // New handles on one connection cannot pile salts up: the oldest goes. Reported once, and the
    // rest counted in one line when the service goes: a stranger asking without end would
    // otherwise push the log's history out.
    cExpectErrorTraces counted("Too many pending salts: 23 more from connection 6 since .*, not written one by one");
    // The two expected texts differ after "salts", so neither matches the other's line. The 40
    // handles cause 24 drops, one reported and 23 counted, which fits a limit of 16: changing the
    // limit or the number of handles changes the 23 above.
    cExpectErrorTraces reported("Too many pending salts on connection 6: oldest dropped");
    for (UWORD handle = 1; handle <= 40; ++handle)
        Salt(6, handle);
    // The extra one is the salt from the start of this test. It was asked for on another
    // connection, so connection 6 filling up must not push it out.
    EXPECT_EQ(int(mService->PendingSaltCount()), 1 + cConfigManager::kMaxPendingSaltsPerConnection);
    EXPECT_EQ(reported.Seen(), 1);
    // The newest still serve; the first was dropped.
    EXPECT_EQ(Check("Admin", "940653622", QByteArray(64, 0), 6, 1), M_REPLY_FAIL);
    EXPECT_EQ(Login("Admin", "940653622", 6, 40), M_REPLY_OK);
    EXPECT_EQ(counted.Seen(), 0) << "counted until the minute has passed or the service goes";
    {
        cPollLockGuard lock;
        // Destroying the service writes the counted line, so the expectation for it has to be
        // declared earlier and still be alive here. mService is null from now on and must not be
        // used in the rest of this test.
        mService.reset();
    }
    EXPECT_EQ(counted.Seen(), 1);
}

// A token names the address it is for, serves one login from there and is then gone. The
// administrator on connection 5 stores the tokens; connections 7 and 8 are given addresses so that
// they can present them.
TEST_F(ConfigService, TokensServeOneLoginFromTheirAddress)
{
    mService->mAddresses[7] = "127.0.0.1";
    mService->mAddresses[8] = "127.0.0.2";
    ASSERT_EQ(Login("Admin", "940653622", 5, 1), M_REPLY_OK);
    // Each payload is the 64 token bytes, the address and a NUL. Two tokens wait for the first
    // address and one for the second, so several can be pending for the same address.
    for (const QByteArray& token :
         {Token('1') + "127.0.0.1" + '\0', Token('2') + "127.0.0.1" + '\0', Token('3') + "127.0.0.2" + '\0'})
        ASSERT_EQ(Send(M_SET_RUNNER_LOGIN_TOKEN, token, 5, 1).at(0).method, M_REPLY_OK);
    // Gives the method of the single reply; any other number of replies yields 0.
    const auto present = [&](UWORD connection, UWORD source, char fill) {
        const std::vector<sSent> sent = Send(M_AUTHENTICATE_BY_TOKEN, Token(fill), connection, source);
        return sent.size() == 1 ? sent[0].method : 0;
    };
    // The refusal must not use the token up: the same token is accepted a few lines below, when
    // connection 8 presents it from the right address.
    EXPECT_EQ(present(7, 10, '3'), M_REPLY_FAIL) << "issued for another address";
    // The second token goes before the first: they may be used in another order than they were
    // stored. The pair that presents one becomes user 0, the administrator.
    EXPECT_EQ(present(7, 10, '2'), M_REPLY_OK);
    EXPECT_EQ(UserOf(7, 10), 0);
    EXPECT_EQ(present(7, 11, '2'), M_REPLY_FAIL) << "used up";
    EXPECT_EQ(present(7, 11, '1'), M_REPLY_OK);
    EXPECT_EQ(present(8, 12, '3'), M_REPLY_OK);
    EXPECT_EQ(mService->WaitingTokenCount(), 0u);

    // A pair that is logged in keeps its user; the token is used up anyway.
    ASSERT_EQ(Login("Carol", "222", 7, 13), M_REPLY_OK);
    ASSERT_EQ(Send(M_SET_RUNNER_LOGIN_TOKEN, Token('4') + "127.0.0.1" + '\0', 5, 1).at(0).method, M_REPLY_OK);
    EXPECT_EQ(present(7, 13, '4'), M_REPLY_OK);
    EXPECT_EQ(UserOf(7, 13), 3);
    EXPECT_EQ(mService->WaitingTokenCount(), 0u);

    // Connection 0 is this process: it has no address, so it is refused.
    {
        ASSERT_EQ(Send(M_SET_RUNNER_LOGIN_TOKEN, Token('5') + "127.0.0.1" + '\0', 5, 1).at(0).method, M_REPLY_OK);
        cExpectErrorTraces expect("no address");
        // This token was stored correctly and stays waiting after the refusal. It is the extra one
        // in the token count at the end of this test.
        EXPECT_EQ(present(0, 14, '5'), M_REPLY_FAIL);
    }
    // Tokens waiting for one address are bounded: the oldest goes.
    {
        cExpectErrorTraces expect("Too many login tokens", 1);
        // Three tokens more than the limit are stored, so those filled with 'A', 'B' and 'C' are
        // dropped while one report is expected. The fill character is what tells below which
        // tokens survived.
        for (int i = 0; i < cConfigManager::kMaxTokensPerAddress + 3; ++i)
            Send(M_SET_RUNNER_LOGIN_TOKEN, Token(char('A' + i)) + "127.0.0.2" + '\0', 5, 1);
    }
    // The full set for the second address plus the token left over for the first. The limit counts
    // per address, so that older token is not the one that goes.
    EXPECT_EQ(int(mService->WaitingTokenCount()), 1 + cConfigManager::kMaxTokensPerAddress);
    EXPECT_EQ(present(8, 20, 'A'), M_REPLY_FAIL) << "the oldest was dropped";
    // The last token stored has the fill 'A' + limit + 2. It must still serve, which shows that
    // room is made at the old end and the newcomer is kept.
    EXPECT_EQ(present(8, 20, char('A' + cConfigManager::kMaxTokensPerAddress + 2)), M_REPLY_OK);
}

// A pair is entered once in each list however often it asks, and the first entry is kept rather
// than updated. The user name in a runner's entry comes from the login of its pair.
TEST_F(ConfigService, RunnersAndSyncClientsAreListedOnce)
{
    ASSERT_EQ(Login("Carol", "222"), M_REPLY_OK);
    Send(M_ADD_RUNNER_TO_INFORM_LIST, QByteArray(1, DEVICE_PHONE));
    Send(M_ADD_RUNNER_TO_INFORM_LIST, QByteArray(1, DEVICE_TABLET));
    ASSERT_EQ(mService->RunnerInformList().size(), 1u);
    EXPECT_EQ(mService->RunnerInformList().front().mDeviceType, DEVICE_PHONE) << "the first device type stays";
    EXPECT_EQ(mService->RunnerInformList().front().mUserName, "Carol");
    Send(M_ADD_SYNC_CLIENT, QByteArray());
    Send(M_ADD_SYNC_CLIENT, QByteArray());
    // Handle 99 has no login, although handle 77 on the same connection does. Its request adds
    // nothing and gets no reply, so the list size is the evidence.
    Send(M_ADD_SYNC_CLIENT, QByteArray(), 5, 99); // not logged in
    EXPECT_EQ(mService->SyncClientInformList().size(), 1u);

    // 256 queues its reply and then lists the runner of another pair.
    ASSERT_EQ(Login("Admin", "940653622", 5, 90), M_REPLY_OK);
    // A count word of 0 makes the shortest valid request, three bytes: the runner holds no
    // resources. Fetching the configuration lists the runner too, so a separate request to be
    // listed is not needed.
    Send(M_GET_RUNNER_CONFIG, QByteArray(1, DEVICE_DESKTOP) + Word(0), 5, 90);
    ASSERT_TRUE(mRecorder.WaitForReplyEnd(5));
    ASSERT_EQ(mService->RunnerInformList().size(), 2u);
    EXPECT_EQ(mService->RunnerInformList().back().mUserName, "Admin");
}

// Puts one entry of each kind on connection 5 and a login, a runner and a path on connection 6,
// then drops 5. What hangs on a connection must go with it, and the entries of 6 must come through
// untouched.
TEST_F(ConfigService, ALostConnectionTakesItsClientsButNotSaltsOrTokens)
{
    mService->mAddresses[5] = "127.0.0.1";
    ASSERT_EQ(Login("Admin", "940653622"), M_REPLY_OK);
    ASSERT_EQ(Login("Carol", "222", 6, 1), M_REPLY_OK);
    Send(M_ADD_RUNNER_TO_INFORM_LIST, QByteArray(1, 1));
    Send(M_ADD_RUNNER_TO_INFORM_LIST, QByteArray(1, 1), 6, 1);
    Send(M_ADD_SYNC_CLIENT, QByteArray());
    Send(M_REQUEST_NAME_PARAM, QByteArray("abcd") + "X" + '\0');
    Send(M_REQUEST_NAME_PARAM, QByteArray("abcd") + "X" + '\0', 6, 1);
    Send(M_SET_RUNNER_LOGIN_TOKEN, Token('t') + "127.0.0.1" + '\0');
    Salt(5, 2);
    {
        cPollLockGuard lock;
        // Subscribes a handle on connection 5 to the configuration-present parameter, so that the
        // base class's own inform list has an entry to lose as well.
        mService->AddObjectToInformList(5, 3, 4200, P_CONFIG_FILE_PRESENT, 0, 0, false);
        mService->ConnectionTerminated(5, true);
    }
    EXPECT_EQ(UserOf(), -1);
    EXPECT_EQ(UserOf(6, 1), 3);
    ASSERT_EQ(mService->RunnerInformList().size(), 1u);
    EXPECT_EQ(mService->RunnerInformList().front().mConnectionId, 6);
    EXPECT_TRUE(mService->SyncClientInformList().empty());
    ASSERT_EQ(mService->ParameterChangeInformList().size(), 1u);
    EXPECT_EQ(mService->ParameterChangeInformList().begin()->mConnectionId, 6);
    EXPECT_EQ(mService->GetNumberOfInformListItems(P_CONFIG_FILE_PRESENT), 0);
    // The salt was asked for by handle 2, which never finished its login; the salts of the two
    // earlier logins were spent by them. One is therefore the full count here.
    EXPECT_EQ(mService->PendingSaltCount(), 1u);
    EXPECT_EQ(mService->WaitingTokenCount(), 1u);
    // The token still serves the address after the loss.
    EXPECT_EQ(Send(M_AUTHENTICATE_BY_TOKEN, Token('t')).at(0).method, M_REPLY_OK);
}

// Recalled scenes are held back until they settle, while a changed name of the current scene goes
// straight through. The worker's scene number and name are read directly, as they show what the
// service has passed on.
TEST_F(ConfigService, SceneNoticesAreDebouncedAndHeaderChangesSentAtOnce)
{
    cReplyWorkerThread* worker = mService->ReplyWorker();
    mService->mSceneNames[3] = "Three";
    mService->mSceneNames[4] = "Four";
    // Drives the service's clock by hand under the poll lock, so the waiting time is counted in
    // ticks and does not depend on real time.
    const auto tick = [&](int n) {
        cPollLockGuard lock;
        for (int i = 0; i < n; ++i)
            mService->ActionTick();
    };
    // Four changes within 30 ticks, then quiet: one notice, on the 51st tick after the fourth.
    Send(P_LAST_SCENE_RECALLED, Word(1));
    tick(10);
    Send(P_LAST_SCENE_RECALLED, Word(2));
    tick(10);
    Send(P_LAST_SCENE_RECALLED, Word(3));
    tick(10);
    Send(P_LAST_SCENE_RECALLED, Word(4));
    // Each recall starts the wait again. The fourth comes after 30 ticks, so 50 more make 80 since
    // the first, yet nothing has been passed on; tick 81 sends scene 4, and the scenes before it
    // never reach the worker.
    tick(50);
    EXPECT_TRUE(mService->SceneChangePending());
    EXPECT_EQ(worker->GetCurrentSceneNumber(), kNoScene);
    tick(1);
    EXPECT_FALSE(mService->SceneChangePending());
    EXPECT_EQ(worker->GetCurrentSceneNumber(), 4);
    EXPECT_EQ(worker->GetCurrentSceneName(), "Four");

    // The current scene again: nothing pending.
    Send(P_LAST_SCENE_RECALLED, Word(4));
    EXPECT_FALSE(mService->SceneChangePending());

    // 4097: only for the current scene, only with a name other than the last sent, at once.
    Send(P_SCENE_HEADER_CHANGED, Word(3));
    EXPECT_EQ(worker->GetCurrentSceneName(), "Four");
    mService->mSceneNames[4] = "Four renamed";
    Send(P_SCENE_HEADER_CHANGED, Word(4));
    EXPECT_EQ(worker->GetCurrentSceneName(), "Four renamed");
    // Sets the worker's name behind the service's back. The service still remembers "Four renamed"
    // as last sent, so a needless repeat would overwrite the marker and be noticed.
    worker->SetCurrentScene(4, "marker");
    Send(P_SCENE_HEADER_CHANGED, Word(4));
    EXPECT_EQ(worker->GetCurrentSceneName(), "marker") << "the same name again sends nothing";

    // Items are served in order: once a fetch queued last is answered, the scene items are done.
    ASSERT_EQ(Login("Admin", "940653622"), M_REPLY_OK);
    Send(M_GET_FULL_CONFIG, QByteArray());
    EXPECT_TRUE(mRecorder.WaitForReplyEnd(kConnection));
}

TEST_F(ConfigService, ConfigPresentParameterAndAllowUserLists)
{
    // Subscribes and returns what the service sent at once. The recorder is cleared first, so an
    // initial value cannot be confused with an earlier message.
    const auto subscribe = [&](UWORD handle, UWORD sourceMethod) {
        mRecorder.Clear();
        cPollLockGuard lock;
        mService->AddObjectToInformList(5, handle, 4300, sourceMethod, 0, 1, false);
        return mRecorder.SentTo(5);
    };
    std::vector<sSent> sent = subscribe(1, P_CONFIG_FILE_PRESENT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, 4300);
    // A new subscriber gets the current value straight away, sent to the method it named, 4300:
    // one byte, 0 while there is no file.
    EXPECT_EQ(sent[0].payload, QByteArray(1, 0));
    {
        cExpectErrorTraces expect("No matching method at this level.", 2);
        // These two numbers are notices the service receives, not values it offers. Subscribing to
        // them is reported and brings no initial value.
        EXPECT_TRUE(subscribe(2, P_LAST_SCENE_RECALLED).empty());
        EXPECT_TRUE(subscribe(3, P_SCENE_HEADER_CHANGED).empty());
    }
    ASSERT_TRUE(WriteFile(mPath, "<Config/>"));
    mRecorder.Clear();
    mService->UpdatedConfigFile();
    sent = mRecorder.SentTo(5);
    // Handles 2 and 3 also subscribed, but to other parameters; the change must reach handle 1
    // alone.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].destination, 1);
    EXPECT_EQ(sent[0].payload, QByteArray(1, 1));

    struct sCase
    {
        const char* what;
        QByteArray document;
        bool allowed;
        const char* report;
    };
    // Only the exact text "true" on the document's first element turns the flag on; other
    // spellings and the same attribute further down do not. An empty file is off without a report,
    // whereas text without an element is reported.
    const sCase cases[] = {
        {"true", "<Config allowUserList=\"true\"/>", true, nullptr},
        {"True", "<Config allowUserList=\"True\"/>", false, nullptr},
        {"1", "<Config allowUserList=\"1\"/>", false, nullptr},
        // Qt's reader refuses a repeated attribute: the document is not well-formed.
        {"a repeated attribute", "<Config allowUserList=\"true\" allowUserList=\"false\"/>", false,
         "Error reading start element - found Invalid"},
        {"after another attribute", "<?xml version=\"1.0\"?>\n<Config a=\"b\" allowUserList=\"true\"><X/></Config>",
         true, nullptr},
        {"a child's attribute", "<Config><Layouts allowUserList=\"true\"/></Config>", false, nullptr},
        {"empty file", "", false, nullptr},
        {"no element", "just text", false, "Error reading start element - found"},
    };
    // The rows share one service and the flag carries over. Rows expecting false after one that
    // set it show that the check also clears the flag, not just sets it.
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(mPath, c.document));
        std::unique_ptr<cExpectErrorTraces> expect;
        if (c.report)
            expect.reset(new cExpectErrorTraces(c.report));
        mService->CheckForAllowUserLists();
        EXPECT_EQ(mService->AllowUserLists(), c.allowed);
    }
    // The last row left the flag off, so it is switched on again first; otherwise the check after
    // removing the file would pass without anything having changed.
    ASSERT_TRUE(WriteFile(mPath, "<Config allowUserList=\"true\"/>"));
    mService->CheckForAllowUserLists();
    ASSERT_TRUE(mService->AllowUserLists());
    QFile::remove(mPath);
    mService->CheckForAllowUserLists();
    EXPECT_FALSE(mService->AllowUserLists()) << "a missing file turns it off";
}

TEST_F(ConfigService, AdminPasswordLookup)
{
    struct sCase
    {
        const char* what;
        QByteArray document;
        const char* unit;
        bool found;
        const char* password;
    };
    // The lookup takes the first matching Unit inside the first Units element and compares names
    // exactly, case included. An empty password counts as not found, so a caller cannot tell it
    // from a missing unit.
    const sCase cases[] = {
        {"found", "<C><Units><Unit nameOrIpAddress=\"B\" password=\"pw\"/></Units></C>", "B", true, "pw"},
        {"empty password", "<C><Units><Unit nameOrIpAddress=\"B\" password=\"\"/></Units></C>", "B", false, ""},
        // Qt's reader refuses a repeated attribute: the element is not read at all.
        {"a repeated attribute", "<C><Units><Unit nameOrIpAddress=\"B\" password=\"x\" password=\"y\"/></Units></C>",
         "B", false, ""},
        {"exact name", "<C><Units><Unit nameOrIpAddress=\"b\" password=\"pw\"/></Units></C>", "B", false, ""},
        {"UTF-8 name", "<C><Units><Unit nameOrIpAddress=\"M\xc3\xbchle\" password=\"pw\"/></Units></C>", "M\xc3\xbchle",
         true, "pw"},
        {"only the first Units", "<C><Units/><Units><Unit nameOrIpAddress=\"B\" password=\"pw\"/></Units></C>", "B",
         false, ""},
        {"other elements skipped",
         "<C><Head><Unit nameOrIpAddress=\"B\" password=\"no\"/></Head><Units><X/><Unit nameOrIpAddress=\"A\" "
         "password=\"a\"/><Unit nameOrIpAddress=\"B\" password=\"pw\"/></Units></C>",
         "B", true, "pw"},
        {"first of two entries",
         "<C><Units><Unit nameOrIpAddress=\"B\" password=\"1\"/><Unit nameOrIpAddress=\"B\" "
         "password=\"2\"/></Units></C>",
         "B", true, "1"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(mPath, c.document));
        // Fresh for every row, so the comparison below also shows that a failed lookup leaves the
        // caller's text empty.
        std::string password;
        EXPECT_EQ(mService->GetAdminPassword(c.unit, password), c.found);
        EXPECT_EQ(password, c.found ? c.password : "");
    }
    ASSERT_TRUE(WriteFile(mPath, "no root"));
    std::string password;
    cExpectErrorTraces expect("Error reading start element - found");
    EXPECT_FALSE(mService->GetAdminPassword("B", password));
    QFile::remove(mPath);
    // A missing file gives the same answer as an unreadable document: false, with no password.
    EXPECT_FALSE(mService->GetAdminPassword("B", password));
}

TEST_F(ConfigService, UserListServerAndVersionObjectAnswer)
{
    auto server = MakeNetObject<cUserListServer>("Test User List", mService.get());
    // Name, password and whether the user is active. Bob is inactive and must be missing from the
    // list; Guest is active without a password.
    mService->mUsers = {{"Admin", "940653622", true}, {"Bob", "1", false}, {"Guest", "", true}};
    UWORD handle = 0;
    const auto subscribe = [&](UWORD sourceMethod) {
        mRecorder.Clear();
        cPollLockGuard lock;
        // The handle goes up each time so that every call counts as a new subscription and brings
        // the initial value again.
        server->AddObjectToInformList(5, ++handle, 4200, sourceMethod, 0, 1, false); // a new subscriber each time
        return mRecorder.SentTo(5);
    };
    std::vector<sSent> sent = subscribe(cUserListServer::P_USER_LIST);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, QByteArray(1, 0)) << "user lists not allowed";
    ASSERT_TRUE(WriteFile(mPath, "<Config allowUserList=\"true\"/>"));
    // Writing the file does not change the flag by itself: the service has to read it again before
    // the next subscriber can be given names.
    mService->CheckForAllowUserLists();
    sent = subscribe(cUserListServer::P_USER_LIST);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, 4200);
    EXPECT_EQ(sent[0].source, server->GetHandle());
    // A count byte, then per active user the name with its NUL and a byte telling whether there is
    // a password: 1 + 7 + 7 = 15 bytes. The literal is split after the count because 'A' is a hex
    // digit and would be read as part of the escape.
    EXPECT_EQ(sent[0].payload, QByteArray("\x02"
                                          "Admin\0\x01"
                                          "Guest\0\0",
                                          15));
    {
        // The base refuses a parameter past its one before asking; asked directly, it reports.
        cExpectErrorTraces expect("No matching method at this level.");
        mRecorder.Clear();
        cPollLockGuard lock;
        server->UpdateNewObject(5, 9, 4200, 4097);
        EXPECT_TRUE(mRecorder.Sent().empty());
    }

    // The version object the service made answers 256 with five bytes from its own handle.
    auto version = MakeNetObject<cConfigManagerVersion>("Test Manager Version");
    mRecorder.Clear();
    cVNNetMessage request;
    request.SetConnectionId(5);
    request.SetSource(33);
    request.SetDestination(version->GetHandle());
    request.SetMethod(cConfigManagerVersion::M_GET_MANAGER_VERSION);
    {
        cPollLockGuard lock;
        version->EntrypointMessage(request);
    }
    sent = mRecorder.SentTo(5);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, M_REPLY_OK);
    EXPECT_EQ(sent[0].destination, 33);
    EXPECT_EQ(sent[0].source, version->GetHandle());
    // A word with the manager's version, here 1, followed by three bytes for the lowest client
    // version accepted, 1.3.0. The client's test at the end of this file takes an answer of the
    // same layout apart.
    EXPECT_EQ(sent[0].payload, QByteArray("\x00\x01\x01\x03\x00", 5));
}

TEST(ConfigServiceVersion, ClientVersionsCompareAsTwentyFourBitNumbers)
{
    struct sCase
    {
        cConfigManagerVersionClient::tVersion own;
        bool passes;
    };
    // The three parts form one number, the first part highest. 1.2.255 is 0x0102FF, one below the
    // minimum 1.3.0 at 0x010300, so it fails; 0.255.255 fails as well, although its lower parts
    // are larger. An equal version passes.
    const sCase cases[] = {{{{1, 2, 255}}, false}, {{{1, 3, 0}}, true}, {{{2, 0, 0}}, true}, {{{0, 255, 255}}, false}};
    // Declared before the client so that it is destroyed after it.
    cFrameworkScope scope(false);
    auto client = MakeNetObject<cConfigManagerVersionClient>("Test_ManagerVersionSeek");
    EXPECT_EQ(client->ManagerVersion(), -1);
    for (const sCase& c : cases)
        EXPECT_EQ(client->ClientVersionAccepted(c.own), c.passes)
            << int(c.own[0]) << "." << int(c.own[1]) << "." << int(c.own[2]);
}

} // namespace

namespace {

// Plays the version check by hand: the sought object is reported as found, the client asks it, and
// replies are delivered directly. A reply counts when it comes from the handle that was asked,
// here 40.
TEST(ConfigServiceVersion, TheClientTakesOnlyTheAskedObjectsAnswer)
{
    cFrameworkScope scope(false);
    cSentRecorder recorder;
    auto client = MakeNetObject<cConfigManagerVersionClient>("Test_ManagerVersionSeek");
    const auto deliver = [&](UWORD source, UWORD method, const QByteArray& payload) {
        cVNNetMessage message;
        message.SetConnectionId(5);
        message.SetSource(source);
        message.SetDestination(client->GetHandle());
        message.SetMethod(method);
        // A refusal has no payload, so nothing is appended for it.
        if (!payload.isEmpty())
            message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
        cPollLockGuard lock;
        client->EntrypointMessage(message);
    };
    struct sCase
    {
        const char* what;
        UWORD method;
        QByteArray payload;
        int version;
        cConfigManagerVersionClient::tVersion minimum;
        const char* report;
    };
    // In the first row the leading word gives version 2 and the next three bytes the minimum
    // 1.4.7. A refusal and an answer too short to hold all five bytes both end as version -1 with
    // the minimum 1.3.0; the short one is also reported.
    const sCase cases[] = {
        {"answer", M_REPLY_OK, QByteArray("\x00\x02\x01\x04\x07", 5), 2, {{1, 4, 7}}, nullptr},
        {"refusal", M_REPLY_FAIL, QByteArray(), -1, {{1, 3, 0}}, nullptr},
        {"short answer", M_REPLY_OK, QByteArray("\x00\x02", 2), -1, {{1, 3, 0}}, "reply too short"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts in values that no row expects, so the -1 and 1.3.0 of the failing rows must come
        // from this check and cannot be left over from an earlier one.
        client->SetData(9, {{9, 9, 9}});
        recorder.Clear();
        {
            cPollLockGuard lock;
            client->FoundObject("127.0.0.1/Custom Controller Manager Version", 5, 40);
        }
        const std::vector<sSent> sent = recorder.SentTo(5);
        ASSERT_EQ(sent.size(), 1u);
        // The question goes to the handle that was found, on the connection it was found on, and
        // carries no payload.
        EXPECT_EQ(sent[0].destination, 40);
        EXPECT_EQ(sent[0].method, cConfigManagerVersion::M_GET_MANAGER_VERSION);
        EXPECT_TRUE(sent[0].payload.isEmpty());
        // Another object's reply does not end the check (the base drops it: no seek pending).
        deliver(41, M_REPLY_OK, QByteArray("\x00\x05\x00\x00\x00", 5));
        EXPECT_FALSE(client->CheckComplete());
        std::unique_ptr<cExpectErrorTraces> expect;
        if (c.report)
            expect.reset(new cExpectErrorTraces(c.report));
        // The real answer comes after the stray one, so it also shows that the client was still
        // waiting. Success, refusal and damage alike complete the check; otherwise a caller
        // waiting for it would never go on.
        deliver(40, c.method, c.payload);
        EXPECT_TRUE(client->CheckComplete());
        EXPECT_EQ(client->ManagerVersion(), c.version);
        EXPECT_EQ(client->ClientAppMinVersion(), c.minimum);
        {
            cPollLockGuard lock;
            client->StartSeek("Unit A");
        }
        EXPECT_FALSE(client->CheckComplete()) << "a new check clears the flag";
        EXPECT_STREQ(client->GetSeekPath(), "Unit A/Custom Controller Manager Version");
        // StartSeek leaves a seek pending. It is cleared so that the next row begins, like the
        // first, with none under way.
        client->ClearSeekPending();
    }
    cPollLockGuard lock;
    client->StartSeek("");
    EXPECT_STREQ(client->GetSeekPath(), "Custom Controller Manager Version") << "an empty unit: the local object";
    client->ClearSeekPending();
}

} // namespace

// Outside input: thousands of mutated payloads for every method the service takes, from a pair
// that is logged in as the administrator and from one that is not. None may crash, read past a
// payload (AddressSanitizer) or grow the tables past their limits.
#include "tests/CustomController/Global/ConfigServiceSupport.h"
#include "tests/support/TestSupport.h"

#include "VNNet/Core/VNNetMethods.h"

#include <gtest/gtest.h>

#include <random>

using namespace CustomController;
using namespace vntest;

namespace {

class ConfigServiceFuzz : public ::testing::Test, public cServiceFixture
{
};

/// A well-formed payload of each method, to mutate from.
QByteArray Seed(UWORD method, const QByteArray& salt)
{
    switch (method) {
    case M_GET_RUNNER_CONFIG: return QByteArray(1, 1) + Word(2) + Word(1) + Word(2);
    case M_REQUEST_NAME_PARAM: return QByteArray("abcd") + "Input 1/Gain" + '\0';
    case M_FORGET_NAME_PARAM: return QByteArray("Input 1/Gain") + '\0';
    case M_AUTHENTICATE_PART2: return cServiceFixture::Credentials("Admin", "940653622", salt);
    case M_SET_RUNNER_LOGIN_TOKEN: return QByteArray(64, 't') + "127.0.0.1" + '\0';
    case M_AUTHENTICATE_BY_TOKEN: return QByteArray(64, 't');
    case M_ADD_RUNNER_TO_INFORM_LIST: return QByteArray(1, 2);
    case M_STORE_CONFIG: return Word(0) + Word(1) + "<Config/>";
    case M_GET_RUNNER_LOGIN_TOKEN: return QByteArray("B") + '\0' + "10.0.0.2" + '\0';
    case P_LAST_SCENE_RECALLED:
    case P_SCENE_HEADER_CHANGED: return Word(3);
    default: return QByteArray();
    }
}

TEST_F(ConfigServiceFuzz, MutatedPayloadsOfEveryMethodAreRefusedOrServed)
{
    const UWORD methods[] = {
        M_GET_RUNNER_CONFIG,     M_GET_FULL_CONFIG,           M_REQUEST_NAME_PARAM,  M_AUTHENTICATE,
        M_FORGET_NAME_PARAM,     M_ADD_SYNC_CLIENT,           M_AUTHENTICATE_PART2,  M_SET_RUNNER_LOGIN_TOKEN,
        M_AUTHENTICATE_BY_TOKEN, M_ADD_RUNNER_TO_INFORM_LIST, P_LAST_SCENE_RECALLED, P_SCENE_HEADER_CHANGED,
        M_STORE_CONFIG,          M_GET_RUNNER_LOGIN_TOKEN};
    constexpr int kPerMethod = 2000;
    ASSERT_TRUE(WriteFile(mPath, "<Config allowUserList=\"true\"><Layouts><Layout phone=\"1\" allUsers=\"1\" "
                                 "allScenes=\"1\"/></Layouts>"
                                 "<Units><Unit nameOrIpAddress=\"B\" password=\"cGFzcw==\"/></Units></Config>\n"));
    std::mt19937 random(126);
    cExpectErrorTraces anyReport; // the refusals report; that is their point
    // Every login answered at once, so that each message's answer is the one read after it.
    sPasswordThrottleLimits noWait;
    noWait.mFirstDelayMs = 0;
    mService->LoginThrottle().SetLimits(noWait);
    UWORD connection = 20;
    for (UWORD method : methods) {
        SCOPED_TRACE(method);
        // A connection of its own per method: the worker's chunks for fetches land on theirs.
        ++connection;
        mService->mAddresses[connection] = "127.0.0.1";
        const bool fetch = method == M_GET_RUNNER_CONFIG || method == M_GET_FULL_CONFIG;
        for (int i = 0; i < kPerMethod; ++i) {
            // Half the messages from the administrator's pair, half from a stranger's.
            const bool admin = i % 2 == 0;
            const UWORD source = admin ? 1 : UWORD(2 + random() % 4);
            if (admin && UserOf(connection, 1) != 0) {
                ASSERT_EQ(Login("Admin", "940653622", connection, 1), M_REPLY_OK);
            }
            const QByteArray salt = method == M_AUTHENTICATE_PART2 ? Salt(connection, source) : QByteArray();
            QByteArray payload = Seed(method, salt);
            switch (random() % 4) {
            case 0: // flip bytes
                for (int n = int(random() % 4); n >= 0 && !payload.isEmpty(); --n)
                    payload[int(random() % payload.size())] = char(random());
                break;
            case 1: // cut
                payload.truncate(payload.isEmpty() ? 0 : int(random() % payload.size()));
                break;
            case 2: // grow
                for (int n = int(random() % 80); n >= 0; --n)
                    payload.append(char(random()));
                break;
            default: { // all random
                payload.clear();
                for (int n = int(random() % 200); n > 0; --n)
                    payload.append(char(random()));
            }
            }
            const std::vector<sSent> sent = Send(method, payload, connection, source);
            // No command answers more than once; a chunk that commits adds its progress before
            // the status.
            if (!fetch) {
                EXPECT_LE(sent.size(), method == M_STORE_CONFIG ? 2u : 1u);
            }
        }
        // Ticks let a pending scene change go out as it would.
        cPollLockGuard lock;
        for (int t = 0; t < 60; ++t)
            mService->ActionTick();
    }
    // The tables stayed within their limits.
    EXPECT_LE(mService->PendingSaltCount(), size_t(cConfigManager::kMaxPendingSaltsPerConnection) * 12);
    EXPECT_LE(mService->ParameterChangeInformList().size(),
              size_t(cConfigManager::kMaxSubscriptionsPerConnection) * 12);
    EXPECT_LE(mService->WaitingTokenCount(), size_t(cConfigManager::kMaxLoginTokens));
    EXPECT_LE(mService->RunnerInformList().size(), 5u * 12);

    // Still serving: a fetch behind everything queued is answered whole.
    ASSERT_EQ(Login("Admin", "940653622", 9, 1), M_REPLY_OK);
    mRecorder.Clear();
    Send(M_GET_FULL_CONFIG, QByteArray(), 9, 1);
    EXPECT_TRUE(mRecorder.WaitForReplyEnd(9));
}

} // namespace

// The fake controller program over real TCP: what its identity object answers for each setting a
// test gives, what it reports of what it receives, and its drop of the connection.
#include "tests/VNNet/QT/FakeControllerProcess.h"

#include "VNNet/Core/VNNetMethods.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vntest;

namespace FakeControllerTest {
namespace {

const std::string kPath = std::string("127.0.0.1/") + nFakeController::kIdentityName;

/// The test's stack aimed at a fresh fake controller, with a probe that has found its identity.
class FakeControllerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(mController.Port(), 0);
        mStack.KnockOn(mController.Port(), 5000);
        mProbe->Find(kPath);
        sSeenMessage reply;
        ASSERT_TRUE(WaitUntil([&] { return mProbe->Nth(M_REPLY_OK, 0, reply); }, 20000)) << mController.Tail();
        mConnection = reply.connectionId;
        mIdentity = Word(reply);
    }

    /// Sends method with payload to the identity and waits for its answer (the n-th OK or FAIL).
    sSeenMessage Ask(UWORD method, const std::vector<UBYTE>& payload = {})
    {
        const size_t before = Answers().size();
        mProbe->Send(mConnection, mIdentity, method,
                     [&](cVNNetMessage& m) { m.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size())); });
        EXPECT_TRUE(WaitUntil([&] { return Answers().size() > before; }, 20000)) << mController.Tail();
        const std::vector<sSeenMessage> answers = Answers();
        return answers.size() > before ? answers[before] : sSeenMessage{};
    }
    std::vector<sSeenMessage> Answers() const
    {
        std::vector<sSeenMessage> answers;
        for (const sSeenMessage& message : mProbe->Received())
            if ((message.method == M_REPLY_OK || message.method == M_REPLY_FAIL) && message.connectionId == mConnection)
                answers.push_back(message);
        // The first is the router's answer to the find.
        if (!answers.empty())
            answers.erase(answers.begin());
        return answers;
    }

    cFakeControllerProcess mController;
    cLocalStack mStack;
    tNetObjectPtr<cProbe> mProbe = MakeNetObject<cProbe>("Fake Controller Probe");
    UWORD mConnection = 0xFFFF;
    UWORD mIdentity = 0xFFFF;
};

TEST_F(FakeControllerFixture, AnswersEachQueryAsSetAndReportsIt)
{
    struct sCase
    {
        const char* setting; // nullptr: the default answer
        UWORD method;
        UWORD answer;
        std::vector<UBYTE> payload;
    };
    const std::vector<sCase> cases = {
        {nullptr, 4096, M_REPLY_OK, {1}},
        {"identity type 17", 4096, M_REPLY_OK, {17}},
        {"identity version V1.06", 4097, M_REPLY_OK, {'V', '1', '.', '0', '6', 0}},
        {"identity name Lobby", 4100, M_REPLY_OK, {'L', 'o', 'b', 'b', 'y', 0}},
        {"identity name -", 4100, M_REPLY_OK, {0}},
        {"identity settings 1 10.1.2.3 255.255.0.0 10.1.0.254 0",
         4102,
         M_REPLY_OK,
         {1, 10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 254, 0}},
        {"identity refuse 4097", 4097, M_REPLY_FAIL, {}},
        {"identity answer 4097", 4097, M_REPLY_OK, {'V', '1', '.', '0', '6', 0}},
        {"identity raw 4102 0a0b", 4102, M_REPLY_OK, {0x0a, 0x0b}},
        {"identity raw 4096 -", 4096, M_REPLY_OK, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "default");
        if (c.setting) {
            ASSERT_TRUE(mController.Set(c.setting)) << mController.Tail();
        }
        const int asked = mController.Count("ASKED " + std::to_string(c.method));
        const sSeenMessage answer = Ask(c.method);
        EXPECT_EQ(answer.method, c.answer);
        EXPECT_EQ(answer.source, mIdentity);
        EXPECT_EQ(answer.payload, c.payload);
        // The report goes down another pipe than the answer: wait for it.
        EXPECT_TRUE(WaitUntil([&] { return mController.Count("ASKED " + std::to_string(c.method)) == asked + 1; }))
            << mController.Tail();
    }
}

TEST_F(FakeControllerFixture, ReportsWritesAndIgnoresWhatItIsToldTo)
{
    ASSERT_TRUE(mController.Set("identity ignore 4099"));
    struct sCase
    {
        UWORD method;
        std::vector<UBYTE> payload;
        const char* report;
        bool answered;
    };
    const std::vector<sCase> cases = {
        {4098, {0, 0, 1, 2, 0, 0, 4, 1}, "HEADER 258 1025", true},
        {4099, {0xde, 0xad, 0x00, 0x7f}, "CHUNK 4 dead007f", false},
        {4101, {'N', 'e', 'w', 0}, "SETNAME New", false},
        {4103,
         {0, 192, 168, 0, 9, 255, 255, 255, 0, 192, 168, 0, 1, 1},
         "SETSETTINGS 0 192.168.0.9 255.255.255.0 192.168.0.1 1",
         false},
        {4103, {0, 1, 2}, "SETSETTINGS SHORT 3", false},
        {4104, {}, "RESTART", false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.report);
        const size_t answersBefore = Answers().size();
        mProbe->Send(mConnection, mIdentity, c.method,
                     [&](cVNNetMessage& m) { m.AppendDataBufferUBYTES(c.payload.data(), UWORD(c.payload.size())); });
        ASSERT_TRUE(mController.WaitForLine(c.report)) << mController.Tail();
        // Answers come in the order asked: once a marker query's answer (the type byte) is in,
        // every answer to the message before it is too.
        mProbe->Send(mConnection, mIdentity, 4096, [](cVNNetMessage&) {});
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::vector<sSeenMessage> answers = Answers();
                return answers.size() > answersBefore && answers.back().payload == std::vector<UBYTE>{1};
            },
            20000))
            << mController.Tail();
        EXPECT_EQ(Answers().size(), answersBefore + (c.answered ? 2 : 1));
    }
}

TEST_F(FakeControllerFixture, DropEndsTheConnectionOnBothSides)
{
    ASSERT_TRUE(mController.Set("drop"));
    ASSERT_TRUE(WaitUntil([&] { return !mProbe->Ends().empty(); }, 20000)) << mController.Tail();
    EXPECT_EQ(mProbe->Ends().front().first, mConnection);
    EXPECT_TRUE(mController.WaitForLine("TERMINATED ")) << mController.Tail();
    EXPECT_FALSE(mController.Set("identity nonsense 1"));
    EXPECT_FALSE(mController.Set("nobody type 3"));
}

} // namespace
} // namespace FakeControllerTest

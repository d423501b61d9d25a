// The loop search before an embedded recall is added, with the Syscall thread running and other
// units played through a fake connection table: the test answers each unit's scene request (261)
// with a prepared scene, as that unit's scene manager would. Also the recall records of damaged
// scene data, which come from other units.
#include "SystemManager/Scenes/EmbeddedRecall.h"

#include "Common/Scenes/Scene.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace EmbeddedRecallLoopTest {
namespace {

using namespace nEmbeddedRecall;
using tBytes = std::vector<UBYTE>;

/// One record of scene data: length word, name with its NUL, status.
tBytes Record(const std::string& name, const tBytes& status)
{
    const size_t length = name.size() + 1 + status.size();
    tBytes record{UBYTE(length >> 8), UBYTE(length)};
    record.insert(record.end(), name.begin(), name.end());
    record.push_back(0);
    record.insert(record.end(), status.begin(), status.end());
    return record;
}

tBytes RecallStatus(const std::string& unit, UWORD target, UWORD delay = 0, UBYTE version = 1)
{
    tBytes status{version, UBYTE(target >> 8), UBYTE(target), UBYTE(delay >> 8), UBYTE(delay)};
    status.insert(status.end(), unit.begin(), unit.end());
    status.push_back(0);
    return status;
}

tBytes Recall(const std::string& unit, UWORD target, UBYTE version = 1)
{
    return Record(kEmbeddedSceneRecallObjectName, RecallStatus(unit, target, 0, version));
}

tBytes operator+(tBytes a, const tBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void Fill(cSceneData& data, const tBytes& bytes)
{
    ASSERT_TRUE(data.SetLength(unsigned(bytes.size())));
    if (!bytes.empty())
        std::memcpy(data.GetBuffer(), bytes.data(), bytes.size());
}

/// The other units: each host a connection with a "Unit Scene Manager" whose scenes the test
/// prepared; a scene not prepared is refused (M_REPLY_FAIL), as a unit refuses a bad request.
class cOtherUnits
{
public:
    static constexpr UWORD kManagerHandle = 0x0321;

    void AddUnit(const std::string& host, UWORD connection)
    {
        mTable.AddHost(host, connection);
        mTable.AddRemoteObject(host, kSceneManagerName, kManagerHandle);
        mHosts[connection] = host;
    }
    void SetScene(const std::string& host, UWORD scene, const tBytes& data) { mScenes[{host, scene}] = data; }
    /// A unit that takes the request and never answers.
    void Silence(const std::string& host) { mSilent.insert(host); }

    /// Answers every scene request sent since the last call; returns how many there were.
    int AnswerRequests()
    {
        const std::vector<vntest::sSeenMessage> sent = mTable.Sent();
        int answered = 0;
        for (; mAnswered < sent.size(); ++mAnswered) {
            const vntest::sSeenMessage& request = sent[mAnswered];
            if (request.method != CMD_SCENE_DOWNLOAD || request.payload.size() != 2)
                continue;
            ++answered;
            const std::string host = mHosts[request.connectionId];
            const UWORD scene = UWORD(request.payload[0] << 8 | request.payload[1]);
            mRequested.push_back(host + "/" + std::to_string(scene));
            if (mSilent.count(host))
                continue;
            const auto found = mScenes.find({host, scene});
            if (found == mScenes.end()) {
                Reply(request, M_REPLY_FAIL, [](cVNNetMessage&) {});
                continue;
            }
            cUnitScene prepared;
            Fill(prepared.mData, found->second);
            prepared.mHeader.mName = "S" + std::to_string(scene);
            Reply(request, M_REPLY_OK, [&](cVNNetMessage& m) { prepared.mHeader.CreateVNNetMessage(m); });
            Reply(request, M_REPLY_OK, [&](cVNNetMessage& m) {
                m.SetLength(cUnitSceneSafesOrRecallFilter::GetMessageLength());
                int position = 0;
                prepared.mSafesOrRecallFilter.AddSceneSafesOrRecallFilterToVNNetMessage(m, position);
            });
            Reply(request, M_REPLY_OK, [&](cVNNetMessage& m) { prepared.mData.CreateLengthVNNetMessage(m); });
            unsigned int position = 0;
            while (position < prepared.mData.GetLength())
                Reply(request, M_REPLY_OK, [&](cVNNetMessage& m) { prepared.mData.CreateVNNetMessage(m, position); });
        }
        return answered;
    }
    const std::vector<std::string>& Requested() const { return mRequested; }

private:
    template <typename tFill>
    void Reply(const vntest::sSeenMessage& request, UWORD method, tFill fill)
    {
        cVNNetMessage reply;
        fill(reply);
        reply.SetConnectionId(request.connectionId);
        reply.SetDestination(request.source);
        reply.SetSource(kManagerHandle);
        reply.SetMethod(method);
        gRegistryRouter->PostLocalMessage(reply);
    }

    vntest::cFakeConnectionTable mTable;
    std::map<UWORD, std::string> mHosts;
    std::map<std::pair<std::string, UWORD>, tBytes> mScenes;
    std::set<std::string> mSilent;
    size_t mAnswered = 0;
    std::vector<std::string> mRequested;
};

class EmbeddedRecallLoops : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The editor is connected to A; B and C are other units of the family.
        mUnits.AddUnit("A", 1);
        mUnits.AddUnit("B", 2);
        mUnits.AddUnit("C", 3);
    }

    /// Runs a search as the popup does, on its own thread, answering the units meanwhile.
    int Search(const std::string& originPrefix, UWORD originScene, const std::string& targetPrefix, UWORD targetScene)
    {
        cLoopSearch search(originPrefix, originScene, targetPrefix, targetScene);
        // As the backend takes it: queued to this thread, the signal being emitted on the search's.
        QObject receiver;
        std::vector<int> finished;
        QObject::connect(
            &search, &cLoopSearch::Finished, &receiver, [&](int status) { finished.push_back(status); },
            Qt::QueuedConnection);
        search.Start();
        const bool ended = vntest::WaitUntil(
            [&] {
                mUnits.AnswerRequests();
                return finished.size() == 1;
            },
            60000);
        EXPECT_TRUE(ended);
        EXPECT_EQ(cLoopSearcher::LiveCount(), 0);
        return ended ? finished.front() : -1;
    }

    vntest::cRunningFramework mFramework{false};
    cOtherUnits mUnits;
};

struct sLoopCase
{
    const char* label;
    std::vector<std::pair<std::pair<std::string, UWORD>, tBytes>> scenes;
    std::string target;
    UWORD targetScene;
    int status;
    std::vector<std::string> requested; // the scenes asked for, in order
};

// The origin throughout: unit A, scene 1.
TEST_F(EmbeddedRecallLoops, TableOfChains)
{
    const tBytes other = Record("Mixer", tBytes(40, 0x11));
    const std::vector<sLoopCase> cases = {
        {"B2 recalls its own 3, which recalls A1 by the host text",
         {{{"B", 2}, other + Recall("Local Unit", 3)}, {{"B", 3}, Recall("A", 1)}},
         "B/",
         2,
         LS_LOOP_DETECTED,
         {"B/2", "B/3"}},
        {"a chain that leaves A alone",
         {{{"B", 2}, Recall("C", 7)}, {{"C", 7}, other}},
         "B/",
         2,
         LS_NO_LOOP,
         {"B/2", "C/7"}},
        {"a unit no connection reaches", {{{"B", 2}, Recall("Z", 1)}}, "B/", 2, LS_WARNING, {"B/2"}},
        {"a scene the unit refuses", {}, "B/", 9, LS_WARNING, {"B/9"}},
        {"a version-2 record on the way",
         {{{"B", 2}, Recall("C", 4)}, {{"C", 4}, other + Recall("A", 1, 2)}},
         "B/",
         2,
         LS_ERROR,
         {"B/2", "C/4"}},
        // Each pair is followed once: B and C recall each other for ever without passing A.
        {"B and C recall each other",
         {{{"B", 2}, Recall("C", 2)}, {{"C", 2}, Recall("B", 2) + Recall("Local Unit", 2)}},
         "B/",
         2,
         LS_NO_LOOP,
         {"B/2", "C/2"}},
        // The search stops at the first loop it meets: the second record is never followed.
        {"the first loop ends the walk",
         {{{"B", 2}, Recall("A", 1) + Recall("C", 5)}},
         "B/",
         2,
         LS_LOOP_DETECTED,
         {"B/2"}},
    };
    for (const sLoopCase& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& scene : c.scenes)
            mUnits.SetScene(scene.first.first, scene.first.second, scene.second);
        const size_t before = mUnits.Requested().size();
        std::unique_ptr<vntest::cExpectErrorTraces> reported;
        if (c.status == LS_ERROR)
            reported = std::make_unique<vntest::cExpectErrorTraces>("Unknown Embedded Patch Recall Get/Set Version 2");
        EXPECT_EQ(Search("A/", 1, c.target, c.targetScene), c.status);
        const std::vector<std::string> requested(mUnits.Requested().begin() + long(before), mUnits.Requested().end());
        EXPECT_EQ(requested, c.requested);
    }
}

TEST_F(EmbeddedRecallLoops, TheSameSceneOfTheSameUnitLoopsWithoutAMessage)
{
    EXPECT_EQ(Search("A/", 1, "A/", 1), LS_LOOP_DETECTED);
    EXPECT_TRUE(mUnits.Requested().empty());
}

TEST_F(EmbeddedRecallLoops, ALongChainEndsWithAWarningAfterTheLimit)
{
    // B0 -> B1 -> ... -> B49: past kMaxSearchers units the search gives up rather than go on.
    for (UWORD scene = 0; scene < 50; ++scene)
        mUnits.SetScene("B", scene, Recall("Local Unit", UWORD(scene + 1)));
    EXPECT_EQ(Search("A/", 1, "B/", 0), LS_WARNING);
    EXPECT_EQ(int(mUnits.Requested().size()), kMaxSearchers);
}

TEST_F(EmbeddedRecallLoops, AUnitThatNeverAnswersAddsNothingAndEndsItsWait)
{
    // C takes the request and stays silent: after its wait the walk goes on with B's next record.
    mUnits.Silence("C");
    mUnits.SetScene("B", 2, Recall("C", 3) + Recall("A", 1));
    EXPECT_EQ(Search("A/", 1, "B/", 2), LS_LOOP_DETECTED);
    EXPECT_EQ(mUnits.Requested(), (std::vector<std::string>{"B/2", "C/3"}));
}

TEST_F(EmbeddedRecallLoops, StoppingASearchEndsItAtOnce)
{
    // Deleting the search (the popup's teardown) must not wait out a silent unit's 5 s.
    mUnits.Silence("B");
    auto search = std::make_unique<cLoopSearch>("A/", 1, "B/", 2);
    search->Start();
    ASSERT_TRUE(vntest::WaitUntil(
        [&] {
            mUnits.AnswerRequests();
            return !mUnits.Requested().empty();
        },
        20000));
    search.reset();
    EXPECT_EQ(cLoopSearcher::LiveCount(), 0);
}

// ---- The recall records of scene data ----

struct sRecordCase
{
    const char* label;
    tBytes data;
    std::vector<std::string> expected; // "unit>target@delay", or "?version" for an unknown one
};

std::string Describe(const sRecall& recall)
{
    if (!recall.mKnownVersion)
        return "?" + std::to_string(recall.mVersion);
    return recall.mUnit.toStdString() + ">" + std::to_string(recall.mTargetScene) + "@" + std::to_string(recall.mDelay);
}

TEST(EmbeddedRecallRecords, ReadsWhatIsWholeAndRefusesWhatIsNot)
{
    const tBytes mixer = Record("Mixer", {1, 2, 3});
    const std::vector<sRecordCase> cases = {
        {"empty data", {}, {}},
        {"three in data order among others",
         Recall("Local Unit", 3) + mixer + Record(kEmbeddedSceneRecallObjectName, RecallStatus("B", 7, 512)) +
             Recall("10.0.0.5", 499),
         {"Local Unit>3@0", "B>7@512", "10.0.0.5>499@0"}},
        {"version 2", Recall("B", 1, 2), {"?2"}},
        {"a block under 6 bytes", Record(kEmbeddedSceneRecallObjectName, {1, 0, 3, 0, 0}), {"?-1"}},
        {"an empty block", Record(kEmbeddedSceneRecallObjectName, {}), {"?-1"}},
        {"a unit without its NUL", Record(kEmbeddedSceneRecallObjectName, {1, 0, 3, 0, 0, 'B', 'C'}), {"?-1"}},
        {"a unit of 16 characters", Recall("ABCDEFGHIJKLMNOP", 2), {"ABCDEFGHIJKLMNOP>2@0"}},
        {"a unit of 17 characters", Recall("ABCDEFGHIJKLMNOPQ", 2), {"?-1"}},
        // A record whose length passes the data: the walk stops there, what came before stays.
        {"a record cut short", Recall("B", 1) + tBytes{0x40, 0x00, 'E', 'm'}, {"B>1@0"}},
        {"a name without its NUL", tBytes{0x00, 0x03, 'E', 'm', 'b'}, {}},
    };
    // The damaged records are reported by the walk itself.
    vntest::cExpectErrorTraces damaged("Scene record at", 2);
    for (const sRecordCase& c : cases) {
        SCOPED_TRACE(c.label);
        cSceneData data;
        Fill(data, c.data);
        std::vector<std::string> seen;
        for (const sRecall& recall : ReadRecalls(data))
            seen.push_back(Describe(recall));
        EXPECT_EQ(seen, c.expected);
    }
}

} // namespace
} // namespace EmbeddedRecallLoopTest

namespace EmbeddedRecallLoopTest {
namespace {

// ---- The naming intermediate's queue, with nothing dispatching but the test ----

class cCountingReceiver : public cEmbeddedRecallSceneReceiver
{
public:
    void GotNewPatch(const cScene&) override { ++mScenes; }
    int mScenes = 0;
};

// Stores made in a burst each send their own settings just before their own add, one add at a
// time: the manager stores the recall object's status as it is when the add arrives, so a later
// store's settings must not reach the object before the earlier add was answered. At most 16 wait.
TEST(EmbeddedRecallQueue, EachStoreSendsItsOwnSettingsBeforeItsOwnAddAndAtMostSixteenWait)
{
    vntest::cFrameworkScope framework(false);
    vntest::cSendRecorder sent(true);
    cCountingReceiver receiver;
    tNetObjectPtr<cEmbeddedPatchRecallInt> intermediate =
        MakeNetObject<cEmbeddedPatchRecallInt>(cEmbeddedPatchRecallInt::kName, receiver, std::string());
    constexpr UWORD kRecallObject = 0x51;
    constexpr UWORD kManager = 0x52;
    {
        cPollLockGuard lock;
        intermediate->FoundObject("Embedded Scene Recall", 0, kRecallObject);
        intermediate->FoundObject("Unit Scene Manager", 0, kManager);
        // The lookups were answered here, not by messages: no find answer is awaited.
        intermediate->ClearSeekPending();
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(intermediate->storeEmbeddedRecall(0, QStringLiteral("This VDX"), UWORD(i), 0)) << i;
        vntest::cExpectErrorTraces full("already wait");
        EXPECT_FALSE(intermediate->storeEmbeddedRecall(0, QStringLiteral("This VDX"), 16, 0));
    }
    auto answerAdd = [&] {
        cVNNetMessage reply;
        reply.SetConnectionId(0);
        reply.SetDestination(intermediate->GetHandle());
        reply.SetSource(kManager);
        reply.SetMethod(M_REPLY_OK);
        gRegistryRouter->PostLocalMessage(reply);
    };
    std::vector<int> order; // settings target, or -1 for an add
    for (int round = 0; round < 16; ++round) {
        {
            // The tick the stores asked for.
            cPollLockGuard lock;
            intermediate->ActionTick();
        }
        vntest::cFrameworkScope::PollAll();
        answerAdd();
        vntest::cFrameworkScope::PollAll();
    }
    for (const vntest::sSeenMessage& message : sent.Messages()) {
        if (message.method != CMD_SET_SETTINGS)
            continue;
        if (message.destination == kRecallObject && message.payload.size() == 2 + 2 + 11)
            order.push_back(message.payload[0] << 8 | message.payload[1]);
        else if (message.destination == kManager && message.payload.size() == 26)
            order.push_back(-1);
    }
    std::vector<int> expected;
    for (int i = 0; i < 16; ++i) {
        expected.push_back(i);
        expected.push_back(-1);
    }
    EXPECT_EQ(order, expected);
    cPollLockGuard lock;
    EXPECT_TRUE(intermediate->IsIdle());
    intermediate.reset();
}

} // namespace
} // namespace EmbeddedRecallLoopTest

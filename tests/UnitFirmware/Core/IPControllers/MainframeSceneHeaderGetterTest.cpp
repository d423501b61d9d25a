// The preset header cache: against the offline unit's scene manager of each size (the sweep one
// request at a time, changes during and after it, the full and the limited headers), and against
// a scripted scene manager for what the unit's never sends: stray, failed and refused replies, a
// manager that is not there, bad change notices and a flood of them.
#include "UnitFirmware/Core/IPControllers/IPCtlrMainframeSceneHeaderGetter.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrSceneHeaderHolderInterface.h"
#include "UnitFirmware/Core/IPControllers/MainframeSceneHeaderGetter.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace MainframeSceneHeaderGetterTest {
namespace {

using scenetest::Text;
using scenetest::Word;
using scenetest::operator+;
using scenetest::tBytes;
using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using vntest::DrainLinks;
using G = cMainframeSceneHeaderGetter;
using SM = cSceneManager;

// Both constants are matched against behaviour: the name is what the getters are built with, and
// the source path must turn up in the error trace expected by DropsBadChangeNotices.
const char* const kGetterName = "IP Controller Scene Header Getter";
const char* const kGetterSource = "UnitFirmware/Core/IPControllers/MainframeSceneHeaderGetter";

// Keeps the reports in order and with repeats, so a test can compare them directly with the
// sequence of requests, re-reads included.
class cRecordingHolder : public cIPCtlrSceneHeaderHolderInterface
{
public:
    void NewSceneHeader(UWORD scene) override { mScenes.push_back(scene); }
    std::vector<UWORD> mScenes;
};

// Both ends are included: Range(0, 499) gives 500 scenes. The counter is an int, so a last of
// 0xFFFF would still end the loop.
std::vector<UWORD> Range(UWORD first, UWORD last)
{
    std::vector<UWORD> scenes;
    for (int scene = first; scene <= last; ++scene)
        scenes.push_back(UWORD(scene));
    return scenes;
}

// Joins two expected sequences, as in Range(0, 499) + {7, 9}. The left side is taken by value, so
// the caller's vector is left as it was and can be used again in the next expectation.
std::vector<UWORD> operator+(std::vector<UWORD> a, const std::vector<UWORD>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// Runs the system builder's queue to its end.
/// The header requests among the messages seen, by scene.
std::vector<UWORD> RequestedScenes(const std::vector<vntest::sSeenMessage>& messages, UWORD from)
{
    std::vector<UWORD> scenes;
    // A request is told by its method, its sender and a payload of exactly two bytes, high byte
    // first: 0x01 0xF3 is scene 499. Filtering by sender keeps out requests made by other objects
    // of the unit. The result keeps the order in which the messages were seen.
    for (const vntest::sSeenMessage& message : messages)
        if (message.method == G::kSceneHeaderDownload && message.source == from && message.payload.size() == 2)
            scenes.push_back(UWORD(message.payload[0] << 8 | message.payload[1]));
    return scenes;
}

struct sSize
{
    const char* label;
    nVDXUnitType::eVDXUnitType type;
};

// Found by googletest through its name, so a failing parameterised test shows the label instead of
// the raw bytes of the struct.
void PrintTo(const sSize& size, std::ostream* os)
{
    *os << size.label;
}

// Builds a whole offline unit for each size and talks to its real scene manager. The framework
// scope is declared first among the members and so is destroyed last, after the client, the unit
// and the getters that run within it.
class OfflineHeaderCache : public ::testing::TestWithParam<sSize>
{
protected:
    void SetUp() override
    {
        scenetest::CleanScenes();
        mRoot = vntest::BuildOfflineUnit(GetParam().type, true);
        vntest::RemoveControllerSlots(*mRoot);
        DrainLinks();
        // The first, a middle and the last scene get names, so a sweep that stops early or is off
        // by one at either end shows up as a missing name.
        Name(0, "First");
        Name(250, "Middle");
        Name(499, "Last");
    }
    void TearDown() override
    {
        // The getters go before the unit whose scene manager they are linked to. The unit is then
        // destroyed under the poll lock, and the inner block releases that lock before the scenes
        // are cleaned.
        mGetters.clear();
        {
            cPollLockGuard lock;
            mRoot.reset();
        }
        scenetest::CleanScenes();
    }

    // With deliver false the caller has to poll afterwards. The sweep test uses this to place
    // several changes before the getter gets to run again.
    void Name(UWORD scene, const std::string& name, bool deliver = true)
    {
        mClient.Send(SM::CMD_SCENE_SET_NAME, Word(scene) + Text(name), deliver);
    }
    G& Make(bool limited)
    {
        // Each getter sits in its own allocation, so the reference returned by a first Make()
        // stays valid when a second one makes the vector grow.
        mGetters.push_back(std::make_unique<G>(limited ? "Limited Header Getter" : kGetterName, "", limited));
        return *mGetters.back();
    }
    // The scene must be below 500: GetSceneHeader() returns null beyond that, and the result is
    // dereferenced unchecked.
    std::string NameOf(const G& getter, UWORD scene) const { return getter.GetSceneHeader(scene)->mName; }

    vntest::cFrameworkScope mFramework{true};
    scenetest::cSceneClient mClient;
    std::unique_ptr<cZRBox> mRoot;
    std::vector<std::unique_ptr<G>> mGetters;
};

const sSize kSizes[] = {{"64 channels", nVDXUnitType::VDX_L_ORVEL},
                        {"32 channels", nVDXUnitType::VDX_M_PEMBLE},
                        {"16 channels", nVDXUnitType::VDX_T_TAVISH}};

// Scenes 7 and 9 change while scene 120 is asked for: read after 499, in that order. Two changes
// of one scene while idle: read twice. Never more than one request outstanding.
TEST_P(OfflineHeaderCache, SweepsOneAtATimeThenReadsEachChange)
{
    // The recorder exists before the getter, so the very first request is in the record too.
    vntest::cSendRecorder sent;
    cRecordingHolder holder;
    cIPCtlrMainframeSceneHeaderGetter getter(kGetterName, "", holder);
    const UWORD engine = scenetest::cSceneClient::Engine();

    // Polling in single steps stops the sweep right where scene 120 is the latest request. The
    // limit of 100000 steps turns a sweep that never gets there into a failure instead of a hang.
    bool reached = false;
    for (int step = 0; step < 100000 && !reached; ++step) {
        cFrameworkScope::PollAll(1);
        const std::vector<UWORD> asked = RequestedScenes(sent.Messages(), getter.GetHandle());
        reached = !asked.empty() && asked.back() == 120;
    }
    ASSERT_TRUE(reached);
    // The unit's front panel and custom-controller objects follow the same notices.
    const auto notices = mRoot->SceneManager()->GetInformList(SM::PARAM_SCENE_HEADER_CHANGED);
    // Other objects subscribe to the same parameter, so only entries with this getter's handle
    // count. Exactly one means that it is linked, and not linked twice.
    ASSERT_EQ(std::count_if(notices.begin(), notices.end(),
                            [&](const sInformListEntry& entry) { return entry.mHandle == getter.GetHandle(); }),
              1)
        << "the change notices are linked before the sweep is far";
    // Both scenes lie below 120 and have been asked for already, so only a re-read can bring in
    // their new names.
    Name(7, "Seven", false);
    Name(9, "Nine", false);
    cFrameworkScope::PollAll();

    // 502 entries: the 500 of the sweep, which is not interrupted by the changes, then the two
    // re-reads.
    const std::vector<UWORD> sweep = Range(0, 499) + std::vector<UWORD>{7, 9};
    EXPECT_EQ(RequestedScenes(sent.Messages(), getter.GetHandle()), sweep);
    EXPECT_EQ(holder.mScenes, sweep);
    EXPECT_TRUE(getter.IsSweepComplete());

    // No poll runs between the two changes, yet each notice must lead to its own read. The name
    // kept at the end has to be the second one.
    Name(3, "Three", false);
    Name(3, "Drei", false);
    cFrameworkScope::PollAll();
    EXPECT_EQ(RequestedScenes(sent.Messages(), getter.GetHandle()), (sweep + std::vector<UWORD>{3, 3}));
    EXPECT_EQ(holder.mScenes, (sweep + std::vector<UWORD>{3, 3}));

    // Every request went to the scene manager, each only once the one before was answered.
    int outstanding = 0;
    int most = 0;
    // Replays the traffic as a counter: a request adds one, and an OK or failed reply from the
    // engine to the getter takes one off. Request 0, reply, request 1 gives 1, 0, 1; a second
    // request sent before the reply would give 2. A reply without a request would go below zero
    // and stops the test.
    for (const vntest::sSeenMessage& message : sent.Messages()) {
        if (message.source == getter.GetHandle() && message.method == G::kSceneHeaderDownload) {
            EXPECT_EQ(message.destination, engine);
            ++outstanding;
        } else if (message.source == engine && message.destination == getter.GetHandle() &&
                   (message.method == M_REPLY_OK || message.method == M_REPLY_FAIL)) {
            --outstanding;
        }
        most = std::max(most, outstanding);
        ASSERT_GE(outstanding, 0);
    }
    EXPECT_EQ(most, 1);
    EXPECT_EQ(outstanding, 0);

    // Scene 8 was never named and lies between two re-read ones, so its empty name shows that the
    // re-reads went into their own places only.
    const std::vector<std::pair<UWORD, std::string>> names = {{0, "First"}, {3, "Drei"},     {7, "Seven"}, {8, ""},
                                                              {9, "Nine"},  {250, "Middle"}, {499, "Last"}};
    for (const auto& name : names)
        EXPECT_EQ(getter.GetSceneHeader(name.first)->mName, name.second) << name.first;
    // 500 is the first number past the last scene and 0xFFFF the largest a UWORD holds; both must
    // give null, not a neighbouring header.
    EXPECT_EQ(getter.GetSceneHeader(500), nullptr);
    EXPECT_EQ(getter.GetSceneHeader(0xFFFF), nullptr);
}

// The limited form keeps the texts and the first three flags of each header; the full form all.
TEST_P(OfflineHeaderCache, LimitedHeadersKeepTextsAndTheFirstThreeFlags)
{
    // Set before either getter exists, so the sweep itself has to bring these values, not a change
    // notice.
    mClient.Send(SM::CMD_SCENE_SET_DESCRIPTION, Word(5) + Text("Morning"));
    mClient.Send(SM::CMD_SCENE_SET_LOCKED, Word(5) + tBytes{1});
    G& full = Make(false);
    G& limited = Make(true);
    DrainLinks();
    cFrameworkScope::PollAll();
    ASSERT_TRUE(full.IsSweepComplete());
    ASSERT_TRUE(limited.IsSweepComplete());

    EXPECT_EQ(NameOf(full, 0), "First");
    EXPECT_TRUE(full.GetSceneHeader(5)->mLocked);
    EXPECT_EQ(full.GetSceneHeader(5)->mDescription, "Morning");
    int differing = 0;
    // The expected limited header is a copy of the full one with the four later flags cleared.
    // Comparing whole headers also catches any text or early flag that the limited form loses.
    for (UWORD scene = 0; scene < G::kNumberOfScenes; ++scene) {
        cSceneHeader expected = *full.GetSceneHeader(scene);
        for (auto flag : {cSceneHeader::ALL_FILTERS_SET, cSceneHeader::HAS_EMBEDDED_RECALL,
                          cSceneHeader::HAS_TRACK_PLAYBACK, cSceneHeader::HAS_EXTERNAL_CONTROL})
            expected.Flag(flag) = false;
        EXPECT_EQ(*limited.GetSceneHeader(scene), expected) << scene;
        // Counts the scenes where the two forms differ. If there were none, the comparison above
        // would pass even for a limited getter that drops nothing.
        differing += *limited.GetSceneHeader(scene) != *full.GetSceneHeader(scene);
    }
    EXPECT_GT(differing, 0) << "the full form carries a flag the limited one drops";
}

// Runs each of the two tests above once per size, six runs in all.
INSTANTIATE_TEST_SUITE_P(Sizes, OfflineHeaderCache, ::testing::ValuesIn(kSizes));

/// A scene manager that answers only when told to.
class ScriptedHeaderCache : public ::testing::Test
{
protected:
    // The manager is a member and already exists when the getter is built, so the getter can find
    // it by name. After the polls the request for scene 0 is open and stays so until a test
    // answers it.
    void SetUp() override
    {
        mGetter = std::make_unique<cIPCtlrMainframeSceneHeaderGetter>(kGetterName, "", mHolder);
        DrainLinks();
        cFrameworkScope::PollAll();
    }
    // The getter holds on to the holder and is linked to the manager, so it is destroyed while
    // both still exist.
    void TearDown() override { mGetter.reset(); }

    // The whole history of requests, answered ones included; it only grows. mAnswered is the index
    // of the first one that AnswerAll() has yet to answer.
    std::vector<UWORD> Requests() const { return RequestedScenes(mManager.Received(), mGetter->GetHandle()); }
    // Sends any method from any object to the getter, so it serves for stray replies and malformed
    // notices as well. It polls before returning, so a request triggered by the message is already
    // in Requests().
    void Reply(const cNetObject& from, UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mGetter->GetHandle());
        message.SetSource(from.GetHandle());
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }
    static tBytes HeaderNamed(const std::string& name)
    {
        // The header writes its own payload, so the scripted answers follow whatever layout
        // cSceneHeader uses.
        cSceneHeader header;
        header.mName = name;
        cVNNetMessage message;
        header.CreateVNNetMessage(message);
        return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
    }
    /// Answers every request as it comes with a header named after its scene, until none is open.
    void AnswerAll()
    {
        // Requests() is read anew on each round, because every reply makes the getter send its
        // next request. The loop ends when a reply brings no further one, which covers queued
        // re-reads too.
        for (size_t answered = mAnswered; answered < Requests().size(); answered = mAnswered) {
            const UWORD scene = Requests()[answered];
            ++mAnswered;
            Reply(mManager, M_REPLY_OK, HeaderNamed("S" + std::to_string(scene)));
        }
    }
    // Only changes the parameter; the notice travels over the link the getter made, and the caller
    // has to poll for it to arrive.
    void Notice(UWORD scene) { mManager.ChangeParameter(G::kManagerSceneHeaderChanged, scene); }

    cFrameworkScope mFramework{true};
    vntest::cRecordingNetObject mManager{"Unit Scene Manager", 14};
    vntest::cRecordingNetObject mStranger{"Stranger", 1};
    cRecordingHolder mHolder;
    std::unique_ptr<cIPCtlrMainframeSceneHeaderGetter> mGetter;
    size_t mAnswered = 0;
};

TEST_F(ScriptedHeaderCache, LinksTheChangeNoticesAndAsksForTheFirstHeader)
{
    const std::vector<sInformListEntry> subscribers = mManager.GetInformList(G::kManagerSceneHeaderChanged);
    ASSERT_EQ(subscribers.size(), 1u);
    EXPECT_EQ(subscribers[0].mHandle, mGetter->GetHandle());
    EXPECT_EQ(subscribers[0].mDestinationMethod, G::kSceneHeaderChanged);
    EXPECT_TRUE(mGetter->GetInformList(G::kSceneHeaderChanged).empty()) << "one way only";
    EXPECT_EQ(mManager.CountReceived(G::kSceneHeaderChanged), 0) << "not synchronised";
    EXPECT_EQ(Requests(), std::vector<UWORD>{0});
    EXPECT_STREQ(mGetter->GetSceneManagerPath(), "Unit Scene Manager");
}

// Only the answer of the manager to the request outstanding is a header: a stray reply is
// ignored; a failed or refused one leaves its header empty and the sweep goes on.
TEST_F(ScriptedHeaderCache, TakesOnlyTheAwaitedReplyAndGoesOnPastAFailedOne)
{
    {
        cExpectErrorTraces report(".*ignored a reply no scene header was asked for.*");
        // Method and payload are those of a good answer and only the sender is wrong. Scene 0 must
        // stay open, with no second request for it.
        Reply(mStranger, M_REPLY_OK, HeaderNamed("Stray"));
    }
    EXPECT_EQ(mGetter->GetSceneHeader(0)->mName, "");
    EXPECT_EQ(Requests(), std::vector<UWORD>{0});

    Reply(mManager, M_REPLY_OK, HeaderNamed("Zero"));
    EXPECT_EQ(mGetter->GetSceneHeader(0)->mName, "Zero");
    {
        cExpectErrorTraces report(".*no header of scene 1 from \"Unit Scene Manager\": left empty.*");
        Reply(mManager, M_REPLY_FAIL, {});
    }
    {
        // Ten bytes of 0x41 do not make a header, although the reply says OK. The pattern has two
        // alternatives because this one reply is expected to leave two different traces.
        cExpectErrorTraces refused(".*329.*|.*no header of scene 2 from \"Unit Scene Manager\": left empty.*", 2);
        Reply(mManager, M_REPLY_OK, tBytes(10, 0x41));
    }
    EXPECT_EQ(Requests(), (std::vector<UWORD>{0, 1, 2, 3}));
    // Scenes 1 and 2 were empty before they failed, so the holder is not told of them, unlike the
    // failed re-read further down, which changes a kept header.
    EXPECT_EQ(mHolder.mScenes, std::vector<UWORD>{0});
    // The replies to scenes 0, 1 and 2 were sent by hand, so AnswerAll() has to start at index 3,
    // the open request for scene 3.
    mAnswered = 3;
    AnswerAll();
    EXPECT_TRUE(mGetter->IsSweepComplete());
    EXPECT_EQ(mGetter->GetSceneHeader(1)->mName, "");
    EXPECT_EQ(mGetter->GetSceneHeader(2)->mName, "");
    EXPECT_EQ(mGetter->GetSceneHeader(3)->mName, "S3");
    EXPECT_EQ(mHolder.mScenes, std::vector<UWORD>{0} + Range(3, 499));

    // A re-read that fails empties what was kept, and the holder hears of it.
    Notice(0);
    cFrameworkScope::PollAll();
    {
        cExpectErrorTraces report(".*no header of scene 0.*");
        Reply(mManager, M_REPLY_FAIL, {});
    }
    EXPECT_EQ(*mGetter->GetSceneHeader(0), cSceneHeader());
    // The last report before this was scene 499, so a 0 at the end can only come from the failed
    // re-read.
    EXPECT_EQ(mHolder.mScenes.back(), 0);

    // Idle: an answer nobody asked for is not stored.
    {
        cExpectErrorTraces report(".*ignored a reply no scene header was asked for.*");
        Reply(mManager, M_REPLY_OK, HeaderNamed("Late"));
    }
    EXPECT_EQ(*mGetter->GetSceneHeader(0), cSceneHeader());
    // 500 requests of the sweep and one re-read: neither the failure nor the late reply led to
    // another try.
    EXPECT_EQ(Requests().size(), 501u);
}

TEST_F(ScriptedHeaderCache, DropsBadChangeNotices)
{
    mAnswered = 0;
    AnswerAll();
    ASSERT_TRUE(mGetter->IsSweepComplete());
    const size_t requests = Requests().size();
    {
        cExpectErrorTraces report(std::string(".*SceneHeaderChanged invalid Scene: 500.*") + kGetterSource + ".*");
        Notice(500);
        cFrameworkScope::PollAll();
    }
    {
        cExpectErrorTraces report(".*SceneHeaderChanged of 1 bytes.*");
        // A scene number takes two bytes and this notice carries one. It is sent directly, since a
        // change of the parameter would carry a whole number.
        Reply(mManager, G::kSceneHeaderChanged, {0});
    }
    EXPECT_EQ(Requests().size(), requests);
    EXPECT_EQ(mGetter->GetQueuedChangeCount(), 0u);
    // The highest valid scene still gets through, so the bad notices have not broken the link or
    // the handling of later ones.
    Notice(499);
    cFrameworkScope::PollAll();
    EXPECT_EQ(Requests().back(), 499);
}

// A flood of notices during the sweep keeps the queue bounded, and every scene noticed is still
// read after the sweep, the last one noticed last.
TEST_F(ScriptedHeaderCache, AFloodOfNoticesStaysBoundedAndLosesNoScene)
{
    size_t most = 0;
    // Nobody answers here, so the sweep stands still at scene 0 and no queued change is read.
    // Polling every 50 notices lets them arrive in batches while the queue size is sampled.
    for (int i = 0; i < 5000; ++i) {
        Notice(UWORD(i % 10));
        if (i % 50 == 0) {
            cFrameworkScope::PollAll();
            most = std::max(most, mGetter->GetQueuedChangeCount());
        }
    }
    // Scene 42 is outside the 0 to 9 of the flood, so finding it at the end of the re-reads proves
    // that the last notice kept its place.
    Notice(42);
    cFrameworkScope::PollAll();
    most = std::max(most, mGetter->GetQueuedChangeCount());
    EXPECT_LE(most, G::kMaxQueuedChanges + 1);

    AnswerAll();
    ASSERT_TRUE(mGetter->IsSweepComplete());
    const std::vector<UWORD> requests = Requests();
    // The first 500 requests are the sweep, so all that follow are re-reads. The completed sweep
    // asserted above guarantees that there are enough requests to skip.
    const std::vector<UWORD> rereads(requests.begin() + G::kNumberOfScenes, requests.end());
    ASSERT_FALSE(rereads.empty());
    EXPECT_EQ(rereads.back(), 42);
    // Repeats may be merged, so each of the ten scenes has to appear at least once, not once per
    // notice.
    for (UWORD scene = 0; scene < 10; ++scene)
        EXPECT_NE(std::find(rereads.begin(), rereads.end(), scene), rereads.end()) << scene;
    EXPECT_LE(rereads.size(), G::kMaxQueuedChanges + 1);
    EXPECT_EQ(mGetter->GetQueuedChangeCount(), 0u);
}

// Without a scene manager nothing is asked for, not even after a change notice.
TEST(HeaderCacheWithoutManager, AsksForNothing)
{
    cFrameworkScope framework(true);
    vntest::cSendRecorder sent;
    vntest::cRecordingNetObject notifier("Notifier", 1);
    cRecordingHolder holder;
    cIPCtlrMainframeSceneHeaderGetter getter(kGetterName, "", holder);
    DrainLinks();
    cFrameworkScope::PollAll();

    // With no manager there is no link to bring a notice, so one is sent straight to the getter.
    // Scene 4 is valid; the notice must come to nothing for lack of a manager, not for a bad
    // number.
    cVNNetMessage notice;
    notice.SetConnectionId(0);
    notice.SetDestination(getter.GetHandle());
    notice.SetSource(notifier.GetHandle());
    notice.SetMethod(G::kSceneHeaderChanged);
    notice.AppendDataBufferUWORD(4);
    SyscallSendMessage(notice);
    cFrameworkScope::PollAll();

    EXPECT_TRUE(sent.WithMethod(G::kSceneHeaderDownload).empty());
    EXPECT_TRUE(holder.mScenes.empty());
    // A sweep that could not start must not count as complete. The headers can still be asked for
    // and are default ones, not null.
    EXPECT_FALSE(getter.IsSweepComplete());
    EXPECT_EQ(getter.GetQueuedChangeCount(), 0u);
    EXPECT_EQ(*getter.GetSceneHeader(4), cSceneHeader());
}

} // namespace
} // namespace MainframeSceneHeaderGetterTest

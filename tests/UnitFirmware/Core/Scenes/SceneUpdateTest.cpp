// The scene engine's scene update over fake members that answer an update with their status as
// it is now: the auto scope's tracking and base, an absolute update of two scenes, a locked scene
// alone, the loss of the scope's owner, an update without a mode, and the refusals.
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace scenetest;
using M = cSceneManager;

class SceneUpdate : public cSceneEngineTest
{
protected:
    /// The UBYTE values informed under a method, in order.
    std::vector<UBYTE> Bytes(UWORD method) const
    {
        std::vector<UBYTE> values;
        for (const vntest::sSeenMessage& message : mClient.Received(method))
            if (!message.payload.empty())
                values.push_back(message.payload[0]);
        return values;
    }
    void SubscribeScope()
    {
        mClient.Subscribe(*mEngine, M::PARAM_UPDATE_SCOPE);
        mClient.Subscribe(*mEngine, M::PARAM_UPDATE_SCOPE_AGAIN);
    }
    /// Every system member answering status.
    void Members(const std::string& status)
    {
        for (const char* name : kSystemMembers)
            Member(name, Text(status));
    }
    void StoreAll(UWORD scene)
    {
        const size_t replies = mClient.Replies().size();
        mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(scene));
        ASSERT_EQ(mClient.Replies().size(), replies + 1);
        ASSERT_EQ(mClient.Replies().back(), M_REPLY_OK);
    }
    void ClearRecords()
    {
        for (auto& member : mMembers) {
            member->mMethods.clear();
            member->mTracking.clear();
            member->mUpdates.clear();
        }
    }
    void SetStatus(const std::string& status)
    {
        for (auto& member : mMembers)
            member->mStatus = Text(status);
    }
    static bool AbsoluteMember(const std::string& name) { return name != "Output Socket Polarity"; }
};

// 279 with 1 while idle: every object is told to track its changes, then every object is stored
// into the update base; 4104 and 4105 report the auto scope. The fixture has no noise
// compensators, which the engine queues: a member it cannot find is reported, never answered to
// the client one FAIL each.
TEST_F(SceneUpdate, AnAutoScopeTracksEveryObjectThenStoresTheBase)
{
    Members("A");
    SubscribeScope();
    mClient.Send(M::CMD_SET_AUTO_SCENE_UPDATE_SCOPE, {1});
    for (auto& member : mMembers)
        EXPECT_EQ(member->mMethods, (std::vector<UWORD>{M_CURRENT_STORE_TRACKING_CHANGES, M_ALL_GET_CURRENT_STORE}))
            << member->GetName();
    for (auto& member : mMembers)
        EXPECT_EQ(member->mTracking, std::vector<UBYTE>{1});
    EXPECT_EQ(Bytes(M::PARAM_UPDATE_SCOPE), std::vector<UBYTE>{M::AUTO_UPDATE_SCOPE});
    EXPECT_EQ(Bytes(M::PARAM_UPDATE_SCOPE_AGAIN), std::vector<UBYTE>{M::AUTO_UPDATE_SCOPE});
    EXPECT_EQ(mEngine->GetUpdateScope(), M::AUTO_UPDATE_SCOPE);
    EXPECT_EQ(mEngine->GetScopeOwnerConnection(), 0);
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
    EXPECT_TRUE(mClient.Replies().empty()) << "the base is no scene a client is answered for";
}

// 280 listing scenes 3 and 4 with an auto scope in absolute mode: each object gets an absolute
// update for scene 3, then for scene 4 (its status in the scene when its absolute flag is set,
// nothing when not), then a tracking stop. The answers replace the scenes' records; 4104 and 4105
// report no scope; the requester is answered OK last.
TEST_F(SceneUpdate, AnAbsoluteUpdateOfTwoScenesReplacesTheirRecordsAndStopsTracking)
{
    Members("A");
    StoreAll(3);
    SetStatus("B3");
    StoreAll(4);
    SetStatus("C");
    ClearRecords();
    SubscribeScope();

    mClient.Send(M::CMD_SET_ABSOLUTE_SCENE_UPDATE_MODE, {1});
    mClient.Send(M::CMD_SET_AUTO_SCENE_UPDATE_SCOPE, {1});
    const size_t before = mClient.Count();
    mClient.Send(M::CMD_APPLY_SCENE_UPDATE, Word(2) + Word(3) + Word(4));

    for (auto& member : mMembers) {
        const std::string name = member->GetName();
        SCOPED_TRACE(name);
        EXPECT_EQ(member->mMethods,
                  (std::vector<UWORD>{M_CURRENT_STORE_TRACKING_CHANGES, M_ALL_GET_CURRENT_STORE,
                                      M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE,
                                      M_CURRENT_STORE_TRACKING_CHANGES}));
        EXPECT_EQ(member->mTracking, (std::vector<UBYTE>{1, 0}));
        ASSERT_EQ(member->mUpdates.size(), 2u);
        EXPECT_EQ(member->mUpdates[0].second, AbsoluteMember(name) ? Text("A") : tBytes());
        EXPECT_EQ(member->mUpdates[1].second, AbsoluteMember(name) ? Text("B3") : tBytes());
    }
    for (UWORD scene : {UWORD(3), UWORD(4)})
        for (const sRecord& record : StoredRecords(scene))
            EXPECT_EQ(record.status, Text("C")) << scene << " " << record.name;
    EXPECT_EQ(Bytes(M::PARAM_UPDATE_SCOPE), (std::vector<UBYTE>{1, 2, 2}));
    EXPECT_EQ(Bytes(M::PARAM_UPDATE_SCOPE_AGAIN), (std::vector<UBYTE>{1, 2, 2}));
    const std::vector<vntest::sSeenMessage> answers = mClient.Since(before);
    std::vector<UWORD> replies;
    for (const vntest::sSeenMessage& message : answers)
        if (message.method == M_REPLY_OK || message.method == M_REPLY_FAIL)
            replies.push_back(message.method);
    // One OK for each replaced record, and the last for the whole update.
    EXPECT_EQ(replies, std::vector<UWORD>(2 * mMembers.size() + 1, M_REPLY_OK));
    EXPECT_EQ(mEngine->GetUpdateMode(), M::NO_SCENE_UPDATE);
    EXPECT_EQ(mEngine->GetUpdateScope(), M::NO_UPDATE_SCOPE);
    EXPECT_FALSE(mEngine->IsUpdateApplyInProgress());
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
}

// Each scene listed queues an update of every object: a list naming one scene thousands of times
// (one message of a peer's) queued as many updates of every object. A scene is updated once,
// however often it is listed, in one message or in those before.
TEST_F(SceneUpdate, ASceneListedAgainIsUpdatedOnce)
{
    Members("A");
    StoreAll(3);
    StoreAll(4);
    ClearRecords();
    mClient.Send(M::CMD_SET_ABSOLUTE_SCENE_UPDATE_MODE, {1});
    mClient.Send(M::CMD_SET_AUTO_SCENE_UPDATE_SCOPE, {1});
    const int repeats = 3000;
    tBytes list = Word(UWORD(repeats + 1));
    for (int i = 0; i <= repeats; ++i) {
        const tBytes scene = Word(i < repeats ? 3 : 4);
        list.insert(list.end(), scene.begin(), scene.end());
    }
    mClient.Send(M::CMD_APPLY_SCENE_UPDATE, list);
    for (auto& member : mMembers) {
        if (!AbsoluteMember(member->GetName()))
            continue;
        const std::vector<UWORD>& methods = member->mMethods;
        EXPECT_EQ(std::count(methods.begin(), methods.end(), UWORD(M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE)), 2)
            << member->GetName();
    }
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);

    // A manual scope keeps its list until the objects' updates come: listed again, a scene is
    // not kept twice.
    mClient.Send(M::CMD_SET_MANUAL_SCENE_UPDATE_SCOPE, {1});
    mClient.Send(M::CMD_APPLY_SCENE_UPDATE, list);
    mClient.Send(M::CMD_APPLY_SCENE_UPDATE, list);
    EXPECT_EQ(mEngine->GetSceneUpdateListLength(), 2u);
}

// A locked scene is left out: listed alone, the update answers OK at once and only stops the
// tracking.
TEST_F(SceneUpdate, ALockedSceneAloneIsAnsweredAtOnceAndStopsTheTracking)
{
    Members("A");
    StoreAll(5);
    mClient.Send(M::CMD_SCENE_SET_LOCKED, Word(5) + tBytes{1});
    ClearRecords();
    mClient.Send(M::CMD_SET_ABSOLUTE_SCENE_UPDATE_MODE, {1});
    mClient.Send(M::CMD_SET_AUTO_SCENE_UPDATE_SCOPE, {1});
    const size_t before = mClient.Replies().size();
    mClient.Send(M::CMD_APPLY_SCENE_UPDATE, Word(1) + Word(5));
    const std::vector<UWORD> replies = mClient.Replies();
    EXPECT_EQ(std::vector<UWORD>(replies.begin() + long(before), replies.end()), std::vector<UWORD>{M_REPLY_OK});
    for (auto& member : mMembers) {
        EXPECT_TRUE(member->mUpdates.empty());
        EXPECT_EQ(member->mTracking, (std::vector<UBYTE>{1, 0}));
    }
    EXPECT_EQ(StoredRecords(5)[0].status, Text("A"));
    EXPECT_EQ(mEngine->GetUpdateScope(), M::NO_UPDATE_SCOPE);
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
}

// Losing the connection that set an auto scope stops the tracking on every object and resets
// scope, mode and owner.
TEST_F(SceneUpdate, LosingTheScopesOwnerCancelsTheUpdate)
{
    Members("A");
    mClient.Send(M::CMD_SET_RELATIVE_SCENE_UPDATE_MODE, {1});
    mClient.Send(M::CMD_SET_AUTO_SCENE_UPDATE_SCOPE, {1});
    SubscribeScope();
    mEngine->ConnectionTerminated(7, true);
    EXPECT_EQ(mEngine->GetUpdateScope(), M::AUTO_UPDATE_SCOPE) << "another connection's loss changes nothing";

    mEngine->ConnectionTerminated(0, true);
    vntest::cFrameworkScope::PollAll();
    for (auto& member : mMembers)
        EXPECT_EQ(member->mTracking, (std::vector<UBYTE>{1, 0}));
    EXPECT_EQ(mEngine->GetUpdateScope(), M::NO_UPDATE_SCOPE);
    EXPECT_EQ(mEngine->GetUpdateMode(), M::NO_SCENE_UPDATE);
    EXPECT_EQ(mEngine->GetScopeOwnerConnection(), 0xFFFF);
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
}

// An update applied with no mode set reports at each object and drops its entry: nothing is sent
// that no answer would come for, the queue goes on, the tracking stops and the requester is
// answered.
TEST_F(SceneUpdate, AnUpdateWithoutAModeDropsEachEntryAndGoesOn)
{
    Members("A");
    StoreAll(3);
    ClearRecords();
    mClient.Send(M::CMD_SET_AUTO_SCENE_UPDATE_SCOPE, {1});
    vntest::cExpectErrorTraces dropped("Incorrect eSceneUpdateMode in Auto Scope Update Stop",
                                       int(std::size(kSystemMembers)));
    mClient.Send(M::CMD_APPLY_SCENE_UPDATE, Word(1) + Word(3));
    for (auto& member : mMembers) {
        EXPECT_TRUE(member->mUpdates.empty());
        EXPECT_EQ(member->mTracking, (std::vector<UBYTE>{1, 0}));
    }
    EXPECT_EQ(mClient.Replies().back(), M_REPLY_OK);
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
    EXPECT_FALSE(mEngine->IsUpdateApplyInProgress());
}

// 276 and 277 with 0 set no mode (2), not the other mode.
TEST_F(SceneUpdate, ModeCommandsWithZeroSetNoMode)
{
    struct sCase
    {
        UWORD method;
        UBYTE value;
        M::eSceneUpdateMode mode;
    };
    for (const sCase& c : {sCase{M::CMD_SET_ABSOLUTE_SCENE_UPDATE_MODE, 1, M::ABSOLUTE_SCENE_UPDATE},
                           sCase{M::CMD_SET_RELATIVE_SCENE_UPDATE_MODE, 0, M::NO_SCENE_UPDATE},
                           sCase{M::CMD_SET_RELATIVE_SCENE_UPDATE_MODE, 1, M::RELATIVE_SCENE_UPDATE},
                           sCase{M::CMD_SET_ABSOLUTE_SCENE_UPDATE_MODE, 0, M::NO_SCENE_UPDATE}}) {
        mClient.Send(c.method, {c.value});
        EXPECT_EQ(mEngine->GetUpdateMode(), c.mode) << c.method << " " << int(c.value);
    }
    EXPECT_TRUE(mClient.Replies().empty());
}

// While the engine waits for a member, 278, 279 and 280 are refused with their reports; 280 with
// no scope is refused too rather than left marked as running.
TEST_F(SceneUpdate, ScopeAndApplyAreRefusedWhenBusyOrWithoutAScope)
{
    Member("Mixer", Text("A"));
    {
        vntest::cExpectErrorTraces noScope("ApplySceneUpdate with no Scope", 1);
        mClient.Send(M::CMD_APPLY_SCENE_UPDATE, Word(0));
        EXPECT_EQ(mClient.Replies(), std::vector<UWORD>{M_REPLY_FAIL});
        EXPECT_FALSE(mEngine->IsUpdateApplyInProgress());
    }
    Member("Silent Member", Text("S"), cFakeMember::eSilent);
    mClient.Send(M::CMD_ADD_OBJECT_TO_SCENE, Word(1) + Text("Silent Member"));
    ASSERT_EQ(mEngine->GetState(), M::AWAIT_OBJECT_REPLY_STATE);
    {
        vntest::cExpectErrorTraces scope("SetAutoSceneUpdateScope in Non Idle State", 2);
        vntest::cExpectErrorTraces apply("ApplySceneUpdate when not Idle", 1);
        mClient.Send(M::CMD_SET_MANUAL_SCENE_UPDATE_SCOPE, {1});
        mClient.Send(M::CMD_SET_AUTO_SCENE_UPDATE_SCOPE, {1});
        mClient.Send(M::CMD_APPLY_SCENE_UPDATE, Word(0));
    }
    EXPECT_EQ(mClient.Replies(), (std::vector<UWORD>{M_REPLY_FAIL, M_REPLY_FAIL, M_REPLY_FAIL, M_REPLY_FAIL}));
    EXPECT_EQ(mEngine->GetUpdateScope(), M::NO_UPDATE_SCOPE);
    vntest::cExpectErrorTraces silent("Object did not answer", 1);
    Ticks(M::kMemberReplyTicks);
}

} // namespace

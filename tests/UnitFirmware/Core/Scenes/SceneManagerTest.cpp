// The scene engine's protocol and state machine over fake members: stores of one and of all
// objects (with members that refuse, stay silent or are missing), the size limit, the preserved
// records, locks, recalls with their queue and undo, the queue-length informs, the wait before a
// recall, rejected commands and replies nobody asked for.
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"

#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SceneManagerTest {
namespace {

using namespace scenetest;
using M = cSceneManager;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

class SceneStore : public cSceneEngineTest
{
};

// ---- Storing all objects ----

// A refusing member, a silent one and a missing one each cost the store only their own record:
// the silent one is given up after 250 ticks, and the requester is answered once, at the end.
TEST_F(SceneStore, AStoreOfAllGoesPastRefusingSilentAndMissingMembers)
{
    Member("Channel Mapper", Bytes("cm"));
    Member("Output Socket Polarity", Bytes("op"), cFakeMember::eRefuse);
    cFakeMember& silent = Member("Mixer", Bytes("mx"), cFakeMember::eSilent);
    Member("Input Channel Name Colour Manager", Bytes("in"));
    Member("Zone Channel Name Colour Manager", Bytes("zn"));
    mClient.Subscribe(*mEngine, M::PARAM_SCENE_HEADER_CHANGED);

    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(3));
    EXPECT_EQ(silent.mStoreRequests, 1);
    EXPECT_EQ(mEngine->GetState(), M::AWAIT_OBJECT_REPLY_STATE);
    Ticks(249);
    EXPECT_TRUE(mClient.Replies().empty()) << "still waiting for the silent member";
    Ticks(1);
    EXPECT_EQ(mClient.Replies(), std::vector<UWORD>{M_REPLY_OK});

    EXPECT_EQ(StoredRecords(3), (std::vector<sRecord>{{"Channel Mapper", Bytes("cm")},
                                                      {"Input Channel Name Colour Manager", Bytes("in")},
                                                      {"Zone Channel Name Colour Manager", Bytes("zn")}}));
    const cUnitScene scene = StoredScene(3);
    EXPECT_EQ(scene.mHeader.mName, "Preset 4");
    EXPECT_TRUE(scene.mHeader.mHasData);
    EXPECT_EQ(mClient.Words(M::PARAM_SCENE_HEADER_CHANGED), std::vector<UWORD>{3});
    EXPECT_TRUE(mLog.Contains("M_REPLY_FAIL in ADD_OBJECT_TO_SCENE_ACTION for Output Socket Polarity"));
    EXPECT_TRUE(mLog.Contains("Object did not answer - Mixer"));
    EXPECT_TRUE(mLog.Contains("Object could not be found - Group Channel Name Colour Manager"));
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
    EXPECT_FALSE(mEngine->IsStoreAllInProgress());
    EXPECT_EQ(mEngine->GetActionQueueLength(), 0u);
    // The wait above ran on ticks the engine asked for; once the final queue length is out (at
    // most ten ticks on) it asks for none.
    EXPECT_TRUE(mEngine->TickIsDue()) << "the final queue length is still to come";
    Ticks(M::kQueueCountTicks);
    EXPECT_FALSE(mEngine->TickIsDue());
    EXPECT_FALSE(mEngine->TakeTickDue()) << "at rest";
}

// The engine asks the clock once for a tick, however many entries a store queues, and again
// each time a tick has taken its request while work remains: every store after a rest runs its
// wait for a silent member on ticks it asked for, and at rest nothing is asked.
TEST_F(SceneStore, EachStoreRunsOnTicksTheEngineAskedFor)
{
    Member("Channel Mapper", Bytes("cm"));
    Member("Mixer", Bytes("mx"), cFakeMember::eSilent);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_FALSE(mEngine->TickIsDue());
        mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(UWORD(round)));
        ASSERT_EQ(mEngine->GetState(), M::AWAIT_OBJECT_REPLY_STATE);
        EXPECT_TRUE(mEngine->OwnTickPending());
        for (int tick = 1; tick < M::kMemberReplyTicks; ++tick) {
            Ticks(1);
            ASSERT_TRUE(mEngine->OwnTickPending()) << "asked again at tick " << tick;
        }
        EXPECT_EQ(mClient.Replies().size(), size_t(round - 1)) << "still waiting for the silent member";
        Ticks(1);
        EXPECT_EQ(mClient.Replies(), std::vector<UWORD>(size_t(round), M_REPLY_OK));
        EXPECT_EQ(NamesOf(StoredRecords(UWORD(round))), std::vector<std::string>{"Channel Mapper"});
        Ticks(M::kQueueCountTicks);
        EXPECT_FALSE(mEngine->OwnTickPending()) << "at rest";
    }
}

// A client told that its scene is stored must find it after a power cut: the store of all objects
// is answered only once the scene is in its file.
TEST_F(SceneStore, AStoreOfAllIsAnsweredOnlyOnceItsSceneIsInItsFile)
{
    SystemMembers();
    // Sees each message as it is sent, before anything is delivered.
    class cAnswerWatch : public cSyscallSendMessageCallback
    {
    public:
        explicit cAnswerWatch(UWORD client)
            : mClient(client)
        {
            SetSyscallSendMessageCallback(this);
        }
        ~cAnswerWatch() override { SetSyscallSendMessageCallback(nullptr); }
        bool SyscallSendMessageCallback(cVNNetMessage& message) override
        {
            if (message.GetMethod() == M_REPLY_OK && message.GetDestination() == mClient)
                mStoredAtAnswer.push_back(NamesOf(StoredRecords(3)));
            return false;
        }
        const UWORD mClient;
        std::vector<std::vector<std::string>> mStoredAtAnswer;
    } watch(mClient.Handle());
    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(3));
    ASSERT_EQ(watch.mStoredAtAnswer.size(), 1u);
    const std::vector<std::string> members(std::begin(kSystemMembers), std::end(kSystemMembers));
    EXPECT_EQ(watch.mStoredAtAnswer[0], members);
}

// A store of all whose scene cannot reach its file is answered FAIL: a client told OK would count
// on a scene that a restart loses (the answer used to be OK whatever the save did).
TEST_F(SceneStore, AStoreOfAllWhoseSceneCannotBeSavedIsAnsweredFail)
{
    SystemMembers();
    const QString file = cUnitSceneStorageManager::SceneFilePath(3);
    ASSERT_TRUE(QDir().mkpath(file)); // a folder in the file's place
    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(3));
    EXPECT_EQ(mClient.Replies(), std::vector<UWORD>{M_REPLY_FAIL});
    EXPECT_TRUE(mLog.Contains("Could not open file"));
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
    ASSERT_TRUE(QDir().rmdir(file));

    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(3));
    EXPECT_EQ(mClient.Replies(), (std::vector<UWORD>{M_REPLY_FAIL, M_REPLY_OK})) << "the next store saves";
    EXPECT_FALSE(StoredRecords(3).empty());
}

// The records of embedded recalls, scene MIDI, custom IP sends and playback survive a store of
// all objects, in their old order and ahead of it; every other earlier record goes.
TEST_F(SceneStore, AStoreOfAllKeepsThePreservedRecordsFirstInTheirOrder)
{
    for (const char* name :
         {"Playback Manager", "Zeta", "Embedded Scene Recall", "Custom IP Send", "Scene Custom MIDI"})
        Member(name, Bytes(std::string("old ") + name));
    for (const char* name :
         {"Playback Manager", "Zeta", "Embedded Scene Recall", "Custom IP Send", "Scene Custom MIDI"})
        ASSERT_EQ(Store(3, name), M_REPLY_OK) << name;
    Member("Channel Mapper", Bytes("cm"));
    Member("Mixer", Bytes("mx"));

    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(3));
    EXPECT_EQ(NamesOf(StoredRecords(3)),
              (std::vector<std::string>{"Playback Manager", "Embedded Scene Recall", "Custom IP Send",
                                        "Scene Custom MIDI", "Channel Mapper", "Mixer"}));
    const cSceneHeader header = StoredScene(3).mHeader;
    EXPECT_TRUE(header.mHasTrackPlayback);
    EXPECT_TRUE(header.mHasEmbeddedRecall);
    EXPECT_TRUE(header.mHasExternalControl);
}

TEST_F(SceneStore, ALockedSceneRefusesAStoreOfAllAndLeavesNoneRunning)
{
    cFakeMember& alpha = Member("Alpha", Bytes("one"));
    ASSERT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    mClient.Send(M::CMD_SCENE_SET_LOCKED, Word(3) + tBytes{1});
    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(3));
    EXPECT_EQ(mClient.Replies().back(), M_REPLY_FAIL);
    EXPECT_FALSE(mEngine->IsStoreAllInProgress());
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);

    // No store of all is left running: a single store replaces its record rather than appending.
    mClient.Send(M::CMD_SCENE_SET_LOCKED, Word(3) + tBytes{0});
    alpha.mStatus = Bytes("two");
    EXPECT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    EXPECT_EQ(StoredRecords(3), (std::vector<sRecord>{{"Alpha", Bytes("two")}}));
}

TEST_F(SceneStore, AStoreOfAllIsRefusedWhileTheEngineIsBusy)
{
    Member("Channel Mapper", Bytes("cm"), cFakeMember::eSilent);
    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(3));
    cSceneClient other("SM Other Client");
    other.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(4));
    EXPECT_EQ(other.Replies(), std::vector<UWORD>{M_REPLY_FAIL});
    EXPECT_TRUE(mClient.Replies().empty());
}

// ---- Storing one object ----

TEST_F(SceneStore, StoringAnObjectTwiceReplacesItsRecordButEmbeddedRecallsAccumulate)
{
    cFakeMember& alpha = Member("Alpha", Bytes("one"));
    cFakeMember& embedded = Member("Embedded Scene Recall", Bytes("e1"));
    mClient.Subscribe(*mEngine, M::PARAM_SCENE_HEADER_CHANGED);
    EXPECT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    alpha.mStatus = Bytes("twenty-two");
    EXPECT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    EXPECT_EQ(Store(3, "Embedded Scene Recall"), M_REPLY_OK);
    embedded.mStatus = Bytes("e2");
    EXPECT_EQ(Store(3, "Embedded Scene Recall"), M_REPLY_OK);

    EXPECT_EQ(StoredRecords(3), (std::vector<sRecord>{{"Alpha", Bytes("twenty-two")},
                                                      {"Embedded Scene Recall", Bytes("e1")},
                                                      {"Embedded Scene Recall", Bytes("e2")}}));
    // Informed when the scene got its first record (and its name) and its first embedded recall.
    EXPECT_EQ(mClient.Words(M::PARAM_SCENE_HEADER_CHANGED), (std::vector<UWORD>{3, 3}));
    EXPECT_EQ(StoredScene(3).mHeader.mName, "Preset 4");
    EXPECT_TRUE(StoredScene(3).mHeader.mHasEmbeddedRecall);
}

struct sRefusedStoreCase
{
    const char* label;
    cFakeMember::eMode mode;
    std::string name; // of the object asked for; the member is "Alpha"
    bool lockScene;
    int ticks; // the answer comes only after them
};

void PrintTo(const sRefusedStoreCase& c, std::ostream* os)
{
    *os << c.label;
}

class RefusedStore : public cSceneEngineTest, public ::testing::WithParamInterface<sRefusedStoreCase>
{
};

// The requester of a single store hears FAIL whenever its status was not stored, and the engine
// is free again afterwards.
TEST_P(RefusedStore, AnswersFailAndStoresNothing)
{
    const sRefusedStoreCase& c = GetParam();
    cFakeMember& alpha = Member("Alpha", Bytes("status"), c.mode);
    if (c.lockScene)
        mClient.Send(M::CMD_SCENE_SET_LOCKED, Word(3) + tBytes{1});
    const UWORD reply = Store(3, c.name.c_str());
    if (c.ticks) {
        EXPECT_EQ(reply, 0);
        Ticks(c.ticks - 1);
        EXPECT_TRUE(mClient.Replies().empty());
        Ticks(1);
    }
    EXPECT_EQ(mClient.Replies(), std::vector<UWORD>{M_REPLY_FAIL});
    EXPECT_TRUE(StoredRecords(3).empty());
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
    EXPECT_EQ(mEngine->GetActionQueueLength(), 0u);
    if (c.lockScene) {
        EXPECT_EQ(alpha.mStoreRequests, 0) << "a locked scene asks nobody";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedStore,
                         ::testing::Values(sRefusedStoreCase{"member refuses", cFakeMember::eRefuse, "Alpha", false, 0},
                                           sRefusedStoreCase{"member silent for 250 ticks", cFakeMember::eSilent,
                                                             "Alpha", false, 250},
                                           sRefusedStoreCase{"no such object", cFakeMember::eAnswer, "Beta", false, 0},
                                           sRefusedStoreCase{"scene locked", cFakeMember::eAnswer, "Alpha", true, 0},
                                           sRefusedStoreCase{"name longer than any object's", cFakeMember::eAnswer,
                                                             std::string(64, 'A'), false, 0}));

// Scene data holds at most 399,999 bytes and a record at most 65,535 after its length word: a
// status that does not fit is refused, the old content stays, and the requester hears FAIL
// (rather than OK for a replace, or nothing for an append).
TEST_F(SceneStore, AStatusThatDoesNotFitIsRefusedAndTheSceneKeepsItsContent)
{
    const char* const names[] = {"Big 1", "Big 2", "Big 3", "Big 4", "Big 5", "Big 6"};
    for (const char* name : names) {
        Member(name, tBytes(65000, 0x5A));
        ASSERT_EQ(Store(3, name), M_REPLY_OK) << name;
    }
    cFakeMember& seventh = Member("Big 7", tBytes(9000, 0x33));
    ASSERT_EQ(Store(3, "Big 7"), M_REPLY_OK);
    const std::vector<sRecord> kept = StoredRecords(3);
    ASSERT_EQ(kept.size(), 7u);

    // Six records of 65,008 bytes and one of 9,008: 399,056. By replace, 9,978 for 9,008.
    seventh.mStatus = tBytes(9970, 0x44);
    EXPECT_EQ(Store(3, "Big 7"), M_REPLY_FAIL);
    EXPECT_EQ(StoredRecords(3), kept);
    // By append, one more record of 1,002 bytes.
    Member("Small", tBytes(994, 1));
    EXPECT_EQ(Store(3, "Small"), M_REPLY_FAIL);
    EXPECT_EQ(StoredRecords(3), kept);
    EXPECT_TRUE(mLog.Contains("Scene exceeds maximum size, mSceneSceneNumber = 3"));
}

TEST_F(SceneStore, ARecordLongerThanItsLengthWordCanSayIsRefused)
{
    // 16 + 1 + 65,525 bytes after the length word: a record of this length would be read back
    // as a short one followed by garbage.
    Member("Long Name Object", tBytes(65525, 0x7E));
    EXPECT_EQ(Store(3, "Long Name Object"), M_REPLY_FAIL);
    EXPECT_TRUE(StoredRecords(3).empty());
}

// ---- Locks ----

struct sLockCase
{
    const char* label;
    UWORD method;
    tBytes payload;
    UWORD reply; // 0: none
    bool changesTheScene;
};

void PrintTo(const sLockCase& c, std::ostream* os)
{
    *os << c.label;
}

class LockedScene : public cSceneEngineTest, public ::testing::WithParamInterface<sLockCase>
{
};

// Stores, store-alls, deletes and new names or descriptions look at the lock; removals, filters,
// pastes and the lock itself do not.
TEST_P(LockedScene, RefusesOnlyWhatLooksAtTheLock)
{
    const sLockCase& c = GetParam();
    Member("Alpha", Bytes("one"));
    Member("Channel Mapper", Bytes("cm"));
    ASSERT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    ASSERT_EQ(Store(5, "Channel Mapper"), M_REPLY_OK);
    mClient.Send(M::CMD_COPY_SCENE, Word(5));
    mClient.Send(M::CMD_SCENE_SET_LOCKED, Word(3) + tBytes{1});
    const QByteArray before = ReadFile(cUnitSceneStorageManager::SceneFilePath(3));
    const size_t replies = mClient.Replies().size();

    mClient.Send(c.method, c.payload);
    const std::vector<UWORD> after = mClient.Replies();
    if (c.reply)
        EXPECT_EQ(std::vector<UWORD>(after.begin() + long(replies), after.end()), std::vector<UWORD>{c.reply});
    else
        EXPECT_EQ(after.size(), replies);
    EXPECT_EQ(ReadFile(cUnitSceneStorageManager::SceneFilePath(3)) != before, c.changesTheScene);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LockedScene,
    ::testing::Values(
        sLockCase{"store one", M::CMD_ADD_OBJECT_TO_SCENE, Word(3) + Text("Alpha"), M_REPLY_FAIL, false},
        sLockCase{"store all", M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(3), M_REPLY_FAIL, false},
        sLockCase{"delete", M::CMD_SCENE_DELETE, Word(3), M_REPLY_FAIL, false},
        sLockCase{"name", M::CMD_SCENE_SET_NAME, Word(3) + Text("Renamed"), M_REPLY_FAIL, false},
        sLockCase{"description", M::CMD_SCENE_SET_DESCRIPTION, Word(3) + Text("Words"), M_REPLY_FAIL, false},
        sLockCase{"remove an object", M::CMD_REMOVE_OBJECT_FROM_SCENE, Word(3) + Text("Alpha"), M_REPLY_OK, true},
        sLockCase{"recall filters", M::CMD_SCENE_SET_RECALL_FILTERS, Word(3) + ClearFilterBlock(), 0, true},
        sLockCase{"paste", M::CMD_PASTE_SCENE, Word(3), 0, true},
        sLockCase{"unlock", M::CMD_SCENE_SET_LOCKED, Word(3) + tBytes{0}, 0, true}));

// ---- Recalling ----

class SceneRecall : public cSceneEngineTest
{
protected:
    /// Every system member stores its name into scene 3 and then takes another status.
    void StoreSceneThreeAndChange(bool clearFilters)
    {
        SystemMembers();
        mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(3));
        ASSERT_EQ(StoredRecords(3).size(), 9u);
        if (clearFilters)
            mClient.Send(M::CMD_SCENE_SET_RECALL_FILTERS, Word(3) + ClearFilterBlock());
        for (auto& member : mMembers)
            member->mStatus = Bytes("changed");
    }
};

// A recall first stores the unit's present state as the undo scene, then sends each member its
// stored status with 14 (which its recall filter may hold back); an undo sends the captured
// states with 10 and reports the scene recalled before.
TEST_F(SceneRecall, RecallRestoresTheStoredStatesAndUndoTheCapturedOnes)
{
    StoreSceneThreeAndChange(true);
    for (UWORD parameter : {M::PARAM_RECALL_COMPLETE, M::PARAM_LAST_RECALLED_SCENE, M::PARAM_RECALL_STARTED})
        mClient.Subscribe(*mEngine, parameter);

    mClient.Send(M::PARAM_RECALL_SCENE, Word(3));
    for (auto& member : mMembers) {
        EXPECT_EQ(member->mStoreRequests, 2) << member->GetName() << ": the store, then the undo capture";
        ASSERT_EQ(member->mSets.size(), 1u) << member->GetName();
        EXPECT_EQ(member->mSets[0].first, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED);
        EXPECT_EQ(member->mSets[0].second, Bytes(member->GetName()));
    }
    EXPECT_EQ(mClient.Words(M::PARAM_RECALL_STARTED), std::vector<UWORD>{3});
    EXPECT_EQ(mClient.Words(M::PARAM_RECALL_COMPLETE), std::vector<UWORD>{3});
    EXPECT_EQ(mClient.Words(M::PARAM_LAST_RECALLED_SCENE), std::vector<UWORD>{3});
    EXPECT_TRUE(mLog.Contains("Preset Recall: 4"));

    mClient.Send(M::CMD_UNDO_RECALL, {});
    for (auto& member : mMembers) {
        ASSERT_EQ(member->mSets.size(), 2u) << member->GetName();
        EXPECT_EQ(member->mSets[1], std::make_pair(UWORD(M_ALL_SET_CURRENT_STORE), Bytes("changed")));
    }
    EXPECT_EQ(mClient.Words(M::PARAM_LAST_RECALLED_SCENE), (std::vector<UWORD>{3, NO_SCENE}));

    // After scene 3 and then scene 5, an undo would report 3; forgotten, it reports none.
    mClient.Send(M::PARAM_RECALL_SCENE, Word(3));
    mClient.Send(M::PARAM_RECALL_SCENE, Word(5));
    EXPECT_EQ(mEngine->GetPreviousRecalledScene(), 3);
    mClient.Send(M::CMD_FORGET_UNDO, {});
    mClient.Send(M::CMD_UNDO_RECALL, {});
    EXPECT_EQ(mClient.Words(M::PARAM_LAST_RECALLED_SCENE), (std::vector<UWORD>{3, NO_SCENE, 3, 5, NO_SCENE}));
}

// A recall asked for while a store runs waits for its end, without an undo capture of its own.
TEST_F(SceneRecall, ARecallDuringAStoreWaitsForItsEnd)
{
    StoreSceneThreeAndChange(true);
    cFakeMember& mapper = *mMembers[0];
    const int requests = mapper.mStoreRequests;
    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(4), false);
    mClient.Send(M::PARAM_RECALL_SCENE, Word(3), false);
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(mapper.mStoreRequests, requests + 1);
    ASSERT_EQ(mapper.mSets.size(), 1u);
    EXPECT_EQ(mapper.mSets[0].second, Bytes("Channel Mapper"));
    EXPECT_EQ(NamesOf(StoredRecords(4)).size(), 9u);
}

TEST_F(SceneRecall, AnEmptyOrMissingSceneCompletesAtOnceAndAMissingObjectIsSkipped)
{
    mClient.Subscribe(*mEngine, M::PARAM_RECALL_COMPLETE);
    mClient.Send(M::PARAM_RECALL_SCENE, Word(9));
    EXPECT_EQ(mClient.Words(M::PARAM_RECALL_COMPLETE), std::vector<UWORD>{9});

    cFakeMember& alpha = Member("Alpha", Bytes("a"));
    ASSERT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    Member("Gone", Bytes("g"));
    ASSERT_EQ(Store(3, "Gone"), M_REPLY_OK);
    mMembers.pop_back();
    // Scene 3 holds Alpha and Gone, which no longer exists.
    mClient.Send(M::PARAM_RECALL_SCENE, Word(3));
    ASSERT_EQ(alpha.mSets.size(), 1u);
    EXPECT_EQ(mClient.Words(M::PARAM_RECALL_COMPLETE), (std::vector<UWORD>{9, 3}));
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
}

// ---- Queue length (4103) ----

// The first tick after the queue fills reports it; while it drains, reports come at most every
// tenth tick, and the final 0 is reported.
TEST_F(SceneStore, TheQueueLengthIsReportedAtOnceThenAtMostEveryTenthTick)
{
    for (const char* name : {"Channel Mapper", "Output Socket Polarity", "Mixer"})
        Member(name, Bytes(name), cFakeMember::eSilent);
    mClient.Subscribe(*mEngine, M::PARAM_ACTION_QUEUE_LENGTH);
    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(3));

    std::vector<std::pair<int, ULONG>> reports; // tick, length
    for (int tick = 1; tick <= 1000; ++tick) {
        const size_t before = mClient.Count();
        Ticks(1);
        for (const vntest::sSeenMessage& message : mClient.Since(before))
            if (message.method == M::PARAM_ACTION_QUEUE_LENGTH && message.payload.size() == 4)
                reports.emplace_back(tick, ULONG(message.payload[0]) << 24 | ULONG(message.payload[1]) << 16 |
                                               ULONG(message.payload[2]) << 8 | message.payload[3]);
    }
    // 453 entries: three silent members (250 ticks each); the Port B link's 256 preamps and pairs
    // and the 64 noise compensators (between the polarity and the mixer), the zone sends, the expander returns, the three name managers, the
    // 120 controller managers, the GPIO manager, the mic mixer, the ducker, the level sensing and
    // the room dividers are missing and go at once.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], std::make_pair(1, ULONG(453)));
    EXPECT_EQ(reports[1].second, 452u);
    EXPECT_EQ(reports[2].second, 131u);
    EXPECT_EQ(reports[3].second, 0u);
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_EQ((reports[i].first - reports[0].first) % 10, 0) << "tick " << reports[i].first;
    EXPECT_EQ(reports[3].first, 751);
    EXPECT_FALSE(mEngine->TakeTickDue()) << "the final 0 is out: at rest";
}

// ---- Rejections, stray replies, the state table ----

// A command the running work cannot take is refused to its own sender; the running store's
// requester hears only of its store.
TEST_F(SceneStore, ARejectedCommandAnswersItsSender)
{
    Member("Channel Mapper", Bytes("cm"), cFakeMember::eSilent);
    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(3));
    cSceneClient other("SM Other Client");
    other.Send(M::CMD_REMOVE_OBJECT_FROM_SCENE, Word(3) + Text("Alpha"));
    EXPECT_EQ(other.Replies(), std::vector<UWORD>{M_REPLY_FAIL});
    EXPECT_TRUE(mClient.Replies().empty());
    EXPECT_TRUE(mLog.Contains("cSceneManager Error - Cannot do this operation, mState: 2, Event:  3, OldmState: 2"));
    Ticks(250);
    EXPECT_EQ(mClient.Replies(), std::vector<UWORD>{M_REPLY_OK});
}

// Replies that are no lookup answer and no answer of the member asked are dropped: they neither
// pass for a status nor move the state machine.
TEST_F(SceneStore, RepliesNobodyAskedForAreDropped)
{
    cFakeMember& mapper = Member("Channel Mapper", Bytes("cm"), cFakeMember::eSilent);
    mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(3));
    cSceneClient other("SM Other Client");
    other.Send(M_REPLY_OK, Bytes("forged status"));
    other.Send(M_REPLY_FAIL, {});
    EXPECT_EQ(mEngine->GetState(), M::AWAIT_OBJECT_REPLY_STATE);
    EXPECT_TRUE(mLog.Contains("Unexpected reply 2 from handle"));

    Ticks(250);
    EXPECT_EQ(mapper.mStoreRequests, 1);
    EXPECT_TRUE(StoredRecords(3).empty());
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
}

// ---- The state table ----

/// An engine that notes the state its pre-recall work starts in, and holds the recall there when
/// told.
class cTableEngine : public cUnitSceneManager
{
public:
    using cUnitSceneManager::cUnitSceneManager;

    bool mHoldPreRecall = false;
    std::vector<M::eState> mPreRecallStates;

protected:
    bool DoPreRecallWork() override
    {
        mPreRecallStates.push_back(GetState());
        return mHoldPreRecall;
    }
};

/// Notes every message the engine sends with the state the engine is in as it sends it: an
/// action's first message shows the state the table set before the action ran.
class cSentWatch : public cSyscallSendMessageCallback
{
public:
    struct sSent
    {
        UWORD method;
        M::eState state;
        tBytes payload;
    };

    explicit cSentWatch(const cSceneManager& engine)
        : mEngine(engine)
    {
        SetSyscallSendMessageCallback(this);
    }
    ~cSentWatch() override { SetSyscallSendMessageCallback(nullptr); }
    bool SyscallSendMessageCallback(cVNNetMessage& message) override
    {
        if (message.GetSource() == mEngine.GetHandle())
            mSent.push_back({message.GetMethod(), mEngine.GetState(),
                             tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength())});
        return false;
    }
    /// The first message of method sent, null when none.
    const sSent* First(UWORD method) const
    {
        for (const sSent& sent : mSent)
            if (sent.method == method)
                return &sent;
        return nullptr;
    }

    const cSceneManager& mEngine;
    std::vector<sSent> mSent;
};

enum eReach
{
    eIdle,
    eSeeking,
    eAwaiting,
    ePreRecall,
    eRecalling,
};

enum eAction
{
    eNone,
    eReject,
    eQueueAdd,
    eRemoveObjects,
    ePreRecallWork,
    eSeekRecallObject,
    eSkipRecord,
    eSetObjectStatus,
    eSendAction,
    eObjectNotFound,
    eCheckActionQueue,
    eCheckRecallQueue,
    eActionRefused,
    eActionAcknowledged,
};

struct sCell
{
    eReach reach;
    M::eEvent event;
    M::eState next;
    eAction action;
};

void PrintTo(const sCell& c, std::ostream* os)
{
    *os << "state " << int(c.reach) << ", event " << int(c.event);
}

/// The engine's state table as the system defines it: rows are the states, columns the events
/// FAIL, OK, ADD_OBJECT, REMOVE_OBJECT, START_RECALL, NEXT.
const sCell kCells[] = {
    {eIdle, M::FAIL_EVENT, M::IDLE_STATE, eReject},
    {eIdle, M::OK_EVENT, M::IDLE_STATE, eReject},
    {eIdle, M::ADD_OBJECT_EVENT, M::IDLE_STATE, eQueueAdd},
    {eIdle, M::REMOVE_OBJECT_EVENT, M::IDLE_STATE, eRemoveObjects},
    {eIdle, M::START_RECALL_EVENT, M::PRE_RECALL_STATE, ePreRecallWork},
    {eIdle, M::NEXT_EVENT, M::IDLE_STATE, eCheckActionQueue},

    {eSeeking, M::FAIL_EVENT, M::IDLE_STATE, eObjectNotFound},
    {eSeeking, M::OK_EVENT, M::AWAIT_OBJECT_REPLY_STATE, eSendAction},
    {eSeeking, M::ADD_OBJECT_EVENT, M::SEEK_OBJECT_STATE, eQueueAdd},
    {eSeeking, M::REMOVE_OBJECT_EVENT, M::SEEK_OBJECT_STATE, eReject},
    {eSeeking, M::START_RECALL_EVENT, M::SEEK_OBJECT_STATE, eReject},
    {eSeeking, M::NEXT_EVENT, M::SEEK_OBJECT_STATE, eNone},

    {eAwaiting, M::FAIL_EVENT, M::IDLE_STATE, eActionRefused},
    {eAwaiting, M::OK_EVENT, M::IDLE_STATE, eActionAcknowledged},
    {eAwaiting, M::ADD_OBJECT_EVENT, M::AWAIT_OBJECT_REPLY_STATE, eQueueAdd},
    {eAwaiting, M::REMOVE_OBJECT_EVENT, M::AWAIT_OBJECT_REPLY_STATE, eReject},
    {eAwaiting, M::START_RECALL_EVENT, M::AWAIT_OBJECT_REPLY_STATE, eReject},
    {eAwaiting, M::NEXT_EVENT, M::AWAIT_OBJECT_REPLY_STATE, eNone},

    {ePreRecall, M::FAIL_EVENT, M::PRE_RECALL_STATE, eReject},
    {ePreRecall, M::OK_EVENT, M::PRE_RECALL_STATE, eSetObjectStatus},
    {ePreRecall, M::ADD_OBJECT_EVENT, M::PRE_RECALL_STATE, eReject},
    {ePreRecall, M::REMOVE_OBJECT_EVENT, M::PRE_RECALL_STATE, eReject},
    {ePreRecall, M::START_RECALL_EVENT, M::PRE_RECALL_STATE, eReject},
    {ePreRecall, M::NEXT_EVENT, M::RECALL_STATE, eSeekRecallObject},

    {eRecalling, M::FAIL_EVENT, M::RECALL_STATE, eSkipRecord},
    {eRecalling, M::OK_EVENT, M::RECALL_STATE, eSetObjectStatus},
    {eRecalling, M::ADD_OBJECT_EVENT, M::RECALL_STATE, eReject},
    {eRecalling, M::REMOVE_OBJECT_EVENT, M::RECALL_STATE, eReject},
    {eRecalling, M::START_RECALL_EVENT, M::RECALL_STATE, eReject},
    {eRecalling, M::NEXT_EVENT, M::IDLE_STATE, eCheckRecallQueue},
};

class StateTable : public cSceneEngineTest, public ::testing::WithParamInterface<sCell>
{
protected:
    std::unique_ptr<cUnitSceneManager> MakeEngine() override
    {
        return std::make_unique<cTableEngine>(cUnitSceneManager::kName, nullptr, mStorage.get(), *mNonVolatile,
                                              mConfiguration, 0, 16, nVDXUnitType::VDX_T_TAVISH, 0, false);
    }
    cTableEngine& Engine() { return static_cast<cTableEngine&>(*mEngine); }

    /// A request as the client sends it, for the event to carry.
    cVNNetMessage Request(UWORD method, const tBytes& payload) const
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mEngine->GetHandle());
        message.SetSource(mClient.Handle());
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        return message;
    }
};

// Every cell of the table, from each state the engine reaches in its work: the state it moves to
// (set before the action, so the action's first message is sent in it) and what the action does.
TEST_P(StateTable, EachStateTakesEachEventAsTheTableSays)
{
    const sCell& c = GetParam();
    const M::eState from = M::eState(c.reach == eIdle        ? M::IDLE_STATE
                                     : c.reach == eSeeking   ? M::SEEK_OBJECT_STATE
                                     : c.reach == eAwaiting  ? M::AWAIT_OBJECT_REPLY_STATE
                                     : c.reach == ePreRecall ? M::PRE_RECALL_STATE
                                                             : M::RECALL_STATE);
    Member("Alpha", Bytes("a"));
    Member("Beta", Bytes("b"));
    Member("Gamma", Bytes("g"), cFakeMember::eSilent);
    ASSERT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    ASSERT_EQ(Store(3, "Beta"), M_REPLY_OK);
    switch (c.reach) {
    case eIdle: break;
    case eSeeking: // a store of Alpha looks Alpha up (its handle forgotten); the answer is not delivered
        mEngine->ClearObjectCache(0xFFFF);
        mClient.Send(M::CMD_ADD_OBJECT_TO_SCENE, Word(5) + Text("Alpha"), false);
        vntest::cFrameworkScope::PollAll(1);
        break;
    case eAwaiting: // Gamma never answers its store
        mClient.Send(M::CMD_ADD_OBJECT_TO_SCENE, Word(5) + Text("Gamma"));
        break;
    case ePreRecall:
        Engine().mHoldPreRecall = true;
        mEngine->SceneRecall(3);
        break;
    case eRecalling: // the first record's object is looked up; a second recall waits behind
        mEngine->SceneRecall(3);
        mEngine->SceneRecall(3);
        break;
    }
    ASSERT_EQ(mEngine->GetState(), from);
    if (c.reach == eRecalling || c.reach == eSeeking) {
        ASSERT_TRUE(mEngine->IsSeekPending());
        ASSERT_STREQ(mEngine->GetSeekPath(), "Alpha");
    }

    const size_t queued = mEngine->GetActionQueueLength();
    const size_t preRecalls = Engine().mPreRecallStates.size();
    cSentWatch watch(*mEngine);
    cVNNetMessage message;
    cVNNetMessage* carried = nullptr;
    if (c.event == M::ADD_OBJECT_EVENT) {
        message = Request(M::CMD_ADD_OBJECT_TO_SCENE, Word(5) + Text("Beta"));
        carried = &message;
    } else if (c.event == M::REMOVE_OBJECT_EVENT) {
        message = Request(M::CMD_REMOVE_OBJECT_FROM_SCENE, Word(3) + Text("Beta"));
        carried = &message;
    } else if (c.event == M::OK_EVENT && c.reach == eAwaiting) {
        message.SetMethod(M_REPLY_OK);
        message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>("g"), 1);
        carried = &message;
    }
    mEngine->ProcessEvent(c.event, carried);

    const std::string reject = "Cannot do this operation, mState: " + std::to_string(int(c.next)) +
                               ", Event:  " + std::to_string(int(c.event)) +
                               ", OldmState: " + std::to_string(int(from));
    EXPECT_EQ(mLog.Contains(QString::fromStdString(reject)), c.action == eReject) << reject;
    const auto sentIn = [&](UWORD method) {
        const cSentWatch::sSent* sent = watch.First(method);
        return sent ? int(sent->state) : -1;
    };
    switch (c.action) {
    case eNone:
        EXPECT_TRUE(watch.mSent.empty());
        EXPECT_EQ(mEngine->GetState(), c.next);
        EXPECT_EQ(mEngine->GetActionQueueLength(), queued);
        break;
    case eReject:
        EXPECT_EQ(mEngine->GetState(), c.next);
        EXPECT_EQ(mEngine->GetActionQueueLength(), queued);
        break;
    case eQueueAdd:
        EXPECT_EQ(mEngine->GetActionQueueLength(), queued + 1);
        // Queued in the idle state, the store starts at once: Beta, stored before, is asked
        // for its status without a lookup.
        EXPECT_EQ(mEngine->GetState(), c.next == M::IDLE_STATE ? M::AWAIT_OBJECT_REPLY_STATE : c.next);
        break;
    case eRemoveObjects:
        EXPECT_EQ(sentIn(M_REPLY_OK), int(c.next));
        EXPECT_EQ(NamesOf(StoredRecords(3)), std::vector<std::string>{"Alpha"});
        EXPECT_EQ(mEngine->GetState(), c.next);
        break;
    case ePreRecallWork:
        ASSERT_EQ(Engine().mPreRecallStates.size(), preRecalls + 1);
        EXPECT_EQ(Engine().mPreRecallStates.back(), c.next);
        break;
    case eSeekRecallObject:
        EXPECT_EQ(mEngine->GetState(), c.next);
        EXPECT_TRUE(mEngine->IsSeekPending());
        EXPECT_STREQ(mEngine->GetSeekPath(), "Alpha") << "the first record's object";
        break;
    case eSkipRecord: {
        EXPECT_EQ(mEngine->GetState(), c.next);
        EXPECT_TRUE(watch.mSent.empty());
        // The record passed over is Alpha's: once the lookup answers, Beta's status is the one set.
        vntest::cFrameworkScope::PollAll();
        const cSentWatch::sSent* set = watch.First(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->payload, Bytes("b"));
        break;
    }
    case eSetObjectStatus: {
        // The status of the record at the recall's position, Alpha's.
        const cSentWatch::sSent* set = watch.First(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(int(set->state), int(c.next));
        EXPECT_EQ(set->payload, Bytes("a"));
        break;
    }
    case eSendAction:
        EXPECT_EQ(sentIn(M_ALL_GET_CURRENT_STORE), int(c.next));
        EXPECT_EQ(mEngine->GetState(), c.next);
        break;
    case eObjectNotFound:
        // The store's requester hears of it; the entry goes.
        EXPECT_EQ(sentIn(M_REPLY_FAIL), int(c.next));
        EXPECT_EQ(mEngine->GetActionQueueLength(), queued - 1);
        EXPECT_EQ(mEngine->GetState(), c.next);
        break;
    case eCheckActionQueue:
        EXPECT_TRUE(watch.mSent.empty()) << "nothing queued: nothing to do";
        EXPECT_EQ(mEngine->GetState(), c.next);
        break;
    case eCheckRecallQueue:
        // Back in the idle state the recall that waited starts.
        ASSERT_EQ(Engine().mPreRecallStates.size(), preRecalls + 1);
        EXPECT_EQ(Engine().mPreRecallStates.back(), M::PRE_RECALL_STATE);
        break;
    case eActionRefused:
        EXPECT_TRUE(mLog.Contains("M_REPLY_FAIL in ADD_OBJECT_TO_SCENE_ACTION for Gamma"));
        EXPECT_EQ(sentIn(M_REPLY_FAIL), int(c.next));
        EXPECT_EQ(mEngine->GetActionQueueLength(), queued - 1);
        EXPECT_EQ(mEngine->GetState(), c.next);
        break;
    case eActionAcknowledged:
        EXPECT_EQ(StoredRecords(5), (std::vector<sRecord>{{"Gamma", Bytes("g")}}));
        EXPECT_EQ(sentIn(M_REPLY_OK), int(c.next));
        EXPECT_EQ(mEngine->GetActionQueueLength(), queued - 1);
        EXPECT_EQ(mEngine->GetState(), c.next);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StateTable, ::testing::ValuesIn(kCells));

// A member found before is asked for its status in the same turn as its store is taken up:
// the lookup's answer through the router would cost a message for each of a unit's two thousand
// objects on every store. Once the handles are forgotten (a new mixer configuration, a lost
// connection) the member is looked up again; the stored record is the same either way.
TEST_F(SceneStore, AMemberFoundBeforeIsAskedWithoutALookup)
{
    Member("Alpha", Bytes("a1"));
    ASSERT_EQ(Store(3, "Alpha"), M_REPLY_OK);

    struct sCase
    {
        const char* what;
        bool forget;
        M::eState first;
    };
    for (const sCase& c : {sCase{"found before", false, M::AWAIT_OBJECT_REPLY_STATE},
                           sCase{"handles forgotten", true, M::SEEK_OBJECT_STATE}}) {
        SCOPED_TRACE(c.what);
        if (c.forget)
            mEngine->ClearObjectCache(0xFFFF);
        cSentWatch watch(*mEngine);
        mClient.Send(M::CMD_ADD_OBJECT_TO_SCENE, Word(3) + Text("Alpha"), false);
        vntest::cFrameworkScope::PollAll(1);
        EXPECT_EQ(mEngine->GetState(), c.first);
        EXPECT_EQ(mEngine->IsSeekPending(), c.forget);
        EXPECT_EQ(watch.First(M_ALL_GET_CURRENT_STORE) != nullptr, !c.forget) << "asked in the store's turn";
        vntest::cFrameworkScope::PollAll();
        EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
        ASSERT_NE(watch.First(M_ALL_GET_CURRENT_STORE), nullptr);
        EXPECT_EQ(watch.First(M_ALL_GET_CURRENT_STORE)->state, M::AWAIT_OBJECT_REPLY_STATE);
        EXPECT_EQ(StoredRecords(3), (std::vector<sRecord>{{"Alpha", Bytes("a1")}}));
    }
}

// An event the table does not know changes nothing and is reported.
TEST_F(SceneStore, AnUnknownEventIsReportedAndChangesNothing)
{
    mEngine->ProcessEvent(M::eEvent(6), nullptr);
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
    EXPECT_TRUE(mLog.Contains("Unknown Scene Manager Event"));
}

// ---- The wait before a recall ----

/// An engine with work before every recall: it waits for the system builder through 275.
class cWaitingEngine : public cUnitSceneManager
{
public:
    using cUnitSceneManager::cUnitSceneManager;

protected:
    bool DoPreRecallWork() override
    {
        ContinuePreRecallWork();
        return true;
    }
};

class PreRecallWait : public cSceneEngineTest
{
protected:
    std::unique_ptr<cUnitSceneManager> MakeEngine() override
    {
        return std::make_unique<cWaitingEngine>(cUnitSceneManager::kName, nullptr, mStorage.get(), *mNonVolatile,
                                                mConfiguration, 0, 16, nVDXUnitType::VDX_T_TAVISH, 0, false);
    }
};

// While the system builder is busy the engine posts itself 275 again; once it is free the recall
// goes on. A 275 from anyone else is ignored: it would cut a running recall short.
TEST_F(PreRecallWait, TheRecallWaitsWhileTheSystemBuilderIsBusy)
{
    cFakeMember& alpha = Member("Alpha", Bytes("a"));
    ASSERT_EQ(Store(3, "Alpha"), M_REPLY_OK);
    ASSERT_NE(gSystemBuilder, nullptr);
    gSystemBuilder->EnterBusy();
    mEngine->SceneRecall(3);
    EXPECT_EQ(vntest::cFrameworkScope::PollAll(200), 200) << "re-posted while busy";
    EXPECT_EQ(mEngine->GetState(), M::PRE_RECALL_STATE);
    EXPECT_TRUE(alpha.mSets.empty());

    mClient.Send(M::CMD_PRE_RECALL_SELF_MESSAGE, {}, false);
    vntest::cFrameworkScope::PollAll(200);
    EXPECT_TRUE(mLog.Contains("PreRecallSelfMessage from handle"));
    EXPECT_TRUE(alpha.mSets.empty());

    gSystemBuilder->ExitBusy();
    vntest::cFrameworkScope::PollAll();
    ASSERT_EQ(alpha.mSets.size(), 1u);
    EXPECT_EQ(mEngine->GetState(), M::IDLE_STATE);
}

} // namespace

} // namespace SceneManagerTest

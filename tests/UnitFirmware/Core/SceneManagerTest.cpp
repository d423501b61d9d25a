// The scene engine's protocol and state machine over fake members: stores of one and of all
// objects (with members that refuse, stay silent or are missing), the size limit, the preserved
// records, locks, recalls with their queue and undo, the queue-length informs, the wait before a
// recall, rejected commands and replies nobody asked for.
#include "tests/UnitFirmware/Core/SceneEngineSupport.h"

#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A client told that its scene is stored must find it after a power cut: the store of all objects
// is answered only once the scene is in its file.
TEST_F(SceneStore, AStoreOfAllIsAnsweredOnlyOnceItsSceneIsInItsFile)
{
    SystemMembers();
    // Sees each message as it is sent, before anything is delivered.
    class cAnswerWatch : public cSyscallSendMessageCallback
    {
    public:
        explicit cAnswerWatch(UWORD client) : mClient(client) { SetSyscallSendMessageCallback(this); }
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
    for (const char* name : {"Playback Manager", "Zeta", "Embedded Scene Recall", "Custom IP Send", "Scene Custom MIDI"})
        Member(name, Bytes(std::string("old ") + name));
    for (const char* name : {"Playback Manager", "Zeta", "Embedded Scene Recall", "Custom IP Send", "Scene Custom MIDI"})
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

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedStore,
    ::testing::Values(sRefusedStoreCase{"member refuses", cFakeMember::eRefuse, "Alpha", false, 0},
                      sRefusedStoreCase{"member silent for 250 ticks", cFakeMember::eSilent, "Alpha", false, 250},
                      sRefusedStoreCase{"no such object", cFakeMember::eAnswer, "Beta", false, 0},
                      sRefusedStoreCase{"scene locked", cFakeMember::eAnswer, "Alpha", true, 0},
                      sRefusedStoreCase{"name longer than any object's", cFakeMember::eAnswer, std::string(64, 'A'),
                                        false, 0}));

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
    // Seventy-seven entries: three silent members (250 ticks each); the 64 noise compensators
    // (between the polarity and the mixer), the zone sends, the expander returns, the three name
    // managers, the GPIO manager, the mic mixer, the ducker, the level sensing and the room
    // dividers are missing and go at once.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], std::make_pair(1, ULONG(77)));
    EXPECT_EQ(reports[1].second, 76u);
    EXPECT_EQ(reports[2].second, 11u);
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

enum eReach
{
    eIdle,
    eSeeking,
    eAwaiting,
    eRecalling
};

struct sStateCase
{
    const char* label;
    eReach reach;
    M::eEvent event;
    M::eState expected;
    const char* report;
};

void PrintTo(const sStateCase& c, std::ostream* os)
{
    *os << c.label;
}

class StateTable : public cSceneEngineTest, public ::testing::WithParamInterface<sStateCase>
{
};

// The next state is set before the action; a rejection reports the new and old states and the
// event with the texts of the system.
TEST_P(StateTable, RejectsWhatTheStateCannotTake)
{
    const sStateCase& c = GetParam();
    Member("Channel Mapper", Bytes("cm"), c.reach == eAwaiting ? cFakeMember::eSilent : cFakeMember::eAnswer);
    if (c.reach == eRecalling) {
        ASSERT_EQ(Store(3, "Channel Mapper"), M_REPLY_OK);
        mEngine->SceneRecall(3);
    } else if (c.reach != eIdle) {
        mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(3), false);
        vntest::cFrameworkScope::PollAll(c.reach == eSeeking ? 1 : 1000);
    }
    mEngine->ProcessEvent(c.event, nullptr);
    EXPECT_EQ(mEngine->GetState(), c.expected);
    EXPECT_TRUE(mLog.Contains(c.report)) << c.report;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StateTable,
    ::testing::Values(
        sStateCase{"idle, OK", eIdle, M::OK_EVENT, M::IDLE_STATE,
                   "Cannot do this operation, mState: 0, Event:  1, OldmState: 0"},
        sStateCase{"seeking, remove", eSeeking, M::REMOVE_OBJECT_EVENT, M::SEEK_OBJECT_STATE,
                   "Cannot do this operation, mState: 1, Event:  3, OldmState: 1"},
        sStateCase{"awaiting, start recall", eAwaiting, M::START_RECALL_EVENT, M::AWAIT_OBJECT_REPLY_STATE,
                   "Cannot do this operation, mState: 2, Event:  4, OldmState: 2"},
        sStateCase{"recalling, add", eRecalling, M::ADD_OBJECT_EVENT, M::RECALL_STATE,
                   "Cannot do this operation, mState: 4, Event:  2, OldmState: 4"},
        sStateCase{"an unknown event", eIdle, M::eEvent(6), M::IDLE_STATE, "Unknown Scene Manager Event"}));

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

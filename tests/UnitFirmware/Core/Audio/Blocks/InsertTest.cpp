// The insert point: its words per level, the tick timeline of a change, the channel mapper's
// assignment, status and change tracking, its cells, and a stereo pair through its intermediate.
#include "UnitFirmware/Core/Audio/Blocks/Insert.h"

#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/Orvel/FPGAMixProcOrvel.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <vector>

namespace InsertTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingEventLogger;
using vntest::cRecordingFDSPDriver;
using vntest::cRecordingNetObject;
using vntest::tBytes;

constexpr UWORD kAssigned = PARAMETER_BASE + cInsertNetObject::kAssigned;
constexpr UWORD kBypass = PARAMETER_BASE + cInsertNetObject::kBypass;
constexpr UWORD kLevel = PARAMETER_BASE + cInsertNetObject::kLevel;

constexpr ULONG kUnity = 0x10000000;

ULONG Masked(ULONG word)
{
    return word & 0xFFFFFFF0u;
}

ULONG MuteWord()
{
    return Masked(ULONG(COEFF_LOOKUP.GetCoeffS3d24(-16384)));
}

/// The insert of zone 1 on the mix processor's map (send 212, return 1, dry 2).
class InsertBench : public cBlockTestBench
{
protected:
    void SetUp() override
    {
        cBlockTestBench::SetUp();
        cPollLockGuard lock;
        mProc = std::make_unique<cFPGAMixProcOrvel>(&mDsp);
    }
    void TearDown() override { mDriver.reset(); }

    void Make(bool reset = false, const char* name = "Insert, Zone 01")
    {
        mDriver = MakeNetObject<cInsertDriver>(name, *mStore, mProc.get(), mProc->GetInsertSendParameterAddress(0),
                                               mProc->GetInsertReturnParameterAddress(0),
                                               mProc->GetInsertBypassParameterAddress(0), reset);
    }
    cInsertNetObject& Insert() { return *mDriver->GetInsert(); }
    void SubscribeAll(const cNetObject& subscriber)
    {
        for (UWORD method : {kAssigned, kBypass, kLevel})
            Subscribe(Insert(), subscriber, method);
    }
    /// The (address, word) pairs written by the next n ticks, in order.
    std::vector<std::pair<UWORD, ULONG>> Writes(int ticks)
    {
        mDsp.Clear();
        for (int t = 0; t < ticks; ++t)
            Tick();
        std::vector<std::pair<UWORD, ULONG>> writes;
        for (const auto& call : mDsp.Commands())
            writes.push_back({call.mAddress, call.mWords.at(0)});
        return writes;
    }

    cRecordingFDSPDriver mDsp;
    std::unique_ptr<cFPGAMixProcOrvel> mProc;
    tNetObjectPtr<cInsertDriver> mDriver;
};

using tWrites = std::vector<std::pair<UWORD, ULONG>>;

/// What subscriber received from the from-th message on.
std::vector<vntest::sSeenMessage> Since(const cRecordingNetObject& subscriber, size_t from)
{
    const std::vector<vntest::sSeenMessage> all = subscriber.Received();
    return std::vector<vntest::sSeenMessage>(all.begin() + long(std::min(from, all.size())), all.end());
}

// A fresh store already reads bypass off and level 0, so nothing is informed; the first tick
// mutes the return and the dry path, the fourth writes the unassigned insert's words.
TEST_F(InsertBench, AFreshInsertMutesThenWritesItsStateOnTheFourthTick)
{
    cRecordingNetObject early{"Early", 4};
    Make();
    EXPECT_FALSE(Insert().GetAssigned());
    EXPECT_FALSE(Insert().GetBypass());
    EXPECT_EQ(Insert().GetLevel(), 0);
    EXPECT_FALSE(Insert().GetRecallFilter());

    EXPECT_EQ(Writes(1), (tWrites{{1, MuteWord()}, {2, MuteWord()}}));
    EXPECT_TRUE(Writes(2).empty());
    EXPECT_EQ(Writes(1), (tWrites{{1, 0}, {2, kUnity}, {212, 0x40000000}}));
    EXPECT_TRUE(Writes(3).empty()) << "idle until the next change";
}

// Patching the return at -10 dBV: 0x1000 = 1 is informed (only by the channel mapper's call),
// the return and send take the level's words and the dry path closes on the fourth tick. A
// further change during the wait starts it again.
TEST_F(InsertBench, AssignedAtMinus10dBVAndAChangeDuringTheWaitRestartsIt)
{
    Make();
    Writes(4);
    SubscribeAll(mEditor);
    Send(Insert(), kLevel, {2}, mOther);
    mDriver->AssignInsert(true, false);
    Deliver();
    EXPECT_EQ(Values(mEditor, kAssigned), std::vector<tBytes>{{1}});
    EXPECT_EQ(Values(mEditor, kLevel), std::vector<tBytes>{{2}});
    mDriver->AssignInsert(true, false);
    Deliver();
    EXPECT_EQ(Values(mEditor, kAssigned).size(), 1u) << "an unchanged assignment informs nothing";

    EXPECT_EQ(Writes(2), (tWrites{{1, MuteWord()}, {2, MuteWord()}}));
    Send(Insert(), kBypass, {1}, mOther);
    Send(Insert(), kBypass, {0}, mOther);
    EXPECT_EQ(Writes(3), (tWrites{{1, MuteWord()}, {2, MuteWord()}}));
    EXPECT_EQ(Writes(1), (tWrites{{1, Masked(0x09D8ECD5)}, {212, Masked(0x107A213C)}, {2, 0}}));
}

struct sLevelCase
{
    const char* name;
    bool assigned;
    bool bypass;
    UBYTE level;
    tWrites words; // return, then send or dry as written
};

class InsertWords : public InsertBench, public ::testing::WithParamInterface<sLevelCase>
{
};

TEST_P(InsertWords, TheFinalWordsFollowTheTable)
{
    const sLevelCase& c = GetParam();
    Make();
    Writes(4);
    Send(Insert(), kLevel, {c.level}, mEditor);
    Send(Insert(), kBypass, {UBYTE(c.bypass)}, mEditor);
    mDriver->AssignInsert(c.assigned, false);
    Writes(3);
    EXPECT_EQ(Writes(1), c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InsertWords,
    ::testing::Values(
        sLevelCase{"digital active", true, false, 0, {{1, 0x04000000}, {212, 0x40000000}, {2, 0}}},
        sLevelCase{"analogue active", true, false, 1, {{1, Masked(0x02763B35)}, {212, 0x40000000}, {2, 0}}},
        sLevelCase{"minus10 active", true, false, 2, {{1, Masked(0x09D8ECD5)}, {212, Masked(0x107A213C)}, {2, 0}}},
        sLevelCase{"digital bypassed", true, true, 0, {{1, 0}, {2, kUnity}, {212, 0x40000000}}},
        sLevelCase{"analogue bypassed", true, true, 1, {{1, 0}, {2, kUnity}, {212, 0x40000000}}},
        sLevelCase{"minus10 bypassed", true, true, 2, {{1, 0}, {2, kUnity}, {212, Masked(0x107A213C)}}},
        sLevelCase{"minus10 unassigned", false, false, 2, {{1, 0}, {2, kUnity}, {212, Masked(0x107A213C)}}}),
    [](const ::testing::TestParamInfo<sLevelCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// The assignment belongs to the channel mapper; and a level the table does not hold would close
// the dry path and write no return: the channel would fall silent. Both are refused and reported.
TEST_F(InsertBench, AClientsAssignmentAndAnUnknownLevelAreRefused)
{
    Make();
    SubscribeAll(mEditor);
    cRecordingEventLogger log;
    Send(Insert(), kAssigned, {1}, mOther);
    EXPECT_FALSE(Insert().GetAssigned());
    EXPECT_TRUE(log.Contains("Insert needs to be assigned via the channel mapper"));
    Send(Insert(), kLevel, {3}, mOther);
    EXPECT_EQ(Insert().GetLevel(), 0);
    // Neither is passed on; what the insert holds is told instead, so that a client or an
    // intermediate that sent them is not left showing them.
    EXPECT_EQ(Values(mEditor, kAssigned), std::vector<tBytes>{{0}});
    EXPECT_EQ(Values(mEditor, kLevel), std::vector<tBytes>{{0}}) << "a refused level is not passed on";
    EXPECT_EQ(log.Reports().size(), 2u);

    // An unchanged value is still passed on, never back to its sender.
    Send(Insert(), kBypass, {0}, mOther);
    EXPECT_EQ(Values(mEditor, kBypass), std::vector<tBytes>{{0}});
    EXPECT_TRUE(Values(mOther, kBypass).empty());
}

struct sStatusCase
{
    const char* name;
    tBytes status;
    bool bypass;
    UBYTE level;
    const char* report; // "" for none
};

class InsertStatus : public InsertBench, public ::testing::WithParamInterface<sStatusCase>
{
};

TEST_P(InsertStatus, VersionsOneAndTwoAreRead)
{
    const sStatusCase& c = GetParam();
    Make();
    Send(Insert(), kLevel, {1}, mEditor);
    cRecordingEventLogger log;
    Send(Insert(), M_ALL_SET_CURRENT_STORE, c.status, mEditor);
    EXPECT_EQ(Insert().GetBypass(), c.bypass);
    EXPECT_EQ(Insert().GetLevel(), c.level);
    if (*c.report) {
        EXPECT_TRUE(log.Contains(c.report));
    } else {
        EXPECT_TRUE(log.Reports().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InsertStatus,
                         ::testing::Values(sStatusCase{"v1 true is digital", {1, 1, 1}, true, 0, ""},
                                           sStatusCase{"v1 false is minus 10", {1, 0, 0}, false, 2, ""},
                                           sStatusCase{"v2", {2, 0, 2}, false, 2, ""},
                                           sStatusCase{"v3 refused", {3, 1, 2}, false, 1, "insert version mismatch 3"},
                                           sStatusCase{"v2 bad level", {2, 1, 7}, false, 1, "level 7 refused"},
                                           sStatusCase{"short", {2, 1}, false, 1, "Short message"},
                                           sStatusCase{"empty", {}, false, 1, "Short message"}));

TEST_F(InsertBench, StatusReplyAndChangeTracking)
{
    Make();
    Send(Insert(), kBypass, {1}, mEditor);
    Send(Insert(), kLevel, {2}, mEditor);
    size_t from = mEditor.Received().size();
    Send(Insert(), M_ALL_GET_CURRENT_STORE, {}, mEditor);
    auto replies = Since(mEditor, from);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].method, M_REPLY_OK);
    EXPECT_EQ(replies[0].payload, (tBytes{2, 1, 2}));

    // Tracking off: message 15 always answers with the status.
    from = mEditor.Received().size();
    Send(Insert(), M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, {}, mEditor);
    replies = Since(mEditor, from);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].method, M_REPLY_OK);

    // Tracking on, nothing changed: a failure with no payload tells the asker so.
    from = mEditor.Received().size();
    Send(Insert(), M_CURRENT_STORE_TRACKING_CHANGES, {1}, mEditor);
    EXPECT_TRUE(Since(mEditor, from).empty()) << "message 18 has no reply";
    Send(Insert(), M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, {}, mEditor);
    replies = Since(mEditor, from);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].method, M_REPLY_FAIL);
    EXPECT_TRUE(replies[0].payload.empty());

    // The same value again is no change; a new one is.
    Send(Insert(), kBypass, {1}, mOther);
    EXPECT_FALSE(Insert().GetChangedSinceTracking());
    Send(Insert(), kBypass, {0}, mOther);
    from = mEditor.Received().size();
    Send(Insert(), M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, {}, mEditor);
    replies = Since(mEditor, from);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].method, M_REPLY_OK);
    EXPECT_EQ(replies[0].payload, (tBytes{2, 0, 2}));

    // A reset that changed something counts too; message 12 is not the insert's.
    Send(Insert(), M_CURRENT_STORE_TRACKING_CHANGES, {1}, mEditor);
    mDriver->Reset();
    EXPECT_TRUE(Insert().GetChangedSinceTracking());
    EXPECT_EQ(Insert().GetLevel(), 0);
    vntest::cTraceCapture trace;
    Send(Insert(), M_ALL_SET_CURRENT_STORE, {2, 1, 1}, mEditor);
    Send(Insert(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    EXPECT_TRUE(trace.Stop().contains("Unknown Method"));
    EXPECT_TRUE(Insert().GetBypass()) << "message 12 loads nothing";
}

TEST_F(InsertBench, RecallFilterHoldsBackOnlyMessage14)
{
    Make();
    Send(Insert(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {2, 1, 0}, mEditor);
    EXPECT_TRUE(Insert().GetBypass()) << "a new insert is not safed";
    mDriver->SetRecallFilter(true);
    Send(Insert(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {2, 0, 1}, mEditor);
    EXPECT_TRUE(Insert().GetBypass());
    Send(Insert(), M_ALL_SET_CURRENT_STORE, {2, 0, 1}, mEditor);
    EXPECT_FALSE(Insert().GetBypass());
    EXPECT_EQ(Insert().GetLevel(), 1);
}

// Bypass UBYTE, then the level in a 4-byte cell, between the sentinels; kept across a restart,
// loaded as defaults (and informed) with the reset flag.
TEST_F(InsertBench, CellsSurviveARestartAndTheResetFlagLoadsTheDefaults)
{
    Make();
    Send(Insert(), kBypass, {1}, mEditor);
    Send(Insert(), kLevel, {2}, mEditor);
    mDriver.reset();
    CloseStore();
    EXPECT_EQ(FileBytes(0, 9), (tBytes{0x91, 0x44, 1, 2, 0, 0, 0, 0x25, 0x23}));

    OpenStore();
    Make();
    EXPECT_TRUE(Insert().GetBypass());
    EXPECT_EQ(Insert().GetLevel(), 2);
    EXPECT_EQ(Insert().GetApplyState(), cInsertNetObject::ePending);
    mDriver.reset();

    // The subscriber must exist before the block to hear the reset's informs: subscribe through
    // a first build, then rebuild with reset over the same cells.
    mStore->SetAllocatedBytes(0);
    Make(true);
    EXPECT_FALSE(Insert().GetBypass());
    EXPECT_EQ(Insert().GetLevel(), 0);
    SubscribeAll(mEditor);
    Send(Insert(), M_ALL_SET_CURRENT_STORE, {2, 1, 1}, mEditor);
    size_t from = mEditor.Received().size();
    mDriver->Reset();
    Deliver();
    std::vector<UWORD> methods;
    for (const auto& seen : Since(mEditor, from))
        methods.push_back(seen.method);
    EXPECT_EQ(methods, (std::vector<UWORD>{kBypass, kLevel}));
    from = mEditor.Received().size();
    mDriver->Reset();
    Deliver();
    EXPECT_TRUE(Since(mEditor, from).empty()) << "already at the defaults";
}

// A stereo zone pair: bypass and level set on the intermediate reach both inserts; each insert's
// assignment comes from its own patch.
TEST_F(InsertBench, AStereoPairSharesBypassAndLevelButNotTheAssignment)
{
    Make(false, "Insert, Zone 01");
    auto right = MakeNetObject<cInsertDriver>(
        "Insert, Zone 02", *mStore, mProc.get(), mProc->GetInsertSendParameterAddress(1),
        mProc->GetInsertReturnParameterAddress(1), mProc->GetInsertBypassParameterAddress(1), false);
    auto intermediate = MakeNetObject<cInsertIntermediate>(nInsertNames::ZoneIntermediate(1).c_str(), "Insert, Zone 01",
                                                           "Insert, Zone 02");
    Deliver();
    EXPECT_EQ(intermediate->GetName(), std::string("Insert, Zone Channel 01 - Intermediate"));
    Send(*intermediate, kBypass, {1}, mEditor);
    Send(*intermediate, kLevel, {1}, mEditor);
    EXPECT_TRUE(Insert().GetBypass());
    EXPECT_TRUE(right->GetInsert()->GetBypass());
    EXPECT_EQ(right->GetInsert()->GetLevel(), 1);

    mDriver->AssignInsert(true, false);
    Deliver();
    EXPECT_EQ(intermediate->GetCopy(kAssigned), 1);
    EXPECT_FALSE(right->GetInsert()->GetAssigned());
    right->AssignInsert(true, false);
    mDriver->AssignInsert(false, false);
    Deliver();
    EXPECT_TRUE(right->GetInsert()->GetAssigned());
    EXPECT_EQ(intermediate->GetCopy(kAssigned), 0);

    intermediate.reset();
    right.reset();
}

TEST(InsertNames, Formats)
{
    EXPECT_EQ(nInsertNames::MixInsert("XOver Zone 02 Way 01 - 03"), "Insert, XOver Zone 02 Way 01 - 03");
    EXPECT_EQ(nInsertNames::InputInsert(7, false), "Insert 1, Input Channel 07");
    EXPECT_EQ(nInsertNames::InputInsert(12, true), "Insert 2, Input Channel 12");
    EXPECT_EQ(nInsertNames::InputIntermediate(3, true), "Insert 2, Input Channel 03 - Intermediate");
}

// Without a processor the insert keeps its state and answers, but writes nothing.
TEST_F(InsertBench, WithoutAProcessorNothingIsWritten)
{
    mDsp.Clear();
    auto driver = MakeNetObject<cInsertDriver>("Insert, Input Channel 01", *mStore, nullptr, 94, 22, 23, false);
    driver->AssignInsert(true, false);
    Send(*driver->GetInsert(), kLevel, {2}, mEditor);
    for (int t = 0; t < 5; ++t)
        Tick();
    EXPECT_TRUE(mDsp.Commands().empty());
    EXPECT_EQ(driver->GetInsert()->GetLevel(), 2);
    EXPECT_EQ(driver->GetInsert()->GetApplyState(), cInsertNetObject::eIdle);
    // Ticks only carry a change out: with nothing left to write the insert is passed by.
    EXPECT_FALSE(driver->GetInsert()->TakeTickDue());
}

} // namespace

} // namespace InsertTest

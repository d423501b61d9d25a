// Copying one controller slot's settings onto others: over the offline 16-channel unit's own
// managers (the copy lands byte for byte, written from the end of the list, then idle; a second
// request meanwhile is ignored; started from another thread while the Syscall thread runs, under
// ThreadSanitizer), and against a unit on a fake connection whose answers the test gives (the
// ways a copy fails: source missing, refusing or gone, targets missing or of another model,
// answers from others).
#include "SystemManager/ExternalControl/CopyPasteSeekObject.h"

#include "SystemManager/ExternalControl/ControllerTypes.h"

#include "UnitFirmware/Core/Features/SoftControls/UnitSoftControlSetting.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace CopyPasteSeekObjectTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::cFakeConnectionTable;
using vntest::cFrameworkScope;
using vntest::cSendRecorder;
using vntest::sSeenMessage;
using C = cCopyPasteSeekObject;
using tBytes = std::vector<UBYTE>;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

cSoftControlSetting Mute(UBYTE input)
{
    cSoftControlSetting setting;
    setting.mFunction = cSoftControlSetting::IP_MUTE;
    setting.mData.mMute = {input, 0, cSoftControlSetting::MUTE_TOGGLE, false};
    return setting;
}

// ---- Over the offline unit's managers ----

class OfflineCopy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = vntest::BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
        cFrameworkScope::PollAll();
        mHolder = mRoot->AudioCore()->GetIPControllerHolder();
        ASSERT_NE(mHolder, nullptr);
        cPollLockGuard lock;
        mCopy = MakeNetObject<C>();
        // Slot 1 gets settings of its own: a key, an LED and a brightness the others lack.
        cIPCtlrManager& source = *mHolder->GetWallPanelManager(0);
        source.NewSoftSwitchPressSetting(0, 3, cUnitSoftControlSetting(Mute(2)));
        source.NewSoftLEDSetting(2, 5, cUnitSoftControlSetting(Mute(4)));
        source.SetNormalBrightness();
    }
    void TearDown() override
    {
        cPollLockGuard lock;
        mCopy.reset();
        mRoot.reset();
    }
    tBytes Status(int slot) const
    {
        cVNNetMessage message;
        cPollLockGuard lock;
        mHolder->GetWallPanelManager(slot)->WriteStatus(message);
        return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
    }
    /// The handles the copy wrote to (method 10), in order.
    std::vector<UWORD> Written(const cSendRecorder& sent) const
    {
        std::vector<UWORD> handles;
        for (const sSeenMessage& message : sent.WithMethod(M_ALL_SET_CURRENT_STORE))
            if (message.source == mCopy->GetHandle())
                handles.push_back(message.destination);
        return handles;
    }
    static UWORD Handle(const char* name) { return gRegistryRouter->GetHandle(name); }

    cFrameworkScope mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    cIPCtlrManagerHolderBase* mHolder = nullptr;
    tNetObjectPtr<C> mCopy;
};

TEST_F(OfflineCopy, CopiesOneSlotOntoThreeFromTheEndOfTheListThenIsIdle)
{
    const tBytes source = Status(0);
    ASSERT_NE(source, Status(1));
    cSendRecorder sent;
    mCopy->StartCopyPaste("RQC Manager 01", {"RQC Manager 02", "RQC Manager 03", "RQC Manager 04"});
    EXPECT_EQ(mCopy->GetState(), C::STATE_FIND_SOURCE);
    // A second request while the first runs is ignored.
    mCopy->StartCopyPaste("RQC Manager 05", "RQC Manager 06");
    cFrameworkScope::PollAll();

    EXPECT_EQ(mCopy->GetState(), C::STATE_IDLE);
    EXPECT_EQ(sent.WithMethod(M_ALL_GET_CURRENT_STORE).size(), 1u) << "the source is read once";
    EXPECT_EQ(Written(sent),
              (std::vector<UWORD>{Handle("RQC Manager 04"), Handle("RQC Manager 03"), Handle("RQC Manager 02")}));
    EXPECT_EQ(mCopy->GetCopy(), source) << "the block byte for byte, its version byte included";
    for (int slot : {1, 2, 3})
        EXPECT_EQ(Status(slot), source) << "slot " << slot + 1;
    EXPECT_NE(Status(5), source) << "the ignored request pasted nothing";

    // Idle again: a new copy runs.
    mCopy->StartCopyPaste("RQC Manager 05", "RQC Manager 06");
    cFrameworkScope::PollAll();
    EXPECT_EQ(mCopy->GetState(), C::STATE_IDLE);
    EXPECT_EQ(Written(sent).back(), Handle("RQC Manager 06"));
}

// The editor starts a copy from its GUI thread while the Syscall thread dispatches.
TEST_F(OfflineCopy, AStartFromAnotherThreadRacesNothing)
{
    const tBytes source = Status(0);
    std::atomic<bool> started{false};
    std::thread gui([&] {
        mCopy->StartCopyPaste("RQC Manager 01", std::vector<std::string>{"RQC Manager 02", "RQC Manager 03"});
        started = true;
        // Requests made while it runs are ignored whatever the state they meet.
        for (int i = 0; i < 50; ++i) {
            mCopy->StartCopyPaste("RQC Manager 01", "RQC Manager 08");
            (void)mCopy->GetState();
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(started && mCopy->GetState() == C::STATE_IDLE) && std::chrono::steady_clock::now() < deadline)
        cFrameworkScope::PollAll();
    gui.join();
    cFrameworkScope::PollAll();
    EXPECT_EQ(mCopy->GetState(), C::STATE_IDLE);
    EXPECT_EQ(Status(1), source);
    EXPECT_EQ(Status(2), source);
}

// ---- Against a unit on a fake connection ----

constexpr UWORD kConnection = 3;

class RemoteCopy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mTable.AddHost("unit", kConnection);
        for (int n = 1; n <= 4; ++n)
            mTable.AddRemoteObject("unit", "RQC Manager 0" + std::to_string(n), UWORD(0x100 + n));
        mTable.AddRemoteObject("unit", "RQD Manager 01", 0x201);
        cPollLockGuard lock;
        mCopy = MakeNetObject<C>();
    }
    void TearDown() override
    {
        cPollLockGuard lock;
        mCopy.reset();
    }
    /// The unit's answer from object handle to the copy object.
    void Answer(UWORD handle, UWORD method, const tBytes& payload)
    {
        cVNNetMessage reply;
        reply.SetConnectionId(kConnection);
        reply.SetDestination(mCopy->GetHandle());
        reply.SetSource(handle);
        reply.SetMethod(method);
        vntest::AppendPayload(reply, payload);
        gRegistryRouter->PostLocalMessage(reply);
        cFrameworkScope::PollAll();
    }
    std::vector<sSeenMessage> SentWith(UWORD method) const
    {
        std::vector<sSeenMessage> sent;
        for (const sSeenMessage& message : mTable.Sent())
            if (message.method == method)
                sent.push_back(message);
        return sent;
    }
    std::vector<UWORD> WrittenTo() const
    {
        std::vector<UWORD> handles;
        for (const sSeenMessage& message : SentWith(M_ALL_SET_CURRENT_STORE))
            handles.push_back(message.destination);
        return handles;
    }
    void Start(const std::vector<std::string>& targets, const std::string& source = "unit/RQC Manager 01")
    {
        mCopy->StartCopyPaste(source, targets);
        cFrameworkScope::PollAll();
    }

    cFrameworkScope mFramework{true};
    cFakeConnectionTable mTable;
    tNetObjectPtr<C> mCopy;
    const tBytes mBlock{2, 9, 8, 7, 6};
};

TEST_F(RemoteCopy, OnlyTheSourcesOwnAnswerIsTheBlock)
{
    Start({"unit/RQC Manager 02"});
    ASSERT_EQ(SentWith(M_ALL_GET_CURRENT_STORE).size(), 1u);
    EXPECT_EQ(SentWith(M_ALL_GET_CURRENT_STORE)[0].destination, 0x101);
    EXPECT_EQ(mCopy->GetState(), C::STATE_WAIT_STATUS);
    // An answer from another object is not the source's block.
    Answer(0x102, M_REPLY_OK, {2, 1, 1});
    EXPECT_EQ(mCopy->GetState(), C::STATE_WAIT_STATUS);
    EXPECT_TRUE(WrittenTo().empty());
    Answer(0x101, M_REPLY_OK, mBlock);
    EXPECT_EQ(WrittenTo(), std::vector<UWORD>{0x102});
    EXPECT_EQ(SentWith(M_ALL_SET_CURRENT_STORE)[0].payload, mBlock);
    EXPECT_EQ(mCopy->GetState(), C::STATE_IDLE);
}

// The Part's object stayed busy for good after any of these, ignoring every later request.
TEST_F(RemoteCopy, AFailedCopyReturnsToIdleWithAReport)
{
    struct sCase
    {
        const char* label;
        const char* source;
        const char* report;
        bool answerFail;
        bool dropConnection;
    };
    const sCase cases[] = {
        {"source not found", "unit/RQC Manager 09", "source \"unit/RQC Manager 09\" not found", false, false},
        {"source refuses", "unit/RQC Manager 01", "the source refused its settings", true, false},
        {"connection ends", "unit/RQC Manager 01", "its connection ended", false, true},
    };
    for (const sCase& c : cases) {
        cExpectErrorTraces expect(c.report);
        Start({"unit/RQC Manager 02"}, c.source);
        if (c.answerFail)
            Answer(0x101, M_REPLY_FAIL, {});
        if (c.dropConnection) {
            std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
            mCopy->ConnectionTerminated(kConnection, true);
        }
        EXPECT_EQ(mCopy->GetState(), C::STATE_IDLE) << c.label;
        EXPECT_TRUE(WrittenTo().empty()) << c.label;
        EXPECT_GE(expect.Seen(), 1) << c.label;
    }
    // And a copy after them all runs.
    Start({"unit/RQC Manager 03"});
    Answer(0x101, M_REPLY_OK, mBlock);
    EXPECT_EQ(WrittenTo(), std::vector<UWORD>{0x103});
}

TEST_F(RemoteCopy, TargetsMissingOrOfAnotherModelAreSkippedWithAReport)
{
    cExpectErrorTraces missing("target \"unit/RQC Manager 07\" not found, skipped");
    cExpectErrorTraces model("target \"unit/RQD Manager 01\" is not a RQC Manager, skipped");
    Start({"unit/RQC Manager 02", "unit/RQD Manager 01", "unit/RQC Manager 07", "unit/RQC Manager 04"});
    Answer(0x101, M_REPLY_OK, mBlock);
    EXPECT_EQ(WrittenTo(), (std::vector<UWORD>{0x104, 0x102}));
    EXPECT_EQ(mCopy->GetState(), C::STATE_IDLE);
}

TEST(CopyPasteModel, TheModelIsTheNameBeforeItsNumber)
{
    EXPECT_EQ(C::ModelOf("unit/RQC Manager 01"), "RQC Manager");
    EXPECT_EQ(C::ModelOf("IPGPIO Manager 08"), "IPGPIO Manager");
    EXPECT_NE(C::ModelOf("a/RQA Manager 12"), C::ModelOf("a/RQB Manager 12"));
}

// The unit numbers the GPIO remote 3 and the RQB 4; the editor the other way round.
TEST(ControllerTypes, TheGPIORemoteAndTheRQBChangePlacesBetweenUnitAndEditor)
{
    namespace N = nSystemManagerControllers;
    const std::pair<int, N::eControllerType> table[] = {{IPCTLR_RQC, N::RQ_C_TYPE},
                                                        {IPCTLR_RQD, N::RQ_D_TYPE},
                                                        {IPCTLR_RQA, N::RQ_A_TYPE},
                                                        {3, N::IP_GPIO_TYPE},
                                                        {4, N::RQ_B_TYPE}};
    for (const auto& [unit, editor] : table) {
        EXPECT_EQ(N::FromManagerType(unit), editor) << unit;
        EXPECT_EQ(N::ToManagerType(editor), unit) << unit;
    }
    EXPECT_EQ(N::FromManagerType(5), N::CONTROL_TYPE_INVALID);
    for (N::eControllerType own : {N::INTERNAL_GPIO_TYPE, N::LEVEL_SENSING_TYPE, N::FRONT_PANEL_TYPE})
        EXPECT_EQ(N::ToManagerType(own), -1);
}

} // namespace
} // namespace CopyPasteSeekObjectTest

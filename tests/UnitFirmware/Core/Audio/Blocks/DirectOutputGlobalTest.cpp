// "Global Direct Outputs": its defaults, the links to every channel's direct output (and what
// they carry to real direct outputs), writes that change nothing, the status block and its
// refusals, and the cells across a restart.
#include "UnitFirmware/Core/Audio/Blocks/DirectOutputGlobal.h"

#include "UnitFirmware/Core/Audio/Blocks/DirectOutput.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

namespace DirectOutputGlobalTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingEventLogger;
using vntest::cRecordingFDSPDriver;
using vntest::tBytes;

constexpr UWORD kSource = PARAMETER_BASE + cDirectOutputGlobal::kSourcePoint;
constexpr UWORD kFader = PARAMETER_BASE + cDirectOutputGlobal::kFollowFader;
constexpr UWORD kMute = PARAMETER_BASE + cDirectOutputGlobal::kFollowMute;
constexpr UWORD kGroups = PARAMETER_BASE + cDirectOutputGlobal::kFollowControlGroups;

class DirectOutputGlobalBench : public cBlockTestBench
{
protected:
    void TearDown() override
    {
        mGlobal.reset();
        mOutputs.clear();
    }

    cDirectOutputGlobal& Make(UBYTE inputs)
    {
        mGlobal = MakeNetObject<cDirectOutputGlobal>(*mStore, inputs);
        Deliver();
        return *mGlobal;
    }
    /// Stand-ins for the channels' direct outputs, recording what the links carry.
    void MakeOutputs(int count)
    {
        for (int n = 1; n <= count; ++n)
            mOutputs.push_back(std::make_unique<vntest::cRecordingNetObject>(
                nDirectOutputNames::DirectOutput(n).c_str(), cDirectOutput::kNumberOfParameters));
    }

    cRecordingEventLogger mLog;
    std::vector<std::unique_ptr<vntest::cRecordingNetObject>> mOutputs;
    tNetObjectPtr<cDirectOutputGlobal> mGlobal;
};

// A 32-channel unit: four links per channel, 128 in all, each synced with the fresh defaults
// (post gate, nothing followed) to the direct output's own parameter.
TEST_F(DirectOutputGlobalBench, EveryChannelsDirectOutputIsLinkedAndSynced)
{
    MakeOutputs(32);
    cDirectOutputGlobal& global = Make(32);
    int links = 0;
    for (UWORD method : {kSource, kFader, kMute, kGroups})
        links += global.GetNumberOfInformListItems(method);
    EXPECT_EQ(links, 128);

    const struct
    {
        UWORD own;
        UWORD directOutput;
        UBYTE value;
    } routes[] = {{kSource, PARAMETER_BASE + cDirectOutput::kSourcePoint, 2},
                  {kFader, PARAMETER_BASE + cDirectOutput::kFollowFader, 0},
                  {kGroups, PARAMETER_BASE + cDirectOutput::kFollowAll, 0},
                  {kMute, PARAMETER_BASE + cDirectOutput::kFollowMute, 0}};
    for (const auto& output : mOutputs) {
        std::vector<UWORD> methods;
        std::vector<tBytes> values;
        for (const vntest::sSeenMessage& seen : output->Received()) {
            if (seen.method >= PARAMETER_BASE) {
                methods.push_back(seen.method);
                values.push_back(seen.payload);
            }
        }
        // The link order: source, fader, control groups, then mute (which enables the output).
        ASSERT_EQ(methods.size(), 4u) << output->GetName();
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(methods[i], routes[i].directOutput) << output->GetName();
            EXPECT_EQ(values[i], tBytes{routes[i].value}) << output->GetName();
        }
    }
}

// A change reaches every direct output; the same value again reaches none.
TEST_F(DirectOutputGlobalBench, OnlyAChangeIsPassedOn)
{
    MakeOutputs(3);
    cDirectOutputGlobal& global = Make(3);
    const int before = mOutputs[2]->CountReceived(PARAMETER_BASE + cDirectOutput::kSourcePoint);

    Send(global, kSource, {2}, mEditor);
    Send(global, kGroups, {0}, mEditor);
    EXPECT_EQ(mOutputs[2]->CountReceived(PARAMETER_BASE + cDirectOutput::kSourcePoint), before);
    EXPECT_EQ(mOutputs[2]->CountReceived(PARAMETER_BASE + cDirectOutput::kFollowAll), 1);

    Send(global, kSource, {5}, mEditor);
    Send(global, kGroups, {1}, mEditor);
    for (const auto& output : mOutputs) {
        EXPECT_EQ(output->Received().back().payload, tBytes{1});
        EXPECT_EQ(output->CountReceived(PARAMETER_BASE + cDirectOutput::kSourcePoint), before + 1);
    }
    EXPECT_EQ(global.GetSourcePoint(), 5);
    EXPECT_TRUE(global.GetFollowControlGroups());
}

TEST_F(DirectOutputGlobalBench, StatusRepliesAppliesAndRefuses)
{
    cDirectOutputGlobal& global = Make(0);
    Send(global, kFader, {1}, mOther);
    Send(global, M_ALL_GET_CURRENT_STORE, {}, mEditor);
    // Version, source point, fader, mute, control groups, and a byte that carries nothing: a
    // zero (under AddressSanitizer a new reply buffer is filled with 0xBE, so unwritten bytes show).
    ASSERT_EQ(Values(mEditor, M_REPLY_OK).size(), 1u);
    EXPECT_EQ(Values(mEditor, M_REPLY_OK)[0], (tBytes{1, 2, 1, 0, 0, 0}));

    for (UWORD method : {kSource, kFader, kMute, kGroups})
        Subscribe(global, mEditor, method);
    // Only what differs is stored and informed, in the block's order.
    Send(global, M_ALL_SET_CURRENT_STORE, {1, 7, 1, 1, 0, 0x55}, mEditor);
    EXPECT_EQ(Methods(mEditor).back(), kMute);
    EXPECT_EQ(Values(mEditor, kSource), (std::vector<tBytes>{{7}}));
    EXPECT_TRUE(Values(mEditor, kFader).empty());
    EXPECT_TRUE(Values(mEditor, kGroups).empty());
    EXPECT_EQ(global.GetSourcePoint(), 7);
    EXPECT_TRUE(global.GetFollowMute());

    // Refused: another version, a short block; a copy-defaults request is not this object's.
    Send(global, M_ALL_SET_CURRENT_STORE, {2, 3, 0, 0, 0, 0}, mEditor);
    EXPECT_TRUE(mLog.Contains("Version number mismatch"));
    Send(global, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {1, 3, 0}, mEditor);
    EXPECT_TRUE(mLog.Contains("Short message"));
    Send(global, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(global.GetSourcePoint(), 7);
    EXPECT_TRUE(global.GetFollowMute());
    EXPECT_TRUE(global.GetFollowFader());

    // A recall (14) applies while nothing marks the object safe.
    Send(global, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {1, 4, 0, 0, 1, 0}, mEditor);
    EXPECT_EQ(global.GetSourcePoint(), 4);
    EXPECT_TRUE(global.GetFollowControlGroups());
}

TEST_F(DirectOutputGlobalBench, TheSettingsSurviveARestart)
{
    cDirectOutputGlobal& global = Make(0);
    Send(global, kSource, {6}, mEditor);
    Send(global, kMute, {1}, mEditor);
    mGlobal.reset();
    CloseStore();
    // Start sentinel, source point (4 bytes), follow mute, fader, control groups, end sentinel.
    const tBytes file = FileBytes(0, 11);
    EXPECT_EQ(file,
              (tBytes{UBYTE(cDirectOutputGlobal::SENTINEL_BEGINNING & 0xFF),
                      UBYTE(cDirectOutputGlobal::SENTINEL_BEGINNING >> 8), 6, 0, 0, 0, 1, 0, 0,
                      UBYTE(cDirectOutputGlobal::SENTINEL_END & 0xFF), UBYTE(cDirectOutputGlobal::SENTINEL_END >> 8)}));
    OpenStore();
    cDirectOutputGlobal& again = Make(0);
    EXPECT_EQ(again.GetSourcePoint(), 6);
    EXPECT_TRUE(again.GetFollowMute());
    EXPECT_FALSE(again.GetFollowFader());
}

} // namespace

} // namespace DirectOutputGlobalTest

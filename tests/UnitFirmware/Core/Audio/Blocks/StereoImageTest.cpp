/*
 * Checks the stereo image width laws as plain numbers, then the coefficient words that the drivers
 * write for one channel or a pair, and last the intermediate that ties two channels together. In
 * the bench, Send posts a message and polls the framework, the blocks react, and Own and Cross
 * read the resulting words back from the recording DSP driver. Expected words are built from gains
 * in 1/256 dB, with -32767 as off. What clients are told is read from the messages mClient has
 * recorded.
 */
#include "UnitFirmware/Core/Audio/Blocks/StereoImage.h"

#include "AES-Standards/Convert.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vntest;

namespace StereoImageTest {
namespace {

using tBytes = std::vector<UBYTE>;

/// The width laws written out again from their definitions, in dB.
double DirectdB(int w)
{
    // Width 0 gives 20 log10(0.5), about -6.02 dB, so -1541 in 1/256 dB; width 100 gives exactly 0
    // dB.
    return 20.0 * std::log10((1.0 + std::sin(M_PI * w / 200.0)) / 2.0);
}
double CrosseddB(int w)
{
    // At width 100 the argument of the logarithm reaches zero and there is no finite value, so
    // callers stay at 99 or below and that end is checked as -32767 instead.
    return 20.0 * std::log10((1.0 - std::sin(M_PI * w / 200.0)) / 2.0);
}

ULONG Word(SWORD gain, bool invert = false)
{
    // The low four bits are cleared because the recorded words are compared without them; an
    // unmasked lookup value could differ in that nibble alone.
    return ULONG(COEFF_LOOKUP.GetCoeffS3d24(gain, invert)) & ~ULONG(15);
}

} // namespace

TEST(StereoImageLaw, TheWidthTablesFollowTheirDefinitions)
{
    for (int w = 0; w <= 100; ++w) {
        EXPECT_EQ(cStereoImageDriver::DirectGain(w), SWORD(std::trunc(256.0 * DirectdB(w)))) << w;
        // Crossed stops at 99, as its formula has no finite value at 100. The sum check needs both
        // laws, so it stops there too.
        if (w < 100) {
            EXPECT_EQ(cStereoImageDriver::CrossedGain(w), SWORD(std::trunc(256.0 * CrosseddB(w)))) << w;
            // Direct and crossed add up to unity in linear terms.
            EXPECT_NEAR(std::pow(10.0, DirectdB(w) / 20.0) + std::pow(10.0, CrosseddB(w) / 20.0), 1.0, 1e-9);
        }
        // Side gain is linear in dB from -72 dB at width 1 to 0 at width 100. The formula would
        // give about -72.7 dB at width 0, where the table holds off instead, so 0 is left to the
        // list below.
        if (w > 0) {
            EXPECT_EQ(cStereoImageDriver::SideGain(w), SWORD(-18432 * (100 - w) / 99)) << w;
        }
    }
    // Fixed numbers, so that a mistake shared by the table and the formulas above still shows.
    // They include the two ends the loop leaves out, CrossedGain(100) and SideGain(0).
    const std::vector<std::pair<SWORD, SWORD>> points{
        {cStereoImageDriver::DirectGain(0), -1541},     {cStereoImageDriver::DirectGain(50), -352},
        {cStereoImageDriver::DirectGain(100), 0},       {cStereoImageDriver::CrossedGain(0), -1541},
        {cStereoImageDriver::CrossedGain(50), -4271},   {cStereoImageDriver::CrossedGain(99), -21554},
        {cStereoImageDriver::CrossedGain(100), -32767}, {cStereoImageDriver::SideGain(0), -32767},
        {cStereoImageDriver::SideGain(1), -18432},      {cStereoImageDriver::SideGain(12), -16384},
        {cStereoImageDriver::SideGain(100), 0}};
    for (const auto& point : points)
        EXPECT_EQ(point.first, point.second);
}

// Holds a store in a temporary directory, an input processor over the recording DSP driver, and
// the drivers a test asks for. Members are destroyed in reverse order, so what others point to is
// declared first: the directory before the store, mDSP before mProcessor, and both store and
// processor before the drivers.
class StereoImageBench : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here leaves mStore and mProcessor null; the test body is then skipped, while
        // TearDown still runs.
        ASSERT_TRUE(mDir.isValid());
        mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 4096, false, true);
        mProcessor = std::make_unique<cFPGAInputProc>(&mDSP);
    }
    void TearDown() override
    {
        cPollLockGuard lock;
        mIntermediate.reset();
        mDrivers.clear();
    }
    // Even channels are built as the left side, odd ones as the right, and names count from 1:
    // channel 4 is the left block named with 5. The returned reference survives later calls,
    // because the vector may move its pointers but not the drivers they own.
    cStereoImageDriver& Make(UBYTE channel, bool stereo)
    {
        cPollLockGuard lock;
        mDrivers.push_back(std::make_unique<cStereoImageDriver>(
            nStereoImageNames::StereoImage(channel + 1).c_str(), channel % 2 == 0, *mStore, channel, mProcessor.get(),
            cFPGAInputProc::GetStereoImageInputCoeffAddress(channel),
            cFPGAInputProc::GetStereoImageStereoContributionCoeffAddress(channel), stereo));
        return *mDrivers.back();
    }
    ULONG Own(UBYTE channel) const
    {
        return mDSP.Word(FDSP_INPUT_PROCESSOR, cFPGAInputProc::GetStereoImageInputCoeffAddress(channel));
    }
    ULONG Cross(UBYTE channel) const
    {
        return mDSP.Word(FDSP_INPUT_PROCESSOR, cFPGAInputProc::GetStereoImageStereoContributionCoeffAddress(channel));
    }
    // Polls before returning, so a test can check words, values and informs on the next line.
    // Without a given sender the message comes from mClient, which therefore also gets the
    // replies.
    void Send(const cNetObject& to, UWORD method, const tBytes& payload, const cNetObject* from = nullptr)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(to.GetHandle());
        message.SetSource((from ? *from : mClient).GetHandle());
        message.SetMethod(method);
        vntest::AppendPayload(message, payload);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }
    // Payloads for one method in order of arrival since the test began. Nothing is cleared between
    // steps, so back() is the newest and an empty list means that none ever came; back() must not
    // be called on an empty list.
    static std::vector<tBytes> Values(const cRecordingNetObject& subscriber, UWORD method)
    {
        std::vector<tBytes> values;
        for (const sSeenMessage& seen : subscriber.Received())
            if (seen.method == method)
                values.push_back(seen.payload);
        return values;
    }

    cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cRecordingFDSPDriver mDSP;
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    std::unique_ptr<cFPGAInputProc> mProcessor;
    std::vector<std::unique_ptr<cStereoImageDriver>> mDrivers;
    tNetObjectPtr<cStereoImageIntermediate> mIntermediate;
    cRecordingNetObject mClient{"Client", 8};
};

// One row of the mode table: what is sent to both blocks of a pair, and the four coefficients
// expected from it. Gains are in 1/256 dB.
struct sModeCase
{
    UBYTE mode;
    UWORD width;
    // Gains and inversions of own and cross, left side then right side.
    SWORD leftOwn;
    bool leftOwnInv;
    SWORD leftCross;
    bool leftCrossInv;
    SWORD rightOwn;
    bool rightOwnInv;
    SWORD rightCross;
    bool rightCrossInv;
};

void PrintTo(const sModeCase& c, std::ostream* os)
{
    *os << "mode " << int(c.mode) << " width " << c.width;
}

class StereoImageModes : public StereoImageBench, public ::testing::WithParamInterface<sModeCase>
{
};

TEST_P(StereoImageModes, EachSideGetsItsOwnAndCrossCoefficients)
{
    const sModeCase& c = GetParam();
    cStereoImageDriver& left = Make(4, true);
    cStereoImageDriver& right = Make(5, true);
    for (cStereoImageDriver* driver : {&left, &right}) {
        // Each block gets the settings itself, since no intermediate exists here to copy them
        // across. The width travels high byte first, so 30 is sent as 0, 30.
        Send(*driver->GetStereoImage(), 0x1000, {UBYTE(c.width >> 8), UBYTE(c.width)});
        Send(*driver->GetStereoImage(), 0x1001, {c.mode});
    }
    EXPECT_EQ(Own(4), Word(c.leftOwn, c.leftOwnInv));
    EXPECT_EQ(Cross(4), Word(c.leftCross, c.leftCrossInv));
    EXPECT_EQ(Own(5), Word(c.rightOwn, c.rightOwnInv));
    EXPECT_EQ(Cross(5), Word(c.rightCross, c.rightCrossInv));
}

// The off gain, the same value that CrossedGain(100) and SideGain(0) give.
constexpr SWORD kOff = -32767;
// Direct, crossed and side gain at width 30: -708, -2886 and -13032. All three are cut toward
// zero, not rounded; direct is about -708.96 before the cut, so rounding would miss by one.
const SWORD B30 = SWORD(std::trunc(256.0 * DirectdB(30)));
const SWORD A30 = SWORD(std::trunc(256.0 * CrosseddB(30)));
const SWORD S30 = SWORD(-18432 * 70 / 99);

// Modes 0 to 3 use the direct and crossed gains: 1 swaps them, 2 inverts left own and right cross,
// 3 inverts left cross and right own. Modes 4 to 6 ignore the width. Mode 7 scales only left cross
// and right own by the side gain, the latter inverted.
INSTANTIATE_TEST_SUITE_P(Table, StereoImageModes,
                         ::testing::Values(sModeCase{0, 100, 0, false, kOff, false, 0, false, kOff, false},
                                           sModeCase{0, 0, -1541, false, -1541, false, -1541, false, -1541, false},
                                           sModeCase{0, 30, B30, false, A30, false, B30, false, A30, false},
                                           sModeCase{1, 30, A30, false, B30, false, A30, false, B30, false},
                                           sModeCase{2, 30, B30, true, A30, false, B30, false, A30, true},
                                           sModeCase{3, 30, A30, false, B30, true, A30, true, B30, false},
                                           sModeCase{4, 30, -1541, false, -1541, false, -1541, false, -1541, false},
                                           sModeCase{5, 30, 0, false, kOff, false, kOff, false, 0, false},
                                           sModeCase{6, 30, kOff, false, 0, false, 0, false, kOff, false},
                                           sModeCase{7, 30, 0, false, S30, false, S30, true, 0, false},
                                           // The right channel carries only the mid signal at width 0.
                                           sModeCase{7, 0, 0, false, kOff, false, kOff, true, 0, false},
                                           // A width above 100 is taken as 100; mode 8 silences the channel.
                                           sModeCase{0, 101, 0, false, kOff, false, 0, false, kOff, false},
                                           sModeCase{8, 30, kOff, false, kOff, false, kOff, false, kOff, false}));

TEST_F(StereoImageBench, AMonoChannelPassesItselfWhateverTheSettings)
{
    cStereoImageDriver& driver = Make(2, false);
    Send(*driver.GetStereoImage(), 0x1000, {0, 30});
    Send(*driver.GetStereoImage(), 0x1001, {7});
    EXPECT_EQ(Own(2), Word(0));
    // This is the telling check: a stereo left channel in mode 7 also has its own word at unity,
    // but its cross word would carry the side gain for width 30.
    EXPECT_EQ(Cross(2), 0u);
    EXPECT_EQ(driver.GetStereoImage()->GetWidth(), 30);
}

TEST_F(StereoImageBench, BadWidthAndModeAreReportedAndTheWidthIsKeptAsReceived)
{
    cStereoImageDriver& driver = Make(0, true);
    Send(*driver.GetStereoImage(), 0x1000, {0, 101});
    EXPECT_TRUE(mLog.Contains("Width is 101, max allowed is 100"));
    EXPECT_EQ(driver.GetStereoImage()->GetWidth(), 101);
    Send(*driver.GetStereoImage(), 0x1001, {8});
    EXPECT_TRUE(mLog.Contains("Invalid stereo image mode 8"));
    EXPECT_EQ(Own(0), 0u);
    EXPECT_EQ(Cross(0), 0u);
}

TEST_F(StereoImageBench, StatusStereoChangeAndRestart)
{
    cStereoImageDriver& driver = Make(0, true);
    cStereoImage& block = *driver.GetStereoImage();
    // Only the width is subscribed, so mode changes in this test send the client nothing.
    block.AddObjectToInformList(0, mClient.GetHandle(), 0x1000, 0x1000, 0, 0, false);
    Send(block, 0x1000, {0, 40}, nullptr);
    Send(block, 0x1001, {3});
    Send(block, M_ALL_GET_CURRENT_STORE, {});
    // The record is the version, the width as two bytes high first, then the mode.
    EXPECT_EQ(Values(mClient, M_REPLY_OK).back(), (tBytes{1, 0, 40, 3}));
    // Another version: nothing changes.
    Send(block, M_ALL_SET_CURRENT_STORE, {2, 0, 10, 1});
    EXPECT_TRUE(mLog.Contains("Invalid version"));
    EXPECT_EQ(block.GetWidth(), 40);
    // The same values: no inform; new ones: informed.
    Send(block, M_ALL_SET_CURRENT_STORE, {1, 0, 40, 3});
    // Covers the whole test so far, so the client's own change to width 40 brought it no inform
    // either.
    EXPECT_TRUE(Values(mClient, 0x1000).empty());
    Send(block, M_ALL_SET_CURRENT_STORE, {1, 0, 70, 1});
    EXPECT_EQ(Values(mClient, 0x1000), std::vector<tBytes>{(tBytes{0, 70})});
    EXPECT_EQ(Own(0), Word(cStereoImageDriver::CrossedGain(70)));
    // Split from its pair: back to width 100, mode 0, and said so.
    driver.SetStereo(false);
    // SetStereo is called directly and not through Send, so the test must poll before it looks for
    // the inform.
    cFrameworkScope::PollAll();
    EXPECT_EQ(block.GetWidth(), 100);
    EXPECT_EQ(block.GetMode(), 0);
    EXPECT_EQ(Values(mClient, 0x1000).back(), (tBytes{0, 100}));
    EXPECT_EQ(Own(0), Word(0));

    // The cells keep what was set across a restart.
    Send(block, 0x1000, {0, 20});
    {
        cPollLockGuard lock;
        // The drivers were built on the old store, so they go before it is replaced. The new store
        // uses the same path, which is how the next driver for channel 0 finds width 20.
        mDrivers.clear();
    }
    mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 4096, false, true);
    EXPECT_EQ(Make(0, true).GetStereoImage()->GetWidth(), 20);
}

TEST_F(StereoImageBench, TheIntermediateKeepsBothChannelsOfAPairEqual)
{
    cStereoImage& left = *Make(0, true).GetStereoImage();
    cStereoImage& right = *Make(1, true).GetStereoImage();
    {
        cPollLockGuard lock;
        mIntermediate = MakeNetObject<cStereoImageIntermediate>(nStereoImageNames::Intermediate(1).c_str(), UBYTE(0));
    }
    // Links the intermediate to the blocks; the poll after it lets the messages this sends arrive
    // before a client changes anything.
    mIntermediate->CreateAssignments();
    cFrameworkScope::PollAll();
    mIntermediate->AddObjectToInformList(0, mClient.GetHandle(), 0x1001, 0x1001, 0, 0, false);

    // A client's width reaches both channels.
    Send(*mIntermediate, 0x1001, {0, 60});
    EXPECT_EQ(left.GetWidth(), 60);
    EXPECT_EQ(right.GetWidth(), 60);
    EXPECT_EQ(Own(1), Word(cStereoImageDriver::DirectGain(60)));
    Send(*mIntermediate, 0x1002, {7});
    EXPECT_EQ(left.GetMode(), 7);
    EXPECT_EQ(right.GetMode(), 7);

    // A width sent straight to the right block is put back.
    Send(right, 0x1000, {0, 10});
    EXPECT_EQ(right.GetWidth(), 60);
    EXPECT_EQ(mIntermediate->GetWidth(), 60);

    // One the left block makes becomes the pair's, and clients hear it.
    Send(left, 0x1000, {0, 25});
    EXPECT_EQ(right.GetWidth(), 25);
    EXPECT_EQ(mIntermediate->GetWidth(), 25);
    EXPECT_EQ(Values(mClient, 0x1001).back(), (tBytes{0, 25}));

    // Nothing answers a sync-up of the block-side parameters.
    mIntermediate->AddObjectToInformList(0, mClient.GetHandle(), 0x1003, 0x1003, 0, 1, false);
    cFrameworkScope::PollAll();
    EXPECT_TRUE(mLog.Contains("No one should sync to this parameter"));
    EXPECT_TRUE(Values(mClient, 0x1003).empty());
}

} // namespace StereoImageTest

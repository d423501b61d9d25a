// The mix channel: its chain in the cells' order, its resets, safes and insert assignment, built,
// stored and rebuilt over a temporary non-volatile file; and the audio core handing the channel
// mapper's zone-insert patches to the mix channel in the zone's slot.
#include "UnitFirmware/Core/Audio/Blocks/MixChannel.h"

#include "Common/ChannelMapper/AudioSource.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Audio/Blocks/Compressor.h"
#include "UnitFirmware/Core/Audio/Blocks/CompressorModels.h"
#include "UnitFirmware/Core/Audio/Blocks/Delay.h"
#include "UnitFirmware/Core/Audio/Blocks/GraphicEQUnit.h"
#include "UnitFirmware/Core/Audio/Blocks/Insert.h"
#include "UnitFirmware/Core/Audio/Blocks/Limiter.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainSelect.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Hardware/FPGAMixProcManager.h"
#include "UnitFirmware/Core/Root/Orvel/AudioCoreDMOrvel.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/unit/RecordingDelayUnit.h"
#include "tests/support/unit/RecordingFDSPDriver.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using vntest::cBlockTestBench;
using vntest::cFrameworkScope;
using vntest::cRecordingDelayUnit;
using vntest::cRecordingEventLogger;
using vntest::cRecordingFDSPDriver;
using vntest::cRecordingNetObject;
using vntest::sSeenMessage;
using vntest::tBytes;
using vntest::Word;

// The objects number their parameters from zero, and messages carry them offset by PARAMETER_BASE;
// these are the method numbers as sent and received.
constexpr UWORD kInsertBypass = PARAMETER_BASE + cInsertNetObject::kBypass;
constexpr UWORD kInsertAssigned = PARAMETER_BASE + cInsertNetObject::kAssigned;
constexpr UWORD kDelayAmount = PARAMETER_BASE + cDelay::kAmount;
constexpr UWORD kLimiterThreshold = PARAMETER_BASE + cLimiter::kThreshold;
constexpr UWORD kGEQFader = PARAMETER_BASE + cGraphicEQUnit::kFader;
constexpr UWORD kGEQSettings = PARAMETER_BASE + cGraphicEQUnit::kSettings;
constexpr UWORD kPEQBypass = PARAMETER_BASE + cParametricEQ::kBypass;
constexpr UWORD kPEQSet = PARAMETER_BASE + cParametricEQ::kParametricSet;
constexpr UWORD kSelectSource = PARAMETER_BASE + cSideChainSelect::kSource;
constexpr UWORD kCompressorThreshold = PARAMETER_BASE + sCompressorLayout::kThreshold;

// Walks the registry upwards from firstHandle and collects the names of the registered objects, so
// the result is in handle order. The build test reads that as construction order, which holds
// while new objects get rising handles. The bound of 60000 fits a 16-bit UWORD, so the counter can
// reach it and end the loop.
std::vector<std::string> NamesSince(UWORD firstHandle)
{
    std::vector<std::string> names;
    for (UWORD handle = firstHandle; handle < 60000; ++handle)
        if (gRegistryRouter->GetObject(handle))
            names.push_back(gRegistryRouter->GetObjectName(handle));
    return names;
}

// Gives one past the highest registered handle below 60000, ignoring gaps: with handles 1, 2 and 7
// in use it returns 8, and with none it returns 1. Taken before a build, it tells NamesSince where
// to start so that the bench's own objects stay out of the list.
UWORD NextHandle()
{
    UWORD last = 0;
    for (UWORD handle = 1; handle < 60000; ++handle)
        if (gRegistryRouter->GetObject(handle))
            last = handle;
    return UWORD(last + 1);
}

// Builds one channel over a recording DSP driver, a recording delay unit and the bench's
// non-volatile store. Each test calls Make itself, so that it can choose the reset flag and
// rebuild over a closed and reopened store.
class MixChannelBench : public cBlockTestBench
{
protected:
    void SetUp() override
    {
        cBlockTestBench::SetUp();
        cPollLockGuard lock;
        // Make hands this manager to the channel as a raw pointer, so it must exist before the
        // first Make and outlive mChannel.
        mManager = std::make_unique<cFPGAMixProcManager>(&mDsp);
    }
    // Releases the channel while the manager, the delay unit and the store it was built over still
    // exist.
    void TearDown() override { mChannel.reset(); }

    // Builds the channel from the start of the store. Release the previous channel first: the new
    // one is built before the assignment drops the old pointer, so two channels would otherwise
    // hold the same cells for a moment.
    void Make(bool reset, const std::string& name = "Zone 01", UBYTE mix = 0, bool xOverWay = false)
    {
        // Rewinding the allocation makes the blocks take their cells from the start again, so a
        // rebuilt channel finds what its predecessor stored. Without it, a second build in one
        // open store would take fresh cells behind the first.
        mStore->SetAllocatedBytes(0);
        mChannel = MakeNetObject<cMixChannel>(name.c_str(), mix, *mStore, false, mManager.get(), &mDelayUnit, nullptr,
                                              reset, xOverWay, UBYTE(xOverWay ? 3 : 0), UBYTE(xOverWay ? 1 : 0));
    }
    /// One subscription of mEditor to each block, in the chain's held order.
    void SubscribeToEveryBlock()
    {
        Subscribe(*mChannel->GetParametricEQDriver()->GetParametricEQ(), mEditor, kPEQBypass);
        // The GEQ-PEQ informs mOther instead, which keeps its messages out of the block order that
        // ResetRunsTheBlocksInOrder reads from mEditor.
        Subscribe(*mChannel->GetGeqPeqDriver()->GetParametricEQ(), mOther, kPEQBypass);
        Subscribe(*mChannel->GetGraphicEQDriver()->GetUnit(), mEditor, kGEQSettings);
        Subscribe(*mChannel->GetCompressorDriver()->GetCompressor(), mEditor, kCompressorThreshold);
        Subscribe(*mChannel->GetSideChainSelectDriver()->GetSelect(), mEditor, kSelectSource);
        Subscribe(*mChannel->GetInsertDriver()->GetInsert(), mEditor, kInsertBypass);
        Subscribe(*mChannel->GetMixDelayDriver()->GetDelay(), mEditor, kDelayAmount);
        Subscribe(*mChannel->GetLimiterDriver()->GetLimiter(), mEditor, kLimiterThreshold);
    }
    /// Gives every block a setting away from its defaults (but the key select, which needs a
    /// channel mapper to take another source).
    void ChangeEveryBlock()
    {
        Send(*mChannel->GetInsertDriver()->GetInsert(), kInsertBypass, {1}, mOther);
        Send(*mChannel->GetParametricEQDriver()->GetParametricEQ(), kPEQBypass, {1}, mOther);
        Send(*mChannel->GetGeqPeqDriver()->GetParametricEQ(), kPEQBypass, {1}, mEditor);
        // Gains travel as words offset by 0x8000: 0x8000 + 6 * 256 = 34304 means +1536.
        Send(*mChannel->GetGraphicEQDriver()->GetUnit(), UWORD(kGEQFader + 4), Word(0x8000 + 6 * 256), mOther);
        Tick();
        // 0x8000 - 2560 = 30208 goes out, and GetThreshold gives back the signed -2560. The
        // limiter's -1536 travels the same way, while the delay's 480 has no offset.
        Send(*mChannel->GetCompressorDriver()->GetCompressor(), kCompressorThreshold, Word(0x8000 - 2560), mOther);
        Send(*mChannel->GetMixDelayDriver()->GetDelay(), kDelayAmount, Word(480), mOther);
        Send(*mChannel->GetLimiterDriver()->GetLimiter(), kLimiterThreshold, Word(0x8000 - 1536), mOther);
    }
    // Reads the blocks back through their getters, against the values of ChangeEveryBlock or
    // against the defaults. The key select is not checked, because ChangeEveryBlock leaves it
    // alone.
    void ExpectEveryBlockChanged(bool changed)
    {
        EXPECT_EQ(mChannel->GetInsertDriver()->GetInsert()->GetBypass(), changed);
        EXPECT_EQ(mChannel->GetParametricEQDriver()->GetParametricEQ()->GetBypass(), changed);
        EXPECT_EQ(mChannel->GetGeqPeqDriver()->GetParametricEQ()->GetBypass(), changed);
        // GetFader returns the word with its 0x8000 offset still in it, while the two threshold
        // getters return signed values.
        EXPECT_EQ(mChannel->GetGraphicEQDriver()->GetUnit()->GetFader(4), changed ? 0x8000 + 6 * 256 : 0x8000);
        // With changed false this asks for a threshold other than -2560, not for a particular
        // default.
        EXPECT_EQ(mChannel->GetCompressorDriver()->GetCompressor()->GetThreshold() == -2560, changed);
        EXPECT_EQ(mChannel->GetMixDelayDriver()->GetDelay()->GetDelay(), changed ? 480 : 0);
        EXPECT_EQ(mChannel->GetLimiterDriver()->GetLimiter()->GetThreshold(), changed ? -1536 : 0);
    }

    // The order of these members matters: destruction runs backwards, so the channel goes before
    // the manager, and the manager before the driver it points to.
    cRecordingFDSPDriver mDsp;
    cRecordingDelayUnit mDelayUnit;
    std::unique_ptr<cFPGAMixProcManager> mManager;
    tNetObjectPtr<cMixChannel> mChannel;
};

// The blocks take their names and cells in the processor's order; then both getters' processor is
// told to push.
TEST_F(MixChannelBench, BuildsItsChainInTheCellsOrder)
{
    // Must be read before Make, or the list would miss the channel's blocks.
    const UWORD first = NextHandle();
    mDsp.Clear();
    Make(false, nMixChannelNames::XOverWay(2, 2, 3), 9, true);
    // Each name is the block's kind, a comma and the channel's name. The side chain select comes
    // straight after its compressor, and the insert is built first although Reset reaches it
    // later.
    EXPECT_EQ(NamesSince(first),
              (std::vector<std::string>{"Insert, XOver Zone 02 Way 02 - 03", "Parametric EQ, XOver Zone 02 Way 02 - 03",
                                        "GEQ-PEQ, XOver Zone 02 Way 02 - 03", "GEQ, XOver Zone 02 Way 02 - 03",
                                        "Compressor, XOver Zone 02 Way 02 - 03",
                                        "Compressor side chain, XOver Zone 02 Way 02 - 03",
                                        "Mix Delay, XOver Zone 02 Way 02 - 03", "Limiter, XOver Zone 02 Way 02 - 03"}));
    EXPECT_EQ(nMixChannelNames::Zone(3), "Zone 03");
    EXPECT_EQ(nMixChannelNames::UnusedMix(41), "Unused Mix 41");

    // Each block's start sentinel, in order, in the unaligned store.
    const UWORD sentinels[] = {cInsertNetObject::kStartSentinel, cParametricEQ::kStartSentinel,
                               cParametricEQ::kStartSentinel,    cGraphicEQUnit::kStartSentinel,
                               cCompressor::kStartSentinel,      cSideChainSelect::kStartSentinel,
                               cDelay::kStartSentinel,           cLimiter::kStartSentinel};
    qint64 at = 0;
    for (UWORD sentinel : sentinels) {
        while (at + 2 <= mStore->AllocatedBytes()) {
            UWORD value = 0;
            // A sentinel may lie at an odd offset, so the two bytes are copied out instead of
            // being read through a UWORD pointer.
            std::memcpy(&value, mStore->StartAddress() + at, 2);
            if (value == sentinel)
                break;
            ++at;
        }
        EXPECT_LT(at, mStore->AllocatedBytes()) << sentinel;
        // Stepping past the match makes the next search begin behind it, so the second parametric
        // EQ sentinel cannot match the first one's bytes again.
        at += 2;
    }

    // The blocks write the mix's own words; the crossover way's EQ knows its way.
    const std::vector<cRecordingFDSPDriver::sCall> calls = mDsp.Calls();
    // An ASSERT, because with fewer than two calls size() - 2 would wrap round and index outside
    // the vector.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], cRecordingFDSPDriver::Call(cRecordingFDSPDriver::eCall::ForceUpdate));
    EXPECT_EQ(calls.back(), cRecordingFDSPDriver::Call(cRecordingFDSPDriver::eCall::ForceUpdate));
    EXPECT_TRUE(mChannel->GetParametricEQDriver()->GetParametricEQ()->IsCrossover());
    // Each mix has 256 words, so mix 9 starts at 2304. The main EQ is then at 2307 and the GEQ-PEQ
    // 40 words on at 2347; the insert sends at 2516, returns at 2305 and has its dry word at 2306.
    EXPECT_EQ(mChannel->GetParametricEQDriver()->GetBaseAddress(), 9 * 256 + 3);
    EXPECT_EQ(mChannel->GetGeqPeqDriver()->GetBaseAddress(), 9 * 256 + 43);
    EXPECT_FALSE(mChannel->GetGeqPeqDriver()->GetParametricEQ()->IsEnabled());
    EXPECT_EQ(mChannel->GetInsertDriver()->GetSendAddress(), 9 * 256 + 212);
    EXPECT_EQ(mChannel->GetInsertDriver()->GetReturnAddress(), 9 * 256 + 1);
    EXPECT_EQ(mChannel->GetInsertDriver()->GetDryAddress(), 9 * 256 + 2);
    for (int t = 0; t < 4; ++t)
        Tick();
    // Mix 9 uses entry 64 + 9 = 73 of the delay unit, and the last write there carries 0, the
    // delay of a channel that was never changed.
    EXPECT_EQ(mDelayUnit.mWrites.back(), (cRecordingDelayUnit::sWrite{64 + 9, 0}));
}

// Built, stored and rebuilt: kept across a restart; rebuilt with the reset flag over the same
// cells, every block starts from its defaults and the layout takes no more room.
TEST_F(MixChannelBench, StoredRebuiltAndResetInTheSameCells)
{
    Make(false);
    // The byte count of the first build is the yardstick: each later build, with or without the
    // reset flag, must allocate exactly as much, or stored cells would no longer line up with
    // their blocks.
    const qint64 size = mStore->AllocatedBytes();
    EXPECT_EQ(mStore->VolatileCellCount(), 0u) << "every cell is kept";
    ChangeEveryBlock();
    ExpectEveryBlockChanged(true);
    // The channel must let go of its cells before the store closes. Closing and reopening then
    // stands for a restart.
    mChannel.reset();
    CloseStore();

    OpenStore();
    Make(false);
    ExpectEveryBlockChanged(true);
    EXPECT_EQ(mStore->AllocatedBytes(), size);

    mChannel.reset();
    // The store stays open here, so the changed values are still in the cells when the reset flag
    // makes the blocks ignore them.
    Make(true);
    ExpectEveryBlockChanged(false);
    EXPECT_EQ(mStore->AllocatedBytes(), size);
    // This second restart, now without the flag, shows that the defaults were written to the cells
    // and not merely held by the blocks of the reset build.
    mChannel.reset();
    CloseStore();
    OpenStore();
    Make(false);
    ExpectEveryBlockChanged(false);
}

// Reset runs the blocks in the chain's reset order, each informing as it does.
TEST_F(MixChannelBench, ResetRunsTheBlocksInOrder)
{
    Make(false);
    ChangeEveryBlock();
    // Subscribing after the changes keeps their messages out of what the subscribers receive.
    SubscribeToEveryBlock();
    // These marks are taken just before Reset, so that what arrived while subscribing is not
    // counted as part of the reset.
    const size_t editorFrom = mEditor.Received().size();
    const size_t otherFrom = mOther.Received().size();
    mChannel->Reset();
    Deliver();
    ExpectEveryBlockChanged(false);

    const UWORD peq = mChannel->GetParametricEQDriver()->GetParametricEQ()->GetHandle();
    const UWORD geq = mChannel->GetGraphicEQDriver()->GetUnit()->GetHandle();
    const UWORD compressor = mChannel->GetCompressorDriver()->GetCompressor()->GetHandle();
    const UWORD select = mChannel->GetSideChainSelectDriver()->GetSelect()->GetHandle();
    const UWORD insert = mChannel->GetInsertDriver()->GetInsert()->GetHandle();
    const UWORD delay = mChannel->GetMixDelayDriver()->GetDelay()->GetHandle();
    const UWORD limiter = mChannel->GetLimiterDriver()->GetLimiter()->GetHandle();
    std::vector<UWORD> order;
    const std::vector<sSeenMessage> seen = mEditor.Received();
    // Neighbouring messages from one block fold into one entry: peq, peq, geq becomes peq, geq. A
    // block that informed again after another had started would appear twice and fail the
    // comparison.
    for (size_t i = editorFrom; i < seen.size(); ++i)
        if (order.empty() || order.back() != seen[i].source)
            order.push_back(seen[i].source);
    // The reset order is not the build order: the insert comes after the side chain select here,
    // but is built first.
    EXPECT_EQ(order, (std::vector<UWORD>{peq, geq, compressor, select, insert, delay, limiter}));
    EXPECT_GT(mOther.Received().size(), otherFrom) << "the GEQ-PEQ informed its bypass";
}

TEST_F(MixChannelBench, SafesReachTheirBlocks)
{
    Make(false);
    // After Reset the flags let recall through, as the blocks expected true below show; the three
    // cleared flags are the safes under test.
    sMixSceneSafeRecallFilter filter;
    filter.Reset();
    filter.mInserts = false;
    filter.mGEQ = false;
    filter.mLimiter = false;
    mChannel->RecallFilterChanged(filter);
    EXPECT_FALSE(mChannel->GetInsertDriver()->GetInsert()->GetRecallFilter());
    EXPECT_TRUE(mChannel->GetParametricEQDriver()->GetParametricEQ()->GetRecallFilter());
    // The single mGEQ flag governs both the graphic EQ and the GEQ-PEQ, while the main parametric
    // EQ keeps its own setting.
    EXPECT_FALSE(mChannel->GetGeqPeqDriver()->GetParametricEQ()->GetRecallFilter());
    EXPECT_FALSE(mChannel->GetGraphicEQDriver()->GetUnit()->GetRecallFilter());
    EXPECT_TRUE(mChannel->GetCompressorDriver()->GetCompressor()->GetRecallFilter());
    EXPECT_TRUE(mChannel->GetSideChainSelectDriver()->GetSelect()->GetRecallFilter());
    EXPECT_TRUE(mChannel->GetMixDelayDriver()->GetDelay()->GetRecallFilter());
    EXPECT_FALSE(mChannel->GetLimiterDriver()->GetLimiter()->GetRecallFilter());

    // The crossover flag reaches every block but the insert.
    mChannel->XOverRecallFilterChanged(true);
    EXPECT_FALSE(mChannel->GetInsertDriver()->GetInsert()->GetRecallFilter());
    // The GEQ-PEQ, the graphic EQ and the limiter were false above and must have turned true; the
    // other four were true already. The insert stays false from the earlier filter.
    for (const cProcessingBlock* block : std::vector<const cProcessingBlock*>{
             mChannel->GetParametricEQDriver()->GetParametricEQ(), mChannel->GetGeqPeqDriver()->GetParametricEQ(),
             mChannel->GetGraphicEQDriver()->GetUnit(), mChannel->GetCompressorDriver()->GetCompressor(),
             mChannel->GetSideChainSelectDriver()->GetSelect(), mChannel->GetMixDelayDriver()->GetDelay(),
             mChannel->GetLimiterDriver()->GetLimiter()})
        EXPECT_TRUE(block->GetRecallFilter()) << block->GetName();
}

// ---- The channel mapper's zone-insert patches reach the zone's mix channel ----

TEST(MixChannelInAudioCore, AZoneInsertPatchAssignsTheMixChannelsInsert)
{
    cFrameworkScope framework{true};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    cNonVolatileStorageManager storage(dir.path() + QStringLiteral("/NonVolatileRamFile"), 0x200000, false, true);
    cMixerConfiguration configuration(64, 64);
    configuration.SetNumberOfZones(8);
    vntest::cRecordingSPIMaster spi;
    vntest::cRecordingGPIODriver gpio;
    cRecordingEventLogger log;
    std::unique_ptr<cAudioCoreDM> core;
    {
        cPollLockGuard lock;
        core = std::make_unique<cAudioCoreDMOrvel>(&spi, &gpio, storage, configuration, nullptr, nullptr);
        core->Initialise(nullptr, nullptr);
        ASSERT_NE(core->GetFPGAMixProcManager(), nullptr);
        ASSERT_NE(core->GetFPGADelayUnit(), nullptr);
    }
    // The factory made the configured zones' mix channels.
    cMixChannel* channel = core->GetMixChannel(2);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetName(), "Zone 03");
    cRecordingNetObject editor{"SM Insert", 4};
    cInsertNetObject& insert = *channel->GetInsertDriver()->GetInsert();
    insert.AddObjectToInformList(0, editor.GetHandle(), kInsertAssigned, kInsertAssigned, 0, 0, false);
    cFrameworkScope::PollAll();

    // Sends the whole zone-insert return table as one message from the editor, then polls until it
    // is handled. Entry 2 carries the given source and the others carry kNoAudioSource, so each
    // call also states that the other zones have no patch.
    const auto patch = [&](const sAudioSource& source) {
        cChannelMapper& mapper = *core->GetChannelMapper();
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mapper.GetHandle());
        message.SetSource(editor.GetHandle());
        message.SetMethod(cChannelMapper::PatchTableMethod(cChannelMapper::PATCH_TABLE_ZONE_INSERT_RETURNS));
        for (UWORD i = 0; i < mapper.GetPatchTableSize(cChannelMapper::PATCH_TABLE_ZONE_INSERT_RETURNS); ++i)
            AppendAudioSource(message, i == 2 ? source : kNoAudioSource);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    };
    patch({AUDIO_SOURCE_LOCAL_INPUT, 3});
    EXPECT_TRUE(insert.GetAssigned());
    patch(kNoAudioSource);
    EXPECT_FALSE(insert.GetAssigned());
    std::vector<tBytes> informed;
    for (const sSeenMessage& seen : editor.Received())
        if (seen.method == kInsertAssigned)
            informed.push_back(seen.payload);
    // Exactly two messages, one for each change of state: assigned by the first patch, unassigned
    // by the second.
    EXPECT_EQ(informed, (std::vector<tBytes>{{1}, {0}}));
    ASSERT_NE(core->GetMixChannel(3), nullptr);
    EXPECT_FALSE(core->GetMixChannel(3)->GetInsertDriver()->GetInsert()->GetAssigned()) << "only zone 3's patch";
    // An index far beyond the configured zones gives a null pointer, so callers have to check the
    // result.
    EXPECT_EQ(core->GetMixChannel(200), nullptr);

    cPollLockGuard lock;
    // Released by hand so that it happens under the lock: at the end of the scope the lock,
    // declared later, would be gone before core was destroyed.
    core.reset();
}

} // namespace

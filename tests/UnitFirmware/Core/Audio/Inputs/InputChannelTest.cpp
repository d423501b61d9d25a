// One input's chain over a temporary non-volatile file, the real channel mapper and system
// builder, and recording DSP and delay fakes: the blocks it builds and the order of their cells,
// where each writes, what survives a restart, and its reset, stereo and scene-safe hand-offs.
#include "UnitFirmware/Core/Audio/Inputs/InputChannel.h"

#include "AES-Standards/Convert.h"
#include "Common/ChannelMapper/AudioSource.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Audio/Blocks/Compressor.h"
#include "UnitFirmware/Core/Audio/Blocks/Delay.h"
#include "UnitFirmware/Core/Audio/Blocks/DirectOutput.h"
#include "UnitFirmware/Core/Audio/Blocks/Gate.h"
#include "UnitFirmware/Core/Audio/Blocks/Insert.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQUnit.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainSelect.h"
#include "UnitFirmware/Core/Audio/Blocks/StereoImage.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingDelayUnit.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vntest;

constexpr UBYTE kChannel = 5;
constexpr UWORD kBase = kChannel * 128;

/// Every registered object's name from handle first on, in handle (creation) order (a
/// handle is not reused while the registry has free ones).
std::vector<std::string> NamesFrom(UWORD first)
{
    std::vector<std::string> names;
    for (UWORD handle = first; handle < 60000; ++handle)
        if (gRegistryRouter->GetObject(handle))
            names.push_back(gRegistryRouter->GetObjectName(handle));
    return names;
}

/// What the direct output follows on the unit's "Mixer" (the input's fader 0x7000 + n, mute
/// 0x7080 + n, total gain 0x70C0 + n): answers each sync-up with 0 dB and not muted.
class cStandInMixer : public cNetObject
{
public:
    cStandInMixer()
        : cNetObject("Mixer", 0x6100, false, false)
    {
    }
    ~cStandInMixer() override { Unregister(); }

    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(destinationMethod);
        if (sourceMethod >= 0x7080 && sourceMethod < 0x70C0) {
            mReplyMessage.SetLength(1);
            mReplyMessage.SetDataBufferUBYTE(0, 0);
        } else {
            mReplyMessage.SetLength(2);
            mReplyMessage.SetDataBufferUWORD(0x8000, 0);
        }
        SyscallSendMessage(mReplyMessage);
    }
};

/// A 64-channel unit's input processor, delay unit and channel mapper, and one input channel
/// over them.
class InputChannelBench : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mPath = mDir.path() + QStringLiteral("/NonVolatileRamFile");
        mProcessor = std::make_unique<cFPGAInputProc>(&mDsp);
        OpenStorage();
    }
    void TearDown() override { Stop(); }

    void OpenStorage()
    {
        mStorage = std::make_unique<cNonVolatileStorageManager>(mPath, 0x40000, false, true);
        cPollLockGuard lock;
        mMapper = std::make_unique<cChannelMapper>(*mStorage, mConfiguration, nullptr, UBYTE(64), UBYTE(64), true,
                                                   EXPANSION_MODULE_NONE, false);
    }
    void Build(UBYTE channel = kChannel, bool stereo = false)
    {
        mCellsFrom = (mStorage->AllocatedBytes() + 7) & ~qint64(7);
        cPollLockGuard lock;
        mChannel = std::make_unique<cInputChannel>(nullptr, channel, *mStorage, stereo, mProcessor.get(), &mDelays,
                                                   mMapper.get());
    }
    /// The unit stops: the channel and the mapper go, then the storage, which writes the file.
    void Stop()
    {
        cPollLockGuard lock;
        mChannel.reset();
        mMapper.reset();
        mStorage.reset();
    }
    /// The channel's cells as the file holds them.
    QByteArray Cells() const
    {
        return QByteArray(reinterpret_cast<const char*>(mStorage->StartAddress()) + mCellsFrom,
                          int(mStorage->AllocatedBytes() - mCellsFrom));
    }
    void Send(const cNetObject& to, UWORD parameter, const std::vector<UBYTE>& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(to.GetHandle());
        message.SetSource(mEditor.GetHandle());
        message.SetMethod(UWORD(PARAMETER_BASE + parameter));
        vntest::AppendPayload(message, payload);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }
    static std::vector<UBYTE> Word(UWORD value) { return {UBYTE(value >> 8), UBYTE(value)}; }

    cDigitalAttenuator& Attenuator() { return *mChannel->GetAttenuatorDriver()->GetAttenuator(); }
    cGate& Gate() { return *mChannel->GetGateDriver()->GetGate(); }
    cDelay& Delay() { return *mChannel->GetDelayDriver()->GetDelay(); }
    cSideChainSelect& GateSelect() { return *mChannel->GetGateSideChainSelectDriver()->GetSelect(); }
    cSideChainSelect& CompressorSelect() { return *mChannel->GetCompressorSideChainSelectDriver()->GetSelect(); }

    cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    QString mPath;
    cFrameworkScope mFramework{true};
    cRecordingNetObject mEditor{"SM Editor", 4};
    tNetObjectPtr<cStandInMixer> mMixer = MakeNetObject<cStandInMixer>();
    cRecordingFDSPDriver mDsp;
    cRecordingDelayUnit mDelays;
    cMixerConfiguration mConfiguration{64, 64};
    std::unique_ptr<cFPGAInputProc> mProcessor;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cChannelMapper> mMapper;
    std::unique_ptr<cInputChannel> mChannel;
    qint64 mCellsFrom = 0;
};

// The blocks are built trim first and delay last: their names in registry order, their cells'
// start sentinels in the same order (the compressor's key filter keeps its cells ahead of the
// compressor's), and every word written inside the channel's own 128-word block.
TEST_F(InputChannelBench, BuildsItsBlocksInTheOrderOfTheirCells)
{
    const size_t before = NamesFrom(1).size();
    mDsp.Clear();
    Build();
    std::vector<std::string> made = NamesFrom(1);
    made.erase(made.begin(), made.begin() + long(before));
    EXPECT_EQ(made, (std::vector<std::string>{"Digital Attenuator Input Channel 06", "Stereo Image Input Channel 06",
                                              "SCF Gate, Input Channel 06", "Gate Input Channel 06",
                                              "Insert 1, Input Channel 06", "Parametric EQ, Input Channel 06",
                                              "Compressor Input Channel 06", "Direct Output, Input Channel 06",
                                              "Insert 2, Input Channel 06", "Gate side chain, Input Channel 06",
                                              "Compressor side chain, Input Channel 06", "Delay, Input Channel 06"}));

    const UWORD sentinels[] = {cDigitalAttenuator::SENTINEL_BEGINNING,
                               cStereoImage::kStartSentinel,
                               cSideChainPEQUnit::kStartSentinel,
                               cGate::kStartSentinel,
                               cInsertNetObject::kStartSentinel,
                               cParametricEQ::kStartSentinel,
                               cSideChainPEQUnit::kStartSentinel,
                               cCompressor::kStartSentinel,
                               cDirectOutput::kStartSentinel,
                               cInsertNetObject::kStartSentinel,
                               cSideChainSelect::kStartSentinel,
                               cSideChainSelect::kStartSentinel,
                               cDelay::kStartSentinel};
    const QByteArray cells = Cells();
    int offset = 0;
    for (UWORD sentinel : sentinels) {
        while (offset + 2 <= cells.size()) {
            UWORD value = 0;
            std::memcpy(&value, cells.constData() + offset, sizeof value);
            if (value == sentinel)
                break;
            offset += 8;
        }
        EXPECT_LT(offset, cells.size()) << "no cells with sentinel " << sentinel << " after the previous block's";
        offset += 8;
    }
    ASSERT_EQ(offset % 8, 0);
    // The first cell is the trim's.
    UWORD first_sentinel = 0;
    std::memcpy(&first_sentinel, cells.constData(), sizeof first_sentinel);
    EXPECT_EQ(first_sentinel, cDigitalAttenuator::SENTINEL_BEGINNING);

    for (const cRecordingFDSPDriver::sCall& command : mDsp.Commands()) {
        if (command.mProcessor != FDSP_INPUT_PROCESSOR || command.mAddress >= 0xE000)
            continue;
        EXPECT_GE(command.mAddress, kBase);
        EXPECT_LT(command.mAddress + command.mWords.size(), kBase + 128u) << command.mAddress;
    }
    EXPECT_TRUE(mDsp.Calls().back() == cRecordingFDSPDriver::Call(cRecordingFDSPDriver::eCall::ForceUpdate))
        << "the chain's words go out together once it is built";
    // The delay line follows on the ticks.
    for (int tick = 0; tick < 5; ++tick) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    }
    ASSERT_FALSE(mDelays.mWrites.empty());
    EXPECT_EQ(mDelays.mWrites.back().mLine, kChannel);
}

// Channel 5 writes its trim to 643, its direct-output level to 736 and its EQ from 664; the
// inserts, the key filter and the compressor take their places in the same block.
TEST_F(InputChannelBench, EachBlockWritesAtItsAddress)
{
    Build();
    EXPECT_EQ(mChannel->GetAttenuatorDriver()->GetAddress(), 643);
    EXPECT_EQ(mChannel->GetParametricEQDriver()->GetBaseAddress(), 664);
    EXPECT_EQ(mChannel->GetSideChainPEQDriver()->GetBase(), 644);
    EXPECT_EQ(mChannel->GetGateDriver()->GetBase(), 640);
    EXPECT_EQ(mChannel->GetCompressorDriver()->GetSideChainBase(), 704);
    EXPECT_EQ(mChannel->GetCompressorDriver()->GetChannel(), kChannel);
    const cInsertDriver& insert1 = *mChannel->GetInsert1Driver();
    const cInsertDriver& insert2 = *mChannel->GetInsert2Driver();
    EXPECT_EQ((std::vector<UWORD>{insert1.GetSendAddress(), insert1.GetReturnAddress(), insert1.GetDryAddress()}),
              (std::vector<UWORD>{734, 662, 663}));
    EXPECT_EQ((std::vector<UWORD>{insert2.GetSendAddress(), insert2.GetReturnAddress(), insert2.GetDryAddress()}),
              (std::vector<UWORD>{735, 732, 733}));

    mDsp.Clear();
    mChannel->GetDirectOutputDriver()->SetTrim(-2560);
    bool written = false;
    mDsp.Word(FDSP_INPUT_PROCESSOR, 736, &written);
    EXPECT_TRUE(written);
    mDsp.Clear();
    Send(Attenuator(), cDigitalAttenuator::kTrim, Word(GainToUWORD(-1280)));
    mDsp.Word(FDSP_INPUT_PROCESSOR, 643, &written);
    EXPECT_TRUE(written);
    EXPECT_EQ(mDsp.Word(FDSP_INPUT_PROCESSOR, 643), cDigitalAttenuatorDriver::Coefficient(-1280, false));
}

// The stereo image's half follows the channel number alone; the stereo flag reaches the image,
// the direct output and both key selects.
TEST_F(InputChannelBench, TheImageHalfFollowsTheChannelNumber)
{
    const struct
    {
        UBYTE channel;
        bool stereo;
        bool left;
    } cases[] = {{4, false, true}, {4, true, true}, {5, false, false},
                 {5, true, false}, {0, true, true}, {63, true, false}};
    for (const auto& c : cases) {
        Build(c.channel, c.stereo);
        EXPECT_EQ(mChannel->GetStereoImageDriver()->IsLeft(), c.left) << int(c.channel) << " " << c.stereo;
        EXPECT_EQ(mChannel->GetStereoImageDriver()->GetStereoImage()->IsStereo(), c.stereo);
        EXPECT_EQ(mChannel->GetDirectOutputDriver()->GetDirectOutput()->IsStereo(), c.stereo);
        EXPECT_EQ(GateSelect().GetStereo(), c.stereo);
        EXPECT_EQ(CompressorSelect().GetStereo(), c.stereo);
        EXPECT_EQ(mChannel->GetChannel(), c.channel);
        cPollLockGuard lock;
        mChannel.reset();
    }
}

// What a client set is found again when the unit starts over the same file, and the channel's
// cells are left byte for byte as they were (no block met a wrong sentinel and loaded defaults).
TEST_F(InputChannelBench, WhatWasSetIsFoundAfterARestart)
{
    Build();
    Send(Attenuator(), cDigitalAttenuator::kTrim, Word(GainToUWORD(-1536)));
    Send(Attenuator(), cDigitalAttenuator::kCompensation, {1});
    Send(Gate(), cGate::kThreshold, Word(GainToUWORD(-5120)));
    Send(Delay(), cDelay::kAmount, Word(480));
    Send(*mChannel->GetInsert2Driver()->GetInsert(), cInsertNetObject::kBypass, {1});
    ASSERT_EQ(Attenuator().GetTrim(), -1536);
    const QByteArray saved = Cells();
    Stop();

    OpenStorage();
    Build();
    EXPECT_EQ(Attenuator().GetTrim(), -1536);
    EXPECT_TRUE(Attenuator().IsCompensating());
    EXPECT_EQ(Gate().GetThreshold(), -5120);
    EXPECT_EQ(Delay().GetDelay(), 480);
    EXPECT_TRUE(mChannel->GetInsert2Driver()->GetInsert()->GetBypass());
    EXPECT_FALSE(mChannel->GetInsert1Driver()->GetInsert()->GetBypass());
    EXPECT_EQ(Cells(), saved);
}

// A reset brings every block back to its defaults in the chain's reset order: EQ, trim, image,
// key filter, gate, compressor, direct output, inserts; the trim's compensation ends up off.
TEST_F(InputChannelBench, ResetRestoresEveryBlockInItsOrder)
{
    Build(kChannel, true);
    Send(Attenuator(), cDigitalAttenuator::kCompensation, {1});
    Send(Attenuator(), cDigitalAttenuator::kTrim, Word(GainToUWORD(-2560)));
    Send(Attenuator(), cDigitalAttenuator::kMute, {1});
    Send(Gate(), cGate::kThreshold, Word(GainToUWORD(-5120)));
    Send(Delay(), cDelay::kAmount, Word(480));
    Send(*mChannel->GetStereoImageDriver()->GetStereoImage(), cStereoImage::kWidth, Word(40));
    Send(*mChannel->GetInsert1Driver()->GetInsert(), cInsertNetObject::kBypass, {1});
    mChannel->GetCompressorDriver()->GetCompressor()->SetRecallFilter(true);
    ASSERT_TRUE(Attenuator().IsCompensating());

    mDsp.Clear();
    mChannel->Reset();
    EXPECT_FALSE(Attenuator().IsCompensating());
    EXPECT_EQ(Attenuator().GetTrim(), 0);
    EXPECT_FALSE(Attenuator().IsMuted());
    EXPECT_EQ(Gate().GetThreshold(), cGate::kGateDefaults.mThreshold);
    EXPECT_EQ(Delay().GetDelay(), 0);
    EXPECT_EQ(mChannel->GetStereoImageDriver()->GetStereoImage()->GetWidth(), cStereoImage::kDefaultWidth);
    EXPECT_FALSE(mChannel->GetInsert1Driver()->GetInsert()->GetBypass());
    EXPECT_EQ(mChannel->GetCompressorDriver()->GetCompressor()->GetCompressType(), 1u);
    EXPECT_TRUE(Delay().GetBypass());

    // The blocks' words by where they sit in the channel's block, in the order first written.
    const auto block = [](UWORD offset) -> std::string {
        if (offset <= 1)
            return "image";
        if (offset == 3)
            return "trim";
        if (offset >= 4 && offset <= 13)
            return "key filter";
        if (offset >= 14 && offset <= 21)
            return "gate";
        if (offset >= 24 && offset <= 63)
            return "eq";
        if (offset >= 64 && offset <= 91)
            return "compressor";
        if (offset == 96)
            return "direct output";
        if (offset == 22 || offset == 23 || offset == 94)
            return "insert 1";
        return "other";
    };
    std::vector<std::string> order;
    for (const cRecordingFDSPDriver::sCall& command : mDsp.Commands()) {
        if (command.mProcessor != FDSP_INPUT_PROCESSOR || command.mAddress < kBase || command.mAddress >= kBase + 128)
            continue;
        const std::string name = block(UWORD(command.mAddress - kBase));
        if (std::find(order.begin(), order.end(), name) == order.end())
            order.push_back(name);
    }
    // The direct output, the inserts and the delay write through their own paths (an enabled
    // output, the ticks); their defaults are checked by value above.
    EXPECT_EQ(order, (std::vector<std::string>{"eq", "trim", "image", "key filter", "gate", "compressor"}));
}

// A key select reloads its defaults only when its stereo flag changes.
TEST_F(InputChannelBench, SetStereoReloadsOnlyAKeySelectWhoseFlagChanges)
{
    Build(4, true);
    const std::vector<UBYTE> input9{UBYTE(AUDIO_CHANNEL_INPUT), 8};
    Send(GateSelect(), cSideChainSelect::kSource, input9);
    Send(CompressorSelect(), cSideChainSelect::kSource, input9);
    ASSERT_EQ(GateSelect().GetSourceChannel(), 8);

    mChannel->SetStereo(true);
    EXPECT_EQ(GateSelect().GetSourceChannel(), 8);
    EXPECT_EQ(CompressorSelect().GetSourceChannel(), 8);
    EXPECT_TRUE(mChannel->GetStereoImageDriver()->GetStereoImage()->IsStereo());

    mChannel->SetStereo(false);
    EXPECT_FALSE(GateSelect().GetStereo());
    EXPECT_NE(GateSelect().GetSourceChannel(), 8);
    EXPECT_NE(CompressorSelect().GetSourceChannel(), 8);
    EXPECT_FALSE(mChannel->GetStereoImageDriver()->GetStereoImage()->IsStereo());
    EXPECT_FALSE(mChannel->GetDirectOutputDriver()->GetDirectOutput()->IsStereo());
}

// Each scene-safe flag of an input reaches exactly its blocks.
TEST_F(InputChannelBench, EachSceneSafeReachesItsBlocks)
{
    Build();
    struct sBlock
    {
        const char* name;
        const cProcessingBlock* block;
    };
    const std::vector<sBlock> blocks = {{"trim", &Attenuator()},
                                        {"image", mChannel->GetStereoImageDriver()->GetStereoImage()},
                                        {"key filter", mChannel->GetSideChainPEQDriver()->GetNetObject()},
                                        {"gate", &Gate()},
                                        {"gate key", &GateSelect()},
                                        {"eq", mChannel->GetParametricEQDriver()->GetParametricEQ()},
                                        {"compressor", mChannel->GetCompressorDriver()->GetCompressor()},
                                        {"compressor key", &CompressorSelect()},
                                        {"delay", &Delay()},
                                        {"insert 1", mChannel->GetInsert1Driver()->GetInsert()},
                                        {"insert 2", mChannel->GetInsert2Driver()->GetInsert()},
                                        {"direct output", mChannel->GetDirectOutputDriver()->GetDirectOutput()}};
    const struct
    {
        bool sInputSceneSafeRecallFilter::*flag;
        std::vector<std::string> safe;
    } cases[] = {{&sInputSceneSafeRecallFilter::mTrim, {"trim"}},
                 {&sInputSceneSafeRecallFilter::mStereoImage, {"image"}},
                 {&sInputSceneSafeRecallFilter::mGate, {"key filter", "gate", "gate key"}},
                 {&sInputSceneSafeRecallFilter::mPEQ, {"eq"}},
                 {&sInputSceneSafeRecallFilter::mCompressor, {"compressor", "compressor key"}},
                 {&sInputSceneSafeRecallFilter::mDelay, {"delay"}},
                 {&sInputSceneSafeRecallFilter::mInserts, {"insert 1", "insert 2"}},
                 {&sInputSceneSafeRecallFilter::mDirectOutput, {"direct output"}},
                 {&sInputSceneSafeRecallFilter::mNameAndColour, {}},
                 {&sInputSceneSafeRecallFilter::mLevel, {}}};
    for (const auto& c : cases) {
        sInputSceneSafeRecallFilter filter;
        std::memset(static_cast<void*>(&filter), 0, sizeof filter);
        for (const sBlock& b : blocks)
            const_cast<cProcessingBlock*>(b.block)->SetRecallFilter(true); // every flag must be written
        filter.*c.flag = true;
        mChannel->RecallFilterChanged(filter);
        std::vector<std::string> safe;
        for (const sBlock& b : blocks)
            if (b.block->GetRecallFilter())
                safe.push_back(b.name);
        EXPECT_EQ(safe, c.safe);
    }
}

} // namespace

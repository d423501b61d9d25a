// The channel mapper with its readers on other threads: the driver copying router words on its
// own thread, and the editor's mirror read from a GUI thread while the Syscall thread fills it.

#include "tests/UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperFixture.h"

#include "Common/ChannelMapper/ChannelMapperDiscovery.h"
#include "VNNet/Core/PollLock.h"

#include "tests/support/SyscallFramework.h"

#include <atomic>
#include <thread>

namespace ChannelMapperThreadTest {
namespace {

using vntest::cFrameworkScope;
using vntest::ChannelMapperTestBase;
using vntest::cRecordingInserts;
using vntest::k16Channels;
using vntest::k32Channels;
using vntest::k64Channels;
using M = cChannelMapper;
using D = cChannelMapperDiscovery;

sAudioSource Src(ULONG type, UWORD number)
{
    return sAudioSource{eAudioSourceType(type), number};
}

/// The router as the channel-mapper driver keeps it: each tick copies the marked coefficients,
/// then the marked map entries, each under its own mutex, and clears the marks.
class cRouterShadow
{
public:
    void Tick(M& mapper)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(mapper.GetCoefficientMutex());
            if (mapper.IsCoefficientTableDirty()) {
                for (UWORD i = 0; i < M::kNumberOfCoefficients; ++i) {
                    RouterStructures::sInputGainCoefficient& entry = mapper.GetCoefficients()[i];
                    if (entry.mDirty) {
                        mCoefficients[i] = entry.mCoefficient;
                        entry.mDirty = 0;
                    }
                }
                mapper.ClearCoefficientTableDirty();
            }
        }
        std::lock_guard<std::recursive_mutex> lock(mapper.GetChannelMapMutex());
        if (mapper.IsChannelMapDirty()) {
            for (UWORD slot = 0; slot < M::kChannelMapSize; ++slot) {
                RouterStructures::sChannelMap& entry = mapper.GetChannelMap()[slot];
                if (entry.mDirty) {
                    mWords[slot] = RouterStructures::ChannelMapWord(entry);
                    entry.mDirty = 0;
                    ++mWritten;
                }
            }
            mapper.ClearChannelMapDirty();
        }
    }

    std::vector<SLONG> mCoefficients = std::vector<SLONG>(M::kNumberOfCoefficients, 0);
    std::vector<ULONG> mWords = std::vector<ULONG>(M::kChannelMapSize, 0);
    long mWritten = 0;
};

class ChannelMapperThreads : public ChannelMapperTestBase
{
};

// Patches, gains and polarities change on this thread (the Syscall thread's role) while the
// driver's tick runs on another; when both stop, the router holds exactly the mapper's words.
TEST_F(ChannelMapperThreads, TheDriversTickOnItsOwnThreadEndsWithTheMappersWords)
{
    Start(k64Channels);
    cRouterShadow router;
    std::atomic<bool> stop{false};
    std::atomic<long> ticks{0};
    std::thread driver([&] {
        while (!stop.load()) {
            router.Tick(*mMapper);
            ++ticks;
            std::this_thread::yield();
        }
    });

    for (int round = 0; round < 200; ++round) {
        std::vector<sAudioSource> inputs = Table(M::PATCH_TABLE_INPUT_CHANNELS);
        inputs[size_t(round % 64)] = Src(AUDIO_SOURCE_MIXER_OUTPUT, UWORD(round % 64));
        Send(4096, Bytes(inputs));
        std::vector<sAudioSource> outputs = Table(M::PATCH_TABLE_LOCAL_OUTPUTS);
        outputs[size_t(round % 12)] = Src(AUDIO_SOURCE_LOCAL_INPUT, UWORD(round % 12));
        Send(4100, Bytes(outputs));
        Send(UWORD(0x1000 + round % 12), {UBYTE(round % 2)}, mMapper->GetOutputPolarity());
        mMapper->SetUnitInputGain(UBYTE(round % 12), SWORD(-256 * (round % 40)));
        mMapper->SetVKInputGain(UBYTE(round % 128), round % 3 ? SWORD(-32767) : SWORD(0));
        mMapper->SetSideChainSelect(true, AUDIO_CHANNEL_INPUT, UBYTE(round % 64), AUDIO_CHANNEL_INPUT,
                                    UBYTE((round * 7) % 64));
    }
    // The driver has had its turns: wait for a few more ticks than those so far, then stop it.
    const long seen = ticks.load();
    while (ticks.load() < seen + 3)
        std::this_thread::yield();
    stop = true;
    driver.join();
    router.Tick(*mMapper); // the last changes, as the next tick would copy them

    EXPECT_GT(router.mWritten, 0);
    for (UWORD slot = 0; slot < M::kChannelMapSize; ++slot)
        ASSERT_EQ(router.mWords[slot], RouterStructures::ChannelMapWord(mMapper->GetChannelMapEntry(slot))) << slot;
    for (UWORD i = 0; i < M::kNumberOfCoefficients; ++i)
        ASSERT_EQ(router.mCoefficients[i], mMapper->GetCoefficient(i)) << i;
}

// ---------------------------------------------------------------------------------------------
// The editor's mirror over the real router and system builder.

/// The editor's patch manager as far as the mirror goes: it writes its own table and sends it.
class cEditorPatchBay : public D
{
public:
    using D::D;

    void Patch(ePatchType type, UWORD index, sAudioSource source)
    {
        cPollLockGuard lock;
        std::vector<sAudioSource>& table = mPatchTables[PatchTableOfType(type)];
        table[index] = source;
        SendNewPatch(PatchTableMethod(PatchTableOfType(type)), table.data(), UWORD(table.size()));
    }
    void SourceChanged(ePatchType type, UWORD index, sAudioSource newSource, sAudioSource) override
    {
        mChanges.push_back({type, index, newSource});
    }

    struct sChange
    {
        ePatchType type;
        UWORD index;
        sAudioSource source;
    };
    std::vector<sChange> mChanges;
};

class MirrorOverTheRouter : public ChannelMapperTestBase
{
};

TEST_F(MirrorOverTheRouter, MirrorsTheUnitsTablesAndCarriesPatchesBothWays)
{
    Start(k32Channels);
    std::vector<sAudioSource> io = Table(M::PATCH_TABLE_IO_PORT_OUTPUTS);
    io[9] = Src(7, 1);
    Send(4102, Bytes(io));
    std::vector<sAudioSource> tether = Table(M::PATCH_TABLE_TETHER_OUTPUTS);
    tether[3] = Src(2, 8);
    Send(4103, Bytes(tether));

    cEditorPatchBay editor("SM Channel Mapper A", "Channel Mapper", 32, 32);
    cEditorPatchBay other("SM Channel Mapper B", "Channel Mapper", 32, 32);
    cFrameworkScope::PollAll();
    for (int type = 0; type < D::NUMBER_OF_PATCH_TYPES; ++type) {
        const M::ePatchTable table = D::PatchTableOfType(D::ePatchType(type));
        for (UWORD i = 0; i < mMapper->GetPatchTableSize(table); ++i)
            ASSERT_EQ(editor.GetSourceForPatch(D::ePatchType(type), i), Source(table, i)) << type << " " << i;
    }
    EXPECT_EQ(editor.GetSourceForPatch(D::PATCH_TYPE_IO_PORT_OUTPUT, 9), Src(7, 1));
    EXPECT_EQ(editor.GetSourceForPatch(D::PATCH_TYPE_TETHER_OUTPUT, 3), Src(2, 8));
    editor.mChanges.clear();
    other.mChanges.clear();

    // A patch from one editor reaches the unit, which applies it and tells the other editor.
    editor.Patch(D::PATCH_TYPE_INPUT_CHANNEL, 4, Src(2, 30));
    cFrameworkScope::PollAll();
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 4), Src(2, 30));
    EXPECT_EQ(mMapper->GetChannelMapEntry(144 + 4).mSourceAddress, 30);
    ASSERT_EQ(other.mChanges.size(), 1u);
    EXPECT_EQ(other.mChanges[0].type, D::PATCH_TYPE_INPUT_CHANNEL);
    EXPECT_EQ(other.mChanges[0].index, 4);
    EXPECT_TRUE(editor.mChanges.empty()) << "the unit does not send a write back to its writer";

    // A source this unit refuses: the writer and the others alike hear what the unit keeps, so
    // every view matches the router.
    editor.Patch(D::PATCH_TYPE_TETHER_OUTPUT, 0, Src(8, 2));
    cFrameworkScope::PollAll();
    EXPECT_EQ(Source(M::PATCH_TABLE_TETHER_OUTPUTS, 0), kNoAudioSource);
    EXPECT_EQ(editor.GetSourceForPatch(D::PATCH_TYPE_TETHER_OUTPUT, 0), kNoAudioSource);
    ASSERT_EQ(editor.mChanges.size(), 1u) << "the writer is told what the unit keeps";
    EXPECT_EQ(editor.mChanges[0].type, D::PATCH_TYPE_TETHER_OUTPUT);
    EXPECT_EQ(editor.mChanges[0].index, 0);
    EXPECT_EQ(editor.mChanges[0].source, kNoAudioSource);
    EXPECT_EQ(other.GetSourceForPatch(D::PATCH_TYPE_TETHER_OUTPUT, 0), kNoAudioSource);
    EXPECT_EQ(other.mChanges.size(), 1u) << "nothing changed for the other editor";

    // A recall on the unit reaches both editors.
    std::vector<sAudioSource> recorder = Table(M::PATCH_TABLE_RECORDER_INPUTS);
    cVNNetMessage status;
    mMapper->WriteStatus(status);
    const int recorderAt = 4 + 9 * 32 + 3 * 32 + 36;
    WriteAudioSource(status, Src(4, 1), recorderAt + 3 * 2);
    Send(M_ALL_SET_CURRENT_STORE, Bytes(status));
    EXPECT_EQ(editor.GetSourceForPatch(D::PATCH_TYPE_IMX6_INPUT, 2), Src(4, 1));
    EXPECT_EQ(other.GetSourceForPatch(D::PATCH_TYPE_IMX6_INPUT, 2), Src(4, 1));
    ASSERT_FALSE(editor.mChanges.empty());
    EXPECT_EQ(editor.mChanges.back().type, D::PATCH_TYPE_IMX6_INPUT);
}

// The editor reads its mirror on the GUI thread while the Syscall thread delivers the unit's
// changes to it: both hold the dispatch lock, so every read is a whole source.
TEST(MirrorThreads, AGuiThreadReaderAndTheSyscallThreadShareTheMirror)
{
    vntest::cRunningFramework framework(false);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    cNonVolatileStorageManager storage(dir.path() + "/NonVolatileRamFile", 16384, false, false);
    cMixerConfiguration configuration(16, 16);
    configuration.SetNumberOfZones(16);
    cRecordingInserts inserts;
    tNetObjectPtr<M> mapper =
        MakeNetObject<M>(storage, configuration, &inserts, UBYTE(16), UBYTE(16), false, EXPANSION_MODULE_NONE, true);
    tNetObjectPtr<cEditorPatchBay> reader =
        MakeNetObject<cEditorPatchBay>("SM Channel Mapper Reader", "Channel Mapper", UBYTE(16), UBYTE(16));
    tNetObjectPtr<cEditorPatchBay> writer =
        MakeNetObject<cEditorPatchBay>("SM Channel Mapper Writer", "Channel Mapper", UBYTE(16), UBYTE(16));
    // The default map arrives with the links.
    ASSERT_TRUE(vntest::WaitUntil([&] {
        return reader->GetSourceForPatch(D::PATCH_TYPE_INPUT_CHANNEL, 15) == Src(0, 7) &&
               writer->GetSourceForPatch(D::PATCH_TYPE_LOCAL_OUTPUT, 11) == Src(9, 11) && [&] {
                   cPollLockGuard lock;
                   return writer->GetInformList(4096).size() == 1;
               }();
    }));

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::atomic<long> strange{0};
    std::thread gui([&] {
        while (!stop.load()) {
            for (UWORD i = 0; i < 16; ++i) {
                const sAudioSource source = reader->GetSourceForPatch(D::PATCH_TYPE_INPUT_CHANNEL, i);
                // Only the default local input or one of the mixer outputs written below.
                const bool known = source.mSourceType == AUDIO_SOURCE_LOCAL_INPUT
                                       ? source.mSourceNumber == i % 8
                                       : source.mSourceType == AUDIO_SOURCE_MIXER_OUTPUT && source.mSourceNumber < 64;
                if (!known)
                    ++strange;
                ++reads;
            }
        }
    });

    for (int round = 0; round < 100; ++round)
        writer->Patch(D::PATCH_TYPE_INPUT_CHANNEL, UWORD(round % 16),
                      Src(AUDIO_SOURCE_MIXER_OUTPUT, UWORD(round % 64)));
    const bool converged = vntest::WaitUntil([&] {
        for (UWORD i = 0; i < 16; ++i)
            if (reader->GetSourceForPatch(D::PATCH_TYPE_INPUT_CHANNEL, i) !=
                writer->GetSourceForPatch(D::PATCH_TYPE_INPUT_CHANNEL, i))
                return false;
        return true;
    });
    const long before = reads.load();
    while (reads.load() < before + 16)
        std::this_thread::yield();
    stop = true;
    gui.join();

    EXPECT_TRUE(converged);
    EXPECT_EQ(strange.load(), 0);
    for (UWORD i = 0; i < 16; ++i) {
        const sAudioSource written = writer->GetSourceForPatch(D::PATCH_TYPE_INPUT_CHANNEL, i);
        cPollLockGuard lock;
        EXPECT_EQ(mapper->GetInputChannelSource(UBYTE(i)), written) << i;
    }
    framework.Stop();
    writer.reset();
    reader.reset();
    mapper.reset();
}

} // namespace

} // namespace ChannelMapperThreadTest

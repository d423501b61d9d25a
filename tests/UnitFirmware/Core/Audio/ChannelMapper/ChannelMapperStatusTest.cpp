/*
 * Checks the stereo rule on the patch tables and the status block that carries those tables into
 * and out of scenes. Tests fill tables with messages from the editor, then trigger a validation or
 * send a block, and read back the sources, the insert assignments and the table messages that the
 * second subscriber received. Those messages pile up over a whole test, even across Restart, so a
 * test notes their count first and looks at the later ones. Informs are delivered by PollAll, so a
 * direct call on the mapper needs one before messages are counted.
 */
#include "tests/UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperFixture.h"

#include <QtCore/QFile>

namespace ChannelMapperStatusTest {
namespace {

using vntest::cFrameworkScope;
using vntest::ChannelMapperTestBase;
using vntest::cTraceCapture;
using vntest::k16Channels;
using vntest::k32Channels;
using vntest::k64Channels;
using vntest::sMapperSize;
using vntest::sSeenMessage;
using M = cChannelMapper;

sAudioSource Src(ULONG type, UWORD number)
{
    return sAudioSource{eAudioSourceType(type), number};
}

/// A source every unit size keeps and routes, different in every table and entry position.
sAudioSource Distinct(M::ePatchTable table, UWORD index, int salt = 0)
{
    // The odd factor 3 makes any 64 consecutive entries of a table differ; entry i + 64 repeats
    // entry i. Another salt changes every entry: with 5, a source numbered 62 becomes (62 + 5) %
    // 64 = 3. Neighbouring entries do not form a stereo pair, so tests that use this leave all
    // pairs mono.
    return Src(AUDIO_SOURCE_MIXER_OUTPUT, UWORD((index * 3 + table * 11 + salt) % 64));
}

// The tables in the order of the status block.
const M::ePatchTable kBlockOrder[] = {
    M::PATCH_TABLE_INPUT_CHANNELS,      M::PATCH_TABLE_INSERT_RETURN_A, M::PATCH_TABLE_INSERT_RETURN_B,
    M::PATCH_TABLE_ZONE_INSERT_RETURNS, M::PATCH_TABLE_LOCAL_OUTPUTS,   M::PATCH_TABLE_RECORDER_INPUTS,
    M::PATCH_TABLE_IO_PORT_OUTPUTS,     M::PATCH_TABLE_TETHER_OUTPUTS,  M::PATCH_TABLE_EXPANDER_MODULE_INPUTS};

// Adds helpers that write tables the way a client does, by message, and read the results directly
// from the mapper.
class ChannelMapperStatusTest : public ChannelMapperTestBase
{
protected:
    /// Writes every table with distinct sources, as the editor would.
    void FillAll(int salt = 0)
    {
        for (M::ePatchTable table : kBlockOrder) {
            std::vector<sAudioSource> sources;
            for (UWORD i = 0; i < mMapper->GetPatchTableSize(table); ++i)
                sources.push_back(Distinct(table, i, salt));
            Send(M::PatchTableMethod(table), Bytes(sources));
        }
    }

    std::vector<UBYTE> Status()
    {
        // Calls the mapper directly instead of requesting the block by message, so taking a
        // snapshot adds nothing to what the subscribers have recorded.
        cVNNetMessage message;
        mMapper->WriteStatus(message);
        return Bytes(message);
    }

    // A table is written whole, so the current sources are read first and sent back with the given
    // entries replaced. The indexes are not checked and must lie inside the table.
    void SetEntries(M::ePatchTable table, const std::vector<std::pair<UWORD, sAudioSource>>& entries)
    {
        std::vector<sAudioSource> sources = Table(table);
        for (const auto& entry : entries)
            sources[entry.first] = entry.second;
        Send(M::PatchTableMethod(table), Bytes(sources));
    }

    /// Starts afresh with another size: new storage file, new configuration.
    void Restart(const sMapperSize& size)
    {
        // The order matters: stopping the storage writes the file, so removing the file first
        // would bring the old patches back. The configuration is dropped because Start keeps an
        // existing one, whatever the new size.
        Stop();
        QFile::remove(mPath);
        mConfiguration.reset();
        Start(size);
    }

    // Takes the number of messages to skip, usually the count noted before the action. Because it
    // reads the second subscriber, the editor's own writes do not have to be told back to their
    // sender to be seen here.
    std::vector<UWORD> InformedMethods(size_t from) const
    {
        std::vector<UWORD> methods;
        const std::vector<sSeenMessage> seen = PatchMessages(mOther);
        for (size_t i = from; i < seen.size(); ++i)
            methods.push_back(seen[i].method);
        return methods;
    }
};

// ---------------------------------------------------------------------------------------------
// The stereo rule.

struct sPairCase
{
    sAudioSource left;
    sAudioSource right;
    bool compatible;
};

void PrintTo(const sPairCase& c, std::ostream* os)
{
    *os << "{" << c.left.mSourceType << "," << c.left.mSourceNumber << "} {" << c.right.mSourceType << ","
        << c.right.mSourceNumber << "}";
}

// A pair passes when both types match, the left number is even and the right one follows it. Two
// entries of type 1 pass with any numbers, and type 5 may also repeat one number. So {7,4} {7,5}
// passes, while {0,8} {0,10} fails because 10 is not 8 + 1.
const sPairCase kPairCases[] = {
    {Src(7, 4), Src(7, 5), true},
    {Src(7, 5), Src(7, 6), false}, // the left side must be even
    {Src(5, 2), Src(5, 2), true},  // one signal generator on both sides
    {Src(5, 2), Src(5, 3), true},
    {Src(2, 4), Src(2, 4), false}, // the same signal twice only for a signal generator
    {Src(1, 0), Src(1, 0), true},
    {Src(1, 0), Src(1, 3), true}, // both no source
    {Src(0, 0), Src(1, 0), false},
    {Src(0, 2), Src(7, 3), false}, // types differ
    {Src(10, 0x0300), Src(10, 0x0301), true},
    {Src(0, 8), Src(0, 10), false},
};

class StereoRule : public ChannelMapperStatusTest, public ::testing::WithParamInterface<sPairCase>
{
};

// Pair 3 is entries 6 and 7. The compatibility query answers for a pair that is still mono,
// whereas the validation acts on it only once the configuration calls it stereo.
TEST_P(StereoRule, KeepsCompatiblePairsAndClearsTheOthers)
{
    const sPairCase& c = GetParam();
    mConfiguration = std::make_unique<cMixerConfiguration>(64, 64);
    Start(k64Channels);
    SetEntries(M::PATCH_TABLE_INPUT_CHANNELS, {{6, c.left}, {7, c.right}});
    EXPECT_EQ(mMapper->CheckStereoCompatiblity(M::PATCH_TABLE_INPUT_CHANNELS, 3), c.compatible);
    mMapper->ValidateInputChannelSourcesForStereoRules();
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 6), c.left) << "a mono pair is never checked";

    mConfiguration->SetInputStereoPair(3, true);
    mMapper->ValidateInputChannelSourcesForStereoRules();
    // An incompatible pair loses both sides, even if one of them would be acceptable alone. A
    // compatible pair keeps its exact entries, including the number of a no-source entry such as
    // {1,3}.
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 6), c.compatible ? c.left : kNoAudioSource);
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 7), c.compatible ? c.right : kNoAudioSource);
    if (!c.compatible) {
        // Slot 144 + n is input n's route, so clearing the table entry must silence the router as
        // well.
        EXPECT_EQ(mMapper->GetChannelMapEntry(144 + 6).mMute, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, StereoRule, ::testing::ValuesIn(kPairCases));

TEST_F(ChannelMapperStatusTest, ABrokenInsertPairIsUnassignedAndNothingListensToItsSends)
{
    // The stereo pair is set before the mapper starts, yet the writes below still store broken
    // pairs unchanged; it is the later validation that clears them.
    mConfiguration = std::make_unique<cMixerConfiguration>(64, 64);
    mConfiguration->SetInputStereoPair(2, true);
    Start(k64Channels);
    // Pair 2 is entries 4 and 5. The input pair fails because its left number 5 is odd.
    SetEntries(M::PATCH_TABLE_INPUT_CHANNELS, {{4, Src(7, 5)}, {5, Src(7, 6)}});
    // Mixer outputs feed no preamp, so no preamp link is asked for.
    SetEntries(M::PATCH_TABLE_INSERT_RETURN_A, {{4, Src(2, 1)}, {5, Src(2, 3)}});
    // This pair is sound, 2 being even and 3 next to it, so insert B has to come through
    // untouched.
    SetEntries(M::PATCH_TABLE_INSERT_RETURN_B, {{4, Src(2, 2)}, {5, Src(2, 3)}});
    // Type 12 with number n is input n's insert A send, and type 13 is the same for insert B.
    // Entry 200 lies far from the others to show that the whole table is searched for listeners.
    SetEntries(M::PATCH_TABLE_EXPANDER_MODULE_INPUTS,
               {{10, Src(12, 4)}, {11, Src(12, 5)}, {12, Src(12, 6)}, {13, Src(13, 4)}, {200, Src(12, 5)}});
    // Forgets the assignments made by the writes above, so the list below holds only what the
    // validation does.
    mInserts.mCalls.clear();
    const size_t before = PatchMessages(mOther).size();

    mMapper->ValidateInputChannelSourcesForStereoRules();
    cFrameworkScope::PollAll();

    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 4), kNoAudioSource);
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 5), kNoAudioSource);
    EXPECT_EQ(Source(M::PATCH_TABLE_INSERT_RETURN_A, 4), kNoAudioSource);
    EXPECT_EQ(Source(M::PATCH_TABLE_INSERT_RETURN_A, 5), kNoAudioSource);
    EXPECT_EQ(Source(M::PATCH_TABLE_INSERT_RETURN_B, 4), Src(2, 2)) << "insert B's pair is sound";
    EXPECT_EQ(mInserts.mCalls, (std::vector<std::string>{"A 4 off", "A 5 off"}));
    const std::vector<sAudioSource> expander = Table(M::PATCH_TABLE_EXPANDER_MODULE_INPUTS);
    EXPECT_EQ(expander[10], kNoAudioSource);
    EXPECT_EQ(expander[11], kNoAudioSource);
    EXPECT_EQ(expander[200], kNoAudioSource);
    EXPECT_EQ(expander[12], Src(12, 6)) << "another pair's send";
    EXPECT_EQ(expander[13], Src(13, 4)) << "insert B's send";
    // Slot 2512 + n routes expander input n; a cleared listener must be muted there too.
    EXPECT_EQ(mMapper->GetChannelMapEntry(2512 + 10).mMute, 1);

    // Each changed table is told whole, in parameter order.
    EXPECT_EQ(InformedMethods(before), (std::vector<UWORD>{4096, 4097, 4104}));
    EXPECT_EQ(PatchMessages(mOther).back().payload, Bytes(expander));
    // This counts from the start of the test and is still 3 after four table writes by the editor,
    // so a writer is not told of its own writes.
    EXPECT_EQ(PatchMessages(mEditor).size(), 3u) << "told to every subscriber";
}

// Sends a sound input pair and a reversed insert B pair through the same call. {2,1} {2,0} uses
// neighbouring numbers but starts on the odd one, so it is cleared.
TEST_F(ChannelMapperStatusTest, APairTurningStereoTellsOnlyTheTablesItChanged)
{
    mConfiguration = std::make_unique<cMixerConfiguration>(32, 32);
    Start(k32Channels);
    SetEntries(M::PATCH_TABLE_INPUT_CHANNELS, {{0, Src(0, 0)}, {1, Src(0, 1)}});
    SetEntries(M::PATCH_TABLE_INSERT_RETURN_B, {{0, Src(2, 1)}, {1, Src(2, 0)}});
    mInserts.mCalls.clear();
    const size_t before = PatchMessages(mOther).size();
    mConfiguration->SetInputStereoPair(0, true);
    mMapper->InputsStereoed(0);
    cFrameworkScope::PollAll();
    EXPECT_EQ(InformedMethods(before), (std::vector<UWORD>{4098}));
    EXPECT_EQ(mInserts.mCalls, (std::vector<std::string>{"B 0 off", "B 1 off"}));
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 1), Src(0, 1));
    // 32 inputs make pairs 0 to 15, so 16 is the first number past the end and must be ignored
    // without a message.
    mMapper->InputsStereoed(16); // no such pair
    cFrameworkScope::PollAll();
    EXPECT_EQ(InformedMethods(before).size(), 1u);
}

// Table entries and mix channels have different limits here. With 3 zones, entries 2 and 3 are
// both cleared as pair 1, but only zone 2 has a configured mix channel whose insert can be
// unassigned.
TEST_F(ChannelMapperStatusTest, ABrokenZonePairIsClearedAndItsConfiguredMixChannelsUnassigned)
{
    mConfiguration = std::make_unique<cMixerConfiguration>(16, 16);
    mConfiguration->SetNumberOfZones(3);
    mConfiguration->SetZoneStereoPair(1, true);
    Start(k16Channels);
    SetEntries(M::PATCH_TABLE_ZONE_INSERT_RETURNS, {{2, Src(2, 1)}, {3, Src(2, 1)}, {4, Src(2, 2)}, {5, Src(2, 4)}});
    mInserts.mCalls.clear();
    const size_t before = PatchMessages(mOther).size();
    mMapper->ValidateZoneChannelSourcesForStereoRules();
    cFrameworkScope::PollAll();
    EXPECT_EQ(Source(M::PATCH_TABLE_ZONE_INSERT_RETURNS, 2), kNoAudioSource);
    EXPECT_EQ(Source(M::PATCH_TABLE_ZONE_INSERT_RETURNS, 3), kNoAudioSource);
    EXPECT_EQ(Source(M::PATCH_TABLE_ZONE_INSERT_RETURNS, 4), Src(2, 2)) << "pair 2 is mono";
    EXPECT_EQ(mInserts.mCalls, (std::vector<std::string>{"mix 2 off"})) << "zone 3 is past the zone count";
    EXPECT_EQ(InformedMethods(before), (std::vector<UWORD>{4099}));

    // Pairing zones 4 and 5 checks that pair alone.
    mConfiguration->SetZoneStereoPair(2, true);
    // {2,2} {2,4} was left alone while the pair was mono; now it fails since 4 does not follow 2.
    // The first call tells the table once more. The second finds two no-source entries, which are
    // compatible, and tells nobody.
    mMapper->ZonesStereoed(2);
    cFrameworkScope::PollAll();
    EXPECT_EQ(Source(M::PATCH_TABLE_ZONE_INSERT_RETURNS, 4), kNoAudioSource);
    EXPECT_EQ(InformedMethods(before), (std::vector<UWORD>{4099, 4099}));
    mMapper->ZonesStereoed(2);
    cFrameworkScope::PollAll();
    EXPECT_EQ(InformedMethods(before).size(), 2u) << "nothing left to clear";
}

// Here the zone check has to start from the configuration change itself, with no call to a
// validation method. The table changes within the call, so it is read without polling.
TEST_F(ChannelMapperStatusTest, ANewConfigurationChecksTheZonePairs)
{
    mConfiguration = std::make_unique<cMixerConfiguration>(16, 16);
    Start(k16Channels);
    SetEntries(M::PATCH_TABLE_ZONE_INSERT_RETURNS, {{0, Src(2, 3)}, {1, Src(2, 4)}});
    mConfiguration->SetZoneStereoPair(0, true);
    mMapper->NewMixerConfiguration();
    EXPECT_EQ(Source(M::PATCH_TABLE_ZONE_INSERT_RETURNS, 0), kNoAudioSource);
}

// ---------------------------------------------------------------------------------------------
// The status block.

struct sLayoutCase
{
    sMapperSize size;
    int offsets[9]; // of each table in block order; -1: not in the block
    int length;
};

void PrintTo(const sLayoutCase& c, std::ostream* os)
{
    *os << c.size.label;
}

// An entry takes 3 bytes and the header 4. With 64 inputs, insert return A starts at 4 + 64 * 3 =
// 196; with 16 it starts at 4 + 48 = 52. Without the Tether block the expander block follows the
// I/O outputs directly, and 384 bytes are added at the end: for 32 channels 820 + 256 * 3 = 1588,
// then 1588 + 384 = 1972.
const sLayoutCase kLayouts[] = {
    {k64Channels, {4, 196, 388, 580, 772, 808, 820, 1204, 1588}, 2356},
    {k32Channels, {4, 100, 196, 292, 388, 424, 436, -1, 820}, 1972},
    {k16Channels, {4, 52, 100, 148, 196, 232, 244, -1, 628}, 1780},
};

class StatusLayout : public ChannelMapperStatusTest, public ::testing::WithParamInterface<sLayoutCase>
{
};

TEST_P(StatusLayout, EveryTableSitsAtItsOffset)
{
    const sLayoutCase& c = GetParam();
    Start(c.size);
    FillAll();

    // The reply to a scene store, into a buffer that held other bytes before.
    std::vector<UBYTE> status;
    {
        // 4000 stale bytes are more than the longest block, 2356, so WriteStatus must reset the
        // length and write every byte, padding included, for the checks below to pass.
        cVNNetMessage dirty;
        for (int i = 0; i < 4000; ++i)
            dirty.AppendDataBufferUBYTE(0xEE);
        mMapper->WriteStatus(dirty);
        status = Bytes(dirty);
    }
    ASSERT_EQ(int(status.size()), c.length);
    // Three input-sized tables give 9 bytes per input and the zone table 3 per zone. The constant
    // is the 4-byte header plus 528 fixed entries of 3 bytes: 12 + 4 + 128 + 128 + 256, with the
    // Tether share counted even where it is padding.
    ASSERT_EQ(c.length, 9 * c.size.inputs + 3 * c.size.zones + 1588);
    EXPECT_EQ(status[0], 2);
    EXPECT_EQ(status[1], c.size.inputs);
    EXPECT_EQ(status[2], c.size.zones);
    EXPECT_EQ(status[3], c.size.tetherPort ? 1 : 0);
    int end = 0;
    for (int k = 0; k < 9; ++k) {
        const M::ePatchTable table = kBlockOrder[k];
        if (c.offsets[k] < 0)
            continue;
        for (UWORD i = 0; i < mMapper->GetPatchTableSize(table); ++i) {
            const int at = c.offsets[k] + 3 * i;
            const sAudioSource expected = Distinct(table, i);
            ASSERT_EQ(status[size_t(at)], expected.mSourceType) << table << " " << i;
            // The source number is stored with its high byte first, after the type byte.
            ASSERT_EQ(status[size_t(at + 1)] * 256 + status[size_t(at + 2)], expected.mSourceNumber)
                << table << " " << i;
        }
        // After the loop this is where the expander block ends. On 64 channels that equals the
        // block length, and the padding check then compares two empty lists.
        end = c.offsets[k] + 3 * mMapper->GetPatchTableSize(table);
    }
    // Without a Tether block the last 384 bytes are zero, not what the buffer held: they go to
    // peers and into scene files.
    EXPECT_EQ(std::vector<UBYTE>(status.begin() + end, status.end()), std::vector<UBYTE>(size_t(c.length - end), 0));

    Send(M_ALL_GET_CURRENT_STORE, {});
    std::vector<UBYTE> reply;
    // Keeps the payload of the latest OK reply, as the editor's list also holds whatever it
    // received earlier in the test.
    for (const sSeenMessage& seen : mEditor.Received())
        if (seen.method == M_REPLY_OK)
            reply = seen.payload;
    EXPECT_EQ(reply, status) << "the scene engine is answered with the block";
}

INSTANTIATE_TEST_SUITE_P(EverySize, StatusLayout, ::testing::ValuesIn(kLayouts));

// The restart gives a mapper with an empty storage file, so equal tables afterwards can only come
// from the block.
TEST_F(ChannelMapperStatusTest, ARecalledBlockRestoresEveryTableAndTellsTheChangedOnes)
{
    Start(k64Channels);
    FillAll();
    const std::vector<UBYTE> block = Status();
    const std::vector<sAudioSource> tether = Table(M::PATCH_TABLE_TETHER_OUTPUTS);
    Restart(k64Channels);
    const size_t before = PatchMessages(mOther).size();
    Send(M_ALL_SET_CURRENT_STORE, block);
    EXPECT_EQ(Status(), block);
    EXPECT_EQ(Table(M::PATCH_TABLE_TETHER_OUTPUTS), tether);
    EXPECT_EQ(InformedMethods(before), (std::vector<UWORD>{4096, 4097, 4098, 4099, 4100, 4101, 4102, 4103, 4104}));

    // The same block again changes no entry and tells nobody.
    ClearMarks();
    // Recall compares before it writes: equal entries leave no dirty slot, and the message count
    // stays at the nine from the first recall.
    Send(M_ALL_SET_CURRENT_STORE, block);
    EXPECT_TRUE(DirtySlots().empty());
    EXPECT_EQ(InformedMethods(before).size(), 9u);
}

// The reader must find tables by the counts in the block's header, not by its own. On the
// 16-channel unit insert return A has to be read from offset 196 of the large block, although its
// own blocks keep it at 52.
TEST_F(ChannelMapperStatusTest, ABlockOfTheLargestUnitAppliesWhatASmallerUnitHas)
{
    Start(k64Channels);
    FillAll();
    const std::vector<UBYTE> block = Status();
    std::vector<std::vector<sAudioSource>> large;
    for (M::ePatchTable table : kBlockOrder)
        large.push_back(Table(table));

    Restart(k16Channels);
    const std::vector<sAudioSource> tetherBefore = Table(M::PATCH_TABLE_TETHER_OUTPUTS);
    Send(M_ALL_SET_CURRENT_STORE, block);
    for (int k = 0; k < 9; ++k) {
        const M::ePatchTable table = kBlockOrder[k];
        if (table == M::PATCH_TABLE_TETHER_OUTPUTS) {
            EXPECT_EQ(Table(table), tetherBefore) << "skipped on a unit without the port";
            continue;
        }
        const std::vector<sAudioSource> own = Table(table);
        // The unit takes the first entries of a longer table; tables that have one size on all
        // units are compared in full.
        EXPECT_EQ(own, std::vector<sAudioSource>(large[k].begin(), large[k].begin() + own.size())) << table;
    }

    // And back: a 16-channel block has no Tether block, so the larger unit keeps its own.
    const std::vector<UBYTE> small = Status();
    Restart(k64Channels);
    // The other salt makes the present tables differ from the block, so restored entries can be
    // told from kept ones.
    FillAll(5);
    const std::vector<sAudioSource> tether = Table(M::PATCH_TABLE_TETHER_OUTPUTS);
    const sAudioSource input20 = Source(M::PATCH_TABLE_INPUT_CHANNELS, 20);
    Send(M_ALL_SET_CURRENT_STORE, small);
    EXPECT_EQ(Table(M::PATCH_TABLE_TETHER_OUTPUTS), tether);
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 20), input20) << "beyond the block's 16 inputs";
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 3), Distinct(M::PATCH_TABLE_INPUT_CHANNELS, 3));
    // The small block has its expander table at 628, where the large unit's own layout has I/O
    // outputs and later 1588 for the expander, so this fails if the header is ignored.
    EXPECT_EQ(Table(M::PATCH_TABLE_EXPANDER_MODULE_INPUTS), large[8]) << "the expander block is found";
}

TEST_F(ChannelMapperStatusTest, AVersionOneBlockStandsForTheLargestUnit)
{
    // Version byte, then the blocks of 64 inputs and zones with the Tether block.
    cVNNetMessage block;
    block.AppendDataBufferUBYTE(1);
    // Version 1 carries no counts, so the reader has to assume these. Tables start 3 bytes earlier
    // than in a version 2 block of the 64-channel unit because the header is 1 byte instead of 4.
    const int counts[9] = {64, 64, 64, 64, 12, 4, 128, 128, 256};
    for (int k = 0; k < 9; ++k)
        for (int i = 0; i < counts[k]; ++i)
            AppendAudioSource(block, Distinct(kBlockOrder[k], UWORD(i), 1));
    ASSERT_EQ(block.GetLength(), 1 + 9 * 64 + 3 * 64 + 1584);
    Start(k16Channels);
    Send(M_ALL_SET_CURRENT_STORE, Bytes(block));
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 15), Distinct(M::PATCH_TABLE_INPUT_CHANNELS, 15, 1));
    EXPECT_EQ(Source(M::PATCH_TABLE_ZONE_INSERT_RETURNS, 0), Distinct(M::PATCH_TABLE_ZONE_INSERT_RETURNS, 0, 1));
    EXPECT_EQ(Source(M::PATCH_TABLE_IO_PORT_OUTPUTS, 127), Distinct(M::PATCH_TABLE_IO_PORT_OUTPUTS, 127, 1));
    // The last expander entry starts at byte 1585 + 255 * 3 = 2350 of 2353, so it matches only if
    // the unused Tether block is stepped over at its full length.
    EXPECT_EQ(Source(M::PATCH_TABLE_EXPANDER_MODULE_INPUTS, 255),
              Distinct(M::PATCH_TABLE_EXPANDER_MODULE_INPUTS, 255, 1));
    EXPECT_EQ(Source(M::PATCH_TABLE_TETHER_OUTPUTS, 0), kNoAudioSource);
}

struct sFilterCase
{
    const char* label;
    UWORD method;
    // A set flag keeps that group of tables out of a recall, so with the filtered method each
    // applied value below is the opposite of its flag.
    bool inputs, inserts, outputs; // the recall filter's flags
    bool inputsApplied, insertsApplied, outputsApplied;
};

void PrintTo(const sFilterCase& c, std::ostream* os)
{
    *os << c.label;
}

const sFilterCase kFilterCases[] = {
    {"honoured, inputs safe", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, true, false, false, false, true, true},
    {"honoured, inserts safe", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, false, true, false, true, false, true},
    {"honoured, outputs safe", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, false, false, true, true, true, false},
    {"honoured, all safe", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, true, true, true, false, false, false},
    {"honoured, none safe", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, false, false, false, true, true, true},
    {"forced, all safe", M_ALL_SET_CURRENT_STORE, true, true, true, true, true, true},
};

class RecallFilters : public ChannelMapperStatusTest, public ::testing::WithParamInterface<sFilterCase>
{
};

// Recalls a filled block onto a fresh unit, so for each table the first and last entries show
// whether it was taken from the block or kept.
TEST_P(RecallFilters, KeepTheSafePatchBaysOutOfARecall)
{
    const sFilterCase& c = GetParam();
    Start(k64Channels);
    FillAll();
    const std::vector<UBYTE> block = Status();
    Restart(k64Channels);
    sChannelMapperSceneSafeRecallFilter filter;
    filter.mInputPatchbay = c.inputs;
    filter.mInsertPatchbay = c.inserts;
    filter.mOutputPatchbay = c.outputs;
    // Set after the restart because the filter belongs to the mapper, which the restart replaces.
    mMapper->SetRecallFilter(filter);
    std::vector<std::vector<sAudioSource>> fresh;
    for (M::ePatchTable table : kBlockOrder)
        fresh.push_back(Table(table));

    Send(c.method, block);
    for (int k = 0; k < 9; ++k) {
        const M::ePatchTable table = kBlockOrder[k];
        // Sorts each table into one of three groups. The comparison relies on the enum placing the
        // insert return tables between the input channels and the zone insert returns; expander
        // inputs count as inserts, and what remains is outputs.
        bool applied = c.outputsApplied;
        if (table == M::PATCH_TABLE_INPUT_CHANNELS)
            applied = c.inputsApplied;
        else if (table <= M::PATCH_TABLE_ZONE_INSERT_RETURNS || table == M::PATCH_TABLE_EXPANDER_MODULE_INPUTS)
            applied = c.insertsApplied;
        EXPECT_EQ(Table(table)[0], applied ? Distinct(table, 0) : fresh[k][0]) << table;
        EXPECT_EQ(Table(table).back(), applied ? Distinct(table, UWORD(fresh[k].size() - 1)) : fresh[k].back())
            << table;
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, RecallFilters, ::testing::ValuesIn(kFilterCases));

// Starts from a fresh unit and a filled block, so even a partly applied block would change the
// status.
TEST_F(ChannelMapperStatusTest, ABadBlockIsReportedAndChangesNothing)
{
    Start(k32Channels);
    FillAll();
    std::vector<UBYTE> good = Status();
    const std::vector<UBYTE> before = good;
    Restart(k32Channels);
    const std::vector<UBYTE> fresh = Status();
    const size_t told = PatchMessages(mOther).size();

    struct sBad
    {
        const char* label;
        std::vector<UBYTE> block;
        const char* report;
    };
    std::vector<UBYTE> version3 = good;
    version3[0] = 3;
    // Read by index, a cut block would be read past its end: it is refused before any table
    // changes, not applied up to where it stops.
    std::vector<UBYTE> cut(good.begin(), good.begin() + 900);
    // The header now asks for 2356 bytes while the block still has the 1972 of a 32-channel unit.
    std::vector<UBYTE> bigHeader = good;
    bigHeader[1] = 64; // claims the 64-channel unit's blocks, which it does not carry
    bigHeader[2] = 64;
    bigHeader[3] = 1;
    // 1500 bytes fall short of the 2353 that version 1 implies.
    std::vector<UBYTE> version1Cut(good.begin(), good.begin() + 1500);
    version1Cut[0] = 1;
    const sBad bad[] = {
        {"version 3", version3, "Mismatch version numbers"},
        {"cut short", cut, "is shorter than the 1588 bytes its header needs"},
        {"header larger than the block", bigHeader, "shorter than the"},
        {"version 1 cut short", version1Cut, "shorter than the"},
        {"header only", {2, 32}, "shorter than the"},
        {"empty", {}, "Empty status block"},
    };
    // A refused block must leave both the tables and the subscribers as they were, so the message
    // count is compared with the one noted before the loop.
    for (const sBad& b : bad) {
        SCOPED_TRACE(b.label);
        cTraceCapture trace;
        Send(M_ALL_SET_CURRENT_STORE, b.block);
        const QString output = trace.Stop();
        EXPECT_TRUE(output.contains(b.report)) << output.toStdString();
        EXPECT_EQ(Status(), fresh);
        EXPECT_EQ(PatchMessages(mOther).size(), told);
    }
    // Its padding is not needed: a block that ends with the expander block is read.
    good.resize(good.size() - 384);
    Send(M_ALL_SET_CURRENT_STORE, good);
    EXPECT_EQ(Status(), before);
}

} // namespace

} // namespace ChannelMapperStatusTest

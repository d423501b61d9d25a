/*
 * Exercises the mapper that turns patch tables of audio sources into the router's map entries.
 * Most tests start a unit of a chosen size through the shared fixture, send a patch table as a
 * parameter write, then read back the stored table, the map entries and their dirty marks, and the
 * messages that the writer and a second client received. Two table-driven suites check single
 * sources: one calls the mapper directly for the entry a source yields, the other sends writes for
 * what each unit size keeps. The insert-return tests also watch the calls made to the inserts and
 * the link requests to preamps. Marks and recorded calls build up from the start of the unit, so a
 * test clears them before the step it measures.
 */
#include "tests/UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperFixture.h"

#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "VNNet/Core/SyscallInterface.h"

#include <cstring>

namespace ChannelMapperTest {
namespace {

using vntest::cFrameworkScope;
using vntest::ChannelMapperTestBase;
using vntest::cRecordingNetObject;
using vntest::cTraceCapture;
using vntest::cZeroDbMicPreFixture;
using vntest::k16Channels;
using vntest::k32Channels;
using vntest::k64Channels;
using vntest::sMapperSize;
using vntest::sSeenMessage;
using M = cChannelMapper;
using RouterStructures::sChannelMap;

// Takes the type as a plain number and casts it, so that cases can also use types the mapper does
// not know, such as 18 and 200.
sAudioSource Src(ULONG type, UWORD number)
{
    return sAudioSource{eAudioSourceType(type), number};
}

// ---------------------------------------------------------------------------------------------
// Sequence RAM: slot k names the destination of map entry k.

struct sRow
{
    // Goes into the word from bit 11 upwards, above the address.
    UBYTE port;
    // Address of the row's first word within the port.
    UWORD base;
    // Number of consecutive slots the row fills.
    UWORD count;
    // Distance between the addresses of neighbouring slots. The mixer's second row uses 4, so its
    // 32 slots cover addresses 512, 516 and so on up to 636.
    UBYTE step;
    // Slot of the row's first word, which equals the sum of the counts before it: the second row
    // starts at 12, the third at 12 + 4 = 16.
    UWORD first;
};

// The router's slot order, written out independently of the object's definition.
const sRow kRows[] = {{13, 0, 12, 1, 0},     {4, 0, 4, 1, 12},     {1, 0, 1024, 1, 16},  {0, 0, 512, 1, 1040},
                      {0, 512, 32, 4, 1552}, {9, 0, 128, 1, 1584}, {6, 0, 128, 1, 1712}, {2, 0, 384, 1, 1840},
                      {3, 0, 256, 1, 2224},  {10, 0, 32, 1, 2480}, {14, 0, 256, 1, 2512}};

// Adds nothing to the shared fixture; it gives the tests on a plain unit a suite of their own,
// apart from the parameterised ones.
class ChannelMapperTest : public ChannelMapperTestBase
{
};

// Compares the whole sequence RAM with kRows word by word, then checks that the slots after the
// last row are zero. Because kRows does not come from the mapper, a change to the slot order has
// to be made in both places.
TEST_F(ChannelMapperTest, SequenceRamHoldsEveryRowsWordsAndZerosAfterThem)
{
    Start(k16Channels);
    const UWORD* words = mMapper->GetSequenceRAM();
    int covered = 0;
    for (const sRow& row : kRows) {
        for (int i = 0; i < row.count; ++i) {
            // The port and address are added together and the top bit is flipped. For slot 0, 13
            // << 11 is 0x6800, which becomes 0xE800; for slot 1553, 512 + 4 * 1 is 0x0204, which
            // becomes 0x8204.
            const UWORD expected = UWORD((((row.port << 11) + row.base + row.step * i) ^ 0x8000) & 0xFFFF);
            ASSERT_EQ(words[row.first + i], expected) << "slot " << row.first + i;
            ++covered;
        }
    }
    // Guards the expectation itself: a row missing from kRows would leave slots uncompared without
    // failing the loop. The counts add up to 2768, which is also where the zero words begin.
    EXPECT_EQ(covered, 2768);
    for (int slot = 2768; slot < M::kChannelMapSize; ++slot)
        ASSERT_EQ(words[slot], 0) << slot;
    // A few words as the router documents them.
    EXPECT_EQ(words[0], 0xE800);    // unit output 0
    EXPECT_EQ(words[12], 0xA000);   // recorder input 0
    EXPECT_EQ(words[1552], 0x8200); // the mixer's stepped block
    EXPECT_EQ(words[1553], 0x8204);
    EXPECT_EQ(words[1583], 0x827C);
    EXPECT_EQ(words[2767], 0xF0FF); // expander-module input 255
}

// Calls the static builder directly, so no unit has to be started. The builder reports success by
// its return value and writes into a buffer the caller must size to the whole map.
TEST(ChannelMapperSequenceRam, ADefinitionTooLongIsReportedAndCutAtTheEndOfTheMap)
{
    const M::sSequenceRAMRow tooLong[] = {{1, 0, 3000, 1}, {2, 0, 1000, 1}};
    // Filled with a non-zero pattern, so a word the builder skipped cannot pass for one it
    // cleared.
    std::vector<UWORD> words(M::kChannelMapSize, 0x1234);
    cTraceCapture trace;
    vntest::cRecordingEventLogger logger;
    EXPECT_FALSE(M::BuildSequenceRAM(tooLong, 2, words.data()));
    trace.Stop();
    ASSERT_EQ(logger.Reports().size(), 1u) << "reported once";
    EXPECT_TRUE(logger.Contains("ChannelMap size exceeded!"));
    // The first row fits completely: its 3000 words end at slot 2999.
    EXPECT_EQ(words[2999], UWORD(((1 << 11) + 2999) ^ 0x8000));
    // The second row starts at slot 3000, so slot 3729 holds its address 729. The row is cut
    // rather than dropped as a whole.
    EXPECT_EQ(words[3729], UWORD(((2 << 11) + 729) ^ 0x8000));

    // Port 6, base 4, three words, step 2: the addresses are 4, 6 and 8. The buffer still holds
    // the long definition, which makes the cleared word at slot 3 a real check.
    const M::sSequenceRAMRow shortOne[] = {{6, 4, 3, 2}};
    EXPECT_TRUE(M::BuildSequenceRAM(shortOne, 1, words.data()));
    EXPECT_EQ(words[2], UWORD(((6 << 11) + 4 + 4) ^ 0x8000));
    EXPECT_EQ(words[3], 0) << "the words after the last row are cleared";
}

// The lookup goes from a port to the first slot whose row names it. The mixer has two rows, at
// 1040 and 1552, and the lower one is returned.
TEST_F(ChannelMapperTest, EachPortFindsItsFirstSlotAndOthersFindNone)
{
    Start(k16Channels);
    const std::pair<M::eChannelMapperPorts, int> found[] = {
        {M::PORT_UNIT_OUTPUTS, 0},      {M::PORT_SERIAL_IO, 12},    {M::PORT_INPUT_PROCESSOR, 16},
        {M::PORT_MIXER, 1040},          {M::PORT_TETHER, 1584},     {M::PORT_IO_PORT, 1712},
        {M::PORT_MIX_PROCESSOR, 1840},  {M::PORT_DELAY_UNIT, 2224}, {M::PORT_MONITOR_PROCESSOR, 2480},
        {M::PORT_EXPANDER_MODULE, 2512}};
    for (const auto& port : found)
        EXPECT_EQ(mMapper->GetChannelMapIndex(port.first), port.second) << port.first;
    // These ports have no row in the sequence RAM, so no slot leads to them. The caller gets
    // kNoMapIndex and must test for it before using the result as a slot.
    for (M::eChannelMapperPorts port :
         {M::PORT_UNIT_INPUTS, M::PORT_MIX_PROCESSOR_1, M::PORT_ROUTER_SIGNAL_GENERATOR, M::PORT_SILENCE}) {
        cTraceCapture trace;
        EXPECT_EQ(mMapper->GetChannelMapIndex(port), M::kNoMapIndex);
        EXPECT_TRUE(trace.Stop().contains(QString("ChannelMapperPort %1, Not found!").arg(port)));
    }
}

// The port sits from bit 24, the address from bit 13, the enable in bit 12 and the coefficient
// index below it. For port 2, address 3 and index 5 this gives 0x02000000 + 0x6000 + 0x1000 + 5 =
// 0x02007005.
TEST(RouterWord, PacksPortAddressEnableAndCoefficient)
{
    sChannelMap entry;
    entry.mCoefficientIndex = 5;
    entry.mMute = 0;
    entry.mSourceAddress = 3;
    entry.mSourcePort = 2;
    EXPECT_EQ(RouterStructures::ChannelMapWord(entry), 0x02007005u);
    // Muting clears the enable bit, taking 0x7005 down to 0x6005. Inversion has no bit of its own
    // in the word; the mapper expresses it through the choice of coefficient index.
    entry.mMute = 1;
    entry.mInvert = 1; // not sent
    EXPECT_EQ(RouterStructures::ChannelMapWord(entry), 0x02006005u);
    // Starts from a fresh entry so that no field carries over, then uses large values in each
    // field to show that they do not run into one another.
    entry = sChannelMap();
    entry.mSourcePort = 14;
    entry.mSourceAddress = 831;
    entry.mCoefficientIndex = 537;
    entry.mMute = 0;
    EXPECT_EQ(RouterStructures::ChannelMapWord(entry), (14u << 24) | (831u << 13) | (1u << 12) | 537u);
}

// ---------------------------------------------------------------------------------------------
// One map entry from each kind of source.

struct sEntryCase
{
    const char* label;
    sMapperSize size;
    sAudioSource source;
    // Asks for the negated twin of the source's coefficient, which lies one index higher.
    bool invert;
    bool accepted; // false: out of range, the entry stays as it was
    // Even indices hold a gain and the next odd index its negation. Local input n uses 2 + 2n,
    // Tether input n 26 + 2n and I/O port input n 282 + 2n, so I/O input 127 inverted is 282 + 254
    // + 1 = 537. Other sources use the pair at 0 and 1.
    UWORD coefficient;
    UBYTE mute;
    // Sources that cannot be heard, such as no source or a zone that is not configured, give port
    // 16 with address 0 and the mute set.
    UBYTE port;
    // Address within the source port: the source number plus the start of its block, except where
    // the numbering has gaps or is interleaved.
    UWORD address;
    const char* report; // a fragment of the expected report, or null for none
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label for a failing
// case instead of the raw bytes of the struct.
void PrintTo(const sEntryCase& c, std::ostream* os)
{
    *os << c.label;
}

// Ends before the type number, so the same fragment matches the report for each kind of source.
constexpr const char* kOutOfRange = "Source number out of range, AudioSource.mSourceType = ";

// Some addresses need a step more than adding a base. On the larger units local inputs from 6 up
// skip two addresses, so 11 becomes 13. Monitor outputs alternate left and right: number 15 is
// output 7 right, at 16 + 7 = 23. A crossover number holds the zone in its high byte and the way
// in its low byte, so 0x0301 is zone 3, way 1. In refused rows the expected entry fields are
// unused.
const sEntryCase kEntryCases[] = {
    {"local input 0", k64Channels, Src(0, 0), false, true, 2, 0, 5, 0, nullptr},
    {"local input 5", k64Channels, Src(0, 5), false, true, 12, 0, 5, 5, nullptr},
    {"local input 6, second bank", k64Channels, Src(0, 6), false, true, 14, 0, 5, 8, nullptr},
    {"local input 11", k64Channels, Src(0, 11), false, true, 24, 0, 5, 13, nullptr},
    {"local input 11 inverted", k32Channels, Src(0, 11), true, true, 25, 0, 5, 13, nullptr},
    {"local input 12", k64Channels, Src(0, 12), false, false, 0, 0, 0, 0, kOutOfRange},
    {"16-channel local input 7", k16Channels, Src(0, 7), false, true, 16, 0, 5, 7, nullptr},
    {"16-channel local input 8", k16Channels, Src(0, 8), false, false, 0, 0, 0, 0, kOutOfRange},
    {"no source", k64Channels, Src(1, 0), false, true, 0, 1, 16, 0, nullptr},
    {"no source inverted", k64Channels, Src(1, 0), true, true, 1, 1, 16, 0, nullptr},
    {"no source with a number", k64Channels, Src(1, 5), false, true, 0, 1, 16, 0, nullptr},
    {"mixer output 63", k64Channels, Src(2, 63), false, true, 0, 0, 0, 63, nullptr},
    {"mixer output 64", k64Channels, Src(2, 64), false, false, 0, 0, 0, 0, kOutOfRange},
    {"direct out 3", k64Channels, Src(3, 3), false, true, 0, 0, 1, 515, nullptr},
    {"playback 3", k64Channels, Src(4, 3), false, true, 0, 0, 4, 3, nullptr},
    {"playback 4", k64Channels, Src(4, 4), false, false, 0, 0, 0, 0, kOutOfRange},
    {"signal generator 7", k64Channels, Src(5, 7), false, true, 0, 0, 10, 7, nullptr},
    {"echo canceller 255", k64Channels, Src(6, 255), false, true, 0, 0, 14, 255, nullptr},
    {"I/O port input 0", k64Channels, Src(7, 0), false, true, 282, 0, 6, 0, nullptr},
    {"I/O port input 127 inverted", k64Channels, Src(7, 127), true, true, 537, 0, 6, 127, nullptr},
    {"Tether input 127", k64Channels, Src(8, 127), false, true, 280, 0, 9, 127, nullptr},
    {"Tether input 128", k64Channels, Src(8, 128), false, false, 0, 0, 0, 0, kOutOfRange},
    {"zone 51 of 52", k64Channels, Src(9, 51), false, true, 0, 0, 2, 691, nullptr},
    {"zone 52 of 52: muted", k64Channels, Src(9, 52), false, true, 0, 1, 16, 0, nullptr},
    {"zone 64: muted", k64Channels, Src(9, 64), false, true, 0, 1, 16, 0, nullptr},
    {"crossover zone 3 way 1", k64Channels, Src(10, 0x0301), false, true, 0, 0, 2, 640 + 53, nullptr},
    {"crossover zone 3 way 2: muted", k64Channels, Src(10, 0x0302), false, true, 0, 1, 16, 0, nullptr},
    {"crossover zone 60: muted", k64Channels, Src(10, 0x3C00), false, true, 0, 1, 16, 0, nullptr},
    {"monitor out 0 left", k64Channels, Src(11, 0), false, true, 0, 0, 10, 8, nullptr},
    {"monitor out 0 right", k64Channels, Src(11, 1), false, true, 0, 0, 10, 16, nullptr},
    {"monitor out 7 right", k64Channels, Src(11, 15), false, true, 0, 0, 10, 23, nullptr},
    {"monitor out 8", k64Channels, Src(11, 16), false, false, 0, 0, 0, 0, kOutOfRange},
    {"insert A send 63", k64Channels, Src(12, 63), false, true, 0, 0, 1, 319, nullptr},
    {"insert B send 0", k64Channels, Src(13, 0), false, true, 0, 0, 1, 384, nullptr},
    {"zone insert send 5", k64Channels, Src(14, 5), false, true, 0, 0, 2, 133, nullptr},
    {"router signal generator", k64Channels, Src(15, 0), false, true, 0, 0, 15, 0, nullptr},
    {"post-processing input 10", k64Channels, Src(16, 10), false, true, 0, 0, 1, 10, nullptr},
    {"reserved type", k64Channels, Src(17, 0), false, true, 0, 1, 16, 0, "Audio Source Type NYI - 17"},
    {"unknown type 18", k64Channels, Src(18, 3), false, true, 0, 1, 16, 0, nullptr},
    {"unknown type 200", k64Channels, Src(200, 0), false, true, 0, 1, 16, 0, nullptr},
};

class EntryFromSource : public ChannelMapperTestBase, public ::testing::WithParamInterface<sEntryCase>
{
};

// Gives slot 15 a known route, patches the case's source over it and compares the resulting entry.
// Three outcomes are told apart: a valid route, a muted entry for a source that is silent at
// present, and a refusal that leaves the slot alone.
TEST_P(EntryFromSource, MakesTheRouterEntry)
{
    const sEntryCase& c = GetParam();
    mConfiguration = std::make_unique<cMixerConfiguration>(c.size.inputs, c.size.zones);
    // Fewer zones than the 64-channel unit can have: zones 52 and up must then come out muted, and
    // the mixes from 52 on are free for crossover ways.
    mConfiguration->SetNumberOfZones(c.size.zones == 64 ? 52 : c.size.zones);
    mConfiguration->SetXOverWays(3, 2); // zone 3's ways are mixes 52 and 53 on the 64-channel unit
    Start(c.size);
    // A slot whose entry is known and differs from every case: recorder input 3, a zone output.
    const UWORD slot = 15;
    // Port 2, address 700, which no case in the table expects. Had the slot started with a case's
    // own route, an entry that was never written would look correct.
    const sChannelMap marker{0, 0, 0, 2, 700, 0};
    ASSERT_TRUE(mMapper->SetChannelMap(slot, marker));

    cTraceCapture trace;
    const bool changed = mMapper->ConfigurePatchBay(c.source, slot, 0, c.invert);
    const QString output = trace.Stop();
    const sChannelMap entry = mMapper->GetChannelMapEntry(slot);
    // Unknown types are muted silently while the reserved type is reported, so the absence of a
    // report is checked as well as its text.
    if (c.report)
        EXPECT_TRUE(output.contains(c.report)) << output.toStdString();
    else
        EXPECT_FALSE(output.contains("ERROR")) << output.toStdString();
    // Returning here matters: the checks below read the expected fields, which a refused case
    // leaves at zero.
    if (!c.accepted) {
        EXPECT_FALSE(changed);
        EXPECT_TRUE(entry.SameRoute(marker)) << "an out-of-range source leaves the entry";
        return;
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(entry.mCoefficientIndex, c.coefficient);
    EXPECT_EQ(entry.mMute, c.mute);
    EXPECT_EQ(entry.mInvert, c.invert ? 1 : 0);
    EXPECT_EQ(entry.mSourcePort, c.port);
    EXPECT_EQ(entry.mSourceAddress, c.address);
    EXPECT_EQ(entry.mDirty, 1);
    // The offset moves the number.
    if (c.source.mSourceType == AUDIO_SOURCE_MIXER_OUTPUT) {
        // The third argument is added to the source number before the lookup: mixer output 57 with
        // offset 3 becomes address 60.
        EXPECT_TRUE(mMapper->ConfigurePatchBay(Src(2, 57), slot, 3, false));
        EXPECT_EQ(mMapper->GetChannelMapEntry(slot).mSourceAddress, 60);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, EntryFromSource, ::testing::ValuesIn(kEntryCases));

// Checks that the list form writes source i to slot first + i and takes its inversion from flag i.
TEST_F(ChannelMapperTest, TheListFormMakesConsecutiveEntriesWithTheirFlags)
{
    Start(k16Channels);
    // Starting the unit marks entries itself; without this the dirty list would hold more than the
    // three slots written here.
    ClearMarks();
    const sAudioSource sources[3] = {Src(2, 1), Src(7, 2), Src(2, 3)};
    const UBYTE flags[3] = {0, 1, 0};
    mMapper->ConfigurePatchBay(sources, 3, 1712, flags);
    EXPECT_EQ(DirtySlots(), (std::vector<UWORD>{1712, 1713, 1714}));
    // I/O port input 2 has its pair at 282 + 2 * 2 = 286, and the flag selects the odd half, 287.
    EXPECT_EQ(mMapper->GetChannelMapEntry(1713).mCoefficientIndex, 282 + 4 + 1);
    EXPECT_EQ(mMapper->GetChannelMapEntry(1713).mInvert, 1);
    EXPECT_EQ(mMapper->GetChannelMapEntry(1714).mSourceAddress, 3);
    // A null flag list is allowed and means that nothing is inverted. It also resets an inversion
    // set by an earlier call, as slot 1713 shows.
    mMapper->ConfigurePatchBay(sources, 3, 1712, nullptr);
    EXPECT_EQ(mMapper->GetChannelMapEntry(1713).mCoefficientIndex, 282 + 4) << "no flags: not inverted";
    EXPECT_EQ(mMapper->GetChannelMapEntry(1713).mInvert, 0);
}

// The map size itself is the first invalid slot. Both ways of writing an entry refuse it with
// false and leave the slot marks and the map's overall dirty flag unset.
TEST_F(ChannelMapperTest, AnIndexPastTheMapWritesNothing)
{
    Start(k16Channels);
    ClearMarks();
    EXPECT_FALSE(mMapper->ConfigurePatchBay(Src(2, 1), M::kChannelMapSize, 0, false));
    EXPECT_FALSE(mMapper->SetChannelMap(M::kChannelMapSize, sChannelMap{0, 0, 0, 2, 5, 0}));
    EXPECT_TRUE(DirtySlots().empty());
    // The dirty flag is read with the map's mutex held, here and in the patch-write test.
    std::lock_guard<std::recursive_mutex> lock(mMapper->GetChannelMapMutex());
    EXPECT_FALSE(mMapper->IsChannelMapDirty());
}

// ---------------------------------------------------------------------------------------------
// Input-gain coefficients.

TEST_F(ChannelMapperTest, EveryCoefficientPairStartsAsUnityAndItsNegationAllMarked)
{
    Start(k32Channels);
    std::lock_guard<std::recursive_mutex> lock(mMapper->GetCoefficientMutex());
    EXPECT_TRUE(mMapper->IsCoefficientTableDirty());
    for (UWORD i = 0; i < M::kNumberOfCoefficients; ++i) {
        // Unity is 1 << 27, as the coefficients have 27 fractional bits. Each odd index holds the
        // negation of the even one before it, which is how an inverted route gets its sign.
        ASSERT_EQ(mMapper->GetCoefficients()[i].mCoefficient, i % 2 ? -(1 << 27) : (1 << 27)) << i;
        ASSERT_EQ(mMapper->GetCoefficients()[i].mDirty, 1) << i;
    }
}

struct sGainCase
{
    const char* label;
    // Pointer to the setter under test, so that one loop can cover the three kinds of input, which
    // share a signature.
    bool (cChannelMapper::*set)(UBYTE, SWORD);
    UBYTE input;
    // Index of the pair's positive coefficient; its negation is at first + 1.
    int first; // -1: refused
};

// Sets a gain, turns it off, then repeats the off value, for the first and last input of each kind
// and the first number past it. The ranges join without overlap: the last unit input ends at 25,
// Tether starts at 26 and ends at 281, the I/O port starts at 282.
TEST_F(ChannelMapperTest, InputGainsSetTheirPairAndOnlyChangesMark)
{
    Start(k64Channels);
    const sGainCase cases[] = {
        {"unit input 0", &cChannelMapper::SetUnitInputGain, 0, 2},
        {"unit input 11", &cChannelMapper::SetUnitInputGain, 11, 24},
        {"unit input 12", &cChannelMapper::SetUnitInputGain, 12, -1},
        {"Tether input 0", &cChannelMapper::SetVKInputGain, 0, 26},
        {"Tether input 127", &cChannelMapper::SetVKInputGain, 127, 280},
        {"Tether input 128", &cChannelMapper::SetVKInputGain, 128, -1},
        {"I/O port input 0", &cChannelMapper::SetPortBTobrinInputGain, 0, 282},
        {"I/O port input 127", &cChannelMapper::SetPortBTobrinInputGain, 127, 536},
        {"I/O port input 128", &cChannelMapper::SetPortBTobrinInputGain, 128, -1},
    };
    // The expected value comes from the same lookup table the gains are given in. The two range
    // checks keep the test meaningful: a result of 0 would look like off, and one of 1 << 27 like
    // the starting value.
    const SLONG minus6 = COEFF_LOOKUP.GetCoeffS4d27(-6 * 256);
    ASSERT_GT(minus6, 0);
    ASSERT_LT(minus6, 1 << 27);
    for (const sGainCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Needed in each pass, because the unit starts with all coefficients marked and the
        // previous case leaves marks of its own.
        ClearMarks();
        cTraceCapture trace;
        const bool accepted = (mMapper.get()->*c.set)(c.input, -6 * 256);
        const QString output = trace.Stop();
        if (c.first < 0) {
            EXPECT_FALSE(accepted);
            EXPECT_TRUE(output.contains("ERROR")) << output.toStdString();
            EXPECT_TRUE(DirtyCoefficients().empty());
            continue;
        }
        EXPECT_TRUE(accepted);
        EXPECT_EQ(mMapper->GetCoefficient(UWORD(c.first)), minus6);
        EXPECT_EQ(mMapper->GetCoefficient(UWORD(c.first + 1)), -minus6);
        EXPECT_EQ(DirtyCoefficients(), (std::vector<UWORD>{UWORD(c.first), UWORD(c.first + 1)}));

        // Off gives 0 to both; the same gain again marks nothing.
        (mMapper.get()->*c.set)(c.input, -32767);
        EXPECT_EQ(mMapper->GetCoefficient(UWORD(c.first)), 0);
        EXPECT_EQ(mMapper->GetCoefficient(UWORD(c.first + 1)), 0);
        // Clears the marks of the change to off, so that only the repeated call could set new
        // ones.
        ClearMarks();
        (mMapper.get()->*c.set)(c.input, -32767);
        EXPECT_TRUE(DirtyCoefficients().empty());
        std::lock_guard<std::recursive_mutex> lock(mMapper->GetCoefficientMutex());
        EXPECT_FALSE(mMapper->IsCoefficientTableDirty());
    }
}

// ---------------------------------------------------------------------------------------------
// Patch writes.

struct sCheckCase
{
    // Decides the limits: the same source can be kept on one size and refused on another.
    sMapperSize size;
    sAudioSource sent;
    // Concerns the patch table, not the router entry. An unknown type such as 200 is kept in the
    // table although its route is muted.
    bool kept; // false: stored as no source
};

void PrintTo(const sCheckCase& c, std::ostream* os)
{
    *os << c.size.label << " {" << c.sent.mSourceType << ", " << c.sent.mSourceNumber << "}";
}

// The limits are tested on both sides: on the 32-channel unit direct out 31 is kept and 32
// refused, on the 16-channel unit 15 and 16. The I/O port's inputs do not shrink with the unit, so
// number 127 is still kept on the smallest.
const sCheckCase kCheckCases[] = {
    // The 64-channel unit checks nothing.
    {k64Channels, Src(8, 5), true},
    {k64Channels, Src(6, 200), true},
    {k64Channels, Src(3, 63), true},
    {k64Channels, Src(0, 11), true},
    // The 32-channel unit has no Tether port and 32 inputs and zones.
    {k32Channels, Src(8, 0), false},
    {k32Channels, Src(3, 31), true},
    {k32Channels, Src(3, 32), false},
    {k32Channels, Src(12, 32), false},
    {k32Channels, Src(13, 31), true},
    {k32Channels, Src(9, 31), true},
    {k32Channels, Src(9, 32), false},
    {k32Channels, Src(14, 32), false},
    {k32Channels, Src(6, 255), true},
    {k32Channels, Src(0, 11), true},
    {k32Channels, Src(5, 7), true},
    {k32Channels, Src(200, 0), true},
    // The 16-channel unit has 8 local inputs and no echo canceller either.
    {k16Channels, Src(0, 7), true},
    {k16Channels, Src(0, 8), false},
    {k16Channels, Src(6, 0), false},
    {k16Channels, Src(8, 0), false},
    {k16Channels, Src(3, 15), true},
    {k16Channels, Src(3, 16), false},
    {k16Channels, Src(9, 16), false},
    {k16Channels, Src(14, 15), true},
    {k16Channels, Src(7, 127), true},
};

class SourceChecks : public ChannelMapperTestBase, public ::testing::WithParamInterface<sCheckCase>
{
};

// Sends an input-channel table with one questionable source in entry 2 and follows it to four
// places: the stored table, the router entry, the other client and the writer.
TEST_P(SourceChecks, TheUnitKeepsOnlyWhatItHasAndTellsTheOthersWhatItKept)
{
    const sCheckCase& c = GetParam();
    Start(c.size);
    // Begins with the table in force, so entry 2 is the one place where the sent and the kept
    // table can differ.
    std::vector<sAudioSource> sent = Table(M::PATCH_TABLE_INPUT_CHANNELS);
    sent[2] = c.sent;
    cTraceCapture trace; // a source out of the router's range is reported
    Send(4096, Bytes(sent));
    trace.Stop();
    const sAudioSource kept = c.kept ? c.sent : kNoAudioSource;
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 2), kept);
    EXPECT_EQ(mMapper->GetInputChannelSource(2), kept);
    if (!c.kept) {
        // The input-channel table starts at slot 144, so entry 2 is slot 146. A refused source
        // still changes the route: the channel is muted and does not keep its former source.
        const sChannelMap entry = mMapper->GetChannelMapEntry(144 + 2);
        EXPECT_EQ(entry.mMute, 1);
        EXPECT_EQ(entry.mSourcePort, 16);
    }

    // Another client hears the source the unit keeps, not the refused one it was sent, so that
    // its view matches the router. The writer is not sent a write the unit took back, but a
    // refused one is answered with what the unit keeps, so that the writer shows it too.
    const std::vector<sSeenMessage> others = PatchMessages(mOther);
    ASSERT_EQ(others.size(), 1u);
    // The message carries the complete table, so replacing this one entry gives exactly the
    // payload the clients should see.
    sent[2] = kept;
    EXPECT_EQ(others[0].payload, Bytes(sent));
    const std::vector<sSeenMessage> writer = PatchMessages(mEditor);
    if (c.kept) {
        EXPECT_TRUE(writer.empty());
    } else {
        ASSERT_EQ(writer.size(), 1u);
        EXPECT_EQ(writer[0].method, 4096);
        EXPECT_EQ(writer[0].payload, Bytes(sent));
    }
}

INSTANTIATE_TEST_SUITE_P(EverySize, SourceChecks, ::testing::ValuesIn(kCheckCases));

// Marking and passing on are separate: marks depend on a comparison with the present entry, while
// the message to other clients goes out for each write.
TEST_F(ChannelMapperTest, AWriteMarksOnlyTheChangedEntriesAndIsAlwaysPassedOn)
{
    Start(k32Channels);
    ClearMarks();
    std::vector<sAudioSource> outputs = Table(M::PATCH_TABLE_LOCAL_OUTPUTS);
    outputs[5] = Src(2, 9);
    Send(4100, Bytes(outputs));
    EXPECT_EQ(DirtySlots(), (std::vector<UWORD>{5}));
    {
        std::lock_guard<std::recursive_mutex> lock(mMapper->GetChannelMapMutex());
        EXPECT_TRUE(mMapper->IsChannelMapDirty());
    }
    ClearMarks();
    Send(4100, Bytes(outputs));
    EXPECT_TRUE(DirtySlots().empty());
    EXPECT_EQ(PatchMessages(mOther).size(), 2u) << "passed on even when nothing changed";

    // The I/O port and Tether tables are parameters 4102 and 4103, at 1712 and 1584.
    std::vector<sAudioSource> io = Table(M::PATCH_TABLE_IO_PORT_OUTPUTS);
    io[127] = Src(2, 1);
    Send(4102, Bytes(io));
    std::vector<sAudioSource> tether = Table(M::PATCH_TABLE_TETHER_OUTPUTS);
    tether[0] = Src(2, 2);
    Send(4103, Bytes(tether));
    std::vector<sAudioSource> expander = Table(M::PATCH_TABLE_EXPANDER_MODULE_INPUTS);
    expander[255] = Src(2, 3);
    Send(4104, Bytes(expander));
    std::vector<sAudioSource> recorder = Table(M::PATCH_TABLE_RECORDER_INPUTS);
    recorder[3] = Src(2, 4);
    Send(4101, Bytes(recorder));
    // The list is in slot order, not in the order of the writes. The slots are recorder 12 + 3 =
    // 15, Tether 1584 + 0, I/O port 1712 + 127 = 1839 and expander 2512 + 255 = 2767.
    EXPECT_EQ(DirtySlots(), (std::vector<UWORD>{15, 1584, 1839, 2767}));
    EXPECT_EQ(mMapper->GetChannelMapEntry(1839).mSourceAddress, 1);
    EXPECT_EQ(mMapper->GetChannelMapEntry(1584).mSourceAddress, 2);
}

// Covers writes whose length differs from the table's, and a source that the table accepts but the
// router does not.
TEST_F(ChannelMapperTest, AWriteAppliesWhatTheTableHoldsAndSkipsTheRest)
{
    Start(k16Channels);
    // Four times as many sources as the 16-channel unit has inputs; the first 16 are applied and
    // the others ignored.
    std::vector<sAudioSource> sixtyFour(64, Src(2, 7));
    Send(4096, Bytes(sixtyFour));
    EXPECT_EQ(Table(M::PATCH_TABLE_INPUT_CHANNELS), std::vector<sAudioSource>(16, Src(2, 7)));

    // A shorter write changes only the entries it holds.
    Send(4096, Bytes({Src(2, 1), Src(2, 2)}));
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 1), Src(2, 2));
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 2), Src(2, 7));

    // A number out of the router's range is stored while the entry keeps its former route.
    const sChannelMap before = mMapper->GetChannelMapEntry(144 + 3);
    cTraceCapture trace;
    // The mixer has 64 outputs, so 70 has no address. Table and router then disagree on purpose:
    // entry 3 reads back as 70 while slot 147 still carries mixer output 7.
    Send(4096, Bytes({Src(2, 1), Src(2, 2), Src(2, 7), Src(2, 70)}));
    EXPECT_TRUE(trace.Stop().contains(kOutOfRange));
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 3), Src(2, 70));
    EXPECT_TRUE(mMapper->GetChannelMapEntry(144 + 3).SameRoute(before));
}

// Reading past the end of a table yields no source, so callers may ask for any channel number.
// Channel 31 shows the last valid entry: 31 % 12 = 7, the default local input.
TEST_F(ChannelMapperTest, InputChannelSourcesBeyondTheCountAreNoSource)
{
    Start(k32Channels);
    EXPECT_EQ(mMapper->GetInputChannelSource(31), Src(0, 31 % 12));
    EXPECT_EQ(mMapper->GetInputChannelSource(32), kNoAudioSource);
    EXPECT_EQ(mMapper->GetInputChannelSource(255), kNoAudioSource);
    EXPECT_EQ(mMapper->GetPatchSource(M::PATCH_TABLE_TETHER_OUTPUTS, 128), kNoAudioSource);
}

TEST_F(ChannelMapperTest, ANewSubscriberGetsTheWholeTableAtOnce)
{
    Start(k64Channels);
    std::vector<sAudioSource> io = Table(M::PATCH_TABLE_IO_PORT_OUTPUTS);
    io[17] = Src(5, 3);
    Send(4102, Bytes(io));
    cRecordingNetObject late("SM Late Subscriber", 9);
    // Subscribes to parameter 4102 but names 4098 as the method to be called on itself. The two
    // numbers differ so that the test can tell which of them the message uses.
    ASSERT_TRUE(mMapper->AddObjectToInformList(0, late.GetHandle(), 4098, 4102, 0, 1, false));
    cFrameworkScope::PollAll();
    const std::vector<sSeenMessage> received = PatchMessages(late);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, 4098) << "under the subscriber's own method";
    EXPECT_EQ(received[0].payload, Bytes(io));
}

// ---------------------------------------------------------------------------------------------
// Non-volatile storage and the default map.

TEST_F(ChannelMapperTest, AFreshUnitRoutesLocalInputsToChannelsAndZonesToLocalOutputs)
{
    for (const sMapperSize& size : {k64Channels, k32Channels, k16Channels}) {
        SCOPED_TRACE(size.label);
        // The storage file and the configuration of the previous size have to go first; otherwise
        // the unit would find stored patches and not build its default map.
        QFile::remove(mPath);
        mConfiguration.reset();
        Start(size);
        const UWORD locals = size.sixteenChannels ? 8 : 12;
        for (UWORD i = 0; i < size.inputs; ++i) {
            ASSERT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, i), Src(0, i % locals)) << i;
            const sChannelMap entry = mMapper->GetChannelMapEntry(144 + i);
            const UWORD local = i % locals;
            ASSERT_EQ(entry.mSourcePort, 5);
            // Default routes wrap around the local inputs. On a 12-input unit channel 19 takes
            // local input 7, which is address 9 because of the two-address gap, and coefficient 2
            // + 2 * 7 = 16.
            ASSERT_EQ(entry.mSourceAddress, size.sixteenChannels ? local : (local < 6 ? local : local + 2)) << i;
            ASSERT_EQ(entry.mCoefficientIndex, 2 + 2 * local);
        }
        for (UWORD k = 0; k < 12; ++k) {
            EXPECT_EQ(Source(M::PATCH_TABLE_LOCAL_OUTPUTS, k), Src(9, k));
            EXPECT_EQ(mMapper->GetChannelMapEntry(k).mSourceAddress, 640 + k);
        }
        for (M::ePatchTable table :
             {M::PATCH_TABLE_INSERT_RETURN_A, M::PATCH_TABLE_INSERT_RETURN_B, M::PATCH_TABLE_ZONE_INSERT_RETURNS,
              M::PATCH_TABLE_RECORDER_INPUTS, M::PATCH_TABLE_IO_PORT_OUTPUTS, M::PATCH_TABLE_TETHER_OUTPUTS,
              M::PATCH_TABLE_EXPANDER_MODULE_INPUTS})
            EXPECT_EQ(Table(table), std::vector<sAudioSource>(mMapper->GetPatchTableSize(table), kNoAudioSource))
                << table;
        // Ends this size's unit before the next pass removes the storage file.
        Stop();
    }
}

// Fixes the byte layout of the stored tables, so that a change in table order, size or source
// format is noticed. It then restarts the unit twice, once with intact data and once with a
// damaged sentinel.
TEST_F(ChannelMapperTest, TheStoredLayoutKeepsEveryTableBetweenTheSentinels)
{
    Start(k16Channels);
    ASSERT_TRUE(mMapper->IsKeptInStorage());
    std::vector<sAudioSource> inputs = Table(M::PATCH_TABLE_INPUT_CHANNELS);
    // The number has two different non-zero bytes, which makes the byte order visible in the file.
    inputs[1] = Src(7, 0x0102);
    Send(4096, Bytes(inputs));
    std::vector<sAudioSource> expander = Table(M::PATCH_TABLE_EXPANDER_MODULE_INPUTS);
    expander[255] = Src(12, 15);
    Send(4104, Bytes(expander));
    Stop();

    // Start sentinel, 16 + 16 + 16 + 16 sources, 12, 4, 128, 128, 256, end sentinel; then the
    // output polarity's cells.
    QByteArray file = File();
    // There are 64 + 12 + 4 + 128 + 128 + 256 = 592 sources of 8 bytes each, after a 2-byte
    // sentinel: 2 + 4736 = 4738. The first four tables scale with the unit's size, so this offset
    // is that of the 16-channel unit.
    const int end = 2 + 8 * (16 * 4 + 12 + 4 + 128 + 128 + 256);
    ASSERT_EQ(end, 4738);
    // Joins two bytes with the low one first. It captures the file contents by reference, so after
    // they are read again below it looks at the new bytes.
    auto word = [&](int offset) { return UWORD(UBYTE(file[offset]) | (UBYTE(file[offset + 1]) << 8)); };
    EXPECT_EQ(word(0), 14402);
    EXPECT_EQ(word(end), 42891);
    EXPECT_EQ(word(end + 2), 14117);
    EXPECT_EQ(word(end + 2 + 2 + 268), 28604);
    // A source: its type in 32 bits, its number, two empty bytes (the machine's byte order).
    const int input1 = 2 + 8;
    EXPECT_EQ(file.mid(input1, 8), QByteArray("\x07\x00\x00\x00\x02\x01\x00\x00", 8));
    // The expander table is the last one, so its entry 255 fills the eight bytes just before the
    // end sentinel.
    const int lastExpander = end - 8;
    EXPECT_EQ(file.mid(lastExpander, 8), QByteArray("\x0C\x00\x00\x00\x0F\x00\x00\x00", 8));

    // Built again, the unit finds its patches; with a damaged sentinel it starts afresh.
    Start(k16Channels);
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 1), Src(7, 0x0102));
    EXPECT_EQ(Source(M::PATCH_TABLE_EXPANDER_MODULE_INPUTS, 255), Src(12, 15));
    Stop();
    // Damages the end sentinel alone. The sources in the file are still intact, yet one wrong
    // sentinel is enough to discard them all and restore the default map.
    PatchFile(end, {0x00, 0x00});
    Start(k16Channels);
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 1), Src(0, 1));
    EXPECT_EQ(Source(M::PATCH_TABLE_EXPANDER_MODULE_INPUTS, 255), kNoAudioSource);
    Stop();
    file = File();
    EXPECT_EQ(word(end), 42891) << "the sentinels are written again";
}

// The mapper must still work when it gets no cells in the storage: it reports this once built,
// holds the default map and accepts writes.
TEST_F(ChannelMapperTest, WithoutRoomInTheStorageTheTablesLiveInMemory)
{
    mConfiguration = std::make_unique<cMixerConfiguration>(16, 16);
    // 64 bytes cannot hold the tables, which take 4738 bytes with their sentinels on this size.
    mStorage = std::make_unique<cNonVolatileStorageManager>(mPath, 64, false, false);
    cTraceCapture trace;
    mMapper = std::make_unique<cChannelMapper>(*mStorage, *mConfiguration, nullptr, 16, 16, false,
                                               EXPANSION_MODULE_NONE, true);
    EXPECT_TRUE(trace.Stop().contains("kept in memory only"));
    EXPECT_FALSE(mMapper->IsKeptInStorage());
    EXPECT_FALSE(mMapper->GetOutputPolarity()->IsKeptInStorage());
    // Channel 9 takes local input 1, since this unit has eight local inputs and 9 % 8 = 1.
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 9), Src(0, 1)) << "the default map";
    Send(4096, Bytes({Src(2, 3)}));
    EXPECT_EQ(Source(M::PATCH_TABLE_INPUT_CHANNELS, 0), Src(2, 3));
}

TEST_F(ChannelMapperTest, MoreThanSixtyFourChannelsAreLimitedToTheRoutersSlots)
{
    mConfiguration = std::make_unique<cMixerConfiguration>(64, 64);
    mStorage = std::make_unique<cNonVolatileStorageManager>(mPath, kStorageSize, false, false);
    cTraceCapture trace;
    // Asks for 200 inputs and 90 zones, each above the limit of 64.
    mMapper = std::make_unique<cChannelMapper>(*mStorage, *mConfiguration, nullptr, 200, 90, true,
                                               EXPANSION_MODULE_NONE, false);
    EXPECT_TRUE(trace.Stop().contains("limited to 64 and 64"));
    EXPECT_EQ(mMapper->GetNumberOfInputs(), 64);
    EXPECT_EQ(mMapper->GetNumberOfZones(), 64);
    // The Tether outputs' slots, right after the mixer's, keep their own routes.
    EXPECT_EQ(mMapper->GetChannelMapEntry(1584).mSourcePort, 16);
}

// ---------------------------------------------------------------------------------------------
// Insert returns: the inserts are told, and a patched return's preamp is set to 0 dB once.

class InsertReturns : public ChannelMapperTestBase
{
protected:
    // A running total over the life of the system builder, so tests compare it before and after a
    // step.
    int Requested() const { return int(gSystemBuilder->GetRequested()); }

    /// Values a preamp received from "Zero dB Mic-Pre", by its own parameter.
    static std::vector<std::pair<UWORD, std::vector<UBYTE>>> ZeroedValues(const cRecordingNetObject& preamp)
    {
        std::vector<std::pair<UWORD, std::vector<UBYTE>>> values;
        // Keeps just the messages from method 4096 up, in the order they arrived, so that other
        // traffic to the preamp does not count.
        for (const sSeenMessage& seen : preamp.Received())
            if (seen.method >= 4096)
                values.emplace_back(seen.method, seen.payload);
        return values;
    }

    cZeroDbMicPreFixture mZerodB;
};

// Follows one changed insert return through its effects: the insert calls, the router entry and
// the preamp's one-time values. Sending the same table a second time must cause none of them.
TEST_F(InsertReturns, AChangedReturnAssignsEveryInsertAndZeroesThePreampFeedingIt)
{
    Start(k16Channels);
    // Object names count from 1 while source numbers count from 0, so local input 3 belongs to the
    // preamp numbered 04. It must exist before the write, or nothing could receive the values.
    cRecordingNetObject preamp("Unit Analogue Input, Number 04", 5);
    mInserts.mCalls.clear();
    std::vector<sAudioSource> returns = Table(M::PATCH_TABLE_INSERT_RETURN_A);
    returns[5] = Src(0, 3);
    Send(4097, Bytes(returns));

    std::vector<std::string> expected;
    for (int channel = 0; channel < 16; ++channel)
        expected.push_back("A " + std::to_string(channel) + (channel == 5 ? " on" : " off"));
    // The calls cover all 16 channels, not just the changed one, and run in channel order with on
    // for a patched return and off for the others.
    EXPECT_EQ(mInserts.mCalls, expected);
    // The insert A returns start 512 slots into the input processor's block, which starts at 16,
    // so channel 5 is slot 533.
    EXPECT_EQ(mMapper->GetChannelMapEntry(16 + 512 + 5).mSourceAddress, 3);

    // Linked with a sync, then unlinked: the preamp took the fixed values once and keeps no link.
    const auto values = ZeroedValues(preamp);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], std::make_pair(UWORD(4097), std::vector<UBYTE>{0x94, 0x00}));
    EXPECT_EQ(values[1], std::make_pair(UWORD(4099), std::vector<UBYTE>{0x00}));
    EXPECT_EQ(values[2], std::make_pair(UWORD(4100), std::vector<UBYTE>{0x01}));
    // No subscriber may be left on the source of the fixed values. A link that stayed would tie
    // the preamp to them after its one-time setting.
    for (UWORD method : {UWORD(4096), UWORD(4097), UWORD(4098)})
        EXPECT_TRUE(mZerodB.GetInformList(method).empty()) << method;
    EXPECT_EQ(gSystemBuilder->GetQueued(), 0);

    // The same table again sets nothing off.
    mInserts.mCalls.clear();
    const int requested = Requested();
    Send(4097, Bytes(returns));
    EXPECT_TRUE(mInserts.mCalls.empty());
    EXPECT_EQ(Requested(), requested);
}

// Uses the lowest Tether input and the highest I/O port input, whose names end in 01 and 128, to
// check both ends of the numbering in the names.
TEST_F(InsertReturns, EachPortsPreampIsFoundByItsName)
{
    Start(k64Channels);
    cRecordingNetObject tether("Unit Tether Analogue Input, Number 01", 5);
    cRecordingNetObject portB("Port B Analogue Input, Number 128", 5);
    std::vector<sAudioSource> returns = Table(M::PATCH_TABLE_INSERT_RETURN_B);
    returns[0] = Src(8, 0);
    returns[1] = Src(7, 127);
    returns[2] = Src(2, 4); // a mixer output has no preamp
    mInserts.mCalls.clear();
    const int requested = Requested();
    Send(4098, Bytes(returns));
    // Each of the two preamps has three values, and each value is requested once to link and once
    // to unlink, which makes 12. The mixer output in return 2 adds none, though its insert is
    // still switched on.
    EXPECT_EQ(Requested() - requested, 2 * 2 * 3) << "two preamps, linked and unlinked, three values";
    EXPECT_EQ(ZeroedValues(tether).size(), 3u);
    EXPECT_EQ(ZeroedValues(portB).size(), 3u);
    EXPECT_EQ(mInserts.mCalls[0], "B 0 on");
    EXPECT_EQ(mInserts.mCalls[2], "B 2 on");
    EXPECT_EQ(mInserts.mCalls[3], "B 3 off");
}

// A return patched from a port whose card is not fitted (every Tether and I/O port of the offline
// unit) asks for no link: a link to a preamp that never comes would hold the unit's later links.
TEST_F(InsertReturns, APortWithoutItsCardAsksForNoLink)
{
    Start(k64Channels);
    std::vector<sAudioSource> returns = Table(M::PATCH_TABLE_INSERT_RETURN_A);
    returns[0] = Src(7, 2);
    returns[1] = Src(8, 0);
    mInserts.mCalls.clear();
    const int requested = Requested();
    Send(4097, Bytes(returns));
    EXPECT_EQ(Requested(), requested);
    EXPECT_EQ(gSystemBuilder->GetQueued(), 0) << "nothing waits in the unit's queue";
    ASSERT_GE(mInserts.mCalls.size(), 2u);
    EXPECT_EQ(mInserts.mCalls[0], "A 0 on") << "the insert is still assigned";
    EXPECT_EQ(mInserts.mCalls[1], "A 1 on");
}

// The unit could have 16 zones but 10 are configured, so the inserts of zones 0 to 9 are told and
// the others are not.
TEST_F(InsertReturns, ZoneReturnsAssignTheMixChannelsOfTheConfiguredZones)
{
    mConfiguration = std::make_unique<cMixerConfiguration>(16, 16);
    mConfiguration->SetNumberOfZones(10);
    Start(k16Channels);
    cRecordingNetObject preamp("Port B Analogue Input, Number 05", 5);
    std::vector<sAudioSource> returns = Table(M::PATCH_TABLE_ZONE_INSERT_RETURNS);
    returns[2] = Src(7, 4);
    mInserts.mCalls.clear();
    Send(4099, Bytes(returns));
    std::vector<std::string> expected;
    for (int zone = 0; zone < 10; ++zone)
        expected.push_back("mix " + std::to_string(zone) + (zone == 2 ? " on" : " off"));
    EXPECT_EQ(mInserts.mCalls, expected);
    EXPECT_EQ(ZeroedValues(preamp).size(), 3u);
    // The zone returns start 192 slots into the mix processor's block, so zone 2 is slot 1840 +
    // 192 + 2 = 2034. Its source port 6 is the I/O port.
    EXPECT_EQ(mMapper->GetChannelMapEntry(1840 + 192 + 2).mSourcePort, 6);
}

// SetInsertAssignments repeats the on and off calls from the stored tables without a write having
// taken place, and it must not request any preamp link.
TEST_F(InsertReturns, TheAssignmentsFollowTheTablesWithoutTouchingPreamps)
{
    mConfiguration = std::make_unique<cMixerConfiguration>(16, 16);
    mConfiguration->SetNumberOfZones(2);
    Start(k16Channels);
    cTraceCapture trace; // the preamp does not exist: no link may be asked for
    std::vector<sAudioSource> returns = Table(M::PATCH_TABLE_INSERT_RETURN_B);
    returns[15] = Src(12, 0);
    Send(4098, Bytes(returns));
    mInserts.mCalls.clear();
    const int requested = Requested();
    mMapper->SetInsertAssignments();
    trace.Stop();
    EXPECT_EQ(Requested(), requested);
    // The order is insert A for 16 channels, insert B for 16, then the mix inserts of the 2
    // configured zones. That puts channel 15 of insert B at index 31 and the first mix at 32.
    ASSERT_EQ(mInserts.mCalls.size(), 16u + 16u + 2u);
    EXPECT_EQ(mInserts.mCalls[0], "A 0 off");
    EXPECT_EQ(mInserts.mCalls[31], "B 15 on");
    EXPECT_EQ(mInserts.mCalls[32], "mix 0 off");
    EXPECT_EQ(mInserts.mCalls[33], "mix 1 off");
}

// Until the audio core holds the inserts the mapper has nobody to tell, and a write still works.
TEST_F(InsertReturns, WithoutInsertsAReturnIsStillPatched)
{
    mConfiguration = std::make_unique<cMixerConfiguration>(16, 16);
    mStorage = std::make_unique<cNonVolatileStorageManager>(mPath, kStorageSize, false, false);
    // Built directly instead of through Start, so the mapper is never handed the recording
    // inserts, and the size that Start would have noted is set by hand below.
    mMapper = std::make_unique<cChannelMapper>(*mStorage, *mConfiguration, nullptr, 16, 16, false,
                                               EXPANSION_MODULE_NONE, true);
    mSize = k16Channels;
    Send(4097, Bytes({Src(2, 1)}));
    Send(4099, Bytes({Src(2, 2)}));
    EXPECT_EQ(Source(M::PATCH_TABLE_INSERT_RETURN_A, 0), Src(2, 1));
    EXPECT_EQ(Source(M::PATCH_TABLE_ZONE_INSERT_RETURNS, 0), Src(2, 2));
    mMapper->SetInsertAssignments();
    EXPECT_TRUE(mInserts.mCalls.empty());
}

// ---------------------------------------------------------------------------------------------
// A new mixer configuration brings zone and crossover sources to life.

TEST_F(ChannelMapperTest, ZoneAndCrossoverOutputsFollowTheConfiguration)
{
    mConfiguration = std::make_unique<cMixerConfiguration>(32, 32);
    mConfiguration->SetNumberOfZones(20);
    Start(k32Channels);
    std::vector<sAudioSource> outputs = Table(M::PATCH_TABLE_LOCAL_OUTPUTS);
    // Zone 25 lies beyond the 20 configured zones, and zone 1 has no second way yet, so both
    // entries start out muted.
    outputs[0] = Src(9, 25);
    outputs[1] = Src(10, 0x0101);
    Send(4100, Bytes(outputs));
    EXPECT_EQ(mMapper->GetChannelMapEntry(0).mMute, 1);
    EXPECT_EQ(mMapper->GetChannelMapEntry(1).mMute, 1);
    EXPECT_EQ(Source(M::PATCH_TABLE_LOCAL_OUTPUTS, 0), Src(9, 25)) << "the table keeps the source";

    mConfiguration->SetNumberOfZones(26);
    mConfiguration->SetXOverWays(1, 2);
    // Works the entries out again from the stored sources. This depends on the table having kept
    // sources that were silent when they were written.
    mMapper->NewMixerConfiguration();
    const sChannelMap zone = mMapper->GetChannelMapEntry(0);
    EXPECT_EQ(zone.mMute, 0);
    EXPECT_EQ(zone.mSourceAddress, 640 + 25);
    const sChannelMap way = mMapper->GetChannelMapEntry(1);
    EXPECT_EQ(way.mMute, 0);
    // The crossover ways follow the 26 zones, so zone 1's ways are mixes 26 and 27. The address
    // therefore depends on the number of zones and moves when that number changes.
    EXPECT_EQ(way.mSourceAddress, 640 + 26 + 1) << "zone 1's second way is mix 27";
    EXPECT_EQ(Table(M::PATCH_TABLE_LOCAL_OUTPUTS), outputs);
}

} // namespace

} // namespace ChannelMapperTest

/*
 * Drives the output polarity object by message and by direct call, and checks the effect on the
 * mapper's channel map, on subscribed clients, on the status block and on stored memory.
 * Parameters form one run of 268: 12 local outputs from 0x1000, 128 Tether outputs from 0x100C and
 * 128 Port B outputs from 0x108C, and the status block keeps that order behind a version byte. A
 * test calls StartPolarity before anything else, then sends to mPolarity and reads the mapper's
 * entries and what Told extracts. The client's record grows through a test, so several tests take
 * its size first and look only at what follows.
 */
#include "tests/UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperFixture.h"

namespace OutputPolarityTest {
namespace {

using vntest::cFrameworkScope;
using vntest::ChannelMapperTestBase;
using vntest::cRecordingNetObject;
using vntest::cTraceCapture;
using vntest::k16Channels;
using vntest::k64Channels;
using vntest::sSeenMessage;
using M = cChannelMapper;
using P = cOutputPolarity;

sAudioSource Src(ULONG type, UWORD number)
{
    return sAudioSource{eAudioSourceType(type), number};
}

/// The polarity object of a 64-channel unit's mapper, with a client subscribed to every output.
class OutputPolarityTest : public ChannelMapperTestBase
{
protected:
    // Call again after every Stop, since the restarted mapper has its own polarity object and
    // mPolarity must be fetched anew.
    void StartPolarity(const vntest::sMapperSize& size = k64Channels)
    {
        Start(size);
        mPolarity = mMapper->GetOutputPolarity();
        ASSERT_NE(mPolarity, nullptr);
        // Client method and parameter share a number here, so what Told reports can be compared
        // directly with the parameter written. The sixth argument is 0, and no current values
        // arrive on subscribing; tests that expect an empty or exact record depend on that.
        for (UWORD index = 0; index < P::kNumberOfOutputs; ++index)
            mPolarity->AddObjectToInformList(0, mSwitches.GetHandle(), UWORD(4096 + index), UWORD(4096 + index), 0, 0,
                                             false);
    }

    /// Everything a client of the polarity object was told, as (method, byte).
    std::vector<std::pair<UWORD, UBYTE>> Told(const cRecordingNetObject& client) const
    {
        std::vector<std::pair<UWORD, UBYTE>> told;
        // Methods below 4096 are not parameters and are dropped, as are messages without a
        // payload, whose first byte could not be read.
        for (const sSeenMessage& seen : client.Received())
            if (seen.method >= 4096 && !seen.payload.empty())
                told.emplace_back(seen.method, seen.payload[0]);
        return told;
    }

    // Returns the payload of the first M_REPLY_OK the editor recorded, so an earlier one still in
    // the record would be taken instead. An empty result means no reply was found.
    std::vector<UBYTE> StatusReply()
    {
        Send(M_ALL_GET_CURRENT_STORE, {}, mPolarity);
        for (const sSeenMessage& seen : mEditor.Received())
            if (seen.method == M_REPLY_OK)
                return seen.payload;
        return {};
    }

    cRecordingNetObject mSwitches{"SM Polarity Switches", P::kNumberOfOutputs};
    P* mPolarity = nullptr;
};

TEST_F(OutputPolarityTest, IsNamedWithAParameterPerOutput)
{
    StartPolarity();
    EXPECT_STREQ(mPolarity->GetName(), "Output Socket Polarity");
    EXPECT_EQ(mPolarity->GetNumberOfParameters(), 268);
    EXPECT_TRUE(mPolarity->IsKeptInStorage());
}

// One parameter with the output it should invert: the output's index within its patch table, and
// its slot in the whole channel map.
struct sOutputCase
{
    UWORD parameter;
    M::ePatchTable table;
    UWORD output;
    UWORD slot;
};

// Each group's parameters invert that group's patch entry: the I/O port's outputs are the option
// card's (Port B), the Tether port's the expander port's.
TEST_F(OutputPolarityTest, AWriteInvertsItsOutputsEntryAndIsPassedOnEvenWhenUnchanged)
{
    StartPolarity();
    // The first and last output of each group, where a wrong group boundary would show. For
    // example 0x108B - 0x100C = 127, the last Tether output, at slot 1584 + 127 = 1711.
    const sOutputCase cases[] = {
        {0x1000, M::PATCH_TABLE_LOCAL_OUTPUTS, 0, 0},      {0x100B, M::PATCH_TABLE_LOCAL_OUTPUTS, 11, 11},
        {0x100C, M::PATCH_TABLE_TETHER_OUTPUTS, 0, 1584},  {0x108B, M::PATCH_TABLE_TETHER_OUTPUTS, 127, 1711},
        {0x108C, M::PATCH_TABLE_IO_PORT_OUTPUTS, 0, 1712}, {0x110B, M::PATCH_TABLE_IO_PORT_OUTPUTS, 127, 1839},
    };
    for (const sOutputCase& c : cases) {
        SCOPED_TRACE(c.parameter);
        // Fed from a local input, whose gain pair the inverted entry must use the second of.
        std::vector<sAudioSource> sources = Table(c.table);
        sources[c.output] = Src(0, 4);
        Send(M::PatchTableMethod(c.table), Bytes(sources));
        // Local input 4 has coefficients 10 and 11. Inverting moves the entry from 10 to 11 and
        // leaves its source address at 4.
        EXPECT_EQ(mMapper->GetChannelMapEntry(c.slot).mCoefficientIndex, 10);

        const size_t told = Told(mSwitches).size();
        Send(c.parameter, {1}, mPolarity);
        RouterStructures::sChannelMap entry = mMapper->GetChannelMapEntry(c.slot);
        EXPECT_EQ(entry.mInvert, 1);
        EXPECT_EQ(entry.mCoefficientIndex, 11);
        EXPECT_EQ(entry.mSourceAddress, 4);

        // Drops the marks left by the first write, so that any slot found dirty below comes from
        // the repeated one.
        ClearMarks();
        Send(c.parameter, {1}, mPolarity);
        EXPECT_TRUE(DirtySlots().empty()) << "made again, but the same";
        ASSERT_EQ(Told(mSwitches).size(), told + 2) << "both writes are passed on";
        EXPECT_EQ(Told(mSwitches).back(), std::make_pair(c.parameter, UBYTE(1)));

        Send(c.parameter, {0}, mPolarity);
        entry = mMapper->GetChannelMapEntry(c.slot);
        EXPECT_EQ(entry.mInvert, 0);
        EXPECT_EQ(entry.mCoefficientIndex, 10);
    }
    EXPECT_TRUE(Told(mEditor).empty()) << "the writer hears nothing back";
}

TEST_F(OutputPolarityTest, AnInvertedIOPortOutputFromAnIOPortInputUsesThatInputsNegatedGain)
{
    StartPolarity();
    // The flag is set before the patch, the reverse of the test above, so the entry built for the
    // new source has to pick up a flag that is already there.
    Send(0x108C + 5, {1}, mPolarity);
    std::vector<sAudioSource> sources = Table(M::PATCH_TABLE_IO_PORT_OUTPUTS);
    sources[5] = Src(7, 9);
    Send(4102, Bytes(sources));
    const RouterStructures::sChannelMap entry = mMapper->GetChannelMapEntry(1712 + 5);
    // Input 9 has the pair 300 and 301, and the inverted entry takes 301.
    EXPECT_EQ(entry.mCoefficientIndex, 283 + 2 * 9);
    EXPECT_EQ(entry.mSourcePort, 6);
    ASSERT_TRUE(mMapper->SetPortBTobrinInputGain(9, -3 * 256));
    // A gain change has to rewrite both halves of the pair, or the inverted output would keep
    // playing at the old gain.
    EXPECT_EQ(mMapper->GetCoefficient(283 + 2 * 9), -mMapper->GetCoefficient(282 + 2 * 9));
}

TEST_F(OutputPolarityTest, TheOperationsRefuseOutputsOutsideTheirGroup)
{
    StartPolarity();
    EXPECT_TRUE(mPolarity->NewLocalOutputPolarity(11, true));
    EXPECT_TRUE(mPolarity->IsLocalOutputInverted(11));
    EXPECT_EQ(mMapper->GetChannelMapEntry(11).mInvert, 1);
    EXPECT_TRUE(mPolarity->NewTetherPolarity(127, true));
    EXPECT_TRUE(mPolarity->NewPortBPolarity(127, true));
    EXPECT_TRUE(mPolarity->IsPortBOutputInverted(127));
    const size_t reports = mLog.Reports().size();
    // One past the end of each of the first two groups. In parameter order local output 12 would
    // be 0x100C, which is Tether output 0, so the bound has to be checked per group and not
    // against the total of 268.
    EXPECT_FALSE(mPolarity->NewLocalOutputPolarity(12, true));
    EXPECT_FALSE(mPolarity->NewTetherPolarity(128, true));
    EXPECT_FALSE(mPolarity->NewPortBPolarity(255, true));
    EXPECT_EQ(mLog.Reports().size(), reports + 3);
    // Reading outside the group answers false.
    EXPECT_FALSE(mPolarity->IsLocalOutputInverted(12));
    EXPECT_TRUE(Told(mSwitches).empty()) << "the operations inform nobody";
    // An empty write is refused rather than read past its end.
    cTraceCapture empty;
    Send(0x1000, {}, mPolarity);
    EXPECT_TRUE(empty.Stop().contains("Empty polarity write"));
    EXPECT_TRUE(Told(mSwitches).empty());
}

TEST_F(OutputPolarityTest, StatusBlockCarriesTheVersionThenEveryFlagInParameterOrder)
{
    StartPolarity();
    // One flag in each group, so a wrong group offset shows up in the block.
    Send(0x1000 + 2, {1}, mPolarity);
    Send(0x100C + 7, {1}, mPolarity);
    Send(0x108C + 127, {1}, mPolarity);
    const std::vector<UBYTE> status = StatusReply();
    ASSERT_EQ(status.size(), 269u);
    std::vector<UBYTE> expected(269, 0);
    expected[0] = 1;
    expected[1 + 2] = 1;
    expected[1 + 12 + 7] = 1;
    // 1 + 140 + 127 = 268, the last byte of the block: one version byte, then 12 + 128 flags ahead
    // of Port B's.
    expected[1 + 140 + 127] = 1;
    EXPECT_EQ(status, expected);
}

TEST_F(OutputPolarityTest, ARecallChangesAndInformsOnlyTheFlagsThatDiffer)
{
    StartPolarity();
    Send(0x1000 + 1, {1}, mPolarity);
    std::vector<UBYTE> block(269, 0);
    block[0] = 1;
    block[1 + 1] = 1;      // as it is
    block[1 + 12 + 3] = 5; // any byte but 0 inverts, and is told as received
    block[1 + 140 + 0] = 1;
    // The write above has already been told once, so the recall's messages are counted from here.
    const size_t before = Told(mSwitches).size();
    Send(M_ALL_SET_CURRENT_STORE, block, mPolarity);
    const auto told = Told(mSwitches);
    ASSERT_EQ(told.size(), before + 2);
    EXPECT_EQ(told[before], std::make_pair(UWORD(0x100C + 3), UBYTE(5)));
    EXPECT_EQ(told[before + 1], std::make_pair(UWORD(0x108C), UBYTE(1)));
    EXPECT_TRUE(mPolarity->IsTetherOutputInverted(3));
    EXPECT_EQ(mMapper->GetChannelMapEntry(1584 + 3).mInvert, 1);
    EXPECT_EQ(mMapper->GetChannelMapEntry(1712).mInvert, 1);

    // A recall-safe object ignores a recall that honours the filters, not one that does not.
    mPolarity->SetRecallSafe(true);
    // Local output 1 is still inverted, so clearing its byte shows whether a recall was applied.
    block[1 + 1] = 0;
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, block, mPolarity);
    EXPECT_TRUE(mPolarity->IsLocalOutputInverted(1));
    Send(M_ALL_SET_CURRENT_STORE, block, mPolarity);
    EXPECT_FALSE(mPolarity->IsLocalOutputInverted(1));
}

TEST_F(OutputPolarityTest, ABlockOfAnotherVersionOrCutShortChangesNothing)
{
    StartPolarity();
    // Every flag byte is 1, so a block applied even in part would leave outputs inverted.
    std::vector<UBYTE> block(269, 1);
    block[0] = 2;
    cTraceCapture trace;
    Send(M_ALL_SET_CURRENT_STORE, block, mPolarity);
    EXPECT_TRUE(trace.Stop().contains("Version number mismatch"));
    // Read by index, a cut block would be read past its end: it is refused whole.
    block[0] = 1;
    // Keeps the right version and 199 flags, including all 12 local ones, so applying flags up to
    // the cut would be caught by the loop below.
    block.resize(200);
    cTraceCapture shortBlock;
    Send(M_ALL_SET_CURRENT_STORE, block, mPolarity);
    EXPECT_TRUE(shortBlock.Stop().contains("shorter than its 269 bytes"));
    cTraceCapture empty;
    Send(M_ALL_SET_CURRENT_STORE, {}, mPolarity);
    // With no version byte to match, an empty block is reported as a version mismatch and not as a
    // short one.
    EXPECT_TRUE(empty.Stop().contains("Version number mismatch"));
    for (UWORD output = 0; output < 12; ++output)
        EXPECT_FALSE(mPolarity->IsLocalOutputInverted(output));
    // Covers the other two groups as well, since a recall informs the client of each flag it
    // changes.
    EXPECT_TRUE(Told(mSwitches).empty());
}

TEST_F(OutputPolarityTest, CopyingDefaultsInformsTheInvertedOutputsAndEveryOptionCardOutput)
{
    StartPolarity();
    Send(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mPolarity);
    auto told = Told(mSwitches);
    ASSERT_EQ(told.size(), 128u) << "the option card's outputs are told even when none was inverted";
    for (UWORD i = 0; i < 128; ++i)
        ASSERT_EQ(told[i], std::make_pair(UWORD(0x108C + i), UBYTE(0))) << i;

    Send(0x1000 + 4, {1}, mPolarity);
    Send(0x100C + 9, {1}, mPolarity);
    const size_t before = Told(mSwitches).size();
    Send(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mPolarity);
    told = Told(mSwitches);
    // Two inverted outputs plus the 128 of the option card, told in parameter order: local output
    // 4, Tether output 9, then Port B.
    ASSERT_EQ(told.size(), before + 130);
    EXPECT_EQ(told[before], std::make_pair(UWORD(0x1004), UBYTE(0)));
    EXPECT_EQ(told[before + 1], std::make_pair(UWORD(0x100C + 9), UBYTE(0)));
    EXPECT_FALSE(mPolarity->IsLocalOutputInverted(4));
    EXPECT_EQ(mMapper->GetChannelMapEntry(4).mInvert, 0);
}

TEST_F(OutputPolarityTest, ANewSubscriberGetsItsOutputsFlag)
{
    StartPolarity();
    Send(0x100C + 1, {1}, mPolarity);
    cRecordingNetObject late("SM Late Switch", 1);
    // Both subscriptions deliver to the client's single parameter 4096, so the two flags are told
    // apart by order alone. The sixth argument is 1 here, unlike in StartPolarity, and the current
    // flag is sent.
    ASSERT_TRUE(mPolarity->AddObjectToInformList(0, late.GetHandle(), 4096, 0x100C + 1, 0, 1, false));
    ASSERT_TRUE(mPolarity->AddObjectToInformList(0, late.GetHandle(), 4096, 0x100C + 2, 0, 1, false));
    cFrameworkScope::PollAll();
    EXPECT_EQ(Told(late), (std::vector<std::pair<UWORD, UBYTE>>{{4096, 1}, {4096, 0}}));
}

TEST_F(OutputPolarityTest, FlagsAreKeptAcrossARestartAndClearedWithWrongSentinels)
{
    // The size has to be the same at each start in this test, because the storage offset used
    // below holds for the 16-channel layout.
    StartPolarity(k16Channels);
    Send(0x1000 + 7, {1}, mPolarity);
    Send(0x108C + 100, {1}, mPolarity);
    Stop();
    StartPolarity(k16Channels);
    EXPECT_TRUE(mPolarity->IsLocalOutputInverted(7));
    EXPECT_TRUE(mPolarity->IsPortBOutputInverted(100));
    EXPECT_EQ(mMapper->GetChannelMapEntry(7).mInvert, 1) << "the mapper reads the flags when it builds";
    Stop();

    // The polarity cells follow the mapper's end sentinel (16-channel layout).
    const int polarityStart = 4738 + 2;
    PatchFile(polarityStart, {0xFF, 0xFF});
    StartPolarity(k16Channels);
    EXPECT_FALSE(mPolarity->IsLocalOutputInverted(7));
    EXPECT_FALSE(mPolarity->IsPortBOutputInverted(100));
    EXPECT_EQ(mMapper->GetChannelMapEntry(7).mInvert, 0);
    EXPECT_EQ(Source(M::PATCH_TABLE_LOCAL_OUTPUTS, 7), Src(9, 7)) << "the patches are the mapper's own";
}

} // namespace

} // namespace OutputPolarityTest

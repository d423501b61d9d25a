/*
 * Runs a cChannelMapperDiscovery, the local mirror of a unit's patch tables, against a fake unit
 * in one framework. Constructing the mirror queues a link for each table, and polling makes the
 * links and brings the unit's tables over. After that a test either sends a table as the unit and
 * looks at the mirror's entries, its SourceChanged calls and what the view received, or calls
 * SendNewPatch and looks at what the unit recorded. Tests poll between sending and checking, so
 * that queued messages have been handled.
 */
#include "Common/ChannelMapper/ChannelMapperDiscovery.h"

#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ChannelMapperDiscoveryTest {
namespace {

using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;
using vntest::cTraceCapture;
using vntest::sSeenMessage;
using D = cChannelMapperDiscovery;

// The two sizes differ, so a table sized by the wrong one shows up in the size and index checks.
constexpr UBYTE kInputs = 8;
constexpr UBYTE kZones = 6;

/// The unit's "Channel Mapper" as the mirror sees it: nine tables it answers sync-ups from, and a
/// record of the tables it is sent.
class cFakeUnitPatchBay : public cChannelMapperBase
{
public:
    cFakeUnitPatchBay()
        : cChannelMapperBase("Channel Mapper", NUMBER_OF_PATCH_TABLES, kInputs, kZones)
    {
        // A distinct source in every entry, so that a table shifted or swapped shows.
        for (int table = 0; table < NUMBER_OF_PATCH_TABLES; ++table)
            for (UWORD i = 0; i < mPatchTables[table].size(); ++i)
                mPatchTables[table][i] = Distinct(ePatchTable(table), i);
    }
    ~cFakeUnitPatchBay() override { Unregister(); }

    // The type tells the table and the number tells the entry: table 0, index 7 gives type 2,
    // number 22. Types start at 2, so no entry equals local input (0) or no source (1). Numbers
    // are one more than a multiple of 3, so the replacements used in the tests (numbers 3, 5 and
    // 9) differ from whatever entry they overwrite.
    static sAudioSource Distinct(ePatchTable table, UWORD index)
    {
        return sAudioSource{eAudioSourceType(2 + table), UWORD(index * 3 + 1)};
    }

    // Records a patch table without applying it, so Entry keeps returning the constructor's values
    // whatever the mirror sends. Other messages go to cNetObject.
    void EntrypointMessage(cVNNetMessage& message) override
    {
        ePatchTable table;
        if (PatchTableOfMethod(message.GetMethod(), table))
            mReceived.push_back(vntest::SeeMessage(message));
        else
            cNetObject::EntrypointMessage(message);
    }
    // Answers a new subscriber with the current table. The source method picks the table and the
    // destination method is the one the subscriber asked to be called with, so the two must not be
    // exchanged. For a method without a table the ASSERT returns from the function and nothing is
    // sent.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        ePatchTable table;
        ASSERT_TRUE(PatchTableOfMethod(sourceMethod, table));
        WritePatchTable(table, mReplyMessage);
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(destinationMethod);
        SyscallSendMessage(mReplyMessage);
    }

    sAudioSource Entry(ePatchTable table, UWORD index) const { return mPatchTables[table][index]; }

    std::vector<sSeenMessage> mReceived;
};

struct sChange
{
    D::ePatchType type;
    UWORD index;
    sAudioSource newSource;
    sAudioSource oldSource;
};

class cRecordingDiscovery : public D
{
public:
    using D::D;
    // Keeps the calls in order, so a test can check how many there were as well as what they held.
    void SourceChanged(ePatchType type, UWORD index, sAudioSource newSource, sAudioSource oldSource) override
    {
        mChanges.push_back({type, index, newSource, oldSource});
    }
    std::vector<sChange> mChanges;
};

// Builds the expected payload with the same AppendAudioSource that the messages are made with. The
// byte layout itself is checked in the AudioSourceWire tests.
std::vector<UBYTE> TableBytes(const std::vector<sAudioSource>& sources)
{
    cVNNetMessage message;
    for (const sAudioSource& source : sources)
        AppendAudioSource(message, source);
    return std::vector<UBYTE>(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

/// A mirror linked to a fake unit by the real system builder, and a second subscriber of the
/// mirror (another editor view) to see what the mirror passes on.
class ChannelMapperDiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDiscovery = std::make_unique<cRecordingDiscovery>("SM Channel Mapper", "Channel Mapper", kInputs, kZones);
        // The constructor has only queued its links. This poll completes them, and without it the
        // mirror would not yet hold the unit's tables.
        cFrameworkScope::PollAll();
        for (int table = 0; table < D::NUMBER_OF_PATCH_TABLES; ++table) {
            const UWORD method = D::PatchTableMethod(D::ePatchTable(table));
            mDiscovery->AddObjectToInformList(0, mView.GetHandle(), method, method, 0, 0, false);
        }
        // Drops what the initial sync reported, so that tests can expect an exact number of
        // changes.
        mDiscovery->mChanges.clear();
    }
    // Destroys the mirror while the framework, the unit and the view it is linked to still exist.
    void TearDown() override { mDiscovery.reset(); }

    // Reads through the public getter, over the unit's table size. An entry missing from the
    // mirror would come back as kNoAudioSource, which the fake unit does not hold at the start.
    std::vector<sAudioSource> MirrorTable(D::ePatchType type)
    {
        std::vector<sAudioSource> sources;
        for (UWORD i = 0; i < mUnit.GetPatchTableSize(D::PatchTableOfType(type)); ++i)
            sources.push_back(mDiscovery->GetSourceForPatch(type, i));
        return sources;
    }

    /// The unit sends a whole table.
    void FromUnit(UWORD method, const std::vector<sAudioSource>& sources)
    {
        // The table's length is not checked here, so a test can also send one that is too short.
        // The source handle is the unit's, which lets a test see that the mirror does not send the
        // change back to its sender.
        cVNNetMessage message;
        for (const sAudioSource& source : sources)
            AppendAudioSource(message, source);
        message.SetConnectionId(0);
        message.SetDestination(mDiscovery->GetHandle());
        message.SetSource(mUnit.GetHandle());
        message.SetMethod(method);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }

    // Must stay the first member: members are built in this order and destroyed in reverse, so the
    // framework outlives the net objects below it.
    cFrameworkScope mFramework{true};
    cFakeUnitPatchBay mUnit;
    cRecordingNetObject mView{"SM Patch Grid", 9};
    std::unique_ptr<cRecordingDiscovery> mDiscovery;
};

TEST_F(ChannelMapperDiscoveryTest, LinksEveryTableBothWaysAndTakesTheUnitsTablesAtOnce)
{
    for (int table = 0; table < D::NUMBER_OF_PATCH_TABLES; ++table) {
        const UWORD method = D::PatchTableMethod(D::ePatchTable(table));
        const std::vector<sInformListEntry> unitList = mUnit.GetInformList(method);
        ASSERT_EQ(unitList.size(), 1u) << method;
        EXPECT_EQ(unitList[0].mHandle, mDiscovery->GetHandle());
        EXPECT_EQ(unitList[0].mDestinationMethod, method);
        // The mirror's list is searched instead of compared whole, because SetUp has put the view
        // in it as well. The unit's list has the mirror as its one entry.
        bool unitSubscribed = false;
        for (const sInformListEntry& entry : mDiscovery->GetInformList(method))
            unitSubscribed =
                unitSubscribed || (entry.mHandle == mUnit.GetHandle() && entry.mDestinationMethod == method);
        EXPECT_TRUE(unitSubscribed) << method;
    }
    // The sync brought every table as the unit holds it, each into its own patch type.
    for (int type = 0; type < D::NUMBER_OF_PATCH_TYPES; ++type) {
        const D::ePatchTable table = D::PatchTableOfType(D::ePatchType(type));
        const std::vector<sAudioSource> mirror = MirrorTable(D::ePatchType(type));
        ASSERT_EQ(mirror.size(), mUnit.GetPatchTableSize(table)) << type;
        for (UWORD i = 0; i < mirror.size(); ++i)
            ASSERT_EQ(mirror[i], mUnit.Entry(table, i)) << "type " << type << " entry " << i;
    }
    EXPECT_EQ(mDiscovery->GetPatchTableSize(D::PATCH_TABLE_INPUT_CHANNELS), kInputs);
    EXPECT_EQ(mDiscovery->GetPatchTableSize(D::PATCH_TABLE_ZONE_INSERT_RETURNS), kZones);
}

TEST(ChannelMapperDiscoveryLinks, NameTheUnitsObjectByItsPath)
{
    cFrameworkScope framework(true);
    // No unit exists and nothing is polled, so the nine links, one per table, stay in the queue,
    // with that of parameter 4096 at its head.
    D discovery("SM Channel Mapper", "Unit 7/Channel Mapper", 4, 4);
    EXPECT_STREQ(gSystemBuilder->GetHead().mSourcePath, "Unit 7/Channel Mapper");
    EXPECT_STREQ(gSystemBuilder->GetHead().mDestinationPath, "SM Channel Mapper");
    EXPECT_EQ(gSystemBuilder->GetHead().SourceParam, 4096);
    EXPECT_EQ(gSystemBuilder->GetHead().Sync, 1);
    EXPECT_EQ(gSystemBuilder->GetHead().Bidirect, 1);
    EXPECT_EQ(gSystemBuilder->GetQueued(), 9);
    // The builder is a global, so the links still queued are dropped before the test ends.
    gSystemBuilder->AbortAllLinksAndExitbusy();
}

struct sPatchMessageCase
{
    UWORD method;
    D::ePatchType type;
    UWORD index;
};

// Uses WithParamInterface because the fixture already derives from ::testing::Test, and
// TestWithParam would bring in a second copy of that base.
class PatchMessages : public ChannelMapperDiscoveryTest, public ::testing::WithParamInterface<sPatchMessageCase>
{
};

// One changed entry reports exactly that entry with its patch type, and the whole message goes on
// to the other subscribers but not back to the unit.
TEST_P(PatchMessages, ReportOnlyTheChangedEntryUnderItsPatchType)
{
    const sPatchMessageCase& c = GetParam();
    const D::ePatchTable table = D::PatchTableOfType(c.type);
    // Starts from the mirror's own table, so that the entry replaced below is the one difference
    // in the message. For parameter 4102, index 127, the old number is 127 * 3 + 1 = 382 and the
    // new one 5.
    std::vector<sAudioSource> sources = MirrorTable(c.type);
    const sAudioSource old = sources[c.index];
    const sAudioSource fresh{AUDIO_SOURCE_SIGNAL_GENERATOR, 5};
    sources[c.index] = fresh;
    const size_t unitReceived = mUnit.mReceived.size();

    FromUnit(c.method, sources);

    ASSERT_EQ(mDiscovery->mChanges.size(), 1u);
    EXPECT_EQ(mDiscovery->mChanges[0].type, c.type);
    EXPECT_EQ(mDiscovery->mChanges[0].index, c.index);
    EXPECT_EQ(mDiscovery->mChanges[0].newSource, fresh);
    EXPECT_EQ(mDiscovery->mChanges[0].oldSource, old);
    EXPECT_EQ(mDiscovery->GetSourceForPatch(c.type, c.index), fresh);
    EXPECT_EQ(mDiscovery->GetPatchTableSize(table), sources.size());

    const std::vector<sSeenMessage> passed = mView.Received();
    ASSERT_FALSE(passed.empty());
    EXPECT_EQ(passed.back().method, c.method);
    EXPECT_EQ(passed.back().payload, TableBytes(sources));
    // Compared with the count taken before sending, so that only traffic caused by this message
    // matters.
    EXPECT_EQ(mUnit.mReceived.size(), unitReceived) << "the sender is not told its own change";

    // The same table again changes nothing.
    mDiscovery->mChanges.clear();
    FromUnit(c.method, sources);
    EXPECT_TRUE(mDiscovery->mChanges.empty());
}

// Most indices are the last of their table, such as 7 of 8 inputs, 11 of 12 local outputs and 255
// of 256 AEC inputs, where a loop ending one entry early would miss the change. Index 0 covers the
// other end and 64 the middle of a table.
INSTANTIATE_TEST_SUITE_P(EveryParameter, PatchMessages,
                         ::testing::Values(sPatchMessageCase{4096, D::PATCH_TYPE_INPUT_CHANNEL, 7},
                                           sPatchMessageCase{4097, D::PATCH_TYPE_INSERT_RETURN_A, 5},
                                           sPatchMessageCase{4098, D::PATCH_TYPE_INSERT_RETURN_B, 0},
                                           sPatchMessageCase{4099, D::PATCH_TYPE_ZONE_INSERT_RETURN, 5},
                                           sPatchMessageCase{4100, D::PATCH_TYPE_LOCAL_OUTPUT, 11},
                                           sPatchMessageCase{4101, D::PATCH_TYPE_IMX6_INPUT, 3},
                                           sPatchMessageCase{4102, D::PATCH_TYPE_IO_PORT_OUTPUT, 127},
                                           sPatchMessageCase{4103, D::PATCH_TYPE_TETHER_OUTPUT, 64},
                                           sPatchMessageCase{4104, D::PATCH_TYPE_AEC_INPUT, 255}));

// A message cut short would otherwise be read as local input 0 in every entry it lacks.
TEST_F(ChannelMapperDiscoveryTest, AShortPatchMessageIsReportedAndChangesNothing)
{
    std::vector<sAudioSource> sources = MirrorTable(D::PATCH_TYPE_LOCAL_OUTPUT);
    const std::vector<sAudioSource> before = sources;
    sources.pop_back();
    // Entry 0 is changed as well, so a mirror that applied the 11 sources it did get, 33 bytes of
    // 36, would report a change and fail the checks below.
    sources[0] = sAudioSource{AUDIO_SOURCE_ZONE_OUTPUT, 9};
    const size_t viewReceived = mView.Received().size();
    // Capture starts before the message is sent, because the report is written while FromUnit
    // polls.
    cTraceCapture trace;
    FromUnit(4100, sources);
    EXPECT_TRUE(trace.Stop().contains("holds 11 sources of its 12"));
    EXPECT_TRUE(mDiscovery->mChanges.empty());
    EXPECT_EQ(MirrorTable(D::PATCH_TYPE_LOCAL_OUTPUT), before);
    EXPECT_EQ(mView.Received().size(), viewReceived) << "a rejected message is not passed on";
}

TEST_F(ChannelMapperDiscoveryTest, AnIndexOutsideItsTableReadsNoSourceWithItsReport)
{
    struct sCase
    {
        D::ePatchType type;
        UWORD index;
        const char* report;
    };
    // Most indices are the first one past the end, equal to the table's size, where a check with
    // <= in place of < would let them through. The last two rows have index 0, so it is the type
    // that is refused, both above and below the valid range.
    const sCase cases[] = {
        {D::PATCH_TYPE_INPUT_CHANNEL, kInputs, "Requested audio source for invalid input channel"},
        {D::PATCH_TYPE_INSERT_RETURN_A, kInputs, "Requested audio source for invalid input channel insert return 1"},
        {D::PATCH_TYPE_INSERT_RETURN_B, 200, "Requested audio source for invalid input channel insert return 2"},
        {D::PATCH_TYPE_ZONE_INSERT_RETURN, kZones, "Requested audio source for invalid zone insert return"},
        {D::PATCH_TYPE_LOCAL_OUTPUT, 12, "Requested audio source for invalid local output channel"},
        {D::PATCH_TYPE_IMX6_INPUT, 4, "Requested audio source for invalid imx6 channel"},
        {D::PATCH_TYPE_TETHER_OUTPUT, 128, "Requested audio source for invalid Tether Output channel"},
        {D::PATCH_TYPE_IO_PORT_OUTPUT, 128, "Requested audio source for invalid IO Port channel"},
        {D::PATCH_TYPE_AEC_INPUT, 256, "Requested audio source for invalid AEC Output channel"},
        {D::ePatchType(9), 0, "Requested audio source for invalid patch type PatchType = 9"},
        {D::ePatchType(-1), 0, "Requested audio source for invalid patch type PatchType = -1"},
    };
    for (const sCase& c : cases) {
        cTraceCapture trace;
        EXPECT_EQ(mDiscovery->GetSourceForPatch(c.type, c.index), kNoAudioSource) << c.report;
        const QString output = trace.Stop();
        EXPECT_TRUE(output.contains(QString("ERROR: ") + c.report)) << output.toStdString();
    }
    // The last entry of each table is still inside it.
    EXPECT_EQ(mDiscovery->GetSourceForPatch(D::PATCH_TYPE_AEC_INPUT, 255),
              mUnit.Entry(D::PATCH_TABLE_EXPANDER_MODULE_INPUTS, 255));
}

// The whole table goes to the unit in wire form; the mirror's own table is the caller's to write.
TEST_F(ChannelMapperDiscoveryTest, SendNewPatchSendsTheWholeTableAndLeavesTheMirrorAlone)
{
    std::vector<sAudioSource> sources = MirrorTable(D::PATCH_TYPE_IO_PORT_OUTPUT);
    const std::vector<sAudioSource> before = sources;
    sources[3] = sAudioSource{AUDIO_SOURCE_IO_PORT_INPUT, 3};
    // The length passed is a number of sources, not of bytes: 128 entries become a payload of 384
    // bytes.
    ASSERT_TRUE(mDiscovery->SendNewPatch(4102, sources.data(), UWORD(sources.size())));
    cFrameworkScope::PollAll();

    // Exactly one message: the initial sync sent the unit no table, and this call sends its table
    // once.
    ASSERT_EQ(mUnit.mReceived.size(), 1u);
    EXPECT_EQ(mUnit.mReceived[0].method, 4102);
    EXPECT_EQ(mUnit.mReceived[0].payload.size(), 128u * 3);
    EXPECT_EQ(mUnit.mReceived[0].payload, TableBytes(sources));
    EXPECT_EQ(MirrorTable(D::PATCH_TYPE_IO_PORT_OUTPUT), before);
    EXPECT_TRUE(mDiscovery->mChanges.empty());

    cTraceCapture trace;
    // 4095 and 4105 lie just outside the parameters 4096 to 4104. The third call has a valid
    // parameter but no table to read from.
    EXPECT_FALSE(mDiscovery->SendNewPatch(4105, sources.data(), 4));
    EXPECT_FALSE(mDiscovery->SendNewPatch(4095, sources.data(), 4));
    EXPECT_FALSE(mDiscovery->SendNewPatch(4096, nullptr, 4));
    EXPECT_TRUE(trace.Stop().contains("not sent"));
    // Polls again before counting, so that a message queued by a refused call would have reached
    // the unit.
    cFrameworkScope::PollAll();
    EXPECT_EQ(mUnit.mReceived.size(), 1u);
}

} // namespace

} // namespace ChannelMapperDiscoveryTest

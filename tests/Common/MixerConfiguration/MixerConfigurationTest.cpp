/*
 * Tests how a mixer configuration shares its mixes between zones and crossover ways, how it is
 * written to a message, and how a remote copy follows it. Make() builds a configuration from a
 * compact sLayout, which the table tests check for validity and mix numbers. Further tests cover
 * copying, table limits and the exact payload bytes. The discovery tests run in a framework scope
 * with a recording object in the unit's role: Deliver() sends payloads in that object's name, and
 * cRecordingDiscovery notes the hooks that fire and their order.
 */
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/MixerConfiguration/MixerConfigurationDiscovery.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace MixerConfigurationTest {
namespace {

using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;
using vntest::cTraceCapture;

struct sLayout
{
    UBYTE inputs;
    UBYTE mixes;
    UBYTE zones;
    // Indices of pairs, not of zones: pair n joins zone 2n on the left with zone 2n + 1 on the
    // right. Input pairs are counted the same way.
    std::vector<int> stereoZonePairs;
    std::vector<std::pair<int, UBYTE>> ways; // zone, ways
    // The default lets a row stop after the ways when no inputs are paired.
    std::vector<int> stereoInputPairs = {};
};

// Each setter must accept its value, so a row that names a pair or zone outside the tables fails
// here. Whether the layout fits its mixes is not judged at this point, which lets the invalid rows
// be built too.
cMixerConfiguration Make(const sLayout& layout)
{
    cMixerConfiguration configuration(layout.inputs, layout.mixes);
    configuration.SetNumberOfZones(layout.zones);
    for (int pair : layout.stereoZonePairs)
        EXPECT_TRUE(configuration.SetZoneStereoPair(pair, true));
    for (const auto& way : layout.ways)
        EXPECT_TRUE(configuration.SetXOverWays(way.first, way.second));
    for (int pair : layout.stereoInputPairs)
        EXPECT_TRUE(configuration.SetInputStereoPair(pair, true));
    return configuration;
}

std::vector<std::pair<int, UBYTE>> EveryZone(int zones, UBYTE ways)
{
    std::vector<std::pair<int, UBYTE>> all;
    for (int zone = 0; zone < zones; ++zone)
        all.emplace_back(zone, ways);
    return all;
}

// ---------------------------------------------------------------------------------------------

struct sValidityCase
{
    const char* label;
    sLayout layout;
    // Mixes taken by ways over the zones in use. The left zone of a stereo pair counts twice and
    // the right zone's own entry is skipped.
    int crossoverTotal;
    bool valid;
};

class ValidityCase : public ::testing::TestWithParam<sValidityCase>
{
};

// A layout is valid when zones plus crossover total do not exceed the mixes, or when it has no
// zones at all.
TEST_P(ValidityCase, ZonesAndWaysMustFitTheMixes)
{
    const sValidityCase& c = GetParam();
    const cMixerConfiguration configuration = Make(c.layout);
    EXPECT_EQ(configuration.GetCrossoverTotal(), c.crossoverTotal) << c.label;
    EXPECT_EQ(configuration.IsConfigValid(), c.valid) << c.label;
}

// With pair 1 stereo and 2 ways, 60 zones + 4 fill the 64 mixes, while 61 + 4 is one too many.
// Sixty-four zones of 4 ways add up to 256, which would wrap to 0 in a byte and look valid, so the
// total has to be wider. On 16 mixes, four pairs with one way take 4 x 2 = 8, which fits beside 8
// zones.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ValidityCase,
    ::testing::Values(
        sValidityCase{"52 mono zones, no ways", {64, 64, 52, {}, {}}, 0, true},
        sValidityCase{
            "52 zones with a way each need 52 of 12 spare mixes", {64, 64, 52, {}, EveryZone(52, 1)}, 52, false},
        sValidityCase{"stereo pair with 2 ways takes 4 mixes", {64, 64, 60, {1}, {{2, 2}}}, 4, true},
        sValidityCase{"one mix short for the stereo pair", {64, 64, 61, {1}, {{2, 2}}}, 4, false},
        sValidityCase{"the right zone's ways are ignored", {64, 64, 60, {1}, {{2, 2}, {3, 9}}}, 4, true},
        sValidityCase{"all mixes zones, one way", {64, 64, 64, {}, {{5, 1}}}, 1, false},
        sValidityCase{"64 zones of 4 ways do not wrap", {64, 64, 64, {}, EveryZone(64, 4)}, 256, false},
        sValidityCase{"more zones than mixes", {64, 64, 65, {}, {}}, 0, false},
        sValidityCase{"no zones is valid whatever the ways", {64, 64, 0, {}, {{0, 200}}}, 0, true},
        sValidityCase{"ways above the zones do not count", {64, 64, 52, {}, {{52, 12}, {63, 40}}}, 0, true},
        sValidityCase{"16 zones on 16 mixes", {16, 16, 16, {}, {}}, 0, true},
        sValidityCase{
            "16-channel unit: 8 zones, 4 stereo pairs with a way", {16, 16, 8, {0, 1, 2, 3}, EveryZone(8, 1)}, 8, true},
        // An odd number of mixes: the last zone has no pair entry and must read as mono.
        sValidityCase{"odd mixes: last zone mono", {2, 3, 3, {0}, {{2, 0}}}, 0, true}));

// ---------------------------------------------------------------------------------------------

struct sMixNumberCase
{
    const char* label;
    UBYTE zone;
    UBYTE way;
    UBYTE mix;
};

class MixNumberCase : public ::testing::TestWithParam<sMixNumberCase>
{
};

// 64 mixes, 52 zones: zone 0 mono with 2 ways, zones 2 and 3 a stereo pair with 3 ways, zone 5
// mono with 1 way, zone 1 mono with none.
const sLayout kCrossoverLayout{64, 64, 52, {1}, {{0, 2}, {2, 3}, {3, 7}, {5, 1}}};

// Zones occupy the first mixes and the ways come after them in zone order, so a zone's first way
// sits at the number of zones plus the ways of the zones before it.
TEST_P(MixNumberCase, WaysFollowTheZonesInOrder)
{
    const sMixNumberCase& c = GetParam();
    const cMixerConfiguration configuration = Make(kCrossoverLayout);
    // The layout uses 52 zones + 2 + 3 + 3 + 1 ways, 61 of 64 mixes. The check guards the table
    // below against being run on a layout that does not fit.
    ASSERT_TRUE(configuration.IsConfigValid());
    EXPECT_EQ(configuration.GetMixNumberForXOver(c.zone, c.way), c.mix) << c.label;
}

// Zone 5 starts at 52 + 2 + 3 + 3 = 60. The 7 ways stored for right zone 3 do not count, because
// it takes the 3 ways of its left partner. Zone 1 has no ways and gets 54, the same number as zone
// 2, so a result means something only for a zone that has ways.
INSTANTIATE_TEST_SUITE_P(Mixes, MixNumberCase,
                         ::testing::Values(sMixNumberCase{"zone 0 way 0", 0, 0, 52},
                                           sMixNumberCase{"zone 0 way 1", 0, 1, 53},
                                           sMixNumberCase{"zone 1 would start after zone 0", 1, 0, 54},
                                           sMixNumberCase{"left zone 2, first way", 2, 0, 54},
                                           sMixNumberCase{"left zone 2, last way", 2, 2, 56},
                                           sMixNumberCase{"right zone 3, first way", 3, 0, 57},
                                           sMixNumberCase{"right zone 3, last way", 3, 2, 59},
                                           sMixNumberCase{"zone 5 after the pair", 5, 0, 60},
                                           sMixNumberCase{"zone 51 after every way", 51, 0, 61}));

// Nothing is in front of any zone's ways, so all of them get 52, the first mix after zones 0 to
// 51.
TEST(MixerConfiguration, WithoutWaysEveryZoneStartsAboveTheZones)
{
    const cMixerConfiguration configuration = Make({64, 64, 52, {}, {}});
    for (UBYTE zone = 0; zone < 52; ++zone)
        EXPECT_EQ(configuration.GetMixNumberForXOver(zone, 0), 52) << int(zone);
}

// ---------------------------------------------------------------------------------------------

TEST(MixerConfiguration, NewCopyAndAssignment)
{
    const cMixerConfiguration fresh(32, 32);
    EXPECT_EQ(fresh.GetNumberOfInputs(), 32);
    EXPECT_EQ(fresh.GetNumberOfMixes(), 32);
    EXPECT_EQ(fresh.GetNumberOfZones(), 0);
    // 32 inputs and 32 mixes give 16 pairs each, all of which must start as mono.
    for (int pair = 0; pair < 16; ++pair) {
        EXPECT_FALSE(fresh.IsInputStereoPair(pair));
        EXPECT_FALSE(fresh.IsZoneStereoPair(pair));
    }
    EXPECT_EQ(fresh.GetXOverWays(31), 0);

    // Sets the first and last input pair, so that a copy which stops short of the table's end is
    // noticed.
    const cMixerConfiguration original = Make({32, 32, 20, {3}, {{6, 2}}, {0, 15}});
    cMixerConfiguration copy(original);
    EXPECT_EQ(copy.GetNumberOfZones(), 20);
    EXPECT_TRUE(copy.IsZoneStereoPair(3));
    EXPECT_TRUE(copy.IsInputStereoPair(0));
    EXPECT_TRUE(copy.IsInputStereoPair(15));
    EXPECT_EQ(copy.GetXOverWays(6), 2);
    // A copy owns its own tables.
    copy.SetXOverWays(6, 1);
    EXPECT_EQ(original.GetXOverWays(6), 2);

    cMixerConfiguration assigned(32, 32);
    assigned = original;
    EXPECT_EQ(assigned.GetNumberOfZones(), 20);
    // Zone 7 is the odd member of pair 3, which joins zones 6 and 7.
    EXPECT_TRUE(assigned.IsZoneStereoRight(7));
    EXPECT_TRUE(assigned.IsInputStereoLeft(30));
    EXPECT_TRUE(assigned.IsInputStereoRight(31));
    // A negative index has to be refused before any arithmetic. Integer division turns -1 / 2 into
    // 0, and pair 0 is stereo here, so an unchecked lookup could take -1 for the right side of
    // that pair.
    EXPECT_FALSE(assigned.IsInputStereoRight(-1));
    // Assigning an object to itself, here through its base type, must not lose the tables.
    assigned = static_cast<const cMixerConfigurationBase&>(assigned);
    EXPECT_EQ(assigned.GetXOverWays(6), 2);
}

TEST(MixerConfiguration, TablesAreNeverReadOrWrittenPastTheirEnds)
{
    // Uses the last valid entry of each table: pair 7 of 8 and zone 15 of 16. The calls below go
    // one step or more beyond them.
    cMixerConfiguration small = Make({16, 16, 16, {7}, {{15, 3}}, {7}});
    // Setters answer false for an index outside the table, while the getters further down answer
    // mono or 0.
    EXPECT_FALSE(small.SetZoneStereoPair(8, true));
    EXPECT_FALSE(small.SetInputStereoPair(8, true));
    EXPECT_FALSE(small.SetXOverWays(16, 1));
    EXPECT_FALSE(small.IsZoneStereoPair(8));
    EXPECT_FALSE(small.IsInputStereoPair(31));
    EXPECT_EQ(small.GetXOverWays(16), 0);

    // Different sizes: reported, and only what both hold is copied (the sanitizer pass would
    // catch a read past the small tables).
    cMixerConfiguration large(64, 64);
    // Zone 40 exists only in the large object, which makes it possible to see what the assignment
    // leaves alone.
    large.SetXOverWays(40, 5);
    cTraceCapture trace;
    // Both directions are tried: from small to large the source is the shorter one, from large to
    // small the target is.
    large = small;
    small = large;
    const QString output = trace.Stop();
    EXPECT_TRUE(output.contains("assigned from one of")) << output.toStdString();
    EXPECT_EQ(large.GetNumberOfZones(), 16);
    EXPECT_TRUE(large.IsZoneStereoPair(7));
    EXPECT_TRUE(large.IsInputStereoPair(7));
    EXPECT_EQ(large.GetXOverWays(15), 3);
    // The small object has ways for zones 0 to 15 only, so the entry for zone 40 keeps its old
    // value. After such an assignment the target is a mixture of both objects.
    EXPECT_EQ(large.GetXOverWays(40), 5);
}

// ---------------------------------------------------------------------------------------------

std::vector<UBYTE> Payload(const cVNNetMessage& message)
{
    // Copies the bytes out, so the same message can be written again without changing an earlier
    // result.
    return std::vector<UBYTE>(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

TEST(MixerConfiguration, ParameterPayloads)
{
    // 4 inputs, 4 mixes, 2 zones as a stereo pair with 1 way each side.
    const cMixerConfiguration configuration = Make({4, 4, 2, {0}, {{0, 1}}, {1}});
    cVNNetMessage message;
    // One byte for the zone count, one ways byte per mix (4), one flag per zone pair (2) and a
    // closing flag byte make 8.
    EXPECT_EQ(configuration.GetZoneLayoutLength(), 4 + 2 + 2);
    configuration.WriteZoneLayout(message, true);
    // Reads as 2 zones; ways 1, 0, 0, 0; pair flags 1, 0; closing flag 1. That last byte comes
    // from the argument and is the only one to differ in the next write.
    EXPECT_EQ(Payload(message), (std::vector<UBYTE>{2, 1, 0, 0, 0, 1, 0, 1}));
    configuration.WriteZoneLayout(message, false);
    EXPECT_EQ(Payload(message), (std::vector<UBYTE>{2, 1, 0, 0, 0, 1, 0, 0}));
    configuration.WriteInputPairs(message);
    // One byte per input pair and nothing else: 4 inputs give 2 bytes, with only pair 1 set. The 8
    // bytes written before must be gone.
    EXPECT_EQ(Payload(message), (std::vector<UBYTE>{0, 1}));

    // One mix: no zone pairs at all.
    const cMixerConfiguration single = Make({1, 1, 1, {}, {}});
    // Zone count, one ways byte and the closing flag. One mix halves to zero pairs, so no pair
    // flag is written.
    EXPECT_EQ(single.GetZoneLayoutLength(), 3);
    single.WriteZoneLayout(message, false);
    EXPECT_EQ(Payload(message), (std::vector<UBYTE>{1, 0, 0}));
    single.WriteInputPairs(message);
    // A single input has no pair, so the payload is empty, even though the message held bytes
    // before.
    EXPECT_EQ(message.GetLength(), 0);
}

// ---------------------------------------------------------------------------------------------

/// Records every hook in order.
class cRecordingDiscovery : public cMixerConfigurationDiscovery
{
public:
    using cMixerConfigurationDiscovery::cMixerConfigurationDiscovery;

    void NumberOfZonesChanged(UBYTE oldZones, UBYTE newZones) override
    {
        mCalls.push_back("zones " + std::to_string(oldZones) + "->" + std::to_string(newZones));
    }
    void InputStereoPairChanged(UBYTE pair) override { mCalls.push_back("input pair " + std::to_string(pair)); }
    void ZoneStereoPairChanged(UBYTE pair) override { mCalls.push_back("zone pair " + std::to_string(pair)); }
    void XOverWaysChanged() override { mCalls.push_back("ways"); }

    // One text per hook call. Comparing the whole list checks the order and the absence of extra
    // calls as well as the calls themselves.
    std::vector<std::string> mCalls;
};

class DiscoveryTest : public ::testing::Test
{
protected:
    // Sends a payload as if the unit had published it: source is the recording object, destination
    // the discovery object. Polling before returning means the hooks have run by the time the
    // caller looks at mCalls.
    void Deliver(cMixerConfigurationDiscovery& discovery, UWORD method, const std::vector<UBYTE>& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(discovery.GetHandle());
        message.SetSource(mUnit.GetHandle());
        message.SetMethod(method);
        for (UBYTE byte : payload)
            message.AppendDataBufferUBYTE(byte);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }

    // Declared ahead of mUnit because members are built in order and destroyed in reverse: the
    // framework must be up before a net object is created and stay up until it is gone.
    cFrameworkScope mFramework{true};
    cRecordingNetObject mUnit{"Mixer Configuration", 2};
};

TEST_F(DiscoveryTest, LinksBothParametersBothWaysWithTheUnitsObject)
{
    cTraceCapture trace;
    cRecordingDiscovery discovery("", "Copy Of Mixer Configuration", 4, 4);
    // Linking works through messages, so the inform lists are complete only after polling.
    cFrameworkScope::PollAll();
    trace.Stop();

    // Each side must hold exactly one entry that points at the other with the same method number.
    // That is what carries changes both ways, and a second entry would deliver them twice.
    for (UWORD method : {UWORD(4096), UWORD(4097)}) {
        const std::vector<sInformListEntry> unitList = mUnit.GetInformList(method);
        ASSERT_EQ(unitList.size(), 1u) << method;
        EXPECT_EQ(unitList[0].mHandle, discovery.GetHandle());
        EXPECT_EQ(unitList[0].mDestinationMethod, method);
        const std::vector<sInformListEntry> ownList = discovery.GetInformList(method);
        ASSERT_EQ(ownList.size(), 1u) << method;
        EXPECT_EQ(ownList[0].mHandle, mUnit.GetHandle());
        EXPECT_EQ(ownList[0].mDestinationMethod, method);
    }
    // The links were made synchronous: the unit was asked for both values at once.
    int syncAnswers = 0;
    // The size is tested first because the flag is read from index 9, which a shorter payload does
    // not have. One match is expected for each of the two methods.
    for (const vntest::sSeenMessage& seen : mUnit.Received())
        if (seen.method == M_OBJECT_ADD_TO_INFORM_LIST && seen.payload.size() >= 10 && seen.payload[9] == 1)
            ++syncAnswers;
    EXPECT_EQ(syncAnswers, 2);
}

TEST_F(DiscoveryTest, LinksToANamedUnitThroughItsPath)
{
    cRecordingDiscovery discovery("Unit 7", "Copy Of Unit 7", 4, 4);
    // Looks at the link while it is still waiting in the system builder, so there is no polling
    // before this. The unit's name becomes the first part of the source path, whereas an empty
    // name, as in the other tests, leads to the object without a prefix.
    EXPECT_STREQ(gSystemBuilder->GetHead().mSourcePath, "Unit 7/Mixer Configuration");
    EXPECT_STREQ(gSystemBuilder->GetHead().mDestinationPath, "Copy Of Unit 7");
    // The fixture has no object under "Unit 7", so the waiting link is dropped by hand instead of
    // being left for later tests.
    gSystemBuilder->AbortAllLinksAndExitbusy();
}

TEST_F(DiscoveryTest, FollowsTheUnitAndReportsEachChangeOnce)
{
    cTraceCapture trace; // the recording unit answers the sync-up with empty values
    cRecordingDiscovery discovery("", "Copy", 4, 4);
    cFrameworkScope::PollAll();
    trace.Stop();
    // Forgets any hooks fired by the sync-up, so that the lists below hold only what the delivered
    // messages cause.
    discovery.mCalls.clear();

    // Zones 0 -> 3, ways of zone 0 and 3 set, zone pair 1 stereo; the flag byte is ignored.
    Deliver(discovery, 4096, {3, 1, 0, 0, 1, 0, 1, 1});
    // The order is fixed: zone count, then ways, then pairs. Two changed ways still give a single
    // "ways" call, while pairs are reported one by one.
    EXPECT_EQ(discovery.mCalls, (std::vector<std::string>{"zones 0->3", "ways", "zone pair 1"}));
    EXPECT_EQ(discovery.GetNumberOfZones(), 3);
    EXPECT_EQ(discovery.GetXOverWays(3), 1);
    EXPECT_TRUE(discovery.IsZoneStereoPair(1));

    // The same again changes nothing; only a stereo flag differing reports only that pair.
    discovery.mCalls.clear();
    // Only the closing flag byte differs from the message before, and it must not count as a
    // change.
    Deliver(discovery, 4096, {3, 1, 0, 0, 1, 0, 1, 0});
    EXPECT_TRUE(discovery.mCalls.empty());
    Deliver(discovery, 4096, {3, 1, 0, 0, 1, 1, 1, 0});
    EXPECT_EQ(discovery.mCalls, (std::vector<std::string>{"zone pair 0"}));

    discovery.mCalls.clear();
    Deliver(discovery, 4097, {0, 1});
    Deliver(discovery, 4097, {0, 1});
    Deliver(discovery, 4097, {1, 0});
    // The first message sets pair 1, the repeat is silent, and the third flips both pairs,
    // reported in ascending order.
    EXPECT_EQ(discovery.mCalls, (std::vector<std::string>{"input pair 1", "input pair 0", "input pair 1"}));
}

// A message from the unit that is shorter than its layout is reported and changes nothing.
TEST_F(DiscoveryTest, ShortMessagesAreRejected)
{
    cTraceCapture trace;
    cRecordingDiscovery discovery("", "Copy", 4, 4);
    cFrameworkScope::PollAll();
    discovery.mCalls.clear();
    // With 4 mixes the layout needs 4 + 2 + 2 = 8 bytes and this one has 7. The next message has
    // one flag where 4 inputs need two.
    Deliver(discovery, 4096, {3, 1, 0, 0, 1, 0, 1}); // no flag byte
    Deliver(discovery, 4097, {1});
    const QString output = trace.Stop();
    EXPECT_TRUE(discovery.mCalls.empty());
    // The zone count of 3 did arrive in the short message. That it is still 0 shows the length is
    // checked before any value is taken over.
    EXPECT_EQ(discovery.GetNumberOfZones(), 0);
    EXPECT_FALSE(discovery.IsInputStereoPair(0));
    EXPECT_TRUE(output.contains("Zone layout of 7 bytes")) << output.toStdString();
    EXPECT_TRUE(output.contains("Input pairs of 1 bytes")) << output.toStdString();
}

} // namespace

} // namespace MixerConfigurationTest

/*
 * Checks which source port and address the channel mapper writes into its router slots for
 * internal wiring, monitor feeds and side-chain keys. The cases hold literal slot numbers, so a
 * shift in the slot layout shows up as a failing number. Fixed routes are read straight after the
 * mapper is built. For the runtime requests the test clears the dirty marks first, makes the call
 * and compares the marked slots with the expected ones, which also catches writes to unrelated
 * slots. A configuration with stereo pairs or fewer zones must exist before Start, which builds
 * one only when none is set.
 */
#include "tests/UnitFirmware/Core/Audio/ChannelMapper/ChannelMapperFixture.h"

namespace {

using vntest::cFrameworkScope;
using vntest::ChannelMapperTestBase;
using vntest::cTraceCapture;
using vntest::k16Channels;
using vntest::k32Channels;
using vntest::k64Channels;
using vntest::sMapperSize;
using M = cChannelMapper;
using RouterStructures::sChannelMap;

/// A route as a slot should hold it; muted routes are the initial {muted, port 0, address 0}.
struct sRouteCase
{
    sMapperSize size;
    eExpansionModuleType module;
    UWORD slot;
    UBYTE port;
    UWORD address;
    bool muted;
};

void PrintTo(const sRouteCase& c, std::ostream* os)
{
    *os << c.size.label << " module " << int(c.module) << " slot " << c.slot;
}

// Combines the mapper fixture with a route parameter, so each case gets a newly built mapper and a
// failure names one slot.
class FixedRoutes : public ChannelMapperTestBase, public ::testing::WithParamInterface<sRouteCase>
{
};

// Reads the slot without sending any patch first, so the route has to come from building the
// mapper. A muted case passes through the same checks with port 0 and address 0.
TEST_P(FixedRoutes, HoldTheUnitsInternalWiring)
{
    const sRouteCase& c = GetParam();
    Start(c.size, c.module);
    const sChannelMap entry = mMapper->GetChannelMapEntry(c.slot);
    EXPECT_EQ(entry.mMute, c.muted ? 1 : 0);
    EXPECT_EQ(entry.mSourcePort, c.port);
    EXPECT_EQ(entry.mSourceAddress, c.address);
    EXPECT_EQ(entry.mCoefficientIndex, 0) << "unity";
    EXPECT_EQ(entry.mInvert, 0);
}

constexpr eExpansionModuleType kNone = EXPANSION_MODULE_NONE;
constexpr eExpansionModuleType kAEC = EXPANSION_MODULE_AEC;

// Mixer inputs: four slots per input (its output after processing), four per zone (before the
// limiter), then 32 expander-module outputs.
const sRouteCase kMixerInputs[] = {
    {k64Channels, kNone, 1040, 1, 0, false},   {k64Channels, kNone, 1043, 1, 0, false},
    {k64Channels, kNone, 1044, 1, 1, false},   {k64Channels, kNone, 1295, 1, 63, false},
    {k64Channels, kNone, 1296, 2, 768, false}, {k64Channels, kNone, 1551, 2, 831, false},
    {k64Channels, kNone, 1552, 14, 0, false},  {k64Channels, kNone, 1583, 14, 31, false},
    {k64Channels, kAEC, 1552, 14, 1, false},   {k64Channels, kAEC, 1553, 14, 5, false},
    {k64Channels, kAEC, 1583, 14, 125, false}, {k64Channels, EXPANSION_MODULE_TEST, 1553, 14, 1, false},
    {k32Channels, kNone, 1167, 1, 31, false},  {k32Channels, kNone, 1168, 2, 768, false},
    {k32Channels, kNone, 1295, 2, 799, false}, {k32Channels, kNone, 1296, 14, 0, false},
    {k32Channels, kAEC, 1327, 14, 125, false}, {k32Channels, kNone, 1328, 0, 0, true},
    {k32Channels, kNone, 1583, 0, 0, true},    {k16Channels, kNone, 1103, 1, 15, false},
    {k16Channels, kNone, 1104, 2, 768, false}, {k16Channels, kNone, 1167, 2, 783, false},
    {k16Channels, kAEC, 1168, 14, 1, false},   {k16Channels, kNone, 1199, 14, 31, false},
    {k16Channels, kNone, 1200, 0, 0, true},
};
// In these cases input n fills slots 1040 + 4n to 1043 + 4n, so 1044 is input 1. The later groups
// move with the unit size: zones start at 1040 + 4 * 64 = 1296 on 64 channels but at 1168 on 32.
// With the AEC module, output n is read from address 4n + 1, so output 31 gives 125; otherwise it
// is address n. Slots after the last expander output stay muted.
INSTANTIATE_TEST_SUITE_P(MixerInputs, FixedRoutes, ::testing::ValuesIn(kMixerInputs));

// Mix channel i takes mixer output i on every size.
const sRouteCase kMixChannels[] = {
    {k64Channels, kNone, 1968, 0, 0, false},
    {k64Channels, kNone, 2031, 0, 63, false},
    {k16Channels, kNone, 2031, 0, 63, false},
};
// Slot 1968 + i carries mix channel i. The 16-channel unit also has the route for i = 63, beyond
// its own 16 mixes.
INSTANTIATE_TEST_SUITE_P(MixChannels, FixedRoutes, ::testing::ValuesIn(kMixChannels));

// The delay unit: the inputs' two halves at 0 and 64, the zones' at 128 and 192, and every
// channel gets back the delay channel its send went into.
const sRouteCase kDelays[] = {
    // 64 channels: input 40's send goes to delay slot 72 and comes back from delay channel 72.
    {k64Channels, kNone, 2224 + 72, 1, 128 + 40, false},
    {k64Channels, kNone, 16 + 40, 3, 72, false},
    {k64Channels, kNone, 2224 + 0, 1, 128, false},
    {k64Channels, kNone, 16 + 0, 3, 0, false},
    {k64Channels, kNone, 16 + 63, 3, 95, false},
    {k64Channels, kNone, 2224 + 128, 2, 0, false},
    {k64Channels, kNone, 2224 + 192 + 31, 2, 63, false},
    {k64Channels, kNone, 1840 + 0, 3, 128, false},
    {k64Channels, kNone, 1840 + 63, 3, 223, false},
    // 32 channels: input 20's send goes to delay channel 68 and comes back from it.
    {k32Channels, kNone, 2224 + 68, 1, 128 + 20, false},
    {k32Channels, kNone, 16 + 20, 3, 68, false},
    {k32Channels, kNone, 16 + 31, 3, 79, false},
    {k32Channels, kNone, 2224 + 16, 0, 0, true},
    {k32Channels, kNone, 2224 + 192, 2, 16, false},
    {k32Channels, kNone, 1840 + 16, 3, 192, false},
    {k32Channels, kNone, 1840 + 15, 3, 143, false},
    {k16Channels, kNone, 2224 + 64, 1, 136, false},
    {k16Channels, kNone, 16 + 8, 3, 64, false},
    {k16Channels, kNone, 1840 + 8, 3, 192, false},
};
// Half the unit's channels go to each block of 64 delay channels. With 32 inputs the half is 16,
// so input 20 is the fifth of the upper half and uses delay channel 64 + 4 = 68; on 64 channels
// input 40 uses 64 + 8 = 72. Send slot 2224 + d and the return's source address d must name the
// same delay channel, or a channel would get back another one's signal.
INSTANTIATE_TEST_SUITE_P(Delays, FixedRoutes, ::testing::ValuesIn(kDelays));

// ---------------------------------------------------------------------------------------------
// Monitor feeds: slots 0, 1 and 16 carry the left listen signal, 2, 3 and 24 the right one.

struct sMonitorCase
{
    const char* label;
    // A pointer to member lets one loop drive all three feed methods; it is called through the raw
    // pointer because std::unique_ptr has no ->* operator.
    void (cChannelMapper::*feed)();
    UBYTE leftPort;
    UWORD leftAddress;
    UBYTE rightPort;
    UWORD rightAddress;
    bool muted;
};

class MonitorFeeds : public ChannelMapperTestBase
{
};

// The cases run in sequence on one mapper, so their order matters: the last one follows silence
// and shows that choosing a live feed again removes the mute.
TEST_F(MonitorFeeds, WriteTheSixListenSlotsOnly)
{
    Start(k32Channels);
    const sMonitorCase cases[] = {
        {"input processor", &cChannelMapper::MonitorInputsFromInputProcListens, 1, 96, 1, 224, false},
        {"mix processor", &cChannelMapper::MonitorInputsFromMixProcListens, 2, 64, 2, 192, false},
        {"silence", &cChannelMapper::MonitorInputsFromSilence, 0, 0, 0, 0, true},
        {"input processor again", &cChannelMapper::MonitorInputsFromInputProcListens, 1, 96, 1, 224, false},
    };
    for (const sMonitorCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the marks of the previous case, so that the slots found below were marked by this
        // feed alone.
        ClearMarks();
        (mMapper.get()->*c.feed)();
        // These are 2480 plus 0, 1, 2, 3, 16 and 24, in the ascending order in which DirtySlots
        // collects them.
        EXPECT_EQ(DirtySlots(), (std::vector<UWORD>{2480, 2481, 2482, 2483, 2496, 2504}));
        for (UWORD slot : {0, 1, 16}) {
            const sChannelMap entry = mMapper->GetChannelMapEntry(UWORD(2480 + slot));
            EXPECT_EQ(entry.mMute, c.muted ? 1 : 0);
            EXPECT_EQ(entry.mSourcePort, c.leftPort);
            EXPECT_EQ(entry.mSourceAddress, c.leftAddress);
        }
        for (UWORD slot : {2, 3, 24}) {
            const sChannelMap entry = mMapper->GetChannelMapEntry(UWORD(2480 + slot));
            EXPECT_EQ(entry.mSourcePort, c.rightPort);
            EXPECT_EQ(entry.mSourceAddress, c.rightAddress);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Side chains: input pair 5 (inputs 10 and 11) and zone pair 2 (zones 4 and 5) are stereo.

struct sSideChainCase
{
    const char* label;
    bool compressor;
    eAudioChannelType channelType;
    UBYTE channel;
    eAudioChannelType sourceType;
    UBYTE sourceNumber;
    // When false, the slot, address and port fields are not looked at; the test then expects that
    // no slot was marked.
    bool result;
    UWORD leftSlot; // with result true
    UWORD leftAddress;
    UWORD rightSlot;
    UWORD rightAddress;
    UBYTE port;
    const char* report; // null: no report
};

void PrintTo(const sSideChainCase& c, std::ostream* os)
{
    *os << c.label;
}

// Input keys come from port 1 at the input's number, zone keys from port 2 at 768 plus the zone. A
// stereo source gives the pair's two addresses whichever side is named: zone 5 belongs to pair 2,
// so left is 768 + 4 = 772 and right 773. A mono source feeds both sides from one address.
const sSideChainCase kSideChains[] = {
    {"compressor on input 5 from stereo input 11", true, AUDIO_CHANNEL_INPUT, 5, AUDIO_CHANNEL_INPUT, 11, true, 661, 10,
     789, 11, 1, nullptr},
    {"compressor on input 5 from stereo input 10", true, AUDIO_CHANNEL_INPUT, 5, AUDIO_CHANNEL_INPUT, 10, true, 661, 10,
     789, 11, 1, nullptr},
    {"gate on input 0 from mono input 3", false, AUDIO_CHANNEL_INPUT, 0, AUDIO_CHANNEL_INPUT, 3, true, 272, 3, 400, 3,
     1, nullptr},
    {"gate on input 63 from mono input 63", false, AUDIO_CHANNEL_INPUT, 63, AUDIO_CHANNEL_INPUT, 63, true, 335, 63, 463,
     63, 1, nullptr},
    {"compressor on mix 7 from stereo zone 5", true, AUDIO_CHANNEL_ZONE, 7, AUDIO_CHANNEL_ZONE, 5, true, 2103, 772,
     2167, 773, 2, nullptr},
    {"compressor on input 2 from mono zone 51", true, AUDIO_CHANNEL_INPUT, 2, AUDIO_CHANNEL_ZONE, 51, true, 658, 819,
     786, 819, 2, nullptr},
    {"gate on a mix channel", false, AUDIO_CHANNEL_ZONE, 7, AUDIO_CHANNEL_INPUT, 3, false, 0, 0, 0, 0, 0,
     "Attempting to set gate sidechain in Mix Channel. Compressor: 0"},
    {"zone source beyond the zones", true, AUDIO_CHANNEL_INPUT, 2, AUDIO_CHANNEL_ZONE, 52, false, 0, 0, 0, 0, 0,
     nullptr},
    {"unsupported source type", true, AUDIO_CHANNEL_INPUT, 2, AUDIO_CHANNEL_NONE, 1, false, 0, 0, 0, 0, 0,
     "SetSideChainSelect called using source eAudioChannelType of 2, which is unsupported as a sidechain"},
    {"unsupported channel type", true, AUDIO_CHANNEL_NONE, 2, AUDIO_CHANNEL_INPUT, 1, false, 0, 0, 0, 0, 0,
     "SetSideChainSelect called using eAudioChannelType of 2, which has no sidechain-related functionality"},
    {"input source 64", true, AUDIO_CHANNEL_INPUT, 2, AUDIO_CHANNEL_INPUT, 64, false, 0, 0, 0, 0, 0,
     "Source number out of range, InputSource.mPortNumber = 1, SourceChannelNumber = 64, "
     "InputSource.mNumberOfElements = 64"},
    // A channel past the router's 64 would land in another destination's slots.
    {"input channel 64", true, AUDIO_CHANNEL_INPUT, 64, AUDIO_CHANNEL_INPUT, 1, false, 0, 0, 0, 0, 0,
     "Side chain requested for channel 64"},
};

class SideChains : public ChannelMapperTestBase, public ::testing::WithParamInterface<sSideChainCase>
{
};

TEST_P(SideChains, RouteTheKeyOrChangeNothing)
{
    const sSideChainCase& c = GetParam();
    mConfiguration = std::make_unique<cMixerConfiguration>(64, 64);
    // Makes 51 the last valid zone source, so the cases with zones 51 and 52 sit on both sides of
    // the limit.
    mConfiguration->SetNumberOfZones(52);
    mConfiguration->SetInputStereoPair(5, true);
    mConfiguration->SetZoneStereoPair(2, true);
    Start(k64Channels);
    // Drops the marks left from building the mapper, so a refused request can be recognised by an
    // empty list.
    ClearMarks();
    cTraceCapture trace;
    EXPECT_EQ(mMapper->SetSideChainSelect(c.compressor, c.channelType, c.channel, c.sourceType, c.sourceNumber),
              c.result);
    const QString output = trace.Stop();
    // A refusal without a report, such as zone 52, must also leave the trace free of errors.
    if (c.report)
        EXPECT_TRUE(output.contains(c.report)) << output.toStdString();
    else
        EXPECT_FALSE(output.contains("ERROR")) << output.toStdString();
    if (!c.result) {
        EXPECT_TRUE(DirtySlots().empty());
        return;
    }
    const sChannelMap left = mMapper->GetChannelMapEntry(c.leftSlot);
    const sChannelMap right = mMapper->GetChannelMapEntry(c.rightSlot);
    EXPECT_EQ(left.mSourcePort, c.port);
    EXPECT_EQ(left.mSourceAddress, c.leftAddress);
    EXPECT_EQ(left.mMute, 0);
    EXPECT_EQ(right.mSourcePort, c.port);
    EXPECT_EQ(right.mSourceAddress, c.rightAddress);
    // The list is compared as a whole, so a write to a third slot fails too. It is ascending,
    // which is why a case needs its left slot below its right one.
    EXPECT_EQ(DirtySlots(), (std::vector<UWORD>{c.leftSlot, c.rightSlot}));
}

INSTANTIATE_TEST_SUITE_P(Requests, SideChains, ::testing::ValuesIn(kSideChains));

} // namespace

// The names through which the editor reaches an offline unit's processing blocks: every
// intermediate of a unit of each size, character for character and in the order they are made,
// with the number of link commands each gives the system builder; the mix channels' numbering of
// zones, crossover ways and unused mixes; and the rebuilds of the zone side and of a pair.
#include "Common/Misc/FileLocations.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Audio/Blocks/AudioCoreIntermediates.h"
#include "UnitFirmware/Core/Audio/Blocks/MixChannel.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverIntermediate.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/Root/Orvel/ZRBoxOrvel.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/ZRBoxPemble.h"
#include "UnitFirmware/Core/Scenes/SceneManagerIntermediate.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace UnitIntermediatesTest {
namespace {

using namespace vntest;
using nVDXUnitType::eVDXUnitType;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

struct sUnitSize
{
    const char* label;
    eVDXUnitType type;
    int channels;
};

void PrintTo(const sUnitSize& size, std::ostream* os)
{
    *os << size.label;
}

std::string Numbered(const char* format, int a, int b = 0)
{
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// ---- What the editor links to, written out as it must be ----

/// A stereo pair's input intermediates, on the left input n.
std::vector<std::string> StereoInputNames(int n)
{
    std::vector<std::string> names;
    for (const char* format :
         {"Stereo Image Input Channel %02d - Intermediate", "SCF Gate, Input Channel %02d - Intermediate",
          "Gate Input Channel %02d - Intermediate", "SC Select Gate, Input Channel %02d - Intermediate",
          "Parametric EQ, Input Channel %02d - Intermediate", "Compressor Input Channel %02d - Intermediate",
          "SC Select Compressor, Input Channel %02d - Intermediate", "Insert 1, Input Channel %02d - Intermediate",
          "Insert 2, Input Channel %02d - Intermediate", "Delay, Input Channel %02d - Intermediate"})
        names.push_back(Numbered(format, n));
    return names;
}

std::vector<std::string> MonoInputNames(int n)
{
    std::vector<std::string> names;
    for (const char* format :
         {"Parametric EQ, Input Channel %02d - Intermediate", "SCF Gate, Input Channel %02d - Intermediate",
          "Gate Input Channel %02d - Intermediate", "SC Select Gate, Input Channel %02d - Intermediate",
          "Compressor Input Channel %02d - Intermediate", "SC Select Compressor, Input Channel %02d - Intermediate",
          "Insert 1, Input Channel %02d - Intermediate", "Insert 2, Input Channel %02d - Intermediate",
          "Delay, Input Channel %02d - Intermediate"})
        names.push_back(Numbered(format, n));
    return names;
}

/// The same for a zone and for a stereo zone pair's left zone.
std::vector<std::string> ZoneNames(int n)
{
    std::vector<std::string> names;
    for (const char* format :
         {"Parametric EQ, Zone Channel %02d - Intermediate", "Second Parametric EQ, Zone Channel %02d - Intermediate",
          "GEQ, Zone Channel %02d - Intermediate", "Compressor, Zone Channel %02d - Intermediate",
          "SC Select Compressor, Zone Channel %02d - Intermediate", "Delay, ZoneChannel %02d - Intermediate",
          "Limiter, ZoneChannel %02d - Intermediate", "Insert, Zone Channel %02d - Intermediate"})
        names.push_back(Numbered(format, n));
    return names;
}

std::vector<std::string> XOverNames(int n, int ways)
{
    std::vector<std::string> names{Numbered("XOver %02d - Intermediate", n)};
    for (int way = 1; way <= ways; ++way)
        for (const char* format :
             {"Second Parametric EQ,, XOver %02d Way %02d - Intermediate", "GEQ, XOver %02d Way %02d - Intermediate",
              "Delay, XOver %02d Way %02d - Intermediate", "Limiter, XOver %02d Way %02d - Intermediate"})
            names.push_back(Numbered(format, n, way));
    return names;
}

/// The link commands each kind of intermediate queues when made: mono, stereo.
struct sLinkCount
{
    const char* prefix;
    int mono;
    int stereo;
};
const sLinkCount kLinkCounts[] = {
    {"Stereo Image Input Channel", 4, 4}, // the pair's four, both ways
    {"SCF Gate,", 18, 21},                // 3 + 2 x 6 to the filter, 2 + 1 back; 3 more to a partner
    {"Gate Input Channel", 7, 14},
    {"SC Select", 1, 2},
    {"Parametric EQ,", 3, 6},
    {"Second Parametric EQ,", 3, 6},
    {"Compressor", 53, 90},
    {"Insert", 3, 5},
    {"Delay,", 2, 4},
    {"GEQ,", 32, 91},
    {"Limiter,", 4, 8},
};

/// Commands naming the intermediate at either end; a crossover intermediate with w ways makes
/// 2w + 1, 3w + 2 with its partner's ways.
int ExpectedLinks(const std::string& name, bool stereo, int ways)
{
    if (name.rfind("XOver ", 0) == 0)
        return ways == 0 ? 0 : (stereo ? 3 * ways + 2 : 2 * ways + 1);
    // The longest matching prefix decides ("Second Parametric EQ," before "Parametric EQ,").
    const sLinkCount* best = nullptr;
    for (const sLinkCount& count : kLinkCounts)
        if (name.rfind(count.prefix, 0) == 0 && (!best || std::strlen(count.prefix) > std::strlen(best->prefix)))
            best = &count;
    return best ? (stereo ? best->stereo : best->mono) : -1;
}

// ---- The unit ----

/// The configuration the tests store before the unit starts again: input pairs 0 and 3 stereo;
/// eight zones, zone pair 1 (zones 3 and 4) stereo with 2 ways each, zone 5 with 3 ways.
constexpr int kZones = kTestZones;
const auto& kWays = kTestWays;

std::unique_ptr<cZRBox> BuildOfflineUnit(const sUnitSize& size, bool fresh)
{
    return vntest::BuildOfflineUnit(size.type, fresh);
}

std::vector<std::string> RegisteredNames()
{
    std::vector<std::string> names;
    for (UWORD handle = 1; handle < 60000; ++handle)
        if (gRegistryRouter->GetObject(handle))
            names.push_back(gRegistryRouter->GetObjectName(handle));
    return names;
}

class UnitIntermediates : public ::testing::TestWithParam<sUnitSize>
{
protected:
    void TearDown() override { TearDownUnit(); }

    void TearDownUnit()
    {
        cPollLockGuard lock;
        mRoot.reset();
    }
    void Send(const char* object, UWORD method, const std::vector<UBYTE>& payload)
    {
        SendFrom(mEditor, object, method, payload);
    }
    /// The zone layout (immediate) and the input pairs of kZones and kWays.
    void Configure(bool zonePairStereo, const int (&ways)[kZones] = kWays)
    {
        const cMixerConfigurationBase& configuration = *mRoot->MixerConfiguration();
        StoreTestLayout(configuration, mEditor, zonePairStereo, ways);
        ASSERT_EQ(configuration.GetNumberOfZones(), kZones);
        ASSERT_EQ(configuration.IsZoneStereoPair(1), zonePairStereo);
    }
    /// Builds, stores the configuration, and starts the unit again over it with the link
    /// commands of the start still queued.
    void StartConfigured()
    {
        mRoot = BuildOfflineUnit(GetParam(), true);
        cFrameworkScope::PollAll();
        Configure(true);
        TearDownUnit();
        cFrameworkScope::PollAll();
        mBefore = RegisteredNames().size();
        mMadeBefore = gSystemBuilder->GetMade();
        mRoot = BuildOfflineUnit(GetParam(), false);
    }
    cAudioCoreDM& Core() { return *mRoot->AudioCore(); }

    cRecordingEventLogger mLog;
    cFrameworkScope mFramework{true};
    cRecordingNetObject mEditor{"SM Editor", 8};
    std::unique_ptr<cZRBox> mRoot;
    size_t mBefore = 0;
    ULONG mMadeBefore = 0;
};

// Every intermediate, in the order made, with its link commands: the unit's start queues them all
// and the system builder carries every one out (none names an object the unit lacks).
TEST_P(UnitIntermediates, EveryIntermediateByNameWithItsLinks)
{
    const sUnitSize& size = GetParam();
    StartConfigured();
    const std::vector<sParameterLinkingCommand> queued = cSystemBuilderTestPeer(*gSystemBuilder).Queue();

    std::vector<std::string> expected;
    std::map<std::string, int> expectedLinks;
    const auto add = [&](const std::vector<std::string>& names, bool stereo, int ways) {
        for (const std::string& name : names) {
            expected.push_back(name);
            expectedLinks[name] = ExpectedLinks(name, stereo, ways);
        }
    };
    for (int input = 0; input < size.channels;) {
        if (input == 0 || input == 6) {
            add(StereoInputNames(input + 1), true, 0);
            input += 2;
        } else {
            add(MonoInputNames(input + 1), false, 0);
            ++input;
        }
    }
    for (int zone = 0; zone < kZones;) {
        const bool stereo = zone == 2;
        add(ZoneNames(zone + 1), stereo, 0);
        zone += stereo ? 2 : 1;
    }
    add(XOverNames(3, 2), true, 2);
    add(XOverNames(5, 3), false, 3);

    std::vector<std::string> made = RegisteredNames();
    made.erase(made.begin(), made.begin() + long(mBefore));
    std::vector<std::string> intermediates;
    for (const std::string& name : made)
        if (name.find(" - Intermediate") != std::string::npos)
            intermediates.push_back(name);
    EXPECT_EQ(intermediates, expected);

    std::map<std::string, int> links;
    for (const sParameterLinkingCommand& command : queued) {
        for (const char* path : {command.mSourcePath, command.mDestinationPath})
            if (expectedLinks.count(path))
                ++links[path];
    }
    for (const auto& entry : expectedLinks)
        EXPECT_EQ(links[entry.first], entry.second) << entry.first;

    cFrameworkScope::PollAll();
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    EXPECT_EQ(gSystemBuilder->GetMade() - mMadeBefore, queued.size()) << "every queued link was made";
    EXPECT_FALSE(mLog.Contains("Can't find"));
}

// Zones first, then the crossover ways zone by zone (both zones of a stereo pair have theirs),
// then the unused mixes numbered from the first free mix plus one.
TEST_P(UnitIntermediates, MixChannelsAreNumberedZonesWaysThenUnused)
{
    const sUnitSize& size = GetParam();
    StartConfigured();
    cFrameworkScope::PollAll();
    cAudioCoreDM& core = Core();
    for (int zone = 0; zone < kZones; ++zone) {
        ASSERT_NE(core.GetMixChannel(UBYTE(zone)), nullptr) << zone;
        EXPECT_EQ(core.GetMixChannel(UBYTE(zone))->GetName(), Numbered("Zone %02d", zone + 1));
    }
    // Zone 3: mixes 8, 9; zone 4: 10, 11; zone 5: 12 to 14.
    const struct
    {
        int zone;
        int way;
        int mix;
        const char* name;
    } ways[] = {{2, 0, 8, "XOver Zone 03 Way 01 - 02"},  {2, 1, 9, "XOver Zone 03 Way 02 - 02"},
                {3, 0, 10, "XOver Zone 04 Way 01 - 02"}, {3, 1, 11, "XOver Zone 04 Way 02 - 02"},
                {4, 0, 12, "XOver Zone 05 Way 01 - 03"}, {4, 2, 14, "XOver Zone 05 Way 03 - 03"}};
    for (const auto& way : ways) {
        const cMixChannel* channel = core.GetXOverWayChannel(UBYTE(way.zone), UBYTE(way.way));
        ASSERT_NE(channel, nullptr) << way.name;
        EXPECT_EQ(channel->GetName(), way.name);
        EXPECT_EQ(channel->GetMix(), way.mix) << way.name;
        EXPECT_EQ(core.GetMixChannel(UBYTE(way.mix)), nullptr) << "a way's mix leaves its slot empty";
    }
    EXPECT_EQ(core.GetXOverWayChannel(4, 3), nullptr);
    EXPECT_EQ(core.GetXOverWayChannel(0, 0), nullptr);
    for (int mix = 15; mix < size.channels; ++mix) {
        ASSERT_NE(core.GetMixChannel(UBYTE(mix)), nullptr) << mix;
        EXPECT_EQ(core.GetMixChannel(UBYTE(mix))->GetName(), Numbered("Unused Mix %02d", mix + 1));
        EXPECT_EQ(core.GetMixChannel(UBYTE(mix))->GetMix(), mix);
    }
    // The stereo pair's crossover intermediate sits on the left zone only.
    const cAudioCoreIntermediates& intermediates = core.GetIntermediates();
    EXPECT_NE(intermediates.GetXOverIntermediate(2), nullptr);
    EXPECT_EQ(intermediates.GetXOverIntermediate(3), nullptr);
    EXPECT_EQ(intermediates.GetZoneIntermediate(cAudioCoreIntermediates::ZONE_LIMITER, 3), nullptr);
    EXPECT_EQ(intermediates.GetInputIntermediate(cAudioCoreIntermediates::INPUT_DELAY, 7), nullptr);
    EXPECT_NE(intermediates.GetInputIntermediate(cAudioCoreIntermediates::INPUT_STEREO_IMAGE, 6), nullptr);
}

// A configuration change rebuilds the zone side at the storage mark: the allocation point is the
// same after each change, the intermediates follow the new layout, and no link is left waiting.
TEST_P(UnitIntermediates, AConfigurationChangeRebuildsTheZoneSide)
{
    mRoot = BuildOfflineUnit(GetParam(), true);
    cFrameworkScope::PollAll();
    cNonVolatileStorageManager& storage = *mRoot->NonVolatileStorage();
    const qint64 end = storage.AllocatedBytes();
    Configure(false);
    EXPECT_EQ(storage.AllocatedBytes(), end);
    cAudioCoreIntermediates& intermediates = Core().GetIntermediates();
    EXPECT_NE(intermediates.GetXOverIntermediate(3), nullptr) << "zone 4 is mono now";
    EXPECT_NE(intermediates.GetZoneIntermediate(cAudioCoreIntermediates::ZONE_GRAPHIC_EQ, 7), nullptr);
    EXPECT_EQ(intermediates.GetZoneIntermediate(cAudioCoreIntermediates::ZONE_GRAPHIC_EQ, 8), nullptr);
    EXPECT_EQ(std::string(Core().GetMixChannel(15)->GetName()), "Unused Mix 16");
    Configure(true);
    EXPECT_EQ(storage.AllocatedBytes(), end);
    EXPECT_EQ(intermediates.GetXOverIntermediate(3), nullptr);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    EXPECT_FALSE(mLog.Contains("Can't find"));
}

// A zone pair made stereo resets both zones' mix channels and rebuilds its intermediates; split
// again, each zone gets its own and keeps its settings.
TEST_P(UnitIntermediates, AZonePairMadeStereoResetsItsMixChannels)
{
    mRoot = BuildOfflineUnit(GetParam(), true);
    cFrameworkScope::PollAll();
    cMixerConfigurationBase& configuration = *mRoot->MixerConfiguration();
    const cParametricEQ& rightEQ = *Core().GetMixChannel(5)->GetParametricEQDriver()->GetParametricEQ();
    Send("Parametric EQ, Zone 06", 4096 + cParametricEQ::kBypass, {1});
    ASSERT_TRUE(rightEQ.GetBypass());

    std::vector<UBYTE> layout(configuration.GetZoneLayoutLength(), 0);
    layout[0] = configuration.GetNumberOfZones();
    layout[size_t(1 + configuration.GetNumberOfMixes() + 2)] = 1; // pair 2: zones 5 and 6
    Send("Mixer Configuration", 4096, layout);
    ASSERT_TRUE(configuration.IsZoneStereoPair(2));
    EXPECT_FALSE(rightEQ.GetBypass());
    cAudioCoreIntermediates& intermediates = Core().GetIntermediates();
    EXPECT_NE(intermediates.GetZoneIntermediate(cAudioCoreIntermediates::ZONE_DELAY, 4), nullptr);
    EXPECT_EQ(intermediates.GetZoneIntermediate(cAudioCoreIntermediates::ZONE_DELAY, 5), nullptr);
    // Through the pair's intermediate both zones take a change.
    Send("Parametric EQ, Zone Channel 05 - Intermediate", 4096 + cParametricEQ::kBypass, {1});
    EXPECT_TRUE(rightEQ.GetBypass());

    layout[size_t(1 + configuration.GetNumberOfMixes() + 2)] = 0;
    Send("Mixer Configuration", 4096, layout);
    EXPECT_TRUE(rightEQ.GetBypass()) << "a split keeps the settings";
    EXPECT_NE(intermediates.GetZoneIntermediate(cAudioCoreIntermediates::ZONE_DELAY, 5), nullptr);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
}

// A stereo zone pair whose right zone was given fewer crossover ways than its left one has no
// way channels for the pair's crossover to reach: the left zone's crossover is made as its own
// (and reported), so that no link waits for ever for an object the unit does not have, holding up
// every later link of the unit and the editor.
TEST_P(UnitIntermediates, UnequalWaysInAStereoPairLeaveNoLinkWaiting)
{
    mRoot = BuildOfflineUnit(GetParam(), true);
    cFrameworkScope::PollAll();
    const int ways[kZones] = {0, 0, 2, 0, 0, 0, 0, 0};
    Configure(true, ways);
    cFrameworkScope::PollAll();
    EXPECT_NE(Core().GetXOverWayChannel(2, 1), nullptr);
    EXPECT_EQ(Core().GetXOverWayChannel(3, 0), nullptr);
    EXPECT_NE(Core().GetIntermediates().GetXOverIntermediate(2), nullptr);
    EXPECT_TRUE(mLog.Contains("Zone 3 has 2 crossover ways, its stereo partner 0"));
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    EXPECT_FALSE(mLog.Contains("Can't find"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, UnitIntermediates,
                         ::testing::Values(sUnitSize{"64 channels", nVDXUnitType::VDX_L_ORVEL, 64},
                                           sUnitSize{"32 channels", nVDXUnitType::VDX_M_PEMBLE, 32},
                                           sUnitSize{"16 channels", nVDXUnitType::VDX_T_TAVISH, 16}));

// ---- A layout change through the scene engine ----

/// An offline unit of each size without a recording logger: any error report fails the test.
class ZoneLayoutChange : public ::testing::TestWithParam<sUnitSize>
{
protected:
    void TearDown() override
    {
        cPollLockGuard lock;
        mRoot.reset();
    }

    cFrameworkScope mFramework{true};
    cRecordingNetObject mEditor{"SM Editor", 8};
    std::unique_ptr<cZRBox> mRoot;
};

// A new number of zones, as the zones dialog sends it, captures the settings, rebuilds the zone
// side and recalls the capture, which hands the recall filter to every object again: each preamp
// the unit has takes its flag, and the change reports no error.
TEST_P(ZoneLayoutChange, RecallsTheCaptureWithoutAnError)
{
    mRoot = BuildOfflineUnit(GetParam(), true);
    cFrameworkScope::PollAll();
    cMixerConfigurationNonVolatile& configuration = *mRoot->MixerConfiguration();
    for (UBYTE zones : {UBYTE(6), UBYTE(8)}) {
        std::vector<UBYTE> layout(configuration.GetZoneLayoutLength(), 0);
        layout[0] = zones;
        SendFrom(mEditor, "Mixer Configuration", 4096, layout);
        EXPECT_EQ(configuration.GetNumberOfZones(), zones);
        EXPECT_TRUE(mRoot->SceneManagerIntermediate()->HasCapture()) << "captured before the change";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZoneLayoutChange,
                         ::testing::Values(sUnitSize{"64 channels", nVDXUnitType::VDX_L_ORVEL, 64},
                                           sUnitSize{"32 channels", nVDXUnitType::VDX_M_PEMBLE, 32},
                                           sUnitSize{"16 channels", nVDXUnitType::VDX_T_TAVISH, 16}));

} // namespace

} // namespace UnitIntermediatesTest

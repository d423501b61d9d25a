// The editor's copy of a unit's mixer configuration, against a "Mixer Configuration" object in
// this process reached through the copy's two real hubs: what the editor asks for goes out on
// the send hub, and the copy changes only with what the unit reports back.
#include "SystemManager/App/SystemManager.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"

#include "tests/SystemManager/Core/MixerConfigurationSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace {

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

QList<int> Ways(std::initializer_list<int> leading, int mixes)
{
    QList<int> ways(leading);
    while (ways.size() < mixes)
        ways.append(0);
    return ways;
}

QList<bool> Pairs(std::initializer_list<int> stereoPairs, int count)
{
    QList<bool> pairs;
    for (int i = 0; i < count; ++i)
        pairs.append(false);
    for (int pair : stereoPairs)
        pairs[pair] = true;
    return pairs;
}

class MixerConfigurationDiscovery : public ::testing::Test, public vntest::cMixerConfigurationFixture
{
};

// ---------------------------------------------------------------------------------------------
// Mix allocation: zones first, then the ways zone by zone, a stereo pair's right zone taking
// its left's ways.

struct sAllocationCase
{
    const char* mName;
    int mZones;
    std::vector<int> mWays;         // leading entries, the rest 0
    std::vector<int> mStereoPairs;  // zone pairs made stereo
    std::vector<int> mExpectedWays; // leading entries as the unit keeps them
    std::vector<int> mZoneOfMix;    // 16 entries, -1: no way
    std::vector<int> mWayOfMix;     // 16 entries
    int mSpare;
};

const sAllocationCase kAllocationCases[] = {
    {"MonoZonesWithGaps",
     4,
     {2, 0, 3, 0},
     {},
     {2, 0, 3, 0},
     {-1, -1, -1, -1, 0, 0, 2, 2, 2, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, 0, 1, 0, 1, 2, -1, -1, -1, -1, -1, -1, -1},
     7},
    {"RightZoneTakesLeftWays",
     4,
     {1, 0, 2, 3},
     {1},
     {1, 0, 2, 2},
     {-1, -1, -1, -1, 0, 2, 2, 3, 3, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, 0, 0, 1, 0, 1, -1, -1, -1, -1, -1, -1, -1},
     7},
    {"StereoPairFillsEveryMix",
     8,
     {4, 0},
     {0},
     {4, 4},
     {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 1, 1, 1, 1},
     {-1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 3, 0, 1, 2, 3},
     0},
    {"EveryMixAZone",
     16,
     {},
     {3},
     {},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     0},
};

class MixAllocation : public ::testing::TestWithParam<sAllocationCase>, public vntest::cMixerConfigurationFixture
{
};

TEST_P(MixAllocation, FollowsTheLayoutTheUnitReportsBack)
{
    const sAllocationCase& c = GetParam();
    MakeUnit(16, 16);
    QList<int> ways;
    for (int way : c.mWays)
        ways.append(way);
    while (ways.size() < 16)
        ways.append(0);
    QList<bool> stereo = Pairs({}, 8);
    for (int pair : c.mStereoPairs)
        stereo[pair] = true;

    mManager->setZonesConfig(c.mZones, stereo, ways);
    Settle();

    // What the unit holds is what came back.
    ASSERT_EQ(mUnit->GetNumberOfZones(), c.mZones);
    EXPECT_EQ(mManager->numberOfZones(), c.mZones);
    QList<int> expectedWays;
    for (int way : c.mExpectedWays)
        expectedWays.append(way);
    while (expectedWays.size() < 16)
        expectedWays.append(0);
    EXPECT_EQ(mManager->zonesXOverConfig(), expectedWays);
    EXPECT_EQ(mManager->zonesStereoConfig(), stereo);
    EXPECT_EQ(mManager->numberOfSpareChannels(), c.mSpare);

    for (int mix = 0; mix < 16; ++mix) {
        int zone = -7;
        int way = -7;
        const bool isWay = Discovery().isZoneXOverWay(mix, &zone, &way);
        EXPECT_EQ(isWay, c.mZoneOfMix[size_t(mix)] >= 0) << "mix " << mix;
        if (isWay) {
            EXPECT_EQ(zone, c.mZoneOfMix[size_t(mix)]) << "mix " << mix;
            EXPECT_EQ(way, c.mWayOfMix[size_t(mix)]) << "mix " << mix;
            EXPECT_EQ(Discovery().GetMixNumberForXOver(zone, way), mix);
        } else {
            EXPECT_EQ(zone, -7) << "mix " << mix << ": nothing stored for a mix that carries no way";
        }
    }
    // Every way a zone in use has lands on a mix; one past its last lands on none.
    for (int zone = 0; zone < c.mZones; ++zone)
        EXPECT_EQ(Discovery().GetMixNumberForXOver(zone, expectedWays[zone]), 16) << "zone " << zone;
}

INSTANTIATE_TEST_SUITE_P(Layouts, MixAllocation, ::testing::ValuesIn(kAllocationCases),
                         [](const ::testing::TestParamInfo<sAllocationCase>& info) { return info.param.mName; });

TEST_F(MixerConfigurationDiscovery, StartsEmptyThenTakesTheUnitsFirstReport)
{
    MakeUnit(32, 26);
    // The hubs' links made the unit report its stored layout and pairs.
    EXPECT_EQ(mManager->numberOfZones(), 26);
    EXPECT_EQ(mManager->zonesXOverConfig(), Ways({}, 32));
    EXPECT_EQ(mManager->zonesStereoConfig(), Pairs({}, 16));
    EXPECT_EQ(mManager->inputsStereoConfig(), Pairs({}, 16));
    EXPECT_EQ(mManager->numberOfSpareChannels(), 6);

    mManager->ReleaseMixerConfigurationDiscovery();
    EXPECT_EQ(mManager->numberOfZones(), 0);
    EXPECT_EQ(mManager->numberOfSpareChannels(), 0);
    EXPECT_TRUE(mManager->zonesXOverConfig().isEmpty());
}

TEST_F(MixerConfigurationDiscovery, NumbersOfMixesOutsideTheZonesAnswerNoMix)
{
    MakeUnit(16, 16);
    mManager->setZonesConfig(4, Pairs({}, 8), Ways({2, 0, 3, 0}, 16));
    Settle();
    EXPECT_EQ(Discovery().GetMixNumberForXOver(1, 0), 16);
    EXPECT_EQ(Discovery().GetMixNumberForXOver(0, 2), 16);
    EXPECT_EQ(Discovery().GetMixNumberForXOver(-1, 0), 16);
    EXPECT_EQ(Discovery().GetMixNumberForXOver(0, -1), 16);
    EXPECT_EQ(Discovery().GetMixNumberForXOver(99, 0), 16);
    EXPECT_FALSE(Discovery().isZoneXOverWay(-1, nullptr, nullptr));
    EXPECT_FALSE(Discovery().isZoneXOverWay(16, nullptr, nullptr));
    EXPECT_TRUE(Discovery().isZoneXOverWay(8, nullptr, nullptr));
}

TEST_F(MixerConfigurationDiscovery, SendsOnlyChangesAndIsBusyOnlyForZonesOrWays)
{
    MakeUnit(16, 8);
    QSignalSpy zonesChanged(mManager.get(), &cSystemManager::numberOfZonesChanged);
    QSignalSpy stereosChanged(mManager.get(), &cSystemManager::zoneStereosChanged);

    // The present layout: nothing to send, and the busy state is left alone.
    EXPECT_FALSE(Discovery().SetZonesConfig(8, Pairs({}, 8), Ways({}, 16), false));
    EXPECT_FALSE(mManager->isBusy());

    // Stereo pairs alone: sent, applied by the unit, never busy.
    EXPECT_TRUE(Discovery().SetZonesConfig(8, Pairs({1}, 8), Ways({}, 16), false));
    EXPECT_FALSE(mManager->isBusy());
    Settle();
    EXPECT_TRUE(mUnit->IsZoneStereoPair(1));
    EXPECT_EQ(mManager->zonesStereoConfig(), Pairs({1}, 8));
    EXPECT_EQ(stereosChanged.count(), 1);
    EXPECT_EQ(zonesChanged.count(), 0);

    // A new zone count: busy until the unit reports the new layout.
    EXPECT_TRUE(Discovery().SetZonesConfig(10, Pairs({1}, 8), Ways({}, 16), false));
    EXPECT_TRUE(mManager->isBusy());
    Settle();
    EXPECT_FALSE(mManager->isBusy());
    EXPECT_EQ(mUnit->GetNumberOfZones(), 10);
    EXPECT_EQ(zonesChanged.count(), 1);

    // Applied directly (a restore): sent, but the busy state is not the user's.
    EXPECT_TRUE(Discovery().SetZonesConfig(12, Pairs({1}, 8), Ways({}, 16), true));
    EXPECT_FALSE(mManager->isBusy());
    Settle();
    EXPECT_EQ(mManager->numberOfZones(), 12);
}

TEST_F(MixerConfigurationDiscovery, InputPairsChangeWhenTheUnitReportsThem)
{
    MakeUnit(16, 16);
    QSignalSpy pairsChanged(mManager.get(), &cSystemManager::inputStereosChanged);
    mManager->setInputsStereoConfig({true, false, true});
    // Nothing changes before the unit has answered.
    EXPECT_EQ(mManager->inputsStereoConfig(), Pairs({}, 8));
    Settle();
    EXPECT_TRUE(mUnit->IsInputStereoPair(0));
    EXPECT_TRUE(mUnit->IsInputStereoPair(2));
    EXPECT_EQ(mManager->inputsStereoConfig(), Pairs({0, 2}, 8));
    EXPECT_EQ(pairsChanged.count(), 2) << "once per pair that changed";

    EXPECT_TRUE(Discovery().IsInputStereoLeft(0));
    EXPECT_TRUE(Discovery().IsInputStereoRight(1));
    EXPECT_FALSE(Discovery().IsInputStereoRight(-1)) << "pair 0 is stereo, but -1 is no input";
    EXPECT_FALSE(Discovery().IsInputStereoLeft(2));
    EXPECT_FALSE(Discovery().IsInputStereoLeft(16));
}

// What the unit sends is not trusted to fit the lists.
struct sReportCase
{
    const char* mName;
    std::vector<UBYTE> mPayload;
    int mZones;
    QList<int> mWays;
};

TEST_F(MixerConfigurationDiscovery, ReportsThatDoNotFitAreHeldToTheMixes)
{
    MakeUnit(16, 16);
    const sReportCase cases[] = {
        {"zones above the mixes", std::vector<UBYTE>{200, 1, 1}, 16, Ways({1, 1}, 16)},
        {"one item only", std::vector<UBYTE>{3}, 3, Ways({}, 16)},
        {"empty", std::vector<UBYTE>{}, 0, Ways({}, 16)},
        {"longer than the layout", std::vector<UBYTE>(200, 2), 2,
         Ways({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 16)},
    };
    for (const sReportCase& c : cases) {
        vntest::cTraceCapture quiet;
        FromUnit(PARAMETER_BASE, c.mPayload);
        quiet.Stop();
        EXPECT_EQ(mManager->numberOfZones(), c.mZones) << c.mName;
        EXPECT_EQ(mManager->zonesXOverConfig(), c.mWays) << c.mName;
        EXPECT_EQ(mManager->zonesStereoConfig().size(), 8) << c.mName;
        for (int mix = -1; mix <= 16; ++mix)
            Discovery().isZoneXOverWay(mix, nullptr, nullptr);
        for (int zone = 0; zone < 16; ++zone)
            EXPECT_LE(Discovery().GetMixNumberForXOver(zone, 0), 16) << c.mName;
    }
    // A pair's right zone counts its left zone's ways, whatever it reports for itself, so the
    // zones after the pair keep their mixes.
    std::vector<UBYTE> layout = {6, 0, 0, 1, 3, 2};
    layout.resize(1 + 16, 0);
    layout.push_back(0);
    layout.push_back(1);
    layout.resize(1 + 16 + 8 + 1, 0);
    FromUnit(PARAMETER_BASE, layout);
    EXPECT_EQ(Discovery().GetMixNumberForXOver(2, 0), 6);
    EXPECT_EQ(Discovery().GetMixNumberForXOver(3, 0), 7);
    EXPECT_EQ(Discovery().GetMixNumberForXOver(4, 0), 8);
    EXPECT_EQ(Discovery().GetMixNumberForXOver(4, 1), 9);

    vntest::cTraceCapture quiet;
    FromUnit(PARAMETER_BASE + 1, {1});
    quiet.Stop();
    EXPECT_EQ(mManager->inputsStereoConfig(), Pairs({0}, 8)) << "the pairs not reported read as mono";
}

// ---------------------------------------------------------------------------------------------
// Fitting a configuration file to the connected unit

struct sSanitizeCase
{
    const char* mName;
    int mZones;
    QList<bool> mStereo;
    QList<int> mWays;
    int mExpectedZones;
    QList<bool> mExpectedStereo;
    QList<int> mExpectedWays;
};

TEST_F(MixerConfigurationDiscovery, SanitisingFitsAFileToTheUnit)
{
    MakeUnit(16, 16);
    QList<int> threeEverywhere;
    for (int i = 0; i < 16; ++i)
        threeEverywhere.append(3);
    const sSanitizeCase cases[] = {
        {"more zones than mixes", 20, Pairs({}, 8), Ways({1, 1}, 16), 16, Pairs({}, 8), Ways({}, 16)},
        {"a larger unit's file", 52, Pairs({0, 20}, 32), Ways({2}, 64), 16, Pairs({0}, 8), Ways({}, 16)},
        {"ways cut from the highest zones", 12, Pairs({}, 8), threeEverywhere, 12, Pairs({}, 8), Ways({3}, 16)},
        {"a stereo pair loses both ways", 12, Pairs({5}, 8), Ways({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3}, 12), 12,
         Pairs({5}, 8), Ways({}, 16)},
        {"right zone takes left's ways", 4, Pairs({0}, 8), Ways({1, 3}, 16), 4, Pairs({0}, 8), Ways({1, 1}, 16)},
        {"short lists padded", 2, {true}, {2, 0}, 2, Pairs({0}, 8), Ways({2, 2}, 16)},
        {"negative counts", -3, Pairs({}, 8), Ways({-2, 1}, 16), 0, Pairs({}, 8), Ways({0, 1}, 16)},
    };
    for (const sSanitizeCase& c : cases) {
        int zones = c.mZones;
        QList<bool> stereo = c.mStereo;
        QList<int> ways = c.mWays;
        Discovery().SanitizeZonesConfig(zones, stereo, ways);
        EXPECT_EQ(zones, c.mExpectedZones) << c.mName;
        EXPECT_EQ(stereo, c.mExpectedStereo) << c.mName;
        EXPECT_EQ(ways, c.mExpectedWays) << c.mName;
        EXPECT_LE(cSystemManagerMixerConfigurationDiscovery::MixChannelsUsed(zones, ways), 16) << c.mName;
    }
}

// ---------------------------------------------------------------------------------------------
// "Mixer.cfg"

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST_F(MixerConfigurationDiscovery, ConfigFileRoundTripsThroughTheUnit)
{
    MakeUnit(16, 16);
    mManager->setInputsStereoConfig(Pairs({0, 7}, 8));
    mManager->setZonesConfig(6, Pairs({1}, 8), Ways({2, 0, 1, 1, 0, 3}, 16));
    Settle();
    const QString path = mFolder.path() + "/Mixer.cfg";
    ASSERT_TRUE(Discovery().WriteConfig(path));
    const QByteArray written = ReadAll(path);
    EXPECT_EQ(written, QByteArray("MixerConfigV1\nSmmmmmmS\nmSmmmmmm\n6\n2011030000000000\n"));

    // Something else on the unit, then the file again: the unit ends where it was.
    mManager->setInputsStereoConfig(Pairs({}, 8));
    mManager->setZonesConfig(16, Pairs({}, 8), Ways({}, 16));
    Settle();
    ASSERT_EQ(mManager->numberOfZones(), 16);
    bool sent = false;
    ASSERT_TRUE(Discovery().RestoreConfig(path, sent));
    EXPECT_TRUE(sent);
    EXPECT_FALSE(mManager->isBusy()) << "a restore is applied directly";
    Settle();
    EXPECT_EQ(mManager->numberOfZones(), 6);
    EXPECT_EQ(mManager->inputsStereoConfig(), Pairs({0, 7}, 8));

    const QString again = mFolder.path() + "/Again.cfg";
    ASSERT_TRUE(Discovery().WriteConfig(again));
    EXPECT_EQ(ReadAll(again), written);

    // The same file once more changes nothing, so nothing is sent.
    sent = true;
    ASSERT_TRUE(Discovery().RestoreConfig(path, sent));
    EXPECT_FALSE(sent);
}

TEST_F(MixerConfigurationDiscovery, ConfigFilesOfOtherShapesAreFittedOrRefused)
{
    MakeUnit(16, 16);
    const QString path = mFolder.path() + "/Mixer.cfg";
    struct sFileCase
    {
        const char* mName;
        QByteArray mText;
        int mZones;
        QList<int> mWays;
        QList<bool> mInputs;
    };
    const sFileCase cases[] = {
        // A digit above 4 ends the ways; the rest are 0.
        {"digit above four", "MixerConfigV1\nmmmmmmmm\nmmmmmmmm\n4\n21502\n", 4, Ways({2, 1}, 16), Pairs({}, 8)},
        // A 32-channel unit's file: more pairs than this unit has, and its ways cut to fit.
        {"larger unit", "MixerConfigV1\nSSmmmmmmmmmmmmmS\nmmmmmmmmmmmmmmmm\n12\n44000000000000000000000000000000\n", 12,
         Ways({4}, 16), Pairs({0, 1}, 8)},
        {"no zone count", "MixerConfigV1\nS\nm\n\n", 0, Ways({}, 16), Pairs({0}, 8)},
        {"huge zone count", "MixerConfigV1\nm\nm\n99999999999999999999\n1\n", 16, Ways({}, 16), Pairs({}, 8)},
        {"empty file", "", 0, Ways({}, 16), Pairs({}, 8)},
    };
    for (const sFileCase& c : cases) {
        WriteAll(path, c.mText);
        bool sent = false;
        ASSERT_TRUE(Discovery().RestoreConfig(path, sent)) << c.mName;
        Settle();
        EXPECT_EQ(mManager->numberOfZones(), c.mZones) << c.mName;
        EXPECT_EQ(mManager->zonesXOverConfig(), c.mWays) << c.mName;
        EXPECT_EQ(mManager->inputsStereoConfig(), c.mInputs) << c.mName;
    }

    vntest::cTraceCapture trace;
    bool sent = true;
    EXPECT_FALSE(Discovery().RestoreConfig(mFolder.path() + "/missing/Mixer.cfg", sent));
    EXPECT_TRUE(sent) << "left as it was";
    EXPECT_TRUE(trace.Stop().contains("Unable to open path for config restore"));
    EXPECT_FALSE(Discovery().WriteConfig(mFolder.path() + "/missing/Mixer.cfg"));
}

} // namespace

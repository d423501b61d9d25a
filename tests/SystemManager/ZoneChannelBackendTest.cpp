// The zone strip backend on a framework the test thread dispatches, against a small unit's
// shared hubs: its drivers and meters as the unit lays them out, names, stereo roles, the
// reaction to a zone configuration change, the first show, its release, and the list of its
// crosspoints that are on.
#include "SystemManager/ZoneChannelBackend.h"

#include "Common/EventLog/EventLogServer.h"
#include "SystemManager/CrosspointBackends.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "SystemManager/Dynamics/LimiterBackend.h"
#include "SystemManager/PEQ/GEQFormBackend.h"
#include "SystemManager/ParamHub.h"
#include "SystemManager/ParamHubDrivers.h"
#include "SystemManager/SourceSelectorBackend.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Dynamics/DynamicsTestSupport.h"
#include "tests/SystemManager/Dynamics/ZoneTestSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vntest::cFrameworkScope;

void Settle()
{
    for (int i = 0; i < 8; ++i) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
        QCoreApplication::processEvents();
    }
}

bool Registered(const std::string& name)
{
    cPollLockGuard lock;
    return gRegistryRouter->GetObject(gRegistryRouter->GetHandle(name.c_str())) != nullptr;
}

std::string Numbered(const char* format, int number)
{
    return QString::asprintf(format, number).toStdString();
}

/// The fake unit with the hubs a zone strip takes its drivers from, all without a target.
class cZoneStripUnit : public vntest::cFakeZoneUnit
{
public:
    explicit cZoneStripUnit(vntest::cFakeZones& zones) : cFakeZoneUnit(zones)
    {
        cPollLockGuard lock;
        mNames = new cParamHub("SM Zone Names and Colours", nullptr, 128, true, true);
        mDucker = new cParamHub("SM Priority Ducker Hub", nullptr, 448, true, true);
        mMixMixer = new cParamHub("SM Mix Mixer Hub", nullptr, 20544, true, true);
    }
    ~cZoneStripUnit()
    {
        for (cParamHub* hub : {mNames, mDucker, mMixMixer})
            hub->UnregisterAndDeleteLater();
    }
    cZoneStripUnit(const cZoneStripUnit&) = delete;
    cZoneStripUnit& operator=(const cZoneStripUnit&) = delete;

    cParamHub* ZoneNamesHub() const override { return mNames; }
    cParamHub* PriorityDuckerHub() const override { return mDucker; }
    cParamHub* MixMixerHub() const override { return mMixMixer; }
    void ZoneNameColourChanged(int zone) override { mNameColourChanges.push_back(zone); }

    std::vector<int> mNameColourChanges;

private:
    cParamHub* mNames;
    cParamHub* mDucker;
    cParamHub* mMixMixer;
};

class ZoneStrips : public ::testing::Test
{
protected:
    ~ZoneStrips() override
    {
        for (cZoneChannelBackend* zone : mStrips)
            delete zone;
        mUnit.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cPollLockGuard lock;
        mLevels.clear();
        mMeterRepeater.reset();
        mEventLogServer.reset();
    }

    /// Zones 0 .. count-1, an odd one with its left neighbour.
    void Make(int count)
    {
        for (int zone = 0; zone < count; ++zone) {
            Levels(zone);
            mStrips.push_back(new cZoneChannelBackend(*mUnit, zone, zone % 2 ? mStrips.back() : nullptr));
        }
    }
    /// One zone alone (no partner).
    cZoneChannelBackend& MakeOne(int zone)
    {
        Levels(zone);
        mStrips.push_back(new cZoneChannelBackend(*mUnit, zone, nullptr));
        return *mStrips.back();
    }
    /// The unit's crossover levels of the zone, which every zone backend links at once.
    void Levels(int zone)
    {
        mLevels.push_back(MakeNetObject<vntest::cQuietBlock>(Numbered("XOver Levels %02d", zone + 1).c_str(), 8));
    }
    bool Feeds(UWORD method, const cQtSignalSlotMeterDriver* meter) const
    {
        cPollLockGuard lock;
        if (!meter->GetAudioObject())
            return false;
        for (const sInformListEntry& entry : mMeterRepeater->GetInformList(method))
            if (entry.mHandle == meter->GetAudioObject()->GetHandle())
                return true;
        return false;
    }
    /// The signals of a strip in the order they come.
    static std::shared_ptr<QStringList> Follow(cZoneChannelBackend& zone)
    {
        auto seen = std::make_shared<QStringList>();
        const auto follow = [&](void (cZoneChannelBackend::*signal)(), const char* name) {
            QObject::connect(&zone, signal, &zone, [seen, name] { seen->append(QString::fromLatin1(name)); });
        };
        follow(&cZoneChannelBackend::isStereoLHSChanged, "isStereoLHSChanged");
        follow(&cZoneChannelBackend::isStereoRHSChanged, "isStereoRHSChanged");
        follow(&cZoneChannelBackend::xOversChanged, "xOversChanged");
        follow(&cZoneChannelBackend::outputChangedSignal, "outputChangedSignal");
        follow(&cZoneChannelBackend::nameChanged, "nameChanged");
        follow(&cZoneChannelBackend::channelConnectionCompletedChanged, "channelConnectionCompletedChanged");
        return seen;
    }

    vntest::cRecordingEventLogger mLogger;
    cFrameworkScope mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    tNetObjectPtr<vntest::cMeterRepeaterStandIn> mMeterRepeater = MakeNetObject<vntest::cMeterRepeaterStandIn>();
    vntest::cFakeZones mZones;
    std::unique_ptr<cZoneStripUnit> mUnit = std::make_unique<cZoneStripUnit>(mZones);
    std::vector<cZoneChannelBackend*> mStrips;
    std::vector<tNetObjectPtr<vntest::cQuietBlock>> mLevels;
};

// The meters are named after the zone and fed from the repeater's parameters of that zone; the
// drivers sit on the shared hubs at the zone's parameters with their ranges.
TEST_F(ZoneStrips, MetersAndDriversAsTheUnitLaysThemOut)
{
    struct sCase
    {
        int zone;
        std::vector<UWORD> meters; // PostExtIn, PostMatrix, PostPEQ, PostGeq, PostComp, PostFader, PostLimiter
    };
    const sCase cases[] = {{0, {4744, 4808, 4872, 4936, 5000, 5064, 5128}},
                           {63, {4807, 4871, 4935, 4999, 5063, 5127, 5191}}};
    for (const sCase& c : cases) {
        cZoneChannelBackend& zone = MakeOne(c.zone);
        Settle();
        cQtSignalSlotMeterDriver* meters[] = {
            zone.meterPostExtInDriver(), zone.meterPostMatrixDriver(), zone.meterPostPEQDriver(),
            zone.meterPostGEQDriver(),   zone.meterPostCompDriver(),   zone.meterDriver(),
            zone.meterPostLimiterDriver()};
        const char* taps[] = {"PostExtIn", "PostMatrix", "PostPEQ", "PostGeq", "PostComp", "PostFader", "PostLimiter"};
        // A meter takes values only while an item shows it.
        for (size_t m = 0; m < 7; ++m) {
            EXPECT_FALSE(Feeds(c.meters[m], meters[m])) << c.zone << " " << taps[m] << " hidden";
            meters[m]->AddViewer();
        }
        Settle();
        for (size_t m = 0; m < 7; ++m) {
            EXPECT_EQ(meters[m]->netObjectName().toStdString(),
                      QString::asprintf("SM Zone Meter %s %02d", taps[m], c.zone + 1).toStdString());
            EXPECT_TRUE(Feeds(c.meters[m], meters[m])) << c.zone << " " << taps[m];
            EXPECT_EQ(meters[m]->bottomOfMeter(), -12288);
        }
        cParamHub& mixer = *mUnit->MixerHub();
        EXPECT_EQ(zone.faderDriver(), mixer.GainDriverForParam(UWORD(0x7100 + c.zone), 0x4400, 0x8A00, true));
        EXPECT_EQ(zone.muteSwitchDriver(), mixer.BoolDriverForParam(UWORD(0x71C0 + c.zone), false));
        EXPECT_EQ(zone.balanceDriver(), mixer.BalanceDriverForParam(UWORD(0x7240 + c.zone)));
        EXPECT_EQ(zone.GroupDriver(31), mixer.BoolDriverForParam(UWORD(0x7AE0 + 32 * c.zone + 31), false));
        EXPECT_EQ(zone.priorityInput2MeterGRDriver(),
                  mUnit->PriorityDuckerHub()->SWORDDriverForParam(UWORD(4480 + c.zone), SWORD(0xCE00), 0));
        EXPECT_EQ(zone.PriorityInput1Driver(), mUnit->PriorityDuckerHub()->UBYTEDriverForParam(UWORD(4288 + c.zone)));
        EXPECT_EQ(zone.RoomCombinedDriver(), mUnit->MixMixerHub()->MultiUBYTEDriverForParam(UWORD(0x6000 + c.zone), 2));
        // Its own hubs and delay drivers, by the zone's number.
        EXPECT_TRUE(Registered(Numbered("SM XOver Levels %02d", c.zone + 1)));
        EXPECT_TRUE(Registered(Numbered("SM Insert Intermediate Zone %d", c.zone + 1)));
        EXPECT_TRUE(Registered(Numbered("SM Zone Delay Bypass %02d", c.zone + 1)));
        EXPECT_TRUE(Registered(Numbered("SM Zone Delay Value %02d", c.zone + 1)));
        EXPECT_NE(zone.limiterBackend(), nullptr);
        EXPECT_NE(zone.xover3GEQFormBackend(), nullptr);
    }
}

// The numbered name follows the stereo role: a pair shows both numbers on both halves; a name
// is cut to 8 characters; an odd zone never becomes a left half, an even one never a right half.
TEST_F(ZoneStrips, NamesAndStereoRoles)
{
    Make(4);
    mStrips[0]->setName(QStringLiteral("Lobby"));
    mStrips[2]->setName(QStringLiteral("Bar"));
    mStrips[1]->setName(QStringLiteral("Restaurant 1")); // 12 characters
    EXPECT_EQ(mStrips[0]->numberedName(), QStringLiteral("1: Lobby"));
    EXPECT_EQ(mStrips[1]->name(), QStringLiteral("Restaura"));
    EXPECT_EQ(mStrips[2]->numberedName(), QStringLiteral("3: Bar"));

    for (int z = 0; z < 4; ++z)
        mStrips[size_t(z)]->SetActiveStatusAndXOvers(true, 0, z >= 2, false);
    EXPECT_EQ(mStrips[2]->numberedName(), QStringLiteral("3/4: Bar"));
    EXPECT_EQ(mStrips[3]->numberedName(), QStringLiteral("3/4: Bar"));
    EXPECT_TRUE(mStrips[2]->isStereoLHS());
    EXPECT_FALSE(mStrips[2]->isStereoRHS());
    EXPECT_TRUE(mStrips[3]->isStereoRHS());
    EXPECT_FALSE(mStrips[3]->isStereoLHS());
    EXPECT_EQ(mStrips[2]->stereoRHSBackend(), mStrips[3]);
    EXPECT_EQ(mStrips[2]->rhsMeterDriver(), mStrips[3]->meterDriver());
    // A mono even zone shows no right half although its partner exists.
    EXPECT_EQ(mStrips[0]->StereoPartner(), mStrips[1]);
    EXPECT_EQ(mStrips[0]->stereoRHSBackend(), nullptr);
    EXPECT_EQ(mStrips[0]->rhsMeterDriver(), nullptr);
    EXPECT_EQ(mStrips[1]->stereoRHSBackend(), nullptr);
}

// A configuration change tells the strip its role; the signals come in their order, and a change
// that keeps the ways announces no new ways but still the outputs and the name.
TEST_F(ZoneStrips, ConfigurationChangesAnnounceInOrder)
{
    Make(4);
    auto left = Follow(*mStrips[2]);
    auto right = Follow(*mStrips[3]);
    auto rightOutputs = std::make_shared<int>(0);

    mStrips[2]->SetActiveStatusAndXOvers(true, 3, true, false);
    EXPECT_EQ(*left, (QStringList{"xOversChanged", "outputChangedSignal", "isStereoLHSChanged", "nameChanged"}));
    EXPECT_EQ(mStrips[2]->numberOfXOvers(), 3);
    left->clear();
    mStrips[3]->SetActiveStatusAndXOvers(true, 3, true, false);
    // The right half also refreshes its left half's outputs.
    EXPECT_EQ(*right, (QStringList{"xOversChanged", "outputChangedSignal", "isStereoRHSChanged", "nameChanged"}));
    EXPECT_EQ(*left, QStringList{"outputChangedSignal"});
    left->clear();
    right->clear();

    mStrips[2]->SetActiveStatusAndXOvers(true, 3, true, false);
    EXPECT_EQ(*left, (QStringList{"outputChangedSignal", "nameChanged"}));
    // Beyond the zones in use: inactive, the roles as the pair says.
    mStrips[2]->SetActiveStatusAndXOvers(false, 0, false, false);
    EXPECT_FALSE(mStrips[2]->IsActive());
    EXPECT_FALSE(mStrips[2]->isStereoLHS());
}

// The first show: an active zone links (its compressor's first answer completes it), an inactive
// zone or a right half completes at once without a signal and links nothing. Links are made once.
TEST_F(ZoneStrips, FirstShowLinksOnlyWhatTheUnitHas)
{
    Make(4);
    mStrips[3]->SetActiveStatusAndXOvers(true, 0, true, false);
    mStrips[2]->SetActiveStatusAndXOvers(true, 0, true, false);
    // The right half's compensator is the unit's fourth; it is shown whatever the stereo role.
    mLevels.push_back(MakeNetObject<vntest::cQuietBlock>("Ambient Noise Compensator 04", 64));
    Settle();
    auto right = Follow(*mStrips[3]);
    mStrips[3]->becameVisible(false);
    Settle();
    EXPECT_TRUE(mStrips[3]->channelConnectionCompleted());
    EXPECT_TRUE(right->isEmpty());
    {
        cPollLockGuard lock;
        EXPECT_FALSE(gSystemBuilder->IsBusy()) << "a right half links nothing";
    }

    cZoneChannelBackend& inactive = MakeOne(12);
    inactive.SetActiveStatusAndXOvers(false, 0, false, false);
    Settle();
    auto quiet = Follow(inactive);
    inactive.CreateIntermediateLinks();
    inactive.becameVisible(false);
    Settle();
    EXPECT_TRUE(inactive.channelConnectionCompleted());
    EXPECT_TRUE(quiet->isEmpty());
    {
        cPollLockGuard lock;
        EXPECT_FALSE(gSystemBuilder->IsBusy()) << "an inactive zone links nothing";
    }
    EXPECT_FALSE(inactive.sourceSelector()->linkedToUnit());
    EXPECT_FALSE(mStrips[3]->sourceSelector()->linkedToUnit());

    // An active zone links its source selector with its other links, and only once.
    mStrips[2]->becameVisible(false);
    EXPECT_TRUE(mStrips[2]->sourceSelector()->linkedToUnit());
    {
        cPollLockGuard lock;
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }
    mStrips[2]->CreateIntermediateLinks();
    {
        cPollLockGuard lock;
        int selectorLinks = 0;
        for (const sParameterLinkingCommand& c : cSystemBuilderTestPeer(*gSystemBuilder).Queue())
            selectorLinks += std::string(c.mSourcePath).find("Source Select Controller") != std::string::npos;
        EXPECT_EQ(selectorLinks, 0) << "no second set of selector links";
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }
}

// The slope lists and the unit's codes: "None" heads way 0's lower list and the top way's higher
// list only; codes the table does not know read as the list's first slope; indexes outside a
// list write "None".
TEST_F(ZoneStrips, SlopesMapBetweenListsAndCodes)
{
    cZoneChannelBackend& zone = MakeOne(0);
    zone.SetActiveStatusAndXOvers(true, 2, false, false);
    struct sRead
    {
        int driver; // 2 × way, plus 1 for the higher slope
        int code;
        int index;
    };
    const sRead reads[] = {{0, 0, 0}, {0, 14, 6}, {0, 99, 1}, {2, 20, 3}, {2, 99, 0}, {3, 0, 0}, {3, 4, 1}, {1, 4, 0}};
    for (const sRead& r : reads) {
        zone.SlopeDriver(r.driver)->setValue(UBYTE(r.code));
        const int index = r.driver % 2 ? zone.wayNHigherSlope(r.driver / 2) : zone.wayNLowerSlope(r.driver / 2);
        EXPECT_EQ(index, r.index) << r.driver << " " << r.code;
    }
    struct sWrite
    {
        bool higher;
        int way;
        int index;
        int code;
    };
    const sWrite writes[] = {{false, 0, 4, 20}, {false, 1, 4, 13}, {true, 1, 0, 0}, {true, 1, 1, 4},
                             {true, 0, 0, 4},   {false, 0, 8, 0},  {false, 1, 7, 0}, {false, 1, -1, 0}};
    for (const sWrite& w : writes) {
        zone.SlopeDriver(2 * w.way + 1)->setValue(99);
        zone.SlopeDriver(2 * w.way)->setValue(99);
        if (w.higher)
            zone.setWayNHigherSlope(w.way, w.index);
        else
            zone.setWayNLowerSlope(w.way, w.index);
        EXPECT_EQ(zone.SlopeDriver(2 * w.way + (w.higher ? 1 : 0))->value(), w.code) << w.way << " " << w.index;
    }
    EXPECT_EQ(zone.xoverFreqNDriver(7), zone.xoverFreq4Driver());
    EXPECT_EQ(zone.xoverFreqNDriver(2), zone.xoverFreq2Driver());
    EXPECT_EQ(zone.zoneOutputs(), (QStringList{"Full Range", "Low", "High"}));
    zone.SetActiveStatusAndXOvers(true, 4, false, false);
    EXPECT_EQ(zone.zoneOutputs(), (QStringList{"Full Range", "Low", "Low Mid", "High Mid", "High"}));
}

// A burst of crossover changes gives one xoverDetailsChanged; a zone without ways keeps no way
// delay drivers and announces nothing when they are rebuilt.
TEST_F(ZoneStrips, CrossoverDetailsComeOncePerBurst)
{
    cZoneChannelBackend& zone = MakeOne(0);
    Settle();
    QSignalSpy details(&zone, &cZoneChannelBackend::xoverDetailsChanged);
    QSignalSpy delays(&zone, &cZoneChannelBackend::xoverDelaysAndLimitersChanged);
    zone.setXOverDrivers();
    EXPECT_EQ(delays.count(), 0);
    EXPECT_EQ(zone.xover0DelayValueDriver(), nullptr);
    for (int k = 0; k < 5; ++k) {
        zone.SlopeDriver(k)->setValue(UBYTE(10 + k));
        zone.xoverFreq1Driver()->setValueUWORD(UWORD(0x5000 + k));
    }
    EXPECT_TRUE(details.wait(500));
    QTest::qWait(60);
    EXPECT_EQ(details.count(), 1);
}

// The room state: the first value is the combined flag (any non-zero byte is on), the second the
// zone whose audio this zone carries; both follow the hub's value with one signal a change.
TEST_F(ZoneStrips, RoomStateFollowsTheMixMixersTwoValues)
{
    cZoneChannelBackend& zone = MakeOne(5);
    QSignalSpy changed(&zone, &cZoneChannelBackend::roomCombinedChanged);
    EXPECT_FALSE(zone.isRoomCombined());
    struct sCase
    {
        QList<int> value;
        bool combined;
        int from;
    };
    const sCase cases[] = {{{1, 3}, true, 3}, {{0, 3}, false, 3}, {{1, 0}, true, 0}, {{0, 7}, false, 7}};
    int announced = 0;
    for (const sCase& c : cases) {
        zone.RoomCombinedDriver()->setValueFromHub(c.value);
        EXPECT_EQ(zone.isRoomCombined(), c.combined) << c.value[0] << " " << c.value[1];
        EXPECT_EQ(zone.roomCombinedZone(), c.from) << c.value[0] << " " << c.value[1];
        EXPECT_EQ(changed.count(), ++announced);
    }
}

// Releasing a zone takes every networked object of it and of its blocks out of the registry at
// once, before the event loop deletes the QObjects.
TEST_F(ZoneStrips, ReleaseTakesEveryObjectOutAtOnce)
{
    cZoneChannelBackend& zone = MakeOne(2);
    const std::vector<std::string> names{"SM Zone Meter PostFader 03",   "SM Zone Delay Bypass 03",
                                         "SM Zone Delay Value 03",       "SM Insert Intermediate Zone 3",
                                         "SM XOver Levels 03",           "SM PEQ HUB ZN 03",
                                         // The compressor's meters: a new connection takes their
                                         // names again before the old strip's QObjects are gone.
                                         "SM Zone Meter CompSC 03",      "SM Zone Meter CompGR 03"};
    for (const std::string& name : names)
        EXPECT_TRUE(Registered(name)) << name;
    zone.ReleaseNetObjects();
    for (const std::string& name : names)
        EXPECT_FALSE(Registered(name)) << name;
    zone.ReleaseNetObjects(); // harmless again
}

// The zone's crosspoints that are on, in list order (inputs, then zones), without right halves
// and zones beyond those in use; a burst of changes gives one rebuild 20 ms after the first.
TEST_F(ZoneStrips, ActiveCrosspointsFollowABurstOnce)
{
    cZoneChannelBackend& zone = MakeOne(0);
    std::vector<std::unique_ptr<QObject>> owners;
    QList<cZoneInputCrossBackend*> inputs;
    for (int input = 0; input < 4; ++input) {
        inputs.append(new cZoneInputCrossBackend(*mUnit, 0, input, nullptr, nullptr, nullptr, nullptr));
        owners.emplace_back(inputs.last());
    }
    QList<cZoneZoneCrossBackend*> zones;
    for (int from = 0; from < vntest::cFakeZones::kMixes; ++from) {
        zones.append(new cZoneZoneCrossBackend(*mUnit, 0, from, nullptr));
        owners.emplace_back(zones.last());
    }
    zone.SetCrosspointBackends(inputs, zones, {});
    EXPECT_EQ(zone.inputCrossBackends().size(), 4);
    EXPECT_EQ(zone.zoneCrossBackends().size(), vntest::cFakeZones::kMixes);
    EXPECT_TRUE(zone.activeCrosspoints().isEmpty());
    EXPECT_EQ(zone.firstActiveZoneZoneCrosspoint(), -1);
    EXPECT_EQ(zone.totalActiveZoneExpanderCrosspoints(), 0);

    QSignalSpy rebuilt(&zone, &cZoneChannelBackend::allActiveCrosspointsChanged);
    // Twenty changes at once: input 2 toggled, input 3 a right half, zones 1, 5 and 9 (beyond the
    // eight in use) on.
    for (int i = 0; i < 19; ++i)
        inputs[2]->assignSwitchDriver()->setValueFromHub(i % 2 == 0);
    inputs[3]->assignSwitchDriver()->setValueFromHub(true);
    inputs[3]->SetInputStereoRHS(true);
    for (int from : {1, 5, 9})
        zones[from]->assignSwitchDriver()->setValueFromHub(true);
    EXPECT_EQ(rebuilt.count(), 0) << "not before the timer";
    EXPECT_TRUE(zone.CrosspointTimer()->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return rebuilt.count() > 0; }, 2000));
    QTest::qWait(3 * cZoneChannelBackend::kCrosspointRefreshMs);
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(zone.activeCrosspoints(), (QList<QObject*>{inputs[2], zones[1], zones[5]}));
    EXPECT_EQ(zone.firstActiveZoneZoneCrosspoint(), 1);
    EXPECT_EQ(zone.totalActiveZoneZoneCrosspoints(), 2);
    EXPECT_EQ(zone.firstActiveZoneExpanderCrosspoint(), -1);
}

} // namespace

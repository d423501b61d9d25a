// The zone strip backend on a framework the test thread dispatches, against a small unit's
// shared hubs: its drivers and meters as the unit lays them out, names, stereo roles, the
// reaction to a zone configuration change, the first show, its release, and the list of its
// crosspoints that are on.
#include "SystemManager/Channels/ZoneChannelBackend.h"

#include "AES-Standards/Convert.h"
#include "Common/EventLog/EventLogServer.h"
#include "QtGUIComponents/PathItems/PEQScaleText.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "SystemManager/Channels/CrosspointBackends.h"
#include "SystemManager/Channels/SourceSelectorBackend.h"
#include "SystemManager/Channels/XOverGraphBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Processing/Dynamics/LimiterBackend.h"
#include "SystemManager/Processing/EQ/GEQFormBackend.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Processing/Dynamics/DynamicsTestSupport.h"
#include "tests/SystemManager/Processing/Dynamics/ZoneTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ZoneChannelBackendTest {
namespace {

using vntest::cFrameworkScope;

using vntest::Settle;

/// Whether one of the strip's timers runs: each coalesces a burst into one later signal, so with
/// none running and the posted events handled, no further signal is on its way.
bool TimerRunning(const QObject& strip)
{
    const QList<QTimer*> timers = strip.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(timers.begin(), timers.end(), [](const QTimer* timer) { return timer->isActive(); });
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
    explicit cZoneStripUnit(vntest::cFakeZones& zones)
        : cFakeZoneUnit(zones)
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
    /// The real zone backends when a test hands them over, else the fake zones.
    QObject* zoneChannelBackend(int zone) const override
    {
        if (!mBackends)
            return cFakeZoneUnit::zoneChannelBackend(zone);
        return zone >= 0 && zone < int(mBackends->size()) ? (*mBackends)[size_t(zone)] : nullptr;
    }

    std::vector<int> mNameColourChanges;
    const std::vector<cZoneChannelBackend*>* mBackends = nullptr;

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
        cQtSignalSlotMeterDriver* meters[] = {zone.meterPostExtInDriver(),  zone.meterPostMatrixDriver(),
                                              zone.meterPostPEQDriver(),    zone.meterPostGEQDriver(),
                                              zone.meterPostCompDriver(),   zone.meterDriver(),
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
    const sWrite writes[] = {{false, 0, 4, 20}, {false, 1, 4, 13}, {true, 1, 0, 0},  {true, 1, 1, 4},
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
    // The crossover pages show the frequencies as frequencies (they read "-64.0 dB" before).
    EXPECT_EQ(zone.xoverFreqNDriver(0)->textOf(0xDD2E).toStdString(), "20.00 kHz");
    EXPECT_TRUE(zone.xoverFreqNDriver(4)->textOf(0x29CB).endsWith(" Hz"))
        << zone.xoverFreqNDriver(4)->textOf(0x29CB).toStdString();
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
    ASSERT_TRUE(vntest::ProcessPostedEvents());
    EXPECT_FALSE(TimerRunning(zone));
    EXPECT_EQ(details.count(), 1);
}

// A slope's change gives its own signal once and the details once (coalesced); a new number of
// ways gives each higher slope's signal (their lists change) before xOversChanged, and the
// details once; the same number of ways gives none of them.
TEST_F(ZoneStrips, SlopeAndWaySignalsComeOnceInOrder)
{
    cZoneChannelBackend& zone = MakeOne(0);
    Settle();
    auto seen = std::make_shared<QStringList>();
    const auto follow = [&](void (cZoneChannelBackend::*signal)(), const QString& name) {
        QObject::connect(&zone, signal, &zone, [seen, name] { seen->append(name); });
    };
    const std::array<void (cZoneChannelBackend::*)(), 8> slopeSignals{
        &cZoneChannelBackend::way0LowerSlopeChanged, &cZoneChannelBackend::way0HigherSlopeChanged,
        &cZoneChannelBackend::way1LowerSlopeChanged, &cZoneChannelBackend::way1HigherSlopeChanged,
        &cZoneChannelBackend::way2LowerSlopeChanged, &cZoneChannelBackend::way2HigherSlopeChanged,
        &cZoneChannelBackend::way3LowerSlopeChanged, &cZoneChannelBackend::way3HigherSlopeChanged};
    const QString names[] = {"way0Lower", "way0Higher", "way1Lower", "way1Higher",
                             "way2Lower", "way2Higher", "way3Lower", "way3Higher"};
    for (size_t k = 0; k < slopeSignals.size(); ++k)
        follow(slopeSignals[k], names[k]);
    follow(&cZoneChannelBackend::xOversChanged, "xOvers");
    QSignalSpy details(&zone, &cZoneChannelBackend::xoverDetailsChanged);

    struct sCase
    {
        int slope;
        bool fromUnit;
    };
    const sCase cases[] = {{0, true}, {3, false}, {7, true}};
    for (const sCase& c : cases) {
        seen->clear();
        const int before = details.count();
        cParamHubUBYTEDriver* driver = zone.SlopeDriver(c.slope);
        const UBYTE value = UBYTE(driver->value() == 14 ? 13 : 14);
        if (c.fromUnit)
            driver->setValueFromHub(value);
        else
            driver->setValue(value);
        driver->setValueFromHub(value); // held already: nothing more
        EXPECT_EQ(*seen, QStringList{names[c.slope]}) << c.slope;
        EXPECT_TRUE(QTest::qWaitFor([&] { return details.count() > before; }, 2000)) << c.slope;
        ASSERT_TRUE(vntest::ProcessPostedEvents());
        EXPECT_FALSE(TimerRunning(zone)) << c.slope;
        EXPECT_EQ(details.count(), before + 1) << c.slope;
    }

    seen->clear();
    const int before = details.count();
    zone.SetActiveStatusAndXOvers(true, 3, false, false);
    EXPECT_EQ(*seen, (QStringList{"way0Higher", "way1Higher", "way2Higher", "way3Higher", "xOvers"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return details.count() > before; }, 2000));
    ASSERT_TRUE(vntest::ProcessPostedEvents());
    EXPECT_FALSE(TimerRunning(zone));
    EXPECT_EQ(details.count(), before + 1);
    seen->clear();
    zone.SetActiveStatusAndXOvers(true, 3, false, false);
    EXPECT_TRUE(seen->isEmpty()) << seen->join(' ').toStdString();
}

// The zone's name, from the unit, an edit or a new stereo role, reaches its source selector's
// names once, before the zone's own nameChanged; the selector of another zone hears nothing.
TEST_F(ZoneStrips, NameChangesReachTheSourceSelectorFirst)
{
    Make(2);
    auto seen = std::make_shared<QStringList>();
    for (int z = 0; z < 2; ++z) {
        const QString zone = QString::number(z);
        QObject::connect(mStrips[size_t(z)]->sourceSelector(), &cSourceSelectorBackend::fullSourcesNamesChanged,
                         mStrips[size_t(z)], [seen, zone] { seen->append("selector " + zone); });
        QObject::connect(mStrips[size_t(z)], &cZoneChannelBackend::nameChanged, mStrips[size_t(z)],
                         [seen, zone] { seen->append("zone " + zone); });
    }
    struct sCase
    {
        const char* what;
        std::function<void()> change;
        QStringList expected;
    };
    cParamHubStringDriver* name =
        mUnit->ZoneNamesHub()->StringDriverForParam(UWORD(cZoneChannelBackend::kNameBase + 1));
    ASSERT_NE(name, nullptr);
    const sCase cases[] = {
        {"the unit's name", [&] { name->setValueFromHub(QStringLiteral("Foyer")); }, {"selector 1", "zone 1"}},
        {"the same name again", [&] { name->setValueFromHub(QStringLiteral("Foyer")); }, {}},
        {"an edit", [&] { mStrips[0]->setName(QStringLiteral("Hall")); }, {"selector 0", "zone 0"}},
        {"a stereo role",
         [&] { mStrips[0]->SetActiveStatusAndXOvers(true, 0, true, false); },
         {"selector 0", "zone 0"}},
    };
    for (const sCase& c : cases) {
        seen->clear();
        c.change();
        EXPECT_EQ(*seen, c.expected) << c.what;
    }
    EXPECT_EQ(mStrips[1]->name(), QStringLiteral("Foyer"));
}

// A group membership the unit reports, or an edit, reaches the zone's summary signal once a
// change and nothing for a value the driver holds already, whether the zone watches the driver
// or (another watcher holding that place first) is connected to it. A zone that is gone leaves
// its drivers' watcher place free and hears nothing more; a driver that goes first is forgotten.
TEST_F(ZoneStrips, GroupMembershipReachesTheSummaryOnce)
{
    struct cCounting : cParamHubBoolWatcher
    {
        void BoolParamChanged(const cParamHub&, int) override { ++mTold; }
        int mTold = 0;
    };
    cParamHub& mixer = *mUnit->MixerHub();
    const auto member = [&](int zone, int group) {
        return mixer.BoolDriverForParam(UWORD(cZoneChannelBackend::kGroupBase + 32 * zone + group), false);
    };
    cCounting first;
    ASSERT_TRUE(member(5, 7)->SetWatcher(&first)) << "before zone 5 exists";
    cZoneChannelBackend& four = MakeOne(4);
    cZoneChannelBackend& five = MakeOne(5);
    struct sCase
    {
        cZoneChannelBackend* zone;
        cZoneChannelBackend* other;
        int group;
    };
    const sCase cases[] = {{&four, &five, 0}, {&four, &five, 31}, {&five, &four, 7}};
    for (const sCase& c : cases) {
        const int z = c.zone->channelNumber();
        cParamHubBoolDriver* driver = member(z, c.group);
        ASSERT_EQ(c.zone->GroupDriver(c.group), driver) << z << " " << c.group;
        QSignalSpy summary(c.zone, &cZoneChannelBackend::groupGainSummaryChanged);
        QSignalSpy other(c.other, &cZoneChannelBackend::groupGainSummaryChanged);
        driver->setValueFromHub(true);
        EXPECT_EQ(summary.count(), 1) << z << " " << c.group << ": the unit's value";
        driver->setValueFromHub(true);
        EXPECT_EQ(summary.count(), 1) << z << " " << c.group << ": held already";
        driver->setValue(false);
        EXPECT_EQ(summary.count(), 2) << z << " " << c.group << ": an edit";
        EXPECT_EQ(other.count(), 0) << z << " " << c.group;
        cCounting probe;
        EXPECT_FALSE(driver->SetWatcher(&probe)) << z << " " << c.group << ": the place is held";
    }
    EXPECT_EQ(first.mTold, 2) << "the first watcher keeps its place and hears both changes";
    member(5, 7)->RemoveWatcher(&first);

    // Zone 4 goes: its drivers stay and tell a new watcher only.
    mStrips.erase(std::find(mStrips.begin(), mStrips.end(), &four));
    delete &four;
    for (int group : {0, 31}) {
        cCounting probe;
        ASSERT_TRUE(member(4, group)->SetWatcher(&probe)) << group << ": the place is free";
        member(4, group)->setValueFromHub(true);
        EXPECT_EQ(probe.mTold, 1) << group;
        member(4, group)->RemoveWatcher(&probe);
    }

    // A driver of zone 5 goes before the zone: the zone forgets it, keeps its others, and goes
    // later without touching it (AddressSanitizer watches).
    QSignalSpy summary(&five, &cZoneChannelBackend::groupGainSummaryChanged);
    mixer.ClearParam(UWORD(cZoneChannelBackend::kGroupBase + 32 * 5 + 3));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(five.GroupDriver(3), nullptr);
    member(5, 4)->setValueFromHub(true);
    EXPECT_EQ(summary.count(), 1);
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
    const std::vector<std::string> names{"SM Zone Meter PostFader 03", "SM Zone Delay Bypass 03",
                                         "SM Zone Delay Value 03", "SM Insert Intermediate Zone 3",
                                         "SM XOver Levels 03", "SM PEQ HUB ZN 03",
                                         // The compressor's meters: a new connection takes their
                                         // names again before the old strip's QObjects are gone.
                                         "SM Zone Meter CompSC 03", "SM Zone Meter CompGR 03"};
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
    zone.SetCrosspointBackends(QList<cZoneCrosspoint*>(inputs.begin(), inputs.end()),
                               QList<cZoneCrosspoint*>(zones.begin(), zones.end()), {});
    EXPECT_EQ(zone.CrosspointTimer(), nullptr) << "made when a refresh is first due";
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
    ASSERT_TRUE(vntest::ProcessPostedEvents());
    EXPECT_FALSE(zone.CrosspointTimer()->isActive());
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(zone.activeCrosspoints(), (QList<QObject*>{inputs[2], zones[1], zones[5]}));
    EXPECT_EQ(zone.firstActiveZoneZoneCrosspoint(), 1);
    EXPECT_EQ(zone.totalActiveZoneZoneCrosspoints(), 2);
    EXPECT_EQ(zone.firstActiveZoneExpanderCrosspoint(), -1);
}

// The crossover graph: each way's outline from its slopes and frequencies, in pixels.
using sWay = cXOverGraphBackend::sWay;

QPointF At(double code, double dB)
{
    return QPointF(double(cXOverGraphBackend::GetGraphPosFromFreq(float(code))),
                   double(cXOverGraphBackend::GetGraphPosFromdB(float(dB))));
}

std::vector<QPointF> PathPoints(const QPainterPath& path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

TEST(XOverGraph, WayOutlinesFromSlopesAndFrequencies)
{
    const double k = FreqToUWORD(1000.0);
    const double open = FreqToUWORD(21000.0);
    struct sCase
    {
        const char* what;
        sWay way;
        std::vector<QPointF> points;
    };
    const sCase cases[] = {
        {"one way, None at both ends: flat at 0 dB past the right edge",
         {0, 1, 0, 0, 5000, 60000},
         {QPointF(0, 20.5), At(open, 0)}},
        {"way 0 of two, None below, Butt 24 above 1 kHz",
         {0, 2, 0, 2, 0, int(k)},
         {QPointF(0, 20.5), At(k - 576, 0), At(k + 6144, -35)}},
        {"the top way, Butt 24 below 1 kHz, None above",
         {1, 2, 2, 0, int(k), 0},
         {At(k - 6144, -35), At(k + 576, 0), At(open, 0)}},
        // Butt 24 on both sides 1152 codes apart: the skirts meet at 0 dB (a triangle's apex).
        {"a narrow middle way meets at 0 dB",
         {1, 3, 2, 2, int(k), int(k) + 1152},
         {At(k - 6144, -35), At(k + 576, 0), At(k + 1152 + 6144, -35)}},
        {"a narrower middle way meets at -1 dB",
         {1, 3, 2, 2, int(k), int(k) + 768},
         {At(k - 6144, -35), At(k + 384, -1), At(k + 768 + 6144, -35)}},
        {"Butt 12 below, 1st Order above, two octaves apart",
         {1, 3, 0, 6, int(k), int(k) + 9216},
         {At(k - 32 * 384, -35), At(k + 1152, 0), At(k + 9216 - 2304, 0), At(k + 9216 + 32 * 768, -35)}},
        {"1st Order below way 0 spans 35/6 octaves",
         {0, 1, 7, 0, int(k), 0},
         {At(k - 32 * 768, -35), At(k + 2304, 0), At(open, 0)}},
        {"slopes outside the table are 24 dB per octave",
         {1, 3, -1, 99, int(k), int(k) + 9216},
         {At(k - 6144, -35), At(k + 576, 0), At(k + 9216 - 576, 0), At(k + 9216 + 6144, -35)}},
        {"L-R 12 above the top way is 12 dB per octave",
         {1, 2, 4, 5, int(k), int(k) + 9216},
         {At(k - 32 * 384, -35), At(k + 1152, 0), At(k + 9216 - 1152, 0), At(k + 9216 + 32 * 384, -35)}},
    };
    for (const sCase& c : cases) {
        const QVector<QPointF> points = cXOverGraphBackend::WayPoints(c.way);
        ASSERT_EQ(size_t(points.size()), c.points.size()) << c.what;
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(points[int(i)].x(), c.points[i].x(), 1e-3) << c.what << " point " << i;
            EXPECT_NEAR(points[int(i)].y(), c.points[i].y(), 1e-3) << c.what << " point " << i;
        }
    }
    // The skirts of a triangle reach their apex at their own slope: 24 dB per octave both sides.
    const QVector<QPointF> narrow = cXOverGraphBackend::WayPoints({1, 3, 2, 2, 20000, 20768});
    const double codesPerPixel = (56621.0 - 10699.0) / 750.0;
    const double dBPerPixel = 1.0 / 4.0;
    EXPECT_NEAR((narrow[0].y() - narrow[1].y()) * dBPerPixel / ((narrow[1].x() - narrow[0].x()) * codesPerPixel / 4608),
                24.0, 0.01);
    EXPECT_NEAR((narrow[2].y() - narrow[1].y()) * dBPerPixel / ((narrow[2].x() - narrow[1].x()) * codesPerPixel / 4608),
                24.0, 0.01);
}

TEST_F(ZoneStrips, CrossoverGraphGridLabelsCoordinatesAndColours)
{
    cXOverGraphBackend graph(*mUnit);
    EXPECT_EQ(graph.uwordFMin(), 10699);
    EXPECT_EQ(graph.uwordFMax(), 56621);
    EXPECT_FLOAT_EQ(graph.xFMin(), 0.0F);
    EXPECT_FLOAT_EQ(graph.xFMax(), 750.0F);
    EXPECT_FLOAT_EQ(graph.ydBMin(), 180.5F);
    EXPECT_FLOAT_EQ(graph.ydBMax(), 0.5F);
    EXPECT_FLOAT_EQ(cXOverGraphBackend::GetGraphPosFromdB(0), 20.5F);
    EXPECT_FLOAT_EQ(cXOverGraphBackend::GetGraphPosFromdB(-3), 32.5F);

    // Vertical lines every decade step from 30 Hz to 10 kHz (20 Hz lies on the edge), the decades
    // major; level lines at 0 (major), -6, -12, -20 and -30 dB.
    const auto xOf = [](double hz) {
        return std::trunc(cXOverGraphBackend::GetGraphPosFromFreq(FreqToUWORD(hz))) + 0.5;
    };
    std::vector<QPointF> major;
    for (double hz : {100.0, 1000.0, 10000.0}) {
        major.emplace_back(xOf(hz), 0);
        major.emplace_back(xOf(hz), 168);
    }
    major.emplace_back(0, 20.5);
    major.emplace_back(750, 20.5);
    EXPECT_EQ(PathPoints(graph.svgPathDataScaleMajor()->painterPath()), major);
    const std::vector<QPointF> minor = PathPoints(graph.svgPathDataScaleMinor()->painterPath());
    ASSERT_EQ(minor.size(), size_t(2 * (7 + 8 + 8 + 4)));
    EXPECT_EQ(minor[0], QPointF(xOf(30), 0));
    EXPECT_EQ(minor[2 * 7], QPointF(xOf(200), 0));
    EXPECT_EQ(minor[2 * 22], QPointF(xOf(9000), 0));
    EXPECT_EQ(minor[2 * 23], QPointF(0, 45.0)) << "-6 dB, half a pixel down";
    EXPECT_EQ(minor.back(), QPointF(750, 141.0)) << "-30 dB";

    QStringList texts;
    for (const cPEQScaleText* text : graph.ScaleTexts())
        texts << text->scaleText();
    EXPECT_EQ(texts, (QStringList{"50", "100", "200", "500", "1k", "2k", "5k", "10k", "0", "6", "12", "20", "30"}));
    EXPECT_EQ(graph.ScaleTexts()[4]->position(),
              QPointF(double(cXOverGraphBackend::GetGraphPosFromFreq(FreqToUWORD(1000.0))), 174));
    EXPECT_EQ(graph.ScaleTexts()[12]->position(), QPointF(6, 140.5));

    EXPECT_EQ(graph.lineColour(0), QColor(QStringLiteral("#FFFFFF")));
    EXPECT_EQ(graph.lineColour(1), QColor(QStringLiteral("#FFFF00")));
    EXPECT_EQ(graph.lineColour(2), QColor(QStringLiteral("#00FFFF")));
    EXPECT_EQ(graph.lineColour(3), QColor(QStringLiteral("#FF0000")));
    EXPECT_EQ(graph.lineColour(7), QColor(QStringLiteral("#FF0000")));
    EXPECT_EQ(graph.colourLineTop(), QColor(QStringLiteral("#FF0000")));
}

// The graph follows a real zone backend: its ways, slopes and frequencies, once per 20 ms.
TEST_F(ZoneStrips, CrossoverGraphFollowsTheZonesWays)
{
    Make(1);
    mUnit->mBackends = &mStrips;
    cZoneChannelBackend& zone = *mStrips[0];
    zone.SetActiveStatusAndXOvers(true, 3, false, false);
    const int codes[] = {0x4000, 0x6000, 0x8000, 0x9000, 0xA000};
    for (int driver = 0; driver < 5; ++driver)
        zone.xoverFreqNDriver(driver)->setValueUWORD(codes[driver]);
    zone.setWayNLowerSlope(0, 0);  // None
    zone.setWayNHigherSlope(0, 2); // Butt 24
    zone.setWayNLowerSlope(1, 6);  // 1st Order
    zone.setWayNHigherSlope(1, 3); // Butt 48
    zone.setWayNLowerSlope(2, 1);  // Butt 18
    zone.setWayNHigherSlope(2, 2); // Butt 18 (after None)
    Settle();

    cXOverGraphBackend graph(*mUnit);
    QSignalSpy ways(&graph, &cXOverGraphBackend::numberOfXOversChanged);
    graph.setZone(0);
    EXPECT_TRUE(graph.UpdatePending());
    ASSERT_TRUE(ways.wait(500));
    EXPECT_EQ(graph.numberOfXOvers(), 3);
    EXPECT_FLOAT_EQ(graph.xFreqBottom(), cXOverGraphBackend::GetGraphPosFromFreq(0x4000));
    EXPECT_FLOAT_EQ(graph.xFreq0(), cXOverGraphBackend::GetGraphPosFromFreq(0x6000));
    EXPECT_FLOAT_EQ(graph.xFreq1(), cXOverGraphBackend::GetGraphPosFromFreq(0x8000));
    EXPECT_FLOAT_EQ(graph.xFreqTop(), cXOverGraphBackend::GetGraphPosFromFreq(0x9000));
    EXPECT_FALSE(graph.showBottomFreq());
    EXPECT_TRUE(graph.showTopFreq());
    const std::vector<QVector<QPointF>> expected{cXOverGraphBackend::WayPoints({0, 3, 0, 2, 0x4000, 0x6000}),
                                                 cXOverGraphBackend::WayPoints({1, 3, 6, 3, 0x6000, 0x8000}),
                                                 cXOverGraphBackend::WayPoints({2, 3, 1, 2, 0x8000, 0x9000})};
    for (int way = 0; way < 3; ++way)
        EXPECT_EQ(PathPoints(graph.WayLine(way)->painterPath()),
                  std::vector<QPointF>(expected[size_t(way)].begin(), expected[size_t(way)].end()))
            << way;
    EXPECT_TRUE(graph.WayLine(3)->painterPath().isEmpty());

    // Ten changes inside 20 ms give one rebuild.
    ways.clear();
    for (int k = 0; k < 10; ++k)
        zone.xoverFreqNDriver(1)->setValueUWORD(0x6000 + 64 * k);
    ASSERT_TRUE(ways.wait(500));
    ASSERT_TRUE(vntest::ProcessPostedEvents());
    EXPECT_FALSE(graph.UpdatePending());
    EXPECT_EQ(ways.count(), 1);
    EXPECT_FLOAT_EQ(graph.xFreq0(), cXOverGraphBackend::GetGraphPosFromFreq(0x6000 + 64 * 9));

    // A zone the unit does not have leaves the graph as it is.
    ways.clear();
    const std::vector<QPointF> before = PathPoints(graph.WayLine(0)->painterPath());
    graph.setZone(5);
    ASSERT_TRUE(graph.UpdatePending());
    ASSERT_TRUE(vntest::WaitUntil([&] { return !graph.UpdatePending(); }));
    EXPECT_EQ(ways.count(), 0);
    EXPECT_EQ(graph.numberOfXOvers(), 3);
    EXPECT_EQ(PathPoints(graph.WayLine(0)->painterPath()), before);
    // ... and is no longer followed by the previous zone's changes.
    zone.xoverFreqNDriver(1)->setValueUWORD(0x7000);
    ASSERT_TRUE(vntest::ProcessPostedEvents());
    EXPECT_FALSE(graph.UpdatePending());
    EXPECT_EQ(ways.count(), 0);

    // No ways: the outlines go, the rest stays.
    graph.setZone(0);
    ASSERT_TRUE(ways.wait(500));
    zone.SetActiveStatusAndXOvers(true, 0, false, false);
    graph.UpdateVisuals();
    for (int way = 0; way < 4; ++way)
        EXPECT_TRUE(graph.WayLine(way)->painterPath().isEmpty()) << way;
    mUnit->mBackends = nullptr;
}

} // namespace

} // namespace ZoneChannelBackendTest

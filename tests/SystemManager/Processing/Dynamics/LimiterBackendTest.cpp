// The limiter backend of a zone output and of its crossover ways on a framework the test thread
// dispatches: the hub and drivers as the unit lays them out, the meters named and fed from the
// mix that carries the output, the level and polarity drivers, what is left unlinked for outputs
// the unit does not have, and the limiter's curve.
#include "SystemManager/Processing/Dynamics/LimiterBackend.h"
#include "SystemManager/Processing/Dynamics/LimiterQmlBackEnd.h"

#include "Common/EventLog/EventLogServer.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "UnitFirmware/Core/Audio/Blocks/Limiter.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Processing/Dynamics/DynamicsTestSupport.h"
#include "tests/SystemManager/Processing/Dynamics/ZoneTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainterPath>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace LimiterBackendTest {
namespace {

using vntest::cFrameworkScope;

/// Lets the system builder carry out every queued link.
using vntest::Settle;

// The limiter intermediate's parameters.
constexpr UWORD kThreshold = 0x1000;
constexpr UWORD kAttack = 0x1001;
constexpr UWORD kBypass = 0x1003;

bool BuilderIdle()
{
    cPollLockGuard lock;
    return !gSystemBuilder->IsBusy();
}

class LimiterBackends : public ::testing::Test
{
protected:
    LimiterBackends()
    {
        cPollLockGuard lock;
        // Each zone's crossover levels.
        for (int zone = 0; zone < 8; ++zone) {
            const QByteArray name =
                QStringLiteral("SM XOver Levels %1").arg(zone + 1, 2, 10, QLatin1Char('0')).toLatin1();
            mLevels.push_back(new cParamHub(name.constData(), nullptr, 8, true, true));
            mZones.ZoneAt(zone).mLevels = mLevels.back();
        }
    }
    ~LimiterBackends() override
    {
        for (cLimiterBackend* limiter : mLimiters)
            limiter->UnregisterAndDeleteLater();
        for (cParamHub* levels : mLevels)
            levels->UnregisterAndDeleteLater();
        mUnit.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cPollLockGuard lock;
        mIntermediates.clear();
        mMeterRepeater.reset();
        mEventLogServer.reset();
    }

    cLimiterBackend& Limiter(int zone, int way)
    {
        auto* limiter = new cLimiterBackend(*mUnit, &mZones.ZoneAt(zone), way);
        limiter->SetChannelDirectory(&mZones);
        mLimiters.push_back(limiter);
        return *limiter;
    }
    /// A stand-in for the unit's intermediate of that name.
    vntest::cQuietBlock& Intermediate(const char* name)
    {
        mIntermediates.push_back(MakeNetObject<vntest::cQuietBlock>(name, 4));
        return *mIntermediates.back();
    }
    /// What a page's meter items do when the limiter's page shows or hides.
    static void ShowMeters(cLimiterBackend& limiter, bool shown)
    {
        for (int meter = 0; meter < cLimiterBackend::eNumberOfMeters; ++meter) {
            cQtSignalSlotMeterDriver* driver = limiter.Meter(cLimiterBackend::eMeter(meter));
            if (shown)
                driver->AddViewer();
            else
                driver->RemoveViewer();
        }
    }
    /// Whether the repeater's parameter feeds the meter's networked object.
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

    vntest::cRecordingEventLogger mLogger;
    cFrameworkScope mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    tNetObjectPtr<vntest::cMeterRepeaterStandIn> mMeterRepeater = MakeNetObject<vntest::cMeterRepeaterStandIn>();
    vntest::cFakeZones mZones;
    std::unique_ptr<vntest::cFakeZoneUnit> mUnit = std::make_unique<vntest::cFakeZoneUnit>(mZones);
    std::vector<cParamHub*> mLevels;
    std::vector<cLimiterBackend*> mLimiters;
    std::vector<tNetObjectPtr<vntest::cQuietBlock>> mIntermediates;
};

TEST_F(LimiterBackends, HubAndDriversAsTheUnitLaysThemOut)
{
    cLimiterBackend& zone = Limiter(2, -1);
    cLimiterBackend& way = Limiter(2, 1);
    EXPECT_EQ(zone.HubName(), "SM Zone Limiter Inter Hub 3");
    EXPECT_EQ(way.HubName(), "SM ZoneXOver Limiter Inter Hub 3 2");
    EXPECT_EQ(zone.LimiterHub()->GetParamCount(), 4);
    EXPECT_TRUE(zone.LimiterHub()->FirstOption());
    EXPECT_TRUE(zone.LimiterHub()->SecondOption());
    EXPECT_FALSE(zone.LimiterHub()->HasTarget());
    struct sRow
    {
        cParamHubCCDriver* driver;
        UWORD method;
        int min;
        int max;
    };
    for (const sRow& row :
         {sRow{zone.thresholdDriver(), 0x1000, 0x6C00, 0x9200}, sRow{zone.attackDriver(), 0x1001, 9545, 33376},
          sRow{zone.releaseDriver(), 0x1002, 27996, 35747}}) {
        EXPECT_EQ(row.driver->Index(), row.method - 4096);
        EXPECT_EQ(row.driver->min(), row.min);
        EXPECT_EQ(row.driver->max(), row.max);
        EXPECT_FALSE(row.driver->zeroAtMin());
        EXPECT_FALSE(row.driver->zeroInfAtMax());
    }
    // Not inverted: true is bypassed as the unit keeps it.
    EXPECT_EQ(zone.bypassDriver()->Index(), 3);
    zone.bypassDriver()->setValueFromHub(true);
    EXPECT_TRUE(zone.bypassDriver()->value());
    // Before the links: nameless meters, no level or polarity drivers.
    for (int meter = 0; meter < cLimiterBackend::eNumberOfMeters; ++meter)
        EXPECT_TRUE(zone.Meter(cLimiterBackend::eMeter(meter))->netObjectName().isEmpty()) << meter;
    EXPECT_EQ(zone.faderDriver(), nullptr);
    EXPECT_EQ(way.polarityDriver(), nullptr);
    EXPECT_EQ(zone.zoneNumber(), 2);
    EXPECT_EQ(way.wayNumber(), 1);
    // QML's history graph draws the gain-reduction meter.
    EXPECT_EQ(zone.property("historyGRDriver").value<QObject*>(), zone.meterGRDriver());
}

TEST_F(LimiterBackends, MetersAreNamedAndFedFromTheMixOfTheirOutput)
{
    Intermediate("Limiter, ZoneChannel 01 - Intermediate");
    Intermediate("Limiter, ZoneChannel 03 - Intermediate");
    Intermediate("Limiter, XOver 01 Way 01 - Intermediate");
    Intermediate("Limiter, XOver 03 Way 02 - Intermediate");
    struct sCase
    {
        int zone;
        int way;
        const char* names[6]; // in, inRHS, GR, GRRHS, out, outRHS
        UWORD left[3];        // in, GR, out
        UWORD right[3];       // none when 0
    };
    const sCase cases[] = {
        // A mono zone: no right halves.
        {0,
         -1,
         {"SM Zone Meter LimiterIn 01", "SM Zone Meter LimiterInRHS 01", "SM Zone Meter LimiterGR 01",
          "SM Zone Meter LimiterGRRHS 01", "SM Zone Meter LimiterOut 01", "SM Zone Meter LimiterOutRHS 01"},
         {5064, 5384, 5128},
         {0, 0, 0}},
        // Zone 3, the left half of a stereo pair: its right half is the next mix.
        {2,
         -1,
         {"SM Zone Meter LimiterIn 03", "SM Zone Meter LimiterInRHS 03", "SM Zone Meter LimiterGR 03",
          "SM Zone Meter LimiterGRRHS 03", "SM Zone Meter LimiterOut 03", "SM Zone Meter LimiterOutRHS 03"},
         {5066, 5386, 5130},
         {5067, 5387, 5131}},
        // Zone 1's only way, on mix 8.
        {0,
         0,
         {"SM ZoneXOver LtrMeter In 1 1", "SM ZoneXOver LtrMeter InRHS 1 1", "SM ZoneXOver LtrMeter GR 1 1",
          "SM ZoneXOver LtrMeter GRRHS 1 1", "SM ZoneXOver LtrMeter Out 1 1", "SM ZoneXOver LtrMeter OutRHS 1 1"},
         {5072, 5392, 5136},
         {0, 0, 0}},
        // The stereo zone's way 2 on mix 10: its right half is two ways on.
        {2,
         1,
         {"SM ZoneXOver LtrMeter In 3 2", "SM ZoneXOver LtrMeter InRHS 3 2", "SM ZoneXOver LtrMeter GR 3 2",
          "SM ZoneXOver LtrMeter GRRHS 3 2", "SM ZoneXOver LtrMeter Out 3 2", "SM ZoneXOver LtrMeter OutRHS 3 2"},
         {5074, 5394, 5138},
         {5076, 5396, 5140}},
    };
    for (const sCase& c : cases) {
        cLimiterBackend& limiter = Limiter(c.zone, c.way);
        QSignalSpy recreated(&limiter, &cLimiterBackend::linksRecreated);
        limiter.RecreateLinks();
        Settle();
        EXPECT_EQ(recreated.count(), 1);
        for (int meter = 0; meter < cLimiterBackend::eNumberOfMeters; ++meter)
            EXPECT_EQ(limiter.Meter(cLimiterBackend::eMeter(meter))->netObjectName().toStdString(), c.names[meter])
                << c.zone << " " << c.way;
        const cQtSignalSlotMeterDriver* left[3] = {limiter.meterInputDriver(), limiter.meterGRDriver(),
                                                   limiter.meterOutputDriver()};
        const cQtSignalSlotMeterDriver* right[3] = {limiter.Meter(cLimiterBackend::eInputRHS),
                                                    limiter.Meter(cLimiterBackend::eGainReductionRHS),
                                                    limiter.Meter(cLimiterBackend::eOutputRHS)};
        // Nothing shows the meters yet: the repeater feeds none of them.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(mMeterRepeater->GetInformList(c.left[i]).empty()) << c.zone << " " << c.way;
            EXPECT_TRUE(mMeterRepeater->GetInformList(UWORD(c.left[i] + 1)).empty()) << c.zone << " " << c.way;
            EXPECT_TRUE(mMeterRepeater->GetInformList(c.right[i]).empty()) << c.zone << " " << c.way;
        }
        ShowMeters(limiter, true);
        Settle();
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(Feeds(c.left[i], left[i])) << c.zone << " " << c.way << " " << c.left[i];
            if (c.right[i])
                EXPECT_TRUE(Feeds(c.right[i], right[i])) << c.zone << " " << c.way << " " << c.right[i];
            else
                EXPECT_TRUE(mMeterRepeater->GetInformList(UWORD(c.left[i] + 1)).empty()) << c.zone << " " << c.way;
        }
        // The right-hand properties exist only for a stereo left half.
        EXPECT_EQ(limiter.meterInputRHSDriver() != nullptr, c.right[0] != 0);
        EXPECT_EQ(limiter.meterGRRHSDriver() != nullptr, c.right[0] != 0);
        EXPECT_EQ(limiter.property("historyGRRHSDriver").value<QObject*>(), limiter.meterGRRHSDriver());
        EXPECT_EQ(limiter.meterOutputRHSDriver() != nullptr, c.right[0] != 0);
        EXPECT_TRUE(limiter.LimiterHub()->HasTarget());
    }
    // Every hub reached its intermediate: each stand-in's threshold has a subscriber.
    for (const auto& intermediate : mIntermediates) {
        cPollLockGuard lock;
        EXPECT_TRUE(intermediate->HasSubscribers(0x1000)) << intermediate->GetName();
    }
    // Hidden, the stereo way's meters are fed no more; shown again, a value from the repeater
    // reaches its right output meter.
    ShowMeters(*mLimiters.back(), false);
    Settle();
    for (UWORD method : {5074, 5076, 5394, 5396, 5138, 5140})
        EXPECT_TRUE(mMeterRepeater->GetInformList(method).empty()) << method;
    ShowMeters(*mLimiters.back(), true);
    Settle();
    EXPECT_TRUE(Feeds(5140, mLimiters.back()->meterOutputRHSDriver()));
    mMeterRepeater->SendMeter(5140, -2048, -2048);
    cFrameworkScope::PollAll();
    EXPECT_EQ(mLimiters.back()->meterOutputRHSDriver()->GetGainValue(), -2048);
    EXPECT_TRUE(BuilderIdle());
}

TEST_F(LimiterBackends, LevelAndPolarityDriversOfTheOutput)
{
    cLimiterBackend& zone = Limiter(2, -1);
    cLimiterBackend& way = Limiter(2, 1);
    Intermediate("Limiter, ZoneChannel 03 - Intermediate");
    Intermediate("Limiter, XOver 03 Way 02 - Intermediate");
    zone.RecreateLinks();
    way.RecreateLinks();
    // The zone's gain in the mixer, the way's gain and polarity in its zone's crossover levels;
    // both faders -60 dB to +10 dB, off at the bottom.
    ASSERT_NE(zone.faderDriver(), nullptr);
    EXPECT_EQ(zone.faderDriver(), mUnit->MixerHub()->CCDriverForParam(0x7102, 0x4400, 0x8A00, true, false));
    EXPECT_TRUE(zone.faderDriver()->zeroAtMin());
    EXPECT_EQ(zone.polarityDriver(), nullptr);
    ASSERT_NE(way.faderDriver(), nullptr);
    EXPECT_EQ(way.faderDriver()->Index(), 1);
    EXPECT_EQ(way.faderDriver()->min(), 0x4400);
    EXPECT_EQ(way.faderDriver()->max(), 0x8A00);
    ASSERT_NE(way.polarityDriver(), nullptr);
    EXPECT_EQ(way.polarityDriver()->Index(), 5);
    Settle();
    EXPECT_TRUE(BuilderIdle());
}

TEST_F(LimiterBackends, OutputsTheUnitDoesNotHaveLinkNothing)
{
    // Intermediates of these do not exist on the unit: a link to one would hold the system
    // builder's queue for ever, and with it every later link.
    mZones.SetZonesInUse(7);
    struct sCase
    {
        int zone;
        int way;
        const char* why;
    };
    const sCase cases[] = {
        {7, -1, "a zone beyond those in use"},         {3, -1, "the right half of a stereo pair"},
        {3, 0, "a way of a stereo pair's right half"}, {0, 1, "a way beyond the zone's ways"},
        {1, 0, "a way of a zone without ways"},
    };
    for (const sCase& c : cases) {
        cLimiterBackend& limiter = Limiter(c.zone, c.way);
        QSignalSpy recreated(&limiter, &cLimiterBackend::linksRecreated);
        limiter.RecreateLinks();
        EXPECT_FALSE(limiter.LimiterHub()->HasTarget()) << c.why;
        for (int meter = 0; meter < cLimiterBackend::eNumberOfMeters; ++meter)
            EXPECT_TRUE(limiter.Meter(cLimiterBackend::eMeter(meter))->netObjectName().isEmpty()) << c.why;
        // The level drivers are still there for the page.
        EXPECT_NE(limiter.faderDriver(), nullptr) << c.why;
        EXPECT_EQ(recreated.count(), 1) << c.why;
    }
    Settle();
    EXPECT_TRUE(BuilderIdle());

    // A way that goes away takes its meters' links with it.
    mZones.SetZonesInUse(8);
    Intermediate("Limiter, XOver 01 Way 01 - Intermediate");
    cLimiterBackend& way = Limiter(0, 0);
    way.RecreateLinks();
    ShowMeters(way, true);
    Settle();
    EXPECT_TRUE(Feeds(5072, way.meterInputDriver()));
    mZones.ZoneAt(0).mWays = 0;
    way.RecreateLinks();
    Settle();
    EXPECT_TRUE(way.meterInputDriver()->netObjectName().isEmpty());
    EXPECT_TRUE(mMeterRepeater->GetInformList(5072).empty());
}

TEST_F(LimiterBackends, ChangesReachTheUnitsIntermediatesAndComeBack)
{
    // The unit's limiter intermediates of zone 3 and of its second way, over quiet blocks.
    std::vector<tNetObjectPtr<cLimiterIntermediate>> unit;
    {
        cPollLockGuard lock;
        Intermediate("Test Limiter Zone 3");
        Intermediate("Test Limiter Zone 3 Way 2");
        unit.push_back(
            MakeNetObject<cLimiterIntermediate>("Limiter, ZoneChannel 03 - Intermediate", "Test Limiter Zone 3", ""));
        unit.push_back(MakeNetObject<cLimiterIntermediate>("Limiter, XOver 03 Way 02 - Intermediate",
                                                           "Test Limiter Zone 3 Way 2", ""));
    }
    cLimiterBackend& zone = Limiter(2, -1);
    cLimiterBackend& way = Limiter(2, 1);
    zone.RecreateLinks();
    way.RecreateLinks();
    Settle();
    ASSERT_TRUE(BuilderIdle());
    // The intermediates' first values arrived with the links.
    EXPECT_EQ(zone.attackDriver()->valueUWORD(), cLimiter::kDefaultAttack);
    EXPECT_EQ(way.releaseDriver()->valueUWORD(), cLimiter::kDefaultRelease);

    zone.thresholdDriver()->setValueUWORD(0x7800);
    way.bypassDriver()->setValue(true);
    Settle();
    {
        cPollLockGuard lock;
        EXPECT_EQ(unit[0]->GetCopy(kThreshold), 0x7800);
        EXPECT_EQ(unit[1]->GetCopy(kBypass), 1);
        EXPECT_EQ(unit[0]->GetCopy(kBypass), 0) << "the zone's own limiter keeps its bypass";
    }
    // A change on the unit side comes back to the editor.
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(unit[1]->GetHandle());
        message.SetSource(0);
        message.SetMethod(kAttack);
        message.SetLength(0);
        message.AppendDataBufferUBYTE(0x50);
        message.AppendDataBufferUBYTE(0x00);
        cPollLockGuard lock;
        SyscallSendMessage(message);
    }
    Settle();
    EXPECT_EQ(way.attackDriver()->valueUWORD(), 0x5000);
    {
        cPollLockGuard lock;
        unit.clear();
    }
}

TEST_F(LimiterBackends, ReleaseTakesHubAndMetersOutOfTheRegistryAtOnce)
{
    Intermediate("Limiter, ZoneChannel 03 - Intermediate");
    cLimiterBackend& limiter = Limiter(2, -1);
    limiter.RecreateLinks();
    Settle();
    mLimiters.clear();
    limiter.UnregisterAndDeleteLater();
    cPollLockGuard lock;
    for (const char* name :
         {"SM Zone Limiter Inter Hub 3", "SM Zone Meter LimiterIn 03", "SM Zone Meter LimiterGRRHS 03"})
        EXPECT_EQ(gRegistryRouter->GetHandle(name), 0xFFFF) << name;
}

// ---------------------------------------------------------------------------------------------
// The curve

TEST(LimiterCurve, OneToOneUpToTheThresholdAndFlatAbove)
{
    struct sCase
    {
        float threshold;
        QPointF corner; // on a 420 x 210 item
    };
    // -22 dB: flat along the bottom; +20 dB: the full diagonal; 0 dB: 22/42 of the way.
    const float f = float(22.0 / 42.0);
    const sCase cases[] = {{-22.0f, {0.0, 210.0}}, {20.0f, {420.0, 0.0}}, {0.0f, {420.0 * f, 210.0 - 210.0 * f}}};
    for (const sCase& c : cases) {
        cLimiterQMLBackEnd curve;
        curve.setSize(QSizeF(420, 210));
        QSignalSpy path(curve.yPixelCoords(), &QPainterPathWrapper::painterPathChanged);
        QSignalSpy drag(&curve, &cLimiterQMLBackEnd::thresholdDragPointChanged);
        curve.setThreshold(c.threshold);
        EXPECT_EQ(path.count(), 1);
        EXPECT_EQ(drag.count(), 1);
        const QPainterPath& p = curve.yPixelCoords()->painterPath();
        ASSERT_GE(p.elementCount(), 2) << c.threshold;
        EXPECT_EQ(QPointF(p.elementAt(0)), QPointF(0, 210)) << c.threshold;
        EXPECT_EQ(p.currentPosition(), QPointF(420, c.corner.y())) << c.threshold;
        // The corner is on the path: the start, the corner, the end.
        bool cornerFound = false;
        for (int i = 0; i < p.elementCount(); ++i)
            cornerFound = cornerFound || QPointF(p.elementAt(i)) == c.corner;
        EXPECT_TRUE(cornerFound) << c.threshold;
        EXPECT_EQ(curve.thresholdDragPoint(), QPointF(0, 0));
    }
}

TEST(LimiterCurve, SizeAndPointsRecomputeThePath)
{
    cLimiterQMLBackEnd curve;
    curve.setThreshold(0.0f);
    QSignalSpy path(curve.yPixelCoords(), &QPainterPathWrapper::painterPathChanged);
    QSignalSpy points(&curve, &cLimiterQMLBackEnd::numberOfPointsChanged);
    curve.setNumberOfPoints(20); // the current value
    EXPECT_EQ(points.count(), 0);
    curve.setNumberOfPoints(5);
    EXPECT_EQ(points.count(), 1);
    EXPECT_EQ(curve.numberOfPoints(), 5);
    curve.setHeight(100);
    curve.setWidth(300);
    // A wider item moves the corner too.
    EXPECT_EQ(path.count(), 3);
    EXPECT_EQ(curve.yPixelCoords()->painterPath().currentPosition(),
              QPointF(300, 100 - 100 * double(float(22.0 / 42.0))));
    // Setting the same threshold again still recomputes.
    curve.setThreshold(0.0f);
    EXPECT_EQ(path.count(), 4);
}

} // namespace

} // namespace LimiterBackendTest

// The monitoring point and the analyser of the monitor signal against the offline unit of each
// size, over the program's own stack (Syscall thread, ticks, the unit in this process): the
// editor's point reaches the unit's "Monitor Manager" and another client's comes back, the
// monitor level and mute go both ways, and the combined analyser bands are fed from the Syscall
// thread. Then the bands' scale, the description texts and the refusal of short messages.
#include "SystemManager/Metering/MeterSettingsBackends.h"
#include "SystemManager/Metering/MonitoringNetObject.h"
#include "SystemManager/Metering/RTABackend.h"

#include "Common/Metering/MeteringRepeater.h"
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "UnitFirmware/Core/Audio/Blocks/MonitorManager.h"
#include "UnitFirmware/Core/Audio/Metering/ChromaticMeter.h"

#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/Core/ParamHubTestSupport.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/FrameworkSupport.h"

#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace MonitoringRTATest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

bool BuilderIdle()
{
    cPollLockGuard lock;
    return !gSystemBuilder->IsBusy();
}

/// Reads the unit's monitor manager under the poll lock.
template <typename tRead>
auto Unit(tRead read)
{
    cPollLockGuard lock;
    auto* unit =
        dynamic_cast<cMonitorManager*>(gRegistryRouter->GetObject(gRegistryRouter->GetHandle("Monitor Manager")));
    return read(*unit);
}

/// Big-endian words of the analyser's 31 bands, then the loudest band's index.
std::vector<UBYTE> Levels(const std::vector<GAIN>& levels, int length)
{
    std::vector<UBYTE> payload;
    for (GAIN level : levels) {
        payload.push_back(UBYTE(UWORD(level) >> 8));
        payload.push_back(UBYTE(level));
    }
    payload.push_back(0);
    payload.resize(size_t(length));
    return payload;
}

class MonitoringOnUnit : public ::testing::TestWithParam<sUnitSize>, public cConnectionFixture
{
protected:
    void Connect()
    {
        mManager->AdoptOfflineUnit(BuildUnit(GetParam()));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForGraph());
        ASSERT_TRUE(WaitForSuccess());
        ASSERT_TRUE(WaitUntil(BuilderIdle));
    }
    /// Another client of the unit (or the unit's repeater) sends to one of this process's objects.
    void AsAnotherClient(const char* object, UWORD method, const std::vector<UBYTE>& payload)
    {
        SendAsAnotherClient(mClient, "Another Monitor Client", object, method, payload);
    }
    static int Subscribers(const char* object, UWORD method)
    {
        cPollLockGuard lock;
        cNetObject* found = gRegistryRouter->GetObject(gRegistryRouter->GetHandle(object));
        return found ? found->GetNumberOfInformListItems(method) : 0;
    }
    static bool Subscribed(const char* object, UWORD method) { return Subscribers(object, method) > 0; }
    void TearDown() override
    {
        cPollLockGuard lock;
        mClient.reset();
        mProbe.reset();
    }

    std::unique_ptr<cUnitStandIn> mClient;
    std::unique_ptr<cUnitStandIn> mProbe;
};

TEST_P(MonitoringOnUnit, ThePointGoesToTheUnitAndAnotherClientsComesBack)
{
    const sUnitSize& size = GetParam();
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(mManager->monitorPointInfo(), QStringLiteral("Off"));
    ASSERT_TRUE(WaitUntil([] { return Subscribed("Monitor Manager", 4096); }));
    // A probe hears what the editor's object sends.
    {
        cPollLockGuard lock;
        mProbe = std::make_unique<cUnitStandIn>("Monitoring Probe", 1);
        sParameterLinkingCommand command;
        command.SourceParam = 4096;
        command.DestParam = 4096;
        command.SetSourcePath("SM Monitoring");
        command.SetDestinationPath("Monitoring Probe");
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
    // The unit's "Monitor Manager" is one subscriber, the probe the other.
    ASSERT_TRUE(WaitUntil([] { return Subscribers("SM Monitoring", 4096) == 2; }));
    auto sent = [&] { return int(mProbe->Received().size()); };

    // Input 3, mono, post gate: reaches the unit; the same point again sends nothing.
    auto* lectern = mManager->InputChannelBackend(2);
    ASSERT_NE(lectern, nullptr);
    lectern->setName(QStringLiteral("Lectern"));
    QSignalSpy info(mManager.get(), &cSystemManager::monitorPointInfoChanged);
    mManager->monitorInputPoint(2, nMonitorPoint::MONITOR_GATE);
    ASSERT_TRUE(WaitUntil([] {
        return Unit([](const cMonitorManager& unit) {
            const cMonitorManager::sSource& source = unit.GetSource();
            return source.mPoint == 3 && source.mType == 0 && source.mLeft == 2 && source.mRight == 2;
        });
    })) << Unit([](const cMonitorManager& unit) {
        const cMonitorManager::sSource& source = unit.GetSource();
        return QString("%1 %2 %3 %4")
            .arg(source.mPoint)
            .arg(source.mType)
            .arg(source.mLeft)
            .arg(source.mRight)
            .toStdString();
    });
    ASSERT_TRUE(WaitUntil([&] { return sent() == 1; })) << sent();
    EXPECT_GE(info.count(), 1);
    mManager->monitorInputPoint(2, nMonitorPoint::MONITOR_GATE);
    QCoreApplication::processEvents();
    EXPECT_EQ(sent(), 1) << "the same point twice is sent once";
    ASSERT_TRUE(WaitUntil([&] { return lectern->name() == QStringLiteral("Lectern"); }));
    EXPECT_EQ(mManager->monitorPointInfo(), QStringLiteral("I/P3(Lectern) Post Gate"));

    // Another client picks inputs 5 and 6 as a pair: the unit tells the editor.
    AsAnotherClient("Monitor Manager", 4096, {3, 0, 4, 5});
    ASSERT_TRUE(WaitUntil([&] { return mManager->monitorPointInfo().startsWith(QLatin1String("I/P5/6")); }));
    EXPECT_TRUE(mManager->monitorPointInfo().endsWith(QLatin1String(" Post Gate")));

    // A zone pair's limiter, then off from the unit: back to "Off".
    const QString zoneName = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(0))->name();
    AsAnotherClient("Monitor Manager", 4096, {14, 1, 0, 1});
    const QString zoneText = QStringLiteral("Zn1/2") + (zoneName.isEmpty() ? QString() : "(" + zoneName + ")") +
                             QStringLiteral(" Post Limiter");
    ASSERT_TRUE(WaitUntil([&] { return mManager->monitorPointInfo() == zoneText; }));
    AsAnotherClient("Monitor Manager", 4096, {0});
    ASSERT_TRUE(WaitUntil([&] { return mManager->monitorPointInfo() == QStringLiteral("Off"); }));
    const int before = sent();
    mManager->monitorClear();
    QCoreApplication::processEvents();
    EXPECT_EQ(sent(), before) << "clearing when cleared sends nothing";
    EXPECT_EQ(size.mInputs, mManager->inputChannelBackends()->count());

    // Disconnecting takes the point away and announces it.
    info.clear();
    DisconnectFromUnit(*mManager);
    EXPECT_GE(info.count(), 1);
    EXPECT_EQ(mManager->monitorPointInfo(), QString());
}

TEST_P(MonitoringOnUnit, AnalyserMetersLevelMuteAndCombinedBands)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    auto* rta = qobject_cast<cRTABackend*>(mManager->rtaBackend());
    ASSERT_NE(rta, nullptr);
    ASSERT_EQ(rta->metersL().size(), 31);
    ASSERT_EQ(rta->metersR().size(), 31);
    EXPECT_EQ(qobject_cast<cQtSignalSlotMeterDriver*>(rta->metersL().first())->netObjectName(),
              QStringLiteral("SM RTA Meter L 01"));
    EXPECT_EQ(qobject_cast<cQtSignalSlotMeterDriver*>(rta->metersR().last())->netObjectName(),
              QStringLiteral("SM RTA Meter R 31"));
    EXPECT_EQ(rta->bandLabels().size(), 31);
    EXPECT_EQ(rta->bandLabels().at(17), QStringLiteral("1k"));
    EXPECT_EQ(rta->bandLabels().last(), QStringLiteral("20k"));

    // The monitor level and mute, both ways.
    ASSERT_TRUE(WaitUntil([] { return Subscribed("Monitor Manager", 4097) && Subscribed("Monitor Manager", 4098); }));
    // The unit answered the synced links with its values.
    ASSERT_TRUE(WaitUntil([&] { return rta->levelDriver()->answered(); }));
    const SWORD levelBefore = Unit([](const cMonitorManager& unit) { return unit.GetLevel(); });
    rta->levelDriver()->SetNetworkValue(30720);
    rta->muteDriver()->setValue(true);
    ASSERT_TRUE(WaitUntil([&] {
        return Unit([&](const cMonitorManager& unit) { return unit.GetMute() && unit.GetLevel() != levelBefore; });
    })) << Unit([](const cMonitorManager& unit) { return unit.GetMute(); })
        << " " << Unit([](const cMonitorManager& unit) { return unit.GetLevel(); }) << " " << levelBefore;

    // The combined bands, fed from the Syscall thread: one message reaches the bands here.
    auto* bands = qobject_cast<cQmlObjectListModelBase*>(rta->rtaMetersCombined());
    ASSERT_NE(bands, nullptr);
    ASSERT_EQ(bands->count(), 31);
    cRTANetObject* combined = rta->Combined();
    QSignalSpy fed(combined->Band(0), &cRTABand::valueChanged);
    rta->addCombinedViewer();
    ASSERT_TRUE(WaitUntil([] { return BuilderIdle(); }));
    // The repeater's feed from the unit brings the unit's own levels once, after the links are
    // made; levels sent before they land would be replaced by them.
    ASSERT_TRUE(WaitUntil([&] { return fed.count() > 0; }, 30000));
    std::vector<GAIN> levels(31, -12288);
    levels[0] = 0;
    levels[5] = -6144;
    levels[30] = 256;
    AsAnotherClient("SM RTA Meter Combined", 4096, Levels(levels, 63));
    ASSERT_TRUE(WaitUntil([&] { return combined->Band(5)->value() == 0.5f; }));
    EXPECT_EQ(combined->Band(0)->value(), 1.0f);
    EXPECT_EQ(combined->Band(30)->value(), 1.0f) << "above the top";
    EXPECT_EQ(combined->Band(1)->value(), 0.0f);

    // Band 5 unchanged: no signal for it; band 6 changed: one.
    QSignalSpy band5(combined->Band(5), &cRTABand::valueChanged);
    QSignalSpy band6(combined->Band(6), &cRTABand::valueChanged);
    levels[6] = -3072;
    AsAnotherClient("SM RTA Meter Combined", 4096, Levels(levels, 63));
    ASSERT_TRUE(WaitUntil([&] { return band6.count() == 1; }));
    EXPECT_EQ(band5.count(), 0);

    // A message short of the 31 words is refused whole (it would otherwise read band 30 as 0 dB).
    levels[6] = -12288;
    levels[29] = 0;
    AsAnotherClient("SM RTA Meter Combined", 4096, Levels(levels, 61));
    levels[29] = -12288;
    levels[1] = 0;
    AsAnotherClient("SM RTA Meter Combined", 4096, Levels(levels, 62));
    ASSERT_TRUE(WaitUntil([&] { return combined->Band(1)->value() == 1.0f; }));
    EXPECT_EQ(combined->Band(29)->value(), 0.0f);
    EXPECT_EQ(combined->Band(6)->value(), 0.0f) << "the 62-byte message came through";

    // The last viewer gone, the repeater no longer feeds the combined bands.
    rta->removeCombinedViewer();
    ASSERT_TRUE(WaitUntil([] { return BuilderIdle() && Subscribers("SM Meter Repeater", 5580) == 0; }));

    // Disconnecting: QML is told the meters are gone before they go.
    QPointer<cRTABackend> gone(rta);
    QPointer<QObject> meter(rta->metersL().first());
    bool metersAliveAtSignal = false;
    bool listsEmptyAtSignal = false;
    QObject::connect(rta, &cRTABackend::metersChanged, [&] {
        metersAliveAtSignal = !meter.isNull();
        listsEmptyAtSignal = rta->metersL().isEmpty() && rta->metersR().isEmpty();
    });
    QSignalSpy changed(mManager.get(), &cSystemManager::rtaBackendChanged);
    DisconnectFromUnit(*mManager);
    EXPECT_EQ(mManager->rtaBackend(), nullptr);
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(metersAliveAtSignal);
    EXPECT_TRUE(listsEmptyAtSignal);
    EXPECT_TRUE(meter.isNull());
    DeliverDeletes();
    EXPECT_TRUE(gone.isNull());
}

TEST_P(MonitoringOnUnit, ChromaticColoursAndBallisticsReachTheirObjects)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    auto* chromatic = qobject_cast<cChromaticMeterBackend*>(mManager->chromaticMeterBackend());
    auto* ballistics = qobject_cast<cMeteringBallisticsBackend*>(mManager->meteringBallisticsBackend());
    ASSERT_NE(chromatic, nullptr);
    ASSERT_NE(ballistics, nullptr);
    ASSERT_EQ(chromatic->steps().size(), 5);
    EXPECT_EQ(chromatic->steps().last()->property("label").toString(), QStringLiteral("Active 'Open Mic'"));
    ASSERT_TRUE(WaitUntil([&] { return chromatic->Seek()->IsFound() && ballistics->Seek()->IsFound(); }));

    // The unit's default colours came back and read as table entries; step 2 set to "Blue".
    auto* step = qobject_cast<cChromaticMeterStepBackend*>(chromatic->steps().at(2));
    ASSERT_TRUE(WaitUntil([&] { return step->ColourDriver()->value().size() == 3; }));
    step->setMappedColour(7);
    auto unitStep = [](int n) {
        cPollLockGuard lock;
        auto* unit =
            dynamic_cast<cChromaticMeter*>(gRegistryRouter->GetObject(gRegistryRouter->GetHandle("Chromatic Meter")));
        return unit->GetStep(n);
    };
    ASSERT_TRUE(WaitUntil([&] {
        const cChromaticMeter::sStep unit = unitStep(2);
        return unit.mRed == 0 && unit.mGreen == 0 && unit.mBlue == 255;
    }));
    ASSERT_TRUE(WaitUntil([&] { return step->mappedColour() == 7; }));
    // Reset: the unit's defaults come back to the editor.
    chromatic->reset();
    const cChromaticMeter::sStep defaults = cChromaticMeter::kDefaultSteps[2];
    ASSERT_TRUE(WaitUntil([&] { return step->rgbColour() == QColor(defaults.mRed, defaults.mGreen, defaults.mBlue); }));

    // The status colour: one driver however often it is switched on.
    QSignalSpy active(chromatic, &cChromaticMeterBackend::currentStatusUpdatesActiveChanged);
    EXPECT_EQ(chromatic->currentStatus(), QColor(Qt::black));
    chromatic->setCurrentStatusUpdatesActive(true);
    chromatic->setCurrentStatusUpdatesActive(true);
    EXPECT_EQ(active.count(), 1);
    chromatic->setCurrentStatusUpdatesActive(false);
    EXPECT_EQ(active.count(), 2);
    EXPECT_FALSE(chromatic->currentStatusUpdatesActive());

    // Ballistics of the editor's own repeater: peak hold "Inf" is 0.
    auto repeater = [](auto read) {
        cPollLockGuard lock;
        auto* object = dynamic_cast<cMeteringRepeaterBase*>(
            gRegistryRouter->GetObject(gRegistryRouter->GetHandle("SM Meter Repeater")));
        return read(*object);
    };
    ballistics->peakHoldDriver()->setValueUWORD(0);
    ballistics->decayDriver()->setValueUWORD(32000);
    ASSERT_TRUE(WaitUntil([&] {
        return repeater([](const cMeteringRepeaterBase& r) { return r.GetPeakHold() == 0 && r.GetFallRate() != 0; });
    }));
    ballistics->reset();
    ASSERT_TRUE(
        WaitUntil([&] { return repeater([](const cMeteringRepeaterBase& r) { return r.GetPeakHold() == 25; }); }));
    ASSERT_TRUE(WaitUntil([&] { return ballistics->peakHoldDriver()->valueUWORD() == 25; }));

    // A zone example beyond a new zone count falls back to input 1.
    ballistics->gridItemChosen(0, 1, 1);
    EXPECT_EQ(ballistics->exampleChannelBackend(), mManager->zoneChannelBackend(1));
    EXPECT_EQ(ballistics->exampleChannelBackend()->property("channelNumber").toInt(), 1);

    // Disconnecting drops both.
    QPointer<cChromaticMeterBackend> goneChromatic(chromatic);
    DisconnectFromUnit(*mManager);
    EXPECT_EQ(mManager->chromaticMeterBackend(), nullptr);
    EXPECT_EQ(mManager->meteringBallisticsBackend(), nullptr);
    DeliverDeletes();
    EXPECT_TRUE(goneChromatic.isNull());
}

INSTANTIATE_TEST_SUITE_P(EachSize, MonitoringOnUnit, ::testing::Values(kUnit64, kUnit32, kUnit16));

/// A unit that has no chromatic meter and a given number of zones in use.
class cUnitWithoutMeter : public cStubConnectedUnit
{
public:
    std::string ConnectedUnitPath(const char* name) const override { return std::string("Absent ") + name; }
    int unitNumberOfInputs() const override { return 0; }
    int numberOfZones() const override { return mZones; }
    QObject* inputChannelBackend(int) const override { return nullptr; }
    QObject* zoneChannelBackend(int) const override { return nullptr; }
    void EmitZonesChanged() { emit mEvents.numberOfZonesChanged(); }
    int mZones = 8;
};

class MeterSettingsAlone : public ::testing::Test, public cConnectionFixture
{
};

// A reset before (or without) the target's address sends nothing: 0xFFFF names no connection and
// no object, and a message there would go to whatever answers to it. A zone example beyond a new
// zone count falls back to input 1.
TEST_F(MeterSettingsAlone, ResetsWithoutTheirTargetSendNothingAndTheExampleFallsBack)
{
    RegisterParamHubTypeNames();
    cUnitWithoutMeter unit;
    tNetOwnerPtr<cChromaticMeterBackend> chromatic;
    tNetOwnerPtr<cMeteringBallisticsBackend> ballistics;
    {
        cPollLockGuard lock;
        chromatic.reset(new cChromaticMeterBackend(unit));
        ballistics.reset(new cMeteringBallisticsBackend(unit));
    }
    EXPECT_FALSE(chromatic->Seek()->IsFound());
    EXPECT_FALSE(chromatic->Seek()->SendCommand(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE));
    chromatic->reset();
    // The failed look-up leaves the address unfound.
    EXPECT_TRUE(vntest::LetPendingLand());
    EXPECT_FALSE(chromatic->Seek()->IsFound());
    EXPECT_FALSE(chromatic->Seek()->SendCommand(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE));

    QSignalSpy example(ballistics.get(), &cMeteringBallisticsBackend::exampleChannelBackendChanged);
    ballistics->gridItemChosen(0, 5, 1);
    unit.mZones = 6;
    unit.EmitZonesChanged();
    EXPECT_EQ(example.count(), 1) << "zone 6 is still in use";
    unit.mZones = 4;
    unit.EmitZonesChanged();
    EXPECT_EQ(example.count(), 2);
    ballistics->gridItemChosen(0, 2, 1);
    unit.EmitZonesChanged();
    EXPECT_EQ(example.count(), 3) << "zone 3 of 4 stays";
    {
        cPollLockGuard lock;
        chromatic.reset();
        ballistics.reset();
    }
    DeliverDeletes();
}

// A band's position on its scale, held to it, and the order of a bound's signals.
TEST(RTABand, ValueIsTheLevelsPlaceOnTheScale)
{
    struct sCase
    {
        GAIN mLevel;
        float mValue;
    };
    const sCase cases[] = {{0, 1.0f}, {512, 1.0f}, {-6144, 0.5f}, {-12288, 0.0f}, {-20000, 0.0f}, {-3072, 0.75f}};
    cRTABand band;
    for (const sCase& c : cases) {
        band.NewMeterValueLog(c.mLevel);
        EXPECT_FLOAT_EQ(band.value(), c.mValue) << c.mLevel;
    }
    band.NewMeterValueLog(-6144);
    QStringList order;
    QObject::connect(&band, &cRTABand::topOfMeterChanged, [&](GAIN top) { order << QString("top %1").arg(top); });
    QObject::connect(&band, &cRTABand::valueChanged, [&] { order << QStringLiteral("value"); });
    band.setTopOfMeter(-6144);
    band.setTopOfMeter(-6144);
    EXPECT_EQ(order, (QStringList{"top -6144", "value"}));
    EXPECT_FLOAT_EQ(band.value(), 1.0f);
    band.NewMeterValueLog(-6144);
    EXPECT_EQ(order.size(), 2) << "the same level again is not announced";
}

// The step's colour against the table: a colour outside it, or one not made of bytes, maps to
// none; an index outside the table is refused and sends nothing.
TEST(ChromaticMeterStep, MappedColourOfTheDriversValues)
{
    RegisterParamHubTypeNames();
    tNetOwnerPtr<cParamHub> hub;
    cParamHubMultiValDriver* colour = nullptr;
    {
        cPollLockGuard lock;
        hub.reset(new cParamHub("SM Test Chromatic Hub", nullptr, 16, false, false));
        colour = hub->MultiUBYTEDriverForParam(4101, 3);
    }
    ASSERT_NE(colour, nullptr);
    cChromaticMeterStepBackend step(nullptr, QStringLiteral("Nominal Level"), nullptr, nullptr, colour);
    QSignalSpy changed(&step, &cChromaticMeterStepBackend::mappedColourChanged);
    struct sCase
    {
        QList<int> mValue;
        int mMapped;
        bool mValid;
    };
    const sCase cases[] = {{{204, 204, 204}, 0, true},
                           {{1, 2, 3}, -1, true},
                           {{300, 0, 0}, -1, false},
                           {{0x80, 0, 0xFF}, 8, true},
                           {{0, 0, 0}, 9, true}};
    for (const sCase& c : cases) {
        colour->setValueFromHub(c.mValue);
        EXPECT_EQ(step.mappedColour(), c.mMapped) << c.mValue[0];
        EXPECT_EQ(step.rgbColour().isValid(), c.mValid) << c.mValue[0];
    }
    EXPECT_EQ(changed.count(), 5);
    // Outside the table: refused, the driver keeps its value.
    step.setMappedColour(10);
    step.setMappedColour(-1);
    EXPECT_EQ(colour->value(), (QList<int>{0, 0, 0}));
    step.setMappedColour(2);
    EXPECT_EQ(colour->value(), (QList<int>{0xFF, 0x66, 0}));
    EXPECT_EQ(step.mappedColour(), 2);
    EXPECT_EQ(cChromaticMeterBackend::MappedColourLabels().at(3), QStringLiteral("Orange/Yellow"));
    {
        cPollLockGuard lock;
        hub.reset();
    }
}

} // namespace

} // namespace MonitoringRTATest

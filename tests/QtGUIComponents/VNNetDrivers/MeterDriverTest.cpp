// The QML meter driver: positions on its scale, what each update announces when the meter batch
// shows it, the link it makes with and without ballistics, its ballistics settings both ways, a QML
// page showing a meter while the Syscall thread delivers levels, and many meters fed by the running
// Syscall thread reaching the GUI thread in a few batches, their last values shown; the batch's
// timer showing a stream without posting, and resting when quiet; a meter linked only while a QML
// item shows it, and none while its source of this process is gone.
#include "QtGUIComponents/GUIComponentsRegistration.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterBatch.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace MeterDriverTest {
namespace {

using vntest::cDriverFixture;
using vntest::cSignalLog;
using vntest::cUnitParameterObject;
using vntest::tBytes;
using vntest::Word;

using M = cQtSignalSlotMeterDriver;

/// The drivers' types and meta types, as the program registers them at start.
bool Registered()
{
    static const bool registered = (RegisterGUIComponentsTypes(), true);
    return registered;
}

tBytes Level(GAIN level, UBYTE instant)
{
    return {UBYTE(UWORD(level) >> 8), UBYTE(level), instant};
}

tBytes LevelAndPeak(GAIN level, GAIN peak)
{
    return {UBYTE(UWORD(level) >> 8), UBYTE(level), UBYTE(UWORD(peak) >> 8), UBYTE(peak)};
}

/// Hands one update to the driver as its meter object does, then lets the batch show it.
void Update(M& driver, GAIN value, GAIN peak)
{
    driver.NewMeterValueLog(value, peak);
    cMeterBatch::Instance().ShowWaiting();
}

struct sPositionCase
{
    GAIN bottom, top, value;
    float position;
};

TEST(MeterPosition, ClampedBetweenBottomAndTop)
{
    const sPositionCase cases[] = {
        {-15360, 0, -7680, 0.5f},  {-15360, 0, 768, 1.0f},        {-15360, 0, -32767, 0.0f}, {-15360, 0, -15360, 0.0f},
        {-12288, 0, -3072, 0.75f}, {-12288, -12288, -3072, 0.0f}, {0, -15360, -7680, 0.5f},  {0, -15360, -32767, 1.0f},
    };
    for (const sPositionCase& c : cases) {
        M driver(nullptr, c.bottom, c.top, 32767, -768, false, M::eBallistics);
        EXPECT_FLOAT_EQ(driver.GetFloatForUWORD(c.value), c.position) << c.bottom << ".." << c.top << " " << c.value;
        EXPECT_FLOAT_EQ(driver.getFloatForUWORD(UWORD(c.value)), c.position);
    }
}

// A scale changed to no span: every value at the bottom rather than a division by zero.
TEST(MeterPosition, AScaleWithoutSpanShowsTheBottom)
{
    M driver(nullptr, -15360, 0, 32767, -768, false, M::eNoBallistics);
    driver.setBottomOfMeter(0);
    driver.NewMeterValueLog(-100, -50);
    EXPECT_EQ(driver.GetValue(), 0.0f);
    EXPECT_EQ(driver.GetPeak(), 0.0f);
    EXPECT_EQ(driver.GetGainValue(), -100);
}

TEST(MeterUpdates, EachUpdateAnnouncesWhatChanged)
{
    ASSERT_TRUE(Registered());
    M driver(nullptr, -15360, 0, 32767, -768, false, M::eNoBallistics);
    EXPECT_EQ(driver.GetGainValue(), -32767);
    cSignalLog log(&driver);
    driver.NewMeterValueLog(-2000, -2000);
    EXPECT_TRUE(log.Take().isEmpty()) << "announced by the batch on the GUI thread, not by the caller";
    cMeterBatch::Instance().ShowWaiting();
    const QStringList first = log.Take();
    EXPECT_EQ(first.size(), 6) << first.join(' ').toStdString();
    EXPECT_EQ(first.value(0), QStringLiteral("GainValueChanged(-2000)"));
    EXPECT_TRUE(first.value(1).startsWith(QStringLiteral("FloatValueChanged(0.86")));
    EXPECT_EQ(first.mid(2), (QStringList{QStringLiteral("ValueChanged()"), QStringLiteral("PeakChanged()"),
                                         QStringLiteral("MeterValuesChanged1()"),
                                         QStringLiteral("MeterValuesChanged(-2000,-2000)")}));
    // Only the peak moves.
    Update(driver, -2000, -1000);
    EXPECT_EQ(log.Take(), (QStringList{QStringLiteral("PeakChanged()"), QStringLiteral("MeterValuesChanged1()"),
                                       QStringLiteral("MeterValuesChanged(-2000,-1000)")}));
    // A peak below the value is shown as the value.
    Update(driver, -500, -3000);
    EXPECT_EQ(driver.GetGainPeak(), -500);
    EXPECT_TRUE(log.Take().contains(QStringLiteral("MeterValuesChanged(-500,-500)")));
    Update(driver, -500, -3000);
    EXPECT_TRUE(log.Take().isEmpty()) << "nothing changed, nothing announced";

    // A burst between two batches: the batch announces once, with the last value; a burst that
    // ends where the last batch left the meter announces nothing.
    driver.NewMeterValueLog(-900, -900);
    driver.NewMeterValueLog(-800, -700);
    driver.NewMeterValueLog(-600, -600);
    cMeterBatch::Instance().ShowWaiting();
    const QStringList burst = log.Take();
    ASSERT_EQ(burst.size(), 6) << burst.join(' ').toStdString();
    EXPECT_EQ(burst.value(0), QStringLiteral("GainValueChanged(-600)"));
    EXPECT_TRUE(burst.value(1).startsWith(QStringLiteral("FloatValueChanged(0.96")));
    EXPECT_EQ(burst.mid(2),
              (QStringList{QStringLiteral("ValueChanged()"), QStringLiteral("PeakChanged()"),
                           QStringLiteral("MeterValuesChanged1()"), QStringLiteral("MeterValuesChanged(-600,-600)")}));
    driver.NewMeterValueLog(-100, -100);
    driver.NewMeterValueLog(-600, -600);
    cMeterBatch::Instance().ShowWaiting();
    EXPECT_TRUE(log.Take().isEmpty()) << "shown as it was";

    // The scale: announced when it changes; the positions follow at the next value.
    driver.setBottomOfMeter(-12288);
    driver.setBottomOfMeter(-12288);
    driver.setTopOfMeter(0);
    driver.setAttackStep(40000); // limited to a GAIN: the 32767 it has
    driver.setDecayStep(-40000);
    driver.setNoBallistics(false);
    EXPECT_EQ(log.Take(),
              (QStringList{QStringLiteral("BottomOfMeterChanged(-12288)"), QStringLiteral("decayStepChanged()"),
                           QStringLiteral("noBallisticsChanged(false)")}));
    EXPECT_EQ(driver.attackStep(), 32767);
    EXPECT_EQ(driver.decayStep(), -32768);
    M startsAtZero(nullptr, -15360, 0, 32767, -768, true, M::eBallistics);
    EXPECT_EQ(startsAtZero.GetGainValue(), 0);
    EXPECT_EQ(startsAtZero.GetGainPeak(), 0);
}

class MeterDriverLinks : public cDriverFixture
{
protected:
    void SetUp() override
    {
        cPollLockGuard lock;
        mRepeater = std::make_unique<cUnitParameterObject>("Test Meter Source", 8);
    }
    void TearDown() override
    {
        mDrivers.clear();
        cPollLockGuard lock;
        mRepeater.reset();
    }
    M& Make(const char* name, M::eBallisticsSetting setting)
    {
        mDrivers.push_back(std::make_unique<M>(name, -15360, 0, 32767, -768, false, setting));
        return *mDrivers.back();
    }

    std::unique_ptr<cUnitParameterObject> mRepeater;
    std::vector<std::unique_ptr<M>> mDrivers;
};

// Without ballistics the driver takes the level and peak as sent (method 4097); with ballistics
// (4096) its meter object applies them: the first level at once, then the decay step.
TEST_F(MeterDriverLinks, TheLinkFollowsTheBallisticsSetting)
{
    M& plain = Make("SM Plain Meter", M::eNoBallistics);
    M& smoothed = Make("SM Smoothed Meter", M::eBallistics);
    M unnamed(nullptr, -15360, 0, 32767, -768, false, M::eBallistics);
    EXPECT_FALSE(unnamed.Link("Test Meter Source", PARAMETER_BASE, false)) << "no meter object, no link";
    EXPECT_TRUE(plain.Link("Test Meter Source", PARAMETER_BASE + 1, false));
    EXPECT_TRUE(smoothed.Link("Test Meter Source", PARAMETER_BASE + 2, false));
    Settle();
    EXPECT_EQ(mRepeater->GetInformList(PARAMETER_BASE + 1).at(0).mDestinationMethod, M::kMethodWithoutBallistics);
    EXPECT_EQ(mRepeater->GetInformList(PARAMETER_BASE + 2).at(0).mDestinationMethod, M::kMethodWithBallistics);

    mRepeater->Change(PARAMETER_BASE + 1, LevelAndPeak(-3000, -1000));
    mRepeater->Change(PARAMETER_BASE + 2, Level(-1000, 0));
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(plain.GetGainValue(), -3000);
    EXPECT_EQ(plain.GetGainPeak(), -1000);
    EXPECT_EQ(smoothed.GetGainValue(), -1000) << "a reset is pending: the first level at once";
    mRepeater->Change(PARAMETER_BASE + 2, Level(-5000, 0));
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(smoothed.GetGainValue(), -1768);
    EXPECT_EQ(smoothed.GetGainPeak(), -1768) << "peak hold off: the peak follows";

    // A reset shows the next level at once.
    smoothed.resetMeterBallistics();
    mRepeater->Change(PARAMETER_BASE + 2, Level(-9000, 0));
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(smoothed.GetGainValue(), -9000);
    EXPECT_EQ(smoothed.GetGainPeak(), -9000);

    // Changing the setting later does not move the link.
    smoothed.setNoBallistics(true);
    mRepeater->Change(PARAMETER_BASE + 2, Level(-10000, 0));
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(smoothed.GetGainValue(), -9768);

    // The removal names the method the link was made with.
    smoothed.setNoBallistics(false);
    smoothed.Link("Test Meter Source", PARAMETER_BASE + 2, true);
    Settle();
    EXPECT_TRUE(mRepeater->GetInformList(PARAMETER_BASE + 2).empty());
}

TEST_F(MeterDriverLinks, BallisticsSettingsFromQmlAndFromTheNetwork)
{
    ASSERT_TRUE(Registered());
    M& driver = Make("SM Steps Meter", M::eBallistics);
    cSignalLog log(&driver);
    driver.setAttackStep(512);
    driver.setDecayStep(-256);
    driver.setDecayStep(-256);
    EXPECT_EQ(log.Take(), (QStringList{QStringLiteral("attackStepChanged()"), QStringLiteral("decayStepChanged()")}));
    EXPECT_EQ(driver.GetMeter()->GetAttackStep(), 512);
    EXPECT_EQ(driver.GetMeter()->GetDecayStep(), -256);
    EXPECT_EQ(driver.GetAttackStep(), 512);

    driver.Link("Test Meter Source", PARAMETER_BASE, false);
    Settle();
    mRepeater->Change(PARAMETER_BASE, Level(-4000, 0));
    mRepeater->Change(PARAMETER_BASE, Level(-3000, 0));
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(driver.GetGainValue(), -3488) << "rises by the attack step QML set";
    log.Take();

    // From the network: the gain code (0x8000 + step) on the meter object's own parameters.
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetDestination(driver.GetMeter()->GetHandle());
    message.SetMethod(M_METER_ATTACK_STEP);
    message.AppendDataBufferUWORD(0x8000 + 1024);
    {
        cPollLockGuard lock;
        driver.GetMeter()->EntrypointMessage(message);
    }
    EXPECT_EQ(driver.attackStep(), 1024);
    EXPECT_EQ(log.Take(), (QStringList{QStringLiteral("attackStepChanged()")}));

    // Named twice: the second name is reported and replaces the object; unnamed: values stay.
    driver.DestroyDriver();
    EXPECT_EQ(driver.GetMeter(), nullptr);
    EXPECT_TRUE(driver.netObjectName().isEmpty());
    EXPECT_EQ(driver.GetGainValue(), -3488);
    driver.setAttackStep(100);
    driver.resetMeterBallistics();
    EXPECT_FALSE(driver.Link("Test Meter Source", PARAMETER_BASE, false));
}

// QML declares a meter, a backend names and links it, the Syscall thread delivers levels, and the
// page's bindings follow: no QML warning, no data race (this test also runs under
// ThreadSanitizer).
TEST(MeterPage, AQmlMeterFollowsTheUnitWhileTheSyscallThreadRuns)
{
    ASSERT_TRUE(Registered());
    vntest::cRecordingEventLogger logger;
    vntest::cRunningFramework framework(true);
    auto unit = MakeNetObject<cUnitParameterObject>("Unit Meter Source", 2);

    vntest::cQmlTestEngine qml;
    const QByteArray page = R"(
import QtQuick 2.15
import VNDrivers 1.0
Item {
    property alias meter: meter
    readonly property real shown: meter.value
    readonly property int shownGain: meter.gainValue
    readonly property real shownPeak: meter.peak
    readonly property int meterBottom: meter.bottomOfMeter
    property int updates: 0
    onShownGainChanged: updates = updates + 1
    QtSignalSlotMeterDriver {
        id: meter
        netObjectName: "SM Page Meter"
        bottomOfMeter: -12288
        noBallistics: true
    }
}
)";
    std::unique_ptr<QObject> root = qml.LoadData(page);
    ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();
    auto* meter = qobject_cast<M*>(root->property("meter").value<QObject*>());
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->netObjectName(), QStringLiteral("SM Page Meter"));
    EXPECT_EQ(root->property("meterBottom").toInt(), -12288);
    EXPECT_EQ(meter->attackStep(), 32767);
    EXPECT_EQ(meter->decayStep(), -768);

    ASSERT_TRUE(meter->Link("Unit Meter Source", PARAMETER_BASE, false));
    ASSERT_TRUE(vntest::WaitUntil([&] {
        cPollLockGuard lock;
        return !gSystemBuilder->IsBusy() && unit->HasSubscribers(PARAMETER_BASE);
    }));
    for (GAIN level = -12000; level <= -3072; level += 8)
        unit->Change(PARAMETER_BASE, LevelAndPeak(level, GAIN(level + 3072)));
    EXPECT_TRUE(vntest::WaitUntil([&] { return root->property("shownGain").toInt() == -3072; }));
    EXPECT_FLOAT_EQ(root->property("shown").toFloat(), 0.75f);
    EXPECT_FLOAT_EQ(root->property("shownPeak").toFloat(), 1.0f);
    EXPECT_GT(root->property("updates").toInt(), 0);

    root.reset();
    {
        cPollLockGuard lock;
        unit.reset();
    }
    framework.Stop();
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// A backend links its meter only while shown: the unit gets the subscription when the first QML
// item that shows the meter becomes visible and loses it when the last one hides or goes, so a
// meter on a page nobody sees costs the unit nothing; shown again, values arrive again. (This test
// also runs under ThreadSanitizer.)
TEST(MeterPage, AMeterIsLinkedOnlyWhileAnItemShowsIt)
{
    ASSERT_TRUE(Registered());
    vntest::cRecordingEventLogger logger;
    vntest::cRunningFramework framework(true);
    auto unit = MakeNetObject<cUnitParameterObject>("Unit Shown Source", 1);
    M driver("SM Shown Meter", -12288, 0, 32767, -768, false, M::eNoBallistics);
    driver.LinkWhileShown("Unit Shown Source", PARAMETER_BASE);
    const auto subscribed = [&](bool wanted) {
        return vntest::WaitUntil([&] {
            cPollLockGuard lock;
            return !gSystemBuilder->IsBusy() && unit->HasSubscribers(PARAMETER_BASE) == wanted;
        });
    };
    const auto shows = [&](GAIN level) {
        unit->Change(PARAMETER_BASE, LevelAndPeak(level, level));
        return vntest::WaitUntil([&] {
            cMeterBatch::Instance().ShowWaiting();
            return driver.GetGainValue() == level;
        });
    };

    vntest::cQmlTestEngine qml;
    const QByteArray page = R"(
import QtQuick 2.15
import VNDrivers 1.0
Item {
    id: page
    property QtObject meter: null
    property bool firstShown: false
    property bool secondShown: false
    Item {
        id: first
        visible: page.firstShown
        MeterViewer { meter: page.meter; shown: first.visible }
    }
    Item {
        id: second
        visible: page.secondShown
        MeterViewer { meter: page.meter; shown: second.visible }
    }
}
)";
    std::unique_ptr<QObject> root = qml.LoadData(page);
    ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();
    root->setProperty("meter", QVariant::fromValue<QObject*>(&driver));
    EXPECT_EQ(driver.Viewers(), 0);
    EXPECT_TRUE(subscribed(false)) << "hidden: no subscription on the unit";
    EXPECT_FALSE(driver.IsShownLinkMade());

    root->setProperty("firstShown", true);
    EXPECT_EQ(driver.Viewers(), 1);
    ASSERT_TRUE(subscribed(true));
    EXPECT_TRUE(shows(-6000));

    // A second item showing the same meter keeps the one link; hiding one of the two keeps it.
    root->setProperty("secondShown", true);
    root->setProperty("firstShown", false);
    EXPECT_EQ(driver.Viewers(), 1);
    EXPECT_TRUE(subscribed(true));
    EXPECT_TRUE(shows(-5000));

    // The last one hides: the subscription goes; shown again, values arrive again.
    root->setProperty("secondShown", false);
    EXPECT_EQ(driver.Viewers(), 0);
    EXPECT_TRUE(subscribed(false));
    EXPECT_FALSE(driver.IsShownLinkMade());
    root->setProperty("firstShown", true);
    ASSERT_TRUE(subscribed(true));
    EXPECT_TRUE(shows(-4000));

    // A shown item that goes takes its view with it.
    root.reset();
    EXPECT_EQ(driver.Viewers(), 0);
    EXPECT_TRUE(subscribed(false));

    driver.DestroyDriver();
    {
        cPollLockGuard lock;
        unit.reset();
    }
    framework.Stop();
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// The source of a shown meter goes while items still show or hide the meter, as the program's
// meter repeater goes when a connection is taken down and the page's items change after it:
// before, the last viewer's going queued the removal of a link from a source that was no longer
// there (the system builder reported "Can't find"), and a viewer that came queued a link that
// waited in the builder's queue for ever. Now nothing is queued from a missing source of this
// process, a new source replaces the gone one without removing anything from it, and once the
// source is back the next change links again. (This test also runs under ThreadSanitizer.)
TEST(MeterPage, ASourceThatWentGetsNoLinkWhileItemsStillShowTheMeter)
{
    ASSERT_TRUE(Registered());
    vntest::cRecordingEventLogger logger;
    vntest::cRunningFramework framework(true);
    tNetObjectPtr<cUnitParameterObject> source;
    M driver("SM Going Meter", -12288, 0, 32767, -768, false, M::eNoBallistics);
    const auto builderIdle = [] {
        return vntest::WaitUntil([] { return gSystemBuilder->GetQueued() == 0 && !gSystemBuilder->IsBusy(); });
    };
    const auto subscribed = [&] {
        return vntest::WaitUntil([&] {
            cPollLockGuard lock;
            return !gSystemBuilder->IsBusy() && source->HasSubscribers(PARAMETER_BASE);
        });
    };
    struct sCase
    {
        const char* what;
        std::vector<std::function<void()>> steps; // each after the source went
    };
    const sCase cases[] = {
        {"the last viewer goes, then one comes", {[&] { driver.RemoveViewer(); }, [&] { driver.AddViewer(); }}},
        {"a new source that is not there replaces the gone one, then the gone one again",
         {[&] { driver.LinkWhileShown("SM Never Made Source", PARAMETER_BASE); },
          [&] { driver.LinkWhileShown("SM Going Source", PARAMETER_BASE); }}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Shown and linked; the next viewer change after the source is back links again.
        source = MakeNetObject<cUnitParameterObject>("SM Going Source", 1);
        driver.LinkWhileShown("SM Going Source", PARAMETER_BASE);
        while (driver.Viewers() > 0)
            driver.RemoveViewer();
        driver.AddViewer();
        ASSERT_TRUE(driver.IsShownLinkMade());
        ASSERT_TRUE(subscribed());

        // The source goes under the poll lock, as the program's object graph takes its objects down.
        {
            cPollLockGuard lock;
            source.reset();
        }
        for (const std::function<void()>& step : c.steps) {
            step();
            EXPECT_FALSE(driver.IsShownLinkMade());
            EXPECT_TRUE(builderIdle()) << "a link from a missing source waits in the builder's queue";
        }
        EXPECT_EQ(driver.Viewers(), 1);
        EXPECT_FALSE(logger.Contains(QStringLiteral("Can't find")));
    }

    driver.DestroyDriver();
    framework.Stop();
}

/// Waits for a condition without running this thread's event loop, so that nothing queued to it
/// is delivered meanwhile.
bool WaitWithoutEvents(const std::function<bool()>& condition)
{
    return vntest::WaitWithoutEvents(condition, 20000);
}

/// Runs this thread's events one pass at a time (a pass fires a timer at most once) until the
/// condition holds; false when it does not within the deadline.
bool ProcessEventsUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(20000);
    // Wakes the wait below now and then, so that the deadline is read when no other event comes.
    QTimer wake;
    wake.start(5);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The batch as the running program uses it, on its own timer: the first value after a quiet
// period posts one batch; values that keep coming while the timer runs are shown by it with nothing
// more posted, each one shown; once the timer finds nothing to show, the batch rests (no timer
// left running) and the next value posts again.
TEST(MeterBatchTimer, AStreamIsShownWithoutPostingAndTheBatchRestsWhenQuiet)
{
    ASSERT_TRUE(Registered());
    M driver(nullptr, -15360, 0, 32767, -768, false, M::eNoBallistics);
    cSignalLog log(&driver);
    cMeterBatch& batch = cMeterBatch::Instance();
    batch.ShowWaiting(); // whatever an earlier test left waiting
    const auto shows = [&](GAIN level) {
        const QString shown = QStringLiteral("GainValueChanged(%1)").arg(level);
        return ProcessEventsUntil([&] { return log.Take().contains(shown); });
    };

    const unsigned long posted = batch.PostedBatches();
    for (GAIN level : {GAIN(-2000), GAIN(-1900), GAIN(-1800), GAIN(-1700)}) {
        driver.NewMeterValueLog(level, level);
        EXPECT_TRUE(batch.IsArmed()) << level;
        EXPECT_TRUE(shows(level)) << level;
    }
    EXPECT_EQ(batch.PostedBatches(), posted + 1) << "the timer shows a stream; nothing more is posted";

    EXPECT_TRUE(ProcessEventsUntil([&] { return !batch.IsArmed(); })) << "quiet: the timer stops";
    driver.NewMeterValueLog(-1500, -1500);
    EXPECT_EQ(batch.PostedBatches(), posted + 2) << "the first value after the rest posts again";
    EXPECT_TRUE(shows(-1500));
    EXPECT_TRUE(ProcessEventsUntil([&] { return !batch.IsArmed(); }));
}

// Many meters and history meters fed by the running Syscall thread, as the meter repeater feeds a
// page: a burst of values for all of them reaches the GUI thread as one batch, never a queued call
// per value; every meter then shows its last value and every history holds every value, in order;
// the announcements come on the GUI thread. (This test also runs under ThreadSanitizer.)
TEST(MeterBatchRunning, ABurstForManyMetersIsOneBatchAndShowsEveryLastValue)
{
    ASSERT_TRUE(Registered());
    vntest::cRecordingEventLogger logger;
    vntest::cRunningFramework framework(false); // no ticks: only the burst is delivered
    constexpr int kMeters = 32;
    constexpr int kHistories = 8;
    constexpr int kRounds = 40;
    auto unit = MakeNetObject<cUnitParameterObject>("Unit Batch Source", kMeters + kHistories);

    std::vector<std::unique_ptr<M>> meters;
    std::vector<std::unique_ptr<cHistoryMeterDriver>> histories;
    std::vector<std::unique_ptr<vntest::cDeliveryCounter>> announced;
    for (int i = 0; i < kMeters; ++i) {
        const std::string name = "SM Batch Meter " + std::to_string(i);
        meters.push_back(std::make_unique<M>(name.c_str(), -15360, 0, 32767, -768, false, M::eNoBallistics));
        ASSERT_TRUE(meters.back()->Link("Unit Batch Source", UWORD(PARAMETER_BASE + i), false));
        announced.push_back(std::make_unique<vntest::cDeliveryCounter>(meters.back().get(), "GainValueChanged(GAIN)"));
    }
    for (int i = 0; i < kHistories; ++i) {
        const std::string name = "SM Batch History " + std::to_string(i);
        histories.push_back(std::make_unique<cHistoryMeterDriver>(name.c_str(), -6400, 0, 32767, -768, false,
                                                                  cHistoryMeterDriver::eNoBallistics));
        histories.back()->setWidth(500);
        histories.back()->setHeight(100);
        ASSERT_TRUE(histories.back()->Link("Unit Batch Source", UWORD(PARAMETER_BASE + kMeters + i), false));
    }
    // The builder is done once it has sent the last link; the unit hears of it a little later.
    ASSERT_TRUE(vntest::WaitUntil([&] {
        cPollLockGuard lock;
        if (gSystemBuilder->IsBusy())
            return false;
        for (int i = 0; i < kMeters + kHistories; ++i)
            if (!unit->HasSubscribers(UWORD(PARAMETER_BASE + i)))
                return false;
        return true;
    }));
    cMeterBatch::Instance().ShowWaiting();

    const auto level = [](int round, int meter) { return GAIN(-100 * round - meter); };
    const unsigned long batches = cMeterBatch::Instance().PostedBatches();
    for (int round = 0; round < kRounds; ++round)
        for (int i = 0; i < kMeters + kHistories; ++i)
            unit->Change(UWORD(PARAMETER_BASE + i), LevelAndPeak(level(round, i), level(round, i)));
    // The burst delivered, then silence.
    ASSERT_TRUE(WaitWithoutEvents([&] {
        for (int i = 0; i < kMeters; ++i)
            if (meters[size_t(i)]->GetGainValue() != level(kRounds - 1, i))
                return false;
        for (int i = 0; i < kHistories; ++i)
            if (histories[size_t(i)]->GetGainValue() != level(kRounds - 1, kMeters + i))
                return false;
        return true;
    }));
    EXPECT_EQ(cMeterBatch::Instance().PostedBatches(), batches + 1)
        << (kMeters + kHistories) * kRounds << " values, one batch";
    for (const auto& counter : announced)
        EXPECT_EQ(counter->Count(), 0) << "nothing announced before the GUI thread shows the batch";

    cMeterBatch::Instance().ShowWaiting();
    for (int i = 0; i < kMeters; ++i) {
        EXPECT_EQ(announced[size_t(i)]->Count(), 1) << i << ": the last value, announced once";
        EXPECT_TRUE(announced[size_t(i)]->AllOnOwnThread()) << i;
        EXPECT_EQ(meters[size_t(i)]->GetGainPeak(), level(kRounds - 1, i)) << i;
    }
    for (int i = 0; i < kHistories; ++i) {
        std::vector<GAIN> expected;
        for (int round = 0; round < kRounds; ++round)
            expected.push_back(level(round, kMeters + i));
        EXPECT_EQ(histories[size_t(i)]->History(), expected) << i << ": no value lost";
    }
    EXPECT_EQ(cMeterBatch::Instance().PostedBatches(), batches + 1);

    announced.clear();
    meters.clear();
    histories.clear();
    {
        cPollLockGuard lock;
        unit.reset();
    }
    framework.Stop();
}

} // namespace

} // namespace MeterDriverTest

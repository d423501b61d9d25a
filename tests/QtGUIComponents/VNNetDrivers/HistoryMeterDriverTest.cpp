// The history meter: its 500-sample ring, the outline path it draws from it, the size that the
// graph gives it, and values that reach the history only with the meter batch on the GUI thread,
// also from the running Syscall thread (this executable runs under ThreadSanitizer too): a burst
// of any length is one batch, loses no value, and draws the outline once.
#include "QtGUIComponents/GUIComponentsRegistration.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterBatch.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"
#include "tests/support/SyscallFramework.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainterPath>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace HistoryMeterDriverTest {
namespace {

using H = cHistoryMeterDriver;

/// The drivers' meta types (GAIN among them), as the program registers them at start.
bool Registered()
{
    static const bool registered = (RegisterGUIComponentsTypes(), true);
    return registered;
}

struct sPoint
{
    double x, y;
};

/// The points of a history path between its start and its closing edge; empty for a bare start.
std::vector<sPoint> OutlinePoints(const QPainterPath& path)
{
    std::vector<sPoint> points;
    // Start, samples, the right edge at the top, and the closing line back to the start.
    for (int i = 1; i + 2 < path.elementCount(); ++i)
        points.push_back({path.elementAt(i).x, path.elementAt(i).y});
    return points;
}

/// Hands values to the driver as its meter object does, then lets the batch show them.
void Deliver(H& driver, const std::vector<GAIN>& values)
{
    for (GAIN value : values)
        driver.NewMeterValueLog(value, value);
    cMeterBatch::Instance().ShowWaiting();
}

TEST(HistoryMeter, ValuesReachTheHistoryOnlyWithTheBatch)
{
    ASSERT_TRUE(Registered());
    H driver(nullptr, -6400, 0, 32767, -768, false, H::eNoBallistics);
    driver.setWidth(500);
    driver.setHeight(100);
    QSignalSpy drawn(driver.path(), &QPainterPathWrapper::painterPathChanged);
    const unsigned long batches = cMeterBatch::Instance().PostedBatches();
    driver.NewMeterValueLog(-512, -256);
    driver.NewMeterValueLog(-768, -768);
    driver.NewMeterValueLog(-1024, -1024);
    EXPECT_EQ(driver.GetGainValue(), -1024) << "the base's handling comes first";
    EXPECT_TRUE(driver.History().empty()) << "not before the GUI thread's event loop runs";
    EXPECT_EQ(cMeterBatch::Instance().PostedBatches(), batches + 1) << "one batch for the burst";
    cMeterBatch::Instance().ShowWaiting();
    EXPECT_EQ(driver.History(), (std::vector<GAIN>{-512, -768, -1024})) << "no value lost, in order";
    EXPECT_EQ(drawn.count(), 1) << "the outline drawn once for the burst";
}

// A history full of one value looks the same when that value comes again: nothing is drawn. A
// graph with no size (not shown) draws nothing for new samples, and its history is whole when it
// shows again.
TEST(HistoryMeter, DrawsOnlyWhatLooksDifferentAndOnlyWhenShown)
{
    H driver(nullptr, -6400, 0, 32767, -768, false, H::eNoBallistics);
    driver.setWidth(500);
    driver.setHeight(100);
    QSignalSpy drawn(driver.path(), &QPainterPathWrapper::painterPathChanged);
    Deliver(driver, std::vector<GAIN>(499, -6400));
    Deliver(driver, {-6400});
    EXPECT_EQ(drawn.count(), 2) << "the history still filling scrolls";
    Deliver(driver, {-6400});
    Deliver(driver, std::vector<GAIN>(20, -6400));
    EXPECT_EQ(drawn.count(), 2) << "full of the same value: nothing new to draw";
    Deliver(driver, {-640});
    EXPECT_EQ(drawn.count(), 3);
    EXPECT_EQ(driver.History().back(), -640);
    Deliver(driver, {-640});
    EXPECT_EQ(drawn.count(), 4) << "the new value scrolls in";

    driver.setWidth(0);
    ASSERT_EQ(drawn.count(), 5);
    EXPECT_EQ(driver.path()->painterPath().elementCount(), 1);
    Deliver(driver, {-1280, -2560});
    driver.meterReceivedSlot(-3840);
    EXPECT_EQ(drawn.count(), 5) << "not shown: nothing drawn";
    driver.setWidth(500);
    EXPECT_EQ(drawn.count(), 6);
    const std::vector<GAIN> history = driver.History();
    EXPECT_EQ(std::vector<GAIN>(history.end() - 3, history.end()), (std::vector<GAIN>{-1280, -2560, -3840}));
    EXPECT_EQ(OutlinePoints(driver.path()->painterPath()).size(), 500u);
}

// The meter's off value is no reading (a unit whose meters read nothing sends it with no signal):
// it draws no reduction, where it once drew one far past the graph's bottom edge.
TEST(HistoryMeter, TheOffValueDrawsNoReduction)
{
    H driver(nullptr, -6400, 0, 32767, -768, false, H::eNoBallistics);
    driver.setWidth(500);
    driver.setHeight(100);
    Deliver(driver, {-32767, -32767, -3200});
    EXPECT_EQ(driver.History(), (std::vector<GAIN>{-32767, -32767, -3200})) << "kept as it came";
    const std::vector<sPoint> points = OutlinePoints(driver.path()->painterPath());
    ASSERT_FALSE(points.empty());
    EXPECT_DOUBLE_EQ(points.back().y, 50.0) << "a reduction still draws";
    for (size_t i = 0; i + 1 < points.size(); ++i)
        EXPECT_DOUBLE_EQ(points[i].y, 0.0) << i;
}

// A value held on the unit arrives on every tick: it is pushed to the GUI thread (one batch each,
// here one value per batch) while it still scrolls the history, and no longer once the history is
// full of it; any other value, or a sample given on the GUI thread, is pushed again.
TEST(HistoryMeter, AHeldValueIsPushedOnlyWhileItChangesTheHistory)
{
    ASSERT_TRUE(Registered());
    H driver(nullptr, -6400, 0, 32767, -768, false, H::eNoBallistics);
    driver.setWidth(500);
    driver.setHeight(100);
    QSignalSpy drawn(driver.path(), &QPainterPathWrapper::painterPathChanged);
    struct sRun
    {
        const char* name;
        GAIN value;
        int count;
        bool slotFirst; // a sample through meterReceivedSlot before the run
        unsigned long pushes;
    };
    const sRun runs[] = {
        {"filling", -32767, H::kCapacity, false, H::kCapacity},
        {"held", -32767, 30, false, 0},
        {"another value", -640, 1, false, 1},
        {"held again", -640, H::kCapacity + 5, false, H::kCapacity - 1},
        {"after a slot sample", -640, 3, true, 3},
    };
    for (const sRun& run : runs) {
        if (run.slotFirst)
            driver.meterReceivedSlot(-1280);
        const unsigned long before = cMeterBatch::Instance().PostedBatches();
        const int drawnBefore = drawn.count();
        for (int i = 0; i < run.count; ++i)
            Deliver(driver, {run.value});
        EXPECT_EQ(cMeterBatch::Instance().PostedBatches() - before, run.pushes) << run.name;
        if (run.pushes == 0) {
            EXPECT_EQ(drawn.count(), drawnBefore) << run.name;
        }
        EXPECT_EQ(driver.History().back(), run.value) << run.name;
    }
    EXPECT_EQ(driver.History().size(), size_t(H::kCapacity));
}

TEST(HistoryMeter, KeepsTheLast500SamplesOldestFirst)
{
    H driver(nullptr, -6400, 0, 32767, -768, false, H::eNoBallistics);
    driver.setWidth(500);
    driver.setHeight(250);
    std::vector<GAIN> values;
    for (int i = 0; i < 501; ++i)
        values.push_back(GAIN(-(i % 97) * 64));
    Deliver(driver, values);

    const std::vector<GAIN> kept(values.begin() + 1, values.end());
    EXPECT_EQ(driver.History(), kept) << "the first sample is dropped";

    const QPainterPath& path = driver.path()->painterPath();
    ASSERT_EQ(path.elementCount(), 1 + 500 + 1 + 1) << "start, 500 samples, right edge, close";
    EXPECT_TRUE(path.elementAt(0).isMoveTo());
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 0));
    EXPECT_EQ(QPointF(path.elementAt(501)), QPointF(500, 0));
    const std::vector<sPoint> points = OutlinePoints(path);
    ASSERT_EQ(points.size(), 500u);
    for (size_t k = 0; k < points.size(); ++k) {
        EXPECT_DOUBLE_EQ(points[k].x, double(k)) << k;
        EXPECT_DOUBLE_EQ(points[k].y, kept[k] * 250.0 / 6400.0 * -1.0) << k;
    }

    // Another 499 wrap the ring once more: still the newest 500, oldest first.
    std::vector<GAIN> more;
    for (int i = 0; i < 499; ++i)
        more.push_back(GAIN(-i));
    Deliver(driver, more);
    std::vector<GAIN> expected(values.end() - 1, values.end());
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(driver.History(), expected);
}

struct sPathCase
{
    const char* name;
    double width, height;
    std::vector<GAIN> samples;
    std::vector<sPoint> points;
};

TEST(HistoryMeter, PathPlacesTheNewestSampleAtTheRightEdge)
{
    const sPathCase cases[] = {
        // -25 dB reaches the bottom edge, 0 dB the top, a positive value lies above it.
        {"three samples", 500, 100, {-6400, 0, 640}, {{497, 100}, {498, 0}, {499, -10}}},
        {"half steps", 250, 50, {-3200, -1600}, {{249, 25}, {249.5, 12.5}}},
        {"no width", 0, 100, {-6400}, {}},
        {"no height", 500, 0, {-6400}, {}},
        {"no samples", 500, 100, {}, {}},
    };
    for (const sPathCase& c : cases) {
        H driver(nullptr, -6400, 0, 32767, -768, false, H::eNoBallistics);
        driver.setWidth(c.width);
        driver.setHeight(c.height);
        Deliver(driver, c.samples);
        const QPainterPath& path = driver.path()->painterPath();
        if (c.points.empty()) {
            EXPECT_EQ(path.elementCount(), 1) << c.name << ": the bare start";
            continue;
        }
        EXPECT_EQ(QPointF(path.elementAt(path.elementCount() - 2)), QPointF(c.width, 0)) << c.name;
        const std::vector<sPoint> points = OutlinePoints(path);
        ASSERT_EQ(points.size(), c.points.size()) << c.name;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_DOUBLE_EQ(points[i].x, c.points[i].x) << c.name << " " << i;
            EXPECT_DOUBLE_EQ(points[i].y, c.points[i].y) << c.name << " " << i;
        }
    }
}

TEST(HistoryMeter, OnlyANewSizeRebuildsAndAnnounces)
{
    H driver(nullptr, -6400, 0, 32767, -768, false, H::eNoBallistics);
    Deliver(driver, {-1280, -2560});
    QSignalSpy widthSpy(&driver, &H::widthChanged);
    QSignalSpy heightSpy(&driver, &H::heightChanged);
    QSignalSpy pathSpy(driver.path(), &QPainterPathWrapper::painterPathChanged);

    driver.setProperty("width", 500.0);
    EXPECT_EQ(widthSpy.count(), 1);
    EXPECT_EQ(pathSpy.count(), 1);
    EXPECT_EQ(driver.path()->painterPath().elementCount(), 1) << "no height yet";
    driver.setProperty("height", 100.0);
    EXPECT_EQ(heightSpy.count(), 1);
    EXPECT_EQ(pathSpy.count(), 2);
    EXPECT_EQ(OutlinePoints(driver.path()->painterPath()).size(), 2u);

    driver.setWidth(500);
    driver.setHeight(100);
    EXPECT_EQ(widthSpy.count(), 1);
    EXPECT_EQ(heightSpy.count(), 1);
    EXPECT_EQ(pathSpy.count(), 2) << "the same size does nothing";
}

// Levels from a unit parameter through the meter repeater's kind of link, delivered by the running
// Syscall thread; the driver is made and deleted on this (the GUI) thread.
TEST(HistoryMeterRunning, TheSyscallThreadFeedsTheHistory)
{
    ASSERT_TRUE(Registered());
    vntest::cRecordingEventLogger logger;
    vntest::cRunningFramework framework(true);
    auto unit = MakeNetObject<vntest::cUnitParameterObject>("Unit History Source", 1);
    auto driver = std::make_unique<H>("SM History Meter", -6400, 0, 32767, -768, false, H::eNoBallistics);
    driver->setWidth(500);
    driver->setHeight(100);
    ASSERT_TRUE(driver->Link("Unit History Source", PARAMETER_BASE, false));
    // The builder is done once it has sent the link; the unit hears of it a little later.
    ASSERT_TRUE(vntest::WaitUntil([&] {
        cPollLockGuard lock;
        return !gSystemBuilder->IsBusy() && unit->HasSubscribers(PARAMETER_BASE);
    }));

    std::vector<GAIN> sent;
    for (int i = 0; i < 520; ++i) {
        const GAIN level = GAIN(-10 * i);
        sent.push_back(level);
        unit->Change(PARAMETER_BASE, {UBYTE(UWORD(level) >> 8), UBYTE(level), UBYTE(UWORD(level) >> 8), UBYTE(level)});
    }
    EXPECT_TRUE(
        vntest::WaitUntil([&] { return !driver->History().empty() && driver->History().back() == sent.back(); }));
    EXPECT_EQ(driver->History(), std::vector<GAIN>(sent.end() - 500, sent.end()));
    EXPECT_EQ(OutlinePoints(driver->path()->painterPath()).size(), 500u);

    driver.reset();
    {
        cPollLockGuard lock;
        unit.reset();
    }
    framework.Stop();
}

} // namespace

} // namespace HistoryMeterDriverTest

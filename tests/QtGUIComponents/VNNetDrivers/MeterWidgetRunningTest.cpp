// A meter widget fed by its driver on the running Syscall thread, as a meter driver of the widget
// set feeds it: the levels a unit sends reach the widget off the GUI thread, and the bar repaints on
// the GUI thread once per meter batch, never with a queued call per value. (This test also runs
// under ThreadSanitizer.)
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterBatch.h"
#include "QtGUIComponents/Widgets/MeterWidget.h"

#include "VNNet/Controls/MeterNet.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"
#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace MeterWidgetRunningTest {
namespace {

using vntest::cUnitParameterObject;
using vntest::tBytes;

tBytes LevelAndPeak(GAIN level, GAIN peak)
{
    return {UBYTE(UWORD(level) >> 8), UBYTE(level), UBYTE(UWORD(peak) >> 8), UBYTE(peak)};
}

/// The least meter driver over a widget: its meter object hands each value to the display on the
/// thread that dispatches the meter's messages.
class cWidgetMeterDriver : public cMeterDisplayDriverBase
{
public:
    cWidgetMeterDriver(const char* name, cMeterDriverBase* display)
        : cMeterDisplayDriverBase(name, cMeterNet::kInstantAttack, cMeterNet::kInstantDecay, false, 0)
        , mDisplay(display)
    {
    }

    void NewMeterValueLog(SWORD displayValue, SWORD peakValue) override
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            mOnGuiThread = true;
        mDisplay->NewMeterValueLog(displayValue, peakValue);
        ++mValues;
    }

    /// Shows the source's level and peak as they come.
    bool Link(const char* source, UWORD method)
    {
        return QueueLink(source, method, GetMeter()->GetName(), M_METER_VALUE_AND_PEAK, 0, 0, false);
    }

    std::atomic<int> mValues{0};
    std::atomic<bool> mOnGuiThread{false};

private:
    cMeterDriverBase* mDisplay;
};

TEST(MeterWidgetRunning, LevelsFromTheSyscallThreadRepaintOnTheGuiThreadOncePerBatch)
{
    vntest::cRecordingEventLogger logger;
    vntest::cRunningFramework framework(false);
    auto unit = MakeNetObject<cUnitParameterObject>("Unit Widget Meter Source", 1);

    cMeterWidget meter;
    meter.resize(10, 100);
    meter.Init(-6144, 0, cMeterWidget::eStyleThreeColour, nullptr, 0);
    meter.SetConnected(true);
    meter.show();
    ASSERT_TRUE(vntest::WaitUntil([&meter] { return meter.isVisible(); }));
    vntest::cDeliveryCounter repaints(meter.Bar(), "UpdateThisRect(QRect)");

    std::unique_ptr<cWidgetMeterDriver> driver;
    {
        cPollLockGuard lock;
        driver = std::make_unique<cWidgetMeterDriver>("SM Widget Meter", &meter);
    }
    ASSERT_TRUE(driver->Link("Unit Widget Meter Source", PARAMETER_BASE));
    ASSERT_TRUE(vntest::WaitUntil([&] {
        cPollLockGuard lock;
        return !gSystemBuilder->IsBusy() && unit->HasSubscribers(PARAMETER_BASE);
    }));
    cMeterBatch::Instance().ShowWaiting();
    ASSERT_TRUE(vntest::ProcessPostedEvents());
    const int repaintsBefore = repaints.Count();

    const unsigned long batches = cMeterBatch::Instance().PostedBatches();
    constexpr int kValues = 40;
    for (int i = 0; i < kValues; ++i)
        unit->Change(PARAMETER_BASE, LevelAndPeak(GAIN(-6000 + 50 * i), GAIN(-1536)));
    unit->Change(PARAMETER_BASE, LevelAndPeak(-3072, -1536));
    ASSERT_TRUE(vntest::WaitWithoutEvents([&] { return driver->mValues.load() == kValues + 1; }));
    EXPECT_FALSE(driver->mOnGuiThread.load()) << "the values came on the Syscall thread";
    EXPECT_EQ(meter.Bar()->GetLevel(), 50);
    EXPECT_EQ(meter.Bar()->GetPeak(), 75);
    EXPECT_EQ(meter.GetMeterLevelProperty(), -3072);
    EXPECT_EQ(cMeterBatch::Instance().PostedBatches(), batches + 1) << kValues + 1 << " values, one batch";
    EXPECT_EQ(repaints.Count(), repaintsBefore) << "nothing repainted before the GUI thread shows the batch";

    ASSERT_TRUE(vntest::WaitUntil([&] { return repaints.Count() == repaintsBefore + 1; }));
    EXPECT_TRUE(repaints.AllOnOwnThread());
    ASSERT_TRUE(vntest::ProcessPostedEvents());
    EXPECT_EQ(repaints.Count(), repaintsBefore + 1);

    // A look switched from another thread is rebuilt on the GUI thread.
    vntest::cDeliveryCounter rebuilds(&meter, "RequestPixmapUpdate()");
    std::thread switcher([&meter] { meter.SetDisplayStateToggle(false); });
    switcher.join();
    EXPECT_EQ(rebuilds.Count(), 0);
    ASSERT_TRUE(vntest::ProcessPostedEvents());
    EXPECT_EQ(rebuilds.Count(), 1);
    EXPECT_TRUE(rebuilds.AllOnOwnThread());

    {
        cPollLockGuard lock;
        driver.reset();
        unit.reset();
    }
    framework.Stop();
}

} // namespace
} // namespace MeterWidgetRunningTest

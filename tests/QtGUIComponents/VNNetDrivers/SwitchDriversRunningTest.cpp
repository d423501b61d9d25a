#include "QtGUIComponents/VNNetDrivers/ComboBoxSwitchDriver.h"
#include "QtGUIComponents/VNNetDrivers/SwitchWidgetDriver.h"
#include "QtGUIComponents/Widgets/ComboBoxWidget.h"
#include "QtGUIComponents/Widgets/SwitchWidget.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"
#include "tests/support/SyscallFramework.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>

// The switch drivers with the program's threads: the unit writes the switch and the combo box
// from the Syscall thread while the test thread, as the GUI thread, clicks and picks.

namespace SwitchDriversRunningTest {
namespace {

using vntest::cRunningFramework;
using vntest::cUnitParameterObject;
using vntest::tBytes;
using vntest::WaitUntil;

bool BuilderIdle()
{
    return !gSystemBuilder->IsBusy() && gSystemBuilder->GetQueued() == 0;
}

class SwitchDriversRunning : public ::testing::Test
{
protected:
    void SetUp() override { cFontManager::Init(1.0f); }

    vntest::cRecordingEventLogger mLogger;
    cRunningFramework mFramework{true};
};

TEST_F(SwitchDriversRunning, TheUnitWritesTheSwitchWhileTheUserClicksIt)
{
    auto unit = MakeNetObject<cUnitParameterObject>("Unit Running Switch", 1);
    unit->Keep(PARAMETER_BASE, {0});
    auto* widget = new cSwitchWidget;
    widget->SetNumberOfStates(4);
    widget->resize(40, 20);
    widget->SetFonts(sFontStyle(), sFontStyle());
    widget->SetLabelText(QStringLiteral("Off"), QStringLiteral("On"));
    widget->show();
    auto* wrapper = new cSwitchControlDriverWrapper(widget, "SM Running Switch");
    wrapper->Link("Unit Running Switch", PARAMETER_BASE, 0, 1);
    ASSERT_TRUE(WaitUntil(BuilderIdle, 30000));

    // The unit's writes reach the widget on the Syscall thread while the user clicks it here.
    for (int i = 0; i < 200; ++i) {
        unit->Change(PARAMETER_BASE, {UBYTE(i % 4)});
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(20, 10));
        if (i % 20 == 0)
            QCoreApplication::processEvents();
    }

    // Every write of the race has landed before the unit alone writes.
    ASSERT_TRUE(vntest::LetPendingLand(3, 30000));

    // Then the unit alone: the widget and its label follow on the GUI thread.
    unit->Change(PARAMETER_BASE, {3});
    ASSERT_TRUE(vntest::LetPendingLand(3, 30000));
    EXPECT_TRUE(WaitUntil([&] { return widget->GetState() == 3 && widget->GetLabelText() == "On"; }, 30000));
    // Then the user alone: the unit follows.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(widget->GetState(), 0);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::vector<tBytes> received = unit->Received(PARAMETER_BASE);
            return !received.empty() && received.back() == tBytes{0};
        },
        30000));

    // The widget goes while the object ticks: its driver goes with it, under the lock.
    delete widget;
    cPollLockGuard lock;
    unit.reset();
}

TEST_F(SwitchDriversRunning, TheUnitSelectsTheComboBoxItemOnTheGuiThread)
{
    auto unit = MakeNetObject<cUnitParameterObject>("Unit Running Combo", 1);
    unit->Keep(PARAMETER_BASE, {0});
    auto* combo = new cComboBoxWidget;
    for (int i = 0; i < 6; ++i)
        combo->addItem(QStringLiteral("Item %1").arg(i));
    cComboBoxSwitchDriverQObject* driver = nullptr;
    {
        cPollLockGuard lock;
        driver = new cComboBoxSwitchDriverQObject(combo, "SM Running Combo", nullptr);
    }
    // The widget is only ever touched on its own thread.
    std::atomic<int> offThread{0};
    QObject::connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), [&offThread, combo](int) {
        if (QThread::currentThread() != combo->thread())
            ++offThread;
    });
    driver->Link("Unit Running Combo", PARAMETER_BASE, 0, 1, true);
    ASSERT_TRUE(WaitUntil(BuilderIdle, 30000));

    for (int i = 0; i < 200; ++i) {
        unit->Change(PARAMETER_BASE, {UBYTE(i % 9)});
        combo->setCurrentIndex(i % 6);
        if (i % 20 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(vntest::LetPendingLand(3, 30000));
    unit->Change(PARAMETER_BASE, {9});
    EXPECT_TRUE(WaitUntil([&] { return combo->currentIndex() == 5 && driver->ReadSwitch() == 5; }, 30000));
    unit->Change(PARAMETER_BASE, {2});
    EXPECT_TRUE(WaitUntil([&] { return combo->currentIndex() == 2; }, 30000));
    EXPECT_EQ(offThread.load(), 0);

    delete combo;
    cPollLockGuard lock;
    unit.reset();
}

} // namespace
} // namespace SwitchDriversRunningTest

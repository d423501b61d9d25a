/*
 * Exercises the drivers against a unit-side object while messages and ticks run on other threads.
 * One test takes each driver kind through a full round: a value set on the GUI side must reach the
 * unit as the right bytes, and a change on the unit must come back as a property value and a
 * signal on the test thread. The other does the same for four drivers inside a QML page. Since
 * delivery is asynchronous, results are awaited with WaitUntil, and net objects made by the tests
 * are deleted under the poll lock.
 */
#include "QtGUIComponents/GUIComponentsRegistration.h"
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotListBoxDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotStringDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotSwitchDriver.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The drivers with the program's threads: the Syscall thread dispatching and the tick driver
// ticking every 20 ms, while the test thread plays the GUI thread.

namespace DriversRunningTest {
namespace {

using vntest::cDeliveryCounter;
using vntest::cRecordingEventLogger;
using vntest::cRecordingNetObject;
using vntest::cRunningFramework;
using vntest::cUnitParameterObject;
using vntest::tBytes;
using vntest::WaitUntil;
using vntest::Word;

// Searches everything received so far, not just the latest, so a value still counts when another
// has followed it.
bool Received(const cUnitParameterObject& unit, UWORD method, const tBytes& payload)
{
    for (const tBytes& received : unit.Received(method))
        if (received == payload)
            return true;
    return false;
}

/// Waits until every object on the tick list has had a tick since the call: a value written
/// before an object's first tick is its starting state and not a change.
void WaitForTicks()
{
    auto probe = MakeNetObject<cRecordingNetObject>("Tick Probe", 0, true);
    // The first tick may belong to a round that was already running when the probe joined. The
    // second shows that a whole round has passed since, which reached the other objects too.
    EXPECT_TRUE(WaitUntil([&] { return probe->Ticks() >= 2; }));
    // The Syscall thread may be dispatching, so the probe may only be deleted under the lock.
    cPollLockGuard lock;
    probe.reset();
}

// Needs only the name of the driver's net object, so one function serves every kind, whatever its
// own Link takes.
void LinkBothWays(const char* driverObject)
{
    sParameterLinkingCommand command;
    command.SetSourcePath("Unit Panel");
    command.SourceParam = PARAMETER_BASE;
    command.SetDestinationPath(driverObject);
    command.DestParam = PARAMETER_BASE;
    command.Sync = 1;
    gSystemBuilder->AddLinkCommandToList(command, true);
}

// One kind's values in both directions: fromGui must arrive at the unit as sent, and fromUnit must
// appear in the property as shown. For the controller, 500 travels as the bytes 0x01 0xF4, and
// 0x00 0xFA comes back as 250. Choose fromGui and shown so that they differ, or the writes would
// not be changes.
struct sRunningCase
{
    const char* what;
    std::function<std::unique_ptr<QObject>()> make; // named "SM Running Driver"
    const char* property;                           // the value as QML reads and writes it
    QVariant fromGui;
    tBytes sent;
    tBytes fromUnit;
    QVariant shown;
    // Signature for cDeliveryCounter; one the driver does not have fails the test.
    const char* changeSignal;
};

class DriversRunning : public ::testing::TestWithParam<sRunningCase>
{
protected:
    // Declared before the framework, so it is destroyed after it and is still there while the
    // threads shut down.
    cRecordingEventLogger mLogger;
    cRunningFramework mFramework{true};
};

TEST_P(DriversRunning, ValuesFlowBothWaysThroughALinkedUnitObject)
{
    const sRunningCase& c = GetParam();
    auto unit = MakeNetObject<cUnitParameterObject>("Unit Panel", 1);
    // Set before the link is made, so that a sync-up finds a value to answer with.
    unit->Keep(PARAMETER_BASE, c.fromUnit);
    std::unique_ptr<QObject> driver = c.make();
    cDeliveryCounter changes(driver.get(), c.changeSignal);
    LinkBothWays("SM Running Driver");
    ASSERT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
    WaitForTicks();

    // Differs from the value the unit keeps, so the driver has a real change to send.
    ASSERT_TRUE(driver->setProperty(c.property, c.fromGui));
    EXPECT_TRUE(WaitUntil([&] { return Received(*unit, PARAMETER_BASE, c.sent); }));

    // Signals counted up to here, such as those from the GUI's own write, must not pass for the
    // unit's change.
    const int before = changes.Count();
    unit->Change(PARAMETER_BASE, c.fromUnit);
    // Both conditions are needed: a queued signal can arrive after the property already shows the
    // new value.
    EXPECT_TRUE(WaitUntil([&] { return driver->property(c.property) == c.shown && changes.Count() > before; }))
        << driver->property(c.property).toString().toStdString();
    EXPECT_TRUE(changes.AllOnOwnThread());
    // Nothing is sent back: the last the unit received is still the GUI's value.
    WaitForTicks();
    // Change() leaves no entry in the received list, so anything after the GUI's value would be an
    // echo from the driver. The ticks waited for above give such an echo time to show.
    EXPECT_EQ(unit->Received(PARAMETER_BASE).back(), c.sent);

    // Deleting a driver while ticks run takes its object away first.
    driver.reset();
    // Held to the end of the test, and taken only after the driver is gone.
    cPollLockGuard lock;
    unit.reset();
}

// The payloads show each kind's wire form: one byte for switches and list box, two bytes with the
// high one first for the controller, and zero-terminated text for the string driver. There the two
// UTF-8 bytes C3 A9 of the last letter become the single byte 0xE9, its Latin-1 code.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DriversRunning,
    ::testing::Values(sRunningCase{"Boolean",
                                   [] { return std::make_unique<cQtBooleanSwitchDriver>("SM Running Driver"); },
                                   "value",
                                   QVariant(true),
                                   {1},
                                   {0},
                                   QVariant(false),
                                   "valueChanged(bool)"},
                      sRunningCase{"Integer",
                                   [] { return std::make_unique<cQtIntegerSwitchDriver>("SM Running Driver"); },
                                   "integerValue",
                                   QVariant(5),
                                   {5},
                                   {7},
                                   QVariant(7),
                                   "ValueChanged(int)"},
                      sRunningCase{"SignalSlot",
                                   [] { return std::make_unique<cQtSignalSlotSwitchDriver>("SM Running Driver"); },
                                   "integerValue",
                                   QVariant(5),
                                   {5},
                                   {7},
                                   QVariant(7),
                                   "IntegerValuePropertyChanged()"},
                      sRunningCase{"ListBox",
                                   [] {
                                       // Each value equals its position in the list, so value 2 is
                                       // also index 2.
                                       return std::make_unique<cQtSignalSlotListBoxDriver>(nullptr, "SM Running Driver",
                                                                                           QList<UBYTE>{0, 1, 2}, 50);
                                   },
                                   "Value",
                                   QVariant(1),
                                   {1},
                                   {2},
                                   QVariant(2),
                                   "CurrentIndexChanged()"},
                      sRunningCase{"Controller",
                                   [] {
                                       return std::make_unique<cQtSignalSlotContinuousControllerDriver>(
                                           "SM Running Driver", 0, 1000);
                                   },
                                   "networkValue", QVariant(500), Word(500), Word(250), QVariant(250),
                                   "ValuePropertyChanged()"},
                      sRunningCase{"String",
                                   [] { return std::make_unique<cQtSignalSlotStringDriver>("SM Running Driver"); },
                                   "value",
                                   QVariant(QString::fromUtf8("Caf\xC3\xA9")),
                                   {'C', 'a', 'f', 0xE9, 0},
                                   {'H', 'a', 'l', 'l', 0},
                                   QVariant(QStringLiteral("Hall")),
                                   "ValueChanged()"}),
    [](const ::testing::TestParamInfo<sRunningCase>& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------------------------
// A QML page declaring every registered driver

TEST(DriverPage, LoadsWithoutWarningsAndFollowsTheUnitBothWays)
{
    // A static local is initialised once per process, so repeating the test does not register the
    // types again. The comma expression turns the call into a value for it.
    static const bool registered = (RegisterGUIComponentsTypes(), true);
    ASSERT_TRUE(registered);
    cRecordingEventLogger logger;
    cRunningFramework framework(true);
    // Four parameters: mute, colour, selection, level.
    auto unit = MakeNetObject<cUnitParameterObject>("Unit Panel", 4);
    // The three switch parameters start with one zero byte; the level below needs two bytes.
    for (UWORD method = PARAMETER_BASE; method < PARAMETER_BASE + 3; ++method)
        unit->Keep(method, {0});
    unit->Keep(PARAMETER_BASE + 3, Word(100));

    // Declared before the page, so that on an early return the page is destroyed while its engine
    // still exists.
    vntest::cQmlTestEngine qml;
    std::unique_ptr<QObject> page = qml.Load(QUrl::fromLocalFile(QStringLiteral(VN_DRIVER_PAGE_QML)));
    ASSERT_TRUE(page);
    // A missing property or a driver of another type gives null here and in the casts below, which
    // the assertion after them catches.
    auto* mute = qobject_cast<cQtBooleanSwitchDriver*>(page->property("muteDriver").value<QObject*>());
    auto* colour = qobject_cast<cQtIntegerSwitchDriver*>(page->property("colourDriver").value<QObject*>());
    auto* select = qobject_cast<cQtSignalSlotSwitchDriver*>(page->property("selectDriver").value<QObject*>());
    auto* level =
        qobject_cast<cQtSignalSlotContinuousControllerDriver*>(page->property("levelDriver").value<QObject*>());
    ASSERT_TRUE(mute && colour && select && level);
    EXPECT_EQ(level->netObjectName(), QStringLiteral("SM Page Level"));
    // The scale for the level checks further down: 250 of 1000 is 0.25, and 0.75 is 750.
    EXPECT_EQ(page->property("levelTop").toInt(), 1000);

    // The page's backend links its drivers to the unit's parameters.
    mute->Link("Unit Panel", PARAMETER_BASE, 0, 1, true);
    // Every driver gets a parameter of its own, so the method number of a received message tells
    // which driver sent it.
    colour->Link("Unit Panel", PARAMETER_BASE + 1, 0, 1, true);
    select->Link("Unit Panel", PARAMETER_BASE + 2, 0, 1, true);
    level->Link("Unit Panel", PARAMETER_BASE + 3, 0, true);
    ASSERT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
    // No Change() has been called yet, so 100 can only be the kept value, brought over when the
    // link was made.
    EXPECT_TRUE(WaitUntil([&] { return page->property("levelCode").toInt() == 100; }));
    WaitForTicks();

    // From the unit to what the page shows.
    unit->Change(PARAMETER_BASE, {1});
    unit->Change(PARAMETER_BASE + 1, {6});
    unit->Change(PARAMETER_BASE + 2, {1});
    unit->Change(PARAMETER_BASE + 3, Word(250));
    // One wait for all the values, so the order in which they reach the page does not matter.
    EXPECT_TRUE(WaitUntil([&] {
        return page->property("muted").toBool() && page->property("colour").toInt() == 6 &&
               page->property("selected").toBool() && page->property("selection").toInt() == 1 &&
               page->property("levelCode").toInt() == 250;
    }));
    EXPECT_FLOAT_EQ(page->property("level").toFloat(), 0.25f);

    // From the page's controls to the unit.
    QMetaObject::invokeMethod(page.get(), "press");
    // Arguments to functions written in QML are passed as QVariant, whatever they hold.
    QMetaObject::invokeMethod(page.get(), "pick", Q_ARG(QVariant, 3));
    QMetaObject::invokeMethod(page.get(), "select", Q_ARG(QVariant, false));
    QMetaObject::invokeMethod(page.get(), "slide", Q_ARG(QVariant, 0.75));
    EXPECT_TRUE(WaitUntil([&] {
        // The zeros are the values the unit started with, but Keep() does not record them as
        // received, so a match proves that the page sent them. Mute goes from 1 back to 0 through
        // press.
        return Received(*unit, PARAMETER_BASE, {0}) && Received(*unit, PARAMETER_BASE + 1, {3}) &&
               Received(*unit, PARAMETER_BASE + 2, {0}) && Received(*unit, PARAMETER_BASE + 3, Word(750));
    }));
    EXPECT_FALSE(page->property("muted").toBool());
    EXPECT_EQ(page->property("levelCode").toInt(), 750);

    // The page goes first and takes its drivers with it, then the unit they were linked to.
    page.reset();
    {
        cPollLockGuard lock;
        unit.reset();
    }
    // Warnings are read last, so those raised while the page was being destroyed count as well.
    framework.Stop();
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

} // namespace

} // namespace DriversRunningTest

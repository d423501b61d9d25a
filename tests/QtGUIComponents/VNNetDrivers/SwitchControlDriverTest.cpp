/*
 * Exercises the road of a switch value in both directions: a unit's change must show on the
 * control, and a user's click or pick must reach the unit or the driver. The network tests share
 * one sequence: build the control and its wrapper, call Link, let Settle deliver the link and the
 * unit's values, then call Tick so that the switch's object sends what the user changed. Drivers
 * that a test constructs itself are built under the poll lock. Ownership runs from the control
 * down, so the tests delete the control and check that the driver, or the controller's attachment,
 * goes with it.
 */
#include "QtGUIComponents/VNNetDrivers/ComboBoxSwitchDriver.h"
#include "QtGUIComponents/VNNetDrivers/SwitchWidgetDriver.h"
#include "QtGUIComponents/Widgets/ComboBoxWidget.h"
#include "QtGUIComponents/Widgets/SwitchWidget.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"
#include "tests/QtGUIComponents/VNNetDrivers/ExternalControlTestSupport.h"
#include "tests/QtGUIComponents/Widgets/WidgetTestSupport.h"

#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The switch drivers: the driver's value and signals, the wrapper that binds a switch to a
// parameter through them, and the combo box's driver with its deltas and external control.

namespace SwitchControlDriverTest {
namespace {

using vntest::cDriverFixture;
using vntest::cUnitParameterObject;
using vntest::tBytes;

/// A switch without a face that records the states it is given.
class cRecordingSwitch : public cSwitchControlObject
{
public:
    // The destructor body runs before the members are destroyed, so the deletion is announced
    // while mGiven still exists.
    ~cRecordingSwitch() override { SignalDeletion(); }
    void SetState(UBYTE state) override
    {
        StoreState(state);
        // Repeated states are recorded too, which is how the test can tell that an equal write
        // still reaches the control: 3, 3, 5.
        mGiven.push_back(state);
    }
    std::vector<UBYTE> mGiven;
};

// ---------------------------------------------------------------------------------------------
// The driver

struct sWriteCase
{
    const char* what;
    // False passes a null control; the driver must then keep the value by itself and still have a
    // switch object.
    bool withControl;
};

class SwitchWidgetDriverWrites : public cDriverFixture, public ::testing::WithParamInterface<sWriteCase>
{
};

// Writes 3 twice and then sets 5 silently. WriteSwitch emits Pressed both times but StateChanged
// once, since the second 3 equals the stored value; SetSwitchValue stores 5 and hands it to the
// control without either signal. Both cases expect the same signals, with or without a control.
TEST_P(SwitchWidgetDriverWrites, PressedOnEveryWriteStateChangedOnlyOnAChange)
{
    // Declared before the driver that points to it, so that it also outlives the driver if an
    // assertion ends the test early.
    cRecordingSwitch control;
    std::unique_ptr<cSwitchWidgetDriver> driver;
    {
        // The inner scope releases the lock as soon as the driver is built, before the writes
        // below.
        cPollLockGuard lock;
        driver = std::make_unique<cSwitchWidgetDriver>(GetParam().withControl ? &control : nullptr, "SM Switch");
    }
    ASSERT_NE(driver->GetSwitchObject(), nullptr);
    if (GetParam().withControl) {
        EXPECT_EQ(control.objectName(), QStringLiteral("SM Switch")) << "the control takes the name";
    }
    QSignalSpy pressed(driver.get(), &cSwitchWidgetDriver::Pressed);
    QSignalSpy changed(driver.get(), &cSwitchWidgetDriver::StateChanged);

    driver->WriteSwitch(3);
    EXPECT_EQ(driver->ReadSwitch(), 3);
    driver->WriteSwitch(3);
    ASSERT_EQ(pressed.count(), 2);
    EXPECT_EQ(pressed.at(0).at(0).value<UBYTE>(), 3);
    EXPECT_EQ(pressed.at(1).at(0).value<UBYTE>(), 3);
    ASSERT_EQ(changed.count(), 1) << "the second write changed nothing";
    EXPECT_EQ(changed.at(0).at(0).value<UBYTE>(), 3);
    driver->SetSwitchValue(5);
    EXPECT_EQ(driver->ReadSwitch(), 5);
    EXPECT_EQ(pressed.count(), 2) << "silently";
    EXPECT_EQ(changed.count(), 1) << "silently";
    if (GetParam().withControl) {
        EXPECT_EQ(control.mGiven, (std::vector<UBYTE>{3, 3, 5}));
        EXPECT_EQ(control.GetState(), 5);
    }
    cPollLockGuard lock;
    // Destroyed by hand because locals go in reverse order: the lock would be released first and
    // the driver would otherwise be destroyed without it.
    driver.reset();
}

INSTANTIATE_TEST_SUITE_P(Controls, SwitchWidgetDriverWrites,
                         ::testing::Values(sWriteCase{"OwnValue", false}, sWriteCase{"Control", true}),
                         [](const ::testing::TestParamInfo<sWriteCase>& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------------------------
// The wrapper, with a switch widget bound to a unit parameter through the object network

class SwitchWrapper : public cDriverFixture
{
protected:
    void SetUp() override { cFontManager::Init(1.0f); }

    // A fixture member, so the unit outlives the widgets that the test bodies create and delete.
    std::unique_ptr<cUnitParameterObject> mUnit = std::make_unique<cUnitParameterObject>("Unit Switch", 1);
};

// Follows one switch through its whole life: the link brings the unit's 1, the unit changes it to
// 0, a click turns it back to 1 and the tick sends that, and deleting the widget ends the binding.
TEST_F(SwitchWrapper, BindsTheSwitchBothWaysAndLetsGoOnceWithTheWidget)
{
    mUnit->Keep(PARAMETER_BASE, {1});
    auto* widget = new cSwitchWidget;
    // The size puts the later click at (20, 10) in the middle of the switch.
    widget->resize(40, 20);
    widget->show();
    auto* wrapper = new cSwitchControlDriverWrapper(widget, "SM Wrapped Switch");
    EXPECT_EQ(wrapper->parent(), widget);
    EXPECT_EQ(widget->objectName(), QStringLiteral("SM Wrapped Switch"));
    // A QPointer turns null when its object is destroyed, so the test can check the driver's end
    // without owning it.
    QPointer<cSwitchWidgetDriver> driver = wrapper->Driver();
    ASSERT_FALSE(driver.isNull());
    ASSERT_NE(wrapper->GetAudioObject(), nullptr);
    // Connected before Link so that the write made by the sync-up is counted.
    QSignalSpy forwarded(wrapper, &cSwitchControlDriverWrapper::Pressed);

    wrapper->Link("Unit Switch", PARAMETER_BASE, 0, 1);
    Settle();
    EXPECT_EQ(widget->GetState(), 1) << "the sync-up sets the switch";
    EXPECT_EQ(forwarded.count(), 1);
    Tick(); // the object's power-on reading

    // The unit changes it: the widget follows.
    mUnit->Change(PARAMETER_BASE, {0});
    Settle();
    EXPECT_EQ(widget->GetState(), 0);

    // The user clicks it: the unit follows.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(widget->GetState(), 1);
    Tick();
    // An assertion rather than an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(mUnit->Received(PARAMETER_BASE).empty());
    EXPECT_EQ(mUnit->Received(PARAMETER_BASE).back(), tBytes{1});

    // Two announcements of the deletion: the driver goes once, with its object.
    int announced = 0;
    QObject::connect(widget, &cSwitchControlWidget::AboutToBeDeleted, [&announced] { ++announced; });
    delete widget;
    EXPECT_EQ(announced, 2);
    EXPECT_TRUE(driver.isNull());
    // The unit changes once more with the widget gone, so that a binding left behind would be used
    // here.
    mUnit->Change(PARAMETER_BASE, {1});
    Settle();
}

// The object's first tick may come late (the tick thread starved on a loaded machine): a click
// made after the unit set the switch but before that tick is the user's change, not the switch's
// power-on state. Taken as the power-on state, it never went out and the unit kept its value.
TEST_F(SwitchWrapper, AClickBeforeTheObjectsFirstTickReachesTheUnit)
{
    mUnit->Keep(PARAMETER_BASE, {1});
    auto* widget = new cSwitchWidget;
    widget->resize(40, 20);
    widget->show();
    auto* wrapper = new cSwitchControlDriverWrapper(widget, "SM Early Click");
    wrapper->Link("Unit Switch", PARAMETER_BASE, 0, 1);
    Settle();
    ASSERT_EQ(widget->GetState(), 1) << "the sync-up sets the switch";

    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_EQ(widget->GetState(), 0);
    Tick(); // the object's first
    // The whole list is compared: the click's 0 is the one value sent, and the 1 that came from
    // the unit was not returned to it.
    EXPECT_EQ(mUnit->Received(PARAMETER_BASE), std::vector<tBytes>{tBytes{0}});
    EXPECT_EQ(mUnit->Kept(PARAMETER_BASE), tBytes{0});
    Tick();
    EXPECT_EQ(mUnit->Received(PARAMETER_BASE).size(), 1u) << "sent once";

    // A write from the unit before the first tick that the switch still shows sends nothing back.
    delete widget;
    // The unit still keeps the 0 from the click, so its change to 1 below is a real change for the
    // new switch.
    widget = new cSwitchWidget;
    widget->show();
    wrapper = new cSwitchControlDriverWrapper(widget, "SM Early Click");
    wrapper->Link("Unit Switch", PARAMETER_BASE, 0, 1);
    Settle();
    mUnit->Change(PARAMETER_BASE, {1});
    Settle();
    ASSERT_EQ(widget->GetState(), 1);
    Tick();
    // The second tick gives a late echo the chance to show; the one value counted below is still
    // the earlier click's 0.
    Tick();
    EXPECT_EQ(mUnit->Received(PARAMETER_BASE).size(), 1u) << "no echo of the unit's own value";
    delete widget;
}

TEST_F(SwitchWrapper, AFacelessSwitchAndNoControl)
{
    auto* control = new cRecordingSwitch;
    auto* wrapper = new cSwitchControlDriverWrapper(control, "SM Faceless");
    QPointer<cSwitchWidgetDriver> driver = wrapper->Driver();
    ASSERT_FALSE(driver.isNull());
    EXPECT_EQ(control->objectName(), QStringLiteral("SM Faceless"));
    wrapper->Link("Unit Switch", PARAMETER_BASE, 0, 1);
    Settle();
    // A value above 1 shows that the byte arrives whole and is not reduced to on or off.
    mUnit->Change(PARAMETER_BASE, {4});
    Settle();
    EXPECT_EQ(control->GetState(), 4);
    delete control;
    EXPECT_TRUE(driver.isNull());

    // Without a control there is nothing to bind: links and reads do nothing.
    QObject owner;
    // Declared after owner so that it is destroyed first; a QObject parent that goes first deletes
    // its children, which must not happen to one on the stack.
    cSwitchControlDriverWrapper empty(&owner);
    EXPECT_EQ(empty.Driver(), nullptr);
    EXPECT_EQ(empty.GetAudioObject(), nullptr);
    // The count is taken here because the link made above has already been counted.
    const ULONG before = LinksRequested();
    empty.Link("Unit Switch", PARAMETER_BASE, 0, 1);
    EXPECT_EQ(LinksRequested(), before);
}

// ---------------------------------------------------------------------------------------------
// The combo box's driver

class ComboDriver : public cDriverFixture
{
protected:
    // Fills the list before building the driver, which belongs to the combo box; callers must not
    // delete the returned pointer. With 0 items the combo box has no current item and its index is
    // -1.
    cComboBoxSwitchDriverQObject* Make(int items, cExternalControllerManagerBase* manager = nullptr)
    {
        for (int i = 0; i < items; ++i)
            mCombo->addItem(QStringLiteral("Item %1").arg(i));
        cPollLockGuard lock;
        return new cComboBoxSwitchDriverQObject(mCombo.get(), "SM Combo", manager);
    }

    std::unique_ptr<cComboBoxWidget> mCombo = std::make_unique<cComboBoxWidget>();
};

struct sDeltaCase
{
    const char* what;
    int items;
    std::vector<SWORD> deltas;
    // Position in 256ths of an item: the selected index is this value divided by 256 and rounded
    // down, so 252 is still item 0 and 264 is item 1.
    UWORD accumulator;
    // -1 stands for an empty list, where nothing can be selected.
    int index;
};

class ComboDeltas : public ComboDriver, public ::testing::WithParamInterface<sDeltaCase>
{
};

TEST_P(ComboDeltas, MoveTheAccumulatorWithinTheList)
{
    const sDeltaCase& c = GetParam();
    cComboBoxSwitchDriverQObject* driver = Make(c.items);
    for (SWORD delta : c.deltas)
        driver->WriteSwitchDelta(delta);
    EXPECT_EQ(driver->DeltaAccumulator(), c.accumulator);
    // ReadSwitch returns an unsigned byte and cannot show -1, so an empty list is expected to read
    // 0.
    EXPECT_EQ(driver->ReadSwitch(), UBYTE(c.index < 0 ? 0 : c.index));
    EXPECT_EQ(mCombo->currentIndex(), c.index);
}

// With five items a unit adds 12, so 22 units are needed to pass 256; with two hundred, a unit
// adds 256 and moves one item. The accumulator is held between 0 and the last index times 256: 200
// units on five items would give 2400 but stop at 4 * 256 = 1024, and 10 followed by -30 stops at
// 0.
INSTANTIATE_TEST_SUITE_P(Lists, ComboDeltas,
                         ::testing::Values(sDeltaCase{"FiveItemsOneUnit", 5, {1}, 12, 0},
                                           sDeltaCase{"FiveItems21Units", 5, std::vector<SWORD>(21, 1), 252, 0},
                                           sDeltaCase{"FiveItems22UnitsReachItemOne", 5, std::vector<SWORD>(22, 1), 264,
                                                      1},
                                           sDeltaCase{"FiveItemsHeldAtTheEnd", 5, {200}, 1024, 4},
                                           sDeltaCase{"FiveItemsHeldAtZero", 5, {10, -30}, 0, 0},
                                           sDeltaCase{"OneItemNeverMoves", 1, {1, 1, 5}, 0, 0},
                                           sDeltaCase{"TwoHundredItemsOnePerUnit", 200, {1, 1, 1}, 768, 3},
                                           sDeltaCase{"TwoHundredItemsBack", 200, {5, -2}, 768, 3},
                                           sDeltaCase{"NoItemsIgnored", 0, {1, 5}, 0, -1}),
                         [](const ::testing::TestParamInfo<sDeltaCase>& info) { return std::string(info.param.what); });

TEST_F(ComboDriver, WritesSelectClampedAndTheUserPickSetsTheAccumulator)
{
    cComboBoxSwitchDriverQObject* driver = Make(5);
    EXPECT_EQ(mCombo->objectName(), QStringLiteral("SM Combo"));
    EXPECT_EQ(driver->parent(), mCombo.get());
    // Values past the end select the last item, so 9 and 255 both give index 4 and accumulator
    // 1024. The closing write of 0 leaves the accumulator at 0, which the SetValue check below
    // relies on.
    struct
    {
        UBYTE written;
        int index;
    } const writes[] = {{2, 2}, {9, 4}, {255, 4}, {0, 0}};
    for (const auto& w : writes) {
        driver->WriteSwitch(w.written);
        EXPECT_EQ(driver->ReadSwitch(), w.index) << int(w.written);
        EXPECT_EQ(mCombo->currentIndex(), w.index) << int(w.written);
        EXPECT_EQ(driver->DeltaAccumulator(), w.index * 256) << int(w.written);
    }
    driver->SetValue(3);
    EXPECT_EQ(mCombo->currentIndex(), 3);
    EXPECT_EQ(driver->DeltaAccumulator(), 0) << "SetValue leaves the accumulator";

    // The index is 3 at this point, so picking 1 is a change and QComboBox signals it; the driver
    // then realigns its accumulator to 1 * 256.
    mCombo->setCurrentIndex(1); // as the user's pick
    EXPECT_EQ(driver->ReadSwitch(), 1);
    EXPECT_EQ(driver->DeltaAccumulator(), 256);

    // Items added later count.
    mCombo->addItem(QStringLiteral("Item 5"));
    // The limit is taken from the list as it is now: with six items, 9 selects index 5 instead of
    // 4.
    driver->WriteSwitch(9);
    EXPECT_EQ(mCombo->currentIndex(), 5);
}

// Neither kind of write may leave a trace when there is no item to select, not even in the
// accumulator.
TEST_F(ComboDriver, AnEmptyListTakesNoWrites)
{
    cComboBoxSwitchDriverQObject* driver = Make(0);
    driver->WriteSwitch(3);
    driver->SetValue(7);
    EXPECT_EQ(driver->ReadSwitch(), 0);
    EXPECT_EQ(driver->DeltaAccumulator(), 0);
    EXPECT_EQ(mCombo->currentIndex(), -1);
}

/// A manager that counts the detach requests it is given.
class cCountingManager : public vntest::cTestExternalControllerManager
{
public:
    void DisconnectWidget(QObject* object) override
    {
        ++mDisconnects;
        // Passed on so that the detach really happens; counting alone would leave the widget
        // attached.
        cExternalControllerManagerBase::DisconnectWidget(object);
    }
    int mDisconnects = 0;
};

// The combo box is attached just while its list is open: opening it connects, closing it
// disconnects once, and destroying it while open also clears the manager's record.
TEST_F(ComboDriver, TheOpenListIsAttachedToTheController)
{
    // A local, so it would be gone before the fixture's combo box; the reset further down makes
    // the combo box and its driver go first.
    cCountingManager manager;
    cComboBoxSwitchDriverQObject* driver = Make(3, &manager);
    mCombo->show();

    mCombo->showPopup();
    EXPECT_EQ(manager.ConnectedWidget(), mCombo.get());
    EXPECT_EQ(manager.ObjectName(), QByteArray(driver->GetSwitchObject()->GetName()));
    EXPECT_EQ(manager.ValueParameter(), M_SWITCH_DELTA);
    EXPECT_EQ(manager.RangeParameter(), 0);
    EXPECT_EQ(manager.ControllerParameter(), cExternalControllerManagerBase::kControllerDeltaParameter)
        << "attached by deltas";
    EXPECT_TRUE(mCombo->IsConnectedToExternalControl());

    mCombo->hidePopup();
    EXPECT_EQ(manager.mDisconnects, 1);
    EXPECT_EQ(manager.ConnectedWidget(), nullptr);
    EXPECT_FALSE(mCombo->IsConnectedToExternalControl());
    mCombo->hidePopup();
    EXPECT_EQ(manager.mDisconnects, 1) << "closing an unattached list asks nothing";

    // The combo box goes while attached: the manager forgets it.
    mCombo->showPopup();
    // Confirms the attachment first, as the null expected after the reset would otherwise prove
    // nothing.
    ASSERT_EQ(manager.ConnectedWidget(), mCombo.get());
    mCombo.reset();
    EXPECT_EQ(manager.ConnectedWidget(), nullptr);
    EXPECT_TRUE(manager.ObjectName().isEmpty());
}

TEST_F(ComboDriver, WithoutAManagerTheListStaysUnattached)
{
    // The returned driver can be ignored because the combo box owns it.
    Make(3);
    mCombo->show();
    mCombo->showPopup();
    EXPECT_FALSE(mCombo->IsConnectedToExternalControl());
    mCombo->hidePopup();
}

} // namespace
} // namespace SwitchControlDriverTest

#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotListBoxDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotSwitchDriver.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

namespace SwitchDriversTest {
namespace {

using vntest::cDriverFixture;
using vntest::cFrameworkScope;
using vntest::cSignalLog;
using vntest::cTraceCapture;
using vntest::cUnitParameterObject;
using vntest::tBytes;

enum class eSwitch
{
    Boolean,
    Integer,
    SignalSlot,
    ListBox
};

/// The byte drivers; the list box holds 0, 1 and 2 so that it takes the same values as the others.
std::unique_ptr<cQtSwitchDriverBase> MakeSwitch(eSwitch kind, const char* name = nullptr, UBYTE readDivider = 50)
{
    switch (kind) {
    case eSwitch::Boolean: return std::make_unique<cQtBooleanSwitchDriver>(name, readDivider, true);
    case eSwitch::Integer: return std::make_unique<cQtIntegerSwitchDriver>(name, readDivider, true);
    case eSwitch::SignalSlot: return std::make_unique<cQtSignalSlotSwitchDriver>(name, readDivider, true);
    case eSwitch::ListBox: break;
    }
    return std::make_unique<cQtSignalSlotListBoxDriver>(nullptr, name, QList<UBYTE>{0, 1, 2}, readDivider);
}

/// A write from QML through each driver's own setter.
void QmlWrite(cQtSwitchDriverBase& driver, eSwitch kind, int value)
{
    switch (kind) {
    case eSwitch::Boolean: static_cast<cQtBooleanSwitchDriver&>(driver).setValue(value != 0); break;
    case eSwitch::Integer: static_cast<cQtIntegerSwitchDriver&>(driver).SetValue(value); break;
    case eSwitch::SignalSlot: static_cast<cQtSignalSlotSwitchDriver&>(driver).SetValue(value); break;
    case eSwitch::ListBox: static_cast<cQtSignalSlotListBoxDriver&>(driver).SetValue(value); break;
    }
}

// ---------------------------------------------------------------------------------------------
// What each write emits, per class and per path

using tAction = std::function<void(QObject&)>;

struct sSignalCase
{
    const char* what;
    eSwitch kind;
    UBYTE initial; // arrived from the network before the write
    tAction write;
    QStringList emitted;
    UBYTE stored;
};

class SwitchSignals : public ::testing::TestWithParam<sSignalCase>
{
};

TEST_P(SwitchSignals, EmitExactlyTheTableAndStoreTheByte)
{
    const sSignalCase& c = GetParam();
    std::unique_ptr<cQtSwitchDriverBase> driver = MakeSwitch(c.kind);
    driver->WriteSwitch(c.initial);
    cSignalLog log(driver.get());
    c.write(*driver);
    EXPECT_EQ(log.Take(), c.emitted);
    EXPECT_EQ(driver->ReadSwitch(), c.stored);
}

template <typename tDriver>
tAction Do(void (tDriver::*setter)(bool), bool value)
{
    return [=](QObject& d) { (static_cast<tDriver&>(d).*setter)(value); };
}
template <typename tDriver>
tAction Do(void (tDriver::*setter)(int), int value)
{
    return [=](QObject& d) { (static_cast<tDriver&>(d).*setter)(value); };
}
tAction Property(const char* name, const QVariant& value)
{
    return [=](QObject& d) { ASSERT_TRUE(d.setProperty(name, value)); };
}
tAction Network(UBYTE value)
{
    return [=](QObject& d) { dynamic_cast<cSwitchBaseDriver&>(d).WriteSwitch(value); };
}

using B = cQtBooleanSwitchDriver;
using I = cQtIntegerSwitchDriver;
using S = cQtSignalSlotSwitchDriver;
const QStringList kBoolOn = {"valueChanged(true)", "ValuePropertyChanged()"};
// The twin signal is emitted from within ValuePropertyChanged's emission, so ahead of the log's
// own receiver of ValuePropertyChanged.
const QStringList kSlotProperty = {"IntegerValuePropertyChanged()", "ValuePropertyChanged()"};

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchSignals,
    ::testing::Values(
        sSignalCase{"BoolQmlOn", eSwitch::Boolean, 0, Property("value", true), kBoolOn, 1},
        sSignalCase{"BoolQmlOff",
                    eSwitch::Boolean,
                    1,
                    Do<B>(&B::setValue, false),
                    {"valueChanged(false)", "ValuePropertyChanged()"},
                    0},
        sSignalCase{"BoolQmlEqual", eSwitch::Boolean, 1, Do<B>(&B::setValue, true), {}, 1},
        sSignalCase{"BoolNetworkTwo", eSwitch::Boolean, 0, Network(2), kBoolOn, 2},
        sSignalCase{"BoolNetworkEqual", eSwitch::Boolean, 1, Network(1), {}, 1},
        sSignalCase{"Int300StoresItsLowByte", eSwitch::Integer, 0, Do<I>(&I::SetValue, 300), {"ValueChanged(300)"}, 44},
        sSignalCase{"Int300ComparedWhole", eSwitch::Integer, 44, Do<I>(&I::SetValue, 300), {"ValueChanged(300)"}, 44},
        sSignalCase{"IntLowerCaseSlot", eSwitch::Integer, 0, Do<I>(&I::setValue, 7), {"ValueChanged(7)"}, 7},
        sSignalCase{"IntPropertyValue", eSwitch::Integer, 0, Property("value", 8), {"ValueChanged(8)"}, 8},
        sSignalCase{
            "IntPropertyIntegerValue", eSwitch::Integer, 0, Property("integerValue", 9), {"ValueChanged(9)"}, 9},
        sSignalCase{"IntQmlEqual", eSwitch::Integer, 5, Do<I>(&I::SetValue, 5), {}, 5},
        sSignalCase{"IntNetwork", eSwitch::Integer, 0, Network(200), {"ValueChanged(200)"}, 200},
        sSignalCase{"IntNetworkEqual", eSwitch::Integer, 200, Network(200), {}, 200},
        sSignalCase{"SlotQmlBool", eSwitch::SignalSlot, 0, Property("value", true), kSlotProperty, 1},
        sSignalCase{"SlotQmlInt300", eSwitch::SignalSlot, 0, Property("integerValue", 300), kSlotProperty, 44},
        sSignalCase{"SlotQmlEqual", eSwitch::SignalSlot, 3, Do<S>(&S::SetValue, 3), {}, 3},
        sSignalCase{"SlotQmlBoolEqual", eSwitch::SignalSlot, 1, Do<S>(&S::setValue, true), {}, 1},
        sSignalCase{
            "SlotNetwork",
            eSwitch::SignalSlot,
            0,
            Network(3),
            {"ValueChanged(3)", "ValueChanged(true)", "IntegerValuePropertyChanged()", "ValuePropertyChanged()"},
            3},
        sSignalCase{"SlotNetworkEqual", eSwitch::SignalSlot, 3, Network(3), {}, 3}),
    [](const ::testing::TestParamInfo<sSignalCase>& info) { return std::string(info.param.what); });

TEST(SwitchDrivers, BooleanViewOfAnotherByteIsReportedAndTrue)
{
    for (eSwitch kind : {eSwitch::Boolean, eSwitch::SignalSlot}) {
        std::unique_ptr<cQtSwitchDriverBase> driver = MakeSwitch(kind);
        EXPECT_FALSE(driver->property("value").toBool());
        driver->WriteSwitch(1);
        EXPECT_TRUE(driver->property("value").toBool());
        driver->WriteSwitch(2);
        cTraceCapture capture;
        EXPECT_TRUE(driver->property("value").toBool());
        EXPECT_TRUE(capture.Stop().contains("Bad conversion to boolean for UBYTE with value 0x2"));
    }
    cQtSignalSlotSwitchDriver both;
    both.WriteSwitch(200);
    EXPECT_EQ(both.property("integerValue").toInt(), 200);
}

// ---------------------------------------------------------------------------------------------
// Reads

struct sReadCase
{
    const char* what;
    UBYTE divider;
    int reads;
    int emitted;
};

class SwitchReads : public ::testing::TestWithParam<std::tuple<eSwitch, sReadCase>>
{
};

TEST_P(SwitchReads, EmitSwitchReadEveryDividerthReadWithTheValue)
{
    const auto& [kind, c] = GetParam();
    std::unique_ptr<cQtSwitchDriverBase> driver = MakeSwitch(kind, nullptr, c.divider);
    driver->WriteSwitch(1);
    QList<int> values;
    QObject::connect(driver.get(), &cQtSwitchDriverBase::SwitchRead, [&](int value) { values << value; });
    for (int i = 0; i < c.reads; ++i)
        EXPECT_EQ(driver->ReadSwitch(), 1);
    QList<int> expected;
    for (int i = 0; i < c.emitted; ++i)
        expected << 1;
    EXPECT_EQ(values, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchReads,
    ::testing::Combine(::testing::Values(eSwitch::Boolean, eSwitch::Integer, eSwitch::SignalSlot, eSwitch::ListBox),
                       ::testing::Values(sReadCase{"EveryRead", 1, 3, 3}, sReadCase{"Qml", 50, 149, 2},
                                         sReadCase{"Qml150", 50, 150, 3},
                                         // A divider of 0 is met when the 8-bit counter wraps.
                                         sReadCase{"Zero255", 0, 255, 0}, sReadCase{"Zero256", 0, 256, 1},
                                         sReadCase{"Zero512", 0, 512, 2})));

// ---------------------------------------------------------------------------------------------
// The road of a value, with a unit object linked through the system builder

class SwitchNetwork : public cDriverFixture, public ::testing::WithParamInterface<eSwitch>
{
};

TEST_P(SwitchNetwork, QmlValuesGoOnTheNextTickAndUnitValuesAreNeverSentBack)
{
    const eSwitch kind = GetParam();
    cUnitParameterObject unit("Unit Panel", 2);
    unit.Keep(PARAMETER_BASE, {1});
    std::unique_ptr<cQtSwitchDriverBase> driver = MakeSwitch(kind);

    // Without an object there is nothing to link.
    driver->Link("Unit Panel", PARAMETER_BASE, 0, 1, true);
    EXPECT_EQ(LinksRequested(), 0u);

    driver->setNetObjectName("SM Test Switch");
    driver->Link("Unit Panel", PARAMETER_BASE, 0, 1, true);
    driver->ReverseLink("Unit Panel", PARAMETER_BASE + 1, 0, 1, false);
    Settle();
    EXPECT_EQ(LinksRequested(), 2u);
    EXPECT_EQ(driver->ReadSwitch(), 1) << "the synchronised link brought the unit's value";
    EXPECT_EQ(unit.Received(PARAMETER_BASE + 1), std::vector<tBytes>{{1}}) << "and the reverse link the driver's";
    Tick();
    EXPECT_TRUE(unit.Received(PARAMETER_BASE).empty());

    // Nothing before the tick; then the last of several writes, once, to both linked parameters.
    QmlWrite(*driver, kind, 0);
    QmlWrite(*driver, kind, 1);
    QmlWrite(*driver, kind, 0);
    cFrameworkScope::PollAll();
    EXPECT_TRUE(unit.Received(PARAMETER_BASE).empty());
    Tick();
    EXPECT_EQ(unit.Received(PARAMETER_BASE), std::vector<tBytes>{{0}});
    EXPECT_EQ(unit.Received(PARAMETER_BASE + 1), (std::vector<tBytes>{{1}, {0}}));

    // A write undone before the tick sends nothing.
    QmlWrite(*driver, kind, 1);
    QmlWrite(*driver, kind, 0);
    Tick();
    EXPECT_EQ(unit.Received(PARAMETER_BASE).size(), 1u);

    // The unit's value is shown and not echoed.
    cSignalLog log(driver.get());
    unit.Change(PARAMETER_BASE, {1});
    cFrameworkScope::PollAll();
    EXPECT_EQ(driver->ReadSwitch(), 1);
    EXPECT_FALSE(log.Take().isEmpty());
    Tick();
    EXPECT_EQ(unit.Received(PARAMETER_BASE).size(), 1u);

    // A QML write and a different unit value within one tick: the write is the user's latest word
    // and is not lost to the value that crossed it. The driver keeps showing it and the tick sends
    // it, so that the unit holds it too.
    QmlWrite(*driver, kind, 0);
    unit.Change(PARAMETER_BASE, {1});
    cFrameworkScope::PollAll();
    EXPECT_EQ(driver->ReadSwitch(), 0);
    Tick();
    EXPECT_EQ(unit.Received(PARAMETER_BASE), (std::vector<tBytes>{{0}, {0}}));
    EXPECT_EQ(unit.Kept(PARAMETER_BASE), tBytes{0});
    EXPECT_EQ(driver->ReadSwitch(), 0);

    // Removing the link: the unit's changes no longer reach the driver.
    driver->Link("Unit Panel", PARAMETER_BASE, 1, 0, true);
    Settle();
    unit.Change(PARAMETER_BASE, {1});
    cFrameworkScope::PollAll();
    EXPECT_EQ(driver->ReadSwitch(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SwitchNetwork,
                         ::testing::Values(eSwitch::Boolean, eSwitch::Integer, eSwitch::SignalSlot, eSwitch::ListBox));

// A key's driver (momentary) against a unit parameter linked both ways, as the simulators and the
// front-panel mirror link theirs: p presses, r releases, T is a tick. A click within one tick is a
// press at that tick and a release at the next (it was no press at all); a toggle's driver still
// sends nothing for a change undone before the tick.
struct sKeyCase
{
    const char* what;
    bool momentary;
    const char* steps;
    std::vector<tBytes> sent;
    bool down; // at the end
};

class KeyClicks : public cDriverFixture, public ::testing::WithParamInterface<sKeyCase>
{
};

TEST_P(KeyClicks, AClickWithinATickIsOnePress)
{
    const sKeyCase& c = GetParam();
    cUnitParameterObject unit("Unit Key", 1);
    unit.Keep(PARAMETER_BASE, {0});
    cQtBooleanSwitchDriver key("SM Test Key", 50, true);
    key.SetMomentary(c.momentary);
    key.Link("Unit Key", PARAMETER_BASE, 0, 1, true);
    Settle();
    Tick();
    ASSERT_TRUE(unit.Received(PARAMETER_BASE).empty());
    QStringList announced;
    QObject::connect(&key, &cQtBooleanSwitchDriver::valueChanged,
                     [&](bool value) { announced << (value ? "down" : "up"); });
    for (const char* step = c.steps; *step; ++step) {
        switch (*step) {
        case 'p': key.setValue(true); break;
        case 'r': key.setValue(false); break;
        default: Tick(); break;
        }
        // The released key's value reaches QML on the GUI thread's turn.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(unit.Received(PARAMETER_BASE), c.sent);
    EXPECT_EQ(key.GetValue(), c.down);
    EXPECT_FALSE(key.EditPending());
    EXPECT_EQ(announced.isEmpty() ? QString() : announced.last(), QString::fromLatin1(c.down ? "down" : "up"));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyClicks,
                         ::testing::Values(sKeyCase{"ClickWithinATick", true, "prTT", {{1}, {0}}, false},
                                           sKeyCase{"ClickAcrossATick", true, "pTrT", {{1}, {0}}, false},
                                           sKeyCase{"PressedAgainBeforeTheTick", true, "prpTT", {{1}}, true},
                                           sKeyCase{"PressedAgainThenLetGo", true, "prpTrTT", {{1}, {0}}, false},
                                           sKeyCase{"ToggleUndoneWithinATick", false, "prTT", {}, false}),
                         [](const ::testing::TestParamInfo<sKeyCase>& info) { return std::string(info.param.what); });

TEST_F(cDriverFixture, IntegerWriteOf300SendsItsLowByte)
{
    cUnitParameterObject unit("Unit Colour", 1);
    cQtIntegerSwitchDriver driver("SM Colour", 50, true);
    driver.ReverseLink("Unit Colour", PARAMETER_BASE, 0, 0, false);
    Settle();
    Tick();
    driver.SetValue(300);
    Tick();
    EXPECT_EQ(unit.Received(PARAMETER_BASE), std::vector<tBytes>{{44}});
    EXPECT_EQ(driver.GetIntegerValue(), 44);
}

TEST_F(cDriverFixture, UntickedSwitchSendsNothingOfItsOwn)
{
    cUnitParameterObject unit("Unit Lamp", 1);
    cQtBooleanSwitchDriver driver(nullptr, 50, false);
    driver.setNetObjectName("SM Lamp", false);
    driver.ReverseLink("Unit Lamp", PARAMETER_BASE, 0, 0, false);
    Settle();
    driver.setValue(true);
    Tick();
    Tick();
    EXPECT_TRUE(unit.Received(PARAMETER_BASE).empty());
}

// The program's drivers read their value at a tick only when an edit is to go out, so that a
// program at rest does no work for them: after the first reading, ticks read nothing; an edit is
// read and sent at the next tick; one that nobody can receive yet (its link not made) is read at
// every tick until the link comes, and then goes out.
TEST_F(cDriverFixture, SwitchAndControllerObjectsTickOnlyWhenAnEditIsToGoOut)
{
    cUnitParameterObject unit("Unit Rest", 2);
    unit.Keep(PARAMETER_BASE + 1, vntest::Word(0x1000));
    cQtBooleanSwitchDriver lamp("SM Rest Lamp", 1, true);
    cQtSignalSlotContinuousControllerDriver level("SM Rest Level", 0, 0xFFFF, false, 1, nullptr);
    int lampReads = 0;
    int levelReads = 0;
    QObject::connect(&lamp, &cQtSwitchDriverBase::SwitchRead, [&](int) { ++lampReads; });
    QObject::connect(&level, &cQtSignalSlotContinuousControllerDriver::ControllerValueRead, [&](int) { ++levelReads; });
    level.Link("Unit Rest", PARAMETER_BASE + 1, 0, true);
    Settle();
    Tick();
    EXPECT_EQ(lampReads, 1) << "the first reading";
    const int levelFirst = levelReads; // the synchronised value is read as it arrives, too
    Tick();
    Tick();
    EXPECT_EQ(lampReads, 1) << "nothing to send: no reading";
    EXPECT_EQ(levelReads, levelFirst);

    level.SetNetworkValue(0x4000);
    Tick();
    EXPECT_EQ(levelReads, levelFirst + 1);
    EXPECT_EQ(unit.Received(PARAMETER_BASE + 1), std::vector<tBytes>{vntest::Word(0x4000)});
    Tick();
    EXPECT_EQ(levelReads, levelFirst + 1) << "sent: no more readings";

    // An edit before its link: read at every tick until the link is made, then sent once.
    lamp.setValue(true);
    Tick();
    Tick();
    EXPECT_EQ(lampReads, 3);
    EXPECT_TRUE(unit.Received(PARAMETER_BASE).empty());
    lamp.ReverseLink("Unit Rest", PARAMETER_BASE, 0, 0, false);
    Settle();
    Tick();
    EXPECT_EQ(unit.Received(PARAMETER_BASE), std::vector<tBytes>{{1}});
    const int reads = lampReads;
    Tick();
    Tick();
    EXPECT_EQ(lampReads, reads);
}

} // namespace

} // namespace SwitchDriversTest

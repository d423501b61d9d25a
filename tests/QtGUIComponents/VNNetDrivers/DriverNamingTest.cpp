/*
 * Checks that drivers of six kinds follow one set of rules for the net object behind them, whether
 * the name comes through the constructor or the netObjectName property. A table supplies each
 * kind's factory and the calls that cannot be made through a plain QObject, and the tests run once
 * per entry. Each outcome is read from several sides: the property, the signals in emission order,
 * the trace text and the handle the global registry router gives for the name. The steps of the
 * long test build on each other, so their order matters.
 */
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotListBoxDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotStringDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotSwitchDriver.h"

#include "VNNet/Core/RegistryRouter.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace DriverNamingTest {
namespace {

using vntest::cDriverFixture;
using vntest::cSignalLog;
using vntest::cTraceCapture;
using vntest::cUnitParameterObject;

// Every driver is named the same way: by QML's property write or by its owner.
struct sKind
{
    // Ends up in the test's name, so it must be unique in the table and hold only letters, digits
    // or underscores.
    const char* what;
    // A null name makes a driver without a net object.
    std::function<std::unique_ptr<QObject>(const char* name)> make;
    const char* nameSignal;                // null: the string driver announces no name
    std::function<void(QObject&)> destroy; // null: the string driver has no DestroyDriver
    std::function<void(QObject&)> link;    // queues one link to "Unit Panel"
};

// DestroyDriver is not reachable through QObject, so the entry names the concrete type. The
// static_cast checks nothing at run time: tDriver must be the type that the same entry's make
// creates.
template <typename tDriver>
std::function<void(QObject&)> Destroy()
{
    return [](QObject& d) { static_cast<tDriver&>(d).DestroyDriver(); };
}
// Serves the kinds that share cSwitchBaseDriver. A driver of another type makes the reference cast
// throw std::bad_cast.
std::function<void(QObject&)> LinkSwitch()
{
    return [](QObject& d) { dynamic_cast<cSwitchBaseDriver&>(d).Link("Unit Panel", PARAMETER_BASE, 0, 1, true); };
}

// The signal texts are compared with what cSignalLog prints, so spelling counts: the controller's
// begins with a capital N.
const sKind kKinds[] = {
    {"Boolean", [](const char* n) { return std::make_unique<cQtBooleanSwitchDriver>(n, 50, true); },
     "netObjectNameChanged()", Destroy<cQtBooleanSwitchDriver>(), LinkSwitch()},
    {"Integer", [](const char* n) { return std::make_unique<cQtIntegerSwitchDriver>(nullptr, n, 50, true); },
     "netObjectNameChanged()", Destroy<cQtIntegerSwitchDriver>(), LinkSwitch()},
    {"SignalSlot", [](const char* n) { return std::make_unique<cQtSignalSlotSwitchDriver>(n, 50, true); },
     "netObjectNameChanged()", Destroy<cQtSignalSlotSwitchDriver>(), LinkSwitch()},
    {"ListBox",
     [](const char* n) {
         return std::make_unique<cQtSignalSlotListBoxDriver>(nullptr, n, QList<UBYTE>{1, 2}, 50);
     },
     "netObjectNameChanged()", Destroy<cQtSignalSlotListBoxDriver>(), LinkSwitch()},
    {"Controller",
     [](const char* n) { return std::make_unique<cQtSignalSlotContinuousControllerDriver>(n, 0, 100, false, 50); },
     "NetObjectNameChanged()", Destroy<cQtSignalSlotContinuousControllerDriver>(),
     [](QObject& d) {
         static_cast<cQtSignalSlotContinuousControllerDriver&>(d).Link("Unit Panel", PARAMETER_BASE, 0, true);
     }},
    {"String", [](const char* n) { return std::make_unique<cQtSignalSlotStringDriver>(n); }, nullptr, nullptr, nullptr},
};

// cDriverFixture derives from plain ::testing::Test, so the parameter comes in through
// WithParamInterface instead of TestWithParam.
class DriverNaming : public cDriverFixture, public ::testing::WithParamInterface<sKind>
{
protected:
    UWORD Handle(const char* name) const { return gRegistryRouter->GetHandle(name); }
    // What the router answers for a name that no object holds.
    static constexpr UWORD kNone = 0xFFFF;
};

TEST_P(DriverNaming, MakesReplacesAndDeletesItsObjectUnderTheGivenName)
{
    const sKind& kind = GetParam();
    // Occupies its name for the whole test; declared before the driver, it is also destroyed after
    // it.
    cUnitParameterObject taken("SM Taken", 1);
    std::unique_ptr<QObject> driver = kind.make(nullptr);
    cSignalLog log(driver.get());
    // For the string driver this is an empty list, which is what Take() returns when nothing was
    // emitted.
    const QStringList named = kind.nameSignal ? QStringList{kind.nameSignal} : QStringList{};

    EXPECT_EQ(driver->property("netObjectName").toString(), QString());
    driver->setProperty("netObjectName", QString());
    EXPECT_EQ(driver->property("netObjectName").toString(), QString()) << "an empty name is ignored";

    // setProperty returns true only for a declared property, so this also rules out a dynamic one
    // made on the fly.
    ASSERT_TRUE(driver->setProperty("netObjectName", QStringLiteral("SM Driver A")));
    // Covers the empty write above too: a signal from it would show up here as an extra entry.
    EXPECT_EQ(log.Take(), named);
    EXPECT_EQ(driver->property("netObjectName").toString(), QStringLiteral("SM Driver A"));
    const UWORD first = Handle("SM Driver A");
    EXPECT_NE(first, kNone);

    // The name it has already: nothing changes, links to the object stay good.
    driver->setProperty("netObjectName", QStringLiteral("SM Driver A"));
    EXPECT_EQ(log.Take(), QStringList());
    EXPECT_EQ(Handle("SM Driver A"), first);

    // A name the registry refuses leaves the working object in place.
    cTraceCapture refused;
    driver->setProperty("netObjectName", QStringLiteral("SM Taken"));
    const QString refusedReport = refused.Stop();
    EXPECT_TRUE(refusedReport.contains("Net object name is not unique")) << refusedReport.toStdString();
    EXPECT_EQ(log.Take(), QStringList());
    EXPECT_EQ(driver->property("netObjectName").toString(), QStringLiteral("SM Driver A"));
    EXPECT_EQ(Handle("SM Driver A"), first);
    EXPECT_EQ(Handle("SM Taken"), taken.GetHandle());

    // A second name: the first object goes, so that nothing is left calling the driver.
    cTraceCapture second;
    driver->setProperty("netObjectName", QStringLiteral("SM Driver B"));
    // The replacement is reported in the trace although it succeeds.
    EXPECT_TRUE(second.Stop().contains("Driver already has a net object"));
    EXPECT_EQ(log.Take(), named);
    EXPECT_EQ(Handle("SM Driver A"), kNone);
    EXPECT_NE(Handle("SM Driver B"), kNone);
    EXPECT_EQ(driver->property("netObjectName").toString(), QStringLiteral("SM Driver B"));

    // The string driver skips this block and keeps "SM Driver B"; calling its empty functions
    // would throw std::bad_function_call.
    if (kind.destroy) {
        kind.destroy(*driver);
        EXPECT_EQ(Handle("SM Driver B"), kNone);
        EXPECT_EQ(driver->property("netObjectName").toString(), QString());
        // Without an object no link is queued.
        cTraceCapture unlinked;
        kind.link(*driver);
        unlinked.Stop();
        EXPECT_EQ(LinksRequested(), 0u);
        // A destroyed driver can be named again, and the same link call now raises the count from
        // 0 to 1.
        driver->setProperty("netObjectName", QStringLiteral("SM Driver C"));
        kind.link(*driver);
        EXPECT_EQ(LinksRequested(), 1u);
        EXPECT_NE(Handle("SM Driver C"), kNone);
    }
    // The log still points at the driver, so Take() must not be called from here on. The string
    // driver gives up B here and the other kinds C, hence both checks.
    driver.reset();
    EXPECT_EQ(Handle("SM Driver B"), kNone);
    EXPECT_EQ(Handle("SM Driver C"), kNone);
    Tick(); // nothing polls a deleted driver
}

TEST_P(DriverNaming, ANameGivenAtConstructionMakesTheObject)
{
    const sKind& kind = GetParam();
    std::unique_ptr<QObject> driver = kind.make("SM Made Named");
    EXPECT_NE(Handle("SM Made Named"), kNone);
    EXPECT_EQ(driver->property("netObjectName").toString(), QStringLiteral("SM Made Named"));
    driver.reset();
    EXPECT_EQ(Handle("SM Made Named"), kNone);
}

// Yields names such as Kinds/DriverNaming.ANameGivenAtConstructionMakesTheObject/Boolean.
INSTANTIATE_TEST_SUITE_P(Kinds, DriverNaming, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<sKind>& info) { return std::string(info.param.what); });

} // namespace

} // namespace DriverNamingTest

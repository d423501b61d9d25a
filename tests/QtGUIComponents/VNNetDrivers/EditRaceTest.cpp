// A QML edit racing a value from the network, for every driver that keeps its value on both the
// GUI and the Syscall thread: the edit is never lost. The unit object the driver is linked to,
// and a second object subscribed to that unit object, both hear it, and a driver that shows the
// edit shows what the unit holds.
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

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace EditRaceTest {
namespace {

using vntest::cDriverFixture;
using vntest::cFrameworkScope;
using vntest::cRecordingEventLogger;
using vntest::cRecordingNetObject;
using vntest::cRunningFramework;
using vntest::cUnitParameterObject;
using vntest::tBytes;
using vntest::WaitUntil;
using vntest::Word;

constexpr UWORD kParam = PARAMETER_BASE;

/// One family of drivers: how QML writes it, what it shows, how its value travels, and the
/// signal it emits when the network writes it (where the controller reads it back next).
struct sKind
{
    const char* what;
    std::function<std::unique_ptr<QObject>(const char* name)> make;
    std::function<void(QObject&, int)> edit;
    std::function<int(const QObject&)> shown;
    std::function<tBytes(int)> wire;
    std::function<QMetaObject::Connection(QObject&, std::function<void()>)> onNetworkWrite;
    // The unit's starting value, the edit and the value that races it: all different, except
    // where a Boolean has only two.
    int start;
    int edit1;
    int raced;
};

tBytes Byte(int value)
{
    return {UBYTE(value)};
}

template <typename tDriver, typename tSignal>
QMetaObject::Connection Once(QObject& driver, tSignal signal, std::function<void()> action)
{
    auto fired = std::make_shared<bool>(false);
    return QObject::connect(static_cast<tDriver*>(&driver), signal, [fired, action] {
        if (!*fired) {
            *fired = true;
            action();
        }
    });
}

void Link(QObject& driver, const char* unit, bool bothWays = true)
{
    if (auto* controller = dynamic_cast<cContinuousControllerDriver*>(&driver))
        controller->Link(unit, kParam, 0, bothWays);
    else
        dynamic_cast<cSwitchBaseDriver&>(driver).Link(unit, kParam, 0, 1, bothWays);
}

/// subscriber subscribes to the parameter of source; both ways (with the source's value at once)
/// when asked.
void Subscribe(const char* subscriber, const char* source, bool bothWays = false)
{
    sParameterLinkingCommand command;
    command.SetSourcePath(source);
    command.SourceParam = kParam;
    command.SetDestinationPath(subscriber);
    command.DestParam = kParam;
    command.Sync = bothWays ? 1 : 0;
    gSystemBuilder->AddLinkCommandToList(command, bothWays);
}

using C = cQtSignalSlotContinuousControllerDriver;
using B = cQtBooleanSwitchDriver;
using I = cQtIntegerSwitchDriver;
using S = cQtSignalSlotSwitchDriver;
using L = cQtSignalSlotListBoxDriver;

const sKind kKinds[] = {
    {"Controller", [](const char* name) { return std::make_unique<C>(name, 0, 1000, false, 50, nullptr); },
     [](QObject& d, int v) { static_cast<C&>(d).SetNetworkValue(v); },
     [](const QObject& d) { return static_cast<const C&>(d).GetNetworkValue(); }, [](int v) { return Word(UWORD(v)); },
     [](QObject& d, std::function<void()> a) { return Once<C>(d, &C::ValuePropertyChanged, std::move(a)); }, 100, 500,
     250},
    {"Boolean", [](const char* name) { return std::make_unique<B>(name, 50, true, nullptr); },
     [](QObject& d, int v) { static_cast<B&>(d).setValue(v != 0); },
     [](const QObject& d) { return int(static_cast<const B&>(d).GetValue()); }, Byte,
     [](QObject& d, std::function<void()> a) { return Once<B>(d, &B::ValuePropertyChanged, std::move(a)); }, 0, 1, 0},
    {"Integer", [](const char* name) { return std::make_unique<I>(name, 50, true, nullptr); },
     [](QObject& d, int v) { static_cast<I&>(d).SetValue(v); },
     [](const QObject& d) { return static_cast<const I&>(d).GetIntegerValue(); }, Byte,
     [](QObject& d, std::function<void()> a) { return Once<I>(d, &I::ValueChanged, std::move(a)); }, 3, 5, 7},
    {"SignalSlot", [](const char* name) { return std::make_unique<S>(name, 50, true); },
     [](QObject& d, int v) { static_cast<S&>(d).SetValue(v); },
     [](const QObject& d) { return static_cast<const S&>(d).GetIntegerValue(); }, Byte,
     [](QObject& d, std::function<void()> a) { return Once<S>(d, &S::ValuePropertyChanged, std::move(a)); }, 3, 5, 7},
    {"ListBox",
     [](const char* name) {
         return std::make_unique<L>(nullptr, name, QList<UBYTE>{0, 1, 2}, 50);
     },
     [](QObject& d, int v) { static_cast<L&>(d).SetValue(v); },
     [](const QObject& d) { return static_cast<const L&>(d).GetValueByte(); }, Byte,
     [](QObject& d, std::function<void()> a) { return Once<L>(d, &L::CurrentIndexChanged, std::move(a)); }, 2, 1, 0},
};

std::string KindName(const sKind& kind)
{
    return kind.what;
}

// ---------------------------------------------------------------------------------------------
// Each race at its exact moment, the test thread playing both threads

enum class eRace
{
    // The link's answer has arrived, the edit is made before the object's first tick.
    EditBeforeTheFirstTick,
    // The edit lands while the object reads the unit's value back (on the Syscall thread, between
    // its write into the driver and its reading of the driver).
    EditDuringTheReadBack,
    // The edit waits for the tick when the unit's value arrives.
    UnitsValueWhileTheEditWaits,
};

const char* RaceName(eRace race)
{
    switch (race) {
    case eRace::EditBeforeTheFirstTick: return "EditBeforeTheFirstTick";
    case eRace::EditDuringTheReadBack: return "EditDuringTheReadBack";
    case eRace::UnitsValueWhileTheEditWaits: break;
    }
    return "UnitsValueWhileTheEditWaits";
}

class EditRaces : public cDriverFixture, public ::testing::WithParamInterface<std::tuple<sKind, eRace>>
{
protected:
    cUnitParameterObject mUnit{"Unit Panel", 1};
    cUnitParameterObject mMirror{"Unit Mirror", 1}; // another client of the unit's parameter
};

TEST_P(EditRaces, TheEditReachesTheUnitAndItsOtherSubscriber)
{
    const auto& [kind, race] = GetParam();
    // The racing value must change what the driver shows (or the network's write announces
    // nothing to hook), and the edit must differ from it: a Boolean, with two values only, edits
    // back to the unit's starting value in the read-back race.
    const int raced = race == eRace::EditDuringTheReadBack && kind.raced == kind.start ? kind.edit1 : kind.raced;
    const int edit = raced == kind.edit1 ? kind.start : kind.edit1;
    const int later = edit == kind.start ? raced : kind.start; // the unit's value after the race
    mUnit.Keep(kParam, kind.wire(kind.start));
    std::unique_ptr<QObject> driver = kind.make("SM Race Driver");
    EXPECT_FALSE(driver->property("answered").toBool());
    Link(*driver, "Unit Panel");
    Subscribe("Unit Mirror", "Unit Panel");
    Settle();
    ASSERT_EQ(kind.shown(*driver), kind.start) << "the link brought the unit's value";
    EXPECT_TRUE(driver->property("answered").toBool());

    switch (race) {
    case eRace::EditBeforeTheFirstTick: kind.edit(*driver, edit); break;
    case eRace::EditDuringTheReadBack:
        Tick();
        // A structured binding is captured through a reference of its own (C++17).
        kind.onNetworkWrite(*driver, [&, &kind = kind] { kind.edit(*driver, edit); });
        mUnit.Change(kParam, kind.wire(raced));
        cFrameworkScope::PollAll();
        break;
    case eRace::UnitsValueWhileTheEditWaits:
        Tick();
        kind.edit(*driver, edit);
        mUnit.Change(kParam, kind.wire(raced));
        cFrameworkScope::PollAll();
        break;
    }
    EXPECT_EQ(kind.shown(*driver), edit) << "the driver shows the edit";
    Tick();
    EXPECT_EQ(mUnit.Kept(kParam), kind.wire(edit)) << "the unit holds the edit";
    EXPECT_EQ(mMirror.Kept(kParam), kind.wire(edit)) << "the unit's other client heard it";
    EXPECT_EQ(kind.shown(*driver), edit);
    // Sent once, and the unit's values are shown again afterwards.
    const size_t sent = mUnit.Received(kParam).size();
    Tick();
    EXPECT_EQ(mUnit.Received(kParam).size(), sent);
    mUnit.Change(kParam, kind.wire(later));
    cFrameworkScope::PollAll();
    EXPECT_EQ(kind.shown(*driver), later);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EditRaces,
    ::testing::Combine(::testing::ValuesIn(kKinds),
                       ::testing::Values(eRace::EditBeforeTheFirstTick, eRace::EditDuringTheReadBack,
                                         eRace::UnitsValueWhileTheEditWaits)),
    [](const auto& info) { return KindName(std::get<0>(info.param)) + RaceName(std::get<1>(info.param)); });

// An edit while the link is still being made (the driver's object has no subscriber yet) is kept
// until the unit is there to hear it, rather than sent to nobody and replaced by the link's answer.
TEST_F(cDriverFixture, AnEditBeforeTheLinkIsMadeReachesTheUnit)
{
    for (const sKind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        cUnitParameterObject unit("Unit Panel", 1);
        unit.Keep(kParam, kind.wire(kind.start));
        std::unique_ptr<QObject> driver = kind.make("SM Race Driver");
        Tick();
        kind.edit(*driver, kind.edit1);
        Tick();
        Link(*driver, "Unit Panel");
        Settle();
        EXPECT_EQ(kind.shown(*driver), kind.edit1);
        Tick();
        EXPECT_EQ(unit.Kept(kParam), kind.wire(kind.edit1));
        driver.reset();
    }
}

// A driver that only follows the unit (a one-way link) has nobody to send an edit to: the unit's
// next value replaces it rather than being refused for an edit that can never go out.
TEST_F(cDriverFixture, AnEditNobodyCanHearGivesWayToTheUnitsValue)
{
    for (const sKind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        cUnitParameterObject unit("Unit Panel", 1);
        unit.Keep(kParam, kind.wire(kind.start));
        std::unique_ptr<QObject> driver = kind.make("SM Race Driver");
        Link(*driver, "Unit Panel", false);
        Settle();
        Tick();
        kind.edit(*driver, kind.edit1);
        Tick();
        unit.Change(kParam, kind.wire(kind.raced));
        cFrameworkScope::PollAll();
        EXPECT_EQ(kind.shown(*driver), kind.raced);
        EXPECT_TRUE(unit.Received(kParam).empty());
        driver.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// A text sent from the editor and one arriving from the unit: the announcement of the arriving
// one reaches the GUI thread through its event queue, possibly after the editor's text has gone
// out; it must not replace the text the unit now holds.

/// Waits for a condition without running the event loop, so that queued slots stay queued.
bool HoldsWithoutEvents(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(StringDriverRace, ATextOvertakenByTheEditorsTextIsNotShown)
{
    cRecordingEventLogger logger;
    cRunningFramework framework(false);
    auto unit = MakeNetObject<cUnitParameterObject>("Unit Name", 1);
    unit->Keep(kParam, {'A', 0});
    auto driver = std::make_unique<cQtSignalSlotStringDriver>("SM Name Driver");
    Subscribe("SM Name Driver", "Unit Name", true);
    ASSERT_TRUE(WaitUntil([&] { return driver->GetValue() == QStringLiteral("A"); }));

    // The Syscall thread takes the unit's text; before its announcement is delivered here, the
    // user types another, which goes out at once.
    unit->Change(kParam, {'U', 'n', 'i', 't', 0});
    ASSERT_TRUE(HoldsWithoutEvents([&] { return driver->GetNetObject()->GetText() == QStringLiteral("Unit"); }));
    driver->SetValue(QStringLiteral("Edit"));
    EXPECT_TRUE(WaitUntil([&] { return unit->Kept(kParam) == tBytes{'E', 'd', 'i', 't', 0}; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(driver->GetValue(), QStringLiteral("Edit"));

    // A later text of the unit is shown.
    unit->Change(kParam, {'L', 'a', 't', 'e', 'r', 0});
    EXPECT_TRUE(WaitUntil([&] { return driver->GetValue() == QStringLiteral("Later"); }));

    driver.reset();
    cPollLockGuard lock;
    unit.reset();
}

// ---------------------------------------------------------------------------------------------
// The same with the program's threads: the Syscall thread dispatching, the tick driver ticking
// every 20 ms, another client changing the unit's value on a thread of its own while the test
// thread, playing the GUI thread, edits.

/// Waits until every object on the tick list has had a tick since the call, so that what the
/// last ones sent has been delivered.
void WaitForTicks()
{
    auto probe = MakeNetObject<cRecordingNetObject>("Race Tick Probe", 0, true);
    EXPECT_TRUE(WaitUntil([&] { return probe->Ticks() >= 2; }));
    cPollLockGuard lock;
    probe.reset();
}

class EditsWithThreads : public ::testing::TestWithParam<sKind>
{
protected:
    static constexpr int kRounds = 40;

    /// Starts the other client's change and the edit together, each after a short random spin.
    void Race(const sKind& kind, QObject& driver, cUnitParameterObject& unit, int raced, int edit, std::mt19937& random)
    {
        std::atomic<bool> go{false};
        const int clientSpin = int(random() % 2000);
        const int guiSpin = int(random() % 2000);
        std::thread client([&] {
            while (!go.load()) { }
            for (volatile int i = 0; i < clientSpin; ++i) { }
            unit.Change(kParam, kind.wire(raced));
        });
        go.store(true);
        for (volatile int i = 0; i < guiSpin; ++i) { }
        kind.edit(driver, edit);
        client.join();
    }

    cRecordingEventLogger mLogger;
    cRunningFramework mFramework{true};
};

TEST_P(EditsWithThreads, EveryEditReachesTheUnitAndItsOtherSubscriber)
{
    const sKind& kind = GetParam();
    std::mt19937 random(20u);
    auto unit = MakeNetObject<cUnitParameterObject>("Unit Panel", 1);
    auto mirror = MakeNetObject<cUnitParameterObject>("Unit Mirror", 1);
    unit->Keep(kParam, kind.wire(kind.start));
    Subscribe("Unit Mirror", "Unit Panel");

    // How often an object received value.
    const auto heard = [](const cUnitParameterObject& object, const tBytes& value) {
        int times = 0;
        for (const tBytes& received : object.Received(kParam))
            times += received == value ? 1 : 0;
        return times;
    };
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Half the rounds with a new driver, whose link and first tick race the edit as well.
        const bool fresh = round % 2 == 0;
        std::unique_ptr<QObject> driver = kind.make("SM Race Driver");
        Link(*driver, "Unit Panel");
        if (!fresh) {
            ASSERT_TRUE(WaitUntil([&] { return driver->property("answered").toBool(); }));
            WaitForTicks();
        }
        const int edit = kind.edit1;
        const int unitHeard = heard(*unit, kind.wire(edit));
        const int mirrorHeard = heard(*mirror, kind.wire(edit));
        Race(kind, *driver, *unit, kind.raced, edit, random);
        EXPECT_TRUE(WaitUntil([&] { return heard(*unit, kind.wire(edit)) > unitHeard; })) << "the unit hears the edit";
        EXPECT_TRUE(WaitUntil([&] { return heard(*mirror, kind.wire(edit)) > mirrorHeard; }))
            << "and so does its other client";
        WaitForTicks();
        // A driver that shows the edit shows what the unit holds. (Where the unit's value and the
        // edit cross on their ways, the driver shows the unit's earlier value: nothing tells it
        // that the unit applied the edit after sending it.)
        if (kind.shown(*driver) == edit)
            EXPECT_EQ(unit->Kept(kParam), kind.wire(edit));
        else
            EXPECT_EQ(kind.shown(*driver), kind.raced);
        driver.reset();
        WaitUntil([] { return !gSystemBuilder->IsBusy(); });
        {
            cPollLockGuard lock;
            unit->Keep(kParam, kind.wire(kind.start));
        }
    }
    cPollLockGuard lock;
    mirror.reset();
    unit.reset();
}

INSTANTIATE_TEST_SUITE_P(Kinds, EditsWithThreads, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return KindName(info.param); });

// A key's driver with the program's threads: each click is a press and a release at once on this
// thread, wherever the Syscall thread's 20 ms tick falls; the unit hears every click as a press and
// then a release, and the key shows itself let go.
TEST(KeyClicksWithThreads, EveryClickIsOnePressAndThenOneRelease)
{
    constexpr int kClicks = 20;
    cRecordingEventLogger logger;
    cRunningFramework framework{true};
    auto unit = MakeNetObject<cUnitParameterObject>("Unit Key", 1);
    unit->Keep(kParam, {0});
    auto key = std::make_unique<cQtBooleanSwitchDriver>("SM Race Key", 50, true);
    key->SetMomentary(true);
    Link(*key, "Unit Key");
    ASSERT_TRUE(WaitUntil([&] { return key->answered(); }));
    WaitForTicks();
    std::mt19937 random(7u);
    std::vector<tBytes> expected;
    for (int click = 0; click < kClicks; ++click) {
        SCOPED_TRACE(click);
        key->setValue(true);
        const int spin = int(random() % 20000);
        for (volatile int i = 0; i < spin; ++i) { }
        key->setValue(false);
        ASSERT_TRUE(WaitUntil([&] { return !key->GetValue() && !key->EditPending(); }));
        expected.push_back({1});
        expected.push_back({0});
    }
    WaitForTicks();
    EXPECT_EQ(unit->Received(kParam), expected);
    key.reset();
    cPollLockGuard lock;
    unit.reset();
}

} // namespace

} // namespace EditRaceTest

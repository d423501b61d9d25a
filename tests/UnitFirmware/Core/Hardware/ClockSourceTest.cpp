// The audio clock source: "Audio Clock Source" with its stored choice and scene block, the
// driver family (the shared rules, the 64-channel unit's sync lines and USB frames, the 32/16-
// channel units' Port B sync register and PLL status) and the read-only "PLL Locked".
#include "UnitFirmware/Core/Hardware/ClockSource.h"
#include "UnitFirmware/Core/Hardware/Orvel/ClockSourceSelectorDriverOrvel.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ClockSourceSelectorDriverPemble.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqClockControl.h"
#include "VNNet/Controls/SwitchObject.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Hardware/BoardTestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"
#include "tests/support/unit/RecordingGPIODriver.h"

#include <atomic>

namespace ClockSourceTest {
namespace {

using namespace vntest;
using tFrame = cScriptedUSBDevice::tFrame;

/// The shared driver, noting every source it is given.
class cNotingClockDriver : public cClockSourceSelectorDriver
{
public:
    using cClockSourceSelectorDriver::cClockSourceSelectorDriver;
    void SetClkConfigByte(eClockSource source) override
    {
        mGiven.push_back(source);
        cClockSourceSelectorDriver::SetClkConfigByte(source);
    }
    std::vector<ULONG> mGiven;
};

class ClockSourceSelectorTest : public BoardTest
{
};

TEST_F(ClockSourceSelectorTest, AFreshUnitRunsFromItsOwnClockAndIsLockedBeforeAnyTick)
{
    cNotingClockDriver driver(*mStorage);
    EXPECT_TRUE(driver.mGiven.empty()) << "the driver hears of the choice only in Initialise";
    driver.Initialise();
    EXPECT_EQ(driver.mGiven, std::vector<ULONG>{CLOCK_SOURCE_INTERNAL});
    EXPECT_TRUE(driver.IsInternalClock());
    EXPECT_TRUE(driver.GetPLLLocked());
    EXPECT_TRUE(driver.IsUpdatePending());
}

TEST_F(ClockSourceSelectorTest, TheChoiceIsKeptAcrossARestart)
{
    const QString path = mFolder.path() + QStringLiteral("/kept.bin");
    {
        cNonVolatileStorageManager storage(path, 4096, false, true);
        cNotingClockDriver driver(storage);
        Send(*driver.GetClockSourceSelector(), PARAMETER_BASE, {CLOCK_SOURCE_PORT_B});
    }
    cNonVolatileStorageManager storage(path, 4096, false, true);
    cNotingClockDriver driver(storage);
    EXPECT_EQ(driver.GetClockSourceSelector()->GetClockSource(), CLOCK_SOURCE_PORT_B);
    driver.Initialise();
    EXPECT_FALSE(driver.IsInternalClock());
}

// A direct write of the value already kept still reaches the driver and the subscribers; a scene
// carrying it changes nothing and tells nobody; a scene with another value does both, once.
TEST_F(ClockSourceSelectorTest, WritesAndScenesReachTheDriverAndSubscribersAsTheyShould)
{
    cNotingClockDriver driver(*mStorage);
    cClockSourceSelector& selector = *driver.GetClockSourceSelector();
    cRecordingNetObject other("Other Editor", 1);
    selector.AddObjectToInformList(0, other.GetHandle(), PARAMETER_BASE, PARAMETER_BASE, 0, 0, false);

    Send(selector, PARAMETER_BASE, {CLOCK_SOURCE_INTERNAL});
    EXPECT_EQ(driver.mGiven, std::vector<ULONG>{CLOCK_SOURCE_INTERNAL});
    EXPECT_EQ(other.CountReceived(PARAMETER_BASE), 1);

    Send(selector, M_ALL_SET_CURRENT_STORE, {cClockSourceSelector::CLOCK_SOURCE_SELECT_VERSION, 0});
    EXPECT_EQ(driver.mGiven.size(), 1u);
    EXPECT_EQ(other.CountReceived(PARAMETER_BASE), 1);

    Send(selector, M_ALL_SET_CURRENT_STORE, {cClockSourceSelector::CLOCK_SOURCE_SELECT_VERSION, 1});
    EXPECT_EQ(driver.mGiven, (std::vector<ULONG>{CLOCK_SOURCE_INTERNAL, CLOCK_SOURCE_PORT_B}));
    ASSERT_EQ(other.CountReceived(PARAMETER_BASE), 2);
    EXPECT_EQ(other.Received().back().payload, std::vector<UBYTE>{1});

    // Another version, or a block cut short, is refused and changes nothing.
    Send(selector, M_ALL_SET_CURRENT_STORE, {2, 0});
    Send(selector, M_ALL_SET_CURRENT_STORE, {cClockSourceSelector::CLOCK_SOURCE_SELECT_VERSION});
    EXPECT_TRUE(mLog.Contains("cClockSourceSelector - Mismatch version numbers"));
    EXPECT_EQ(selector.GetClockSource(), CLOCK_SOURCE_PORT_B);
    EXPECT_EQ(driver.mGiven.size(), 2u);

    // The block a scene stores, and what a new subscriber is told.
    Send(selector, M_ALL_GET_CURRENT_STORE, {});
    ASSERT_EQ(Received(M_REPLY_OK).size(), 1u);
    EXPECT_EQ(Received(M_REPLY_OK)[0], (std::vector<UBYTE>{1, 1}));
    Subscribe(selector, PARAMETER_BASE, true);
    ASSERT_FALSE(Received(PARAMETER_BASE).empty());
    EXPECT_EQ(Received(PARAMETER_BASE).back(), std::vector<UBYTE>{1});
}

struct sSourceCase
{
    ULONG source;
    bool internal;
    bool locked;
    ULONG syncSource;
    bool reported;
};

void PrintTo(const sSourceCase& c, std::ostream* os)
{
    *os << "source " << c.source;
}

class ClockSourceRules : public BoardTest, public ::testing::WithParamInterface<sSourceCase>
{
};

TEST_P(ClockSourceRules, EachSourceSetsTheClockAndMarksAnUpdate)
{
    const sSourceCase& c = GetParam();
    cClockSourceSelectorDriver driver(*mStorage);
    driver.SetClkConfigByte(eClockSource(c.source));
    EXPECT_EQ(driver.IsInternalClock(), c.internal);
    EXPECT_EQ(driver.GetPLLLocked(), c.locked);
    EXPECT_TRUE(driver.IsUpdatePending());
    EXPECT_EQ(cClockSourceSelectorDriver::GetStageBoxClockSourceFromeClockSource(eClockSource(c.source)), c.syncSource);
    EXPECT_EQ(mLog.Contains("Invalid eClockSource"), c.reported);
}

INSTANTIATE_TEST_SUITE_P(Table, ClockSourceRules,
                         ::testing::Values(sSourceCase{0, true, true, 0, false}, sSourceCase{1, false, false, 1, false},
                                           sSourceCase{2, false, false, 2, false},
                                           sSourceCase{7, true, true, 0, true}));

// ---- The 64-channel driver ----

class OrvelClockDriverTest : public BoardTest
{
protected:
    void Tick(int times)
    {
        for (int i = 0; i < times; ++i)
            mDriver->TickEvent();
    }

    std::atomic<UBYTE> mPLLAnswer{0}; // read by the device's thread
    sUSBBench mUSB{RespondingWith([this](const tFrame& frame) {
        return frame == tFrame{0x00, 0x03, 0x0E} ? tFrame{mPLLAnswer.load()} : tFrame{};
    })};
    cRecordingGPIODriver mGPIO;
    std::unique_ptr<cClockSourceSelectorDriverOrvel> mDriver =
        std::make_unique<cClockSourceSelectorDriverOrvel>(mUSB.File(), &mGPIO, *mStorage);
};

TEST_F(OrvelClockDriverTest, TheTetherSourceSetsTheSyncLinesAndGoesOutOnTheNextTick)
{
    ASSERT_NE(mUSB.File(), nullptr);
    mDriver->SetClkConfigByte(CLOCK_SOURCE_TETHER);
    EXPECT_TRUE(mGPIO.Output(HW_GPIO_18));
    EXPECT_TRUE(mGPIO.Output(HW_GPIO_19));
    EXPECT_FALSE(mGPIO.Output(HW_GPIO_20));
    EXPECT_TRUE(mUSB.mDevice.Frames().empty()) << "nothing before the tick";
    Tick(1);
    EXPECT_EQ(mUSB.Frames(1), (std::vector<tFrame>{{0x00, 0x04, 0x10, 0x00}}));
    EXPECT_FALSE(mDriver->IsUpdatePending());

    // Port B sync: the lines go off again; the internal clock sends 01.
    mDriver->SetClkConfigByte(CLOCK_SOURCE_PORT_B);
    EXPECT_FALSE(mGPIO.Output(HW_GPIO_18));
    EXPECT_FALSE(mGPIO.Output(HW_GPIO_19));
    mDriver->SetClkConfigByte(CLOCK_SOURCE_INTERNAL);
    Tick(1);
    EXPECT_EQ(mUSB.Frames(2).back(), (tFrame{0x00, 0x04, 0x10, 0x01})) << "two changes before a tick go once";
}

// Every 25th tick an external clock asks the PLL and shows its answer on the lock lamp (line 17);
// the internal clock only lights the lamp.
TEST_F(OrvelClockDriverTest, TheLockIsAskedEvery25TicksOnAnExternalClock)
{
    ASSERT_NE(mUSB.File(), nullptr);
    mDriver->SetClkConfigByte(CLOCK_SOURCE_PORT_B);
    Tick(1); // the setting
    mUSB.Frames(1);
    mUSB.mDevice.ClearFrames();
    mPLLAnswer = 3;
    Tick(24);
    EXPECT_TRUE(mUSB.mDevice.Frames().empty());
    EXPECT_FALSE(mDriver->IsPLLQuerySent());
    Tick(1);
    EXPECT_EQ(mUSB.Frames(1), (std::vector<tFrame>{{0x00, 0x03, 0x0E}}));
    EXPECT_TRUE(mDriver->GetPLLLocked());
    EXPECT_TRUE(mGPIO.Output(HW_GPIO_17));

    mPLLAnswer = 1;
    Tick(25);
    EXPECT_FALSE(mDriver->GetPLLLocked());
    EXPECT_FALSE(mGPIO.Output(HW_GPIO_17));

    mDriver->SetClkConfigByte(CLOCK_SOURCE_INTERNAL);
    Tick(1 + 25);
    EXPECT_EQ(mUSB.Frames(3).size(), 3u) << "the setting only, no further query";
    EXPECT_TRUE(mGPIO.Output(HW_GPIO_17));
    mDriver.reset();
    EXPECT_FALSE(mGPIO.Output(HW_GPIO_17)) << "the lamp goes off with the driver";
}

class OfflineClockDriverTest : public BoardTest
{
};

TEST_F(OfflineClockDriverTest, WithoutADeviceNothingIsSentAndTheStateStillMoves)
{
    cRecordingGPIODriver gpio;
    cClockSourceSelectorDriverOrvel driver(nullptr, &gpio, *mStorage);
    driver.SetClkConfigByte(CLOCK_SOURCE_PORT_B);
    for (int i = 0; i < 26; ++i)
        driver.TickEvent();
    EXPECT_FALSE(driver.IsUpdatePending());
    EXPECT_TRUE(driver.IsPLLQuerySent());
    EXPECT_FALSE(driver.GetPLLLocked());
    EXPECT_FALSE(mLog.Contains("Error Tx File"));
}

// ---- The 32/16-channel driver ----

class PembleClockDriverTest : public BoardTest
{
protected:
    ULONG Register(ULONG offset) const { return mMapper.Read<ULONG>(cZynqClockControl::kRegisterBase + offset); }
    void Tick(int times)
    {
        for (int i = 0; i < times; ++i)
            mDriver.TickEvent();
    }

    cHeapMemoryMapper mMapper;
    cZynqClockControl mClockControl{nullptr, mMapper};
    cClockSourceSelectorDriverPemble mDriver{*mStorage, &mClockControl};
};

TEST_F(PembleClockDriverTest, PortBSyncIsARegisterAndTheTetherIsRefused)
{
    ASSERT_TRUE(mClockControl.IsMapped());
    mDriver.SetClkConfigByte(CLOCK_SOURCE_PORT_B);
    EXPECT_EQ(Register(cZynqClockControl::kSyncFromPortB), 1u);
    mDriver.SetClkConfigByte(CLOCK_SOURCE_TETHER);
    EXPECT_TRUE(mLog.Contains("Invalid clock source - Tether"));
    EXPECT_EQ(Register(cZynqClockControl::kSyncFromPortB), 1u) << "the sync register is left as it was";
    mDriver.SetClkConfigByte(CLOCK_SOURCE_INTERNAL);
    EXPECT_EQ(Register(cZynqClockControl::kSyncFromPortB), 0u);
}

TEST_F(PembleClockDriverTest, ThePLLStatusIsReadEvery25Ticks)
{
    mDriver.SetClkConfigByte(CLOCK_SOURCE_PORT_B);
    EXPECT_FALSE(mDriver.GetPLLLocked());
    mMapper.Write<ULONG>(cZynqClockControl::kRegisterBase + cZynqClockControl::kPLLStatus, 0x80);
    Tick(24);
    EXPECT_FALSE(mDriver.GetPLLLocked());
    EXPECT_FALSE(mDriver.IsUpdatePending());
    Tick(1);
    EXPECT_TRUE(mDriver.GetPLLLocked());
    mMapper.Write<ULONG>(cZynqClockControl::kRegisterBase + cZynqClockControl::kPLLStatus, 0x7F);
    Tick(25);
    EXPECT_FALSE(mDriver.GetPLLLocked());
    // The unit's own clock stays locked even where the status register says nothing (as it does
    // on an offline unit, which has no register to read).
    mDriver.SetClkConfigByte(CLOCK_SOURCE_INTERNAL);
    Tick(25);
    EXPECT_TRUE(mDriver.GetPLLLocked());
}

// "PLL Locked" is polled only at a tick after the driver read a change of the lock: it rests
// while the lock stays as it was, and a change still reaches its subscriber at the next tick.
TEST_F(PembleClockDriverTest, PLLLockedRestsUntilTheDriverReadsAChangeOfTheLock)
{
    const auto systemTick = [] {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    };
    mDriver.SetClkConfigByte(CLOCK_SOURCE_PORT_B);
    mMapper.Write<ULONG>(cZynqClockControl::kRegisterBase + cZynqClockControl::kPLLStatus, 0x7F);
    Tick(25);
    ASSERT_FALSE(mDriver.GetPLLLocked());
    cSwitchObject& object = *mDriver.GetPLLStatusDriver()->GetSwitchObject();
    Subscribe(object, M_SWITCH_VALUE, true);
    systemTick();
    EXPECT_EQ(Received(M_SWITCH_VALUE), std::vector<std::vector<UBYTE>>{{0}});
    EXPECT_FALSE(object.TakeTickDue());
    Tick(25); // read again, still unlocked
    EXPECT_FALSE(object.TakeTickDue());

    mMapper.Write<ULONG>(cZynqClockControl::kRegisterBase + cZynqClockControl::kPLLStatus, 0x80);
    Tick(25);
    systemTick();
    EXPECT_EQ(Received(M_SWITCH_VALUE), (std::vector<std::vector<UBYTE>>{{0}, {1}}));
    EXPECT_FALSE(object.TakeTickDue());
}

// ---- "PLL Locked" ----

TEST_F(ClockSourceSelectorTest, PLLLockedFollowsTheDriverAndRefusesWrites)
{
    cClockSourceSelectorDriver driver(*mStorage);
    driver.Initialise();
    cPLLStatusDriver* pll = driver.GetPLLStatusDriver();
    ASSERT_NE(pll, nullptr);
    EXPECT_EQ(pll->ReadSwitch(), 1);
    driver.SetClkConfigByte(CLOCK_SOURCE_PORT_B);
    EXPECT_EQ(pll->ReadSwitch(), 1) << "the last state holds until the PLL is read";
    pll->WriteSwitch(0);
    EXPECT_TRUE(mLog.Contains("PLL Locked should be read only"));
    EXPECT_EQ(pll->ReadSwitch(), 1);
    EXPECT_NE(gRegistryRouter->GetHandle("PLL Locked"), 0xFFFF);
}

} // namespace

} // namespace ClockSourceTest

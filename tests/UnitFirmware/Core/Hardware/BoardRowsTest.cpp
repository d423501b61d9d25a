// The board services inside the offline unit of each size: what the roots make, and what their
// ticks drive (over a heap-backed mapper for the 32/16-channel hardware, with no device for the
// 64-channel unit).
#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Hardware/ClockSource.h"
#include "UnitFirmware/Core/System/DateTimeManager.h"
#include "UnitFirmware/Core/Hardware/EthernetSwitchSetup.h"
#include "UnitFirmware/Core/Hardware/MelvanexModuleDriver.h"
#include "UnitFirmware/Core/Hardware/MixFPGAFastTetherStatusDriver.h"
#include "UnitFirmware/Core/Hardware/MixFPGASensorsDriver.h"
#include "UnitFirmware/Core/Root/Orvel/ZRBoxOrvel.h"
#include "UnitFirmware/Core/Hardware/PSUStatusMonitor.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/ZRBoxPemble.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqClockControl.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqStatusMonitor.h"
#include "UnitFirmware/Core/Features/Playback/PemblePlaybackManager.h"
#include "UnitFirmware/Core/Hardware/RGBLED.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Hardware/BoardTestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"

#include <QtCore/QFile>

namespace BoardRowsTest {
namespace {

using namespace vntest;

// Root objects are made in two steps: the constructor, then Initialise with the name shown for the
// unit. Build does the second step and hands ownership back, so a root never reaches a test half
// set up. Both tests call it with the poll lock held.
std::unique_ptr<cZRBox> Build(std::unique_ptr<cZRBox> root, nVDXUnitType::eVDXUnitType type)
{
    root->Initialise((std::string("Offline ") + cZRBox::ModelName(type)).c_str());
    return root;
}

// Members are destroyed in reverse order, so the root, were it still alive, would go before the
// framework and the log it reports to.
class BoardRows : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The root is taken down under the poll lock, just as it was built. Doing it here rather
        // than in the tests covers an ASSERT that leaves a test early; a test that already reset
        // its root leaves an empty pointer, and the reset then does nothing.
        cPollLockGuard lock;
        mRoot.reset();
    }

    cRecordingEventLogger mLog;
    cFrameworkScope mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
};

TEST_F(BoardRows, TheLargeUnitTicksItsBoardDriversWithoutADevice)
{
    // The unit type must be set before the path is asked for, and the old file must be gone before
    // the root is built. A clock choice stored by an earlier run would otherwise be loaded, and
    // the checks on the internal clock would fail.
    cFileLocations::ConfigureForUnitType(nVDXUnitType::VDX_L_ORVEL);
    QFile::remove(cFileLocations::NonVolatileFilePath());
    {
        // The lock covers construction and Initialise only, and is released before the ticks
        // below.
        cPollLockGuard lock;
        mRoot =
            Build(std::make_unique<cZRBoxOrvel>(nullptr, false, nVDXUnitType::VDX_L_ORVEL), nVDXUnitType::VDX_L_ORVEL);
    }
    auto* root = static_cast<cZRBoxOrvel*>(mRoot.get());
    ASSERT_NE(root->DateTimeDriver(), nullptr);
    ASSERT_NE(root->PSUDriver(), nullptr);
    ASSERT_NE(root->EthernetSwitch(), nullptr);
    ASSERT_NE(root->RGBLEDDriver(), nullptr);
    ASSERT_NE(root->MixFPGASensorsDriver(), nullptr);
    ASSERT_NE(root->AudioCore()->GetLinkStatusDriver(), nullptr);
    ASSERT_NE(root->PlaybackManager(), nullptr);
    cClockSourceSelectorDriver& clock = *root->ClockSourceSelectorDriver();
    EXPECT_TRUE(clock.GetPLLLocked()) << "a fresh unit runs locked from its own clock";
    // Initialise marks the setting as changed, but it waits for a tick to go out.
    EXPECT_TRUE(clock.IsUpdatePending());
    // The audio core told the link LEDs what it knows: no option card, and the echo-cancellation
    // module the probe reports for this size.
    EXPECT_TRUE(root->AudioCore()->GetLinkStatusDriver()->IsChanged());
    EXPECT_TRUE(root->AudioCore()->GetLinkStatusDriver()->IsExpanderPresent());

    // These two calls leave requests that only a tick clears, so the pending checks after the loop
    // have something to prove.
    root->EthernetSwitch()->SetPortEnabledState(true);
    root->RGBLEDDriver()->SetRGBLED(1, 2, 3);
    // The clock setting needs a single tick; the count is set by the sensors, which are first read
    // at tick 250.
    for (int i = 0; i < 250; ++i)
        root->TickEvent();
    EXPECT_FALSE(clock.IsUpdatePending());
    EXPECT_FALSE(root->AudioCore()->GetLinkStatusDriver()->IsChanged());
    EXPECT_FALSE(root->EthernetSwitch()->IsPortChangePending());
    EXPECT_FALSE(root->RGBLEDDriver()->IsPending());
    EXPECT_FALSE(root->PSUDriver()->IsPSU1Good()) << "no device: the inputs read false";
    EXPECT_TRUE(root->MixFPGASensorsDriver()->IsTemperatureValid()) << "the 250th tick read the sensors";
    // The drivers must skip their sends when there is no device, not try them and log a failure.
    EXPECT_FALSE(mLog.Contains("Error Tx File"));
}

TEST_F(BoardRows, TheSmallerUnitsDriveTheirMappedBoardThroughTheirTick)
{
    cFileLocations::ConfigureForUnitType(nVDXUnitType::VDX_M_PEMBLE);
    QFile::remove(cFileLocations::NonVolatileFilePath());
    auto mapper = std::make_unique<cHeapMemoryMapper>();
    // The mapper moves into the root below, so this reference is taken first. It is good only
    // while the root lives, and nothing reads it after the reset at the end.
    cHeapMemoryMapper& memory = *mapper;
    {
        cPollLockGuard lock;
        mRoot = Build(std::make_unique<cZRBoxPemble>(nullptr, false, nVDXUnitType::VDX_M_PEMBLE, std::move(mapper)),
                      nVDXUnitType::VDX_M_PEMBLE);
    }
    auto* root = static_cast<cZRBoxPemble*>(mRoot.get());
    ASSERT_NE(root->ClockControl(), nullptr);
    ASSERT_NE(root->StatusMonitor(), nullptr);
    // The status monitor watches the echo-cancellation module's FPGAs through its driver.
    ASSERT_NE(root->MelvanexModuleDriver(), nullptr);
    EXPECT_EQ(root->StatusMonitor()->GetModuleTemperatureSource(),
              static_cast<cModuleTemperatureSource*>(root->MelvanexModuleDriver()));
    // No tick has run yet, so both register values come from building and initialising the root.
    EXPECT_EQ(memory.Read<ULONG>(cZynqClockControl::kRegisterBase + cZynqClockControl::kStartWord1), 0x20420200u);
    EXPECT_EQ(memory.Read<ULONG>(cZynqClockControl::kRegisterBase + cZynqClockControl::kSyncFromPortB), 0u)
        << "the stored internal clock clears Port B sync";
    // The cast gives null for a missing manager and for one of another type, so one check covers
    // both.
    auto* playback = dynamic_cast<cPemblePlaybackManager*>(root->PlaybackManager());
    ASSERT_NE(playback, nullptr) << "the playback manager plays through the clock control's engine";
    EXPECT_TRUE(root->PSUDriver()->IsPSU1Good());
    EXPECT_FALSE(root->PSUDriver()->IsPSU2Good());

    // The status monitor reads at the first tick; the link register is written on the tick.
    memory.Write<ULONGLONG>(cZynqStatusMonitor::kRegisterBase, ULONGLONG(2500) << 4);
    // 0xFF is a value the tick does not write, so finding 2 afterwards proves that the register
    // was written.
    memory.Write<ULONG>(cPembleMixFPGAFastTetherStatusDriver::kRegisterBase, 0xFF);
    root->TickEvent();
    // The sample 2500, placed above the register's low four bits, must read as 34.45 degrees.
    EXPECT_NEAR(root->StatusMonitor()->GetMainTemperature(), 34.45, 0.01);
    EXPECT_EQ(memory.Read<ULONG>(cPembleMixFPGAFastTetherStatusDriver::kRegisterBase), 2u)
        << "no option card, the echo-cancellation module present";
    // With the tick above this makes 25, the tick at which the PLL status is read. The lock holds
    // because the unit runs from its own clock, although the test never sets the status register.
    for (int i = 0; i < 24; ++i)
        root->TickEvent();
    EXPECT_TRUE(root->ClockSourceSelectorDriver()->GetPLLLocked());

    // The fan loop runs on the system ticks of "PWM Control", here from 34.45 degrees.
    for (int i = 0; i < 200; ++i) {
        // PostTick only queues a system tick and PollAll delivers it, so each round needs both.
        // These ticks are separate from the root's TickEvent.
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    }
    // 34.45 rounds to 34.5: error 40.5, so 205 - (0.8 x 40.5 + 0.0405 - 0.0405) = 172.6, cut to 172.
    EXPECT_EQ(root->ClockControl()->GetFan1Speed(), 172);
    // The register carries the speed times 256, so 172 is stored as 44032, with the low eight bits
    // zero.
    EXPECT_EQ(memory.Read<ULONG>(cZynqClockControl::kRegisterBase + cZynqClockControl::kFan1), 172u * 256);

    {
        cPollLockGuard lock;
        mRoot.reset();
    }
}

} // namespace

} // namespace BoardRowsTest

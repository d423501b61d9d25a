// The unit root over the recording hardware fakes: what it creates and in which order (seen from
// the general-purpose line writes, each of which records the unit objects that exist at that
// moment), the board-id table, the hardware-failure stop, the power-up tick rule and the
// mixer-configuration hooks.
#include "UnitFirmware/Core/Root/ZRBox.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/Audio/Inputs/UnitMicPreInputDriver.h"
#include "UnitFirmware/Core/Hardware/ClockSource.h"
#include "UnitFirmware/Core/System/DateTimeManager.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/QT/FindMe.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ZRBoxTest {
namespace {

using namespace vntest;
using tLog = std::vector<std::string>;

/// The unit objects that exist now, by name, in a fixed listing order.
std::string Existing()
{
    // The list follows the loop's order, not the order of creation, so two snapshots differ only
    // when an object has come or gone. A name the registry does not know is left out, and with
    // none known the text is empty.
    std::string text;
    for (const char* name : {"User Profile Manager", "Mixer Configuration", "Box Identification",
                             "Embedded Scene Recall", "Unit Analogue Input, Number 01", "Unit Scene Manager"})
        if (gRegistryRouter->GetHandle(name) != cRegistryRouter::kInvalidHandle)
            text += std::string(text.empty() ? "" : ", ") + name;
    return text;
}

/// A GPIO driver whose every write records the line and the unit objects existing at that moment.
class cSnapshotGPIODriver : public cRecordingGPIODriver
{
public:
    // Keeps a reference, so the log must outlive the driver. Each test here declares its log
    // before its root, and the root owns the driver.
    explicit cSnapshotGPIODriver(tLog& log)
        : mLog(log)
    {
    }
    void SetGPOState(eHWGPIOIdents ident, bool on) override
    {
        cRecordingGPIODriver::SetGPOState(ident, on);
        mLog.push_back("line " + std::to_string(int(ident)) + (on ? " on: " : " off: ") + Existing());
    }
    // Answers from a public flag, so a test can take the device away after the root is built but
    // before Initialise.
    bool HasDevice() const override { return mHasDevice; }
    bool mHasDevice = true;

private:
    tLog& mLog;
};

/// A clock-source driver that records, as it goes, the unit objects still existing.
class cSnapshotClockSourceDriver : public cClockSourceSelectorDriver
{
public:
    cSnapshotClockSourceDriver(cNonVolatileStorageManager& storage, tLog& log)
        : cClockSourceSelectorDriver(storage)
        , mLog(log)
    {
    }
    // A destructor body runs before its base class is torn down, so the snapshot shows what is
    // left at the moment the root lets go of this driver. That makes the root's teardown order
    // visible in the log.
    ~cSnapshotClockSourceDriver() override { mLog.push_back("clock-source driver deleted: " + Existing()); }

private:
    tLog& mLog;
};

/// A date/time driver that records, as it goes, the unit objects still existing.
class cSnapshotDateTimeDriver : public cZynqDateTimeDriver
{
public:
    explicit cSnapshotDateTimeDriver(tLog& log)
        : mLog(log)
    {
    }
    ~cSnapshotDateTimeDriver() override { mLog.push_back("date/time driver deleted: " + Existing()); }

private:
    tLog& mLog;
};

/// A size variant for tests: the root's constructor, then a hardware layer of recording fakes, the
/// mic-pre driver of the type, the board id and the mixer configuration, as the real variants do.
class cTestZRBox : public cZRBox
{
public:
    // mLog is bound only after the cZRBox constructor has returned, so nothing done in that
    // constructor can reach the log. The hardware layer is built in this body, in an order where
    // each step uses results of the earlier ones.
    cTestZRBox(nVDXUnitType::eVDXUnitType type, tLog& log, eHardwareFailure failure = HW_FAILURE_NONE)
        : cZRBox(false)
        , mLog(log)
    {
        // The suffixes tell which members the base constructor has already filled. The expected
        // entry ends in "; storage" without "; identity": the storage has its image by then, while
        // the identification comes only with Initialise.
        mLog.push_back(std::string("root constructed: ") + Existing() +
                       (mNonVolatileStorage && mNonVolatileStorage->HasImage() ? "; storage" : "") +
                       (mIdentification ? "; identity" : ""));
        // The raw pointer is taken before the move, because the local unique_ptr is empty
        // afterwards. The root's member owns the fake from then on. The GPIO driver below is
        // handled the same way.
        auto spi = std::make_unique<cRecordingSPIMaster>();
        mSPI = spi.get();
        mSPIMaster = std::move(spi);
        auto gpio = std::make_unique<cSnapshotGPIODriver>(log);
        mGPIO = gpio.get();
        mHWGPIODriver = std::move(gpio);
        // Takes both raw pointers, so the SPI and GPIO fakes have to exist first. It turns the
        // unit type into the board id that the next call decodes.
        mMicPreDriver = std::make_unique<cUnitMicPreInputDriver>(mSPI, mGPIO, type);
        SetupUnitType(mMicPreDriver->BoardID());
        mMixerConfiguration = std::make_unique<cMixerConfigurationNonVolatile>(
            *mNonVolatileStorage, this, mNumberOfInputs, mNumberOfMixes, mDefaultZones);
        mClockSourceSelectorDriver = std::make_unique<cSnapshotClockSourceDriver>(*mNonVolatileStorage, log);
        mDateTimeDriver = std::make_unique<cSnapshotDateTimeDriver>(log);
        // Set last, so even a failing case has its whole fake layer built. The failure takes
        // effect in Initialise, which then stops after the identity.
        mHardwareFailure = failure;
        mLog.push_back("hardware layer built: " + Existing());
    }

    void MixerConfigChanged(bool immediate) override
    {
        // Logged before the base class acts, so the entry stands ahead of anything the base call
        // may add to the log.
        mLog.push_back(immediate ? "changed immediate" : "changed");
        cZRBox::MixerConfigChanged(immediate);
    }

    // Has to be called before Initialise, which decides there whether the ready line goes on at
    // once or waits for the ticks.
    void SetPowerUpRecallPending() { mPowerUpRecallPending = true; }
    /// Counted instead of waited for.
    void ReadyDelay() override { ++mReadyDelays; }
    int mReadyDelays = 0;
    cSnapshotGPIODriver* GPIO() const { return mGPIO; }

private:
    tLog& mLog;
    // Both pointers only observe; the root's members own the fakes, so the pointers are good only
    // as long as the root lives.
    cRecordingSPIMaster* mSPI = nullptr;
    cSnapshotGPIODriver* mGPIO = nullptr;
};

// ---- Ordered creation ----

struct sOrderCase
{
    nVDXUnitType::eVDXUnitType type;
    eHardwareFailure failure;
    // The whole log from construction to teardown. It is compared entry by entry, so an
    // additional, absent or reordered line write fails the case.
    tLog expected;
};

class RootCreation : public ::testing::TestWithParam<sOrderCase>
{
protected:
    // As a fixture member the scope is made before the test body and destroyed after it, so the
    // root is built and torn down entirely inside it.
    cFrameworkScope mScope;
};

TEST_P(RootCreation, CreatesItsObjectsInTheirFixedOrder)
{
    const sOrderCase& c = GetParam();
    tLog log;
    // Held by pointer so that the root can be destroyed while the log is still there to be read;
    // the teardown entries are part of the expectation.
    auto root = std::make_unique<cTestZRBox>(c.type, log, c.failure);
    root->Initialise("Offline Test");
    log.push_back("initialised");
    root.reset();
    EXPECT_EQ(log, c.expected);
}

const char* const kConstructed = "root constructed: User Profile Manager; storage";
const char* const kBuilt = "hardware layer built: User Profile Manager, Mixer Configuration";
// "Unit Analogue Input, Number 01" is looked up by Existing() but stands in none of the expected
// texts, so finding it at a recorded moment would fail the case.
const char* const kAll =
    "User Profile Manager, Mixer Configuration, Box Identification, Embedded Scene Recall, Unit Scene Manager";
// The embedded recall outlives the clock-source driver and goes before the date/time driver.
const char* const kClockSourceGone = "clock-source driver deleted: Mixer Configuration, Embedded Scene Recall";
// The mixer configuration outlives both drivers; of the objects listed by Existing(), it alone is
// left here.
const char* const kDateTimeGone = "date/time driver deleted: Mixer Configuration";

INSTANTIATE_TEST_SUITE_P(
    Table, RootCreation,
    ::testing::Values(sOrderCase{nVDXUnitType::VDX_L_ORVEL,
                                 HW_FAILURE_NONE,
                                 {kConstructed, kBuilt, std::string("line 0 on: ") + kAll, "initialised",
                                  std::string("line 0 off: ") + kAll, kClockSourceGone, kDateTimeGone}},
                      sOrderCase{nVDXUnitType::VDX_T_TAVISH,
                                 HW_FAILURE_NONE,
                                 {kConstructed, "line 14 on: User Profile Manager", kBuilt,
                                  std::string("line 0 on: ") + kAll, "initialised", std::string("line 0 off: ") + kAll,
                                  kClockSourceGone, kDateTimeGone}},
                      // A failed hardware layer stops after the identity: the unit never reports itself ready
                      // and has no embedded recall.
                      sOrderCase{nVDXUnitType::VDX_L_ORVEL,
                                 HW_FAILURE_USB_INTERFACE,
                                 {kConstructed, kBuilt, "initialised",
                                  "line 0 off: User Profile Manager, Mixer Configuration, Box Identification",
                                  "clock-source driver deleted: Mixer Configuration", kDateTimeGone}}));

// Step 4: the embedded recall is made after the identity and before the level-sensing manager
// (the registry hands out handles in the order objects are made).
TEST(RootCreationOrder, TheEmbeddedRecallComesBetweenTheIdentityAndTheLevelSensing)
{
    cFrameworkScope scope;
    tLog log;
    cTestZRBox root(nVDXUnitType::VDX_M_PEMBLE, log);
    root.Initialise("Offline VDX-M");
    const UWORD identity = gRegistryRouter->GetHandle("Box Identification");
    const UWORD recall = gRegistryRouter->GetHandle("Embedded Scene Recall");
    const UWORD levelSensing = gRegistryRouter->GetHandle("level Sensing Soft Switch Manager");
    // An invalid handle is still a number and could satisfy a less-than check by chance, so both
    // objects must be found before the handles are compared.
    ASSERT_NE(recall, cRegistryRouter::kInvalidHandle);
    ASSERT_NE(levelSensing, cRegistryRouter::kInvalidHandle);
    EXPECT_LT(identity, recall);
    EXPECT_LT(recall, levelSensing);
}

TEST(RootIdentity, CarriesTypeNameAndModuleAndReadsNoFileWhenNamed)
{
    cFrameworkScope scope;
    tLog log;
    // With a hardware failure Initialise stops right after the identity, so what is checked below
    // is in place without the later steps.
    cTestZRBox root(nVDXUnitType::VDX_M_PEMBLE, log, HW_FAILURE_USB_INTERFACE);
    root.Initialise("Offline VDX-M");
    ASSERT_NE(root.Identification(), nullptr);
    EXPECT_STREQ(root.Identification()->GetUnitName(), "Offline VDX-M");
    EXPECT_EQ(root.Identification()->GetExpansionModuleType(), 63);
    EXPECT_EQ(root.ExpansionModuleType(), 63);
    EXPECT_NE(root.UserProfileManager(), nullptr);
    EXPECT_EQ(root.NonVolatileStorage()->SizeOfSRAM(), 0x200000);
}

// ---- Board ids ----

struct sBoardCase
{
    UBYTE boardId;
    nVDXUnitType::eVDXUnitType type;
    const char* boxType;
    int inputs, mixes, zones, analogue;
    bool line14;
    // Only a part of the trace output; the text around it is not fixed by the test.
    const char* report;
};

/// The root alone with a recording GPIO driver.
class cBareZRBox : public cZRBox
{
public:
    cBareZRBox()
        : cZRBox(false)
    {
        auto gpio = std::make_unique<cRecordingGPIODriver>();
        mGPIO = gpio.get();
        mHWGPIODriver = std::move(gpio);
    }
    cRecordingGPIODriver* mGPIO;
};

class BoardTable : public ::testing::TestWithParam<sBoardCase>
{
};

TEST_P(BoardTable, SetsTypeTextAndCounts)
{
    const sBoardCase& c = GetParam();
    cFrameworkScope scope;
    cBareZRBox root;
    // Started after the root is built, so the captured text belongs to SetupUnitType and not to
    // the constructor.
    cTraceCapture trace;
    root.SetupUnitType(c.boardId);
    const QString output = trace.Stop();
    EXPECT_EQ(root.UnitType(), c.type);
    EXPECT_STREQ(root.BoxType(), c.boxType);
    EXPECT_EQ(root.NumberOfInputs(), c.inputs);
    EXPECT_EQ(root.NumberOfMixes(), c.mixes);
    EXPECT_EQ(root.DefaultZones(), c.zones);
    EXPECT_EQ(root.LocalAnalogueInputs(), c.analogue);
    EXPECT_EQ(root.mGPIO->Writes().size(), c.line14 ? 1u : 0u);
    EXPECT_EQ(root.mGPIO->Output(HW_GPIO_14), c.line14);
    EXPECT_TRUE(output.contains(c.report)) << output.toStdString();
}

// Ids 1 and 2 give the same unit. The ids 32, 40 and 0 all end as "Unknown" with zero counts and
// no line write; only the trace text tells 32 and 40 from 0.
INSTANTIATE_TEST_SUITE_P(
    Table, BoardTable,
    ::testing::Values(sBoardCase{1, nVDXUnitType::VDX_L_ORVEL, "VDX-L-Unit", 64, 64, 52, 12, false, "VDX-L"},
                      sBoardCase{2, nVDXUnitType::VDX_L_ORVEL, "VDX-L-Unit", 64, 64, 52, 12, false, "VDX-L"},
                      sBoardCase{16, nVDXUnitType::VDX_M_PEMBLE, "VDX-M-Unit", 32, 32, 26, 12, true, "VDX-M"},
                      sBoardCase{24, nVDXUnitType::VDX_T_TAVISH, "VDX-T-Unit", 16, 16, 16, 8, true, "VDX-T"},
                      sBoardCase{32, nVDXUnitType::VDX_REAL_HW, "Unknown", 0, 0, 0, 0, false, "Wrong BoardID!"},
                      sBoardCase{40, nVDXUnitType::VDX_REAL_HW, "Unknown", 0, 0, 0, 0, false, "Wrong BoardID!"},
                      sBoardCase{0, nVDXUnitType::VDX_REAL_HW, "Unknown", 0, 0, 0, 0, false, "Unknown Board ID"}));

// ---- Ticks ----

TEST(RootTicks, PowerUpRecallHoldsTheReadyLineFor350Ticks)
{
    cFrameworkScope scope;
    tLog log;
    cTestZRBox root(nVDXUnitType::VDX_L_ORVEL, log);
    root.SetPowerUpRecallPending();
    root.Initialise("Offline VDX-L");
    EXPECT_TRUE(root.GPIO()->Writes().empty()) << "not ready while the recall runs";
    // Counts from 1 to 349, one tick short of the limit; the single tick after the checks is the
    // 350th and switches the line on.
    for (int tick = 1; tick < 350; ++tick)
        root.TickEvent();
    EXPECT_TRUE(root.GPIO()->Writes().empty()) << "349 ticks";
    EXPECT_TRUE(root.IsPowerUpRecallPending());
    root.TickEvent();
    EXPECT_EQ(root.GPIO()->Writes(), (std::vector<cRecordingGPIODriver::tWrite>{{HW_GPIO_0, true}}));
    EXPECT_FALSE(root.IsPowerUpRecallPending());
    // 400 further ticks are more than another full wait of 350, so a counter that started over
    // would show up as a second write.
    for (int tick = 0; tick < 400; ++tick)
        root.TickEvent();
    EXPECT_EQ(root.GPIO()->Writes().size(), 1u) << "switched on once";
}

// ---- The wait before the ready line ----

struct sReadyCase
{
    // Becomes the suffix of the test's name, where GoogleTest allows no spaces or punctuation.
    const char* name;
    bool hasDevice;
    bool powerUpRecall;
    int delays;
    bool readyAtInitialise;
};

class ReadyDelay : public ::testing::TestWithParam<sReadyCase>
{
protected:
    cFrameworkScope mScope;
};

TEST_P(ReadyDelay, IsTakenOnlyWhenTheLinesHaveADeviceAndTheLineGoesOnAfterIt)
{
    const sReadyCase& c = GetParam();
    tLog log;
    cTestZRBox root(nVDXUnitType::VDX_T_TAVISH, log);
    root.GPIO()->mHasDevice = c.hasDevice;
    if (c.powerUpRecall)
        root.SetPowerUpRecallPending();
    root.GPIO()->Clear();
    root.Initialise("Offline Test");
    EXPECT_EQ(root.mReadyDelays, c.delays);
    const bool ready = root.GPIO()->Output(HW_GPIO_0);
    EXPECT_EQ(ready, c.readyAtInitialise);
}

// Without a device the wait is skipped, yet the line still goes on. With a power-up recall pending
// Initialise neither waits nor switches the line, whether there is a device or not.
INSTANTIATE_TEST_SUITE_P(Table, ReadyDelay,
                         ::testing::Values(sReadyCase{"Device", true, false, 1, true},
                                           sReadyCase{"NoDevice", false, false, 0, true},
                                           sReadyCase{"DeviceWithPowerUpRecall", true, true, 0, false},
                                           sReadyCase{"NoDeviceWithPowerUpRecall", false, true, 0, false}),
                         [](const ::testing::TestParamInfo<sReadyCase>& info) { return std::string(info.param.name); });

// ---- Mixer-configuration hooks ----

struct sHookCase
{
    const char* label;
    UBYTE zones;
    UBYTE flag;
    tLog calls;
};

class RootHooks : public ::testing::TestWithParam<sHookCase>
{
};

TEST_P(RootHooks, ZoneChangeReachesTheRootAndIsCommitted)
{
    const sHookCase& c = GetParam();
    cFrameworkScope scope;
    tLog log;
    cTestZRBox root(nVDXUnitType::VDX_M_PEMBLE, log);
    root.Initialise("Offline VDX-M");
    cRecordingNetObject editor("SM Editor", 1);
    // Drops the entries of construction and Initialise, so what remains to compare is the hook
    // calls caused by the message.
    log.clear();

    // 50 bytes in all: the zone count is at index 0, the flag at index 49, and everything between
    // stays zero.
    std::vector<UBYTE> payload(32 + 16 + 2, 0);
    payload[0] = c.zones;
    payload.back() = c.flag;
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetSource(editor.GetHandle());
    message.SetDestination(root.MixerConfiguration()->GetHandle());
    message.SetMethod(4096);
    message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
    SyscallSendMessage(message);
    // Lets the message be handled before the checks; the log and the zone count are read only
    // afterwards.
    cFrameworkScope::PollAll();

    EXPECT_EQ(log, c.calls) << c.label;
    EXPECT_EQ(root.MixerConfiguration()->GetNumberOfZones(), c.zones) << c.label;
}

// Both counts differ from the 26 default zones of a VDX-M, so the zone check cannot pass on an
// unchanged configuration. Flag 1 turns the call into an immediate one, and the 24 zones are still
// taken over.
INSTANTIATE_TEST_SUITE_P(Table, RootHooks,
                         ::testing::Values(sHookCase{"new zone count", 20, 0, {"changed"}},
                                           sHookCase{"reset flag restores nothing", 24, 1, {"changed immediate"}}));

// ---- Discovery announcer ----

TEST(RootFindMe, AnnouncesNameAndVersionOfTheType)
{
    // A static call that needs neither a root nor a framework scope, which is why it can stand
    // before both.
    EXPECT_EQ(cZRBox::FindMeVersionText(nVDXUnitType::VDX_L_ORVEL),
              QStringLiteral(
                  "{\"V\":[\"1\",\"4\",\"1\"], \"N\":\"VDX-L\", \"REV\":\" - Rev. 78129\", \"T\":\"VDX-L-Unit\"}"));
    EXPECT_TRUE(cZRBox::FindMeVersionText(nVDXUnitType::VDX_REAL_HW).contains("\"N\":\"Error\""));

    cFrameworkScope scope;
    tLog log;
    cTestZRBox root(nVDXUnitType::VDX_T_TAVISH, log);
    root.Initialise("Offline VDX-T");
    sFindMeNetwork network;
    // Overrides the ports, and announces only to the loopback address, so the test's announcements
    // stay on this machine.
    network.mQueryPort = 0;
    network.mAnnouncementPort = 0;
    network.mAnnounceTo = {QHostAddress::LocalHost};
    root.CreateFindMe(nVDXUnitType::VDX_T_TAVISH, network);
    ASSERT_NE(root.FindMe(), nullptr);
    // The expected value is put together by the same MakeAnnouncement, so this checks the parts
    // handed to it: the fixed product name, the unit name given to Initialise and the version text
    // of the type.
    EXPECT_EQ(root.FindMe()->GetAnnouncement(),
              cFindMe::MakeAnnouncement(QStringLiteral("Orvel Find"), QStringLiteral("Offline VDX-T"),
                                        cZRBox::FindMeVersionText(nVDXUnitType::VDX_T_TAVISH)));
}

} // namespace

} // namespace ZRBoxTest

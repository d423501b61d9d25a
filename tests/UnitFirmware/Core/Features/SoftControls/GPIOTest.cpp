// The unit's GPIO: "GPIO Manager" over a temporary store (fresh settings, parameters, status
// under the safe flags, sync-ups, refused input, the paging LED following its press switch), and
// the two drivers over the recording SPI master and GPIO driver (the exchange, the line mapping,
// inputs without hardware reading inactive, an input pressing its switch through the manager).
#include "UnitFirmware/Core/Features/SoftControls/GPIODriver.h"
#include "UnitFirmware/Core/Features/SoftControls/GPIOManager.h"
#include "UnitFirmware/Core/Features/SoftControls/LevelSensingSoftSwitches.h"
#include "UnitFirmware/Core/Features/SoftControls/LevelSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/MuteSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/UnitFirmware/Core/Features/SoftControls/SoftControlManagerFixture.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vntest;

namespace GPIOTest {
namespace {

using G = cGPIOManager;
using S = cSoftControlSetting;

// The offline units below keep their files in a temporary home.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

const tBytes kRecall12{0x03, 0x01, 0x00, 0x0C};

class GPIOBench : public tSoftControlManagerTest<G>
{
protected:
    GPIOBench()
        : tSoftControlManagerTest(16, 16)
    {
    }
    void ReleaseUnderLock() override { mDriver.reset(); }
    G& Make() { return tSoftControlManagerTest::Make(G::kInput, UWORD(G::kInput + G::kNumberOfParameters)); }

    std::unique_ptr<cGPIODriver> mDriver;
};

// Fresh: six settings of no function, no switches, two unused LEDs; an input change is only
// passed on; a subscriber of an output without an LED state gets 0. A press setting of input 2
// builds its switch under its name, once for the same setting twice; the settings survive a
// restart.
TEST_F(GPIOBench, FreshSettingsAndParameters)
{
    G& manager = Make();
    for (int line = 0; line < 2; ++line) {
        for (G::eKind kind : {G::PRESS, G::RELEASE, G::LED})
            EXPECT_EQ(manager.GetSetting(kind, line).mFunction, S::UNUSED);
        EXPECT_EQ(manager.GetSwitch(G::PRESS, line), nullptr);
        EXPECT_NE(dynamic_cast<cUnusedSoftLED*>(manager.GetLED(line)), nullptr);
    }
    EXPECT_EQ(AskStatus(), tBytes({1, 0, 0, 0, 0, 0, 0}));
    Send(G::kInput + 1, {1});
    EXPECT_EQ(Heard(G::kInput + 1), std::vector<tBytes>{{1}});
    cRecordingNetObject late("Late", 4);
    {
        cPollLockGuard lock;
        manager.UpdateNewObject(0, late.GetHandle(), 4096, G::kOutput);
    }
    cFrameworkScope::PollAll();
    ASSERT_EQ(late.Received().size(), 1u);
    EXPECT_EQ(late.Received()[0].payload, tBytes{0});

    Send(G::kPress + 1, kRecall12);
    ASSERT_NE(dynamic_cast<cSceneRecallSoftControl*>(manager.GetSwitch(G::PRESS, 1)), nullptr);
    EXPECT_STREQ(manager.GetSwitch(G::PRESS, 1)->GetName(), "GPIO Mgr Soft Switch Press 02 - Type = 03");
    const cSoftSwitchControl* built = manager.GetSwitch(G::PRESS, 1);
    Send(G::kPress + 1, kRecall12);
    EXPECT_EQ(manager.GetSwitch(G::PRESS, 1), built) << "the same setting rebuilds nothing";
    EXPECT_EQ(Heard(G::kPress + 1).size(), 2u) << "each write is passed on";
    EXPECT_EQ(AskStatus(), tBytes({1, 0, 0, 0x03, 0x01, 0x00, 0x0C, 0, 0, 0}));

    {
        cPollLockGuard lock;
        mManager.reset();
    }
    mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 64 * 1024, false, true);
    G& again = Make();
    EXPECT_EQ(again.GetSetting(G::PRESS, 1).mData.mSceneRecall, 12);
}

// Method 14 respects the four safe flags (all set at construction); method 10 applies each
// differing setting and sends it once; refused records and other versions change nothing.
TEST_F(GPIOBench, StatusUnderTheSafeFlagsAndRefusedInput)
{
    G& manager = Make();
    const tBytes block{1, 0x03, 0x01, 0x00, 0x0C, 0, 0, 0, 0, 0};
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, block);
    EXPECT_EQ(manager.GetSetting(G::PRESS, 0).mFunction, S::UNUSED);
    const bool switches[2] = {false, true};
    const bool leds[2] = {true, true};
    {
        cPollLockGuard lock;
        manager.SetSceneFilters(switches, leds);
    }
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, block);
    EXPECT_EQ(manager.GetSetting(G::PRESS, 0).mData.mSceneRecall, 12);
    EXPECT_EQ(Heard(G::kPress + 0), std::vector<tBytes>{kRecall12});
    Send(M_ALL_SET_CURRENT_STORE, block);
    EXPECT_EQ(Heard(G::kPress + 0).size(), 1u) << "equal settings are not sent again";

    struct sCase
    {
        const char* what;
        UWORD method;
        tBytes payload;
        const char* trace;
    } const cases[] = {
        {"version 2", M_ALL_SET_CURRENT_STORE, {2, 0, 0, 0, 0, 0, 0}, "Version number mismatch, Version  = 2"},
        {"a block cut short", M_ALL_SET_CURRENT_STORE, {1, 0, 0, 0, 0}, "line 1 does not read"},
        {"a record cut short", G::kPress + 0, {0x03, 0x01}, "parameter 4100: setting refused"},
        {"an empty input", G::kInput, {}, "input 1: empty message"},
    };
    for (const sCase& c : cases) {
        cExpectErrorTraces trace(c.trace, 1);
        cExpectErrorTraces reader; // the reader's own reports
        Send(c.method, c.payload);
        EXPECT_EQ(manager.GetSetting(G::PRESS, 0).mData.mSceneRecall, 12) << c.what;
        EXPECT_EQ(Heard(G::kPress + 0).size(), 1u) << c.what;
    }
}

// A Paging LED follows press switch n by name; a new press setting rebuilds it with the switch.
// A Layer Change release gets no switch (the manager has no layers).
TEST_F(GPIOBench, APagingLEDFollowsItsNewPressSwitch)
{
    G& manager = Make();
    cUnitSoftControlSetting paging;
    paging.mFunction = S::PAGING;
    Send(G::kLED + 0, Packed(paging));
    EXPECT_STREQ(manager.GetLED(0)->GetName(), "GPIO Mgr Soft LED 01 - Type = 21");
    EXPECT_NE(dynamic_cast<cUnusedSoftLED*>(manager.GetLED(0)), nullptr)
        << "no press switch to follow: a link to it would wait for ever";
    cUnitSoftControlSetting pagingKey;
    pagingKey.mFunction = S::PAGING;
    pagingKey.mData.mPaging.mZones[0] = true;
    Send(G::kPress + 0, Packed(pagingKey));
    ASSERT_NE(manager.GetSwitch(G::PRESS, 0), nullptr);
    EXPECT_NE(dynamic_cast<cPagingSoftLED*>(manager.GetLED(0)), nullptr) << "the LED is rebuilt with its switch";

    cExpectErrorTraces layer("Layer Change soft control without a layer target", 1);
    Send(G::kRelease + 0, {0x05, 0x01, 0x01});
    EXPECT_EQ(manager.GetSwitch(G::RELEASE, 0), nullptr);
}

// The 64-channel unit's expander: one byte on chip select 12 at 1000 kHz, 0 at construction and
// line 16 off; an output is seen at the next tick; the received byte's bits are the inputs, low
// active. Without a device nothing is exchanged and the inputs read inactive.
TEST_F(GPIOBench, TheExpanderExchangesOneByteATick)
{
    cRecordingSPIMaster spi;
    cRecordingGPIODriver hardware;
    UBYTE answer = 0xFE;
    spi.SetResponder([&](const cRecordingSPIMaster::sTransaction&) { return tBytes{answer}; });
    {
        cPollLockGuard lock;
        mDriver = std::make_unique<cOrvelGPIODriver>(&hardware, &spi, *mStore, mConfiguration);
    }
    ASSERT_EQ(spi.Transactions().size(), 1u);
    EXPECT_EQ(spi.Transactions()[0].mConfig.mChipSelect, SPI_CS_12);
    EXPECT_EQ(spi.Transactions()[0].mConfig.mClockFreq, 1000);
    EXPECT_EQ(spi.SentFrames()[0], tBytes{0});
    EXPECT_EQ(hardware.Writes(), (std::vector<cRecordingGPIODriver::tWrite>{{HW_GPIO_16, false}}));
    EXPECT_TRUE(mDriver->GetSwitchState(0));
    EXPECT_FALSE(mDriver->GetSwitchState(1));
    mDriver->SetGPOState(1, true);
    EXPECT_EQ(spi.Transactions().size(), 1u) << "nothing until the tick";
    answer = 0xFD;
    mDriver->TickEvent();
    EXPECT_EQ(spi.SentFrames().back(), tBytes{0x02});
    EXPECT_FALSE(mDriver->GetSwitchState(0));
    EXPECT_TRUE(mDriver->GetSwitchState(1));
    {
        cPollLockGuard lock;
        mDriver.reset();
    }

    cRecordingSPIMaster none;
    none.SetHasDevice(false);
    {
        cPollLockGuard lock;
        mDriver = std::make_unique<cOrvelGPIODriver>(&hardware, &none, *mStore, mConfiguration);
    }
    mDriver->TickEvent();
    EXPECT_TRUE(none.Transactions().empty());
    EXPECT_FALSE(mDriver->GetSwitchState(0)) << "no hardware: inactive";
    EXPECT_FALSE(mDriver->GetSwitchState(1));
}

// The expander's inputs change only when the driver's tick reads them: "GPI 01/02" are polled
// at their first tick and at a tick after a read changed their bit, and rest otherwise.
TEST_F(GPIOBench, TheExpanderInputsArePolledOnlyAfterAReadChangedThem)
{
    cRecordingSPIMaster spi;
    cRecordingGPIODriver hardware;
    UBYTE answer = 0xFF;
    spi.SetResponder([&](const cRecordingSPIMaster::sTransaction&) { return tBytes{answer}; });
    {
        cPollLockGuard lock;
        mDriver = std::make_unique<cOrvelGPIODriver>(&hardware, &spi, *mStore, mConfiguration);
    }
    cNetObject* inputs[] = {gRegistryRouter->GetObject(gRegistryRouter->GetHandle("GPI 01")),
                            gRegistryRouter->GetObject(gRegistryRouter->GetHandle("GPI 02"))};
    ASSERT_NE(inputs[0], nullptr);
    ASSERT_NE(inputs[1], nullptr);
    cRecordingNetObject watcher("Watcher", 4);
    for (cNetObject* input : inputs)
        input->AddObjectToInformList(0, watcher.GetHandle(), 4096, 4096, 0, 1, false);
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    const size_t atStart = watcher.Received().size();
    for (cNetObject* input : inputs)
        EXPECT_FALSE(input->TakeTickDue()) << "inactive and unchanged: at rest";

    mDriver->TickEvent(); // the same byte again
    for (cNetObject* input : inputs)
        EXPECT_FALSE(input->TakeTickDue());

    answer = 0xFE; // input 1 active
    mDriver->TickEvent();
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    ASSERT_EQ(watcher.Received().size(), atStart + 1);
    EXPECT_EQ(watcher.Received().back().payload, tBytes{1});
    for (cNetObject* input : inputs)
        EXPECT_FALSE(input->TakeTickDue()) << "the change is out";
}

class cUnmappedGPIO : public cRecordingGPIODriver
{
public:
    bool HasDevice() const override { return false; }
};

// The 32/16-channel lines: inputs 8 and 9 inverted, outputs 10 and 11 at once; other lines are
// reported; an unmapped block reads inactive.
TEST_F(GPIOBench, TheProcessorLinesMapOntoTheUnitsLines)
{
    cRecordingGPIODriver hardware;
    {
        cPollLockGuard lock;
        mDriver = std::make_unique<cExtGPIODriver>(*mStore, mConfiguration, hardware);
    }
    hardware.SetInput(HW_GPIO_8, false);
    hardware.SetInput(HW_GPIO_9, true);
    EXPECT_TRUE(mDriver->GetSwitchState(0)) << "low is active";
    EXPECT_FALSE(mDriver->GetSwitchState(1));
    hardware.Clear();
    mDriver->SetGPOState(0, true);
    mDriver->SetGPOState(1, false);
    EXPECT_EQ(hardware.Writes(), (std::vector<cRecordingGPIODriver::tWrite>{{HW_GPIO_10, true}, {HW_GPIO_11, false}}));
    {
        cExpectErrorTraces trace("Unhandled GPI Id", 1);
        EXPECT_FALSE(mDriver->GetSwitchState(2));
    }
    {
        cExpectErrorTraces trace("Unhandled GPOId", 1);
        mDriver->SetGPOState(2, true);
    }
    EXPECT_EQ(hardware.Writes().size(), 2u);
    {
        cPollLockGuard lock;
        mDriver.reset();
    }
    cUnmappedGPIO unmapped;
    {
        cPollLockGuard lock;
        mDriver = std::make_unique<cExtGPIODriver>(*mStore, mConfiguration, unmapped);
    }
    EXPECT_FALSE(mDriver->GetSwitchState(0));
    EXPECT_FALSE(mDriver->GetSwitchState(1));
}

// Through the framework: input 1 going active presses the manager's press switch 1 (a scene
// recall), a network write to "GPI 01" is only stored, and LED state on 4098 reaches "GPO 01".
TEST_F(GPIOBench, AnInputPressesItsSwitchThroughTheManager)
{
    cRecordingGPIODriver hardware;
    hardware.SetInput(HW_GPIO_8, true);
    hardware.SetInput(HW_GPIO_9, true);
    {
        cPollLockGuard lock;
        mDriver = std::make_unique<cExtGPIODriver>(*mStore, mConfiguration, hardware);
    }
    ASSERT_NO_FATAL_FAILURE(DrainLinks());
    G& manager = *mDriver->GetManager();
    SendFrom(mClient, G::kName, G::kPress + 0, kRecall12);
    cSoftSwitchControl* key = manager.GetSwitch(G::PRESS, 0);
    ASSERT_NE(key, nullptr);
    cRecordingNetObject scenes("Scenes", 4);
    {
        cPollLockGuard lock;
        key->AddObjectToInformList(0, scenes.GetHandle(), 4096, cSoftSwitchControl::M_OUTPUT, 0, 0, false);
    }
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    EXPECT_TRUE(scenes.Received().empty()) << "inactive inputs press nothing";
    hardware.SetInput(HW_GPIO_8, false);
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    ASSERT_EQ(scenes.Received().size(), 1u);
    EXPECT_EQ(scenes.Received()[0].payload, tBytes({0x00, 0x0C}));

    hardware.Clear();
    SendFrom(mClient, "GPI 02", 4096, {1});
    EXPECT_TRUE(hardware.Writes().empty()) << "an input is never driven";
    SendFrom(mClient, G::kName, G::kOutput + 0, {1});
    EXPECT_EQ(hardware.Writes(), (std::vector<cRecordingGPIODriver::tWrite>{{HW_GPIO_10, true}}));
}

// ---- In the offline unit ----

// The GPIO and level-sensing managers have no layers: their own 4102 is a setting (GPIO release
// 1, level-sensing press 7), which a layer LED would read as the layer. A Layer Change LED
// setting of layer 0 ("05 01 00") therefore gives an LED that shows nothing: GPO 1 stays off and
// the level-sensing slot's state stays 0.
TEST(OfflineGPIO, ALayerChangeLEDShowsNothingWithoutLayers)
{
    cFrameworkScope framework{true};
    std::unique_ptr<cZRBox> root = BuildOfflineUnit(nVDXUnitType::VDX_L_ORVEL, true);
    DrainLinks();
    ASSERT_NE(root->GPIODriver(), nullptr);
    ASSERT_NE(root->LevelSensing(), nullptr);
    const tBytes layerChange{0x05, 0x01, 0x00};
    cRecordingNetObject client("Client", 4);
    cRecordingNetObject states("State Watcher", 4);
    {
        cPollLockGuard lock;
        root->LevelSensing()->AddObjectToInformList(0, states.GetHandle(), 4096, cLevelSensingSoftSwitches::kState + 1,
                                                    0, 0, false);
    }

    SendFrom(client, G::kName, G::kLED + 0, layerChange);
    SendFrom(client, cLevelSensingSoftSwitches::kName, cLevelSensingSoftSwitches::kLED + 1, layerChange);
    DrainLinks();
    const G& gpio = *root->GPIODriver()->GetManager();
    EXPECT_EQ(gpio.GetSetting(G::LED, 0).mFunction, S::LAYER_CHANGE) << "the setting is kept";
    EXPECT_NE(dynamic_cast<cUnusedSoftLED*>(gpio.GetLED(0)), nullptr);
    EXPECT_EQ(root->GPIODriver()->GetOutputByte() & 1, 0) << "GPO 1 stays off";
    const cLevelSensingSoftSwitches& sensing = *root->LevelSensing();
    EXPECT_EQ(sensing.GetSetting(cLevelSensingSoftSwitches::LED, 1).mFunction, S::LAYER_CHANGE);
    ASSERT_NE(sensing.GetLED(1), nullptr);
    EXPECT_NE(dynamic_cast<cUnusedSoftLED*>(sensing.GetLED(1)), nullptr);
    EXPECT_EQ(sensing.GetLED(1)->GetLEDState(), 0);
    for (const sSeenMessage& seen : states.Received())
        EXPECT_EQ(seen.payload, tBytes{0}) << "the slot's state stays off";
    cPollLockGuard lock;
    root.reset();
}

} // namespace

} // namespace GPIOTest

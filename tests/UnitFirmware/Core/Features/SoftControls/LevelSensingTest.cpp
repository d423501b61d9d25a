// "level Sensing Soft Switch Manager" over a temporary store (fresh settings, status blocks under
// the safe flags, refused input, the slot state reaching both switches), the level-sensing LED's
// on/off rule over injected meter values, and in the offline unit a slot muting and unmuting an
// input from its meter.
#include "UnitFirmware/Core/Features/SoftControls/LevelSensingSoftSwitches.h"
#include "UnitFirmware/Core/Features/SoftControls/GPIOManager.h"
#include "UnitFirmware/Core/Features/SoftControls/MIDISoftControlManager.h"
#include "UnitFirmware/Core/Features/SoftControls/MuteSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Features/SoftControls/GPIODriver.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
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

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vntest;

namespace LevelSensingTest {
namespace {

using L = cLevelSensingSoftSwitches;
using S = cSoftControlSetting;

constexpr SWORD kMinus18 = SWORD(0xEE00);
constexpr SWORD kMinus25 = -25 * 256;
constexpr SWORD kMinus30 = SWORD(0xE200);
constexpr SWORD kMinus40 = -40 * 256;

cUnitSoftControlSetting Mute(UBYTE input, S::eMuteType type)
{
    cUnitSoftControlSetting setting;
    setting.mFunction = S::IP_MUTE;
    setting.mData.mMute = {input, 0, type, false};
    return setting;
}

cUnitSoftControlSetting Sensing(UBYTE meter, UBYTE channel, UWORD hold = 50)
{
    cUnitSoftControlSetting setting;
    setting.mFunction = S::LEVEL_SENSING;
    setting.mData.mLevelSensing = {meter, channel, kMinus18, kMinus30, hold};
    return setting;
}

/// The status block of press/release pairs then LEDs, each as packed.
tBytes Status(const std::vector<cUnitSoftControlSetting>& press, const std::vector<cUnitSoftControlSetting>& release,
              const std::vector<cUnitSoftControlSetting>& leds, UBYTE version = 1)
{
    tBytes block{version};
    for (size_t n = 0; n < 10; ++n)
        for (const cUnitSoftControlSetting* s : {&press[n], &release[n]}) {
            const tBytes bytes = Packed(*s);
            block.insert(block.end(), bytes.begin(), bytes.end());
        }
    for (const cUnitSoftControlSetting& s : leds) {
        const tBytes bytes = Packed(s);
        block.insert(block.end(), bytes.begin(), bytes.end());
    }
    return block;
}

std::vector<cUnitSoftControlSetting> None()
{
    return std::vector<cUnitSoftControlSetting>(10);
}

std::vector<cUnitSoftControlSetting> FreshLEDs()
{
    std::vector<cUnitSoftControlSetting> leds;
    for (UBYTE n = 0; n < 10; ++n)
        leds.push_back(Sensing(2, n));
    return leds;
}

class LevelSensing : public tSoftControlManagerTest<L>
{
protected:
    LevelSensing()
        : tSoftControlManagerTest(16, 48)
    {
    }
    // The settings only: the LEDs' own sync writes the states.
    L& Make() { return tSoftControlManagerTest::Make(L::kPress, L::kState); }
};

// A fresh store: ten level-sensing LEDs on meter 2 of channels 0-9 (on -18 dB, off -30 dB, hold
// 50), no press or release functions; the status block is 121 bytes. A restart keeps a change; a
// damaged sentinel loads the defaults again.
TEST_F(LevelSensing, AFreshStoreAndARestart)
{
    L& manager = Make();
    for (int n = 0; n < L::kSlots; ++n) {
        EXPECT_EQ(manager.GetSetting(L::PRESS, n).mFunction, S::UNUSED);
        EXPECT_EQ(manager.GetSetting(L::RELEASE, n).mFunction, S::UNUSED);
        EXPECT_TRUE(manager.GetSetting(L::LED, n) == Sensing(2, UBYTE(n))) << n;
        EXPECT_EQ(manager.GetSwitch(L::PRESS, n), nullptr);
        ASSERT_NE(dynamic_cast<cLevelSensingSoftLED*>(manager.GetLED(n)), nullptr);
        EXPECT_EQ(std::string(manager.GetLED(n)->GetName()), "Level Sensing Mgr Soft LED " +
                                                                 std::string(n < 9 ? "0" : "") + std::to_string(n + 1) +
                                                                 " - Type = 08");
        EXPECT_TRUE(manager.IsSafe(n));
    }
    const tBytes status = AskStatus();
    EXPECT_EQ(status.size(), 121u);
    EXPECT_EQ(status, Status(None(), None(), FreshLEDs()));

    Send(L::kPress + 4, Packed(Mute(3, S::MUTE_SET_ON)));
    EXPECT_EQ(std::string(manager.GetSwitch(L::PRESS, 4)->GetName()),
              "Level Sensing Mgr Soft Switch Press 05 - Type = 01");
    Destroy();
    L& again = Make();
    EXPECT_TRUE(again.GetSetting(L::PRESS, 4) == Mute(3, S::MUTE_SET_ON));
    Destroy();
    {
        cNonVolatileStorageManager store(mDir.path() + "/nv", 64 * 1024, false, true);
        store.StartAddress()[1] ^= 0x5A;
    }
    L& damaged = Make();
    EXPECT_EQ(damaged.GetSetting(L::PRESS, 4).mFunction, S::UNUSED);
    EXPECT_EQ(AskStatus(), Status(None(), None(), FreshLEDs()));
}

// Method 14 respects the safe flags (all set at construction), method 10 does not; equal
// settings announce nothing; another version is reported and ignored.
TEST_F(LevelSensing, StatusBlocksUnderTheSafeFlags)
{
    L& manager = Make();
    std::vector<cUnitSoftControlSetting> press = None();
    press[3] = Mute(2, S::MUTE_SET_ON);
    std::vector<cUnitSoftControlSetting> leds = FreshLEDs();
    leds[7] = Sensing(2, 12);
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Status(press, None(), leds));
    EXPECT_EQ(manager.GetSetting(L::PRESS, 3).mFunction, S::UNUSED) << "every slot is safe";
    EXPECT_EQ(HeardCount(), 0u);
    Send(M_ALL_SET_CURRENT_STORE, Status(None(), None(), FreshLEDs()));
    EXPECT_EQ(HeardCount(), 0u) << "equal settings inform nobody";

    bool safes[L::kSlots] = {true, true, true, false, true, true, true, true, true, true};
    {
        cPollLockGuard lock;
        manager.SetSafes(safes);
    }
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Status(press, None(), leds));
    EXPECT_TRUE(manager.GetSetting(L::PRESS, 3) == press[3]) << "slot 3 is not safe";
    EXPECT_TRUE(manager.GetSetting(L::LED, 7) == FreshLEDs()[7]) << "slot 7 is";
    EXPECT_EQ(mEditor.CountReceived(L::kPress + 3), 1);
    EXPECT_EQ(HeardCount(), 1u);
    Send(M_ALL_SET_CURRENT_STORE, Status(press, None(), leds));
    EXPECT_TRUE(manager.GetSetting(L::LED, 7) == leds[7]);
    EXPECT_EQ(mEditor.CountReceived(L::kLED + 7), 1);
    EXPECT_EQ(HeardCount(), 2u) << "only the differing LED setting is sent";
    {
        cExpectErrorTraces trace("Version number mismatch, Version  = 3", 1);
        Send(M_ALL_SET_CURRENT_STORE, Status(None(), None(), FreshLEDs(), 3));
    }
    EXPECT_TRUE(manager.GetSetting(L::PRESS, 3) == press[3]);
}

// Refused records change nothing: a parameter record cut short, and a status block with a record
// the reader refuses (refused whole, although the records before it differ).
TEST_F(LevelSensing, RefusedRecordsChangeNothing)
{
    L& manager = Make();
    std::vector<cUnitSoftControlSetting> press = None();
    press[0] = Mute(2, S::MUTE_SET_ON);
    tBytes cut = Status(press, None(), FreshLEDs());
    cut.resize(cut.size() - 4); // the last LED record runs past the end
    struct sCase
    {
        const char* what;
        UWORD method;
        tBytes payload;
        const char* trace;
    } const cases[] = {
        {"a press record cut short", L::kPress + 0, {0x01, 0x01, 0x02}, "parameter 4096: setting refused"},
        {"an LED record of version 2", L::kLED + 0, {0x08, 0x02}, "parameter 4116: setting refused"},
        {"a status block cut in its last LED", M_ALL_SET_CURRENT_STORE, cut, "slot 10 does not read"},
        {"an empty state", L::kState + 0, {}, "state 1: empty message"},
    };
    for (const sCase& c : cases) {
        cExpectErrorTraces trace(c.trace, 1);
        cExpectErrorTraces reader; // the reader's own reports
        Send(c.method, c.payload);
        EXPECT_EQ(manager.GetSetting(L::PRESS, 0).mFunction, S::UNUSED) << c.what;
        EXPECT_TRUE(manager.GetSetting(L::LED, 0) == Sensing(2, 0)) << c.what;
        EXPECT_EQ(HeardCount(), 0u) << c.what;
    }
}

// A slot's state goes to both its switches: 1 acts on the press switch, 0 on the release switch.
// A Layer Change gets no switch (no layer target) and a Paging LED an LED that shows nothing.
TEST_F(LevelSensing, TheStateReachesBothSwitches)
{
    L& manager = Make();
    {
        cPollLockGuard lock;
        manager.AddObjectToInformList(0, mEditor.GetHandle(), L::kState + 1, L::kState + 1, 0, 0, false);
    }
    Send(L::kPress + 1, Packed(Mute(2, S::MUTE_SET_ON)));
    Send(L::kRelease + 1, Packed(Mute(2, S::MUTE_SET_OFF)));
    cRecordingNetObject mutes("Mute Watcher", 4);
    {
        cPollLockGuard lock;
        manager.GetSwitch(L::PRESS, 1)->AddObjectToInformList(0, mutes.GetHandle(), 4096, 4096, 0, 0, false);
        manager.GetSwitch(L::RELEASE, 1)->AddObjectToInformList(0, mutes.GetHandle(), 4097, 4096, 0, 0, false);
    }
    const int states = mEditor.CountReceived(L::kState + 1); // the LED's own sync
    Send(L::kState + 1, {1});
    Send(L::kState + 1, {0});
    std::vector<std::pair<UWORD, tBytes>> seen;
    for (const sSeenMessage& m : mutes.Received())
        seen.emplace_back(m.method, m.payload);
    EXPECT_EQ(seen, (std::vector<std::pair<UWORD, tBytes>>{{4096, {1}}, {4097, {0}}}))
        << "press acts on 1, release on 0: " << ::testing::PrintToString(seen);
    EXPECT_EQ(mEditor.CountReceived(L::kState + 1), states + 2) << "the states are passed on";

    cExpectErrorTraces layer("Layer Change soft control without a layer target", 1);
    Send(L::kPress + 6, {0x05, 0x01, 0x02});
    EXPECT_EQ(manager.GetSwitch(L::PRESS, 6), nullptr);
    cUnitSoftControlSetting paging;
    paging.mFunction = S::PAGING;
    Send(L::kLED + 6, Packed(paging));
    EXPECT_NE(dynamic_cast<cUnusedSoftLED*>(manager.GetLED(6)), nullptr);
}

// The LED rule over meter updates, and meters the unit does not have.
TEST_F(LevelSensing, TheLEDFollowsTheMeterWithItsHold)
{
    struct sCase
    {
        const char* what;
        std::vector<SWORD> levels;
        std::vector<tBytes> sent;
        UBYTE state;
    } const cases[] = {
        {"on at the first update at -18 dB", {kMinus25, kMinus18}, {{1}}, 1},
        {"between the thresholds it stays on", std::vector<SWORD>(200, kMinus25), {}, 0},
        {"on, then 3 below off with hold 3 keeps on", {kMinus18, kMinus40, kMinus40, kMinus40}, {{1}}, 1},
        {"on, then the 4th below off turns off (hold 3)",
         {kMinus18, kMinus40, kMinus40, kMinus40, kMinus40},
         {{1}, {0}},
         0},
        {"the updates between the thresholds after one below off count",
         {kMinus18, kMinus40, kMinus25, kMinus25, kMinus25},
         {{1}, {0}},
         0},
        {"reaching on again starts the count anew",
         {kMinus18, kMinus40, kMinus40, kMinus18, kMinus40, kMinus40, kMinus40},
         {{1}},
         1},
    };
    for (const sCase& c : cases) {
        cRecordingNetObject ledObject("LED Object", 4);
        std::unique_ptr<cLevelSensingSoftLED> led;
        {
            cPollLockGuard lock;
            led = std::make_unique<cLevelSensingSoftLED>("Sensing LED", "LED Object", 4096, 2, 0, kMinus18, kMinus30, 3,
                                                         16, 16);
            led->AddObjectToInformList(0, ledObject.GetHandle(), 4097, 4096, 0, 0, false);
            for (SWORD level : c.levels)
                led->LevelSensingMeterLevel(level);
        }
        cFrameworkScope::PollAll();
        std::vector<tBytes> sent;
        for (const sSeenMessage& m : ledObject.Received())
            if (m.method == 4097)
                sent.push_back(m.payload);
        EXPECT_EQ(sent, c.sent) << c.what;
        EXPECT_EQ(led->GetLEDState(), c.state) << c.what;
        cPollLockGuard lock;
        led.reset();
        gSystemBuilder->AbortAllLinksAndExitbusy();
    }

    // Meters of channels the unit has link; beyond its 16 inputs or zones nothing.
    struct sLink
    {
        UBYTE meter;
        UBYTE channel;
        bool linked;
    } const links[] = {{2, 15, true}, {2, 16, false}, {20, 40, false}, {14, 15, true}, {14, 16, false}};
    for (const sLink& l : links) {
        cPollLockGuard lock;
        cLevelSensingSoftLED led("Sensing LED", "LED Object", 4096, l.meter, l.channel, kMinus18, kMinus30, 3, 16, 16);
        EXPECT_EQ(led.IsLinked(), l.linked) << int(l.meter) << " " << int(l.channel);
    }
}

// Random and mutated status blocks and parameter messages into the three soft-control owners:
// each is read within its message (AddressSanitizer), and what the owner holds afterwards still
// packs into a status block that reads back whole.
TEST_F(LevelSensing, RandomBlocksAreReadWithinTheirMessages)
{
    L& levels = Make();
    tNetObjectPtr<cMIDISoftControlManager> midi;
    tNetObjectPtr<cGPIOManager> gpio;
    {
        cPollLockGuard lock;
        midi = MakeNetObject<cMIDISoftControlManager>(cMIDISoftControlManager::kName, *mStore, mConfiguration);
        gpio = MakeNetObject<cGPIOManager>(cGPIOManager::kName, *mStore, mConfiguration);
    }
    struct sOwner
    {
        cNetObject* object;
        int settings;
        UWORD firstParameter;
        int parameters;
        std::function<void(cVNNetMessage&)> status;
    } const owners[] = {
        {&levels, 30, L::kPress, 30, [&](cVNNetMessage& m) { levels.WriteStatus(m); }},
        {midi.get(), 20, cMIDISoftControlManager::kFirstSetting, 20, [&](cVNNetMessage& m) { midi->WriteStatus(m); }},
        {gpio.get(), 6, cGPIOManager::kPress, 6, [&](cVNNetMessage& m) { gpio->WriteStatus(m); }},
    };
    std::mt19937 random(78);
    cExpectErrorTraces reports; // refusals are reported
    for (const sOwner& owner : owners) {
        for (int round = 0; round < 600; ++round) {
            cVNNetMessage good;
            {
                cPollLockGuard lock;
                owner.status(good);
            }
            tBytes bytes(good.GetDataBuffer(), good.GetDataBuffer() + good.GetLength());
            if (round % 3 == 0) {
                bytes.resize(random() % 200);
                for (UBYTE& b : bytes)
                    b = UBYTE(random());
                if (!bytes.empty())
                    bytes[0] = 1;
            } else {
                for (int k = 0; k < 1 + int(random() % 4); ++k)
                    bytes[random() % bytes.size()] = UBYTE(random());
                bytes.resize(random() % (bytes.size() + 1));
            }
            const UWORD method =
                round % 2 ? UWORD(M_ALL_SET_CURRENT_STORE) : UWORD(owner.firstParameter + random() % owner.parameters);
            vntest::SendFrom(mClient, owner.object->GetName(), method, bytes);
            cVNNetMessage after;
            {
                cPollLockGuard lock;
                owner.status(after);
            }
            int position = 1;
            for (int n = 0; n < owner.settings; ++n) {
                cSoftControlSetting setting;
                ASSERT_TRUE(setting.FromMessage(after, position, false)) << owner.object->GetName() << " " << n;
            }
            EXPECT_EQ(position, after.GetLength()) << owner.object->GetName();
        }
    }
    cPollLockGuard lock;
    midi.reset();
    gpio.reset();
}

// ---- In the offline unit ----

// Slot 0 (a fresh unit's LED on channel 0's meter) with a "Set Mute On" press and a "Set Mute Off"
// release of input 3: the input mutes when the meter reaches -18 dB and unmutes at the 51st update
// counted from the first below -30 dB.
TEST(OfflineLevelSensing, ASlotMutesAndUnmutesAnInputFromItsMeter)
{
    cRecordingEventLogger log;
    cFrameworkScope framework{true};
    std::unique_ptr<cZRBox> root = BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
    DrainLinks();
    ASSERT_NE(root->LevelSensing(), nullptr);
    cRecordingNetObject client("Client", 4);
    cRecordingNetObject observer("Observer", 4);
    SendFrom(client, L::kName, L::kPress, Packed(Mute(3, S::MUTE_SET_ON)));
    SendFrom(client, L::kName, L::kRelease, Packed(Mute(3, S::MUTE_SET_OFF)));
    DrainLinks();
    cNetObject* mixer = gRegistryRouter->GetObject(gRegistryRouter->GetHandle("Mixer"));
    ASSERT_NE(mixer, nullptr);
    {
        cPollLockGuard lock;
        mixer->AddObjectToInformList(0, observer.GetHandle(), 4096, 0x7080 + 3, 0, 0, false);
    }
    const char* led = "Level Sensing Mgr Soft LED 01 - Type = 08";
    auto meter = [&](SWORD level) {
        SendFrom(client, led, cSoftLEDControl::M_INPUT, {UBYTE(UWORD(level) >> 8), UBYTE(level)});
    };
    auto mutes = [&] { return observer.Received().empty() ? tBytes{} : observer.Received().back().payload; };
    meter(kMinus25);
    EXPECT_TRUE(observer.Received().empty());
    meter(kMinus18);
    EXPECT_EQ(mutes(), tBytes{1}) << "muted at -18 dB";
    for (int update = 1; update <= 50; ++update)
        meter(kMinus40);
    EXPECT_EQ(mutes(), tBytes{1}) << "still muted after 50 updates below -30 dB";
    meter(kMinus40);
    EXPECT_EQ(mutes(), tBytes{0}) << "unmuted at the 51st";
    cPollLockGuard lock;
    root.reset();
}

// The root hands the recall filter's other-settings flags on: the level-sensing switches (one per
// slot) and the GPIO inputs and outputs; a configuration change rebuilds the LEDs.
TEST(OfflineLevelSensing, TheRootHandsOnTheSceneFlags)
{
    cRecordingEventLogger log;
    cFrameworkScope framework{true};
    std::unique_ptr<cZRBox> root = BuildOfflineUnit(nVDXUnitType::VDX_M_PEMBLE, true);
    ASSERT_NE(root->GPIODriver(), nullptr);
    cUnitSceneSafesOrRecallFilter filter;
    for (int n = 0; n < 10; ++n)
        filter.mOtherFilter.mLevelSensingSwitch[n] = n % 2 == 1;
    filter.mOtherFilter.mUnitGPI[0] = true;
    filter.mOtherFilter.mUnitGPI[1] = false;
    filter.mOtherFilter.mUnitGPO[0] = false;
    filter.mOtherFilter.mUnitGPO[1] = true;
    cRecordingNetObject client("Client", 4);
    SendFrom(client, L::kName, L::kPress + 4, Packed(Mute(3, S::MUTE_SET_ON)));
    ASSERT_NE(root->LevelSensing()->GetSwitch(L::PRESS, 4), nullptr);
    {
        cPollLockGuard lock;
        root->SetRecallFilters(filter);
    }
    // Inputs 3 and 4 become a pair: input 4 (index 3) is its right half.
    std::vector<UBYTE> pairs(root->MixerConfiguration()->GetInputPairsLength(), 0);
    pairs[1] = 1;
    SendFrom(client, "Mixer Configuration", 4097, pairs);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(root->LevelSensing()->IsSafe(n), n % 2 == 1) << n;
    const cGPIOManager& gpio = *root->GPIODriver()->GetManager();
    EXPECT_EQ((std::vector<bool>{gpio.IsSafe(0), gpio.IsSafe(1), gpio.IsSafe(2), gpio.IsSafe(3)}),
              (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(root->LevelSensing()->GetSwitch(L::PRESS, 4), nullptr)
        << "rebuilt on a stereo change: a right half has no mute key";
    cPollLockGuard lock;
    root.reset();
}

} // namespace

} // namespace LevelSensingTest

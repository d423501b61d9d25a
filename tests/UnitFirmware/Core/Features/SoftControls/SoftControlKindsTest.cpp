// The soft switches and LEDs of the mute, layer, preset-recall, playback, level, paging, room
// divider and source-select functions, built through the factory and driven against the offline
// unit of each size ("Mixer", "Mix Mixer", "Room Combiner", "Room Dividers", "Unit Scene
// Manager"); the playback kinds against a stand-in "Playback Manager" whose status the test
// gives, the zone-source kinds against a stand-in "Source Select Controller 01" whose reports the
// test gives and against the unit's own. Ticks are posted through the framework.
#include "UnitFirmware/Core/Features/SoftControls/LevelSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/MuteSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/PlaybackSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/RoomDividerControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SourceSelectSelectionSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/UnitSoftControlSetting.h"

#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/Features/SourceSelectorController.h"
#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SoftControlKindsTest {
namespace {

using S = cSoftControlSetting;
using tBytes = std::vector<UBYTE>;
using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;
using vntest::DrainLinks;
using vntest::sSeenMessage;

constexpr const char* kLEDObject = "Soft Control Kinds LED Driver";
constexpr UWORD kLEDParameter = 4100;

struct sSize
{
    const char* label;
    nVDXUnitType::eVDXUnitType type;
};

void PrintTo(const sSize& size, std::ostream* os)
{
    *os << size.label;
}

const sSize k64{"64 channels", nVDXUnitType::VDX_L_ORVEL};
const sSize k32{"32 channels", nVDXUnitType::VDX_M_PEMBLE};
const sSize k16{"16 channels", nVDXUnitType::VDX_T_TAVISH};

cUnitSoftControlSetting Setting(int code, const std::function<void(S::sData&)>& fill)
{
    cUnitSoftControlSetting setting;
    setting.mFunction = S::eSoftControlFunction(code);
    fill(setting.mData);
    return setting;
}

tBytes Word(UWORD value)
{
    return {UBYTE(value >> 8), UBYTE(value & 0xFF)};
}

/// The bench shared by the offline unit's tests and the stand-in tests: an LED object, an
/// observer of unit parameters and a client that writes them.
class cKindsBench
{
public:
    vntest::cRecordingEventLogger mLog;
    cFrameworkScope mFramework{true};

    /// Subscribes the observer to parameter of object under a method of its own; returns it.
    UWORD Watch(const char* object, UWORD parameter)
    {
        cPollLockGuard lock;
        cNetObject* target = gRegistryRouter->GetObject(gRegistryRouter->GetHandle(object));
        EXPECT_NE(target, nullptr) << object;
        const UWORD method = UWORD(4096 + mWatched++);
        if (target)
            target->AddObjectToInformList(0, mObserver.GetHandle(), method, parameter, 0, 0, false);
        return method;
    }
    /// Every value the observer saw under its method.
    std::vector<tBytes> Seen(UWORD method) const
    {
        std::vector<tBytes> values;
        for (const sSeenMessage& seen : mObserver.Received())
            if (seen.method == method)
                values.push_back(seen.payload);
        return values;
    }
    /// The last value the observer saw under its method, or none.
    tBytes Last(UWORD method) const
    {
        const std::vector<tBytes> values = Seen(method);
        return values.empty() ? tBytes{} : values.back();
    }
    std::vector<tBytes> LEDValues() const
    {
        std::vector<tBytes> values;
        for (const sSeenMessage& seen : mLEDObject.Received())
            if (seen.method == kLEDParameter)
                values.push_back(seen.payload);
        return values;
    }
    tBytes LastLED() const
    {
        const std::vector<tBytes> values = LEDValues();
        return values.empty() ? tBytes{} : values.back();
    }
    /// Writes a unit parameter as the editor would, and delivers everything.
    void Write(const char* object, UWORD parameter, const tBytes& payload)
    {
        vntest::SendFrom(mClient, object, parameter, payload);
    }
    static void Ticks(int count)
    {
        for (int k = 0; k < count; ++k) {
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
        }
    }
    template <typename tSwitch>
    static void Switch(tSwitch& control, bool state)
    {
        {
            cPollLockGuard lock;
            control.SwitchStateChanged(state);
        }
        cFrameworkScope::PollAll();
    }

    cRecordingNetObject mLEDObject{kLEDObject, 8};
    cRecordingNetObject mObserver{"Soft Control Kinds Observer", 64};
    cRecordingNetObject mClient{"Soft Control Kinds Client", 4};

private:
    int mWatched = 0;
};

// ---- Against the offline unit ----

class OfflineSoftControls : public ::testing::TestWithParam<sSize>, public cKindsBench
{
protected:
    void SetUp() override
    {
        mRoot = vntest::BuildOfflineUnit(GetParam().type, true);
        cFrameworkScope::PollAll();
        DrainLinks();
    }
    void TearDown() override
    {
        cPollLockGuard lock;
        mSwitches.clear();
        mLEDs.clear();
        mRoot.reset();
    }
    const cMixerConfigurationBase& Configuration() const { return *mRoot->MixerConfiguration(); }

    template <typename tSwitch = cSoftSwitchControl>
    tSwitch& MakeSwitch(const cUnitSoftControlSetting& setting, bool actingState = true)
    {
        std::unique_ptr<cSoftSwitchControl> made;
        {
            cPollLockGuard lock;
            made = setting.CreateSoftControl(("Kinds Switch " + std::to_string(mSwitches.size())).c_str(), actingState,
                                             nullptr, Configuration(), nullptr, nullptr, 0);
        }
        cFrameworkScope::PollAll();
        EXPECT_NE(dynamic_cast<tSwitch*>(made.get()), nullptr) << "function " << int(setting.mFunction);
        mSwitches.push_back(std::move(made));
        return dynamic_cast<tSwitch&>(*mSwitches.back());
    }
    template <typename tLED = cSoftLEDControl>
    tLED& MakeLED(const cUnitSoftControlSetting& setting)
    {
        std::unique_ptr<cSoftLEDControl> made;
        {
            cPollLockGuard lock;
            made = setting.CreateSoftLED(("Kinds LED " + std::to_string(mLEDs.size())).c_str(), "", kLEDObject,
                                         kLEDParameter, Configuration());
        }
        cFrameworkScope::PollAll();
        EXPECT_NE(dynamic_cast<tLED*>(made.get()), nullptr) << "function " << int(setting.mFunction);
        mLEDs.push_back(std::move(made));
        return dynamic_cast<tLED&>(*mLEDs.back());
    }

    std::unique_ptr<cZRBox> mRoot;
    std::vector<std::unique_ptr<cSoftSwitchControl>> mSwitches;
    std::vector<std::unique_ptr<cSoftLEDControl>> mLEDs;
};

struct sMuteCase
{
    int code;
    UBYTE channel;
    UBYTE secondChannel;
    const char* object;
    UWORD parameter;
};

// Each mute function reaches its own parameter: a toggle follows the mixer's state (also a mute
// made elsewhere), "set on" and "set off" send the same value on every action, a release does
// nothing on a press-acting key; the LED shows off/red, or green/off inverted.
TEST_P(OfflineSoftControls, MuteKeysAndLEDsActOnTheirParameter)
{
    const sMuteCase cases[] = {
        {S::IP_MUTE, 3, 0, "Mixer", 0x7083},
        {S::ZONE_MUTE, 4, 0, "Mixer", 0x71C4},
        {S::CONTROL_GROUP_MUTE, 5, 0, "Mixer", 0x72C5},
        {S::IP_XPOINT_MUTE, 2, 6, "Mixer", 0x4000 + 64 * 2 + 6},
        {S::ZONE_XPOINT_MUTE, 1, 7, "Mix Mixer", 0x4000 + 64 * 1 + 7},
    };
    for (const sMuteCase& c : cases) {
        SCOPED_TRACE(c.code);
        const UWORD watched = Watch(c.object, c.parameter);
        auto mute = [&](S::eMuteType type, bool invert) {
            return Setting(c.code, [&](S::sData& d) { d.mMute = {c.channel, c.secondChannel, type, invert}; });
        };
        auto& toggle = MakeSwitch<cMuteSoftControl>(mute(S::MUTE_TOGGLE, false));
        auto& led = MakeLED<cMuteSoftLED>(mute(S::MUTE_TOGGLE, false));
        auto& inverted = MakeLED<cMuteSoftLED>(mute(S::MUTE_TOGGLE, true));
        EXPECT_FALSE(toggle.IsMuted()) << "the sync brought the mixer's state";
        EXPECT_EQ(led.GetLEDState(), RGB_LED_OFF);
        EXPECT_EQ(inverted.GetLEDState(), RGB_LED_GREEN);

        Switch(toggle, true);
        EXPECT_EQ(Last(watched), tBytes{1});
        EXPECT_EQ(led.GetLEDState(), RGB_LED_RED);
        EXPECT_EQ(inverted.GetLEDState(), RGB_LED_OFF);
        const size_t seen = Seen(watched).size();
        Switch(toggle, false);
        EXPECT_EQ(Seen(watched).size(), seen) << "a release does nothing";

        // Unmuted elsewhere: the next toggle mutes again.
        Write(c.object, c.parameter, {0});
        EXPECT_FALSE(toggle.IsMuted());
        EXPECT_EQ(led.GetLEDState(), RGB_LED_OFF);
        Switch(toggle, true);
        EXPECT_EQ(Last(watched), tBytes{1});
        Switch(toggle, false);
        Switch(toggle, true);
        EXPECT_EQ(Last(watched), tBytes{0});

        auto& off = MakeSwitch<cMuteSoftControl>(mute(S::MUTE_SET_OFF, false));
        auto& on = MakeSwitch<cMuteSoftControl>(mute(S::MUTE_SET_ON, false), false);
        for (int k = 0; k < 2; ++k) {
            Switch(on, true);
            EXPECT_EQ(Last(watched), tBytes{0}) << "a release-acting key does nothing on a press";
            Switch(on, false);
            EXPECT_EQ(Last(watched), tBytes{1});
            Switch(off, true);
            EXPECT_EQ(Last(watched), tBytes{0});
            Switch(off, false);
        }
    }
}

// 0x2000 to 0x8000 from 0x7F80: a press reaches the maximum, a further press sends nothing,
// holding ramps by 76 a tick; down from 0x2080 drops to the minimum or to off; from off an up
// key jumps to the minimum; the plain level moves only with the up and down keys.
TEST_P(OfflineSoftControls, LevelKeysStepAndRampWithinTheirRange)
{
    const UWORD gain = 0x7000 + 2;
    const UWORD watched = Watch("Mixer", gain);
    auto level = [](int code, bool minusInfinity) {
        return Setting(code, [&](S::sData& d) { d.mLevel = {2, 0, 0x8000, 0x2000, minusInfinity}; });
    };
    Write("Mixer", gain, Word(0x7F80));
    auto& up = MakeSwitch<cLevelSoftControl>(level(S::IP_LEVEL_UP, false));
    EXPECT_EQ(up.Level(), 0x7F80) << "the sync brought the gain";
    Switch(up, true);
    EXPECT_EQ(Last(watched), Word(0x8000));
    Switch(up, false);
    size_t seen = Seen(watched).size();
    Switch(up, true);
    Ticks(3);
    Switch(up, false);
    EXPECT_EQ(Seen(watched).size(), seen) << "at the maximum nothing is sent";

    Write("Mixer", gain, Word(0x7000));
    seen = Seen(watched).size();
    Switch(up, true);
    Ticks(3);
    Switch(up, false);
    Ticks(2);
    std::vector<tBytes> values = Seen(watched);
    ASSERT_EQ(values.size(), seen + 4);
    EXPECT_EQ(values[seen], Word(0x7100));
    EXPECT_EQ(values[seen + 3], Word(0x7100 + 3 * 76)) << "76 a tick while held, nothing after release";

    Write("Mixer", gain, Word(0x2080));
    auto& down = MakeSwitch<cLevelSoftControl>(level(S::IP_LEVEL_DOWN, false));
    auto& downOff = MakeSwitch<cLevelSoftControl>(level(S::IP_LEVEL_DOWN, true));
    Switch(down, true);
    Switch(down, false);
    EXPECT_EQ(Last(watched), Word(0x2000));
    Switch(down, true);
    Switch(down, false);
    EXPECT_EQ(Last(watched), Word(0x2000)) << "again the minimum";
    Switch(downOff, true);
    Switch(downOff, false);
    EXPECT_EQ(Last(watched), Word(0)) << "below the minimum: off";
    seen = Seen(watched).size();
    Switch(downOff, true);
    Switch(downOff, false);
    EXPECT_EQ(Seen(watched).size(), seen) << "at off nothing is sent";
    Switch(up, true);
    Switch(up, false);
    EXPECT_EQ(Last(watched), Word(0x2000)) << "from off to the minimum";

    // Outside the range, set elsewhere: at full width a step never wraps around the word.
    Write("Mixer", gain, Word(100));
    Switch(down, true);
    Switch(down, false);
    EXPECT_EQ(Last(watched), Word(0x2000));
    Write("Mixer", gain, Word(100));
    Switch(downOff, true);
    Switch(downOff, false);
    EXPECT_EQ(Last(watched), Word(0));
    Write("Mixer", gain, Word(0xFF80));
    Switch(up, true);
    Switch(up, false);
    EXPECT_EQ(Last(watched), Word(0x8000));

    auto& plain = MakeSwitch<cLevelSoftControl>(level(S::IP_LEVEL, false));
    Write("Mixer", gain, Word(0x4000));
    seen = Seen(watched).size();
    Switch(plain, true);
    Ticks(2);
    Switch(plain, false);
    EXPECT_EQ(Seen(watched).size(), seen) << "the main key moves no plain level";
    {
        cPollLockGuard lock;
        plain.DownSwitchStateChanged(true);
    }
    cFrameworkScope::PollAll();
    EXPECT_EQ(Last(watched), Word(0x3F00));
    Ticks(1);
    {
        cPollLockGuard lock;
        plain.DownSwitchStateChanged(false);
        plain.UpSwitchStateChanged(true);
        plain.UpSwitchStateChanged(false);
    }
    cFrameworkScope::PollAll();
    EXPECT_EQ(Last(watched), Word(0x3F00 - 76 + 256));
}

struct sLevelTargetCase
{
    int code;
    UBYTE channel;
    UBYTE secondChannel;
    const char* object;
    UWORD parameter;
};

// Every level function's key reaches its own gain parameter.
TEST_P(OfflineSoftControls, EachLevelFunctionStepsItsOwnGain)
{
    const sLevelTargetCase cases[] = {
        {S::ZONE_LEVEL_DOWN, 3, 0, "Mixer", 0x7103},           {S::CONTROL_GROUP_LEVEL_UP, 4, 0, "Mixer", 0x7284},
        {S::IP_XPOINT_DOWN, 1, 5, "Mixer", 0x2000 + 64 + 5},   {S::ZONE_XPOINT_UP, 2, 6, "Mix Mixer", 0x2000 + 128 + 6},
        {S::ROOM_LEVEL_DOWN, 1, 0, "Room Combiner", 4113 + 1},
    };
    for (const sLevelTargetCase& c : cases) {
        SCOPED_TRACE(c.code);
        const UWORD watched = Watch(c.object, c.parameter);
        Write(c.object, c.parameter, Word(0x5000));
        auto& key = MakeSwitch<cLevelSoftControl>(Setting(c.code, [&](S::sData& d) {
            d.mLevel = {c.channel, c.secondChannel, 0x8000, 0x1000, false};
        }));
        EXPECT_EQ(key.Level(), 0x5000);
        Switch(key, true);
        Switch(key, false);
        ASSERT_FALSE(Seen(watched).empty());
        const bool up = c.code == S::CONTROL_GROUP_LEVEL_UP || c.code == S::ZONE_XPOINT_UP;
        EXPECT_EQ(Last(watched), Word(up ? 0x5100 : 0x4F00));
    }
}

// Input 5 to zones 2 and 7: two links (0x4142, 0x4147); a press released within 10 ticks latches
// paging until the next press, a press held 30 ticks pages only while held; a mute made elsewhere
// while paging is undone; the LED is green exactly while paging.
TEST_P(OfflineSoftControls, PagingOpensItsCrosspointsLatchedOrWhileHeld)
{
    const UWORD zone2 = Watch("Mixer", 0x4142);
    const UWORD zone7 = Watch("Mixer", 0x4147);
    const UWORD zone3 = Watch("Mixer", 0x4143);
    const cUnitSoftControlSetting setting = Setting(S::PAGING, [](S::sData& d) {
        d.mPaging.mInputChannel = 5;
        d.mPaging.mZones[2] = true;
        d.mPaging.mZones[7] = true;
    });
    auto& paging = MakeSwitch<cPagingSoftControl>(setting);
    std::unique_ptr<cSoftLEDControl> led;
    {
        cPollLockGuard lock;
        led = setting.CreateSoftLED("Kinds Paging LED", paging.GetName(), kLEDObject, kLEDParameter, Configuration());
    }
    cFrameworkScope::PollAll();
    ASSERT_NE(dynamic_cast<cPagingSoftLED*>(led.get()), nullptr);
    EXPECT_EQ(paging.GetNumberOfInformListItems(cSoftSwitchControl::M_OUTPUT), 3) << "two crosspoints and the LED";
    EXPECT_EQ(led->GetLEDState(), RGB_LED_OFF);

    Switch(paging, true);
    EXPECT_TRUE(paging.IsPaging());
    EXPECT_EQ(Last(zone2), tBytes{0});
    EXPECT_EQ(Last(zone7), tBytes{0});
    EXPECT_TRUE(Seen(zone3).empty()) << "an unflagged zone is not paged";
    EXPECT_EQ(led->GetLEDState(), RGB_LED_GREEN);
    Ticks(10);
    Switch(paging, false);
    EXPECT_TRUE(paging.IsPaging()) << "latched";

    Write("Mixer", 0x4147, {1});
    EXPECT_EQ(Last(zone7), tBytes{0}) << "a mute made elsewhere is undone";

    Switch(paging, true);
    EXPECT_FALSE(paging.IsPaging());
    EXPECT_EQ(Last(zone2), tBytes{1});
    EXPECT_EQ(led->GetLEDState(), RGB_LED_OFF);
    Switch(paging, false);

    Switch(paging, true);
    Ticks(30);
    EXPECT_TRUE(paging.IsPaging());
    EXPECT_EQ(Last(zone2), tBytes{0});
    Switch(paging, false);
    EXPECT_FALSE(paging.IsPaging()) << "push to talk";
    EXPECT_EQ(Last(zone2), tBytes{1});
    EXPECT_EQ(Last(zone7), tBytes{1});
    cPollLockGuard lock;
    led.reset();
}

// A paging LED of a manager without a paging control is an unused LED (never a null name).
TEST_P(OfflineSoftControls, APagingLEDWithoutItsControlShowsNothing)
{
    const cUnitSoftControlSetting setting = Setting(S::PAGING, [](S::sData& d) { d.mPaging.mInputChannel = 1; });
    for (const char* control : {static_cast<const char*>(nullptr), ""}) {
        std::unique_ptr<cSoftLEDControl> led;
        {
            cPollLockGuard lock;
            led = setting.CreateSoftLED("Kinds Lonely Paging LED", control, kLEDObject, kLEDParameter, Configuration());
        }
        EXPECT_NE(dynamic_cast<cUnusedSoftLED*>(led.get()), nullptr);
        cPollLockGuard lock;
        led.reset();
    }
}

// A toggling divider key flips the divider on each press, ignores releases, recalls its close
// scene and no open scene (65535), and follows a divider opened elsewhere; a following key puts
// a divider changed elsewhere back; the LED lights while open (inverted: while closed).
TEST_P(OfflineSoftControls, RoomDividerKeysAndLEDs)
{
    const UWORD divider = Watch("Room Dividers", 4096 + 16 * 1 + 3);
    // The MIDI manager and the zones' source selectors subscribe to the scene manager already.
    const UWORD sceneSubscribers = mRoot->SceneManager()->GetNumberOfInformListItems(4096);
    auto room = [](bool latching, bool invert) {
        return Setting(S::ROOM_COMBINE, [&](S::sData& d) { d.mRoomDivider = {1, 3, latching, 12, 65535, invert}; });
    };
    auto& toggle = MakeSwitch<cRoomDividerControl>(room(true, false));
    auto& led = MakeLED<cRoomDividerLED>(room(true, false));
    auto& inverted = MakeLED<cRoomDividerLED>(room(true, true));
    UWORD scenes = 0;
    {
        // What the key sends to the scene manager, seen beside it.
        cPollLockGuard lock;
        toggle.AddObjectToInformList(0, mObserver.GetHandle(), 4096 + 60, cRoomDividerControl::M_SCENE, 0, 0, false);
        scenes = 4096 + 60;
    }
    EXPECT_EQ(mRoot->SceneManager()->GetNumberOfInformListItems(4096), sceneSubscribers)
        << "the scene link runs from the key to the manager";
    const bool startClosed = toggle.IsClosed();
    Switch(toggle, true);
    EXPECT_NE(toggle.IsClosed(), startClosed);
    EXPECT_EQ(Last(divider), tBytes{UBYTE(toggle.IsClosed() ? 1 : 0)});
    Switch(toggle, false);
    Switch(toggle, true);
    EXPECT_EQ(toggle.IsClosed(), startClosed);
    const std::vector<tBytes> recalls = Seen(scenes);
    EXPECT_EQ(recalls, std::vector<tBytes>{Word(12)}) << "scene 12 on the one close, nothing on open";
    // Open it elsewhere: the toggling key follows, the LEDs show it.
    Write("Room Dividers", 4096 + 16 * 1 + 3, {0});
    EXPECT_FALSE(toggle.IsClosed());
    EXPECT_EQ(led.GetLEDState(), RGB_LED_RED_GREEN_BLUE);
    EXPECT_EQ(inverted.GetLEDState(), RGB_LED_OFF);
    Switch(toggle, true);
    EXPECT_TRUE(toggle.IsClosed());
    EXPECT_EQ(led.GetLEDState(), RGB_LED_OFF);
    EXPECT_EQ(inverted.GetLEDState(), RGB_LED_RED_GREEN_BLUE);

    // A following key holds its position against a change made elsewhere.
    auto& follow = MakeSwitch<cRoomDividerControl>(room(false, false));
    Switch(follow, true);
    EXPECT_TRUE(follow.IsClosed());
    Write("Room Dividers", 4096 + 16 * 1 + 3, {0});
    EXPECT_EQ(Last(divider), tBytes{1}) << "closed again while the input is on";
    Switch(follow, false);
    EXPECT_EQ(Last(divider), tBytes{0});

    // An LED of no divider (first room not below the second) is reported and unlinked.
    vntest::cExpectErrorTraces trace("Invalid Room divider LED", 1);
    auto& none = MakeLED<cRoomDividerLED>(
        Setting(S::ROOM_COMBINE, [](S::sData& d) { d.mRoomDivider = {3, 3, true, 1, 2, false}; }));
    EXPECT_EQ(none.GetLEDState(), RGB_LED_RED_GREEN_BLUE);
}

// A room-source key selects its source for the room; its LED lights while that source is current
// and the room has sources, and is dark while the room has none although the current source
// reads 0.
TEST_P(OfflineSoftControls, RoomSourceKeysAndLEDs)
{
    const UWORD current = Watch("Room Combiner", 4865 + 2);
    auto source = [](UBYTE index) {
        return Setting(S::ROOM_SOURCE, [&](S::sData& d) { d.mZoneControlSourceSelection = {2, index}; });
    };
    Write("Room Combiner", 4193 + 2, {0});
    auto& key = MakeSwitch<cSourceSelectSelectionSoftControl>(source(1), false);
    auto& led0 = MakeLED<cSourceSelectSelectionSoftLED>(source(0));
    auto& led1 = MakeLED<cSourceSelectSelectionSoftLED>(source(1));
    EXPECT_EQ(led0.GetLEDState(), RGB_LED_OFF) << "no sources";
    Write("Room Combiner", 4193 + 2, {3});
    EXPECT_EQ(led0.GetLEDState(), RGB_LED_RED_GREEN_BLUE);
    const size_t seen = Seen(current).size();
    Switch(key, true);
    EXPECT_EQ(Seen(current).size(), seen) << "a release-acting key does nothing on a press";
    Switch(key, false);
    ASSERT_GT(Seen(current).size(), seen);
    EXPECT_EQ(Last(current), tBytes{1});
    EXPECT_EQ(led1.GetLEDState(), RGB_LED_RED_GREEN_BLUE);
    EXPECT_EQ(led0.GetLEDState(), RGB_LED_OFF);
    EXPECT_EQ(LastLED(), tBytes{RGB_LED_OFF}) << "the previous source's LED darkens after the new one lights";
}

// The unit's own selector of zone 1: a key picks its third source and the LEDs follow what the
// selector reports, the key's source lit and the first dark.
TEST_P(OfflineSoftControls, ZoneSourceKeysReachTheUnitsSelector)
{
    auto zone = [](UBYTE index) {
        return Setting(S::ZONE_SOURCE, [&](S::sData& d) { d.mZoneControlSourceSelection = {0, index}; });
    };
    tBytes sources(cSourceSelectorController::kSourcesLength, 0);
    for (UBYTE input = 0; input < 3; ++input) {
        sources[4 * input] = 1; // present, an input, channel = input
        sources[4 * input + 3] = input;
    }
    Write("Source Select Controller 01", cSourceSelectorController::kSources, sources);
    DrainLinks();
    cSourceSelectorController* selector = mRoot->AudioCore()->GetSourceSelectorController(0);
    ASSERT_NE(selector, nullptr);
    {
        cPollLockGuard lock;
        ASSERT_EQ(selector->GetNumberOfSources(), 3);
    }
    auto& key = MakeSwitch<cSourceSelectSelectionSoftControl>(zone(2));
    auto& led0 = MakeLED<cSourceSelectSelectionSoftLED>(zone(0));
    auto& led2 = MakeLED<cSourceSelectSelectionSoftLED>(zone(2));
    DrainLinks();
    Switch(key, true);
    Switch(key, false);
    Ticks(4);
    {
        cPollLockGuard lock;
        EXPECT_EQ(selector->GetCurrentSource(), 2);
    }
    EXPECT_EQ(led2.GetLEDState(), RGB_LED_RED_GREEN_BLUE);
    EXPECT_EQ(led0.GetLEDState(), RGB_LED_OFF);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OfflineSoftControls, ::testing::Values(k64, k32, k16));

// ---- Against stand-ins ----

class StandInSoftControls : public ::testing::Test, public cKindsBench
{
protected:
    void TearDown() override
    {
        cPollLockGuard lock;
        mMade.clear();
    }
    template <typename tObject, typename... tArgs>
    tObject& Make(tArgs&&... args)
    {
        tObject* object = nullptr;
        {
            cPollLockGuard lock;
            object = new tObject(std::forward<tArgs>(args)...);
            mMade.emplace_back(object);
        }
        cFrameworkScope::PollAll();
        return *object;
    }
    /// The stand-in informs the subscribers of method of a change carrying bytes.
    static void Inform(cNetObject& source, UWORD method, const tBytes& bytes)
    {
        {
            cPollLockGuard lock;
            cVNNetMessage change;
            change.SetConnectionId(0xFFFF);
            change.SetDestination(0xFFFF);
            change.SetSource(source.GetHandle());
            change.SetMethod(method);
            for (UBYTE byte : bytes)
                change.AppendDataBufferUBYTE(byte);
            source.InformOtherObjects(change);
        }
        cFrameworkScope::PollAll();
    }
    /// A slot status: slot, track, channel, state, then a name.
    static tBytes Status(UBYTE slot, UWORD track, UBYTE channel, UBYTE state)
    {
        return {slot, UBYTE(track >> 8), UBYTE(track & 0xFF), channel, state, 'a', 0};
    }
    std::vector<tBytes> Requests(UWORD method) const
    {
        std::vector<tBytes> values;
        for (const sSeenMessage& seen : mPlayback.Received())
            if (seen.method == method)
                values.push_back(seen.payload);
        return values;
    }

    cRecordingNetObject mPlayback{"Playback Manager", 12};
    std::vector<std::unique_ptr<cNetObject>> mMade;
};

// Track 3 stereo, press-acting: a press when idle asks to start (04 00 03), a release sends
// nothing; playing, a press pauses and the next resumes; holding after a pause or resume stops
// once at the 51st tick; holding after a start never stops.
TEST_F(StandInSoftControls, APlaybackKeyStartsPausesResumesAndStopsWhenHeld)
{
    auto& key = Make<cPlaybackSoftControl>("Playback Key", UWORD(3), cPlayback::Stereo, true);
    EXPECT_EQ(mPlayback.GetNumberOfInformListItems(4098), 1);
    EXPECT_EQ(key.GetNumberOfInformListItems(cPlaybackSoftControl::M_START_REQUEST), 1);
    EXPECT_EQ(key.GetNumberOfInformListItems(cPlaybackSoftControl::M_STATE_REQUEST), 1);

    Switch(key, true);
    EXPECT_EQ(Requests(4102), std::vector<tBytes>{tBytes({4, 0, 3})});
    Ticks(60);
    Switch(key, false);
    EXPECT_EQ(Requests(4102).size(), 1u) << "a release sends nothing";
    EXPECT_TRUE(Requests(4103).empty()) << "holding after a start never stops";

    Inform(mPlayback, 4098, Status(1, 3, 4, cPlayback::Playing));
    EXPECT_EQ(key.Slot(), 1);
    Switch(key, true);
    Switch(key, false);
    EXPECT_EQ(Requests(4103).back(), tBytes({1, cPlayback::Paused}));
    Inform(mPlayback, 4098, Status(1, 3, 4, cPlayback::Paused));
    Switch(key, true);
    EXPECT_EQ(Requests(4103).back(), tBytes({1, cPlayback::Playing}));
    Ticks(50);
    EXPECT_EQ(Requests(4103).size(), 2u) << "not yet at the 50th tick";
    Ticks(1);
    EXPECT_EQ(Requests(4103).back(), tBytes({1, cPlayback::Idle}));
    EXPECT_EQ(key.PlaybackState(), cPlayback::Idle);
    Ticks(60);
    EXPECT_EQ(Requests(4103).size(), 3u) << "once";
    Switch(key, false);
}

// Another slot's status is taken only for the key's track and channel; its own slot's always;
// idle frees the slot; no state request goes to a slot above 2.
TEST_F(StandInSoftControls, APlaybackKeyFollowsItsSlotsStatus)
{
    auto& key = Make<cPlaybackSoftControl>("Playback Key", UWORD(3), cPlayback::MonoLeft, false);
    Inform(mPlayback, 4098, Status(0, 3, cPlayback::MonoRight, cPlayback::Playing));
    EXPECT_EQ(key.Slot(), cPlaybackSoftControl::kNoSlot) << "another channel";
    Inform(mPlayback, 4098, Status(0, 4, cPlayback::MonoLeft, cPlayback::Playing));
    EXPECT_EQ(key.Slot(), cPlaybackSoftControl::kNoSlot) << "another track";
    Inform(mPlayback, 4098, Status(2, 3, cPlayback::MonoLeft, cPlayback::Paused));
    EXPECT_EQ(key.Slot(), 2);
    EXPECT_EQ(key.PlaybackState(), cPlayback::Paused);
    Inform(mPlayback, 4098, Status(2, 9, cPlayback::Stereo, cPlayback::Playing));
    EXPECT_EQ(key.PlaybackState(), cPlayback::Playing) << "its own slot, whatever track";
    Inform(mPlayback, 4098, Status(2, 9, cPlayback::Stereo, cPlayback::Idle));
    EXPECT_EQ(key.Slot(), cPlaybackSoftControl::kNoSlot);

    // Release-acting: starts on release, and never stops by holding.
    Switch(key, true);
    EXPECT_TRUE(Requests(4102).empty());
    Switch(key, false);
    EXPECT_EQ(Requests(4102), std::vector<tBytes>{tBytes({cPlayback::MonoLeft, 0, 3})});

    Inform(mPlayback, 4098, Status(1, 3, cPlayback::MonoLeft, cPlayback::Playing));
    Switch(key, true);
    Switch(key, false);
    EXPECT_EQ(Requests(4103), std::vector<tBytes>{tBytes({1, cPlayback::Paused})}) << "paused on release";
    Inform(mPlayback, 4098, Status(1, 3, cPlayback::MonoLeft, cPlayback::Paused));
    Switch(key, true);
    Ticks(60);
    EXPECT_EQ(Requests(4103).size(), 1u) << "a release-acting key never stops by holding";
    Switch(key, false);
    EXPECT_EQ(Requests(4103).back(), tBytes({1, cPlayback::Playing}));
    Inform(mPlayback, 4098, Status(1, 3, cPlayback::MonoLeft, cPlayback::Idle));

    Inform(mPlayback, 4098, Status(7, 3, cPlayback::MonoLeft, cPlayback::Playing));
    EXPECT_EQ(key.Slot(), 7);
    const size_t before = Requests(4103).size();
    Switch(key, true);
    Switch(key, false);
    EXPECT_EQ(Requests(4103).size(), before) << "no request for a slot above 2";
}

// Track 0: no link, no send.
TEST_F(StandInSoftControls, TrackZeroLinksAndSendsNothing)
{
    auto& key = Make<cPlaybackSoftControl>("Playback Key", UWORD(0), cPlayback::Stereo, true);
    auto& led = Make<cPlaybackSoftLED>("Playback LED", kLEDObject, kLEDParameter, UWORD(0), cPlayback::Stereo);
    Switch(key, true);
    Switch(key, false);
    EXPECT_EQ(mPlayback.GetNumberOfInformListItems(4098), 0);
    EXPECT_TRUE(mPlayback.Received().empty());
    Inform(mPlayback, 4098, Status(0, 0, cPlayback::Stereo, cPlayback::Playing));
    EXPECT_EQ(led.GetLEDState(), RGB_LED_OFF);
}

// The LED: blue while its track plays on its channel, 7 paused, off idle; the same track on
// another channel is ignored; an unknown state is reported and keeps the colour.
TEST_F(StandInSoftControls, APlaybackLEDShowsItsTracksState)
{
    auto& led = Make<cPlaybackSoftLED>("Playback LED", kLEDObject, kLEDParameter, UWORD(5), cPlayback::MonoRight);
    struct sCase
    {
        tBytes status;
        UBYTE colour;
    };
    const sCase cases[] = {
        {Status(0, 5, cPlayback::MonoRight, cPlayback::Playing), RGB_LED_BLUE},
        {Status(0, 5, cPlayback::MonoLeft, cPlayback::Idle), RGB_LED_BLUE},
        {Status(1, 6, cPlayback::MonoRight, cPlayback::Idle), RGB_LED_BLUE},
        {Status(0, 5, cPlayback::MonoRight, cPlayback::Paused), RGB_LED_RED_GREEN_BLUE},
        {Status(0, 5, cPlayback::MonoRight, cPlayback::Idle), RGB_LED_OFF},
        {Status(0, 5, cPlayback::MonoRight, cPlayback::Playing), RGB_LED_BLUE},
    };
    for (const sCase& c : cases) {
        Inform(mPlayback, 4098, c.status);
        EXPECT_EQ(led.GetLEDState(), c.colour);
        EXPECT_EQ(LastLED(), tBytes{c.colour});
    }
    vntest::cExpectErrorTraces trace("Unknown Playback State", 1);
    Inform(mPlayback, 4098, Status(0, 5, cPlayback::MonoRight, 9));
    EXPECT_EQ(led.GetLEDState(), RGB_LED_BLUE);
}

// Layer keys send their layer to their target's 4102; the layer LED lights on its layer only.
// Scene keys send their scene (release-acting on release); the scene LED is green on its scene.
TEST_F(StandInSoftControls, LayerAndSceneKeysAndLEDs)
{
    cRecordingNetObject manager("Kinds Controller Manager", 8);
    cRecordingNetObject scenes("Unit Scene Manager", 4);
    auto& layer = Make<cLayerSoftControl>("Layer Key", true, manager.GetName(), UBYTE(2));
    auto& layerLED = Make<cLayerSoftLED>("Layer LED", kLEDObject, kLEDParameter, manager.GetName(), UBYTE(2));
    Switch(layer, true);
    Switch(layer, false);
    ASSERT_EQ(manager.CountReceived(4102), 1);
    EXPECT_EQ(manager.Received().back().payload, tBytes{2});
    for (UBYTE current : {UBYTE(1), UBYTE(2), UBYTE(0)}) {
        Inform(manager, 4102, {current});
        EXPECT_EQ(layerLED.GetLEDState(), current == 2 ? RGB_LED_RED_GREEN_BLUE : RGB_LED_OFF);
    }

    auto& recall = Make<cSceneRecallSoftControl>("Scene Key", false, UWORD(10));
    auto& sceneLED = Make<cSceneSoftLED>("Scene LED", kLEDObject, kLEDParameter, UWORD(10), RGB_LED_OFF, RGB_LED_GREEN);
    Switch(recall, true);
    EXPECT_EQ(scenes.CountReceived(4096), 0) << "release-acting: nothing on the press";
    Switch(recall, false);
    ASSERT_EQ(scenes.CountReceived(4096), 1);
    EXPECT_EQ(scenes.Received().back().payload, Word(10));
    for (UWORD current : {UWORD(10), UWORD(11), UWORD(10)}) {
        Inform(scenes, 4096, Word(current));
        EXPECT_EQ(sceneLED.GetLEDState(), current == 10 ? RGB_LED_GREEN : RGB_LED_OFF);
    }
    EXPECT_EQ(LastLED(), tBytes{RGB_LED_GREEN});
}

// Zone source (code 36) against a stand-in of the zone's selector with its 86 parameters: the key
// sends its index to 4160; the LED follows the count (4159) and the current source (4160), dark
// while the count is 0 although the current source reads 0.
TEST_F(StandInSoftControls, ZoneSourceKeysAndLEDs)
{
    cRecordingNetObject selector("Source Select Controller 01", 86);
    auto zone = [](UBYTE index) {
        cUnitSoftControlSetting setting;
        setting.mFunction = S::ZONE_SOURCE;
        setting.mData.mZoneControlSourceSelection = {0, index};
        return setting;
    };
    const cMixerConfiguration configuration(16, 16);
    std::unique_ptr<cSoftSwitchControl> key;
    std::unique_ptr<cSoftLEDControl> led0;
    std::unique_ptr<cSoftLEDControl> led2;
    {
        cPollLockGuard lock;
        key = zone(2).CreateSoftControl("Zone Source Key", true, nullptr, configuration, nullptr, nullptr, 0);
        led0 = zone(0).CreateSoftLED("Zone Source LED 0", "", kLEDObject, kLEDParameter, configuration);
        led2 = zone(2).CreateSoftLED("Zone Source LED 2", "", kLEDObject, kLEDParameter, configuration);
    }
    cFrameworkScope::PollAll();
    ASSERT_NE(dynamic_cast<cSourceSelectSelectionSoftControl*>(key.get()), nullptr);
    ASSERT_NE(dynamic_cast<cSourceSelectSelectionSoftLED*>(led0.get()), nullptr);
    Switch(*key, true);
    Switch(*key, false);
    ASSERT_EQ(selector.CountReceived(4160), 1);
    EXPECT_EQ(selector.Received().back().payload, tBytes{2});

    Inform(selector, 4160, {0});
    EXPECT_EQ(led0->GetLEDState(), RGB_LED_OFF) << "no sources";
    Inform(selector, 4159, {3});
    EXPECT_EQ(led0->GetLEDState(), RGB_LED_RED_GREEN_BLUE);
    EXPECT_EQ(led2->GetLEDState(), RGB_LED_OFF);
    Inform(selector, 4160, {2});
    EXPECT_EQ(led0->GetLEDState(), RGB_LED_OFF);
    EXPECT_EQ(led2->GetLEDState(), RGB_LED_RED_GREEN_BLUE);
    cPollLockGuard lock;
    key.reset();
    led0.reset();
    led2.reset();
}

} // namespace

} // namespace SoftControlKindsTest

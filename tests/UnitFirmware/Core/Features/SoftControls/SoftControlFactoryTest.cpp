// The unit's soft-control factory over the real system builder: which setting gives which switch
// or LED (a table of cases), the validation of inputs and zones, the LEDs' links and their answers
// to a synchronised subscriber, and the switch base's sends.
#include "UnitFirmware/Core/Features/SoftControls/CustomSoftControls.h"
#include "UnitFirmware/Core/Features/SoftControls/LevelSensingSoftSwitches.h"
#include "UnitFirmware/Core/Features/SoftControls/LevelSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/MuteSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/PlaybackSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/RoomDividerControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SourceSelectSelectionSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/UnitSoftControlSetting.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace SoftControlFactoryTest {
namespace {

using S = cSoftControlSetting;
using tBytes = std::vector<UBYTE>;
using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;
using vntest::sSeenMessage;

// Builds switches and LEDs from settings and checks each result by its class, its traces and the
// messages it causes. A setting is made by Setting, turned into objects against the mixer of
// Configuration, and its LED is linked by name to a recording object that stands for the LED
// hardware. Objects are created and destroyed under the poll lock, while links and messages move
// when PollAll runs with the lock released. A test that checks values therefore creates under the
// lock, releases it, polls, and then reads what the recording object received.
constexpr const char* kLEDObject = "Soft Control Test LED Driver";
constexpr UWORD kLEDParameter = 4099;

/// 64 inputs with inputs 0 and 1 a stereo pair, 64 mixes of which 16 are zones with zones 2 and 3
/// a stereo pair.
cMixerConfiguration Configuration()
{
    cMixerConfiguration configuration(64, 64);
    configuration.SetNumberOfZones(16);
    configuration.SetInputStereoPair(0, true);
    // The index counts pairs, not channels: pair 1 covers zones 2 and 3, as pair 0 covers inputs 0
    // and 1. The tests rely on the left channel of a pair being accepted and the right one
    // refused.
    configuration.SetZoneStereoPair(1, true);
    return configuration;
}

// Leaves the data at its defaults when no fill is given, which several cases use on purpose, such
// as the level-sensing case whose default meter is reported as unknown.
cUnitSoftControlSetting Setting(int code, const std::function<void(S::sData&)>& fill = {})
{
    cUnitSoftControlSetting setting;
    // The cast also lets through codes that have no enumerator, so the table can ask for function
    // 40 and see it refused.
    setting.mFunction = S::eSoftControlFunction(code);
    // Calling an empty std::function throws, so the default argument has to be skipped here.
    if (fill)
        fill(setting.mData);
    return setting;
}

class SoftControlFactoryBench : public ::testing::Test
{
protected:
    /// Messages the LED object received under the LED parameter.
    std::vector<tBytes> LEDValues() const
    {
        // Filters by method because the bench's object also takes messages under other methods,
        // 4100 and 4101 in the switch test. The order of arrival is kept, so a test can compare a
        // whole sequence of colours.
        std::vector<tBytes> values;
        for (const sSeenMessage& seen : mLEDObject.Received())
            if (seen.method == kLEDParameter)
                values.push_back(seen.payload);
        return values;
    }

    // The declaration order matters: members are built from top to bottom and destroyed in
    // reverse, so the framework is up before the recording object is made and outlives it.
    cFrameworkScope mFramework{true};
    cRecordingNetObject mLEDObject{kLEDObject, 8};
    const cMixerConfiguration mConfiguration = Configuration();
};

// The expected outcome of CreateSoftLED. A null result and an unused LED are different answers:
// the level functions and the selectors give none at all, while a refused mute or source setting
// still gives an LED object.
enum eLEDResult
{
    LED_NONE,
    LED_UNUSED,
    LED_STATIC,
    LED_OF_KIND, // the LED class of the function
};

// One row of the table: a setting with what both creators must return and trace for it. The kinds
// are pointers to type_info objects, which live until the program ends, so a row may hold them
// freely.
struct sFactoryCase
{
    const char* what;
    cUnitSoftControlSetting setting;
    eLEDResult led;
    // A text that is not empty must be traced exactly once while the switch is created; the LED
    // has its own text, since the two creators report separately.
    const char* switchTrace; // "" for none
    const char* ledTrace;
    const std::type_info* switchKind = nullptr; // none: no switch
    const std::type_info* ledKind = nullptr;    // with LED_OF_KIND
    // Passed to CreateSoftControl alone. When null, a layer-change setting gives no switch but
    // still gives its LED.
    const char* layerTarget = nullptr;
};

class SoftControlFactory : public SoftControlFactoryBench, public ::testing::WithParamInterface<sFactoryCase>
{
};

// Creates the switch and then the LED from the same setting and compares each with the row.
// Nothing is polled, so the outcome rests on creation alone and not on any link being made.
TEST_P(SoftControlFactory, BuildsTheSwitchAndLEDOfTheSetting)
{
    const sFactoryCase& c = GetParam();
    // Held for the whole test. The switch and the LED are declared after it and so are destroyed
    // before it is released.
    cPollLockGuard lock;
    {
        // The inner block ends this expectation before the LED is made. Room Combine with a second
        // room 16 needs that: both creators trace "the unit has no room 16", and each expectation
        // must count its own single trace.
        std::unique_ptr<cExpectErrorTraces> trace;
        if (*c.switchTrace)
            trace = std::make_unique<cExpectErrorTraces>(c.switchTrace, 1);
        // The acting state is given as false so that the check on GetActingState below can tell
        // that the argument arrived. The null arguments leave the switch without a front panel,
        // which makes functions 29, 30 and 32 fail with a trace.
        const std::unique_ptr<cSoftSwitchControl> control =
            c.setting.CreateSoftControl("Test Soft Switch", false, c.layerTarget, mConfiguration, nullptr, nullptr, 0);
        if (!c.switchKind) {
            EXPECT_EQ(control, nullptr) << c.what;
        } else {
            ASSERT_NE(control, nullptr) << c.what;
            // typeid of a reference to a polymorphic object gives its dynamic class, so the match
            // is exact: a class derived from the expected one would fail, where a dynamic_cast
            // would accept it.
            const cSoftSwitchControl& made = *control;
            EXPECT_EQ(typeid(made), *c.switchKind) << c.what;
            EXPECT_STREQ(control->GetName(), "Test Soft Switch");
            EXPECT_FALSE(control->GetActingState()) << "the acting state is passed on";
        }
    }
    std::unique_ptr<cExpectErrorTraces> trace;
    if (*c.ledTrace)
        trace = std::make_unique<cExpectErrorTraces>(c.ledTrace, 1);
    std::unique_ptr<cSoftLEDControl> led =
        c.setting.CreateSoftLED("Test Soft LED", "Test Paging Control", kLEDObject, kLEDParameter, mConfiguration);
    switch (c.led) {
    case LED_NONE: EXPECT_EQ(led, nullptr) << c.what; break;
    case LED_UNUSED:
        EXPECT_NE(dynamic_cast<cUnusedSoftLED*>(led.get()), nullptr) << c.what;
        EXPECT_EQ(led->GetNumberOfParameters(), 1);
        break;
    case LED_STATIC:
        // Fatal, unlike a plain expectation, because the following lines use the pointer.
        ASSERT_NE(dynamic_cast<cStaticSoftLED*>(led.get()), nullptr) << c.what;
        EXPECT_EQ(led->GetLEDState(), c.setting.mData.mStaticLED);
        EXPECT_EQ(led->GetNumberOfParameters(), 1);
        break;
    case LED_OF_KIND:
        ASSERT_NE(led, nullptr) << c.what;
        ASSERT_NE(c.ledKind, nullptr);
        // This declaration needs no braces while its case is the last one. A case label added
        // after it would jump past the initialisation and not compile.
        const auto& made = *led;
        EXPECT_EQ(typeid(made), *c.ledKind) << c.what;
        break;
    }
    if (led) {
        EXPECT_STREQ(led->GetName(), "Test Soft LED");
    }
}

// The refused settings come first, then mostly the accepted ones, with an unknown function at the
// end. Tests are named by position, such as Case0, so a row inserted in the middle renames all
// later ones; the text in the row is what identifies it in a failure.
INSTANTIATE_TEST_SUITE_P(
    Table, SoftControlFactory,
    ::testing::Values(
        sFactoryCase{"Unused: no switch, an unused LED", Setting(S::UNUSED), LED_UNUSED, "", ""},
        sFactoryCase{"Static LED: no switch, a static LED",
                     Setting(S::STATIC_LED, [](S::sData& d) { d.mStaticLED = RGB_LED_GREEN_BLUE; }), LED_STATIC, "",
                     ""},
        sFactoryCase{"External Control: the custom MIDI switch and an unused LED", Setting(S::EXTERNAL_CONTROL),
                     LED_UNUSED, "", "", &typeid(cCustomMIDISoftControl)},
        sFactoryCase{"IP Control: the custom IP switch and an unused LED", Setting(S::IP_CONTROL), LED_UNUSED, "", "",
                     &typeid(cCustomIPMessageSoftSwitch)},
        sFactoryCase{"Level Sensing: no switch, the level-sensing LED",
                     Setting(S::LEVEL_SENSING,
                             [](S::sData& d) {
                                 // As signed words the two thresholds are -4608 and -7680. With
                                 // this data the LED is made without a trace, while the next row
                                 // leaves the data at its defaults and expects the meter to be
                                 // reported as unknown.
                                 d.mLevelSensing = {2, 3, SWORD(0xEE00), SWORD(0xE200), 50};
                             }),
                     LED_OF_KIND, "Invalid Soft Control Function = 8", "", nullptr, &typeid(cLevelSensingSoftLED)},
        sFactoryCase{"Level Sensing of an unknown meter: an LED without a meter", Setting(S::LEVEL_SENSING),
                     LED_OF_KIND, "Invalid Soft Control Function = 8", "Unknown MeteringPoint = 0", nullptr,
                     &typeid(cLevelSensingSoftLED)},
        sFactoryCase{"I/P Mute of the right half of a stereo input pair",
                     Setting(S::IP_MUTE,
                             [](S::sData& d) {
                                 // The fields are channel, second channel, mute type and
                                 // inversion. Input 1 belongs to the pair of inputs 0 and 1, so
                                 // the setting is refused without a trace, and its LED becomes an
                                 // unused one.
                                 d.mMute = {1, 0, S::MUTE_TOGGLE, false};
                             }),
                     LED_UNUSED, "", ""},
        sFactoryCase{"I/P Mute of input 64 of 64",
                     Setting(S::IP_MUTE,
                             [](S::sData& d) {
                                 // Inputs count from 0, so 63 is the last of 64 and 64 is the
                                 // first one refused.
                                 d.mMute = {64, 0, S::MUTE_TOGGLE, false};
                             }),
                     LED_UNUSED, "", ""},
        sFactoryCase{"Zone XPoint Mute into a zone beyond the zones",
                     Setting(S::ZONE_XPOINT_MUTE,
                             [](S::sData& d) {
                                 // For a crosspoint the second channel is the destination: source
                                 // 0 is valid here, but zone 16 is one past the last zone, 15.
                                 d.mMute = {0, 16, S::MUTE_SET_ON, true};
                             }),
                     LED_UNUSED, "", ""},
        // Groups above 31 have no parameter (the mixer's next parameters are group cross-fade times).
        sFactoryCase{"Control Group Mute of group 32",
                     Setting(S::CONTROL_GROUP_MUTE,
                             [](S::sData& d) {
                                 d.mMute = {32, 0, S::MUTE_TOGGLE, false};
                             }),
                     LED_UNUSED, "the unit has no control group 32", "the unit has no control group 32"},
        sFactoryCase{"Control Group Level of group 40",
                     Setting(S::CONTROL_GROUP_LEVEL,
                             [](S::sData& d) {
                                 // The fields are channel, second channel, maximum, minimum and
                                 // whether the level may go to off. The LED trace does not name
                                 // the group, because a level function has no LED whatever its
                                 // channel.
                                 d.mLevel = {40, 0, 0x8000, 0, false};
                             }),
                     LED_NONE, "the unit has no control group 40", "Invalid Soft LED Function = 26"},
        sFactoryCase{"Zone Level of zone 20 of 16",
                     Setting(S::ZONE_LEVEL,
                             [](S::sData& d) {
                                 // A zone out of range is refused silently, whereas a group or
                                 // room out of range is traced; hence the empty switch trace here.
                                 d.mLevel = {20, 0, 0x8000, 0, false};
                             }),
                     LED_NONE, "",
                     "Invalid Soft LED Function = 25"},
        sFactoryCase{"Room Level of room 16",
                     Setting(S::ROOM_LEVEL,
                             [](S::sData& d) {
                                 d.mLevel = {16, 0, 0x8000, 0, false};
                             }),
                     LED_NONE, "the unit has no room 16", "Invalid Soft LED Function = 35"},
        sFactoryCase{"Room Combine with a second room 16",
                     Setting(S::ROOM_COMBINE, [](S::sData& d) { d.mRoomDivider = {3, 16, false, 0, 1, false}; }),
                     LED_UNUSED, "the unit has no room 16", "the unit has no room 16"},
        sFactoryCase{"Room Source of room 20",
                     Setting(S::ROOM_SOURCE,
                             [](S::sData& d) {
                                 d.mZoneControlSourceSelection = {20, 1};
                             }),
                     LED_UNUSED, "the unit has no room 20", "the unit has no room 20"},
        // No source-select zone exists at or above the mixes: a link to it would hold every later link.
        sFactoryCase{"Zone Source of zone 64 of 64 mixes",
                     Setting(S::ZONE_SOURCE,
                             [](S::sData& d) {
                                 d.mZoneControlSourceSelection = {64, 1};
                             }),
                     LED_UNUSED, "the unit has no source-select zone 64", "the unit has no source-select zone 64"},
        sFactoryCase{"Zone Source Selector without a front panel", Setting(S::ZONE_SOURCE_SELECTOR), LED_NONE,
                     "Soft control function 29 needs a front panel", "Invalid Soft LED Function = 29"},
        sFactoryCase{"Preset Select without a front panel", Setting(S::PRESET_SELECT), LED_NONE,
                     "Soft control function 30 needs a front panel", "Invalid Soft LED Function = 30"},
        sFactoryCase{"Room Source Selector without a front panel", Setting(S::ROOM_SOURCE_SELECTOR), LED_NONE,
                     "Soft control function 32 needs a front panel", "Invalid Soft LED Function = 32"},
        // Its managers' own 4102 is a setting parameter, not a layer: no target, no switch.
        sFactoryCase{"Layer Change without a layer target: the LED reads its LED object's layer",
                     Setting(S::LAYER_CHANGE), LED_OF_KIND, "Layer Change soft control without a layer target", "",
                     nullptr, &typeid(cLayerSoftLED)},
        sFactoryCase{"Layer Change", Setting(S::LAYER_CHANGE, [](S::sData& d) { d.mLayer = 2; }), LED_OF_KIND, "", "",
                     &typeid(cLayerSoftControl), &typeid(cLayerSoftLED), "Test Layer Target"},
        sFactoryCase{"I/P Mute of input 0 of a stereo pair",
                     Setting(S::IP_MUTE,
                             [](S::sData& d) {
                                 // The left channel stands for the whole pair, so input 0 is
                                 // accepted where input 1 was refused above.
                                 d.mMute = {0, 0, S::MUTE_TOGGLE, false};
                             }),
                     LED_OF_KIND, "", "", &typeid(cMuteSoftControl), &typeid(cMuteSoftLED)},
        sFactoryCase{"Zone XPoint Mute",
                     Setting(S::ZONE_XPOINT_MUTE,
                             [](S::sData& d) {
                                 d.mMute = {0, 4, S::MUTE_SET_ON, true};
                             }),
                     LED_OF_KIND, "", "", &typeid(cMuteSoftControl), &typeid(cMuteSoftLED)},
        sFactoryCase{"Control Group Mute of group 31",
                     Setting(S::CONTROL_GROUP_MUTE,
                             [](S::sData& d) {
                                 // The highest group that is accepted; together with the refused
                                 // group 32 it fixes the limit from both sides.
                                 d.mMute = {31, 0, S::MUTE_SET_OFF, false};
                             }),
                     LED_OF_KIND, "", "", &typeid(cMuteSoftControl), &typeid(cMuteSoftLED)},
        sFactoryCase{"Preset Recall", Setting(S::PRESET_RECALL, [](S::sData& d) { d.mSceneRecall = 10; }), LED_OF_KIND,
                     "", "", &typeid(cSceneRecallSoftControl), &typeid(cSceneSoftLED)},
        sFactoryCase{"Audio Playback",
                     Setting(S::AUDIO_PLAYBACK,
                             [](S::sData& d) {
                                 d.mAudioPlayback = {3, S::kPlaybackStereo};
                             }),
                     LED_OF_KIND, "", "", &typeid(cPlaybackSoftControl), &typeid(cPlaybackSoftLED)},
        sFactoryCase{"I/P Level Up: a level key, no LED",
                     Setting(S::IP_LEVEL_UP,
                             [](S::sData& d) {
                                 d.mLevel = {2, 0, 0x8000, 0x2000, false};
                             }),
                     LED_NONE, "", "Invalid Soft LED Function = 11", &typeid(cLevelSoftControl)},
        sFactoryCase{"Zone XPoint Level",
                     Setting(S::ZONE_XPOINT_LEVEL,
                             [](S::sData& d) {
                                 d.mLevel = {4, 5, 0x8000, 0x2000, true};
                             }),
                     LED_NONE, "", "Invalid Soft LED Function = 28", &typeid(cLevelSoftControl)},
        sFactoryCase{"Room Level Down of room 15",
                     Setting(S::ROOM_LEVEL_DOWN,
                             [](S::sData& d) {
                                 // Room 15 is the last one, the counterpart of the refused room
                                 // 16. The key is made, and the LED creator still reports the
                                 // function since level keys have no LED.
                                 d.mLevel = {15, 0, 0x8000, 0x2000, false};
                             }),
                     LED_NONE, "", "Invalid Soft LED Function = 34", &typeid(cLevelSoftControl)},
        sFactoryCase{"Paging", Setting(S::PAGING, [](S::sData& d) { d.mPaging.mZones[3] = true; }), LED_OF_KIND, "", "",
                     &typeid(cPagingSoftControl), &typeid(cPagingSoftLED)},
        sFactoryCase{"Room Combine of rooms 1 and 3",
                     Setting(S::ROOM_COMBINE, [](S::sData& d) { d.mRoomDivider = {1, 3, true, 12, 65535, false}; }),
                     LED_OF_KIND, "", "", &typeid(cRoomDividerControl), &typeid(cRoomDividerLED)},
        sFactoryCase{"Zone Source of zone 2",
                     Setting(S::ZONE_SOURCE,
                             [](S::sData& d) {
                                 // Zone 2 is the left half of the stereo pair of zones 2 and 3, so
                                 // a source key for it is accepted.
                                 d.mZoneControlSourceSelection = {2, 1};
                             }),
                     LED_OF_KIND, "", "", &typeid(cSourceSelectSelectionSoftControl),
                     &typeid(cSourceSelectSelectionSoftLED)},
        sFactoryCase{"Room Source of room 15",
                     Setting(S::ROOM_SOURCE,
                             [](S::sData& d) {
                                 d.mZoneControlSourceSelection = {15, 0};
                             }),
                     LED_OF_KIND, "", "", &typeid(cSourceSelectSelectionSoftControl),
                     &typeid(cSourceSelectSelectionSoftLED)},

        sFactoryCase{"An unknown function", Setting(40), LED_NONE, "Invalid Soft Control Function = 40",
                     "Invalid Soft LED Function = 40"}),
    [](const ::testing::TestParamInfo<sFactoryCase>& info) { return "Case" + std::to_string(info.index); });

// The meaning of a and b follows the code. An input function takes an input in a, a zone function
// a zone; the crosspoint functions also take the destination zone in b.
struct sValidationCase
{
    int code;
    UBYTE a;
    UBYTE b;
    bool valid;
};

// Checks both limits and stereo halves. With 64 inputs, 63 passes and 64 fails; with 16 zones, 15
// passes and 16 fails. Crosspoints need both channels valid: input 0 into zone 2 passes, input 0
// into zone 3 fails on the destination, and input 1 into zone 2 fails on the source.
TEST(SoftControlValidation, InputsAndZonesAsTheFunctionNamesThem)
{
    const cMixerConfiguration configuration = Configuration();
    const sValidationCase cases[] = {
        {S::UNUSED, 1, 0, false},
        {S::IP_MUTE, 0, 0, true},
        {S::IP_MUTE, 1, 0, false},
        {S::IP_MUTE, 2, 0, true},
        {S::IP_LEVEL, 63, 0, true},
        {S::IP_LEVEL_DOWN, 64, 0, false},
        {S::ZONE_MUTE, 2, 0, true},
        {S::ZONE_MUTE, 3, 0, false},
        {S::ZONE_LEVEL_UP, 15, 0, true},
        {S::ZONE_LEVEL, 16, 0, false},
        {S::IP_XPOINT_MUTE, 0, 2, true},
        {S::IP_XPOINT_MUTE, 0, 3, false},
        {S::IP_XPOINT_LEVEL, 1, 2, false},
        {S::IP_XPOINT_UP, 4, 16, false},
        {S::ZONE_XPOINT_MUTE, 2, 15, true},
        {S::ZONE_XPOINT_DOWN, 3, 0, false},
        {S::ZONE_XPOINT_LEVEL, 0, 16, false},
        // Groups and rooms are never refused here.
        {S::CONTROL_GROUP_LEVEL, 200, 200, true},
        {S::CONTROL_GROUP_MUTE, 255, 0, true},
        {S::ROOM_LEVEL, 200, 0, true},
        {S::ROOM_LEVEL_UP, 15, 0, true},
        {S::PRESET_RECALL, 255, 255, true},
    };
    // The channels are given as arguments while the setting's own data stays at its defaults, so
    // the answer comes from the code and the arguments.
    for (const sValidationCase& c : cases)
        EXPECT_EQ(Setting(c.code).ValidateSoftControl(configuration, c.a, c.b), c.valid)
            << "code " << c.code << " channels " << int(c.a) << ", " << int(c.b);

    // A setting read from a message validates as its code says.
    cSoftControlSetting read;
    // The function is set on the base class, and the conversion has to carry it over: as a zone
    // mute, channel 3 is the right half of a pair and is refused.
    read.mFunction = S::ZONE_MUTE;
    EXPECT_FALSE(cUnitSoftControlSetting(read).ValidateSoftControl(configuration, 3, 0));
}

TEST_F(SoftControlFactoryBench, TheStaticLEDLinksAndSendsItsColour)
{
    const cUnitSoftControlSetting setting =
        Setting(S::STATIC_LED, [](S::sData& d) { d.mStaticLED = RGB_LED_RED_BLUE; });
    // Declared outside the locked block so that the LED outlives the lock, which must be released
    // before polling.
    std::unique_ptr<cSoftLEDControl> led;
    {
        cPollLockGuard lock;
        led = setting.CreateSoftLED("Static Soft LED", "", kLEDObject, kLEDParameter, mConfiguration);
    }
    ASSERT_NE(led, nullptr);
    // Read before the first poll, while the link command is still waiting in the builder's queue.
    const std::vector<sParameterLinkingCommand> queue = cSystemBuilderTestPeer(*gSystemBuilder).Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_STREQ(queue[0].mSourcePath, "Static Soft LED");
    EXPECT_STREQ(queue[0].mDestinationPath, kLEDObject);
    // The link runs from the LED's output, 4096, to the parameter of the LED object that the
    // caller named.
    EXPECT_EQ(queue[0].SourceParam, 4096);
    EXPECT_EQ(queue[0].DestParam, kLEDParameter);
    // Synchronising on linking is what brings the colour across: the test sends nothing itself,
    // yet the LED object must receive the value.
    EXPECT_EQ(queue[0].Sync, 1);
    EXPECT_EQ(queue[0].Bidirect, 0);
    EXPECT_TRUE(bool(queue[0].mLinkFailedCallback));

    cFrameworkScope::PollAll();
    // Comparing the whole list also proves that the colour arrives once, without an off value
    // before it.
    EXPECT_EQ(LEDValues(), (std::vector<tBytes>{{RGB_LED_RED_BLUE}}));
    EXPECT_EQ(led->GetLEDState(), RGB_LED_RED_BLUE);
    // The LED was declared before this guard and would otherwise be destroyed after the guard's
    // release, so it is reset explicitly while the lock is held.
    cPollLockGuard lock;
    led.reset();
}

TEST_F(SoftControlFactoryBench, TheUnusedLEDSendsOffAndIgnoresItsInput)
{
    std::unique_ptr<cSoftLEDControl> led;
    {
        cPollLockGuard lock;
        // IP Control has a switch but no LED of its own, which makes it a source of an unused LED.
        led = Setting(S::IP_CONTROL).CreateSoftLED("Unused Soft LED", "", kLEDObject, kLEDParameter, mConfiguration);
    }
    ASSERT_NE(led, nullptr);
    cFrameworkScope::PollAll();
    EXPECT_EQ(LEDValues(), (std::vector<tBytes>{{RGB_LED_OFF}}));
    EXPECT_EQ(led->GetLEDState(), RGB_LED_OFF);

    // A value on 4097 is taken without a reply, a report or a send.
    cVNNetMessage input;
    input.SetConnectionId(0);
    input.SetDestination(led->GetHandle());
    // Naming the LED object as the sender means that a reply would come back to it and change the
    // count of its messages.
    input.SetSource(mLEDObject.GetHandle());
    input.SetMethod(cSoftLEDControl::M_INPUT);
    input.AppendDataBufferUBYTE(1);
    const size_t before = mLEDObject.Received().size();
    {
        // Records the sends made during this block, including the test's own. A count of one
        // therefore shows that the LED sent nothing in turn, even to some other object.
        vntest::cSendRecorder sends;
        SyscallSendMessage(input);
        cFrameworkScope::PollAll();
        EXPECT_EQ(sends.Messages().size(), 1u) << "only the test's own message";
    }
    EXPECT_EQ(mLEDObject.Received().size(), before);
    cPollLockGuard lock;
    led.reset();
}

/// An LED of two parameters that shows what the test gives it.
class cTestSoftLED : public cSoftLEDControl
{
public:
    cTestSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter)
        : cSoftLEDControl(name, 2, false, ledObjectName, ledParameter)
    {
    }
    // Unregisters in the most derived destructor, before any base destructor runs and while the
    // object is still complete.
    ~cTestSoftLED() override { Unregister(); }
    void Show(eRGBLEDColours colour) { SendColour(colour); }
};

TEST_F(SoftControlFactoryBench, AnLEDSendsANewColourToItsLEDObject)
{
    tNetObjectPtr<cTestSoftLED> led = MakeNetObject<cTestSoftLED>("Test Colour Soft LED", kLEDObject, kLEDParameter);
    cFrameworkScope::PollAll();
    {
        cPollLockGuard lock;
        // Both colours are sent before anything is delivered, so the test also shows that the
        // second does not replace the first one still waiting.
        led->Show(RGB_LED_RED);
        led->Show(RGB_LED_GREEN);
    }
    cFrameworkScope::PollAll();
    EXPECT_EQ(LEDValues(), (std::vector<tBytes>{{RGB_LED_OFF}, {RGB_LED_RED}, {RGB_LED_GREEN}}))
        << "off on linking, then each colour";
}

/// A switch that sends on its acting state: a byte on press controls, a word on release ones.
class cTestSoftSwitch : public cSoftSwitchControl
{
public:
    cTestSoftSwitch(const char* name, bool actingState)
        : cSoftSwitchControl(name, 1, actingState, false)
    {
    }
    ~cTestSoftSwitch() override { Unregister(); }
    // Acts on one edge per key: a press key sends on true and ignores false, a release key does
    // the reverse.
    void SwitchStateChanged(bool state) override
    {
        if (state != mActingState)
            return;
        // The state equals the acting state here, so this choice also tells the two kinds of key
        // apart.
        if (state)
            SendSwitchValue(0x5A);
        else
            SendSwitchWord(0x1234);
    }
};

TEST_F(SoftControlFactoryBench, ASwitchSendsThroughItsOutputToEverySubscriber)
{
    std::unique_ptr<cTestSoftSwitch> press;
    std::unique_ptr<cTestSoftSwitch> release;
    {
        cPollLockGuard lock;
        press = std::make_unique<cTestSoftSwitch>("Press Soft Switch", true);
        release = std::make_unique<cTestSoftSwitch>("Release Soft Switch", false);
        // The third argument is the method under which the subscriber receives the value, the
        // fourth the switch's own parameter. Different methods, 4100 and 4101, let one recording
        // object tell the two switches apart.
        press->AddObjectToInformList(0, mLEDObject.GetHandle(), 4100, cSoftSwitchControl::M_OUTPUT, 0, 0, false);
        release->AddObjectToInformList(0, mLEDObject.GetHandle(), 4101, cSoftSwitchControl::M_OUTPUT, 0, 0, false);
        // On true the press switch sends 0x5A and the release switch stays silent; on false the
        // release switch sends 0x1234. Each switch thus sees both edges but sends once.
        for (bool state : {true, false}) {
            press->SwitchStateChanged(state);
            release->SwitchStateChanged(state);
        }
        // The base's answers for the front panel's keys.
        EXPECT_TRUE(press->SelSwitchStateChanged(true));
        EXPECT_FALSE(press->ScreenControl(true));
        EXPECT_TRUE(press->GetActingState());
        EXPECT_FALSE(release->GetActingState());
    }
    cFrameworkScope::PollAll();
    // Takes every message without a filter, so a value sent on subscribing or on the wrong edge
    // would make the comparison fail.
    std::vector<std::pair<UWORD, tBytes>> seen;
    for (const sSeenMessage& message : mLEDObject.Received())
        seen.emplace_back(message.method, message.payload);
    // The word arrives with its high byte first: 0x1234 becomes 0x12, 0x34. The order of the two
    // entries follows the order of the edges.
    EXPECT_EQ(seen, (std::vector<std::pair<UWORD, tBytes>>{{4100, {0x5A}}, {4101, {0x12, 0x34}}}));
    cPollLockGuard lock;
    // Both switches were declared before the guard, so they are released by hand while it still
    // holds the lock.
    press.reset();
    release.reset();
}

} // namespace

} // namespace SoftControlFactoryTest

// The rotaries' setting managers as the offline unit's controller holder makes them, reached
// through "RQC Manager 01" and "RQA Manager 01" as the controller and the editor reach them:
// each function's links to the unit's own objects, taper, value texts and the fader and meter
// bytes, source and preset selection with their LCD texts and countdowns, layer and mixer
// changes, the group and room bounds and the preset bound, and short or random payloads.
#include "UnitFirmware/Core/IPControllers/IPCtlrSoftCCSettingManager.h"

#include "Common/Misc/FaderLookup.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Features/NameColourManager.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/Features/SourceSelectorController.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrLCDScreenManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace IPCtlrSoftCCSettingManagerTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;
using vntest::DrainLinks;
using CC = cIPCtlrContinuousControllerSetting;
using SM = cIPCtlrSoftCCSettingManager;
using M = cIPCtlrManager;
using tBytes = std::vector<UBYTE>;
namespace LCD = nLCDScreenMethods;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

tBytes Text(const std::string& text)
{
    tBytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

tBytes Word(UWORD value)
{
    return {UBYTE(value >> 8), UBYTE(value & 0xFF)};
}

tBytes Range(UWORD minimum, UWORD maximum, bool minusInfinity)
{
    return {UBYTE(minimum >> 8), UBYTE(minimum), UBYTE(maximum >> 8), UBYTE(maximum), UBYTE(minusInfinity ? 1 : 0)};
}

tBytes Packed(const CC& setting)
{
    cVNNetMessage message;
    setting.SetLengthAndPackMessage(message);
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

CC Level(CC::eIPCtlrContinuousControllerFunction function, UBYTE channel, UBYTE second = 0, bool taper = false,
         bool show = false)
{
    return CC(function, channel, second, 0, 0xFFFF, false, 0, taper, show);
}

CC Selection(CC::eIPCtlrContinuousControllerFunction function, UBYTE index)
{
    return CC(function, 0, 0, 0, 0xFFFF, false, index, false, false);
}

struct sSize
{
    const char* label;
    nVDXUnitType::eVDXUnitType type;
};

void PrintTo(const sSize& size, std::ostream* os)
{
    *os << size.label;
}

const sSize kSizes[] = {{"64 channels", nVDXUnitType::VDX_L_ORVEL},
                        {"32 channels", nVDXUnitType::VDX_M_PEMBLE},
                        {"16 channels", nVDXUnitType::VDX_T_TAVISH}};

class RotaryFixture
{
protected:
    void Build(nVDXUnitType::eVDXUnitType type)
    {
        scenetest::CleanScenes();
        mRoot = vntest::BuildOfflineUnit(type, true);
        DrainLinks();
        cIPCtlrManagerHolderBase* holder = mRoot->AudioCore()->GetIPControllerHolder();
        ASSERT_NE(holder, nullptr);
        mRQC = holder->GetWallPanelManager(0);
        mRQA = holder->GetWallPanelManager(32);
        ASSERT_NE(mRQC, nullptr);
        ASSERT_NE(mRQA, nullptr);
        ASSERT_STREQ(mRQC->GetName(), "RQC Manager 01");
        ASSERT_STREQ(mRQA->GetName(), "RQA Manager 01");
    }
    void Release()
    {
        {
            cPollLockGuard lock;
            mListener.reset();
            mScreen.reset();
            mMixerWatch.reset();
            mRoot.reset();
        }
        scenetest::CleanScenes();
    }
    static void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
        }
    }
    void Write(const char* object, UWORD method, const tBytes& payload)
    {
        vntest::SendFrom(mEditor, object, method, payload);
    }
    /// The editor writes rotary k's setting of layer on manager and the links are made.
    void SetRotary(M& manager, int k, const CC& setting, int layer = 0)
    {
        Write(manager.GetName(),
              UWORD(manager.GroupBase(M::GROUP_ROTARY_SETTINGS) + layer * manager.Counts().mRotaries + k),
              Packed(setting));
        DrainLinks();
    }
    /// The rotary's new setting of the current layer, with the links it queues (not yet made).
    std::vector<sParameterLinkingCommand> Queued(M& manager, int k, const CC& setting)
    {
        {
            cPollLockGuard lock;
            manager.NewContinuousControllerSetting(manager.GetCurrentLayer(), UBYTE(k), setting);
        }
        return cSystemBuilderTestPeer(*gSystemBuilder).Queue();
    }
    /// The controller reports rotary k's position.
    void Turn(M& manager, int k, UWORD position)
    {
        Write(manager.GetName(), UWORD(manager.GroupBase(M::GROUP_ROTARY_VALUE) + k), Word(position));
    }
    /// The controller reports multi-controller switch n.
    void Push(M& manager, int n, bool pressed)
    {
        Write(manager.GetName(), UWORD(manager.GroupBase(M::GROUP_MULTI_CC_SWITCH) + n), {UBYTE(pressed ? 1 : 0)});
    }
    /// Listens to rotary k's value, range and switch on manager and to every method of its LCD.
    void Watch(M& manager, int k)
    {
        for (M::eGroup group : {M::GROUP_ROTARY_VALUE, M::GROUP_ROTARY_RANGE}) {
            const UWORD method = UWORD(manager.GroupBase(group) + k);
            manager.AddObjectToInformList(0, mListener->GetHandle(), method, method, 0, 0, false);
        }
        if (manager.Counts().mMultiSwitches) {
            const UWORD method = UWORD(manager.GroupBase(M::GROUP_MULTI_CC_SWITCH) + k % manager.Counts().mScreens);
            manager.AddObjectToInformList(0, mListener->GetHandle(), method, method, 0, 0, false);
        }
        cIPCtlrLCDScreenManager* screen = manager.GetScreenManager(k % manager.Counts().mScreens);
        for (UWORD method = LCD::BORDER_COLOUR; method < LCD::BORDER_COLOUR + LCD::kNumberOfParameters; ++method)
            screen->AddObjectToInformList(0, mScreen->GetHandle(), method, method, 0, 0, false);
        SM* settings = manager.GetSettingManager(k);
        for (UWORD method : {SM::kCurrentSource, SM::kPresetToRecall})
            settings->AddObjectToInformList(0, mListener->GetHandle(), method, method, 0, 0, false);
    }
    /// Everything heard at method since the last Forget, oldest first.
    static std::vector<tBytes> HeardOf(const cRecordingNetObject& object, size_t from, UWORD method)
    {
        std::vector<tBytes> heard;
        const std::vector<vntest::sSeenMessage> received = object.Received();
        for (size_t i = from; i < received.size(); ++i)
            if (received[i].method == method)
                heard.push_back(received[i].payload);
        return heard;
    }
    std::vector<tBytes> Heard(UWORD method) const { return HeardOf(*mListener, mListenerFrom, method); }
    std::vector<tBytes> Screen(UWORD method) const { return HeardOf(*mScreen, mScreenFrom, method); }
    /// The last payload the LCD was sent at method since the last Forget; none: an empty vector.
    tBytes LastScreen(UWORD method) const
    {
        const std::vector<tBytes> heard = Screen(method);
        return heard.empty() ? tBytes() : heard.back();
    }
    tBytes Last(UWORD method) const
    {
        const std::vector<tBytes> heard = Heard(method);
        return heard.empty() ? tBytes() : heard.back();
    }
    void Forget()
    {
        mListenerFrom = mListener->Received().size();
        mScreenFrom = mScreen->Received().size();
    }
    /// A recorder subscribed to parameter of object (a unit object the rotaries drive).
    void WatchUnit(const char* object, UWORD parameter)
    {
        QueueSoftControlLink(object, parameter, mMixerWatch->GetName(), parameter, false, false);
        DrainLinks();
    }
    /// Mixer configuration with 8 zones, inputs 1-2 and 7-8 stereo and zones 3-4 stereo when asked.
    void Layout(bool zonePairStereo = false)
    {
        vntest::StoreTestLayout(*mRoot->MixerConfiguration(), mEditor, zonePairStereo);
        DrainLinks();
    }

    cFrameworkScope mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    M* mRQC = nullptr;
    M* mRQA = nullptr;
    cRecordingNetObject mEditor{"Rotary Test Editor", 1};
    tNetObjectPtr<cRecordingNetObject> mListener = MakeNetObject<cRecordingNetObject>("Rotary Test Listener", 1);
    tNetObjectPtr<cRecordingNetObject> mScreen = MakeNetObject<cRecordingNetObject>("Rotary Test LCD", 1);
    tNetObjectPtr<cRecordingNetObject> mMixerWatch = MakeNetObject<cRecordingNetObject>("Rotary Test Unit Watch", 1);
    size_t mListenerFrom = 0;
    size_t mScreenFrom = 0;
};

class OfflineRotaries : public RotaryFixture, public ::testing::TestWithParam<sSize>
{
protected:
    void SetUp() override { Build(GetParam().type); }
    void TearDown() override { Release(); }
};

class Rotaries16 : public RotaryFixture, public ::testing::Test
{
protected:
    void SetUp() override { Build(nVDXUnitType::VDX_T_TAVISH); }
    void TearDown() override { Release(); }
};

// ---- Each size, through an RQC and an RQA ----

// Every rotary has its setting manager, named from the controller's short name, second function
// from the LCD count on; a fresh (Unused) rotary is configured and parked at 0 by "Zero dB
// Mic-Pre"; an I/P Level under audio taper is sent the range 0 to 255, position 128 reaches
// "Mixer" as the fader law's entry 128, and a mixer change comes back as its step index.
TEST_P(OfflineRotaries, EachRotaryDrivesItsInputLevelUnderTaper)
{
    struct sCase
    {
        M* manager;
        const char* shortName;
        int rotaries;
        int screens;
        int k;
        UBYTE input;
    };
    const sCase cases[] = {{mRQC, "RQC - 1", 12, 6, 4, 2}, {mRQA, "RQA - 1", 2, 1, 0, 5}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.shortName);
        M& manager = *c.manager;
        ASSERT_EQ(manager.Counts().mRotaries, c.rotaries);
        for (int k = 0; k < c.rotaries; ++k) {
            SM* settings = manager.GetSettingManager(k);
            ASSERT_NE(settings, nullptr);
            EXPECT_STREQ(settings->GetName(), SM::ObjectName(c.shortName, k).c_str());
            EXPECT_EQ(settings->GetNumberOfParameters(), 46);
            EXPECT_EQ(settings->IsSecondFunction(), k >= c.screens);
            EXPECT_TRUE(settings->IsConfigured());
            EXPECT_EQ(settings->GetSetting().mFunction, CC::UNUSED);
            EXPECT_FALSE(settings->TakeTickDue()) << "an idle rotary asks for no tick";
        }
        EXPECT_STREQ(manager.GetSettingManager(0)->GetName(),
                     (std::string(c.shortName) + " Continuous Controller Manager 01").c_str());

        Watch(manager, c.k);
        // Parked: an Unused rotary moved away returns to 0 when it is made Unused again.
        SetRotary(manager, c.k, Level(CC::IP_LEVEL, c.input));
        Turn(manager, c.k, 0x8000);
        Forget();
        SetRotary(manager, c.k, CC());
        EXPECT_EQ(Last(UWORD(manager.GroupBase(M::GROUP_ROTARY_VALUE) + c.k)), Word(0));
        EXPECT_EQ(manager.GetRotaryValue(c.k), 0);

        WatchUnit("Mixer", UWORD(cMixer::kInputGain + c.input));
        Forget();
        SetRotary(manager, c.k, Level(CC::IP_LEVEL, c.input, 0, true));
        EXPECT_EQ(Last(UWORD(manager.GroupBase(M::GROUP_ROTARY_RANGE) + c.k)), Range(0, 255, false));
        EXPECT_EQ(LastScreen(LCD::EAST_TYPE), tBytes{LCD_EAST_WIDGET_FADER_AND_METER});
        const size_t before = mMixerWatch->Received().size();
        Turn(manager, c.k, 128);
        const std::vector<tBytes> mixer = HeardOf(*mMixerWatch, before, UWORD(cMixer::kInputGain + c.input));
        ASSERT_FALSE(mixer.empty());
        EXPECT_EQ(mixer.back(), Word(FullFaderLookup().GetTable()[128]));
        // From the mixer: the step index of the gain.
        Forget();
        const UWORD gain = FullFaderLookup().GetTable()[200];
        Write("Mixer", UWORD(cMixer::kInputGain + c.input), Word(gain));
        EXPECT_EQ(Last(UWORD(manager.GroupBase(M::GROUP_ROTARY_VALUE) + c.k)), Word(200));
        EXPECT_EQ(LastScreen(LCD::EAST_FADER), tBytes{SM::FaderByte(gain)});
        SetRotary(manager, c.k, CC());
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OfflineRotaries, ::testing::ValuesIn(kSizes));

// ---- Values on the LCD ----

TEST(RotaryValues, TextsAndBytes)
{
    struct sText
    {
        UWORD value;
        const char* text;
    };
    const sText texts[] = {
        {0, "-Inf "},
        {32730, "  0.0"},
        {30080, "-10.5"},
        {0x8000, "  0.0"},
        {0x8000 + 256 * 6, "  6.0"},
        {0x8000 - 51, "  0.0"}, // -0.19 dB truncates to -0.1, shown as 0
        {0x8000 - 52, " -0.2"},
        {0x8000 - 256 / 4, " -0.2"},
        {1, "-127.9"},
    };
    for (const sText& t : texts)
        EXPECT_EQ(SM::ValueText(t.value), t.text) << t.value;

    struct sByte
    {
        int in;
        UBYTE fader;
        UBYTE meter;
    };
    // Fader: codes; meter: levels in 1/256 dB. Beyond either end the byte stays at its end.
    const sByte bytes[] = {{0x4500, 0, 0}, {0x8A00, 255, 255}, {0, 0, 255}, {0xFFFF, 255, 255}, {0x6780, 127, 255}};
    for (const sByte& b : bytes)
        EXPECT_EQ(SM::FaderByte(UWORD(b.in)), b.fader) << b.in;
    const std::pair<int, UBYTE> meters[] = {{-20480, 0}, {-20481, 0}, {0, 255}, {-10240, 127}, {0x7FFF, 255}};
    for (const auto& m : meters)
        EXPECT_EQ(SM::MeterByte(SWORD(m.first)), m.second) << m.first;
}

// With show values, a move shows the value text; the channel name comes back 75 ticks later. A
// meter value (offline none comes from the audio) reaches the east meter as its byte.
TEST_F(Rotaries16, AMoveShowsItsValueThenTheName)
{
    M& manager = *mRQC;
    Watch(manager, 1);
    {
        cPollLockGuard lock;
        mRoot->AudioCore()->GetInputNameColourManager()->SetChannelName(3, "Lectern");
    }
    SetRotary(manager, 1, Level(CC::IP_LEVEL, 3, 0, false, true));
    SM& settings = *manager.GetSettingManager(1);
    EXPECT_STREQ(settings.GetChannelName(), "Lectern");
    Forget();
    Turn(manager, 1, 30080);
    EXPECT_EQ(LastScreen(LCD::MID_AREA_TEXT_2), Text("-10.5"));
    EXPECT_EQ(LastScreen(LCD::EAST_FADER), tBytes{SM::FaderByte(30080)});
    Tick(74);
    EXPECT_EQ(LastScreen(LCD::MID_AREA_TEXT_2), Text("-10.5"));
    Tick();
    EXPECT_EQ(LastScreen(LCD::MID_AREA_TEXT_2), Text("Lectern"));
    Tick(3);
    EXPECT_FALSE(settings.TakeTickDue()) << "no tick is asked once the countdown ran out";

    Forget();
    Turn(manager, 1, 0);
    EXPECT_EQ(LastScreen(LCD::MID_AREA_TEXT_2), Text("-Inf "));
    Write(settings.GetName(), SM::kChannelMeter, Word(UWORD(SWORD(-10240))));
    EXPECT_EQ(LastScreen(LCD::EAST_METER), tBytes{127});
    // A second-function rotary shares the LCD without name links: its name stays empty.
    SetRotary(manager, 7, Level(CC::IP_LEVEL, 3));
    EXPECT_STREQ(manager.GetSettingManager(7)->GetChannelName(), "");
}

// ---- Source selection ----

// Five sources: the range 0 to 1279, 0x0300 chooses source 3 with its neighbours on the LCD,
// a release commits it to the zone's selector; a selection left alone is cancelled after 500
// ticks and the rotary returns to the committed source. Leaving Zone Source Select removes the
// sources' links before anything new is linked.
TEST_F(Rotaries16, ZoneSourceSelectRunsASelectionEndToEnd)
{
    Layout();
    const char* selectorName = "Source Select Controller 02";
    tBytes sources(cSourceSelectorController::kSourcesLength, 0);
    for (int i = 0; i < 5; ++i) {
        sources[size_t(4 * i)] = 1;
        sources[size_t(4 * i + 3)] = UBYTE(i);
    }
    Write(selectorName, cSourceSelectorController::kSources, sources);
    const char* names[] = {"Mic A", "Mic B", "Lectern", "Music", "Radio"};
    for (int i = 0; i < 5; ++i)
        Write(selectorName, UWORD(cSourceSelectorController::kName + i), Text(names[i]));
    cSourceSelectorController* selector = mRoot->AudioCore()->GetSourceSelectorController(1);
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->GetNumberOfSources(), 5);

    M& manager = *mRQC;
    Watch(manager, 2);
    const UWORD value = UWORD(manager.GroupBase(M::GROUP_ROTARY_VALUE) + 2);
    const UWORD range = UWORD(manager.GroupBase(M::GROUP_ROTARY_RANGE) + 2);
    const UWORD pushed = UWORD(manager.GroupBase(M::GROUP_MULTI_CC_SWITCH) + 2);
    SetRotary(manager, 2, Selection(CC::ZONE_SOURCE_SELECT, 1));
    SM& settings = *manager.GetSettingManager(2);
    EXPECT_EQ(settings.GetNumberOfSources(), 5);
    EXPECT_EQ(Last(range), Range(0, 1279, false));
    EXPECT_STREQ(settings.GetSourceName(3), "Music");

    struct sStep
    {
        UWORD position;
        int source;
        const char* before;
        const char* shown;
        const char* after;
    };
    const sStep steps[] = {{0x0300, 3, "Lectern", "Music", "Radio"},
                           {0x0000, 0, "", "Mic A", "Mic B"},
                           {0x04FF, 4, "Music", "Radio", ""},
                           {0x0300, 3, "Lectern", "Music", "Radio"}};
    Push(manager, 2, true);
    EXPECT_TRUE(settings.GetPushState());
    for (const sStep& s : steps) {
        SCOPED_TRACE(s.position);
        Forget();
        Turn(manager, 2, s.position);
        EXPECT_EQ(settings.GetPendingSource(), s.source);
        EXPECT_EQ(LastScreen(LCD::NORTH_WIDGET),
                  (tBytes{LCD_NORTH_WIDGET_TEXT, 'S', 'o', 'u', 'r', 'c', 'e', ' ', 'S', 'e', 'l', 0}));
        EXPECT_EQ(LastScreen(LCD::MID_AREA_TEXT_1), Text(s.before));
        EXPECT_EQ(LastScreen(LCD::MID_AREA_TEXT_2), Text(s.shown));
        tBytes south{LCD_SOUTH_WIDGET_TEXT, TEXT_HALIGN_LEFT};
        const tBytes after = Text(s.after);
        south.insert(south.end(), after.begin(), after.end());
        EXPECT_EQ(LastScreen(LCD::SOUTH_WIDGET), south);
    }
    Forget();
    Push(manager, 2, false);
    EXPECT_EQ(Heard(SM::kCurrentSource), (std::vector<tBytes>{{3}}));
    EXPECT_EQ(selector->GetCurrentSource(), 3) << "the zone's selector follows";
    EXPECT_EQ(settings.GetCommittedSource(), 3);
    EXPECT_EQ(LastScreen(LCD::MID_AREA_TEXT_1), Text(""));

    // Left alone: cancelled after 500 ticks, back to the committed source, nothing committed.
    Push(manager, 2, true);
    Turn(manager, 2, 0x0100);
    Forget();
    Tick(499);
    EXPECT_TRUE(settings.GetPushState());
    Tick();
    EXPECT_FALSE(settings.GetPushState());
    EXPECT_EQ(Heard(pushed), (std::vector<tBytes>{{0}})) << "the controller's switch is released";
    EXPECT_EQ(Last(value), Word(0x0300));
    EXPECT_TRUE(Heard(SM::kCurrentSource).empty());
    EXPECT_EQ(selector->GetCurrentSource(), 3);
    EXPECT_EQ(LastScreen(LCD::MID_AREA_TEXT_2), Text("Music"));

    // Another function: the sources' links go first.
    const std::vector<sParameterLinkingCommand> queue = Queued(manager, 2, Level(CC::ZONE_LEVEL, 0));
    ASSERT_GE(queue.size(), 12u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(queue[size_t(i)].Remove, 1) << i;
        EXPECT_STREQ(queue[size_t(i)].mSourcePath, selectorName) << i;
        EXPECT_EQ(queue[size_t(i)].DestParam, i % 2 ? SM::kFirstSourceColour + i / 2 : SM::kFirstSourceName + i / 2)
            << i;
    }
    EXPECT_EQ(queue[10].Remove, 1);
    EXPECT_EQ(queue[10].DestParam, SM::kCurrentSource);
    EXPECT_EQ(queue[11].Remove, 1);
    EXPECT_EQ(queue[11].DestParam, SM::kNumberOfSourcesCommand);
    DrainLinks();
    // The selector's current source no longer reaches the rotary.
    Forget();
    Write(selectorName, cSourceSelectorController::kCurrentSource, {1});
    EXPECT_EQ(selector->GetCurrentSource(), 1);
    EXPECT_TRUE(Screen(LCD::MID_AREA_TEXT_2).empty());
}

// ---- Preset selection ----

// A window of presets 900 to 2800 starts at preset 9; 2899 selects 28; the window's ends leave
// their outer neighbour empty; a release recalls through "Unit Scene Manager". A position
// beyond preset 499 (no preset has a header there) recalls nothing.
TEST_F(Rotaries16, PresetSelectRecallsThroughTheSceneManager)
{
    M& manager = *mRQC;
    Watch(manager, 0);
    const CC window(CC::PRESET_SELECT, 0, 0, 900, 2800, false, 0, false, false);
    const std::vector<sParameterLinkingCommand> queue = Queued(manager, 0, window);
    bool recallLink = false;
    for (const sParameterLinkingCommand& c : queue)
        recallLink |= std::string(c.mDestinationPath) == "Unit Scene Manager" && c.DestParam == 4096 &&
                      c.SourceParam == SM::kPresetToRecall && !c.Remove && !c.Bidirect;
    EXPECT_TRUE(recallLink);
    DrainLinks();
    SM& settings = *manager.GetSettingManager(0);
    EXPECT_EQ(settings.GetSelectedPreset(), 9);
    EXPECT_EQ(Last(UWORD(manager.GroupBase(M::GROUP_ROTARY_RANGE))), Range(900, 2800, false));

    Push(manager, 0, true);
    Forget();
    Turn(manager, 0, 2899);
    EXPECT_EQ(settings.GetSelectedPreset(), 28);
    EXPECT_EQ(LastScreen(LCD::NORTH_WIDGET),
              (tBytes{LCD_NORTH_WIDGET_TEXT, 'P', 'r', 'e', 's', 'e', 't', ' ', 'S', 'e', 'l', 0}));
    EXPECT_EQ(LastScreen(LCD::SOUTH_WIDGET), (tBytes{LCD_SOUTH_WIDGET_TEXT, TEXT_HALIGN_LEFT, 0}));
    Forget();
    Turn(manager, 0, 900);
    EXPECT_EQ(settings.GetSelectedPreset(), 9);
    EXPECT_EQ(LastScreen(LCD::MID_AREA_TEXT_1), Text(""));
    Turn(manager, 0, 2899);
    Forget();
    Push(manager, 0, false);
    EXPECT_EQ(Heard(SM::kPresetToRecall), (std::vector<tBytes>{Word(28)}));
    EXPECT_EQ(LastScreen(LCD::NORTH_WIDGET), (tBytes{LCD_NORTH_WIDGET_TEXT, 0}));

    // Beyond preset 499: shown empty and never recalled.
    const CC wide(CC::PRESET_SELECT, 0, 0, 0, 60000, false, 0, false, false);
    SetRotary(manager, 0, wide);
    Push(manager, 0, true);
    Turn(manager, 0, 50000);
    EXPECT_EQ(settings.GetSelectedPreset(), 500);
    Forget();
    {
        cExpectErrorTraces expect("Preset 500 has no header");
        Push(manager, 0, false);
    }
    EXPECT_TRUE(Heard(SM::kPresetToRecall).empty());
}

// ---- Validity, layers and the mixer configuration ----

// The right half of a stereo input is not configured and blanks its LCD; group and room indices
// beyond the unit's are refused too (group 32 would drive another mixer parameter, room 16's
// level is room 0's meter).
TEST_F(Rotaries16, ValidityFollowsTheConfigurationAndTheUnitsBounds)
{
    Layout(true);
    M& manager = *mRQC;
    Watch(manager, 3);
    struct sCase
    {
        CC setting;
        bool valid;
    };
    const sCase cases[] = {
        {Level(CC::IP_LEVEL, 0), true},
        {Level(CC::IP_LEVEL, 1), false},
        {Level(CC::IP_LEVEL, 16), false},
        {Level(CC::ZONE_LEVEL, 3), false},
        {Level(CC::ZONE_LEVEL, 2), true},
        {Selection(CC::ZONE_SOURCE_SELECT, 7), true},
        {Selection(CC::ZONE_SOURCE_SELECT, 8), false},
        {Level(CC::IP_XPOINT_LEVEL, 0, 2), true},
        {Level(CC::IP_XPOINT_LEVEL, 7, 2), false},
        {Level(CC::IP_XPOINT_LEVEL, 0, 3), false},
        {Level(CC::ZONE_XPOINT_LEVEL, 0, 2), true},
        {Level(CC::ZONE_XPOINT_LEVEL, 3, 0), false},
        {Level(CC::CONTROL_GROUP_LEVEL, 31), true},
        {Level(CC::CONTROL_GROUP_LEVEL, 32), false},
        {Level(CC::ROOM_LEVEL, 15), true},
        {Level(CC::ROOM_LEVEL, 16), false},
        {Selection(CC::ROOM_SOURCE_SELECT, 15), true},
        {Selection(CC::ROOM_SOURCE_SELECT, 16), false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.setting.mFunction)) + " " + std::to_string(c.setting.mChannel) + " " +
                     std::to_string(c.setting.mSecondChannel) + " " + std::to_string(c.setting.mSelectionIndex));
        SetRotary(manager, 3, CC());
        Forget();
        const std::vector<sParameterLinkingCommand> queue = Queued(manager, 3, c.setting);
        DrainLinks();
        EXPECT_EQ(manager.GetSettingManager(3)->IsConfigured(), c.valid);
        // Unused's links go; an invalid setting makes none of its own.
        size_t made = 0;
        for (const sParameterLinkingCommand& command : queue)
            made += command.Remove ? 0 : 1;
        EXPECT_EQ(made > 0, c.valid);
        if (!c.valid) {
            EXPECT_EQ(LastScreen(LCD::BORDER_COLOUR), tBytes{0});
            EXPECT_EQ(LastScreen(LCD::EAST_TYPE), tBytes{LCD_EAST_WIDGET_NONE});
            EXPECT_EQ(LastScreen(LCD::MID_AREA_TEXT_2), Text(""));
        }
    }
}

// A layer change gives each rotary its setting of the new layer; a mixer change takes the
// setting again against the new configuration (an input that became the right half of a pair
// loses its links).
TEST_F(Rotaries16, LayerAndMixerChangesRetakeTheSettings)
{
    M& manager = *mRQC;
    SM& settings = *manager.GetSettingManager(0);
    SetRotary(manager, 0, Level(CC::ZONE_LEVEL, 0), 1);
    EXPECT_EQ(settings.GetSetting().mFunction, CC::UNUSED) << "another layer's setting waits";
    Write(manager.GetName(), M::kLayer, {1});
    DrainLinks();
    EXPECT_EQ(settings.GetSetting(), Level(CC::ZONE_LEVEL, 0));
    Write(manager.GetName(), M::kLayer, {0});
    DrainLinks();
    EXPECT_EQ(settings.GetSetting().mFunction, CC::UNUSED);

    SetRotary(manager, 0, Level(CC::IP_LEVEL, 1));
    EXPECT_TRUE(settings.IsConfigured());
    Layout();
    EXPECT_FALSE(settings.IsConfigured()) << "input 2 is now the right half of a pair";
    SetRotary(manager, 0, Level(CC::IP_LEVEL, 2));
    WatchUnit("Mixer", UWORD(cMixer::kInputGain + 2));
    const size_t before = mMixerWatch->Received().size();
    Turn(manager, 0, 0x7000);
    EXPECT_EQ(HeardOf(*mMixerWatch, before, UWORD(cMixer::kInputGain + 2)), (std::vector<tBytes>{Word(0x7000)}));
}

// ---- Outside input ----

// Short, empty and random payloads at every method of a rotary's setting manager, under each
// function: reported where short, never read past their end (run under AddressSanitizer).
TEST_F(Rotaries16, ShortAndRandomPayloadsAreRefusedOrBounded)
{
    Layout();
    M& manager = *mRQC;
    std::mt19937 random(1008);
    const CC settings[] = {Level(CC::IP_LEVEL, 0, 0, true, true), Selection(CC::ZONE_SOURCE_SELECT, 0),
                           CC(CC::PRESET_SELECT, 0, 0, 0, 49999, false, 0, false, false), Level(CC::ROOM_LEVEL, 2)};
    cExpectErrorTraces expect(".", 0); // short payloads and invalid sources are reported
    for (const CC& setting : settings) {
        SetRotary(manager, 0, setting);
        const char* name = manager.GetSettingManager(0)->GetName();
        std::vector<UWORD> methods{SM::kNumberOfSourcesCommand};
        for (UWORD method = SM::kValue; method <= SM::kChannelMeter; ++method)
            methods.push_back(method);
        for (UWORD method : methods) {
            Write(name, method, {});
            Write(name, method, {UBYTE(random())});
            tBytes noise(size_t(random() % 40), 0);
            for (UBYTE& byte : noise)
                byte = UBYTE(random());
            Write(name, method, noise);
        }
        EXPECT_LE(manager.GetSettingManager(0)->GetNumberOfSources(), SM::kMaxSources);
        EXPECT_LE(std::strlen(manager.GetSettingManager(0)->GetChannelName()), size_t(SM::kChannelNameSize));
        DrainLinks();
    }
    // A count beyond the 20 sources a rotary can name is taken as 20: no link reaches past the
    // names into the colours, and the range stays within the sources.
    Watch(manager, 0);
    SetRotary(manager, 0, Selection(CC::ZONE_SOURCE_SELECT, 0));
    Forget();
    {
        cPollLockGuard lock;
        cVNNetMessage count;
        count.SetMethod(SM::kNumberOfSourcesCommand);
        count.AppendDataBufferUBYTE(25);
        manager.GetSettingManager(0)->EntrypointMessage(count);
    }
    const std::vector<sParameterLinkingCommand> queue = cSystemBuilderTestPeer(*gSystemBuilder).Queue();
    EXPECT_EQ(queue.size(), size_t(2 * SM::kMaxSources + 1));
    for (const sParameterLinkingCommand& command : queue)
        EXPECT_LE(command.DestParam, SM::kCurrentSource + 2 * SM::kMaxSources) << command.DestParam;
    DrainLinks();
    EXPECT_EQ(manager.GetSettingManager(0)->GetNumberOfSources(), SM::kMaxSources);
    EXPECT_EQ(Last(UWORD(manager.GroupBase(M::GROUP_ROTARY_RANGE))), Range(0, 20 * 256 - 1, false));
}

} // namespace
} // namespace IPCtlrSoftCCSettingManagerTest

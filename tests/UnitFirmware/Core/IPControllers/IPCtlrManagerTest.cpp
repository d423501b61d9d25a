// The remote-controller manager of each model over the offline 16-channel unit's mixer
// configuration and a store of its own: counts, groups and names, settings per layer, layer
// changes, brightness and the dimmer, the LEDs' screen widgets (preset names through the header
// cache over the unit's scene manager), the calls of the rotaries' setting managers, status
// blocks (golden, version 1, refused), its cells across a restart, and refused input.
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/Features/SoftControls/LevelSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrLCDScreenManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrMainframeSceneHeaderGetter.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrSceneHeaderHolderInterface.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrSoftCCSettingManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/IPControllers/IPCtlrTestSupport.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace IPCtlrManagerTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;
using vntest::DrainLinks;
using scenetest::operator+;
using M = cIPCtlrManager;
using S = cSoftControlSetting;
using CC = cIPCtlrContinuousControllerSetting;
using tBytes = std::vector<UBYTE>;
namespace LCD = nLCDScreenMethods;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);
const char* const kSource = "UnitFirmware/Core/IPControllers/IPCtlrManager";
// The base takes its start sentinel, 17 bytes of host and its end sentinel first.
constexpr int kBaseCells = 2 + 17 + 2;

tBytes Packed(const S& setting)
{
    cVNNetMessage message;
    setting.SetLengthAndPackMessage(message);
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

tBytes Packed(const CC& setting)
{
    cVNNetMessage message;
    setting.SetLengthAndPackMessage(message);
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

S Mute(S::eSoftControlFunction code, UBYTE channel, bool invert = false, S::eMuteType type = S::MUTE_TOGGLE)
{
    S setting;
    setting.mFunction = code;
    setting.mData.mMute = {channel, 0, type, invert};
    return setting;
}

S Recall(UWORD scene)
{
    S setting;
    setting.mFunction = S::PRESET_RECALL;
    setting.mData.mSceneRecall = scene;
    return setting;
}

S Coded(S::eSoftControlFunction code)
{
    S setting;
    setting.mFunction = code;
    return setting;
}

CC Rotary(CC::eIPCtlrContinuousControllerFunction function, UBYTE channel)
{
    return CC(function, channel, 0, 0x100, 0x7000, true, 0, true, false);
}

/// One setting's record as it packs by itself.
tBytes Record(const S& setting)
{
    cVNNetMessage message;
    message.SetLength(UWORD(setting.GetMessageLength() + 1));
    int position = 0;
    setting.PackMessage(message, position);
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + position);
}

/// The status block by its definition: the header, then each layer's press and release records
/// key by key, its LED records and its rotaries, each packed alone from what the manager holds now.
tBytes EachRecordPackedAlone(const cIPCtlrManager& manager)
{
    const cIPCtlrManager::sCounts& counts = manager.Counts();
    tBytes block{cIPCtlrManager::CURRENT_VERSION, 0, manager.GetBrightnessLevel(), UBYTE(manager.IsDimEnabled())};
    const auto append = [&block](const tBytes& bytes) { block.insert(block.end(), bytes.begin(), bytes.end()); };
    for (int layer = 0; layer < counts.mLayers; ++layer) {
        for (int key = 0; key < counts.mKeys; ++key) {
            append(Record(manager.GetPressSetting(layer, key)));
            append(Record(manager.GetReleaseSetting(layer, key)));
        }
        for (int led = 0; led < counts.mLEDs; ++led)
            append(Record(manager.GetLEDSetting(layer, led)));
        for (int rotary = 0; rotary < counts.mRotaries; ++rotary)
            append(Packed(manager.GetRotarySetting(layer, rotary)));
    }
    return block;
}

tBytes Word3(UWORD value)
{
    const UBYTE high = UBYTE(value >> 8);
    const UBYTE low = UBYTE(value & 0xFF);
    return {high, low, high, low, high, low};
}

/// Tells the manager under test what the holder hears from the header cache.
class cHeaderForwarder : public cIPCtlrSceneHeaderHolderInterface
{
public:
    void NewSceneHeader(UWORD scene) override
    {
        if (mManager)
            mManager->NewSceneHeader(scene);
    }
    M* mManager = nullptr;
};

class IPCtlrManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scenetest::CleanScenes();
        mRoot = vntest::BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
        vntest::RemoveControllerSlots(*mRoot);
        DrainLinks();
        OpenStore();
    }
    void TearDown() override
    {
        {
            cPollLockGuard lock;
            mManagers.clear();
            mGetter.reset();
        }
        cFrameworkScope::PollAll();
        {
            cPollLockGuard lock;
            mRoot.reset();
        }
        mStore.reset();
        scenetest::CleanScenes();
    }

    static void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
        }
    }
    void OpenStore()
    {
        mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 256 * 1024, false, false);
    }
    const cMixerConfigurationBase& Configuration() const { return *mRoot->MixerConfiguration(); }

    M& Make(eIPControllerManagerType type, UBYTE slot = 0, bool headers = false)
    {
        const std::string name = "IP Controller Manager " + std::to_string(int(type)) + "-" + std::to_string(slot);
        {
            cPollLockGuard lock;
            mManagers.push_back(MakeNetObject<M>(mHolder, name.c_str(), type, slot, *mStore, Configuration(),
                                                 headers ? mGetter.get() : nullptr));
        }
        // The rotaries' setting managers link to the unit at once: their first values arrive here.
        DrainLinks();
        return *mManagers.back();
    }
    /// Lets every manager go and closes the store, as a restart does.
    void Restart()
    {
        {
            cPollLockGuard lock;
            mManagers.clear();
        }
        cFrameworkScope::PollAll();
        mStore.reset();
        OpenStore();
    }
    /// Subscribes the listener to the manager's parameters [first, first + count).
    void Listen(M& manager, UWORD first, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            manager.AddObjectToInformList(0, mListener.GetHandle(), UWORD(first + i), UWORD(first + i), 0, 0, false);
    }
    void ListenToScreens(M& manager)
    {
        for (int screen = 0; screen < manager.Counts().mScreens; ++screen)
            for (UWORD method : {LCD::NORTH_WIDGET, LCD::NORTH_STATE, LCD::SOUTH_WIDGET, LCD::SOUTH_STATE})
                manager.GetScreenManager(screen)->AddObjectToInformList(
                    0, mScreenListener.GetHandle(), UWORD(method + 16 * screen), method, 0, 0, false);
    }
    /// A message to the manager from the editor.
    void Write(M& manager, UWORD method, const tBytes& payload)
    {
        vntest::SendFrom(mEditor, manager.GetName(), method, payload);
    }
    /// What the listener heard at method since the last Clear.
    std::vector<tBytes> Heard(UWORD method, const cRecordingNetObject* from = nullptr) const
    {
        std::vector<tBytes> heard;
        const std::vector<vntest::sSeenMessage> received = (from ? from : &mListener)->Received();
        for (size_t i = from ? 0 : mHeardFrom; i < received.size(); ++i)
            if (received[i].method == method)
                heard.push_back(received[i].payload);
        return heard;
    }
    /// The screen messages heard, (method of screen, payload) in order: the widgets, or with
    /// states set their state bytes.
    std::vector<std::pair<UWORD, tBytes>> Widgets(bool states = false) const
    {
        std::vector<std::pair<UWORD, tBytes>> widgets;
        const std::vector<vntest::sSeenMessage> received = mScreenListener.Received();
        for (size_t i = mWidgetsFrom; i < received.size(); ++i) {
            const UWORD method = UWORD(LCD::BORDER_COLOUR + (received[i].method - LCD::BORDER_COLOUR) % 16);
            const bool state = method == LCD::NORTH_STATE || method == LCD::SOUTH_STATE;
            if (state == states)
                widgets.push_back({received[i].method, received[i].payload});
        }
        return widgets;
    }
    void Clear()
    {
        mHeardFrom = mListener.Received().size();
        mWidgetsFrom = mScreenListener.Received().size();
    }
    tBytes AskStatus(M& manager)
    {
        const size_t before = mEditor.Received().size();
        Write(manager, M_ALL_GET_CURRENT_STORE, {});
        const std::vector<vntest::sSeenMessage> received = mEditor.Received();
        EXPECT_EQ(received.size(), before + 1);
        if (received.size() <= before)
            return {};
        EXPECT_EQ(received.back().method, M_REPLY_OK);
        return received.back().payload;
    }
    bool Registered(const std::string& name) const
    {
        return gRegistryRouter->GetHandle(name.c_str()) != cRegistryRouter::kInvalidHandle;
    }

    vntest::cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    vntest::cRecordingHolder mHolder;
    cHeaderForwarder mForwarder;
    std::unique_ptr<cIPCtlrMainframeSceneHeaderGetter> mGetter;
    std::vector<tNetObjectPtr<M>> mManagers;
    cRecordingNetObject mEditor{"Editor", 4};
    cRecordingNetObject mListener{"Listener", 4};
    cRecordingNetObject mScreenListener{"Screen Listener", 4};
    size_t mHeardFrom = 0;
    size_t mWidgetsFrom = 0;
};

// ---- Models ----------------------------------------------------------------------------------

// Each model's counts, parameter count and group bases (0 for a group it has not), its prefix
// from the slot, and the objects it registers under it.
TEST_F(IPCtlrManagerTest, EachModelCountsItsControlsAndNumbersItsGroups)
{
    struct sCase
    {
        eIPControllerManagerType type;
        UBYTE slot;
        M::sCounts counts;
        UWORD bases[M::kNumberOfGroups];
        const char* prefix;
    };
    const sCase cases[] = {
        {IPCTLR_RQC,
         0,
         {12, 6, 19, 19, 6, 6, 508},
         {4104, 4123, 4190, 4304, 4418, 4142, 4148, 4154, 4178, 4532},
         "RQC - 1"},
        {IPCTLR_RQD, 15, {8, 8, 23, 23, 6, 0, 540}, {4104, 4127, 4174, 4312, 4450, 0, 0, 4150, 4166, 4588}, "RQD - 16"},
        {IPCTLR_RQA, 63, {2, 1, 0, 0, 1, 1, 18}, {0, 0, 0, 0, 0, 4104, 4105, 4106, 4110, 4112}, "RQA - 64"},
        {IPCTLR_RQB, 3, {0, 0, 4, 4, 1, 0, 28}, {4104, 4108, 4112, 4116, 4120, 0, 0, 0, 0, 0}, "RQB - 4"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.prefix);
        M& manager = Make(c.type, c.slot);
        const M::sCounts& counts = manager.Counts();
        EXPECT_EQ(counts.mRotaries, c.counts.mRotaries);
        EXPECT_EQ(counts.mScreens, c.counts.mScreens);
        EXPECT_EQ(counts.mKeys, c.counts.mKeys);
        EXPECT_EQ(counts.mLEDs, c.counts.mLEDs);
        EXPECT_EQ(counts.mLayers, c.counts.mLayers);
        EXPECT_EQ(counts.mMultiSwitches, c.counts.mMultiSwitches);
        EXPECT_EQ(manager.GetNumberOfParameters(), c.counts.mParameters);
        for (int group = 0; group < M::kNumberOfGroups; ++group)
            EXPECT_EQ(manager.GroupBase(M::eGroup(group)), c.bases[group]) << "group " << group;
        EXPECT_STREQ(manager.GetPrefix(), c.prefix);
        EXPECT_EQ(manager.GetCurrentLayer(), 0);
        for (int screen = 1; screen <= counts.mScreens; ++screen)
            EXPECT_TRUE(Registered(cIPCtlrLCDScreenManager::ObjectName(c.prefix, screen))) << screen;
        EXPECT_FALSE(Registered(cIPCtlrLCDScreenManager::ObjectName(c.prefix, counts.mScreens + 1)));
        for (int rotary = 0; rotary <= counts.mRotaries; ++rotary)
            EXPECT_EQ(Registered(cIPCtlrSoftCCSettingManager::ObjectName(c.prefix, rotary)), rotary < counts.mRotaries)
                << rotary;
        // Fresh settings are unused: no switch, an LED that shows nothing.
        for (int led = 1; led <= counts.mLEDs; ++led)
            EXPECT_TRUE(Registered(manager.SubObjectName("%s Soft LED %02d - Type = %02d", led, 0))) << led;
        if (counts.mKeys) {
            EXPECT_EQ(manager.GetPressSwitch(0), nullptr);
            EXPECT_NE(dynamic_cast<cUnusedSoftLED*>(manager.GetSoftLED(0)), nullptr);
        }
    }
}

// A type that is no wall-panel model: reported twice, no counts, no prefix, nothing built.
TEST_F(IPCtlrManagerTest, AnotherManagerTypeIsReportedAndBuildsNothing)
{
    cExpectErrorTraces type(std::string(".*Unknown Manager Type.*") + kSource + ".*");
    cExpectErrorTraces prefix(std::string(".*Unknown IP Type.*") + kSource + ".*");
    M& manager = Make(IPCTLR_GPIO, 2);
    EXPECT_EQ(manager.Counts().mKeys, 0);
    EXPECT_EQ(manager.Counts().mLayers, 0);
    EXPECT_STREQ(manager.GetPrefix(), "");
    for (int group = 0; group < M::kNumberOfGroups; ++group)
        EXPECT_EQ(manager.GroupBase(M::eGroup(group)), 0);
}

// Names from the prefix: a switch carries its key and code, the LED its number and code.
TEST_F(IPCtlrManagerTest, SubObjectsAreNamedFromThePrefix)
{
    M& manager = Make(IPCTLR_RQC, 0);
    EXPECT_EQ(manager.SubObjectName("%s Soft Switch Press %02d - Type = %02d", 1, 0),
              "RQC - 1 Soft Switch Press 01 - Type = 00");
    Write(manager, manager.GroupBase(M::GROUP_PRESS_SETTINGS), Packed(Mute(S::IP_MUTE, 2)));
    Write(manager, UWORD(manager.GroupBase(M::GROUP_RELEASE_SETTINGS) + 18), Packed(Recall(7)));
    Write(manager, UWORD(manager.GroupBase(M::GROUP_LED_SETTINGS) + 9), Packed(Mute(S::ZONE_MUTE, 1)));
    ASSERT_NE(manager.GetPressSwitch(0), nullptr);
    EXPECT_STREQ(manager.GetPressSwitch(0)->GetName(), "RQC - 1 Soft Switch Press 01 - Type = 01");
    ASSERT_NE(manager.GetReleaseSwitch(18), nullptr);
    EXPECT_STREQ(manager.GetReleaseSwitch(18)->GetName(), "RQC - 1 Soft Switch Release 19 - Type = 03");
    EXPECT_STREQ(manager.GetSoftLED(9)->GetName(), "RQC - 1 Soft LED 10 - Type = 02");
    EXPECT_STREQ(manager.GetScreenManager(5)->GetName(), "RQC - 1 LCD Screen Manager 06");
}

// ---- Settings per layer ----------------------------------------------------------------------

// A setting written to its parameter lands at (parameter - base) / count on that layer, is kept
// and passed on; a control is rebuilt only when the layer is the current one.
TEST_F(IPCtlrManagerTest, SettingsLandOnTheirLayerAndRebuildOnlyTheCurrentOne)
{
    enum eKind
    {
        PRESS,
        RELEASE,
        LED,
        ROTARY
    };
    struct sCase
    {
        eKind kind;
        UWORD method;
        int layer;
        int number;
    };
    const sCase cases[] = {
        {PRESS, 4190 + 19 * 2 + 4, 2, 4}, {PRESS, 4190 + 0, 0, 0}, {RELEASE, 4304 + 19 * 5 + 18, 5, 18},
        {LED, 4418 + 19 * 1 + 3, 1, 3},   {LED, 4418 + 2, 0, 2},   {ROTARY, 4532 + 12 * 3 + 11, 3, 11},
    };
    const S mute = Mute(S::IP_MUTE, 4);
    const CC rotary = Rotary(CC::IP_LEVEL, 4);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.method);
        Restart();
        M& manager = Make(IPCTLR_RQC, 0);
        Listen(manager, c.method);
        Clear();
        Write(manager, c.method, c.kind == ROTARY ? Packed(rotary) : Packed(mute));
        EXPECT_EQ(Heard(c.method).size(), 1u) << "passed on";
        for (int layer = 0; layer < 6; ++layer) {
            const bool here = layer == c.layer;
            switch (c.kind) {
            case PRESS: EXPECT_EQ(manager.GetPressSetting(layer, c.number) == mute, here) << layer; break;
            case RELEASE: EXPECT_EQ(manager.GetReleaseSetting(layer, c.number) == mute, here) << layer; break;
            case LED: EXPECT_EQ(manager.GetLEDSetting(layer, c.number) == mute, here) << layer; break;
            case ROTARY: EXPECT_EQ(manager.GetRotarySetting(layer, c.number) == rotary, here) << layer; break;
            }
        }
        const bool current = c.layer == 0;
        if (c.kind == PRESS) {
            EXPECT_EQ(manager.GetPressSwitch(c.number) != nullptr, current);
        } else if (c.kind == RELEASE) {
            EXPECT_EQ(manager.GetReleaseSwitch(c.number) != nullptr, current);
        } else if (c.kind == LED) {
            EXPECT_EQ(dynamic_cast<cUnusedSoftLED*>(manager.GetSoftLED(c.number)) == nullptr, current);
        }
        // The same setting again changes nothing and is only passed on.
        Write(manager, c.method, c.kind == ROTARY ? Packed(rotary) : Packed(mute));
        EXPECT_EQ(Heard(c.method).size(), 2u);
    }
}

// Layer changes: a layer of the model rebuilds the switches and LEDs from that layer and is
// passed on; a layer at or above the model's count is refused and the current one told again.
TEST_F(IPCtlrManagerTest, ALayerChangeRebuildsAndALayerPastTheModelIsRefused)
{
    struct sCase
    {
        eIPControllerManagerType type;
        UBYTE layer;
        bool taken;
    };
    const sCase cases[] = {
        {IPCTLR_RQC, 2, true},    {IPCTLR_RQC, 5, true},  {IPCTLR_RQC, 6, false},
        {IPCTLR_RQC, 255, false}, {IPCTLR_RQD, 5, true},  {IPCTLR_RQD, 6, false},
        {IPCTLR_RQB, 0, true},    {IPCTLR_RQB, 1, false}, {IPCTLR_RQA, 1, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.type)) + " layer " + std::to_string(c.layer));
        Restart();
        M& manager = Make(c.type, 0);
        Listen(manager, M::kLayer);
        const int keys = manager.Counts().mKeys;
        if (keys && c.layer < manager.Counts().mLayers) {
            Write(manager, UWORD(manager.GroupBase(M::GROUP_PRESS_SETTINGS) + c.layer * keys + 1),
                  Packed(Mute(S::IP_MUTE, 3)));
        }
        Clear();
        std::unique_ptr<cExpectErrorTraces> refused;
        if (!c.taken)
            refused = std::make_unique<cExpectErrorTraces>(std::string(".*Layer ") + std::to_string(c.layer) +
                                                           " refused.*" + kSource + ".*");
        Write(manager, M::kLayer, {c.layer});
        EXPECT_EQ(manager.GetCurrentLayer(), c.taken ? c.layer : 0);
        EXPECT_EQ(Heard(M::kLayer), (std::vector<tBytes>{{UBYTE(c.taken ? c.layer : 0)}}));
        if (keys && c.taken) {
            EXPECT_NE(manager.GetPressSwitch(1), nullptr) << "built from the new layer's setting";
        }
    }
}

// A Layer Change key of the current layer writes this manager's layer: the next layer's
// controls are built, and its Layer LED lights.
TEST_F(IPCtlrManagerTest, ALayerChangeKeyChangesTheManagersLayer)
{
    M& manager = Make(IPCTLR_RQC, 0);
    S layer3 = Coded(S::LAYER_CHANGE);
    layer3.mData.mLayer = 3;
    Write(manager, UWORD(manager.GroupBase(M::GROUP_PRESS_SETTINGS) + 0), Packed(layer3));
    Write(manager, UWORD(manager.GroupBase(M::GROUP_PRESS_SETTINGS) + 3 * 19 + 0), Packed(layer3));
    Write(manager, UWORD(manager.GroupBase(M::GROUP_LED_SETTINGS) + 3 * 19 + 0), Packed(layer3));
    DrainLinks();
    Write(manager, manager.GroupBase(M::GROUP_KEY_STATE), {1});
    DrainLinks();
    EXPECT_EQ(manager.GetCurrentLayer(), 3);
    DrainLinks();
    ASSERT_NE(manager.GetSoftLED(0), nullptr);
    EXPECT_EQ(manager.GetSoftLED(0)->GetLEDState(), RGB_LED_RED_GREEN_BLUE) << "the LED of layer 3 is lit on layer 3";
}

// A layer change or a new mixer configuration resets every rotary's value and range, and
// rebuilds the keys' switches from the current layer's settings.
TEST_F(IPCtlrManagerTest, ALayerOrConfigurationChangeResetsTheRotaries)
{
    struct sCase
    {
        const char* what;
        std::function<void(M&)> change;
        UBYTE layer;
    };
    const std::vector<sCase> cases = {
        {"layer", [this](M& m) { Write(m, M::kLayer, {1}); }, 1},
        {"mixer configuration", [](M& m) { m.NewMixerConfiguration(); }, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        M& manager = Make(IPCTLR_RQD, 0);
        for (UBYTE layer : {0, 1})
            Write(manager, UWORD(manager.GroupBase(M::GROUP_PRESS_SETTINGS) + layer * 23 + 22),
                  Packed(Mute(S::IP_MUTE, UBYTE(layer + 1))));
        Write(manager, UWORD(manager.GroupBase(M::GROUP_ROTARY_VALUE) + 7), {0x12, 0x34});
        manager.SetContinuousControllerRange(7, 5, 6, true);
        ASSERT_EQ(manager.GetRotaryValue(7), 0x1234);
        c.change(manager);
        EXPECT_EQ(manager.GetRotaryValue(7), 0);
        const UWORD range = UWORD(manager.GroupBase(M::GROUP_ROTARY_RANGE) + 7);
        Clear();
        {
            cPollLockGuard lock;
            manager.UpdateNewObject(0, mListener.GetHandle(), range, range);
        }
        cFrameworkScope::PollAll();
        EXPECT_EQ(Heard(range), (std::vector<tBytes>{{0, 0, 0xFF, 0xFF, 0}}));
        ASSERT_NE(manager.GetPressSwitch(22), nullptr);
        EXPECT_EQ(manager.GetPressSwitch(22)->GetName(),
                  manager.SubObjectName("%s Soft Switch Press %02d - Type = %02d", 23, 1));
        EXPECT_EQ(manager.GetCurrentLayer(), c.layer);
    }
}

// A Paging LED follows press switch n by name: a new press setting of the current layer
// rebuilds it with the switch.
TEST_F(IPCtlrManagerTest, APagingLEDFollowsItsNewPressSwitch)
{
    M& manager = Make(IPCTLR_RQC, 0);
    Write(manager, manager.GroupBase(M::GROUP_LED_SETTINGS), Packed(Coded(S::PAGING)));
    EXPECT_NE(dynamic_cast<cUnusedSoftLED*>(manager.GetSoftLED(0)), nullptr)
        << "no press switch to follow: a link to it would wait for ever";
    S pagingKey = Coded(S::PAGING);
    pagingKey.mData.mPaging.mZones[0] = true;
    Write(manager, manager.GroupBase(M::GROUP_PRESS_SETTINGS), Packed(pagingKey));
    ASSERT_NE(manager.GetPressSwitch(0), nullptr);
    EXPECT_NE(dynamic_cast<cPagingSoftLED*>(manager.GetSoftLED(0)), nullptr) << "the LED is rebuilt with its switch";
    DrainLinks();
}

// ---- Keys, LEDs and screens ------------------------------------------------------------------

// A key with an I/P Mute toggle mutes the unit's input; the soft LED follows, its state reaches
// the controller's LED through group 1 and the north widget of the LED's screen.
TEST_F(IPCtlrManagerTest, AMuteKeyTogglesTheInputAndTheLEDAndWidgetFollow)
{
    constexpr UBYTE kInput = 5;
    cRecordingNetObject mixer("Mixer Listener", 4);
    QueueSoftControlLink("Mixer", UWORD(0x7080 + kInput), mixer.GetName(), UWORD(0x7080 + kInput), false, false);
    M& manager = Make(IPCTLR_RQC, 0);
    ListenToScreens(manager);
    Listen(manager, manager.GroupBase(M::GROUP_LED_STATE));
    Listen(manager, manager.GroupBase(M::GROUP_KEY_STATE));
    Write(manager, manager.GroupBase(M::GROUP_PRESS_SETTINGS), Packed(Mute(S::IP_MUTE, kInput)));
    Write(manager, manager.GroupBase(M::GROUP_LED_SETTINGS), Packed(Mute(S::IP_MUTE, kInput)));
    DrainLinks();
    Clear();
    const size_t mixerBefore = Heard(UWORD(0x7080 + kInput), &mixer).size();

    Write(manager, manager.GroupBase(M::GROUP_KEY_STATE), {1});
    DrainLinks();
    const std::vector<tBytes> muted = Heard(UWORD(0x7080 + kInput), &mixer);
    ASSERT_EQ(muted.size(), mixerBefore + 1);
    EXPECT_EQ(muted.back(), tBytes{1});
    EXPECT_EQ(Heard(manager.GroupBase(M::GROUP_KEY_STATE)), (std::vector<tBytes>{{1}})) << "the key is passed on";
    EXPECT_EQ(Heard(manager.GroupBase(M::GROUP_LED_STATE)), (std::vector<tBytes>{{RGB_LED_RED}}));
    EXPECT_EQ(Widgets(true), (std::vector<std::pair<UWORD, tBytes>>{{LCD::NORTH_STATE, {1}}}));
    EXPECT_TRUE(Widgets().empty()) << "only the state changes";

    Write(manager, manager.GroupBase(M::GROUP_KEY_STATE), {0});
    Write(manager, manager.GroupBase(M::GROUP_KEY_STATE), {1});
    DrainLinks();
    EXPECT_EQ(Heard(UWORD(0x7080 + kInput), &mixer).back(), tBytes{0}) << "a toggle";
    EXPECT_EQ(Heard(manager.GroupBase(M::GROUP_LED_STATE)).back(), tBytes{RGB_LED_OFF});
}

// The widget of each LED: which screen and side, the label, image and state of each code.
TEST_F(IPCtlrManagerTest, EachLEDDrawsItsWidget)
{
    struct sCase
    {
        const char* what;
        UBYTE led;
        S setting;
        UWORD method;  // the widget message, of screen n at method + 16 n
        tBytes widget; // none: no widget drawn at all
    };
    const auto text = [](const char* label) {
        tBytes bytes(label, label + std::strlen(label));
        bytes.push_back(0);
        return bytes;
    };
    const auto north = [&](UBYTE image, UBYTE state, const char* label) {
        tBytes bytes{LCD_NORTH_WIDGET_BUTTON, LCD_BUTTON_IMAGE_GREY, image, state};
        const tBytes t = text(label);
        bytes.insert(bytes.end(), t.begin(), t.end());
        return bytes;
    };
    const auto south = [&](UBYTE image, UBYTE state, const char* label) {
        tBytes bytes{LCD_SOUTH_WIDGET_BUTTON, LCD_BUTTON_IMAGE_GREY, image, state};
        const tBytes t = text(label);
        bytes.insert(bytes.end(), t.begin(), t.end());
        return bytes;
    };
    const tBytes emptyNorth{LCD_NORTH_WIDGET_TEXT, 0};
    const tBytes emptySouth{LCD_SOUTH_WIDGET_TEXT, TEXT_HALIGN_CENTRE, 0};
    const std::vector<sCase> cases = {
        {"input mute", 0, Mute(S::IP_MUTE, 1), LCD::NORTH_WIDGET, north(1, RGB_LED_OFF, "Mute")},
        {"inverted zone mute", 1, Mute(S::ZONE_MUTE, 1, true), LCD::NORTH_WIDGET + 16, north(2, RGB_LED_GREEN, "On")},
        {"group mute", 5, Mute(S::CONTROL_GROUP_MUTE, 0), LCD::NORTH_WIDGET + 16 * 5, north(1, RGB_LED_OFF, "Mute")},
        {"crosspoint mute", 6, Mute(S::IP_XPOINT_MUTE, 0), LCD::SOUTH_WIDGET, south(1, RGB_LED_OFF, "Mute")},
        {"zone crosspoint", 7, Mute(S::ZONE_XPOINT_MUTE, 0, true), LCD::SOUTH_WIDGET + 16,
         south(2, RGB_LED_GREEN, "On")},
        {"paging", 8, Coded(S::PAGING), LCD::SOUTH_WIDGET + 32, south(2, 0, "Page")},
        {"mute of an input the unit has not", 2, Mute(S::IP_MUTE, 40), LCD::NORTH_WIDGET + 32, emptyNorth},
        {"preset without a header cache", 3, Recall(4), LCD::NORTH_WIDGET + 48, emptyNorth},
        {"static LED", 11, Coded(S::STATIC_LED), LCD::SOUTH_WIDGET + 16 * 5, emptySouth},
        {"layer", 4, Coded(S::LAYER_CHANGE), LCD::NORTH_WIDGET + 16 * 4, emptyNorth},
        {"past the widgets", 12, Mute(S::IP_MUTE, 1), 0, {}},
        {"last LED", 18, Coded(S::PAGING), 0, {}},
    };
    M& manager = Make(IPCTLR_RQC, 0);
    ListenToScreens(manager);
    // The paging LED follows its key: give key 9 a paging press.
    S pagingKey = Coded(S::PAGING);
    pagingKey.mData.mPaging.mZones[1] = true;
    Write(manager, UWORD(manager.GroupBase(M::GROUP_PRESS_SETTINGS) + 8), Packed(pagingKey));
    for (const sCase& c : cases)
        Write(manager, UWORD(manager.GroupBase(M::GROUP_LED_SETTINGS) + c.led), Packed(c.setting));
    DrainLinks();
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        manager.SetupScreen(c.led);
        cFrameworkScope::PollAll();
        const auto widgets = Widgets();
        if (c.widget.empty()) {
            EXPECT_TRUE(widgets.empty());
            continue;
        }
        ASSERT_EQ(widgets.size(), 1u);
        EXPECT_EQ(widgets[0].first, c.method);
        EXPECT_EQ(widgets[0].second, c.widget);
    }
}

// A Preset Recall LED shows the first 10 characters of its preset's name from the header cache
// over the unit's scene manager, and is drawn again when that header changes; a preset past
// the cache's 500 draws nothing.
TEST_F(IPCtlrManagerTest, APresetLEDShowsItsPresetsNameAndFollowsARename)
{
    scenetest::cSceneClient client;
    client.Send(cSceneManager::CMD_SCENE_SET_NAME, scenetest::Word(4) + scenetest::Text("Conference Room"));
    {
        cPollLockGuard lock;
        mGetter =
            std::make_unique<cIPCtlrMainframeSceneHeaderGetter>("IP Controller Scene Header Getter", "", mForwarder);
    }
    M& manager = Make(IPCTLR_RQC, 0, true);
    mForwarder.mManager = &manager;
    for (int step = 0; step < 5000 && !mGetter->IsSweepComplete(); ++step)
        Tick();
    ASSERT_TRUE(mGetter->IsSweepComplete());
    ListenToScreens(manager);
    Clear();
    Write(manager, UWORD(manager.GroupBase(M::GROUP_LED_SETTINGS) + 8), Packed(Recall(4)));
    const tBytes conference{
        LCD_SOUTH_WIDGET_BUTTON, 0, LCD_BUTTON_IMAGE_GREEN, 0, 'C', 'o', 'n', 'f', 'e', 'r', 'e', 'n', 'c', 'e', 0};
    EXPECT_EQ(Widgets(), (std::vector<std::pair<UWORD, tBytes>>{{LCD::SOUTH_WIDGET + 32, conference}}));

    Clear();
    client.Send(cSceneManager::CMD_SCENE_SET_NAME, scenetest::Word(4) + scenetest::Text("Boardroom North"));
    for (int step = 0; step < 200 && Widgets().empty(); ++step)
        Tick();
    const tBytes boardroom{
        LCD_SOUTH_WIDGET_BUTTON, 0, LCD_BUTTON_IMAGE_GREEN, 0, 'B', 'o', 'a', 'r', 'd', 'r', 'o', 'o', 'm', ' ', 0};
    EXPECT_EQ(Widgets(), (std::vector<std::pair<UWORD, tBytes>>{{LCD::SOUTH_WIDGET + 32, boardroom}}));

    Clear();
    manager.NewSceneHeader(5);
    cFrameworkScope::PollAll();
    EXPECT_TRUE(Widgets().empty()) << "no LED shows preset 5";
    Write(manager, UWORD(manager.GroupBase(M::GROUP_LED_SETTINGS) + 8), Packed(Recall(500)));
    const tBytes emptySouth{LCD_SOUTH_WIDGET_TEXT, TEXT_HALIGN_CENTRE, 0};
    EXPECT_EQ(Widgets(), (std::vector<std::pair<UWORD, tBytes>>{{LCD::SOUTH_WIDGET + 32, emptySouth}}));
    mForwarder.mManager = nullptr;
}

// The calls of the rotaries' setting managers: what each tells which parameter.
TEST_F(IPCtlrManagerTest, TheRotaryCallsTellTheirGroups)
{
    struct sCase
    {
        const char* what;
        std::function<void(M&)> call;
        int group;
        int index;
        tBytes told; // none: nothing told
    };
    const std::vector<sCase> cases = {
        {"value", [](M& m) { m.SetContinuousControllerValue(3, 0x1234); }, M::GROUP_ROTARY_VALUE, 3, {0x12, 0x34}},
        {"range",
         [](M& m) { m.SetContinuousControllerRange(11, 0x0100, 0x7F00, true); },
         M::GROUP_ROTARY_RANGE,
         11,
         {0x01, 0x00, 0x7F, 0x00, 1}},
        {"latching", [](M& m) { m.SetContinuousControllerLatching(5, true); }, M::GROUP_LATCHING_CONTROL, 5, {1}},
        {"latching past the switches",
         [](M& m) { m.SetContinuousControllerLatching(6, true); },
         M::GROUP_LATCHING_CONTROL,
         0,
         {}},
        {"switch of a second-bank rotary", [](M& m) { m.SetCCSwitchState(8, true); }, M::GROUP_MULTI_CC_SWITCH, 2, {1}},
        {"switch of a first-bank rotary", [](M& m) { m.SetCCSwitchState(1, false); }, M::GROUP_MULTI_CC_SWITCH, 1, {0}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        M& manager = Make(IPCTLR_RQC, 0);
        for (int group :
             {M::GROUP_ROTARY_VALUE, M::GROUP_ROTARY_RANGE, M::GROUP_LATCHING_CONTROL, M::GROUP_MULTI_CC_SWITCH})
            Listen(manager, manager.GroupBase(M::eGroup(group)), manager.GroupCount(M::eGroup(group)));
        Clear();
        c.call(manager);
        cFrameworkScope::PollAll();
        const std::vector<vntest::sSeenMessage> received = mListener.Received();
        if (c.told.empty()) {
            EXPECT_EQ(received.size(), mHeardFrom);
            continue;
        }
        ASSERT_EQ(received.size(), mHeardFrom + 1);
        EXPECT_EQ(received.back().method, manager.GroupBase(M::eGroup(c.group)) + c.index);
        EXPECT_EQ(received.back().payload, c.told);
    }
}

// ShowWidgets(n) draws the LED half a bank of rotaries down, then n.
TEST_F(IPCtlrManagerTest, ShowWidgetsDrawsBothLEDsOfTheScreen)
{
    M& manager = Make(IPCTLR_RQC, 0);
    ListenToScreens(manager);
    Clear();
    manager.ShowWidgets(8);
    cFrameworkScope::PollAll();
    const tBytes emptyNorth{LCD_NORTH_WIDGET_TEXT, 0};
    const tBytes emptySouth{LCD_SOUTH_WIDGET_TEXT, TEXT_HALIGN_CENTRE, 0};
    EXPECT_EQ(Widgets(), (std::vector<std::pair<UWORD, tBytes>>{{LCD::NORTH_WIDGET + 32, emptyNorth},
                                                                {LCD::SOUTH_WIDGET + 32, emptySouth}}));
}

// A new subscriber of each parameter is told the stored value.
TEST_F(IPCtlrManagerTest, ANewSubscriberIsToldTheValue)
{
    M& manager = Make(IPCTLR_RQC, 0);
    Write(manager, M::kBrightnessLevel, {7});
    Write(manager, M::kDimEnable, {1});
    Write(manager, M::kLayer, {4});
    Write(manager, UWORD(manager.GroupBase(M::GROUP_ROTARY_SETTINGS) + 4 * 12 + 9), Packed(Rotary(CC::ZONE_LEVEL, 2)));
    Write(manager, UWORD(manager.GroupBase(M::GROUP_PRESS_SETTINGS) + 1 * 19 + 2), Packed(Mute(S::IP_MUTE, 2)));
    manager.SetContinuousControllerValue(2, 0xBEEF);
    manager.SetContinuousControllerRange(2, 1, 2, true);
    manager.SetCCSwitchState(3, true);
    struct sCase
    {
        UWORD method;
        tBytes value;
    };
    const std::vector<sCase> cases = {
        {M::kBrightnessObject, Word3(7 * 102)},
        {M::kBrightnessLevel, {7}},
        {M::kLayer, {4}},
        {M::kDimEnable, {1}},
        {UWORD(manager.GroupBase(M::GROUP_ROTARY_VALUE) + 2), {0xBE, 0xEF}},
        {UWORD(manager.GroupBase(M::GROUP_ROTARY_RANGE) + 2), {0, 1, 0, 2, 1}},
        {UWORD(manager.GroupBase(M::GROUP_LATCHING_CONTROL) + 3), {1}}, // rotary 9 has a function on layer 4
        {UWORD(manager.GroupBase(M::GROUP_LATCHING_CONTROL) + 2), {0}},
        {UWORD(manager.GroupBase(M::GROUP_MULTI_CC_SWITCH) + 3), {1}},
        {UWORD(manager.GroupBase(M::GROUP_LED_STATE) + 0), {0}},
        {UWORD(manager.GroupBase(M::GROUP_PRESS_SETTINGS) + 1 * 19 + 2), Packed(Mute(S::IP_MUTE, 2))},
        {UWORD(manager.GroupBase(M::GROUP_RELEASE_SETTINGS) + 0), Packed(S())},
        {UWORD(manager.GroupBase(M::GROUP_ROTARY_SETTINGS) + 4 * 12 + 9), Packed(Rotary(CC::ZONE_LEVEL, 2))},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.method);
        Clear();
        {
            cPollLockGuard lock;
            manager.UpdateNewObject(0, mListener.GetHandle(), c.method, c.method);
        }
        cFrameworkScope::PollAll();
        EXPECT_EQ(Heard(c.method), std::vector<tBytes>{c.value});
    }
}

// ---- Brightness ------------------------------------------------------------------------------

// The level written, stepped by the controller's switch (10 goes to 0), each sent as level x 102
// three times; a level above 10 and short writes are refused.
TEST_F(IPCtlrManagerTest, BrightnessLevelsAndTheSwitch)
{
    struct sCase
    {
        const char* what;
        UBYTE start;
        UWORD method;
        tBytes payload;
        UBYTE level;
        std::vector<tBytes> object; // told on 4100
        std::vector<tBytes> told;   // told on 4101
        const char* report;
    };
    const std::vector<sCase> cases = {
        {"level 9", 3, M::kBrightnessLevel, {9}, 9, {Word3(918)}, {{9}}, nullptr},
        {"level 0", 3, M::kBrightnessLevel, {0}, 0, {Word3(0)}, {{0}}, nullptr},
        {"level 11", 3, M::kBrightnessLevel, {11}, 3, {}, {{3}}, ".*Brightness level 11 refused.*"},
        {"empty level", 3, M::kBrightnessLevel, {}, 3, {}, {}, ".*Brightness level of 0 bytes ignored.*"},
        {"switch at 10", 10, M::kBrightnessSwitch, {1}, 0, {Word3(0)}, {{0}}, nullptr},
        {"switch at 9", 9, M::kBrightnessSwitch, {1}, 10, {Word3(1020)}, {{10}}, nullptr},
        {"switch released", 9, M::kBrightnessSwitch, {0}, 9, {}, {}, nullptr},
        {"empty switch", 9, M::kBrightnessSwitch, {}, 9, {}, {}, ".*Brightness switch of 0 bytes ignored.*"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        M& manager = Make(IPCTLR_RQC, 0);
        Listen(manager, M::kBrightnessObject, 2);
        Write(manager, M::kBrightnessLevel, {c.start});
        Clear();
        std::unique_ptr<cExpectErrorTraces> report;
        if (c.report)
            report = std::make_unique<cExpectErrorTraces>(std::string(c.report) + kSource + ".*");
        Write(manager, c.method, c.payload);
        EXPECT_EQ(manager.GetBrightnessLevel(), c.level);
        EXPECT_EQ(Heard(M::kBrightnessObject), c.object);
        EXPECT_EQ(Heard(M::kBrightnessLevel), c.told);
    }
}

// With dimming enabled and nothing happening, the 501st tick sends 50 three times, once; the
// next tick after a key, a rotary, a multi switch or the brightness switch restores the level.
// At level 0 the dim sends nothing. Disabled, nothing dims; disabling while dimmed restores.
TEST_F(IPCtlrManagerTest, TheDimmerDimsAfterIdleTicksAndWakesOnActivity)
{
    struct sCase
    {
        const char* what;
        std::function<void(M&)> activity;
    };
    const std::vector<sCase> cases = {
        {"key", [this](M& m) { Write(m, m.GroupBase(M::GROUP_KEY_STATE), {1}); }},
        {"rotary",
         [this](M& m) {
             Write(m, m.GroupBase(M::GROUP_ROTARY_VALUE), {0, 9});
         }},
        {"multi switch", [this](M& m) { Write(m, m.GroupBase(M::GROUP_MULTI_CC_SWITCH), {1}); }},
        {"brightness switch released", [this](M& m) { Write(m, M::kBrightnessSwitch, {0}); }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        M& manager = Make(IPCTLR_RQC, 0);
        Listen(manager, M::kBrightnessObject);
        Write(manager, M::kDimEnable, {1});
        Clear();
        Tick(500);
        EXPECT_TRUE(Heard(M::kBrightnessObject).empty());
        Tick();
        EXPECT_EQ(Heard(M::kBrightnessObject), std::vector<tBytes>{Word3(50)});
        EXPECT_TRUE(manager.IsDimmed());
        Tick(30);
        EXPECT_EQ(Heard(M::kBrightnessObject).size(), 1u) << "dimmed once";
        c.activity(manager);
        EXPECT_EQ(Heard(M::kBrightnessObject).size(), 1u) << "woken at the next tick";
        Tick();
        EXPECT_EQ(Heard(M::kBrightnessObject), (std::vector<tBytes>{Word3(50), Word3(918)}));
        EXPECT_FALSE(manager.IsDimmed());
    }

    Restart();
    M& dark = Make(IPCTLR_RQD, 0);
    Listen(dark, M::kBrightnessObject);
    Write(dark, M::kBrightnessLevel, {0});
    Write(dark, M::kDimEnable, {1});
    Clear();
    Tick(520);
    EXPECT_TRUE(dark.IsDimmed());
    EXPECT_TRUE(Heard(M::kBrightnessObject).empty()) << "level 0 dims silently";

    Write(dark, M::kBrightnessLevel, {4});
    Clear();
    Tick(520);
    ASSERT_TRUE(dark.IsDimmed());
    Write(dark, M::kDimEnable, {0});
    EXPECT_EQ(Heard(M::kBrightnessObject), (std::vector<tBytes>{Word3(50), Word3(408)}));
    Clear();
    Tick(600);
    EXPECT_TRUE(Heard(M::kBrightnessObject).empty()) << "disabled: nothing dims";
}

/// A manager that counts the ticks it is given.
class cCountingManager : public M
{
public:
    using M::M;
    ~cCountingManager() override { Unregister(); }
    void ActionTick() override
    {
        ++mTicks;
        M::ActionTick();
    }
    int mTicks = 0;
};

// Ticks only on demand: none without a target and without dimming, one per tick while the
// dimmer counts, none once dimmed until something happens.
TEST_F(IPCtlrManagerTest, TheManagerTicksOnlyWhileTheDimmerCounts)
{
    tNetObjectPtr<cCountingManager> manager;
    {
        cPollLockGuard lock;
        manager = MakeNetObject<cCountingManager>(mHolder, "Counting Manager", IPCTLR_RQC, 0, *mStore, Configuration(),
                                                  nullptr);
    }
    Tick(3);
    const int settled = manager->mTicks;
    EXPECT_LE(settled, 1) << "at most the first tick every object is given";
    Tick(50);
    EXPECT_EQ(manager->mTicks, settled) << "idle: no ticks";
    Write(*manager, M::kDimEnable, {1});
    Tick(600);
    EXPECT_TRUE(manager->IsDimmed());
    EXPECT_EQ(manager->mTicks, settled + 501) << "500 counted, the 501st dims";
    Tick(50);
    EXPECT_EQ(manager->mTicks, settled + 501) << "dimmed: no ticks";
    Write(*manager, manager->GroupBase(M::GROUP_KEY_STATE), {1});
    Tick(1);
    EXPECT_FALSE(manager->IsDimmed());
    EXPECT_EQ(manager->mTicks, settled + 502);
    cPollLockGuard lock;
    manager.reset();
}

// ---- Status blocks ---------------------------------------------------------------------------

/// A fresh manager's block: version 2, level 9, dim off, every key and LED setting unused (its
/// code alone), every rotary blank.
tBytes FreshBlock(const M::sCounts& counts)
{
    tBytes block{2, 0, 9, 0};
    const tBytes blankRotary{1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
    for (int layer = 0; layer < counts.mLayers; ++layer) {
        block.insert(block.end(), size_t(2 * counts.mKeys + counts.mLEDs), 0);
        for (int rotary = 0; rotary < counts.mRotaries; ++rotary)
            block.insert(block.end(), blankRotary.begin(), blankRotary.end());
    }
    return block;
}

TEST_F(IPCtlrManagerTest, AFreshManagerAnswersItsGoldenBlock)
{
    for (eIPControllerManagerType type : {IPCTLR_RQC, IPCTLR_RQD, IPCTLR_RQA, IPCTLR_RQB}) {
        SCOPED_TRACE(int(type));
        M& manager = Make(type, 1);
        const tBytes block = AskStatus(manager);
        EXPECT_EQ(block, FreshBlock(manager.Counts()));
    }
    // Spelt out for the smallest: 4 keys' press and release, then 4 LEDs.
    EXPECT_EQ(AskStatus(*mManagers.back()), (tBytes{2, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(AskStatus(*mManagers.front()).size(), 4u + 6 * (19 * 3 + 12 * 12));
}

// A block read back into another manager of the model: every setting, level and dim flag, each
// change told on its parameter; a block of version 1 has no dim byte.
TEST_F(IPCtlrManagerTest, ABlockCarriesEverySettingToAnotherSlot)
{
    M& source = Make(IPCTLR_RQC, 0);
    Write(source, M::kBrightnessLevel, {4});
    Write(source, M::kDimEnable, {1});
    const UWORD press = UWORD(source.GroupBase(M::GROUP_PRESS_SETTINGS) + 3 * 19 + 7);
    const UWORD release = UWORD(source.GroupBase(M::GROUP_RELEASE_SETTINGS) + 5 * 19 + 18);
    const UWORD led = UWORD(source.GroupBase(M::GROUP_LED_SETTINGS) + 0 * 19 + 8);
    const UWORD rotary = UWORD(source.GroupBase(M::GROUP_ROTARY_SETTINGS) + 2 * 12 + 10);
    S custom = Coded(S::EXTERNAL_CONTROL);
    custom.mData.mMIDIString.mLength = 3;
    custom.mData.mMIDIString.mData[0] = 0x90;
    custom.mData.mMIDIString.mData[1] = 0x40;
    custom.mData.mMIDIString.mData[2] = 0x7F;
    Write(source, press, Packed(Mute(S::ZONE_MUTE, 3, true)));
    Write(source, release, Packed(custom));
    Write(source, led, Packed(Recall(12)));
    Write(source, rotary, Packed(Rotary(CC::ROOM_LEVEL, 1)));
    const tBytes block = AskStatus(source);

    M& target = Make(IPCTLR_RQC, 1);
    for (UWORD method : {press, release, led, rotary, UWORD(M::kDimEnable), UWORD(M::kBrightnessObject)})
        Listen(target, method);
    Clear();
    Write(target, M_ALL_SET_CURRENT_STORE, block);
    EXPECT_EQ(AskStatus(target), block);
    EXPECT_EQ(target.GetBrightnessLevel(), 4);
    EXPECT_TRUE(target.IsDimEnabled());
    EXPECT_EQ(Heard(press), std::vector<tBytes>{Packed(Mute(S::ZONE_MUTE, 3, true))});
    EXPECT_EQ(Heard(release), std::vector<tBytes>{Packed(custom)});
    EXPECT_EQ(Heard(led), std::vector<tBytes>{Packed(Recall(12))});
    EXPECT_EQ(Heard(rotary), std::vector<tBytes>{Packed(Rotary(CC::ROOM_LEVEL, 1))});
    EXPECT_EQ(Heard(M::kDimEnable), std::vector<tBytes>{{1}});
    EXPECT_EQ(Heard(M::kBrightnessObject), std::vector<tBytes>{Word3(408)});
    EXPECT_NE(target.GetSoftLED(8), nullptr);
    EXPECT_NE(dynamic_cast<cUnusedSoftLED*>(target.GetSoftLED(8)), target.GetSoftLED(8)) << "layer 0 rebuilt";

    // Version 1: the settings from byte 3; the dim flag stays.
    M& older = Make(IPCTLR_RQC, 2);
    Write(older, M::kDimEnable, {1});
    tBytes version1 = block;
    version1[0] = 1;
    version1[2] = 6;
    version1.erase(version1.begin() + 3);
    Write(older, M_ALL_SET_CURRENT_STORE, version1);
    EXPECT_EQ(older.GetBrightnessLevel(), 6);
    EXPECT_TRUE(older.IsDimEnabled());
    EXPECT_TRUE(older.GetPressSetting(3, 7) == Mute(S::ZONE_MUTE, 3, true));
    EXPECT_TRUE(older.GetRotarySetting(2, 10) == Rotary(CC::ROOM_LEVEL, 1));
}

// The block is the records as each setting packs by itself, one after the other: a string
// function takes only the bytes its string holds. Scenes stored before keep reading the same, and
// a block written now reads the same in an older unit.
TEST_F(IPCtlrManagerTest, TheBlockIsEachRecordAsItPacksAlone)
{
    M& manager = Make(IPCTLR_RQC, 0);
    const M::sCounts& counts = manager.Counts();
    const auto midi = [](UBYTE length) {
        S setting = Coded(S::EXTERNAL_CONTROL);
        setting.mData.mMIDIString.mLength = length;
        for (UBYTE i = 0; i < length; ++i)
            setting.mData.mMIDIString.mData[i] = UBYTE(0x90 + i % 16);
        return setting;
    };
    const UWORD press = manager.GroupBase(M::GROUP_PRESS_SETTINGS);
    const UWORD release = manager.GroupBase(M::GROUP_RELEASE_SETTINGS);
    const UWORD leds = manager.GroupBase(M::GROUP_LED_SETTINGS);
    const UWORD rotaries = manager.GroupBase(M::GROUP_ROTARY_SETTINGS);
    const int keys = counts.mKeys;
    Write(manager, press, Packed(midi(0)));
    Write(manager, UWORD(press + 1 * keys + 4), Packed(midi(3)));
    Write(manager, UWORD(release + 5 * keys + keys - 1), Packed(midi(S::kStringSize)));
    Write(manager, UWORD(release + 2 * keys + 7), Packed(Mute(S::ZONE_MUTE, 3, true)));
    Write(manager, UWORD(leds + 2 * counts.mLEDs + 3), Packed(Recall(12)));
    Write(manager, UWORD(rotaries + 4 * counts.mRotaries + 1), Packed(Rotary(CC::ROOM_LEVEL, 1)));
    Write(manager, M::kBrightnessLevel, {4});
    ASSERT_TRUE(manager.GetReleaseSetting(5, keys - 1) == midi(S::kStringSize));

    const tBytes expected = EachRecordPackedAlone(manager);
    EXPECT_EQ(tBytes(expected.begin(), expected.begin() + 4), (tBytes{2, 0, 4, 0}));
    EXPECT_EQ(Record(midi(3)).size(), 6u) << "a string record is as long as its string";
    const tBytes block = AskStatus(manager);
    EXPECT_EQ(block, expected);
    // Asked again (the reply message reused), the same bytes.
    EXPECT_EQ(AskStatus(manager), expected);
}

// A recall mostly hands a manager the block it holds: nothing is told or rebuilt but the
// brightness, as a read of every record would leave it; one setting changed in the block is
// still taken and told.
TEST_F(IPCtlrManagerTest, ItsOwnBlockChangesNothingButOneChangedSettingIsTaken)
{
    M& manager = Make(IPCTLR_RQC, 0);
    const UWORD press = UWORD(manager.GroupBase(M::GROUP_PRESS_SETTINGS) + 2);
    Write(manager, press, Packed(Mute(S::IP_MUTE, 1)));
    Write(manager, M::kBrightnessLevel, {7});
    const tBytes own = AskStatus(manager);
    const cSoftSwitchControl* const pressSwitch = manager.GetPressSwitch(2);
    ASSERT_NE(pressSwitch, nullptr);
    for (UWORD method : {press, UWORD(M::kBrightnessObject), UWORD(M::kDimEnable)})
        Listen(manager, method);
    Clear();
    Write(manager, M_ALL_SET_CURRENT_STORE, own);
    EXPECT_TRUE(Heard(press).empty());
    EXPECT_TRUE(Heard(M::kDimEnable).empty());
    EXPECT_EQ(Heard(M::kBrightnessObject), std::vector<tBytes>{Word3(7 * 102)});
    EXPECT_EQ(manager.GetPressSwitch(2), pressSwitch) << "not rebuilt";
    EXPECT_EQ(AskStatus(manager), own);

    M& other = Make(IPCTLR_RQC, 1);
    Write(other, UWORD(other.GroupBase(M::GROUP_PRESS_SETTINGS) + 2), Packed(Mute(S::IP_MUTE, 5)));
    Write(other, M::kBrightnessLevel, {7});
    const tBytes changed = AskStatus(other);
    Clear();
    Write(manager, M_ALL_SET_CURRENT_STORE, changed);
    EXPECT_EQ(Heard(press), std::vector<tBytes>{Packed(Mute(S::IP_MUTE, 5))});
    EXPECT_EQ(AskStatus(manager), changed);
}

// The block is packed once and kept for the store, the undo scene and the recall that follow:
// every way a setting changes after it was kept (each kind by its parameter, another block taken
// in, the brightness and dim flag of the header) shows in the next block, which is always the
// one packed record by record; and a recall of the block kept before a change still undoes it.
TEST_F(IPCtlrManagerTest, TheKeptBlockFollowsEveryChange)
{
    M& manager = Make(IPCTLR_RQC, 0);
    M& other = Make(IPCTLR_RQC, 1);
    Write(other, UWORD(other.GroupBase(M::GROUP_LED_SETTINGS) + 5), Packed(Recall(44)));
    Write(other, UWORD(other.GroupBase(M::GROUP_ROTARY_SETTINGS) + 1), Packed(Rotary(CC::ROOM_LEVEL, 2)));
    const tBytes otherBlock = AskStatus(other);
    const M::sCounts& counts = manager.Counts();
    struct sCase
    {
        const char* what;
        UWORD method;
        tBytes payload;
    };
    const sCase cases[] = {
        {"a press setting", UWORD(manager.GroupBase(M::GROUP_PRESS_SETTINGS) + 3), Packed(Mute(S::IP_MUTE, 4))},
        {"a release setting on another layer",
         UWORD(manager.GroupBase(M::GROUP_RELEASE_SETTINGS) + 2 * counts.mKeys + 1), Packed(Recall(9))},
        {"an LED setting", UWORD(manager.GroupBase(M::GROUP_LED_SETTINGS) + 1), Packed(Mute(S::ZONE_MUTE, 2, true))},
        {"a rotary setting", UWORD(manager.GroupBase(M::GROUP_ROTARY_SETTINGS) + counts.mRotaries),
         Packed(Rotary(CC::IP_LEVEL, 3))},
        {"another manager's block", M_ALL_SET_CURRENT_STORE, otherBlock},
        {"the brightness", M::kBrightnessLevel, {3}},
        {"the dim flag", M::kDimEnable, {1}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        const tBytes before = AskStatus(manager);
        ASSERT_EQ(before, EachRecordPackedAlone(manager));
        Write(manager, c.method, c.payload);
        const tBytes after = AskStatus(manager);
        EXPECT_NE(after, before) << "the change is in the block";
        EXPECT_EQ(after, EachRecordPackedAlone(manager));
        EXPECT_EQ(AskStatus(manager), after) << "asked again, unchanged";
        // The block kept before the change, recalled: the change is undone, not taken for the
        // block the manager holds.
        Write(manager, M_ALL_SET_CURRENT_STORE, before);
        EXPECT_EQ(AskStatus(manager), before);
        EXPECT_EQ(EachRecordPackedAlone(manager), before);
        Write(manager, c.method, c.payload);
        ASSERT_EQ(AskStatus(manager), after);
    }
    EXPECT_EQ(manager.GetLEDSetting(0, 5), other.GetLEDSetting(0, 5));
}

// Blocks refused whole, before anything changes: another version, another model's block (a
// copy or a scene of another model), too short, a record that does not read, trailing bytes;
// a level above 10 keeps the stored level. Method 14 is ignored while the slot is recall-safe.
TEST_F(IPCtlrManagerTest, ABadBlockChangesNothing)
{
    M& rqc = Make(IPCTLR_RQC, 0);
    M& rqd = Make(IPCTLR_RQD, 0);
    M& rqa = Make(IPCTLR_RQA, 0);
    M& rqb = Make(IPCTLR_RQB, 0);
    M& target = Make(IPCTLR_RQC, 1);
    Write(target, UWORD(target.GroupBase(M::GROUP_PRESS_SETTINGS) + 2), Packed(Mute(S::IP_MUTE, 1)));
    Write(rqd, UWORD(rqd.GroupBase(M::GROUP_PRESS_SETTINGS) + 2), Packed(Mute(S::IP_MUTE, 2)));
    Write(rqb, UWORD(rqb.GroupBase(M::GROUP_LED_SETTINGS) + 2), Packed(Recall(3)));
    const tBytes own = AskStatus(target);
    tBytes version3 = own;
    version3[0] = 3;
    tBytes trailing = own;
    trailing.push_back(0);
    tBytes unreadable = own;
    unreadable[4] = 40; // no such function code
    tBytes cut = own;
    cut.resize(own.size() - 5);
    tBytes lastUnreadable = FreshBlock(rqb.Counts());
    lastUnreadable.back() = 40;
    tBytes changed = FreshBlock(target.Counts());
    changed[2] = 3;
    struct sCase
    {
        const char* what;
        tBytes block;
        std::string report;
    };
    const std::vector<sCase> cases = {
        {"version 3", version3, ".*Version number mismatch, Version  = 3.*"},
        {"RQD's block", AskStatus(rqd), ".*Status block .*refused.*"},
        {"RQA's block", AskStatus(rqa), ".*Status block .*refused.*"},
        {"RQB's block", AskStatus(rqb), ".*Status block .*refused.*"},
        {"RQC block with a byte more", trailing,
         (".*Status block of " + std::to_string(own.size() + 1) + " bytes refused, at most " +
          std::to_string(own.size()) + " .*")},
        {"a record that does not read", unreadable, ".*Status block refused: setting 1 of layer 0 does not read.*"},
        {"cut short", cut, ".*Status block refused: rotary .* does not read.*"},
        {"empty", {}, ".*Empty status block refused.*"},
        {"header only", {2, 0, 9}, ".*Status block of 3 bytes refused.*"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        cExpectErrorTraces others; // the readers' own reports of the same records
        cExpectErrorTraces report(c.report + kSource + ".*");
        Write(target, M_ALL_SET_CURRENT_STORE, c.block);
        EXPECT_EQ(AskStatus(target), own);
    }
    {
        // The last record of a block of the right length does not read: nothing is taken either.
        const tBytes rqbOwn = AskStatus(rqb);
        cExpectErrorTraces others;
        cExpectErrorTraces report(std::string(".*Status block refused: setting 12 of layer 0 does not read.*") +
                                  kSource + ".*");
        Write(rqb, M_ALL_SET_CURRENT_STORE, lastUnreadable);
        EXPECT_EQ(AskStatus(rqb), rqbOwn);
    }
    {
        cExpectErrorTraces report(std::string(".*Brightness level 11 of a status block refused.*") + kSource + ".*");
        tBytes bright = FreshBlock(target.Counts());
        bright[2] = 11; // with every setting unused: those are taken
        Write(target, M_ALL_SET_CURRENT_STORE, bright);
        EXPECT_EQ(target.GetBrightnessLevel(), 9);
        EXPECT_TRUE(target.GetPressSetting(0, 2) == S());
    }
    Write(target, UWORD(target.GroupBase(M::GROUP_PRESS_SETTINGS) + 2), Packed(Mute(S::IP_MUTE, 1)));
    target.SetRecallSafe(true);
    Write(target, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, changed);
    EXPECT_EQ(AskStatus(target), own);
    target.SetRecallSafe(false);
    Write(target, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, changed);
    EXPECT_EQ(AskStatus(target), changed);
    (void)rqc;
}

// Random blocks and random bytes at every parameter: refused or taken, never read past.
TEST_F(IPCtlrManagerTest, RandomInputIsReadWithinItsBytes)
{
    M& manager = Make(IPCTLR_RQC, 0);
    const tBytes own = AskStatus(manager);
    std::mt19937 random(98);
    cExpectErrorTraces any;
    for (int round = 0; round < 300; ++round) {
        tBytes block = round % 3 ? own : tBytes(size_t(random() % 64));
        const int flips = 1 + int(random() % 6);
        for (int i = 0; i < flips && !block.empty(); ++i)
            block[random() % block.size()] = UBYTE(random());
        if (round % 5 == 0)
            block.resize(random() % (block.size() + 1));
        Write(manager, M_ALL_SET_CURRENT_STORE, block);
        tBytes message(size_t(random() % 20));
        for (UBYTE& byte : message)
            byte = UBYTE(random() % 8);
        Write(manager, UWORD(4098 + random() % 510), message);
    }
    EXPECT_LT(manager.GetCurrentLayer(), 6);
    EXPECT_LE(manager.GetBrightnessLevel(), 10);
}

// ---- Messages --------------------------------------------------------------------------------

// Messages shorter than their fixed bytes are reported and neither acted on nor passed on.
TEST_F(IPCtlrManagerTest, ShortMessagesAreIgnored)
{
    M& manager = Make(IPCTLR_RQC, 0);
    struct sCase
    {
        UWORD method;
        tBytes payload;
        const char* report;
    };
    const std::vector<sCase> cases = {
        {manager.GroupBase(M::GROUP_KEY_STATE), {}, "Key state of 0 bytes"},
        {manager.GroupBase(M::GROUP_MULTI_CC_SWITCH), {}, "Multi controller switch of 0 bytes"},
        {UWORD(manager.GroupBase(M::GROUP_ROTARY_VALUE) + 4), {7}, "Rotary value of 1 bytes"},
        {M::kBrightnessLevel, {}, "Brightness level of 0 bytes"},
        {M::kLayer, {}, "Layer of 0 bytes"},
        {M::kDimEnable, {}, "Dim enable of 0 bytes"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.report);
        Listen(manager, c.method);
        Clear();
        cExpectErrorTraces report(std::string(".*") + c.report + " ignored.*" + kSource + ".*");
        Write(manager, c.method, c.payload);
        EXPECT_TRUE(Heard(c.method).empty());
    }
    EXPECT_EQ(manager.GetRotaryValue(4), 0);
    EXPECT_EQ(manager.GetCurrentLayer(), 0);
}

// ---- Storage ---------------------------------------------------------------------------------

// The cells follow the base's: start sentinel, level, dim flag, per layer the rotaries, each
// key's press and release and each LED (stored images), end sentinel; they are read back after
// a restart, and damaged sentinels give the defaults.
TEST_F(IPCtlrManagerTest, CellsOutliveARestartAndDamagedOnesGiveDefaults)
{
    M& rqb = Make(IPCTLR_RQB, 0);
    Write(rqb, M::kBrightnessLevel, {4});
    Write(rqb, M::kDimEnable, {1});
    Write(rqb, UWORD(rqb.GroupBase(M::GROUP_LED_SETTINGS) + 2), Packed(Recall(77)));
    Write(rqb, UWORD(rqb.GroupBase(M::GROUP_RELEASE_SETTINGS) + 3), Packed(Mute(S::IP_MUTE, 9)));
    const UBYTE* image = mStore->StartAddress();
    UWORD word = 0;
    std::memcpy(&word, image + kBaseCells, 2);
    EXPECT_EQ(word, M::SENTINEL_BEGINNING);
    EXPECT_EQ(image[kBaseCells + 2], 4);
    EXPECT_EQ(image[kBaseCells + 3], 1);
    const int cells = kBaseCells + 4;
    UBYTE expected[S::kImageSize];
    Recall(77).ToImage(expected);
    EXPECT_EQ(std::memcmp(image + cells + 4 * 2 * 80 + 2 * 80, expected, S::kImageSize), 0) << "LED 3";
    Mute(S::IP_MUTE, 9).ToImage(expected);
    EXPECT_EQ(std::memcmp(image + cells + 3 * 2 * 80 + 80, expected, S::kImageSize), 0) << "release of key 4";
    std::memcpy(&word, image + cells + 12 * 80, 2);
    EXPECT_EQ(word, M::SENTINEL_END);

    Restart();
    M& again = Make(IPCTLR_RQB, 0);
    EXPECT_EQ(again.GetBrightnessLevel(), 4);
    EXPECT_TRUE(again.IsDimEnabled());
    EXPECT_TRUE(again.GetLEDSetting(0, 2) == Recall(77));
    EXPECT_TRUE(again.GetReleaseSetting(0, 3) == Mute(S::IP_MUTE, 9));

    // An RQC with settings on its last layer, then each sentinel damaged in turn.
    for (int damaged : {0, 1}) {
        SCOPED_TRACE(damaged ? "end" : "start");
        Restart();
        M& rqc = Make(IPCTLR_RQC, 0);
        Write(rqc, M::kBrightnessLevel, {2});
        Write(rqc, UWORD(rqc.GroupBase(M::GROUP_PRESS_SETTINGS) + 5 * 19 + 18), Packed(Mute(S::IP_MUTE, 1)));
        Write(rqc, UWORD(rqc.GroupBase(M::GROUP_ROTARY_SETTINGS) + 5 * 12 + 11), Packed(Rotary(CC::IP_LEVEL, 1)));
        Restart();
        M& kept = Make(IPCTLR_RQC, 0);
        ASSERT_EQ(kept.GetBrightnessLevel(), 2);
        ASSERT_TRUE(kept.GetPressSetting(5, 18) == Mute(S::IP_MUTE, 1));
        ASSERT_TRUE(kept.GetRotarySetting(5, 11) == Rotary(CC::IP_LEVEL, 1));
        const size_t length = 4 + 6 * (12 * 16 + 19 * 3 * 80);
        UBYTE* cell = mStore->StartAddress() + kBaseCells + (damaged ? length : 0);
        cell[0] ^= 0xFF;
        Restart();
        M& fresh = Make(IPCTLR_RQC, 0);
        EXPECT_EQ(fresh.GetBrightnessLevel(), 9);
        EXPECT_FALSE(fresh.IsDimEnabled());
        EXPECT_TRUE(fresh.GetPressSetting(5, 18) == S());
        EXPECT_TRUE(fresh.GetRotarySetting(5, 11) == CC());
        EXPECT_EQ(AskStatus(fresh), FreshBlock(fresh.Counts()));
    }
}

// ---- Links -----------------------------------------------------------------------------------

// On each completed link the manager queues one link per control to the controller's objects.
TEST_F(IPCtlrManagerTest, EveryModelLinksItsControlsToTheController)
{
    struct sCase
    {
        eIPControllerManagerType type;
        size_t links; // keys + LEDs + 2 x multi + 2 x rotaries + 13 x screens + brightness (+ switch)
    };
    const sCase cases[] = {
        {IPCTLR_RQC, 19 + 19 + 12 + 24 + 13 * 6 + 2},
        {IPCTLR_RQD, 23 + 23 + 0 + 16 + 13 * 8 + 2},
        {IPCTLR_RQA, 0 + 0 + 2 + 4 + 13 + 1},
        {IPCTLR_RQB, 4 + 4 + 0 + 0 + 0 + 1},
    };
    std::vector<M*> managers;
    for (const sCase& c : cases) {
        managers.push_back(&Make(c.type, 0));
        managers.back()->SetTargetHostName("panel");
    }
    DrainLinks();
    for (size_t i = 0; i < managers.size(); ++i) {
        const sCase& c = cases[i];
        M& manager = *managers[i];
        SCOPED_TRACE(int(c.type));
        {
            cPollLockGuard lock;
            gSystemBuilder->AbortAllLinksAndExitbusy();
            manager.CreateAssignments();
        }
        const auto queue = cSystemBuilderTestPeer(*gSystemBuilder).Queue();
        ASSERT_EQ(queue.size(), c.links);
        const std::string self = manager.GetName();
        bool brightness = false;
        bool brightnessSwitch = false;
        for (const auto& link : queue) {
            const std::string source = link.mSourcePath;
            const std::string destination = link.mDestinationPath;
            EXPECT_TRUE(source.rfind("panel/IP Controller ", 0) == 0 ||
                        destination.rfind("panel/IP Controller ", 0) == 0 ||
                        source.find("LCD Screen Manager") != std::string::npos)
                << source << " -> " << destination;
            if (destination == "panel/IP Controller Brightness Object") {
                brightness = true;
                EXPECT_EQ(source, self);
                EXPECT_EQ(link.SourceParam, M::kBrightnessObject);
                EXPECT_EQ(link.Sync, 1);
            }
            if (source == "panel/IP Controller Brightness Switch") {
                brightnessSwitch = true;
                EXPECT_EQ(link.DestParam, M::kBrightnessSwitch);
                EXPECT_EQ(link.Sync, 0);
            }
            if (source == "panel/IP Controller Soft Switch 01") {
                EXPECT_EQ(link.DestParam, manager.GroupBase(M::GROUP_KEY_STATE));
                EXPECT_EQ(link.Sync, 0);
                EXPECT_EQ(link.Bidirect, 0);
            }
            if (destination == "panel/IP Controller Continuous Ctlr 02" && link.DestParam == 4096) {
                EXPECT_EQ(link.SourceParam, manager.GroupBase(M::GROUP_ROTARY_VALUE) + 1);
                EXPECT_EQ(link.Bidirect, 1);
            }
            if (source == "panel/IP Controller Multi CC Switch 01") {
                EXPECT_EQ(link.Bidirect, 1);
                EXPECT_EQ(link.Sync, 1);
            }
        }
        EXPECT_TRUE(brightness);
        EXPECT_EQ(brightnessSwitch, c.type == IPCTLR_RQC || c.type == IPCTLR_RQD);
    }
    cPollLockGuard lock;
    gSystemBuilder->AbortAllLinksAndExitbusy();
}

} // namespace
} // namespace IPCtlrManagerTest

// A wall panel over real TCP: the offline 16-channel unit and an RQC manager in this process with
// the program's own stack (the test posts the ticks), the fake controller program hosting the
// panel's objects. Once linked the panel holds the LED states, rotary ranges, brightness and the
// LCD widgets; its key mutes the unit's input and the LED and widget follow; its brightness
// switch steps the level; a dropped connection links again. Its rotaries drive an input's level
// with the value and then the name on the LCD, and run a zone's source selection.
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"

#include "tests/UnitFirmware/Core/IPControllers/IPCtlrTestSupport.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "UnitFirmware/Core/Features/NameColourManager.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/Features/SourceSelectorController.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrSoftCCSettingManager.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/VNNet/QT/FakeControllerProcess.h"
#include "tests/VNNet/QT/PeerProcessSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vntest;

namespace IPCtlrPanelEndToEndTest {
namespace {

using M = cIPCtlrManager;
using S = cSoftControlSetting;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);
const auto* const kFirmwareFolder = ::testing::AddGlobalTestEnvironment(new cPackagedFirmwareFolder);

constexpr UBYTE kInput = 3;
constexpr UWORD kInputMute = 0x7080 + kInput;

class PanelEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cPackagedFirmwareFolder::Clear();
        ASSERT_NE(mController.Port(), 0);
        mStack.KnockOn(mController.Port(), 5000);
        cIPCtlrManagerBase::SetPingSettings({mController.Port(), 5000});
        ASSERT_TRUE(mController.Set("identity type 1"));
        mRoot = BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
        vntest::RemoveControllerSlots(*mRoot);
        ASSERT_TRUE(TickUntil([] { return !gSystemBuilder->IsBusy(); }));
        cPollLockGuard lock;
        mMixer = MakeNetObject<cRecordingNetObject>("Mixer Listener", 4);
        QueueSoftControlLink("Mixer", kInputMute, mMixer->GetName(), kInputMute, false, false);
        mManager = MakeNetObject<M>(mHolder, "IP Controller Manager RQC 01", IPCTLR_RQC, 0, mStore,
                                    *mRoot->MixerConfiguration(), nullptr);
        S mute;
        mute.mFunction = S::IP_MUTE;
        mute.mData.mMute = {kInput, 0, S::MUTE_TOGGLE, false};
        mManager->NewSoftSwitchPressSetting(0, 0, cUnitSoftControlSetting(mute));
        mManager->NewSoftLEDSetting(0, 0, cUnitSoftControlSetting(mute));
    }
    void TearDown() override
    {
        cIPCtlrManagerBase::SetPingSettings(sTcpPingSettings());
        cPollLockGuard lock;
        mManager.reset();
        mMixer.reset();
        mRoot.reset();
    }

    void Target(const char* host)
    {
        cPollLockGuard lock;
        mManager->SetTargetHostName(host);
        mManager->SetInhibitConnection(false);
    }
    template <typename tResult>
    tResult Read(const std::function<tResult(const M&)>& read)
    {
        cPollLockGuard lock;
        return read(*mManager);
    }
    /// Posts ticks one at a time, each with what it sets off landed, until done holds.
    static bool TickUntil(const std::function<bool()>& done, int maxTicks = 20000)
    {
        for (int tick = 0; tick < maxTicks; ++tick) {
            if (done())
                return true;
            cFrameworkScope::PostTick();
            if (!LetPendingLand(1))
                return false;
        }
        return done();
    }
    /// Ticks until the panel has reported line count times.
    bool PanelSaid(const std::string& line, int count = 1)
    {
        return TickUntil([&] { return mController.Count(line) >= count; });
    }
    std::vector<std::vector<UBYTE>> MixerHeard()
    {
        std::vector<std::vector<UBYTE>> heard;
        for (const sSeenMessage& message : mMixer->Received())
            if (message.method == kInputMute)
                heard.push_back(message.payload);
        return heard;
    }

    cFakeControllerProcess mController{QStringList{"identity", "rqc"}};
    cLocalStack mStack{Heartbeat(), false};
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStore{mDir.path() + "/nv", 256 * 1024, false, false};
    cRecordingHolder mHolder;
    std::unique_ptr<cZRBox> mRoot;
    tNetObjectPtr<cRecordingNetObject> mMixer;
    tNetObjectPtr<M> mManager;
};

TEST_F(PanelEndToEnd, ThePanelFollowsTheUnitAndDrivesIt)
{
    Target("127.0.0.1");
    ASSERT_TRUE(PanelSaid("BRIGHTNESS 918 918 918")) << mController.Tail();
    // Every LED, range and widget reached the panel once the links are made.
    ASSERT_TRUE(TickUntil([] { return !gSystemBuilder->IsBusy(); }));
    for (int n = 1; n <= 19; ++n)
        EXPECT_TRUE(PanelSaid("LED " + std::to_string(n) + " 0")) << n << mController.Tail();
    for (int n = 1; n <= 12; ++n)
        EXPECT_TRUE(PanelSaid("ROTARY " + std::to_string(n) + " RANGE 0 65535 0")) << n << mController.Tail();
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(PanelSaid("LATCH " + std::to_string(n) + " 0")) << n << mController.Tail();
    EXPECT_TRUE(PanelSaid("LCD 1 NORTHTYPE 1")) << mController.Tail();
    EXPECT_TRUE(PanelSaid("LCD 1 NORTHIMAGES 0 1")) << mController.Tail();
    EXPECT_TRUE(PanelSaid("LCD 1 NORTHBUTTON Mute")) << mController.Tail();
    for (int n = 2; n <= 6; ++n)
        EXPECT_TRUE(PanelSaid("LCD " + std::to_string(n) + " NORTHTYPE 0")) << n << mController.Tail();
    EXPECT_EQ(Read<int>([](const M& m) { return int(m.GetIPConnectionState()); }), IP_CONNECTED);

    // Key 1 toggles the input's mute: the LED turns red and the widget's button on; again, off.
    const size_t before = MixerHeard().size();
    const int offLED = mController.Count("LED 1 0");
    const int offWidget = mController.Count("LCD 1 NORTHSTATE 0");
    ASSERT_TRUE(mController.Set("rqc press 1 1"));
    ASSERT_TRUE(PanelSaid("LED 1 1")) << mController.Tail();
    ASSERT_TRUE(PanelSaid("LCD 1 NORTHSTATE 1")) << mController.Tail();
    ASSERT_GT(MixerHeard().size(), before);
    EXPECT_EQ(MixerHeard().back(), std::vector<UBYTE>{1});
    ASSERT_TRUE(mController.Set("rqc press 1 0"));
    ASSERT_TRUE(mController.Set("rqc press 1 1"));
    ASSERT_TRUE(PanelSaid("LED 1 0", offLED + 1)) << mController.Tail();
    ASSERT_TRUE(PanelSaid("LCD 1 NORTHSTATE 0", offWidget + 1)) << mController.Tail();
    EXPECT_EQ(MixerHeard().back(), std::vector<UBYTE>{0});

    // The brightness switch steps the level: 9 to 10, then 10 to 0.
    ASSERT_TRUE(mController.Set("rqc brightness 1"));
    ASSERT_TRUE(PanelSaid("BRIGHTNESS 1020 1020 1020")) << mController.Tail();
    EXPECT_EQ(Read<int>([](const M& m) { return int(m.GetBrightnessLevel()); }), 10);
    ASSERT_TRUE(mController.Set("rqc brightness 0"));
    ASSERT_TRUE(mController.Set("rqc brightness 1"));
    ASSERT_TRUE(PanelSaid("BRIGHTNESS 0 0 0")) << mController.Tail();
    EXPECT_EQ(Read<int>([](const M& m) { return int(m.GetBrightnessLevel()); }), 0);

    // A dropped connection: the manager connects and links again, and the panel is told again.
    const int lcdBefore = mController.Count("LCD 1 NORTHBUTTON Mute");
    ASSERT_TRUE(mController.Set("drop"));
    ASSERT_TRUE(
        TickUntil([&] { return Read<int>([](const M& m) { return int(m.GetIPConnectionState()); }) != IP_CONNECTED; }));
    ASSERT_TRUE(PanelSaid("LCD 1 NORTHBUTTON Mute", lcdBefore + 1)) << mController.Tail();
    EXPECT_TRUE(PanelSaid("BRIGHTNESS 0 0 0", 2)) << mController.Tail();
    EXPECT_EQ(Read<int>([](const M& m) { return int(m.GetIPConnectionState()); }), IP_CONNECTED);
    ASSERT_TRUE(TickUntil([] { return !gSystemBuilder->IsBusy(); }));
    ASSERT_TRUE(mController.Set("rqc press 1 1"));
    ASSERT_TRUE(PanelSaid("LED 1 1", 2)) << mController.Tail();
}

// Rotary 1 (I/P Level with values shown) moves the input's fader on the unit and its LCD shows
// "-10.5", then the input's name 75 ticks later; multi switch 2 with rotary 2 (Zone Source
// Select) chooses and commits the zone's source.
TEST_F(PanelEndToEnd, ItsRotariesDriveALevelAndASourceSelection)
{
    using CC = cIPCtlrContinuousControllerSetting;
    constexpr UWORD kInputGain = 0x7000 + kInput;
    cSourceSelectorController* selector = nullptr;
    std::string inputName;
    {
        // Eight zones, no stereo pairs.
        cPollLockGuard lock;
        std::vector<UBYTE> layout(mRoot->MixerConfiguration()->GetZoneLayoutLength(), 0);
        layout[0] = kTestZones;
        layout.back() = 1;
        QueueFrom(*mMixer, "Mixer Configuration", 4096, layout);
    }
    ASSERT_TRUE(TickUntil([&] {
        cPollLockGuard lock;
        return mRoot->MixerConfiguration()->GetNumberOfZones() == kTestZones;
    }));
    {
        cPollLockGuard lock;
        std::vector<UBYTE> sources(cSourceSelectorController::kSourcesLength, 0);
        for (int i = 0; i < 4; ++i) {
            sources[size_t(4 * i)] = 1;
            sources[size_t(4 * i + 3)] = UBYTE(8 + i);
        }
        QueueFrom(*mMixer, "Source Select Controller 01", cSourceSelectorController::kSources, sources);
        for (int i = 0; i < 4; ++i)
            QueueFrom(*mMixer, "Source Select Controller 01", UWORD(cSourceSelectorController::kName + i),
                      {UBYTE('S'), UBYTE('r'), UBYTE('c'), UBYTE('0' + i), 0});
        QueueSoftControlLink("Mixer", kInputGain, mMixer->GetName(), kInputGain, false, false);
        selector = mRoot->AudioCore()->GetSourceSelectorController(0);
        inputName = mRoot->AudioCore()->GetInputNameColourManager()->GetChannelName(kInput);
        mManager->NewContinuousControllerSetting(0, 0, CC(CC::IP_LEVEL, kInput, 0, 0, 0xFFFF, false, 0, false, true));
        mManager->NewContinuousControllerSetting(0, 1,
                                                 CC(CC::ZONE_SOURCE_SELECT, 0, 0, 0, 0xFFFF, false, 0, false, false));
    }
    ASSERT_NE(selector, nullptr);
    ASSERT_FALSE(inputName.empty());
    Target("127.0.0.1");
    ASSERT_TRUE(PanelSaid("ROTARY 2 RANGE 0 1023 0")) << mController.Tail();
    ASSERT_TRUE(TickUntil([] { return !gSystemBuilder->IsBusy(); }));
    ASSERT_TRUE(PanelSaid("LCD 1 MID2 " + inputName)) << mController.Tail();

    const int names = mController.Count("LCD 1 MID2 " + inputName);
    ASSERT_TRUE(mController.Set("rqc rotary 1 30080"));
    ASSERT_TRUE(PanelSaid("LCD 1 MID2 -10.5")) << mController.Tail();
    ASSERT_TRUE(TickUntil([&] {
        for (const sSeenMessage& message : mMixer->Received())
            if (message.method == kInputGain && message.payload == std::vector<UBYTE>{0x75, 0x80})
                return true;
        return false;
    })) << "the input's fader moved";
    EXPECT_TRUE(PanelSaid("LCD 1 MID2 " + inputName, names + 1)) << mController.Tail();

    ASSERT_TRUE(mController.Set("rqc multi 2 1"));
    ASSERT_TRUE(mController.Set("rqc rotary 2 768"));
    ASSERT_TRUE(PanelSaid("LCD 2 MID2 Src3")) << mController.Tail();
    EXPECT_TRUE(PanelSaid("LCD 2 NORTHTEXT Source Sel")) << mController.Tail();
    EXPECT_TRUE(PanelSaid("LCD 2 MID1 Src2")) << mController.Tail();
    ASSERT_TRUE(mController.Set("rqc multi 2 0"));
    ASSERT_TRUE(TickUntil([&] {
        cPollLockGuard lock;
        return selector->GetCurrentSource() == 3;
    })) << "the zone's selector follows";
}

} // namespace
} // namespace IPCtlrPanelEndToEndTest

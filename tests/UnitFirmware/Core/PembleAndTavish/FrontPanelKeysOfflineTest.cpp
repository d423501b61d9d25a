// The offline 32- and 16-channel units' front-panel soft keys as a user drives them: key 1 a
// zone level, key 2 a room level, key 3 the zone's source selector and key 4 a preset list.
// Key messages go to "Unit Front Panel" through the running Syscall thread; a watcher linked to
// the zone gain, the room level, the selector's current source and the scene manager sees each
// reach the unit. Every link resolves (no "Can't find").
#include "UnitFirmware/Core/PembleAndTavish/FrontPanel.h"

#include "UnitFirmware/Core/Features/SoftControls/UnitSoftControlSetting.h"
#include "UnitFirmware/Core/Features/SourceSelectorController.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanelSoftControls.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace FrontPanelKeysOfflineTest {

using vntest::cLoopbackStack;
using vntest::cRecordingNetObject;
using vntest::sSeenMessage;
using vntest::WaitUntil;

using P = cFrontPanel;
using S = cSoftControlSetting;

constexpr const char* kWatcher = "SM Panel Keys Watcher";

class FrontPanelKeysOffline : public ::testing::TestWithParam<nVDXUnitType::eVDXUnitType>
{
};

/// The last value the watcher got under method, or -1.
int Last(const cRecordingNetObject& watcher, UWORD method)
{
    int value = -1;
    for (const sSeenMessage& seen : watcher.Received())
        if (seen.method == method && !seen.payload.empty())
            value = seen.payload.size() >= 2 ? (seen.payload[0] << 8 | seen.payload[1]) : seen.payload[0];
    return value;
}

void Link(const char* source, UWORD sourceParameter, UWORD own)
{
    sParameterLinkingCommand link;
    link.SetSourcePath(source);
    link.SourceParam = sourceParameter;
    link.SetDestinationPath(kWatcher);
    link.DestParam = own;
    link.Sync = 1;
    cPollLockGuard lock;
    gSystemBuilder->AddLinkCommandToList(link, false);
}

/// A key message to the panel, as the key's switch object sends it.
void Key(const cNetObject& from, UWORD method, bool pressed)
{
    cPollLockGuard lock;
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetDestination(gRegistryRouter->GetHandle(P::kName));
    message.SetSource(from.GetHandle());
    message.SetMethod(method);
    message.AppendDataBufferUBYTE(pressed ? 1 : 0);
    SyscallSendMessage(message);
}

/// The key holding the screen, read under the poll lock (the Syscall thread changes it).
int Owner(const cFrontPanel& panel)
{
    cPollLockGuard lock;
    return panel.GetScreenOwner();
}

bool LinksDone()
{
    cPollLockGuard lock;
    return cSystemBuilderTestPeer(*gSystemBuilder).Queue().empty();
}

TEST_P(FrontPanelKeysOffline, LevelSourceAndPresetKeysReachTheUnit)
{
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(GetParam(), true);
    cFrontPanel* panel = static_cast<cZRBoxPemble&>(*root).FrontPanel();
    ASSERT_NE(panel, nullptr);
    auto watcher = MakeNetObject<cRecordingNetObject>(kWatcher, 8);
    Link("Mixer", 28928, 4096);
    Link("Room Combiner", 4113, 4097);
    Link("Source Select Controller 01", 4160, 4098);
    Link("Unit Scene Manager", 4096, 4099);
    ASSERT_TRUE(WaitUntil([&] { return Last(*watcher, 4096) >= 0 && Last(*watcher, 4097) >= 0; }, 60000));

    // Three sources in zone 1's selector (inputs 1-3), as the editor sets them.
    {
        cPollLockGuard lock;
        cVNNetMessage count;
        count.SetConnectionId(0);
        count.SetDestination(gRegistryRouter->GetHandle("Source Select Controller 01"));
        count.SetSource(watcher->GetHandle());
        count.SetMethod(cSourceSelectorController::kSources);
        for (int slot = 0; slot < cSourceSelectorController::kSlots; ++slot) {
            count.AppendDataBufferUBYTE(slot < 3 ? 1 : 0);
            count.AppendDataBufferUBYTE(cSourceSelectorController::kInput);
            count.AppendDataBufferUWORD(UWORD(slot));
        }
        SyscallSendMessage(count);
    }
    {
        cPollLockGuard lock;
        auto setting = [](int code) {
            cUnitSoftControlSetting setting;
            setting.mFunction = S::eSoftControlFunction(code);
            setting.mData.mLevel = {0, 0, 35328, 32768, false};
            setting.mData.mZoneControlSource = setting.mData.mLevel;
            setting.mData.mSceneSelect = {0, 5};
            return setting;
        };
        panel->NewSetting(P::PRESS, 0, setting(S::ZONE_LEVEL));
        panel->NewSetting(P::PRESS, 1, setting(S::ROOM_LEVEL));
        panel->NewSetting(P::PRESS, 2, setting(S::ZONE_SOURCE_SELECTOR));
        panel->NewSetting(P::PRESS, 3, setting(S::PRESET_SELECT));
    }
    ASSERT_TRUE(WaitUntil(LinksDone, 60000));

    // Key 1 takes the screen; Up raises the zone gain.
    Key(*watcher, P::kSoftSwitch + 0, true);
    Key(*watcher, P::kSoftSwitch + 0, false);
    ASSERT_TRUE(WaitUntil([&] { return Owner(*panel) == 0; }, 60000));
    const int zoneGain = Last(*watcher, 4096);
    Key(*watcher, P::kUp, true);
    Key(*watcher, P::kUp, false);
    ASSERT_TRUE(WaitUntil(
        [&] { return Last(*watcher, 4096) > zoneGain || (zoneGain == 0 && Last(*watcher, 4096) == 17664); }, 60000))
        << "zone gain " << zoneGain;
    {
        cPollLockGuard lock;
        EXPECT_EQ(panel->GetMirror().Pixel(134, 99), 0xFFFFFFFFu) << "the level bar lit";
    }

    // Key 2: the room level.
    Key(*watcher, P::kSoftSwitch + 1, true);
    Key(*watcher, P::kSoftSwitch + 1, false);
    ASSERT_TRUE(WaitUntil([&] { return Owner(*panel) == 1; }, 60000));
    const int roomLevel = Last(*watcher, 4097);
    Key(*watcher, P::kUp, true);
    Key(*watcher, P::kUp, false);
    ASSERT_TRUE(WaitUntil([&] { return Last(*watcher, 4097) != roomLevel; }, 60000)) << "room level " << roomLevel;

    // Key 3: Select opens the list, Down twice, Select chooses source 3.
    Key(*watcher, P::kSoftSwitch + 2, true);
    ASSERT_TRUE(WaitUntil([&] { return Owner(*panel) == 2; }, 60000));
    cFrontPanelSourceSelectSoftControl* source = nullptr;
    {
        cPollLockGuard lock;
        source = dynamic_cast<cFrontPanelSourceSelectSoftControl*>(panel->GetSwitch(P::PRESS, 2));
    }
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(WaitUntil(
        [&] {
            cPollLockGuard lock;
            return source->GetCount() == 3;
        },
        60000));
    for (UWORD method : {P::kSelect, P::kDown, P::kDown, P::kSelect}) {
        Key(*watcher, method, true);
        Key(*watcher, method, false);
    }
    ASSERT_TRUE(WaitUntil([&] { return Last(*watcher, 4098) == 2; }, 60000));
    {
        cPollLockGuard lock;
        EXPECT_EQ(root->AudioCore()->GetSourceSelectorController(0)->GetCurrentSource(), 2);
    }

    // Key 4: the list opens with the press; Down and Select recall preset 1.
    Key(*watcher, P::kSoftSwitch + 3, true);
    ASSERT_TRUE(WaitUntil([&] { return Owner(*panel) == 3; }, 60000));
    for (UWORD method : {P::kDown, P::kSelect}) {
        Key(*watcher, method, true);
        Key(*watcher, method, false);
    }
    ASSERT_TRUE(WaitUntil([&] { return Last(*watcher, 4099) == 1; }, 60000));

    watcher.reset();
    root->DestroyTCPMIDIServerThread();
    cPollLockGuard lock;
    root.reset();
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrontPanelKeysOffline,
                         ::testing::Values(nVDXUnitType::VDX_M_PEMBLE, nVDXUnitType::VDX_T_TAVISH),
                         [](const ::testing::TestParamInfo<nVDXUnitType::eVDXUnitType>& info) {
                             return std::string(cZRBox::ModelName(info.param)).replace(3, 1, "");
                         });

} // namespace FrontPanelKeysOfflineTest

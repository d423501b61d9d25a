// The offline 16-channel unit's own controller holder over real TCP, the fake controller program
// playing a GPIO remote box: nothing connects until connections are allowed; then the slot's
// status follows the link (connecting, connected); the box's input 1 mutes a unit input through
// the slot's press switch and its output 3 lights from the slot's LED; forbidding connections
// restarts the box and resets the link, allowing them again links it anew.
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"

#include "tests/UnitFirmware/Core/IPControllers/IPCtlrTestSupport.h"

#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/IPControllers/GPIOUnitManager.h"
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

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vntest;

namespace IPCtlrHolderEndToEndTest {
namespace {

using H = cIPCtlrManagerHolderBase;
using G = cGPIOUnitManager;
using S = cSoftControlSetting;
using tBytes = std::vector<UBYTE>;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);
const auto* const kFirmwareFolder = ::testing::AddGlobalTestEnvironment(new cPackagedFirmwareFolder);

constexpr UBYTE kInput = 3;
constexpr UWORD kInputMute = cMixer::kInputMute + kInput;
constexpr int kSlot = H::kFirstGPIO; // IPGPIO Manager 01
constexpr UWORD kStatus = H::kSlotStatus + kSlot;

class HolderEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cPackagedFirmwareFolder::Clear();
        ASSERT_NE(mController.Port(), 0);
        mStack.KnockOn(mController.Port(), 5000);
        cIPCtlrManagerBase::SetPingSettings({mController.Port(), 5000});
        // The GPIO remote's unit-type byte.
        ASSERT_TRUE(mController.Set("identity type 7"));
        mRoot = BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
        ASSERT_TRUE(TickUntil([] { return !gSystemBuilder->IsBusy(); }));
        cPollLockGuard lock;
        mHolder = mRoot->AudioCore()->GetIPControllerHolder();
        mListener = MakeNetObject<cRecordingNetObject>("Holder Listener", 4);
        mHolder->AddObjectToInformList(0, mListener->GetHandle(), kStatus, kStatus, 0, 0, false);
        QueueSoftControlLink("Mixer", kInputMute, mListener->GetName(), kInputMute, false, false);
        S mute;
        mute.mFunction = S::IP_MUTE;
        mute.mData.mMute = {kInput, 0, S::MUTE_TOGGLE, false};
        G& gpio = *mHolder->GetGPIOManager(0);
        gpio.NewSetting(G::PRESS, 0, cUnitSoftControlSetting(mute));
        S red;
        red.mFunction = S::STATIC_LED;
        red.mData.mStaticLED = eRGBLEDColours(1);
        gpio.NewSetting(G::LED, 2, cUnitSoftControlSetting(red));
    }
    void TearDown() override
    {
        cIPCtlrManagerBase::SetPingSettings(sTcpPingSettings());
        cPollLockGuard lock;
        mListener.reset();
        mRoot.reset();
    }

    void Write(UWORD method, const tBytes& payload)
    {
        cPollLockGuard lock;
        QueueFrom(*mListener, H::kName, method, payload);
    }
    int State() const
    {
        cPollLockGuard lock;
        return int(mHolder->GetManager(kSlot)->GetIPConnectionState());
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
    bool BoxSaid(const std::string& line, int count = 1)
    {
        return TickUntil([&] { return mController.Count(line) >= count; });
    }
    std::vector<tBytes> Heard(UWORD method) const
    {
        std::vector<tBytes> heard;
        for (const sSeenMessage& message : mListener->Received())
            if (message.method == method)
                heard.push_back(message.payload);
        return heard;
    }
    int StatusesHeard(const tBytes& status) const
    {
        const std::vector<tBytes> heard = Heard(kStatus);
        return int(std::count(heard.begin(), heard.end(), status));
    }

    cFakeControllerProcess mController{QStringList{"identity", "rqe"}};
    cLocalStack mStack{Heartbeat(), false};
    std::unique_ptr<cZRBox> mRoot;
    H* mHolder = nullptr;
    tNetObjectPtr<cRecordingNetObject> mListener;
};

TEST_F(HolderEndToEnd, TheGPIORemoteConnectsOnlyWhenAllowedAndDrivesTheUnit)
{
    Write(H::kTargetHost + kSlot, {'1', '2', '7', '.', '0', '.', '0', '.', '1', 0});
    // Forbidden at construction: no attempt however long it waits.
    for (int tick = 0; tick < 600; ++tick) {
        cFrameworkScope::PostTick();
        ASSERT_TRUE(LetPendingLand(1));
    }
    EXPECT_EQ(State(), IP_NOT_CONNECTED);
    EXPECT_EQ(mController.Count("ASKED 4096"), 0);

    Write(H::kInhibit, {0});
    ASSERT_TRUE(TickUntil([&] { return StatusesHeard({3, 0}) >= 1; })) << mController.Tail();
    EXPECT_GE(StatusesHeard({1, 0}), 1) << "connecting, then connected";
    ASSERT_TRUE(TickUntil([] { return !gSystemBuilder->IsBusy(); }));
    // Output 3 lit red, the others dark.
    EXPECT_TRUE(BoxSaid("LED 3 1")) << mController.Tail();
    EXPECT_TRUE(BoxSaid("LED 1 0")) << mController.Tail();

    // Input 1 toggles the unit's input mute.
    const size_t before = Heard(kInputMute).size();
    ASSERT_TRUE(mController.Set("rqe press 1 1"));
    ASSERT_TRUE(TickUntil([&] { return Heard(kInputMute).size() > before; })) << mController.Tail();
    EXPECT_EQ(Heard(kInputMute).back(), tBytes{1});

    // Forbidden again: the box is told to restart, the link is reset.
    Write(H::kInhibit, {1});
    ASSERT_TRUE(BoxSaid("RESTART")) << mController.Tail();
    ASSERT_TRUE(TickUntil([&] { return State() == IP_NOT_CONNECTED; }));
    EXPECT_EQ(Heard(kStatus).back(), (tBytes{0, 0}));
    // Allowed: it links anew, and input 1 toggles the mute back.
    Write(H::kInhibit, {0});
    ASSERT_TRUE(TickUntil([&] { return StatusesHeard({3, 0}) >= 2; })) << mController.Tail();
    ASSERT_TRUE(TickUntil([] { return !gSystemBuilder->IsBusy(); }));
    const size_t again = Heard(kInputMute).size();
    ASSERT_TRUE(mController.Set("rqe press 1 0"));
    ASSERT_TRUE(mController.Set("rqe press 1 1"));
    ASSERT_TRUE(TickUntil([&] { return Heard(kInputMute).size() > again; })) << mController.Tail();
    EXPECT_EQ(Heard(kInputMute).back(), tBytes{0});
}

} // namespace
} // namespace IPCtlrHolderEndToEndTest
